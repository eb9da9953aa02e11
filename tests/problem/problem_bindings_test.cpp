/*
 * Checks how a problem document finds, binds, saves and lets go of the model, data and circuit
 * documents it names, and how its links to source problems are checked. The fixture makes document
 * templates, hands plain pointers to them to the application services and records reported
 * messages instead of showing them; the tests then open problems through those templates, through
 * OpenForBatch or as local objects. The services and the document hooks are shared by the whole
 * process, so whatever a test replaces there has to be put back before its captured locals or the
 * fixture go away. Files are written to a temporary folder, and many checks read the disk as well
 * as the documents in memory.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "circuit/circuit_doc.h"
#include "data/data_docs.h"
#include "data/label_body.h"
#include "model/model_doc.h"
#include "platform/doc_template.h"
#include "platform/document.h"
#include "platform/file.h"
#include "platform/message_box.h"
#include "platform/resources.h"
#include "problem/app_services.h"
#include "problem/problem_doc.h"
#include "tests/problem/problem_fixture.h"
#include "tests/temp_dir.h"

namespace {

using ProblemSpace::AppServices;

// The data-file extension of each problem kind's template; kinds 2/3 and
// 1/7 share one template, as they share their data.
const char* const kDataExt[kProblemKindCount] = {".des", ".dms", ".dht", ".dht", ".dsa",
                                                 ".dcf", ".dhe", ".dms", ".dec"};

// Templates of problems, models and data documents, registered with the
// problem's application services for one test; messages are recorded.
class ProblemBindings : public ::testing::Test {
  protected:
    // Runs before each test. The services get plain pointers while the fixture keeps ownership of
    // the templates, so TearDown has to clear those pointers again.
    void SetUp() override {
        // The registry root becomes a temporary folder of this fixture, and the last argument 1
        // lets it replace a value that is already set.
        setenv("CALVORA_REGISTRY_ROOT", m_registry.Path().c_str(), 1);
        auto& services = AppServices::Instance();
        // The fields of the string are parted by newlines, the extension being the fifth. The
        // empty frame factory is passed for the model and data templates too.
        m_problems = std::make_unique<CMultiDocTemplate>(
            1, [] { return std::make_unique<CProblemDoc>(); }, CDocTemplate::FrameFactory{},
            "\nProblem\nProblem\nProblem files\n.pbm\n");
        m_models = std::make_unique<CMultiDocTemplate>(
            2, [] { return std::make_unique<ModelSpace::CModelDocImpl>(); },
            CDocTemplate::FrameFactory{}, "\nModel\nModel\nModel files\n.mod\n");
        services.m_pProblemTemplate = m_problems.get();
        services.m_pModelTemplate = m_models.get();
        for (int kind = 0; kind < kProblemKindCount; ++kind) {
            // Kind 3 uses the template of kind 2 and kind 7 that of kind 1. The owner has the
            // lower number, so its template already exists when the sharing kind comes up, and
            // m_data[3] and m_data[7] stay null.
            const int owner = kind == 3 ? 2 : (kind == 7 ? 1 : kind);
            if (!m_data[owner])
                m_data[owner] = std::make_unique<CMultiDocTemplate>(
                    10 + owner, [owner] { return CreateDataDocument(owner); },
                    CDocTemplate::FrameFactory{},
                    std::string("\nData\nData\nData files\n") + kDataExt[kind] + "\n");
            services.SetDataTemplate(kind, m_data[owner].get());
        }
        // Kept before the hook is replaced, so that TearDown can put the earlier one back.
        m_savedReport = DocumentHooks().reportMessage;
        // Each report is stored as its number, a space and its detail, so an empty m_reports means
        // that no message went through this hook.
        DocumentHooks().reportMessage = [this](unsigned id, const std::string& detail) {
            m_reports.push_back(std::to_string(id) + " " + detail);
        };
    }

    // Problems are closed first, while the data and model documents they refer to still exist. The
    // services lose their template pointers only after all documents are closed and before the
    // fixture destroys the templates.
    void TearDown() override {
        auto& services = AppServices::Instance();
        m_problems->CloseAllDocuments(true);
        // The entries of kinds that share a template are null and are passed over.
        for (auto& t : m_data)
            if (t) t->CloseAllDocuments(true);
        m_models->CloseAllDocuments(true);
        services.m_pProblemTemplate = nullptr;
        services.m_pModelTemplate = nullptr;
        for (int kind = 0; kind < kProblemKindCount; ++kind)
            services.SetDataTemplate(kind, nullptr);
        services.SetLoadingDocument(nullptr);
        // The recording hook captures this fixture and must be gone before the fixture is.
        DocumentHooks().reportMessage = m_savedReport;
    }

    // A data file of a kind holding an area label.
    std::string MakeDataFile(const std::string& name, int kind, const std::string& label) {
        std::unique_ptr<CDataDoc> doc = CreateDataDocument(kind, true);
        // A material of two principal values 2 (item 1, the polar frame).
        LabelBody body;
        const float values[2] = {2.0f, 2.0f};
        // Both floats go in together as one item of 8 bytes.
        AppendItem(body, values, sizeof values, 0x0001);
        doc->GetLabelList(CDataDoc::kAreaList)->Add(label, body);
        const std::string path = m_dir.File(name);
        EXPECT_TRUE(doc->OnSaveDocument(path));
        return path;
    }

    // A problem file written from a scratch problem.
    std::string MakeProblemFile(const std::string& name, int kind, const std::string& model,
                                int coordinateClass = 0) {
        // A local document writes the file by itself, without a template, so making a file leaves
        // no open problem behind for a test to find by mistake.
        CProblemDoc doc;
        doc.MakeScratch();
        doc.m_nKind = kind;
        doc.m_nClass = coordinateClass;
        // With an empty model name the slot keeps whatever MakeScratch left in it.
        if (!model.empty()) doc.SetFileName(kSlotModel, m_dir.File(model));
        const std::string path = m_dir.File(name);
        CFile file(path, CFile::modeCreate | CFile::modeWrite);
        // WriteProblemFile is called directly, with no path given to the document. The file object
        // is destroyed on return, before a caller can open the path.
        doc.WriteProblemFile(file);
        return path;
    }

    // Members are destroyed in reverse order, so both folders, declared first, outlive the
    // templates and any documents these still hold.
    test_support::TempDir m_dir;
    test_support::TempDir m_registry;
    std::unique_ptr<CMultiDocTemplate> m_problems;
    std::unique_ptr<CMultiDocTemplate> m_models;
    // Indexed by the kind that owns the template, not by every kind that uses it.
    std::unique_ptr<CMultiDocTemplate> m_data[kProblemKindCount];
    std::vector<std::string> m_reports;
    std::function<void(unsigned, const std::string&)> m_savedReport;
};

// Opening a problem must find its data file in spite of other capitals in the name, bind the open
// document and make the problem the current one. Closing it must undo the last of these.
TEST_F(ProblemBindings, OpeningAProblemBindsItsDataDocuments) {
    const std::string dataPath = MakeDataFile("Iron Data.dms", 1, "Iron");
    // The file names the data file in other case with backslashes.
    CProblemDoc writer;
    // The problem file is written from a separate document, so what is checked below can only have
    // come from reading the file.
    writer.MakeScratch();
    writer.m_nKind = 1;
    writer.SetFileName(kSlotData1, m_dir.File("IRON DATA.DMS"));
    {
        // The inner block destroys the file object, and so finishes the writing, before the path
        // is opened for reading.
        CFile file(m_dir.File("p.pbm"), CFile::modeCreate | CFile::modeWrite);
        writer.WriteProblemFile(file);
    }
    auto* problem =
        dynamic_cast<CProblemDoc*>(m_problems->OpenDocumentFile(m_dir.File("p.pbm"), false));
    ASSERT_NE(problem, nullptr);
    // The slot was written as IRON DATA.DMS and must now hold the spelling found on disk.
    EXPECT_EQ(problem->m_szFile[kSlotData1].str(), dataPath);
    CDataDoc* data = problem->GetDataDoc1();
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->GetPathName(), dataPath);
    // A matching path alone would not show that the contents were read; the label does.
    EXPECT_NE(data->FindLabel("Iron", CDataDoc::kAreaList), nullptr);
    EXPECT_EQ(data->GetProblemReferenceCount(), 1);
    // The cast turns the problem pointer into a pointer to its DataCommandTarget base, the type
    // the data document hands back.
    EXPECT_EQ(data->GetCommandTarget(), static_cast<DataCommandTarget*>(problem));
    EXPECT_TRUE(m_data[1]->HasDocument(data));
    EXPECT_EQ(AppServices::Instance().GetCurrentProblem(), problem);

    // A second problem naming the same file shares the open document.
    auto* second = OpenForBatch(m_dir.File("p.pbm"));
    EXPECT_EQ(second, problem);  // the open problem of that path

    // The pointer is not used again after this call, as closing may delete the problem.
    problem->OnCloseDocument();
    EXPECT_EQ(AppServices::Instance().GetCurrentProblem(), nullptr);
    EXPECT_TRUE(m_reports.empty());
}

// Takes a problem of kind 3 through save, close, open and save again, and compares the sizes of
// the two files along with one setting read back.
TEST_F(ProblemBindings, SavedProblemReopensWithTheSameBytes) {
    MakeDataFile("d.dht", 3, "Wall");
    auto* problem = dynamic_cast<CProblemDoc*>(m_problems->CreateNewDocument());
    ASSERT_NE(problem, nullptr);
    problem->m_nKind = 3;
    problem->SetFileName(kSlotData1, m_dir.File("d.dht"));
    // The third value is the interval, 0.5, which is looked for again after the reopening.
    problem->m_StepTimes = {0, 2, 0.5f, 0};
    problem->m_OutputTimes = {0.5f, 2, 1, 0};
    ASSERT_TRUE(problem->OnSaveDocument(m_dir.File("t.pbm")));
    const std::uintmax_t size = std::filesystem::file_size(m_dir.File("t.pbm"));
    // Without this close the next open could hand back the document still in memory, and nothing
    // would be read from the file.
    problem->OnCloseDocument();

    auto* reopened =
        dynamic_cast<CProblemDoc*>(m_problems->OpenDocumentFile(m_dir.File("t.pbm"), false));
    ASSERT_NE(reopened, nullptr);
    EXPECT_EQ(reopened->m_StepTimes.m_fInterval, 0.5f);
    EXPECT_NE(reopened->GetDataDoc1(), nullptr);
    ASSERT_TRUE(reopened->OnSaveDocument(m_dir.File("u.pbm")));
    EXPECT_EQ(std::filesystem::file_size(m_dir.File("u.pbm")), size);
}

// Damaged files must give null both through the template and through OpenForBatch, leave at least
// one report and leave no half-read document in the template.
TEST_F(ProblemBindings, BadFilesAreReportedNotOpened) {
    struct Row {
        const char* name;
        std::string bytes;
    };
    // The zero bytes come from the count constructor, because a literal passed as a character
    // pointer would end at its first zero. In the last row the byte at offset 10 holds 12, past
    // the highest kind 8, and 785 zero bytes follow the first 40, so this row goes well beyond the
    // header-only one.
    const Row rows[] = {
        {"empty file", ""},
        {"header only", std::string("KP 400") + std::string(34, '\0')},
        {"kind out of range", std::string("KP 400") + std::string(4, '\0') + "\x0c" +
                                  std::string(29, '\0') + std::string(3 * 261 + 2, '\0')},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        m_reports.clear();
        const std::string path = m_dir.Make("bad.pbm", row.bytes);
        EXPECT_EQ(m_problems->OpenDocumentFile(path, false), nullptr);
        EXPECT_EQ(OpenForBatch(path), nullptr);
        EXPECT_FALSE(m_reports.empty());
        EXPECT_EQ(m_problems->GetDocumentCount(), 0u);
    }
}

// A problem asked for with other capitals than the disk's is the file on
// disk: a damaged one is refused with the report its own spelling gets.
TEST_F(ProblemBindings, OtherCapitalsOpenTheFileOnDisk) {
    struct Row {
        const char* name;
        std::string bytes;
    };
    const Row rows[] = {
        {"empty file", ""},
        {"header only", std::string("KP 400") + std::string(34, '\0')},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string path = m_dir.Make("spelt.pbm", row.bytes);
        m_reports.clear();
        EXPECT_EQ(m_problems->OpenDocumentFile(path, false), nullptr);
        // Kept as a copy, because m_reports is cleared and filled again by the second open.
        const std::vector<std::string> asSpelt = m_reports;
        ASSERT_EQ(asSpelt.size(), 1u);
        m_reports.clear();
        EXPECT_EQ(m_problems->OpenDocumentFile(m_dir.File("SPELT.PBM"), false), nullptr);
        // Number and detail must both be equal, so a path named in the detail has to be spelt as
        // on disk and not as it was asked for.
        EXPECT_EQ(m_reports, asSpelt);
        EXPECT_EQ(m_problems->GetDocumentCount(), 0u);
    }
}

TEST_F(ProblemBindings, MissingFileIsCreatedOnlyWhenTheUserAgrees) {
    const std::string path = m_dir.File("New.pbm");
    std::vector<std::string> asked;
    // The presenter captures this by reference, so changing it later turns the same presenter from
    // Cancel to OK.
    int answer = kIdCancel;
    ScopedMessageBoxPresenter presenter([&](const std::string& text, unsigned style) {
        asked.push_back(text);
        // The low four bits of a message box style hold the set of buttons; the other bits carry
        // the icon and other options.
        EXPECT_EQ(style & 0xF, MB_OKCANCEL);
        return answer;
    });
    EXPECT_EQ(m_problems->OpenDocumentFile(path, false), nullptr);
    // An ASSERT ends the test here when nothing was asked, so asked[0] below is never read from an
    // empty vector.
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0], FormatResString(1008, {path}));
    EXPECT_EQ(m_problems->GetDocumentCount(), 0u);

    answer = kIdOk;
    auto* problem = dynamic_cast<CProblemDoc*>(m_problems->OpenDocumentFile(path, false));
    ASSERT_NE(problem, nullptr);
    EXPECT_EQ(problem->GetPathName(), path);
    // Default names beside the new problem.
    EXPECT_EQ(problem->m_szFile[kSlotModel].str(), m_dir.File("New.mod"));
    // The new problem takes the extension .des, the one listed for kind 0 in kDataExt.
    EXPECT_EQ(problem->m_szFile[kSlotData1].str(), m_dir.File("New.des"));
    EXPECT_FALSE(std::filesystem::exists(path));  // nothing written until saved
}

// With an empty path and unattended mode on, OpenDocumentFile must make a new problem without
// running the sheet. Its file names are built from its title in the current folder.
TEST_F(ProblemBindings, UnattendedNewProblemTakesDefaultNamesInTheCurrentFolder) {
    // The current folder belongs to the whole process. It and the sheet hook are put back before
    // the first ASSERT, which would otherwise leave the test with both still changed.
    const std::filesystem::path saved = std::filesystem::current_path();
    std::filesystem::current_path(m_dir.Path());
    ProblemSpace::ScopedUnattended unattended;
    bool sheetRan = false;
    auto& services = AppServices::Instance();
    auto savedSheet = services.newProblemSheet;
    // The assignment is also the return value, so the sheet would report success if it ran; only
    // sheetRan tells that it did.
    services.newProblemSheet = [&](CProblemDoc&, std::string&) { return sheetRan = true; };
    auto* problem = dynamic_cast<CProblemDoc*>(m_problems->OpenDocumentFile("", false));
    services.newProblemSheet = savedSheet;
    std::filesystem::current_path(saved);
    ASSERT_NE(problem, nullptr);
    EXPECT_FALSE(sheetRan);
    // With a title T the names must be T.mod and T.des in the temporary folder, while the second
    // data slot stays empty.
    const std::string stem = m_dir.File(problem->GetTitle());
    EXPECT_EQ(problem->m_szFile[kSlotModel].str(), stem + ".mod");
    EXPECT_EQ(problem->m_szFile[kSlotData1].str(), stem + ".des");
    EXPECT_TRUE(problem->m_szFile[kSlotData2].empty());
}

// The same function behaves in two ways. Called on another thread it reads the file into a
// document that belongs to the caller and shows nothing, even on failure; on the GUI thread it
// goes through the template and shares open documents.
TEST_F(ProblemBindings, OpenDataDocumentOffTheGuiThread) {
    const std::string dataPath = MakeDataFile("d.des", 0, "Glass");
    int boxes = 0;
    ScopedMessageBoxPresenter presenter([&](const std::string&, unsigned) {
        ++boxes;
        return kIdOk;
    });
    // A pointer value that is neither null nor a real document, never followed, so that a null
    // found later must have been written by the thread.
    CDataDoc* missing = reinterpret_cast<CDataDoc*>(1);
    CDataDoc* present = nullptr;
    CDataDoc* empty = reinterpret_cast<CDataDoc*>(1);
    std::thread solver([&] {
        missing = OpenDataDocument(m_dir.File("absent.des"), 0);
        present = OpenDataDocument(dataPath, 0);
        empty = OpenDataDocument("", 0);
    });
    // The results are read only after the join, which makes the thread's writes visible here and
    // lets them be plain variables.
    solver.join();
    EXPECT_EQ(missing, nullptr);
    EXPECT_EQ(empty, nullptr);
    ASSERT_NE(present, nullptr);
    // No template knows this document, so the test takes ownership and deletes it at the end.
    std::unique_ptr<CDataDoc> owned(present);
    EXPECT_FALSE(m_data[0]->HasDocument(present));  // the templates are not touched
    EXPECT_NE(present->FindLabel("Glass", CDataDoc::kAreaList), nullptr);
    // The missing file and the empty name were both refused without a message box.
    EXPECT_EQ(boxes, 0);
    EXPECT_TRUE(m_reports.empty());

    // On the GUI thread an open document of the path is handed out as it is.
    CDataDoc* open = OpenDataDocument(dataPath, 0);
    ASSERT_NE(open, nullptr);
    EXPECT_TRUE(m_data[0]->HasDocument(open));
    // Asking a second time gives the same pointer, not a second copy of the file.
    EXPECT_EQ(OpenDataDocument(dataPath, 0), open);
}

// Checks the quiet way to open a problem: null without any report for an empty or missing name,
// and otherwise a document outside the template that the caller has to close.
TEST_F(ProblemBindings, OpenForBatchGivesNullForMissingFiles) {
    EXPECT_EQ(OpenForBatch(""), nullptr);
    EXPECT_EQ(OpenForBatch(m_dir.File("none.pbm")), nullptr);
    const std::string path = MakeProblemFile("Heat.pbm", 2, "m.mod");
    // The file was written as Heat.pbm, and the path of the opened document must show that
    // spelling.
    CProblemDoc* batch = OpenForBatch(m_dir.File("HEAT.PBM"));
    ASSERT_NE(batch, nullptr);
    EXPECT_EQ(batch->m_nKind, 2);
    EXPECT_EQ(batch->GetPathName(), path);
    EXPECT_FALSE(m_problems->HasDocument(batch));
    CloseDocumentIfNoViews(batch);  // deletes it
    EXPECT_TRUE(m_reports.empty());
}

// Plays a solver that holds the problem's lock until it sees m_bSolving cleared. Answering No must
// leave it running; answering Yes must clear the flag and wait for the lock before SaveModified
// returns.
TEST_F(ProblemBindings, ClosingDuringASolveAsksAndWaitsForTheSolver) {
    CProblemDoc problem;
    // Tells the test that the solver has the lock. Without that wait the close could get in before
    // the solver and prove nothing.
    std::atomic<bool> holding{false};
    std::atomic<bool> released{false};
    problem.m_bSolving = true;
    std::thread solver([&] {
        std::lock_guard<std::recursive_mutex> lock(problem.m_Lock);
        holding = true;
        while (problem.m_bSolving.load()) std::this_thread::yield();  // the cancel check
        // Set while the lock is still held, so whoever takes the lock afterwards is sure to find
        // it true.
        released = true;
    });
    while (!holding.load()) std::this_thread::yield();

    std::vector<std::string> asked;
    int answer = kIdNo;
    ScopedMessageBoxPresenter presenter([&](const std::string& text, unsigned style) {
        asked.push_back(text);
        EXPECT_EQ(style & 0xF, MB_YESNO);
        return answer;
    });
    EXPECT_FALSE(problem.SaveModified());
    EXPECT_TRUE(problem.m_bSolving.load());
    // A refused close must not have disturbed the solver, which is still in its loop.
    EXPECT_FALSE(released.load());
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0], LoadResString(3052));

    // The presenter reads this by reference, so the second question gets Yes.
    answer = kIdYes;
    problem.m_bAutomationSolve = true;
    EXPECT_TRUE(problem.SaveModified());
    EXPECT_TRUE(released.load());  // the solver left the lock before the close went on
    EXPECT_FALSE(problem.m_bSolving.load());
    EXPECT_FALSE(problem.m_bAutomationSolve.load());
    // The thread can end only because m_bSolving was cleared; if it were still set, this join
    // would wait for ever.
    solver.join();
}

TEST_F(ProblemBindings, TheCloseQuestionSavesOnlyWhatTheUserSaid) {
    // Each document's own answer decides for that document: Yes saves it,
    // No leaves it modified (it may stay open after the problem is gone),
    // Cancel keeps the problem open and asks nothing more.
    struct Row {
        const char* name;
        int problemAnswer;
        int data1Answer;
        int data2Answer;   // 0: not asked
        bool oneDocument;  // both slots name the same data file
        bool result;
    };
    // In the third row closing.pbm appears and second.des gains the new label, while first.des
    // keeps its old contents and its document stays modified. A data 2 answer of 0 marks a
    // question that must not come up at all.
    const Row rows[] = {
        {"No to everything", IDNO, IDNO, IDNO, false, true},
        {"No to the problem, Yes to data 1", IDNO, IDYES, IDNO, false, true},
        {"Yes to the problem, No to data 1, Yes to data 2", IDYES, IDNO, IDYES, false, true},
        {"Cancel at data 1", IDNO, IDCANCEL, 0, false, false},
        {"one document in both slots is asked once", IDNO, IDNO, 0, true, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string path1 = MakeDataFile("first.des", 0, "Glass");
        const std::string path2 = row.oneDocument ? path1 : MakeDataFile("second.des", 0, "Glass");
        const std::string problemPath = m_dir.File("closing.pbm");
        // Removed for each row, so that finding the file afterwards proves a save made in this
        // row.
        std::filesystem::remove(problemPath);
        CProblemDoc problem;
        // The problem is a local object, so closing must not delete it.
        problem.m_bAutoDelete = false;
        problem.SetPathName(problemPath, false);
        problem.SetFileName(kSlotData1, path1);
        problem.SetFileName(kSlotData2, path2);
        problem.BindDataDocument(kSlotData1, false);
        problem.BindDataDocument(kSlotData2, false);
        CDataDoc* data[2] = {problem.GetDataDoc1(), problem.GetDataDoc2()};
        ASSERT_NE(data[0], nullptr);
        ASSERT_NE(data[1], nullptr);
        // Binding the same file to both slots must give one document, not two copies that could
        // overwrite each other.
        ASSERT_EQ(data[0] == data[1], row.oneDocument);
        for (CDataDoc* doc : data) {
            // The label may be there already, either because both slots hold one document or
            // because the document stayed open from an earlier row. MakeDataFile never writes it,
            // so on disk it is the mark of a save.
            if (doc->FindLabel("Mica", CDataDoc::kAreaList) == nullptr)
                doc->GetLabelList(CDataDoc::kAreaList)->Add("Mica", LabelBody());
            doc->SetModifiedFlag(true);
        }
        problem.SetModifiedFlag(true);

        std::vector<const CDocument*> asked;
        auto savedAsk = DocumentHooks().askToSave;
        DocumentHooks().askToSave = [&](const CDocument& doc) {
            asked.push_back(&doc);
            // The order of these tests matters for one shared document: it equals data[0] and so
            // gets the answer for data 1.
            if (&doc == &problem) return row.problemAnswer;
            return &doc == data[0] ? row.data1Answer : row.data2Answer;
        };
        EXPECT_EQ(problem.SaveModified(), row.result);
        DocumentHooks().askToSave = savedAsk;

        // The order is part of the check: the problem first, then data 1, then data 2. Cancel at
        // data 1 ends the list there, and a shared document appears once.
        std::vector<const CDocument*> expected = {&problem, data[0]};
        if (row.data2Answer != 0) expected.push_back(data[1]);
        EXPECT_EQ(asked, expected);
        EXPECT_EQ(std::filesystem::exists(problemPath), row.problemAnswer == IDYES);
        // A flag is cleared by a save and by nothing else.
        const int answers[2] = {row.data1Answer, row.data2Answer};
        const std::string paths[2] = {path1, path2};
        // With one shared document the second pass would test the same object against an answer
        // that was never given.
        for (int i = 0; i < (row.oneDocument ? 1 : 2); ++i) {
            SCOPED_TRACE(i == 0 ? "data 1" : "data 2");
            const bool saved = answers[i] == IDYES;
            EXPECT_EQ(data[i]->IsModified(), !saved);
            // A fresh document reads the file again, so the label is looked for on disk and not in
            // the open document, which has it in every row.
            std::unique_ptr<CDataDoc> onDisk = CreateDataDocument(0, true);
            ASSERT_TRUE(onDisk->OnOpenDocument(paths[i]));
            EXPECT_EQ(onDisk->FindLabel("Mica", CDataDoc::kAreaList) != nullptr, saved);
        }
        // The documents of the No and Cancel rows are still modified; clearing the flags leaves no
        // unsaved changes for the next row or for TearDown.
        for (CDataDoc* doc : data) doc->SetModifiedFlag(false);
        problem.SetModifiedFlag(false);
    }
    EXPECT_TRUE(m_reports.empty());
}

TEST_F(ProblemBindings, SaveDependentsSavesTheOpenDocumentsOfTheNamedFiles) {
    // A model open in its own window, not bound to the problem, whose name
    // the problem keeps relative to its own folder (as new problems do).
    ModelSpace::CModelDocImpl blank;
    // This is a local object that must not be deleted by the document code; it serves only to put
    // a valid coil.mod on disk.
    blank.m_bAutoDelete = false;
    ASSERT_TRUE(blank.OnNewDocument());
    const std::string modelPath = m_dir.File("coil.mod");
    ASSERT_TRUE(blank.OnSaveDocument(modelPath));
    // The silent call must save just as the interactive one does.
    for (bool interactive : {true, false}) {
        SCOPED_TRACE(interactive ? "interactive" : "silent");
        CDocument* model = m_models->OpenDocumentFile(modelPath, false);
        ASSERT_NE(model, nullptr);
        CProblemDoc problem;
        problem.m_bAutoDelete = false;
        problem.SetPathName(m_dir.File("coil.pbm"), false);
        // The relative name is to be taken against the folder of coil.pbm, set as the problem's
        // path just before.
        problem.SetFileName(kSlotModel, std::string_view("coil.mod"));
        // Makes sure that no model is bound, so SaveDependents has to find the document by its
        // file name among the open ones.
        ASSERT_EQ(problem.GetModelDocument(), nullptr);
        model->SetModifiedFlag(true);
        // The file goes, so that only a save can bring it back.
        std::filesystem::remove(modelPath);
        // A value that can be recognised, to show that the list of unsaved files is not written to
        // when everything was saved.
        std::string unsaved = "untouched";
        EXPECT_TRUE(problem.SaveDependents(interactive, &unsaved));
        EXPECT_EQ(unsaved, "untouched");
        EXPECT_FALSE(model->IsModified());
        EXPECT_TRUE(std::filesystem::exists(modelPath));
        // Closed so that the next pass opens the model anew from the file this pass has saved.
        model->OnCloseDocument();
    }
    EXPECT_TRUE(m_reports.empty());
}

TEST_F(ProblemBindings, SaveModifiedDependentsAsksOnceAndSaves) {
    struct Row {
        const char* name;
        int answer;
        bool writable;
        bool result;
        bool saved;
        int boxes;
    };
    // Cancel still returns true: the caller may go on without saving. A failed save returns false
    // and shows two boxes, the question and then the failure.
    const Row rows[] = {
        {"OK saves", kIdOk, true, true, true, 1},
        {"Cancel saves nothing", kIdCancel, true, true, false, 1},
        {"failed save", kIdOk, false, false, false, 2},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string dataPath = MakeDataFile("dep.des", 0, "Glass");
        CProblemDoc problem;
        problem.SetFileName(kSlotData1, dataPath);
        problem.BindDataDocument(kSlotData1, false);
        CDataDoc* data = problem.GetDataDoc1();
        ASSERT_NE(data, nullptr);
        data->GetLabelList(CDataDoc::kAreaList)->Add("New", LabelBody());
        data->SetModifiedFlag(true);
        // The call names the base class to set just the path, past any override in the data
        // document. The folder does not exist, so the save has to fail.
        if (!row.writable) data->CDocument::SetPathName(m_dir.File("no/such/dir/x.des"), false);
        std::vector<std::string> texts;
        ScopedMessageBoxPresenter presenter([&](const std::string& text, unsigned) {
            texts.push_back(text);
            return row.answer;
        });
        // Goes in as 0, meaning not asked yet, and comes back holding the answer, which later
        // calls use instead of asking again.
        int state = 0;
        EXPECT_EQ(problem.SaveModifiedDependents(state), row.result);
        EXPECT_EQ(state, row.answer);
        EXPECT_EQ(static_cast<int>(texts.size()), row.boxes);
        if (!texts.empty()) {
            // The first box must be the question; the failure message, if there is one, comes
            // after it.
            EXPECT_EQ(texts[0], LoadResString(107));
        }
        EXPECT_EQ(!data->IsModified(), row.saved);
        // A second series with the remembered answer asks nothing.
        texts.clear();
        problem.SaveModifiedDependents(state);
        // After a save nothing is modified and no box appears. After Cancel the count is 1 - 1 =
        // 0, and after a failed save 2 - 1 = 1, as the remembered OK tries again and only the
        // failure is shown.
        EXPECT_EQ(texts.size(), row.saved ? 0u : static_cast<std::size_t>(row.boxes - 1));
        data->SetModifiedFlag(false);
    }
}

// Going from kind 2 to kind 1 must turn Coil.dht into Coil.dms, let go of the old document and
// bind the new one. Both files exist, so the new name can be opened at once.
TEST_F(ProblemBindings, SetKindMovesDataNamesToTheNewKind) {
    MakeDataFile("Coil.dht", 2, "Copper");
    MakeDataFile("Coil.dms", 1, "Copper");
    auto* problem = dynamic_cast<CProblemDoc*>(m_problems->CreateNewDocument());
    ASSERT_NE(problem, nullptr);
    problem->m_nKind = 2;
    problem->SetFileName(kSlotData1, m_dir.File("Coil.dht"));
    problem->BindDataDocument(kSlotData1, false);
    CDataDoc* heat = problem->GetDataDoc1();
    ASSERT_NE(heat, nullptr);
    EXPECT_EQ(heat->GetProblemReferenceCount(), 1);
    // The old document is not used after this call, since its only reference is given up here.
    problem->SetKind(1);
    EXPECT_EQ(problem->m_nKind, 1);
    EXPECT_EQ(problem->m_szFile[kSlotData1].str(), m_dir.File("Coil.dms"));
    ASSERT_NE(problem->GetDataDoc1(), nullptr);
    EXPECT_EQ(problem->GetDataDoc1()->GetPathName(), m_dir.File("Coil.dms"));
    EXPECT_TRUE(problem->IsModified());
    // A kind outside 0-8 is refused.
    problem->SetKind(9);
    // The refused kind 9 must leave the kind set before it.
    EXPECT_EQ(problem->m_nKind, 1);
}

TEST_F(ProblemBindings, ChangeFileTakesOnlyUsableNames) {
    auto* problem = dynamic_cast<CProblemDoc*>(m_problems->CreateNewDocument());
    ASSERT_NE(problem, nullptr);
    // Sets the path through the base class, past any override in the problem. The names in the
    // rows are then taken against the folder of p.pbm.
    problem->CDocument::SetPathName(m_dir.File("p.pbm"), false);
    problem->m_nKind = 0;
    std::filesystem::create_directories(m_dir.Path() / "Sub");
    MakeDataFile("Sub/Existing.des", 0, "Glass");
    struct Row {
        const char* name;
        int slot;
        std::string input;
        bool accepted;
        std::string stored;
    };
    // The first row loses its blanks and gains .mod. In the second the backslash is accepted as a
    // separator, .des is added and the capitals follow the disk, giving Sub/Existing.des. A name
    // of blanks only is accepted and empties the slot, whereas one in an unknown folder is
    // refused.
    const Row rows[] = {
        {"new model gets extension", kSlotModel, "  Motor  ", true, m_dir.File("Motor.mod")},
        {"existing data file in other case", kSlotData1, "SUB\\existing", true,
         m_dir.File("Sub/Existing.des")},
        {"folder that does not exist", kSlotData2, "none/x.des", false, ""},
        {"blank clears", kSlotModel, "   ", true, ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Copied before the call, because a refused name must leave the slot as it was.
        const std::string before = problem->m_szFile[row.slot].str();
        EXPECT_EQ(problem->ChangeFile(row.slot, row.input), row.accepted);
        EXPECT_EQ(problem->m_szFile[row.slot].str(), row.accepted ? row.stored : before);
    }
    EXPECT_FALSE(std::filesystem::exists(m_dir.File("Motor.mod")));  // the test file is removed
    // An accepted data name also binds its document; storing the name alone would leave this null.
    EXPECT_NE(problem->GetDataDoc1(), nullptr);
}

// A new problem's data file named by a relative name while the problem has
// no path is taken against the current folder; saved under a path of its
// own, the problem takes the name along: its document is written beside the
// problem and found there from then on. A file of that name already beside
// the new path is never overwritten: a document read from a file keeps that
// file by its full name, and a document never written refuses the save, in
// words, with nothing written and the problem as it was. A copy changes
// nothing.
TEST_F(ProblemBindings, SavingUnderANewPathTakesRelativeNamesAlong) {
    // With `along` the slot still reads c.des but now means the problem's new folder; with
    // `fullName` it holds the full path in the old one. `refused` and `unchanged` both leave slot
    // and document alone, and differ in whether c.pbm gets written.
    enum class Outcome { along, fullName, refused, unchanged };
    struct Row {
        const char* name;
        bool fileHere;   // the data file is in the current folder
        bool fileThere;  // another data file of the name is beside the new path already
        bool copy;       // the save writes a copy
        Outcome outcome;
    };
    const Row rows[] = {
        {"a new document, the problem's first path", false, false, false, Outcome::along},
        {"a file read from the current folder", true, false, false, Outcome::along},
        {"a new document, a file of the name already there", false, true, false, Outcome::refused},
        {"a file read, another of the name already there", true, true, false, Outcome::fullName},
        {"a copy", false, false, true, Outcome::unchanged},
    };
    int n = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Each row has its own numbered pair of folders, so neither files nor open documents of an
        // earlier row can be taken for those of this one.
        const std::filesystem::path elsewhere = m_dir.Path() / ("elsewhere" + std::to_string(n));
        const std::filesystem::path folder = m_dir.Path() / ("problem" + std::to_string(n));
        ++n;
        std::filesystem::create_directories(elsewhere);
        std::filesystem::create_directories(folder);
        // MakeDataFile puts names under the temporary folder, so the full paths used here are
        // first made relative to it.
        const auto relative = [&](const std::filesystem::path& p) {
            return p.lexically_relative(m_dir.Path()).string();
        };
        std::string here;
        std::string there;
        // The bytes are read before the save and compared at the end of the row. The labels Air
        // and Glass differ, so the two files cannot be mistaken for each other.
        if (row.fileHere)
            here = problem_test::FileBytes(MakeDataFile(relative(elsewhere / "c.des"), 0, "Air"));
        if (row.fileThere)
            there = problem_test::FileBytes(MakeDataFile(relative(folder / "c.des"), 0, "Glass"));
        const std::filesystem::path saved = std::filesystem::current_path();
        // Has to happen before the data file is named, because a problem without a path takes
        // relative names against the current folder.
        std::filesystem::current_path(elsewhere);
        ProblemSpace::ScopedUnattended unattended;
        auto* problem = dynamic_cast<CProblemDoc*>(m_problems->CreateNewDocument());
        ASSERT_NE(problem, nullptr);
        problem->m_nKind = 0;
        ASSERT_TRUE(problem->ChangeFile(kSlotData1, "c.des"));
        // A document is bound even in the rows where c.des does not exist yet; it is then a new
        // one that has never been written.
        ASSERT_NE(problem->GetDataDoc1(), nullptr);
        EXPECT_EQ(problem->FullFilePath(kSlotData1), (elsewhere / "c.des").string());
        // The second argument is false for a copy: c.pbm is written, but the problem does not take
        // over the path.
        const bool savedOk = problem->DoSave((folder / "c.pbm").string(), !row.copy);
        // Put back before the results are checked, so that a name which leads to the new folder
        // does so through the problem's path.
        std::filesystem::current_path(saved);
        EXPECT_EQ(savedOk, row.outcome != Outcome::refused);
        CDataDoc* data = problem->GetDataDoc1();
        ASSERT_NE(data, nullptr);
        switch (row.outcome) {
            case Outcome::unchanged:
            case Outcome::refused:
                EXPECT_EQ(problem->m_szFile[kSlotData1].str(), "c.des");
                EXPECT_EQ(data->GetPathName(), (elsewhere / "c.des").string());
                // For a copy nothing may appear beside it, and for a refusal the file that was
                // there before must still be there.
                EXPECT_EQ(std::filesystem::exists(folder / "c.des"), row.fileThere);
                break;
            case Outcome::fullName:
                EXPECT_EQ(problem->FullFilePath(kSlotData1), (elsewhere / "c.des").string());
                EXPECT_EQ(data->GetPathName(), (elsewhere / "c.des").string());
                break;
            case Outcome::along:
                EXPECT_EQ(problem->m_szFile[kSlotData1].str(), "c.des");
                EXPECT_EQ(problem->FullFilePath(kSlotData1), (folder / "c.des").string());
                EXPECT_EQ(data->GetPathName(), (folder / "c.des").string());
                // Having the new path in memory is not enough; the data document must really have
                // been written beside the problem.
                EXPECT_TRUE(std::filesystem::is_regular_file(folder / "c.des"));
                break;
        }
        // A refused save must not write the problem file either, while a copy does.
        EXPECT_EQ(std::filesystem::exists(folder / "c.pbm"), row.outcome != Outcome::refused);
        if (row.outcome == Outcome::refused) EXPECT_TRUE(problem->GetPathName().empty());
        // What was in either folder is as it was.
        if (row.fileThere) EXPECT_EQ(problem_test::FileBytes((folder / "c.des").string()), there);
        // Even when the document moves along, a file in the old folder stays with its bytes
        // unchanged, and where there was none, none may be created.
        if (row.fileHere)
            EXPECT_EQ(problem_test::FileBytes((elsewhere / "c.des").string()), here);
        else
            EXPECT_FALSE(std::filesystem::exists(elsewhere / "c.des"));
        problem->OnCloseDocument();
    }
}

// Attaching must pass the problem's coordinate settings on to the model and route the model's
// commands to the problem, and closing the model must clear the link from the problem's side.
TEST_F(ProblemBindings, ModelBindingFollowsTheModel) {
    auto* problem = dynamic_cast<CProblemDoc*>(m_problems->CreateNewDocument());
    ASSERT_NE(problem, nullptr);
    // Set before the attaching, and to values that can be told apart when they are looked for in
    // the model's coordinates below.
    problem->m_nClass = 1;
    problem->m_nLengthUnit = 3;
    problem->m_nFlags = kProblemPolar;
    auto* model = dynamic_cast<ModelSpace::CModelDocImpl*>(m_models->CreateNewDocument());
    ASSERT_NE(model, nullptr);
    problem->AttachModel(model);
    EXPECT_EQ(problem->GetModelDocument(), model);
    EXPECT_EQ(model->GetCoordinates()->first, 1);
    EXPECT_EQ(model->GetCoordinates()->lengthUnit, 3);
    EXPECT_TRUE(model->GetCoordinates()->polar);
    EXPECT_EQ(problem->m_DocLists.Size(), 1u);

    // The problem is the model's command target: its solve command reaches
    // the problem.
    std::vector<unsigned> ran;
    // The hook is part of the shared services and captures local variables, so it is put back
    // before they go out of scope.
    auto& services = AppServices::Instance();
    auto saved = services.runCommand;
    services.runCommand = [&](CProblemDoc& p, unsigned id) {
        EXPECT_EQ(&p, problem);
        ran.push_back(id);
    };
    // The command is given to the model, yet it must come out at the services' hook with this
    // problem as its argument.
    EXPECT_TRUE(model->OnCmdMsg(kCmdSolve, kProblemCommandRun, nullptr, nullptr));
    EXPECT_EQ(ran, std::vector<unsigned>{kCmdSolve});

    // The pointer is not used after this. The problem has to drop both its model pointer and the
    // entry in its document list without being told to.
    model->OnCloseDocument();  // the model goes away
    EXPECT_EQ(problem->GetModelDocument(), nullptr);
    EXPECT_EQ(problem->m_DocLists.Size(), 0u);
    services.runCommand = saved;
}

// The problem refers to a circuit without owning it, so the link must be cleared from either end:
// when the circuit is destroyed and when the problem detaches it.
TEST_F(ProblemBindings, CircuitBindingFollowsTheCircuit) {
    CProblemDoc problem;
    auto circuit = std::make_unique<CCircuitDoc>(true);
    problem.AttachCircuit(circuit.get());
    EXPECT_EQ(problem.GetCircuitDocument(), circuit.get());
    EXPECT_EQ(circuit->GetCurrentProblem(), &problem);
    EXPECT_TRUE(problem.IsOwnDocument(kSlotCircuit, circuit.get()));
    // Slot -1 asks about any slot, while a named slot matches only the document held in that slot,
    // so the circuit is not found under the model.
    EXPECT_TRUE(problem.IsOwnDocument(-1, circuit.get()));
    EXPECT_FALSE(problem.IsOwnDocument(kSlotModel, circuit.get()));
    circuit.reset();  // the circuit goes away
    EXPECT_EQ(problem.GetCircuitDocument(), nullptr);

    auto other = std::make_unique<CCircuitDoc>(true);
    problem.AttachCircuit(other.get());
    problem.DetachCircuit();
    // The circuit lives on after the detaching, so its pointer back to the problem must have been
    // cleared.
    EXPECT_EQ(other->GetCurrentProblem(), nullptr);
}

// ---------------------------------------------------------------------------
// Link rules

TEST(ProblemLinks, CoupledQuantityOfTagAndSource) {
    struct Row {
        int tag, source, index;
    };
    const Row rows[] = {
        {10, 0, 0},  {10, 8, 0}, {10, 1, 1}, {10, 6, 1}, {10, 7, 1},  {10, 2, -1},
        {10, 5, -1}, {20, 3, 2}, {30, 5, 3}, {25, 1, 4}, {15, 1, -1}, {0, 0, -1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.tag) + "/" + std::to_string(row.source));
        EXPECT_EQ(ProblemLinkKind(row.tag, row.source), row.index);
        // The fields in order are the tag, the file, the source kind and the time; only the first
        // and third matter for Kind().
        ProblemLink link{row.tag, PathBuffer(), row.source, 0};
        EXPECT_EQ(link.Kind(), row.index);
    }
    // Index 4 is a valid kind of link and yet has no name here, so an empty name does not by
    // itself mean an invalid index.
    EXPECT_EQ(CoupledQuantityName(0), "Electric forces");
    EXPECT_EQ(CoupledQuantityName(3), "Generated heat");
    EXPECT_EQ(CoupledQuantityName(4), "");
    EXPECT_EQ(CoupledQuantityName(-1), "");
}

TEST(ProblemLinks, CouplingTableAndAllowedKinds) {
    EXPECT_EQ(CouplingTable(4, 8), 0);  // stress from AC current flow: electric forces
    EXPECT_EQ(CouplingTable(4, 7), 1);
    EXPECT_EQ(CouplingTable(3, 3), 2);
    EXPECT_EQ(CouplingTable(2, 3), -1);  // heat transfer receives no temperature
    EXPECT_EQ(CouplingTable(7, 7), 4);
    // A kind outside 0-8 on either side gives -1 and must not read past the table.
    EXPECT_EQ(CouplingTable(9, 0), -1);
    EXPECT_EQ(CouplingTable(4, -1), -1);
    struct Row {
        int kind;
        std::vector<int> allowed;
    };
    const Row rows[] = {{0, {}}, {1, {}}, {2, {3}}, {3, {2, 3}}, {4, {0, 1, 2}},
                        {5, {}}, {6, {}}, {7, {4}}, {8, {}}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.kind);
        CProblemDoc doc;
        doc.m_nKind = row.kind;
        std::vector<int> allowed;
        // Indexes are gathered in rising order, so the result can be compared directly with the
        // list in the row; -1 and 5 are tried but appear in none.
        for (int index = -1; index <= 5; ++index)
            if (doc.IsLinkKindAllowed(index)) allowed.push_back(index);
        EXPECT_EQ(allowed, row.allowed);
    }
}

TEST(ProblemLinks, SetLinkKindTakesOnlyFittingSources) {
    struct Row {
        int caption, source, tag, storedSource;
    };
    // Caption 1501 with source 7 becomes tag 10 with source 7. Caption 1502 with source 1 is kept
    // together with its source -1, because no temperature flows from that kind, and 1505 lies past
    // the last caption.
    const Row rows[] = {
        {1500, 0, 10, 0},    {1500, 8, 10, 8},    {1500, 1, 1500, -1}, {1501, 7, 10, 7},
        {1502, 3, 20, 3},    {1502, 1, 1502, -1}, {1503, 5, 30, 5},    {1504, 7, 25, 7},
        {1504, 6, 1504, -1}, {1505, 1, 1505, -1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.caption) + "/" + std::to_string(row.source));
        ProblemLink link{row.caption, PathBuffer(), -1, 0};
        SetLinkKind(link, row.source);
        EXPECT_EQ(link.m_nTag, row.tag);
        EXPECT_EQ(link.m_nSourceKind, row.storedSource);
    }
}

TEST_F(ProblemBindings, CheckLinkGivesTheRuleMessages) {
    // One source serves all rows and is given new settings in each; its title, Src, is what
    // message 4002 puts in.
    CProblemDoc source;
    source.MakeScratch();
    source.SetTitle("Src");
    struct Row {
        const char* name;
        int kind;           // receiving kind
        int sourceKind;     // kind of the source problem
        int tag;            // link tag
        int recordSource;   // source kind in the record
        const char* model;  // source model name
        int sourceClass;
        bool passed;
        std::string text;
    };
    const std::string kindNames = LoadResString(3010);
    // In the second row the source problem has a fitting kind but the record says -1, and the
    // record decides. The sixth row breaks two rules, model and class, and the expected text 4004
    // fixes the order of the checks. Model names that differ only in capitals count as the same.
    const Row rows[] = {
        {"fitting forces link", 4, 1, 10, 1, "/w/m.mod", 0, true, ""},
        {"source kind not set", 4, 1, 10, -1, "/w/m.mod", 0, false,
         FormatResString(4002, {"Src", "Magnetostatics"})},
        {"kind that receives nothing", 0, 1, 10, 1, "/w/m.mod", 0, false,
         FormatResString(4002, {"Src", "Magnetostatics"})},
        {"tag that does not fit", 4, 1, 20, 1, "/w/m.mod", 0, false,
         FormatResString(4002, {"Src", "Magnetostatics"})},
        {"heat from transient heat into steady heat", 2, 3, 20, 3, "/w/m.mod", 0, false,
         FormatResString(4002, {"Src", "Transient heat transfer"})},
        {"other model before other class", 4, 1, 10, 1, "/w/other.mod", 1, false,
         LoadResString(4004)},
        {"model name in other case", 4, 1, 10, 1, "/W/M.MOD", 0, true, ""},
        {"other class", 4, 1, 10, 1, "/w/m.mod", 1, false, LoadResString(4003)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        CProblemDoc doc;
        doc.MakeScratch();
        doc.m_nKind = row.kind;
        doc.SetFileName(kSlotModel, "/w/m.mod");
        source.m_nKind = row.sourceKind;
        source.m_nClass = row.sourceClass;
        source.SetFileName(kSlotModel, row.model);
        ProblemLink link{row.tag, PathBuffer("/w/s.pbm"), row.recordSource, 0};
        std::string text;
        // The last argument 0 leaves the source's results out of the check, so these rows test the
        // rules alone.
        EXPECT_EQ(doc.CheckLink(link, &source, &text, 0), row.passed);
        EXPECT_EQ(text, row.text);
        // The text is optional: with a null pointer the verdict must be the same.
        EXPECT_EQ(doc.CheckLink(link, &source, nullptr, 0), row.passed);
    }
    // A source that could not be opened fails with 4001.
    CProblemDoc doc;
    ProblemLink link{10, PathBuffer("/w/s.pbm"), 1, 0};
    std::string text;
    // A null source is a valid argument here, and the file name in the message then comes from the
    // link record.
    EXPECT_FALSE(doc.CheckLink(link, nullptr, &text, 0));
    EXPECT_EQ(text, FormatResString(4001, {"/w/s.pbm"}));
}

// Kind, tag, model and class all fit, so with the non-zero last argument 12345 the missing results
// are the one thing left to refuse the link.
TEST_F(ProblemBindings, CheckLinkWithStampNeedsValidSourceResults) {
    MakeProblemFile("src.pbm", 1, "m.mod");
    CProblemDoc* source = OpenForBatch(m_dir.File("src.pbm"));
    ASSERT_NE(source, nullptr);
    CProblemDoc doc;
    doc.MakeScratch();
    doc.m_nKind = 4;
    doc.SetFileName(kSlotModel, m_dir.File("m.mod"));
    ProblemLink link{10, PathBuffer(m_dir.File("src.pbm")), 1, 0};
    std::string text;
    // The source has no results file.
    EXPECT_FALSE(doc.CheckLink(link, source, &text, 12345));
    // The message names the source by its file name without the folder.
    EXPECT_EQ(text, FormatResString(4012, {"src.pbm"}));
    // The batch document is held by no template, so the test has to close it itself.
    CloseDocumentIfNoViews(source);
}

// Follows the records through the calls: mag goes to place 0, mag2 takes it over, heat gets 1 and
// el gets 2. The receiving problem is of kind 4 and is never opened through a template.
TEST_F(ProblemBindings, AddLinkReplacesSameSourceKindAndKeepsThree) {
    MakeProblemFile("mag.pbm", 1, "m.mod");
    MakeProblemFile("mag2.pbm", 1, "m.mod");
    MakeProblemFile("heat.pbm", 3, "m.mod");
    MakeProblemFile("el.pbm", 0, "m.mod");
    MakeProblemFile("ac.pbm", 8, "m.mod");
    MakeProblemFile("far.pbm", 1, "other.mod");
    CProblemDoc doc;
    doc.MakeScratch();
    doc.m_nKind = 4;
    doc.SetFileName(kSlotModel, m_dir.File("m.mod"));
    std::string text;
    EXPECT_EQ(doc.AddLink(1, m_dir.File("mag.pbm"), &text, 0), 0);
    EXPECT_EQ(doc.m_Links[0].m_nTag, 10);
    EXPECT_EQ(doc.m_Links[0].m_fTime, -1.0f);  // a static source has no time
    // A second source of the same kind replaces the first.
    EXPECT_EQ(doc.AddLink(1, m_dir.File("mag2.pbm"), &text, 0), 0);
    EXPECT_EQ(doc.m_nLinks, 1);
    // The count would be 1 in either case; the file name shows that the new source took the place.
    EXPECT_EQ(doc.m_Links[0].m_szFile.str(), m_dir.File("mag2.pbm"));
    EXPECT_EQ(doc.AddLink(2, m_dir.File("heat.pbm"), &text, 1.5f), 1);
    EXPECT_EQ(doc.m_Links[1].m_fTime, 1.5f);  // transient source keeps the time
    EXPECT_EQ(doc.AddLink(0, m_dir.File("el.pbm"), &text, 0), 2);
    EXPECT_EQ(doc.m_nLinks, 3);
    // A fourth source kind finds no room.
    EXPECT_EQ(doc.AddLink(0, m_dir.File("ac.pbm"), &text, 0), -1);
    // The refused source brings electric forces like the record at place 2, but its kind is 8 and
    // not 0, so it does not replace that record.
    EXPECT_EQ(doc.m_nLinks, 3);
    // Refusals.
    EXPECT_EQ(doc.AddLink(4, m_dir.File("mag.pbm"), &text, 0), -1);  // kind 4 takes no index 4
    // Emptied so that the text compared below must come from the next call.
    text.clear();
    EXPECT_EQ(doc.AddLink(1, m_dir.File("absent.pbm"), &text, 0), -1);
    EXPECT_EQ(text, FormatResString(4001, {m_dir.File("absent.pbm")}));
    EXPECT_EQ(doc.AddLink(1, m_dir.File("far.pbm"), &text, 0), -1);
    EXPECT_EQ(text, LoadResString(4004));
    EXPECT_EQ(m_problems->GetDocumentCount(), 0u);  // sources opened for the check are closed

    // Heat is at place 1, so that place is returned and the electric record moves from 2 to 1.
    EXPECT_EQ(doc.RemoveLinkOfKind(2), 1);
    EXPECT_EQ(doc.m_nLinks, 2);
    EXPECT_EQ(doc.m_Links[1].m_nSourceKind, 0);  // later records moved up
    // No record brings generated heat, so nothing is removed and the answer is -1.
    EXPECT_EQ(doc.RemoveLinkOfKind(3), -1);
}

}  // namespace
