#pragma once
// The circuit editor's undo depth dialog (command 57645): how many steps a
// circuit's undo keeps, 0 to 100, typed or stepped with the spin control.
// A text that is not a whole number, or one outside the range, is refused
// by the dialog engine and the dialog stays open; Cancel changes nothing.

#include "platform/win/controls.h"
#include "ui/cv_dialog.h"

class CCircUndoSettingsDlg : public CCVDialog {
  public:
    static constexpr UINT kTemplateId = 1111;
    static constexpr int kSpinId = 1260;
    static constexpr int kDepthId = 1262;

    CCircUndoSettingsDlg(int value, int upper, int lower, CWnd* parent = nullptr);

    bool OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;
    int GetValue() const { return m_value; }

  private:
    int m_value;
    int m_upper;
    int m_lower;
    CSpinButtonCtrl m_spin;
};
