#include "solver/stress/stress_solver.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "base/path_utils.h"
#include "platform/exceptions.h"
#include "platform/file.h"
#include "platform/message_box.h"
#include "platform/resources.h"
#include "platform/text_encoding.h"
#include "problem/app_services.h"
#include "problem/problem_doc.h"
#include "problem/results_file.h"
#include "problem/solve_dialog.h"
#include "problem/solve_driver.h"
#include "problem/stage_services.h"
#include "problem/stage_table.h"
#include "solver/solver.h"
#include "solver/stress/stress_import_reader.h"
#include "solver/stress/stress_input.h"
#include "solver/stress/stress_post_solve_stage.h"
#include "solver/stress/stress_system.h"

namespace SolverSpaceStress {

namespace {

using SolverSpace::SolverMessageError;
using SolverSpace::SolverTextError;

constexpr unsigned kMsgStopQuestion = 3052;
constexpr unsigned kTextBlockProgress = 3053;  // "%d%s": percentage and '%'
constexpr unsigned kTextBlocksDone = 3054;
constexpr unsigned kTextSolveStarts = 3055;
constexpr unsigned kTextSolveDone = 3058;
constexpr unsigned kTextReadingInput = 3063;
constexpr int kMsgInvalidNumber = 3085;

constexpr double kTolerances[3] = {1e-10, 1e-17, 1e-30};

// The longest text of a framework exception that a failure keeps, in bytes.
constexpr std::size_t kMaxExceptionText = 1024;

// Removes a file the solve made or took over, when it exists.
void RemoveIfPresent(const std::string& path) {
    CFileStatus status;
    if (path.empty() || !CFile::GetStatus(path, status)) return;
    try {
        CFile::Remove(path);
    } catch (CException&) {
        // Nothing more can be done about a file that cannot be removed.
    }
}

// The links this solver takes its loads from: temperature fields and
// forces, both turned into nodal loads by the import stage. A link of any
// other tag (or a link count out of range) would be ignored by the solve.
bool LinksAreUsable(const CProblemDoc& problem) {
    if (problem.m_nLinks < 1 || problem.m_nLinks > kMaxLinks) return false;
    for (int i = 0; i < problem.m_nLinks; ++i) {
        const std::int32_t tag = problem.m_Links[i].m_nTag;
        if (tag != kLinkTagTemperature && tag != kLinkTagForces) return false;
    }
    return true;
}

bool IsQuiet(const CProblemDoc& problem) {
    return problem.m_bAutomationSolve.load() ||
           ProblemSpace::AppServices::Instance().IsUnattended();
}

void ReportText(CProblemDoc& problem, const std::string& text) {
    problem.m_SolveResult.SetErrorText(text);
    if (!IsQuiet(problem)) ShowMessageBox(text, MB_OK | MB_ICONWARNING);
}

void ReportFileException(CProblemDoc& problem, const CFileException& e) {
    problem.m_SolveResult.SetFromFileException(e);
    if (!IsQuiet(problem)) ShowMessageBox(e.what(), MB_OK | MB_ICONWARNING);
}

// One solve: owns the results file and deletes it unless the run
// succeeded, and deletes the import file it took over in every case.
class StressRun {
  public:
    StressRun(CProblemDoc& problem, SolveDialog* progress)
        : m_problem(problem), m_progress(progress) {}
    ~StressRun();
    StressRun(const StressRun&) = delete;
    StressRun& operator=(const StressRun&) = delete;

    int Run();

  private:
    void CheckCancel();
    void Status(unsigned id, std::initializer_list<FormatArg> args, int stage);
    void WriteResults(const StressSystem& system);

    CProblemDoc& m_problem;
    SolveDialog* m_progress;
    std::unique_ptr<CFile> m_results;
    std::unique_ptr<CFile> m_import;
    std::string m_importPath;  // the numbered name the import file was moved to
    bool m_succeeded = false;
};

StressRun::~StressRun() {
    if (m_progress != nullptr) m_progress->ShowStatusLine();
    if (m_import != nullptr) {
        m_import->Abort();
        m_import.reset();
    }
    RemoveIfPresent(m_importPath);
    if (m_results == nullptr) return;
    const std::string path = m_results->GetFilePath();
    m_results->Abort();
    m_results.reset();
    if (!m_succeeded) RemoveIfPresent(path);
}

void StressRun::CheckCancel() {
    if (!m_problem.m_bSolving.load()) throw SolverMessageError{0};
    if (m_progress == nullptr || !m_progress->TakeStopRequest()) return;
    // A stop from automation, or in a solve that nobody watches, ends the
    // solve without a question.
    if (m_progress->IsStopRequested() || IsQuiet(m_problem)) throw SolverMessageError{0};
    if (ShowMessageBoxId(kMsgStopQuestion, MB_YESNO | MB_ICONWARNING) == kIdYes)
        throw SolverMessageError{0};
}

void StressRun::Status(unsigned id, std::initializer_list<FormatArg> args, int stage) {
    if (m_progress == nullptr) return;
    m_progress->FormatMessage(SolveDialog::kStatusLine, id, args);
    m_progress->SetStage(stage);
}

void StressRun::WriteResults(const StressSystem& system) {
    CFile& file = *m_results;
    file.SeekToBegin();
    WriteResultsHeader(file, ResultsHeader{ResultsTimeNow(), 0, 0});
    std::vector<std::uint8_t> bytes;
    constexpr std::size_t kFlushBytes = 1 << 20;
    bytes.reserve(kFlushBytes + 16);
    const auto put = [&bytes](double v) {
        std::uint64_t bits;
        std::memcpy(&bits, &v, sizeof bits);
        for (int i = 0; i < 8; ++i) bytes.push_back(static_cast<std::uint8_t>(bits >> (8 * i)));
    };
    for (int32_t node = 0; node < system.NodeCount(); ++node) {
        const double u = system.U(node), v = system.V(node);
        if (!std::isfinite(u) || !std::isfinite(v)) SolverSpace::ThrowMessageId(kMsgInvalidNumber);
        put(u);
        put(v);
        if (bytes.size() >= kFlushBytes) {
            file.Write(bytes.data(), static_cast<unsigned>(bytes.size()));
            bytes.clear();
        }
    }
    if (!bytes.empty()) file.Write(bytes.data(), static_cast<unsigned>(bytes.size()));
}

int StressRun::Run() {
    CProblemDoc& doc = m_problem;
    // A problem that was never saved has no place for its results.
    if (doc.GetPathName().empty()) {
        ReportFileException(doc, CFileException(CFileException::badPath, -1, doc.GetTitle()));
        return -1;
    }
    // Imported temperatures and forces come as nodal loads from the import
    // stage's file; a link of another kind would be left out of the solve.
    if (doc.m_nLinks != 0 && !LinksAreUsable(doc)) {
        ReportText(doc, FormatResString(ProblemSpace::kIdsNotAvailable,
                                        {LoadResString(ProblemSpace::kIdsNameStressImport)}));
        return -1;
    }
    const std::string resultsPath = ResultsPathOf(doc.GetPathName()).str();
    try {
        // The import file is moved aside under a numbered name, so that the
        // new results file can take its name; it goes when the solve ends.
        if (doc.m_nLinks != 0) {
            m_importPath = RenameResultsToNumbered(resultsPath).str();
            auto file = std::make_unique<CFile>();
            CFileException error;
            if (!file->Open(m_importPath, CFile::modeRead | CFile::shareExclusive, &error))
                throw error;
            m_import = std::move(file);
        }
        auto file = std::make_unique<CFile>();
        CFileException error;
        if (!file->Open(resultsPath, CFile::modeCreate | CFile::modeWrite | CFile::shareExclusive,
                        &error))
            throw error;
        m_results = std::move(file);
    } catch (const CFileException& e) {
        ReportFileException(doc, e);
        return -1;
    }

    try {
        const StressSetup setup = StressSetup::FromProblem(doc);
        PathBuffer modelPath = doc.m_szFile[kSlotModel];
        if (modelPath.empty())
            throw CFileException(CFileException::fileNotFound, -1, doc.GetTitle() + ": model");
        MakeAbsolutePath(modelPath, doc.GetPathName());
        CFile modelFile;
        {
            CFileException error;
            if (!modelFile.Open(modelPath.str(), CFile::modeRead | CFile::shareDenyWrite, &error))
                throw error;
        }
        Status(kTextReadingInput, {}, SolveDialog::kStageSolverStarted);

        // Input and assembly, block by block.
        const StressInput input =
            ReadStressInput(modelFile, setup, [this](int32_t done, int32_t count) {
                CheckCancel();
                const int percent = count > 0 ? static_cast<int>(100.0 * done / count + 0.5) : 100;
                if (m_progress != nullptr) {
                    m_progress->FormatMessage(SolveDialog::kStatusLine, kTextBlockProgress,
                                              {percent, "%"});
                    m_progress->SetProgressPercent(percent, SolveDialog::kStatusBar);
                    m_progress->SetStage(SolveDialog::kStageAssembly);
                }
            });
        modelFile.Close();
        if (m_import != nullptr) {
            AddImportedLoads(*input.system, ReadStressImportFile(
                                                *m_import, input.system->NodeCount(), resultsPath));
            m_import->Close();
        }
        Status(kTextBlocksDone, {}, SolveDialog::kStageAssembly2);

        // The solve.
        Status(kTextSolveStarts, {}, SolveDialog::kStageIterating);
        if (m_progress != nullptr) m_progress->SetProgressPercent(0, SolveDialog::kStatusBar);
        input.system->Solve(StressTolerance(setup.precision), [this] { CheckCancel(); });
        if (m_progress != nullptr) m_progress->SetIteration(input.system->Iterations());
        Status(kTextSolveDone, {}, SolveDialog::kStageIterationDone);
        if (m_progress != nullptr) m_progress->SetProgressPercent(100, SolveDialog::kStatusBar);

        WriteResults(*input.system);
        m_results->Close();
        m_succeeded = true;
        return 0;
    } catch (const SolverMessageError& e) {
        if (e.id == 0) {
            // A stop or a close: nothing is shown, but the result says why
            // the solve ended, so no caller takes it for a success.
            doc.m_SolveResult.SetErrorId(doc.m_bSolving.load() ? ProblemSpace::kIdsSolveStopped
                                                               : ProblemSpace::kIdsSolveClosed);
        } else {
            doc.m_SolveResult.SetErrorId(static_cast<std::uint32_t>(e.id));
            if (!IsQuiet(doc))
                ShowMessageBoxId(static_cast<unsigned>(e.id), MB_OK | MB_ICONWARNING);
        }
    } catch (const SolverTextError& e) {
        ReportText(doc, e.what());
    } catch (const CFileException& e) {
        ReportFileException(doc, e);
    } catch (const CException& e) {
        // Archive and formula exceptions of the input.
        ReportText(doc, CutUtf8AtBoundary(e.what(), kMaxExceptionText));
    } catch (const std::bad_alloc&) {
        ReportText(doc, CMemoryException().what());
    } catch (const std::exception& e) {
        ReportText(doc, FormatResString(ProblemSpace::kIdsStageException, {e.what()}));
    }
    return -1;
}

}  // namespace

double StressTolerance(int precision) { return kTolerances[std::clamp(precision, 0, 2)]; }

int SolveStressProblem(CProblemDoc& problem, SolveDialog* progress) {
    StressRun run(problem, progress);
    return run.Run();
}

void InstallStressSolver() {
    ProblemSpace::InstallStage(ProblemSpace::StageSlot::StressSolver,
                               [](CProblemDoc& problem, SolveDialog& dialog) {
                                   return SolveStressProblem(problem, &dialog);
                               });
    ProblemSpace::InstallStage(ProblemSpace::StageSlot::StressPostSolve,
                               [](CProblemDoc& problem, SolveDialog& dialog) {
                                   return RunStressPostSolveStage(problem, &dialog);
                               });
}

}  // namespace SolverSpaceStress
