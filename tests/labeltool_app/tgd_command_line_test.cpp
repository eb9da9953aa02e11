/*
 * Runs a table of argument lists through ParseCommandLine and checks both the parsed fields and
 * the start that ChooseTgdStart derives from them. A kind switch outranks /U and a file name: "/U
 * /TO" still gives NewOfKind with kind 2, though m_bUseCurrent stays set. /U in turn outranks a
 * file, and a file decides the start only when neither switch is present.
 */
#include "labeltool/app/tgd_command_line.h"

#include <gtest/gtest.h>

#include <vector>

// Which analysis a start opens, switch by switch.
TEST(TgdCommandLine, SwitchesChooseTheStart) {
    struct Row {
        const char* name;
        std::vector<const char*> args;
        TgdStartChoice choice;
        int kind;  // for NewOfKind
        bool useCurrent;
        const char* file;
    } rows[] = {
        {"plain start", {}, TgdStartChoice::NewFromHistory, 0, false, ""},
        {"/TO", {"/TO"}, TgdStartChoice::NewOfKind, 2, false, ""},
        {"/to", {"/to"}, TgdStartChoice::NewOfKind, 2, false, ""},
        {"/TT", {"/TT"}, TgdStartChoice::NewOfKind, 1, false, ""},
        {"/TS", {"/TS"}, TgdStartChoice::NewOfKind, 0, false, ""},
        {"/T", {"/T"}, TgdStartChoice::NewOfKind, 0, false, ""},
        {"/TX", {"/TX"}, TgdStartChoice::NewOfKind, 0, false, ""},
        {"-TO", {"-TO"}, TgdStartChoice::NewOfKind, 2, false, ""},
        {"/T with a file opens no file", {"/TT", "a.kta"}, TgdStartChoice::NewOfKind, 1, false,
         "a.kta"},
        {"/U", {"/U"}, TgdStartChoice::NewFromHistory, 0, true, ""},
        {"/u with a file opens no file", {"/u", "a.tgd"}, TgdStartChoice::NewFromHistory, 0, true,
         "a.tgd"},
        {"/U and /TO", {"/U", "/TO"}, TgdStartChoice::NewOfKind, 2, true, ""},
        {"a file", {"a.kva"}, TgdStartChoice::ShellCommand, 0, false, "a.kva"},
        {"a rooted path is a file", {"/home/a.kva"}, TgdStartChoice::ShellCommand, 0, false,
         "/home/a.kva"},
        {"/Register", {"/Register"}, TgdStartChoice::ShellCommand, 0, false, ""},
        {"/Unregister", {"/Unregister"}, TgdStartChoice::ShellCommand, 0, false, ""},
        {"/Embedding", {"/Embedding"}, TgdStartChoice::NewFromHistory, 0, false, ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Parsing expects the program name in argv[0], so the row's arguments begin at index 1.
        std::vector<const char*> argv = {"TGD"};
        argv.insert(argv.end(), row.args.begin(), row.args.end());
        // A fresh info for each row keeps switches from carrying over.
        CTGDCommandLineInfo info;
        ParseCommandLine(static_cast<int>(argv.size()), argv.data(), info);
        EXPECT_EQ(ChooseTgdStart(info), row.choice);
        // In rows with another choice, kind is a filler 0 and goes unchecked.
        if (row.choice == TgdStartChoice::NewOfKind) {
            EXPECT_EQ(TgdStartKind(info.m_strKind), row.kind);
        }
        EXPECT_EQ(info.m_bUseCurrent, row.useCurrent);
        EXPECT_EQ(info.m_bCustom, info.m_bUseCurrent || info.m_bKind);
        // The name is kept even when it is not opened: "/TT a.kta" starts a new analysis of kind
        // 1, yet still reports a.kta.
        EXPECT_EQ(info.m_strFileName, row.file);
    }
}
