/*
 * Layers a selection of many items over a tree control that itself knows one caret. Mouse presses,
 * band drags, arrow keys and collapsing branches end in SetItemState, which handles the caret and
 * TVIS_SELECTED separately and reports selection changes to the parent. A press opens a track, on
 * an item or as a band, kept in the m_track fields; mouse moves and the timer carry it on, and
 * EndTracking closes it on release, drag, lost capture or Escape. Walks over the selection go
 * through the shown rows from the root, so they rely on collapsed branches holding no selected
 * item.
 */
#include "labeltool/app/multi_tree.h"

#include <algorithm>
#include <cstdlib>

namespace {

bool MultiTreeContains(const std::vector<HTREEITEM>& items, HTREEITEM item) {
    return std::find(items.begin(), items.end(), item) != items.end();
}

}  // namespace

// ---------------------------------------------------------------------------
// Selection.

bool CMultiTree::SendSelectionNotice(UINT code, HTREEITEM item, bool selected) {
    CWnd* parent = GetParent();
    // Without a parent nobody can refuse, so the change counts as accepted.
    if (parent == nullptr) return true;
    NMTREEVIEW notice;
    notice.hdr.hwndFrom = m_hWnd;
    notice.hdr.idFrom = static_cast<std::uintptr_t>(GetDlgCtrlID());
    notice.hdr.code = code;
    notice.action = 0;
    TVITEM& part = selected ? notice.itemNew : notice.itemOld;
    part.mask = TVIF_HANDLE | TVIF_PARAM;
    part.hItem = item;
    part.lParam = static_cast<LPARAM>(GetItemData(item));
    m_bEmitting = true;
    const LRESULT answer =
        parent->SendMessage(WM_NOTIFY, notice.hdr.idFrom, reinterpret_cast<LPARAM>(&notice));
    m_bEmitting = false;
    // Zero accepts the change. SetItemState looks at this answer for TVN_SELCHANGING and ignores
    // it for TVN_SELCHANGED.
    return answer == 0;
}

// The state before the call is read first, then the caret moves, then the selected bit is settled
// against that earlier state, and the bits still left in the mask go to the base control.
bool CMultiTree::SetItemState(HTREEITEM item, UINT state, UINT mask) {
    // In single mode kFocused means the plain selection. A request to take the caret off is
    // dropped, and the bit is removed from the mask before the base control sees it.
    if (!m_bMulti) {
        if ((mask & kFocused) && (state & kFocused)) {
            if (!CTreeCtrl::SelectItem(item)) return false;
        }
        mask &= ~kFocused;
        return mask == 0 || CTreeCtrl::SetItemState(item, state, mask);
    }
    // Asking for the handle alone tests that the item exists before anything is changed.
    TVITEM probe;
    probe.mask = TVIF_HANDLE;
    probe.hItem = item;
    if (item == nullptr || !GetItem(&probe)) return false;
    const HTREEITEM caret = GetSelectedItem();
    const bool wasCaret = caret == item;
    const bool caretSelected = caret != nullptr && IsSelected(caret);
    const bool wasSelected = IsSelected(item);

    if (mask & kFocused) {
        if (state & kFocused) {
            if (!wasCaret) {
                // The tree's caret move drops the old caret's selection and
                // selects the new one; the old one keeps what it had.
                if (!CTreeCtrl::SelectItem(item)) return false;
                // The old caret is selected again through the base class, without a notice,
                // because its state is the same before and after the call.
                if (caret != nullptr && caretSelected && !IsSelected(caret))
                    CTreeCtrl::SetItemState(caret, TVIS_SELECTED, TVIS_SELECTED);
                if (!(mask & TVIS_SELECTED) && !wasSelected) {
                    // The move selected the item; the caller asked only for
                    // the caret.
                    CTreeCtrl::SetItemState(item, 0, TVIS_SELECTED);
                }
            }
        } else if (wasCaret) {
            // Taking the caret off may also drop the item's selection, so the bit is written
            // again: the caller's value if TVIS_SELECTED is in the mask, otherwise the value from
            // before the call.
            CTreeCtrl::Select(nullptr, TVGN_CARET);
            const bool keep = (mask & TVIS_SELECTED) ? (state & TVIS_SELECTED) != 0 : wasSelected;
            CTreeCtrl::SetItemState(item, keep ? TVIS_SELECTED : 0, TVIS_SELECTED);
            mask &= ~TVIS_SELECTED;
        }
        mask &= ~kFocused;
    }
    if (mask & TVIS_SELECTED) {
        const bool on = (state & TVIS_SELECTED) != 0;
        // The caret move above may already have given the item its new state;
        // the parent hears of a change against the state before the call.
        const bool changes = on != wasSelected;
        // For an unselected item and kFocused | TVIS_SELECTED, the caret move has already selected
        // it, yet on is true and wasSelected false, so the parent is asked. A refusal puts the
        // selected bit back; the caret stays where it was moved.
        if (changes && !SendSelectionNotice(TVN_SELCHANGING, item, on)) {
            CTreeCtrl::SetItemState(item, wasSelected ? TVIS_SELECTED : 0, TVIS_SELECTED);
            return false;
        }
        CTreeCtrl::SetItemState(item, on ? TVIS_SELECTED : 0, TVIS_SELECTED);
        if (changes) SendSelectionNotice(TVN_SELCHANGED, item, on);
        mask &= ~TVIS_SELECTED;
    }
    return mask == 0 || CTreeCtrl::SetItemState(item, state, mask);
}

UINT CMultiTree::GetItemState(HTREEITEM item, UINT mask) const {
    UINT state = CTreeCtrl::GetItemState(item, mask & ~kFocused);
    // The caret is not stored as a state bit: it is recognised by comparing the item with
    // GetSelectedItem.
    if ((mask & kFocused) && item != nullptr && item == GetSelectedItem()) state |= kFocused;
    return state;
}

int CMultiTree::GetSelectedCount() const {
    int count = 0;
    for (HTREEITEM item = GetFirstSelectedItem(); item != nullptr; item = GetNextSelectedItem(item))
        ++count;
    return count;
}

HTREEITEM CMultiTree::GetFirstSelectedItem() const {
    // Visible here means not hidden in a collapsed branch; rows scrolled out of the window are
    // walked too.
    for (HTREEITEM item = GetRootItem(); item != nullptr; item = GetNextVisibleItem(item))
        if (IsSelected(item)) return item;
    return nullptr;
}

HTREEITEM CMultiTree::GetNextSelectedItem(HTREEITEM item) const {
    if (item == nullptr) return nullptr;
    // The search begins after the given item, which need not be selected itself.
    for (item = GetNextVisibleItem(item); item != nullptr; item = GetNextVisibleItem(item))
        if (IsSelected(item)) return item;
    return nullptr;
}

std::vector<HTREEITEM> CMultiTree::GetSelectedItemList() const {
    std::vector<HTREEITEM> items;
    for (HTREEITEM item = GetFirstSelectedItem(); item != nullptr; item = GetNextSelectedItem(item))
        items.push_back(item);
    return items;
}

void CMultiTree::ClearSelection(HTREEITEM except) {
    // The list is complete before the first change, so whatever the parent does in its notices
    // cannot disturb the walk. An item whose deselection the parent refuses stays selected.
    for (HTREEITEM item : GetSelectedItemList())
        if (item != except) SetItemState(item, 0, TVIS_SELECTED);
}

bool CMultiTree::SelectRange(HTREEITEM first, HTREEITEM last, bool clearOthers) {
    if (first == nullptr || last == nullptr) return false;
    // Walk the shown items once: inside the range between the two ends
    // (met in either order) select, outside deselect when asked.
    bool inside = false;
    bool found = false;
    // Both lists are filled before any state changes, because SetItemState calls the parent in the
    // middle of the work.
    std::vector<HTREEITEM> select, deselect;
    for (HTREEITEM item = GetRootItem(); item != nullptr; item = GetNextVisibleItem(item)) {
        const bool end = item == first || item == last;
        if (end && !inside) {
            inside = true;
            found = true;
        }
        if (inside)
            select.push_back(item);
        else if (clearOthers)
            deselect.push_back(item);
        // With rows A B C D and the ends given as D and B, B opens the range and is the front of
        // select, so it does not close it; C is added, then D is added and closes it. When both
        // ends are the same item, the range closes on the row that opened it.
        if (end && inside && (first == last || (item != select.front()))) inside = false;
    }
    if (!found) return false;
    for (HTREEITEM item : deselect)
        if (IsSelected(item)) SetItemState(item, 0, TVIS_SELECTED);
    for (HTREEITEM item : select)
        if (!IsSelected(item)) SetItemState(item, TVIS_SELECTED, TVIS_SELECTED);
    return true;
}

bool CMultiTree::SelectItem(HTREEITEM item) {
    if (!m_bMulti) return CTreeCtrl::SelectItem(item);
    // Other items keep their selection; a caller that wants this item alone calls ClearSelection
    // first.
    return SetItemState(item, kFocused | TVIS_SELECTED, kFocused | TVIS_SELECTED);
}

// ---------------------------------------------------------------------------
// Mouse.

void CMultiTree::SendCode(UINT code) {
    CWnd* parent = GetParent();
    if (parent == nullptr) return;
    NMHDR header;
    header.hwndFrom = m_hWnd;
    header.idFrom = static_cast<std::uintptr_t>(GetDlgCtrlID());
    header.code = code;
    parent->SendMessage(WM_NOTIFY, header.idFrom, reinterpret_cast<LPARAM>(&header));
}

void CMultiTree::OnLButtonDown(UINT flags, CPoint point) { ButtonDown(false, flags, point); }
void CMultiTree::OnRButtonDown(UINT flags, CPoint point) { ButtonDown(true, flags, point); }
void CMultiTree::OnLButtonUp(UINT flags, CPoint point) { ButtonUp(false, flags, point); }
void CMultiTree::OnRButtonUp(UINT flags, CPoint point) { ButtonUp(true, flags, point); }

// Decides at the press between an item and a band, and leaves click or drag to be settled by
// OnMouseMove and ButtonUp. Once a track starts, Default is not called, so the control's own click
// selection does not run beside this one.
void CMultiTree::ButtonDown(bool right, UINT flags, CPoint point) {
    if (!m_bMulti) {
        Default();
        return;
    }
    UINT where = 0;
    HTREEITEM item = HitTest(point, &where);
    if (item != nullptr && (where & TVHT_ONITEMBUTTON)) {
        Default();  // the button opens and closes the branch as usual
        return;
    }
    const bool ctrl = (flags & MK_CONTROL) != 0;
    const bool shift = (flags & MK_SHIFT) != 0;
    // With full-row selection the indent and the space right of the label belong to the item, so a
    // press there does not start a band.
    const UINT onItem = (GetStyle() & TVS_FULLROWSELECT)
                            ? TVHT_ONITEM | TVHT_ONITEMINDENT | TVHT_ONITEMRIGHT
                            : TVHT_ONITEM;
    SetFocus();
    m_trackRight = right;
    m_trackMoved = false;
    m_trackFlags = flags;
    m_trackPoint = point;
    if (item == nullptr || (where & onItem) == 0) {
        // Away from the items: a band.
        m_track = Track::Band;
        m_trackItem = nullptr;
        // The start is kept relative to the top row, so it stays on its row while the tree
        // scrolls. With 16-pixel rows and 3 rows scrolled out, a press at y 20 is stored as 68;
        // with 5 rows out BandClientRect gives 68 - 80 = -12.
        m_bandStart = CPoint(point.x, point.y + BandScrollOffset());
        m_bandMouse = point;
        m_bandBefore.clear();
        // Left empty for a plain band, so rows it does not meet end up unselected.
        if (ctrl || shift) m_bandBefore = GetSelectedItemList();
        // Capture brings moves and the release here even outside the window; the timer keeps the
        // scrolling going while the mouse rests there.
        SetCapture();
        SetTimer(kBandTimer, kBandScrollMs);
        return;
    }
    m_track = Track::Item;
    m_trackItem = item;
    if (!right) {
        if (shift) {
            // The anchor survives this press, so further Shift clicks measure their ranges from
            // the same item.
            if (m_hAnchor == nullptr) m_hAnchor = GetSelectedItem();
            if (m_hAnchor == nullptr) m_hAnchor = item;
            SelectRange(m_hAnchor, item, !ctrl);
            SetItemState(item, kFocused, kFocused);
        } else if (ctrl) {
            m_hAnchor = nullptr;  // the choice is made at the release
        } else {
            // A press on an item already selected leaves the others alone, so that a drag can
            // start with the whole selection; ButtonUp reduces it to this item if no drag came.
            if (!IsSelected(item)) ClearSelection(item);
            SelectItem(item);
            m_hAnchor = nullptr;
        }
    } else {
        // A right press with Ctrl only sets the anchor, and one with Shift changes neither anchor
        // nor selection.
        if (ctrl && !shift) {
            m_hAnchor = item;
        } else if (!ctrl && !shift) {
            if (!IsSelected(item)) ClearSelection(item);
            SelectItem(item);
        }
    }
    SetCapture();
}

void CMultiTree::OnMouseMove(UINT flags, CPoint point) {
    if (m_track == Track::None) {
        Default();
        return;
    }
    // Each axis is compared separately, and a move of exactly kDragDistance is still a click.
    const bool far = std::abs(point.x - m_trackPoint.x) > kDragDistance ||
                     std::abs(point.y - m_trackPoint.y) > kDragDistance;
    if (m_track == Track::Item) {
        if (!far) return;
        // A drag: the item is chosen and the parent may drag it.
        const HTREEITEM item = m_trackItem;
        const bool right = m_trackRight;
        const CPoint start = m_trackPoint;
        EndTracking();
        // This also selects an item pressed with Ctrl, whose toggle was waiting for a release that
        // no longer counts as a click.
        SelectItem(item);
        if (GetStyle() & TVS_DISABLEDRAGDROP) return;
        CWnd* parent = GetParent();
        if (parent == nullptr) return;
        NMTREEVIEW notice;
        notice.hdr.hwndFrom = m_hWnd;
        notice.hdr.idFrom = static_cast<std::uintptr_t>(GetDlgCtrlID());
        notice.hdr.code = right ? TVN_BEGINRDRAG : TVN_BEGINDRAG;
        notice.itemNew.mask = TVIF_HANDLE | TVIF_PARAM;
        notice.itemNew.hItem = item;
        notice.itemNew.lParam = static_cast<LPARAM>(GetItemData(item));
        // The parent gets the point of the press, not the place where the distance was exceeded.
        notice.ptDrag = start;
        parent->SendMessage(WM_NOTIFY, notice.hdr.idFrom, reinterpret_cast<LPARAM>(&notice));
        return;
    }
    // A band follows the modifier keys as they are now, but m_bandBefore stays as it was at the
    // press.
    m_trackFlags = (m_trackFlags & ~(MK_CONTROL | MK_SHIFT)) | (flags & (MK_CONTROL | MK_SHIFT));
    // Once the band has moved it remains a band, even if the mouse comes back to its start.
    if (!m_trackMoved && !far) return;
    if (!m_trackMoved) {
        m_trackMoved = true;
        if (m_bandBefore.empty() && (m_trackFlags & (MK_CONTROL | MK_SHIFT)) == 0) ClearSelection();
    }
    // Scrolling comes first so that the band and the row rectangles are measured at the same
    // scroll position.
    ScrollBand(point);
    UpdateBand(point);
}

void CMultiTree::ButtonUp(bool right, UINT flags, CPoint point) {
    // A release of the other button, or one without a press tracked here, belongs to the base
    // control.
    if (m_track == Track::None || m_trackRight != right) {
        Default();
        return;
    }
    // The track's state is copied and closed before any notice goes out, so the parent's handlers
    // run with no press in progress.
    const Track track = m_track;
    const HTREEITEM item = m_trackItem;
    const bool moved = m_trackMoved;
    const UINT pressFlags = m_trackFlags;
    EndTracking();
    if (track == Track::Band) {
        if (!moved && (pressFlags & (MK_CONTROL | MK_SHIFT)) == 0) ClearSelection();
        SendCode(right ? NM_RCLICK : NM_CLICK);
        return;
    }
    (void)flags;
    (void)point;
    // Right clicks and Shift clicks did all their selecting at the press. For an item the flags
    // are those of the press, so letting go of Ctrl before the button still toggles.
    if (!right && (pressFlags & MK_SHIFT) == 0) {
        if (pressFlags & MK_CONTROL) {
            const bool on = !IsSelected(item);
            // The caret goes to the item in both cases, even when the toggle leaves it unselected.
            SetItemState(item, kFocused | (on ? TVIS_SELECTED : 0), kFocused | TVIS_SELECTED);
        } else {
            ClearSelection(item);
            SelectItem(item);
        }
    }
    SetFocus();
    SendCode(right ? NM_RCLICK : NM_CLICK);
}

void CMultiTree::EndTracking() {
    const Track track = m_track;
    // Reset before the capture is released: releasing it calls OnCaptureChanged, which would
    // otherwise enter here again.
    m_track = Track::None;
    m_trackItem = nullptr;
    if (track == Track::Band) {
        KillTimer(kBandTimer);
        SetBandRect(nullptr);
        m_bandBefore.clear();
    }
    if (GetCapture() == this) ReleaseCapture();
}

void CMultiTree::OnCaptureChanged(CWnd* wnd) {
    // Another window took the mouse: the press ends where it is.
    if (m_track != Track::None && wnd != this) EndTracking();
    CTreeCtrl::OnCaptureChanged(wnd);
}

// The rows scrolled out above the window, in pixels: the first row shown
// counted from the top row, times the row height.
int CMultiTree::BandScrollOffset() const {
    const HTREEITEM first = GetFirstVisibleItem();
    int rows = 0;
    for (HTREEITEM item = GetRootItem(); item != nullptr && item != first;
         item = GetNextVisibleItem(item))
        ++rows;
    return first != nullptr ? rows * GetItemHeight() : 0;
}

CRect CMultiTree::BandClientRect() const {
    const int offset = BandScrollOffset();
    CRect band(m_bandStart.x, m_bandStart.y - offset, m_bandMouse.x, m_bandMouse.y);
    // A band drawn upwards or to the left has its corners swapped.
    band.NormalizeRect();
    return band;
}

// Each shown row is judged anew from m_bandBefore and the band, not from its present state, so a
// row the band leaves again returns to what it was at the press.
void CMultiTree::UpdateBand(CPoint point) {
    m_bandMouse = point;
    const CRect band = BandClientRect();
    // The band includes its last point while a rectangle excludes its right and bottom edges,
    // hence the extra pixel.
    CRect shown(band.left, band.top, band.right + 1, band.bottom + 1);
    SetBandRect(&shown);
    // With Shift what the band meets is selected as without a modifier;
    // only the remembered selection outside it differs from a plain band.
    const bool ctrl = (m_trackFlags & MK_CONTROL) != 0;
    for (HTREEITEM item = GetRootItem(); item != nullptr; item = GetNextVisibleItem(item)) {
        CRect rect;
        if (!GetItemRect(item, &rect, m_bBandTextOnly)) continue;
        // Row edges are half open: for a row from 16 to 32, a band ending at 16 meets it and one
        // starting at 32 does not.
        const bool meets = rect.left <= band.right && band.left < rect.right &&
                           rect.top <= band.bottom && band.top < rect.bottom;
        const bool before = MultiTreeContains(m_bandBefore, item);
        bool want = false;
        if (meets)
            want = ctrl ? !before : true;
        else
            want = before;
        if (want != IsSelected(item)) SetItemState(item, want ? TVIS_SELECTED : 0, TVIS_SELECTED);
    }
}

// Moves by at most one row per call; repeated mouse moves and timer ticks make the scrolling
// continuous.
void CMultiTree::ScrollBand(CPoint point) {
    CRect client;
    GetClientRect(&client);
    const HTREEITEM first = GetFirstVisibleItem();
    if (first == nullptr) return;
    if (point.y < client.top) {
        if (HTREEITEM up = GetPrevVisibleItem(first)) SelectSetFirstVisible(up);
    } else if (point.y >= client.bottom) {
        // Scroll only while rows remain below the window.
        int shown = 1;
        for (HTREEITEM next = GetNextVisibleItem(first); next != nullptr;
             next = GetNextVisibleItem(next))
            ++shown;
        // The count runs from the first row in the window to the last row. At 16 pixels a row and
        // a height of 100, 7 rows make 112 and scroll; 6 make 96 and do not.
        if (shown * GetItemHeight() > client.Height())
            if (HTREEITEM down = GetNextVisibleItem(first)) SelectSetFirstVisible(down);
    }
}

void CMultiTree::OnTimer(std::uintptr_t id) {
    if (id != kBandTimer) {
        CTreeCtrl::OnTimer(id);
        return;
    }
    // The timer runs from the press on but does nothing until the mouse has really moved, so a
    // still press remains a click.
    if (m_track != Track::Band || !m_trackMoved) return;
    // The mouse's last point is used again: it has not moved, but other rows may now lie under it.
    ScrollBand(m_bandMouse);
    UpdateBand(m_bandMouse);
}

// ---------------------------------------------------------------------------
// Focus, keys and collapsing.

void CMultiTree::OnSetFocus(CWnd* oldWnd) {
    CTreeCtrl::OnSetFocus(oldWnd);
    if (m_bMulti) Invalidate();  // selected rows change colour with the focus
}

void CMultiTree::OnKillFocus(CWnd* newWnd) {
    CTreeCtrl::OnKillFocus(newWnd);
    if (m_bMulti) Invalidate();
}

void CMultiTree::OnKeyDown(UINT key, UINT repeat, UINT flags) {
    if (m_bMulti && key == VK_ESCAPE && m_track == Track::Band) {
        EndTracking();
        ClearSelection();
        return;
    }
    if (!m_bMulti || (key != VK_UP && key != VK_DOWN)) {
        CTreeCtrl::OnKeyDown(key, repeat, flags);
        return;
    }
    const bool ctrl = IsKeyDown(VK_CONTROL);
    const bool shift = IsKeyDown(VK_SHIFT);
    const HTREEITEM caret = GetSelectedItem();
    // Taken before the caret moves, so a range begun with Shift starts at the row it left.
    if (m_hAnchor == nullptr) m_hAnchor = caret;
    if (ctrl && !shift) {
        // The caret moves; the selection stays.
        HTREEITEM to = caret == nullptr ? GetRootItem()
                       : key == VK_UP   ? GetPrevVisibleItem(caret)
                                        : GetNextVisibleItem(caret);
        if (to != nullptr) {
            SetItemState(to, kFocused, kFocused);
            EnsureVisible(to);
        }
        return;
    }
    if (!shift) {
        m_hAnchor = nullptr;
        // Cleared before the base control moves the caret and selects the new row, which leaves
        // that row alone selected.
        ClearSelection();
    }
    CTreeCtrl::OnKeyDown(key, repeat, flags);
    if (shift) {
        const HTREEITEM now = GetSelectedItem();
        // With the anchor on row 3 and the caret going from 5 to 4, rows 3 and 4 are selected and
        // 5 is deselected; with Ctrl held as well, 5 keeps its selection.
        if (m_hAnchor != nullptr && now != nullptr) SelectRange(m_hAnchor, now, !ctrl);
    }
}

// Leaves the item itself untouched. caretInside is only ever set to true, so the caller must start
// it as false.
void CMultiTree::DeselectBranch(HTREEITEM item, bool* caretInside) {
    const HTREEITEM caret = GetSelectedItem();
    for (HTREEITEM child = GetChildItem(item); child != nullptr;
         child = GetNextSiblingItem(child)) {
        if (child == caret) *caretInside = true;
        if (IsSelected(child)) SetItemState(child, 0, TVIS_SELECTED);
        // Closed branches are skipped because their items were deselected when they collapsed.
        if (CTreeCtrl::GetItemState(child, TVIS_EXPANDED) & TVIS_EXPANDED)
            DeselectBranch(child, caretInside);
    }
}

bool CMultiTree::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    if (m_bMulti && message == WM_NOTIFY) {
        const auto* header = reinterpret_cast<const NMHDR*>(lParam);
        if (header->hwndFrom == m_hWnd && header->code == TVN_ITEMEXPANDING) {
            const auto* notice = reinterpret_cast<const NMTREEVIEW*>(lParam);
            const HTREEITEM item = notice->itemNew.hItem;
            // A toggle carries both bits and is not taken as a collapse here.
            if ((notice->action & TVE_COLLAPSE) && (notice->action & TVE_EXPAND) == 0 &&
                item != nullptr) {
                bool caretInside = false;
                // Done while the branch is still open, before its items drop out of the shown
                // rows.
                DeselectBranch(item, &caretInside);
                if (caretInside && !IsSelected(item)) SetItemState(item, kFocused, kFocused);
            }
        }
    }
    return CTreeCtrl::OnChildNotify(message, wParam, lParam, result);
}
