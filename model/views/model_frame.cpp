/*
 * Runs a document window whose client area is a splitter of model views. CreateModelWindow builds
 * it in a fixed order: the frame window, then the splitter with its first pane, then the active
 * view; if a step fails it undoes the earlier ones and gives null. Option and zoom requests look
 * up the active pane anew on each call, so they follow the user from pane to pane. Resizing and
 * the new-window command are handled here first; what is not consumed goes on to the base frame.
 */
#include "model/views/model_frame.h"

#include <algorithm>
#include <string>

#include "model/views/model_view.h"
#include "platform/doc_template.h"
#include "platform/document.h"
#include "platform/win/mdi.h"

CModelFrame::CModelFrame() : CFloatFrame(kWindowKind) {}

CModelFrame::~CModelFrame() {
    if (m_splitter.m_hWnd != nullptr) m_splitter.DestroyWindow();
    // LoadFrame detached this menu from its CMenu, so the frame owns the handle and has to destroy
    // it.
    if (HMENU menu = GetSharedMenu()) ::DestroyMenu(menu);
}

bool CModelFrame::LoadFrame(UINT resourceId, DWORD style, CWnd* parent, void* context) {
    if (GetSharedMenu() == nullptr) {
        CMenu menu;
        // Without Detach the local CMenu would destroy the menu at the end of this block. A failed
        // load is tolerated: the base call below still decides the result.
        if (menu.LoadMenu(resourceId)) SetSharedMenu(menu.Detach());
    }
    return CFloatFrame::LoadFrame(resourceId, style, parent, context);
}

void CModelFrame::InitialUpdateFrame(CDocument* doc, bool makeVisible) {
    if (doc != nullptr && m_hWnd != nullptr) {
        int windows = 0;
        for (CView* view : doc->GetViews())
            if (dynamic_cast<ModelSpace::CModelView*>(view) != nullptr) ++windows;
        // Every pane of this window is a view too: count windows, not views.
        const int panes = m_splitter.m_hWnd != nullptr
                              ? m_splitter.GetRowCount() * m_splitter.GetColumnCount()
                              : 1;
        // Three unsplit windows give windows = 3 and panes = 1, so (3 - 1) / 1 + 1 = 3 and the
        // title ends in ":3". A single window split into four gives (4 - 4) / 4 + 1 = 1 and keeps
        // the plain title.
        const int number = panes > 0 ? (windows - panes) / panes + 1 : 1;
        std::string title = doc->GetTitle();
        if (number > 1) title += ":" + std::to_string(number);
        SetWindowText(title);
    }
    CFloatFrame::InitialUpdateFrame(doc, makeVisible);
}

bool CModelFrame::CreateSplitter(CDocument* doc) {
    // Needs the frame's window, and refuses to make a second splitter over a live one.
    if (m_hWnd == nullptr || m_splitter.m_hWnd != nullptr) return false;
    // No shared scroll bars: a model view drives its own.
    return m_splitter.Create(
        this, 2, 2, CSize(kMinPaneSize, kMinPaneSize),
        []() -> CViewWindow* { return new ModelSpace::CModelView(); }, doc,
        WS_CHILD | WS_VISIBLE | SPLS_DYNAMIC_SPLIT);
}

ModelSpace::CModelView* CModelFrame::FirstPaneView() const {
    return dynamic_cast<ModelSpace::CModelView*>(m_splitter.GetPane(0, 0));
}

ModelSpace::CModelView* CModelFrame::GetModelView() const {
    return dynamic_cast<ModelSpace::CModelView*>(GetActiveView());
}

HRESULT CModelFrame::GetViewOption(int index, bool* value) const {
    // The index is checked before the pointer, so a bad index with a null pointer gives
    // E_INVALIDARG.
    if (index < 0 || index > 3) return E_INVALIDARG;
    if (value == nullptr) return E_POINTER;
    const ModelSpace::CModelView* view = GetModelView();
    if (view == nullptr) {
        *value = false;
        return S_FALSE;
    }
    *value = view->HasViewOption(1 << index);
    return S_OK;
}

HRESULT CModelFrame::SetViewOption(int index, bool value) {
    if (index < 0 || index > 3) return E_INVALIDARG;
    ModelSpace::CModelView* view = GetModelView();
    if (view == nullptr) return S_FALSE;
    if (view->SetViewOption(1 << index, value) && view->m_hWnd != nullptr) view->Invalidate(true);
    return S_OK;
}

HRESULT CModelFrame::ZoomToPoints(const FloatPoint* first, const FloatPoint* second) {
    ModelSpace::CModelView* view = GetModelView();
    if (view == nullptr) return S_FALSE;
    if (first == nullptr && second == nullptr) {
        view->ZoomToFit();
        return S_OK;
    }
    // With one point given, both corners become that point and the band below has neither width
    // nor height.
    const FloatPoint a = first != nullptr ? *first : *second;
    const FloatPoint b = second != nullptr ? *second : *first;
    const CPoint p = view->WorldToDevice(a.x, a.y);
    const CPoint q = view->WorldToDevice(b.x, b.y);
    // The points may come in any order and the device axes may run either way, so the corners are
    // sorted.
    const CRect band(std::min(p.x, q.x), std::min(p.y, q.y), std::max(p.x, q.x),
                     std::max(p.y, q.y));
    view->OnRubberBandDone(ViewCommand::kZoom, band);
    return S_OK;
}

void CModelFrame::OnSize(UINT type, int cx, int cy) {
    const bool maximised = type == SIZE_MAXIMIZED;
    if (ModelSpace::CModelView* view = GetModelView()) {
        view->HidePlacementMarker();
        view->SetSkipMarker(maximised);
    }
    CFloatFrame::OnSize(type, cx, cy);
}

bool CModelFrame::OnCmdMsg(UINT id, int code, void* extra, void* handlerInfo) {
    if (id == kCmdNewWindow && HasCommandRouting()) {
        // Code -1 asks for the state of the command and 0 carries it out. Other codes fall through
        // to the base class.
        if (code == -1) {
            if (auto* ui = static_cast<CCmdUI*>(extra)) ui->Enable(GetActiveDocument() != nullptr);
            return true;
        }
        if (code == 0) {
            OnNewWindow();
            return true;
        }
    }
    return CFloatFrame::OnCmdMsg(id, code, extra, handlerInfo);
}

CModelFrame* CreateModelWindow(CDocument* doc, CMDIFrameWindow* main) {
    if (doc == nullptr || main == nullptr) return nullptr;
    auto* frame = new CModelFrame();
    if (!frame->LoadFrame(CModelFrame::kResourceId, WS_CHILD | WS_VISIBLE, main)) {
        // The frame owns itself only once its window exists.
        delete frame;
        return nullptr;
    }
    ModelSpace::CModelView* view = frame->CreateSplitter(doc) ? frame->FirstPaneView() : nullptr;
    if (view == nullptr) {
        // The window exists by now and the frame deletes itself with it, so a delete here would
        // free it twice.
        frame->DestroyWindow();
        return nullptr;
    }
    // GetModelView asks for the active view; this makes the new pane the one it finds.
    frame->SetActiveView(view);
    return frame;
}
