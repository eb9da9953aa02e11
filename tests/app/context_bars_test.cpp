// The context tool bars in a multiple-document frame: their ids, buttons
// and boxes, the angles typed into the angle boxes (taken when the box loses
// the focus), the show bar's value and the command it sends to the active
// view, the keys of a tool-bar combo box, and showing one bar at a time.

#include "app/context_bars.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "platform/resources.h"
#include "platform/win/input_sim.h"
#include "platform/win/mdi.h"
#include "platform/win/menu.h"
#include "platform/win/mini_frame.h"
#include "platform/win/win_app.h"

namespace {

using namespace ContextBars;

// The degree sign as its two UTF-8 bytes. Kept as a string of its own, it is appended to a number
// to build an expected text, such as "90" + kDeg, and no digit after the escape can be read as
// part of the hex value.
const std::string kDeg = "\xC2\xB0";

class Frame : public CMDIFrameWindow {
  public:
    // The empty body keeps a destroyed window from deleting its own object. The frames in these
    // tests are a fixture member and a local variable, so neither may be freed with delete.
    void PostNcDestroy() override {}  // owned by the test
};

// A view that counts the commands it receives.
class CountingView : public CViewWindow {
  public:
    // Returning true ends the routing of a command at this view, so one command sent adds one
    // entry. Other notification codes go on to the base class and are not recorded.
    bool OnCmdMsg(UINT id, int code, void* extra, void* info) override {
        if (code == CN_COMMAND) {
            commands.push_back(id);
            return true;
        }
        return CViewWindow::OnCmdMsg(id, code, extra, info);
    }
    std::vector<UINT> commands;
};

// Gives each test a shown frame with the three bars as its children, and helpers that act as the
// user would: typing into a box, picking an entry, opening a document window. The tests read
// results back from the bars, or from the commands a CountingView has recorded.
class ContextBarsTest : public ::testing::Test {
  protected:
    // The frame must exist before the bars, which are created as its children. It is then shown
    // and laid out, and the queue is drained, so that the tests measure settled positions. A
    // failed assertion here skips the test body, but TearDown still runs.
    void SetUp() override {
        ASSERT_TRUE(WinApp::EnsureStarted());
        ASSERT_TRUE(frame.LoadFrame(0, WS_OVERLAPPED, nullptr));
        frame.MoveWindow(0, 0, 1400, 500);
        ASSERT_TRUE(bars.CreateAll(&frame));
        frame.ShowWindow(SW_SHOW);
        frame.RecalcLayout();
        WinApp::PumpUntilIdle();
    }
    // The windows go while the C++ objects of the frame and bars are still alive, since the
    // fixture's members are destroyed only after TearDown has returned.
    void TearDown() override {
        frame.DestroyWindow();
        WinApp::PumpUntilIdle();
    }

    // Types `text` over the box's text and presses Enter, which gives the
    // focus back to the frame and so ends the edit.
    static void Enter(CComboTool& box, const std::string& text) {
        // The boxes start out disabled, and a disabled window cannot receive typed input, so the
        // box is enabled before it is given the focus.
        box.EnableWindow(true);
        box.SetFocus();
        WinApp::PumpUntilIdle();
        // Emptying the box after the focus has settled makes the typed text the whole text. With
        // an empty `text` the box is left blank when Enter is pressed, which is how the tests try
        // an empty entry.
        box.SetWindowText("");
        InputSim::TypeText(&box, text);
        InputSim::PressKey(&box, VK_RETURN);
        WinApp::PumpUntilIdle();
    }

    // A document window with a counting view, made active.
    CountingView* OpenView() {
        auto* child = new CMDIChildWindow;
        if (!child->LoadFrame(0, WS_CHILD | WS_VISIBLE | WS_CAPTION, &frame)) {
            delete child;
            return nullptr;
        }
        auto* view = new CountingView;
        if (!view->CreateView(child, nullptr)) return nullptr;
        // Two steps are needed: the first makes the view the active one of its child window, the
        // second makes that child window the active one of the frame. A command for the active
        // view is to arrive here through both.
        child->SetActiveView(view);
        child->ActivateFrame();
        WinApp::PumpUntilIdle();
        return view;
    }

    // The user picks entry `index` of the value box.
    void PickValue(int index) {
        CComboTool& box = show.GetValueBox();
        // Selecting an entry from code sends no CBN_SELCHANGE; Windows sends that only for a
        // user's choice. The message is therefore sent by hand, with the box's id in the low word,
        // the notification in the high word and the box's handle as the last argument.
        box.SetCurSel(index);
        show.SendMessage(WM_COMMAND, MAKEWPARAM(static_cast<int>(kShowValueBoxId), CBN_SELCHANGE),
                         reinterpret_cast<LPARAM>(box.m_hWnd));
    }

    // The order of these members matters: `bars` is built from the three bars and so comes after
    // them. Destruction runs the other way, with `bars` first and the frame last.
    Frame frame;
    CModelBar model;
    CShowBar show;
    CCircuitBar circuit;
    CContextBarSet bars{model, show, circuit};
};

TEST_F(ContextBarsTest, BarsHaveTheirIdsButtonsAndBoxes) {
    struct Row {
        const char* name;
        CContextBar* bar;
        UINT id;
        int count;
        std::vector<std::pair<int, UINT>> buttons;  // position, command
        const char* caption;
    };
    // The item counts include separators and the places of the boxes, not just buttons. The model
    // bar's 13 items, for example, include position 5, which the second table checks as the
    // separator under its angle box.
    const Row rows[] = {
        {"model bar",
         &model,
         kModelBarId,
         13,
         {{0, 57648}, {2, 32801}, {3, 32802}, {7, 32835}, {9, 32837}, {11, 32811}, {12, 32817}},
         "Model"},
        {"show bar",
         &show,
         kShowBarId,
         25,
         {{0, 57648},
          {2, 34003},
          {4, 35522},
          {8, 32835},
          {12, 34005},
          {14, 35509},
          {20, 32905},
          {21, 35610},
          {22, 32866},
          {24, 35590}},
         "Show"},
        {"circuit bar", &circuit, kCircuitBarId, 19, {{0, 57648}, {2, 32885}, {18, 32838}}, ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.bar->GetDlgCtrlID(), static_cast<int>(row.id));
        EXPECT_EQ(row.bar->GetBarId(), row.id);
        EXPECT_EQ(row.bar->GetParent(), &frame);
        EXPECT_EQ(row.bar->GetCount(), row.count);
        for (const auto& [position, id] : row.buttons) {
            // Before C++20 a lambda could not capture a structured binding, so the lambda below
            // uses this plain copy.
            const UINT command = id;
            EXPECT_EQ(row.bar->GetItemID(position), command) << position;
            EXPECT_EQ(row.bar->GetButtonText(position), [&] {
                // A command's string holds its button text after a line break. If there is no
                // break, find gives npos, adding 1 wraps to 0, and the whole string is compared.
                const std::string s = LoadResString(command);
                return s.substr(s.find('\n') + 1);
            }()) << position;
        }
        EXPECT_EQ(row.bar->GetWindowText(), row.caption);
        EXPECT_EQ(row.bar->GetDockSides(), CBRS_ALIGN_TOP | CBRS_ALIGN_BOTTOM);
        EXPECT_TRUE(row.bar->GetBarStyle() & CBRS_ALIGN_TOP);
    }

    // The boxes sit in separators of their widths, between 12-pixel gaps.
    struct BoxRow {
        const char* name;
        CContextBar* bar;
        CComboTool* box;
        UINT id;
        int position;
        int width;
        std::vector<std::string> entries;
    };
    const std::vector<std::string> angles = {"0" + kDeg, "90" + kDeg, "180" + kDeg, "270" + kDeg};
    const BoxRow boxes[] = {
        {"model angle", &model, &model.GetAngleBox(), kModelAngleBoxId, 5, 140, angles},
        {"show value", &show, &show.GetValueBox(), kShowValueBoxId, 6, 80, {"Time:"}},
        {"show angle", &show, &show.GetAngleBox(), kShowAngleBoxId, 16, 140, angles},
    };
    for (const BoxRow& row : boxes) {
        SCOPED_TRACE(row.name);
        ASSERT_NE(row.box->m_hWnd, nullptr);
        EXPECT_EQ(row.box->GetParent(), row.bar);
        EXPECT_EQ(row.box->GetDlgCtrlID(), static_cast<int>(row.id));
        EXPECT_EQ(row.bar->GetButtonStyle(row.position), TBSTYLE_SEP);
        EXPECT_EQ(row.bar->GetItemWidth(row.position), row.width);
        EXPECT_EQ(row.bar->GetItemWidth(row.position - 1), 12);
        EXPECT_EQ(row.bar->GetItemWidth(row.position + 1), 12);
        EXPECT_EQ(row.bar->CommandToIndex(row.id), -1) << "a box's place is no button";
        CRect place, boxRect;
        row.bar->GetItemRect(row.position, &place);
        row.box->GetWindowRect(&boxRect);
        // The box's rectangle comes in screen coordinates and the item's in those of the bar, so
        // one is converted before their left edges are compared.
        row.bar->ScreenToClient(&boxRect);
        EXPECT_EQ(boxRect.left, place.left);
        EXPECT_EQ(boxRect.Width(), row.width);
        EXPECT_FALSE(row.box->IsWindowEnabled()) << "views enable the boxes";
        // WM_GETFONT answers 0 for a control that still uses the system font, so a nonzero answer
        // shows that the box was given a font.
        EXPECT_NE(row.box->SendMessage(WM_GETFONT), 0);
        ASSERT_EQ(row.box->GetCount(), static_cast<int>(row.entries.size()));
        for (int i = 0; i < row.box->GetCount(); ++i)
            EXPECT_EQ(row.box->GetLBText(i), row.entries[static_cast<std::size_t>(i)]);
        EXPECT_EQ(row.box->GetCurSel(), 0);
    }
    // The starting angles agree with the selected entry 0, "0" and the degree sign. The show bar's
    // value starts at 0 because its only entry, "Time:", holds no number.
    EXPECT_EQ(model.GetAngle(), 0.0);
    EXPECT_EQ(show.GetAngle(), 0.0);
    EXPECT_EQ(show.GetValue(), 0.0f);

    // The bar is wide enough for its buttons and boxes, and high enough for
    // the boxes.
    bars.Show(kShowBarId);
    CRect bar, valueBox, last;
    show.GetClientRect(&bar);
    show.GetItemRect(20, &last);
    show.GetValueBox().GetWindowRect(&valueBox);
    EXPECT_GE(show.CalcFixedLayout(false, true).cx, last.right);
    EXPECT_GE(bar.Height(), valueBox.Height());
}

TEST_F(ContextBarsTest, TypedAnglesAreTakenWhenTheBoxLosesTheFocus) {
    struct Row {
        const char* typed;
        double modelAngle;
        std::string modelText;
        double showAngle;
        std::string showText;
    };
    // Each row starts where the one before left the bars.
    const std::string subnormal = [] {
        // 1e-320 is too small for full double precision, so the nearest double prints as
        // 9.99989e-321 and not as 1e-320. Formatting it here gives the text that the show bar's
        // box is expected to display.
        char buffer[32];
        std::snprintf(buffer, sizeof buffer, "%g", 1e-320);
        return std::string(buffer);
    }();
    // Whole turns are taken off and the sign is kept: 450 gives 90, 720.5 gives 0.5, and -90 stays
    // -90 instead of becoming 270. Blanks and one degree sign may surround the number; other
    // trailing text, infinity, NaN, overflow and an empty box leave the previous angle. The bars
    // differ on 1e-320: the model bar refuses it and keeps 30, the show bar takes it.
    const Row rows[] = {
        {"45", 45, "45" + kDeg, 45, "45" + kDeg},
        {"45\xC2\xB0", 45, "45" + kDeg, 45, "45" + kDeg},
        {"450", 90, "90" + kDeg, 90, "90" + kDeg},
        {"-90", -90, "-90" + kDeg, -90, "-90" + kDeg},
        {"90", 90, "90" + kDeg, 90, "90" + kDeg},
        {"-90", -90, "-90" + kDeg, -90, "-90" + kDeg},
        {"45 deg", -90, "-90" + kDeg, -90, "-90" + kDeg},
        {"45\xC2\xB0 x", -90, "-90" + kDeg, -90, "-90" + kDeg},
        {"inf", -90, "-90" + kDeg, -90, "-90" + kDeg},
        {"nan", -90, "-90" + kDeg, -90, "-90" + kDeg},
        {"1e400", -90, "-90" + kDeg, -90, "-90" + kDeg},
        {"", -90, "-90" + kDeg, -90, "-90" + kDeg},
        {"720.5", 0.5, "0.5" + kDeg, 0.5, "0.5" + kDeg},
        {"  30 \xC2\xB0 ", 30, "30" + kDeg, 30, "30" + kDeg},
        {"1e-320", 30, "30" + kDeg, 1e-320, subnormal + kDeg},
        {"-1080", 0, "0" + kDeg, 0, "0" + kDeg},
        {"270", 270, "270" + kDeg, 270, "270" + kDeg},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string("typed \"") + row.typed + "\"");
        Enter(model.GetAngleBox(), row.typed);
        EXPECT_EQ(model.GetAngle(), row.modelAngle);
        // The text says more than the number here: -0.0 equals 0 in the comparison above, but
        // after -1080 the box has to read "0" and not "-0".
        EXPECT_EQ(model.GetAngleBox().GetWindowText(), row.modelText);
        Enter(show.GetAngleBox(), row.typed);
        EXPECT_EQ(show.GetAngle(), row.showAngle);
        EXPECT_EQ(show.GetAngleBox().GetWindowText(), row.showText);
        // An angle of the table shows as its entry, any other as text.
        const int row1 = AngleRow(row.modelAngle);
        EXPECT_EQ(model.GetAngleBox().GetShownEntry(), row1);
        EXPECT_EQ(CWnd::GetFocus(), &frame) << "Enter gives the focus to the main window";
    }
    // 270 is the entry of row 3; -90 was not.
    EXPECT_EQ(model.GetAngleBox().GetCurSel(), 3);
    // acos(-1) is pi, so 270 degrees is 1.5 pi. The comparison allows a few units of rounding in
    // the last place.
    EXPECT_DOUBLE_EQ(model.GetAngleRadians(), 1.5 * std::acos(-1.0));
}

TEST_F(ContextBarsTest, APickedEntryIsTheAngleOfItsRow) {
    // Starting from 12, which is not an angle of the table, shows that the later 180 comes from
    // the picked row and not from an earlier state.
    Enter(model.GetAngleBox(), "12");
    ASSERT_EQ(model.GetAngle(), 12);
    CComboTool& box = model.GetAngleBox();
    box.SetFocus();
    WinApp::PumpUntilIdle();
    // The selection alone sends no notification. The angle is taken when Enter moves the focus
    // away, and row 2 then gives 2 * 90 = 180.
    box.SetCurSel(2);
    InputSim::PressKey(&box, VK_RETURN);
    WinApp::PumpUntilIdle();
    EXPECT_EQ(model.GetAngle(), 180);
    EXPECT_EQ(box.GetWindowText(), "180" + kDeg);
    EXPECT_DOUBLE_EQ(model.GetAngleRadians(), std::acos(-1.0));
}

TEST_F(ContextBarsTest, EscapeClearsTheBoxAndKeepsTheAngle) {
    CComboTool& box = show.GetAngleBox();
    Enter(box, "33");
    ASSERT_EQ(show.GetAngle(), 33);
    box.SetFocus();
    WinApp::PumpUntilIdle();
    box.SetWindowText("");
    InputSim::TypeText(&box, "77");
    EXPECT_EQ(box.GetWindowText(), "77");
    // Escape gives up the focus as Enter does, but the typed 77 must not be taken on the way out.
    // The box is filled again from the angle still held, 33.
    InputSim::PressKey(&box, VK_ESCAPE);
    WinApp::PumpUntilIdle();
    EXPECT_EQ(CWnd::GetFocus(), &frame);
    EXPECT_EQ(show.GetAngle(), 33);
    EXPECT_EQ(box.GetWindowText(), "33" + kDeg);
}

TEST_F(ContextBarsTest, AChangedValueGoesToTheActiveView) {
    CComboTool& box = show.GetValueBox();
    box.EnableWindow(true);
    // AddValue returns the index of the new entry. "Time:" already holds index 0, so the first
    // added value gets 1.
    EXPECT_EQ(box.AddValue("0.001", 0.001f), 1);
    EXPECT_EQ(box.AddValue("  0.002 ", 0.002f), 2);
    EXPECT_EQ(box.AddValue("inf", std::numeric_limits<float>::infinity()), 3);
    // The texts and the stored floats disagree on purpose in some entries. "1e39" lies beyond the
    // largest float, about 3.4e38, and "3 s" is refused below although its stored float is a valid
    // 3, so the bar's value is read from the entry's text.
    EXPECT_EQ(box.AddValue("1e39", 0.0f), 4);
    EXPECT_EQ(box.AddValue("3 s", 3.0f), 5);
    EXPECT_EQ(box.AddValue("nan", 0.0f), 6);
    CountingView* view = OpenView();
    ASSERT_NE(view, nullptr);

    struct Row {
        const char* name;
        int pick;
        float value;
        std::size_t commands;
    };
    // The rows build on each other, and `commands` is the running total. Picking 0.001 sends one
    // command, picking it again none, and 0.002 brings the total to 2. The refused entries keep
    // both the value and the total, and going back to 0.001 makes 3.
    const Row rows[] = {
        {"a new value", 1, 0.001f, 1},
        {"the same value again sends nothing", 1, 0.001f, 1},
        {"another value", 2, 0.002f, 2},
        {"the first entry is no number", 0, 0.002f, 2},
        {"an infinite value is refused", 3, 0.002f, 2},
        {"a value beyond the float range is refused", 4, 0.002f, 2},
        {"a unit after the number is refused", 5, 0.002f, 2},
        {"NaN is refused", 6, 0.002f, 2},
        {"back to the first value", 1, 0.001f, 3},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The notification is sent, not posted, so it has been handled by the time PickValue
        // returns and the view's count can be read without pumping messages.
        PickValue(row.pick);
        EXPECT_EQ(show.GetValue(), row.value);
        EXPECT_EQ(view->commands.size(), row.commands);
    }
    for (UINT command : view->commands) EXPECT_EQ(command, kSetValueCommand);

    // Leaving the box takes its text too.
    box.SetFocus();
    WinApp::PumpUntilIdle();
    // The value is still 0.001 from the last row. Selecting 0.002 changes nothing yet; it is the
    // move of the focus to the frame that takes the value and sends the fourth command.
    box.SetCurSel(2);
    frame.SetFocus();
    WinApp::PumpUntilIdle();
    EXPECT_EQ(show.GetValue(), 0.002f);
    EXPECT_EQ(view->commands.size(), 4u);
}

TEST_F(ContextBarsTest, AValueWithoutADocumentWindowGoesNowhere) {
    CComboTool& box = show.GetValueBox();
    box.AddValue("5", 5.0f);
    // No document window is open, so there is no view to receive the command, yet the bar must
    // still keep the new value. The box may stay disabled, because the notification goes straight
    // to the bar.
    PickValue(1);
    EXPECT_EQ(show.GetValue(), 5.0f);
}

TEST_F(ContextBarsTest, SelectValueMatchesItemDataFromTheSecondEntryOn) {
    CComboTool& box = show.GetValueBox();
    box.AddValue("0.5", 0.5f);
    box.AddValue("0.25", 0.25f);
    box.AddValue("0.5 again", 0.5f);
    struct Row {
        const char* name;
        float value;
        int selected;
        std::uint32_t data;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // An entry's data is the bit pattern of its float. Entry 0 has data 0, the same bits as 0.0f,
    // so a search that began there would select the heading "Time:" for the value 0. With 0.5 at
    // entries 1 and 3 the lower one wins, and a value without a match leaves the selection at 2.
    const Row rows[] = {
        {"the first match", 0.5f, 1, std::bit_cast<std::uint32_t>(0.5f)},
        {"another entry", 0.25f, 2, std::bit_cast<std::uint32_t>(0.25f)},
        {"entry 0 is never matched", 0.0f, 2, std::bit_cast<std::uint32_t>(0.25f)},
        {"no entry holds it", 0.75f, 2, std::bit_cast<std::uint32_t>(0.25f)},
        {"NaN matches nothing", nan, 2, std::bit_cast<std::uint32_t>(0.25f)},
    };
    EXPECT_EQ(box.GetSelectedData(), 0u);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        box.SelectValue(row.value);
        EXPECT_EQ(box.GetCurSel(), row.selected);
        EXPECT_EQ(box.GetSelectedData(), row.data);
    }
}

TEST_F(ContextBarsTest, DeleteBelongsToTheBoxAlone) {
    CComboBox plain;
    ASSERT_TRUE(
        plain.Create(WS_CHILD | WS_VISIBLE | CBS_DROPDOWN, CRect(0, 0, 80, 100), &frame, 4711));
    // The tool-bar box and the plain combo box share the same frame, so the rows show that
    // KeepsKey goes by the kind of box and not by the window around it.
    const HWND tool = model.GetAngleBox().m_hWnd;
    struct Row {
        const char* name;
        HWND hwnd;
        UINT message;
        UINT key;
        bool kept;
    };
    const Row rows[] = {
        {"Delete in a tool-bar box", tool, WM_KEYDOWN, VK_DELETE, true},
        {"Delete in another combo box", plain.m_hWnd, WM_KEYDOWN, VK_DELETE, false},
        {"another key", tool, WM_KEYDOWN, 'A', false},
        {"the key's release", tool, WM_KEYUP, VK_DELETE, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Just the three fields set below have defined values, so KeepsKey has to decide from the
        // window, the message and the key.
        MSG msg;
        msg.hwnd = row.hwnd;
        msg.message = row.message;
        msg.wParam = row.key;
        EXPECT_EQ(CComboTool::KeepsKey(msg), row.kept);
    }
    // The key still edits the box.
    CComboTool& box = model.GetAngleBox();
    box.EnableWindow(true);
    box.SetFocus();
    WinApp::PumpUntilIdle();
    box.SetWindowText("");
    InputSim::TypeText(&box, "123");
    // Home puts the caret before the 1, so Delete removes that digit and 123 becomes 23. With the
    // caret at the end there would be nothing to delete.
    InputSim::PressKey(&box, VK_HOME);
    InputSim::PressKey(&box, VK_DELETE);
    EXPECT_EQ(box.GetWindowText(), "23");
    // The local combo box gives up its window here, before its C++ object goes out of scope and
    // while its parent frame still exists.
    plain.DestroyWindow();
}

TEST_F(ContextBarsTest, OneContextBarShowsAtATime) {
    struct Row {
        const char* name;
        UINT id;
        bool model, show, circuit;
    };
    const Row rows[] = {
        {"the model bar", kModelBarId, true, false, false},
        {"the show bar", kShowBarId, false, true, false},
        {"the circuit bar", kCircuitBarId, false, false, true},
        {"an id of no bar hides all three", 4711, false, false, false},
        {"the show bar again", kShowBarId, false, true, false},
        {"id 0 hides all three", 0, false, false, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Show works as a switch: it shows the bar with this id and hides the others, so an id
        // that belongs to none of them leaves the frame without a context bar. The rows run on one
        // frame, so each also checks the change from the row before.
        bars.Show(row.id);
        EXPECT_EQ(model.IsWindowVisible(), row.model);
        EXPECT_EQ(show.IsWindowVisible(), row.show);
        EXPECT_EQ(circuit.IsWindowVisible(), row.circuit);
        // A shown bar takes the top of the frame; the document area starts
        // below it.
        CRect client;
        frame.GetMDIClient()->GetWindowRect(&client);
        frame.ScreenToClient(&client);
        for (CContextBar* bar : bars.GetBars()) {
            if (!bar->IsWindowVisible()) continue;
            CRect r;
            bar->GetWindowRect(&r);
            frame.ScreenToClient(&r);
            EXPECT_LE(r.bottom, client.top);
            EXPECT_GT(r.Height(), 0);
        }
        if (!row.model && !row.show && !row.circuit) {
            // With the three bars hidden their space must be given back, so the document area
            // begins at the very top of the frame's client area.
            EXPECT_EQ(client.top, 0);
        }
    }
    EXPECT_EQ(bars.Find(kShowBarId), &show);
    EXPECT_EQ(bars.Find(4711), nullptr);
    bars.Show(kCircuitBarId);
    // Unlike Show, Hide touches only the bar it names. Hiding the model bar, which is already
    // hidden, must leave the circuit bar on screen.
    bars.Hide(kModelBarId);
    EXPECT_TRUE(circuit.IsWindowVisible()) << "hiding another bar leaves it";
    bars.Hide(kCircuitBarId);
    EXPECT_FALSE(circuit.IsWindowVisible());
}

}  // namespace

namespace {

TEST_F(ContextBarsTest, ViewsFindTheBarsOfTheirFrame) {
    EXPECT_EQ(CModelBar::Of(&frame), &model);
    EXPECT_EQ(CShowBar::Of(&frame), &show);
    EXPECT_EQ(CModelBar::Of(nullptr), nullptr);
    // A floating bar still belongs to its frame.
    ASSERT_NE(FloatControlBar(&show, CPoint(100, 100)), nullptr);
    WinApp::PumpUntilIdle();
    EXPECT_EQ(CShowBar::Of(&frame), &show);
    CRect floating, last;
    show.GetClientRect(&floating);
    show.GetItemRect(show.GetCount() - 1, &last);
    EXPECT_GE(floating.Width(), last.right) << "the floating bar shows every button and box";
    // The style bit is the box's own setting. IsWindowVisible would also depend on whether its
    // parents are shown.
    EXPECT_TRUE(show.GetValueBox().GetStyle() & WS_VISIBLE);
    EXPECT_TRUE(DockControlBar(&show, CBRS_ALIGN_TOP));

    // The factory's bars live and die with their frame.
    Frame other;
    ASSERT_TRUE(other.LoadFrame(0, WS_OVERLAPPED, nullptr));
    const std::vector<CControlBar*> made = MakeContextBars(&other);
    ASSERT_EQ(made.size(), 3u);
    const UINT ids[] = {kModelBarId, kShowBarId, kCircuitBarId};
    for (std::size_t i = 0; i < 3; ++i) {
        ASSERT_NE(made[i], nullptr);
        EXPECT_EQ(made[i]->GetDlgCtrlID(), static_cast<int>(ids[i]));
        EXPECT_EQ(made[i]->GetParent(), &other);
    }
    // The factory returns the bars in a fixed order, model, show, circuit, and the lookup by frame
    // must find these same objects.
    EXPECT_EQ(CModelBar::Of(&other), made[0]);
    EXPECT_EQ(CShowBar::Of(&other), made[1]);
    EXPECT_EQ(CModelBar::Of(&frame), &model) << "each frame has its own";
    other.DestroyWindow();
    WinApp::PumpUntilIdle();
    // The C++ object `other` still exists, so its address may be passed, but its bars went with
    // its window. The pointers in `made` must not be followed from here on.
    EXPECT_EQ(CModelBar::Of(&other), nullptr);
    EXPECT_EQ(CShowBar::Of(&other), nullptr);
}

}  // namespace

namespace {

TEST_F(ContextBarsTest, ABarOnItsSideHidesItsBoxes) {
    CComboTool& box = model.GetAngleBox();
    ASSERT_TRUE(box.GetStyle() & WS_VISIBLE);
    // This direct call docks the bar at the left although its GetDockSides names only top and
    // bottom, so those sides do not limit DockControlBar.
    ASSERT_TRUE(DockControlBar(&model, CBRS_ALIGN_LEFT));
    WinApp::PumpUntilIdle();
    EXPECT_TRUE(model.IsVertical());
    EXPECT_FALSE(box.GetStyle() & WS_VISIBLE);
    ASSERT_TRUE(DockControlBar(&model, CBRS_ALIGN_TOP));
    WinApp::PumpUntilIdle();
    EXPECT_TRUE(box.GetStyle() & WS_VISIBLE);
    CRect place, r;
    // Item 5 is the angle box's separator. Back in a row it must have its full width of 140 again,
    // with the box placed at its left edge.
    model.GetItemRect(5, &place);
    box.GetWindowRect(&r);
    model.ScreenToClient(&r);
    EXPECT_EQ(r.left, place.left);
    EXPECT_EQ(place.Width(), 140);
}

}  // namespace
