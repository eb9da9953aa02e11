#pragma once
// Controls whose captions are formatted text (subscripts, superscripts,
// Greek letters). When a dialog or page initialises, every child whose
// caption holds "{" is taken over by one of the classes below: the control
// keeps its behaviour (clicks, check state, keys), the class paints the
// caption from the markup and fits the control to it, and WM_GETTEXT
// answers the markup. Captions are laid out in the dialog font
// (GetDialogFont) and painted with smooth glyphs, so they are as large as
// and look like the plain texts beside them; subscripts and superscripts
// lie inside the control.

#include <memory>
#include <string>
#include <vector>

#include "platform/win/controls.h"
#include "platform/win/status_bar.h"
#include "ui/formatted_text.h"

// A static text or group box. A text moves up by the rendering's top
// offset (3) and takes the size of its caption; a group box keeps its size
// and frame, with the formatted caption on the frame.
class CStaticFmt : public CStatic {
  public:
    void PreSubclassWindow() override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    void OnPaint() override;
    const std::string& GetMarkup() const { return m_strText; }

  private:
    void Fit(bool move);
    std::string m_strText;
    CBitmapControl m_render;
    int m_nEnabled = 1;
    bool m_bGroupBox = false;
};

// Check boxes and radio buttons: the box (or circle) at the left, the
// caption after it; focus changes are told to the parent as BN_SETFOCUS and
// BN_KILLFOCUS, so the dialog engine can validate.
class CCheckFmtBase : public CButton {
  public:
    explicit CCheckFmtBase(bool radio) : m_bRadio(radio) {}
    void PreSubclassWindow() override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    void OnPaint() override;
    const std::string& GetMarkup() const { return m_strText; }
    CRect GetBoxRect() const { return m_rcBox; }

  private:
    bool m_bRadio;
    std::string m_strText;
    int m_nTextTop = 0;
    int m_nDisabled = 0;
    CRect m_rcBox;
    WPARAM m_wKillFocus = 0;
    WPARAM m_wSetFocus = 0;
};

class CCheckBoxFmt : public CCheckFmtBase {
  public:
    CCheckBoxFmt() : CCheckFmtBase(false) {}
};

class CRadioButtonFmt : public CCheckFmtBase {
  public:
    CRadioButtonFmt() : CCheckFmtBase(true) {}
};

// A push button drawn by itself (owner-drawn), its caption centred.
class CPushButtonFmt : public CButton {
  public:
    void PreSubclassWindow() override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    void DrawItem(DRAWITEMSTRUCT* item) override;
    const std::string& GetMarkup() const { return m_strText; }
    CPoint GetTextOrigin() const { return {m_nTextLeft, m_nTextTop}; }

  private:
    void Fit();
    std::string m_strText;
    int m_nTextLeft = 0;
    int m_nTextTop = 0;
};

// The main frame's status bar: the pane last given a text shows it
// formatted when it holds markup (only the band of the main line, on the
// menu colour); a text wider than its pane is cut at the pane's edge.
class CStatusBarFmt : public CStatusBar {
  public:
    CStatusBarFmt() { m_render.SetCrop(0, 3, 0, 3); }
    bool SetPaneText(int index, const char* text, bool update = true) override;
    // Recomputes the panes and repaints (after a view resized a pane).
    void UpdatePanes() { UpdateAllPanes(true, true); }
    virtual bool IsFormattedText(const char* text) const;
    void OnPaint() override;
    bool IsFormatted() const { return m_bFormatted; }

  private:
    bool m_bFormatted = false;
    CBitmapControl m_render;
    int m_nPane = 0;
};

// The formatted controls of one dialog or page; they die with it.
class CFmtControlPools {
  public:
    CFmtControlPools() = default;
    ~CFmtControlPools();
    CFmtControlPools(const CFmtControlPools&) = delete;
    CFmtControlPools& operator=(const CFmtControlPools&) = delete;

    // Visits the dialog's children (not their children) in order and takes
    // over each whose caption (its first 126 characters) holds "{":
    // statics and group boxes, radio buttons, check boxes (by the type in
    // the style's low four bits, three-state ones included) and push buttons
    // (made owner-drawn, keeping their disabled and group bits); edits,
    // lists and combo boxes keep their own drawing.
    void SubclassFormattedControls(CWnd* dialog);

    std::size_t Count() const {
        return m_statics.size() + m_checks.size() + m_radios.size() + m_buttons.size();
    }

  private:
    std::vector<std::unique_ptr<CStaticFmt>> m_statics;
    std::vector<std::unique_ptr<CCheckBoxFmt>> m_checks;
    std::vector<std::unique_ptr<CRadioButtonFmt>> m_radios;
    std::vector<std::unique_ptr<CPushButtonFmt>> m_buttons;
};
