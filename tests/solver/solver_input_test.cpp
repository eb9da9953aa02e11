// Solver input: real model files drawn, labelled and meshed through the
// model document and saved by its writer, real data documents; the solver's
// records are checked against the document they came from (counts,
// coordinates, rings, loops), the bindings and flags against the labels,
// the rejections against their messages, and damaged files (bad tip
// references, rings that do not close, truncation, wrong sizes) against a
// clean failure.

#include "solver/solver_input.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "data/data_doc.h"
#include "data/data_docs.h"
#include "data/data_file.h"
#include "data/label_body.h"
#include "data/labels_electro.h"
#include "data/labels_heat.h"
#include "data/labels_magnetic.h"
#include "mesh/mesh_driver.h"
#include "model/model_file.h"
#include "platform/exceptions.h"
#include "platform/mem_file.h"
#include "platform/resources.h"
#include "problem/solve_driver.h"
#include "solver/coupling_pools.h"
#include "solver/solver.h"
#include "tests/model/undo_fixtures.h"
#include "tests/solver/label_body_fixture.h"

namespace {

using namespace undo_test;
using namespace SolverSpace;
using label_body_test::Body;
using label_body_test::Floats;

// The pick distance passed to every FindOrAddNode and InsertEdge call below. The shapes in these
// tests measure a unit or more, so it is far smaller than the gap between two corners that are
// meant to differ.
constexpr double kPick = 1e-4;

struct Pt {
    double x;
    double y;
};

// Gives the corners counterclockwise when x0 < x1 and y0 < y1. The first corner is not repeated at
// the end, because Polygon closes the outline itself.
std::vector<Pt> Rect(double x0, double y0, double x1, double y1) {
    return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
}

// A model drawn through the editing kernel, labelled, meshed and saved.
class ModelBuilder {
  public:
    ModelBuilder() : doc(NewModel()) {}

    // Adds the corner nodes first and then joins them with straight edges (angle 0.0). Drawing two
    // rectangles with a common side asks twice for the same corners and the same edge; the tests
    // count on them becoming one shared edge.
    ModelBuilder& Polygon(const std::vector<Pt>& points) {
        InOperation(*doc, ViewContext(), [&] {
            std::vector<maNode*> v;
            for (const Pt& p : points)
                v.push_back(doc->FindOrAddNode(p.x, p.y, kPick, ViewContext()));
            // The modulo closes the outline: with four points, k = 3 joins node 3 to node (3 + 1)
            // % 4 = 0.
            for (std::size_t k = 0; k < v.size(); ++k)
                doc->InsertEdge(v[k], v[(k + 1) % v.size()], 0.0, kPick);
        });
        return *this;
    }
    // Draws a circle about the origin as two half-turn arcs, from (r, 0) to (-r, 0) and back,
    // since an edge needs two end nodes. Swapping the nodes in the second call puts its arc on the
    // other half.
    ModelBuilder& Circle(double r) {
        InOperation(*doc, ViewContext(), [&] {
            maNode* a = doc->FindOrAddNode(r, 0.0, kPick, ViewContext());
            maNode* b = doc->FindOrAddNode(-r, 0.0, kPick, ViewContext());
            doc->InsertEdge(a, b, std::numbers::pi, kPick);
            doc->InsertEdge(b, a, std::numbers::pi, kPick);
        });
        return *this;
    }
    // Labels the block that contains the point. The label goes on the area's Owner() and not on
    // the area that was hit, because a meshed block is split into pieces that answer to one owner.
    ModelBuilder& Block(double x, double y, const char* name) {
        InOperation(*doc, ViewContext(), [&] {
            maArea* area = doc->AreaAt(x, y);
            // An ASSERT inside the lambda leaves just the lambda. The failure is recorded, the
            // null pointer is not followed, and the chained calls carry on.
            ASSERT_NE(area, nullptr);
            area->Owner()->label = static_cast<int16_t>(doc->FindOrAddLabel(name));
        });
        return *this;
    }
    // The straight edge whose midpoint is (x, y).
    ModelBuilder& Edge(double x, double y, const char* name) {
        // Call this before Mesh(): the mesher may split a side at its own vertices, after which no
        // edge has the midpoint of the whole side any more.
        InOperation(*doc, ViewContext(), [&] {
            maEdge* edge = EdgeAt(x, y);
            ASSERT_NE(edge, nullptr);
            edge->label = static_cast<int16_t>(doc->FindOrAddLabel(name));
        });
        return *this;
    }
    // Labels the node at the given point, which must already exist as a corner of a drawn shape;
    // nothing is added here.
    ModelBuilder& Vertex(double x, double y, const char* name) {
        InOperation(*doc, ViewContext(), [&] {
            maNode* node = NodeAt(x, y);
            ASSERT_NE(node, nullptr);
            node->label = static_cast<int16_t>(doc->FindOrAddLabel(name));
        });
        return *this;
    }
    // Refreshes the label usage first and then builds the meshes of the whole model. Labels belong
    // before this call, as Edge looks sides up by the midpoint they had when drawn.
    ModelBuilder& Mesh() {
        InOperation(*doc, ViewContext(), [&] { doc->UpdateLabelUse(); });
        EXPECT_TRUE(
            MeshSpace::RunMeshCommand(*doc, MeshSpace::MeshCommandId::kBuildAll, ViewContext()));
        return *this;
    }
    // Returns the bytes the model writer produces, as a copy that a test can damage or attach to
    // another file. Label usage is refreshed again because a test may save without having called
    // Mesh(), and the usage bits are part of the file.
    std::vector<uint8_t> Save() {
        InOperation(*doc, ViewContext(), [&] { doc->UpdateLabelUse(); });
        CMemFile file;
        // The same path as in SetupFor and ReadAll, so the writer, the setup and the reader agree
        // on the model's name.
        file.SetFilePath("model.mod");
        SaveModelFile(*doc, file);
        return std::vector<uint8_t>(file.GetData(), file.GetData() + file.GetLength());
    }

    // Compares the middle of the straight line between the two end nodes, so it suits straight
    // edges: both arcs of a Circle have their chord's middle at the origin. The first match wins,
    // and nullptr means that there is none.
    maEdge* EdgeAt(double x, double y) {
        for (maEdge& e : doc->edges) {
            const maNode* a = e.tips[0].node;
            const maNode* b = e.tips[1].node;
            if (a == nullptr || b == nullptr) continue;
            if (std::abs((a->x + b->x) / 2 - x) < 1e-6 && std::abs((a->y + b->y) / 2 - y) < 1e-6)
                return &e;
        }
        return nullptr;
    }
    // File indexes of the edges lying on the segment (x0, y0)-(x1, y1): the
    // mesher splits user edges at its own vertices.
    std::vector<int> EdgesOn(double x0, double y0, double x1, double y1) {
        // A node is on the segment when the cross product is about 0 (on the line) and the dot
        // product lies between 0 and the squared length (between the ends). For (1, 0)-(1, 1),
        // node (1, 0.5) gives cross 0, dot 0.5 and length 1, so it counts; node (2, 0.5) gives
        // cross -1 and does not.
        const auto on = [&](const maNode* n) {
            const double cross = (x1 - x0) * (n->y - y0) - (y1 - y0) * (n->x - x0);
            const double dot = (n->x - x0) * (x1 - x0) + (n->y - y0) * (y1 - y0);
            const double len2 = (x1 - x0) * (x1 - x0) + (y1 - y0) * (y1 - y0);
            return std::abs(cross) < 1e-6 && dot > -1e-9 && dot < len2 + 1e-9;
        };
        std::vector<int> out;
        int i = 0;
        for (maEdge& e : doc->edges) {
            if (e.tips[0].node != nullptr && e.tips[1].node != nullptr && on(e.tips[0].node) &&
                on(e.tips[1].node))
                out.push_back(i);
            // Counts the skipped edges too: the result indexes the solver's edge array, which
            // follows the pool order of the document.
            ++i;
        }
        return out;
    }
    // Finds a node by its coordinates with a small tolerance, since stored coordinates need not
    // equal the literals bit for bit. Returns nullptr when no node is there.
    maNode* NodeAt(double x, double y) {
        for (maNode& n : doc->nodes) {
            if (std::abs(n.x - x) < 1e-6 && std::abs(n.y - y) < 1e-6) return &n;
        }
        return nullptr;
    }
    // File index of a record: its position in pool order.
    template <class Pool, class Record>
    static int IndexIn(Pool& pool, const Record* record) {
        // Compares addresses and not contents, so the record must be the element in this very
        // pool. A copy, a null pointer or a record of another pool gives -1.
        int i = 0;
        for (auto& r : pool) {
            if (&r == record) return i;
            ++i;
        }
        return -1;
    }

    // Left public so that the tests can compare the solver's records with the document that was
    // saved.
    std::unique_ptr<CModelDocImpl> doc;
};

// Label bodies.
std::function<void(LabelBody&)> Bare(uint16_t code) {
    // Returns an appender for an item that has a code and no payload, in the form Body() takes.
    // The code is captured by value because the closure runs after this function has returned.
    return [=](LabelBody& body) { LabelCodec::AppendBare(body, code); };
}
// Writes the payload exactly as given, with no check of its size. The damage tests use this for
// items that are too short, such as a two-byte prescribed value.
std::function<void(LabelBody&)> Raw(uint16_t code, std::vector<uint8_t> payload) {
    return [=](LabelBody& body) { AppendItem(body, payload.data(), payload.size(), code); };
}
// A conductor source item (codes 65/66): its kind word, then the value.
std::function<void(LabelBody&)> Conductor(uint16_t kind, float value) {
    // Six bytes: the kind word with its low byte first, then the float from offset 2. Conductor(4,
    // 2) gives 04 00 00 00 00 40.
    std::vector<uint8_t> payload(6);
    payload[0] = static_cast<uint8_t>(kind);
    payload[1] = static_cast<uint8_t>(kind >> 8);
    std::memcpy(payload.data() + 2, &value, 4);  // little-endian host
    return Raw(65, payload);
}

// Owns the two data documents of a problem. SetupFor hands out plain pointers to them, so a
// DataSet must outlive the solver that was set up from it.
struct DataSet {
    std::unique_ptr<CDataDoc> docs[2];

    explicit DataSet(int kind) {
        docs[0] = CreateDataDocument(kind);
        docs[1] = CreateDataDocument(kind);
    }
    // The lists are 0 for blocks, 1 for edges and 2 for vertices. A label name is looked up in the
    // list of its kind, so the same name could carry different data in two lists.
    DataSet& Add(int doc, int list, const char* name, LabelBody body) {
        docs[doc]->GetLabelList(list)->Add(name, std::move(body));
        return *this;
    }
};

// Fills in the parts that the tests share. Coordinate class, output interval and the nonlinear
// flag keep their defaults, and a test that needs others sets them on the result before it builds
// the solver.
SolverSetup SetupFor(int kind, DataSet& data) {
    SolverSetup setup;
    setup.kind = kind;
    setup.dataDocs[0] = data.docs[0].get();
    setup.dataDocs[1] = data.docs[1].get();
    setup.modelPath = "model.mod";
    return setup;
}

// The whole input phase on a model file's bytes.
void ReadAll(Solver& solver, const std::vector<uint8_t>& bytes) {
    CMemFile file;
    file.Attach(bytes);
    file.SetFilePath("model.mod");
    // The order matters. ReadMesh brings in the records and the label names, LoadLabelData fetches
    // the data for those names from the documents, BindLabelData ties the data to the records and
    // derives the flags, and CheckModel judges the bound result. CheckSources is not part of this;
    // tests that need it call it themselves.
    solver.ReadMesh(file);
    solver.LoadLabelData();
    solver.BindLabelData();
    solver.CheckModel();
}

// The model hooks are global state. The fixture keeps a copy and puts it back afterwards, so that
// installing the mesher does not reach into other tests of the same program.
class SolverInputTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The copy has to be taken before InstallMesher; taken afterwards, TearDown would restore
        // the changed hooks.
        saved = GetModelHooks();
        MeshSpace::InstallMesher();
    }
    void TearDown() override { GetModelHooks() = saved; }
    ModelHooks saved;
};

// Two unit squares side by side; only the left one is labelled "Cu".
ModelBuilder TwoSquares() {
    // The common side x = 1 is drawn twice and becomes one edge. "Ground" lies on the labelled
    // square, while "Far" and "P" lie on the unlabelled one, so their data must be dropped when
    // the labels are bound. The model is returned unmeshed, which lets a caller add shapes before
    // calling Mesh().
    ModelBuilder m;
    m.Polygon(Rect(0, 0, 1, 1)).Polygon(Rect(1, 0, 2, 1));
    m.Block(0.5, 0.5, "Cu").Edge(0, 0.5, "Ground").Edge(2, 0.5, "Far").Vertex(2, 0, "P");
    return m;
}

DataSet TwoSquaresData() {
    // The numbers differ from each other so that a test can tell where a value came from: 5
    // belongs to "Ground" and 9 to "Far". A 9 showing up at a vertex would mean that a dropped
    // condition was still applied.
    DataSet data(0);
    data.Add(0, 0, "Cu", Body({Floats(0, {2.0f, 3.0f}), Floats(20, {7.0f})}));
    data.Add(0, 1, "Ground", Body({Floats(100, {5.0f, 0.0f, 0.0f})}));
    data.Add(0, 1, "Far", Body({Floats(100, {9.0f, 0.0f, 0.0f})}));
    data.Add(0, 2, "P", Body({Floats(210, {1.0f})}));
    return data;
}

// Runs ReadMesh alone, so the records are seen as the file gives them, before binding changes tip
// rings or flags. The data set is there because the setup wants documents.
TEST_F(SolverInputTest, TopologyMatchesTheModelDocument) {
    ModelBuilder m = TwoSquares();
    m.Circle(5);  // a circle around both: an area with a hole and arcs
    // (4, 0) is inside the circle of radius 5 and outside both squares, which reach only to x = 2,
    // so this labels the area around them.
    m.Block(4, 0, "Cu");
    m.Mesh();
    const std::vector<uint8_t> bytes = m.Save();
    DataSet data = TwoSquaresData();
    Solver s(SetupFor(0, data));
    CMemFile file;
    file.Attach(bytes);
    file.SetFilePath("model.mod");
    s.ReadMesh(file);

    // The document has been meshed by now, so these counts include the nodes, edges and area
    // pieces that the mesher added to the drawn ones.
    EXPECT_EQ(s.vertexCount, m.doc->nodes.GetCount());
    EXPECT_EQ(s.edgeCount, m.doc->edges.GetCount());
    EXPECT_EQ(s.blockCount, m.doc->areas.GetCount());
    EXPECT_EQ(s.labelCount, m.doc->labels.GetCount());
    // Coordinates in file order.
    int i = 0;
    for (const maNode& n : m.doc->nodes) {
        // Compared without a tolerance: a coordinate has to come through writing and reading
        // unchanged.
        EXPECT_EQ(s.vertices[static_cast<std::size_t>(i)].x, n.x);
        EXPECT_EQ(s.vertices[static_cast<std::size_t>(i)].y, n.y);
        ++i;
    }
    // Straight flags: the circle's arcs are not straight.
    i = 0;
    for (const maEdge& e : m.doc->edges) {
        EXPECT_EQ((s.edges[static_cast<std::size_t>(i)].flags & EdgeFlags::kStraight) != 0,
                  e.radius == 0.0f);
        ++i;
    }
    // Every tip leaves exactly the vertex whose ring holds it.
    for (SolverVertex& v : s.vertices) {
        // A vertex that no tip leaves has no ring, and there is nothing to walk.
        SolverTip* t = v.firstTip;
        if (t == nullptr) continue;
        // The ring is circular, so the walk ends on coming back to the first tip. The step limit
        // turns a ring that never closes into a test failure instead of an endless loop.
        int steps = 0;
        do {
            EXPECT_EQ(t->Vertex(), &v);
            t = t->next;
            ASSERT_LT(++steps, 100);
        } while (t != v.firstTip);
    }
    // Meshed blocks: the loop's nodes are the boundary count, the counts
    // those of the mesh.
    int meshed = 0;
    i = 0;
    for (const maArea& a : m.doc->areas) {
        // The index moves on before the check below can skip the area; otherwise the solver's
        // blocks and the document's areas would drift apart after the first skipped one.
        const SolverBlock& b = s.Block(i++);
        if (a.cache == nullptr || !a.HasFlag(FlagMesh)) continue;
        ++meshed;
        EXPECT_EQ(b.interiorCount, a.cache->meshNodes.GetCount());
        EXPECT_EQ(b.meshEdgeCount, a.cache->meshEdges.GetCount());
        int nodes = 0;
        // The loop helper wants a block it could change, hence the const_cast; the callback only
        // reads.
        ForEachLoopTip(const_cast<SolverBlock&>(b), [&](SolverTip& t) {
            EXPECT_EQ(t.block, &b);
            // Each tip contributes its own start vertex plus the inner nodes of its edge. A loop
            // of four edges with three inner nodes each has 4 * (1 + 3) = 16 boundary nodes.
            nodes += 1 + t.Edge()->innerCount;
        });
        EXPECT_EQ(nodes, b.boundaryCount);
        EXPECT_GT(b.boundaryCount, 0);
    }
    // The two squares and the area around them make three; pieces cut by the mesher may raise the
    // number. Without this check the loop could pass by having skipped everything.
    EXPECT_GE(meshed, 3);
    // The labels: names and kinds with the block and vertex bits exchanged.
    const std::map<std::string, uint16_t> kinds = {
        {"Cu", SolverLabel::kBlock}, {"Ground", SolverLabel::kEdge}, {"P", SolverLabel::kVertex}};
    // Counts the labels that were really compared, so that a missing label cannot go unnoticed.
    // "Far" is not in the table and is passed over.
    int named = 0;
    for (const SolverLabel& label : s.labels) {
        const auto it = kinds.find(label.name);
        if (it == kinds.end()) continue;
        ++named;
        EXPECT_EQ(label.kinds, it->second) << label.name;
    }
    EXPECT_EQ(named, 3);
    // The file is left at the start of the mesh section.
    uint64_t meshBytes = 0;
    // The mesh section holds 8 bytes per inner node of an edge, 4 per mesh edge and 10 per
    // interior node. With 12, 20 and 5 of them that is 96 + 80 + 50 = 226 bytes. Added to the
    // position where ReadMesh stopped, this must land exactly on the label section.
    for (const SolverEdge& e : s.edges) meshBytes += 8u * e.innerCount;
    for (int b = 0; b < s.blockCount; ++b)
        meshBytes += 4u * s.Block(b).meshEdgeCount + 10u * s.Block(b).interiorCount;
    ModelSpace::ModelFileHeader header;
    // A second file object reads the header, because reading it through the first one would move
    // the position that is being checked.
    CMemFile again;
    again.Attach(bytes);
    header.Read(again);
    EXPECT_EQ(file.GetPosition() + meshBytes, header.labelOffset);
}

// Follows one labelled and one unlabelled square through the whole input phase. What touches the
// labelled square becomes active, and conditions that sit only on the other square disappear.
TEST_F(SolverInputTest, BindingDerivesFlagsAndFixesVertices) {
    ModelBuilder m = TwoSquares();
    m.Mesh();
    const std::vector<uint8_t> bytes = m.Save();
    DataSet data = TwoSquaresData();
    Solver s(SetupFor(0, data));
    ReadAll(s, bytes);

    // These count the label data that were loaded, not their uses. "Far" and "P" are included
    // although binding drops them from their edge and vertex further down.
    EXPECT_EQ(s.blockDataCount, 1);
    EXPECT_EQ(s.edgeDataCount, 2);
    EXPECT_EQ(s.vertexDataCount, 1);
    // Every record of the left block (the block and the mesher's pieces)
    // is active with the label's data; the right block's are inactive.
    const maArea* leftBlock = m.doc->AreaAt(0.5, 0.5)->Owner();
    const maArea* rightBlock = m.doc->AreaAt(1.5, 0.5)->Owner();
    int i = 0, leftRecords = 0, rightRecords = 0;
    for (const maArea& a : m.doc->areas) {
        // Moves on for each area, including those that belong to neither square, to keep solver
        // blocks and document areas in step.
        const SolverBlock& b = s.Block(i++);
        if (a.Owner() == leftBlock) {
            ++leftRecords;
            ASSERT_NE(b.blockData, nullptr);
            EXPECT_STREQ(b.blockData->name, "Cu");
            EXPECT_EQ(b.blockData->materialX, 2.0f);
            EXPECT_EQ(b.blockData->materialY, 3.0f);
            // kSource comes from item 20 of "Cu", whose value is 7; kActive comes from having
            // material data. The comparison is exact, so an extra flag fails as well.
            EXPECT_EQ(b.flags, BlockFlags::kActive | BlockFlags::kSource);
            // The block itself has no outer block, while each piece the mesher cut from it points
            // to one.
            EXPECT_EQ(b.outer != nullptr, &a != leftBlock);
        } else if (a.Owner() == rightBlock) {
            ++rightRecords;
            EXPECT_EQ(b.blockData, nullptr);
            EXPECT_EQ(b.flags, 0);
        }
    }
    // At least one record of each square must have been met, or the checks in the loop would prove
    // nothing.
    EXPECT_GE(leftRecords, 1);
    EXPECT_GE(rightRecords, 1);

    // Finds the solver's vertex for a point by way of the document, since the index in the node
    // pool is also the index in the solver's array. An unknown point is reported as a failure and
    // then read as vertex 0, which keeps the index from going negative.
    const auto vertex = [&](double x, double y) -> const SolverVertex& {
        const int i = ModelBuilder::IndexIn(m.doc->nodes, m.NodeAt(x, y));
        EXPECT_GE(i, 0) << "vertex at " << x << " " << y;
        return s.vertices[static_cast<std::size_t>(std::max(i, 0))];
    };
    struct EdgeRow {
        const char* name;
        double x0, y0, x1, y1;
        uint16_t flags;  // without the straight flag
        bool data;
    };
    // An edge is active when at least one of the blocks beside it is. The shared side therefore
    // counts as active although its right-hand block is not, and the "Far" side, with no active
    // neighbour, loses both flag and data.
    const EdgeRow edgeRows[] = {
        {"ground: active and prescribed", 0, 0, 0, 1, EdgeFlags::kActive | EdgeFlags::kPrescribed,
         true},
        {"shared: active from one side", 1, 0, 1, 1, EdgeFlags::kActive, false},
        {"far: inactive, condition dropped", 2, 0, 2, 1, 0, false},
        {"bottom of the unlabelled block", 1, 0, 2, 0, 0, false},
        {"bottom of the labelled block", 0, 0, 1, 0, EdgeFlags::kActive, false},
    };
    for (const EdgeRow& row : edgeRows) {
        SCOPED_TRACE(row.name);
        // The mesher may have split the side, so each of its parts is checked; they must all carry
        // the condition of the side they came from.
        const std::vector<int> on = m.EdgesOn(row.x0, row.y0, row.x1, row.y1);
        ASSERT_FALSE(on.empty());
        for (int i : on) {
            const SolverEdge& e = s.edges[static_cast<std::size_t>(i)];
            // The straight flag is masked out here and tested on its own, which keeps the table
            // down to the flags that binding derives.
            EXPECT_EQ(e.flags & ~EdgeFlags::kStraight, row.flags);
            EXPECT_NE(e.flags & EdgeFlags::kStraight, 0);
            EXPECT_EQ(e.edgeData != nullptr, row.data);
        }
    }

    // Both ends of the prescribed "Ground" side become fixed. (1, 0) belongs to active edges
    // without a prescribed value, so it is active and stays free.
    EXPECT_NE(vertex(0, 0).fixed, 0);
    EXPECT_NE(vertex(0, 1).fixed, 0);
    EXPECT_EQ(vertex(1, 0).fixed, 0);
    EXPECT_EQ(vertex(1, 0).flags, VertexFlags::kActive);
    ASSERT_NE(vertex(1, 0).firstTip, nullptr);
    // The ring of (1, 0) also touches the bottom side of the unlabelled square, which is inactive.
    // After binding, the vertex has to enter its ring at a tip of an active edge, whatever tip
    // came first in the file.
    EXPECT_NE(vertex(1, 0).firstTip->Edge()->flags & EdgeFlags::kActive, 0);
    // (2, 0) only meets inactive edges: inactive, its point source dropped.
    EXPECT_EQ(vertex(2, 0).flags, 0);
    EXPECT_EQ(vertex(2, 0).firstTip, nullptr);
    EXPECT_EQ(vertex(2, 0).vertexData, nullptr);
    EXPECT_EQ(vertex(2, 1).fixed, 0);  // the far edge's prescription went with it

    // The fixed vertices take the mean of their prescribed edges (one each).
    s.UpdateVertexSources();
    // Each corner of the left side has one prescribed edge of value 5, so the mean is 5 / 1 = 5.
    // The free vertex (1, 1) is left at 0.
    EXPECT_EQ(vertex(0, 0).work, 5.0);
    EXPECT_EQ(vertex(0, 1).work, 5.0);
    EXPECT_EQ(vertex(1, 1).work, 0.0);
    EXPECT_NO_THROW(s.CheckSources());
    EXPECT_TRUE(s.conductors.empty());
}

// An annulus (a circle with a hole, the coaxial shape): the hole's records
// and the mesher's pieces bind without a complaint, and every active block
// is meshed.
TEST_F(SolverInputTest, AnnulusBindsWithItsHoleAndPieces) {
    ModelBuilder m;
    // (1.5, 0) lies between the radii 1 and 2, so the ring gets the label and the inner disk stays
    // without one.
    m.Circle(2).Circle(1).Block(1.5, 0, "Gap").Mesh();
    const std::vector<uint8_t> bytes = m.Save();
    DataSet data(0);
    data.Add(0, 0, "Gap", Body({Floats(0, {1, 1})}));
    Solver s(SetupFor(0, data));
    ASSERT_NO_THROW(ReadAll(s, bytes));
    int active = 0;
    for (int i = 0; i < s.blockCount; ++i) {
        const SolverBlock& b = s.Block(i);
        if (!(b.flags & BlockFlags::kActive)) continue;
        ++active;
        // An active block without mesh edges or boundary nodes would give the solver nothing to
        // work on. Inactive blocks have been skipped and may lack both.
        EXPECT_GT(b.meshEdgeCount, 0);
        EXPECT_GT(b.boundaryCount, 0);
    }
    EXPECT_GE(active, 1);
    // The circles' edges border the annulus: active. The unlabelled inner
    // disk's own mesher edges border only inactive pieces: inactive.
    int onCircles = 0, inside = 0;
    for (const SolverEdge& e : s.edges) {
        const SolverVertex* a = e.StartVertex();
        const SolverVertex* b = e.EndVertex();
        const double ra = std::hypot(a->x, a->y);
        const double rb = std::hypot(b->x, b->y);
        // The edges are recognised by the radius of their end vertices, because the mesher may
        // have split the two original arcs of a circle into more. The tolerance allows for rounded
        // coordinates.
        const auto near = [](double r, double want) { return std::abs(r - want) < 1e-5; };
        // This case must come first. An edge on the circle of radius 1 would also meet the
        // condition of the next branch, which expects an inactive edge.
        if ((near(ra, 1) && near(rb, 1)) || (near(ra, 2) && near(rb, 2))) {
            ++onCircles;
            EXPECT_NE(e.flags & EdgeFlags::kActive, 0);
        } else if (ra < 1 + 1e-5 && rb < 1 + 1e-5) {
            ++inside;
            EXPECT_EQ(e.flags & EdgeFlags::kActive, 0);
        }
    }
    // Two circles of two arcs each give at least four edges, more if the mesher split them.
    EXPECT_GE(onCircles, 4);
    EXPECT_GE(inside, 1);
}

// Edits the saved bytes in two steps: first the usage bits of "P" are cleared while a vertex still
// refers to the label, which must be refused, and then that reference is removed as well, which
// must be accepted without data for "P".
TEST_F(SolverInputTest, ALabelWithoutKindBitsNeedsNoData) {
    ModelBuilder m = TwoSquares();
    m.Mesh();
    std::vector<uint8_t> bytes = m.Save();
    ModelSpace::ModelFileHeader header;
    {
        CMemFile file;
        file.Attach(bytes);
        header.Read(file);
    }
    // Clear the usage bits of label "P" in the file; its data are removed too.
    int label = -1;
    for (int i = 0; i < header.labelCount; ++i) {
        // A label entry takes 18 bytes, two bytes of usage bits followed by the name. Entry 3 thus
        // starts 54 bytes after the label offset, and its name at 56.
        const std::size_t at = header.labelOffset + 18u * static_cast<std::size_t>(i);
        // The zero after the letter makes sure that the whole name is "P" and not a longer name
        // beginning with it.
        if (bytes[at + 2] == 'P' && bytes[at + 3] == 0) {
            bytes[at] = bytes[at + 1] = 0;
            label = i;
        }
    }
    ASSERT_GE(label, 0);
    DataSet data = TwoSquaresData();
    // With its data gone, "P" would fail the load if the solver still asked for it. That makes the
    // success at the end meaningful.
    data.docs[0]->GetLabelList(2)->RemoveByName("P");
    {
        // While a vertex still names it, the cleared bits are damage: the
        // file is refused rather than solved without the vertex's data.
        Solver s(SetupFor(0, data));
        EXPECT_THROW(ReadAll(s, bytes), CArchiveException);
    }
    // The vertex no longer names it: a label without bits needs no data.
    ASSERT_FALSE(header.wide);
    // The node records follow the header, its extension and the narrow edge records. The narrow
    // sizes hold because the header was just checked not to be wide.
    const std::size_t vertices = header.Size() + header.extensionLength +
                                 std::size_t{ModelSpace::ModelFileEdgeRecord::kNarrowSize} *
                                     static_cast<std::size_t>(header.edgeCount);
    for (int k = 0; k < header.nodeCount; ++k) {
        const std::size_t at = vertices +
                               std::size_t{ModelSpace::ModelFileNodeRecord::kNarrowSize} *
                                   static_cast<std::size_t>(k) +
                               16;
        // The label index is a 16-bit word, low byte first, at offset 16 of the node record.
        // 0xFFFF, that is -1, stands for no label.
        if (bytes[at] == label && bytes[at + 1] == 0) bytes[at] = bytes[at + 1] = 0xFF;
    }
    Solver s(SetupFor(0, data));
    ASSERT_NO_THROW(ReadAll(s, bytes));
    EXPECT_EQ(s.vertexDataCount, 0);
    for (const SolverVertex& v : s.vertices) EXPECT_EQ(v.vertexData, nullptr);
}

TEST_F(SolverInputTest, LabelsComeFromTheFirstDocumentThatHasThem) {
    ModelBuilder m;
    m.Polygon(Rect(0, 0, 1, 1)).Block(0.5, 0.5, "Cu").Edge(0, 0.5, "Ground").Mesh();
    const std::vector<uint8_t> bytes = m.Save();
    // Describes in which of the two documents "Cu" is defined. The two documents use different
    // values, so the value that arrives shows which of them supplied it.
    struct Row {
        const char* name;
        float inFirst;   // 0: not in document 1
        float inSecond;  // 0: not in document 2
        float expected;  // 0: missing
    };
    const Row rows[] = {
        {"first only", 3, 0, 3},
        {"second only", 0, 2, 2},
        {"both: the first wins", 3, 2, 3},
        {"neither", 0, 0, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        DataSet data(0);
        // "Ground" is defined in each row, so a missing "Cu" is the one thing that can make the
        // load fail.
        data.Add(0, 1, "Ground", Body({Floats(100, {1, 0, 0})}));
        if (row.inFirst != 0) data.Add(0, 0, "Cu", Body({Floats(0, {row.inFirst, row.inFirst})}));
        if (row.inSecond != 0)
            data.Add(1, 0, "Cu", Body({Floats(0, {row.inSecond, row.inSecond})}));
        Solver s(SetupFor(0, data));
        if (row.expected == 0) {
            try {
                ReadAll(s, bytes);
                // Reached only if nothing was thrown; without it, a load that wrongly succeeds
                // would pass unnoticed.
                ADD_FAILURE() << "a missing label must fail";
            } catch (const SolverTextError& e) {
                // Documents without a file: the text says the problem names none.
                EXPECT_EQ(std::string(e.what()),
                          LoadResString(3011) + "Cu. " + LoadResString(3133));
            }
            continue;
        }
        ReadAll(s, bytes);
        ASSERT_EQ(s.blockData.size(), 1u);
        EXPECT_EQ(s.blockData[0].materialX, row.expected);
    }
}

// One scenario of the rejection table: the model, its data, the setup, and
// the failure expected of the whole input phase (CheckSources included).
struct Rejection {
    // With both ids at -1, the row is a model that must be accepted. Such rows stand beside the
    // rejected ones and differ from them in little, to show where the limit lies.
    const char* name;
    std::function<void(ModelBuilder&)> model;
    std::function<void(DataSet&)> data;
    int kind;
    int coordinateClass;
    double outputInterval;
    int messageId;         // expected SolverMessageError id; -1 none
    int textId;            // expected SolverTextError made from this id; -1 none
    const char* textPart;  // a part of that text
};

TEST_F(SolverInputTest, RejectionsGiveTheirMessages) {
    const auto square = [](const char* block) {
        // Captures the label by value: the returned lambda runs after this one has finished, when
        // a captured reference to the parameter would be dangling.
        return [=](ModelBuilder& m) { m.Polygon(Rect(0, 0, 1, 1)).Block(0.5, 0.5, block).Mesh(); };
    };
    // Each row is meant to fail for one reason, so the rest of its model has to be in order. In
    // the first row, "Q" has a source item but no material, which leaves no block active.
    const Rejection rows[] = {
        {"no active block", square("Q"),
         [](DataSet& d) { d.Add(0, 0, "Q", Body({Floats(20, {1})})); }, 0, 0, 0, 3019, -1, nullptr},
        {"block without mesh",
         [](ModelBuilder& m) { m.Polygon(Rect(0, 0, 1, 1)).Block(0.5, 0.5, "Cu"); },
         [](DataSet& d) {
             // The material makes the block active, so its missing mesh matters. This model never
             // calls Mesh(), and the text must name the label.
             d.Add(0, 0, "Cu", Body({Floats(0, {1, 1})}));
         },
         0, 0, 0, -1, 3018, "Cu"},
        {"no excitation", square("Cu"),
         [](DataSet& d) {
             // A material by itself drives no field: no value is prescribed anywhere, so
             // CheckSources has nothing to start from.
             d.Add(0, 0, "Cu", Body({Floats(0, {1, 1})}));
         },
         0, 0, 0, 3041, -1, nullptr},
        {"source alone is no excitation", square("Cu"),
         [](DataSet& d) {
             // The source of 4 does not change the outcome. With no prescribed value, the problem
             // is still refused.
             d.Add(0, 0, "Cu", Body({Floats(0, {1, 1}), Floats(20, {4})}));
         },
         0, 0, 0, 3041, -1, nullptr},
        {"transient with capacity is excited", square("Cu"),
         [](DataSet& d) {
             // Heat problem of kind 3 with an output interval of 1: items 31 and 32 give the block
             // a heat capacity, and that is accepted as an excitation.
             d.Add(0, 0, "Cu", Body({Floats(0, {1, 1}), Floats(31, {2}), Floats(32, {3})}));
         },
         3, 0, 1, -1, -1, nullptr},
        {"steady with capacity is not", square("Cu"),
         [](DataSet& d) {
             // The same data as in the row before, but in the steady kind 2 without an output
             // interval. The capacity does not count there, so the message about missing
             // excitation returns.
             d.Add(0, 0, "Cu", Body({Floats(0, {1, 1}), Floats(31, {2}), Floats(32, {3})}));
         },
         2, 0, 0, 3041, -1, nullptr},
        {"convection excites",
         [](ModelBuilder& m) {
             m.Polygon(Rect(0, 0, 1, 1)).Block(0.5, 0.5, "Cu").Edge(0.5, 0, "Air").Mesh();
         },
         [](DataSet& d) {
             d.Add(0, 0, "Cu", Body({Floats(0, {1, 1})}));
             // Convection on one side is enough. The third number is 0, which means no radiation;
             // a later table shows a non-zero value there being refused.
             d.Add(0, 1, "Air", Body({Floats(120, {20, 5, 0})}));
         },
         2, 0, 0, -1, -1, nullptr},
        {"fixed end of a floating edge, heat",
         [](ModelBuilder& m) {
             // (0, 0) is the lower end of the side whose midpoint is (0, 0.5). The vertex would
             // thus be fixed by itself and at the same time belong to a floating edge, which the
             // heat kind refuses.
             m.Polygon(Rect(0, 0, 1, 1))
                 .Block(0.5, 0.5, "Cu")
                 .Edge(0, 0.5, "Float")
                 .Vertex(0, 0, "Fix")
                 .Mesh();
         },
         [](DataSet& d) {
             d.Add(0, 0, "Cu", Body({Floats(0, {1, 1})}));
             d.Add(0, 1, "Float", Body({Bare(140)}));
             d.Add(0, 2, "Fix", Body({Floats(200, {1})}));
         },
         2, 0, 0, 3022, -1, nullptr},
        {"negative radius",
         [](ModelBuilder& m) { m.Polygon(Rect(0, -1, 1, 1)).Block(0.5, 0.5, "Cu").Mesh(); },
         [](DataSet& d) {
             // In the axisymmetric class the y coordinate is the radius, and this rectangle
             // reaches down to y = -1. The model has no excitation either, yet the message about
             // the radius is the one that must come.
             d.Add(0, 0, "Cu", Body({Floats(0, {1, 1})}));
         },
         0, 1, 0, 3017, -1, nullptr},
        {"plane problem below the axis is fine",
         [](ModelBuilder& m) {
             // The same rectangle in the plane class, where y = -1 is an ordinary coordinate. The
             // fixed vertex supplies an excitation, which lets the row get through CheckSources.
             m.Polygon(Rect(0, -1, 1, 1)).Block(0.5, 0.5, "Cu").Vertex(0, -1, "Fix").Mesh();
         },
         [](DataSet& d) {
             d.Add(0, 0, "Cu", Body({Floats(0, {1, 1})}));
             d.Add(0, 2, "Fix", Body({Floats(200, {1})}));
         },
         0, 0, 0, -1, -1, nullptr},
        {"radius-divided source on the axis",
         [](ModelBuilder& m) {
             // The lower side lies on y = 0, where the radius is 0 and a source divided by the
             // radius has no finite value.
             m.Polygon(Rect(0, 0, 1, 1)).Block(0.5, 0.5, "Cu").Vertex(1, 1, "Fix").Mesh();
         },
         [](DataSet& d) {
             // Kind 4 is the bit for a source that goes by the radius; the decoding table below
             // shows it becoming kSourceByRadius in the axisymmetric class.
             d.Add(0, 0, "Cu", Body({Floats(0, {1, 1}), Conductor(4, 2)}));
             d.Add(0, 2, "Fix", Body({Floats(200, {1})}));
         },
         1, 1, 0, -1, 3043, nullptr},
        {"radius-divided source off the axis",
         [](ModelBuilder& m) {
             // The same square moved up by one. Its smallest radius is 1, so the division is
             // possible at each point.
             m.Polygon(Rect(0, 1, 1, 2)).Block(0.5, 1.5, "Cu").Vertex(1, 1, "Fix").Mesh();
         },
         [](DataSet& d) {
             d.Add(0, 0, "Cu", Body({Floats(0, {1, 1}), Conductor(4, 2)}));
             d.Add(0, 2, "Fix", Body({Floats(200, {1})}));
         },
         1, 1, 0, -1, -1, nullptr},
    };
    for (const Rejection& row : rows) {
        SCOPED_TRACE(row.name);
        ModelBuilder m;
        row.model(m);
        const std::vector<uint8_t> bytes = m.Save();
        DataSet data(row.kind);
        row.data(data);
        SolverSetup setup = SetupFor(row.kind, data);
        setup.coordinateClass = row.coordinateClass;
        setup.outputInterval = row.outputInterval;
        Solver s(setup);
        // These starting values match a row that expects no failure, so an accepted model needs no
        // special case below.
        int message = -1;
        std::string text;
        try {
            ReadAll(s, bytes);
            // Inside the same try block, because some rows pass the input phase and fail only
            // here.
            s.CheckSources();
        } catch (const SolverMessageError& e) {
            message = e.id;
        } catch (const SolverTextError& e) {
            text = e.what();
        }
        // The id and the text are checked in each row, so a failure reported through the wrong one
        // of the two exception types is caught too.
        EXPECT_EQ(message, row.messageId);
        if (row.textId == -1) {
            EXPECT_EQ(text, "");
        } else {
            ASSERT_FALSE(text.empty());
            if (row.textPart != nullptr) {
                EXPECT_NE(text.find(row.textPart), std::string::npos) << text;
            }
            // Compares the complete text and not just the part searched for above. A row without a
            // text part is formatted with an empty argument.
            EXPECT_EQ(text, FormatResString(static_cast<unsigned>(row.textId),
                                            {row.textPart ? row.textPart : ""}));
        }
    }
}

// Feeds one block body per row through the input phase and checks the flags and numbers it leaves.
// The same items can mean different things depending on the problem kind, the coordinate class and
// whether the problem is transient.
TEST_F(SolverInputTest, BlockDataDecodingByCode) {
    struct Row {
        const char* name;
        LabelBody body;
        int kind;
        int coordinateClass;
        double outputInterval;
        uint16_t flags;
        float conductivity;
        float capacityFactor;
        // Rows that leave this out expect a capacity of 0.
        float capacity = 0;
    };
    // Items 31 = 2 and 32 = 7 arrive as capacity 2 and factor 7, while the older item 30 = 450
    // arrives as factor 450 and capacity 1. A total current counts as prescribed only when the
    // problem is transient and the block conducts. Conductor kind 7 is 1 + 2 + 4: total current,
    // series and by radius, and the last is dropped in the plane class.
    const Row rows[] = {
        {"material and polar axes", Body({Floats(1, {1, 2})}), 0, 0, 0,
         BlockDataFlags::kMaterial | BlockDataFlags::kPolarAxes, 0, 0},
        {"transient magnetics: the conductivity is the capacity, factor 1",
         Body({Floats(0, {1, 1}), Floats(50, {3})}), 7, 0, 1, BlockDataFlags::kMaterial, 3, 1},
        {"the conductivity is ignored in magnetostatics",
         Body({Floats(0, {1, 1}), Floats(50, {3})}), 1, 0, 0, BlockDataFlags::kMaterial, 0, 0},
        {"heat: specific heat and density",
         Body({Floats(0, {1, 1}), Floats(31, {2}), Floats(32, {7})}), 3, 0, 1,
         BlockDataFlags::kMaterial, 0, 7, 2},
        {"magnet", Body({Floats(0, {1, 1}), Floats(40, {5, 6})}), 1, 0, 0,
         BlockDataFlags::kMaterial | BlockDataFlags::kMagnet, 0, 0},
        {"total current, steady: not prescribed",
         Body({Floats(0, {1, 1}), Floats(60, {2}), Floats(50, {1})}), 7, 0, 0,
         BlockDataFlags::kMaterial | BlockDataFlags::kTotalCurrent | BlockDataFlags::kSource, 1, 1},
        {"total current, transient: prescribed",
         Body({Floats(0, {1, 1}), Floats(60, {2}), Floats(50, {1})}), 7, 0, 1,
         BlockDataFlags::kMaterial | BlockDataFlags::kTotalCurrent | BlockDataFlags::kSource |
             BlockDataFlags::kPrescribedCurrent,
         1, 1},
        {"total current without conductivity: not prescribed",
         Body({Floats(0, {1, 1}), Floats(60, {2})}), 7, 0, 1,
         BlockDataFlags::kMaterial | BlockDataFlags::kTotalCurrent | BlockDataFlags::kSource, 0, 0},
        {"conductor kind bits, plane: radius bit dropped",
         Body({Floats(0, {1, 1}), Conductor(7, 1)}), 7, 0, 0,
         BlockDataFlags::kMaterial | BlockDataFlags::kSource | BlockDataFlags::kTotalCurrent |
             BlockDataFlags::kSeriesConductor,
         0, 0},
        {"conductor kind bits, axisymmetric", Body({Floats(0, {1, 1}), Conductor(7, 1)}), 7, 1, 0,
         BlockDataFlags::kMaterial | BlockDataFlags::kSource | BlockDataFlags::kTotalCurrent |
             BlockDataFlags::kSeriesConductor | BlockDataFlags::kSourceByRadius,
         0, 0},
        {"older capacity item: specific heat with density 1",
         Body({Floats(0, {1, 1}), Floats(30, {450})}), 3, 0, 1, BlockDataFlags::kMaterial, 0, 450,
         1},
        {"extra record left at zero", Body({Floats(0, {1, 1}), Floats(220, {0, 5, 6, 7})}), 1, 0, 0,
         BlockDataFlags::kMaterial, 0, 0},
    };
    // Off the axis, so that the axisymmetric rows may carry any source.
    ModelBuilder m;
    m.Polygon(Rect(0, 1, 1, 2)).Block(0.5, 1.5, "Cu").Edge(0, 1.5, "G").Mesh();
    const std::vector<uint8_t> bytes = m.Save();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        DataSet data(row.kind);
        data.Add(0, 0, "Cu", row.body);
        // "G" is used in the model, so it needs data; without them the load would stop at the
        // missing label before the block could be looked at.
        data.Add(0, 1, "G", Body({Floats(100, {0, 0, 0})}));
        SolverSetup setup = SetupFor(row.kind, data);
        setup.coordinateClass = row.coordinateClass;
        setup.outputInterval = row.outputInterval;
        Solver s(setup);
        ReadAll(s, bytes);
        ASSERT_EQ(s.blockData.size(), 1u);
        // The full flag word is compared, so a flag set by mistake fails the row just as a missing
        // one does.
        EXPECT_EQ(s.blockData[0].flags, row.flags);
        EXPECT_EQ(s.blockData[0].conductivity, row.conductivity);
        EXPECT_EQ(s.blockData[0].capacityFactor, row.capacityFactor);
        EXPECT_EQ(s.blockData[0].capacity, row.capacity);
    }
}

// A material curve entered as the curve editor enters it (point by point)
// and saved with its label is solved as the editor draws it: the solver's
// reading of the saved label gives exactly the editor's value at every
// argument (mid-segment, at the points, below the first and beyond the
// last point), and so does the editor's own curve read back from the file.
TEST(SolverInputCurves, MaterialCurvesAreSolvedAsTheCurveEditorDrawsThem) {
    // Copper: k(T) in W/(m K) falling, the specific heat in J/(kg K) rising.
    HTAreaBody copper;
    copper.nonlinearConductivity = 1;
    for (const auto& [t, k] :
         {std::pair{200.0, 413.0}, {300.0, 401.0}, {400.0, 393.0}, {600.0, 379.0}, {800.0, 366.0}})
        copper.conductivityCurve.SetPoint(t, k);
    copper.nonlinearSpecificHeat = 1;
    for (const auto& [t, c] : {std::pair{300.0, 385.0}, {500.0, 408.0}, {800.0, 433.0}})
        copper.specificHeatCurve.SetPoint(t, c);
    copper.density = 8960;
    // The same conductivity as an older version stored it: its last
    // segment dips below 366 and its end climbs. A file keeps its
    // coefficients; reading must not recompute them.
    HTAreaBody older;
    // This curve is built from finished nodes, since SetPoint would not give the stored slopes
    // that the test is about.
    older.nonlinearConductivity = 1;
    {
        // Each line holds an argument, its value and the slope there. The last slope, 366 / 800 =
        // 0.4575, is positive although the values are falling, and this is what bends the last
        // segment.
        const double nodes[][3] = {{200, 413, -0.135},
                                   {300, 401, -0.09},
                                   {400, 393, -0.074},
                                   {600, 379, -0.067},
                                   {800, 366, 366.0 / 800}};
        for (std::size_t i = 0; i < std::size(nodes); ++i) {
            SplineMisc::splineNode node{static_cast<float>(nodes[i][0]),
                                        static_cast<float>(nodes[i][1]),
                                        static_cast<float>(nodes[i][2]), 0, 0};
            if (i + 1 < std::size(nodes)) {  // the cubic of the two end slopes
                // Finds c and d so that y + b*t + c*t^2 + d*t^3 meets the next node in value and
                // slope. For the first segment h = 100 and the chord is -0.12, so c = (-0.36 +
                // 0.27 + 0.09) / 100 = 0 and d = 0.015 / 10000 = 1.5e-6. At t = 100 that gives 413
                // - 13.5 + 1.5 = 401, the next value. The last node has no segment after it and
                // keeps zeros.
                const double h = nodes[i + 1][0] - nodes[i][0];
                const double chord = (nodes[i + 1][1] - nodes[i][1]) / h;
                node.c = static_cast<float>((3 * chord - 2 * nodes[i][2] - nodes[i + 1][2]) / h);
                node.d = static_cast<float>((nodes[i][2] + nodes[i + 1][2] - 2 * chord) / (h * h));
            }
            // AppendNode takes the coefficients as they are. If a node were refused, the curve
            // would be incomplete and the later comparisons would mean little, so the test stops
            // here.
            ASSERT_TRUE(older.conductivityCurve.AppendNode(node));
        }
    }
    // Soft iron, H (A/m) over B (T), the origin first.
    MSAreaBody iron;
    iron.nonlinear = 1;
    for (const auto& [b, h] : {std::pair{0.0, 0.0},
                               {0.5, 100.0},
                               {1.0, 300.0},
                               {1.4, 1000.0},
                               {1.7, 5000.0},
                               {1.95, 20000.0}})
        iron.curve.SetPoint(b, h);
    // A curve that starts above the origin, as an automation client may set
    // it: below its first point the editor draws the first point's line.
    MSAreaBody ironFromAbove;
    ironFromAbove.nonlinear = 1;
    for (const auto& [b, h] : {std::pair{0.4, 90.0}, {1.0, 300.0}, {1.4, 1000.0}, {1.7, 5000.0}})
        ironFromAbove.curve.SetPoint(b, h);

    // Both labels through the data file's record writer and reader.
    CMemFile file;
    // One item is reused for the four labels, with name and body set anew before each write. The
    // records are read back in the order in which they were written.
    DataEditor::Item written;
    written.name = "Cu";
    copper.Encode(written);
    WriteLabelRecord(written, file);
    written.name = "Cu older";
    older.Encode(written);
    WriteLabelRecord(written, file);
    written.name = "Fe";
    iron.Encode(written);
    WriteLabelRecord(written, file);
    written.name = "Fe above";
    ironFromAbove.Encode(written);
    WriteLabelRecord(written, file);
    // Writing leaves the position at the end of the file; reading has to start from the first
    // record.
    file.SeekToBegin();
    // The references returned below refer to items held by this list, so the list must outlive
    // their last use and must not move items while later records are added.
    DataEditor::ItemList list(0);
    const DataEditor::Item& copperLabel = ReadLabelRecord(list, file);
    const DataEditor::Item& olderLabel = ReadLabelRecord(list, file);
    const DataEditor::Item& ironLabel = ReadLabelRecord(list, file);
    const DataEditor::Item& ironFromAboveLabel = ReadLabelRecord(list, file);
    HTAreaBody copperRead;
    copperRead.Decode(copperLabel);
    HTAreaBody olderRead;
    olderRead.Decode(olderLabel);
    MSAreaBody ironRead;
    ironRead.Decode(ironLabel);
    MSAreaBody ironFromAboveRead;
    ironFromAboveRead.Decode(ironFromAboveLabel);

    BlockData heat;
    // Decodes the label as it was read back from the file, not the body that was edited, so that
    // writing, reading and the solver's decoding are all covered. Kind 3 is transient heat; the
    // magnetic curves below use kind 1.
    DecodeBlockData(heat, copperLabel, 3, true);
    ASSERT_NE(heat.flags & BlockDataFlags::kMaterialCurve, 0);
    ASSERT_NE(heat.flags & BlockDataFlags::kCapacityCurve, 0);
    BlockData heatOlder;
    DecodeBlockData(heatOlder, olderLabel, 3, true);
    BlockData magnetic;
    DecodeBlockData(magnetic, ironLabel, 1, true);
    ASSERT_NE(magnetic.flags & BlockDataFlags::kMaterialCurve, 0);
    BlockData magneticFromAbove;
    DecodeBlockData(magneticFromAbove, ironFromAboveLabel, 1, true);

    // Arguments at a quarter, a half and three quarters of every segment, at
    // every point, and beyond both ends.
    const auto arguments = [](const LabelCurve& curve) {
        // For points at 300, 500 and 800 the span is 500. The arguments are then 50 and 250 before
        // the curve, 300, 350, 400, 450, 500, 575, 650, 725 and 800 on it, and 850 and 1050 after
        // it.
        std::vector<double> xs;
        const double first = curve.At(0).x;
        const double last = curve.At(curve.Count() - 1).x;
        for (double f : {0.5, 0.1}) xs.push_back(first - f * (last - first));
        for (int i = 0; i < curve.Count(); ++i) {
            const double x0 = curve.At(i).x;
            xs.push_back(x0);
            if (i + 1 == curve.Count()) break;
            const double x1 = curve.At(i + 1).x;
            for (double f : {0.25, 0.5, 0.75}) xs.push_back(x0 + f * (x1 - x0));
        }
        for (double f : {0.1, 0.5}) xs.push_back(last + f * (last - first));
        return xs;
    };
    // Holds references to the curves, and the lambdas below capture the decoded data by reference.
    // Both live in this test body, so the table must not be used outside it.
    struct Row {
        const char* name;
        const LabelCurve& edited;
        const LabelCurve& reloaded;
        std::function<double(double)> solved;
        bool magnitude;  // the argument is a length: only x > 0 is asked
        // Scaled by the value below. A tolerance of 0 asks for exactly the editor's number.
        double tolerance;
    } rows[] = {
        {"conductivity", copper.conductivityCurve, copperRead.conductivityCurve,
         [&](double x) {
             double value = 0, slope = 0;
             heat.materialCurve.ValueAndSlope(x, value, slope);
             return value;
         },
         false, 0},
        {"specific heat", copper.specificHeatCurve, copperRead.specificHeatCurve,
         [&](double x) {
             double value = 0, slope = 0;
             // The slope is required by the call and ignored here; the value alone is compared.
             heat.capacityCurve.ValueAndNonPositiveSlope(x, value, slope);
             return value;
         },
         false, 0},
        {"conductivity stored by an older version", older.conductivityCurve,
         olderRead.conductivityCurve,
         [&](double x) {
             double value = 0, slope = 0;
             heatOlder.materialCurve.ValueAndSlope(x, value, slope);
             return value;
         },
         false, 0},
        // The magnetic solve asks for H(B)/B at B², which must be the
        // editor's H over B (up to the rounding of the division).
        {"B-H curve", iron.curve, ironRead.curve,
         [&](double b) {
             // Passes B squared and multiplies the returned H/B by B to get H again. At B = 0.5,
             // where H is 100, the argument is 0.25, the ratio 200, and 200 * 0.5 = 100.
             double ratio = 0, derivative = 0;
             magnetic.materialCurve.ValueAndSlopeOfSquare(b * b, ratio, derivative);
             return ratio * b;
         },
         true, 1e-12},
        {"B-H curve from above the origin", ironFromAbove.curve, ironFromAboveRead.curve,
         [&](double b) {
             double ratio = 0, derivative = 0;
             // With points from 0.4 to 1.7 the span is 1.3, so one argument below the first point
             // remains positive: 0.4 - 0.13 = 0.27. That is where the line of the first point is
             // checked.
             magneticFromAbove.materialCurve.ValueAndSlopeOfSquare(b * b, ratio, derivative);
             return ratio * b;
         },
         true, 1e-12},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        for (double x : arguments(row.edited)) {
            // Leaves out zero and the negative arguments. B squared loses the sign, and at 0 the
            // ratio H/B cannot be formed by a division.
            if (row.magnitude && !(x > 0)) continue;
            SCOPED_TRACE(x);
            const double drawn = row.edited.Value(x);
            EXPECT_EQ(row.reloaded.Value(x), drawn);
            // The tolerance grows with the value but never falls below its base: 1e-12 for values
            // up to 1, and 2e-8 where H is 20000.
            EXPECT_NEAR(row.solved(x), drawn, row.tolerance * std::max(1.0, std::fabs(drawn)));
        }
    }
    // The older curve was read as stored, dip and all: the editor shows
    // what will be solved until the user changes a point.
    EXPECT_LT(olderRead.conductivityCurve.Value(750), 366);
    // Beyond 800 the stored curve goes on from its positive end slope, so it rises above the last
    // value of 366. Recomputed coefficients would have lost this.
    EXPECT_GT(olderRead.conductivityCurve.Value(900), 366);
    // The solver's conductivity of copper falls throughout, as its points do.
    double previous = heat.materialCurve.Value(200);
    // Steps through the points in single degrees and on to 1000, past the last point at 800, so
    // the extension beyond the curve is covered as well. Equal neighbours are allowed.
    for (double t = 201; t <= 1000; t += 1) {
        const double k = heat.materialCurve.Value(t);
        EXPECT_LE(k, previous) << t;
        previous = k;
    }
}

// Conditions no solver of this build can honour fail the input with a text
// that names the condition and its label; an inactive edge's condition
// does not matter.
TEST_F(SolverInputTest, UnbuiltConditionsAreRefused) {
    ModelBuilder m;
    m.Polygon(Rect(0, 0, 1, 1)).Polygon(Rect(1, 0, 2, 1));
    // "Side" is the top of the labelled square and "Far" the right side of the unlabelled one. The
    // same condition can thus be placed where it matters and where it does not.
    m.Block(0.5, 0.5, "Cu").Edge(0, 0.5, "G").Edge(0.5, 1, "Side").Edge(2, 0.5, "Far").Mesh();
    const std::vector<uint8_t> bytes = m.Save();
    // Formats twice: the inner text names the condition and its label, and the outer one says that
    // it is not available. The expected text is built from the resources and not written out here.
    const auto notAvailable = [](unsigned what, const char* name) {
        return FormatResString(ProblemSpace::kIdsNotAvailable, {FormatResString(what, {name})});
    };
    struct Row {
        const char* name;
        int kind;
        bool nonlinear;
        LabelBody block;
        LabelBody side;    // the top edge of the labelled square
        LabelBody far;     // an edge of the unlabelled square
        std::string text;  // empty: accepted
    };
    const LabelBody material = Body({Floats(0, {1, 1})});
    // An edge source of zero, used as a harmless filling for the side that a row is not about.
    const LabelBody plain = Body({Floats(110, {0})});
    // Accepted and refused rows come in near pairs. Code 180 is accepted on either square, and
    // code 120 is refused with a third number of 0.5 but accepted with 0.
    const Row rows[] = {
        {"even-periodic edge (solved by both families)", 0, false, material, Body({Bare(180)}),
         plain, ""},
        {"periodic edge of an inactive area", 0, false, material, plain, Body({Bare(180)}), ""},
        {"radiation in a linear solve", 2, false, material, Body({Floats(130, {300, 5e-8f})}),
         plain, notAvailable(ProblemSpace::kIdsNameRadiation, "Side")},
        {"older combined item with radiation", 2, false, material,
         Body({Floats(120, {300, 10, 0.5f})}), plain,
         notAvailable(ProblemSpace::kIdsNameRadiation, "Side")},
        {"older combined item, convection only", 2, false, material,
         Body({Floats(120, {300, 10, 0})}), plain, ""},
        {"extra record set", 1, false, Body({Floats(0, {1, 1}), Floats(221, {2, 0, 0, 1})}), plain,
         plain, notAvailable(ProblemSpace::kIdsNameExtraRecord, "Cu")},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        DataSet data(row.kind);
        data.Add(0, 0, "Cu", row.block);
        data.Add(0, 1, "G", Body({Floats(100, {0, 0, 0})}));
        data.Add(0, 1, "Side", row.side);
        data.Add(0, 1, "Far", row.far);
        SolverSetup setup = SetupFor(row.kind, data);
        // Each row sets this to false, so radiation is asked for in a linear solve.
        setup.nonlinear = row.nonlinear;
        Solver s(setup);
        // Stays empty when the input is accepted, which is what an empty expected text stands for.
        // An exception of another type is not caught and fails the test.
        std::string text;
        try {
            ReadAll(s, bytes);
        } catch (const SolverTextError& e) {
            text = e.what();
        }
        EXPECT_EQ(text, row.text);
    }
}

// Label data that do not have the size or form their code requires must end in the archive
// exception. In each row one item is wrong and the others are valid, so the failure can be traced
// to it.
TEST_F(SolverInputTest, DamagedLabelItemsFailCleanly) {
    ModelBuilder m;
    m.Polygon(Rect(0, 0, 1, 1)).Block(0.5, 0.5, "Cu").Edge(0, 0.5, "G").Mesh();
    const std::vector<uint8_t> bytes = m.Save();
    struct Row {
        const char* name;
        LabelBody block;
        LabelBody edge;
        // Matters for items that belong to a certain kind: the magnet row needs kind 1, the
        // conductivity row kind 7 and the convection row kind 2 for their items to be decoded at
        // all.
        int kind = 0;  // the problem kind whose labels hold the items
    };
    // A curve item (both curve bits) with a valid two-point curve.
    LabelBody curve;
    {
        // A zeroed header whose first byte is the point count, followed by two points of five
        // floats. With slope 1 at (0, 0) and at (1, 1) the curve is the line y = x, so its content
        // gives no reason to refuse it.
        std::vector<uint8_t> payload(kCurveHeaderSize + 2 * kCurvePointSize, 0);
        payload[0] = 2;
        const float points[2][5] = {{0, 0, 1, 0, 0}, {1, 1, 1, 0, 0}};
        for (int p = 0; p < 2; ++p)
            std::memcpy(payload.data() + kCurveHeaderSize + p * kCurvePointSize, points[p], 20);
        AppendItem(curve, payload.data(), payload.size(),
                   static_cast<uint16_t>(0 | ItemFlags::kCurve));
    }
    // The same curve under another code word.
    const auto recoded = [&curve](uint16_t codeWord) {
        // Bytes 2 and 3 of an item hold its code word, low byte first, after the two bytes of its
        // length. This works because the body copied here starts with the curve item and has no
        // other.
        LabelBody body = curve;
        body[2] = static_cast<uint8_t>(codeWord);
        body[3] = static_cast<uint8_t>(codeWord >> 8);
        return body;
    };
    LabelBody curveBit14 = recoded(0 | ItemFlags::kCurveInUse);
    // A valid material comes first and the source curve after it, so that the block is in order up
    // to the item being tested.
    LabelBody withSourceCurve = Body({Floats(0, {1, 1})});
    const LabelBody sourceCurve = recoded(20 | ItemFlags::kCurve);
    withSourceCurve.insert(withSourceCurve.end(), sourceCurve.begin(), sourceCurve.end());
    // In the last row the length word says 20 while the whole body has six bytes, so reading the
    // item as declared would run past the end.
    const Row rows[] = {
        {"material of one float", Body({Floats(0, {1})}), Body({Floats(100, {0, 0, 0})})},
        {"magnet of one float", Body({Floats(0, {1, 1}), Floats(40, {1})}),
         Body({Floats(100, {0, 0, 0})}), 1},
        {"conductivity without payload", Body({Floats(0, {1, 1}), Raw(50, {})}),
         Body({Floats(100, {0, 0, 0})}), 7},
        {"prescribed value of two bytes", Body({Floats(0, {1, 1})}), Body({Raw(100, {1, 2})})},
        {"convection of two floats", Body({Floats(0, {1, 1})}), Body({Floats(120, {1, 2})}), 2},
        {"material curve in a linear solve", curve, Body({Floats(100, {0, 0, 0})})},
        {"curve marked by bit 14 alone", curveBit14, Body({Floats(100, {0, 0, 0})})},
        {"source curve in a linear solve", withSourceCurve, Body({Floats(100, {0, 0, 0})})},
        {"prescribed edge value given by a curve", Body({Floats(0, {1, 1})}),
         recoded(100 | ItemFlags::kCurve)},
        {"surface source given by a curve", Body({Floats(0, {1, 1})}),
         recoded(110 | ItemFlags::kCurve)},
        {"item length beyond the body", LabelBody{20, 0, 0, 0, 1, 2},
         Body({Floats(100, {0, 0, 0})})},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        DataSet data(row.kind);
        data.Add(0, 0, "Cu", row.block);
        data.Add(0, 1, "G", row.edge);
        Solver s(SetupFor(row.kind, data));
        EXPECT_THROW(ReadAll(s, bytes), CArchiveException);
    }
}

// Checks how many conductor records are made and which blocks point to them. A total current makes
// one conductor of the three coil blocks, while a series connection gives each block its own.
TEST_F(SolverInputTest, ConductorRecords) {
    // Three squares in a row, all of label "Coil"; one more of "Iron".
    ModelBuilder m;
    m.Polygon(Rect(0, 0, 1, 1))
        .Polygon(Rect(1, 0, 2, 1))
        .Polygon(Rect(2, 0, 3, 1))
        .Polygon(Rect(3, 0, 4, 1));
    m.Block(0.5, 0.5, "Coil")
        .Block(1.5, 0.5, "Coil")
        .Block(2.5, 0.5, "Coil")
        .Block(3.5, 0.5, "Iron");
    m.Edge(0, 0.5, "G").Mesh();
    const std::vector<uint8_t> bytes = m.Save();
    struct Row {
        const char* name;
        LabelBody coil;
        double outputInterval;
        int records;
        uint16_t recordFlags;
        bool shared;  // the coil blocks share one record
    };
    // Item 60 leads to one shared record, marked as prescribed only in the transient row.
    // Conductor kind 2 leads to three records; without a conductivity they are still created but
    // carry no flag. A plain source, item 20, creates none.
    const Row rows[] = {
        {"one conductor of all blocks, steady",
         Body({Floats(0, {1, 1}), Floats(60, {8}), Floats(50, {2})}), 0, 1, 0, true},
        {"one conductor, transient: prescribed",
         Body({Floats(0, {1, 1}), Floats(60, {8}), Floats(50, {2})}), 1, 1,
         ConductorRecord::kPrescribed, true},
        {"blocks in series", Body({Floats(0, {1, 1}), Conductor(2, 8), Floats(50, {2})}), 0, 3,
         ConductorRecord::kSeries, false},
        {"series without conductivity: inactive records",
         Body({Floats(0, {1, 1}), Conductor(2, 8)}), 0, 3, 0, false},
        {"no conductor", Body({Floats(0, {1, 1}), Floats(20, {8})}), 0, 0, 0, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        DataSet data(7);
        data.Add(0, 0, "Coil", row.coil);
        data.Add(0, 0, "Iron", Body({Floats(0, {1, 1})}));
        data.Add(0, 1, "G", Body({Floats(100, {0, 0, 0})}));
        SolverSetup setup = SetupFor(7, data);
        setup.outputInterval = row.outputInterval;
        Solver s(setup);
        ReadAll(s, bytes);
        // The stored count and the size of the container must agree with each other as well as
        // with the table.
        ASSERT_EQ(s.conductorCount, row.records);
        ASSERT_EQ(s.conductors.size(), static_cast<std::size_t>(row.records));
        std::vector<const ConductorRecord*> coilRecords;
        for (int i = 0; i < s.blockCount; ++i) {
            const SolverBlock& b = s.Block(i);
            if (b.blockData == nullptr) continue;
            // "Iron" has a material but no source, so it must stay without a conductor while its
            // neighbours have one.
            if (std::string(b.blockData->name) == "Iron") {
                EXPECT_EQ(b.conductor, nullptr);
                continue;
            }
            if (row.records == 0) {
                EXPECT_EQ(b.conductor, nullptr);
                continue;
            }
            // The pieces are checked against their block and then left out of the list, so the
            // list holds exactly one entry per drawn coil square.
            if (b.outer != nullptr) {
                // A piece of a block carries its block's conductor.
                EXPECT_EQ(b.conductor, b.outer->conductor);
                continue;
            }
            ASSERT_NE(b.conductor, nullptr);
            EXPECT_EQ(b.conductor->label, b.blockData);
            EXPECT_EQ(b.conductor->flags, row.recordFlags);
            // Each record holds the full 8 of the label, also when there are three records; the
            // current is not divided among them.
            EXPECT_EQ(b.conductor->sourceCurrent, 8.0);
            coilRecords.push_back(b.conductor);
        }
        if (row.records == 0) continue;
        ASSERT_EQ(coilRecords.size(), 3u);
        const bool shared = coilRecords[0] == coilRecords[1] && coilRecords[1] == coilRecords[2];
        EXPECT_EQ(shared, row.shared);
        // Compares all three pairs, because "not shared" alone would also be true if just one of
        // the records differed.
        if (!row.shared) {
            EXPECT_NE(coilRecords[0], coilRecords[1]);
            EXPECT_NE(coilRecords[1], coilRecords[2]);
            EXPECT_NE(coilRecords[0], coilRecords[2]);
        }
    }
}

// Damaged model files: every one fails with the file or archive exception,
// never a crash, a read out of bounds or an endless walk.
TEST_F(SolverInputTest, DamagedModelFilesFailCleanly) {
    ModelBuilder m = TwoSquares();
    m.Mesh();
    const std::vector<uint8_t> good = m.Save();
    ModelSpace::ModelFileHeader header;
    {
        CMemFile file;
        file.Attach(good);
        header.Read(file);
    }
    ASSERT_FALSE(header.wide);
    // Start offsets of the edge, node and area records, which follow each other in the file. They
    // use the narrow record sizes, hence the check that the header is not wide.
    const std::size_t edges = ModelSpace::ModelFile::kNarrowHeaderSize;
    const std::size_t nodes =
        edges + ModelSpace::ModelFileEdgeRecord::kNarrowSize * header.edgeCount;
    const std::size_t areas =
        nodes + ModelSpace::ModelFileNodeRecord::kNarrowSize * header.nodeCount;
    // Overwrites a 16-bit field, low byte first, and drops the higher bits. 0xFFFE is read back as
    // -2 and 0xFFFF as -1.
    const auto put16 = [](std::vector<uint8_t>& b, std::size_t at, int value) {
        b[at] = static_cast<uint8_t>(value);
        b[at + 1] = static_cast<uint8_t>(value >> 8);
    };
    // Field offsets inside the narrow records.
    constexpr std::size_t kEdgeNext0 = 18, kEdgeNext1 = 20, kEdgeLabel = 16, kEdgeInner = 14;
    // These offsets repeat the layout of the file's records. If that layout changes they must
    // change with it, or the damage would land in another field and the rows would test something
    // else.
    constexpr std::size_t kNodeRing = 10, kAreaBoundary = 6, kAreaContour = 10, kAreaParent = 8;
    // The edge whose ring link 0 names another tip (a ring of two or more).
    std::size_t ringEdge = 0;
    // Edge e owns the tips 2e and 2e + 1. If the link of tip 2e names itself, the tip is alone in
    // its ring; for edge 3 that would be the value 6. Cutting or redirecting a link shows only in
    // a longer ring, so the first such edge is taken.
    for (int e = 0; e < header.edgeCount; ++e) {
        const std::size_t at = edges + e * ModelSpace::ModelFileEdgeRecord::kNarrowSize;
        const int next = good[at + kEdgeNext0] | (good[at + kEdgeNext0 + 1] << 8);
        if (next != 2 * e) {
            ringEdge = at;
            break;
        }
    }
    // 0 can serve as "not found" because the edge records start after the header, never at offset
    // 0.
    ASSERT_NE(ringEdge, 0u);
    int meshedArea = -1;
    for (int a = 0; a < header.areaCount && meshedArea < 0; ++a) {
        const std::size_t at = areas + a * ModelSpace::ModelFileAreaRecord::kNarrowSize;
        if (good[at] & ModelSpace::ModelFile::kAreaMesh) meshedArea = a;
    }
    ASSERT_GE(meshedArea, 0);
    const std::size_t area = areas + meshedArea * ModelSpace::ModelFileAreaRecord::kNarrowSize;

    // No row expects "message". It stands for any outcome other than the two expected exceptions,
    // so that such an outcome cannot match a row.
    enum class Fails { endOfFile, badIndex, message };
    struct Row {
        const char* name;
        std::function<void(std::vector<uint8_t>&)> damage;
        Fails expected;
    };
    // The damage follows the order of the file: cut ends, counts, then references and totals. A
    // count of 30000 edges asks for far more bytes than the file has, so it ends as a short read
    // and not as a bad index.
    const Row rows[] = {
        {"cut in the header", [](std::vector<uint8_t>& b) { b.resize(30); }, Fails::endOfFile},
        {"cut in the edge records", [&](std::vector<uint8_t>& b) { b.resize(edges + 10); },
         Fails::endOfFile},
        {"cut in the area records", [&](std::vector<uint8_t>& b) { b.resize(area + 3); },
         Fails::endOfFile},
        {"cut in the labels", [&](std::vector<uint8_t>& b) { b.resize(header.labelOffset + 20); },
         Fails::endOfFile},
        {"edge count far beyond the file", [&](std::vector<uint8_t>& b) { put16(b, 12, 30000); },
         Fails::endOfFile},
        {"tip reference beyond the tips",
         [&](std::vector<uint8_t>& b) {
             // The valid tips are 0 to 2 * edgeCount - 1, so this number is past the last one.
             put16(b, ringEdge + kEdgeNext0, 2 * header.edgeCount + 3);
         },
         Fails::badIndex},
        {"negative tip reference",
         [&](std::vector<uint8_t>& b) { put16(b, ringEdge + kEdgeNext1, 0xFFFE); },
         Fails::badIndex},
        {"ring link that loops on itself",
         [&](std::vector<uint8_t>& b) {
             const int e = static_cast<int>((ringEdge - edges) /
                                            ModelSpace::ModelFileEdgeRecord::kNarrowSize);
             // The tip now closes a ring of its own although other tips belong to the same vertex,
             // so the ring no longer holds what it should.
             put16(b, ringEdge + kEdgeNext0, 2 * e);
         },
         Fails::badIndex},
        {"ring link cut off (-1 inside a ring)",
         [&](std::vector<uint8_t>& b) { put16(b, ringEdge + kEdgeNext0, 0xFFFF); },
         Fails::badIndex},
        {"vertex ring beyond the tips",
         [&](std::vector<uint8_t>& b) { put16(b, nodes + kNodeRing, 999); }, Fails::badIndex},
        {"edge label beyond the labels",
         [&](std::vector<uint8_t>& b) { put16(b, edges + kEdgeLabel, 77); }, Fails::badIndex},
        {"area contour beyond the tips",
         [&](std::vector<uint8_t>& b) { put16(b, area + kAreaContour, 4000); }, Fails::badIndex},
        {"area outer area beyond the areas",
         [&](std::vector<uint8_t>& b) { put16(b, area + kAreaParent, 300); }, Fails::badIndex},
        {"boundary count that misses the loop",
         [&](std::vector<uint8_t>& b) {
             // One more boundary node than the loop of edges really yields. The number itself is
             // plausible, so only counting along the loop can reveal it.
             put16(b, area + kAreaBoundary, b[area + kAreaBoundary] + 1);
         },
         Fails::badIndex},
        {"inner-node count that misses the mesh section",
         [&](std::vector<uint8_t>& b) { put16(b, edges + kEdgeInner, b[edges + kEdgeInner] + 1); },
         Fails::badIndex},
        {"label offset moved",
         [&](std::vector<uint8_t>& b) {
             // Moves the offset back by 18 bytes, the size of one label entry. It still points
             // inside the file, but the mesh section no longer ends where the labels are said to
             // begin.
             const uint32_t offset = header.labelOffset - 18;
             for (int k = 0; k < 4; ++k) b[20 + k] = static_cast<uint8_t>(offset >> (8 * k));
         },
         Fails::badIndex},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::vector<uint8_t> bytes = good;
        row.damage(bytes);
        DataSet data = TwoSquaresData();
        Solver s(SetupFor(0, data));
        // Starts at the value that no row expects, so a load that succeeds fails the comparison
        // below in addition to the failed flag.
        Fails got = Fails::message;
        bool failed = false;
        try {
            ReadAll(s, bytes);
        } catch (const CFileException& e) {
            failed = true;
            got = Fails::endOfFile;
            // The cause is checked too, since the same exception type can report other file
            // errors.
            EXPECT_EQ(e.m_cause, CFileException::endOfFile);
        } catch (const CArchiveException& e) {
            failed = true;
            got = Fails::badIndex;
            EXPECT_EQ(e.m_cause, CArchiveException::badIndex);
        } catch (...) {
            // Keeps a foreign exception from ending the test, so the remaining rows still run;
            // "got" is left at "message" and the row fails.
            failed = true;
        }
        EXPECT_TRUE(failed);
        EXPECT_EQ(got, row.expected);
    }
    // The undamaged file reads.
    DataSet data = TwoSquaresData();
    // The control case: if the good file were refused, the rows above would pass without proving
    // anything about the damage.
    Solver s(SetupFor(0, data));
    EXPECT_NO_THROW(ReadAll(s, good));
}

TEST(SolverInputFormat, FormattedMessagesAreCutAtACharacterBoundary) {
    const std::string e2 = "\xC3\xA9";  // a two-byte character
    struct Row {
        const char* name;
        std::string text;
        std::string expected;
    };
    // The limit is 511 bytes. 509 letters and a two-byte character make 511 and stay whole; 510
    // letters and the same character make 512, and as a cut at 511 would split it, 510 bytes
    // remain. Plain letters can be cut at the limit exactly.
    const Row rows[] = {
        {"511 bytes stay", std::string(509, 'a') + e2, std::string(509, 'a') + e2},
        {"512 bytes lose the last character whole", std::string(510, 'a') + e2,
         std::string(510, 'a')},
        {"a cut inside a character drops it", std::string(510, 'a') + e2 + e2,
         std::string(510, 'a')},
        {"plain text cut at 511", std::string(600, 'b'), std::string(511, 'b')},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        try {
            // The format is passed as a string here, while the call further down passes a resource
            // number, so both ways of naming the format are used.
            ThrowFormattedMessage(std::string("%s"), {row.text});
            ADD_FAILURE() << "must throw";
        } catch (const SolverTextError& e) {
            EXPECT_EQ(std::string(e.what()), row.expected);
        }
    }
    try {
        ThrowFormattedMessage(3018u, {"Iron"});
        ADD_FAILURE() << "must throw";
    } catch (const SolverTextError& e) {
        EXPECT_EQ(std::string(e.what()), FormatResString(3018, {"Iron"}));
        // Makes sure that the name was really put in. The comparison before it would also hold if
        // both sides had left it out.
        EXPECT_NE(std::string(e.what()).find("Iron"), std::string::npos);
    }
}

TEST(SolverInputFormat, PrecisionTables) {
    // Inner tolerance at p, outer at p + 3.
    const double inner[3] = {1e-10, 1e-17, 1e-30};
    // Stored in the same table behind the inner values: for p = 2 the inner tolerance is entry 2
    // (1e-30) and the outer one entry 5 (1e-15).
    const double outer[3] = {1e-5, 1e-10, 1e-15};
    const double target[3] = {1e-7, 1e-12, 1e-17};
    // The values are compared exactly, so a change to the solver's tables has to be repeated here
    // on purpose.
    for (int p = 0; p < 3; ++p) {
        EXPECT_EQ(kLinearTolerances[p], inner[p]);
        EXPECT_EQ(kLinearTolerances[p + 3], outer[p]);
        EXPECT_EQ(kNonlinearTargets[p], target[p]);
    }
}

}  // namespace
