/*
 * Binds the shared array elimination template to the AC solver's record types and passes its
 * success flag straight back.
 */
#include "solver/ac/ac_array_elimination.h"

#include "base/mem_pool.h"
#include "solver/ac/ac_record_layout.h"
#include "solver/array_elimination_impl.h"

namespace SolverSpaceEddy {

bool EliminateInArrays(NodePart& eliminated, NodePart& active, MemPoolT<miEdge3>& factorPool) {
    return SolverSpace::detail::ArrayElimination<AcRecords>::Run(eliminated, active, factorPool);
}

}  // namespace SolverSpaceEddy
