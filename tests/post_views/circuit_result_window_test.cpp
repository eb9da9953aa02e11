// The circuit window of a result on the coil example (a 100 V source, a
// 5 mohm resistor and the copper conductor in series, 10000 A once the
// eddy currents have died out): opened through the field window's command
// as the program wires it, its tree, tips and time plots, the selection
// shared between the drawing and the tree, its commands, and a circuit
// edited after the solve refused.

#include "post/views/circuit_result_window.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <numbers>
#include <string>
#include <vector>

#include "circuit/circuit_doc.h"
#include "circuit/circuit_element.h"
#include "circuit/circuit_file.h"
#include "examples/example_set.h"
#include "platform/doc_manager.h"
#include "platform/file.h"
#include "platform/message_box.h"
#include "platform/win/input_sim.h"
#include "platform/win/mdi.h"
#include "platform/win/win_app.h"
#include "post/circuit_result.h"
#include "post/eddy/circuit_results.h"
#include "post/eddy/harmonic_results.h"
#include "post/eddy/views/ac_field_window.h"
#include "post/show_doc.h"
#include "post/views/field_frame.h"
#include "post/views/field_view.h"
#include "tests/post/family_results_fixture.h"
#include "tests/post/post_fixture.h"
#include "tests/post_views/field_frame_fixture.h"
#include "ui/view_palette.h"

namespace {

using namespace ShowSpace;

// The example's circuit: V = 100 V, R = 5 mohm, the conductor's
// resistance Lz / (sigma S) = 1 / (1e4 x 0.02) = 5 mohm.
constexpr double kCoilSource = 100.0, kCoilResistor = 0.005, kCoilCurrent = 10000.0;

class CircuitWindowTest : public ::testing::Test {
  protected:
    static post_test::SolvedExample& Coil() {
        static post_test::SolvedExample coil("coil_circuit", 10e-3);
        return coil;
    }

    void SetUp() override {
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        ASSERT_TRUE(WinApp::EnsureStarted());
        ASSERT_TRUE(Coil().Ok()) << Coil().Error();
        doc = &Coil().Doc();
        StartWindows(*doc);
    }

    void StartWindows(ShowDoc& on) {
        ASSERT_TRUE(main.LoadFrame(0, WS_OVERLAPPED, nullptr));
        main.MoveWindow(0, 0, 1200, 800);
        main.ShowWindow(SW_SHOW);
        RegisterShowTemplates(manager);
        ASSERT_TRUE(InstallFieldWindowTemplate(&main));
        ASSERT_TRUE(InstallCircuitResultWindows(&main));
        field = CreateFieldWindow(&on, &main);
        ASSERT_NE(field, nullptr);
        field->InitialUpdateFrame(&on, true);
        field->MoveWindow(0, 0, 700, 500);
        previousPresenter = SetMessageBoxPresenter([this](const std::string& text, unsigned) {
            messages.push_back(text);
            return IDOK;
        });
        WinApp::PumpUntilIdle();
    }

    void TearDown() override {
        SetMessageBoxPresenter(previousPresenter);
        std::vector<HWND> frames;
        for (CWnd* w = main.GetMDIClient()->GetWindow(GW_CHILD); w != nullptr;
             w = w->GetWindow(GW_HWNDNEXT))
            frames.push_back(w->m_hWnd);
        for (HWND h : frames)
            if (CWnd* f = CWnd::FromHandlePermanent(h); f != nullptr && CWnd::IsWindow(h))
                f->DestroyWindow();
        main.DestroyWindow();
        WinApp::PumpUntilIdle();
        ForgetShowTemplates();
    }

    // The field window's command, as its menu item sends it.
    CShowCircuitFrame* OpenThroughFieldWindow() {
        field->SendMessage(WM_COMMAND, CircuitWindowCommand::kOpen, 0);
        WinApp::PumpUntilIdle();
        for (CView* v : doc->GetViews())
            if (auto* view = dynamic_cast<CShowCircuitView*>(v))
                return dynamic_cast<CShowCircuitFrame*>(view->GetParentFrame());
        return nullptr;
    }

    int DeviceNamed(const std::string& name) const {
        CShowCircuitDoc* circuit = doc->GetCircuitResult();
        for (int i = 0; circuit != nullptr && i < circuit->Count(); ++i)
            if (circuit->At(i).label == name) return i;
        return -1;
    }

    // The value of the tree line of `device` whose text starts with
    // `caption`.
    static double LineValue(CCircuitTree& tree, int device, const std::string& caption,
                            std::string* text = nullptr) {
        CTreeCtrl& ctrl = tree.GetTreeCtrl();
        const HTREEITEM top = tree.ItemOfDevice(device);
        for (HTREEITEM line = top != nullptr ? ctrl.GetChildItem(top) : nullptr; line != nullptr;
             line = ctrl.GetNextSiblingItem(line)) {
            const std::string t = ctrl.GetItemText(line);
            if (t.rfind(caption, 0) != 0) continue;
            if (text != nullptr) *text = t;
            return std::strtod(CItemInfoProviderValue::Split(t).value.c_str(), nullptr);
        }
        ADD_FAILURE() << "no line " << caption << " under device " << device;
        return 0.0;
    }

    // The client pixel of a drawing element's centre.
    static CPoint ElementPixel(CShowCircuitView& view, int index) {
        const CCircElement* e = view.GetCircuitDoc()->GetElement(index);
        const FloatRect b = e->GetBounds();
        return view.WorldToClient(FloatPoint{(b.x0 + b.x1) / 2, (b.y0 + b.y1) / 2});
    }

    static CCmdUI StateOf(CWnd* target, UINT id) {
        CCmdUI ui;
        ui.m_nID = id;
        target->OnCmdMsg(id, CN_UPDATE_COMMAND_UI, &ui, nullptr);
        return ui;
    }

    post_views_test::MainFrame main;
    CDocManager manager;
    ShowDoc* doc = nullptr;
    FieldFrame* field = nullptr;
    std::vector<std::string> messages;
    MessageBoxPresenter previousPresenter;
};

TEST_F(CircuitWindowTest, TheTreeShowsTheSolvedCurrentAndEachDevicesVoltage) {
    EXPECT_TRUE(StateOf(field, CircuitWindowCommand::kOpen).m_bEnabled);
    CShowCircuitFrame* frame = OpenThroughFieldWindow();
    ASSERT_NE(frame, nullptr);
    EXPECT_TRUE(messages.empty()) << messages.front();
    CCircuitTree* tree = frame->GetTree();
    ASSERT_NE(tree, nullptr);
    CTreeCtrl& ctrl = tree->GetTreeCtrl();
    // The devices in alphabetical order, the wires left out.
    std::vector<std::string> names;
    for (HTREEITEM item = ctrl.GetRootItem(); item != nullptr; item = ctrl.GetNextSiblingItem(item))
        names.push_back(ctrl.GetItemText(item));
    EXPECT_EQ(names, (std::vector<std::string>{"Copper", "R1", "V1"}));

    const int source = DeviceNamed("V1"), resistor = DeviceNamed("R1"),
              copper = DeviceNamed("Copper");
    ASSERT_GE(source, 0);
    ASSERT_GE(resistor, 0);
    ASSERT_GE(copper, 0);
    struct Row {
        const char* name;
        int device;
    };
    const Row rows[] = {{"source", source}, {"resistor", resistor}, {"conductor", copper}};
    double sum = 0.0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // At the last layer the eddy currents are gone: one series current
        // V / (R + Lz / (sigma S)).
        const double current = LineValue(*tree, row.device, "Current I");
        EXPECT_NEAR(std::abs(current), kCoilCurrent, 0.005 * kCoilCurrent);
        sum += LineValue(*tree, row.device, "Voltage U");
    }
    // Each voltage is the difference of the device's pin potentials: round
    // the loop they add up to nothing, the resistor's is R I and the
    // source's its value.
    EXPECT_NEAR(sum, 0.0, 1e-3 * kCoilSource);
    const double iR = LineValue(*tree, resistor, "Current I");
    EXPECT_NEAR(LineValue(*tree, resistor, "Voltage U"), kCoilResistor * iR, 1e-3 * kCoilSource);
    EXPECT_NEAR(std::abs(LineValue(*tree, source, "Voltage U")), kCoilSource, 1e-3 * kCoilSource);
    // The resistor's nominal value and its voltage over its current.
    EXPECT_NEAR(LineValue(*tree, resistor, "Resistance R"), kCoilResistor, 1e-7);
    EXPECT_NEAR(LineValue(*tree, resistor, "Impedance Z"), kCoilResistor, 1e-5);
    // The tool tip of the resistor in the drawing holds the same lines.
    CShowCircuitView* view = frame->GetCircuitView();
    ASSERT_NE(view, nullptr);
    std::string currentLine;
    LineValue(*tree, resistor, "Current I", &currentLine);
    const std::string tip = view->ToolTipForTool(resistor + 1);
    EXPECT_NE(tip.find("Resistance R = "), std::string::npos) << tip;
    EXPECT_NE(tip.find(currentLine), std::string::npos) << tip;
    EXPECT_NE(tip.find("\r\nVoltage U = "), std::string::npos) << tip;
    // A wire has no tip.
    for (int i = 0; i < doc->GetCircuitResult()->Count(); ++i)
        if (!doc->GetCircuitResult()->IsDevice(i)) EXPECT_EQ(view->ToolTipForTool(i + 1), "");
}

TEST_F(CircuitWindowTest, SelectionIsSharedByTheDrawingTheTreeAndTheTimePlots) {
    CShowCircuitFrame* frame = OpenThroughFieldWindow();
    ASSERT_NE(frame, nullptr);
    ASSERT_TRUE(frame->HasTimePlots());
    CShowCircuitView* view = frame->GetCircuitView();
    CCircuitTree* tree = frame->GetTree();
    CShowCircuitTimeplotView* currents = frame->GetTimePlot(1);
    CShowCircuitTimeplotView* voltages = frame->GetTimePlot(2);
    ASSERT_NE(view, nullptr);
    ASSERT_NE(tree, nullptr);
    ASSERT_NE(currents, nullptr);
    ASSERT_NE(voltages, nullptr);
    EXPECT_EQ(currents->GetQuantityKind(), 1);
    EXPECT_EQ(voltages->GetQuantityKind(), 2);
    CShowCircuitDoc* circuit = doc->GetCircuitResult();
    const int resistor = DeviceNamed("R1"), copper = DeviceNamed("Copper");
    // On opening the first device of the tree is chosen: its curves are
    // drawn from the first layer to the last.
    EXPECT_TRUE(circuit->IsSelected(copper));
    EXPECT_TRUE(view->IsSelected(copper));
    ASSERT_EQ(circuit->GetHistory().size(), 4u);
    const auto& curve = circuit->GetCurves().at({copper, CircuitKind::kCurrent});
    ASSERT_EQ(curve.points.size(), 4u);
    EXPECT_FLOAT_EQ(curve.points.front().x, 5e-5f);
    EXPECT_FLOAT_EQ(curve.points.back().x, 2e-4f);
    EXPECT_NEAR(std::abs(curve.points.back().y), kCoilCurrent, 0.005 * kCoilCurrent);
    // The plot's ordinate spans the curve.
    const FloatRect shown = currents->GetWorldRect();
    EXPECT_LE(shown.y0, std::min(curve.points.front().y, curve.points.back().y));
    EXPECT_GE(shown.y1, std::max(curve.points.front().y, curve.points.back().y));

    // A click on the resistor in the drawing chooses it everywhere.
    const CPoint at = ElementPixel(*view, resistor);
    InputSim::MouseDown(view, at, false);
    InputSim::MouseUp(view, at, false);
    WinApp::PumpUntilIdle();
    EXPECT_TRUE(circuit->IsSelected(resistor));
    EXPECT_FALSE(circuit->IsSelected(copper));
    EXPECT_TRUE(tree->IsSelectedDevice(resistor));
    EXPECT_FALSE(tree->IsSelectedDevice(copper));
    EXPECT_EQ(circuit->GetCurves().count({copper, CircuitKind::kCurrent}), 0u);
    EXPECT_EQ(circuit->GetCurves().count({resistor, CircuitKind::kVoltage}), 1u);
    // The resistor's lines are written in its curves' colour, the copper's
    // (no curve now) in the tree's own.
    {
        LOGPEN pen;
        ASSERT_TRUE(ScreenColourPalette()
                        .SeriesPen(circuit->GetCurves().at({resistor, 1}).colour + 1)
                        .GetLogPen(&pen));
        CTreeCtrl& lines = tree->GetTreeCtrl();
        CItemColors colours;
        tree->GetProvider().GetColors(colours, lines.GetChildItem(tree->ItemOfDevice(resistor)));
        EXPECT_EQ(colours.m_crText, pen.lopnColor);
        tree->GetProvider().GetColors(colours, lines.GetChildItem(tree->ItemOfDevice(copper)));
        EXPECT_NE(colours.m_crText, pen.lopnColor);
    }

    // Choosing a value line in the tree chooses its device in the drawing.
    CTreeCtrl& ctrl = tree->GetTreeCtrl();
    const HTREEITEM line = ctrl.GetChildItem(tree->ItemOfDevice(copper));
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(tree->DeviceOfItem(line), copper);
    CRect rect;
    ASSERT_TRUE(ctrl.GetItemRect(line, &rect, true));
    InputSim::MouseDown(&ctrl, rect.CenterPoint(), false);
    InputSim::MouseUp(&ctrl, rect.CenterPoint(), false);
    WinApp::PumpUntilIdle();
    EXPECT_TRUE(view->IsSelected(copper));
    EXPECT_FALSE(view->IsSelected(resistor));

    // A click on empty paper chooses nothing: both plots fall back to 0 to 1.
    InputSim::MouseDown(view, CPoint(2, 2), false);
    InputSim::MouseUp(view, CPoint(2, 2), false);
    WinApp::PumpUntilIdle();
    EXPECT_TRUE(circuit->GetCurves().empty());
    for (CShowCircuitTimeplotView* plot : {currents, voltages}) {
        const FloatRect r = plot->GetWorldRect();
        EXPECT_FLOAT_EQ(r.y0, 0.0f);
        EXPECT_FLOAT_EQ(r.y1, 1.0f);
    }
}

TEST_F(CircuitWindowTest, TheTreeFollowsTheTimeLayer) {
    CShowCircuitFrame* frame = OpenThroughFieldWindow();
    ASSERT_NE(frame, nullptr);
    CCircuitTree* tree = frame->GetTree();
    ASSERT_NE(tree, nullptr);
    CShowCircuitDoc* circuit = doc->GetCircuitResult();
    const int copper = DeviceNamed("Copper");
    const std::vector<CShowCircuitDoc::Snapshot>& history = circuit->GetHistory();
    ASSERT_EQ(history.size(), 4u);
    // Each layer's current as the tree shows it after the document moves
    // there, against the layer's own block read from the file.
    for (std::size_t layer : {std::size_t{0}, std::size_t{3}}) {
        SCOPED_TRACE(layer);
        doc->SetTime(history[layer].time);
        WinApp::PumpUntilIdle();
        const double expected = history[layer].values[static_cast<std::size_t>(copper)].second;
        EXPECT_NEAR(LineValue(*tree, copper, "Current I"), expected, 1e-4 * std::abs(expected));
    }
    // The eddy currents of the first layer still hold part of the current
    // back: the two layers differ.
    EXPECT_LT(std::abs(history.front().values[static_cast<std::size_t>(copper)].second),
              std::abs(history.back().values[static_cast<std::size_t>(copper)].second));
}

TEST_F(CircuitWindowTest, TheFrameCommandsSwitchThePlotsAndTheTree) {
    CShowCircuitFrame* frame = OpenThroughFieldWindow();
    ASSERT_NE(frame, nullptr);
    // Asked again, the same window comes to the front.
    EXPECT_EQ(OpenThroughFieldWindow(), frame);
    ASSERT_TRUE(frame->HasTimePlots());
    EXPECT_TRUE(StateOf(frame, CircuitWindowCommand::kTimePlots).m_bEnabled);
    EXPECT_EQ(StateOf(frame, CircuitWindowCommand::kTimePlots).m_nCheck, 1);
    frame->SendMessage(WM_COMMAND, CircuitWindowCommand::kTimePlots, 0);
    WinApp::PumpUntilIdle();
    EXPECT_FALSE(frame->HasTimePlots());
    ASSERT_NE(frame->GetCircuitView(), nullptr);
    // The tree closed for the toggle and came back.
    ASSERT_NE(frame->GetTree(), nullptr);
    frame->SendMessage(WM_COMMAND, CircuitWindowCommand::kTimePlots, 0);
    WinApp::PumpUntilIdle();
    EXPECT_TRUE(frame->HasTimePlots());
    frame->SendMessage(WM_COMMAND, CircuitWindowCommand::kTree, 0);
    WinApp::PumpUntilIdle();
    EXPECT_EQ(frame->GetTree(), nullptr);
    EXPECT_FALSE(StateOf(frame, CircuitWindowCommand::kTreeOff).m_bEnabled);
    frame->SendMessage(WM_COMMAND, CircuitWindowCommand::kTree, 0);
    WinApp::PumpUntilIdle();
    ASSERT_NE(frame->GetTree(), nullptr);
    // The tree's own command closes its pane.
    frame->GetTree()->SendMessage(WM_COMMAND, CircuitWindowCommand::kTreeOff, 0);
    WinApp::PumpUntilIdle();
    EXPECT_EQ(frame->GetTree(), nullptr);
}

TEST_F(CircuitWindowTest, CopiedValueLinesKeepTheirPartsInColumns) {
    const struct {
        const char* name;
        const char* text;
        CItemInfoProviderValue::Parts parts;
    } rows[] = {
        {"value line", "Current I = 10000 A", {"Current", "I", "10000", "A"}},
        {"device", "R1", {"R1", "", "", ""}},
        {"no unit", "Ratio = 2.5", {"Ratio", "", "2.5", ""}},
        {"blanks around", "  Voltage U  =  -50  V ", {"Voltage", "U", "-50", "V"}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const CItemInfoProviderValue::Parts p = CItemInfoProviderValue::Split(row.text);
        EXPECT_EQ(p.name, row.parts.name);
        EXPECT_EQ(p.symbol, row.parts.symbol);
        EXPECT_EQ(p.value, row.parts.value);
        EXPECT_EQ(p.unit, row.parts.unit);
    }
    CShowCircuitFrame* frame = OpenThroughFieldWindow();
    ASSERT_NE(frame, nullptr);
    CCircuitTree* tree = frame->GetTree();
    ASSERT_NE(tree, nullptr);
    CTreeCtrl& ctrl = tree->GetTreeCtrl();
    const HTREEITEM top = tree->ItemOfDevice(DeviceNamed("R1"));
    HTREEITEM current = nullptr;
    for (HTREEITEM line = ctrl.GetChildItem(top); line != nullptr;
         line = ctrl.GetNextSiblingItem(line))
        if (ctrl.GetItemText(line).rfind("Current I", 0) == 0) current = line;
    ASSERT_NE(current, nullptr);
    ctrl.SelectItem(current);
    WinApp::PumpUntilIdle();
    const CItemInfoProviderValue::Parts parts =
        CItemInfoProviderValue::Split(ctrl.GetItemText(current));
    const ClipboardBytes bytes = tree->GetCopyData(CF_TEXT);
    const std::string copied(reinterpret_cast<const char*>(bytes.data()));
    EXPECT_EQ(copied, "Current\tI\t" + parts.value + "\tA");
}

TEST(CircuitWindowRefusal, ACircuitEditedAfterTheSolveIsRefused) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    ASSERT_TRUE(WinApp::EnsureStarted());
    post_test::SolvedExample coil("coil_circuit", 10e-3);
    ASSERT_TRUE(coil.Ok()) << coil.Error();
    // One more wire drawn in the circuit after the solve.
    const std::string path = CircuitPathOf(*coil.Doc().GetProblem());
    {
        CFile in;
        ASSERT_TRUE(in.Open(path, CFile::modeRead));
        CircuitFileContent content = ReadCircuitFile(in);
        in.Close();
        content.elements.push_back(CircuitFileElement::Wire({-100, -100}, {-100, -300}));
        CFile out;
        ASSERT_TRUE(out.Open(path, CFile::modeCreate | CFile::modeWrite));
        WriteCircuitFile(out, 1, content.elements);
    }
    post_views_test::MainFrame main;
    CDocManager manager;
    ASSERT_TRUE(main.LoadFrame(0, WS_OVERLAPPED, nullptr));
    main.ShowWindow(SW_SHOW);
    RegisterShowTemplates(manager);
    ASSERT_TRUE(InstallFieldWindowTemplate(&main));
    ASSERT_TRUE(InstallCircuitResultWindows(&main));
    FieldFrame* field = CreateFieldWindow(&coil.Doc(), &main);
    ASSERT_NE(field, nullptr);
    field->InitialUpdateFrame(&coil.Doc(), true);
    std::vector<std::string> messages;
    MessageBoxPresenter previous = SetMessageBoxPresenter([&](const std::string& text, unsigned) {
        messages.push_back(text);
        return IDOK;
    });
    field->SendMessage(WM_COMMAND, CircuitWindowCommand::kOpen, 0);
    WinApp::PumpUntilIdle();
    SetMessageBoxPresenter(previous);
    for (CView* v : coil.Doc().GetViews()) EXPECT_EQ(dynamic_cast<CShowCircuitView*>(v), nullptr);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages.front().find("changed after the problem was solved"), std::string::npos)
        << messages.front();
    field->DestroyWindow();
    main.DestroyWindow();
    WinApp::PumpUntilIdle();
    ForgetShowTemplates();
}

// The AC circuit example: the round wire driven by E = 1 V through
// R = 1 mohm, its current I = E / (R + Lz Z').
TEST(CircuitWindowHarmonic, TheTreeShowsTheCircuitsPhasors) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    ASSERT_TRUE(WinApp::EnsureStarted());
    ShowSpaceEddy::InstallHarmonicCircuitResults();
    family_test::SolvedFamily<ShowSpaceEddy::ShowDoc> wire("wire_circuit");
    ASSERT_TRUE(wire.Ok()) << wire.Error();
    ShowSpaceEddy::ShowDoc& doc = wire.Document();
    post_views_test::MainFrame main;
    CDocManager manager;
    ASSERT_TRUE(main.LoadFrame(0, WS_OVERLAPPED, nullptr));
    main.MoveWindow(0, 0, 1200, 800);
    main.ShowWindow(SW_SHOW);
    RegisterShowTemplates(manager);
    ASSERT_TRUE(InstallCircuitResultWindows(&main));
    std::vector<std::string> messages;
    ScopedMessageBoxPresenter presenter{[&](const std::string& text, unsigned) {
        messages.push_back(text);
        return kIdOk;
    }};
    // The program's AC field window: its circuit button's command reaches
    // the document, which opens the window.
    ShowSpace::FieldFrame* field = ShowSpaceEddy::CreateAcFieldWindow(&doc, &main);
    ASSERT_NE(field, nullptr);
    field->InitialUpdateFrame(&doc, true);
    DocumentCommandUI state;
    ASSERT_TRUE(doc.OnDocumentCommand(CircuitWindowCommand::kOpen, &state));
    EXPECT_TRUE(state.enabled);
    field->SendMessage(WM_COMMAND, CircuitWindowCommand::kOpen, 0);
    WinApp::PumpUntilIdle();
    EXPECT_TRUE(messages.empty()) << messages.front();
    CShowCircuitFrame* frame = nullptr;
    for (CView* v : doc.GetViews())
        if (auto* view = dynamic_cast<CShowCircuitView*>(v))
            frame = dynamic_cast<CShowCircuitFrame*>(view->GetParentFrame());
    ASSERT_NE(frame, nullptr);
    // One solution, no time layers: the drawing and the tree only.
    EXPECT_FALSE(frame->HasTimePlots());
    CCmdUI plots;
    plots.m_nID = CircuitWindowCommand::kTimePlots;
    frame->OnCmdMsg(plots.m_nID, CN_UPDATE_COMMAND_UI, &plots, nullptr);
    EXPECT_FALSE(plots.m_bEnabled);
    CCircuitTree* tree = frame->GetTree();
    ASSERT_NE(tree, nullptr);
    auto* circuit = dynamic_cast<ShowSpaceEddy::CShowCircuitDoc*>(doc.GetCircuitResult());
    ASSERT_NE(circuit, nullptr);

    int source = -1, resistor = -1, block = -1;
    for (int i = 0; i < circuit->Count(); ++i) {
        if (circuit->At(i).label == "E1") source = i;
        if (circuit->At(i).label == "R1") resistor = i;
        if (circuit->At(i).label == "Wire") block = i;
    }
    ASSERT_GE(source, 0);
    ASSERT_GE(resistor, 0);
    ASSERT_GE(block, 0);
    CTreeCtrl& ctrl = tree->GetTreeCtrl();
    // The lines under a heading that starts with `caption`: name -> value.
    const auto details = [&](int device, const std::string& caption) {
        std::map<std::string, double> found;
        const HTREEITEM top = tree->ItemOfDevice(device);
        for (HTREEITEM h = top != nullptr ? ctrl.GetChildItem(top) : nullptr; h != nullptr;
             h = ctrl.GetNextSiblingItem(h)) {
            const std::string text = ctrl.GetItemText(h);
            if (text.rfind(caption, 0) != 0) continue;
            found["heading"] =
                std::strtod(CItemInfoProviderValue::Split(text).value.c_str(), nullptr);
            for (HTREEITEM d = ctrl.GetChildItem(h); d != nullptr; d = ctrl.GetNextSiblingItem(d)) {
                const CItemInfoProviderValue::Parts parts =
                    CItemInfoProviderValue::Split(ctrl.GetItemText(d));
                found[parts.name] = std::strtod(parts.value.c_str(), nullptr);
            }
        }
        return found;
    };
    const std::complex<double> expected = Examples::Setup::WireCircuitCurrent();
    const double tolerance = 1e-3 * std::abs(expected);
    struct Row {
        const char* name;
        int device;
    };
    const Row rows[] = {{"source", source}, {"resistor", resistor}, {"wire", block}};
    std::complex<double> loop;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::map<std::string, double> current = details(row.device, "Current I");
        EXPECT_NEAR(current["heading"], std::abs(expected) / std::sqrt(2.0), tolerance);
        EXPECT_NEAR(current["Abs"], std::abs(expected), tolerance);
        EXPECT_NEAR(current["Re"], expected.real(), tolerance);
        EXPECT_NEAR(current["Im"], expected.imag(), tolerance);
        EXPECT_NEAR(current["Phi"], std::arg(expected) * 180 / std::numbers::pi, 0.05);
        loop += circuit->Voltage(row.device);
    }
    // The voltages round the loop add up to nothing; the resistor's
    // impedance is +R, the wire's its impedance per metre times the depth.
    EXPECT_LT(std::abs(loop), 1e-4 * Examples::Setup::kWireCircuitE);
    std::map<std::string, double> z = details(resistor, "Impedance Z");
    EXPECT_NEAR(z["heading"], Examples::Setup::kWireCircuitR, 1e-7);
    EXPECT_NEAR(z["Re"], Examples::Setup::kWireCircuitR, 1e-7);
    EXPECT_NEAR(z["Phi"], 0.0, 0.01);
    const std::complex<double> wireZ = circuit->Impedance(block);
    const std::complex<double> exactZ =
        Examples::Setup::kWireCircuitDepth * Examples::Setup::WireImpedance();
    EXPECT_NEAR(wireZ.real(), exactZ.real(), 0.005 * exactZ.real());
    EXPECT_NEAR(wireZ.imag(), exactZ.imag(), 0.01 * exactZ.imag());
    // The source's tip: its current's and its voltage's headings, no details.
    CShowCircuitView* view = frame->GetCircuitView();
    ASSERT_NE(view, nullptr);
    const std::string tip = view->ToolTipForTool(source + 1);
    EXPECT_EQ(tip.find("Current I = "), 0u) << tip;
    EXPECT_NE(tip.find("\r\nVoltage U = "), std::string::npos) << tip;
    EXPECT_EQ(tip.find("Abs"), std::string::npos) << tip;
    frame->DestroyWindow();
    field->DestroyWindow();
    main.DestroyWindow();
    WinApp::PumpUntilIdle();
    ForgetShowTemplates();
}

}  // namespace
