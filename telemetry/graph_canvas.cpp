/*
 * Gives the graph's pens their colours, keeps segments inside the panel's band, and stores what is
 * drawn: DrawPanel starts afresh, DrawSegment appends and SetMark replaces the mark.
 */
#include "telemetry/graph_canvas.h"

#include <algorithm>

namespace kestro {

uint32_t GraphPenBgr(GraphPen pen) {
    switch (pen) {
        case GraphPen::Guide:
            return 0x414141;
        case GraphPen::XAxis:
            return 0x6FC081;
        case GraphPen::YAxis:
            return 0x704125;
        case GraphPen::ZAxis:
            return 0x1B1B75;
        case GraphPen::Speed:
            return 0x7F00FF;
        case GraphPen::Position:
            return 0xE0E0E0;
    }
    return 0x414141;
}

GraphSegment KeptInPanel(const GraphSegment& segment, const GraphPanel& panel) {
    const int32_t lowest = panel.top;
    // An empty band (bottom not below top) would put the upper bound under the lower one, which
    // std::clamp does not allow. With top 100 and bottom 160, y 175 becomes 159.
    const int32_t highest = std::max(panel.top, panel.bottom - 1);
    GraphSegment kept = segment;
    kept.from.y = std::clamp(segment.from.y, lowest, highest);
    kept.to.y = std::clamp(segment.to.y, lowest, highest);
    return kept;
}

void RetainedGraph::DrawPanel(const GraphPanel& panel) {
    m_hasPanel = true;
    m_panel = panel;
    m_segments.clear();
    m_mark.reset();
}

void RetainedGraph::DrawSegment(const GraphSegment& segment) {
    if (segment.from == segment.to) {
        return;
    }
    m_segments.push_back(segment);
}

void RetainedGraph::SetMark(const std::optional<GraphSegment>& mark) {
    m_mark = mark;
}

}  // namespace kestro
