// Gallery pages of the calculator wizards: every page of the capacitance
// wizard on the coaxial capacitor (with a circle drawn around the inner
// conductor) and of the inductance wizard on the straight wire, both
// methods, as the user walks through them, and the field windows with the
// results kept in their values panes.


#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/math_constants.h"
#include "data/label_kinds.h"
#include "gallery/gallery_pages.h"
#include "mesh/mesh_driver.h"
#include "platform/win/input_sim.h"
#include "platform/win/mdi.h"
#include "platform/win/win_app.h"
#include "post/local_values.h"
#include "post/point_location.h"
#include "post/show_doc.h"
#include "post/views/capacitance_wizard.h"
#include "post/views/field_frame.h"
#include "post/views/field_view.h"
#include "post/views/inductance_wizard.h"
#include "post/views/values_wnd.h"
#include "problem/app_services.h"
#include "problem/problem_doc.h"
#include "problem/solve_controllers.h"
#include "solver/install.h"
#include "solver/post_solve_stage.h"

void SaveWizardPages(const SaveWindowPicture& save);

namespace {

using namespace ShowSpace;
using Steps = std::vector<std::function<void()>>;

// FieldWindow holds this frame by value, so the frame must not delete itself when its window goes.
// The empty override leaves its lifetime to the FieldWindow.
class MainFrame : public CMDIFrameWindow {
  public:
    void PostNcDestroy() override {}  // owned here
};

// The static local runs its initialiser on the first call only, so a second call registers nothing
// twice. It has to run before a SolvedCopy is made, because opening and solving a problem rely on
// the mesher, label kinds and solvers installed here.
void InstallOnce() {
    static const bool installed = [] {
        MeshSpace::InstallMesher();
        RegisterLabelKinds();
        SolverSpace::InstallSolvers();
        SolverSpace::InstallPostSolveStage();
        InstallDerivativeSteps();
        InstallRangeSteps();
        return true;
    }();
    (void)installed;
}

// Runs the steps one after the other inside the modal loop that follows.
void Script(Steps steps) {
    // The steps and the index live on the heap because the tasks run after Script has returned.
    auto shared = std::make_shared<Steps>(std::move(steps));
    auto index = std::make_shared<std::size_t>(0);
    // The function is held through a pointer so that its own body can name it and post it again.
    auto next = std::make_shared<std::function<void()>>();
    *next = [shared, index, next] {
        // Three steps take four tasks: the first three run steps 0, 1 and 2, and the fourth finds
        // the index at 3 and posts nothing more.
        if (*index >= shared->size()) return;
        (*shared)[(*index)++]();
        // The following task is posted only after the step has returned, so the message loop gets
        // a turn between two steps and no two steps overlap. The index has already moved on by
        // then, so no step runs twice.
        const std::weak_ptr<std::function<void()>> weak = next;
        WinApp::PostTask([weak] {
            if (auto again = weak.lock()) (*again)();
        });
    };
    // Nothing runs yet: this first task waits for a message loop, which is the wizard's own once
    // the command opens it.
    WinApp::PostTask([next] { (*next)(); });
    // The chain keeps itself until its last step.
    static std::vector<std::shared_ptr<std::function<void()>>> alive;
    // The posted tasks hold only a weak pointer, so an owner is needed between steps; without one
    // the lock could fail and the chain would stop silently.
    alive.push_back(next);
}

// Finds the wizard by its type among the windows now in a modal loop. It is looked up afresh in
// each step because the sheet does not exist yet when the steps are written down. The result is
// null while no such sheet runs, which Press accepts.
template <class Sheet>
Sheet* Running() {
    for (CWnd* wnd : WinApp::RunningModalWindows())
        if (auto* sheet = dynamic_cast<Sheet*>(wnd)) return sheet;
    return nullptr;
}

// Clicks the middle of the button through simulated mouse input. The id is looked up in the given
// parent, so Next and Finish need the sheet, while a page's own buttons need that page. A missing
// parent or button makes it do nothing.
void Press(CWnd* parent, int id) {
    if (parent == nullptr) return;
    CWnd* button = parent->GetDlgItem(id);
    if (button == nullptr) return;
    CRect r;
    button->GetClientRect(&r);
    InputSim::Click(button, r.CenterPoint());
}

// Clicks the first item whose text begins with the name; rfind at position 0 is a prefix test, so
// "Wire" also finds an item with more text after it. The search ends at that item even when it has
// no rectangle to click.
void ClickLabel(CMultiTreeCtrl& tree, const std::string& name, UINT modifiers = 0) {
    for (HTREEITEM h : tree.AllItems(true)) {
        if (tree.GetItemText(h).rfind(name, 0) != 0) continue;
        CRect r;
        if (tree.GetItemRect(h, &r, true))
            InputSim::Click(&tree, r.CenterPoint(), false, modifiers);
        return;
    }
}

// A copy of a shipped example in a folder of its own, solved.
struct SolvedCopy {
    // The constructor stops at the first stage that fails and leaves doc null, so callers need to
    // test doc alone to know that copying, opening, solving and loading the result all worked.
    std::string folder;
    CProblemDoc* problem = nullptr;
    std::unique_ptr<ShowDoc> doc;

    explicit SolvedCopy(const std::string& name) {
        namespace fs = std::filesystem;
        std::error_code ec;
        folder = GalleryWorkFolder("calvora-gallery-wizard-" + name + "-").string();
        // With the error code, a folder that can't be listed gives an empty loop instead of an
        // exception. Only the example's top level is copied.
        for (const auto& entry : fs::directory_iterator(fs::path(CALVORA_EXAMPLES_DIR) / name, ec))
            fs::copy_file(entry.path(), fs::path(folder) / entry.path().filename(),
                          fs::copy_options::overwrite_existing, ec);
        // Stays in force to the end of the constructor, so it covers opening, solving and loading
        // the result.
        ProblemSpace::ScopedUnattended unattended(true);
        problem = OpenForBatch(folder + "/" + name + ".pbm");
        if (problem == nullptr) return;
        ProblemSpace::COneStepController controller;
        problem->SolveWithController(false, &controller);
        if (problem->m_SolveResult.Failed()) return;
        doc = std::make_unique<ShowDoc>();
        // The unique_ptr owns the document, so it must not delete itself as well.
        doc->m_bAutoDelete = false;
        if (!doc->OpenFor(*problem)) doc.reset();
    }
    // Takes things down in the reverse order: the result document, then the problem it was opened
    // from, then the folder with their files. The error code keeps a failed removal from throwing
    // out of the destructor.
    ~SolvedCopy() {
        doc.reset();
        if (problem != nullptr) ProblemSpace::CloseDocumentIfNoViews(problem);
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
    }
};

// A field window of the result in a main frame, its values pane open.
struct FieldWindow {
    MainFrame main;
    FieldFrame* frame = nullptr;
    FieldView* view = nullptr;

    // On failure view stays null, which is what Run and the callers test.
    explicit FieldWindow(ShowDoc& doc) {
        if (!main.LoadFrame(0, WS_OVERLAPPED, nullptr)) return;
        main.MoveWindow(0, 0, 1000, 700);
        main.ShowWindow(SW_SHOW);
        frame = CreateFieldWindow(&doc, &main);
        if (frame == nullptr) return;
        frame->InitialUpdateFrame(&doc, true);
        frame->MoveWindow(0, 0, 980, 640);
        // Pending messages are handled before the view is asked for and zoomed, so that the zoom
        // works with the window's final size.
        WinApp::PumpUntilIdle();
        view = frame->GetCurrentView();
        if (view != nullptr) view->ZoomToFit();
        frame->GetPane(FieldFrame::kValuesPane);
        WinApp::PumpUntilIdle();
    }
    ~FieldWindow() {
        // The frame may be gone already, so its handle is checked before it is destroyed; the main
        // frame goes after its child.
        if (frame != nullptr && frame->m_hWnd != nullptr) frame->DestroyWindow();
        main.DestroyWindow();
        WinApp::PumpUntilIdle();
    }
    // The script is posted first because SendMessage does not return until the wizard has closed;
    // steps posted after it would come too late to drive the wizard.
    void Run(Steps steps) {
        if (view == nullptr) return;
        Script(std::move(steps));
        view->SendMessage(WM_COMMAND, WizardCommand::kCalculator, 0);
        WinApp::PumpUntilIdle();
    }
};

void SaveCapacitance(const SaveWindowPicture& save) {
    SolvedCopy coax("coaxial");
    if (coax.doc == nullptr) return;
    FieldWindow window(*coax.doc);
    if (window.view == nullptr) return;
    // The radius is 0.015 m in the document's length unit: with 1000 units per metre it is 15.
    const float r = static_cast<float>(0.015 * coax.doc->GetUnitsPerMetre());
    // Two half turns, from (r, 0) to (-r, 0) and back, close the circle. They are drawn before the
    // wizard starts because its charge page is to offer the contour.
    window.view->AddContourPiece(r, 0, 0, nullptr, -r, 0, 0, nullptr, kPi);
    window.view->AddContourPiece(-r, 0, 0, nullptr, r, 0, 0, nullptr, kPi);
    WinApp::PumpUntilIdle();
    using S = CWizardSheetCapacitance;
    // The empty steps only let the message loop turn once more, so that a newly opened sheet or
    // page can settle before it is used.
    window.Run({
        [] {},
        [&] { save(*Running<S>(), "wizard-capacitance-1-welcome"); },
        [] { Press(Running<S>(), ID_WIZNEXT); },
        [] {},
        [] {
            ClickLabel(Running<S>()->m_electrodes.Tree(), "Inner");
            // The Control key adds the second electrode to the selection instead of replacing the
            // first.
            ClickLabel(Running<S>()->m_electrodes.Tree(), "Outer", InputSim::kControl);
        },
        [&] { save(*Running<S>(), "wizard-capacitance-2-electrodes"); },
        [] { Press(Running<S>(), ID_WIZNEXT); },
        [] {},
        [] {
            ClickLabel(Running<S>()->m_charge.Tree(), "Contour");
            Press(&Running<S>()->m_charge, CCWizardPageCharge::kEnergyButton);
        },
        [&] { save(*Running<S>(), "wizard-capacitance-3-charge"); },
        [] { Press(Running<S>(), ID_WIZNEXT); },
        [] {},
        [&] { save(*Running<S>(), "wizard-capacitance-4-complete"); },
        [] { Press(Running<S>(), ID_WIZFINISH); },
    });
    // Run has returned, so the wizard is closed and the picture shows the main frame with the
    // field window.
    save(window.main, "wizard-capacitance-values");
}

void SaveInductance(const SaveWindowPicture& save) {
    SolvedCopy wire("line_wire");
    if (wire.doc == nullptr) return;
    FieldWindow window(*wire.doc);
    if (window.view == nullptr) return;
    using S = CWizardSheetInductance;
    // First run, by flux: the wire goes to the forward side and the symmetry line to the return
    // side, each selected in the candidates before its button is pressed.
    window.Run({
        [] {},
        [&] { save(*Running<S>(), "wizard-inductance-1-welcome"); },
        [] { Press(Running<S>(), ID_WIZNEXT); },
        [] {},
        [] { ClickLabel(Running<S>()->m_flux.Candidates(), "Wire"); },
        [] { Press(&Running<S>()->m_flux, CLWizardPageFlux::kToForward); },
        [] { ClickLabel(Running<S>()->m_flux.Candidates(), "Symmetry"); },
        [] { Press(&Running<S>()->m_flux, CLWizardPageFlux::kToReturn); },
        [&] { save(*Running<S>(), "wizard-inductance-2-flux"); },
        [] { Press(Running<S>(), ID_WIZNEXT); },
        [] {},
        [] { ClickLabel(Running<S>()->m_current.Tree(), "Wire"); },
        [&] { save(*Running<S>(), "wizard-inductance-3-current"); },
        [] { Press(Running<S>(), ID_WIZNEXT); },
        [] {},
        [&] { save(*Running<S>(), "wizard-inductance-4-complete"); },
        [] { Press(Running<S>(), ID_WIZFINISH); },
    });
    // Second run in the same window, by energy. The radio button has to be pressed before Next,
    // since the choice decides whether the energy page or the flux page follows.
    window.Run({
        [] {},
        [] { Press(&Running<S>()->m_welcome, CLWizardPageWelcome::kEnergyRadio); },
        [] { Press(Running<S>(), ID_WIZNEXT); },
        [] {},
        [] { Press(&Running<S>()->m_energy, CLWizardPageEnergy::kComputeButton); },
        [&] { save(*Running<S>(), "wizard-inductance-5-energy"); },
        [] { Press(Running<S>(), ID_WIZNEXT); },
        [] {},
        [] { ClickLabel(Running<S>()->m_current.Tree(), "Wire"); },
        [] { Press(Running<S>(), ID_WIZNEXT); },
        [] {},
        [&] { save(*Running<S>(), "wizard-inductance-6-complete-energy"); },
        [] { Press(Running<S>(), ID_WIZFINISH); },
    });
    save(window.main, "wizard-inductance-values");
}

}  // namespace

// The two examples are independent: if one can't be opened or solved, its pictures are left out
// and the other still runs. The first copy is closed and removed before the second is made.
void SaveWizardPages(const SaveWindowPicture& save) {
    InstallOnce();
    SaveCapacitance(save);
    SaveInductance(save);
}
