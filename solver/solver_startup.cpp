/*
 * Surrounds a solver's numeric work with its file handling, stop checks and failure reporting. A
 * solver first asks for a saved path, then has its import and results files opened into one
 * SolveFiles, then opens the model. Failures met before the solve come back as false with the
 * problem's result already filled in; later ones travel as exceptions up to the solver's catch
 * block, where ReportSolveFailure sorts them by type. Both ways record first and show a message
 * box only when IsQuietSolve is false.
 */
#include "solver/solver_startup.h"

#include <cstdint>
#include <new>
#include <stdexcept>

#include "base/path_utils.h"
#include "platform/exceptions.h"
#include "platform/file.h"
#include "platform/message_box.h"
#include "platform/resources.h"
#include "platform/temporary_file.h"
#include "platform/text_encoding.h"
#include "problem/app_services.h"
#include "problem/problem_doc.h"
#include "problem/results_file.h"
#include "problem/solve_dialog.h"
#include "problem/solve_driver.h"
#include "problem/stage_services.h"
#include "solver/solver.h"

namespace SolverSpace {

namespace {

constexpr unsigned kMsgStopQuestion = 3052;

// The longest text of a framework exception that a failure keeps, in bytes.
constexpr std::size_t kMaxExceptionText = 1024;

}  // namespace

bool IsQuietSolve(const CProblemDoc& problem) {
    // Both conditions are read afresh on each call, so the answer is not fixed when a solve
    // starts.
    return problem.m_bAutomationSolve.load() ||
           ProblemSpace::AppServices::Instance().IsUnattended();
}

void ReportSolveText(CProblemDoc& problem, const std::string& text) {
    // Recorded ahead of the box, so the result is already set while the box waits for the user.
    problem.m_SolveResult.SetErrorText(text);
    if (!IsQuietSolve(problem)) ShowMessageBox(text, MB_OK | MB_ICONWARNING);
}

void ReportSolveFileException(CProblemDoc& problem, const CFileException& error) {
    problem.m_SolveResult.SetFromFileException(error);
    if (!IsQuietSolve(problem)) ShowMessageBox(error.what(), MB_OK | MB_ICONWARNING);
}

bool HasResultsPlace(CProblemDoc& problem) {
    if (!problem.GetPathName().empty()) return true;
    ReportSolveFileException(problem,
                             CFileException(CFileException::badPath, -1, problem.GetTitle()));
    return false;
}

bool OpenSolveFiles(CProblemDoc& problem, bool withImport, SolveFiles& files) {
    // Set outside the try, so the path is filled in even when opening a file fails.
    files.resultsPath = ResultsPathOf(problem.GetPathName()).str();
    try {
        if (withImport) {
            // Stored in `files` before the results are created: if that next step throws, the
            // caller still holds the import file and can discard it.
            files.import = TakeStageInput(problem, files.resultsPath, files.importPath);
        }
        files.results = CreateStageOutput(files.resultsPath);
    } catch (const CFileException& e) {
        ReportSolveFileException(problem, e);
        return false;
    }
    return true;
}

void FinishSolveResults(CProblemDoc& problem, ReplacingFile& results) {
    FinishStageOutput(problem, results, false);
}

std::string OpenModelFile(CProblemDoc& problem, CFile& modelFile) {
    // Tested before a path is built from the slot. A problem titled "Coil" without a model name
    // fails with "Coil: model".
    if (problem.m_szFile[kSlotModel].empty())
        throw CFileException(CFileException::fileNotFound, -1, problem.GetTitle() + ": model");
    const std::string path = problem.FullFilePath(kSlotModel);
    OpenStageModel(problem, path, modelFile);
    return path;
}

void DiscardSolveFile(std::unique_ptr<CFile>& file, const std::string& path) {
    // With a null file the path is not touched either; a leftover name alone needs
    // RemoveSolveFile.
    if (file == nullptr) return;
    file->Abort();
    // The file object must be gone before the removal: an open exclusive file can block its own
    // deletion, and RemoveSolveFile would swallow that failure.
    file.reset();
    RemoveSolveFile(path);
}

void DiscardSolveFile(std::unique_ptr<ReplacingFile>& file) {
    if (file == nullptr) return;
    file->Discard();
    file.reset();
}

void RemoveSolveFile(const std::string& path) {
    CFileStatus status;
    if (path.empty() || !CFile::GetStatus(path, status)) return;
    try {
        CFile::Remove(path);
    } catch (CException&) {
        // Nothing more can be done about a file that cannot be removed.
    }
}

void CheckSolveCancel(const CProblemDoc& problem, SolveDialog* progress) {
    // Tested before `progress`, so a closed problem ends the solve even without a progress window.
    if (!problem.m_bSolving.load()) throw SolverMessageError{0};
    if (progress == nullptr || !progress->TakeStopRequest()) return;
    // A stop from automation, or in a solve that nobody watches, ends the
    // solve without a question.
    if (progress->IsStopRequested() || IsQuietSolve(problem)) throw SolverMessageError{0};
    // Any answer but Yes returns normally, and the solve goes on.
    if (ShowMessageBoxId(kMsgStopQuestion, MB_YESNO | MB_ICONWARNING) == kIdYes)
        throw SolverMessageError{0};
}

void ReportSolveFailure(CProblemDoc& problem) {
    // Rethrows the current exception to pick a handler by type; with none in flight, `throw;`
    // would terminate the program. The first matching handler wins, so std::bad_alloc has to stay
    // ahead of its base std::exception.
    try {
        throw;
    } catch (const SolverMessageError& e) {
        // Stops and closes both arrive as id 0, so m_bSolving is read again: still true records a
        // stop, false a close.
        if (e.id == 0) {
            // A stop or a close: nothing is shown, but the result says why
            // the solve ended, so no caller takes it for a success.
            problem.m_SolveResult.SetErrorId(problem.m_bSolving.load()
                                                 ? ProblemSpace::kIdsSolveStopped
                                                 : ProblemSpace::kIdsSolveClosed);
        } else {
            problem.m_SolveResult.SetErrorId(static_cast<std::uint32_t>(e.id));
            if (!IsQuietSolve(problem))
                ShowMessageBoxId(static_cast<unsigned>(e.id), MB_OK | MB_ICONWARNING);
        }
    } catch (const SolverTextError& e) {
        ReportSolveText(problem, e.what());
    } catch (const CFileException& e) {
        ReportSolveFileException(problem, e);
    } catch (const ResultsLayerLimitException& e) {
        problem.m_SolveResult.SetErrorId(e.GetMessageId());
        ReportSolveText(problem, LoadResString(e.GetMessageId()));
    } catch (const CException& e) {
        // Archive, memory and formula exceptions of the input.
        ReportSolveText(problem, CutUtf8AtBoundary(e.what(), kMaxExceptionText));
    } catch (const std::bad_alloc&) {
        ReportSolveText(problem, CMemoryException().what());
    } catch (const std::exception& e) {
        // Anything else still fails this solve alone, and its partial
        // results file goes with it.
        ReportSolveText(problem, FormatResString(ProblemSpace::kIdsStageException, {e.what()}));
    }
}

}  // namespace SolverSpace
