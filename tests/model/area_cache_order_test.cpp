// The order in which a closing model gives its areas' mesh caches back to
// the store: last slot first, so that the store hands them out again in
// slot order and a model made again in the same order gets each area the
// cache (and the chunks) its predecessor in that slot had.

#include <gtest/gtest.h>

#include <vector>

#include "model/model_pools.h"
#include "tests/model/undo_fixtures.h"

namespace {

using namespace undo_test;

// Makes `count` areas, gives area k a cache holding k + 1 chunks of mesh
// nodes, and answers the caches in slot order.
std::vector<maAreaCache*> AreasWithGrowingCaches(CModelDocImpl& doc, int count) {
    std::vector<maAreaCache*> caches;
    for (int k = 0; k < count; ++k) {
        maArea* a = doc.areas.NewArea();
        MemPool& nodes = a->cache->meshNodes;
        while (nodes.ChunkCount() < static_cast<std::size_t>(k + 1)) nodes.Allocate();
        caches.push_back(a->cache);
    }
    return caches;
}

struct CloseRow {
    const char* name;
    void (*close)(std::unique_ptr<CModelDocImpl>& doc);
};

const CloseRow kCloses[] = {
    {"delete all", [](std::unique_ptr<CModelDocImpl>& doc) { doc->areas.DeleteAll(); }},
    // Closing deletes the document.
    {"close", [](std::unique_ptr<CModelDocImpl>& doc) { doc.release()->OnCloseDocument(); }},
    {"destroy", [](std::unique_ptr<CModelDocImpl>& doc) { doc.reset(); }},
};

// The caches of the model's areas in slot order.
std::vector<maAreaCache*> SlotCaches(CModelDocImpl& doc) {
    std::vector<maAreaCache*> caches;
    for (maArea& a : doc.areas) caches.push_back(a.cache);
    return caches;
}

TEST(AreaCacheOrderTest, ClosedModelsCachesComeBackInSlotOrderWithTheirChunks) {
    for (const CloseRow& row : kCloses) {
        SCOPED_TRACE(row.name);
        AreaCacheStore::ReleaseSpare();
        auto doc = std::make_unique<CModelDocImpl>();
        const std::vector<maAreaCache*> grown = AreasWithGrowingCaches(*doc, 4);
        const std::vector<maAreaCache*> closed = SlotCaches(*doc);
        const std::size_t first = closed.size() - grown.size();
        row.close(doc);
        ASSERT_EQ(AreaCacheStore::SpareCount(), closed.size());

        // A model made again in the same order: its areas get the caches the
        // closed model's slots held, emptied but keeping their chunks.
        auto next = std::make_unique<CModelDocImpl>();
        while (static_cast<std::size_t>(next->areas.GetCount()) < closed.size()) {
            next->areas.NewArea();
        }
        EXPECT_EQ(SlotCaches(*next), closed);
        EXPECT_EQ(AreaCacheStore::SpareCount(), 0u);
        for (std::size_t k = 0; k < grown.size(); ++k) {
            const maAreaCache* c = grown[k];
            EXPECT_EQ(c, closed[first + k]);
            EXPECT_EQ(c->meshNodes.GetCount(), 0);
            EXPECT_EQ(c->meshNodes.ChunkCount(), k + 1) << "slot " << first + k;
        }
    }
    AreaCacheStore::ReleaseSpare();
}

}  // namespace
