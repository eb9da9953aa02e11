// The mail sender over xdg-email, run against a stand-in xdg-email on a
// PATH the test controls: the program is found on PATH, receives exactly the
// arguments built (texts that a shell would expand arrive untouched), and
// its exit status decides how the send ended.

#include "platform/mail.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "tests/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// Sets PATH for a scope.
class ScopedPath {
  public:
    // Remembers whether PATH was set at all, because an unset PATH and an empty one are different
    // states and the destructor has to bring back the right one.
    explicit ScopedPath(const std::string& path) {
        const char* old = std::getenv("PATH");
        m_hadOld = old != nullptr;
        if (m_hadOld) m_old = old;
        ::setenv("PATH", path.c_str(), 1);
    }
    ~ScopedPath() {
        if (m_hadOld)
            ::setenv("PATH", m_old.c_str(), 1);
        else
            ::unsetenv("PATH");
    }

  private:
    bool m_hadOld = false;
    std::string m_old;
};

// A stand-in program (shell built-ins only: PATH holds nothing else) that
// writes each argument on a line of "<itself>.args"
// and exits with the number in "<itself>.status" (0 without one).
std::string MakeStandIn(const test_support::TempDir& dir, const std::string& folder,
                        const std::string& name) {
    // Also accepts a folder that is already there, such as "." for the temporary folder itself.
    fs::create_directories(dir.Path() / folder);
    const std::string path = (dir.Path() / folder / name).string();
    // The unnamed stream closes at the end of this statement, so the whole script is on disk
    // before it is made executable and run. The script finds its side files through $0, the path
    // it was started by, so they lie next to it.
    std::ofstream(path) << "#!/bin/sh\n"
                           "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$0.args\"\n"
                           "if [ -f \"$0.status\" ]; then read s < \"$0.status\"; exit \"$s\"; fi\n"
                           "exit 0\n";
    ::chmod(path.c_str(), 0755);
    return path;
}

// Gives one entry per line, so an argument holding a line break would come back as two. A missing
// file gives an empty list.
std::vector<std::string> Lines(const std::string& path) {
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

TEST(Mail, ProgramsAreFoundOnThePath) {
    test_support::TempDir dir;
    const std::string second = MakeStandIn(dir, "b", "xdg-email");
    fs::create_directories(dir.Path() / "c");
    const std::string plain = dir.Make("c/xdg-email", "data");  // not executable
    const std::string a = (dir.Path() / "a").string();
    const std::string b = (dir.Path() / "b").string();
    const std::string c = (dir.Path() / "c").string();
    // Folder a exists but stays empty, so a search of a:b has to go on past it to reach the
    // program in b.
    fs::create_directories(a);
    fs::create_directories(dir.Path() / "d" / "xdg-email");  // a folder of that name
    const std::string d = (dir.Path() / "d").string();
    struct Row {
        const char* name;
        std::string program;
        std::string pathList;
        std::string found;
    };
    // A bare name is searched for folder by folder, and an unsuitable entry does not end the
    // search. A name that carries its folder is checked directly and the list is ignored: the full
    // path in b is found with an empty list, while the plain file fails for want of execute
    // permission.
    const Row rows[] = {
        {"the first folder that holds it", "xdg-email", a + ":" + b, second},
        {"a file that is not executable is passed over", "xdg-email", c + ":" + b, second},
        {"so is a folder of that name", "xdg-email", d + ":" + b, second},
        {"not on the path", "xdg-email", a + ":" + c, ""},
        {"an empty path", "xdg-email", "", ""},
        {"a path given with its folder", second, "", second},
        {"a path given that is not executable", plain, a, ""},
        {"no name", "", b, ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(Mail::FindProgramOnPath(row.program, row.pathList), row.found);
    }
}

TEST(Mail, XdgEmailIsRunWithTheMessageAsItsArguments) {
    test_support::TempDir dir;
    const std::string program = MakeStandIn(dir, "bin", "xdg-email");
    ScopedPath path((dir.Path() / "bin").string());
    Mail::XdgEmailSender sender;
    ASSERT_TRUE(sender.IsInstalled());
    EXPECT_TRUE(sender.ReadsAttachmentsLater());
    Mail::Message message;
    // A shell would run the commands inside this subject. It must arrive as one argument,
    // character for character.
    message.subject = "Coil $(touch pwned); `id`";
    const std::string odd = dir.Make("a file; rm -rf x $HOME.pbm", "KP");
    const std::string plain = dir.Make("coil.mod", "KM");
    // The first text of each pair is the path that follows --attach. The second does not reach the
    // command line: "a.pbm" is absent from the arguments expected below.
    message.attachments = {{odd, "a.pbm"}, {plain, "coil.mod"}};
    const Mail::SendOutcome outcome = sender.Send(message);
    EXPECT_EQ(outcome.result, Mail::SendResult::Success);
    EXPECT_EQ(Lines(program + ".args"),
              (std::vector<std::string>{"--utf8", "--subject", message.subject, "--attach", odd,
                                        "--attach", plain}));
    EXPECT_FALSE(fs::exists(dir.Path() / "pwned")) << "no shell saw the texts";
}

TEST(Mail, TheExitStatusDecidesHowTheSendEnded) {
    test_support::TempDir dir;
    const std::string program = MakeStandIn(dir, "bin", "xdg-email");
    ScopedPath path((dir.Path() / "bin").string());
    struct Row {
        const char* name;
        const char* status;  // null: no status file (exit 0)
        Mail::SendResult result;
        const char* detail;
    };
    // The detail is empty on success and otherwise carries the exit number, so status 2 and status
    // 3 share one result but can still be told apart.
    const Row rows[] = {
        {"exit 0", nullptr, Mail::SendResult::Success, ""},
        {"a file missing", "2", Mail::SendResult::Failure, "xdg-email ended with status 2"},
        {"no mail program behind it", "3", Mail::SendResult::Failure,
         "xdg-email ended with status 3"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Clears the number left by the row before. Removing a file that is not there is no error,
        // so the first row passes here too.
        fs::remove(program + ".status");
        // The number has no line end, so the script's read reports failure but still fills s, and
        // the script goes on to exit with it. The stream is closed before the send starts.
        if (row.status != nullptr) std::ofstream(program + ".status") << row.status;
        Mail::XdgEmailSender sender;
        const Mail::SendOutcome outcome = sender.Send(Mail::Message{});
        EXPECT_EQ(outcome.result, row.result);
        EXPECT_EQ(outcome.detail, row.detail);
    }
}

TEST(Mail, WithoutXdgEmailMailIsNotInstalled) {
    test_support::TempDir dir;
    ScopedPath path(dir.Path().string());
    // Passing null brings in the default sender and hands back the one in use, which is kept here
    // and reinstalled at the end of the test.
    std::unique_ptr<Mail::MailSender> previous = Mail::SetMailSender(nullptr);
    EXPECT_FALSE(Mail::IsMailInstalled()) << "the default sender looks for xdg-email";
    Mail::XdgEmailSender sender;
    const Mail::SendOutcome outcome = sender.Send(Mail::Message{});
    // CannotStart means that no program ran at all, unlike Failure, which reports a program that
    // ran and ended with a non-zero status.
    EXPECT_EQ(outcome.result, Mail::SendResult::CannotStart);
    EXPECT_NE(outcome.detail.find("xdg-email"), std::string::npos);
    MakeStandIn(dir, ".", "xdg-email");
    EXPECT_TRUE(Mail::IsMailInstalled());
    Mail::SetMailSender(std::move(previous));
}

TEST(Mail, FilesKeptForAMailProgramGoWhenTheProcessEnds) {
    test_support::TempDir dir;
    const std::string kept = (dir.Path() / "afx1").string();
    fs::create_directories(kept);
    std::ofstream(kept + "/coil.pbm") << "KP";
    const std::string other = dir.Make("other.pbm", "KP");
    // Removal happens when a process ends, so a child process does the registering and the parent
    // looks at the folder afterwards.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        Mail::RemoveAtExit(kept);
        // An empty path must be accepted and must not disturb the removal of the real one.
        Mail::RemoveAtExit("");
        // The folder is looked up before std::exit begins, so status 0 means it was still there.
        // std::exit runs the exit handlers but does not destroy local objects, so the child's copy
        // of dir cannot delete the tree and hide a failed removal.
        std::exit(fs::exists(kept) ? 0 : 1);  // kept while the process runs
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // A child killed by a signal has no exit status, so this must hold before the status is read.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "removed too early";
    EXPECT_FALSE(fs::exists(kept)) << "the folder and what it holds go at exit";
    EXPECT_TRUE(fs::exists(other));
}

}  // namespace
