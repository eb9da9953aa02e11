// Periodic join points and join chains: the common parametrisation of the
// two sides of a pair, the interpolation weights, the ties between vertices,
// the preconditioner along the sides, and the restriction and prolongation
// that the iteration applies.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "solver/coupling_pools.h"
#include "solver/periodic.h"
#include "solver/solver.h"
#include "solver/sparse_elimination.h"

namespace SolverSpace {

namespace {

struct CrossPair {
    double lo;
    double hi;
};

// The parameters that both sides share, and the neighbouring parameters
// (in the merged order) that come from different sides.
std::vector<CrossPair> CrossPairs(const std::vector<SideNode>& s0,
                                  const std::vector<SideNode>& s1) {
    std::vector<CrossPair> pairs;
    std::size_t i0 = 0, i1 = 0;
    double last = 0;
    // Each step moves a cursor on; both sides end at exactly 1, where the
    // walk stops.
    do {
        if (i0 >= s0.size() || i1 >= s1.size()) ThrowMessageId(PeriodicMessage::kCoincidentNodes);
        const double a = s0[i0].t;
        const double b = s1[i1].t;
        if (a == b) {
            pairs.push_back({a, a});
            last = a;
            ++i0;
            ++i1;
        } else if (a < b) {
            if (i0 + 1 < s0.size() && b < s0[i0 + 1].t) {
                pairs.push_back({a, b});
                last = a;
            }
            ++i0;
        } else {
            if (i1 + 1 < s1.size() && a < s1[i1 + 1].t) {
                pairs.push_back({b, a});
                last = b;
            }
            ++i1;
        }
    } while (last < 1);
    return pairs;
}

bool IsActiveEdge(const SolverEdge& e) { return (e.flags & EdgeFlags::kActive) != 0; }

// The value of a fixed join point: what its vertex's row asks for. A fixed
// row holds its prescribed value as its right side, so a solve on sources
// alone (the outer iterations clear every right side) takes 0 there, as it
// does at every other prescribed node.
double FixedValue(const JoinPoint& jp) { return jp.sign * jp.unknown->rightSide; }

// The preconditioner chain coupling next to the vertex that `tip` leaves.
double& CouplingNextTo(SolverTip& tip) {
    SolverEdge& edge = *tip.Edge();
    if (tip.side == 0 || edge.innerCount == 0 || edge.innerNodes == nullptr)
        return edge.startCouplingApprox;
    return edge.Inner(edge.innerCount - 1).nextCouplingApprox;
}

}  // namespace

double& PeriodicPair::ChainCouplingAfter(int32_t joinIndex) {
    const JoinPoint& jp = joinPoints[static_cast<std::size_t>(joinIndex)];
    SolverEdge& chain = joinChains[static_cast<std::size_t>(jp.chain)];
    if (jp.position == 0) return chain.startCouplingApprox;
    return chain.Inner(jp.position - 1).nextCouplingApprox;
}

void PeriodicPair::AddJoinCoupling(int32_t a, double v) {
    joinPoints[static_cast<std::size_t>(a)].unknown->diagonal -= v;
    joinPoints[static_cast<std::size_t>(a) + 1].unknown->diagonal -= v;
    ChainCouplingAfter(a) += v;
}

void PeriodicPair::Prepare() {
    std::vector<SideNode>& s0 = side[0].nodes;
    std::vector<SideNode>& s1 = side[1].nodes;

    // 1-2. Join points: a shared parameter, or a point between the two
    // members of a cross pair, weighted towards the wider of its two
    // neighbouring gaps; a cross pair wider than both gaps gives none.
    const std::vector<CrossPair> pairs = CrossPairs(s0, s1);
    joinPoints.clear();
    joinChains.clear();
    for (std::size_t l = 0; l < pairs.size(); ++l) {
        const CrossPair& p = pairs[l];
        JoinPoint jp;
        if (p.lo == p.hi) {
            jp.t = p.lo;
        } else {
            // The first and the last pair are shared parameters (0 and 1).
            if (l == 0 || l + 1 >= pairs.size()) ThrowMessageId(PeriodicMessage::kCoincidentNodes);
            const double len = p.hi - p.lo;
            const double f = p.lo - pairs[l - 1].lo;
            const double g = pairs[l + 1].hi - p.hi;
            if (len > f && len > g) continue;
            if (!(f + g > 0)) ThrowMessageId(PeriodicMessage::kCoincidentNodes);
            jp.t = (p.hi * f + p.lo * g) / (f + g);
        }
        joinPoints.push_back(std::move(jp));
    }
    // Two points at one parameter would make an interpolation weight
    // divide by zero.
    if (joinPoints.size() < 2 || joinPoints.front().t != 0 || joinPoints.back().t != 1)
        ThrowMessageId(PeriodicMessage::kCoincidentNodes);
    for (std::size_t k = 1; k < joinPoints.size(); ++k) {
        if (!(joinPoints[k].t > joinPoints[k - 1].t))
            ThrowMessageId(PeriodicMessage::kCoincidentNodes);
    }

    // 3. Weights; a vertex is attached to the join point it lies on, or to
    // the one above it.
    const int32_t lastJoin = static_cast<int32_t>(joinPoints.size()) - 1;
    for (int s = 0; s < 2; ++s) {
        const bool negate = s == 1 && odd != 0;
        int32_t a = 0;
        for (SideNode& node : side[s].nodes) {
            while (a + 1 < lastJoin && joinPoints[static_cast<std::size_t>(a) + 1].t < node.t) ++a;
            const double ta = joinPoints[static_cast<std::size_t>(a)].t;
            const double tb = joinPoints[static_cast<std::size_t>(a) + 1].t;
            const double G = (node.t - ta) / (tb - ta);
            node.lowJoin = a;
            node.highJoin = a + 1;
            node.lowWeight = negate ? G - 1 : 1 - G;
            node.highWeight = negate ? -G : G;
            if (node.inner == 0) {
                JoinPoint& target = joinPoints[static_cast<std::size_t>(G == 0 ? a : a + 1)];
                target.entries.push_back(
                    {static_cast<SolverVertex*>(node.node), static_cast<uint8_t>(negate ? 1 : 0)});
            }
        }
    }

    // 4. Ties and join chains. A prescribed vertex on a join point makes it
    // the master: the join point then carries that value, and the side
    // nodes around it are interpolated towards it.
    for (std::size_t k = 0; k < joinPoints.size(); ++k) {
        JoinPoint& jp = joinPoints[k];
        if (jp.entries.empty()) {
            if (joinChains.empty()) ThrowMessageId(PeriodicMessage::kCoincidentNodes);
            SolverEdge& chain = joinChains.back();
            if (chain.innerCount == UINT16_MAX) ThrowMessageId(PeriodicMessage::kJoinChainTooLong);
            ++chain.innerCount;
            continue;
        }
        std::size_t m = 0;
        for (std::size_t e = 0; e < jp.entries.size(); ++e) {
            if (jp.entries[e].vertex->fixed != 0) {
                m = e;
                break;
            }
        }
        SolverVertex* const master = jp.entries[m].vertex;
        jp.sign = master->fixed != 0 && jp.entries[m].negate != 0 ? -1.0 : 1.0;
        for (const JoinEntry& entry : jp.entries) {
            SolverVertex* const v = entry.vertex;
            if (v == master || v->fixed != 0 || master->fixed != 0) continue;
            v->flags |= VertexFlags::kPeriodicSlave;
            v->ringPrev = master;
        }
        if (k != 0) joinChains.back().tip[0].farVertex = master;
        joinChains.emplace_back();
        joinChains.back().tip[1].farVertex = master;
        jp.chain = static_cast<int32_t>(joinChains.size()) - 1;
        jp.position = 0;
        jp.unknown = master;
    }
    joinChains.back().tip[0].farVertex = joinChains.back().tip[1].farVertex;

    // 5. Chain nodes, created once every chain of the pair exists.
    int32_t c = -1, position = 0;
    for (JoinPoint& jp : joinPoints) {
        if (!jp.entries.empty()) {
            ++c;
            position = 0;
            SolverEdge& chain = joinChains[static_cast<std::size_t>(c)];
            if (chain.innerCount > 0) chain.AllocateInnerNodes();
            continue;
        }
        jp.chain = c;
        jp.position = ++position;
        SolverEdge& chain = joinChains[static_cast<std::size_t>(c)];
        SolverEdgeNode& node = chain.Inner(position - 1);
        jp.unknown = &node;
    }

    // 6. A side-1 vertex of an odd pair stands for the negative of its join
    // value: its couplings along the other edges change sign.
    for (JoinPoint& jp : joinPoints) {
        for (std::size_t e = 0; e < jp.entries.size(); ++e) {
            const JoinEntry& entry = jp.entries[e];
            if (entry.negate == 0) continue;
            bool seen = false;
            for (std::size_t f = 0; f < e; ++f)
                seen = seen || (jp.entries[f].vertex == entry.vertex && jp.entries[f].negate != 0);
            if (seen) continue;
            SolverVertex& v = *entry.vertex;
            SolverTip* const first = v.firstTip;
            if (first == nullptr) continue;
            SolverTip* tip = first;
            for (int steps = 0; steps < (1 << 20); ++steps) {
                const SolverEdge& edge = *tip->Edge();
                if (IsActiveEdge(edge) && (edge.flags & EdgeFlags::kPeriodic) == 0)
                    CouplingNextTo(*tip) = -CouplingNextTo(*tip);
                tip = tip->next;
                if (tip == nullptr || tip == first) break;
            }
        }
    }

    // 7. The sides' couplings move onto the join chains: a coupling between
    // two side nodes reappears between the join points around them, so the
    // join chain of two matching sides carries the sum of both sides'
    // couplings.
    for (int s = 0; s < 2; ++s) {
        std::vector<SideNode>& nodes = side[s].nodes;
        for (std::size_t m = 0; m + 1 < nodes.size(); ++m) {
            SideNode& from = nodes[m];
            SideNode& to = nodes[m + 1];
            double& coupling = *from.coupling;
            const double w = coupling;
            const int32_t a = from.lowJoin;
            const int32_t d = to.highJoin - a;
            const double L = std::fabs(from.lowWeight);
            const double M = std::fabs(to.highWeight);
            switch (d) {
                case 1:
                    AddJoinCoupling(a, w * (L + M - 1) * (L + M - 1));
                    break;
                case 2:
                    AddJoinCoupling(a, w * (L * L - L * M / 2));
                    AddJoinCoupling(a + 1, w * (M * M - L * M / 2));
                    break;
                case 3:
                    AddJoinCoupling(a, w * (L * L - (L + L * M) / 2));
                    AddJoinCoupling(a + 1, w * (1 - (L + M) / 2));
                    AddJoinCoupling(a + 2, w * (M * M - (M + L * M) / 2));
                    break;
                default:
                    break;
            }
            from.node->diagonal += w;
            to.node->diagonal += w;
            coupling = 0;
        }
        // What is left of an inner side node's diagonal (its coupling across
        // the blocks) moves onto the two join points around it as the node's
        // part of P^T D P. Without it a join point between side nodes whose
        // chain couplings vanish (a right angle opposite a boundary segment
        // gives 0) would have no pivot; with it the join chain of two
        // matching sides carries both sides' diagonals, as an edge between
        // two blocks would.
        for (const SideNode& node : nodes) {
            const double rest = node.node->diagonal;
            if (node.inner == 0 || !(rest > 0)) continue;
            const double lw = node.lowWeight, hw = node.highWeight;
            joinPoints[static_cast<std::size_t>(node.lowJoin)].unknown->diagonal += rest * lw * lw;
            joinPoints[static_cast<std::size_t>(node.highJoin)].unknown->diagonal += rest * hw * hw;
            ChainCouplingAfter(node.lowJoin) += rest * lw * hw;
        }
    }

    // 8. Chain ends and elimination.
    for (std::size_t k = 0; k + 1 < joinChains.size(); ++k) {
        SolverEdge& chain = joinChains[k];
        if (chain.EndVertex()->fixed != 0) {
            if (chain.innerCount > 0)
                chain.Inner(chain.innerCount - 1).nextCouplingApprox = 0;
            else
                chain.startCouplingApprox = 0;
        }
        if (chain.StartVertex()->fixed != 0) chain.startCouplingApprox = 0;
        chain.FactorizeChain();
    }
}

// ---------------------------------------------------------------------------
// The iteration.

void PeriodicPair::RestrictRightSide() {
    for (JoinPoint& jp : joinPoints) jp.joinValue = 0;
    for (PeriodicSide& sd : side) {
        for (SideNode& node : sd.nodes) {
            SolverSkeletonUnknown& u = *node.node;
            if (u.fixed != 0) continue;
            joinPoints[static_cast<std::size_t>(node.lowJoin)].joinValue +=
                u.rightSide * node.lowWeight;
            joinPoints[static_cast<std::size_t>(node.highJoin)].joinValue +=
                u.rightSide * node.highWeight;
            u.rightSide = 0;
        }
    }
    for (JoinPoint& jp : joinPoints)
        if (jp.unknown->fixed == 0) jp.unknown->rightSide = jp.joinValue;
}

void PeriodicPair::RestrictProduct(bool restoreWork) {
    for (JoinPoint& jp : joinPoints) jp.accumulator = 0;
    for (PeriodicSide& sd : side) {
        for (SideNode& node : sd.nodes) {
            SolverSkeletonUnknown& u = *node.node;
            if (u.fixed != 0) continue;
            joinPoints[static_cast<std::size_t>(node.lowJoin)].accumulator +=
                u.product * node.lowWeight;
            joinPoints[static_cast<std::size_t>(node.highJoin)].accumulator +=
                u.product * node.highWeight;
            u.product = 0;
        }
    }
    for (JoinPoint& jp : joinPoints) {
        if (jp.unknown->fixed != 0) continue;
        jp.unknown->product = jp.accumulator;
        if (restoreWork) jp.unknown->work = jp.joinValue;
    }
}

double PeriodicPair::ReadJoinValues(bool fixedValues) {
    double p = 0;
    for (std::size_t k = 0; k < IteratedChainCount(); ++k) {
        SolverEdge& chain = joinChains[k];
        chain.ChainBackward();
        for (int i = 0; i < chain.innerCount; ++i) {
            const SolverEdgeNode& node = chain.Inner(i);
            p += node.work * node.residual;
        }
    }
    for (JoinPoint& jp : joinPoints) {
        const SolverSkeletonUnknown& u = *jp.unknown;
        if (u.fixed == 0)
            jp.joinValue = u.work;
        else
            jp.joinValue = fixedValues ? FixedValue(jp) : 0.0;
    }
    return p;
}

void PeriodicPair::FillSideNodes() {
    for (PeriodicSide& sd : side) {
        for (SideNode& node : sd.nodes) {
            if (node.node->fixed != 0) continue;
            node.node->work =
                node.lowWeight * joinPoints[static_cast<std::size_t>(node.lowJoin)].joinValue +
                node.highWeight * joinPoints[static_cast<std::size_t>(node.highJoin)].joinValue;
        }
    }
}

bool PeriodicPair::SetFixedShares() {
    bool any = false;
    for (JoinPoint& jp : joinPoints) {
        const SolverSkeletonUnknown& u = *jp.unknown;
        jp.joinValue = u.fixed != 0 ? FixedValue(jp) : 0.0;
        if (jp.joinValue != 0) any = true;
    }
    if (any) FillSideNodes();
    return any;
}

}  // namespace SolverSpace
