/*
 * Checks how a format string and an argument list become text, and which button a message box
 * reports when no person answers it. The box tests install scoped callbacks in place of a user,
 * then compare the returned button with what the callbacks saw. Those callbacks write to local
 * variables by reference, so the variables are declared before the scopes that use them.
 */
#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <vector>

#include "platform/message_box.h"
#include "platform/resources.h"

namespace {

TEST(FormatText, ConversionsTakeArgumentsInOrder) {
    struct Row {
        const char* name;
        std::string format;
        std::string expected;
    };
    // A precision is a least number of digits, not a limit: 7 gives 0007 and 10000 stays whole. A
    // missing argument becomes empty text, which leaves both spaces in "a  b". An unknown
    // conversion uses up no argument, so %d after %y still gets the 3.
    const Row rows[] = {
        {"four digits", FormatText("%.4d.res", {7}), "0007.res"},
        {"five digits past 9999", FormatText("%.4d", {10000}), "10000"},
        {"text and number", FormatText("%s at %g s", {"layer", 0.25}), "layer at 0.25 s"},
        {"percent", FormatText("%d%%", {50}), "50%"},
        {"missing argument", FormatText("a %s b", {}), "a  b"},
        {"unknown conversion copied", FormatText("%y %d", {3}), "%y 3"},
        {"long modifier", FormatText("%ld|%5.2f", {12, 3.14159}), "12| 3.14"},
        {"number to text", FormatText("%s", {42}), "42"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.format, row.expected);
    }
}

TEST(MessageBox, UnattendedBoxesTakeTheirDefaultButton) {
    EXPECT_EQ(DefaultMessageBoxAnswer(MB_OK), kIdOk);
    // Icon bits share the style value with the button bits and must not change the answer.
    EXPECT_EQ(DefaultMessageBoxAnswer(MB_YESNO | MB_ICONWARNING), kIdYes);
    EXPECT_EQ(DefaultMessageBoxAnswer(MB_YESNO | MB_DEFBUTTON2), kIdNo);
    EXPECT_EQ(DefaultMessageBoxAnswer(MB_YESNOCANCEL | MB_DEFBUTTON3), kIdCancel);
}

TEST(MessageBox, ADecliningThreadScopeDeclinesEveryQuestionUnasked) {
    std::vector<std::string> presented;
    ScopedMessageBoxPresenter presenter([&](const std::string& text, unsigned) {
        presented.push_back(text);
        return kIdYes;
    });
    // This scope opens while the presenter is still installed and takes precedence over it, which
    // the empty presented list proves.
    std::vector<std::string> recorded;
    ScopedThreadUnattended decline([&](const std::string& text) { recorded.push_back(text); },
                                   ScopedThreadUnattended::Answer::kDecline);
    struct Row {
        unsigned style;
        int answer;
    };
    // Declining picks Cancel where the box has one, otherwise No or Abort, and OK when that is the
    // sole button. MB_DEFBUTTON2 would point at Retry, yet the answer stays Abort.
    const Row rows[] = {
        {MB_OK, kIdOk},
        {MB_OKCANCEL, kIdCancel},
        {MB_ABORTRETRYIGNORE | MB_DEFBUTTON2, kIdAbort},
        {MB_YESNOCANCEL, kIdCancel},
        {MB_YESNO | MB_ICONQUESTION, kIdNo},
        {MB_RETRYCANCEL, kIdCancel},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.style);
        EXPECT_EQ(ShowMessageBox("Create it?", row.style), row.answer);
    }
    EXPECT_TRUE(presented.empty());
    EXPECT_EQ(recorded.size(), std::size(rows));
}

TEST(MessageBox, PresenterAnswersUnlessQuiet) {
    std::string seen;
    ScopedMessageBoxPresenter presenter([&](const std::string& text, unsigned) {
        seen = text;
        return kIdNo;
    });
    EXPECT_EQ(ShowMessageBox("Stop?", MB_YESNO), kIdNo);
    EXPECT_EQ(seen, "Stop?");
    // Quiet mode returns the default button, Yes, where the presenter would say No, so the result
    // shows which of them answered. The earlier setting is put back at the end for the tests that
    // follow.
    bool was = SetMessageBoxQuiet(true);
    seen.clear();
    EXPECT_EQ(ShowMessageBox("Again?", MB_YESNO), kIdYes);
    EXPECT_TRUE(seen.empty());
    SetMessageBoxQuiet(was);
}

}  // namespace
