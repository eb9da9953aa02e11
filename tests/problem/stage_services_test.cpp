/*
 * Checks the services around a solve: whether stored results are still current, moving old results
 * to a numbered file, cancelling on request, and the record of how a solve ended. The status tests
 * build a complete problem on disk and in memory, disturb one part, and compare the code and
 * message of CheckStatus. Code 0 means current, -1 results that are missing, unreadable or older
 * than an input, -2 an input that is missing or unreadable, and -3 a bad link. The fixture sets
 * the time stamps relative to that of the saved model file.
 */
#include "problem/stage_services.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "circuit/circuit_file_header.h"
#include "data/data_doc.h"
#include "data/data_docs.h"
#include "model/model_doc.h"
#include "model/model_file.h"
#include "platform/doc_template.h"
#include "platform/exceptions.h"
#include "platform/file.h"
#include "platform/message_box.h"
#include "platform/resources.h"
#include "problem/app_services.h"
#include "problem/problem_doc.h"
#include "problem/results_file.h"
#include "problem/solve_dialog.h"
#include "problem/solve_result.h"
#include "tests/problem/problem_fixture.h"
#include "tests/temp_dir.h"

namespace {

using test_support::TempDir;
namespace RS = ResultStatus;
using problem_test::FileBytes;

// Writes a file of nothing but a header, which is enough here because the status checks go by the
// stamp. modeCreate replaces an existing file, so a test can call this again with another stamp.
void WriteResults(const std::string& path, std::int32_t stamp) {
    CFile file(path, CFile::modeCreate | CFile::modeWrite);
    WriteResultsHeader(file, ResultsHeader{stamp, 1, 0});
}

void WriteCircuit(const std::string& path, std::int32_t stamp) {
    CFile file(path, CFile::modeCreate | CFile::modeWrite);
    WriteCircuitHeader(stamp, file);
}

// ---------------------------------------------------------------------------
// Result status of a problem whose model file is saved by the model document
// and whose data documents are saved and read back by the data documents.

class ResultStatusTest : public ::testing::Test {
  public:
    // Lays the stamps out on a time line. Taking the model's stamp as 0, the problem is at -100
    // and the data and circuit are at -50. Results written at +100 are newer than all of these,
    // and a test makes one part out of date by moving one stamp.
    void SetUp() override {
        ::setenv("CALVORA_REGISTRY_ROOT", dir.File("registry").c_str(), 1);
        modelPath = dir.File("coil.mod");
        {
            ModelSpace::CModelDocImpl model;
            model.m_bAutoDelete = false;
            // A new model: the unbounded region alone (a document with no
            // records at all is no model and is not saved).
            ASSERT_TRUE(model.OnNewDocument());
            ASSERT_TRUE(model.OnSaveDocument(modelPath));
        }
        // The model's stamp is read back from the saved file, because the other stamps are derived
        // from it.
        CFile modelFile(modelPath, CFile::modeRead);
        ModelSpace::ModelFileHeader header;
        header.Read(modelFile);
        modelStamp = header.timeStamp;

        for (int i = 0; i < 2; ++i) {
            dataPath[i] = dir.File(i == 0 ? "coil.dat" : "more.dat");
            auto saved = CreateDataDocument(7);
            saved->m_bAutoDelete = false;
            ASSERT_TRUE(saved->OnSaveDocument(dataPath[i]));
            data[i] = CreateDataDocument(7);
            data[i]->m_bAutoDelete = false;
            ASSERT_TRUE(data[i]->OnOpenDocument(dataPath[i]));
            // Set after opening, on the document in memory. The rows below move data times the
            // same way, whereas model and circuit times come from their files.
            data[i]->SetTimeStamp(static_cast<std::uint32_t>(modelStamp - 50));
        }
        circuitPath = dir.File("coil.cir");
        WriteCircuit(circuitPath, modelStamp - 50);

        problem = std::make_unique<CProblemDoc>();
        problem->m_bAutoDelete = false;
        problem->SetPathName(dir.File("coil.kpr"), false);
        problem->m_nKind = 7;
        problem->m_szFile[kSlotModel] = PathBuffer(modelPath);
        problem->m_szFile[kSlotData1] = PathBuffer(dataPath[0]);
        problem->m_szFile[kSlotData2] = PathBuffer(dataPath[1]);
        problem->m_szFile[kSlotCircuit] = PathBuffer(circuitPath);
        problem->m_pDataDoc[0] = data[0].get();
        problem->m_pDataDoc[1] = data[1].get();
        problem->m_tStamp = modelStamp - 100;
        resultsPath = dir.File("coil.res");
        // The table test runs SetUp again in the same directory, so results left by the previous
        // row must go.
        std::filesystem::remove(resultsPath);
    }
    void TearDown() override {
        // A failed ASSERT in SetUp may have returned before the problem was created.
        if (!problem) return;
        // The data documents belong to the test, not to the problem.
        problem->m_pDataDoc[0] = nullptr;
        problem->m_pDataDoc[1] = nullptr;
        problem.reset();
    }

    // The status, checking that the text is the message of the code's kind.
    int Status(std::string& text, bool links = false) {
        // CheckStatus must overwrite this, with an empty text when the results are current; a
        // leftover shows that it did not.
        text = "not set";
        return problem->CheckStatus(&text, links);
    }

    TempDir dir;
    std::string modelPath, circuitPath, resultsPath;
    std::string dataPath[2];
    std::int32_t modelStamp = 0;
    std::unique_ptr<CDataDoc> data[2];
    std::unique_ptr<CProblemDoc> problem;
};

TEST_F(ResultStatusTest, CausesGiveTheirCodeAndMessage) {
    struct Row {
        const char* name;
        std::function<void(ResultStatusTest&)> arrange;
        int code;
        unsigned messageId;  // 0: empty text
    };
    const auto current = [](ResultStatusTest& t) {
        WriteResults(t.resultsPath, t.modelStamp + 100);
    };
    // In the row for a newer model file the results are at -1 against the model's 0. They are
    // still newer than data and circuit at -50 and the problem at -100, so the model alone can
    // cause message 4009.
    const Row rows[] = {
        {"all current", current, 0, 0},
        {"no results file", [](ResultStatusTest&) {}, -1, 4006},
        {"results header damaged",
         [](ResultStatusTest& t) { t.dir.Make("coil.res", "KX 310" + std::string(38, '\0')); }, -1,
         4006},
        {"results header cut",
         [](ResultStatusTest& t) { t.dir.Make("coil.res", "KR 310" + std::string(20, '\0')); }, -1,
         4006},
        {"problem changed after the results, files all older",
         [](ResultStatusTest& t) {
             WriteResults(t.resultsPath, t.modelStamp + 100);
             // One second after the results; with the files still older, the problem's own stamp
             // is the cause.
             t.problem->m_tStamp = t.modelStamp + 101;
         },
         -1, 4007},
        {"model file newer",
         [](ResultStatusTest& t) { WriteResults(t.resultsPath, t.modelStamp - 1); }, -1, 4009},
        {"no model name",
         [](ResultStatusTest& t) {
             WriteResults(t.resultsPath, t.modelStamp + 100);
             t.problem->m_szFile[kSlotModel] = PathBuffer();
         },
         -2, 4008},
        {"model file missing",
         [](ResultStatusTest& t) {
             WriteResults(t.resultsPath, t.modelStamp + 100);
             std::filesystem::remove(t.modelPath);
         },
         -2, 4008},
        {"model header cut",
         [](ResultStatusTest& t) {
             WriteResults(t.resultsPath, t.modelStamp + 100);
             // Ten bytes are too few for the header, so this counts as a model that cannot be read
             // (-2), not as one that is newer than the results (-1).
             std::filesystem::resize_file(t.modelPath, 10);
         },
         -2, 4008},
        {"data document 1 newer",
         [](ResultStatusTest& t) {
             WriteResults(t.resultsPath, t.modelStamp + 100);
             t.data[0]->SetTimeStamp(static_cast<std::uint32_t>(t.modelStamp + 101));
         },
         -1, 4011},
        {"data document 2 newer",
         [](ResultStatusTest& t) {
             WriteResults(t.resultsPath, t.modelStamp + 100);
             t.data[1]->SetTimeStamp(static_cast<std::uint32_t>(t.modelStamp + 101));
         },
         -1, 4011},
        // The missing document is found before any data time is compared.
        {"data document 1 not open, data 2 newer",
         [](ResultStatusTest& t) {
             WriteResults(t.resultsPath, t.modelStamp + 100);
             t.problem->m_pDataDoc[0] = nullptr;
             t.data[1]->SetTimeStamp(static_cast<std::uint32_t>(t.modelStamp + 101));
         },
         -2, 4010},
        {"data document 2 not open",
         [](ResultStatusTest& t) {
             WriteResults(t.resultsPath, t.modelStamp + 100);
             // The file name is still set, so a document is expected. In the next row the names
             // are cleared as well, and the null pointers are no longer an error.
             t.problem->m_pDataDoc[1] = nullptr;
         },
         -2, 4010},
        {"no data names, no documents",
         [](ResultStatusTest& t) {
             WriteResults(t.resultsPath, t.modelStamp + 100);
             t.problem->m_szFile[kSlotData1] = PathBuffer();
             t.problem->m_szFile[kSlotData2] = PathBuffer();
             t.problem->m_pDataDoc[0] = nullptr;
             t.problem->m_pDataDoc[1] = nullptr;
         },
         0, 0},
        {"circuit file newer",
         [](ResultStatusTest& t) {
             WriteResults(t.resultsPath, t.modelStamp + 100);
             WriteCircuit(t.circuitPath, t.modelStamp + 101);
         },
         -1, 4020},
        {"circuit file missing",
         [](ResultStatusTest& t) {
             WriteResults(t.resultsPath, t.modelStamp + 100);
             std::filesystem::remove(t.circuitPath);
         },
         -2, 4021},
        {"circuit header damaged",
         [](ResultStatusTest& t) {
             WriteResults(t.resultsPath, t.modelStamp + 100);
             t.dir.Make("coil.cir", "KX 500\1\0\0\0");
         },
         -2, 4021},
        {"circuit header cut",
         [](ResultStatusTest& t) {
             WriteResults(t.resultsPath, t.modelStamp + 100);
             t.dir.Make("coil.cir", "KY 5");
         },
         -2, 4021},
        // Only kinds 6 and 7 have a circuit: a kind-8 problem ignores the name.
        {"circuit name of a kind without circuit",
         [](ResultStatusTest& t) {
             WriteResults(t.resultsPath, t.modelStamp + 100);
             t.problem->m_nKind = 8;
             std::filesystem::remove(t.circuitPath);
         },
         0, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The previous row may have removed files, cleared names or moved stamps, so each row
        // starts from a newly built problem. TearDown goes first: it detaches the data documents
        // before SetUp replaces them.
        TearDown();
        SetUp();
        row.arrange(*this);
        std::string text;
        EXPECT_EQ(Status(text), row.code);
        EXPECT_EQ(text, row.messageId ? LoadResString(row.messageId) : std::string());
        EXPECT_EQ(problem->CheckStatus(nullptr, false), row.code);
        if (row.messageId) {
            EXPECT_FALSE(text.empty());
        }
    }
}

TEST_F(ResultStatusTest, ModelOpenAndModifiedMakesResultsOutOfDate) {
    WriteResults(resultsPath, modelStamp + 100);
    CMultiDocTemplate models(130, [] { return std::make_unique<ModelSpace::CModelDocImpl>(); });
    ModelSpace::CModelDocImpl editor;
    editor.m_bAutoDelete = false;
    editor.SetPathName(modelPath, false);
    models.AddDocument(&editor);
    auto& services = ProblemSpace::AppServices::Instance();
    // AppServices is a single shared instance, so the old template is kept and put back; otherwise
    // later tests would find a pointer to this local one.
    CDocTemplate* saved = services.m_pModelTemplate;
    services.m_pModelTemplate = &models;

    std::string text;
    EXPECT_EQ(Status(text), 0);  // open, not modified
    // The stamp in the file is unchanged. Unsaved changes alone count as a newer model and give
    // the same message.
    editor.SetModifiedFlag(true);
    EXPECT_EQ(Status(text), -1);
    EXPECT_EQ(text, LoadResString(4009));

    services.m_pModelTemplate = saved;
    // The template was given a pointer to editor, a local that is destroyed before models.
    models.RemoveDocument(&editor);
}

TEST_F(ResultStatusTest, ReadResultStatusGivesTheResultsStamp) {
    WriteResults(resultsPath, 0x7654321);
    EXPECT_EQ(problem->ReadResultStatus(), 0x7654321);
    std::filesystem::remove(resultsPath);
    try {
        problem->ReadResultStatus();
        ADD_FAILURE() << "no exception";
    } catch (const ResultStatusException& e) {
        EXPECT_EQ(e.m_nCode, -1);
        // Kinds 15 and 16 separate a missing file from a header that is refused;
        // ResultStatusMessageId turns both into message 4006.
        EXPECT_EQ(e.m_nKind, 15);
    }
    // As long as the damaged header in the table, 6 + 38 = 44 bytes, but here the letters are
    // right and the number 311 is refused.
    dir.Make("coil.res", "KR 311" + std::string(38, '\0'));
    try {
        problem->ReadResultStatus();
        ADD_FAILURE() << "no exception";
    } catch (const ResultStatusException& e) {
        EXPECT_EQ(e.m_nKind, 16);
    }
}

TEST_F(ResultStatusTest, InvalidLinkIsFoundOnlyWhenLinksAreChecked) {
    WriteResults(resultsPath, modelStamp + 100);
    problem->m_nLinks = 1;
    problem->m_Links[0].m_nTag = kLinkTagHeat;
    problem->m_Links[0].m_nSourceKind = 7;
    problem->m_Links[0].m_szFile = PathBuffer(dir.File("missing.kpr"));
    std::string text;
    EXPECT_EQ(Status(text, false), 0);
    EXPECT_EQ(Status(text, true), -3);
    EXPECT_FALSE(text.empty());
    EXPECT_NE(text, "not set");
}

// Two problems linked to each other: the check ends and refuses the links.
TEST_F(ResultStatusTest, LinkCycleEnds) {
    WriteResults(resultsPath, modelStamp + 100);
    problem->m_nKind = 3;
    problem->m_szFile[kSlotCircuit] = PathBuffer();
    // Nothing but the model, so that each problem's check reaches its links.
    problem->m_szFile[kSlotData1] = PathBuffer();
    problem->m_szFile[kSlotData2] = PathBuffer();
    problem->m_pDataDoc[0] = nullptr;
    problem->m_pDataDoc[1] = nullptr;
    {
        CProblemDoc other;
        other.m_bAutoDelete = false;
        other.m_nKind = 3;
        other.m_szFile[kSlotModel] = PathBuffer(modelPath);
        other.m_nLinks = 1;
        other.m_Links[0].m_nTag = kLinkTagTemperature;
        other.m_Links[0].m_nSourceKind = 3;
        other.m_Links[0].m_szFile = PathBuffer(dir.File("coil.kpr"));
        ASSERT_TRUE(other.OnSaveDocument(dir.File("other.kpr")));
    }
    problem->m_nLinks = 1;
    problem->m_Links[0].m_nTag = kLinkTagTemperature;
    problem->m_Links[0].m_nSourceKind = 3;
    problem->m_Links[0].m_szFile = PathBuffer(dir.File("other.kpr"));
    // The check of other.kpr follows its link back to coil.kpr by file name, so the problem has to
    // be on disk with its own link in place.
    ASSERT_TRUE(problem->OnSaveDocument(dir.File("coil.kpr")));
    // Results newer than everything, the problems' own stamps included.
    const std::int32_t later = std::max(modelStamp, ResultsTimeNow()) + 1000;
    WriteResults(resultsPath, later);
    // Without results of its own, other.kpr would fail for that reason and the check would not get
    // as far as the link back.
    WriteResults(dir.File("other.res"), later);
    std::string text;
    EXPECT_EQ(Status(text, true), -3);
    // The source opened, and its own status failed on the way back.
    EXPECT_EQ(text, FormatResString(4012, {"other.kpr"})) << text;
}

TEST(ResultStatusMessageIdTest, Table) {
    struct Row {
        int code, kind;
        unsigned id;
    };
    // A kind has a message only together with its own code: kind 20 gives 4008 with -2 but 0 with
    // -1. The rows with 0 cover such mismatches as well as codes and kinds that have no message
    // here.
    const Row rows[] = {
        {-1, 11, 4007}, {-1, 12, 4009}, {-1, 13, 4011}, {-1, 14, 4011}, {-1, 15, 4006},
        {-1, 16, 4006}, {-1, 17, 4006}, {-1, 32, 0},    {-1, 40, 4020}, {-2, 20, 4008},
        {-2, 21, 4008}, {-2, 22, 4008}, {-2, 23, 4010}, {-2, 41, 4021}, {-2, 42, 4021},
        {-2, 43, 4021}, {-3, 31, 0},    {0, 0, 0},      {-1, 20, 0},    {-2, 12, 0},
        {-3, 11, 0},    {1, 11, 0},     {-1, 18, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.code) + "/" + std::to_string(row.kind));
        EXPECT_EQ(ResultStatusMessageId(row.code, row.kind), row.id);
        if (row.id) {
            EXPECT_TRUE(HasResString(row.id));
        }
    }
}

TEST(ResultStatusStampTest, SerialComparison) {
    EXPECT_TRUE(RS::IsOlder(100, 101));
    EXPECT_FALSE(RS::IsOlder(101, 101));
    EXPECT_FALSE(RS::IsOlder(102, 101));
    // Across the wrap of the 32-bit seconds (January 2038).
    EXPECT_TRUE(RS::IsOlder(0x7FFFFFF0, static_cast<std::int32_t>(0x80000010u)));
    // From 0x7FFFFFF0 to 0x80000010 are 0x20, that is 32 seconds. As a signed number the later
    // stamp is negative, so a plain comparison would take it for the older one; the wrapped 32-bit
    // difference is +32 and keeps the order.
    EXPECT_FALSE(RS::IsOlder(static_cast<std::int32_t>(0x80000010u), 0x7FFFFFF0));
}

// ---------------------------------------------------------------------------

TEST(RenameResultsToNumberedTest, TakesTheFirstFreeNumber) {
    TempDir dir;
    // The gap at 3 shows that the lowest free number is taken, not the one after the highest.
    dir.Make("0001.res", "one");
    dir.Make("0002.res", "two");
    dir.Make("0004.res", "four");
    const std::string results = dir.Make("coil.res", "results");
    PathBuffer target;
    RenameResultsToNumbered(target, results);
    EXPECT_EQ(target, dir.File("0003.res"));
    EXPECT_EQ(FileBytes(dir.File("0003.res")), "results");
    EXPECT_FALSE(std::filesystem::exists(results));
    EXPECT_EQ(FileBytes(dir.File("0001.res")), "one");
    EXPECT_EQ(FileBytes(dir.File("0002.res")), "two");

    // 0003 is now taken by the first rename and 0004 was there from the start, so the next free
    // number is 5.
    dir.Make("coil.res", "again");
    EXPECT_EQ(RenameResultsToNumbered(results), dir.File("0005.res"));
    EXPECT_EQ(FileBytes(dir.File("0004.res")), "four");
}

TEST(RenameResultsToNumberedTest, FiveDigitsAfter9999) {
    TempDir dir;
    // The format pads to at least four digits and does not cut longer numbers: 1 gives 0001.res
    // and 10000 gives 10000.res. Occupying 1 to 9999 forces the fifth digit.
    for (int n = 1; n <= 9999; ++n) std::ofstream(dir.File(FormatText("%.4d.res", {n})));
    const std::string results = dir.Make("coil.res", "x");
    EXPECT_EQ(RenameResultsToNumbered(results), dir.File("10000.res"));
}

TEST(RenameResultsToNumberedTest, MissingResultsFileThrows) {
    TempDir dir;
    dir.Make("0001.res", "one");
    try {
        RenameResultsToNumbered(dir.File("coil.res"));
        ADD_FAILURE() << "no exception";
    } catch (const CFileException& e) {
        EXPECT_EQ(e.m_cause, CFileException::fileNotFound);
        EXPECT_NE(e.m_strFileName.find("coil.res"), std::string::npos);
    }
    // The failed call must leave no trace: the existing file is unchanged and the next free
    // number, 2, is not used up.
    EXPECT_EQ(FileBytes(dir.File("0001.res")), "one");
    EXPECT_FALSE(std::filesystem::exists(dir.File("0002.res")));
}

// ---------------------------------------------------------------------------

TEST(StageCheckCancelTest, StopRequests) {
    enum class Stop { none, button, automation };
    struct Row {
        const char* name;
        Stop stop;
        bool unattended;
        int answer;  // to message 3052; 0: must not be asked
        bool cancels;
    };
    const Row rows[] = {
        {"no request", Stop::none, false, 0, false},
        {"button, answer No", Stop::button, false, kIdNo, false},
        {"button, answer Yes", Stop::button, false, kIdYes, true},
        {"automation stop asks nobody", Stop::automation, false, 0, true},
        {"button in an unattended solve asks nobody", Stop::button, true, 0, true},
        {"no request, unattended", Stop::none, true, 0, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::vector<std::string> asked;
        ScopedMessageBoxPresenter presenter([&](const std::string& text, unsigned style) {
            asked.push_back(text);
            EXPECT_EQ(style & 0xF, MB_YESNO);
            EXPECT_EQ(style & 0xF0, MB_ICONWARNING);
            return row.answer;
        });
        SolveDialog dialog(
            {}, [] { return 0u; }, false);
        // OnCancel is the button in the window and leads to a question unless the solve is
        // unattended; RequestStop is the route of automation and cancels without one.
        if (row.stop == Stop::button) dialog.OnCancel();
        if (row.stop == Stop::automation) dialog.RequestStop();
        bool cancelled = false;
        try {
            Stage::CheckCancel(&dialog, row.unattended);
        } catch (const StageTextException& e) {
            // Cancelling is reported by an exception without a text, which tells it apart from a
            // failure that has a message to show.
            EXPECT_TRUE(e.IsNull());
            cancelled = true;
        }
        EXPECT_EQ(cancelled, row.cancels);
        if (row.answer) {
            ASSERT_EQ(asked.size(), 1u);
            EXPECT_EQ(asked[0], LoadResString(3052));
        } else {
            EXPECT_TRUE(asked.empty());
        }
        // The request was taken: the next check passes without a question.
        asked.clear();
        // This holds after the answer No as well: the request is used up, and the user is not
        // asked again for the same click.
        EXPECT_NO_THROW(Stage::CheckCancel(&dialog, row.unattended));
        EXPECT_TRUE(asked.empty());
    }
    // Without a window there is no request to take, so the check simply passes.
    EXPECT_NO_THROW(Stage::CheckCancel(nullptr, false));
}

TEST(StageCheckCancelTest, AutomationSolveOfTheProblemAsksNobody) {
    std::vector<std::string> asked;
    ScopedMessageBoxPresenter presenter([&](const std::string& text, unsigned) {
        asked.push_back(text);
        // With No as the fixed answer, the exception at the end cannot come from a Yes; it must
        // come from the automation flag.
        return kIdNo;
    });
    CProblemDoc problem;
    problem.m_bAutoDelete = false;
    SolveDialog dialog(
        {}, [] { return 0u; }, false);
    const Stage stage(problem, &dialog);
    dialog.OnCancel();
    EXPECT_NO_THROW(stage.CheckCancel());  // asked, answered No
    EXPECT_EQ(asked.size(), 1u);
    // stage was built before this change, so the exception below shows that the flag is read from
    // the problem at each check, not copied at construction.
    problem.m_bAutomationSolve = true;
    dialog.OnCancel();
    EXPECT_THROW(stage.CheckCancel(), StageTextException);
    EXPECT_EQ(asked.size(), 1u);
}

// ---------------------------------------------------------------------------

TEST(SolveResultTest, Operations) {
    SolveResult result;
    EXPECT_EQ(result.GetStatus(), 0);
    EXPECT_EQ(result.GetText(), "");
    EXPECT_EQ(result.GetTextPreferId(), "");

    // The record keeps an id and a text side by side. GetText returns the text once one has been
    // set, and the id's string before that, while GetTextPreferId puts the id's string first.
    result.SetErrorId(4008);
    EXPECT_EQ(result.GetStatus(), -1);
    EXPECT_EQ(result.GetText(), LoadResString(4008));
    EXPECT_EQ(result.GetTextPreferId(), LoadResString(4008));

    result.SetErrorText("disk gone");  // the id stays
    EXPECT_EQ(result.GetMessageId(), 4008u);
    EXPECT_EQ(result.GetText(), "disk gone");
    EXPECT_EQ(result.GetTextPreferId(), LoadResString(4008));

    // An id without a string: the text.
    result.SetErrorId(999999);
    // Setting an id leaves the earlier text alone, which is why it is still there to fall back on.
    EXPECT_EQ(result.GetTextPreferId(), "disk gone");

    result.Clear();
    EXPECT_EQ(result.GetStatus(), 0);
    EXPECT_EQ(result.GetMessageId(), 0u);
    EXPECT_EQ(result.GetStoredText(), "");

    // A failed solve's record, then a fresh one for the next solve.
    result.SetErrorText("x");
    result.Clear();
    EXPECT_EQ(result.GetText(), "");
}

TEST(SolveResultTest, FileExceptionMessageIsCutAtACharacterBoundary) {
    struct Row {
        const char* name;
        std::size_t pathBytes;
    };
    // The loop below starts at one byte and adds two at a time: 1 + 2 * 5 = 11 bytes for the short
    // row and 1 + 2 * 300 = 601 for the long one, which by itself is more than 520.
    const Row rows[] = {{"short", 10}, {"long", 600}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Two-byte characters, so a cut at 520 bytes could split one.
        std::string path = "/";
        while (path.size() < row.pathBytes) path += "\xC3\xA9";
        const CFileException e(CFileException::endOfFile, -1, path);
        SolveResult result;
        result.SetFromFileException(e);
        EXPECT_EQ(result.GetStatus(), -1);
        const std::string& text = result.GetStoredText();
        EXPECT_LE(text.size(), SolveResult::kMaxExceptionText);
        EXPECT_EQ(text, std::string(e.what()).substr(0, text.size()));
        if (std::string(e.what()).size() <= SolveResult::kMaxExceptionText) {
            EXPECT_EQ(text, e.what());
        } else {
            // A cut that would split a two-byte character leaves out its first byte as well, so
            // the text ends at most one byte below the limit.
            EXPECT_GE(text.size(), SolveResult::kMaxExceptionText - 1);
            // Ends on a whole character.
            EXPECT_NE(static_cast<unsigned char>(text.back()), 0xC3);
        }
    }
}

}  // namespace
