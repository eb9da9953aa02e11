#pragma once
// Periodic boundaries of the scalar solvers.
//
// An even-periodic pair of boundary stretches (sides) ties the potential at
// a point of side 1 to the potential at the point of side 0 that lies at the
// same fraction of arc length; an odd-periodic pair ties it to its negative.
// The two sides may carry different meshes. There is at most one pair of
// each kind per problem.
//
// Every assembly pass rebuilds the pairs (Solver::BuildPeriodicPairs, before
// the blocks): the periodic edges of a kind are cut into two chains (or one
// chain split near its middle), oriented, and every mesh node on them gets
// its arc-length parameter in [0, 1]. After the blocks, PeriodicPair::Prepare
// merges the two parametrisations into one sorted list of join points:
// every side node is interpolated linearly from the two join points around
// it, so the discrete unknowns of the periodic boundary are the join points
// alone (the model vertices on them, the master vertices, and new chain
// nodes in between). Model vertices that fall on one join point are tied:
// the first becomes the master, the others its slaves. The join points form
// join chains between consecutive vertex-carrying join points, which the
// preconditioner eliminates like any edge chain.
//
// In the iteration the side nodes carry no equations of their own: their
// right sides and products are gathered into the join points with the
// weights (RestrictRightSide, RestrictProduct) and their values are
// interpolated back (Prolongate). The system solved is thus P^T A P, with P
// the interpolation from join points to side nodes.
//
// A join point on a vertex with a prescribed value (a fixed vertex) is
// fixed: its value is that vertex's value (negated when the vertex came from
// side 1 of an odd pair), so the side nodes next to it are interpolated
// towards the prescribed value. In the iteration a fixed join point counts
// as 0; its share of the side nodes' values (the lift) enters the right side
// once before the iteration (SkeletonCg) and the values once after it. The
// value is read from the fixed vertex's right side, which holds the
// prescribed value after the assembly and 0 in the outer iterations' solves
// on sources alone, which clear every right side.
//
// A vertex at the end of periodic edges of both kinds must be prescribed:
// the even tie and the odd tie would each make it the master or the slave
// of another vertex, with opposite signs, which one unknown cannot carry.
// A prescribed vertex ties nothing and carries its value into both pairs.
//
// Failures are message-id exceptions (SolverMessageError), and for the
// vertex on both kinds a text naming it: see PeriodicMessage.
//
// Periodic boundaries. `PeriodicPair` (two `PeriodicSide`s of `SideNode`s, the `JoinPoint`s with
// their `JoinEntry`s, the join chains, even or odd), built in every pass by
// `Solver::BuildPeriodicPairs` (`periodic_pairs.cpp`: the periodic edges of a kind cut into two
// chains, oriented, or one chain split near its middle; failures 3073-3077) and prepared by
// `PeriodicPair::Prepare` (`periodic_joins.cpp`: join points, weights, ties, join chains, the
// sides' preconditioner couplings moved onto them; 3078, 3079). The system solved is P^T A P with
// P the interpolation from join points to side nodes: `RestrictRightSide`, `RestrictProduct`,
// `ReadJoinValues`/`FillSideNodes` (prolongation) and `SetFixedShares` (the lift of join points on
// prescribed vertices, whose value the side nodes next to them are interpolated towards) are what
// `SkeletonCg` calls; `Solver::FactorizeSkeletonWithJoinChains` is the vertex factorization with
// the join chains. Both families: the linear one lifts the fixed join points' values in every
// solve; the nonlinear one (corrections in residual form, the correction of a fixed join point 0)
// lifts them in the first pass of each step only, where every free value starts at 0, so that pass
// carries the side nodes onto the tie and later corrections keep them there
// (`LiftsFixedJoinValues` in skeleton_cg.cpp).

#include <cstddef>
#include <cstdint>
#include <vector>

#include "solver/solver_records.h"

namespace SolverSpace {

// Message ids of the periodic pairs.
namespace PeriodicMessage {
inline constexpr int kTooManyAtVertex = 3073;     // more than two periodic edges of a kind meet
inline constexpr int kTooManyChains = 3074;       // the edges of a kind form more than two chains
inline constexpr int kClosedLoop = 3075;          // the edges of a kind form closed loops
inline constexpr int kSingleShortChain = 3076;    // one chain of fewer than two edges
inline constexpr int kZeroLengthSide = 3077;      // a side (or half of a split chain) of length 0
inline constexpr int kCoincidentNodes = 3078;     // two nodes of a side at one place
inline constexpr int kJoinChainTooLong = 3079;    // more than 65535 join points between vertices
inline constexpr int kEvenAndOddAtVertex = 3080;  // "%g, %g": a free vertex on both kinds
}  // namespace PeriodicMessage

// One mesh node of a periodic side.
struct SideNode {
    SolverSkeletonUnknown* node = nullptr;  // a SolverVertex (inner 0) or a SolverEdgeNode
    // The preconditioner coupling between this node and the next node of the
    // side (a field of the edge or of an inner node); null for the last node.
    double* coupling = nullptr;
    int32_t lowJoin = 0;  // join point a below the node, and the node's weight on it
    double lowWeight = 0;
    int32_t highJoin = 0;  // join point a + 1, and the weight on it
    double highWeight = 0;
    double t = 0;       // arc length from the side's start; then divided by the side's length
    int32_t inner = 0;  // 1 for an inner node of an edge, 0 for a model vertex

    // Fills the node; t is 0 without a previous node, else the previous t
    // plus the distance between the two nodes (coordinate differences of the
    // 32-bit positions rounded to 32 bits, their norm in double precision).
    void Set(SolverSkeletonUnknown* node, double* coupling, const SideNode* previous,
             int32_t inner);
};

// One side: its edges in walking order (tip k leaves the vertex at which
// tip k - 1 arrives) and every node on them.
struct PeriodicSide {
    std::vector<SolverTip*> tips;
    std::vector<SideNode> nodes;
};

// A model vertex attached to a join point.
struct JoinEntry {
    SolverVertex* vertex = nullptr;
    uint8_t negate = 0;  // 1: attached from side 1 of an odd pair
};

// One point of the common parametrisation of a pair.
struct JoinPoint {
    double t = 0;
    std::vector<JoinEntry> entries;
    int32_t chain = -1;    // the join chain the point lies on
    int32_t position = 0;  // 0: the chain's start vertex, 1..n its inner nodes
    double accumulator = 0;
    double joinValue = 0;
    // The record that carries the point's unknown: the master vertex of a
    // point with entries, else the inner node of its chain.
    SolverSkeletonUnknown* unknown = nullptr;
    // The value of the point is sign times its unknown's value: -1 only for
    // a fixed master that came from side 1 of an odd pair.
    double sign = 1;
};

// One pair of periodic sides. Move-only: its join chains own their node
// blocks.
struct PeriodicPair {
    PeriodicSide side[2];
    std::vector<JoinPoint> joinPoints;
    std::vector<SolverEdge> joinChains;  // the last one is degenerate (start = end)
    int32_t odd = 0;

    PeriodicPair() = default;
    PeriodicPair(PeriodicPair&&) = default;
    PeriodicPair& operator=(PeriodicPair&&) = default;
    PeriodicPair(const PeriodicPair&) = delete;
    PeriodicPair& operator=(const PeriodicPair&) = delete;

    // Fills both sides from the two tip chains (chain 0 becomes side 0) and
    // parametrises them from exactly 0 to exactly 1. Fails with
    // kZeroLengthSide for a side without length and kCoincidentNodes for a
    // side with two consecutive nodes at one place. On an odd pair whose
    // sides start at one vertex, that vertex is fixed (to 0 unless it is
    // prescribed already): the odd tie forces it there; `nonlinear` says
    // where the family keeps that value (`value` and `work`, or `work`).
    void BuildSideNodes(const std::vector<SolverTip*>& chain0,
                        const std::vector<SolverTip*>& chain1, bool nonlinear);

    // The join points, weights, ties and join chains of the pass, and the
    // preconditioner couplings of the sides moved onto the join chains,
    // which are then eliminated. Needs the pass's preconditioner matrix
    // (after the swap of the diagonals), before the edges' own chains are
    // eliminated. Fails with kCoincidentNodes when two join points fall on
    // one parameter and with kJoinChainTooLong.
    void Prepare();

    // Adds the coupling v between join points a and a + 1 of the
    // preconditioner (subtracting it from both diagonals).
    void AddJoinCoupling(int32_t a, double v);

    // --- The iteration (SkeletonCg) ---

    // The join chains that the iteration sweeps: all but the last.
    std::size_t IteratedChainCount() const {
        return joinChains.empty() ? 0 : joinChains.size() - 1;
    }
    // Gathers the side nodes' right sides into the join points' unknowns.
    void RestrictRightSide();
    // Gathers the side nodes' products into the join points' unknowns; with
    // `restoreWork` the unknowns take back the join values that Prolongate
    // read (their work then holds the join value, not a side value).
    void RestrictProduct(bool restoreWork);
    // The join chains' backward sweeps, and every join value read from its
    // unknown: a fixed point counts as 0, or as its value (sign times its
    // vertex's right side) with `fixedValues`. Returns the sum of work * residual over the chains'
    // inner nodes.
    double ReadJoinValues(bool fixedValues);
    // Every side node that is not fixed takes the value interpolated from
    // the join values.
    void FillSideNodes();
    // The lift: every side node that is not fixed takes its share of the
    // fixed join points' values (work), every other node of the pair is left
    // alone. Returns whether any share is non-zero.
    bool SetFixedShares();

  private:
    double& ChainCouplingAfter(int32_t joinIndex);
};

// Tips of the vertex's ring whose edge is periodic of `kind` (0 even, 1 odd).
int CountPeriodicTips(SolverVertex& vertex, int kind);
// The other periodic tip of the same kind leaving the far vertex of `tip`.
// Null when there is none.
SolverTip* NextPeriodicTip(SolverTip* tip);
// Length of the polyline from the edge's start vertex through its inner
// nodes to its end vertex (differences rounded to 32 bits).
double PathLength(const SolverEdge& edge);

}  // namespace SolverSpace
