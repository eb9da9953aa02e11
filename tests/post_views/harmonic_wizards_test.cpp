// The wizards of AC magnetics results, run from a field window as the user
// runs them (the field view's commands, clicks on the conductors and
// buttons). On the shipped round wire: the impedance of the wire per metre
// and the inductance it stands for, kept in the values pane and remembered
// for the next run, and the inductance wizard by energy, L = 4 W / I^2 for
// amplitudes, against the wire's analytic values. On the axisymmetric
// copper rod: both wizards against its Bessel-function solution, the flux
// through the region of a contour, and a flux that cannot be taken told
// in a message.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdlib>
#include <functional>
#include <numbers>
#include <string>
#include <vector>

#include "examples/example_set.h"
#include "platform/message_box.h"
#include "platform/resources.h"
#include "platform/win/input_sim.h"
#include "platform/win/mdi.h"
#include "platform/win/win_app.h"
#include "post/contour.h"
#include "post/eddy/harmonic_results.h"
#include "post/eddy/views/ac_field_window.h"
#include "post/eddy/views/impedance_wizard.h"
#include "post/views/field_frame.h"
#include "post/views/field_view.h"
#include "post/views/inductance_wizard.h"
#include "post/views/values_wnd.h"
#include "tests/post/ac_rod_reference.h"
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

// A field window on a solved example's results; the derived fixtures
// choose the example.
class HarmonicWizardWindow : public ::testing::Test {
  protected:
    virtual family_test::SolvedFamily<ShowSpaceEddy::ShowDoc>* Solved() const = 0;
    void SetUp() override {
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        ASSERT_TRUE(WinApp::EnsureStarted());
        ASSERT_NE(Solved(), nullptr);
        ASSERT_TRUE(Solved()->Ok()) << Solved()->Error();
        doc = &Solved()->Document();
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

class HarmonicWizards : public HarmonicWizardWindow {
  protected:
    static void SetUpTestSuite() {
        ShowSpaceEddy::InstallHarmonicWizards();
        s_wire = new family_test::SolvedFamily<ShowSpaceEddy::ShowDoc>("round_wire");
    }
    static void TearDownTestSuite() {
        delete s_wire;
        s_wire = nullptr;
    }
    family_test::SolvedFamily<ShowSpaceEddy::ShowDoc>* Solved() const override { return s_wire; }

    static inline family_test::SolvedFamily<ShowSpaceEddy::ShowDoc>* s_wire = nullptr;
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

class HarmonicWizardsOnTheRod : public HarmonicWizardWindow {
  protected:
    static void SetUpTestSuite() {
        ShowSpaceEddy::InstallHarmonicWizards();
        s_rod = new family_test::SolvedFamily<ShowSpaceEddy::ShowDoc>("ac_rod");
    }
    static void TearDownTestSuite() {
        delete s_rod;
        s_rod = nullptr;
    }
    family_test::SolvedFamily<ShowSpaceEddy::ShowDoc>* Solved() const override { return s_rod; }

    // The rectangle x from l/4 to 3l/4, r from a/4 to 3a/4 drawn as the
    // view's contour, piece by piece as the mouse draws it.
    void DrawInnerRectangle() {
        namespace R = ac_rod_reference;
        const double d = doc->GetUnitsPerMetre();
        const auto at = [d](double metres) { return static_cast<float>(metres * d); };
        const double x0 = R::kL / 4, x1 = 3 * R::kL / 4, r0 = R::kA / 4, r1 = 3 * R::kA / 4;
        const double corners[5][2] = {{x0, r0}, {x1, r0}, {x1, r1}, {x0, r1}, {x0, r0}};
        for (int i = 0; i < 4; ++i)
            view->AddContourPiece(at(corners[i][0]), at(corners[i][1]), kRefNothing, nullptr,
                                  at(corners[i + 1][0]), at(corners[i + 1][1]), kRefNothing,
                                  nullptr, 0.0);
        ASSERT_EQ(view->GetContour().BranchCount(), 1);
        ASSERT_TRUE(view->GetContour().GetFirstBranch()->IsClosed());
    }
    // The flux page's list item whose text starts with `name`, moved to the
    // forward list with its button.
    static void MoveToForward(CLWizardPageFlux& page, const std::string& name) {
        ClickHarmonicItem(page.Candidates(), name);
        ClickHarmonicButton(&page, CLWizardPageFlux::kToForward);
    }
    static void MoveBack(CLWizardPageFlux& page, const std::string& name) {
        ClickHarmonicItem(page.Forward(), name);
        ClickHarmonicButton(&page, CLWizardPageFlux::kFromForward);
    }

    static inline family_test::SolvedFamily<ShowSpaceEddy::ShowDoc>* s_rod = nullptr;
};

// The rod is a conductor with its eddy current but no source: listed with
// that current and 0 V, its impedance 0, and no refusal.
TEST_F(HarmonicWizardsOnTheRod, TheImpedanceWizardListsTheRodsCurrent) {
    namespace R = ac_rod_reference;
    std::vector<std::string> listed;
    ShowSpaceEddy::ImpedanceValues shown;
    shown.modulus = -1;
    Run(WizardCommand::kImpedance,
        {[] {},
         [&] {
             CWizardSheetImpedance* sheet = RunningHarmonicSheet<CWizardSheetImpedance>();
             ASSERT_NE(sheet, nullptr);
             CMultiTreeCtrl& tree = sheet->m_conductors.Tree();
             for (HTREEITEM h : tree.AllItems(true)) listed.push_back(tree.GetItemText(h));
             ClickHarmonicItem(tree, "Copper");
         },
         [&] {
             CWizardSheetImpedance* sheet = RunningHarmonicSheet<CWizardSheetImpedance>();
             ASSERT_NE(sheet, nullptr);
             shown = sheet->m_conductors.GetValues();
             ClickHarmonicButton(sheet, ID_WIZFINISH);
         }});
    EXPECT_TRUE(boxes.empty()) << boxes.front();
    ASSERT_EQ(listed.size(), 1u);
    // |I| = 30762 A through the rod's section, by its Bessel solution.
    const double I = std::abs(R::TotalCurrent());
    EXPECT_NEAR(I, 30762, 1);
    ASSERT_EQ(listed[0].rfind("Copper (", 0), 0u) << listed[0];
    const double read = std::atof(listed[0].c_str() + std::string("Copper (").size());
    EXPECT_NEAR(read, I, 0.005 * I) << listed[0];
    EXPECT_NE(listed[0].find("(0 V)"), std::string::npos) << listed[0];
    EXPECT_EQ(shown.modulus, 0.0);
}

// By flux: one turn spread over the rod's section, then over the region of
// a contour inside it; the current page takes the rod's eddy current and
// the last page L = |Psi / I|. By energy: L = 4 W / I^2.
TEST_F(HarmonicWizardsOnTheRod, TheInductanceWizardFollowsTheBesselSolution) {
    namespace R = ac_rod_reference;
    DrawInnerRectangle();
    double section = 0, region = 0, current = 0, byFlux = 0;
    std::vector<std::string> offered;
    Run(WizardCommand::kCalculator,
        {[] {},
         [&] { ClickHarmonicButton(RunningHarmonicSheet<CWizardSheetInductance>(), ID_WIZNEXT); },
         [] {},
         [&] {
             auto* sheet = RunningHarmonicSheet<CWizardSheetInductance>();
             ASSERT_EQ(sheet->GetActiveIndex(), 2) << "the flux page";
             for (HTREEITEM h : sheet->m_flux.Candidates().AllItems(true))
                 offered.push_back(sheet->m_flux.Candidates().GetItemText(h));
             MoveToForward(sheet->m_flux, "Copper");
         },
         [&] {
             auto* sheet = RunningHarmonicSheet<CWizardSheetInductance>();
             section = sheet->m_flux.GetResultValue();
             MoveBack(sheet->m_flux, "Copper");
         },
         [&] {
             MoveToForward(RunningHarmonicSheet<CWizardSheetInductance>()->m_flux,
                           LoadResString(WizardKey::kContour));
         },
         [&] {
             auto* sheet = RunningHarmonicSheet<CWizardSheetInductance>();
             region = sheet->m_flux.GetResultValue();
             MoveBack(sheet->m_flux, LoadResString(WizardKey::kContour));
         },
         [&] { MoveToForward(RunningHarmonicSheet<CWizardSheetInductance>()->m_flux, "Copper"); },
         [&] { ClickHarmonicButton(RunningHarmonicSheet<CWizardSheetInductance>(), ID_WIZNEXT); },
         [] {},
         [&] {
             auto* sheet = RunningHarmonicSheet<CWizardSheetInductance>();
             ASSERT_EQ(sheet->GetActiveIndex(), 3) << "the current page";
             ClickHarmonicItem(sheet->m_current.Tree(), "Copper");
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
             byFlux = sheet->m_complete.GetResultValue();
             ClickHarmonicButton(sheet, ID_WIZFINISH);
         }});
    EXPECT_TRUE(boxes.empty()) << boxes.front();
    // The rod and the closed contour are offered.
    EXPECT_EQ(std::count(offered.begin(), offered.end(), "Copper"), 1);
    EXPECT_EQ(std::count(offered.begin(), offered.end(), LoadResString(WizardKey::kContour)), 1);
    const double I = std::abs(R::TotalCurrent());
    const double psi = std::abs(R::MeanTurnFlux(0.0, R::kA));  // 3.64e-4 Wb
    const double psiInner = std::abs(R::MeanTurnFlux(R::kA / 4, 3 * R::kA / 4));
    const struct {
        const char* name;
        double value, reference, tolerance;
    } rows[] = {
        {"the flux of a turn over the rod's section", section, psi, 0.005},
        {"the flux of a turn over the contour's region", region, psiInner, 0.005},
        {"the rod's eddy current", current, I, 0.005},
        {"L = |Psi / I| (1.18e-8 H)", byFlux,
         std::abs(R::MeanTurnFlux(0.0, R::kA) / R::TotalCurrent()), 0.01},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_NEAR(row.value, row.reference, row.tolerance * row.reference);
    }

    double byEnergy = 0;
    Run(WizardCommand::kCalculator,
        {[] {},
         [&] {
             auto* sheet = RunningHarmonicSheet<CWizardSheetInductance>();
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
             // The chapter remembers the rod from the first run.
             if (sheet->m_current.Tree().SelectedItems(true).empty())
                 ClickHarmonicItem(sheet->m_current.Tree(), "Copper");
         },
         [&] { ClickHarmonicButton(RunningHarmonicSheet<CWizardSheetInductance>(), ID_WIZNEXT); },
         [] {},
         [&] {
             auto* sheet = RunningHarmonicSheet<CWizardSheetInductance>();
             ASSERT_EQ(sheet->GetActiveIndex(), 4);
             byEnergy = sheet->m_complete.GetResultValue();
             ClickHarmonicButton(sheet, ID_WIZFINISH);
         }});
    EXPECT_TRUE(boxes.empty()) << boxes.front();
    const double expected = 4 * R::MeanEnergy() / (I * I);  // 2.80e-8 H
    EXPECT_NEAR(byEnergy, expected, 0.01 * expected);
}

// The contour is cleared while the wizard is open (a client's
// Contour.Delete): its entry then encloses no region, and the flux page
// tells so instead of showing the other parts' flux as the coil's.
TEST_F(HarmonicWizardsOnTheRod, AFluxThatCannotBeTakenIsTold) {
    DrawInnerRectangle();
    double shown = -1;
    Run(WizardCommand::kCalculator,
        {[] {},
         [&] { ClickHarmonicButton(RunningHarmonicSheet<CWizardSheetInductance>(), ID_WIZNEXT); },
         [] {},
         [&] {
             ASSERT_EQ(RunningHarmonicSheet<CWizardSheetInductance>()->GetActiveIndex(), 2);
             MoveToForward(RunningHarmonicSheet<CWizardSheetInductance>()->m_flux, "Copper");
         },
         [&] {
             view->SendMessage(WM_COMMAND, FieldCommand::kContourDelete, 0);
             ASSERT_EQ(view->GetContour().BranchCount(), 0);
             MoveToForward(RunningHarmonicSheet<CWizardSheetInductance>()->m_flux,
                           LoadResString(WizardKey::kContour));
         },
         [&] {
             auto* sheet = RunningHarmonicSheet<CWizardSheetInductance>();
             shown = sheet->m_flux.GetResultValue();
             ClickHarmonicButton(sheet, IDCANCEL);
         }});
    ASSERT_FALSE(boxes.empty());
    EXPECT_NE(boxes.back().find("contour encloses no region"), std::string::npos) << boxes.back();
    EXPECT_EQ(shown, 0.0);
}

}  // namespace
