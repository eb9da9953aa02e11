#include "solver/ac/ac_coarse_system.h"

#include "solver/ac/ac_elimination.h"

namespace SolverSpaceEddy {

namespace {

using namespace VertexNodeFlags;

bool StandsForAnother(const VertexNode& v) {
    return (v.flags & kSlave) != 0 ||
           (v.flags & (kLinkedMember | kMasterOrVisited)) == kLinkedMember;
}

}  // namespace

VertexNode* CoarseSystem::Representative(VertexNode* v) {
    // A chain of masters is followed a bounded number of steps: a cycle of
    // slaves would be a broken model, and the vertex itself then stands.
    for (int steps = 0; v != nullptr && StandsForAnother(*v) && v->prev != nullptr && steps < 64;
         ++steps)
        v = static_cast<VertexNode*>(v->prev);
    return v;
}

CoarseSystem::CoarseSystem(VertexNode* vertices, std::size_t count) {
    m_active.MakeEmptyList();
    NodePart* last = &m_active;
    for (std::size_t i = 0; i < count; ++i) {
        VertexNode& v = vertices[i];
        if ((v.flags & kLive) == 0 || v.fixed != 0 || StandsForAnother(v)) continue;
        v.marks = 0;
        v.ringCount = 0;
        v.ring = nullptr;
        v.prev = last;
        last->next = &v;
        last = &v;
    }
    last->next = &m_active;
    m_active.prev = last;
}

void CoarseSystem::AddEdge(SolverEdge& edge) {
    if ((edge.flags & SolverEdgeFlags::kLive) == 0 ||
        (edge.flags & SolverEdgeFlags::kPeriodic) != 0)
        return;
    VertexNode* a = edge.startVertex;
    VertexNode* b = edge.endVertex;
    if (a == nullptr || b == nullptr || a->fixed != 0 || b->fixed != 0) return;
    a = Representative(a);
    b = Representative(b);
    // A periodic slave held by a fixed point has no unknown.
    if (a->fixed != 0 || b->fixed != 0) return;
    if (a != b) {
        AccumulateCoupling(m_pool, edge.startPreconditioner, *a, *b);
    } else if ((edge.flags & SolverEdgeFlags::kEqualPotential) == 0) {
        a->diagonal += 2.0 * edge.startPreconditioner;
        edge.startPreconditioner = Complex{};
    }
}

void CoarseSystem::AddCoupling(NodePart& a, NodePart& b, Complex value) {
    if (a.fixed != 0 || b.fixed != 0 || &a == &b) return;
    AccumulateCoupling(m_pool, value, a, b);
}

void CoarseSystem::Factor(NodePart& eliminated, MemPoolT<miEdge3>& factorPool) {
    eliminated.MakeEmptyList();
    factorPool.Reset(false);
    EliminateByMinimumDegree(eliminated, m_active, m_pool, factorPool);
    m_pool.Reset(true);
}

}  // namespace SolverSpaceEddy
