#pragma once
// The capacitance wizard (field kind 0): the voltage U of the chosen
// electrodes (highest potential less lowest; one electrode against 0 V),
// the charge Q of the chosen charges (the contour entry is the flux of D
// through the user's contour), the field energy W, and C = Q / U beside
// C = 2 W / U^2 (Q^2 / 2 W without a voltage).
//
// Pages, in order: welcome (1190), electrodes (1191, item 3021 U), charge
// (1192, items 3022 Q and 3023 W), complete (1093, items 3024 and 3025).
// The values window gets, under its capacitance root 35451: 3021; group
// 35465 with 3022 and 3024; group 35461 with 3023 and 3025. The chapter
// keeps the chosen electrodes' and charges' names for the next run.

#include <string>
#include <vector>

#include "platform/win/image_list.h"
#include "post/views/multi_tree_ctrl.h"
#include "post/views/wizard_sheet.h"
#include "post/wizard_values.h"

namespace ShowSpace {

class CWizardSheetCapacitance;

class CWizardChapterCapacitance : public CWizardValuesChapter {
  public:
    explicit CWizardChapterCapacitance(CValuesWnd* wnd)
        : CWizardValuesChapter(wnd, WizardKey::kCapacitance, WizardImage::kCapacitanceRoot) {}

    std::vector<std::string> m_electrodes;
    std::vector<std::string> m_charges;
};

// A page with a label tree (1187) of the sheet's candidates.
class CCWizardTreePage : public CWizardPage {
  public:
    CCWizardTreePage(UINT templateId, int resultKey) : CWizardPage(templateId, resultKey) {}

    CMultiTreeCtrl& Tree() { return m_tree; }
    CWizardSheetCapacitance& Sheet() const;
    // The candidate an item stands for; null for a group or message item.
    const ElectrodeCandidate* CandidateOf(HTREEITEM item) const;
    // The candidates of the selected items, collapsed groups included.
    std::vector<const ElectrodeCandidate*> SelectedCandidates() const;
    // Selects exactly the items whose candidates carry one of the names.
    void SelectByNames(const std::vector<std::string>& names);
    std::vector<std::string> SelectedNames() const;

    bool OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override;

  protected:
    // The tree's selection changed.
    virtual void OnSelectionChanged() = 0;
    bool AttachTree();
    HTREEITEM AddCandidate(int index, HTREEITEM parent, unsigned textId);

    CMultiTreeCtrl m_tree;
    CImageList m_images;
};

class CCWizardPageWelcome : public CWizardPage {
  public:
    CCWizardPageWelcome() : CWizardPage(1190, WizardKey::kCapacitance) {}
    bool OnSetActive() override;
    LRESULT OnWizardNext() override { return 1191; }
};

class CCWizardPageElectrodes : public CCWizardTreePage {
  public:
    CCWizardPageElectrodes() : CCWizardTreePage(1191, WizardKey::kVoltage) {}
    // U of the selected electrodes, shown and stored.
    double SumPotentials();

    bool OnInitDialog() override;
    bool OnSetActive() override;
    bool OnKillActive() override;
    LRESULT OnWizardBack() override { return 1190; }
    LRESULT OnWizardNext() override { return 1192; }

  protected:
    void OnSelectionChanged() override { SumPotentials(); }
};

class CCWizardPageCharge : public CCWizardTreePage {
  public:
    static constexpr int kEnergyButton = 1175;
    static constexpr int kEnergyEdit = 1189;

    CCWizardPageCharge() : CCWizardTreePage(1192, WizardKey::kCharge) {}
    // Q of the selected charges, shown and stored.
    double SumCharges();
    // Button 1175: W over every solved block.
    void ComputeEnergy();
    float GetEnergy() const { return m_fEnergy; }

    CValuesItem* UpdateValuesItem(bool select, bool store) override;
    bool OnInitDialog() override;
    bool OnSetActive() override;
    bool OnKillActive() override;
    bool OnCommand(WPARAM wParam, LPARAM lParam) override;
    LRESULT OnWizardNext() override { return 1093; }

  protected:
    void OnSelectionChanged() override { SumCharges(); }

  private:
    float m_fEnergy = 0.0f;
    CEditFloat m_editEnergy{&m_fEnergy};
};

class CCWizardPageComplete : public CWizardPage {
  public:
    CCWizardPageComplete() : CWizardPage(1093, WizardKey::kByChargeCapacitance) {}

    CValuesItem* UpdateValuesItem(bool select, bool store) override;
    bool OnInitDialog() override;
    bool OnSetActive() override;

    float m_fQ = 0.0f, m_fU = 0.0f, m_fW = 0.0f, m_fC1 = 0.0f, m_fC2 = 0.0f;

  private:
    CEditFloat m_editQ{&m_fQ}, m_editU{&m_fU}, m_editW{&m_fW}, m_editC1{&m_fC1}, m_editC2{&m_fC2};
};

class CWizardSheetCapacitance : public CWizardSheet {
  public:
    CWizardSheetCapacitance(FieldView* view, CWnd* parent);

    // 35451 welcome, 3021 electrodes, 3024 and 3025 complete, any other
    // key the charge page.
    int GetStartPage(int itemKey) override;
    // The electrodes, built on first use; the charge page adds the contour
    // entry.
    std::vector<ElectrodeCandidate>& Candidates();
    CWizardChapterCapacitance* GetCapacitanceChapter() const;

    CCWizardPageWelcome m_welcome;
    CCWizardPageElectrodes m_electrodes;
    CCWizardPageCharge m_charge;
    CCWizardPageComplete m_complete;

  private:
    bool m_bBuilt = false;
    std::vector<ElectrodeCandidate> m_candidates;
};

}  // namespace ShowSpace
