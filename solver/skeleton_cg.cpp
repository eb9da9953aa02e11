#include "solver/skeleton_cg.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "problem/solve_dialog.h"
#include "solver/solver.h"
#include "solver/sparse_elimination.h"

namespace SolverSpace {

namespace {

inline bool IsActive(const SolverVertex& v) { return (v.flags & VertexFlags::kActive) != 0; }
inline bool IsActive(const SolverBlock& b) { return (b.flags & BlockFlags::kActive) != 0; }
inline bool IsFreeChain(const SolverEdge& e) {
    return (e.flags & (EdgeFlags::kActive | EdgeFlags::kPrescribed)) == EdgeFlags::kActive &&
           e.innerNodes != nullptr;
}

[[noreturn]] void FailNotFinite() { ThrowMessageId(kMsgIterationNotFinite); }

}  // namespace

// ---------------------------------------------------------------------------
// Helpers of the operator product.

void ApplyChainOperator(SolverEdge& edge) {
    SolverSkeletonUnknown* const a = edge.StartVertex();
    SolverSkeletonUnknown* const b = edge.EndVertex();
    const int n = edge.innerCount;
    if (n == 0 || edge.innerNodes == nullptr) {
        const double c = edge.startCouplingTrue;
        const double wa = a->work, wb = b->work;
        a->product += c * wb;
        b->product += c * wa;
        return;
    }
    for (int i = 0; i < n; ++i) {
        SolverEdgeNode& node = edge.Inner(i);
        node.product = node.secondDiagonal * node.work;
    }
    // Segment 0: start vertex with node 0.
    SolverSkeletonUnknown* prev = a;
    double c = edge.startCouplingTrue;
    for (int i = 0; i < n; ++i) {
        SolverEdgeNode& node = edge.Inner(i);
        prev->product += c * node.work;
        node.product += c * prev->work;
        prev = &node;
        c = node.nextCouplingTrue;
    }
    prev->product += c * b->work;
    b->product += c * prev->work;
}

void ApplyInteriorToBoundary(SolverBlock& block) {
    for (miEdge4& r : block.interiorBoundary) r.boundary->product -= r.value * r.interior->work;
}

void ApplyBoundaryCouplings(SolverBlock& block) {
    for (miEdge5& r : block.boundaryBoundary) {
        r.first->product += r.value * r.second->work;
        r.second->product += r.value * r.first->work;
    }
}

// ---------------------------------------------------------------------------

SkeletonCg::SkeletonCg(Solver& solver, CancelCheck cancel)
    : m_solver(solver), m_cancel(std::move(cancel)) {}

int64_t SkeletonCg::IterationLimit() const {
    return std::max<int64_t>(m_limits.floor,
                             m_limits.perUnknown * static_cast<int64_t>(m_skeleton.size()));
}

void SkeletonCg::Collect() {
    m_skeleton.clear();
    m_vertices.clear();
    m_periodicSlaves.clear();
    m_edges.clear();
    m_blocks.clear();
    for (SolverVertex& v : m_solver.vertices) {
        if (!IsActive(v)) continue;
        if ((v.flags & VertexFlags::kPeriodicSlave) != 0) m_periodicSlaves.push_back(&v);
        if (v.fixed != 0) continue;
        m_vertices.push_back(&v);
        m_skeleton.push_back(&v);
    }
    for (SolverEdge& e : m_solver.edges) {
        if (!IsFreeChain(e)) continue;
        m_edges.push_back(&e);
        for (int i = 0; i < e.innerCount; ++i) m_skeleton.push_back(&e.Inner(i));
    }
    for (int32_t i = 0; i < m_solver.blockCount; ++i) {
        SolverBlock& block = m_solver.Block(i);
        if (IsActive(block)) m_blocks.push_back(&block);
    }
}

void SkeletonCg::PreconditionForward() {
    for (SolverEdge* e : m_edges) e->ChainForward();
    for (SolverVertex* v : m_periodicSlaves) v->ringPrev->work += v->work;
    m_solver.GatherSlaveWork();
    m_solver.SolveVertexSystem();
    m_solver.ScatterMasterWork();
    for (SolverVertex* v : m_periodicSlaves) v->work = v->ringPrev->work;
}

double SkeletonCg::PreconditionBackward(bool innerProduct) {
    double p = 0.0;
    if (innerProduct)
        for (SolverVertex* v : m_vertices) p += v->work * v->residual;
    for (SolverEdge* e : m_edges) {
        e->ChainBackward();
        if (!innerProduct) continue;
        for (int i = 0; i < e->innerCount; ++i) {
            const SolverEdgeNode& node = e->Inner(i);
            p += node.work * node.residual;
        }
    }
    // Periodic pairs prolongate their join chains here once they carry them.
    return p;
}

void SkeletonCg::OperatorProduct() {
    for (SolverVertex* v : m_vertices) v->product = v->secondDiagonal * v->work;
    for (SolverEdge* e : m_edges) ApplyChainOperator(*e);
    for (SolverBlock* block : m_blocks) {
        Cancel();
        block->GatherBoundary();
        for (int i = 0; i < block->interiorCount; ++i) block->interiorNodes[i].work = 0.0;
        for (miEdge4& r : block->interiorBoundary) r.interior->work += r.value * r.boundary->work;
        block->SolveInterior();
        ApplyInteriorToBoundary(*block);
        ApplyBoundaryCouplings(*block);
        block->ScatterBoundary();
    }
    m_solver.GatherSlaveProducts();
}

bool SkeletonCg::Apply(double& p, double& q) {
    for (SolverSkeletonUnknown* u : m_skeleton) u->work = u->residual;
    PreconditionForward();
    p = PreconditionBackward(true);
    if (p == 0.0) return false;
    OperatorProduct();
    double sum = 0.0;
    for (SolverSkeletonUnknown* u : m_skeleton) sum += (u->product - u->residual) * u->work;
    q = sum;
    return true;
}

double SkeletonCg::Start() {
    Collect();
    // The products are sums of this solve alone.
    for (SolverVertex& v : m_solver.vertices)
        if (IsActive(v)) v.product = 0.0;
    for (SolverSkeletonUnknown* u : m_skeleton) u->product = 0.0;

    for (SolverBlock* block : m_blocks) {
        block->GatherBoundary();
        for (int i = 0; i < block->interiorCount; ++i) {
            SolverUnknown& u = block->interiorNodes[i];
            u.work = u.rightSide;
        }
        block->SolveInterior();
        ApplyInteriorToBoundary(*block);
        block->ScatterBoundary();
        Cancel();
    }
    m_solver.GatherSlaveProducts();
    for (SolverSkeletonUnknown* u : m_skeleton) {
        u->rightSide += u->product;
        u->residual = u->rightSide;
        u->previousIterate = u->rightSide;
        u->previousResidual = 0.0;
    }
    double p0 = 0.0, q0 = 0.0;
    if (!Apply(p0, q0)) return 0.0;
    if (!std::isfinite(p0)) FailNotFinite();
    double sum = 0.0;
    for (SolverSkeletonUnknown* u : m_skeleton) {
        u->residual = u->product - u->residual;
        u->previousResidual = u->residual;
        sum += u->residual * u->residual;
    }
    if (!std::isfinite(sum)) FailNotFinite();
    return sum;
}

double SkeletonCg::Step(double& pPrev, double& qPrev) {
    double p = 0.0, qp = 0.0;
    if (!Apply(p, qp)) return 0.0;
    const double e = qPrev == 0.0 ? 0.0 : p * qPrev / pPrev;
    const double q = qp / p + 1.0 - e;
    if (!std::isfinite(e) || !std::isfinite(q) || q == 0.0) FailNotFinite();
    qPrev = q;
    double sum = 0.0;
    for (SolverSkeletonUnknown* u : m_skeleton) {
        const double y = u->rightSide;
        const double rho = u->residual;
        u->rightSide = y - (rho - e * (y - u->previousIterate)) / q;
        u->previousIterate = y;
        const double rhoNew = rho - (u->product - e * (rho - u->previousResidual)) / q;
        u->previousResidual = rho;
        u->residual = rhoNew;
        sum += rhoNew * rhoNew;
    }
    pPrev = p;
    return sum;
}

void SkeletonCg::Finish() {
    for (SolverSkeletonUnknown* u : m_skeleton) u->work = u->rightSide;
    PreconditionForward();
    PreconditionBackward(false);
    for (SolverBlock* block : m_blocks) {
        Cancel();
        block->GatherBoundary();
        for (int i = 0; i < block->interiorCount; ++i) {
            SolverUnknown& u = block->interiorNodes[i];
            u.work = u.rightSide;
        }
        for (miEdge4& r : block->interiorBoundary) r.interior->work -= r.value * r.boundary->work;
        block->SolveInterior();
    }
}

void SkeletonCg::CheckFiniteSolution() const {
    for (const SolverSkeletonUnknown* u : m_skeleton)
        if (!std::isfinite(u->work)) FailNotFinite();
    for (const SolverBlock* block : m_blocks)
        for (int i = 0; i < block->interiorCount; ++i)
            if (!std::isfinite(block->interiorNodes[i].work)) FailNotFinite();
}

void SkeletonCg::Report(int64_t iteration, double fraction) {
    SolveDialog* const progress = m_solver.progress;
    if (progress == nullptr) return;
    const bool steady = m_solver.setup.outputInterval == 0;
    const int k = static_cast<int>(std::min<int64_t>(iteration, std::numeric_limits<int>::max()));
    progress->SetIteration(k);
    if (fraction <= 0.0) {
        // The first iteration.
        if (m_solver.setup.nonlinear) {
            if (steady)
                progress->FormatMessage(SolveDialog::kSecondIterationLine, CgText::kInnerIteration,
                                        {1});
        } else {
            progress->FormatMessage(
                steady ? SolveDialog::kStatusLine : SolveDialog::kSecondIterationLine,
                CgText::kIteration, {1});
            progress->SetStage(SolveDialog::kStageIterating);
        }
        return;
    }
    const double estimate = static_cast<double>(iteration) / fraction;
    const int total = static_cast<int>(std::min(estimate, double{std::numeric_limits<int>::max()}));
    progress->SetIterationTotal(total);
    const int percent = static_cast<int>(fraction * 100.0 + 0.5);
    const bool near = fraction >= 0.1;
    if (m_solver.setup.nonlinear) {
        if (steady) {
            progress->FormatMessage(SolveDialog::kSecondIterationLine,
                                    near ? CgText::kInnerIterationOf : CgText::kInnerIteration,
                                    {k, total});
            progress->SetProgressPercent(percent, SolveDialog::kSecondIterationBar);
        }
    } else {
        progress->FormatMessage(
            steady ? SolveDialog::kStatusLine : SolveDialog::kSecondIterationLine,
            near ? CgText::kIterationOf : CgText::kIteration, {k, total});
        progress->SetProgressPercent(
            percent, steady ? SolveDialog::kStatusBar : SolveDialog::kSecondIterationBar);
    }
    progress->SetStage(SolveDialog::kStageIterating);
}

void SkeletonCg::Solve(double tolerance) {
    SolveDialog* const progress = m_solver.progress;
    const bool steady = m_solver.setup.outputInterval == 0;
    const bool nonlinear = m_solver.setup.nonlinear;
    const int line = steady ? SolveDialog::kStatusLine : SolveDialog::kSecondIterationLine;
    const int bar = steady ? SolveDialog::kStatusBar : SolveDialog::kSecondIterationBar;
    if (progress != nullptr) {
        if (nonlinear) {
            if (steady) progress->SetProgressPercent(0, SolveDialog::kSecondIterationBar);
        } else {
            progress->FormatMessage(line, CgText::kStart);
            progress->SetProgressPercent(0, bar);
            progress->SetStage(SolveDialog::kStageIterating);
        }
    }

    const double g0 = Start();
    const double logTolerance = std::log(tolerance);
    Cancel();
    m_iterations = 1;
    Report(1, 0.0);

    double pPrev = 0.0, qPrev = 0.0;
    if (g0 != 0.0) {
        const int64_t limit = IterationLimit();
        double reference = 1.0;  // the ratio a run has to halve
        int64_t lastGain = 1;
        for (int64_t k = 2;; ++k) {
            const double r = Step(pPrev, qPrev) / g0;
            if (!std::isfinite(r)) FailNotFinite();
            m_iterations = k;
            const double fraction = std::clamp(std::log(r) / logTolerance, 0.02, 1.0);
            Report(k, std::isfinite(fraction) ? fraction : 1.0);
            Cancel();
            if (!(r > tolerance)) break;
            if (r <= 0.5 * reference) {
                reference = r;
                lastGain = k;
            } else if (k - lastGain >= m_limits.stagnationWindow) {
                ThrowMessageId(kMsgIterationStagnated);
            }
            if (k >= limit) ThrowMessageId(kMsgIterationLimit);
        }
    }

    Finish();
    CheckFiniteSolution();
    if (progress != nullptr) {
        if (nonlinear) {
            if (steady) progress->SetProgressPercent(100, SolveDialog::kSecondIterationBar);
        } else {
            progress->FormatMessage(line, CgText::kFinished);
            progress->SetProgressPercent(100, bar);
            progress->SetStage(SolveDialog::kStageIterationDone);
        }
    }
}

// ---------------------------------------------------------------------------
// The solver's entries.

void Solver::SolveLinearSystem(double tolerance) {
    SkeletonCg cg(*this, [this] { CheckCancel(); });
    cg.Solve(tolerance);
}

double Solver::AcceptCorrection() {
    const bool withCircuit = circuit != nullptr;
    double sum = 0.0;
    const auto accept = [&](SolverUnknown& u) {
        u.value += u.work;
        sum += u.work * u.work;
        if (withCircuit) u.work = u.value;
    };
    for (SolverVertex& v : vertices)
        if (IsActive(v) && v.fixed == 0) accept(v);
    for (SolverEdge& e : edges) {
        if (!IsFreeChain(e)) continue;
        for (int i = 0; i < e.innerCount; ++i) accept(e.Inner(i));
    }
    for (int32_t i = 0; i < blockCount; ++i) {
        SolverBlock& block = Block(i);
        if (!IsActive(block)) continue;
        for (int k = 0; k < block.interiorCount; ++k) accept(block.interiorNodes[k]);
        block.factorEntries.Reset(false);
        block.interiorBoundary.Reset(false);
        block.boundaryBoundary.Reset(false);
    }
    factorPool.Reset(false);
    return sum;
}

}  // namespace SolverSpace
