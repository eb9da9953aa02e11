#include "solver/sparse_elimination.h"

#include <cmath>
#include <cstddef>

#include "solver/coupling_pools.h"
#include "solver/minimum_degree_impl.h"
#include "solver/solver.h"

namespace SolverSpace {

namespace {

// The scalar solvers' records as the shared elimination reads them.
struct ScalarRecords
    : detail::RecordLayout<&SolverUnknown::workFlags, &SolverUnknown::degree,
                           &SolverUnknown::couplingTail, &SolverUnknown::ringPrev,
                           &SolverUnknown::ringNext, &SolverUnknown::savedRightSide,
                           &miHalfLink::unknown, &miEdge3::target, &miEdge3::multiplier> {
    using Item = miEdge;
    static constexpr int kMsgBrokenFactor = SolverSpace::kMsgBrokenFactor;
    // Couplings::Add lets a degree wrap: a ring longer than its count has
    // outgrown the 16 bits.
    static constexpr int kMsgCountMismatch = kMsgTooManyCouplings;

    static void AddFill(edge2pool& pool, SolverUnknown& n, SolverUnknown& m, double value) {
        Couplings::Add(pool, m, n, value);
    }
    static double Reciprocal(double pivot) { return SparseElimination::ReciprocalPivot(pivot); }
};

using ScalarElimination = detail::MinimumDegreeElimination<ScalarRecords>;

}  // namespace

namespace SparseElimination {

double ReciprocalPivot(double pivot) {
    if (pivot == 0.0 || !std::isfinite(pivot)) ThrowMessageId(kMsgInvalidPivot);
    const double d = 1.0 / pivot;
    if (!std::isfinite(d)) ThrowMessageId(kMsgInvalidPivot);
    return d;
}

SolverUnknown* EliminateUnknown(SolverUnknown& pivot) {
    EliminationContext& ctx = EliminationContext::Current();
    return ScalarElimination::EliminateNode(pivot, *ctx.eliminatedList, *ctx.workingPool,
                                            *ctx.factorPool);
}

void Factorize(SolverUnknown& activeRing, SolverUnknown& eliminatedList, edge2pool& workingPool,
               MemPoolT<miEdge3>& factorPool) {
    const ScopedEliminationContext scope(EliminationContext{.workingPool = &workingPool,
                                                            .eliminatedList = &eliminatedList,
                                                            .factorPool = &factorPool,
                                                            .activeRing = &activeRing});
    ScalarElimination::EliminateAll(activeRing, eliminatedList, workingPool, factorPool);
}

void Substitute(const SolverUnknown& eliminatedList, const MemPoolT<miEdge3>& factorPool) {
    ScalarElimination::Substitute(eliminatedList, factorPool);
}

}  // namespace SparseElimination

// ---------------------------------------------------------------------------
// Block interiors.

void SolverBlock::FactorizeInterior() {
    // A new factor replaces whatever the pool held.
    factorEntries.Reset(false);
    SparseElimination::Factorize(activeRing, eliminatedList, couplings, factorEntries);
}

void SolverBlock::SolveInterior() { SparseElimination::Substitute(eliminatedList, factorEntries); }

// ---------------------------------------------------------------------------
// The vertex system of the preconditioner.

namespace {

bool IsSlave(const SolverVertex& v) {
    const bool equipotentialSlave =
        (v.flags & (VertexFlags::kFloatingEnd | VertexFlags::kEquipotential)) ==
        VertexFlags::kFloatingEnd;
    return equipotentialSlave || (v.flags & VertexFlags::kPeriodicSlave) != 0;
}

SolverVertex* MasterOf(SolverVertex* v) {
    if (IsSlave(*v) && v->ringPrev != nullptr) return static_cast<SolverVertex*>(v->ringPrev);
    return v;
}

}  // namespace

void Solver::FactorizeSkeleton() {
    SolverUnknown active;
    active.MakeEmptyRing();
    active.workFlags = 0;
    eliminatedVertices.MakeEmptyRing();
    factorPool.Reset(false);

    SolverUnknown* last = &active;
    for (SolverVertex& v : vertices) {
        if ((v.flags & VertexFlags::kActive) == 0 || IsSlave(v) || v.fixed != 0) continue;
        v.workFlags &= static_cast<uint16_t>(~SolverUnknown::kEliminationMarks);
        v.degree = 0;
        v.couplingTail = nullptr;
        v.ringPrev = last;
        last->ringNext = &v;
        last = &v;
    }
    last->ringNext = &active;
    active.ringPrev = last;

    // The fill coupling an eliminated chain leaves between its two end
    // vertices (or the direct coupling of a chain without inner nodes): the
    // edges', then the join chains' of the periodic pairs.
    edge2pool local(MemPool::kDefaultChunkSize);
    const auto addChain = [&local](SolverEdge& e) {
        SolverVertex* a = e.StartVertex();
        SolverVertex* b = e.EndVertex();
        if (a == nullptr || b == nullptr || a->fixed != 0 || b->fixed != 0) return;
        a = MasterOf(a);
        b = MasterOf(b);
        if (a != b) {
            Couplings::AddOrAccumulate(local, *a, *b, e.startCouplingApprox);
        } else if ((e.flags & EdgeFlags::kFloating) == 0) {
            a->diagonal += 2 * e.startCouplingApprox;
            e.startCouplingApprox = 0;
        }
    };
    for (SolverEdge& e : edges) {
        if ((e.flags & EdgeFlags::kActive) == 0 || (e.flags & EdgeFlags::kPeriodic) != 0) continue;
        addChain(e);
    }
    for (PeriodicPair& pair : periodicPairs)
        for (std::size_t k = 0; k < pair.IteratedChainCount(); ++k) addChain(pair.joinChains[k]);

    SparseElimination::Factorize(active, eliminatedVertices, local, factorPool);
}

void Solver::SolveVertexSystem() { SparseElimination::Substitute(eliminatedVertices, factorPool); }

// ---------------------------------------------------------------------------
// Edge chains of the preconditioner.

void SolverEdge::FactorizeChain() {
    const int n = innerCount;
    if (n == 0 || innerNodes == nullptr) return;
    SolverVertex* const a = StartVertex();
    SolverVertex* const b = EndVertex();

    SolverEdgeNode* node = &Inner(0);
    node->startMultiplier = startCouplingApprox;
    double r = SparseElimination::ReciprocalPivot(node->diagonal);
    node->diagonal = r;
    double t = node->startMultiplier;
    node->startMultiplier = t * r;
    double s = t * t * r;
    double u = -node->nextCouplingApprox;
    node->nextCouplingApprox *= r;
    for (int i = 1; i < n; ++i) {
        SolverEdgeNode* const prev = node;
        node = &Inner(i);
        node->diagonal += prev->nextCouplingApprox * u;
        node->startMultiplier = prev->startMultiplier * u;
        r = SparseElimination::ReciprocalPivot(node->diagonal);
        node->diagonal = r;
        t = node->startMultiplier;
        node->startMultiplier = t * r;
        s += t * t * r;
        u = -node->nextCouplingApprox;
        node->nextCouplingApprox *= r;
    }
    if (a != nullptr) a->diagonal -= s;
    if (b != nullptr) b->diagonal += node->nextCouplingApprox * u;
    startCouplingApprox = u * node->startMultiplier;
}

void SolverEdge::ChainForward() {
    double sA = 0.0, carry = 0.0;
    if (!ChainForwardNodes(sA, carry)) return;
    StartVertex()->work -= sA;
    EndVertex()->work -= carry;
}

bool SolverEdge::ChainForwardNodes(double& fromStart, double& fromEnd) {
    const int n = innerCount;
    if (n == 0 || innerNodes == nullptr) return false;
    if ((flags & (EdgeFlags::kFloating | EdgeFlags::kPeriodic)) != 0) return false;
    double sA = 0.0;
    double carry = 0.0;
    for (int i = 0; i < n; ++i) {
        SolverEdgeNode& node = Inner(i);
        const double w = node.work - carry;
        sA += node.startMultiplier * w;
        carry = node.nextCouplingApprox * w;
        node.work = w * node.diagonal;
    }
    fromStart = sA;
    fromEnd = carry;
    return true;
}

void SolverEdge::ChainBackward() {
    const int n = innerCount;
    if (n == 0 || innerNodes == nullptr) return;
    if ((flags & (EdgeFlags::kFloating | EdgeFlags::kPeriodic)) != 0) return;
    const double xA = StartVertex()->work;
    double xNext = EndVertex()->work;
    for (int i = n - 1; i >= 0; --i) {
        SolverEdgeNode& node = Inner(i);
        node.work -= node.nextCouplingApprox * xNext + node.startMultiplier * xA;
        xNext = node.work;
    }
}

}  // namespace SolverSpace
