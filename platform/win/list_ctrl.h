#pragma once
// The list view control: window class "SysListView32" and its wrapper
// CListCtrl. Only the report view is offered: rows of items under a header
// of columns; the other view styles show as a report too.
//
// Items are named by index, 0 at the top. Inserting an item at an index
// moves it and every item after it one down; deleting moves them one up.
// Subitem 0 is the item's label, subitem n the text of column n. Inserting
// a column moves the texts of the columns from there one to the right (the
// new column's texts start empty); deleting one drops its texts.
//
// Texts and images on request. A text given as LPSTR_TEXTCALLBACK (an
// item's label on insertion, or any subitem's text set later) is not kept:
// the list asks its parent for it each time it needs it (LVN_GETDISPINFO,
// NMLVDISPINFO with LVIF_TEXT, iItem, iSubItem, lParam and a buffer of
// cchTextMax bytes, which the parent fills or points pszText at a text of
// its own that lives until the handler returns). An image given as
// I_IMAGECALLBACK is asked the same way (LVIF_IMAGE). The answer is kept
// from then on when the parent adds LVIF_DI_SETITEM to the mask. The list
// asks only for what it shows or is asked for: painting asks the rows that
// are drawn (those in the window), LVM_GETITEM / LVM_GETITEMTEXT the one
// named, LVSCW_AUTOSIZE every row of its column. A parent that asks the list
// for the same item's text while it answers gets an empty text.
//
// Owner data (LVS_OWNERDATA). The list keeps no items, only their count
// (LVM_SETITEMCOUNT) and their states (selection, focus, the state image,
// as set by the user and LVM_SETITEMSTATE); every text and image is asked
// for. LVM_INSERTITEM and LVM_DELETEITEM are refused (-1, FALSE);
// LVM_DELETEALLITEMS empties it with LVN_DELETEALLITEMS only. Items carry
// no data word (lParam 0).
//
// States. LVIS_SELECTED may be on any number of items (one with
// LVS_SINGLESEL: selecting another clears it on the old one); LVIS_FOCUSED
// on at most one (the keyboard's caret). Every change of an item's state,
// by the user or by LVM_SETITEMSTATE / LVM_SETITEM, asks the parent first
// (LVN_ITEMCHANGING, answer TRUE to refuse) and then tells it
// (LVN_ITEMCHANGED with uChanged LVIF_STATE, uOldState and uNewState); an
// inserted item's own state is taken as given, silently. The selection mark
// (LVM_GETSELECTIONMARK) is where a Shift-extended selection starts.
//
// Mouse. A left press on an item selects it alone and gives it the focus;
// with Ctrl (not LVS_SINGLESEL) it toggles the item's selection; with Shift
// it selects the items from the selection mark to it. A press on an item
// that is selected already keeps the others selected until the button is
// released without a drag (so that a drag takes the whole selection). A
// press below the items clears the selection. The release sends NM_CLICK
// (NMITEMACTIVATE, iItem -1 off the items); a double click NM_DBLCLK; the
// right button selects the item pressed unless it is selected already and
// sends NM_RCLICK on release. A press on an item followed by a move of more
// than kDragDistance pixels with the button held starts a drag instead of a
// click: LVN_BEGINDRAG (LVN_BEGINRDRAG for the right button), NMLISTVIEW
// with iItem the item pressed and ptAction the point pressed (client
// coordinates); no click follows.
//
// The header (LVM_GETHEADER, header_ctrl.h) is a window of its own, a child
// of the list: its items are the columns. A press on a column's header
// sends LVN_COLUMNCLICK (not with LVS_NOSORTHEADER); its other
// notifications (the right click, the dragged dividers) reach the list's
// parent from the header. Mouse messages the list itself gets over the
// header's area go to the header.
//
// Keys. Every key press is told first (LVN_KEYDOWN). Up, Down, Home, End,
// Page Up and Page Down move the focus and select it alone (Shift extends
// the selection from the mark; Ctrl moves the focus only); Ctrl+Space
// toggles the focused item's selection; Enter sends NM_RETURN.
//
// Deleting. LVM_DELETEITEM tells LVN_DELETEITEM before the item goes;
// LVM_DELETEALLITEMS tells LVN_DELETEALLITEMS (iItem -1) and then
// LVN_DELETEITEM for every item unless the parent answered TRUE. A window
// being destroyed deletes its items the same way.
//
// Column widths. LVM_SETCOLUMNWIDTH takes pixels, or LVSCW_AUTOSIZE: as
// wide as the widest text of the column (the labels with the pictures
// before them), or LVSCW_AUTOSIZE_USEHEADER: as wide as the column's
// heading, the last column at least as wide as the rest of the window.
//
// Owner drawing. With LVS_OWNERDRAWFIXED the list asks its parent to draw
// every row (WM_DRAWITEM, reflected to the list's object first) with a
// DRAWITEMSTRUCT: CtlType ODT_LISTVIEW, itemID the index, itemData the
// item's lParam, itemState ODS_SELECTED for a selected item and ODS_FOCUS
// for the focused item while the list has the focus. The surface is the
// row's band of the client area: x as in the client, y from the row's top;
// rcItem is the item's bounds (LVIR_BOUNDS) in that band (top 0). The band
// starts in the window colour.
//
// Pictures. A state image list (LVM_SETIMAGELIST with LVSIL_STATE) shows
// picture n - 1 at the left of the first column of an item whose state
// holds n in LVIS_STATEIMAGEMASK (INDEXTOSTATEIMAGEMASK(n)); a small image
// list (LVSIL_SMALL) shows picture iImage after it (nothing for an index
// outside the list). Each takes its width before the label (LVIR_ICON is
// the small picture's place, LVIR_LABEL starts after both) on every row,
// and rows are at least as high as the pictures. The lists are the
// caller's, kept alive while the list uses them; LVSIL_NORMAL is kept and
// answered but not shown.
//
// Drag pictures. LVM_CREATEDRAGIMAGE (CreateDragImage) makes an image list
// of one picture: the item's small picture and label as the row shows
// them, on the window colour; the caller owns it.
//
// Check boxes (LVS_EX_CHECKBOXES): without a state image list of its own,
// the list draws a box in the state picture's place, empty for state image
// 1 and ticked for 2; switching the style on gives every item state image
// 1, and items inserted later start with it. A left press on the box (hit
// test LVHT_ONITEMSTATEICON) and Space on the focused item toggle it, as a
// state change the parent hears of (LVN_ITEMCHANGING / LVN_ITEMCHANGED);
// GetCheck and SetCheck read and set it.
//
// Custom draw (rows the list draws itself, not LVS_OWNERDRAWFIXED). Each
// paint first tells the parent NM_CUSTOMDRAW (NMLVCUSTOMDRAW) with
// CDDS_PREPAINT; an answer holding CDRF_NOTIFYITEMDRAW asks for
// CDDS_ITEMPREPAINT for every row drawn (dwItemSpec the row, uItemState
// CDIS_SELECTED / CDIS_FOCUS, lItemlParam its data word, rc its bounds in
// client coordinates), and that answer holding CDRF_NOTIFYSUBITEMDRAW asks
// for CDDS_ITEMPREPAINT | CDDS_SUBITEM for each of its cells (iSubItem the
// column). Every stage starts with clrText and clrTextBk in the window's
// text and background colours; what the parent leaves in them at the item
// stage colours the row's cells, at the cell stage that cell (its text and
// its background). A highlighted selection keeps the highlight colours.
// The stages carry no device context: the list draws, the parent colours.
//
// Not offered: the icon, small-icon and list views, label
// editing and sorting. LVS_EX_GRIDLINES draws lines between
// rows and columns; LVS_EX_FULLROWSELECT highlights the whole row
// (otherwise the label only) and lets a press anywhere on the row hit the
// item.

#include <cstdint>
#include <memory>
#include <string>

#include "platform/win/custom_draw.h"
#include "platform/win/wnd.h"

class CHeaderCtrl;
class CImageList;

// Styles.
inline constexpr DWORD LVS_ICON = 0x0000;
inline constexpr DWORD LVS_REPORT = 0x0001;
inline constexpr DWORD LVS_SMALLICON = 0x0002;
inline constexpr DWORD LVS_LIST = 0x0003;
inline constexpr DWORD LVS_TYPEMASK = 0x0003;
inline constexpr DWORD LVS_SINGLESEL = 0x0004;
inline constexpr DWORD LVS_SHOWSELALWAYS = 0x0008;
inline constexpr DWORD LVS_OWNERDRAWFIXED = 0x0400;
inline constexpr DWORD LVS_OWNERDATA = 0x1000;
inline constexpr DWORD LVS_NOCOLUMNHEADER = 0x4000;
inline constexpr DWORD LVS_NOSORTHEADER = 0x8000;

// Extended styles (LVM_SETEXTENDEDLISTVIEWSTYLE).
inline constexpr DWORD LVS_EX_GRIDLINES = 0x0001;
inline constexpr DWORD LVS_EX_CHECKBOXES = 0x0004;
inline constexpr DWORD LVS_EX_FULLROWSELECT = 0x0020;
// Info tips: with the mouse resting on an item the list asks its parent for
// the item's tip (LVN_GETINFOTIP); an empty answer shows the list's own tip,
// if any.
inline constexpr DWORD LVS_EX_INFOTIP = 0x0400;

// Messages.
inline constexpr UINT LVM_FIRST = 0x1000;
// wParam: LVSIL_; answers the CImageList* (LVM_SETIMAGELIST: the one before;
// lParam the new one, null for none).
inline constexpr UINT LVM_GETIMAGELIST = LVM_FIRST + 2;
inline constexpr UINT LVM_SETIMAGELIST = LVM_FIRST + 3;
// lParam: a COLORREF. The layer's own rows keep the toolkit's colours; an
// owner-drawn list's painter may take these (they answer 0 here).
inline constexpr UINT LVM_SETBKCOLOR = LVM_FIRST + 1;
inline constexpr UINT LVM_SETTEXTCOLOR = LVM_FIRST + 36;
inline constexpr UINT LVM_SETTEXTBKCOLOR = LVM_FIRST + 38;
inline constexpr UINT LVM_GETITEMCOUNT = LVM_FIRST + 4;
inline constexpr UINT LVM_GETITEM = LVM_FIRST + 5;     // lParam: LVITEM*
inline constexpr UINT LVM_SETITEM = LVM_FIRST + 6;     // lParam: const LVITEM*
inline constexpr UINT LVM_INSERTITEM = LVM_FIRST + 7;  // lParam: const LVITEM*; answers index
inline constexpr UINT LVM_DELETEITEM = LVM_FIRST + 8;  // wParam: index
inline constexpr UINT LVM_DELETEALLITEMS = LVM_FIRST + 9;
// wParam: index, lParam: POINT* for the picture's top left (client
// coordinates); answers a new CImageList* the caller owns, null for none.
inline constexpr UINT LVM_CREATEDRAGIMAGE = LVM_FIRST + 33;
inline constexpr UINT LVM_GETNEXTITEM = LVM_FIRST + 12;  // wParam: start (-1), lParam: LVNI_
// wParam: index, lParam: RECT* whose left holds LVIR_ on the way in.
inline constexpr UINT LVM_GETITEMRECT = LVM_FIRST + 14;
inline constexpr UINT LVM_HITTEST = LVM_FIRST + 18;        // lParam: LVHITTESTINFO*
inline constexpr UINT LVM_ENSUREVISIBLE = LVM_FIRST + 19;  // wParam: index
inline constexpr UINT LVM_GETCOLUMN = LVM_FIRST + 25;      // wParam: column, lParam: LVCOLUMN*
inline constexpr UINT LVM_SETCOLUMN = LVM_FIRST + 26;
inline constexpr UINT LVM_INSERTCOLUMN = LVM_FIRST + 27;  // answers the column's index
inline constexpr UINT LVM_DELETECOLUMN = LVM_FIRST + 28;
inline constexpr UINT LVM_GETCOLUMNWIDTH = LVM_FIRST + 29;
inline constexpr UINT LVM_SETCOLUMNWIDTH = LVM_FIRST + 30;  // lParam: pixels or LVSCW_
inline constexpr UINT LVM_GETTOPINDEX = LVM_FIRST + 39;
inline constexpr UINT LVM_GETCOUNTPERPAGE = LVM_FIRST + 40;
inline constexpr UINT LVM_SETITEMSTATE = LVM_FIRST + 43;  // wParam: index (-1 all)
inline constexpr UINT LVM_GETITEMSTATE = LVM_FIRST + 44;  // lParam: the state mask
inline constexpr UINT LVM_GETITEMTEXT = LVM_FIRST + 45;   // answers the length copied
inline constexpr UINT LVM_SETITEMTEXT = LVM_FIRST + 46;
inline constexpr UINT LVM_GETSELECTEDCOUNT = LVM_FIRST + 50;
// wParam: the bits to change (0: all), lParam: their values; answers the old.
inline constexpr UINT LVM_SETEXTENDEDLISTVIEWSTYLE = LVM_FIRST + 54;
inline constexpr UINT LVM_GETEXTENDEDLISTVIEWSTYLE = LVM_FIRST + 55;
inline constexpr UINT LVM_SUBITEMHITTEST = LVM_FIRST + 57;
inline constexpr UINT LVM_GETHEADER = LVM_FIRST + 31;  // answers the header's HWND
// wParam: the count, lParam: LVSICF_ flags. Owner data: the items there are.
inline constexpr UINT LVM_SETITEMCOUNT = LVM_FIRST + 47;
inline constexpr UINT LVM_GETSELECTIONMARK = LVM_FIRST + 66;
inline constexpr UINT LVM_SETSELECTIONMARK = LVM_FIRST + 67;  // lParam: index

// LVITEM masks.
inline constexpr UINT LVIF_TEXT = 0x0001;
inline constexpr UINT LVIF_IMAGE = 0x0002;
inline constexpr UINT LVIF_PARAM = 0x0004;
inline constexpr UINT LVIF_STATE = 0x0008;
// In an LVN_GETDISPINFO answer: keep the text or image from now on.
inline constexpr UINT LVIF_DI_SETITEM = 0x1000;

// LVM_SETITEMCOUNT flags: keep the rows shown as they are, keep the scroll
// position (both are what the list does anyway).
inline constexpr LPARAM LVSICF_NOINVALIDATEALL = 0x1;
inline constexpr LPARAM LVSICF_NOSCROLL = 0x2;

// Item states.
inline constexpr UINT LVIS_FOCUSED = 0x0001;
inline constexpr UINT LVIS_SELECTED = 0x0002;
inline constexpr UINT LVIS_CUT = 0x0004;
inline constexpr UINT LVIS_DROPHILITED = 0x0008;
inline constexpr UINT LVIS_STATEIMAGEMASK = 0xF000;
constexpr UINT INDEXTOSTATEIMAGEMASK(UINT index) { return index << 12; }

// Image lists of LVM_SETIMAGELIST; the small and state lists are shown.
inline constexpr int LVSIL_NORMAL = 0;
inline constexpr int LVSIL_SMALL = 1;
inline constexpr int LVSIL_STATE = 2;

// DRAWITEMSTRUCT::CtlType of a list view's rows.
inline constexpr UINT ODT_LISTVIEW = 102;

// LVM_GETNEXTITEM flags.
inline constexpr UINT LVNI_ALL = 0x0000;
inline constexpr UINT LVNI_FOCUSED = 0x0001;
inline constexpr UINT LVNI_SELECTED = 0x0002;
inline constexpr UINT LVNI_BELOW = 0x0200;

// LVM_GETITEMRECT parts.
inline constexpr int LVIR_BOUNDS = 0;
inline constexpr int LVIR_ICON = 1;
inline constexpr int LVIR_LABEL = 2;
inline constexpr int LVIR_SELECTBOUNDS = 3;

// Hit-test results.
inline constexpr UINT LVHT_NOWHERE = 0x0001;
inline constexpr UINT LVHT_ONITEMICON = 0x0002;
inline constexpr UINT LVHT_ONITEMLABEL = 0x0004;
inline constexpr UINT LVHT_ONITEMSTATEICON = 0x0008;
inline constexpr UINT LVHT_ONITEM = LVHT_ONITEMICON | LVHT_ONITEMLABEL | LVHT_ONITEMSTATEICON;
// Shares the state picture's bit: LVHT_ONITEMSTATEICON comes with an item,
// LVHT_ABOVE without one.
inline constexpr UINT LVHT_ABOVE = 0x0008;
inline constexpr UINT LVHT_BELOW = 0x0010;
inline constexpr UINT LVHT_TORIGHT = 0x0020;
inline constexpr UINT LVHT_TOLEFT = 0x0040;

// Column formats and masks.
inline constexpr int LVCFMT_LEFT = 0x0000;
inline constexpr int LVCFMT_RIGHT = 0x0001;
inline constexpr int LVCFMT_CENTER = 0x0002;
inline constexpr UINT LVCF_FMT = 0x0001;
inline constexpr UINT LVCF_WIDTH = 0x0002;
inline constexpr UINT LVCF_TEXT = 0x0004;
inline constexpr UINT LVCF_SUBITEM = 0x0008;

// LVM_SETCOLUMNWIDTH widths.
inline constexpr int LVSCW_AUTOSIZE = -1;
inline constexpr int LVSCW_AUTOSIZE_USEHEADER = -2;

// Notifications (NMHDR::code).
inline constexpr UINT LVN_FIRST = 0U - 100U;
inline constexpr UINT LVN_ITEMCHANGING = LVN_FIRST - 0;  // NMLISTVIEW; TRUE refuses
inline constexpr UINT LVN_ITEMCHANGED = LVN_FIRST - 1;   // NMLISTVIEW
inline constexpr UINT LVN_INSERTITEM = LVN_FIRST - 2;    // NMLISTVIEW (iItem)
inline constexpr UINT LVN_DELETEITEM = LVN_FIRST - 3;    // NMLISTVIEW (iItem, lParam)
// NMLISTVIEW (iItem -1); TRUE: no LVN_DELETEITEM for each item.
inline constexpr UINT LVN_DELETEALLITEMS = LVN_FIRST - 4;
inline constexpr UINT LVN_COLUMNCLICK = LVN_FIRST - 8;   // NMLISTVIEW (iSubItem: the column)
inline constexpr UINT LVN_BEGINDRAG = LVN_FIRST - 9;     // NMLISTVIEW (iItem, ptAction)
inline constexpr UINT LVN_BEGINRDRAG = LVN_FIRST - 11;   // NMLISTVIEW (iItem, ptAction)
inline constexpr UINT LVN_GETDISPINFO = LVN_FIRST - 50;  // NMLVDISPINFO
inline constexpr UINT LVN_KEYDOWN = LVN_FIRST - 55;      // NMLVKEYDOWN
inline constexpr UINT LVN_GETINFOTIP = LVN_FIRST - 57;   // NMLVGETINFOTIP

struct LVITEM {
    UINT mask = 0;
    int iItem = 0;
    int iSubItem = 0;
    UINT state = 0;
    UINT stateMask = 0;
    char* pszText = nullptr;  // in: the text; out: a buffer of cchTextMax bytes
    int cchTextMax = 0;
    int iImage = 0;
    LPARAM lParam = 0;
};

struct LVCOLUMN {
    UINT mask = 0;
    int fmt = LVCFMT_LEFT;
    int cx = 0;               // pixels
    char* pszText = nullptr;  // in: the text; out: a buffer of cchTextMax bytes
    int cchTextMax = 0;
    int iSubItem = 0;
};

struct LVHITTESTINFO {
    POINT pt{};  // client coordinates
    UINT flags = 0;
    int iItem = -1;
    int iSubItem = 0;
};

struct NMLISTVIEW {
    NMHDR hdr;
    int iItem = -1;
    int iSubItem = 0;
    UINT uNewState = 0;
    UINT uOldState = 0;
    UINT uChanged = 0;  // LVIF_ bits of what changed
    POINT ptAction{};
    LPARAM lParam = 0;  // the item's
};

struct NMLVDISPINFO {
    NMHDR hdr;
    LVITEM item;
};

struct NMITEMACTIVATE {
    NMHDR hdr;
    int iItem = -1;
    int iSubItem = 0;
    UINT uNewState = 0;
    UINT uOldState = 0;
    UINT uChanged = 0;
    POINT ptAction{};  // client coordinates of the click
    LPARAM lParam = 0;
    UINT uKeyFlags = 0;
};

// The tip of an item under the resting mouse: the parent fills `text`.
struct NMLVGETINFOTIP {
    NMHDR hdr;
    std::string text;  // empty: no tip of the item's own
    int iItem = -1;
    int iSubItem = 0;
    LPARAM lParam = 0;
};

struct NMLVCUSTOMDRAW {
    NMCUSTOMDRAW nmcd;
    COLORREF clrText = 0;
    COLORREF clrTextBk = 0;
    int iSubItem = 0;
};

struct NMLVKEYDOWN {
    NMHDR hdr;
    WORD wVKey = 0;
    UINT flags = 0;
};

class CListCtrl : public CWnd {
  public:
    // Pixels the mouse moves with a button held before a drag starts.
    static constexpr int kDragDistance = 4;

    bool Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
        return CWnd::Create("SysListView32", "", style, rect, parent, id);
    }

    // ---- Columns ----
    int InsertColumn(int column, const LVCOLUMN* info);
    int InsertColumn(int column, const std::string& heading, int format = LVCFMT_LEFT,
                     int width = -1, int subItem = -1);
    bool DeleteColumn(int column);
    bool GetColumn(int column, LVCOLUMN* info) const;
    bool SetColumn(int column, const LVCOLUMN* info);
    int GetColumnWidth(int column) const;
    bool SetColumnWidth(int column, int width);

    // ---- Items ----
    int InsertItem(const LVITEM* item);
    int InsertItem(int index, const std::string& text);
    int InsertItem(UINT mask, int index, const std::string& text, UINT state, UINT stateMask,
                   int image, LPARAM param);
    bool DeleteItem(int index);
    bool DeleteAllItems();
    int GetItemCount() const;
    // Owner data: the number of items (see above); others: room for them.
    bool SetItemCount(int count, DWORD flags = 0);
    bool GetItem(LVITEM* item) const;
    bool SetItem(const LVITEM* item);
    std::string GetItemText(int index, int subItem) const;
    bool SetItemText(int index, int subItem, const std::string& text);
    std::uintptr_t GetItemData(int index) const;
    bool SetItemData(int index, std::uintptr_t data);

    // ---- States ----
    int GetNextItem(int start, UINT flags) const;
    UINT GetItemState(int index, UINT mask) const;
    bool SetItemState(int index, UINT state, UINT mask);
    // Draws the item's texts in the bold face of the list's font (stored
    // items only; false for owner data or an index out of range).
    bool SetItemBold(int index, bool bold);
    // Check boxes (LVS_EX_CHECKBOXES): whether the item's box is ticked
    // (state image 2), and ticking or clearing it.
    bool GetCheck(int index) const;
    bool SetCheck(int index, bool check = true);
    bool IsItemBold(int index) const;
    UINT GetSelectedCount() const;
    int GetSelectionMark() const;
    int SetSelectionMark(int index);
    // Walks the selected items: the position starts at the first (0 when
    // none), and each GetNextSelectedItem answers an index and moves on.
    std::uintptr_t GetFirstSelectedItemPosition() const;
    int GetNextSelectedItem(std::uintptr_t& position) const;

    // ---- Geometry and styles ----
    bool EnsureVisible(int index, bool partialOk = false);
    bool GetItemRect(int index, RECT* rect, int code) const;
    int HitTest(CPoint point, UINT* flags = nullptr) const;
    int HitTest(LVHITTESTINFO* info) const;
    int SubItemHitTest(LVHITTESTINFO* info) const;
    int GetTopIndex() const;
    int GetCountPerPage() const;
    DWORD GetExtendedStyle() const;
    DWORD SetExtendedStyle(DWORD style);

    // ---- Image lists (not owned) ----
    CImageList* SetImageList(CImageList* list, int which);
    CImageList* GetImageList(int which) const;

    // ---- Header and dragging ----
    // The list's column header (the object attached to it when there is
    // one, else one that speaks for it); null without a window.
    CHeaderCtrl* GetHeaderCtrl() const;
    // The picture of an item for dragging (see above), with its top left
    // in client coordinates; null for a bad index.
    std::unique_ptr<CImageList> CreateDragImage(int index, POINT* topLeft) const;
};
