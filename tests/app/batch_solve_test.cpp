// The batch solve: the dialog over the open problems, the saves before
// solving (one question, a failed save ending the batch), the unattended
// solves and the report of what failed.

#include "app/batch_solve.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "app/calvora_app.h"
#include "app/single_instance.h"
#include "data/data_doc.h"
#include "examples/example_set.h"
#include "model/model_doc.h"
#include "platform/doc_template.h"
#include "platform/message_box.h"
#include "platform/resources.h"
#include "platform/win/input_sim.h"
#include "platform/win/win_app.h"
#include "problem/app_services.h"
#include "problem/problem_doc.h"
#include "tests/temp_dir.h"
#include "tests/win/modal_script.h"

namespace {

using test_support::ModalScript;
using test_support::TempDir;

// Records every message box and answers from a script (OK when it runs out).
class MessageLog {
  public:
    MessageLog()
        : m_scope([this](const std::string& text, unsigned style) {
              m_texts.push_back(text);
              m_styles.push_back(style);
              if (m_answers.empty()) return kIdOk;
              const int answer = m_answers.front();
              m_answers.erase(m_answers.begin());
              return answer;
          }) {}
    void Answer(std::vector<int> answers) { m_answers = std::move(answers); }
    const std::vector<std::string>& Texts() const { return m_texts; }
    int Count(unsigned id) const {
        const std::string text = LoadResString(id);
        int n = 0;
        for (const std::string& t : m_texts)
            if (t.rfind(text.substr(0, 20), 0) == 0) ++n;
        return n;
    }

  private:
    std::vector<std::string> m_texts;
    std::vector<unsigned> m_styles;
    std::vector<int> m_answers;
    ScopedMessageBoxPresenter m_scope;
};

class BatchSolveTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(WinApp::EnsureStarted());
        m_app.InstallServices();
        ASSERT_TRUE(m_frame.CreateEx(0, kCustomWindowClass, "Main", WS_OVERLAPPED,
                                     CRect(0, 0, 600, 400), nullptr, 0));
    }
    void TearDown() override {
        m_app.ExitInstance();
        m_frame.DestroyWindow();
        WinApp::PumpUntilIdle();
    }

    // A small parallel-plate problem in folder `name`, opened in the
    // problem template.
    CProblemDoc* Open(const std::string& name) {
        const Examples::Example* plate = Examples::FindExample("parallel_plate");
        const std::string folder = m_dir.File(name);
        std::filesystem::create_directories(folder);
        plate->Build(folder, 0.0025);
        auto* problem = dynamic_cast<CProblemDoc*>(
            m_app.GetProblemTemplate()->OpenDocumentFile(plate->ProblemPath(folder), false));
        EXPECT_NE(problem, nullptr);
        if (problem != nullptr) {
            EXPECT_NE(problem->GetDataDoc1(), nullptr);
        }
        return problem;
    }
    std::string Results(const std::string& name) const {
        return m_dir.File(name + "/parallel_plate.res");
    }
    bool Solved(const std::string& name) const { return std::filesystem::exists(Results(name)); }
    std::string DataPath(const std::string& name) const {
        return m_dir.File(name + "/parallel_plate.des");
    }

    // Runs the command, working the dialog with `steps` (given the dialog).
    BatchOutcome RunWithDialog(std::function<void(CBatchSolve&)> steps) {
        ModalScript::Run({[&] {
            CBatchSolve* dialog = nullptr;
            for (HWND hwnd : TopLevelWindows())
                if (auto* d = dynamic_cast<CBatchSolve*>(CWnd::FromHandlePermanent(hwnd)))
                    dialog = d;
            ASSERT_NE(dialog, nullptr);
            steps(*dialog);
        }});
        return RunBatchSolve(m_app.GetProblemTemplate(), &m_frame);
    }

    TempDir m_dir;
    CCalvoraApp m_app;
    CWnd m_frame;
};

TEST_F(BatchSolveTest, TheDialogOffersEveryOpenProblemTickedAndSolvesTheTickedOnes) {
    MessageLog log;
    EXPECT_FALSE(IsBatchSolveEnabled(m_app.GetProblemTemplate()));
    CProblemDoc* a = Open("a");
    CProblemDoc* b = Open("b");
    CProblemDoc* c = Open("c");
    EXPECT_TRUE(IsBatchSolveEnabled(m_app.GetProblemTemplate()));

    const BatchOutcome outcome = RunWithDialog([&](CBatchSolve& dialog) {
        CCheckListBox& list = dialog.m_listProblems;
        ASSERT_EQ(list.GetCount(), 3);
        const CProblemDoc* expected[] = {a, b, c};
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(list.GetItemData(i), reinterpret_cast<std::uintptr_t>(expected[i]));
            EXPECT_EQ(list.GetText(i), expected[i]->GetTitle());
            EXPECT_EQ(list.GetCheck(i), 1);
        }
        // The user unticks the second problem with a click on its box, and
        // ticks and unticks the third from the keyboard.
        const CRect box = list.GetCheckBoxRect(1);
        InputSim::Click(&list, CPoint((box.left + box.right) / 2, (box.top + box.bottom) / 2));
        EXPECT_EQ(list.GetCheck(1), 0);
        InputSim::Click(&list, CPoint(100, list.GetItemHeight() * 2 + 2));
        EXPECT_EQ(list.GetCurSel(), 2);
        EXPECT_EQ(list.GetCheck(2), 1);  // a click on the text only selects
        list.SendMessage(WM_KEYDOWN, VK_SPACE);
        list.SendMessage(WM_KEYDOWN, VK_SPACE);
        EXPECT_EQ(list.GetCheck(2), 1);
        dialog.SendMessage(WM_COMMAND, IDOK);
    });
    EXPECT_EQ(outcome.status, BatchOutcome::Status::kSolved);
    EXPECT_EQ(outcome.solved, 2);
    EXPECT_TRUE(outcome.failed.empty());
    EXPECT_TRUE(Solved("a"));
    EXPECT_FALSE(Solved("b"));
    EXPECT_TRUE(Solved("c"));
    // The batch's silence was for its own solves only.
    for (CProblemDoc* p : {a, b, c}) EXPECT_FALSE(p->m_bNoSolveNotice.load());
    // Nothing was modified: nothing was asked; the quiet flag is back.
    EXPECT_TRUE(log.Texts().empty());
    EXPECT_FALSE(ProblemSpace::AppServices::Instance().IsUnattended());
    EXPECT_FALSE(IsMessageBoxQuiet());
}

TEST_F(BatchSolveTest, CancelOrNothingTickedSolvesNothingAndAsksNothing) {
    MessageLog log;
    CProblemDoc* a = Open("a");
    Open("b");
    a->GetDataDoc1()->SetModifiedFlag(true);
    struct Row {
        const char* name;
        std::function<void(CBatchSolve&)> steps;
    };
    const Row rows[] = {
        {"cancel", [](CBatchSolve& d) { d.SendMessage(WM_COMMAND, IDCANCEL); }},
        {"every problem unticked",
         [](CBatchSolve& d) {
             for (int i = 0; i < d.m_listProblems.GetCount(); ++i) d.m_listProblems.SetCheck(i, 0);
             d.SendMessage(WM_COMMAND, IDOK);
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const BatchOutcome outcome = RunWithDialog(row.steps);
        EXPECT_EQ(outcome.status, BatchOutcome::Status::kCancelled);
        EXPECT_EQ(outcome.solved, 0);
        EXPECT_FALSE(Solved("a"));
        EXPECT_FALSE(Solved("b"));
        EXPECT_TRUE(log.Texts().empty());
        EXPECT_TRUE(a->GetDataDoc1()->IsModified());
    }
}

TEST_F(BatchSolveTest, ModifiedDocumentsAreSavedAfterOneQuestion) {
    CProblemDoc* a = Open("a");
    CProblemDoc* b = Open("b");
    struct Row {
        const char* name;
        int answer;
        bool saved;
    };
    const Row rows[] = {
        {"OK saves every modified document", kIdOk, true},
        {"Cancel saves none and solves from the files", kIdCancel, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        for (const char* name : {"a", "b"}) std::filesystem::remove(Results(name));
        for (CProblemDoc* p : {a, b}) p->GetDataDoc1()->SetModifiedFlag(true);
        // The data files are replaced by markers: a save writes them again.
        for (const char* name : {"a", "b"})
            std::filesystem::copy_file(DataPath(name), DataPath(name) + ".orig",
                                       std::filesystem::copy_options::overwrite_existing);
        MessageLog log;
        log.Answer({row.answer});
        const BatchOutcome outcome = SolveProblemsInBatch({a, b});
        EXPECT_EQ(outcome.status, BatchOutcome::Status::kSolved);
        EXPECT_EQ(outcome.solved, 2);
        // One question for the whole batch.
        ASSERT_EQ(log.Texts().size(), 1u);
        EXPECT_EQ(log.Texts()[0], LoadResString(kMsgBatchSaveFirst));
        for (CProblemDoc* p : {a, b}) EXPECT_EQ(p->GetDataDoc1()->IsModified(), !row.saved);
        EXPECT_TRUE(Solved("a"));
        EXPECT_TRUE(Solved("b"));
    }
}

TEST_F(BatchSolveTest, TheBatchStopsAtTheFirstFailedSave) {
    CProblemDoc* a = Open("a");
    CProblemDoc* b = Open("b");
    CProblemDoc* c = Open("c");
    // The second problem's model cannot be written where it says; its data
    // document, saved after the model, and those of the first and third
    // problems are modified too.
    b->LoadModel();
    ModelSpace::CModelDoc* model = b->GetModelDocument();
    ASSERT_NE(model, nullptr);
    for (CProblemDoc* p : {a, b, c}) p->GetDataDoc1()->SetModifiedFlag(true);
    model->SetModifiedFlag(true);
    const std::string nowhere = m_dir.File("missing-folder/parallel_plate.mod");
    model->SetPathName(nowhere, false);

    MessageLog log;
    log.Answer({kIdOk, kIdOk});
    const BatchOutcome outcome = SolveProblemsInBatch({a, b, c});
    EXPECT_EQ(outcome.status, BatchOutcome::Status::kSaveFailed);
    EXPECT_EQ(outcome.solved, 0);
    ASSERT_EQ(log.Texts().size(), 2u);
    EXPECT_EQ(log.Texts()[0], LoadResString(kMsgBatchSaveFirst));
    EXPECT_EQ(log.Texts()[1], FormatResString(kMsgBatchSaveFailed, {nowhere}));
    // The first problem was saved before the failure; nothing after it was,
    // not even the failing problem's own data document.
    EXPECT_FALSE(a->GetDataDoc1()->IsModified());
    EXPECT_TRUE(model->IsModified());
    EXPECT_TRUE(b->GetDataDoc1()->IsModified());
    EXPECT_TRUE(c->GetDataDoc1()->IsModified());
    EXPECT_FALSE(std::filesystem::exists(nowhere));
    // Nothing was solved.
    for (const char* name : {"a", "b", "c"}) EXPECT_FALSE(Solved(name)) << name;
}

TEST_F(BatchSolveTest, AFailedSolveDoesNotStopTheOthersAndIsReported) {
    CProblemDoc* a = Open("a");
    CProblemDoc* b = Open("b");
    CProblemDoc* c = Open("c");
    // The second problem loses its model file.
    std::filesystem::remove(m_dir.File("b/parallel_plate.mod"));
    MessageLog log;
    const BatchOutcome outcome = SolveProblemsInBatch({a, b, c});
    EXPECT_FALSE(ScopedShellBusy::IsBusy());
    EXPECT_EQ(outcome.status, BatchOutcome::Status::kSolved);
    EXPECT_EQ(outcome.solved, 2);
    ASSERT_EQ(outcome.failed.size(), 1u);
    EXPECT_EQ(outcome.failed[0].first, b->GetTitle());
    EXPECT_FALSE(outcome.failed[0].second.empty());
    EXPECT_TRUE(Solved("a"));
    EXPECT_FALSE(Solved("b"));
    EXPECT_TRUE(Solved("c"));
    // One message after the batch names the failure; none during it.
    ASSERT_EQ(log.Texts().size(), 1u);
    EXPECT_NE(log.Texts()[0].find("1 of the 3 problems"), std::string::npos) << log.Texts()[0];
    EXPECT_NE(log.Texts()[0].find(outcome.failed[0].second), std::string::npos);
}

}  // namespace
