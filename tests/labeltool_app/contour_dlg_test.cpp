// The compound-contour, choose-contour and view-contours dialogs offscreen
// on a real Calvex's parallel plate, reached through the program's own
// wiring: the value dialog's compound-contour button, the results list's
// View Contours command; the choice dialog over the view's branch.
#include "labeltool/app/contour_dlg.h"

#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/wait.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "labeltool/app/analysis_doc.h"
#include "labeltool/app/tgd_command_line.h"
#include "labeltool/app/tgd_frames.h"
#include "labeltool/app/tgd_resources.h"
#include "labeltool/app/tgd_view.h"
#include "labeltool/app/tgd_windows_app.h"
#include "labeltool/app/value_dlg.h"
#include "labeltool/app/view_contours_dlg.h"
#include "labeltool/engine/cv_connection.h"
#include "labeltool/engine/problem_record.h"
#include "labeltool/engine/quantities.h"
#include "platform/com/client/activation.h"
#include "platform/com/com_error.h"
#include "platform/message_box.h"
#include "platform/registry/profile.h"
#include "platform/win/input_sim.h"
#include "platform/win/win_app.h"

extern char** environ;
std::string TgdTestRoot();

namespace {

int ContourDlgRunProgram(std::vector<std::string> words) {
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (::posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

HTREEITEM ContourDlgFindText(CTreeCtrl& tree, HTREEITEM item, const std::string& text) {
    for (; item != nullptr; item = tree.GetNextSiblingItem(item)) {
        if (tree.GetItemText(item) == text) return item;
        if (HTREEITEM child = ContourDlgFindText(tree, tree.GetChildItem(item), text)) return child;
    }
    return nullptr;
}

// The texts of the children of the root item `heading`.
std::vector<std::string> ContourDlgChildren(CTreeCtrl& tree, const std::string& heading) {
    std::vector<std::string> texts;
    HTREEITEM root = tree.GetRootItem();
    while (root != nullptr && tree.GetItemText(root) != heading)
        root = tree.GetNextSiblingItem(root);
    if (root == nullptr) return {"<no " + heading + ">"};
    for (HTREEITEM item = tree.GetChildItem(root); item != nullptr;
         item = tree.GetNextSiblingItem(item))
        texts.push_back(tree.GetItemText(item));
    return texts;
}

// The first integral quantity of a quantity tree.
HTREEITEM ContourDlgFindIntegral(CTreeCtrl& tree, HTREEITEM item) {
    for (; item != nullptr; item = tree.GetNextSiblingItem(item)) {
        const int code = static_cast<int>(tree.GetItemData(item));
        int id = 0, flags = 0;
        if (code != 0 && SplitQuantityCode(code, id, flags)) return item;
        if (HTREEITEM child = ContourDlgFindIntegral(tree, tree.GetChildItem(item))) return child;
    }
    return nullptr;
}

std::string ContourDlgSelectedText(CTreeCtrl& tree) {
    HTREEITEM item = tree.GetSelectedItem();
    return item != nullptr ? tree.GetItemText(item) : std::string("<none>");
}

class ContourDlgTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        ::prctl(PR_SET_CHILD_SUBREAPER, 1);
        ASSERT_EQ(ContourDlgRunProgram({CALVORA_CALVEX, "/Regserver"}), 0);
        namespace fs = std::filesystem;
        const fs::path folder = fs::path(TgdTestRoot()) / "contour_dialogs";
        fs::create_directories(folder);
        for (const auto& entry :
             fs::directory_iterator(fs::path(CALVORA_EXAMPLES_DIR) / "parallel_plate")) {
            if (entry.path().extension() == ".res") continue;
            fs::copy_file(entry.path(), folder / entry.path().filename(),
                          fs::copy_options::overwrite_existing);
        }
        s_plate = (folder / "parallel_plate.pbm").string();
    }
    static void TearDownTestSuite() {
        try {
            if (CvObject app = GetCvApplication()) app.Call("Quit");
        } catch (const ComError&) {
        }
        DisconnectCvApplication();
        ComClient::DisconnectAll();
    }

    void SetUp() override {
        ASSERT_TRUE(WinApp::EnsureStarted());
        InstallTgdResources();
        m_presenter = std::make_unique<ScopedMessageBoxPresenter>(
            [this](const std::string& text, unsigned style) {
                m_messages.push_back(text);
                return DefaultMessageBoxAnswer(style);
            });
        TgdProfile().DeleteProfileSection("History");
    }
    void TearDown() override {
        if (m_app) {
            if (CTgdMainFrame* frame = m_app->GetMainFrame();
                frame != nullptr && CWnd::IsWindow(frame->m_hWnd)) {
                m_app->GetDocument()->SetModifiedFlag(false);
                frame->SendMessage(WM_CLOSE);
                WinApp::PumpUntilIdle();
                EXPECT_EQ(WinApp::Run(), 0);
            }
            m_app->ExitInstance();
            m_app.reset();
        }
        m_presenter.reset();
    }

    // A serial analysis of the plate with one generated problem in the
    // results list.
    CTGDDoc& Start() {
        const char* args[] = {"TGD", "/TS"};
        CTGDCommandLineInfo info;
        ParseCommandLine(2, args, info);
        m_app = std::make_unique<CTGDApp>();
        EXPECT_TRUE(m_app->InitInstance(info));
        WinApp::PumpUntilIdle();
        CTGDDoc& doc = *m_app->GetDocument();
        doc.m_strBaseProblem = s_plate;
        CLProblem problem(&doc);
        AddProblem(doc, problem);
        doc.UpdateView();
        WinApp::PumpUntilIdle();
        return doc;
    }

    CTGDView& View() { return *m_app->GetView(); }

    void Command(UINT id) {
        m_app->GetMainFrame()->SendMessage(WM_COMMAND, id);
        WinApp::PumpUntilIdle();
    }

    static void Click(CWnd* button) {
        ASSERT_NE(button, nullptr);
        CRect rect;
        button->GetClientRect(&rect);
        InputSim::Click(button, rect.CenterPoint());
        WinApp::PumpUntilIdle();
    }

    static void Choose(CTreeCtrl& tree, const std::string& text) {
        HTREEITEM item = ContourDlgFindText(tree, tree.GetRootItem(), text);
        ASSERT_NE(item, nullptr) << text;
        tree.SelectItem(item);
        WinApp::PumpUntilIdle();
    }

    static void DoubleClickItem(CTreeCtrl& tree, const std::string& text) {
        HTREEITEM item = ContourDlgFindText(tree, tree.GetRootItem(), text);
        ASSERT_NE(item, nullptr) << text;
        CRect rect;
        ASSERT_TRUE(tree.GetItemRect(item, &rect, true));
        InputSim::DoubleClick(&tree, rect.CenterPoint());
        WinApp::PumpUntilIdle();
    }

    // Runs `drive` on the first running modal dialog of type T once
    // `open` started it; false when none ran.
    template <typename T>
    static bool WithModal(const std::function<void()>& open, const std::function<void(T&)>& drive) {
        bool opened = false;
        WinApp::PostTask([&] {
            for (CWnd* wnd : WinApp::RunningModalWindows()) {
                auto* dialog = dynamic_cast<T*>(wnd);
                if (dialog == nullptr) continue;
                opened = true;
                WinApp::PumpUntilIdle();
                drive(*dialog);
                if (WinApp::IsInModalLoop(dialog)) dialog->SendMessage(WM_COMMAND, IDCANCEL);
                break;
            }
        });
        open();
        return opened;
    }

    // Opens Add Values and in it the compound-contour dialog; `drive` works
    // the contour dialog, `after` the value dialog once it ended.
    void WithContourDialog(const std::function<void(CContourDlg&)>& drive,
                           const std::function<void(CValueDlg&)>& after = {}) {
        const bool opened = WithModal<CValueDlg>(
            [this] { Click(View().GetForm().GetDlgItem(CTGDView::kIdAddValues)); },
            [&](CValueDlg& value) {
                EXPECT_TRUE(WithModal<CContourDlg>(
                    [&] { Click(value.GetDlgItem(CValueDlg::kIdAddContour)); }, drive));
                WinApp::PumpUntilIdle();
                if (after) after(value);
            });
        EXPECT_TRUE(opened);
    }

    static inline std::string s_plate;
    std::unique_ptr<CTGDApp> m_app;
    std::unique_ptr<ScopedMessageBoxPresenter> m_presenter;
    std::vector<std::string> m_messages;
};

// One user action on the contour dialog and what it must leave: the
// message of a refusal (empty when accepted) and the contour's text.
struct ContourDlgStep {
    const char* name;
    const char* label;  // chosen before the action; null: keep the choice
    int button;
    const char* message;
    const char* text;
};

void ContourDlgRunSteps(CContourDlg& dialog, const std::vector<ContourDlgStep>& steps,
                        std::vector<std::string>& messages) {
    for (const ContourDlgStep& step : steps) {
        SCOPED_TRACE(step.name);
        messages.clear();
        if (step.label != nullptr) {
            HTREEITEM item = ContourDlgFindText(dialog.GetLabelTree(),
                                                dialog.GetLabelTree().GetRootItem(), step.label);
            ASSERT_NE(item, nullptr) << step.label;
            dialog.GetLabelTree().SelectItem(item);
            WinApp::PumpUntilIdle();
        }
        CWnd* button = dialog.GetDlgItem(step.button);
        ASSERT_NE(button, nullptr);
        CRect rect;
        button->GetClientRect(&rect);
        InputSim::Click(button, rect.CenterPoint());
        WinApp::PumpUntilIdle();
        EXPECT_EQ(messages, step.message[0] == '\0' ? std::vector<std::string>{}
                                                    : std::vector<std::string>{step.message});
        EXPECT_EQ(dialog.GetDlgItemText(CContourDlg::kIdText), step.text);
        EXPECT_TRUE(WinApp::IsInModalLoop(&dialog));
    }
}

constexpr const char* kContourDlgNoLabel = "Please select some label.";
constexpr const char* kContourDlgMixed =
    "Sorry, it is impossible to use both blocks and edges in one compound contour.";
constexpr const char* kContourDlgAfterClose =
    "Sorry, after contour was closed, it is impossible to add edges to it.";

// An edge path built from the value dialog: every refusal leaves the
// contour as it was; a close among the last two actions stops adding, two
// changes of direction after it do not; Delete Last re-opens a closed
// path. OK stores the contour in the document and chooses it in the
// value dialog's tree, from which a value along it is added.
TEST_F(ContourDlgTest, EdgePathFromTheValueDialogFollowsTheRulesAndIsStored) {
    CTGDDoc& doc = Start();
    const std::vector<ContourDlgStep> steps = {
        {"OK on an empty contour", nullptr, IDOK, "Please add some labels to the contour.", ""},
        {"close an empty contour", nullptr, CContourDlg::kIdClose, "Add some edges first, please.",
         ""},
        {"reverse an empty contour", nullptr, CContourDlg::kIdReverse,
         "Add some edges or blocks first, please.", ""},
        {"delete from an empty contour", nullptr, CContourDlg::kIdDeleteLast,
         "Sorry, contour is empty.", ""},
        {"a group heading", "Edge Labels", CContourDlg::kIdAdd, kContourDlgNoLabel, ""},
        {"first edge", "Plate", CContourDlg::kIdAdd, "", "Plate"},
        {"second edge", "Ground", CContourDlg::kIdAdd, "", "Plate+Ground"},
        {"a block among edges", "Dielectric", CContourDlg::kIdAdd, kContourDlgMixed,
         "Plate+Ground"},
        {"close", nullptr, CContourDlg::kIdClose, "", "Plate+Ground+close"},
        {"close twice", nullptr, CContourDlg::kIdClose, "Contour is already closed.",
         "Plate+Ground+close"},
        {"reverse after the close", nullptr, CContourDlg::kIdReverse, "",
         "Plate+Ground+close+change direction"},
        {"an edge after the close", "Plate", CContourDlg::kIdAdd, kContourDlgAfterClose,
         "Plate+Ground+close+change direction"},
        {"reverse again", nullptr, CContourDlg::kIdReverse, "",
         "Plate+Ground+close+change direction+change direction"},
        {"an edge once the close is further back", "Plate", CContourDlg::kIdAdd, "",
         "Plate+Ground+close+change direction+change direction+Plate"},
        {"delete last", nullptr, CContourDlg::kIdDeleteLast, "",
         "Plate+Ground+close+change direction+change direction"},
        {"delete last again", nullptr, CContourDlg::kIdDeleteLast, "",
         "Plate+Ground+close+change direction"},
        {"delete down to the close", nullptr, CContourDlg::kIdDeleteLast, "", "Plate+Ground+close"},
        {"delete the close", nullptr, CContourDlg::kIdDeleteLast, "", "Plate+Ground"},
        {"the re-opened path takes an edge", "Ground", CContourDlg::kIdAdd, "",
         "Plate+Ground+Ground"},
        {"and closes", nullptr, CContourDlg::kIdClose, "", "Plate+Ground+Ground+close"},
    };
    std::string firstChosen, built;
    bool ended = false;
    std::string chosenInValue;
    bool contourTreeShown = false;
    std::vector<std::string> branchAfterDelete{"<not run>"};
    WithContourDialog(
        [&](CContourDlg& dialog) {
            firstChosen = ContourDlgSelectedText(dialog.GetLabelTree());
            ContourDlgRunSteps(dialog, steps, m_messages);
            built = dialog.GetDlgItemText(CContourDlg::kIdText);
            m_messages.clear();
            Click(dialog.GetDlgItem(IDOK));
            ended = !WinApp::IsInModalLoop(&dialog);
        },
        [&](CValueDlg& value) {
            CTreeCtrl& labels = value.GetLabelTree();
            chosenInValue = ContourDlgSelectedText(labels);
            CTreeCtrl& quantities = value.GetQuantityTree(CValueDlg::kIdContourTree);
            contourTreeShown = quantities.IsWindowVisible();
            // A value along the new contour, then the contour deleted.
            HTREEITEM integral = ContourDlgFindIntegral(quantities, quantities.GetRootItem());
            ASSERT_NE(integral, nullptr);
            quantities.SelectItem(integral);
            WinApp::PumpUntilIdle();
            Click(value.GetDlgItem(CValueDlg::kIdAdd));
            Choose(labels, chosenInValue);
            InputSim::PressKey(&labels, VK_DELETE);
            WinApp::PumpUntilIdle();
            branchAfterDelete = ContourDlgChildren(labels, "Compound Contours");
        });
    EXPECT_EQ(firstChosen, "Block Labels");
    EXPECT_TRUE(ended);
    EXPECT_TRUE(m_messages.empty()) << m_messages.front();
    ASSERT_EQ(doc.m_contours.size(), 1u);
    EXPECT_EQ(doc.m_contours[0].GetText(), built);
    EXPECT_EQ(doc.m_contours[0].m_actions.size(), 4u);
    EXPECT_EQ(doc.m_contours[0].m_actions[0].m_label.m_nKind, kEdgeLabel);
    EXPECT_EQ(doc.m_contours[0].m_actions[3].m_nAction, kContourClose);
    EXPECT_TRUE(doc.IsModified());
    EXPECT_EQ(chosenInValue, built);
    EXPECT_TRUE(contourTreeShown);
    ASSERT_EQ(doc.m_values.size(), 1u);
    EXPECT_TRUE(doc.m_values[0].m_bCompoundContour);
    EXPECT_EQ(doc.m_values[0].m_nContourIndex, 0);
    EXPECT_EQ(doc.m_values[0].m_label.m_strName, built);
    // Deleting marks the contour (the value keeps its index) and lists it no more.
    EXPECT_TRUE(doc.m_contours[0].m_bFlag);
    EXPECT_EQ(branchAfterDelete, std::vector<std::string>{});
}

// A contour of blocks is always closed: an edge after a block is refused,
// so is closing it, while its direction may change. Cancel stores nothing;
// a double click on a label adds it, one on a heading does not.
TEST_F(ContourDlgTest, BlockContourIsNeverClosedAndCancelStoresNothing) {
    CTGDDoc& doc = Start();
    const std::vector<ContourDlgStep> steps = {
        {"a block", "Dielectric", CContourDlg::kIdAdd, "", "Dielectric"},
        {"an edge among blocks", "Plate", CContourDlg::kIdAdd, kContourDlgMixed, "Dielectric"},
        {"close a block contour", nullptr, CContourDlg::kIdClose,
         "Contour is already closed.\n\n(Contours that consist of blocks are always closed).",
         "Dielectric"},
        {"reverse a block contour", nullptr, CContourDlg::kIdReverse, "",
         "Dielectric+change direction"},
    };
    std::string afterDoubleClicks;
    std::vector<std::string> doubleClickMessages;
    WithContourDialog([&](CContourDlg& dialog) {
        ContourDlgRunSteps(dialog, steps, m_messages);
        m_messages.clear();
        DoubleClickItem(dialog.GetLabelTree(), "Dielectric");
        DoubleClickItem(dialog.GetLabelTree(), "Block Labels");
        doubleClickMessages = m_messages;
        afterDoubleClicks = dialog.GetDlgItemText(CContourDlg::kIdText);
        Click(dialog.GetDlgItem(IDCANCEL));
    });
    EXPECT_TRUE(doubleClickMessages.empty()) << doubleClickMessages.front();
    EXPECT_EQ(afterDoubleClicks, "Dielectric+change direction+Dielectric");
    EXPECT_TRUE(doc.m_contours.empty());
}

// Where the dialog's right edge stands when the main window's corner would
// push its frame past the screen's right: brought back onto the screen.
int ContourDlgRightOnScreen(int wanted, const CRect& client, const CRect& frame) {
    const std::vector<CRect> screens = GetScreenRects();
    if (screens.empty()) return wanted;
    return std::min(wanted, screens.front().right - (frame.right - client.right));
}

// The choice dialog lists the labels and the view's compound contours
// (deleted ones left out), opens beside the main window's right edge with
// the caller's choice selected, refuses a group heading with its message
// and takes a label by a double click.
TEST_F(ContourDlgTest, ChooseContourRefusesAHeadingAndTakesADoubleClickedLabel) {
    CTGDDoc& doc = Start();
    CLContour kept, gone;
    kept.m_actions.resize(1);
    kept.m_actions[0].m_label.m_strName = "Plate";
    kept.m_actions[0].m_label.m_nKind = kEdgeLabel;
    gone = kept;
    gone.m_actions[0].m_label.m_strName = "Ground";
    gone.m_bFlag = true;
    doc.m_contours = {gone, kept};
    CLProblem problem(&doc);
    CChooseContourDlg dialog(&View(), &problem);
    dialog.m_strChosen = "Plate";
    std::string selectedFirst;
    std::vector<std::string> compound;
    bool stayedOpen = false;
    CRect frame, placed, placedFrame;
    m_app->GetMainFrame()->GetWindowRect(&frame);
    const bool opened = WithModal<CChooseContourDlg>(
        [&] { EXPECT_EQ(dialog.DoModal(), IDOK); },
        [&](CChooseContourDlg& running) {
            running.GetWindowRect(&placed);
            running.GetWindowFrameRect(&placedFrame);
            CTreeCtrl& tree = running.GetContourTree();
            HTREEITEM selected = tree.GetSelectedItem();
            ASSERT_NE(selected, nullptr);
            // The label, found before the compound contour of the same text.
            EXPECT_EQ(tree.GetItemText(tree.GetParentItem(selected)), "Edge Labels");
            selectedFirst = tree.GetItemText(selected);
            compound = ContourDlgChildren(tree, "Compound Contours");
            Choose(tree, "Edge Labels");
            Click(running.GetDlgItem(IDOK));
            stayedOpen = WinApp::IsInModalLoop(&running);
            DoubleClickItem(tree, "Ground");
        });
    EXPECT_TRUE(opened);
    EXPECT_EQ(selectedFirst, "Plate");
    EXPECT_EQ(compound, std::vector<std::string>{"Plate"});
    EXPECT_TRUE(stayedOpen);
    EXPECT_EQ(m_messages, std::vector<std::string>{kContourDlgNoLabel});
    EXPECT_EQ(dialog.m_strChosen, "Ground");
    EXPECT_EQ(placed.right, ContourDlgRightOnScreen(frame.right - 14, placed, placedFrame));
    EXPECT_EQ(placed.top, frame.top + 150);
}

// View Contours on the results list: without a choice both view buttons
// and a double click on a heading answer 179; a chosen contour goes to
// the view's results along it; Close only hides, and the next View
// Contours shows the rebuilt tree, with a compound contour added
// meanwhile, and the same contour still selected.
TEST_F(ContourDlgTest, ViewContoursKeepsItsChoiceAcrossCloseAndRefill) {
    CTGDDoc& doc = Start();
    View().SelectPage(CTGDView::kResultsPage);
    Command(151);
    EXPECT_EQ(m_messages,
              std::vector<std::string>{"Please select one or several problems from the list."});
    EXPECT_EQ(View().GetViewContoursDialog(), nullptr);
    m_messages.clear();
    View().GetResultsList().SetItemState(0, LVIS_SELECTED, LVIS_SELECTED);
    Command(151);
    CViewContoursDlg* dialog = View().GetViewContoursDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->IsWindowVisible());
    EXPECT_EQ(dialog->GetWindowText(), "View Contours");
    CTreeCtrl& tree = dialog->GetContourTree();
    EXPECT_EQ(ContourDlgChildren(tree, "Compound Contours"), std::vector<std::string>{});
    EXPECT_NE(ContourDlgFindText(tree, tree.GetRootItem(), "Plate"), nullptr);
    CRect frame, placed, placedFrame;
    m_app->GetMainFrame()->GetWindowRect(&frame);
    dialog->GetWindowRect(&placed);
    dialog->GetWindowFrameRect(&placedFrame);
    EXPECT_EQ(placed.right, ContourDlgRightOnScreen(frame.right - 14, placed, placedFrame));
    EXPECT_EQ(placed.top, frame.top + 150);

    const std::string notSelected = "Please select some contour";
    tree.SelectItem(nullptr);
    WinApp::PumpUntilIdle();
    Click(dialog->GetDlgItem(CViewContoursDlg::kIdViewTable));
    Click(dialog->GetDlgItem(CViewContoursDlg::kIdViewPlot));
    DoubleClickItem(tree, "Edge Labels");
    EXPECT_EQ(m_messages, (std::vector<std::string>{notSelected, notSelected, notSelected}));
    EXPECT_EQ(dialog->GetChosenContour(), "");
    m_messages.clear();

    // The chosen contour reaches the view's showing of results, which finds
    // the selected (base) problem unsolved.
    const std::string notSolved = "Base problem is not solved.";
    Choose(tree, "Plate");
    Click(dialog->GetDlgItem(CViewContoursDlg::kIdViewPlot));
    EXPECT_EQ(m_messages, std::vector<std::string>{notSolved});
    EXPECT_EQ(dialog->GetChosenContour(), "Plate");
    Click(dialog->GetDlgItem(CViewContoursDlg::kIdClose));
    EXPECT_FALSE(dialog->IsWindowVisible());

    // A compound contour added meanwhile, as the value dialog adds one.
    WithContourDialog([&](CContourDlg& contour) {
        Choose(contour.GetLabelTree(), "Ground");
        Click(contour.GetDlgItem(CContourDlg::kIdAdd));
        Click(contour.GetDlgItem(CContourDlg::kIdReverse));
        Click(contour.GetDlgItem(IDOK));
    });
    ASSERT_EQ(doc.m_contours.size(), 1u);
    m_messages.clear();
    Command(151);
    EXPECT_EQ(View().GetViewContoursDialog(), dialog);
    EXPECT_TRUE(dialog->IsWindowVisible());
    EXPECT_EQ(ContourDlgChildren(tree, "Compound Contours"),
              std::vector<std::string>{"Ground+change direction"});
    EXPECT_EQ(ContourDlgSelectedText(tree), "Plate");
    DoubleClickItem(tree, "Ground+change direction");
    EXPECT_EQ(m_messages, std::vector<std::string>{notSolved});
    EXPECT_EQ(dialog->GetChosenContour(), "Ground+change direction");
}

}  // namespace
