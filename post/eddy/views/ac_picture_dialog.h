#pragma once
// CViewDialogHE: the picture settings of an AC field view (command 34002,
// template 1041): which layers the picture shows (colour map, isolines and
// vectors at the phase and 90 degrees later, mesh), the colour map's
// quantity and part (instantaneous, RMS or mean, amplitude or peak), its
// colour count and range, the isoline step, the vector kind with its scale
// and the grid step, and the phase of the instantaneous values.
//
// The dialog edits plain values (AcPictureDialogValues) so that it runs
// without a view; RunAcPictureSettingsDialog connects it to one. Numbers
// are read on OK (and when the quantity, part or vector kind changes, so
// that the edits always belong to what is chosen): a text that is not a
// number keeps the dialog open with the framework's message on its edit,
// and a record no picture can be made of (fewer than three colours, an
// empty range, a step that is not positive) is reported and keeps the
// dialog open with everything the user typed. Cancel gives nothing back.
//
// A layer that is switched off disables the controls that only it uses
// (isolines: the step; vectors: the scale, grid step and kind; colour map:
// the quantity, part, levels and range); an unreadable number in such a
// control goes back to the value it had, so that it cannot hold the dialog.
// A colour-map quantity or part chosen in the dialog shows its own
// automatic range (the region the view shows, at the phase typed), and so
// does the instantaneous value when the phase is changed, unless the user
// fixed that range: typed it here, or earlier (the view remembers it).
// "Automatic" is offered while one of the five value edits (isoline step,
// vector scale, grid step, minimum, maximum) has the focus, and fills that
// edit alone; and whenever the range shown is the user's own, where a click
// with no value edit focused gives both ends back to the automatic range
// and the range is the program's again.

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "platform/win/controls.h"
#include "post/eddy/ac_picture_state.h"
#include "ui/cv_dialog.h"

namespace ShowSpaceEddy {

class FieldView;

struct AcPictureDialogValues {
    int layers = kAcLayerColourMap;
    int colourCode = 0;
    int vectorKind = 0;
    AcPictureSettings settings;
    double phaseDegrees = 0.0;
    // The colour ranges the user fixed (per value code): they stay when the
    // quantity or phase changes.
    std::array<bool, kLocalValueCount> fixedRange{};
    friend bool operator==(const AcPictureDialogValues&, const AcPictureDialogValues&) = default;
};

// What the dialog knows of the result.
struct AcPictureDialogContext {
    int problemKind = 6;
    int lengthUnit = 0;
    // Name and unit of quantity q (0-28).
    std::function<std::string(int q)> quantityName;
    std::function<std::string(int q)> quantityUnit;
    // The automatic settings at a phase (degrees); empty: the button stays
    // disabled.
    std::function<AcPictureSettings(double phaseDegrees)> automatic;
};

class CViewDialogHE : public CCVDialog {
  public:
    static constexpr UINT kTemplateId = 1041;
    static constexpr int kIsolinesId = 1130, kIsolines90Id = 1131, kVectorsId = 1133,
                         kVectors90Id = 1132, kColourMapId = 1105, kMeshId = 1108;
    static constexpr int kPartId = 1107;  // radio group: 1107, 1112, 1113
    static constexpr int kQuantityListId = 35010, kVectorListId = 35009;
    static constexpr int kLevelsId = 1116, kMinimumId = 1111, kMaximumId = 1109;
    static constexpr int kIsolineStepId = 1095, kGridStepId = 1100, kVectorScaleId = 1099;
    static constexpr int kPhaseId = 1114, kAutomaticId = 1110;
    static constexpr int kMinimumUnitId = 35012, kMaximumUnitId = 35011;
    static constexpr int kIsolineUnitId = 1096, kLengthUnitId = 1118;

    CViewDialogHE(const AcPictureDialogValues& values, AcPictureDialogContext context,
                  CWnd* parent = nullptr);

    // The colour-map quantities of a kind in list order (21), and the
    // vector kinds (4 or 5).
    static std::vector<int> QuantityOrder(int problemKind);
    static int VectorKindCount(int problemKind);
    // The quantity whose name a vector kind's entry shows.
    static int VectorQuantity(int problemKind, int vectorKind);

    bool OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;
    bool OnCommand(WPARAM wParam, LPARAM lParam) override;
    void OnOK() override;

    // After OK: what the dialog showed.
    const AcPictureDialogValues& GetResult() const { return m_result; }

  private:
    void ShowUnits();
    void OnAutomatic();
    void OnControlFocus(int id);
    // The automatic settings at a phase, computed once per phase; null when
    // the dialog has none.
    const AcPictureSettings* AutomaticAt(double phaseDegrees);
    // The phase as typed; the one last read when the text is no number.
    double TypedPhase() const;
    // The bound code takes its automatic range at the typed phase, unless
    // the user fixed it; the range edits show it.
    void TakeAutomaticRange();
    // What the range edits show now, remembered to tell the user's typing.
    void RememberRangeTexts();
    // True while the bound code's range is the user's: fixed before, or
    // typed since the edits were filled.
    bool RangeIsUsers() const;
    // Offered while a value edit has the focus or the range is the user's.
    void UpdateAutomaticButton();
    void OnPhaseLeft();
    // Enables or disables the runs of the layers whose switches differ from
    // `before` (all of them with `all`).
    void EnableLayerRuns(const int before[6], bool all);
    // The settings word a value edit shows (null for any other control).
    float* WordOf(AcPictureSettings& s, int id) const;
    // Reads what is typed into the record of the current choice; false when
    // a text is not a number (the framework has reported it).
    bool TakeEdits();

    AcPictureDialogContext m_context;
    AcPictureDialogValues m_values;
    CListBox m_quantityList;
    CListBox m_vectorList;
    std::vector<int> m_order;
    int m_checks[6] = {0, 0, 0, 0, 0, 0};
    int m_part = 0;
    int m_quantityPosition = 0;
    int m_vectorPosition = 0;
    // The code and kind the edits show.
    int m_boundCode = 0;
    int m_boundKind = 0;
    bool m_filled = false;  // the first exchange has loaded the controls
    // The value edit that has the focus, -1 none.
    int m_focusEdit = -1;
    bool m_automaticComputed = false;
    double m_automaticPhase = 0.0;
    AcPictureSettings m_automatic;
    // The range edits' texts as the dialog filled them.
    std::string m_rangeTexts[2];
    // The phase the range edits were filled for.
    double m_rangePhase = 0.0;
    AcPictureDialogValues m_result;
};

// What the dialog edits of a view (its fixed ranges too), and what it knows
// of the view's result (texts, units, the automatic settings of the region
// the view shows).
AcPictureDialogValues PictureDialogValuesOf(const FieldView& view);
AcPictureDialogContext PictureDialogContextOf(const FieldView& view);

// Command 34002 of an AC field view: runs the dialog; on OK the view takes
// the picture and the ranges the user fixed, the document the phase, every
// range not fixed is made afresh for a new quantity or phase, and true is
// returned.
bool RunAcPictureSettingsDialog(FieldView& view);

}  // namespace ShowSpaceEddy
