// The study program's main window scripted offscreen through real clicks
// and typing: a new session, a parameter made variable in the list, the
// range typed, Solve, Save As, the text export, Open, and Exit with the
// unsaved question; Cancel on the erase question keeps the results.

#include "study/atelion/app/frm_main.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/com/type_info.h"
#include "platform/forms/help_topic.h"
#include "platform/forms/picture_box.h"
#include "platform/forms/twips.h"
#include "platform/message_box.h"
#include "platform/win/dialog.h"
#include "platform/win/file_dialog.h"
#include "platform/win/input_sim.h"
#include "platform/win/menu.h"
#include "platform/win/message_box_dialog.h"
#include "platform/win/win_app.h"
#include "study/atelion/app/frm_dialogs.h"
#include "study/atelion/app/frm_graph.h"
#include "study/atelion/atelion_texts.h"
#include "study/atelion/catalogue.h"
#include "study/atelion/graph_plot.h"
#include "study/atelion/usable_processors.h"
#include "tests/app/scoped_env.h"
#include "tests/atelion/atelion_test_support.h"
#include "tests/temp_dir.h"

namespace {

using Atelion::Text;

CPoint MainCentre(const CWnd& wnd) {
    CRect r;
    wnd.GetClientRect(&r);
    return r.CenterPoint();
}

void MainClick(CWnd& wnd) {
    InputSim::Click(&wnd, MainCentre(wnd));
    WinApp::PumpUntilIdle();
}

std::string MainReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The program's own message boxes (the dialogs Atelion installs as it
// starts) answered by a user's clicks on their buttons, in the order given:
// each box once it shows and the events waiting behind it have run. A box
// beyond the planned answers is declined (Cancel, else No, else OK) and
// counted, so that an unexpected box fails the test instead of waiting for
// ever. An answer given as kPress + a virtual key is that key pressed in the
// active window (the box's focused button takes Enter). Answering ends once every answer was given
// and no box came for a while, or after a generous deadline.
class UserAtTheBoxes {
  public:
    static constexpr int kPress = 0x10000;

    explicit UserAtTheBoxes(std::vector<int> answers) : m_state(std::make_shared<State>()) {
        m_state->answers = std::move(answers);
        m_state->deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        m_previous = SetMessageBoxPresenter(nullptr);
        InstallMessageBoxDialogs(Text(150));
        Poll(m_state);
    }
    ~UserAtTheBoxes() {
        m_state->stopped = true;
        SetMessageBoxPresenter(std::move(m_previous));
    }
    UserAtTheBoxes(const UserAtTheBoxes&) = delete;
    UserAtTheBoxes& operator=(const UserAtTheBoxes&) = delete;

    // The buttons (kIdOk ... kIdNo) of each box answered, in order.
    const std::vector<std::vector<int>>& Offered() const { return m_state->offered; }

  private:
    struct State {
        std::vector<int> answers;
        std::size_t next = 0;
        std::vector<std::vector<int>> offered;
        const CDialog* seen = nullptr;
        int quiet = 0;
        bool stopped = false;
        std::chrono::steady_clock::time_point deadline;
    };
    static CDialog* OpenBox() {
        // A box waiting beside the user's work runs no modal window.
        if (auto* beside = dynamic_cast<CDialog*>(BoxBeside());
            beside != nullptr && beside->IsWindowVisible())
            return beside;
        for (HWND handle : TopLevelWindows()) {
            auto* dialog = dynamic_cast<CDialog*>(CWnd::FromHandlePermanent(handle));
            if (dialog != nullptr && dialog->IsModal() && dialog->IsWindowVisible()) return dialog;
        }
        return nullptr;
    }
    static void Poll(const std::shared_ptr<State>& s) {
        WinApp::PostTask([s] {
            if (s->stopped || std::chrono::steady_clock::now() > s->deadline) return;
            CDialog* box = OpenBox();
            if (box == nullptr) {
                s->seen = nullptr;
                if (s->next >= s->answers.size() && ++s->quiet > 50) return;
            } else if (box != s->seen) {
                // Shown: what waits behind it runs before the user answers.
                s->seen = box;
                s->quiet = 0;
            } else {
                std::vector<int> buttons;
                for (int id = kIdOk; id <= kIdNo; ++id)
                    if (box->GetDlgItem(id) != nullptr) buttons.push_back(id);
                s->offered.push_back(buttons);
                int answer = s->next < s->answers.size() ? s->answers[s->next++] : 0;
                if (answer == 0)
                    for (int id : {kIdCancel, kIdNo, kIdOk})
                        if (answer == 0 && box->GetDlgItem(id) != nullptr) answer = id;
                s->seen = nullptr;
                if (answer >= kPress) {
                    InputSim::PressKeyInActiveWindow(static_cast<UINT>(answer - kPress));
                } else if (CWnd* button = box->GetDlgItem(answer)) {
                    InputSim::Click(button, MainCentre(*button));
                }
            }
            Poll(s);
        });
    }

    std::shared_ptr<State> m_state;
    MessageBoxPresenter m_previous;
};

class FrmMainTest : public ::testing::Test {
  protected:
    FrmMainTest()
        : controller(
              [this](const std::string& name) -> std::shared_ptr<Atelion::ExploringObject> {
                  if (name != "Coax") throw Atelion::ObjectError("not registered");
                  object = std::make_shared<atelion_test::FakeObject>(registry.dir.Path().string());
                  return object;
              },
              atelion_test::CppIterators()) {}
    void SetUp() override {
        setenv("LC_ALL", "C", 1);
        ASSERT_TRUE(WinApp::EnsureStarted());
        Atelion::RegItem entry;
        entry.ExpObj = "Coax";
        entry.FName = registry.dir.File("Coax.so");
        entry.Author = "Norvelle";
        ASSERT_TRUE(entry.Save());
        form = std::make_unique<Atelion::frmMain>(controller);
        ASSERT_TRUE(form->Show());
        WinApp::PumpUntilIdle();
    }
    void TearDown() override {
        if (form && form->IsLoaded()) {
            form->onQueryUnload = nullptr;
            form->Unload();
        }
        WinApp::PumpUntilIdle();
        unsetenv("LC_ALL");
    }
    void ClickTab(int tab) {
        RECT r{};
        form->TabDlg.SendMessage(TCM_GETITEMRECT, static_cast<WPARAM>(tab),
                                 reinterpret_cast<LPARAM>(&r));
        InputSim::Click(&form->TabDlg, CPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2));
        WinApp::PumpUntilIdle();
    }
    // A click into the parameter list at a column (twips from its left).
    void ClickParameter(int row, int xTwips) {
        CRect r;
        form->lvParameters.GetItemRect(row, &r, LVIR_BOUNDS);
        InputSim::Click(&form->lvParameters,
                        CPoint(Forms::TwipsToPixelsX(xTwips), (r.top + r.bottom) / 2));
        WinApp::PumpUntilIdle();
    }
    void Type(CWnd& box, const std::string& text) {
        box.SetFocus();
        box.SetWindowText("");
        InputSim::TypeText(&box, text);
        WinApp::PumpUntilIdle();
    }

    atelion_test::StudyRegistry registry;
    std::shared_ptr<atelion_test::FakeObject> object;
    Atelion::StudyController controller;
    std::unique_ptr<Atelion::frmMain> form;
};

TEST_F(FrmMainTest, NewEditSolveSaveExportOpenAndExit) {
    EXPECT_EQ(form->Caption(), Text(150) + " - " + Text(153));
    EXPECT_TRUE(form->btnNew.IsWindowEnabled());
    EXPECT_FALSE(form->btnSaveAs.IsWindowEnabled());

    // New: the dialog lists the registered object with its author.
    MainClick(form->btnNew);
    Atelion::frmNewSession* dialog = form->NewSessionDialog();
    ASSERT_NE(dialog, nullptr);
    ASSERT_EQ(dialog->lvExpObjs.Count(), 1);
    CRect item;
    dialog->lvExpObjs.GetItemRect(0, &item, LVIR_BOUNDS);
    InputSim::Click(&dialog->lvExpObjs, item.CenterPoint());
    WinApp::PumpUntilIdle();
    EXPECT_EQ(dialog->lblAuthor.Caption(), "Norvelle");
    MainClick(dialog->btnOk);
    ASSERT_TRUE(controller.Doc().IsOpen());
    EXPECT_EQ(form->CurrentTab(), 0);
    EXPECT_EQ(form->Caption(), Text(150) + " - Coax - " + Text(152));
    ASSERT_EQ(form->lvParameters.Count(), 3);

    // The Outer radius becomes variable (a click in the Variable column),
    // the inner radius takes 6 (typed in place).
    ClickParameter(1, 2400 + 1200 + 1300 + 1000 + 500);
    EXPECT_EQ(form->lvParameters.SubItem(1, 4), Text(103));
    ClickParameter(0, 2400 + 1200 + 600);
    InputSim::TypeText(&form->lvEdit, "6");
    InputSim::PressKey(&form->lvEdit, VK_RETURN);
    WinApp::PumpUntilIdle();
    EXPECT_EQ(form->lvParameters.SubItem(0, 2), "6");

    // The variable page: the range 20 to 30 by 5.
    ClickTab(1);
    ASSERT_EQ(controller.Doc().VaryCount, 1);
    EXPECT_EQ(form->lblMin[0].Caption(), "2");
    EXPECT_EQ(form->lblMax[0].Caption(), "40");
    Type(form->edFrom[0], "20");
    Type(form->edTo[0], "30");
    Type(form->edStep[0], "5");
    {
        atelion_test::ScriptedBoxes boxes;
        ClickTab(2);
        EXPECT_EQ(boxes.shown, std::vector<std::string>{});
    }
    EXPECT_EQ(form->CurrentTab(), 2);
    EXPECT_EQ(controller.Doc().AllParams->Item(1L)->Value, 6);

    MainClick(form->btnSolve);
    const auto& list = *controller.Doc().ResValues;
    ASSERT_EQ(list.AllCount(), 3);
    EXPECT_EQ(form->lvResult.Count(), 3);
    EXPECT_EQ(form->lvResult.Text(2), "3.0000e+01");
    EXPECT_EQ(form->lvResult.SubItem(2, 1), "7.3000e+00");  // 6 + 30/100 + 1
    EXPECT_EQ(form->lblState.Caption(), Text(159));

    // A point marked failed is solved again from the table's context menu.
    auto second = list.Item(2L)->Item(1L);
    for (int i = 1; i <= second->Count(); ++i) second->SetValue(i, AK::kNoValue);
    controller.Doc().PointErrors[2] = "Calvora server error.";
    form->ViewUpdateRes();
    EXPECT_EQ(form->lvResult.SubItem(1, 1), Text(589));
    CRect row;
    form->lvResult.GetItemRect(1, &row, LVIR_BOUNDS);
    InputSim::Click(&form->lvResult, row.CenterPoint());
    WinApp::PumpUntilIdle();
    EXPECT_EQ(form->lblState.Caption(), "Calvora server error.")
        << "a click shows the failure's text";
    CRect solvedRow;
    form->lvResult.GetItemRect(0, &solvedRow, LVIR_BOUNDS);
    EXPECT_EQ(InputSim::ShowToolTip(&form->lvResult, solvedRow.CenterPoint()), "")
        << "a solved row has no tip";
    EXPECT_EQ(InputSim::ShowToolTip(&form->lvResult, row.CenterPoint()), "Calvora server error.")
        << "the failed row's tip is the failure's text";
    std::vector<std::string> offered;
    WinApp::PostTask([&] {
        for (const auto& item : MenuInput::Items()) offered.push_back(item.text);
        MenuInput::ClickItem(1);
    });
    InputSim::Click(&form->lvResult, row.CenterPoint(), true);
    WinApp::PumpUntilIdle();
    EXPECT_EQ(offered, std::vector<std::string>{Text(588)});
    EXPECT_TRUE(controller.Doc().PointErrors.empty());
    EXPECT_EQ(form->lvResult.SubItem(1, 1), "7.2500e+00");

    // Save As through the file dialog.
    const std::string path = registry.dir.File("walk.aks");
    SetFileDialogPresenter([&](FileDialogRequest&) { return path; });
    MainClick(form->btnSaveAs);
    SetFileDialogPresenter(nullptr);
    EXPECT_TRUE(controller.Doc().Saved);
    EXPECT_EQ(form->lblSession.Caption(), path);
    EXPECT_NE(MainReadAll(path).find("30 1.7E+308 7.3 36 Newline"), std::string::npos);

    // The text export of the first result.
    MainClick(form->btnText);
    Atelion::frmText* text = form->TextDialog();
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->List1.ListCount(), 2);
    const std::string exported = registry.dir.File("capacitance.txt");
    Type(text->edFile, exported);
    MainClick(text->Export);
    EXPECT_EQ(MainReadAll(exported), "20\t7.2\r\n25\t7.25\r\n30\t7.3\r\n");

    // Graphics: one variable parameter gives Graph1 over it; the read-out
    // follows the mouse; OK closes the window and lets the plot go.
    MainClick(form->btnGraphics);
    ASSERT_EQ(Atelion::OpenGraphs().size(), 1u);
    auto plot = Atelion::OpenGraphs().front();
    Atelion::frmGraph* graph = plot->Window();
    ASSERT_NE(graph, nullptr);
    EXPECT_EQ(graph->Caption(), "'" + controller.Doc().ResNames->Item(1L)->Description + "' " +
                                    Text(148) + " '" + controller.Doc().Vary(0)->Description + "'");
    EXPECT_EQ(graph->lblLine.Caption(), "");
    const Atelion::GraphAxes axes = plot->Plot()->Axes();
    // The value axis runs over round ticks (7.20, 7.25, 7.30), whose labels
    // end before the axis' ticks, whatever the font.
    EXPECT_NEAR(axes.Y0, 7.2, 1e-12);
    EXPECT_GE(axes.SX, 840);
    EXPECT_LE(graph->Picture1.TextWidth("7.25") + 90, axes.SX);
    InputSim::MouseMove(
        &graph->Picture1,
        CPoint(Forms::TwipsToPixelsX(static_cast<int>(axes.SX + (25 - axes.X0) * axes.RX)),
               Forms::TwipsToPixelsY(static_cast<int>(axes.SY / 2))));
    WinApp::PumpUntilIdle();
    EXPECT_EQ(
        graph->lblPoint.Caption().rfind("'" + controller.Doc().Vary(0)->Description + "' = 2", 0),
        0u)
        << graph->lblPoint.Caption();
    EXPECT_EQ(graph->Picture1.GetWindowCursor(), IDC_CROSS);
    InputSim::MouseMove(&graph->Picture1, CPoint(2, 2));
    WinApp::PumpUntilIdle();
    EXPECT_EQ(graph->lblValue.Caption(), Text(112) + "?");
    MainClick(graph->OK);
    EXPECT_TRUE(Atelion::OpenGraphs().empty());
    EXPECT_EQ(plot->Window(), nullptr);
    plot.reset();

    // The spreadsheet export: one iterator, so no chooser; the file is
    // proposed from the session's name.
    std::string proposed;
    const std::string workbook = registry.dir.File("walk results.xlsx");
    SetFileDialogPresenter([&](FileDialogRequest& request) {
        proposed = request.fileName;
        return workbook;
    });
    MainClick(form->btnExport);
    SetFileDialogPresenter(nullptr);
    EXPECT_EQ(form->ExportDialog(), nullptr);
    EXPECT_TRUE(form->IsWindowEnabled());
    EXPECT_NE(proposed.find("walk.xlsx"), std::string::npos) << proposed;
    EXPECT_EQ(MainReadAll(workbook).substr(0, 2), "PK");

    // A fixed value changed on page 0 and the erase question cancelled:
    // the results stay.
    ClickTab(0);
    ClickParameter(2, 2400 + 1200 + 600);
    InputSim::TypeText(&form->lvEdit, "2");
    InputSim::PressKey(&form->lvEdit, VK_RETURN);
    {
        atelion_test::ScriptedBoxes boxes({kIdCancel});
        ClickTab(2);
        EXPECT_EQ(boxes.shown, std::vector<std::string>{Text(505)});
    }
    EXPECT_EQ(list.AllCount(), 3);
    EXPECT_EQ(form->CurrentTab(), 0) << "the page stays open";
    EXPECT_EQ(form->lvParameters.SubItem(2, 2), "1") << "and shows the kept value";

    // Open the saved session again through the recent list.
    controller.Doc().Saved = true;
    MainClick(form->btnOpen);
    ClickTab(3);
    MainClick(form->btnOpen);
    Atelion::frmOpenSession* open = form->OpenSessionDialog();
    ASSERT_NE(open, nullptr);
    ASSERT_EQ(open->lvSessions.Count(), 1);
    EXPECT_EQ(open->lvSessions.Text(0), "walk.aks");
    open->lvSessions.Select(0);
    MainClick(open->btnOpen);
    ASSERT_TRUE(controller.Doc().IsOpen());
    EXPECT_EQ(controller.Doc().ResValues->AllCount(), 3);
    EXPECT_EQ(form->CurrentTab(), 2);

    // Exit with an unsaved change: No closes without saving.
    controller.Doc().Saved = false;
    {
        atelion_test::ScriptedBoxes boxes({kIdCancel});
        MainClick(form->btnExit);
        EXPECT_EQ(boxes.shown, std::vector<std::string>{Text(560)});
        EXPECT_TRUE(form->IsLoaded());
    }
    {
        atelion_test::ScriptedBoxes boxes({kIdNo});
        MainClick(form->btnExit);
        EXPECT_FALSE(form->IsLoaded());
    }
}

// Open session > Browse... while the open session is not saved: the
// question whether to save it comes once the Open dialog has answered (its
// modal loop runs whatever the event loop holds), and whether the user says
// Yes (the open session is saved first) or No, the session chosen opens.
TEST_F(FrmMainTest, BrowsingPastTheUnsavedQuestionOpensTheChosenSession) {
    // The session to be chosen, saved earlier with an inner radius of its own.
    const std::string chosen = registry.dir.File("chosen.aks");
    controller.NewSession2("Coax");
    ASSERT_TRUE(controller.Doc().IsOpen());
    // Set in the document while the General page shows: no page applies
    // its cells over it as the session is written.
    ClickTab(3);
    controller.Doc().AllParams->Item(std::string("Inner radius"))->Value = 7;
    SetFileDialogPresenter([&](FileDialogRequest&) { return chosen; });
    ASSERT_TRUE(controller.SaveSessionAs());
    SetFileDialogPresenter(nullptr);

    struct Row {
        const char* name;
        int answer;
        bool savedFirst;
    } rows[] = {
        {"Yes saves the open session first", kIdYes, true},
        {"No leaves it as it is", kIdNo, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A new session, never saved.
        controller.NewSession2("Coax");
        ASSERT_TRUE(controller.Doc().IsOpen());
        ASSERT_FALSE(controller.Doc().Saved);
        ASSERT_EQ(controller.Doc().AllParams->Item(std::string("Inner radius"))->Value, 4);
        ClickTab(3);
        MainClick(form->btnOpen);
        Atelion::frmOpenSession* open = form->OpenSessionDialog();
        ASSERT_NE(open, nullptr);
        const std::string untitled =
            registry.dir.File(std::string("untitled-") + std::to_string(row.answer) + ".aks");
        SetFileDialogPresenter(
            [&](FileDialogRequest& request) { return request.save ? untitled : chosen; });
        {
            UserAtTheBoxes user({row.answer});
            MainClick(open->btnBrowse);
            EXPECT_EQ(user.Offered(), (std::vector<std::vector<int>>{{kIdCancel, kIdYes, kIdNo}}))
                << "the one question, and no box after it";
        }
        SetFileDialogPresenter(nullptr);
        EXPECT_EQ(form->OpenSessionDialog(), nullptr);
        EXPECT_TRUE(form->IsWindowEnabled());
        ASSERT_TRUE(controller.Doc().IsOpen());
        EXPECT_EQ(controller.Doc().FNSession(), chosen);
        EXPECT_EQ(controller.Doc().AllParams->Item(std::string("Inner radius"))->Value, 7);
        EXPECT_EQ(form->lblSession.Caption(), chosen);
        EXPECT_EQ(std::filesystem::exists(untitled), row.savedFirst);
    }
}

// A session saved to its file and changed since: Yes to "Current session is
// not saved. Save it now?" (asked by New session, and by Exit) writes the
// session's own file, and no second question about overwriting that file
// comes. Save session asks that question, once, as the one decision it is.
TEST_F(FrmMainTest, YesToTheUnsavedQuestionSavesTheSessionsFileWithoutAskingAgain) {
    const std::string path = registry.dir.File("own.aks");
    const auto changedSession = [&] {
        controller.NewSession2("Coax");
        ASSERT_TRUE(controller.Doc().IsOpen());
        ClickTab(3);
        SetFileDialogPresenter([&](FileDialogRequest&) { return path; });
        MainClick(form->btnSaveAs);
        SetFileDialogPresenter(nullptr);
        ASSERT_TRUE(controller.Doc().Saved);
        ASSERT_EQ(controller.Doc().FNSession(), path);
        // A change the user made since.
        controller.Doc().AllParams->Item(std::string("Inner radius"))->Value = 9;
        controller.Doc().Saved = false;
    };
    const auto savedInnerRadius = [&] {
        Atelion::SessionDoc back;
        std::string err;
        if (!back.Load(path, err)) {
            ADD_FAILURE() << err;
            return -1.0;
        }
        return back.AllParams->Item(std::string("Inner radius"))->Value;
    };
    {
        SCOPED_TRACE("Save session");
        changedSession();
        atelion_test::ScriptedBoxes boxes({kIdYes});
        MainClick(form->btnSave);
        EXPECT_EQ(boxes.shown,
                  (std::vector<std::string>{Text(565) + "'" + path + "'" + Text(566)}));
        EXPECT_TRUE(controller.Doc().Saved);
        EXPECT_EQ(savedInnerRadius(), 9);
    }
    {
        SCOPED_TRACE("New session");
        changedSession();
        atelion_test::ScriptedBoxes boxes({kIdYes});
        MainClick(form->btnNew);
        Atelion::frmNewSession* dialog = form->NewSessionDialog();
        ASSERT_NE(dialog, nullptr);
        CRect item;
        dialog->lvExpObjs.GetItemRect(0, &item, LVIR_BOUNDS);
        InputSim::Click(&dialog->lvExpObjs, item.CenterPoint());
        WinApp::PumpUntilIdle();
        MainClick(dialog->btnOk);
        EXPECT_EQ(boxes.shown, std::vector<std::string>{Text(560)}) << "one question";
        EXPECT_EQ(savedInnerRadius(), 9);
        ASSERT_TRUE(controller.Doc().IsOpen());
        EXPECT_TRUE(controller.Doc().FNSession().empty()) << "the new session is open";
    }
    {
        SCOPED_TRACE("Exit");
        changedSession();
        controller.Doc().AllParams->Item(std::string("Inner radius"))->Value = 11;
        atelion_test::ScriptedBoxes boxes({kIdYes});
        MainClick(form->btnExit);
        EXPECT_EQ(boxes.shown, std::vector<std::string>{Text(560)}) << "one question";
        EXPECT_FALSE(form->IsLoaded());
        EXPECT_EQ(savedInnerRadius(), 11);
    }
}

// The range boxes with results in the list, the user typing ahead as the
// window system queues a fast typist's keys and clicks: To takes 35, a click
// goes to Step, which takes 2.5, a click goes to From. The question about
// erasing the results comes once, waiting beside the boxes while what was
// typed reaches them, and the user's click answers it OK; every character
// stays where it was typed and both edits apply. With the list empty, a
// later edit asks nothing.
TEST_F(FrmMainTest, TypingAheadPastTheEraseQuestionLosesNothing) {
    MainClick(form->btnNew);
    Atelion::frmNewSession* dialog = form->NewSessionDialog();
    ASSERT_NE(dialog, nullptr);
    CRect item;
    dialog->lvExpObjs.GetItemRect(0, &item, LVIR_BOUNDS);
    InputSim::Click(&dialog->lvExpObjs, item.CenterPoint());
    WinApp::PumpUntilIdle();
    MainClick(dialog->btnOk);
    ASSERT_TRUE(controller.Doc().IsOpen());
    ClickParameter(1, 2400 + 1200 + 1300 + 1000 + 500);
    ClickTab(1);
    Type(form->edFrom[0], "20");
    Type(form->edTo[0], "30");
    Type(form->edStep[0], "5");
    ClickTab(2);
    MainClick(form->btnSolve);
    ASSERT_EQ(controller.Doc().ResValues->AllCount(), 3);
    ClickTab(1);
    const auto v = controller.Doc().Vary(0);
    ASSERT_NE(v, nullptr);

    // Each input is queued as its own event before any of them is handled.
    const auto click = [&](CWnd& box) {
        WinApp::PostTask([&box] { InputSim::Click(&box, MainCentre(box)); });
    };
    const auto key = [](UINT vk, UINT modifiers = 0) {
        WinApp::PostTask([vk, modifiers] { InputSim::PressKeyInActiveWindow(vk, modifiers); });
    };
    const auto replaceWith = [&](const std::string& text) {
        key(VK_HOME);
        key(VK_END, InputSim::kShift);
        for (char c : text) key(c == '.' ? VK_DECIMAL : static_cast<UINT>(c));
    };
    {
        UserAtTheBoxes user({kIdOk});
        click(form->edTo[0]);
        replaceWith("35");
        click(form->edStep[0]);
        replaceWith("2.5");
        click(form->edFrom[0]);
        WinApp::PumpUntilIdle();
        EXPECT_EQ(user.Offered(), (std::vector<std::vector<int>>{{kIdOk, kIdCancel}}))
            << "one question for both boxes";
    }
    EXPECT_EQ(form->edTo[0].Text(), "35");
    EXPECT_EQ(form->edStep[0].Text(), "2.5");
    EXPECT_EQ(v->Max, 35);
    EXPECT_EQ(v->Step, 2.5);
    EXPECT_EQ(controller.Doc().ResValues->AllCount(), 0);
    EXPECT_FALSE(controller.Doc().Saved);

    // The list is empty: the next edit asks nothing and applies.
    {
        UserAtTheBoxes user({});
        replaceWith("22");
        click(form->edTo[0]);
        WinApp::PumpUntilIdle();
        EXPECT_TRUE(user.Offered().empty());
    }
    EXPECT_EQ(form->edFrom[0].Text(), "22");
    EXPECT_EQ(v->Min, 22);
    controller.Doc().Saved = true;
}

// "Points at once" holds across a restart when the program ends while the
// box still has the focus (its close box, Exit): the count typed is taken
// as the window goes. A count the box does not take is not remembered.
TEST_F(FrmMainTest, PointsAtOnceIsKeptAcrossARestart) {
    struct Row {
        const char* name;
        const char* typed;
        int after;  // the count the next start shows
    } rows[] = {
        {"a count", "3", 3},
        {"another count", "5", 5},
        {"no count at all", "0", 5},
        {"more than the box takes", "300", 5},
        {"blanks around a count", " 7 ", 7},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ClickTab(3);
        Type(form->edPointsAtOnce, row.typed);
        // The program ends: its window and controller go, a new start reads
        // the user's settings afresh.
        form->onQueryUnload = nullptr;
        form->Unload();
        WinApp::PumpUntilIdle();
        form.reset();
        Atelion::StudyController restarted(
            [](const std::string&) -> std::shared_ptr<Atelion::ExploringObject> { return nullptr; },
            atelion_test::CppIterators());
        EXPECT_EQ(restarted.PointsAtOnce(), row.after);
        Atelion::frmMain shown(restarted);
        ASSERT_TRUE(shown.Show());
        WinApp::PumpUntilIdle();
        EXPECT_EQ(shown.edPointsAtOnce.Text(), std::to_string(row.after));
        shown.onQueryUnload = nullptr;
        shown.Unload();
        WinApp::PumpUntilIdle();
        form = std::make_unique<Atelion::frmMain>(controller);
        ASSERT_TRUE(form->Show());
        WinApp::PumpUntilIdle();
    }
}

std::string MainHeading(Atelion::frmMain& form, int column) {
    char text[256] = {};
    LVCOLUMN info;
    info.mask = LVCF_TEXT;
    info.pszText = text;
    info.cchTextMax = sizeof text;
    return form.lvResult.GetColumn(column, &info) ? std::string(text) : std::string("<none>");
}

// A newcomer's session: the variable page says how to get a variable
// parameter until there is one, and every number in the result table is
// headed with its unit.
TEST_F(FrmMainTest, VariablePageSaysHowAndResultsCarryTheirUnits) {
    // The window itself opens wholly on the screen, title bar included,
    // however small the screen.
    const std::vector<CRect> screens = GetScreenRects();
    ASSERT_FALSE(screens.empty());
    CRect outer;
    form->GetWindowFrameRect(&outer);
    EXPECT_GE(outer.left, screens.front().left);
    EXPECT_GE(outer.top, screens.front().top);

    MainClick(form->btnNew);
    Atelion::frmNewSession* dialog = form->NewSessionDialog();
    ASSERT_NE(dialog, nullptr);
    CRect item;
    dialog->lvExpObjs.GetItemRect(0, &item, LVIR_BOUNDS);
    InputSim::Click(&dialog->lvExpObjs, item.CenterPoint());
    WinApp::PumpUntilIdle();
    MainClick(dialog->btnOk);
    ASSERT_TRUE(controller.Doc().IsOpen());

    // Nothing variable yet: the page says how, and shows no empty frame.
    ClickTab(1);
    ASSERT_EQ(controller.Doc().VaryCount, 0);
    EXPECT_TRUE(form->lblNoVariable.IsWindowVisible());
    EXPECT_EQ(form->lblNoVariable.Caption(), Text(594));
    EXPECT_FALSE(form->grpParam[0].IsWindowVisible());
    CRect hint, sketch, client;
    form->lblNoVariable.GetWindowRect(&hint);
    form->Picture2.GetWindowRect(&sketch);
    form->GetWindowRect(&client);
    EXPECT_GE(hint.top, sketch.bottom) << "the hint stands below the sketch";
    EXPECT_LE(hint.right, client.right);

    // Doing what it says: the hint gives way to the parameter's frame.
    ClickTab(0);
    ClickParameter(1, 2400 + 1200 + 1300 + 1000 + 500);
    ClickTab(1);
    ASSERT_EQ(controller.Doc().VaryCount, 1);
    EXPECT_FALSE(form->lblNoVariable.IsWindowVisible());
    EXPECT_TRUE(form->grpParam[0].IsWindowVisible());
    EXPECT_EQ(form->lblUnit1[0].Caption(), "mm");

    // The varied parameter's column carries its unit; a result without a
    // unit keeps its bare name.
    Type(form->edFrom[0], "20");
    Type(form->edTo[0], "30");
    Type(form->edStep[0], "5");
    ClickTab(2);
    MainClick(form->btnSolve);
    ASSERT_EQ(controller.Doc().ResValues->AllCount(), 3);
    EXPECT_EQ(MainHeading(*form, 0), "Outer radius [mm]");
    EXPECT_EQ(MainHeading(*form, 1), controller.Doc().ResNames->Item(1L)->Description);

    // A result that has a unit shows it too.
    controller.Doc().ResNames->Item(1L)->Unit = "pF";
    form->ViewUpdateRes();
    EXPECT_EQ(MainHeading(*form, 1), controller.Doc().ResNames->Item(1L)->Description + " [pF]");
    EXPECT_EQ(form->cmbResValue.List(0), controller.Doc().ResNames->Item(1L)->Description + " [pF]")
        << "the chooser of the result shown names its unit";
    // Every heading shows whole, its unit included: each column is at least
    // as wide as the list says its heading needs.
    for (int c = 0; c < 3; ++c) {
        SCOPED_TRACE(MainHeading(*form, c));
        const int shown = form->lvResult.GetColumnWidth(c);
        form->lvResult.SetColumnWidth(c, LVSCW_AUTOSIZE_USEHEADER);
        EXPECT_GE(shown, form->lvResult.GetColumnWidth(c));
    }
}

namespace {

// The drawing of a graph, recorded with the metrics of the window's own
// drawing box: what the box shows, as texts and lines in twips.
class GraphBoxRecorder : public Atelion::GraphCanvas {
  public:
    explicit GraphBoxRecorder(const Forms::PictureBox& box) : m_box(box) {}
    int Width() const override { return m_box.ScaleWidth(); }
    int Height() const override { return m_box.ScaleHeight(); }
    void Clear() override {
        lines.clear();
        texts.clear();
    }
    void Line(int x1, int y1, int x2, int y2, bool) override { lines.push_back({x1, y1, x2, y2}); }
    void Text(int left, int top, const std::string& text) override {
        texts.push_back({left, top, text});
    }
    int TextWidth(const std::string& text) const override { return m_box.TextWidth(text); }
    int TextHeight() const override { return m_box.TextHeight("0"); }

    struct Drawn {
        int x1, y1, x2, y2;
    };
    struct Written {
        int left, top;
        std::string text;
    };
    std::vector<Drawn> lines;
    std::vector<Written> texts;
    CRect Box(const Written& t) const {
        return CRect(t.left, t.top, t.left + TextWidth(t.text), t.top + TextHeight());
    }

  private:
    const Forms::PictureBox& m_box;
};

}  // namespace

// The graph of a result over the varied parameter, in its window at a
// laptop's screen size and at a small screen's: every x tick carries its
// label, whole inside the drawing box, and no label meets the axis titles.
TEST_F(FrmMainTest, EveryTickOfTheGraphShowsItsLabelBesideTheTitles) {
    controller.NewSession2("Coax");
    ASSERT_TRUE(controller.Doc().IsOpen());
    auto& doc = controller.Doc();
    const auto b = doc.AllParams->Item(std::string("Outer radius"));
    b->IsVariable = true;
    doc.SetVary(0, doc.InitVariable(*b));
    doc.VaryCount = 1;
    const struct Row {
        const char* name;
        double from, to, step;
        int width, height;  // the graph window, pixels
    } rows[] = {
        {"2 to 40 mm at 1600x1000", 2, 40, 2, 1600, 1000},
        {"2 to 40 mm at 900x600", 2, 40, 2, 900, 600},
        {"20 to 30 mm by 0.25 at 1600x1000", 20, 30, 0.25, 1600, 1000},
        {"20 to 30 mm by 0.25 at 900x600", 20, 30, 0.25, 900, 600},
        {"the window as it opens", 2, 40, 2, 0, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const auto v = doc.Vary(0);
        ASSERT_NE(v, nullptr);
        v->Min = row.from;
        v->Max = row.to;
        v->Step = row.step;
        doc.ResValues->Clear();
        controller.Iterators().Init(&doc, form.get());
        form->ViewUpdate();
        ClickTab(2);
        MainClick(form->btnSolve);
        ASSERT_GE(doc.ResValues->AllCount(), 3);
        MainClick(form->btnGraphics);
        ASSERT_EQ(Atelion::OpenGraphs().size(), 1u);
        auto shown = Atelion::OpenGraphs().front();
        Atelion::frmGraph* graph = shown->Window();
        ASSERT_NE(graph, nullptr);
        if (row.width > 0) graph->MoveWindow(0, 0, row.width, row.height);
        WinApp::PumpUntilIdle();
        GraphBoxRecorder drawn(graph->Picture1);
        Atelion::GraphPlot plot(Atelion::GraphPlot::Kind::One, doc, 1);
        plot.Draw(drawn);
        const int sy = static_cast<int>(plot.Axes().SY);
        const CRect whole(0, 0, drawn.Width(), drawn.Height());
        std::vector<int> ticks;
        for (const auto& l : drawn.lines)
            if (l.y1 == sy && l.y2 == sy + 30) ticks.push_back(l.x1);
        ASSERT_GE(ticks.size(), 3u);
        std::vector<const GraphBoxRecorder::Written*> titles, labels;
        for (const auto& t : drawn.texts) {
            if (t.text == plot.XTitle() || t.text == plot.YTitle())
                titles.push_back(&t);
            else
                labels.push_back(&t);
        }
        EXPECT_EQ(titles.size(), 2u) << "both axes carry their titles";
        for (int tick : ticks) {
            SCOPED_TRACE("the tick at " + std::to_string(tick));
            bool labelled = false;
            for (const auto* t : labels)
                labelled =
                    labelled || (t->top == sy + 90 &&
                                 std::abs(t->left + drawn.TextWidth(t->text) / 2 - tick) <= 1);
            EXPECT_TRUE(labelled);
        }
        for (const auto* t : labels) {
            SCOPED_TRACE(t->text);
            const CRect box = drawn.Box(*t);
            EXPECT_TRUE(box.left >= whole.left && box.top >= whole.top &&
                        box.right <= whole.right && box.bottom <= whole.bottom)
                << "the label lies whole in the drawing box";
            for (const auto* title : titles) {
                CRect common;
                EXPECT_FALSE(common.IntersectRect(box, drawn.Box(*title)))
                    << "the label meets the title " << title->text;
            }
        }
        MainClick(graph->OK);
        EXPECT_TRUE(Atelion::OpenGraphs().empty());
    }
    doc.Saved = true;
}

// Registration through its dialog: the library browsed for and the
// "Parallel" mark as a check box, written to the catalogue (also when the
// class's own registration says so); Cancel and an empty library register
// nothing.
TEST_F(FrmMainTest, RegistrationDialogWritesTheParallelMark) {
    form->onQueryUnload = nullptr;
    form->Unload();
    WinApp::PumpUntilIdle();
    // A registration tool that always succeeds stands in for calvora-regsvr.
    form = std::make_unique<Atelion::frmMain>(controller, "/bin/true", false);
    ASSERT_TRUE(form->Show());
    WinApp::PumpUntilIdle();
    const std::string library = registry.dir.File("Coax.so");
    std::ofstream(library) << "";
    struct Row {
        const char* name;
        bool tick;
        bool cancel;
        const char* registered;  // the class registration's "Parallel", null for none
        bool parallel;           // the mark the catalogue holds afterwards
    } rows[] = {
        {"ticked", true, false, nullptr, true},
        {"cancelled keeps the mark", false, true, nullptr, true},
        {"not ticked", false, false, nullptr, false},
        {"not ticked, the class says parallel", false, false, "1", true},
        {"not ticked, the class says not parallel", false, false, "0", false},
    };
    const std::string classId = "{0C0A0A11-5EED-4C0A-8A11-000000000C0A}";
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // What the library's own registration writes (the tool here does
        // nothing).
        if (row.registered != nullptr)
            ASSERT_TRUE(WriteRegistryStrings({{"ExpObj.Coax\\CLSID", "", classId},
                                              {"CLSID\\" + classId, "Parallel", row.registered}}));
        MainClick(form->btnRegister);
        Atelion::frmRegister* dialog = form->RegisterDialog();
        ASSERT_NE(dialog, nullptr);
        EXPECT_FALSE(form->IsWindowEnabled()) << "the dialog is modal to the main window";
        EXPECT_EQ(dialog->chkParallel.Value(), 0);
        // OK with no library waits.
        MainClick(dialog->btnOk);
        ASSERT_EQ(form->RegisterDialog(), dialog);
        std::string title;
        SetFileDialogPresenter([&](FileDialogRequest& request) {
            title = request.title;
            return library;
        });
        MainClick(dialog->btnBrowse);
        SetFileDialogPresenter(nullptr);
        EXPECT_EQ(title, Text(162));
        EXPECT_EQ(dialog->edLibrary.Text(), library);
        if (row.tick) MainClick(dialog->chkParallel);
        EXPECT_EQ(dialog->chkParallel.Value(), row.tick ? 1 : 0);
        MainClick(row.cancel ? dialog->btnCancel : dialog->btnOk);
        EXPECT_EQ(form->RegisterDialog(), nullptr);
        EXPECT_TRUE(form->IsWindowEnabled());
        Atelion::RegItem entry;
        ASSERT_TRUE(entry.LoadExpObj("Coax"));
        EXPECT_EQ(entry.Parallel, row.parallel);
        EXPECT_EQ(entry.FName, library);
    }
}

// Every topic the program and its iterator dialog open is shipped in the
// help folder; an unknown one is not found.
TEST(AtelionHelp, EveryTopicHasItsPage) {
    const char* old = std::getenv("CALVORA_HELP_DIR");
    const std::string saved = old ? old : "";
    ::setenv("CALVORA_HELP_DIR", CALVORA_HELP_SOURCE_DIR, 1);
    for (const char* page : {"WorkingParameters", "ViewResults", "ParametricStudy",
                             "SaveLoadSession", "RandomIterator", "RegisterObject"}) {
        SCOPED_TRACE(page);
        EXPECT_FALSE(
            Forms::HelpTopicFile(std::string("Atelion.chm::/HTML/") + page + ".htm", "/nowhere")
                .empty());
    }
    EXPECT_TRUE(Forms::HelpTopicFile("Atelion.chm::/HTML/NoSuchPage.htm", "/nowhere").empty());
    if (old)
        ::setenv("CALVORA_HELP_DIR", saved.c_str(), 1);
    else
        ::unsetenv("CALVORA_HELP_DIR");
}

}  // namespace

namespace {

// A worker slot whose points never finish: it answers READY to its object
// and holds each point until it is ended (a read of a pipe nobody writes).
const char* kHoldingPointSolver = R"(#!/bin/sh
[ "$1" = --slot ] && [ "$3" = --channel ] || exit 9
while read -r cmd rest <&3; do
  case "$cmd" in
    QUIT) exit 0 ;;
    OBJECT) echo READY >&3 ;;
    POINT) read never < "$FAKE_HOLD" ;;
  esac
done
)";

// The children of this process that still run (zombies reaped on the way).
std::vector<pid_t> MainChildren() {
    while (::waitpid(-1, nullptr, WNOHANG) > 0) {
    }
    std::vector<pid_t> out;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::string line;
        std::getline(std::ifstream(entry.path() / "stat"), line);
        const auto close = line.rfind(')');
        if (close == std::string::npos) continue;
        std::istringstream rest(line.substr(close + 1));
        char state = 0;
        int ppid = 0;
        rest >> state >> ppid;
        if (ppid == ::getpid() && state != 'Z') out.push_back(static_cast<pid_t>(std::stoi(name)));
    }
    return out;
}

}  // namespace

// Points at once with the window: while the slots hold their points the
// window's thread sleeps (in poll) and still takes the user's click on
// Stop, which ends every slot; the window returns to idle.
TEST_F(FrmMainTest, StopIsTakenWhileTheSlotsHoldTheirPoints) {
    // Slots run only where this run may keep two processors busy (its
    // affinity, as taskset sets it, and its group's quota).
    if (const int usable = Atelion::UsableProcessors(); usable < 2)
        GTEST_SKIP() << "slots need two processors; this run may use " << usable;
    const std::string solver = registry.dir.Make("holding-atelpoint", kHoldingPointSolver);
    std::filesystem::permissions(solver, std::filesystem::perms::owner_all);
    const std::string hold = registry.dir.File("hold");
    ASSERT_EQ(::mkfifo(hold.c_str(), 0600), 0);
    ::setenv("FAKE_HOLD", hold.c_str(), 1);
    Atelion::RegItem entry;
    entry.LoadExpObj("Coax");
    entry.Parallel = true;
    ASSERT_TRUE(entry.Save());
    controller.SetPointSolver(solver);
    controller.SetPointsAtOnce(2);
    controller.NewSession2("Coax");
    ASSERT_TRUE(controller.Doc().IsOpen());
    auto& doc = controller.Doc();
    const auto a = doc.AllParams->Item(std::string("Inner radius"));
    a->IsVariable = true;
    auto v = doc.InitVariable(*a);
    v->Min = 2;
    v->Max = 18;
    v->Step = 4;
    doc.SetVary(0, v);
    doc.VaryCount = 1;
    controller.Iterators().Init(&doc, form.get());
    EXPECT_EQ(controller.StartSlotsForSweep(), 2);
    EXPECT_EQ(controller.WaitForSlots(), 2);
    // Once the window's thread sleeps inside the sweep, Stop is clicked as
    // the user would, through the window's own loop.
    const long gui = ::syscall(SYS_gettid);
    bool asleep = false;
    std::string seen;
    std::thread user([&] {
        atelion_test::SleepsInPollWithoutLimit("/proc/self/task/" + std::to_string(gui), &seen);
        asleep = seen.find("never") == std::string::npos;
        WinApp::PostTask([&] {
            EXPECT_EQ(form->SolveCaption(), Text(101));
            InputSim::Click(&form->btnSolve, MainCentre(form->btnSolve));
        });
    });
    MainClick(form->btnSolve);
    user.join();
    ::unsetenv("FAKE_HOLD");
    EXPECT_TRUE(asleep) << seen;
    EXPECT_FALSE(controller.Solving());
    EXPECT_EQ(form->SolveCaption(), Text(126));
    EXPECT_EQ(controller.Doc().ResValues->AllCount(), 0);
    EXPECT_TRUE(controller.SlotProcesses().empty());
    EXPECT_TRUE(MainChildren().empty()) << "Stop ends every slot";
    controller.Doc().Saved = true;
}

namespace {

// The exploring objects a package ships are written into its system layer
// of the registry (by the study program's own catalogue writer, into a
// registry root of their own as the package's build does); the new-session
// dialog of a user whose registry holds only their own object lists the
// shipped ones beside it, with their authors.
TEST_F(FrmMainTest, TheNewSessionDialogListsTheObjectsOfTheSystemLayer) {
    test_support::TempDir layer;
    {
        test_support::ScopedEnv root{"CALVORA_REGISTRY_ROOT", layer.Path().c_str()};
        for (const char* name : {"CoaxAsync", "Shipped"}) {
            Atelion::RegItem entry;
            entry.ExpObj = name;
            entry.FName = (layer.Path() / (std::string(name) + ".so")).string();
            entry.Author = std::string("Author of ") + name;
            ASSERT_TRUE(entry.Save());
        }
    }
    test_support::ScopedEnv systemLayer{"CALVORA_SYSTEM_REGISTRY", layer.Path().c_str()};

    MainClick(form->btnNew);
    Atelion::frmNewSession* dialog = form->NewSessionDialog();
    ASSERT_NE(dialog, nullptr);
    std::vector<std::string> listed;
    for (int i = 0; i < dialog->lvExpObjs.Count(); ++i) listed.push_back(dialog->lvExpObjs.Text(i));
    std::sort(listed.begin(), listed.end());
    EXPECT_EQ(listed, (std::vector<std::string>{"Coax", "CoaxAsync", "Shipped"}));
    for (int i = 0; i < dialog->lvExpObjs.Count(); ++i) {
        if (dialog->lvExpObjs.Text(i) != "Shipped") continue;
        CRect item;
        dialog->lvExpObjs.GetItemRect(i, &item, LVIR_BOUNDS);
        InputSim::Click(&dialog->lvExpObjs, item.CenterPoint());
        WinApp::PumpUntilIdle();
        EXPECT_EQ(dialog->lblAuthor.Caption(), "Author of Shipped");
    }
    MainClick(dialog->btnCancel);
}

}  // namespace
