/*
 * Sizes and paints list items whose texts carry the formatted-text markup. OnChildNotify hands
 * WM_MEASUREITEM to MeasureItem and WM_DRAWITEM to DrawItem and leaves other messages to CListBox.
 * Both fetch the markup by itemID at the time of the message, so no layout is kept between
 * measuring and drawing.
 */
#include "ui/list_box_fmt.h"

#include "platform/win/dc.h"
#include "ui/formatted_text.h"

bool CListBoxFmt::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
    return CListBox::Create(style | LBS_OWNERDRAWVARIABLE, rect, parent, id);
}

void CListBoxFmt::MeasureItem(MEASUREITEMSTRUCT* item) {
    if (item == nullptr) return;
    CBitmapControl render;
    const CRect bounds = render.Render(GetText(static_cast<int>(item->itemID)));
    // The rectangle's top offset of 3 cancels out in Height(), which leaves the text height; the
    // minimum of 1 rules out a row without height.
    item->itemHeight = static_cast<UINT>(std::max(1, bounds.Height()));
}

void CListBoxFmt::DrawItem(DRAWITEMSTRUCT* item) {
    if (item == nullptr || item->surface == nullptr) return;
    CDC dc;
    dc.AttachSurface(item->surface);
    const CRect area(item->rcItem);
    // A focus rectangle inverts the pixels under it, so the same call shows the frame and takes it
    // away again; the item must not be refilled here.
    if (item->itemAction == ODA_FOCUS) {
        dc.DrawFocusRect(&area);
        return;
    }
    if ((item->itemAction & (ODA_DRAWENTIRE | ODA_SELECT)) == 0) return;
    const bool selected = (item->itemState & ODS_SELECTED) != 0;
    const bool disabled = (item->itemState & ODS_DISABLED) != 0;
    const int saved = dc.SaveDC();
    dc.FillSolidRect(&area, GetSysColor(selected ? COLOR_HIGHLIGHT : COLOR_WINDOW));
    dc.SetBkMode(TRANSPARENT);
    dc.SetTextColor(GetSysColor(disabled   ? COLOR_GRAYTEXT
                                : selected ? COLOR_HIGHLIGHTTEXT
                                           : COLOR_WINDOWTEXT));
    CBitmapControl::DrawFormattedText(GetText(static_cast<int>(item->itemID)), &dc, area.left,
                                      area.top);
    if ((item->itemAction & ODA_DRAWENTIRE) != 0 && (item->itemState & ODS_FOCUS) != 0)
        dc.DrawFocusRect(&area);
    dc.RestoreDC(saved);
}

bool CListBoxFmt::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    if (message == WM_MEASUREITEM) {
        MeasureItem(reinterpret_cast<MEASUREITEMSTRUCT*>(lParam));
        return true;
    }
    if (message == WM_DRAWITEM) {
        DrawItem(reinterpret_cast<DRAWITEMSTRUCT*>(lParam));
        return true;
    }
    return CListBox::OnChildNotify(message, wParam, lParam, result);
}
