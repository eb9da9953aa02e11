// Gallery pages of the AC field window: the copper slab (skin effect), the
// round wire and the copper rod in an axial field (axisymmetric) opened
// from copies of their folders (solved again when their results are not
// current), each with the RMS flux density as colour map, its legend, the
// potential's isolines and the arrows of B; the slab's window also narrow,
// where the legend keeps to its third of the width.

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "gallery/gallery_pages.h"
#include "gallery/gallery_results.h"
#include "platform/win/input_sim.h"
#include "platform/win/mdi.h"
#include "platform/win/win_app.h"
#include "post/eddy/ac_picture_state.h"
#include "post/eddy/harmonic_results.h"
#include "post/eddy/local_value_codes.h"
#include "post/eddy/views/ac_field_window.h"
#include "post/eddy/views/ac_picture_dialog.h"
#include "post/views/field_frame.h"
#include "post/views/field_view.h"
#include "problem/app_services.h"
#include "problem/problem_doc.h"
#include "problem/solve_controllers.h"
#include "solver/ac/ac_install.h"

namespace {

class AcGalleryMainFrame : public CMDIFrameWindow {
  public:
    void PostNcDestroy() override {}
};

// The AC results of examples/<name>, from a copy of its folder.
class OpenedAcExample {
  public:
    OpenedAcExample(const std::filesystem::path& work, const std::string& name) {
        std::error_code ec;
        const std::filesystem::path folder = work / name;
        std::filesystem::create_directories(folder, ec);
        std::filesystem::copy(std::filesystem::path(CALVORA_EXAMPLES_DIR) / name, folder,
                              std::filesystem::copy_options::overwrite_existing |
                                  std::filesystem::copy_options::recursive,
                              ec);
        if (ec) {
            m_error = "copy: " + ec.message();
            return;
        }
        ProblemSpace::ScopedUnattended unattended(true);
        m_problem = OpenForBatch((folder / (name + ".pbm")).string());
        if (m_problem == nullptr) {
            m_error = "the problem did not open";
            return;
        }
        std::string text;
        if (m_problem->CheckStatus(&text, true) != 0) {
            ProblemSpace::COneStepController controller;
            m_problem->SolveWithController(false, &controller);
            if (m_problem->m_SolveResult.Failed()) {
                m_error = "solve: " + m_problem->m_SolveResult.GetText();
                return;
            }
        }
        auto doc = std::make_unique<ShowSpaceEddy::ShowDoc>();
        doc->m_bAutoDelete = false;
        if (!doc->OpenFor(*m_problem)) {
            m_error = "open: " + doc->LastOpenError();
            return;
        }
        doc->CDocument::SetPathName(m_problem->GetPathName(), false);
        m_doc = std::move(doc);
    }
    ~OpenedAcExample() {
        m_doc.reset();
        if (m_problem != nullptr) ProblemSpace::CloseDocumentIfNoViews(m_problem);
    }
    ShowSpaceEddy::ShowDoc* Doc() const { return m_doc.get(); }
    const std::string& Error() const { return m_error; }

  private:
    CProblemDoc* m_problem = nullptr;
    std::unique_ptr<ShowSpaceEddy::ShowDoc> m_doc;
    std::string m_error;
};

// The picture settings dialog as a user works it through command 34002:
// the vector potential's instantaneous value at 90 degrees (its own range,
// "Automatic" greyed: nothing to go back to), then a minimum typed
// ("Automatic" offered), given back to "Automatic", and OK; then the field
// window with that picture.
void SaveAcPictureSettingsSteps(const SaveWindowPicture& save, CWnd& frame,
                                ShowSpaceEddy::FieldView& view) {
    using D = ShowSpaceEddy::CViewDialogHE;
    WinApp::PostTask([save] {
        const std::vector<CWnd*> modal = WinApp::RunningModalWindows();
        if (modal.empty()) return;
        CWnd& dialog = *modal.back();
        const auto click = [&dialog](int id) {
            if (CWnd* item = dialog.GetDlgItem(id)) {
                CRect r;
                item->GetClientRect(&r);
                InputSim::Click(item, CPoint(r.left + 4, (r.top + r.bottom) / 2));
            }
            WinApp::PumpUntilIdle();
        };
        const auto type = [&dialog](int id, const std::string& text) {
            if (CWnd* edit = dialog.GetDlgItem(id)) {
                edit->SetFocus();
                edit->SendMessage(EM_SETSEL, 0, -1);
                InputSim::TypeText(edit, text);
            }
            WinApp::PumpUntilIdle();
        };
        if (CWnd* list = dialog.GetDlgItem(D::kQuantityListId)) {
            list->SetFocus();
            CRect r;
            list->SendMessage(LB_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&r));
            const CPoint centre((r.left + r.right) / 2, (r.top + r.bottom) / 2);
            InputSim::WindowMouseDown(list, centre);
            InputSim::WindowMouseUp(list, centre);
            WinApp::PumpUntilIdle();
        }
        click(D::kPartId);
        type(D::kPhaseId, "90");
        click(D::kLevelsId);
        save(dialog, "ac-picture-settings-vector-potential-90");
        type(D::kMinimumId, "-1");
        click(D::kLevelsId);
        save(dialog, "ac-picture-settings-typed-range");
        click(D::kAutomaticId);
        save(dialog, "ac-picture-settings-automatic-again");
        if (CWnd* ok = dialog.GetDlgItem(IDOK)) {
            CRect r;
            ok->GetClientRect(&r);
            InputSim::Click(ok, r.CenterPoint());
        }
    });
    view.SendMessage(WM_COMMAND, ShowSpace::FieldCommand::kPictureSettings, 0);
    WinApp::PumpUntilIdle();
    save(frame, "ac-field-vector-potential-90");
}

}  // namespace

void SaveAcFieldWindows(const SaveWindowPicture& save) {
    InstallResultServices();
    SolverSpaceEddy::InstallHarmonicSolver();
    const std::filesystem::path work = GalleryWorkFolder("calvora_gallery_ac_");
    AcGalleryMainFrame main;
    if (!main.LoadFrame(0, WS_OVERLAPPED, nullptr)) return;
    main.MoveWindow(0, 0, 1000, 720);
    main.ShowWindow(SW_SHOW);
    for (const char* name : {"ac_slab", "round_wire", "ac_rod"}) {
        OpenedAcExample example(work, name);
        if (example.Doc() == nullptr) {
            std::fprintf(stderr, "calvora_gallery: AC field window of %s: %s\n", name,
                         example.Error().c_str());
            continue;
        }
        ShowSpaceEddy::ShowDoc& doc = *example.Doc();
        ShowSpace::FieldFrame* frame = ShowSpaceEddy::CreateAcFieldWindow(&doc, &main);
        if (frame == nullptr) continue;
        frame->InitialUpdateFrame(&doc, true);
        frame->MoveWindow(0, 0, 860, 560);
        WinApp::PumpUntilIdle();
        if (auto* view = dynamic_cast<ShowSpaceEddy::FieldView*>(frame->GetCurrentView())) {
            view->ZoomToFit();
            WinApp::PumpUntilIdle();
            // RMS B, the potential's isolines (fewer than the default, beside
            // a colour map) and B's arrows a little shorter than a step.
            ShowSpaceEddy::AcPictureSettings s = view->GetAcSettings();
            s.isolineStep *= 2.0f;
            s.vectorScale[0] *= 0.6f;
            view->ApplyAcSettings(ShowSpaceEddy::kAcLayerColourMap |
                                      ShowSpaceEddy::kAcLayerIsolines |
                                      ShowSpaceEddy::kAcLayerVectors,
                                  ShowSpaceEddy::MakeLocalValueCode(2, 1, 6), 0, s);
            WinApp::PumpUntilIdle();
        }
        save(*frame, std::string("ac-field-") + name);
        if (std::string(name) == "ac_slab") {
            frame->MoveWindow(0, 0, 300, 560);
            WinApp::PumpUntilIdle();
            save(*frame, "ac-field-narrow");
            frame->MoveWindow(0, 0, 860, 560);
            WinApp::PumpUntilIdle();
        }
        if (auto* view = dynamic_cast<ShowSpaceEddy::FieldView*>(frame->GetCurrentView());
            view != nullptr && std::string(name) == "ac_slab") {
            // The picture settings dialog as command 34002 opens it.
            ShowSpaceEddy::CViewDialogHE dialog(ShowSpaceEddy::PictureDialogValuesOf(*view),
                                                ShowSpaceEddy::PictureDialogContextOf(*view),
                                                &main);
            if (dialog.Create(ShowSpaceEddy::CViewDialogHE::kTemplateId))
                save(dialog, "ac-picture-settings-dialog");
            dialog.DestroyWindow();
            WinApp::PumpUntilIdle();
            // The values at a point between the centre and a face, in the
            // values pane beside the picture.
            view->SendMessage(WM_COMMAND, ShowSpace::FieldCommand::kPickPoint, 0);
            WinApp::PumpUntilIdle();
            view->ShowLocalValuesAt(0.004, 0.01);
            WinApp::PumpUntilIdle();
            save(*frame, "ac-values-pane");
            // A contour round the right half of the slab and its integrals.
            view->SendMessage(WM_COMMAND, ShowSpace::FieldCommand::kContourMode, 0);
            WinApp::PumpUntilIdle();
            const float box[5][2] = {{0.0f, 0.004f},
                                     {0.0095f, 0.004f},
                                     {0.0095f, 0.016f},
                                     {0.0f, 0.016f},
                                     {0.0f, 0.004f}};
            for (int i = 0; i + 1 < 5; ++i)
                view->AddContourPiece(box[i][0], box[i][1], 0, nullptr, box[i + 1][0],
                                      box[i + 1][1], 0, nullptr, 0.0);
            WinApp::PumpUntilIdle();
            save(*frame, "ac-integrals");
            SaveAcPictureSettingsSteps(save, *frame, *view);
        }
        frame->DestroyWindow();
        WinApp::PumpUntilIdle();
    }
    std::error_code ec;
    std::filesystem::remove_all(work, ec);
}
