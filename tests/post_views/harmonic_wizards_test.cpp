// The wizards of AC magnetics results, run from a field window as the user
// runs them (the field view's commands, clicks on the conductors and
// buttons). On the shipped round wire: the impedance of the wire per metre
// and the inductance it stands for, kept in the values pane and remembered
// for the next run, and the inductance wizard by energy, L = 4 W / I^2 for
// amplitudes, against the wire's analytic values. On the axisymmetric
// copper rod: both wizards against its Bessel-function solution, the flux
// through the region of a contour, and a flux that cannot be taken told
// in a message. On conducting blocks driven by a source voltage (a slab
// with a depth other than 1 m, an axisymmetric ring): the voltage the
// wizard lists is the one the label holds, and Z against the blocks'
// resistance and the slab's skin-effect closed form.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdlib>
#include <functional>
#include <iterator>
#include <limits>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "data/data_doc.h"
#include "examples/example_set.h"
#include "examples/problem_builder.h"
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
    // The inductance wizard by energy, its current taken from `conductor`
    // as the user picks it: the current page's value and the inductance the
    // wizard finishes with.
    void RunInductanceByEnergy(const char* conductor, double& current, double& byEnergy) {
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
             [&] {
                 ClickHarmonicButton(RunningHarmonicSheet<CWizardSheetInductance>(), ID_WIZNEXT);
             },
             [] {},
             [&] {
                 auto* sheet = RunningHarmonicSheet<CWizardSheetInductance>();
                 ASSERT_EQ(sheet->GetActiveIndex(), 1) << "the energy page";
                 ClickHarmonicButton(&sheet->m_energy, CLWizardPageEnergy::kComputeButton);
             },
             [&] {
                 ClickHarmonicButton(RunningHarmonicSheet<CWizardSheetInductance>(), ID_WIZNEXT);
             },
             [] {},
             [&] {
                 auto* sheet = RunningHarmonicSheet<CWizardSheetInductance>();
                 ASSERT_EQ(sheet->GetActiveIndex(), 3) << "the current page";
                 ClickHarmonicItem(sheet->m_current.Tree(), conductor);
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
    RunInductanceByEnergy("Wire", current, byEnergy);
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

// ---------------------------------------------------------------------------
// Conducting blocks driven by a source voltage: in a plane problem the
// voltage U across the problem's depth l (J0 = sigma U / l), in an
// axisymmetric one the voltage per turn (J0 = sigma U / (2 pi r)).

constexpr double kVoltSigma = 5.8e7;
constexpr double kVoltMu0 = 4e-7 * std::numbers::pi;
// The slab -d < x < d, 0 < y < h, its faces held at A = 0, over a depth of
// 0.5 m driven by 0.5 V: 1 V/m.
constexpr double kVoltSlabD = 0.01, kVoltSlabH = 0.02, kVoltSlabDepth = 0.5, kVoltSlabU = 0.5;
// The ring a <= r <= b, 0 <= z <= L, its walls held at r A = 0, driven by
// 1 mV per turn.
constexpr double kVoltRingA = 0.01, kVoltRingB = 0.02, kVoltRingL = 0.02, kVoltRingU = 1e-3;

std::string SaveFrequency(const std::string& path, double frequency) {
    Examples::OpenedProblem problem(path);
    problem->m_fFrequency = static_cast<float>(frequency);
    if (!problem->OnSaveDocument(path)) throw std::runtime_error("cannot save " + path);
    return path;
}

std::string WriteVoltageSlab(const std::string& folder, double frequency) {
    Examples::ProblemBuilder b(folder, 6);
    b.Polygon(
         {{-kVoltSlabD, 0}, {kVoltSlabD, 0}, {kVoltSlabD, kVoltSlabH}, {-kVoltSlabD, kVoltSlabH}})
        .Spacing(4e-4);
    b.BlockLabel({0, kVoltSlabH / 2}, "Copper");
    b.EdgeLabel("Faces", Examples::OnLineX(-kVoltSlabD))
        .EdgeLabel("Faces", Examples::OnLineX(kVoltSlabD));
    b.Data(
        CDataDoc::kAreaList, "Copper",
        Examples::AcMaterial(1.0f, static_cast<float>(kVoltSigma), static_cast<float>(kVoltSlabU)));
    b.Data(CDataDoc::kEdgeList, "Faces", Examples::AcPrescribed(0.0f));
    b.Depth(static_cast<float>(kVoltSlabDepth));
    b.Mesh();
    return SaveFrequency(b.Write("slab"), frequency);
}

std::string WriteVoltageRing(const std::string& folder, double frequency) {
    Examples::ProblemBuilder b(folder, 6, 1);
    b.Polygon(
         {{0, kVoltRingA}, {kVoltRingL, kVoltRingA}, {kVoltRingL, kVoltRingB}, {0, kVoltRingB}})
        .Spacing(5e-4);
    b.BlockLabel({kVoltRingL / 2, (kVoltRingA + kVoltRingB) / 2}, "Copper");
    b.EdgeLabel("Wall", [](Examples::Point) { return true; });
    b.Data(
        CDataDoc::kAreaList, "Copper",
        Examples::AcMaterial(1.0f, static_cast<float>(kVoltSigma), static_cast<float>(kVoltRingU)));
    b.Data(CDataDoc::kEdgeList, "Wall", Examples::AcPrescribed(0.0f));
    b.Mesh();
    return SaveFrequency(b.Write("ring"), frequency);
}

struct VoltageCase {
    const char* name;
    std::string (*write)(const std::string& folder);
    double voltage;          // what the wizard lists: the stored voltage (V)
    double current;          // |I| it lists (A)
    std::complex<double> z;  // the closed form (ohm)
    double tolerance;        // relative, on R and on X (of |Z| when X is ~0)
    // The inductance X / omega = 4 W / |I|^2 (W the mean magnetic energy,
    // I the amplitude); NaN where no closed form is at hand.
    double inductance;
};

const VoltageCase kVoltageCases[] = {
    // 1 mHz: no skin effect; I = sigma (U / l) 2 d h = 23,200 A and
    // Z = l / (sigma 2 d h) = 2.155e-5 ohm, the slab's resistance over its
    // depth (4.31e-5 ohm per metre).
    {"slab_1mHz", [](const std::string& f) { return WriteVoltageSlab(f, 1e-3); }, kVoltSlabU,
     kVoltSigma* kVoltSlabU / kVoltSlabDepth * 2 * kVoltSlabD* kVoltSlabH,
     kVoltSlabDepth / (kVoltSigma * 2 * kVoltSlabD * kVoltSlabH), 0.002,
     // The slab's low-frequency internal inductance: Z = l k / (2 sigma h
     // tanh(k d)) ~ R + j omega mu0 l d / (6 h).
     kVoltMu0* kVoltSlabDepth* kVoltSlabD / (6 * kVoltSlabH)},
    // 50 Hz: E(x) = E0 cosh(k x) / cosh(k d), k = (1 + j) / delta, so
    // I = sigma E0 h 2 tanh(k d) / k and Z = l k / (2 sigma h tanh(k d)).
    {"slab_50Hz", [](const std::string& f) { return WriteVoltageSlab(f, 50.0); }, kVoltSlabU,
     [] {
         const double delta = 1 / std::sqrt(std::numbers::pi * 50.0 * kVoltMu0 * kVoltSigma);
         const std::complex<double> k(1 / delta, 1 / delta);
         return std::abs(kVoltSigma * kVoltSlabU / kVoltSlabDepth * kVoltSlabH * 2.0 *
                         std::tanh(k * kVoltSlabD) / k);
     }(),
     [] {
         const double delta = 1 / std::sqrt(std::numbers::pi * 50.0 * kVoltMu0 * kVoltSigma);
         const std::complex<double> k(1 / delta, 1 / delta);
         return kVoltSlabDepth * k / (2 * kVoltSigma * kVoltSlabH * std::tanh(k * kVoltSlabD));
     }(),
     0.01,
     [] {
         const double delta = 1 / std::sqrt(std::numbers::pi * 50.0 * kVoltMu0 * kVoltSigma);
         const std::complex<double> k(1 / delta, 1 / delta);
         const std::complex<double> z =
             kVoltSlabDepth * k / (2 * kVoltSigma * kVoltSlabH * std::tanh(k * kVoltSlabD));
         return z.imag() / (2 * std::numbers::pi * 50.0);
     }()},
    // 1 mHz: I = sigma U L ln(b / a) / (2 pi), Z = 2 pi / (sigma L ln(b / a)).
    {"ring_1mHz", [](const std::string& f) { return WriteVoltageRing(f, 1e-3); }, kVoltRingU,
     kVoltSigma* kVoltRingU* kVoltRingL* std::log(kVoltRingB / kVoltRingA) / (2 * std::numbers::pi),
     2 * std::numbers::pi / (kVoltSigma * kVoltRingL * std::log(kVoltRingB / kVoltRingA)), 0.005,
     std::numeric_limits<double>::quiet_NaN()},
};

class HarmonicWizardsOnVoltageSources : public HarmonicWizardWindow,
                                        public ::testing::WithParamInterface<int> {
  protected:
    static void SetUpTestSuite() {
        ShowSpaceEddy::InstallHarmonicWizards();
        for (const VoltageCase& c : kVoltageCases)
            s_solved.push_back(std::make_unique<family_test::SolvedFamily<ShowSpaceEddy::ShowDoc>>(
                c.name, c.write));
    }
    static void TearDownTestSuite() {
        // In the reverse order of their making (each holds a presenter).
        while (!s_solved.empty()) s_solved.pop_back();
    }
    family_test::SolvedFamily<ShowSpaceEddy::ShowDoc>* Solved() const override {
        return s_solved.at(static_cast<std::size_t>(GetParam())).get();
    }

    static inline std::vector<std::unique_ptr<family_test::SolvedFamily<ShowSpaceEddy::ShowDoc>>>
        s_solved;
};

TEST_P(HarmonicWizardsOnVoltageSources, TheWizardReadsTheSourceAsTheSolverDoes) {
    const VoltageCase& row = kVoltageCases[GetParam()];
    std::vector<std::string> listed;
    ShowSpaceEddy::ImpedanceValues shown;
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
    // "Copper (|I| A) (|U| V)".
    ASSERT_EQ(listed.size(), 1u);
    const std::string& text = listed[0];
    ASSERT_EQ(text.rfind("Copper (", 0), 0u) << text;
    const std::size_t volts = text.find(" (", std::string("Copper (").size());
    ASSERT_NE(volts, std::string::npos) << text;
    const double current = std::atof(text.c_str() + std::string("Copper (").size());
    const double voltage = std::atof(text.c_str() + volts + 2);
    EXPECT_NEAR(current, row.current, 0.005 * row.current) << text;
    EXPECT_NEAR(voltage, row.voltage, 1e-4 * row.voltage) << text;
    const double modulus = std::abs(row.z);
    EXPECT_NEAR(shown.resistance, row.z.real(), row.tolerance * row.z.real());
    EXPECT_NEAR(shown.reactance, row.z.imag(),
                row.tolerance * std::max(std::abs(row.z.imag()), 0.1 * modulus));
    EXPECT_NEAR(shown.modulus, modulus, row.tolerance * modulus);
    EXPECT_NEAR(ItemValue(Key::kResistance), shown.resistance, 1e-6 * modulus);
    if (!std::isnan(row.inductance))
        EXPECT_NEAR(shown.inductance, row.inductance, 2 * row.tolerance * row.inductance);
}

// The inductance wizard by energy takes the blocks' current as the
// impedance wizard does: the current the source voltage drives.
TEST_P(HarmonicWizardsOnVoltageSources, TheInductanceWizardTakesTheDrivenCurrent) {
    const VoltageCase& row = kVoltageCases[GetParam()];
    double byEnergy = 0, current = 0;
    RunInductanceByEnergy("Copper", current, byEnergy);
    EXPECT_TRUE(boxes.empty()) << boxes.front();
    EXPECT_NEAR(current, row.current, 0.005 * row.current);
    if (!std::isnan(row.inductance)) EXPECT_NEAR(byEnergy, row.inductance, 0.01 * row.inductance);
}

INSTANTIATE_TEST_SUITE_P(Rows, HarmonicWizardsOnVoltageSources,
                         ::testing::Range(0, static_cast<int>(std::size(kVoltageCases))),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return std::string(kVoltageCases[info.param].name);
                         });

}  // namespace
