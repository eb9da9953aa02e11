// The adaptive refinement settings dialog worked through its controls: what
// it shows for a problem, the choice that enables the step fields, the
// checked step counts and node limit, OK and Cancel; its context read from
// a solved and an unsolved copy of the coaxial example; and the adaptive
// solve command asking through the dialog start-up installs.

#include "problem/views/refine_settings_dialog.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/calvora_app.h"
#include "model/model_file.h"
#include "platform/file.h"
#include "platform/message_box.h"
#include "platform/resources.h"
#include "platform/win/input_sim.h"
#include "platform/win/win_app.h"
#include "problem/problem_doc.h"
#include "tests/temp_dir.h"
#include "tests/win/modal_script.h"

namespace {

namespace fs = std::filesystem;
using ProblemSpace::CRefineDialog;
using ProblemSpace::RefineDialogContext;
using ProblemSpace::RefineSettings;

// The path climbs out of the fixtures directory to the shipped example. Tests copy files from here
// into a temporary directory, because solving and deleting results would otherwise change the
// example itself.
const std::string kCoaxialDir = std::string(CALVORA_FIXTURES_DIR) + "/../../examples/coaxial";

// Fixture for driving the real dialog through window messages and simulated input. The static
// helpers find controls through the focused window, so they work only inside a script step, while
// the dialog is open.
class RefineSettingsDialogTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The final 0 keeps a platform already chosen in the environment, so a developer can watch
        // the dialogs on screen. It has to come before EnsureStarted, since Qt reads the variable
        // at start-up.
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        ASSERT_TRUE(WinApp::EnsureStarted());
    }
    // Handles messages still queued by a closed dialog now, so that they do not arrive during the
    // next test.
    void TearDown() override { WinApp::PumpUntilIdle(); }

    // Climbs from the focused control through its parents to the top-level window. The result is
    // null when nothing has the focus, and Item dereferences it unchecked.
    static CWnd* Dialog() {
        CWnd* w = CWnd::GetFocus();
        while (w != nullptr && w->GetParent() != nullptr) w = w->GetParent();
        return w;
    }
    static CWnd* Item(int id) { return Dialog()->GetDlgItem(id); }
    static std::string Text(int id) { return Item(id)->GetWindowText(); }
    static bool Enabled(int id) { return Item(id)->IsWindowEnabled(); }
    static bool Checked(int id) { return Item(id)->SendMessage(BM_GETCHECK) == BST_CHECKED; }
    // Selecting from 0 to -1 marks the whole text, so the typed characters replace the old value.
    // Without it, typing "5" into a field showing "1" could give "15" or "51".
    static void Type(int id, const std::string& text) {
        CWnd* edit = Item(id);
        edit->SetFocus();
        edit->SendMessage(EM_SETSEL, 0, -1);
        InputSim::TypeText(edit, text);
    }
    static void Click(int id) { Item(id)->SendMessage(BM_CLICK); }

    std::vector<std::string> boxes;
    // Records each message box and answers OK at once, so a refusal does not wait for a user. The
    // lambda writes to boxes, which is declared first and therefore outlives the presenter.
    ScopedMessageBoxPresenter presenter{[this](const std::string& text, unsigned) {
        boxes.push_back(text);
        return kIdOk;
    }};
};

RefineSettings Settings(int minPasses, int maxPasses, long target, bool refine) {
    RefineSettings s;
    s.minPasses = minPasses;
    s.maxPasses = maxPasses;
    s.targetNodes = target;
    s.refine = refine;
    return s;
}

TEST_F(RefineSettingsDialogTest, ShowsTheProblemTheCountsAndTheProposedLimit) {
    struct Row {
        const char* name;
        RefineSettings settings;
        RefineDialogContext context;
        unsigned prompt;
        const char* nodes;
        const char* limit;
        bool offEnabled;
        bool onChecked;
    };
    // The proposed limit comes from the context's node count and not from targetNodes: 1234 nodes
    // give 3 * 1234 = 3702, shown as 3700, although the settings hold 4936. In the last row the
    // settings say no refinement, but the context does not allow that choice, so "on" is checked.
    const Row rows[] = {
        {"results current, refinement on",
         Settings(1, 1, 4936, true),
         {"coaxial.pbm", 1234, true},
         CRefineDialog::kIdsPromptCurrent,
         "1234",
         "3700",
         true,
         true},
        {"results current, refinement off",
         Settings(2, 7, 0, false),
         {"two.pbm", 33334, true},
         CRefineDialog::kIdsPromptCurrent,
         "33334",
         "100000",
         true,
         false},
        {"results not current: refinement is forced on",
         Settings(1, 1, 0, false),
         {"new.pbm", 0, false},
         CRefineDialog::kIdsPromptNotCurrent,
         "0",
         "0",
         false,
         true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The script step fills these while the dialog is open. The controls can't be asked once
        // the dialog call has returned, so the comparisons below use the copies.
        std::string prompt, nodes, limit, minText, maxText;
        bool offEnabled = false, onChecked = false, stepsEnabled = false;
        int ranges[2][2] = {};
        // The script is handed over before the dialog is opened, because RunRefineSettingsDialog
        // returns only after the dialog has closed.
        test_support::ModalScript::Run({[&] {
            prompt = Text(CRefineDialog::kPromptId);
            nodes = Text(CRefineDialog::kNodeCountId);
            limit = Text(CRefineDialog::kNodeLimitId);
            minText = Text(CRefineDialog::kMinStepsId);
            maxText = Text(CRefineDialog::kMaxStepsId);
            offEnabled = Enabled(CRefineDialog::kOffId);
            onChecked = Checked(CRefineDialog::kOnId);
            // Joined with "and", so a single disabled control makes it false. The expected value
            // equals onChecked, as the step fields follow the refinement choice.
            stepsEnabled =
                Enabled(CRefineDialog::kStepGroupId) && Enabled(CRefineDialog::kMinStepsId) &&
                Enabled(CRefineDialog::kMaxSpinId) && Enabled(CRefineDialog::kNodeLimitId);
            const int spins[2] = {CRefineDialog::kMinSpinId, CRefineDialog::kMaxSpinId};
            // UDM_GETRANGE32 writes the lower bound through the first pointer and the upper bound
            // through the second.
            for (int i = 0; i < 2; ++i)
                Item(spins[i])->SendMessage(UDM_GETRANGE32, reinterpret_cast<WPARAM>(&ranges[i][0]),
                                            reinterpret_cast<LPARAM>(&ranges[i][1]));
            Click(IDCANCEL);
        }});
        RefineSettings settings = row.settings;
        EXPECT_FALSE(ProblemSpace::RunRefineSettingsDialog(settings, row.context));
        EXPECT_EQ(prompt, FormatResString(row.prompt, {row.context.problemTitle}));
        // The comparison above takes both sides from the same resource, so it would still hold if
        // the text lost its placeholder. This check makes sure the title really appears.
        EXPECT_NE(prompt.find(row.context.problemTitle), std::string::npos);
        EXPECT_EQ(nodes, row.nodes);
        EXPECT_EQ(limit, row.limit);
        EXPECT_EQ(minText, std::to_string(row.settings.minPasses));
        EXPECT_EQ(maxText, std::to_string(row.settings.maxPasses));
        EXPECT_EQ(offEnabled, row.offEnabled);
        EXPECT_EQ(onChecked, row.onChecked);
        EXPECT_EQ(stepsEnabled, row.onChecked);
        for (const auto& range : ranges) {
            EXPECT_EQ(range[0], 1);
            EXPECT_EQ(range[1], 10);
        }
        // Cancel changes nothing.
        EXPECT_EQ(settings.minPasses, row.settings.minPasses);
        EXPECT_EQ(settings.maxPasses, row.settings.maxPasses);
        EXPECT_EQ(settings.targetNodes, row.settings.targetNodes);
        EXPECT_EQ(settings.refine, row.settings.refine);
    }
    EXPECT_FALSE(LoadResString(CRefineDialog::kIdsPromptNotCurrent).empty());
    EXPECT_TRUE(boxes.empty());
}

TEST_F(RefineSettingsDialogTest, OkTakesCheckedValuesAndRefusedOnesKeepTheDialogOpen) {
    struct Row {
        const char* name;
        const char* minSteps;
        const char* maxSteps;
        const char* limit;
        const char* refusal;  // null: accepted
        int focus;            // the field that keeps the focus after a refusal
    };
    // The lower bound for the maximum is the minimum just typed, so 4 and 3 are refused with
    // "between 4 and 10". With 11 and 5 the minimum is reported first, and the maximum gets no box
    // of its own. The node limit has to be an integer but has no range, so -5 is accepted.
    const Row rows[] = {
        {"inside the ranges", "2", "5", "12000", nullptr, 0},
        {"equal counts", "10", "10", "1", nullptr, 0},
        {"a limit of zero or less", "1", "3", "-5", nullptr, 0},
        {"minimum zero", "0", "5", "100", "Please enter an integer between 1 and 10.",
         CRefineDialog::kMinStepsId},
        {"minimum eleven", "11", "5", "100", "Please enter an integer between 1 and 10.",
         CRefineDialog::kMinStepsId},
        {"maximum below the minimum", "4", "3", "100", "Please enter an integer between 4 and 10.",
         CRefineDialog::kMaxStepsId},
        {"maximum eleven", "1", "11", "100", "Please enter an integer between 1 and 10.",
         CRefineDialog::kMaxStepsId},
        {"limit not a number", "1", "2", "many", "Please enter an integer.",
         CRefineDialog::kNodeLimitId},
        {"step count not a number", "two", "2", "100", "Please enter an integer.",
         CRefineDialog::kMinStepsId},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        boxes.clear();
        const RefineSettings before = Settings(1, 1, 400, true);
        RefineSettings settings = before;
        bool stillOpen = false;
        int focus = 0;
        // The steps capture locals by reference and run inside the dialog call below, so these
        // locals must stay in scope until it returns.
        std::vector<std::function<void()>> steps = {[&] {
            Type(CRefineDialog::kMinStepsId, row.minSteps);
            Type(CRefineDialog::kMaxStepsId, row.maxSteps);
            Type(CRefineDialog::kNodeLimitId, row.limit);
            Click(IDOK);
        }};
        // Only a refusal leaves a dialog for a second step to look at. Escape then cancels it,
        // which ends the modal call and makes it return false.
        if (row.refusal != nullptr) {
            steps.push_back([&] {
                stillOpen = Dialog() != nullptr && Dialog()->IsWindowVisible();
                focus = CWnd::GetFocus() != nullptr ? CWnd::GetFocus()->GetDlgCtrlID() : 0;
                InputSim::PressKey(CWnd::GetFocus(), VK_ESCAPE);
            });
        }
        test_support::ModalScript::Run(std::move(steps));
        const bool ok = ProblemSpace::RunRefineSettingsDialog(
            settings, RefineDialogContext{"p.pbm", 100, true});
        if (row.refusal == nullptr) {
            EXPECT_TRUE(ok);
            EXPECT_TRUE(boxes.empty());
            EXPECT_EQ(settings.minPasses, std::stoi(row.minSteps));
            EXPECT_EQ(settings.maxPasses, std::stoi(row.maxSteps));
            EXPECT_EQ(settings.targetNodes, std::stol(row.limit));
            EXPECT_TRUE(settings.refine);
        } else {
            EXPECT_FALSE(ok);
            EXPECT_TRUE(stillOpen);
            EXPECT_EQ(focus, row.focus);
            // Comparing the whole list also proves that there was one box: checking stops at the
            // first bad field.
            EXPECT_EQ(boxes, std::vector<std::string>{row.refusal});
            // Values that passed before the refusal must not leak out. In the row with limit
            // "many" the maximum 2 is valid, yet maxPasses stays 1.
            EXPECT_EQ(settings.minPasses, before.minPasses);
            EXPECT_EQ(settings.maxPasses, before.maxPasses);
            EXPECT_EQ(settings.targetNodes, before.targetNodes);
        }
    }
}

TEST_F(RefineSettingsDialogTest, ChoosingNotToRefineDisablesAndSkipsTheStepFields) {
    RefineSettings settings = Settings(2, 3, 900, true);
    // Each flag starts as the opposite of what is expected, so a step that does not run makes the
    // test fail.
    bool enabledAfterOff = true, enabledAfterOn = false;
    test_support::ModalScript::Run({
        [&] {
            // A refused count left in a field, then refinement switched off.
            Type(CRefineDialog::kMinStepsId, "99");
            Click(CRefineDialog::kOffId);
        },
        [&] {
            // Joined with "or", so one control left enabled is enough to fail. The check after
            // switching back on uses "and" for the same reason.
            enabledAfterOff = Enabled(CRefineDialog::kMinStepsId) ||
                              Enabled(CRefineDialog::kNodeLimitId) ||
                              Enabled(CRefineDialog::kStepGroupId);
            Click(CRefineDialog::kOnId);
        },
        [&] {
            enabledAfterOn = Enabled(CRefineDialog::kMinStepsId) &&
                             Enabled(CRefineDialog::kNodeLimitId) &&
                             Enabled(CRefineDialog::kMaxSpinId);
            // Switches off again before OK. The 99 is still in the minimum field and would be
            // refused if OK checked it.
            Click(CRefineDialog::kOffId);
        },
        [&] { Click(IDOK); },
    });
    ASSERT_TRUE(
        ProblemSpace::RunRefineSettingsDialog(settings, RefineDialogContext{"p", 300, true}));
    EXPECT_FALSE(enabledAfterOff);
    EXPECT_TRUE(enabledAfterOn);
    EXPECT_FALSE(settings.refine);
    // The fields that were not taken keep the values the dialog opened with.
    EXPECT_EQ(settings.minPasses, 2);
    EXPECT_EQ(settings.maxPasses, 3);
    EXPECT_TRUE(boxes.empty());
}

TEST_F(RefineSettingsDialogTest, TheSpinControlsStepTheCountsWithinOneToTen) {
    RefineSettings settings = Settings(9, 9, 100, true);
    test_support::ModalScript::Run({[&] {
        for (int id : {CRefineDialog::kMinSpinId, CRefineDialog::kMaxSpinId}) {
            CWnd* spin = Item(id);
            CRect r;
            spin->GetClientRect(&r);
            // The maximum is clicked near the top edge of its spin control, which steps up, and
            // the minimum near the bottom edge, which steps down.
            const bool up = id == CRefineDialog::kMaxSpinId;
            for (int i = 0; i < 3; ++i)
                InputSim::Click(spin, CPoint(r.Width() / 2, up ? 1 : r.Height() - 2));
        }
        Click(IDOK);
    }});
    ASSERT_TRUE(
        ProblemSpace::RunRefineSettingsDialog(settings, RefineDialogContext{"p", 10, true}));
    // Three steps down take the minimum from 9 through 8 and 7 to 6. The maximum reaches 10 with
    // its first step up and stays there for the other two.
    EXPECT_EQ(settings.minPasses, 6);
    EXPECT_EQ(settings.maxPasses, 10);
}

// The calculation needs no window, so this test does without the fixture and its start-up.
TEST(RefineDialogLimit, ProposedLimitIsThreeTimesTheNodesToThreeDigits) {
    struct Row {
        long nodes;
        long limit;
    };
    // Products of up to three digits stay exact: 333 gives 999. Longer ones are rounded to the
    // nearest: 334 gives 1002 and then 1000, while 1235 gives 3705, and the half goes up to 3710.
    const Row rows[] = {{0, 0},       {1, 3},       {333, 999},      {334, 1000},
                        {1234, 3700}, {1235, 3710}, {33334, 100000}, {123456, 370000}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.nodes);
        EXPECT_EQ(CRefineDialog::ProposedNodeLimit(row.nodes), row.limit);
    }
    // Without the problem, the node count is what the default target says.
    EXPECT_EQ(ProblemSpace::RefineDialogContextOf(Settings(1, 1, 4000, true)).nodeCount, 1000);
    EXPECT_TRUE(ProblemSpace::RefineDialogContextOf(Settings(1, 1, 4000, true)).offAllowed);
    // A quarter of -8 would be -2, but a negative target gives a count of zero.
    EXPECT_EQ(ProblemSpace::RefineDialogContextOf(Settings(1, 1, -8, true)).nodeCount, 0);
}

// ---------------------------------------------------------------------------
// On a copy of the coaxial example.

class RefineDialogProblemTest : public RefineSettingsDialogTest {
  protected:
    // Solves the copied problem first, so that a result file exists, and then opens it as a
    // document. The inner block ends the application object before the document is created, and
    // err is declared ahead of app so that the stream outlives its user.
    void SetUp() override {
        RefineSettingsDialogTest::SetUp();
        for (const char* name : {"coaxial.pbm", "coaxial.mod", "coaxial.des"})
            fs::copy_file(kCoaxialDir + "/" + name, dir.File(name));
        {
            std::ostringstream err;
            CCalvoraApp app;
            app.SetErrorStream(err);
            ASSERT_EQ(app.SolveListedProblems({dir.File("coaxial.pbm")}), 0) << err.str();
        }
        problem = std::make_unique<CProblemDoc>();
        // A document normally deletes itself when it is closed. Here the unique_ptr owns it, and
        // both together would delete it twice.
        problem->m_bAutoDelete = false;
        ASSERT_TRUE(problem->OnOpenDocument(dir.File("coaxial.pbm")));
        // OnOpenDocument is called directly, without the framework code that usually records the
        // path afterwards, so the path is set by hand. The false keeps the temporary file out of
        // the recent file list.
        problem->SetPathName(dir.File("coaxial.pbm"), false);
    }
    // The document goes before the base class empties the message queue, and before the temporary
    // directory holding its files is removed.
    void TearDown() override {
        problem.reset();
        RefineSettingsDialogTest::TearDown();
    }

    // The node count the model file holds.
    long ModelNodes() const {
        // Opens the file anew on each call, so a later call sees what is on disk then and can show
        // whether the mesh was changed.
        CFile file(dir.File("coaxial.mod"), CFile::modeRead | CFile::shareDenyWrite);
        ModelSpace::ModelFileHeader header;
        header.Read(file);
        return header.meshNodeTotal;
    }

    test_support::TempDir dir;
    std::unique_ptr<CProblemDoc> problem;
};

TEST_F(RefineDialogProblemTest, TheContextOfAProblemFollowsItsResults) {
    const long nodes = ModelNodes();
    // With zero nodes the comparisons below could pass without anything having been read.
    ASSERT_GT(nodes, 0);
    RefineDialogContext solved = ProblemSpace::RefineDialogContextOf(*problem);
    EXPECT_EQ(solved.problemTitle, "coaxial.pbm");
    EXPECT_EQ(solved.nodeCount, nodes);
    EXPECT_TRUE(solved.offAllowed);

    // The document stays open and untouched; removing its result file is enough to rule out
    // solving without refinement. The node count comes from the model file and therefore remains.
    fs::remove(dir.File("coaxial.res"));
    RefineDialogContext unsolved = ProblemSpace::RefineDialogContextOf(*problem);
    EXPECT_EQ(unsolved.nodeCount, nodes);
    EXPECT_FALSE(unsolved.offAllowed);
}

TEST_F(RefineDialogProblemTest, CancelInTheAdaptiveSolvesDialogSolvesNothing) {
    const auto resultTime = fs::last_write_time(dir.File("coaxial.res"));
    const long nodes = ModelNodes();
    CProblemDoc* asked = nullptr;
    // Installs a dialog whose callback names the problem to describe, and notes that it was asked.
    // The former dialog is kept, because this one refers to locals of the test and must be
    // replaced before they go.
    ProblemSpace::RefineSettingsDialog previous = ProblemSpace::SetRefineSettingsDialog(
        ProblemSpace::MakeRefineSettingsDialog([this, &asked] {
            asked = problem.get();
            return problem.get();
        }));
    std::string prompt, count;
    test_support::ModalScript::Run({[&] {
        prompt = Text(CRefineDialog::kPromptId);
        count = Text(CRefineDialog::kNodeCountId);
        Click(IDCANCEL);
    }});
    problem->SolveAdaptiveCommand();
    // Gives any work the command may have queued a chance to run, so that a solve started late
    // would still show up in the checks below.
    WinApp::PumpUntilIdle();
    ProblemSpace::SetRefineSettingsDialog(std::move(previous));
    EXPECT_EQ(asked, problem.get());
    EXPECT_EQ(prompt, FormatResString(CRefineDialog::kIdsPromptCurrent, {"coaxial.pbm"}));
    EXPECT_EQ(count, std::to_string(nodes));
    // A solve would rewrite the result file, and refinement would change the node count, so both
    // are compared with the values taken before the command.
    EXPECT_EQ(fs::last_write_time(dir.File("coaxial.res")), resultTime);
    EXPECT_EQ(ModelNodes(), nodes);
    EXPECT_TRUE(boxes.empty());
}

}  // namespace
