// The status bar: panes laid out from the right with the first one
// stretching, at the bottom of its frame.

#include "platform/win/status_bar.h"

#include <gtest/gtest.h>

#include "platform/win/menu.h"
#include "platform/win/win_app.h"

namespace {

// Builds a real frame window with a status bar inside it and checks where the bar and its panes
// lie, what they say and when they are greyed. Both tests follow the same order: start the
// application, create the frame, attach the bar, set the indicators, then lay the frame out before
// a rectangle or state is read. The first test reads positions and texts and repeats the
// measurement in a wider frame. The second lets idle time send state queries to the frame's
// OnCmdMsg and reads the result back from the panes. The frames are local variables, so
// PostNcDestroy does nothing and each test destroys its window itself.
TEST(StatusBar, PanesTakeTheirTextsWidthAndTheFirstStretches) {
    ASSERT_TRUE(WinApp::EnsureStarted());
    struct Frame : CFrameWindow {
        void PostNcDestroy() override {}
    } frame;
    ASSERT_TRUE(frame.CreateEx(0, kCustomWindowClass, "Frame", WS_OVERLAPPED, CRect(0, 0, 500, 300),
                               nullptr, 0));
    CStatusBar bar;
    ASSERT_TRUE(bar.Create(&frame));
    const UINT ids[] = {ID_SEPARATOR, 810, ID_SEPARATOR};  // 810: "deg"
    ASSERT_TRUE(bar.SetIndicators(ids, 3));
    // A count of zero is refused and leaves the three panes set above in place, which the checks
    // below rely on.
    EXPECT_FALSE(bar.SetIndicators(ids, 0));
    frame.RecalcLayout();

    CRect client, barRect;
    frame.GetClientRect(&client);
    bar.GetWindowRect(&barRect);
    frame.ScreenToClient(&barRect);
    EXPECT_EQ(barRect.bottom, client.bottom) << "the bar takes the bottom edge";
    EXPECT_EQ(barRect.Width(), client.Width());

    CRect first, second, third;
    bar.GetItemRect(0, &first);
    bar.GetItemRect(1, &second);
    bar.GetItemRect(2, &third);
    EXPECT_LT(first.right, second.left);
    EXPECT_LT(second.right, third.left);
    EXPECT_GT(first.Width(), second.Width()) << "the first pane takes the room left";
    EXPECT_FALSE(bar.GetPaneText(1).empty()) << "a pane shows its indicator text";
    EXPECT_EQ(bar.CommandToIndex(810), 1);
    EXPECT_EQ(bar.CommandToIndex(1), -1);
    EXPECT_TRUE(bar.SetPaneText(0, "Ready"));
    EXPECT_EQ(bar.GetPaneText(0), "Ready");
    EXPECT_FALSE(bar.SetPaneText(5, "x"));

    // A wider window widens the first pane only.
    frame.MoveWindow(0, 0, 700, 300);
    frame.RecalcLayout();
    CRect wider, secondAfter;
    bar.GetItemRect(0, &wider);
    bar.GetItemRect(1, &secondAfter);
    // The frame grows from 500 to 700, and pane 0 must take all 200 of it.
    EXPECT_EQ(wider.Width(), first.Width() + 200);
    EXPECT_EQ(secondAfter.Width(), second.Width());
    frame.DestroyWindow();
    WinApp::PumpUntilIdle();
}

TEST(StatusBar, IndicatorsShowWhatTheirHandlersSay) {
    ASSERT_TRUE(WinApp::EnsureStarted());
    // Pane 810 answers with a text, 811 is switched off, 812 nobody handles.
    struct Frame : CFrameWindow {
        bool OnCmdMsg(UINT id, int code, void* extra, void*) override {
            // Returning false is what marks pane 812 as unhandled. The same goes for the separator
            // pane, which must stay enabled all the same.
            if (code != CN_UPDATE_COMMAND_UI || (id != 810 && id != 811)) return false;
            auto* ui = static_cast<CCmdUI*>(extra);
            if (id == 810) ui->SetText("CAP");
            if (id == 811) ui->Enable(false);
            return true;
        }
        void PostNcDestroy() override {}
    } frame;
    ASSERT_TRUE(frame.CreateEx(0, kCustomWindowClass, "Frame", WS_OVERLAPPED | WS_VISIBLE,
                               CRect(0, 0, 500, 300), nullptr, 0));
    CStatusBar bar;
    ASSERT_TRUE(bar.Create(&frame));
    const UINT ids[] = {ID_SEPARATOR, 810, 811, 812};
    ASSERT_TRUE(bar.SetIndicators(ids, 4));
    frame.RecalcLayout();
    // The test never updates the bar itself, so the idle pass has to ask the frame about each
    // indicator.
    WinApp::RunIdle();
    EXPECT_EQ(bar.GetPaneText(1), "CAP");
    UINT id = 0, style = 0;
    int width = 0;
    bar.GetPaneInfo(2, id, style, width);
    EXPECT_NE(style & SBPS_DISABLED, 0u);
    bar.GetPaneInfo(3, id, style, width);
    EXPECT_NE(style & SBPS_DISABLED, 0u) << "nothing handles it";
    bar.GetPaneInfo(0, id, style, width);
    EXPECT_EQ(style & SBPS_DISABLED, 0u) << "the message pane is the program's";
    frame.DestroyWindow();
    WinApp::PumpUntilIdle();
}

}  // namespace
