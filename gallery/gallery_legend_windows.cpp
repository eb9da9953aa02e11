// Gallery pages of the colour legend and the picture dialogs, on the
// coaxial capacitor opened from a copy of its example folder: the legend
// pane of a colour map of the potential and of the field strength, the
// picture settings dialog filled in for that view, and the contour-by-
// coordinates dialog with a contour started.

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "gallery/gallery_pages.h"
#include "gallery/gallery_results.h"
#include "platform/win/mdi.h"
#include "platform/win/win_app.h"
#include "post/contour.h"
#include "post/local_values.h"
#include "post/picture_settings.h"
#include "post/point_location.h"
#include "post/show_doc.h"
#include "post/views/field_frame.h"
#include "post/views/field_view.h"
#include "post/views/legend_wnd.h"
#include "post/views/lines_dialog.h"
#include "post/views/picture_settings_dialog.h"
#include "problem/problem_doc.h"

namespace {

using namespace ShowSpace;

class LegendGalleryMainFrame : public CMDIFrameWindow {
  public:
    void PostNcDestroy() override {}
};

// A colour map of quantity `q` over [lo, hi] with `levels` levels, with the
// legend pane open; the legend window, or null.
CLegendWnd* ShowColourMap(FieldFrame& frame, int q, float lo, float hi, int levels) {
    FieldView* view = frame.GetCurrentView();
    if (view == nullptr) return nullptr;
    PictureSettings s = view->GetPictureSettings();
    s.levels = levels;
    s.range[q][0] = lo;
    s.range[q][1] = hi;
    view->ApplyPictureSettings(FieldView::kColourMap | FieldView::kIsolines, q, 0, 0, s);
    auto* legend = dynamic_cast<CLegendWnd*>(frame.GetPane(FieldFrame::kLegendPane));
    frame.RecalcLayout();
    WinApp::PumpUntilIdle();
    view->ZoomToFit();
    WinApp::PumpUntilIdle();
    return legend;
}

}  // namespace

void SaveLegendWindows(const SaveWindowPicture& save) {
    InstallResultServices();
    const std::filesystem::path work = GalleryWorkFolder("calvora_gallery_legend_");
    {
        LegendGalleryMainFrame main;
        if (!main.LoadFrame(0, WS_OVERLAPPED, nullptr)) return;
        main.MoveWindow(0, 0, 1000, 720);
        main.ShowWindow(SW_SHOW);
        OpenedExample example(work, "coaxial");
        ShowDoc* doc = example.Doc();
        if (doc == nullptr) {
            std::fprintf(stderr, "calvora_gallery: legend windows: %s\n", example.Error().c_str());
        } else if (FieldFrame* frame = CreateFieldWindow(doc, &main)) {
            frame->InitialUpdateFrame(doc, true);
            frame->MoveWindow(0, 0, 860, 560);
            WinApp::PumpUntilIdle();
            FieldView* view = frame->GetCurrentView();

            // The potential, 12 levels over 0..100 V: ten classes of 10 V.
            if (CLegendWnd* legend = ShowColourMap(*frame, 0, 0.0f, 100.0f, 12))
                save(*legend, "legend-potential");
            // The field strength over 0..20000 V/m with 22 levels: twenty
            // classes of 1000 V/m, every second border labelled in units of
            // 10^4.
            if (CLegendWnd* legend = ShowColourMap(*frame, 1, 0.0f, 20000.0f, 22))
                save(*legend, "legend-field-strength");
            // The default 20 levels over 0..100 V: eighteen classes, every
            // second border labelled (11.1, 22.2, ...).
            if (CLegendWnd* legend = ShowColourMap(*frame, 0, 0.0f, 100.0f, 20))
                save(*legend, "legend-twenty-levels");

            if (view != nullptr) {
                // The picture settings dialog as command 34002 opens it.
                PictureDialogValues values;
                values.layers = view->GetPictureLayers();
                values.colourQuantity = view->GetColourQuantity();
                values.vectorKind = view->GetVectorKind();
                values.thirdSelection = view->GetThirdSelection();
                values.settings = view->GetPictureSettings();
                PictureDialogContext context = MakePictureDialogContext(*view);
                if (CFieldViewDialog::HasTemplate(context)) {
                    CFieldViewDialog dialog(values, context, &main);
                    if (dialog.Create(
                            FieldViewDialogTemplate(context.fieldKind, context.problemType)))
                        save(dialog, "picture-settings-dialog");
                    dialog.DestroyWindow();
                    WinApp::PumpUntilIdle();
                }

                // The contour by coordinates with a first piece drawn.
                const float u = static_cast<float>(doc->GetUnitsPerMetre());
                view->AddContourPiece(0.012f * u, 0.0f, kRefNothing, nullptr, 0.018f * u, 0.0f,
                                      kRefNothing, nullptr, 0.0);
                std::unique_ptr<ContourPointTarget> target = MakeContourPointTarget(*view);
                CoordinateContext coordinates;
                coordinates.unit = doc->GetLengthUnit();
                LinesDialog lines(*target, coordinates, &main);
                if (lines.Create(LinesDialog::kTemplateId)) save(lines, "lines-dialog");
                lines.DestroyWindow();
                WinApp::PumpUntilIdle();
            }
            frame->DestroyWindow();
            WinApp::PumpUntilIdle();
        }
        main.DestroyWindow();
        WinApp::PumpUntilIdle();
    }
    std::error_code ec;
    std::filesystem::remove_all(work, ec);
}
