/*
 * Checks how quantities are looked up by key and by automation id, how their captions change with
 * the problem, and which trees are built from them. A key is component * 1000 + quantity id, and
 * the same numbers appear as item data in the trees. QuantityCatalogue() hands out one shared
 * object whose ProblemType and ProblemClass affect the captions, so a test that depends on them
 * holds a ProblemFacts guard while it reads. RecordingTree takes the place of the tree control and
 * keeps the inserted nodes for comparison.
 */
#include "addins/spectrel/quantity_catalogue.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

// Sets the shared problem facts for the life of a scope. It must be a named object, as a temporary
// would reset them at the end of its own statement. The destructor puts back 0 and not the earlier
// values, so an inner guard would also end the effect of an outer one.
struct ProblemFacts {
    ProblemFacts(int type, int problemClass) {
        QuantityCatalogue().ProblemType = type;
        QuantityCatalogue().ProblemClass = problemClass;
    }
    ~ProblemFacts() {
        QuantityCatalogue().ProblemType = 0;
        QuantityCatalogue().ProblemClass = 0;
    }
};

TEST(QuantityCatalogue, KeysGiveQuantityComponentLabelAndAutomationId) {
    // Type 4 matters for the last row: quantity 5 is called "Displacement" here but "Voltage"
    // under type 0.
    ProblemFacts facts(4, 0);
    struct Row {
        int key;
        const char* className;
        int component;
        const char* label;
        // -1 where the quantity has no automation id for this component, as for "Stress" as a
        // whole.
        int automationId;
    } rows[] = {
        {4012, "CStressSAQuantity", 4, "Principal Stress 1", 206},
        {6012, "CStressSAQuantity", 6, "Principal Stress Z", 208},
        {9013, "CStrainSAQuantity", 9, "Strain NT", 226},
        {12, "CStressSAQuantity", 0, "Stress", -1},
        {48, "CCurrentDensityQuantity", 0, "Current Density Total", 101},
        {1048, "CCurrentDensityQuantity", 1, "Current Density Eddy", 103},
        {2048, "CCurrentDensityQuantity", 2, "Current Density Source", 102},
        {1053, "CPowerDensityACQuantity", 1, "Power Active", 165},
        {53, "CPowerDensityACQuantity", 0, "Power", 165},
        {2052, "CJApparentQuantity", 2, "Current Density Apparent Y", 162},
        {15, "CVonMisesQuantity", 0, "von Mises Stress", 202},
        {5, "CPotentialQuantity", 0, "Displacement", 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.key);
        // -1 is no valid component, so the comparison below fails if FromKey leaves the output
        // untouched.
        int c = -1;
        const CLQuantity* q = QuantityCatalogue().FromKey(row.key, &c);
        ASSERT_NE(q, nullptr);
        EXPECT_STREQ(q->ClassName(), row.className);
        EXPECT_EQ(c, row.component);
        EXPECT_EQ(q->GetLabel(c), row.label);
        EXPECT_EQ(q->GetAutomationId(c), row.automationId);
        QuantitySelection s;
        // Key 6012 becomes 26012, whose component 26 is 6 modulo 20, so the selection has to come
        // back to 6012.
        s.SetKey(row.key + 20000);  // the component is taken modulo 20
        EXPECT_EQ(s.Key, row.key);
        EXPECT_EQ(s.Label, row.label);
        EXPECT_EQ(s.AutomationId, row.automationId);
    }
}

TEST(QuantityCatalogue, AutomationIdsMapBackToTheirQuantities) {
    struct Row {
        int automationId;
        int quantity;  // 0: none
        // Also checked when no quantity is found: the lookup must then return null and set the
        // component to 0, not leave the -1 it was given.
        int component;
    } rows[] = {
        {0, 5, 0},    {3, 6, 2},    {6, 7, 2},    {7, 9, 0},    {8, 8, 0},    {13, 10, 5},
        {15, 6, 4},   {17, 7, 4},   {102, 48, 2}, {103, 48, 1}, {108, 47, 2}, {113, 47, 4},
        {154, 50, 4}, {161, 52, 1}, {165, 53, 1}, {167, 53, 3}, {200, 11, 0}, {205, 18, 0},
        {206, 12, 4}, {214, 19, 0}, {225, 13, 8}, {228, 11, 4}, {105, 0, 0},  {-1, 0, 0},
        {229, 0, 0},  {18, 0, 0},   {163, 0, 0},  {1002, 0, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.automationId);
        int c = -1;
        const CLQuantity* q = QuantityCatalogue().FromAutomationId(row.automationId, &c);
        EXPECT_EQ(q ? q->Id() : 0, row.quantity);
        EXPECT_EQ(c, row.component);
    }
    // The inverse of every quantity's id column (165 names the AC power's
    // component 1 for its components 0 and 1).
    for (int id = 1; id < 1000; ++id) {
        // Walks the whole id range and skips the gaps, so a newly added quantity is covered
        // without a new row.
        const CLQuantity* q = QuantityCatalogue().Get(id);
        if (q == nullptr) continue;
        // Inclusive, because component 0 stands for the quantity as a whole and is not part of the
        // count.
        for (int c = 0; c <= q->GetComponentCount(); ++c) {
            const int a = q->GetAutomationId(c);
            if (a < 0) continue;
            SCOPED_TRACE(std::string(q->ClassName()) + " " + std::to_string(c));
            int back = -1;
            // Comparing pointers is enough, since the catalogue returns the same object for an id
            // on repeated calls.
            EXPECT_EQ(QuantityCatalogue().FromAutomationId(a, &back), q);
            EXPECT_EQ(back, a == 165 ? 1 : c);
        }
    }
}

TEST(QuantityCatalogue, OneObjectPerIdWhoseCaptionFollowsTheProblem) {
    // Fetched once before the loop and read under changing facts, which shows that the caption is
    // worked out when asked for and not stored when the object is made.
    const CLQuantity* grad = QuantityCatalogue().Get(6);
    ASSERT_NE(grad, nullptr);
    EXPECT_EQ(QuantityCatalogue().Get(6), grad);
    EXPECT_EQ(QuantityCatalogue().Get(1), nullptr);
    EXPECT_EQ(QuantityCatalogue().Get(1000), nullptr);
    EXPECT_EQ(QuantityCatalogue().Get(-5), nullptr);
    struct Row {
        // The class makes a difference in the two rows of type 1: the potential turns from
        // "Potential" into "Flux Function" while the gradient keeps its name.
        int type, problemClass;
        const char* grad;
        const char* potential;
    } rows[] = {
        {0, 0, "Strength", "Voltage"},
        {1, 0, "Flux Density", "Potential"},
        {1, 1, "Flux Density", "Flux Function"},
        {2, 0, "Gradient", "Temperature"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.grad);
        ProblemFacts facts(row.type, row.problemClass);
        EXPECT_EQ(grad->GetCaption(), row.grad);
        EXPECT_EQ(QuantityCatalogue().Get(5)->GetCaption(), row.potential);
    }
    // The guards of the loop have reset the type to 0 by now, so it is set afresh.
    ProblemFacts ac(6, 0);
    EXPECT_EQ(QuantityCatalogue().Get(8)->GetCaptionIndex(), 11);
    EXPECT_EQ(QuantityCatalogue().Get(8)->GetAutomationId(0), 8);
}

struct RecordingTree : QuantityTreeSink {
    struct Node {
        std::intptr_t parent;
        std::string text;
        int image, data;
    };
    std::vector<Node> nodes;
    std::intptr_t InsertNode(std::intptr_t parent, const std::string& text, int image,
                             int data) override {
        nodes.push_back({parent, text, image, data});
        // The handle is the node's position counted from 1, which keeps 0 free as the parent of
        // the roots. Node h is thus nodes[h - 1].
        return static_cast<std::intptr_t>(nodes.size());
    }
    // "text/data" of the nodes under `parent`, in order.
    std::vector<std::string> Children(std::intptr_t parent) const {
        std::vector<std::string> out;
        for (const Node& n : nodes)
            if (n.parent == parent) out.push_back(n.text + "/" + std::to_string(n.data));
        return out;
    }
};

TEST(QuantityCatalogue, TreesOfTheProblemTypes) {
    {
        // The problem type is given twice, to the catalogue for the captions and to
        // BuildValuesTree for the choice of nodes, and the two must agree.
        ProblemFacts facts(4, 0);
        RecordingTree tree;
        BuildValuesTree(tree, 4);
        EXPECT_EQ(tree.Children(0),
                  (std::vector<std::string>{"Stress/0", "Strain/0", "Failure criteria/0",
                                            "Displacement/11", "Temperature/19"}));
        EXPECT_EQ(tree.Children(1), (std::vector<std::string>{
                                        "XX/1012", "YY/2012", "XY/3012", "Principal Stress 1/4012",
                                        "Principal Stress 2/5012", "Principal Stress Z/6012",
                                        "N/7012", "T/8012", "NT/9012"}));
        // Two groups of one parent and nine children fill handles 1 to 20.
        const std::intptr_t folder = 21;  // after Stress and Strain with nine components each
        EXPECT_EQ(tree.nodes[folder - 1].image, 17);
        EXPECT_EQ(
            tree.Children(folder),
            (std::vector<std::string>{"Tresca Stress/14", "von Mises Stress/15", "Mohr Stress/16",
                                      "Prager Stress/17", "Tsai-Hill Index/18"}));
    }
    {
        ProblemFacts facts(0, 0);
        RecordingTree tree;
        BuildValuesTree(tree, 0);
        EXPECT_EQ(tree.Children(0), (std::vector<std::string>{
                                        "Voltage/5", "Strength/6", "Field Gradient/0",
                                        "Displacement/7", "Energy Density/8", "Permittivity/9"}));
        // The field gradient's node: item data 0, image 21, children 1010 ... 5010 with image 4.
        const auto& gradient = tree.nodes[1 + 5];
        EXPECT_EQ(gradient.image, 21);
        // Six nodes come before the field gradient, so index 6 above and handle 7 here are the
        // same node.
        EXPECT_EQ(tree.Children(7),
                  (std::vector<std::string>{"XX/1010", "YY/2010", "XY/3010", "1/4010", "2/5010"}));
    }
    {
        ProblemFacts facts(8, 0);
        RecordingTree tree;
        BuildValuesTree(tree, 8);
        const std::vector<std::string> roots = tree.Children(0);
        // Stops the test before roots[3] and roots[4] could be read past the end. Of these two,
        // Current Density carries data 0, while Power carries its own key 53.
        ASSERT_EQ(roots.size(), 5u);
        EXPECT_EQ(roots[3], "Current Density/0");
        EXPECT_EQ(roots[4], "Power/53");
    }
}

}  // namespace
