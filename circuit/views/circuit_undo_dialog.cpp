#include "circuit/views/circuit_undo_dialog.h"

CCircUndoSettingsDlg::CCircUndoSettingsDlg(int value, int upper, int lower, CWnd* parent)
    : CCVDialog(kTemplateId, parent), m_value(value), m_upper(upper), m_lower(lower) {}

bool CCircUndoSettingsDlg::OnInitDialog() {
    CCVDialog::OnInitDialog();
    m_spin.SetBuddy(GetDlgItem(kDepthId));
    m_spin.SetRange32(m_lower, m_upper);
    m_spin.SetPos32(m_value);
    // The dialog shows the value it was given (the spin writes what its
    // range allows).
    SetDlgItemInt(kDepthId, m_value);
    return true;
}

void CCircUndoSettingsDlg::DoDataExchange(CDataExchange* dx) {
    CCVDialog::DoDataExchange(dx);
    DDX_Control(dx, kSpinId, m_spin);
    DDX_Text(dx, kDepthId, m_value);
    DDV_MinMaxInt(dx, m_value, m_lower, m_upper);
}
