#pragma once
// The standard controls: thin objects over the control window classes of
// wnd.h, each speaking its class's messages. The behaviour is the class's
// (a toolkit widget); a derived class changes it by handling messages, and
// receives its own notifications back through OnChildNotify (reflection).
//
// Notifications reach the parent as WM_COMMAND (control id, code):
//   Button: BN_CLICKED on a click or Space; BN_SETFOCUS / BN_KILLFOCUS with
//           BS_NOTIFY. Auto check boxes and auto radio buttons change their
//           state before BN_CLICKED (an auto radio button clears the others
//           of its group: the run of siblings from a WS_GROUP window to the
//           next); the plain kinds leave the state to their owner.
//   Edit:   EN_CHANGE after every change of the text (typed or set),
//           EN_SETFOCUS, EN_KILLFOCUS.
//   ComboBox: CBN_SELCHANGE when the user picks an entry (not on
//           CB_SETCURSEL), CBN_EDITCHANGE, CBN_SETFOCUS, CBN_KILLFOCUS,
//           CBN_DROPDOWN just before the list drops down.
//   ListBox: LBN_SELCHANGE when the user changes the selection, LBN_DBLCLK.
// An owner-drawn button (BS_OWNERDRAW) asks its parent to draw it with
// WM_DRAWITEM; the parent reflects it to the button object (DrawItem).
// An owner-drawn list box (LBS_OWNERDRAWVARIABLE) stays a list (its texts,
// item data, selection and notifications are the list's own) but asks its
// parent for each item's height when the item is added (WM_MEASUREITEM,
// after the text is in, so LB_GETTEXT answers it) and to draw each item
// (WM_DRAWITEM with ODA_DRAWENTIRE on a surface of the item's size, rcItem
// at its origin); the parent reflects both to the list object.
// A spin control ("msctls_updown32") keeps a position in its range; its
// arrows step it by one within the range, and with UDS_SETBUDDYINT the
// buddy's text is the position (read before a step, written after it).

#include <cstdint>
#include <string>

#include "platform/win/wnd.h"

class CSurface;
class CImageList;

// Owner drawing.
inline constexpr UINT ODT_BUTTON = 4;
inline constexpr UINT ODT_LISTBOX = 2;
inline constexpr UINT ODA_DRAWENTIRE = 0x1;
inline constexpr UINT ODA_SELECT = 0x2;
inline constexpr UINT ODA_FOCUS = 0x4;
inline constexpr UINT ODS_SELECTED = 0x1;
inline constexpr UINT ODS_DISABLED = 0x4;
inline constexpr UINT ODS_FOCUS = 0x10;

struct DRAWITEMSTRUCT {
    UINT CtlType = 0;
    UINT CtlID = 0;
    UINT itemID = 0;
    UINT itemAction = 0;
    UINT itemState = 0;
    HWND hwndItem = nullptr;
    CSurface* surface = nullptr;  // what to draw on (a device context is made over it)
    RECT rcItem{};
    std::uintptr_t itemData = 0;
};

struct MEASUREITEMSTRUCT {
    UINT CtlType = 0;
    UINT CtlID = 0;
    UINT itemID = 0;
    UINT itemWidth = 0;
    UINT itemHeight = 0;
    std::uintptr_t itemData = 0;
};

// Progress bar messages.
inline constexpr UINT PBM_SETRANGE = WM_USER + 1;
inline constexpr UINT PBM_SETPOS = WM_USER + 2;
inline constexpr UINT PBM_SETRANGE32 = WM_USER + 6;
inline constexpr UINT PBM_GETPOS = WM_USER + 8;

// List box messages of item geometry: the item's rectangle in the list's
// coordinates (lParam: RECT*), and its height.
inline constexpr UINT LB_GETITEMRECT = 0x0198;
inline constexpr UINT LB_GETITEMHEIGHT = 0x01A1;

// Spin control style and messages. UDM_SETBUDDY takes the buddy's HWND in
// wParam and answers the old one; UDM_SETRANGE32 takes the lower end in
// wParam and the upper in lParam, UDM_GETRANGE32 answers them through the
// int pointers wParam and lParam; UDM_SETPOS32 takes the position in lParam
// and answers the old one; UDM_GETPOS32 answers the position and sets the
// BOOL that lParam points to (when not 0) when the buddy's text is no
// number in the range.
inline constexpr DWORD UDS_SETBUDDYINT = 0x2;
inline constexpr UINT UDM_SETBUDDY = WM_USER + 105;
inline constexpr UINT UDM_GETBUDDY = WM_USER + 106;
inline constexpr UINT UDM_SETRANGE32 = WM_USER + 111;
inline constexpr UINT UDM_GETRANGE32 = WM_USER + 112;
inline constexpr UINT UDM_SETPOS32 = WM_USER + 113;
inline constexpr UINT UDM_GETPOS32 = WM_USER + 114;

// Tab control messages and notifications.
inline constexpr UINT TCM_FIRST = 0x1300;
inline constexpr UINT TCM_GETITEMCOUNT = TCM_FIRST + 4;
inline constexpr UINT TCM_DELETEALLITEMS = TCM_FIRST + 9;
inline constexpr UINT TCM_GETITEMRECT = TCM_FIRST + 10;  // lParam: RECT*
inline constexpr UINT TCM_GETCURSEL = TCM_FIRST + 11;
inline constexpr UINT TCM_SETCURSEL = TCM_FIRST + 12;
inline constexpr UINT TCM_INSERTITEM = TCM_FIRST + 62;  // lParam: the item's text (char*)
inline constexpr UINT TCN_FIRST = static_cast<UINT>(-550);
inline constexpr UINT TCN_SELCHANGE = TCN_FIRST - 1;
inline constexpr UINT TCN_SELCHANGING = TCN_FIRST - 2;  // answer TRUE to keep the tab

// Icons of the resource module, shown on buttons (BM_SETIMAGE with
// IMAGE_ICON). An icon is a handle the layer keeps for the program's life.
struct IconHandle;
using HICON = const IconHandle*;
inline constexpr WPARAM IMAGE_ICON = 1;
inline constexpr UINT BM_GETIMAGE = 0x00F6;
inline constexpr unsigned kHelpIconResource = 1110;
// The icon of a resource id (1110: the help button's question mark), or
// null when the module has none.
HICON LoadIcon(unsigned resourceId);

class CButton : public CWnd {
  public:
    bool Create(const std::string& text, DWORD style, const RECT& rect, CWnd* parent, UINT id) {
        return CWnd::Create("Button", text, style, rect, parent, id);
    }
    int GetCheck() const { return static_cast<int>(SendMessage(BM_GETCHECK)); }
    void SetCheck(int check) { SendMessage(BM_SETCHECK, static_cast<WPARAM>(check)); }
    UINT GetState() const { return static_cast<UINT>(SendMessage(BM_GETSTATE)); }
    void SetState(bool highlight) { SendMessage(BM_SETSTATE, highlight ? 1 : 0); }
    UINT GetButtonStyle() const { return GetStyle() & 0xFFFF; }
    void SetButtonStyle(UINT style, bool redraw = true) {
        SendMessage(BM_SETSTYLE, style, redraw ? 1 : 0);
    }
    // Owner-drawn buttons draw themselves here (WM_DRAWITEM reflected).
    virtual void DrawItem(DRAWITEMSTRUCT* item);
    bool OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
};

class CEdit : public CWnd {
  public:
    bool Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
        return CWnd::Create("Edit", "", style, rect, parent, id);
    }
    // Selects [start, end); end -1 selects to the end, start -1 removes the
    // selection.
    void SetSel(int start, int end, bool noScroll = false);
    void GetSel(int& start, int& end) const;
    void ReplaceSel(const std::string& text);
    bool CanUndo() const { return SendMessage(EM_CANUNDO) != 0; }
    bool Undo() { return SendMessage(EM_UNDO) != 0; }
    void Copy() { SendMessage(WM_COPY); }
    void Cut() { SendMessage(WM_CUT); }
    void Paste() { SendMessage(WM_PASTE); }
    void Clear() { SendMessage(WM_CLEAR); }
    bool SetReadOnly(bool readOnly = true) { return SendMessage(EM_SETREADONLY, readOnly) != 0; }
    void SetLimitText(UINT limit) { SendMessage(EM_LIMITTEXT, limit); }
};

class CStatic : public CWnd {
  public:
    bool Create(const std::string& text, DWORD style, const RECT& rect, CWnd* parent,
                UINT id = static_cast<UINT>(IDC_STATIC)) {
        return CWnd::Create("Static", text, style, rect, parent, id);
    }
};

class CComboBox : public CWnd {
  public:
    bool Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
        return CWnd::Create("ComboBox", "", style, rect, parent, id);
    }
    int AddString(const std::string& text) {
        return static_cast<int>(
            SendMessage(CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str())));
    }
    int InsertString(int index, const std::string& text) {
        return static_cast<int>(SendMessage(CB_INSERTSTRING, static_cast<WPARAM>(index),
                                            reinterpret_cast<LPARAM>(text.c_str())));
    }
    int DeleteString(int index) {
        return static_cast<int>(SendMessage(CB_DELETESTRING, static_cast<WPARAM>(index)));
    }
    void ResetContent() { SendMessage(CB_RESETCONTENT); }
    int GetCount() const { return static_cast<int>(SendMessage(CB_GETCOUNT)); }
    int GetCurSel() const { return static_cast<int>(SendMessage(CB_GETCURSEL)); }
    int SetCurSel(int index) {
        return static_cast<int>(SendMessage(CB_SETCURSEL, static_cast<WPARAM>(index)));
    }
    std::string GetLBText(int index) const;
    std::uintptr_t GetItemData(int index) const {
        return static_cast<std::uintptr_t>(SendMessage(CB_GETITEMDATA, static_cast<WPARAM>(index)));
    }
    int SetItemData(int index, std::uintptr_t data) {
        return static_cast<int>(
            SendMessage(CB_SETITEMDATA, static_cast<WPARAM>(index), static_cast<LPARAM>(data)));
    }
    // Entry `index` shows picture `image` of `list` before its text (masked
    // pixels show the list's background); false for an entry or picture
    // that does not exist.
    bool SetItemPicture(int index, const CImageList& list, int image);
};

class CListBox : public CWnd {
  public:
    bool Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
        return CWnd::Create("ListBox", "", style, rect, parent, id);
    }
    int AddString(const std::string& text) {
        return static_cast<int>(
            SendMessage(LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str())));
    }
    int InsertString(int index, const std::string& text) {
        return static_cast<int>(SendMessage(LB_INSERTSTRING, static_cast<WPARAM>(index),
                                            reinterpret_cast<LPARAM>(text.c_str())));
    }
    int DeleteString(int index) {
        return static_cast<int>(SendMessage(LB_DELETESTRING, static_cast<WPARAM>(index)));
    }
    void ResetContent() { SendMessage(LB_RESETCONTENT); }
    int GetCount() const { return static_cast<int>(SendMessage(LB_GETCOUNT)); }
    int GetCurSel() const { return static_cast<int>(SendMessage(LB_GETCURSEL)); }
    int SetCurSel(int index) {
        return static_cast<int>(SendMessage(LB_SETCURSEL, static_cast<WPARAM>(index)));
    }
    int GetSel(int index) const {
        return static_cast<int>(SendMessage(LB_GETSEL, static_cast<WPARAM>(index)));
    }
    int SetSel(int index, bool select = true) {
        return static_cast<int>(SendMessage(LB_SETSEL, select ? 1 : 0, index));
    }
    std::string GetText(int index) const;
    std::uintptr_t GetItemData(int index) const {
        return static_cast<std::uintptr_t>(SendMessage(LB_GETITEMDATA, static_cast<WPARAM>(index)));
    }
    int SetItemData(int index, std::uintptr_t data) {
        return static_cast<int>(
            SendMessage(LB_SETITEMDATA, static_cast<WPARAM>(index), static_cast<LPARAM>(data)));
    }
    // Tab stops of a list with LBS_USETABSTOPS, in horizontal dialog units
    // (a quarter of the dialog font's average character width): a tab in an
    // item's text moves it on to the next stop. None: every 32 units; one:
    // every that many units; several: at those positions (ascending), then
    // every 32 units. False for a list without the style.
    bool SetTabStops(int count, const int* stops) {
        return SendMessage(LB_SETTABSTOPS, static_cast<WPARAM>(count),
                           reinterpret_cast<LPARAM>(stops)) != 0;
    }
    bool SetTabStops(int every) { return SetTabStops(1, &every); }
};

class CSpinButtonCtrl : public CWnd {
  public:
    bool Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
        return CWnd::Create("msctls_updown32", "", style, rect, parent, id);
    }
    CWnd* SetBuddy(CWnd* buddy) {
        return CWnd::FromHandle(reinterpret_cast<HWND>(SendMessage(
            UDM_SETBUDDY, reinterpret_cast<WPARAM>(buddy != nullptr ? buddy->m_hWnd : nullptr))));
    }
    CWnd* GetBuddy() const {
        return CWnd::FromHandle(reinterpret_cast<HWND>(SendMessage(UDM_GETBUDDY)));
    }
    void SetRange32(int lower, int upper) {
        SendMessage(UDM_SETRANGE32, static_cast<WPARAM>(lower), upper);
    }
    void GetRange32(int& lower, int& upper) const {
        SendMessage(UDM_GETRANGE32, reinterpret_cast<WPARAM>(&lower),
                    reinterpret_cast<LPARAM>(&upper));
    }
    int SetPos32(int pos) { return static_cast<int>(SendMessage(UDM_SETPOS32, 0, pos)); }
    // `error` (may be null) is set when the buddy's text is no number in
    // the range; the answer is then the nearest position the control has.
    int GetPos32(BOOL* error = nullptr) const {
        return static_cast<int>(SendMessage(UDM_GETPOS32, 0, reinterpret_cast<LPARAM>(error)));
    }
};

class CProgressCtrl : public CWnd {
  public:
    bool Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
        return CWnd::Create("msctls_progress32", "", style, rect, parent, id);
    }
    void SetRange32(int lower, int upper) {
        SendMessage(PBM_SETRANGE32, static_cast<WPARAM>(lower), upper);
    }
    int SetPos(int pos) {
        return static_cast<int>(SendMessage(PBM_SETPOS, static_cast<WPARAM>(pos)));
    }
    int GetPos() const { return static_cast<int>(SendMessage(PBM_GETPOS)); }
};
