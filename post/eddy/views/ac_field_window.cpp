#include "post/eddy/views/ac_field_window.h"

#include <algorithm>
#include <cmath>

#include "base/text_utils.h"
#include "platform/doc_template.h"
#include "platform/document.h"
#include "platform/message_box.h"
#include "platform/resources.h"
#include "platform/win/dc.h"
#include "platform/win/file_dialog.h"
#include "platform/win/gdi_objects.h"
#include "platform/win/mdi.h"
#include "platform/win/menu.h"
#include "platform/win/win_app.h"
#include "post/colour_legend.h"
#include "post/contour.h"
#include "post/eddy/ac_field_picture.h"
#include "post/eddy/ac_quantities.h"
#include "post/eddy/field_evaluator.h"
#include "post/eddy/harmonic_results.h"
#include "post/eddy/views/ac_picture_dialog.h"
#include "post/eddy/views/ac_values_chapter.h"
#include "post/picture_state_file.h"
#include "post/views/field_picture_painter.h"
#include "post/views/legend_wnd.h"
#include "post/views/values_wnd.h"
#include "ui/docking_frame.h"
#include "ui/side_dock_bars.h"
#include "ui/view_palette.h"

namespace ShowSpaceEddy {

namespace {

// Half a pixel to the right and down: a point maps to the pixel boundary
// nearest to it (as the general field view draws).
constexpr double kAcPictureOffsetX = 0.5;
constexpr double kAcPictureOffsetY = -0.5;

// The painter of the AC picture: the quadrature isolines and arrows in the
// palette's second pens.
class AcPicturePainter : public ShowSpace::FieldPicturePainter {
  public:
    using FieldPicturePainter::FieldPicturePainter;

  protected:
    CPen& IsolinePen() override {
        return Layer() == kAcLayerIsolines90 ? Palette().Pen(25) : Palette().Pen(24);
    }
    CPen& VectorPen() override {
        return Layer() == kAcLayerVectors90 ? Palette().Pen(21) : Palette().Pen(20);
    }
};

std::string AcResourceLine(unsigned id, int line) { return GetTextLine(LoadResString(id), line); }

}  // namespace

// ---------------------------------------------------------------------------
// The view.

FieldView::FieldView() : CFloatView(0.1, 0.5, kIsotropic, true) {}

FieldView::~FieldView() {
    if (m_contour) m_contour->Clear();
}

ShowDoc* FieldView::GetShowDoc() const { return dynamic_cast<ShowDoc*>(GetDocument()); }

FloatRect FieldView::GetDocumentExtent() const {
    const ShowDoc* doc = GetShowDoc();
    if (doc == nullptr) return CFloatView::GetDocumentExtent();
    const FloatRect& e = doc->GetExtent();
    if (!(e.x1 > e.x0) || !(e.y1 > e.y0)) return CFloatView::GetDocumentExtent();
    return e;
}

void FieldView::OnInitialUpdate() {
    if (ShowDoc* doc = GetShowDoc()) {
        m_contour = std::make_unique<ShowSpace::CContour>(doc);
        const FloatRect e = doc->GetExtent();
        m_contour->SetPickTolerance(0.005 * std::max<double>(e.x1 - e.x0, e.y1 - e.y0));
        // The RMS magnitude of the field and the potential's isolines.
        m_layers = kAcLayerColourMap | kAcLayerIsolines;
        m_colourCode = MakeLocalValueCode(2, 1, doc->GetProblemKind());
        m_vectorKind = 0;
        m_settings = DefaultAcPictureSettings(*doc, {});
    }
    CFloatView::OnInitialUpdate();
    RefreshLegend();
}

void FieldView::OnUpdate(CView* sender, std::intptr_t hint, void* object) {
    // The second pass of two-pass hints is not the field views'.
    if ((hint & 0x200) != 0) return;
    if ((hint & 0xFF) == 4 && object != nullptr) {
        // A new length unit: the lengths the view keeps follow it.
        const double f = *static_cast<const double*>(object);
        if (std::isfinite(f) && f > 0.0) {
            m_settings.gridStep = static_cast<float>(m_settings.gridStep * f);
            if (m_contour) m_contour->Scale(f);
            m_pending = {static_cast<float>(m_pending.x * f), static_cast<float>(m_pending.y * f)};
            const FloatRect r = GetVisibleWorldRect();
            SetWorldRect(FloatRect{static_cast<float>(r.x0 * f), static_cast<float>(r.y0 * f),
                                   static_cast<float>(r.x1 * f), static_cast<float>(r.y1 * f)},
                         false);
        }
    }
    CFloatView::OnUpdate(sender, hint, object);
    RefreshLegend();
}

bool FieldView::ApplyPictureSettings(int layers, int colourCode, int vectorKind,
                                     const AcPictureSettings& settings) {
    if ((layers & ~kAcLayerAll) != 0 || colourCode < 0 || colourCode >= kLocalValueCount ||
        vectorKind < 0 || vectorKind >= kAcVectorKinds || !CheckAcPictureSettings(settings).empty())
        return false;
    m_layers = layers;
    m_colourCode = colourCode;
    m_vectorKind = vectorKind;
    m_settings = settings;
    if (m_hWnd != nullptr) Invalidate(true);
    RefreshLegend();
    return true;
}

bool FieldView::FillLegendContent(ShowSpace::LegendContent& content) const {
    const ShowDoc* doc = GetShowDoc();
    if (doc == nullptr || (m_layers & kAcLayerColourMap) == 0) return false;
    const QuantityPart qp = SplitLocalValueCode(m_colourCode, doc->GetProblemKind());
    content = ShowSpace::FillLegend(m_settings.levels, m_settings.range[m_colourCode][0],
                                    m_settings.range[m_colourCode][1],
                                    AcQuantityPartName(*doc, qp.q, qp.p),
                                    AcQuantitySymbol(*doc, qp.q), AcQuantityUnit(*doc, qp.q));
    return true;
}

void FieldView::RefreshLegend() {
    if (m_hWnd == nullptr) return;
    if (auto* frame = dynamic_cast<FieldFrame*>(GetParentFrame()))
        if (ShowSpace::CLegendWnd* legend = frame->GetLegendPane(false)) legend->Refresh(true);
}

CPoint FieldView::PictureToDevice(float wx, float wy) const {
    const double dx = std::floor(static_cast<double>(m_sx) * wx + m_ox + kAcPictureOffsetX);
    const double dy = std::floor(static_cast<double>(m_sy) * wy + m_oy + kAcPictureOffsetY);
    const auto clampInt = [](double v) { return static_cast<int>(std::clamp(v, -2.0e9, 2.0e9)); };
    return CPoint(clampInt(dx), clampInt(dy));
}

void FieldView::DrawFieldPicture(CDC* dc) {
    ShowDoc* doc = GetShowDoc();
    if (dc == nullptr || doc == nullptr) return;
    AcPictureRequest request;
    request.layers = m_layers;
    request.colourCode = m_colourCode;
    request.vectorKind = m_vectorKind;
    request.settings = m_settings;
    request.visible = GetVisibleWorldRect();
    if (!dc->IsPrinting() && !IsExporting()) request.stop = [] { return IsKeyDown(VK_ESCAPE); };
    AcPicturePainter painter([this](float x, float y) { return PictureToDevice(x, y); },
                             ScaleX() > 0.0f ? 1.0 / ScaleX() : 0.0, *dc, CurrentPalette(),
                             m_settings.levels);
    m_lastStatus = static_cast<int>(BuildAcFieldPicture(*doc, request, painter));
}

void FieldView::OnDraw(CDC* dc) {
    if (dc == nullptr || GetShowDoc() == nullptr) return;
    if (IsExporting() && dc != GetDrawDC()) return;
    CRect box;
    dc->GetClipBox(&box);
    box.NormalizeRect();
    if (box.IsRectEmpty()) return;
    CViewPalette* previous = g_pCurrentPalette;
    if (!dc->IsPrinting()) {
        g_pCurrentPalette = m_bMonochrome ? &ScreenBlackAndWhitePalette() : &ScreenColourPalette();
        dc->FillSolidRect(&box, CurrentPalette().m_background);
    }
    DrawFieldPicture(dc);
    DrawContour(dc);
    g_pCurrentPalette = previous;
}

AcPictureState FieldView::MakeState() {
    AcPictureState s;
    ShowDoc* doc = GetShowDoc();
    if (doc != nullptr) {
        s.problemType = doc->GetProblemKind();
        s.unitsPerMetre = doc->GetUnitsPerMetre();
        s.modelRect = doc->GetExtent();
        s.phaseCos = doc->GetPhase().c;
        s.phaseSin = doc->GetPhase().s;
        s.offered = OfferedAcCodes(*doc);
        s.doc = doc;
        // The contour goes into the file while the view edits it.
        s.contour = m_contour.get();
        s.saveContour = m_contourMode;
        if (m_contour) s.pickTolerance = m_contour->PickTolerance();
    }
    s.visibleRect = GetVisibleWorldRect();
    s.monochrome = m_bMonochrome;
    s.layers = static_cast<std::uint16_t>(m_layers);
    s.colourQuantity = static_cast<std::uint16_t>(m_colourCode);
    s.vectorKind = static_cast<std::uint16_t>(m_vectorKind);
    s.settings = m_settings;
    return s;
}

bool FieldView::SavePictureState(const std::string& path, std::string* error) {
    AcPictureState state = MakeState();
    CStatus status(state, path);
    const bool ok = status.Save();
    if (!ok && error != nullptr) *error = status.LastError();
    return ok;
}

bool FieldView::RestorePictureState(const std::string& path, std::string* error) {
    ShowDoc* doc = GetShowDoc();
    if (doc == nullptr) return false;
    AcPictureState state = MakeState();
    CStatus status(state, path);
    if (!status.Restore()) {
        if (error != nullptr) *error = status.LastError();
        return false;
    }
    m_layers = state.layers;
    m_colourCode = state.colourQuantity;
    m_vectorKind = state.vectorKind;
    m_settings = state.settings;
    doc->SetPhaseDegrees(std::atan2(state.phaseSin, state.phaseCos) * 180.0 / 3.141592653589793);
    if (status.LoadInfo().visibleRectFound) SetWorldRect(state.visibleRect, false);
    if (status.LoadInfo().contourFound) ContourChanged();
    doc->UpdateAllViews(nullptr, 0, nullptr);
    return true;
}

void FieldView::RunStateCommand(bool save) {
    ShowDoc* doc = GetShowDoc();
    if (doc == nullptr) return;
    FileDialogRequest request;
    request.save = save;
    request.filter = LoadResString(ShowSpace::kStrPictureStateFilter);
    const std::string ext = ShowSpace::PictureStateFileExtension();
    request.defaultExtension = !ext.empty() && ext[0] == '.' ? ext.substr(1) : ext;
    std::string base = doc->GetPathName();
    if (const std::size_t dot = base.find_last_of('.');
        dot != std::string::npos && base.find_last_of("/\\") < dot)
        base.erase(dot);
    request.fileName = base;
    request.title = AcResourceLine(ShowSpace::kStrPictureStateTitles, save ? 1 : 0);
    request.overwritePrompt = save;
    const std::string path = ShowFileDialog(request);
    if (path.empty()) return;
    std::string error;
    const bool ok = save ? SavePictureState(path, &error) : RestorePictureState(path, &error);
    if (!ok && !error.empty()) ShowMessageBox(error, MB_OK | MB_ICONEXCLAMATION);
}

void FieldView::OnSize(UINT type, int cx, int cy) {
    CFloatView::OnSize(type, cx, cy);
    if (cx <= 1 || cy <= 1 || GetShowDoc() == nullptr || IsExporting() || m_pDrawDC != nullptr)
        return;
    if (GetZoomHistory().Count() == 0) ZoomToFit();
}

void FieldView::AddContourPoint(float x, float y) {
    if (!m_contour) return;
    ShowSpace::CBranch* branch = m_contour->GetLastBranch();
    const bool open = branch != nullptr && !branch->IsClosed() && branch->first != nullptr;
    if (!open && !m_hasPending) {
        m_hasPending = true;
        m_pending = {x, y};
        Invalidate(true);
        return;
    }
    if (!open) {
        branch = m_contour->AddBranch();
        branch->AddLinePart(m_pending.x, m_pending.y, 0, nullptr, x, y, 0, nullptr, 0.0);
        m_hasPending = false;
    } else {
        const FloatPoint start = branch->first->start;
        const FloatPoint end = branch->GetLastPart()->end;
        // A click at the branch's start closes it.
        const double t = m_contour->PickTolerance();
        const bool closing = std::hypot(double(x) - start.x, double(y) - start.y) <= t;
        branch->AddLinePart(end.x, end.y, 0, nullptr, closing ? start.x : x, closing ? start.y : y,
                            0, nullptr, 0.0);
    }
    m_contour->Recompute();
    ContourChanged();
}

void FieldView::DeleteContour() {
    if (!m_contour) return;
    m_contour->Clear();
    m_hasPending = false;
    ContourChanged();
}

void FieldView::ContourChanged() {
    if (auto* frame = dynamic_cast<FieldFrame*>(GetParentFrame())) {
        if (frame->GetValuesPane(true) != nullptr)
            if (CIntegralValuesChapterHE* integrals = frame->GetIntegralChapter()) {
                integrals->ShowIntegralsOf(*m_contour);
                // The integrals take the pane's room from the local values.
                if (CLocalValuesChapterHE* local = frame->GetLocalChapter())
                    local->Expand(nullptr, false);
                integrals->Expand(nullptr, true);
                if (ShowSpace::CValuesWnd* values = frame->GetValuesPane(false)) values->FitWidth();
            }
    }
    if (m_hWnd != nullptr) Invalidate(true);
}

void FieldView::DrawContour(CDC* dc) {
    if (dc == nullptr || !m_contour) return;
    CPen pen(PS_SOLID, 2, RGB(0, 0, 0));
    CPen* old = dc->SelectObject(&pen);
    m_contour->ForEachBranch([&](const ShowSpace::CBranch* b) {
        for (const ShowSpace::CLinePart* part = b->first; part != nullptr; part = part->next) {
            dc->MoveTo(PictureToDevice(part->start.x, part->start.y));
            dc->LineTo(PictureToDevice(part->end.x, part->end.y));
        }
    });
    if (m_hasPending) {
        const CPoint p = PictureToDevice(m_pending.x, m_pending.y);
        dc->Rectangle(p.x - 3, p.y - 3, p.x + 4, p.y + 4);
    }
    dc->SelectObject(old);
}

bool FieldView::ShowValuesAt(float x, float y) {
    auto* frame = dynamic_cast<FieldFrame*>(GetParentFrame());
    if (frame == nullptr || frame->GetValuesPane(true) == nullptr) return false;
    CLocalValuesChapterHE* local = frame->GetLocalChapter();
    if (local == nullptr) return false;
    const bool found = local->SetPoint(x, y);
    local->Expand(nullptr, true);
    // The pane widens for the names and values it now shows.
    if (ShowSpace::CValuesWnd* values = frame->GetValuesPane(false)) values->FitWidth();
    return found;
}

LRESULT FieldView::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_LBUTTONDOWN && (m_pickMode || m_contourMode) &&
        GetTrackingBand() == nullptr) {
        const int cx = GET_X_LPARAM(lParam), cy = GET_Y_LPARAM(lParam);
        const FloatPoint w = DeviceToWorld(cx, ClientHeight() - 1 - cy);
        if (m_contourMode)
            AddContourPoint(w.x, w.y);
        else
            ShowValuesAt(w.x, w.y);
        return 0;
    }
    if (message == WM_SETCURSOR && (m_pickMode || m_contourMode)) {
        const LRESULT result = CFloatView::WindowProc(message, wParam, lParam);
        SetWindowCursor(IDC_CROSS);
        return result;
    }
    return CFloatView::WindowProc(message, wParam, lParam);
}

bool FieldView::OnCmdMsg(UINT id, int code, void* extra, void* handlerInfo) {
    if (id == FieldCommand::kPickPoint) {
        if (code == CN_UPDATE_COMMAND_UI) {
            if (auto* ui = static_cast<CCmdUI*>(extra)) {
                ui->Enable(GetShowDoc() != nullptr);
                ui->SetCheck(m_pickMode ? 1 : 0);
            }
            return true;
        }
        if (code == CN_COMMAND) {
            m_pickMode = !m_pickMode;
            if (m_pickMode) m_contourMode = false;
            if (auto* frame = dynamic_cast<FieldFrame*>(GetParentFrame()); frame && m_pickMode)
                frame->GetValuesPane(true);
            return true;
        }
    }
    if (id == FieldCommand::kContourMode || id == FieldCommand::kContourDelete) {
        if (code == CN_UPDATE_COMMAND_UI) {
            if (auto* ui = static_cast<CCmdUI*>(extra)) {
                const bool has = m_contour && (m_contour->BranchCount() > 0 || m_hasPending);
                ui->Enable(GetShowDoc() != nullptr && (id == FieldCommand::kContourMode || has));
                if (id == FieldCommand::kContourMode) ui->SetCheck(m_contourMode ? 1 : 0);
            }
            return true;
        }
        if (code == CN_COMMAND) {
            if (id == FieldCommand::kContourMode) {
                m_contourMode = !m_contourMode;
                if (m_contourMode) {
                    m_pickMode = false;
                    ContourChanged();
                }
            } else {
                DeleteContour();
            }
            return true;
        }
    }
    switch (id) {
        case FieldCommand::kPictureSettings:
        case FieldCommand::kSaveState:
        case FieldCommand::kLoadState:
            if (code == CN_UPDATE_COMMAND_UI) {
                if (auto* ui = static_cast<CCmdUI*>(extra)) ui->Enable(GetShowDoc() != nullptr);
                return true;
            }
            if (code == CN_COMMAND) {
                if (id == FieldCommand::kPictureSettings)
                    RunAcPictureSettingsDialog(*this);
                else
                    RunStateCommand(id == FieldCommand::kSaveState);
                return true;
            }
            break;
        default:
            break;
    }
    return CFloatView::OnCmdMsg(id, code, extra, handlerInfo);
}

// ---------------------------------------------------------------------------
// The frame.

FieldFrame::FieldFrame() : CFloatFrame(3) {}

FieldFrame::~FieldFrame() {
    if (HMENU menu = GetSharedMenu()) ::DestroyMenu(menu);
}

FieldView* FieldFrame::GetFieldView() const { return dynamic_cast<FieldView*>(GetActiveView()); }

bool FieldFrame::LoadFrame(UINT resourceId, DWORD style, CWnd* parent, void* context) {
    if (GetSharedMenu() == nullptr) {
        CMenu menu;
        if (menu.LoadMenu(resourceId)) SetSharedMenu(menu.Detach());
    }
    if (!CFloatFrame::LoadFrame(resourceId, style, parent, context)) return false;
    EnableDockingBars();
    return true;
}

ShowSpace::CLegendWnd* FieldFrame::GetLegendPane(bool make) {
    if (m_legend != nullptr && (m_legendHwnd == nullptr || !CWnd::IsWindow(m_legendHwnd))) {
        m_legend = nullptr;
        m_legendHwnd = nullptr;
    }
    if (m_legend != nullptr || !make || m_hWnd == nullptr) return m_legend;
    CDockingFrameChild* host = GetSideDockBars().AddPane(
        kLegendPaneId, true, [] { return new ShowSpace::CLegendWnd(); }, true);
    if (host == nullptr) return nullptr;
    m_legend = dynamic_cast<ShowSpace::CLegendWnd*>(host->GetPaneView());
    if (m_legend == nullptr) {
        host->DestroyWindow();
        return nullptr;
    }
    m_legendHwnd = m_legend->m_hWnd;
    m_legend->SetContentSource([this](ShowSpace::LegendContent& content) {
        const FieldView* view = GetFieldView();
        return view != nullptr && view->FillLegendContent(content);
    });
    m_legend->Refresh(true);
    RecalcLayout();
    return m_legend;
}

void FieldFrame::CloseLegendPane() {
    ShowSpace::CLegendWnd* legend = GetLegendPane(false);
    if (legend == nullptr) return;
    m_legend = nullptr;
    m_legendHwnd = nullptr;
    CWnd* host = legend->GetParent();
    if (host != nullptr)
        host->DestroyWindow();
    else
        legend->DestroyWindow();
    RecalcLayout();
}

ShowSpace::CValuesWnd* FieldFrame::GetValuesPane(bool make) {
    if (m_values != nullptr && (m_valuesHwnd == nullptr || !CWnd::IsWindow(m_valuesHwnd))) {
        m_values = nullptr;
        m_valuesHwnd = nullptr;
    }
    if (m_values != nullptr || !make || m_hWnd == nullptr) return m_values;
    CDockingFrameChild* host = GetSideDockBars().AddPane(
        kValuesPaneId, true,
        [] {
            auto* values = new ShowSpace::CValuesWnd();
            values->SetChapterFactory([](ShowSpace::CValuesWnd& wnd) {
                std::vector<std::unique_ptr<ShowSpace::CValuesChapter>> chapters;
                chapters.push_back(std::make_unique<CLocalValuesChapterHE>(&wnd));
                chapters.push_back(std::make_unique<CIntegralValuesChapterHE>(&wnd));
                return chapters;
            });
            return values;
        },
        true);
    if (host == nullptr) return nullptr;
    m_values = dynamic_cast<ShowSpace::CValuesWnd*>(host->GetPaneView());
    if (m_values == nullptr) {
        host->DestroyWindow();
        return nullptr;
    }
    m_valuesHwnd = m_values->m_hWnd;
    host->Activate();
    RecalcLayout();
    return m_values;
}

CLocalValuesChapterHE* FieldFrame::GetLocalChapter() {
    ShowSpace::CValuesWnd* values = GetValuesPane(false);
    return values != nullptr ? dynamic_cast<CLocalValuesChapterHE*>(values->GetChapter(0))
                             : nullptr;
}

CIntegralValuesChapterHE* FieldFrame::GetIntegralChapter() {
    ShowSpace::CValuesWnd* values = GetValuesPane(false);
    return values != nullptr ? dynamic_cast<CIntegralValuesChapterHE*>(values->GetChapter(1))
                             : nullptr;
}

void FieldFrame::CloseValuesPane() {
    ShowSpace::CValuesWnd* values = GetValuesPane(false);
    if (values == nullptr) return;
    m_values = nullptr;
    m_valuesHwnd = nullptr;
    if (CDocument* doc = values->GetDocument()) doc->RemoveView(values);
    if (CWnd* host = values->GetParent())
        host->DestroyWindow();
    else
        values->DestroyWindow();
    RecalcLayout();
}

void FieldFrame::InitialUpdateFrame(CDocument* doc, bool makeVisible) {
    if (doc != nullptr && m_hWnd != nullptr) SetWindowText(doc->GetTitle());
    CFloatFrame::InitialUpdateFrame(doc, makeVisible);
    // The colour map comes with its legend.
    if (FieldView* view = GetFieldView();
        view != nullptr && (view->GetPictureLayers() & kAcLayerColourMap))
        GetLegendPane(true);
}

bool FieldFrame::OnCmdMsg(UINT id, int code, void* extra, void* handlerInfo) {
    if (id == FieldCommand::kShowValues || id == FieldCommand::kHideValues) {
        const bool shown = GetValuesPane(false) != nullptr;
        if (code == CN_UPDATE_COMMAND_UI) {
            if (auto* ui = static_cast<CCmdUI*>(extra))
                ui->Enable(id == FieldCommand::kShowValues ? !shown : shown);
            return true;
        }
        if (code == CN_COMMAND) {
            if (id == FieldCommand::kShowValues)
                GetValuesPane(true);
            else
                CloseValuesPane();
            return true;
        }
    }
    if (id == FieldCommand::kShowLegend || id == FieldCommand::kHideLegend) {
        const bool shown = GetLegendPane(false) != nullptr;
        if (code == CN_UPDATE_COMMAND_UI) {
            if (auto* ui = static_cast<CCmdUI*>(extra))
                ui->Enable(id == FieldCommand::kShowLegend ? !shown : shown);
            return true;
        }
        if (code == CN_COMMAND) {
            if (id == FieldCommand::kShowLegend)
                GetLegendPane(true);
            else
                CloseLegendPane();
            return true;
        }
    }
    return CFloatFrame::OnCmdMsg(id, code, extra, handlerInfo);
}

FieldFrame* CreateFieldWindow(ShowDoc* doc, CMDIFrameWindow* main) {
    if (doc == nullptr || main == nullptr) return nullptr;
    auto* frame = new FieldFrame();
    if (!frame->LoadFrame(FieldFrame::kResourceId, WS_CHILD | WS_VISIBLE, main)) {
        delete frame;
        return nullptr;
    }
    auto* view = new FieldView();
    if (!view->CreateView(frame, doc, AFX_IDW_PANE_FIRST, WS_CHILD | WS_VISIBLE)) {
        delete view;
        frame->DestroyWindow();
        return nullptr;
    }
    frame->SetActiveView(view);
    frame->RecalcLayout();
    return frame;
}

bool InstallFieldWindowTemplate(CMDIFrameWindow* main) {
    CDocTemplate* field = GetFieldTemplate();
    if (field == nullptr || main == nullptr) return false;
    field->SetFrameFactory([main](CDocument* doc, CFrameWnd*) -> CFrameWnd* {
        return CreateFieldWindow(dynamic_cast<ShowDoc*>(doc), main);
    });
    return true;
}

}  // namespace ShowSpaceEddy
