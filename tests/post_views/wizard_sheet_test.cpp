// Every calculator wizard (capacitance, inductance of static and of AC
// magnetic results, impedance) worked with the keyboard alone, as a user
// works it: the sheet opens from the field view's command, Enter goes
// where the default button says (Next on the first page, Finish on the
// last), never to Cancel, whatever control the sheet gave the focus.

#include "post/views/wizard_sheet.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/win/input_sim.h"
#include "platform/win/mdi.h"
#include "platform/win/property_sheet.h"
#include "platform/win/win_app.h"
#include "post/eddy/harmonic_results.h"
#include "post/eddy/views/ac_field_window.h"
#include "post/eddy/views/impedance_wizard.h"
#include "post/show_doc.h"
#include "post/views/field_frame.h"
#include "post/views/field_view.h"
#include "post/views/inductance_wizard.h"
#include "post/views/multi_tree_ctrl.h"
#include "tests/post/family_results_fixture.h"
#include "tests/post_views/field_frame_fixture.h"
#include "tests/win/modal_script.h"

namespace {

using namespace ShowSpace;

// The wizard sheet that runs modally now; null when none.
CWizardSheet* RunningWizard() {
    for (CWnd* wnd : WinApp::RunningModalWindows())
        if (auto* sheet = dynamic_cast<CWizardSheet*>(wnd)) return sheet;
    return nullptr;
}

// Enter where the focus is, as the keyboard sends it; the sheet itself
// when nothing holds the focus.
void PressEnter(CWizardSheet* sheet) {
    CWnd* focus = CWnd::GetFocus();
    InputSim::PressKey(focus != nullptr ? focus : sheet, VK_RETURN);
}

void ClickControl(CWnd* parent, int id) {
    CWnd* control = parent != nullptr ? parent->GetDlgItem(id) : nullptr;
    ASSERT_NE(control, nullptr) << id;
    CRect r;
    control->GetClientRect(&r);
    InputSim::Click(control, r.CenterPoint());
}

void ClickLabel(CMultiTreeCtrl& tree, const std::string& name) {
    for (HTREEITEM h : tree.AllItems(true))
        if (tree.GetItemText(h).rfind(name, 0) == 0) {
            CRect r;
            ASSERT_TRUE(tree.GetItemRect(h, &r, true));
            InputSim::Click(&tree, r.CenterPoint());
            return;
        }
    ADD_FAILURE() << "no label " << name;
}

// The inductance by energy, as the mouse chooses it: the method on the
// first page, the energy computed on the second, the wire's current.
void ByEnergyWithTheWire(CWizardSheet& sheet, int page) {
    auto* inductance = dynamic_cast<CWizardSheetInductance*>(&sheet);
    ASSERT_NE(inductance, nullptr);
    if (page == 0) ClickControl(&inductance->m_welcome, CLWizardPageWelcome::kEnergyRadio);
    if (page == 1) ClickControl(&inductance->m_energy, CLWizardPageEnergy::kComputeButton);
    if (page == 3) ClickLabel(inductance->m_current.Tree(), "Wire");
}

// What one wizard run saw: the page Enter was pressed on, the id of the
// control that held the focus then, whether the sheet was still open
// after it and on which page, and the sheet's answer.
struct Walk {
    int pageBefore = -1;
    int focused = 0;
    bool open = false;
    int pageAfter = -1;
    std::intptr_t answer = 0;
};

TEST(WizardSheetKeys, EnterDoesWhatTheDefaultButtonSaysOnEveryWizard) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    ASSERT_TRUE(WinApp::EnsureStarted());
    ShowSpaceEddy::InstallHarmonicWizards();
    using General = family_test::SolvedFamily<ShowSpace::ShowDoc>;
    using Harmonic = family_test::SolvedFamily<ShowSpaceEddy::ShowDoc>;
    using Fill = std::function<void(CWizardSheet&, int page)>;
    struct Row {
        const char* name;
        std::function<CDocument*()> solved;
        std::function<FieldFrame*(CDocument*, CMDIFrameWindow&)> open;
        UINT command;
        int secondPage;  // where Next leads from the first page
        int lastPage;
        // The choices made with the mouse on a page before Next, so that
        // the last page has what it needs.
        Fill fill;
    };
    // Each result lives as long as the test; they end in reverse order
    // (their message-box presenters nest).
    std::unique_ptr<General> coax, wire;
    std::unique_ptr<Harmonic> acWire;
    const auto general = [](std::unique_ptr<General>& slot, const char* example) {
        return [&slot, example]() -> CDocument* {
            if (slot == nullptr) slot = std::make_unique<General>(example);
            return slot->Ok() ? &slot->Document() : nullptr;
        };
    };
    const auto harmonic = [&acWire]() -> CDocument* {
        if (acWire == nullptr) acWire = std::make_unique<Harmonic>("round_wire");
        return acWire->Ok() ? &acWire->Document() : nullptr;
    };
    const auto plainWindow = [](CDocument* doc, CMDIFrameWindow& main) {
        return post_views_test::OpenFieldFrame(doc, main);
    };
    const auto acWindow = [](CDocument* doc, CMDIFrameWindow& main) -> FieldFrame* {
        FieldFrame* frame =
            ShowSpaceEddy::CreateAcFieldWindow(dynamic_cast<ShowSpaceEddy::ShowDoc*>(doc), &main);
        if (frame == nullptr) return nullptr;
        frame->InitialUpdateFrame(doc, true);
        frame->MoveWindow(0, 0, 900, 600);
        WinApp::PumpUntilIdle();
        return frame;
    };
    const Fill nothing = [](CWizardSheet&, int) {};
    const Row rows[] = {
        {"capacitance", general(coax, "coaxial"), plainWindow, WizardCommand::kCalculator, 1, 3,
         nothing},
        // By flux the welcome page leads to the flux page.
        {"inductance", general(wire, "line_wire"), plainWindow, WizardCommand::kCalculator, 2, 4,
         ByEnergyWithTheWire},
        {"AC inductance", harmonic, acWindow, WizardCommand::kCalculator, 2, 4,
         ByEnergyWithTheWire},
        // One page: the first is the last, and Enter finishes.
        {"impedance", harmonic, acWindow, WizardCommand::kImpedance, -1, 0, nothing},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        CDocument* doc = row.solved();
        ASSERT_NE(doc, nullptr);
        post_views_test::MainFrame main;
        ASSERT_TRUE(main.LoadFrame(0, WS_OVERLAPPED, nullptr));
        main.MoveWindow(0, 0, 1000, 700);
        main.ShowWindow(SW_SHOW);
        FieldFrame* frame = row.open(doc, main);
        ASSERT_NE(frame, nullptr);
        FieldView* view = frame->GetCurrentView();
        ASSERT_NE(view, nullptr);
        ASSERT_NE(frame->GetPane(FieldFrame::kValuesPane), nullptr);
        WinApp::PumpUntilIdle();

        // The wizard from the field view's command: the mouse goes on with
        // Next until `enterPage`, where Enter is pressed once; Escape then
        // when the sheet is still open.
        const auto walk = [&](int enterPage) {
            Walk w;
            bool entered = false;
            std::vector<std::function<void()>> steps;
            // The page's buttons arrive after the sheet shows (the page
            // posts them), as a user sees them before pressing a key.
            steps.push_back([] {});
            for (int i = 0; i < 6; ++i) {
                steps.push_back([&] {
                    CWizardSheet* sheet = RunningWizard();
                    if (entered || sheet == nullptr) return;
                    if (sheet->GetActiveIndex() != enterPage)
                        row.fill(*sheet, sheet->GetActiveIndex());
                });
                steps.push_back([] {});
                steps.push_back([&] {
                    CWizardSheet* sheet = RunningWizard();
                    if (entered || sheet == nullptr) return;
                    if (sheet->GetActiveIndex() != enterPage) {
                        ClickControl(sheet, ID_WIZNEXT);
                        return;
                    }
                    entered = true;
                    w.pageBefore = sheet->GetActiveIndex();
                    CWnd* focus = CWnd::GetFocus();
                    w.focused = focus != nullptr ? focus->GetDlgCtrlID() : 0;
                    PressEnter(sheet);
                });
                steps.push_back([] {});
            }
            steps.push_back([&] {
                CWizardSheet* sheet = RunningWizard();
                w.open = sheet != nullptr;
                if (sheet == nullptr) return;
                w.pageAfter = sheet->GetActiveIndex();
                InputSim::PressKey(sheet, VK_ESCAPE);
            });
            test_support::ModalScript::Run(std::move(steps));
            w.answer = RunCalculatorWizard(view, row.command, 0, 0);
            WinApp::PumpUntilIdle();
            return w;
        };

        if (row.lastPage > 0) {
            const Walk first = walk(0);
            EXPECT_EQ(first.pageBefore, 0);
            EXPECT_NE(first.focused, IDCANCEL) << "the sheet opened on its Cancel button";
            EXPECT_TRUE(first.open) << "Enter on the first page closed the wizard";
            EXPECT_EQ(first.pageAfter, row.secondPage) << "Enter on the first page goes on";
            EXPECT_EQ(first.answer, IDCANCEL) << "Escape closed it";
        }
        const Walk last = walk(row.lastPage);
        EXPECT_EQ(last.pageBefore, row.lastPage);
        EXPECT_NE(last.focused, IDCANCEL);
        EXPECT_FALSE(last.open) << "Enter on the last page finishes";
        EXPECT_EQ(last.answer, ID_WIZFINISH);
        EXPECT_TRUE(WinApp::RunningModalWindows().empty());
        frame->DestroyWindow();
        main.DestroyWindow();
        WinApp::PumpUntilIdle();
    }
    acWire.reset();
    wire.reset();
    coax.reset();
}

}  // namespace
