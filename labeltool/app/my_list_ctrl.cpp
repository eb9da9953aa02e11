/*
 * Gives header columns tooltips and keeps each tool's rectangle on its column. SetColumnTip stores
 * the text in m_tipTexts and adds a tool to m_tips, which is created at the first tip.
 * RecomputeTipRects then places the tools, and runs again after header notifications and after
 * column or size messages, once the base class has handled them.
 */
#include "labeltool/app/my_list_ctrl.h"

#include <algorithm>

#include "platform/win/header_ctrl.h"

namespace {

// The longest heading taken as a tip when no text is given.
constexpr std::size_t kMyListHeadingTipLength = 256;

}  // namespace

int CMyListCtrl::HeaderItemCount() const {
    CHeaderCtrl* header = GetHeaderCtrl();
    return header != nullptr ? header->GetItemCount() : 0;
}

// Can be called repeatedly; it fails while the list has no window to own the tips.
bool CMyListCtrl::EnsureTips() {
    if (m_tips.m_hWnd != nullptr) return true;
    return m_hWnd != nullptr && m_tips.Create(this);
}

bool CMyListCtrl::SetColumnTip(int column, const char* text) {
    if (m_hWnd == nullptr || (GetStyle() & LVS_TYPEMASK) != LVS_REPORT) return false;
    // EnsureTips is tested last, so a column that does not exist creates no tip window.
    if (column < 0 || column >= HeaderItemCount() || !EnsureTips()) return false;
    std::string tip;
    if (text != nullptr) {
        tip = text;
    } else {
        CHeaderCtrl* header = GetHeaderCtrl();
        HDITEM item;
        // One character more than the limit leaves room for the terminating zero. If the heading
        // cannot be read, the tip stays empty.
        char buffer[kMyListHeadingTipLength + 1] = {};
        item.mask = HDI_TEXT;
        item.pszText = buffer;
        item.cchTextMax = static_cast<int>(sizeof buffer);
        if (header->GetItem(column, &item)) tip = buffer;
    }
    // A first tip on column 4 makes five entries, with 0 to 3 empty.
    if (m_tipTexts.size() <= static_cast<std::size_t>(column))
        m_tipTexts.resize(static_cast<std::size_t>(column) + 1);
    m_tipTexts[static_cast<std::size_t>(column)] = tip;
    CRect rect;
    GetHeaderCtrl()->GetItemRect(column, &rect);
    // The id is the column plus 1; DeleteColumnTips and RecomputeTipRects must use the same rule
    // to find the tool.
    m_tips.AddTool(GetHeaderCtrl(), tip, &rect, static_cast<std::uintptr_t>(column) + 1);
    RecomputeTipRects();
    return true;
}

void CMyListCtrl::DeleteColumnTips() {
    CHeaderCtrl* header = GetHeaderCtrl();
    for (std::size_t column = 1; column < m_tipTexts.size(); ++column) {
        if (m_tips.m_hWnd != nullptr && header != nullptr)
            m_tips.DelTool(header, static_cast<std::uintptr_t>(column) + 1);
    }
    // Texts are dropped even when there was no tip window to remove tools from.
    if (m_tipTexts.size() > 1) m_tipTexts.resize(1);
}

std::string CMyListCtrl::GetColumnTip(int column) const {
    if (column < 0 || static_cast<std::size_t>(column) >= m_tipTexts.size()) return {};
    return m_tipTexts[static_cast<std::size_t>(column)];
}

void CMyListCtrl::RecomputeTipRects() {
    CHeaderCtrl* header = GetHeaderCtrl();
    if (m_tips.m_hWnd == nullptr || header == nullptr) return;
    // Columns past the last stored tip have no tool, and tips past the last column have no place:
    // 5 columns and 3 texts give 3 rectangles.
    const int count = std::min(HeaderItemCount(), static_cast<int>(m_tipTexts.size()));
    for (int column = 0; column < count; ++column) {
        // Each column's tool covers its header item over the header's
        // full height, where the item shows now (scrolled with the list).
        CRect rect;
        if (!header->GetItemRect(column, &rect)) continue;
        CRect client;
        header->GetClientRect(&client);
        rect.top = client.top;
        rect.bottom = client.bottom;
        m_tips.SetToolRect(header, static_cast<std::uintptr_t>(column) + 1, &rect);
    }
}

bool CMyListCtrl::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) {
    const auto* note = reinterpret_cast<const NMHDR*>(lParam);
    CHeaderCtrl* header = GetHeaderCtrl();
    if (note != nullptr && header != nullptr && note->hwndFrom == header->m_hWnd &&
        (note->code == HDN_ITEMCHANGED || note->code == HDN_ENDTRACK)) {
        // The columns moved: the tips follow. The notification goes on.
        const bool handled = CListCtrl::OnNotify(wParam, lParam, result);
        RecomputeTipRects();
        return handled;
    }
    return CListCtrl::OnNotify(wParam, lParam, result);
}

LRESULT CMyListCtrl::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    // The base class goes first, so the rectangles are read from the new layout.
    const LRESULT result = CListCtrl::WindowProc(message, wParam, lParam);
    switch (message) {
        case LVM_INSERTCOLUMN:
        case LVM_DELETECOLUMN:
        case LVM_SETCOLUMN:
        case LVM_SETCOLUMNWIDTH:
        case WM_SIZE:
            // The columns may have moved under their tips.
            RecomputeTipRects();
            break;
        default:
            break;
    }
    return result;
}
