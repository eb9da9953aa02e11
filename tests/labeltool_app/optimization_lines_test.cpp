#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>
#include <string>
#include <vector>

#include "labeltool/app/analysis_kinds.h"
#include "labeltool/engine/engine_ui.h"
#include "tests/fifo_watchdog.h"
#include "tests/temp_dir.h"

namespace {

class LinesMessageCatcher : public EngineUi {
  public:
    LinesMessageCatcher() { m_previous = SetEngineUi(this); }
    ~LinesMessageCatcher() override { SetEngineUi(m_previous); }
    void ShowMessage(const std::string& text) override { messages.push_back(text); }
    std::vector<std::string> messages;

  private:
    EngineUi* m_previous = nullptr;
};

// An optimisation of a property variation and a free move: three numbers.
void AddLinesVariations(COPDoc& doc) {
    CLVariation property;
    property.m_nKind = 1;
    doc.m_variations.push_back(property);
    CLVariation move;
    move.m_nKind = 0;
    move.m_nGeometricOperation = 0;
    move.m_bFreeDirection = true;
    doc.m_variations.push_back(move);
}

}  // namespace

// The line language's answers for lines that never reach the main program;
// a client's call answers the same text but shows no box.
TEST(OptimizationLines, RefusedLinesAnswerAndChangeNothing) {
    struct Row {
        const char* name;
        const char* line;
        bool result;
        const char* answer;
    } rows[] = {
        {"empty", "", true, ""},
        {"blanks", "    ", true, ""},
        {"too few", "1 2", false, "Wrong number of variations: 1 2"},
        {"too many", "1  2 3 4", false, "Wrong number of variations: 1  2 3 4"},
        {"not a number", "1 x2 3", false, "Sorry, x2 should be a number."},
        {"a tab is no separator", "1\t2 3", false, "Sorry, 1\t2 should be a number."},
        {"StartCalc is a value line", "StartCalc", false, "Sorry, StartCalc should be a number."},
        {"endcalc too", "endcalc 1 2", false, "Sorry, endcalc should be a number."},
    };
    for (bool client : {false, true}) {
        for (const auto& row : rows) {
            SCOPED_TRACE(std::string(row.name) + (client ? " (client)" : ""));
            LinesMessageCatcher catcher;
            COPDoc doc;
            doc.m_bAutoDelete = false;
            doc.m_bClientCall = client;
            AddLinesVariations(doc);
            EXPECT_EQ(doc.InterpretLine(row.line), row.result);
            EXPECT_EQ(doc.m_strAnswer, row.answer);
            EXPECT_TRUE(doc.m_problems.empty());
            if (client || row.result) {
                EXPECT_TRUE(catcher.messages.empty());
            } else {
                ASSERT_EQ(catcher.messages.size(), 1u);
                EXPECT_EQ(catcher.messages[0], row.answer);
            }
        }
    }
}

// Once the list holds Max runs + 1 problems every value line answers so,
// a decimal comma included, and nothing is added.
TEST(OptimizationLines, FullProblemListRefusesEveryValueLine) {
    COPDoc doc;
    doc.m_bAutoDelete = false;
    AddLinesVariations(doc);
    doc.m_nMaxRuns = 1;
    doc.m_problems.resize(2);
    for (const char* line : {"1,5 2 3", "1.5 2 3"}) {
        SCOPED_TRACE(line);
        EXPECT_FALSE(doc.InterpretLine(line));
        EXPECT_EQ(doc.m_nRunStatus, 2);
        EXPECT_EQ(doc.m_strAnswer, "Maximum number of problems reached");
        EXPECT_EQ(doc.m_problems.size(), 2u);
    }
}

// A steps file that cannot be opened is told, and nothing runs.
TEST(OptimizationLines, MissingStepsFileIsReported) {
    LinesMessageCatcher catcher;
    COPDoc doc;
    doc.m_bAutoDelete = false;
    doc.m_problems.resize(1);
    doc.LoadStepsFile("/nonexistent/steps.txt");
    ASSERT_EQ(catcher.messages.size(), 1u);
    EXPECT_EQ(catcher.messages[0], "Cannot open /nonexistent/steps.txt.");
    EXPECT_EQ(doc.m_problems.size(), 1u);
}

// A steps file or a base problem named as a FIFO is refused in the open's
// words, before it is opened for reading: never waited on, and nothing
// runs. No writer ever comes to these FIFOs.
TEST(OptimizationLines, FifosAreRefusedInWordsAndNeverWaitedOn) {
    struct Row {
        const char* name;
        const char* file;
        std::function<void(COPDoc&, const std::string&)> use;
        // What the message says before the open's words, for the FIFO's name.
        std::function<std::string(const std::string&)> lead;
    };
    const Row rows[] = {
        {"steps file", "steps.txt",
         [](COPDoc& doc, const std::string& path) { doc.LoadStepsFile(path); },
         [](const std::string&) { return std::string(); }},
        {"base problem", "base.pbm",
         [](COPDoc& doc, const std::string& path) { EXPECT_FALSE(doc.SetBaseProblem(path)); },
         [](const std::string& path) { return "Problem " + path + " is unavailable.\n\n"; }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        test_support::TempDir dir;
        const std::string fifo = dir.File(row.file);
        ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
        LinesMessageCatcher catcher;
        COPDoc doc;
        doc.m_bAutoDelete = false;
        doc.m_problems.resize(1);
        const bool waited = test_support::ReaderWaitedOnFifo({fifo}, [&] { row.use(doc, fifo); });
        EXPECT_FALSE(waited);
        ASSERT_EQ(catcher.messages.size(), 1u);
        const std::string words = fifo + " is a named pipe (FIFO), not a regular file";
        EXPECT_EQ(catcher.messages[0], row.lead(fifo) + words);
        EXPECT_EQ(doc.m_problems.size(), 1u);
    }
}

// The optimisation command refuses to start without variations or with a
// Max runs text that is no positive number.
TEST(OptimizationLines, OptimizationCommandChecksBeforeStarting) {
    LinesMessageCatcher catcher;
    COPDoc doc;
    doc.m_bAutoDelete = false;
    EXPECT_FALSE(doc.DoOptimization("10"));
    AddLinesVariations(doc);
    EXPECT_FALSE(doc.DoOptimization("0"));
    ASSERT_EQ(catcher.messages.size(), 2u);
    EXPECT_EQ(catcher.messages[0], "Please specify some variations first.");
    EXPECT_EQ(catcher.messages[1], "Number of runs should be a positive integer.");
}
