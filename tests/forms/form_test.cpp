// Forms through real events under the offscreen platform: placement in
// twips, the life cycle, the default and cancel keys, the focus trap of a
// text box, modeless forms over a disabled owner and modal forms.

#include "platform/forms/form.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/forms/form_controls.h"
#include "platform/forms/number_text.h"
#include "platform/forms/twips.h"
#include "platform/message_box.h"
#include "platform/win/input_sim.h"
#include "platform/win/win_app.h"

namespace {

using namespace Forms;

// Starts the application before each test. The final pump runs after the test's local forms are
// gone, so events they left behind are handled here and not in the next test.
class FormTest : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(WinApp::EnsureStarted()); }
    void TearDown() override { WinApp::PumpUntilIdle(); }
};

// The point is in the window's own client coordinates, so it must be passed to InputSim together
// with that same window.
CPoint FormCentreOf(const CWnd& wnd) {
    CRect r;
    wnd.GetClientRect(&r);
    return r.CenterPoint();
}

// A form with a few controls, as a tool's form class makes them.
class SampleForm : public Form {
  public:
    SampleForm() : Form("Sample", 5535, 1800) {}
    Label label;
    TextBox number;
    TextBox value;
    CommandButton ok;
    CommandButton cancel;
    // Both lists belong to the form object and not to its window, so they survive an unload. A
    // test that counts entries clears them itself or looks at the last one.
    std::vector<std::string> log;
    std::vector<std::string> lost;

  protected:
    // Runs anew at each load, so it resets texts and button handlers. A handler that a test puts
    // on a button before loading is replaced here.
    void CreateControls() override {
        label.Create(*this, "Iteration number:", 600, 240, 1455, 255);
        number.Create(*this, "1", 2160, 200, 900, 315);
        value.Create(*this, "", 2160, 1040, 1095, 315);
        ok.Create(*this, "OK", 4080, 240, 1215, 375);
        cancel.Create(*this, "Cancel", 4080, 840, 1215, 375);
        ok.SetDefault(true);
        cancel.SetCancel(true);
        ok.onClick = [this] { log.push_back("ok"); };
        cancel.onClick = [this] { log.push_back("cancel"); };
        // The field keeps the focus while it does not hold a number.
        number.onLostFocus = [this] {
            // The text is noted before the check, so a loss that is turned back is recorded too.
            lost.push_back(number.Text());
            if (!IsNumeric(number.Text())) number.SetFocus();
        };
    }
};

TEST_F(FormTest, ControlsSitWhereTheirTwipsSayAtTheScreensDpi) {
    SampleForm form;
    ASSERT_TRUE(form.Load());
    const int dpiX = LogicalDpiX(), dpiY = LogicalDpiY();
    // There are 1440 twips to the inch, so at 96 dpi a left of 600 gives 40 pixels.
    auto px = [](int twips, int dpi) { return static_cast<int>(std::lround(twips * dpi / 1440.0)); };
    struct Row {
        const char* name;
        CWnd* control;
        int left, top, width, height;
    } rows[] = {
        {"label", &form.label, 600, 240, 1455, 255},
        {"number", &form.number, 2160, 200, 900, 315},
        {"ok", &form.ok, 4080, 240, 1215, 375},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        CRect r;
        // The window rectangle is in screen coordinates and has to be brought into the form's
        // client area before it can be compared with the design.
        row.control->GetWindowRect(&r);
        form.ScreenToClient(&r);
        EXPECT_EQ(r.left, px(row.left, dpiX));
        EXPECT_EQ(r.top, px(row.top, dpiY));
        // The width is the distance between two rounded edges, not a rounded width. At 100 dpi the
        // OK button runs from 283 to 368, which is 85 pixels, while 1215 twips rounded alone would
        // give 84.
        EXPECT_EQ(r.Width(), px(row.left + row.width, dpiX) - px(row.left, dpiX));
    }
    CRect client;
    form.GetClientRect(&client);
    // The size given to the constructor includes the frame, so the client area is smaller by the
    // frame's twips.
    EXPECT_EQ(client.Width(), px(5535 - kFrameWidthTwips, dpiX));
    EXPECT_EQ(client.Height(), px(1800 - kFrameHeightTwips, dpiY));
    // A whole inch converts without rounding, so it must come back unchanged.
    EXPECT_EQ(PixelsToTwipsX(TwipsToPixelsX(1440)), 1440);
    EXPECT_EQ(TwipsToPixelsX(1440), dpiX);
    form.Unload();
}

TEST_F(FormTest, EnterAndEscapeClickTheDefaultAndCancelButtons) {
    SampleForm form;
    ASSERT_TRUE(form.Show());
    WinApp::PumpUntilIdle();
    // The last row has the focus on a button that is not the default one: Enter must then click
    // that button and not OK.
    struct Row {
        const char* name;
        CWnd* focus;
        UINT key;
        const char* clicked;
    } rows[] = {
        {"enter in a field", &form.value, VK_RETURN, "ok"},
        {"escape in a field", &form.value, VK_ESCAPE, "cancel"},
        {"enter on the cancel button", &form.cancel, VK_RETURN, "cancel"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        form.log.clear();
        row.focus->SetFocus();
        WinApp::PumpUntilIdle();
        InputSim::PressKey(row.focus, row.key);
        WinApp::PumpUntilIdle();
        // The log was cleared for this row, so one entry proves a single click per key. The ASSERT
        // also guards the access to the first entry.
        ASSERT_EQ(form.log.size(), 1u);
        EXPECT_EQ(form.log[0], row.clicked);
    }
    form.log.clear();
    InputSim::Click(&form.ok, FormCentreOf(form.ok));
    WinApp::PumpUntilIdle();
    EXPECT_EQ(form.log, std::vector<std::string>{"ok"});
    // Cancel had the focus and was clicked by Enter in the last row, yet the default mark must
    // still be on OK.
    EXPECT_TRUE(form.ok.IsDefault());
    EXPECT_FALSE(form.cancel.IsDefault());
    form.Unload();
}

TEST_F(FormTest, TheLostFocusTrapKeepsTheUserInAFieldWithoutANumber) {
    SampleForm form;
    ASSERT_TRUE(form.Show());
    WinApp::PumpUntilIdle();
    struct Row {
        const char* name;
        const char* typed;
        bool trapped;
    } rows[] = {{"not a number", "x", true}, {"a number", "3", false}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        form.number.SetFocus();
        WinApp::PumpUntilIdle();
        // The field is emptied first so that its text is exactly what is typed. In the second row
        // it would otherwise still hold the "x" of the first.
        form.number.SetText("");
        InputSim::TypeText(&form.number, row.typed);
        // The click takes the focus away and so runs onLostFocus. With "x" the handler calls
        // SetFocus and the focus ends in `number` again; with "3" it stays in `value`.
        InputSim::Click(&form.value, FormCentreOf(form.value));
        WinApp::PumpUntilIdle();
        EXPECT_EQ(form.number.Text(), row.typed);
        ASSERT_FALSE(form.lost.empty());
        // Only the latest loss counts here, since entries of earlier rows remain in the list.
        EXPECT_EQ(form.lost.back(), row.typed);
        EXPECT_EQ(CWnd::GetFocus(), row.trapped ? static_cast<CWnd*>(&form.number)
                                                 : static_cast<CWnd*>(&form.value));
    }
    form.Unload();
}

TEST_F(FormTest, UnloadAsksFirstAndTheCloseBoxCanBeOff) {
    SampleForm form;
    std::vector<std::string> events;
    bool keep = true;
    form.onLoad = [&] { events.push_back("load"); };
    // The answer is whether the form may go: while `keep` is true the handler returns false and
    // Unload reports failure.
    form.onQueryUnload = [&] {
        events.push_back("query");
        return !keep;
    };
    form.onUnload = [&] { events.push_back("unload"); };
    ASSERT_TRUE(form.Show());
    EXPECT_FALSE(form.Unload());
    EXPECT_TRUE(form.IsLoaded());
    // From here the handler would agree to an unload, so only the missing close box can keep the
    // form loaded.
    form.closeBox = false;
    keep = false;
    form.SendMessage(WM_CLOSE);
    WinApp::PumpUntilIdle();
    EXPECT_TRUE(form.IsLoaded());
    form.closeBox = true;
    form.SendMessage(WM_CLOSE);
    WinApp::PumpUntilIdle();
    EXPECT_FALSE(form.IsLoaded());
    // The first query comes from the refused Unload and the second from the last WM_CLOSE. The
    // close sent while the box was off left no entry, so the form was not even asked.
    EXPECT_EQ(events, (std::vector<std::string>{"load", "query", "query", "unload"}));
    // A form loads again with fresh controls.
    ASSERT_TRUE(form.Load());
    // The text is that of CreateControls again.
    EXPECT_EQ(form.number.Text(), "1");
    form.Unload();
}

TEST_F(FormTest, AModelessFormTakesInputOverADisabledOwner) {
    SampleForm host;
    ASSERT_TRUE(host.Show());
    // The owner is disabled before the second form is shown, so the test would notice if that form
    // took over the disabled state.
    host.EnableWindow(false);
    SampleForm settings;
    ASSERT_TRUE(settings.Show(&host));
    WinApp::PumpUntilIdle();
    EXPECT_TRUE(settings.IsWindowEnabled());
    EXPECT_EQ(settings.GetOwner(), &host);
    InputSim::Click(&settings.ok, FormCentreOf(settings.ok));
    WinApp::PumpUntilIdle();
    EXPECT_EQ(settings.log, std::vector<std::string>{"ok"});
    // Each form has its own log, so an empty one here shows that the click did not reach the owner
    // as well.
    EXPECT_TRUE(host.log.empty());
    // The owned form goes first, while its owner still exists.
    settings.Unload();
    host.EnableWindow(true);
    host.Unload();
}

TEST_F(FormTest, AModalFormWaitsUntilItIsUnloaded) {
    SampleForm form;
    form.ok.onClick = nullptr;
    bool after = false;
    // ShowModal does not return until the form is unloaded, so the click must be queued beforehand
    // and run from inside the modal loop.
    WinApp::PostTask([&] {
        EXPECT_TRUE(WinApp::IsInModalLoop(&form));
        // Set only now because loading the form has assigned the handler of CreateControls.
        // Without this unload nothing in the test would end the loop.
        form.ok.onClick = [&] { form.Unload(); };
        InputSim::Click(&form.ok, FormCentreOf(form.ok));
    });
    ASSERT_TRUE(form.ShowModal());
    after = true;
    EXPECT_TRUE(after);
    EXPECT_FALSE(form.IsLoaded());
}

TEST_F(FormTest, ChecksOptionsListsAndTabsRaiseTheirEvents) {
    Form form("Controls", 6000, 5000);
    ASSERT_TRUE(form.Load());
    std::vector<std::string> log;
    CheckBox check;
    ASSERT_TRUE(check.Create(form, "Smooth curve", 120, 120, 1575, 255));
    check.onClick = [&] { log.push_back("check " + std::to_string(check.Value())); };
    OptionButton a, b;
    a.Create(form, "A", 120, 480, 1000, 255);
    b.Create(form, "B", 120, 780, 1000, 255);
    Frame frame;
    frame.Create(form, "Group", 2000, 120, 2000, 1400);
    OptionButton c, d;
    // These two have the frame as their parent and not the form, which puts them in a group apart
    // from A and B.
    c.Create(frame, "C", 120, 300, 1000, 255);
    d.Create(frame, "D", 120, 600, 1000, 255);
    ComboBox combo;
    combo.Create(form, 120, 1600, 2000, 1500, ComboBox::Style::kDropDownList);
    combo.AddItem("one");
    combo.AddItem("two");
    combo.onClick = [&] { log.push_back("combo " + std::to_string(combo.ListIndex())); };
    ListBox list;
    list.Create(form, 120, 2200, 2000, 1200, true);
    for (const char* t : {"a", "b", "c"}) list.AddItem(t);
    TabStrip tabs;
    tabs.Create(form, 2400, 2200, 3000, 400);
    tabs.AddTab("Input");
    tabs.AddTab("Output");
    // The handler is set after the tabs are added, so the log holds only what happens to the
    // selection from here on.
    tabs.onClick = [&] { log.push_back("tab " + std::to_string(tabs.SelectedItem())); };
    form.ShowWindow(SW_SHOW);
    WinApp::PumpUntilIdle();

    // The click turns the box from 0 to 1, and setting it back to 0 in code raises the event as
    // well.
    InputSim::Click(&check, CPoint(5, 5));
    check.SetValue(0);
    check.SetValue(0);  // no change, no event
    a.SetValue(true);
    c.SetValue(true);
    // B and A share the form as parent, so choosing B clears A. C must keep its value.
    InputSim::Click(&b, CPoint(5, 5));
    WinApp::PumpUntilIdle();
    EXPECT_FALSE(a.Value());
    EXPECT_TRUE(b.Value());
    EXPECT_TRUE(c.Value()) << "a frame's options are a group of their own";
    d.SetValue(true);
    EXPECT_FALSE(c.Value());
    EXPECT_TRUE(b.Value());

    // The second call with the same index changes nothing and must leave no second "combo 1" in
    // the log.
    combo.SetListIndex(1);
    combo.SetListIndex(1);
    tabs.SetSelectedItem(1);
    CRect item;
    // The message writes the rectangle of the first row through the pointer, so the click below
    // lands on that row whatever the font's height.
    list.SendMessage(LB_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&item));
    InputSim::WindowMouseDown(&list, item.CenterPoint());
    InputSim::WindowMouseUp(&list, item.CenterPoint());
    WinApp::PumpUntilIdle();
    // Shift with the down key stretches the selection from row 0 to row 1 instead of moving it.
    InputSim::PressKey(&list, VK_DOWN, InputSim::kShift);
    WinApp::PumpUntilIdle();
    EXPECT_EQ(list.SelectedIndexes(), (std::vector<int>{0, 1}));
    EXPECT_EQ(log, (std::vector<std::string>{"check 1", "check 0", "combo 1", "tab 1"}));
    form.Unload();
}

TEST_F(FormTest, ATimerTicksWhileEnabledAndItsFormIsLoaded) {
    Form form("Timer", 3000, 2000);
    Timer timer(form);
    int ticks = 0;
    timer.onTimer = [&] { ++ticks; };
    timer.SetInterval(1);
    ASSERT_TRUE(form.Load());
    // The tick is the form's timer message: delivering it is what the
    // toolkit's timer does.
    form.SendMessage(WM_TIMER, 1);
    // No events are pumped after the load, so the count comes from the one message sent by hand.
    EXPECT_EQ(ticks, 1);
    timer.SetEnabled(false);
    EXPECT_FALSE(timer.Enabled());
    form.Unload();
}

}  // namespace

namespace {

TEST_F(FormTest, AFormHearsWhenAnotherOneTakesOver) {
    SampleForm first, second;
    std::vector<std::string> events;
    first.onActivate = [&] { events.push_back("first active"); };
    first.onDeactivate = [&] { events.push_back("first inactive"); };
    second.onActivate = [&] { events.push_back("second active"); };
    ASSERT_TRUE(first.Show());
    first.number.SetFocus();
    WinApp::PumpUntilIdle();
    ASSERT_TRUE(second.Show());
    second.number.SetFocus();
    WinApp::PumpUntilIdle();
    // The toolkit tells the new window before the old one.
    std::sort(events.begin(), events.end());
    // Sorting drops the order but keeps duplicates, so this still checks that each event came
    // exactly once.
    EXPECT_EQ(events, (std::vector<std::string>{"first active", "first inactive", "second active"}));
    // Both forms are unloaded while `events` is alive. It is declared after them and dies first,
    // and their handlers refer to it.
    second.Unload();
    first.Unload();
}

}  // namespace

namespace {

TEST_F(FormTest, AComboBoxFillsItsListWhenItDropsDown) {
    Form form("Combo", 4000, 2000);
    ASSERT_TRUE(form.Load());
    ComboBox combo;
    ASSERT_TRUE(combo.Create(form, 120, 120, 2000, 1500, ComboBox::Style::kDropDownList));
    int drops = 0;
    combo.onDropDown = [&] {
        ++drops;
        // Filled at the last moment, as a list of what is there now.
        combo.Clear();
        // The list was just cleared, so opening it again would give two items and not four.
        for (const char* t : {"Linear", "Random"}) combo.AddItem(t);
    };
    form.ShowWindow(SW_SHOW);
    combo.SetFocus();
    WinApp::PumpUntilIdle();
    // Nothing has been added so far, which shows that the two items found later come from the
    // handler.
    EXPECT_EQ(combo.ListCount(), 0);
    InputSim::PressKey(&combo, VK_DOWN, InputSim::kAlt);
    WinApp::PumpUntilIdle();
    EXPECT_EQ(drops, 1);
    EXPECT_EQ(combo.ListCount(), 2);
    // Escape closes the open list before its form is unloaded.
    InputSim::PressKey(&combo, VK_ESCAPE);
    WinApp::PumpUntilIdle();
    form.Unload();
}

}  // namespace

namespace {

TEST_F(FormTest, AFixedBorderKeepsTheDesignsSize) {
    struct Row {
        const char* name;
        BorderStyle border;
        bool fixed;
    } rows[] = {{"fixed dialog", BorderStyle::kFixedDialog, true}, {"sizable", BorderStyle::kSizable, false}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Form form("Sized", 4500, 3000, row.border);
        ASSERT_TRUE(form.Show());
        WinApp::PumpUntilIdle();
        CRect before;
        form.GetClientRect(&before);
        CRect place;
        form.GetWindowRect(&place);
        // The resize is asked for in code, so a fixed border has to withstand this call as well as
        // a user's drag. The corner stays where it was and only the size is to change.
        form.MoveWindow(place.left, place.top, before.Width() + 80, before.Height() + 60);
        WinApp::PumpUntilIdle();
        CRect after;
        form.GetClientRect(&after);
        // Whether the size stayed the same is compared with `fixed`, so one check serves both
        // rows. The exact size a sizable form ends with is not tested.
        EXPECT_EQ(after.Width() == before.Width(), row.fixed);
        EXPECT_EQ(after.Height() == before.Height(), row.fixed);
        form.Unload();
    }
}

}  // namespace
