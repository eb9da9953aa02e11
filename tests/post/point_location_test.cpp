// Point location and interpolation on hand-built meshes: the triangle search
// against a brute-force test of every triangle, the tie-break that gives an
// edge point to exactly one triangle, linear fields reproduced exactly by
// the interpolation, and the nodal tensor recovery exact for a linear field.

#include "post/point_location.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <random>
#include <vector>

#include "post/post_geometry.h"
#include "post/show_doc.h"
#include "tests/post/hand_mesh.h"
#include "tests/post/post_fixture.h"

namespace {

using namespace ShowSpace;
using hand_mesh::GridBlock;
using hand_mesh::HandDoc;

// Inclusive containment by exact cross products (counter-clockwise
// triangles).
bool Contains(const HalfEdge* t, float x, float y) {
    const HalfEdge* h = t;
    for (int i = 0; i < 3; ++i) {
        const FieldPoint* a = h->node;
        const FieldPoint* b = h->Twin()->node;
        const double c =
            (double(b->x) - a->x) * (double(y) - a->y) - (double(b->y) - a->y) * (double(x) - a->x);
        if (c < 0.0) return false;
        h = NextInTriangle(h);
    }
    return true;
}

void LinearField(float x, float y, FieldPoint& p) {
    p.U = 3.0f + 2.0f * x - 5.0f * y;
    p.dUdt = -1.0f + 0.5f * x + 0.25f * y;
    p.V[0] = 1.5f * x + 0.5f * y - 2.0f;
    p.V[1] = -0.5f * x + 4.0f * y + 1.0f;
    p.T[0] = x;
    p.T[1] = y;
    p.T[2] = x + y;
}

TEST(PointLocation, TrianglesAreCounterClockwiseAndTileTheBlock) {
    HandDoc hd({{0, 0, 0.5f, 0.5f, 4, 2}});
    PostBlock& block = hd.Doc().m_Blocks[0];
    const auto tris = hd.Triangles(block);
    ASSERT_EQ(tris.size(), 16u);
    double area = 0.0;
    for (const HalfEdge* t : tris) {
        const FieldPoint* a = t->node;
        const FieldPoint* b = NextInTriangle(t)->node;
        const FieldPoint* c = NextInTriangle(NextInTriangle(t))->node;
        EXPECT_EQ(NextInTriangle(NextInTriangle(NextInTriangle(t))), t);
        const double twice = (double(b->x) - a->x) * (double(c->y) - a->y) -
                             (double(b->y) - a->y) * (double(c->x) - a->x);
        EXPECT_GT(twice, 0.0);
        area += twice / 2;
    }
    EXPECT_DOUBLE_EQ(area, 2.0);
    EXPECT_DOUBLE_EQ(BlockSignedArea(block), 2.0);
}

TEST(PointLocation, SearchAgreesWithBruteForce) {
    HandDoc hd({{0, 0, 0.5f, 0.5f, 4, 2}});
    PostBlock& block = hd.Doc().m_Blocks[0];
    const auto tris = hd.Triangles(block);
    std::mt19937 gen(7);
    std::uniform_real_distribution<float> ux(-0.3f, 2.3f), uy(-0.3f, 1.3f);
    std::vector<FloatPoint> points;
    for (int i = 0; i < 400; ++i) points.push_back({ux(gen), uy(gen)});
    // Nodes, edge midpoints and points just outside the boundary.
    for (int i = 0; i <= 8; ++i) {
        for (int j = 0; j <= 4; ++j) points.push_back({0.25f * float(i), 0.25f * float(j)});
    }
    points.push_back({2.0f + 1e-6f, 0.5f});
    points.push_back({-1e-7f, 0.5f});
    for (const FloatPoint& p : points) {
        SCOPED_TRACE(::testing::Message() << "point " << p.x << ", " << p.y);
        bool any = false;
        int exact = 0;
        for (const HalfEdge* t : tris) {
            any = any || Contains(t, p.x, p.y);
            exact += IsPointInTriangle(t, p.x, p.y) ? 1 : 0;
        }
        const HalfEdge* found = FindTriangleInBlock(block, p);
        EXPECT_EQ(found != nullptr, any);
        if (found != nullptr) {
            EXPECT_TRUE(Contains(found, p.x, p.y));
        }
        // Inside the block (boundary excluded) the tie-break gives every
        // point that is not a mesh node to exactly one triangle.
        const bool node = std::fmod(p.x, 0.5f) == 0.0f && std::fmod(p.y, 0.5f) == 0.0f;
        const bool interior = p.x > 0.0f && p.x < 2.0f && p.y > 0.0f && p.y < 1.0f && !node;
        if (interior) {
            EXPECT_EQ(exact, 1);
        }
        if (!any) {
            EXPECT_EQ(exact, 0);
        }
    }
    // The search leaves no marks behind.
    for (const MeshEdge& e : block.meshEdges) {
        EXPECT_EQ(e.half[0].side & HalfEdge::kSearchMark, 0);
        EXPECT_EQ(e.half[1].side & HalfEdge::kSearchMark, 0);
    }
}

TEST(PointLocation, LinearFieldIsReproduced) {
    HandDoc hd({{0, 0, 0.5f, 0.5f, 4, 2}, {3, 0, 0.25f, 0.5f, 2, 2}});
    hd.SetField(LinearField);
    ShowDoc& doc = hd.Doc();
    struct Row {
        const char* name;
        float x, y;
        int block;  // -1: none
    };
    const Row rows[] = {
        {"inside first", 0.3f, 0.7f, 0},      {"on a node", 1.0f, 0.5f, 0},
        {"on an inner edge", 0.75f, 0.5f, 0}, {"on the boundary", 2.0f, 0.3f, 0},
        {"inside second", 3.3f, 0.9f, 1},     {"in the gap", 2.5f, 0.5f, -1},
        {"far away", 10.0f, 10.0f, -1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        FieldPoint rec;
        rec.number = 77;
        PostBlock* block = nullptr;
        const bool ok = LocatePoint(doc, row.x, row.y, rec, &block);
        ASSERT_EQ(ok, row.block >= 0);
        if (!ok) {
            EXPECT_EQ(rec.number, 77);  // untouched
            EXPECT_EQ(block, nullptr);
            FieldPoint out;
            out.U = 42.0f;
            const LocalValues v = GetLocalValuesAt(doc, row.x, row.y, &out);
            for (int c = 0; c < LocalValues::kCount; ++c) {
                EXPECT_EQ(v[c], kNoValue);
            }
            EXPECT_EQ(out.U, 42.0f);
            continue;
        }
        EXPECT_EQ(block, &doc.m_Blocks[static_cast<std::size_t>(row.block)]);
        EXPECT_EQ(doc.GetCurrentBlock(), block);
        FieldPoint expected;
        LinearField(row.x, row.y, expected);
        const float tol = 4e-6f * 20.0f;
        EXPECT_NEAR(rec.U, expected.U, tol);
        EXPECT_NEAR(rec.dUdt, expected.dUdt, tol);
        EXPECT_NEAR(rec.V[0], expected.V[0], tol);
        EXPECT_NEAR(rec.V[1], expected.V[1], tol);
        // Electrostatics: the tensor is interpolated too.
        EXPECT_NEAR(rec.T[2], expected.T[2], tol);
        EXPECT_EQ(rec.number, 0);
        EXPECT_EQ(rec.x, row.x);
        // FillAt also names the triangle.
        FieldPoint direct;
        const HalfEdge* tri = FindTriangleInBlock(*block, {row.x, row.y});
        ASSERT_NE(tri, nullptr);
        PointRecord::FillAt(direct, tri, row.x, row.y);
        EXPECT_EQ(direct.link, tri);
        EXPECT_NEAR(direct.U, expected.U, tol);
    }
}

TEST(PointLocation, TriangleNodeValuesMarkAndReport) {
    HandDoc hd({{0, 0, 0.5f, 0.5f, 2, 2}});
    hd.SetField(LinearField);
    PostBlock& block = hd.Doc().m_Blocks[0];
    hd.Doc().SetCurrentBlock(&block);
    HalfEdge* t = hd.Triangles(block).front();
    NodeValue out[3];
    TriangleNodeValues(hd.Doc(), out, t, 0);
    const HalfEdge* h = t;
    for (int i = 0; i < 3; ++i) {
        EXPECT_NE(h->side & HalfEdge::kRenderMark, 0);
        EXPECT_EQ(out[i].x, h->node->x);
        FieldPoint e;
        LinearField(out[i].x, out[i].y, e);
        EXPECT_NEAR(out[i].value, e.U, 1e-5);
        h = NextInTriangle(h);
    }
}

TEST(TensorRecovery, LinearVectorFieldGivesItsSymmetricGradient) {
    HandDoc hd({{0, 0, 0.5f, 0.25f, 4, 4}});
    // V = (a x + b y, c x + d y): the tensor is (a, d, (b + c) / 2).
    const float a = 2.0f, b = -1.0f, c = 3.0f, d = 0.5f;
    hd.SetField([&](float x, float y, FieldPoint& p) {
        p.V[0] = a * x + b * y;
        p.V[1] = c * x + d * y;
    });
    ShowDoc& doc = hd.Doc();
    PostBlock& block = doc.m_Blocks[0];
    doc.BuildBoundaryRing(block);
    RecoverBlockDerivatives(doc, block);
    const auto check = [&](const float t[3]) {
        EXPECT_NEAR(t[0], a, 2e-5);
        EXPECT_NEAR(t[1], d, 2e-5);
        EXPECT_NEAR(t[2], (b + c) / 2, 2e-5);
    };
    for (const FieldPoint& n : block.inner) check(n.T);
    // The boundary tensors went back to the records the ring is built from.
    for (const PostEdge& e : doc.m_Edges) check(e.tip[0].T);
    doc.BuildBoundaryRing(block);
    for (int k = 0; k < block.boundaryCount; ++k)
        check(doc.m_Boundary[static_cast<std::size_t>(k)].point.T);
}

// Every tensor a recovery writes, as bits: the blocks' inner nodes, the
// edges' tips and nodes (both sides) and the vertices.
std::vector<std::uint32_t> RecoveredTensorBits(const ShowDoc& doc) {
    std::vector<std::uint32_t> bits;
    const auto add = [&](const float t[3]) {
        for (int c = 0; c < 3; ++c) bits.push_back(std::bit_cast<std::uint32_t>(t[c]));
    };
    for (const PostBlock& block : doc.m_Blocks)
        for (const FieldPoint& p : block.inner) add(p.T);
    for (const PostEdge& edge : doc.m_Edges) {
        for (const EdgeTip& tip : edge.tip) add(tip.T);
        for (const EdgeNode& node : edge.nodes) {
            add(node.point.T);
            add(node.farT);
        }
    }
    for (const PostVertex& vertex : doc.m_Vertices) add(vertex.point.T);
    return bits;
}

// The layer's recovery in one walk of the blocks: a linear vector field
// gets its symmetric gradient at every record, and any field gets the bits
// of each block's own fit followed by the pooled fit of the shared nodes
// (the two steps run one after the other), also where a vertex keeps one
// fit per side.
TEST(TensorRecovery, LayerWalkIsTheBlockFitsThenThePooledFit) {
    const struct {
        const char* name;
        std::vector<GridBlock> blocks;
        bool multiValued;
        double unitsPerMetre;
    } rows[] = {
        {"one block", {{0, 0, 0.5f, 0.25f, 4, 4}}, false, 1.0},
        {"two blocks side by side, millimetres",
         {{0, 0, 0.5f, 0.5f, 4, 2}, {2, 0, 0.25f, 0.5f, 3, 2}},
         false,
         1000.0},
        {"multi-valued vertices",
         {{0, 0, 0.5f, 0.5f, 3, 3}, {1.5f, 0, 0.5f, 0.5f, 2, 3}},
         true,
         1.0},
        {"an unsolved block between",
         {{0, 0, 0.5f, 0.5f, 2, 2}, {1, 0, 0.5f, 0.5f, 2, 2, false}, {2, 0, 0.5f, 0.5f, 2, 2}},
         false,
         1.0},
    };
    // V = (a x + b y, c x + d y): the tensor is (a, d, (b + c) / 2).
    const float a = 2.0f, b = -1.0f, c = 3.0f, d = 0.5f;
    const auto linear = [&](float x, float y, FieldPoint& p) {
        p.V[0] = a * x + b * y;
        p.V[1] = c * x + d * y;
    };
    const auto curved = [](float x, float y, FieldPoint& p) {
        p.V[0] = x * x - 0.3f * y * y * y;
        p.V[1] = std::sin(x) * y + 0.1f * x;
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const auto make = [&](const std::function<void(float, float, FieldPoint&)>& field) {
            auto hd = std::make_unique<HandDoc>(row.blocks);
            // The field is set in the display unit's coordinates.
            hd->Doc().OnLengthUnit(ShowCommand::kFirstLengthUnit +
                                   (row.unitsPerMetre == 1.0 ? 0 : 1));
            hd->SetField(field);
            if (row.multiValued)
                for (PostVertex& v : hd->Doc().m_Vertices) v.flags |= PostVertex::kMultiValued;
            return hd;
        };
        // The linear field: exact, in derivatives per metre.
        auto lin = make(linear);
        ASSERT_EQ(lin->Doc().GetUnitsPerMetre(), row.unitsPerMetre);
        RecoverLayerDerivatives(lin->Doc());
        const double L = row.unitsPerMetre;
        const auto check = [&](const float t[3]) {
            EXPECT_NEAR(t[0], a * L, 2e-5 * L);
            EXPECT_NEAR(t[1], d * L, 2e-5 * L);
            EXPECT_NEAR(t[2], (b + c) / 2 * L, 2e-5 * L);
        };
        for (const PostBlock& block : lin->Doc().m_Blocks) {
            if (!block.IsSolved()) continue;
            for (const FieldPoint& n : block.inner) check(n.T);
        }
        for (const PostEdge& e : lin->Doc().m_Edges)
            if (e.tip[0].block != nullptr && e.tip[0].block->IsSolved()) check(e.tip[0].T);
        for (const PostVertex& v : lin->Doc().m_Vertices)
            if (v.flags & PostVertex::kSolved) check(v.point.T);

        // A curved field: the bits of the two steps.
        auto walked = make(curved);
        auto stepped = make(curved);
        RecoverLayerDerivatives(walked->Doc());
        ShowDoc& doc = stepped->Doc();
        for (PostBlock& block : doc.m_Blocks) {
            if (!block.IsSolved()) continue;
            doc.BuildBoundaryRing(block);
            doc.SetCurrentBlock(&block);
            RecoverBlockDerivatives(doc, block);
        }
        RecoverSharedDerivatives(doc);
        const std::vector<std::uint32_t> reference = RecoveredTensorBits(doc);
        EXPECT_EQ(RecoveredTensorBits(walked->Doc()), reference);
        // Not a field whose every fit agrees: the inner nodes' tensors vary.
        std::vector<float> inner;
        for (const PostBlock& block : walked->Doc().m_Blocks)
            if (block.IsSolved())
                for (const FieldPoint& n : block.inner) inner.push_back(n.T[0]);
        ASSERT_GE(inner.size(), 2u);
        EXPECT_NE(*std::min_element(inner.begin(), inner.end()),
                  *std::max_element(inner.begin(), inner.end()));
    }
}

TEST(TensorRecovery, SolvedSumsScaleWithUnitsPerMetreAndRefuseCollinearNeighbours) {
    // Neighbours at (±1, 0) and (0, ±1) of a node with u = x, v = 2y.
    DerivativeSums s;
    const float pts[4][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
    for (const auto& q : pts) {
        const float dx = q[0], dy = q[1];
        s.s[0] += dx * dx;
        s.s[1] += dy * dy;
        s.s[2] += dx * dy;
        s.s[3] += dx * dx;
        s.s[4] += dy * dx;
        s.s[5] += dx * 2 * dy;
        s.s[6] += dy * 2 * dy;
    }
    float t[3];
    SolveDerivativeSums(s, 1000.0, t);
    EXPECT_FLOAT_EQ(t[0], 1000.0f);
    EXPECT_FLOAT_EQ(t[1], 2000.0f);
    EXPECT_FLOAT_EQ(t[2], 0.0f);

    DerivativeSums line;
    line.s[0] = 2.0f;  // only x neighbours
    line.s[3] = 2.0f;
    SolveDerivativeSums(line, 1.0, t);
    EXPECT_EQ(t[0], 0.0f);
    EXPECT_EQ(t[1], 0.0f);
}

TEST(TensorRecovery, CoaxialGradientIsPooledAcrossBlocksAndNearTheClosedForm) {
    post_test::SolvedExample ex("coaxial", 1e-3);
    ASSERT_TRUE(ex.Ok()) << ex.Error();
    ShowDoc& doc = ex.Doc();
    // Every boundary node of a vertex or of an edge that is not two-sided
    // shows one tensor from every block beside it.
    int shared = 0;
    for (const PostEdge& e : doc.m_Edges) {
        if ((e.flags & PostEdge::kInner) == 0) continue;
        for (std::size_t i = 1; i + 1 < e.nodes.size(); ++i) {
            for (int c = 0; c < 3; ++c) {
                EXPECT_EQ(e.nodes[i].point.T[c], e.nodes[i].farT[c]);
            }
            ++shared;
        }
    }
    EXPECT_GT(shared, 10);
    // E = k (x, y) / r^2: dEx/dx = k (y^2 - x^2) / r^4, dEy/dy = -dEx/dx,
    // shear -2 k x y / r^4.
    const double k = 100.0 / std::log(2.0);
    const FloatPoint points[] = {{0.015f, 0.0f}, {0.0f, -0.0145f}, {0.0095f, 0.0095f}};
    for (const FloatPoint& p : points) {
        SCOPED_TRACE(::testing::Message() << "point " << p.x << ", " << p.y);
        FieldPoint rec;
        ASSERT_TRUE(LocatePoint(doc, p.x, p.y, rec));
        const double x = p.x, y = p.y, r2 = x * x + y * y, r4 = r2 * r2;
        const double scale = k / r2;
        EXPECT_NEAR(rec.T[0], k * (y * y - x * x) / r4, 0.1 * scale);
        EXPECT_NEAR(rec.T[1], k * (x * x - y * y) / r4, 0.1 * scale);
        EXPECT_NEAR(rec.T[2], -2 * k * x * y / r4, 0.1 * scale);
    }
}

}  // namespace
