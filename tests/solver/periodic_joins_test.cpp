// Join points of periodic pairs on hand-made sides: the worked example of
// the join points and weights (also with the odd signs), the couplings of
// matching sides moved whole onto the join chains, the ties of the vertices
// (a prescribed vertex on a join point ties nothing and carries its value),
// the restriction and prolongation as transposes of one another, and the
// sides that cannot be parametrised.

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <deque>
#include <vector>

#include "platform/resources.h"
#include "solver/periodic.h"
#include "solver/solver.h"

namespace {

using namespace SolverSpace;

// Records for hand-made sides: vertices and edge nodes that live as long as
// the fixture, each side node with its own coupling slot.
struct Sides {
    std::deque<SolverVertex> vertices;
    std::deque<SolverEdgeNode> nodes;
    std::deque<double> couplings;

    // One side from its parameters; the first and the last node and those
    // listed in `vertexAt` are vertices. Couplings are -1, diagonals 4.
    std::vector<SideNode> Side(const std::vector<double>& t, const std::vector<double>& vertexAt) {
        std::vector<SideNode> side;
        for (std::size_t k = 0; k < t.size(); ++k) {
            bool vertex = k == 0 || k + 1 == t.size();
            for (double v : vertexAt) vertex = vertex || v == t[k];
            SolverSkeletonUnknown* record;
            if (vertex) {
                vertices.emplace_back();
                vertices.back().flags = VertexFlags::kActive;
                record = &vertices.back();
            } else {
                nodes.emplace_back();
                record = &nodes.back();
            }
            record->diagonal = 4.0;
            double* coupling = nullptr;
            if (k + 1 < t.size()) {
                couplings.push_back(-1.0);
                coupling = &couplings.back();
            }
            SideNode node;
            node.Set(record, coupling, nullptr, vertex ? 0 : 1);
            node.t = t[k];
            side.push_back(node);
        }
        return side;
    }
};

PeriodicPair MakePair(Sides& records, const std::vector<double>& t0, const std::vector<double>& t1,
                      bool odd, const std::vector<double>& vertexAt = {}) {
    PeriodicPair pair;
    pair.odd = odd ? 1 : 0;
    pair.side[0].nodes = records.Side(t0, vertexAt);
    pair.side[1].nodes = records.Side(t1, vertexAt);
    return pair;
}

// Side 0 at 0, 0.5, 1 and side 1 at 0, 0.3, 0.6, 1: join points 0, 0.45,
// 8/15 and 1; on an odd pair side 1's weights change sign.
TEST(PeriodicJoins, WorkedExampleGivesItsJoinPointsAndWeights) {
    struct Expected {
        int side;
        std::size_t node;
        int low;
        double lowWeight, highWeight;
    };
    const Expected expected[] = {
        {0, 0, 0, 1.0, 0.0}, {0, 1, 1, 0.4, 0.6},         {0, 2, 2, 0.0, 1.0},
        {1, 0, 0, 1.0, 0.0}, {1, 1, 0, 1.0 / 3, 2.0 / 3}, {1, 2, 2, 6.0 / 7, 1.0 / 7},
        {1, 3, 2, 0.0, 1.0},
    };
    for (const bool odd : {false, true}) {
        SCOPED_TRACE(odd ? "odd" : "even");
        Sides records;
        PeriodicPair pair = MakePair(records, {0, 0.5, 1}, {0, 0.3, 0.6, 1}, odd);
        pair.Prepare();
        ASSERT_EQ(pair.joinPoints.size(), 4u);
        const double t[] = {0, 0.45, 8.0 / 15, 1};
        for (std::size_t k = 0; k < 4; ++k) EXPECT_NEAR(pair.joinPoints[k].t, t[k], 1e-15);
        for (const Expected& e : expected) {
            SCOPED_TRACE(testing::Message() << "side " << e.side << " node " << e.node);
            const SideNode& n = pair.side[e.side].nodes[e.node];
            const double sign = odd && e.side == 1 ? -1.0 : 1.0;
            EXPECT_EQ(n.lowJoin, e.low);
            EXPECT_EQ(n.highJoin, e.low + 1);
            EXPECT_NEAR(n.lowWeight, sign * e.lowWeight, 1e-14);
            EXPECT_NEAR(n.highWeight, sign * e.highWeight, 1e-14);
        }
        // The ends carry the vertices; side 1's are tied to side 0's.
        SolverVertex* v0 = static_cast<SolverVertex*>(pair.side[0].nodes.front().node);
        SolverVertex* w0 = static_cast<SolverVertex*>(pair.side[1].nodes.front().node);
        SolverVertex* w1 = static_cast<SolverVertex*>(pair.side[1].nodes.back().node);
        EXPECT_EQ(pair.joinPoints[0].entries.size(), 2u);
        EXPECT_EQ(pair.joinPoints[3].entries.size(), 2u);
        EXPECT_TRUE(pair.joinPoints[1].entries.empty());
        EXPECT_EQ(pair.joinPoints[0].unknown, v0);
        EXPECT_TRUE(w0->flags & VertexFlags::kPeriodicSlave);
        EXPECT_EQ(w0->ringPrev, v0);
        EXPECT_EQ(w1->ringPrev, pair.side[0].nodes.back().node);
        EXPECT_EQ(pair.joinPoints[3].entries[1].negate, odd ? 1 : 0);
        // One iterated chain with the two inner join points, and the
        // degenerate last one.
        ASSERT_EQ(pair.joinChains.size(), 2u);
        EXPECT_EQ(pair.joinChains[0].innerCount, 2);
        EXPECT_EQ(pair.IteratedChainCount(), 1u);
        EXPECT_EQ(pair.joinPoints[2].chain, 0);
        EXPECT_EQ(pair.joinPoints[2].position, 2);
        EXPECT_EQ(pair.joinPoints[2].unknown, &pair.joinChains[0].Inner(1));
        EXPECT_EQ(pair.joinChains[1].StartVertex(), pair.joinChains[1].EndVertex());
    }
}

// Matching sides of vertices only: every side coupling moves unchanged
// between the join points of its two nodes, so each join chain (no inner
// nodes, hence not eliminated) carries the sum of the two sides' couplings,
// and the sides lose theirs. What the vertices' diagonals lose to the chain
// they regain from the sides: the master and slave diagonals sum as before.
TEST(PeriodicJoins, MatchingSidesMoveTheirCouplingsWhole) {
    Sides records;
    PeriodicPair pair = MakePair(records, {0, 0.4, 1}, {0, 0.4, 1}, false, {0.4});
    double* const side0[] = {pair.side[0].nodes[0].coupling, pair.side[0].nodes[1].coupling};
    double* const side1[] = {pair.side[1].nodes[0].coupling, pair.side[1].nodes[1].coupling};
    *side0[0] = -2.0;
    *side0[1] = -3.0;
    *side1[0] = -0.5;
    *side1[1] = -0.25;
    pair.Prepare();
    ASSERT_EQ(pair.joinPoints.size(), 3u);
    ASSERT_EQ(pair.joinChains.size(), 3u);
    EXPECT_EQ(pair.joinChains[0].innerCount, 0);
    EXPECT_DOUBLE_EQ(pair.joinChains[0].startCouplingApprox, -2.5);
    EXPECT_DOUBLE_EQ(pair.joinChains[1].startCouplingApprox, -3.25);
    for (double* c : side0) EXPECT_EQ(*c, 0.0);
    for (double* c : side1) EXPECT_EQ(*c, 0.0);
    for (std::size_t k = 0; k < 3; ++k) {
        const double sum =
            pair.side[0].nodes[k].node->diagonal + pair.side[1].nodes[k].node->diagonal;
        EXPECT_DOUBLE_EQ(sum, 8.0) << "join point " << k;
    }
}

// Side couplings of 0 (a right angle opposite every boundary segment) move
// nothing onto the join chains; the side nodes' own diagonals still give
// every join point a pivot.
TEST(PeriodicJoins, SidesWithoutCouplingsStillGiveEveryJoinPointAPivot) {
    Sides records;
    PeriodicPair pair = MakePair(records, {0, 0.5, 1}, {0, 0.3, 0.6, 1}, false);
    for (double& c : records.couplings) c = 0.0;
    ASSERT_NO_THROW(pair.Prepare());
    const SolverEdge& chain = pair.joinChains[0];
    ASSERT_EQ(chain.innerCount, 2);
    for (int i = 0; i < chain.innerCount; ++i) {
        // After the elimination the diagonal holds the reciprocal pivot.
        EXPECT_TRUE(std::isfinite(chain.Inner(i).diagonal));
        EXPECT_GT(chain.Inner(i).diagonal, 0.0);
    }
}

// A prescribed vertex on a join point is its master whichever side it comes
// from: nothing is tied there, and the point carries the vertex's value
// (negated for a side-1 vertex of an odd pair) to the side nodes around it.
TEST(PeriodicJoins, PrescribedVertexCarriesItsValueToTheSideNodes) {
    for (const bool odd : {false, true}) {
        SCOPED_TRACE(odd ? "odd" : "even");
        Sides records;
        PeriodicPair pair = MakePair(records, {0, 0.5, 1}, {0, 0.3, 0.6, 1}, odd);
        SolverSkeletonUnknown* const corner = pair.side[1].nodes.back().node;  // side 1's end
        corner->fixed = 1;
        corner->work = 2.0;
        corner->rightSide = 2.0;  // as the assembly leaves a prescribed vertex
        pair.Prepare();
        const JoinPoint& last = pair.joinPoints.back();
        EXPECT_EQ(last.unknown, corner);
        EXPECT_FALSE(pair.side[0].nodes.back().node->ringPrev == corner);
        // The lift: the fixed point's share of every side node.
        EXPECT_TRUE(pair.SetFixedShares());
        const double value = odd ? -2.0 : 2.0;  // the side-0 value the corner stands for
        EXPECT_DOUBLE_EQ(pair.side[0].nodes[1].node->work, 0.0);
        EXPECT_DOUBLE_EQ(pair.side[0].nodes[2].node->work, value);  // free, takes it whole
        EXPECT_NEAR(pair.side[1].nodes[2].node->work, (odd ? -1 : 1) * value / 7, 1e-14);
        EXPECT_DOUBLE_EQ(corner->work, 2.0);  // a fixed node keeps its own value
        // In the iteration a fixed point counts as 0.
        pair.ReadJoinValues(false);
        EXPECT_EQ(last.joinValue, 0.0);
        pair.ReadJoinValues(true);
        EXPECT_EQ(last.joinValue, value);
    }
}

// Restriction and prolongation are transposes: for any join values z and
// side values r, (P z, r) = (z, P^T r).
TEST(PeriodicJoins, RestrictionIsTheTransposeOfProlongation) {
    for (const bool odd : {false, true}) {
        SCOPED_TRACE(odd ? "odd" : "even");
        Sides records;
        PeriodicPair pair =
            MakePair(records, {0, 0.2, 0.5, 0.55, 1}, {0, 0.3, 0.6, 0.61, 0.9, 1}, odd);
        pair.Prepare();
        for (std::size_t k = 0; k < pair.joinPoints.size(); ++k)
            pair.joinPoints[k].unknown->work = std::sin(1.0 + 2.0 * static_cast<double>(k));
        pair.ReadJoinValues(false);
        std::vector<double> z;
        for (const JoinPoint& jp : pair.joinPoints) z.push_back(jp.joinValue);
        pair.FillSideNodes();
        double pz_r = 0;
        int i = 0;
        for (PeriodicSide& side : pair.side) {
            for (SideNode& n : side.nodes) {
                const double r = std::cos(0.7 * ++i);
                pz_r += n.node->work * r;
                n.node->product = r;
            }
        }
        pair.RestrictProduct(false);
        double z_ptr = 0;
        for (std::size_t k = 0; k < pair.joinPoints.size(); ++k)
            z_ptr += z[k] * pair.joinPoints[k].unknown->product;
        EXPECT_NEAR(pz_r, z_ptr, 1e-13);
    }
}

// A join chain counts its inner join points in 16 bits: between two
// vertex-carrying join points 65535 fit, one more is refused (3079) rather
// than wrapped.
TEST(PeriodicJoins, JoinChainsLongerThan65535PointsAreRefused) {
    struct Row {
        const char* name;
        int inner;
        int message;
    };
    const Row rows[] = {
        {"65535 join points between the ends", 65535, 0},
        {"65536 join points between the ends", 65536, PeriodicMessage::kJoinChainTooLong}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Both sides with inner nodes at the same parameters k / (n + 1):
        // each is a join point of its own.
        std::vector<double> t;
        for (int k = 0; k <= row.inner + 1; ++k) t.push_back(double(k) / (row.inner + 1));
        Sides records;
        PeriodicPair pair = MakePair(records, t, t, false);
        int id = 0;
        try {
            pair.Prepare();
        } catch (const SolverMessageError& e) {
            id = e.id;
        }
        EXPECT_EQ(id, row.message);
        if (row.message == 0) {
            ASSERT_EQ(pair.joinChains.size(), 2u);
            EXPECT_EQ(pair.joinChains[0].innerCount, 65535);
        }
    }
    EXPECT_EQ(LoadResString(PeriodicMessage::kJoinChainTooLong)
                  .rfind("The periodic boundary cannot be solved", 0),
              0u);
}

// Sides that cannot be parametrised are refused instead of dividing by 0.
TEST(PeriodicJoins, SidesWithoutLengthOrWithCoincidentNodesAreRefused) {
    struct Row {
        const char* name;
        float inner;  // x of the single inner node of side 0's edge; < 0: none
        float end;    // x of side 0's end vertex
        int message;
    };
    const Row rows[] = {
        {"side without length", -1, 0, PeriodicMessage::kZeroLengthSide},
        {"inner node on the start vertex", 0, 1, PeriodicMessage::kCoincidentNodes},
        {"inner node on the end vertex", 1, 1, PeriodicMessage::kCoincidentNodes},
        {"sound side", 0.5f, 1, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        SolverVertex v[4] = {};
        v[1].x = row.end;
        v[2].y = 1;
        v[3].x = 1;
        v[3].y = 1;
        SolverEdge edges[2];
        edges[0].tip[1].farVertex = &v[0];
        edges[0].tip[0].farVertex = &v[1];
        edges[1].tip[1].farVertex = &v[2];
        edges[1].tip[0].farVertex = &v[3];
        if (row.inner >= 0) {
            edges[0].innerCount = 1;
            edges[0].AllocateInnerNodes();
            edges[0].Inner(0).x = row.inner;
        }
        edges[1].AllocateInnerNodes();
        PeriodicPair pair;
        int id = 0;
        try {
            pair.BuildSideNodes({&edges[0].tip[0]}, {&edges[1].tip[0]}, false);
        } catch (const SolverMessageError& e) {
            id = e.id;
        }
        EXPECT_EQ(id, row.message);
        if (row.message == 0) {
            ASSERT_EQ(pair.side[0].nodes.size(), 3u);
            EXPECT_EQ(pair.side[0].nodes[1].t, 0.5);
            EXPECT_EQ(pair.side[1].nodes.back().t, 1.0);
        }
    }
}

}  // namespace
