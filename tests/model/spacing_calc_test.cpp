/*
 * Tests a calculator that gives each free vertex of a model a spacing, in two modes: interpolation
 * solves a symmetric linear system weighted by inverse distance, and grading takes the tightest of
 * several upper bounds. Low-level tests drive the stages in their required order, AddNode for the
 * vertices, then BuildGraph, then Factor or Grade, while the rest go through Run. Results are
 * compared with hand-worked numbers or with slow independent answers built here: a brute-force
 * neighbour graph, a dense solve and a relaxation loop. The settings and hooks are process-wide,
 * so the fixture resets them around each test.
 */
#include "model/spacing_calc.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "base/numeric.h"
#include "model/model_doc.h"
#include "model/model_records.h"
#include "tests/model/undo_fixtures.h"

namespace {

using namespace ModelSpace;
using namespace ModelOnlySpace;
using undo_test::AddLoneVertex;
using undo_test::InOperation;
using undo_test::LinkNewEdge;
using undo_test::NewModel;
using undo_test::ViewContext;
using Node = SpacingCalc::stNode;
using CalcEdge = SpacingCalc::stEdge;

// Vertices made by hand, isolated in the unbounded region (no contours, so
// no distance bounds); straight edges between them may be added by hand
// with LinkRings to order the rings.
struct Graph {
    std::unique_ptr<CModelDocImpl> doc = NewModel();
    // Vertices in creation order. AddPoints uses the size as the next vertex number, and tests
    // pass them to AddNode in this order.
    std::vector<maNode*> v;

    maNode* Vertex(float x, float y, float spacing = 0.0f, uint16_t flags = 0) {
        maNode* n = doc->nodes.NewNode();
        n->x = x;
        n->y = y;
        n->spacing = spacing;
        // Adds to whatever flags NewNode has set instead of replacing them.
        n->flags |= flags | FlagIsolated;
        n->ring = undo_test::Region(*doc);
        v.push_back(n);
        return n;
    }
};

// Either flag alone fixes a vertex, in both modes. ListOrder and the oracle rely on this one
// definition for their split.
bool IsFixed(const maNode* n) { return n->HasFlag(FlagUserSpacing) || n->HasFlag(FlagFixedNode); }

// The specified node order: free vertices in reverse pool order, then the
// fixed ones in pool order (mesher vertices take no part).
std::vector<maNode*> ListOrder(CModelDocImpl& doc) {
    // For vertices created as a (free), b (fixed), c (free), d (fixed) the result is c, a, b, d.
    // The oracle's indexes and tie-breaks refer to this order, so it has to match the calculator's
    // work list exactly.
    std::vector<maNode*> free;
    std::vector<maNode*> fixed;
    for (maNode& n : doc.nodes) {
        if (n.HasFlag(FlagMesh)) continue;
        (IsFixed(&n) ? fixed : free).push_back(&n);
    }
    std::reverse(free.begin(), free.end());
    free.insert(free.end(), fixed.begin(), fixed.end());
    return free;
}

double Dist2(const maNode* a, const maNode* b) {
    // Widening before the subtraction keeps the difference free of single-precision rounding. With
    // a lattice step such as 1.25, equal distances then compare as exactly equal, which the tie
    // rule needs.
    const double dx = static_cast<double>(a->x) - b->x;
    const double dy = static_cast<double>(a->y) - b->y;
    return dx * dx + dy * dy;
}
double Dist(const maNode* a, const maNode* b) { return std::sqrt(Dist2(a, b)); }

// Half a unit of the 4th significant digit of x (the most that rounding to
// 4 digits moves it) plus the slack of single-precision arithmetic.
double Slack(double x) {
    // For x = 0.3 the logarithm floors to -1, so half a unit of the 4th digit is 0.5e-4. With the
    // factor 1.001 and 2e-5 × 0.3 the slack comes to about 5.6e-5.
    return 0.5 * std::pow(10.0, std::floor(std::log10(std::fabs(x))) - 3) * 1.001 +
           2e-5 * std::fabs(x);
}

// The comparison is made in single precision, because a stored spacing is the float nearest to the
// 4-digit decimal and not the decimal itself.
bool HasFourDigits(float x) { return static_cast<float>(RoundToSignificant(x, 4)) == x; }

// The neighbour graph written straight from its rules, by brute force over
// the list: for each free node q, candidates are the later nodes; the
// nearest (first in the list on ties) is taken unless q already has a graph
// edge and some other node lies in the closed circle on q-f as diameter;
// taken or not, f drops the candidates behind it, as do the nodes linked to
// q before. In the interpolation scheme links to fixed nodes are no graph
// edges (they count for no degree).
struct OracleGraph {
    std::set<std::pair<int, int>> links;  // (q, f) list indexes, q < f
    // Candidates refused by the circle rule. A test sums these to prove that its point sets reach
    // that rule at all.
    int circleDrops = 0;
};

OracleGraph BuildOracle(const std::vector<maNode*>& list, bool grading) {
    OracleGraph out;
    const int n = static_cast<int>(list.size());
    // Counts graph edges per list index. In interpolation a link to a fixed node leaves it
    // unchanged, so such links alone never switch the circle test on.
    std::vector<int> degree(static_cast<std::size_t>(n), 0);
    // True when the angle at M between T and Q is a right angle or wider, that is, when the dot
    // product is not positive. With Q (0, 0) and M (1, 0), T (1, 1) gives 0 and is hidden, while T
    // (0.99, 1) gives 0.01 and stays visible.
    const auto behind = [&](int t, int m, int q) {
        const maNode* T = list[static_cast<std::size_t>(t)];
        const maNode* M = list[static_cast<std::size_t>(m)];
        const maNode* Q = list[static_cast<std::size_t>(q)];
        return (static_cast<double>(T->x) - M->x) * (static_cast<double>(Q->x) - M->x) +
                   (static_cast<double>(T->y) - M->y) * (static_cast<double>(Q->y) - M->y) <=
               0.0;
    };
    // Free nodes come first in the list, so the loop can end at the first fixed one. Fixed nodes
    // never choose neighbours, they are only chosen.
    for (int q = 0; q < n && !IsFixed(list[static_cast<std::size_t>(q)]); ++q) {
        const maNode* Q = list[static_cast<std::size_t>(q)];
        std::vector<int> candidates;
        for (int t = q + 1; t < n; ++t) {
            // A node at the same place as Q is no candidate: its distance of 0 would give an
            // infinite inverse-distance weight.
            if (Dist2(list[static_cast<std::size_t>(t)], Q) > 0.0) candidates.push_back(t);
        }
        // When q's turn starts, the stored links were all made by earlier free nodes, so a match
        // here is an earlier node that chose q. It hides candidates just as q's own choices do
        // below.
        for (const auto& [a, b] : out.links) {
            if (a != q && b != q) continue;
            const bool graphEdge = grading || !IsFixed(list[static_cast<std::size_t>(b)]);
            if (!graphEdge) continue;
            const int m = a == q ? b : a;
            std::erase_if(candidates, [&](int t) { return behind(t, m, q); });
        }
        while (!candidates.empty()) {
            auto best = candidates.begin();
            for (auto it = candidates.begin(); it != candidates.end(); ++it) {
                // The strict comparison keeps the earliest candidate among equally near ones,
                // which is the tie rule.
                if (Dist2(list[static_cast<std::size_t>(*it)], Q) <
                    Dist2(list[static_cast<std::size_t>(*best)], Q)) {
                    best = it;
                }
            }
            const int f = *best;
            candidates.erase(best);
            const maNode* F = list[static_cast<std::size_t>(f)];
            bool drop = false;
            // A node without any graph edge skips the circle test, so its nearest candidate is
            // accepted whatever lies in between.
            if (degree[static_cast<std::size_t>(q)] > 0) {
                const double mx = (static_cast<double>(Q->x) + F->x) / 2.0;
                const double my = (static_cast<double>(Q->y) + F->y) / 2.0;
                const double g = Dist2(Q, F);
                // The circle is tested against the whole list, including fixed nodes, earlier
                // nodes and those already hidden from q, not just the remaining candidates.
                for (int k = 0; k < n && !drop; ++k) {
                    const maNode* K = list[static_cast<std::size_t>(k)];
                    // Nodes coinciding with either end lie on the circle by definition and would
                    // refuse the link every time, so they are passed over.
                    if (k == q || k == f || Dist2(K, Q) == 0.0 || Dist2(K, F) == 0.0) continue;
                    const double dx = K->x - mx;
                    const double dy = K->y - my;
                    // g is the squared diameter, so g / 4 is the squared radius. With Q (0, 0), F
                    // (1, 1) and K (1, 0) the centre is (0.5, 0.5) and both sides are 0.5, so K on
                    // the rim is enough to drop the link.
                    drop = dx * dx + dy * dy <= g / 4.0;
                }
            }
            if (drop) {
                ++out.circleDrops;
            } else {
                out.links.insert({q, f});
                // Both ends gain a degree, so a later node that was chosen here already faces the
                // circle test on its own first candidate.
                if (grading || !IsFixed(F)) {
                    ++degree[static_cast<std::size_t>(q)];
                    ++degree[static_cast<std::size_t>(f)];
                }
            }
            // This runs after a refusal too: a dropped f still hides what is behind it, otherwise
            // a farther node in the same direction could be linked in its place.
            std::erase_if(candidates, [&](int t) { return behind(t, f, q); });
        }
    }
    return out;
}

// Dense Gaussian elimination with partial pivoting.
std::vector<double> DenseSolve(std::vector<std::vector<double>> a, std::vector<double> b) {
    const std::size_t n = b.size();
    for (std::size_t c = 0; c < n; ++c) {
        // Takes the row with the largest entry in this column as pivot, which avoids dividing by a
        // zero diagonal and limits the growth of rounding errors.
        std::size_t best = c;
        for (std::size_t r = c + 1; r < n; ++r) {
            if (std::fabs(a[r][c]) > std::fabs(a[best][c])) best = r;
        }
        std::swap(a[c], a[best]);
        std::swap(b[c], b[best]);
        for (std::size_t r = c + 1; r < n; ++r) {
            // The factor is saved first, since the loop below starts at column c and clears the
            // very entry it was computed from.
            const double f = a[r][c] / a[c][c];
            for (std::size_t k = c; k < n; ++k) a[r][k] -= f * a[c][k];
            b[r] -= f * b[c];
        }
    }
    std::vector<double> x(n);
    // Back substitution from the last row up. The test reads r and then decrements it, so the
    // unsigned counter visits n-1 down to 0 and also copes with n = 0.
    for (std::size_t r = n; r-- > 0;) {
        double s = b[r];
        for (std::size_t k = r + 1; k < n; ++k) s -= a[r][k] * x[k];
        x[r] = s / a[r][r];
    }
    return x;
}

// Distinct points: a coarse lattice (many equal distances and exact right
// angles) or a fine one (general position). Every `fixedEvery`-th vertex is
// fixed: alternately a user spacing and a meshed-boundary node.
void AddPoints(Graph& g, int count, int lattice, uint32_t seed, int fixedEvery, bool user) {
    // The number sequence of mt19937 is fixed by the standard, and plain remainders are used
    // instead of a library distribution, so a seed gives the same points on every platform.
    std::mt19937 rng(seed);
    std::set<std::pair<uint32_t, uint32_t>> used;
    // The lattice spans a square of side 10: 8 cells give a step of 1.25, and 1000 cells give
    // about 0.01.
    const float step = 10.0f / static_cast<float>(lattice);
    // Ends only if the lattice has at least `count` cells. The densest use here is 45 points on 8
    // × 8 = 64 cells.
    while (static_cast<int>(g.v.size()) < count) {
        const uint32_t i = rng() % static_cast<uint32_t>(lattice);
        const uint32_t j = rng() % static_cast<uint32_t>(lattice);
        // A taken cell is drawn again without using up a vertex number, so no two vertices
        // coincide and the pattern of fixed ones is undisturbed.
        if (!used.insert({i, j}).second) continue;
        const int k = static_cast<int>(g.v.size());
        float spacing = 0.0f;
        uint16_t flags = 0;
        // With fixedEvery = 5 the vertices 4, 9, 14 and so on are fixed. A value of 0 fixes none,
        // and a value of 1 fixes them all.
        if (fixedEvery > 0 && k % fixedEvery == fixedEvery - 1) {
            // Given spacings run from 0.02 to 0.51, so none is zero, a case that has its own test.
            spacing = 0.02f + 0.01f * static_cast<float>(rng() % 50);
            // For fixedEvery = 5, vertex 4 gets the user spacing and vertex 9 the fixed-node flag.
            // With `user` false both get the fixed-node flag.
            flags = (user && (k / fixedEvery) % 2 == 0) ? FlagUserSpacing : FlagFixedNode;
        }
        g.Vertex(static_cast<float>(i) * step, static_cast<float>(j) * step, spacing, flags);
    }
}

class SpacingCalcTest : public ::testing::Test {
  protected:
    void SetUp() override { SpacingSettings::Instance().Reset(); }
    // Status hooks set by tests capture locals by reference, so they are cleared here before
    // another test can trigger them.
    void TearDown() override {
        SpacingSettings::Instance().Reset();
        GetModelHooks().showStatusMessage = nullptr;
        SpacingCalc::ReportHook() = nullptr;
    }
};

// ---------------------------------------------------------------------------
// Nodes, lists and graph edges

TEST_F(SpacingCalcTest, NodesAreFixedByUserSpacingOrFixedNode) {
    struct Row {
        const char* name;
        uint16_t flags;
        bool grading;
        bool fixed;
        float value;  // with defaultSpacing 0.05 (extent 1 × P0 0.05)
    };
    const Row rows[] = {
        {"free, interpolation", 0, false, false, 0.0f},
        {"user spacing, interpolation", FlagUserSpacing, false, true, 0.0f},
        {"fixed node, interpolation", FlagFixedNode, false, true, 0.0f},
        {"both, interpolation", FlagUserSpacing | FlagFixedNode, false, true, 0.0f},
        {"free, grading", 0, true, false, 0.05f},
        {"fixed node, grading", FlagFixedNode, true, true, 0.02f},
        {"both, grading", FlagUserSpacing | FlagFixedNode, true, true, 0.02f},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Graph g;
        // The vertex carries spacing 0.02 in every row, so the expected values show when it is
        // picked up: only for a fixed node in grading. A free node in grading starts from the
        // default.
        maNode* a = g.Vertex(0.0f, 0.0f, 0.02f, row.flags);
        // This vertex is never passed to AddNode; it only gives the document the extent from which
        // the default spacing is derived.
        g.Vertex(1.0f, 1.0f);  // extent 1 × 1
        SpacingCalc calc(row.grading, g.doc.get(), SpacingSettings::Instance());
        Node* n = calc.AddNode(a);
        EXPECT_EQ((n->flags & SpacingCalc::FlagGiven) != 0, row.fixed);
        EXPECT_EQ(n->flags & (SpacingCalc::kWorkMarks | 1u), 0u);
        // Interpolation starts at 0 even for a given spacing, because a free node's value serves
        // as the right-hand side that BuildGraph sums up.
        EXPECT_FLOAT_EQ(n->value, row.value);
        EXPECT_EQ(n->diagonal, 0.0f);
        EXPECT_EQ(n->vertex, a);
        EXPECT_EQ(n->links, nullptr);
        EXPECT_EQ(n->linkCount, 0);
    }
}

TEST_F(SpacingCalcTest, ConstructorKeepsParametersAndDefaultSpacing) {
    Graph g;
    g.Vertex(-1.0f, 0.0f);
    g.Vertex(3.0f, 2.0f);  // extent 4 × 2
    SpacingCalc with(true, g.doc.get(), 0.1, 1.7, 0.4, 0.3);
    // The longer side of the extent counts: 0.1 × 4 = 0.4. The third factor happens to be 0.4 as
    // well but plays no part in this value.
    EXPECT_DOUBLE_EQ(with.defaultSpacing, 0.4);
    EXPECT_EQ(with.factors, (std::array<double, 4>{0.1, 1.7, 0.4, 0.3}));
    EXPECT_NE(with.noUserSpacing, 0);
    SpacingSettings::Instance().SetFactor(0, 0.2);
    SpacingCalc fromSettings(true, g.doc.get(), SpacingSettings::Instance());
    // The changed first factor gives 0.2 × 4 = 0.8, while the second keeps its reset value of 1.4.
    EXPECT_DOUBLE_EQ(fromSettings.defaultSpacing, 0.8);
    EXPECT_EQ(fromSettings.factors[1], 1.4);
    // Interpolation has no default spacing, so it stays 0 whatever the extent and factors are.
    SpacingCalc without(false, g.doc.get(), SpacingSettings::Instance());
    EXPECT_EQ(without.defaultSpacing, 0.0);
    EXPECT_EQ(without.noUserSpacing, 0);
    for (SpacingCalc* c : {&with, &without}) {
        for (Node* head : {c->workHead.get(), c->resultHead.get()}) {
            // The heads carry the same mark as fixed nodes, so a walk that ends at the first
            // marked node also ends at the head when no fixed node is present. An empty list is a
            // head linked to itself.
            EXPECT_NE(head->flags & SpacingCalc::FlagGiven, 0u);
            EXPECT_EQ(head->next, head);
            EXPECT_EQ(head->prev, head);
        }
    }
    // Indexes outside 0 to 3 read as 0 on both sides of the range.
    EXPECT_EQ(SpacingSettings::Instance().GetFactor(4), 0.0);
    EXPECT_EQ(SpacingSettings::Instance().GetFactor(-1), 0.0);
}

TEST_F(SpacingCalcTest, WorkListHoldsFreeNodesReversedThenFixedNodes) {
    Graph g;
    maNode* a = g.Vertex(0, 0);
    maNode* b = g.Vertex(1, 0, 0.1f, FlagUserSpacing);
    maNode* c = g.Vertex(0, 1);
    maNode* d = g.Vertex(1, 1, 0.1f, FlagFixedNode);
    SpacingCalc calc(false, g.doc.get(), SpacingSettings::Instance());
    // Free nodes enter at the front and fixed ones at the back, so the list grows as a; a, b; c,
    // a, b; c, a, b, d.
    for (maNode* x : {a, b, c, d}) calc.AddNode(x);
    std::vector<maNode*> forward;
    for (Node* n = calc.workHead->next; n != calc.workHead.get(); n = n->next) {
        forward.push_back(n->vertex);
        // Checks the backward links as well, which a forward walk alone would not notice being
        // wrong.
        EXPECT_EQ(n->next->prev, n);
    }
    EXPECT_EQ(forward, (std::vector<maNode*>{c, a, b, d}));
    std::vector<maNode*> free;
    calc.ForEachFree([&](Node* n) { free.push_back(n->vertex); });
    EXPECT_EQ(free, (std::vector<maNode*>{c, a}));

    // Building the graph cuts the fixed nodes off.
    calc.BuildGraph();
    std::vector<maNode*> left;
    for (Node* n = calc.workHead->next; n != calc.workHead.get(); n = n->next) {
        left.push_back(n->vertex);
    }
    EXPECT_EQ(left, (std::vector<maNode*>{c, a}));
    // The last free node must be joined to the head again after the cut, or a backward walk would
    // still run into the removed nodes.
    EXPECT_EQ(calc.workHead->prev->vertex, a);
}

TEST_F(SpacingCalcTest, AddEdgePutsHalvesAfterTheRingAnchor) {
    Graph g;
    SpacingCalc calc(false, g.doc.get(), SpacingSettings::Instance());
    Node* a = calc.AddNode(g.Vertex(0, 0));
    Node* b = calc.AddNode(g.Vertex(1, 0));
    Node* c = calc.AddNode(g.Vertex(0, 1));
    CalcEdge* ab = calc.AddEdge(a, b, 0.25);
    EXPECT_EQ(ab->weight, 0.25f);
    // Each half sits in the ring of one end and points at the other: half[0] is in a's ring and
    // names b, half[1] is in b's ring and names a.
    EXPECT_EQ(ab->half[0].neighbour, b);
    EXPECT_EQ(ab->half[0].side, 0);
    EXPECT_EQ(ab->half[1].neighbour, a);
    EXPECT_EQ(ab->half[1].side, 1);
    EXPECT_EQ(a->links, &ab->half[0]);
    EXPECT_EQ(ab->half[0].next, &ab->half[0]);  // alone in its ring
    CalcEdge* ac = calc.AddEdge(a, c, 1.0 / 3.0);
    // The node's anchor moves to the newest half, and the older one stays reachable through the
    // circular `next` links.
    EXPECT_EQ(a->links, &ac->half[0]);
    EXPECT_EQ(ab->half[0].next, &ac->half[0]);
    EXPECT_EQ(ac->half[0].next, &ab->half[0]);
    EXPECT_EQ(a->linkCount, 2);
    EXPECT_EQ(b->linkCount, 1);
    EXPECT_EQ(c->linkCount, 1);
    for (CalcEdge* e : {ab, ac}) {
        EXPECT_EQ(CalcEdge::Of(&e->half[0]), e);
        EXPECT_EQ(CalcEdge::Of(&e->half[1]), e);
    }
    // The edge was added as (a, b) but is found from b as well, so the lookup does not depend on
    // the direction of creation.
    EXPECT_EQ(SpacingCalc::FindEdge(b, a), ab);
    EXPECT_EQ(SpacingCalc::FindEdge(c, a), ac);
    EXPECT_EQ(SpacingCalc::FindEdge(b, c), nullptr);
}

// ---------------------------------------------------------------------------
// The neighbour graph

// One free vertex Q at the origin among fixed vertices (grading): which of
// them it is linked to, worked out by hand.
TEST_F(SpacingCalcTest, HidingAndNearestByHand) {
    struct Row {
        const char* name;
        std::vector<std::pair<float, float>> fixed;
        std::vector<int> linked;  // indexes into `fixed`
    };
    // Traced for two rows: (2, 0.5) against (1, 0) gives the dot product -1 and is hidden. (0.99,
    // 1) gives 0.01 and also passes the circle test, as (1, 0) is 0.505 from the centre in squared
    // distance against a squared radius of 0.495.
    const Row rows[] = {
        {"the nearest is always linked", {{3, 0}}, {0}},
        {"a vertex behind the nearest is hidden", {{2, 0.5f}, {1, 0}}, {1}},
        {"a right angle at the nearer one hides", {{1, 1}, {1, 0}}, {1}},
        {"just under a right angle is seen", {{0.99f, 1}, {1, 0}}, {0, 1}},
        {"opposite sides are both linked", {{-2, 0}, {1, 0}, {0, 1.5f}}, {0, 1, 2}},
        {"equal distances: both linked", {{0, 1}, {1, 0}, {1, 1}}, {0, 1}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Graph g;
        maNode* q = g.Vertex(0, 0);
        std::vector<maNode*> fixed;
        for (auto [x, y] : row.fixed) fixed.push_back(g.Vertex(x, y, 0.1f, FlagFixedNode));
        SpacingCalc calc(true, g.doc.get(), SpacingSettings::Instance());
        Node* qn = nullptr;
        // The fixed vertices are added in row order, and that order settles which of two equally
        // near ones is taken first.
        for (maNode* x : g.v) {
            Node* n = calc.AddNode(x);
            if (x == q) qn = n;
        }
        calc.BuildGraph();
        std::vector<int> linked;
        for (std::size_t k = 0; k < fixed.size(); ++k) {
            for (CalcEdge& e : calc.linkPool) {
                // Q is the first argument of AddEdge for the links it makes, so it is found as the
                // neighbour of half[1] and the fixed vertex as that of half[0].
                if (e.half[1].neighbour == qn && e.half[0].neighbour->vertex == fixed[k]) {
                    linked.push_back(static_cast<int>(k));
                    EXPECT_FLOAT_EQ(e.weight, static_cast<float>(Dist(q, fixed[k])));
                }
            }
        }
        EXPECT_EQ(linked, row.linked);
        EXPECT_EQ(qn->linkCount, static_cast<int32_t>(row.linked.size()));
    }
}

// The graph equals the one the rules give by brute force, on point sets
// with many ties and right angles and on points in general position.
TEST_F(SpacingCalcTest, GraphMatchesBruteForceRules) {
    struct Row {
        const char* name;
        int count;
        int lattice;
        uint32_t seed;
        int fixedEvery;
        bool grading;
    };
    const Row rows[] = {
        {"coarse lattice, grading", 40, 8, 1, 5, true},
        {"coarse lattice, interpolation", 40, 8, 2, 4, false},
        {"fine lattice, grading", 250, 1000, 3, 7, true},
        {"fine lattice, interpolation", 250, 1000, 4, 6, false},
        {"all free, grading", 60, 12, 5, 0, true},
        {"one free vertex, interpolation", 30, 40, 6, 1, false},
    };
    int circleDrops = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Graph g;
        // User spacings appear only in the interpolation rows; the grading rows use fixed nodes
        // alone.
        AddPoints(g, row.count, row.lattice, row.seed, row.fixedEvery, !row.grading);
        // With fixedEvery = 1 every vertex starts out fixed, so the first one is freed by hand.
        // This has to come before ListOrder and AddNode, which both sort by these flags.
        if (row.fixedEvery == 1)
            g.v[0]->flags &= static_cast<uint16_t>(~(FlagFixedNode | FlagUserSpacing));
        const std::vector<maNode*> list = ListOrder(*g.doc);
        const OracleGraph oracle = BuildOracle(list, row.grading);
        circleDrops += oracle.circleDrops;

        SpacingCalc calc(row.grading, g.doc.get(), SpacingSettings::Instance());
        for (maNode* x : g.v) calc.AddNode(x);
        std::map<const maNode*, int> index;
        for (std::size_t k = 0; k < list.size(); ++k) index[list[k]] = static_cast<int>(k);
        std::map<const maNode*, Node*> nodeOf;
        for (Node& n : calc.nodePool) nodeOf[n.vertex] = &n;
        calc.BuildGraph();

        std::set<std::pair<int, int>> graphEdges;
        for (CalcEdge& e : calc.linkPool) {
            // `at` throws if an edge leads to a vertex outside the expected list, so such an edge
            // cannot go by silently.
            const int a = index.at(e.half[1].neighbour->vertex);
            const int b = index.at(e.half[0].neighbour->vertex);
            // Ordering the pair makes it comparable with the oracle's (q, f) links, where q is
            // always the smaller index.
            graphEdges.insert({std::min(a, b), std::max(a, b)});
            const double length = std::sqrt(
                Dist2(list[static_cast<std::size_t>(a)], list[static_cast<std::size_t>(b)]));
            // The weight depends on the mode: the plain length in grading, and the negative
            // inverse length in interpolation, which is directly the off-diagonal entry of the
            // matrix.
            EXPECT_FLOAT_EQ(e.weight, static_cast<float>(row.grading ? length : -1.0 / length));
        }
        std::set<std::pair<int, int>> expected;
        for (auto [q, f] : oracle.links) {
            // In interpolation a link to a fixed node leaves no edge behind. Its effect is checked
            // through the diagonal and right-hand side below.
            if (row.grading || !IsFixed(list[static_cast<std::size_t>(f)])) expected.insert({q, f});
        }
        EXPECT_EQ(graphEdges, expected);

        if (!row.grading) {
            // Diagonals and right-hand sides of the free nodes.
            std::map<int, double> diagonal;
            std::map<int, double> rhs;
            for (auto [q, f] : oracle.links) {
                const maNode* F = list[static_cast<std::size_t>(f)];
                const double w = 1.0 / std::sqrt(Dist2(list[static_cast<std::size_t>(q)], F));
                // A link of length 2 adds 0.5 to q's diagonal. A free f gets the same 0.5, while a
                // fixed f adds 0.5 × its spacing to q's right-hand side instead.
                diagonal[q] += w;
                if (IsFixed(F)) {
                    rhs[q] += w * F->spacing;
                } else {
                    diagonal[f] += w;
                }
            }
            for (std::size_t k = 0; k < list.size() && !IsFixed(list[k]); ++k) {
                const Node* n = nodeOf.at(list[k]);
                const int i = static_cast<int>(k);
                EXPECT_NEAR(n->diagonal, diagonal[i], 1e-5 * diagonal[i]);
                // The tiny absolute part allows for free nodes without a fixed neighbour, whose
                // right-hand side is 0 and would otherwise leave no tolerance.
                EXPECT_NEAR(n->value, rhs[i], 1e-5 * rhs[i] + 1e-9);
            }
        }
    }
    // The circle rule was exercised.
    EXPECT_GT(circleDrops, 0);
}

// ---------------------------------------------------------------------------
// Interpolation

// A - B - C - D on a line, A and D given: B and C solve
// 1.5 b - 0.5 c = 0.1 and -0.5 b + 1.5 c = 0.9, so b = 0.3 and c = 0.7.
TEST_F(SpacingCalcTest, PathInterpolatesByHand) {
    Graph g;
    maNode* a = g.Vertex(0, 0, 0.1f, FlagUserSpacing);
    maNode* b = g.Vertex(1, 0);
    maNode* c = g.Vertex(3, 0);
    maNode* d = g.Vertex(4, 0, 0.9f, FlagUserSpacing);
    SpacingCalc::Run(*g.doc, ViewContext());
    EXPECT_FLOAT_EQ(b->spacing, 0.3f);
    EXPECT_FLOAT_EQ(c->spacing, 0.7f);
    // Given spacings are compared exactly, since they must not be rewritten, not even with a
    // rounded copy of themselves.
    EXPECT_EQ(a->spacing, 0.1f);
    EXPECT_EQ(d->spacing, 0.9f);
}

// The factor reproduces the system: L·Lᵀ = A with L lower triangular in
// elimination order, minimum degree first.
TEST_F(SpacingCalcTest, FactorReproducesTheSystem) {
    struct Row {
        const char* name;
        int count;
        int lattice;
        uint32_t seed;
        int fixedEvery;
    };
    const Row rows[] = {
        {"coarse lattice", 50, 9, 11, 6},
        {"general position, much fill", 200, 1000, 12, 25},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Graph g;
        AddPoints(g, row.count, row.lattice, row.seed, row.fixedEvery, true);
        SpacingCalc calc(false, g.doc.get(), SpacingSettings::Instance());
        for (maNode* x : g.v) calc.AddNode(x);
        calc.BuildGraph();
        std::map<const Node*, std::size_t> at;
        std::vector<Node*> free;
        calc.ForEachFree([&](Node* n) {
            at[n] = free.size();
            free.push_back(n);
        });
        const std::size_t n = free.size();
        std::vector<std::vector<double>> a(n, std::vector<double>(n, 0.0));
        int32_t smallest = 1 << 30;
        // The matrix is copied out before Factor runs, because Factor uses up the edges and
        // replaces the diagonals with those of L.
        for (Node* x : free) {
            a[at[x]][at[x]] = x->diagonal;
            smallest = std::min(smallest, x->linkCount);
        }
        for (CalcEdge& e : calc.linkPool) {
            const std::size_t i = at.at(e.half[0].neighbour);
            const std::size_t j = at.at(e.half[1].neighbour);
            a[i][j] = a[j][i] = e.weight;
        }

        calc.Factor();
        // Factor moves the nodes from the work list to the result list and gives back all edges,
        // so both being empty shows that nothing was left uneliminated.
        EXPECT_EQ(calc.workHead->next, calc.workHead.get());
        EXPECT_EQ(calc.linkPool.GetCount(), 0);
        std::vector<Node*> order;
        for (Node* x = calc.resultHead->next; x != calc.resultHead.get(); x = x->next) {
            order.push_back(x);
        }
        ASSERT_EQ(order.size(), n);
        // No fill can exist before the first elimination, so the first node must still have the
        // smallest link count of the original graph.
        EXPECT_EQ(order.front()->linkCount, smallest);
        std::map<const Node*, std::size_t> position;
        for (std::size_t k = 0; k < n; ++k) position[order[k]] = k;
        // L in elimination order; entries of each node lie below it.
        std::vector<std::vector<double>> l(n, std::vector<double>(n, 0.0));
        // The entries of L lie one after another in the pool, grouped by node in elimination
        // order, and each node's linkCount tells how many are its own. One running iterator
        // therefore covers all columns.
        auto entry = calc.factorPool.begin();
        for (std::size_t k = 0; k < n; ++k) {
            l[k][k] = order[k]->diagonal;
            for (int32_t m = 0; m < order[k]->linkCount; ++m, ++entry) {
                ASSERT_NE(entry, calc.factorPool.end());
                const std::size_t r = position.at(entry->half[0].neighbour);
                // An entry may only refer to a node eliminated later, which is what makes L lower
                // triangular.
                EXPECT_GT(r, k);
                l[r][k] = entry->weight;
            }
        }
        EXPECT_EQ(entry, calc.factorPool.end());
        double largest = 0.0;
        for (const auto& r : a) {
            for (double x : r) largest = std::max(largest, std::fabs(x));
        }
        // Multiplies L by its transpose and compares with A permuted into elimination order.
        // Summing up to j is enough, because row j of L is zero beyond its diagonal.
        for (std::size_t i = 0; i < n; ++i) {
            for (std::size_t j = 0; j <= i; ++j) {
                double s = 0.0;
                for (std::size_t k = 0; k <= j; ++k) s += l[i][k] * l[j][k];
                EXPECT_NEAR(s, a[at[order[i]]][at[order[j]]], 1e-5 * largest) << i << "," << j;
            }
        }
    }
}

// The computed spacings equal a dense solve of the inverse-distance mean
// equations over the graph that the rules give.
TEST_F(SpacingCalcTest, InterpolationEqualsDenseSolve) {
    struct Row {
        const char* name;
        int count;
        int lattice;
        uint32_t seed;
        int fixedEvery;
    };
    // In the last row only vertices 59 and 119 are fixed, so values have to spread from two given
    // spacings over 118 free vertices.
    const Row rows[] = {
        {"coarse lattice", 45, 8, 21, 5},
        {"general position", 300, 1000, 22, 15},
        {"few given spacings", 120, 200, 23, 60},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Graph g;
        AddPoints(g, row.count, row.lattice, row.seed, row.fixedEvery, true);
        const std::vector<maNode*> list = ListOrder(*g.doc);
        const OracleGraph oracle = BuildOracle(list, false);
        std::map<const maNode*, std::size_t> at;
        std::vector<maNode*> free;
        for (maNode* x : list) {
            // Stopping here is right only because ListOrder puts all fixed vertices after the free
            // ones.
            if (IsFixed(x)) break;
            at[x] = free.size();
            free.push_back(x);
        }
        const std::size_t n = free.size();
        std::vector<std::vector<double>> a(n, std::vector<double>(n, 0.0));
        std::vector<double> b(n, 0.0);
        for (auto [qi, fi] : oracle.links) {
            const maNode* q = list[static_cast<std::size_t>(qi)];
            const maNode* f = list[static_cast<std::size_t>(fi)];
            const double w = 1.0 / Dist(q, f);
            // Each row states that the sum of w × (own spacing - neighbour's spacing) is 0. Free
            // neighbours stay on the left as -w, and given spacings move to the right-hand side.
            a[at[q]][at[q]] += w;
            if (IsFixed(f)) {
                b[at[q]] += w * f->spacing;
            } else {
                a[at[f]][at[f]] += w;
                a[at[q]][at[f]] -= w;
                a[at[f]][at[q]] -= w;
            }
        }
        const std::vector<double> exact = DenseSolve(a, b);
        // Saved before Run so that the given spacings can be compared exactly afterwards.
        std::vector<float> given;
        for (maNode* x : list) given.push_back(x->spacing);

        g.doc->topologyChanged = true;
        SpacingCalc::Run(*g.doc, ViewContext());
        EXPECT_FALSE(g.doc->topologyChanged);
        for (std::size_t k = 0; k < n; ++k) {
            SCOPED_TRACE("free vertex " + std::to_string(k));
            // The free vertices start with spacing 0, so the rule that skips nearly equal values
            // cannot keep an old one here.
            EXPECT_NEAR(free[k]->spacing, exact[k], Slack(exact[k]));
            EXPECT_TRUE(HasFourDigits(free[k]->spacing)) << free[k]->spacing;
        }
        for (std::size_t k = n; k < list.size(); ++k) EXPECT_EQ(list[k]->spacing, given[k]);
    }
}

// A fixed vertex without a spacing passes no value on: the free vertex
// takes the spacing of its other neighbour, not the mean with 0.
TEST_F(SpacingCalcTest, FixedVertexWithoutSpacingPassesNothing) {
    Graph g;
    g.Vertex(0, 0, 0.0f, FlagFixedNode);
    maNode* b = g.Vertex(1, 0);
    g.Vertex(2, 0, 0.2f, FlagUserSpacing);
    SpacingCalc::Run(*g.doc, ViewContext());
    // Both neighbours are at distance 1, so counting the missing spacing as 0 would give 0.1 here.
    EXPECT_FLOAT_EQ(b->spacing, 0.2f);
}

// ---------------------------------------------------------------------------
// Grading

// Q free at (1, 0) between fixed A (0, 0; 0.01) and B (3, 0; 0.9), no model
// edges: Q is linked to both, so s = min(P0 × 3, P2 × 1, P2 × 2,
// ((k-1)·1 + 0.01)/k, ((k-1)·2 + 0.9)/k).
TEST_F(SpacingCalcTest, OneFreeVertexTakesItsBoundsByHand) {
    struct Row {
        const char* name;
        double p0, p1, p2;
    };
    // A different bound decides in nearly every row: 0.41 / 1.4 ≈ 0.2929 from A, then 0.02 × 3 =
    // 0.06, then 0.3 × 1 = 0.3, and finally 0.06 / 1.05 ≈ 0.0571, again from A.
    const Row rows[] = {
        {"graded from A", 1.0, 1.4, 0.5},
        {"default spacing", 0.02, 1.4, 0.5},
        {"link bound", 1.0, 3.0, 0.3},
        {"steep grading", 1.0, 1.05, 0.5},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        for (int i = 0; i < 3; ++i) {
            // The fourth factor keeps its reset value; it applies to arcs, and this model has
            // none.
            SpacingSettings::Instance().SetFactor(i, i == 0 ? row.p0 : i == 1 ? row.p1 : row.p2);
        }
        Graph g;
        g.Vertex(0, 0, 0.01f, FlagFixedNode);
        maNode* q = g.Vertex(1, 0);
        g.Vertex(3, 0, 0.9f, FlagFixedNode);
        SpacingCalc::Run(*g.doc, ViewContext());
        const double k = row.p1;
        const double expected = std::min({row.p0 * 3.0, row.p2 * 1.0, row.p2 * 2.0,
                                          ((k - 1.0) + 0.01) / k, ((k - 1.0) * 2.0 + 0.9) / k});
        EXPECT_NEAR(q->spacing, expected, Slack(expected));
        EXPECT_TRUE(HasFourDigits(q->spacing));
    }
}

// A square block 0..10 whose top is an inward arc, with a square hole, a
// vertex with a frozen spacing on its right side and a lone vertex. The
// written spacings equal the greatest values under every bound, found
// independently by relaxation; the graded bound then holds on every model
// edge and graph edge. (In this model every contour edge lies on a block
// around every vertex, so the distance bounds run over all edges.)
TEST_F(SpacingCalcTest, GradedSpacingsMeetEveryBound) {
    struct Row {
        const char* name;
        double p[4];
    };
    const Row rows[] = {
        {"defaults", {0.05, 1.4, 0.5, 0.25}},
        {"coarse, gentle grading", {0.5, 3.0, 0.4, 0.5}},
        {"steep grading, tight arcs", {0.3, 1.1, 0.5, 0.1}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        for (int i = 0; i < 4; ++i) SpacingSettings::Instance().SetFactor(i, row.p[i]);
        auto doc = NewModel();
        CModelDocImpl& d = *doc;
        maNode* fixedNode = nullptr;
        InOperation(d, ViewContext(), [&] {
            const float px[5] = {0, 10, 10, 10, 0}, py[5] = {0, 0, 5, 10, 10};
            maNode* p[5];
            for (int k = 0; k < 5; ++k) p[k] = AddLoneVertex(d, px[k], py[k]);
            for (int k = 0; k < 3; ++k) LinkNewEdge(d, p[k], p[k + 1]);
            // The radius is √50 ≈ 7.07, so the arc dips to about y = 7.93 at x = 5.
            LinkNewEdge(d, p[4], p[3], std::numbers::pi / 2);  // centre (5, 15), bulging in
            LinkNewEdge(d, p[4], p[0]);
            fixedNode = p[2];
            maArea* block = nullptr;
            for (maArea& a : d.areas) {
                // The hole is drawn later, so at this point the outline just closed is the contour
                // to be found.
                if (a.parent == nullptr && a.ContourTip() != nullptr && a.SignedArea() > 0) {
                    block = &a;
                }
            }
            ASSERT_NE(block, nullptr);
            const float qx[4] = {3, 6, 6, 3}, qy[4] = {2, 2, 4, 4};
            maNode* q[4];
            for (int k = 0; k < 4; ++k) q[k] = AddLoneVertex(d, qx[k], qy[k], block);
            for (int k = 0; k < 4; ++k) LinkNewEdge(d, q[k], q[(k + 1) % 4]);
            // The arc is at about y = 8.6 above x = 8, so this vertex lies inside the block. It
            // has no edges, which leaves it to the distance bounds and graph links.
            AddLoneVertex(d, 8, 5.5f, block);
        });
        // Set after the outline is built and before ListOrder reads the flags. The small spacing
        // at (10, 5) gives the grading a source to spread from.
        fixedNode->flags |= FlagFixedNode;
        fixedNode->spacing = 0.03f;

        // The test's own bounds.
        const double p0 = row.p[0], k = row.p[1], p2 = row.p[2], p3 = row.p[3];
        FloatRect extent;
        d.GetExtent(&extent, 0);
        const double fallback = p0 * std::max(static_cast<double>(extent.x1) - extent.x0,
                                              static_cast<double>(extent.y1) - extent.y0);
        const std::vector<maNode*> list = ListOrder(d);
        const OracleGraph oracle = BuildOracle(list, true);
        std::map<std::pair<const maNode*, const maNode*>, double> lengths;
        const auto key = [](const maNode* a, const maNode* b) {
            return a < b ? std::pair{a, b} : std::pair{b, a};
        };
        std::map<const maNode*, double> s;
        // Starting from the default spacing and only ever lowering values leads to the greatest
        // solution that satisfies all bounds.
        for (maNode* x : list) s[x] = IsFixed(x) ? x->spacing : fallback;
        const auto bound = [&](const maNode* x, double b) {
            if (!IsFixed(x)) s[x] = std::min(s[x], b);
        };
        for (auto [qi, fi] : oracle.links) {
            const maNode* a = list[static_cast<std::size_t>(qi)];
            const maNode* b = list[static_cast<std::size_t>(fi)];
            // The oracle's links are entered first; a model edge between the same two vertices is
            // merged into the entry below.
            lengths[key(a, b)] = Dist(a, b);
            bound(a, p2 * Dist(a, b));
            bound(b, p2 * Dist(a, b));
        }
        for (maEdge& e : d.edges) {
            const double length = e.LengthBetween(e.Start()->Point(), e.End()->Point());
            auto [it, added] = lengths.emplace(key(e.Start(), e.End()), length);
            // The shorter of the two lengths is kept, because with k above 1 it gives the tighter
            // graded bound.
            if (!added) it->second = std::min(it->second, length);
            // An arc is bound by its radius and not its length: with the default 0.25 the top arc
            // allows about 1.77 at its ends.
            const double b = e.IsArc() ? p3 * e.radius : p2 * length;
            bound(e.Start(), b);
            bound(e.End(), b);
        }
        for (maNode* x : list) {
            for (maEdge& e : d.edges) {
                // Edges that end in x are left out, since their distance of 0 would force the
                // spacing to 0.
                if (e.Start() != x && e.End() != x) bound(x, p2 * e.DistanceToPoint(x->Point()));
            }
        }
        // Repeats until a full pass lowers nothing, because a lowered value can tighten its
        // neighbours in turn. The margin of 1e-12 keeps rounding noise from prolonging the loop.
        for (bool changed = true; changed;) {
            changed = false;
            for (auto [ends, length] : lengths) {
                for (auto [from, to] : {ends, std::pair{ends.second, ends.first}}) {
                    // With k = 1.4, a length of 1 and a spacing of 0.03 at the near end, the far
                    // end may have at most (0.4 + 0.03) / 1.4 ≈ 0.307.
                    const double x = ((k - 1.0) * length + s[from]) / k;
                    if (!IsFixed(to) && x < s[to] * (1.0 - 1e-12)) {
                        s[to] = x;
                        changed = true;
                    }
                }
            }
        }

        d.topologyChanged = true;
        SpacingCalc::Run(d, ViewContext());
        for (maNode* x : list) {
            SCOPED_TRACE("vertex at " + std::to_string(x->x) + "," + std::to_string(x->y));
            EXPECT_NEAR(x->spacing, s[x], Slack(s[x]));
            EXPECT_TRUE(HasFourDigits(x->spacing));
        }
        EXPECT_EQ(fixedNode->spacing, 0.03f);
        // The graded bound on every edge, on the written values.
        for (auto [ends, length] : lengths) {
            for (auto [from, to] : {ends, std::pair{ends.second, ends.first}}) {
                if (IsFixed(to)) continue;
                const double x = ((k - 1.0) * length + from->spacing) / k;
                // Both written values are rounded, so the near end's rounding is allowed for too,
                // divided by k as it is in the bound.
                EXPECT_LE(to->spacing, x + Slack(x) + Slack(from->spacing) / k);
            }
        }
    }
}

// After Grade, on the node values before rounding: every graph edge meets
// the graded bound at both free ends and every free value is at most
// P2 × the length of each geometric link.
TEST_F(SpacingCalcTest, GradeReachesItsFixedPoint) {
    for (const double k : {1.05, 1.25, 1.5}) {
        SCOPED_TRACE("k = " + std::to_string(k));
        Graph g;
        AddPoints(g, 150, 1000, 31, 10, false);
        SpacingCalc calc(true, g.doc.get(), 0.3, k, 0.5, 0.25);
        for (maNode* x : g.v) calc.AddNode(x);
        calc.BuildGraph();
        calc.Grade();
        // Grade leaves no work list at all, unlike Factor, which leaves an empty one. The nodes
        // are reached through the result list from here on.
        EXPECT_EQ(calc.workHead, nullptr);
        int free = 0;
        for (Node* n = calc.resultHead->next; n != calc.resultHead.get(); n = n->next) {
            ++free;
            EXPECT_EQ(n->flags & SpacingCalc::kWorkMarks, 0u);
        }
        // Every tenth of the 150 vertices is fixed, so 15 are given and 135 must come out.
        EXPECT_EQ(free, 135);
        int graded = 0;
        for (CalcEdge& e : calc.linkPool) {
            const Node* a = e.half[1].neighbour;
            const Node* b = e.half[0].neighbour;
            // The bound applies in both directions along an edge, with ends that hold a given
            // value exempt.
            for (auto [from, to] : {std::pair{a, b}, std::pair{b, a}}) {
                if ((to->flags & SpacingCalc::FlagGiven) != 0) continue;
                const double x = ((k - 1.0) * e.weight + from->value) / k;
                EXPECT_LE(to->value, x * (1.0 + 1e-6));
                // The 0.5 is the P2 passed to the constructor above, so the two have to be changed
                // together.
                EXPECT_LE(to->value, 0.5 * e.weight * (1.0 + 1e-6));
                // Counts the values that sit on their graded bound. Without this the test would
                // also pass if the other bounds alone had set all values.
                if (to->value >= x * (1.0 - 1e-6)) ++graded;
            }
        }
        EXPECT_GT(graded, 0);  // grading bound some value
    }
}

// ---------------------------------------------------------------------------
// Run

TEST_F(SpacingCalcTest, RunDoesNothingUnlessTopologyChanged) {
    Graph g;
    g.Vertex(0, 0, 0.1f, FlagUserSpacing);
    maNode* b = g.Vertex(1, 0);
    int shown = 0;
    GetModelHooks().showStatusMessage = [&](std::string_view text) {
        // Empty texts are not counted, so the count covers only messages with something to read.
        if (!text.empty()) ++shown;
    };
    g.doc->topologyChanged = false;
    SpacingCalc::Run(*g.doc, ViewContext());
    EXPECT_EQ(b->spacing, 0.0f);
    EXPECT_EQ(shown, 0);

    g.doc->topologyChanged = true;
    SpacingCalc::Run(*g.doc, ViewContext());
    // With a single given neighbour the weight cancels out, so the free vertex takes 0.1 exactly.
    EXPECT_EQ(b->spacing, 0.1f);
    EXPECT_EQ(shown, 1);
    EXPECT_FALSE(g.doc->topologyChanged);
}

TEST_F(SpacingCalcTest, RunStopsWhenNoVertexIsAutomatic) {
    Graph g;
    g.Vertex(0, 0, 0.1f, FlagUserSpacing);
    maNode* b = g.Vertex(1, 0, 0.0f, FlagFixedNode);
    maNode* m = g.Vertex(0.5f, 0.5f, 0.0f, FlagMesh);  // mesher vertices never count
    int shown = 0;
    GetModelHooks().showStatusMessage = [&](std::string_view text) {
        if (!text.empty()) ++shown;
    };
    SpacingCalc::Run(*g.doc, ViewContext());
    EXPECT_EQ(shown, 0);
    // The flag is cleared even though there was nothing to compute, so the next call returns
    // without looking again.
    EXPECT_FALSE(g.doc->topologyChanged);
    EXPECT_EQ(b->spacing, 0.0f);
    EXPECT_EQ(m->spacing, 0.0f);
}

// B lies halfway between A and C: its value is the plain mean of theirs,
// rounded to 4 significant digits and written only when it differs from
// the stored spacing by at least a ten-thousandth of itself.
TEST_F(SpacingCalcTest, WriteBackRoundsAndSkipsNearlyEqualValues) {
    struct Row {
        const char* name;
        float a, c;     // given spacings
        float stored;   // B's spacing before
        float written;  // B's spacing after
    };
    // The first mean is 1234.5678, written as 1235. For the mean 0.3 the limit is 0.00003: a
    // stored 0.30002 is 0.00002 away and stays, while 0.30004 and 0.29996 are 0.00004 away and are
    // replaced.
    const Row rows[] = {
        {"4 significant digits", 1000.0f, 1469.1356f, 0.0f, 1235.0f},
        {"small values", 0.001f, 0.00246912f, 0.0f, 0.001735f},
        {"within a ten-thousandth: unchanged", 0.2f, 0.4f, 0.30002f, 0.30002f},
        {"just beyond: rewritten", 0.2f, 0.4f, 0.30004f, 0.3f},
        {"below: rewritten", 0.2f, 0.4f, 0.29996f, 0.3f},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Graph g;
        g.Vertex(0, 0, row.a, FlagUserSpacing);
        maNode* b = g.Vertex(1, 0, row.stored);
        g.Vertex(2, 0, row.c, FlagUserSpacing);
        // Run is wrapped in an operation so that its writes are recorded and the Undo below has a
        // step to take back.
        undo_test::InOperation(*g.doc, ViewContext(),
                               [&] { SpacingCalc::Run(*g.doc, ViewContext()); });
        EXPECT_EQ(b->spacing, row.written);
        // Undo brings back the stored spacing.
        g.doc->Undo();
        EXPECT_EQ(b->spacing, row.stored);
    }
}

TEST_F(SpacingCalcTest, ComputedSpacingsUndoAndRedo) {
    Graph g;
    g.Vertex(0, 0, 0.1f, FlagUserSpacing);
    // The old spacing of 0.5 is far from the computed mean of 0.2, so a write is certain and there
    // is a change to undo.
    maNode* b = g.Vertex(2, 0, 0.5f);
    g.Vertex(4, 0, 0.3f, FlagUserSpacing);
    const std::string before = undo_test::Snapshot(*g.doc);
    InOperation(*g.doc, ViewContext(), [&] { SpacingCalc::Run(*g.doc, ViewContext()); });
    EXPECT_FLOAT_EQ(b->spacing, 0.2f);
    const std::string after = undo_test::Snapshot(*g.doc);
    ASSERT_TRUE(g.doc->Undo());
    EXPECT_EQ(b->spacing, 0.5f);
    // Comparing whole snapshots also catches changes other than to this one spacing that Undo
    // might fail to restore.
    EXPECT_EQ(undo_test::Snapshot(*g.doc), before);
    ASSERT_TRUE(g.doc->Redo());
    EXPECT_FLOAT_EQ(b->spacing, 0.2f);
    EXPECT_EQ(undo_test::Snapshot(*g.doc), after);
}

}  // namespace
