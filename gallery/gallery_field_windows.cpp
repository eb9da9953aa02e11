// Gallery pages of the field window: the shipped examples of the general
// post-processor opened from copies of their folders (solved again when
// their results are not current), each shown with the picture that suits
// its field, the coaxial capacitor with a contour drawn and its print
// preview, and point picking before and after a pick in a large and a small
// window.

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "gallery/gallery_pages.h"
#include "gallery/gallery_results.h"
#include "platform/win/mdi.h"
#include "platform/win/print_preview.h"
#include "platform/win/win_app.h"
#include "post/contour.h"
#include "post/local_values.h"
#include "post/picture_settings.h"
#include "post/point_location.h"
#include "post/show_doc.h"
#include "post/views/field_frame.h"
#include "post/views/field_view.h"
#include "post/views/values_wnd.h"
#include "problem/problem_doc.h"

namespace {

using namespace ShowSpace;

class GalleryMainFrame : public CMDIFrameWindow {
  public:
    void PostNcDestroy() override {}
};

// How an example is shown: its layers, colour quantity, vector kind and,
// for a colour map, whether the legend pane opens.
struct FieldShot {
    const char* example;
    int layers;
    int colourQuantity;
    int vectorKind;
    bool legend;
    // The isoline step as a multiple of the one the view derives (a
    // twentieth of the range): fewer lines read better beside a colour map.
    float isolineFactor;
};

FieldFrame* OpenWindow(ShowDoc& doc, CMDIFrameWindow& main) {
    FieldFrame* frame = CreateFieldWindow(&doc, &main);
    if (frame == nullptr) return nullptr;
    frame->InitialUpdateFrame(&doc, true);
    frame->MoveWindow(0, 0, 860, 560);
    WinApp::PumpUntilIdle();
    return frame;
}

void Show(FieldFrame& frame, const FieldShot& shot) {
    FieldView* view = frame.GetCurrentView();
    if (view == nullptr) return;
    // The panes first (they narrow the picture), then the zoom (which
    // derives the steps from the region shown), then the picture.
    const int map = (shot.layers & FieldView::kColourMap) != 0 ? 1 : 0;
    view->SetPictureLayers(1, map != 0 ? shot.colourQuantity : -1, nullptr, -1, -1);
    if (shot.legend && map != 0)
        frame.GetPane(FieldFrame::kLegendPane);
    else
        frame.ClosePane(FieldFrame::kLegendPane);
    frame.RecalcLayout();
    WinApp::PumpUntilIdle();
    view->ZoomToFit();
    WinApp::PumpUntilIdle();
    PictureSettings settings = view->GetPictureSettings();
    settings.isolineStep *= shot.isolineFactor;
    // Arrows of at most a grid step read as arrows rather than as lines.
    settings.vectorScale[0] *= 0.6f;
    settings.vectorScale[1] *= 0.6f;
    view->ApplyPictureSettings(shot.layers, shot.colourQuantity, shot.vectorKind, 0, settings);
    WinApp::PumpUntilIdle();
}

}  // namespace

void SaveFieldWindows(const SaveWindowPicture& save) {
    InstallResultServices();
    const std::filesystem::path work = GalleryWorkFolder("calvora_gallery_fields_");
    GalleryMainFrame main;
    if (!main.LoadFrame(0, WS_OVERLAPPED, nullptr)) return;
    main.MoveWindow(0, 0, 1000, 720);
    main.ShowWindow(SW_SHOW);

    constexpr int kMap = FieldView::kColourMap, kIso = FieldView::kIsolines,
                  kVec = FieldView::kVectors, kMesh = FieldView::kMesh;
    const FieldShot shots[] = {
        {"coaxial", kMap | kIso, 0, 0, true, 2.0f},
        {"parallel_plate", kMap | kVec, 0, 0, true, 1.0f},
        {"spheres", kMap | kIso | kMesh, 0, 0, true, 2.0f},
        {"periodic_sector", kMap | kIso, 0, 0, true, 2.0f},
        {"heat_slab", kMap | kVec, 0, 1, true, 1.0f},
        {"conductor", kMap | kVec, 0, 0, true, 1.0f},
        {"two_layers", kMap | kIso | kVec, 0, 0, true, 2.0f},
        {"current_slab", kMap | kIso, 1, 0, true, 2.0f},
        {"iron_slab", kMap | kIso | kVec, 1, 0, true, 2.0f},
        {"transient_slab", kMap | kIso, 0, 0, true, 2.0f},
        {"coil_circuit", kMap | kIso, 1, 0, true, 2.0f},
        {"joule_slab", kMap | kIso | kVec, 0, 1, true, 2.0f},
        {"refined_lshape", kMap | kIso | kMesh, 0, 0, true, 2.0f},
    };
    for (const FieldShot& shot : shots) {
        OpenedExample example(work, shot.example);
        if (example.Doc() == nullptr) {
            std::fprintf(stderr, "calvora_gallery: field window of %s: %s\n", shot.example,
                         example.Error().c_str());
            continue;
        }
        FieldFrame* frame = OpenWindow(*example.Doc(), main);
        if (frame == nullptr) continue;
        Show(*frame, shot);
        save(*frame, std::string("field-") + shot.example);
        frame->DestroyWindow();
        WinApp::PumpUntilIdle();
    }

    // The coaxial capacitor with a contour: a closed path of two straight
    // pieces and an arc between the conductors, counter-clockwise, so the
    // quarter ring it encloses is hatched under its outline; and the values
    // pane.
    {
        OpenedExample example(work, "coaxial");
        if (ShowDoc* doc = example.Doc()) {
            if (FieldFrame* frame = OpenWindow(*doc, main)) {
                // The values pane beside the legend: the side widens for its
                // names and values.
                frame->GetPane(FieldFrame::kValuesPane);
                Show(*frame, {"coaxial", kMap, 0, 0, true, 1.0f});
                FieldView* view = frame->GetCurrentView();
                const float u = static_cast<float>(doc->GetUnitsPerMetre());
                const float r1 = 0.012f * u, r2 = 0.018f * u;
                view->AddContourPiece(r1, 0.0f, kRefNothing, nullptr, r2, 0.0f, kRefNothing,
                                      nullptr, 0.0);
                view->AddContourPiece(r2, 0.0f, kRefNothing, nullptr, 0.0f, r2, kRefNothing,
                                      nullptr, 3.14159265358979 / 2);
                view->AddContourPiece(0.0f, r2, kRefNothing, nullptr, 0.0f, r1, kRefNothing,
                                      nullptr, 0.0);
                view->CloseContourWithArc(-3.14159265358979 / 2);
                // A point picked between the conductors fills the local values.
                if (CValuesWnd* values = frame->GetValuesPane())
                    values->ShowLocalValuesAt(0.0106 * u, 0.0106 * u);
                frame->RecalcLayout();
                WinApp::PumpUntilIdle();
                save(*frame, "field-contour");
                // Its print preview: the picture and the legend as the window
                // shows them.
                frame->ClosePane(FieldFrame::kValuesPane);
                WinApp::PumpUntilIdle();
                view->SendMessage(WM_COMMAND, ViewCommand::kPrintPreview, 0);
                WinApp::PumpUntilIdle();
                if (CPrintPreviewWnd* preview = CPrintPreviewWnd::Current()) {
                    save(*preview, "field-print-preview");
                    preview->DestroyWindow();
                    WinApp::PumpUntilIdle();
                }
                frame->DestroyWindow();
                WinApp::PumpUntilIdle();
            }
        }
    }
    // Point picking as the user starts it (the view's command): the values
    // pane before a point is picked and after, in a large window, in a small
    // one, and in the field window a 900x600 screen leaves beside another.
    {
        OpenedExample example(work, "coaxial");
        if (ShowDoc* doc = example.Doc()) {
            for (const CSize size : {CSize(1600, 1000), CSize(900, 600), CSize(445, 420)}) {
                main.MoveWindow(0, 0, size.cx + 40, size.cy + 140);
                FieldFrame* frame = OpenWindow(*doc, main);
                if (frame == nullptr) continue;
                frame->MoveWindow(0, 0, size.cx, size.cy);
                Show(*frame, {"coaxial", kMap | kIso, 0, 0, true, 2.0f});
                FieldView* view = frame->GetCurrentView();
                view->SendMessage(WM_COMMAND, FieldCommand::kPickPoint, 0);
                WinApp::PumpUntilIdle();
                const std::string suffix = std::to_string(size.cx) + "x" + std::to_string(size.cy);
                save(*frame, "field-pick-mode-" + suffix);
                // What a click between the conductors shows.
                const double u = doc->GetUnitsPerMetre();
                if (CValuesWnd* values = frame->GetValuesPane())
                    values->ShowLocalValuesAt(0.0106 * u, 0.0106 * u);
                WinApp::PumpUntilIdle();
                save(*frame, "field-picked-" + suffix);
                frame->DestroyWindow();
                WinApp::PumpUntilIdle();
            }
        }
    }
    main.DestroyWindow();
    WinApp::PumpUntilIdle();
    std::error_code ec;
    std::filesystem::remove_all(work, ec);
}
