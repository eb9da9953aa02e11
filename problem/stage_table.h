#pragma once
// The table through which the solve chain reaches its stages and core
// solvers.
//
// The stages and solvers live in libraries that are built on top of this one
// (solver/ links problem/), so the chain cannot call them directly. Each of
// those libraries installs its entries here at start-up; the solver
// procedure looks an entry up when it needs it. An entry that nobody
// installed makes the solve fail with a "not available" message naming the
// stage, recorded in the problem's solve result like any other failure.
//
// Every entry is called with the problem and the solve's progress window and
// returns 0 on success and nonzero on failure (the solve stages and solvers);
// the refinement stages return 1 (mesh refined), 0 (nothing refined) or -1
// (failed). An entry reports its own failure into the problem's solve result.
//
// The table may be read from any thread; installing is meant for start-up
// (and for tests, between solves). Lookups copy the entry under a lock, so an
// install never tears an entry that a running solve is about to call.

#include <array>
#include <cstddef>
#include <functional>

class CProblemDoc;
class SolveDialog;

namespace ProblemSpace {

// The entries of the table. The comments name the problem kinds whose chain
// uses each one.
enum class StageSlot : int {
    ScalarImport,       // import stage of linked scalar problems (kinds 0-3, 5, 7)
    StressImport,       // import stage of linked stress problems (kind 4)
    LinearSolver,       // linear scalar solver (kinds 0-3, 5, 7)
    NonlinearSolver,    // nonlinear scalar solver (same kinds, nonlinear flag set)
    StressSolver,       // stress solver (kind 4)
    HarmonicSolver,     // AC solver (kinds 6, 8)
    ScalarPostSolve,    // post-solve stage of the scalar kinds
    StressPostSolve,    // post-solve stage of stress problems
    HarmonicPostSolve,  // post-solve stage of AC problems
    ScalarRefine,       // results-driven refinement stage of the scalar kinds
    StressRefine,       // results-driven refinement stage of stress problems
    HarmonicRefine,     // results-driven refinement stage of AC problems
};

inline constexpr std::size_t kStageSlotCount = 12;

using StageEntry = std::function<int(CProblemDoc& problem, SolveDialog& dialog)>;

// A copy of every entry, indexed by StageSlot.
struct StageTable {
    std::array<StageEntry, kStageSlotCount> entries;

    StageEntry& operator[](StageSlot slot) { return entries[static_cast<std::size_t>(slot)]; }
    const StageEntry& operator[](StageSlot slot) const {
        return entries[static_cast<std::size_t>(slot)];
    }
};

// Installs one entry (an empty function removes it); returns the entry it
// replaces.
StageEntry InstallStage(StageSlot slot, StageEntry entry);
// Replaces the whole table; returns the table it replaces.
StageTable InstallStageTable(StageTable table);
// A copy of one entry (empty when none is installed).
StageEntry GetStage(StageSlot slot);
// A copy of the whole table.
StageTable GetStageTable();

// The resource string id of the stage's name, as the "not available" message
// shows it.
unsigned StageNameId(StageSlot slot);

// Installs a table for the lifetime of the object and puts the previous one
// back afterwards (for tests and tools that bring their own stages).
class ScopedStageTable {
  public:
    explicit ScopedStageTable(StageTable table) : m_previous(InstallStageTable(std::move(table))) {}
    ~ScopedStageTable() { InstallStageTable(std::move(m_previous)); }
    ScopedStageTable(const ScopedStageTable&) = delete;
    ScopedStageTable& operator=(const ScopedStageTable&) = delete;

  private:
    StageTable m_previous;
};

}  // namespace ProblemSpace
