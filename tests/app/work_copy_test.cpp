// Where a problem can be solved, and the user's copy of one that cannot:
// what stops a solve in place is named, and the copy takes the problem's
// model, data and results with it, names below the problem's folder kept
// relative and others brought beside it.

#include "app/work_copy.h"

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pwd.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "platform/file.h"
#include "platform/temporary_file.h"
#include "problem/problem_doc.h"
#include "tests/app/scoped_env.h"
#include "tests/temp_dir.h"

namespace {

namespace fs = std::filesystem;

const std::string kWorkCopyExample = std::string(CALVORA_FIXTURES_DIR) + "/../../examples/coaxial";

// The coaxial example in `folder`, its model moved to `modelPath` (the
// problem then names it there).
void PlaceCoaxialExample(const fs::path& folder, const fs::path& modelPath = {}) {
    fs::create_directories(folder);
    for (const char* name : {"coaxial.pbm", "coaxial.mod", "coaxial.des"})
        fs::copy_file(kWorkCopyExample + "/" + name, folder / name);
    if (modelPath.empty()) return;
    fs::create_directories(modelPath.parent_path());
    fs::rename(folder / "coaxial.mod", modelPath);
    CProblemDoc problem;
    problem.MakeScratch();
    {
        CFile in((folder / "coaxial.pbm").string(), CFile::modeRead);
        problem.ReadProblemFile(in, (folder / "coaxial.pbm").string());
    }
    problem.m_szFile[kSlotModel].Assign(modelPath.string());
    CFile out((folder / "coaxial.pbm").string(), CFile::modeCreate | CFile::modeWrite);
    problem.WriteProblemFile(out, (folder / "coaxial.pbm").string());
    out.Close();
}

// The names a problem file holds, absolute.
std::string StoredNameOf(const fs::path& problemPath, int slot) {
    CProblemDoc problem;
    problem.MakeScratch();
    CFile in(problemPath.string(), CFile::modeRead);
    problem.ReadProblemFile(in, problemPath.string());
    return fs::path(problem.m_szFile[slot].str()).lexically_normal().string();
}

TEST(WorkCopy, WhatStopsASolveInPlaceIsNamed) {
    struct Row {
        const char* name;
        std::function<void(const fs::path& folder)> arrange;  // on the example's folder
        bool inPlace;
        const char* blocker;    // relative to the folder, or "." for the folder itself
        bool superUserCanTell;  // access(2) says no to the super-user too
    };
    const auto mode = [](const fs::path& path, fs::perms perms) {
        fs::permissions(path, perms, fs::perm_options::replace);
    };
    const Row rows[] = {
        {"a folder of the user's", [](const fs::path&) {}, true, "", true},
        {"the results' name held by a folder",
         [](const fs::path& f) { fs::create_directory(f / "coaxial.res"); }, false, "coaxial.res",
         true},
        {"the results' name a link (to a folder, even): it is replaced, never followed",
         [](const fs::path& f) {
             fs::create_directory(f / "elsewhere");
             fs::create_symlink(f / "elsewhere", f / "coaxial.res");
         },
         true, "", true},
        {"the model's name held by a folder",
         [](const fs::path& f) {
             fs::remove(f / "coaxial.mod");
             fs::create_directory(f / "coaxial.mod");
         },
         false, "coaxial.mod", true},
        {"a folder the user may only read",
         [mode](const fs::path& f) {
             mode(f, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                         fs::perms::others_read);
         },
         false, ".", false},
        {"a model the user may only read",
         [mode](const fs::path& f) { mode(f / "coaxial.mod", fs::perms::owner_read); }, false,
         "coaxial.mod", false},
        {"a problem that does not read: its opening says why",
         [](const fs::path& f) { std::ofstream(f / "coaxial.pbm") << "not a problem"; }, true, "",
         true},
    };
    const bool superUser = ::geteuid() == 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        if (superUser && !row.superUserCanTell) {
            // access(2) grants the super-user what the mode denies others.
            continue;
        }
        test_support::TempDir dir;
        const fs::path folder = dir.Path() / "coaxial";
        PlaceCoaxialExample(folder);
        row.arrange(folder);
        std::string blocker;
        EXPECT_EQ(CanSolveInPlace((folder / "coaxial.pbm").string(), &blocker), row.inPlace);
        const std::string expected = std::string(row.blocker) == "."
                                         ? folder.string()
                                         : (row.inPlace ? "" : (folder / row.blocker).string());
        EXPECT_EQ(blocker, expected);
        fs::permissions(folder, fs::perms::owner_all, fs::perm_options::add);
    }
}

TEST(WorkCopy, TheCopyTakesWhatTheProblemNamesAndIsTheUsers) {
    test_support::TempDir dir;
    test_support::ScopedEnv home{"HOME", (dir.Path() / "home").c_str()};
    // The example's model lies outside the problem's folder.
    const fs::path shipped = dir.Path() / "shipped" / "coaxial";
    const fs::path sharedModel = dir.Path() / "shipped" / "models" / "coaxial.mod";
    PlaceCoaxialExample(shipped, sharedModel);
    std::ofstream(shipped / "coaxial.res") << "results";
    fs::permissions(shipped / "coaxial.des", fs::perms::owner_read | fs::perms::group_read,
                    fs::perm_options::replace);

    const std::string folder = DefaultWorkCopyFolder((shipped / "coaxial.pbm").string());
    EXPECT_EQ(folder, (dir.Path() / "home" / "Calvora" / "coaxial").string());
    std::string copy, error;
    bool reused = true;
    ASSERT_TRUE(MakeWorkCopy((shipped / "coaxial.pbm").string(), folder, &copy, &reused, &error))
        << error;
    EXPECT_FALSE(reused);
    const fs::path made(folder);
    EXPECT_EQ(copy, (made / "coaxial.pbm").string());
    // Data below the problem's folder keeps its place; the model from
    // elsewhere is brought beside the problem and named there.
    EXPECT_EQ(StoredNameOf(copy, kSlotData1), (made / "coaxial.des").string());
    EXPECT_EQ(StoredNameOf(copy, kSlotModel), (made / "coaxial.mod").string());
    EXPECT_EQ(StoredNameOf(shipped / "coaxial.pbm", kSlotModel), sharedModel.string())
        << "the original is left as it was";
    EXPECT_EQ(fs::file_size(made / "coaxial.mod"), fs::file_size(sharedModel));
    EXPECT_TRUE(fs::is_regular_file(made / "coaxial.res"));
    // The copies are the user's to write, whatever the originals' modes.
    const fs::perms dataPerms = fs::status(made / "coaxial.des").permissions();
    EXPECT_NE(dataPerms & fs::perms::owner_write, fs::perms::none);
    EXPECT_TRUE(CanSolveInPlace(copy));

    // A second opening finds the user's copy and keeps it as it is.
    std::ofstream(made / "coaxial.res") << "the user's own results";
    std::string again;
    ASSERT_TRUE(MakeWorkCopy((shipped / "coaxial.pbm").string(), folder, &again, &reused, &error));
    EXPECT_TRUE(reused);
    EXPECT_EQ(again, copy);
    std::ifstream kept(made / "coaxial.res");
    std::string text;
    std::getline(kept, text);
    EXPECT_EQ(text, "the user's own results");

    // A folder that cannot be made (a file stands in its way) is refused
    // with the path, and nothing is claimed.
    std::ofstream(dir.Path() / "blocked") << "a file";
    std::string none;
    error.clear();
    EXPECT_FALSE(MakeWorkCopy((shipped / "coaxial.pbm").string(),
                              (dir.Path() / "blocked" / "coaxial").string(), &none, &reused,
                              &error));
    EXPECT_TRUE(none.empty());
    EXPECT_NE(error.find("blocked"), std::string::npos) << error;
}

std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A problem `name` in `folder` with the coaxial example's model and data
// (the data marked with `mark`, so that two problems' data tell apart),
// naming them by `model` and `data` (relative to the folder or absolute).
fs::path PlaceMarkedProblem(const fs::path& folder, const std::string& name,
                            const std::string& mark, const fs::path& model = "coaxial.mod",
                            const fs::path& data = "coaxial.des") {
    fs::create_directories(folder);
    const fs::path modelPath = model.is_absolute() ? model : folder / model;
    const fs::path dataPath = data.is_absolute() ? data : folder / data;
    fs::create_directories(modelPath.parent_path());
    fs::create_directories(dataPath.parent_path());
    if (!fs::exists(modelPath)) fs::copy_file(kWorkCopyExample + "/coaxial.mod", modelPath);
    if (!fs::exists(dataPath)) {
        fs::copy_file(kWorkCopyExample + "/coaxial.des", dataPath);
        std::ofstream(dataPath, std::ios::app | std::ios::binary) << mark;
    }
    const fs::path problemPath = folder / name;
    CProblemDoc problem;
    problem.MakeScratch();
    {
        CFile in(kWorkCopyExample + "/coaxial.pbm", CFile::modeRead);
        problem.ReadProblemFile(in, kWorkCopyExample + "/coaxial.pbm");
    }
    problem.m_szFile[kSlotModel].Assign(modelPath.string());
    problem.m_szFile[kSlotData1].Assign(dataPath.string());
    CFile out(problemPath.string(), CFile::modeCreate | CFile::modeWrite);
    problem.WriteProblemFile(out, problemPath.string());
    out.Close();
    return problemPath;
}

// The copy of `problem` MakeWorkCopy gives in the user's folder.
struct Copied {
    fs::path path;
    bool reused = false;
};
Copied CopyOf(const fs::path& problem) {
    Copied copied;
    std::string path, error;
    EXPECT_TRUE(MakeWorkCopy(problem.string(), DefaultWorkCopyFolder(problem.string()), &path,
                             &copied.reused, &error))
        << error;
    copied.path = path;
    return copied;
}

// Problems of different origins whose folders and files have the same
// names never share a copy: the second gets "<folder>-2" with its own
// data, the third, whose model and data names the first two copies hold,
// "<folder>-3"; each original opened again opens its own copy with the
// user's edits. A second problem of the first original's folder naming the
// same data shares its copy, as the originals share the file.
TEST(WorkCopy, ACopyIsNeverTakenForAnotherOriginsProblem) {
    test_support::TempDir dir;
    test_support::ScopedEnv home{"HOME", (dir.Path() / "home").c_str()};
    const fs::path shipped =
        PlaceMarkedProblem(dir.Path() / "shipped" / "coaxial", "coaxial.pbm", "shipped");
    const fs::path theirs =
        PlaceMarkedProblem(dir.Path() / "theirs" / "coaxial", "coaxial.pbm", "theirs");
    const fs::path other =
        PlaceMarkedProblem(dir.Path() / "other" / "coaxial", "p2.pbm", "other");
    const fs::path sibling =
        PlaceMarkedProblem(dir.Path() / "shipped" / "coaxial", "sibling.pbm", "unused");
    const fs::path calvora = dir.Path() / "home" / "Calvora";

    const Copied first = CopyOf(shipped);
    EXPECT_EQ(first.path, calvora / "coaxial" / "coaxial.pbm");
    EXPECT_FALSE(first.reused);
    // The user edits their copy's data.
    const fs::path firstData = StoredNameOf(first.path, kSlotData1);
    std::ofstream(firstData, std::ios::app | std::ios::binary) << " and the user's edits";
    const std::string edited = ReadAll(firstData);

    struct Row {
        const char* name;
        fs::path original;
        fs::path copy;
        bool reused;
        std::string data;  // what the copy's data holds
    };
    const Row rows[] = {
        {"another origin, the same folder and file names", theirs,
         calvora / "coaxial-2" / "coaxial.pbm", false, ReadAll(theirs.parent_path() / "coaxial.des")},
        {"another origin whose files the first copies hold", other,
         calvora / "coaxial-3" / "p2.pbm", false, ReadAll(other.parent_path() / "coaxial.des")},
        {"the first original again: the user's copy", shipped, first.path, true, edited},
        {"the second original again", theirs, calvora / "coaxial-2" / "coaxial.pbm", true,
         ReadAll(theirs.parent_path() / "coaxial.des")},
        {"the third original again", other, calvora / "coaxial-3" / "p2.pbm", true,
         ReadAll(other.parent_path() / "coaxial.des")},
        {"a problem beside the first naming its data", sibling,
         calvora / "coaxial" / "sibling.pbm", false, edited},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const Copied copied = CopyOf(row.original);
        EXPECT_EQ(copied.path, row.copy);
        EXPECT_EQ(copied.reused, row.reused);
        const fs::path data = StoredNameOf(copied.path, kSlotData1);
        EXPECT_EQ(data.parent_path(), row.copy.parent_path());
        EXPECT_EQ(ReadAll(data), row.data);
        const fs::path model = StoredNameOf(copied.path, kSlotModel);
        EXPECT_EQ(model.parent_path(), row.copy.parent_path());
    }
    EXPECT_EQ(ReadAll(firstData), edited) << "the user's edits are never overwritten";
}

// Copies made before copies recorded their origin: one that still holds
// its originals' very bytes is taken as theirs (and recorded); one whose
// files differ (the user edited them, or they are of another problem) is
// left alone and the problem gets a folder of its own. A record that is
// not this program's tells nothing.
TEST(WorkCopy, AnUnrecordedCopyIsTakenOnlyWhenItHoldsTheOriginalsBytes) {
    struct Row {
        const char* name;
        std::function<void(const fs::path& folder)> alter;  // on the unrecorded copy
        const char* folder;
        bool reused;
    };
    const Row rows[] = {
        {"the same bytes", [](const fs::path&) {}, "coaxial", true},
        {"its data edited",
         [](const fs::path& f) {
             std::ofstream(f / "coaxial.des", std::ios::app | std::ios::binary) << " edited";
         },
         "coaxial-2", false},
        {"its model the only file there",
         [](const fs::path& f) {
             fs::remove(f / "coaxial.pbm");
             fs::remove(f / "coaxial.des");
             std::ofstream(f / "coaxial.mod", std::ios::app | std::ios::binary) << " edited";
         },
         "coaxial-2", false},
        {"a record that is not this program's, over edited data",
         [](const fs::path& f) {
             std::ofstream(f / "coaxial.des", std::ios::app | std::ios::binary) << " edited";
             std::ofstream(f / ".calvora-origins") << "something else\ncoaxial.des\t"
                                                   << (f.parent_path().parent_path().parent_path() /
                                                       "shipped" / "coaxial" / "coaxial.des")
                                                          .string();
         },
         "coaxial-2", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        test_support::TempDir dir;
        test_support::ScopedEnv home{"HOME", (dir.Path() / "home").c_str()};
        const fs::path shipped = dir.Path() / "shipped" / "coaxial";
        PlaceCoaxialExample(shipped);
        const fs::path earlier = dir.Path() / "home" / "Calvora" / "coaxial";
        PlaceCoaxialExample(earlier);
        row.alter(earlier);
        const std::map<std::string, std::string> before = [&] {
            std::map<std::string, std::string> files;
            for (const auto& entry : fs::directory_iterator(earlier))
                if (entry.path().filename() != ".calvora-origins")
                    files[entry.path().filename().string()] = ReadAll(entry.path());
            return files;
        }();
        const Copied copied = CopyOf(shipped / "coaxial.pbm");
        EXPECT_EQ(copied.path, dir.Path() / "home" / "Calvora" / row.folder / "coaxial.pbm");
        EXPECT_EQ(copied.reused, row.reused);
        for (const auto& [name, bytes] : before) {
            SCOPED_TRACE(name);
            EXPECT_EQ(ReadAll(earlier / name), bytes) << "the earlier copy is left as it was";
        }
        // Once recorded, the same original opens the same copy.
        const Copied again = CopyOf(shipped / "coaxial.pbm");
        EXPECT_EQ(again.path, copied.path);
        EXPECT_TRUE(again.reused);
    }
}

// Only a folder the user owns and nobody else may write, with a record of
// the same kind, is the user's copy folder. The earlier copy below holds
// the original's very bytes and a record naming it as their origin, as the
// user's own copy would; made another's (in a shared folder ~/Calvora
// links to), writable by others, a link, or with a record that is not the
// user's or larger than any real one, it is passed over: the problem gets
// "coaxial-2", and the folder is left as it was. A record refused says why
// on standard error.
TEST(WorkCopy, OnlyTheUsersOwnPrivateFolderIsTheirCopy) {
    const bool root = ::geteuid() == 0;
    struct Row {
        const char* name;
        std::function<void(const fs::path& folder)> alter;  // on the earlier copy
        bool needsRoot;                                     // to make something another user's
        const char* folder;                                 // the copy's
        const char* said;                                   // on standard error, when not empty
    };
    const auto chmodTo = [](const fs::path& path, fs::perms perms) {
        fs::permissions(path, perms, fs::perm_options::replace);
    };
    const Row rows[] = {
        {"the user's own folder", [](const fs::path&) {}, false, "coaxial", ""},
        {"another user's folder in a shared folder ~/Calvora links to",
         [](const fs::path& f) {
             for (const auto& entry : fs::recursive_directory_iterator(f))
                 EXPECT_EQ(::lchown(entry.path().c_str(), 65534, 65534), 0);
             EXPECT_EQ(::lchown(f.c_str(), 65534, 65534), 0);
         },
         true, "coaxial-2", ""},
        {"the user's folder that others may write",
         [&](const fs::path& f) { chmodTo(f, fs::perms::all); }, false, "coaxial-2", ""},
        {"the user's folder that its group may write",
         [&](const fs::path& f) { chmodTo(f, fs::perms::owner_all | fs::perms::group_all); }, false,
         "coaxial-2", ""},
        {"a record others may write",
         [&](const fs::path& f) {
             chmodTo(f / ".calvora-origins",
                     fs::perms::owner_read | fs::perms::owner_write | fs::perms::others_write);
         },
         false, "coaxial-2", "not a file of this user's that nobody else may write"},
        {"a record that is a link to a record elsewhere",
         [](const fs::path& f) {
             fs::rename(f / ".calvora-origins", f.parent_path() / "record");
             fs::create_symlink(f.parent_path() / "record", f / ".calvora-origins");
         },
         false, "coaxial-2", ".calvora-origins: "},
        {"another user's record in the user's folder",
         [](const fs::path& f) {
             EXPECT_EQ(::lchown((f / ".calvora-origins").c_str(), 65534, 65534), 0);
         },
         true, "coaxial-2", "not a file of this user's that nobody else may write"},
        {"a record larger than any real one",
         [](const fs::path& f) { fs::resize_file(f / ".calvora-origins", 200u << 20); }, false,
         "coaxial-2", "more than any record of copies holds: taken as damaged"},
        {"a link to a folder of the user's",
         [](const fs::path& f) {
             fs::rename(f, f.parent_path() / "elsewhere");
             fs::create_directory_symlink(f.parent_path() / "elsewhere", f);
         },
         false, "coaxial-2", ""},
    };
    bool skipped = false;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        if (row.needsRoot && !root) {
            skipped = true;
            continue;
        }
        test_support::TempDir dir;
        test_support::ScopedEnv home{"HOME", (dir.Path() / "home").c_str()};
        const fs::path shipped = dir.Path() / "shipped" / "coaxial";
        PlaceCoaxialExample(shipped);
        // ~/Calvora is a link to a folder everybody may write (sticky, as
        // /tmp), where the earlier copy lies.
        const fs::path shared = dir.Path() / "shared";
        fs::create_directories(shared);
        fs::permissions(shared, fs::perms::all | fs::perms::sticky_bit, fs::perm_options::replace);
        fs::create_directories(dir.Path() / "home");
        fs::create_directory_symlink(shared, dir.Path() / "home" / "Calvora");
        // The user's earlier copy, recorded as theirs.
        const Copied first = CopyOf(shipped / "coaxial.pbm");
        const fs::path earlier = shared / "coaxial";
        ASSERT_EQ(first.path, dir.Path() / "home" / "Calvora" / "coaxial" / "coaxial.pbm");
        row.alter(earlier);
        std::map<std::string, std::string> before;
        for (const auto& entry : fs::directory_iterator(earlier))
            if (entry.path().filename() != ".calvora-origins")
                before[entry.path().filename().string()] = ReadAll(entry.path());

        testing::internal::CaptureStderr();
        const Copied copied = CopyOf(shipped / "coaxial.pbm");
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_EQ(copied.path, dir.Path() / "home" / "Calvora" / row.folder / "coaxial.pbm");
        EXPECT_EQ(copied.reused, std::string(row.folder) == "coaxial");
        EXPECT_EQ(ReadAll(copied.path), ReadAll(shipped / "coaxial.pbm"));
        if (*row.said != '\0') {
            EXPECT_NE(said.find(row.said), std::string::npos) << said;
            EXPECT_NE(said.find("the folder is not used for copies"), std::string::npos) << said;
        }
        for (const auto& [name, bytes] : before) {
            SCOPED_TRACE(name);
            EXPECT_EQ(ReadAll(earlier / name), bytes) << "the passed-over folder is left alone";
        }
        // The new copy folder is the user's own, and nobody else may write
        // it or its files.
        const fs::path made = copied.path.parent_path();
        struct stat info {};
        ASSERT_EQ(::lstat(made.c_str(), &info), 0);
        EXPECT_TRUE(S_ISDIR(info.st_mode));
        EXPECT_EQ(info.st_uid, ::geteuid());
        EXPECT_EQ(info.st_mode & (S_IWGRP | S_IWOTH), 0u);
        for (const auto& entry : fs::directory_iterator(made)) {
            SCOPED_TRACE(entry.path().filename().string());
            ASSERT_EQ(::lstat(entry.path().c_str(), &info), 0);
            EXPECT_TRUE(S_ISREG(info.st_mode));
            EXPECT_EQ(info.st_uid, ::geteuid());
        }
    }
    if (skipped) GTEST_SKIP() << "the rows of another user's files need the super-user (chown)";
}

// Runs `command` through the shell; its exit status.
int RunShell(const std::string& command) { return std::system(command.c_str()); }

// Where the copy folder goes, later saves go by its path: the path must
// lead to a folder nobody else can change. ~/Calvora, and every folder on
// the way to it, must be one that no other user could rename the copy
// folder out of and put a link of theirs in its place: a folder others may
// write without the sticky bit, one a group other than the user's own may
// write, one with an ACL entry letting another user or group write it, or
// another user's folder, is refused in words and nothing is made in it. A
// sticky folder of the super-user's or the user's (as /tmp), the user's
// own folder that only their private group may write and an ACL that lets
// others only read are fine.
TEST(WorkCopy, ACopyGoesOnlyWhereNoOtherUserCanChangeTheWayToIt) {
    const bool root = ::geteuid() == 0;
    constexpr uid_t kOther = 65534;  // nobody, nogroup
    struct Row {
        const char* name;
        // Makes what ~/Calvora is (in `home`, made) in `dir`; answers the
        // folder it leads to.
        std::function<fs::path(const fs::path& dir, const fs::path& home)> arrange;
        bool needsRoot;    // to make something another user's or group's
        const char* said;  // the refusal's reason; empty when the copy is made
    };
    const auto shared = [](const fs::path& dir, const fs::path& home, unsigned mode) {
        const fs::path place = dir / "shared";
        fs::create_directory(place);
        fs::permissions(place, static_cast<fs::perms>(mode), fs::perm_options::replace);
        fs::create_directory_symlink(place, home / "Calvora");
        return place;
    };
    const auto own = [](const fs::path& home, unsigned mode) {
        const fs::path place = home / "Calvora";
        fs::create_directory(place);
        fs::permissions(place, static_cast<fs::perms>(mode), fs::perm_options::replace);
        return place;
    };
    const auto acl = [own](const fs::path& home, const std::string& entry) {
        const fs::path place = own(home, 0755);
        EXPECT_EQ(RunShell("setfacl -m " + entry + " '" + place.string() + "'"), 0)
            << "setfacl (Debian package acl, scripts/setup) sets " << entry;
        return place;
    };
    const Row rows[] = {
        {"a link to a folder everybody may write, without the sticky bit",
         [shared](const fs::path& d, const fs::path& h) { return shared(d, h, 0777); }, false,
         "others may write it and it has no sticky bit"},
        {"a link to a sticky folder everybody may write (as /tmp)",
         [shared](const fs::path& d, const fs::path& h) { return shared(d, h, 01777); }, false, ""},
        {"a link to another user's sticky folder",
         [shared](const fs::path& d, const fs::path& h) {
             const fs::path place = shared(d, h, 01777);
             EXPECT_EQ(::chown(place.c_str(), kOther, kOther), 0);
             return place;
         },
         true, "it belongs to "},
        {"a link of another user's in a sticky folder",
         [](const fs::path& d, const fs::path& h) {
             const fs::path sticky = d / "sticky";
             fs::create_directory(sticky);
             fs::permissions(sticky, static_cast<fs::perms>(01777), fs::perm_options::replace);
             const fs::path place = d / "place";
             fs::create_directory(place);
             fs::create_directory_symlink(place, sticky / "theirs");
             EXPECT_EQ(::lchown((sticky / "theirs").c_str(), kOther, kOther), 0);
             fs::create_directory_symlink(sticky / "theirs", h / "Calvora");
             return place;
         },
         true, "it is a link of "},
        {"the user's folder a group not theirs alone may write",
         [own](const fs::path&, const fs::path& h) {
             const fs::path place = own(h, 02775);
             EXPECT_EQ(::chown(place.c_str(), ::geteuid(), kOther), 0);
             return place;
         },
         true, "its group "},
        {"the user's folder only their private group may write (the super-user's group)",
         [own](const fs::path&, const fs::path& h) {
             const fs::path place = own(h, 02775);
             EXPECT_EQ(::chown(place.c_str(), 0, 0), 0);
             return place;
         },
         true, ""},
        {"the user's folder with an ACL entry letting another user write",
         [acl](const fs::path&, const fs::path& h) { return acl(h, "u:65534:rwx"); }, false,
         "an ACL entry lets user "},
        {"the user's folder with an ACL entry letting another group write",
         [acl](const fs::path&, const fs::path& h) { return acl(h, "g:65534:rwx"); }, false,
         "an ACL entry lets group "},
        {"the user's folder with an ACL entry letting another user only read",
         [acl](const fs::path&, const fs::path& h) { return acl(h, "u:65534:rx"); }, false, ""},
        {"home in a folder everybody may write, without the sticky bit",
         [own](const fs::path&, const fs::path& h) {
             fs::permissions(h.parent_path(), static_cast<fs::perms>(0777),
                             fs::perm_options::replace);
             return own(h, 0755);
         },
         false, "others may write it and it has no sticky bit"},
    };
    bool skipped = false;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        if (row.needsRoot && !root) {
            skipped = true;
            continue;
        }
        test_support::TempDir dir;
        const fs::path shipped = dir.Path() / "shipped" / "coaxial";
        PlaceCoaxialExample(shipped);
        const fs::path home = dir.Path() / "up" / "home";
        fs::create_directories(home);
        test_support::ScopedEnv homeVariable{"HOME", home.c_str()};
        const fs::path place = row.arrange(dir.Path(), home);
        const std::string problem = (shipped / "coaxial.pbm").string();
        std::string copy, error;
        bool reused = false;
        const bool made =
            MakeWorkCopy(problem, DefaultWorkCopyFolder(problem), &copy, &reused, &error);
        if (*row.said != '\0') {
            EXPECT_FALSE(made) << copy;
            EXPECT_TRUE(copy.empty());
            EXPECT_NE(error.find("no copy is made there"), std::string::npos) << error;
            EXPECT_NE(error.find(row.said), std::string::npos) << error;
            EXPECT_FALSE(fs::exists(fs::symlink_status(place / "coaxial")))
                << "nothing is made where another user could swap it";
        } else {
            ASSERT_TRUE(made) << error;
            EXPECT_EQ(copy, (home / "Calvora" / "coaxial" / "coaxial.pbm").string());
            struct stat info {};
            ASSERT_EQ(::stat((place / "coaxial").c_str(), &info), 0);
            EXPECT_EQ(info.st_uid, ::geteuid());
            EXPECT_EQ(ReadAll(copy), ReadAll(shipped / "coaxial.pbm"));
        }
        fs::permissions(home.parent_path(), fs::perms::owner_all, fs::perm_options::replace);
    }
    if (skipped) GTEST_SKIP() << "the rows of another user's files need the super-user (chown)";
}

// Another user who can write where the copy folder is made could rename it
// away the moment its record lands and put a link to a folder of theirs in
// its place. The copy is made in the folder the program made and holds,
// whatever its name then leads to, and a path that no longer leads to it
// is never answered: the other user's folder gets nothing, and the user is
// told. (The other user acts at the moment the record's new file gets its
// name, through the writer's test hook: the program's own steps are run.)
TEST(WorkCopy, ACopyFolderSwappedForALinkWhileMadeIsNeverAnswered) {
    test_support::TempDir dir;
    test_support::ScopedEnv home{"HOME", (dir.Path() / "home").c_str()};
    const fs::path shipped = dir.Path() / "shipped" / "coaxial";
    PlaceCoaxialExample(shipped);
    const fs::path trap = dir.Path() / "trap";
    fs::create_directories(trap);
    std::ofstream(trap / "NOTE") << "the other user's";
    const fs::path folder = dir.Path() / "home" / "Calvora" / "coaxial";
    int swaps = 0;
    const TemporaryFile::NameHook previous = TemporaryFile::SetNameHookForTesting(
        [&](const std::string& path, TemporaryFile::NameMoment moment) {
            if (moment != TemporaryFile::NameMoment::kNamed || swaps > 0 ||
                fs::path(path).parent_path() != folder ||
                fs::path(path).filename().string().find(".calvora-origins") == std::string::npos)
                return;
            ++swaps;
            fs::rename(folder, folder.string() + ".victims");
            fs::create_directory_symlink(trap, folder);
        });
    const std::string problem = (shipped / "coaxial.pbm").string();
    std::string copy, error;
    bool reused = false;
    const bool made = MakeWorkCopy(problem, folder.string(), &copy, &reused, &error);
    TemporaryFile::SetNameHookForTesting(previous);
    EXPECT_EQ(swaps, 1);
    EXPECT_FALSE(made) << copy << " leads to " << fs::canonical(copy).string();
    EXPECT_TRUE(copy.empty());
    EXPECT_NE(error.find("was replaced by another while the copy was made"), std::string::npos)
        << error;
    std::vector<std::string> inTrap;
    for (const auto& entry : fs::directory_iterator(trap))
        inTrap.push_back(entry.path().filename().string());
    EXPECT_EQ(inTrap, std::vector<std::string>{"NOTE"}) << "the other user's folder gets nothing";
    // What was copied went into the user's own folder, renamed away.
    EXPECT_TRUE(fs::is_regular_file(folder.string() + ".victims/.calvora-origins"));
}

// The one result a child process sends back: whether it succeeded, and a
// text.
struct ChildAnswer {
    bool ok = false;
    std::string text;
};

// Runs `work` in a child process as the local user `as` (with the extra
// group `extraGid`, when not -1), waits for it and answers what it sent.
ChildAnswer RunAs(const passwd& as, gid_t extraGid, const std::function<ChildAnswer()>& work) {
    int answer[2];
    if (::pipe2(answer, O_CLOEXEC) != 0) return {false, "pipe: " + std::string(std::strerror(errno))};
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(answer[0]);
        std::vector<gid_t> groups = {as.pw_gid};
        if (extraGid != static_cast<gid_t>(-1)) groups.push_back(extraGid);
        ChildAnswer result;
        if (::setgroups(groups.size(), groups.data()) != 0 || ::setgid(as.pw_gid) != 0 ||
            ::setuid(as.pw_uid) != 0)
            result = {false, "could not become " + std::string(as.pw_name)};
        else
            result = work();
        const std::string text = std::string(result.ok ? "1" : "0") + result.text;
        (void)!::write(answer[1], text.data(), text.size());
        ::_exit(0);
    }
    ::close(answer[1]);
    std::string text;
    char buffer[4096];
    ssize_t n;
    while ((n = ::read(answer[0], buffer, sizeof buffer)) > 0)
        text.append(buffer, static_cast<std::size_t>(n));
    ::close(answer[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (text.empty()) return {false, "the child sent nothing"};
    return {text[0] == '1', text.substr(1)};
}

// The other user's side, in a child of theirs: watches `place` for the
// user's new copy folder "coaxial" and, once the user's record lands in
// it, renames it away and puts a link to `trap` in its place. Writes a
// byte to `ready` once it watches; stops when `stop` closes.
pid_t StartSwapper(const passwd& as, gid_t extraGid, const fs::path& place, const fs::path& trap,
                   const int (&ready)[2], const int (&stop)[2]) {
    const pid_t child = ::fork();
    if (child != 0) return child;
    // Only the test's own ends stay with the test: the stop pipe closes
    // when the test closes its end.
    ::close(ready[0]);
    ::close(stop[1]);
    std::vector<gid_t> groups = {as.pw_gid};
    if (extraGid != static_cast<gid_t>(-1)) groups.push_back(extraGid);
    if (::setgroups(groups.size(), groups.data()) != 0 || ::setgid(as.pw_gid) != 0 ||
        ::setuid(as.pw_uid) != 0)
        ::_exit(2);
    const int watch = ::inotify_init1(IN_CLOEXEC);
    const int top = ::inotify_add_watch(watch, place.c_str(), IN_CREATE | IN_MOVED_TO);
    int inner = -1;
    (void)!::write(ready[1], "r", 1);
    const fs::path folder = place / "coaxial";
    for (;;) {
        pollfd fds[2] = {{watch, POLLIN, 0}, {stop[0], POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0 && errno != EINTR) ::_exit(3);
        if ((fds[1].revents & (POLLIN | POLLHUP)) != 0) ::_exit(0);
        alignas(inotify_event) char buffer[65536];
        const ssize_t n = ::read(watch, buffer, sizeof buffer);
        for (ssize_t at = 0; at < n;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            const std::string name = event->len > 0 ? event->name : "";
            if (event->wd == top && name == "coaxial" && inner < 0)
                inner = ::inotify_add_watch(watch, folder.c_str(), IN_CREATE | IN_MOVED_TO);
            else if (inner >= 0 && event->wd == inner &&
                     name.find(".calvora-origins") != std::string::npos) {
                ::rename(folder.c_str(), (folder.string() + ".victims").c_str());
                ::symlink(trap.c_str(), folder.c_str());
                ::_exit(0);
            }
        }
    }
}

// The local users fuzzer2 (the other user) and fuzzvictim (the user), when
// the machine has both: each entry copied at once, as the next look-up
// overwrites it.
struct TwoLocalUsers {
    TwoLocalUsers() {
        for (auto [name, entry, kept] : {std::tuple{"fuzzer2", &other, &otherName},
                                         std::tuple{"fuzzvictim", &user, &userName}}) {
            const passwd* known = ::getpwnam(name);
            if (known == nullptr) return;
            *entry = *known;
            *kept = known->pw_name;
            entry->pw_name = kept->data();
        }
        found = true;
    }
    TwoLocalUsers(const TwoLocalUsers&) = delete;
    TwoLocalUsers& operator=(const TwoLocalUsers&) = delete;

    passwd other{}, user{};
    std::string otherName, userName;
    bool found = false;
};

// Two real local users: the other user (fuzzer2) can change where the
// user's (fuzzvictim's) ~/Calvora leads, and swaps the new copy folder for
// a link to a folder of theirs the moment its record lands. Whatever the
// timing, the user's copy is either a folder of the user's own, which the
// answered path leads to, or refused in words: never the other user's. A
// folder of the other user's that everybody may write (0777), the user's
// own folder with an ACL entry or a group letting the other user write are
// refused; a sticky folder of the super-user's (1777) is used.
TEST(WorkCopy, AnotherRealUserCannotHandTheUserACopyFolderOfTheirs) {
    if (::geteuid() != 0) GTEST_SKIP() << "acting as two local users needs the super-user";
    TwoLocalUsers users;
    if (!users.found)
        GTEST_SKIP() << "needs the local users fuzzer2 (the other user) and fuzzvictim (the "
                        "user): useradd -m fuzzer2; useradd -m fuzzvictim";
    const passwd& other = users.other;
    const passwd& user = users.user;
    const std::string& otherName = users.otherName;
    const group* shared = ::getgrnam("users");
    const gid_t sharedGid = shared != nullptr ? shared->gr_gid : 65534;
    enum class Kind { kOthersFolder, kAcl, kGroup, kSticky };
    struct Row {
        const char* name;
        Kind kind;
        bool made;
    };
    const Row rows[] = {
        {"~/Calvora a link to the other user's folder everybody may write (0777)",
         Kind::kOthersFolder, false},
        {"~/Calvora the user's folder with an ACL entry letting the other user write", Kind::kAcl,
         false},
        {"~/Calvora the user's folder of a group both are in (2775)", Kind::kGroup, false},
        {"~/Calvora a link to the super-user's sticky folder (1777)", Kind::kSticky, true},
    };
    for (const Row& row : rows) {
        for (int attempt = 0; attempt < 3; ++attempt) {
            SCOPED_TRACE(std::string(row.name) + ", try " + std::to_string(attempt + 1));
            test_support::TempDir dir;
            fs::permissions(dir.Path(), static_cast<fs::perms>(0755), fs::perm_options::replace);
            const fs::path shipped = dir.Path() / "ro" / "coaxial";
            PlaceCoaxialExample(shipped);
            const fs::path home = dir.Path() / "home";
            fs::create_directory(home);
            ASSERT_EQ(::chown(home.c_str(), user.pw_uid, user.pw_gid), 0);
            const fs::path trap = dir.Path() / "trap";
            fs::create_directory(trap);
            std::ofstream(trap / "NOTE") << "the other user's";
            ASSERT_EQ(::chown(trap.c_str(), other.pw_uid, other.pw_gid), 0);
            fs::permissions(trap, fs::perms::all, fs::perm_options::replace);
            fs::path place = home / "Calvora";
            gid_t extra = static_cast<gid_t>(-1);
            if (row.kind == Kind::kOthersFolder || row.kind == Kind::kSticky) {
                place = dir.Path() / "share";
                fs::create_directory(place);
                const bool sticky = row.kind == Kind::kSticky;
                if (!sticky) {
                    ASSERT_EQ(::chown(place.c_str(), other.pw_uid, other.pw_gid), 0);
                }
                fs::permissions(place, static_cast<fs::perms>(sticky ? 01777 : 0777),
                                fs::perm_options::replace);
                fs::create_directory_symlink(place, home / "Calvora");
                ASSERT_EQ(::lchown((home / "Calvora").c_str(), user.pw_uid, user.pw_gid), 0);
            } else {
                fs::create_directory(place);
                if (row.kind == Kind::kAcl) {
                    ASSERT_EQ(::chown(place.c_str(), user.pw_uid, user.pw_gid), 0);
                    fs::permissions(place, static_cast<fs::perms>(0755), fs::perm_options::replace);
                    ASSERT_EQ(RunShell("setfacl -m u:" + otherName + ":rwx '" + place.string() + "'"),
                              0)
                        << "setfacl (Debian package acl, scripts/setup)";
                } else {
                    extra = sharedGid;
                    ASSERT_EQ(::chown(place.c_str(), user.pw_uid, sharedGid), 0);
                    fs::permissions(place, static_cast<fs::perms>(02775), fs::perm_options::replace);
                }
            }
            int ready[2], stop[2];
            ASSERT_EQ(::pipe2(ready, O_CLOEXEC), 0);
            ASSERT_EQ(::pipe2(stop, O_CLOEXEC), 0);
            const pid_t swapper = StartSwapper(other, extra, place, trap, ready, stop);
            ASSERT_GT(swapper, 0);
            ::close(ready[1]);
            ::close(stop[0]);
            char byte = 0;
            ASSERT_EQ(::read(ready[0], &byte, 1), 1) << "the other user watches";
            ::close(ready[0]);
            const std::string problem = (shipped / "coaxial.pbm").string();
            const ChildAnswer answer = RunAs(user, extra, [&]() -> ChildAnswer {
                ::setenv("HOME", home.c_str(), 1);
                std::string copy, error;
                bool reused = false;
                if (!MakeWorkCopy(problem, DefaultWorkCopyFolder(problem), &copy, &reused, &error))
                    return {false, error};
                return {true, copy};
            });
            ::close(stop[1]);
            int status = 0;
            ASSERT_EQ(::waitpid(swapper, &status, 0), swapper);
            EXPECT_EQ(answer.ok, row.made) << answer.text;
            if (answer.ok) {
                EXPECT_EQ(answer.text, (home / "Calvora" / "coaxial" / "coaxial.pbm").string());
                struct stat info {};
                ASSERT_EQ(::stat(fs::path(answer.text).parent_path().c_str(), &info), 0);
                EXPECT_EQ(info.st_uid, user.pw_uid) << "the answered folder is the user's own";
                EXPECT_EQ(ReadAll(answer.text), ReadAll(shipped / "coaxial.pbm"));
            } else {
                EXPECT_NE(answer.text.find("no copy is made there"), std::string::npos)
                    << answer.text;
            }
            std::vector<std::string> inTrap;
            for (const auto& entry : fs::directory_iterator(trap))
                inTrap.push_back(entry.path().filename().string());
            EXPECT_EQ(inTrap, std::vector<std::string>{"NOTE"})
                << "the other user's folder gets nothing";
        }
    }
}

// Another user fills the shared folder ~/Calvora leads to (the
// super-user's sticky folder, 1777, where everybody may make entries) with
// every name the copy's folder could take: "coaxial", "coaxial-2", ...
// The copy is refused in words that say the names are other users'
// entries, whose, and where the copy can go instead; nothing is made.
TEST(WorkCopy, NamesAnotherUserTookAreSaidWithWhereTheCopyCanGo) {
    if (::geteuid() != 0) GTEST_SKIP() << "acting as two local users needs the super-user";
    TwoLocalUsers users;
    if (!users.found)
        GTEST_SKIP() << "needs the local users fuzzer2 (the other user) and fuzzvictim (the "
                        "user): useradd -m fuzzer2; useradd -m fuzzvictim";
    constexpr int kNames = 999;
    struct Row {
        const char* name;
        int usersFiles;  // the first names files of the user's, the rest the other user's
        std::vector<std::string> says;
    };
    const Row rows[] = {
        {"every name the other user's folder",
         0,
         {"all 999 names are taken: 999 by entries of other users (fuzzer2)."}},
        {"the first name a file of the user's, the rest the other user's",
         1,
         {"998 by entries of other users (fuzzer2) and 1 by files, links or folders of yours"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        test_support::TempDir dir;
        fs::permissions(dir.Path(), static_cast<fs::perms>(0755), fs::perm_options::replace);
        const fs::path shipped = dir.Path() / "ro" / "coaxial";
        PlaceCoaxialExample(shipped);
        const fs::path home = dir.Path() / "home";
        fs::create_directory(home);
        ASSERT_EQ(::chown(home.c_str(), users.user.pw_uid, users.user.pw_gid), 0);
        const fs::path share = dir.Path() / "share";
        fs::create_directory(share);
        fs::permissions(share, static_cast<fs::perms>(01777), fs::perm_options::replace);
        fs::create_directory_symlink(share, home / "Calvora");
        ASSERT_EQ(::lchown((home / "Calvora").c_str(), users.user.pw_uid, users.user.pw_gid), 0);
        const auto nameOf = [](int n) {
            return "coaxial" + (n == 1 ? std::string() : "-" + std::to_string(n));
        };
        for (int n = 1; n <= row.usersFiles; ++n) {
            std::ofstream(share / nameOf(n)) << "the user's own file";
            ASSERT_EQ(::chown((share / nameOf(n)).c_str(), users.user.pw_uid, users.user.pw_gid),
                      0);
        }
        const ChildAnswer taken = RunAs(users.other, static_cast<gid_t>(-1), [&]() -> ChildAnswer {
            for (int n = row.usersFiles + 1; n <= kNames; ++n)
                if (::mkdir((share / nameOf(n)).c_str(), 0755) != 0)
                    return {false, nameOf(n) + ": " + std::strerror(errno)};
            return {true, {}};
        });
        ASSERT_TRUE(taken.ok) << taken.text;

        const std::string problem = (shipped / "coaxial.pbm").string();
        const ChildAnswer answer = RunAs(users.user, static_cast<gid_t>(-1), [&]() -> ChildAnswer {
            ::setenv("HOME", home.c_str(), 1);
            std::string copy, error;
            bool reused = false;
            if (!MakeWorkCopy(problem, DefaultWorkCopyFolder(problem), &copy, &reused, &error))
                return {false, error};
            return {true, copy};
        });
        EXPECT_FALSE(answer.ok) << answer.text;
        std::vector<std::string> says = row.says;
        says.push_back("~/Calvora/coaxial, coaxial-2 ... coaxial-999: no copy is made");
        says.push_back("Other users may make entries in ~/Calvora (it leads to " + share.string() +
                       ")");
        says.push_back("Make ~/Calvora a folder of your own that only you can write into");
        says.push_back("or put the problem in a folder of yours");
        for (const std::string& text : says)
            EXPECT_NE(answer.text.find(text), std::string::npos) << text << " in " << answer.text;
        EXPECT_EQ(std::distance(fs::directory_iterator(share), fs::directory_iterator()), kNames)
            << "nothing is made";
    }
}

// Names that could break the record's lines (a tab, a line break in a
// folder's name) are kept as they are; and two files of
// one problem with the same name from different folders get places of
// their own in its copy.
TEST(WorkCopy, TheRecordKeepsAnyNameAndOneCopyNeverMergesTwoFiles) {
    test_support::TempDir dir;
    test_support::ScopedEnv home{"HOME", (dir.Path() / "home").c_str()};
    const fs::path odd = dir.Path() / "odd\tname\nover lines" / "coaxial";
    const fs::path problem = PlaceMarkedProblem(odd, "coaxial.pbm", "odd");
    const Copied first = CopyOf(problem);
    EXPECT_FALSE(first.reused);
    // Edited, the copy is known as this problem's by its record alone.
    std::ofstream(StoredNameOf(first.path, kSlotData1), std::ios::app | std::ios::binary)
        << " edited";
    const Copied again = CopyOf(problem);
    EXPECT_EQ(again.path, first.path);
    EXPECT_TRUE(again.reused) << "the record read back names the same original";

    // Model and data named "coaxial.*" from two folders outside the
    // problem's, and a second data file of the same name as the first.
    const fs::path split = dir.Path() / "split" / "coaxial";
    const fs::path problem2 = PlaceMarkedProblem(split, "two.pbm", "first", dir.Path() / "m" / "coaxial.mod",
                                                 dir.Path() / "d1" / "coaxial.des");
    CProblemDoc names;
    names.MakeScratch();
    {
        CFile in(problem2.string(), CFile::modeRead);
        names.ReadProblemFile(in, problem2.string());
    }
    const fs::path secondData = dir.Path() / "d2" / "coaxial.des";
    fs::create_directories(secondData.parent_path());
    std::ofstream(secondData, std::ios::binary) << ReadAll(kWorkCopyExample + "/coaxial.des")
                                                << "second";
    names.m_szFile[kSlotData2].Assign(secondData.string());
    {
        CFile out(problem2.string(), CFile::modeCreate | CFile::modeWrite);
        names.WriteProblemFile(out, problem2.string());
        out.Close();
    }
    const Copied copied = CopyOf(problem2);
    const fs::path data1 = StoredNameOf(copied.path, kSlotData1);
    const fs::path data2 = StoredNameOf(copied.path, kSlotData2);
    EXPECT_NE(data1, data2);
    EXPECT_EQ(ReadAll(data1), ReadAll(dir.Path() / "d1" / "coaxial.des"));
    EXPECT_EQ(ReadAll(data2), ReadAll(secondData));
}

TEST(WorkCopy, PathsBelowHomeAreShownFromHome) {
    struct Row {
        const char* name;
        const char* home;
        const char* path;
        const char* shown;
    };
    const Row rows[] = {
        {"below home", "/home/u", "/home/u/Calvora/coaxial", "~/Calvora/coaxial"},
        {"home itself", "/home/u/", "/home/u", "~"},
        {"a neighbour whose name begins alike", "/home/u", "/home/user/x", "/home/user/x"},
        {"elsewhere", "/home/u", "/usr/share/calvora", "/usr/share/calvora"},
        {"home is the root", "/", "/usr/share", "/usr/share"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        test_support::ScopedEnv home{"HOME", row.home};
        EXPECT_EQ(PathShownFromHome(row.path), row.shown);
    }
}

}  // namespace
