#pragma once
// CRepeatDlg: the repetition settings of one step of a serial analysis:
// repeat it a number of times (1 to 10000) or while possible. The edit of
// the count is enabled only while "Repeat step" is chosen; the count is
// kept when "Repeat while possible" is chosen. A count out of range keeps
// the dialog open with the framework's message.

#include "labeltool/engine/step_records.h"
#include "platform/win/dialog.h"

class CRepeatDlg : public CDialog {
  public:
    static constexpr int kIdRepeatTimes = 1038;
    static constexpr int kIdTimes = 1037;
    static constexpr int kIdWhilePossible = 1039;
    static constexpr int kMaxTimes = 10000;

    CRepeatDlg();

    // In: the step to edit; out after OK: the edited step.
    CLStep m_step;

    bool OnInitDialog() override;
    void OnOK() override;
    bool OnCommand(WPARAM wParam, LPARAM lParam) override;
    void DoDataExchange(CDataExchange* dx) override;

  private:
    void EnableTimes();
    int m_nTimes = 1;
};
