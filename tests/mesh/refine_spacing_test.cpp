/*
 * Checks the pass that takes new spacings for a meshed model's vertices and edges and refines the
 * mesh by them. Each test meshes a unit square, opens a refinement step with Begin, sends
 * notifications to the pass and closes the step with FinishInnerNodes, after which the node
 * counter must agree with the records. Notifications carry one index: vertex k is -1 - k and edge
 * i is i. Vertices come before edges; indices may be skipped but must not go back.
 */
#include "mesh/refine_spacing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <vector>

#include "tests/mesh/mesher_test_support.h"

namespace {

using namespace mesher_test;
using MeshSpace::RefineSpacingPass;
using MeshSpace::MeshCommandId::kBuildAll;

class RefineSpacingTest : public MesherTest {
  protected:
    // A meshed unit square (vertex spacings from the automatic calculation).
    std::unique_ptr<CModelDocImpl> MeshedSquare() {
        // The build is checked with EXPECT because an ASSERT returns without a value, which does
        // not compile in a function that returns one.
        auto doc = NewModel();
        DrawPolygon(*doc, Rect(0, 0, 1, 1));
        EXPECT_TRUE(MeshSpace::RunMeshCommand(*doc, kBuildAll, ViewContext()));
        return doc;
    }
    // Opens the refinement step as the solve driver does (an operation
    // recorded and ended, then reopened by the consumer).
    static CModelDocImpl::InnerNodesConsumer* Begin(CModelDocImpl& doc) {
        // Nothing is edited in this operation; it is there for the consumer to reopen. Whoever
        // calls Begin must hand the consumer to FinishInnerNodes, which sets the pointer back to
        // null.
        doc.BeginOperation(Op("Refine"), ViewContext());
        doc.EndOperation();
        CModelDocImpl::InnerNodesConsumer* consumer = nullptr;
        doc.CreateInnerNodesConsumer(&consumer);
        return consumer;
    }
    // The position in this list gives the notification index: the first vertex is -1, the second
    // -2.
    static std::vector<maNode*> Vertices(CModelDocImpl& doc) {
        std::vector<maNode*> v;
        for (maNode& n : doc.nodes) v.push_back(&n);
        return v;
    }
    // The position in this list is the edge's notification index.
    static std::vector<maEdge*> Edges(CModelDocImpl& doc) {
        std::vector<maEdge*> v;
        for (maEdge& e : doc.edges) v.push_back(&e);
        return v;
    }
};

// A value is taken if it is smaller than the vertex's spacing or if the vertex has none, and is
// never stored below the pass's minimum.
TEST_F(RefineSpacingTest, VertexRule) {
    enum class Value { kHalf, kDouble, kBelowMinimum };
    struct Row {
        const char* name;
        bool zeroSpacing;  // the vertex has no spacing before the pass
        Value value;
        bool changes;
    } rows[] = {
        {"a smaller value is taken", false, Value::kHalf, true},
        {"a larger value leaves the vertex", false, Value::kDouble, false},
        {"a value below the minimum is raised to it", false, Value::kBelowMinimum, true},
        {"a vertex without spacing takes a larger value", true, Value::kDouble, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto doc = MeshedSquare();
        // The first vertex, which index -1 addresses below.
        maNode* v = Vertices(*doc)[0];
        const float before = v->spacing;
        ASSERT_GT(before, 0.0f);
        if (row.zeroSpacing) v->spacing = 0.0f;
        // Read before the pass exists, so a flag set by its constructor on an untouched vertex
        // would show as well.
        const uint16_t flagsBefore = v->flags;
        const int32_t nodesBefore = doc->meshNodeCount;
        CModelDocImpl::InnerNodesConsumer* consumer = Begin(*doc);
        ASSERT_NE(consumer, nullptr);
        // Held in an optional so that the pass can be ended while the step is still open, and its
        // marks looked for before the block is meshed again.
        std::optional<RefineSpacingPass> pass;
        pass.emplace(*doc, *consumer);
        // Half the spacing must itself lie above the minimum; otherwise the first row would be
        // raised too and miss its expected value.
        float value = before / 2;
        if (row.value == Value::kDouble) value = before * 2;
        if (row.value == Value::kBelowMinimum)
            value = static_cast<float>(pass->MinimumSpacing() / 10);
        const float values[] = {value};
        EXPECT_TRUE(pass->Notify(-1, values));
        if (!row.changes) {
            EXPECT_EQ(v->spacing, before);
            EXPECT_EQ(v->flags, flagsBefore);
        } else {
            // The minimum is cast to float, as the stored spacing is, because the comparison below
            // is exact.
            const float expected = row.value == Value::kBelowMinimum
                                       ? static_cast<float>(pass->MinimumSpacing())
                                       : value;
            EXPECT_EQ(v->spacing, expected);
            EXPECT_TRUE(v->HasFlag(FlagMark));
            EXPECT_TRUE(v->HasFlag(FlagFixedNode));
            EXPECT_TRUE(v->HasFlag(FlagUserSpacing));
        }
        // Every edge told its spacings as they stand: only the edges at a
        // changed vertex are laid out again.
        for (std::size_t i = 0; i < Edges(*doc).size(); ++i) {
            maEdge* e = Edges(*doc)[i];
            std::vector<float> same;
            // Copied first, since the pass may replace the edge's nodes while it reads the values.
            for (const auto& n : e->meshNodes) same.push_back(n.spacing);
            const std::size_t innerBefore = e->meshNodes.size();
            const bool atVertex = e->tips[0].node == v || e->tips[1].node == v;
            EXPECT_TRUE(pass->Notify(static_cast<int32_t>(i), same));
            if (!row.changes || !atVertex) {
                // Values equal to the present spacings ask for nothing, so an edge away from a
                // changed vertex keeps its nodes.
                EXPECT_EQ(e->meshNodes.size(), innerBefore);
            } else if (row.value != Value::kDouble) {
                // A finer end spacing needs more nodes even though the inner values are unchanged.
                // The row that takes a doubled value is left out, since a coarser spacing gives no
                // reason for growth.
                EXPECT_GT(e->meshNodes.size(), innerBefore);
            }
        }
        // The pass's work marks go with it.
        pass.reset();
        for (maNode* n : Vertices(*doc)) EXPECT_FALSE(n->HasFlag(FlagMark));
        for (maEdge* e : Edges(*doc)) EXPECT_FALSE(e->HasFlag(FlagMark));
        doc->FinishInnerNodes(&consumer);
        EXPECT_EQ(consumer, nullptr);
        // The node counter still counts what the records hold, and the block
        // is meshed again.
        EXPECT_EQ(doc->meshNodeCount, RecordNodeCount(*doc));
        EXPECT_EQ(CountMeshedBlocks(*doc), 1);
        if (row.changes && row.value != Value::kDouble) {
            EXPECT_GT(doc->meshNodeCount, nodesBefore);
        }
        // A step that changed no spacing must close with the same mesh size as the build.
        if (!row.changes) {
            EXPECT_EQ(doc->meshNodeCount, nodesBefore);
        }
        EXPECT_SOUND_MAP(*doc);
        // The pass is one undo step with the build before it.
        ASSERT_TRUE(doc->Undo());
        // The zero was written straight into the record, outside any operation, so that row makes
        // no claim about the spacing after Undo.
        if (!row.zeroSpacing) {
            EXPECT_EQ(Vertices(*doc)[0]->spacing, before);
        }
    }
}

// Each row is a sequence of notifications with the answer expected to each. The accepted first
// steps skip an index, -2 without -1 or edge 1 without 0, so it is going back that is refused, not
// a gap.
TEST_F(RefineSpacingTest, NotificationsOutOfOrderOrRangeChangeNothing) {
    // Comparisons with NaN are false, so a plain test for values of zero or less would let it
    // through; hence its own row.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Stand for the index one past the last vertex and edge of the model.
    constexpr int32_t kVertexPastEnd = -1000000, kEdgePastEnd = 1000000;
    struct Step {
        int32_t index;
        std::vector<float> values;
        bool accepted;
    };
    struct Row {
        const char* name;
        std::vector<Step> steps;
    } rows[] = {
        {"vertex index going back", {{-2, {1e-3f}, true}, {-1, {1e-3f}, false}}},
        {"vertex after an edge", {{0, {}, true}, {-1, {1e-3f}, false}}},
        {"edge index going back", {{1, {}, true}, {0, {}, false}}},
        {"vertex out of range", {{kVertexPastEnd, {1e-3f}, false}}},
        {"edge out of range", {{kEdgePastEnd, {}, false}}},
        {"vertex without a value", {{-1, {}, false}}},
        {"vertex value not a number", {{-1, {nan}, false}}},
        {"vertex value negative", {{-1, {-1.0f}, false}}},
        {"vertex value zero", {{-1, {0.0f}, false}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto doc = MeshedSquare();
        CModelDocImpl::InnerNodesConsumer* consumer = Begin(*doc);
        RefineSpacingPass pass(*doc, *consumer);
        // The square and the mesher's records.
        ASSERT_GE(pass.VertexCount(), 4u);
        ASSERT_GE(pass.EdgeCount(), 4u);
        const int32_t vertexCount = static_cast<int32_t>(pass.VertexCount());
        const int32_t edgeCount = static_cast<int32_t>(pass.EdgeCount());
        std::vector<float> spacings;
        for (maNode* v : Vertices(*doc)) spacings.push_back(v->spacing);
        for (Step step : row.steps) {
            // With 4 vertices the valid indices are -1 to -4, so the first one past the end is -5.
            if (step.index == kVertexPastEnd) step.index = -1 - vertexCount;
            if (step.index == kEdgePastEnd) step.index = edgeCount;
            // Edge steps carry as many values as the edge has inner nodes
            // (the edge's own spacings: no change).
            std::vector<float> values = step.values;
            // Tested after the replacement, so the index past the last edge does not reach the
            // lookup below.
            if (step.index >= 0 && step.index < edgeCount) {
                for (const auto& n : Edges(*doc)[step.index]->meshNodes)
                    values.push_back(n.spacing);
            }
            EXPECT_EQ(pass.Notify(step.index, values), step.accepted) << "index " << step.index;
        }
        // A refused notification changed no spacing (an accepted one of
        // 1 mm may have lowered its own vertex).
        const auto v = Vertices(*doc);
        for (std::size_t i = 0; i < v.size(); ++i) {
            bool accepted = false;
            for (const Step& step : row.steps)
                accepted |= step.accepted && step.index == -1 - static_cast<int32_t>(i);
            if (!accepted) {
                // An exact comparison also catches a stored NaN, which equals nothing.
                EXPECT_EQ(v[i]->spacing, spacings[i]) << "vertex " << i;
            }
        }
        doc->FinishInnerNodes(&consumer);
        EXPECT_EQ(doc->meshNodeCount, RecordNodeCount(*doc));
    }
}

TEST_F(RefineSpacingTest, EdgeWithFewerValuesThanInnerNodesIsRefused) {
    auto doc = MeshedSquare();
    CModelDocImpl::InnerNodesConsumer* consumer = Begin(*doc);
    RefineSpacingPass pass(*doc, *consumer);
    maEdge* e = Edges(*doc)[0];
    // More than one inner node, so that the list one short still holds a value and differs from
    // the case of no values at all.
    ASSERT_GT(e->meshNodes.size(), 1u);
    const std::size_t inner = e->meshNodes.size();
    const std::vector<float> tooFew(inner - 1, 1e-4f);
    EXPECT_FALSE(pass.Notify(0, tooFew));
    // The refusal must come before the edge is touched: a partial layout would change this count.
    EXPECT_EQ(e->meshNodes.size(), inner);
    doc->FinishInnerNodes(&consumer);
    EXPECT_EQ(doc->meshNodeCount, RecordNodeCount(*doc));
}

}  // namespace
