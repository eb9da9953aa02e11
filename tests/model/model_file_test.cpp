#include "model/model_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <memory>
#include <numbers>
#include <string>
#include <utility>
#include <vector>

#include "base/binary_io.h"
#include "model/area_mesh_io.h"
#include "model/attributes.h"
#include "model/checked_model_bytes.h"
#include "model/model_doc.h"
#include "platform/archive.h"
#include "platform/com/variant.h"
#include "platform/document.h"
#include "platform/exceptions.h"
#include "platform/file.h"
#include "platform/mem_file.h"
#include "tests/temp_dir.h"
#include "undo_fixtures.h"

namespace {

using namespace undo_test;
using Bytes = std::vector<uint8_t>;

constexpr char kModelPath[] = "model.mod";

// ---------------------------------------------------------------------------
// Building models

// A closed polygon through the (counterclockwise) points, hung under the
// unbounded region like AddTriangle's triangle: its block to the left of
// the edges, its hole record a child of the region.
struct PolygonModel {
    std::vector<maNode*> v;
    std::vector<maEdge*> e;
    maArea* block = nullptr;
    maArea* hole = nullptr;
};

PolygonModel AddPolygon(CModelDocImpl& doc, const std::vector<FloatPoint>& points) {
    PolygonModel p;
    const std::size_t n = points.size();
    for (const FloatPoint& q : points) {
        maNode* v = doc.nodes.NewNode();
        v->x = q.x;
        v->y = q.y;
        p.v.push_back(v);
    }
    for (std::size_t i = 0; i < n; ++i) p.e.push_back(doc.edges.NewEdge());
    for (std::size_t i = 0; i < n; ++i) {
        p.e[i]->tips[1].node = p.v[i];
        p.e[i]->tips[0].node = p.v[(i + 1) % n];
    }
    for (std::size_t i = 0; i < n; ++i) {
        maTip* out = &p.e[i]->tips[0];
        maTip* in = &p.e[(i + n - 1) % n]->tips[1];
        out->next = in;
        in->next = out;
        p.v[i]->ring = out;
    }
    p.block = doc.areas.NewArea();
    p.hole = doc.areas.NewArea();
    for (maEdge* e : p.e) {
        e->tips[0].area = p.block;
        e->tips[1].area = p.hole;
    }
    p.block->contour = &p.e[0]->tips[0];
    p.hole->contour = &p.e[0]->tips[1];
    Region(doc)->InsertAfter(p.hole);
    return p;
}

// An isolated vertex held by a lone-node record under the region.
maNode* AddBareLoneVertex(CModelDocImpl& doc, float x, float y) {
    maNode* v = doc.nodes.NewNode();
    v->x = x;
    v->y = y;
    v->flags |= FlagIsolated;
    maArea* holder = doc.areas.NewArea();
    holder->SetLoneNode(v);
    v->ring = holder;
    Region(doc)->InsertAfter(holder);
    return v;
}

int16_t AddLabelIndex(CModelDocImpl& doc, const char* name) {
    return static_cast<int16_t>(doc.NewLabel(name));
}

// A fan mesh of the block: its boundary nodes in contour order, one
// interior node, mesh edge i from boundary node i to node i + 1 and spoke
// B + i from boundary node i to the interior node. With `freedInFront`, that
// many mesh edges are taken before the fan's and freed after: their slots
// stay free in front of the live edges.
void AddMeshFan(maArea* block, FloatPoint centre, int freedInFront = 0) {
    maAreaCache& mesh = *block->cache;
    std::vector<miEdge*> spare;
    for (int i = 0; i < freedInFront; ++i) spare.push_back(mesh.meshEdges.New());
    AreaMesh::CollectBoundaryNodes(mesh, block->ContourTip());
    std::vector<miNode*> b;
    for (miNode& node : mesh.boundaryNodes) b.push_back(&node);
    const std::size_t n = b.size();
    miNode* c = mesh.meshNodes.New();
    c->x = centre.x;
    c->y = centre.y;
    std::vector<miEdge*> side(n), spoke(n);
    for (std::size_t i = 0; i < n; ++i) side[i] = mesh.meshEdges.New();
    for (std::size_t i = 0; i < n; ++i) spoke[i] = mesh.meshEdges.New();
    for (std::size_t i = 0; i < n; ++i) {
        const std::size_t before = (i + n - 1) % n;
        side[i]->tips[1].node = b[i];
        side[i]->tips[0].node = b[(i + 1) % n];
        spoke[i]->tips[1].node = b[i];
        spoke[i]->tips[0].node = c;
        // Counterclockwise triangles (b[i], b[i + 1], c): the ring of b[i]
        // runs to b[i - 1], to c, to b[i + 1]; that of c to b[i], b[i - 1].
        side[before]->tips[1].next = &spoke[i]->tips[0];
        spoke[i]->tips[0].next = &side[i]->tips[0];
        side[i]->tips[0].next = &side[before]->tips[1];
        b[i]->ring = &side[i]->tips[0];
        spoke[i]->tips[1].next = &spoke[before]->tips[1];
    }
    c->ring = &spoke[0]->tips[1];
    block->flags |= FlagMesh;
    for (miEdge* edge : spare) mesh.meshEdges.Free(edge);
}

// The model every round trip starts from: a meshed triangle (0,0)-(1,0)-
// (0,1) whose first edge owns two mesh nodes, a lone vertex, labels (the
// first one unused), attributes when asked for, and a polygon that brings
// the edge count to `totalEdges`.
struct SavedModel {
    std::unique_ptr<CModelDocImpl> doc;
    Triangle t;
    maNode* lone = nullptr;
};

SavedModel BuildModel(int totalEdges, bool withAttributes, int freedMeshEdges = 0) {
    SavedModel m;
    m.doc = NewModel();
    CModelDocImpl& doc = *m.doc;
    AddLabelIndex(doc, "Unused");
    m.t = AddTriangle(doc, 0, 0, 1);
    m.t.e[0]->meshNodes = {{1.0f / 3, 0, 0.1f}, {2.0f / 3, 0, 0.1f}};
    for (maEdge* e : m.t.e) {
        e->flags |= FlagOwnNodes;
        e->innerCount = static_cast<int32_t>(e->meshNodes.size());
    }
    for (maNode* v : m.t.v) v->flags |= FlagFixedNode;
    m.t.v[0]->flags |= FlagUserSpacing;
    m.t.v[0]->spacing = 0.25f;
    AddMeshFan(m.t.block, FloatPoint{0.3f, 0.3f}, freedMeshEdges);
    m.lone = AddBareLoneVertex(doc, -1.0f, 2.0f);
    m.t.block->label = AddLabelIndex(doc, "Iron");
    m.t.e[1]->label = AddLabelIndex(doc, "SixteenCharsName");
    m.t.v[2]->label = AddLabelIndex(doc, "Pin");
    if (totalEdges > 3) {
        std::vector<FloatPoint> points;
        const int n = totalEdges - 3;
        for (int i = 0; i < n; ++i) {
            const double a = 2.0 * std::numbers::pi * i / n;
            points.push_back(FloatPoint{static_cast<float>(100 + 50 * std::cos(a)),
                                        static_cast<float>(100 + 50 * std::sin(a))});
        }
        AddPolygon(doc, points);
    }
    AttributableModel& attributes = *doc.GetAttributes();
    for (maNode& v : doc.nodes) attributes.RegisterEntity(&v.entity);
    for (maEdge& e : doc.edges) attributes.RegisterEntity(&e.entity);
    for (maArea& a : doc.areas) {
        if (a.parent == nullptr && a.contour != nullptr) attributes.RegisterEntity(&a.entity);
    }
    if (withAttributes) {
        CAttribute* load = attributes.GetGroup(u"Load").NewAttribute();
        Variant five(std::int32_t{5});
        load->SetValue(&five);
        attributes.SetAttribute(u"Load", &m.t.v[1]->entity, load);
        attributes.SetAttribute(u"Load", &m.t.e[2]->entity, load);
        CAttribute* name = attributes.GetGroup(u"Name").NewAttribute();
        Variant coil("coil");
        name->SetValue(&coil);
        attributes.SetAttribute(u"Name", &m.t.block->entity, name);
        attributes.SetAttribute(u"Name", &doc.entity, name);
    }
    return m;
}

// ---------------------------------------------------------------------------
// Files

Bytes Save(CModelDocImpl& doc) {
    CMemFile file;
    file.SetFilePath(kModelPath);
    SaveModelFile(doc, file);
    return Bytes(file.GetData(), file.GetData() + file.GetLength());
}

std::unique_ptr<CModelDocImpl> Load(const Bytes& bytes) {
    auto doc = std::make_unique<CModelDocImpl>();
    CMemFile file;
    file.Attach(bytes);
    file.SetFilePath(kModelPath);
    LoadModelFile(*doc, file);
    return doc;
}

ModelFileHeader HeaderOf(const Bytes& bytes) {
    CMemFile file;
    file.Attach(bytes);
    ModelFileHeader header;
    header.Read(file);
    return header;
}

uint16_t Get16(const Bytes& b, std::size_t at) {
    return static_cast<uint16_t>(b[at] | b[at + 1] << 8);
}
uint32_t Get32(const Bytes& b, std::size_t at) {
    return Get16(b, at) | uint32_t{Get16(b, at + 2)} << 16;
}
void Put16(Bytes& b, std::size_t at, uint32_t v) {
    b[at] = static_cast<uint8_t>(v);
    b[at + 1] = static_cast<uint8_t>(v >> 8);
}
void Put32(Bytes& b, std::size_t at, uint32_t v) {
    Put16(b, at, v & 0xFFFF);
    Put16(b, at + 2, v >> 16);
}
void ModelFilePutF32(Bytes& b, std::size_t at, float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    Put32(b, at, bits);
}

void PutF64(Bytes& b, std::size_t at, double value) {
    uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    Put32(b, at, static_cast<uint32_t>(bits));
    Put32(b, at + 4, static_cast<uint32_t>(bits >> 32));
}
float GetF32(const Bytes& b, std::size_t at) {
    const uint32_t bits = Get32(b, at);
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// The bytes with the time stamp (offset 6, 4 bytes) blanked.
Bytes WithoutTimeStamp(Bytes b) {
    if (b.size() >= 10) std::fill(b.begin() + 6, b.begin() + 10, uint8_t{0});
    return b;
}

std::string VersionText(const Bytes& b) { return std::string(b.begin() + 2, b.begin() + 6); }

// Offsets of the sections of a narrow file, from its own header.
struct NarrowLayout {
    explicit NarrowLayout(const Bytes& bytes) : header(HeaderOf(bytes)) {}
    std::size_t Edge(int i) const { return 64 + 22 * i; }
    std::size_t Node(int i) const { return Edge(header.edgeCount) + 18 * i; }
    std::size_t Area(int i) const { return Node(header.nodeCount) + 14 * i; }
    std::size_t AreasEnd() const { return Area(header.areaCount); }
    ModelFileHeader header;
};

// Every mesh tip of the ring of every node leads away from that node: the
// opposite tip names it.
void ExpectMeshRingsBound(const maAreaCache& mesh) {
    auto check = [](const miNode& node) {
        const miTip* t = node.ring;
        ASSERT_NE(t, nullptr);
        int guard = 0;
        do {
            EXPECT_EQ(t->Partner()->node, &node);
            t = t->next;
        } while (t != node.ring && t != nullptr && ++guard < 1000);
    };
    for (const miNode& node : mesh.boundaryNodes) check(node);
    for (const miNode& node : mesh.meshNodes) check(node);
    for (const miEdge& edge : mesh.meshEdges) {
        EXPECT_NE(edge.tips[0].node, nullptr);
        EXPECT_NE(edge.tips[1].node, nullptr);
    }
}

// The mesh nodes a model holds: fixed vertices, the edges' own mesh nodes
// and the interior nodes of the area meshes.
int32_t StoredMeshNodes(CModelDocImpl& doc) {
    int32_t count = 0;
    for (maNode& v : doc.nodes) count += v.HasFlag(FlagFixedNode) ? 1 : 0;
    for (maEdge& e : doc.edges) {
        if (e.HasFlag(FlagOwnNodes)) count += static_cast<int32_t>(e.meshNodes.size());
    }
    for (maArea& a : doc.areas) count += a.cache->meshNodes.GetCount();
    return count;
}

maArea* MeshedArea(CModelDocImpl& doc) {
    for (maArea& a : doc.areas) {
        if (a.HasFlag(FlagMesh)) return &a;
    }
    return nullptr;
}

std::string LabelName(CModelDocImpl& doc, int16_t index) {
    if (index < 0) return "<none>";
    const maLabel* label = doc.labels.At(index);
    return label != nullptr ? std::string(label->name) : "<dangling>";
}

// Scripts the message box and records what it showed.
class MessageRecorder {
  public:
    MessageRecorder() : saved(GetModelFileHooks()) {
        GetModelFileHooks().showMessage = [this](int id) { shown.push_back(id); };
    }
    ~MessageRecorder() { GetModelFileHooks() = saved; }
    std::vector<int> shown;

  private:
    ModelFileHooks saved;
};

// Reads every file in pieces, the way files above the limit are read, and
// keeps nothing, while it lives.
class ReadInPieces {
  public:
    ReadInPieces() : limit(CheckedModelBytes::SetLimit(0)) {}
    ~ReadInPieces() { CheckedModelBytes::SetLimit(limit); }
    ReadInPieces(const ReadInPieces&) = delete;
    ReadInPieces& operator=(const ReadInPieces&) = delete;

  private:
    std::size_t limit;
};

// ---------------------------------------------------------------------------
// Header and record layouts

TEST(ModelFileHeaderTest, FieldsSitAtTheirOffsetsInBothLayouts) {
    ModelFileHeader h;
    h.timeStamp = 0x11223344;
    h.problemClass = 1;
    h.nodeCount = 0x0456;
    h.areaCount = 0x0789;
    h.labelCount = 0x0ABC;
    h.labelOffset = 0xCAFEF00D;
    h.viewSquare = FloatRect{1.5f, 2.5f, 3.5f, 4.5f};
    h.lengthScale = 1000.0;
    h.meshNodeTotal = 77;
    h.attributeGroupCount = 2;
    h.extensionLength = 0;
    struct Row {
        const char* name;
        int32_t edges;
        std::size_t size;
        const char* version;
        std::size_t nodes, labelOffset, view, scale, total, groups, ext;
    };
    const Row rows[] = {
        {"narrow", 0x0123, 64, " 300", 14, 20, 24, 40, 50, 54, 62},
        {"wide, 16384 edges, groups", 16384, 72, " 311", 16, 28, 32, 48, 58, 62, 70},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        h.edgeCount = row.edges;
        CMemFile file;
        h.Write(file);
        const Bytes b(file.GetData(), file.GetData() + file.GetLength());
        ASSERT_EQ(b.size(), row.size);
        EXPECT_EQ(std::string(b.begin(), b.begin() + 2), "KM");
        EXPECT_EQ(VersionText(b), row.version);
        EXPECT_EQ(Get32(b, 6), 0x11223344u);
        EXPECT_EQ(Get16(b, 10), 1u);
        EXPECT_EQ(row.size == 64 ? Get16(b, 12) : Get32(b, 12), uint32_t(row.edges));
        EXPECT_EQ(row.size == 64 ? Get16(b, row.nodes) : Get32(b, row.nodes), 0x0456u);
        EXPECT_EQ(Get32(b, row.labelOffset), 0xCAFEF00Du);
        EXPECT_EQ(GetF32(b, row.view), 1.5f);
        EXPECT_EQ(GetF32(b, row.view + 12), 4.5f);
        double scale;
        std::memcpy(&scale, &b[row.scale], 8);  // the test host is little-endian too
        EXPECT_EQ(scale, 1000.0);
        EXPECT_EQ(Get32(b, row.total), 77u);
        EXPECT_EQ(Get32(b, row.groups), 2u);
        EXPECT_EQ(Get16(b, row.ext), 0u);

        const ModelFileHeader back = HeaderOf(b);
        EXPECT_EQ(back.wide, row.size == 72);
        EXPECT_EQ(back.edgeCount, row.edges);
        EXPECT_EQ(back.labelCount, 0x0ABC);
        EXPECT_EQ(back.labelOffset, 0xCAFEF00Du);
        EXPECT_EQ(back.viewSquare, h.viewSquare);
    }
}

TEST(ModelFileHeaderTest, VersionFollowsTheCountsAtTheirLimits) {
    struct Row {
        const char* name;
        int32_t edges, nodes, areas, labels, groups;
        const char* version;
    };
    const Row rows[] = {
        {"all at the narrow limits", 16383, 32767, 32767, 32767, 5, " 300"},
        {"one edge more", 16384, 0, 1, 0, 0, " 310"},
        {"one edge more, with groups", 16384, 0, 1, 0, 1, " 311"},
        {"one vertex more", 0, 32768, 1, 0, 0, " 310"},
        {"one area more", 0, 0, 32768, 0, 0, " 310"},
        {"one label more", 0, 0, 1, 32768, 0, " 310"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ModelFileHeader h;
        h.edgeCount = row.edges;
        h.nodeCount = row.nodes;
        h.areaCount = row.areas;
        h.labelCount = row.labels;
        h.attributeGroupCount = row.groups;
        h.ChooseVersion();
        EXPECT_EQ(h.VersionText(), row.version);
    }
}

TEST(ModelFileHeaderTest, NarrowCountOf0xFFFFReadsAsMinusOne) {
    ModelFileHeader h;
    CMemFile file;
    h.Write(file);
    Bytes b(file.GetData(), file.GetData() + file.GetLength());
    Put16(b, 18, 0xFFFF);
    EXPECT_EQ(HeaderOf(b).labelCount, -1);
}

TEST(ModelFileRecordTest, RecordLayoutsInBothWidths) {
    struct Row {
        const char* name;
        bool wide;
        std::size_t size;
        std::size_t labelAt;  // where the label index 0x0102 lies
        std::size_t linkAt;   // where the ring/contour reference 0x0304 lies
    };
    auto write = [](auto record, bool wide) {
        CMemFile file;
        record.Write(file, wide);
        return Bytes(file.GetData(), file.GetData() + file.GetLength());
    };
    ModelFileNodeRecord node;
    node.label = 0x0102;
    node.ring = 0x0304;
    ModelFileEdgeRecord edge;
    edge.label = 0x0102;
    edge.next[1] = 0x0304;
    ModelFileAreaRecord area;
    area.label = 0x0102;
    area.contour = 0x0304;
    const struct {
        Row row;
        Bytes bytes;
    } cases[] = {
        {{"vertex narrow", false, 18, 16, 10}, write(node, false)},
        {{"vertex wide", true, 22, 18, 10}, write(node, true)},
        {{"edge narrow", false, 22, 16, 20}, write(edge, false)},
        {{"edge wide", true, 28, 16, 24}, write(edge, true)},
        {{"area narrow", false, 14, 12, 10}, write(area, false)},
        {{"area wide", true, 20, 16, 12}, write(area, true)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.row.name);
        ASSERT_EQ(c.bytes.size(), c.row.size);
        EXPECT_EQ(Get16(c.bytes, c.row.labelAt), 0x0102u);
        EXPECT_EQ(Get16(c.bytes, c.row.linkAt), 0x0304u);
        if (c.row.wide) {
            EXPECT_EQ(Get16(c.bytes, c.row.labelAt + 2), 0u);
            EXPECT_EQ(Get16(c.bytes, c.row.linkAt + 2), 0u);
        }
    }
}

TEST(ModelFileRecordTest, NarrowFieldsHoldMinusOneAndRefuseWhatDoesNotFit) {
    struct Row {
        const char* name;
        int32_t ring;
        bool refused;
        uint16_t stored;
    };
    const Row rows[] = {
        {"none", -1, false, 0xFFFF},    {"largest", 0xFFFE, false, 0xFFFE},
        {"one above", 0xFFFF, true, 0}, {"far above", 70000, true, 0},
        {"below none", -2, true, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ModelFileNodeRecord record;
        record.ring = row.ring;
        CMemFile file;
        if (row.refused) {
            try {
                record.Write(file, false);
                ADD_FAILURE() << "written";
            } catch (const CArchiveException& e) {
                EXPECT_EQ(e.m_cause, CArchiveException::genericException);
            }
            continue;
        }
        record.Write(file, false);
        const Bytes b(file.GetData(), file.GetData() + file.GetLength());
        EXPECT_EQ(Get16(b, 10), row.stored);
        file.SeekToBegin();
        ModelFileNodeRecord back;
        back.Read(file, false);
        EXPECT_EQ(back.ring, row.ring);
    }
}

TEST(ModelFileRecordTest, SixteenCharacterLabelNameHasNoTerminator) {
    ModelFileLabelRecord record;
    record.usage = 5;
    record.name = "SixteenCharsName";
    CMemFile file;
    record.Write(file);
    const Bytes b(file.GetData(), file.GetData() + file.GetLength());
    ASSERT_EQ(b.size(), 18u);
    EXPECT_EQ(std::string(b.begin() + 2, b.end()), "SixteenCharsName");
    file.SeekToBegin();
    ModelFileLabelRecord back;
    back.Read(file);
    EXPECT_EQ(back.name, "SixteenCharsName");
    EXPECT_EQ(back.usage, 5);
}

TEST(ModelFileHeaderTest, LengthScaleFindsItsUnit) {
    struct Row {
        const char* name;
        double scale;
        int32_t unit;
    };
    const Row rows[] = {
        {"metre", 1.0, 0},
        {"millimetre", 1000.0, 1},
        {"millimetre within 0.001", 1000.5, 1},
        {"beyond 0.001 of any unit", 1002.0, -1},
        {"centimetre", 100.0, 2},
        {"kilometre", 0.001, 3},
        {"inch", 1 / 0.0254, 4},
        {"foot", 1 / 0.3048, 5},
        {"mile of 1609 m", 1 / 1609.0, 6},
        {"statute mile is close enough", 1 / 1609.344, 6},
        {"micrometre", 1e6, 7},
        {"zero", 0.0, -1},
        {"not a number", std::numeric_limits<double>::quiet_NaN(), -1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(ModelCoordinates::FindUnitIndex(row.scale), row.unit);
    }
}

// ---------------------------------------------------------------------------
// Boundary nodes of a loaded mesh

TEST(AreaMeshTest, BoundaryNodesFollowTheContourInEachTipsDirection) {
    auto doc = NewModel();
    Triangle t = AddTriangle(*doc, 0, 0, 1);
    t.e[0]->meshNodes = {{1.0f / 3, 0, 0}, {2.0f / 3, 0, 0}};
    for (maEdge* e : t.e) {
        e->flags |= FlagOwnNodes;
        e->innerCount = static_cast<int32_t>(e->meshNodes.size());
    }
    struct Row {
        const char* name;
        maArea* area;
        std::vector<FloatPoint> expected;
    };
    const Row rows[] = {
        {"block: along the first edge",
         t.block,
         {{0, 0}, {1.0f / 3, 0}, {2.0f / 3, 0}, {1, 0}, {0, 1}}},
        {"hole: against it", t.hole, {{1, 0}, {2.0f / 3, 0}, {1.0f / 3, 0}, {0, 0}, {0, 1}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        maAreaCache& mesh = *row.area->cache;
        EXPECT_TRUE(AreaMesh::CollectBoundaryNodes(mesh, row.area->ContourTip()));
        std::vector<FloatPoint> got;
        for (const miNode& node : mesh.boundaryNodes) got.push_back(FloatPoint{node.x, node.y});
        ASSERT_EQ(got.size(), row.expected.size());
        for (std::size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].x, row.expected[i].x) << i;
            EXPECT_EQ(got[i].y, row.expected[i].y) << i;
        }
        // A mesh that has boundary nodes is left alone.
        EXPECT_FALSE(AreaMesh::CollectBoundaryNodes(mesh, row.area->ContourTip()));
        EXPECT_EQ(mesh.boundaryNodes.GetCount(), 5);
    }
}

TEST(AreaMeshTest, BindRingRefusesOpenAndSharedRings) {
    maAreaCache mesh;
    miEdge* a = mesh.meshEdges.New();
    miEdge* b = mesh.meshEdges.New();
    miNode* n = mesh.meshNodes.New();
    miNode* other = mesh.meshNodes.New();
    // n is left by tip 0 of a and of b.
    a->tips[0].next = &b->tips[0];
    b->tips[0].next = &a->tips[0];
    n->ring = &a->tips[0];
    EXPECT_TRUE(AreaMesh::BindRing(*n, 4));
    EXPECT_EQ(a->tips[1].node, n);
    EXPECT_EQ(b->tips[1].node, n);
    other->ring = &b->tips[0];
    EXPECT_FALSE(AreaMesh::BindRing(*other, 4));  // b's tip is n's already
    b->tips[0].next = nullptr;                    // an open ring
    EXPECT_FALSE(AreaMesh::BindRing(*n, 4));
    b->tips[0].next = &b->tips[0];  // a ring that never comes back to a
    a->tips[0].next = &b->tips[0];
    EXPECT_FALSE(AreaMesh::BindRing(*n, 4));
}

// ---------------------------------------------------------------------------
// Round trips

TEST(ModelFileTest, SaveLoadSaveGivesTheSameBytesInEveryLayout) {
    struct Row {
        const char* name;
        int edges;
        bool attributes;
        const char* version;
    };
    const Row rows[] = {
        {"small, narrow", 3, true, " 300"},
        {"16383 edges: still narrow", 16383, false, " 300"},
        {"16384 edges: wide", 16384, false, " 310"},
        {"16384 edges with attribute groups", 16384, true, " 311"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        SavedModel m = BuildModel(row.edges, row.attributes);
        const Bytes first = Save(*m.doc);
        EXPECT_EQ(VersionText(first), row.version);
        const ModelFileHeader header = HeaderOf(first);
        EXPECT_EQ(header.edgeCount, row.edges);
        EXPECT_EQ(header.labelCount, 3);  // the unused label is gone
        EXPECT_EQ(header.attributeGroupCount, row.attributes ? 2 : 0);
        EXPECT_EQ(header.meshNodeTotal, 3 + 2 + 1);

        auto loaded = Load(first);
        const Bytes second = Save(*loaded);
        EXPECT_TRUE(WithoutTimeStamp(first) == WithoutTimeStamp(second));

        // What the loaded model holds, checked on the records.
        EXPECT_EQ(loaded->edges.GetCount(), row.edges);
        EXPECT_EQ(loaded->meshNodeCount, 6);
        maArea* meshed = MeshedArea(*loaded);
        ASSERT_NE(meshed, nullptr);
        EXPECT_EQ(LabelName(*loaded, meshed->label), "Iron");
        const maAreaCache& mesh = *meshed->cache;
        EXPECT_EQ(mesh.boundaryNodes.GetCount(), 5);
        EXPECT_EQ(mesh.meshNodes.GetCount(), 1);
        EXPECT_EQ(mesh.meshEdges.GetCount(), 10);
        ExpectMeshRingsBound(mesh);
        const maEdge* first_edge = loaded->edges.At(0);
        ASSERT_EQ(first_edge->meshNodes.size(), 2u);
        EXPECT_EQ(first_edge->meshNodes[1].x, 2.0f / 3);
        EXPECT_TRUE(first_edge->HasFlag(FlagOwnNodes));
        EXPECT_EQ(LabelName(*loaded, loaded->edges.At(1)->label), "SixteenCharsName");
        EXPECT_EQ(LabelName(*loaded, loaded->nodes.At(2)->label), "Pin");
        EXPECT_TRUE(loaded->nodes.At(0)->HasFlag(FlagUserSpacing));
        EXPECT_EQ(loaded->nodes.At(0)->spacing, 0.25f);
        const maNode* lone = loaded->nodes.At(3);
        ASSERT_TRUE(lone->HasFlag(FlagIsolated));
        EXPECT_EQ(lone->HostArea()->LoneVertex(), lone);
        EXPECT_EQ(lone->HostArea()->parent, loaded->areas.At(0));
        if (row.attributes) {
            AttributableModel& attributes = *loaded->GetAttributes();
            CAttribute* load = attributes.FindAttribute(u"Load", &loaded->nodes.At(1)->entity);
            ASSERT_NE(load, nullptr);
            EXPECT_EQ(load->GetValue().lVal, 5);
            EXPECT_EQ(attributes.FindAttribute(u"Load", &loaded->edges.At(2)->entity), load);
            EXPECT_NE(attributes.FindAttribute(u"Name", &loaded->entity), nullptr);
            EXPECT_EQ(attributes.FindEntity(loaded->nodes.At(1)->entity.id),
                      &loaded->nodes.At(1)->entity);
        }
    }
}

TEST(ModelFileTest, MeshTipReferencesCountTheLiveMeshEdgesInPoolOrder) {
    // A mesh tip is stored as its edge's position among the live edges of
    // the area's pool, in pool order. Free slots in front of the live edges
    // shift nothing: the file is that of the same mesh in a pool without
    // gaps. A tip linking into another mesh, or into one of its own edges
    // but to no tip of it, is refused.
    SavedModel plain = BuildModel(3, false);
    const Bytes expected = Save(*plain.doc);
    enum class Link { Sound, Foreign, BetweenTips };
    struct Row {
        const char* name;
        int freedInFront;
        Link link;
    };
    const Row rows[] = {
        {"no free slot", 0, Link::Sound},
        {"one free slot in front", 1, Link::Sound},
        {"three free slots in front", 3, Link::Sound},
        {"a ring tip in another mesh", 0, Link::Foreign},
        {"a ring tip in another mesh, free slots in front", 2, Link::Foreign},
        {"a ring address inside an edge of its mesh on no tip", 0, Link::BetweenTips},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        SavedModel m = BuildModel(3, false, row.freedInFront);
        maAreaCache& mesh = *m.t.block->cache;
        EXPECT_EQ(mesh.meshEdges.GetCount(), 10);
        EXPECT_EQ(mesh.meshEdges.HasFreeElements(), row.freedInFront > 0);
        maAreaCache other;
        if (row.link != Link::Sound) {
            if (row.link == Link::Foreign) {
                miEdge* foreign = other.meshEdges.New();
                foreign->tips[0].next = &foreign->tips[0];
                mesh.meshNodes.begin()->ring = &foreign->tips[0];
            } else {
                // The address of the first tip's node link: in the edge's
                // slot, but no tip starts there. Never read through.
                miEdge& own = *mesh.meshEdges.begin();
                mesh.meshNodes.begin()->ring = reinterpret_cast<miTip*>(
                    reinterpret_cast<std::byte*>(&own) + offsetof(miTip, node));
            }
            try {
                Save(*m.doc);
                ADD_FAILURE() << "written";
            } catch (const CArchiveException& e) {
                EXPECT_EQ(e.m_cause, CArchiveException::genericException);
            }
            continue;
        }
        const Bytes saved = Save(*m.doc);
        EXPECT_TRUE(WithoutTimeStamp(saved) == WithoutTimeStamp(expected));
        auto loaded = Load(saved);
        maArea* meshed = MeshedArea(*loaded);
        ASSERT_NE(meshed, nullptr);
        EXPECT_EQ(meshed->cache->meshEdges.GetCount(), 10);
        ExpectMeshRingsBound(*meshed->cache);
    }
}

TEST(ModelFileTest, MeshTipReferencesAcrossSeveralChunks) {
    // A fan over a triangle whose first edge holds `inner` mesh nodes: its
    // mesh edges fill several chunks of the pool. Each stored tip must name
    // its edge's position among the live edges in pool order; the oracle
    // numbers the edges by walking the pool.
    struct Row {
        const char* name;
        int inner;
        int freedInFront;
    };
    const Row rows[] = {
        {"one chunk", 2, 0},
        {"three chunks", 60, 0},
        {"three chunks, free slots in front", 60, 5},
        {"seven chunks", 150, 0},
        {"seven chunks, free slots in front", 150, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto doc = NewModel();
        Triangle t = AddTriangle(*doc, 0, 0, 1);
        maEdge& first = *t.e[0];
        for (int i = 0; i < row.inner; ++i) {
            const float x = static_cast<float>(i + 1) / static_cast<float>(row.inner + 1);
            first.meshNodes.push_back({x, 0.0f, 0.1f});
        }
        for (maEdge* e : t.e) {
            e->flags |= FlagOwnNodes;
            e->innerCount = static_cast<int32_t>(e->meshNodes.size());
        }
        for (maNode* v : t.v) v->flags |= FlagFixedNode;
        AddMeshFan(t.block, FloatPoint{0.3f, 0.3f}, row.freedInFront);
        maAreaCache& mesh = *t.block->cache;
        const int32_t edges = mesh.meshEdges.GetCount();
        ASSERT_EQ(edges, 2 * (row.inner + 3));
        EXPECT_EQ(mesh.meshEdges.HasFreeElements(), row.freedInFront > 0);
        if (row.inner > 20) {
            EXPECT_GE(mesh.meshEdges.ChunkCount(), std::size_t{3});
        }

        std::vector<const miEdge*> order;
        for (const miEdge& edge : mesh.meshEdges) order.push_back(&edge);
        const auto ordinal = [&](const miTip* tip) {
            const auto* edge = reinterpret_cast<const miEdge*>(tip - tip->index);
            const auto it = std::find(order.begin(), order.end(), edge);
            return static_cast<uint32_t>(2 * (it - order.begin()) + tip->index);
        };

        const Bytes saved = Save(*doc);
        const NarrowLayout l(saved);
        // The mesh section follows the edges' inner nodes (8 bytes each).
        const std::size_t meshAt = l.AreasEnd() + 8 * static_cast<std::size_t>(row.inner);
        for (int32_t i = 0; i < edges; ++i) {
            const miEdge& edge = *order[static_cast<std::size_t>(i)];
            for (int k = 0; k < 2; ++k) {
                EXPECT_EQ(Get16(saved, meshAt + 4 * i + 2 * k), ordinal(edge.tips[k].next))
                    << "edge " << i << " tip " << k;
            }
        }
        const miNode& centre = *mesh.meshNodes.begin();
        EXPECT_EQ(Get16(saved, meshAt + 4 * edges + 8), ordinal(centre.ring));
        auto loaded = Load(saved);
        maArea* meshed = MeshedArea(*loaded);
        ASSERT_NE(meshed, nullptr);
        EXPECT_EQ(meshed->cache->meshEdges.GetCount(), edges);
        ExpectMeshRingsBound(*meshed->cache);
    }
}

TEST(ModelFileTest, TimeStampIsKeptUnlessTheModelChanged) {
    SavedModel m = BuildModel(3, false);
    m.doc->created = 123456789;
    m.doc->SetModifiedFlag(false);
    EXPECT_EQ(HeaderOf(Save(*m.doc)).timeStamp, 123456789);

    m.doc->SetModifiedFlag(true);
    const auto before = static_cast<int32_t>(std::time(nullptr));
    const Bytes changed = Save(*m.doc);
    const auto after = static_cast<int32_t>(std::time(nullptr));
    const int32_t stamp = HeaderOf(changed).timeStamp;
    EXPECT_GE(stamp, before);
    EXPECT_LE(stamp, after);
    EXPECT_FALSE(m.doc->IsModified());
    EXPECT_EQ(Load(changed)->created, stamp);
}

TEST(ModelFileTest, ViewSquareAndFittedView) {
    auto doc = NewModel();
    AddBareLoneVertex(*doc, 0, 0);
    AddBareLoneVertex(*doc, 10, 4);
    const Bytes bytes = Save(*doc);
    EXPECT_EQ(HeaderOf(bytes).viewSquare, (FloatRect{0, 0, 10, 10}));
    auto loaded = Load(bytes);
    EXPECT_EQ(loaded->GetExtentRect(), (FloatRect{0, 0, 10, 4}));
    EXPECT_EQ(loaded->nodes.GetCount(), 2);
}

TEST(ModelFileTest, WithoutLabelsTheLabelOffsetFollowsTheRecords) {
    auto doc = NewModel();
    AddTriangle(*doc, 0, 0, 1);
    const Bytes bytes = Save(*doc);
    const ModelFileHeader h = HeaderOf(bytes);
    EXPECT_EQ(h.labelCount, 0);
    EXPECT_EQ(h.labelOffset, 64u + 22 * 3 + 18 * 3 + 14 * 3);
    EXPECT_EQ(Load(bytes)->edges.GetCount(), 3);
}

TEST(ModelFileTest, VertexWithoutRingOrHolderIsDropped) {
    SavedModel m = BuildModel(3, false);
    maNode* stray = m.doc->nodes.NewNode();
    stray->x = 7.0f;
    stray->flags |= FlagFixedNode;
    const Bytes bytes = Save(*m.doc);
    EXPECT_EQ(HeaderOf(bytes).nodeCount, 5);
    EXPECT_EQ(HeaderOf(bytes).meshNodeTotal, 7);
    auto loaded = Load(bytes);
    EXPECT_EQ(loaded->nodes.GetCount(), 4);
    EXPECT_EQ(loaded->meshNodeCount, 6);
    for (maNode& v : loaded->nodes) EXPECT_NE(v.x, 7.0f);
}

TEST(ModelFileTest, ExtensionBytesAreSkipped) {
    SavedModel m = BuildModel(3, true);
    const Bytes plain = Save(*m.doc);
    Bytes extended = plain;
    extended.insert(extended.begin() + 64, {1, 2, 3, 4, 5, 6});
    Put16(extended, 62, 6);
    Put32(extended, 20, Get32(extended, 20) + 6);
    auto loaded = Load(extended);
    EXPECT_TRUE(WithoutTimeStamp(Save(*loaded)) == WithoutTimeStamp(plain));
}

TEST(ModelFileTest, SavingKeepsUndoAndRedoWorking) {
    auto doc = NewModel();
    const EditContext view = ViewContext();
    Triangle first, second;
    InOperation(*doc, view, [&] { first = AddTriangle(*doc, 0, 0, 1); });
    InOperation(*doc, view, [&] { second = AddTriangle(*doc, 5, 0, 1); });
    InOperation(*doc, view, [&] { DeleteTriangle(*doc, first); });
    // The save squeezes the pools: the second triangle moves to the front.
    const Bytes saved = Save(*doc);
    EXPECT_FALSE(doc->IsModified());
    EXPECT_EQ(HeaderOf(saved).edgeCount, 3);
    EXPECT_EQ(doc->history.count, 3);

    ASSERT_TRUE(doc->Undo());
    EXPECT_EQ(doc->edges.GetCount(), 6);
    EXPECT_TRUE(doc->IsModified());
    ASSERT_TRUE(doc->Redo());
    EXPECT_EQ(doc->edges.GetCount(), 3);
    EXPECT_FALSE(doc->IsModified());
    ASSERT_TRUE(doc->Undo());
    // Every state saves as a file the reader accepts.
    EXPECT_EQ(Load(Save(*doc))->edges.GetCount(), 6);
}

TEST(ModelFileTest, SerializationWorksOnTheArchivesFileAndShowsItsStatus) {
    ModelHooks saved = GetModelHooks();
    std::vector<std::string> status;
    GetModelHooks().showStatusMessage = [&](std::string_view text) { status.emplace_back(text); };
    SavedModel m = BuildModel(3, true);
    const Bytes direct = Save(*m.doc);
    CMemFile file;
    file.SetFilePath(kModelPath);
    {
        CArchive ar(&file, CArchive::store);
        SerializeModelFile(*m.doc, ar);
        ar.Close();
    }
    const Bytes archived(file.GetData(), file.GetData() + file.GetLength());
    EXPECT_TRUE(WithoutTimeStamp(archived) == WithoutTimeStamp(direct));
    file.SeekToBegin();
    CModelDocImpl loaded;
    {
        CArchive ar(&file, CArchive::load);
        SerializeModelFile(loaded, ar);
        ar.Close();
    }
    EXPECT_EQ(loaded.edges.GetCount(), 3);
    GetModelHooks() = saved;
    // Each save and load names the file in the status line and clears it
    // at the end.
    const auto named = std::count_if(status.begin(), status.end(), [](const std::string& text) {
        return text.find("model") != std::string::npos;
    });
    EXPECT_EQ(named, 3);
    ASSERT_FALSE(status.empty());
    EXPECT_EQ(status.back(), "");
}

TEST(ModelFileTest, DocumentSaveIsAtomicAndTheFileOpensAgain) {
    namespace fs = std::filesystem;
    const fs::path dir = fs::temp_directory_path() /
                         ("calvora_model_file_" + std::to_string(std::time(nullptr)) + "_" +
                          std::to_string(reinterpret_cast<std::uintptr_t>(&dir) & 0xFFFF));
    fs::create_directories(dir);
    const std::string path = (dir / "model.mod").string();
    auto readFile = [&] {
        std::ifstream in(path, std::ios::binary);
        return Bytes(std::istreambuf_iterator<char>(in), {});
    };
    DocumentFrameworkHooks saved = DocumentHooks();
    std::vector<unsigned> reported;
    DocumentHooks().reportMessage = [&](unsigned id, const std::string&) {
        reported.push_back(id);
    };

    SavedModel m = BuildModel(3, true);
    ASSERT_TRUE(m.doc->OnSaveDocument(path));
    const Bytes before = readFile();
    EXPECT_EQ(VersionText(before), " 300");

    // A mesh the format cannot hold: the save fails, the old file stays.
    for (int i = 0; i < 16385; ++i) m.t.block->cache->meshEdges.New();
    EXPECT_FALSE(m.doc->OnSaveDocument(path));
    EXPECT_EQ(reported, std::vector<unsigned>{AFX_IDP_FAILED_TO_SAVE_DOC});
    EXPECT_TRUE(readFile() == before);

    CModelDocImpl opened;
    EXPECT_TRUE(opened.OnOpenDocument(path));
    EXPECT_EQ(opened.edges.GetCount(), 3);
    EXPECT_FALSE(opened.IsModified());
    ASSERT_NE(MeshedArea(opened), nullptr);

    DocumentHooks() = saved;
    std::error_code ignored;
    fs::remove_all(dir, ignored);
}

// A memory file that counts the writes and seeks it is given.
class CountingMemFile : public CMemFile {
  public:
    void Write(const void* buffer, unsigned count) override {
        ++writes;
        CMemFile::Write(buffer, count);
    }
    std::uint64_t Seek(std::int64_t offset, SeekPosition from) override {
        ++seeks;
        return CMemFile::Seek(offset, from);
    }
    void StartWriteBack(std::uint64_t offset, std::uint64_t count) override {
        writeBacks.emplace_back(offset, count);
    }
    int writes = 0;
    int seeks = 0;
    std::vector<std::pair<std::uint64_t, std::uint64_t>> writeBacks;
};

TEST(ModelFileTest, StagedSaveGivesTheBytesOfOneWrite) {
    // The reference: the whole file in the default stage, one write.
    SavedModel m = BuildModel(16384, true);
    CountingMemFile whole;
    whole.SetFilePath(kModelPath);
    SaveModelFile(*m.doc, whole);
    EXPECT_EQ(whole.writes, 1);
    EXPECT_EQ(whole.seeks, 0);
    const Bytes reference(whole.GetData(), whole.GetData() + whole.GetLength());
    const std::size_t size = reference.size();
    ASSERT_GT(size, std::size_t{100000});

    struct Row {
        const char* name;
        std::size_t stage;
    };
    const Row rows[] = {
        {"one byte at a time", 1},
        {"the header split", 7},
        {"a few records", 100},
        {"4 KiB", 4096},
        {"one byte short of the file", size - 1},
        {"exactly the file", size},
        {"one byte more than the file", size + 1},
    };
    // Bytes in front of the model in the target stay as they are: the model
    // starts where the target stood.
    const Bytes prefix = {0xA5, 0x5A, 0x00};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        CountingMemFile file;
        file.SetFilePath(kModelPath);
        file.Write(prefix.data(), static_cast<unsigned>(prefix.size()));
        file.writes = 0;
        SaveModelFile(*m.doc, file, row.stage);
        ASSERT_EQ(file.GetLength(), prefix.size() + size);
        EXPECT_EQ(file.GetPosition(), file.GetLength());
        const Bytes written(file.GetData(), file.GetData() + file.GetLength());
        EXPECT_TRUE(std::equal(prefix.begin(), prefix.end(), written.begin()));
        const Bytes model(written.begin() + static_cast<std::ptrdiff_t>(prefix.size()),
                          written.end());
        EXPECT_TRUE(model == reference);
        // Every full stage, and nothing else, is started on its way to the
        // disk as it is handed over, from where the model starts.
        const std::size_t fullStages = size / row.stage;
        ASSERT_EQ(file.writeBacks.size(), fullStages);
        for (std::size_t k = 0; k < fullStages; ++k) {
            EXPECT_EQ(file.writeBacks[k].first, prefix.size() + k * row.stage);
            EXPECT_EQ(file.writeBacks[k].second, row.stage);
        }
        if (row.stage >= size) {
            EXPECT_EQ(file.writes, 1);
            EXPECT_EQ(file.seeks, 0);
        } else {
            // The pieces, then the header once more in place.
            const auto pieces = static_cast<int>((size + row.stage - 1) / row.stage);
            EXPECT_GE(file.writes, pieces + 1);
            EXPECT_GE(file.seeks, 2);
        }
    }

    // A disk file written in pieces holds the same bytes and opens again.
    const test_support::TempDir dir;
    const std::string path = (dir.Path() / "staged.mod").string();
    {
        CFile file(path, CFile::modeCreate | CFile::modeWrite);
        SaveModelFile(*m.doc, file, 4096);
        file.Close();
    }
    std::ifstream in(path, std::ios::binary);
    const Bytes onDisk{std::istreambuf_iterator<char>(in), {}};
    EXPECT_TRUE(onDisk == reference);
    EXPECT_EQ(Load(onDisk)->edges.GetCount(), 16384);
}

// ---------------------------------------------------------------------------
// Damaged files

TEST(ModelFileTest, EveryTruncationFailsWithEndOfFile) {
    SavedModel m = BuildModel(3, true);
    const Bytes good = Save(*m.doc);
    ASSERT_NO_THROW(Load(good));
    // The entity-id table follows the labels (18 bytes each); a cut among
    // its entries leaves a count the file does not hold, which is damage.
    const NarrowLayout l(good);
    const std::size_t entries = l.header.labelOffset + 18 * 3 + 8;
    std::vector<std::size_t> wrong;
    // Read whole, after the sound bytes were kept, and read in pieces.
    for (std::size_t k = 0; k < 2 * good.size(); ++k) {
        const std::size_t length = k % good.size();
        std::unique_ptr<ReadInPieces> pieces;
        if (k >= good.size()) pieces = std::make_unique<ReadInPieces>();
        const Bytes cut(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(length));
        try {
            Load(cut);
            wrong.push_back(length);
        } catch (const CFileException& e) {
            if (e.m_cause != CFileException::endOfFile || e.m_strFileName != kModelPath) {
                wrong.push_back(length);
            }
        } catch (const CArchiveException& e) {
            if (length < entries || e.m_detail.find("entity-id table") == std::string::npos)
                wrong.push_back(length);
        } catch (...) {
            wrong.push_back(length);
        }
    }
    EXPECT_TRUE(wrong.empty()) << wrong.size() << " lengths, the first " << wrong.front();
}

enum class Failure { badIndex, endOfFile };

TEST(ModelFileTest, DamagedFilesAreRefused) {
    SavedModel m = BuildModel(3, true);
    const Bytes good = Save(*m.doc);
    const NarrowLayout l(good);
    ASSERT_EQ(l.header.edgeCount, 3);
    ASSERT_EQ(l.header.nodeCount, 4);
    ASSERT_EQ(l.header.areaCount, 4);  // region, block, hole, lone holder
    ASSERT_EQ(l.header.labelCount, 3);
    const uint32_t tips = 6;
    struct Row {
        const char* name;
        std::function<void(Bytes&)> damage;
        Failure failure;
        const char* detail;
    };
    const Row rows[] = {
        {"wrong signature", [](Bytes& b) { b[0] = 'k'; }, Failure::badIndex, ""},
        {"version too new",
         [](Bytes& b) {
             b[3] = '3';
             b[4] = '2';
             b[5] = '0';
         },
         Failure::badIndex, ""},
        {"length scale of no unit", [](Bytes& b) { PutF64(b, 40, 1002.0); }, Failure::badIndex,
         "matches no length unit"},
        {"negative label count", [](Bytes& b) { Put16(b, 18, 0xFFFF); }, Failure::badIndex,
         "label count -1"},
        {"negative attribute group count", [](Bytes& b) { Put32(b, 54, 0xFFFFFFFF); },
         Failure::badIndex, "attribute group count -1"},
        {"no unbounded region", [](Bytes& b) { Put16(b, 16, 0); }, Failure::badIndex,
         "area count 0"},
        {"edge count beyond the file", [](Bytes& b) { Put16(b, 12, 5000); }, Failure::endOfFile,
         ""},
        {"label offset inside the meshes", [](Bytes& b) { Put32(b, 20, Get32(b, 20) - 4); },
         Failure::badIndex, "but the labels begin at"},
        {"edge ring link beyond the tips", [&](Bytes& b) { Put16(b, l.Edge(0) + 18, tips); },
         Failure::badIndex, "edge record 0 ring link 0 names tip 6 of 6"},
        {"empty edge ring link", [&](Bytes& b) { Put16(b, l.Edge(0) + 18, 0xFFFF); },
         Failure::badIndex, "edge record 0 ring link 0 is empty"},
        {"tip named by two ring links",
         [&](Bytes& b) { Put16(b, l.Edge(0) + 18, Get16(b, l.Edge(1) + 18)); }, Failure::badIndex,
         "names already"},
        {"edge label beyond the labels", [&](Bytes& b) { Put16(b, l.Edge(0) + 16, 3); },
         Failure::badIndex, "edge record 0 names label 3 of 3"},
        {"inner-node count beyond the stored points",
         [&](Bytes& b) { Put16(b, l.Edge(0) + 14, 5); }, Failure::badIndex,
         "but the labels begin at"},
        {"vertex ring beyond the tips", [&](Bytes& b) { Put16(b, l.Node(0) + 10, tips); },
         Failure::badIndex, "vertex record 0 ring names tip 6 of 6"},
        {"vertex label beyond the labels", [&](Bytes& b) { Put16(b, l.Node(2) + 16, 40); },
         Failure::badIndex, "vertex record 2 names label 40 of 3"},
        {"two vertices claim one ring",
         [&](Bytes& b) { Put16(b, l.Node(1) + 10, Get16(b, l.Node(0) + 10)); }, Failure::badIndex,
         "lies in the ring of vertex record 0"},
        {"ring of no vertex", [&](Bytes& b) { Put16(b, l.Node(1) + 10, 0xFFFF); },
         Failure::badIndex, "leaves no vertex"},
        {"area parent beyond the areas", [&](Bytes& b) { Put16(b, l.Area(2) + 8, 4); },
         Failure::badIndex, "area record 2 names parent 4 of 4"},
        {"area parent of its own", [&](Bytes& b) { Put16(b, l.Area(2) + 8, 2); }, Failure::badIndex,
         "itself"},
        {"parent that is no top-level record", [&](Bytes& b) { Put16(b, l.Area(3) + 8, 2); },
         Failure::badIndex, "area record 3 names parent 2, which is not a top-level record"},
        {"area contour beyond the tips", [&](Bytes& b) { Put16(b, l.Area(1) + 10, 7); },
         Failure::badIndex, "area record 1 contour names tip 7 of 6"},
        {"block without contour", [&](Bytes& b) { Put16(b, l.Area(1) + 10, 0xFFFF); },
         Failure::badIndex, "area record 1 has no contour"},
        {"contour loop of two areas",
         [&](Bytes& b) { Put16(b, l.Area(2) + 10, Get16(b, l.Area(1) + 10)); }, Failure::badIndex,
         "which bounds area record 1"},
        {"lone vertex beyond the vertices", [&](Bytes& b) { Put16(b, l.Area(3) + 10, 4); },
         Failure::badIndex, "area record 3 holds vertex 4 of 4"},
        {"lone vertex that has edges", [&](Bytes& b) { Put16(b, l.Area(3) + 10, 0); },
         Failure::badIndex, "has edges"},
        {"lone vertex without parent", [&](Bytes& b) { Put16(b, l.Area(3) + 8, 0xFFFF); },
         Failure::badIndex, "no parent"},
        {"area label beyond the labels", [&](Bytes& b) { Put16(b, l.Area(1) + 12, 0x7FFF); },
         Failure::badIndex, "area record 1 names label 32767 of 3"},
        {"edge label moved to another label", [&](Bytes& b) { Put16(b, l.Edge(1) + 16, 0); },
         Failure::badIndex,
         "label record 0 \"Pin\" is stored as the label of vertices, but the records give it to "
         "edges and vertices"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Bytes bad = good;
        row.damage(bad);
        try {
            Load(bad);
            ADD_FAILURE() << "loaded";
        } catch (const CArchiveException& e) {
            EXPECT_EQ(row.failure, Failure::badIndex);
            EXPECT_EQ(e.m_cause, CArchiveException::badIndex);
            EXPECT_EQ(e.m_strFileName, kModelPath);
            EXPECT_NE(e.m_detail.find(row.detail), std::string::npos) << e.m_detail;
        } catch (const CFileException& e) {
            EXPECT_EQ(row.failure, Failure::endOfFile);
            EXPECT_EQ(e.m_cause, CFileException::endOfFile);
        }
    }
}

TEST(ModelFileTest, DamagedMeshesAreDroppedAndTheRestLoads) {
    SavedModel m = BuildModel(3, true);
    const Bytes good = Save(*m.doc);
    const NarrowLayout l(good);
    // Behind the areas: the two inner-node points of edge 0, then the ten
    // mesh edges and the one interior node of the block.
    const std::size_t meshEdges = l.AreasEnd() + 2 * 8;
    const std::size_t meshNode = meshEdges + 10 * 4;
    ASSERT_EQ(meshNode + 10, l.header.labelOffset);
    struct Row {
        const char* name;
        std::function<void(Bytes&)> damage;
    };
    const Row rows[] = {
        {"mesh link beyond the mesh", [&](Bytes& b) { Put16(b, meshEdges, 20); }},
        {"mesh edge without links",
         [&](Bytes& b) {
             Put16(b, meshEdges + 8, 0xFFFF);
             Put16(b, meshEdges + 10, 0xFFFF);
         }},
        {"mesh tip in two rings", [&](Bytes& b) { Put16(b, meshEdges, Get16(b, meshEdges + 4)); }},
        {"mesh node without ring entry", [&](Bytes& b) { Put16(b, meshNode + 8, 0xFFFF); }},
        {"mesh node in a boundary node's ring", [&](Bytes& b) { Put16(b, meshNode + 8, 0); }},
        {"mesh node ring beyond the mesh", [&](Bytes& b) { Put16(b, meshNode + 8, 20); }},
        {"mesh node ring with a negative tip", [&](Bytes& b) { Put16(b, meshNode + 8, 0xFFFE); }},
        {"mesh link with a negative tip", [&](Bytes& b) { Put16(b, meshEdges + 2, 0xFFFE); }},
        // The interior node of the fan over the triangle (0,0), (1,0), (0,1)
        // at (0.3, 0.3), moved far off, or just below the edge y = 0: the
        // triangles on that edge turn over.
        {"mesh node far outside its block", [&](Bytes& b) { ModelFilePutF32(b, meshNode, -1237.0f); }},
        {"mesh node just across the boundary", [&](Bytes& b) { ModelFilePutF32(b, meshNode + 4, -0.01f); }},
    };
    // Each file is read from memory and from disk: a disk file is read ahead
    // in blocks, which the mesh records and the seek to the labels behind
    // them must go through without losing or repeating a byte.
    const test_support::TempDir dir;
    const auto loadFromDisk = [&](const Bytes& bytes) {
        const std::string path = dir.Make("model.mod", std::string(bytes.begin(), bytes.end()));
        CFile file(path, CFile::modeRead);
        auto doc = std::make_unique<CModelDocImpl>();
        LoadModelFile(*doc, file);
        EXPECT_EQ(file.GetPosition(), file.GetLength());
        return doc;
    };
    for (const Row& row : rows) {
        for (const bool disk : {false, true}) {
            SCOPED_TRACE(std::string(row.name) + (disk ? ", from disk" : ", from memory"));
            Bytes bad = good;
            row.damage(bad);
            MessageRecorder messages;
            std::unique_ptr<CModelDocImpl> doc;
            ASSERT_NO_THROW(doc = disk ? loadFromDisk(bad) : Load(bad));
            EXPECT_EQ(messages.shown, std::vector<int>{ModelFile::kMessageBadMesh});
            EXPECT_EQ(MeshedArea(*doc), nullptr);
            for (maArea& a : doc->areas) EXPECT_EQ(a.cache->meshEdges.GetCount(), 0);
            EXPECT_EQ(doc->meshNodeCount, StoredMeshNodes(*doc));
            EXPECT_EQ(doc->edges.GetCount(), 3);
            EXPECT_EQ(doc->labels.GetCount(), 3);
            CAttribute* load =
                doc->GetAttributes()->FindAttribute(u"Load", &doc->nodes.At(1)->entity);
            ASSERT_NE(load, nullptr);
            EXPECT_EQ(load->GetValue().lVal, 5);
            // What is left is a model the reader accepts again.
            EXPECT_EQ(Load(Save(*doc))->edges.GetCount(), 3);
        }
    }
    // The sound file from disk: its mesh, labels and attributes, saved
    // again to the same bytes.
    MessageRecorder messages;
    std::unique_ptr<CModelDocImpl> doc;
    ASSERT_NO_THROW(doc = loadFromDisk(good));
    EXPECT_TRUE(messages.shown.empty());
    ASSERT_NE(MeshedArea(*doc), nullptr);
    EXPECT_EQ(MeshedArea(*doc)->cache->meshEdges.GetCount(), 10);
    EXPECT_EQ(MeshedArea(*doc)->cache->meshNodes.GetCount(), 1);
    EXPECT_TRUE(Save(*doc) == good);
}

Bytes CoaxialExampleBytes() {
    const std::string path = std::string(CALVORA_EXAMPLES_DIR) + "/coaxial/coaxial.mod";
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

struct BlockMesh {
    std::size_t edges;  // offset of its mesh-edge records
    std::size_t nodes;  // offset of its interior-node records
    int32_t edgeCount;
    int32_t nodeCount;
};

// Where the mesh records of a narrow file lie, from its own records.
struct MeshSections {
    std::size_t innerNodes = 0;  // the edges' inner-node points
    std::size_t areaMeshes = 0;  // the first meshed block's records
    std::size_t end = 0;         // behind the last meshed block's records
    std::vector<BlockMesh> blocks;
};

MeshSections MeshSectionsOf(const Bytes& bytes) {
    const NarrowLayout l(bytes);
    MeshSections sections;
    // The mesh section starts behind the edges' inner-node points; each
    // meshed block's records follow in area order.
    std::size_t at = sections.innerNodes = l.AreasEnd();
    for (int e = 0; e < l.header.edgeCount; ++e) {
        const uint16_t flags = Get16(bytes, l.Edge(e));
        const uint16_t inner = Get16(bytes, l.Edge(e) + 14);
        if ((flags & ModelFile::kEdgeOwnNodes) != 0 && inner != 0xFFFF) at += 8 * inner;
    }
    sections.areaMeshes = at;
    for (int a = 0; a < l.header.areaCount; ++a) {
        if ((Get16(bytes, l.Area(a)) & ModelFile::kAreaMesh) == 0) continue;
        const int32_t nodes = Get16(bytes, l.Area(a) + 2);
        const int32_t edges = Get16(bytes, l.Area(a) + 4);
        sections.blocks.push_back({at, at + 4 * std::size_t(edges), edges, nodes});
        at += 4 * std::size_t(edges) + 10 * std::size_t(nodes);
    }
    sections.end = at;
    return sections;
}

// A file with many meshed blocks whose mesh is damaged in its first or its
// last meshed block: the loader stops at the first damaged block, so in the
// first case the blocks behind it are never read. Either way every mesh
// goes and the model is the sound file's with its meshes removed by the
// program's own mesh removal, byte for byte once saved.
TEST(ModelFileTest, ADamagedBlockMeshDropsTheMeshesOfEveryBlock) {
    const Bytes good = CoaxialExampleBytes();
    ASSERT_FALSE(good.empty());
    const NarrowLayout l(good);
    ASSERT_EQ(VersionText(good), ModelFile::kNarrowVersion);
    const MeshSections sections = MeshSectionsOf(good);
    const std::vector<BlockMesh>& blocks = sections.blocks;
    ASSERT_EQ(sections.end, l.header.labelOffset);
    ASSERT_GE(blocks.size(), 3u);
    ASSERT_GT(blocks.front().nodeCount, 0);
    ASSERT_GT(blocks.back().nodeCount, 0);

    std::unique_ptr<CModelDocImpl> removed = Load(good);
    removed->RunAreaCommand(32818, 0);
    ASSERT_EQ(MeshedArea(*removed), nullptr);
    const Bytes expected = WithoutTimeStamp(Save(*removed));

    struct Row {
        const char* name;
        std::function<void(Bytes&, const BlockMesh&)> damage;
    };
    const Row rows[] = {
        // Refused while the records are taken into the pools.
        {"mesh link beyond the block's mesh",
         [](Bytes& b, const BlockMesh& m) { Put16(b, m.edges, uint32_t(2 * m.edgeCount)); }},
        // Refused when the block's rings are bound to its contour: the node
        // names a boundary node's first tip.
        {"interior node in a boundary node's ring",
         [](Bytes& b, const BlockMesh& m) { Put16(b, m.nodes + 8, 0); }},
        // Refused only by the tiling check: the node's triangles turn over.
        {"interior node far outside its block",
         [](Bytes& b, const BlockMesh& m) { ModelFilePutF32(b, m.nodes, -1237.0f); }},
    };
    for (const Row& row : rows) {
        for (const bool first : {true, false}) {
            SCOPED_TRACE(std::string(row.name) + (first ? ", first block" : ", last block"));
            Bytes bad = good;
            row.damage(bad, first ? blocks.front() : blocks.back());
            MessageRecorder messages;
            std::unique_ptr<CModelDocImpl> doc;
            ASSERT_NO_THROW(doc = Load(bad));
            EXPECT_EQ(messages.shown, std::vector<int>{ModelFile::kMessageBadMesh});
            EXPECT_EQ(MeshedArea(*doc), nullptr);
            for (maArea& a : doc->areas) {
                EXPECT_EQ(a.cache->meshEdges.GetCount(), 0);
                EXPECT_EQ(a.cache->meshNodes.GetCount(), 0);
                EXPECT_EQ(a.cache->boundaryNodes.GetCount(), 0);
            }
            EXPECT_EQ(doc->meshNodeCount, StoredMeshNodes(*doc));
            EXPECT_TRUE(WithoutTimeStamp(Save(*doc)) == expected);
        }
    }
}

// ---------------------------------------------------------------------------
// A file loaded again. The bytes of the last file loaded with every check
// passed are kept, and a file of exactly those bytes skips the checks that
// depend on them alone; a file one byte different is checked as always.

TEST(CheckedModelBytesTest, OnlyTheSameBytesMatch) {
    CheckedModelBytes::Forget();
    const Bytes kept = {1, 2, 3, 4, 5};
    EXPECT_FALSE(CheckedModelBytes::Matches(kept)) << "nothing is kept yet";
    CheckedModelBytes::Keep(kept);
    struct Row {
        const char* name;
        Bytes bytes;
        bool matches;
    };
    const Row rows[] = {
        {"the same bytes", kept, true},
        {"the last byte other", {1, 2, 3, 4, 6}, false},
        {"the first byte other", {0, 2, 3, 4, 5}, false},
        {"one byte short", {1, 2, 3, 4}, false},
        {"one byte more", {1, 2, 3, 4, 5, 0}, false},
        {"no bytes", {}, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const uint64_t before = CheckedModelBytes::MatchCount();
        EXPECT_EQ(CheckedModelBytes::Matches(row.bytes), row.matches);
        EXPECT_EQ(CheckedModelBytes::MatchCount() - before, row.matches ? 1u : 0u);
    }
    // Bytes above the limit are not kept, and the kept ones stay.
    const std::size_t limit = CheckedModelBytes::SetLimit(4);
    CheckedModelBytes::Keep({9, 9, 9, 9, 9});
    CheckedModelBytes::SetLimit(limit);
    EXPECT_FALSE(CheckedModelBytes::Matches(Bytes{9, 9, 9, 9, 9}));
    EXPECT_TRUE(CheckedModelBytes::Matches(kept));
    CheckedModelBytes::Forget();
    EXPECT_FALSE(CheckedModelBytes::Matches(kept));
}

// What a load of a file gives, for holding one load against another.
struct LoadOutcome {
    std::string refusal;  // the exception's kind, cause, file and detail; empty: loaded
    std::vector<int> messages;
    // Of a loaded model: the file's position after the load, each area's
    // mesh edges, interior and boundary nodes, the stored mesh nodes,
    // whether there is anything to undo, and the model saved again (time
    // stamp blanked: a model whose meshes were dropped takes a new one).
    uint64_t position = 0;
    std::vector<int32_t> meshCounts;
    int32_t meshNodeCount = 0;
    bool undoable = false;
    Bytes saved;
    bool operator==(const LoadOutcome&) const = default;
};

LoadOutcome LoadOutcomeOf(CFile& file) {
    LoadOutcome outcome;
    MessageRecorder messages;
    auto doc = std::make_unique<CModelDocImpl>();
    try {
        LoadModelFile(*doc, file);
    } catch (const CArchiveException& e) {
        outcome.refusal = "archive exception " + std::to_string(e.m_cause) + " " + e.m_strFileName +
                          ": " + e.m_detail;
    } catch (const CFileException& e) {
        outcome.refusal = "file exception " + std::to_string(e.m_cause) + " " + e.m_strFileName;
    }
    outcome.messages = messages.shown;
    if (!outcome.refusal.empty()) return outcome;
    outcome.position = file.GetPosition();
    for (maArea& a : doc->areas) {
        outcome.meshCounts.push_back(a.cache->meshEdges.GetCount());
        outcome.meshCounts.push_back(a.cache->meshNodes.GetCount());
        outcome.meshCounts.push_back(a.cache->boundaryNodes.GetCount());
        if (a.HasFlag(FlagMesh)) ExpectMeshRingsBound(*a.cache);
    }
    outcome.meshNodeCount = doc->meshNodeCount;
    outcome.undoable = doc->GetCurrentUndoOperation() != nullptr;
    outcome.saved = WithoutTimeStamp(Save(*doc));
    return outcome;
}

// The coaxial example (more than one read-ahead block of a disk file),
// kept by a first load and then changed in one place and loaded twice, from
// memory and from disk. Every load must give what the file read in pieces
// with nothing kept gives: a checked load. The sound bytes themselves skip
// the checks (counted), and so does a changed file that loaded soundly, at
// its second load; a file refused or loaded without its damaged meshes is
// never kept, so its second load is checked again.
TEST(ModelFileTest, AFileLoadedAgainIsCheckedUnlessItsBytesWereCheckedBefore) {
    const Bytes good = CoaxialExampleBytes();
    const NarrowLayout l(good);
    const MeshSections sections = MeshSectionsOf(good);
    ASSERT_GT(good.size(), std::size_t{64} << 10);
    ASSERT_LT(sections.innerNodes, sections.areaMeshes) << "the example's edges hold inner nodes";
    ASSERT_GE(sections.blocks.size(), 2u);
    const BlockMesh& first = sections.blocks.front();
    const BlockMesh& last = sections.blocks.back();
    ASSERT_GT(last.nodeCount, 0);
    struct Row {
        const char* name;
        std::function<void(Bytes&)> change;
        bool sound;  // loads with every check passed and no mesh dropped
    };
    const Row rows[] = {
        {"the same bytes", [](Bytes&) {}, true},
        {"another time stamp", [](Bytes& b) { b[6] ^= 1; }, true},
        {"one byte more behind the attributes", [](Bytes& b) { b.push_back(0); }, true},
        {"one byte short", [](Bytes& b) { b.pop_back(); }, false},
        // Refused by the arcs' or the inner nodes' check.
        {"a vertex moved off its edges",
         [&](Bytes& b) { ModelFilePutF32(b, l.Node(0) + 2, GetF32(b, l.Node(0) + 2) + 0.5f); },
         false},
        {"an edge's inner node moved off the edge",
         [&](Bytes& b) { ModelFilePutF32(b, sections.innerNodes + 4, 1000.0f); }, false},
        // The meshes dropped by the ring links' check and by the tiling
        // check.
        {"a mesh tip named twice in the first block",
         [&](Bytes& b) { Put16(b, first.edges, Get16(b, first.edges + 4)); }, false},
        {"an interior node far outside the last block",
         [&](Bytes& b) { ModelFilePutF32(b, last.nodes, -1237.0f); }, false},
        // Refused at the labels, behind the meshes.
        {"a label's stored use changed",
         [&](Bytes& b) {
             Put16(b, l.header.labelOffset, Get16(b, l.header.labelOffset) ^ ModelFile::kLabelNode);
         },
         false},
    };
    const test_support::TempDir dir;
    for (const Row& row : rows) {
        for (const bool disk : {false, true}) {
            SCOPED_TRACE(std::string(row.name) + (disk ? ", from disk" : ", from memory"));
            Bytes bytes = good;
            row.change(bytes);
            const auto load = [&](const Bytes& file) {
                if (!disk) {
                    CMemFile memory;
                    memory.Attach(file);
                    memory.SetFilePath(kModelPath);
                    return LoadOutcomeOf(memory);
                }
                const std::string path =
                    dir.Make("model.mod", std::string(file.begin(), file.end()));
                CFile opened(path, CFile::modeRead);
                return LoadOutcomeOf(opened);
            };
            LoadOutcome checked;
            {
                const ReadInPieces pieces;
                checked = load(bytes);
            }
            EXPECT_EQ(checked.refusal.empty() && checked.messages.empty(), row.sound)
                << checked.refusal;
            CheckedModelBytes::Forget();
            ASSERT_EQ(load(good).refusal, "");
            const uint64_t before = CheckedModelBytes::MatchCount();
            const LoadOutcome once = load(bytes);
            const LoadOutcome twice = load(bytes);
            EXPECT_EQ(once.refusal, checked.refusal);
            EXPECT_EQ(twice.refusal, checked.refusal);
            EXPECT_EQ(once.messages, checked.messages);
            EXPECT_EQ(twice.messages, checked.messages);
            EXPECT_TRUE(once == checked);
            EXPECT_TRUE(twice == checked);
            const uint64_t matches = bytes == good ? 2 : row.sound ? 1 : 0;
            EXPECT_EQ(CheckedModelBytes::MatchCount() - before, matches);
        }
    }
    CheckedModelBytes::Forget();
}

// ---------------------------------------------------------------------------
// What the format cannot hold

TEST(ModelFileTest, WriterRefusesMeshesBeyondTheSixteenBitFields) {
    struct Row {
        const char* name;
        int meshEdges;
        int meshNodes;
        std::size_t innerNodes;
        bool refused;
    };
    const Row rows[] = {
        {"16384 mesh edges", 16384, 0, 0, false},
        {"16385 mesh edges", 16385, 0, 0, true},
        {"65534 interior nodes", 0, 65534, 0, false},
        {"65535 interior nodes", 0, 65535, 0, true},
        {"65534 inner nodes on an edge", 0, 0, 65534, false},
        {"65535 inner nodes on an edge", 0, 0, 65535, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto doc = NewModel();
        AddLabelIndex(*doc, "Unused");
        Triangle t = AddTriangle(*doc, 0, 0, 1);
        maAreaCache& mesh = *t.block->cache;
        for (int i = 0; i < row.meshEdges; ++i) mesh.meshEdges.New();
        for (int i = 0; i < row.meshNodes; ++i) mesh.meshNodes.New();
        if (row.meshEdges + row.meshNodes > 0) t.block->flags |= FlagMesh;
        if (row.innerNodes > 0) {
            t.e[0]->flags |= FlagOwnNodes;
            t.e[0]->meshNodes.resize(row.innerNodes);
        }
        CMemFile file;
        file.SetFilePath(kModelPath);
        if (row.refused) {
            try {
                SaveModelFile(*doc, file);
                ADD_FAILURE() << "written";
            } catch (const CArchiveException& e) {
                EXPECT_EQ(e.m_cause, CArchiveException::genericException);
            }
            EXPECT_EQ(doc->labels.GetCount(), 1);  // the document was left as it was
            continue;
        }
        SaveModelFile(*doc, file);
        const Bytes b(file.GetData(), file.GetData() + file.GetLength());
        const NarrowLayout l(b);
        EXPECT_EQ(Get16(b, l.Area(1) + 2), uint32_t(row.meshNodes));
        EXPECT_EQ(Get16(b, l.Area(1) + 4), uint32_t(row.meshEdges));
        EXPECT_EQ(Get16(b, l.Edge(0) + 14), uint32_t(row.innerNodes));
    }
}

// ---------------------------------------------------------------------------
// Files found damaged: each is refused with what and where, or loads as a
// model that saves into a file that opens again.

Bytes FixtureBytes(const std::string& name) {
    std::ifstream in(std::string(CALVORA_FIXTURES_DIR) + "/damaged/" + name, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

TEST(ModelFileTest, DamagedFixtureFilesAreRefusedOrLoadSoundly) {
    struct Row {
        const char* file;
        const char* refusal;  // part of the detail; empty: loads
        std::vector<int> messages;
    };
    const Row rows[] = {
        // One byte made a straight edge an arc of radius 1.8e-43 around the
        // origin, far from both its ends.
        {"mesh-runaway-tiny-arc.mod",
         "edge record 9 from vertex 9 to vertex 6 is an arc of radius 1.79366e-43 around (0, 0), "
         "but its start vertex lies 0.67082 from the centre",
         {}},
        // A vertex moved far off (x = 8.6e9): its edge's inner nodes no
        // longer run along the edge. Dropping the mesh would keep the vertex
        // where the damage put it, so the file is refused.
        {"save-unreadable-after-mesh-removal.mod",
         "edge record 0 from vertex record 0 to vertex record 1: inner node 0 at (0.025, 0) is "
         "out of order on the edge from (8.58993e+09, 0) to (0.1, 0)",
         {}},
        // One byte moved an interior mesh node of the slab from x = 0.00473
        // to -1239: its triangles turn over. The mesh goes, the model stays.
        {"slab-mesh-node-far-outside.mod", "", {ModelFile::kMessageBadMesh}},
        // One byte moved a vertex of the slab's top edge 49 m off.
        {"slab-vertex-far-outside.mod",
         "edge record 20 from vertex record 15 to vertex record 13: inner node 0 at "
         "(0.0119403, 0.0455234) lies 0.00149219 off the edge from (0.0119403, 0.0440312) to "
         "(48.9075, 0.05)",
         {}},
        // The file ends inside the entity-id table.
        {"slab-id-table-cut-short.mod",
         "the entity-id table counts 10 entries, but the file holds 5",
         {}},
        // Damaged mesher flags and an inner node far off its edge.
        {"save-hang-after-mesh-removal.mod",
         "edge record 9 from vertex record 6 to vertex record 18: inner node 0 at "
         "(-1.62726e+23, 3.68936e+19) lies 1.20768e+23 off the edge",
         {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.file);
        const Bytes bytes = FixtureBytes(row.file);
        ASSERT_FALSE(bytes.empty());
        MessageRecorder messages;
        std::unique_ptr<CModelDocImpl> doc;
        try {
            doc = Load(bytes);
            EXPECT_STREQ(row.refusal, "");
        } catch (const CArchiveException& e) {
            EXPECT_EQ(e.m_cause, CArchiveException::badIndex);
            EXPECT_EQ(e.m_strFileName, kModelPath);
            EXPECT_NE(std::string(row.refusal), "");
            EXPECT_NE(e.m_detail.find(row.refusal), std::string::npos) << e.m_detail;
        }
        EXPECT_EQ(messages.shown, row.messages);
        if (doc == nullptr) continue;
        // Every record's contour runs through its own tips, each tip on one
        // loop; saved, the model opens again with the same records.
        for (maArea& a : doc->areas) {
            if (a.HasFlag(FlagLoneNode) || a.ContourTip() == nullptr) continue;
            EXPECT_EQ(a.ContourTip()->area, &a);
        }
        const Bytes saved = Save(*doc);
        std::unique_ptr<CModelDocImpl> again;
        ASSERT_NO_THROW(again = Load(saved));
        EXPECT_EQ(again->edges.GetCount(), doc->edges.GetCount());
        EXPECT_EQ(again->nodes.GetCount(), doc->nodes.GetCount());
        EXPECT_EQ(again->areas.GetCount(), doc->areas.GetCount());
        EXPECT_TRUE(WithoutTimeStamp(Save(*again)) == WithoutTimeStamp(saved));
    }
}

}  // namespace
