// Stress results in the running program: Lame's thick cylinder solved and
// analysed opens a field window of stress views with the picture of von
// Mises stress and its legend, whose contour table asks the stress family.

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>

#include "app/calvora_app.h"
#include "app/main_frame.h"
#include "platform/doc_manager.h"
#include "platform/message_box.h"
#include "platform/win/mdi.h"
#include "platform/win/win_app.h"
#include "post/result_family.h"
#include "post/stress/stress_results.h"
#include "post/stress/views/stress_field_view.h"
#include "post/views/field_frame.h"
#include "post/views/legend_wnd.h"
#include "problem/problem_doc.h"
#include "tests/app/program_environment.h"
#include "tests/post/family_results_fixture.h"

namespace {

namespace fs = std::filesystem;

// One solved thick cylinder is shared by the whole suite, while each test starts a program of its
// own and ends it again. The test copies the solved files into its environment's folder, opens the
// problem there, runs the analyse command and then walks from the active window to its view,
// document and legend. Message boxes go to a presenter that records their text, so a complaint
// from the program turns up in messages.
class StressResultsProgramTest : public ::testing::Test,
                                 protected test_support::ProgramEnvironment {
  protected:
    // Runs before the first fixture object exists, so no CCalvoraApp of this suite is alive yet.
    // Nothing is asserted here; the test checks Ok() itself.
    static void SetUpTestSuite() {
        s_cylinder = new family_test::SolvedFamily<ShowSpaceStress::ShowDoc>("thick_cylinder");
    }
    static void TearDownTestSuite() {
        delete s_cylinder;
        s_cylinder = nullptr;
    }
    static inline family_test::SolvedFamily<ShowSpaceStress::ShowDoc>* s_cylinder = nullptr;

    void SetUp() override {
        app.SetErrorStream(err);
        const char* argv[] = {"Calvex"};
        ASSERT_TRUE(app.InitInstance(1, argv)) << err.str();
        // Installed after InitInstance, so messages holds only texts shown from here on. IDOK
        // answers each box at once.
        previous = SetMessageBoxPresenter([this](const std::string& text, unsigned) {
            messages.push_back(text);
            return IDOK;
        });
    }
    // The presenter is restored first because the lambda captures this fixture. The frame is null
    // when the start failed to create it, hence the check.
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

TEST_F(StressResultsProgramTest, AnalyzeResultsOpensTheStressFieldWindow) {
    ASSERT_TRUE(s_cylinder->Ok()) << s_cylinder->Error();
    // A copy of the solved files, the results last so that they are the
    // newer.
    const std::string results = s_cylinder->ResultsPath();
    // directory_iterator promises no order, so the results file is skipped here and copied after
    // the loop.
    for (const auto& entry : fs::directory_iterator(s_cylinder->Folder()))
        if (entry.path().string() != results)
            fs::copy_file(entry.path(), dir.File(entry.path().filename().string()),
                          fs::copy_options::overwrite_existing);
    fs::copy_file(results, dir.File(fs::path(results).filename().string()),
                  fs::copy_options::overwrite_existing);
    // ProblemPath points into the shared solved folder; keeping only the file name makes the
    // program open the copy.
    const std::string problemPath =
        dir.File(fs::path(s_cylinder->Example().ProblemPath(s_cylinder->Folder())).filename());
    auto* problem = dynamic_cast<CProblemDoc*>(app.OpenDocumentFile(problemPath));
    ASSERT_NE(problem, nullptr);
    problem->AnalyzeResultsCommand();
    WinApp::PumpUntilIdle();
    // The streamed front() is evaluated only when the check fails, and then messages has an
    // element.
    EXPECT_TRUE(messages.empty()) << messages.front();

    CMDIChildWindow* active = app.GetMainFrame()->MDIGetActive();
    ASSERT_NE(active, nullptr);
    auto* field = dynamic_cast<ShowSpace::FieldFrame*>(active);
    ASSERT_NE(field, nullptr) << "a field window is the active window";
    auto* view = dynamic_cast<ShowSpaceStress::FieldView*>(field->GetCurrentView());
    ASSERT_NE(view, nullptr) << "its pane is a stress field view";
    auto* doc = dynamic_cast<ShowSpaceStress::ShowDoc*>(view->GetDocument());
    ASSERT_NE(doc, nullptr);
    // Quantity and legend title are checked apart, so a legend that disagrees with its view fails.
    EXPECT_EQ(view->GetStressQuantity(), 2);
    ASSERT_NE(field->GetLegendPane(), nullptr);
    EXPECT_EQ(field->GetLegendPane()->GetContent().title.first, "Von Mises equivalent stress");
    // The program registered the stress family for the tables and plots.
    EXPECT_EQ(ShowSpace::ResultFamilyOf(*doc)->LocalCount(), 21);
}

}  // namespace
