#pragma once
// StageTimer: the wall time of one solve stage (the solver, the post-solve
// stage) or of a step of the solver (an assembly pass, an iteration), appended
// as a line "<stage> <seconds> threads <count>" to the file that the
// environment variable CALVORA_SOLVE_TIMES names, when it names one. The
// whole-job benchmark reads it to tell the solve's own time from the
// program's start, loading and exit; without the variable nothing is
// written. A file that cannot be opened is skipped: timing never fails a
// solve.

#include <chrono>

namespace SolverSpace {

class StageTimer {
  public:
    // `stage`: a word without blanks, a string literal.
    explicit StageTimer(const char* stage);
    ~StageTimer();
    StageTimer(const StageTimer&) = delete;
    StageTimer& operator=(const StageTimer&) = delete;

  private:
    const char* m_stage;
    std::chrono::steady_clock::time_point m_start;
};

}  // namespace SolverSpace
