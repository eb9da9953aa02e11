// The solver-side netlist of a problem's circuit file: which problems load
// one, what is parsed (values of every element but wires and blocks, phases
// of sources in AC problems), a second load replacing the first, and an
// unreadable file reported with its reason.

#include "problem/circuit_netlist.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "circuit/circuit_file.h"
#include "platform/file.h"
#include "problem/problem_doc.h"
#include "tests/temp_dir.h"

namespace {

// Four elements end to end, 60 grid units apart, so each pin 1 lies on the next pin 0; the wire
// from (180,0) back to (0,0) closes the loop. The tests index this order: 0 source, 1 resistor, 2
// block, 3 wire.
std::vector<CircuitFileElement> Elements() {
    CircuitFileElement v =
        CircuitFileElement::Device(CircuitCode::kVoltageSource, "V", "5", {0, 0});
    // The source's third text is what the loaded netlist gives back as its phase, "30".
    v.third = "30";
    return {v, CircuitFileElement::Device(CircuitCode::kResistor, "R", "2*3", {60, 0}),
            CircuitFileElement::Device(CircuitCode::kBlock, "Coil", "1", {120, 0}),
            CircuitFileElement::Wire({180, 0}, {0, 0})};
}

class Netlist : public ::testing::Test {
  protected:
    // Writes the circuit file anew for each test; the local CFile goes out of scope when SetUp
    // returns, before a test body opens the same path.
    void SetUp() override {
        setenv("CALVORA_REGISTRY_ROOT", m_dir.File("registry").c_str(), 1);
        m_circuit = m_dir.File("loop.kcr");
        CFile file(m_circuit, CFile::modeCreate | CFile::modeWrite);
        WriteCircuitFile(file, 7, Elements());
    }
    // Puts the same existing circuit file in the circuit slot whatever the kind, so a difference
    // in what loads can come only from the kind.
    void Name(CProblemDoc& problem, int kind) {
        problem.MakeScratch();
        problem.m_nKind = kind;
        problem.SetFileName(kSlotCircuit, std::string_view(m_circuit));
    }
    test_support::TempDir m_dir;
    std::string m_circuit;
};

// ProblemCarriesCircuit and LoadForProblem must agree for each kind: 7 loads values only, 6 loads
// phases as well, 8 and 1 return false and leave the netlist empty.
TEST_F(Netlist, KindDecidesWhatLoads) {
    struct Row {
        int kind;
        bool loads;
        bool phases;
    };
    for (const Row row :
         {Row{7, true, false}, Row{6, true, true}, Row{8, false, false}, Row{1, false, false}}) {
        SCOPED_TRACE(row.kind);
        CProblemDoc problem;
        Name(problem, row.kind);
        EXPECT_EQ(ProblemCarriesCircuit(problem), row.loads);
        CircuitNetlist netlist;
        EXPECT_EQ(netlist.LoadForProblem(problem), row.loads) << netlist.LastError();
        EXPECT_EQ(netlist.valuesLoaded, row.loads);
        EXPECT_EQ(netlist.phasesLoaded, row.phases);
        if (!row.loads) {
            EXPECT_TRUE(netlist.elements.empty());
            continue;
        }
        // Fatal on a wrong size, since the checks below index up to element 3.
        ASSERT_EQ(netlist.elements.size(), 4u);
        EXPECT_EQ(netlist.elements[0].type, CircuitElementType::kVoltageSource);
        EXPECT_EQ(netlist.elements[0].phase, "30");
        EXPECT_EQ(netlist.elements[2].label, "Coil");
        EXPECT_EQ(netlist.elements[3].type, CircuitElementType::kWire);
        // Nodes from the pins: (0,0) 0, (60,0) 1, (120,0) 2, (180,0) 3.
        EXPECT_EQ(netlist.elements[1].node0, 1);
        EXPECT_EQ(netlist.elements[2].node1, 3);
        // The wire ends on the source's first pin, so it gets node 0 again and not a fifth number.
        EXPECT_EQ(netlist.elements[3].node1, 0);
        // Values parsed for the devices but blocks; wires and blocks keep a
        // default item.
        ASSERT_EQ(netlist.values.size(), 4u);
        EXPECT_FLOAT_EQ(netlist.values[0].CurrentValue(), 5.0f);
        // The text "2*3" is evaluated as an expression: 6.
        EXPECT_FLOAT_EQ(netlist.values[1].CurrentValue(), 6.0f);
        // The block carries the text "1", yet no formula is made from it.
        EXPECT_EQ(netlist.values[2].GetFormula(), nullptr);
        EXPECT_EQ(netlist.values[3].GetFormula(), nullptr);
        if (row.phases) {
            ASSERT_EQ(netlist.phases.size(), 4u);
            EXPECT_FLOAT_EQ(netlist.phases[0].CurrentValue(), 30.0f);
            // The phases run parallel to the elements, so the resistor has an entry too, but one
            // without a formula.
            EXPECT_EQ(netlist.phases[1].GetFormula(), nullptr);
        }
    }
}

// Sizes of 4 after two loads show replacement; appending would give 8.
TEST_F(Netlist, LoadingTwiceReplaces) {
    CircuitNetlist netlist;
    ASSERT_TRUE(netlist.LoadCircuit(m_circuit, true));
    ASSERT_TRUE(netlist.LoadCircuit(m_circuit, true));
    EXPECT_EQ(netlist.elements.size(), 4u);
    EXPECT_EQ(netlist.values.size(), 4u);
    EXPECT_EQ(netlist.phases.size(), 4u);
    netlist.Clear();
    EXPECT_TRUE(netlist.elements.empty());
    EXPECT_FALSE(netlist.valuesLoaded);
}

TEST_F(Netlist, UnreadableFileSaysWhy) {
    CircuitNetlist netlist;
    // A successful load comes first so that the failed one has contents to leave untouched.
    ASSERT_TRUE(netlist.LoadCircuit(m_circuit, false));
    // Missing file: false, the vectors keep what they held.
    EXPECT_FALSE(netlist.LoadCircuit(m_dir.File("none.kcr"), false));
    EXPECT_NE(netlist.LastError().find("none.kcr"), std::string::npos) << netlist.LastError();
    EXPECT_EQ(netlist.elements.size(), 4u);
    // A file of another kind.
    {
        // The inner scope ends the writer's life before the load below opens the file.
        CFile other(m_dir.File("other.kcr"), CFile::modeCreate | CFile::modeWrite);
        other.Write("KR 310xxxxxxxxxxxxx", 19);
    }
    EXPECT_FALSE(netlist.LoadCircuit(m_dir.File("other.kcr"), false));
    EXPECT_FALSE(netlist.LastError().empty());
}

}  // namespace
