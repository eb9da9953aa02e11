// Windows nobody sees paint on demand. The same edits are made through the
// object model twice in a program started for clients, with the model and
// field windows shown: once after the user took the program over, once
// with nobody looking. Unseen, the model view does not paint per edit nor
// the field view per contour piece, yet the pictures asked of them
// afterwards are the seen program's pictures pixel for pixel; and the
// windows show the current picture as soon as the user takes the program
// over. Paints are counted by the window layer's own count of each
// window's WM_PAINTs.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "app/app_automation.h"
#include "app/calvora_app.h"
#include "app/context_bars.h"
#include "app/main_frame.h"
#include "corvane/corvane.h"
#include "examples/example_set.h"
#include "model/views/model_view.h"
#include "platform/com/class_objects.h"
#include "platform/com/com_ptr.h"
#include "platform/com/variant.h"
#include "platform/doc_manager.h"
#include "platform/doc_template.h"
#include "platform/document.h"
#include "platform/message_box.h"
#include "platform/win/menu.h"
#include "platform/win/surface.h"
#include "platform/win/tool_bar.h"
#include "platform/win/win_app.h"
#include "platform/win/wnd.h"
#include "post/views/field_view.h"
#include "problem/solver_threads.h"
#include "tests/app/calvex_runs.h"
#include "tests/app/program_environment.h"
#include "tests/automation/automation_test_support.h"

namespace {

using test_support::Call;
using test_support::Get;
using test_support::Object;
using test_support::Put;

// The first view of type V among the open documents.
template <typename V>
V* FindView(CCalvoraApp& app) {
    CDocManager* manager = app.GetDocManager();
    for (std::size_t t = 0; manager != nullptr && t < manager->GetTemplateCount(); ++t)
        for (CDocument* doc : manager->GetTemplate(t)->GetDocuments())
            for (CView* v : doc->GetViews())
                if (auto* view = dynamic_cast<V*>(v)) return view;
    return nullptr;
}

// Shows a document window at a size of its own.
void ShowAtSize(IDispatch* window) {
    EXPECT_EQ(Put(window, "Visible", Variant(true)), S_OK);
    EXPECT_EQ(Put(window, "WindowState", Variant(std::int32_t{2})), S_OK);
    EXPECT_EQ(Put(window, "Left", Variant(std::int32_t{0})), S_OK);
    EXPECT_EQ(Put(window, "Top", Variant(std::int32_t{0})), S_OK);
    EXPECT_EQ(Put(window, "Width", Variant(std::int32_t{420})), S_OK);
    EXPECT_EQ(Put(window, "Height", Variant(std::int32_t{330})), S_OK);
    WinApp::PumpUntilIdle();
}

struct Pictures {
    std::uint64_t modelPaintsDuringEdits = 0;
    std::uint64_t fieldPaintsDuringContour = 0;
    CSurface model;
    CSurface field;
    // Once the user took the program over after a change made unseen: what
    // the field view's store holds, and a picture taken of it.
    CSurface fieldShown;
    CSurface fieldAfter;
    // Paints of the field view when the user took over, and when its store
    // was read afterwards.
    std::uint64_t fieldPaintsAtTakeOver = 0;
    std::uint64_t fieldPaintsAtRead = 0;
};

// Whether two pictures are the same pixel for pixel; `why` says how they
// differ when not.
bool SamePixels(const CSurface& a, const CSurface& b, std::string* why) {
    if (a.Width() != b.Width() || a.Height() != b.Height()) {
        *why = "sizes " + std::to_string(a.Width()) + " x " + std::to_string(a.Height()) + " and " +
               std::to_string(b.Width()) + " x " + std::to_string(b.Height());
        return false;
    }
    int differing = 0;
    CRect box(a.Width(), a.Height(), 0, 0);
    for (int y = 0; y < a.Height(); ++y)
        for (int x = 0; x < a.Width(); ++x)
            if (a.GetPixel(x, y) != b.GetPixel(x, y)) {
                ++differing;
                box = CRect(std::min<int>(box.left, x), std::min<int>(box.top, y),
                            std::max<int>(box.right, x + 1), std::max<int>(box.bottom, y + 1));
            }
    *why = std::to_string(differing) + " pixels differ within (" + std::to_string(box.left) + ", " +
           std::to_string(box.top) + ") - (" + std::to_string(box.right) + ", " +
           std::to_string(box.bottom) + ")";
    return differing == 0;
}

// In a program started for clients: opens the coaxial problem, edits its
// model (a square of four edges with a label), solves, and draws a contour
// of three pieces in the field window, the model and field windows shown
// first. `seen`: the user took the program over at its start, so its
// windows are painted as a user sees them; the two programs are laid out
// alike.
void RunEdits(bool seen, Pictures* out) {
    test_support::ProgramEnvironment environment;
    std::vector<std::string> asked;
    ScopedMessageBoxPresenter responder{[&asked](const std::string& text, unsigned style) {
        asked.push_back(text);
        return DefaultMessageBoxAnswer(style);
    }};
    const Examples::Example* coaxial = Examples::FindExample("coaxial");
    ASSERT_NE(coaxial, nullptr);
    const std::string folder = environment.dir.File("coaxial");
    test_support::CopyExample(*coaxial, folder);
    std::ostringstream err;
    CCalvoraApp app;
    app.SetErrorStream(err);
    const char* argv[] = {"Calvex", "/Automation"};
    ASSERT_TRUE(app.InitInstance(2, argv)) << err.str();
    WinApp::PumpUntilIdle();
    EXPECT_TRUE(WindowsUnseen());
    if (seen) {
        CoCalvoraApp::Instance().SetUserControl(true);
        EXPECT_FALSE(WindowsUnseen());
    }
    {
        ComPtr<IDispatch> application;
        void* raw = nullptr;
        ASSERT_EQ(CoCreateInstance(Corvane::CLSID_Application, nullptr, CLSCTX_LOCAL_SERVER,
                                   IID_IDispatch, &raw),
                  S_OK);
        application.Attach(static_cast<IDispatch*>(raw));
        IDispatch* a = application.Get();
        const auto point = [a](double x, double y) {
            return Object(a, "PointXY", {Variant(x), Variant(y)});
        };

        const ComPtr<IDispatch> problem =
            Object(Object(a, "Problems").Get(), "Open", {Variant(coaxial->ProblemPath(folder))});
        ASSERT_TRUE(problem);
        ASSERT_EQ(Call(problem.Get(), "LoadModel"), S_OK);
        const ComPtr<IDispatch> model = Object(problem.Get(), "Model");
        ASSERT_TRUE(model);
        const ComPtr<IDispatch> modelWindow =
            Object(Object(model.Get(), "Windows").Get(), "Item", {Variant(std::int32_t{1})});
        ASSERT_TRUE(modelWindow);
        ShowAtSize(modelWindow.Get());
        ModelSpace::CModelView* modelView = FindView<ModelSpace::CModelView>(app);
        ASSERT_NE(modelView, nullptr);
        ASSERT_TRUE(modelView->IsWindowVisible());

        // A square of four edges beside the rings, labelled: each call is
        // an edit that updates the views.
        const std::uint64_t modelBefore = modelView->GetPaintCount();
        const ComPtr<IDispatch> shapes = Object(model.Get(), "Shapes");
        const double corners[][2] = {{0.03, 0.03}, {0.04, 0.03}, {0.04, 0.04}, {0.03, 0.04}};
        for (int k = 0; k < 4; ++k) {
            const auto& p = corners[k];
            const auto& q = corners[(k + 1) % 4];
            ASSERT_EQ(Call(shapes.Get(), "AddEdge",
                           {Variant(point(p[0], p[1]).Get()), Variant(point(q[0], q[1]).Get()),
                            Variant(0.0)}),
                      S_OK);
        }
        const ComPtr<IDispatch> square =
            Object(shapes.Get(), "InRectangle",
                   {Variant(point(0.029, 0.029).Get()), Variant(point(0.041, 0.041).Get())});
        ASSERT_TRUE(square);
        ASSERT_EQ(Put(Object(square.Get(), "Edges").Get(), "Label", Variant("Outer")), S_OK);
        ASSERT_EQ(Put(Object(square.Get(), "Vertices").Get(), "Spacing", Variant(0.002)), S_OK);
        WinApp::PumpUntilIdle();
        out->modelPaintsDuringEdits = modelView->GetPaintCount() - modelBefore;
        // The model view redraws only what an edit changed, which leaves a
        // few pixels where edges cross the mesh other than a whole paint
        // leaves them; a user sees the whole picture at the next exposure,
        // and that is the one an unseen window paints when asked.
        if (seen) modelView->Invalidate();
        ASSERT_TRUE(modelView->RenderToSurface(out->model));

        // Solved, the field window shown, and a contour of three pieces.
        ASSERT_EQ(Call(Object(model.Get(), "Shapes").Get(), "BuildMesh"), S_OK);
        ASSERT_EQ(Call(problem.Get(), "SolveProblem", {Variant(false)}), S_OK);
        ProblemSpace::WaitForSolverThreads();
        ASSERT_EQ(Call(problem.Get(), "AnalyzeResults"), S_OK);
        const ComPtr<IDispatch> result = Object(problem.Get(), "Result");
        ASSERT_TRUE(result);
        const ComPtr<IDispatch> fieldWindow =
            Object(result.Get(), "GetFieldWindow", {Variant(std::int32_t{1})});
        ASSERT_TRUE(fieldWindow);
        ShowAtSize(fieldWindow.Get());
        ShowSpace::FieldView* fieldView = FindView<ShowSpace::FieldView>(app);
        ASSERT_NE(fieldView, nullptr);
        ASSERT_TRUE(fieldView->IsWindowVisible());
        const std::uint64_t fieldBefore = fieldView->GetPaintCount();
        const ComPtr<IDispatch> contour = Object(fieldWindow.Get(), "Contour");
        ASSERT_TRUE(contour);
        const double r = 0.015;
        ASSERT_EQ(Call(contour.Get(), "AddLineTo", {Variant(point(r, 0).Get()), Variant(0.0)}),
                  S_OK);
        ASSERT_EQ(Call(contour.Get(), "AddLineTo", {Variant(point(-r, 0).Get()), Variant(180.0)}),
                  S_OK);
        ASSERT_EQ(Call(contour.Get(), "AddLineTo", {Variant(point(r, 0).Get()), Variant(180.0)}),
                  S_OK);
        WinApp::PumpUntilIdle();
        out->fieldPaintsDuringContour = fieldView->GetPaintCount() - fieldBefore;
        ASSERT_TRUE(fieldView->RenderToSurface(out->field));

        // The user takes the program over (File > Open would): what the field
        // view holds is then its current picture.
        if (!seen) {
            ASSERT_EQ(Call(contour.Get(), "Delete", {Variant(true)}), S_OK);
            WinApp::PumpUntilIdle();
            const std::uint64_t beforeTakeOver = fieldView->GetPaintCount();
            CoCalvoraApp::Instance().SetUserControl(true);
            EXPECT_FALSE(WindowsUnseen());
            WinApp::PumpUntilIdle();
            out->fieldPaintsAtTakeOver = fieldView->GetPaintCount() - beforeTakeOver;
            CWnd* shown = fieldView;
            const std::uint64_t beforeRead = fieldView->GetPaintCount();
            const CSurface* store = shown->GetSurface();
            out->fieldPaintsAtRead = fieldView->GetPaintCount() - beforeRead;
            ASSERT_NE(store, nullptr);
            out->fieldShown = *store;
            ASSERT_TRUE(fieldView->RenderToSurface(out->fieldAfter));
        }
        ProblemSpace::WaitForSolverThreads();
        Call(a, "Quit");
    }
    if (CMainFrame* main = app.GetMainFrame()) main->SendMessage(WM_CLOSE);
    WinApp::PumpUntilIdle();
    app.ExitInstance();
    EXPECT_TRUE(asked.empty()) << asked.front();
}

TEST(PaintOnDemand, AnUnseenProgramPaintsOnlyWhatIsAskedForAndShowsTheSamePictures) {
    Pictures user, client;
    RunEdits(true, &user);
    if (HasFatalFailure()) return;
    RunEdits(false, &client);
    if (HasFatalFailure()) return;

    // The user's program paints what the user sees as it changes; the
    // client's program not at all until a picture is asked for.
    EXPECT_GE(user.modelPaintsDuringEdits, 1u);
    EXPECT_GE(user.fieldPaintsDuringContour, 1u);
    EXPECT_EQ(client.modelPaintsDuringEdits, 0u);
    EXPECT_EQ(client.fieldPaintsDuringContour, 0u);

    std::string why;
    EXPECT_TRUE(SamePixels(user.model, client.model, &why)) << "model view: " << why;
    EXPECT_TRUE(SamePixels(user.field, client.field, &why)) << "field view: " << why;
    // Taken over after the contour was deleted, the field view shows the
    // picture without it, not the one it held before.
    EXPECT_EQ(client.fieldPaintsAtTakeOver, 1u);
    EXPECT_EQ(client.fieldPaintsAtRead, 0u) << "the store was current already";
    EXPECT_TRUE(SamePixels(client.fieldShown, client.fieldAfter, &why)) << "stale: " << why;
    EXPECT_FALSE(SamePixels(client.fieldShown, client.field, &why));
}

// Each document a client opens changes the main window's menu bar as its
// window becomes the active one. Nobody sees the bar of a program started
// for clients, so it waits; a picture of the main window taken meanwhile
// shows the bar the seen program shows, and the user who takes the program
// over finds it current.
struct MenuBarPictures {
    // The rows of the main window's picture above its status bar (whose
    // texts are not the menu bar's concern).
    int rowsAboveStatusBar = 0;
    bool waitedBeforePicture = false;
    bool waitedAfterPicture = false;
    bool waitedAfterTakeOver = false;
    CSurface main;
};

// Starts the program as a client starts it (taken over by the user first
// when `seen`), opens the coaxial example's problem through automation and
// loads its model, hands them to `use`, then closes the problem and quits.
void WithCoaxialModelOpen(bool seen,
                          const std::function<void(CMainFrame* main, IDispatch* problem)>& use) {
    test_support::ProgramEnvironment environment;
    const Examples::Example* coaxial = Examples::FindExample("coaxial");
    ASSERT_NE(coaxial, nullptr);
    const std::string folder = environment.dir.File("coaxial");
    test_support::CopyExample(*coaxial, folder);
    std::ostringstream err;
    CCalvoraApp app;
    app.SetErrorStream(err);
    const char* argv[] = {"Calvex", "/Automation"};
    ASSERT_TRUE(app.InitInstance(2, argv)) << err.str();
    WinApp::PumpUntilIdle();
    if (seen) CoCalvoraApp::Instance().SetUserControl(true);
    EXPECT_EQ(WindowsUnseen(), !seen);
    CMainFrame* main = app.GetMainFrame();
    ASSERT_NE(main, nullptr);
    {
        void* raw = nullptr;
        ASSERT_EQ(CoCreateInstance(Corvane::CLSID_Application, nullptr, CLSCTX_LOCAL_SERVER,
                                   IID_IDispatch, &raw),
                  S_OK);
        ComPtr<IDispatch> application;
        application.Attach(static_cast<IDispatch*>(raw));
        const ComPtr<IDispatch> problem = Object(Object(application.Get(), "Problems").Get(),
                                                 "Open", {Variant(coaxial->ProblemPath(folder))});
        ASSERT_TRUE(problem);
        ASSERT_EQ(Call(problem.Get(), "LoadModel"), S_OK);
        WinApp::PumpUntilIdle();
        use(main, problem.Get());
        Call(problem.Get(), "Close", {Variant(false), Variant("")});
        Call(application.Get(), "Quit");
    }
    // Quit may have closed the main window already: ask the program again.
    if (CMainFrame* frame = app.GetMainFrame()) frame->SendMessage(WM_CLOSE);
    WinApp::PumpUntilIdle();
    app.ExitInstance();
}

void OpenProblemAndModel(bool seen, MenuBarPictures* out) {
    WithCoaxialModelOpen(seen, [&](CMainFrame* main, IDispatch* problem) {
        // The loop's idle time (which a seen program's bars follow) before
        // anything is drawn.
        WinApp::RunIdle();
        out->waitedBeforePicture = MenuBarWaits(main->m_hWnd);
        ASSERT_TRUE(main->RenderToSurface(out->main));
        RECT status{};
        main->GetStatusBar().GetWindowRect(&status);
        out->rowsAboveStatusBar = out->main.Height() - (status.bottom - status.top);
        out->waitedAfterPicture = MenuBarWaits(main->m_hWnd);
        // A document closed while nobody looks changes the bar again.
        const ComPtr<IDispatch> model = Object(problem, "Model");
        ASSERT_TRUE(model);
        ASSERT_EQ(Call(model.Get(), "Close", {Variant(false), Variant("")}), S_OK);
        WinApp::PumpUntilIdle();
        if (!seen) {
            EXPECT_TRUE(MenuBarWaits(main->m_hWnd));
            CoCalvoraApp::Instance().SetUserControl(true);
        }
        out->waitedAfterTakeOver = MenuBarWaits(main->m_hWnd);
    });
}

TEST(PaintOnDemand, AnUnseenMenuBarWaitsAndItsPictureIsTheSeenOne) {
    MenuBarPictures user, client;
    OpenProblemAndModel(true, &user);
    if (HasFatalFailure()) return;
    OpenProblemAndModel(false, &client);
    if (HasFatalFailure()) return;
    EXPECT_FALSE(user.waitedBeforePicture);
    EXPECT_TRUE(client.waitedBeforePicture);
    EXPECT_FALSE(client.waitedAfterPicture) << "the picture is taken of the current bar";
    EXPECT_FALSE(client.waitedAfterTakeOver) << "the user sees the current bar";
    ASSERT_EQ(user.rowsAboveStatusBar, client.rowsAboveStatusBar);
    ASSERT_GT(client.rowsAboveStatusBar, 0);
    ASSERT_EQ(user.main.Width(), client.main.Width());
    int differing = 0;
    for (int y = 0; y < client.rowsAboveStatusBar; ++y)
        for (int x = 0; x < client.main.Width(); ++x)
            if (user.main.GetPixel(x, y) != client.main.GetPixel(x, y)) ++differing;
    EXPECT_EQ(differing, 0) << "pixels of the main window above its status bar";
}

// Idle time of a program nobody sees leaves its bars alone: the model bar's
// mode buttons take the model view's mode only when a picture is taken of
// the main window or the user takes the program over. Idle time is what
// the program's loop runs each time it is about to wait (WinApp::RunIdle).
struct IdleBars {
    const char* name;
    bool seen;
    // How the unseen program's bars are brought up to date.
    enum class Then { Picture, TakeOver } then;
};

struct IdleBarStates {
    bool checkedBeforeIdle = false;
    bool checkedAfterIdle = false;
    bool checkedAfterwards = false;
};

void RunIdleBars(const IdleBars& row, IdleBarStates* out) {
    WithCoaxialModelOpen(row.seen, [&](CMainFrame* main, IDispatch*) {
        auto* bar = dynamic_cast<CToolBar*>(main->FindContextBar(ContextBars::kModelBarId));
        ASSERT_NE(bar, nullptr);
        ASSERT_TRUE(bar->IsWindowVisible()) << "the model window is the active one";
        out->checkedBeforeIdle = bar->IsButtonChecked(ModelViewCommand::kSelectMode);
        WinApp::RunIdle();
        out->checkedAfterIdle = bar->IsButtonChecked(ModelViewCommand::kSelectMode);

        if (row.then == IdleBars::Then::Picture) {
            CSurface picture;
            ASSERT_TRUE(main->RenderToSurface(picture));
        } else {
            CoCalvoraApp::Instance().SetUserControl(true);
        }
        out->checkedAfterwards = bar->IsButtonChecked(ModelViewCommand::kSelectMode);
    });
}

TEST(PaintOnDemand, UnseenIdleTimeLeavesTheBarsUntilAPictureOrTheUser) {
    const IdleBars rows[] = {
        {"seen", true, IdleBars::Then::Picture},
        {"unseen, then a picture", false, IdleBars::Then::Picture},
        {"unseen, then the user", false, IdleBars::Then::TakeOver},
    };
    for (const IdleBars& row : rows) {
        SCOPED_TRACE(row.name);
        IdleBarStates states;
        RunIdleBars(row, &states);
        if (HasFatalFailure()) return;
        // The model view starts in its select mode, which the bar does not
        // know before idle time.
        EXPECT_FALSE(states.checkedBeforeIdle);
        EXPECT_EQ(states.checkedAfterIdle, row.seen);
        EXPECT_TRUE(states.checkedAfterwards);
    }
}

}  // namespace
