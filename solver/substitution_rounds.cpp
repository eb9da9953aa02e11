#include "solver/substitution_rounds.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <span>
#include <vector>

namespace SolverSpace {

template <class Index, class Offset>
bool PlanSubstitutionRounds(std::span<const Index> parent, std::span<const Offset> entryStart,
                            int64_t pieceWork, SubstitutionVector<Index>& pieces,
                            SubstitutionVector<std::size_t>& taskStart,
                            SubstitutionVector<std::size_t>& roundStart,
                            SubstitutionVector<Index>& top) {
    pieces.clear();
    taskStart.clear();
    roundStart.clear();
    top.clear();
    // Marks a root in `parent` and an unknown above the pieces in `piece`.
    constexpr Index kNone = static_cast<Index>(-1);
    const std::size_t n = parent.size();
    // The sums below index by parent: a parent that is not a later unknown
    // would write outside the arrays or leave a piece hanging on a later
    // round.
    if (entryStart.size() != n + 1 ||
        n > static_cast<std::size_t>(std::numeric_limits<Index>::max()))
        return false;
    for (std::size_t k = 0; k < n; ++k) {
        if (entryStart[k + 1] < entryStart[k]) return false;
        const Index p = parent[k];
        if (p != kNone && (static_cast<std::size_t>(p) <= k || static_cast<std::size_t>(p) >= n))
            return false;
    }
    // An unknown's own work: its entries and the unknown itself.
    const auto own = [&](std::size_t k) {
        return 1 + static_cast<int64_t>(entryStart[k + 1] - entryStart[k]);
    };
    constexpr int64_t kMinPieceWork = 1024;
    // A round costs the threads' wake-up twice a substitution: not worth it
    // for a remainder of a few thousand entries.
    constexpr int64_t kMinRoundWork = 8 * kMinPieceWork;
    constexpr int kMaxRounds = 6;
    std::vector<Index> piece(n, kNone);
    std::vector<Index> roots;             // each piece's root, round after round
    std::vector<int64_t> rootWork;        // each piece's work
    std::vector<int64_t> roundLimit;      // each round's least work of a task
    std::vector<std::size_t> roundRoots;  // each round's first piece; one more at the end
    std::vector<int64_t> work(n, 0);
    for (int round = 0; round < kMaxRounds; ++round) {
        // The work of the subtrees left above (parents come later): the
        // ancestors of an unknown above are above, so each such subtree is
        // whole there.
        int64_t total = 0;
        for (std::size_t k = 0; k < n; ++k)
            if (piece[k] == kNone) work[k] = 0;
        for (std::size_t k = 0; k < n; ++k) {
            if (piece[k] != kNone) continue;
            work[k] += own(k);
            total += own(k);
            if (parent[k] != kNone) work[static_cast<std::size_t>(parent[k])] += work[k];
        }
        if (round > 0 && total < (pieceWork > 0 ? 2 * pieceWork : kMinRoundWork)) break;
        const int64_t limit =
            pieceWork > 0 ? pieceWork : std::max(kMinPieceWork, total / (round == 0 ? 64 : 16));
        const std::size_t first = roots.size();
        for (std::size_t k = n; k-- > 0;) {
            if (piece[k] != kNone) continue;
            const Index p = parent[k];
            if (p != kNone && piece[static_cast<std::size_t>(p)] != kNone) {
                piece[k] = piece[static_cast<std::size_t>(p)];
            } else if (work[k] <= limit) {
                piece[k] = static_cast<Index>(roots.size());
                roots.push_back(static_cast<Index>(k));
                rootWork.push_back(work[k]);
            }
        }
        if (roots.size() == first) break;
        roundRoots.push_back(first);
        roundLimit.push_back(limit);
    }
    roundRoots.push_back(roots.size());
    // The pieces' unknowns grouped by piece, each in elimination order.
    std::vector<std::size_t> pieceStart(roots.size() + 1, 0);
    for (std::size_t k = 0; k < n; ++k) {
        if (piece[k] != kNone)
            ++pieceStart[static_cast<std::size_t>(piece[k]) + 1];
        else
            top.push_back(static_cast<Index>(k));
    }
    for (std::size_t p = 0; p < roots.size(); ++p) pieceStart[p + 1] += pieceStart[p];
    pieces.resize(pieceStart.back());
    {
        std::vector<std::size_t> fill(pieceStart.begin(), pieceStart.end() - 1);
        for (std::size_t k = 0; k < n; ++k)
            if (piece[k] != kNone)
                pieces[fill[static_cast<std::size_t>(piece[k])]++] = static_cast<Index>(k);
    }
    // Tasks: a round's pieces in turn, joined until one holds its limit's
    // work.
    if (!roots.empty()) {
        taskStart.push_back(0);
        for (std::size_t r = 0; r + 1 < roundRoots.size(); ++r) {
            roundStart.push_back(taskStart.size() - 1);
            int64_t taskWork = 0;
            for (std::size_t p = roundRoots[r]; p < roundRoots[r + 1]; ++p) {
                taskWork += rootWork[p];
                if (taskWork >= roundLimit[r] || p + 1 == roundRoots[r + 1]) {
                    taskStart.push_back(pieceStart[p + 1]);
                    taskWork = 0;
                }
            }
        }
        roundStart.push_back(taskStart.size() - 1);
    }
    return true;
}

template bool PlanSubstitutionRounds<int32_t, int64_t>(std::span<const int32_t>,
                                                       std::span<const int64_t>, int64_t,
                                                       SubstitutionVector<int32_t>&,
                                                       SubstitutionVector<std::size_t>&,
                                                       SubstitutionVector<std::size_t>&,
                                                       SubstitutionVector<int32_t>&);
template bool PlanSubstitutionRounds<uint32_t, std::size_t>(std::span<const uint32_t>,
                                                            std::span<const std::size_t>, int64_t,
                                                            SubstitutionVector<uint32_t>&,
                                                            SubstitutionVector<std::size_t>&,
                                                            SubstitutionVector<std::size_t>&,
                                                            SubstitutionVector<uint32_t>&);

}  // namespace SolverSpace
