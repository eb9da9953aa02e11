#pragma once
// Side docks of a document frame: a docking window at its left and right
// edges (CDockingWndChild, ids 59424 and 59425), created on demand, holding
// panes (value lists, legends) that show the frame's document.
//
// The side windows are children of the frame and live as long as it does,
// or until DestroySide; they stay when their last pane closes. The object
// keeps the active pane, which the frame reads; a pane that goes stops
// being the active one.

#include <functional>

#include "ui/docking_frame.h"

class CViewWindow;

class CSideDockBars {
  public:
    explicit CSideDockBars(CFrameWindow* owner) : m_pOwner(owner) {}
    virtual ~CSideDockBars();
    CSideDockBars(const CSideDockBars&) = delete;
    CSideDockBars& operator=(const CSideDockBars&) = delete;

    // Makes the docking window of a side (if it is not there yet); false
    // when it cannot be made.
    virtual bool CreateSide(bool right);
    virtual void DestroySide(bool right);
    // A pane loaded from `resourceId` in the side's docking window (made
    // when missing), with a view from `makeView` (new object, owned by its
    // window; none when empty) showing the owner's active document. The
    // pane becomes the active one. Null when the pane or view cannot be
    // made.
    virtual CDockingFrameChild* AddPane(UINT resourceId, bool right,
                                        const std::function<CViewWindow*()>& makeView,
                                        bool makeVisible);

    CDockingWndChild* GetSide(bool right) const { return right ? m_pRight : m_pLeft; }
    CFrameWindow* GetOwner() const { return m_pOwner; }
    CDockingFrameChild* GetActivePane() const { return m_pActivePane; }
    void SetActivePane(CDockingFrameChild* pane) { m_pActivePane = pane; }

    // Told by the side windows.
    void OnPaneRemoved(CDockingFrame* pane);
    void OnSideDestroyed(CDockingWndChild* side);

  private:
    CDockingWndChild* m_pRight = nullptr;
    CDockingWndChild* m_pLeft = nullptr;
    CDockingFrameChild* m_pActivePane = nullptr;
    CFrameWindow* m_pOwner;
};
