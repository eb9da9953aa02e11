/*
 * Exercises the solve dialog as plain state, without a window: its texts, progress bars, layouts,
 * elapsed time and stop requests. The tests build a dialog on a clock they move by hand, so the
 * 250 ms refresh interval can be checked to the millisecond without sleeping. Texts and positions
 * are read back by control id: 1005 and 1003 are the status line and its bar, 1092 and 1006 the
 * iteration lines, 1093 and 1004 their bars, and 1036 the elapsed time. The last test reads no
 * state back but records the calls the dialog makes to a display observer.
 */
#include "problem/solve_dialog.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <thread>
#include <vector>

namespace {

// A clock the test moves by hand (milliseconds).
struct FakeClock {
    std::uint32_t now = 5000;
    // The returned function points at this object, so the clock must outlive the dialog that calls
    // it. The tests declare the clock first for that reason.
    SolveDialog::Clock Get() {
        return [this] { return now; };
    }
};

TEST(SolveDialogTest, StartsInStageNineWithTheStatusLineLayout) {
    FakeClock clock;
    SolveDialog dialog("Solving demo", clock.Get());
    EXPECT_EQ(dialog.GetTitle(), "Solving demo");
    EXPECT_EQ(dialog.GetStage(), SolveDialog::kStageNone);
    // Pins the numeric value as well as the name, so renumbering the stages fails here.
    EXPECT_EQ(dialog.GetStage(), 9);
    EXPECT_EQ(dialog.GetLayout(), 0);
    EXPECT_EQ(dialog.GetPass(), 0);
    EXPECT_EQ(dialog.GetIteration(), 0);
    EXPECT_EQ(dialog.GetIterationTotal(), 0);
    EXPECT_EQ(dialog.GetElapsed(), 0);
    EXPECT_EQ(dialog.GetStatusText(), "");
    EXPECT_FALSE(dialog.IsStopRequested());
    EXPECT_TRUE(dialog.NoPendingStop());
    EXPECT_TRUE(dialog.IsVisible());
    EXPECT_TRUE(dialog.IsControlShown(1005));
    EXPECT_TRUE(dialog.IsControlShown(1003));
    EXPECT_FALSE(dialog.IsControlShown(1092));
    EXPECT_FALSE(dialog.IsControlShown(1006));
    EXPECT_FALSE(dialog.IsControlShown(1093));
    EXPECT_FALSE(dialog.IsControlShown(1004));
}

TEST(SolveDialogTest, ProgressIsClampedAndAnswersThePreviousPosition) {
    FakeClock clock;
    SolveDialog dialog({}, clock.Get());
    struct Row {
        const char* name;
        int percent;
        int bar;
        int previous;
        int shown;
    };
    // The rows share one dialog and depend on their order: `previous` is what the last row for the
    // same bar left behind. Setting 150 after 42 and 100 answers 100 and stays at 100, and -3 then
    // answers 100 and shows 0. Control 1005 is no bar, so setting it answers 0 and changes
    // nothing.
    const Row rows[] = {
        {"zero", 0, 1003, 0, 0},
        {"inside", 42, 1003, 0, 42},
        {"full", 100, 1003, 42, 100},
        {"above full", 150, 1003, 100, 100},
        {"just above full", 101, 1003, 100, 100},
        {"below zero", -3, 1003, 100, 0},
        {"first iteration bar", 60, 1093, 0, 60},
        {"second iteration bar", 70, 1004, 0, 70},
        {"not a bar", 50, 1005, 0, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(dialog.SetProgressPercent(row.percent, row.bar), row.previous);
        EXPECT_EQ(dialog.GetBarPosition(row.bar), row.shown);
    }
    // The rows for the other bars did not move this one, which still stands where the row below
    // zero left it.
    EXPECT_EQ(dialog.GetBarPosition(1003), 0);
    EXPECT_EQ(dialog.GetBarPosition(1093), 60);
}

TEST(SolveDialogTest, StatusLineIsThrottledButTheStatusTextIsAlwaysTheNewest) {
    FakeClock clock;
    SolveDialog dialog({}, clock.Get());
    struct Row {
        const char* name;
        std::uint32_t advance;  // ms since the previous row
        const char* text;
        const char* statusLine;  // what control 1005 shows afterwards
    };
    // The interval must be exceeded, not just reached. After the refresh at 0 ms, the calls at 100
    // and 250 ms leave the line alone and the one at 251 ms refreshes it. That refresh starts a
    // new interval, so "five" at the same instant is held back.
    const Row rows[] = {
        {"first call always refreshes", 0, "one", "one"},
        {"100 ms later", 100, "two", "one"},
        {"250 ms after the refresh", 150, "three", "one"},
        {"251 ms after the refresh", 1, "four", "four"},
        {"at once again", 0, "five", "four"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        clock.now += row.advance;
        dialog.SetStatusText(row.text);
        EXPECT_EQ(dialog.GetControlText(1005), row.statusLine);
        EXPECT_EQ(dialog.GetLineText(), row.statusLine);
        EXPECT_EQ(dialog.GetStatusText(), row.text);
    }
}

TEST(SolveDialogTest, StatusTextsAreFormattedAndCutToTheBuffer) {
    FakeClock clock;
    SolveDialog dialog({}, clock.Get());
    dialog.SetStatusText("Pass %d of %d: %s", {3, 7, "assembly"});
    EXPECT_EQ(dialog.GetStatusText(), "Pass 3 of 7: assembly");
    dialog.SetStatusText(SolveDialog::kElapsedFormatId, {12});
    EXPECT_EQ(dialog.GetStatusText(), "Elapsed time: 12 s");

    // 600 two-byte characters: cut to 510 bytes, never inside a character.
    std::string longText;
    for (int i = 0; i < 600; ++i) longText += "\xC3\xBC";
    dialog.SetStatusText("%s", {longText});
    EXPECT_EQ(dialog.GetStatusText().size(), 510u);
    EXPECT_EQ(dialog.GetStatusText(), longText.substr(0, 510));
    // The text keeps at most 511 bytes, so 513 bytes lose their last two. The two-byte characters
    // above stop at 510, since 255 of them fill 510 bytes and one more would need 512.
    std::string exact(511, 'x');
    dialog.SetStatusText("%s", {exact + "yz"});
    EXPECT_EQ(dialog.GetStatusText(), exact);
}

TEST(SolveDialogTest, IterationLinesComposeTheStatusText) {
    FakeClock clock;
    SolveDialog dialog({}, clock.Get());
    dialog.ShowIterationLines();
    EXPECT_EQ(dialog.GetLayout(), 1);
    EXPECT_FALSE(dialog.IsControlShown(1005));
    EXPECT_FALSE(dialog.IsControlShown(1003));
    for (int id : {1092, 1006, 1093, 1004}) EXPECT_TRUE(dialog.IsControlShown(id)) << id;

    dialog.FormatMessage(1092, "Outer step %d", {2});
    // The second iteration line is still empty, so no separator appears. Once both lines have text
    // they are joined by "; ".
    EXPECT_EQ(dialog.GetStatusText(), "Outer step 2");
    dialog.FormatMessage(1006, "residual %.1e", {0.00025});
    EXPECT_EQ(dialog.GetControlText(1006), "residual 2.5e-04");
    EXPECT_EQ(dialog.GetStatusText(), "Outer step 2; residual 2.5e-04");
    // The iteration lines are never throttled.
    dialog.SetLine(1092, "Outer step 3");
    dialog.SetLine(1006, "residual 1");
    EXPECT_EQ(dialog.GetControlText(1092), "Outer step 3");
    EXPECT_EQ(dialog.GetStatusText(), "Outer step 3; residual 1");

    dialog.ShowStatusLine();
    EXPECT_EQ(dialog.GetLayout(), 0);
    EXPECT_TRUE(dialog.IsControlShown(1005));
    EXPECT_FALSE(dialog.IsControlShown(1092));
}

// Unlike SetStatusText, a call to SetLine for control 1005 that comes too early is dropped
// altogether: the status text keeps the old value along with the control.
TEST(SolveDialogTest, StatusLineThroughSetLineIsThrottled) {
    FakeClock clock;
    SolveDialog dialog({}, clock.Get());
    dialog.SetLine(1005, "first");
    EXPECT_EQ(dialog.GetStatusText(), "first");
    clock.now += 10;
    dialog.SetLine(1005, "second");
    EXPECT_EQ(dialog.GetControlText(1005), "first");
    EXPECT_EQ(dialog.GetStatusText(), "first");
}

TEST(SolveDialogTest, ElapsedSecondsFollowTheClockInRefreshSteps) {
    FakeClock clock;
    clock.now = 0xFFFFFC00u;  // 1024 ms before the 32-bit clock wraps
    SolveDialog dialog({}, clock.Get());
    struct Row {
        const char* name;
        std::uint32_t advance;
        bool refreshed;
        int elapsed;
    };
    // The advances add up to 0, 250, 251, 999, 1250 and 2250 ms since creation. The clock wraps at
    // 1024 ms and reads 226 in the fifth row; unsigned subtraction from the start value still
    // gives 1250, hence 1 second. A call within the interval answers false and leaves the elapsed
    // value as it was.
    const Row rows[] = {
        {"first refresh at creation time", 0, true, 0},
        {"within the interval", 250, false, 0},
        {"just past the interval", 1, true, 0},
        {"first second not yet over", 748, true, 0},  // 999 ms
        {"one second, across the wrap", 251, true, 1},
        {"two seconds", 1000, true, 2},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        clock.now += row.advance;
        EXPECT_EQ(dialog.RefreshElapsed(), row.refreshed);
        EXPECT_EQ(dialog.GetElapsed(), row.elapsed);
    }
    EXPECT_EQ(dialog.GetControlText(1036), "Elapsed time: 2 s");
}

TEST(SolveDialogTest, StopRequestsAreTakenOnceAndTheAutomationStopSticks) {
    FakeClock clock;
    SolveDialog dialog({}, clock.Get());
    EXPECT_FALSE(dialog.TakeStopRequest());
    dialog.OnOK();
    EXPECT_FALSE(dialog.TakeStopRequest());

    dialog.OnCancel();
    EXPECT_FALSE(dialog.NoPendingStop());
    EXPECT_TRUE(dialog.TakeStopRequest());
    EXPECT_FALSE(dialog.TakeStopRequest());
    EXPECT_TRUE(dialog.NoPendingStop());
    EXPECT_FALSE(dialog.IsStopRequested());  // the button's request is not sticky

    // The request comes from another thread, as an automation client's may. Taking it uses up the
    // pending request once, but IsStopRequested stays true afterwards, unlike after OnCancel.
    std::thread automation([&] { dialog.RequestStop(); });
    automation.join();
    EXPECT_TRUE(dialog.IsStopRequested());
    EXPECT_TRUE(dialog.TakeStopRequest());
    EXPECT_FALSE(dialog.TakeStopRequest());
    EXPECT_TRUE(dialog.IsStopRequested());
}

struct Recorder : SolveDialogObserver {
    // The log belongs to the test and must outlive the dialog whose observer writes to it.
    std::vector<std::string>* log;
    explicit Recorder(std::vector<std::string>* l) : log(l) {}
    void OnControlText(int id, const std::string& text) override {
        log->push_back("text " + std::to_string(id) + " " + text);
    }
    void OnControlShown(int id, bool shown) override {
        log->push_back("show " + std::to_string(id) + (shown ? " on" : " off"));
    }
    void OnBarPosition(int id, int percent) override {
        log->push_back("bar " + std::to_string(id) + " " + std::to_string(percent));
    }
    void OnWindowShown(bool shown) override { log->push_back(shown ? "window on" : "window off"); }
    void OnPumpMessages() override { log->push_back("pump"); }
};

TEST(SolveDialogTest, TheDisplayObserverSeesEveryVisibleChange) {
    std::vector<std::string> log;
    // The factory applies to dialogs created from now on and keeps a reference to `log`. The
    // previous factory must therefore be put back before `log` goes out of scope.
    auto previous = SolveDialog::SetObserverFactory(
        [&log](SolveDialog&) { return std::make_unique<Recorder>(&log); });
    {
        FakeClock clock;
        SolveDialog dialog({}, clock.Get(), /*visible=*/false);
        EXPECT_FALSE(dialog.IsVisible());
        dialog.ShowWindowLocked(true);
        dialog.ShowWindowLocked(true);  // no change, no call
        EXPECT_TRUE(dialog.IsVisible());
        dialog.SetProgressPercent(30, SolveDialog::kStatusBar);
        EXPECT_TRUE(dialog.TakeStopRequest() == false);
        dialog.ShowWindowLocked(false);
    }
    SolveDialog::SetObserverFactory(previous);
    // Order and number both count. The window was asked to show twice but appears once, and the
    // elapsed time reads 0 s because the clock never moved.
    const std::vector<std::string> expected = {
        "window on", "pump", "text 1036 Elapsed time: 0 s", "bar 1003 30", "pump", "window off",
    };
    EXPECT_EQ(log, expected);
}

}  // namespace
