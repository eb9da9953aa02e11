#pragma once
// Services that the solve road and its stages share: the result-status
// exceptions and their messages, the stages' text exception and cancel check,
// and the renaming of a results file to a free numbered name.
//
// The result-status check itself is CProblemDoc::CheckStatus (with
// CProblemDoc::ReadResultStatus), defined in stage_services.cpp. It answers
// one of these codes and, when a text is wanted, the message of the first
// cause found:
//    0  the results are current;
//   -1  the results are out of date or unreadable (a solve brings them up to
//       date);
//   -2  a file the problem needs is missing or unreadable;
//   -3  a link is not valid.
// When a needed file (model, data, circuit) is not a regular file (a FIFO,
// a device, a folder), the text goes on to say so, naming it: "The model
// file cannot be read: /p/m.mod is a named pipe (FIFO), not a regular
// file."
// Time stamps (results, problem, model file, data documents, circuit file)
// are the low 32 bits of seconds since 1970; "older" compares them as serial
// numbers (the signed 32-bit difference), which agrees with a plain
// comparison for every stamp written before 2038 and stays right across the
// wrap of the 32-bit field.
//
// The result-status check `CProblemDoc::CheckStatus`/`ReadResultStatus` (codes 0, -1, -2, -3;
// `ResultStatusException`, `ResultStatusMessageId`; link cycles refused instead of recursing), the
// stages' `StageTextException` and `Stage::CheckCancel` (automation and unattended stops ask
// nobody), and `RenameResultsToNumbered` (first free "%.4d.res", claimed without ever replacing a
// file).

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "base/path_utils.h"

class CFile;
class CProblemDoc;
class ReplacingFile;
class SolveDialog;

namespace ResultStatus {
// Codes.
inline constexpr int kCurrent = 0;
inline constexpr int kOutOfDate = -1;
inline constexpr int kMissingInput = -2;
inline constexpr int kBadLink = -3;
// Kinds: what made the code.
inline constexpr int kNone = 0;
inline constexpr int kOlderThanProblem = 11;
inline constexpr int kModelNewer = 12;
inline constexpr int kData1Newer = 13;
inline constexpr int kData2Newer = 14;
inline constexpr int kResultsUnopenable = 15;
inline constexpr int kResultsHeaderFramework = 16;
inline constexpr int kResultsHeaderOther = 17;
inline constexpr int kModelUnopenable = 20;
inline constexpr int kModelHeaderFramework = 21;
inline constexpr int kModelHeaderOther = 22;
inline constexpr int kDataNotOpen = 23;
inline constexpr int kLinkInvalid = 31;
inline constexpr int kLinkResultsDiffer = 32;
inline constexpr int kCircuitNewer = 40;
inline constexpr int kCircuitUnopenable = 41;
inline constexpr int kCircuitHeaderFramework = 42;
inline constexpr int kCircuitHeaderOther = 43;

// Messages.
inline constexpr unsigned kMsgResultsUnreadable = 4006;
inline constexpr unsigned kMsgOlderThanProblem = 4007;
inline constexpr unsigned kMsgModelUnreadable = 4008;
inline constexpr unsigned kMsgModelNewer = 4009;
inline constexpr unsigned kMsgDataNotOpen = 4010;
inline constexpr unsigned kMsgDataNewer = 4011;
inline constexpr unsigned kMsgCircuitNewer = 4020;
inline constexpr unsigned kMsgCircuitUnreadable = 4021;

// True when stamp `a` is older than stamp `b` (serial comparison).
bool IsOlder(std::int32_t a, std::int32_t b);
}  // namespace ResultStatus

// A cause found by the result-status check: code (0, -1, -2 or -3) and kind.
class ResultStatusException {
  public:
    ResultStatusException(int code, int kind) : m_nCode(code), m_nKind(kind) {}
    virtual ~ResultStatusException() = default;
    int m_nCode;
    int m_nKind;
};

// A cause that brings its own text (the link check's message).
class ResultStatusDetailedException : public ResultStatusException {
  public:
    ResultStatusDetailedException(int code, int kind, std::string text)
        : ResultStatusException(code, kind), m_strText(std::move(text)) {}
    std::string m_strText;
};

// The message id of a (code, kind) pair, 0 for none (the pairs that carry
// their own text, the current status and every unknown pair).
unsigned ResultStatusMessageId(int code, int kind);

// The stages' failure carried as a text. A null text (no text at all) is a
// cancel or a failure that has already been reported: the stage's run turns
// it into a failure without a message.
class StageTextException {
  public:
    // The null text.
    StageTextException() = default;
    explicit StageTextException(std::string text) : m_strText(std::move(text)), m_bNull(false) {}
    bool IsNull() const { return m_bNull; }
    const std::string& GetText() const { return m_strText; }

  private:
    std::string m_strText;
    bool m_bNull = true;
};

// The part every stage record shares: the problem and the progress window of
// its solve (neither owned).
class Stage {
  public:
    // Stop question, Yes/No with the warning icon.
    static constexpr unsigned kMsgStopQuestion = 3052;

    Stage(CProblemDoc& problem, SolveDialog* progress)
        : m_pProblem(&problem), m_pProgress(progress) {}

    // The stages' cancel check, called after every area by the import,
    // post-solve and refinement stages. When the progress window has a stop
    // request to take (SolveDialog::TakeStopRequest): a stop that came from
    // automation, or a stop in a solve that runs for automation or
    // unattended, aborts at once without a question; otherwise message 3052
    // asks, and Yes aborts. Aborting throws the null StageTextException. No
    // window (null) means nothing can ask for a stop.
    void CheckCancel() const;
    // The same check for a window alone; `unattended` says that nobody may be
    // asked.
    static void CheckCancel(SolveDialog* progress, bool unattended);

    CProblemDoc& GetProblem() const { return *m_pProblem; }
    SolveDialog* GetProgress() const { return m_pProgress; }

  protected:
    CProblemDoc* m_pProblem;
    SolveDialog* m_pProgress;
};

// Renames the results file `resultsPath` to the first free numbered name in
// its folder (0001.res, 0002.res, ...: "%.4d", so five digits after 9999)
// and returns the new name. Claiming the name and renaming are one step that
// never replaces an existing file, so two solves renaming in the same folder
// at once each get a name of their own. A failure (the results file is
// missing, the folder cannot be written) throws CFileException with the cause
// and the results path.
PathBuffer RenameResultsToNumbered(std::string_view resultsPath);
// The same, answering the new name in `target`.
void RenameResultsToNumbered(PathBuffer& target, std::string_view resultsPath);

// ---- The results file on its way through a solve ----
// Every stage writes its output as a new file beside the results file
// (ReplacingFile), so a link or file someone placed under the results name
// is replaced, never written through. Within a solve chain
// (ScopedResultsStaging) a stage hands its output to the next stage as an
// open file with no name in the folder (so nobody who can write the folder
// chooses what the next stage reads), and only the last stage's output
// replaces the results file: a solve that fails, is stopped or dies leaves
// the results file as it was, and nothing beside it. A stage run on its
// own replaces the results file when it ends, and the next one finds its
// input there.

// The turn of one unattended solve (the command line's, the batch's) of a
// problem in its folder, held from the status check before the solve to
// the status check after it. A refining solve reads the results and the
// model and writes the model back; a second run of the same problem in
// between would refine a mesh the results were not made on, or leave the
// first run results of a mesh that is no longer there.
//
// The user's own runs wait here for each other. The lock is on a file in
// the user's private runtime folder (RuntimeFolder::ChannelFolder), named
// after the problem folder's device and inode, so that every name of the
// folder finds it, and opened without following links. Nobody else can
// open that file, so no other user can hold a solve of the user's up (a
// lock on the problem folder itself could be taken by anybody who may read
// the folder). Runs of other users in a shared folder do not wait for the
// user's: each writes its files whole and renames them into place.
//
// A run that waits longer than a second calls `waiting` once (on the
// constructing thread, while the wait goes on; it must not throw) so that
// the user learns why nothing happens. A problem without a path, or whose
// folder cannot be looked at, gives no turn; nor does a user without a
// private runtime folder, and WhyNoTurn then says why. Never held by a
// thread that waits for another solve.
class ProblemSolveTurn {
  public:
    explicit ProblemSolveTurn(const std::string& problemPath,
                              const std::function<void()>& waiting = {});
    ~ProblemSolveTurn();
    ProblemSolveTurn(const ProblemSolveTurn&) = delete;
    ProblemSolveTurn& operator=(const ProblemSolveTurn&) = delete;

    bool Held() const { return m_fd >= 0; }
    // Why the user's runs of the problem cannot take turns; empty when they
    // can (or when the problem has no folder to take turns in).
    const std::string& WhyNoTurn() const { return m_strNoTurn; }

  private:
    int m_fd = -1;
    std::string m_strLockPath;
    std::string m_strNoTurn;
};

// Marks the problem's solve chain for its lifetime; closes, when it ends,
// a file one stage handed on and no stage after it took.
class ScopedResultsStaging {
  public:
    explicit ScopedResultsStaging(CProblemDoc& problem);
    ~ScopedResultsStaging();
    ScopedResultsStaging(const ScopedResultsStaging&) = delete;
    ScopedResultsStaging& operator=(const ScopedResultsStaging&) = delete;

  private:
    CProblemDoc& m_problem;
};

// Opens the problem's model file `path` for a stage to read (others may
// read it too), at its start. Within a solve chain every stage reads the
// very file the first one opened: a model saved meanwhile (another run's
// refinement puts a new file in its place) reaches none of them, so the
// solver's results and the post-solve stage's mesh are always of one
// model. Throws CFileException.
void OpenStageModel(CProblemDoc& problem, const std::string& path, CFile& model);

// A stage's output, made new beside the results file `resultsPath`.
// Throws CFileException naming the results file when the folder cannot
// take it (it cannot be written: nothing is written then) or a folder
// stands under the results name.
std::unique_ptr<ReplacingFile> CreateStageOutput(const std::string& resultsPath);

// Ends the output of a stage that succeeded: the last stage of a chain
// (`last`) and a stage run on its own put it in the results file's place;
// any other stage of a chain hands it, open, to the next stage.
// Throws CFileException (the output is removed then).
void FinishStageOutput(CProblemDoc& problem, ReplacingFile& output, bool last);

// The file a stage reads the previous stage's output from, open for
// reading at its start with an exclusive share lock: in a chain the file
// handed on, which has no name (`numberedPath` is left empty;
// fileNotFound naming `resultsPath` when none was handed on); outside one
// the results file, moved aside to a free numbered name
// (RenameResultsToNumbered) answered in `numberedPath`, which the stage
// removes when it is done with it. Throws CFileException (a numbered file
// that could not be opened stays, and `numberedPath` is empty).
std::unique_ptr<CFile> TakeStageInput(CProblemDoc& problem, const std::string& resultsPath,
                                      std::string& numberedPath);
