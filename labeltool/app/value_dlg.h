#pragma once
// CValueDlg: defines one result value of an analysis: the label, circuit
// element or compound contour it belongs to, the quantity taken there, the
// time or phase, and by analysis kind the max deviation (tolerance) or the
// goal (optimisation). In add mode each Add appends a value to the document
// and the dialog stays open; in edit mode OK ends the dialog and the caller
// copies m_value back. Reading refuses a bad form with one message and
// changes nothing.

#include <string>

#include "labeltool/app/label_tree.h"
#include "labeltool/engine/problem_record.h"
#include "labeltool/engine/value_descr.h"
#include "platform/win/controls.h"
#include "platform/win/dialog.h"
#include "platform/win/tree_ctrl.h"

class CTGDView;
class CTGDDoc;

class CValueDlg : public CDialog {
  public:
    static constexpr int kIdLabels = 1000;
    // The label tree's picture of a compound contour.
    static constexpr int kContourImage = 11;
    static constexpr int kIdPointTree = 1002;
    static constexpr int kIdCircuitTree = 1003;
    static constexpr int kIdContourTree = 1004;
    static constexpr int kIdAddContour = 1005;
    static constexpr int kIdInPercent = 1025;
    static constexpr int kIdAdd = 1026;
    static constexpr int kIdMaxDeviation = 1027;
    static constexpr int kIdShowMaxMin = 1028;
    static constexpr int kIdPhase = 1042;
    static constexpr int kIdGoalTarget = 1043;
    static constexpr int kIdTimeLabel = 1064;
    static constexpr int kIdTime = 1066;
    static constexpr int kIdGoal = 1073;
    // Times offered in the combo at most; a longer series is cut there.
    static constexpr int kMaxListedTimes = 1000;

    // `formId`: the view's value form (168 serial, 169 tolerance, 224
    // optimisation); `doc` receives the values added.
    CValueDlg(CTGDView* view, CTGDDoc& doc, unsigned formId);
    ~CValueDlg() override;

    // Edit mode: set before DoModal; m_value holds the value to edit.
    bool m_bEdit = false;
    int m_nEditIndex = -1;
    CLValDescr m_value;
    // Values appended in add mode (the document is marked modified).
    int m_nAdded = 0;

    bool OnInitDialog() override;
    void OnOK() override;
    bool OnCommand(WPARAM wParam, LPARAM lParam) override;
    bool OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override;

    // True when the whole form is valid and m_value is filled; otherwise one
    // message was shown.
    bool ReadValue();
    void OnAdd();

    CLabelTree& GetLabelTree() { return m_labels; }
    // The quantity tree of id 1002, 1003 or 1004.
    CTreeCtrl& GetQuantityTree(int id) {
        return id == kIdPointTree     ? m_pointTree
               : id == kIdCircuitTree ? m_circuitTree
                                      : m_contourTree;
    }

  private:
    CTreeCtrl& QuantityTreeFor(const CLValDescr& value);
    void ShowQuantityTree(const CLValDescr& value);
    // Decodes a label-tree item code into m_value; false for a heading.
    bool DecodeLabelItem(HTREEITEM item);
    void OnGoalChange();
    void OnAddCompoundContour();
    void UpdatePhaseEdit();
    void FillLabelTree();
    bool IsOptimisation() const;
    bool IsTolerance() const;

    CTGDView* m_pView;
    CTGDDoc& m_doc;
    CLProblem m_problem;
    CLabelTree m_labels;
    CTreeCtrl m_pointTree;
    CTreeCtrl m_contourTree;
    CTreeCtrl m_circuitTree;
    // The quantity trees' pictures (bitmap 131).
    std::unique_ptr<CImageList> m_quantityImages;
    CComboBox m_time;
    CComboBox m_goal;
    bool m_bTimeDependent = false;
    bool m_bAc = false;
    int m_nProblemKind = 0;
};

// The value form of the analysis kind in use: 168 serial, 169 tolerance,
// 224 optimisation.
unsigned TgdValueFormId();
// The view's Add Values: the dialog in add mode on the document's base
// problem; the values go into the document as they are added.
void RunAddValuesDialog(CTGDView& view, CTGDDoc& doc);
// The view's Edit Value on value `index`: OK copies the edited value back
// and marks the document modified. False when nothing changed.
bool RunEditValueDialog(CTGDView& view, CTGDDoc& doc, int index);
