/*
 * Paints the rows of a report list itself, because the list is created owner-drawn. The parent's
 * WM_DRAWITEM comes back through OnChildNotify to DrawItem, which prepares a context, reads the
 * item with ReadRow and hands the copy to DrawRow. DrawRow sees only that copy and the view's own
 * fields: colours, state image width and client width. WindowProc and OnSize keep those fields up
 * to date, so a message that changes one of them has to pass through there before the next paint.
 */
#include "views/list_view_ex.h"

#include <algorithm>

#include "platform/win/controls.h"
#include "platform/win/dc.h"
#include "platform/win/image_list.h"
#include "views/view_hooks.h"

namespace {

constexpr const char* kEllipsis = "...";

// The start of the UTF-8 character before `end`.
std::size_t PreviousCharacter(std::string_view text, std::size_t end) {
    // Steps back over UTF-8 continuation bytes (10xxxxxx) to a lead byte. With the bytes 61 C3 A9
    // and end 3, A9 is passed over and C3 stops the loop, so the result is 1 and the two-byte
    // character is dropped whole. An `end` of 0 gives 0.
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
    // LVS_OWNERDRAWFIXED makes the list ask for its rows by WM_DRAWITEM; without it DrawItem would
    // not be reached. Both bits are added to whatever style the caller passes.
    if (!CCtrlView::CreateView(parent, doc, id, style | LVS_REPORT | LVS_OWNERDRAWFIXED, rect))
        return false;
    // The first argument is the mask of bits to change, so other extended styles stay as they are.
    SendMessage(LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_FULLROWSELECT, LVS_EX_FULLROWSELECT);
    return true;
}

// Works from the end towards the start, one character at a time, and measures again after each
// cut. Example with a font of 7 pixels per character, column width 50 and offset 4: "abcdefgh"
// needs 60, the ellipsis counts 28, three characters need 53 and two need 46, so the result is
// "ab...".
std::string CListViewEx::ShortenText(CDC& dc, std::string_view text, int columnWidth, int offset) {
    const std::string_view limited = text.substr(0, std::min(text.size(), kMaxText - 1));
    if (dc.GetTextExtent(limited).cx + offset <= columnWidth) return std::string(limited);
    // The ellipsis is measured with one more character, as the zero that
    // ends it once counted.
    const int ellipsis = dc.GetTextExtent("...x").cx;
    // Tested before the loop, so a column too narrow for the dots shows nothing and does not spill
    // into its neighbour.
    if (ellipsis + offset > columnWidth) return std::string();
    std::size_t end = limited.size();
    while (end > 0) {
        end = PreviousCharacter(limited, end);
        if (dc.GetTextExtent(limited.substr(0, end)).cx + ellipsis + offset <= columnWidth) break;
    }
    // When no character fits beside the dots, `end` has reached 0 and the dots stand alone.
    return std::string(limited.substr(0, end)) + kEllipsis;
}

void CListViewEx::DrawRow(CDC& dc, const Row& row, const CRect& rect, bool listHasFocus,
                          int iconLeft) const {
    const bool showAlways = (GetStyle() & LVS_SHOWSELALWAYS) != 0;
    // A drop target is highlighted even without the focus; an ordinary selection needs the focus
    // or LVS_SHOWSELALWAYS.
    const bool highlighted = ((listHasFocus || showAlways) && row.selected) || row.dropHighlighted;
    CRect full = rect;
    // Only the filled and focused rectangle is widened. `rect` stays as it was, so the cells keep
    // their column positions, and a row already wider than the client is not cut.
    if (clientWidthSelection && full.right < clientWidth) full.right = clientWidth;
    COLORREF oldText = 0, oldBack = 0;
    if (highlighted) {
        // The previous colours are kept because the context belongs to the caller; they are put
        // back at the end under the same condition.
        oldText = dc.SetTextColor(GetSysColor(COLOR_HIGHLIGHTTEXT));
        oldBack = dc.SetBkColor(GetSysColor(COLOR_HIGHLIGHT));
        dc.FillSolidRect(&full, GetSysColor(COLOR_HIGHLIGHT));
    } else {
        dc.FillSolidRect(&full, textBackground);
    }
    if (row.stateImage > 0) {
        const auto* states = reinterpret_cast<const CImageList*>(
            SendMessage(LVM_GETIMAGELIST, static_cast<WPARAM>(LVSIL_STATE)));
        if (states != nullptr)
            states->Draw(&dc, row.stateImage - 1, POINT{rect.left - stateImageOffset, rect.top},
                         ILD_TRANSPARENT);
    }
    if (row.image >= 0) {
        const auto* small = reinterpret_cast<const CImageList*>(
            SendMessage(LVM_GETIMAGELIST, static_cast<WPARAM>(LVSIL_SMALL)));
        // An index beyond the list draws no picture, and the texts still follow.
        if (small != nullptr && row.image < small->GetImageCount()) {
            // Centres the picture in the row: a 16-pixel picture in a 20-pixel row starts 2 pixels
            // down.
            const int top = rect.top + (rect.Height() - small->GetIconSize().cy) / 2;
            small->Draw(&dc, row.image, POINT{iconLeft, top}, ILD_TRANSPARENT);
        }
    }
    const UINT flags = DT_LEFT | DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_NOCLIP;
    int left = rect.left;
    for (std::size_t column = 0; column < row.texts.size(); ++column) {
        // A text without a matching width gets a cell of width 0, so `texts` may be longer than
        // `widths` without reading past its end.
        const int width = column < row.widths.size() ? row.widths[column] : 0;
        CRect cell(left, rect.top, left + width, rect.bottom);
        left += width;
        if (column == 0) {
            cell.right -= stateImageOffset;
            // The offset 4 is the sum of the 2-pixel insets on both sides below; the other columns
            // use 12 for 6 and 6. Change an inset and its offset together, or texts will be
            // shortened at the wrong width.
            const std::string shown = ShortenText(dc, row.texts[0], cell.Width(), 4);
            CRect text(cell.left + 2, cell.top, cell.right - 2, cell.bottom);
            dc.DrawText(shown, &text, flags);
            continue;
        }
        if (row.texts[column].empty()) continue;
        const std::string shown = ShortenText(dc, row.texts[column], cell.Width(), 12);
        UINT align = DT_LEFT;
        // Right or centre alignment applies only to a text shown whole. A shortened one stays
        // left-aligned, so its beginning stays at the cell's left edge.
        if (shown == row.texts[column] && column < row.formats.size()) {
            if (row.formats[column] == LVCFMT_RIGHT) align = DT_RIGHT;
            if (row.formats[column] == LVCFMT_CENTER) align = DT_CENTER;
        }
        CRect text(cell.left + 6, cell.top, cell.right - 6, cell.bottom);
        dc.DrawText(shown, &text, (flags & ~DT_LEFT) | align);
    }
    // Drawn after the texts and over the widened rectangle, so the fill cannot cover it.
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
    // The hook may be unset, in which case no tool bar is asked for. GetContextBarId is virtual,
    // so a derived table gets its own bar here.
    if (const auto& show = GetViewHooks().showContextBar) show(GetContextBarId());
}

void CListViewEx::OnUpdate(CView* sender, std::intptr_t hint, void* object) {
    CCtrlView::OnUpdate(sender, hint, object);
}

// Copies everything DrawRow needs out of the control. `texts`, `widths` and `formats` grow by one
// entry together, so the same index means the same column in all three.
CListViewEx::Row CListViewEx::ReadRow(int index) const {
    Row row;
    const UINT state = static_cast<UINT>(
        SendMessage(LVM_GETITEMSTATE, static_cast<WPARAM>(index), static_cast<LPARAM>(~0u)));
    row.selected = (state & LVIS_SELECTED) != 0;
    row.focused = (state & LVIS_FOCUSED) != 0;
    row.dropHighlighted = (state & LVIS_DROPHILITED) != 0;
    // The state image number sits in bits 12 to 15 of the item state: 0x2000 gives 2, and 0 means
    // no picture.
    row.stateImage = static_cast<int>((state & LVIS_STATEIMAGEMASK) >> 12);
    // Without a small image list the item is not asked for its picture, and `image` keeps its -1.
    if (SendMessage(LVM_GETIMAGELIST, static_cast<WPARAM>(LVSIL_SMALL)) != 0) {
        LVITEM image;
        image.mask = LVIF_IMAGE;
        image.iItem = index;
        image.iImage = -1;
        if (SendMessage(LVM_GETITEM, 0, reinterpret_cast<LPARAM>(&image)) != 0)
            row.image = image.iImage;
    }
    // No column count is asked for: the first index for which LVM_GETCOLUMN fails ends the loop.
    for (int column = 0;; ++column) {
        LVCOLUMN info;
        info.mask = LVCF_FMT | LVCF_WIDTH;
        if (SendMessage(LVM_GETCOLUMN, static_cast<WPARAM>(column),
                        reinterpret_cast<LPARAM>(&info)) == 0)
            break;
        char buffer[kMaxText] = {};
        LVITEM text;
        text.iSubItem = column;
        text.pszText = buffer;
        text.cchTextMax = static_cast<int>(kMaxText);
        const auto length = static_cast<std::size_t>(SendMessage(
            LVM_GETITEMTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&text)));
        // The reported length is held to 259, the buffer less its closing zero, so the string
        // cannot be built from bytes outside the buffer.
        row.texts.emplace_back(buffer, std::min(length, kMaxText - 1));
        row.widths.push_back(info.cx);
        row.formats.push_back(info.fmt);
    }
    if (row.texts.empty()) {
        // A list without columns shows its labels only.
        char buffer[kMaxText] = {};
        LVITEM text;
        text.pszText = buffer;
        text.cchTextMax = static_cast<int>(kMaxText);
        SendMessage(LVM_GETITEMTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&text));
        row.texts.emplace_back(buffer);
        CRect client;
        GetClientRect(&client);
        row.widths.push_back(client.Width());
        row.formats.push_back(LVCFMT_LEFT);
    }
    return row;
}

void CListViewEx::DrawItem(const DRAWITEMSTRUCT& item) {
    if (item.surface == nullptr) return;
    const int index = static_cast<int>(item.itemID);
    // LVM_GETITEMRECT reads the wanted part from the rectangle's `left` field, which is why the
    // code LVIR_LABEL goes in there before the call overwrites it.
    CRect label(LVIR_LABEL, 0, 0, 0);
    if (SendMessage(LVM_GETITEMRECT, static_cast<WPARAM>(index),
                    reinterpret_cast<LPARAM>(&label)) == 0)
        return;
    // A row can be asked for before the first OnSize has stored a width, so it is fetched here and
    // then kept.
    if (clientWidth <= 0) {
        CRect client;
        GetClientRect(&client);
        clientWidth = client.Width();
    }
    CDC dc;
    dc.AttachSurface(item.surface);
    // The rows are drawn in the list's font, the one its columns are
    // measured in.
    if (auto* font = reinterpret_cast<CFont*>(SendMessage(WM_GETFONT)))
        if (font->IsCreated()) dc.SelectObject(font);
    // The context is new for each row, so colours and background mode have to be set each time.
    dc.SetTextColor(textColour);
    dc.SetBkColor(textBackground);
    dc.SetBkMode(TRANSPARENT);
    // The row runs from the label's left edge to the item's right edge.
    const CRect rect(label.left, item.rcItem.top, item.rcItem.right, item.rcItem.bottom);
    CRect icon(LVIR_ICON, 0, 0, 0);
    const bool hasIcon = SendMessage(LVM_GETITEMRECT, static_cast<WPARAM>(index),
                                     reinterpret_cast<LPARAM>(&icon)) != 0;
    DrawRow(dc, ReadRow(index), rect, GetFocus() == this, hasIcon ? icon.left : label.left);
}

bool CListViewEx::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    if (message == WM_DRAWITEM && lParam != 0) {
        const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
        // Only this list's own items are taken. Everything else goes on to the base class.
        if (item->CtlType == ODT_LISTVIEW && item->hwndItem == m_hWnd) {
            DrawItem(*item);
            if (result != nullptr) *result = 1;
            return true;
        }
    }
    return CCtrlView::OnChildNotify(message, wParam, lParam, result);
}

// Watches the messages that change how rows look. The image list message is noted and still passed
// on, while the colour messages end here and repaint the list.
LRESULT CListViewEx::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case LVM_SETIMAGELIST:
            if (wParam == static_cast<WPARAM>(LVSIL_STATE)) {
                const auto* list = reinterpret_cast<const CImageList*>(lParam);
                // Taking the state list away resets the offset to 0, so no room is kept for its
                // pictures.
                stateImageOffset = list != nullptr ? list->GetIconSize().cx : 0;
            }
            break;
        case LVM_SETTEXTCOLOR:
        case LVM_SETTEXTBKCOLOR:
        case LVM_SETBKCOLOR: {
            // The rows are painted here, so the colours are kept here.
            const auto colour = static_cast<COLORREF>(lParam);
            if (message == LVM_SETTEXTCOLOR) textColour = colour;
            if (message == LVM_SETTEXTBKCOLOR) textBackground = colour;
            if (message == LVM_SETBKCOLOR) background = colour;
            Invalidate(false);
            return 1;
        }
        default:
            break;
    }
    return CCtrlView::WindowProc(message, wParam, lParam);
}
