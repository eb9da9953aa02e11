#pragma once
// CMultiTreeCtrl: a tree control in which the user selects several items,
// as the calculator wizards' label trees need. The tree's caret moves as
// usual; the owner's selection (TVIS_SELECTED) follows the rule of lists:
// a click or key alone selects the new item only (it becomes the anchor),
// with Shift every item from the anchor to it in display order, with Ctrl
// the item's selection is toggled and the others keep theirs. A change by
// the program (TVC_UNKNOWN) only moves the anchor.
//
// Selected items are drawn in a colour pair that follows the focus:
// highlight text on highlight while the tree has the focus, window text on
// the scroll-bar colour without it (window text on window when the tree
// does not show its selection always); while a drag picture is being made
// no selection colours are used. An item with children shows image + 1
// while expanded (closed and open folder pictures are neighbours).
//
// Notifications reach the owner after the tree's own handling (selection
// changes, clicks, drags), so the owner recomputes from the new selection.

#include <memory>
#include <string>
#include <vector>

#include "platform/win/tree_ctrl.h"

class CImageList;

namespace ShowSpace {

class CMultiTreeCtrl : public CTreeCtrl {
  public:
    // Buttons, lines, lines at the root, no drag by the tree, selection
    // shown always.
    static constexpr DWORD kStyle = 0x0037;

    CMultiTreeCtrl();

    // Takes over the dialog's control `id`: its style loses full-row
    // selection and gains kStyle, and `images` (when given) becomes its
    // normal image list. False when the dialog has no such control.
    bool Attach(UINT id, CWnd* parent, CImageList* images);

    bool IsSelected(HTREEITEM item) const;
    void SetSelected(HTREEITEM item, bool selected);
    void ClearSelection();
    // The next item in display order: the first child when the item has
    // children and is expanded (or `force`), else the next sibling, else the
    // next sibling of the nearest ancestor that has one; null at the end.
    HTREEITEM TreeNextItem(HTREEITEM item, bool force) const;
    // Every item in display order, children of collapsed items included
    // (`force`) or not.
    std::vector<HTREEITEM> AllItems(bool force) const;
    // The selected items in display order.
    std::vector<HTREEITEM> SelectedItems(bool force = true) const;
    // The first item, children included, whose text is exactly `text`.
    HTREEITEM FindItemByText(const std::string& text) const;
    // The picture of the selected items for a drag: none for no selection,
    // the tree's own picture of one item, else the pictures of all one
    // under the other on the window colour.
    std::unique_ptr<CImageList> CreateMultiDragImage();
    HTREEITEM GetAnchor() const { return m_hAnchor; }
    // The colour pair selected items are drawn in now: text, background.
    const COLORREF* GetSelectionColours() const { return m_pColours; }

    bool OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;

  private:
    void ApplySelectionRule(const NMTREEVIEW& info);

    bool m_bMakingDragImage = false;
    HTREEITEM m_hAnchor = nullptr;
    // Highlight text, highlight, window text, scroll bar, window text,
    // window.
    COLORREF m_colours[6];
    const COLORREF* m_pColours;
    bool m_bOldSelected = false;
    bool m_bNewSelected = false;
};

}  // namespace ShowSpace
