// Where a problem can be solved, and the user's copy of one that cannot:
// what stops a solve in place is named, and the copy takes the problem's
// model, data and results with it, names below the problem's folder kept
// relative and others brought beside it.

#include "app/work_copy.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "platform/file.h"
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
