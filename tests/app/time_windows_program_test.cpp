// The time windows in the running program: the shipped slab heated at one
// face solved and analysed, its field window's menu opens the time table of
// the result and the time plot at the clicked point as document windows of
// the main frame, each with its own menu bar.

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>

#include "app/calvora_app.h"
#include "app/main_frame.h"
#include "platform/doc_manager.h"
#include "platform/message_box.h"
#include "platform/win/input_sim.h"
#include "platform/win/mdi.h"
#include "platform/win/menu.h"
#include "platform/win/win_app.h"
#include "post/show_doc.h"
#include "post/views/field_view.h"
#include "post/views/time_plot_view.h"
#include "post/views/time_point_dialog.h"
#include "post/views/time_table_view.h"
#include "post/views/time_windows.h"
#include "problem/problem_doc.h"
#include "tests/app/program_environment.h"
#include "tests/post/post_fixture.h"
#include "tests/win/modal_script.h"

namespace {

namespace fs = std::filesystem;

class TimeWindowsProgramTest : public ::testing::Test, protected test_support::ProgramEnvironment {
  protected:
    // The shipped example with a coarser mesh, solved once in-process before
    // any program starts (its 600 steps are the slow part).
    static void SetUpTestSuite() { s_slab = new post_test::SolvedExample("transient_slab", 5e-3); }
    static void TearDownTestSuite() {
        delete s_slab;
        s_slab = nullptr;
    }
    static inline post_test::SolvedExample* s_slab = nullptr;

    void SetUp() override {
        app.SetErrorStream(err);
        const char* argv[] = {"Calvex"};
        ASSERT_TRUE(app.InitInstance(1, argv)) << err.str();
        previous = SetMessageBoxPresenter([this](const std::string& text, unsigned) {
            messages.push_back(text);
            return IDOK;
        });
    }
    void TearDown() override {
        SetMessageBoxPresenter(previous);
        if (app.GetMainFrame() != nullptr) {
            app.GetDocManager()->CloseAllDocuments(true);
            app.GetMainFrame()->SendMessage(WM_CLOSE);
        }
        WinApp::PumpUntilIdle();
        app.ExitInstance();
    }

    CCalvoraApp app;
    std::ostringstream err;
    std::vector<std::string> messages;
    MessageBoxPresenter previous;
};

TEST_F(TimeWindowsProgramTest, TheFieldWindowsMenuOpensTheTimeWindows) {
    ASSERT_TRUE(s_slab->Ok()) << s_slab->Error();
    // A copy of the solved files: the model first, so that the results are
    // the newer.
    for (const char* ext : {".mod", ".dht", ".pbm", ".res"})
        fs::copy_file(s_slab->Folder() + "/transient_slab" + ext,
                      dir.File(std::string("transient_slab") + ext),
                      fs::copy_options::overwrite_existing);
    auto* problem =
        dynamic_cast<CProblemDoc*>(app.OpenDocumentFile(dir.File("transient_slab.pbm")));
    ASSERT_NE(problem, nullptr);
    problem->AnalyzeResultsCommand();
    WinApp::PumpUntilIdle();
    CMainFrame* main = app.GetMainFrame();
    CMDIChildWindow* field = main->MDIGetActive();
    ASSERT_NE(field, nullptr);
    auto* doc = dynamic_cast<ShowSpace::ShowDoc*>(field->GetActiveDocument());
    ASSERT_NE(doc, nullptr);
    ASSERT_TRUE(doc->HasTimeLayers());

    // Time > Time Table of the Result, as the menu sends it.
    main->SendMessage(WM_COMMAND, ShowSpace::TimeCommand::kTimeTable, 0);
    WinApp::PumpUntilIdle();
    CMDIChildWindow* tableFrame = main->MDIGetActive();
    ASSERT_NE(tableFrame, nullptr);
    auto* table = dynamic_cast<ShowSpace::TimeTableView*>(tableFrame->GetActiveViewWindow());
    ASSERT_NE(table, nullptr) << "the time table is the active window";
    EXPECT_EQ(table->GetRowCount(), 5);
    EXPECT_EQ(table->GetShowDoc(), doc);
    // Its own menu bar, with the table's commands.
    HMENU bar = tableFrame->GetSharedMenu();
    ASSERT_NE(bar, nullptr);
    EXPECT_NE(
        CMenu::FromHandle(bar)->GetMenuState(ShowSpace::TimeTableCommand::kSaveText, MF_BYCOMMAND),
        kNoMenuEntry);

    // Back in the field window, the time plot at the clicked point.
    main->MDIActivate(field);
    WinApp::PumpUntilIdle();
    main->SendMessage(WM_COMMAND, ShowSpace::TimeCommand::kTimePlot, 0);
    WinApp::PumpUntilIdle();
    CMDIChildWindow* plotFrame = main->MDIGetActive();
    ASSERT_NE(plotFrame, nullptr);
    auto* plot = dynamic_cast<ShowSpace::TimePlotView*>(plotFrame->GetActiveViewWindow());
    ASSERT_NE(plot, nullptr) << "the time plot is the active window";
    EXPECT_EQ(plot->GetFamilies().Count(), 3);
    // Nothing was clicked yet: no point is made up, the plot asks for one.
    EXPECT_EQ(plot->PointCount(), 0);
    ASSERT_NE(plot->GetPointDialog(), nullptr);
    EXPECT_TRUE(plot->GetPointDialog()->IsWindowVisible()) << "the point dialog asks";
    EXPECT_TRUE(messages.empty());
    plot->GetPointDialog()->SendMessage(WM_COMMAND, IDCANCEL, 0);
    WinApp::PumpUntilIdle();

    // A click into the picture, then the same entry: the plot takes that
    // point, which the heated slab's first layer holds at 100 degrees only
    // on the heated face.
    main->MDIActivate(field);
    WinApp::PumpUntilIdle();
    auto* view = dynamic_cast<ShowSpace::FieldView*>(field->GetActiveViewWindow());
    ASSERT_NE(view, nullptr);
    const FloatRect seen = view->GetVisibleWorldRect();
    const CPoint d = view->WorldToDevice(seen.x0 + 0.5f * (seen.x1 - seen.x0),
                                         seen.y0 + 0.5f * (seen.y1 - seen.y0));
    const CPoint click(d.x, view->ClientHeight() - 1 - d.y);
    const FloatPoint world = view->ClientToWorld(click);
    // The press starts a band that the release ends.
    test_support::ModalScript::Run({[view, click] { InputSim::MouseUp(view, click); }});
    InputSim::MouseDown(view, click);
    WinApp::PumpUntilIdle();
    main->SendMessage(WM_COMMAND, ShowSpace::TimeCommand::kTimePlotPoint, 0);
    WinApp::PumpUntilIdle();
    ASSERT_EQ(plot->PointCount(), 1) << (messages.empty() ? "" : messages.front());
    const ShowSpace::TimePlotView::Point& point = *plot->GetPoint(plot->PointIndexes().front());
    EXPECT_NEAR(point.at.x, world.x, 2.0f / view->ScaleX());
    EXPECT_NEAR(point.at.y, world.y, 2.0f / view->ScaleY());
    EXPECT_TRUE(messages.empty());
}

}  // namespace
