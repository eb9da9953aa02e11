#pragma once
// The values pane of stress results: the general values pane
// (post/views/values_wnd.h) with the stress local chapter and the general
// integral chapter (the force, torque and elongation of the stress
// family's integral table), never a wizard chapter. The field view's
// NewValuesPane makes it.
//
// Local chapter layout: the point's coordinates (expanded); stresses
// (9, 10, 11, 6, 7, 8); strains (15-20); equivalent stresses (1-5); the
// displacement 0 with its components 12 and 13; the temperature
// difference 14. Item keys are the stress codes 0-20.
//
// Commands on the selected item (the picture layers of the stress field
// view, post/stress/stress_picture.h):
//   35560 colour map of the item's code (off when it is the one shown)
//   35561 displacement arrows, for the displacement and its components
//   35562 nothing (enabled for every quantity)
//   35564 deformed model edges on or off; 35565 deformed grid on or off
//   35566 principal crosses: of stresses for 1-4 and 6-11, of strains for
//         15-20 (off when that tensor's crosses are shown)

#include <vector>

#include "post/views/local_values_chapter.h"
#include "post/views/values_wnd.h"

namespace ShowSpaceStress {

class FieldView;

class CLocalValuesChapter : public ShowSpace::CLocalValuesChapter {
  public:
    using ShowSpace::CLocalValuesChapter::CLocalValuesChapter;

    void Refresh() override;
    void FormatItem(ShowSpace::CValuesItem& item) override;

  protected:
    bool EvaluateValues(double x, double y, std::vector<double>& values) override;
    void ShowAsColourMap(int key) override;
};

class CValuesWnd : public ShowSpace::CValuesWnd {
  public:
    // Headings of the local chapter.
    static constexpr int kStressGroup = 35119;
    static constexpr int kStrainGroup = 34021;
    static constexpr int kEquivalentGroup = 34022;

    CValuesWnd();

    // The principal crosses a key offers: 0 stresses, 1 strains, -1 none.
    static int PrincipalSelectorOf(int key);

    bool OnCmdMsg(UINT id, int code, void* extra, void* handlerInfo) override;

  private:
    FieldView* StressView() const;
    int SelectedKey() const;
    void UpdateStressCommand(UINT id, CCmdUI* ui);
    void RunStressCommand(UINT id);
};

}  // namespace ShowSpaceStress
