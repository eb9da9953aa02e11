/*
 * Runs one stress solve from opening the files to finishing the results, and puts this solver and
 * its post-solve stage into the stage table. A run object keeps the file handles for the whole
 * solve: the model is read and assembled into a linear system, imported nodal loads are added when
 * the problem has links, the system is solved and the displacements are written node by node.
 * Failures in that sequence, a requested stop among them, leave as exceptions and meet in one
 * handler. The destructor then decides from a success flag whether the results file survives, so
 * the flag has to be set last.
 */
#include "solver/stress/stress_solver.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/file.h"
#include "platform/resources.h"
#include "platform/temporary_file.h"
#include "problem/problem_doc.h"
#include "problem/results_file.h"
#include "problem/solve_dialog.h"
#include "problem/solve_driver.h"
#include "problem/stage_table.h"
#include "solver/solver.h"
#include "solver/solver_startup.h"
#include "solver/stress/stress_import_reader.h"
#include "solver/stress/stress_input.h"
#include "solver/stress/stress_post_solve_stage.h"
#include "solver/stress/stress_system.h"

namespace SolverSpaceStress {

namespace {

using SolverSpace::CheckSolveCancel;
using SolverSpace::DiscardSolveFile;
using SolverSpace::RemoveSolveFile;
using SolverSpace::ReportSolveText;

constexpr unsigned kTextBlockProgress = 3053;  // "%d%s": percentage and '%'
constexpr unsigned kTextBlocksDone = 3054;
constexpr unsigned kTextSolveStarts = 3055;
constexpr unsigned kTextSolveDone = 3058;
constexpr unsigned kTextReadingInput = 3063;
constexpr int kMsgInvalidNumber = 3085;

// Bounds on squared norms, so their square roots are the residual shares: 1e-10 means 1e-5, and
// 1e-30 means 1e-15.
constexpr double kTolerances[3] = {1e-10, 1e-17, 1e-30};

// The first link this solver cannot take its loads from (temperature fields
// and forces, both turned into nodal loads by the import stage), or null.
// The import stage refuses such a link before the solver runs; a solver
// started without it must not ignore one either.
const ProblemLink* UnusableLink(const CProblemDoc& problem) {
    // The clamp keeps a link count outside 0 to kMaxLinks from driving the loop beyond kMaxLinks
    // entries.
    for (int i = 0; i < std::clamp(problem.m_nLinks, 0, kMaxLinks); ++i)
        if (!LinkFitsKind(problem.m_nKind, problem.m_Links[i])) return &problem.m_Links[i];
    return nullptr;
}

// One solve: owns the results file and deletes it unless the run
// succeeded, and deletes the import file it took over in every case.
class StressRun {
  public:
    StressRun(CProblemDoc& problem, SolveDialog* progress)
        : m_problem(problem), m_progress(progress) {}
    ~StressRun();
    // A copy would own the same files and delete them a second time.
    StressRun(const StressRun&) = delete;
    StressRun& operator=(const StressRun&) = delete;

    int Run();

  private:
    void CheckCancel();
    void Status(unsigned id, std::initializer_list<FormatArg> args, int stage);
    void WriteResults(const StressSystem& system);

    CProblemDoc& m_problem;
    SolveDialog* m_progress;
    SolverSpace::SolveFiles m_files;
    // Stays false on every early return and exception; only the last step of Run sets it.
    bool m_succeeded = false;
};

// Runs on every way out of the solve, the early refusals included, so the handles may still be
// null here. The import file is let go before its path is removed. The results file is discarded
// without success and otherwise just released.
StressRun::~StressRun() {
    if (m_progress != nullptr) m_progress->ShowStatusLine();
    if (m_files.import != nullptr) {
        m_files.import->Abort();
        m_files.import.reset();
    }
    RemoveSolveFile(m_files.importPath);
    if (!m_succeeded)
        DiscardSolveFile(m_files.results);
    else if (m_files.results != nullptr)
        m_files.results->Abort();
}

void StressRun::CheckCancel() { CheckSolveCancel(m_problem, m_progress); }

void StressRun::Status(unsigned id, std::initializer_list<FormatArg> args, int stage) {
    // Without a progress window there is nothing to format, and the solve goes on in silence.
    if (m_progress == nullptr) return;
    m_progress->FormatMessage(SolveDialog::kStatusLine, id, args);
    m_progress->SetStage(stage);
}

void StressRun::WriteResults(const StressSystem& system) {
    CFile& file = *m_files.results;
    // The header must be the first bytes of the file, wherever the position was left.
    file.SeekToBegin();
    WriteResultsHeader(file, ResultsHeader{ResultsTimeNow(), 0, 0});
    std::vector<std::uint8_t> bytes;
    // At 16 bytes per node the buffer reaches this size after 65536 nodes; the extra 16 bytes
    // reserved leave room for one more node.
    constexpr std::size_t kFlushBytes = 1 << 20;
    bytes.reserve(kFlushBytes + 16);
    const auto put = [&bytes](double v) {
        std::uint64_t bits;
        std::memcpy(&bits, &v, sizeof bits);
        // Shifting sends the low byte first whatever the byte order of the machine: 1.0 becomes
        // six zero bytes, then F0 and 3F.
        for (int i = 0; i < 8; ++i) bytes.push_back(static_cast<std::uint8_t>(bits >> (8 * i)));
    };
    for (int32_t node = 0; node < system.NodeCount(); ++node) {
        const double u = system.U(node), v = system.V(node);
        // Checked before the node enters the buffer. The exception leaves a partly written file,
        // which the destructor discards because the run has not succeeded.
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
    if (!SolverSpace::HasResultsPlace(doc)) return -1;
    // Imported temperatures and forces come as nodal loads from the import
    // stage's file; a link of another kind would be left out of the solve.
    if (const ProblemLink* link = UnusableLink(doc)) {
        // Refused before any solve file is opened, so there is nothing to undo.
        ReportSolveText(doc, LinkRefusalText(doc.m_nKind, *link));
        return -1;
    }
    // The import stage's file is read as the solve's import data; it goes
    // when the solve ends.
    if (!SolverSpace::OpenSolveFiles(doc, doc.m_nLinks != 0, m_files)) return -1;

    try {
        const StressSetup setup = StressSetup::FromProblem(doc);
        CFile modelFile;
        SolverSpace::OpenModelFile(doc, modelFile);
        Status(kTextReadingInput, {}, SolveDialog::kStageSolverStarted);

        // Input and assembly, block by block.
        const StressInput input =
            ReadStressInput(modelFile, setup, [this](int32_t done, int32_t count) {
                CheckCancel();
                // Rounds to the nearest percent: block 2 of 3 gives 66.67 + 0.5, cut to 67. A
                // count of zero shows 100 instead of dividing by zero.
                const int percent = count > 0 ? static_cast<int>(100.0 * done / count + 0.5) : 100;
                if (m_progress != nullptr) {
                    m_progress->FormatMessage(SolveDialog::kStatusLine, kTextBlockProgress,
                                              {percent, "%"});
                    m_progress->SetProgressPercent(percent, SolveDialog::kStatusBar);
                    m_progress->SetStage(SolveDialog::kStageAssembly);
                }
            });
        modelFile.Close();
        // The loads can be added only now, because the file is checked against the node count of
        // the assembled system, and they must be in before Solve forms its right side.
        if (m_files.import != nullptr) {
            AddImportedLoads(*input.system,
                             ReadStressImportFile(*m_files.import, input.system->NodeCount(),
                                                  m_files.resultsPath));
            m_files.import->Close();
        }
        Status(kTextBlocksDone, {}, SolveDialog::kStageAssembly2);

        // The solve.
        Status(kTextSolveStarts, {}, SolveDialog::kStageIterating);
        if (m_progress != nullptr) m_progress->SetProgressPercent(0, SolveDialog::kStatusBar);
        // The callback returns nothing, so a stop can end the solve only by throwing through it.
        input.system->Solve(StressTolerance(setup.precision), [this] { CheckCancel(); });
        if (m_progress != nullptr) m_progress->SetIteration(input.system->Iterations());
        Status(kTextSolveDone, {}, SolveDialog::kStageIterationDone);
        if (m_progress != nullptr) m_progress->SetProgressPercent(100, SolveDialog::kStatusBar);

        WriteResults(*input.system);
        SolverSpace::FinishSolveResults(doc, *m_files.results);
        m_succeeded = true;
        return 0;
    } catch (...) {
        // Called inside the handler, where the exception being handled is still current.
        SolverSpace::ReportSolveFailure(doc);
    }
    return -1;
}

}  // namespace

// A level of 7 is taken as 2 and gives 1e-30.
double StressTolerance(int precision) { return kTolerances[std::clamp(precision, 0, 2)]; }

int SolveStressProblem(CProblemDoc& problem, SolveDialog* progress) {
    StressRun run(problem, progress);
    return run.Run();
}

void InstallStressSolver() {
    // The table hands over the dialog by reference, so runs started through it always have a
    // progress window; only direct callers can pass null.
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
