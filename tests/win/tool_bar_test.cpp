// The tool bar in its frame: buttons named by their strings, clicks that
// send commands (or do not), the states the frame's command handlers give,
// and the top edge it takes in the layout.

#include "platform/win/tool_bar.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/resources/bitmap_template.h"
#include "platform/win/input_sim.h"
#include "platform/win/menu.h"
#include "platform/win/surface.h"
#include "platform/win/tool_bar_pictures.h"
#include "platform/win/win_app.h"

namespace {

// Command ids with strings in the resource module: "F\nForce\nN",
// "I\nTotal current\nA" and "deg" (no tip).
constexpr UINT kForce = 35175;
constexpr UINT kCurrent = 35178;
constexpr UINT kDegrees = 810;

// What a frame's handler answers to a command-state query.
struct Answer {
    // Values from 0 up are passed on to the CCmdUI. A default Answer is thus a handler that exists
    // and stays silent, which is not the same as having no handler.
    int enable = -1;  // -1: says nothing
    int check = -1;
};

// The frame the bars report to. Tests fill answers and tips beforehand, the bar's calls arrive in
// OnCmdMsg, and the commands it sends are kept in order for the test to compare.
class ToolBarFrame : public CFrameWindow {
  public:
    bool OnCmdMsg(UINT id, int code, void* extra, void*) override {
        // Accepts any command id, so a command sent by the wrong button is recorded and fails the
        // comparison.
        if (code == CN_COMMAND) {
            commands.push_back(id);
            return true;
        }
        // An id without an entry falls through and ends in false, which leaves the bar to use the
        // button's own tip.
        if (code == static_cast<int>(TTN_NEEDTEXT) && tips.count(id) != 0) {
            static_cast<TOOLTIPTEXT*>(extra)->text = tips[id];
            return true;
        }
        if (code != CN_UPDATE_COMMAND_UI) return false;
        const auto it = answers.find(id);
        // No entry means that nobody handles the command. The bar then decides by itself whether
        // to disable the button.
        if (it == answers.end()) return false;
        auto* ui = static_cast<CCmdUI*>(extra);
        if (it->second.enable >= 0) ui->Enable(it->second.enable != 0);
        if (it->second.check >= 0) ui->SetCheck(it->second.check);
        return true;
    }
    void PostNcDestroy() override {}  // owned by the test

    std::vector<UINT> commands;
    std::map<UINT, Answer> answers;
    std::map<UINT, std::string> tips;  // what the frame says of a button
};

// A shown frame 500 wide with four buttons: kForce at index 0, a separator at 1, kCurrent at 2 and
// kDegrees at 3. The tests use these indexes directly, so a change to the list in SetUp changes
// their meaning.
class ToolBarTest : public ::testing::Test {
  protected:
    // A failed assertion here makes GoogleTest skip the test body but still run TearDown.
    void SetUp() override {
        ASSERT_TRUE(WinApp::EnsureStarted());
        ASSERT_TRUE(frame.CreateEx(0, kCustomWindowClass, "Frame", WS_OVERLAPPED,
                                   CRect(0, 0, 500, 300), nullptr, 0));
        ASSERT_TRUE(bar.Create(&frame));
        const UINT ids[] = {kForce, ID_SEPARATOR, kCurrent, kDegrees};
        ASSERT_TRUE(bar.SetButtons(ids, 4));
        frame.ShowWindow(SW_SHOW);
        // Gives the bar its place in the frame; the pump after it handles what showing and layout
        // have queued before a test starts to click.
        frame.RecalcLayout();
        WinApp::PumpUntilIdle();
    }
    // The bar's window goes before the frame that holds it, and the pump clears what is still
    // queued while both objects are alive.
    void TearDown() override {
        bar.DestroyWindow();
        frame.DestroyWindow();
        WinApp::PumpUntilIdle();
    }

    // The middle of a button in the bar's own client coordinates, which is what InputSim takes. It
    // is read afresh at each call, so it stays right after a change of style, picture or layout.
    CPoint Centre(int index) const {
        CRect r;
        bar.GetItemRect(index, &r);
        return r.CenterPoint();
    }

    ToolBarFrame frame;
    CToolBar bar;
};

TEST_F(ToolBarTest, ButtonsAddedAtRunTimeTakeTheirPictureAndClickLikeTheOthers) {
    const Resources::ToolbarBitmap* strip = Resources::FindToolbarBitmap(128);
    ASSERT_NE(strip, nullptr);
    // The second row below asks for image 1, so the strip needs at least two.
    ASSERT_GE(strip->count, 2u);
    struct Row {
        const char* name;
        UINT id;
        UINT bitmap;
        int image;
        bool picture;
    };
    // Images count from 0, so strip->count is the first index past the end. The rows without a
    // usable image are still expected to be added, only without a picture.
    const Row rows[] = {
        {"a separator", ID_SEPARATOR, 0, -1, false},
        {"an image of the strip", 4711, 128, 1, true},
        {"an image past the strip", 4712, 128, static_cast<int>(strip->count), false},
        {"a strip that does not exist", 4713, 1, 0, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_TRUE(bar.AddButton(row.id, row.bitmap, row.image));
        // The new button goes to the end: the rows land at indexes 4 to 7, after the four buttons
        // of SetUp.
        const int index = bar.GetCount() - 1;
        EXPECT_EQ(bar.GetItemID(index), row.id);
        EXPECT_EQ(bar.HasPicture(index), row.picture);
    }
    EXPECT_EQ(bar.GetCount(), 8);
    // The added buttons need a layout before they can be clicked at their centres.
    frame.RecalcLayout();
    WinApp::PumpUntilIdle();
    InputSim::Click(&bar, Centre(5));
    WinApp::PumpUntilIdle();
    EXPECT_EQ(frame.commands, std::vector<UINT>{4711});

    // With eight buttons the valid indexes are 0 to 7, so 8 is the first one refused.
    EXPECT_FALSE(bar.DeleteButton(8));
    EXPECT_FALSE(bar.DeleteButton(-1));
    ASSERT_TRUE(bar.DeleteButton(5));
    EXPECT_EQ(bar.CommandToIndex(4711), -1);
    // Removing index 5 moves the later buttons down by one, 4712 from 6 to 5.
    EXPECT_EQ(bar.CommandToIndex(4712), 5);
}

// A button's string has lines parted by newlines. From "F\nForce\nN" the button takes "Force" both
// as text and as tip; "deg" has no second line, so it is shown as it stands and the tip is empty.
TEST_F(ToolBarTest, ButtonsTakeTheirTextsAndTipsFromTheirStrings) {
    struct Row {
        const char* name;
        int index;
        UINT id;
        const char* text;
        const char* tip;
    };
    const Row rows[] = {
        {"the tip is the second line", 0, kForce, "Force", "Force"},
        {"a separator has no text", 1, ID_SEPARATOR, "", ""},
        {"a tip of two words", 2, kCurrent, "Total current", "Total current"},
        {"a string without a tip shows its prompt", 3, kDegrees, "deg", ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(bar.GetItemID(row.index), row.id);
        EXPECT_EQ(bar.GetButtonText(row.index), row.text);
        EXPECT_EQ(bar.GetButtonTip(row.index), row.tip);
    }
    EXPECT_EQ(bar.GetCount(), 4);
    // The message must give the same number as GetCount, with the separator included in both.
    EXPECT_EQ(bar.SendMessage(TB_BUTTONCOUNT), 4);
    EXPECT_EQ(bar.CommandToIndex(kCurrent), 2);
    EXPECT_EQ(bar.CommandToIndex(ID_SEPARATOR), -1) << "a separator is no command";
    EXPECT_EQ(bar.CommandToIndex(4711), -1);

    // The buttons lie side by side; the longer text makes the wider button.
    CRect force, separator, current;
    bar.GetItemRect(0, &force);
    bar.GetItemRect(1, &separator);
    bar.GetItemRect(2, &current);
    // A rectangle's right edge is exclusive, so equal edges mean neither a gap nor an overlap.
    EXPECT_EQ(force.right, separator.left);
    EXPECT_EQ(separator.right, current.left);
    EXPECT_LT(separator.Width(), force.Width());
    EXPECT_GT(current.Width(), force.Width());
    const UINT none[] = {kForce};
    // Either a zero count or a null list is enough to be refused, even when the other argument is
    // good.
    EXPECT_FALSE(bar.SetButtons(none, 0));
    EXPECT_FALSE(bar.SetButtons(nullptr, 1));
}

// Runs the rows on one and the same bar. Each row sets the state it needs, clicks, and then looks
// at the commands sent, the check mark and whether the button is still held down.
TEST_F(ToolBarTest, ClicksSendTheCommandOfEnabledButtons) {
    struct Row {
        const char* name;
        int index;
        bool enabled;
        bool check;        // TBSTYLE_CHECK
        bool releaseAway;  // released over another button
        std::vector<UINT> commands;
        bool checkedAfter;
    };
    const Row rows[] = {
        {"an enabled button sends its command", 0, true, false, false, {kForce}, false},
        {"a disabled button sends nothing", 0, false, false, false, {}, false},
        {"a check button toggles and sends", 2, true, true, false, {kCurrent}, true},
        {"a disabled check button keeps its check", 2, false, true, false, {}, false},
        {"a release off the button takes it back", 0, true, false, true, {}, false},
        {"a separator sends nothing", 1, true, false, false, {}, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        frame.commands.clear();
        const UINT id = bar.GetItemID(row.index);
        // State is set by command id, and a separator has none of its own, so its row only clicks.
        if (id != ID_SEPARATOR) {
            ASSERT_TRUE(bar.EnableButton(id, row.enabled));
            ASSERT_TRUE(bar.CheckButton(id, false));
            // Set in both cases, because an earlier row may have left this button as a check
            // button.
            bar.SetButtonStyle(row.index, row.check ? TBSTYLE_CHECK : TBSTYLE_BUTTON);
        }
        if (row.releaseAway) {
            InputSim::MouseDown(&bar, Centre(row.index));
            // Let go over index 3, an ordinary button. Neither the pressed button nor the one
            // under the pointer may send a command.
            InputSim::MouseUp(&bar, Centre(3));
        } else {
            InputSim::Click(&bar, Centre(row.index));
        }
        WinApp::PumpUntilIdle();
        EXPECT_EQ(frame.commands, row.commands);
        if (id != ID_SEPARATOR) {
            EXPECT_EQ(bar.IsButtonChecked(id), row.checkedAfter);
            // Also holds for the release elsewhere and for disabled buttons: none may stay
            // pressed.
            EXPECT_FALSE(bar.SendMessage(TB_ISBUTTONPRESSED, id)) << "the press is over";
        }
    }
    EXPECT_FALSE(bar.EnableButton(4711)) << "no such button";
}

// The state after an update depends on three things: whether a handler exists, what it says, and
// whether unhandled commands are to be disabled. The click at the end of each row checks that the
// button also acts by that state.
TEST_F(ToolBarTest, CommandStatesFollowTheHandlersAnswers) {
    struct Row {
        const char* name;
        bool handled;
        Answer answer;
        bool disableUnhandled;
        bool startChecked;
        bool enabled;
        bool checked;
    };
    // In the silent rows the handler returns true without calling Enable or SetCheck. The button
    // starts disabled and must end enabled, while the check stays as it was.
    const Row rows[] = {
        {"a handler enables", true, {1, -1}, true, false, true, false},
        {"a handler disables", true, {0, -1}, true, false, false, false},
        {"a handler checks", true, {1, 1}, true, false, true, true},
        {"a handler unchecks", true, {1, 0}, true, true, true, false},
        {"a silent handler leaves it enabled", true, {-1, -1}, true, false, true, false},
        {"silence keeps the check", true, {-1, -1}, true, true, true, true},
        {"nothing handles: disabled", false, {}, true, false, false, false},
        {"nothing handles, not disabling: enabled", false, {}, false, false, true, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        frame.answers.clear();
        if (row.handled) frame.answers[kForce] = row.answer;
        // Starts from the opposite of the expected state, so an update that does nothing cannot
        // pass.
        ASSERT_TRUE(bar.EnableButton(kForce, !row.enabled));
        ASSERT_TRUE(bar.CheckButton(kForce, row.startChecked));
        // Called directly and not through idle time, so that the row can choose the second
        // argument.
        bar.OnUpdateCmdUI(&frame, row.disableUnhandled);
        EXPECT_EQ(bar.IsButtonEnabled(kForce), row.enabled);
        EXPECT_EQ(bar.IsButtonChecked(kForce), row.checked);
        // What the state says is what a click does.
        frame.commands.clear();
        InputSim::Click(&bar, Centre(0));
        // Read without pumping first, so the command must have arrived by the time Click returns.
        EXPECT_EQ(frame.commands.size(), row.enabled ? 1u : 0u);
    }
}

// Only kCurrent has an entry in the frame's tips, so button 2 shows the frame's text and button 0
// falls back to its own.
TEST_F(ToolBarTest, TheFrameIsAskedForATipBeforeTheButtonsOwn) {
    frame.tips[kCurrent] = "Current density of the block";
    InputSim::MouseMove(&bar, Centre(2));
    EXPECT_EQ(InputSim::ShowToolTip(&bar, Centre(2)), "Current density of the block");
    InputSim::MouseMove(&bar, Centre(0));
    EXPECT_EQ(InputSim::ShowToolTip(&bar, Centre(0)), bar.GetButtonTip(0));
    // Without this the comparison above could pass with two empty strings.
    EXPECT_FALSE(bar.GetButtonTip(0).empty());
}

// Nothing here updates the bar by hand: the states change only if the idle pass reaches it.
TEST_F(ToolBarTest, IdleTimeBringsTheVisibleBarsUpToDate) {
    frame.answers[kForce] = {1, 1};
    frame.answers[kCurrent] = {0, -1};
    // Enabled beforehand, so that finding it disabled later must be the work of the idle pass.
    ASSERT_TRUE(bar.EnableButton(kDegrees, true));
    WinApp::RunIdle();
    EXPECT_TRUE(bar.IsButtonEnabled(kForce));
    EXPECT_TRUE(bar.IsButtonChecked(kForce));
    EXPECT_FALSE(bar.IsButtonEnabled(kCurrent));
    EXPECT_FALSE(bar.IsButtonEnabled(kDegrees)) << "nothing handles it";

    // A hidden bar waits until it shows; a hidden frame's bars too.
    frame.answers[kCurrent] = {1, -1};
    bar.ShowWindow(SW_HIDE);
    WinApp::RunIdle();
    // The frame would now enable kCurrent, so the old state shows that the hidden bar was passed
    // over.
    EXPECT_FALSE(bar.IsButtonEnabled(kCurrent));
    // The frame is hidden before the next idle pass runs, so the bar, itself shown again, gets no
    // chance to update in between.
    bar.ShowWindow(SW_SHOW);
    frame.ShowWindow(SW_HIDE);
    WinApp::RunIdle();
    EXPECT_FALSE(bar.IsButtonEnabled(kCurrent));
    frame.ShowWindow(SW_SHOW);
    WinApp::RunIdle();
    EXPECT_TRUE(bar.IsButtonEnabled(kCurrent));
}

TEST_F(ToolBarTest, TheBarTakesTheTopEdge) {
    // Fills the area below the bar. It is a local variable like the frames, hence the empty
    // PostNcDestroy.
    class Pane : public CViewWindow {
      public:
        void PostNcDestroy() override {}
    } pane;
    ASSERT_TRUE(pane.CreateView(&frame, nullptr));
    frame.RecalcLayout();
    CRect client, barRect, paneRect;
    frame.GetClientRect(&client);
    bar.GetWindowRect(&barRect);
    frame.ScreenToClient(&barRect);
    pane.GetWindowRect(&paneRect);
    frame.ScreenToClient(&paneRect);
    // The height the bar asks for. It is compared with the height the layout gave, and it is also
    // where the pane must begin.
    const CSize wanted = bar.CalcFixedLayout(false, true);
    EXPECT_EQ(barRect, CRect(0, 0, client.Width(), wanted.cy));
    EXPECT_EQ(paneRect, CRect(0, wanted.cy, client.Width(), client.bottom));
    CRect button;
    bar.GetItemRect(0, &button);
    EXPECT_LE(button.bottom, wanted.cy) << "the buttons fit the bar's height";
    EXPECT_GT(button.Height(), 0);
    // The pane object ends with this test while the frame lives on until TearDown, so its window
    // has to go first.
    pane.DestroyWindow();
}

}  // namespace

namespace {

// A frame that records the drop-down notices of its bars.
class DropFrame : public ToolBarFrame {
  public:
    // Takes the drop-down notices out of the message stream before the base class sees them and
    // passes everything else on.
    bool OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override {
        if (message == WM_NOTIFY) {
            const auto* notice = reinterpret_cast<const NMTOOLBAR*>(lParam);
            // Each WM_NOTIFY structure begins with the same header, so the code can be read at
            // once; the tool bar's own fields are read only after it matches.
            if (notice->hdr.code == TBN_DROPDOWN) {
                // The item is the button's command id and not its index.
                drops.push_back(static_cast<UINT>(notice->iItem));
                dropRect = notice->rcButton;
                *result = 0;
                return true;
            }
        }
        return ToolBarFrame::OnWndMsg(message, wParam, lParam, result);
    }
    std::vector<UINT> drops;
    CRect dropRect;
};

// The colours a rectangle of the bar's picture holds.
std::set<COLORREF> ColoursIn(CWnd& wnd, const CRect& rect) {
    CSurface picture;
    std::set<COLORREF> colours;
    // A failed rendering gives an empty set, so a check for a least number of colours fails as
    // well.
    if (!wnd.RenderToSurface(picture)) return colours;
    for (int y = rect.top; y < rect.bottom; ++y)
        for (int x = rect.left; x < rect.right; ++x) colours.insert(picture.GetPixel(x, y));
    return colours;
}

}  // namespace

TEST_F(ToolBarTest, PicturesReplaceTextsWhereTheDesktopHasThem) {
    // The standard tool bar's strip: New, Open, About, for three buttons
    // (the separator takes none).
    EXPECT_FALSE(bar.LoadBitmap(4711)) << "no such strip";
    EXPECT_FALSE(bar.HasPicture(0));
    // The fixture's three buttons take the strip's pictures in order, passing over the separator
    // at index 1.
    ASSERT_TRUE(bar.LoadBitmap(128));
    EXPECT_TRUE(bar.HasPicture(0));
    EXPECT_FALSE(bar.HasPicture(1)) << "a separator";
    EXPECT_TRUE(bar.HasPicture(2));
    CRect first;
    bar.GetItemRect(0, &first);
    // The width no longer depends on the length of the text, so the rectangle is read after the
    // strip is loaded.
    EXPECT_EQ(first.Width(), 23) << "a picture button is the standard size";
    WinApp::PumpUntilIdle();
    // A text button is plain face and ink; a picture has colours of its own.
    EXPECT_GT(ColoursIn(bar, first).size(), 3u);
    // Still its command and tip.
    frame.commands.clear();
    InputSim::Click(&bar, Centre(0));
    WinApp::PumpUntilIdle();
    EXPECT_EQ(frame.commands, std::vector<UINT>{kForce});
    EXPECT_EQ(bar.GetButtonTip(0), "Force");
}

// A drop-down button has two parts that answer differently. The test clicks one after the other
// and checks that each does its own job and not the other's.
TEST(ToolBarDropDown, TheArrowDropsAMenuAndTheButtonSendsItsCommand) {
    ASSERT_TRUE(WinApp::EnsureStarted());
    DropFrame frame;
    ASSERT_TRUE(frame.CreateEx(0, kCustomWindowClass, "Frame", WS_OVERLAPPED, CRect(0, 0, 500, 300),
                               nullptr, 0));
    CToolBar bar;
    ASSERT_TRUE(bar.Create(&frame));
    const UINT ids[] = {kForce, kCurrent};
    ASSERT_TRUE(bar.SetButtons(ids, 2));
    // Measured before the style changes, to find how much the arrow adds.
    CRect plain;
    bar.GetItemRect(1, &plain);
    bar.SetButtonStyle(1, TBSTYLE_DROPDOWN);
    CRect button;
    bar.GetItemRect(1, &button);
    EXPECT_EQ(button.Width(), plain.Width() + 12) << "room for the arrow";
    frame.ShowWindow(SW_SHOW);
    frame.RecalcLayout();
    WinApp::PumpUntilIdle();

    // Five pixels in from the right edge, inside the 12 the arrow has added.
    InputSim::Click(&bar, CPoint(button.right - 5, button.CenterPoint().y));
    WinApp::PumpUntilIdle();
    EXPECT_EQ(frame.drops, std::vector<UINT>{kCurrent});
    // The notice carries the whole button, arrow included, in the same coordinates as GetItemRect.
    EXPECT_EQ(frame.dropRect, button);
    EXPECT_TRUE(frame.commands.empty()) << "the arrow sends no command";

    // Five pixels from the left edge is the button proper: the command arrives and the number of
    // drops stays at one.
    InputSim::Click(&bar, CPoint(button.left + 5, button.CenterPoint().y));
    WinApp::PumpUntilIdle();
    EXPECT_EQ(frame.commands, std::vector<UINT>{kCurrent});
    EXPECT_EQ(frame.drops.size(), 1u);
    bar.DestroyWindow();
    frame.DestroyWindow();
}

// Three bars with the same buttons, of which only the second is docked beside. The first two share
// the top row and the third starts a new one.
TEST(ToolBarRows, BarsDockedBesideShareTheirRow) {
    ASSERT_TRUE(WinApp::EnsureStarted());
    ToolBarFrame frame;
    ASSERT_TRUE(frame.CreateEx(0, kCustomWindowClass, "Frame", WS_OVERLAPPED, CRect(0, 0, 600, 300),
                               nullptr, 0));
    CToolBar first, second, third;
    const UINT ids[] = {kForce, kCurrent};
    for (CToolBar* bar : {&first, &second, &third}) {
        ASSERT_TRUE(bar->Create(&frame));
        ASSERT_TRUE(bar->SetButtons(ids, 2));
    }
    second.SetDockedBeside(true);
    frame.ShowWindow(SW_SHOW);
    frame.RecalcLayout();
    WinApp::PumpUntilIdle();
    CRect client, a, b, c;
    frame.GetClientRect(&client);
    // Turns a window's screen rectangle into the frame's client coordinates, so that 0 is the
    // frame's inner left or top edge.
    const auto place = [&](CWnd& wnd, CRect* rect) {
        wnd.GetWindowRect(rect);
        frame.ScreenToClient(rect);
    };
    place(first, &a);
    place(second, &b);
    place(third, &c);
    EXPECT_EQ(a.top, 0);
    EXPECT_EQ(b.top, 0) << "beside the first, on its row";
    EXPECT_EQ(b.left, a.right);
    EXPECT_EQ(a.Width(), first.CalcFixedLayout(false, true).cx) << "its own length";
    EXPECT_EQ(b.right, client.right) << "the last of a row takes the rest";
    EXPECT_EQ(c.top, a.bottom) << "not beside: a row of its own";
    EXPECT_EQ(c.Width(), client.Width());

    // A hidden first bar leaves the second a row of its own.
    first.ShowWindow(SW_HIDE);
    // The row is worked out anew here: with the first bar hidden, the second has nothing to stand
    // beside and moves to the left edge.
    frame.RecalcLayout();
    place(second, &b);
    EXPECT_EQ(b.top, 0);
    EXPECT_EQ(b.left, 0);
    for (CToolBar* bar : {&first, &second, &third}) bar->DestroyWindow();
    frame.DestroyWindow();
}

// Pictures come from the resource module's drawings at the scale asked:
// twice the pixels along each side at scale 2, the same shape (each 2 x 2
// block of the larger averages close to the smaller's pixel), and no
// picture for an empty or broken drawing.
TEST(ToolBarPictures, DrawingsRenderAtTheScaleAskedAndBrokenOnesDoNot) {
    ASSERT_TRUE(WinApp::EnsureStarted());
    const Resources::ToolbarBitmap* strip = Resources::FindToolbarBitmap(128);
    ASSERT_NE(strip, nullptr);
    ASSERT_GT(strip->count, 0u);
    const COLORREF face = RGB(240, 240, 240);
    std::vector<std::uint32_t> one, two;
    ASSERT_TRUE(RenderToolbarPicture(strip->pictures[0], true, face, 1, &one));
    ASSERT_TRUE(RenderToolbarPicture(strip->pictures[0], true, face, 2, &two));
    ASSERT_EQ(one.size(), 16u * 16u);
    ASSERT_EQ(two.size(), 32u * 32u);
    // Counts the pixels where the two scales disagree. Each small pixel is held against the mean
    // of its 2 by 2 block, in the lowest eight bits only. For x = 3, y = 1 that is index 19 of the
    // small picture against 70, 71, 102 and 103 of the large.
    int far = 0;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            int sum = 0;
            for (int dy = 0; dy < 2; ++dy)
                for (int dx = 0; dx < 2; ++dx)
                    sum += static_cast<int>(
                        two[static_cast<std::size_t>((2 * y + dy) * 32 + 2 * x + dx)] & 0xFF);
            if (std::abs(sum / 4 -
                         static_cast<int>(one[static_cast<std::size_t>(y * 16 + x)] & 0xFF)) > 96)
                ++far;
        }
    // Edges are smoothed differently at each scale, so up to seven of the 256 pixels may be off by
    // more than 96.
    EXPECT_LT(far, 8) << "the two scales draw the same picture";
    struct Row {
        const char* name;
        const char* body;
    } const broken[] = {{"empty", ""}, {"not a drawing", "<rect x='1' y='1'"}};
    for (const Row& row : broken) {
        SCOPED_TRACE(row.name);
        // Starts with contents, so that finding it empty shows that a failed call clears its
        // output.
        std::vector<std::uint32_t> pixels{1, 2, 3};
        EXPECT_FALSE(RenderToolbarPicture(row.body, true, face, 1, &pixels));
        EXPECT_TRUE(pixels.empty());
    }
}

namespace {

// Records what the open overflow menu shows, then chooses from it.
struct OverflowScript {
    std::vector<MenuInput::OpenItem> shown;
    UINT choose = 0;  // the entry clicked; 0 closes with Escape
    void operator()() {
        // Taken before anything is chosen, because choosing an entry can close the menu.
        shown = MenuInput::Items();
        if (choose != 0) MenuInput::ClickItem(choose);
        // A click on a greyed entry leaves the menu open, as Escape closes it.
        if (MenuInput::IsOpen()) MenuInput::PressKey(VK_ESCAPE);
    }
};

}  // namespace

// Narrows the frame until only the first button fits, works through the menu that holds the rest,
// then widens it again. The buttons keep their indexes and states while hidden.
TEST_F(ToolBarTest, ButtonsPastANarrowFrameGoIntoTheChevronMenu) {
    CRect first, last;
    bar.GetItemRect(0, &first);
    bar.GetItemRect(3, &last);
    EXPECT_TRUE(bar.GetChevronRect().IsRectEmpty()) << "wide enough for all";
    // Room for the first button and the chevron, not for the rest.
    CRect window, client;
    frame.GetWindowRect(&window);
    frame.GetClientRect(&client);
    // The bar needs a client width of first.right + 18. MoveWindow takes the outer width, so the
    // difference between the window and its client area is added.
    frame.MoveWindow(0, 0, first.right + 14 + 4 + (window.Width() - client.Width()), 300);
    frame.RecalcLayout();
    WinApp::PumpUntilIdle();
    EXPECT_FALSE(bar.IsButtonHidden(0));
    EXPECT_TRUE(bar.IsButtonHidden(2));
    EXPECT_TRUE(bar.IsButtonHidden(3));
    const CRect chevron = bar.GetChevronRect();
    ASSERT_FALSE(chevron.IsRectEmpty());
    CRect barClient;
    bar.GetClientRect(&barClient);
    EXPECT_EQ(chevron.right, barClient.right) << "at the bar's end";
    EXPECT_GE(chevron.left, first.right) << "the first button stays in view";

    frame.answers[kCurrent] = {0, -1};  // disabled
    frame.answers[kDegrees] = {1, 1};   // checked
    // Hidden buttons are updated too, and the menu entries below show the states set here.
    bar.OnUpdateCmdUI(&frame);
    struct Row {
        const char* name;
        UINT choose;
        std::vector<UINT> commands;
    } const rows[] = {
        {"an enabled entry sends its command", kDegrees, {kDegrees}},
        {"a disabled entry sends nothing", kCurrent, {}},
        {"Escape sends nothing", 0, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        frame.commands.clear();
        OverflowScript script;
        script.choose = row.choose;
        // Queued before the click, since the script has to run while the menu that the click opens
        // is up. It holds a reference to the local script, so the pump below must finish before
        // the row ends.
        WinApp::PostTask([&script] { script(); });
        InputSim::Click(&bar, chevron.CenterPoint());
        WinApp::PumpUntilIdle();
        // Indexes 1 to 3 do not fit, and with the separator at 1 left out, kCurrent and kDegrees
        // remain.
        ASSERT_EQ(script.shown.size(), 2u) << "the hidden buttons, separators left out";
        EXPECT_EQ(script.shown[0].id, kCurrent);
        EXPECT_EQ(script.shown[0].text, "Total current");
        EXPECT_FALSE(script.shown[0].enabled);
        EXPECT_EQ(script.shown[1].id, kDegrees);
        EXPECT_TRUE(script.shown[1].checked);
        EXPECT_EQ(frame.commands, row.commands);
    }
    // A click where a hidden button would be reaches nothing.
    frame.commands.clear();
    InputSim::Click(&bar, Centre(3));
    WinApp::PumpUntilIdle();
    EXPECT_TRUE(frame.commands.empty());

    // Wide again: everything shows and the chevron goes.
    frame.MoveWindow(0, 0, 500, 300);
    frame.RecalcLayout();
    WinApp::PumpUntilIdle();
    EXPECT_FALSE(bar.IsButtonHidden(3));
    EXPECT_TRUE(bar.GetChevronRect().IsRectEmpty());
}

// The program's cursors: each resource id answers itself, carries its hot
// spot (where its cross or lens centre is drawn), and shows on a window;
// the splitter and link keep their standard shapes, unknown ids the arrow.
TEST(ProgramCursors, ResourceIdsAnswerTheirDrawingsWithHotSpots) {
    ASSERT_TRUE(WinApp::EnsureStarted());
    // The answer is the cursor that CursorFromResource gives. The drawn flag tells whether a hot
    // spot is known for it, and the hot spot counts only when that is true.
    struct Row {
        const char* name;
        int resource;
        int answer;
        bool drawn;
        POINT hotSpot;
    } const rows[] = {
        {"zoom: the lens centre", 1075, 1075, true, {12, 12}},
        {"wire: the cross", 1131, 1131, true, {8, 8}},
        {"resistor", 1135, 1135, true, {8, 8}},
        {"inductor", 1136, 1136, true, {8, 8}},
        {"capacitor", 1137, 1137, true, {8, 8}},
        {"voltage source", 1138, 1138, true, {8, 8}},
        {"current source", 1139, 1139, true, {8, 8}},
        {"field block", 1015, 1015, true, {8, 8}},
        {"splitter", 1061, IDC_SIZEWE, false, {}},
        {"link", 1064, IDC_HAND, false, {}},
        {"just below the devices", 1134, IDC_ARROW, false, {}},
        {"just above the devices", 1140, IDC_ARROW, false, {}},
    };
    // A plain window is enough, as it only has to keep the cursor it is given.
    CWnd window;
    ASSERT_TRUE(window.CreateEx(0, kCustomWindowClass, "Cursor", WS_OVERLAPPED, CRect(0, 0, 50, 50),
                                nullptr, 0));
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const int answer = CursorFromResource(row.resource);
        EXPECT_EQ(answer, row.answer);
        // Starts outside any picture, so a call that reports success without filling in the point
        // is noticed.
        POINT hot{-1, -1};
        // Must be false for the standard shapes and the arrow, which have no drawing of the
        // program's own.
        EXPECT_EQ(GetCursorHotSpot(answer, &hot), row.drawn);
        if (row.drawn) {
            EXPECT_EQ(hot.x, row.hotSpot.x);
            EXPECT_EQ(hot.y, row.hotSpot.y);
        }
        // The window takes the translated answer and not the resource id; for 1061 and 1064 the
        // two differ.
        window.SetWindowCursor(answer);
        EXPECT_EQ(window.GetWindowCursor(), answer);
    }
    window.DestroyWindow();
}
