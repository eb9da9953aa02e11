// Window objects through the layer's real events: creation and destruction
// order, message delivery (sent, posted, pre-translated, reflected),
// self-drawn painting into the backing store, and the standard controls'
// notifications when a user types and clicks.

#include "platform/win/wnd.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/win/controls.h"
#include "platform/win/dc.h"
#include "platform/win/input_sim.h"
#include "platform/win/surface.h"
#include "platform/win/win_app.h"

namespace {

// Every message a window saw, as text, and the answers it gives.
class LoggingWnd : public CWnd {
  public:
    explicit LoggingWnd(std::vector<std::string>* log, std::string name)
        : m_log(log), m_name(std::move(name)) {}

    int OnCreate(void* cs) override {
        Log("create");
        return CWnd::OnCreate(cs);
    }
    void OnDestroy() override {
        Log("destroy");
        CWnd::OnDestroy();
    }
    void PostNcDestroy() override { Log("gone"); }
    bool OnCommand(WPARAM wParam, LPARAM lParam) override {
        Log("command " + std::to_string(LOWORD(wParam)) + " " + std::to_string(HIWORD(wParam)));
        return CWnd::OnCommand(wParam, lParam);
    }
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        if (message == WM_USER + 7) {
            Log("user " + std::to_string(wParam));
            return static_cast<LRESULT>(wParam * 2);
        }
        return CWnd::WindowProc(message, wParam, lParam);
    }
    bool PreTranslateMessage(MSG* msg) override {
        return swallowUser && msg->message == WM_USER + 7 && msg->wParam == 99;
    }

    void Log(const std::string& what) {
        if (m_log != nullptr) m_log->push_back(m_name + ": " + what);
    }
    bool swallowUser = false;

  private:
    std::vector<std::string>* m_log;
    std::string m_name;
};

class WindowTest : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(WinApp::EnsureStarted()); }
    void TearDown() override { WinApp::PumpUntilIdle(); }
};

TEST_F(WindowTest, CreationAndDestructionReachTheObjectsInOrder) {
    std::vector<std::string> log;
    auto* top = new LoggingWnd(&log, "top");
    ASSERT_TRUE(top->CreateEx(0, kCustomWindowClass, "Top", WS_OVERLAPPED, CRect(0, 0, 200, 100),
                              nullptr, 0));
    LoggingWnd child(&log, "child");
    ASSERT_TRUE(child.Create(kCustomWindowClass, "", WS_CHILD | WS_VISIBLE, CRect(10, 10, 50, 50),
                             top, 42));
    EXPECT_EQ(top->GetDlgItem(42), &child);
    EXPECT_EQ(child.GetParent(), top);
    EXPECT_EQ(child.GetDlgCtrlID(), 42);
    EXPECT_EQ(top->GetWindowText(), "Top");
    const HWND childHandle = child.m_hWnd;

    top->DestroyWindow();
    delete top;
    const std::vector<std::string> expected = {"top: create",    "child: create", "top: destroy",
                                               "child: destroy", "child: gone",   "top: gone"};
    EXPECT_EQ(log, expected);
    EXPECT_FALSE(CWnd::IsWindow(childHandle));
    EXPECT_EQ(child.m_hWnd, nullptr);
    // A stale handle answers nothing instead of reaching freed memory.
    EXPECT_EQ(::SendMessage(childHandle, WM_USER + 7, 3), 0);
    EXPECT_EQ(CWnd::FromHandle(childHandle), nullptr);
}

TEST_F(WindowTest, SentPostedAndPreTranslatedMessages) {
    std::vector<std::string> log;
    LoggingWnd top(&log, "top");
    ASSERT_TRUE(
        top.CreateEx(0, kCustomWindowClass, "", WS_OVERLAPPED, CRect(0, 0, 100, 100), nullptr, 0));
    LoggingWnd child(&log, "child");
    ASSERT_TRUE(child.Create(kCustomWindowClass, "", WS_CHILD, CRect(0, 0, 10, 10), &top, 5));
    log.clear();

    EXPECT_EQ(child.SendMessage(WM_USER + 7, 21), 42);
    EXPECT_TRUE(child.PostMessage(WM_USER + 7, 4));
    // The parent's PreTranslateMessage sees the child's queued messages.
    top.swallowUser = true;
    EXPECT_TRUE(child.PostMessage(WM_USER + 7, 99));
    EXPECT_EQ(log.size(), 1u) << "posted messages wait for the loop";
    WinApp::PumpUntilIdle();
    const std::vector<std::string> expected = {"child: user 21", "child: user 4"};
    EXPECT_EQ(log, expected);

    // A message posted to a window that is gone by the time the loop runs
    // is dropped.
    log.clear();
    child.PostMessage(WM_USER + 7, 8);
    child.DestroyWindow();
    log.clear();
    WinApp::PumpUntilIdle();
    EXPECT_TRUE(log.empty());
}

// A self-drawn window paints its invalid part into the backing store, which
// can be read without a screen.
class StripeWnd : public CWnd {
  public:
    void OnPaint() override {
        const CRect area = BeginPaint();
        CSurface* surface = GetPaintSurface();
        for (int y = area.top; y < area.bottom; ++y)
            for (int x = area.left; x < area.right; ++x)
                surface->SetPixel(x, y, x < 20 ? colour : RGB(255, 255, 255));
        EndPaint();
        ++paints;
        lastArea = area;
    }
    COLORREF colour = RGB(255, 0, 0);
    int paints = 0;
    CRect lastArea;
};

TEST_F(WindowTest, SelfDrawnWindowsPaintTheirInvalidPart) {
    StripeWnd wnd;
    ASSERT_TRUE(
        wnd.CreateEx(0, kCustomWindowClass, "", WS_OVERLAPPED, CRect(0, 0, 60, 40), nullptr, 0));
    ASSERT_NE(wnd.GetSurface(), nullptr);
    EXPECT_EQ(wnd.GetSurface()->Width(), 60);
    EXPECT_EQ(wnd.GetSurface()->GetPixel(5, 5), RGB(255, 0, 0));
    EXPECT_EQ(wnd.GetSurface()->GetPixel(30, 5), RGB(255, 255, 255));
    const int first = wnd.paints;
    EXPECT_EQ(wnd.GetPaintCount(), static_cast<std::uint64_t>(first));
    // Nothing invalid: no paint.
    wnd.UpdateWindow();
    wnd.GetSurface();
    EXPECT_EQ(wnd.paints, first);
    // Only the invalidated part is asked for.
    wnd.colour = RGB(0, 0, 255);
    CRect part(0, 0, 10, 10);
    wnd.InvalidateRect(&part);
    ASSERT_NE(wnd.GetSurface(), nullptr);
    EXPECT_EQ(wnd.paints, first + 1);
    EXPECT_EQ(wnd.lastArea, part);
    EXPECT_EQ(wnd.GetSurface()->GetPixel(5, 5), RGB(0, 0, 255));
    EXPECT_EQ(wnd.GetSurface()->GetPixel(15, 15), RGB(255, 0, 0));
    EXPECT_EQ(wnd.GetPaintCount(), static_cast<std::uint64_t>(first + 1));
}

// When a self-drawn window paints: at UpdateWindow only where a user sees
// it; otherwise when its pixels are read or it shows. Each row changes the
// picture (stripe colour), invalidates and updates several times, then
// reads the window one way; the paints counted and the pixel read must be
// the current picture's.
TEST_F(WindowTest, SelfDrawnWindowsPaintWhenSeenOrRead) {
    enum class Read { Nothing, Surface, Render, ClientDcPixel, Show, SeenAgain };
    struct Row {
        const char* name;
        bool shown;
        bool unseen;
        Read read;
        int paintsAtUpdates;  // during the three updates
        int paintsAfterRead;  // in all, once read
    };
    const Row rows[] = {
        {"visible window paints at each update", true, false, Read::Nothing, 3, 3},
        {"hidden window waits", false, false, Read::Nothing, 0, 0},
        {"hidden window paints once when its store is read", false, false, Read::Surface, 0, 1},
        {"hidden window paints once when rendered", false, false, Read::Render, 0, 1},
        {"hidden window paints before a client context reads it", false, false, Read::ClientDcPixel,
         0, 1},
        {"hidden window paints once when shown", false, false, Read::Show, 0, 1},
        {"unseen program's visible window waits", true, true, Read::Nothing, 0, 0},
        {"unseen program's window paints once when rendered", true, true, Read::Render, 0, 1},
        {"unseen program's window paints once its store is read", true, true, Read::Surface, 0, 1},
        {"unseen program's window paints when users see it again", true, true, Read::SeenAgain, 0,
         1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        StripeWnd wnd;
        ASSERT_TRUE(wnd.CreateEx(0, kCustomWindowClass, "", WS_OVERLAPPED, CRect(0, 0, 60, 40),
                                 nullptr, 0));
        if (row.shown) wnd.ShowWindow(SW_SHOW);
        WinApp::PumpUntilIdle();
        ASSERT_NE(wnd.GetSurface(), nullptr);  // the first picture, painted
        SetWindowsUnseen(row.unseen);
        const int before = wnd.paints;
        for (COLORREF c : {RGB(0, 0, 255), RGB(0, 128, 0), RGB(200, 0, 200)}) {
            wnd.colour = c;
            wnd.Invalidate();
            wnd.UpdateWindow();
        }
        WinApp::PumpUntilIdle();
        EXPECT_EQ(wnd.paints - before, row.paintsAtUpdates);
        COLORREF seen = CLR_INVALID;
        switch (row.read) {
            case Read::Nothing:
                break;
            case Read::Surface:
                seen = wnd.GetSurface()->GetPixel(5, 5);
                break;
            case Read::Render: {
                CSurface picture;
                ASSERT_TRUE(wnd.RenderToSurface(picture));
                seen = picture.GetPixel(5, 5);
                break;
            }
            case Read::ClientDcPixel: {
                CClientDC dc(&wnd);
                seen = dc.GetPixel(5, 5);
                break;
            }
            case Read::Show:
                wnd.ShowWindow(SW_SHOW);
                WinApp::PumpUntilIdle();
                break;
            case Read::SeenAgain:
                SetWindowsUnseen(false);
                WinApp::PumpUntilIdle();
                break;
        }
        EXPECT_EQ(wnd.paints - before, row.paintsAfterRead);
        if (seen != CLR_INVALID) EXPECT_EQ(seen, RGB(200, 0, 200));
        SetWindowsUnseen(false);
        WinApp::PumpUntilIdle();
        // Whatever happened, what the window holds now is the last picture.
        EXPECT_EQ(wnd.GetSurface()->GetPixel(5, 5), RGB(200, 0, 200));
        EXPECT_EQ(wnd.GetSurface()->GetPixel(30, 5), RGB(255, 255, 255));
    }
}

// A picture rendered of an unseen program's window (a frame with a control
// and a self-drawn child) is the one it shows a user, pixel for pixel, also
// after changes made while unseen, and the window shows it once users see
// it again.
TEST_F(WindowTest, UnseenWindowsRenderWhatUsersSee) {
    const auto build = [](CWnd& top, StripeWnd& child, CWnd& label) {
        ASSERT_TRUE(top.CreateEx(0, kCustomWindowClass, "", WS_OVERLAPPED, CRect(0, 0, 160, 90),
                                 nullptr, 0));
        ASSERT_TRUE(child.Create(kCustomWindowClass, "", WS_CHILD | WS_VISIBLE,
                                 CRect(10, 40, 70, 80), &top, 1));
        ASSERT_TRUE(label.Create("Static", "Seen or not", WS_CHILD | WS_VISIBLE,
                                 CRect(10, 5, 150, 30), &top, 2));
        top.ShowWindow(SW_SHOW);
        WinApp::PumpUntilIdle();
    };
    const auto change = [](StripeWnd& child, CWnd& label) {
        child.colour = RGB(0, 128, 0);
        child.Invalidate();
        child.UpdateWindow();
        label.SetWindowText("Changed meanwhile");
        WinApp::PumpUntilIdle();
    };
    CSurface seen, unseen;
    {
        CWnd top, label;
        StripeWnd child;
        build(top, child, label);
        change(child, label);
        ASSERT_TRUE(top.RenderToSurface(seen));
        top.DestroyWindow();
    }
    {
        SetWindowsUnseen(true);
        CWnd top, label;
        StripeWnd child;
        build(top, child, label);
        const int before = child.paints;
        change(child, label);
        EXPECT_EQ(child.paints, before) << "an unseen window paints only when asked";
        ASSERT_TRUE(top.RenderToSurface(unseen));
        EXPECT_EQ(child.paints, before + 1);
        // Changed once more while unseen: users see the latest picture.
        child.colour = RGB(200, 0, 200);
        child.Invalidate();
        child.UpdateWindow();
        SetWindowsUnseen(false);
        WinApp::PumpUntilIdle();
        EXPECT_EQ(child.GetSurface()->GetPixel(5, 5), RGB(200, 0, 200));
        top.DestroyWindow();
    }
    ASSERT_EQ(seen.Width(), unseen.Width());
    ASSERT_EQ(seen.Height(), unseen.Height());
    int differing = 0;
    for (int y = 0; y < seen.Height(); ++y)
        for (int x = 0; x < seen.Width(); ++x)
            differing += seen.GetPixel(x, y) != unseen.GetPixel(x, y) ? 1 : 0;
    EXPECT_EQ(differing, 0);
    EXPECT_EQ(unseen.GetPixel(15, 45), RGB(0, 128, 0));
}

// A parent that records its children's notifications.
class NotifiedWnd : public CWnd {
  public:
    bool OnCommand(WPARAM wParam, LPARAM lParam) override {
        notes.push_back({LOWORD(wParam), HIWORD(wParam)});
        return CWnd::OnCommand(wParam, lParam);
    }
    struct Note {
        int id;
        int code;
        bool operator==(const Note& o) const { return id == o.id && code == o.code; }
    };
    std::vector<Note> notes;
    int Count(int id, int code) const {
        int n = 0;
        for (const Note& note : notes) n += note == Note{id, code} ? 1 : 0;
        return n;
    }
};

class ControlTest : public WindowTest {
  protected:
    void SetUp() override {
        WindowTest::SetUp();
        ASSERT_TRUE(parent.CreateEx(0, "#32770", "Controls", WS_OVERLAPPED, CRect(0, 0, 300, 200),
                                    nullptr, 0));
        parent.ShowWindow(SW_SHOW);
    }
    NotifiedWnd parent;
};

TEST_F(ControlTest, ButtonsChangeStateAsTheirKindSays) {
    struct Row {
        const char* name;
        DWORD style;
        std::vector<int> checksAfterClicks;
    };
    const Row rows[] = {
        {"auto check box", BS_AUTOCHECKBOX, {1, 0, 1}},
        {"plain check box leaves it to the owner", BS_CHECKBOX, {0, 0, 0}},
        {"auto three-state", BS_AUTO3STATE, {1, 2, 0}},
        {"auto radio button", BS_AUTORADIOBUTTON, {1, 1, 1}},
        {"push button", BS_PUSHBUTTON, {0, 0, 0}},
    };
    int id = 100;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        CButton button;
        ASSERT_TRUE(button.Create("B", WS_CHILD | WS_VISIBLE | WS_TABSTOP | row.style,
                                  CRect(10, 10, 110, 40), &parent, static_cast<UINT>(++id)));
        parent.notes.clear();
        for (int expected : row.checksAfterClicks) {
            InputSim::Click(&button, CPoint(10, 10));
            EXPECT_EQ(button.GetCheck(), expected);
        }
        EXPECT_EQ(parent.Count(id, BN_CLICKED), static_cast<int>(row.checksAfterClicks.size()));
    }
}

TEST_F(ControlTest, AutoRadioButtonsClearTheirGroupOnly) {
    CButton a, b, c, d;
    const DWORD radio = WS_CHILD | WS_VISIBLE | BS_AUTORADIOBUTTON;
    ASSERT_TRUE(a.Create("a", radio | WS_GROUP, CRect(0, 0, 50, 20), &parent, 1));
    ASSERT_TRUE(b.Create("b", radio, CRect(0, 20, 50, 40), &parent, 2));
    ASSERT_TRUE(c.Create("c", radio | WS_GROUP, CRect(0, 40, 50, 60), &parent, 3));
    ASSERT_TRUE(d.Create("d", radio, CRect(0, 60, 50, 80), &parent, 4));
    InputSim::Click(&a, CPoint(5, 5));
    InputSim::Click(&c, CPoint(5, 5));
    InputSim::Click(&b, CPoint(5, 5));
    EXPECT_EQ(a.GetCheck(), 0);
    EXPECT_EQ(b.GetCheck(), 1);
    EXPECT_EQ(c.GetCheck(), 1) << "another group keeps its mark";
    EXPECT_EQ(d.GetCheck(), 0);
    EXPECT_EQ(a.SendMessage(WM_GETDLGCODE) & DLGC_RADIOBUTTON, DLGC_RADIOBUTTON);
}

TEST_F(ControlTest, TypingIntoAnEditChangesItsTextAndNotifies) {
    CEdit edit;
    ASSERT_TRUE(
        edit.Create(WS_CHILD | WS_VISIBLE | WS_TABSTOP, CRect(10, 10, 200, 34), &parent, 7));
    edit.SetFocus();
    WinApp::PumpUntilIdle();
    EXPECT_EQ(CWnd::GetFocus(), &edit);
    EXPECT_EQ(parent.Count(7, EN_SETFOCUS), 1);
    parent.notes.clear();
    InputSim::TypeText(&edit, "1e3");
    EXPECT_EQ(edit.GetWindowText(), "1e3");
    EXPECT_EQ(parent.Count(7, EN_CHANGE), 3);
    edit.SetSel(0, -1);
    int start = -1, end = -1;
    edit.GetSel(start, end);
    EXPECT_EQ(start, 0);
    EXPECT_EQ(end, 3);
    // Setting the text is a change too.
    edit.SetWindowText("abc");
    EXPECT_EQ(parent.Count(7, EN_CHANGE), 4);
    EXPECT_EQ(edit.GetWindowTextLength(), 3);
}

// Leaving an edit is told however the user leaves it: a click elsewhere or
// Tab, which the edit itself hands on while it handles the key.
TEST_F(ControlTest, AnEditLeftWithTabOrAClickTellsItLostTheFocus) {
    CEdit first, second;
    const DWORD style = WS_CHILD | WS_VISIBLE | WS_TABSTOP;
    ASSERT_TRUE(first.Create(style, CRect(10, 10, 200, 34), &parent, 7));
    ASSERT_TRUE(second.Create(style, CRect(10, 40, 200, 64), &parent, 8));
    const std::function<void()> ways[] = {
        [] { InputSim::PressKey(CWnd::GetFocus(), VK_TAB); },
        [&] { InputSim::Click(&second, CPoint(5, 5)); },
    };
    for (const auto& leave : ways) {
        first.SetFocus();
        WinApp::PumpUntilIdle();
        parent.notes.clear();
        leave();
        WinApp::PumpUntilIdle();
        EXPECT_EQ(CWnd::GetFocus(), &second);
        EXPECT_EQ(parent.Count(7, EN_KILLFOCUS), 1);
        EXPECT_EQ(parent.Count(8, EN_SETFOCUS), 1);
    }
}

// A subclassed edit that keeps digits out: its WM_CHAR handler does not
// call Default for them, so the control never sees those keys.
class LettersOnlyEdit : public CEdit {
  public:
    void OnChar(UINT ch, UINT repeat, UINT flags) override {
        if (ch >= '0' && ch <= '9') return;
        CEdit::OnChar(ch, repeat, flags);
    }
    void PreSubclassWindow() override { subclassed = true; }
    bool subclassed = false;
};

TEST_F(ControlTest, ASubclassedControlTakesItsMessagesFirst) {
    CWnd plain;
    ASSERT_TRUE(
        plain.Create("Edit", "", WS_CHILD | WS_VISIBLE, CRect(10, 10, 200, 34), &parent, 9));
    const HWND handle = plain.UnsubclassWindow();
    LettersOnlyEdit edit;
    ASSERT_TRUE(edit.SubclassDlgItem(9, &parent));
    EXPECT_TRUE(edit.subclassed);
    EXPECT_EQ(edit.m_hWnd, handle);
    edit.SetFocus();
    InputSim::TypeText(&edit, "a1b2c");
    EXPECT_EQ(edit.GetWindowText(), "abc");
    // A second object cannot take a window that has one.
    LettersOnlyEdit other;
    EXPECT_FALSE(other.SubclassDlgItem(9, &parent));
}

TEST_F(ControlTest, ListsNotifyOnlyForTheUsersChoice) {
    CComboBox combo;
    ASSERT_TRUE(combo.Create(WS_CHILD | WS_VISIBLE | CBS_DROPDOWNLIST, CRect(10, 10, 200, 30),
                             &parent, 11));
    EXPECT_EQ(combo.AddString("one"), 0);
    EXPECT_EQ(combo.AddString("two"), 1);
    combo.SetItemData(1, 77);
    EXPECT_EQ(combo.SetCurSel(1), 1);
    EXPECT_EQ(combo.GetCurSel(), 1);
    EXPECT_EQ(combo.GetItemData(1), 77u);
    EXPECT_EQ(combo.GetLBText(0), "one");
    EXPECT_EQ(combo.GetLBText(5), "");
    EXPECT_EQ(combo.SetCurSel(9), static_cast<int>(CB_ERR));
    EXPECT_EQ(parent.Count(11, CBN_SELCHANGE), 0);

    CListBox list;
    ASSERT_TRUE(
        list.Create(WS_CHILD | WS_VISIBLE | LBS_NOTIFY, CRect(10, 40, 200, 140), &parent, 12));
    list.AddString("x");
    list.AddString("y");
    list.SetCurSel(0);
    EXPECT_EQ(list.GetCurSel(), 0);
    EXPECT_EQ(list.GetText(1), "y");
    EXPECT_EQ(parent.Count(12, LBN_SELCHANGE), 0);
}

// A list with tab stops draws the text after a tab at the next stop: the
// second columns of a short and a long first column start at one place, the
// stop's dialog units from the text's start (far right of the toolkit's own
// tab width), and a list without the style refuses stops.
TEST_F(ControlTest, ListTabStopsLineUpTheColumns) {
    CListBox list;
    ASSERT_TRUE(
        list.Create(WS_CHILD | WS_VISIBLE | LBS_USETABSTOPS, CRect(0, 0, 400, 80), &parent, 13));
    list.AddString("A\tB");
    list.AddString("WWWWWW\tB");
    const int units = 120;
    ASSERT_TRUE(list.SetTabStops(units));
    const int stop = units * GetDialogBaseUnits().cx / 4;
    WinApp::PumpUntilIdle();
    CSurface picture;
    ASSERT_TRUE(list.RenderToSurface(picture));
    // The first and the last inked column of each row, and where the ink of
    // the last column starts.
    struct Ink {
        int first = -1, lastStart = -1;
    };
    const auto inkOf = [&picture](const CRect& row) {
        Ink ink;
        bool previous = false;
        for (int x = row.left; x < row.right; ++x) {
            bool dark = false;
            for (int y = row.top; y < row.bottom && !dark; ++y) {
                const COLORREF c = picture.GetPixel(x, y);
                dark = c != CLR_INVALID && GetRValue(c) + GetGValue(c) + GetBValue(c) < 300;
            }
            if (dark && ink.first < 0) ink.first = x;
            if (dark && !previous && x > ink.first + 2) ink.lastStart = x;
            previous = dark;
        }
        return ink;
    };
    Ink ink[2];
    for (int i = 0; i < 2; ++i) {
        CRect row;
        ASSERT_NE(list.SendMessage(LB_GETITEMRECT, i, reinterpret_cast<LPARAM>(&row)), LB_ERR);
        ink[i] = inkOf(row);
        ASSERT_GE(ink[i].first, 0) << i;
    }
    EXPECT_NEAR(ink[0].lastStart, ink[1].lastStart, 1);
    EXPECT_GE(ink[0].lastStart - ink[0].first, stop - 2);
    EXPECT_LE(ink[0].lastStart - ink[0].first, stop + 3);

    CListBox plain;
    ASSERT_TRUE(plain.Create(WS_CHILD | WS_VISIBLE, CRect(0, 90, 400, 170), &parent, 14));
    EXPECT_FALSE(plain.SetTabStops(units));
}

TEST_F(ControlTest, DisabledAndHiddenStylesFollowTheWindow) {
    CButton button;
    ASSERT_TRUE(button.Create("B", WS_CHILD | WS_VISIBLE, CRect(0, 0, 50, 20), &parent, 20));
    EXPECT_TRUE(button.GetStyle() & WS_VISIBLE);
    EXPECT_FALSE(button.EnableWindow(false));
    EXPECT_TRUE(button.GetStyle() & WS_DISABLED);
    EXPECT_TRUE(button.EnableWindow(true));
    button.ShowWindow(SW_HIDE);
    EXPECT_FALSE(button.GetStyle() & WS_VISIBLE);
    EXPECT_EQ(button.SendMessage(WM_GETDLGCODE), DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON);
}

TEST_F(WindowTest, TimersDeliverWmTimer) {
    struct TimerWnd : CWnd {
        void OnTimer(std::uintptr_t id) override {
            ids.push_back(id);
            KillTimer(id);
        }
        std::vector<std::uintptr_t> ids;
    } wnd;
    ASSERT_TRUE(
        wnd.CreateEx(0, kCustomWindowClass, "", WS_OVERLAPPED, CRect(0, 0, 10, 10), nullptr, 0));
    wnd.SetTimer(3, 1);
    for (int i = 0; i < 2000 && wnd.ids.empty(); ++i) {
        WinApp::PumpUntilIdle();
        if (wnd.ids.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_EQ(wnd.ids.size(), 1u);
    EXPECT_EQ(wnd.ids[0], 3u);
}

// A parent that answers for its children's tips and decides whether a
// click on a child counts.
class TipParent : public CWnd {
  public:
    std::vector<std::pair<HWND, UINT>> asked;  // (control, flags)
    LRESULT mouseActivate = 0;                 // 0: no say
    int activations = 0;
    bool OnNotify(WPARAM, LPARAM lParam, LRESULT* result) override {
        auto* tip = reinterpret_cast<TOOLTIPTEXT*>(lParam);
        if (tip->hdr.code != TTN_NEEDTEXT) return false;
        const auto control = reinterpret_cast<HWND>(tip->hdr.idFrom);
        asked.emplace_back(control, tip->uFlags);
        tip->text = "Tip of " + std::to_string(CWnd::FromHandle(control)->GetDlgCtrlID());
        *result = 1;
        return true;
    }
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        if (message == WM_MOUSEACTIVATE) {
            ++activations;
            if (mouseActivate != 0) return mouseActivate;
        }
        return CWnd::WindowProc(message, wParam, lParam);
    }
};

TEST_F(WindowTest, ChildrenAskTheirParentForTipsWhenItWantsThat) {
    TipParent parent;
    ASSERT_TRUE(parent.CreateEx(0, kCustomWindowClass, "Parent", WS_OVERLAPPED | WS_VISIBLE,
                                CRect(0, 0, 300, 200), nullptr, 0));
    CButton plain, own;
    ASSERT_TRUE(plain.Create("Plain", WS_CHILD | WS_VISIBLE, CRect(10, 10, 100, 40), &parent, 31));
    ASSERT_TRUE(own.Create("Own", WS_CHILD | WS_VISIBLE, CRect(10, 50, 100, 80), &parent, 32));
    own.SetToolTip("My own tip");

    // Not asked for: no tip.
    EXPECT_EQ(InputSim::ShowToolTip(&plain, CPoint(5, 5)), "");
    EXPECT_TRUE(parent.asked.empty());

    parent.EnableToolTips();
    EXPECT_EQ(InputSim::ShowToolTip(&plain, CPoint(5, 5)), "Tip of 31");
    ASSERT_EQ(parent.asked.size(), 1u);
    EXPECT_EQ(parent.asked[0].first, plain.m_hWnd);
    EXPECT_EQ(parent.asked[0].second, TTF_IDISHWND);
    // A control's own tip stands.
    EXPECT_EQ(InputSim::ShowToolTip(&own, CPoint(5, 5)), "My own tip");
    EXPECT_EQ(parent.asked.size(), 1u);
    parent.DestroyWindow();
}

TEST_F(WindowTest, APressAsksTheParentsWhetherTheClickCounts) {
    TipParent parent;
    ASSERT_TRUE(parent.CreateEx(0, kCustomWindowClass, "Parent", WS_OVERLAPPED | WS_VISIBLE,
                                CRect(0, 0, 300, 200), nullptr, 0));
    class Counting : public CWnd {
      public:
        int downs = 0;
        void OnLButtonDown(UINT, CPoint) override { ++downs; }
    } counting;
    ASSERT_TRUE(counting.Create(kCustomWindowClass, "", WS_CHILD | WS_VISIBLE,
                                CRect(120, 10, 220, 60), &parent, 6));
    InputSim::Click(&counting, CPoint(5, 5));
    EXPECT_EQ(parent.activations, 1) << "the child's default asks the parent";
    EXPECT_EQ(counting.downs, 1);

    parent.mouseActivate = MA_ACTIVATEANDEAT;
    InputSim::Click(&counting, CPoint(5, 5));
    EXPECT_EQ(parent.activations, 2);
    EXPECT_EQ(counting.downs, 1) << "eaten";
    parent.DestroyWindow();
}

TEST_F(WindowTest, OwnedWindowsGoWithTheirOwnerAndChildrenCanMove) {
    std::vector<std::string> log;
    auto* owner = new LoggingWnd(&log, "owner");
    ASSERT_TRUE(owner->CreateEx(0, kCustomWindowClass, "Owner", WS_OVERLAPPED,
                                CRect(0, 0, 300, 200), nullptr, 0));
    auto* tool = new LoggingWnd(&log, "tool");
    ASSERT_TRUE(
        tool->CreateEx(0, kCustomWindowClass, "Tool", WS_POPUP, CRect(0, 0, 100, 80), owner, 0));
    EXPECT_EQ(tool->GetOwner(), owner);

    // A child moves to another parent (the owned window here), keeping its
    // place; a window cannot become its own descendant's child.
    LoggingWnd child(&log, "child");
    ASSERT_TRUE(
        child.Create(kCustomWindowClass, "", WS_CHILD | WS_VISIBLE, CRect(5, 6, 25, 26), owner, 8));
    EXPECT_EQ(child.SetParent(tool), owner);
    EXPECT_EQ(child.GetParent(), tool);
    EXPECT_EQ(tool->GetDlgItem(8), &child);
    EXPECT_EQ(owner->GetDlgItem(8), nullptr);
    EXPECT_EQ(tool->SetParent(&child), nullptr) << "not a child window";
    CRect r;
    child.GetWindowRect(&r);
    tool->ScreenToClient(&r);
    EXPECT_EQ(r, CRect(5, 6, 25, 26));

    log.clear();
    owner->DestroyWindow();
    // The owned window (with its new child) went before its owner.
    ASSERT_GE(log.size(), 4u);
    EXPECT_EQ(log[0], "tool: destroy");
    EXPECT_EQ(log[1], "child: destroy");
    EXPECT_EQ(log.back(), "owner: gone");
    EXPECT_EQ(tool->m_hWnd, nullptr);
    delete tool;
    delete owner;
}

}  // namespace

namespace {

// A top-level window is shown with its whole frame, title bar included, on
// the free part of the screen, wherever it was put while hidden (a saved
// place from a larger screen, a hand-edited setting); one larger than the
// screen keeps its title bar and system menu on it. Children, and a shown
// window the program moves on purpose, are left where they are put.
TEST_F(WindowTest, ATopLevelWindowIsShownWhollyOnTheScreen) {
    const std::vector<CRect> screens = GetScreenRects();
    ASSERT_FALSE(screens.empty());
    const CRect screen = screens.front();
    const struct {
        const char* name;
        int x, y, width, height;
        bool cornered;  // larger than the screen
    } rows[] = {
        {"inside", screen.left + 10, screen.top + 20, 200, 150, false},
        {"title bar above the top", screen.left + 10, screen.top, 200, 150, false},
        {"left of the screen", screen.left - 5000, screen.top + 20, 200, 150, false},
        {"right of and below the screen", screen.right + 10, screen.bottom + 10, 200, 150, false},
        {"one pixel past the right", screen.right - 199, screen.top + 40, 200, 150, false},
        {"larger than the screen", screen.left - 40, screen.top - 40, screen.Width() + 100,
         screen.Height() + 100, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        CWnd window;
        ASSERT_TRUE(window.CreateEx(0, kCustomWindowClass, "Placed", WS_OVERLAPPED | WS_CAPTION,
                                    CRect(0, 0, row.width, row.height), nullptr, 0));
        window.MoveWindow(row.x, row.y, row.width, row.height);
        window.ShowWindow(SW_SHOW);
        WinApp::PumpUntilIdle();
        CRect frame, client;
        window.GetWindowFrameRect(&frame);
        window.GetWindowRect(&client);
        EXPECT_EQ(client.Width(), row.width) << "the size is kept";
        EXPECT_EQ(client.Height(), row.height);
        EXPECT_GE(frame.left, screen.left);
        EXPECT_GE(frame.top, screen.top);
        EXPECT_LE(frame.top, client.top);
        if (row.cornered) {
            EXPECT_EQ(frame.left, screen.left);
            EXPECT_EQ(frame.top, screen.top);
        } else {
            EXPECT_LE(frame.right, screen.right);
            EXPECT_LE(frame.bottom, screen.bottom);
        }
        if (row.x >= screen.left && row.y > screen.top && row.x + row.width < screen.right &&
            row.y + row.height < screen.bottom)
            EXPECT_EQ(client.TopLeft(), CPoint(row.x, row.y)) << "a window on the screen stays";

        // Once shown, the program's own moves are its business.
        window.MoveWindow(screen.left - 50, screen.top + 5, row.width, row.height);
        window.GetWindowRect(&client);
        EXPECT_LT(client.left, screen.left) << "not pulled back onto the screen";

        // A child stays where its parent puts it.
        CWnd child;
        ASSERT_TRUE(child.CreateEx(0, kCustomWindowClass, "", WS_CHILD, CRect(-500, -400, -450, -380),
                                   &window, 1));
        child.ShowWindow(SW_SHOW);
        CRect inParent(-500, -400, -450, -380);
        CRect childAt;
        child.GetWindowRect(&childAt);
        window.ScreenToClient(&childAt);
        EXPECT_EQ(childAt, inParent);
        window.DestroyWindow();
    }
}

}  // namespace
