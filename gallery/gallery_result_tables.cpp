// Gallery pages of the windows along a contour and of the export: on the
// coaxial capacitor with a closed contour of four pieces (two radial lines
// and two arcs between the conductors), its contour table with the
// columns, rows and insert dialogs, its XY plot with the legend, the plot's
// settings dialog and its black-and-white look, and the pages of the grid
// export wizard.

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>

#include "gallery/gallery_pages.h"
#include "gallery/gallery_results.h"
#include "platform/win/mdi.h"
#include "platform/win/property_sheet.h"
#include "platform/win/win_app.h"
#include "post/contour.h"
#include "post/show_doc.h"
#include "post/views/field_frame.h"
#include "post/views/field_view.h"
#include "post/views/grid_export_wizard.h"
#include "post/views/legend_xy.h"
#include "post/views/table_dialogs.h"
#include "post/views/table_view.h"
#include "post/views/xy_plot_dialog.h"
#include "post/views/xy_plot_view.h"

namespace {

using namespace ShowSpace;

class TablesMainFrame : public CMDIFrameWindow {
  public:
    void PostNcDestroy() override {}
};

// Saves the modal window the program opens next, then closes it with
// `result`; `before` runs on it first.
void SaveNextModal(const SaveWindowPicture& save, const std::string& name, int result,
                   std::function<void(CWnd&)> before = {}) {
    WinApp::PostTask([save, name, result, before] {
        const std::vector<CWnd*> modal = WinApp::RunningModalWindows();
        if (modal.empty()) return;
        CWnd& window = *modal.back();
        if (before) before(window);
        WinApp::PumpUntilIdle();
        save(window, name);
        if (auto* dialog = dynamic_cast<CDialog*>(&window)) dialog->EndDialog(result);
        if (auto* sheet = dynamic_cast<CPropertySheet*>(&window)) sheet->EndDialog(result);
    });
}

template <class View>
View* FindView(ShowDoc& doc) {
    for (CView* v : doc.GetViews())
        if (auto* view = dynamic_cast<View*>(v)) return view;
    return nullptr;
}

}  // namespace

void SaveResultTableWindows(const SaveWindowPicture& save) {
    InstallResultServices();
    const std::filesystem::path work = GalleryWorkFolder("calvora_gallery_tables_");
    TablesMainFrame main;
    if (!main.LoadFrame(0, WS_OVERLAPPED, nullptr)) return;
    main.MoveWindow(0, 0, 1100, 760);
    main.ShowWindow(SW_SHOW);
    {
        OpenedExample example(work, "coaxial");
        ShowDoc* doc = example.Doc();
        if (doc == nullptr) {
            std::fprintf(stderr, "calvora_gallery: tables of coaxial: %s\n",
                         example.Error().c_str());
            return;
        }
        FieldFrame* field = CreateFieldWindow(doc, &main);
        if (field == nullptr) return;
        field->InitialUpdateFrame(doc, true);
        field->MoveWindow(0, 0, 700, 500);
        WinApp::PumpUntilIdle();
        FieldView* view = field->GetCurrentView();
        const float u = static_cast<float>(doc->GetUnitsPerMetre());
        const float r1 = 0.012f * u, r2 = 0.018f * u;
        constexpr double kQuarter = 3.14159265358979 / 2;
        view->AddContourPiece(r1, 0.0f, kRefNothing, nullptr, r2, 0.0f, kRefNothing, nullptr, 0.0);
        view->AddContourPiece(r2, 0.0f, kRefNothing, nullptr, 0.0f, r2, kRefNothing, nullptr,
                              kQuarter);
        view->AddContourPiece(0.0f, r2, kRefNothing, nullptr, 0.0f, r1, kRefNothing, nullptr, 0.0);
        view->CloseContourWithArc(-kQuarter);
        WinApp::PumpUntilIdle();

        // The table and its dialogs.
        view->SendMessage(WM_COMMAND, FieldCommand::kContourTable, 0);
        WinApp::PumpUntilIdle();
        if (TableView* table = FindView<TableView>(*doc)) {
            CTableFrame* frame = table->GetTableFrame();
            frame->MoveWindow(20, 20, 900, 520);
            table->SelectRow(3);
            WinApp::PumpUntilIdle();
            save(*frame, "table-coaxial");
            SaveNextModal(save, "table-columns", IDCANCEL);
            RunColumnsDialog(*table);
            SaveNextModal(save, "table-rows", IDCANCEL);
            RunRowsDialog(*table);
            SaveNextModal(save, "table-insert-row", IDCANCEL);
            RunInsertRowDialog(*table);
            frame->DestroyWindow();
            WinApp::PumpUntilIdle();
        }

        // The XY plot with its legend: the field's magnitude and its
        // components, markers on.
        view->SendMessage(WM_COMMAND, FieldCommand::kXYPlot, 0);
        WinApp::PumpUntilIdle();
        if (XYPlotView* plot = FindView<XYPlotView>(*doc)) {
            CXYPlotFrame* frame = plot->GetPlotFrame();
            frame->MoveWindow(20, 20, 900, 520);
            plot->SelectCurves(1, (1u << 1) | (1u << 2) | (1u << 3));
            WinApp::PumpUntilIdle();
            save(*frame, "xy-plot-coaxial");
            SaveNextModal(save, "xy-plot-settings", IDCANCEL);
            RunXYPlotDialog(*plot);
            plot->SetBlackAndWhite(true);
            WinApp::PumpUntilIdle();
            save(*frame, "xy-plot-black-and-white");
            // The longest caption of the catalogue on the y axis, in small
            // windows: the caption stays inside the top edge.
            plot->SetBlackAndWhite(false);
            plot->SelectCurves(9, 0xFFFF);
            const struct {
                int width, height;
                const char* name;
            } sizes[] = {{480, 300, "xy-plot-long-title-480x300"},
                         {360, 240, "xy-plot-long-title-360x240"},
                         {280, 180, "xy-plot-long-title-280x180"}};
            for (const auto& size : sizes) {
                frame->MoveWindow(20, 20, size.width, size.height);
                WinApp::PumpUntilIdle();
                save(*frame, size.name);
            }
            frame->DestroyWindow();
            WinApp::PumpUntilIdle();
        }

        // The export wizard's pages, with the potential and the field chosen.
        TextExportOptions& options = GridExportOptions();
        InitExportFromResult(options, *doc);
        options.quantities = 0x3;
        WinApp::PostTask([save] {
            const std::vector<CWnd*> modal = WinApp::RunningModalWindows();
            auto* sheet = modal.empty() ? nullptr : dynamic_cast<CGridExport*>(modal.back());
            if (sheet == nullptr) return;
            const char* names[] = {"export-welcome", "export-quantities", "export-file",
                                   "export-mesh"};
            for (int page = 0; page < 4; ++page) {
                sheet->SetActivePage(page);
                WinApp::PumpUntilIdle();
                save(*sheet, names[page]);
            }
            sheet->EndDialog(IDCANCEL);
        });
        RunGridExport(*doc, &main);
        WinApp::PumpUntilIdle();
        field->DestroyWindow();
        WinApp::PumpUntilIdle();
    }
    main.DestroyWindow();
    WinApp::PumpUntilIdle();
    std::error_code ec;
    std::filesystem::remove_all(work, ec);
}
