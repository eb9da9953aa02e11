// The coupled circuit without a field: netlists in memory, stepped the way
// the coupled solve steps a circuit that has no conductor (prepare, assemble,
// K^-1 of the right side, accept). RL and RC circuits against the exact
// backward-Euler sequence of their differential equations; contraction of
// wires and voltage sources; the refusals (shorted source, bad values,
// parts reached only through current sources); a capacitor of 0 as an open
// branch; a current source between two active junctions as a pure
// injection; splitting a block branch; the circuit block of a layer.

#include "solver/coupled_circuit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "base/binary_io.h"
#include "platform/file.h"
#include "problem/circuit_netlist.h"
#include "problem/results_file.h"
#include "solver/circuit_matrix.h"
#include "solver/solver.h"
#include "tests/temp_dir.h"

namespace {

using SolverSpace::CoupledCircuit;
using SolverSpace::SolverTextError;
namespace Type = CircuitElementType;

CircuitElementRecord Element(std::int32_t type, const char* label, const char* value, int n0,
                             int n1) {
    CircuitElementRecord r;
    r.type = type;
    r.label = label;
    r.value = value;
    r.node0 = n0;
    r.node1 = n1;
    return r;
}

// One time step of a circuit alone: what the coupled solve does when no
// conductor is bound (every response 0).
void StepAlone(CoupledCircuit& c, double t, double dt) {
    c.PrepareStep(t, dt);
    c.Assemble();
    for (SolverSpace::CircuitJunction* j : c.ActiveRing()) j->residual = j->rightSide;
    c.ApplyInverse();
    c.AcceptStep();
}

// Element values (voltage, current) of the last accepted step.
std::vector<std::pair<float, float>> Values(CoupledCircuit& c) { return c.LayerValues(); }

std::string MessageOf(const std::function<void()>& build) {
    try {
        build();
    } catch (const SolverTextError& e) {
        return e.what();
    }
    return {};
}

// L di/dt + R i = V with backward Euler: (L/dt + R) i_n = V + L/dt i_(n-1).
// RC: C dv/dt = (V - v) / R: (C/dt + 1/R) v_n = V/R + C/dt v_(n-1).
TEST(CoupledCircuit, RlAndRcFollowTheBackwardEulerSequence) {
    const double dt = 0.1;
    struct Row {
        const char* name;
        std::int32_t storage;   // inductor or capacitor
        std::size_t measured;   // the element whose current is the answer
        bool capacitorCurrent;  // RC: the current is V - v
    };
    const Row rows[] = {{"RL", Type::kInductor, 2, false}, {"RC", Type::kCapacitor, 2, true}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Source from node 0 to node 1 (node 1 at +V), R from 1 to 2, L or C
        // from 2 back to 0.
        const std::vector<CircuitElementRecord> netlist = {
            Element(Type::kVoltageSource, "V", "1", 0, 1),
            Element(Type::kResistor, "R", "1", 1, 2),
            Element(row.storage, "S", "1", 2, 0),
        };
        CoupledCircuit circuit(netlist, 1.0);
        double state = 0;  // i (RL) or v (RC)
        for (int n = 1; n <= 10; ++n) {
            SCOPED_TRACE(n);
            state = (1.0 + 10.0 * state) / 11.0;  // both equations, in i or in v
            StepAlone(circuit, n * dt, dt);
            const auto values = Values(circuit);
            const double expected = row.capacitorCurrent ? 1.0 - state : state;
            EXPECT_NEAR(values[row.measured].second, expected, 1e-6);
            // The same current through every element of the loop; the
            // source reports it from its contraction record.
            EXPECT_NEAR(values[0].second, values[1].second, 1e-6);
            EXPECT_NEAR(values[1].second, values[2].second, 1e-6);
            if (!row.capacitorCurrent) {
                const double quoted = n == 1 ? 0.090909 : n == 2 ? 0.173554 : 0.614457;
                if (n == 1 || n == 2 || n == 10) {
                    EXPECT_NEAR(values[2].second, quoted, 1e-6);
                }
            } else {
                // The capacitor's voltage is v; the source's voltage, without
                // its emf, is the potential difference of its nodes: -V.
                EXPECT_NEAR(values[2].first, state, 1e-6);
                EXPECT_NEAR(values[0].first, -1.0, 1e-6);
            }
        }
    }
}

TEST(CoupledCircuit, DepthScalesVoltagesAndImpedances) {
    // Lz = 2: a 1 ohm resistor is 0.5 inside, the source 0.5; the current
    // stays V / R and the written voltages are real voltages.
    const std::vector<CircuitElementRecord> netlist = {
        Element(Type::kVoltageSource, "V", "3", 0, 1),
        Element(Type::kResistor, "R1", "1", 1, 2),
        Element(Type::kResistor, "R2", "2", 2, 0),
    };
    CoupledCircuit circuit(netlist, 2.0);
    StepAlone(circuit, 0.1, 0.1);
    const auto values = Values(circuit);
    EXPECT_NEAR(values[1].second, 1.0, 1e-12);
    EXPECT_NEAR(values[1].first, 1.0, 1e-6);  // node 1 minus node 2
    EXPECT_NEAR(values[2].first, 2.0, 1e-6);
}

TEST(CoupledCircuit, WireBetweenSourceAndResistorIsContracted) {
    // V (0 -> 1), wire (1 -> 2), R (2 -> 0): the wire and the source are
    // contracted; every element reports the loop current V / R, the wire 0 V.
    const std::vector<CircuitElementRecord> netlist = {
        Element(Type::kVoltageSource, "V", "2", 0, 1),
        Element(Type::kWire, "", "", 1, 2),
        Element(Type::kResistor, "R", "4", 2, 0),
    };
    CoupledCircuit circuit(netlist, 1.0);
    EXPECT_EQ(circuit.contractions.size(), 2u);
    StepAlone(circuit, 0.1, 0.1);
    const auto values = Values(circuit);
    for (std::size_t i = 0; i < 3; ++i) EXPECT_NEAR(values[i].second, 0.5, 1e-12) << i;
    EXPECT_NEAR(values[1].first, 0.0, 1e-12);
    EXPECT_NEAR(values[2].first, 2.0, 1e-12);
}

TEST(CoupledCircuit, ZeroResistorAndInductorAreShorts) {
    for (const std::int32_t type : {Type::kResistor, Type::kInductor}) {
        SCOPED_TRACE(type);
        const std::vector<CircuitElementRecord> netlist = {
            Element(Type::kVoltageSource, "V", "1", 0, 1),
            Element(type, "Z", "0", 1, 2),
            Element(Type::kResistor, "R", "1", 2, 0),
        };
        CoupledCircuit circuit(netlist, 1.0);
        StepAlone(circuit, 0.1, 0.1);
        EXPECT_NEAR(Values(circuit)[2].second, 1.0, 1e-12);
    }
}

TEST(CoupledCircuit, ZeroCapacitorIsAnOpenBranch) {
    // A current source of 1 A into node 1, R = 2 to ground and C = 0 in
    // parallel: all current goes through R (a short would give 0 V).
    const std::vector<CircuitElementRecord> netlist = {
        Element(Type::kCurrentSource, "I", "1", 0, 1),
        Element(Type::kResistor, "R", "2", 1, 0),
        Element(Type::kCapacitor, "C", "0", 1, 0),
    };
    CoupledCircuit circuit(netlist, 1.0);
    EXPECT_TRUE(circuit.contractions.empty());
    for (int n = 1; n <= 3; ++n) StepAlone(circuit, 0.1 * n, 0.1);
    const auto values = Values(circuit);
    EXPECT_NEAR(values[1].first, 2.0, 1e-12);
    EXPECT_NEAR(values[1].second, 1.0, 1e-12);
    EXPECT_EQ(values[2].second, 0.0f);
    EXPECT_NEAR(values[2].first, 2.0, 1e-12);
}

TEST(CoupledCircuit, CurrentSourceBetweenActiveJunctionsOnlyInjects) {
    // I (1 -> 2) of 1 A, R1 from 1 to ground 0, R2 from 2 to ground 0:
    // node 1 at -1 V, node 2 at +1 V. Entered as a conductance, K would be
    // singular or the potentials wrong.
    const std::vector<CircuitElementRecord> netlist = {
        Element(Type::kResistor, "R1", "1", 1, 0),
        Element(Type::kResistor, "R2", "1", 2, 0),
        Element(Type::kCurrentSource, "I", "1", 1, 2),
    };
    CoupledCircuit circuit(netlist, 1.0);
    StepAlone(circuit, 0.1, 0.1);
    ASSERT_NE(circuit.Matrix(), nullptr);
    const auto& rows = circuit.ActiveRing();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(circuit.Matrix()->Entry(*rows[0], *rows[1]), 0.0);
    const auto values = Values(circuit);
    EXPECT_NEAR(values[0].first, -1.0, 1e-12);
    EXPECT_NEAR(values[1].first, 1.0, 1e-12);
    EXPECT_NEAR(values[2].first, -2.0, 1e-12);  // node 1 minus node 2
    EXPECT_NEAR(values[2].second, 1.0, 1e-12);
}

TEST(CoupledCircuit, SeparatePartsAndUnusedNodesGetTheirOwnGround) {
    // Part A: V and R on nodes 0, 1, 2. Node 3 is never used. Part B: I and R
    // on nodes 4 and 5.
    const std::vector<CircuitElementRecord> netlist = {
        Element(Type::kVoltageSource, "V", "1", 0, 1),
        Element(Type::kResistor, "RA", "2", 1, 2),
        Element(Type::kResistor, "RA2", "2", 2, 0),
        Element(Type::kCurrentSource, "I", "3", 4, 5),
        Element(Type::kResistor, "RB", "1", 5, 4),
    };
    CoupledCircuit circuit(netlist, 1.0);
    StepAlone(circuit, 0.1, 0.1);
    // Grounds: the junctions of nodes 0, 3 and 4; node 1 was contracted.
    EXPECT_FALSE(circuit.netNodes[0].junction->active);
    EXPECT_FALSE(circuit.netNodes[3].junction->active);
    EXPECT_FALSE(circuit.netNodes[4].junction->active);
    EXPECT_TRUE(circuit.netNodes[2].junction->active);
    EXPECT_TRUE(circuit.netNodes[5].junction->active);
    const auto values = Values(circuit);
    EXPECT_NEAR(values[1].second, 0.25, 1e-12);
    EXPECT_NEAR(values[4].first, 3.0, 1e-12);
}

TEST(CoupledCircuit, RefusalsNameTheElement) {
    struct Row {
        const char* name;
        std::vector<CircuitElementRecord> netlist;
        const char* expected;  // part of the message
    };
    const Row rows[] = {
        {"source shorted by a wire (wire first)",
         {Element(Type::kWire, "", "", 0, 1), Element(Type::kVoltageSource, "Vs", "1", 0, 1),
          Element(Type::kResistor, "R", "1", 1, 0)},
         "Vs"},
        {"source shorted by a wire (source first)",
         {Element(Type::kVoltageSource, "Vs", "1", 0, 1), Element(Type::kWire, "", "", 1, 0),
          Element(Type::kResistor, "R", "1", 1, 0)},
         "Vs"},
        {"two sources in parallel",
         {Element(Type::kVoltageSource, "V1", "1", 0, 1),
          Element(Type::kVoltageSource, "V2", "1", 0, 1), Element(Type::kResistor, "R", "1", 1, 0)},
         "V2"},
        {"negative resistor", {Element(Type::kResistor, "Rneg", "-1", 0, 1)}, "Rneg"},
        {"capacitor not a number", {Element(Type::kCapacitor, "Cx", "1/0", 0, 1)}, "Cx"},
        {"formula that does not parse", {Element(Type::kResistor, "Rp", "2*(", 0, 1)}, "Rp"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string message = MessageOf([&] { CoupledCircuit circuit(row.netlist, 1.0); });
        ASSERT_FALSE(message.empty());
        EXPECT_NE(message.find(row.expected), std::string::npos) << message;
    }
}

TEST(CoupledCircuit, WireLoopWithoutSourceIsSwitchedOff) {
    const std::vector<CircuitElementRecord> netlist = {
        Element(Type::kWire, "", "", 0, 1),
        Element(Type::kWire, "", "", 1, 0),
        Element(Type::kCurrentSource, "I", "1", 0, 2),
        Element(Type::kResistor, "R", "1", 2, 1),
    };
    CoupledCircuit circuit(netlist, 1.0);
    StepAlone(circuit, 0.1, 0.1);
    const auto values = Values(circuit);
    EXPECT_EQ(values[1].second, 0.0f);
    EXPECT_NEAR(values[3].second, 1.0, 1e-12);
}

TEST(CoupledCircuit, PartReachedOnlyThroughCurrentSourcesIsRefused) {
    // R between nodes 1 and 2, joined to ground 0 only through current
    // sources: the potential of that part is undetermined.
    const std::vector<CircuitElementRecord> netlist = {
        Element(Type::kCurrentSource, "I1", "1", 0, 1),
        Element(Type::kResistor, "R", "1", 1, 2),
        Element(Type::kCurrentSource, "I2", "1", 2, 0),
    };
    CoupledCircuit circuit(netlist, 1.0);
    const std::string message = MessageOf([&] { StepAlone(circuit, 0.1, 0.1); });
    EXPECT_NE(message.find("circuit node"), std::string::npos) << message;
}

TEST(CoupledCircuit, TimeFormulasOfSourcesAreEvaluatedEachStep) {
    // V = 10 t across R = 2: I = 5 t.
    const std::vector<CircuitElementRecord> netlist = {
        Element(Type::kVoltageSource, "V", "10*t", 0, 1),
        Element(Type::kResistor, "R", "2", 1, 0),
    };
    CoupledCircuit circuit(netlist, 1.0);
    for (int n = 1; n <= 3; ++n) {
        StepAlone(circuit, 0.5 * n, 0.5);
        EXPECT_NEAR(Values(circuit)[1].second, 5 * 0.5 * n, 1e-12);
    }
    // A step of length 0 has no companion model.
    EXPECT_FALSE(MessageOf([&] { circuit.PrepareStep(1.5, 0.0); }).empty());

    // A source whose value has no finite value at a step fails naming it.
    const std::vector<CircuitElementRecord> pole = {
        Element(Type::kCurrentSource, "Ipole", "1/(t-0.2)", 0, 1),
        Element(Type::kResistor, "R", "2", 1, 0),
    };
    CoupledCircuit poleCircuit(pole, 1.0);
    StepAlone(poleCircuit, 0.1, 0.1);
    EXPECT_NEAR(Values(poleCircuit)[1].second, -10.0, 1e-5);
    const std::string message = MessageOf([&] { poleCircuit.PrepareStep(0.2, 0.1); });
    EXPECT_NE(message.find("Ipole"), std::string::npos) << message;
}

TEST(CoupledCircuit, SplitBranchMakesASeriesChain) {
    const std::vector<CircuitElementRecord> netlist = {
        Element(Type::kVoltageSource, "V", "1", 0, 1),
        Element(Type::kBlock, "Coil", "", 1, 0),
    };
    CoupledCircuit circuit(netlist, 1.0);
    SolverSpace::CircuitBranch* block = circuit.FindBranchByLabel("COIL");
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(circuit.FindBranchByLabel("Coils"), nullptr);
    const auto pieces = circuit.SplitBranch(*block, 3);
    ASSERT_EQ(pieces.size(), 3u);
    EXPECT_EQ(circuit.junctions.size(), 4u);  // two nets, two new junctions
    EXPECT_EQ(pieces[0]->end[1], pieces[1]->end[0]);
    EXPECT_EQ(pieces[1]->end[1], pieces[2]->end[0]);
    EXPECT_EQ(pieces[2]->end[1], circuit.netNodes[0].junction);
    // Three equal pieces of 1 each: one current V / 3 through all.
    for (auto* piece : pieces) piece->impedance = 1.0;
    StepAlone(circuit, 0.1, 0.1);
    for (auto* piece : pieces) EXPECT_NEAR(piece->current, 1.0 / 3, 1e-12);
    EXPECT_NEAR(Values(circuit)[0].second, 1.0 / 3, 1e-7);  // written as f32
}

TEST(CoupledCircuit, WriteLayerWritesTheBlockAndRefusesNonFiniteValues) {
    test_support::TempDir dir;
    const std::vector<CircuitElementRecord> netlist = {
        Element(Type::kCurrentSource, "I", "2", 0, 1),
        Element(Type::kResistor, "R", "3", 1, 0),
    };
    CoupledCircuit circuit(netlist, 1.0);
    StepAlone(circuit, 0.1, 0.1);
    const std::string path = dir.File("block.bin");
    {
        CFile file(path, CFile::modeCreate | CFile::modeWrite);
        circuit.WriteLayer(file);
    }
    {
        CFile file(path, CFile::modeRead);
        BinaryReader reader(file);
        const CircuitValues values = ReadCircuitBlock(reader, 10);
        ASSERT_EQ(values.size(), 2u);
        EXPECT_FLOAT_EQ(values[0].second, 2.0f);
        EXPECT_FLOAT_EQ(values[1].first, 6.0f);
        EXPECT_EQ(reader.BytesRemaining(), 0u);
    }
    circuit.branches[1].current = std::nan("");
    EXPECT_THROW(circuit.LayerValues(), SolverSpace::SolverMessageError);
}

}  // namespace
