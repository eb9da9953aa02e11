/*
 * Keeps rows of text, each with a data value and a check state, and paints, scrolls and toggles
 * them in its own window. Mouse and key input goes through SetCurSel and Toggle, which change the
 * stored state and invalidate the window; OnPaint then draws from that state. Drawing, hit testing
 * and scrolling share m_top, the first row shown, and the row height from GetItemHeight. Whenever
 * the row count or the window size changes, UpdateScrollBar must run so that m_top stays within 0
 * and MaxTop.
 */
#include "ui/check_list_box.h"

#include <algorithm>

#include "platform/win/dc.h"
#include "platform/win/frame_control.h"

namespace {

constexpr int kMargin = 2;  // pixels around the check box

}  // namespace

// Works before the window exists too: the row is then only stored. Returns the index of the new
// row.
int CCheckListBox::AddString(const std::string& text) {
    m_items.push_back({text, 0, false});
    if (m_hWnd != nullptr) {
        UpdateScrollBar();
        Invalidate();
    }
    return GetCount() - 1;
}

void CCheckListBox::ResetContent() {
    m_items.clear();
    // The old indices point at nothing once the rows are gone.
    m_selected = -1;
    m_top = 0;
    if (m_hWnd != nullptr) {
        UpdateScrollBar();
        Invalidate();
    }
}

std::string CCheckListBox::GetText(int index) const {
    return IsValid(index) ? m_items[static_cast<std::size_t>(index)].text : std::string();
}

std::uintptr_t CCheckListBox::GetItemData(int index) const {
    return IsValid(index) ? m_items[static_cast<std::size_t>(index)].data : 0;
}

bool CCheckListBox::SetItemData(int index, std::uintptr_t data) {
    if (!IsValid(index)) return false;
    m_items[static_cast<std::size_t>(index)].data = data;
    return true;
}

int CCheckListBox::GetCheck(int index) const {
    return IsValid(index) ? (m_items[static_cast<std::size_t>(index)].checked ? 1 : 0) : -1;
}

// Unlike Toggle, this does not tell the parent, so a program can set checks without getting
// CLBN_CHKCHANGE back.
bool CCheckListBox::SetCheck(int index, int check) {
    if (!IsValid(index)) return false;
    m_items[static_cast<std::size_t>(index)].checked = check != 0;
    if (m_hWnd != nullptr) Invalidate();
    return true;
}

bool CCheckListBox::SetCurSel(int index) {
    // -1 is accepted and clears the selection; EnsureVisible below ignores it.
    if (index != -1 && !IsValid(index)) return false;
    m_selected = index;
    if (m_hWnd != nullptr) {
        EnsureVisible(index);
        Invalidate();
    }
    return true;
}

// Counts whole rows only: a client height of 110 with rows of 20 gives 5. The minimum of 1 also
// covers the missing window, and keeps page scrolling moving in a very low one.
int CCheckListBox::VisibleRows() const {
    RECT client{};
    if (m_hWnd != nullptr) GetClientRect(&client);
    return std::max(1, (client.bottom - client.top) / GetItemHeight());
}

// The top index that puts the last row at the bottom: 12 rows with 5 visible give 7. It is 0 when
// all rows fit.
int CCheckListBox::MaxTop() const { return std::max(0, GetCount() - VisibleRows()); }

void CCheckListBox::SetTopIndex(int index) {
    // Callers may pass any index, such as m_top - 1 at the top of the list; the clamp turns it
    // into the nearest valid one.
    const int top = std::clamp(index, 0, MaxTop());
    if (top == m_top) return;
    m_top = top;
    if (m_hWnd != nullptr) {
        SetScrollPos(SB_VERT, m_top);
        Invalidate();
    }
}

void CCheckListBox::EnsureVisible(int index) {
    if (!IsValid(index)) return;
    // Scrolls no further than needed. With 5 visible rows and top 2, row 9 moves the top to 5, so
    // rows 5 to 9 show.
    if (index < m_top)
        SetTopIndex(index);
    else if (index >= m_top + VisibleRows())
        SetTopIndex(index - VisibleRows() + 1);
}

void CCheckListBox::UpdateScrollBar() {
    if (!m_bScrollBar) {
        m_top = std::min(m_top, MaxTop());
        return;
    }
    // Showing the bar narrows the client area but leaves its height, so the
    // rows that fit do not change.
    SCROLLINFO info;
    info.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
    info.nMin = 0;
    // The range ends at the last index, not at the count. Windows lets the thumb go up to nMax -
    // nPage + 1, which equals MaxTop: 12 rows with 5 visible give 11 - 5 + 1 = 7.
    info.nMax = std::max(0, GetCount() - 1);
    info.nPage = static_cast<UINT>(VisibleRows());
    // Fewer rows or a taller window can leave the old top beyond the new limit.
    m_top = std::min(m_top, MaxTop());
    info.nPos = m_top;
    SetScrollInfo(SB_VERT, info);
}

int CCheckListBox::GetItemHeight() const {
    // A check box picture of 13 pixels gives rows of 20 (16 + 4), one of 20 gives 24.
    return std::max(GetCheckBoxImageSize().cy, 16) + 2 * kMargin;
}

CRect CCheckListBox::GetCheckBoxRect(int index) const {
    const CSize box = GetCheckBoxImageSize();
    // Centres the box in its row: with rows of 20 and a box of 13, the row two below the top
    // starts its box at 2 * 20 + 3 = 43.
    const int top = (index - m_top) * GetItemHeight() + (GetItemHeight() - box.cy) / 2;
    return CRect(kMargin, top, kMargin + box.cx, top + box.cy);
}

void CCheckListBox::Toggle(int index) {
    // Space with no selected row arrives here with -1.
    if (!IsValid(index)) return;
    Item& item = m_items[static_cast<std::size_t>(index)];
    item.checked = !item.checked;
    Invalidate();
    // The parent is told last, so its handler already reads the new state. SendMessage returns
    // only after the handler has run, and the handler may change the list, so `item` must not be
    // used after it.
    if (CWnd* parent = GetParent())
        parent->SendMessage(WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(), CLBN_CHKCHANGE),
                            reinterpret_cast<LPARAM>(m_hWnd));
}

void CCheckListBox::OnPaint() {
    CPaintDC dc(this);
    RECT client{};
    GetClientRect(&client);
    dc.FillSolidRect(&client, GetSysColor(COLOR_WINDOW));
    CFont* oldFont = dc.SelectObject(static_cast<CFont*>(GetStockObject(DEFAULT_GUI_FONT)));
    dc.SetBkMode(TRANSPARENT);
    const int height = GetItemHeight();
    for (int i = m_top; i < GetCount(); ++i) {
        const CRect row(0, (i - m_top) * height, client.right, (i - m_top + 1) * height);
        // A row cut off by the bottom edge is still drawn, although VisibleRows does not count it.
        if (row.top >= client.bottom) break;
        const bool selected = i == m_selected;
        if (selected) dc.FillSolidRect(&row, GetSysColor(COLOR_HIGHLIGHT));
        const CRect box = GetCheckBoxRect(i);
        DrawFrameControl(&dc, &box, DFC_BUTTON,
                         DFCS_BUTTONCHECK | (GetCheck(i) == 1 ? DFCS_CHECKED : 0));
        CRect text(box.right + 2 * kMargin, row.top, row.right - kMargin, row.bottom);
        dc.SetTextColor(GetSysColor(selected ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
        dc.DrawText(GetText(i), &text,
                    DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS);
    }
    dc.SelectObject(oldFont);
}

void CCheckListBox::OnLButtonDown(UINT /*flags*/, CPoint point) {
    SetFocus();
    // Integer division rounds towards zero, so without this test a point slightly above the window
    // would hit the top row.
    if (point.y < 0) return;
    const int index = m_top + point.y / GetItemHeight();
    if (!IsValid(index)) return;
    // Selecting a partly visible row can scroll the list, so the box rectangle is taken only
    // afterwards.
    SetCurSel(index);
    const CRect box = GetCheckBoxRect(index);
    // The whole height of the row beside the box counts as the box.
    if (point.x >= box.left - kMargin && point.x < box.right + kMargin) Toggle(index);
}

void CCheckListBox::OnKeyDown(UINT key, UINT repeat, UINT flags) {
    switch (key) {
        case VK_SPACE:
            Toggle(m_selected);
            return;
        case VK_UP:
            if (m_selected > 0) SetCurSel(m_selected - 1);
            return;
        case VK_DOWN:
            // With no selection (-1), Down selects row 0 while Up does nothing.
            if (m_selected + 1 < GetCount()) SetCurSel(m_selected + 1);
            return;
        default:
            CWnd::OnKeyDown(key, repeat, flags);
    }
}

void CCheckListBox::OnVScroll(UINT code, UINT pos, CScrollBar* bar) {
    switch (code) {
        case SB_LINEUP:
            SetTopIndex(m_top - 1);
            break;
        case SB_LINEDOWN:
            SetTopIndex(m_top + 1);
            break;
        case SB_PAGEUP:
            SetTopIndex(m_top - VisibleRows());
            break;
        case SB_PAGEDOWN:
            SetTopIndex(m_top + VisibleRows());
            break;
        case SB_THUMBTRACK:
        case SB_THUMBPOSITION:
            SetTopIndex(static_cast<int>(pos));
            break;
        case SB_TOP:
            SetTopIndex(0);
            break;
        case SB_BOTTOM:
            SetTopIndex(MaxTop());
            break;
        default:
            CWnd::OnVScroll(code, pos, bar);
    }
}

bool CCheckListBox::OnMouseWheel(UINT /*flags*/, short delta, CPoint /*point*/) {
    // Three rows per notch of 120.
    SetTopIndex(m_top - delta * 3 / 120);
    return true;
}

void CCheckListBox::OnSize(UINT type, int cx, int cy) {
    CWnd::OnSize(type, cx, cy);
    // A new height changes the number of visible rows, and with it the page size and the largest
    // top index.
    UpdateScrollBar();
}

int CCheckListBox::OnCreate(void* createStruct) {
    m_bScrollBar = (GetStyle() & WS_VSCROLL) != 0;
    return CWnd::OnCreate(createStruct);
}

void CCheckListBox::PreSubclassWindow() {
    // A control taken over from a dialog template got its WM_CREATE before this object was
    // attached, so OnCreate does not see it and the style is read here.
    m_bScrollBar = (GetStyle() & WS_VSCROLL) != 0;
    CWnd::PreSubclassWindow();
}
