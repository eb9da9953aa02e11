// The file dialogs of forms (filters, flags, cancel as an error) through the
// stand-in for the user, and the help topics of the tools.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/forms/common_dialog.h"
#include "platform/forms/help_topic.h"
#include "platform/message_box.h"
#include "platform/win/file_dialog.h"
#include "platform/win/win_app.h"
#include "tests/temp_dir.h"

namespace {

using namespace Forms;

// Installs a presenter for the file dialogs for as long as the object lives and puts the earlier
// one back afterwards. A presenter that captures locals by reference needs those locals declared
// before this object, so that it is taken away before they die.
class ScopedFileDialogAnswer {
  public:
    explicit ScopedFileDialogAnswer(FileDialogPresenter presenter)
        : m_previous(SetFileDialogPresenter(std::move(presenter))) {}
    // The hand-back also happens when an ASSERT leaves the test early, so the next test does not
    // meet a presenter that refers to dead locals.
    ~ScopedFileDialogAnswer() { SetFileDialogPresenter(std::move(m_previous)); }

  private:
    FileDialogPresenter m_previous;
};

TEST(CommonDialog, PassesTheRequestAndReportsTheAnswer) {
    ASSERT_TRUE(WinApp::EnsureStarted());
    test_support::TempDir dir;
    const std::string existing = dir.File("points.akc");
    // The temporary stream closes at the end of the statement, so the file is complete on disk
    // before the dialog is asked for it.
    std::ofstream(existing) << "x";
    FileDialogRequest seen;
    std::string answer;
    // `answer` is read at the moment of the call, so each step below sets it before showing a
    // dialog. An empty answer stands for a user who cancels.
    ScopedFileDialogAnswer presenter([&](FileDialogRequest& request) {
        seen = request;
        return answer;
    });
    std::vector<std::string> messages;
    // Every box is answered with OK at once and its text kept. The list is not emptied between the
    // rows below.
    ScopedMessageBoxPresenter boxes([&](const std::string& text, unsigned) {
        messages.push_back(text);
        return kIdOk;
    });

    CommonDialog cd;
    cd.filter = "CVAK custom iterator data (*.akc)|*.akc";
    cd.dialogTitle = "Import 'Random' Iterator data";
    cd.flags = cdlOFNFileMustExist;
    answer = existing;
    EXPECT_TRUE(cd.ShowOpen());
    EXPECT_EQ(cd.fileName, existing);
    EXPECT_FALSE(seen.save);
    // The filter was given without a closing bar and reaches the presenter ended by two.
    EXPECT_EQ(seen.filter, "CVAK custom iterator data (*.akc)|*.akc||");
    EXPECT_EQ(seen.title, "Import 'Random' Iterator data");

    // `messages` is a running total: the missing file adds the first box, and the new file to save
    // adds none, so both of those rows expect 1.
    struct Row {
        const char* name;
        bool save;
        std::string answer;
        bool cancelError;
        bool chosen;
        bool thrown;
        std::size_t messages;
    } rows[] = {
        {"cancelled", false, "", false, false, false, 0},
        {"cancelled as an error", false, "", true, false, true, 0},
        {"a missing file to open", false, dir.File("gone.akc"), false, false, false, 1},
        {"a new file to save", true, dir.File("new.akc"), true, true, false, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        CommonDialog d;
        d.filter = cd.filter;
        d.flags = row.save ? cdlOFNOverwritePrompt : cdlOFNFileMustExist;
        d.cancelError = row.cancelError;
        answer = row.answer;
        bool chosen = false, thrown = false;
        // When the dialog throws, the assignment does not take place and `chosen` stays false.
        try {
            chosen = row.save ? d.ShowSave() : d.ShowOpen();
        } catch (const DialogCancelled&) {
            thrown = true;
        }
        EXPECT_EQ(chosen, row.chosen);
        EXPECT_EQ(thrown, row.thrown);
        // `seen` holds the request of this row, whose overwrite flag is set for saving alone.
        EXPECT_EQ(seen.overwritePrompt, row.save);
        EXPECT_EQ(messages.size(), row.messages);
    }
    // One closing bar becomes two, while an empty filter stays empty instead of turning into bars.
    EXPECT_EQ(CommonDialog::LayerFilter("A|*.a|B|*.b|"), "A|*.a|B|*.b||");
    EXPECT_EQ(CommonDialog::LayerFilter(""), "");
}

TEST(HelpTopic, FindsThePageOfTheBookBesideTheProgram) {
    test_support::TempDir dir;
    const auto program = dir.Path() / "bin";
    std::filesystem::create_directories(program / "help" / "atelion");
    std::ofstream(program / "help" / "atelion" / "RandomIterator.htm") << "<html></html>";
    std::filesystem::create_directories(dir.Path() / "Help" / "morphadex");
    std::ofstream(dir.Path() / "Help" / "morphadex" / "main.htm") << "<html></html>";
    // This changes the environment of the whole process and is not undone, so tests that run later
    // in it do not see the variable either.
    unsetenv("CALVORA_HELP_DIR");
    struct Row {
        const char* name;
        std::string topic;
        std::string file;
    } rows[] = {
        {"plug-in path", "/plugins/x/../../Help/Atelion.chm::/HTML/RandomIterator.htm",
         (program / "help" / "atelion" / "RandomIterator.htm").string()},
        {"bare name", "Atelion.chm::/HTML/RandomIterator.htm",
         (program / "help" / "atelion" / "RandomIterator.htm").string()},
        {"other case", "ATELION.CHM::/html/randomiterator.HTM",
         (program / "help" / "atelion" / "RandomIterator.htm").string()},
        {"beside the help file", (dir.Path() / "Help" / "Morphadex.chm").string() + "::/HTML/main.htm",
         (dir.Path() / "Help" / "morphadex" / "main.htm").string()},
        {"missing page", "Atelion.chm::/HTML/Nothing.htm", ""},
        {"no topic part", "Atelion.chm", ""},
        {"climbing out", "Atelion.chm::/HTML/..", ""},
    };
    // The folders on disk are lower case and have no HTML level, so
    // Atelion.chm::/HTML/RandomIterator.htm must come out as help/atelion/RandomIterator.htm. The
    // last row names a folder that exists through "..", and the answer must still be empty.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(HelpTopicFile(row.topic, program.string()), row.file);
    }
}

TEST(HelpTopic, AMissingTopicIsToldNotOpened) {
    ASSERT_TRUE(WinApp::EnsureStarted());
    std::vector<std::string> messages;
    ScopedMessageBoxPresenter boxes([&](const std::string& text, unsigned) {
        messages.push_back(text);
        return kIdOk;
    });
    EXPECT_FALSE(ShowHelpTopic("NoSuchBook.chm::/HTML/none.htm"));
    ASSERT_EQ(messages.size(), 1u);
    // The box has to name the topic as it was asked for, so the user can tell which page is
    // missing.
    EXPECT_NE(messages[0].find("NoSuchBook.chm::/HTML/none.htm"), std::string::npos);
}

}  // namespace
