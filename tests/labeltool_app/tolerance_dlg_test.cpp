// The tolerance and optimisation variation dialogs offscreen on a real
// Calvex's parallel plate, opened through the views' Add Variations and
// Edit Variation: the property tree and nominal value read from the
// problem, the limits refused with their messages, and what Add and OK
// store into the document.
#include "labeltool/app/tolerance_dlg.h"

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
#include "platform/com/client/activation.h"
#include "platform/com/com_error.h"
#include "platform/message_box.h"
#include "platform/registry/profile.h"
#include "platform/win/input_sim.h"
#include "platform/win/list_ctrl.h"
#include "platform/win/win_app.h"

// Drives the variation dialogs through the running application's own windows, with Calvex behind
// them as a COM server. A test starts the application with an analysis switch, opens a dialog by
// clicking a button of the view's form, acts on it from a task that runs inside its modal loop,
// and then reads the document. Message boxes never block: a presenter records their text in the
// fixture and answers them. Registering Calvex and copying the example come before any test, and
// the COM connection is dropped after the last one.
extern char** environ;
std::string TgdTestRoot();

namespace {

// Starts words[0] and waits for it. The words are taken by value because posix_spawn wants
// writable char pointers, and they must live as long as argv, which only points into them. The
// first word has to be a full path, since posix_spawn does not search PATH.
int VariationDlgRunProgram(std::vector<std::string> words) {
    std::vector<char*> argv;
    // Bound by reference: a copy would die at the end of each pass and leave argv with a dangling
    // pointer.
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    // posix_spawn returns the error number itself, so any value but 0 means that no child exists
    // to wait for.
    if (::posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
    int status = 0;
    ::waitpid(pid, &status, 0);
    // An exit code exists only for a child that ended by itself; one killed by a signal is
    // reported as -1, like a failed start.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Searches `item`, its following siblings and everything below them, a parent before its children.
// Starting from the root item therefore covers the whole tree, a null item gives null, and of
// several equal texts the first in tree order wins.
HTREEITEM VariationDlgFindText(CTreeCtrl& tree, HTREEITEM item, const std::string& text) {
    for (; item != nullptr; item = tree.GetNextSiblingItem(item)) {
        if (tree.GetItemText(item) == text) return item;
        if (HTREEITEM child = VariationDlgFindText(tree, tree.GetChildItem(item), text))
            return child;
    }
    return nullptr;
}

// The same walk as VariationDlgFindText, but matched on the item data, for items better known by
// their code than by their caption.
HTREEITEM VariationDlgFindData(CTreeCtrl& tree, HTREEITEM item, std::uintptr_t data) {
    for (; item != nullptr; item = tree.GetNextSiblingItem(item)) {
        if (tree.GetItemData(item) == data) return item;
        if (HTREEITEM child = VariationDlgFindData(tree, tree.GetChildItem(item), data))
            return child;
    }
    return nullptr;
}

// Relative permittivity, the dielectric's property of the parallel plate.
constexpr std::uintptr_t kPermittivity = 4;

// Shares one Calvex connection and one copied problem among its tests, while each test gets its
// own application, message recorder and empty message list. The helpers take a CToleranceDlg and
// so serve the optimisation dialog too, which derives from it.
class VariationDlgTest : public ::testing::Test {
  protected:
    // As a subreaper this process adopts descendants whose own parent has ended, instead of
    // leaving them to init.
    static void SetUpTestSuite() {
        ::prctl(PR_SET_CHILD_SUBREAPER, 1);
        // Registration has to succeed before the first COM activation, so a nonzero exit code
        // stops the setup here.
        ASSERT_EQ(VariationDlgRunProgram({CALVORA_CALVEX, "/Regserver"}), 0);
        namespace fs = std::filesystem;
        // The tests work on a copy under the test root, so the example folder itself is only read.
        const fs::path folder = fs::path(TgdTestRoot()) / "variation_dialog";
        fs::create_directories(folder);
        for (const auto& entry :
             fs::directory_iterator(fs::path(CALVORA_EXAMPLES_DIR) / "parallel_plate")) {
            // Files with the extension .res are not taken along; the others overwrite what an
            // earlier run left in the folder.
            if (entry.path().extension() == ".res") continue;
            fs::copy_file(entry.path(), folder / entry.path().filename(),
                          fs::copy_options::overwrite_existing);
        }
        s_plate = (folder / "parallel_plate.pbm").string();
    }
    // Quit goes out while the connection still exists; the disconnects follow. A ComError from the
    // call is swallowed so that the two disconnects are reached in any case.
    static void TearDownTestSuite() {
        try {
            if (CvObject app = GetCvApplication()) app.Call("Quit");
        } catch (const ComError&) {
        }
        DisconnectCvApplication();
        ComClient::DisconnectAll();
    }

    // The window system and the resources must be in place before Start creates the application.
    // The presenter is installed before it as well, so boxes shown during startup are recorded
    // too.
    void SetUp() override {
        ASSERT_TRUE(WinApp::EnsureStarted());
        InstallTgdResources();
        m_presenter = std::make_unique<ScopedMessageBoxPresenter>(
            [this](const std::string& text, unsigned style) {
                // Records the text and gives the default answer for the box's buttons, so no box
                // waits for a user.
                m_messages.push_back(text);
                return DefaultMessageBoxAnswer(style);
            });
        // Clears the section so that entries stored by an earlier test do not carry over into this
        // one.
        TgdProfile().DeleteProfileSection("History");
    }
    // Closes in the order of a normal exit: main window, message loop, ExitInstance, application
    // object. The application is null if the test failed before Start, and then only the presenter
    // is removed.
    void TearDown() override {
        if (m_app) {
            // The frame may already be gone, so both the pointer and its window handle are checked
            // before anything is sent to it.
            if (CTgdMainFrame* frame = m_app->GetMainFrame();
                frame != nullptr && CWnd::IsWindow(frame->m_hWnd)) {
                // With the modified flag cleared, closing has no unsaved changes to ask about,
                // although the tests do change the document.
                m_app->GetDocument()->SetModifiedFlag(false);
                frame->SendMessage(WM_CLOSE);
                WinApp::PumpUntilIdle();
                // The main window is closed by now, so the message loop is expected to end with
                // exit code 0.
                EXPECT_EQ(WinApp::Run(), 0);
            }
            m_app->ExitInstance();
            m_app.reset();
        }
        // Removed last, because its callback uses this fixture and still has to catch boxes shown
        // while closing.
        m_presenter.reset();
    }

    // Starts the application as a command line "TGD <kind>" would, for example with "/TT" for
    // tolerance or "/TO" for optimisation. The returned document belongs to the application and is
    // valid until TearDown.
    CTGDDoc& Start(const char* kind) {
        const char* args[] = {"TGD", kind};
        CTGDCommandLineInfo info;
        ParseCommandLine(2, args, info);
        m_app = std::make_unique<CTGDApp>();
        // EXPECT and not ASSERT, because gtest's ASSERT macros return without a value and this
        // function has to return a document.
        EXPECT_TRUE(m_app->InitInstance(info));
        WinApp::PumpUntilIdle();
        CTGDDoc& doc = *m_app->GetDocument();
        // Set directly, which saves choosing a file in a dialog. It must happen before a variation
        // dialog is opened, since that fills its trees from this problem.
        doc.m_strBaseProblem = s_plate;
        return doc;
    }

    // Clicks six pixels from the left edge at half height, where check boxes and radio buttons
    // have their mark, so the helper works for them as well as for push buttons. A null button
    // ends only this helper; the calling test goes on with a recorded failure.
    static void Click(CWnd* button) {
        ASSERT_NE(button, nullptr);
        CRect rect;
        button->GetClientRect(&rect);
        InputSim::Click(button, CPoint(6, rect.Height() / 2));
        WinApp::PumpUntilIdle();
    }

    // Runs `drive` on the variation dialog the view's button `id` opened.
    void WithDialog(int id, const std::function<void(CToleranceDlg&)>& drive) {
        // Set only by the posted task, so it tells afterwards whether `drive` ran at all.
        bool opened = false;
        // Posted before the click because the click opens a modal dialog and does not return until
        // that closes. The task then runs inside the dialog's own loop. Its captures by reference
        // hold because this method is still waiting on the stack.
        WinApp::PostTask([&] {
            for (CWnd* wnd : WinApp::RunningModalWindows()) {
                // Other modal windows are skipped by their type, and CVariationDlg passes the cast
                // as a derived class.
                auto* dialog = dynamic_cast<CToleranceDlg*>(wnd);
                if (dialog == nullptr) continue;
                opened = true;
                WinApp::PumpUntilIdle();
                drive(*dialog);
                // Ends a dialog that `drive` left open; otherwise its modal loop would go on and
                // the click below would never return. This is also reached when an ASSERT leaves
                // `drive` early. After an OK that closed the dialog there is nothing to cancel.
                if (WinApp::IsInModalLoop(dialog)) dialog->SendMessage(WM_COMMAND, IDCANCEL);
            }
        });
        CWnd* button = m_app->GetView()->GetForm().GetDlgItem(id);
        ASSERT_NE(button, nullptr);
        CRect rect;
        button->GetClientRect(&rect);
        InputSim::Click(button, rect.CenterPoint());
        WinApp::PumpUntilIdle();
        // Without this check a dialog that never appeared would skip every expectation inside
        // `drive` unnoticed.
        EXPECT_TRUE(opened);
    }

    // Chooses the variation type by list index, 0 geometric and 1 property. SetCurSel sends no
    // notification when called from code, so the CBN_SELCHANGE that a user's choice would cause is
    // sent by hand, with the control id and code in wParam and the list's handle in lParam.
    static void ChooseType(CToleranceDlg& dialog, int type) {
        auto& list = *dynamic_cast<CComboBox*>(dialog.GetDlgItem(CToleranceDlg::kIdType));
        list.SetCurSel(type);
        dialog.SendMessage(WM_COMMAND, MAKEWPARAM(CToleranceDlg::kIdType, CBN_SELCHANGE),
                           reinterpret_cast<LPARAM>(list.m_hWnd));
        WinApp::PumpUntilIdle();
    }

    // Selects the first label with this text. Pumping afterwards lets the dialog react, which it
    // must do before a property is looked up, as the property tree depends on the chosen label.
    static void ChooseLabel(CToleranceDlg& dialog, const std::string& name) {
        CTreeCtrl& labels = dialog.GetLabelTree();
        HTREEITEM item = VariationDlgFindText(labels, labels.GetRootItem(), name);
        ASSERT_NE(item, nullptr) << name;
        labels.SelectItem(item);
        WinApp::PumpUntilIdle();
    }

    // Finds the property by its code, so the test does not depend on the caption. Call it after
    // ChooseType(dialog, 1) and ChooseLabel, which fill the tree.
    static void ChoosePermittivity(CToleranceDlg& dialog) {
        CTreeCtrl& properties = dialog.GetPropertyTree();
        HTREEITEM item = VariationDlgFindData(properties, properties.GetRootItem(), kPermittivity);
        ASSERT_NE(item, nullptr);
        properties.SelectItem(item);
        WinApp::PumpUntilIdle();
    }

    // Path of the copied problem, written once by SetUpTestSuite and read by each Start.
    static inline std::string s_plate;
    // Null until Start and again after TearDown.
    std::unique_ptr<CTGDApp> m_app;
    std::unique_ptr<ScopedMessageBoxPresenter> m_presenter;
    // Texts of the message boxes in the order shown. Tests clear it between steps so that the
    // whole list can be compared with what one step should produce.
    std::vector<std::string> m_messages;
};

// A tolerance property variation: the dielectric's permittivity shows its
// nominal value; the maximum is refused empty, not a number and not above 0,
// and "0,5" is stored as 0.5 in percent of the nominal.
TEST_F(VariationDlgTest, TolerancePropertyVariationChecksItsMaximum) {
    CTGDDoc& doc = Start("/TT");
    struct Row {
        const char* name;
        const char* text;
        const char* message;  // null: accepted
    };
    // The accepted row has to stay last: the refused rows also expect the document to hold no
    // variation yet, which would fail once one had been added.
    const Row rows[] = {
        {"empty", "", "Please specify the variation."},
        {"not a number", "x", "Property value should be a number."},
        {"zero", "0", "Variation for property should be positive."},
        {"decimal comma", "0,5", nullptr},
    };
    std::string nominal, noLabel;
    std::vector<std::string> refusals;
    WithDialog(CTGDView::kIdKindButton, [&](CToleranceDlg& dialog) {
        ChooseType(dialog, 1);
        Click(dialog.GetDlgItem(CToleranceDlg::kIdAdd));  // no label
        // Calling back() on an empty vector is undefined, so a missing message turns into an empty
        // text and fails the comparison below.
        noLabel = m_messages.empty() ? "" : m_messages.back();
        ChooseLabel(dialog, "Dielectric");
        ChoosePermittivity(dialog);
        nominal = dialog.GetDlgItemText(CToleranceDlg::kIdNominal);
        // With one label and one property chosen the limit can be edited; with several labels it
        // is disabled.
        EXPECT_TRUE(dialog.GetDlgItem(CToleranceDlg::kIdMaxOrTo)->IsWindowEnabled());
        for (const Row& row : rows) {
            SCOPED_TRACE(row.name);
            m_messages.clear();
            dialog.SetDlgItemText(CToleranceDlg::kIdMaxOrTo, row.text);
            dialog.CheckDlgButton(CToleranceDlg::kIdInPercent, 1);
            Click(dialog.GetDlgItem(CToleranceDlg::kIdAdd));
            if (row.message != nullptr) {
                // Comparing the whole list also catches a second message or a missing one.
                EXPECT_EQ(m_messages, std::vector<std::string>{row.message});
                EXPECT_TRUE(doc.m_variations.empty());
            } else {
                EXPECT_TRUE(m_messages.empty());
            }
        }
    });
    EXPECT_EQ(noLabel, "Please select one or several labels.");
    EXPECT_EQ(nominal, "2");
    // Five clicks on Add, one without a label and four from the table, leave exactly one
    // variation.
    ASSERT_EQ(doc.m_variations.size(), 1u);
    const CLVariation& added = doc.m_variations[0];
    EXPECT_EQ(added.m_nKind, 1);
    // The code stored is the item data by which ChoosePermittivity found the property.
    EXPECT_EQ(added.m_nPropertyCode, static_cast<int>(kPermittivity));
    EXPECT_DOUBLE_EQ(added.m_dMaxOrTo, 0.5);
    EXPECT_TRUE(added.m_bInPercent);
    EXPECT_TRUE(added.m_bFromNominal);
    ASSERT_EQ(added.m_labels.size(), 1u);
    EXPECT_EQ(added.m_labels[0].m_strName, "Dielectric");
    EXPECT_EQ(added.m_labels[0].m_nKind, 3);
    EXPECT_TRUE(doc.IsModified());
    EXPECT_NE(doc.m_tSettings, 0);
    // The new type is the next dialog's start.
    EXPECT_EQ(dynamic_cast<CTADoc&>(doc).m_nVariationType, 1);
}

// Tolerance geometric variations: each operation's bound is refused with
// its own message; an accepted move is stored with its offsets.
TEST_F(VariationDlgTest, ToleranceGeometricVariationRefusesEachBound) {
    CTGDDoc& doc = Start("/TT");
    struct Row {
        const char* name;
        int radio;
        bool free;
        const char* x;
        const char* y;
        const char* angle;
        const char* message;
    };
    // Each refused row fails one operation's own check. The last shows that one nonzero offset is
    // enough for a move: 0.001 and 0 pass where 0 and 0 did not.
    const Row rows[] = {
        {"rotation by 0", CToleranceDlg::kIdRotate, false, "0", "0", "0",
         "Variation for angle should be positive."},
        {"scaling by 0", CToleranceDlg::kIdScale, false, "0", "0", "0",
         "Variation for scale should be positive."},
        {"random direction dr 0", CToleranceDlg::kIdMove, true, "0", "0", "0",
         "dr should be positive."},
        {"move by nothing", CToleranceDlg::kIdMove, false, "0", "0", "0",
         "dx or dy should be not equal to zero."},
        {"move by (0.001, 0)", CToleranceDlg::kIdMove, false, "0.001", "0", "0", nullptr},
    };
    std::string group;
    WithDialog(CTGDView::kIdKindButton, [&](CToleranceDlg& dialog) {
        ChooseType(dialog, 0);
        ChooseLabel(dialog, "Plate");
        for (const Row& row : rows) {
            SCOPED_TRACE(row.name);
            m_messages.clear();
            Click(dialog.GetDlgItem(row.radio));
            // A click toggles the check box, so it is clicked only when its state differs from the
            // row's. The third row switches it on and the fourth off again.
            if (dialog.IsDlgButtonChecked(CToleranceDlg::kIdFreeDirection) != (row.free ? 1 : 0))
                Click(dialog.GetDlgItem(CToleranceDlg::kIdFreeDirection));
            // The group's caption is read while rotation is chosen, since the expected text below
            // belongs to that operation.
            if (row.radio == CToleranceDlg::kIdRotate) group = dialog.GetDlgItemText(1051);
            dialog.SetDlgItemText(CToleranceDlg::kIdX, row.x);
            dialog.SetDlgItemText(CToleranceDlg::kIdY, row.y);
            dialog.SetDlgItemText(CToleranceDlg::kIdAngle, row.angle);
            Click(dialog.GetDlgItem(CToleranceDlg::kIdAdd));
            // A null message stands for acceptance and is compared as an empty list.
            EXPECT_EQ(m_messages, row.message != nullptr ? std::vector<std::string>{row.message}
                                                         : std::vector<std::string>{});
        }
    });
    EXPECT_EQ(group, "Center and Angle Variation");
    // Of five Adds only the last was accepted, so the one variation here is the move, whose
    // operation code is 0.
    ASSERT_EQ(doc.m_variations.size(), 1u);
    EXPECT_EQ(doc.m_variations[0].m_nKind, 0);
    EXPECT_EQ(doc.m_variations[0].m_nGeometricOperation, 0);
    EXPECT_DOUBLE_EQ(doc.m_variations[0].m_dX, 0.001);
    EXPECT_EQ(dynamic_cast<CTADoc&>(doc).m_nVariationType, 0);
}

// The optimisation form: a range from 2 to 1 is refused, 1 to 1 accepted;
// a move of one end only is stored with its first end and reopens with it;
// OK in edit mode stores the edit.
TEST_F(VariationDlgTest, OptimisationLimitsAndTheTwoEndsOfAMove) {
    CTGDDoc& doc = Start("/TO");
    WithDialog(CTGDView::kIdKindButton, [&](CToleranceDlg& dialog) {
        // The optimisation document opens the derived dialog, while the base class's control ids
        // still apply.
        EXPECT_NE(dynamic_cast<CVariationDlg*>(&dialog), nullptr);
        ChooseType(dialog, 1);
        ChooseLabel(dialog, "Dielectric");
        ChoosePermittivity(dialog);
        dialog.SetDlgItemText(CToleranceDlg::kIdFrom, "2");
        dialog.SetDlgItemText(CToleranceDlg::kIdMaxOrTo, "1");
        Click(dialog.GetDlgItem(CToleranceDlg::kIdAdd));
        EXPECT_EQ(m_messages,
                  std::vector<std::string>{"'From' value should be not more then 'to' value."});
        m_messages.clear();
        // Only the lower end changes, the upper one still reads 1. The range 1 to 1 is accepted
        // because the rule is "not more than", not "less than".
        dialog.SetDlgItemText(CToleranceDlg::kIdFrom, "1");
        Click(dialog.GetDlgItem(CToleranceDlg::kIdAdd));
        ChooseType(dialog, 0);
        ChooseLabel(dialog, "Plate");
        Click(dialog.GetDlgItem(CToleranceDlg::kIdRotate));
        // The same rule for angles: from 10 to 5 is refused with the same message as the property
        // range.
        dialog.SetDlgItemText(CToleranceDlg::kIdLowerAngle, "10");
        dialog.SetDlgItemText(CToleranceDlg::kIdAngle, "5");
        Click(dialog.GetDlgItem(CToleranceDlg::kIdAdd));
        EXPECT_EQ(m_messages,
                  std::vector<std::string>{"'From' value should be not more then 'to' value."});
        m_messages.clear();
        Click(dialog.GetDlgItem(CToleranceDlg::kIdMove));
        // All four offsets are zeroed, because a single nonzero one would make the move
        // acceptable, as the next step shows.
        for (int id : {CToleranceDlg::kIdSecondX, CToleranceDlg::kIdSecondY, CToleranceDlg::kIdX,
                       CToleranceDlg::kIdY})
            dialog.SetDlgItemText(id, "0");
        Click(dialog.GetDlgItem(CToleranceDlg::kIdAdd));
        EXPECT_EQ(m_messages,
                  std::vector<std::string>{"Some of the offset values should be not zero."});
        m_messages.clear();
        dialog.SetDlgItemText(CToleranceDlg::kIdX, "1");
        Click(dialog.GetDlgItem(CToleranceDlg::kIdAdd));
        EXPECT_TRUE(m_messages.empty());
    });
    // Two of the five Adds were accepted: the range from 1 to 1 and the move.
    ASSERT_EQ(doc.m_variations.size(), 2u);
    EXPECT_DOUBLE_EQ(doc.m_variations[0].m_dFrom, 1);
    EXPECT_DOUBLE_EQ(doc.m_variations[0].m_dMaxOrTo, 1);
    // In this form kIdX is the first end and ends up in m_dFirstX, while m_dX holds the second
    // end. In the tolerance form the same control is stored in m_dX.
    const CLVariation& move = doc.m_variations[1];
    EXPECT_DOUBLE_EQ(move.m_dFirstX, 1);
    EXPECT_DOUBLE_EQ(move.m_dFirstY, 0);
    EXPECT_DOUBLE_EQ(move.m_dX, 0);
    EXPECT_DOUBLE_EQ(move.m_dY, 0);

    // Edit the move: it shows dx1 = 1 again; OK stores dy2 = 2.
    auto* list = dynamic_cast<CListCtrl*>(m_app->GetView()->GetForm().GetDlgItem(1017));
    ASSERT_NE(list, nullptr);
    // Row 1 is the move, as the list follows the document's order. The edit command works on the
    // selected row.
    list->SetItemState(1, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    std::string dx1, caption;
    WithDialog(CTGDView::kIdButton1, [&](CToleranceDlg& dialog) {
        caption = dialog.GetWindowText();
        dx1 = dialog.GetDlgItemText(CToleranceDlg::kIdX);
        dialog.SetDlgItemText(CToleranceDlg::kIdSecondY, "2");
        // In edit mode the kIdAdd button acts as OK: it stores the edit and does not append a
        // variation.
        Click(dialog.GetDlgItem(CToleranceDlg::kIdAdd));
    });
    EXPECT_EQ(caption, "Edit Variation");
    EXPECT_EQ(dx1, "1");
    // Still two variations: the edit replaced the second one in place, and the first end that was
    // not touched kept its 1.
    ASSERT_EQ(doc.m_variations.size(), 2u);
    EXPECT_DOUBLE_EQ(doc.m_variations[1].m_dY, 2);
    EXPECT_DOUBLE_EQ(doc.m_variations[1].m_dFirstX, 1);
}

// Ctrl clicks choose several labels: a geometric variation moves all of
// them, in the order shown; a property variation wants one, says so in the
// property tree and leaves the range disabled; reopened for editing, every
// label of the variation is chosen again.
TEST_F(VariationDlgTest, SeveralChosenLabelsMoveTogetherButChangeNoProperty) {
    CTGDDoc& doc = Start("/TT");
    std::string propertyText;
    // Starts as true so that the EXPECT_FALSE below fails if the dialog never set it.
    bool rangeEnabled = true;
    WithDialog(CTGDView::kIdKindButton, [&](CToleranceDlg& dialog) {
        CLabelTree& labels = dialog.GetLabelTree();
        // Gives the middle of an item's text in the tree's client coordinates. It is worked out
        // anew for each click, because the item's place is only valid for the tree's current
        // layout.
        const auto centre = [&](const std::string& name) {
            HTREEITEM item = VariationDlgFindText(labels, labels.GetRootItem(), name);
            EXPECT_NE(item, nullptr) << name;
            CRect rect;
            labels.GetItemRect(item, &rect, true);
            return rect.CenterPoint();
        };
        ChooseType(dialog, 1);
        // The dielectric and the problem's own properties.
        InputSim::Click(&labels, centre("Dielectric"));
        // A Ctrl click adds to the selection, where the plain click before it began a new one.
        InputSim::Click(&labels, centre("Problem Properties"), false, InputSim::kControl);
        WinApp::PumpUntilIdle();
        CTreeCtrl& properties = dialog.GetPropertyTree();
        // With two labels chosen the tree's root item is a hint in place of a property, and its
        // text is what the test compares.
        if (HTREEITEM root = properties.GetRootItem()) propertyText = properties.GetItemText(root);
        rangeEnabled = dialog.GetDlgItem(CToleranceDlg::kIdMaxOrTo)->IsWindowEnabled();
        ChooseType(dialog, 0);
        // The plain click drops the two labels chosen for the property variation, so only Plate
        // and Dielectric go into the move.
        InputSim::Click(&labels, centre("Plate"));
        InputSim::Click(&labels, centre("Dielectric"), false, InputSim::kControl);
        WinApp::PumpUntilIdle();
        dialog.SetDlgItemText(CToleranceDlg::kIdX, "0.001");
        dialog.SetDlgItemText(CToleranceDlg::kIdY, "0");
        Click(dialog.GetDlgItem(CToleranceDlg::kIdAdd));
    });
    EXPECT_EQ(propertyText, "Select one label, please.");
    EXPECT_FALSE(rangeEnabled);
    // gtest evaluates the streamed part only on failure, so front() is not called on an empty
    // list.
    EXPECT_TRUE(m_messages.empty()) << m_messages.front();
    ASSERT_EQ(doc.m_variations.size(), 1u);
    // Plate was clicked first but Dielectric comes first here: the labels are stored in tree
    // order, not in the order of the clicks.
    const std::vector<CLLabel>& moved = doc.m_variations[0].m_labels;
    ASSERT_EQ(moved.size(), 2u);
    EXPECT_EQ(moved[0].m_strName, "Dielectric");
    EXPECT_EQ(moved[0].m_nKind, 3);
    EXPECT_EQ(moved[1].m_strName, "Plate");
    EXPECT_EQ(moved[1].m_nKind, 2);
    // Owner 0 marks labels of the geometry; a circuit element has owner 1.
    for (const CLLabel& label : moved) EXPECT_EQ(label.m_nOwner, 0);

    auto* list = dynamic_cast<CListCtrl*>(m_app->GetView()->GetForm().GetDlgItem(1017));
    ASSERT_NE(list, nullptr);
    list->SetItemState(0, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    int chosen = 0;
    // The dialog is only looked at, and WithDialog then cancels it, so the variation stays as it
    // was.
    WithDialog(CTGDView::kIdButton1,
               [&](CToleranceDlg& dialog) { chosen = dialog.GetLabelTree().GetSelectedCount(); });
    EXPECT_EQ(chosen, 2);
}

// A problem with a circuit: a property variation offers its elements (not
// the field-model block, whose properties are its label's), a chosen
// element fills the property tree with its own properties and shows the
// nominal value, and the variation stores the element.
TEST_F(VariationDlgTest, ACircuitElementsPropertyVaries) {
    namespace fs = std::filesystem;
    // A folder of its own keeps this problem apart from the plate that the other tests share.
    const fs::path folder = fs::path(TgdTestRoot()) / "variation_dialog_circuit";
    fs::create_directories(folder);
    for (const auto& entry :
         fs::directory_iterator(fs::path(CALVORA_EXAMPLES_DIR) / "wire_circuit"))
        fs::copy_file(entry.path(), folder / entry.path().filename(),
                      fs::copy_options::overwrite_existing);
    CTGDDoc& doc = Start("/TT");
    // Replaces the plate that Start has set, before the dialog reads the problem.
    doc.m_strBaseProblem = (folder / "wire_circuit.pbm").string();
    std::vector<std::string> elements;
    std::string nominal;
    bool propertiesListed = false;
    WithDialog(CTGDView::kIdKindButton, [&](CToleranceDlg& dialog) {
        ChooseType(dialog, 1);
        CLabelTree& labels = dialog.GetLabelTree();
        HTREEITEM heading = VariationDlgFindText(labels, labels.GetRootItem(), "Circuit Elements");
        ASSERT_NE(heading, nullptr);
        // Walks the heading's direct children only, so the names come in the order shown and
        // without labels of other headings.
        for (HTREEITEM item = labels.GetChildItem(heading); item != nullptr;
             item = labels.GetNextSiblingItem(item))
            elements.push_back(labels.GetItemText(item));
        ChooseLabel(dialog, "R1");
        CTreeCtrl& properties = dialog.GetPropertyTree();
        HTREEITEM property = properties.GetRootItem();
        ASSERT_NE(property, nullptr);
        // The item data holds the property's code, so a nonzero value shows that the first item is
        // a property and not a hint.
        propertiesListed = properties.GetItemData(property) != 0;
        properties.SelectItem(property);
        WinApp::PumpUntilIdle();
        nominal = dialog.GetDlgItemText(CToleranceDlg::kIdNominal);
        dialog.SetDlgItemText(CToleranceDlg::kIdMaxOrTo, "10");
        Click(dialog.GetDlgItem(CToleranceDlg::kIdAdd));
    });
    // The exact list also proves the exclusion: the value dialog offers a third element, "Wire",
    // for the same example.
    EXPECT_EQ(elements, (std::vector<std::string>{"E1", "R1"}));
    EXPECT_TRUE(propertiesListed);
    EXPECT_EQ(nominal, "0.001");
    EXPECT_TRUE(m_messages.empty()) << m_messages.front();
    ASSERT_EQ(doc.m_variations.size(), 1u);
    ASSERT_EQ(doc.m_variations[0].m_labels.size(), 1u);
    const CLLabel& element = doc.m_variations[0].m_labels[0];
    // Owner 1 is the circuit and kind 0 the resistor, so the variation refers to the element R1
    // and not to a geometry label.
    EXPECT_EQ(element.m_nOwner, 1);
    EXPECT_EQ(element.m_nKind, 0);
    EXPECT_EQ(element.m_strName, "R1");
}

}  // namespace
