// The wizards of AC magnetics results, run from a field window on the
// shipped round wire as the user runs them (the field view's commands,
// clicks on the conductors and buttons): the impedance of the wire per
// metre and the inductance it stands for, kept in the values pane and
// remembered for the next run, and the inductance wizard by energy,
// L = 4 W / I^2 for amplitudes, against the wire's analytic values.

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdlib>
#include <functional>
#include <numbers>
#include <string>
#include <vector>

#include "examples/example_set.h"
#include "platform/message_box.h"
#include "platform/win/input_sim.h"
#include "platform/win/mdi.h"
#include "platform/win/win_app.h"
#include "post/eddy/views/ac_field_window.h"
#include "post/eddy/views/impedance_wizard.h"
#include "post/eddy/harmonic_results.h"
#include "post/views/field_frame.h"
#include "post/views/field_view.h"
#include "post/views/inductance_wizard.h"
#include "post/views/values_wnd.h"
#include "tests/post/family_results_fixture.h"
#include "tests/post_views/field_frame_fixture.h"
#include "tests/win/modal_script.h"

namespace {

using namespace ShowSpace;
using ShowSpaceEddy::CWizardSheetImpedance;
using ShowSpaceEddy::CZWizardPageConductors;
namespace Key = ShowSpaceEddy::ImpedanceKey;
namespace Setup = Examples::Setup;
using HarmonicSteps = std::vector<std::function<void()>>;

template <class Sheet>
Sheet* RunningHarmonicSheet() {
    for (CWnd* wnd : WinApp::RunningModalWindows())
        if (auto* sheet = dynamic_cast<Sheet*>(wnd)) return sheet;
    return nullptr;
}

void ClickHarmonicButton(CWnd* parent, int id) {
    CWnd* button = parent->GetDlgItem(id);
    ASSERT_NE(button, nullptr) << id;
    CRect r;
    button->GetClientRect(&r);
    InputSim::Click(button, r.CenterPoint());
}

void ClickHarmonicItem(CMultiTreeCtrl& tree, const std::string& name) {
    for (HTREEITEM h : tree.AllItems(true))
        if (tree.GetItemText(h).rfind(name, 0) == 0) {
            CRect r;
            ASSERT_TRUE(tree.GetItemRect(h, &r, true));
            InputSim::Click(&tree, r.CenterPoint());
            return;
        }
    ADD_FAILURE() << "no item " << name;
}

class HarmonicWizards : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        ShowSpaceEddy::InstallHarmonicWizards();
        s_wire = new family_test::SolvedFamily<ShowSpaceEddy::ShowDoc>("round_wire");
    }
    static void TearDownTestSuite() {
        delete s_wire;
        s_wire = nullptr;
    }
    void SetUp() override {
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        ASSERT_TRUE(WinApp::EnsureStarted());
        ASSERT_TRUE(s_wire->Ok()) << s_wire->Error();
        doc = &s_wire->Document();
        ASSERT_TRUE(main.LoadFrame(0, WS_OVERLAPPED, nullptr));
        main.MoveWindow(0, 0, 1000, 700);
        main.ShowWindow(SW_SHOW);
        // The program's own AC field window, whose view is the AC family's.
        frame = ShowSpaceEddy::CreateAcFieldWindow(doc, &main);
        ASSERT_NE(frame, nullptr);
        frame->InitialUpdateFrame(doc, true);
        view = frame->GetCurrentView();
        ASSERT_NE(view, nullptr);
        values = dynamic_cast<CValuesWnd*>(frame->GetPane(FieldFrame::kValuesPane));
        ASSERT_NE(values, nullptr);
        WinApp::PumpUntilIdle();
    }
    void TearDown() override {
        if (frame != nullptr && frame->m_hWnd != nullptr) frame->DestroyWindow();
        main.DestroyWindow();
        WinApp::PumpUntilIdle();
    }
    void Run(UINT command, HarmonicSteps steps) {
        test_support::ModalScript::Run(std::move(steps));
        view->SendMessage(WM_COMMAND, command, 0);
        WinApp::PumpUntilIdle();
    }
    double ItemValue(int key) const {
        const CValuesItem* item = values->FindFormattedItem(key);
        return item != nullptr && item->HasValue() ? item->m_dValue : -1.0;
    }

    static inline family_test::SolvedFamily<ShowSpaceEddy::ShowDoc>* s_wire = nullptr;
    post_views_test::MainFrame main;
    FieldFrame* frame = nullptr;
    FieldView* view = nullptr;
    ShowSpaceEddy::ShowDoc* doc = nullptr;
    CValuesWnd* values = nullptr;
    std::vector<std::string> boxes;
    ScopedMessageBoxPresenter presenter{[this](const std::string& text, unsigned) {
        boxes.push_back(text);
        return kIdOk;
    }};
};

TEST_F(HarmonicWizards, TheWiresImpedanceStaysInTheValuesPaneAndIsRemembered) {
    // Both wizards' chapters follow the local values and the integrals.
    ASSERT_EQ(values->GetChapterCount(), 4);
    EXPECT_EQ(values->GetChapter(2)->GetRootItem()->GetKey(), WizardKey::kInductance);
    EXPECT_EQ(values->GetChapter(3)->GetRootItem()->GetKey(), Key::kRoot);
    std::vector<std::string> listed;
    ShowSpaceEddy::ImpedanceValues shown;
    Run(WizardCommand::kImpedance,
        {[] {},
         [&] {
             CWizardSheetImpedance* sheet = RunningHarmonicSheet<CWizardSheetImpedance>();
             ASSERT_NE(sheet, nullptr);
             CMultiTreeCtrl& tree = sheet->m_conductors.Tree();
             for (HTREEITEM h : tree.AllItems(true)) listed.push_back(tree.GetItemText(h));
             ClickHarmonicItem(tree, "Wire");
         },
         [&] {
             CWizardSheetImpedance* sheet = RunningHarmonicSheet<CWizardSheetImpedance>();
             ASSERT_NE(sheet, nullptr);
             shown = sheet->m_conductors.GetValues();
             ClickHarmonicButton(sheet, ID_WIZFINISH);
         }});
    EXPECT_TRUE(boxes.empty()) << boxes.front();
    // The air conducts nothing: the wire alone, with its current of 1 A.
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0].rfind("Wire (1 A)", 0), 0u) << listed[0];
    const std::complex<double> exact = Setup::WireImpedance();  // 2.1990e-4 + 1.0280e-4j
    const double inductance = exact.imag() / (2 * std::numbers::pi * Setup::kAcFrequency);
    EXPECT_NEAR(shown.resistance, exact.real(), 0.005 * exact.real());
    EXPECT_NEAR(shown.reactance, exact.imag(), 0.01 * exact.imag());
    EXPECT_NEAR(shown.inductance, 3.272e-7, 0.01 * 3.272e-7);
    EXPECT_NEAR(ItemValue(Key::kModulus), std::abs(exact), 0.01 * std::abs(exact));
    EXPECT_NEAR(ItemValue(Key::kResistance), shown.resistance, 1e-6 * shown.resistance);
    EXPECT_NEAR(ItemValue(Key::kReactance), shown.reactance, 1e-6 * shown.reactance);
    EXPECT_NEAR(ItemValue(Key::kInductance), inductance, 0.01 * inductance);
    // R and X stand under |Z|, the inductance beside it.
    EXPECT_EQ(values->FindFormattedItem(Key::kResistance)->GetLevel(),
              values->FindFormattedItem(Key::kModulus)->GetLevel() + 1);
    EXPECT_EQ(values->FindFormattedItem(Key::kInductance)->GetLevel(),
              values->FindFormattedItem(Key::kModulus)->GetLevel());

    // The next run starts with the wire chosen again.
    double again = 0;
    Run(WizardCommand::kImpedance,
        {[] {},
         [&] {
             CWizardSheetImpedance* sheet = RunningHarmonicSheet<CWizardSheetImpedance>();
             ASSERT_NE(sheet, nullptr);
             EXPECT_EQ(sheet->m_conductors.Tree().SelectedItems(true).size(), 1u);
             again = sheet->m_conductors.GetValues().modulus;
             ClickHarmonicButton(sheet, ID_WIZFINISH);
         }});
    EXPECT_NEAR(again, shown.modulus, 1e-12);
}

TEST_F(HarmonicWizards, InductanceByEnergyIsFourWOverISquared) {
    double byEnergy = 0, current = 0;
    Run(WizardCommand::kCalculator,
        {[] {},
         [&] {
             auto* sheet = RunningHarmonicSheet<CWizardSheetInductance>();
             ASSERT_NE(sheet, nullptr);
             CWnd* energy = sheet->m_welcome.GetDlgItem(CLWizardPageWelcome::kEnergyRadio);
             ASSERT_NE(energy, nullptr);
             CRect r;
             energy->GetClientRect(&r);
             InputSim::Click(energy, r.CenterPoint());
         },
         [&] { ClickHarmonicButton(RunningHarmonicSheet<CWizardSheetInductance>(), ID_WIZNEXT); },
         [] {},
         [&] {
             auto* sheet = RunningHarmonicSheet<CWizardSheetInductance>();
             ASSERT_EQ(sheet->GetActiveIndex(), 1) << "the energy page";
             ClickHarmonicButton(&sheet->m_energy, CLWizardPageEnergy::kComputeButton);
         },
         [&] { ClickHarmonicButton(RunningHarmonicSheet<CWizardSheetInductance>(), ID_WIZNEXT); },
         [] {},
         [&] {
             auto* sheet = RunningHarmonicSheet<CWizardSheetInductance>();
             ASSERT_EQ(sheet->GetActiveIndex(), 3) << "the current page";
             ClickHarmonicItem(sheet->m_current.Tree(), "Wire");
         },
         [&] {
             auto* sheet = RunningHarmonicSheet<CWizardSheetInductance>();
             current = sheet->m_current.GetResultValue();
             ClickHarmonicButton(sheet, ID_WIZNEXT);
         },
         [] {},
         [&] {
             auto* sheet = RunningHarmonicSheet<CWizardSheetInductance>();
             ASSERT_EQ(sheet->GetActiveIndex(), 4);
             byEnergy = sheet->m_complete.GetResultValue();
             ClickHarmonicButton(sheet, ID_WIZFINISH);
         }});
    const double expected =
        Setup::WireImpedance().imag() / (2 * std::numbers::pi * Setup::kAcFrequency);
    EXPECT_NEAR(current, Setup::kWireI, 2e-3);
    EXPECT_NEAR(byEnergy, expected, 0.01 * expected);
    EXPECT_NEAR(ItemValue(WizardKey::kEnergyInductance), byEnergy, 1e-6 * byEnergy);
}

}  // namespace
