// A model window's automation object: one object that is both the
// window's Window and its ModelWindow, the view options by index with
// their errors, zooming to points, the tracked mouse positions, the
// answers without a model view and after the window closed; and the model
// window's splitter and sizing.

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdint>
#include <utility>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "app/calvora_app.h"
#include "app/child_frame.h"
#include "app/main_frame.h"
#include "app/window_automation.h"
#include "corvane/corvane.h"
#include "automation/value_objects.h"
#include "model/model_doc.h"
#include "model/views/model_frame.h"
#include "model/views/model_view.h"
#include "platform/com/com_ptr.h"
#include "platform/com/error_info.h"
#include "platform/message_box.h"
#include "platform/win/clipboard.h"
#include "platform/win/win_app.h"
#include "tests/app/scoped_env.h"
#include "tests/automation/automation_test_support.h"
#include "tests/temp_dir.h"
#include "views/view_data_source.h"

namespace {

namespace fs = std::filesystem;
using Corvane::ModelWindow;
using Corvane::Window;

// CALVORA_FIXTURES_DIR is a string macro set outside this code, and the example lies two levels
// above it. SetUp copies the model out of this directory, so the tests open a copy and leave the
// example as it was.
const std::string kExampleDir = std::string(CALVORA_FIXTURES_DIR) + "/../../examples/coaxial";

// The sum is made in unsigned arithmetic and then cast, because HRESULT is signed: 0x80040000 +
// 10013 is 0x8004271D, a failure code in the range COM leaves to an interface's own errors. The
// tests compare it both as a returned HRESULT and as the scode a script sees.
constexpr HRESULT kBadOptionIndex = static_cast<HRESULT>(0x80040000u + 10013u);
// Compared in full, not searched for, so a change of wording in the program has to be made here
// too. The same text is expected from a direct call, a late-bound call and a call with no active
// view.
const std::string kBadOptionText = "The option index must be between 0 and 3.";

// The program with its windows, the coaxial model open in its model window.
class ModelWindowAutomationTest : public ::testing::Test {
  protected:
    // Runs the start-up in the order a user would: program, document, view, frame, automation
    // object. A failed ASSERT leaves SetUp and keeps the test body from running, but TearDown
    // still runs, so it must cope with a set-up that stopped half way.
    void SetUp() override {
        fs::copy_file(kExampleDir + "/coaxial.mod", dir.File("coaxial.mod"));
        // Set before InitInstance, so that a failed start leaves its reason in err for the
        // assertion below.
        app.SetErrorStream(err);
        const char* argv[] = {"Calvex"};
        ASSERT_TRUE(app.InitInstance(1, argv)) << err.str();
        doc =
            dynamic_cast<ModelSpace::CModelDocImpl*>(app.OpenDocumentFile(dir.File("coaxial.mod")));
        ASSERT_NE(doc, nullptr) << (shown.empty() ? err.str() : shown.front());
        WinApp::PumpUntilIdle();
        // The document hands out its views as CView, so the cast picks the first one that is a
        // model view. With no such view the loop ends with view null, which the next assertion
        // reports.
        for (CView* v : doc->GetViews())
            if ((view = dynamic_cast<ModelSpace::CModelView*>(v)) != nullptr) break;
        ASSERT_NE(view, nullptr);
        frame = dynamic_cast<CModelFrame*>(view->GetParentFrame());
        ASSERT_NE(frame, nullptr);
        FrameAutomationLink* link = AutomationLinkOf(*frame);
        ASSERT_NE(link, nullptr);
        window = ComPtr<Window>(link->GetWindow());
        ASSERT_TRUE(window);
        // As asks the object for the second interface. That this succeeds is already part of what
        // is tested: the object behind a model window's Window must answer for ModelWindow too.
        model = window.As<ModelWindow>();
        ASSERT_TRUE(model);
    }
    // The interface references go first, while the window and the program behind them still exist.
    // Then the main window is closed and its messages are pumped before ExitInstance. The main
    // frame may be null here if the program did not start.
    void TearDown() override {
        model = nullptr;
        window = nullptr;
        if (app.GetMainFrame() != nullptr) app.GetMainFrame()->SendMessage(WM_CLOSE);
        WinApp::PumpUntilIdle();
        app.ExitInstance();
    }

    // A helper that returns a value cannot use ASSERT, which needs a void function, so a failure
    // is recorded with EXPECT and the caller gets whatever pointer came out.
    static ComPtr<Corvane::Point> NewPoint(double x, double y) {
        ComPtr<Corvane::Point> point;
        EXPECT_EQ(Automation::NewPointObject(x, y, point.Receive()), S_OK);
        return point;
    }
    // Reads the point as doubles and narrows them to float, the type the view works in. The
    // tracker test can therefore compare exactly, with values such as 1.5 and 2.5 that float holds
    // without rounding.
    static FloatPoint Coordinates(Corvane::Point* point) {
        double x = 0.0;
        double y = 0.0;
        Automation::GetPointCoordinates(point, &x, &y);
        return FloatPoint{static_cast<float>(x), static_cast<float>(y)};
    }
    static float Width(const FloatRect& r) { return r.x1 - r.x0; }
    static float CentreX(const FloatRect& r) { return 0.5f * (r.x0 + r.x1); }
    static float CentreY(const FloatRect& r) { return 0.5f * (r.y0 + r.y1); }

    // Declaration order matters from here on: the environment overrides take their paths from
    // these two directories, so the directories must be built first. Members are destroyed in
    // reverse order, so the overrides are gone before the directories are.
    test_support::TempDir dir;
    test_support::TempDir registry;
    test_support::ScopedEnv registryRoot{"CALVORA_REGISTRY_ROOT", registry.Path().c_str()};
    test_support::ScopedEnv help{"CALVORA_HELP_DIR", dir.Path().c_str()};
    test_support::ScopedEnv runtime{"XDG_RUNTIME_DIR", dir.Path().c_str()};
    std::vector<std::string> shown;
    // Records each message text and returns the default answer for its style, so a test does not
    // wait for a user. The lambda writes to shown, which is therefore declared before it; SetUp
    // quotes the first text when the model fails to open.
    ScopedMessageBoxPresenter responder{[this](const std::string& text, unsigned style) {
        shown.push_back(text);
        return DefaultMessageBoxAnswer(style);
    }};
    // Declared before app so that it outlives it: the program is given this stream in SetUp and
    // may still write to it while it shuts down.
    std::ostringstream err;
    CCalvoraApp app;
    // Plain pointers that own nothing. Window and document delete themselves on closing, so a test
    // that closes the window has to stop using these three at that point.
    ModelSpace::CModelDocImpl* doc = nullptr;
    ModelSpace::CModelView* view = nullptr;
    CModelFrame* frame = nullptr;
    ComPtr<Window> window;
    ComPtr<ModelWindow> model;
};

TEST_F(ModelWindowAutomationTest, WindowAndModelWindowAreOneObject) {
    // Both ways, and one identity.
    EXPECT_EQ(static_cast<Window*>(model.Get()), window.Get());
    EXPECT_EQ(model.As<Window>().Get(), window.Get());
    // COM defines identity through IUnknown alone: two interface pointers belong to one object
    // when asking both for IUnknown gives the same address. The comparisons above show less, as
    // they concern the Window pointer only.
    EXPECT_EQ(window.As<IUnknown>().Get(), model.As<IUnknown>().Get());
    EXPECT_FALSE(window.As<Corvane::Point>());

    // S_OK promises rich error details for an interface and S_FALSE denies them. Both of the
    // object's own interfaces must be covered, or a client would not look for the text of a
    // refused option index.
    ComPtr<ISupportErrorInfo> errors = window.As<ISupportErrorInfo>();
    ASSERT_TRUE(errors);
    EXPECT_EQ(errors->InterfaceSupportsErrorInfo(Window::kIid), S_OK);
    EXPECT_EQ(errors->InterfaceSupportsErrorInfo(ModelWindow::kIid), S_OK);
    EXPECT_EQ(errors->InterfaceSupportsErrorInfo(Corvane::Point::kIid), S_FALSE);

    // The Window members through the ModelWindow interface.
    std::int32_t kind = 0;
    EXPECT_EQ(model->get_WindowKind(&kind), S_OK);
    EXPECT_EQ(kind, Corvane::kWindowModel);
    EXPECT_EQ(model->get_WindowKind(nullptr), E_POINTER);
    BSTR caption = nullptr;
    ASSERT_EQ(model->get_Caption(&caption), S_OK);
    EXPECT_EQ(Utf8FromBstr(caption), frame->GetWindowText());
    // A BSTR returned through an out parameter belongs to the caller, so it is freed once its text
    // has been converted and compared.
    SysFreeString(caption);
    ComPtr<Corvane::Rectangle> client;
    EXPECT_EQ(model->get_ClientRect(client.Receive()), S_OK);
    EXPECT_TRUE(client);
    std::int32_t width = 0;
    EXPECT_EQ(model->get_Width(&width), S_OK);
    CRect rect;
    frame->GetWindowRect(&rect);
    EXPECT_EQ(width, rect.Width());

    // Late-bound: the Window names and the model window's own.
    EXPECT_EQ(test_support::Number(test_support::Get(model.Get(), "Type")), 1.0);
    EXPECT_EQ(test_support::Get(model.Get(), "ViewOption", {Variant(0)}).vt, VT_BOOL);
}

TEST_F(ModelWindowAutomationTest, ThePictureMembersCopyTheModelView) {
    // Empties the clipboard so that a format found later can only come from the call under test.
    // Without the second use, the metafile left by CopyPicture would make the ExportPicture check
    // fail.
    const auto clear = [] {
        ASSERT_TRUE(OpenClipboard(nullptr));
        EmptyClipboard();
        CloseClipboard();
    };
    clear();
    EXPECT_EQ(model->CopyPicture(), S_OK);
    EXPECT_TRUE(IsClipboardFormatAvailable(CF_DIB));
    EXPECT_TRUE(IsClipboardFormatAvailable(CF_ENHMETAFILE));

    // A bitmap of the size asked for only.
    clear();
    // Width, height and bits per pixel. Unlike CopyPicture, this offers the bitmap without a
    // metafile.
    EXPECT_EQ(model->ExportPicture(120, 90, 24), S_OK);
    EXPECT_FALSE(IsClipboardFormatAvailable(CF_ENHMETAFILE));
    ASSERT_TRUE(OpenClipboard(nullptr));
    const auto dib = GetClipboardData(CF_DIB);
    CloseClipboard();
    ASSERT_TRUE(dib.has_value());
    std::vector<unsigned char> b(dib->begin(), dib->end());
    // A DIB starts with its BITMAPINFOHEADER: four bytes of header size, then width at offset 4
    // and height at offset 8, four bytes each. Twelve bytes are thus the least that le32 needs for
    // the two reads below.
    ASSERT_GE(b.size(), 12u);
    // Puts a little-endian number together from its bytes: 120 is stored as 78 00 00 00 in
    // hexadecimal and comes out as 0x78.
    const auto le32 = [&](std::size_t at) {
        return static_cast<std::uint32_t>(b[at] | b[at + 1] << 8 | b[at + 2] << 16 |
                                          b[at + 3] << 24);
    };
    EXPECT_EQ(le32(4), 120u);
    EXPECT_EQ(le32(8), 90u);
}

// The size of a picture a client asks for is bounded before anything is
// made or drawn: a side beyond kMaxPictureSide or more than
// kMaxPicturePixels in all is E_INVALIDARG, from the drawing window and
// from the main window that passes the call on. A legal size is drawn at
// that size when the clipboard is read; a picture of the client size of a
// window larger than that is scaled down to fit, its proportions kept.
TEST_F(ModelWindowAutomationTest, PictureSizesAreBoundedBeforeAnythingIsDrawn) {
    using Source = CViewDataSourceImpl;
    // Reads the picture's width and height back from the clipboard. A clipboard that cannot be
    // opened, a missing bitmap or a header too short gives {0, 0}, which matches no size in the
    // table, so the comparison fails instead of reading past the data.
    const auto dibSize = []() -> std::pair<std::uint32_t, std::uint32_t> {
        if (!OpenClipboard(nullptr)) return {0, 0};
        const auto dib = GetClipboardData(CF_DIB);
        CloseClipboard();
        if (!dib || dib->size() < 12) return {0, 0};
        const auto le32 = [&](std::size_t at) {
            return static_cast<std::uint32_t>((*dib)[at] | (*dib)[at + 1] << 8 |
                                              (*dib)[at + 2] << 16 | (*dib)[at + 3] << 24);
        };
        return {le32(4), le32(8)};
    };
    const int side = Source::kMaxPictureSide;
    // The largest square within the pixel bound, and one more.
    const int square = static_cast<int>(std::sqrt(static_cast<double>(Source::kMaxPicturePixels)));
    // The square root is taken in floating point and cut to an int, so these two assertions
    // confirm that it really is the last side that fits. The products are widened to long long
    // first, so that they cannot overflow an int.
    ASSERT_LE(static_cast<long long>(square) * square, Source::kMaxPicturePixels);
    ASSERT_GT(static_cast<long long>(square + 1) * (square + 1), Source::kMaxPicturePixels);
    // The refused rows are picked to catch careless arithmetic. 65536 x 65536 is 2^32, which wraps
    // to 0 in 32 bits; -20 x 10 is -200, below an upper bound unless the sign is checked. The
    // sides just over have 10 on the other side, fewer than the 16 the accepted longest side has,
    // so the side limit must refuse them and not the pixel count.
    struct Row {
        const char* name;
        std::int32_t width, height, depth;
        HRESULT expected;
        bool draw;  // read the bitmap back (small enough to draw here)
    } rows[] = {
        {"65536 a side, depth 65536", 65536, 65536, 65536, E_INVALIDARG, false},
        {"2147483647 wide", 2147483647, 10, 24, E_INVALIDARG, false},
        {"a side just over", side + 1, 10, 24, E_INVALIDARG, false},
        {"a height just over", 10, side + 1, 24, E_INVALIDARG, false},
        {"a square just over the pixels", square + 1, square + 1, 24, E_INVALIDARG, false},
        {"a negative width", -20, 10, 24, E_INVALIDARG, false},
        {"the longest side", side, 16, 24, S_OK, true},
        {"the largest square", square, square, 24, S_OK, false},
        {"a small one", 120, 90, 32, S_OK, true},
    };
    ComPtr<Window> main(app.GetMainFrame()->GetAutomationLink().GetWindow());
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Each size goes through both windows, and the clipboard is emptied before each call: a
        // bitmap left by an earlier row would otherwise look like one offered by a refused call.
        for (Window* w : {window.Get(), main.Get()}) {
            ASSERT_TRUE(OpenClipboard(nullptr));
            EmptyClipboard();
            CloseClipboard();
            EXPECT_EQ(w->ExportPicture(row.width, row.height, row.depth), row.expected);
            if (FAILED(row.expected)) {
                // One wording serves all refusals, the negative width included, so the check looks
                // for a part of the text and not for a particular row's message.
                EXPECT_NE(test_support::TakeErrorText().find("larger than"), std::string::npos);
                EXPECT_FALSE(IsClipboardFormatAvailable(CF_DIB)) << "nothing was offered";
            } else if (row.draw) {
                // Reading the bitmap is what makes the program draw it, so this also shows that
                // the size accepted above is the size drawn.
                EXPECT_EQ(dibSize(), std::make_pair(static_cast<std::uint32_t>(row.width),
                                                    static_cast<std::uint32_t>(row.height)));
            }
        }
    }
    // A window larger than a picture may be: its picture is scaled to fit.
    frame->ShowWindow(SW_RESTORE);
    // 4000 x 3000 is 12,000,000 pixels with the frame included. The client area is smaller, so the
    // assertion below makes sure it still exceeds the bound; otherwise nothing would be scaled and
    // the checks would prove nothing.
    frame->MoveWindow(0, 0, 4000, 3000);
    WinApp::PumpUntilIdle();
    const CSize client = view->GetClientSize();
    ASSERT_GT(static_cast<long long>(client.cx) * client.cy, Source::kMaxPicturePixels);
    // Zero for width and height asks for the client size. An explicit size over the bound is
    // refused, but this one is the window's own and is scaled down.
    EXPECT_EQ(window->ExportPicture(0, 0, 24), S_OK);
    const auto [w, h] = dibSize();
    EXPECT_LE(static_cast<long long>(w) * h, Source::kMaxPicturePixels);
    // The lower limit keeps a much too small picture from passing. The ratio is compared with a
    // tolerance because both sides are whole pixels after scaling.
    EXPECT_GT(static_cast<long long>(w) * h, Source::kMaxPicturePixels / 2);
    EXPECT_NEAR(static_cast<double>(w) / h, static_cast<double>(client.cx) / client.cy, 0.01);
}

// The indices stand for view options: 0 is the mesh, 1 the mesh boundaries, 2 the mesh nodes along
// edges and 3 the spacing circles. The test reads them through the object and checks the view
// itself, so a wrong mapping between the two shows up.
TEST_F(ModelWindowAutomationTest, ViewOptionsByIndexAndTheirDependency) {
    VARIANT_BOOL on = VARIANT_FALSE;
    ASSERT_EQ(model->get_ViewOption(0, &on), S_OK);
    EXPECT_EQ(on, VARIANT_TRUE) << "a fresh window shows the mesh";
    ASSERT_EQ(model->get_ViewOption(2, &on), S_OK);
    EXPECT_EQ(on, VARIANT_FALSE) << "the nodes along edges are off at first";

    // Hiding the boundaries of the meshed pieces hides the mesh too.
    EXPECT_EQ(model->put_ViewOption(1, VARIANT_FALSE), S_OK);
    ASSERT_EQ(model->get_ViewOption(0, &on), S_OK);
    EXPECT_EQ(on, VARIANT_FALSE);
    EXPECT_FALSE(view->HasViewOption(ModelViewOption::kMesh));
    EXPECT_FALSE(view->HasViewOption(ModelViewOption::kMeshBoundaries));

    // Any non-zero value turns an option on, also late-bound.
    EXPECT_EQ(model->put_ViewOption(2, 1), S_OK);
    // The 1 passed above differs from VARIANT_TRUE, which is -1. Comparing with VARIANT_TRUE
    // instead of testing for non-zero would have left the option off.
    EXPECT_TRUE(view->HasViewOption(ModelViewOption::kEdgeMeshNodes));
    EXPECT_EQ(test_support::Put(model.Get(), "ViewOption", Variant(0)), DISP_E_BADPARAMCOUNT)
        << "the index is needed";
    test_support::ScriptResult put;
    // A property put with an index passes the index first and the new value last. The call above
    // gave a value alone, which is why it was refused for its parameter count.
    test_support::Invoke(put, model.Get(), "ViewOption", DISPATCH_PROPERTYPUT,
                         {Variant(3), Variant(false)});
    EXPECT_EQ(put.hr, S_OK);
    EXPECT_FALSE(view->HasViewOption(ModelViewOption::kSpacingCircles));

    EXPECT_EQ(model->get_ViewOption(0, nullptr), E_POINTER);
}

TEST_F(ModelWindowAutomationTest, AnIndexOutsideZeroToThreeIsRefusedWithItsText) {
    const int before = view->GetViewOptions();
    // The nearest index on each side of the valid range, one further out, and both ends of the
    // integer range, where an index used in arithmetic or a shift before its check would do the
    // most harm.
    for (std::int32_t index : {4, 5, -1, INT_MIN, INT_MAX}) {
        SCOPED_TRACE(index);
        // Starts as true so that the check below proves the getter clears its result even when it
        // fails.
        VARIANT_BOOL on = VARIANT_TRUE;
        EXPECT_EQ(model->get_ViewOption(index, &on), kBadOptionIndex);
        EXPECT_EQ(on, VARIANT_FALSE);
        ErrorDetails details;
        ASSERT_TRUE(TakeErrorDetails(&details));
        EXPECT_EQ(details.description, kBadOptionText);
        // The error names the interface that raised it, so a client can tell whose code this is;
        // codes in this range have a meaning only together with their interface.
        EXPECT_EQ(details.guid, ModelWindow::kIid);

        EXPECT_EQ(model->put_ViewOption(index, VARIANT_TRUE), kBadOptionIndex);
        EXPECT_EQ(test_support::TakeErrorText(), kBadOptionText);
        EXPECT_EQ(view->GetViewOptions(), before) << "nothing changes";

        // A script sees the same failure with its text.
        test_support::ScriptResult got;
        test_support::Invoke(got, model.Get(), "ViewOption", DISPATCH_PROPERTYGET,
                             {Variant(index)});
        // IDispatch reports a member's failure in two layers: Invoke itself returns
        // DISP_E_EXCEPTION, and the member's own code and text travel in the exception record.
        EXPECT_EQ(got.hr, DISP_E_EXCEPTION);
        EXPECT_EQ(got.info.scode, kBadOptionIndex);
        EXPECT_EQ(got.Description(), kBadOptionText);
    }
    // The frame itself refuses them as well.
    bool on = false;
    // The frame answers with a plain E_INVALIDARG, while the automation object gives its own code
    // and text for the same index.
    EXPECT_EQ(frame->GetViewOption(-1, &on), E_INVALIDARG);
    EXPECT_EQ(frame->SetViewOption(-1, true), E_INVALIDARG);
    EXPECT_EQ(view->GetViewOptions(), before);
}

TEST_F(ModelWindowAutomationTest, ZoomToPointsFitsZoomsInAroundOneOrShowsTwo) {
    const FloatRect extent = doc->GetExtentRect();
    const float cx = 0.5f * (extent.x0 + extent.x1);
    const float cy = 0.5f * (extent.y0 + extent.y1);
    const float w = extent.x1 - extent.x0;

    // One point, given first or second: zoom in by 2 around it.
    struct OnePoint {
        const char* name;
        bool asFirst;
    } ones[] = {{"only the first point", true}, {"only the second point", false}};
    for (const OnePoint& one : ones) {
        SCOPED_TRACE(one.name);
        // Fits the whole model at the start of each round, so that the second round is measured
        // from the same view as the first and not from one already zoomed in.
        EXPECT_EQ(model->ZoomToPoints(nullptr, nullptr), S_OK);
        const FloatRect before = view->GetVisibleWorldRect();
        // Off the model's centre in both directions, so that a zoom that kept the old centre would
        // not pass for one around the point.
        const FloatPoint p{cx + 0.1f * w, cy - 0.05f * w};
        ComPtr<Corvane::Point> point = NewPoint(p.x, p.y);
        EXPECT_EQ(one.asFirst ? model->ZoomToPoints(point.Get(), nullptr)
                              : model->ZoomToPoints(nullptr, point.Get()),
                  S_OK);
        const FloatRect after = view->GetVisibleWorldRect();
        EXPECT_NEAR(Width(after), 0.5f * Width(before), 0.02f * Width(before));
        EXPECT_NEAR(CentreX(after), p.x, 0.02f * Width(before));
        EXPECT_NEAR(CentreY(after), p.y, 0.02f * Width(before));
    }

    // Two points: their rectangle shows, and not much more.
    const FloatPoint a{extent.x0 + 0.2f * w, cy - 0.1f * w};
    const FloatPoint b{extent.x0 + 0.5f * w, cy + 0.1f * w};
    // The upper right point is given first on purpose: the rectangle must come out the same
    // whichever corner leads. The temporary points live until the end of the statement, which
    // covers the call.
    EXPECT_EQ(model->ZoomToPoints(NewPoint(b.x, b.y).Get(), NewPoint(a.x, a.y).Get()), S_OK);
    const FloatRect two = view->GetVisibleWorldRect();
    const float tol = 0.01f * w;
    EXPECT_LE(two.x0, a.x + tol);
    EXPECT_GE(two.x1, b.x - tol);
    EXPECT_LE(two.y0, a.y + tol);
    EXPECT_GE(two.y1, b.y - tol);
    // The points lie 0.3 w apart in x (from 0.2 w to 0.5 w). The limit of 0.5 w leaves room for a
    // margin and for the window's proportions, yet fails if the whole model is shown.
    EXPECT_LT(Width(two), 0.5f * w);

    // No point: the whole model again.
    EXPECT_EQ(model->ZoomToPoints(nullptr, nullptr), S_OK);
    const FloatRect all = view->GetVisibleWorldRect();
    EXPECT_LE(all.x0, extent.x0);
    EXPECT_GE(all.x1, extent.x1);
    EXPECT_LE(all.y0, extent.y0);
    EXPECT_GE(all.y1, extent.y1);
    EXPECT_TRUE(view->GetZoomHistory().Count() == 0) << "fitting clears the history";

    // Late-bound, an object that is no Point counts as missing: one point.
    ComPtr<Corvane::Rectangle> notAPoint;
    ASSERT_EQ(Automation::NewRectangleObject(0, 0, 1, 1, notAPoint.Receive()), S_OK);
    ComPtr<Corvane::Point> point = NewPoint(cx, cy);
    EXPECT_EQ(test_support::Call(model.Get(), "ZoomToPoints",
                                 {Variant(static_cast<IDispatch*>(notAPoint.Get())),
                                  Variant(static_cast<IDispatch*>(point.Get()))}),
              S_OK);
    const FloatRect half = view->GetVisibleWorldRect();
    // Had the rectangle been taken for a point, the view would show an area between two positions;
    // half the width centred on cx is the result for a single point.
    EXPECT_NEAR(Width(half), 0.5f * Width(all), 0.02f * Width(all));
    EXPECT_NEAR(CentreX(half), cx, 0.02f * Width(all));
}

// Feeds the view's tracker directly, without mouse messages, and reads it back through the object.
// The found flag is set to the opposite of the expected answer before most calls, so a call that
// leaves it untouched is noticed.
TEST_F(ModelWindowAutomationTest, TrackedPositionsComeOutAsPoints) {
    ComPtr<Corvane::Point> p, q;
    std::int32_t flags = -1;
    VARIANT_BOOL found = VARIANT_TRUE;

    // Nothing tracked yet.
    EXPECT_EQ(model->GetMousePosition(VARIANT_FALSE, p.Receive(), &flags, &found), S_FALSE);
    EXPECT_EQ(found, VARIANT_FALSE);
    EXPECT_FALSE(p);
    found = VARIANT_TRUE;
    EXPECT_EQ(model->GetLastRect(VARIANT_FALSE, p.Receive(), q.Receive(), &flags, &found), S_FALSE);
    EXPECT_EQ(found, VARIANT_FALSE);
    found = VARIANT_TRUE;
    EXPECT_EQ(model->GetLastClick(VARIANT_FALSE, p.Receive(), &flags, &found), S_FALSE);
    EXPECT_EQ(found, VARIANT_FALSE);

    CMouseTracker& tracker = view->GetMouseTracker();
    tracker.TrackPoint(1.5, 2.5, 1, nullptr, nullptr);
    // The first argument separates the two records: false stores a dragged rectangle, read by
    // GetLastRect, and true a click, read by GetLastClick. The click is a rectangle without
    // extent, so its corner (5, 6) is the position. Different flags, 2 and 1, show that neither
    // record overwrites the other.
    tracker.Record(false, FloatRect{1.0f, 2.0f, 3.0f, 4.0f}, 2, nullptr, nullptr);
    tracker.Record(true, FloatRect{5.0f, 6.0f, 5.0f, 6.0f}, 1, nullptr, nullptr);

    ASSERT_EQ(model->GetMousePosition(VARIANT_FALSE, p.Receive(), &flags, &found), S_OK);
    EXPECT_EQ(found, VARIANT_TRUE);
    EXPECT_EQ(flags, 1);
    ASSERT_TRUE(p);
    EXPECT_EQ(Coordinates(p.Get()).x, 1.5f);
    EXPECT_EQ(Coordinates(p.Get()).y, 2.5f);

    found = VARIANT_FALSE;
    ASSERT_EQ(model->GetLastRect(VARIANT_TRUE, p.Receive(), q.Receive(), &flags, &found), S_OK);
    EXPECT_EQ(found, VARIANT_TRUE);
    EXPECT_EQ(flags, 2);
    ASSERT_TRUE(p && q);
    EXPECT_EQ(Coordinates(p.Get()).x, 1.0f);
    EXPECT_EQ(Coordinates(p.Get()).y, 2.0f);
    EXPECT_EQ(Coordinates(q.Get()).x, 3.0f);
    EXPECT_EQ(Coordinates(q.Get()).y, 4.0f);

    found = VARIANT_FALSE;
    ASSERT_EQ(model->GetLastClick(VARIANT_FALSE, p.Receive(), &flags, &found), S_OK);
    EXPECT_EQ(found, VARIANT_TRUE);
    EXPECT_EQ(flags, 1);
    EXPECT_EQ(Coordinates(p.Get()).x, 5.0f);
    EXPECT_EQ(Coordinates(p.Get()).y, 6.0f);

    // The found flag is required; the flags are not.
    EXPECT_EQ(model->GetMousePosition(VARIANT_FALSE, p.Receive(), &flags, nullptr), E_POINTER);
    EXPECT_EQ(model->GetLastRect(VARIANT_FALSE, p.Receive(), q.Receive(), &flags, nullptr),
              E_POINTER);
    EXPECT_EQ(model->GetLastClick(VARIANT_FALSE, p.Receive(), &flags, nullptr), E_POINTER);
    EXPECT_EQ(model->GetLastClick(VARIANT_FALSE, p.Receive(), nullptr, &found), S_OK);
    EXPECT_TRUE(p);
}

TEST_F(ModelWindowAutomationTest, WithoutAModelViewTheMembersAnswerFalse) {
    // The view stays alive and keeps its document; it is merely no longer the frame's active one.
    // The members look for the active view, so they answer S_FALSE, a success code that raises no
    // error in a script, and the options of the view must stay as they were.
    frame->SetActiveView(nullptr);
    ComPtr<Corvane::Point> p, q;
    std::int32_t flags = 0;
    VARIANT_BOOL found = VARIANT_TRUE;
    VARIANT_BOOL on = VARIANT_TRUE;
    const int before = view->GetViewOptions();
    EXPECT_EQ(model->get_ViewOption(0, &on), S_FALSE);
    EXPECT_EQ(on, VARIANT_FALSE);
    EXPECT_EQ(model->put_ViewOption(0, VARIANT_FALSE), S_FALSE);
    EXPECT_EQ(view->GetViewOptions(), before);
    EXPECT_EQ(model->ZoomToPoints(nullptr, nullptr), S_FALSE);
    EXPECT_EQ(model->GetMousePosition(VARIANT_FALSE, p.Receive(), &flags, &found), S_FALSE);
    EXPECT_EQ(found, VARIANT_FALSE);
    found = VARIANT_TRUE;
    EXPECT_EQ(model->GetLastRect(VARIANT_FALSE, p.Receive(), q.Receive(), &flags, &found), S_FALSE);
    EXPECT_EQ(found, VARIANT_FALSE);
    EXPECT_EQ(model->GetLastClick(VARIANT_FALSE, p.Receive(), &flags, &found), S_FALSE);
    // A bad index is still refused as such.
    EXPECT_EQ(model->get_ViewOption(9, &on), kBadOptionIndex);
    // The index is therefore checked before the view is looked for; the other order would give
    // S_FALSE here and hide the caller's mistake.
    EXPECT_EQ(test_support::TakeErrorText(), kBadOptionText);
}

TEST_F(ModelWindowAutomationTest, AClosedWindowDisconnectsItsObject) {
    // Copied while the frame exists, since the frame object is gone by the time the handle is
    // checked.
    const HWND hwnd = frame->m_hWnd;
    // The window and its view delete themselves; the document goes with
    // its last view.
    frame->SendMessage(WM_CLOSE);
    WinApp::PumpUntilIdle();
    ASSERT_FALSE(CWnd::IsWindow(hwnd));
    // The three pointers now refer to deleted objects. The object behind window and model lives
    // on, because the fixture still holds references to it, and that is the state the calls below
    // examine.
    frame = nullptr;
    view = nullptr;
    doc = nullptr;
    VARIANT_BOOL on = VARIANT_FALSE;
    std::int32_t kind = 0;
    VARIANT_BOOL found = VARIANT_FALSE;
    ComPtr<Corvane::Point> p;
    // The calls are stored as functions so that one loop can check code and text for each. They
    // cover members of both interfaces, because closing has to cut off the Window part as well as
    // the ModelWindow part.
    struct Call {
        const char* name;
        std::function<HRESULT()> call;
    } calls[] = {
        {"get_ViewOption", [&] { return model->get_ViewOption(0, &on); }},
        {"put_ViewOption", [&] { return model->put_ViewOption(0, VARIANT_TRUE); }},
        {"ZoomToPoints", [&] { return model->ZoomToPoints(nullptr, nullptr); }},
        {"GetMousePosition",
         [&] { return model->GetMousePosition(VARIANT_FALSE, p.Receive(), nullptr, &found); }},
        {"get_WindowKind", [&] { return model->get_WindowKind(&kind); }},
        {"get_Caption",
         [&] {
             BSTR text = nullptr;
             const HRESULT hr = model->get_Caption(&text);
             // The call is expected to fail and leave text null, which SysFreeString accepts.
             SysFreeString(text);
             return hr;
         }},
    };
    for (const Call& c : calls) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.call(), RPC_E_DISCONNECTED);
        EXPECT_EQ(test_support::TakeErrorText(), "The window has been closed.");
    }
}

TEST_F(ModelWindowAutomationTest, TheModelWindowSplitsIntoModelViewsOfItsDocument) {
    CChildSplitterWnd& splitter = frame->GetSplitter();
    ASSERT_NE(splitter.m_hWnd, nullptr);
    EXPECT_EQ(view->GetParent(), &splitter);
    EXPECT_EQ(frame->FirstPaneView(), view);
    EXPECT_EQ(frame->GetActiveView(), view);
    frame->ShowWindow(SW_MAXIMIZE);
    WinApp::PumpUntilIdle();

    // Zoomed in on the ring's right side: new panes open on that area, not
    // on the whole model.
    for (int i = 0; i < 3; ++i) {
        // Worked out anew in each pass, because every zoom changes where the world point lies in
        // the window. A stale device point would send the later zooms to another place.
        const CPoint at = view->WorldToDevice(0.015f, 0.0f);
        view->OnRubberBandDone(ViewCommand::kZoom, CRect(at.x, at.y, at.x + 1, at.y + 1));
    }
    const float zoomedScale = view->ScaleX();

    CRect client;
    splitter.GetClientRect(&client);
    // The column split makes two panes and the row split then divides both, which gives the 2 x 2
    // grid walked below. Half the client size puts each divider in the middle, so that no pane is
    // left without width.
    ASSERT_TRUE(splitter.SplitColumn(client.Width() / 2));
    ASSERT_TRUE(splitter.SplitRow(client.Height() / 2));
    WinApp::PumpUntilIdle();
    std::vector<ModelSpace::CModelView*> panes;
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 2; ++c) {
            auto* pane = dynamic_cast<ModelSpace::CModelView*>(splitter.GetPane(r, c));
            ASSERT_NE(pane, nullptr) << r << "," << c;
            EXPECT_EQ(pane->GetDocument(), doc);
            EXPECT_GT(pane->ClientWidth(), 0);
            // Filled row by row, so pane (r, c) has index 2r + c: the original view is panes[0]
            // and pane (1, 1) is panes[3].
            panes.push_back(pane);
        }
    EXPECT_EQ(panes.front(), view) << "the first pane stays";
    for (std::size_t i = 1; i < panes.size(); ++i) {
        SCOPED_TRACE(i);
        const FloatRect shown = panes[i]->GetVisibleWorldRect();
        EXPECT_LE(shown.x0, 0.0145f);
        EXPECT_GE(shown.x1, 0.0145f);
        // The scale need not match exactly, as a new pane has a different size; half the old scale
        // is the least that still counts as zoomed in.
        EXPECT_GT(panes[i]->ScaleX(), 0.5f * zoomedScale) << "the new pane is zoomed in too";
    }
    EXPECT_EQ(frame->FirstPaneView(), view);
    int views = 0;
    // Adds 1 for each view that is a model view; other kinds of view on the document would add 0.
    for (CView* v : doc->GetViews()) views += dynamic_cast<ModelSpace::CModelView*>(v) != nullptr;
    EXPECT_EQ(views, 4);

    // Automation works on the active pane.
    splitter.SetActivePane(1, 1);
    EXPECT_EQ(frame->GetActiveView(), panes[3]);
    // Options belong to the single view, not to the document or the frame: the active pane loses
    // its circles while the first pane keeps them.
    EXPECT_EQ(model->put_ViewOption(3, VARIANT_FALSE), S_OK);
    EXPECT_FALSE(panes[3]->HasViewOption(ModelViewOption::kSpacingCircles));
    EXPECT_TRUE(view->HasViewOption(ModelViewOption::kSpacingCircles));

    // Joining again leaves the first pane with the document.
    ASSERT_TRUE(splitter.DeleteRow(1));
    // With row 1 and column 1 gone, the views in panes[1] to panes[3] are gone too, and those
    // pointers must not be used again. The active pane was one of them, so the checks below also
    // show that the first pane becomes active in its place.
    ASSERT_TRUE(splitter.DeleteColumn(1));
    WinApp::PumpUntilIdle();
    views = 0;
    for (CView* v : doc->GetViews()) views += dynamic_cast<ModelSpace::CModelView*>(v) != nullptr;
    EXPECT_EQ(views, 1);
    EXPECT_EQ(frame->FirstPaneView(), view);
    EXPECT_EQ(frame->GetActiveView(), view);
}

TEST_F(ModelWindowAutomationTest, MaximisingSkipsTheMarkerAndRestoringDoesNot) {
    // Through the window's own sizing: restored, maximised, restored.
    const bool expected[] = {false, true, false};
    // The first restore gives a known starting state. The last one shows that the skip setting is
    // cleared again and does not stay on after the window has once been maximised.
    const int commands[] = {SW_RESTORE, SW_MAXIMIZE, SW_RESTORE};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        frame->ShowWindow(commands[i]);
        WinApp::PumpUntilIdle();
        EXPECT_EQ(frame->IsZoomed(), expected[i]);
        EXPECT_EQ(view->GetSkipMarker(), expected[i]);
        EXPECT_FALSE(view->IsPlacementMarkerShown());
    }
}

}  // namespace
