#pragma once
// CMultiTree: a tree control in which any number of items can be selected,
// by Ctrl and Shift clicks, by Shift with the arrow keys and by dragging a
// rubber band over the items.
//
// An item is selected when it has TVIS_SELECTED. The caret (the item the
// keyboard moves, GetSelectedItem) is kept apart and may be unselected.
// Every change of selection or caret goes through SetItemState, which tells
// the parent TVN_SELCHANGING (nonzero refuses) and TVN_SELCHANGED for each
// item whose selected state changes (action 0; the item in itemNew when it
// becomes selected, in itemOld when it stops being), so a parent hears of
// every item, including those a Ctrl click or a band changes.
//
// Mouse: a press on an item selects it at once (a plain press on an
// unselected item deselects the others; Shift selects from the anchor, or
// from the caret when there is none, to the item; Ctrl waits for the
// release, which toggles the item). A press that then moves farther than
// kDragDistance is a drag (TVN_BEGINDRAG / TVN_BEGINRDRAG unless
// TVS_DISABLEDRAGDROP); one released earlier is a click (NM_CLICK /
// NM_RCLICK). A press away from the items draws a band: items it meets are
// selected (with Ctrl, those selected before it started are deselected;
// with Shift, selected ones stay selected); Escape ends it with nothing
// selected; a press and release without a move and without Ctrl or Shift
// clears the selection.
//
// Keys: Up and Down move the caret and select it alone; with Shift they
// select the range from the anchor to the caret; with Ctrl they move the
// caret and leave the selection as it is.
//
// Collapsing a branch deselects the items in it; a caret among them moves
// to the collapsed item.
//
// With multiple selection off (m_bMulti false) the control is the plain
// tree: one selected item, the caret.

#include <cstdint>
#include <vector>

#include "platform/win/tree_ctrl.h"

class CMultiTree : public CTreeCtrl {
  public:
    // The focused-item state bit: set in SetItemState's mask to make an item
    // the caret (or, with the bit clear in the state, to take the caret off
    // it); GetItemState answers it for the caret.
    static constexpr UINT kFocused = 0x0001;
    // How often the band scrolls while the mouse is outside the window.
    static constexpr UINT kBandScrollMs = 75;

    // Changes an item's selected state and caret as the class comment says;
    // false when the item is unknown or the parent refused.
    bool SetItemState(HTREEITEM item, UINT state, UINT mask);
    UINT GetItemState(HTREEITEM item, UINT mask) const;
    bool IsSelected(HTREEITEM item) const {
        return (CTreeCtrl::GetItemState(item, TVIS_SELECTED) & TVIS_SELECTED) != 0;
    }

    int GetSelectedCount() const;
    // The selected items in the order shown (items in collapsed branches are
    // never selected).
    HTREEITEM GetFirstSelectedItem() const;
    HTREEITEM GetNextSelectedItem(HTREEITEM item) const;
    std::vector<HTREEITEM> GetSelectedItemList() const;
    // Deselects every item but `except` (none when null).
    void ClearSelection(HTREEITEM except = nullptr);
    // Selects the items shown from `first` to `last` (either order);
    // `clearOthers` deselects the rest.
    bool SelectRange(HTREEITEM first, HTREEITEM last, bool clearOthers = true);
    // Makes the item the caret (and selected, as a caret move does).
    bool SelectItem(HTREEITEM item);

    bool m_bMulti = true;
    // The band meets an item where it meets the item's label; otherwise
    // anywhere on the item's row.
    bool m_bBandTextOnly = true;

  protected:
    void OnLButtonDown(UINT flags, CPoint point) override;
    void OnLButtonUp(UINT flags, CPoint point) override;
    void OnRButtonDown(UINT flags, CPoint point) override;
    void OnRButtonUp(UINT flags, CPoint point) override;
    void OnMouseMove(UINT flags, CPoint point) override;
    void OnTimer(std::uintptr_t id) override;
    void OnCaptureChanged(CWnd* wnd) override;
    void OnSetFocus(CWnd* oldWnd) override;
    void OnKillFocus(CWnd* newWnd) override;
    void OnKeyDown(UINT key, UINT repeat, UINT flags) override;
    bool OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;

    HTREEITEM m_hAnchor = nullptr;
    bool m_bEmitting = false;

  private:
    enum class Track { None, Item, Band };
    static constexpr std::uintptr_t kBandTimer = 0x4D54;

    void ButtonDown(bool right, UINT flags, CPoint point);
    void ButtonUp(bool right, UINT flags, CPoint point);
    void EndTracking();
    void SendCode(UINT code);
    bool SendSelectionNotice(UINT code, HTREEITEM item, bool selected);
    // Band: the scrolled offset of the rows (pixels above the first shown),
    // the band in client coordinates, and the selection it gives.
    int BandScrollOffset() const;
    CRect BandClientRect() const;
    void UpdateBand(CPoint point);
    void ScrollBand(CPoint point);
    void DeselectBranch(HTREEITEM item, bool* caretInside);

    Track m_track = Track::None;
    bool m_trackRight = false;
    bool m_trackMoved = false;
    UINT m_trackFlags = 0;
    HTREEITEM m_trackItem = nullptr;
    CPoint m_trackPoint;
    // Band: the press point in scrolled content coordinates, the mouse's
    // last client point, and the selection when it began (Ctrl or Shift).
    CPoint m_bandStart;
    CPoint m_bandMouse;
    std::vector<HTREEITEM> m_bandBefore;
};
