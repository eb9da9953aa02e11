// Atelpoint serves a worker slot only from a folder that is its user's own
// and closed to others, and only for a request and a result inside that
// folder: whoever else could write there would pick the library it loads
// and the file its result replaces. Each row hands the real program a slot
// folder as another user could have prepared it, and a message on its
// channel naming a request and a result (inside the folder unless the row is
// about a path outside it, which names a file of the user's, mode 0600,
// that must come through untouched), or the object file to load.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "study/atelion/point_files.h"
#include "study/atelion/slot_channel.h"
#include "tests/atelion/atelion_test_support.h"
#include "tests/temp_dir.h"

namespace {

namespace fs = std::filesystem;

std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Starts Atelpoint --slot `folder` --channel 3 with its output in `out`;
// `channel` gets this side of its channel.
pid_t StartSlot(const fs::path& folder, const fs::path& out, int* channel) {
    int ends[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) return -1;
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (fd >= 0) {
            ::dup2(fd, 1);
            ::dup2(fd, 2);
        }
        ::dup2(ends[1], 3);
        ::execl(CALVORA_ATELPOINT, CALVORA_ATELPOINT, "--slot", folder.c_str(), "--channel", "3",
                static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(ends[1]);
    *channel = ends[0];
    return pid;
}

int EndOf(pid_t pid) {
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Runs a slot handed the one message `message`; its exit code, and what it
// answered on its channel in `answer`. The slot ends by itself after a
// refusal or after the one point it was handed (the request does not read,
// so the point fails).
int RunSlot(const fs::path& folder, const fs::path& out, const std::string& message,
            std::string* answer) {
    int channel = -1;
    const pid_t pid = StartSlot(folder, out, &channel);
    if (pid < 0) return -1;
    Atelion::SendSlotLine(channel, message);
    const int code = EndOf(pid);
    Atelion::SlotChannel lines(channel);
    std::vector<std::string> said;
    lines.Take(&said);
    for (const std::string& line : said) *answer += line + "\n";
    ::close(channel);
    return code;
}

enum class Prepared {
    OpenToAll,
    AnotherUsers,
    Link,
    RequestOutside,
    ResultOutside,
    ObjectOutside,
    Sound
};

struct SlotRow {
    const char* name;
    Prepared prepared;
    bool refused;
};

const SlotRow kSlotRows[] = {
    {"folder open to everyone", Prepared::OpenToAll, true},
    {"folder of another user", Prepared::AnotherUsers, true},
    {"link to a private folder", Prepared::Link, true},
    {"request outside the folder", Prepared::RequestOutside, true},
    {"result outside the folder", Prepared::ResultOutside, true},
    {"object file outside the folder", Prepared::ObjectOutside, true},
    // The control: the same hand-over in a sound folder is served (the
    // request does not read, so a failed result is written).
    {"private folder, files inside", Prepared::Sound, false},
};

TEST(PointSlotFolder, ASlotFolderNotPrivateOrFilesOutsideItAreRefused) {
    for (const SlotRow& row : kSlotRows) {
        SCOPED_TRACE(row.name);
        const test_support::TempDir dir;
        const fs::path victim = dir.Path() / "secret.txt";
        std::ofstream(victim) << "the user's own";
        ::chmod(victim.c_str(), 0600);
        fs::path slot = dir.Path() / "slot";
        ASSERT_EQ(::mkdir(slot.c_str(), 0700), 0);
        fs::path given = slot;
        std::string request = (slot / "request.txt").string();
        std::string result = (slot / "result.txt").string();
        switch (row.prepared) {
            case Prepared::OpenToAll:
                ASSERT_EQ(::chmod(slot.c_str(), 0777), 0);
                break;
            case Prepared::AnotherUsers:
                if (::geteuid() != 0) {
                    ADD_FAILURE() << "this row needs root, to make another user's folder";
                    continue;
                }
                ASSERT_EQ(::chown(slot.c_str(), 65534, 65534), 0);
                break;
            case Prepared::Link:
                given = dir.Path() / "link";
                fs::create_symlink(slot, given);
                break;
            case Prepared::RequestOutside:
                request = (dir.Path() / "request.txt").string();
                break;
            case Prepared::ResultOutside:
                result = victim.string();
                break;
            case Prepared::ObjectOutside:
            case Prepared::Sound:
                break;
        }
        std::ofstream(request) << "not a request";
        // "slot/../secret.txt" would name the user's file through the folder.
        if (row.prepared == Prepared::ResultOutside) result = (slot / ".." / "secret.txt").string();
        std::string message = Atelion::SlotMessage({"POINT", request, result});
        if (row.prepared == Prepared::ObjectOutside) {
            const fs::path object = dir.Path() / "object.txt";
            std::ofstream(object) << Atelion::WriteSlotObject(
                {"Coax", (dir.Path() / "Coax.so").string()});
            message = Atelion::SlotMessage({"OBJECT", object.string()});
        }
        const fs::path out = dir.Path() / "out.txt";
        std::string answer;
        EXPECT_EQ(RunSlot(given, out, message, &answer), 1) << ReadAll(out);
        const std::string said = ReadAll(out);
        EXPECT_EQ(ReadAll(victim), "the user's own");
        if (row.refused) {
            EXPECT_NE(said.find("REFUSED"), std::string::npos) << said;
            EXPECT_FALSE(fs::exists(slot / "result.txt"));
            EXPECT_FALSE(fs::exists(slot / "work")) << "no library was copied or loaded";
            EXPECT_EQ(answer, "") << "a refused slot answers nothing and ends";
        } else {
            EXPECT_EQ(said.find("REFUSED"), std::string::npos) << said;
            EXPECT_NE(ReadAll(slot / "result.txt").find("STATUS=failed"), std::string::npos);
            EXPECT_EQ(answer, "DONE\n");
        }
    }
}

// An idle slot sleeps on its channel with no time limit; a message wakes
// it and is answered; the end of the channel (the study has gone) or
// SIGTERM (a stop) ends it. A line longer than any message (bytes that
// never end a line) ends it as failed, saying why, instead of being held.
TEST(PointSlotChannel, AnIdleSlotSleepsUntilAMessageOrItsEnd) {
    enum class Then { Point, CloseChannel, Terminate, EndlessLine };
    struct Row {
        const char* name;
        Then then;
        int exitCode;
        std::string answer;
        std::string said;
    } rows[] = {
        {"a point handed over", Then::Point, 1, "DONE\n", ""},
        {"the channel closed", Then::CloseChannel, 0, "", ""},
        {"a stop", Then::Terminate, 2, "", ""},
        {"64 MiB without a line end", Then::EndlessLine, 1, "",
         "FAILED A line of more than " + std::to_string(Atelion::kSlotMaxLineBytes) + " bytes"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const test_support::TempDir dir;
        const fs::path slot = dir.Path() / "slot";
        ASSERT_EQ(::mkdir(slot.c_str(), 0700), 0);
        const fs::path out = dir.Path() / "out.txt";
        int channel = -1;
        const pid_t pid = StartSlot(slot, out, &channel);
        ASSERT_GT(pid, 0);
        std::string seen;
        EXPECT_TRUE(atelion_test::SleepsInPollWithoutLimit("/proc/" + std::to_string(pid), &seen))
            << seen;
        std::string answer;
        switch (row.then) {
            case Then::Point: {
                // The request does not read: the point fails at once, and
                // the answer comes on the channel, which this test reads
                // without a time limit.
                std::ofstream(slot / "request.txt") << "not a request";
                Atelion::SendSlotLine(
                    channel, Atelion::SlotMessage({"POINT", (slot / "request.txt").string(),
                                                   (slot / "result.txt").string()}));
                Atelion::SlotChannel lines(channel);
                std::string line;
                EXPECT_TRUE(lines.Next(&line, -1));
                answer = line + "\n";
                EXPECT_NE(ReadAll(slot / "result.txt").find("STATUS=failed"), std::string::npos);
                break;
            }
            case Then::CloseChannel:
                ::close(channel);
                channel = -1;
                break;
            case Then::Terminate:
                ::kill(pid, SIGTERM);
                break;
            case Then::EndlessLine: {
                // Sent until the slot has gone (its end closes the channel).
                const std::string chunk(1 << 20, 'O');
                for (int mb = 0; mb < 64; ++mb)
                    if (::send(channel, chunk.data(), chunk.size(), MSG_NOSIGNAL) <= 0) break;
                break;
            }
        }
        EXPECT_EQ(EndOf(pid), row.exitCode) << ReadAll(out);
        EXPECT_EQ(answer, row.answer);
        if (!row.said.empty())
            EXPECT_NE(ReadAll(out).find(row.said), std::string::npos) << ReadAll(out);
        if (channel >= 0) ::close(channel);
    }
}

// Points handed over while the slot is busy wait in its channel and are
// solved in the order handed; a withdrawal that comes before a point is
// begun keeps it from being begun (WITHDRAWN, no result file), and one that
// comes after concerns nothing. The messages of each row reach the slot at
// once; its requests do not read, so a point it begins fails and the slot
// ends after it.
TEST(PointSlotChannel, PointsWithdrawnBeforeTheyAreBegunAreNotSolved) {
    struct Row {
        const char* name;
        std::vector<std::string> messages;  // P1, P2: points; W: WITHDRAW
        std::string answer;
        int exitCode;
        bool result1, result2;
    } rows[] = {
        {"a point, then QUIT", {"P1", "QUIT"}, "DONE\n", 1, true, false},
        {"a point withdrawn", {"P1", "W", "QUIT"}, "WITHDRAWN\n", 0, false, false},
        {"two points withdrawn",
         {"P1", "P2", "W", "QUIT"},
         "WITHDRAWN\nWITHDRAWN\n",
         0,
         false,
         false},
        {"a withdrawal before the point", {"W", "P1", "QUIT"}, "DONE\n", 1, true, false},
        {"a point withdrawn, then one handed after",
         {"P1", "W", "P2", "QUIT"},
         "WITHDRAWN\nDONE\n",
         1,
         false,
         true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const test_support::TempDir dir;
        const fs::path slot = dir.Path() / "slot";
        ASSERT_EQ(::mkdir(slot.c_str(), 0700), 0);
        std::ofstream(slot / "request.txt") << "not a request";
        std::string bytes;
        for (const std::string& m : row.messages) {
            if (m == "W")
                bytes += Atelion::SlotMessage({"WITHDRAW"});
            else if (m == "QUIT")
                bytes += Atelion::SlotMessage({"QUIT"});
            else
                bytes += Atelion::SlotMessage({"POINT", (slot / "request.txt").string(),
                                               (slot / ("result" + m + ".txt")).string()});
            bytes += "\n";
        }
        bytes.pop_back();  // SendSlotLine ends the last line
        const fs::path out = dir.Path() / "out.txt";
        std::string answer;
        EXPECT_EQ(RunSlot(slot, out, bytes, &answer), row.exitCode) << ReadAll(out);
        EXPECT_EQ(answer, row.answer);
        EXPECT_EQ(fs::exists(slot / "resultP1.txt"), row.result1);
        EXPECT_EQ(fs::exists(slot / "resultP2.txt"), row.result2);
    }
}

TEST(PointSlotFolder, PathsAreInsideTheFolderOnlyWhenTheyResolveThere) {
    const test_support::TempDir dir;
    const fs::path slot = dir.Path() / "slot";
    fs::create_directories(slot / "point-1");
    fs::create_symlink(dir.Path(), slot / "out");
    struct Row {
        fs::path path;
        bool inside;
    } rows[] = {
        {slot / "point-1" / "result.txt", true},
        {slot / "next.txt", true},
        {slot, false},
        {slot / ".", false},
        {slot / ".." / "secret.txt", false},
        {slot / "point-1" / ".." / ".." / "secret.txt", false},
        {slot / "out" / "secret.txt", false},
        {dir.Path() / "slot-2" / "result.txt", false},
        {"relative/result.txt", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.path.string());
        EXPECT_EQ(Atelion::PathInsideFolder(slot.string(), row.path.string()), row.inside);
    }
}

TEST(PointSlotFolder, PrivateFoldersAreMadeNewAndNeverTakenOver) {
    const test_support::TempDir dir;
    std::string error;
    const fs::path fresh = dir.Path() / "fresh";
    ASSERT_TRUE(Atelion::MakePrivateFolder(fresh.string(), &error)) << error;
    struct stat st {};
    ASSERT_EQ(::lstat(fresh.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    const fs::path planted = dir.Path() / "planted";
    ASSERT_EQ(::mkdir(planted.c_str(), 0700), 0);
    EXPECT_FALSE(Atelion::MakePrivateFolder(planted.string(), &error))
        << "a folder that already exists is someone's, not new";
    EXPECT_NE(error.find("planted"), std::string::npos) << error;
}

}  // namespace
