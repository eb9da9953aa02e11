// The Random and Linear iterators as the study program drives them:
// binding, rewinding, the sequence of values, the data texts, and the
// Random settings window through its messenger.

#include "study/random/random_iterator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "platform/message_box.h"
#include "platform/win/input_sim.h"
#include "platform/win/win_app.h"
#include "tests/temp_dir.h"

namespace {

// Drives two iterators through the calls their host makes and checks the values, saved texts and
// settings window that result. A parameter goes in through SetParam, IterSweep then rewinds and
// advances to the end, and LoadData and SaveData carry the Random points as text. The settings
// tests share a fixture that opens the editor with OnClick and connects a host to the messenger,
// so edits stay in a working copy until OK is clicked and the host accepts. Window messages have
// to be pumped after each click before its effect can be checked.
std::shared_ptr<AK::VarParameter> IterParameter(double min, double max, double step = 0) {
    auto p = std::make_shared<AK::VarParameter>();
    p->Description = "Gap";
    p->Min = min;
    p->Max = max;
    p->Step = step;
    return p;
}

// The host's loop: rewind, then advance and read until the end is told.
std::vector<double> IterSweep(AK::Iterator& iterator, int order = 0, int limit = 100) {
    // The limit ends the loop even if an iterator never reports its end, so a broken one gives a
    // wrong list instead of a hang.
    std::vector<double> values;
    iterator.Rewind();
    AK::ResultPoint point;
    point.Init(1);
    for (int i = 0; i < limit; ++i) {
        iterator.NextValue(point, nullptr);
        // A second, fresh point is filled by Value alone, which shows that reading the current
        // value agrees with what NextValue wrote and does not advance the iterator.
        AK::ResultPoint read;
        read.Init(1);
        iterator.Value(read);
        EXPECT_EQ(read.Param(order), point.Param(order));
        values.push_back(point.Param(order));
        // The end is asked for after the value is stored, because the last point is still a value
        // to hand out: points 0 and 1 give two entries, not one.
        if (iterator.EndIteration()) break;
    }
    return values;
}

TEST(RandomIterator, HandsOutEveryPointOnceThenWraps) {
    RandomIterator random;
    EXPECT_EQ(random.Name(), "Random");
    EXPECT_FALSE(random.Doubled());
    std::string value = "kept";
    EXPECT_TRUE(random.RequestInfo("ISBUTTON", value));
    EXPECT_FALSE(random.RequestInfo("ISEDIT", value));
    EXPECT_EQ(value, "kept");
    EXPECT_EQ(IterSweep(random), (std::vector<double>{0, 1})) << "unbound: points 0 and 1";

    std::string error = "kept";
    // False is not a refusal here: the checks below show that the binding took effect and moved
    // the points to 2 and 5. LinearIterator, in contrast, answers true when it accepts a
    // parameter.
    EXPECT_FALSE(random.SetParam(1, IterParameter(2, 5), error));
    EXPECT_EQ(error, "kept");
    EXPECT_EQ(random.Points().Item(1), 2);
    EXPECT_EQ(random.Points().Item(2), 5);
    EXPECT_TRUE(random.Points().Smooth());
    // The count of 4 includes both ends: 2 and 5 come from the range, and only the inner points
    // 3.5 and 4 are listed after the semicolon.
    std::string text = "Random 2 5 4 Linear 2 5 ;3.5;4;";
    ASSERT_TRUE(random.LoadData(text));
    // Order 1 matches the order given to SetParam above; the iterator writes its value to that
    // slot of the point.
    EXPECT_EQ(IterSweep(random, 1), (std::vector<double>{2, 3.5, 4, 5}));
    // After the end the next advance wraps to the first point.
    AK::ResultPoint point;
    point.Init(1);
    random.NextValue(point, nullptr);
    EXPECT_EQ(point.Param(1), 2);
    EXPECT_EQ(random.GetParam()->Description, "Gap");
    EXPECT_NE(random.GetParam(), random.GetParam()) << "a new copy each time";
}

TEST(RandomIterator, ANewRangeStretchesThePoints) {
    struct Row {
        const char* name;
        bool bound;
    } rows[] = {{"bound", true}, {"no parameter bound", false}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        RandomIterator random;
        std::string text = "Random 2 5 3 Smooth 2 5 ;3.5;";
        ASSERT_TRUE(random.LoadData(text));
        std::string error;
        if (row.bound) {
            // The answer is ignored on purpose, since Random returns false even for a binding it
            // takes.
            random.SetParam(0, IterParameter(0, 10), error);
        } else {
            random.Rewind(0, 10);
        }
        // Points keep their relative place: 3.5 lies (3.5 - 2) / (5 - 2) = 0.5 of the way along,
        // and half of 0 to 10 is 5. Item counts from 1, so Item(2) is the inner point.
        EXPECT_DOUBLE_EQ(random.Points().Item(2), 5) << "3.5 of 2-5 is 5 of 0-10";
        EXPECT_EQ(random.Points().Min(), 0);
        if (row.bound) {
            EXPECT_EQ(random.GetParam()->Max, 10);
        } else {
            EXPECT_EQ(random.GetParam(), nullptr);
        }
    }
}

TEST(RandomIterator, LoadDataRefusesWithoutChanging) {
    RandomIterator random;
    std::string good = "Random 0 1 3 Smooth 0 1 ;.25;";
    ASSERT_TRUE(random.LoadData(good));
    EXPECT_EQ(random.SaveData(), good);
    std::string lower = "random 0 1 2 Linear 0 1 ;";
    EXPECT_FALSE(random.LoadData(lower));
    // The count says 5 points, but the two ends and one listed point make 3. A right head with a
    // wrong body throws, while a wrong head, as above, only returns false.
    std::string bad = "Random 0 1 5 Smooth 0 1 ;.25;";
    EXPECT_THROW(random.LoadData(bad), AK::Error);
    // Compared after both failures, so neither the false answer nor the exception may leave
    // half-loaded points behind.
    EXPECT_EQ(random.SaveData(), good);
}

// The host's side of the settings dialog.
struct IterHost : AK::IteratorMessengerEvents {
    bool accept = true;
    std::vector<std::string> log;
    // The host answers through the reference: the edited points replace the live ones only if
    // change comes back true.
    void OK(bool& change) override {
        log.push_back("ok");
        change = accept;
    }
    void Cancel() override { log.push_back("cancel"); }
};

class RandomSettingsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        setenv("LC_ALL", "C", 1);
        ASSERT_TRUE(WinApp::EnsureStarted());
        std::string text = "Random 0 1 3 Smooth 0 1 ;.5;";
        ASSERT_TRUE(random.LoadData(text));
        // The host must be connected before a dialog opens on this messenger, or the OK and Cancel
        // events would not reach its log.
        messenger->Connect(host);
    }
    void TearDown() override {
        // Messages still queued are handled while the iterator, messenger and host exist; the
        // fixture's members are destroyed only after this.
        WinApp::PumpUntilIdle();
        unsetenv("LC_ALL");
    }
    // Clicks the centre of the button and pumps until idle, so the click has taken effect when
    // this returns. If the click closes the editor, pointers to it must not be used afterwards.
    void ClickIn(CWnd& button) {
        CRect r;
        button.GetClientRect(&r);
        InputSim::Click(&button, r.CenterPoint());
        WinApp::PumpUntilIdle();
    }
    RandomIterator random;
    std::shared_ptr<AK::IteratorMessenger> messenger = std::make_shared<AK::IteratorMessenger>();
    std::shared_ptr<IterHost> host = std::make_shared<IterHost>();
};

TEST_F(RandomSettingsTest, OkTakesTheEditedPointsOnlyWhenTheHostAgrees) {
    struct Row {
        const char* name;
        bool accept;
    } rows[] = {{"host agrees", true}, {"host refuses", false}};
    // Carries over between rows, because both work on the same iterator: 3 points become 5 when
    // the host agrees, and stay 5 when it refuses the 9 of the second row.
    int expected = 3;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        host->accept = row.accept;
        random.OnClick(messenger);
        WinApp::PumpUntilIdle();
        frmRandom* editor = random.Editor();
        ASSERT_NE(editor, nullptr);
        ASSERT_TRUE(editor->IsWindowVisible());
        ClickIn(editor->btnDivide);
        // Dividing adds one point for each gap, and n points have n - 1 gaps: 3 + 2 = 5, then 5 +
        // 4 = 9.
        const int divided = 2 * expected - 1;
        EXPECT_EQ(editor->WorkingCopy().Count(), divided);
        EXPECT_EQ(random.Points().Count(), expected) << "the live points wait for OK";
        ClickIn(editor->btnOK);
        // The window closes on OK whatever the host answers; a refusal drops the edits and does
        // not keep the editor open.
        EXPECT_EQ(random.Editor(), nullptr);
        if (row.accept) expected = divided;
        EXPECT_EQ(random.Points().Count(), expected);
    }
    EXPECT_EQ(host->log, (std::vector<std::string>{"ok", "ok"}));
}

TEST_F(RandomSettingsTest, CancelLeavesTheLivePoints) {
    random.OnClick(messenger);
    WinApp::PumpUntilIdle();
    ASSERT_NE(random.Editor(), nullptr);
    ClickIn(random.Editor()->btnClear);
    ClickIn(random.Editor()->btnCancel);
    EXPECT_EQ(random.Editor(), nullptr);
    EXPECT_EQ(random.SaveData(), "Random 0 1 3 Smooth 0 1 ;.5;");
    EXPECT_EQ(host->log, std::vector<std::string>{"cancel"});
}

TEST(LinearIterator, StepsAndRefusesABadStep) {
    LinearIterator linear;
    EXPECT_EQ(linear.Name(), "Linear");
    EXPECT_EQ(linear.SaveData(), "");
    std::string error;
    ASSERT_TRUE(linear.SetParam(0, IterParameter(0, 1, 0.25), error)) << error;
    EXPECT_EQ(IterSweep(linear), (std::vector<double>{0, 0.25, 0.5, 0.75, 1}));
    ASSERT_TRUE(linear.SetParam(1, IterParameter(0, 1, 0.3), error));
    // The steps give 0, 0.3, 0.6 and 0.9; the next, 1.2, would pass the maximum, so the sweep ends
    // without handing out 1.
    const std::vector<double> thirds = IterSweep(linear, 1);
    ASSERT_EQ(thirds.size(), 4u);
    EXPECT_DOUBLE_EQ(thirds[3], 0.9);
    struct Row {
        const char* name;
        double step;
    } rows[] = {{"zero", 0}, {"negative", -0.1}, {"not a number", NAN}, {"infinite", INFINITY}};
    // Not a number needs its own row because it compares false with everything, so a plain test
    // for a step of zero or less would let it through.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        error.clear();
        EXPECT_FALSE(linear.SetParam(1, IterParameter(0, 1, row.step), error));
        EXPECT_FALSE(error.empty());
        EXPECT_EQ(linear.GetParam()->Step, 0.3) << "the refused binding changes nothing";
    }
    // A new range at rewind keeps the step.
    linear.Rewind(0, 0.6);
    EXPECT_EQ(linear.GetParam()->Max, 0.6);
    std::string empty, other = "x";
    EXPECT_TRUE(linear.LoadData(empty));
    EXPECT_FALSE(linear.LoadData(other));
}

}  // namespace

namespace {

TEST_F(RandomSettingsTest, TheWindowTakesInputWhileTheHostWaitsDisabled) {
    // The host disables its main window while the settings are open.
    Forms::Form host("Study", 6000, 4000);
    ASSERT_TRUE(host.Show());
    WinApp::SetMainWindow(host.m_hWnd);
    host.EnableWindow(false);
    random.OnClick(messenger);
    WinApp::PumpUntilIdle();
    ASSERT_NE(random.Editor(), nullptr);
    // The editor is owned by the main window, not a child of it, which is why it can stay enabled
    // while its owner is disabled. This host is the local form and hides the fixture's member of
    // the same name.
    EXPECT_EQ(random.Editor()->GetOwner(), &host);
    EXPECT_TRUE(random.Editor()->IsWindowEnabled());
    ClickIn(random.Editor()->btnDivide);
    EXPECT_EQ(random.Editor()->WorkingCopy().Count(), 5);
    // Help with no help folder installed tells so and changes nothing: the
    // help folder named is an empty one of the test's own.
    std::vector<std::string> messages;
    {
        test_support::TempDir noHelp;
        const char* const saved = std::getenv("CALVORA_HELP_DIR");
        // The text is copied before setenv, which may invalidate the pointer getenv returned.
        // After that, saved serves only to tell an unset variable from a set one.
        const std::string savedHelp = saved != nullptr ? saved : "";
        setenv("CALVORA_HELP_DIR", noHelp.Path().c_str(), 1);
        // Answers the message box in code; a real one would wait for a user and stall the test.
        ScopedMessageBoxPresenter boxes([&](const std::string& text, unsigned) {
            messages.push_back(text);
            return kIdOk;
        });
        ClickIn(random.Editor()->btnHelp);
        if (saved != nullptr)
            setenv("CALVORA_HELP_DIR", savedHelp.c_str(), 1);
        else
            unsetenv("CALVORA_HELP_DIR");
    }
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].find("RandomIterator.htm"), std::string::npos);
    ClickIn(random.Editor()->btnCancel);
    EXPECT_EQ(random.Points().Count(), 3);
    // The form is a local, so the program must stop naming it as main window before it is unloaded
    // and destroyed.
    WinApp::SetMainWindow(nullptr);
    host.EnableWindow(true);
    host.Unload();
}

}  // namespace
