/*
 * Checks how the converter turns its command line into work, in the three steps the program needs.
 * SplitCommandLine and SplitArguments sort words into switches and files, ParseSwitches turns the
 * switch words into RunOptions, and CheckFiles judges the two paths and fills in direction,
 * absolute destination and whether it exists. Each test is a table of rows; the last one works on
 * real files in a temporary folder and catches message boxes instead of showing them.
 */
#include "converter/command_line.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/message_box.h"
#include "tests/temp_dir.h"

namespace Morphadex {
namespace {

// Switches end at the first file, so /x.xlsx after a.des is a file, and /tmp/a.des counts as one
// although it starts with a slash. Backslashes are special only before a quote: a\\"b c" gives a\b
// c, while a\\b stays as it is.
TEST(ConverterCommandLine, FileArgumentsFollowTheQuotingRules) {
    const struct {
        const char* name;
        const char* text;
        std::vector<std::string> switches;
        std::vector<std::string> files;
    } rows[] = {
        {"quoted path with a blank",
         "/s /e \"C:\\my data\\a.des\" b.xlsx",
         {"s", "e"},
         {"C:\\my data\\a.des", "b.xlsx"}},
        {"two backslashes before a quote", "a\\\\\"b c\"", {}, {"a\\b c"}},
        {"one backslash quotes the quote", "a\\\"b", {}, {"a\"b"}},
        {"backslashes without a quote", "a\\\\b", {}, {"a\\\\b"}},
        {"unclosed quote takes the rest", "\"a b", {}, {"a b"}},
        {"a slash word after a file is a file", "a.des /x.xlsx b", {}, {"a.des", "/x.xlsx", "b"}},
        {"lone sign, blanks", "  -   a", {""}, {"a"}},
        {"tab is no separator", "a\tb", {}, {"a\tb"}},
        {"absolute paths are files",
         "/s /p /tmp/a.des /b.xlsx",
         {"s", "p"},
         {"/tmp/a.des", "/b.xlsx"}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const CommandLine line = SplitCommandLine(row.text);
        EXPECT_EQ(line.switches, row.switches);
        EXPECT_EQ(line.files, row.files);
    }
    // Words a shell split keep their blanks.
    const CommandLine fromArgs = SplitArguments({"/s", "my file.des", "b\"q.xlsx"});
    // No quoting rules apply here: the blank and the bare quote inside a word come through
    // unchanged.
    EXPECT_EQ(fromArgs.files, (std::vector<std::string>{"my file.des", "b\"q.xlsx"}));
}

// Without b, e or v all three label kinds are converted; naming any of them limits the run to
// those named, so b with V leaves out the edges. Letters count in either case, and k turns on
// batch mode by itself.
TEST(ConverterCommandLine, SwitchWords) {
    const struct {
        const char* name;
        std::vector<std::string> words;
        // Only skipWrong has a default, so rows that leave it out expect false.
        bool batch, blocks, edges, vertices, newOnly, noProgress, skipWrong = false;
    } rows[] = {
        {"none", {}, false, true, true, true, false, false},
        {"S is s", {"S"}, true, true, true, true, false, false},
        {"e alone", {"e"}, false, false, true, false, false, false},
        {"b and v", {"b", "V"}, false, true, false, true, false, false},
        {"two letters and unknown letters ignored",
         {"sd", "x", ""},
         false,
         true,
         true,
         true,
         false,
         false},
        {"n and p, r accepted", {"n", "r", "p"}, false, true, true, true, true, true},
        {"s and K: skip wrong labels", {"s", "K"}, true, true, true, true, false, false, true},
        {"k alone: the batch mode that skips", {"k"}, true, true, true, true, false, false, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Fresh for each row, because ParseSwitches changes the options it is given and settings
        // would otherwise carry over.
        RunOptions o;
        ParseSwitches(row.words, &o);
        EXPECT_EQ(o.batchMode, row.batch);
        EXPECT_EQ(o.convertBlocks, row.blocks);
        EXPECT_EQ(o.convertEdges, row.edges);
        EXPECT_EQ(o.convertVertices, row.vertices);
        EXPECT_EQ(o.newOnly, row.newOnly);
        EXPECT_EQ(o.noProgress, row.noProgress);
        EXPECT_EQ(o.skipWrong, row.skipWrong);
    }
}

TEST(ConverterCommandLine, CheckFilesOrderAndDirection) {
    test_support::TempDir dir;
    std::ofstream(dir.File("a.des")) << "x";
    // The upper-case extensions here and in c.DMS make the accepted rows depend on a comparison
    // that ignores case.
    std::ofstream(dir.File("b.XLSX")) << "x";
    std::ofstream(dir.File("old.xls")) << "x";
    std::ofstream(dir.File("c.DMS")) << "x";
    const struct {
        const char* name;
        std::string source, destination;
        const char* message;  // the start of the message shown; null: accepted
        // Compared after a refusal too: the missing-source row already has its direction, since
        // that check comes later. The value -1 is only a mark for the row with its own checks
        // below.
        int direction;
        bool destinationExists;
    } rows[] = {
        {"no source", "", "b.xlsx", "Source file not specified.", 0, false},
        {"no destination", "a.des", "", "Destination file not specified.", 0, false},
        {"unknown source extension", dir.File("a.doc"), dir.File("b.xlsx"),
         "Unknown file extension", 0, false},
        {"unknown destination extension", dir.File("a.des"), dir.File("b.csv"),
         "Unknown file extension", 0, false},
        {"two data files", dir.File("a.des"), dir.File("c.dms"), "Undefined conversion direction",
         0, false},
        {"two workbooks", dir.File("b.xlsx"), dir.File("x.txt"), "Undefined conversion direction",
         0, false},
        {"xls destination names xlsx", dir.File("a.des"), dir.File("new.xls"), nullptr, -1, false},
        {"missing source after the direction", dir.File("z.des"), dir.File("b.xlsx"),
         "Source file \"", 0x0111, false},
        {"des to existing xlsx", dir.File("a.des"), dir.File("b.XLSX"), nullptr, 0x0111, true},
        {"xls source to dms in new folders", dir.File("old.xls"), dir.File("n1/n2/c.dms"), nullptr,
         0x1102, false},
        {"DMS to text", dir.File("c.DMS"), dir.File("t.txt"), nullptr, 0x0212, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        std::vector<std::pair<std::string, unsigned>> shown;
        // Replaces the message box while it is in scope, so nothing waits for a user; text and
        // style are kept for the checks.
        ScopedMessageBoxPresenter presenter([&](const std::string& text, unsigned style) {
            shown.emplace_back(text, style);
            return 1;
        });
        FileCheck f;
        f.sourcePath = row.source;
        f.destinationPath = row.destination;
        const bool ok = CheckFiles(&f, true);
        // The old .xls format is refused as a destination, and the single message has to name
        // .xlsx as the way out.
        if (row.direction == -1) {
            EXPECT_FALSE(ok);
            ASSERT_EQ(shown.size(), 1u);
            EXPECT_NE(shown[0].first.find(".xlsx"), std::string::npos) << shown[0].first;
            continue;
        }
        EXPECT_EQ(ok, row.message == nullptr);
        if (row.message) {
            ASSERT_EQ(shown.size(), 1u);
            // rfind from position 0 finds only a match at the very start, so this is a prefix test
            // and the rest of the text, such as a path, stays free.
            EXPECT_EQ(shown[0].first.rfind(row.message, 0), 0u) << shown[0].first;
            // 0xF0 masks out the icon part of the style, leaving buttons and other flags
            // unchecked.
            EXPECT_EQ(shown[0].second & 0xF0u, MB_ICONERROR);  // batch mode
        } else {
            EXPECT_TRUE(shown.empty());
            EXPECT_TRUE(std::filesystem::path(f.destinationPath).is_absolute());
        }
        EXPECT_EQ(f.direction, row.direction);
        EXPECT_EQ(f.destinationExists, row.destinationExists);
    }
    // The row with n1/n2/c.dms had these folders made by CheckFiles itself, before any conversion.
    EXPECT_TRUE(std::filesystem::is_directory(dir.File("n1/n2")));
}

}  // namespace
}  // namespace Morphadex
