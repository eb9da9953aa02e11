// The contour walker's triangle grid and its test of every triangle's box:
// on solved examples the walker finds, through the grid, through the boxes
// and each block the faster of the two ways, the very pieces (blocks, triangles, end points, what
// they evaluate to) that the search over every triangle finds, for parts
// that cross many blocks, pass through model vertices, run along model and
// mesh edges and follow arcs; the integrals along contours equal the
// analytic answers and, to the last bit, the search over every triangle's.

#include "post/block_triangle_grid.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "base/math_constants.h"
#include "examples/example_set.h"
#include "examples/problem_builder.h"
#include "post/contour.h"
#include "post/contour_integration.h"
#include "post/point_location.h"
#include "post/post_geometry.h"
#include "post/post_mesh.h"
#include "post/show_doc.h"
#include "tests/post/post_fixture.h"

namespace {

using namespace ShowSpace;

// A capacitor of four dielectric layers, each cut into three columns:
// twelve blocks meeting at interior vertices. Plates at y = 0 (0 V,
// "Ground") and y = kH (kU, "Plate"), width kW. D is uniform, kD = kU /
// sum(d_i / eps_i) along -y; the potential is piecewise linear in y, which
// the elements reproduce.
namespace Stack {
constexpr double kW = 0.03, kU = 100.0;
constexpr double kY[] = {0.0, 0.003, 0.005, 0.008, 0.010};
constexpr double kEr[] = {1.0, 3.0, 2.0, 5.0};
constexpr double kX[] = {0.0, 0.01, 0.02, 0.03};
constexpr double kH = kY[4];
const char* const kLayer[] = {"L0", "L1", "L2", "L3"};

double D() {
    double s = 0.0;
    for (int i = 0; i < 4; ++i) s += (kY[i + 1] - kY[i]) / (kEr[i] * Examples::kEps0);
    return kU / s;
}

double Value(Examples::Point p) {
    double u = 0.0;
    for (int i = 0; i < 4; ++i) {
        const double top = std::min(std::max(p.y, kY[i]), kY[i + 1]);
        u += D() * (top - kY[i]) / (kEr[i] * Examples::kEps0);
    }
    return u;
}

void Draw(Examples::ProblemBuilder& b) {
    using namespace Examples;
    // Every side once, so that the cells share their edges and vertices.
    for (int i = 0; i <= 4; ++i)
        for (int c = 0; c < 3; ++c) b.Edge({kX[c], kY[i]}, {kX[c + 1], kY[i]});
    for (int i = 0; i < 4; ++i)
        for (int c = 0; c <= 3; ++c) b.Edge({kX[c], kY[i]}, {kX[c], kY[i + 1]});
    for (int i = 0; i < 4; ++i)
        for (int c = 0; c < 3; ++c)
            b.BlockLabel({(kX[c] + kX[c + 1]) / 2, (kY[i] + kY[i + 1]) / 2}, kLayer[i]);
    b.EdgeLabel("Plate", OnLineY(kH));
    b.EdgeLabel("Ground", OnLineY(0));
    for (int i = 0; i < 4; ++i)
        b.Data(CDataDoc::kAreaList, kLayer[i],
               Permittivity(static_cast<float>(kEr[i] * Examples::kEps0)));
    b.Data(CDataDoc::kEdgeList, "Plate", PrescribedEdge(static_cast<float>(kU)));
    b.Data(CDataDoc::kEdgeList, "Ground", PrescribedEdge(0.0f));
}

const Examples::Example& Example() {
    static const Examples::Example example = {
        "layer_stack",
        "Four-layer capacitor in twelve blocks (plane electrostatics)",
        0,
        0,
        1e-3,
        Draw,
        Value,
        [](Examples::Point p) {
            int i = 0;
            while (i < 3 && p.y > kY[i + 1]) ++i;
            return Examples::Vector2{0, -D() / (kEr[i] * Examples::kEps0)};
        },
        [](Examples::Point p) { return Examples::Setup::Box(p, kW, kH); },
        kU,
        D() / Examples::kEps0,
        {},
        "V",
        "V/m"};
    return example;
}
}  // namespace Stack

CLinePart Segment(double x0, double y0, double x1, double y1) {
    CLinePart p;
    p.flags = CLinePart::kFree;
    p.start = {float(x0), float(y0)};
    p.end = {float(x1), float(y1)};
    return p;
}

// The arc about (cx, cy) from `from` to `to`, counter-clockwise unless
// `clockwise`.
CLinePart Arc(FloatPoint centre, FloatPoint from, FloatPoint to, bool clockwise) {
    CLinePart p;
    p.flags = CLinePart::kFree;
    if (clockwise) p.flags |= CLinePart::kClockwise;
    p.start = from;
    p.end = to;
    p.centre = centre;
    p.radius = float(std::hypot(double(from.x) - centre.x, double(from.y) - centre.y));
    return p;
}

struct Walked {
    std::vector<WalkPiece> pieces;
    std::vector<FieldPoint> ends;  // two per piece
    std::vector<PostBlock*> crossings;
};

Walked WalkWith(ShowDoc& doc, const CLinePart& part, int mode, WalkSearch search) {
    Walked w;
    CContourWalker walker;
    walker.Start(part, doc, mode);
    walker.SetSearch(search);
    while (walker.NextCrossing() != 0) {
        w.crossings.push_back(walker.CurrentBlock());
        while (walker.NextPiece() != 0) {
            w.pieces.push_back(walker.Piece());
            FieldPoint a, b;
            walker.EvaluateEnds(a, b);
            w.ends.push_back(a);
            w.ends.push_back(b);
        }
    }
    return w;
}

void ExpectSamePosition(const WalkPosition& a, const WalkPosition& b) {
    EXPECT_EQ(a.kind, b.kind);
    EXPECT_EQ(a.node, b.node);
    EXPECT_EQ(a.param, b.param);
    EXPECT_EQ(a.p.x, b.p.x);
    EXPECT_EQ(a.p.y, b.p.y);
}

void ExpectSamePoint(const FieldPoint& a, const FieldPoint& b) {
    EXPECT_EQ(a.x, b.x);
    EXPECT_EQ(a.y, b.y);
    EXPECT_EQ(a.U, b.U);
    EXPECT_EQ(a.dUdt, b.dUdt);
    EXPECT_EQ(a.number, b.number);
    EXPECT_EQ(a.V[0], b.V[0]);
    EXPECT_EQ(a.V[1], b.V[1]);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(a.T[i], b.T[i]);
}

// Compares a walk with the search over every triangle's; answers the
// number of pieces found.
std::size_t ExpectSameWalk(const Walked& grid, const Walked& every) {
    EXPECT_EQ(grid.crossings, every.crossings);
    EXPECT_EQ(grid.pieces.size(), every.pieces.size());
    if (grid.pieces.size() != every.pieces.size()) return 0;
    for (std::size_t i = 0; i < grid.pieces.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(grid.pieces[i].block, every.pieces[i].block);
        EXPECT_EQ(grid.pieces[i].triangle, every.pieces[i].triangle);
        ExpectSamePosition(grid.pieces[i].from, every.pieces[i].from);
        ExpectSamePosition(grid.pieces[i].to, every.pieces[i].to);
        ExpectSamePoint(grid.ends[2 * i], every.ends[2 * i]);
        ExpectSamePoint(grid.ends[2 * i + 1], every.ends[2 * i + 1]);
    }
    return grid.pieces.size();
}

// Walks the part in both modes with each search and compares everything
// with the search over every triangle; answers the number of pieces found.
std::size_t ExpectSameWalks(ShowDoc& doc, const CLinePart& part) {
    std::size_t pieces = 0;
    for (int mode : {3, 0}) {
        SCOPED_TRACE(mode);
        const Walked every = WalkWith(doc, part, mode, WalkSearch::EveryTriangle);
        for (WalkSearch search : {WalkSearch::Grid, WalkSearch::Boxes, WalkSearch::Fastest}) {
            SCOPED_TRACE(static_cast<int>(search));
            pieces += ExpectSameWalk(WalkWith(doc, part, mode, search), every);
        }
    }
    return pieces;
}

// Parts drawn over the document: lines across the whole extent (through
// many blocks), between model vertices, along every straight model edge,
// along and beyond mesh edges (node to node), circles about the middle of
// the extent and arcs on every curved model edge.
std::vector<std::pair<std::string, CLinePart>> PartsOver(ShowDoc& doc) {
    std::vector<std::pair<std::string, CLinePart>> parts;
    const FloatRect e = doc.GetExtent();
    const double w = double(e.x1) - e.x0, h = double(e.y1) - e.y0;
    const double mx = 0.5 * (double(e.x0) + e.x1), my = 0.5 * (double(e.y0) + e.y1);
    for (double f : {0.0, 0.13, 0.3, 0.5, 0.77, 1.0}) {
        parts.push_back({"across at y " + std::to_string(f),
                         Segment(e.x0 - 0.1 * w, e.y0 + f * h, e.x1 + 0.1 * w, e.y0 + f * h)});
        parts.push_back({"up at x " + std::to_string(f),
                         Segment(e.x0 + f * w, e.y1 + 0.1 * h, e.x0 + f * w, e.y0 - 0.1 * h)});
    }
    parts.push_back({"diagonal", Segment(e.x0, e.y0, e.x1, e.y1)});
    parts.push_back({"other diagonal", Segment(e.x1 + 0.05 * w, e.y0, e.x0, e.y1 + 0.05 * h)});
    for (std::size_t i = 0; i < doc.m_Vertices.size(); ++i) {
        const FieldPoint& a = doc.m_Vertices[i].point;
        const FieldPoint& b = doc.m_Vertices[(i + 3) % doc.m_Vertices.size()].point;
        if (a.x != b.x || a.y != b.y)
            parts.push_back({"vertex to vertex " + std::to_string(i), Segment(a.x, a.y, b.x, b.y)});
        parts.push_back({"vertex to middle " + std::to_string(i), Segment(a.x, a.y, mx, my)});
    }
    for (std::size_t i = 0; i < doc.m_Edges.size(); ++i) {
        const PostEdge& edge = doc.m_Edges[i];
        if (edge.StartVertex() == nullptr || edge.EndVertex() == nullptr) continue;
        const FloatPoint a{edge.StartVertex()->point.x, edge.StartVertex()->point.y};
        const FloatPoint b{edge.EndVertex()->point.x, edge.EndVertex()->point.y};
        if (edge.radius == 0.0f) {
            parts.push_back({"along model edge " + std::to_string(i), Segment(a.x, a.y, b.x, b.y)});
        } else {
            const FloatPoint c{edge.centreX, edge.centreY};
            parts.push_back({"on curved edge " + std::to_string(i), Arc(c, a, b, edge.radius < 0)});
            parts.push_back(
                {"on curved edge, back " + std::to_string(i), Arc(c, b, a, edge.radius > 0)});
        }
    }
    for (PostBlock& block : doc.m_Blocks) {
        if (!block.IsSolved() || block.meshEdges.size() < 40) continue;
        doc.BuildBoundaryRing(block);
        for (std::size_t k = block.boundaryCount; k < block.meshEdges.size(); k += 37) {
            const HalfEdge& h = block.meshEdges[k].half[0];
            const FieldPoint* a = h.node;
            const FieldPoint* b = h.EndNode();
            const double dx = double(b->x) - a->x, dy = double(b->y) - a->y;
            parts.push_back({"mesh edge " + std::to_string(k), Segment(a->x, a->y, b->x, b->y)});
            parts.push_back(
                {"beyond mesh edge " + std::to_string(k),
                 Segment(a->x - 0.5 * dx, a->y - 0.5 * dy, b->x + 1.5 * dx, b->y + 1.5 * dy)});
        }
        break;
    }
    for (double f : {0.2, 0.35, 0.49}) {
        const float r = float(f * std::min(w, h) * 2);
        const FloatPoint c{float(mx), float(my)};
        parts.push_back({"upper half circle " + std::to_string(f),
                         Arc(c, {c.x + r, c.y}, {c.x - r, c.y}, false)});
        parts.push_back({"lower half circle, clockwise " + std::to_string(f),
                         Arc(c, {c.x + r, c.y}, {c.x - r, c.y}, true)});
    }
    return parts;
}

TEST(BlockTriangleGrid, WalksFindTheSearchOverEveryTrianglesPieces) {
    struct Row {
        const char* name;
        const Examples::Example* example;
        int minBlocks;
    };
    const Row rows[] = {
        {"layer stack", &Stack::Example(), 12},
        {"coaxial", Examples::FindExample("coaxial"), 1},
        {"spheres", Examples::FindExample("spheres"), 1},
        {"two layers", Examples::FindExample("two_layers"), 2},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_NE(row.example, nullptr);
        post_test::SolvedExample solved(*row.example);
        ASSERT_TRUE(solved.Ok()) << solved.Error();
        ShowDoc& doc = solved.Doc();
        int solvedBlocks = 0;
        for (const PostBlock& b : doc.m_Blocks) solvedBlocks += b.IsSolved() ? 1 : 0;
        EXPECT_GE(solvedBlocks, row.minBlocks);
        std::size_t pieces = 0;
        for (const auto& [name, part] : PartsOver(doc)) {
            SCOPED_TRACE(name);
            pieces += ExpectSameWalks(doc, part);
        }
        EXPECT_GT(pieces, 300u);
    }
}

// A straight part asks the grid for the triangles whose boxes come near it:
// every triangle that holds a point of the part is offered, in ascending
// order, and far fewer than the block holds.
TEST(BlockTriangleGrid, OffersTheTrianglesNearAPartInOrder) {
    post_test::SolvedExample plate("parallel_plate");
    ASSERT_TRUE(plate.Ok()) << plate.Error();
    ShowDoc& doc = plate.Doc();
    PostBlock* block = nullptr;
    for (PostBlock& b : doc.m_Blocks)
        if (b.IsSolved() && (block == nullptr || b.meshEdges.size() > block->meshEdges.size()))
            block = &b;
    ASSERT_NE(block, nullptr);
    doc.BuildBoundaryRing(*block);
    BlockTriangleGrid& grid = GridOfBlock(*block);
    const std::size_t all = grid.Triangles().size();
    ASSERT_GT(all, 30u);
    // Every mesh edge is in one or two of the triangles.
    EXPECT_GE(2 * block->meshEdges.size(), 3 * all);
    // A short level segment through the middle of the block.
    const FloatRect& bb = block->bounds;
    const double y = 0.5 * (double(bb.y0) + bb.y1), xm = 0.5 * (double(bb.x0) + bb.x1);
    const double x0 = xm - 0.05 * (double(bb.x1) - bb.x0), x1 = xm + 0.05 * (double(bb.x1) - bb.x0);
    const BlockTriangleGrid::RectNear onSegment = [&](double a0, double b0, double a1, double b1) {
        return b0 <= y && y <= b1 && a0 <= x1 && a1 >= x0;
    };
    std::vector<std::uint32_t> near;
    grid.Near(FloatRect{float(x0), float(y), float(x1), float(y)}, onSegment, near);
    EXPECT_TRUE(std::is_sorted(near.begin(), near.end()));
    EXPECT_LT(near.size(), all / 2);
    std::size_t holding = 0;
    for (std::uint32_t id = 0; id < all; ++id) {
        const HalfEdge* h = grid.Triangles()[id].first;
        if (!IsPointInTriangle(h, float(xm), float(y))) continue;
        ++holding;
        EXPECT_TRUE(std::binary_search(near.begin(), near.end(), id)) << id;
    }
    EXPECT_GE(holding, 1u);
    // A second question of the same grid gives the same answer.
    std::vector<std::uint32_t> again;
    grid.Near(FloatRect{float(x0), float(y), float(x1), float(y)}, onSegment, again);
    EXPECT_EQ(again, near);
    // Testing every triangle's box offers each of them too (but those
    // whose finite box misses the reach), and may offer more, in the
    // grid's order.
    const FloatRect reach{float(x0), float(y), float(x1), float(y)};
    std::vector<HalfEdge*> scanned;
    BlockTriangleGrid::Scan(*block, reach, onSegment, scanned);
    std::vector<std::uint32_t> scannedIds;
    for (HalfEdge* h : scanned) {
        const auto it =
            std::find_if(grid.Triangles().begin(), grid.Triangles().end(),
                         [&](const BlockTriangleGrid::Triangle& t) { return t.first == h; });
        ASSERT_NE(it, grid.Triangles().end());
        scannedIds.push_back(static_cast<std::uint32_t>(it - grid.Triangles().begin()));
    }
    EXPECT_TRUE(std::is_sorted(scannedIds.begin(), scannedIds.end()));
    std::vector<std::uint32_t> nearInReach;
    for (std::uint32_t id : near) {
        const FloatRect& b = grid.Triangles()[id].box;
        const bool finite = std::isfinite(b.x0) && std::isfinite(b.y0) && std::isfinite(b.x1) &&
                            std::isfinite(b.y1);
        if (!finite || !(b.x1 < reach.x0 || b.x0 > reach.x1 || b.y1 < reach.y0 || b.y0 > reach.y1))
            nearInReach.push_back(id);
    }
    EXPECT_FALSE(nearInReach.empty());
    EXPECT_TRUE(std::includes(scannedIds.begin(), scannedIds.end(), nearInReach.begin(),
                              nearInReach.end()));
    EXPECT_LT(scannedIds.size(), all / 2);
    // The grid stays with the block until its coordinates change.
    EXPECT_EQ(&GridOfBlock(*block), &grid);
    EXPECT_TRUE(grid.Fits(*block));
}

// Integrals along contours through the grid: the analytic answers, and to
// the last bit what the search over every triangle gives.
TEST(BlockTriangleGrid, IntegralsEqualTheAnalyticAnswersAndTheSearchOverEveryTriangle) {
    struct Row {
        const char* name;
        std::vector<CLinePart> parts;
        int code;
        double expected;  // per metre of depth
        double tolerance;
    };
    const double D = Stack::D(), W = Stack::kW, H = Stack::kH;
    const Row rows[] = {
        // D points along -y: its flux to the right of a part walked in +x
        // (the right normal is -y) is D times the width crossed.
        {"across layer 2, past both sides",
         {Segment(-0.002, 0.0065, 0.032, 0.0065)},
         5,
         D * W,
         1e-4},
        {"along the interface y = 5 mm, through vertices",
         {Segment(0.0, 0.005, W, 0.005)},
         5,
         D * W,
         1e-4},
        {"corner to corner through many blocks", {Segment(0.0, 0.0, W, H)}, 5, D * W, 1e-4},
        {"down a column edge: no flux", {Segment(0.01, H, 0.01, 0.0)}, 5, 0.0, 1e-4 * D * W},
        {"length across the stack", {Segment(-0.002, 0.0065, 0.032, 0.0065)}, 100, W, 1e-4},
        // A circle about the vertex where four blocks meet: as long as it
        // is, and no charge inside.
        {"circle about a vertex of four blocks: length",
         {Arc({0.01f, 0.005f}, {0.0125f, 0.005f}, {0.0075f, 0.005f}, false),
          Arc({0.01f, 0.005f}, {0.0075f, 0.005f}, {0.0125f, 0.005f}, false)},
         100,
         2 * kPi * 0.0025,
         1e-4},
        {"circle about a vertex of four blocks: flux",
         {Arc({0.01f, 0.005f}, {0.0125f, 0.005f}, {0.0075f, 0.005f}, false),
          Arc({0.01f, 0.005f}, {0.0075f, 0.005f}, {0.0125f, 0.005f}, false)},
         5,
         0.0,
         1e-3 * D * 0.005},
    };
    post_test::SolvedExample stack(Stack::Example());
    ASSERT_TRUE(stack.Ok()) << stack.Error();
    ShowDoc& doc = stack.Doc();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        CContour contour(&doc);
        CBranch* branch = contour.AddBranch();
        for (const CLinePart& p : row.parts) {
            const double sweep = p.IsArc() ? (p.ArcSense() < 0 ? -kPi : kPi) : 0.0;
            branch->AddLinePart(p.start.x, p.start.y, 0, nullptr, p.end.x, p.end.y, 0, nullptr,
                                sweep);
        }
        contour.Recompute();
        IntegralResult every;
        ASSERT_TRUE(
            IntegrateAlongContour(doc, row.code, contour, every, WalkSearch::EveryTriangle).Ok());
        EXPECT_NEAR(every[0], row.expected, row.tolerance * std::max(1.0, std::fabs(row.expected)));
        for (WalkSearch search : {WalkSearch::Grid, WalkSearch::Boxes, WalkSearch::Fastest}) {
            SCOPED_TRACE(static_cast<int>(search));
            IntegralResult r;
            ASSERT_TRUE(IntegrateAlongContour(doc, row.code, contour, r, search).Ok());
            for (int i = 0; i < 7; ++i) EXPECT_EQ(r[i], every[i]) << i;
        }
    }
    // The coaxial capacitor's charge through circles between its conductors
    // (Gauss's law), walked as the automation client draws them.
    post_test::SolvedExample coax("coaxial");
    ASSERT_TRUE(coax.Ok()) << coax.Error();
    const double a = 0.01, b = 0.02, U = 100.0;
    const double capacitance = 2 * kPi * Examples::kEps0 / std::log(b / a);
    for (float r : {0.0115f, float(std::sqrt(a * b)), 0.0185f}) {
        SCOPED_TRACE(r);
        CContour circle(&coax.Doc());
        CBranch* branch = circle.AddBranch();
        branch->AddLinePart(r, 0, 0, nullptr, -r, 0, 0, nullptr, kPi);
        branch->AddLinePart(-r, 0, 0, nullptr, r, 0, 0, nullptr, kPi);
        circle.Recompute();
        IntegralResult every;
        ASSERT_TRUE(
            IntegrateAlongContour(coax.Doc(), 5, circle, every, WalkSearch::EveryTriangle).Ok());
        EXPECT_NEAR(std::fabs(every[0]) / U, capacitance, 1e-2 * capacitance);
        for (WalkSearch search : {WalkSearch::Grid, WalkSearch::Boxes, WalkSearch::Fastest}) {
            SCOPED_TRACE(static_cast<int>(search));
            IntegralResult r;
            ASSERT_TRUE(IntegrateAlongContour(coax.Doc(), 5, circle, r, search).Ok());
            for (int i = 0; i < 7; ++i) EXPECT_EQ(r[i], every[i]) << i;
        }
        // The integral a client asks for searches the fastest way.
        IntegralResult asked;
        ASSERT_TRUE(IntegrateAlongContour(coax.Doc(), 5, circle, asked).Ok());
        for (int i = 0; i < 7; ++i) EXPECT_EQ(asked[i], every[i]) << i;
    }
}

}  // namespace
