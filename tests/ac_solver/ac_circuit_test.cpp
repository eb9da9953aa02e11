// The AC solver with a circuit: the circuit model on its own against hand
// computations, and end to end a copper wire driven through a circuit
// against its internal impedance, the results file's circuit block, the
// same wire at a prescribed current, and the failures.

#include "solver/ac/ac_circuit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <tuple>
#include <vector>

#include "circuit/circuit_file.h"
#include "data/data_doc.h"
#include "examples/problem_builder.h"
#include "platform/file.h"
#include "platform/message_box.h"
#include "problem/circuit_netlist.h"
#include "problem/problem_doc.h"
#include "problem/results_file.h"
#include "problem/solve_dialog.h"
#include "solver/ac/ac_solver.h"
#include "solver/solver.h"
#include "tests/ac_solver/ac_test_support.h"
#include "tests/temp_dir.h"

namespace {

using Examples::AcMaterial;
using Examples::AcPrescribed;
using Examples::OpenedProblem;
using Examples::ProblemBuilder;
using SolverSpaceEddy::AcCircuitElementKind;
using SolverSpaceEddy::CircuitModel;
using SolverSpaceEddy::Complex;

using ac_test::kPi;

CircuitElementRecord Record(std::int32_t type, const char* name, const char* value, int n0, int n1,
                            const char* phase = "0") {
    CircuitElementRecord r;
    r.type = type;
    r.label = name;
    r.value = value;
    r.phase = phase;
    r.node0 = n0;
    r.node1 = n1;
    return r;
}

// ---------------------------------------------------------------------------
// The circuit model alone.

TEST(AcCircuitModel, SeriesAndParallelBranchesMatchHandComputedPhasors) {
    // omega = 1000: L = 1 mH gives j1, C = 1 mF gives -j1.
    const double omega = 1000;
    struct Row {
        const char* name;
        std::vector<CircuitElementRecord> records;
        std::size_t probe;  // element whose current is checked
        Complex current;
    };
    const Row rows[] = {
        {"E 10 V at 90 deg across R 2 + L j1",
         {Record(CircuitCode::kVoltageSource, "E", "10", 0, 1, "90"),
          Record(CircuitCode::kResistor, "R", "2", 1, 2),
          Record(CircuitCode::kInductor, "L", "0.001", 2, 0)},
         1,
         Complex(0, 10) / Complex(2, 1)},
        // A resistor of -1 ohm is a resistor, not a current source: 3 - 1 = 2.
        {"negative resistor in series",
         {Record(CircuitCode::kVoltageSource, "E", "4", 0, 1),
          Record(CircuitCode::kResistor, "R1", "3", 1, 2),
          Record(CircuitCode::kResistor, "R2", "-1", 2, 0)},
         1,
         Complex(2, 0)},
        // L and C in parallel resonate and take no net current: the
        // resistor in parallel carries all of the 1 A.
        {"current source into R || L || C at resonance",
         {Record(CircuitCode::kCurrentSource, "I", "1", 0, 1),
          Record(CircuitCode::kResistor, "R", "5", 1, 0),
          Record(CircuitCode::kInductor, "L", "0.001", 1, 0),
          Record(CircuitCode::kCapacitor, "C", "0.001", 1, 0)},
         1,
         Complex(1, 0)},
        // A wire shorts R2: all of E drives R1.
        {"wire across a resistor",
         {Record(CircuitCode::kVoltageSource, "E", "6", 0, 1),
          Record(CircuitCode::kResistor, "R1", "3", 1, 2),
          Record(CircuitCode::kResistor, "R2", "7", 2, 0),
          Record(CircuitCode::kWire, "", "", 2, 0)},
         1,
         Complex(2, 0)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        CircuitModel model;
        model.Build(row.records, omega);
        model.SolveCoupled({});
        model.ComputeElementResults({});
        const Complex i = model.elements[row.probe].current;
        EXPECT_NEAR(i.real(), row.current.real(), 1e-12);
        EXPECT_NEAR(i.imag(), row.current.imag(), 1e-12);
        // Kirchhoff's voltage law around every loop: the element voltages
        // are potential differences, so the source's voltage equals the sum.
        for (const auto& e : model.elements)
            if (e.kind == AcCircuitElementKind::kImpedance) {
                EXPECT_NEAR(std::abs(e.voltage - e.z * e.current), 0.0, 1e-12);
            }
    }
}

TEST(AcCircuitModel, BadCircuitsFailWithTheirMessages) {
    struct Row {
        const char* name;
        std::vector<CircuitElementRecord> records;
        const char* text;  // part of the failure's text
    };
    const Row rows[] = {
        {"node number out of range",
         {Record(CircuitCode::kResistor, "R", "1", 0, 99),
          Record(CircuitCode::kResistor, "S", "1", 0, 1)},
         "circuit node 99"},
        {"negative node number",
         {Record(CircuitCode::kResistor, "R", "1", -1, 0)},
         "circuit node -1"},
        {"value not a number", {Record(CircuitCode::kResistor, "R", "1/0", 0, 1)}, "\"R\""},
        // The current source meets an open capacitor: nothing fixes node 1.
        {"current source into an open branch",
         {Record(CircuitCode::kCurrentSource, "I", "1", 0, 1),
          Record(CircuitCode::kCapacitor, "C", "0", 1, 0)},
         "near circuit node"},
        // Two sources of different voltage in parallel.
        {"loop of voltage sources",
         {Record(CircuitCode::kVoltageSource, "E1", "1", 0, 1),
          Record(CircuitCode::kVoltageSource, "E2", "2", 0, 1)},
         "near circuit node"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        try {
            CircuitModel model;
            model.Build(row.records, 100.0);
            model.SolveCoupled({});
            ADD_FAILURE() << "no failure";
        } catch (const SolverSpace::SolverTextError& e) {
            EXPECT_NE(std::string(e.what()).find(row.text), std::string::npos) << e.what();
        }
    }
}

// ---------------------------------------------------------------------------
// End to end.

// A copper wire of radius a = 5 mm in air, A = 0 on a circle of 20 mm, in a
// circuit drawn as a series loop of devices (each device's pin 1 meets the
// next one's pin 0, the last joined back to the first by wires).
struct WireCircuit {
    std::vector<std::tuple<std::int32_t, std::string, std::string, std::string>> devices;
    float depth = 1.0f;
    const char* blockName = "Wire";
};

std::vector<CircuitFileElement> SeriesLoop(const WireCircuit& c) {
    std::vector<CircuitFileElement> elements;
    CircuitPoint at{0, 0};
    for (const auto& [code, name, value, phase] : c.devices) {
        elements.push_back(CircuitFileElement::Device(code, name, value, at));
        elements.back().third = phase;
        at = elements.back().Pin(1);
    }
    elements.push_back(CircuitFileElement::Wire(at, {at.x, 200}));
    elements.push_back(CircuitFileElement::Wire({at.x, 200}, {0, 200}));
    elements.push_back(CircuitFileElement::Wire({0, 200}, {0, 0}));
    return elements;
}

constexpr double kRadius = 0.005, kSigma = 5.8e7;

// The wire's internal impedance per metre at 50 Hz (see the AC solver's
// round-wire test): R' for the circle's area, X' including the external
// inductance up to 20 mm.
const Complex kWireImpedance(2.1990e-4, 1.0280e-4);

void Wire(ProblemBuilder& b, bool totalCurrent, float current = 0) {
    b.Circle(kRadius).Circle(0.02).Spacing(0.0004);
    b.BlockLabel({0, 0}, "Wire").BlockLabel({0.012, 0}, "Air");
    b.EdgeLabel("Far", Examples::OnCircle(0.02));
    b.Data(CDataDoc::kAreaList, "Wire",
           AcMaterial(1.0f, static_cast<float>(kSigma), current, totalCurrent));
    b.Data(CDataDoc::kAreaList, "Air", AcMaterial(1.0f, 0.0f));
    b.Data(CDataDoc::kEdgeList, "Far", AcPrescribed(0.0f));
}

struct CircuitBlock {
    std::vector<Complex> voltage, current;
};

class AcCircuitRun : public ::testing::Test {
  protected:
    void SetUp() override { setenv("CALVORA_REGISTRY_ROOT", m_registry.Path().c_str(), 1); }

    std::string Build(const WireCircuit& c, const std::string& name) {
        ProblemBuilder b(m_dir.Path(), 6);
        Wire(b, false);
        b.Mesh();
        b.Depth(c.depth);
        const std::string circuitPath = b.File(name + ".kcr");
        {
            CFile file(circuitPath, CFile::modeCreate | CFile::modeWrite);
            WriteCircuitFile(file, 1, SeriesLoop(c));
        }
        b.Circuit(circuitPath);
        return b.Write(name);
    }
    int Run(SolverSpaceEddy::Solver& solver, CProblemDoc& problem) {
        problem.m_bSolving = true;
        problem.m_SolveResult.Clear();
        const int result = solver.Run();
        problem.m_bSolving = false;
        return result;
    }
    bool ResultsExist(const CProblemDoc& problem) const {
        return std::filesystem::exists(ResultsPathOf(problem.GetPathName()).str());
    }
    // The circuit block right after the header.
    CircuitBlock ReadCircuitBlock(const CProblemDoc& problem) {
        CircuitBlock out;
        CFile file;
        EXPECT_TRUE(file.Open(ResultsPathOf(problem.GetPathName()).str(), CFile::modeRead));
        ReadResultsHeader(file);
        std::uint32_t count = 0;
        EXPECT_EQ(file.Read(&count, 4), 4u);
        for (std::uint32_t i = 0; i < count && i < 1000; ++i) {
            float v[4];
            EXPECT_EQ(file.Read(v, 16), 16u);
            out.voltage.emplace_back(v[0], v[1]);
            out.current.emplace_back(v[2], v[3]);
        }
        return out;
    }

    ScopedMessageBoxPresenter m_presenter{[this](const std::string& text, unsigned) {
        m_boxes.push_back(text);
        return kIdOk;
    }};
    test_support::TempDir m_dir;
    test_support::TempDir m_registry;
    std::vector<std::string> m_boxes;
};

TEST_F(AcCircuitRun, WireWithResistorAndSourceCarriesEOverRPlusDepthZ) {
    struct Row {
        const char* name;
        const char* resistors[2];  // a second resistor in series, or ""
        float depth;
        const char* phase;
        double r;  // the resistors' sum
    };
    const Row rows[] = {
        {"1 mohm, depth 1", {"0.001", ""}, 1.0f, "0", 0.001},
        {"depth 2, source at 30 deg", {"0.0005", ""}, 2.0f, "30", 0.0005},
        // A -1 ohm resistor is a resistor: with 1.001 ohm it leaves 1 mohm.
        {"negative resistor in series", {"1.001", "-1"}, 1.0f, "0", 0.001},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        WireCircuit c;
        c.depth = row.depth;
        c.devices.emplace_back(CircuitCode::kVoltageSource, "E", "0.001", row.phase);
        c.devices.emplace_back(CircuitCode::kResistor, "R1", row.resistors[0], "0");
        if (*row.resistors[1] != 0)
            c.devices.emplace_back(CircuitCode::kResistor, "R2", row.resistors[1], "0");
        c.devices.emplace_back(CircuitCode::kBlock, "wire", "", "0");  // names ignore case
        OpenedProblem problem(Build(c, "series"));
        problem->m_fFrequency = 50;
        SolveDialog dialog;
        SolverSpaceEddy::Solver solver(&*problem, &dialog);
        ASSERT_EQ(Run(solver, *problem), 0) << problem->m_SolveResult.GetText();
        ASSERT_EQ(solver.conductors.size(), 1u);
        // The polygon's area sets the resistance: scale the circle's value.
        const double area = solver.conductors[0].area;
        const Complex zWire(kWireImpedance.real() * kPi * kRadius * kRadius / area,
                            kWireImpedance.imag());
        const double phase = std::atof(row.phase) * kPi / 180;
        const Complex e = 0.001 * Complex(std::cos(phase), std::sin(phase));
        const Complex expected = e / (row.r + static_cast<double>(row.depth) * zWire);
        const CircuitModel& model = *solver.circuit;
        const std::size_t block = model.elements.size() - 4;  // the last device
        ASSERT_EQ(model.elements[block].kind, AcCircuitElementKind::kConductor);
        const Complex i = model.elements[block].current;
        EXPECT_NEAR(std::abs(i - expected), 0.0, 0.006 * std::abs(expected))
            << i << " against " << expected;
        // The same current in every element of the loop; the source drives
        // it from its pin 1 round the loop back into its pin 0.
        for (std::size_t k = 1; k < model.elements.size(); ++k)
            EXPECT_NEAR(std::abs(model.elements[k].current - i), 0.0, 1e-9 * std::abs(i)) << k;
        // The field's total current in the wire is the circuit's.
        const std::vector<Complex> total = solver.ConductorCurrents();
        EXPECT_NEAR(std::abs(total[0] - i), 0.0, 1e-6 * std::abs(i));

        // The circuit block of the file: every element's voltage and current.
        const CircuitBlock file = ReadCircuitBlock(*problem);
        ASSERT_EQ(file.voltage.size(), model.elements.size());
        for (std::size_t k = 0; k < model.elements.size(); ++k) {
            EXPECT_FLOAT_EQ(static_cast<float>(file.voltage[k].real()),
                            static_cast<float>(model.elements[k].voltage.real()));
            EXPECT_FLOAT_EQ(static_cast<float>(file.current[k].imag()),
                            static_cast<float>(model.elements[k].current.imag()));
        }
        // The first resistor's voltage is R1 I; the wire's is depth Z' I.
        EXPECT_NEAR(std::abs(file.voltage[1] - std::atof(row.resistors[0]) * i), 0.0,
                    1e-5 * std::abs(e) + 1e-6 * std::abs(std::atof(row.resistors[0]) * i));
        EXPECT_NEAR(std::abs(file.voltage[block] - static_cast<double>(row.depth) * zWire * i), 0.0,
                    0.01 * std::abs(e));
    }
}

TEST_F(AcCircuitRun, CurrentSourceGivesTheFieldOfAPrescribedTotalCurrent) {
    // The same wire at 1 A through a current source, and with its label's
    // total current at 1 A: two routes to one field.
    WireCircuit c;
    c.devices.emplace_back(CircuitCode::kCurrentSource, "I", "1", "0");
    c.devices.emplace_back(CircuitCode::kBlock, "Wire", "", "0");
    OpenedProblem driven(Build(c, "driven"));
    driven->m_fFrequency = 50;
    SolverSpaceEddy::Solver circuitSolver(&*driven, nullptr);
    ASSERT_EQ(Run(circuitSolver, *driven), 0) << driven->m_SolveResult.GetText();

    ProblemBuilder b(m_dir.Path(), 6);
    Wire(b, true, 1.0f);
    b.Mesh();
    OpenedProblem prescribed(b.Write("prescribed"));
    prescribed->m_fFrequency = 50;
    SolverSpaceEddy::Solver currentSolver(&*prescribed, nullptr);
    ASSERT_EQ(Run(currentSolver, *prescribed), 0) << prescribed->m_SolveResult.GetText();

    ASSERT_EQ(circuitSolver.vertices.size(), currentSolver.vertices.size());
    double largest = 0, worst = 0;
    for (std::size_t i = 0; i < circuitSolver.vertices.size(); ++i) {
        largest = std::max(largest, std::abs(currentSolver.vertices[i].work));
        worst = std::max(worst,
                         std::abs(circuitSolver.vertices[i].work - currentSolver.vertices[i].work));
    }
    EXPECT_GT(largest, 0.0);
    EXPECT_LT(worst, 1e-4 * largest);
    const Complex total = circuitSolver.ConductorCurrents()[0];
    EXPECT_NEAR(total.real(), 1.0, 1e-7);
    EXPECT_NEAR(total.imag(), 0.0, 1e-7);
    // The voltage across the wire is its impedance times 1 A.
    const double area = circuitSolver.conductors[0].area;
    const Complex zWire(kWireImpedance.real() * kPi * kRadius * kRadius / area,
                        kWireImpedance.imag());
    EXPECT_NEAR(std::abs(circuitSolver.circuit->elements[1].voltage - zWire), 0.0,
                0.006 * std::abs(zWire));
}

TEST_F(AcCircuitRun, CircuitsThatCannotBeUsedFailWithoutAResultsFile) {
    struct Row {
        const char* name;
        const char* blockName;
        bool removeFile;
        const char* text;  // part of the failure text
    };
    const Row rows[] = {
        {"circuit file missing", "Wire", true, "cannot be read"},
        {"block element names no label", "Coil", false, "\"Coil\""},
        {"block element names a non-conducting label", "Air", false, "\"Air\""},
        // The copper wire conducts, so the circuit must drive it.
        {"conducting label not in the circuit", nullptr, false, "\"Wire\""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        WireCircuit c;
        c.devices.emplace_back(CircuitCode::kVoltageSource, "E", "1", "0");
        c.devices.emplace_back(CircuitCode::kResistor, "R", "1", "0");
        if (row.blockName != nullptr)
            c.devices.emplace_back(CircuitCode::kBlock, row.blockName, "", "0");
        OpenedProblem problem(Build(c, "bad"));
        if (row.removeFile) std::filesystem::remove(CircuitPathOf(*problem));
        problem->m_fFrequency = 50;
        m_boxes.clear();
        {
            SolveDialog dialog;
            SolverSpaceEddy::Solver solver(&*problem, &dialog);
            EXPECT_EQ(Run(solver, *problem), -1);
        }
        EXPECT_TRUE(problem->m_SolveResult.Failed());
        EXPECT_NE(problem->m_SolveResult.GetText().find(row.text), std::string::npos)
            << problem->m_SolveResult.GetText();
        EXPECT_EQ(m_boxes.size(), 1u);
        EXPECT_FALSE(ResultsExist(*problem));
    }
}

TEST_F(AcCircuitRun, CoilAtAGivenCurrentBesideACircuitConductor) {
    // Two bars in air, A = 0 on the box: "Coil", a non-conducting coil at a
    // prescribed 1 A, and "Bar", copper driven through the circuit by a 2 A
    // current source. The field must be the one of both at prescribed
    // currents, solved without a circuit (the bar by the conductor
    // iteration).
    const auto build = [&](bool circuit, const std::string& name) {
        ProblemBuilder b(m_dir.Path(), 6);
        b.Polygon({{-0.03, -0.03}, {0.03, -0.03}, {0.03, 0.03}, {-0.03, 0.03}});
        b.Polygon({{-0.015, -0.005}, {-0.005, -0.005}, {-0.005, 0.005}, {-0.015, 0.005}});
        b.Polygon({{0.005, -0.005}, {0.015, -0.005}, {0.015, 0.005}, {0.005, 0.005}});
        b.Spacing(0.002);
        b.BlockLabel({-0.01, 0}, "Coil").BlockLabel({0.01, 0}, "Bar").BlockLabel({0, 0.02}, "Air");
        for (const double x : {-0.03, 0.03}) {
            b.EdgeLabel("Far", Examples::OnLineX(x));
            b.EdgeLabel("Far", Examples::OnLineY(x));
        }
        const auto sigma = static_cast<float>(kSigma);
        b.Data(CDataDoc::kAreaList, "Coil", AcMaterial(1.0f, 0.0f, 1.0f, true));
        b.Data(CDataDoc::kAreaList, "Bar",
               circuit ? AcMaterial(1.0f, sigma) : AcMaterial(1.0f, sigma, 2.0f, true));
        b.Data(CDataDoc::kAreaList, "Air", AcMaterial(1.0f, 0.0f));
        b.Data(CDataDoc::kEdgeList, "Far", AcPrescribed(0.0f));
        b.Mesh();
        if (circuit) {
            WireCircuit c;
            c.devices.emplace_back(CircuitCode::kCurrentSource, "I", "2", "0");
            c.devices.emplace_back(CircuitCode::kBlock, "Bar", "", "0");
            const std::string path = b.File(name + ".kcr");
            CFile file(path, CFile::modeCreate | CFile::modeWrite);
            WriteCircuitFile(file, 1, SeriesLoop(c));
            file.Close();
            b.Circuit(path);
        }
        return b.Write(name);
    };
    OpenedProblem coupled(build(true, "coupled"));
    coupled->m_fFrequency = 50;
    SolverSpaceEddy::Solver coupledSolver(&*coupled, nullptr);
    ASSERT_EQ(Run(coupledSolver, *coupled), 0) << coupled->m_SolveResult.GetText();
    OpenedProblem alone(build(false, "alone"));
    alone->m_fFrequency = 50;
    SolverSpaceEddy::Solver aloneSolver(&*alone, nullptr);
    ASSERT_EQ(Run(aloneSolver, *alone), 0) << alone->m_SolveResult.GetText();

    const std::vector<Complex> currents = coupledSolver.ConductorCurrents();
    ASSERT_EQ(currents.size(), 2u);
    EXPECT_NEAR(std::abs(currents[0] - 1.0), 0.0, 1e-6);
    EXPECT_NEAR(std::abs(currents[1] - 2.0), 0.0, 1e-6);
    // The bar's induced current is not small: the field's answer matters.
    EXPECT_GT(std::abs(coupledSolver.conductors[1].x - 2.0), 1e-3);
    ASSERT_EQ(coupledSolver.vertices.size(), aloneSolver.vertices.size());
    double largest = 0, worst = 0;
    for (std::size_t i = 0; i < aloneSolver.vertices.size(); ++i) {
        largest = std::max(largest, std::abs(aloneSolver.vertices[i].work));
        worst = std::max(worst,
                         std::abs(coupledSolver.vertices[i].work - aloneSolver.vertices[i].work));
    }
    EXPECT_LT(worst, 1e-4 * largest);

    // The file: header, the circuit block (two devices and three wires),
    // the conductor block (both conductors, in label order: their source
    // current densities), then 16 bytes a node.
    std::size_t nodes = 0;
    for (const auto& v : coupledSolver.vertices)
        nodes += (v.flags & SolverSpaceEddy::VertexNodeFlags::kLive) ? 1 : 0;
    for (const auto& e : coupledSolver.edges)
        if (e.flags & SolverSpaceEddy::SolverEdgeFlags::kLive) nodes += e.ChainCount();
    for (const auto& block : coupledSolver.blocks)
        if (block->flags & SolverSpaceEddy::AcBlockFlags::kLive) nodes += block->interior.size();
    const std::string path = ResultsPathOf(coupled->GetPathName()).str();
    EXPECT_EQ(std::filesystem::file_size(path), 44u + 4u + 5u * 16u + 2u * 8u + 16u * nodes);
    CFile file;
    ASSERT_TRUE(file.Open(path, CFile::modeRead));
    file.Seek(44 + 4 + 5 * 16, CFile::begin);
    for (const SolverSpaceEddy::AcConductor& c : coupledSolver.conductors) {
        float density[2];
        ASSERT_EQ(file.Read(density, 8), 8u);
        const Complex expected = c.x / c.area;
        EXPECT_FLOAT_EQ(density[0], static_cast<float>(expected.real()));
        EXPECT_FLOAT_EQ(density[1], static_cast<float>(expected.imag()));
    }
    // The coil's source density is its current over its area.
    EXPECT_NEAR(std::abs(coupledSolver.conductors[0].x - 1.0), 0.0, 1e-12);
}

}  // namespace
