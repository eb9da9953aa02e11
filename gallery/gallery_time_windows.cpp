// Gallery pages of the time windows on the slab heated at one face: the
// time table at the slab's middle with its point bar, the time plot of
// three points across the slab with its legend, the plot of the gradient's
// family (a point's curves under it in the legend) and the point dialog.

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "gallery/gallery_pages.h"
#include "gallery/gallery_results.h"
#include "platform/win/mdi.h"
#include "platform/win/win_app.h"
#include "post/show_doc.h"
#include "post/views/time_legend_wnd.h"
#include "post/views/time_plot_view.h"
#include "post/views/time_point_dialog.h"
#include "post/views/time_table_view.h"

namespace {

using namespace ShowSpace;

// Builds a main frame, opens the slab example in a work folder and takes pictures of a table
// window and then a plot window, each created, filled, saved and destroyed in turn. Messages are
// pumped before each picture so that pending layout and painting are done. The plot window stays
// open for three pictures, each building on the state left by the one before. Teardown runs
// inwards out: child windows, example, main frame, folder.
class GalleryMainFrame : public CMDIFrameWindow {
  public:
    // The frame lives on the stack, so the empty override keeps window destruction from deleting
    // the object.
    void PostNcDestroy() override {}
};

}  // namespace

void SaveTimeWindows(const SaveWindowPicture& save) {
    InstallResultServices();
    const std::filesystem::path work = GalleryWorkFolder("calvora_gallery_time_");
    GalleryMainFrame main;
    if (!main.LoadFrame(0, WS_OVERLAPPED, nullptr)) return;
    main.MoveWindow(0, 0, 1000, 720);
    main.ShowWindow(SW_SHOW);
    {
        // The inner block ends the example's life before the main frame is destroyed and the work
        // folder removed.
        OpenedExample example(work, "transient_slab");
        ShowDoc* doc = example.Doc();
        if (doc == nullptr) {
            std::fprintf(stderr, "calvora_gallery: time windows: %s\n", example.Error().c_str());
        } else {
            // Positions below are written in metres and scaled to model units: at 1000 units per
            // metre, 0.05 becomes 50 and 0.025 becomes 25.
            const float u = static_cast<float>(doc->GetUnitsPerMetre());
            if (CTimeTableFrame* frame = CreateTimeTableWindow(doc, &main)) {
                frame->InitialUpdateFrame(doc, true);
                frame->MoveWindow(0, 0, 760, 240);
                WinApp::PumpUntilIdle();
                if (TimeTableView* table = frame->GetTableView())
                    table->AddPoint(0.05f * u, 0.025f * u);
                save(*frame, "time-table");
                frame->DestroyWindow();
                WinApp::PumpUntilIdle();
            }
            // Does not depend on the table window; if that could not be created, the plot is still
            // tried.
            if (CTimePlotFrame* frame = CreateTimePlotWindow(doc, &main)) {
                frame->InitialUpdateFrame(doc, true);
                frame->MoveWindow(0, 0, 820, 480);
                WinApp::PumpUntilIdle();
                if (TimePlotView* plot = frame->GetTimePlotView()) {
                    // The three points share one height and differ only across the slab; the view
                    // is told once, after the last is added.
                    for (float x : {0.01f, 0.05f, 0.09f}) plot->AddPoint(x * u, 0.025f * u, 0);
                    plot->OnPointsChanged();
                    frame->OpenLegendPane();
                    frame->RecalcLayout();
                    WinApp::PumpUntilIdle();
                    save(*frame, "time-plot");
                    // Switched only after the first plot picture is saved, so that one keeps the
                    // earlier curves.
                    plot->SelectCurve(1);
                    if (CLegendWndTime* legend = frame->GetLegendPane()) {
                        CTreeCtrl& tree = legend->GetTreeCtrl();
                        // Takes the first point's first curve; with an empty legend nothing is
                        // selected and the picture is still saved.
                        if (HTREEITEM point = tree.GetRootItem())
                            if (HTREEITEM curve = tree.GetChildItem(point)) tree.SelectItem(curve);
                    }
                    WinApp::PumpUntilIdle();
                    save(*frame, "time-plot-gradient");
                    if (CTimePointDialog* dialog = plot->ShowPointDialog()) {
                        // The middle point chosen in the list, as a click does.
                        dialog->GetPointList().SetCurSel(2);
                        // SetCurSel does not notify the parent, so the list's selection message is
                        // sent by hand, with the control id in the low word and the notification
                        // code in the high word.
                        dialog->SendMessage(
                            WM_COMMAND, MAKEWPARAM(CTimePointDialog::kPointList, LBN_SELCHANGE),
                            reinterpret_cast<LPARAM>(dialog->GetPointList().m_hWnd));
                        WinApp::PumpUntilIdle();
                        save(*dialog, "time-plot-points");
                    }
                }
                frame->DestroyWindow();
                WinApp::PumpUntilIdle();
            }
        }
    }
    main.DestroyWindow();
    WinApp::PumpUntilIdle();
    std::error_code ec;
    // The error code overload does not throw, so a folder that cannot be removed does not stop the
    // gallery.
    std::filesystem::remove_all(work, ec);
}
