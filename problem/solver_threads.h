#pragma once
// The solver threads: every worker thread that runs a solve is registered
// here with its problem, and every one of them is joined; none is ever left
// joinable when its owner goes (which would end the program).
//
// A registered thread is joined
//   - when a new solver thread starts and it has finished,
//   - when its problem closes or is destroyed: a solve still running is
//     stopped first (the problem's solving flags are cleared, which aborts
//     the solve at its next cancel check) and waited for,
//   - by StopAndJoinSolverThreads (the program's exit, automation's Quit),
//   - by WaitForSolverThreads, which lets the solves run to their end,
//   - as a last resort when the program exits (std::exit, or the end of
//     main), running solves stopped first, as above.
// A thread that waits for a worker answers the message boxes the worker asks
// meanwhile (ServeWaitingMessageBoxes), so a worker that asks a question on
// its way out never blocks the wait. A thread never waits for itself: a
// worker that reached one of these calls skips its own entry.

#include <cstddef>
#include <functional>

class CProblemDoc;

namespace ProblemSpace {

// Runs `work` on a new thread registered for `problem` and returns once
// `work` has called the callback it is given (the solve has begun: it holds
// the problem's lock and set the solving flag) or has ended. Whatever `work`
// holds (its captures) is released on the worker before the thread counts as
// finished. An exception that escapes `work` ends the thread's work quietly.
void StartSolverThread(CProblemDoc& problem,
                       std::function<void(const std::function<void()>& begun)> work);

// Waits until every solver thread started so far has ended on its own and
// joins it (tests, and callers that want the results of running solves).
void WaitForSolverThreads();

// Stops every running solve and joins every solver thread. The program calls
// it on its way out, before it closes its documents or drops the hooks the
// solves use; automation's Quit calls it before it discards the documents.
void StopAndJoinSolverThreads();

// The same for the solver threads of one problem: its close and its
// destructor call it, so that no worker outlives the problem it solves.
void StopAndJoinSolverThreads(CProblemDoc& problem);

// The number of registered solver threads not joined yet: of `problem`, or
// of every problem when null.
std::size_t CountSolverThreads(const CProblemDoc* problem = nullptr);

}  // namespace ProblemSpace
