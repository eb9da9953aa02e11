#pragma once
// Property sheets: a window with a row of tabs, one page at a time below
// them, and OK, Cancel and Apply (and Help when a page asks for it).
//
// Each page is a child dialog built from its own template the first time
// it is shown; pages never shown are never built, and their OnOK is not
// called. Leaving a page (another tab, OK, Apply) asks the page's
// OnKillActive first; a page that answers false keeps the focus and the
// sheet stays on it. OK: the active page must let go, then every built page
// gets OnOK, and the sheet ends with IDOK. Cancel (button, Escape, the close
// box) gives every built page OnCancel and ends with IDCANCEL.
//
// The sheet opens in the middle of its owner, whole on the screen, and
// keeps its keys as a dialog does (dialog.h); OnInitDialog then runs once,
// with the first page shown, so a sheet can place itself elsewhere.
//
// A Help button (SetHelpButton before the sheet is shown, not in wizard
// mode) sits right of Apply; a click sends WM_COMMAND ID_HELP to the
// active page, whose own help it is.
//
// Wizard mode (SetWizardMode before the sheet is shown): no tabs, no OK and
// no Apply; Back, Next or Finish, and Cancel. Which of Back, Next and Finish
// are offered is the last SetWizardButtons (or PSM_SETWIZBUTTONS, posted by
// a page while it becomes active); a button not offered is disabled and its
// command ignored, Finish takes Next's place while offered. Back and Next
// ask the page (OnWizardBack, OnWizardNext) where to go, then the page must
// let go (OnKillActive). Finish: the page must let go and agree
// (OnWizardFinish), every built page gets OnOK and the sheet ends with
// ID_WIZFINISH. Enter presses Finish or Next, whichever is offered; Escape
// cancels.
//
// The focus: a sheet opens with it on its page's start field, the one a
// user fills first (CDialog::GetStartField: the first field in tab order
// unless the page names another); on a page without one, on the default button
// (OK; Finish or Next, whichever is offered), so that Enter does what that
// button says. Another page shown takes the focus the same way unless a
// button or the tabs of the sheet hold it; a button that holds it and is
// then disabled or hidden (Next giving way to Finish) hands it on so.

#include <string>
#include <vector>

#include "platform/win/dialog.h"

class CPropertySheet;

class CPropertyPage : public CDialog {
  public:
    explicit CPropertyPage(UINT templateId, const std::string& caption = {});

    // The page becomes the shown one; false keeps the previous one.
    virtual bool OnSetActive();
    // The page is left; false keeps it (its data exchange failed by
    // default).
    virtual bool OnKillActive();
    virtual void OnOK() override;
    virtual void OnCancel() override;
    virtual bool OnApply();
    // Wizard mode: where Back and Next go. 0 is the neighbouring page, -1
    // stays, any other value is the template id of the page to show.
    virtual LRESULT OnWizardBack();
    virtual LRESULT OnWizardNext();
    // Wizard mode: false keeps the sheet open.
    virtual bool OnWizardFinish();
    void SetModified(bool changed = true);
    bool IsModified() const { return m_bModified; }

    std::string GetCaption() const;
    CPropertySheet* GetSheet() const { return m_pSheet; }

    // Pages are child windows: Enter and Escape belong to the sheet.
    bool PreTranslateMessage(MSG*) override { return false; }

  private:
    friend class CPropertySheet;
    std::string m_strCaption;
    CPropertySheet* m_pSheet = nullptr;
    bool m_bModified = false;
};

// Sheet buttons (PressButton) and their control ids.
inline constexpr int PSBTN_OK = 1;
inline constexpr int PSBTN_CANCEL = 2;
inline constexpr int PSBTN_APPLYNOW = 3;
inline constexpr int ID_APPLY_NOW = 0x3021;
inline constexpr int kSheetTabId = 0x3020;

// Wizard buttons (SetWizardButtons, PSM_SETWIZBUTTONS with the flags as
// lParam) and their control ids; a finished wizard's DoModal answers
// ID_WIZFINISH.
inline constexpr unsigned PSWIZB_BACK = 0x1;
inline constexpr unsigned PSWIZB_NEXT = 0x2;
inline constexpr unsigned PSWIZB_FINISH = 0x4;
inline constexpr UINT PSM_SETWIZBUTTONS = WM_USER + 112;
inline constexpr int ID_WIZBACK = 0x3023;
inline constexpr int ID_WIZNEXT = 0x3024;
inline constexpr int ID_WIZFINISH = 0x3025;

class CPropertySheet : public CWnd {
  public:
    CPropertySheet();
    explicit CPropertySheet(const std::string& caption, CWnd* parent = nullptr, UINT firstPage = 0);
    ~CPropertySheet() override;

    void AddPage(CPropertyPage* page);
    int GetPageCount() const { return static_cast<int>(m_pages.size()); }
    CPropertyPage* GetPage(int index) const;
    CPropertyPage* GetActivePage() const;
    int GetActiveIndex() const { return m_nActive; }
    // Shows another page when the current one lets go; false otherwise.
    bool SetActivePage(int index);
    bool SetActivePage(CPropertyPage* page);
    void SetTitle(const std::string& caption);

    // Wizard mode takes effect when the sheet is next shown.
    void SetWizardMode() { m_bWizard = true; }
    // Takes effect when the sheet is next shown.
    void SetHelpButton(bool shown = true) { m_bHelpButton = shown; }
    bool IsWizardMode() const { return m_bWizard; }
    // Applied at once; kept for the next showing when the sheet is closed.
    void SetWizardButtons(unsigned flags);
    unsigned GetWizardButtons() const { return m_nWizardButtons; }

    virtual std::intptr_t DoModal();
    // A modeless sheet.
    virtual bool Create(CWnd* parent = nullptr, DWORD style = 0, DWORD exStyle = 0);
    bool PressButton(int button);
    void EndDialog(int result);
    bool IsModal() const { return m_bModal; }

    bool OnCommand(WPARAM wParam, LPARAM lParam) override;
    // The sheet's window, its buttons and first page exist and it stands
    // centred on its owner, not yet shown. The answer is not used.
    virtual bool OnInitDialog() { return true; }
    bool OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override;
    bool PreTranslateMessage(MSG* msg) override;
    void OnClose() override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

    CWnd* m_pParentWnd = nullptr;

  private:
    bool Build(CWnd* parent, DWORD style);
    // The button Enter presses when no push button holds the focus, when it
    // can be pressed; null otherwise.
    CWnd* GetUsableDefaultButton();
    // The focus to the active page's first field, else the default button,
    // else the sheet itself (a wizard page's buttons are still to come), so
    // that no other button takes the Enter meant for them.
    void FocusActivePage();
    bool ShowPage(int index);
    bool MakeButtons(int top, int right);
    // Back (-1) or Next (+1) from the active page.
    void StepWizard(int direction);
    void FinishWizard();

    std::string m_strCaption;
    std::vector<CPropertyPage*> m_pages;
    int m_nActive = -1;
    UINT m_nFirstPage = 0;
    bool m_bModal = false;
    bool m_bWizard = false;
    bool m_bHelpButton = false;
    unsigned m_nWizardButtons = 0;
    CRect m_pageArea;
};
