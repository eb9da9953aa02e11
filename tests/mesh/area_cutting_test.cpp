// Boundary preparation and area cutting: blocks built through the model's
// linking, bridged and cut as the mesh build does it; areas, node counts
// and the planar map are checked against closed forms and the map's
// invariants, undo against a snapshot, repeat runs against each other.

#include "mesh/area_cutting.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <functional>
#include <memory>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

#include "mesh/advancing_front.h"
#include "model/model_doc.h"
#include "model/model_records.h"
#include "tests/mesh/front_test_support.h"
#include "tests/model/undo_fixtures.h"

namespace {

using namespace undo_test;
using namespace MeshSpace;

#define EXPECT_SOUND_MAP(doc) EXPECT_EQ(undo_test::FaultText(undo_test::PlanarMapFaults(doc)), "")

struct Point {
    float x;
    float y;
};

// A closed polygon of straight edges through the points (counterclockwise
// for a block, any order for a hole), every vertex with the spacing, made
// in the block `host` (the unbounded region when null). Must run inside an
// operation. Answers the vertices.
std::vector<maNode*> AddPolygon(CModelDocImpl& doc, const std::vector<Point>& points, float spacing,
                                maArea* host = nullptr) {
    std::vector<maNode*> v;
    for (const Point& p : points) {
        v.push_back(AddLoneVertex(doc, p.x, p.y, host));
        v.back()->spacing = spacing;
    }
    for (std::size_t k = 0; k < v.size(); ++k) LinkNewEdge(doc, v[k], v[(k + 1) % v.size()]);
    return v;
}

// A circle of radius r about (cx, cy) from two half-circle arcs.
void AddCircle(CModelDocImpl& doc, float cx, float cy, float r, float spacing,
               maArea* host = nullptr) {
    maNode* a = AddLoneVertex(doc, cx + r, cy, host);
    maNode* b = AddLoneVertex(doc, cx - r, cy, host);
    a->spacing = spacing;
    b->spacing = spacing;
    LinkNewEdge(doc, a, b, std::numbers::pi);
    LinkNewEdge(doc, b, a, std::numbers::pi);
}

std::vector<Point> Rectangle(float x0, float y0, float x1, float y1) {
    return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
}

// The top-level record whose contour holds the point.
maArea* TopBlockAt(CModelDocImpl& doc, float x, float y) {
    maArea* block = doc.AreaAt(x, y);
    return block != nullptr && block->parent == nullptr && block->contour != nullptr ? block
                                                                                     : nullptr;
}

// What the mesh build does with one block before triangulating it: mark
// it, bridge its holes, cut it, relink the pieces under it, and (as the
// front does for every piece it meshes) flag the pieces meshed, all in one
// operation. `estimate` receives the node estimate the cutter works with.
struct Prepared {
    std::vector<maArea*> pieces;
    double estimate = 0.0;
};

Prepared Prepare(CModelDocImpl& doc, maArea* block, bool flagMeshed = true,
                 const CancelPoll& cancel = {}) {
    Prepared result;
    InOperation(doc, ViewContext(), [&] {
        block->SetFlag(FlagMark, true);
        AreaCutter::BridgeHoles(doc, block, cancel);
        result.estimate = EstimateNodeCount(doc);
        result.pieces.push_back(block);
        AreaCutter::CutAreas(doc, result.pieces, cancel);
        block->BuildFamily(result.pieces);
        block->SetFlag(FlagMark, false);
        if (flagMeshed) {
            for (maArea* piece : result.pieces) piece->SetFlag(FlagMesh, true);
        }
    });
    return result;
}

double SumOfAreas(const std::vector<maArea*>& pieces) {
    double sum = 0.0;
    for (const maArea* p : pieces) sum += p->SignedArea();
    return sum;
}

int CountEdges(CModelDocImpl& doc, uint16_t flag) {
    int n = 0;
    for (maEdge& e : doc.edges) n += e.HasFlag(flag) ? 1 : 0;
    return n;
}

// The mesh nodes that the model's records account for: every own inner
// node of an edge and every fixed vertex.
int32_t CountedNodes(CModelDocImpl& doc) {
    int32_t n = 0;
    for (maEdge& e : doc.edges) {
        if (e.HasFlag(FlagOwnNodes)) n += static_cast<int32_t>(e.meshNodes.size());
    }
    for (maNode& v : doc.nodes) n += v.HasFlag(FlagFixedNode) ? 1 : 0;
    return n;
}

// The model by running indexes, without undo stamps or addresses, so that
// two documents can be compared.
std::string Describe(CModelDocImpl& doc) {
    std::ostringstream out;
    out.precision(9);
    const auto tip = [&doc](const maTip* t) { return doc.edges.TipIndexOf(t); };
    for (maNode& v : doc.nodes) {
        out << "N" << doc.nodes.IndexOf(&v) << " f" << v.flags << " (" << v.x << ',' << v.y << ") s"
            << v.spacing << '\n';
    }
    for (maEdge& e : doc.edges) {
        out << "E" << doc.edges.IndexOf(&e) << " f" << e.flags << " n" << e.innerCount;
        for (const maTip& t : e.tips) {
            out << " [" << doc.nodes.IndexOf(t.node) << ' ' << tip(t.next) << ' '
                << doc.areas.IndexOf(t.area) << ']';
        }
        for (const MeshNodeEntry& m : e.meshNodes) out << " (" << m.x << ',' << m.y << ')';
        out << '\n';
    }
    for (maArea& a : doc.areas) {
        out << "A" << doc.areas.IndexOf(&a) << " f" << a.flags << " p"
            << doc.areas.IndexOf(a.parent) << " n" << doc.areas.IndexOf(a.next) << " v"
            << doc.areas.IndexOf(a.prev) << " c"
            << (a.HasFlag(FlagLoneNode) ? -2 : tip(a.ContourTip())) << '\n';
    }
    out << "count " << doc.meshNodeCount << '\n';
    return out.str();
}

// ---------------------------------------------------------------------------
// Thresholds and estimate

TEST(AreaCutterTest, ThresholdsFollowTheEstimate) {
    struct Row {
        const char* name;
        double estimate;
        int32_t t;
        int32_t m;
    } rows[] = {
        {"negative counts as none", -5.0, 30, 16}, {"none", 0.0, 30, 16},
        {"just below one step", 999.0, 30, 16},    {"one step", 1000.0, 31, 16},
        {"thirty thousand", 30000.0, 60, 23},      {"at the cap", 100000.0, 130, 34},
        {"above the cap", 5.0e6, 130, 34},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const AreaCutter cutter(row.estimate, 1e-6);
        EXPECT_EQ(cutter.SizeThreshold(), row.t);
        EXPECT_EQ(cutter.MinPoints(), row.m);
        EXPECT_TRUE(cutter.IsTooBig());
    }
}

// The estimate worked out by brute force, independently of the mesher's
// cells: the boundary's straight edges cut into 200 points each (spacing
// linear between the ends by the distances, an end without spacing taking
// the other's) and the lone points; the spacing at a point is the least of
// each boundary point's spacing plus 0.1 times the distance to it, never
// coarser than the coarsest boundary spacing; 1.3 times the sum of 1/h^2
// over a 200 x 200 grid of the points inside (even-odd over the loops).
struct SpacedPoint {
    double x;
    double y;
    double h;
};
double BruteForceEstimate(const std::vector<std::vector<SpacedPoint>>& loops,
                          const std::vector<SpacedPoint>& lone) {
    std::vector<SpacedPoint> boundary = lone;
    double minX = 1e300, maxX = -1e300, minY = 1e300, maxY = -1e300;
    for (const auto& loop : loops) {
        for (std::size_t i = 0; i < loop.size(); ++i) {
            const SpacedPoint& p = loop[i];
            const SpacedPoint& q = loop[(i + 1) % loop.size()];
            const double hp = p.h > 0 ? p.h : q.h, hq = q.h > 0 ? q.h : p.h;
            for (int k = 0; k < 200 && hp > 0; ++k) {
                const double t = k / 200.0;
                boundary.push_back(
                    {p.x + t * (q.x - p.x), p.y + t * (q.y - p.y), hp + t * (hq - hp)});
            }
            minX = std::min(minX, p.x);
            maxX = std::max(maxX, p.x);
            minY = std::min(minY, p.y);
            maxY = std::max(maxY, p.y);
        }
    }
    double cap = 0.0;
    for (const SpacedPoint& b : boundary) cap = std::max(cap, b.h);
    if (cap == 0.0) return 0.0;
    const int n = 200;
    const double dx = (maxX - minX) / n, dy = (maxY - minY) / n;
    double sum = 0.0;
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < n; ++j) {
            const double x = minX + (i + 0.5) * dx, y = minY + (j + 0.5) * dy;
            bool inside = false;
            for (const auto& loop : loops) {
                for (std::size_t k = 0; k < loop.size(); ++k) {
                    const SpacedPoint& p = loop[k];
                    const SpacedPoint& q = loop[(k + 1) % loop.size()];
                    if ((p.y > y) != (q.y > y) && p.x + (y - p.y) * (q.x - p.x) / (q.y - p.y) > x)
                        inside = !inside;
                }
            }
            if (!inside) continue;
            double h = cap;
            for (const SpacedPoint& b : boundary) {
                const double ex = x - b.x, ey = y - b.y;
                h = std::min(h, b.h + 0.1 * std::sqrt(ex * ex + ey * ey));
            }
            sum += dx * dy / (h * h);
        }
    }
    return 1.3 * sum;
}

TEST(AreaCutterTest, EstimateIsCounterPlusTheIntegralOfTheSpacingOverTheBlock) {
    struct Row {
        const char* name;
        float spacingA;  // vertices 0 and 2
        float spacingB;  // vertices 1 and 3
        uint16_t flags;  // of the block
        bool counted;    // the block adds to the counter
    } rows[] = {
        // Square of side 2 (area 4), counter 7.
        {"equal spacings: 1.3 x area / spacing^2", 0.5f, 0.5f, FlagMark, true},
        {"graded between 0.25 and 4", 0.25f, 4.0f, FlagMark, true},
        {"graded between 0.05 and 0.5", 0.05f, 0.5f, FlagMark, true},
        {"vertices without spacing left out", 0.5f, 0.0f, FlagMark, true},
        {"no spacing at all adds nothing", 0.0f, 0.0f, FlagMark, false},
        {"not marked", 0.5f, 0.5f, 0, false},
        {"already meshed", 0.5f, 0.5f, FlagMark | FlagMesh, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto doc = NewModel();
        std::vector<maNode*> v;
        InOperation(*doc, ViewContext(),
                    [&] { v = AddPolygon(*doc, Rectangle(0, 0, 2, 2), 0.0f); });
        for (int k = 0; k < 4; ++k) v[k]->spacing = k % 2 == 0 ? row.spacingA : row.spacingB;
        maArea* block = TopBlockAt(*doc, 1, 1);
        ASSERT_NE(block, nullptr);
        block->flags |= row.flags;
        doc->meshNodeCount = 7;
        std::vector<SpacedPoint> loop;
        for (maNode* p : v) loop.push_back({p->x, p->y, p->spacing});
        const double expected = row.counted ? BruteForceEstimate({loop}, {}) : 0.0;
        EXPECT_NEAR(EstimateNodeCount(*doc) - 7, expected, 0.03 * expected);
        if (row.spacingA == row.spacingB && row.counted)
            EXPECT_NEAR(EstimateNodeCount(*doc), 7 + 1.3 * 4.0 / (0.5 * 0.5), 1e-9);
    }
}

TEST(AreaCutterTest, EstimateSubtractsHolesAndCountsLoneVertices) {
    struct Row {
        const char* name;
        float lone;  // spacing of the lone vertex at (3, 1)
    } rows[] = {
        {"a lone vertex finer than the contours", 0.05f},
        {"a lone vertex coarser than the contours", 2.0f},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto doc = NewModel();
        maArea* block = nullptr;
        InOperation(*doc, ViewContext(), [&] {
            AddPolygon(*doc, Rectangle(0, 0, 4, 4), 0.5f);
            block = TopBlockAt(*doc, 3, 3);
            AddPolygon(*doc, Rectangle(1, 1, 2, 2), 0.5f, block);
            AddLoneVertex(*doc, 3, 1, block)->spacing = row.lone;
        });
        ASSERT_NE(block, nullptr);
        block->flags |= FlagMark;
        const double expected =
            BruteForceEstimate({{{0, 0, 0.5}, {4, 0, 0.5}, {4, 4, 0.5}, {0, 4, 0.5}},
                                {{1, 1, 0.5}, {2, 1, 0.5}, {2, 2, 0.5}, {1, 2, 0.5}}},
                               {{3, 1, row.lone}});
        EXPECT_NEAR(EstimateNodeCount(*doc), expected, 0.03 * expected);
    }
}

// ---------------------------------------------------------------------------
// The ring and the decision to cut

TEST(AreaCutterTest, RingOfASquareHasItsPerimeterAndTwiceItsArea) {
    auto doc = NewModel();
    InOperation(*doc, ViewContext(), [&] { AddPolygon(*doc, Rectangle(1, 2, 3, 4), 0.25f); });
    maArea* block = TopBlockAt(*doc, 2, 3);
    ASSERT_NE(block, nullptr);
    AreaCutter cutter(0.0, doc->tolerance);
    cutter.BuildRing(block);
    // Side 2 at spacing 0.25: 7 inner nodes per edge.
    EXPECT_EQ(cutter.PointCount(), 32);
    EXPECT_EQ(cutter.NewNodeCount(), 28);
    EXPECT_NEAR(cutter.Perimeter(), 8.0, 1e-6);
    EXPECT_NEAR(cutter.TwiceArea(), 8.0, 1e-6);
    EXPECT_TRUE(cutter.IsConvex());
    EXPECT_FALSE(cutter.IsSelfTouching());
    // Vertices weigh 1, edge nodes 0; the ring is the front's boundary ring.
    const std::vector<BoundaryPoint> ring = CollectBoundaryRing(*block);
    const std::vector<AreaCutter::Segment*> segments = cutter.RingSegments();
    ASSERT_EQ(ring.size(), segments.size());
    int vertices = 0;
    for (std::size_t i = 0; i < ring.size(); ++i) {
        EXPECT_EQ(ring[i].x, segments[i]->x);
        EXPECT_EQ(ring[i].y, segments[i]->y);
        EXPECT_EQ(segments[i]->index, static_cast<int32_t>(i));
        EXPECT_EQ(segments[i]->next, segments[(i + 1) % segments.size()]);
        vertices += segments[i]->weight;
    }
    EXPECT_EQ(vertices, 4);
}

TEST(AreaCutterTest, ReflexCornersWeighMoreOnceTheRingIsNotConvex) {
    // An L: the corner at (1, 1) turns away from the block by 270 degrees.
    auto doc = NewModel();
    InOperation(*doc, ViewContext(), [&] {
        AddPolygon(*doc, {{0, 0}, {2, 0}, {2, 1}, {1, 1}, {1, 2}, {0, 2}}, 1.0f);
    });
    maArea* block = TopBlockAt(*doc, 0.5f, 0.5f);
    ASSERT_NE(block, nullptr);
    AreaCutter cutter(0.0, doc->tolerance);
    cutter.BuildRing(block);
    EXPECT_FALSE(cutter.IsConvex());
    int reflex = 0;
    for (const AreaCutter::Segment* s : cutter.RingSegments()) {
        if (s->x == 1 && s->y == 1) {
            // floor((3π/2 − π) · 20/π) = 10.
            EXPECT_EQ(s->weight, 11);
            ++reflex;
        } else if (s->weight != 0) {
            EXPECT_EQ(s->weight, 1);
        }
    }
    EXPECT_EQ(reflex, 1);
}

TEST(AreaCutterTest, NeedsCutTable) {
    // Estimate 0: T = 30, M = 16.
    struct Row {
        const char* name;
        std::vector<Point> polygon;
        Point inside;
        float spacing;
        int32_t points;
        bool needsCut;
        bool tooBig;
    } rows[] = {
        // 2 inner nodes per side: 12 points, fewer than M.
        {"small convex square", Rectangle(0, 0, 1, 1), {0.5f, 0.5f}, 0.34f, 12, false, true},
        // Fewer than M points: not cut however poor its compactness (0.086).
        {"triangle below M", {{0, 0}, {3, 0}, {0, 3}}, {1, 1}, 0.75f, 14, false, true},
        // 16 points, c = 0.125, 16·16·0.125 = 32 > 30.
        {"square at M points", Rectangle(0, 0, 1, 1), {0.5f, 0.5f}, 0.25f, 16, true, true},
        // 18 points, c = 4/81, 18·18·c = 16 < 30, but c < 0.115.
        {"thin rectangle", Rectangle(0, 0, 4, 0.5f), {1, 0.25f}, 0.5f, 18, true, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto doc = NewModel();
        InOperation(*doc, ViewContext(), [&] { AddPolygon(*doc, row.polygon, row.spacing); });
        maArea* block = TopBlockAt(*doc, row.inside.x, row.inside.y);
        ASSERT_NE(block, nullptr);
        AreaCutter cutter(0.0, doc->tolerance);
        EXPECT_EQ(cutter.NeedsCut(block), row.needsCut);
        EXPECT_EQ(cutter.PointCount(), row.points);
        EXPECT_EQ(cutter.IsTooBig(), row.tooBig);
    }
}

TEST(AreaCutterTest, PieceMeasuresOfAChordThroughASquare) {
    auto doc = NewModel();
    InOperation(*doc, ViewContext(), [&] { AddPolygon(*doc, Rectangle(0, 0, 1, 1), 0.25f); });
    maArea* block = TopBlockAt(*doc, 0.5f, 0.5f);
    AreaCutter cutter(0.0, doc->tolerance);
    cutter.BuildRing(block);
    const AreaCutter::Segment* bottom = nullptr;
    const AreaCutter::Segment* top = nullptr;
    const AreaCutter::Segment* corner = nullptr;
    for (const AreaCutter::Segment* s : cutter.RingSegments()) {
        if (s->x == 0.5f && s->y == 0.0f) bottom = s;
        if (s->x == 0.5f && s->y == 1.0f) top = s;
        if (s->x == 1.0f && s->y == 1.0f) corner = s;
    }
    ASSERT_TRUE(bottom && top && corner);
    for (const auto& [p, q] : {std::pair{bottom, top}, std::pair{top, bottom}}) {
        const AreaCutter::Measures m = cutter.PieceMeasures(p, q);
        EXPECT_NEAR(m.area1, 1.0, 1e-12);
        EXPECT_NEAR(m.area2, 1.0, 1e-12);
        EXPECT_NEAR(m.length1, 3.0, 1e-12);
        EXPECT_NEAR(m.length2, 3.0, 1e-12);
    }
    // From (0.5, 0) to (1, 1): a triangle of area 1/4 on the right.
    const AreaCutter::Measures m = cutter.PieceMeasures(bottom, corner);
    const double chord = std::sqrt(1.25);
    EXPECT_NEAR(m.area1, 0.5, 1e-12);
    EXPECT_NEAR(m.area2, 1.5, 1e-12);
    EXPECT_NEAR(m.length1, 1.5 + chord, 1e-12);
    EXPECT_NEAR(m.length2, 2.5 + chord, 1e-12);
}

TEST(AreaCutterTest, ChordsCuttingOffAHundredthOrLessAreNeverChosen) {
    // Unit square with nodes every 0.01; a chord from (k, 0) to (0, k) cuts
    // off k²/2: the parts differ by 100 or more for k below √(2/101).
    auto doc = NewModel();
    InOperation(*doc, ViewContext(), [&] { AddPolygon(*doc, Rectangle(0, 0, 1, 1), 0.01f); });
    maArea* block = TopBlockAt(*doc, 0.5f, 0.5f);
    AreaCutter cutter(0.0, doc->tolerance);
    ASSERT_TRUE(cutter.NeedsCut(block));
    ASSERT_TRUE(cutter.IsTooBig());
    struct Row {
        const char* name;
        float k;
        bool chosen;
    } rows[] = {
        {"ratio 199", 0.10f, false},
        {"ratio 101", 0.14f, false},
        {"ratio 88", 0.15f, true},
        {"ratio 49", 0.20f, true},
    };
    const std::vector<AreaCutter::Segment*> ring = cutter.RingSegments();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        AreaCutter::Segment* p = nullptr;
        AreaCutter::Segment* q = nullptr;
        for (AreaCutter::Segment* s : ring) {
            if (s->y == 0.0f && std::fabs(s->x - row.k) < 1e-4f) p = s;
            if (s->x == 0.0f && std::fabs(s->y - row.k) < 1e-4f) q = s;
        }
        ASSERT_TRUE(p && q);
        const std::vector<AreaCutter::Segment*> first{p};
        const std::vector<AreaCutter::Segment*> second{q};
        cutter.ScanChords(false, 1, first, &second, nullptr);
        EXPECT_EQ(cutter.BestP() != nullptr, row.chosen);
    }
}

// ---------------------------------------------------------------------------
// Cutting

struct CutCase {
    const char* name;
    std::function<void(CModelDocImpl&)> build;
    Point inside;     // a point of the block to cut
    double area;      // its area (closed form)
    int bridges;      // mesher edges after bridging
    bool allCompact;  // every piece ends needing no cut
};

std::vector<CutCase> CutCases() {
    return {
        {"square",
         [](CModelDocImpl& d) { AddPolygon(d, Rectangle(0, 0, 4, 4), 0.25f); },
         {1, 1},
         16.0,
         0,
         true},
        {"L-shape",
         [](CModelDocImpl& d) {
             AddPolygon(d, {{0, 0}, {4, 0}, {4, 2}, {2, 2}, {2, 4}, {0, 4}}, 0.2f);
         },
         {1, 1},
         12.0,
         0,
         false},
        {"comb",
         [](CModelDocImpl& d) {
             AddPolygon(d,
                        {{0, 0},
                         {5, 0},
                         {5, 3},
                         {4, 3},
                         {4, 1},
                         {3, 1},
                         {3, 3},
                         {2, 3},
                         {2, 1},
                         {1, 1},
                         {1, 3},
                         {0, 3}},
                        0.25f);
         },
         {0.5f, 0.5f},
         11.0,
         0,
         false},
        {"block with two holes",
         [](CModelDocImpl& d) {
             AddPolygon(d, Rectangle(0, 0, 10, 10), 0.5f);
             maArea* block = TopBlockAt(d, 9, 9);
             AddPolygon(d, Rectangle(1, 1, 2, 2), 0.5f, block);
             AddPolygon(d, Rectangle(5, 5, 6, 6), 0.5f, block);
         },
         {9, 9},
         98.0,
         2,
         false},
        {"disc of two arcs",
         [](CModelDocImpl& d) { AddCircle(d, 0, 0, 1, 0.1f); },
         {0, 0},
         std::numbers::pi,
         0,
         false},
        {"annulus",
         [](CModelDocImpl& d) {
             AddCircle(d, 0, 0, 2, 0.2f);
             AddCircle(d, 0, 0, 1, 0.2f, TopBlockAt(d, 0, 0));
         },
         {1.5f, 0},
         3.0 * std::numbers::pi,
         1,
         false},
        {"lone vertices inside",
         [](CModelDocImpl& d) {
             AddPolygon(d, Rectangle(0, 0, 4, 4), 0.5f);
             maArea* block = TopBlockAt(d, 2, 2);
             AddLoneVertex(d, 3, 1, block)->spacing = 0.5f;
             AddLoneVertex(d, 1.5f, 2.5f, block)->spacing = 0.25f;
         },
         {2, 2},
         16.0,
         2,
         false},
    };
}

TEST(AreaCutterTest, PiecesTileTheBlockAndKeepTheMapSound) {
    for (const CutCase& c : CutCases()) {
        SCOPED_TRACE(c.name);
        auto doc = NewModel();
        InOperation(*doc, ViewContext(), [&] { c.build(*doc); });
        maArea* block = TopBlockAt(*doc, c.inside.x, c.inside.y);
        ASSERT_NE(block, nullptr);
        ASSERT_NEAR(BlockArea(*block), c.area, 1e-4);
        const double exactArea = BlockArea(*block);
        ASSERT_EQ(doc->meshNodeCount, 0);

        const Prepared prepared = Prepare(*doc, block);
        const std::vector<maArea*>& pieces = prepared.pieces;
        EXPECT_GT(pieces.size(), 1u);
        // One mesher edge per bridge and cut, more where later cuts split them.
        EXPECT_GE(CountEdges(*doc, FlagMesh), c.bridges + static_cast<int>(pieces.size()) - 1);
        // Signed areas of the pieces add up to the block's, exactly but for
        // rounding: straight edges and arcs are measured exactly.
        EXPECT_NEAR(SumOfAreas(pieces), exactArea, 1e-12 * std::fabs(exactArea) + 1e-12);
        for (const maArea* piece : pieces) {
            EXPECT_GT(piece->SignedArea(), 0.0);
            EXPECT_EQ(piece->Owner(), block);
        }
        // The holes and lone vertices are gone into the contour.
        EXPECT_EQ(Children(*block).size(), pieces.size() - 1);
        for (maArea* child : Children(*block)) EXPECT_FALSE(child->HasFlag(FlagLoneNode));
        // Every node made is counted once.
        EXPECT_EQ(doc->meshNodeCount, CountedNodes(*doc));
        EXPECT_SOUND_MAP(*doc);

        // No piece touches itself any more, and compact blocks end compact.
        AreaCutter check(prepared.estimate, doc->tolerance);
        for (maArea* piece : pieces) {
            const bool needs = check.NeedsCut(piece);
            EXPECT_FALSE(check.IsSelfTouching());
            if (c.allCompact) {
                EXPECT_FALSE(needs);
            }
        }
    }
}

TEST(AreaCutterTest, CuttingUndoesAndRedoesByteForByte) {
    for (const CutCase& c : CutCases()) {
        SCOPED_TRACE(c.name);
        auto doc = NewModel();
        InOperation(*doc, ViewContext(), [&] { c.build(*doc); });
        maArea* block = TopBlockAt(*doc, c.inside.x, c.inside.y);
        ASSERT_NE(block, nullptr);
        const std::string before = Snapshot(*doc);
        Prepare(*doc, block);
        const std::string after = Snapshot(*doc);
        ASSERT_NE(before, after);
        ASSERT_TRUE(doc->Undo());
        EXPECT_EQ(Snapshot(*doc), before);
        EXPECT_SOUND_MAP(*doc);
        ASSERT_TRUE(doc->Redo());
        EXPECT_EQ(Snapshot(*doc), after);
        EXPECT_SOUND_MAP(*doc);
    }
}

TEST(AreaCutterTest, TwoRunsGiveTheSamePieces) {
    for (const CutCase& c : CutCases()) {
        SCOPED_TRACE(c.name);
        std::string runs[2];
        for (std::string& run : runs) {
            auto doc = NewModel();
            InOperation(*doc, ViewContext(), [&] { c.build(*doc); });
            maArea* block = TopBlockAt(*doc, c.inside.x, c.inside.y);
            ASSERT_NE(block, nullptr);
            Prepare(*doc, block);
            run = Describe(*doc);
        }
        EXPECT_EQ(runs[0], runs[1]);
        // Undo and a second preparation on the same document also agree.
        auto doc = NewModel();
        InOperation(*doc, ViewContext(), [&] { c.build(*doc); });
        maArea* block = TopBlockAt(*doc, c.inside.x, c.inside.y);
        Prepare(*doc, block);
        const std::string first = Describe(*doc);
        ASSERT_TRUE(doc->Undo());
        Prepare(*doc, block);
        EXPECT_EQ(Describe(*doc), first);
    }
}

TEST(AreaCutterTest, EveryPieceMeshesAndTheTrianglesTileTheBlock) {
    for (const CutCase& c : CutCases()) {
        SCOPED_TRACE(c.name);
        auto doc = NewModel();
        InOperation(*doc, ViewContext(), [&] { c.build(*doc); });
        maArea* block = TopBlockAt(*doc, c.inside.x, c.inside.y);
        ASSERT_NE(block, nullptr);
        const double blockArea = BlockArea(*block);
        const Prepared prepared = Prepare(*doc, block, false);
        InOperation(*doc, ViewContext(), [&] {
            for (maArea* piece : prepared.pieces) {
                const int32_t r = MeshSpace::AreaMesh::Generate(*piece, doc->meshNodeCount);
                EXPECT_GE(r, 0);
                doc->meshNodeCount = r < 0 ? -r : r;
            }
        });
        double triangles = 0.0;
        double rings = 0.0;
        int32_t inner = 0;
        for (maArea* piece : prepared.pieces) {
            const front_test::MeshView mesh = front_test::ReadMesh(*piece->cache);
            EXPECT_TRUE(mesh.sound);
            for (const auto& t : mesh.triangles) {
                const double a = front_test::TriangleArea(mesh.points[t[0]], mesh.points[t[1]],
                                                          mesh.points[t[2]]);
                EXPECT_GT(a, 0.0);
                triangles += a;
            }
            std::vector<FloatPoint> ring;
            for (const BoundaryPoint& p : CollectBoundaryRing(*piece)) ring.push_back({p.x, p.y});
            rings += front_test::RingArea(ring);
            inner += piece->cache->meshNodes.GetCount();
        }
        // The triangles fill the boundary polygons, which are the block up
        // to the chords of its arcs.
        EXPECT_NEAR(triangles, rings, 1e-9 * rings);
        EXPECT_NEAR(rings, blockArea, 0.01 * blockArea);
        if (c.name == std::string("square") || c.name == std::string("block with two holes")) {
            EXPECT_NEAR(rings, blockArea, 1e-9 * blockArea);
        }
        EXPECT_EQ(doc->meshNodeCount, CountedNodes(*doc) + inner);
        EXPECT_SOUND_MAP(*doc);
    }
}

TEST(AreaCutterTest, SmallConvexPieceIsNotCut) {
    auto doc = NewModel();
    InOperation(*doc, ViewContext(), [&] { AddPolygon(*doc, Rectangle(0, 0, 1, 1), 0.34f); });
    maArea* block = TopBlockAt(*doc, 0.5f, 0.5f);
    const int edgesBefore = doc->edges.GetCount();
    const Prepared prepared = Prepare(*doc, block);
    EXPECT_EQ(prepared.pieces.size(), 1u);
    EXPECT_EQ(doc->edges.GetCount(), edgesBefore);
    EXPECT_EQ(CountEdges(*doc, FlagMesh), 0);
    // The contour edges have their own nodes now: 2 per side.
    EXPECT_EQ(doc->meshNodeCount, 8);
    EXPECT_EQ(CountedNodes(*doc), 8);
}

// ---------------------------------------------------------------------------
// Bridging

TEST(AreaCutterTest, TwoHolesGetTwoBridgesNearestHoleFirst) {
    auto doc = NewModel();
    maArea* block = nullptr;
    InOperation(*doc, ViewContext(), [&] {
        AddPolygon(*doc, Rectangle(0, 0, 10, 10), 0.5f);
        block = TopBlockAt(*doc, 9, 9);
        // The far hole is made first: the order of the records does not
        // decide which hole is joined first.
        AddPolygon(*doc, Rectangle(5, 5, 6, 6), 0.5f, block);
        AddPolygon(*doc, Rectangle(1, 1, 2, 2), 0.5f, block);
    });
    ASSERT_EQ(Children(*block).size(), 2u);
    InOperation(*doc, ViewContext(), [&] { AreaCutter::BridgeHoles(*doc, block); });
    EXPECT_TRUE(Children(*block).empty());
    std::vector<maEdge*> bridges;
    for (maEdge& e : doc->edges) {
        if (e.HasFlag(FlagMesh)) bridges.push_back(&e);
    }
    ASSERT_EQ(bridges.size(), 2u);
    // Allocation order: the first bridge spans the gap of 1 to the near
    // hole, the second the gap of 4 to the far one (its nearest contour is
    // the outer one: the near hole lies 3√2 away).
    const auto length = [](const maEdge* e) {
        return PointDistance(e->Start()->Point(), e->End()->Point());
    };
    const auto touches = [](const maEdge* e, float lo, float hi) {
        for (const maNode* v : {e->Start(), e->End()}) {
            if (v->x >= lo && v->x <= hi && v->y >= lo && v->y <= hi) return true;
        }
        return false;
    };
    EXPECT_DOUBLE_EQ(length(bridges[0]), 1.0);
    EXPECT_TRUE(touches(bridges[0], 1, 2));
    EXPECT_DOUBLE_EQ(length(bridges[1]), 4.0);
    EXPECT_TRUE(touches(bridges[1], 5, 6));
    // One contour that runs along both sides of each bridge.
    EXPECT_NEAR(block->SignedArea(), 98.0, 1e-9);
    for (maEdge* b : bridges) {
        EXPECT_EQ(b->tips[0].area, block);
        EXPECT_EQ(b->tips[1].area, block);
    }
    // Own nodes at spacing 0.5.
    EXPECT_EQ(bridges[0]->innerCount, 1);
    EXPECT_EQ(bridges[1]->innerCount, 7);
    EXPECT_EQ(doc->meshNodeCount, CountedNodes(*doc));
    AreaCutter cutter(0.0, doc->tolerance);
    cutter.BuildRing(block);
    EXPECT_TRUE(cutter.IsSelfTouching());
    EXPECT_FALSE(cutter.IsConvex());
}

TEST(AreaCutterTest, LoneVertexIsJoinedToTheNearestContourNode) {
    auto doc = NewModel();
    maArea* block = nullptr;
    maNode* lone = nullptr;
    InOperation(*doc, ViewContext(), [&] {
        AddPolygon(*doc, Rectangle(0, 0, 4, 4), 0.5f);
        block = TopBlockAt(*doc, 2, 2);
        lone = AddLoneVertex(*doc, 3, 0.8f, block);
        lone->spacing = 0.4f;
    });
    InOperation(*doc, ViewContext(), [&] { AreaCutter::BridgeHoles(*doc, block); });
    EXPECT_TRUE(Children(*block).empty());
    EXPECT_FALSE(lone->HasFlag(FlagIsolated));
    maTip* ring = lone->RingTip();
    ASSERT_NE(ring, nullptr);
    EXPECT_EQ(ring->next, ring);
    maEdge* bridge = ring->edge;
    EXPECT_TRUE(bridge->HasFlag(FlagMesh));
    // The nearest point of the contour is (3, 0), an inner node of the
    // bottom edge, which becomes a mesher vertex splitting it.
    maNode* foot = ring->node;
    EXPECT_EQ(foot->x, 3.0f);
    EXPECT_EQ(foot->y, 0.0f);
    EXPECT_TRUE(foot->HasFlag(FlagMesh));
    EXPECT_TRUE(foot->HasFlag(FlagFixedNode));
    EXPECT_EQ(foot->spacing, 0.5f);
    EXPECT_NEAR(block->SignedArea(), 16.0, 1e-12);
    EXPECT_EQ(doc->meshNodeCount, CountedNodes(*doc));
    EXPECT_SOUND_MAP(*doc);
}

TEST(AreaCutterTest, SelfTouchingPieceIsCutEvenWhenSmall) {
    // 8 contour points and a bridge to the centre: fewer than M points.
    auto doc = NewModel();
    maArea* block = nullptr;
    InOperation(*doc, ViewContext(), [&] {
        AddPolygon(*doc, Rectangle(0, 0, 1, 1), 0.5f);
        block = TopBlockAt(*doc, 0.5f, 0.5f);
        AddLoneVertex(*doc, 0.5f, 0.5f, block)->spacing = 0.5f;
    });
    InOperation(*doc, ViewContext(), [&] { AreaCutter::BridgeHoles(*doc, block); });
    AreaCutter cutter(0.0, doc->tolerance);
    ASSERT_TRUE(cutter.NeedsCut(block));
    EXPECT_LT(cutter.PointCount(), cutter.MinPoints());
    EXPECT_TRUE(cutter.IsSelfTouching());
    const Prepared prepared = Prepare(*doc, block);
    EXPECT_GE(prepared.pieces.size(), 2u);
    EXPECT_NEAR(SumOfAreas(prepared.pieces), 1.0, 1e-12);
    for (maArea* piece : prepared.pieces) {
        cutter.BuildRing(piece);
        EXPECT_FALSE(cutter.IsSelfTouching());
    }
    EXPECT_SOUND_MAP(*doc);
}

// ---------------------------------------------------------------------------
// Mesher records, cancelling

TEST(AreaCutterTest, MesherVertexSplitsTheEdgeAtItsOwnNode) {
    auto doc = NewModel();
    std::vector<maNode*> v;
    InOperation(*doc, ViewContext(), [&] { v = AddPolygon(*doc, Rectangle(0, 0, 2, 2), 0.5f); });
    maEdge* bottom = v[0]->RingTip()->edge;
    if (bottom->End() != v[1]) bottom = v[0]->RingTip()->next->edge;
    ASSERT_EQ(bottom->Start(), v[0]);
    ASSERT_EQ(bottom->End(), v[1]);
    InOperation(*doc, ViewContext(), [&] {
        bottom->UpdateSegmentCount();
        doc->meshNodeCount += bottom->innerCount;
    });
    ASSERT_EQ(bottom->innerCount, 3);
    const std::string before = Snapshot(*doc);
    maNode* m = nullptr;
    InOperation(*doc, ViewContext(), [&] {
        // A point that is not an own node of the edge makes nothing.
        EXPECT_EQ(AddMesherVertex(*doc, bottom, 0.7f, 0.0f, 0.0f), nullptr);
        // An end vertex is answered as it is.
        EXPECT_EQ(AddMesherVertex(*doc, bottom, 2.0f, 0.0f, 0.0f), v[1]);
        m = AddMesherVertex(*doc, bottom, 1.0f, 0.0f, 0.0f);
    });
    ASSERT_NE(m, nullptr);
    EXPECT_TRUE(m->HasFlag(FlagMesh));
    EXPECT_TRUE(m->HasFlag(FlagFixedNode));
    EXPECT_FALSE(m->HasFlag(FlagNew));
    EXPECT_FALSE(m->HasFlag(FlagIsolated));
    EXPECT_EQ(m->spacing, 0.5f);  // interpolated between the ends
    EXPECT_EQ(bottom->End(), m);
    EXPECT_EQ(bottom->innerCount, 1);
    EXPECT_EQ(doc->meshNodeCount, CountedNodes(*doc));
    EXPECT_SOUND_MAP(*doc);
    ASSERT_TRUE(doc->Undo());
    EXPECT_EQ(Snapshot(*doc), before);
}

TEST(AreaCutterTest, CancelPollAbandonsWithCodeZero) {
    struct Row {
        const char* name;
        bool withHole;
    } rows[] = {{"while bridging", true}, {"while cutting", false}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto doc = NewModel();
        maArea* block = nullptr;
        InOperation(*doc, ViewContext(), [&] {
            AddPolygon(*doc, Rectangle(0, 0, 4, 4), 0.25f);
            block = TopBlockAt(*doc, 3, 3);
            if (row.withHole) AddPolygon(*doc, Rectangle(1, 1, 2, 2), 0.25f, block);
        });
        int polls = 0;
        const CancelPoll cancel = [&polls] { return ++polls > 0; };
        int code = -1;
        doc->BeginOperation(Op(), ViewContext());
        try {
            AreaCutter::BridgeHoles(*doc, block, cancel);
            std::vector<maArea*> pieces{block};
            AreaCutter::CutAreas(*doc, pieces, cancel);
        } catch (int thrown) {
            code = thrown;
        }
        doc->EndOperation();
        EXPECT_EQ(code, kMeshCancelled);
        EXPECT_EQ(polls, 1);
        EXPECT_EQ(CountEdges(*doc, FlagMesh), 0);
    }
}

TEST(AreaCutterTest, NodeCountTextCarriesTheCounter) {
    EXPECT_EQ(MeshNodeCountText(1234), "Meshing: 1234 nodes");
    ModelHooks saved = GetModelHooks();
    GetModelHooks().loadString = [](int id) {
        return id == kMeshNodeCountTextId ? std::string("Nodes:") : std::string();
    };
    std::vector<std::string> shown;
    GetModelHooks().showStatusMessage = [&shown](std::string_view text) {
        shown.emplace_back(text);
    };
    EXPECT_EQ(MeshNodeCountText(7), "Nodes: 7");
    ShowMeshNodeCount(9);
    GetModelHooks() = saved;
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0], "Nodes: 9");
}

}  // namespace
