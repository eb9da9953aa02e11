// The interface locale chosen at start and the program's help-key filter.

#include "app/ui_locale.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "app/calvora_app.h"
#include "platform/win/wnd.h"

namespace {

// Two table-driven tests call ChooseUiLocale and the static PreTranslateMessage directly, with no
// program started. Each row is one case, and its name goes into the trace so that a failure tells
// which row broke.
TEST(UiLocale, ResourceLanguageThenUserThenSystem) {
    const std::set<std::string> installed = {"de_DE.UTF-8", "fr_FR.UTF-8", "en_US.UTF-8", "C"};
    const auto isInstalled = [&](const std::string& name) { return installed.count(name) != 0; };
    struct Row {
        const char* name;
        const char* resource;
        const char* user;
        const char* system;
        const char* chosen;
    };
    // User and system locales differ in every row, so the result shows which source won:
    // it_IT.UTF-8 is not in the installed set, so that row yields the system's de_DE.UTF-8.
    const Row rows[] = {
        {"a Russian resource module wins", "russian", "de_DE.UTF-8", "fr_FR.UTF-8", kRussianLocale},
        {"the user's own locale", "English", "de_DE.UTF-8", "fr_FR.UTF-8", "de_DE.UTF-8"},
        {"an English user takes the system's", "English", "en_US.UTF-8", "fr_FR.UTF-8",
         "fr_FR.UTF-8"},
        {"a bare en counts as English", "English", "en", "fr_FR.UTF-8", "fr_FR.UTF-8"},
        {"'enx' is not English", "English", "enx_XX", "fr_FR.UTF-8", "fr_FR.UTF-8"},
        {"not installed: the system's", "English", "it_IT.UTF-8", "de_DE.UTF-8", "de_DE.UTF-8"},
        {"no user locale: the system's", "English", "", "C", "C"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(ChooseUiLocale({row.resource, row.user, row.system, isInstalled}), row.chosen);
    }
}

TEST(HelpKeyFilter, OnlyTheFirstPlainPressOfF1IsConsumed) {
    // Bit 30 of a WM_KEYDOWN lParam is set when the key was already down, which marks auto-repeat;
    // the low word, 1 here, is the repeat count.
    constexpr LPARAM kRepeat = LPARAM{1} << 30;
    struct Row {
        const char* name;
        UINT message;
        WPARAM key;
        LPARAM flags;
        bool consumed;
    };
    const Row rows[] = {
        {"F1 pressed", WM_KEYDOWN, VK_F1, 1, true},
        {"F1 held (repeat)", WM_KEYDOWN, VK_F1, kRepeat | 1, false},
        {"F1 released", WM_KEYUP, VK_F1, 1, false},
        {"another key", WM_KEYDOWN, VK_F1 + 1, 1, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        MSG msg{nullptr, row.message, row.key, row.flags, {}};
        EXPECT_EQ(CCalvoraApp::PreTranslateMessage(&msg), row.consumed);
    }
    // A null message must be tolerated and counts as not consumed.
    EXPECT_FALSE(CCalvoraApp::PreTranslateMessage(nullptr));
}

}  // namespace
