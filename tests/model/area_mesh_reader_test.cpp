// The checked reader of one area's mesh records: hand-built fan meshes
// decode to the rings they were built from, and every kind of damage is
// refused with what and where.

#include "model/area_mesh_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "model/model_file.h"
#include "platform/exceptions.h"

namespace {

using ModelSpace::AreaMeshCounts;
using ModelSpace::AreaMeshReader;
namespace ModelFile = ModelSpace::ModelFile;

constexpr char kPath[] = "fan.mod";
constexpr int64_t kArea = 3;

// A mesh as its records store it, with the node each tip leaves as the
// builder knows it (not as the rings say).
struct HandMesh {
    int32_t boundary = 0;
    std::vector<int32_t> next;                // per tip
    std::vector<int32_t> leaves;              // per tip: node number
    std::vector<std::pair<float, float>> at;  // per interior node
    std::vector<int32_t> ring;                // per interior node

    int32_t MeshEdges() const { return static_cast<int32_t>(next.size() / 2); }
    int32_t Interior() const { return static_cast<int32_t>(ring.size()); }
    AreaMeshCounts Counts() const { return AreaMeshCounts{MeshEdges(), Interior(), boundary}; }

    std::vector<uint8_t> Bytes() const {
        std::vector<uint8_t> bytes;
        const auto put16 = [&](int32_t v) {
            bytes.push_back(static_cast<uint8_t>(v & 0xFF));
            bytes.push_back(static_cast<uint8_t>((v >> 8) & 0xFF));
        };
        const auto putF = [&](float f) {
            uint32_t bits;
            std::memcpy(&bits, &f, 4);
            for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<uint8_t>(bits >> (8 * i)));
        };
        for (int32_t link : next) put16(link);
        for (std::size_t j = 0; j < ring.size(); ++j) {
            putF(at[j].first);
            putF(at[j].second);
            put16(ring[j]);
        }
        return bytes;
    }

    // Renumbers the tips: tip t becomes map(t).
    void Renumber(const std::function<int32_t(int32_t)>& map) {
        std::vector<int32_t> newNext(next.size()), newLeaves(next.size());
        for (std::size_t t = 0; t < next.size(); ++t) {
            const auto to = static_cast<std::size_t>(map(static_cast<int32_t>(t)));
            newNext[to] = map(next[t]);
            newLeaves[to] = leaves[t];
        }
        next = std::move(newNext);
        leaves = std::move(newLeaves);
        for (int32_t& r : ring) r = map(r);
    }
};

// A fan of `b` boundary nodes on the unit circle around one interior node
// (node b): rim edge k (0 <= k < b) from boundary node k to k + 1, spoke
// b + k from boundary node k to the centre. Tip 2e leaves the edge's first
// node. Rings counter-clockwise: boundary node k: rim k out, spoke k out,
// rim k - 1 back; the centre: spoke tips back, in order.
HandMesh Fan(int32_t b) {
    HandMesh m;
    m.boundary = b;
    m.next.assign(static_cast<std::size_t>(4 * b), -1);
    m.leaves.assign(m.next.size(), -1);
    const auto rimOut = [&](int32_t k) { return 2 * k; };
    const auto rimBack = [&](int32_t k) { return 2 * ((k + b - 1) % b) + 1; };  // leaves k
    const auto spokeOut = [&](int32_t k) { return 2 * (b + k); };
    const auto spokeBack = [&](int32_t k) { return 2 * (b + k) + 1; };
    for (int32_t k = 0; k < b; ++k) {
        m.next[static_cast<std::size_t>(rimOut(k))] = spokeOut(k);
        m.next[static_cast<std::size_t>(spokeOut(k))] = rimBack(k);
        m.next[static_cast<std::size_t>(rimBack(k))] = rimOut(k);
        m.next[static_cast<std::size_t>(spokeBack(k))] = spokeBack((k + 1) % b);
        m.leaves[static_cast<std::size_t>(rimOut(k))] = k;
        m.leaves[static_cast<std::size_t>(spokeOut(k))] = k;
        m.leaves[static_cast<std::size_t>(rimBack(k))] = k;
        m.leaves[static_cast<std::size_t>(spokeBack(k))] = b;
    }
    m.at = {{0.25f, -0.5f}};
    m.ring = {spokeBack(0)};
    return m;
}

// Decodes `mesh` and checks the reader's view against the builder's.
void ExpectDecodes(AreaMeshReader& reader, const HandMesh& mesh) {
    const std::vector<uint8_t> bytes = mesh.Bytes();
    ASSERT_EQ(bytes.size(), mesh.Counts().Bytes());
    ASSERT_NO_THROW(reader.Decode(bytes.data(), bytes.size(), mesh.Counts(), kPath, kArea));
    ASSERT_EQ(reader.TipCount(), 2 * mesh.MeshEdges());
    ASSERT_EQ(reader.NodeCount(), mesh.boundary + mesh.Interior());
    // Every tip is in the ring of the node it leaves and leads to the node
    // its twin leaves.
    for (int32_t t = 0; t < reader.TipCount(); ++t) {
        SCOPED_TRACE("tip " + std::to_string(t));
        EXPECT_EQ(reader.Owner(t), mesh.leaves[static_cast<std::size_t>(t)]);
        EXPECT_EQ(reader.Far(t), mesh.leaves[static_cast<std::size_t>(t ^ 1)]);
        EXPECT_EQ(reader.Next(t), mesh.next[static_cast<std::size_t>(t)]);
    }
    for (int32_t k = 0; k < mesh.boundary; ++k) EXPECT_EQ(reader.FirstTip(k), 2 * k);
    // The records come back byte for byte.
    HandMesh back;
    back.boundary = reader.BoundaryCount();
    for (int32_t t = 0; t < reader.TipCount(); ++t) back.next.push_back(reader.Next(t));
    for (int32_t j = 0; j < reader.InteriorCount(); ++j) {
        const auto& node = reader.Interior(j);
        back.at.emplace_back(node.x, node.y);
        back.ring.push_back(node.ring);
        EXPECT_EQ(reader.FirstTip(mesh.boundary + j), node.ring);
    }
    EXPECT_EQ(back.Bytes(), bytes);
}

TEST(AreaMeshReaderTest, GoodMeshesDecodeToTheirRings) {
    AreaMeshReader reader;
    // Largest first and then smaller ones: the kept arrays must not leak
    // into the next area.
    const HandMesh largest = Fan(ModelFile::kMaxMeshEdges / 2);
    ASSERT_EQ(largest.MeshEdges(), ModelFile::kMaxMeshEdges);
    {
        SCOPED_TRACE("fan of the largest mesh-edge count");
        ExpectDecodes(reader, largest);
    }
    for (int32_t b : {3, 4, 7}) {
        SCOPED_TRACE("fan of " + std::to_string(b));
        ExpectDecodes(reader, Fan(b));
    }
    {
        // Spokes stored in reverse order with their tips swapped: only tip
        // 2k of boundary node k has a fixed place.
        HandMesh m = Fan(5);
        m.Renumber([](int32_t t) {
            const int32_t e = t / 2;
            return e < 5 ? t : 2 * (5 + (9 - e)) + (1 - t % 2);
        });
        SCOPED_TRACE("fan of 5, spokes renumbered");
        ExpectDecodes(reader, m);
    }
}

TEST(AreaMeshReaderTest, MeshWithoutMeshEdgesHasNoRings) {
    AreaMeshReader reader;
    const AreaMeshCounts counts{0, 0, 5};
    reader.Decode(nullptr, 0, counts, kPath, kArea);
    EXPECT_EQ(reader.TipCount(), 0);
    EXPECT_EQ(reader.NodeCount(), 5);
    for (int32_t k = 0; k < 5; ++k) EXPECT_EQ(reader.FirstTip(k), AreaMeshReader::kNone);
}

// What a damaged mesh does: the mesh, the counts given to Decode (empty:
// the mesh's own) and the bytes handed over.
struct DamagedRow {
    const char* name;
    std::function<void(HandMesh&)> damage;
    std::function<void(AreaMeshCounts&)> counts;  // null: the mesh's own
    int shortBy;                                  // bytes missing at the end
    const char* detail;                           // empty: end of file
};

TEST(AreaMeshReaderTest, DamagedMeshesAreRefusedWithWhatAndWhere) {
    const auto none = [](HandMesh&) {};
    const DamagedRow rows[] = {
        {"ring link one above the last tip", [](HandMesh& m) { m.next[0] = 16; }, nullptr, 0,
         "area record 3 mesh edge 0 names mesh tip 16 of 16"},
        {"ring link at the last tip passes the range check", [](HandMesh& m) { m.next[0] = 15; },
         nullptr, 0, "area record 3 boundary node 0 has a ring that does not close"},
        {"ring link below -1", [](HandMesh& m) { m.next[3] = -2; }, nullptr, 0,
         "area record 3 mesh edge 1 names mesh tip -2 of 16"},
        {"open ring", [](HandMesh& m) { m.next[8] = -1; }, nullptr, 0,
         "area record 3 boundary node 0 has a ring that does not close"},
        {"ring that loops past its first tip", [](HandMesh& m) { m.next[7] = 8; }, nullptr, 0,
         "area record 3 boundary node 0 has a ring that does not close"},
        {"interior ring one above the last tip", [](HandMesh& m) { m.ring[0] = 16; }, nullptr, 0,
         "area record 3 mesh node 0 names mesh tip 16 of 16"},
        {"interior ring below -1", [](HandMesh& m) { m.ring[0] = -2; }, nullptr, 0,
         "area record 3 mesh node 0 names mesh tip -2 of 16"},
        {"tip in two rings", [](HandMesh& m) { m.ring[0] = 8; }, nullptr, 0,
         "area record 3 mesh tip 8 lies in the rings of boundary node 0 and mesh node 0"},
        {"interior node without ring", [](HandMesh& m) { m.ring[0] = -1; }, nullptr, 0,
         "area record 3 mesh edge 4 lies in no node's ring"},
        {"mesh edge from a node to itself",
         [](HandMesh& m) {
             // Spoke 7's outer tip 14 moves from boundary node 3's ring into
             // the centre's, next to the spoke's other tip.
             m.next[6] = 5;
             m.next[15] = 14;
             m.next[14] = 9;
         },
         nullptr, 0, "area record 3 mesh edge 7 joins mesh node 0 to itself"},
        {"boundary segment that ends inside",
         [](HandMesh& m) {
             // Rim 0 and spoke 0 trade places: mesh edge 0 leaves boundary
             // node 0 for the centre.
             m.Renumber([](int32_t t) { return t < 2 ? t + 8 : (t == 8 || t == 9) ? t - 8 : t; });
         },
         nullptr, 0, "area record 3 mesh edge 0 is a boundary segment but ends at mesh node 0"},
        {"boundary count one above the mesh-edge count", none,
         [](AreaMeshCounts& c) { c.boundary = c.meshEdges + 1; }, 0,
         "area record 3 has 9 boundary nodes but only 8 mesh edges"},
        {"boundary count equal to the mesh-edge count passes the count check", none,
         [](AreaMeshCounts& c) {
             c.boundary = c.meshEdges;
             c.interior = 0;
         },
         0, "area record 3 mesh tip 8 lies in the rings of boundary node 0 and boundary node 4"},
        {"mesh edges one above the format's limit", none,
         [](AreaMeshCounts& c) { c.meshEdges = ModelFile::kMaxMeshEdges + 1; }, 0,
         "area record 3 mesh counts 16385 mesh edges, 1 interior and 4 boundary nodes"},
        {"interior nodes one above the format's limit", none,
         [](AreaMeshCounts& c) { c.interior = ModelFile::kMaxMeshNodes + 1; }, 0,
         "area record 3 mesh counts 8 mesh edges, 65535 interior and 4 boundary nodes"},
        {"negative mesh-edge count", none, [](AreaMeshCounts& c) { c.meshEdges = -1; }, 0,
         "area record 3 mesh counts -1 mesh edges, 1 interior and 4 boundary nodes"},
        {"negative boundary count", none, [](AreaMeshCounts& c) { c.boundary = -1; }, 0,
         "area record 3 mesh counts 8 mesh edges, 1 interior and -1 boundary nodes"},
        {"bytes one short", none, nullptr, 1, ""},
        {"bytes of the mesh edges only", none, nullptr, 10, ""},
    };
    AreaMeshReader reader;
    for (const DamagedRow& row : rows) {
        SCOPED_TRACE(row.name);
        HandMesh mesh = Fan(4);
        row.damage(mesh);
        AreaMeshCounts counts = mesh.Counts();
        if (row.counts) row.counts(counts);
        std::vector<uint8_t> bytes = mesh.Bytes();
        // Counts above the bytes: the bytes are padded so that only the
        // check under test can fail.
        if (bytes.size() < counts.Bytes()) bytes.resize(counts.Bytes(), 0xFF);
        const std::size_t size = bytes.size() - static_cast<std::size_t>(std::max(row.shortBy, 0));
        if (std::string(row.detail).empty()) {
            try {
                reader.Decode(bytes.data(), size, counts, kPath, kArea);
                ADD_FAILURE() << "no exception";
            } catch (const CFileException& e) {
                EXPECT_EQ(e.m_cause, CFileException::endOfFile);
            }
            continue;
        }
        try {
            reader.Decode(bytes.data(), size, counts, kPath, kArea);
            ADD_FAILURE() << "no exception";
        } catch (const CArchiveException& e) {
            EXPECT_EQ(e.m_cause, CArchiveException::badIndex);
            EXPECT_NE(std::string(e.what()).find(kPath), std::string::npos) << e.what();
            EXPECT_NE(std::string(e.what()).find(row.detail), std::string::npos) << e.what();
        }
    }
    // A failure leaves the reader fit for the next area.
    ExpectDecodes(reader, Fan(4));
}

}  // namespace
