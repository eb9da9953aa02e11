#pragma once
// CAnalysisDlg: the new-analysis dialog. The user chooses the kind of the
// new analysis (serial, tolerance, optimisation) in a list; the chosen
// kind's description shows below it. OK with exactly one kind chosen
// writes the kind to the profile ("History", "Analysis") and ends the
// dialog; with none chosen it does nothing. Cancel writes nothing.
//
// The descriptions are HTML texts of the resource module, shown in an HTML
// view made over the template's placeholder 1065.

#include <memory>

#include "platform/win/dialog.h"
#include "platform/win/list_ctrl.h"

class CHtmlView;

class CAnalysisDlg : public CDialog {
  public:
    static constexpr int kIdKinds = 1038;
    static constexpr int kIdDescription = 1065;
    static constexpr UINT kCmdDescribe = 1234;

    CAnalysisDlg();
    ~CAnalysisDlg() override;

    // In: the kind to preselect; out after OK: the chosen kind.
    int m_nKind = 0;

    bool OnInitDialog() override;
    void OnOK() override;
    bool OnCommand(WPARAM wParam, LPARAM lParam) override;
    bool OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override;

    // The description shown now (its plain text), for tests.
    std::string GetDescriptionText() const;
    CListCtrl& GetKindList() { return m_list; }

  private:
    void Describe();

    CListCtrl m_list;
    std::unique_ptr<CHtmlView> m_description;
};
