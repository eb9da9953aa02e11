/*
 * Checks the integer and string calls for INI-style settings files from the outside. Most tests
 * lay down a file as raw bytes in a temporary folder, make the call, then compare the value
 * returned or the file's whole text. The later tests turn to where a bare file name ends up and to
 * files that cannot be used: an unwritable folder and a FIFO. They change process-wide state, the
 * environment and standard error, and so must put it back.
 */
#include "platform/registry/private_profile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "tests/fifo_watchdog.h"
#include "tests/temp_dir.h"

namespace {

// Binary mode keeps each \r\n as stored, so comparisons see the real line ends. A file that cannot
// be opened reads as empty text.
std::string ReadWholeProfile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The stream is a temporary, so it is flushed and closed when the statement ends and the next call
// sees the complete file.
void WriteWholeProfile(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

TEST(PrivateProfile, ReadsIntegersWithDefaultsForWhatIsNoNumber) {
    test_support::TempDir dir;
    const std::string file = dir.File("Tool.INI");
    // The Contour section comes twice, the second time in lower case and after another section.
    // Late is found only if the search goes on past the first matching block.
    WriteWholeProfile(
        file,
        "; a comment=1\r\n[Contour]\r\nPart = 2\r\nSymm1=-3\r\nBad=12x\r\nEmpty=\r\n"
        "Huge=99999999999\r\nPlus=+7\r\n[other]\r\nPart=9\r\n[contour]\r\nLate=4\r\n");
    // The default, -100, is no value in the file, so a row expecting it proves that the entry was
    // rejected or not found. Huge, for instance, is 99999999999, above the int limit of
    // 2147483647, and gives the default, not a clamped number.
    struct Row {
        const char* name;
        const char* section;
        const char* key;
        int expected;
    } rows[] = {
        {"blanks around the value", "Contour", "Part", 2},
        {"negative", "Contour", "Symm1", -3},
        {"trailing letters", "Contour", "Bad", -100},
        {"empty value", "Contour", "Empty", -100},
        {"beyond int", "Contour", "Huge", -100},
        {"plus sign", "Contour", "Plus", 7},
        {"case of section and key", "CONTOUR", "part", 2},
        {"another section's key", "Other", "Part", 9},
        {"second block of a section", "Contour", "Late", 4},
        {"missing key", "Contour", "None", -100},
        {"missing section", "Approx", "Part", -100},
        {"comment line", "Contour", "; a comment", -100},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(GetPrivateProfileInt(row.section, row.key, -100, file), row.expected);
    }
    EXPECT_EQ(GetPrivateProfileInt("Contour", "Part", 5, dir.File("Missing.INI")), 5);
}

TEST(PrivateProfile, WritesReplaceAddAndKeepOtherLines) {
    test_support::TempDir dir;
    const std::string file = dir.File("Tool.INI");
    WriteWholeProfile(file, "; kept\r\n[A]\r\nx=1\r\n\r\n[B]\r\ny=2\r\n");
    // The key takes the caller's spelling, so x=1 becomes X=5, while the header stays [A] although
    // the call says "a".
    ASSERT_TRUE(WritePrivateProfileInt("a", "X", 5, file));          // replaced in place
    ASSERT_TRUE(WritePrivateProfileString("A", "z", "text", file));  // added to its section
    ASSERT_TRUE(WritePrivateProfileInt("C", "w", -1, file));         // new section at the end
    // The new z goes directly after the section's last entry, before the blank line that parts it
    // from [B].
    EXPECT_EQ(ReadWholeProfile(file),
              "; kept\r\n[A]\r\nX=5\r\nz=text\r\n\r\n[B]\r\ny=2\r\n[C]\r\nw=-1\r\n");
    EXPECT_EQ(GetPrivateProfileString("A", "Z", "", file), "text");
    // Bad names are refused and the file stays as it was.
    const std::string before = ReadWholeProfile(file);
    // An equals sign ends the key and a line break ends the entry, so neither text could be read
    // back as it was given.
    EXPECT_FALSE(WritePrivateProfileString("A", "k=v", "1", file));
    EXPECT_FALSE(WritePrivateProfileString("A", "k", "two\nlines", file));
    EXPECT_FALSE(WritePrivateProfileString("", "k", "1", file));
    EXPECT_EQ(ReadWholeProfile(file), before);
}

TEST(PrivateProfile, BareNamesLieInTheConfigurationFolder) {
    test_support::TempDir dir;
    // A later setenv may invalidate the pointer from getenv, hence the copy; afterwards the
    // pointer only tells whether the variable was set.
    const char* old = std::getenv("CALVORA_REGISTRY_ROOT");
    const std::string saved = old ? old : "";
    ::setenv("CALVORA_REGISTRY_ROOT", dir.Path().c_str(), 1);
    EXPECT_EQ(PrivateProfilePath("Spectrel.INI"), dir.File("Spectrel.INI"));
    ASSERT_TRUE(WritePrivateProfileInt("Approx", "NumHarmonics", 12, "Spectrel.INI"));
    // Written by bare name and read by full path: 12 instead of the default 5 shows that both
    // reach one file.
    EXPECT_EQ(GetPrivateProfileInt("Approx", "NumHarmonics", 5, dir.File("Spectrel.INI")), 12);
    EXPECT_EQ(PrivateProfilePath("/x/y.ini"), "/x/y.ini");
    if (old)
        ::setenv("CALVORA_REGISTRY_ROOT", saved.c_str(), 1);
    else
        ::unsetenv("CALVORA_REGISTRY_ROOT");
}

TEST(PrivateProfile, AFolderThatCannotBeWrittenFails) {
    // Folders cannot be created under /proc, even by root, so this fails whoever runs the tests.
    EXPECT_FALSE(WritePrivateProfileInt("A", "x", 1, "/proc/no-such-folder/Tool.INI"));
}

// A settings file that is a FIFO is never opened for reading: a read gives
// the default, a write fails and leaves the FIFO, and each says why on
// standard error. No writer ever comes to these FIFOs.
TEST(PrivateProfile, AFifoIsRefusedInWordsAndNeverWaitedOn) {
    test_support::TempDir dir;
    struct Row {
        const char* name;
        const char* file;
        // Turning each result into text lets one table hold calls with different return types.
        std::function<std::string(const std::string&)> use;  // answers what the call gave
        const char* expected;
    };
    const Row rows[] = {
        {"string read", "Read.INI",
         [](const std::string& path) {
             return GetPrivateProfileString("Contour", "Part", "none", path);
         },
         "none"},
        {"integer read", "Int.INI",
         [](const std::string& path) {
             return std::to_string(GetPrivateProfileInt("Contour", "Part", -5, path));
         },
         "-5"},
        {"write", "Write.INI",
         [](const std::string& path) {
             return std::string(WritePrivateProfileString("Contour", "Part", "2", path) ? "written"
                                                                                        : "failed");
         },
         "failed"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Each row has its own file name, because mkfifo fails on a path that already exists.
        const std::string fifo = dir.File(row.file);
        ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
        std::string answer;
        testing::internal::CaptureStderr();
        const bool waited =
            test_support::ReaderWaitedOnFifo({fifo}, [&] { answer = row.use(fifo); });
        // The capture must end before the next row starts one, since the test library allows a
        // single standard error capture at a time.
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_FALSE(waited);
        EXPECT_EQ(answer, row.expected);
        EXPECT_NE(said.find(fifo + " is a named pipe (FIFO), not a regular file"),
                  std::string::npos)
            << said;
        // Writing a new file and renaming it over the old one would leave a regular file here,
        // which the type check would show.
        struct stat info;
        ASSERT_EQ(::stat(fifo.c_str(), &info), 0);
        EXPECT_TRUE(S_ISFIFO(info.st_mode)) << "the FIFO was replaced";
    }
}

}  // namespace
