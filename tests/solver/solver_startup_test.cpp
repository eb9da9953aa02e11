/*
 * Runs the helpers that surround a solve (failure reporting, opening and finishing the results and
 * import files, finding the model file, the stop check) against a scratch problem in a temporary
 * folder, with no solver involved. The fixture supplies the problem and a presenter that records
 * message boxes instead of showing them, so a test can compare what was recorded in m_SolveResult
 * with what a user would have seen. Whether a solve is watched or quiet is set through
 * m_bAutomationSolve, and whether it still runs through m_bSolving; the tests set both by hand.
 * The file test is one sequence in which each step starts from the results file the step before it
 * left.
 */
#include "solver/solver_startup.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/exceptions.h"
#include "platform/file.h"
#include "platform/message_box.h"
#include "platform/resources.h"
#include "platform/temporary_file.h"
#include "platform/text_encoding.h"
#include "problem/problem_doc.h"
#include "problem/results_file.h"
#include "problem/solve_dialog.h"
#include "problem/solve_driver.h"
#include "problem/solve_result.h"
#include "problem/stage_services.h"
#include "solver/elimination_messages.h"
#include "solver/solver.h"
#include "tests/temp_dir.h"

namespace {

using SolverSpace::SolveFiles;
using SolverSpace::SolverMessageError;
using SolverSpace::SolverTextError;

// Binary mode keeps the bytes as they are on disk. A file that can't be opened gives an empty
// string, so a missing results file fails a comparison with "old" or "new" instead of throwing.
std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Members are destroyed in reverse order: the presenter goes first, while the vector its lambda
// writes to still exists, and the folder goes last, after the problem. Keep that order when adding
// members.
class SolverStartupTest : public ::testing::Test {
  protected:
    void SetUp() override {
        problem.MakeScratch();
        // The qualified name calls the base class's version directly, bypassing an override. The
        // tests rely on this path for the folder and for the results name, p.pbm giving p.res.
        problem.CDocument::SetPathName(dir.File("p.pbm"), false);
    }

    // Runs `thrower` inside a catch handler that reports the failure, as
    // every solver does; answers whether the exception escaped the report.
    bool Report(const std::function<void()>& thrower) {
        // ReportSolveFailure is given no exception, so it has to run while the handler is active
        // and work from the current one. What leaves the inner handler can't be caught by the same
        // try, hence the outer one. A thrower that throws nothing also gives false.
        try {
            try {
                thrower();
            } catch (...) {
                SolverSpace::ReportSolveFailure(problem);
            }
        } catch (...) {
            return true;
        }
        return false;
    }

    bool Exists(const std::string& name) const { return std::filesystem::exists(dir.File(name)); }

    test_support::TempDir dir;
    CProblemDoc problem;
    std::vector<std::string> boxes;
    // The presenter isn't tied to the fixture's problem: a box raised for another document lands
    // in the same vector.
    ScopedMessageBoxPresenter presenter{[this](const std::string& text, unsigned) {
        boxes.push_back(text);
        return kIdYes;
    }};
};

// Every failure a solver can meet reaches the problem's result the same way,
// whichever solver met it; a watched solve also shows it, a quiet one never.
TEST_F(SolverStartupTest, FailuresAreRecordedAndShownToWatchedSolvesOnly) {
    // Longer than the 1024 bytes kept of a framework exception, so the cut is exercised.
    const std::string longText(1500, 'x');
    const std::string layerText = LoadResString(ResultsFormat::kMsgTooManyLayers);
    // A file exception keeps the record's own limit, other framework
    // exceptions the solvers' 1024 bytes; the message shows the whole text.
    const CFileException fileError(CFileException::fileNotFound, -1, std::string(700, 'f'));
    // For this exception the expected box is cut at 1024 bytes just like the record, whereas the
    // file exception's box holds all of what().
    const CArchiveException archiveError(CArchiveException::badIndex, "m.mod", longText);
    const std::string invalidPivot = LoadResString(SolverSpace::kMsgInvalidPivot);
    // The "stop" and "close" rows throw the same id 0. The solving flag alone decides between
    // kIdsSolveStopped and kIdsSolveClosed, and neither shows a box.
    struct Row {
        const char* name;
        std::function<void()> thrower;
        bool solving;      // the problem is still being solved (a stop, not a close)
        std::uint32_t id;  // the recorded message id, 0 for none
        std::string text;  // the recorded text
        std::string box;   // what a watched solve shows; empty: nothing
    } rows[] = {
        {"stop", [] { throw SolverMessageError{0}; }, true, ProblemSpace::kIdsSolveStopped, "", ""},
        {"close", [] { throw SolverMessageError{0}; }, false, ProblemSpace::kIdsSolveClosed, "",
         ""},
        {"message id", [] { throw SolverMessageError{SolverSpace::kMsgInvalidPivot}; }, true,
         SolverSpace::kMsgInvalidPivot, "", invalidPivot},
        {"text", [] { throw SolverTextError("no conductor"); }, true, 0, "no conductor",
         "no conductor"},
        {"file exception", [&fileError] { throw fileError; }, true, 0,
         CutUtf8AtBoundary(fileError.what(), SolveResult::kMaxExceptionText), fileError.what()},
        {"too many layers", [] { throw ResultsLayerLimitException("p.res"); }, true,
         ResultsFormat::kMsgTooManyLayers, layerText, layerText},
        {"framework exception", [&archiveError] { throw archiveError; }, true, 0,
         CutUtf8AtBoundary(archiveError.what(), 1024),
         CutUtf8AtBoundary(archiveError.what(), 1024)},
        {"memory", [] { throw std::bad_alloc(); }, true, 0, CMemoryException().what(),
         CMemoryException().what()},
        {"any std::exception", [] { throw std::runtime_error("boom"); }, true, 0,
         FormatResString(ProblemSpace::kIdsStageException, {"boom"}),
         FormatResString(ProblemSpace::kIdsStageException, {"boom"})},
    };
    for (const bool quiet : {false, true}) {
        for (const Row& row : rows) {
            SCOPED_TRACE(std::string(row.name) + (quiet ? ", quiet" : ", watched"));
            // The problem is shared by all passes, so a result or box left from the previous row
            // would let a row that records nothing pass.
            problem.m_SolveResult.Clear();
            problem.m_bAutomationSolve = quiet;
            problem.m_bSolving = row.solving;
            boxes.clear();
            EXPECT_FALSE(Report(row.thrower));
            EXPECT_TRUE(problem.m_SolveResult.Failed());
            EXPECT_EQ(problem.m_SolveResult.GetMessageId(), row.id);
            EXPECT_EQ(problem.m_SolveResult.GetStoredText(), row.text);
            if (!row.box.empty() && !quiet) {
                // ASSERT, not EXPECT, because the next line reads boxes[0], which must not happen
                // on an empty vector.
                ASSERT_EQ(boxes.size(), 1u);
                EXPECT_EQ(boxes[0], row.box);
            } else {
                EXPECT_TRUE(boxes.empty());
            }
        }
    }
    // The last row leaves the flag true; it is cleared before the fixture destroys the problem.
    problem.m_bSolving = false;
}

// An int is neither a solver error nor derived from std::exception. The report must let it go on
// to the caller without marking the result as failed or showing a box.
TEST_F(SolverStartupTest, AnExceptionOffTheLadderPassesThroughUnrecorded) {
    EXPECT_TRUE(Report([] { throw 7; }));
    EXPECT_FALSE(problem.m_SolveResult.Failed());
    EXPECT_TRUE(boxes.empty());
}

TEST_F(SolverStartupTest, AnUnsavedProblemHasNoPlaceForResults) {
    EXPECT_TRUE(SolverSpace::HasResultsPlace(problem));
    EXPECT_FALSE(problem.m_SolveResult.Failed());

    // A document with a title but no path, in contrast to the fixture's problem, which passes the
    // same check above.
    CProblemDoc unsaved;
    unsaved.MakeScratch();
    unsaved.SetTitle("Untitled");
    EXPECT_FALSE(SolverSpace::HasResultsPlace(unsaved));
    // With no path to name, the message carries the title in the file name's place. The same text
    // is expected in the record and in the box.
    const std::string expected = CFileException(CFileException::badPath, -1, "Untitled").what();
    EXPECT_EQ(unsaved.m_SolveResult.GetStoredText(), expected);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], expected);
}

// The new results are a file of their own beside the results file, which
// they replace only when the solver is done; a solve on its own takes its
// import data from the results file moved to a numbered name, a solve
// chain from the file the import stage handed on.
TEST_F(SolverStartupTest, FilesOfASolveWithAndWithoutImport) {
    // The blocks below depend on their order. The first leaves "new" in p.res, the second must not
    // alter it, the third imports it and leaves no p.res, the fourth writes "old" afresh, and the
    // last removes that.
    const std::string results = dir.File("p.res");
    {
        SCOPED_TRACE("no import: a new file, put in the results' place when done");
        // The temporary stream is closed at the end of the statement, so "old" is on disk before
        // the solve's files are opened.
        std::ofstream(results) << "old";
        SolveFiles files;
        ASSERT_TRUE(SolverSpace::OpenSolveFiles(problem, false, files));
        EXPECT_EQ(files.resultsPath, results);
        ASSERT_NE(files.results, nullptr);
        EXPECT_EQ(files.import, nullptr);
        EXPECT_TRUE(files.importPath.empty());
        files.results->Write("new", 3);
        EXPECT_EQ(ReadAll(results), "old") << "the old results stay until the new are whole";
        SolverSpace::FinishSolveResults(problem, *files.results);
        EXPECT_EQ(ReadAll(results), "new");
    }
    {
        SCOPED_TRACE("a second solve meanwhile writes a file of its own");
        SolveFiles first, second;
        ASSERT_TRUE(SolverSpace::OpenSolveFiles(problem, false, first));
        ASSERT_TRUE(SolverSpace::OpenSolveFiles(problem, false, second));
        struct stat a, b;
        // Both files are open at once, so the system can't have reused one's inode number for the
        // other; different numbers mean different files.
        ASSERT_EQ(::fstat(first.results->GetHandle(), &a), 0);
        ASSERT_EQ(::fstat(second.results->GetHandle(), &b), 0);
        EXPECT_NE(a.st_ino, b.st_ino);
        // Without a path argument there is no name to remove. The call also resets the caller's
        // pointer, as checked below.
        SolverSpace::DiscardSolveFile(first.results);
        SolverSpace::DiscardSolveFile(second.results);
        EXPECT_EQ(first.results, nullptr);
        EXPECT_EQ(ReadAll(results), "new");
    }
    {
        SCOPED_TRACE("import on its own: the former results move to a numbered name");
        SolveFiles files;
        ASSERT_TRUE(SolverSpace::OpenSolveFiles(problem, true, files));
        EXPECT_EQ(files.importPath, dir.File("0001.res"));
        ASSERT_NE(files.import, nullptr);
        char bytes[3] = {};
        EXPECT_EQ(files.import->Read(bytes, 3), 3u);
        EXPECT_EQ(std::string(bytes, 3), "new");
        ASSERT_NE(files.results, nullptr);
        // Given the path too, the discard removes the numbered file along with closing it.
        SolverSpace::DiscardSolveFile(files.import, files.importPath);
        EXPECT_EQ(files.import, nullptr);
        EXPECT_FALSE(Exists("0001.res"));
        SolverSpace::DiscardSolveFile(files.results);
        // The old results were moved away and the new ones discarded before being finished, so
        // nothing took the p.res name.
        EXPECT_FALSE(Exists("p.res"));
    }
    {
        SCOPED_TRACE("import in a chain: the file handed on; the results file is not touched");
        std::ofstream(results) << "old";
        // While this object lives, FinishSolveResults hands the finished file to m_pStagedResults
        // instead of replacing p.res. It must therefore outlive the solver's steps in this block.
        ScopedResultsStaging staging(problem);
        {
            // Stands in for the import stage. Release passes the file to the problem before the
            // inner scope destroys the stage, and p.res keeps its old content.
            ReplacingFile stage(results);
            stage.Write("imp", 3);
            problem.m_pStagedResults = stage.Release();
        }
        // Kept as a raw pointer to show that ownership moves: afterwards files.import is this same
        // object and the problem's slot is null, free for the solver's own results.
        const CFile* handed = problem.m_pStagedResults.get();
        SolveFiles files;
        ASSERT_TRUE(SolverSpace::OpenSolveFiles(problem, true, files));
        EXPECT_TRUE(files.importPath.empty()) << "a file handed on has no name";
        ASSERT_NE(files.import, nullptr);
        EXPECT_EQ(files.import.get(), handed);
        EXPECT_EQ(problem.m_pStagedResults, nullptr);
        char bytes[3] = {};
        // The file was last written through this same object, yet reading yields "imp": its
        // position must be back at the start when the solver receives it.
        EXPECT_EQ(files.import->Read(bytes, 3), 3u);
        EXPECT_EQ(std::string(bytes, 3), "imp");
        files.results->Write("mid", 3);
        SolverSpace::FinishSolveResults(problem, *files.results);
        EXPECT_EQ(ReadAll(results), "old") << "only the last stage replaces the results";
        ASSERT_NE(problem.m_pStagedResults, nullptr);
        char mid[3] = {};
        EXPECT_EQ(problem.m_pStagedResults->Read(mid, 3), 3u);
        EXPECT_EQ(std::string(mid, 3), "mid");
        SolverSpace::DiscardSolveFile(files.import, files.importPath);
        EXPECT_EQ(ReadAll(results), "old") << "discarding a file handed on removes no name";
    }
    {
        SCOPED_TRACE("import without former results: reported, nothing created");
        std::filesystem::remove(results);
        problem.m_SolveResult.Clear();
        boxes.clear();
        // A quiet solve, so the failure has to be recorded while no box appears.
        problem.m_bAutomationSolve = true;
        SolveFiles files;
        EXPECT_FALSE(SolverSpace::OpenSolveFiles(problem, true, files));
        EXPECT_EQ(files.results, nullptr);
        EXPECT_EQ(files.import, nullptr);
        EXPECT_FALSE(Exists("p.res"));
        EXPECT_TRUE(problem.m_SolveResult.Failed());
        EXPECT_TRUE(boxes.empty());
        problem.m_bAutomationSolve = false;
    }
    // Nothing of the solves is left beside the problem: the file the chain's
    // solver handed on went with the chain.
    for (const auto& entry : std::filesystem::directory_iterator(dir.Path()))
        EXPECT_EQ(entry.path().filename().string().find(".saving-"), std::string::npos)
            << entry.path();
}

TEST_F(SolverStartupTest, ModelFileIsFoundBesideTheProblem) {
    {
        SCOPED_TRACE("no model named");
        CFile model;
        // Written out instead of EXPECT_THROW because the cause and the text are checked as well;
        // the text names the problem's title followed by ": model".
        try {
            SolverSpace::OpenModelFile(problem, model);
            ADD_FAILURE() << "no failure";
        } catch (const CFileException& e) {
            EXPECT_EQ(e.m_cause, CFileException::fileNotFound);
            EXPECT_EQ(std::string(e.what()), CFileException(CFileException::fileNotFound, -1,
                                                            problem.GetTitle() + ": model")
                                                 .what());
        }
    }
    {
        SCOPED_TRACE("named but missing");
        // The name stays set for the next block, where only the file's existence differs.
        problem.m_szFile[kSlotModel].Assign("m.mod");
        CFile model;
        EXPECT_THROW(SolverSpace::OpenModelFile(problem, model), CFileException);
    }
    {
        SCOPED_TRACE("relative to the problem's folder");
        dir.Make("m.mod", "model");
        CFile model;
        EXPECT_EQ(SolverSpace::OpenModelFile(problem, model), dir.File("m.mod"));
        char bytes[5] = {};
        EXPECT_EQ(model.Read(bytes, 5), 5u);
        EXPECT_EQ(std::string(bytes, 5), "model");
    }
}

TEST_F(SolverStartupTest, StopCheck) {
    struct Row {
        const char* name;
        bool solving;
        bool stopClicked;
        bool automationStop;
        bool quiet;
        // The last two rows answer kIdNo on purpose: if the question were asked after all, the
        // solve would go on and the row would fail.
        int answer;
        bool stops;
        bool asks;
    } rows[] = {
        {"nothing asked", true, false, false, false, kIdYes, false, false},
        {"window closed", false, false, false, false, kIdYes, true, false},
        {"stop confirmed", true, true, false, false, kIdYes, true, true},
        {"stop declined", true, true, false, false, kIdNo, false, true},
        {"stop in a quiet solve", true, true, false, true, kIdNo, true, false},
        {"stop from automation", true, false, true, false, kIdNo, true, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        problem.m_bSolving = row.solving;
        problem.m_bAutomationSolve = row.quiet;
        SolveDialog window;
        if (row.stopClicked) window.OnCancel();
        if (row.automationStop) window.RequestStop();
        std::vector<std::string> asked;
        // Takes over from the fixture's presenter for this row, so that the row chooses the
        // answer.
        ScopedMessageBoxPresenter answer{[&](const std::string& text, unsigned) {
            asked.push_back(text);
            return row.answer;
        }};
        bool stopped = false;
        try {
            SolverSpace::CheckSolveCancel(problem, &window);
        } catch (const SolverMessageError& e) {
            // Only id 0 counts as a stop. It is the id that the failure report turns into a
            // stopped or closed message.
            stopped = e.id == 0;
        }
        EXPECT_EQ(stopped, row.stops);
        EXPECT_EQ(asked.size(), row.asks ? 1u : 0u);
        if (row.asks && !asked.empty()) EXPECT_EQ(asked[0], LoadResString(3052));
    }
    problem.m_bSolving = false;
    problem.m_bAutomationSolve = false;
}

}  // namespace
