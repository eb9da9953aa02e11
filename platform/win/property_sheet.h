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
// keeps its keys as a dialog does (dialog.h).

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

    virtual std::intptr_t DoModal();
    // A modeless sheet.
    virtual bool Create(CWnd* parent = nullptr, DWORD style = 0, DWORD exStyle = 0);
    bool PressButton(int button);
    void EndDialog(int result);
    bool IsModal() const { return m_bModal; }

    bool OnCommand(WPARAM wParam, LPARAM lParam) override;
    bool OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override;
    bool PreTranslateMessage(MSG* msg) override;
    void OnClose() override;

    CWnd* m_pParentWnd = nullptr;

  private:
    bool Build(CWnd* parent, DWORD style);
    bool ShowPage(int index);
    void Layout();

    std::string m_strCaption;
    std::vector<CPropertyPage*> m_pages;
    int m_nActive = -1;
    UINT m_nFirstPage = 0;
    bool m_bModal = false;
    CRect m_pageArea;
};
