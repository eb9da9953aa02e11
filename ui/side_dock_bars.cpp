/*
 * Creates the left and right docking windows of an owner frame on demand and fills them with pane
 * frames. AddPane makes sure the side exists, builds the pane and its optional view, and hands the
 * pane to the side last. The pointers to sides and the active pane do not own anything, so they
 * are cleared whenever a window goes, whether removed from here or reported by the callbacks.
 */
#include "ui/side_dock_bars.h"

CSideDockBars::~CSideDockBars() {
    // The windows outlive this object only when the frame outlives it: they
    // must not report to it any more.
    for (CDockingWndChild* side : {m_pLeft, m_pRight})
        if (side != nullptr) side->ForgetSideBars();
}

bool CSideDockBars::CreateSide(bool right) {
    if (GetSide(right) != nullptr) return true;
    if (m_pOwner == nullptr || m_pOwner->m_hWnd == nullptr) return false;
    auto* side = new CDockingWndChild(this);
    if (!side->Create(m_pOwner, right ? CBRS_ALIGN_RIGHT : CBRS_ALIGN_LEFT,
                      right ? AFX_IDW_DOCKING_RIGHT : AFX_IDW_DOCKING_LEFT)) {
        // The window does not own the object yet, so a failed creation is cleaned up here.
        delete side;
        return false;
    }
    // From now on the window owns the object.
    side->m_bAutoDelete = true;
    side->SetSelfDestroying(false);
    (right ? m_pRight : m_pLeft) = side;
    m_pOwner->RecalcLayout();
    return true;
}

// The member is cleared and the side told to forget this object before its window is destroyed, so
// the destruction does not report back. The active pane is checked while the side can still be
// asked about its frames.
void CSideDockBars::DestroySide(bool right) {
    CDockingWndChild*& side = right ? m_pRight : m_pLeft;
    CDockingWndChild* gone = side;
    side = nullptr;
    if (gone == nullptr) return;
    gone->ForgetSideBars();
    if (m_pActivePane != nullptr && gone->HasFrame(m_pActivePane)) m_pActivePane = nullptr;
    gone->DestroyWindow();
    if (m_pOwner != nullptr) m_pOwner->RecalcLayout();
}

CDockingFrameChild* CSideDockBars::AddPane(UINT resourceId, bool right,
                                           const std::function<CViewWindow*()>& makeView,
                                           bool makeVisible) {
    // A side made here stays open even if the pane then fails.
    if (!CreateSide(right)) return nullptr;
    CDockingWndChild* side = GetSide(right);
    auto* pane = new CDockingFrameChild();
    // A frame whose window fails deletes itself (its PostNcDestroy).
    if (!pane->LoadFrame(resourceId, WS_CHILD | WS_VISIBLE, side)) return nullptr;
    CDocument* doc = m_pOwner->GetActiveDocument();
    if (makeView) {
        CViewWindow* view = makeView();
        if (view == nullptr ||
            !view->CreateView(pane, doc, AFX_IDW_PANE_FIRST, WS_CHILD | WS_VISIBLE | WS_BORDER)) {
            // A view without a window is deleted by hand; one that has a window is left to the
            // pane's destruction.
            if (view != nullptr && view->m_hWnd == nullptr) delete view;
            pane->DestroyWindow();
            return nullptr;
        }
    }
    pane->InitialUpdateFrame(doc, makeVisible);
    side->AddFrame(pane);
    return pane;
}

// Compares addresses only and never looks inside the pane, so a pane already being torn down may
// be passed.
void CSideDockBars::OnPaneRemoved(CDockingFrame* pane) {
    if (m_pActivePane == pane) m_pActivePane = nullptr;
}

void CSideDockBars::OnSideDestroyed(CDockingWndChild* side) {
    if (m_pLeft == side) m_pLeft = nullptr;
    if (m_pRight == side) m_pRight = nullptr;
    if (side->HasFrame(m_pActivePane)) m_pActivePane = nullptr;
}
