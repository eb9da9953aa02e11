// Models open in their model window: from the file, and from the problem
// tree's open-model command.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/calvora_app.h"
#include "app/main_frame.h"
#include "data/data_doc.h"
#include "data/views/data_tree_view.h"
#include "model/model_doc.h"
#include "model/views/model_frame.h"
#include "model/views/model_props.h"
#include "model/views/model_view.h"
#include "platform/doc_template.h"
#include "platform/message_box.h"
#include "platform/win/dc.h"
#include "platform/win/surface.h"
#include "platform/win/win_app.h"
#include "problem/problem_doc.h"
#include "tests/app/scoped_env.h"
#include "tests/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// Starts the application in a temporary folder, opens the coaxial example's files by path or by
// commands sent to the problem tree, and checks which documents, views and frames result. Each
// test gets its own fixture, so its own application, folders and environment. Opening and commands
// may leave work in the event queue, so the tests call PumpUntilIdle before they look at windows.
// Message boxes never wait for a user: the responder answers them and keeps their text in shown,
// which serves both as evidence and as failure output.
const std::string kCoaxialExampleDir =
    std::string(CALVORA_FIXTURES_DIR) + "/../../examples/coaxial";

constexpr COLORREF kEdgeColour = RGB(0, 80, 220);  // the edge pen

// The program started with its windows in a folder of its own, with the
// coaxial example's files copied there.
class ModelWindowTest : public ::testing::Test {
  protected:
    // An ASSERT that fails here skips the test body, but GoogleTest still calls TearDown.
    void SetUp() override {
        for (const char* name : {"coaxial.pbm", "coaxial.mod", "coaxial.des"})
            fs::copy_file(kCoaxialExampleDir + "/" + name, dir.File(name));
        // Set before InitInstance, so that what a failed start writes there can be printed by the
        // assertion below.
        app.SetErrorStream(err);
        // The program name alone: no file is named on the command line, so each test opens its
        // own.
        const char* argv[] = {"Calvex"};
        ASSERT_TRUE(app.InitInstance(1, argv)) << err.str();
    }
    void TearDown() override {
        // The frame can be null when InitInstance failed. Otherwise the close is sent and the
        // queue drained before ExitInstance, so that no window work is left for afterwards.
        if (app.GetMainFrame() != nullptr) app.GetMainFrame()->SendMessage(WM_CLOSE);
        WinApp::PumpUntilIdle();
        app.ExitInstance();
    }

    // The model view of a document and the number of its pixels in the edge
    // colour.
    static ModelSpace::CModelView* ViewOf(CDocument* doc) {
        // Passes a failed open through as null, so the caller's ASSERT reports it.
        if (doc == nullptr) return nullptr;
        for (CView* v : doc->GetViews())
            if (auto* model = dynamic_cast<ModelSpace::CModelView*>(v)) return model;
        return nullptr;
    }
    // Draws the view into an off-screen surface by calling OnDraw directly, so the count does not
    // depend on a paint event. Only exact matches count: a pixel blended with the background is
    // not an edge pixel.
    static int EdgePixels(ModelSpace::CModelView& view) {
        // A view with no client area still gets a 1 by 1 surface.
        CSurface surface(std::max(view.ClientWidth(), 1), std::max(view.ClientHeight(), 1));
        CDC dc;
        dc.AttachSurface(&surface);
        view.PrepareDC(&dc);
        view.OnDraw(&dc);
        int n = 0;
        for (int y = 0; y < surface.Height(); ++y)
            for (int x = 0; x < surface.Width(); ++x) n += surface.GetPixel(x, y) == kEdgeColour;
        return n;
    }

    // The order of the members matters. The folders come before the variables that take their
    // paths, and shown before the responder that fills it. The application comes last, so it is
    // built with all of them in place and destroyed before any of them.
    test_support::TempDir dir;
    test_support::TempDir registry;
    test_support::ScopedEnv registryRoot{"CALVORA_REGISTRY_ROOT", registry.Path().c_str()};
    test_support::ScopedEnv help{"CALVORA_HELP_DIR", dir.Path().c_str()};
    test_support::ScopedEnv runtime{"XDG_RUNTIME_DIR", dir.Path().c_str()};
    std::vector<std::string> shown;
    ScopedMessageBoxPresenter responder{[this](const std::string& text, unsigned style) {
        shown.push_back(text);
        return DefaultMessageBoxAnswer(style);
    }};
    std::ostringstream err;
    CCalvoraApp app;
};

TEST_F(ModelWindowTest, AModelFileOpensInAModelWindowThatDrawsIt) {
    CDocument* doc = app.OpenDocumentFile(dir.File("coaxial.mod"));
    ASSERT_NE(doc, nullptr) << (shown.empty() ? err.str() : shown.front());
    WinApp::PumpUntilIdle();
    // GoogleTest evaluates the streamed text only when the check fails, so front() is not called
    // on an empty vector.
    EXPECT_TRUE(shown.empty()) << shown.front();
    ASSERT_NE(dynamic_cast<ModelSpace::CModelDocImpl*>(doc), nullptr);
    ModelSpace::CModelView* view = ViewOf(doc);
    ASSERT_NE(view, nullptr);
    auto* frame = dynamic_cast<CModelFrame*>(view->GetParentFrame());
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->GetActiveView(), view);
    EXPECT_EQ(frame->GetMDIFrame(), app.GetMainFrame());
    // The whole model shows: its extent lies inside the visible rectangle.
    const FloatRect visible = view->GetVisibleWorldRect();
    const FloatRect extent = static_cast<ModelSpace::CModelDocImpl*>(doc)->GetExtentRect();
    EXPECT_LE(visible.x0, extent.x0);
    EXPECT_GE(visible.x1, extent.x1);
    EXPECT_GT(EdgePixels(*view), 100) << "the model's edges are drawn";

    // Window > New Window: a second model window on the same model.
    frame->SendMessage(WM_COMMAND, CModelFrame::kCmdNewWindow);
    WinApp::PumpUntilIdle();
    int views = 0;
    // Each comparison adds 0 or 1. Two views on this one document show that the command added a
    // window without opening a second document.
    for (CView* v : doc->GetViews()) views += dynamic_cast<ModelSpace::CModelView*>(v) != nullptr;
    EXPECT_EQ(views, 2);
}

TEST_F(ModelWindowTest, LabelDataOpenInTheirTreeAndOtherFilesAreRefused) {
    CDocument* data = app.OpenDocumentFile(dir.File("coaxial.des"));
    ASSERT_NE(dynamic_cast<CDataDoc*>(data), nullptr);
    WinApp::PumpUntilIdle();
    bool inTree = false;
    // One tree among the document's views is enough; others may stand beside it.
    for (CView* v : data->GetViews()) inTree = inTree || dynamic_cast<CDataTreeView*>(v) != nullptr;
    EXPECT_TRUE(inTree);
    EXPECT_TRUE(shown.empty());
    // A file no template takes has no window to open in.
    const std::string other = dir.File("notes.xyz");
    { std::ofstream(other) << "text"; }
    // The block above closed the stream, so the file exists with its text written, and the refusal
    // cannot come from a missing file.
    EXPECT_EQ(app.OpenDocumentFile(other), nullptr);
    // Fatal, because shown[0] is read next. The vector was empty before the refused open, so the
    // one box belongs to it.
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_NE(shown[0].find("notes.xyz"), std::string::npos) << shown[0];
}

TEST_F(ModelWindowTest, TheProblemTreesOpenModelShowsTheModelWindow) {
    auto* problem = dynamic_cast<CProblemDoc*>(app.OpenDocumentFile(dir.File("coaxial.pbm")));
    ASSERT_NE(problem, nullptr);
    WinApp::PumpUntilIdle();
    CView* tree = problem->GetFirstView();
    ASSERT_NE(tree, nullptr);
    // A cross-cast from the view to its window side, which is what takes messages.
    auto* treeWindow = dynamic_cast<CWnd*>(tree);
    ASSERT_NE(treeWindow, nullptr);
    treeWindow->SendMessage(WM_COMMAND, kCmdOpenModel);
    WinApp::PumpUntilIdle();
    // SendMessage does not hand back the opened document, so it is looked up among those of the
    // model template.
    CDocTemplate* models = app.GetModelTemplate();
    ASSERT_NE(models, nullptr);
    ModelSpace::CModelView* view = nullptr;
    for (CDocument* doc : models->GetDocuments())
        if ((view = ViewOf(doc)) != nullptr) break;
    ASSERT_NE(view, nullptr) << (shown.empty() ? "no window" : shown.front());
    auto* modelFrame = dynamic_cast<CModelFrame*>(view->GetParentFrame());
    ASSERT_NE(modelFrame, nullptr);
    EXPECT_EQ(modelFrame->GetWindowText(), "coaxial.mod");
    EXPECT_GT(EdgePixels(*view), 100);
}

TEST_F(ModelWindowTest, ThePropertySheetOffersTheLabelsOfTheProblemsData) {
    auto* problem = dynamic_cast<CProblemDoc*>(app.OpenDocumentFile(dir.File("coaxial.pbm")));
    ASSERT_NE(problem, nullptr);
    WinApp::PumpUntilIdle();
    auto* tree = dynamic_cast<CWnd*>(problem->GetFirstView());
    ASSERT_NE(tree, nullptr);
    tree->SendMessage(WM_COMMAND, kCmdOpenModel);
    WinApp::PumpUntilIdle();
    ModelSpace::CModelDocImpl* model = nullptr;
    for (CDocument* doc : app.GetModelTemplate()->GetDocuments())
        if ((model = dynamic_cast<ModelSpace::CModelDocImpl*>(doc)) != nullptr) break;
    ASSERT_NE(model, nullptr);
    // Fatal, so that an unset source is not called below.
    ASSERT_TRUE(ModelSpace::GetProblemLabelSource());
    const std::vector<std::string> edges = ModelSpace::GetProblemLabelSource()(*model, 1);
    EXPECT_NE(std::find(edges.begin(), edges.end(), "Inner"), edges.end());
    EXPECT_NE(std::find(edges.begin(), edges.end(), "Outer"), edges.end());
    // Another model's sheet gets none of them.
    ModelSpace::CModelDocImpl other;
    // The same question with a model no problem uses: only the document differs, so the labels
    // must come from the problem that owns the model.
    EXPECT_TRUE(ModelSpace::GetProblemLabelSource()(other, 1).empty());
}

TEST_F(ModelWindowTest, TheProblemTreesOpenDataShowsTheDataTree) {
    auto* problem = dynamic_cast<CProblemDoc*>(app.OpenDocumentFile(dir.File("coaxial.pbm")));
    ASSERT_NE(problem, nullptr);
    WinApp::PumpUntilIdle();
    auto* tree = dynamic_cast<CWnd*>(problem->GetFirstView());
    ASSERT_NE(tree, nullptr);
    // The first data file of the problem (the command after the model's).
    tree->SendMessage(WM_COMMAND, kCmdOpenModel + 1);
    WinApp::PumpUntilIdle();
    EXPECT_TRUE(shown.empty()) << shown.front();
    bool inTree = false;
    // Runs once, for data template 0; a document opened under another index would not be found.
    for (CDocTemplate* data : {app.GetDataTemplate(0)})
        for (CDocument* doc : data->GetDocuments())
            for (CView* v : doc->GetViews())
                inTree = inTree || dynamic_cast<CDataTreeView*>(v) != nullptr;
    EXPECT_TRUE(inTree);
}

TEST_F(ModelWindowTest, DataDocumentsKnowTheProblemsThatUseThem) {
    auto* problem = dynamic_cast<CProblemDoc*>(app.OpenDocumentFile(dir.File("coaxial.pbm")));
    ASSERT_NE(problem, nullptr);
    CDataDoc* data = problem->GetDataDoc1();
    ASSERT_NE(data, nullptr);
    const DataDocHooks& hooks = GetDataDocHooks();
    ASSERT_TRUE(hooks.collectProblemsUsingDoc && hooks.assignSummary);
    // The kind of link counts: the same document is found as a data file and, below, not as a
    // library.
    EXPECT_EQ(hooks.collectProblemsUsingDoc(*data, kLinkDataFile),
              std::vector<CDocument*>{problem});
    EXPECT_TRUE(hooks.collectProblemsUsingDoc(*data, kLinkLibraryFile).empty());
    EXPECT_EQ(hooks.collectProblemsUsingPath(data->GetPathName(), kLinkDataFile),
              std::vector<CDocument*>{problem});
    ProblemSummary summary;
    summary.Init(5);
    summary.Assign(problem);
    // Compared with the problem's own fields, not constants, so the test does not depend on the
    // example's kind or unit.
    EXPECT_EQ(summary.problemType, problem->m_nKind);
    EXPECT_EQ(summary.lengthUnit, problem->m_nLengthUnit);
}

}  // namespace
