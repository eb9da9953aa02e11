// Where the harmonics add-in finds its help book: the program's help folder
// first, then beside the module and in the help folders one and two levels
// above it, under the module's base name and the add-in's title, a book
// being its file or its folder of pages.

#include "addins/spectrel/spectrel_help.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/app/scoped_env.h"
#include "tests/temp_dir.h"

namespace {

namespace fs = std::filesystem;

TEST(SpectrelHelp, TheBookIsLookedForInItsOrder) {
    struct Row {
        const char* name;
        std::vector<std::string> made;  // folders, or files ending in ".chm"
        bool programHelp;               // $CALVORA_HELP_DIR names "program/help"
        std::string expected;           // relative to the folder; "" none
    } rows[] = {
        {"nowhere", {}, false, ""},
        {"the file beside the module", {"a/b/mod/Mod.chm"}, false, "a/b/mod/Mod.chm"},
        {"a folder of pages one level up, by base name",
         {"a/b/Help/mod", "a/b/Help/spectrel"},
         false,
         "a/b/Help/Mod.chm"},
        {"one level up, by title",
         {"a/b/Help/spectrel", "a/Help/mod"},
         false,
         "a/b/Help/Spectrel.chm"},
        {"two levels up the title before the base name",
         {"a/Help/mod", "a/Help/spectrel"},
         false,
         "a/Help/Spectrel.chm"},
        {"two levels up by base name", {"a/Help/mod"}, false, "a/Help/Mod.chm"},
        {"a help folder in lower case", {"a/help/spectrel"}, false, "a/help/Spectrel.chm"},
        {"an installed module's shared help",
         {"a/share/calvora/help/spectrel"},
         false,
         "a/share/calvora/help/Spectrel.chm"},
        {"the module's own help folders before the shared one",
         {"a/help/spectrel", "a/share/calvora/help/spectrel"},
         false,
         "a/help/Spectrel.chm"},
        {"the program's help folder first",
         {"a/b/mod/Mod.chm", "program/help/spectrel"},
         true,
         "program/help/Spectrel.chm"},
        {"the program's help folder without the book",
         {"a/b/mod/Mod.chm", "program/help"},
         true,
         "a/b/mod/Mod.chm"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        test_support::TempDir dir;
        fs::create_directories(dir.Path() / "a/b/mod");
        for (const std::string& made : row.made) {
            if (fs::path(made).extension() == ".chm") {
                fs::create_directories((dir.Path() / made).parent_path());
                dir.Make(made, "ITSF");
            } else {
                fs::create_directories(dir.Path() / made);
            }
        }
        const std::string program = dir.File("program/help");
        test_support::ScopedEnv help("CALVORA_HELP_DIR",
                                     row.programHelp ? program.c_str() : nullptr);
        const std::string found = FindSpectrelHelpFile(dir.File("a/b/mod"), "Mod", "Spectrel");
        if (row.expected.empty())
            EXPECT_EQ(found, "");
        else
            EXPECT_EQ(fs::weakly_canonical(found), fs::weakly_canonical(dir.Path() / row.expected));
    }
}

}  // namespace
