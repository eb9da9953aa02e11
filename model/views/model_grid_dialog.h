#pragma once
// The grid dialog of the model editor (command 32829): the user grid's
// steps and origin, shown and typed in the model's length unit (always
// Cartesian), and whether the grid is shown, snapped to and sized
// automatically. A step must be positive (string 30034); the two steps
// stay equal unless separate steps are chosen. After OK the caller reads
// the grid back in metres.

#include <array>
#include <cstdint>

#include "model/model_doc.h"
#include "ui/cv_dialog.h"
#include "ui/number_edits.h"
#include "views/view_grid.h"

class CGridDialog : public CCVDialog {
  public:
    static constexpr UINT kTemplateId = 1035;
    // Flags of the constructor and of GetFlags.
    static constexpr int kShowGrid = 1;
    static constexpr int kSnapToGrid = 2;
    static constexpr int kAutomaticGrid = 4;
    // Controls.
    static constexpr int kShowId = 1040;
    static constexpr int kSnapId = 1039;
    static constexpr int kSeparateId = 1028;
    static constexpr int kAutomaticId = 1171;
    static constexpr int kStepXId = 1052;
    static constexpr int kStepYId = 1053;
    static constexpr int kOriginXId = 1159;
    static constexpr int kOriginYId = 1166;
    static constexpr int kLastControlId = 1188;
    static constexpr unsigned kIdsStepNotPositive = 30034;

    // `grid` in metres; `settings` gives the length unit.
    CGridDialog(const ViewGrid& grid, const ModelSpace::ModelCoordinates& settings, int flags,
                CWnd* parent = nullptr);

    bool OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;
    bool OnCommand(WPARAM wParam, LPARAM lParam) override;
    // Checks every step once more: a refused one keeps the dialog open.
    void OnOK() override;

    // The grid in metres (equal steps unless separate ones were chosen).
    ViewGrid GetGrid() const;
    // kShowGrid | kSnapToGrid | kAutomaticGrid as chosen.
    int GetFlags() const;
    bool SeparateSteps() const { return m_separate != 0; }

  private:
    // Checks the number typed into an edit; a refused one becomes the
    // pending error.
    void OnNumberChanged(int id);
    void EnableGridControls();
    // The error of a step edit (0 when the text and value are fine).
    unsigned StepError(int index);

    ModelSpace::ModelCoordinates m_settings;
    std::array<float, 2> m_steps{};  // display units
    std::array<float, 2> m_origin{};
    std::array<float, 2> m_original{};  // the steps the dialog opened with
    int m_show = 0;
    int m_snap = 0;
    int m_separate = 0;
    int m_automatic = 0;
    CEditSync m_stepEdits;
    CEditFloat m_originX;
    CEditFloat m_originY;
};
