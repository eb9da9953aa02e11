#pragma once
// The dialog and property-page bases of the program, with their shared
// engine:
//   - a validation protocol: while a control holds a value that cannot be
//     taken (the derived dialog sets the invalid flag, the control and the
//     error text from its change handlers), the focus cannot leave that
//     control except to Cancel; each attempt warns once; OK reports instead
//     of closing;
//   - formatted-text controls attached to captions with markup;
//   - tool tips for every control (GetToolTipText);
//   - the help context: a dialog saves the current help id when it opens,
//     shows its own (0x20000 + template id), and restores the saved id
//     exactly once when it ends, however it ends (OK, Cancel, the close box,
//     or destruction of a modeless dialog); a page shows its own id while it
//     is active.

#include <cstdint>
#include <string>

#include "platform/win/dialog.h"
#include "platform/win/property_sheet.h"
#include "ui/formatted_controls.h"

class CEmbeddedHelpContext;

// The control id of the help button, and the help id it asks for.
inline constexpr int kHelpButtonId = 1256;
inline constexpr std::uint32_t kDialogHelpId = 0x104E8;
inline constexpr unsigned kIdsHelpButtonTip = 40051;

// What the axis placeholders of a text stand for (base/text_utils.h).
struct CoordinateContext {
    int symmetry = 0;  // 0 plane, 1 axisymmetric
    bool polar = false;
    int unit = 0;  // length unit index
};

// The validation state of a dialog or page.
struct CCVValidationState {
    int invalid = 0;          // nonzero while a control holds a refused value
    int invalidControl = -1;  // its control id
    std::string errorText;    // what the warning says
    int warned = 0;           // the warning of this attempt was shown
};

class CCVStringEngine {
  public:
    virtual ~CCVStringEngine() = default;
    virtual void SetWarned(int warned) = 0;
    virtual int GetWarned() = 0;
    virtual int GetInvalid() = 0;
    virtual int GetInvalidControl() = 0;
    virtual std::string& GetErrorText() = 0;
    virtual void ReportInvalid() = 0;
    virtual CDialog* GetHostWindow() = 0;
};

class CCVDialogEngine : public CCVStringEngine {
  public:
    CCVDialogEngine(CDialog* host, CCVValidationState* state) : m_host(host), m_state(state) {}

    void SetWarned(int warned) override { m_state->warned = warned; }
    int GetWarned() override { return m_state->warned; }
    int GetInvalid() override { return m_state->invalid; }
    int GetInvalidControl() override { return m_state->invalidControl; }
    std::string& GetErrorText() override { return m_state->errorText; }
    // Focus back to the invalid control with its whole text selected; the
    // warning once per attempt to leave it.
    void ReportInvalid() override;
    CDialog* GetHostWindow() override { return m_host; }

    void ApplyControls(int id);
    void OnSetFocusRange(int id);
    void OnKillFocusRange(int id);
    void OnControlNotify(int id);
    void SetDefaultButton(int id);
    void SubstituteControlText(int id, const CoordinateContext& context);
    void SubstituteControlTextFor(int id, int symmetry, bool polar, int unit);
    // The control's text becomes line `line` of the resource text of the
    // control's own id, with axis placeholders replaced.
    void SetResourceLineText(int id, int line, const CoordinateContext& context);

  protected:
    // -1 stands for the control that has the focus (0 when none).
    int ResolveId(int id) const;

  private:
    CDialog* m_host;
    CCVValidationState* m_state;
};

class CCVPropertyPageEngine : public CCVDialogEngine {
  public:
    using CCVDialogEngine::CCVDialogEngine;
};

class CCVDialog : public CDialog {
  public:
    explicit CCVDialog(UINT templateId, CWnd* parent = nullptr);
    ~CCVDialog() override;

    bool OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;
    virtual void ReportInvalid() { m_engine.ReportInvalid(); }
    // The tool tip of a control: text 40051 for the help button, else none.
    virtual std::string GetToolTipText(int id);

    bool OnCommand(WPARAM wParam, LPARAM lParam) override;
    void OnDestroy() override;

    CCVDialogEngine& GetEngine() { return m_engine; }
    CCVValidationState& GetValidation() { return m_validation; }
    CEmbeddedHelpContext* GetSavedHelpContext() const { return m_pHelpContext; }

  protected:
    // IDOK, IDCANCEL, ID_HELP, and every other button updates the values.
    void OnDialogCommand(int id);

    CCVValidationState m_validation;
    CFmtControlPools m_fmtPools;

  private:
    void RestoreHelpContext();

    CCVDialogEngine m_engine;
    CEmbeddedHelpContext* m_pHelpContext = nullptr;
};

class CCVPropertyPage : public CPropertyPage {
  public:
    explicit CCVPropertyPage(UINT templateId);

    bool OnInitDialog() override;
    bool OnSetActive() override;
    bool OnKillActive() override;
    virtual void ReportInvalid() { m_engine.ReportInvalid(); }
    virtual std::string GetToolTipText(int id);

    bool OnCommand(WPARAM wParam, LPARAM lParam) override;

    CCVDialogEngine& GetEngine() { return m_engine; }
    CCVValidationState& GetValidation() { return m_validation; }

  protected:
    void OnPageCommand(int id);

    CCVValidationState m_validation;
    CFmtControlPools m_fmtPools;

  private:
    CCVPropertyPageEngine m_engine;
    CEmbeddedHelpContext* m_pHelpContext = nullptr;
};

class CCVPropertySheet : public CPropertySheet {
  public:
    CCVPropertySheet() = default;
    explicit CCVPropertySheet(const std::string& caption, CWnd* parent = nullptr,
                              UINT firstPage = 0);
    CCVPropertySheet(UINT captionId, CWnd* parent = nullptr, UINT firstPage = 0);

    std::intptr_t DoModal() override;
    bool Create(CWnd* parent = nullptr, DWORD style = 0, DWORD exStyle = 0) override;
    void OnDestroy() override;

    // For sheets whose pages take effect only on OK: hides Apply and moves
    // Cancel and OK into the places of Apply and Cancel, so the buttons
    // keep the right edge. Once; nothing before the sheet's window exists.
    void HideApplyButton();

  private:
    CEmbeddedHelpContext* m_pPushed = nullptr;  // the context saved by Create
    bool m_applyHidden = false;
};

// A run of sibling controls: the windows after `first` (not `first`
// itself) up to and including `last` (null: to the end), stopping before
// the first window whose dialog code has a bit of `stopMask`.
struct CControlRange {
    CWnd* first = nullptr;
    LRESULT stopMask = 0;
    CWnd* last = nullptr;

    void Enable(bool enable);
    // Hide (disable too) or show (enable too).
    void Show(bool hide);
    CWnd* Find(LRESULT codeMask) const;
    bool Contains(int id) const;
};

// The first control shows the length unit's name in parentheses, the
// second the angle unit (polar) or the same as the first.
void SetCoordinateUnitLabels(CWnd* dialog, int firstId, int secondId, int unit, bool polar);
