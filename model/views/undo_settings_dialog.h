#pragma once
// The undo settings dialog of the model editor (command 57645): how many
// undoable steps a model keeps, typed as a whole number or stepped with the
// spin control. A text that is not a whole number, or a number outside the
// range, is refused with the dialog engine's message and the dialog stays
// open with the focus on the edit; nothing is clamped. Cancel changes
// nothing.

#include "platform/win/controls.h"
#include "ui/cv_dialog.h"

namespace ModelSpace {

class UndoSettings : public CCVDialog {
  public:
    static constexpr UINT kTemplateId = 1111;
    static constexpr int kSpinId = 1260;
    static constexpr int kDepthId = 1262;

    // `value` is shown first; OK accepts smallest..largest.
    UndoSettings(int value, int largest, int smallest, CWnd* parent = nullptr);

    bool OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;

    // The value as the last accepted exchange left it (the one shown first
    // until OK).
    int GetValue() const { return m_value; }

  private:
    int m_value;
    int m_largest;
    int m_smallest;
    CSpinButtonCtrl m_spin;
};

// The undo settings of a model on its current depth (0 to 100): true and
// the new depth on OK; false, with `depth` untouched, on Cancel. The hook
// ModelHooks::undoSettingsDialog.
bool RunUndoSettingsDialog(int& depth);

}  // namespace ModelSpace
