/*
 * Shows a result graph in a window of its own and follows the mouse over it with read-outs.
 * ShowGraphics picks the kind of plot, puts it in a static list that keeps it alive, and runs it.
 * Run builds the plot, the window and the canvas in that order; from then on the window's events
 * reach the plot through Gr. OnExit cuts that link first, closes the window, and leaves the
 * destruction of both to a posted task.
 */
#include "study/atelion/app/frm_graph.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/forms/twips.h"
#include "platform/win/win_app.h"
#include "study/atelion/atelion_texts.h"

namespace Atelion {

namespace {

// The plots whose windows are open; a plot leaves after its window is gone.
std::vector<std::shared_ptr<GraphWindowPlot>>& GraphOpenPlots() {
    static std::vector<std::shared_ptr<GraphWindowPlot>> plots;
    return plots;
}

// Lets a plot draw on the window's picture box. It holds a reference to the box, so it must go
// before the window does: OnExit resets it before giving the window away.
class GraphBoxCanvas : public GraphCanvas {
  public:
    explicit GraphBoxCanvas(Forms::PictureBox& box) : m_box(box) {}
    int Width() const override { return m_box.ScaleWidth(); }
    int Height() const override { return m_box.ScaleHeight(); }
    void Clear() override {
        m_box.SetBackColor(RGB(255, 255, 255));
        m_box.SetForeColor(RGB(0, 0, 0));
        m_box.Cls();
    }
    void Line(int x1, int y1, int x2, int y2, bool darkRed) override {
        m_box.Line(x1, y1, x2, y2, darkRed ? RGB(165, 0, 0) : RGB(0, 0, 0));
    }
    void Text(int left, int top, const std::string& text) override {
        m_box.currentX = left;
        m_box.currentY = top;
        m_box.Print(text);
    }
    int TextWidth(const std::string& text) const override { return m_box.TextWidth(text); }
    int TextHeight() const override { return m_box.TextHeight("0"); }

  private:
    Forms::PictureBox& m_box;
};

}  // namespace

frmGraph::frmGraph() : Forms::Form(Text(108), 7890, 5595, Forms::BorderStyle::kSizable) {
    closeBox = false;
}

void frmGraph::CreateControls() {
    // The same offsets as in Layout, for the design size: the box becomes 7545 x 3855 twips, and
    // the two read-outs in the lower row get 3772 each.
    Picture1.Create(*this, 120, 120, 7890 - 345, 5595 - 1740);
    lblLine.Create(*this, Text(110), 120, 5595 - 1560, 7890 - 345, 285);
    lblPoint.Create(*this, Text(111), 120, 5595 - 1230, (7890 - 345) / 2, 285);
    lblValue.Create(*this, Text(112), 120 + (7890 - 345) / 2, 5595 - 1230, (7890 - 345) / 2, 285);
    OK.Create(*this, Text(109), (7890 - 1280) / 2, 5595 - 840, 1215, 375);
    OK.SetDefault(true);
    OK.onClick = [this] {
        if (Gr) Gr->OnExit();
    };
    onDeactivate = [this] {
        if (Gr) Gr->OnExit();
    };
    Picture1.onMouseMove = [this](int, int, int x, int y) {
        if (Gr) Gr->OnMouseMove(static_cast<float>(x), static_cast<float>(y));
    };
}

void frmGraph::DrawAxis(double ArgMin, double ArgMax, double ValMin, double ValMax, double& RX,
                        double& RY, double& SX, double& SY) {
    GraphBoxCanvas canvas(Picture1);
    // Qualified, because the member of the same name would hide the free function.
    const GraphAxes a = Atelion::DrawAxis(&canvas, Picture1.ScaleWidth(), Picture1.ScaleHeight(),
                                          ArgMin, ArgMax, ValMin, ValMax);
    RX = a.RX;
    RY = a.RY;
    SX = a.SX;
    SY = a.SY;
}

void frmGraph::Layout(int a, int b) {
    // The floor keeps the sizes below positive: at 2400 the picture still gets 2055 x 660 twips.
    a = std::max(a, 2400);
    b = std::max(b, 2400);
    // The read-outs take two rows under the picture: the line under the mouse
    // across the whole width (its name and value are long), the point and
    // its value beside each other, so none of them is cut.
    Picture1.MoveWindow(Forms::TwipsRect(120, 120, a - 345, b - 1740));
    const int w = (a - 345) / 2;
    lblLine.MoveWindow(Forms::TwipsRect(120, b - 1560, a - 345, 285));
    lblPoint.MoveWindow(Forms::TwipsRect(120, b - 1230, w, 285));
    lblValue.MoveWindow(Forms::TwipsRect(120 + w, b - 1230, w, 285));
    OK.MoveWindow(
        Forms::TwipsRect(static_cast<int>(std::lround((a - 1280) / 2.0)), b - 840, 1215, 375));
    if (Gr) Gr->Draw();
}

void frmGraph::OnSize(UINT type, int cx, int cy) {
    Forms::Form::OnSize(type, cx, cy);
    // Sizes can arrive before CreateControls has made the picture box, or as zero when the window
    // is minimised.
    if (cx <= 0 || cy <= 0 || !Picture1.GetSafeHwnd()) return;
    Layout(Forms::PixelsToTwipsX(cx) + Forms::kFrameWidthTwips,
           Forms::PixelsToTwipsY(cy) + Forms::kFrameHeightTwips);
}

GraphWindowPlot::~GraphWindowPlot() {
    // The window is destroyed after this body, so an event it raises while going must no longer
    // find the plot.
    if (m_window) m_window->Gr = nullptr;
}

void GraphWindowPlot::Run(CWnd* owner, SessionDoc& doc, int what) {
    m_plot = std::make_unique<GraphPlot>(m_kind, doc, what);
    m_window = std::make_unique<frmGraph>();
    // Set before Load, so events raised while loading may already call the plot; Draw and
    // OnMouseMove do nothing until the canvas exists, which in turn needs the box that Load
    // creates.
    m_window->Gr = this;
    m_window->Load();
    m_canvas = std::make_unique<GraphBoxCanvas>(m_window->Picture1);
    m_window->SetCaption(m_plot->Caption());
    if (m_kind == GraphPlot::Kind::One) m_window->lblLine.SetCaption("");
    Draw();
    m_window->Show(owner);
}

void GraphWindowPlot::Draw() {
    if (m_plot && m_canvas) m_plot->Draw(*m_canvas);
}

void GraphWindowPlot::OnMouseMove(float x, float y) {
    if (!m_plot || !m_canvas) return;
    const GraphReadout r = m_plot->OnMouseMove(*m_canvas, x, y);
    if (m_kind == GraphPlot::Kind::Two) m_window->lblLine.SetCaption(r.line);
    m_window->lblPoint.SetCaption(r.point);
    m_window->lblValue.SetCaption(r.value);
    m_window->Picture1.SetWindowCursor(r.cross ? IDC_CROSS : IDC_ARROW);
}

void GraphWindowPlot::OnExit() {
    if (!m_window) return;
    // Hiding the window can deactivate it, and that event calls OnExit again through Gr; with Gr
    // null it ends there.
    m_window->Gr = nullptr;
    m_window->Hide();
    m_window->Unload();
    m_canvas.reset();
    // The window and this plot go once the event that closed them is done.
    std::shared_ptr<GraphWindowPlot> self = shared_from_this();
    // The move leaves m_window null, so a later OnExit returns at once. The task's own reference
    // keeps the plot alive while it is taken out of the list.
    WinApp::PostTask([self, window = std::shared_ptr<frmGraph>(std::move(m_window))] {
        auto& plots = GraphOpenPlots();
        plots.erase(std::remove(plots.begin(), plots.end(), self), plots.end());
    });
}

std::shared_ptr<GraphWindowPlot> ShowGraphics(CWnd* owner, SessionDoc& doc, int what) {
    if (!doc.ResValues || doc.ResValues->AllCount() < 2) return nullptr;
    std::shared_ptr<GraphWindowPlot> plot;
    // Two variable parameters driven by a single iterator match neither case and get no graph.
    if (doc.VaryCount == 1 && doc.IterCount == 1)
        plot = std::make_shared<Graph1>();
    else if (doc.IterCount == 2)
        plot = std::make_shared<Graph2>();
    else
        return nullptr;
    // Listed before Run: should the window close while Run is still going, the posted removal
    // finds the entry.
    GraphOpenPlots().push_back(plot);
    plot->Run(owner, doc, what);
    return plot;
}

const std::vector<std::shared_ptr<GraphWindowPlot>>& OpenGraphs() { return GraphOpenPlots(); }

}  // namespace Atelion
