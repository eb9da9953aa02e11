// The local field values' names, components, codes and trees, and the
// integral classes chosen by flags and problem kind.

#include "labeltool/engine/field_quantity_family.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "labeltool/engine/engine_globals.h"
#include "labeltool/engine/quantities.h"
#include "labeltool/engine/quantity_trees.h"
#include "labeltool/engine/tree_sink.h"

namespace {

// Records tree items as "indent text [data]" lines, and which were expanded.
class QuantityOutline : public TreeSink {
  public:
    // Handles are 1-based positions in insertion order, so the depth of item n sits at m_depth[n -
    // 1], and a parent must be kRoot or a handle returned earlier. A child is indented two spaces
    // more than its parent: code 1006 placed under a top-level item becomes "  X [1006]". The
    // image argument is dropped, so image choices do not show in these outlines.
    Item InsertItem(Item parent, const std::string& text, int, std::int64_t data) override {
        const int depth = parent == kRoot ? 0 : m_depth[static_cast<std::size_t>(parent - 1)] + 1;
        m_depth.push_back(depth);
        lines.push_back(std::string(static_cast<std::size_t>(2 * depth), ' ') + text + " [" +
                        std::to_string(data) + "]");
        return static_cast<Item>(m_depth.size());
    }
    // The recorded entry is the item's whole line, indent and code included, so a test has to
    // search for "  Current Density Apparent [48]" and not for the bare text.
    void Expand(Item item) override {
        expanded.push_back(lines[static_cast<std::size_t>(item - 1)]);
    }
    Item GetRootItem(int) const override { return kRoot; }
    // The lines at depth 0.
    std::vector<std::string> TopLines() const {
        std::vector<std::string> top;
        for (const auto& line : lines) {
            // rfind with start position 0 can match only at the front, which makes it a prefix
            // test for depth 1 or more.
            if (line.rfind("  ", 0) != 0) top.push_back(line);
        }
        return top;
    }
    std::vector<std::string> lines;
    std::vector<std::string> expanded;

  private:
    std::vector<int> m_depth;
};

// Sets the quantity family's problem kind and class for one test.
class QuantityKindScope {
  public:
    // The initialiser list reads both globals before the body overwrites them; saving them after
    // the assignments would lose the values to restore. Functions that take no kind argument, such
    // as FieldQuantityDisplayName, depend on what is set here.
    QuantityKindScope(int kind, int problemClass)
        : m_kind(g_nQuantityProblemType), m_class(g_nProblemClass) {
        g_nQuantityProblemType = kind;
        g_nProblemClass = problemClass;
    }
    // Restoring in the destructor also covers a failed ASSERT, which returns from the test early;
    // otherwise the kind would leak into later tests of the same process.
    ~QuantityKindScope() {
        g_nQuantityProblemType = m_kind;
        g_nProblemClass = m_class;
    }

  private:
    int m_kind;
    int m_class;
};

// Field codes are component * 1000 + quantity id: 2006 is component 2 of quantity 6 and 5010 is
// component 5 of quantity 10. Headings that stand for no value carry 0, which is why Field
// Gradient shows 0 while its components still name quantity 10.
TEST(FieldQuantityTree, StaticKindsInTheirOrder) {
    QuantityKindScope scope(0, 0);
    QuantityOutline electrostatics;
    FillFieldQuantityTree(electrostatics, 0);
    EXPECT_EQ(electrostatics.lines, (std::vector<std::string>{"Coordinates [0]",
                                                              "  X [1]",
                                                              "  Y [2]",
                                                              "  R [3]",
                                                              "  Phi [4]",
                                                              "Voltage [5]",
                                                              "Strength [6]",
                                                              "  X [1006]",
                                                              "  Y [2006]",
                                                              "Field Gradient [0]",
                                                              "  XX [1010]",
                                                              "  YY [2010]",
                                                              "  XY [3010]",
                                                              "  1 [4010]",
                                                              "  2 [5010]",
                                                              "Displacement [7]",
                                                              "  X [1007]",
                                                              "  Y [2007]",
                                                              "Energy Density [8]",
                                                              "Permittivity [9]"}));
    EXPECT_EQ(g_nQuantityProblemType, 0);

    QuantityOutline stress;
    FillFieldQuantityTree(stress, 4);
    EXPECT_EQ(stress.TopLines(),
              (std::vector<std::string>{"Coordinates [0]", "Stress [0]", "Strain [0]",
                                        "Failure criteria [0]", "Displacement [11]"}));
    const std::vector<std::string> stressItems = {"Stress [0]",
                                                  "  XX [1012]",
                                                  "  YY [2012]",
                                                  "  XY [3012]",
                                                  "  Principal Stress 1 [4012]",
                                                  "  Principal Stress 2 [5012]",
                                                  "  Principal Stress Z [6012]"};
    const auto at = std::find(stress.lines.begin(), stress.lines.end(), stressItems[0]);
    // Has to be an ASSERT: std::equal starts reading at this position, and going on with end()
    // would read past the list. The comparison then wants the seven lines to be consecutive.
    ASSERT_NE(at, stress.lines.end());
    EXPECT_TRUE(std::equal(stressItems.begin(), stressItems.end(), at));

    // Heat transfer has no energy density; current flow names its own.
    QuantityOutline heat;
    FillFieldQuantityTree(heat, 3);
    EXPECT_EQ(heat.TopLines(), (std::vector<std::string>{
                                   "Coordinates [0]", "Temperature [5]", "Temperature Gradient [6]",
                                   "Heat Flux Density [7]", "Thermal Conductivity [9]"}));
    QuantityOutline flow;
    FillFieldQuantityTree(flow, 5);
    EXPECT_EQ(flow.TopLines(),
              (std::vector<std::string>{"Coordinates [0]", "Potential [5]", "Strength [6]",
                                        "Current Density [7]", "Joule Heat Density [8]",
                                        "Resistivity [9]"}));
    // The same id gets its text from the kind: quantity 6 is Strength for kinds 0 and 5,
    // Temperature Gradient for kind 3 and Flux Density for kind 7. The transient list also puts
    // 43, 44 and 45 ahead of 9, so the order is not the numeric order of the codes.
    QuantityOutline transient;
    FillFieldQuantityTree(transient, 7);
    EXPECT_EQ(transient.TopLines(),
              (std::vector<std::string>{"Coordinates [0]", "Potential [5]", "Flux Density [6]",
                                        "Strength [7]", "Energy Density [8]",
                                        "Current Density Total [43]", "Joule Heat [44]",
                                        "Conductivity [45]", "Permeability [9]"}));
}

TEST(FieldQuantityTree, AcKindsGroupTheirModes) {
    QuantityKindScope scope(6, 0);
    QuantityOutline magnetics;
    FillFieldQuantityTree(magnetics, 6);
    EXPECT_EQ(magnetics.TopLines(),
              (std::vector<std::string>{"Coordinates [0]", "RMS Values [0]", "Average Values [0]",
                                        "Peak Values [0]", "Momentary Values at Given Phase [0]",
                                        "Complex Values [0]", "Scalar Values [0]"}));
    // The momentary group is the only one left closed.
    EXPECT_EQ(std::count(magnetics.expanded.begin(), magnetics.expanded.end(),
                         "Momentary Values at Given Phase [0]"),
              0);
    EXPECT_EQ(magnetics.expanded.size(), 5u);
    const std::vector<std::string> rms = {
        "RMS Values [0]",  "  Potential [27]", "  Flux Density [28]",
        "    X [1028]",    "    Y [2028]",     "  Strength [29]",
        "    X [1029]",    "    Y [2029]",     "  Current Density Total [30]",
        "    Eddy [1030]", "    Source [2030]"};
    const auto at = std::find(magnetics.lines.begin(), magnetics.lines.end(), rms[0]);
    ASSERT_NE(at, magnetics.lines.end());
    EXPECT_TRUE(std::equal(rms.begin(), rms.end(), at));
    const auto complex =
        std::find(magnetics.lines.begin(), magnetics.lines.end(), "  Complex Potential [20]");
    ASSERT_NE(complex, magnetics.lines.end());
    EXPECT_EQ(*(complex + 1), "    Phi [1020]");
    EXPECT_EQ(magnetics.lines.back(), "  Permeabilty [9]");

    QuantityOutline flow;
    // The scope still holds kind 6 here while the argument is 8. The result has six groups without
    // Complex Values, so the tree follows the argument and not the global left by the scope.
    FillFieldQuantityTree(flow, 8);
    EXPECT_EQ(flow.TopLines(),
              (std::vector<std::string>{"Coordinates [0]", "RMS Values [0]", "Average Values [0]",
                                        "Peak Values [0]", "Momentary Values at Given Phase [0]",
                                        "Scalar Values [0]"}));
    // The apparent current density's item is opened in its group.
    EXPECT_NE(
        std::find(flow.expanded.begin(), flow.expanded.end(), "  Current Density Apparent [48]"),
        flow.expanded.end());
    EXPECT_NE(std::find(flow.lines.begin(), flow.lines.end(), "  Displacement [51]"),
              flow.lines.end());
}

TEST(FieldQuantityTree, ValueTreeHoldsLocalValuesAndIntegrals) {
    QuantityKindScope scope(1, 1);
    QuantityOutline tree;
    FillValueTree(tree, 1, 1);
    EXPECT_EQ(tree.TopLines(),
              (std::vector<std::string>{"Local Values [0]", "Geometric Quantities [0]",
                                        "Physical Quantities [0]"}));
    // Indexes 1 and 6 are read directly, so a short tree has to stop the test. Index 6 follows
    // from the order: the heading is 0, Coordinates is 1 and its X, Y, R and Phi take 2 to 5,
    // which leaves 6 for the first quantity after them.
    ASSERT_GE(tree.lines.size(), 8u);
    EXPECT_EQ(tree.lines[1], "  Coordinates [0]");
    // An axisymmetric magnetostatic problem's potential is the flux function.
    EXPECT_EQ(tree.lines[6], "  Flux Function [5]");
}

TEST(FieldQuantityNames, NamesPrefixesAndPhases) {
    // The display text joins a mode prefix, a base name and a component suffix: id 28 with
    // component 1 gives "RMS", "Flux Density" and "X". Phase dependence belongs to the pair and
    // not to the id: 62 depends on the phase for component 1 but not for component 2.
    struct Row {
        const char* name;
        int kind;
        int problemClass;
        int id;
        int component;
        const char* display;
        bool dependsOnPhase;
    };
    const Row rows[] = {
        {"rms_flux_density_x", 6, 0, 28, 1, "RMS Flux Density X", false},
        {"average_joule_heat", 6, 0, 25, 0, "Average Joule Heat", false},
        {"peak_energy", 6, 0, 32, 0, "Peak Energy Density", false},
        {"momentary_potential", 6, 0, 39, 0, "Momentary Potential", true},
        {"momentary_current_part", 6, 0, 42, 2, "Momentary Current Density Source", true},
        {"rms_total_current", 6, 0, 30, 0, "RMS Current Density Total", false},
        {"principal_stress", 4, 0, 12, 4, "Principal Stress 1", false},
        {"stress_z", 4, 0, 12, 6, "Principal Stress Z", false},
        {"strain_xx", 4, 0, 13, 1, "Strain XX", false},
        {"field_gradient", 0, 0, 10, 5, "Field Gradient 2", false},
        {"electrostatic_strength", 0, 0, 6, 1, "Strength X", false},
        {"plane_magnetic_potential", 1, 0, 5, 0, "Potential", false},
        {"axisymmetric_flux_function", 7, 1, 5, 0, "Flux Function", false},
        {"ac_flow_displacement", 8, 0, 60, 2, "Momentary Displacement Y", true},
        {"ac_flow_rms_displacement", 8, 0, 51, 0, "RMS Displacement", false},
        {"circuit_current_at_phase", 6, 0, 62, 1, "Current At phase", true},
        {"circuit_current_re", 6, 0, 62, 2, "Current Re", false},
        {"circuit_impedance_phase", 6, 0, 64, 3, "Impedance Phi", false},
        {"coordinate_phi", 0, 0, 4, 0, "Phi", false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // The two calls below take just id and component, so kind and class reach them through the
        // globals. Id 5 shows it: "Potential" with kind 1 and class 0, "Flux Function" with kind 7
        // and class 1.
        QuantityKindScope scope(row.kind, row.problemClass);
        EXPECT_EQ(FieldQuantityDisplayName(row.id, row.component), row.display);
        EXPECT_EQ(FieldQuantityDependsOnPhase(row.id, row.component), row.dependsOnPhase);
    }
    // Names outside the kinds' lists and ids outside 1..67 are empty.
    EXPECT_EQ(FieldQuantityName(2, 8), "Energy Density");
    EXPECT_EQ(FieldQuantityName(0, 9), "");
    EXPECT_FALSE(IsFieldQuantityId(0));
    EXPECT_FALSE(IsFieldQuantityId(68));
    EXPECT_EQ(FieldQuantityBaseName(68), "");
}

TEST(FieldQuantityNames, GroupsImagesAndPlotIndexes) {
    QuantityKindScope scope(0, 0);
    EXPECT_TRUE(FieldQuantityIsGroup(10));
    EXPECT_TRUE(FieldQuantityIsGroup(12));
    EXPECT_FALSE(FieldQuantityIsGroup(11));
    EXPECT_EQ(FieldQuantityImage(12, 0), 15);
    EXPECT_EQ(FieldQuantityImage(12, 3), 4);
    EXPECT_EQ(FieldQuantityImage(20, 1), 19);
    EXPECT_EQ(FieldQuantityImage(62, 0), 31);
    EXPECT_EQ(FieldQuantityPlotIndex(6, 2), 3);  // the first field vector's Y line
    EXPECT_EQ(FieldQuantityPlotIndex(9, 0), 7);
    EXPECT_EQ(FieldQuantityPlotIndex(11, 2), 200);
    EXPECT_EQ(FieldQuantityPlotIndex(12, 1), 206);
    // -1 marks a quantity without a plot line; a caller has to test for it before using the result
    // as an index. Here a coordinate and a circuit current have none.
    EXPECT_EQ(FieldQuantityPlotIndex(1, 0), -1);
    EXPECT_EQ(FieldQuantityPlotIndex(65, 0), -1);
    EXPECT_EQ(FieldQuantityComponentCount(62), 5);
    EXPECT_EQ(FieldQuantityComponentCount(13), 6);
}

TEST(FieldQuantityNames, CodesNameTheirValues) {
    QuantityKindScope scope(0, 0);
    // The second argument is the kind to name for. 1028 splits as component 1 and id 28, while
    // 263215 further down is an integral code: 13 * 20000 + 3 * 1000 + 215, that is flags 13,
    // component 3 and integral 15.
    EXPECT_EQ(QuantityCodeDisplayName(1028, 6), "RMS Flux Density X");
    EXPECT_EQ(QuantityCodeDisplayName(1006, 0), "Strength X");
    EXPECT_EQ(QuantityCodeDisplayName(263215, 1), "Mechanical force Y");
    EXPECT_EQ(QuantityCodeDisplayName(MakeIntegralCode(0x9, 0, 5, 0), 0), "Electrical charge");
    // Codes that name nothing give an empty text instead of failing: -1 is negative and 99 would
    // be a quantity id above 67.
    EXPECT_EQ(QuantityCodeDisplayName(-1, 0), "");
    EXPECT_EQ(QuantityCodeDisplayName(99, 0), "");
    // Naming for another kind leaves the family's kind as it was.
    EXPECT_EQ(g_nQuantityProblemType, 0);
}

TEST(IntegralClasses, ChosenByFlagsAndKind) {
    struct Row {
        const char* name;
        int flags;
        int kind;
        IntegralClass expected;
    };
    // In these rows the 0x4 bit goes with the vector classes: 0x9 is a scalar, 0xd a vector. For
    // the AC kinds 6 and 8, 0x200 gives complex and 0x400 oscillating, but 0xa01, which also has
    // 0x800, stays scalar. The kind matters too: 0x412 is oscillating for kind 6 and scalar for
    // kind 7.
    const Row rows[] = {
        {"static_scalar", 0x9, 0, IntegralClass::scalar},
        {"static_vector_force", 0xd, 1, IntegralClass::vector},
        {"stress_lengthen", 0x5, 4, IntegralClass::vector},
        {"ac_geometric_scalar", 0xa01, 6, IntegralClass::scalar},
        {"ac_total_current", 0x212, 6, IntegralClass::complex},
        {"ac_joule_heat", 0x412, 6, IntegralClass::oscillating},
        {"ac_maxwell_force", 0x40d, 6, IntegralClass::oscillatingVector},
        {"ac_average_flux_density", 0x56, 6, IntegralClass::complexVector},
        {"ac_flow_charge", 0x201, 8, IntegralClass::complex},
        {"transient_joule_heat", 0x412, 7, IntegralClass::scalar},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(IntegralClassOf(row.flags, row.kind), row.expected);
    }
}

}  // namespace
