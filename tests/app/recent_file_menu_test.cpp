// The recent files in the main frame's File menu: one entry per file in
// place of the placeholder, a grayed placeholder for an empty list, and the
// rest of the menu untouched.

#include "app/recent_file_menu.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/recent_file_list.h"
#include "platform/registry/profile.h"
#include "platform/win/menu.h"
#include "platform/win/win_app.h"
#include "tests/app/scoped_env.h"
#include "tests/temp_dir.h"

namespace {

std::vector<std::string> Texts(CMenu& menu) {
    std::vector<std::string> texts;
    for (int i = 0; i < menu.GetMenuItemCount(); ++i)
        texts.push_back(menu.GetMenuString(static_cast<UINT>(i), MF_BYPOSITION));
    return texts;
}

TEST(RecentFileMenu, FilesReplaceThePlaceholderAndAnEmptyListGraysIt) {
    ASSERT_TRUE(WinApp::EnsureStarted());
    test_support::TempDir root;
    test_support::ScopedEnv env("CALVORA_REGISTRY_ROOT", root.Path().c_str());
    Profile profile("Norvelle", "Calvex");
    CRecentFileList list(profile);

    CMenu bar;
    ASSERT_TRUE(bar.LoadMenu(128));
    CMenu* file = bar.GetSubMenu(0);
    ASSERT_NE(file, nullptr);
    const int before = file->GetMenuItemCount();

    list.Add("/work/two.pbm");
    list.Add("/work/one.pbm");
    UpdateRecentFileMenu(*file, list, "/work");
    std::vector<std::string> texts = Texts(*file);
    ASSERT_EQ(file->GetMenuItemCount(), before + 1);
    const auto at = std::find(texts.begin(), texts.end(), "&1 one.pbm");
    ASSERT_NE(at, texts.end());
    EXPECT_EQ(*(at + 1), "&2 two.pbm");
    const int position = static_cast<int>(at - texts.begin());
    EXPECT_EQ(file->GetMenuItemID(position), kIdFileMruFirst);
    EXPECT_EQ(file->GetMenuItemID(position + 1), kIdFileMruFirst + 1);
    EXPECT_EQ(texts.back(), "E&xit");

    // Opening the menu again rebuilds rather than adds.
    UpdateRecentFileMenu(*file, list, "/work");
    EXPECT_EQ(Texts(*file), texts);

    list.Remove(0);
    list.Remove(0);
    UpdateRecentFileMenu(*file, list, "/work");
    EXPECT_EQ(file->GetMenuItemCount(), before);
    EXPECT_EQ(file->GetMenuString(kIdFileMruFirst, MF_BYCOMMAND), "Recent File");
    EXPECT_NE(file->GetMenuState(kIdFileMruFirst, MF_BYCOMMAND) & MF_GRAYED, 0u);

    // A program started from the root folder (a desktop's launcher) lists
    // a path as it is, leading "/" and all.
    list.Add("/home/u/coaxial.pbm");
    UpdateRecentFileMenu(*file, list, "/");
    EXPECT_EQ(file->GetMenuString(kIdFileMruFirst, MF_BYCOMMAND), "&1 /home/u/coaxial.pbm");
}

}  // namespace
