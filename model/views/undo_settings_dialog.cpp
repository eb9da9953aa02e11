#include "model/views/undo_settings_dialog.h"

namespace ModelSpace {

namespace {

// The history's slots: a depth beyond them cannot be kept.
constexpr int kLargestDepth = 100;

}  // namespace

UndoSettings::UndoSettings(int value, int largest, int smallest, CWnd* parent)
    : CCVDialog(kTemplateId, parent), m_value(value), m_largest(largest), m_smallest(smallest) {}

bool UndoSettings::OnInitDialog() {
    CCVDialog::OnInitDialog();
    m_spin.SetBuddy(GetDlgItem(kDepthId));
    m_spin.SetRange32(m_smallest, m_largest);
    m_spin.SetPos32(m_value);
    // SetPos32 writes the buddy's text as the range allows; the dialog
    // shows the value it was given, even one outside the range, so that
    // OK refuses it instead of changing it unseen.
    SetDlgItemInt(kDepthId, m_value);
    return true;
}

void UndoSettings::DoDataExchange(CDataExchange* dx) {
    CCVDialog::DoDataExchange(dx);
    DDX_Control(dx, kSpinId, m_spin);
    DDX_Text(dx, kDepthId, m_value);
    DDV_MinMaxInt(dx, m_value, m_smallest, m_largest);
}

bool RunUndoSettingsDialog(int& depth) {
    UndoSettings dialog(depth, kLargestDepth, 0);
    if (dialog.DoModal() != IDOK) return false;
    depth = dialog.GetValue();
    return true;
}

}  // namespace ModelSpace
