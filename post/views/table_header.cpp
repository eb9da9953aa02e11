/*
 * Draws the table's column titles as formatted text and finds the column under a right click. The
 * owner-draw bits set on the items bring painting to DrawItem, which asks titleOf for the text,
 * shortens it with FitText and places it by its rendered size. Right clicks arrive as reflected
 * notifications and go out through onRightClick, and the layout message is adjusted to make the
 * header taller.
 */
#include "post/views/table_header.h"

#include "platform/win/controls.h"
#include "platform/win/dc.h"
#include "ui/formatted_text.h"

namespace ShowSpace {

namespace {

constexpr int kTaller = 5;

// The start of the UTF-8 character that ends `text`.
std::size_t LastCharacterStart(const std::string& text) {
    std::size_t i = text.size();
    while (i > 0) {
        --i;
        // Bytes of the form 10xxxxxx continue a UTF-8 character, so the walk back stops at the
        // first other byte. For a one-byte letter followed by a two-byte one it returns 1; for an
        // empty text, 0.
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) break;
    }
    return i;
}

}  // namespace

void CListHeaderCtrl::UpdateItemFormats() {
    for (int i = 0, n = GetItemCount(); i < n; ++i) {
        HDITEM item;
        item.mask = HDI_FORMAT;
        if (!GetItem(i, &item)) continue;
        // The bits are added to the format just read, so the item's alignment survives. Items
        // inserted later need another call.
        item.fmt |= HDF_OWNERDRAW | HDF_STRING;
        SetItem(i, &item);
    }
}

CSize CListHeaderCtrl::MeasureFormattedText(CDC& dc, const std::string& text) {
    if (text.empty()) return CSize(0, 0);
    CBitmapControl control;
    // The size comes from an actual rendering, so raised and lowered parts count as they will be
    // drawn.
    const CRect r = control.Render(text, &dc, &dc);
    return CSize(r.Width(), r.Height());
}

void CListHeaderCtrl::DrawBitmapText(CDC& dc, int x, int y, const std::string& text) {
    if (!text.empty()) CBitmapControl::DrawAsRendered(text, &dc, x, y, &dc);
}

std::string CListHeaderCtrl::FitText(CDC& dc, const std::string& text, int width, int margin) {
    const auto fits = [&](const std::string& t, int extra) {
        return margin + MeasureFormattedText(dc, t).cx + extra <= width;
    };
    if (fits(text, 0)) return text;
    const int ellipsis = MeasureFormattedText(dc, "...").cx;
    // This check guarantees that the bare "..." left when every character has been cut still fits.
    if (margin + ellipsis > width) return {};
    std::string s = text;
    while (!s.empty() && !fits(s, ellipsis)) {
        if (s.back() == '}') {
            // For "T_{max}" the brace is at 2; the text before it is "T_", whose last character
            // starts at 1, so "T" remains.
            const std::size_t open = s.rfind('{');
            // The group goes whole, with the character before it.
            s = (open == std::string::npos || open == 0)
                    ? std::string()
                    : s.substr(0, LastCharacterStart(s.substr(0, open)));
        } else {
            s.erase(LastCharacterStart(s));
        }
    }
    return s + "...";
}

int CListHeaderCtrl::ItemAtPoint(CPoint client) const {
    int left = 0;
    for (int i = 0, n = GetItemCount(); i < n; ++i) {
        HDITEM item;
        item.mask = HDI_WIDTH;
        if (!GetItem(i, &item)) continue;
        const int right = left + item.cxy;
        // Zero width marks a hidden column and is never hit. With widths 50, 0 and 30, x = 50
        // gives item 0 and x = 51 gives item 2.
        if (client.x >= left && client.x <= right && item.cxy > 0) return i;
        left = right;
    }
    return -1;
}

void CListHeaderCtrl::DrawItem(DRAWITEMSTRUCT* item) {
    if (item == nullptr || item->surface == nullptr) return;
    CDC dc;
    dc.AttachSurface(item->surface);
    CRect r = item->rcItem;
    dc.FillSolidRect(&r, GetSysColor(COLOR_BTNFACE));
    const COLORREF oldText = dc.SetTextColor(GetSysColor(COLOR_WINDOWTEXT));
    const int oldMode = dc.SetBkMode(TRANSPARENT);
    const std::string title =
        titleOf ? titleOf(static_cast<LPARAM>(item->itemData)) : std::string();
    const std::string shown = FitText(dc, title, r.Width(), 2 * kTextInset);
    const CSize size = MeasureFormattedText(dc, shown);
    // The first column is left-aligned and the others right-aligned, as InsertColumns sets up the
    // list. With a right edge of 300 and a text 40 wide, drawing starts at 254.
    const int x = item->itemID == 0 ? r.left + kTextInset : r.right - kTextInset - size.cx;
    DrawBitmapText(dc, x, r.top + 1, shown);
    if (item->itemState & ODS_SELECTED) {
        CRect focus = r;
        focus.DeflateRect(2, 2);
        dc.DrawFocusRect(&focus);
    }
    dc.SetTextColor(oldText);
    dc.SetBkMode(oldMode);
}

bool CListHeaderCtrl::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    if (message == WM_NOTIFY && lParam != 0 &&
        reinterpret_cast<const NMHDR*>(lParam)->code == NM_RCLICK) {
        // The hit test needs header coordinates and the menu needs screen coordinates, so both are
        // kept.
        const CPoint screen = GetCursorPos();
        CPoint client = screen;
        ScreenToClient(&client);
        const int index = ItemAtPoint(client);
        if (index >= 0 && onRightClick) onRightClick(index, screen);
        if (result != nullptr) *result = 1;
        return true;
    }
    return CHeaderCtrl::OnChildNotify(message, wParam, lParam, result);
}

LRESULT CListHeaderCtrl::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == HDM_LAYOUT && lParam != 0) {
        // The base call fills in the layout first. Then the header's height and the top of the row
        // area grow by the same amount, so a header of 20 becomes 25 and the rows start right
        // below it.
        const LRESULT done = CHeaderCtrl::WindowProc(message, wParam, lParam);
        auto* layout = reinterpret_cast<HDLAYOUT*>(lParam);
        if (layout->prc != nullptr) layout->prc->top += kTaller;
        if (layout->pwpos != nullptr) layout->pwpos->cy += kTaller;
        return done;
    }
    return CHeaderCtrl::WindowProc(message, wParam, lParam);
}

}  // namespace ShowSpace
