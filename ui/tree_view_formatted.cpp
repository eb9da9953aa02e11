/*
 * Draws tree labels as formatted text over the control's own painting and adds multi-selection,
 * copying and dragging to a control that by itself selects one item. Labels, images and colours
 * come from the provider, which also supplies the copied text for CF_TEXT and the registered "Csv"
 * format. The TVIS_SELECTED bits in the tree are the selection itself: TVN_SELCHANGING notes the
 * old bits, TVN_SELCHANGED corrects what the control did, and GetSelectedItems reads them back for
 * redraw, copy and drag. The fonts are made on first use and shared by items, tips and drag image.
 */
#include "ui/tree_view_formatted.h"

#include <algorithm>
#include <functional>
#include <set>

#include "base/numeric.h"
#include "base/text_utils.h"
#include "platform/clipboard_format.h"
#include "platform/win/dc.h"
#include "platform/win/menu.h"
#include "platform/win/surface.h"
#include "ui/formatted_text.h"

namespace {

// The one place labels are drawn: formatted text in the context's font
// (the context is its own reference), at (x, y) as the top-left corner.
void DrawLabel(std::string_view markup, CDC& dc, int x, int y) {
    CBitmapControl::DrawFormattedText(markup, &dc, x, y, &dc);
}

// The rendered height of a formatted sample measured with `dc`.
int RenderedHeight(std::string_view sample, CDC& dc) {
    CBitmapControl control;
    return control.Render(sample, &dc).Height();
}

// The items shown, in display order.
std::vector<HTREEITEM> ShownItems(CTreeCtrl& tree) {
    std::vector<HTREEITEM> items;
    // Items under a collapsed parent are passed over; an empty tree gives an empty list.
    for (HTREEITEM h = tree.GetRootItem(); h != nullptr; h = tree.GetNextVisibleItem(h))
        items.push_back(h);
    return items;
}

// Every item, shown or not.
void ForEachItem(CTreeCtrl& tree, HTREEITEM first, const std::function<void(HTREEITEM)>& visit) {
    // A parent is visited before its children, and the next sibling is read after the visit, so
    // `visit` must not delete the item. The recursion goes as deep as the tree.
    for (HTREEITEM h = first; h != nullptr; h = tree.GetNextSiblingItem(h)) {
        visit(h);
        ForEachItem(tree, tree.GetChildItem(h), visit);
    }
}

bool IsSelected(CTreeCtrl& tree, HTREEITEM item) {
    // A null item counts as not selected, so the missing old item of a first selection can be
    // passed in.
    return item != nullptr && (tree.GetItemState(item, TVIS_SELECTED) & TVIS_SELECTED) != 0;
}

void SetSelected(CTreeCtrl& tree, HTREEITEM item, bool selected) {
    if (IsSelected(tree, item) != selected)
        tree.SetItemState(item, selected ? TVIS_SELECTED : 0, TVIS_SELECTED);
}

ClipboardBytes Terminated(const std::string& text) {
    ClipboardBytes bytes(text.begin(), text.end());
    // Clipboard text has to end with a zero byte; without it a reader of CF_TEXT would run past
    // the data.
    bytes.push_back(0);
    return bytes;
}

}  // namespace

// ---------------------------------------------------------------------------
// Texts.

char ListSeparator() { return ','; }

std::string QuoteCsvField(std::string_view field, char separator) {
    // The length 4 keeps the closing zero out of the search. A plain field passes unchanged, while
    // a,"b" becomes "a,""b""": inner quotes doubled, the whole in quotes.
    const char special[] = {separator, '"', '\r', '\n', '\0'};
    if (field.find_first_of(std::string_view(special, 4)) == std::string_view::npos)
        return std::string(field);
    std::string quoted = "\"";
    for (char c : field) {
        if (c == '"') quoted += '"';
        quoted += c;
    }
    quoted += '"';
    return quoted;
}

// A negative selected image means the item has none of its own and shows `image` in both states.
CTreeItemFormatted::CTreeItemFormatted(std::intptr_t owner, std::string name, std::string qualifier,
                                       double value, std::string unit, std::string comment,
                                       int image, int selectedImage)
    : m_owner(owner),
      m_strName(std::move(name)),
      m_strQualifier(std::move(qualifier)),
      m_dValue(value),
      m_strUnit(std::move(unit)),
      m_strComment(std::move(comment)),
      m_nImage(image),
      m_nSelectedImage(selectedImage < 0 ? image : selectedImage) {}

// Format 0 is for display, CF_TEXT gives tabs, and another format gives CSV. With name N,
// qualifier Q, value text v, unit U and comment C, display yields N Q = v U (C) and CSV yields
// N,Q,v,U,(C). An absent field after the name is dropped with its separator, so it leaves no empty
// column.
void CTreeItemFormatted::GetText(std::string& text, bool strip, UINT format) const {
    const bool display = format == 0;
    const bool csv = !display && format != CF_TEXT;
    const std::string separator = format == CF_TEXT ? std::string("\t")
                                  : display         ? std::string(" ")
                                                    : std::string(1, ListSeparator());
    // Each field is stripped before it is quoted, so that a quote is only
    // ever the field's own.
    const auto field = [&](std::string value) {
        if (strip) StripFormatting(value);
        return csv ? QuoteCsvField(value, separator[0]) : value;
    };
    text = field(m_strName);
    // With name, qualifier and comment all empty the result stays empty, even when there is a
    // value.
    if (m_strName.empty() && m_strQualifier.empty() && m_strComment.empty()) return;
    if (!m_strQualifier.empty()) text += separator + field(m_strQualifier);
    // The unit belongs to the value and is left out with it.
    if (m_dValue != kNoValue) {
        text += separator;
        if (display) text += "= ";
        text += field(NumberToFixedText(m_dValue, -9, 5));
        if (!m_strUnit.empty()) text += separator + field(m_strUnit);
    }
    // The brackets are added before quoting, so in CSV the comment a,b becomes "(a,b)" with the
    // quotes outside.
    if (!m_strComment.empty()) text += separator + field("(" + m_strComment + ")");
}

// ---------------------------------------------------------------------------
// The view's own provider.

void CItemInfoProviderIntrinsic::GetLabel(std::string& label, HTREEITEM item) {
    label = m_pTree->GetItemText(item);
}

void CItemInfoProviderIntrinsic::GetItemText(std::string& text, HTREEITEM item, bool strip,
                                             UINT format) {
    GetLabel(text, item);
    if (strip) StripFormatting(text);
    if (format != 0 && format != CF_TEXT) text = QuoteCsvField(text, ListSeparator());
}

// Expanding or collapsing makes no difference here: the images the item already has are returned,
// so setting them again on TVN_ITEMEXPANDING changes nothing.
int CItemInfoProviderIntrinsic::GetImage(HTREEITEM item, bool, int* selectedImage) {
    int image = 0, selected = 0;
    m_pTree->GetItemImage(item, image, selected);
    if (selectedImage != nullptr) *selectedImage = selected;
    return image;
}

void CItemInfoProviderIntrinsic::GetColors(CItemColors& colours, HTREEITEM item) {
    const COLORREF text = m_pTree->GetTextColor();
    const COLORREF back = m_pTree->GetBkColor();
    // The control answers CLR_INVALID while it uses the system colour, so that colour is looked up
    // instead.
    colours.m_crText = text != CLR_INVALID ? text : GetSysColor(COLOR_WINDOWTEXT);
    colours.m_crBack = back != CLR_INVALID ? back : GetSysColor(COLOR_WINDOW);
    const UINT state = m_pTree->GetItemState(item, TVIS_SELECTED | TVIS_BOLD);
    if (state & TVIS_SELECTED) colours.m_crText = GetSysColor(COLOR_HIGHLIGHTTEXT);
    colours.m_nFlags = (state & TVIS_BOLD) ? CItemColors::kBold : 0;
}

// ---------------------------------------------------------------------------
// The label edit.

bool CLabelEdit::PreTranslateMessage(MSG* msg) {
    if (msg->message == WM_KEYDOWN && msg->hwnd == m_hWnd) {
        switch (msg->wParam) {
            case VK_RETURN:
            case VK_ESCAPE:
            case VK_DELETE:
                // Sent straight to the edit and reported as handled, so that no accelerator
                // further along takes the key first.
                SendMessage(WM_KEYDOWN, msg->wParam, msg->lParam);
                return true;
            case VK_UP:
            case VK_DOWN:
                // The edit is first ended as Return would end it; the arrow message itself then
                // takes the usual route.
                SendMessage(WM_KEYDOWN, VK_RETURN, msg->lParam);
                break;
            default:
                break;
        }
    }
    return CEdit::PreTranslateMessage(msg);
}

// ---------------------------------------------------------------------------
// Ranges.

void SelectTreeRange(CTreeCtrl& tree, HTREEITEM first, HTREEITEM second) {
    // Positions are indexes in display order. With A, B, C, D shown, first = C and second = A give
    // 2 and 0, are swapped, and mark A to C. If one of the two is not shown, the range is just the
    // other; if neither is, the range is empty and the whole tree is deselected.
    const std::vector<HTREEITEM> shown = ShownItems(tree);
    const auto position = [&shown](HTREEITEM item) {
        const auto it = std::find(shown.begin(), shown.end(), item);
        return it != shown.end() ? static_cast<int>(it - shown.begin()) : -1;
    };
    int from = position(first), to = position(second);
    if (from < 0) from = to;
    if (to < 0) to = from;
    if (from > to) std::swap(from, to);
    std::set<HTREEITEM> range;
    if (from >= 0)
        for (int i = from; i <= to; ++i) range.insert(shown[static_cast<std::size_t>(i)]);
    // Items outside the range lose their mark even inside collapsed
    // branches, so that no hidden item stays selected.
    ForEachItem(tree, tree.GetRootItem(),
                [&](HTREEITEM h) { SetSelected(tree, h, range.count(h) != 0); });
}

// ---------------------------------------------------------------------------
// The drop target on the view.

DROPEFFECT CTreeViewFormatted::COleTarget::OnDragEnter(CWnd*, COleDataObject*, DWORD, CPoint) {
    return DROPEFFECT_NONE;
}

DROPEFFECT CTreeViewFormatted::COleTarget::OnDragOver(CWnd*, COleDataObject*, DWORD, CPoint) {
    return DROPEFFECT_NONE;
}

void CTreeViewFormatted::COleTarget::OnDragLeave(CWnd*) {}

bool CTreeViewFormatted::COleTarget::OnDrop(CWnd*, COleDataObject*, DROPEFFECT, CPoint) {
    return false;
}

// ---------------------------------------------------------------------------
// CTreeViewFormatted.

CTreeViewFormatted::CTreeViewFormatted()
    : CCtrlView("SysTreeView32"), m_toolTip(*this), m_dropTarget(this), m_ownProvider(&m_tree) {
    m_colours.TakeFromSystem();
}

CTreeViewFormatted::~CTreeViewFormatted() {
    // Covers a view that goes without OnDestroy having run; the target is a member and must not
    // stay registered after this object.
    m_dropTarget.Revoke();
    m_tree.m_hWnd = nullptr;
}

CTreeCtrl& CTreeViewFormatted::GetTreeCtrl() {
    m_tree.m_hWnd = m_hWnd;
    return m_tree;
}

bool CTreeViewFormatted::PreCreateWindow(DWORD&) { return true; }

bool CTreeViewFormatted::CreateView(CWnd* parent, CDocument* doc, UINT id, DWORD style,
                                    const RECT& rect) {
    if (!PreCreateWindow(style)) return false;
    if (!CCtrlView::CreateView(parent, doc, id, style, rect)) return false;
    // m_ownProvider works on m_tree directly, without calling GetTreeCtrl, so the handle is put in
    // place as soon as the window exists.
    GetTreeCtrl();
    return true;
}

void CTreeViewFormatted::OnInitialUpdate() {
    CCtrlView::OnInitialUpdate();
    // The base runs on each call, the set-up below just once, so rows, tips and drop target are
    // not set up twice.
    if (m_bInitialised) return;
    m_bInitialised = true;
    CTreeCtrl& tree = GetTreeCtrl();
    {
        // Rows tall enough for a label with a subscript and a superscript.
        CClientDC dc(this);
        const int rendered = RenderedHeight("H{-y}{+2}", dc);
        // Rows only grow. DrawItem puts the text 2 pixels below the row's top, hence the + 2: a
        // sample 20 high in rows of 16 makes them 22.
        tree.SetItemHeight(std::max(tree.GetItemHeight(), rendered + 2));
    }
    // The tree's tips show the formatted label.
    if (CWnd* tips = tree.GetToolTips(); tips != nullptr && m_toolTip.m_hWnd == nullptr)
        m_toolTip.SubclassWindow(tips->m_hWnd);
    m_nCsvFormat = RegisterClipboardFormat("Csv");
    m_fontRecord = LOGFONT{};
    m_bFontsMade = false;
    m_dropTarget.Register(this);
}

void CTreeViewFormatted::OnDestroy() {
    // Comes before the base call because the registration is tied to the window handle, which
    // should still be valid.
    m_dropTarget.Revoke();
    CCtrlView::OnDestroy();
}

void CTreeViewFormatted::GetItemColors(CItemColors& colours, HTREEITEM item) {
    colours.m_crText = GetSysColor(COLOR_WINDOWTEXT);
    colours.m_crBack = GetSysColor(COLOR_WINDOW);
    colours.m_nFlags =
        (GetTreeCtrl().GetItemState(item, TVIS_BOLD) & TVIS_BOLD) ? CItemColors::kBold : 0;
}

void CTreeViewFormatted::SetItemColors(HTREEITEM item, const CItemColors& colours) {
    // Of `colours` just the bold flag is used; it is kept as the item's state, where GetItemColors
    // reads it back.
    GetTreeCtrl().SetItemState(item, (colours.m_nFlags & CItemColors::kBold) ? TVIS_BOLD : 0,
                               TVIS_BOLD);
}

bool CTreeViewFormatted::AttachLabelEdit() {
    CWnd* edit = GetTreeCtrl().GetEditControl();
    if (edit == nullptr) return false;
    // The control makes a new edit window for each label edit, so an attachment is recognised by
    // its handle and an earlier one is released first. Calling this again during the same edit
    // changes nothing.
    if (m_labelEdit.m_hWnd == edit->m_hWnd) return true;
    if (m_labelEdit.m_hWnd != nullptr) m_labelEdit.UnsubclassWindow();
    return m_labelEdit.SubclassWindow(edit->m_hWnd);
}

// ---- Selection ----

std::vector<HTREEITEM> CTreeViewFormatted::GetSelectedItems() {
    CTreeCtrl& tree = GetTreeCtrl();
    std::vector<HTREEITEM> selected;
    // Display order sets the line order of a copy and the stacking of the drag image. Selected
    // items inside collapsed branches are not reported.
    for (HTREEITEM h : ShownItems(tree))
        if (IsSelected(tree, h)) selected.push_back(h);
    return selected;
}

void CTreeViewFormatted::OnSelChanged(const NMTREEVIEW& info) {
    CTreeCtrl& tree = GetTreeCtrl();
    const HTREEITEM newItem = info.itemNew.hItem;
    const HTREEITEM oldItem = info.itemOld.hItem;
    // The control has already moved its single selection by now, so the earlier marks come from
    // what TVN_SELCHANGING recorded: bit 0 for the old item, bit 16 for the new one.
    const bool oldWasSelected = (m_nSelChangeFlags & 0x1) != 0;
    const bool newWasSelected = (m_nSelChangeFlags & 0x10000) != 0;
    // A change made by code moves just the anchor; the marks stay as the control set them.
    if (info.action != TVC_BYMOUSE && info.action != TVC_BYKEYBOARD) {
        m_hAnchor = newItem;
        return;
    }
    if (IsKeyDown(VK_SHIFT)) {
        // A range from an anchor that is gone (or hidden) is the new item.
        if (m_hAnchor == nullptr) m_hAnchor = newItem;
        // The anchor is not moved, so further Shift clicks stretch or shrink the range from the
        // same item.
        SelectTreeRange(tree, m_hAnchor, newItem);
    } else if (IsKeyDown(VK_CONTROL)) {
        // Toggles the new item and gives the old one its mark back. With A selected, Ctrl+click on
        // B leaves only B marked by the control; the flags are 0x1, so B is selected and A
        // restored. With both selected and B current, Ctrl+click on A has 0x10001: A is cleared
        // and B stays.
        if (newItem != nullptr) SetSelected(tree, newItem, !newWasSelected);
        if (oldItem != nullptr && oldItem != newItem) SetSelected(tree, oldItem, oldWasSelected);
        // The item clicked last with Ctrl is where a Shift range starts.
        m_hAnchor = newItem;
    } else {
        m_hAnchor = newItem;
        // The control takes the mark only from the item that was current, so the rest of a former
        // multi-selection is cleared here.
        ForEachItem(tree, tree.GetRootItem(),
                    [&](HTREEITEM h) { SetSelected(tree, h, h == newItem); });
    }
    RedrawSelectedItems();
}

void CTreeViewFormatted::RedrawSelectedItems() {
    CTreeCtrl& tree = GetTreeCtrl();
    for (HTREEITEM h : GetSelectedItems()) {
        CRect r;
        if (tree.GetItemRect(h, &r, true)) InvalidateRect(&r, true);
    }
    UpdateWindow();
}

// ---- Copy data ----

ClipboardBytes CTreeViewFormatted::GetCopyData(UINT format) {
    std::string all;
    bool first = true;
    for (HTREEITEM h : GetSelectedItems()) {
        std::string text;
        GetProvider().GetItemText(text, h, true, format);
        // The flag decides on the line break, not all.empty(), so an empty first text keeps its
        // line. The last line gets no break, and no selection at all yields a single zero byte.
        if (!first) all += "\r\n";
        all += text;
        first = false;
    }
    return Terminated(all);
}

void CTreeViewFormatted::FillCopyData(COleDataSource& source) {
    // Registering the same name again yields the same number, so a copy made before
    // OnInitialUpdate works too.
    if (m_nCsvFormat == 0) m_nCsvFormat = RegisterClipboardFormat("Csv");
    source.CacheGlobalData(CF_TEXT, GetCopyData(CF_TEXT));
    source.CacheGlobalData(m_nCsvFormat, GetCopyData(m_nCsvFormat));
}

bool CTreeViewFormatted::CopyToClipboard() {
    // Checked first, so that a copy with nothing selected leaves the clipboard's contents alone.
    if (GetSelectedItems().empty()) return false;
    COleDataSource source;
    FillCopyData(source);
    return source.SetClipboard();
}

bool CTreeViewFormatted::OnCmdMsg(UINT id, int code, void* extra, void* handlerInfo) {
    if (id == ID_EDIT_COPY) {
        CWnd* edit = GetTreeCtrl().GetEditControl();
        if (code == CN_COMMAND) {
            // A label being edited takes precedence: the edit's selected text is copied, not the
            // tree items.
            if (edit != nullptr) {
                edit->SendMessage(WM_COPY);
            } else {
                CopyToClipboard();
            }
            return true;
        }
        if (code == CN_UPDATE_COMMAND_UI && extra != nullptr) {
            bool enable = false;
            if (edit != nullptr) {
                DWORD start = 0, end = 0;
                edit->SendMessage(EM_GETSEL, reinterpret_cast<WPARAM>(&start),
                                  reinterpret_cast<LPARAM>(&end));
                enable = start != end;
            } else {
                enable = !GetSelectedItems().empty();
            }
            static_cast<CCmdUI*>(extra)->Enable(enable);
            return true;
        }
    }
    return CCtrlView::OnCmdMsg(id, code, extra, handlerInfo);
}

// ---- Drawing ----

void CTreeViewFormatted::MakeFonts(CDC& dc) {
    // Derived from the font selected in `dc`, so the caller has to select the tree's font
    // beforehand. The two fonts differ just in weight.
    LOGFONT lf = dc.GetCurrentFontValue();
    LOGFONT system;
    if (auto* font = dynamic_cast<CFont*>(GetStockObject(SYSTEM_FONT))) font->GetLogFont(&system);
    lf.lfCharSet = system.lfCharSet;
    lf.lfOutPrecision = OUT_TT_PRECIS;
    lf.lfPitchAndFamily = FF_SWISS;
    m_fontRecord = lf;
    m_normalFont.DeleteObject();
    m_normalFont.CreateFontIndirect(&lf);
    lf.lfWeight = FW_BOLD;
    m_boldFont.DeleteObject();
    m_boldFont.CreateFontIndirect(&lf);
    m_bFontsMade = true;
}

CFont* CTreeViewFormatted::LabelFont(CDC& dc, bool bold) {
    if (!m_bFontsMade) MakeFonts(dc);
    return bold ? &m_boldFont : &m_normalFont;
}

void CToolTipCtrlFormattted::OnPaint() {
    // Made before the early return below: the paint context validates the window, and without it
    // WM_PAINT would keep coming.
    CPaintDC dc(this);
    CTreeCtrl& tree = m_view.GetTreeCtrl();
    CPoint point = GetCursorPos();
    tree.ScreenToClient(&point);
    // The item is found from the cursor, not from the tip's text, so the label can come from the
    // provider with its formatting. With no item under the cursor the tip stays blank.
    const HTREEITEM item = tree.HitTest(point);
    CRect client;
    GetClientRect(&client);
    dc.FillSolidRect(&client, GetSysColor(COLOR_WINDOW));
    if (item == nullptr) return;
    CItemColors colours;
    m_view.GetProvider().GetColors(colours, item);
    std::string label;
    m_view.GetProvider().GetLabel(label, item);
    CFont* oldFont = dc.SelectObject(m_view.LabelFont(dc, (colours.m_nFlags & CItemColors::kBold) != 0));
    // Measured in the tree's font, so the tip fits what it draws.
    CBitmapControl control;
    const CRect rendered = control.Render(label, &dc, &dc);
    const int height = static_cast<int>(tree.GetItemHeight());
    // The label starts at x = 2, so the 5 leaves 3 pixels on its right: a label 60 wide needs a
    // client width of 65. The window only grows and keeps its position; the larger area is then
    // filled again.
    if (client.Height() < height || client.Width() < rendered.Width() + 5) {
        const int h = std::max({client.Height(), height, rendered.Height()});
        const int w = std::max(client.Width(), rendered.Width() + 5);
        SetWindowPos(nullptr, 0, 0, w, h, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        client = CRect(0, 0, w, h);
        dc.FillSolidRect(&client, GetSysColor(COLOR_WINDOW));
    }
    const COLORREF oldText = dc.SetTextColor(colours.Text());
    dc.SetBkMode(TRANSPARENT);
    DrawLabel(label, dc, 2, 2);
    dc.SetTextColor(oldText);
    // A font still selected in a context cannot be deleted, and MakeFonts deletes these fonts
    // before remaking them.
    if (oldFont != nullptr) dc.SelectObject(oldFont);
}

void CTreeViewFormatted::DrawItem(CDC& dc, HTREEITEM item) {
    if (!m_bFontsMade) MakeFonts(dc);
    CTreeCtrl& tree = GetTreeCtrl();
    CRect r;
    if (!tree.GetItemRect(item, &r, true)) return;
    r.DeflateRect(1, 1);
    const bool selected = IsSelected(tree, item);
    const COLORREF oldText = dc.GetTextColor();
    // FillSolidRect changes the context's background colour, so both colours are saved before it
    // and put back at the end.
    const COLORREF oldBack = dc.GetBkColor();
    dc.FillSolidRect(
        &r, selected && !m_bBuildingDragImage ? m_colours.current[1] : GetSysColor(COLOR_WINDOW));
    CItemColors colours;
    GetProvider().GetColors(colours, item);
    // In a drag image the text colour set by BuildDragImage stays in force, and selected items
    // show without the highlight.
    if (!m_bBuildingDragImage) dc.SetTextColor(selected ? m_colours.current[0] : colours.Text());
    CFont* oldFont =
        dc.SelectObject((colours.m_nFlags & CItemColors::kBold) ? &m_boldFont : &m_normalFont);
    std::string label;
    GetProvider().GetLabel(label, item);
    // Shrunk by 1 and moved by 1, the rectangle puts the text 2 pixels in from the item's corner:
    // an item at (20, 32) has its label at (22, 34).
    r.OffsetRect(1, 1);
    DrawLabel(label, dc, r.left, r.top);
    if (oldFont != nullptr) dc.SelectObject(oldFont);
    dc.SetTextColor(oldText);
    dc.SetBkColor(oldBack);
}

bool CTreeViewFormatted::BuildDragImage(CSurface& image) {
    CTreeCtrl& tree = GetTreeCtrl();
    const std::vector<HTREEITEM> items = GetSelectedItems();
    std::vector<CRect> rects;
    int width = 0, height = 0;
    for (HTREEITEM h : items) {
        CRect r;
        if (!tree.GetItemRect(h, &r, true)) continue;
        rects.push_back(r);
        // The image is as wide as the widest label plus the indent, and as high as the labels
        // together: 60 and 80 wide, 18 high each, with an indent of 19 make 99 by 36.
        width = std::max(width, r.Width());
        height += r.Height();
    }
    const int indent = static_cast<int>(tree.GetIndent());
    if (rects.empty() || !image.Create(width + indent, height)) return false;
    CDC dc;
    dc.AttachSurface(&image);
    if (!m_bFontsMade) {
        // The labels' fonts come from the tree's font, as at custom draw.
        const auto* font = reinterpret_cast<CFont*>(SendMessage(WM_GETFONT));
        if (font == nullptr) font = dynamic_cast<CFont*>(GetStockObject(DEFAULT_GUI_FONT));
        if (font != nullptr) dc.SelectObject(const_cast<CFont*>(font));
        MakeFonts(dc);
    }
    const CRect all(0, 0, width + indent, height);
    dc.FillSolidRect(&all, GetSysColor(COLOR_WINDOW));
    dc.SetTextColor(GetSysColor(COLOR_WINDOWTEXT));
    dc.SetBkMode(TRANSPARENT);
    // Each label is drawn where it lies in the tree, then moved into place
    // by the context's origin: the image stacks them under each other.
    m_bBuildingDragImage = true;
    int y = 0;
    for (std::size_t i = 0; i < rects.size(); ++i) {
        const CRect& r = rects[i];
        // A label at (40, 90) with indent 19 and y = 18 gets the origin (-21, -72), which lands it
        // at (19, 18).
        dc.SetViewportOrg(indent - r.left, y - r.top);
        DrawItem(dc, items[i]);
        y += r.Height();
    }
    m_bBuildingDragImage = false;
    return true;
}

void CTreeViewFormatted::OnBeginDrag(const NMTREEVIEW& info) {
    if (GetSelectedItems().empty()) return;
    COleDataSource source;
    FillCopyData(source);
    CSurface image;
    // Without an image the drag still goes ahead, just with no picture of the labels.
    if (BuildDragImage(image)) {
        CRect first;
        GetTreeCtrl().GetItemRect(GetSelectedItems().front(), &first, true);
        const int indent = static_cast<int>(GetTreeCtrl().GetIndent());
        // The hot spot is the cursor's place in the image, counted from the first selected label:
        // x 50 with left 40 and indent 19 gives 29. Unselected rows are missing from the image, so
        // a drag started further down can lie outside it; 40 below the first label in an image 36
        // high is clamped to 35.
        source.SetDragImage(image, CPoint(std::clamp<int>(info.ptDrag.x - first.left + indent, 0,
                                                          std::max(0, image.Width() - 1)),
                                          std::clamp<int>(info.ptDrag.y - first.top, 0,
                                                          std::max(0, image.Height() - 1))));
    }
    m_bDragging = true;
    // Returns when the drag is over, so the local `source` lives long enough and m_bDragging is
    // true just while it runs. Move is not offered, so a drop takes nothing out of the tree.
    source.DoDragDrop(DROPEFFECT_COPY | DROPEFFECT_SCROLL);
    m_bDragging = false;
}

// ---- Notifications ----

bool CTreeViewFormatted::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam,
                                       LRESULT* result) {
    if (message != WM_NOTIFY) return CCtrlView::OnChildNotify(message, wParam, lParam, result);
    const auto* header = reinterpret_cast<const NMHDR*>(lParam);
    CTreeCtrl& tree = GetTreeCtrl();
    switch (header->code) {
        case TVN_ITEMEXPANDING: {
            const auto* info = reinterpret_cast<const NMTREEVIEW*>(lParam);
            int selected = 0;
            // The provider learns from TVE_EXPAND whether the item opens or closes, and the image
            // is changed before it does. The result 0 lets the change go ahead.
            const int image =
                GetProvider().GetImage(info->itemNew.hItem, info->action == TVE_EXPAND, &selected);
            tree.SetItemImage(info->itemNew.hItem, image, selected);
            *result = 0;
            return true;
        }
        case NM_CUSTOMDRAW: {
            auto* draw = reinterpret_cast<NMTVCUSTOMDRAW*>(lParam);
            // Each answer asks for the next stage: prepaint for the items, item prepaint for its
            // post-paint, where DrawItem covers the label the control has painted. With either
            // answer missing, DrawItem would not be reached.
            switch (draw->nmcd.dwDrawStage) {
                case CDDS_PREPAINT:
                    *result = CDRF_NOTIFYITEMDRAW;
                    break;
                case CDDS_ITEMPREPAINT:
                    *result = CDRF_NOTIFYPOSTPAINT;
                    break;
                case CDDS_ITEMPOSTPAINT:
                    if (draw->nmcd.dc != nullptr)
                        DrawItem(*draw->nmcd.dc,
                                 reinterpret_cast<HTREEITEM>(draw->nmcd.dwItemSpec));
                    *result = CDRF_DODEFAULT;
                    break;
                default:
                    *result = CDRF_DODEFAULT;
                    break;
            }
            return true;
        }
        case TVN_SELCHANGING: {
            const auto* info = reinterpret_cast<const NMTREEVIEW*>(lParam);
            // Recorded before the control touches the marks; OnSelChanged cannot find them out
            // afterwards.
            m_nSelChangeFlags = (IsSelected(tree, info->itemOld.hItem) ? 0x1u : 0u) |
                                (IsSelected(tree, info->itemNew.hItem) ? 0x10000u : 0u);
            *result = 0;
            return true;
        }
        case TVN_SELCHANGED:
            OnSelChanged(*reinterpret_cast<const NMTREEVIEW*>(lParam));
            *result = 0;
            return true;
        case NM_SETFOCUS:
            m_colours.current = m_colours.Focused();
            // The new pair of colours applies to the whole selection, so more than the current
            // item has to be redrawn.
            RedrawSelectedItems();
            *result = 0;
            return true;
        case NM_KILLFOCUS:
            m_colours.current = m_colours.Unfocused(GetStyle());
            RedrawSelectedItems();
            *result = 0;
            return true;
        case TVN_BEGINDRAG:
            OnBeginDrag(*reinterpret_cast<const NMTREEVIEW*>(lParam));
            *result = 0;
            return true;
        default:
            return false;
    }
}
