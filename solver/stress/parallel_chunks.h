#pragma once
// The stress solver's loops run on the solvers' shared worker pool
// (solver/parallel_chunks.h); these names keep its code unqualified.

#include "solver/parallel_chunks.h"

namespace SolverSpaceStress {

using SolverSpace::ChunkBegin;
using SolverSpace::ChunkCount;
using SolverSpace::kMaxSlots;
using SolverSpace::kParallelWork;
using SolverSpace::ParallelChunks;
using SolverSpace::SetParallelWork;
using SolverSpace::SetSlotLimit;
using SolverSpace::SlotCount;

}  // namespace SolverSpaceStress
