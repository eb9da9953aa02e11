#pragma once
// The batch solve (command 32700): the user ticks open problems in a list,
// and the program saves what they use and solves them one after another
// without asking anything.
//
//   1. Every open problem of the problem template is offered, in template
//      order, ticked (CBatchSolve, dialog 1077). Anything but OK ends the
//      command.
//   2. Before anything is solved, the documents each ticked problem uses are
//      saved when modified, in the order model, first data document, second
//      data document, circuit. The first modified document of the whole
//      batch asks message 107 (OK / Cancel); Cancel saves nothing from then
//      on and asks no more, and the problems are solved from the files as
//      they are. A save that fails shows message 108 and ends the batch at
//      once: nothing more is saved and nothing is solved.
//   3. The ticked problems are solved in order, synchronously, unattended
//      (every question takes its default answer), one step each; a failure
//      does not stop the others. Commands from the single-instance channel
//      are answered busy meanwhile.
//   4. When any problem failed, one message (1797) names each with its
//      reason, so a failure is never taken for a success.

#include <cstdint>
#include <string>
#include <vector>

#include "ui/check_list_box.h"
#include "ui/cv_dialog.h"

class CDocTemplate;
class CProblemDoc;

inline constexpr UINT kIddBatchSolve = 1077;
inline constexpr int kIdcBatchProblems = 1043;
inline constexpr unsigned kMsgBatchSaveFirst = 107;       // OK / Cancel
inline constexpr unsigned kMsgBatchSaveFailed = 108;      // "%s" path
inline constexpr unsigned kIdsBatchFailedSummary = 1797;  // "%d" failed, "%d" ticked, "%s" list
inline constexpr unsigned kIdsBatchFailedLine = 1798;     // "%s" title, "%s" reason
inline constexpr unsigned kIdsBatchReasonUnknown = 1799;
inline constexpr unsigned kIdsBatchWaits = 6022;  // "%s" problem waiting for its turn

// The batch-solve dialog. `problems` is, on entry, the problems to offer
// and, after OK, the ticked ones in list order (emptied otherwise).
class CBatchSolve : public CCVDialog {
  public:
    explicit CBatchSolve(std::vector<CProblemDoc*>& problems, CWnd* parent = nullptr);

    bool OnInitDialog() override;
    void OnOK() override;

    std::vector<CProblemDoc*>& m_problems;
    CCheckListBox m_listProblems;
};

// The answers of the save question, shared by every problem of one batch.
struct BatchSaveState {
    bool asked = false;     // message 107 has been asked
    bool declined = false;  // and answered Cancel: nothing is saved
};

// Step 2 for one problem: false at the first save that fails (after message
// 108), with the problem's later documents left unsaved.
bool SaveLinkedForBatch(CProblemDoc& problem, BatchSaveState& state);

// What a batch came to.
struct BatchOutcome {
    enum class Status {
        kCancelled,   // the dialog was not answered OK, or nothing was ticked
        kSaveFailed,  // a save failed: nothing was solved
        kSolved,      // every ticked problem was solved (see `failed`)
    };
    Status status = Status::kCancelled;
    int solved = 0;
    // Titles and reasons of the problems whose solve failed.
    std::vector<std::pair<std::string, std::string>> failed;
};

// Steps 2 to 4 over the ticked problems (no dialog).
BatchOutcome SolveProblemsInBatch(const std::vector<CProblemDoc*>& problems);

// The command: collects the open problems of `problemTemplate`, runs the
// dialog over `parent` and then SolveProblemsInBatch.
BatchOutcome RunBatchSolve(CDocTemplate* problemTemplate, CWnd* parent);

// The command's state: enabled exactly when a problem is open.
bool IsBatchSolveEnabled(const CDocTemplate* problemTemplate);
