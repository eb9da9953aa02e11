#pragma once
// CToolBar: a row of command buttons along an edge of a frame (the top by
// default), with separators between groups.
//
// Each button is a command id. Its string resource is written "prompt\ntip":
// the tip (the part after the first newline, up to the next) is the
// button's tool tip and, for a button without a picture, its text; a
// string without a tip shows its prompt. LoadBitmap gives the buttons their
// pictures (a tool-bar strip of the resource module: one SVG drawing per
// button, separators skipped), drawn at the screen's device-pixel ratio and
// greyed for a disabled button; a button whose picture cannot be drawn
// keeps its text. When the mouse comes to a button, the
// frame is asked for its tip first (WM_NOTIFY, TTN_NEEDTEXT with the
// command id); a frame that answers nothing leaves the button's own. The bar paints itself: flat
// buttons with their texts, grey when disabled, sunken while pressed or checked, and an etched line
// for each separator.
//
// A left press on an enabled button and its release over the same button
// sends WM_COMMAND(id, BN_CLICKED) with the bar's handle to the bar's
// parent (the frame); a TBSTYLE_CHECK button toggles its check first.
// Presses on disabled buttons and separators do nothing.
//
// States are kept per button and read and set through the TB_ messages
// (by command id) or the member functions over them. OnUpdateCmdUI asks the
// frame's command routing for each button's state, as menus are updated.
//
// A TBSTYLE_DROPDOWN button has an arrow at its right: a press on the arrow
// sends the parent WM_NOTIFY with TBN_DROPDOWN (an NMTOOLBAR naming the
// button and its rectangle) instead of the command, so the parent can drop
// a menu under the button.
//
// A bar shorter than its buttons (a narrow frame) shows the buttons that
// fit and, at its end, a chevron: a press on it drops a menu of the hidden
// buttons (their texts, enabled and checked as the buttons are), and the
// entry chosen acts as a click on its button would.
//
// Not offered: check groups, wrapping onto several rows, customising.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/win/frame_window.h"
#include "platform/win/status_bar.h"  // ID_SEPARATOR

class CDC;

inline constexpr UINT AFX_IDW_TOOLBAR = 0xE800;

// Button styles.
inline constexpr UINT TBSTYLE_BUTTON = 0x0000;
inline constexpr UINT TBSTYLE_SEP = 0x0001;
inline constexpr UINT TBSTYLE_CHECK = 0x0002;
inline constexpr UINT TBSTYLE_DROPDOWN = 0x0008;

// The drop-down notification (WM_NOTIFY from the bar to its parent).
inline constexpr UINT TBN_DROPDOWN = static_cast<UINT>(-710);
struct NMTOOLBAR {
    NMHDR hdr;
    int iItem = 0;    // the button's command id
    RECT rcButton{};  // the button in the bar's client coordinates
};

// Button states.
inline constexpr UINT TBSTATE_CHECKED = 0x01;
inline constexpr UINT TBSTATE_PRESSED = 0x02;
inline constexpr UINT TBSTATE_ENABLED = 0x04;
inline constexpr UINT TBSTATE_INDETERMINATE = 0x10;

// Messages; wParam names a button by its command id unless said otherwise.
inline constexpr UINT TB_ENABLEBUTTON = WM_USER + 1;  // lParam: MAKELONG(enable, 0)
inline constexpr UINT TB_CHECKBUTTON = WM_USER + 2;   // lParam: MAKELONG(check, 0)
inline constexpr UINT TB_PRESSBUTTON = WM_USER + 3;   // lParam: MAKELONG(press, 0)
inline constexpr UINT TB_ISBUTTONENABLED = WM_USER + 9;
inline constexpr UINT TB_ISBUTTONCHECKED = WM_USER + 10;
inline constexpr UINT TB_ISBUTTONPRESSED = WM_USER + 11;
inline constexpr UINT TB_BUTTONCOUNT = WM_USER + 24;
inline constexpr UINT TB_COMMANDTOINDEX = WM_USER + 25;  // answers -1 for an unknown id
inline constexpr UINT TB_GETITEMRECT = WM_USER + 29;     // wParam: index, lParam: RECT*

class CToolBar : public CControlBar {
  public:
    bool Create(CWnd* parent, DWORD style = WS_CHILD | WS_VISIBLE | CBRS_ALIGN_TOP,
                UINT id = AFX_IDW_TOOLBAR);
    // One button per id, ID_SEPARATOR (0) a separator; every button starts
    // enabled and unchecked. False for a null or empty list.
    bool SetButtons(const UINT* ids, int count);
    // Appends a button for command `id` (ID_SEPARATOR: a separator), enabled
    // and unchecked, with picture `image` of tool-bar bitmap `bitmapId` (none
    // when the bitmap or the image does not exist).
    bool AddButton(UINT id, UINT bitmapId = 0, int image = -1);
    // Removes the button at `index`; false for an index out of range.
    bool DeleteButton(int index);
    // Gives the buttons the pictures of tool-bar bitmap `bitmapId`, in
    // order; false (and no pictures) when the resource module has none.
    bool LoadBitmap(UINT bitmapId);
    // Whether the button shows a picture (else its text).
    bool HasPicture(int index) const;
    // The button's picture as drawn (0x00rrggbb, top row first, 16 x 16
    // times the picture scale), normal or greyed; empty without a picture.
    std::vector<std::uint32_t> GetPicturePixels(int index, bool enabled);
    // Whether the button lies past the bar's end, reachable through the
    // chevron's menu (its rectangle stays where the button would be).
    bool IsButtonHidden(int index) const;
    // The chevron in the bar's client coordinates; empty when every button
    // fits.
    CRect GetChevronRect() const { return m_chevron; }

    int GetCount() const { return static_cast<int>(m_buttons.size()); }
    UINT GetItemID(int index) const;
    int CommandToIndex(UINT id) const;
    // The button's rectangle in the bar's client coordinates (empty for an
    // index out of range).
    void GetItemRect(int index, RECT* rect) const;
    UINT GetButtonStyle(int index) const;
    void SetButtonStyle(int index, UINT style);
    std::string GetButtonText(int index) const;
    bool SetButtonText(int index, const std::string& text);
    std::string GetButtonTip(int index) const;

    // By command id; false for an id the bar has no button of.
    bool EnableButton(UINT id, bool enable = true);
    bool CheckButton(UINT id, bool check = true);
    bool IsButtonEnabled(UINT id) const;
    bool IsButtonChecked(UINT id) const;

    // Asks `target` (OnCmdMsg with CN_UPDATE_COMMAND_UI and a CCmdUI) for
    // each button's state: enabled or disabled and checked as the handler
    // says; a button nothing answers for is disabled when
    // `disableIfNoHandler`, and one answered for without a word is enabled.
    void OnUpdateCmdUI(CFrameWindow* target, bool disableIfNoHandler = true) override;

    // Horizontal: the buttons' row height (the full length with `stretch`);
    // vertical: the widest button's width.
    CSize CalcFixedLayout(bool stretch, bool horizontal) override;

    bool OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
    void OnPaint() override;
    void OnSize(UINT type, int cx, int cy) override;
    void OnLButtonDown(UINT flags, CPoint point) override;
    void OnLButtonUp(UINT flags, CPoint point) override;
    void OnMouseMove(UINT flags, CPoint point) override;

  protected:
    UINT CommandAtPoint(CPoint point) const override;

    struct Button {
        UINT id = 0;
        UINT style = TBSTYLE_BUTTON;
        UINT state = TBSTATE_ENABLED;
        std::string text;
        std::string tip;
        CRect rect;
        std::string picture;  // its name; empty for none
        // Drawn pixels (0x00rrggbb), normal and greyed; empty until drawn,
        // and for a picture the desktop cannot draw.
        std::vector<std::uint32_t> pixels[2];
        bool pictureMissing = false;
        int pictureScale = 0;  // the scale the pixels were drawn at
        bool hidden = false;   // past the bar's end
    };
    // Draws a button's picture into its pixels when not done yet; false when
    // the button has no picture.
    bool EnsurePicture(Button& button, bool enabled);
    CRect DropArrowRect(const Button& button) const;
    void Layout();
    // Hides the buttons that end past the bar's client area and places the
    // chevron; run after every change of the buttons' rectangles.
    void FitToClient();
    // Drops the menu of the hidden buttons under the chevron and acts on
    // the entry chosen.
    void DropOverflowMenu();
    // What a click on the button does: toggles a check button, then sends
    // the parent its command.
    void ClickButton(std::size_t index);
    int ButtonAt(CPoint point) const;
    CSize ButtonSize(const Button& button) const;
    void PaintButtons(CDC& dc);
    Button* Find(UINT id);
    const Button* Find(UINT id) const;
    bool SetState(UINT id, UINT bit, bool on);

    std::vector<Button> m_buttons;
    int m_pressed = -1;  // the button a press started on
    int m_hovered = -1;  // the button under the mouse, whose tip is shown
    CRect m_chevron;     // empty when every button fits
};
