#pragma once
// CViewDialogSA: the picture settings of a stress field view (command
// 34002, template 1042). It chooses the layers (colour map, deformed edges,
// deformed grid, displacement vectors, principal crosses, mesh), the
// colour-map code by group and list, the colour count and range, the
// tensor of the crosses (stresses or strains) and the scales of the
// deformation, the vectors and the crosses, and the grid step; a defaults
// button offers, for the edit last focused, the value derived from the
// region shown.
//
// It works on plain records (StressDialogValues in, the same out), so it
// runs without a view; RunStressPictureSettings connects it to one. Every
// number is checked as it is typed with the checks of
// post/picture_settings.h (an empty or malformed text, fewer than three
// colours, an empty range, a zero, negative or tiny step or scale are
// refused on their control: the focus stays there and OK reports instead
// of closing). OK gives back exactly what the dialog shows.
//
// Groups (radio buttons 35020-35025) and their codes, in list order:
// displacement 0, 12, 13; strain 15-20; stress 9, 10, 11, 6, 7, 8;
// equivalent stresses 1-4; Tsai-Hill 5 (offered only where some block has
// strengths); temperature difference 14.

#include <functional>
#include <string>

#include "base/geometry.h"
#include "post/stress/stress_picture.h"
#include "ui/cv_dialog.h"
#include "ui/list_box_fmt.h"
#include "ui/number_edits.h"

namespace ShowSpaceStress {

class FieldView;

struct StressDialogValues {
    int layers = kDefaultStressLayers;
    int quantity = kDefaultStressQuantity;
    int vectorKind = 0;
    int principal = 0;
    StressPictureSettings settings;
};

struct StressDialogContext {
    CoordinateContext coordinates;  // axis names and the length unit
    FloatRect visible;              // the grid step's check
    bool tsaiHillAvailable = false;
    // The defaults record for the region shown; asked once, on the first
    // press of the defaults button.
    std::function<StressPictureSettings()> defaults;
};

class CViewDialogSA : public CCVDialog {
  public:
    static constexpr unsigned kTemplateId = 1042;
    static constexpr int kDeformedGridId = 1136;
    static constexpr int kDeformedEdgesId = 1137;
    static constexpr int kDeformationScaleId = 1146;
    static constexpr int kVectorsId = 1098;
    static constexpr int kVectorScaleId = 1099;
    static constexpr int kCrossesId = 1106;
    static constexpr int kPrincipalId = 1138;  // radio group: stresses, strains
    static constexpr int kPrincipalScaleId = 1112;
    static constexpr int kMeshId = 1108;
    static constexpr int kGridStepId = 1100;
    static constexpr int kLengthUnitId = 1118;
    static constexpr int kColourMapId = 1105;
    static constexpr int kGroupId = 35020;  // radio group of six
    static constexpr int kTsaiHillGroupId = 35024;
    static constexpr int kListId = 1043;
    static constexpr int kLevelsId = 1116;
    static constexpr int kMinimumId = 1111;
    static constexpr int kMaximumId = 1109;
    static constexpr int kMinimumUnitId = 35028;
    static constexpr int kMaximumUnitId = 35027;
    static constexpr int kDefaultsId = 1110;

    // The code at (group, position); -1 outside the table.
    static int CodeAt(int group, int position);

    CViewDialogSA(const StressDialogValues& values, StressDialogContext context,
                  CWnd* parent = nullptr);
    ~CViewDialogSA() override;

    bool OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;
    bool OnCommand(WPARAM wParam, LPARAM lParam) override;
    void OnOK() override;

    const StressDialogValues& GetResult() const { return m_result; }
    int GetQuantity() const { return m_quantity; }
    int GetGroup() const { return m_group; }
    const StressPictureSettings& GetSettings() const { return m_settings; }

  private:
    class CStressSlotEdit : public CEditFloat {
      public:
        void Bind(float* value);
    };

    void FillList();
    void ShowGroupUnits();
    void BindColourRange();
    void EnableRuns(bool all, const int (&before)[6]);
    void OnEditChanged(int id);
    void OnEditFocus(int id);
    void OnDefaults();
    unsigned CheckControl(int id);
    void SetInvalid(int id, unsigned message);
    CStressSlotEdit* EditOf(int id);
    float* WordOfControl(StressPictureSettings& s, int id) const;
    int ControlOfWord(int word) const;

    StressDialogContext m_context;
    StressDialogValues m_original;
    int m_quantity;
    int m_vectorKind;
    int m_principal;
    StressPictureSettings m_settings;
    // Deformed grid, deformed edges, vectors, crosses, colour map, mesh.
    int m_checks[6] = {-1, -1, -1, -1, -1, -1};
    int m_group = 0;
    int m_position = 0;
    CStressSlotEdit m_deformation, m_vectorScale, m_principalScale, m_gridStep, m_minimum,
        m_maximum;
    CListBoxFmt m_list;
    bool m_filled = false;
    int m_lastFocus = -1;
    bool m_defaultsComputed = false;
    StressPictureSettings m_defaults;
    StressDialogValues m_result;
};

// Command 34002 of a stress field view: runs the dialog on the view's
// picture; on OK the view takes the values and true is returned.
bool RunStressPictureSettings(FieldView& view);

}  // namespace ShowSpaceStress
