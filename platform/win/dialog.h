#pragma once
// Dialogs built from the templates of the resource module, with data
// exchange and validation on the control objects.
//
// A dialog's window is a "#32770" window holding one control window per
// template control, placed in pixels from dialog units (GetDialogBaseUnits:
// x * cx / 4, y * cy / 8) and created in template order, which is the tab
// order. OnInitDialog runs once the controls exist. Enter presses the
// default button (DM_GETDEFID, else IDOK) unless the focus is on a push
// button, which Enter then presses; Escape and the window's close button
// are IDCANCEL. IDOK runs OnOK, IDCANCEL OnCancel; EndDialog ends a modal
// dialog's loop with its result (DoModal answers it) and hides a modeless
// dialog.
//
// Data exchange: DoDataExchange calls the DDX_ and DDV_ functions below for
// each control; UpdateData(false) loads the members into the controls,
// UpdateData(true) reads and checks them. A text that is not a number, or a
// number out of its range, shows the framework's message (strings
// AFX_IDP_PARSE_*), puts the focus on that control with its text selected,
// and makes UpdateData answer false; OnOK then keeps the dialog open.
//
// Placing and keys. A dialog that does not place itself opens in the middle
// of its owner, its whole frame on the screen (CWnd::CenterWindow); a modal
// one without a parent belongs to the window the user works in
// (GetSafeOwner). A dialog keeps its keys: the pre-translation chain ends
// at a dialog, and no accelerator of a window outside it takes its keys.

#include <cstdint>
#include <string>

#include "platform/win/wnd.h"

namespace Resources {
struct DialogTemplate;
}

// Messages of the data exchange (framework strings of the resource module).
inline constexpr unsigned AFX_IDP_PARSE_INT = 0xF110;
inline constexpr unsigned AFX_IDP_PARSE_REAL = 0xF111;
inline constexpr unsigned AFX_IDP_PARSE_INT_RANGE = 0xF112;
inline constexpr unsigned AFX_IDP_PARSE_REAL_RANGE = 0xF113;
inline constexpr unsigned AFX_IDP_PARSE_STRING_SIZE = 0xF114;
inline constexpr unsigned AFX_IDP_PARSE_UINT = 0xF116;

class CDataExchange;

class CDialog : public CWnd {
  public:
    CDialog();
    explicit CDialog(UINT templateId, CWnd* parent = nullptr);
    ~CDialog() override;

    // Builds the dialog, runs it modally and answers the result given to
    // EndDialog; -1 when the template is missing or the window cannot be
    // made.
    virtual std::intptr_t DoModal();
    // The same over a template given directly (boxes the program lays out
    // itself); the template must live until the call returns.
    std::intptr_t DoModalIndirect(const Resources::DialogTemplate& dialogTemplate);
    // A modeless dialog from a template; false when it cannot be made.
    bool Create(UINT templateId, CWnd* parent = nullptr);
    // A dialog window from a template given directly (property pages and
    // tests); `child` makes a child window of `parent` (a page in a sheet).
    bool CreateIndirect(const Resources::DialogTemplate& dialogTemplate, CWnd* parent,
                        bool child = false);

    virtual bool OnInitDialog();
    virtual void OnOK();
    virtual void OnCancel();
    void EndDialog(int result);
    // The data exchange in one direction; false when a value was refused.
    bool UpdateData(bool saveAndValidate = true);
    virtual void DoDataExchange(CDataExchange* dx);

    void GotoDlgCtrl(CWnd* control);
    // The control the focus starts on: the first in tab order that takes
    // the tab key (visible, enabled); of a group of radio buttons, the
    // checked one, as Tab reaches the group. Null when none takes it.
    CWnd* GetFirstField();
    // The control a user fills first, where the focus starts when the
    // dialog (or a sheet's page) opens: the one SetStartField named while it
    // takes the tab key, else GetFirstField. A dialog whose first field in
    // tab order is not the one typed into first (a folder before the name
    // that is asked for) names it or overrides this.
    virtual CWnd* GetStartField();
    void SetStartField(int id) { m_nStartFieldId = id; }
    void NextDlgCtrl();
    void PrevDlgCtrl();
    // The id of the default push button (0 for none).
    int GetDefID() const;
    void SetDefID(int id);

    // Text and number helpers over control ids.
    void SetDlgItemText(int id, const std::string& text);
    std::string GetDlgItemText(int id) const;
    void SetDlgItemInt(int id, int value);
    void CheckDlgButton(int id, int check);
    int IsDlgButtonChecked(int id) const;

    UINT GetTemplateId() const { return m_nIDTemplate; }
    // Whether the dialog runs modally now.
    bool IsModal() const { return m_bModal; }

    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    bool OnCommand(WPARAM wParam, LPARAM lParam) override;
    bool PreTranslateMessage(MSG* msg) override;
    void OnClose() override;

    UINT m_nIDHelp = 0;
    CWnd* m_pParentWnd = nullptr;

  protected:
    UINT m_nIDTemplate = 0;

  private:
    bool Build(const Resources::DialogTemplate& dialogTemplate, CWnd* parent, bool child);
    bool m_bModal = false;
    int m_nResult = 0;
    int m_nStartFieldId = 0;
};

// The state of one data exchange.
class CDataExchange {
  public:
    CDataExchange(CWnd* dialog, bool saveAndValidate)
        : m_pDlgWnd(dialog), m_bSaveAndValidate(saveAndValidate) {}

    CWnd* m_pDlgWnd;
    bool m_bSaveAndValidate;
    int m_idLastControl = 0;
    bool m_bEditLastControl = false;

    // The control of an id (the last one exchanged, for a failure).
    HWND PrepareCtrl(int id);
    HWND PrepareEditCtrl(int id);
    // Ends the exchange as refused: the focus goes to the last control.
    [[noreturn]] void Fail();
};

// Thrown by CDataExchange::Fail; UpdateData catches it.
struct CUserException {};

void DDX_Text(CDataExchange* dx, int id, std::string& value);
void DDX_Text(CDataExchange* dx, int id, int& value);
void DDX_Text(CDataExchange* dx, int id, unsigned& value);
void DDX_Text(CDataExchange* dx, int id, float& value);
void DDX_Text(CDataExchange* dx, int id, double& value);
void DDX_Check(CDataExchange* dx, int id, int& value);
// The index of the checked radio button of the group that starts at `id`
// (-1 when none is checked).
void DDX_Radio(CDataExchange* dx, int id, int& value);
void DDX_CBIndex(CDataExchange* dx, int id, int& index);
void DDX_LBIndex(CDataExchange* dx, int id, int& index);
// Subclasses the control with `control` on the first exchange.
void DDX_Control(CDataExchange* dx, int id, CWnd& control);

void DDV_MinMaxInt(CDataExchange* dx, int value, int minimum, int maximum);
void DDV_MinMaxUInt(CDataExchange* dx, unsigned value, unsigned minimum, unsigned maximum);
void DDV_MinMaxFloat(CDataExchange* dx, float value, float minimum, float maximum);
void DDV_MinMaxDouble(CDataExchange* dx, double value, double minimum, double maximum);
void DDV_MaxChars(CDataExchange* dx, const std::string& value, int count);

// The keys of a top-level dialog window: Escape presses Cancel; Enter
// presses the focused push button, else `defaultId` (a multi-line edit keeps
// its Enter). True when the message was one of them.
bool HandleDialogKeys(CWnd& dialog, MSG* msg, int defaultId);

// Number reading of the data exchange and the number edits: the whole text
// must be one number in the C locale, with blanks around it allowed;
// non-finite values and numbers outside the type's range are refused.
bool ParseIntText(const std::string& text, long long& value);
bool ParseDoubleText(const std::string& text, double& value);
