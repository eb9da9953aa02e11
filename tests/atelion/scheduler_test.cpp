// Several points at once: the controller hands points to worker slots in
// sweep order and appends their results in that order; a solver that ends
// without a result fails its point alone; a critical failure stops handing
// out points. A small shell program stands in for Atelpoint here (the real
// one, with Calvex, is tested end to end).

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "study/atelion/catalogue.h"
#include "study/atelion/point_files.h"
#include "study/atelion/point_slots.h"
#include "study/atelion/study_controller.h"
#include "study/atelion/usable_processors.h"
#include "tests/app/scoped_env.h"
#include "tests/atelion/atelion_test_support.h"
#include "tests/temp_dir.h"

namespace {

// Writes a line into the gate pipe `fd`. A point that takes its line and
// closes the pipe between the open and this write leaves it without a
// reader: the write then fails with EPIPE instead of ending the test
// program with SIGPIPE (blocked on this thread for the write, and a
// pending one taken back).
ssize_t WriteGateLine(int fd) {
    sigset_t blocked, before;
    sigemptyset(&blocked);
    sigaddset(&blocked, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &blocked, &before);
    const ssize_t n = ::write(fd, "go\n", 3);
    if (n < 0 && errno == EPIPE) {
        const timespec now{0, 0};
        while (sigtimedwait(&blocked, nullptr, &now) < 0 && errno == EINTR) {
        }
    }
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    return n;
}

// A worker slot (Atelpoint --slot FOLDER --channel 3): speaks the slot
// channel on its descriptor 3, READY to its object and DONE to each point,
// answering 2 * a and b, until QUIT or the channel's end; it sleeps in its
// read of the channel between messages. a = 6 ends the slot without a
// result; with FAKE_KILL set, a = 10 kills the slot (SIGKILL). With
// FAKE_CRITICAL set, a = 2 fails critically at once; with FAKE_GATE naming
// a pipe, every point but a = 2 waits until the test writes a line into
// it. Each start adds "started" to FAKE_STARTS when it is set, and "ready"
// once its object is loaded; each point adds the slot's process id to
// FAKE_POINTS. The mode and owner of its folder and of the folder above it,
// and that folder's path, go to FAKE_FOLDERS. Before it begins a point it
// takes what else has come on the channel: a WITHDRAW among it makes it
// answer WITHDRAWN to the points handed before it instead of solving them
// (each withdrawn point adds "withdrawn" to FAKE_POINTS). Each start adds
// its process id and the processors it may run on to FAKE_PROCESSORS; with
// FAKE_HOLD set to a count, every point but a = 6 waits until that file
// holds as many starts, and a = 6 until it holds one fewer.
const char* kFakePointSolver = R"(#!/bin/bash
[ "$1" = --slot ] && [ "$3" = --channel ] && [ "$4" = 3 ] || exit 9
dir="$2"
if [ -n "$FAKE_PROCESSORS" ]; then
  processors=$(sed -n 's/^Cpus_allowed_list:[[:space:]]*//p' /proc/$$/status)
  echo "$$ $processors" >> "$FAKE_PROCESSORS"
fi
waiting=()
next() {
  if [ ${#waiting[@]} -gt 0 ]; then line="${waiting[0]}"; waiting=("${waiting[@]:1}"); return 0; fi
  IFS= read -r line <&3
}
take() { while read -t 0 -u 3 && IFS= read -r l <&3; do waiting+=("$l"); done; }
if [ -n "$FAKE_STARTS" ]; then echo started >> "$FAKE_STARTS"; fi
if [ -n "$FAKE_FOLDERS" ]; then
  parent=$(dirname "$dir")
  echo "$(stat -c '%a %u' "$dir") $(stat -c '%a %u' "$parent") $parent" >> "$FAKE_FOLDERS"
fi
while next; do
  IFS=$'\t' read -r cmd req res <<< "$line"
  case "$cmd" in
    QUIT) exit 0 ;;
    WITHDRAW) continue ;;
    OBJECT)
      if [ -n "$FAKE_STARTS" ]; then echo ready >> "$FAKE_STARTS"; fi
      echo READY >&3
      continue ;;
    POINT) ;;
    *) exit 8 ;;
  esac
  take
  if printf '%s\n' "${waiting[@]}" | grep -q '^WITHDRAW$'; then
    if [ -n "$FAKE_POINTS" ]; then echo withdrawn >> "$FAKE_POINTS"; fi
    echo WITHDRAWN >&3
    continue
  fi
  if [ -n "$FAKE_POINTS" ]; then echo $$ >> "$FAKE_POINTS"; fi
  n=$(sed -n 's/^NUMBER=//p' "$req" | tr -d '\r')
  a=$(awk -F= '/^DESCRIPTION=Inner radius/{f=1} f && /^VALUE=/{gsub("\r",""); print $2; exit}' "$req")
  b=$(awk -F= '/^DESCRIPTION=Outer radius/{f=1} f && /^VALUE=/{gsub("\r",""); print $2; exit}' "$req")
  if [ -n "$FAKE_CRITICAL" ] && [ "$a" = 2 ]; then
    printf '[RESULT]\r\nNUMBER=%s\r\nSTATUS=failed\r\nCODE=17\r\nCRITICAL=1\r\nTEXT=No work folder.\r\n\r\n[END]\r\n' "$n" > "$res.w"
    mv "$res.w" "$res"
    echo DONE >&3
    exit 1
  fi
  # The other points wait for the test to open the gate.
  if [ -n "$FAKE_GATE" ] && [ "$a" != 2 ]; then read gate < "$FAKE_GATE"; fi
  # Every point but a = 6 waits until FAKE_PROCESSORS holds FAKE_HOLD starts,
  # a = 6 until it holds one fewer (looked at every 20 ms, for a minute at
  # most).
  if [ -n "$FAKE_HOLD" ]; then
    hold=$FAKE_HOLD
    [ "$a" = 6 ] && hold=$((FAKE_HOLD - 1))
    for _ in $(seq 3000); do
      started=$(wc -l < "$FAKE_PROCESSORS")
      [ "$started" -ge "$hold" ] && break
      sleep 0.02
    done
  fi
  if [ "$a" = 6 ]; then exit 3; fi
  if [ -n "$FAKE_KILL" ] && [ "$a" = 10 ]; then kill -9 $$; fi
  v=$(awk "BEGIN{print $a*2}")
  printf '[RESULT]\r\nNUMBER=%s\r\nSTATUS=solved\r\nVALUES=%s %s\r\n\r\n[END]\r\n' "$n" "$v" "$b" > "$res.w"
  mv "$res.w" "$res"
  echo DONE >&3
done
)";

std::vector<std::string> SchedulerLines(const std::string& path) {
    std::vector<std::string> lines;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The children of this process that still run (zombies are reaped on the
// way).
std::vector<pid_t> SchedulerChildren() {
    while (::waitpid(-1, nullptr, WNOHANG) > 0) {
    }
    std::vector<pid_t> out;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::string line;
        std::getline(std::ifstream(entry.path() / "stat"), line);
        const auto close = line.rfind(')');
        if (close == std::string::npos) continue;
        std::istringstream rest(line.substr(close + 1));
        char state = 0;
        int ppid = 0;
        rest >> state >> ppid;
        if (ppid == ::getpid() && state != 'Z') out.push_back(static_cast<pid_t>(std::stoi(name)));
    }
    return out;
}

class SchedulerTest : public ::testing::Test {
  protected:
    // Empty where this run may keep two processors busy (its affinity, as
    // taskset sets it, and its group's quota), else why the study starts no
    // slot here: with one processor it solves the points in this process
    // (the last row of EachSlotKeepsToProcessorsOfItsOwnWhenThereAreEnough).
    static std::string NoSlotsWhy() {
        const int usable = Atelion::UsableProcessors();
        if (usable >= 2) return {};
        return "slots need two processors; this run may use " + std::to_string(usable) +
               " (its affinity or its group's quota), so the study starts none";
    }
    SchedulerTest()
        : controller(
              [this](const std::string&) -> std::shared_ptr<Atelion::ExploringObject> {
                  object = std::make_shared<atelion_test::FakeObject>(registry.dir.Path().string());
                  return object;
              },
              atelion_test::CppIterators()) {
        solver = registry.dir.Make("fake-atelpoint", kFakePointSolver);
        std::filesystem::permissions(solver, std::filesystem::perms::owner_all);
        Atelion::RegItem entry;
        entry.ExpObj = "Coax";
        entry.FName = registry.dir.File("Coax.so");
        entry.Parallel = true;
        EXPECT_TRUE(entry.Save());
        controller.SetPointSolver(solver);
    }
    // A session sweeping a = from, from + step, ... to; its slots start
    // with it.
    void Open(int pointsAtOnce, double from = 2, double to = 18, double step = 4) {
        controller.SetPointsAtOnce(pointsAtOnce);
        controller.NewSession2("Coax");
        auto& doc = controller.Doc();
        const auto a = doc.AllParams->Item(std::string("Inner radius"));
        a->IsVariable = true;
        auto v = doc.InitVariable(*a);
        v->Min = from;
        v->Max = to;
        v->Step = step;
        doc.SetVary(0, v);
        doc.VaryCount = 1;
        controller.Iterators().Init(&doc, nullptr);
    }
    void Sweep(int pointsAtOnce) {
        Open(pointsAtOnce);
        controller.Solve();
    }
    // Closes the session, which ends its slots.
    void Close() {
        controller.Doc().Saved = true;
        EXPECT_TRUE(controller.ExitSession());
    }

    atelion_test::StudyRegistry registry;
    std::shared_ptr<atelion_test::FakeObject> object;
    Atelion::StudyController controller;
    std::string solver;
};

TEST_F(SchedulerTest, PointsComeBackInSweepOrderAndAFailureStaysAlone) {
    if (const std::string why = NoSlotsWhy(); !why.empty()) GTEST_SKIP() << why;
    const std::string starts = registry.dir.File("starts");
    ::setenv("FAKE_STARTS", starts.c_str(), 1);
    Sweep(3);
    ::unsetenv("FAKE_STARTS");
    const auto& list = *controller.Doc().ResValues;
    ASSERT_EQ(list.AllCount(), 5);
    for (long r = 1; r <= 5; ++r) {
        const auto pt = list.Item(r)->Item(1L);
        const double a = 2 + 4 * static_cast<double>(r - 1);
        SCOPED_TRACE("a = " + std::to_string(a));
        EXPECT_EQ(pt->Param(0), a);
        if (a == 6) {
            EXPECT_EQ(pt->Value(1), AK::kNoValue);
        } else {
            EXPECT_EQ(pt->Value(1), 2 * a);
            EXPECT_EQ(pt->Value(2), 20) << "the fixed input reaches the point";
        }
    }
    EXPECT_EQ(controller.Doc().PointErrors,
              (std::map<std::int32_t, std::string>{
                  {2, "The point solver ended without a result (exit code 3)."}}));
    EXPECT_EQ(object->solved, 0) << "no point was solved in this process";
    EXPECT_FALSE(controller.Solving());
    Close();
    EXPECT_TRUE(controller.SlotProcesses().empty());
    EXPECT_TRUE(SchedulerChildren().empty()) << "the slots end with the session";
    EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1) << "every point solver was reaped";
    // Three slots, and one more at most after the slot whose point failed:
    // the slots serve point after point.
    std::ifstream log(starts);
    int started = 0;
    for (std::string line; std::getline(log, line);) started += line == "started";
    EXPECT_GE(started, 3);
    EXPECT_LE(started, 4);
}

TEST_F(SchedulerTest, ACriticalFailureStopsHandingOutPoints) {
    if (const std::string why = NoSlotsWhy(); !why.empty()) GTEST_SKIP() << why;
    // Points 1 and 2 start together; point 1 fails critically at once,
    // point 2 is held until point 1 has been appended. No point is handed
    // out after the critical answer.
    const std::string gate = registry.dir.File("gate");
    ASSERT_EQ(::mkfifo(gate.c_str(), 0600), 0);
    ::setenv("FAKE_CRITICAL", "1", 1);
    ::setenv("FAKE_GATE", gate.c_str(), 1);
    bool opened = false;
    controller.onPointAppended = [&] {
        if (opened) return;
        opened = true;
        const int fd = ::open(gate.c_str(), O_WRONLY);
        ASSERT_GE(fd, 0);
        EXPECT_EQ(WriteGateLine(fd), 3);
        ::close(fd);
    };
    Sweep(2);
    ::unsetenv("FAKE_CRITICAL");
    ::unsetenv("FAKE_GATE");
    const auto& list = *controller.Doc().ResValues;
    EXPECT_EQ(list.AllCount(), 2);
    EXPECT_EQ(controller.Doc().PointErrors.at(1), "No work folder.");
    EXPECT_EQ(controller.Doc().PointErrors.at(2),
              "The point solver ended without a result (exit code 3).")
        << "the point running beside it ends as it would";
    EXPECT_TRUE(controller.Doc().IsOpen()) << "the session and its points stay";
}

TEST_F(SchedulerTest, AnObjectNotMarkedParallelSolvesInThisProcess) {
    Atelion::RegItem entry;
    entry.LoadExpObj("Coax");
    entry.Parallel = false;
    ASSERT_TRUE(entry.Save());
    Sweep(4);
    EXPECT_EQ(controller.Doc().ResValues->AllCount(), 5);
    EXPECT_EQ(object->solved, 5);
}

// Folders named as the points' folders once were, planted in the temporary
// folder before the study runs: open to everyone, and (as root can make
// one) another user's. The study makes a folder of its own, private, and
// never enters, changes or removes the planted ones.
TEST_F(SchedulerTest, PointsRunInAPrivateFolderOfTheStudysOwn) {
    if (const std::string why = NoSlotsWhy(); !why.empty()) GTEST_SKIP() << why;
    namespace fs = std::filesystem;
    const test_support::TempDir temp;
    test_support::ScopedEnv tmpdir("TMPDIR", temp.Path().c_str());
    std::vector<fs::path> planted;
    for (int n = 1; n <= 4; ++n) {
        const fs::path p =
            temp.Path() / ("atelion-" + std::to_string(::getpid()) + "-" + std::to_string(n));
        ASSERT_EQ(::mkdir(p.c_str(), 0777), 0);
        ASSERT_EQ(::chmod(p.c_str(), 0777), 0);
        planted.push_back(p);
        for (const char* inner : {"slot-1", "point-1"}) {
            ASSERT_EQ(::mkdir((p / inner).c_str(), 0777), 0);
            ASSERT_EQ(::chmod((p / inner).c_str(), 0777), 0);
        }
    }
    const bool otherUser = ::geteuid() == 0;
    if (otherUser) {
        for (const char* inner : {"", "/slot-1", "/point-1"})
            ASSERT_EQ(::chown((planted[0].string() + inner).c_str(), 65534, 65534), 0);
    }
    const std::string folders = registry.dir.File("folders");
    ::setenv("FAKE_FOLDERS", folders.c_str(), 1);
    Sweep(2);
    ::unsetenv("FAKE_FOLDERS");
    const auto& list = *controller.Doc().ResValues;
    ASSERT_EQ(list.AllCount(), 5);
    EXPECT_EQ(list.Item(1L)->Item(1L)->Value(1), 4) << "the points were solved";
    std::ifstream in(folders);
    int slots = 0;
    const std::string own = std::to_string(::geteuid());
    for (std::string mode, owner, parentMode, parentOwner, parent;
         in >> mode >> owner >> parentMode >> parentOwner >> parent;) {
        ++slots;
        SCOPED_TRACE(parent);
        EXPECT_EQ(mode + " " + owner, "700 " + own) << "the slot's folder";
        EXPECT_EQ(parentMode + " " + parentOwner, "700 " + own) << "the study's folder";
        EXPECT_EQ(fs::path(parent).parent_path(), temp.Path());
        for (const fs::path& p : planted) EXPECT_NE(fs::path(parent), p);
    }
    EXPECT_GE(slots, 2);
    for (const fs::path& p : planted) {
        SCOPED_TRACE(p.string());
        std::vector<std::string> inside;
        for (const auto& e : fs::recursive_directory_iterator(p))
            inside.push_back(e.path().filename().string());
        std::sort(inside.begin(), inside.end());
        EXPECT_EQ(inside, (std::vector<std::string>{"point-1", "slot-1"}))
            << "nothing was written into a planted folder";
    }
    if (!otherUser) std::printf("note: not root, so no folder of another user was planted\n");
    // The study's own folder is gone with the session (its slots serve the
    // session's sweeps until then).
    Close();
    std::vector<fs::path> left;
    for (const auto& e : fs::directory_iterator(temp.Path())) left.push_back(e.path());
    EXPECT_EQ(left.size(), planted.size());
}

// Opening a session starts no slot: the first sweep starts them, and the
// same slots serve the next sweep of the session; they end with it.
TEST_F(SchedulerTest, TheFirstSweepStartsTheSlotsAndTheyServeTheSessionsSweeps) {
    if (const std::string why = NoSlotsWhy(); !why.empty()) GTEST_SKIP() << why;
    const std::string starts = registry.dir.File("starts");
    const std::string points = registry.dir.File("points");
    ::setenv("FAKE_STARTS", starts.c_str(), 1);
    ::setenv("FAKE_POINTS", points.c_str(), 1);
    Open(2, 8, 20);
    EXPECT_TRUE(controller.SlotProcesses().empty()) << "a slot started with the session";
    EXPECT_TRUE(SchedulerChildren().empty());
    EXPECT_TRUE(SchedulerLines(starts).empty());
    std::vector<pid_t> slots;
    for (int sweep = 1; sweep <= 2; ++sweep) {
        SCOPED_TRACE("sweep " + std::to_string(sweep));
        controller.Doc().ResValues->Clear();
        controller.Iterators().Init(&controller.Doc(), nullptr);
        controller.Solve();
        const auto& list = *controller.Doc().ResValues;
        ASSERT_EQ(list.AllCount(), 4);
        for (long r = 1; r <= 4; ++r)
            EXPECT_EQ(list.Item(r)->Item(1L)->Value(1), 2 * (8 + 4 * static_cast<double>(r - 1)));
        EXPECT_TRUE(controller.Doc().PointErrors.empty());
        const std::vector<std::string> started = SchedulerLines(starts);
        EXPECT_EQ(std::count(started.begin(), started.end(), std::string("started")), 2)
            << "two slots, started by the first sweep alone";
        if (sweep == 1) slots = controller.SlotProcesses();
        ASSERT_EQ(slots.size(), 2u);
        EXPECT_EQ(controller.SlotProcesses(), slots) << "the same slots serve every sweep";
    }
    // Each point was served by one of the two slots started before.
    std::set<std::string> servers;
    for (const std::string& pid : SchedulerLines(points)) servers.insert(pid);
    std::set<std::string> expected;
    for (const pid_t pid : slots) expected.insert(std::to_string(pid));
    EXPECT_EQ(SchedulerLines(points).size(), 8u);
    for (const std::string& server : servers) EXPECT_EQ(expected.count(server), 1u) << server;
    ::unsetenv("FAKE_STARTS");
    ::unsetenv("FAKE_POINTS");
    Close();
    EXPECT_TRUE(SchedulerChildren().empty()) << "the slots end with the session";
}

// A slot killed while it holds a point fails that point alone, with how it
// ended; the study neither waits for it nor loses the other points.
TEST_F(SchedulerTest, AKilledSlotFailsItsPointWithAMessage) {
    if (const std::string why = NoSlotsWhy(); !why.empty()) GTEST_SKIP() << why;
    ::setenv("FAKE_KILL", "1", 1);
    Sweep(2);
    ::unsetenv("FAKE_KILL");
    const auto& list = *controller.Doc().ResValues;
    ASSERT_EQ(list.AllCount(), 5);
    EXPECT_EQ(controller.Doc().PointErrors,
              (std::map<std::int32_t, std::string>{
                  {2, "The point solver ended without a result (exit code 3)."},
                  {3, "The point solver ended without a result (ended by signal 9)."}}));
    for (long r : {1L, 4L, 5L})
        EXPECT_EQ(list.Item(r)->Item(1L)->Value(1), 2 * (2 + 4 * static_cast<double>(r - 1)));
    EXPECT_FALSE(controller.Solving());
    Close();
    EXPECT_TRUE(SchedulerChildren().empty());
}

// Stop while points run ends every slot at once: no process is left, the
// appended point stays, the study's folder is gone.
TEST_F(SchedulerTest, StopInTheMiddleLeavesNoProcess) {
    if (const std::string why = NoSlotsWhy(); !why.empty()) GTEST_SKIP() << why;
    const test_support::TempDir temp;
    test_support::ScopedEnv tmpdir("TMPDIR", temp.Path().c_str());
    const std::string gate = registry.dir.File("gate");
    ASSERT_EQ(::mkfifo(gate.c_str(), 0600), 0);
    ::setenv("FAKE_GATE", gate.c_str(), 1);
    // Point 1 passes; the others are held at the gate, which never opens.
    controller.onPointAppended = [&] { controller.StopPressed(); };
    Sweep(3);
    ::unsetenv("FAKE_GATE");
    EXPECT_EQ(controller.Doc().ResValues->AllCount(), 1);
    EXPECT_TRUE(controller.Doc().PointErrors.empty());
    EXPECT_FALSE(controller.Solving());
    EXPECT_TRUE(controller.SlotProcesses().empty());
    EXPECT_TRUE(SchedulerChildren().empty()) << "Stop ends every slot";
    EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1) << "and reaps it";
    EXPECT_TRUE(std::filesystem::is_empty(temp.Path())) << "the study's folder is removed";
}

// Handing points over and back polls nothing: while a slot holds a point
// the study sleeps in poll without a time limit, and a slot's answer wakes
// it (the sweep completes once the gate lets the points through).
TEST_F(SchedulerTest, TheStudyWaitsForItsSlotsWithoutAClock) {
    if (const std::string why = NoSlotsWhy(); !why.empty()) GTEST_SKIP() << why;
    const std::string gate = registry.dir.File("gate");
    ASSERT_EQ(::mkfifo(gate.c_str(), 0600), 0);
    ::setenv("FAKE_GATE", gate.c_str(), 1);
    std::thread opener;
    std::string seen;
    bool unlimited = false;
    std::atomic<bool> swept{false};
    const long self = ::syscall(SYS_gettid);
    controller.onPointAppended = [&] {
        if (opener.joinable()) return;
        // Point 1 is in; the others are held. Once the study sleeps, the
        // gate lets the held points through (a line for each reader there
        // is, until the sweep has ended).
        opener = std::thread([&] {
            unlimited = atelion_test::SleepsInPollWithoutLimit(
                "/proc/self/task/" + std::to_string(self), &seen);
            while (!swept) {
                const int fd = ::open(gate.c_str(), O_WRONLY | O_NONBLOCK);
                if (fd >= 0) {
                    (void)WriteGateLine(fd);
                    ::close(fd);
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        });
    };
    Sweep(2);
    swept = true;
    if (opener.joinable()) opener.join();
    ::unsetenv("FAKE_GATE");
    EXPECT_TRUE(unlimited) << seen;
    EXPECT_EQ(controller.Doc().ResValues->AllCount(), 5);
    EXPECT_EQ(controller.Doc().PointErrors.size(), 1u) << "a = 6 ends its slot";
}

// The points being handed over and held in the study's folder: the number
// of each point folder there is (point-N-M holds point N).
std::set<int> HeldPoints(const std::filesystem::path& temp) {
    std::set<int> held;
    for (const auto& e : std::filesystem::recursive_directory_iterator(temp)) {
        const std::string name = e.path().filename().string();
        if (e.is_directory() && name.rfind("point-", 0) == 0)
            held.insert(std::stoi(name.substr(6)));
    }
    return held;
}

// A slot is handed its next point while it solves one, so that it goes on
// without waiting for the study between points; the last points (as many
// as there are slots) go only to a slot with nothing to do, never behind
// another point. The sweep a = 2, 10, ..., 50 (seven points) over two
// slots: point 1 passes, the others are held at the gate. When point 1 is
// in, slot 1 solves point 3, which it was handed with point 1, and slot 2
// holds point 2 and, behind it, point 4; the others wait.
TEST_F(SchedulerTest, ASlotIsHandedItsNextPointWhileItSolvesOne) {
    if (const std::string why = NoSlotsWhy(); !why.empty()) GTEST_SKIP() << why;
    const test_support::TempDir temp;
    test_support::ScopedEnv tmpdir("TMPDIR", temp.Path().c_str());
    const std::string gate = registry.dir.File("gate");
    ASSERT_EQ(::mkfifo(gate.c_str(), 0600), 0);
    const std::string points = registry.dir.File("points");
    ::setenv("FAKE_GATE", gate.c_str(), 1);
    ::setenv("FAKE_POINTS", points.c_str(), 1);
    std::set<int> heldAtFirst;
    std::thread opener;
    std::atomic<bool> swept{false};
    controller.onPointAppended = [&] {
        if (opener.joinable()) return;
        heldAtFirst = HeldPoints(temp.Path());
        opener = std::thread([&] {
            while (!swept) {
                const int fd = ::open(gate.c_str(), O_WRONLY | O_NONBLOCK);
                if (fd >= 0) {
                    (void)WriteGateLine(fd);
                    ::close(fd);
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        });
    };
    Open(2, 2, 50, 8);
    ASSERT_EQ(controller.StartSlotsForSweep(), 2);
    ASSERT_EQ(controller.WaitForSlots(), 2);
    const std::vector<pid_t> slots = controller.SlotProcesses();
    controller.Solve();
    swept = true;
    if (opener.joinable()) opener.join();
    ::unsetenv("FAKE_GATE");
    ::unsetenv("FAKE_POINTS");
    EXPECT_EQ(heldAtFirst, (std::set<int>{2, 3, 4}));
    const auto& list = *controller.Doc().ResValues;
    ASSERT_EQ(list.AllCount(), 7);
    for (long r = 1; r <= 7; ++r)
        EXPECT_EQ(list.Item(r)->Item(1L)->Value(1), 2 * (2 + 8 * static_cast<double>(r - 1))) << r;
    EXPECT_TRUE(controller.Doc().PointErrors.empty());
    std::set<std::string> servers;
    for (const std::string& pid : SchedulerLines(points)) servers.insert(pid);
    std::set<std::string> expected;
    for (const pid_t pid : slots) expected.insert(std::to_string(pid));
    EXPECT_EQ(SchedulerLines(points).size(), 7u) << "each point solved once";
    EXPECT_EQ(servers, expected) << "by the two slots started with the session";
    Close();
    EXPECT_TRUE(SchedulerChildren().empty());
}

// After a critical failure no point is begun: the point handed to a slot
// behind the one it solves is withdrawn, and the one the failed slot held
// behind its critical point is given back and not handed out again. The
// sweep a = 2, 10, ..., 50 over two slots, each handed two points: slot 1
// fails critically at a = 2 (point 1) and ends, leaving point 3; slot 2
// solves point 2, held at the gate until point 1 is in, and withdraws
// point 4.
TEST_F(SchedulerTest, AfterACriticalFailurePointsNotBegunAreWithdrawn) {
    if (const std::string why = NoSlotsWhy(); !why.empty()) GTEST_SKIP() << why;
    const std::string gate = registry.dir.File("gate");
    ASSERT_EQ(::mkfifo(gate.c_str(), 0600), 0);
    const std::string points = registry.dir.File("points");
    const std::string starts = registry.dir.File("starts");
    ::setenv("FAKE_CRITICAL", "1", 1);
    ::setenv("FAKE_GATE", gate.c_str(), 1);
    ::setenv("FAKE_POINTS", points.c_str(), 1);
    ::setenv("FAKE_STARTS", starts.c_str(), 1);
    bool opened = false;
    controller.onPointAppended = [&] {
        if (opened) return;
        opened = true;
        const int fd = ::open(gate.c_str(), O_WRONLY);
        ASSERT_GE(fd, 0);
        EXPECT_EQ(WriteGateLine(fd), 3);
        ::close(fd);
    };
    Open(2, 2, 50, 8);
    ASSERT_EQ(controller.StartSlotsForSweep(), 2);
    ASSERT_EQ(controller.WaitForSlots(), 2);
    controller.Solve();
    for (const char* name : {"FAKE_CRITICAL", "FAKE_GATE", "FAKE_POINTS", "FAKE_STARTS"})
        ::unsetenv(name);
    const auto& list = *controller.Doc().ResValues;
    ASSERT_EQ(list.AllCount(), 2);
    EXPECT_EQ(controller.Doc().PointErrors,
              (std::map<std::int32_t, std::string>{{1, "No work folder."}}));
    EXPECT_EQ(list.Item(2L)->Item(1L)->Value(1), 20) << "the point being solved finished";
    std::vector<std::string> served = SchedulerLines(points);
    EXPECT_EQ(std::count(served.begin(), served.end(), "withdrawn"), 1) << "point 4";
    EXPECT_EQ(served.size(), 3u) << "points 1 and 2 begun, point 4 withdrawn, point 3 not run";
    const std::vector<std::string> started = SchedulerLines(starts);
    EXPECT_EQ(std::count(started.begin(), started.end(), "started"), 2)
        << "no slot started after the critical answer";
    EXPECT_FALSE(controller.Solving());
    Close();
    EXPECT_TRUE(SchedulerChildren().empty());
}

// A point solver that cannot be started fails every point with the
// reason; the sweep ends and leaves nothing running.
TEST_F(SchedulerTest, APointSolverThatCannotStartFailsEveryPoint) {
    if (const std::string why = NoSlotsWhy(); !why.empty()) GTEST_SKIP() << why;
    const std::string missing = registry.dir.File("no-such-atelpoint");
    controller.SetPointSolver(missing);
    Sweep(2);
    EXPECT_EQ(controller.Doc().ResValues->AllCount(), 5);
    ASSERT_EQ(controller.Doc().PointErrors.size(), 5u);
    for (const auto& [number, text] : controller.Doc().PointErrors)
        EXPECT_EQ(text, "Cannot start " + missing + ".") << number;
    EXPECT_FALSE(controller.Solving());
    EXPECT_TRUE(SchedulerChildren().empty());
}

// The processors of a list as /proc writes it ("0-2,5").
std::set<int> SchedulerProcessors(const std::string& list) {
    std::set<int> out;
    std::istringstream in(list);
    for (std::string range; std::getline(in, range, ',');) {
        const auto dash = range.find('-');
        const int from = std::stoi(range.substr(0, dash));
        const int to = dash == std::string::npos ? from : std::stoi(range.substr(dash + 1));
        for (int p = from; p <= to; ++p) out.insert(p);
    }
    return out;
}

// The study's processors are shared out: each slot starts on a group of
// them that no slot running beside it holds, the groups as even as the
// count allows (a slot started in place of one that ended takes a free
// group). No more slots run than the study may use processors (as taskset
// leaves them): more points at once than processors asked run as many slots
// as processors, and with one processor the points are solved in this
// process. The sweep's a = 6 ends its
// slot, so each row starts one slot in the middle of the sweep. The test
// waits for the events it checks, however the machine's load spreads the
// slots' work: a = 6 (always the first point of the second slot) ends its
// slot only once every slot of the session has written its start, so the
// replacement's start comes last in the file; the other slots hold their
// points until that replacement has started, so points are still waiting
// when the end is seen.
TEST_F(SchedulerTest, EachSlotKeepsToProcessorsOfItsOwnWhenThereAreEnough) {
    cpu_set_t own;
    CPU_ZERO(&own);
    ASSERT_EQ(::sched_getaffinity(0, sizeof own, &own), 0);
    std::vector<int> ownList;
    for (int p = 0; p < CPU_SETSIZE; ++p)
        if (CPU_ISSET(p, &own)) ownList.push_back(p);
    struct Row {
        const char* name;
        std::size_t processors;
        int asked;  // points at once
        int slots;  // the slots that run
    };
    // The rows that need more processors than this machine gives the test
    // are left out: FreeProcessorGroup's own table covers their sharing.
    const Row rows[] = {{"as many processors as slots", 2, 2, 2},
                        {"three processors, three slots", 3, 3, 3},
                        {"twice as many processors as slots", 4, 2, 2},
                        {"five processors, two slots", 5, 2, 2},
                        {"one processor fewer than asked: two slots", 2, 3, 2},
                        {"two processors, eight asked: two slots", 2, 8, 2},
                        {"one processor, two asked: no slot", 1, 2, 0}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        if (ownList.size() < row.processors) continue;
        cpu_set_t study;
        CPU_ZERO(&study);
        std::set<int> studyList;
        for (std::size_t i = 0; i < row.processors; ++i) {
            CPU_SET(ownList[i], &study);
            studyList.insert(ownList[i]);
        }
        ASSERT_EQ(::sched_setaffinity(0, sizeof study, &study), 0);
        const std::string starts = registry.dir.File(std::string("processors-") + row.name);
        ::setenv("FAKE_PROCESSORS", starts.c_str(), 1);
        ::setenv("FAKE_HOLD", std::to_string(row.slots + 1).c_str(), 1);
        Open(row.asked, 2, 46, 4);
        std::size_t most = 0;
        controller.onPointAppended = [&] {
            most = std::max(most, controller.SlotProcesses().size());
        };
        controller.Solve();
        controller.onPointAppended = nullptr;
        const std::vector<pid_t> running = controller.SlotProcesses();
        ::unsetenv("FAKE_HOLD");
        ::unsetenv("FAKE_PROCESSORS");
        EXPECT_EQ(controller.Doc().ResValues->AllCount(), 12);
        EXPECT_LE(most, static_cast<std::size_t>(row.slots)) << "slots running side by side";
        // a = 6 alone fails in a slot; the object in this process solves it.
        EXPECT_EQ(controller.Doc().PointErrors.size(), row.slots == 0 ? 0u : 1u);
        Close();
        ASSERT_EQ(::sched_setaffinity(0, sizeof own, &own), 0);
        EXPECT_TRUE(SchedulerChildren().empty());
        if (row.slots == 0) {
            EXPECT_FALSE(std::filesystem::exists(starts)) << "no slot started";
            EXPECT_EQ(object->solved, 12) << "every point solved in this process";
            continue;
        }

        // In the order the slots started.
        std::vector<std::pair<pid_t, std::set<int>>> started;
        for (const std::string& line : SchedulerLines(starts)) {
            const auto blank = line.find(' ');
            started.emplace_back(static_cast<pid_t>(std::stoi(line.substr(0, blank))),
                                 SchedulerProcessors(line.substr(blank + 1)));
        }
        ASSERT_EQ(started.size(), static_cast<std::size_t>(row.slots) + 1)
            << "the slots, and one in place of the slot that ended";
        const std::size_t fewest = row.processors / static_cast<std::size_t>(row.slots);
        for (const auto& [pid, processors] : started) {
            SCOPED_TRACE("slot " + std::to_string(pid));
            EXPECT_TRUE(processors.size() == fewest || processors.size() == fewest + 1)
                << processors.size();
            for (const int p : processors) EXPECT_EQ(studyList.count(p), 1u) << p;
        }
        // The slots started with the session ran side by side, and so did
        // those running at the sweep's end: their groups share no
        // processor, and the first ones cover the study's.
        const auto disjoint = [](const std::vector<std::set<int>>& groups) {
            std::multiset<int> all;
            for (const auto& group : groups) all.insert(group.begin(), group.end());
            return std::set<int>(all.begin(), all.end()).size() == all.size();
        };
        std::vector<std::set<int>> first, last;
        std::set<int> covered;
        for (int i = 0; i < row.slots; ++i) {
            first.push_back(started[static_cast<std::size_t>(i)].second);
            covered.insert(first.back().begin(), first.back().end());
        }
        EXPECT_TRUE(disjoint(first));
        EXPECT_EQ(covered, studyList);
        ASSERT_EQ(running.size(), static_cast<std::size_t>(row.slots));
        for (const pid_t pid : running)
            for (const auto& [startedPid, processors] : started)
                if (startedPid == pid) last.push_back(processors);
        EXPECT_EQ(last.size(), running.size());
        EXPECT_TRUE(disjoint(last));
    }
}

// The study's processors cut into as many even groups as slots; a new slot
// takes the first group no running slot holds a processor of.
TEST(FreeProcessorGroup, SharesTheProcessorsOutInEvenGroups) {
    using Groups = std::vector<std::vector<int>>;
    struct Row {
        const char* name;
        std::vector<int> own;
        int count;
        Groups held;
        std::vector<int> expected;
    };
    const Row rows[] = {
        {"first of four single processors", {4, 5, 6, 7}, 4, {}, {4}},
        {"the next free one", {4, 5, 6, 7}, 4, {{4}, {5}}, {6}},
        {"a replacement takes the freed one", {4, 5, 6, 7}, 4, {{4}, {6}, {7}}, {5}},
        {"all held", {4, 5, 6, 7}, 4, {{4}, {5}, {6}, {7}}, {}},
        {"eight and two: four each", {0, 1, 2, 3, 4, 5, 6, 7}, 2, {}, {0, 1, 2, 3}},
        {"eight and two, the second", {0, 1, 2, 3, 4, 5, 6, 7}, 2, {{0, 1, 2, 3}}, {4, 5, 6, 7}},
        {"five and two: two and three", {0, 1, 2, 3, 4}, 2, {{0, 1}}, {2, 3, 4}},
        {"ten and four: sizes differ by one",
         {0, 1, 2, 3, 4, 5, 6, 7, 8, 9},
         4,
         {{0, 1}},
         {2, 3, 4}},
        {"gaps in the list", {1, 3, 5, 9}, 2, {}, {1, 3}},
        {"a group partly held is not free", {0, 1, 2, 3}, 2, {{1}}, {2, 3}},
        {"a slot of an older count overlapping both", {0, 1, 2, 3}, 2, {{1, 2}}, {}},
        {"fewer processors than slots", {0, 1}, 3, {}, {}},
        {"no slots", {0, 1}, 0, {}, {}},
        {"one processor, one slot", {3}, 1, {}, {3}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(Atelion::FreeProcessorGroup(row.own, row.count, row.held), row.expected);
    }
}

TEST(PointFiles, RequestsAndResultsReadBack) {
    Atelion::PointRequest request;
    request.dllName = "Coax";
    request.library = "/lib/Coax.so";
    request.inputs = std::make_shared<AK::Parameters>();
    request.inputs->AddNew(AK::ParamType::akPhysical, "Permittivity", "eps", "", 0.25, true);
    request.resultNames = std::make_shared<AK::Parameters>();
    request.resultNames->AddResult("Capacitance");
    request.number = 7;
    request.param0 = 0.25;
    Atelion::PointRequest back;
    std::string error;
    ASSERT_TRUE(Atelion::ReadPointRequest(Atelion::WritePointRequest(request), &back, &error))
        << error;
    EXPECT_EQ(back.library, "/lib/Coax.so");
    EXPECT_EQ(back.number, 7);
    EXPECT_EQ(back.param0, 0.25);
    EXPECT_EQ(back.param1, AK::kNoValue);
    ASSERT_EQ(back.inputs->Count(), 1);
    EXPECT_EQ(back.inputs->Item(1L)->ParameterType, AK::ParamType::akPhysical);
    EXPECT_TRUE(back.inputs->Item(1L)->IsVariable);
    EXPECT_EQ(back.resultNames->Item(1L)->Description, "Capacitance");
    EXPECT_FALSE(Atelion::ReadPointRequest("[GENERAL]\r\nDLL=Coax\r\n", &back, &error));

    Atelion::PointResult failed;
    failed.number = 3;
    failed.text = "two\nlines";
    failed.critical = true;
    failed.code = 17;
    Atelion::PointResult read;
    ASSERT_TRUE(Atelion::ReadPointResult(Atelion::WritePointResult(failed), &read, &error))
        << error;
    EXPECT_EQ(read.status, Atelion::PointStatus::kFailed);
    EXPECT_EQ(read.text, "two lines");
    EXPECT_TRUE(read.critical);
    EXPECT_EQ(read.code, 17);
    EXPECT_FALSE(Atelion::ReadPointResult("[RESULT]\r\nNUMBER=3\r\n", &read, &error));
}

}  // namespace
