// Moving the selection in place: accepted moves against closed forms with
// the planar map kept sound, refused moves giving back the model exactly
// (snapshot compare) with the check that refused them, and undo and redo of
// a move byte for byte.

#include "model/move_selection.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "model/model_doc.h"
#include "model/model_records.h"
#include "model/transforms.h"
#include "model/undo.h"
#include "tests/model/model_edit_fixture.h"
#include "tests/model/undo_fixtures.h"

namespace {

using namespace undo_test;
using model_edit_test::BlockLeftOf;
using model_edit_test::ClearMarks;
using model_edit_test::E;
using model_edit_test::EdgeBetween;
using model_edit_test::kPi;
using model_edit_test::kPick;
using model_edit_test::Params;
using model_edit_test::V;

// Compares the fault text with an empty string rather than testing a flag, so a failing check
// prints which faults were found. Being a macro, it reports the line of the calling test.
#define EXPECT_SOUND_MAP(doc) EXPECT_EQ(FaultText(PlanarMapFaults(doc)), "")

// An automation context that may show messages.
EditContext MoveInteractive() {
    // The interactive flag matters here: the refused moves below expect a message box under this
    // context, while the batch context expects none.
    EditContext c;
    c.interactive = 1;
    c.grouping = 1;
    return c;
}

// Records the message boxes shown while it lives.
class MessageSpy {
  public:
    // The hook is global and captures this object's address, so the spy must stay alive and in
    // place for as long as the hook is set.
    MessageSpy() {
        GetModelHooks().messageBox = [this](int id, const std::string&, int) {
            ids.push_back(id);
            return 1;
        };
    }
    // Resets the hook to empty instead of restoring an earlier one, so use one spy at a time; an
    // inner spy would end the recording of an outer one.
    ~MessageSpy() { GetModelHooks().messageBox = nullptr; }
    std::vector<int> ids;
};

// A counterclockwise polygon; answers its vertices.
std::vector<maNode*> PolygonNodes(CModelDocImpl& doc, const std::vector<FloatPoint>& points) {
    std::vector<maNode*> v;
    for (const FloatPoint& p : points) v.push_back(V(doc, p.x, p.y));
    // The modulo closes the ring: with four points the last edge runs from vertex 3 to vertex 0.
    // Each edge follows the order of the points, so a counterclockwise list puts the interior on
    // the left, which the callers' BlockLeftOf(v[0], v[1]) relies on.
    for (std::size_t i = 0; i < v.size(); ++i) E(doc, v[i], v[(i + 1) % v.size()]);
    return v;
}

// ---------------------------------------------------------------------------
// Accepted moves

TEST(MoveSelection, TranslatedBlockMovesAloneAndUndoes) {
    auto doc = NewModel();
    const auto a = PolygonNodes(*doc, {{0, 0}, {1, 0}, {1, 1}, {0, 1}});
    const auto b = PolygonNodes(*doc, {{5, 0}, {6, 0}, {6, 1}, {5, 1}});
    const EditContext context = ViewContext();
    doc->SetBlockSelected(BlockLeftOf(*doc, a[0], a[1]), true, context);
    ClearMarks(*doc);
    // Built outside the history: undo goes back to an unmodified model.
    doc->SetModifiedFlag(false);

    const std::string before = Snapshot(*doc);
    // The move runs inside a lambda, so its result comes out through this captured variable. It
    // starts false, so a lambda that never ran would fail the assertion too.
    bool done = false;
    InOperation(
        *doc, context,
        [&] { done = doc->TransformSelection(Params(kTransformTranslate, 2, 3, 0), context); },
        std::make_unique<MoveOperation>());
    ASSERT_TRUE(done) << LastMoveRefusal();
    EXPECT_EQ(LastMoveRefusal(), "");
    const float moved[4][2] = {{2, 3}, {3, 3}, {3, 4}, {2, 4}};
    for (int i = 0; i < 4; ++i) {
        // Exact comparison is fair because these small whole numbers have exact float values. The
        // image covers x 2 to 3 and y 3 to 4, clear of the second square, so no collision check
        // has cause to refuse it.
        EXPECT_EQ(a[i]->x, moved[i][0]);
        EXPECT_EQ(a[i]->y, moved[i][1]);
    }
    EXPECT_EQ(b[0]->x, 5.0f);
    EXPECT_EQ(b[2]->y, 1.0f);
    EXPECT_SOUND_MAP(*doc);

    // Taken before the undo, so that redo is measured against the state the move itself produced.
    const std::string after = Snapshot(*doc);
    ASSERT_TRUE(doc->Undo());
    EXPECT_EQ(Snapshot(*doc), before);
    ASSERT_TRUE(doc->Redo());
    EXPECT_EQ(Snapshot(*doc), after);
    EXPECT_SOUND_MAP(*doc);
}

TEST(MoveSelection, RotatedBlockWithArcKeepsItsShape) {
    auto doc = NewModel();
    maNode* a = V(*doc, 0, 0);
    maNode* b = V(*doc, 2, 0);
    maNode* c = V(*doc, 2, 2);
    maNode* d = V(*doc, 0, 2);
    E(*doc, a, b);
    E(*doc, b, c);
    E(*doc, c, d, kPi / 3);  // bulges upward
    E(*doc, d, a);
    const EditContext context = ViewContext();
    doc->SetBlockSelected(BlockLeftOf(*doc, a, b), true, context);
    maEdge* arc = EdgeBetween(*doc, c, d);
    ASSERT_NE(arc, nullptr);
    // Radius and centre are copied before the move because the same edge object is read again
    // afterwards. With chord 2 and sweep 60 degrees the radius is 2 and the centre about (1,
    // 0.268), below the top edge.
    const float radius = arc->radius;
    const FloatPoint centre = arc->Centre();

    // Reset first, so that the true value expected below must come from the move and not from
    // building the scene.
    doc->topologyChanged = false;
    ASSERT_TRUE(doc->TransformSelection(Params(kTransformRotate, 1, 1, kPi / 2), context));
    EXPECT_TRUE(doc->topologyChanged);
    // A quarter turn about (1, 1): (x, y) goes to (2 - y, x).
    const maNode* corners[4] = {a, b, c, d};
    const float image[4][2] = {{2, 0}, {2, 2}, {0, 2}, {0, 0}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(corners[i]->x, image[i][0], 1e-6);
        EXPECT_NEAR(corners[i]->y, image[i][1], 1e-6);
    }
    // A rotation leaves lengths alone, so the radius must be bit for bit the old one. The centre
    // passes through sine and cosine and gets a tolerance; it goes from about (1, 0.268) to
    // (1.732, 1).
    EXPECT_EQ(arc->radius, radius);
    EXPECT_NEAR(arc->centreX, 2 - centre.y, 1e-6);
    EXPECT_NEAR(arc->centreY, centre.x, 1e-6);
    EXPECT_NEAR(arc->SweepAngle(), kPi / 3, 1e-6);
    ClearMarks(*doc);
    EXPECT_SOUND_MAP(*doc);
}

TEST(MoveSelection, ScalingDoublesSpacingsAndRadiiAndScalesBack) {
    auto doc = NewModel();
    maNode* a = V(*doc, 0, 0);
    maNode* b = V(*doc, 2, 0);
    maNode* c = V(*doc, 1, 2);
    E(*doc, a, b);
    E(*doc, b, c, kPi / 4);
    E(*doc, c, a);
    for (maNode* v : {a, b, c}) {
        v->flags |= FlagUserSpacing;
        v->spacing = 0.125f;
    }
    const EditContext context = ViewContext();
    doc->SetBlockSelected(BlockLeftOf(*doc, a, b), true, context);
    maEdge* arc = EdgeBetween(*doc, b, c);
    const float radius = arc->radius;
    const FloatPoint centre = arc->Centre();

    // Scales by 2 about (1, 0): x becomes 1 + 2(x - 1) and y becomes 2y, so a goes to (-1, 0), b
    // to (3, 0) and c to (1, 4). Spacings and radii are lengths and double as well, while the
    // sweep is an angle and stays.
    ASSERT_TRUE(doc->TransformSelection(Params(kTransformScale, 1, 0, 2.0), context));
    EXPECT_EQ(b->x, 3.0f);
    EXPECT_EQ(c->y, 4.0f);
    for (maNode* v : {a, b, c}) EXPECT_EQ(v->spacing, 0.25f);
    EXPECT_EQ(arc->radius, 2 * radius);
    EXPECT_NEAR(arc->centreX, 1 + 2 * (centre.x - 1), 1e-6);
    EXPECT_NEAR(arc->centreY, 2 * centre.y, 1e-6);
    EXPECT_NEAR(arc->SweepAngle(), kPi / 4, 1e-6);
    ClearMarks(*doc);
    EXPECT_SOUND_MAP(*doc);

    // The selection survives the first move, so the inverse factor applies to the same block
    // without selecting again. Factors 2 and 0.5 are powers of two, which lets the corners,
    // spacings and radius be compared exactly after the round trip.
    ASSERT_TRUE(doc->TransformSelection(Params(kTransformScale, 1, 0, 0.5), context));
    EXPECT_EQ(a->x, 0.0f);
    EXPECT_EQ(b->x, 2.0f);
    EXPECT_EQ(c->x, 1.0f);
    EXPECT_EQ(c->y, 2.0f);
    for (maNode* v : {a, b, c}) EXPECT_EQ(v->spacing, 0.125f);
    EXPECT_EQ(arc->radius, radius);
    EXPECT_NEAR(arc->centreX, centre.x, 1e-6);
    EXPECT_NEAR(arc->centreY, centre.y, 1e-6);
    ClearMarks(*doc);
    EXPECT_SOUND_MAP(*doc);
}

TEST(MoveSelection, OneMovedEndKeepsTheArcsSweep) {
    auto doc = NewModel();
    maNode* a = V(*doc, 0, 0);
    maNode* b = V(*doc, 2, 0);
    E(*doc, a, b, kPi / 2);
    const EditContext context = ViewContext();
    // Only b is selected, so the arc cannot be carried along rigidly and has to be refitted to its
    // new chord. It starts with chord 2, radius √2 and centre (1, 1).
    doc->SetVertexSelected(b, true, context);
    ASSERT_TRUE(doc->TransformSelection(Params(kTransformTranslate, 1, 0, 0), context));
    maEdge* arc = EdgeBetween(*doc, a, b);
    EXPECT_EQ(b->x, 3.0f);
    EXPECT_EQ(a->x, 0.0f);
    // Chord 3, sweep 90 degrees: radius 3/√2, centre on the chord's bisector
    // at half the chord (cot 45° = 1) to its left.
    EXPECT_NEAR(arc->SweepAngle(), kPi / 2, 1e-6);
    EXPECT_NEAR(arc->radius, 3 / std::sqrt(2.0), 1e-6);
    EXPECT_NEAR(arc->centreX, 1.5, 1e-6);
    EXPECT_NEAR(arc->centreY, 1.5, 1e-6);
    ClearMarks(*doc);
    EXPECT_SOUND_MAP(*doc);
}

TEST(MoveSelection, MeshedBlockTakesItsMeshAlong) {
    auto doc = NewModel();
    const auto a = PolygonNodes(*doc, {{0, 0}, {4, 0}, {4, 4}, {0, 4}});
    maArea* block = BlockLeftOf(*doc, a[0], a[1]);
    ASSERT_NE(block->cache, nullptr);
    block->flags |= FlagMesh;
    // The mesh is faked by putting one interior and one boundary node straight into the block's
    // cache, which is why the cache is asserted first. Both must shift by the same (10, -1) as the
    // corners, and the mesh flag must survive.
    miNode* inner = block->cache->meshNodes.Allocate();
    inner->x = 1.5f;
    inner->y = 2.5f;
    miNode* boundary = block->cache->boundaryNodes.Allocate();
    boundary->x = 4.0f;
    boundary->y = 0.0f;
    const EditContext context = ViewContext();
    doc->SetBlockSelected(block, true, context);

    ASSERT_TRUE(doc->TransformSelection(Params(kTransformTranslate, 10, -1, 0), context));
    EXPECT_TRUE(block->HasFlag(FlagMesh));
    EXPECT_EQ(inner->x, 11.5f);
    EXPECT_EQ(inner->y, 1.5f);
    EXPECT_EQ(boundary->x, 14.0f);
    EXPECT_EQ(boundary->y, -1.0f);
    EXPECT_EQ(a[0]->x, 10.0f);
}

// A mirror reverses orientation, which gets a block refused in the table below. A lone vertex
// bounds nothing that could be reversed, so it passes: x = 3 goes to 2 - 3 = -1 and y stays 1.
TEST(MoveSelection, MirroredLoneVertexIsAccepted) {
    auto doc = NewModel();
    maNode* v = V(*doc, 3, 1);
    const EditContext context = ViewContext();
    doc->SetVertexSelected(v, true, context);
    // The vertical line x = 1.
    ASSERT_TRUE(doc->TransformSelection(Params(kTransformMirror, 1, 0, kPi / 2), context));
    EXPECT_NEAR(v->x, -1.0, 1e-6);
    EXPECT_NEAR(v->y, 1.0, 1e-6);
    ClearMarks(*doc);
    EXPECT_SOUND_MAP(*doc);
}

// ---------------------------------------------------------------------------
// Refused moves

struct RefusedRow {
    const char* name;
    // Builds the scene and selects what moves; answers the parameters.
    std::function<TransformParameters(CModelDocImpl&, const EditContext&)> build;
    // Compared for equality with LastMoveRefusal(), so a row fails if the move is refused by a
    // different check from the one it was built for.
    const char* refusal;
};

TEST(MoveSelection, RefusedMovesGiveTheModelBackExactly) {
    const RefusedRow rows[] = {
        {"vertex onto a vertex",
         [](CModelDocImpl& doc, const EditContext& c) {
             doc.SetVertexSelected(V(doc, 0, 0), true, c);
             V(doc, 5, 5);
             return Params(kTransformTranslate, 5, 5, 0);
         },
         "node<->node"},
        {"vertex onto an edge",
         [](CModelDocImpl& doc, const EditContext& c) {
             PolygonNodes(doc, {{0, 0}, {1, 0}, {1, 1}, {0, 1}});
             // The vertex lands on (0.5, 0), in the middle of the bottom edge and away from both
             // its ends, so the vertex-to-vertex check has nothing to find.
             doc.SetVertexSelected(V(doc, 0.5, -1), true, c);
             return Params(kTransformTranslate, 0, 1, 0);
         },
         "node<->edge"},
        {"dangling edge across the block's boundary",
         [](CModelDocImpl& doc, const EditContext& c) {
             PolygonNodes(doc, {{0, 0}, {4, 0}, {4, 4}, {0, 4}});
             maNode* p = V(doc, 1, 1);
             maNode* q = V(doc, 3, 1);
             E(doc, p, q);
             // q goes to (3, 5) while p stays at (1, 1). The stretched edge cuts the top side y =
             // 4 at x = 2.5, well inside that side.
             doc.SetVertexSelected(q, true, c);
             return Params(kTransformTranslate, 0, 4, 0);
         },
         "edge<->edge"},
        {"block turned inside out",
         [](CModelDocImpl& doc, const EditContext& c) {
             const auto t = PolygonNodes(doc, {{0, 0}, {2, 0}, {0, 2}});
             // The apex moves from (0, 2) to (0, -2). No edges cross in the result, but the
             // corners now run clockwise: twice the signed area goes from 4 to -4.
             doc.SetVertexSelected(t[2], true, c);
             return Params(kTransformTranslate, 0, -4, 0);
         },
         "area<->area"},
        {"lone vertex leaves its block",
         [](CModelDocImpl& doc, const EditContext& c) {
             PolygonNodes(doc, {{0, 0}, {2, 0}, {2, 2}, {0, 2}});
             // The destination (6, 1) touches no vertex and no edge, so the only thing wrong is
             // that the vertex no longer lies in the block that held it.
             doc.SetVertexSelected(V(doc, 1, 1), true, c);
             return Params(kTransformTranslate, 5, 0, 0);
         },
         "area<->node"},
        {"block mirrored in place",
         [](CModelDocImpl& doc, const EditContext& c) {
             const auto t = PolygonNodes(doc, {{0, 0}, {2, 0}, {0, 2}});
             doc.SetBlockSelected(BlockLeftOf(doc, t[0], t[1]), true, c);
             // Mirroring in x = 5 gives (10, 0), (8, 0) and (10, 2), far from the old place and
             // free of collisions. The reversed direction of the boundary alone causes the
             // refusal.
             return Params(kTransformMirror, 5, 0, kPi / 2);
         },
         "area<->area"},
        {"scaling by zero",
         [](CModelDocImpl& doc, const EditContext& c) {
             // There is no second vertex to collide with, so this row shows that a collapsing
             // scale is refused even for a single vertex.
             doc.SetVertexSelected(V(doc, 1, 1), true, c);
             return Params(kTransformScale, 0, 0, 0.0);
         },
         "node<->node"},
        {"edges swept across each other at a vertex",
         [](CModelDocImpl& doc, const EditContext& c) {
             // The vertex goes from inside the triangle of its three neighbours to (-1, -0.2). The
             // straight edges still meet only at the vertex, yet their counterclockwise order
             // around it changes from (0, 1), (0, 0), (1, 0) to (0, 1), (1, 0), (0, 0). A check
             // for crossings in the final picture alone would miss this.
             maNode* v = V(doc, 0.2, 0.2);
             E(doc, v, V(doc, 0, 0));
             E(doc, v, V(doc, 1, 0));
             E(doc, v, V(doc, 0, 1));
             doc.SetVertexSelected(v, true, c);
             return Params(kTransformTranslate, -1.2f, -0.4f, 0);
         },
         "edge<->edge"},
    };
    for (const RefusedRow& row : rows) {
        SCOPED_TRACE(row.name);
        auto doc = NewModel();
        const EditContext context = MoveInteractive();
        const TransformParameters parameters = row.build(*doc, context);
        // Marks are cleared before both snapshots, so leftovers from building or checking do not
        // count as a difference in the model.
        ClearMarks(*doc);
        EXPECT_SOUND_MAP(*doc);
        const std::string before = Snapshot(*doc);

        // Created after the scene is built, so only messages from the move are recorded, and
        // destroyed at the end of each row, so the next one starts with an empty list.
        MessageSpy spy;
        EXPECT_FALSE(doc->TransformSelection(parameters, context));
        EXPECT_EQ(LastMoveRefusal(), row.refusal);
        EXPECT_EQ(spy.ids, std::vector<int>{32845});
        ClearMarks(*doc);
        EXPECT_EQ(Snapshot(*doc), before);
    }
}

TEST(MoveSelection, RefusedAutomationMoveClearsTheSelectionOnly) {
    auto doc = NewModel();
    const EditContext context = BatchContext();
    maNode* v = V(*doc, 0, 0);
    V(*doc, 5, 5);
    doc->SetVertexSelected(v, true, context);
    // Confirms that the counter was raised by the selection; otherwise the zero expected after the
    // refusal would prove nothing.
    ASSERT_EQ(doc->selectedInShapes[0], 1);
    MessageSpy spy;
    EXPECT_FALSE(doc->TransformSelection(Params(kTransformTranslate, 5, 5, 0), context));
    EXPECT_TRUE(spy.ids.empty());
    EXPECT_EQ(doc->selectedInShapes[0], 0);
    EXPECT_FALSE(v->HasFlag(FlagShapeSelected));
    EXPECT_EQ(v->x, 0.0f);
    EXPECT_EQ(v->y, 0.0f);
}

TEST(MoveSelection, MoveByParametersConvertsTheDisplayPoint) {
    auto doc = NewModel();
    maNode* v = V(*doc, 0.5, 0.25);
    doc->coordinates.lengthUnit = 1;  // millimetre
    const EditContext context = ViewContext();
    doc->SetVertexSelected(v, true, context);
    // The display point is in millimetres and the model in metres, so (100, -50) is a shift of
    // (0.1, -0.05), taking (0.5, 0.25) to (0.6, 0.2).
    ASSERT_TRUE(doc->MoveByParameters(kTransformTranslate, FloatPoint{100, -50}, 0.0, context));
    EXPECT_NEAR(v->x, 0.6, 1e-6);
    EXPECT_NEAR(v->y, 0.2, 1e-6);
    // Rotation about the display point (1000, 0) mm = (1, 0) m by 90 degrees.
    ASSERT_TRUE(doc->MoveByParameters(kTransformRotate, FloatPoint{1000, 0}, kPi / 2, context));
    // Continues from (0.6, 0.2) with the vertex still selected. A quarter turn about (1, 0) sends
    // (x, y) to (1 - y, x - 1), here (0.8, -0.4).
    EXPECT_NEAR(v->x, 1 - 0.2, 1e-6);
    EXPECT_NEAR(v->y, 0.6 - 1, 1e-6);
}

}  // namespace
