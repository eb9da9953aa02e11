#pragma once
// frmGraph: the window that shows a result graph: the drawing box, the
// three read-out labels (line, point, value) and OK. It forwards its
// events to the plot that drives it (`Gr`): a resize lays out and redraws,
// a mouse move over the box updates the read-out, OK or turning to another
// window of the program closes it.
//
// Graph1 plots a result over the single variable parameter, Graph2 over the
// second parameter with one curve per value of the first. Each lives from
// Run until OnExit; the open plots are kept by the program's list of open
// graphs and leave it after their window is gone, so a plot is never
// destroyed inside its own window's event.

#include <memory>
#include <vector>

#include "platform/forms/form.h"
#include "platform/forms/form_controls.h"
#include "platform/forms/picture_box.h"
#include "study/atelion/graph_plot.h"

namespace Atelion {

class Grapher {
  public:
    virtual ~Grapher() = default;
    // `owner` keeps the window above it (may be null).
    virtual void Run(CWnd* owner, SessionDoc& doc, int what) = 0;
    virtual void Draw() = 0;
    virtual void OnMouseMove(float x, float y) = 0;
    virtual void OnExit() = 0;
};

class frmGraph : public Forms::Form {
  public:
    frmGraph();

    Forms::PictureBox Picture1;
    Forms::CommandButton OK;
    Forms::Label lblLine, lblPoint, lblValue;
    Grapher* Gr = nullptr;

    // Draws the axes on the box and answers the scales and origin.
    void DrawAxis(double ArgMin, double ArgMax, double ValMin, double ValMax, double& RX,
                  double& RY, double& SX, double& SY);
    // Places the controls for an outer size of a x b twips, then redraws.
    void Layout(int a, int b);

  protected:
    void CreateControls() override;
    void OnSize(UINT type, int cx, int cy) override;
};

// The plot behind a graph window; Graph1 and Graph2 fix its kind.
class GraphWindowPlot : public Grapher, public std::enable_shared_from_this<GraphWindowPlot> {
  public:
    explicit GraphWindowPlot(GraphPlot::Kind kind) : m_kind(kind) {}
    ~GraphWindowPlot() override;
    void Run(CWnd* owner, SessionDoc& doc, int what) override;
    void Draw() override;
    void OnMouseMove(float x, float y) override;
    void OnExit() override;

    frmGraph* Window() const { return m_window.get(); }
    const GraphPlot* Plot() const { return m_plot.get(); }

  private:
    GraphPlot::Kind m_kind;
    std::unique_ptr<frmGraph> m_window;
    std::unique_ptr<GraphPlot> m_plot;
    std::unique_ptr<GraphCanvas> m_canvas;
};

class Graph1 : public GraphWindowPlot {
  public:
    Graph1() : GraphWindowPlot(GraphPlot::Kind::One) {}
};

class Graph2 : public GraphWindowPlot {
  public:
    Graph2() : GraphWindowPlot(GraphPlot::Kind::Two) {}
};

// The Graphics command: nothing with fewer than two points; Graph1 for one
// variable parameter driven by one iterator, Graph2 for two iterators,
// nothing otherwise. `what` is the 1-based result. Answers the plot shown
// (null when none).
std::shared_ptr<GraphWindowPlot> ShowGraphics(CWnd* owner, SessionDoc& doc, int what);
// The plots whose windows are open, oldest first.
const std::vector<std::shared_ptr<GraphWindowPlot>>& OpenGraphs();

}  // namespace Atelion
