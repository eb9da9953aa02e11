// Gallery pages of the circuit windows of results and the impedance wizard:
// the coil example's circuit window (drawing, value tree and the time plots
// of the resistor), the AC circuit example's window with its phasor lines,
// and the impedance wizard's page on the round wire with its results in the
// values pane.

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "gallery/gallery_pages.h"
#include "gallery/gallery_results.h"
#include "platform/doc_manager.h"
#include "platform/win/input_sim.h"
#include "platform/win/mdi.h"
#include "platform/win/win_app.h"
#include "post/circuit_result.h"
#include "post/eddy/circuit_results.h"
#include "post/eddy/views/impedance_wizard.h"
#include "post/eddy/harmonic_results.h"
#include "post/show_doc.h"
#include "post/views/circuit_result_window.h"
#include "post/views/field_frame.h"
#include "post/views/field_view.h"
#include "post/views/values_wnd.h"
#include "problem/app_services.h"
#include "problem/problem_doc.h"
#include "problem/solve_controllers.h"
#include "solver/ac/ac_install.h"

namespace {

using namespace ShowSpace;

class CircuitGalleryFrame : public CMDIFrameWindow {
  public:
    // The frame is a local variable of SaveCircuitResultWindows, so it must not delete itself when
    // its window is destroyed.
    void PostNcDestroy() override {}
};

// An AC example copied into `work` and solved, opened in the AC family's
// results document.
struct CircuitGalleryAcResult {
    // Null when the problem did not open, but still set after a failed solve or a failed results
    // document, so the destructor closes it in those cases too.
    CProblemDoc* problem = nullptr;
    // The callers' test for success: null after any failure in the constructor, with the reason
    // then in `error`.
    std::unique_ptr<ShowSpaceEddy::ShowDoc> doc;
    std::string error;

    // Copies, opens, solves and then opens the results, stopping at the first step that reports
    // failure. Working on the copy keeps the solve in the scratch folder rather than in the
    // shipped example.
    CircuitGalleryAcResult(const std::filesystem::path& work, const std::string& name) {
        namespace fs = std::filesystem;
        std::error_code ec;
        const fs::path folder = work / name;
        fs::create_directories(folder, ec);
        // Since the destination folder already exists, the example's contents land directly in it:
        // "wire_circuit" gives work/wire_circuit/wire_circuit.pbm, the path opened below.
        fs::copy(fs::path(CALVORA_EXAMPLES_DIR) / name, folder,
                 fs::copy_options::overwrite_existing | fs::copy_options::recursive, ec);
        SolverSpaceEddy::InstallHarmonicSolver();
        // Stays in scope until the constructor returns, so it spans opening, solving and OpenFor
        // alike.
        ProblemSpace::ScopedUnattended unattended(true);
        problem = OpenForBatch((folder / (name + ".pbm")).string());
        if (problem == nullptr) {
            error = "the problem did not open";
            return;
        }
        ProblemSpace::COneStepController controller;
        problem->SolveWithController(false, &controller);
        if (problem->m_SolveResult.Failed()) {
            error = "solve: " + problem->m_SolveResult.GetText();
            return;
        }
        doc = std::make_unique<ShowSpaceEddy::ShowDoc>();
        // The unique_ptr owns the document; deleting itself once its last view closes would lead
        // to a second delete.
        doc->m_bAutoDelete = false;
        if (!doc->OpenFor(*problem)) {
            error = "open: " + doc->LastOpenError();
            // Reset only after LastOpenError has been read, as the message comes from the document
            // itself.
            doc.reset();
        }
    }
    ~CircuitGalleryAcResult() {
        // The results go before the problem they were opened on. Left to the member's own
        // destruction, the document would outlive the problem's closing.
        doc.reset();
        if (problem != nullptr) ProblemSpace::CloseDocumentIfNoViews(problem);
    }
};

// Steps run one after the other inside the modal loop that follows.
void CircuitGalleryScript(std::vector<std::function<void()>> steps) {
    // The steps and the index live on the heap because this function returns before the first step
    // runs.
    auto shared = std::make_shared<std::vector<std::function<void()>>>(std::move(steps));
    auto index = std::make_shared<std::size_t>(0);
    auto next = std::make_shared<std::function<void()>>();
    *next = [shared, index, next] {
        // Ends the chain. With three steps the index goes 0, 1, 2, 3, and the fourth call finds 3
        // >= 3 and posts nothing more.
        if (*index >= shared->size()) return;
        (*shared)[(*index)++]();
        const std::weak_ptr<std::function<void()>> weak = next;
        // The next step is posted only after the current one has returned, so the message loop
        // gets a turn between steps instead of running them all in one call.
        WinApp::PostTask([weak] {
            if (auto again = weak.lock()) (*again)();
        });
    };
    WinApp::PostTask([next] { (*next)(); });
    static std::vector<std::shared_ptr<std::function<void()>>> alive;
    alive.push_back(next);
}

void CloseCircuitWindows(ShowDoc& doc) {
    // Handles are gathered first and the windows destroyed in a second pass, because destroying a
    // frame takes its views away while the document's view list would still be being walked.
    std::vector<HWND> frames;
    for (CView* v : doc.GetViews())
        if (auto* view = dynamic_cast<CShowCircuitView*>(v))
            if (auto* f = dynamic_cast<CShowCircuitFrame*>(view->GetParentFrame()))
                frames.push_back(f->m_hWnd);
    for (HWND h : frames)
        if (CWnd* f = CWnd::FromHandlePermanent(h); f != nullptr && CWnd::IsWindow(h))
            f->DestroyWindow();
    WinApp::PumpUntilIdle();
}

}  // namespace

// Takes three scenes in turn under one main frame and one scratch folder. Each scene sits in its
// own block, so its documents are gone before the main frame is destroyed and the folder removed.
void SaveCircuitResultWindows(const SaveWindowPicture& save) {
    InstallResultServices();
    ShowSpaceEddy::InstallHarmonicCircuitResults();
    ShowSpaceEddy::InstallHarmonicWizards();
    const std::filesystem::path work = GalleryWorkFolder("calvora_gallery_circuit_");
    CircuitGalleryFrame main;
    if (!main.LoadFrame(0, WS_OVERLAPPED, nullptr)) return;
    main.MoveWindow(0, 0, 1100, 760);
    main.ShowWindow(SW_SHOW);
    CDocManager manager;
    RegisterShowTemplates(manager);
    InstallCircuitResultWindows(&main);
    {
        OpenedExample coil(work, "coil_circuit");
        if (ShowDoc* doc = coil.Doc()) {
            if (CShowCircuitFrame* frame = OpenCircuitWindow(*doc)) {
                frame->MoveWindow(0, 0, 900, 680);
                frame->RecalcLayout();
                // Lets the new size and layout settle before the fit command, which depends on the
                // view's size.
                WinApp::PumpUntilIdle();
                if (CShowCircuitView* view = frame->GetCircuitView())
                    view->SendMessage(WM_COMMAND, ViewCommand::kZoomFitCircuit, 0);
                // The resistor chosen: its current and voltage over time.
                if (CShowCircuitDoc* circuit = doc->GetCircuitResult()) {
                    // Writes a flag for every element, so any earlier choice is cleared; the views
                    // are told once, after the loop, rather than per element.
                    for (int i = 0; i < circuit->Count(); ++i)
                        circuit->SetFlags(i, circuit->At(i).label == "R1" ? 1u : 0u);
                    doc->NotifyAllViewsTwoPhase(Hint::kCircuitSelection);
                }
                WinApp::PumpUntilIdle();
                save(*frame, "circuit-results");
            }
            // The windows must close while the document they show still exists; `coil` is
            // destroyed at the end of this block.
            CloseCircuitWindows(*doc);
        } else {
            std::fprintf(stderr, "calvora_gallery: circuit results: %s\n", coil.Error().c_str());
        }
    }
    {
        CircuitGalleryAcResult wire(work, "wire_circuit");
        if (wire.doc != nullptr) {
            if (CShowCircuitFrame* frame = OpenCircuitWindow(*wire.doc)) {
                frame->MoveWindow(0, 0, 820, 420);
                frame->RecalcLayout();
                WinApp::PumpUntilIdle();
                if (CShowCircuitView* view = frame->GetCircuitView())
                    view->SendMessage(WM_COMMAND, ViewCommand::kZoomFitCircuit, 0);
                if (CCircuitTree* tree = frame->GetTree()) {
                    CTreeCtrl& ctrl = tree->GetTreeCtrl();
                    // Goes two levels down and expands the second-level items, which brings their
                    // own children into the picture.
                    for (HTREEITEM top = ctrl.GetRootItem(); top != nullptr;
                         top = ctrl.GetNextSiblingItem(top))
                        for (HTREEITEM line = ctrl.GetChildItem(top); line != nullptr;
                             line = ctrl.GetNextSiblingItem(line))
                            ctrl.Expand(line, TVE_EXPAND);
                }
                WinApp::PumpUntilIdle();
                save(*frame, "circuit-results-ac");
            }
            CloseCircuitWindows(*wire.doc);
        } else {
            std::fprintf(stderr, "calvora_gallery: AC circuit results: %s\n", wire.error.c_str());
        }
    }
    {
        CircuitGalleryAcResult wire(work, "round_wire");
        if (wire.doc != nullptr) {
            if (FieldFrame* field = CreateFieldWindow(wire.doc.get(), &main)) {
                field->InitialUpdateFrame(wire.doc.get(), true);
                field->MoveWindow(0, 0, 900, 560);
                field->GetPane(FieldFrame::kValuesPane);
                WinApp::PumpUntilIdle();
                if (FieldView* view = field->GetCurrentView()) {
                    // Must be queued before the command below, which does not return while the
                    // wizard is open. The empty first step gives the loop one more turn before the
                    // sheet is looked for.
                    CircuitGalleryScript({
                        [] {},
                        [] {
                            for (CWnd* w : WinApp::RunningModalWindows())
                                if (auto* sheet =
                                        dynamic_cast<ShowSpaceEddy::CWizardSheetImpedance*>(w)) {
                                    CMultiTreeCtrl& tree = sheet->m_conductors.Tree();
                                    // The break after the first pass means only the first item is
                                    // clicked, and not even that one if it has no rectangle.
                                    for (HTREEITEM h : tree.AllItems(true)) {
                                        CRect r;
                                        if (tree.GetItemRect(h, &r, true))
                                            InputSim::Click(&tree, r.CenterPoint());
                                        break;
                                    }
                                }
                        },
                        [&save] {
                            for (CWnd* w : WinApp::RunningModalWindows())
                                if (auto* sheet =
                                        dynamic_cast<ShowSpaceEddy::CWizardSheetImpedance*>(w)) {
                                    // The picture comes before EndDialog, while the sheet is still
                                    // on screen. Ending the dialog is what lets the SendMessage
                                    // below return.
                                    save(*sheet, "wizard-impedance");
                                    sheet->EndDialog(IDOK);
                                }
                        },
                    });
                    // Blocks in the wizard's modal loop, where the queued steps run; `save`,
                    // captured by reference, is therefore still valid when they use it.
                    view->SendMessage(WM_COMMAND, WizardCommand::kImpedance, 0);
                    WinApp::PumpUntilIdle();
                    save(*field, "wizard-impedance-values");
                }
                // Destroyed here because the window shows wire.doc, which goes with `wire` at the
                // end of the block.
                field->DestroyWindow();
                WinApp::PumpUntilIdle();
            }
        } else {
            std::fprintf(stderr, "calvora_gallery: impedance wizard: %s\n", wire.error.c_str());
        }
    }
    // `manager` is local, so the templates registered with it are dropped before it goes out of
    // scope.
    ForgetShowTemplates();
    main.DestroyWindow();
    WinApp::PumpUntilIdle();
    std::error_code ec;
    // The error_code overload keeps a failed removal from throwing; a leftover folder does not
    // spoil the pictures already saved.
    std::filesystem::remove_all(work, ec);
}
