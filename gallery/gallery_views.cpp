// Gallery pages of the drawing views and XY plots: an XY plot of a known
// curve set with its legend and axis captions, the plot control of the
// dialogs, and the model picture's drawing primitives on a small fixture
// (an arc, a meshed area, a selected area, spacing circles, mesh marks),
// the print preview of the XY plot, and the model window showing the
// coaxial example's model with its mesh.

#include <cmath>
#include <string>
#include <vector>

#include "base/math_constants.h"
#include "gallery/gallery_pages.h"
#include "model/model_doc.h"
#include "model/model_records.h"
#include "model/views/model_frame.h"
#include "model/views/model_primitives.h"
#include "model/views/model_view.h"
#include "platform/win/dc.h"
#include "platform/win/print_preview.h"
#include "platform/win/win_app.h"
#include "ui/formatted_text.h"
#include "ui/view_palette.h"
#include "views/axes_frame.h"
#include "views/axes_view.h"
#include "views/axes_view_alone.h"
#include "views/float_view.h"
#include "views/view_grid.h"

using namespace ModelOnlySpace;

namespace {

// Three curves of a damped oscillation with a legend in the upper right of
// the plot area.
class CurveSetView : public CAxesView {
  public:
    CurveSetView() : CAxesView(1, "Time ", "(s)", "Displacement {gd} ", "(mm)") {
        const int n = 200;
        PlotCurve sine, cosine, damped;
        sine.SetStyle(CurvePenStyle{-1, RGB(0, 80, 220), 2, PS_SOLID});
        cosine.SetStyle(CurvePenStyle{-1, RGB(220, 0, 0), 2, PS_SOLID});
        damped.SetStyle(CurvePenStyle{-1, RGB(0, 140, 0), 2, PS_SOLID});
        for (int i = 0; i <= n; ++i) {
            const double t = 10.0 * i / n;
            sine.points.push_back({static_cast<float>(t), static_cast<float>(std::sin(t))});
            cosine.points.push_back({static_cast<float>(t), static_cast<float>(std::cos(t))});
            damped.points.push_back(
                {static_cast<float>(t), static_cast<float>(std::exp(-0.3 * t) * std::sin(2 * t))});
        }
        m_curves = {sine, cosine, damped};
        m_names = {"sin t", "cos t", "e{+-0.3t} sin 2t"};
    }
    void OnDraw(CDC* dc) override {
        CAxesView::OnDraw(dc);
        for (const PlotCurve& c : m_curves) c.Draw(*this);
        DrawLegend(*dc);
    }

  private:
    void DrawLegend(CDC& dc) {
        const PlotAxes& axes = GetAxes();
        const int right = axes.X().length - 8, top = axes.Y().length - 8;
        CFont font;
        font.CreatePointFont(80, "MS Sans Serif", &dc);
        CFont* oldFont = dc.SelectObject(&font);
        TEXTMETRIC tm;
        dc.GetTextMetrics(&tm);
        const int line = tm.tmHeight + 2;
        const int width = 150, height = line * static_cast<int>(m_curves.size()) + 8;
        CRect box(right - width, top, right, top - height);
        CBrush white(GetSysColor(COLOR_WINDOW));
        CPen frame(PS_SOLID, 1, RGB(0, 0, 0));
        CPen* oldPen = dc.SelectObject(&frame);
        CBrush* oldBrush = dc.SelectObject(&white);
        dc.Rectangle(&box);
        dc.SetBkMode(TRANSPARENT);
        dc.SetTextAlign(TA_LEFT | TA_TOP);
        for (std::size_t i = 0; i < m_curves.size(); ++i) {
            const int y = top - 4 - static_cast<int>(i) * line;
            CCurvePen pen(m_curves[i].GetPenStyle());
            dc.SelectObject(pen.GetPen());
            dc.MoveTo(box.left + 6, y - line / 2);
            dc.LineTo(box.left + 30, y - line / 2);
            dc.SelectObject(&frame);
            CBitmapControl::DrawFormattedText(m_names[i], &dc, box.left + 36, y - 1, &dc);
        }
        dc.SelectObject(oldBrush);
        dc.SelectObject(oldPen);
        dc.SelectObject(oldFont);
    }

    std::vector<PlotCurve> m_curves;
    std::vector<std::string> m_names;
};

// A plot control of a dialog, showing one curve.
class SplineCtrl : public CAxesCtrl {
  public:
    SplineCtrl() : CAxesCtrl(3, "B", "(T)", "H", "(A/m)") {}
    void DrawPlot(CDC& dc) override {
        CPen pen(PS_SOLID, 2, RGB(0, 80, 220));
        CPen* old = dc.SelectObject(&pen);
        for (int i = 0; i <= 60; ++i) {
            const float b = 2.0f * i / 60;
            const CPoint p = WorldToDevice({b, 1000.0f * b * b * b / 8.0f + 200.0f * b});
            if (i == 0) {
                dc.MoveTo(p);
            } else {
                dc.LineTo(p);
            }
        }
        dc.SelectObject(old);
    }
};

// A small model drawn with the primitives: two blocks side by side, the
// left one meshed, the right one selected with an arc on top; vertices with
// their own spacing show their circles, the bottom right edge its mesh
// marks.
class PrimitivesView : public CFloatView {
  public:
    PrimitivesView() : CFloatView(0.08, 0.05, kIsotropic, false), m_grid(0.0, 0.0, 0.5, 0.5) {
        const float xs[6] = {0, 4, 4, 0, 8, 8};
        const float ys[6] = {0, 0, 3, 3, 0, 3};
        for (int i = 0; i < 6; ++i) {
            m_nodes[i].x = xs[i];
            m_nodes[i].y = ys[i];
        }
        for (int i : {1, 4, 5}) {
            m_nodes[i].spacing = 0.45f;
            m_nodes[i].flags = FlagUserSpacing;
        }
        m_nodes[0].spacing = m_nodes[2].spacing = m_nodes[3].spacing = 0.5f;
        Link(0, 0, 1);  // left block: bottom
        Link(1, 1, 2);  //   shared side
        Link(2, 2, 3);  //   top
        Link(3, 3, 0);  //   left
        Link(4, 1, 4);  // right block: bottom
        Link(5, 4, 5);  //   right
        Link(6, 5, 2);  //   arc on top, a quarter turn
        const FloatPoint c = maEdge::ArcCentre(m_nodes[5].Point(), m_nodes[2].Point(), kPi / 2);
        m_edges[6].centreX = c.x;
        m_edges[6].centreY = c.y;
        m_edges[6].radius = static_cast<float>(std::hypot(m_nodes[5].x - c.x, m_nodes[5].y - c.y));
    }
    FloatRect GetDocumentExtent() const override { return FloatRect{0.0f, 0.0f, 8.0f, 4.3f}; }

    void OnDraw(CDC* dc) override {
        CViewPalette& palette = CurrentPalette();
        ModelPrimitives draw(*this, *dc, palette);
        draw.SetGrid(&m_grid);
        draw.SetOptions(8 | 4);
        draw.FillBackground(nullptr, PaletteRole::BackgroundBrush(palette),
                            PaletteRole::GridPen(palette), PaletteRole::AxisPen(palette));
        // The selected block: a region through its edges, arc included.
        CRgn right;
        draw.BeginPathAt(m_nodes[1].Point());
        draw.DrawEdgeStroke(m_edges[4], nullptr, false);
        draw.DrawEdgeStroke(m_edges[5], nullptr, false);
        draw.DrawEdgeStroke(m_edges[6], nullptr, false);
        draw.DrawEdgeStroke(m_edges[1], nullptr, true);
        if (draw.EndPathRegion(right)) {
            draw.FillRegion(right, PaletteRole::SelectedAreaBrush(palette), false);
        }
        // The meshed block: triangles of a 8 x 6 grid.
        CPen& mesh = PaletteRole::MeshPen(palette);
        CPen* old = dc->SelectObject(&mesh);
        for (int i = 0; i <= 8; ++i) draw.DrawSegment({i * 0.5f, 0.0f}, {i * 0.5f, 3.0f});
        for (int j = 0; j <= 6; ++j) draw.DrawSegment({0.0f, j * 0.5f}, {4.0f, j * 0.5f});
        for (int i = 0; i < 8; ++i)
            for (int j = 0; j < 6; ++j)
                draw.DrawSegment({i * 0.5f, j * 0.5f}, {(i + 1) * 0.5f, (j + 1) * 0.5f});
        dc->SelectObject(old);
        for (int e = 0; e < 7; ++e) {
            if (e == 4) {
                draw.DrawEdgeMeshMarks(m_edges[e]);
            } else {
                draw.DrawEdgeStroke(m_edges[e], &PaletteRole::EdgePen(palette), false);
            }
        }
        for (int i = 0; i < 6; ++i) draw.PaintNode(m_nodes[i], i == 5 ? 1 : 0);
    }

  private:
    void Link(int e, int from, int to) {
        m_edges[e].tips[1].node = &m_nodes[from];
        m_edges[e].tips[0].node = &m_nodes[to];
    }

    maNode m_nodes[6];
    maEdge m_edges[7];
    ViewGrid m_grid;
};

// Selects the block that holds a point of the ring and its edges.
void SelectOuterRing(ModelSpace::CModelDocImpl& doc, ModelSpace::CModelView& view) {
    const ModelSpace::EditContext context = view.GetEditContext();
    const FloatRect extent = view.GetModelExtent();
    const float x = extent.x0 + 0.06f * (extent.x1 - extent.x0);
    const float y = 0.5f * (extent.y0 + extent.y1);
    view.SelectAtPoint(false, false, FloatPoint{x, y});
    for (maEdge& e : doc.edges)
        if (!e.HasFlag(FlagMesh) && e.Start() != nullptr && e.Start()->x < 0.0f)
            doc.SelectObject(ModelSpace::kObjectEdge, &e, 1, context);
}

}  // namespace

void SaveViewPages(const SaveWindowPicture& save) {
    // The XY plot: frame, plot view, curves, legend and captions.
    {
        auto* frame = new CAxesFrame();
        if (frame->CreateEx(0, kCustomWindowClass, "XY plot", WS_OVERLAPPED, CRect(0, 0, 640, 440),
                            nullptr, 0)) {
            auto* view = new CurveSetView();
            if (view->CreateView(frame, nullptr)) {
                frame->ShowWindow(SW_SHOW);
                view->OnInitialUpdate();
                view->SetWorldRect(FloatRect{0.0f, -1.2f, 10.0f, 1.9f}, true);
                save(*frame, "views-xy-plot");
                // Its print preview, the page as it will print.
                view->SendMessage(WM_COMMAND, ViewCommand::kPrintPreview);
                if (CPrintPreviewWnd* preview = CPrintPreviewWnd::Current()) {
                    save(*preview, "views-print-preview");
                    preview->DestroyWindow();
                }
            }
            frame->DestroyWindow();
        }
    }
    // The plot control of a dialog.
    {
        auto* parent = new CFrameWindow();
        if (parent->CreateEx(0, kCustomWindowClass, "Curve", WS_OVERLAPPED, CRect(0, 0, 420, 300),
                             nullptr, 0)) {
            SplineCtrl ctrl;
            if (ctrl.Create(CRect(8, 8, 396, 256), parent, 1300)) {
                ctrl.SetWorldRect(FloatRect{0.0f, 0.0f, 2.0f, 1400.0f}, true);
                save(*parent, "views-plot-control");
            }
            ctrl.DestroyWindow();
            parent->DestroyWindow();
        }
    }
    // The drawing primitives.
    {
        auto* frame = new CFrameWindow();
        if (frame->CreateEx(0, kCustomWindowClass, "Model", WS_OVERLAPPED, CRect(0, 0, 640, 420),
                            nullptr, 0)) {
            auto* view = new PrimitivesView();
            if (view->CreateView(frame, nullptr)) {
                frame->ShowWindow(SW_SHOW);
                frame->RecalcLayout();
                WinApp::PumpUntilIdle();
                view->OnInitialUpdate();
                save(*frame, "views-model-primitives");
            }
            frame->DestroyWindow();
        }
    }
    // The model window: the coaxial example's model with its mesh.
    {
        ModelSpace::CModelDocImpl doc;
        doc.m_bAutoDelete = false;
        if (doc.OnOpenDocument(std::string(CALVORA_EXAMPLES_DIR) + "/coaxial/coaxial.mod")) {
            auto* frame = new CModelFrame();
            if (frame->CreateEx(0, kCustomWindowClass, "coaxial.mod", WS_OVERLAPPED,
                                CRect(0, 0, 640, 520), nullptr, 0)) {
                auto* view = new ModelSpace::CModelView();
                if (view->CreateView(frame, &doc)) {
                    frame->SetActiveView(view);
                    frame->ShowWindow(SW_SHOW);
                    frame->RecalcLayout();
                    WinApp::PumpUntilIdle();
                    view->OnInitialUpdate();
                    view->ZoomToModel();
                    save(*frame, "model-window");
                    // The drawing without its mesh, the outer ring and its
                    // edges selected, the user grid at a coarser step.
                    view->SetViewOption(ModelViewOption::kMeshBoundaries, false);
                    view->SetUserGrid(ViewGrid(0.0, 0.0, 0.002, 0.002), true, true, false);
                    SelectOuterRing(doc, *view);
                    view->Invalidate(true);
                    save(*frame, "model-window-selection");
                }
                frame->DestroyWindow();
            }
        }
    }
}
