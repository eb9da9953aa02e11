// Shortcut keys in the running program: every key a window's menu names,
// pressed in the window that has the keyboard focus, does what the menu
// entry does, in each kind of window; inside a modal sheet none of the main
// window's keys arrive, and the sheet's edit keeps its own keys.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "base/model_coordinates.h"
#include "model/views/model_nodes_dialog.h"
#include "platform/win/property_sheet.h"
#include "tests/app/program_scenes.h"
#include "tests/win/modal_script.h"

namespace {

using test_support::Mentions;

constexpr UINT kCtrl = InputSim::kControl;
constexpr UINT kAlt = InputSim::kAlt;
constexpr UINT kKeyF2 = VK_F1 + 1;
constexpr UINT kKeyF5 = VK_F1 + 4;
constexpr UINT kCmdSelectAll = 32805;
constexpr UINT kCmdDelete = 57632;
constexpr UINT kCmdCopy = 57634;
constexpr UINT kCmdUndo = 57643;
constexpr UINT kCmdProperties = 33002;
constexpr UINT kCmdProblemProperties = 33103;

class ShortcutKeysTest : public test_support::ProgramScenes {};

// Every key a window's menu names does, in that window, what its entry
// does. Each row starts from a fresh scene; `prepare` sets up through the
// menu what the key needs (a selection, an edit to undo); `check` reads
// what the key did.
TEST_F(ShortcutKeysTest, EveryShortcutAMenuNamesWorksInItsWindow) {
    using Check = std::function<void(const Seen&)>;
    const Check newProblem = [](const Seen& s) {
        EXPECT_EQ(s.modals.size(), 1u) << "the new-problem wizard";
        EXPECT_TRUE(s.fileDialogs.empty());
    };
    const Check openDialog = [](const Seen& s) {
        EXPECT_EQ(s.fileDialogs.size(), 1u);
        if (s.fileDialogs.size() != 1) return;
        EXPECT_FALSE(s.fileDialogs[0].save);
        EXPECT_TRUE(Mentions(s.fileDialogs[0].filter, "*.pbm")) << s.fileDialogs[0].filter;
    };
    const Check printDialog = [](const Seen& s) {
        EXPECT_EQ(s.fileDialogs.size(), 1u) << "the file the picture is printed to";
        if (s.fileDialogs.size() != 1) return;
        EXPECT_TRUE(s.fileDialogs[0].save);
        EXPECT_TRUE(Mentions(s.fileDialogs[0].filter, "pdf")) << s.fileDialogs[0].filter;
    };
    const Check helpPane = [this](const Seen&) {
        EXPECT_NE(Main()->GetHelpPane(), nullptr) << "the help pane opened";
    };
    const Check solved = [this](const Seen&) { EXPECT_TRUE(Solved()) << "the problem solved"; };
    const Check copied = [](const Seen& s) { EXPECT_GE(s.clipboardChanges, 1); };
    const Check oneModal = [](const Seen& s) { EXPECT_EQ(s.modals.size(), 1u); };
    const auto modelUnsaved = [this] { model->SetModifiedFlag(true); };
    const auto dataUnsaved = [this] { data->SetModifiedFlag(true); };
    const auto selectAll = [this] { Menu(kCmdSelectAll); };
    int vertices = 0;
    int labels = 0;

    struct Row {
        const char* name;
        Scene scene;
        UINT key;
        UINT modifiers;
        std::function<void()> prepare;
        Check check;
    };
    const Row rows[] = {
        // The main frame without a document window.
        {"empty: Ctrl+N", Scene::Empty, 'N', kCtrl, nullptr, newProblem},
        {"empty: Ctrl+O", Scene::Empty, 'O', kCtrl, nullptr, openDialog},
        {"empty: Ctrl+F1", Scene::Empty, VK_F1, kCtrl, nullptr, helpPane},
        // The problem window, its tree clicked while a data window was
        // the active one.
        {"problem tree: Ctrl+N", Scene::Problem, 'N', kCtrl, nullptr, newProblem},
        {"problem tree: Ctrl+O", Scene::Problem, 'O', kCtrl, nullptr, openDialog},
        {"problem tree: F5", Scene::Problem, kKeyF5, 0, nullptr, solved},
        {"problem tree: Ctrl+F1", Scene::Problem, VK_F1, kCtrl, nullptr, helpPane},
        // The model window of the problem's model.
        {"model: Ctrl+N", Scene::Model, 'N', kCtrl, nullptr, newProblem},
        {"model: Ctrl+O", Scene::Model, 'O', kCtrl, nullptr, openDialog},
        {"model: Ctrl+S", Scene::Model, 'S', kCtrl, modelUnsaved,
         [this](const Seen&) { EXPECT_FALSE(model->IsModified()); }},
        {"model: Ctrl+P", Scene::Model, 'P', kCtrl, nullptr, printDialog},
        {"model: Ctrl+A", Scene::Model, 'A', kCtrl, nullptr,
         [this](const Seen&) {
             // Everything selected: deleting the selection leaves nothing.
             Menu(kCmdDelete);
             EXPECT_EQ(VertexCount(), 0);
         }},
        {"model: Delete", Scene::Model, VK_DELETE, 0, selectAll,
         [this](const Seen&) { EXPECT_EQ(VertexCount(), 0); }},
        {"model: Ctrl+Z", Scene::Model, 'Z', kCtrl,
         [&] {
             vertices = VertexCount();
             selectAll();
             Menu(kCmdDelete);
             ASSERT_EQ(VertexCount(), 0);
         },
         [&](const Seen&) { EXPECT_EQ(VertexCount(), vertices); }},
        {"model: Ctrl+Y", Scene::Model, 'Y', kCtrl,
         [&] {
             selectAll();
             Menu(kCmdDelete);
             Menu(kCmdUndo);
             ASSERT_GT(VertexCount(), 0);
         },
         [this](const Seen&) { EXPECT_EQ(VertexCount(), 0); }},
        {"model: Ctrl+X", Scene::Model, 'X', kCtrl, selectAll,
         [this](const Seen& s) {
             EXPECT_GE(s.clipboardChanges, 1);
             EXPECT_EQ(VertexCount(), 0);
         }},
        {"model: Ctrl+C", Scene::Model, 'C', kCtrl, selectAll,
         [&](const Seen& s) {
             EXPECT_GE(s.clipboardChanges, 1);
             EXPECT_GT(VertexCount(), 0);
         }},
        {"model: Ctrl+V", Scene::Model, 'V', kCtrl,
         [&] {
             selectAll();
             Menu(kCmdCopy);
             Menu(kCmdDelete);
             ASSERT_EQ(VertexCount(), 0);
         },
         [this](const Seen&) { EXPECT_GT(VertexCount(), 0); }},
        {"model: Alt+Enter", Scene::Model, VK_RETURN, kAlt, selectAll, oneModal},
        {"model: F5", Scene::Model, kKeyF5, 0, nullptr, solved},
        {"model: Ctrl+F1", Scene::Model, VK_F1, kCtrl, nullptr, helpPane},
        // The data window, a label selected in its tree.
        {"data: Ctrl+N", Scene::Data, 'N', kCtrl, nullptr, newProblem},
        {"data: Ctrl+O", Scene::Data, 'O', kCtrl, nullptr, openDialog},
        {"data: Ctrl+S", Scene::Data, 'S', kCtrl, dataUnsaved,
         [this](const Seen&) { EXPECT_FALSE(data->IsModified()); }},
        {"data: Ctrl+C", Scene::Data, 'C', kCtrl, nullptr, copied},
        {"data: Ctrl+X", Scene::Data, 'X', kCtrl, [&] { labels = AreaLabelCount(); },
         [&](const Seen& s) {
             EXPECT_GE(s.clipboardChanges, 1);
             EXPECT_EQ(AreaLabelCount(), labels - 1);
         }},
        {"data: Ctrl+V", Scene::Data, 'V', kCtrl,
         [&] {
             labels = AreaLabelCount();
             Menu(kCmdCopy);
         },
         [&](const Seen&) { EXPECT_EQ(AreaLabelCount(), labels + 1); }},
        {"data: Delete", Scene::Data, VK_DELETE, 0, [&] { labels = AreaLabelCount(); },
         [&](const Seen&) { EXPECT_EQ(AreaLabelCount(), labels - 1); }},
        {"data: F2", Scene::Data, kKeyF2, 0, nullptr,
         [](const Seen&) {
             CWnd* edit = CWnd::GetFocus();
             EXPECT_NE(edit, nullptr);
             if (edit == nullptr) return;
             EXPECT_EQ(edit->GetClassName(), "Edit") << "the label's name is edited in place";
             InputSim::PressKey(edit, VK_ESCAPE);
         }},
        {"data: Enter", Scene::Data, VK_RETURN, 0, nullptr, oneModal},
        {"data: Ctrl+F1", Scene::Data, VK_F1, kCtrl, nullptr, helpPane},
        // The field window of the solved problem.
        {"field: Ctrl+N", Scene::Field, 'N', kCtrl, nullptr, newProblem},
        {"field: Ctrl+O", Scene::Field, 'O', kCtrl, nullptr, openDialog},
        {"field: Ctrl+P", Scene::Field, 'P', kCtrl, nullptr, printDialog},
        {"field: Ctrl+C", Scene::Field, 'C', kCtrl, nullptr, copied},
        {"field: Ctrl+F1", Scene::Field, VK_F1, kCtrl, nullptr, helpPane},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Enter(row.scene);
        if (HasFatalFailure()) return;
        if (row.prepare) row.prepare();
        if (HasFatalFailure()) return;
        row.check(Press(row.key, row.modifiers));
    }
}

bool IsComboBox(CWnd* wnd) { return wnd->GetClassName() == "ComboBox"; }

// The first edit of a window (a sheet's active page) a user can type in:
// an edit, or the edit of a combo box.
CWnd* FirstEdit(CWnd* wnd) {
    for (CWnd* child = wnd->GetWindow(GW_CHILD); child != nullptr;
         child = child->GetWindow(GW_HWNDNEXT)) {
        if (!child->IsWindowVisible() || !child->IsWindowEnabled()) continue;
        if (child->GetClassName() == "Edit" && (child->GetStyle() & ES_READONLY) == 0) return child;
        if (IsComboBox(child) && (child->GetStyle() & 3) == CBS_DROPDOWN) return child;
        if (CWnd* inner = FirstEdit(child)) return inner;
    }
    return nullptr;
}

// Inside a modal sheet the keys are the sheet's: none of the shortcuts of
// the main window or of the window behind the sheet arrive, and the edit
// that has the focus keeps its own (Ctrl+A selects its text).
TEST_F(ShortcutKeysTest, NoShortcutOfTheMainWindowArrivesInsideAModalSheet) {
    struct Key {
        const char* name;
        UINT key;
        UINT modifiers;
    };
    // Every shortcut of every window's table.
    const Key keys[] = {
        {"Ctrl+N", 'N', kCtrl},    {"Ctrl+O", 'O', kCtrl},   {"Ctrl+S", 'S', kCtrl},
        {"Ctrl+P", 'P', kCtrl},    {"Ctrl+Z", 'Z', kCtrl},   {"Ctrl+Y", 'Y', kCtrl},
        {"Ctrl+X", 'X', kCtrl},    {"Ctrl+C", 'C', kCtrl},   {"Ctrl+V", 'V', kCtrl},
        {"Ctrl+A", 'A', kCtrl},    {"Delete", VK_DELETE, 0}, {"F5", kKeyF5, 0},
        {"Ctrl+F1", VK_F1, kCtrl}, {"F2", kKeyF2, 0},
    };
    struct Row {
        const char* name;
        Scene scene;
        UINT command;  // opens the sheet
    };
    const Row rows[] = {
        {"the label sheet of a block in the model window", Scene::Model, kCmdProperties},
        {"a label sheet of the data window", Scene::Data, kCmdProperties},
        {"the problem's properties sheet", Scene::Problem, kCmdProblemProperties},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Enter(row.scene);
        if (HasFatalFailure()) return;
        // In the model window the user clicks a block: its sheet opens.
        if (auto* view = dynamic_cast<ModelSpace::CModelView*>(focus)) {
            const CPoint device = view->WorldToDevice(0.0f, 0.0f);
            InputSim::Click(view, CPoint(device.x, view->ClientHeight() - 1 - device.y));
            WinApp::PumpUntilIdle();
            const auto counts = model->SelectionCounters(view->GetEditContext());
            ASSERT_EQ(counts[0] + counts[1] + counts[2], 1)
                << counts[0] << " " << counts[1] << " " << counts[2];
        }
        const int vertices = model != nullptr ? VertexCount() : 0;
        const bool modelModified = model != nullptr && model->IsModified();
        const int labels = data != nullptr ? AreaLabelCount() : 0;
        std::vector<std::string> arrived;
        bool selectedAllText = false;
        bool sawEdit = false;
        onModal = [&](CWnd* sheet) {
            if (sawEdit) return;
            // The first page with an edit, as a user clicks through the tabs.
            CWnd* edit = FirstEdit(sheet);
            if (auto* tabs = dynamic_cast<CPropertySheet*>(sheet))
                for (int page = 0; edit == nullptr && page < tabs->GetPageCount(); ++page) {
                    tabs->SetActivePage(page);
                    WinApp::PumpUntilIdle();
                    edit = FirstEdit(sheet);
                }
            if (edit == nullptr) return;
            sawEdit = true;
            edit->SetFocus();
            edit->SetWindowText("text");
            // A window the keys open while the sheet is up is noted and
            // closed.
            const auto stray = [&arrived, sheet] {
                for (CWnd* wnd : WinApp::RunningModalWindows())
                    if (wnd != sheet) {
                        arrived.push_back("a window: " + wnd->GetWindowText());
                        WinApp::EndModalLoop(wnd, IDCANCEL);
                    }
            };
            for (const Key& key : keys) {
                const std::size_t dialogs = seen.fileDialogs.size();
                const std::size_t messages = seen.messages.size();
                WinApp::PostTask(stray);
                InputSim::PressKey(edit, key.key, key.modifiers);
                WinApp::PumpUntilIdle();
                if (seen.fileDialogs.size() != dialogs)
                    arrived.push_back(std::string(key.name) + ": a file dialog");
                if (seen.messages.size() != messages)
                    arrived.push_back(std::string(key.name) + ": a message");
                if (Main()->GetHelpPane() != nullptr)
                    arrived.push_back(std::string(key.name) + ": the help pane");
                if (key.key == 'A') {
                    const auto range = static_cast<std::uintptr_t>(
                        edit->SendMessage(IsComboBox(edit) ? CB_GETEDITSEL : EM_GETSEL));
                    selectedAllText = LOWORD(range) == 0 && HIWORD(range) == 4;
                }
            }
        };
        const Seen s = Menu(row.command);
        onModal = nullptr;
        ASSERT_TRUE(sawEdit) << "the sheet has an edit to type in";
        EXPECT_EQ(s.modals.size(), 1u) << "only the sheet";
        EXPECT_TRUE(arrived.empty()) << arrived.front();
        EXPECT_TRUE(selectedAllText) << "Ctrl+A selects the edit's text";
        EXPECT_FALSE(Solved());
        if (model != nullptr) {
            EXPECT_EQ(model->IsModified(), modelModified);
            // Only the block is selected behind the sheet: deleting the
            // selection takes the block (and its mesh) and leaves the
            // vertices of the drawing.
            Menu(kCmdDelete);
            EXPECT_GT(VertexCount(), 0);
            EXPECT_LT(VertexCount(), vertices);
        }
        if (data != nullptr) {
            EXPECT_EQ(AreaLabelCount(), labels);
            EXPECT_FALSE(data->IsModified());
        }
    }
}

// A dialog closed from the keyboard or its Cancel button gives the keys back
// to the window it came from at once: the model's Ctrl+Z, pressed as the
// window system delivers a key, undoes the vertex the dialog just added,
// with no click into the view first.
TEST_F(ShortcutKeysTest, AfterADialogClosesTheKeysOfItsWindowWorkAtOnce) {
    const struct {
        const char* name;
        bool escape;  // else a click on Cancel
    } rows[] = {{"closed with Escape", true}, {"closed with its Cancel button", false}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Enter(Scene::Model);
        // A point inside the model, on no vertex, in the dialog's units.
        const FloatPoint typed{0.0123f, 0.0456f};
        const FloatPoint at = ModelSpace::ModelCoordinates::FromDisplay(typed, model->coordinates);
        const auto vertexThere = [&] {
            return model->NodeWithin(at.x, at.y, model->GetTolerance()) != nullptr;
        };
        ASSERT_FALSE(vertexThere());
        std::string caption;
        // The menu entry posts its command, as a click on it does.
        Main()->PostMessage(WM_COMMAND, ModelViewCommand::kNodesDialog, 0);
        test_support::ModalScript::Run({
            [&] {
                const std::vector<CWnd*> open = WinApp::RunningModalWindows();
                ASSERT_EQ(open.size(), 1u) << "the vertex dialog";
                CWnd* dialog = open.front();
                caption = dialog->GetWindowText();
                // Typed over each box's text, as a user types.
                for (const auto& [id, text] : {std::pair{ModelSpace::NodesDialog::kXId, "0.0123"},
                                               std::pair{ModelSpace::NodesDialog::kYId, "0.0456"}}) {
                    CWnd* box = dialog->GetDlgItem(id);
                    ASSERT_NE(box, nullptr);
                    box->SetFocus();
                    box->SendMessage(EM_SETSEL, 0, -1);
                    InputSim::TypeText(box, text);
                }
                EXPECT_TRUE(InputSim::PressKeyInActiveWindow(VK_RETURN));
            },
            [&] {
                const std::vector<CWnd*> open = WinApp::RunningModalWindows();
                ASSERT_EQ(open.size(), 1u) << "the dialog stays open for the next vertex";
                if (row.escape) {
                    EXPECT_TRUE(InputSim::PressKeyInActiveWindow(VK_ESCAPE));
                } else {
                    CWnd* cancel = open.front()->GetDlgItem(IDCANCEL);
                    ASSERT_NE(cancel, nullptr);
                    CRect r;
                    cancel->GetClientRect(&r);
                    InputSim::Click(cancel, r.CenterPoint());
                }
            },
        });
        WinApp::PumpUntilIdle();
        EXPECT_EQ(caption, "Add Vertices");
        ASSERT_TRUE(WinApp::RunningModalWindows().empty()) << "the dialog closed";
        ASSERT_TRUE(vertexThere()) << "the dialog added the vertex";
        EXPECT_EQ(CWnd::GetFocus(), focus) << "the model view has the keys again";
        EXPECT_TRUE(InputSim::PressKeyInActiveWindow('Z', kCtrl))
            << "a window of the program is active";
        WinApp::PumpUntilIdle();
        EXPECT_FALSE(vertexThere()) << "Ctrl+Z undid the vertex";
    }
}

}  // namespace
