#pragma once
// The tree control: window class "SysTreeView32" and its wrapper CTreeCtrl.
//
// Items are handles (HTREEITEM). A handle is never reused: once its item is
// deleted every message that names it answers nothing (null, FALSE, 0), and
// a handle of another tree is as unknown as a deleted one. TVI_ROOT names
// the invisible root above the top-level items.
//
// Selection. The caret (TVGN_CARET) is the one item the user moves with the
// keyboard and mouse. A change of the caret asks the parent first
// (TVN_SELCHANGING, answer TRUE to refuse), then clears TVIS_SELECTED on the
// old caret, sets it on the new one and tells the parent (TVN_SELCHANGED),
// with the cause in NMTREEVIEW::action: TVC_BYMOUSE, TVC_BYKEYBOARD or
// TVC_UNKNOWN (TVM_SELECTITEM, or the caret's item being deleted or
// collapsed away). TVIS_SELECTED of other items is the owner's: it stays as
// set through TVM_SETITEM, so an owner can keep several items highlighted.
// A click or key on the caret item itself notifies too (old and new item
// the same); TVM_SELECTITEM of the caret does not.
//
// Mouse. A left press on an item's button toggles the item. A left press on
// the item (icon or label; the whole row with TVS_FULLROWSELECT) followed by
// a move of more than kDragDistance pixels starts TVN_BEGINDRAG; released
// without a drag it sends NM_CLICK and, unless the parent answers nonzero,
// moves the caret there (TVC_BYMOUSE). A double click sends NM_DBLCLK and,
// unless the parent answers nonzero, toggles the item. The right button
// sends NM_RCLICK on release and TVN_BEGINRDRAG on a drag.
//
// Keys. Up, Down, Home, End, Page Up and Page Down move the caret over the
// items shown (Ctrl with Up and Down scrolls instead); Left collapses or
// moves to the parent, Right expands or moves to the first child; keypad
// + and - expand and collapse; Enter sends NM_RETURN; F2 edits the caret's
// label (TVS_EDITLABELS); a typed letter moves to the next item whose text
// starts with it. Every key press is told first (TVN_KEYDOWN).
//
// Expanding. A user's expand or collapse asks TVN_ITEMEXPANDING (TRUE
// refuses) and then tells TVN_ITEMEXPANDED. TVM_EXPAND notifies only until
// the item has been expanded once (TVIS_EXPANDEDONCE). Collapsing the
// branch that holds the caret moves the caret to the collapsed item.
//
// Label editing. TVM_EDITLABEL (or F2) makes an "Edit" child window over the
// label, then asks TVN_BEGINLABELEDIT, during which TVM_GETEDITCONTROL
// already answers the edit (so the owner can limit its text or subclass
// it); TRUE refuses and the edit goes. Enter, or the edit losing the focus,
// ends the edit with the text and Escape without it: TVN_ENDLABELEDIT
// carries the new text (null when cancelled) and the label takes it only
// when the parent answers TRUE. The edit answers WM_GETDLGCODE with
// DLGC_WANTALLKEYS, and a Delete key sent to it (WM_KEYDOWN VK_DELETE)
// deletes as a pressed one does.
//
// Custom draw. The parent gets NM_CUSTOMDRAW (NMTVCUSTOMDRAW): CDDS_PREPAINT
// at the start of each paint; with CDRF_NOTIFYITEMDRAW also
// CDDS_ITEMPREPAINT and, when that answers CDRF_NOTIFYPOSTPAINT,
// CDDS_ITEMPOSTPAINT for every item drawn. The item stages carry a device
// context over a surface of the item's row: it is in client coordinates
// (the rectangles of TVM_GETITEMRECT), has the tree's font selected, and
// what is drawn on it is what the row shows. CDRF_SKIPDEFAULT at item
// pre-paint leaves the row to the owner; changed clrText / clrTextBk colour
// the default drawing.
//
// Fonts. WM_SETFONT takes a CFont*, which the caller keeps alive while the
// tree uses it; without one the tree uses the stock DEFAULT_GUI_FONT.
//
// Images. With a normal image list (TVM_SETIMAGELIST, TVSIL_NORMAL) every
// row shows the item's image (its selected image while TVIS_SELECTED) left
// of the label, which moves right by the image width; a click there hits
// TVHT_ONITEMICON. An image number outside the list shows nothing in that
// place. The caller keeps the list alive while the tree uses it, and rows
// are at least as high as its images.
//
// Texts and images on request. An item whose text is LPSTR_TEXTCALLBACK
// (inserted or set so) keeps none: the tree asks its parent each time it
// draws, measures, sorts, searches or answers the text (TVN_GETDISPINFO,
// NMTVDISPINFO with TVIF_TEXT, the item's handle and lParam, and a buffer
// of cchTextMax bytes that the parent fills or points pszText away from,
// at a text that lives until the handler returns). An image or selected
// image of I_IMAGECALLBACK is asked the same way (TVIF_IMAGE,
// TVIF_SELECTEDIMAGE); TVM_GETITEM answers what the parent answers. With
// TVIF_DI_SETITEM added to the mask the answer is kept from then on. A
// parent that asks the tree for an item's text while it answers for that
// item gets an empty text.
//
// Tips. The tree has a tip window of its own (TVM_GETTOOLTIPS, tool_tip.h),
// made when first asked for or needed. When the pointer rests on the label
// of an item that the window does not show whole (it runs past an edge),
// the tip shows over the label with the item's whole text (asked of the
// parent for a text callback), as wide and high as the label; it follows
// the pointer to other such labels and hides when the pointer leaves them
// or the window, a button or key is pressed, or the items move. An owner
// paints the tip itself by subclassing that window (see tool_tip.h).
// TVS_NOTOOLTIPS: no tips and no tip window.
//
// Drag pictures. TVM_CREATEDRAGIMAGE (CreateDragImage) makes an image list
// of one picture: the item's image and label as the row shows them when not
// selected, on the tree's background colour; the caller owns it.
//
// Band. SetBandRect gives the tree a dotted rectangle that it draws over its
// rows (an owner's rubber band, client coordinates) until it is replaced or
// removed; the rows under it keep their own drawing.
//
// Not offered: state images (TVSIL_STATE is refused) and check boxes.

#include <cstdint>
#include <memory>
#include <string>

#include "platform/win/controls.h"
#include "platform/win/custom_draw.h"
#include "platform/win/wnd.h"

class CDC;
class CImageList;

struct TreeItemTag;
using HTREEITEM = TreeItemTag*;

inline const HTREEITEM TVI_ROOT = reinterpret_cast<HTREEITEM>(static_cast<std::intptr_t>(-0x10000));
inline const HTREEITEM TVI_FIRST =
    reinterpret_cast<HTREEITEM>(static_cast<std::intptr_t>(-0x0FFFF));
inline const HTREEITEM TVI_LAST = reinterpret_cast<HTREEITEM>(static_cast<std::intptr_t>(-0x0FFFE));
inline const HTREEITEM TVI_SORT = reinterpret_cast<HTREEITEM>(static_cast<std::intptr_t>(-0x0FFFD));

// Styles.
inline constexpr DWORD TVS_HASBUTTONS = 0x0001;
inline constexpr DWORD TVS_HASLINES = 0x0002;
inline constexpr DWORD TVS_LINESATROOT = 0x0004;
inline constexpr DWORD TVS_EDITLABELS = 0x0008;
inline constexpr DWORD TVS_DISABLEDRAGDROP = 0x0010;
inline constexpr DWORD TVS_SHOWSELALWAYS = 0x0020;
inline constexpr DWORD TVS_NOTOOLTIPS = 0x0080;
inline constexpr DWORD TVS_FULLROWSELECT = 0x1000;

// Messages.
inline constexpr UINT TV_FIRST = 0x1100;
inline constexpr UINT TVM_INSERTITEM = TV_FIRST + 0;  // lParam: TVINSERTSTRUCT*
inline constexpr UINT TVM_DELETEITEM = TV_FIRST + 1;  // lParam: item (TVI_ROOT: all)
inline constexpr UINT TVM_EXPAND = TV_FIRST + 2;      // wParam: TVE_, lParam: item
// wParam: TRUE for the label only, lParam: RECT* whose first bytes hold the
// item on the way in.
inline constexpr UINT TVM_GETITEMRECT = TV_FIRST + 4;
inline constexpr UINT TVM_GETCOUNT = TV_FIRST + 5;
inline constexpr UINT TVM_GETINDENT = TV_FIRST + 6;
inline constexpr UINT TVM_SETINDENT = TV_FIRST + 7;
inline constexpr UINT TVM_GETIMAGELIST = TV_FIRST + 8;  // wParam: TVSIL_; answers CImageList*
// wParam: TVSIL_, lParam: CImageList* (null: none); answers the previous list.
inline constexpr UINT TVM_SETIMAGELIST = TV_FIRST + 9;
inline constexpr UINT TVM_GETNEXTITEM = TV_FIRST + 10;  // wParam: TVGN_, lParam: item
inline constexpr UINT TVM_SELECTITEM = TV_FIRST + 11;   // wParam: TVGN_, lParam: item
inline constexpr UINT TVM_GETITEM = TV_FIRST + 12;      // lParam: TVITEM*
inline constexpr UINT TVM_SETITEM = TV_FIRST + 13;      // lParam: const TVITEM*
inline constexpr UINT TVM_EDITLABEL = TV_FIRST + 14;    // lParam: item; answers the edit
inline constexpr UINT TVM_GETEDITCONTROL = TV_FIRST + 15;
inline constexpr UINT TVM_GETVISIBLECOUNT = TV_FIRST + 16;
inline constexpr UINT TVM_HITTEST = TV_FIRST + 17;  // lParam: TVHITTESTINFO*
// lParam: item; answers a new CImageList* the caller owns, null for none.
inline constexpr UINT TVM_CREATEDRAGIMAGE = TV_FIRST + 18;
inline constexpr UINT TVM_ENSUREVISIBLE = TV_FIRST + 20;
inline constexpr UINT TVM_ENDEDITLABELNOW = TV_FIRST + 22;  // wParam: TRUE cancels
inline constexpr UINT TVM_GETTOOLTIPS = TV_FIRST + 25;      // answers the tip window's HWND
inline constexpr UINT TVM_SETITEMHEIGHT = TV_FIRST + 27;    // wParam: pixels, -1 default
inline constexpr UINT TVM_GETITEMHEIGHT = TV_FIRST + 28;
inline constexpr UINT TVM_SETBKCOLOR = TV_FIRST + 29;    // lParam: colour, -1 default
inline constexpr UINT TVM_SETTEXTCOLOR = TV_FIRST + 30;  // lParam: colour, -1 default
inline constexpr UINT TVM_GETBKCOLOR = TV_FIRST + 31;    // -1 when default
inline constexpr UINT TVM_GETTEXTCOLOR = TV_FIRST + 32;  // -1 when default

// TVITEM masks.
inline constexpr UINT TVIF_TEXT = 0x0001;
inline constexpr UINT TVIF_IMAGE = 0x0002;
inline constexpr UINT TVIF_PARAM = 0x0004;
inline constexpr UINT TVIF_STATE = 0x0008;
inline constexpr UINT TVIF_HANDLE = 0x0010;
inline constexpr UINT TVIF_SELECTEDIMAGE = 0x0020;
inline constexpr UINT TVIF_CHILDREN = 0x0040;
// In a TVN_GETDISPINFO answer: keep the text or image from now on.
inline constexpr UINT TVIF_DI_SETITEM = 0x1000;

// Item states.
inline constexpr UINT TVIS_SELECTED = 0x0002;
inline constexpr UINT TVIS_CUT = 0x0004;
inline constexpr UINT TVIS_DROPHILITED = 0x0008;
inline constexpr UINT TVIS_BOLD = 0x0010;
inline constexpr UINT TVIS_EXPANDED = 0x0020;
inline constexpr UINT TVIS_EXPANDEDONCE = 0x0040;

// Image lists.
inline constexpr int TVSIL_NORMAL = 0;
inline constexpr int TVSIL_STATE = 2;

// TVM_EXPAND codes.
inline constexpr UINT TVE_COLLAPSE = 0x0001;
inline constexpr UINT TVE_EXPAND = 0x0002;
inline constexpr UINT TVE_TOGGLE = 0x0003;

// TVM_GETNEXTITEM / TVM_SELECTITEM codes.
inline constexpr UINT TVGN_ROOT = 0x0000;
inline constexpr UINT TVGN_NEXT = 0x0001;
inline constexpr UINT TVGN_PREVIOUS = 0x0002;
inline constexpr UINT TVGN_PARENT = 0x0003;
inline constexpr UINT TVGN_CHILD = 0x0004;
inline constexpr UINT TVGN_FIRSTVISIBLE = 0x0005;
inline constexpr UINT TVGN_NEXTVISIBLE = 0x0006;
inline constexpr UINT TVGN_PREVIOUSVISIBLE = 0x0007;
inline constexpr UINT TVGN_DROPHILITE = 0x0008;
inline constexpr UINT TVGN_CARET = 0x0009;
inline constexpr UINT TVGN_LASTVISIBLE = 0x000A;

// Hit-test results.
inline constexpr UINT TVHT_NOWHERE = 0x0001;
inline constexpr UINT TVHT_ONITEMICON = 0x0002;
inline constexpr UINT TVHT_ONITEMLABEL = 0x0004;
inline constexpr UINT TVHT_ONITEMINDENT = 0x0008;
inline constexpr UINT TVHT_ONITEMBUTTON = 0x0010;
inline constexpr UINT TVHT_ONITEMRIGHT = 0x0020;
inline constexpr UINT TVHT_ONITEMSTATEICON = 0x0040;
inline constexpr UINT TVHT_ONITEM = TVHT_ONITEMICON | TVHT_ONITEMLABEL | TVHT_ONITEMSTATEICON;
inline constexpr UINT TVHT_ABOVE = 0x0100;
inline constexpr UINT TVHT_BELOW = 0x0200;
inline constexpr UINT TVHT_TORIGHT = 0x0400;
inline constexpr UINT TVHT_TOLEFT = 0x0800;

// Causes of a selection change.
inline constexpr UINT TVC_UNKNOWN = 0x0000;
inline constexpr UINT TVC_BYMOUSE = 0x0001;
inline constexpr UINT TVC_BYKEYBOARD = 0x0002;

// Notifications (NMHDR::code).
inline constexpr UINT TVN_FIRST = 0U - 400U;
inline constexpr UINT TVN_SELCHANGING = TVN_FIRST - 1;    // NMTREEVIEW; TRUE refuses
inline constexpr UINT TVN_SELCHANGED = TVN_FIRST - 2;     // NMTREEVIEW
inline constexpr UINT TVN_GETDISPINFO = TVN_FIRST - 3;    // NMTVDISPINFO
inline constexpr UINT TVN_ITEMEXPANDING = TVN_FIRST - 5;  // NMTREEVIEW; TRUE refuses
inline constexpr UINT TVN_ITEMEXPANDED = TVN_FIRST - 6;   // NMTREEVIEW
inline constexpr UINT TVN_BEGINDRAG = TVN_FIRST - 7;      // NMTREEVIEW (itemNew, ptDrag)
inline constexpr UINT TVN_BEGINRDRAG = TVN_FIRST - 8;
inline constexpr UINT TVN_DELETEITEM = TVN_FIRST - 9;       // NMTREEVIEW (itemOld)
inline constexpr UINT TVN_BEGINLABELEDIT = TVN_FIRST - 10;  // NMTVDISPINFO; TRUE refuses
inline constexpr UINT TVN_ENDLABELEDIT = TVN_FIRST - 11;    // NMTVDISPINFO; TRUE takes the text
inline constexpr UINT TVN_KEYDOWN = TVN_FIRST - 12;         // NMTVKEYDOWN


// Edit notifications the tree listens to from its label edit.
inline constexpr WORD EN_MAXTEXT = 0x0501;

struct TVITEM {
    UINT mask = 0;
    HTREEITEM hItem = nullptr;
    UINT state = 0;
    UINT stateMask = 0;
    char* pszText = nullptr;  // in: the text; out: a buffer of cchTextMax bytes
    int cchTextMax = 0;
    int iImage = 0;
    int iSelectedImage = 0;
    int cChildren = 0;  // 1: the item shows a button even without children
    LPARAM lParam = 0;
};

struct TVINSERTSTRUCT {
    HTREEITEM hParent = nullptr;       // null or TVI_ROOT: a top-level item
    HTREEITEM hInsertAfter = nullptr;  // TVI_FIRST, TVI_LAST, TVI_SORT or a sibling
    TVITEM item;
};

struct TVHITTESTINFO {
    POINT pt{};  // client coordinates
    UINT flags = 0;
    HTREEITEM hItem = nullptr;
};

struct NMTREEVIEW {
    NMHDR hdr;
    UINT action = 0;  // TVC_ for selection changes, TVE_ for expanding
    TVITEM itemOld;
    TVITEM itemNew;
    POINT ptDrag{};  // client coordinates of a drag's start
};

struct NMTVDISPINFO {
    NMHDR hdr;
    TVITEM item;
};

struct NMTVKEYDOWN {
    NMHDR hdr;
    WORD wVKey = 0;
    UINT flags = 0;
};


struct NMTVCUSTOMDRAW {
    NMCUSTOMDRAW nmcd;
    COLORREF clrText = 0;
    COLORREF clrTextBk = 0;
    int iLevel = 0;  // 0 for top-level items
};

class CTreeCtrl : public CWnd {
  public:
    // Pixels the mouse moves with a button held before a drag starts.
    static constexpr int kDragDistance = 4;

    bool Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
        return CWnd::Create("SysTreeView32", "", style, rect, parent, id);
    }

    HTREEITEM InsertItem(const TVINSERTSTRUCT* insert);
    HTREEITEM InsertItem(UINT mask, const std::string& text, int image, int selectedImage,
                         UINT state, UINT stateMask, LPARAM param, HTREEITEM parent,
                         HTREEITEM insertAfter);
    HTREEITEM InsertItem(const std::string& text, HTREEITEM parent = TVI_ROOT,
                         HTREEITEM insertAfter = TVI_LAST);
    HTREEITEM InsertItem(const std::string& text, int image, int selectedImage,
                         HTREEITEM parent = TVI_ROOT, HTREEITEM insertAfter = TVI_LAST);
    bool DeleteItem(HTREEITEM item);
    bool DeleteAllItems() { return DeleteItem(TVI_ROOT); }

    HTREEITEM GetNextItem(HTREEITEM item, UINT code) const;
    HTREEITEM GetRootItem() const { return GetNextItem(nullptr, TVGN_ROOT); }
    HTREEITEM GetChildItem(HTREEITEM item) const { return GetNextItem(item, TVGN_CHILD); }
    HTREEITEM GetNextSiblingItem(HTREEITEM item) const { return GetNextItem(item, TVGN_NEXT); }
    HTREEITEM GetPrevSiblingItem(HTREEITEM item) const { return GetNextItem(item, TVGN_PREVIOUS); }
    HTREEITEM GetParentItem(HTREEITEM item) const { return GetNextItem(item, TVGN_PARENT); }
    HTREEITEM GetFirstVisibleItem() const { return GetNextItem(nullptr, TVGN_FIRSTVISIBLE); }
    HTREEITEM GetNextVisibleItem(HTREEITEM item) const {
        return GetNextItem(item, TVGN_NEXTVISIBLE);
    }
    HTREEITEM GetPrevVisibleItem(HTREEITEM item) const {
        return GetNextItem(item, TVGN_PREVIOUSVISIBLE);
    }
    HTREEITEM GetSelectedItem() const { return GetNextItem(nullptr, TVGN_CARET); }
    HTREEITEM GetDropHilightItem() const { return GetNextItem(nullptr, TVGN_DROPHILITE); }
    bool ItemHasChildren(HTREEITEM item) const;

    bool Select(HTREEITEM item, UINT code);
    bool SelectItem(HTREEITEM item) { return Select(item, TVGN_CARET); }
    bool SelectDropTarget(HTREEITEM item) { return Select(item, TVGN_DROPHILITE); }
    bool SelectSetFirstVisible(HTREEITEM item) { return Select(item, TVGN_FIRSTVISIBLE); }

    bool GetItem(TVITEM* item) const;
    bool SetItem(const TVITEM* item);
    bool SetItem(HTREEITEM item, UINT mask, const std::string& text, int image, int selectedImage,
                 UINT state, UINT stateMask, LPARAM param);
    UINT GetItemState(HTREEITEM item, UINT stateMask) const;
    bool SetItemState(HTREEITEM item, UINT state, UINT stateMask);
    std::uintptr_t GetItemData(HTREEITEM item) const;
    bool SetItemData(HTREEITEM item, std::uintptr_t data);
    std::string GetItemText(HTREEITEM item) const;
    bool SetItemText(HTREEITEM item, const std::string& text);
    bool GetItemImage(HTREEITEM item, int& image, int& selectedImage) const;
    bool SetItemImage(HTREEITEM item, int image, int selectedImage);
    // The normal list (TVSIL_NORMAL); null for none and for TVSIL_STATE.
    CImageList* GetImageList(int which) const;
    // Answers the list it replaces.
    CImageList* SetImageList(CImageList* list, int which);

    bool Expand(HTREEITEM item, UINT code);
    bool EnsureVisible(HTREEITEM item);
    HTREEITEM HitTest(CPoint point, UINT* flags = nullptr) const;
    HTREEITEM HitTest(TVHITTESTINFO* info) const;
    // The item's row (or its label only); false when the item is not shown
    // (a collapsed branch holds it) or is gone.
    bool GetItemRect(HTREEITEM item, RECT* rect, bool textOnly) const;

    // The edit window over the label, or null when the edit was refused.
    CWnd* EditLabel(HTREEITEM item);
    CWnd* GetEditControl() const;
    bool EndEditLabelNow(bool cancel);

    UINT GetCount() const;
    UINT GetVisibleCount() const;
    UINT GetIndent() const;
    void SetIndent(UINT indent);
    int GetItemHeight() const;
    int SetItemHeight(int height);
    COLORREF GetTextColor() const;
    COLORREF SetTextColor(COLORREF colour);
    COLORREF GetBkColor() const;
    COLORREF SetBkColor(COLORREF colour);
    // The tip window the tree shows over its items (see above); null with
    // TVS_NOTOOLTIPS.
    CWnd* GetToolTips() const;
    // The picture of an item for dragging (see above); null for an item
    // that is gone.
    std::unique_ptr<CImageList> CreateDragImage(HTREEITEM item) const;
    // The band drawn over the rows (see above); null removes it.
    void SetBandRect(const RECT* rect);
};
