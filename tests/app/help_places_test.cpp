// What the program says when it has no help to show: the folder used only
// when it opens as help, and message 6000 naming every place searched
// (never an empty name).

#include "app/help_places.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/help_store.h"
#include "tests/app/scoped_env.h"
#include "tests/temp_dir.h"

namespace {

using test_support::TempDir;

TEST(HelpPlaces, TheMessageNamesEveryPlaceSearchedAndAFolderIsUsedOnlyWhenItOpens) {
    TempDir dir;
    std::filesystem::create_directories(dir.Path() / "bin");
    std::filesystem::create_directories(dir.Path() / "help");
    // Four zero bytes make a context map with no records, which is enough for this folder to be
    // usable in the first row.
    dir.Make(std::string("help/") + kHelpMapFile, std::string(4, '\0'));
    const std::string archive = dir.Make("Calvex.help", "not a folder");
    const std::string exe = dir.File("bin/Calvex");
    const std::string nowhere = "/nonexistent/a/b/bin/Calvex";
    struct Row {
        const char* name;
        const char* variable;  // CALVORA_HELP_DIR, or null for unset
        std::string program;
        std::string usable;  // the folder used, empty for none
        std::vector<std::string> places;
    };
    // Without the variable the candidates come in a fixed order: help in the program's folder, in
    // its parent and in its grandparent, then share/calvora/help under the parent. For
    // /nonexistent/a/b/bin/Calvex that gives b/bin/help, b/help, a/help and b/share/calvora/help.
    // A set variable replaces the whole list, so its two rows find nothing although the help
    // folder near the program would open.
    const Row rows[] = {
        {"help beside the program", nullptr, exe, dir.File("help"),
         {dir.File("bin/help"), dir.File("help"), (dir.Path().parent_path() / "help").string(),
          dir.File("share/calvora/help")}},
        {"no help anywhere", nullptr, nowhere, "",
         {"/nonexistent/a/b/bin/help", "/nonexistent/a/b/help", "/nonexistent/a/help",
          "/nonexistent/a/b/share/calvora/help"}},
        {"the variable names a missing folder", "/nonexistent/help", exe, "",
         {"$CALVORA_HELP_DIR (/nonexistent/help)"}},
        {"the variable names a file", archive.c_str(), exe, "",
         {"$CALVORA_HELP_DIR (" + archive + ")"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        test_support::ScopedEnv variable("CALVORA_HELP_DIR", row.variable);
        EXPECT_EQ(UsableHelpFolder(row.program), row.usable);
        EXPECT_EQ(HelpPlacesSearched(row.program), row.places);
        // The text is asked for in the first row too, where a folder was found: it names the
        // places whatever the search gave.
        const std::string text = HelpMissingText(row.program);
        EXPECT_NE(text.find("could not be found"), std::string::npos) << text;
        for (const std::string& place : row.places)
            EXPECT_NE(text.find(place), std::string::npos) << place << " in " << text;
        // An empty name put in quotes would show as two quotes side by side.
        EXPECT_EQ(text.find("\"\""), std::string::npos) << text;
    }
}

}  // namespace
