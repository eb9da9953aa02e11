#pragma once
// What every solver (the scalar families, AC, stress) does alike around its
// own work: where the results go, the files a solve holds, the model file,
// the stop question, and how a failure reaches the problem's result and the
// user.
//
// A solve that nobody watches (run for automation, or unattended) records
// every failure in the problem's `m_SolveResult` and shows nothing; a
// watched one also shows it in a message box.
//
//   if (!HasResultsPlace(doc)) return -1;
//   ... the solver's own refusals ...
//   SolveFiles files;
//   if (!OpenSolveFiles(doc, withImport, files)) return -1;
//   try {
//       CFile model;
//       OpenModelFile(doc, model);
//       ... the solve ...
//       return 0;
//   } catch (...) {
//       ReportSolveFailure(doc);
//   }
//   return -1;

#include <memory>
#include <string>

class CFile;
class CFileException;
class CProblemDoc;
class ReplacingFile;
class SolveDialog;

namespace SolverSpace {

// Whether nobody watches the solve: run for automation, or unattended.
bool IsQuietSolve(const CProblemDoc& problem);

// Records `text` as the problem's failure; shows it to a watched solve.
void ReportSolveText(CProblemDoc& problem, const std::string& text);

// Records a file exception as the problem's failure; shows its text to a
// watched solve.
void ReportSolveFileException(CProblemDoc& problem, const CFileException& error);

// A problem that was never saved has no place for its results: reports the
// bad path (named by the problem's title) and answers false.
bool HasResultsPlace(CProblemDoc& problem);

// The files a solve holds. Closing and removing them is the solver's: a
// failed solve removes its new results (the results file stays as it was),
// and the import data go when the solve ends.
struct SolveFiles {
    std::string resultsPath;  // the problem's folder and name with ".res"
    // The new results, a file of its own beside the results file, exclusive
    // (problem/stage_services.h: CreateStageOutput); FinishSolveResults
    // hands it on or puts it in the results file's place.
    std::unique_ptr<ReplacingFile> results;
    // The import data of a linked problem (TakeStageInput: the import
    // stage's output), exclusive; null without an import. `importPath` is
    // its numbered name, removed when the solve ends: empty without an
    // import and for a file handed on in a chain, which has no name.
    std::string importPath;
    std::unique_ptr<CFile> import;
};

// Fills `files` for a saved problem: with `withImport` first takes and
// opens the import data, then makes the new results file. A file that
// cannot be taken, opened or made (the folder cannot be written, say) is
// reported (as ReportSolveFileException) and the answer is false; what was
// taken or opened by then stays in `files` for the solver to discard.
bool OpenSolveFiles(CProblemDoc& problem, bool withImport, SolveFiles& files);

// Ends the results of a solver that succeeded: handed on to the post-solve
// stage in a solve chain, put in the results file's place otherwise.
// Throws CFileException.
void FinishSolveResults(CProblemDoc& problem, ReplacingFile& results);

// Opens the problem's model file for reading (others may read it too; in a
// solve chain the file every stage of the chain reads, OpenStageModel) and
// answers its absolute path. Throws CFileException (fileNotFound naming the
// problem's title) when the problem names no model file, or the open's
// exception when it cannot be opened.
std::string OpenModelFile(CProblemDoc& problem, CFile& modelFile);

// Closes `file` without flushing and removes `path`, the name it was
// opened under, when it is still there (an empty path for a file handed on
// in a chain, which has no name); `file` becomes null. Failures are
// ignored: nothing more can be done about a file that cannot be removed.
void DiscardSolveFile(std::unique_ptr<CFile>& file, const std::string& path);
// The same for new results: removed, and the results file stays as it was.
void DiscardSolveFile(std::unique_ptr<ReplacingFile>& file);

// Removes the file at `path` when it exists (an empty path names none);
// failures are ignored as above.
void RemoveSolveFile(const std::string& path);

// The stop check of every solver. Throws SolverMessageError{0} when the
// problem is no longer being solved (its window closed), or when a stop was
// requested from the progress window (null: nobody can ask) and either
// automation asked for it, the solve is quiet, or the user answers Yes to
// the stop question.
void CheckSolveCancel(const CProblemDoc& problem, SolveDialog* progress);

// Records the exception being handled as the problem's failure; call it only
// inside a catch handler. A stop or close (SolverMessageError 0) records why
// the solve ended and shows nothing; a message id, a text, a file exception,
// a results file with too many layers, any other framework exception (its
// text cut to 1024 bytes), a memory shortage or any other std::exception is
// recorded and shown to a watched solve. An exception of any other type is
// rethrown.
void ReportSolveFailure(CProblemDoc& problem);

}  // namespace SolverSpace
