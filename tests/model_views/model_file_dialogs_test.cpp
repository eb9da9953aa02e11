// The windows of the DXF import and of the model export, through the hooks
// start-up installs: the file dialogs answered by a scripted presenter, the
// export's scope box worked through its buttons, the Escape key that stops
// an import, file errors and the model's messages as message boxes; a
// model exported and imported back, and the model window's Import DXF and
// Export commands reaching the document.

#include "model/views/model_file_dialogs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "model/dxf_export.h"
#include "model/dxf_import.h"
#include "model/model_doc.h"
#include "model/model_records.h"
#include "model/views/model_view.h"
#include "platform/exceptions.h"
#include "platform/message_box.h"
#include "platform/win/async_key_state.h"
#include "platform/win/file_dialog.h"
#include "platform/win/input_sim.h"
#include "platform/win/win_app.h"
#include "tests/model/undo_fixtures.h"
#include "tests/temp_dir.h"
#include "tests/views/views_test_support.h"
#include "tests/win/modal_script.h"

namespace {

using namespace ModelSpace;
using namespace ModelOnlySpace;
using test_support::TempDir;

constexpr double kHalfTurn = 3.14159265358979323846;

std::string DxfFixture(const std::string& name) {
    return std::string(CALVORA_FIXTURES_DIR) + "/dxf/" + name;
}

// The hooks of the import and export as start-up installs them, for one
// test.
class ProgramFileHooks {
  public:
    // The initialisers copy the current hooks before the body overwrites them. The DXF hooks are
    // kept as a whole; of the model hooks just the message box is replaced, so just that one is
    // kept.
    ProgramFileHooks() : m_dxf(GetDxfHooks()), m_message(GetModelHooks().messageBox) {
        DxfHooks& hooks = GetDxfHooks();
        hooks.openDialog = RunDxfOpenDialog;
        hooks.exportDialog = RunExportFileDialog;
        hooks.escapeKeyDown = IsEscapeKeyDown;
        hooks.fileError = ShowFileError;
        GetModelHooks().messageBox = ShowModelMessage;
    }
    // The hooks are shared by the whole program, so without this step later tests would run with
    // the dialogs of this one.
    ~ProgramFileHooks() {
        GetDxfHooks() = m_dxf;
        GetModelHooks().messageBox = m_message;
    }
    // A copy would put the old hooks back a second time, at the end of its own life.
    ProgramFileHooks(const ProgramFileHooks&) = delete;
    ProgramFileHooks& operator=(const ProgramFileHooks&) = delete;

  private:
    DxfHooks m_dxf;
    std::function<int(int, const std::string&, int)> m_message;
};

// The user at the file dialogs: each request is kept, each answer taken
// from the queue (a path and the filter index; an empty path cancels).
class ScriptedFileDialogs {
  public:
    // The filter index counts from 1 in the order of the filter string: with
    // "DXF|*.dxf|Mesh|*.txt|..." 1 means DXF and 2 mesh text.
    struct Answer {
        std::string path;
        int filterIndex = 1;
    };
    ScriptedFileDialogs()
        : m_previous(SetFileDialogPresenter([this](FileDialogRequest& request) {
              // The request is stored before the answer is written into it, so `requests` shows
              // what the program asked for and not what the user chose.
              requests.push_back(request);
              // An empty queue counts as a cancel. A test that wants a cancelled dialog simply
              // leaves `answers` empty.
              if (answers.empty()) return std::string();
              const Answer answer = answers.front();
              answers.erase(answers.begin());
              // The answer goes back by two ways: the filter index through the request, the path
              // as the return value.
              request.filterIndex = answer.filterIndex;
              if (during) during();
              return answer.path;
          })) {}
    // The installed presenter holds `this`. The destructor body takes it out before the members it
    // uses are destroyed.
    ~ScriptedFileDialogs() { SetFileDialogPresenter(std::move(m_previous)); }
    ScriptedFileDialogs(const ScriptedFileDialogs&) = delete;
    ScriptedFileDialogs& operator=(const ScriptedFileDialogs&) = delete;

    std::vector<Answer> answers;
    std::vector<FileDialogRequest> requests;
    // Runs while a dialog is "up" (after the answer is chosen).
    std::function<void()> during;

  private:
    // Declared last, so that the queue, the requests and `during` are already built when the
    // initialiser installs the presenter.
    FileDialogPresenter m_previous;
};

// One message box as the presenter saw it. In `style` the lowest four bits give the buttons and
// the next four the icon, which is why the tests mask with 0xF and 0xF0.
struct Box {
    std::string text;
    unsigned style;
};

// Each test gets a frame without a window, the program's hooks and scripted answers for file
// dialogs and message boxes. The members are built before SetUp and destroyed after TearDown, so
// the hooks and presenters are in place during both.
class ModelFileDialogsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // A failure here skips the test body, but TearDown still runs, with no frame window made.
        ASSERT_TRUE(views_test::UseOffscreenPlatform());
        InstallModelViewHooks();
    }
    void TearDown() override {
        // Some tests create no window at all, so the handle is checked before the frame is
        // destroyed.
        if (frame.m_hWnd != nullptr) frame.DestroyWindow();
        WinApp::PumpUntilIdle();
    }

    // The dialog up now: the top-level window of the focus.
    static CWnd* Dialog() {
        // Climbs from the focused window to the ancestor without a parent. The result is null when
        // no window has the focus.
        CWnd* w = CWnd::GetFocus();
        while (w != nullptr && w->GetParent() != nullptr) w = w->GetParent();
        return w;
    }
    // Must be called while a window has the focus, since the result of Dialog() is used without a
    // check.
    static CWnd* Item(int id) { return Dialog()->GetDlgItem(id); }

    // A model window on `doc`, as the program shows one.
    CModelView* Show(CModelDocImpl& doc) {
        EXPECT_TRUE(frame.CreateEx(0, kCustomWindowClass, "Model", WS_OVERLAPPED,
                                   CRect(0, 0, 400, 300), nullptr, 0));
        auto* view = new CModelView();
        EXPECT_TRUE(view->CreateView(&frame, &doc));
        frame.SetActiveView(view);
        frame.ShowWindow(SW_SHOW);
        frame.RecalcLayout();
        WinApp::PumpUntilIdle();
        // Called by hand once the frame is shown and laid out. The pump after it handles the
        // messages the call leaves in the queue.
        view->OnInitialUpdate();
        WinApp::PumpUntilIdle();
        return view;
    }

    views_test::TestFrame frame;
    ProgramFileHooks hooks;
    ScriptedFileDialogs files;
    std::vector<Box> boxes;
    // Returned for every message box until a test changes it; the default presses OK.
    int boxAnswer = kIdOk;
    // Declared after `boxes` and `boxAnswer`, which its lambda uses, and so destroyed before them.
    ScopedMessageBoxPresenter presenter{[this](const std::string& text, unsigned style) {
        boxes.push_back({text, style});
        return boxAnswer;
    }};
};

EditContext UserContext() {
    EditContext c;
    c.interactive = 1;
    c.grouping = 1;
    return c;
}

// A 2 x 1 rectangle (model units) with a half circle of radius 0.5 on its
// right side and a lone vertex: lines, an arc and a point.
std::unique_ptr<CModelDocImpl> SampleModel() {
    auto doc = undo_test::NewModel();
    // The unique_ptr owns the document. With auto-delete on, the document would also delete itself
    // when its last view goes.
    doc->m_bAutoDelete = false;
    const EditContext c = UserContext();
    // All edits up to EndOperation belong to one operation, and so to one undo step.
    doc->BeginOperation(std::make_unique<AddEdgeOperation>(), c);
    // The third argument is the distance within which an existing vertex would be reused. The
    // corners lie 1 or more apart, so each call adds a new one.
    maNode* a = doc->FindOrAddNode(0, 0, 1e-6, c);
    maNode* b = doc->FindOrAddNode(2, 0, 1e-6, c);
    maNode* d = doc->FindOrAddNode(2, 1, 1e-6, c);
    maNode* e = doc->FindOrAddNode(0, 1, 1e-6, c);
    doc->InsertEdge(a, b, 0.0, 1e-6);
    doc->InsertEdge(b, d, 0.0, 1e-6);
    doc->InsertEdge(d, e, 0.0, 1e-6);
    doc->InsertEdge(e, a, 0.0, 1e-6);
    // Joins the same two vertices as the right side, this time with an angle of half a turn in
    // radians. The chord from (2, 0) to (2, 1) is 1 long, which gives the radius 0.5. With the
    // four lines this makes five edges.
    doc->InsertEdge(b, d, kHalfTurn, 1e-6);
    // Stands apart from the outline and ends no edge, so it does not show up in EdgeKeys.
    doc->FindOrAddNode(3, 3, 1e-6, c);
    doc->EndOperation();
    return doc;
}

// The user-level edges as (ends in order, radius, centre), sorted, so that
// two models drawn in another order or direction compare equal.
using EdgeKey = std::array<double, 7>;
// Builds one key per edge that is not part of the mesh. Each key is put into a form that does not
// depend on drawing direction, then the list is sorted so that drawing order drops out too.
std::vector<EdgeKey> EdgeKeys(CModelDocImpl& doc) {
    std::vector<EdgeKey> keys;
    for (maEdge& edge : doc.edges) {
        if (edge.HasFlag(FlagMesh)) continue;
        std::array<double, 2> p{edge.Start()->x, edge.Start()->y};
        std::array<double, 2> q{edge.End()->x, edge.End()->y};
        // The ends are ordered by x, then by y: a line drawn from (2, 1) to (0, 1) gets a key
        // starting 0, 1, 2, 1.
        if (q < p) std::swap(p, q);
        const bool arc = edge.IsArc();
        // The radius loses its sign, so that a sign cannot make two keys differ. For a straight
        // line the centre is written as 0, whatever the edge holds there.
        keys.push_back({p[0], p[1], q[0], q[1], std::fabs(edge.radius), arc ? edge.centreX : 0.0,
                        arc ? edge.centreY : 0.0});
    }
    std::sort(keys.begin(), keys.end());
    return keys;
}

// Compares the two sorted lists place by place, with a tolerance because the coordinates may have
// passed through the text of a file.
void ExpectSameEdges(CModelDocImpl& a, CModelDocImpl& b) {
    const std::vector<EdgeKey> x = EdgeKeys(a);
    const std::vector<EdgeKey> y = EdgeKeys(b);
    // Guards the loop, which indexes both lists by the size of the first. A failure leaves this
    // helper but not the test that called it.
    ASSERT_EQ(x.size(), y.size());
    for (std::size_t i = 0; i < x.size(); ++i) {
        for (std::size_t k = 0; k < x[i].size(); ++k)
            EXPECT_NEAR(x[i][k], y[i][k], 1e-5) << "edge " << i << " value " << k;
    }
}

// Keeps the bytes as they are: the export test looks for "\r\n" around the entity names.
std::string ReadText(const std::string& path) {
    const std::vector<unsigned char> bytes = views_test::ReadBytes(path);
    return std::string(bytes.begin(), bytes.end());
}

// The search goes on one character after each hit, so overlapping hits count: "aa" is found twice
// in "aaa". Two neighbouring matches may therefore share a line end.
int CountOf(const std::string& text, const std::string& what) {
    int n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

// ---------------------------------------------------------------------------
// The export dialog

TEST_F(ModelFileDialogsTest, TheExportAsksForTheFileAndForTheScopeOnlyWhenPartIsSelected) {
    // What the scripted user does at the scope box. kNoBox says that the box must not appear;
    // kKeep accepts the choice it opens with.
    enum Scope { kNoBox, kKeep, kClickWhole, kClickSelection, kCancelBox };
    struct Row {
        const char* name;
        bool selection;
        std::string answer;  // empty: the file dialog is cancelled
        int filterIndex;
        Scope scope;
        bool result;
        // Expected after the call, cancelled or not. The two cancelled rows have a selection and
        // still expect true, the value the dialog starts with.
        bool selectionOnly;
    };
    const Row rows[] = {
        {"no selection: the file only, the whole model", false, "/tmp/a.dxf", 1, kNoBox, true,
         false},
        {"mesh text chosen", false, "/tmp/a.txt", 2, kNoBox, true, false},
        {"selection kept", true, "/tmp/b.dxf", 1, kKeep, true, true},
        {"whole model clicked", true, "/tmp/b.dxf", 1, kClickWhole, true, false},
        {"whole model, then selection clicked", true, "/tmp/b.dxf", 1, kClickSelection, true, true},
        {"scope box cancelled", true, "/tmp/b.dxf", 1, kCancelBox, false, true},
        {"file dialog cancelled", true, "", 1, kNoBox, false, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        files.requests.clear();
        // For the cancelled row nothing is queued, and the presenter takes that as a cancel. The
        // queue is empty at this point because the earlier rows used up their answers.
        if (!row.answer.empty()) files.answers = {{row.answer, row.filterIndex}};
        CExportFileDialog dialog(row.selection);
        dialog.defaultExtension = "dxf";
        dialog.fileName = "/models/motor";
        dialog.filter = "DXF|*.dxf|Mesh|*.txt|All|*.*||";
        dialog.title = "Export";
        bool boxShown = false;
        std::string file, okText;
        bool enabled[2] = {}, checked[2] = {};
        // The step has to be queued before the export dialog is run, because that call does not
        // return until the box is closed. It writes into locals of this row by reference.
        test_support::ModalScript::Run({[&] {
            CWnd* box = Dialog();
            // Without a scope box the step still runs, and finds no window or one without the file
            // field. It then leaves `boxShown` false.
            if (box == nullptr || box->GetDlgItem(CExportScopeDialog::kFileId) == nullptr) return;
            boxShown = true;
            file = Item(CExportScopeDialog::kFileId)->GetWindowText();
            okText = Item(IDOK)->GetWindowText();
            const int ids[2] = {CExportFileDialog::kWholeModelButton,
                                CExportFileDialog::kSelectionButton};
            // Read before any click, so that these are the states the box opens with.
            for (int i = 0; i < 2; ++i) {
                enabled[i] = Item(ids[i])->IsWindowEnabled();
                checked[i] = Item(ids[i])->SendMessage(BM_GETCHECK) == BST_CHECKED;
            }
            switch (row.scope) {
                case kClickWhole:
                    Item(ids[0])->SendMessage(BM_CLICK);
                    break;
                case kClickSelection:
                    // The selection button is already checked at the start. Clicking the other one
                    // first makes the second click a real change.
                    Item(ids[0])->SendMessage(BM_CLICK);
                    Item(ids[1])->SendMessage(BM_CLICK);
                    break;
                case kNoBox:
                case kKeep:
                case kCancelBox:
                    break;
            }
            // Comes last, since either button ends the box and its controls with it.
            Item(row.scope == kCancelBox ? IDCANCEL : IDOK)->SendMessage(BM_CLICK);
        }});
        EXPECT_EQ(RunExportFileDialog(dialog), row.result);
        // Also keeps an unused step from running in the next row, when the locals it refers to are
        // gone.
        WinApp::PumpUntilIdle();  // the script's step when no box came
        ASSERT_EQ(files.requests.size(), 1u);
        const FileDialogRequest& asked = files.requests[0];
        EXPECT_TRUE(asked.save);
        EXPECT_TRUE(asked.overwritePrompt);
        EXPECT_EQ(asked.title, "Export");
        EXPECT_EQ(asked.filter, dialog.filter);
        EXPECT_EQ(asked.defaultExtension, "dxf");
        EXPECT_EQ(asked.fileName, "/models/motor");
        EXPECT_EQ(boxShown, row.scope != kNoBox);
        if (boxShown) {
            // The box shows the name without its folder: "b.dxf" for "/tmp/b.dxf".
            EXPECT_EQ(file, "b.dxf");
            EXPECT_EQ(okText, "Export");
            EXPECT_TRUE(enabled[0] && enabled[1]);
            EXPECT_FALSE(checked[0]);
            EXPECT_TRUE(checked[1]);
        }
        EXPECT_EQ(dialog.selectionOnly, row.selectionOnly);
        if (row.result) {
            EXPECT_EQ(dialog.path, row.answer);
            EXPECT_EQ(dialog.filterIndex, row.filterIndex);
        } else {
            // Cancelling the scope box must drop the path too, although a file had already been
            // chosen.
            EXPECT_EQ(dialog.path, "");
        }
    }
    EXPECT_TRUE(boxes.empty());
}

// ---------------------------------------------------------------------------
// The open dialog and the Escape key

TEST_F(ModelFileDialogsTest, TheImportAsksForAnExistingFileAndForgetsEscapePressedMeanwhile) {
    // A window is needed here, because the simulated key presses are sent to the frame.
    auto doc = SampleModel();
    Show(*doc);
    const std::string filter = "DXF|*.dxf|All|*.*||";
    // Chosen, with Escape pressed while the dialog was up.
    files.answers = {{"/data/part.dxf"}};
    files.during = [this] { InputSim::PressKey(&frame, VK_ESCAPE); };
    std::string path;
    EXPECT_TRUE(RunDxfOpenDialog("dxf", filter, path));
    EXPECT_EQ(path, "/data/part.dxf");
    // The import polls this same function to see whether to stop. A press left over from the
    // dialog would end it early.
    EXPECT_FALSE(IsEscapeKeyDown()) << "the press made in the dialog";
    ASSERT_EQ(files.requests.size(), 1u);
    EXPECT_FALSE(files.requests[0].save);
    EXPECT_EQ(files.requests[0].title, DxfResourceText(DxfText::kImportName));
    EXPECT_EQ(files.requests[0].filter, filter);
    EXPECT_EQ(files.requests[0].defaultExtension, "dxf");
    // Cancelled: the path stays.
    files.during = nullptr;
    // A marker value: a cancelled dialog must not overwrite the caller's path. The queue is empty
    // by now, which makes the presenter cancel.
    path = "kept";
    EXPECT_FALSE(RunDxfOpenDialog("dxf", filter, path));
    EXPECT_EQ(path, "kept");
    // A press after the dialog is seen once.
    InputSim::PressKey(&frame, VK_ESCAPE);
    // Reading the key uses up the press, so the second call finds nothing.
    EXPECT_TRUE(IsEscapeKeyDown());
    EXPECT_FALSE(IsEscapeKeyDown());
}

// ---------------------------------------------------------------------------
// Messages

TEST_F(ModelFileDialogsTest, FileErrorsAndTheModelsMessagesAreMessageBoxes) {
    struct FileRow {
        const char* name;
        CFileException error;
        std::vector<std::string> parts;
    };
    const FileRow fileRows[] = {
        {"missing file",
         CFileException(CFileException::fileNotFound, 2, "/data/part.dxf"),
         {"/data/part.dxf", "file not found"}},
        {"access denied",
         CFileException(CFileException::accessDenied, 13, "/root/out.dxf"),
         {"/root/out.dxf", "access denied"}},
        {"no path known", CFileException(CFileException::diskFull), {"disk full"}},
    };
    for (const FileRow& row : fileRows) {
        SCOPED_TRACE(row.name);
        boxes.clear();
        ShowFileError(row.error);
        ASSERT_EQ(boxes.size(), 1u);
        // Only the path and the reason are looked for, so the wording around them is free.
        for (const std::string& part : row.parts)
            EXPECT_NE(boxes[0].text.find(part), std::string::npos) << boxes[0].text;
        EXPECT_EQ(boxes[0].style & 0xF0u, MB_ICONEXCLAMATION);
        EXPECT_EQ(boxes[0].style & 0xFu, MB_OK);
    }
    // The path is named once even when the reason does not name it.
    CFileException bare(CFileException::hardIO);
    bare.m_strFileName = "/data/x.dxf";
    EXPECT_EQ(CountOf(FileErrorText(bare), "/data/x.dxf"), 1);

    struct MessageRow {
        const char* name;
        int buttons;
        int userAnswer;
        unsigned style;
        int result;
    };
    // The buttons decide the icon: a plain notice gets the exclamation mark, a question with
    // Cancel the question mark. The answer comes back as the Windows button code.
    const MessageRow messageRows[] = {
        {"notice", kMessageOk, kIdOk, MB_OK | MB_ICONEXCLAMATION, IDOK},
        {"question answered OK", kMessageOkCancel, kIdOk, MB_OKCANCEL | MB_ICONQUESTION, IDOK},
        {"question cancelled", kMessageOkCancel, kIdCancel, MB_OKCANCEL | MB_ICONQUESTION,
         IDCANCEL},
    };
    for (const MessageRow& row : messageRows) {
        SCOPED_TRACE(row.name);
        boxes.clear();
        boxAnswer = row.userAnswer;
        // The text reaches the box unchanged; the number passed with it does not appear there.
        EXPECT_EQ(ShowModelMessage(30016, "Error in a.dxf at line 4.", row.buttons), row.result);
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].text, "Error in a.dxf at line 4.");
        EXPECT_EQ(boxes[0].style, row.style);
    }
}

// ---------------------------------------------------------------------------
// Round trips through the document

TEST_F(ModelFileDialogsTest, AnExportedModelImportsBackIntoAnEmptyModelWithTheSameEdges) {
    struct Row {
        const char* name;
        bool selectEdge;  // one line selected; the scope box keeps "selection only"
        // Edges expected in the copy: the four lines and the arc, or just the selected line.
        int edges;
    };
    const Row rows[] = {
        {"whole model", false, 5},
        {"selection only", true, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        boxes.clear();
        files.requests.clear();
        auto original = SampleModel();
        const EditContext c = UserContext();
        maEdge* selected = nullptr;
        if (row.selectEdge) {
            // Takes the first straight edge and passes over the later ones. The pointer stays in
            // use until the end of the row, while `original` is alive.
            for (maEdge& e : original->edges)
                if (!e.IsArc() && selected == nullptr) selected = &e;
            ASSERT_NE(selected, nullptr);
            undo_test::InOperation(*original, c,
                                   [&] { original->SetEdgeSelected(selected, true, c); });
            // Queued before the export, which opens the scope box because part of the model is
            // selected. OK accepts "selection only". The other row opens no box and needs no step.
            test_support::ModalScript::Run({[] { Item(IDOK)->SendMessage(BM_CLICK); }});
        }
        TempDir dir;
        const std::string path = dir.File("round trip.dxf");
        files.answers = {{path, 1}};
        ExportRequest exportRequest;
        // The request carries no path, so the document asks for one through the installed export
        // hook; the import below does the same through the open hook.
        original->Export(exportRequest, c);
        ASSERT_EQ(files.requests.size(), 1u);

        auto copy = undo_test::NewModel();
        files.answers = {{path, 1}};
        DxfImportRequest importRequest;
        copy->ImportDxf(importRequest, c);
        ASSERT_EQ(files.requests.size(), 2u);
        EXPECT_FALSE(files.requests[1].save);
        EXPECT_EQ(static_cast<int>(EdgeKeys(*copy).size()), row.edges);
        if (row.selectEdge) {
            ASSERT_EQ(EdgeKeys(*copy).size(), 1u);
            // The expected result is drawn afresh: a model holding nothing but the selected line,
            // with the same ends.
            auto only = undo_test::NewModel();
            only->BeginOperation(std::make_unique<AddEdgeOperation>(), c);
            only->InsertEdge(
                only->FindOrAddNode(selected->Start()->x, selected->Start()->y, 1e-6, c),
                only->FindOrAddNode(selected->End()->x, selected->End()->y, 1e-6, c), 0.0, 1e-6);
            only->EndOperation();
            ExpectSameEdges(*copy, *only);
        } else {
            ExpectSameEdges(*copy, *original);
        }
        // The text after << is evaluated only when the check fails, so front() is not called on an
        // empty list.
        EXPECT_TRUE(boxes.empty()) << boxes.front().text;
    }
}

TEST_F(ModelFileDialogsTest, TheModelWindowsImportAndExportCommandsReachTheDocument) {
    auto doc = undo_test::NewModel();
    doc->m_bAutoDelete = false;
    CModelView* view = Show(*doc);
    // Import DXF: a drawing of a 4 x 4 square around a circle.
    files.answers = {{DxfFixture("square_with_circle.dxf"), 1}};
    // SendMessage returns after the command has been handled, so the scripted answer has to be
    // queued beforehand.
    view->SendMessage(WM_COMMAND, ModelViewCommand::kImportDxf, 0);
    WinApp::PumpUntilIdle();
    ASSERT_EQ(files.requests.size(), 1u);
    // The four sides of the square and the circle as two arcs, as the entity counts of the export
    // below show.
    EXPECT_EQ(EdgeKeys(*doc).size(), 6u);
    auto fixture = undo_test::NewModel();
    DxfImportRequest direct;
    // With the path given, the import opens no dialog. The count of three requests further down
    // relies on this: one import and two exports.
    direct.path = DxfFixture("square_with_circle.dxf");
    fixture->ImportDxf(direct, undo_test::ViewContext());
    ExpectSameEdges(*doc, *fixture);
    // One undo step takes the whole import back.
    EXPECT_EQ(doc->OnUpdateUndo().operationName, DxfResourceText(DxfText::kImportName));

    // Export: DXF, then mesh text, chosen by the filter.
    TempDir dir;
    // Used up in order, one per export command. The filter index, 1 and then 2, picks the format.
    files.answers = {{dir.File("out.dxf"), 1}, {dir.File("out.txt"), 2}};
    view->SendMessage(WM_COMMAND, ModelViewCommand::kExport, 0);
    view->SendMessage(WM_COMMAND, ModelViewCommand::kExport, 0);
    WinApp::PumpUntilIdle();
    ASSERT_EQ(files.requests.size(), 3u);
    EXPECT_TRUE(files.requests[1].save);
    const std::string dxf = ReadText(dir.File("out.dxf"));
    // The line ends on both sides make sure that the name fills a whole line, so a longer name
    // that merely contains it is not counted.
    EXPECT_EQ(CountOf(dxf, "\r\nLINE\r\n"), 4);
    EXPECT_EQ(CountOf(dxf, "\r\nARC\r\n"), 2);
    // One point for each vertex: four corners and the two ends shared by the arcs.
    EXPECT_EQ(CountOf(dxf, "\r\nPOINT\r\n"), 6);
    // A model without a mesh: no nodes, no triangles.
    std::istringstream mesh(ReadText(dir.File("out.txt")));
    // Start values that differ from the expected ones. An empty file would leave them untouched
    // and the checks below would fail.
    int nodes = -1, triangles = -1, marker = 0;
    mesh >> nodes >> triangles >> marker;
    EXPECT_EQ(nodes, 0);
    EXPECT_EQ(triangles, 0);
    EXPECT_EQ(marker, -1);
    EXPECT_TRUE(boxes.empty());
}

// Stops an import between two entities by pressing the key from inside the function that reads it,
// which makes the moment of the stop exact and independent of timing.
TEST_F(ModelFileDialogsTest, EscapeDuringAnImportStopsItWithTheModelsMessage) {
    // A model without a window (no redraw looks at the key meanwhile) and a
    // window that takes the key.
    auto doc = undo_test::NewModel();
    ASSERT_TRUE(frame.CreateEx(0, kCustomWindowClass, "Keys", WS_OVERLAPPED, CRect(0, 0, 200, 100),
                               nullptr, 0));
    frame.ShowWindow(SW_SHOW);
    WinApp::PumpUntilIdle();
    // The open dialog reads the key once; the import reads it after each
    // entity. Escape goes down just before the import's second read.
    int reads = 0;
    // The first read belongs to the dialog, the second follows the first entity and the third
    // follows the second entity. The press is made in that third read, other keys not being
    // counted.
    AsyncKeyState::SetReadHookForTesting([this, &reads](int key) {
        if (key == static_cast<int>(VK_ESCAPE) && ++reads == 3)
            InputSim::PressKey(&frame, VK_ESCAPE);
    });
    files.answers = {{DxfFixture("square_with_circle.dxf"), 1}};
    DxfImportRequest request;
    doc->ImportDxf(request, UserContext());
    // The hook refers to the local `reads`, so it must be taken out before the test ends.
    AsyncKeyState::SetReadHookForTesting(nullptr);
    WinApp::PumpUntilIdle();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, DxfResourceText(DxfText::kEscapeStop));
    // No fourth read: the import gave up as soon as it saw the key.
    EXPECT_EQ(reads, 3);
    // Two entities were read before the stop: fewer edges than the drawing.
    const std::size_t edges = EdgeKeys(*doc).size();
    // What was read before the stop stays in the model.
    EXPECT_GE(edges, 1u);
    EXPECT_LT(edges, 6u);
}

// Nothing is selected in the sample, so the export asks for a file and opens no scope box that
// would wait for a script.
TEST_F(ModelFileDialogsTest, FilesThatCannotBeReadOrWrittenAreReportedToTheUser) {
    auto doc = SampleModel();
    CModelView* view = Show(*doc);
    TempDir dir;
    // Import of a file that is not there: the file error.
    files.answers = {{dir.File("absent.dxf"), 1}};
    view->SendMessage(WM_COMMAND, ModelViewCommand::kImportDxf, 0);
    // Export into a folder that is not there: the file error too.
    const std::string target = dir.File("no folder/out.dxf");
    files.answers = {{target, 1}};
    view->SendMessage(WM_COMMAND, ModelViewCommand::kExport, 0);
    WinApp::PumpUntilIdle();
    // One box per failed command, in the order of the commands: the import first, then the export.
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_NE(boxes[0].text.find(dir.File("absent.dxf")), std::string::npos) << boxes[0].text;
    EXPECT_NE(boxes[1].text.find(target), std::string::npos) << boxes[1].text;
    for (const Box& box : boxes) EXPECT_EQ(box.style & 0xF0u, MB_ICONEXCLAMATION);
    // Still the four lines and the arc of the sample: the failed import neither added nor removed
    // an edge.
    EXPECT_EQ(EdgeKeys(*doc).size(), 5u);
}

}  // namespace
