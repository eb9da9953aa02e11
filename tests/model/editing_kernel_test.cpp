// The editing kernel: new vertices and edges keep the model a planar map
// (splits at vertices and crossings, no duplicates), the tolerances decide
// as documented at their boundaries, and every edit undoes and redoes.

#include "model/editing_kernel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>
#include <string>
#include <vector>

#include "model/model_records.h"
#include "tests/model/model_edit_fixture.h"
#include "tests/model/undo_fixtures.h"

namespace {

using namespace undo_test;
using model_edit_test::Blocks;
using model_edit_test::CheckUndoRedo;
using model_edit_test::EdgeBetween;
using model_edit_test::kPi;
using model_edit_test::VertexAt;

// It compares the fault text with an empty string, so a failure prints the faults themselves.
// Being a macro, it also reports the line of the caller, and the test goes on afterwards.
#define EXPECT_SOUND_MAP(doc) EXPECT_EQ(FaultText(PlanarMapFaults(doc)), "")

// A vertex through the kernel, in an operation of its own.
maNode* CheckedVertex(CModelDocImpl& doc, double x, double y, double t = 1e-3) {
    maNode* v = nullptr;
    // The result leaves the lambda through the captured v. Tests keep such pointers over later
    // operations, so they count on a vertex keeping its address while the map is edited.
    InOperation(doc, ViewContext(), [&] { v = doc.FindOrAddNode(x, y, t, ViewContext()); });
    EXPECT_SOUND_MAP(doc);
    return v;
}

// Nothing is returned because one call may add several pieces, one piece or none. Tests look the
// pieces up by their end vertices with EdgeBetween. The angle is the signed sweep in radians, with
// 0 for a straight edge.
void CheckedEdge(CModelDocImpl& doc, maNode* a, maNode* b, double angle = 0.0, double t = 1e-3) {
    InOperation(doc, ViewContext(), [&] { doc.InsertEdge(a, b, angle, t); });
    EXPECT_SOUND_MAP(doc);
}

int LiveEdges(CModelDocImpl& doc) { return doc.edges.GetCount(); }

// Counts the edge ends that meet at a vertex by following next from the first tip until it comes
// round again. A vertex inside a split edge gives 2, the crossing of two edges gives 4, and an
// isolated vertex gives 0 without its ring being read.
int RingSize(const maNode& v) {
    if (v.HasFlag(FlagIsolated)) return 0;
    int n = 0;
    const maTip* t = v.RingTip();
    // The limit of 100 ends the walk on a ring that never returns to its first tip, so a broken
    // ring fails the comparison instead of hanging the test.
    do {
        ++n;
        t = t->next;
    } while (t != v.RingTip() && n < 100);
    return n;
}

// The ASSERT leaves only this helper when the edge is missing: the failure is recorded, the fields
// are not read through a null pointer, and the calling test carries on. The sweep is in radians.
void ExpectArc(const maEdge* e, double cx, double cy, double r, double sweep) {
    ASSERT_NE(e, nullptr);
    EXPECT_NEAR(e->centreX, cx, 1e-5);
    EXPECT_NEAR(e->centreY, cy, 1e-5);
    EXPECT_NEAR(e->radius, r, 1e-5);
    EXPECT_NEAR(e->SweepAngle(), sweep, 1e-5);
}

// ---------------------------------------------------------------------------
// Crossings

TEST(EditingKernel, StraightEdgesCrossingSplitAtTheirIntersection) {
    auto doc = NewModel();
    maNode* a = CheckedVertex(*doc, 0, 0);
    maNode* b = CheckedVertex(*doc, 4, 4);
    CheckedEdge(*doc, a, b);
    maNode* c = CheckedVertex(*doc, 0, 4);
    maNode* d = CheckedVertex(*doc, 4, 0);
    // The insertion goes through CheckUndoRedo instead of CheckedEdge, so the cut in the old edge,
    // the crossing vertex and both new pieces are covered as one edit.
    CheckUndoRedo(*doc, [&] { doc->InsertEdge(c, d, 0.0, 1e-3); });

    maNode* x = VertexAt(*doc, 2, 2);
    ASSERT_NE(x, nullptr);
    // The four ends and the crossing make 5 vertices. Each of the two edges is cut once, which
    // leaves 2 + 2 = 4 edges, all of them ending at x.
    EXPECT_EQ(doc->nodes.GetCount(), 5);
    EXPECT_EQ(LiveEdges(*doc), 4);
    EXPECT_EQ(RingSize(*x), 4);
    for (maNode* end : {a, b, c, d}) {
        const maEdge* e = EdgeBetween(*doc, end, x);
        ASSERT_NE(e, nullptr);
        EXPECT_FALSE(e->IsArc());
    }
    // The new edge keeps its direction from c to d.
    EXPECT_EQ(EdgeBetween(*doc, c, x)->Start(), c);
    EXPECT_EQ(EdgeBetween(*doc, x, d)->End(), d);
    // The crossing vertex is made by the kernel and not by a click, and it too must have lost
    // FlagNew once the operation is over.
    EXPECT_FALSE(x->HasFlag(FlagNew));
}

TEST(EditingKernel, StraightEdgeCrossingAnArcSplitsBothOnTheCircle) {
    auto doc = NewModel();
    // The upper half circle of radius 2 about the origin.
    maNode* a = CheckedVertex(*doc, 2, 0);
    maNode* b = CheckedVertex(*doc, -2, 0);
    // A positive angle runs counterclockwise from the first vertex to the second, here from (2, 0)
    // over (0, 2) to (-2, 0). With a and b exchanged the same call would draw the lower half.
    CheckedEdge(*doc, a, b, kPi);
    // The line x = 1 meets it at (1, √3).
    maNode* c = CheckedVertex(*doc, 1, -1);
    maNode* d = CheckedVertex(*doc, 1, 3);
    // The line x = 1 meets the full circle at y = √3 and y = -√3. The lower point lies neither on
    // the half circle nor on the segment, which starts at y = -1, so there is one crossing and 2 +
    // 2 edges.
    CheckUndoRedo(*doc, [&] { doc->InsertEdge(c, d, 0.0, 1e-3); });

    const double s3 = std::sqrt(3.0);
    maNode* x = VertexAt(*doc, 1, s3);
    ASSERT_NE(x, nullptr);
    EXPECT_EQ(LiveEdges(*doc), 4);
    // Seen from the origin the crossing has cos θ = 1/2, so θ = π/3. The piece from a sweeps π/3,
    // the rest π - π/3 = 2π/3, and both keep the centre and radius of the whole arc.
    ExpectArc(EdgeBetween(*doc, a, x), 0, 0, 2, kPi / 3);
    ExpectArc(EdgeBetween(*doc, x, b), 0, 0, 2, 2 * kPi / 3);
    EXPECT_EQ(EdgeBetween(*doc, a, x)->Start(), a);
    EXPECT_FALSE(EdgeBetween(*doc, c, x)->IsArc());
    EXPECT_FALSE(EdgeBetween(*doc, x, d)->IsArc());
}

TEST(EditingKernel, ArcsCrossingSplitAtTheirIntersection) {
    auto doc = NewModel();
    // Upper half circles of radius 2 about (0, 0) and about (2, 0): they
    // meet at (1, √3).
    maNode* a = CheckedVertex(*doc, 2, 0);
    maNode* b = CheckedVertex(*doc, -2, 0);
    CheckedEdge(*doc, a, b, kPi);
    maNode* c = CheckedVertex(*doc, 4, 0);
    maNode* d = CheckedVertex(*doc, 0, 0);
    // The vertices (2, 0) and (0, 0) are each the centre of the other arc. They lie a full radius
    // away from it and do not cut it, so the only new vertex is the crossing.
    CheckUndoRedo(*doc, [&] { doc->InsertEdge(c, d, kPi, 1e-3); });

    maNode* x = VertexAt(*doc, 1, std::sqrt(3.0));
    ASSERT_NE(x, nullptr);
    EXPECT_EQ(LiveEdges(*doc), 4);
    ExpectArc(EdgeBetween(*doc, a, x), 0, 0, 2, kPi / 3);
    ExpectArc(EdgeBetween(*doc, x, b), 0, 0, 2, 2 * kPi / 3);
    // Seen from the centre (2, 0) the crossing has cos θ = (1 - 2) / 2 = -1/2, so θ = 2π/3. The
    // piece from c is therefore the longer one here, while on the first arc the longer piece is
    // the one that ends at b.
    ExpectArc(EdgeBetween(*doc, c, x), 2, 0, 2, 2 * kPi / 3);
    ExpectArc(EdgeBetween(*doc, x, d), 2, 0, 2, kPi / 3);
}

TEST(EditingKernel, EdgeCrossingTwoEdgesEndsAsThreePieces) {
    auto doc = NewModel();
    maNode* a = CheckedVertex(*doc, 1, -1);
    maNode* b = CheckedVertex(*doc, 1, 1);
    CheckedEdge(*doc, a, b);
    maNode* c = CheckedVertex(*doc, 3, -1);
    maNode* d = CheckedVertex(*doc, 3, 1);
    CheckedEdge(*doc, c, d);
    maNode* p = CheckedVertex(*doc, 0, 0);
    maNode* q = CheckedVertex(*doc, 4, 0);
    CheckUndoRedo(*doc, [&] { doc->InsertEdge(p, q, 0.0, 1e-3); });
    maNode* x1 = VertexAt(*doc, 1, 0);
    maNode* x3 = VertexAt(*doc, 3, 0);
    ASSERT_NE(x1, nullptr);
    ASSERT_NE(x3, nullptr);
    // Two old edges cut once give 4 pieces and the new edge cut twice gives 3, together 7. This
    // count also covers the two halves of c-d, which are not looked up below.
    EXPECT_EQ(LiveEdges(*doc), 7);
    EXPECT_NE(EdgeBetween(*doc, p, x1), nullptr);
    EXPECT_NE(EdgeBetween(*doc, x1, x3), nullptr);
    EXPECT_NE(EdgeBetween(*doc, x3, q), nullptr);
    EXPECT_NE(EdgeBetween(*doc, a, x1), nullptr);
    EXPECT_NE(EdgeBetween(*doc, x1, b), nullptr);
}

// ---------------------------------------------------------------------------
// Vertices on edges, duplicates

TEST(EditingKernel, VertexOnAnEdgeIsProjectedAndSplitsIt) {
    struct Row {
        const char* name;
        double sweep;
        double x, y;    // the click
        double fx, fy;  // where the vertex must land
    };
    const double r2 = std::sqrt(2.0);
    // Each click is off its edge by less than the tolerance of 1e-3: by 0.0005, by 0.0009 and, for
    // the arc, by 0.0004 · √2 ≈ 0.00057 along the radius. The arc's click therefore projects to
    // the point at 45 degrees, (2 + √2, √2).
    const Row rows[] = {
        {"straight, above", 0.0, 1.5, 0.0005, 1.5, 0.0},
        {"straight, below", 0.0, 3.0, -0.0009, 3.0, 0.0},
        // Half circle of radius 2 about (2, 0) from (4, 0) to (0, 0).
        {"arc, outside", kPi, 2 + r2 + 0.0004, r2 + 0.0004, 2 + r2, r2},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto doc = NewModel();
        maNode* a = CheckedVertex(*doc, 4, 0);
        maNode* b = CheckedVertex(*doc, 0, 0);
        CheckedEdge(*doc, a, b, row.sweep);
        maNode* v = nullptr;
        CheckUndoRedo(*doc, [&] { v = doc->FindOrAddNode(row.x, row.y, 1e-3, ViewContext()); });
        ASSERT_NE(v, nullptr);
        EXPECT_NEAR(v->x, row.fx, 1e-6);
        EXPECT_NEAR(v->y, row.fy, 1e-6);
        EXPECT_EQ(LiveEdges(*doc), 2);
        // One edge end arrives from each half. A vertex merely placed on top of the edge would be
        // isolated and give 0.
        EXPECT_EQ(RingSize(*v), 2);
        EXPECT_FALSE(v->HasFlag(FlagIsolated));
        EXPECT_FALSE(v->HasFlag(FlagNew));
        if (row.sweep != 0.0) {
            // The vertex lies at 45 degrees as seen from the centre (2, 0), so the half circle is
            // divided into π/4 and π - π/4 = 3π/4.
            ExpectArc(EdgeBetween(*doc, a, v), 2, 0, 2, kPi / 4);
            ExpectArc(EdgeBetween(*doc, v, b), 2, 0, 2, 3 * kPi / 4);
        }
    }
}

TEST(EditingKernel, DuplicatesAreRefused) {
    auto doc = NewModel();
    maNode* a = CheckedVertex(*doc, 0, 0);
    maNode* b = CheckedVertex(*doc, 2, 0);
    CheckedEdge(*doc, a, b);
    // The snapshot is the yardstick for the refusals below: equal text after an operation means
    // that the operation changed nothing the snapshot records, the direction of the edge included.
    const std::string once = Snapshot(*doc);

    // The same vertex again, and the same edge in both directions.
    EXPECT_EQ(CheckedVertex(*doc, 0, 0), a);
    CheckedEdge(*doc, a, b);
    CheckedEdge(*doc, b, a);
    EXPECT_EQ(Snapshot(*doc), once);

    // An edge from a vertex to itself does nothing.
    InOperation(*doc, ViewContext(), [&] { doc->InsertEdge(a, a, 0.0, 1e-3); });
    EXPECT_EQ(Snapshot(*doc), once);

    // Drawn over part of it: only the part beyond the existing edge.
    maNode* c = CheckedVertex(*doc, 4, 0);
    // The new edge passes over b at (2, 0) and is cut there. Its first piece repeats a-b and is
    // dropped, its second piece b-c is new, so the count rises from 1 to 2.
    CheckedEdge(*doc, a, c);
    EXPECT_EQ(LiveEdges(*doc), 2);
    EXPECT_NE(EdgeBetween(*doc, a, b), nullptr);
    EXPECT_NE(EdgeBetween(*doc, b, c), nullptr);
    // A direct edge from a to c would lie on top of both pieces and break the planar map.
    EXPECT_EQ(EdgeBetween(*doc, a, c), nullptr);
}

TEST(EditingKernel, ArcAndChordBetweenTheSameVerticesAreBothKept) {
    auto doc = NewModel();
    maNode* a = CheckedVertex(*doc, 1, 0);
    maNode* b = CheckedVertex(*doc, -1, 0);
    CheckedEdge(*doc, a, b);
    // Equal end vertices alone do not make a duplicate; the sweep must agree as well. The arc has
    // π and the chord 0, so both stay and enclose a half disc of radius 1 with area π/2.
    CheckedEdge(*doc, a, b, kPi);
    EXPECT_EQ(LiveEdges(*doc), 2);
    ASSERT_EQ(Blocks(*doc).size(), 1u);
    EXPECT_NEAR(BlockArea(*Blocks(*doc)[0]), kPi / 2, 1e-5);
}

TEST(EditingKernel, NegativeAngleRunsFromTheSecondVertexWithThePositiveSweep) {
    auto doc = NewModel();
    maNode* a = CheckedVertex(*doc, 0, 0);
    maNode* b = CheckedVertex(*doc, 2, 0);
    // The chord has length 2 and the sweep is π/2, so the radius is 1 / sin(π/4) = √2 and the
    // centre lies √2 · cos(π/4) = 1 away from the middle of the chord, at (1, -1).
    CheckedEdge(*doc, a, b, -kPi / 2);
    ASSERT_EQ(LiveEdges(*doc), 1);
    const maEdge& e = *doc->edges.begin();
    // The kernel stores the turned edge: the ends are exchanged and the sweep is positive. Code
    // that reads the edge must not expect the order of the call.
    EXPECT_EQ(e.Start(), b);
    EXPECT_EQ(e.End(), a);
    // Counterclockwise from (2, 0) to (0, 0): the centre lies below the chord.
    ExpectArc(&e, 1, -1, std::sqrt(2.0), kPi / 2);
}

// ---------------------------------------------------------------------------
// Tolerances at their boundaries

TEST(EditingKernel, ToleranceBoundaries) {
    // An existing vertex is reused within 2t = 0.02, while an edge catches a vertex within t =
    // 0.01. The rows stay one percent to either side of each limit, for instance at 0.0198 and
    // 0.0202, so rounding to float cannot decide them.
    constexpr double t = 0.01;
    enum class Setup { LoneVertex, Edge };
    struct Row {
        const char* name;
        Setup setup;
        double x, y;
        bool reuses;      // answers the existing vertex at the origin
        bool splitsEdge;  // lands on the edge (0,0)-(4,0)
    };
    const Row rows[] = {
        {"reused just inside 2t", Setup::LoneVertex, 2 * t * 0.99, 0, true, false},
        {"new just outside 2t", Setup::LoneVertex, 2 * t * 1.01, 0, false, false},
        {"on the edge just inside t", Setup::Edge, 2, t * 0.99, false, true},
        {"off the edge just outside t", Setup::Edge, 2, t * 1.01, false, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto doc = NewModel();
        maNode* origin = CheckedVertex(*doc, 0, 0);
        // The clicks of the edge rows are at x = 2, far more than 2t from both end vertices, so no
        // vertex can be reused and the distance to the edge alone decides.
        if (row.setup == Setup::Edge) CheckedEdge(*doc, origin, CheckedVertex(*doc, 4, 0));
        // Counted after the setup, where it is 0 or 1 depending on the row, so that a split shows
        // as exactly one more edge.
        const int edgesBefore = LiveEdges(*doc);
        maNode* v = CheckedVertex(*doc, row.x, row.y, t);
        EXPECT_EQ(v == origin, row.reuses);
        EXPECT_EQ(LiveEdges(*doc), edgesBefore + (row.splitsEdge ? 1 : 0));
        if (!row.reuses) {
            EXPECT_EQ(v->HasFlag(FlagIsolated), !row.splitsEdge);
            // A vertex that splits the edge is moved onto it and gets y = 0; one that stays free
            // keeps the y of the click. The expected value is cast because the vertex stores its
            // coordinates as float.
            EXPECT_FLOAT_EQ(v->y, static_cast<float>(row.splitsEdge ? 0.0 : row.y));
        }
    }
}

TEST(EditingKernel, NewEdgeIsCutAtVerticesItCarries) {
    constexpr double t = 0.01;
    struct Row {
        const char* name;
        double vx, vy;  // an existing lone vertex near the edge (0,0)-(4,0)
        bool cut;
    };
    // At 0.05 from the end, the limit is about 0.05 / 10 = 0.005. So 0.004 cuts the edge and 0.006
    // does not, although both are below t = 0.01.
    const Row rows[] = {
        {"inside t", 2, t * 0.9, true},
        {"outside t", 2, t * 1.1, false},
        // Near an end the limit is a tenth of the distance to it.
        {"inside a tenth of the end distance", 0.05, 0.004, true},
        {"outside a tenth of the end distance", 0.05, 0.006, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto doc = NewModel();
        // The lone vertex comes first. In the last two rows it is about 0.05 from the origin, more
        // than 2t = 0.02, so the call for a makes a vertex of its own and does not answer v.
        maNode* v = CheckedVertex(*doc, row.vx, row.vy, t);
        maNode* a = CheckedVertex(*doc, 0, 0, t);
        maNode* b = CheckedVertex(*doc, 4, 0, t);
        // Kept as float so that the comparison after the insertion can be exact: even a small move
        // of v towards the straight line would show.
        const float vy = v->y;
        CheckUndoRedo(*doc, [&] { doc->InsertEdge(a, b, 0.0, t); });
        EXPECT_EQ(LiveEdges(*doc), row.cut ? 2 : 1);
        EXPECT_EQ(v->HasFlag(FlagIsolated), !row.cut);
        // A carried vertex stays where it is; the edge bends through it.
        EXPECT_EQ(v->y, vy);
        if (row.cut) {
            EXPECT_NE(EdgeBetween(*doc, a, v), nullptr);
            EXPECT_NE(EdgeBetween(*doc, v, b), nullptr);
        }
    }
}

// ---------------------------------------------------------------------------
// Blocks

// A w × h rectangle drawn side by side through the kernel.
std::vector<maNode*> Rectangle(CModelDocImpl& doc, double w, double h) {
    // The elements of a braced list are evaluated from left to right, so the corners are made
    // counterclockwise from the origin and c[i] and c[i + 1] are always neighbours.
    std::vector<maNode*> c = {CheckedVertex(doc, 0, 0), CheckedVertex(doc, w, 0),
                              CheckedVertex(doc, w, h), CheckedVertex(doc, 0, h)};
    // The remainder closes the outline: for i = 3 the edge runs from c[3] back to c[0].
    for (int i = 0; i < 4; ++i) CheckedEdge(doc, c[i], c[(i + 1) % 4]);
    return c;
}

TEST(EditingKernel, RectangleBuiltEdgeByEdgeIsOneBlock) {
    struct Row {
        const char* name;
        double w, h;
    };
    // Even the small rectangle has sides of 0.03 and 0.02, well above the reuse distance 2 · 1e-3,
    // so its four corners stay separate vertices.
    const Row rows[] = {{"square", 2, 2}, {"wide", 5, 0.5}, {"small", 0.03, 0.02}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto doc = NewModel();
        Rectangle(*doc, row.w, row.h);
        const auto blocks = Blocks(*doc);
        ASSERT_EQ(blocks.size(), 1u);
        EXPECT_NEAR(BlockArea(*blocks[0]), row.w * row.h, 1e-6 * row.w * row.h);
        const FloatRect x = doc->GetExtentRect();
        EXPECT_FLOAT_EQ(x.x1, static_cast<float>(row.w));
        EXPECT_FLOAT_EQ(x.y1, static_cast<float>(row.h));
        // The tolerance of the model grows with the diagonal of its extent. For the 2 × 2 square
        // it is 2.828 · 1.1920929e-6, or about 3.37e-6.
        EXPECT_NEAR(doc->tolerance, std::hypot(row.w, row.h) * 1.1920929e-6, 1e-12);
    }
}

TEST(EditingKernel, EdgeAcrossABlockSplitsIt) {
    auto doc = NewModel();
    Rectangle(*doc, 4, 2);
    // From outside to outside: crossings make both new vertices.
    maNode* p = CheckedVertex(*doc, 1, -1);
    maNode* q = CheckedVertex(*doc, 1, 3);
    CheckUndoRedo(*doc, [&] { doc->InsertEdge(p, q, 0.0, 1e-3); });
    const auto blocks = Blocks(*doc);
    ASSERT_EQ(blocks.size(), 2u);
    double total = 0;
    // The cut at x = 1 leaves 1 × 2 = 2 and 3 × 2 = 6, in either order. The test of each area
    // alone would accept 2 and 2 as well; the total of 8 rules that out.
    for (maArea* b : blocks) {
        const double area = BlockArea(*b);
        EXPECT_TRUE(std::fabs(area - 2.0) < 1e-5 || std::fabs(area - 6.0) < 1e-5) << area;
        total += area;
    }
    EXPECT_NEAR(total, 8.0, 1e-5);
    // The four sides, one more piece for each of the two sides that are cut, and three pieces of
    // the new edge: below, inside and above the rectangle.
    EXPECT_EQ(LiveEdges(*doc), 4 + 2 + 3);
}

TEST(EditingKernel, VertexInsideABlockBecomesItsLoneVertex) {
    auto doc = NewModel();
    Rectangle(*doc, 4, 2);
    maNode* v = nullptr;
    CheckUndoRedo(*doc, [&] { v = doc->FindOrAddNode(1, 1, 1e-3, ViewContext()); });
    ASSERT_TRUE(v->HasFlag(FlagIsolated));
    EXPECT_EQ(HostBlock(*v), Blocks(*doc)[0]);
    // A label is an index into the labels of the document, so -1 stands for no label.
    EXPECT_EQ(v->HostArea()->label, -1);
    // An edge from it to a corner leaves one block of the same area.
    maNode* corner = VertexAt(*doc, 0, 0);
    // The edge ends inside the block and has the same block on both sides, so it encloses nothing:
    // there is still one block and its area stays 4 × 2 = 8.
    CheckUndoRedo(*doc, [&] { doc->InsertEdge(v, corner, 0.0, 1e-3); });
    ASSERT_EQ(Blocks(*doc).size(), 1u);
    EXPECT_NEAR(BlockArea(*Blocks(*doc)[0]), 8.0, 1e-5);
}

// ---------------------------------------------------------------------------
// The document operations

TEST(EditingKernel, PickToleranceFollowsTheContext) {
    auto doc = NewModel();
    EditContext plain = ViewContext();
    EXPECT_EQ(doc->PickTolerance(plain), doc->tolerance);
    EditContext snapping = plain;
    snapping.snap = 1;
    snapping.grid.stepX = 0.5;
    snapping.grid.stepY = 0.25;
    EXPECT_DOUBLE_EQ(doc->PickTolerance(snapping), 0.5);
    // The int only lends a non-null address that stands for a view. Nothing may read through the
    // pointer; the hook set below ignores it.
    int viewObject = 0;
    EditContext view = plain;
    view.owner = reinterpret_cast<CModelView*>(&viewObject);
    // Without a view hook: 0.005 times the smaller side of the extent.
    doc->SetViewParameters(FloatRect{0, 0, 4, 2});
    EXPECT_DOUBLE_EQ(doc->PickTolerance(view), 0.01);
    GetModelHooks().viewPickDistance = [](const CModelDocImpl&, const CModelView*) {
        return 0.125;
    };
    EXPECT_DOUBLE_EQ(doc->PickTolerance(view), 0.125);
    // The hooks are shared and outlive this test. Left in place, this one would give every later
    // test with an owner a pick distance of 0.125.
    GetModelHooks().viewPickDistance = nullptr;
}

TEST(EditingKernel, AddEdgeConvertsReusesAndRefusesTooShortEdges) {
    auto doc = NewModel();
    doc->coordinates.lengthUnit = 1;  // millimetres
    EditContext context = ViewContext();
    context.snap = 1;
    context.grid.stepX = 0.001;
    context.grid.stepY = 0.001;  // t = 2 mm

    // Two clicks closer than t without any vertex: nothing.
    const std::string empty = Snapshot(*doc);
    FloatPoint s{10.0f, 10.0f};
    FloatPoint e{11.0f, 10.0f};
    // The clicks are 1 mm apart, less than t. The unchanged snapshot shows that the refusal leaves
    // no vertex behind either, not even one for the first click.
    bool added = doc->AddEdge(s, e, 0.0, context);
    EXPECT_FALSE(added);
    EXPECT_EQ(Snapshot(*doc), empty);

    // Display points snapped to the 1 mm grid; written back as used.
    s = FloatPoint{0.2f, 0.1f};
    e = FloatPoint{30.4f, -0.3f};
    // AddEdge changes its points: (0.2, 0.1) becomes (0, 0) and (30.4, -0.3) becomes (30, 0). The
    // points are in millimetres and the model in metres, so the end vertex is at x = 0.030.
    CheckUndoRedo(*doc, [&] { added = doc->AddEdge(s, e, 0.0, context); });
    EXPECT_TRUE(added);
    EXPECT_FLOAT_EQ(s.x, 0.0f);
    EXPECT_FLOAT_EQ(e.x, 30.0f);
    ASSERT_EQ(doc->edges.GetCount(), 1);
    EXPECT_NEAR(doc->edges.begin()->End()->x, 0.030, 1e-7);

    // A click near an existing vertex reuses it.
    FloatPoint s2{30.4f, 0.2f};
    FloatPoint e2{30.0f, 20.0f};
    // The start snaps to (30, 0), where a vertex already stands. Only the other end is new, which
    // gives 2 + 1 = 3 vertices.
    InOperation(*doc, context, [&] { added = doc->AddEdge(s2, e2, 0.0, context); });
    EXPECT_TRUE(added);
    EXPECT_EQ(doc->nodes.GetCount(), 3);
    EXPECT_FLOAT_EQ(s2.x, 30.0f);
    EXPECT_FLOAT_EQ(s2.y, 0.0f);
    EXPECT_SOUND_MAP(*doc);
}

TEST(EditingKernel, NearestNodeAndNodeWithin) {
    auto doc = NewModel();
    maNode* a = CheckedVertex(*doc, 0, 0);
    maNode* b = CheckedVertex(*doc, 1, 0);
    // The third argument limits the distance, and 0 means no limit. From x = 0.6 the vertex b is
    // 0.4 away, so a limit of 0.39 finds nothing and 0.41 finds it.
    EXPECT_EQ(doc->NearestNode(0.6, 0, 0), b);
    EXPECT_EQ(doc->NearestNode(0.5, 0, 0), a);  // a tie goes to the first
    EXPECT_EQ(doc->NearestNode(0.6, 0, 0.39), nullptr);
    EXPECT_EQ(doc->NearestNode(0.6, 0, 0.41), b);
    EXPECT_EQ(doc->NodeWithin(0.2, 0, 0.1), nullptr);  // not strictly less than 2t
    // NodeWithin takes t and searches up to twice that: 2 · 0.1001 = 0.2002 just reaches the
    // origin from 0.2.
    EXPECT_EQ(doc->NodeWithin(0.2, 0, 0.1001), a);
}

TEST(EditingKernel, MarkedInsertionMarksNewAndCoincidingEdges) {
    struct Row {
        const char* name;
        int mark;
    };
    const Row rows[] = {{"mark set", 1}, {"mark cleared", 0}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto doc = NewModel();
        maNode* a = CheckedVertex(*doc, 0, 0);
        maNode* b = CheckedVertex(*doc, 2, 0);
        maNode* c = CheckedVertex(*doc, 4, 0);
        CheckedEdge(*doc, a, b);
        maEdge* existing = EdgeBetween(*doc, a, b);
        // The old edge starts out marked, so the row with mark 0 shows that the insertion also
        // clears a mark and does not merely leave it unset.
        existing->flags |= EdgeMark::kMarked;
        // Work marks live within one operation: look before it ends.
        doc->BeginOperation(Op(), ViewContext());
        // The edge from a to c passes over b. Its first piece coincides with the old edge and adds
        // nothing, its second piece is new, and the mark goes to both.
        doc->InsertEdgeMarked(a, c, 0.0, 1e-3, &row.mark);
        maEdge* added = EdgeBetween(*doc, b, c);
        ASSERT_NE(added, nullptr);
        EXPECT_EQ(added->HasFlag(EdgeMark::kMarked), row.mark != 0);
        EXPECT_EQ(existing->HasFlag(EdgeMark::kMarked), row.mark != 0);
        doc->EndOperation();
        EXPECT_SOUND_MAP(*doc);
    }
}

TEST(EditingKernel, VertexInAMeshedBlockRemovesTheMeshFirst) {
    auto doc = NewModel();
    Rectangle(*doc, 4, 2);
    maArea* block = Blocks(*doc)[0];
    InOperation(*doc, ViewContext(), [&] { block->SetFlag(FlagMesh, true); });
    // The returned vertex is dropped here. After the undo and redo, the vertex and its block are
    // looked up afresh by place.
    CheckUndoRedo(*doc, [&] { doc->FindOrAddNode(1, 1, 1e-3, ViewContext()); });
    EXPECT_FALSE(Blocks(*doc)[0]->HasFlag(FlagMesh));
    maNode* v = VertexAt(*doc, 1, 1);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(HostBlock(*v), Blocks(*doc)[0]);
}

}  // namespace
