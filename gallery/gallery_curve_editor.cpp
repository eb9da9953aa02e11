// Gallery page of the curve editor: the B-H curve of a soft iron as the
// magnetostatic page opens it (B as the curve's abscissa, shown upwards;
// H across), with one point picked in the list and highlighted on the plot;
// and a conductivity over temperature as the heat-transfer page opens it
// (direct presentation).

#include <string>

#include "data/views/curve_editor.h"
#include "gallery/gallery_pages.h"
#include "platform/win/controls.h"
#include "platform/win/win_app.h"

void SaveCurveEditorPages(const SaveWindowPicture& save) {
    LabelCurve curve;
    // (H in A/m, B in T) of a typical soft iron, stored as B -> H.
    const double points[][2] = {{0, 0},      {100, 0.5},  {300, 1.0},
                                {1000, 1.4}, {5000, 1.7}, {20000, 1.95}};
    for (const auto& p : points) curve.SetPoint(p[1], p[0]);
    CurveAxisInfo axes[2];
    axes[0] = CurveAxisInfo{"B", "T", CurveAxisInfo::kPositive, 0.0, "Iron"};
    axes[1] = CurveAxisInfo{"H", "A/m", CurveAxisInfo::kPositive, 2.0, ""};
    CurveEdit dialog(curve, axes, 0.0, kCurveSwapped);
    WinApp::PostTask([&dialog, &save] {
        if (auto* list = static_cast<CListBox*>(dialog.GetDlgItem(CurveEdit::kList))) {
            list->SetCurSel(3);
            dialog.UpdateData(true);
        }
        save(dialog, "curve-editor");
        dialog.EndDialog(IDCANCEL);
    });
    dialog.DoModal();

    LabelCurve conductivity;
    const double copper[][2] = {{200, 413}, {300, 401}, {400, 393}, {600, 379}, {800, 366}};
    for (const auto& p : copper) conductivity.SetPoint(p[0], p[1]);
    CurveAxisInfo heat[2];
    heat[0] = CurveAxisInfo{"T", "K", CurveAxisInfo::kNotNegative, 300.0, "Copper"};
    heat[1] = CurveAxisInfo{"k", "W/K/m", CurveAxisInfo::kPositive, 1.0, ""};
    CurveEdit direct(conductivity, heat, 0.0, kCurveDirect);
    WinApp::PostTask([&direct, &save] {
        save(direct, "curve-editor-direct");
        direct.EndDialog(IDCANCEL);
    });
    direct.DoModal();
}
