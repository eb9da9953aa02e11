// The program gives the result views its show bar's value box as their
// time-layer box, and takes it back when it ends.

#include <gtest/gtest.h>

#include <sstream>

#include "app/calvora_app.h"
#include "app/context_bars.h"
#include "app/main_frame.h"
#include "platform/message_box.h"
#include "platform/win/win_app.h"
#include "tests/app/scoped_env.h"
#include "tests/temp_dir.h"
#include "views/view_hooks.h"

namespace {

TEST(TimeLayerBoxHook, TheViewsReachTheShowBarsValueBoxWhileTheProgramRuns) {
    test_support::TempDir dir;
    test_support::ScopedEnv registryRoot{"CALVORA_REGISTRY_ROOT", dir.File("registry").c_str()};
    test_support::ScopedEnv help{"CALVORA_HELP_DIR", dir.Path().c_str()};
    test_support::ScopedEnv runtime{"XDG_RUNTIME_DIR", dir.Path().c_str()};
    ScopedMessageBoxPresenter responder{
        [](const std::string&, unsigned style) { return DefaultMessageBoxAnswer(style); }};
    std::ostringstream err;
    CCalvoraApp app;
    app.SetErrorStream(err);
    const char* argv[] = {"Calvex"};
    ASSERT_TRUE(app.InitInstance(1, argv)) << err.str();

    CShowBar* bar = CShowBar::Of(app.GetMainFrame());
    ASSERT_NE(bar, nullptr);
    const auto& hook = GetViewHooks().timeLayerBox;
    ASSERT_TRUE(static_cast<bool>(hook));
    EXPECT_EQ(hook(), &bar->GetValueBox());
    // The command the bar sends is the one the views take.
    EXPECT_EQ(kSetTimeLayerCommand, ContextBars::kSetValueCommand);

    app.GetMainFrame()->SendMessage(WM_CLOSE);
    WinApp::PumpUntilIdle();
    app.ExitInstance();
    EXPECT_FALSE(static_cast<bool>(GetViewHooks().timeLayerBox));
}

}  // namespace
