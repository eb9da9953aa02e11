/*
 * Feeds made-up argument lists to the command line parser and checks the flags, shell command and
 * file lists it fills in. Most tests go through Parse, which puts a program name in front as a
 * real argv has; one calls the switch splitter directly. The file tests create real files in a
 * temporary folder, because patterns and the print-to words are judged against what exists on
 * disk. Plain file words are collected in order, while the last of them also becomes the one to
 * open.
 */
#include "app/cv_command_line.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "tests/temp_dir.h"

using test_support::TempDir;

namespace {

// The pointers in argv point into the strings of `args`, which live until this function returns,
// so they stay valid throughout the parse.
CCVCommandLineInfo Parse(std::vector<std::string> args) {
    std::vector<const char*> argv = {"Calvex"};
    for (const std::string& a : args) argv.push_back(a.c_str());
    CCVCommandLineInfo info;
    ParseCommandLine(static_cast<int>(argv.size()), argv.data(), info);
    return info;
}

TEST(CommandLine, SwitchWordsMatchWithoutRegardToCase) {
    struct Row {
        const char* name;
        std::vector<std::string> args;
        bool solveAndExit;
        bool registerOnly;
        CCommandLineInfo::ShellCommand shell;
    };
    // Switches are compared as whole words: "-Regserver" asks the framework to register, while the
    // longer "-RegServerOnly" sets the program's own flag and leaves the shell command at FileNew.
    // An unknown switch changes nothing checked here.
    const Row rows[] = {
        {"no argument", {}, false, false, CCommandLineInfo::FileNew},
        {"solve word", {"-solveandexit"}, true, false, CCommandLineInfo::FileNew},
        {"solve word, slash form", {"/SOLVEANDEXIT"}, true, false, CCommandLineInfo::FileNew},
        {"first register-only word", {"--registeronly"}, false, true, CCommandLineInfo::FileNew},
        {"second register-only word", {"-RegServerOnly"}, false, true, CCommandLineInfo::FileNew},
        {"framework register", {"-Regserver"}, false, false, CCommandLineInfo::AppRegister},
        {"unregister", {"-unregister"}, false, false, CCommandLineInfo::AppUnregister},
        {"unknown switch", {"-frobnicate"}, false, false, CCommandLineInfo::FileNew},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        CCVCommandLineInfo info = Parse(row.args);
        EXPECT_EQ(info.m_bSolveAndExit, row.solveAndExit);
        EXPECT_EQ(info.m_bRegisterOnly, row.registerOnly);
        EXPECT_EQ(info.m_nShellCommand, row.shell);
    }
}

TEST(CommandLine, EmbeddingAndAutomationFlags) {
    CCVCommandLineInfo embedded = Parse({"-Embedding"});
    EXPECT_TRUE(embedded.m_bRunEmbedded);
    EXPECT_FALSE(embedded.m_bRunAutomated);
    CCVCommandLineInfo automated = Parse({"-automation"});
    EXPECT_TRUE(automated.m_bRunAutomated);
}

TEST(CommandLine, PatternsListEveryMatchInOrderAndTheLastFileOpens) {
    TempDir dir;
    // Each temporary stream closes at the end of its statement, so the files are complete before
    // parsing. "b.cvp" is created before "a.cvp", so the expected order is by name and not by
    // creation.
    for (const char* name : {"b.cvp", "a.cvp", "c.txt"}) std::ofstream(dir.File(name)) << "x";
    std::string pattern = dir.File("*.cvp");
    std::string single = dir.File("c.txt");
    CCVCommandLineInfo info =
        Parse({"-SolveAndExit", pattern, dir.File("none*.cvp"), single, single});
    // The first pattern gives two files, the pattern without a match gives none, and the repeated
    // name gives two more: 2 + 0 + 2 = 4.
    ASSERT_EQ(info.m_listFiles.size(), 4u);
    EXPECT_EQ(info.m_listFiles[0], dir.File("a.cvp"));
    EXPECT_EQ(info.m_listFiles[1], dir.File("b.cvp"));
    // The same problem listed twice is solved twice.
    EXPECT_EQ(info.m_listFiles[2], single);
    EXPECT_EQ(info.m_listFiles[3], single);
    EXPECT_TRUE(info.m_bSolveAndExit);
    EXPECT_EQ(info.m_nShellCommand, CCommandLineInfo::FileOpen);
    EXPECT_EQ(info.m_strFileName, single);
}

TEST(CommandLine, AbsolutePathsAreNotSwitches) {
    std::string word;
    EXPECT_FALSE(SplitCommandLineSwitch("/home/user/p.cvp", &word));
    // This path has a single slash, just like "/Automation" below, so a leading slash alone does
    // not make a word a switch.
    EXPECT_FALSE(SplitCommandLineSwitch("/p.cvp", &word));
    EXPECT_FALSE(SplitCommandLineSwitch("-", &word));
    EXPECT_TRUE(SplitCommandLineSwitch("/Automation", &word));
    EXPECT_EQ(word, "Automation");
}

TEST(CommandLine, PrintToTakesPrinterDriverAndPort) {
    CCVCommandLineInfo info = Parse({"-pt", "file.cvp", "printer", "driver", "port"});
    EXPECT_EQ(info.m_nShellCommand, CCommandLineInfo::FilePrintTo);
    EXPECT_EQ(info.m_strFileName, "file.cvp");
    EXPECT_EQ(info.m_strPrinterName, "printer");
    EXPECT_EQ(info.m_strDriverName, "driver");
    EXPECT_EQ(info.m_strPortName, "port");
}

// The printer, driver and port are no files to open, even when a file of
// that name exists; the printer is kept as a full path (a folder or a PDF
// file), made against the folder the program started in.
TEST(CommandLine, PrintToArgumentsAfterTheDocumentAreNotFiles) {
    TempDir dir;
    for (const char* name : {"model.mod", "out.pdf"}) std::ofstream(dir.File(name)) << "x";
    struct Row {
        const char* name;
        std::vector<std::string> args;
        std::vector<std::string> files;
        std::string printerPath;
    } const rows[] = {
        {"an existing PDF as the printer",
         {"-pt", dir.File("model.mod"), dir.File("out.pdf"), dir.File("model.mod")},
         {dir.File("model.mod")},
         dir.File("out.pdf")},
        {"a relative folder",
         {"-pt", dir.File("model.mod"), "prints/../here"},
         {dir.File("model.mod")},
         (std::filesystem::current_path() / "here").string()},
        {"no printer", {"-pt", dir.File("model.mod")}, {dir.File("model.mod")}, ""},
        {"print, not print-to",
         {"-p", dir.File("model.mod"), dir.File("out.pdf")},
         {dir.File("model.mod"), dir.File("out.pdf")},
         ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        CCVCommandLineInfo info = Parse(row.args);
        EXPECT_EQ(info.m_listFiles, row.files);
        // A printer word such as "prints/../here" must not be reported as a file that could not be
        // found either.
        EXPECT_TRUE(info.m_listUnmatched.empty());
        EXPECT_EQ(info.m_strPrintToPath, row.printerPath);
    }
}

}  // namespace
