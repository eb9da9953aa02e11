// Gallery pages of stress results: the field window of Lame's thick
// cylinder (von Mises stress over the deformed shape, with its legend),
// the plate with a hole (the stress along x with the crosses of the
// principal stresses), the cylinder's picture settings, and along a
// radius its contour table, XY plot and values pane.

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "gallery/gallery_pages.h"
#include "gallery/gallery_results.h"
#include "platform/win/dialog.h"
#include "platform/win/gdi_objects.h"
#include "platform/win/mdi.h"
#include "platform/win/win_app.h"
#include "post/contour.h"
#include "post/stress/stress_family.h"
#include "post/stress/stress_results.h"
#include "post/stress/views/stress_field_view.h"
#include "post/stress/views/stress_values_wnd.h"
#include "post/views/field_frame.h"
#include "post/views/integral_chapter.h"
#include "post/views/table_view.h"
#include "post/views/values_wnd.h"
#include "post/views/xy_plot_view.h"
#include "problem/app_services.h"
#include "problem/problem_doc.h"
#include "problem/solve_controllers.h"
#include "solver/stress/stress_solver.h"

namespace {

// The main window that holds the result windows, made as a local variable of SaveStressWindows.
class StressGalleryFrame : public CMDIFrameWindow {
  public:
    // The default of a frame window deletes the object here. This one lives on the stack, so the
    // override must stay empty or DestroyWindow would free memory that was never allocated on the
    // heap.
    void PostNcDestroy() override {}
};

// The results of a stress example, copied into `work` and solved again
// when they are not current.
class OpenedStressExample {
  public:
    // Copies, opens, solves if needed and then opens the results. The first step that fails sets
    // m_error and returns with m_doc still null, so callers test Doc() before using anything.
    OpenedStressExample(const std::filesystem::path& work, const std::string& name) {
        std::error_code ec;
        const std::filesystem::path folder = work / name;
        std::filesystem::create_directories(folder, ec);
        // The copy replaces files left from an earlier run and takes subfolders along. It also
        // sets `ec` anew, so a folder that could not be created shows up as a failed copy.
        std::filesystem::copy(std::filesystem::path(CALVORA_EXAMPLES_DIR) / name, folder,
                              std::filesystem::copy_options::overwrite_existing |
                                  std::filesystem::copy_options::recursive,
                              ec);
        if (ec) {
            m_error = "copy: " + ec.message();
            return;
        }
        // Stays in force to the end of the constructor, covering the opening, the solve and the
        // results document.
        ProblemSpace::ScopedUnattended unattended(true);
        m_problem = OpenForBatch((folder / (name + ".pbm")).string());
        if (m_problem == nullptr) {
            m_error = "the problem did not open";
            return;
        }
        std::string text;
        // Zero means the results can be used as they are; any other status leads to a solve. The
        // text is asked for but not used.
        if (m_problem->CheckStatus(&text, true) != 0) {
            ProblemSpace::COneStepController controller;
            m_problem->SolveWithController(false, &controller);
            if (m_problem->m_SolveResult.Failed()) {
                m_error = "solve: " + m_problem->m_SolveResult.GetText();
                // m_problem stays set here, so the destructor still closes the problem after a
                // failed solve.
                return;
            }
        }
        // Held locally until it has opened: if OpenFor fails, the document is destroyed on return
        // and m_doc stays null.
        auto doc = std::make_unique<ShowSpaceStress::ShowDoc>();
        // A document normally deletes itself when its last view closes. The unique_ptr owns this
        // one, and it must outlive the windows destroyed while the example is still open.
        doc->m_bAutoDelete = false;
        if (!doc->OpenFor(*m_problem)) {
            m_error = "open: " + doc->LastOpenError();
            return;
        }
        // The qualified call goes straight to the base class, past any override, and false keeps
        // the path out of the recent files list.
        doc->CDocument::SetPathName(m_problem->GetPathName(), false);
        m_doc = std::move(doc);
    }
    ~OpenedStressExample() {
        // The results were opened from the problem, so they go first. The problem is not deleted
        // directly but closed through the call below, which spares it while it has views.
        m_doc.reset();
        if (m_problem != nullptr) ProblemSpace::CloseDocumentIfNoViews(m_problem);
    }
    ShowSpaceStress::ShowDoc* Doc() const { return m_doc.get(); }
    const std::string& Error() const { return m_error; }

  private:
    // Not owned through a smart pointer: the destructor closes it. Null when the copy or the
    // opening failed.
    CProblemDoc* m_problem = nullptr;
    std::unique_ptr<ShowSpaceStress::ShowDoc> m_doc;
    std::string m_error;
};

// Makes a field window whose view is the stress kind, or returns null. The size is set and its
// messages handled before ZoomToFit, so that the fit uses the final window area; the second pump
// lets the zoomed picture be drawn.
ShowSpace::FieldFrame* OpenStressWindow(ShowSpaceStress::ShowDoc& doc, CMDIFrameWindow& main) {
    ShowSpace::FieldFrame* frame =
        ShowSpace::CreateFieldWindow(&doc, &main, [] { return new ShowSpaceStress::FieldView(); });
    if (frame == nullptr) return nullptr;
    frame->InitialUpdateFrame(&doc, true);
    frame->MoveWindow(0, 0, 860, 560);
    WinApp::PumpUntilIdle();
    if (ShowSpace::FieldView* view = frame->GetCurrentView()) view->ZoomToFit();
    WinApp::PumpUntilIdle();
    return frame;
}

// Returns the document's first view of the wanted type, or null when the command before it opened
// none. Each table or plot found this way is destroyed after its picture.
template <class View>
View* FindStressGalleryView(ShowSpaceStress::ShowDoc& doc) {
    for (CView* v : doc.GetViews())
        if (auto* view = dynamic_cast<View*>(v)) return view;
    return nullptr;
}

}  // namespace

// The services, the stress solver and the result family are installed before an example is opened,
// since opening may solve it and then reads its results. Each example lives in its own block, so
// its documents are closed before the main window is destroyed and the work folder removed.
void SaveStressWindows(const SaveWindowPicture& save) {
    InstallResultServices();
    SolverSpaceStress::InstallStressSolver();
    ShowSpaceStress::RegisterStressFamily();
    const std::filesystem::path work = GalleryWorkFolder("calvora_gallery_stress_");
    StressGalleryFrame main;
    if (!main.LoadFrame(0, WS_OVERLAPPED, nullptr)) {
        std::fprintf(stderr, "calvora_gallery: stress windows: no main frame\n");
        return;
    }
    main.MoveWindow(0, 0, 1100, 760);
    main.ShowWindow(SW_SHOW);
    {
        OpenedStressExample cylinder(work, "thick_cylinder");
        if (ShowSpaceStress::ShowDoc* doc = cylinder.Doc()) {
            ShowSpace::FieldFrame* frame = OpenStressWindow(*doc, main);
            if (frame == nullptr)
                std::fprintf(stderr, "calvora_gallery: stress field window not made\n");
            if (frame != nullptr) {
                save(*frame, "field-stress-thick_cylinder");
                // Its picture settings, as the view's command opens them.
                WinApp::PostTask([save] {
                    // Runs inside the dialog's own message loop. With no modal window there is
                    // nothing to save or end.
                    const std::vector<CWnd*> modal = WinApp::RunningModalWindows();
                    if (modal.empty()) return;
                    WinApp::PumpUntilIdle();
                    save(*modal.back(), "stress-picture-settings");
                    // Ending the dialog lets the SendMessage that opened it return; without this
                    // the gallery would wait there for a user.
                    if (auto* dialog = dynamic_cast<CDialog*>(modal.back()))
                        dialog->EndDialog(IDCANCEL);
                });
                // Does not return while the dialog is open, which is why the task that saves and
                // ends it is posted beforehand.
                frame->GetCurrentView()->SendMessage(WM_COMMAND,
                                                     ShowSpace::FieldCommand::kPictureSettings, 0);
                WinApp::PumpUntilIdle();
                auto* view = dynamic_cast<ShowSpaceStress::FieldView*>(frame->GetCurrentView());
                // A contour along a radius and its table.
                const double c = std::cos(0.7), s = std::sin(0.7);
                // Lengths here are in metres and the document's coordinates in its own unit. In a
                // document in millimetres u is 1000, and the start of the radius, 0.1 m at 0.7
                // rad, becomes about (76.5, 64.4).
                const float u = static_cast<float>(doc->GetUnitsPerMetre());
                // Both ends lie on one ray from the origin, at 0.1 m and 0.2 m, so the piece is
                // purely radial. The table, the plot and the integrals below are taken along it,
                // so it has to come first.
                view->AddContourPiece(
                    static_cast<float>(0.1 * c) * u, static_cast<float>(0.1 * s) * u,
                    ShowSpace::kRefNothing, nullptr, static_cast<float>(0.2 * c) * u,
                    static_cast<float>(0.2 * s) * u, ShowSpace::kRefNothing, nullptr, 0.0);
                WinApp::PumpUntilIdle();
                save(*frame, "field-stress-contour");
                view->SendMessage(WM_COMMAND, ShowSpace::FieldCommand::kContourTable, 0);
                WinApp::PumpUntilIdle();
                if (auto* table = FindStressGalleryView<ShowSpace::TableView>(*doc)) {
                    ShowSpace::CTableFrame* tableFrame = table->GetTableFrame();
                    tableFrame->MoveWindow(20, 20, 1000, 520);
                    WinApp::PumpUntilIdle();
                    save(*tableFrame, "table-stress-thick_cylinder");
                    tableFrame->DestroyWindow();
                    WinApp::PumpUntilIdle();
                }
                // The XY plot of the stresses along the radius, with its
                // legend.
                view->SendMessage(WM_COMMAND, ShowSpace::FieldCommand::kXYPlot, 0);
                WinApp::PumpUntilIdle();
                if (auto* plot = FindStressGalleryView<ShowSpace::XYPlotView>(*doc)) {
                    // The mask has one bit for each curve number: bits 2, 8, 9 and 10 give 4 + 256
                    // + 512 + 1024 = 1796. The first argument, 9, is among them.
                    plot->SelectCurves(9, (1u << 9) | (1u << 10) | (1u << 8) | (1u << 2));
                    ShowSpace::CXYPlotFrame* plotFrame = plot->GetPlotFrame();
                    plotFrame->MoveWindow(20, 20, 900, 520);
                    WinApp::PumpUntilIdle();
                    save(*plotFrame, "xyplot-stress-thick_cylinder");
                    plotFrame->DestroyWindow();
                    WinApp::PumpUntilIdle();
                }
                // The values pane at a point of the wall and the integrals
                // of the radius.
                view->SendMessage(WM_COMMAND, ShowSpace::FieldCommand::kShowValues, 0);
                WinApp::PumpUntilIdle();
                if (ShowSpace::CValuesWnd* values = frame->GetValuesPane()) {
                    // Halfway along the contour, on the same ray: 0.15 m gives about (0.115,
                    // 0.097) m before the unit is applied.
                    values->ShowLocalValuesAt(0.15 * c * u, 0.15 * s * u);
                    // The stresses and the equivalent stresses open.
                    for (const int group : {ShowSpaceStress::CValuesWnd::kStressGroup,
                                            ShowSpaceStress::CValuesWnd::kEquivalentGroup})
                        if (ShowSpace::CValuesItem* item = values->FindFormattedItem(group))
                            values->GetTreeCtrl().Expand(item->GetTreeItem(), TVE_EXPAND);
                    view->SendMessage(WM_COMMAND, ShowSpace::FieldCommand::kShowIntegrals, 0);
                    WinApp::PumpUntilIdle();
                    // A missing chapter or subtree only leaves that part out of the picture.
                    // Toggle reverses the state instead of setting it, unlike TVE_EXPAND above.
                    if (ShowSpace::CIntegralValuesChapter* integrals = values->GetIntegralChapter())
                        if (ShowSpace::CValuesSubTree* force = integrals->FindSubTreeOf(
                                ShowSpace::IntegralEntry{22, 0x000D}.Descriptor()))
                            force->Toggle();
                    // Widened from 860 by 560 to give the values pane room beside the field.
                    frame->MoveWindow(0, 0, 1060, 640);
                    WinApp::PumpUntilIdle();
                    save(*frame, "values-stress-thick_cylinder");
                }
                // The window goes while `cylinder` still holds the document that its views use.
                frame->DestroyWindow();
                WinApp::PumpUntilIdle();
            }
        } else {
            std::fprintf(stderr, "calvora_gallery: stress field of thick_cylinder: %s\n",
                         cylinder.Error().c_str());
        }
    }
    {
        OpenedStressExample plate(work, "plate_hole");
        if (ShowSpaceStress::ShowDoc* doc = plate.Doc()) {
            if (ShowSpace::FieldFrame* frame = OpenStressWindow(*doc, main)) {
                auto* view = dynamic_cast<ShowSpaceStress::FieldView*>(frame->GetCurrentView());
                // The stress along x near the hole, with the principal
                // crosses on a coarser grid.
                const float u = static_cast<float>(doc->GetUnitsPerMetre());
                // The visible square runs from the origin to 0.04 m each way, which is 40 by 40 in
                // a document in millimetres.
                view->SetWorldRect(FloatRect{0.0f, 0.0f, 0.04f * u, 0.04f * u}, true);
                WinApp::PumpUntilIdle();
                // A copy of the view's settings: the longer step takes effect only when it is
                // handed back below. At 1.5 times the step in both directions, about 1 / 2.25 = 44
                // % of the grid points remain.
                ShowSpaceStress::StressPictureSettings s = view->GetStressSettings();
                s.gridStep *= 1.5f;
                view->ApplyStressSettings(
                    ShowSpaceStress::kStressColourMap | ShowSpaceStress::kStressPrincipalCrosses, 9,
                    0, 0, s);
                WinApp::PumpUntilIdle();
                save(*frame, "field-stress-plate_hole");
                frame->DestroyWindow();
                WinApp::PumpUntilIdle();
            }
        } else {
            std::fprintf(stderr, "calvora_gallery: stress field of plate_hole: %s\n",
                         plate.Error().c_str());
        }
    }
    // Both examples are closed by now, and the object itself ends with this function.
    main.DestroyWindow();
    WinApp::PumpUntilIdle();
    std::error_code ec;
    // Last, when no document has files open in the folder; a failure goes into `ec` and does not
    // throw.
    std::filesystem::remove_all(work, ec);
}
