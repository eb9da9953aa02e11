#pragma once
// The AC solver's records as the shared minimum-degree eliminations read
// them (solver/minimum_degree_impl.h on the rings, solver/array_elimination_impl.h
// on their copy in arrays). Internal: included by ac_elimination.cpp and
// ac_array_elimination.cpp only, after those headers.

#include "solver/ac/ac_elimination.h"
#include "solver/ac/ac_records.h"
#include "solver/minimum_degree_impl.h"

namespace SolverSpaceEddy {

struct AcRecords
    : SolverSpace::detail::RecordLayout<&NodePart::marks, &NodePart::ringCount, &NodePart::ring,
                                        &NodePart::prev, &NodePart::next, &NodePart::scratch,
                                        &miHalfLink::node, &miEdge3::node, &miEdge3::value> {
    using Item = miEdge;
    static constexpr int kMsgBrokenFactor = SolverSpaceEddy::kMsgBrokenFactor;
    // AddCoupling refuses a count beyond 16 bits, so a ring that does not
    // match its count is a broken one.
    static constexpr int kMsgCountMismatch = SolverSpaceEddy::kMsgBrokenFactor;

    static void AddFill(edge2pool& pool, NodePart& n, NodePart& m, Complex value) {
        AddCoupling(pool, n, m, value);
    }
    static Complex Reciprocal(Complex pivot) { return ReciprocalPivot(pivot); }
};

}  // namespace SolverSpaceEddy
