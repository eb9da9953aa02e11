/*
 * Adds multiple selection to a tree control that by itself selects one item. The selection lives
 * only in the items' own TVIS_SELECTED bits, so no separate list has to be kept in step. On a
 * click the control first announces the change, when the old states are recorded, and then reports
 * it, when the Shift and Ctrl rules rewrite the bits from that record. Custom drawing then paints
 * each selected item with the colour pair chosen by the last focus change.
 */
#include "post/views/multi_tree_ctrl.h"

#include <algorithm>

#include "platform/win/dc.h"
#include "platform/win/gdi_objects.h"
#include "platform/win/image_list.h"
#include "platform/win/surface.h"

namespace ShowSpace {

// Holds three pairs of text and background colour: with focus, without focus but still showing the
// selection, and without focus showing it as plain window text. The middle pair applies until a
// focus notification arrives.
CMultiTreeCtrl::CMultiTreeCtrl()
    : m_colours{GetSysColor(COLOR_HIGHLIGHTTEXT), GetSysColor(COLOR_HIGHLIGHT),
                GetSysColor(COLOR_WINDOWTEXT),    GetSysColor(COLOR_SCROLLBAR),
                GetSysColor(COLOR_WINDOWTEXT),    GetSysColor(COLOR_WINDOW)},
      m_pColours(&m_colours[2]) {}

// False means that the parent or the control is missing or that subclassing failed; style and
// images are then untouched.
bool CMultiTreeCtrl::Attach(UINT id, CWnd* parent, CImageList* images) {
    if (parent == nullptr || parent->GetDlgItem(static_cast<int>(id)) == nullptr) return false;
    if (!SubclassDlgItem(id, parent)) return false;
    ModifyStyle(TVS_FULLROWSELECT, kStyle);
    if (images != nullptr) SetImageList(images, TVSIL_NORMAL);
    return true;
}

// Accepts null, which occurs as the old item when nothing was selected before.
bool CMultiTreeCtrl::IsSelected(HTREEITEM item) const {
    return item != nullptr && (GetItemState(item, TVIS_SELECTED) & TVIS_SELECTED) != 0;
}

void CMultiTreeCtrl::SetSelected(HTREEITEM item, bool selected) {
    // The mask limits the change to the selection bit, so the expanded state and other flags
    // survive.
    if (item != nullptr) SetItemState(item, selected ? TVIS_SELECTED : 0, TVIS_SELECTED);
}

void CMultiTreeCtrl::ClearSelection() {
    for (HTREEITEM item : AllItems(true)) SetSelected(item, false);
}

// Walks in display order, parents before children; null starts at the root. With `force` the walk
// also enters collapsed branches, otherwise it stays on items whose branches are open.
HTREEITEM CMultiTreeCtrl::TreeNextItem(HTREEITEM item, bool force) const {
    if (item == nullptr) return GetRootItem();
    if (HTREEITEM child = GetChildItem(item)) {
        const bool expanded = (GetItemState(item, TVIS_EXPANDED) & TVIS_EXPANDED) != 0;
        if (expanded || force) return child;
    }
    // With no child to enter, the nearest following sibling is sought, first the item's own, then
    // that of each ancestor. Running out of ancestors ends the walk.
    for (HTREEITEM up = item; up != nullptr; up = GetParentItem(up))
        if (HTREEITEM next = GetNextSiblingItem(up)) return next;
    return nullptr;
}

// Returns a snapshot, so callers can change item states while they loop over it.
std::vector<HTREEITEM> CMultiTreeCtrl::AllItems(bool force) const {
    std::vector<HTREEITEM> items;
    for (HTREEITEM h = GetRootItem(); h != nullptr; h = TreeNextItem(h, force)) items.push_back(h);
    return items;
}

std::vector<HTREEITEM> CMultiTreeCtrl::SelectedItems(bool force) const {
    std::vector<HTREEITEM> items;
    for (HTREEITEM h : AllItems(force))
        if (IsSelected(h)) items.push_back(h);
    return items;
}

// If several items have the same text, the first in tree order is returned, even from a collapsed
// branch.
HTREEITEM CMultiTreeCtrl::FindItemByText(const std::string& text) const {
    for (HTREEITEM h : AllItems(true))
        if (GetItemText(h) == text) return h;
    return nullptr;
}

// Stacks the drag images of the selected items in tree order, including those in collapsed
// branches. Null means that nothing is selected or an image could not be made; otherwise the
// caller owns the result.
std::unique_ptr<CImageList> CMultiTreeCtrl::CreateMultiDragImage() {
    const std::vector<HTREEITEM> selected = SelectedItems(true);
    if (selected.empty()) return nullptr;
    // While this is set the custom drawing leaves out the selection colours, so the images show
    // items unhighlighted. It must be reset before any return, or the tree would stop showing its
    // selection.
    m_bMakingDragImage = true;
    std::vector<std::unique_ptr<CImageList>> parts;
    for (HTREEITEM item : selected)
        if (auto part = CreateDragImage(item)) parts.push_back(std::move(part));
    m_bMakingDragImage = false;
    if (parts.empty()) return nullptr;
    if (parts.size() == 1) return std::move(parts.front());
    int width = 0, height = 0;
    for (const auto& part : parts) {
        width = std::max(width, static_cast<int>(part->GetIconSize().cx));
        height += part->GetIconSize().cy;
    }
    // The widest part sets the width and the heights add up: parts of 80x16 and 120x16 with an
    // indent of 19 give 139x32.
    width += static_cast<int>(GetIndent());
    CBitmap colour, mask;
    if (!colour.CreateBitmap(width, height, 1, 32) || !mask.CreateBitmap(width, height, 1, 1))
        return nullptr;
    CDC dc;
    dc.AttachSurface(colour.GetSurface());
    dc.FillSolidRect(0, 0, width, height, GetSysColor(COLOR_WINDOW));
    int y = 0;
    for (const auto& part : parts) {
        part->Draw(&dc, 0, POINT{0, y}, ILD_NORMAL);
        // Black in the mask marks opaque pixels, so each part's full rectangle is drawn over
        // whatever lies below.
        for (int row = 0; row < part->GetIconSize().cy; ++row)
            for (int x = 0; x < part->GetIconSize().cx; ++x)
                mask.GetSurface()->SetPixel(x, y + row, RGB(0, 0, 0));
        y += part->GetIconSize().cy;
    }
    auto several = std::make_unique<CImageList>();
    // Add returns the index of the new image, which is 0 in an empty list; any other result is a
    // failure.
    if (!several->Create(width, height, ILC_COLOR32 | ILC_MASK, 0, 1) ||
        several->Add(&colour, &mask) != 0)
        return nullptr;
    return several;
}

void CMultiTreeCtrl::ApplySelectionRule(const NMTREEVIEW& info) {
    const HTREEITEM oldItem = info.itemOld.hItem;
    const HTREEITEM newItem = info.itemNew.hItem;
    // A selection made by the program keeps the control's own result and only moves the anchor for
    // a later Shift click.
    if (info.action != TVC_BYMOUSE && info.action != TVC_BYKEYBOARD) {
        m_hAnchor = newItem;
        return;
    }
    const bool shift = (GetKeyState(VK_SHIFT) & 0x8000) != 0;
    const bool ctrl = (GetKeyState(VK_CONTROL) & 0x8000) != 0;
    // Selects the shown items between anchor and new item, in either direction: anchor at index 4
    // and a click at 1 select 1 to 4. The anchor stays, so a further Shift click starts from the
    // same place.
    if (shift && m_hAnchor != nullptr) {
        const std::vector<HTREEITEM> shown = AllItems(false);
        const auto a = std::find(shown.begin(), shown.end(), m_hAnchor);
        const auto b = std::find(shown.begin(), shown.end(), newItem);
        for (HTREEITEM h : AllItems(true)) SetSelected(h, false);
        // The anchor may sit in a branch collapsed since; then only the new item is selected.
        if (a == shown.end() || b == shown.end()) {
            SetSelected(newItem, true);
            return;
        }
        for (auto it = std::min(a, b); it <= std::max(a, b); ++it) SetSelected(*it, true);
        return;
    }
    if (!ctrl) {
        for (HTREEITEM h : AllItems(true)) SetSelected(h, h == newItem);
        m_hAnchor = newItem;
        return;
    }
    // The control has already deselected the old item and selected the new one. The old gets its
    // recorded state back and the new is toggled from its own: with A selected, Ctrl on unselected
    // B leaves both selected, while Ctrl on a selected B drops B.
    if (oldItem != nullptr && oldItem != newItem) SetSelected(oldItem, m_bOldSelected);
    SetSelected(newItem, !m_bNewSelected);
    if (oldItem == newItem) m_hAnchor = newItem;
}

bool CMultiTreeCtrl::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    if (message != WM_NOTIFY) return CTreeCtrl::OnChildNotify(message, wParam, lParam, result);
    const auto* header = reinterpret_cast<const NMHDR*>(lParam);
    switch (header->code) {
        case TVN_SELCHANGING: {
            const auto* info = reinterpret_cast<const NMTREEVIEW*>(lParam);
            // This is the last moment to read the states, as the control overwrites both before
            // TVN_SELCHANGED.
            m_bOldSelected = IsSelected(info->itemOld.hItem);
            m_bNewSelected = IsSelected(info->itemNew.hItem);
            return false;
        }
        case TVN_SELCHANGED:
            ApplySelectionRule(*reinterpret_cast<const NMTREEVIEW*>(lParam));
            Invalidate(true);
            return false;  // the owner recomputes from the new selection
        case TVN_ITEMEXPANDED: {
            const auto* info = reinterpret_cast<const NMTREEVIEW*>(lParam);
            const HTREEITEM item = info->itemNew.hItem;
            if (item == nullptr || GetChildItem(item) == nullptr) return false;
            int image = 0, selectedImage = 0;
            if (!GetItemImage(item, image, selectedImage)) return false;
            // Assumes that the open image directly follows the closed one in the image list, so
            // expanding adds 1 and collapsing takes it off again. Items without children are
            // passed over above.
            const int step = info->action == TVE_EXPAND ? 1 : -1;
            SetItemImage(item, image + step, selectedImage + step);
            return false;
        }
        case NM_SETFOCUS:
            m_pColours = &m_colours[0];
            Invalidate(true);
            return false;
        case NM_KILLFOCUS:
            m_pColours = (GetStyle() & TVS_SHOWSELALWAYS) != 0 ? &m_colours[2] : &m_colours[4];
            Invalidate(true);
            return false;
        case NM_CUSTOMDRAW: {
            auto* draw = reinterpret_cast<NMTVCUSTOMDRAW*>(lParam);
            // The control sends the per-item stage only if this first stage asks for it, so
            // without this answer no selected item would be coloured.
            if (draw->nmcd.dwDrawStage == CDDS_PREPAINT) {
                *result = CDRF_NOTIFYITEMDRAW;
                return true;
            }
            if (draw->nmcd.dwDrawStage == CDDS_ITEMPREPAINT) {
                const auto item = reinterpret_cast<HTREEITEM>(draw->nmcd.dwItemSpec);
                if (!m_bMakingDragImage && IsSelected(item)) {
                    draw->clrText = m_pColours[0];
                    draw->clrTextBk = m_pColours[1];
                }
                *result = CDRF_DODEFAULT;
                return true;
            }
            return false;
        }
        default:
            return CTreeCtrl::OnChildNotify(message, wParam, lParam, result);
    }
}

}  // namespace ShowSpace
