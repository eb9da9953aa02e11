// The results objects in the running program: the coaxial capacitor's
// results opened by AnalyzeResults hand out their field window's object,
// whose Contour edits the field view's own contour; integrals along it give
// the capacitance; the objects outlive the window and its document.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <numbers>
#include <sstream>
#include <string>

#include "app/calvora_app.h"
#include "app/main_frame.h"
#include "automation/document_objects.h"
#include "automation/value_objects.h"
#include "platform/doc_manager.h"
#include "platform/message_box.h"
#include "platform/win/mdi.h"
#include "platform/win/win_app.h"
#include "post/contour.h"
#include "post/views/field_frame.h"
#include "post/views/field_view.h"
#include "problem/problem_doc.h"
#include "tests/app/program_environment.h"
#include "tests/post/family_results_fixture.h"

namespace {

namespace fs = std::filesystem;

class ResultObjectsProgramTest : public ::testing::Test,
                                 protected test_support::ProgramEnvironment {
  protected:
    static void SetUpTestSuite() {
        s_coax = new family_test::SolvedFamily<ShowSpace::ShowDoc>("coaxial");
    }
    static void TearDownTestSuite() {
        delete s_coax;
        s_coax = nullptr;
    }
    static inline family_test::SolvedFamily<ShowSpace::ShowDoc>* s_coax = nullptr;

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
    // A copy of the solved files, the results last so that they are newer.
    CProblemDoc* OpenSolvedCopy() {
        const std::string results = s_coax->ResultsPath();
        for (const auto& entry : fs::directory_iterator(s_coax->Folder()))
            if (entry.path().string() != results)
                fs::copy_file(entry.path(), dir.File(entry.path().filename().string()),
                              fs::copy_options::overwrite_existing);
        fs::copy_file(results, dir.File(fs::path(results).filename().string()),
                      fs::copy_options::overwrite_existing);
        const std::string problemPath =
            dir.File(fs::path(s_coax->Example().ProblemPath(s_coax->Folder())).filename());
        return dynamic_cast<CProblemDoc*>(app.OpenDocumentFile(problemPath));
    }
    bool LineTo(Corvane::Contour* contour, double x, double y, double angle) {
        ComPtr<Corvane::Point> p;
        EXPECT_EQ(Automation::NewPointObject(x, y, p.Receive()), S_OK);
        VARIANT_BOOL changed = VARIANT_FALSE;
        EXPECT_EQ(contour->AddLineTo(p.Get(), angle, &changed), S_OK);
        return changed != VARIANT_FALSE;
    }

    CCalvoraApp app;
    std::ostringstream err;
    std::vector<std::string> messages;
    MessageBoxPresenter previous;
};

TEST_F(ResultObjectsProgramTest, TheFieldWindowsContourIsTheViewsOwn) {
    ASSERT_TRUE(s_coax->Ok()) << s_coax->Error();
    CProblemDoc* problem = OpenSolvedCopy();
    ASSERT_NE(problem, nullptr);
    ComPtr<Corvane::IProblem> problemObject;
    ASSERT_EQ(Automation::GetDocumentObject(*problem, problemObject.Receive()), S_OK);
    ASSERT_EQ(problemObject->AnalyzeResults(), S_OK);
    WinApp::PumpUntilIdle();
    EXPECT_TRUE(messages.empty()) << messages.front();

    ComPtr<Corvane::IResult> result;
    ASSERT_EQ(problemObject->get_Result(result.Receive()), S_OK);
    ComPtr<Corvane::FieldWindow> window;
    ASSERT_EQ(result->GetFieldWindow(0, window.Receive()), S_OK);
    ComPtr<Corvane::FieldWindow> again;
    ASSERT_EQ(result->GetFieldWindow(7, again.Receive()), S_OK);
    EXPECT_EQ(again.Get(), window.Get()) << "any index beyond the windows is the first";
    std::int32_t kind = 0;
    ASSERT_EQ(window->get_WindowKind(&kind), S_OK);
    EXPECT_EQ(kind, Corvane::kWindowField);

    ComPtr<Corvane::Contour> contour;
    ASSERT_EQ(window->get_Contour(contour.Receive()), S_OK);
    ComPtr<Corvane::FieldWindow> parent;
    ASSERT_EQ(contour->get_ParentWindow(parent.Receive()), S_OK);
    EXPECT_EQ(parent.Get(), window.Get());

    const double r = 0.015;
    EXPECT_FALSE(LineTo(contour.Get(), r, 0, 0));
    EXPECT_TRUE(LineTo(contour.Get(), -r, 0, 180));
    EXPECT_TRUE(LineTo(contour.Get(), r, 0, 180));
    WinApp::PumpUntilIdle();

    // The view shows the same contour the object drew.
    auto* frame = dynamic_cast<ShowSpace::FieldFrame*>(app.GetMainFrame()->MDIGetActive());
    ASSERT_NE(frame, nullptr);
    auto* view = dynamic_cast<ShowSpace::FieldView*>(frame->GetCurrentView());
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->GetContour().BranchCount(), 1);
    EXPECT_NEAR(view->GetContour().TotalArea(), std::numbers::pi * r * r, 1e-6);

    // Without a contour argument the integral takes the first field view's
    // contour: the same value.
    ComPtr<Corvane::Quantity> along;
    ComPtr<Corvane::Quantity> viewOwn;
    ASSERT_EQ(result->GetIntegral(5005, contour.Get(), along.Receive()), S_OK);
    ASSERT_EQ(result->GetIntegral(5005, nullptr, viewOwn.Receive()), S_OK);
    double q1 = 0, q2 = 0;
    along->get_Abs(&q1);
    viewOwn->get_Abs(&q2);
    EXPECT_EQ(q1, q2);
    const double c = 2 * std::numbers::pi * 8.854187817e-12 / std::log(2.0);
    EXPECT_NEAR(std::fabs(q1) / 100.0, c, 0.01 * c);

    // The user's undo and the object's edits are one contour.
    view->SendMessage(WM_COMMAND, ShowSpace::FieldCommand::kContourDelete);
    WinApp::PumpUntilIdle();
    std::int32_t branches = -1;
    ASSERT_EQ(contour->get_BranchCount(&branches), S_OK);
    EXPECT_EQ(branches, 0);

    // The window closes: the objects stay and answer as without a view.
    app.GetDocManager()->CloseAllDocuments(true);
    WinApp::PumpUntilIdle();
    double length = -1;
    EXPECT_EQ(contour->get_Length(&length), S_OK);
    EXPECT_EQ(length, 0.0);
    EXPECT_FALSE(LineTo(contour.Get(), r, 0, 0));
    ComPtr<Corvane::FieldWindow> gone;
    EXPECT_EQ(contour->get_ParentWindow(gone.Receive()), S_FALSE);
    double t = -1;
    EXPECT_TRUE(FAILED(result->get_Time(&t)));
}

}  // namespace
