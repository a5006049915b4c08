// What the telemetry graph draws: the panel (its band and zero line), line segments in the
// pens of the display and one mark (the moment playing on a graph over a whole trip). A
// canvas receives them; RetainedGraph keeps everything drawn since the panel was last drawn,
// so a window can paint it again whenever it repaints.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace kestro {

// Pens and brush of the graph, with their colours 0xBBGGRR.
enum class GraphPen : uint8_t { Guide, XAxis, YAxis, ZAxis, Speed, Position };

inline constexpr uint32_t kBarBrushBgr = 0x171717;  // panel background
uint32_t GraphPenBgr(GraphPen pen);

struct GraphPoint {
    int32_t x = 0;
    int32_t y = 0;
    friend bool operator==(const GraphPoint&, const GraphPoint&) = default;
};

struct GraphSegment {
    GraphPen pen = GraphPen::Guide;
    GraphPoint from;
    GraphPoint to;
    friend bool operator==(const GraphSegment&, const GraphSegment&) = default;
};

// The panel as DrawGraphPanel lays it out: the band from (left, top) to (right, bottom),
// the zero line from (left, zeroY) to (right, zeroY).
struct GraphPanel {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;
    int32_t zeroY = 0;
    friend bool operator==(const GraphPanel&, const GraphPanel&) = default;
};

// `segment` as the panel shows it: the y of each end kept inside the band (top ..
// bottom - 1), so a value beyond the band's edge (a G-sensor spike past the scale, a speed
// past its top) is drawn at that edge; x is left as it is. The scale does not change.
GraphSegment KeptInPanel(const GraphSegment& segment, const GraphPanel& panel);

class GraphCanvas {
  public:
    virtual ~GraphCanvas() = default;
    // Clears the graph: an empty panel, nothing else.
    virtual void DrawPanel(const GraphPanel& panel) = 0;
    // A line from `from` to `to`; like the native line call, the end point itself is left
    // out, so a line from a point to itself draws nothing.
    virtual void DrawSegment(const GraphSegment& segment) = 0;
    // The mark, drawn over the segments in place of the one before (nothing: no mark).
    // Drawing the panel removes it too.
    virtual void SetMark(const std::optional<GraphSegment>& mark) = 0;
};

// Keeps the panel and the segments drawn since it.
class RetainedGraph : public GraphCanvas {
  public:
    void DrawPanel(const GraphPanel& panel) override;
    void DrawSegment(const GraphSegment& segment) override;
    void SetMark(const std::optional<GraphSegment>& mark) override;

    bool hasPanel() const { return m_hasPanel; }
    const GraphPanel& panel() const { return m_panel; }
    const std::vector<GraphSegment>& segments() const { return m_segments; }
    const std::optional<GraphSegment>& mark() const { return m_mark; }

  private:
    bool m_hasPanel = false;
    GraphPanel m_panel;
    std::vector<GraphSegment> m_segments;
    std::optional<GraphSegment> m_mark;
};

}  // namespace kestro
