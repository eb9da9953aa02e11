// The study's side of a worker slot's channel: a slot that sends a line
// longer than any message of the protocol (bytes that never end a line) is
// ended at once, and the point it held fails with that reason, instead of
// the study holding the line. The slot is a small shell program playing a
// slot that has gone wrong: it says READY, takes its point and floods the
// channel, then waits to be ended.

#include "study/atelion/point_slots.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "study/atelion/point_files.h"
#include "study/atelion/slot_channel.h"
#include "tests/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// The slot's channel is its descriptor 3 (Ensure starts it so).
const char kFloodingSlot[] =
    "#!/bin/sh\n"
    "printf 'READY\\n' >&3\n"
    "read object <&3\n"
    "read point <&3\n"
    "head -c 4194304 /dev/zero | tr '\\000' O >&3\n"
    "exec sleep 600\n";

TEST(PointSlots, ASlotThatSendsALineLongerThanAnyMessageFailsItsPointWithTheReason) {
    const test_support::TempDir dir;
    const fs::path solver = dir.Path() / "flooding-slot";
    std::ofstream(solver) << kFloodingSlot;
    ASSERT_EQ(::chmod(solver.c_str(), 0700), 0);

    Atelion::PointSlots slots;
    std::string error;
    Atelion::SlotObject object;
    object.dllName = "Flood";
    object.library = (dir.Path() / "flood.so").string();
    ASSERT_TRUE(slots.Ensure(solver.string(), object, 1, &error)) << error;
    slots.WaitUntilAnswered();
    ASSERT_EQ(slots.Ready(), 1);
    const std::vector<pid_t> processes = slots.Processes();
    ASSERT_EQ(processes.size(), 1u);

    Atelion::PointRequest request;
    ASSERT_TRUE(slots.HandOut(0, request, false, &error)) << error;
    std::vector<std::pair<std::size_t, Atelion::PointResult>> finished;
    std::vector<std::size_t> unsolved;
    // Waits on the channel (no clock): the flood ends it.
    while (finished.empty() && slots.Count() > 0) {
        Atelion::WaitReadable(slots.Channels());
        slots.Collect(&finished, &unsolved);
    }
    ASSERT_EQ(finished.size(), 1u);
    EXPECT_EQ(finished[0].first, 0u);
    EXPECT_EQ(finished[0].second.status, Atelion::PointStatus::kFailed);
    const std::string reason =
        "A line of more than " + std::to_string(Atelion::kSlotMaxLineBytes) + " bytes";
    EXPECT_NE(finished[0].second.text.find(reason), std::string::npos) << finished[0].second.text;
    EXPECT_TRUE(unsolved.empty());
    // The slot was ended and reaped, not left waiting.
    EXPECT_EQ(slots.Count(), 0);
    EXPECT_NE(::kill(processes[0], 0), 0);
    slots.Close();
}

}  // namespace
