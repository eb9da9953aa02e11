// Periodic boundary pairs: the periodic edges of each kind cut into the two
// sides of a pair, oriented, and every node on them parametrised by arc
// length.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <utility>
#include <vector>

#include "solver/periodic.h"
#include "solver/solver.h"

namespace SolverSpace {

namespace {

bool IsPeriodicOfKind(const SolverEdge& edge, int kind) {
    if ((edge.flags & EdgeFlags::kPeriodic) == 0) return false;
    const int odd = (edge.flags & EdgeFlags::kOddPeriodic) != 0 ? 1 : 0;
    return odd == kind;
}

int KindOf(const SolverEdge& edge) { return (edge.flags & EdgeFlags::kOddPeriodic) != 0 ? 1 : 0; }

// Distance between two positions: the coordinate differences of the 32-bit
// positions rounded to 32 bits, their norm in double precision.
double Distance(float x0, float y0, float x1, float y1) {
    const float dx = static_cast<float>(static_cast<double>(x1) - x0);
    const float dy = static_cast<float>(static_cast<double>(y1) - y0);
    return std::hypot(static_cast<double>(dx), static_cast<double>(dy));
}

double Distance(const SolverUnknown& a, const SolverUnknown& b) {
    return Distance(a.x, a.y, b.x, b.y);
}

// The vertex a chain starts from and the one it ends at.
SolverVertex* ChainStart(const std::vector<SolverTip*>& chain) { return chain.front()->Vertex(); }
SolverVertex* ChainEnd(const std::vector<SolverTip*>& chain) { return chain.back()->farVertex; }

// Reverses the walking direction: the tips in reverse order, each replaced
// by its twin.
void Reverse(std::vector<SolverTip*>& chain) {
    std::reverse(chain.begin(), chain.end());
    for (SolverTip*& tip : chain) tip = tip->Twin();
}

// The ring of tips leaving a vertex, walked once from its first tip. The
// bound guards against a ring broken in memory (the rings were checked to
// close when the model was read).
template <typename Visit>
void ForEachTipOf(SolverVertex& vertex, Visit&& visit) {
    SolverTip* const first = vertex.firstTip;
    if (first == nullptr) return;
    SolverTip* tip = first;
    for (int steps = 0; steps < (1 << 20); ++steps) {
        visit(*tip);
        tip = tip->next;
        if (tip == nullptr || tip == first) return;
    }
}

}  // namespace

int CountPeriodicTips(SolverVertex& vertex, int kind) {
    int count = 0;
    ForEachTipOf(vertex, [&](SolverTip& tip) {
        if (IsPeriodicOfKind(*tip.Edge(), kind)) ++count;
    });
    return count;
}

SolverTip* NextPeriodicTip(SolverTip* tip) {
    SolverTip* const twin = tip->Twin();
    const int kind = KindOf(*tip->Edge());
    SolverTip* next = twin->next;
    for (int steps = 0; next != nullptr && next != twin && steps < (1 << 20); ++steps) {
        if (IsPeriodicOfKind(*next->Edge(), kind)) return next;
        next = next->next;
    }
    return nullptr;
}

double PathLength(const SolverEdge& edge) {
    const SolverUnknown* previous = edge.StartVertex();
    double length = 0;
    if (edge.innerNodes != nullptr) {
        for (int i = 0; i < edge.innerCount; ++i) {
            const SolverEdgeNode& node = edge.Inner(i);
            length += Distance(*previous, node);
            previous = &node;
        }
    }
    return length + Distance(*previous, *edge.EndVertex());
}

void SideNode::Set(SolverSkeletonUnknown* n, double* c, const SideNode* previous, int32_t in) {
    node = n;
    coupling = c;
    lowJoin = highJoin = 0;
    lowWeight = highWeight = 0;
    inner = in;
    t = previous == nullptr ? 0.0 : previous->t + Distance(*previous->node, *n);
}

void PeriodicPair::BuildSideNodes(const std::vector<SolverTip*>& chain0,
                                  const std::vector<SolverTip*>& chain1, bool nonlinear) {
    const std::vector<SolverTip*>* chains[2] = {&chain0, &chain1};
    for (int s = 0; s < 2; ++s) {
        PeriodicSide& sd = side[s];
        sd.tips = *chains[s];
        sd.nodes.clear();
        const auto append = [&sd](SolverSkeletonUnknown* node, double* coupling, int32_t inner) {
            SideNode entry;
            entry.Set(node, coupling, sd.nodes.empty() ? nullptr : &sd.nodes.back(), inner);
            sd.nodes.push_back(entry);
        };
        for (SolverTip* tip : sd.tips) {
            SolverEdge& edge = *tip->Edge();
            if (edge.innerNodes == nullptr) edge.AllocateInnerNodes();
            const int n = edge.innerCount;
            if (tip->side == 0) {
                append(edge.StartVertex(), &edge.startCouplingApprox, 0);
                for (int i = 0; i < n; ++i)
                    append(&edge.Inner(i), &edge.Inner(i).nextCouplingApprox, 1);
            } else if (n == 0) {
                append(edge.EndVertex(), &edge.startCouplingApprox, 0);
            } else {
                append(edge.EndVertex(), &edge.Inner(n - 1).nextCouplingApprox, 0);
                for (int i = n - 1; i >= 1; --i)
                    append(&edge.Inner(i), &edge.Inner(i - 1).nextCouplingApprox, 1);
                append(&edge.Inner(0), &edge.startCouplingApprox, 1);
            }
        }
        append(sd.tips.back()->farVertex, nullptr, 0);

        // From exactly 0 to exactly 1. A side without length has no
        // parametrisation, and two nodes at one place would give two join
        // points at one parameter.
        const double length = sd.nodes.back().t;
        if (!(length > 0) || !std::isfinite(length))
            ThrowMessageId(PeriodicMessage::kZeroLengthSide);
        for (std::size_t k = 1; k < sd.nodes.size(); ++k) {
            if (!(sd.nodes[k].t > sd.nodes[k - 1].t))
                ThrowMessageId(PeriodicMessage::kCoincidentNodes);
        }
        for (SideNode& node : sd.nodes) node.t /= length;
        sd.nodes.back().t = 1.0;
    }

    // u = -u on an odd pair at the vertex both sides start from: 0 there,
    // unless the vertex has a prescribed value of its own.
    SolverSkeletonUnknown* const common = side[0].nodes.front().node;
    if (odd != 0 && common == side[1].nodes.front().node && common->fixed == 0) {
        common->fixed = 1;
        common->work = 0;
        if (nonlinear) common->value = 0;
    }
}

void Solver::BuildPeriodicPairs() {
    periodicPairs.clear();
    // Ties are made again by every pass; none survives from the last one.
    for (SolverVertex& v : vertices) v.flags &= static_cast<uint16_t>(~VertexFlags::kPeriodicSlave);

    for (int kind = 0; kind < 2; ++kind) {
        // The kind's edges in the order of the edge array.
        std::vector<char> inSet(edges.size(), 0);
        std::size_t remaining = 0;
        for (std::size_t i = 0; i < edges.size(); ++i) {
            if (IsPeriodicOfKind(edges[i], kind)) {
                inSet[i] = 1;
                ++remaining;
            }
        }
        if (remaining == 0) continue;
        const auto indexOf = [this](const SolverEdge* edge) {
            return static_cast<std::size_t>(edge - edges.data());
        };

        std::vector<std::vector<SolverTip*>> chains;
        while (remaining > 0) {
            // A start: an end where no other edge of the kind meets.
            SolverTip* start = nullptr;
            for (std::size_t i = 0; i < edges.size() && start == nullptr; ++i) {
                if (!inSet[i]) continue;
                SolverEdge& edge = edges[i];
                for (int end = 0; end < 2 && start == nullptr; ++end) {
                    SolverVertex& v = end == 0 ? *edge.StartVertex() : *edge.EndVertex();
                    const int count = CountPeriodicTips(v, kind);
                    if (count > 2) ThrowMessageId(PeriodicMessage::kTooManyAtVertex);
                    if (count == 1) start = &edge.tip[end];
                }
            }
            if (start == nullptr) ThrowMessageId(PeriodicMessage::kClosedLoop);

            std::vector<SolverTip*> chain;
            SolverTip* tip = start;
            for (;;) {
                const std::size_t index = indexOf(tip->Edge());
                // Every step takes one edge out of the set, so the walk ends.
                if (!inSet[index]) ThrowMessageId(PeriodicMessage::kClosedLoop);
                chain.push_back(tip);
                inSet[index] = 0;
                --remaining;
                const int count = CountPeriodicTips(*tip->farVertex, kind);
                if (count == 1) break;
                if (count > 2) ThrowMessageId(PeriodicMessage::kTooManyAtVertex);
                tip = NextPeriodicTip(tip);
                if (tip == nullptr) ThrowMessageId(PeriodicMessage::kClosedLoop);
            }
            chains.push_back(std::move(chain));
            if (chains.size() > 2) ThrowMessageId(PeriodicMessage::kTooManyChains);
        }

        if (chains.size() == 2) {
            // Orient chain 1 so that its nearest ends face chain 0's.
            const SolverVertex& a0 = *ChainStart(chains[0]);
            const SolverVertex& b0 = *ChainEnd(chains[0]);
            const SolverVertex& a1 = *ChainStart(chains[1]);
            const SolverVertex& b1 = *ChainEnd(chains[1]);
            const double a0a1 = Distance(a0, a1), a0b1 = Distance(a0, b1);
            const double b0a1 = Distance(b0, a1), b0b1 = Distance(b0, b1);
            const double dA = a0b1 < a0a1 ? a0b1 : a0a1;
            const double dB = b0b1 < b0a1 ? b0b1 : b0a1;
            const bool reverse = dB < dA ? !(b0b1 < b0a1) : (a0b1 < a0a1);
            if (reverse) Reverse(chains[1]);
        } else {
            // One chain: split at the joint nearest to the middle of its
            // length; both halves then start at the split vertex.
            std::vector<SolverTip*>& whole = chains[0];
            if (whole.size() < 2) ThrowMessageId(PeriodicMessage::kSingleShortChain);
            double total = 0;
            for (SolverTip* tip : whole) total += PathLength(*tip->Edge());
            double r = total / 2;
            std::size_t split = whole.size();  // no stop: a chain without length
            for (std::size_t j = 0; j < whole.size(); ++j) {
                const double l = PathLength(*whole[j]->Edge());
                if (r < l) {
                    split = r <= l - r ? j : j + 1;
                    break;
                }
                r -= l;
            }
            if (split == 0 || split >= whole.size())
                ThrowMessageId(PeriodicMessage::kZeroLengthSide);
            std::vector<SolverTip*> second(whole.begin() + static_cast<std::ptrdiff_t>(split),
                                           whole.end());
            whole.resize(split);
            Reverse(whole);
            chains.push_back(std::move(second));
        }

        PeriodicPair pair;
        pair.odd = kind;
        periodicPairs.push_back(std::move(pair));
        periodicPairs.back().BuildSideNodes(chains[0], chains[1], setup.nonlinear);
    }

    // A vertex that both pairs tie would be the master of one tie and the
    // slave of another, with two signs; only a prescribed value (which ties
    // nothing) leaves it well defined.
    if (periodicPairs.size() < 2) return;
    for (SolverVertex& v : vertices) {
        if ((v.flags & VertexFlags::kActive) != 0 && v.fixed == 0 && CountPeriodicTips(v, 0) > 0 &&
            CountPeriodicTips(v, 1) > 0)
            ThrowFormattedMessage(static_cast<unsigned>(PeriodicMessage::kEvenAndOddAtVertex),
                                  {static_cast<double>(v.x), static_cast<double>(v.y)});
    }
}

}  // namespace SolverSpace
