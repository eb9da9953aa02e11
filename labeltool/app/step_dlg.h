#pragma once
// CStepDlg: the dialog in which the user records the steps of a serial
// analysis, inserts steps into an existing sequence, or edits one action of
// a step. An action moves, rotates or scales the shapes that carry the
// chosen labels, or changes one property of a label or of the problem.
// Record mode hands every accepted action to the view's AddStep, which
// performs it at once on a new generated problem, and shows the chosen
// property's current value ("Now") of the latest problem; insert mode hands
// it to InsertStep (the problems are made by the next run); edit mode ends
// with OK and leaves the accepted action in m_action. Every refusal is a
// message box; nothing reaches the view or the document before an action is
// accepted.

#include <memory>

#include "labeltool/app/label_tree.h"
#include "labeltool/engine/problem_record.h"
#include "labeltool/engine/step_records.h"
#include "platform/win/controls.h"
#include "platform/win/dialog.h"

class CSAView;

class CStepDlg : public CDialog {
  public:
    enum Mode : int { kRecordMode = 0, kEditMode = 1, kInsertMode = 2 };

    static constexpr int kIdLabels = 1000;
    static constexpr int kIdStepType = 1048;
    static constexpr int kIdDisplacement = 1036;
    static constexpr int kIdRotation = 1037;
    static constexpr int kIdScaling = 1038;
    static constexpr int kIdGeometryGroup = 1051;
    static constexpr int kIdXLabel = 1007;
    static constexpr int kIdYLabel = 1008;
    static constexpr int kIdX = 1160;
    static constexpr int kIdY = 1161;
    static constexpr int kIdAngleLabel = 1164;
    static constexpr int kIdAngle = 1178;
    static constexpr int kIdAngleUnit = 1043;
    static constexpr int kIdProperties = 1049;
    static constexpr int kIdMethod = 1053;
    static constexpr int kIdValueLabel = 1165;
    static constexpr int kIdValue = 1179;
    static constexpr int kIdNowLabel = 1166;
    static constexpr int kIdNow = 1180;
    static constexpr int kIdAddStep = 1009;
    static constexpr int kIdAddSubstep = 1006;
    static constexpr int kIdRepeatLast = 1002;
    static constexpr int kIdRepeatWhilePossible = 1029;
    // Posted once per burst of label-tree selection changes.
    static constexpr UINT kMsgLabelsChanged = 1080;

    // `problem`: the record whose problem the trees read (opened here; a
    // failed open ends the dialog after its message). Null: no main program
    // to read, the trees stay empty (pictures of the dialog).
    CStepDlg(CSAView* view, CLProblem* problem, Mode mode);
    ~CStepDlg() override;

    // Edit mode: in, the action to edit; out after OK, the edited action.
    CLAction m_action;

    CLabelTree& GetLabelTree() { return m_labels; }
    CTreeCtrl& GetPropertyTree() { return m_properties; }

    // Record mode: the chosen property's value in the work problem, read
    // again from the main program into the "Now" field; the value edit and
    // the method list are enabled only when a number was read. Other modes:
    // nothing.
    void RefreshCurrentValue();
    // Record mode: Add as a Substep and Repeat Last Step need a step recorded
    // in this dialog; Repeat While Possible also needs it to move shapes (a
    // property step never fails, so it would only stop at the cap).
    void UpdateRepeatButtons();

    bool OnInitDialog() override;
    void OnOK() override;
    bool OnCommand(WPARAM wParam, LPARAM lParam) override;
    bool OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override;
    bool OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
    void DoDataExchange(CDataExchange* dx) override;

  private:
    void OnStepTypeChanged();
    void OnGeometryChanged();
    void OnMethodChanged();
    void OnLabelsChanged();
    void RefreshPropertyTree();
    void FillPropertyTree();
    void PropertyTreeMessage(unsigned stringId);
    // Builds m_action from the controls; false (after its message) when
    // something is missing or wrong.
    bool BuildAction();
    void Accept(bool newStep);
    void ShowStepTypeGroup(int kind);
    void ShowText(int id, unsigned stringId);
    // The "Now" text of the chosen property: the number, or the reason there
    // is none (`ok` false).
    std::string ReadCurrentValue(int code, bool& ok);
    void FollowWorkProblem();
    void ShowLabelsInWorkProblem();

    CSAView* m_pView;
    CLProblem* m_pProblem;
    Mode m_mode;
    CLabelTree m_labels;
    CTreeCtrl m_properties;
    // The property tree's pictures.
    std::unique_ptr<CImageList> m_propertyImages;
    CComboBox m_stepType;
    CComboBox m_method;
    double m_dX = 0;
    double m_dY = 0;
    double m_dAngle = 0;
    bool m_bRefreshPending = false;
    // What the property tree shows: 0 a data label, 1 a circuit element, 2
    // the problem; the label's name and kind.
    int m_nPropertyOwner = 0;
    std::string m_strPropertyName;
    int m_nPropertyKind = 0;
    // Selection changes made while the property tree is filled are not the
    // user's.
    bool m_bFillingProperties = false;
};
