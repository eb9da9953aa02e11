#include "views/list_view_ex.h"

#include <algorithm>

#include "platform/win/dc.h"
#include "views/view_hooks.h"

namespace {

constexpr const char* kEllipsis = "...";

// The start of the UTF-8 character before `end`.
std::size_t PreviousCharacter(std::string_view text, std::size_t end) {
    std::size_t i = end;
    while (i > 0) {
        --i;
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) break;
    }
    return i;
}

}  // namespace

CListViewEx::CListViewEx()
    : CCtrlView("SysListView32"),
      textColour(GetSysColor(COLOR_WINDOWTEXT)),
      textBackground(GetSysColor(COLOR_WINDOW)),
      background(GetSysColor(COLOR_WINDOW)) {}

bool CListViewEx::CreateView(CWnd* parent, CDocument* doc, UINT id, DWORD style, const RECT& rect) {
    if (!CCtrlView::CreateView(parent, doc, id, style | LVS_REPORT, rect)) return false;
    SendMessage(LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_FULLROWSELECT, LVS_EX_FULLROWSELECT);
    return true;
}

std::string CListViewEx::ShortenText(CDC& dc, std::string_view text, int columnWidth, int offset) {
    const std::string_view limited = text.substr(0, std::min(text.size(), kMaxText - 1));
    if (dc.GetTextExtent(limited).cx + offset <= columnWidth) return std::string(limited);
    // The ellipsis is measured with one more character, as the zero that
    // ends it once counted.
    const int ellipsis = dc.GetTextExtent("...x").cx;
    if (ellipsis + offset > columnWidth) return std::string();
    std::size_t end = limited.size();
    while (end > 0) {
        end = PreviousCharacter(limited, end);
        if (dc.GetTextExtent(limited.substr(0, end)).cx + ellipsis + offset <= columnWidth) break;
    }
    return std::string(limited.substr(0, end)) + kEllipsis;
}

void CListViewEx::DrawRow(CDC& dc, const Row& row, const CRect& rect, bool listHasFocus) const {
    const bool showAlways = (GetStyle() & LVS_SHOWSELALWAYS) != 0;
    const bool highlighted = ((listHasFocus || showAlways) && row.selected) || row.dropHighlighted;
    CRect full = rect;
    if (clientWidthSelection && full.right < clientWidth) full.right = clientWidth;
    COLORREF oldText = 0, oldBack = 0;
    if (highlighted) {
        oldText = dc.SetTextColor(GetSysColor(COLOR_HIGHLIGHTTEXT));
        oldBack = dc.SetBkColor(GetSysColor(COLOR_HIGHLIGHT));
        dc.FillSolidRect(&full, GetSysColor(COLOR_HIGHLIGHT));
    } else {
        dc.FillSolidRect(&full, textBackground);
    }
    const UINT flags = DT_LEFT | DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_NOCLIP;
    int left = rect.left;
    for (std::size_t column = 0; column < row.texts.size(); ++column) {
        const int width = column < row.widths.size() ? row.widths[column] : 0;
        CRect cell(left, rect.top, left + width, rect.bottom);
        left += width;
        if (column == 0) {
            cell.right -= stateImageOffset;
            const std::string shown = ShortenText(dc, row.texts[0], cell.Width(), 4);
            CRect text(cell.left + 2, cell.top, cell.right - 2, cell.bottom);
            dc.DrawText(shown, &text, flags);
            continue;
        }
        if (row.texts[column].empty()) continue;
        const std::string shown = ShortenText(dc, row.texts[column], cell.Width(), 12);
        UINT align = DT_LEFT;
        if (shown == row.texts[column] && column < row.formats.size()) {
            if (row.formats[column] == LVCFMT_RIGHT) align = DT_RIGHT;
            if (row.formats[column] == LVCFMT_CENTER) align = DT_CENTER;
        }
        CRect text(cell.left + 6, cell.top, cell.right - 6, cell.bottom);
        dc.DrawText(shown, &text, (flags & ~DT_LEFT) | align);
    }
    if (row.focused && listHasFocus) dc.DrawFocusRect(&full);
    if (highlighted) {
        dc.SetTextColor(oldText);
        dc.SetBkColor(oldBack);
    }
}

void CListViewEx::OnSize(UINT type, int cx, int cy) {
    clientWidth = cx;
    CCtrlView::OnSize(type, cx, cy);
}

void CListViewEx::OnSetFocus(CWnd* oldWnd) {
    CCtrlView::OnSetFocus(oldWnd);
    if (const auto& show = GetViewHooks().showContextBar) show(GetContextBarId());
}

void CListViewEx::OnUpdate(CView* sender, std::intptr_t hint, void* object) {
    CCtrlView::OnUpdate(sender, hint, object);
}
