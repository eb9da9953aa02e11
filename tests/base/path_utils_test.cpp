/*
 * Pins down how paths are cut, split, merged, made relative or absolute and stored in fixed-size
 * fields, for Windows and native spellings alike. Most tests send a table of named rows through
 * one function, and SCOPED_TRACE names the row that failed. The stored-path functions build on the
 * others: writing makes a path relative to a base file and pads it with zeros to 261 or 64 bytes,
 * while reading decodes the field, joins it to the folder of the file being read and looks for the
 * target ignoring case. Tests that touch the disk work in a temporary folder made before and
 * deleted after each of them.
 */
#include "base/path_utils.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/exceptions.h"
#include "platform/file.h"
#include "tests/fifo_watchdog.h"

namespace fs = std::filesystem;

namespace {

const std::string kE = "\xC3\xA9";  // "é", two bytes of UTF-8

// ---------------------------------------------------------------------------
// PathBuffer

TEST(PathUtilsBuffer, AssignCutsAtCapacityAndCharacterBoundary) {
    struct Row {
        const char* name;
        std::string text;
        std::string expected;
    };
    const Row rows[] = {
        {"short", "C:\\a.mod", "C:\\a.mod"},
        {"exactly 260", std::string(260, 'a'), std::string(260, 'a')},
        {"261 cut to 260", std::string(261, 'a'), std::string(260, 'a')},
        {"two-byte char ends at 260", std::string(258, 'a') + kE, std::string(258, 'a') + kE},
        {"two-byte char straddles 260", std::string(259, 'a') + kE, std::string(259, 'a')},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        PathBuffer buffer;
        // Assign returns the buffer itself, which the comparison of addresses confirms.
        EXPECT_EQ(&buffer.Assign(row.text), &buffer);
        EXPECT_EQ(buffer, row.expected);
    }
}

TEST(PathUtilsBuffer, NullTextGivesEmptyBuffer) {
    PathBuffer buffer("C:\\old.mod");
    // The cast selects the const char* form. Starting from a filled buffer shows that null clears
    // the old text instead of leaving it.
    buffer.Assign(static_cast<const char*>(nullptr));
    EXPECT_TRUE(buffer.empty());
    EXPECT_STREQ(buffer.c_str(), "");
}

// ---------------------------------------------------------------------------
// SplitPath

TEST(PathUtilsSplit, Parts) {
    struct Row {
        const char* name;
        std::string path, folder, title, extension;
    };
    const Row rows[] = {
        {"dots in name", "C:\\Work\\model.v2.mod", "C:\\Work\\", "model.v2", ".mod"},
        {"drive-relative", "C:model", "C:", "model", ""},
        {"name ending in dot", "C:\\Work\\name.", "C:\\Work\\", "name", ""},
        {"no extension", "C:\\Work\\readme", "C:\\Work\\", "readme", ""},
        {"dot only in folder", "C:\\Work.d\\file", "C:\\Work.d\\", "file", ""},
        {"bare name", "coil.pbm", "", "coil", ".pbm"},
        {"leading dot", "C:\\.hidden", "C:\\", "", ".hidden"},
        {"network name", "\\\\srv\\share\\dir\\a.b", "\\\\srv\\share\\dir\\", "a", ".b"},
        {"native", "/home/u/model.mod", "/home/u/", "model", ".mod"},
        {"mixed separators", "C:\\a/b.c", "C:\\a/", "b", ".c"},
        {"folder only", "C:\\Work\\", "C:\\Work\\", "", ""},
        {"empty", "", "", "", ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The folder runs through the last separator, or through the colon if there is none, and
        // keeps that character. The last dot after it starts the extension, so "model.v2.mod"
        // gives "model.v2" and ".mod", while the dot in "C:\Work.d\file" counts for nothing.
        const PathParts parts = SplitPath(row.path);
        EXPECT_EQ(parts.folder, row.folder);
        EXPECT_EQ(parts.name, row.title);
        EXPECT_EQ(parts.extension, row.extension);
        // The parts give back the path, but for a final dot that belongs to no part.
        std::string joined = parts.folder.str() + parts.name.str() + parts.extension.str();
        if (!row.path.empty() && row.path.back() == '.' && parts.extension.empty()) joined += '.';
        EXPECT_EQ(joined, row.path);
    }
}

TEST(PathUtilsSplit, EachPartCutAt260) {
    // This is 3 + 300 + 1 = 304 bytes, so the cut also takes the closing separator.
    const std::string longFolder = "C:\\" + std::string(300, 'd') + "\\";
    // The limit applies to the parts, not to the input: folder, 261-byte name and extension make
    // 569 bytes, and the extension is still found at the far end.
    const PathParts parts = SplitPath(longFolder + std::string(259, 'n') + kE + ".mod");
    EXPECT_EQ(parts.folder, longFolder.substr(0, 260));
    EXPECT_EQ(parts.name, std::string(259, 'n')) << "the straddling character is dropped whole";
    EXPECT_EQ(parts.extension, ".mod");

    // 258 + 2 = 260 bytes, so the character just fits.
    const PathParts inside = SplitPath(std::string(258, 'n') + kE + ".mod");
    EXPECT_EQ(inside.name, std::string(258, 'n') + kE);
}

// ---------------------------------------------------------------------------
// MergePath

TEST(PathUtilsMerge, FillsMissingParts) {
    struct Row {
        const char* name;
        const char* primary;
        const char* secondary;
        // Names the parts that may come from secondary when primary lacks them: p the folder, n
        // the name, e the extension. Order does not matter, and upper-case letters have no effect.
        const char* letters;
        const char* expected;
    };
    const Row rows[] = {
        {"results file", ".res", "D:\\Study\\coil.pbm", "pn", "D:\\Study\\coil.res"},
        {"extension only", "D:\\Other\\x", "D:\\Study\\coil.pbm", "e", "D:\\Other\\x.pbm"},
        {"folder of a document", "", "D:\\Study\\coil.pbm", "p", "D:\\Study\\"},
        {"folder for a bare name", "x.mod", "D:\\Study\\coil.pbm", "p", "D:\\Study\\x.mod"},
        {"letters in any order", ".res", "D:\\Study\\coil.pbm", "np", "D:\\Study\\coil.res"},
        {"complete primary kept", "C:\\a\\b.c", "D:\\Study\\coil.pbm", "pne", "C:\\a\\b.c"},
        {"no letters", ".res", "D:\\Study\\coil.pbm", "", ".res"},
        {"upper-case letters unknown", ".res", "D:\\Study\\coil.pbm", "PN", ".res"},
        {"native", ".res", "/home/u/coil.pbm", "pn", "/home/u/coil.res"},
        {"both empty", "", "", "pne", ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // For ".res" with "D:\Study\coil.pbm" and "pn", primary has only an extension, so folder
        // and name are taken over and give "D:\Study\coil.res". A part that primary does have is
        // kept, whatever the letters say.
        EXPECT_EQ(MergePath(row.primary, row.secondary, row.letters), row.expected);
    }
}

// Here the parts fit one by one and only their sum is too long. In the last case 200 + 58 + 1 =
// 259 bytes remain, because the two-byte character would end at 261.
TEST(PathUtilsMerge, TotalCutAt260) {
    const std::string folder = "C:\\" + std::string(196, 'd') + "\\";  // 200 bytes
    const std::string name56 = std::string(56, 'n');
    // 200 + 56 + 4 = 260: just inside.
    EXPECT_EQ(MergePath(".mod", folder + name56 + ".x", "pn"), folder + name56 + ".mod");
    // 200 + 57 + 4 = 261: one byte cut.
    EXPECT_EQ(MergePath(".mod", folder + name56 + "n.x", "pn"), folder + name56 + "n.mo");
    // A two-byte character straddling the limit goes whole.
    EXPECT_EQ(MergePath("." + kE, folder + std::string(58, 'n') + ".x", "pn"),
              folder + std::string(58, 'n') + ".");
}

// ---------------------------------------------------------------------------
// MakeRelativePath

TEST(PathUtilsRelative, AgainstBase) {
    struct Row {
        const char* name;
        const char* path;
        // Names a file, and only its folder is compared. "C:coil.pbm" has the folder "C:", which
        // leaves "\x\a.mod" of "C:\x\a.mod".
        const char* base;
        const char* expected;
    };
    const Row rows[] = {
        {"case ignored", "C:\\WORK\\Models\\a.mod", "c:\\work\\coil.pbm", "Models\\a.mod"},
        {"other drive", "D:\\a.mod", "c:\\work\\coil.pbm", "D:\\a.mod"},
        {"outside folder stays absolute", "C:\\Other\\a.mod", "C:\\Work\\coil.pbm",
         "C:\\Other\\a.mod"},
        {"similar folder name", "C:\\Workshop\\a.mod", "C:\\Work\\coil.pbm", "C:\\Workshop\\a.mod"},
        {"no separator", "a.mod", "C:\\Work\\coil.pbm", "a.mod"},
        {"separators compare equal", "C:/Work/x/a.mod", "C:\\Work\\coil.pbm", "x/a.mod"},
        {"base folder from colon", "C:\\x\\a.mod", "C:coil.pbm", "\\x\\a.mod"},
        {"empty base", "C:\\x\\a.mod", "", "C:\\x\\a.mod"},
        {"network share", "\\\\SRV\\share\\dir\\a.mod", "\\\\srv\\share\\dir\\p.pbm", "a.mod"},
        {"native", "/home/u/Models/a.mod", "/home/u/coil.pbm", "Models/a.mod"},
        {"native case differs", "/home/U/a.mod", "/home/u/coil.pbm", "/home/U/a.mod"},
        {"the folder itself stays whole", "/home/u/", "/home/u/coil.pbm", "/home/u/"},
        {"one character inside the folder", "/home/u/a", "/home/u/coil.pbm", "a"},
        {"the Windows folder itself", "C:\\Work\\", "c:\\work\\coil.pbm", "C:\\Work\\"},
        {"a name inside that reads as a drive", "/home/u/T:/a.mod", "/home/u/coil.pbm",
         "/home/u/T:/a.mod"},
        {"a colon later in the name", "/home/u/Tx:/a.mod", "/home/u/coil.pbm", "Tx:/a.mod"},
        {"a doubled separator after the folder", "/home/u//a.mod", "/home/u/coil.pbm",
         "/home/u//a.mod"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The path is shortened only if it starts with the whole base folder, closing separator
        // included, so "C:\Workshop\" does not match "C:\Work\". Case is ignored for drives and
        // shares but counts in native paths. The path also stays whole when the rest would be
        // empty, would start like a drive ("T:/a.mod") or follows a doubled separator, since such
        // a rest would not lead back to the same file. "Tx:/a.mod" is fine, as its colon is not
        // the second character.
        EXPECT_EQ(MakeRelativePath(row.path, row.base), row.expected);
    }
}

TEST(PathUtilsRelative, AgainstCurrentFolder) {
    const std::string current = fs::current_path().string();
    // Without a base the current folder takes its place. The test creates none of these files, as
    // the result comes from the text.
    EXPECT_EQ(MakeRelativePath(current + "/sub/a.mod"), "sub/a.mod");
    EXPECT_EQ(MakeRelativePath("a.mod"), "a.mod");
    EXPECT_EQ(MakeRelativePath("/elsewhere-calvora/a.mod"), "/elsewhere-calvora/a.mod");
}

// ---------------------------------------------------------------------------
// MakeAbsolutePath

struct AbsoluteRow {
    const char* name;
    std::string path;
    std::string base;
    // 0 when the path was handled, also if it stayed as it was; 1 when the joined text is too
    // long.
    int result;
    // The buffer's text after the call. A refused path must come back unchanged.
    std::string expected;
};

void CheckAbsolute(const AbsoluteRow& row) {
    SCOPED_TRACE(row.name);
    // MakeAbsolutePath rewrites its argument in place, so the row's text is copied first.
    PathBuffer path(row.path);
    EXPECT_EQ(MakeAbsolutePath(path, row.base), row.result);
    EXPECT_EQ(path, row.expected);
}

// Going up stops at the root, which is "C:\" for a drive and "\\srv\share\" for a share: three
// parents from "C:\Work\" still give "C:\a.mod". A path with a leading backslash takes only the
// drive or share from the base, and if the base has neither, it stays as it is.
TEST(PathUtilsAbsolute, WindowsForms) {
    const AbsoluteRow rows[] = {
        {"relative", "Models\\a.mod", "C:\\Work\\coil.pbm", 0, "C:\\Work\\Models\\a.mod"},
        {"parent", "..\\a.mod", "C:\\Work\\coil.pbm", 0, "C:\\a.mod"},
        {"parent clamps at drive root", "..\\..\\..\\a.mod", "C:\\Work\\coil.pbm", 0, "C:\\a.mod"},
        {"dot", ".\\x\\.\\a.mod", "C:\\Work\\coil.pbm", 0, "C:\\Work\\x\\a.mod"},
        {"rooted on drive", "\\a.mod", "C:\\Work\\coil.pbm", 0, "C:\\a.mod"},
        {"rooted on share", "\\a.mod", "\\\\srv\\share\\dir\\coil.pbm", 0, "\\\\srv\\share\\a.mod"},
        {"rooted, server without share", "\\a.mod", "\\\\srv\\coil.pbm", 0, "\\a.mod"},
        {"parent clamps at share", "..\\..\\a.mod", "\\\\srv\\share\\dir\\coil.pbm", 0,
         "\\\\srv\\share\\a.mod"},
        {"other drive kept", "D:\\x\\.\\y.mod", "C:\\Work\\coil.pbm", 0, "D:\\x\\y.mod"},
        {"network name kept", "\\\\other\\s\\f.mod", "C:\\Work\\coil.pbm", 0,
         "\\\\other\\s\\f.mod"},
        {"repeated separators", "x\\\\a.mod", "C:\\Work\\coil.pbm", 0, "C:\\Work\\x\\a.mod"},
        {"trailing parent", "x\\..", "C:\\Work\\coil.pbm", 0, "C:\\Work"},
        {"empty path gives folder", "", "C:\\Work\\coil.pbm", 0, "C:\\Work\\"},
    };
    // The end of the result depends on the input: "x\.." gives "C:\Work" without a closing
    // separator, while an empty path gives the base folder "C:\Work\" with it.
    for (const AbsoluteRow& row : rows) CheckAbsolute(row);
}

// Both kinds of separator are understood under a native base, and "sub\..\a.mod" comes out with
// slashes. A native absolute path is kept even against a Windows base. "\a.mod" has no drive or
// share to take from a native base, yet this counts as success.
TEST(PathUtilsAbsolute, NativeForms) {
    const AbsoluteRow rows[] = {
        {"relative", "Models/a.mod", "/home/u/coil.pbm", 0, "/home/u/Models/a.mod"},
        {"parent", "../a.mod", "/home/u/coil.pbm", 0, "/home/a.mod"},
        {"parent clamps at root", "../../../a.mod", "/home/u/coil.pbm", 0, "/a.mod"},
        {"mixed separators", "sub\\..\\a.mod", "/home/u/coil.pbm", 0, "/home/u/a.mod"},
        {"absolute kept", "/abs/x.mod", "C:\\Work\\coil.pbm", 0, "/abs/x.mod"},
        {"backslash-rooted under native base", "\\a.mod", "/home/u/coil.pbm", 0, "\\a.mod"},
    };
    for (const AbsoluteRow& row : rows) CheckAbsolute(row);
}

TEST(PathUtilsAbsolute, LengthLimit) {
    const std::string base = "C:\\Work\\coil.pbm";  // folder "C:\Work\" is 8 bytes
    const std::string inside(252, 'a');
    const std::string outside(253, 'a');
    // The length is measured on the joined text, before dots are resolved. "x\..\" is 5 bytes, so
    // 8 + 5 + 248 = 261 is refused although 256 would remain; one letter less gives 260, which
    // passes and shrinks to 255.
    const AbsoluteRow rows[] = {
        {"260 just inside", inside, base, 0, "C:\\Work\\" + inside},
        {"261 refused unchanged", outside, base, 1, outside},
        {"261 refused even when dots would shorten it", "x\\..\\" + std::string(248, 'a'), base, 1,
         "x\\..\\" + std::string(248, 'a')},
        {"260 with dots", "x\\..\\" + std::string(247, 'a'), base, 0,
         "C:\\Work\\" + std::string(247, 'a')},
    };
    for (const AbsoluteRow& row : rows) CheckAbsolute(row);
}

TEST(PathUtilsAbsolute, BaseWithoutFolderUsesCurrentFolder) {
    PathBuffer path("a.mod");
    // "coil.pbm" has no folder part, so the current folder stands in for it.
    ASSERT_EQ(MakeAbsolutePath(path, "coil.pbm"), 0);
    EXPECT_EQ(fs::path(path.str()), fs::current_path() / "a.mod");
}

// ---------------------------------------------------------------------------
// Short-form capitals

TEST(PathUtilsShortForm, Capitalization) {
    const struct {
        const char* name;
        const char* text;
        const char* expected;
    } rows[] = {
        {"name", "COIL.MOD", "Coil.mod"},
        {"drive and folders", "C:\\DATA\\COIL.MOD", "C:\\Data\\Coil.mod"},
        {"after colon", "A:B.MOD", "A:B.mod"},
        {"parent", "..\\DATA\\X", "..\\Data\\X"},
        {"lower input", "c:\\data\\coil.mod", "C:\\Data\\Coil.mod"},
        {"utf-8 bytes untouched", "\xC3\x89TUDE.MOD", "\xC3\x89tude.mod"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // The first character after a separator or colon becomes a capital and the other letters
        // small; a dot starts no new word, hence "Coil.mod". Only ASCII letters change. In the
        // last row the two-byte character holds the first place, so the T after it becomes small.
        EXPECT_EQ(CapitalizeShortFormPath(row.text), row.expected);
    }
}

// ---------------------------------------------------------------------------
// Stored path fields as bytes

TEST(PathUtilsStoredField, EncodeWritesRelativeStoredFormPaddedWithZeros) {
    const std::string field = EncodeStoredPathField("/tmp/x/Models/a.mod", "/tmp/x/p.pbm", false);
    ASSERT_EQ(field.size(), kStoredPathFieldSize);
    // c_str() ends the text at the first zero. Slashes are stored as backslashes, whatever
    // spelling came in.
    EXPECT_EQ(std::string(field.c_str()), "Models\\a.mod");
    // The text takes 12 bytes, so bytes 12 to 260 must be zero. Otherwise stray memory would end
    // up in saved files.
    EXPECT_EQ(field.find_first_not_of('\0', 12), std::string::npos);

    const std::string shortField = EncodeStoredPathField("/tmp/x/a.mod", "/tmp/x/p.pbm", true);
    ASSERT_EQ(shortField.size(), kShortStoredPathFieldSize);
    EXPECT_EQ(std::string(shortField.c_str()), "a.mod");
}

// One byte of the field is kept for the closing zero, which leaves 63 or 260 for text. In the
// straddling row 62 + 2 = 64 bytes do not fit, so the character goes whole and 62 remain.
TEST(PathUtilsStoredField, EncodeAlwaysLeavesATerminator) {
    const struct {
        const char* name;
        std::string relative;
        bool shortForm;
        std::string expected;
    } rows[] = {
        {"short, 63 fits", std::string(63, 'a'), true, std::string(63, 'a')},
        {"short, 64 cut", std::string(64, 'a'), true, std::string(63, 'a')},
        {"short, character straddles", std::string(62, 'a') + kE, true, std::string(62, 'a')},
        {"long, 260 fits", std::string(260, 'a'), false, std::string(260, 'a')},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // With 260 letters the full path is 263 bytes long. It still fits, because the folder is
        // taken off before the text is cut.
        const std::string field =
            EncodeStoredPathField("/b/" + row.relative, "/b/p.pbm", row.shortForm);
        // Written as numbers and not as the constants, so that a changed constant cannot shift the
        // file layout unnoticed.
        ASSERT_EQ(field.size(), row.shortForm ? 64u : 261u);
        EXPECT_EQ(field.back(), '\0');
        EXPECT_EQ(std::string(field.c_str()), row.expected);
    }
}

TEST(PathUtilsStoredField, DecodeIsAlwaysTerminated) {
    struct Row {
        const char* name;
        // Holds the raw field, zeros included. Rows with an inner zero therefore give the byte
        // count to the string constructor, which would otherwise stop at that zero.
        std::string field;
        std::string expected;
    };
    const Row rows[] = {
        {"terminated, pad ignored",
         std::string("Models\\a.mod\0garbage", 20) + std::string(241, 'z'), "Models\\a.mod"},
        {"full long field", std::string(261, 'a'), std::string(260, 'a')},
        {"full short field", std::string(64, 'b'), std::string(63, 'b')},
        {"full field, character straddles the last byte", std::string(259, 'a') + kE,
         std::string(259, 'a')},
        {"windows-1252 text", std::string("Mod\xE8le.mod\0", 11) + std::string(53, '\0'),
         "Mod\xC3\xA8le.mod"},
        {"full short field of windows-1252", std::string(64, '\xE9'),
         [] {
             // The 63 usable bytes become 63 characters of two bytes each. The limit is on stored
             // bytes, so the decoded text may be longer than the field.
             std::string s;
             for (int i = 0; i < 63; ++i) s += kE;
             return s;
         }()},
        {"empty", std::string(64, '\0'), ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Copy into an exact-size heap block so a read past the field is caught.
        const std::unique_ptr<char[]> bytes(new char[row.field.size()]);
        std::copy(row.field.begin(), row.field.end(), bytes.get());
        // Text that is not UTF-8 is read as Windows-1252, so the byte E8 becomes C3 A8. A UTF-8
        // character that is merely split by the end of the field is dropped, and does not turn the
        // whole text into Windows-1252.
        EXPECT_EQ(DecodeStoredPathField(bytes.get(), row.field.size()), row.expected);
    }
}

// ---------------------------------------------------------------------------
// With files on disk

class PathUtilsFiles : public ::testing::Test {
  protected:
    void SetUp() override {
        // Process id and test name keep tests that run at the same time out of each other's
        // folder.
        m_root = fs::temp_directory_path() /
                 ("calvora_path_utils_" + std::to_string(::getpid()) + "_" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // A crashed run may have left a folder of the same name, and old files would upset the
        // tests that expect a file to be absent.
        fs::remove_all(m_root);
        fs::create_directories(m_root / "Data");
    }
    void TearDown() override { fs::remove_all(m_root); }

    // Joins text without looking at the disk. A relative text with a leading slash would replace
    // the root, as operator/ of fs::path does.
    std::string At(const std::string& relative) const { return (m_root / relative).string(); }

    void WriteFile(const std::string& relative, const std::string& bytes) {
        // The stream is a temporary, so the file is flushed and closed when the statement ends and
        // can be read at once.
        std::ofstream(m_root / relative, std::ios::binary) << bytes;
    }
    std::string ReadFile(const std::string& path) const {
        std::ifstream in(path, std::ios::binary);
        // A file that cannot be opened gives empty text, so a missing copy shows up as a failed
        // comparison.
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    fs::path m_root;
};

TEST_F(PathUtilsFiles, ResolveStoredPath) {
    // The mixed spelling on disk is what the found rows must return, not the spelling that was
    // stored.
    WriteFile("Data/coil.MOD", "x");
    // Only the folder of this path is used; the file itself is not created here.
    const std::string own = At("problem.pbm");
    const struct {
        const char* name;
        const char* stored;
        bool shortForm;
        std::string expected;
    } rows[] = {
        {"long form found ignoring case", "Data\\COIL.MOD", false, At("Data/coil.MOD")},
        {"short form found ignoring case", "DATA\\COIL.MOD", true, At("Data/coil.MOD")},
        {"short form absent keeps capitals", "COIL.MOD", true, At("Coil.mod")},
        {"long form absent kept as spelt", "Models\\NEW.mod", false, At("Models/NEW.mod")},
        {"parent", "..\\x.mod", false, m_root.parent_path().string() + "/x.mod"},
        {"drive path made native", "C:\\DATA\\COIL.MOD", true, "/Data/Coil.mod"},
        {"empty", "", false, ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // An absent target differs by form: the short form gets its capitals adjusted, so
        // "COIL.MOD" becomes "Coil.mod", and the long form keeps its spelling. A drive path loses
        // the drive and gets slashes. Empty text stays empty and does not turn into the folder, as
        // it would in MakeAbsolutePath.
        EXPECT_EQ(ResolveStoredPath(row.stored, own, row.shortForm), row.expected);
    }
}

TEST_F(PathUtilsFiles, StoredPathRoundTripThroughFile) {
    WriteFile("Data/Coil.mod", "x");
    const std::string problem = At("problem.pbm");
    {
        // The inner block closes the file, so the bytes are complete on disk before they are read
        // back.
        CFile file(problem, CFile::modeCreate | CFile::modeWrite);
        WriteStoredPath(At("Data/Coil.mod"), file, false);                    // own folder
        WriteStoredPath(At("Data/Coil.mod"), file, true);                     // short form
        WriteStoredPath(At("Data/Coil.mod"), file, false, At("Data/x.pbm"));  // other base
        EXPECT_EQ(file.GetLength(), 261u + 64u + 261u);
    }
    const std::string bytes = ReadFile(problem);
    // The fields lie back to back at 0, 261 and 261 + 64 = 325. The third holds just "Coil.mod",
    // since its base lies in Data itself.
    EXPECT_EQ(std::string(bytes.c_str()), "Data\\Coil.mod");
    EXPECT_EQ(std::string(bytes.c_str() + 261), "Data\\Coil.mod");
    EXPECT_EQ(std::string(bytes.c_str() + 325), "Coil.mod");

    CFile file(problem, CFile::modeRead);
    EXPECT_EQ(ReadStoredPath(file, false), At("Data/Coil.mod"));
    EXPECT_EQ(ReadStoredPath(file, true), At("Data/Coil.mod"));
    // The field does not record its base. Reading uses the folder of the open file, so the third
    // text resolves to a file that does not exist beside the problem file.
    EXPECT_EQ(ReadStoredPath(file, false), At("Coil.mod")) << "written against another base";
}

TEST_F(PathUtilsFiles, ReadStoredPathShortReadThrowsEndOfFile) {
    WriteFile("short.pbm", std::string(100, 'a'));
    CFile file(At("short.pbm"), CFile::modeRead);
    try {
        ReadStoredPath(file, false);
        FAIL() << "a 261-byte field from 100 bytes must not read";
    } catch (const CFileException& e) {
        EXPECT_EQ(e.m_cause, CFileException::endOfFile);
        // A short read is no failed system call, so there is -1 here and no errno value.
        EXPECT_EQ(e.m_lOsError, -1);
        EXPECT_EQ(e.m_strFileName, "");
    }
    // Opened anew to start at byte 0 again.
    CFile again(At("short.pbm"), CFile::modeRead);
    EXPECT_NO_THROW(ReadStoredPath(again, true));  // 64 of 100 bytes are there
    // Only 36 of the 64 bytes are left.
    EXPECT_THROW(ReadStoredPath(again, true), CFileException);
}

TEST_F(PathUtilsFiles, ReadStoredPathOfFullFieldIsTerminated) {
    // Neither field contains a zero, so the end of the text has to come from the field size.
    WriteFile("full.pbm", std::string(261, 'a') + std::string(64, 'B'));
    CFile file(At("full.pbm"), CFile::modeRead);
    // The folder and 260 characters exceed the limit: the text stays as read.
    EXPECT_EQ(ReadStoredPath(file, false), std::string(260, 'a'));
    // 63 of the 64 bytes are text. No such file exists, so the short form's capitals apply: one B
    // and 62 small ones.
    EXPECT_EQ(ReadStoredPath(file, true), At("B" + std::string(62, 'b')));
}

// What must fit is the path relative to the open file's folder, with room for the closing zero: 63
// bytes do, 64 do not. A path outside that folder is measured whole, and the last one has 16
// bytes.
TEST_F(PathUtilsFiles, RelativePathFitsShortField) {
    CFile file(At("p.pbm"), CFile::modeCreate | CFile::modeWrite);
    EXPECT_TRUE(RelativePathFitsShortField(At(std::string(63, 'a')), file));
    EXPECT_FALSE(RelativePathFitsShortField(At(std::string(64, 'a')), file));
    EXPECT_TRUE(RelativePathFitsShortField("/elsewhere/a.mod", file));
}

TEST_F(PathUtilsFiles, CanCreateFile) {
    WriteFile("Data/existing.mod", "keep me");
    const std::string missingFolder = At("NoSuchFolder");
    const struct {
        const char* name;
        std::string path;
        // An errno value, or 0 if the file could be created or already exists. Empty text gives 0
        // as well.
        int expected;
    } rows[] = {
        {"empty", "", 0},
        {"existing file", At("Data/existing.mod"), 0},
        {"new name", At("Data/new.mod"), 0},
        {"folder does not exist", missingFolder + "/a.mod", ENOENT},
        {"folder named", At("Data"), EISDIR},
        {"name too long", At(std::string(300, 'n')), ENAMETOOLONG},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(CanCreateFile(row.path), row.expected);
    }
    // Trying an existing file must not truncate it.
    EXPECT_EQ(ReadFile(At("Data/existing.mod")), "keep me");
    EXPECT_FALSE(fs::exists(At("Data/new.mod"))) << "the test file is removed again";
    EXPECT_FALSE(fs::exists(missingFolder));
    // Counts what is left in Data, which would also reveal a test file left behind under another
    // name.
    EXPECT_EQ(std::distance(fs::directory_iterator(At("Data")), fs::directory_iterator()), 1);
}

TEST_F(PathUtilsFiles, CopyTemplateFile) {
    using Status = TemplateCopyResult::Status;
    std::string big(200 * 1024, '\0');  // larger than one copy buffer
    // i * 7 alone repeats after 256 bytes. The slowly growing i / 251 makes the blocks differ, so
    // a copy that repeats or swaps a buffer does not pass for the original.
    for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 7 + i / 251);
    WriteFile("Data/Template.mod", big);
    WriteFile("Data/taken.mod", "old");

    struct Row {
        const char* name;
        std::string source, destination;
        Status status;
        // 0 also for two outcomes that copied nothing: the destination exists or the source is
        // absent.
        int messageId;
    };
    const Row rows[] = {
        {"copied", At("Data/Template.mod"), At("new1.mod"), Status::copied, 0},
        {"source found ignoring case", At("data/TEMPLATE.MOD"), At("new2.mod"), Status::copied, 0},
        {"destination exists", At("Data/Template.mod"), At("Data/taken.mod"),
         Status::destinationExists, 0},
        {"source absent", At("Data/none.mod"), At("new3.mod"), Status::sourceAbsent, 0},
        {"source folder absent", At("None/none.mod"), At("new4.mod"), Status::sourceAbsent, 0},
        {"source is a folder", At("Data"), At("new5.mod"), Status::sourceUnreadable,
         kMessageTemplateUnreadable},
        {"destination folder absent", At("Data/Template.mod"), At("None/new6.mod"),
         Status::copyFailed, kMessageTemplateCopyFailed},
    };
    // The rows share one folder and run in order. A destination that exists is refused, so the
    // rows that copy need names of their own.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const TemplateCopyResult result = CopyTemplateFile(row.source, row.destination);
        EXPECT_EQ(result.status, row.status);
        EXPECT_EQ(result.messageId, row.messageId);
        // Message text, message number and system error go together: either all three are set or
        // none is.
        EXPECT_EQ(result.message.empty(), row.messageId == 0);
        EXPECT_EQ(result.osError != 0, row.messageId != 0);
    }
    EXPECT_EQ(ReadFile(At("new1.mod")), big);
    EXPECT_EQ(ReadFile(At("new2.mod")), big);
    EXPECT_EQ(ReadFile(At("Data/taken.mod")), "old");
    EXPECT_FALSE(fs::exists(At("new3.mod")));
    EXPECT_FALSE(fs::exists(At("new4.mod")));
    // A source that cannot be read must not leave an empty destination behind.
    EXPECT_FALSE(fs::exists(At("new5.mod")));

    const TemplateCopyResult failed = CopyTemplateFile(At("Data/Template.mod"), At("None/x.mod"));
    EXPECT_EQ(failed.osError, ENOENT);
    EXPECT_NE(failed.message.find(At("None/x.mod")), std::string::npos)
        << "message 1023 names the destination: " << failed.message;
}

// A template name that stands for a FIFO is refused in the open's words,
// before it is opened for reading: never waited on, nothing copied. No
// writer ever comes to the FIFO.
TEST_F(PathUtilsFiles, CopyTemplateFileRefusesAFifoInWords) {
    fs::create_directories(At("Data"));
    const std::string fifo = At("Data/Template.mod");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    TemplateCopyResult result;
    // Opening a FIFO for reading blocks until a writer comes, so a plain call could hang the whole
    // run. The call goes through the helper instead, and the lambda hands its result out by
    // reference.
    const bool waited = test_support::ReaderWaitedOnFifo(
        {fifo}, [&] { result = CopyTemplateFile(fifo, At("new.mod")); });
    EXPECT_FALSE(waited);
    EXPECT_EQ(result.status, TemplateCopyResult::Status::sourceUnreadable);
    EXPECT_EQ(result.messageId, kMessageTemplateUnreadable);
    EXPECT_NE(result.message.find(fifo + " is a named pipe (FIFO), not a regular file"),
              std::string::npos)
        << result.message;
    EXPECT_FALSE(fs::exists(At("new.mod")));
}

TEST_F(PathUtilsFiles, CopyTemplateFileSourceHeldByWriterIsUnreadable) {
    WriteFile("Data/Template.mod", "x");
    // Stays open during the copy, so the source exists but cannot be opened for reading. That has
    // to be told apart from an absent source, which carries no message.
    CFile writer(At("Data/Template.mod"), CFile::modeWrite | CFile::shareExclusive);
    const TemplateCopyResult result = CopyTemplateFile(At("Data/Template.mod"), At("new.mod"));
    EXPECT_EQ(result.status, TemplateCopyResult::Status::sourceUnreadable);
    EXPECT_EQ(result.messageId, kMessageTemplateUnreadable);
    EXPECT_FALSE(fs::exists(At("new.mod")));
}

}  // namespace
