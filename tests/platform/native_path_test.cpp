/*
 * Checks the conversion between stored, backslash-separated paths and native ones, and the search
 * for an existing file whose name may differ in capitals. The search corrects a path one component
 * at a time against what is on disk, prefers an exact spelling, then takes the first match in byte
 * order, and returns empty text when nothing fits. The tests build small folder trees with
 * deliberate near-duplicates, which need a case-sensitive file system.
 */
#include "platform/native_path.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/temp_dir.h"

namespace fs = std::filesystem;

namespace {

struct PathConversionRow {
    const char* name;
    const char* input;
    const char* expected;
};

TEST(NativePath, ToNativePathConvertsWindowsForms) {
    // A drive letter is dropped only when a separator follows it, so "C:model" and "a:b/c.mod"
    // stay as they are. Two leading backslashes mark a network name and shrink to one slash, while
    // a native "//tmp/a" keeps both.
    const PathConversionRow rows[] = {
        {"relative", "Models\\a.mod", "Models/a.mod"},
        {"parent", "..\\a.mod", "../a.mod"},
        {"drive root dropped", "C:\\Data\\Coil.mod", "/Data/Coil.mod"},
        {"drive with slash", "c:/x.mod", "/x.mod"},
        {"network name", "\\\\srv\\share\\dir\\a.mod", "/srv/share/dir/a.mod"},
        {"drive-relative kept", "C:model", "C:model"},
        {"native absolute unchanged", "/home/u/a.mod", "/home/u/a.mod"},
        {"native name with colon unchanged", "a:b/c.mod", "a:b/c.mod"},
        {"native double slash unchanged", "//tmp/a", "//tmp/a"},
        {"empty", "", ""},
    };
    for (const PathConversionRow& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string native = ToNativePath(row.input);
        EXPECT_EQ(native, row.expected);
        // Callers may therefore pass a path without knowing whether it was converted already.
        EXPECT_EQ(ToNativePath(native), native) << "converting twice changes nothing";
    }
}

TEST(NativePath, ToStoredFormRoundTrips) {
    // Only the separators change. An absolute path gains no drive letter, and bytes beyond ASCII
    // pass through. The way back is exact because none of these inputs holds a backslash of its
    // own.
    const PathConversionRow rows[] = {
        {"relative", "Models/a.mod", "Models\\a.mod"},
        {"parent", "../x/a.mod", "..\\x\\a.mod"},
        {"bare name", "a.mod", "a.mod"},
        {"native absolute", "/home/u/a.mod", "\\home\\u\\a.mod"},
        {"utf-8 untouched", "Mod\xC3\xA8le/a.mod", "Mod\xC3\xA8le\\a.mod"},
    };
    for (const PathConversionRow& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string stored = ToStoredForm(row.input);
        EXPECT_EQ(stored, row.expected);
        EXPECT_EQ(ToNativePath(stored), row.input);
    }
}

// Builds a fresh tree for each test and deletes it afterwards.
class NativePathTree : public ::testing::Test {
  protected:
    void SetUp() override {
        // The process number and the test name keep test programs running at the same time out of
        // each other's folders.
        m_root = fs::temp_directory_path() /
                 ("calvora_native_path_" + std::to_string(::getpid()) + "_" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Process numbers are reused, so a run that was cut short may have left a folder of this
        // name behind.
        fs::remove_all(m_root);
        fs::create_directories(m_root / "Data" / "Sub");
        fs::create_directories(m_root / "case");  // a folder that sorts after...
        Touch("Case");                            // ...a file of the same name
        Touch("case/inner.txt");
        Touch("Data/Coil.mod");
        Touch("Data/Sub/Model.MOD");
        // These two names differ in capitals alone, which makes a query such as "Exact.TXT"
        // ambiguous.
        Touch("Data/EXACT.txt");
        Touch("Data/exact.txt");
    }
    void TearDown() override { fs::remove_all(m_root); }

    // Writes the file's own relative name into it. The folder must exist already, since a stream
    // does not create one.
    void Touch(const std::string& relative) { std::ofstream(m_root / relative) << relative; }

    std::string Root() const { return m_root.string(); }

    fs::path m_root;
};

TEST_F(NativePathTree, FindExistingPathResolvesCase) {
    struct Row {
        const char* name;
        const char* query;     // relative to the tree
        const char* expected;  // relative to the tree; "" = not found
    };
    // "Exact.TXT" matches neither spelling exactly, so byte order decides: E (69) comes before e
    // (101), giving EXACT.txt. For "CASE/INNER.TXT" the file Case sorts first but can hold
    // nothing, so the folder case is taken. With "CASE" alone either would do and the file wins. A
    // ".." is kept, not folded away.
    const Row rows[] = {
        {"exact file", "Data/Coil.mod", "Data/Coil.mod"},
        {"all upper", "DATA/COIL.MOD", "Data/Coil.mod"},
        {"every component differs", "data/sub/model.mod", "Data/Sub/Model.MOD"},
        {"exact spelling wins", "DATA/exact.txt", "Data/exact.txt"},
        {"first in byte order", "Data/Exact.TXT", "Data/EXACT.txt"},
        {"folder preferred inside path", "CASE/INNER.TXT", "case/inner.txt"},
        {"last component by byte order", "CASE", "Case"},
        {"dot-dot passes through", "data/../DATA/coil.mod", "Data/../Data/Coil.mod"},
        {"trailing separator kept", "DATA/SUB/", "Data/Sub/"},
        {"repeated separators collapse", "DATA//coil.mod", "Data/Coil.mod"},
        {"missing file", "Data/missing.mod", ""},
        {"missing folder", "Nope/Coil.mod", ""},
        {"file used as folder", "Data/Coil.mod/x", ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string found = FindExistingPath(Root() + "/" + row.query);
        // Not found is plain empty text, so the root must not be put in front of it.
        if (row.expected[0] == '\0') {
            EXPECT_EQ(found, "");
        } else {
            EXPECT_EQ(found, Root() + "/" + row.expected);
            EXPECT_TRUE(fs::exists(found));
        }
    }
}

TEST_F(NativePathTree, FindExistingPathKeepsRelativePathsRelative) {
    // The current folder belongs to the whole process, so it is changed just for the two searches
    // and put back before the results are checked.
    const fs::path previous = fs::current_path();
    fs::current_path(m_root);
    const std::string found = FindExistingPath("DATA/coil.MOD");
    const std::string missing = FindExistingPath("data/none.mod");
    fs::current_path(previous);
    EXPECT_EQ(found, "Data/Coil.mod");
    EXPECT_EQ(missing, "");
}

// Stored names against one folder's contents: the miss a document's stored
// name usually makes (its folders spelt as on disk, its file name with other
// capitals) and its neighbours, relative and absolute.
TEST(NativePath, FindExistingPathMatchesStoredNamesToAFoldersContents) {
    test_support::TempDir dir;
    const fs::path root(dir.Path());
    fs::create_directories(root / "run" / "Results");
    const auto touch = [&](const char* relative) { std::ofstream(root / relative) << relative; };
    touch("run/coaxial.mod");
    touch("run/COAXIAL.des");  // two spellings: the upper-case one sorts first
    touch("run/coaxial.des");
    touch("run/Mod\xC3\xA8le.mod");
    // A link's target is read relative to the folder the link lies in, so these names point into
    // run. Gone.mod matches by name but leads nowhere, and the search must treat it as missing.
    fs::create_symlink("coaxial.mod", root / "run" / "Link.mod");
    fs::create_symlink("missing.mod", root / "run" / "Gone.mod");
    fs::create_symlink("Results", root / "run" / "Out");

    struct Row {
        const char* name;
        const char* query;     // relative to the folder the test made
        const char* expected;  // the same; "" = not found
    };
    // Only ASCII letters are compared without regard to capitals. The small è is the bytes C3 A8
    // and its capital C3 88, so the last byte differs and the names do not match. The whole name
    // has to match: "coaxial.mo" does not find "coaxial.mod".
    const Row rows[] = {
        {"as spelt", "run/coaxial.mod", "run/coaxial.mod"},
        {"capitalised name of a lower-case file", "run/Coaxial.mod", "run/coaxial.mod"},
        {"two spellings: the first in byte order, not the lower-case one", "run/Coaxial.des",
         "run/COAXIAL.des"},
        {"two spellings: the exact one", "run/coaxial.des", "run/coaxial.des"},
        {"a folder as the last name", "run/RESULTS", "run/Results"},
        {"a link to a file", "run/LINK.MOD", "run/Link.mod"},
        {"a link to a folder", "run/out", "run/Out"},
        {"a link that leads nowhere", "run/gone.mod", ""},
        {"letters beyond ASCII must match exactly", "run/MOD\xC3\xA8LE.MOD", "run/Mod\xC3\xA8le.mod"},
        {"an upper-case letter beyond ASCII is another name", "run/mod\xC3\x88le.mod", ""},
        {"one letter short", "run/coaxial.mo", ""},
        {"no such name", "run/other.mod", ""},
        {"folder and name both with other capitals", "RUN/Coaxial.mod", "run/coaxial.mod"},
        {"a file taken for a folder", "run/coaxial.mod/Coaxial.mod", ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // For a link the expected path is that of the link itself, in its spelling on disk, not
        // the path of its target.
        const std::string expected = row.expected[0] == '\0' ? "" : (root / row.expected).string();
        EXPECT_EQ(FindExistingPath((root / row.query).string()), expected);
    }

    // A bare name is looked for in the current folder and stays bare.
    const fs::path previous = fs::current_path();
    fs::current_path(root / "run");
    // The result must come back without a folder or a leading "./".
    const std::string bare = FindExistingPath("Coaxial.mod");
    const std::string bareTwo = FindExistingPath("coaxial.DES");
    const std::string bareMissing = FindExistingPath("Other.mod");
    fs::current_path(previous);
    EXPECT_EQ(bare, "coaxial.mod");
    EXPECT_EQ(bareTwo, "COAXIAL.des");
    EXPECT_EQ(bareMissing, "");
}

// Empty text must not be taken for the current folder, which does exist.
TEST(NativePath, FindExistingPathOfEmptyTextIsEmpty) { EXPECT_EQ(FindExistingPath(""), ""); }

}  // namespace
