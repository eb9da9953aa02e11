#pragma once
// The picture settings dialog of a field view (command 34002): which layers
// the picture shows (isolines, colour map, vectors, mesh), the colour
// quantity chosen by group and list, the vector kind, the colour levels,
// the colour range of the chosen quantity, the isoline step, the vector
// grid step and scale, and a defaults button that offers the values derived
// from what the view shows.
//
// The dialog works on plain records (PictureDialogValues in, the same out)
// so that it runs without a field view; RunPictureSettingsDialog connects
// it to one. Every number is checked while it is typed with the checks of
// post/picture_settings.h: an empty or malformed text, fewer than three
// colour levels, an empty range and a zero, negative or tiny step are
// refused on their control (the focus stays there, OK reports instead of
// closing), so the picture never divides by zero or steps forever. OK
// gives back exactly what the dialog shows; Cancel gives nothing.

#include <functional>
#include <string>

#include "base/geometry.h"
#include "post/picture_settings.h"
#include "ui/cv_dialog.h"
#include "ui/list_box_fmt.h"
#include "ui/number_edits.h"

namespace ShowSpace {

class FieldView;

// The picture fields of a view that the dialog edits.
struct PictureDialogValues {
    int layers = 0;  // kLayerColourMap | kLayerIsolines | kLayerVectors | kLayerMesh
    int colourQuantity = 0;
    int vectorKind = 0;  // 0 or 1
    int thirdSelection = 0;
    PictureSettings settings;

    friend bool operator==(const PictureDialogValues&, const PictureDialogValues&) = default;
};

// What the dialog needs to know of the result it edits a picture of.
struct PictureDialogContext {
    int fieldKind = 0;
    int problemType = 0;
    CoordinateContext coordinates;  // axis names and the length unit
    FloatRect visible;              // the view's visible rectangle (the grid step check)
    // Texts of local quantity `code`; an empty name marks a quantity the
    // result does not offer (the group's list ends before it).
    std::function<std::string(int code)> quantityName;
    std::function<std::string(int code)> quantitySymbol;
    std::function<std::string(int code)> quantityUnit;
    // The defaults record (derived from the values in the visible region);
    // asked once, on the first press of the defaults button. Empty: the
    // button stays disabled.
    std::function<PictureSettings()> defaults;
};

class CFieldViewDialog : public CCVDialog {
  public:
    // Controls.
    static constexpr int kIsolinesId = 1094;
    static constexpr int kIsolineStepId = 1095;
    static constexpr int kIsolineUnitId = 1096;
    static constexpr int kVectorsId = 1098;
    static constexpr int kVectorScaleId = 1099;
    static constexpr int kGridStepId = 1100;
    static constexpr int kVectorKindId = 1102;
    static constexpr int kColourMapId = 1105;
    static constexpr int kMeshId = 1108;
    static constexpr int kMaximumId = 1109;
    static constexpr int kDefaultsId = 1110;
    static constexpr int kMinimumId = 1111;
    static constexpr int kLevelsId = 1116;
    static constexpr int kLengthUnitId = 1118;
    static constexpr int kGroupId = 35000;
    static constexpr int kListId = 1043;
    static constexpr int kMaximumUnitId = 35004;
    static constexpr int kMinimumUnitId = 35005;
    static constexpr int kLastColourControlId = 35004;
    static constexpr int kLastIsolineControlId = 1096;
    static constexpr int kLastVectorControlId = 1100;
    static constexpr unsigned kIdsNotAvailable = 35542;

    // The template follows the field kind (FieldViewDialogTemplate); check
    // HasTemplate before running the dialog.
    CFieldViewDialog(const PictureDialogValues& values, PictureDialogContext context,
                     CWnd* parent = nullptr);
    ~CFieldViewDialog() override;

    static bool HasTemplate(const PictureDialogContext& context);

    bool OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;
    bool OnCommand(WPARAM wParam, LPARAM lParam) override;
    // Checks the whole record once more; a refused value keeps the dialog
    // open with the focus on its control.
    void OnOK() override;

    // After OK: what the dialog shows (the unrounded isoline step equal to
    // the isoline step).
    const PictureDialogValues& GetResult() const { return m_result; }
    // While the dialog runs: the values as far as they are taken.
    int GetColourQuantity() const { return m_colourQuantity; }
    int GetGroup() const { return m_group; }
    const PictureSettings& GetSettings() const { return m_settings; }

  private:
    // A float edit that can be bound to another slot.
    class CSlotEdit : public CEditFloat {
      public:
        void Bind(float* value);
    };

    void FillList();
    void ShowColourUnits();
    void EnableLayerControls(int index);
    // The group buttons of quantities the result does not offer stay off.
    void DisableGroupsNotOffered();
    void BindColourRange();
    void OnEditChanged(int id);
    void OnEditFocus(int id);
    void OnDefaults();
    unsigned CheckControl(int id);
    void SetInvalid(int id, unsigned message);
    CSlotEdit* EditOf(int id);
    // The slot of `s` that control `id` shows, null for other controls.
    float* SlotOfControl(PictureSettings& s, int id) const;
    int ControlOfSlot(int slot) const;
    bool IsControlEnabled(int id);
    std::string QuantityText(int code) const;

    PictureDialogContext m_context;
    PictureDialogValues m_original;
    int m_colourQuantity;
    int m_vectorKind;
    int m_thirdSelection;
    PictureSettings m_settings;
    int m_checks[4] = {-1, -1, -1, -1};  // isolines, colour map, vectors, mesh
    CSlotEdit m_isolineStep;
    CSlotEdit m_gridStep;
    CSlotEdit m_vectorScale;
    int m_position = 0;
    int m_group = 0;
    CSlotEdit m_minimum;
    CSlotEdit m_maximum;
    CListBoxFmt m_list;
    bool m_defaultsComputed = false;
    int m_lastFocus = -1;
    PictureSettings m_defaults;
    bool m_filled = false;
    PictureDialogValues m_result;
};

// The dialog's context for a field view (its document's texts, the view's
// visible rectangle, GetPictureRange for the defaults).
PictureDialogContext MakePictureDialogContext(FieldView& view);

// Command 34002: runs the dialog on the view's picture; on OK the view takes
// the values (FieldView::ApplyPictureSettings) and true is returned. A
// result kind without a settings dialog shows message 35542 and answers
// false.
bool RunPictureSettingsDialog(FieldView& view);

}  // namespace ShowSpace
