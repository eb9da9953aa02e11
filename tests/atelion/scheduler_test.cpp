// Several points at once: the controller hands points to worker slots in
// sweep order and appends their results in that order; a solver that ends
// without a result fails its point alone; a critical failure stops handing
// out points. A small shell program stands in for Atelpoint here (the real
// one, with Calvex, is tested end to end).

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "study/atelion/catalogue.h"
#include "study/atelion/point_files.h"
#include "study/atelion/study_controller.h"
#include "tests/app/scoped_env.h"
#include "tests/atelion/atelion_test_support.h"
#include "tests/temp_dir.h"

namespace {

// A worker slot (Atelpoint --slot FOLDER): serves the points handed to it
// until asked to quit, answering 2 * a and b; a = 6 ends the slot without
// a result. With FAKE_CRITICAL set, a = 2 fails critically at once; with
// FAKE_GATE naming a pipe, the other points wait until the test writes a
// line into it. Each start adds a line to FAKE_STARTS when it is set, and
// the mode and owner of its folder and of the folder above it, and that
// folder's path, to FAKE_FOLDERS.
const char* kFakePointSolver = R"(#!/bin/sh
[ "$1" = --slot ] || exit 9
dir="$2"
if [ -n "$FAKE_STARTS" ]; then echo started >> "$FAKE_STARTS"; fi
if [ -n "$FAKE_FOLDERS" ]; then
  parent=$(dirname "$dir")
  echo "$(stat -c '%a %u' "$dir") $(stat -c '%a %u' "$parent") $parent" >> "$FAKE_FOLDERS"
fi
while [ ! -e "$dir/quit" ]; do
  if [ ! -e "$dir/next.txt" ]; then sleep 0.02; continue; fi
  req=$(sed -n 1p "$dir/next.txt"); res=$(sed -n 2p "$dir/next.txt")
  rm -f "$dir/next.txt"
  n=$(sed -n 's/^NUMBER=//p' "$req" | tr -d '\r')
  a=$(awk -F= '/^DESCRIPTION=Inner radius/{f=1} f && /^VALUE=/{gsub("\r",""); print $2; exit}' "$req")
  b=$(awk -F= '/^DESCRIPTION=Outer radius/{f=1} f && /^VALUE=/{gsub("\r",""); print $2; exit}' "$req")
  if [ -n "$FAKE_CRITICAL" ] && [ "$a" = 2 ]; then
    printf '[RESULT]\r\nNUMBER=%s\r\nSTATUS=failed\r\nCODE=17\r\nCRITICAL=1\r\nTEXT=No work folder.\r\n\r\n[END]\r\n' "$n" > "$res.w"
    mv "$res.w" "$res"
    exit 1
  fi
  # The other points wait for the test to open the gate.
  if [ -n "$FAKE_GATE" ]; then read gate < "$FAKE_GATE"; fi
  if [ "$a" = 6 ]; then exit 3; fi
  v=$(awk "BEGIN{print $a*2}")
  printf '[RESULT]\r\nNUMBER=%s\r\nSTATUS=solved\r\nVALUES=%s %s\r\n\r\n[END]\r\n' "$n" "$v" "$b" > "$res.w"
  mv "$res.w" "$res"
done
)";

class SchedulerTest : public ::testing::Test {
  protected:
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
    void Sweep(int pointsAtOnce) {
        controller.SetPointsAtOnce(pointsAtOnce);
        controller.NewSession2("Coax");
        auto& doc = controller.Doc();
        const auto a = doc.AllParams->Item(std::string("Inner radius"));
        a->IsVariable = true;
        auto v = doc.InitVariable(*a);
        v->Min = 2;
        v->Max = 18;
        v->Step = 4;
        doc.SetVary(0, v);
        doc.VaryCount = 1;
        controller.Iterators().Init(&doc, nullptr);
        controller.Solve();
    }

    atelion_test::StudyRegistry registry;
    std::shared_ptr<atelion_test::FakeObject> object;
    Atelion::StudyController controller;
    std::string solver;
};

TEST_F(SchedulerTest, PointsComeBackInSweepOrderAndAFailureStaysAlone) {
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
    EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1) << "every point solver was reaped";
    // Three slots, and one more at most after the slot whose point failed:
    // the slots serve point after point.
    std::ifstream log(starts);
    int started = 0;
    for (std::string line; std::getline(log, line);) ++started;
    EXPECT_GE(started, 3);
    EXPECT_LE(started, 4);
}

TEST_F(SchedulerTest, ACriticalFailureStopsHandingOutPoints) {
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
        EXPECT_EQ(::write(fd, "go\n", 3), 3);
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
    // The study's own folder is gone with the study.
    std::vector<fs::path> left;
    for (const auto& e : fs::directory_iterator(temp.Path())) left.push_back(e.path());
    EXPECT_EQ(left.size(), planted.size());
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
