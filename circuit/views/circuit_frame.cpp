/*
 * Makes circuit windows and opens circuit documents, either in such a window or hidden.
 * RegisterCircuitTemplate comes first and needs no main frame; InstallCircuitWindows then gives
 * the template a factory that calls CreateCircuitWindow. Visible opening goes through the
 * template, while a hidden document bypasses it and belongs to the caller.
 */
#include "circuit/views/circuit_frame.h"

#include "base/float_doc.h"
#include "circuit/circuit_doc.h"
#include "circuit/views/circuit_view.h"
#include "platform/doc_manager.h"
#include "platform/doc_template.h"
#include "platform/document.h"
#include "platform/file.h"
#include "platform/resources.h"
#include "platform/win/mdi.h"
#include "platform/win/menu.h"

CCircuitFrame::CCircuitFrame() = default;

CCircuitFrame::~CCircuitFrame() {
    // The frame destroys the menu that LoadFrame gave it.
    if (HMENU menu = GetSharedMenu()) ::DestroyMenu(menu);
}

bool CCircuitFrame::LoadFrame(UINT resourceId, DWORD style, CWnd* parent, void* context) {
    if (GetSharedMenu() == nullptr) {
        CMenu menu;
        // Detach hands the menu handle to the frame; otherwise the local CMenu would destroy it on
        // leaving the block. If the menu cannot be loaded, the window is still made.
        if (menu.LoadMenu(resourceId)) SetSharedMenu(menu.Detach());
    }
    return CFloatFrame::LoadFrame(resourceId, style, parent, context);
}

void CCircuitFrame::InitialUpdateFrame(CDocument* doc, bool makeVisible) {
    if (doc != nullptr && m_hWnd != nullptr) {
        int windows = 0;
        // Only circuit views count, so a view of another kind on the document does not change the
        // number. One view leaves the plain title, a second gives ":2".
        for (CView* view : doc->GetViews())
            if (dynamic_cast<CCircuitView*>(view) != nullptr) ++windows;
        std::string title = doc->GetTitle();
        if (windows > 1) title += ":" + std::to_string(windows);
        SetWindowText(title);
    }
    CFloatFrame::InitialUpdateFrame(doc, makeVisible);
}

CCircuitView* CCircuitFrame::GetCircuitView() const {
    return dynamic_cast<CCircuitView*>(GetActiveView());
}

bool CCircuitFrame::OnCmdMsg(UINT id, int code, void* extra, void* handlerInfo) {
    if (id == kCmdNewWindow && HasCommandRouting()) {
        // Code -1 asks for the state of the command and code 0 carries it out. Both answer true to
        // end the routing; other codes go on to the base class.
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

CCircuitFrame* CreateCircuitWindow(CDocument* doc, CMDIFrameWindow* main) {
    if (dynamic_cast<CCircuitDoc*>(doc) == nullptr || main == nullptr) return nullptr;
    auto* frame = new CCircuitFrame();
    if (!frame->LoadFrame(CCircuitFrame::kResourceId, WS_CHILD | WS_VISIBLE, main)) {
        // The frame owns itself only once its window exists.
        delete frame;
        return nullptr;
    }
    auto* view = new CCircuitView();
    if (!view->CreateView(frame, doc, AFX_IDW_PANE_FIRST)) {
        // The view has no window yet and is deleted directly, but the frame has one and must go
        // through DestroyWindow.
        delete view;
        frame->DestroyWindow();
        return nullptr;
    }
    frame->SetActiveView(view);
    frame->RecalcLayout();
    return frame;
}

CDocTemplate* RegisterCircuitTemplate(CDocManager& manager) {
    return manager.AddDocTemplate(std::make_unique<CChidDocTemplate>(
        CCircuitFrame::kResourceId,
        []() -> std::unique_ptr<CDocument> { return std::make_unique<CCircuitDoc>(); }, nullptr,
        LoadResString(CCircuitFrame::kResourceId)));
}

void InstallCircuitWindows(CDocTemplate& circuits, CMDIFrameWindow* main) {
    // The factory keeps the pointer to the main frame, which must therefore exist as long as the
    // template opens documents.
    circuits.SetFrameFactory([main](CDocument* doc, CFrameWnd*) -> CFrameWnd* {
        return CreateCircuitWindow(doc, main);
    });
}

CCircuitDoc* OpenCircuitDocument(CDocTemplate* circuits, const std::string& path, bool visible) {
    if (path.empty()) return nullptr;
    if (!visible) {
        // Nobody is there to be asked whether a missing file is to be made.
        CFileStatus status;
        if (!CFile::GetStatus(path, status)) return nullptr;
        auto doc = std::make_unique<CCircuitDoc>(true);
        // The caller deletes this document, so it must not delete itself when a view leaves it.
        // Until release, a failed read frees it here.
        doc->m_bAutoDelete = false;
        if (!doc->OnOpenDocument(path)) return nullptr;
        return doc.release();
    }
    if (circuits == nullptr) return nullptr;
    CDocument* open = nullptr;
    // The file is not read again: its first view's window comes to the front, and the open
    // document is answered even if it has no view.
    if (circuits->MatchDocType(path, open) == CDocTemplate::yesAlreadyOpen && open != nullptr) {
        if (auto* view = dynamic_cast<CViewWindow*>(open->GetFirstView()))
            if (CFrameWindow* frame = view->GetParentFrameWindow()) frame->ActivateFrame();
        return dynamic_cast<CCircuitDoc*>(open);
    }
    return dynamic_cast<CCircuitDoc*>(circuits->OpenDocumentFile(path, true));
}
