#pragma once
// The context tool bars of the main frame: the model bar (model editor), the
// show bar (post-processor windows) and the circuit bar (circuit editor).
//
// The main frame owns the three bars as members, creates them hidden beside
// its standard tool bar and shows the one a view asks for when that view
// takes the focus. Each bar is a CToolBar whose buttons send their commands
// to the frame, which routes them to the active view.
//
// The model bar and the show bar carry combo boxes (CComboTool) in tool-bar
// separators widened to the boxes' widths: an angle box on both, in which
// the user picks 0, 90, 180 or 270 degrees or types an angle, and on the
// show bar a value box (the time layers of a result, filled by the views
// after its first entry). A typed angle is taken when the box loses the
// focus: a number, optionally followed by the degree sign, nothing else;
// the stored angle is its remainder after division by 360 (with the sign
// of the number), and the box is then rewritten from the stored angle
// (its entry when the angle is one of the four, else "%g°"). Text that is
// not a number, and numbers that are not finite, leave the stored angle
// alone. A changed value of the show bar's value box is announced to the
// active view of the active document window (command kSetValueCommand).
//
// Pictures: the layer's tool bar shows texts only, so the bars' buttons are
// their commands' strings.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/win/controls.h"
#include "platform/win/gdi_objects.h"
#include "platform/win/tool_bar.h"

namespace ContextBars {

// Control ids of the bars (children of the main frame); each is also the
// command that shows or hides its bar.
inline constexpr UINT kModelBarId = 59396;
inline constexpr UINT kShowBarId = 59397;
inline constexpr UINT kCircuitBarId = 32903;

// Control ids of the boxes (children of their bars).
inline constexpr UINT kModelAngleBoxId = 32821;
inline constexpr UINT kShowAngleBoxId = 35499;
inline constexpr UINT kShowValueBoxId = 35498;

// Sent (WM_COMMAND) to the active view of the active document window when
// the show bar's value changes.
inline constexpr UINT kSetValueCommand = 59440;

// Strings: the four angle entries (0, 90, 180 and 270 degrees), the bars'
// captions, the name of the value box's first entry and the boxes' font.
inline constexpr UINT kAngleStringFirst = 32822;
inline constexpr UINT kModelBarCaption = 32830;
inline constexpr UINT kShowBarCaption = 34001;
inline constexpr UINT kValueBoxTitle = 35678;
inline constexpr UINT kBoxFontFace = 104;

// The angles (degrees) the four entries of an angle box stand for.
inline constexpr double kAngleTable[4] = {0.0, 90.0, 180.0, 270.0};

// Combo box messages the boxes use to drop their lists down.
inline constexpr UINT kComboShowDropDown = 0x014F;     // CB_SHOWDROPDOWN
inline constexpr UINT kComboGetDroppedState = 0x0157;  // CB_GETDROPPEDSTATE

// Reads an angle as typed: a number, optionally the degree sign, nothing
// else (blanks allowed around them). False, with `number` untouched, for
// any other text. The number may be anything strtod reads, infinities and
// NaN included; callers check finiteness.
bool ParseAngleText(const std::string& text, double* number);
// Reads a value: a number and nothing after it but blanks.
bool ParseValueText(const std::string& text, double* number);
// The text an angle box shows for an angle that is none of its entries:
// "%g" and the degree sign.
std::string FormatAngle(double degrees);
// The row of kAngleTable that holds the angle exactly, or -1.
int AngleRow(double degrees);

}  // namespace ContextBars

// A combo box on a tool bar. Enter and Escape give the keyboard focus back
// to the main window (Escape clears the box first), so the edit ends through
// the box's loss of the focus; the arrow keys drop the list down.
class CComboTool : public CComboBox {
  public:
    bool PreTranslateMessage(MSG* msg) override;

    // Selects the first entry from index 1 on whose item data, read as a
    // 32-bit float, equals `value`, and remembers that item data. Entry 0
    // is never matched; nothing happens when no entry matches.
    void SelectValue(float value);
    // The item data SelectValue chose last (0 before).
    std::uint32_t GetSelectedData() const { return m_selectedData; }
    // Adds an entry whose item data is the float `value` (as SelectValue
    // reads it); answers its index.
    int AddValue(const std::string& text, float value);
    static std::uintptr_t FloatData(float value);

    // The entry the box shows: its current entry when the text is still
    // that entry's (typing changes the text, not the entry), else -1.
    int GetShownEntry() const;

    // Whether a key message aimed at a tool-bar combo box belongs to the box
    // alone: Delete edits the box's text, so a frame must not take it as an
    // accelerator. Frames call this before translating accelerators.
    static bool KeepsKey(const MSG& msg);

  private:
    // The window the focus goes back to: the main frame the box's bar
    // belongs to (also when the bar floats).
    CWnd* MainWindow() const;

    std::uint32_t m_selectedData = 0;
};

// What the three context bars share: their control id, a button table with
// separators widened to hold boxes, the boxes' font, and the sides they may
// dock at.
class CContextBar : public CToolBar {
  public:
    explicit CContextBar(UINT barId) : m_nBarId(barId) {}

    // The control id the bar is created with.
    UINT GetBarId() const { return m_nBarId; }
    void SetBarId(UINT id) { m_nBarId = id; }

    // Creates the bar's window as a child of the frame, visible, at the top,
    // with its buttons and boxes. False when any part fails.
    virtual bool Create(CFrameWindow* parent) = 0;

    // The live bar of that control id whose commands go to `frame` (docked
    // in it or floating from it), or null.
    static CContextBar* Find(const CFrameWindow* frame, UINT id);

    // A bar made with new deletes itself when its window is destroyed.
    bool m_bAutoDelete = false;
    void PostNcDestroy() override;
    void OnDestroy() override;

    // The sides (CBRS_ALIGN_ bits) the bar may dock at.
    void EnableDocking(DWORD sides) { m_dwDockSides = sides & CBRS_ALIGN_ANY; }
    DWORD GetDockSides() const { return m_dwDockSides; }

    // Horizontal: the buttons with the widened separators, at least as high
    // as the boxes; vertical: the tool bar's own column (the boxes hide).
    CSize CalcFixedLayout(bool stretch, bool horizontal) override;
    void OnSize(UINT type, int cx, int cy) override;
    bool OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
    bool OnCommand(WPARAM wParam, LPARAM lParam) override;

    // The width of the button at `index` (a widened separator's width).
    int GetItemWidth(int index) const;

  protected:
    // Creates the window with id GetBarId() and the buttons; `captionId`
    // (0: none) names the text shown when the bar floats.
    // `bitmapId` names the buttons' pictures.
    bool CreateBar(CFrameWindow* parent, const UINT* ids, int count, UINT captionId, UINT bitmapId);
    // Makes the button at `index` a separator `width` pixels wide; `id`
    // names it (a box's control id for the separator it sits in).
    void SetSeparator(int index, int width, UINT id = ID_SEPARATOR);
    // Creates `box` in the separator at `index` with the control id and
    // style; the box's drop-down list is 100 pixels high.
    bool CreateBox(CComboTool& box, int index, UINT id, DWORD style);
    // Fills an angle box with the four entries and selects entry 0.
    static void FillAngleBox(CComboTool& box);
    // The boxes' font: height -12, normal weight, a proportional sans-serif
    // face (string kBoxFontFace).
    bool CreateBoxFont();

    // A box sent CBN_SELCHANGE or CBN_KILLFOCUS.
    virtual void OnBoxNotify(UINT id, UINT code) = 0;

    // Lays the buttons out with the widened separators and puts the boxes
    // in their places.
    void LayoutWide();

    CFont m_font;

  private:
    struct Box {
        CComboTool* box;
        int index;
    };
    UINT m_nBarId;
    DWORD m_dwDockSides = 0;
    std::vector<int> m_widths;  // per button: a widened separator's width, else 0
    std::vector<Box> m_boxes;
};

// The model editor's bar: select and insert modes, the angle of arcs, zoom
// and meshing.
class CModelBar : public CContextBar {
  public:
    CModelBar() : CContextBar(ContextBars::kModelBarId) {}
    bool Create(CFrameWindow* parent) override;
    // The model bar of a frame (the model view reads its angle), or null.
    static CModelBar* Of(const CFrameWindow* frame);

    // The angle in degrees, and in radians as the model view uses it.
    double GetAngle() const { return m_angle; }
    double GetAngleRadians() const;
    CComboTool& GetAngleBox() { return m_angleBox; }
    // A model view got the focus: the box shows that view's own angle.
    void ShowViewAngle(double degrees);

  protected:
    void OnBoxNotify(UINT id, UINT code) override;

  private:
    // The angle box lost the focus: its entry or text becomes the angle,
    // and the angle of the active model view.
    void TakeAngle();
    void GiveAngleToActiveView();

    double m_angle = 0.0;
    CComboTool m_angleBox;
};

// The post-processor windows' bar: panes, local values, the value box (time
// layers), zoom, legend, contours, the angle box and the windows along a
// contour.
class CShowBar : public CContextBar {
  public:
    CShowBar() : CContextBar(ContextBars::kShowBarId) {}
    bool Create(CFrameWindow* parent) override;
    // The show bar of a frame (the post-processor views read its angle and
    // value and fill its value box), or null.
    static CShowBar* Of(const CFrameWindow* frame);

    double GetAngle() const { return m_angle; }
    double GetAngleRadians() const;
    float GetValue() const { return m_value; }
    // The value box now shows `value`, set by its owner rather than picked:
    // it becomes the value a pick is compared with.
    void NoteShownValue(float value) { m_value = value; }
    CComboTool& GetAngleBox() { return m_angleBox; }
    CComboTool& GetValueBox() { return m_valueBox; }

  protected:
    void OnBoxNotify(UINT id, UINT code) override;

  private:
    void TakeAngle();
    // The value box changed or lost the focus: its text becomes the value;
    // a changed value goes to the active view (kSetValueCommand).
    void TakeValue();
    void SendValueCommand();

    double m_angle = 0.0;
    CComboTool m_angleBox;
    CComboTool m_valueBox;
    float m_value = 0.0f;
};

// The circuit editor's bar: modes, devices, rotation and zoom.
class CCircuitBar : public CContextBar {
  public:
    CCircuitBar() : CContextBar(ContextBars::kCircuitBarId) {}
    bool Create(CFrameWindow* parent) override;

  protected:
    void OnBoxNotify(UINT, UINT) override {}
};

// The three context bars of a frame, in the order model bar, show bar,
// circuit bar: creation and the showing and hiding that views ask for.
// Showing or hiding a bar lays its frame out again (a floating bar shows or
// hides with its mini-frame).
class CContextBarSet {
  public:
    CContextBarSet(CModelBar& model, CShowBar& show, CCircuitBar& circuit)
        : m_bars{&model, &show, &circuit} {}

    // Creates the three bars in the frame; false as soon as one fails.
    bool CreateAll(CFrameWindow* parent);
    const std::array<CContextBar*, 3>& GetBars() const { return m_bars; }

    // The first bar whose control id is `id`, or null.
    CContextBar* Find(UINT id) const;
    // Hides every bar but `bar` and shows `bar` (null: hides all three).
    void ShowOnly(CContextBar* bar);
    // Shows the bar of that id and hides the others; an id that names no
    // bar hides all three.
    void Show(UINT id) { ShowOnly(Find(id)); }
    // Hides the bar of that id, when there is one.
    void Hide(UINT id);
    // Shows or hides one bar.
    static void ShowBar(CContextBar* bar, bool show);

  private:
    std::array<CContextBar*, 3> m_bars;
};

// Makes the three context bars of a frame (model, show, circuit, in that
// order) with new; each deletes itself with its window, so the frame's
// destruction takes them. A bar that cannot be made is null in the answer
// (and nothing of it is left). This is the factory the main frame is given.
std::vector<CControlBar*> MakeContextBars(CFrameWindow* frame);
