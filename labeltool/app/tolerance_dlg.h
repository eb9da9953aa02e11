#pragma once
// CToleranceDlg (tolerance analysis, form 186) and CVariationDlg
// (optimisation, form 196): one variation of the analysis, a geometric one
// that moves, rotates or scales the chosen labels, or a property variation
// of one label, one circuit element or of the problem. The tolerance form asks for a maximum,
// the optimisation form for a lower and an upper limit. In add mode each
// Add appends a variation to the document and the dialog stays open; in
// edit mode Add (reading "OK") ends the dialog and the caller copies
// m_variation back. A bad form is refused with one message and nothing is
// stored.

#include <string>

#include "labeltool/app/label_tree.h"
#include "labeltool/engine/label_records.h"
#include "labeltool/engine/problem_record.h"
#include "labeltool/engine/variation.h"
#include "platform/win/controls.h"
#include "platform/win/dialog.h"
#include "platform/win/tree_ctrl.h"

class CTGDView;
class CTGDDoc;

class CToleranceDlg : public CDialog {
  public:
    static constexpr int kIdLabels = 1000;
    static constexpr int kIdAdd = 1003;
    static constexpr int kIdFreeDirection = 1009;
    static constexpr int kIdInPercent = 1025;
    static constexpr int kIdMove = 1036;
    static constexpr int kIdRotate = 1037;
    static constexpr int kIdScale = 1038;
    static constexpr int kIdType = 1048;
    static constexpr int kIdProperties = 1049;
    static constexpr int kIdGroup = 1051;
    static constexpr int kIdDescription = 1065;
    static constexpr int kIdFrom = 1079;
    static constexpr int kIdFromNominal = 1081;
    static constexpr int kIdX = 1160;
    static constexpr int kIdY = 1161;
    static constexpr int kIdSecondX = 1162;
    static constexpr int kIdSecondY = 1163;
    static constexpr int kIdAngle = 1178;
    static constexpr int kIdMaxOrTo = 1179;
    static constexpr int kIdNominal = 1180;
    static constexpr int kIdLowerAngle = 1181;

    CToleranceDlg(CTGDView* view, CTGDDoc& doc, unsigned formId = 186);
    ~CToleranceDlg() override;

    // Edit mode: set before DoModal; m_variation holds the variation to edit.
    bool m_bEdit = false;
    CLVariation m_variation;

    bool OnInitDialog() override;
    void OnOK() override;
    bool OnCommand(WPARAM wParam, LPARAM lParam) override;
    bool OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    void DoDataExchange(CDataExchange* dx) override;

    // Posted to the dialog after selection changes of the label tree; a
    // burst of changes (a band, a Shift click) is handled once.
    static constexpr UINT kMsgLabelsChanged = 1080;

    CLabelTree& GetLabelTree() { return m_labels; }
    CTreeCtrl& GetPropertyTree() { return m_properties; }

  private:
    bool IsOptimisationForm() const { return m_nForm == 196; }
    int CurrentType() const;
    int CurrentOperation() const;
    void OnTypeChange();
    void OnMethodChange();
    void FillLabelTree(bool property);
    // The chosen labels' shapes selected in the main program's model and,
    // for a property variation, the property tree refilled.
    void OnLabelsChanged();
    void RefillPropertyTree();
    // The property tree of one circuit element (its texts when it cannot be).
    void RefillElementProperties(HTREEITEM item, std::uintptr_t code);
    void ShowNominal();
    void SetPropertyTreeText(const std::string& text);
    void EnableRange(bool enable);
    void UpdateDescription();
    // The form read into m_variation; false after one message.
    bool ReadVariation();
    void OnAdd();

    CTGDView* m_pView;
    CTGDDoc& m_doc;
    unsigned m_nForm;
    CLProblem m_problem;
    CLabelTree m_labels;
    CTreeCtrl m_properties;
    // The property tree's pictures (bitmap 131).
    std::unique_ptr<CImageList> m_propertyImages;
    CComboBox m_type;
    // The single object the property tree is about.
    CLLabel m_target;
    bool m_bRefilling = false;
    // The number edits, exchanged through the framework.
    double m_dX = 0, m_dY = 0, m_dAngle = 0, m_dSecondX = 0, m_dSecondY = 0, m_dLowerAngle = 0;
};

class CVariationDlg : public CToleranceDlg {
  public:
    CVariationDlg(CTGDView* view, CTGDDoc& doc) : CToleranceDlg(view, doc, 196) {}
};

// The variations view's Add Variations: the kind's dialog in add mode.
void RunAddVariationDialog(CTGDView& view, CTGDDoc& doc);
// Its Edit Variation on variation `index`: OK copies the variation back,
// stamps the settings' time and marks the document modified.
bool RunEditVariationDialog(CTGDView& view, CTGDDoc& doc, int index);
