// CGraphPanel: paints the telemetry graph that TelemetryDisplay draws, in its window's client
// coordinates. It keeps the panel, every segment drawn since the panel was last drawn and the
// mark, and paints them all in its paint handler, so no repaint of the window loses a line.
// Nothing is painted outside the panel's band: a value beyond its top or bottom is drawn at
// that edge (KeptInPanel) and whatever lies left or right of it is clipped away, so a line
// never crosses the seek slider, its labels or the panes around the band.
//
// Make it a child of the main window: it covers the window's whole client area, follows its
// size, sits below every other child (controls paint over it, as they would over lines drawn
// on the window itself) and lets every mouse event through.
#pragma once

#include <QWidget>

#include "telemetry/graph_canvas.h"

namespace kestro {

class CGraphPanel : public QWidget, public GraphCanvas {
    Q_OBJECT

  public:
    explicit CGraphPanel(QWidget* window);

    void DrawPanel(const GraphPanel& panel) override;
    void DrawSegment(const GraphSegment& segment) override;
    void SetMark(const std::optional<GraphSegment>& mark) override;

    const RetainedGraph& graph() const { return m_graph; }

  protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    QRect ClientToLocal(const QRect& rect) const;
    // The area a segment paints, in this widget's coordinates.
    QRect SegmentArea(const GraphSegment& drawn) const;

    RetainedGraph m_graph;
};

}  // namespace kestro
