/*
 * Keeps one process-wide table of stage callbacks behind a single mutex and maps each slot to the
 * string id of its name. Entries go in and out by copy or move, not by reference, so the lock
 * covers just the exchange and a stage runs without it.
 */
#include "problem/stage_table.h"

#include <mutex>

#include "problem/solve_driver.h"

namespace ProblemSpace {
namespace {

// Built on first use, like the table below, so an install from another library's static
// initializer works whatever the initialization order.
std::mutex& TableMutex() {
    static std::mutex mutex;
    return mutex;
}

StageTable& Table() {
    static StageTable table;
    return table;
}

}  // namespace

// The replaced entry leaves by value, so what it captured is destroyed after the lock is released.
StageEntry InstallStage(StageSlot slot, StageEntry entry) {
    std::lock_guard<std::mutex> lock(TableMutex());
    StageEntry previous = std::move(Table()[slot]);
    Table()[slot] = std::move(entry);
    return previous;
}

StageTable InstallStageTable(StageTable table) {
    std::lock_guard<std::mutex> lock(TableMutex());
    StageTable previous = std::move(Table());
    Table() = std::move(table);
    return previous;
}

StageEntry GetStage(StageSlot slot) {
    std::lock_guard<std::mutex> lock(TableMutex());
    return Table()[slot];
}

StageTable GetStageTable() {
    std::lock_guard<std::mutex> lock(TableMutex());
    return Table();
}

// Needs no lock, since it reads no table state; a value outside the enumeration gives 0.
unsigned StageNameId(StageSlot slot) {
    switch (slot) {
        case StageSlot::ScalarImport:
            return kIdsNameScalarImport;
        case StageSlot::StressImport:
            return kIdsNameStressImport;
        case StageSlot::LinearSolver:
            return kIdsNameLinearSolver;
        case StageSlot::NonlinearSolver:
            return kIdsNameNonlinearSolver;
        case StageSlot::StressSolver:
            return kIdsNameStressSolver;
        case StageSlot::HarmonicSolver:
            return kIdsNameHarmonicSolver;
        case StageSlot::ScalarPostSolve:
            return kIdsNameScalarPostSolve;
        case StageSlot::StressPostSolve:
            return kIdsNameStressPostSolve;
        case StageSlot::HarmonicPostSolve:
            return kIdsNameHarmonicPostSolve;
        case StageSlot::ScalarRefine:
            return kIdsNameScalarRefine;
        case StageSlot::StressRefine:
            return kIdsNameStressRefine;
        case StageSlot::HarmonicRefine:
            return kIdsNameHarmonicRefine;
    }
    return 0;
}

}  // namespace ProblemSpace
