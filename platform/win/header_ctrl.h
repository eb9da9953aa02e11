#pragma once
// The header control: window class "SysHeader32" and its wrapper
// CHeaderCtrl. A header here is always a report list's column header (the
// list makes it with the list and answers it to LVM_GETHEADER): its items
// are the list's columns, inserted and deleted through the list's column
// messages. A "SysHeader32" window made on its own has no items and
// answers every item message with nothing (0, FALSE, -1).
//
// Items. Each item has a text, a width in pixels (HDI_WIDTH), a format
// (HDF_LEFT, HDF_RIGHT or HDF_CENTER, plus HDF_STRING and HDF_OWNERDRAW)
// and a data word (HDI_LPARAM). A column inserted into the list gives its
// item the column's subitem number (LVCF_SUBITEM, else the column's index)
// as data word, and LVM_GETCOLUMN answers the data word as the subitem.
// HDM_SETITEM asks the parent first (HDN_ITEMCHANGING, TRUE refuses) and
// then tells it (HDN_ITEMCHANGED); the list's columns follow at once.
//
// Notifications go to the header's parent, the list; the list hands every
// one it receives from its header on to its own parent unchanged (hwndFrom
// is the header), after the header's object has had it as a reflected
// notification. So the list's parent hears:
//   - NM_RCLICK (NMHDR) when the right button is released over the header;
//     the column under the pointer is found by HDM_HITTEST with the cursor
//     position (GetCursorPos) in the header's client coordinates;
//   - HDN_BEGINTRACK (NMHEADER; TRUE refuses), HDN_ITEMCHANGING /
//     HDN_ITEMCHANGED with the new width (pitem, HDI_WIDTH) at every step
//     of a divider the user drags, and HDN_ENDTRACK with the final width
//     when the button is released. A divider is the right edge of an item,
//     taken within kDividerZone pixels; the item left of it is the one
//     sized (the last one of several at the same place: a zero-width item
//     is sized open from its right edge).
// A left click on an item (press and release on the same item, not on a
// divider) is the list's LVN_COLUMNCLICK, unless the list has
// LVS_NOSORTHEADER.
//
// Owner drawing. An item whose format holds HDF_OWNERDRAW is drawn by the
// header's owner: WM_DRAWITEM goes to the header's parent, the list, where
// it is reflected to the header's object (CHeaderCtrl::DrawItem, which
// draws nothing unless a derived class does); when that object does not
// take it, the list hands it on to its own parent. The DRAWITEMSTRUCT
// carries CtlType ODT_HEADER, itemID the item's index, itemData its data
// word, itemState ODS_SELECTED while the user holds the left button on
// it, a surface of the header's client area filled in the button-face
// colour, and rcItem the item's rectangle on it (header client
// coordinates).
//
// Layout. The list asks its header where the header goes (HDM_LAYOUT)
// whenever the list's size, font or columns change: prc holds the list's
// client rectangle, and the header answers its own place in pwpos and
// moves prc's top below itself. The list then shows the header pwpos->cy
// high and its rows below it. A derived header may change the answer (a
// taller header) after taking the default one.

#include <cstdint>
#include <string>

#include "platform/win/wnd.h"

struct DRAWITEMSTRUCT;

// DRAWITEMSTRUCT::CtlType of a header's items.
inline constexpr UINT ODT_HEADER = 100;

// Messages.
inline constexpr UINT HDM_FIRST = 0x1200;
inline constexpr UINT HDM_GETITEMCOUNT = HDM_FIRST + 0;
inline constexpr UINT HDM_GETITEM = HDM_FIRST + 3;      // wParam: index, lParam: HDITEM*
inline constexpr UINT HDM_SETITEM = HDM_FIRST + 4;      // wParam: index, lParam: const HDITEM*
inline constexpr UINT HDM_LAYOUT = HDM_FIRST + 5;       // lParam: HDLAYOUT*
inline constexpr UINT HDM_HITTEST = HDM_FIRST + 6;      // lParam: HDHITTESTINFO*; answers the item
inline constexpr UINT HDM_GETITEMRECT = HDM_FIRST + 7;  // wParam: index, lParam: RECT*

// HDITEM masks.
inline constexpr UINT HDI_WIDTH = 0x0001;
inline constexpr UINT HDI_TEXT = 0x0002;
inline constexpr UINT HDI_FORMAT = 0x0004;
inline constexpr UINT HDI_LPARAM = 0x0008;

// Item formats.
inline constexpr int HDF_LEFT = 0x0000;
inline constexpr int HDF_RIGHT = 0x0001;
inline constexpr int HDF_CENTER = 0x0002;
inline constexpr int HDF_JUSTIFYMASK = 0x0003;
inline constexpr int HDF_STRING = 0x4000;
inline constexpr int HDF_OWNERDRAW = 0x8000;

// Hit-test results.
inline constexpr UINT HHT_NOWHERE = 0x0001;
inline constexpr UINT HHT_ONHEADER = 0x0002;
inline constexpr UINT HHT_ONDIVIDER = 0x0004;
inline constexpr UINT HHT_ONDIVOPEN = 0x0008;
inline constexpr UINT HHT_ABOVE = 0x0100;
inline constexpr UINT HHT_BELOW = 0x0200;
inline constexpr UINT HHT_TORIGHT = 0x0400;
inline constexpr UINT HHT_TOLEFT = 0x0800;

// Notifications (NMHDR::code).
inline constexpr UINT HDN_FIRST = 0U - 300U;
inline constexpr UINT HDN_ITEMCHANGING = HDN_FIRST - 0;  // NMHEADER; TRUE refuses
inline constexpr UINT HDN_ITEMCHANGED = HDN_FIRST - 1;   // NMHEADER
inline constexpr UINT HDN_BEGINTRACK = HDN_FIRST - 6;    // NMHEADER; TRUE refuses
inline constexpr UINT HDN_ENDTRACK = HDN_FIRST - 7;      // NMHEADER (pitem: the final width)

struct HDITEM {
    UINT mask = 0;
    int cxy = 0;              // the width in pixels
    char* pszText = nullptr;  // in: the text; out: a buffer of cchTextMax bytes
    int cchTextMax = 0;
    int fmt = 0;
    LPARAM lParam = 0;
};

// A window's place as HDM_LAYOUT answers it.
struct WINDOWPOS {
    HWND hwnd = nullptr;
    HWND hwndInsertAfter = nullptr;
    int x = 0;
    int y = 0;
    int cx = 0;
    int cy = 0;
    UINT flags = 0;
};

struct HDLAYOUT {
    RECT* prc = nullptr;         // in: the area to share; out: what is left below the header
    WINDOWPOS* pwpos = nullptr;  // out: the header's place
};

struct HDHITTESTINFO {
    POINT pt{};  // header client coordinates
    UINT flags = 0;
    int iItem = -1;
};

struct NMHEADER {
    NMHDR hdr;
    int iItem = -1;
    int iButton = 0;  // 0 the left button, 1 the right
    HDITEM* pitem = nullptr;
};

class CHeaderCtrl : public CWnd {
  public:
    // Pixels either side of an item's right edge that grab its divider.
    static constexpr int kDividerZone = 4;

    int GetItemCount() const;
    bool GetItem(int index, HDITEM* item) const;
    bool SetItem(int index, const HDITEM* item);
    // The item's rectangle in the header's client coordinates.
    bool GetItemRect(int index, RECT* rect) const;
    bool Layout(HDLAYOUT* layout);
    // The item under info->pt (-1 for none), with the part in info->flags.
    int HitTest(HDHITTESTINFO* info) const;

    // Draws an owner-drawn item (see above); nothing here.
    virtual void DrawItem(DRAWITEMSTRUCT* item);
    bool OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
};
