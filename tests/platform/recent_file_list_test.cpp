// The recent-file list: newest first, no duplicates, at most its size, kept
// in the profile; its menu texts; and which file a plain start opens.

#include "platform/recent_file_list.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "platform/registry/profile.h"
#include "tests/app/scoped_env.h"
#include "tests/temp_dir.h"

namespace {

class RecentFileListTest : public ::testing::Test {
  protected:
    test_support::TempDir m_root;
    test_support::ScopedEnv m_env{"CALVORA_REGISTRY_ROOT", m_root.Path().c_str()};
    Profile m_profile{"Norvelle", "Calvex"};
};

TEST_F(RecentFileListTest, NewestFirstWithoutDuplicatesAndKeptInTheProfile) {
    CRecentFileList list(m_profile, 3);
    list.Add("/work/a.pbm");
    list.Add("/work/b.pbm");
    list.Add("/work/A.PBM");  // the same file: moves to the front
    EXPECT_EQ(list.Entries(), (std::vector<std::string>{"/work/A.PBM", "/work/b.pbm"}));
    list.Add("/work/c.pbm");
    list.Add("/work/d.pbm");  // the oldest falls off
    EXPECT_EQ(list.Entries(),
              (std::vector<std::string>{"/work/d.pbm", "/work/c.pbm", "/work/A.PBM"}));

    // Another list over the same profile (the next start) reads the same.
    CRecentFileList next(m_profile, 3);
    next.ReadList();
    EXPECT_EQ(next.Entries(), list.Entries());
    EXPECT_EQ(m_profile.GetProfileString(CRecentFileList::kSection, "File1"), "/work/d.pbm");

    // Removing an entry removes its last key too: no stale fourth file.
    next.Remove(0);
    EXPECT_EQ(m_profile.GetProfileString(CRecentFileList::kSection, "File3"), "");
    CRecentFileList third(m_profile, 8);
    third.ReadList();
    EXPECT_EQ(third.Entries(), (std::vector<std::string>{"/work/c.pbm", "/work/A.PBM"}));

    // A gap ends the list; an entry listed twice by hand shows once.
    m_profile.WriteProfileString(CRecentFileList::kSection, "File1", "/x/one.pbm");
    m_profile.WriteProfileString(CRecentFileList::kSection, "File2", "/X/ONE.pbm");
    m_profile.WriteProfileString(CRecentFileList::kSection, "File3", "");
    m_profile.WriteProfileString(CRecentFileList::kSection, "File4", "/x/four.pbm");
    third.ReadList();
    EXPECT_EQ(third.Entries(), (std::vector<std::string>{"/x/one.pbm"}));
}

// Opening the file at the top again leaves the list as it is and writes
// nothing (a client reopening one problem for every point of a study would
// otherwise rewrite the profile each time); any other change is written.
TEST_F(RecentFileListTest, ReopeningTheNewestFileWritesNothing) {
    CRecentFileList list(m_profile, 3);
    list.Add("/work/a.pbm");
    list.Add("/work/b.pbm");
    // A mark in the profile that a rewrite of the list would replace.
    m_profile.WriteProfileString(CRecentFileList::kSection, "File2", "/work/mark.pbm");
    list.Add("/work/b.pbm");
    EXPECT_EQ(list.Entries(), (std::vector<std::string>{"/work/b.pbm", "/work/a.pbm"}));
    EXPECT_EQ(m_profile.GetProfileString(CRecentFileList::kSection, "File2"), "/work/mark.pbm");
    // The same file spelled otherwise replaces the entry: written.
    list.Add("/work/B.PBM");
    EXPECT_EQ(m_profile.GetProfileString(CRecentFileList::kSection, "File1"), "/work/B.PBM");
    EXPECT_EQ(m_profile.GetProfileString(CRecentFileList::kSection, "File2"), "/work/a.pbm");
    // The second file brought to the front: written.
    list.Add("/work/a.pbm");
    EXPECT_EQ(m_profile.GetProfileString(CRecentFileList::kSection, "File1"), "/work/a.pbm");
    EXPECT_EQ(m_profile.GetProfileString(CRecentFileList::kSection, "File2"), "/work/B.PBM");
}

// Held, the list changes in memory only: files opened meanwhile reach the
// profile once, when the writes are flushed or released, newest first.
TEST_F(RecentFileListTest, HeldChangesAreWrittenOnceWhenReleased) {
    CRecentFileList list(m_profile, 3);
    list.Add("/work/a.pbm");
    list.HoldWrites(true);
    EXPECT_TRUE(list.WritesHeld());
    EXPECT_FALSE(list.HasUnwrittenChanges());
    // Alternating files, as a client opening a problem and its model for
    // every point does: the menu sees them, the profile does not yet.
    for (int round = 0; round < 3; ++round) {
        list.Add("/work/p.pbm");
        list.Add("/work/m.mod");
    }
    list.Remove(2);
    EXPECT_EQ(list.Entries(), (std::vector<std::string>{"/work/m.mod", "/work/p.pbm"}));
    EXPECT_TRUE(list.HasUnwrittenChanges());
    EXPECT_EQ(m_profile.GetProfileString(CRecentFileList::kSection, "File1"), "/work/a.pbm");
    EXPECT_EQ(m_profile.GetProfileString(CRecentFileList::kSection, "File2"), "");

    // Flushed: written, still held.
    list.Flush();
    EXPECT_TRUE(list.WritesHeld());
    EXPECT_FALSE(list.HasUnwrittenChanges());
    CRecentFileList read(m_profile, 3);
    read.ReadList();
    EXPECT_EQ(read.Entries(), list.Entries());

    // A change after the flush waits again; releasing writes it.
    list.Add("/work/z.pbm");
    EXPECT_EQ(m_profile.GetProfileString(CRecentFileList::kSection, "File1"), "/work/m.mod");
    list.HoldWrites(false);
    EXPECT_FALSE(list.HasUnwrittenChanges());
    read.ReadList();
    EXPECT_EQ(read.Entries(),
              (std::vector<std::string>{"/work/z.pbm", "/work/m.mod", "/work/p.pbm"}));

    // Released with nothing changed writes nothing: a mark survives.
    list.HoldWrites(true);
    m_profile.WriteProfileString(CRecentFileList::kSection, "File3", "/work/mark.pbm");
    list.HoldWrites(false);
    EXPECT_EQ(m_profile.GetProfileString(CRecentFileList::kSection, "File3"), "/work/mark.pbm");
    // Not held: each change is written at once.
    list.Add("/work/p.pbm");
    EXPECT_EQ(m_profile.GetProfileString(CRecentFileList::kSection, "File1"), "/work/p.pbm");
}

TEST_F(RecentFileListTest, MenuTextsAreNumberedShortenedAndShowAmpersands) {
    CRecentFileList list(m_profile, 12);
    for (int i = 11; i >= 0; --i) list.Add("/data/set" + std::to_string(i) + "/p.pbm");
    list.Add("/home/user/projects/motors/2026/rotor & stator/long-name.pbm");
    struct Row {
        const char* name;
        int index;
        const char* currentFolder;
        const char* text;
    };
    const Row rows[] = {
        {"elsewhere: whole, middle folders cut", 0, "/elsewhere",
         "&1 /home/user/projects/.../long-name.pbm"},
        {"below the current folder", 0, "/home/user/projects/motors/2026",
         "&1 rotor && stator/long-name.pbm"},
        {"current folder with a slash", 1, "/data/", "&2 set0/p.pbm"},
        {"a folder's name is not its prefix", 1, "/dat", "&2 /data/set0/p.pbm"},
        {"the root shortens nothing", 1, "/", "&2 /data/set0/p.pbm"},
        {"the root with a slash added", 1, "//", "&2 /data/set0/p.pbm"},
        {"no current folder", 1, "", "&2 /data/set0/p.pbm"},
        {"no access key past 9", 9, "/data", "10 set8/p.pbm"},
        {"past the list", 12, "/data", ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(list.GetMenuText(row.index, row.currentFolder), row.text);
    }
}

TEST(ChooseRecentFile, TheFirstNativeFileElseTheLastExistingOne) {
    using Fit = RecentFileFit;
    struct Row {
        const char* name;
        std::map<std::string, Fit> files;  // entries in list order
        std::vector<std::string> order;
        std::string chosen;
    };
    const Row rows[] = {
        {"empty list", {}, {}, ""},
        {"nothing exists", {{"a", Fit::Missing}, {"b", Fit::Missing}}, {"a", "b"}, ""},
        {"first native wins",
         {{"a", Fit::Foreign}, {"b", Fit::Native}, {"c", Fit::Native}},
         {"a", "b", "c"},
         "b"},
        {"missing files are skipped", {{"a", Fit::Missing}, {"b", Fit::Native}}, {"a", "b"}, "b"},
        {"only models and data: the last existing",
         {{"a", Fit::Foreign}, {"b", Fit::Foreign}, {"c", Fit::Missing}},
         {"a", "b", "c"},
         "b"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(ChooseRecentFile(row.order,
                                   [&](const std::string& path) { return row.files.at(path); }),
                  row.chosen);
    }
}

}  // namespace
