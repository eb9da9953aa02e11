// The two rules for folders in places others may reach: a private folder
// (sockets, a study's points) is the user's own and closed to everyone
// else; a working folder the user chose the place of is the user's own and
// written by nobody else. Each row is a folder as someone may have left it.

#include "platform/runtime_folder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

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

}  // namespace
