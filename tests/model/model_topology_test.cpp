// The checked topology of a model file: a hand-built file reads back
// exactly, and every kind of damage is refused with what and where.

#include "model/model_topology.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <memory>
#include <span>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "base/binary_io.h"
#include "model/model_file.h"
#include "model/sealed_topology.h"
#include "platform/exceptions.h"
#include "platform/file.h"
#include "platform/mem_file.h"

namespace {

using ModelSpace::ModelFileAreaRecord;
using ModelSpace::ModelFileEdgeRecord;
using ModelSpace::ModelFileHeader;
using ModelSpace::ModelFileLabelRecord;
using ModelSpace::ModelFileNodeRecord;
using ModelSpace::ModelTopology;
namespace ModelFile = ModelSpace::ModelFile;

constexpr char kTopologyPath[] = "hand.mod";

// A model file built record by record. The mesh section is `mesh`, or
// zeros of the size the records ask for when it is empty, plus
// `meshPadding` bytes.
struct HandModel {
    std::vector<ModelFileEdgeRecord> edges;
    std::vector<ModelFileNodeRecord> vertices;
    std::vector<ModelFileAreaRecord> areas;
    std::vector<ModelFileLabelRecord> labels;
    std::vector<uint8_t> mesh;
    int meshPadding = 0;

    uint64_t MeshBytes() const {
        uint64_t bytes = 0;
        for (const auto& e : edges) bytes += e.innerCount == 0xFFFF ? 0 : 8 * e.innerCount;
        for (const auto& a : areas) {
            if (a.flags & ModelFile::kAreaMesh) bytes += 4 * a.meshEdgeCount + 10 * a.meshNodeCount;
        }
        return bytes;
    }

    std::vector<uint8_t> Bytes() const {
        ModelFileHeader header;
        header.edgeCount = static_cast<int32_t>(edges.size());
        header.nodeCount = static_cast<int32_t>(vertices.size());
        header.areaCount = static_cast<int32_t>(areas.size());
        header.labelCount = static_cast<int32_t>(labels.size());
        header.ChooseVersion();
        header.labelOffset =
            static_cast<uint32_t>(header.Size() + header.RecordBytes() + MeshBytes() +
                                  static_cast<uint64_t>(meshPadding));
        CMemFile file;
        BinaryWriter out(file);
        header.Write(out);
        for (const auto& e : edges) e.Write(out, header.wide);
        for (const auto& v : vertices) v.Write(out, header.wide);
        for (const auto& a : areas) a.Write(out, header.wide);
        std::vector<uint8_t> section = mesh;
        section.resize(MeshBytes() + meshPadding);
        out.WriteBytes(section.data(), section.size());
        for (const auto& l : labels) l.Write(out);
        return file.Detach();
    }
};

ModelFileEdgeRecord Edge(int32_t next0, int32_t next1, uint16_t inner = 0, int32_t label = -1) {
    ModelFileEdgeRecord e;
    e.next[0] = next0;
    e.next[1] = next1;
    e.innerCount = inner;
    e.label = label;
    return e;
}

ModelFileNodeRecord Vertex(float x, float y, int32_t ring, int32_t label = -1) {
    ModelFileNodeRecord v;
    v.x = x;
    v.y = y;
    v.ring = ring;
    v.label = label;
    return v;
}

ModelFileAreaRecord Area(int32_t contour, int32_t parent, int32_t label = -1) {
    ModelFileAreaRecord a;
    a.contour = contour;
    a.parent = parent;
    a.label = label;
    return a;
}

ModelFileAreaRecord MeshedArea(int32_t contour, int32_t parent, uint16_t boundary,
                               uint16_t meshEdges, uint16_t interior, int32_t label = -1) {
    ModelFileAreaRecord a = Area(contour, parent, label);
    a.flags = ModelFile::kAreaMesh;
    a.boundarySize = boundary;
    a.meshEdgeCount = meshEdges;
    a.meshNodeCount = interior;
    return a;
}

ModelFileLabelRecord Label(uint16_t usage, const std::string& name) {
    ModelFileLabelRecord l;
    l.usage = usage;
    l.name = name;
    return l;
}

// The mesh section of the square below: e0's inner node, the lowest point
// of its arc, then the mesh of area 1. Boundary nodes b0..b4 are v0, the
// inner node, v1, v2, v3; mesh node m (0.5, 0.5) is node 5. Rim edge k runs
// from bk to bk+1, spoke 5 + k from bk to m; the five triangles
// (bk, bk+1, m) run counterclockwise. Ring of bk: to bk-1, to m, to bk+1;
// ring of m: to bk, to bk-1.
std::vector<uint8_t> SquareMesh() {
    CMemFile file;
    BinaryWriter out(file);
    out.WriteF32(0.5f);
    out.WriteF32(1.5f - std::sqrt(2.5f));
    const auto rim = [](int k) { return 2 * ((k + 5) % 5); };
    const auto spoke = [](int k) { return 2 * (5 + (k + 5) % 5); };
    for (int k = 0; k < 5; ++k) {
        out.WriteU16(static_cast<uint16_t>(rim(k - 1) + 1));  // bk: after to bk+1, to bk-1
        out.WriteU16(static_cast<uint16_t>(spoke(k + 1)));    // bk+1: after to bk, to m
    }
    for (int k = 0; k < 5; ++k) {
        out.WriteU16(static_cast<uint16_t>(rim(k)));            // bk: after to m, to bk+1
        out.WriteU16(static_cast<uint16_t>(spoke(k - 1) + 1));  // m: after to bk, to bk-1
    }
    out.WriteF32(0.5f);
    out.WriteF32(0.5f);
    out.WriteU16(static_cast<uint16_t>(spoke(0) + 1));
    return file.Detach();
}

// The unit square v0 (0,0), v1 (1,0), v2 (1,1), v3 (0,1) with edges
// e0 v0-v1 (one inner node, an arc bulging down), e1 v1-v2, e2 v2-v3,
// e3 v3-v0. Tip 2e leaves the edge's start, tip 2e+1 its end; every vertex
// ring holds two tips. Area 0 is the outside (loop 1, 7, 5, 3), area 1 the
// meshed inside (loop 0, 2, 4, 6: four vertices and e0's inner node; with
// one interior node, five rim and five spoke mesh edges: SquareMesh).
HandModel Square() {
    HandModel m;
    m.edges = {Edge(7, 2, 1, 1), Edge(1, 4), Edge(3, 6), Edge(5, 0)};
    m.edges[0].radius = std::sqrt(2.5f);
    m.edges[0].centreX = 0.5f;
    m.edges[0].centreY = 1.5f;
    m.mesh = SquareMesh();
    m.vertices = {Vertex(0, 0, 0, 1), Vertex(1, 0, 1), Vertex(1, 1, 3), Vertex(0, 1, 5)};
    m.areas = {Area(1, -1), MeshedArea(0, -1, 5, 10, 1, 0)};
    m.labels = {Label(ModelFile::kLabelArea, "Iron"),
                Label(ModelFile::kLabelEdge | ModelFile::kLabelNode, "Ground plate x16")};
    return m;
}

// The square with a slit: e4 runs from v0 to v4 (0.5, 0.5) and ends there.
// The inside loop goes 0, 2, 4, 6, 8, 9 and so passes v0 twice (tips 0
// and 8).
HandModel Slit(bool meshed) {
    HandModel m = Square();
    m.edges[0].innerCount = 0;
    m.edges[0].next[0] = 7;
    m.edges[3].next[1] = 8;
    m.edges.push_back(Edge(0, 9));
    m.vertices.push_back(Vertex(0.5f, 0.5f, 9));
    m.areas[1] = meshed ? MeshedArea(0, -1, 6, 12, 1, 0) : Area(0, -1, 0);
    return m;
}

ModelTopology ReadBytes(std::vector<uint8_t> bytes, uint64_t* position = nullptr) {
    CMemFile file;
    file.Attach(std::move(bytes));
    ModelTopology topology;
    topology.Read(file, kTopologyPath);
    if (position != nullptr) *position = file.GetPosition();
    return topology;
}

void PutF32At(std::vector<uint8_t>& b, std::size_t at, float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    for (int k = 0; k < 4; ++k) b[at + k] = static_cast<uint8_t>(bits >> (8 * k));
}

void PutU16At(std::vector<uint8_t>& b, std::size_t at, uint16_t value) {
    b[at] = static_cast<uint8_t>(value);
    b[at + 1] = static_cast<uint8_t>(value >> 8);
}

TEST(ModelTopology, HandBuiltSquareReadsBack) {
    const HandModel m = Square();
    uint64_t position = 0;
    const ModelTopology t = ReadBytes(m.Bytes(), &position);

    ASSERT_EQ(t.EdgeCount(), 4);
    ASSERT_EQ(t.VertexCount(), 4);
    ASSERT_EQ(t.AreaCount(), 2);
    ASSERT_EQ(t.LabelCount(), 2);
    EXPECT_FALSE(t.Header().wide);
    EXPECT_EQ(t.Path(), kTopologyPath);

    // Narrow header 64 bytes, 4 edges of 22, 4 vertices of 18, 2 areas of 14.
    const uint64_t meshStart = 64 + 4 * 22 + 4 * 18 + 2 * 14;
    EXPECT_EQ(t.MeshStart(), meshStart);
    EXPECT_EQ(position, meshStart);

    const auto& e = t.Edges();
    EXPECT_EQ(e[0].InnerCount(), 1);
    EXPECT_FALSE(e[0].Straight());
    EXPECT_FLOAT_EQ(e[0].centreY, 1.5f);
    EXPECT_EQ(e[0].label, 1);
    EXPECT_EQ(e[0].next[0], 7);
    EXPECT_EQ(e[0].next[1], 2);
    EXPECT_TRUE(e[1].Straight());
    EXPECT_EQ(e[1].label, ModelTopology::kNone);

    const auto& v = t.Vertices();
    EXPECT_FLOAT_EQ(v[2].x, 1.0f);
    EXPECT_FLOAT_EQ(v[2].y, 1.0f);
    EXPECT_EQ(v[2].ring, 3);
    EXPECT_EQ(v[0].label, 1);
    EXPECT_EQ(v[3].label, ModelTopology::kNone);

    const auto& a = t.Areas();
    EXPECT_FALSE(a[0].Meshed());
    EXPECT_EQ(a[0].firstTip, 1);
    EXPECT_EQ(a[0].parent, ModelTopology::kNone);
    EXPECT_EQ(a[0].boundaryCount, 0);  // 0xFFFF as stored: not meshed
    EXPECT_EQ(a[0].loopNodes, 5);
    EXPECT_TRUE(a[1].Meshed());
    EXPECT_EQ(a[1].parent, ModelTopology::kNone);
    EXPECT_EQ(a[1].label, 0);
    EXPECT_EQ(a[1].boundaryCount, 5);
    EXPECT_EQ(a[1].meshEdgeCount, 10);
    EXPECT_EQ(a[1].interiorCount, 1);
    EXPECT_EQ(a[1].loopNodes, 5);

    // Tip 2e leaves edge e's start, tip 2e+1 its end.
    const int32_t starts[4] = {0, 1, 2, 3}, ends[4] = {1, 2, 3, 0};
    for (int32_t edge = 0; edge < 4; ++edge) {
        EXPECT_EQ(t.TipVertex()[2 * edge], starts[edge]) << "edge " << edge;
        EXPECT_EQ(t.TipVertex()[2 * edge + 1], ends[edge]) << "edge " << edge;
        EXPECT_EQ(t.TipArea()[2 * edge], 1) << "edge " << edge;
        EXPECT_EQ(t.TipArea()[2 * edge + 1], 0) << "edge " << edge;
    }
    EXPECT_EQ(t.LoopNext(0), 2);
    EXPECT_EQ(t.LoopNext(6), 0);
    EXPECT_EQ(t.LoopNext(1), 7);

    EXPECT_EQ(t.Labels()[0].usage, ModelFile::kLabelArea);
    EXPECT_STREQ(t.Labels()[0].name, "Iron");
    EXPECT_STREQ(t.Labels()[1].name, "Ground plate x16");  // 16 bytes, no terminator in the file
}

TEST(ModelTopology, WideLayoutReads) {
    // Above 32767 vertices the file is wide; lone vertices have no ring.
    HandModel m = Square();
    for (int i = 0; i < 32768; ++i) m.vertices.push_back(Vertex(2.0f + i, 0, -1));
    const ModelTopology t = ReadBytes(m.Bytes());
    EXPECT_TRUE(t.Header().wide);
    EXPECT_EQ(t.VertexCount(), 32772);
    EXPECT_EQ(t.MeshStart(), 72u + 4 * 28 + 32772u * 22 + 2 * 20);
    EXPECT_EQ(t.Areas()[1].loopNodes, 5);
    EXPECT_EQ(t.Vertices().back().ring, ModelTopology::kNone);
}

enum class Fails { badIndex, endOfFile };

struct Damage {
    const char* name;
    std::function<void(HandModel&)> model;             // applied before the file is built
    std::function<void(std::vector<uint8_t>&)> bytes;  // applied to the built file
    Fails expected;
    const char* detail;  // badIndex only; null: not checked
};

TEST(ModelTopology, DamagedFilesAreRefused) {
    const auto none = [](HandModel&) {};
    const auto asBuilt = [](std::vector<uint8_t>&) {};
    const uint64_t labels = Square().Bytes().size() - 2 * ModelFileLabelRecord::kSize;
    const Damage rows[] = {
        {"negative area count", none, [](auto& b) { PutU16At(b, 16, 0xFFFF); }, Fails::badIndex,
         "header area count -1"},
        {"edge count beyond the file", none, [](auto& b) { PutU16At(b, 12, 30000); },
         Fails::endOfFile, ""},
        {"label section beyond the file", none, [](auto& b) { b.resize(b.size() - 1); },
         Fails::endOfFile, ""},
        {"cut in the records", none, [](auto& b) { b.resize(64 + 30); }, Fails::endOfFile, ""},
        // SquareMesh's first 8 bytes are e0's inner node: the file ends in
        // its y, after the records and before any area's mesh.
        {"cut in the edges' inner points", none, [labels](auto& b) { b.resize(labels - 58 + 6); },
         Fails::endOfFile, ""},
        {"wrong signature", none, [](auto& b) { b[0] = 'X'; }, Fails::badIndex, nullptr},
        {"edge ring link beyond the tips", [](HandModel& m) { m.edges[0].next[0] = 8; }, asBuilt,
         Fails::badIndex, "edge record 0 ring link 0 names tip 8 of 8"},
        {"edge label beyond the labels", [](HandModel& m) { m.edges[2].label = 2; }, asBuilt,
         Fails::badIndex, "edge record 2 names label 2 of 2"},
        {"vertex ring beyond the tips", [](HandModel& m) { m.vertices[2].ring = 9; }, asBuilt,
         Fails::badIndex, "vertex record 2 ring names tip 9 of 8"},
        {"vertex label beyond the labels", [](HandModel& m) { m.vertices[1].label = 0x7000; },
         asBuilt, Fails::badIndex, "vertex record 1 names label 28672 of 2"},
        {"ring runs into itself", [](HandModel& m) { m.edges[3].next[1] = 7; }, asBuilt,
         Fails::badIndex, "vertex record 0 ring holds tip 7 twice"},
        {"two vertices claim one ring", [](HandModel& m) { m.vertices[1].ring = 0; }, asBuilt,
         Fails::badIndex,
         "vertex record 1 ring holds tip 0, which the ring of vertex record 0 holds"},
        {"ring link cut off", [](HandModel& m) { m.edges[1].next[0] = -1; }, asBuilt,
         Fails::badIndex, "vertex record 1 ring ends at an edge without a ring link"},
        {"tips left without a vertex", [](HandModel& m) { m.vertices[3].ring = -1; }, asBuilt,
         Fails::badIndex, "edge record 2 end 1 leaves no vertex"},
        {"area loop beyond the tips", [](HandModel& m) { m.areas[1].contour = 8; }, asBuilt,
         Fails::badIndex, "area record 1 boundary loop names tip 8 of 8"},
        {"two areas claim one loop", [](HandModel& m) { m.areas[0].contour = 2; }, asBuilt,
         Fails::badIndex, "area record 1 boundary loop holds tip 0, which bounds area record 0"},
        {"area label beyond the labels", [](HandModel& m) { m.areas[0].label = 5; }, asBuilt,
         Fails::badIndex, "area record 0 names label 5 of 2"},
        {"outer area beyond the areas", [](HandModel& m) { m.areas[1].parent = 2; }, asBuilt,
         Fails::badIndex, "area record 1 names outer area 2 of 2"},
        {"area its own outer area", [](HandModel& m) { m.areas[1].parent = 1; }, asBuilt,
         Fails::badIndex, "area record 1 is its own outer area"},
        {"outer areas in a cycle",
         [](HandModel& m) {
             m.areas[0].parent = 1;
             m.areas[1].parent = 0;
         },
         asBuilt, Fails::badIndex, "area record 0 lies in a cycle of outer areas"},
        {"mesh node count 0xFFFF", [](HandModel& m) { m.areas[1].meshNodeCount = 0xFFFF; }, asBuilt,
         Fails::badIndex, "area record 1 mesh counts 65535 and 10"},
        {"mesh edges just above the limit", [](HandModel& m) { m.areas[1].meshEdgeCount = 16385; },
         asBuilt, Fails::badIndex, "area record 1 mesh edge count 16385 above 16384"},
        {"boundary count one above the loop", [](HandModel& m) { m.areas[1].boundarySize = 6; },
         asBuilt, Fails::badIndex, "area record 1 boundary loop has 5 nodes, the record says 6"},
        {"boundary count one below the loop", [](HandModel& m) { m.areas[1].boundarySize = 4; },
         asBuilt, Fails::badIndex, "area record 1 boundary loop has 5 nodes, the record says 4"},
        {"more boundary nodes than mesh edges", [](HandModel& m) { m.areas[1].meshEdgeCount = 4; },
         asBuilt, Fails::badIndex, "area record 1 has 5 boundary nodes but only 4 mesh edges"},
        {"mesh section one byte long", [](HandModel& m) { m.meshPadding = 1; }, asBuilt,
         Fails::badIndex, "the mesh section holds 59 bytes, the records need 58"},
        {"mesh section one byte short", none,
         [labels](auto& b) {
             const uint32_t offset = static_cast<uint32_t>(labels - 1);
             for (int k = 0; k < 4; ++k) b[20 + k] = static_cast<uint8_t>(offset >> (8 * k));
         },
         Fails::badIndex, "the mesh section holds 57 bytes, the records need 58"},
        {"an edge's label index moved to another label", [](HandModel& m) { m.edges[0].label = 0; },
         asBuilt, Fails::badIndex,
         "label record 0 \"Iron\" is stored as the label of blocks, but the records give it to "
         "blocks and edges"},
        {"a label no record names",
         [](HandModel& m) {
             m.vertices[0].label = -1;
             m.edges[0].label = -1;
         },
         asBuilt, Fails::badIndex,
         "label record 1 \"Ground plate x16\" is stored as the label of edges and vertices, but "
         "the records give it to nothing"},
        // Geometry: SquareMesh holds e0's inner node at bytes 0-7 and the
        // interior node's x and y at 48 and 52.
        {"vertex at no point",
         [](HandModel& m) { m.vertices[2].x = std::numeric_limits<float>::infinity(); }, asBuilt,
         Fails::badIndex, "vertex record 2 lies at no point"},
        {"arc whose ends miss its circle", [](HandModel& m) { m.edges[0].radius = 2.0f; }, asBuilt,
         Fails::badIndex,
         "edge record 0 from vertex record 0 to vertex record 1: is an arc of radius 2 around "
         "(0.5, 1.5), but its start vertex lies 1.58114 from the centre"},
        {"inner node off its edge", [](HandModel& m) { PutF32At(m.mesh, 4, 0.25f); }, asBuilt,
         Fails::badIndex,
         "edge record 0 from vertex record 0 to vertex record 1: inner node 0 at (0.5, 0.25) "
         "lies 0.331139 off the edge from (0, 0) to (1, 0)"},
        {"vertex moved along its edge past the inner node",
         [](HandModel& m) {
             m.vertices[1].x = 0.4f;
             m.edges[0].radius = 0.0f;
             PutF32At(m.mesh, 4, 0.0f);
         },
         asBuilt, Fails::badIndex,
         "edge record 0 from vertex record 0 to vertex record 1: inner node 0 at (0.5, 0) is out "
         "of order on the edge from (0, 0) to (0.4, 0)"},
        {"vertex moved across the mesh",
         [](HandModel& m) {
             m.vertices[3].x = 0.6f;
             m.vertices[3].y = 0.3f;
         },
         asBuilt, Fails::badIndex,
         "area record 1 mesh: the mesh triangle of boundary node 3 (1, 1), boundary node 4 "
         "(0.6, 0.3) and mesh node 0 (0.5, 0.5) has area -0.075"},
        {"mesh node outside its area", [](HandModel& m) { PutF32At(m.mesh, 48, 2.0f); }, asBuilt,
         Fails::badIndex,
         "area record 1 mesh: the mesh triangle of boundary node 2 (1, 0), boundary node 3 (1, 1) "
         "and mesh node 0 (2, 0.5) has area -0.5"},
        {"mesh node at no point",
         [](HandModel& m) { PutF32At(m.mesh, 52, -std::numeric_limits<float>::infinity()); },
         asBuilt, Fails::badIndex, "area record 1 mesh: mesh node 0 at (0.5, -inf) is not a point"},
    };
    for (const Damage& row : rows) {
        SCOPED_TRACE(row.name);
        HandModel m = Square();
        row.model(m);
        std::vector<uint8_t> bytes = m.Bytes();
        row.bytes(bytes);
        try {
            ReadBytes(bytes);
            ADD_FAILURE() << "read without an error";
        } catch (const CArchiveException& e) {
            EXPECT_EQ(row.expected, Fails::badIndex) << e.what();
            EXPECT_EQ(e.m_cause, CArchiveException::badIndex);
            // The signature check names the file object's own path.
            if (row.detail != nullptr) {
                EXPECT_EQ(e.m_strFileName, kTopologyPath);
                EXPECT_EQ(e.m_detail, row.detail);
            }
        } catch (const CFileException& e) {
            EXPECT_EQ(row.expected, Fails::endOfFile) << e.what();
            EXPECT_EQ(e.m_cause, CFileException::endOfFile);
            EXPECT_EQ(e.m_strFileName, kTopologyPath);
        }
    }
}

TEST(ModelTopology, MeshedLoopPassingAVertexTwiceIsRefused) {
    try {
        ReadBytes(Slit(true).Bytes());
        ADD_FAILURE() << "read without an error";
    } catch (const CArchiveException& e) {
        EXPECT_EQ(e.m_cause, CArchiveException::badIndex);
        EXPECT_EQ(e.m_detail, "area record 1 boundary loop passes vertex record 0 twice");
    }
}

TEST(ModelTopology, UnmeshedLoopMayPassAVertexTwice) {
    const ModelTopology t = ReadBytes(Slit(false).Bytes());
    EXPECT_EQ(t.Areas()[1].loopNodes, 6);
    // Both sides of the slit lie in the inside loop.
    EXPECT_EQ(t.TipArea()[8], 1);
    EXPECT_EQ(t.TipArea()[9], 1);
    EXPECT_EQ(t.TipVertex()[8], 0);
    EXPECT_EQ(t.TipVertex()[9], 4);
}

TEST(ModelTopology, ReadingAgainReplacesEverything) {
    // One object read twice (a slit model, then the square) holds only the
    // second file: the per-vertex marks of the first read do not carry over.
    CMemFile first;
    first.Attach(Slit(false).Bytes());
    ModelTopology t;
    t.Read(first, kTopologyPath);
    CMemFile second;
    second.Attach(Square().Bytes());
    t.Read(second, kTopologyPath);
    EXPECT_EQ(t.EdgeCount(), 4);
    EXPECT_EQ(t.TipArea().size(), 8u);
    EXPECT_EQ(t.Areas()[1].loopNodes, 5);
}

}  // namespace

namespace {

std::vector<uint8_t> Fixture(const std::string& name) {
    std::ifstream in(std::string(CALVORA_FIXTURES_DIR) + "/damaged/" + name, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// Files that one flipped byte made wrong, as the solvers read them: each is
// refused, where it once solved to a wrong answer.
TEST(ModelTopology, DamagedSlabsAreRefused) {
    const struct {
        const char* file;
        const char* detail;
    } rows[] = {
        {"slab-mesh-node-far-outside.mod",
         "area record 54 mesh: the mesh triangle of boundary node 11 (0.00447761, 0), mesh node 0 "
         "(-1239.28, 0.00115418) and mesh node 3 (0.00368098, 0.000874855) has area -0.542098"},
        {"slab-vertex-far-outside.mod",
         "edge record 20 from vertex record 15 to vertex record 13: inner node 0 at (0.0119403, "
         "0.0455234) lies 0.00149219 off the edge from (0.0119403, 0.0440312) to (48.9075, 0.05)"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.file);
        const std::vector<uint8_t> bytes = Fixture(row.file);
        ASSERT_FALSE(bytes.empty());
        try {
            ReadBytes(bytes);
            ADD_FAILURE() << "read without an error";
        } catch (const CArchiveException& e) {
            EXPECT_EQ(e.m_cause, CArchiveException::badIndex);
            EXPECT_EQ(e.m_detail, row.detail);
        }
    }
}

}  // namespace

namespace {

// A topology stands for the file it was read from only while that file is
// unchanged: a solve's post-solve stage takes its solver's topology on that
// condition, so a model rewritten in between is read and checked again.
TEST(ModelTopology, KnowsTheFileItWasReadFrom) {
    char folder[] = "/tmp/calvora-topology-XXXXXX";
    ASSERT_NE(::mkdtemp(folder), nullptr);
    const std::string path = std::string(folder) + "/square.mod";
    const auto write = [&](const std::vector<uint8_t>& bytes) {
        CFile out(path, CFile::modeCreate | CFile::modeWrite);
        out.Write(bytes.data(), static_cast<unsigned>(bytes.size()));
        out.Close();
    };
    const std::vector<uint8_t> square = Square().Bytes();
    write(square);
    ModelTopology t;
    {
        CFile in(path, CFile::modeRead);
        t.Read(in);
    }
    struct Row {
        const char* what;
        std::function<void()> change;
        bool same;
    };
    const Row rows[] = {
        {"the file reopened unchanged", [] {}, true},
        {"the file rewritten longer",
         [&] {
             std::vector<uint8_t> longer = square;
             longer.push_back(0);
             write(longer);
         },
         false},
        {"another file renamed over it",
         [&] {
             const std::string other = std::string(folder) + "/other.mod";
             {
                 CFile out(other, CFile::modeCreate | CFile::modeWrite);
                 out.Write(square.data(), static_cast<unsigned>(square.size()));
             }
             CFile::Rename(other, path);
         },
         false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        row.change();
        CFile in(path, CFile::modeRead);
        EXPECT_EQ(t.ReadFrom(in), row.same);
    }
    // A memory file has no identity: it is never taken for a file read.
    CMemFile memory;
    memory.Attach(square);
    ModelTopology fromMemory;
    fromMemory.Read(memory, kTopologyPath);
    EXPECT_FALSE(fromMemory.ReadFrom(memory));
    std::filesystem::remove_all(folder);
}

}  // namespace

namespace {

// A sealed topology is handed to a later reader of its file (the results
// document after a solve) only for exactly the bytes it was checked from:
// a file changed in place with its length and time put back, which the
// stamp alone cannot tell, is read and checked again.
TEST(SealedTopology, IsTakenOnlyForTheBytesItWasCheckedFrom) {
    char folder[] = "/tmp/calvora-sealed-XXXXXX";
    ASSERT_NE(::mkdtemp(folder), nullptr);
    const std::string path = std::string(folder) + "/square.mod";
    const std::vector<uint8_t> square = Square().Bytes();
    ASSERT_GT(square.size(), 64u);
    const auto write = [&](const std::vector<uint8_t>& bytes) {
        CFile out(path, CFile::modeCreate | CFile::modeWrite);
        out.Write(bytes.data(), static_cast<unsigned>(bytes.size()));
        out.Close();
    };
    // Bytes written over the file's own (same inode), then its
    // modification time put back as it was.
    const auto overwriteKeepingTime = [&](const std::vector<uint8_t>& bytes) {
        struct stat before;
        ASSERT_EQ(::stat(path.c_str(), &before), 0);
        {
            CFile out(path, CFile::modeReadWrite);
            out.Write(bytes.data(), static_cast<unsigned>(bytes.size()));
        }
        const struct timespec times[2] = {before.st_atim, before.st_mtim};
        ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
        struct stat after;
        ASSERT_EQ(::stat(path.c_str(), &after), 0);
        ASSERT_EQ(after.st_ino, before.st_ino);
        ASSERT_EQ(after.st_size, before.st_size);
        ASSERT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
    };
    struct Row {
        const char* what;
        std::function<void()> change;
        bool taken;
    };
    const std::size_t middle = square.size() / 2;
    const Row rows[] = {
        {"the file reopened unchanged", [] {}, true},
        {"the same bytes written in place, time put back", [&] { overwriteKeepingTime(square); },
         true},
        {"one byte changed in place, length and time put back",
         [&] {
             std::vector<uint8_t> changed = square;
             changed[middle] ^= 0x01;
             overwriteKeepingTime(changed);
         },
         false},
        {"the last byte changed in place, length and time put back",
         [&] {
             std::vector<uint8_t> changed = square;
             changed.back() ^= 0x80;
             overwriteKeepingTime(changed);
         },
         false},
        {"two words swapped in place, length and time put back",
         [&] {
             std::vector<uint8_t> changed = square;
             std::swap_ranges(changed.begin() + 8, changed.begin() + 16, changed.begin() + 16);
             ASSERT_NE(changed, square);
             overwriteKeepingTime(changed);
         },
         false},
        {"one byte changed in place",
         [&] {
             std::vector<uint8_t> changed = square;
             changed[middle] ^= 0x01;
             CFile out(path, CFile::modeReadWrite);
             out.Write(changed.data(), static_cast<unsigned>(changed.size()));
         },
         false},
        {"the file rewritten longer",
         [&] {
             std::vector<uint8_t> longer = square;
             longer.push_back(0);
             write(longer);
         },
         false},
        {"an identical copy renamed over it",
         [&] {
             const std::string other = std::string(folder) + "/other.mod";
             {
                 CFile out(other, CFile::modeCreate | CFile::modeWrite);
                 out.Write(square.data(), static_cast<unsigned>(square.size()));
             }
             CFile::Rename(other, path);
         },
         false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        write(square);
        std::shared_ptr<const ModelSpace::SealedTopology> sealed;
        {
            auto topology = std::make_shared<ModelTopology>();
            CFile in(path, CFile::modeRead);
            topology->Read(in);
            sealed = ModelSpace::SealedTopology::Seal(topology, in);
        }
        ASSERT_NE(sealed, nullptr);
        row.change();
        CFile in(path, CFile::modeRead);
        const std::shared_ptr<const ModelTopology> taken = sealed->For(in);
        EXPECT_EQ(taken != nullptr, row.taken);
        // Asking leaves the file where it was for the reader's own steps.
        EXPECT_EQ(in.GetPosition(), 0u);
        if (taken != nullptr) {
            EXPECT_EQ(taken->EdgeCount(), 4);
            EXPECT_EQ(taken->VertexCount(), 4);
        }
    }

    // A topology is sealed only with the file it was read from, unchanged.
    write(square);
    auto topology = std::make_shared<ModelTopology>();
    {
        CFile in(path, CFile::modeRead);
        topology->Read(in);
    }
    std::vector<uint8_t> longer = square;
    longer.push_back(0);
    write(longer);
    {
        CFile in(path, CFile::modeRead);
        EXPECT_EQ(ModelSpace::SealedTopology::Seal(topology, in), nullptr);
    }
    EXPECT_EQ(ModelSpace::SealedTopology::Seal(nullptr, CFile(path, CFile::modeRead)), nullptr);
    // A memory file has no identity and no bytes on disk.
    CMemFile memory;
    memory.Attach(square);
    auto fromMemory = std::make_shared<ModelTopology>();
    fromMemory->Read(memory, kTopologyPath);
    EXPECT_EQ(ModelSpace::SealedTopology::Seal(fromMemory, memory), nullptr);
    ModelSpace::SealedTopology::Digest digest;
    EXPECT_FALSE(ModelSpace::SealedTopology::DigestOf(memory, digest));
    std::filesystem::remove_all(folder);
}

}  // namespace

namespace {

// The geometry checks handed to a runner, in chunks as small as they go: the
// topology is the one read in order, and of several faults the lowest
// record's is refused, whatever order the runner works the chunks in.
struct ChunkedChecks {
    // Every area mesh a chunk and a batch of its own: the next area is read
    // while one is checked.
    ChunkedChecks() { ModelTopology::SetCheckChunks(1, 1, 1); }
    ~ChunkedChecks() { ModelTopology::SetCheckChunks(0, 0, 0); }
    ChunkedChecks(const ChunkedChecks&) = delete;
    ChunkedChecks& operator=(const ChunkedChecks&) = delete;
};

// Runs the tasks last first, or each on a thread of its own, and rethrows
// the lowest failing task's failure as the runner's contract says; counts
// the tasks it was handed.
ModelTopology::TaskRunner Runner(bool threads, int64_t& handed) {
    return [threads, &handed](int64_t tasks, const std::function<void(int64_t)>& body) {
        handed += tasks;
        std::vector<std::exception_ptr> failures(static_cast<std::size_t>(tasks));
        const auto run = [&](int64_t task) {
            try {
                body(task);
            } catch (...) {
                failures[static_cast<std::size_t>(task)] = std::current_exception();
            }
        };
        if (threads) {
            std::vector<std::thread> workers;
            for (int64_t task = 0; task < tasks; ++task) workers.emplace_back(run, task);
            for (std::thread& worker : workers) worker.join();
        } else {
            for (int64_t task = tasks - 1; task >= 0; --task) run(task);
        }
        for (const std::exception_ptr& failure : failures)
            if (failure) std::rethrow_exception(failure);
    };
}

// The read's refusal text, or "" when it reads.
std::string Refusal(const std::vector<uint8_t>& bytes, const ModelTopology::TaskRunner& run,
                    ModelTopology* topology = nullptr) {
    CMemFile file;
    file.Attach(std::vector<uint8_t>(bytes));
    ModelTopology read;
    try {
        read.Read(file, kTopologyPath, run);
    } catch (const CArchiveException& e) {
        return e.m_detail;
    }
    if (topology != nullptr) *topology = std::move(read);
    return "";
}

TEST(ModelTopology, ChecksThroughARunnerRefuseTheLowestFault) {
    HandModel twoArcs = Square();
    twoArcs.edges[0].radius = 2.0f;  // misses its circle (edge 0) ...
    twoArcs.edges[2].radius = 2.0f;  // ... and so does edge 2
    HandModel arcAndMesh = Square();
    arcAndMesh.edges[2].radius = 2.0f;
    PutF32At(arcAndMesh.mesh, 48, 2.0f);  // the mesh node outside its area
    const struct {
        const char* name;
        std::vector<uint8_t> bytes;
        const char* detail;  // "" : reads
    } rows[] = {
        {"square", Square().Bytes(), ""},
        {"two arcs off their circles", twoArcs.Bytes(),
         "edge record 0 from vertex record 0 to vertex record 1: is an arc of radius 2 around "
         "(0.5, 1.5), but its start vertex lies 1.58114 from the centre"},
        // The edges are checked before the area meshes.
        {"an arc and a mesh node off", arcAndMesh.Bytes(),
         "edge record 2 from vertex record 2 to vertex record 3: is an arc of radius 2 around "
         "(0, 0), but its start vertex lies 1.41421 from the centre"},
        {"slab with a mesh node far outside", Fixture("slab-mesh-node-far-outside.mod"),
         "area record 54 mesh: the mesh triangle of boundary node 11 (0.00447761, 0), mesh node 0 "
         "(-1239.28, 0.00115418) and mesh node 3 (0.00368098, 0.000874855) has area -0.542098"},
        {"slab with a vertex far outside", Fixture("slab-vertex-far-outside.mod"),
         "edge record 20 from vertex record 15 to vertex record 13: inner node 0 at (0.0119403, "
         "0.0455234) lies 0.00149219 off the edge from (0.0119403, 0.0440312) to (48.9075, 0.05)"},
    };
    const ChunkedChecks chunked;
    for (const auto& row : rows) {
        for (const bool threads : {false, true}) {
            SCOPED_TRACE(std::string(row.name) + (threads ? ", on threads" : ", last first"));
            ASSERT_FALSE(row.bytes.empty());
            // In order, without a runner, as the reference.
            ModelTopology inOrder;
            EXPECT_EQ(Refusal(row.bytes, {}, &inOrder), row.detail);
            int64_t handed = 0;
            ModelTopology chunked;
            EXPECT_EQ(Refusal(row.bytes, Runner(threads, handed), &chunked), row.detail);
            // Every edge is a chunk of its own: the runner had them.
            EXPECT_GE(handed, 4);
            if (*row.detail != '\0') continue;
            EXPECT_EQ(chunked.EdgeCount(), inOrder.EdgeCount());
            EXPECT_EQ(chunked.TipVertex(), inOrder.TipVertex());
            EXPECT_EQ(chunked.TipArea(), inOrder.TipArea());
            EXPECT_EQ(chunked.MeshStart(), inOrder.MeshStart());
            ASSERT_EQ(chunked.Areas().size(), inOrder.Areas().size());
            for (std::size_t a = 0; a < chunked.Areas().size(); ++a)
                EXPECT_EQ(chunked.Areas()[a].loopNodes, inOrder.Areas()[a].loopNodes);
        }
    }
}

}  // namespace

namespace {

// A read asked to keep its decoded meshes keeps each edge's inner nodes and
// each meshed area's rings as the file's records say (the square's mesh,
// worked out by hand from how SquareMesh writes it), read in order or
// through a runner; a read not asked, and a read that fails, keep none.
TEST(ModelTopology, KeepsTheMeshesItDecodedWhenAsked) {
    // SquareMesh's rim edge k (mesh edge k) and spoke k (mesh edge 5 + k).
    const auto rim = [](int k) { return 2 * ((k + 5) % 5); };
    const auto spoke = [](int k) { return 2 * (5 + (k + 5) % 5); };
    std::vector<int32_t> next(20), owner(20);
    for (int k = 0; k < 5; ++k) {
        next[static_cast<std::size_t>(rim(k))] = rim(k - 1) + 1;
        next[static_cast<std::size_t>(rim(k) + 1)] = spoke(k + 1);
        next[static_cast<std::size_t>(spoke(k))] = rim(k);
        next[static_cast<std::size_t>(spoke(k) + 1)] = spoke(k - 1) + 1;
        owner[static_cast<std::size_t>(rim(k))] = k;                // leaves bk
        owner[static_cast<std::size_t>(rim(k) + 1)] = (k + 1) % 5;  // leaves bk+1
        owner[static_cast<std::size_t>(spoke(k))] = k;              // leaves bk
        owner[static_cast<std::size_t>(spoke(k) + 1)] = 5;          // leaves m
    }
    HandModel arcAndMesh = Square();
    PutF32At(arcAndMesh.mesh, 48, 2.0f);  // the mesh node outside its area

    const ChunkedChecks chunked;
    int64_t handed = 0;
    const struct {
        const char* name;
        bool keep;
        ModelTopology::TaskRunner run;
        std::vector<uint8_t> bytes;
        bool kept;
    } rows[] = {
        {"not asked", false, {}, Square().Bytes(), false},
        {"asked", true, {}, Square().Bytes(), true},
        {"asked, checked on threads", true, Runner(true, handed), Square().Bytes(), true},
        {"asked, a mesh node outside its area", true, {}, arcAndMesh.Bytes(), false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // The same object read a kept square first: nothing of it stays.
        ModelTopology t;
        t.KeepMeshes(true);
        {
            CMemFile file;
            file.Attach(Square().Bytes());
            t.Read(file, kTopologyPath);
        }
        ASSERT_NE(t.Meshes(), nullptr);
        t.KeepMeshes(row.keep);
        CMemFile file;
        file.Attach(std::vector<uint8_t>(row.bytes));
        try {
            t.Read(file, kTopologyPath, row.run);
        } catch (const CArchiveException& e) {
            EXPECT_FALSE(row.kept) << e.m_detail;
        }
        const ModelTopology::DecodedMeshes* meshes = t.Meshes();
        if (!row.kept) {
            EXPECT_EQ(meshes, nullptr);
            continue;
        }
        ASSERT_NE(meshes, nullptr);
        ASSERT_EQ(meshes->edgeNodes.size(), 1u);
        EXPECT_EQ(meshes->edgeNodes[0].x, 0.5f);
        EXPECT_EQ(meshes->edgeNodes[0].y, 1.5f - std::sqrt(2.5f));
        EXPECT_EQ(meshes->edgeNodeStart, (std::vector<std::size_t>{0, 1, 1, 1, 1}));
        EXPECT_EQ(meshes->tipStart, (std::vector<std::size_t>{0, 0, 20}));
        EXPECT_EQ(meshes->interiorStart, (std::vector<std::size_t>{0, 0, 1}));
        EXPECT_TRUE(meshes->Next(0).empty());
        EXPECT_TRUE(meshes->Interior(0).empty());
        const std::span<const int32_t> keptNext = meshes->Next(1), keptOwner = meshes->Owner(1);
        EXPECT_EQ(std::vector<int32_t>(keptNext.begin(), keptNext.end()), next);
        EXPECT_EQ(std::vector<int32_t>(keptOwner.begin(), keptOwner.end()), owner);
        ASSERT_EQ(meshes->Interior(1).size(), 1u);
        EXPECT_EQ(meshes->Interior(1)[0].x, 0.5f);
        EXPECT_EQ(meshes->Interior(1)[0].y, 0.5f);
        EXPECT_EQ(meshes->Interior(1)[0].ring, spoke(0) + 1);
    }
    EXPECT_GE(handed, 2);
}

}  // namespace
