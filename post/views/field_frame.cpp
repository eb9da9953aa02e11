/*
 * Runs a field window: a dynamic splitter of up to two by two views, with a values pane and a
 * legend pane made on demand in the side docking bars. A window is built in order: LoadFrame,
 * CreateSplitter, then SetActiveView on the first pane. Each side pane is remembered as pointer
 * plus window handle, so that one destroyed from elsewhere is noticed and forgotten before the
 * next use. Opening, closing or losing the legend also links or unlinks the views, which hold
 * their own pointer to it.
 */
#include "post/views/field_frame.h"

#include <algorithm>
#include <string>
#include <utility>

#include "platform/doc_template.h"
#include "platform/document.h"
#include "platform/resources.h"
#include "platform/win/mdi.h"
#include "platform/win/menu.h"
#include "post/contour.h"
#include "post/show_doc.h"
#include "post/views/field_view.h"
#include "post/views/legend_wnd.h"
#include "post/views/values_wnd.h"
#include "ui/docking_frame.h"
#include "ui/docking_wnd.h"
#include "ui/side_dock_bars.h"

namespace ShowSpace {

FieldFrame::FieldFrame() : CFloatFrame(kWindowKind), m_locker(std::make_unique<CLocker>()) {}

FieldFrame::~FieldFrame() {
    // The splitter is a member, so its window is destroyed here while the object still exists.
    if (m_splitter.m_hWnd != nullptr) m_splitter.DestroyWindow();
    if (HMENU menu = GetSharedMenu()) ::DestroyMenu(menu);
}

bool FieldFrame::LoadFrame(UINT resourceId, DWORD style, CWnd* parent, void* context) {
    if (GetSharedMenu() == nullptr) {
        CMenu menu;
        // Detach hands the menu to the frame; otherwise the local CMenu would destroy it on
        // leaving this block. The destructor frees it.
        if (menu.LoadMenu(resourceId)) SetSharedMenu(menu.Detach());
    }
    if (!CFloatFrame::LoadFrame(resourceId, style, parent, context)) return false;
    EnableDockingBars();
    return true;
}

bool FieldFrame::CreateSplitter(CDocument* doc) {
    if (m_hWnd == nullptr || m_splitter.m_hWnd != nullptr) return false;
    // Each pane scrolls by itself (its own bars); the splitter has none.
    return m_splitter.Create(
        this, 2, 2, CSize(kMinPaneSize, kMinPaneSize),
        [this]() -> CViewWindow* {
            // This also runs later, whenever the user splits the window, so the factory must stay
            // usable for the life of the frame.
            FieldView* view = m_viewFactory ? m_viewFactory() : new FieldView();
            // A pane made by a split copies the pane that was active.
            view->SetSourceView(GetCurrentView());
            return view;
        },
        doc, WS_CHILD | WS_VISIBLE | SPLS_DYNAMIC_SPLIT);
}

int FieldFrame::ViewCount() const {
    if (m_splitter.m_hWnd == nullptr) return 0;
    return m_splitter.GetRowCount() * m_splitter.GetColumnCount();
}

FieldView* FieldFrame::ViewAt(int index) const {
    if (m_splitter.m_hWnd == nullptr || index < 0) return nullptr;
    const int cols = m_splitter.GetColumnCount();
    if (cols <= 0) return nullptr;
    // Panes count row by row: with two columns index 3 is row 1, column 1; with a single column
    // index 1 is row 1, column 0.
    return dynamic_cast<FieldView*>(m_splitter.GetPane(index / cols, index % cols));
}

// The remembered view is compared with the live panes and not dereferenced, since removing a split
// may have destroyed it. The first pane is the fallback, and the result is null before the
// splitter exists.
FieldView* FieldFrame::GetCurrentView() const {
    // The pointer is only trusted while it is still one of the panes.
    for (int i = 0, n = ViewCount(); i < n; ++i)
        if (ViewAt(i) == m_current && m_current != nullptr) return m_current;
    return ViewAt(0);
}

void FieldFrame::SetActiveView(CView* view) {
    CFloatFrame::SetActiveView(view);
    // Activating a view of another type leaves m_current alone, so the last active field view
    // stays the current one while a side pane is in use.
    if (auto* field = dynamic_cast<FieldView*>(view)) {
        m_current = field;
        if (CLegendWnd* legend = GetLegendPane()) legend->OnViewChanged(field);
    }
}

// The stored pointer may be stale, so it is only compared. IsWindow alone would not do, because
// Windows can reuse a handle; the permanent map must still lead from the handle to this same
// object.
bool FieldFrame::PaneAlive(int kind) const {
    CWnd* pane = kind == kValuesPane ? static_cast<CWnd*>(m_values) : static_cast<CWnd*>(m_legend);
    const HWND hwnd = kind == kValuesPane ? m_valuesHwnd : m_legendHwnd;
    return pane != nullptr && hwnd != nullptr && CWnd::IsWindow(hwnd) &&
           CWnd::FromHandlePermanent(hwnd) == pane;
}

void FieldFrame::ForgetDeadPanes() {
    if (m_values != nullptr && !PaneAlive(kValuesPane)) {
        m_values = nullptr;
        m_valuesHwnd = nullptr;
        // Picking points needs the values pane: its mode ends with it.
        ForEachView([](FieldView* view) {
            if (view->IsLocalValuesMode()) view->OnPickPointMode();
        });
    }
    if (m_legend != nullptr && !PaneAlive(kLegendPane)) {
        // The linker takes the old pointer before it is cleared, because Apply unlinks only views
        // whose link equals it.
        const CLegendLinker detach(CLegendLinker::kDetach, m_legend);
        ForEachView([&detach](FieldView* view) { detach.Apply(*view); });
        m_legend = nullptr;
        m_legendHwnd = nullptr;
    }
}

CValuesWnd* FieldFrame::GetValuesPane() const {
    return PaneAlive(kValuesPane) ? m_values : nullptr;
}

CLegendWnd* FieldFrame::GetLegendPane() const {
    return PaneAlive(kLegendPane) ? m_legend : nullptr;
}

// Returns the open pane or creates it; null for an unknown kind, without a frame window, or when
// creation fails. Dead panes are forgotten first, so a pane the user closed is made anew and not
// returned as a stale pointer.
CWnd* FieldFrame::GetPane(int kind) {
    if (kind != kValuesPane && kind != kLegendPane) return nullptr;
    ForgetDeadPanes();
    if (kind == kValuesPane && m_values != nullptr) return m_values;
    if (kind == kLegendPane && m_legend != nullptr) return m_legend;
    if (m_hWnd == nullptr) return nullptr;

    CSideDockBars& bars = GetSideDockBars();
    CDockingFrameChild* host = nullptr;
    if (kind == kValuesPane) {
        // The current view's family decides the pane's chapters.
        FieldView* current = GetCurrentView();
        host = bars.AddPane(
            kValuesPaneId, true,
            [current]() -> CValuesWnd* {
                return current != nullptr ? current->NewValuesPane() : new CValuesWnd();
            },
            true);
    } else {
        // The legend only shows: the keyboard stays where the user had it.
        const CWnd* focus = CWnd::GetFocus();
        // The handle is kept, not the object, so that it can be tested with IsWindow after the
        // pane has been made.
        const HWND focusHwnd = focus != nullptr ? focus->m_hWnd : nullptr;
        host = bars.AddPane(
            kLegendPaneId, true, [] { return new CLegendWnd(); }, true);
        const CWnd* now = CWnd::GetFocus();
        if (focusHwnd != nullptr && CWnd::IsWindow(focusHwnd) &&
            (now == nullptr || now->m_hWnd != focusHwnd))
            CWnd::FromHandle(focusHwnd)->SetFocus();
    }
    if (host == nullptr) return nullptr;
    CWnd* pane = host->GetPaneView();
    if (kind == kValuesPane) {
        m_values = dynamic_cast<CValuesWnd*>(pane);
        m_valuesHwnd = m_values != nullptr ? m_values->m_hWnd : nullptr;
        // A host holding some other kind of window is destroyed again, so no empty docking frame
        // stays behind.
        if (m_values == nullptr) {
            host->DestroyWindow();
            return nullptr;
        }
        host->Activate();
        // The side may already hold the narrower legend: it widens for the
        // values' names.
        m_values->FitWidth();
    } else {
        m_legend = dynamic_cast<CLegendWnd*>(pane);
        m_legendHwnd = m_legend != nullptr ? m_legend->m_hWnd : nullptr;
        if (m_legend == nullptr) {
            host->DestroyWindow();
            return nullptr;
        }
        const CLegendLinker attach(CLegendLinker::kAttach, m_legend);
        // The views are linked before the refresh below, which may already close the legend again.
        ForEachView([&attach](FieldView* view) { attach.Apply(*view); });
        if (FieldView* current = GetCurrentView()) current->PrepareLegendPane(*m_legend);
        // A legend without a colour map to show closes itself.
        m_legend->Refresh(true);
        // The member is tested and not the local pane, which still holds the old address if the
        // refresh closed the legend.
        if (m_legend == nullptr) return nullptr;
    }
    RecalcLayout();
    UpdatePaneTitles();
    return pane;
}

// Does nothing when the pane is not open. The members are cleared before the window is destroyed,
// so calls arriving during destruction find no pane.
void FieldFrame::ClosePane(int kind) {
    ForgetDeadPanes();
    CWnd* pane = nullptr;
    if (kind == kValuesPane && m_values != nullptr) {
        pane = m_values;
        m_values = nullptr;
        m_valuesHwnd = nullptr;
        if (CDocument* doc =
                pane != nullptr ? static_cast<CValuesWnd*>(pane)->GetDocument() : nullptr)
            doc->RemoveView(static_cast<CValuesWnd*>(pane));
    } else if (kind == kLegendPane && m_legend != nullptr) {
        const CLegendLinker detach(CLegendLinker::kDetach, m_legend);
        ForEachView([&detach](FieldView* view) { detach.Apply(*view); });
        pane = m_legend;
        m_legend = nullptr;
        m_legendHwnd = nullptr;
    }
    if (pane == nullptr) return;
    // The docking frame that holds the pane goes with it.
    CWnd* host = pane->GetParent();
    if (dynamic_cast<CDockingFrame*>(host) != nullptr)
        host->DestroyWindow();
    else
        pane->DestroyWindow();
    if (m_hWnd != nullptr) RecalcLayout();
}

// The values pane may take half the client width, the legend alone a third, but not less than
// kMinPaneSize. For a width of 1200 that gives 600 or 400, if the minimum is smaller.
int FieldFrame::SidePaneLimit(int clientWidth, bool withValues) {
    return std::max(kMinPaneSize, clientWidth / (withValues ? 2 : 3));
}

void FieldFrame::RecalcLayout(bool notify) {
    // The dock is narrowed first, so that the base layout already works with the final width.
    FitSidePanes();
    CRect client;
    if (m_hWnd != nullptr) GetClientRect(&client);
    // True when only the inner division changes, as when a side pane opens in a client that stays
    // 1000 by 700. A first layout, or one after an empty client, has a stored width of 0 and does
    // not count as the same size.
    const bool sameSize = m_laidOutClient.cx > 0 && client.Size() == m_laidOutClient;
    m_laidOutClient = client.Size();
    const bool kept = std::exchange(m_keepPictures, sameSize);
    CFloatFrame::RecalcLayout(notify);
    // The earlier value is put back, so nested layouts leave the flag of the outer one intact.
    m_keepPictures = kept;
}

void FieldFrame::FitSidePanes() {
    if (m_hWnd == nullptr) return;
    CWnd* pane = GetValuesPane();
    const bool withValues = pane != nullptr;
    // The values pane is preferred because it sets the wider limit; the legend serves only to find
    // the dock when there are no values.
    if (pane == nullptr) pane = GetLegendPane();
    CDockingWnd* dock = nullptr;
    for (CWnd* w = pane; w != nullptr && dock == nullptr; w = w->GetParent())
        dock = dynamic_cast<CDockingWnd*>(w);
    if (dock == nullptr) return;
    CRect client;
    GetClientRect(&client);
    const int limit = SidePaneLimit(client.Width(), withValues);
    // The dock is only ever narrowed here. In a client 900 wide, a legend dock of 350 shrinks to
    // 300, while one of 200 keeps its width.
    if (client.Width() > 0 && dock->GetDockedSize().cx > limit) dock->SetDockedWidth(limit);
}

// The search starts with the window itself, so a frame passed in is its own answer.
FieldFrame* FieldFrame::FromPane(CWnd* wnd) {
    for (CWnd* w = wnd; w != nullptr; w = w->GetParent())
        if (auto* frame = dynamic_cast<FieldFrame*>(w)) return frame;
    return nullptr;
}

FieldView* FieldFrame::ViewOfPane(CWnd* wnd) {
    FieldFrame* frame = FromPane(wnd);
    return frame != nullptr && frame->m_hWnd != nullptr ? frame->GetCurrentView() : nullptr;
}

bool FieldFrame::DestroyWindow() {
    // The panes close while the splitter and its views still exist, because closing the legend
    // visits the views to unlink it.
    ClosePane(kLegendPane);
    ClosePane(kValuesPane);
    return CFloatFrame::DestroyWindow();
}

void FieldFrame::UpdatePaneTitles() {
    if (m_hWnd == nullptr) return;
    // A pane's caption names its kind and the window it belongs to: the
    // pane's own title, then the frame title after its first blank.
    const std::string title = GetWindowText();
    const std::size_t blank = title.find(' ');
    // A frame title "Field motor:2" leaves "motor:2", so a pane titled "Legend" becomes "Legend
    // motor:2". A title without a blank is used whole.
    const std::string rest = blank == std::string::npos ? title : title.substr(blank + 1);
    for (CWnd* pane : {static_cast<CWnd*>(GetValuesPane()), static_cast<CWnd*>(GetLegendPane())}) {
        if (pane == nullptr) continue;
        auto* host = dynamic_cast<CDockingFrame*>(pane->GetParent());
        if (host == nullptr) continue;
        const std::string own = LoadResString(host->GetResourceId());
        host->SetWindowText(rest.empty() ? own : own + " " + rest);
    }
}

void FieldFrame::InitialUpdateFrame(CDocument* doc, bool makeVisible) {
    if (doc != nullptr && m_hWnd != nullptr) {
        int windows = 0;
        for (CView* view : doc->GetViews())
            if (dynamic_cast<FieldView*>(view) != nullptr) ++windows;
        const int panes = std::max(1, ViewCount());
        // The document's views already include this frame's own panes. With single-pane windows,
        // the first gives (1 - 1) / 1 + 1 = 1 and gets no suffix; the second gives (2 - 1) / 1 + 1
        // = 2 and ends in ":2".
        const int number = (windows - panes) / panes + 1;
        std::string title = doc->GetTitle();
        if (number > 1) title += ":" + std::to_string(number);
        SetWindowText(title);
    }
    CFloatFrame::InitialUpdateFrame(doc, makeVisible);
    // Runs last because the pane captions are derived from the frame title set above.
    UpdatePaneTitles();
}

bool FieldFrame::OnCmdMsg(UINT id, int code, void* extra, void* handlerInfo) {
    if (id == kCmdNewWindow && HasCommandRouting()) {
        // Code -1 asks for the state of the menu item, code 0 carries the command out; other codes
        // go on to the normal routing.
        if (code == -1) {
            if (auto* ui = static_cast<CCmdUI*>(extra)) ui->Enable(GetActiveDocument() != nullptr);
            return true;
        }
        if (code == 0) {
            OnNewWindow();
            return true;
        }
    }
    // A pane that holds the focus gets the commands first.
    CWnd* focus = GetFocus();
    for (CWnd* pane : {static_cast<CWnd*>(GetLegendPane()), static_cast<CWnd*>(GetValuesPane())})
        if (pane != nullptr && focus != nullptr && (focus == pane || pane->IsChild(focus)) &&
            pane->OnCmdMsg(id, code, extra, handlerInfo))
            return true;
    return CFloatFrame::OnCmdMsg(id, code, extra, handlerInfo);
}

void CLegendLinker::Apply(FieldView& view) const {
    // Detaching leaves a view alone when it is linked to a different legend, so a late detach
    // cannot cut a newer link.
    if (m_action == kAttach)
        view.SetLinkedLegend(m_legend);
    else if (m_action == kDetach && view.GetLinkedLegend() == m_legend)
        view.SetLinkedLegend(nullptr);
}

FieldFrame* CreateFieldWindow(CDocument* doc, CMDIFrameWindow* main,
                              FieldFrame::ViewFactory views) {
    if (doc == nullptr || main == nullptr) return nullptr;
    // The frame that asks for a new window is the source of the new view's
    // settings: the active field frame at this moment.
    FieldView* source = nullptr;
    // Read before the new frame is made, since creating it can change the active window. A frame
    // showing another document is no source, and the new view then gets null.
    if (auto* active = dynamic_cast<FieldFrame*>(main->MDIGetActive()))
        if (active->GetActiveDocument() == doc) source = active->GetCurrentView();
    auto* frame = new FieldFrame();
    frame->SetViewFactory(std::move(views));
    if (!frame->LoadFrame(FieldFrame::kResourceId, WS_CHILD | WS_VISIBLE, main)) {
        // No window exists yet, so the object is deleted directly; after this point failures go
        // through DestroyWindow instead.
        delete frame;
        return nullptr;
    }
    if (!frame->CreateSplitter(doc)) {
        frame->DestroyWindow();
        return nullptr;
    }
    auto* view = dynamic_cast<FieldView*>(frame->GetSplitter().GetPane(0, 0));
    if (view == nullptr) {
        frame->DestroyWindow();
        return nullptr;
    }
    // Replaces the source set by the splitter's factory, which knows only the panes of its own new
    // frame.
    view->SetSourceView(source);
    frame->SetActiveView(view);
    return frame;
}

bool InstallFieldWindowTemplate(CMDIFrameWindow* main) {
    CDocTemplate* field = GetShowTemplate(ShowTemplate::Field);
    if (field == nullptr || main == nullptr) return false;
    // The lambda keeps the main frame as a plain pointer, so that frame must outlive the
    // template's use of the factory.
    field->SetFrameFactory(
        [main](CDocument* doc, CFrameWnd*) -> CFrameWnd* { return CreateFieldWindow(doc, main); });
    return true;
}

}  // namespace ShowSpace
