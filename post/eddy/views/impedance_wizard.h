#pragma once
// The impedance wizard of AC magnetics results (command 35581 of the field
// view, or a double click on its chapter in the values window): one page
// listing the conductors (area labels that conduct) with their current
// and voltage; the conductors the user chooses are taken in series, and
// the page shows |Z|, R = Re Z, X = Im Z and the inductance X / (2 pi f)
// (post/eddy/wizard_values.h). Every change of the choice recomputes them
// and writes them into the impedance chapter of the values window: |Z|
// (3051) with R (52) and X (53) under it, and the inductance (60). The
// chapter remembers the chosen conductors by name for the next run.

#include <memory>
#include <string>
#include <vector>

#include "platform/win/image_list.h"
#include "post/eddy/wizard_values.h"
#include "post/views/multi_tree_ctrl.h"
#include "post/views/wizard_sheet.h"
#include "ui/number_edits.h"

namespace ShowSpaceEddy {

// Keys of the impedance items in the values window.
namespace ImpedanceKey {
inline constexpr int kRoot = 35453;
inline constexpr int kModulus = 3051;
inline constexpr int kResistance = 52;
inline constexpr int kReactance = 53;
inline constexpr int kInductance = 60;
}  // namespace ImpedanceKey

class CWizardChapterImpedance : public ShowSpace::CWizardValuesChapter {
  public:
    static constexpr int kRootImage = 28;
    explicit CWizardChapterImpedance(ShowSpace::CValuesWnd* wnd)
        : CWizardValuesChapter(wnd, ImpedanceKey::kRoot, kRootImage) {}

    // The names of the conductors chosen in the last run.
    std::vector<std::string> m_names;
};

class CWizardSheetImpedance;

class CZWizardPageConductors : public ShowSpace::CWizardPage {
  public:
    static constexpr int kDialog = 1193;
    static constexpr int kModulusEdit = 1210;
    static constexpr int kResistanceEdit = 1188;
    static constexpr int kReactanceEdit = 1176;
    static constexpr int kInductanceEdit = 1194;

    CZWizardPageConductors() : CWizardPage(kDialog, kDialog) {}

    ShowSpace::CMultiTreeCtrl& Tree() { return m_tree; }
    const ImpedanceValues& GetValues() const { return m_values; }
    // Z of the chosen conductors, shown and written into the values window.
    void Compute();
    // The four items (made when missing); `store` writes the page's values
    // into them, otherwise the page shows theirs. Answers the inductance's
    // item; null without values window.
    ShowSpace::CValuesItem* UpdateValuesItem(bool select, bool store) override;

    bool OnInitDialog() override;
    bool OnSetActive() override;
    bool OnKillActive() override;
    bool OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override;

  private:
    CWizardSheetImpedance& Sheet() const;
    CWizardChapterImpedance* Chapter() const;
    std::vector<const ImpedanceConductor*> Chosen();

    ShowSpace::CMultiTreeCtrl m_tree;
    CImageList m_images;
    ImpedanceValues m_values;
    float m_fModulus = 0.0f, m_fResistance = 0.0f, m_fReactance = 0.0f, m_fInductance = 0.0f;
    CEditFloat m_editModulus{&m_fModulus}, m_editResistance{&m_fResistance},
        m_editReactance{&m_fReactance}, m_editInductance{&m_fInductance};
};

class CWizardSheetImpedance : public ShowSpace::CWizardSheet {
  public:
    CWizardSheetImpedance(ShowSpace::FieldView* view, CWnd* parent);
    // The one page; the parent item becomes the item of the key (or its
    // parent below level 1).
    int GetStartPage(int itemKey) override;
    // The conductors, built on first use (empty with the reason shown when
    // they cannot be computed).
    const std::vector<ImpedanceConductor>& Conductors();

    CZWizardPageConductors m_conductors;

  private:
    bool m_bBuilt = false;
    std::vector<ImpedanceConductor> m_table;
};

// Registers the impedance wizard and the AC answers of the inductance
// wizard (once per process).
void InstallHarmonicWizards();

}  // namespace ShowSpaceEddy
