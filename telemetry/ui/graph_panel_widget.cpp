/*
 * Keeps the graph in m_graph and repaints it from there. The drawing calls change m_graph and ask
 * for a repaint, of the whole widget for a new panel and of a small area for a segment or the
 * mark; paintEvent later draws everything from m_graph. Coordinates stay those of the window and
 * are shifted by pos() only on the way to Qt.
 */
#include "telemetry/ui/graph_panel_widget.h"

#include <QEvent>
#include <QPaintEvent>
#include <QPainter>

#include <algorithm>

#include "controls/bgr_color.h"

namespace kestro {

CGraphPanel::CGraphPanel(QWidget* window) : QWidget(window) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    if (window) {
        setGeometry(window->rect());
        window->installEventFilter(this);
    }
    lower();
}

bool CGraphPanel::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parent() && event->type() == QEvent::Resize) {
        setGeometry(parentWidget()->rect());
    }
    return QWidget::eventFilter(watched, event);
}

QRect CGraphPanel::ClientToLocal(const QRect& rect) const {
    return rect.translated(-pos());
}

void CGraphPanel::DrawPanel(const GraphPanel& panel) {
    m_graph.DrawPanel(panel);
    update();
}

void CGraphPanel::DrawSegment(const GraphSegment& segment) {
    const size_t before = m_graph.segments().size();
    m_graph.DrawSegment(segment);
    // An unchanged count means m_graph did not add the segment, so there is nothing new to paint.
    if (m_graph.segments().size() == before) {
        return;
    }
    update(SegmentArea(segment));
}

void CGraphPanel::SetMark(const std::optional<GraphSegment>& mark) {
    if (mark == m_graph.mark()) {
        return;
    }
    // The old mark's area has to be repainted too: without it the old line could stay on screen
    // beside the new one.
    if (m_graph.mark()) {
        update(SegmentArea(*m_graph.mark()));
    }
    m_graph.SetMark(mark);
    if (mark) {
        update(SegmentArea(*mark));
    }
}

QRect CGraphPanel::SegmentArea(const GraphSegment& drawn) const {
    // Uses the same KeptInPanel as paintEvent, so the area matches what is painted. A segment from
    // (10, 50) to (12, 40) inside the panel gives corners (9, 39) and (13, 51) with the margin of
    // one pixel.
    const GraphSegment segment = m_graph.hasPanel() ? KeptInPanel(drawn, m_graph.panel()) : drawn;
    const QRect bounds =
        QRect(
            QPoint(std::min(segment.from.x, segment.to.x), std::min(segment.from.y, segment.to.y)),
            QPoint(std::max(segment.from.x, segment.to.x), std::max(segment.from.y, segment.to.y)))
            .adjusted(-1, -1, 1, 1);
    return ClientToLocal(bounds);
}

void CGraphPanel::paintEvent(QPaintEvent*) {
    if (!m_graph.hasPanel()) {
        return;
    }
    QPainter painter(this);
    painter.translate(-pos());  // everything is kept in the window's client coordinates
    const GraphPanel& panel = m_graph.panel();
    // Right and bottom edges are exclusive, as in the window system's fills and lines.
    const QRect band(QPoint(panel.left, panel.top), QPoint(panel.right - 1, panel.bottom - 1));
    painter.fillRect(band, ColorFromBgr(kBarBrushBgr));
    if (!band.isValid()) {
        return;
    }
    painter.setClipRect(band);
    painter.setPen(QPen(ColorFromBgr(GraphPenBgr(GraphPen::Guide)), 0));
    painter.drawLine(panel.left, panel.zeroY, panel.right - 1, panel.zeroY);
    const auto draw = [&](const GraphSegment& drawn) {
        const GraphSegment segment = KeptInPanel(drawn, panel);
        painter.drawLine(segment.from.x, segment.from.y, segment.to.x, segment.to.y);
    };
    // The painter already holds the guide pen, so the pen is set again only where a segment's
    // differs from the one before.
    GraphPen current = GraphPen::Guide;
    for (const GraphSegment& segment : m_graph.segments()) {
        if (segment.pen != current) {
            current = segment.pen;
            painter.setPen(QPen(ColorFromBgr(GraphPenBgr(current)), 0));
        }
        draw(segment);
    }
    // Drawn last so that it lies over the graph lines.
    if (const std::optional<GraphSegment>& mark = m_graph.mark()) {
        painter.setPen(QPen(ColorFromBgr(GraphPenBgr(mark->pen)), 0));
        draw(*mark);
    }
}

}  // namespace kestro
