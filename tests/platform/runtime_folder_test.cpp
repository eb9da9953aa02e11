// The two rules for folders in places others may reach: a private folder
// (sockets, a study's points) is the user's own and closed to everyone
// else; a working folder the user chose the place of is the user's own and
// written by nobody else. Each row is a folder as someone may have left it.

#include "platform/runtime_folder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "tests/app/scoped_env.h"
#include "tests/temp_dir.h"

namespace {

namespace fs = std::filesystem;

TEST(RuntimeFolderRules, PrivateAndOwnFoldersAsOthersMayHaveLeftThem) {
    struct Row {
        const char* name;
        mode_t mode;
        bool otherUser;  // chowned to another user (needs root)
        bool link;       // a link to a folder of the user's
        bool file;       // a file, not a folder
        bool isPrivate, isOwn;
        const char* reason;  // part of the private rule's reason
    } rows[] = {
        {"0700, the user's", 0700, false, false, false, true, true, ""},
        {"0755, the user's", 0755, false, false, false, false, true, "open to other users"},
        {"0750, the user's", 0750, false, false, false, false, true, "open to other users"},
        {"0775, the user's", 0775, false, false, false, false, false, "open to other users"},
        {"0777, the user's", 0777, false, false, false, false, false, "open to other users"},
        {"0703, the user's", 0703, false, false, false, false, false, "open to other users"},
        {"0700, another user's", 0700, true, false, false, false, false, "another user"},
        {"a link to a private folder", 0700, false, true, false, false, false, "not a folder"},
        {"a file", 0600, false, false, true, false, false, "not a folder"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        if (row.otherUser && ::geteuid() != 0) {
            ADD_FAILURE() << "this row needs root, to make another user's folder";
            continue;
        }
        const test_support::TempDir dir;
        fs::path path = dir.Path() / "f";
        if (row.file) {
            dir.Make("f", "x");
        } else {
            ASSERT_EQ(::mkdir(path.c_str(), 0700), 0);
            ASSERT_EQ(::chmod(path.c_str(), row.mode), 0);
        }
        if (row.otherUser) ASSERT_EQ(::chown(path.c_str(), 65534, 65534), 0);
        if (row.link) {
            const fs::path link = dir.Path() / "link";
            fs::create_symlink(path, link);
            path = link;
        }
        std::string why;
        EXPECT_EQ(RuntimeFolder::IsPrivateFolder(path.string(), &why), row.isPrivate);
        EXPECT_NE(why.find(row.reason), std::string::npos) << why;
        EXPECT_EQ(RuntimeFolder::IsOwnFolder(path.string(), &why), row.isOwn) << why;
        if (!row.isOwn) EXPECT_NE(why.find(path.string()), std::string::npos) << why;
    }
    EXPECT_FALSE(RuntimeFolder::IsPrivateFolder("/no/such/folder"));
    EXPECT_FALSE(RuntimeFolder::IsOwnFolder("/no/such/folder"));
}

std::string NoteText(const fs::path& note) {
    std::ifstream in(note);
    std::string line;
    std::getline(in, line);
    return line;
}

// Without XDG_RUNTIME_DIR the channel's folder is one no other user can make
// first: its name is drawn when it is made, and the user's own
// configuration folder keeps it. Each row is what another user, or time,
// may have done before the program starts; the program then still gets a
// private folder of the user's, the same one on every start while nothing
// disturbs it.
TEST(RuntimeFolderChannel, WithoutARuntimeFolderNoOtherUserCanTakeTheChannelsFirst) {
    enum class Before {
        Nothing,
        PredictableNameTaken,
        NotedFolderOpened,
        NotedFolderLinked,
        NotedFolderGone,
        NoteNamesAFolderElsewhere,
        NotedFolderOtherUsers
    };
    struct Row {
        const char* name;
        Before before;
        bool needsRoot;
        bool sameAsBefore;  // the folder of the start before is used again
    } rows[] = {
        {"a second start", Before::Nothing, false, true},
        {"another user made <tmp>/calvora-<uid> first, open to all", Before::PredictableNameTaken,
         true, true},
        {"the noted folder was opened to others", Before::NotedFolderOpened, false, false},
        {"a link stands in the noted folder's place", Before::NotedFolderLinked, false, false},
        {"the noted folder was cleaned away", Before::NotedFolderGone, false, false},
        {"the note names a folder outside the temporary folder", Before::NoteNamesAFolderElsewhere,
         false, false},
        {"the noted folder belongs to another user", Before::NotedFolderOtherUsers, true, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        if (row.needsRoot && ::geteuid() != 0) {
            ADD_FAILURE() << "this row needs root, to make another user's folder";
            continue;
        }
        const test_support::TempDir dir;
        const fs::path temp = dir.Path() / "tmp";
        const fs::path config = dir.Path() / "config";
        fs::create_directories(temp);
        test_support::ScopedEnv tmpdir("TMPDIR", temp.c_str());
        test_support::ScopedEnv configHome("XDG_CONFIG_HOME", config.c_str());
        test_support::ScopedEnv runtime("XDG_RUNTIME_DIR", nullptr);
        const fs::path note = config / "calvora" / "runtime-folder";

        std::string error;
        const std::string first = RuntimeFolder::ChannelFolder(&error);
        ASSERT_FALSE(first.empty()) << error;
        EXPECT_EQ(NoteText(note), first);
        const std::string predictable =
            (temp / ("calvora-" + std::to_string(::geteuid()))).string();
        EXPECT_NE(first, predictable);
        EXPECT_EQ(fs::path(first).parent_path(), temp);

        const fs::path elsewhere = dir.Path() / "elsewhere";
        switch (row.before) {
            case Before::Nothing:
                break;
            case Before::PredictableNameTaken:
                ASSERT_EQ(::mkdir(predictable.c_str(), 0777), 0);
                ASSERT_EQ(::chmod(predictable.c_str(), 0777), 0);
                ASSERT_EQ(::chown(predictable.c_str(), 65534, 65534), 0);
                break;
            case Before::NotedFolderOpened:
                ASSERT_EQ(::chmod(first.c_str(), 0777), 0);
                break;
            case Before::NotedFolderLinked:
                fs::remove(first);
                ASSERT_EQ(::mkdir(elsewhere.c_str(), 0700), 0);
                fs::create_directory_symlink(elsewhere, first);
                break;
            case Before::NotedFolderGone:
                fs::remove(first);
                break;
            case Before::NoteNamesAFolderElsewhere:
                ASSERT_EQ(::mkdir(elsewhere.c_str(), 0700), 0);
                std::ofstream(note) << elsewhere.string() << "\n";
                break;
            case Before::NotedFolderOtherUsers:
                ASSERT_EQ(::chown(first.c_str(), 65534, 65534), 0);
                break;
        }

        const std::string second = RuntimeFolder::ChannelFolder(&error);
        ASSERT_FALSE(second.empty()) << error;
        EXPECT_EQ(second == first, row.sameAsBefore) << first << " then " << second;
        std::string why;
        EXPECT_TRUE(RuntimeFolder::IsPrivateFolder(second, &why)) << why;
        EXPECT_EQ(fs::path(second).parent_path(), temp);
        EXPECT_EQ(NoteText(note), second);
        // The folder is found again as it is now.
        EXPECT_EQ(RuntimeFolder::ChannelFolder(&error), second);
    }
}

// The note decides where the program's sockets go: a configuration folder
// that others may write into is not trusted with it, and the program runs
// without the channel rather than put it where another chose.
TEST(RuntimeFolderChannel, AConfigurationFolderOthersMayWriteIsRefused) {
    const test_support::TempDir dir;
    const fs::path temp = dir.Path() / "tmp";
    const fs::path config = dir.Path() / "config";
    fs::create_directories(temp);
    fs::create_directories(config / "calvora");
    ASSERT_EQ(::chmod((config / "calvora").c_str(), 0777), 0);
    test_support::ScopedEnv tmpdir("TMPDIR", temp.c_str());
    test_support::ScopedEnv configHome("XDG_CONFIG_HOME", config.c_str());
    test_support::ScopedEnv runtime("XDG_RUNTIME_DIR", nullptr);
    std::string error;
    EXPECT_EQ(RuntimeFolder::ChannelFolder(&error), "");
    EXPECT_NE(error.find("open to other users"), std::string::npos) << error;
    EXPECT_TRUE(fs::is_empty(temp));
}

}  // namespace
