/*
 * Lets the user choose between repeating a step a set number of times and repeating it while
 * possible. OnInitDialog copies m_step into the controls, and OnOK writes it back only once the
 * input has passed.
 */
#include "labeltool/app/repeat_dlg.h"

#include "labeltool/app/tgd_resources.h"

CRepeatDlg::CRepeatDlg() : CDialog(kTgdIddRepeat) {}

bool CRepeatDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    m_nTimes = m_step.m_nRepeat;
    CheckDlgButton(m_step.m_bRepeatWhilePossible ? kIdWhilePossible : kIdRepeatTimes, 1);
    CheckDlgButton(m_step.m_bRepeatWhilePossible ? kIdRepeatTimes : kIdWhilePossible, 0);
    UpdateData(false);
    EnableTimes();
    return true;
}

void CRepeatDlg::DoDataExchange(CDataExchange* dx) {
    DDX_Text(dx, kIdTimes, m_nTimes);
    // Follows DDX_Text because it checks the number just read; 0 is refused.
    DDV_MinMaxInt(dx, m_nTimes, 1, kMaxTimes);
}

bool CRepeatDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
    const bool handled = CDialog::OnCommand(wParam, lParam);
    const int id = LOWORD(wParam);
    if ((id == kIdRepeatTimes || id == kIdWhilePossible) && HIWORD(wParam) == BN_CLICKED)
        EnableTimes();
    return handled;
}

void CRepeatDlg::EnableTimes() {
    if (CWnd* times = GetDlgItem(kIdTimes)) times->EnableWindow(IsDlgButtonChecked(kIdRepeatTimes) != 0);
}

void CRepeatDlg::OnOK() {
    // A refused number keeps the dialog open and m_step unchanged.
    if (!UpdateData(true)) return;
    m_step.m_bRepeatWhilePossible = IsDlgButtonChecked(kIdWhilePossible) != 0;
    m_step.m_nRepeat = m_nTimes;
    CDialog::OnOK();
}
