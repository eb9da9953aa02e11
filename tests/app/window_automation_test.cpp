// The window functions and the frames' Window objects, driven as a client
// script drives them (names through IDispatch) and through the table of
// functions: sizes and states, the client rectangle, visibility, Close of
// a document window with its document, and an object that outlives the
// window it stood for.

#include "app/window_automation.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <memory>
#include <string>

#include "app/child_frame.h"
#include "app/main_frame.h"
#include "automation/automation_errors.h"
#include "automation/value_objects.h"
#include "platform/archive.h"
#include "platform/document.h"
#include "platform/registry/profile.h"
#include "platform/win/win_app.h"
#include "tests/automation/automation_test_support.h"
#include "tests/temp_dir.h"
#include "views/float_view.h"

namespace {

using test_support::Get;
using test_support::Put;
using test_support::TempDir;

// A document that writes a line when it is saved.
class NoteDoc : public CDocument {
  public:
    // The tests keep their documents on the stack, so a document must not delete itself when its
    // last view goes.
    NoteDoc() { m_bAutoDelete = false; }
    void Serialize(CArchive& ar) override {
        // Loading does nothing, so a saved file holds this one line whatever the state of the
        // document.
        if (ar.IsStoring()) ar.WriteString("note\n");
    }
};

class AutomationNoteView : public CViewWindow {};

// Gives each test a running toolkit, a registry directory of its own and a shown main frame. The
// askToSave hook answers IDNO and counts the questions, so no test waits for a user and a test can
// prove that nothing was asked.
class WindowAutomationTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(WinApp::EnsureStarted());
        // Set before the profile gets its key names and the frame is loaded, so that the temporary
        // directory is in place for both. TearDown removes the variable again.
        setenv("CALVORA_REGISTRY_ROOT", m_registry.Path().c_str(), 1);
        AppProfile().SetRegistryKey("Calvora");
        AppProfile().SetApplicationName("Calvex");
        m_frame = new CMainFrame();
        ASSERT_TRUE(m_frame->LoadFrame(128, WS_OVERLAPPED | WS_CAPTION, nullptr));
        SetMainWnd(m_frame);
        // MainWindowGoneToo reads the width of 900 back through the Window object, so the two
        // numbers must change together.
        m_frame->MoveWindow(40, 30, 900, 700);
        m_frame->ShowWindow(SW_SHOW);
        WinApp::PumpUntilIdle();
        m_asks = 0;
        // The hook captures this fixture, which is why TearDown has to clear it before the fixture
        // goes away.
        DocumentHooks().askToSave = [this](const CDocument&) {
            ++m_asks;
            return IDNO;
        };
    }
    void TearDown() override {
        DocumentHooks().askToSave = nullptr;
        // Not the main window any more: destroying it must not end the
        // message loop of the tests that follow.
        SetMainWnd(nullptr);
        // A test that destroys the main frame itself must set m_frame to null as well. m_hMain
        // reads through the pointer, and the null handle it then returns makes this step skip the
        // frame.
        if (CWnd::IsWindow(m_hMain())) m_frame->DestroyWindow();
        WinApp::PumpUntilIdle();
        unsetenv("CALVORA_REGISTRY_ROOT");
    }
    HWND m_hMain() const { return m_frame != nullptr ? m_frame->m_hWnd : nullptr; }

    // A document window showing `doc` (or no document).
    CChildFrame* OpenChild(CDocument* doc) {
        // The order matters: the view is created as a child of the frame, so the frame's window
        // must exist first, and InitialUpdateFrame then finds the view in place. The document
        // stays the caller's. Null comes back when the frame cannot be loaded, which callers check
        // with ASSERT_NE before going on.
        auto* child = new CChildFrame();
        if (!child->LoadFrame(0, WS_CHILD | WS_VISIBLE, m_frame)) return nullptr;
        auto* view = new AutomationNoteView();
        view->CreateView(child, doc);
        child->InitialUpdateFrame(doc, true);
        child->ActivateFrame();
        WinApp::PumpUntilIdle();
        return child;
    }
    // The frame's Window with a reference of the test's own.
    static ComPtr<Corvane::Window> WindowOf(CChildFrame* child) {
        // The lifetime tests rest on this extra reference: once Close has dropped the frame's own,
        // the returned pointer is what still keeps the frame's window in being.
        return ComPtr<Corvane::Window>(AutomationLinkOf(*child)->GetWindow());
    }
    ComPtr<Corvane::Window> MainWindow() {
        return ComPtr<Corvane::Window>(m_frame->GetAutomationLink().GetWindow());
    }

    TempDir m_registry;
    TempDir m_files;
    // Owned through its window: the fixture ends it with DestroyWindow and has no delete for it.
    CMainFrame* m_frame = nullptr;
    int m_asks = 0;
};

// A plain top-level window: the window functions work on any window.
class PlainWindow {
  public:
    PlainWindow() {
        // EXPECT rather than ASSERT, because the ASSERT macros return from the function and cannot
        // be used in a constructor. With no parent, the rectangle is in screen coordinates: 400
        // wide and 300 high.
        EXPECT_TRUE(m_wnd.CreateEx(0, kCustomWindowClass, "Plain", WS_OVERLAPPED,
                                   CRect(100, 80, 500, 380), nullptr, 0));
        m_wnd.ShowWindow(SW_SHOWNORMAL);
        WinApp::PumpUntilIdle();
    }
    ~PlainWindow() { m_wnd.DestroyWindow(); }
    // With this operator wnd->X reaches the CWnd, while wnd.X reaches the helpers of this class,
    // such as Rect and Restored.
    CWnd* operator->() { return &m_wnd; }
    CWnd* Get() { return &m_wnd; }
    CRect Rect() {
        CRect r;
        m_wnd.GetWindowRect(&r);
        return r;
    }
    // The rectangle the window returns to, which can be read while it is maximised or minimised;
    // Rect gives where it stands now.
    CRect Restored() {
        WINDOWPLACEMENT placement;
        m_wnd.GetWindowPlacement(&placement);
        return CRect(placement.rcNormalPosition);
    }

  private:
    CWnd m_wnd;
};

// Callers write RectObject(...).Get() inside the call that uses it: the temporary holds the object
// until that full expression ends, so the raw pointer must not be kept for later.
ComPtr<Corvane::Rectangle> RectObject(float l, float t, float r, float b) {
    ComPtr<Corvane::Rectangle> rect;
    EXPECT_EQ(Automation::NewRectangleObject(l, t, r, b, rect.Receive()), S_OK);
    return rect;
}

// The rows sit on both sides of the limits. 210 - 200 = 10 wide with 161 - 150 = 11 high still
// sizes the window, whereas 209 - 200 = 9 wide, or 160 - 150 = 10 high, minimises it. In the last
// row left and right, and top and bottom, are swapped before the size is taken, giving 200 by 150.
TEST_F(WindowAutomationTest, ClientRectPutSizesOrMinimises) {
    struct Row {
        const char* name;
        float l, t, r, b;  // the client rectangle given (screen)
        bool minimised;
        CRect window;  // the window rectangle after (when not minimised)
    } rows[] = {
        {"exactly 10 wide, 11 high: restores and sizes", 200, 150, 210, 161, false,
         CRect(200, 150, 210, 161)},
        {"9 wide minimises", 200, 150, 209, 250, true, CRect()},
        {"11 wide, 10 high minimises", 200, 150, 211, 160, true, CRect()},
        {"corners reversed are put in order", 330, 260, 130, 110, false, CRect(130, 110, 330, 260)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        PlainWindow wnd;
        // Starting maximised makes both outcomes prove something: sizing has to restore the window
        // first, and minimising has to leave the maximised state too.
        wnd->ShowWindow(SW_MAXIMIZE);
        const CRect restoredBefore = wnd.Restored();
        ASSERT_EQ(WindowPutClientRect(wnd.Get(), RectObject(row.l, row.t, row.r, row.b).Get()),
                  S_OK);
        EXPECT_EQ(wnd->IsIconic(), row.minimised);
        EXPECT_FALSE(wnd->IsZoomed());
        if (row.minimised) {
            EXPECT_EQ(wnd.Restored(), restoredBefore) << "minimising keeps where it returns to";
        } else {
            // The plain window's outer rectangle is expected to equal the client rectangle given,
            // with no border added. The next test covers a frame that has borders.
            EXPECT_EQ(wnd.Rect(), row.window);
        }
    }
    PlainWindow wnd;
    // S_FALSE is a success code, so a caller testing with FAILED does not notice that nothing was
    // done; the exact value is compared for that reason.
    EXPECT_EQ(WindowPutClientRect(wnd.Get(), nullptr), S_FALSE) << "no rectangle to read";
    EXPECT_EQ(WindowPutClientRect(nullptr, RectObject(0, 0, 50, 50).Get()), S_FALSE);
}

TEST_F(WindowAutomationTest, ClientRectOfADocumentWindowKeepsItsBorders) {
    CChildFrame* child = OpenChild(nullptr);
    ASSERT_NE(child, nullptr);
    // The borders are measured in the normal state, the one in which the put is checked further
    // down.
    child->ShowWindow(SW_RESTORE);
    CRect clientBefore, windowBefore;
    child->GetClientRect(&clientBefore);
    // GetClientRect answers relative to the client area itself, so the rectangle is moved to
    // screen coordinates before it is compared with the window rectangle.
    child->ClientToScreen(&clientBefore);
    child->GetWindowRect(&windowBefore);
    const int borderLeft = clientBefore.left - windowBefore.left;
    const int borderTop = clientBefore.top - windowBefore.top;
    const int extraWidth = windowBefore.Width() - clientBefore.Width();
    const int extraHeight = windowBefore.Height() - clientBefore.Height();

    ComPtr<Corvane::Window> window = WindowOf(child);
    CRect mdi;
    m_frame->GetMDIClient()->GetClientRect(&mdi);
    m_frame->GetMDIClient()->ClientToScreen(&mdi);
    // A client area of 300 by 200 starting 40 right of and 30 below the corner of the document
    // area, in screen coordinates. The frame around it has to come out larger by the extra width
    // and height measured before.
    const CRect wanted(mdi.left + 40, mdi.top + 30, mdi.left + 340, mdi.top + 230);
    ASSERT_EQ(Put(window.Get(), "ClientRect",
                  Variant(static_cast<IDispatch*>(
                      RectObject(wanted.left, wanted.top, wanted.right, wanted.bottom).Get()))),
              S_OK);
    CRect client, outer;
    child->GetClientRect(&client);
    child->ClientToScreen(&client);
    child->GetWindowRect(&outer);
    EXPECT_EQ(client, wanted);
    EXPECT_EQ(outer.left, wanted.left - borderLeft);
    EXPECT_EQ(outer.top, wanted.top - borderTop);
    EXPECT_EQ(outer.Width(), wanted.Width() + extraWidth);
    EXPECT_EQ(outer.Height(), wanted.Height() + extraHeight);
    // And back through the getter: screen coordinates, y down.
    Variant got = Get(window.Get(), "ClientRect");
    // Checked before pdispVal is used, since the members of a VARIANT share storage and another
    // type would leave no valid pointer there.
    ASSERT_EQ(got.vt, VT_DISPATCH);
    EXPECT_EQ(test_support::Number(Get(got.pdispVal, "Left")), wanted.left);
    EXPECT_EQ(test_support::Number(Get(got.pdispVal, "Top")), wanted.top);
    EXPECT_EQ(test_support::Number(Get(got.pdispVal, "Right")), wanted.right);
    EXPECT_EQ(test_support::Number(Get(got.pdispVal, "Bottom")), wanted.bottom);
}

// The limit differs from that of the client rectangle: a width of 10 minimises here, while
// ClientRectPutSizesOrMinimises expects a client rectangle 10 wide to size the window. A maximised
// window answers S_OK as well but ignores the value, so the result code alone does not tell
// whether the size changed.
TEST_F(WindowAutomationTest, WidthAndHeightPuts) {
    struct Row {
        const char* name;
        bool maximised;
        bool width;
        std::int32_t value;
        bool minimised;  // after
        int extent;      // the width or height after, when normal
    } rows[] = {
        {"width 300 sizes", false, true, 300, false, 300},
        {"height 11 sizes", false, false, 11, false, 11},
        {"width 10 minimises", false, true, 10, true, 0},
        {"height 8 minimises", false, false, 8, true, 0},
        {"a maximised window stays", true, true, 5, false, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        PlainWindow wnd;
        if (row.maximised) wnd->ShowWindow(SW_MAXIMIZE);
        const CRect before = wnd.Rect();
        const HRESULT hr = row.width ? WindowPutWidth(wnd.Get(), row.value)
                                     : WindowPutHeight(wnd.Get(), row.value);
        EXPECT_EQ(hr, S_OK);
        EXPECT_EQ(wnd->IsIconic(), row.minimised);
        if (row.maximised) {
            EXPECT_TRUE(wnd->IsZoomed());
            EXPECT_EQ(wnd.Rect(), before);
        } else if (!row.minimised) {
            const CRect after = wnd.Rect();
            EXPECT_EQ(row.width ? after.Width() : after.Height(), row.extent);
            // The put moves the right or bottom edge; the top left corner stays where it was.
            EXPECT_EQ(after.TopLeft(), before.TopLeft());
        }
    }
}

// Sizes and positions a client gives are bounded before the window is
// touched: beyond kMaxWindowExtent / kMaxWindowCoordinate the put fails
// with E_INVALIDARG and a text, and the window keeps its rectangle and
// state. Just inside, the value is taken. The main window is driven by
// name, as a script across the process boundary drives it (rows replaying
// the calls that once made the program try to allocate 40 GB or never
// return).
TEST_F(WindowAutomationTest, GeometryBeyondTheBoundsIsRefusedAndChangesNothing) {
    ComPtr<Corvane::Window> main = MainWindow();
    // A failure through IDispatch arrives as DISP_E_EXCEPTION with the real code in the exception
    // record. This unwraps it, so the rows can name the code the member itself returned.
    const auto scode = [](test_support::ScriptResult& r) {
        return r.hr == DISP_E_EXCEPTION ? r.info.scode : r.hr;
    };
    const auto rect = [&] {
        CRect r;
        m_frame->GetWindowRect(&r);
        return r;
    };
    const auto put = [&](const char* name, Variant value) {
        test_support::ScriptResult r;
        test_support::Invoke(
            r, main.Get(), name,
            value.vt == VT_DISPATCH ? DISPATCH_PROPERTYPUTREF : DISPATCH_PROPERTYPUT, {value});
        return std::make_pair(scode(r), r.Description());
    };
    // The local pointer lets go of the rectangle on return, so the Variant must hold a reference
    // of its own for the object to reach the put.
    const auto client = [](float l, float t, float r, float b) {
        ComPtr<Corvane::Rectangle> rectangle;
        EXPECT_EQ(Automation::NewRectangleObject(l, t, r, b, rectangle.Receive()), S_OK);
        return Variant(static_cast<IDispatch*>(rectangle.Get()));
    };
    const float inf = std::numeric_limits<float>::infinity();
    // Comparisons with NaN are false, so a bound written as "greater than the maximum" would let
    // it pass; hence a row of its own.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The rows aim at arithmetic traps as well as at the limits. INT_MIN has no positive
    // counterpart in 32 bits, 65536 has sixteen zero low bits, and the last rectangle has moderate
    // corners but spans 3000 - (-3000) = 6000. Values are made by functions, so a rectangle object
    // is created when its row runs.
    struct Row {
        const char* name;
        const char* member;
        std::function<Variant()> value;
        HRESULT expected;
    } rows[] = {
        {"width 2147483647", "Width", [] { return Variant(std::int32_t{2147483647}); },
         E_INVALIDARG},
        {"width 65536", "Width", [] { return Variant(std::int32_t{65536}); }, E_INVALIDARG},
        {"height 65536", "Height", [] { return Variant(std::int32_t{65536}); }, E_INVALIDARG},
        {"width just over", "Width", [] { return Variant(kMaxWindowExtent + 1); }, E_INVALIDARG},
        {"height just over", "Height", [] { return Variant(kMaxWindowExtent + 1); }, E_INVALIDARG},
        {"left at the long's low end", "Left", [] { return Variant(std::int32_t{INT_MIN}); },
         E_INVALIDARG},
        {"top at the long's high end", "Top", [] { return Variant(std::int32_t{INT_MAX}); },
         E_INVALIDARG},
        {"left just outside", "Left", [] { return Variant(-kMaxWindowCoordinate - 1); },
         E_INVALIDARG},
        {"client rectangle of NaN", "ClientRect", [&] { return client(0, 0, nan, 100); },
         E_INVALIDARG},
        {"client rectangle to infinity", "ClientRect", [&] { return client(0, 0, 100, inf); },
         E_INVALIDARG},
        {"client rectangle of 1e30", "ClientRect", [&] { return client(-1e30f, 0, 100, 100); },
         E_INVALIDARG},
        {"client rectangle too wide", "ClientRect", [&] { return client(-3000, 0, 3000, 100); },
         E_INVALIDARG},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const CRect before = rect();
        const auto [hr, text] = put(row.member, row.value());
        EXPECT_EQ(hr, row.expected) << HResultName(hr);
        // Matches the wording of the error text, so rewording that message means changing this
        // too.
        EXPECT_NE(text.find("is outside"), std::string::npos) << text;
        EXPECT_EQ(rect(), before);
        EXPECT_FALSE(m_frame->IsIconic());
        // Runs after the checks, so that anything the refused put had queued takes effect before
        // the next row records its starting rectangle.
        WinApp::PumpUntilIdle();
    }
    // Just inside the bounds the values are taken.
    EXPECT_EQ(put("Width", Variant(kMaxWindowExtent)).first, S_OK);
    EXPECT_EQ(rect().Width(), kMaxWindowExtent);
    EXPECT_EQ(put("Left", Variant(-kMaxWindowCoordinate)).first, S_OK);
    // (The frame may keep a border's width of the position it was given.)
    EXPECT_LT(rect().left, -kMaxWindowCoordinate + 10);
    EXPECT_EQ(put("Width", Variant(std::int32_t{640})).first, S_OK);
    EXPECT_EQ(put("ClientRect", client(100, 100, 100 + 2000, 100 + 1500)).first, S_OK);
    // The window functions refuse the same for any window, and before they
    // look at the window at all.
    EXPECT_EQ(WindowPutWidth(nullptr, 65536), E_INVALIDARG);
    // With a null window a valid rectangle gave S_FALSE in the first test, so E_INVALIDARG here
    // shows that the range was checked first.
    EXPECT_EQ(WindowPutHeight(nullptr, 65536), E_INVALIDARG);
    EXPECT_EQ(WindowPutLeft(nullptr, INT_MAX), E_INVALIDARG);
    EXPECT_EQ(WindowPutTop(nullptr, INT_MIN), E_INVALIDARG);
}

// Reading gives 0 for minimised, 1 for maximised and 2 for normal. Writing accepts more: 7
// restores like 2, and 3 is accepted without effect, so a value written need not be the value read
// back.
TEST_F(WindowAutomationTest, StatesLeftAndTop) {
    struct Row {
        const char* name;
        int startShow;
        std::int32_t state;
        bool zoomed, iconic;
    } rows[] = {
        {"3 changes nothing (maximised)", SW_MAXIMIZE, 3, true, false},
        {"3 changes nothing (normal)", SW_SHOWNORMAL, 3, false, false},
        {"2 restores", SW_MAXIMIZE, 2, false, false},
        {"7 restores", SW_MINIMIZE, 7, false, false},
        {"1 maximises", SW_SHOWNORMAL, 1, true, false},
        {"0 minimises", SW_SHOWNORMAL, 0, false, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        PlainWindow wnd;
        wnd->ShowWindow(row.startShow);
        ASSERT_EQ(WindowPutState(wnd.Get(), row.state), S_OK);
        EXPECT_EQ(wnd->IsZoomed(), row.zoomed);
        EXPECT_EQ(wnd->IsIconic(), row.iconic);
        // Starts at a value that is no state, so a getter that wrote nothing would be noticed.
        std::int32_t state = -1;
        ASSERT_EQ(WindowGetState(wnd.Get(), &state), S_OK);
        EXPECT_EQ(state, row.zoomed ? 1 : row.iconic ? 0 : 2);
    }
    // Left is refused on a maximised window; Top moves where it returns to.
    PlainWindow wnd;
    const CRect restored = wnd.Restored();
    wnd->ShowWindow(SW_MAXIMIZE);
    const CRect maximised = wnd.Rect();
    EXPECT_EQ(WindowPutLeft(wnd.Get(), 7), S_FALSE);
    EXPECT_EQ(wnd.Rect(), maximised);
    EXPECT_EQ(WindowPutTop(wnd.Get(), 33), S_OK);
    EXPECT_TRUE(wnd->IsZoomed());
    // The restored rectangle (100, 80, 500, 380) is 300 high, so Top = 33 gives (100, 33, 500,
    // 333): the bottom moves along and the height is kept.
    EXPECT_EQ(wnd.Restored(), CRect(restored.left, 33, restored.right, 33 + restored.Height()));
    // On a normal window both move it and keep its size.
    wnd->ShowWindow(SW_RESTORE);
    ASSERT_EQ(WindowPutLeft(wnd.Get(), 12), S_OK);
    ASSERT_EQ(WindowPutTop(wnd.Get(), 21), S_OK);
    EXPECT_EQ(wnd.Rect(), CRect(12, 21, 12 + restored.Width(), 21 + restored.Height()));
    std::int32_t left = 0, top = 0;
    WindowGetLeft(wnd.Get(), &left);
    WindowGetTop(wnd.Get(), &top);
    EXPECT_EQ(left, 12);
    EXPECT_EQ(top, 21);
    // The two kinds of missing argument are told apart: no place for the result is an error, while
    // no window is S_FALSE.
    EXPECT_EQ(WindowGetLeft(wnd.Get(), nullptr), E_POINTER);
    EXPECT_EQ(WindowGetState(nullptr, &top), S_FALSE);
}

TEST_F(WindowAutomationTest, DocumentWindowPositionsAreInTheDocumentArea) {
    CChildFrame* child = OpenChild(nullptr);
    ASSERT_NE(child, nullptr);
    child->ShowWindow(SW_RESTORE);
    ComPtr<Corvane::Window> window = WindowOf(child);
    ASSERT_EQ(Put(window.Get(), "Left", Variant(std::int32_t{15})), S_OK);
    ASSERT_EQ(Put(window.Get(), "Top", Variant(std::int32_t{25})), S_OK);
    ASSERT_EQ(Put(window.Get(), "Width", Variant(std::int32_t{320})), S_OK);
    ASSERT_EQ(Put(window.Get(), "Height", Variant(std::int32_t{210})), S_OK);
    CRect outer;
    child->GetWindowRect(&outer);
    // The positions are relative to the document area, so the screen rectangle is converted before
    // comparing: 15 + 320 = 335 and 25 + 210 = 235. Width and Height are those of the whole frame,
    // borders included.
    m_frame->GetMDIClient()->ScreenToClient(&outer);
    EXPECT_EQ(outer, CRect(15, 25, 335, 235));
    EXPECT_EQ(Get(window.Get(), "Left").lVal, 15);
    EXPECT_EQ(Get(window.Get(), "Top").lVal, 25);
    EXPECT_EQ(Get(window.Get(), "Width").lVal, 320);
    EXPECT_EQ(Get(window.Get(), "Height").lVal, 210);
    // Maximised in the document area: Width does nothing, state reads 1.
    ASSERT_EQ(Put(window.Get(), "WindowState", Variant(std::int32_t{1})), S_OK);
    EXPECT_TRUE(child->IsZoomed());
    EXPECT_EQ(Get(window.Get(), "WindowState").lVal, 1);
    ASSERT_EQ(Put(window.Get(), "Width", Variant(std::int32_t{5})), S_OK);
    EXPECT_TRUE(child->IsZoomed());
    ASSERT_EQ(Put(window.Get(), "WindowState", Variant(std::int32_t{2})), S_OK);
    child->GetWindowRect(&outer);
    m_frame->GetMDIClient()->ScreenToClient(&outer);
    // Also shows that the Width of 5, put while maximised, did not change the rectangle the window
    // returns to.
    EXPECT_EQ(outer, CRect(15, 25, 335, 235)) << "restored where it was";
}

TEST_F(WindowAutomationTest, AnyNonZeroVisibleShows) {
    CChildFrame* child = OpenChild(nullptr);
    ASSERT_NE(child, nullptr);
    ComPtr<Corvane::Window> window = WindowOf(child);
    // The order of the rows matters: the window starts visible, and hiding and showing alternate,
    // so a put without effect fails its row.
    struct Row {
        const char* name;
        Variant value;
        bool visible;
    } rows[] = {
        {"False hides", Variant(false), false},
        {"1 shows", Variant(std::int32_t{1}), true},
        {"0 hides", Variant(std::int32_t{0}), false},
        {"True shows", Variant(true), true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_EQ(Put(window.Get(), "Visible", row.value), S_OK);
        EXPECT_EQ(child->IsWindowVisible(), row.visible);
        Variant got = Get(window.Get(), "Visible");
        EXPECT_EQ(got.vt, VT_BOOL);
        // The getter answers in the two standard values, so after putting 1 a client reads
        // VARIANT_TRUE, which is -1.
        EXPECT_EQ(got.boolVal, row.visible ? VARIANT_TRUE : VARIANT_FALSE);
    }
    // Through the table of functions too.
    window->put_Visible(0);
    window->put_Visible(1);
    EXPECT_TRUE(child->IsWindowVisible());
}

TEST_F(WindowAutomationTest, KindsCaptionsAndDocuments) {
    NoteDoc doc;
    CChildFrame* child = OpenChild(&doc);
    ASSERT_NE(child, nullptr);
    ComPtr<Corvane::Window> window = WindowOf(child);
    ComPtr<Corvane::Window> main = MainWindow();
    EXPECT_EQ(Get(window.Get(), "Type").lVal, Corvane::kWindowOtherDocument);
    EXPECT_EQ(Get(main.Get(), "Type").lVal, Corvane::kWindowMain);
    // The two escaped bytes are one accented letter in UTF-8, and the caption must survive the way
    // to a BSTR and back. The second escape ends because t is no hexadecimal digit; a letter from
    // a to f there would be read as part of it.
    ASSERT_EQ(Put(window.Get(), "Caption", Variant("Flux \xC3\xA9tude")), S_OK);
    EXPECT_EQ(child->GetWindowText(), "Flux \xC3\xA9tude");
    EXPECT_EQ(Utf8FromBstr(Get(window.Get(), "Caption").bstrVal), "Flux \xC3\xA9tude");

    // The main window has no document; a document that is none of the
    // program's makes no object.
    Corvane::IDocument* document = reinterpret_cast<Corvane::IDocument*>(0x1);
    // document starts as a non-null marker, so the null checked next must have been written by the
    // call. The marker points at nothing and must not be used as an object.
    EXPECT_EQ(main->get_Document(&document), S_OK);
    EXPECT_EQ(document, nullptr);
    EXPECT_EQ(window->get_Document(&document), S_FALSE);
    EXPECT_EQ(document, nullptr);
    CChildFrame* empty = OpenChild(nullptr);
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(WindowOf(empty)->get_Document(&document), S_FALSE);

    // The main window's picture members go to the active document window,
    // which (a plain one) has none; without one they fail with a text.
    EXPECT_EQ(main->CopyPicture(), E_NOTIMPL);
    EXPECT_EQ(main->ExportPicture(10, 10, 24), E_NOTIMPL);
    // With both document windows gone the main window has none to pass the picture members to,
    // which turns E_NOTIMPL into E_FAIL. It also ends the view of doc before doc leaves the stack.
    empty->DestroyWindow();
    child->DestroyWindow();
    WinApp::PumpUntilIdle();
    EXPECT_EQ(main->CopyPicture(), E_FAIL);
    EXPECT_FALSE(test_support::TakeErrorText().empty());
    // This window's frame is already destroyed, yet the answer is E_NOTIMPL and not
    // RPC_E_DISCONNECTED: a reserved member does not depend on the window being there.
    EXPECT_EQ(window->Reserved24(Variant()), E_NOTIMPL) << "reserved members touch nothing";
    EXPECT_EQ(main->Reserved25(Variant(), Variant(), Variant(), Variant()), E_NOTIMPL);
}

TEST_F(WindowAutomationTest, CloseWithoutSavingDiscardsAndClosesWhenTheClientLetsGo) {
    NoteDoc doc;
    doc.SetModifiedFlag(true);
    CChildFrame* child = OpenChild(&doc);
    ASSERT_NE(child, nullptr);
    // The handle is kept because the frame object may be gone by the time of the last check, when
    // child could no longer be read.
    const HWND hChild = child->m_hWnd;
    ComPtr<Corvane::Window> window = WindowOf(child);

    test_support::ScriptResult closed;
    test_support::Invoke(closed, window.Get(), "Close", DISPATCH_METHOD,
                         {Variant(false), Variant("")});
    ASSERT_EQ(closed.hr, S_OK);
    EXPECT_FALSE(doc.IsModified()) << "the changes are discarded";
    EXPECT_TRUE(CWnd::IsWindow(hChild)) << "a client still holds the window";
    EXPECT_FALSE(child->IsWindowVisible());
    // A second Close is refused: the frame's own reference went once.
    EXPECT_EQ(window->Close(0, nullptr), RPC_E_DISCONNECTED);
    // Drops the last reference; the events are then pumped so that the closing is finished before
    // the handle is tested.
    window = nullptr;
    WinApp::PumpUntilIdle();
    EXPECT_FALSE(CWnd::IsWindow(hChild)) << "the last reference closed the frame";
    EXPECT_EQ(m_asks, 0) << "nothing was asked";
}

TEST_F(WindowAutomationTest, CloseWithSaveAndANameSavesACopy) {
    NoteDoc doc;
    // Only the path is set and the file is not created, so its absence after Close proves that the
    // save went to the copy alone.
    const std::string own = m_files.File("own.txt");
    doc.SetPathName(own, false);
    doc.SetModifiedFlag(true);
    CChildFrame* child = OpenChild(&doc);
    ASSERT_NE(child, nullptr);
    const HWND hChild = child->m_hWnd;
    const std::string copy = m_files.File("copy.txt");
    {
        // The inner scope releases the reference before the events are pumped. Held any longer, it
        // would keep the frame's window in being and the check on hChild would fail.
        ComPtr<Corvane::Window> window = WindowOf(child);
        ASSERT_EQ(window->Close(VARIANT_TRUE, BStr(copy)), S_OK);
    }
    WinApp::PumpUntilIdle();
    EXPECT_TRUE(std::filesystem::exists(copy));
    EXPECT_FALSE(std::filesystem::exists(own)) << "the document's own file is untouched";
    // Saving the copy does not rename the document, although it does clear the modified flag.
    EXPECT_EQ(doc.GetPathName(), own);
    EXPECT_FALSE(doc.IsModified());
    EXPECT_FALSE(CWnd::IsWindow(hChild));
    EXPECT_EQ(m_asks, 0);

    // A copy that cannot be written fails and closes nothing.
    NoteDoc other;
    // The folder of this second path does not exist, so the write fails. The save comes before the
    // closing, which is why the window is still shown and the changes are still marked.
    other.SetModifiedFlag(true);
    CChildFrame* second = OpenChild(&other);
    ASSERT_NE(second, nullptr);
    ComPtr<Corvane::Window> window = WindowOf(second);
    EXPECT_EQ(window->Close(VARIANT_TRUE, BStr(m_files.File("no/such/folder/x.txt"))),
              STG_E_CANTSAVE);
    EXPECT_TRUE(second->IsWindowVisible());
    EXPECT_TRUE(other.IsModified());
}

TEST_F(WindowAutomationTest, AWindowTheUserClosedAnswersAnErrorNotACrash) {
    CChildFrame* child = OpenChild(nullptr);
    ASSERT_NE(child, nullptr);
    ComPtr<Corvane::Window> window = WindowOf(child);
    // Unlike Close through the object, this does not wait for the client: the frame goes although
    // window still holds a reference, and the object is left without a window.
    child->SendMessage(WM_CLOSE);  // the user closes it: the frame is gone
    WinApp::PumpUntilIdle();

    struct Row {
        const char* name;
        std::function<HRESULT()> call;
    } rows[] = {
        {"Height",
         [&] {
             std::int32_t v;
             return window->get_Height(&v);
         }},
        {"Width put", [&] { return window->put_Width(200); }},
        {"Visible put", [&] { return window->put_Visible(-1); }},
        {"Caption",
         [&] {
             BStr c;
             return window->get_Caption(c.Receive());
         }},
        {"ClientRect",
         [&] {
             ComPtr<Corvane::Rectangle> r;
             return window->get_ClientRect(r.Receive());
         }},
        {"Close", [&] { return window->Close(0, nullptr); }},
        {"PrintOut", [&] { return window->PrintOut(0); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.call(), RPC_E_DISCONNECTED);
        // The text is taken straight after the call it belongs to, so each row checks its own
        // message and leaves none for the next.
        EXPECT_EQ(test_support::TakeErrorText(), "The window has been closed.");
    }
    test_support::ScriptResult result;
    test_support::Invoke(result, window.Get(), "Left", DISPATCH_PROPERTYGET);
    EXPECT_EQ(result.hr, DISP_E_EXCEPTION);
    // By name the same failure takes the other route: the code and text travel in the exception
    // record instead of the return value and the error text.
    EXPECT_EQ(result.info.scode, RPC_E_DISCONNECTED);
    EXPECT_EQ(result.Description(), "The window has been closed.");
}

TEST_F(WindowAutomationTest, MainWindowGoneToo) {
    ComPtr<Corvane::Window> main = MainWindow();
    EXPECT_EQ(Get(main.Get(), "Width").lVal, 900);
    SetMainWnd(nullptr);
    m_frame->DestroyWindow();
    // Tells TearDown that the frame is already gone; without this it would read the handle through
    // a dangling pointer.
    m_frame = nullptr;
    WinApp::PumpUntilIdle();
    std::int32_t width = 0;
    EXPECT_EQ(main->get_Width(&width), RPC_E_DISCONNECTED);
    ComPtr<Corvane::Window> none;
    // Having no main window is reported as S_FALSE, whereas an object that has lost its window
    // answers with an error.
    EXPECT_EQ(GetMainWindowObject(none.Receive()), S_FALSE);
}

}  // namespace

namespace {

// The drawing views' frames are document windows like any other: each has
// its Window object, reporting the kind the frame names.
TEST_F(WindowAutomationTest, ADrawingViewsFrameIsADocumentWindowWithItsKind) {
    // The 1 given here is the kind read back below. kind starts at 0 there, so the value has to
    // come from the frame.
    auto* frame = new CFloatFrame(1);
    ASSERT_TRUE(frame->LoadFrame(0, WS_CHILD | WS_VISIBLE, m_frame));
    frame->InitialUpdateFrame(nullptr, true);
    frame->ActivateFrame();
    WinApp::PumpUntilIdle();
    EXPECT_EQ(GetActiveChildFrame(), frame);
    ComPtr<Corvane::Window> window = WindowOf(frame);
    ASSERT_TRUE(window);
    std::int32_t kind = 0;
    EXPECT_EQ(window->get_WindowKind(&kind), S_OK);
    EXPECT_EQ(kind, 1);
    frame->DestroyWindow();
    WinApp::PumpUntilIdle();
    EXPECT_EQ(window->get_WindowKind(&kind), RPC_E_DISCONNECTED)
        << "the object outlives its window";
}

}  // namespace
