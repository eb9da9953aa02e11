// A legal large mesh: a ring meshed at about a million nodes builds through
// the document's command and is not refused by the node limit. Kept apart
// from the mesher's quick tests (it takes seconds and a few hundred MB).

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <numbers>

#include "mesh/mesh_driver.h"
#include "model/model_doc.h"
#include "model/model_records.h"
#include "tests/mesh/mesher_test_support.h"

namespace {

using namespace mesher_test;
using namespace MeshSpace;

class LargeMeshTest : public MesherTest {};

int64_t PeakResidentBytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<int64_t>(usage.ru_maxrss) * 1024;
}

TEST_F(LargeMeshTest, AMillionNodeRingBuilds) {
    // Equilateral triangles of side h hold 2 / (sqrt(3) h^2) nodes per unit
    // area: the ring 1 < r < 2 and the disc inside it (4 pi together) get a
    // million of them at h = 0.0038.
    constexpr double kSpacing = 0.0038;
    const double expected = 2.0 / (std::sqrt(3.0) * kSpacing * kSpacing) * 4.0 * std::numbers::pi;
    auto doc = NewModel();
    DrawAnnulus(*doc);
    for (maNode& v : doc->nodes) {
        v.flags |= FlagUserSpacing;
        v.spacing = static_cast<float>(kSpacing);
    }
    const MeshNodeLimit limit = CurrentMeshNodeLimit();
    ASSERT_GT(limit.nodes, 2'000'000) << "this computer holds far more than the test's mesh";

    const int64_t before = PeakResidentBytes();
    EXPECT_TRUE(RunMeshCommand(*doc, MeshCommandId::kBuildAll, ViewContext()));
    const int64_t grown = PeakResidentBytes() - before;
    EXPECT_EQ(CountMeshedBlocks(*doc), 2);
    EXPECT_GT(doc->meshNodeCount, 0.95 * expected);
    EXPECT_LT(doc->meshNodeCount, 1.1 * expected);
    EXPECT_EQ(doc->meshNodeCount, RecordNodeCount(*doc));
    // What a node cost while it was built stays within the figure the limit
    // is derived from.
    const double perNode = static_cast<double>(grown) / doc->meshNodeCount;
    RecordProperty("bytes_per_node", static_cast<int>(perNode));
    std::printf("%d nodes, peak memory grew by %.0f bytes a node\n", doc->meshNodeCount, perNode);
    EXPECT_LT(perNode, static_cast<double>(kMeshBytesPerNode));
}

}  // namespace
