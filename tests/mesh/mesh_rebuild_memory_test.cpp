// A model meshed, closed, drawn again the same way and meshed again gets
// every area the mesh cache of the area in the same slot before, so that
// the rebuild needs no chunk the first build did not already have: the
// memory of a repeated build stays that of the first.

#include <gtest/gtest.h>

#include <vector>

#include "mesh/mesh_driver.h"
#include "model/model_pools.h"
#include "tests/mesh/mesher_test_support.h"
#include "tests/model/undo_fixtures.h"

namespace {

using namespace undo_test;
using namespace mesher_test;
using namespace MeshSpace;

// Every test runs with the mesher installed (MesherTest).
class MeshRebuildMemoryTest : public MesherTest {};

void DrawSquareWithHole(CModelDocImpl& doc) {
    DrawPolygon(doc, Rect(0.0, 0.0, 4.0, 4.0));
    DrawPolygon(doc, Rect(1.0, 1.5, 2.5, 2.5));
}

void SetAllSpacings(CModelDocImpl& doc, double h) {
    InOperation(doc, ViewContext(), [&] {
        for (maNode& v : doc.nodes) {
            v.SetSpacing(static_cast<float>(h));
            v.SetFlag(FlagUserSpacing, true);
        }
    });
}

// What one area slot holds after a build.
struct SlotCache {
    const maAreaCache* cache = nullptr;
    std::size_t chunks[3] = {};
    int32_t elements[3] = {};
};

std::vector<SlotCache> Caches(CModelDocImpl& doc) {
    std::vector<SlotCache> slots;
    for (maArea& a : doc.areas) {
        SlotCache s;
        s.cache = a.cache;
        if (a.cache != nullptr) {
            const MemPool* pools[3] = {&a.cache->boundaryNodes, &a.cache->meshNodes,
                                       &a.cache->meshEdges};
            for (int k = 0; k < 3; ++k) {
                s.chunks[k] = pools[k]->ChunkCount();
                s.elements[k] = pools[k]->GetCount();
            }
        }
        slots.push_back(s);
    }
    return slots;
}

struct RebuildRow {
    const char* name;
    void (*draw)(CModelDocImpl& doc);
    double spacing;
    int minPieces;  // the build must cut into at least this many pieces
};

const RebuildRow kRebuilds[] = {
    {"annulus", DrawAnnulus, 0.04, 20},
    {"square with a hole", DrawSquareWithHole, 0.05, 20},
};

TEST_F(MeshRebuildMemoryTest, RebuildOfAClosedModelReusesEachAreasCacheAndChunks) {
    for (const RebuildRow& row : kRebuilds) {
        SCOPED_TRACE(row.name);
        // Caches left by earlier tests would only blur the picture: start
        // from fresh caches whose chunks are those of the first build.
        AreaCacheStore::ReleaseSpare();
        std::vector<SlotCache> builds[2];
        for (std::vector<SlotCache>& slots : builds) {
            auto doc = NewModel();
            row.draw(*doc);
            SetAllSpacings(*doc, row.spacing);
            ASSERT_TRUE(RunMeshCommand(*doc, MeshCommandId::kBuildAll, ViewContext()));
            slots = Caches(*doc);
            // The document's destruction gives the caches back.
        }
        int meshed = 0;
        for (const SlotCache& s : builds[0]) meshed += s.elements[2] > 0 ? 1 : 0;
        EXPECT_GE(meshed, row.minPieces);
        ASSERT_EQ(builds[0].size(), builds[1].size());
        for (std::size_t i = 0; i < builds[0].size(); ++i) {
            SCOPED_TRACE(i);
            const SlotCache& a = builds[0][i];
            const SlotCache& b = builds[1][i];
            EXPECT_EQ(a.cache, b.cache);
            for (int k = 0; k < 3; ++k) {
                // The same mesh, held in exactly the chunks it had.
                EXPECT_EQ(a.elements[k], b.elements[k]);
                EXPECT_EQ(a.chunks[k], b.chunks[k]);
            }
        }
    }
    AreaCacheStore::ReleaseSpare();
}

}  // namespace
