// The value dialog offscreen on a real Calvex's parallel plate, opened
// through the view's Add Values and Edit Value commands: the trees it
// fills from the problem, the values it refuses with their messages, and
// what Add and OK store into the document.
#include "labeltool/app/value_dlg.h"

#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/wait.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "labeltool/app/analysis_kinds.h"
#include "labeltool/app/tgd_command_line.h"
#include "labeltool/app/tgd_frames.h"
#include "labeltool/app/tgd_resources.h"
#include "labeltool/app/tgd_view.h"
#include "labeltool/app/tgd_windows_app.h"
#include "labeltool/engine/cv_connection.h"
#include "labeltool/engine/quantities.h"
#include "platform/com/client/activation.h"
#include "platform/com/com_error.h"
#include "platform/message_box.h"
#include "platform/registry/profile.h"
#include "platform/win/input_sim.h"
#include "platform/win/win_app.h"

// Drives the value dialog through the application's real windows, with Calvex supplying the
// problem over COM. A test starts the application with an analysis switch, clicks a button of the
// view's form, and acts on the dialog from a task posted beforehand, which runs in the dialog's
// modal loop. In that task a label is chosen first and then a quantity from the tree the label
// brings up; afterwards the document's list of values is compared. Message boxes are recorded and
// answered by the fixture, either by default or with an answer the test has set.
extern char** environ;
std::string TgdTestRoot();

namespace {

// Runs a program to its end and returns its exit code, or -1 if it could not be started or was
// ended by a signal. The first word must be a path, as PATH is not searched.
int ValueDlgRunProgram(std::vector<std::string> words) {
    std::vector<char*> argv;
    // The pointers lead into `words`, which therefore has to outlive the call and must not be
    // copied here.
    for (std::string& word : words) argv.push_back(word.data());
    // posix_spawn finds the end of the arguments by this null pointer.
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (::posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The first item below `item` (depth first) that `match` accepts.
HTREEITEM ValueDlgFind(CTreeCtrl& tree, HTREEITEM item,
                       const std::function<bool(HTREEITEM)>& match) {
    // The walk covers `item` itself, its following siblings and their children, so a call with the
    // root item reaches every item of the tree. A null item, as for a leaf's missing child, ends
    // the recursion.
    for (; item != nullptr; item = tree.GetNextSiblingItem(item)) {
        // A parent is offered before its children, so a heading wins over an entry below it that
        // matches as well.
        if (match(item)) return item;
        if (HTREEITEM child = ValueDlgFind(tree, tree.GetChildItem(item), match)) return child;
    }
    return nullptr;
}

// Compares the full caption. Of several items with this text the first in tree order is returned,
// and null if there is none.
HTREEITEM ValueDlgFindText(CTreeCtrl& tree, const std::string& text) {
    return ValueDlgFind(tree, tree.GetRootItem(),
                        [&](HTREEITEM item) { return tree.GetItemText(item) == text; });
}

// A quantity of the tree: an integral or a local value.
HTREEITEM ValueDlgFindQuantity(CTreeCtrl& tree, bool integral) {
    return ValueDlgFind(tree, tree.GetRootItem(), [&](HTREEITEM item) {
        // The item data carries the quantity code. Items with code 0, such as headings, are no
        // quantities and are passed over before the code is split.
        const int code = static_cast<int>(tree.GetItemData(item));
        // Only filled because SplitQuantityCode needs them; its return value alone tells an
        // integral from a local value.
        int id = 0, flags = 0;
        return code != 0 && SplitQuantityCode(code, id, flags) == integral;
    });
}

// Gives each test a fresh application and message list over one shared connection and one prepared
// plate. Unlike a plain recorder it can also answer a question with a set button, through
// m_answer.
class ValueDlgTest : public ::testing::Test {
  protected:
    // The subreaper setting makes this process the parent of descendants whose own parent ends.
    // Registration comes before PreparePlate, which already needs Calvex as a COM server.
    static void SetUpTestSuite() {
        ::prctl(PR_SET_CHILD_SUBREAPER, 1);
        ASSERT_EQ(ValueDlgRunProgram({CALVORA_CALVEX, "/Regserver"}), 0);
        s_plate = PreparePlate();
    }
    // Asks Calvex to quit and then drops the connections. A ComError is swallowed so that it
    // cannot keep the disconnects from running.
    static void TearDownTestSuite() {
        try {
            if (CvObject app = GetCvApplication()) app.Call("Quit");
        } catch (const ComError&) {
        }
        DisconnectCvApplication();
        ComClient::DisconnectAll();
    }

    // A copy of the parallel plate whose top-left vertex is labelled "P".
    static std::string PreparePlate() {
        namespace fs = std::filesystem;
        // The example is changed below, so this has to be a copy, and one apart from the folders
        // of other suites.
        const fs::path folder = fs::path(TgdTestRoot()) / "value_dialog";
        fs::create_directories(folder);
        for (const auto& entry :
             fs::directory_iterator(fs::path(CALVORA_EXAMPLES_DIR) / "parallel_plate")) {
            // Files with the extension .res are left out; the rest replace those of an earlier
            // run.
            if (entry.path().extension() == ".res") continue;
            fs::copy_file(entry.path(), folder / entry.path().filename(),
                          fs::copy_options::overwrite_existing);
        }
        const std::string problemPath = (folder / "parallel_plate.pbm").string();
        const CvObject app = GetCvApplication();
        const CvObject problem = OpenCvProblem(problemPath);
        // The model has to be loaded before its shapes can be reached through the "Model" object.
        problem.Call("LoadModel");
        const CvObject model = problem.Object("Model");
        // Takes the vertex nearest to the point (0, 0.01), the top-left corner, so the vertex need
        // not be known by a number.
        const CvObject corner =
            model.Object("Shapes")
                .Object("Vertices")
                .Object("Nearest",
                        {Variant(app.Object("PointXY", {Variant(0.0), Variant(0.01)}).Get())});
        // The name is needed in two places: here on the vertex in the model, and below in the data
        // document's labels.
        corner.Put("Label", Variant("P"));
        model.Call("Save");
        const CvObject data = problem.Object("DataDoc");
        // Adds "P" to label collection 1, the vertex labels. The same number comes back as m_nKind
        // 1 in the values made for "P".
        data.Object("Labels", {Variant(std::int32_t{1})}).Object("Add").Put("Name", Variant("P"));
        data.Call("Save");
        // Model and data are both saved by now. The model is closed before the problem it belongs
        // to, and the dialogs later open the problem from its files.
        model.Call("Close", {Variant(false), Variant("")});
        problem.Call("Close", {Variant(false), Variant("")});
        return problemPath;
    }

    // The window system, the resources and the message recorder must all be ready before Start
    // creates the application.
    void SetUp() override {
        ASSERT_TRUE(WinApp::EnsureStarted());
        InstallTgdResources();
        m_presenter = std::make_unique<ScopedMessageBoxPresenter>(
            [this](const std::string& text, unsigned style) {
                m_messages.push_back(text);
                // Read anew for each box, so a test can change the answer between two dialogs. 0
                // means the default for the box's buttons.
                return m_answer != 0 ? m_answer : DefaultMessageBoxAnswer(style);
            });
        // Keeps history entries of one test from showing up in the next.
        TgdProfile().DeleteProfileSection("History");
    }
    void TearDown() override {
        if (m_app) {
            if (CTgdMainFrame* frame = m_app->GetMainFrame();
                frame != nullptr && CWnd::IsWindow(frame->m_hWnd)) {
                // The tests leave the document modified, so closing may ask whether to save it; No
                // lets the window close without writing a file.
                m_answer = IDNO;
                frame->SendMessage(WM_CLOSE);
                WinApp::PumpUntilIdle();
                // With the main window closed, the message loop should finish with exit code 0.
                EXPECT_EQ(WinApp::Run(), 0);
            }
            m_app->ExitInstance();
            m_app.reset();
        }
        // Removed after the application, so that boxes shown during the exit are still caught, but
        // before the fixture its callback points to is gone.
        m_presenter.reset();
    }

    // Runs the normal startup with "TGD <kind>" as the command line, where "/TS" is serial, "/TT"
    // tolerance and "/TO" optimisation. The document is owned by the application, so the reference
    // ends with TearDown.
    CTGDDoc& Start(const char* kind) {
        const char* args[] = {"TGD", kind};
        CTGDCommandLineInfo info;
        ParseCommandLine(2, args, info);
        m_app = std::make_unique<CTGDApp>();
        // An ASSERT cannot be used here, since it would return without the document that the
        // caller expects.
        EXPECT_TRUE(m_app->InitInstance(info));
        WinApp::PumpUntilIdle();
        CTGDDoc& doc = *m_app->GetDocument();
        // Must be set before a value dialog is opened, because the label and quantity trees are
        // filled from this problem.
        doc.m_strBaseProblem = s_plate;
        return doc;
    }

    // Valid only after Start, as the view belongs to the running application.
    CTGDView& View() { return *m_app->GetView(); }

    // Clicks a button of a window where the user sees it.
    static void Click(CWnd* button) {
        // Returns from Click alone when the button is missing; the test is marked as failed but
        // continues.
        ASSERT_NE(button, nullptr);
        CRect rect;
        button->GetClientRect(&rect);
        InputSim::Click(button, rect.CenterPoint());
        WinApp::PumpUntilIdle();
    }

    // Runs `drive` on the value dialog once the view's button `id` opened it.
    void WithDialog(int id, const std::function<void(CValueDlg&)>& drive) {
        // Tells after the click whether the task found the dialog.
        bool opened = false;
        // The click further down blocks until the dialog closes, so the work has to be queued
        // first; the dialog's modal loop then runs it. Capturing by reference is fine because
        // WithDialog is still on the stack at that time.
        WinApp::PostTask([&] {
            for (CWnd* wnd : WinApp::RunningModalWindows()) {
                auto* dialog = dynamic_cast<CValueDlg*>(wnd);
                if (dialog == nullptr) continue;
                opened = true;
                WinApp::PumpUntilIdle();
                drive(*dialog);
                // Closes a dialog that is still open, also when a failed ASSERT has left `drive`
                // early, since the blocked click would otherwise not return. An edit ended with OK
                // has already left the loop.
                if (WinApp::IsInModalLoop(dialog)) dialog->SendMessage(WM_COMMAND, IDCANCEL);
            }
        });
        Click(View().GetForm().GetDlgItem(id));
        // Fails the test if no value dialog came up, as the expectations inside `drive` would then
        // not have been checked.
        EXPECT_TRUE(opened);
    }

    // Chooses the label and a quantity (of the tree `treeId`; an integral or
    // a local value) as the user does.
    static void Choose(CValueDlg& dialog, const std::string& label, int treeId, bool integral) {
        // The label comes first: it decides which quantity tree is shown and what that holds.
        // Pumping between the two steps gives the dialog time to switch.
        CTreeCtrl& labels = dialog.GetLabelTree();
        HTREEITEM item = ValueDlgFindText(labels, label);
        ASSERT_NE(item, nullptr) << label;
        labels.SelectItem(item);
        WinApp::PumpUntilIdle();
        CTreeCtrl& tree = dialog.GetQuantityTree(treeId);
        // Proves that the label has brought up the tree the caller names, for example the point
        // tree for vertex "P".
        EXPECT_TRUE(tree.IsWindowVisible());
        HTREEITEM quantity = ValueDlgFindQuantity(tree, integral);
        ASSERT_NE(quantity, nullptr);
        tree.SelectItem(quantity);
        WinApp::PumpUntilIdle();
    }

    // Path of the plate with vertex "P", set once by SetUpTestSuite.
    static inline std::string s_plate;
    std::unique_ptr<CTGDApp> m_app;
    std::unique_ptr<ScopedMessageBoxPresenter> m_presenter;
    // Box texts in the order shown, cleared by the tests where a new step begins.
    std::vector<std::string> m_messages;
    // Button id with which the presenter answers, or 0 for the default answer.
    int m_answer = 0;
};

// A serial analysis: the label tree lists the plate's labels by kind, an
// incomplete form is refused with its message, and each Add appends a value
// named after its quantity and label (a field quantity along a block
// taken as maximum and minimum, an integral not, a vertex value never).
TEST_F(ValueDlgTest, SerialAddRefusesAnIncompleteFormAndAppendsNamedValues) {
    CTGDDoc& doc = Start("/TS");
    std::vector<std::string> refusals;
    std::string caption;
    // Starts as true, so the check below fails unless the dialog really reported both controls as
    // hidden.
    bool timeShown = true;
    WithDialog(CTGDView::kIdAddValues, [&](CValueDlg& dialog) {
        caption = dialog.GetWindowText();
        timeShown = dialog.GetDlgItem(CValueDlg::kIdTime)->IsWindowVisible() ||
                    dialog.GetDlgItem(CValueDlg::kIdPhase)->IsWindowVisible();
        CTreeCtrl& labels = dialog.GetLabelTree();
        EXPECT_NE(ValueDlgFindText(labels, "Block Labels"), nullptr);
        EXPECT_NE(ValueDlgFindText(labels, "Vertex Labels"), nullptr);
        EXPECT_NE(ValueDlgFindText(labels, "Compound Contours"), nullptr);
        CWnd* add = dialog.GetDlgItem(CValueDlg::kIdAdd);
        Click(add);                                                   // nothing chosen
        labels.SelectItem(ValueDlgFindText(labels, "Block Labels"));  // a heading
        WinApp::PumpUntilIdle();
        Click(add);
        // The block is found by its code because its name is not fixed here. A geometry label has
        // the code kind * 200 + 20, so kind 3, a block, gives 620.
        HTREEITEM block = ValueDlgFind(labels, labels.GetRootItem(), [&](HTREEITEM item) {
            return labels.GetItemData(item) == 3 * 200 + 20;
        });
        ASSERT_NE(block, nullptr);
        labels.SelectItem(block);
        WinApp::PumpUntilIdle();
        Click(add);  // no quantity
        // Kept aside before the list is cleared, so that the Adds that follow can be checked to
        // show no message.
        refusals = m_messages;
        m_messages.clear();
        const std::string blockName = labels.GetItemText(block);
        // The same block is used twice, first with a local value and then with an integral, which
        // differ in name and column width.
        Choose(dialog, blockName, CValueDlg::kIdContourTree, false);
        Click(add);
        Choose(dialog, blockName, CValueDlg::kIdContourTree, true);
        Click(add);
        Choose(dialog, "P", CValueDlg::kIdPointTree, false);
        Click(add);
        EXPECT_TRUE(WinApp::IsInModalLoop(&dialog));  // add mode stays open
    });
    EXPECT_EQ(caption, "Add Values");
    EXPECT_FALSE(timeShown);
    // A heading counts as no label, hence the first message twice; the quantity is asked for only
    // once a label is chosen.
    EXPECT_EQ(refusals,
              (std::vector<std::string>{"Please select some label.", "Please select some label.",
                                        "Please select some quantity."}));
    EXPECT_TRUE(m_messages.empty()) << m_messages.front();
    ASSERT_EQ(doc.m_values.size(), 3u);
    const CLValDescr& along = doc.m_values[0];
    EXPECT_EQ(along.m_label.m_nOwner, 0);
    EXPECT_EQ(along.m_label.m_nKind, 3);
    EXPECT_FALSE(along.m_bPointValue);
    // A value shown as maximum and minimum gets 105, one and a half times the 70 of a single
    // value.
    EXPECT_EQ(along.m_nColumnWidth, 105);
    const std::string suffix = " for " + along.m_label.m_strName + " (Max/Min)";
    // Guards the subtraction below, which would wrap around for a shorter name, and shows that a
    // quantity name stands before the suffix.
    ASSERT_GT(along.m_strName.size(), suffix.size());
    EXPECT_EQ(along.m_strName.substr(along.m_strName.size() - suffix.size()), suffix);
    const CLValDescr& integral = doc.m_values[1];
    EXPECT_EQ(integral.m_nColumnWidth, 70);
    EXPECT_EQ(integral.m_strName.find("(Max/Min)"), std::string::npos) << integral.m_strName;
    const CLValDescr& point = doc.m_values[2];
    EXPECT_TRUE(point.m_bPointValue);
    EXPECT_EQ(point.m_label.m_strName, "P");
    EXPECT_EQ(point.m_label.m_nKind, 1);
    EXPECT_EQ(point.m_nColumnWidth, 70);
    // Six is the length of " for P"; the name has to end there, without "(Max/Min)" after it.
    EXPECT_EQ(point.m_strName.substr(point.m_strName.size() - 6), " for P");
    EXPECT_TRUE(doc.IsModified());
    // The values list shows them.
    CListCtrl& list = *dynamic_cast<CListCtrl*>(View().GetForm().GetDlgItem(CTGDView::kIdValues));
    EXPECT_EQ(list.GetItemCount(), 3);
}

// A tolerance analysis reads the max deviation: empty and "[Not specified]"
// are no limit, a decimal comma is read, a negative or non-numeric one is
// refused with its message and adds nothing.
TEST_F(ValueDlgTest, ToleranceMaxDeviationIsCheckedBeforeAnythingIsStored) {
    CTGDDoc& doc = Start("/TT");
    // `stored` is the text kept in the document. It is null for refused rows, where no value is
    // added to compare with.
    struct Row {
        const char* name;
        const char* text;
        const char* message;  // null: accepted
        double value;
        const char* stored;
    };
    const Row rows[] = {
        {"not specified", "[Not specified]", nullptr, 0, ""},
        {"empty", "", nullptr, 0, ""},
        {"decimal comma", "1,5", nullptr, 1.5, "1,5"},
        {"negative", "-1", "Maximum deviation should be non-negative number.", 0, nullptr},
        {"not a number", "abc", "Sorry, maximum deviation should be a number.", 0, nullptr},
    };
    // Each row opens a new dialog, so the initial text is read afresh and must be "[Not
    // specified]" even after another row has typed a limit.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        m_messages.clear();
        // Accepted rows stay in the document, so the count goes 1, 2, 3 and then stays at 3 for
        // the two refused rows. Each row therefore compares with its own start.
        const std::size_t before = doc.m_values.size();
        std::string initial;
        WithDialog(CTGDView::kIdAddValues, [&](CValueDlg& dialog) {
            initial = dialog.GetDlgItemText(CValueDlg::kIdMaxDeviation);
            Choose(dialog, "P", CValueDlg::kIdPointTree, false);
            dialog.SetDlgItemText(CValueDlg::kIdMaxDeviation, row.text);
            dialog.CheckDlgButton(CValueDlg::kIdInPercent, 1);
            Click(dialog.GetDlgItem(CValueDlg::kIdAdd));
        });
        EXPECT_EQ(initial, "[Not specified]");
        if (row.message == nullptr) {
            EXPECT_TRUE(m_messages.empty());
            ASSERT_EQ(doc.m_values.size(), before + 1);
            // The limit is kept twice: as typed, "1,5", and as the number 1.5. The placeholder
            // "[Not specified]" is stored as an empty text and 0.
            EXPECT_EQ(doc.m_values.back().m_strMaxDeviation, row.stored);
            EXPECT_DOUBLE_EQ(doc.m_values.back().m_dMaxDeviation, row.value);
            EXPECT_TRUE(doc.m_values.back().m_bInPercent);
        } else {
            // Refusal shows exactly one message and leaves the document's list unchanged.
            EXPECT_EQ(m_messages, std::vector<std::string>{row.message});
            EXPECT_EQ(doc.m_values.size(), before);
        }
    }
}

// In an optimisation a second goal asks before it replaces the first: No
// adds nothing, Yes makes the new value the goal and the old one none;
// after a goal was added the list is back at "Do not use as a goal".
TEST_F(ValueDlgTest, OptimisationAsksBeforeASecondGoal) {
    CTGDDoc& doc = Start("/TO");
    // -1 is no goal type, so a dialog that was not driven cannot pass the comparison below.
    int goalAfterAdd = -1;
    WithDialog(CTGDView::kIdAddValues, [&](CValueDlg& dialog) {
        auto& goal = *dynamic_cast<CComboBox*>(dialog.GetDlgItem(CValueDlg::kIdGoal));
        Choose(dialog, "P", CValueDlg::kIdPointTree, false);
        // The goal constants serve as list indices. Since SetCurSel does not notify the dialog,
        // the selection change is sent by hand before the target value is filled in.
        goal.SetCurSel(kCloseTo);
        dialog.SendMessage(WM_COMMAND, MAKEWPARAM(CValueDlg::kIdGoal, CBN_SELCHANGE),
                           reinterpret_cast<LPARAM>(goal.m_hWnd));
        dialog.SetDlgItemText(CValueDlg::kIdGoalTarget, "x");
        Click(dialog.GetDlgItem(CValueDlg::kIdAdd));  // refused
        dialog.SetDlgItemText(CValueDlg::kIdGoalTarget, "2,5");
        Click(dialog.GetDlgItem(CValueDlg::kIdAdd));
        goalAfterAdd = goal.GetCurSel();
    });
    // Two Adds and one message: "x" was refused, "2,5" was accepted and read as 2.5.
    EXPECT_EQ(m_messages, std::vector<std::string>{"Sorry, 'Close to' value should be a number."});
    EXPECT_EQ(goalAfterAdd, kNoGoal);
    ASSERT_EQ(doc.m_values.size(), 1u);
    EXPECT_EQ(doc.m_values[0].m_nGoalType, kCloseTo);
    EXPECT_DOUBLE_EQ(doc.m_values[0].m_dGoalTarget, 2.5);

    // No has to come first. It leaves the "close to" goal in place, so the second pass is asked
    // again; after a Yes the goal would already be the new value.
    for (int answer : {IDNO, IDYES}) {
        SCOPED_TRACE(answer == IDNO ? "No" : "Yes");
        m_messages.clear();
        m_answer = answer;
        WithDialog(CTGDView::kIdAddValues, [&](CValueDlg& dialog) {
            auto& goal = *dynamic_cast<CComboBox*>(dialog.GetDlgItem(CValueDlg::kIdGoal));
            Choose(dialog, "P", CValueDlg::kIdPointTree, false);
            goal.SetCurSel(kMaximize);
            dialog.SendMessage(WM_COMMAND, MAKEWPARAM(CValueDlg::kIdGoal, CBN_SELCHANGE),
                               reinterpret_cast<LPARAM>(goal.m_hWnd));
            Click(dialog.GetDlgItem(CValueDlg::kIdAdd));
        });
        // One question in each pass, whether the answer is No or Yes.
        ASSERT_EQ(m_messages.size(), 1u);
        // rfind with position 0 tests only the beginning, as the rest of the question is not fixed
        // here; it is printed on failure.
        EXPECT_EQ(m_messages[0].rfind("Optimization goal is already defined as", 0), 0u)
            << m_messages[0];
    }
    m_answer = 0;
    // One value from the first dialog, none from No and one from Yes. The first stays in the list
    // but is no longer the goal, so there is still a single goal.
    ASSERT_EQ(doc.m_values.size(), 2u);
    EXPECT_EQ(doc.m_values[0].m_nGoalType, kNoGoal);
    EXPECT_EQ(doc.m_values[1].m_nGoalType, kMaximize);
}

// Edit Value opens the selected value with its label and quantity chosen;
// an invalid form keeps the dialog open, OK stores the edit; Delete on a
// label says only compound contours can be deleted.
TEST_F(ValueDlgTest, EditValueShowsTheValueAndOkStoresTheEdit) {
    CTGDDoc& doc = Start("/TT");
    WithDialog(CTGDView::kIdAddValues, [&](CValueDlg& dialog) {
        Choose(dialog, "P", CValueDlg::kIdPointTree, false);
        dialog.SetDlgItemText(CValueDlg::kIdMaxDeviation, "2");
        Click(dialog.GetDlgItem(CValueDlg::kIdAdd));
    });
    ASSERT_EQ(doc.m_values.size(), 1u);
    // A copy, because the edit below changes the element in the document and the old code and name
    // are compared afterwards.
    const CLValDescr added = doc.m_values[0];
    CListCtrl& list = *dynamic_cast<CListCtrl*>(View().GetForm().GetDlgItem(CTGDView::kIdValues));
    // Edit Value works on the selected row, so the value is selected and focused first, as a click
    // would do.
    list.SetItemState(0, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    m_messages.clear();
    std::string caption, okText, cancelText, selectedLabel, deviation;
    bool stayedOpen = false;
    WithDialog(CTGDView::kIdButton1, [&](CValueDlg& dialog) {
        caption = dialog.GetWindowText();
        okText = dialog.GetDlgItemText(CValueDlg::kIdAdd);
        cancelText = dialog.GetDlgItemText(IDCANCEL);
        CTreeCtrl& labels = dialog.GetLabelTree();
        selectedLabel = labels.GetItemText(labels.GetSelectedItem());
        CTreeCtrl& points = dialog.GetQuantityTree(CValueDlg::kIdPointTree);
        // The selected quantity is compared by its code, which is what the value stores.
        EXPECT_EQ(static_cast<int>(points.GetItemData(points.GetSelectedItem())),
                  added.m_nQuantityCode);
        deviation = dialog.GetDlgItemText(CValueDlg::kIdMaxDeviation);
        // "P" is a vertex label, so the key must bring only the message and leave the label in
        // place.
        InputSim::PressKey(&labels, VK_DELETE);
        WinApp::PumpUntilIdle();
        // The first OK is refused because of -3 and must leave the dialog open; the second, with
        // 3, stores the value and ends it.
        dialog.SetDlgItemText(CValueDlg::kIdMaxDeviation, "-3");
        Click(dialog.GetDlgItem(CValueDlg::kIdAdd));
        stayedOpen = WinApp::IsInModalLoop(&dialog);
        dialog.SetDlgItemText(CValueDlg::kIdMaxDeviation, "3");
        Click(dialog.GetDlgItem(CValueDlg::kIdAdd));
    });
    EXPECT_EQ(caption, "Edit Value");
    EXPECT_EQ(okText, "&OK");
    EXPECT_EQ(cancelText, "Cancel");
    EXPECT_EQ(selectedLabel, "P");
    EXPECT_EQ(deviation, "2");
    EXPECT_TRUE(stayedOpen);
    // One message for the Delete key and one for the refused -3, in this order; the accepted OK
    // adds none.
    EXPECT_EQ(m_messages,
              (std::vector<std::string>{"You can delete compound contours only.",
                                        "Maximum deviation should be non-negative number."}));
    // The edit replaced the value in place. Label and quantity did not change, so the name is the
    // same as before.
    ASSERT_EQ(doc.m_values.size(), 1u);
    EXPECT_EQ(doc.m_values[0].m_strMaxDeviation, "3");
    EXPECT_DOUBLE_EQ(doc.m_values[0].m_dMaxDeviation, 3);
    EXPECT_EQ(doc.m_values[0].m_strName, added.m_strName);
}

}  // namespace

// The label tree chooses several items with Ctrl clicks; a value is read
// along one label, so Add refuses two with its message and adds nothing,
// and takes the one left after a second Ctrl click takes one away.
TEST_F(ValueDlgTest, SeveralChosenLabelsAreRefusedAndOneIsAdded) {
    CTGDDoc& doc = Start("/TS");
    std::vector<std::string> messages;
    int chosen = 0;
    WithDialog(CTGDView::kIdAddValues, [&](CValueDlg& dialog) {
        CLabelTree& labels = dialog.GetLabelTree();
        std::vector<HTREEITEM> found;
        // The predicate returns false for every item, so the search never stops early and visits
        // the whole tree; it is used here only to collect.
        ValueDlgFind(labels, labels.GetRootItem(), [&](HTREEITEM item) {
            const std::uintptr_t code = labels.GetItemData(item);
            // Vertices, kind 1, are left out because their values come from the point tree. The
            // labels kept are used with the contour tree below.
            if (LabelTreeCategory(code) == CLabelTree::kCategoryLabel && LabelTreeKind(code) != 1)
                found.push_back(item);
            return false;
        });
        // Two labels are needed for the Ctrl click. On failure this leaves only the lambda, and
        // WithDialog still cancels the dialog.
        ASSERT_GE(found.size(), 2u);
        // Middle of the item's text in the tree's own coordinates, asked for at each click so that
        // it fits the current layout.
        const auto centre = [&](HTREEITEM item) {
            CRect rect;
            EXPECT_TRUE(labels.GetItemRect(item, &rect, true));
            return rect.CenterPoint();
        };
        InputSim::Click(&labels, centre(found[0]));
        InputSim::Click(&labels, centre(found[1]), false, InputSim::kControl);
        WinApp::PumpUntilIdle();
        chosen = labels.GetSelectedCount();
        CTreeCtrl& tree = dialog.GetQuantityTree(CValueDlg::kIdContourTree);
        // A quantity is chosen as well, so that the number of labels is the only thing left for
        // Add to refuse.
        tree.SelectItem(ValueDlgFindQuantity(tree, true));
        WinApp::PumpUntilIdle();
        Click(dialog.GetDlgItem(CValueDlg::kIdAdd));
        // Copied now, so that the comparison below covers just the first Add.
        messages = m_messages;
        EXPECT_TRUE(doc.m_values.empty());
        // The second label taken away again: the first is the value's.
        InputSim::Click(&labels, centre(found[1]), false, InputSim::kControl);
        WinApp::PumpUntilIdle();
        // The quantity is not chosen again: the one selected before still serves after the label
        // selection has shrunk to one.
        Click(dialog.GetDlgItem(CValueDlg::kIdAdd));
        ASSERT_EQ(doc.m_values.size(), 1u);
        EXPECT_EQ(doc.m_values[0].m_label.m_strName, labels.GetItemText(found[0]));
    });
    EXPECT_EQ(chosen, 2);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0],
              "Please select one label.\n\n(To define contour consisting of several blocks or "
              "edges, you can click 'Add Compound Contour' button).");
}

// A problem with a circuit: its elements are listed under their heading,
// sorted, with their type in the item data and picture, and a value of an
// element is read from the circuit quantities.
TEST_F(ValueDlgTest, CircuitElementsOfTheProblemAreListedAndChosen) {
    namespace fs = std::filesystem;
    // Kept apart from the labelled plate, which the other tests go on using.
    const fs::path folder = fs::path(TgdTestRoot()) / "value_dialog_circuit";
    fs::create_directories(folder);
    for (const auto& entry :
         fs::directory_iterator(fs::path(CALVORA_EXAMPLES_DIR) / "wire_circuit"))
        fs::copy_file(entry.path(), folder / entry.path().filename(),
                      fs::copy_options::overwrite_existing);
    CTGDDoc& doc = Start("/TS");
    // Replaces the plate set by Start and has to precede the dialog, which lists the elements of
    // this problem.
    doc.m_strBaseProblem = (folder / "wire_circuit.pbm").string();
    struct Listed {
        std::string name;
        std::uintptr_t code;
        int image;
    };
    std::vector<Listed> listed;
    bool circuitTreeShown = false;
    WithDialog(CTGDView::kIdAddValues, [&](CValueDlg& dialog) {
        CLabelTree& labels = dialog.GetLabelTree();
        HTREEITEM heading = ValueDlgFindText(labels, "Circuit Elements");
        ASSERT_NE(heading, nullptr);
        // Item data 0 marks a heading, which is no label to choose.
        EXPECT_EQ(labels.GetItemData(heading), 0u);
        for (HTREEITEM item = labels.GetChildItem(heading); item != nullptr;
             item = labels.GetNextSiblingItem(item)) {
            // GetItemImage fills both; only the normal picture is compared. -1 cannot match any
            // expected picture if it is left unset.
            int image = -1, selected = -1;
            labels.GetItemImage(item, image, selected);
            listed.push_back({labels.GetItemText(item), labels.GetItemData(item), image});
        }
        HTREEITEM resistor = ValueDlgFindText(labels, "R1");
        ASSERT_NE(resistor, nullptr);
        CRect rect;
        ASSERT_TRUE(labels.GetItemRect(resistor, &rect, true));
        // A real click at the element's text, so that the choice goes through the tree's own mouse
        // handling.
        InputSim::Click(&labels, rect.CenterPoint());
        WinApp::PumpUntilIdle();
        CTreeCtrl& circuit = dialog.GetQuantityTree(CValueDlg::kIdCircuitTree);
        circuitTreeShown = circuit.IsWindowVisible();
        // Takes the first item with a code, passing over headings, whichever quantity that is for
        // a resistor.
        HTREEITEM quantity = ValueDlgFind(circuit, circuit.GetRootItem(), [&](HTREEITEM item) {
            return circuit.GetItemData(item) != 0;
        });
        ASSERT_NE(quantity, nullptr);
        circuit.SelectItem(quantity);
        WinApp::PumpUntilIdle();
        Click(dialog.GetDlgItem(CValueDlg::kIdAdd));
    });
    // Source (type 3), resistor (type 0) and the field-model block (type 5).
    ASSERT_EQ(listed.size(), 3u);
    // Element codes are type * 200 + 30: 630 for the source, 30 for the resistor and 1030 for the
    // block. The expected pictures are 13 plus the type: 16, 13 and 18.
    const Listed expected[] = {
        {"E1", 3 * 200 + 30, 16}, {"R1", 30, 13}, {"Wire", 5 * 200 + 30, 18}};
    // The size check above makes these three indices valid.
    for (std::size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(expected[i].name);
        EXPECT_EQ(listed[i].name, expected[i].name);
        EXPECT_EQ(listed[i].code, expected[i].code);
        EXPECT_EQ(listed[i].image, expected[i].image);
    }
    EXPECT_TRUE(circuitTreeShown);
    EXPECT_TRUE(m_messages.empty()) << m_messages.front();
    ASSERT_EQ(doc.m_values.size(), 1u);
    // Owner 1 is the circuit, with the element's type as the kind. The owner is needed because
    // kind numbers overlap: 3 is a block in the geometry but a source here.
    EXPECT_EQ(doc.m_values[0].m_label.m_nOwner, 1);
    EXPECT_EQ(doc.m_values[0].m_label.m_nKind, 0);
    EXPECT_EQ(doc.m_values[0].m_label.m_strName, "R1");
}
