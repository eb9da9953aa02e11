#pragma once
// The field at a vertex from the least-squares sums of the tips around it,
// one procedure for the post-solve stages of every family (the scalar stage
// in field_fit.cpp, the AC and the stress stage): the sums are added up per
// sector and each sector's sum is solved once.
//
// `FitRingSectors` (with `SectorScratch`), the field at a vertex from its tips' sums, one fit for
// the ring or one per sector where true interfaces cut it, an inactive tip taking the sector
// before it; one procedure for the scalar (`ScalarPostSolveStage::RecoverNodeFields`), AC and
// stress post-solve stages, each of which says through a small accessor how its tips are stored
// and how its sums are solved.

#include <cstddef>
#include <type_traits>
#include <utility>
#include <vector>

namespace SolverSpace {

// The tips of one ring and of its sectors. Kept across the vertices of a
// layer, so that the walk allocates nothing once the vectors have grown.
template <class Tip>
struct SectorScratch {
    std::vector<Tip> ring;
    std::vector<Tip> members;
    std::vector<Tip> pending;
};

// Gives every tip around one vertex the field of its sector. `first` is a
// tip of the vertex; `tips` answers for a tip: Next(tip) (the next tip of
// the ring, which closes; the mesh reader has checked it), Active(tip) (its
// area takes part in the fit), TrueInterface(tip) (its edge is a true
// interface) and Sums(tip) (its sums, with Add); Solve(sums) (the field of
// summed sums) and SetField(tip, field).
//
// Unless `interface` is set and a tip of the ring lies on a true interface,
// the sums of the active tips make one field for every tip. Otherwise the
// walk starts after the first tip on a true interface and cuts the ring
// into sectors: runs of active tips, each ended by a tip on a true
// interface (which belongs to it) or by an inactive tip. Every tip of a
// sector takes the sector's field, and an inactive tip the field of the
// sector before it (tips met before the first sector closes, that of the
// last one).
template <class Tip, class Tips>
void FitRingSectors(Tip first, bool interface, Tips& tips, SectorScratch<Tip>& scratch) {
    using Sums = std::decay_t<decltype(tips.Sums(first))>;
    using Field = std::decay_t<decltype(tips.Solve(std::declval<const Sums&>()))>;
    std::vector<Tip>& ring = scratch.ring;
    ring.clear();
    Tip tip = first;
    do {
        ring.push_back(tip);
        tip = tips.Next(tip);
    } while (tip != first);

    const std::size_t n = ring.size();
    std::size_t start = n;
    if (interface) {
        for (std::size_t i = 0; i < n; ++i) {
            if (tips.TrueInterface(ring[i])) {
                start = i;
                break;
            }
        }
    }
    if (start == n) {
        Sums sums;
        for (const Tip& t : ring)
            if (tips.Active(t)) sums.Add(tips.Sums(t));
        const Field field = tips.Solve(sums);
        for (const Tip& t : ring) tips.SetField(t, field);
        return;
    }

    std::vector<Tip>& members = scratch.members;
    std::vector<Tip>& pending = scratch.pending;
    members.clear();
    pending.clear();
    Sums sums;
    Field last;
    bool closedOnce = false;
    const auto close = [&] {
        last = tips.Solve(sums);
        for (const Tip& t : members) tips.SetField(t, last);
        members.clear();
        sums = Sums{};
        closedOnce = true;
    };
    for (std::size_t j = 1; j <= n; ++j) {
        const Tip t = ring[(start + j) % n];
        if (tips.Active(t)) {
            members.push_back(t);
            sums.Add(tips.Sums(t));
            if (tips.TrueInterface(t)) close();
        } else {
            if (!members.empty()) close();
            if (closedOnce)
                tips.SetField(t, last);
            else
                pending.push_back(t);
        }
    }
    if (!members.empty()) close();
    for (const Tip& t : pending) tips.SetField(t, last);
}

}  // namespace SolverSpace
