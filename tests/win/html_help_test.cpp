// The HTML Help viewer's requests: a book's index, its pages by context id
// and by name (never a file outside the book), and where a page goes: the
// program's viewer when one is installed, else the system; a request the
// book cannot answer is told and opens nothing.

#include "platform/win/html_help.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/message_box.h"
#include "platform/win/wnd.h"
#include "tests/fifo_watchdog.h"
#include "tests/temp_dir.h"

namespace {

// Sets up a small help book on disk and checks which page a request resolves to and who is asked
// to open it. The book is named Book.chm, but that file is not created: its pages and its table of
// context ids are in the folder \"book\" beside it. HtmlHelpPage is tested alone for the path or
// the reason of a refusal, then HtmlHelp with handlers that record instead of opening a browser or
// a message box.
class HtmlHelpTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::filesystem::create_directories(dir.Path() / "book");
        dir.Make("book/index.htm", "<p>index</p>");
        // The case differs from the \"contour.htm\" in the table and in the request by name, so
        // finding the page takes a comparison that ignores case.
        dir.Make("book/Contour.HTM", "<p>contour</p>");
        // Ids may be decimal or hexadecimal: 0x1392 is the 5010 asked for below. The two unusable
        // lines stand before 5003, so reaching that entry shows that reading goes on past them.
        dir.Make("book/contexts.txt",
                 "# id page\n5001 contour.htm\n0x1392 values.htm  # not written\n"
                 "junk\n12x page.htm\n5003 ../secret.htm\n");
        // This file does exist, so a request for it fails because it lies outside the book and not
        // because it is absent.
        dir.Make("secret.htm", "<p>outside</p>");
        book = dir.File("Book.chm");
    }
    test_support::TempDir dir;
    std::string book;
};

TEST_F(HtmlHelpTest, RequestsFindTheirPagesInTheBookAlone) {
    // The pages come back as canonical paths, so the expected ones need the temporary folder with
    // its links resolved too.
    const std::string canonicalDir = std::filesystem::canonical(dir.Path()).string();
    struct Row {
        const char* name;
        std::string book;
        unsigned command;
        std::uint32_t context;
        std::string page;
        std::string file;   // relative to the temporary folder; "" none
        std::string error;  // a part of the reason when there is none
    } rows[] = {
        {"the index", book, HH_DISPLAY_INDEX, 0, "", "book/index.htm", ""},
        {"the contents are the index", book, HH_DISPLAY_TOC, 0, "", "book/index.htm", ""},
        {"a context, its page's case aside", book, HH_HELP_CONTEXT, 5001, "", "book/Contour.HTM",
         ""},
        {"a context whose page is not written", book, HH_HELP_CONTEXT, 5010, "", "",
         "no page values.htm"},
        {"a context the book does not map", book, HH_HELP_CONTEXT, 7, "", "",
         "no topic for context 7"},
        {"a context mapped out of the book", book, HH_HELP_CONTEXT, 5003, "", "", "no page"},
        {"a page by name", book, HH_DISPLAY_TOPIC, 0, "contour.htm", "book/Contour.HTM", ""},
        {"a page out of the book", book, HH_DISPLAY_TOPIC, 0, "../secret.htm", "", "no page"},
        {"an unknown command", book, 99, 0, "", "", "command 99"},
        {"no book", "", HH_DISPLAY_INDEX, 0, "", "", "not found"},
        {"a book that is not there", dir.File("Other.chm"), HH_DISPLAY_INDEX, 0, "", "",
         "not found"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::string error;
        const std::string file = HtmlHelpPage(row.book, row.command, row.context, row.page, &error);
        // A row without a file expects an empty path and a reason that contains the given words.
        if (row.file.empty()) {
            EXPECT_EQ(file, "");
            EXPECT_NE(error.find(row.error), std::string::npos) << error;
        } else {
            EXPECT_EQ(file, canonicalDir + "/" + row.file);
        }
    }
}

// A context table that is a FIFO is refused in the open's words, before it
// is opened for reading: never waited on. No writer ever comes to it.
TEST_F(HtmlHelpTest, AContextTableThatIsAFifoIsRefusedInWords) {
    const std::string fifo = dir.File("book/contexts.txt");
    // mkfifo fails on a name that exists, so the table written by SetUp has to go first.
    std::filesystem::remove(fifo);
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // Not empty at the start, so the empty result below shows that the call returned and assigned
    // it.
    std::string file = "unset";
    std::string error;
    const bool waited = test_support::ReaderWaitedOnFifo(
        {fifo}, [&] { file = HtmlHelpPage(book, HH_HELP_CONTEXT, 5001, "", &error); });
    EXPECT_FALSE(waited);
    EXPECT_EQ(file, "");
    EXPECT_EQ(error, fifo + " is a named pipe (FIFO), not a regular file");
}

TEST_F(HtmlHelpTest, PagesGoToTheProgramsViewerElseToTheSystem) {
    std::vector<std::string> opened;
    const ShellOpenHandler previousShell = SetShellOpenHandler([&](const std::string& address) {
        opened.push_back(address);
        // ShellExecute reports success with a value above 32, and the handler answers in the same
        // manner.
        return 33;
    });
    std::vector<std::string> messages;
    const MessageBoxPresenter previousBox =
        SetMessageBoxPresenter([&](const std::string& text, unsigned) {
            messages.push_back(text);
            return IDOK;
        });
    const std::string index =
        std::filesystem::canonical(dir.Path() / "book" / "index.htm").string();

    EXPECT_TRUE(HtmlHelp(nullptr, book, HH_DISPLAY_INDEX));
    EXPECT_EQ(opened, std::vector<std::string>{"file://" + index});

    std::vector<std::string> shown;
    const HtmlHelpViewer none = SetHtmlHelpViewer([&](const std::string& file) {
        shown.push_back(file);
        return true;
    });
    // The setter returns the viewer installed before, and an empty one means there was none.
    EXPECT_FALSE(none);
    EXPECT_TRUE(HtmlHelp(nullptr, book, HH_DISPLAY_INDEX));
    EXPECT_EQ(shown, std::vector<std::string>{index});
    EXPECT_EQ(opened.size(), 1u) << "the system opens nothing while the program shows help";

    // Context 7 is not in the table, so neither the viewer nor the system is called and the reason
    // goes to the message box, where the presenter above answers IDOK at once.
    EXPECT_FALSE(HtmlHelp(nullptr, book, HH_HELP_CONTEXT, 7));
    EXPECT_EQ(shown.size(), 1u);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].find("no topic for context 7"), std::string::npos) << messages[0];

    // The handlers hold references to this test's vectors, so they must be taken out before those
    // go out of scope.
    SetHtmlHelpViewer({});
    SetMessageBoxPresenter(previousBox);
    SetShellOpenHandler(previousShell);
}

}  // namespace
