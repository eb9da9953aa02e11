// The post-processing mesh and label data: flags, sectors and boundary rings
// on a two-material problem whose exact solution is piecewise linear, and
// the loader's refusal of corrupt model files (never a crash, an endless
// walk or a read out of bounds).

#include "post/post_mesh.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "base/binary_io.h"
#include "data/label_body.h"
#include "model/model_file.h"
#include "model/model_topology.h"
#include "model/sealed_topology.h"
#include "platform/exceptions.h"
#include "platform/file.h"
#include "platform/message_box.h"
#include "post/show_doc.h"
#include "problem/problem_doc.h"
#include "tests/post/post_fixture.h"

namespace {

using namespace ShowSpace;
using post_test::SolvedExample;
namespace TwoLayer = post_test::TwoLayer;

const BlockLabelData* DataNamed(const ShowDoc& doc, const std::string& name) {
    for (const BlockLabelData& d : doc.m_BlockData)
        if (d.name != nullptr && *d.name == name) return &d;
    return nullptr;
}

bool OnInterface(float y) { return std::fabs(y - TwoLayer::kD1) < 1e-7; }

// Every edge and vertex flag of the two-layer problem follows from where it
// lies: the interface is two-sided, the outer sides are boundary lines of
// one solved side, the two interface ends are multi-valued.
TEST(PostMesh, TwoLayerFlags) {
    SolvedExample solved(TwoLayer::Example(), 0.002);
    ASSERT_TRUE(solved.Ok()) << solved.Error();
    ShowDoc& doc = solved.Doc();
    const BlockLabelData* lower = DataNamed(doc, "Lower");
    const BlockLabelData* upper = DataNamed(doc, "Upper");
    ASSERT_NE(lower, nullptr);
    ASSERT_NE(upper, nullptr);
    EXPECT_TRUE(lower->flags & BlockLabelData::kMaterial);
    EXPECT_FLOAT_EQ(lower->material[0], static_cast<float>(TwoLayer::kEr1 * Examples::kEps0));
    EXPECT_FLOAT_EQ(upper->material[1], static_cast<float>(TwoLayer::kEr2 * Examples::kEps0));

    int solvedBlocks = 0;
    for (const PostBlock& b : doc.m_Blocks) {
        if (!b.IsSolved()) {
            EXPECT_EQ(b.data, nullptr);
            continue;
        }
        ++solvedBlocks;
        EXPECT_TRUE(b.data == lower || b.data == upper);
        EXPECT_EQ(b.group, nullptr);
    }
    // The mesher may cut each layer into pieces; every piece is solved.
    EXPECT_GE(solvedBlocks, 2);

    int interfaceEdges = 0;
    for (const PostEdge& e : doc.m_Edges) {
        const FieldPoint& a = e.StartVertex()->point;
        const FieldPoint& b = e.EndVertex()->point;
        const bool inner = OnInterface(a.y) && OnInterface(b.y);
        SCOPED_TRACE(std::to_string(a.x) + "," + std::to_string(a.y) + " - " + std::to_string(b.x) +
                     "," + std::to_string(b.y));
        EXPECT_TRUE(e.flags & PostEdge::kSolved);
        EXPECT_EQ((e.flags & PostEdge::kTwoSided) != 0, inner);
        // Between two pieces of one layer: an inner edge, no boundary line.
        const bool bothSolved = e.tip[0].block != nullptr && e.tip[0].block->IsSolved() &&
                                e.tip[1].block != nullptr && e.tip[1].block->IsSolved();
        const bool piece = bothSolved && !inner;
        EXPECT_EQ(piece, e.tip[0].block != nullptr && e.tip[1].block != nullptr &&
                             e.tip[0].block->data == e.tip[1].block->data);
        EXPECT_EQ((e.flags & PostEdge::kBoundaryLine) == PostEdge::kBoundaryLine, !piece);
        EXPECT_EQ((e.flags & PostEdge::kInner) != 0, piece);
        if (inner) {
            ++interfaceEdges;
            EXPECT_NE(e.tip[0].block, e.tip[1].block);
            EXPECT_TRUE(e.tip[0].block->IsSolved() && e.tip[1].block->IsSolved());
        }
        // Plate edges carry their label's items (a prescribed potential).
        const bool plate =
            std::fabs(a.y - TwoLayer::kD) < 1e-7 && std::fabs(b.y - TwoLayer::kD) < 1e-7;
        if (plate) {
            ASSERT_NE(e.data, nullptr);
            EXPECT_TRUE(e.data->flags & EdgeLabelData::kUsed);
        }
    }
    EXPECT_GE(interfaceEdges, 1);

    // On the interface every vertex has two sectors or more: its two ends
    // (the interface and the outside), and any vertex where the mesher's
    // pieces meet it (two interface edges). Nowhere else.
    int multi = 0;
    for (const PostVertex& v : doc.m_Vertices) {
        EXPECT_TRUE(v.flags & PostVertex::kSolved);
        EXPECT_EQ((v.flags & PostVertex::kMultiValued) != 0, OnInterface(v.point.y))
            << v.point.x << "," << v.point.y;
        if (v.flags & PostVertex::kMultiValued) ++multi;
    }
    EXPECT_GE(multi, 2);
}

// Each block sees its own side: walking a block's boundary ring, every node
// (vertices of other sectors and far sides of the interface included) holds
// the block's exact field and the exact potential; inner nodes too. The
// halves of each boundary node point at the shared array.
TEST(PostMesh, BoundaryRingsSeeTheirOwnSide) {
    SolvedExample solved(TwoLayer::Example(), 0.002);
    ASSERT_TRUE(solved.Ok()) << solved.Error();
    ShowDoc& doc = solved.Doc();
    const BlockLabelData* lower = DataNamed(doc, "Lower");
    for (PostBlock& b : doc.m_Blocks) {
        if (!b.IsSolved()) continue;
        const float field = static_cast<float>(b.data == lower ? -TwoLayer::kE1 : -TwoLayer::kE2);
        SCOPED_TRACE(b.data == lower ? "lower" : "upper");
        doc.BuildBoundaryRing(b);
        ASSERT_EQ(b.boundary, doc.m_Boundary.data());
        ASSERT_LE(b.boundaryCount, doc.m_Boundary.size());
        ASSERT_GT(b.boundaryCount, 0);
        for (std::size_t k = 0; k < b.boundaryCount; ++k) {
            const FieldPoint& p = doc.m_Boundary[k].point;
            SCOPED_TRACE("boundary node " + std::to_string(k));
            EXPECT_NEAR(p.U, TwoLayer::Value({p.x, p.y}), 1e-4 * TwoLayer::kU);
            EXPECT_NEAR(p.V[0], 0.0f, 1e-3 * std::fabs(field));
            EXPECT_NEAR(p.V[1], field, 1e-3 * std::fabs(field));
            EXPECT_EQ(b.meshEdges[k].half[0].node, &p);
            EXPECT_EQ(p.link, &b.meshEdges[k].half[0]);
            // The boundary runs around the block: the next node is the end
            // of this boundary mesh edge.
            EXPECT_EQ(b.meshEdges[k].half[0].EndNode(),
                      &doc.m_Boundary[(k + 1) % b.boundaryCount].point);
        }
        for (const FieldPoint& p : b.inner) {
            EXPECT_NEAR(p.U, TwoLayer::Value({p.x, p.y}), 1e-4 * TwoLayer::kU);
            EXPECT_NEAR(p.V[1], field, 1e-3 * std::fabs(field));
        }
        // Every half has a start node, and its ring around that node closes.
        for (const MeshEdge& m : b.meshEdges) {
            for (const HalfEdge& h : m.half) {
                ASSERT_NE(h.node, nullptr);
                ASSERT_NE(h.EndNode(), h.node);
                const HalfEdge* r = &h;
                std::size_t steps = 0;
                do {
                    EXPECT_EQ(r->node, h.node);
                    r = r->next;
                } while (r != &h && ++steps < 64);
                EXPECT_EQ(r, &h);
            }
        }
        // The bounding box holds every node of the block.
        for (const FieldPoint& p : b.inner) EXPECT_TRUE(b.bounds.Contains({p.x, p.y}));
    }
}

// Node numbers run over vertices, edge nodes, block nodes once each.
TEST(PostMesh, NodeNumbersAreDenseAndUnique) {
    SolvedExample solved(TwoLayer::Example(), 0.002);
    ASSERT_TRUE(solved.Ok()) << solved.Error();
    ShowDoc& doc = solved.Doc();
    std::set<int> numbers;
    int count = 0;
    for (const PostVertex& v : doc.m_Vertices) numbers.insert(v.point.number), ++count;
    for (const PostEdge& e : doc.m_Edges)
        for (int i = 1; i <= e.InnerCount(); ++i)
            numbers.insert(e.nodes[static_cast<std::size_t>(i)].point.number), ++count;
    for (const PostBlock& b : doc.m_Blocks)
        for (const FieldPoint& p : b.inner) numbers.insert(p.number), ++count;
    EXPECT_EQ(static_cast<int>(numbers.size()), count);
    EXPECT_EQ(count, doc.m_nNodeCounter);
    EXPECT_EQ(*numbers.begin(), 0);
    EXPECT_EQ(*numbers.rbegin(), count - 1);
}

// The coaxial capacitor with its inner hole cut in two by a diameter: the
// two unlabelled halves are unsolved blocks that share an edge outside the
// solved region, so they join into one region after the first layer.
void DrawSplitHole(Examples::ProblemBuilder& b) {
    using namespace Examples::Setup;
    DrawCoaxCircles(b);
    b.Edge({-kCoaxA, 0}, {kCoaxA, 0});
    LabelBetweenConductors(b, kCoaxA, kCoaxB, kCoaxU);
}

TEST(PostMesh, UnsolvedNeighboursJoinIntoOneRegion) {
    Examples::Example example = *Examples::FindExample("coaxial");
    example.name = "split_hole";
    example.draw = DrawSplitHole;
    SolvedExample solved(example, 0.002);
    ASSERT_TRUE(solved.Ok()) << solved.Error();
    ShowDoc& doc = solved.Doc();
    // The diameter: the one edge with both ends inside the solved annulus's
    // hole and no solved side.
    const PostEdge* diameter = nullptr;
    for (const PostEdge& e : doc.m_Edges) {
        if (e.flags & PostEdge::kSolved) continue;
        if (e.StartVertex()->point.y == 0.0f && e.EndVertex()->point.y == 0.0f && e.radius == 0.0f)
            diameter = &e;
    }
    ASSERT_NE(diameter, nullptr);
    // Outside the solved region the label's data are dropped.
    EXPECT_EQ(diameter->data, nullptr);
    EXPECT_EQ(diameter->flags & 0x0E00, 0);
    PostBlock* halves[2] = {diameter->tip[0].block, diameter->tip[1].block};
    ASSERT_NE(halves[0], nullptr);
    ASSERT_NE(halves[1], nullptr);
    ASSERT_NE(halves[0], halves[1]);
    EXPECT_FALSE(halves[0]->IsSolved());
    EXPECT_FALSE(halves[1]->IsSolved());
    // One half keeps the joined ring, the other none.
    ASSERT_NE((halves[0]->ring == nullptr), (halves[1]->ring == nullptr));
    PostBlock* joined = halves[0]->ring != nullptr ? halves[0] : halves[1];
    int tips = 0;
    const EdgeTip* t = joined->ring;
    do {
        EXPECT_EQ(t->block, joined);
        EXPECT_NE(t->edge, diameter);
        // The joined ring runs along the inner circle only.
        const FieldPoint& v = t->vertex->point;
        EXPECT_NEAR(std::hypot(v.x, v.y), Examples::Setup::kCoaxA, 1e-6);
        t = t->NextInBlock();
        ASSERT_LT(++tips, 1000);
    } while (t != joined->ring);
    EXPECT_GE(tips, 2);
    // The solved annulus's values are untouched by the join: the potential at
    // its nodes is the coaxial answer.
    for (const PostBlock& b : doc.m_Blocks)
        for (const FieldPoint& p : b.inner)
            EXPECT_NEAR(p.U, Examples::Setup::CoaxValue({p.x, p.y}), 0.5);
}

// The heat slab's labels decode into their items: the hot edge's prescribed
// temperature, the cooled edge's convection (coefficient 500, ambient 20),
// the steel's conductivity pair.
TEST(PostMesh, LabelItemsAreDecoded) {
    SolvedExample solved("heat_slab", 0.01);
    ASSERT_TRUE(solved.Ok()) << solved.Error();
    ShowDoc& doc = solved.Doc();
    const EdgeLabelData* hot = nullptr;
    const EdgeLabelData* cooled = nullptr;
    for (const EdgeLabelData& d : doc.m_EdgeData) {
        if (*d.name == "Hot") hot = &d;
        if (*d.name == "Cooled") cooled = &d;
    }
    ASSERT_NE(hot, nullptr);
    ASSERT_NE(cooled, nullptr);
    EXPECT_TRUE(hot->flags & EdgeLabelData::kLinear);
    EXPECT_TRUE(hot->flags & EdgeLabelData::kUsed);
    EXPECT_FLOAT_EQ(hot->linear.a0, 100.0f);
    EXPECT_TRUE(cooled->flags & EdgeLabelData::kExchange);
    EXPECT_FLOAT_EQ(cooled->convection.coefficient.CurrentValue(), 500.0f);
    EXPECT_FLOAT_EQ(cooled->convection.temperature.CurrentValue(), 20.0f);
    // Edges carry their label's item bits in bits 9-12.
    for (const PostEdge& e : doc.m_Edges) {
        if (e.data == nullptr) continue;
        EXPECT_EQ((e.flags & PostEdge::kLabelBits) >> 8, e.data->flags & 0x1E);
    }
    const BlockLabelData* steel = DataNamed(doc, "Steel");
    ASSERT_NE(steel, nullptr);
    EXPECT_FLOAT_EQ(steel->material[0], 50.0f);
    EXPECT_FLOAT_EQ(steel->material[1], 50.0f);
    EXPECT_FALSE(steel->flags & BlockLabelData::kCurve);

    // The packed legacy item 120 (ambient, coefficient, emissivity) gives
    // both exchange items the same ambient temperature.
    DataEditor::Item* label = solved.Problem().GetDataDoc1()->FindLabel("Cooled", 1);
    ASSERT_NE(label, nullptr);
    const LabelBody saved = label->body;
    label->body.clear();
    const float packed[3] = {30.0f, 7.0f, 0.5f};
    AppendItem(label->body, packed, sizeof packed, 120);
    auto legacy = solved.OpenAgain();
    label->body = saved;
    ASSERT_TRUE(legacy);
    const EdgeLabelData* item = nullptr;
    for (const EdgeLabelData& d : legacy->m_EdgeData)
        if (*d.name == "Cooled") item = &d;
    ASSERT_NE(item, nullptr);
    EXPECT_TRUE(item->flags & EdgeLabelData::kExchange);
    EXPECT_FLOAT_EQ(item->convection.coefficient.CurrentValue(), 7.0f);
    EXPECT_FLOAT_EQ(item->convection.temperature.CurrentValue(), 30.0f);
    EXPECT_FLOAT_EQ(item->radiation.temperature.CurrentValue(), 30.0f);
    // The emissivity carries the Stefan-Boltzmann constant as its scale.
    EXPECT_NEAR(item->radiation.coefficient.CurrentValue(), 0.5 * 5.6703e-8, 1e-14);
}

// ---------------------------------------------------------------------------
// Corrupt model files.

// Where the records of a narrow model file lie.
struct ModelLayout {
    ModelSpace::ModelFileHeader header;
    std::uint64_t edges = 0, vertices = 0, blocks = 0, mesh = 0;
    std::vector<ModelSpace::ModelFileEdgeRecord> edgeRecords;
    std::vector<ModelSpace::ModelFileAreaRecord> blockRecords;

    explicit ModelLayout(const std::string& path) {
        CFile file(path, CFile::modeRead);
        header.Read(file);
        edges = file.GetPosition() + header.extensionLength;
        vertices = edges + std::uint64_t(header.edgeCount) * EdgeSize();
        blocks = vertices + std::uint64_t(header.nodeCount) * VertexSize();
        mesh = blocks + std::uint64_t(header.areaCount) * BlockSize();
        file.Seek(static_cast<std::int64_t>(edges), CFile::begin);
        edgeRecords.resize(static_cast<std::size_t>(header.edgeCount));
        for (auto& r : edgeRecords) r.Read(file, header.wide);
        file.Seek(static_cast<std::int64_t>(blocks), CFile::begin);
        blockRecords.resize(static_cast<std::size_t>(header.areaCount));
        for (auto& r : blockRecords) r.Read(file, header.wide);
    }
    unsigned EdgeSize() const {
        return header.wide ? ModelSpace::ModelFileEdgeRecord::kWideSize
                           : ModelSpace::ModelFileEdgeRecord::kNarrowSize;
    }
    unsigned VertexSize() const {
        return header.wide ? ModelSpace::ModelFileNodeRecord::kWideSize
                           : ModelSpace::ModelFileNodeRecord::kNarrowSize;
    }
    unsigned BlockSize() const {
        return header.wide ? ModelSpace::ModelFileAreaRecord::kWideSize
                           : ModelSpace::ModelFileAreaRecord::kNarrowSize;
    }
    // Offset of the mesh of block record b (its mesh-edge records).
    std::uint64_t BlockMesh(std::size_t b) const {
        std::uint64_t at = mesh;
        for (const auto& e : edgeRecords) at += e.innerCount == 0xFFFF ? 0 : 8 * e.innerCount;
        for (std::size_t i = 0; i < b; ++i) {
            const auto& r = blockRecords[i];
            if (r.flags & ModelSpace::ModelFile::kAreaMesh)
                at += 4 * std::uint64_t{r.meshEdgeCount} + 10 * std::uint64_t{r.meshNodeCount};
        }
        return at;
    }
    // The first meshed block with mesh edges.
    std::size_t MeshedBlock() const {
        for (std::size_t i = 0; i < blockRecords.size(); ++i)
            if ((blockRecords[i].flags & ModelSpace::ModelFile::kAreaMesh) &&
                blockRecords[i].meshEdgeCount > 0)
                return i;
        return blockRecords.size();
    }
};

template <typename Record>
void EditRecord(const std::string& path, std::uint64_t offset, bool wide,
                const std::function<void(Record&)>& edit) {
    CFile file(path, CFile::modeReadWrite);
    file.Seek(static_cast<std::int64_t>(offset), CFile::begin);
    Record r;
    r.Read(file, wide);
    edit(r);
    file.Seek(static_cast<std::int64_t>(offset), CFile::begin);
    r.Write(file, wide);
}

void WriteI16At(const std::string& path, std::uint64_t offset, std::int16_t value) {
    CFile file(path, CFile::modeReadWrite);
    file.Seek(static_cast<std::int64_t>(offset), CFile::begin);
    BinaryWriter out(file);
    out.WriteI16(value);
}

void WriteBytesAt(const std::string& path, std::uint64_t offset, const std::string& bytes) {
    CFile file(path, CFile::modeReadWrite);
    file.Seek(static_cast<std::int64_t>(offset), CFile::begin);
    file.Write(bytes.data(), static_cast<unsigned>(bytes.size()));
}

TEST(PostMeshCorrupt, DamagedModelFilesAreRefused) {
    std::vector<std::string> shown;
    ScopedMessageBoxPresenter presenter([&](const std::string& text, unsigned) {
        shown.push_back(text);
        return kIdOk;
    });
    SolvedExample solved(TwoLayer::Example(), 0.004);
    ASSERT_TRUE(solved.Ok()) << solved.Error();
    const std::string path = solved.ModelPath();
    const std::string original = path + ".good";
    std::filesystem::copy_file(path, original);
    const ModelLayout m(path);
    ASSERT_FALSE(m.header.wide);
    ASSERT_GE(m.header.areaCount, 3);
    const std::size_t meshed = m.MeshedBlock();
    ASSERT_LT(meshed, m.blockRecords.size());
    const std::int32_t tips = 2 * m.header.edgeCount;
    using Edge = ModelSpace::ModelFileEdgeRecord;
    using Vertex = ModelSpace::ModelFileNodeRecord;
    using Block = ModelSpace::ModelFileAreaRecord;
    const bool w = false;

    enum class Expect { Archive5, File14 };
    struct Row {
        const char* name;
        std::function<void()> damage;
        Expect expect;
    };
    const Row rows[] = {
        {"edge ring link beyond the tips",
         [&] { EditRecord<Edge>(path, m.edges, w, [&](Edge& r) { r.next[0] = tips + 3; }); },
         Expect::Archive5},
        {"edge ring link that makes a vertex ring run into itself",
         [&] {
             // Tip 0 of edge 0 links to tip 1 of edge 0 and that one to
             // itself: the ring from either never returns to its start.
             EditRecord<Edge>(path, m.edges, w, [&](Edge& r) {
                 r.next[0] = 1;
                 r.next[1] = 1;
             });
         },
         Expect::Archive5},
        {"edge ring link missing",
         [&] {
             EditRecord<Edge>(path, m.edges + m.EdgeSize(), w, [&](Edge& r) { r.next[1] = -1; });
         },
         Expect::Archive5},
        {"edge label beyond the labels",
         [&] {
             EditRecord<Edge>(path, m.edges, w,
                              [&](Edge& r) { r.label = m.header.labelCount + 1; });
         },
         Expect::Archive5},
        {"vertex ring beyond the tips",
         [&] { EditRecord<Vertex>(path, m.vertices, w, [&](Vertex& r) { r.ring = tips; }); },
         Expect::Archive5},
        {"vertex label beyond the labels",
         [&] { EditRecord<Vertex>(path, m.vertices, w, [&](Vertex& r) { r.label = 0x7000; }); },
         Expect::Archive5},
        {"two vertices claim one ring",
         [&] {
             Vertex first;
             {
                 CFile file(path, CFile::modeRead);
                 file.Seek(static_cast<std::int64_t>(m.vertices), CFile::begin);
                 first.Read(file, w);
             }
             EditRecord<Vertex>(path, m.vertices + m.VertexSize(), w,
                                [&](Vertex& r) { r.ring = first.ring; });
         },
         Expect::Archive5},
        {"block owner beyond the blocks",
         [&] {
             EditRecord<Block>(path, m.blocks + meshed * m.BlockSize(), w,
                               [&](Block& r) { r.parent = 0x6000; });
         },
         Expect::Archive5},
        {"block owners in a cycle",
         [&] {
             EditRecord<Block>(path, m.blocks, w, [&](Block& r) { r.parent = 1; });
             EditRecord<Block>(path, m.blocks + m.BlockSize(), w, [&](Block& r) { r.parent = 0; });
         },
         Expect::Archive5},
        {"block boundary ring beyond the tips",
         [&] {
             EditRecord<Block>(path, m.blocks + meshed * m.BlockSize(), w,
                               [&](Block& r) { r.contour = tips + 1; });
         },
         Expect::Archive5},
        {"block boundary count disagrees with its ring",
         [&] {
             EditRecord<Block>(path, m.blocks + meshed * m.BlockSize(), w,
                               [&](Block& r) { r.boundarySize += 1; });
         },
         Expect::Archive5},
        {"block mesh edge count above the section",
         [&] {
             EditRecord<Block>(path, m.blocks + meshed * m.BlockSize(), w,
                               [&](Block& r) { r.meshEdgeCount += 1; });
         },
         Expect::Archive5},
        {"mesh half beyond the block's halves",
         [&] { WriteI16At(path, m.BlockMesh(meshed), 0x7FFF); }, Expect::Archive5},
        {"mesh half negative", [&] { WriteI16At(path, m.BlockMesh(meshed) + 2, -7); },
         Expect::Archive5},
        {"mesh ring that does not close", [&] { WriteI16At(path, m.BlockMesh(meshed), -1); },
         Expect::Archive5},
        {"mesh node's half beyond the halves",
         [&] {
             const auto& r = m.blockRecords[meshed];
             ASSERT_GT(r.meshNodeCount, 0);
             WriteI16At(path, m.BlockMesh(meshed) + 4 * r.meshEdgeCount + 8, 0x7FF0);
         },
         Expect::Archive5},
        {"wrong signature", [&] { WriteBytesAt(path, 0, "XM"); }, Expect::Archive5},
        {"newer version", [&] { WriteBytesAt(path, 2, " 320"); }, Expect::Archive5},
        {"header edge count beyond the file",
         [&] {
             CFile file(path, CFile::modeReadWrite);
             ModelSpace::ModelFileHeader h;
             h.Read(file);
             h.edgeCount += 4000;
             file.Seek(0, CFile::begin);
             h.Write(file);
         },
         Expect::File14},
        {"cut inside the header", [&] { std::filesystem::resize_file(path, 30); }, Expect::File14},
        {"cut inside the records", [&] { std::filesystem::resize_file(path, m.vertices + 5); },
         Expect::File14},
        {"cut inside the edges' nodes", [&] { std::filesystem::resize_file(path, m.mesh + 5); },
         Expect::File14},
        {"the edges' nodes one byte short",
         [&] { std::filesystem::resize_file(path, m.BlockMesh(0) - 1); }, Expect::File14},
        {"cut inside the mesh section",
         [&] { std::filesystem::resize_file(path, m.BlockMesh(meshed) + 6); }, Expect::File14},
    };
    // The rows above cut inside the edges' nodes.
    ASSERT_GT(m.BlockMesh(0), m.mesh + 8);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::filesystem::copy_file(original, path,
                                   std::filesystem::copy_options::overwrite_existing);
        row.damage();
        ShowDoc doc;
        doc.m_bAutoDelete = false;
        shown.clear();
        EXPECT_FALSE(doc.OpenFor(solved.Problem()));
        EXPECT_EQ(shown.size(), 1u);
        ASSERT_TRUE(doc.LastOpenException());
        try {
            std::rethrow_exception(doc.LastOpenException());
        } catch (const CArchiveException& e) {
            EXPECT_EQ(row.expect, Expect::Archive5) << e.what();
            EXPECT_EQ(e.m_cause, CArchiveException::badIndex) << e.what();
        } catch (const CFileException& e) {
            EXPECT_EQ(row.expect, Expect::File14) << e.what();
            EXPECT_EQ(e.m_cause, CFileException::endOfFile) << e.what();
        } catch (const std::exception& e) {
            ADD_FAILURE() << "unexpected exception " << e.what();
        }
        EXPECT_TRUE(doc.m_Blocks.empty());
        EXPECT_TRUE(doc.m_Edges.empty());
    }
    // The undamaged file opens again.
    std::filesystem::copy_file(original, path, std::filesystem::copy_options::overwrite_existing);
    ShowDoc doc;
    doc.m_bAutoDelete = false;
    EXPECT_TRUE(doc.OpenFor(solved.Problem())) << doc.LastOpenError();
}

// Where a half's node lives: the block's boundary node k (k) or its inner
// node j (-1 - j); -1000000 for neither.
long NodePlace(const PostBlock& block, const FieldPoint* node) {
    for (std::size_t k = 0; k < block.boundaryCount; ++k)
        if (node == &block.boundary[k].point) return static_cast<long>(k);
    if (!block.inner.empty() && node >= block.inner.data() &&
        node < block.inner.data() + block.inner.size())
        return -1 - static_cast<long>(node - block.inner.data());
    return -1000000;
}

// The edge nodes and the block meshes of two documents of the same file
// are the same records: positions, node numbers, and every half's next half
// and node by their places in the block.
void ExpectSameMeshes(const ShowDoc& a, const ShowDoc& b) {
    ASSERT_EQ(a.m_Edges.size(), b.m_Edges.size());
    for (std::size_t e = 0; e < a.m_Edges.size(); ++e) {
        SCOPED_TRACE("edge " + std::to_string(e));
        const std::vector<EdgeNode>& na = a.m_Edges[e].nodes;
        const std::vector<EdgeNode>& nb = b.m_Edges[e].nodes;
        ASSERT_EQ(na.size(), nb.size());
        for (std::size_t i = 0; i < na.size(); ++i) {
            EXPECT_EQ(na[i].point.x, nb[i].point.x);
            EXPECT_EQ(na[i].point.y, nb[i].point.y);
            EXPECT_EQ(na[i].point.number, nb[i].point.number);
        }
    }
    ASSERT_EQ(a.m_Blocks.size(), b.m_Blocks.size());
    std::size_t halves = 0;
    for (std::size_t i = 0; i < a.m_Blocks.size(); ++i) {
        SCOPED_TRACE("block " + std::to_string(i));
        const PostBlock& ba = a.m_Blocks[i];
        const PostBlock& bb = b.m_Blocks[i];
        ASSERT_EQ(ba.meshEdges.size(), bb.meshEdges.size());
        ASSERT_EQ(ba.inner.size(), bb.inner.size());
        for (std::size_t j = 0; j < ba.inner.size(); ++j) {
            EXPECT_EQ(ba.inner[j].x, bb.inner[j].x);
            EXPECT_EQ(ba.inner[j].y, bb.inner[j].y);
            EXPECT_EQ(ba.inner[j].number, bb.inner[j].number);
            const auto linkOf = [](const PostBlock& block, const HalfEdge* h) -> long {
                if (h == nullptr) return -1;
                return static_cast<long>(h - &block.meshEdges[0].half[0]);
            };
            EXPECT_EQ(linkOf(ba, ba.inner[j].link), linkOf(bb, bb.inner[j].link));
        }
        for (std::size_t k = 0; k < ba.meshEdges.size(); ++k) {
            for (int s = 0; s < 2; ++s) {
                const HalfEdge& ha = ba.meshEdges[k].half[s];
                const HalfEdge& hb = bb.meshEdges[k].half[s];
                EXPECT_EQ(ha.next - &ba.meshEdges[0].half[0], hb.next - &bb.meshEdges[0].half[0]);
                EXPECT_EQ(NodePlace(ba, ha.node), NodePlace(bb, hb.node));
                EXPECT_NE(NodePlace(ba, ha.node), -1000000);
                ++halves;
            }
        }
    }
    EXPECT_GT(halves, 100u);
}

// The results document after a solve takes the topology the solve checked
// only for exactly the bytes checked: a model file damaged in place with its
// length and modification time put back (which the stamp alone cannot
// tell) is read and checked again and refused; undamaged, what is taken
// equals what a fresh read gives.
// The file at `path` sealed as a solve seals it for its post-solve stage:
// its topology read (with the decoded meshes kept when `keepMeshes`) and
// the file's stamp and digest. Null when the read keeps no meshes although
// asked to.
std::shared_ptr<const ModelSpace::SealedTopology> SealAsASolveDoes(const std::string& path,
                                                                   bool keepMeshes) {
    CFile in(path, CFile::modeRead);
    auto topology = std::make_shared<ModelSpace::ModelTopology>();
    topology->KeepMeshes(keepMeshes);
    topology->Read(in, path);
    if (keepMeshes && topology->Meshes() == nullptr) return nullptr;
    return ModelSpace::SealedTopology::Seal(topology, in);
}

TEST(PostMeshCorrupt, ModelChangedSinceTheSolveIsCheckedAgain) {
    std::vector<std::string> shown;
    ScopedMessageBoxPresenter presenter([&](const std::string& text, unsigned) {
        shown.push_back(text);
        return kIdOk;
    });
    SolvedExample solved(TwoLayer::Example(), 0.004);
    ASSERT_TRUE(solved.Ok()) << solved.Error();
    CProblemDoc& problem = solved.Problem();
    const std::string path = solved.ModelPath();
    // The solve sealed its checked topology for the results document.
    ASSERT_NE(problem.m_pCheckedModel, nullptr);
    {
        CFile in(path, CFile::modeRead);
        EXPECT_NE(problem.m_pCheckedModel->For(in), nullptr);
    }
    const auto taken = solved.OpenAgain();
    ASSERT_NE(taken, nullptr);
    const auto sealed = problem.m_pCheckedModel;
    problem.m_pCheckedModel.reset();
    const auto fresh = solved.OpenAgain();
    ASSERT_NE(fresh, nullptr);
    problem.m_pCheckedModel = sealed;
    ASSERT_EQ(taken->m_Edges.size(), fresh->m_Edges.size());
    ASSERT_EQ(taken->m_Vertices.size(), fresh->m_Vertices.size());
    EXPECT_EQ(taken->m_Blocks.size(), fresh->m_Blocks.size());
    EXPECT_EQ(taken->m_nNodeCounter, fresh->m_nNodeCounter);
    for (std::size_t i = 0; i < fresh->m_Edges.size(); ++i) {
        EXPECT_EQ(taken->m_Edges[i].flags, fresh->m_Edges[i].flags) << "edge " << i;
        EXPECT_EQ(taken->m_Edges[i].count, fresh->m_Edges[i].count) << "edge " << i;
        EXPECT_EQ(taken->m_Edges[i].labelIndex, fresh->m_Edges[i].labelIndex) << "edge " << i;
    }
    for (std::size_t i = 0; i < fresh->m_Vertices.size(); ++i) {
        EXPECT_EQ(taken->m_Vertices[i].point.x, fresh->m_Vertices[i].point.x) << "vertex " << i;
        EXPECT_EQ(taken->m_Vertices[i].point.y, fresh->m_Vertices[i].point.y) << "vertex " << i;
        EXPECT_EQ(taken->m_Vertices[i].flags, fresh->m_Vertices[i].flags) << "vertex " << i;
    }
    // The solve kept the meshes it decoded, and the document took them: the
    // same meshes as read and decoded from the file.
    {
        CFile in(path, CFile::modeRead);
        const auto topology = sealed->For(in);
        ASSERT_NE(topology, nullptr);
        EXPECT_NE(topology->Meshes(), nullptr);
    }
    ExpectSameMeshes(*taken, *fresh);

    const std::string original = path + ".good";
    std::filesystem::copy_file(path, original);
    const ModelLayout m(path);
    ASSERT_FALSE(m.header.wide);
    const std::int32_t tips = 2 * m.header.edgeCount;
    using Edge = ModelSpace::ModelFileEdgeRecord;
    using Vertex = ModelSpace::ModelFileNodeRecord;
    struct Row {
        const char* name;
        std::function<void()> damage;
    };
    const Row rows[] = {
        {"edge ring link beyond the tips",
         [&] { EditRecord<Edge>(path, m.edges, false, [&](Edge& r) { r.next[0] = tips + 3; }); }},
        {"vertex label beyond the labels",
         [&] {
             EditRecord<Vertex>(path, m.vertices, false, [&](Vertex& r) { r.label = 0x7000; });
         }},
        {"newer version", [&] { WriteBytesAt(path, 2, " 320"); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::filesystem::copy_file(original, path,
                                   std::filesystem::copy_options::overwrite_existing);
        // Sealed afresh for the file as it now is, as a solve would.
        problem.m_pCheckedModel = SealAsASolveDoes(path, false);
        ASSERT_NE(problem.m_pCheckedModel, nullptr);
        struct stat before;
        ASSERT_EQ(::stat(path.c_str(), &before), 0);
        row.damage();
        const struct timespec times[2] = {before.st_atim, before.st_mtim};
        ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
        struct stat after;
        ASSERT_EQ(::stat(path.c_str(), &after), 0);
        ASSERT_EQ(after.st_ino, before.st_ino);
        ASSERT_EQ(after.st_size, before.st_size);
        ShowDoc doc;
        doc.m_bAutoDelete = false;
        shown.clear();
        EXPECT_FALSE(doc.OpenFor(problem));
        EXPECT_EQ(shown.size(), 1u);
        ASSERT_TRUE(doc.LastOpenException());
        try {
            std::rethrow_exception(doc.LastOpenException());
        } catch (const CArchiveException& e) {
            EXPECT_EQ(e.m_cause, CArchiveException::badIndex) << e.what();
        } catch (const std::exception& e) {
            ADD_FAILURE() << "unexpected exception " << e.what();
        }
        EXPECT_TRUE(doc.m_Edges.empty());
    }
    std::filesystem::copy_file(original, path, std::filesystem::copy_options::overwrite_existing);
    problem.m_pCheckedModel.reset();
}

// The meshes the solve decoded are taken only with the file's exact bytes:
// a mesh position moved in place after the solve (a file that still reads,
// its length and modification time put back) is read from the file, not
// taken from the solve's copy.
TEST(PostMeshCorrupt, MeshChangedSinceTheSolveIsReadFromTheFile) {
    SolvedExample solved(TwoLayer::Example(), 0.004);
    ASSERT_TRUE(solved.Ok()) << solved.Error();
    CProblemDoc& problem = solved.Problem();
    const std::string path = solved.ModelPath();
    const ModelLayout m(path);
    ASSERT_FALSE(m.header.wide);
    const std::string original = path + ".good";
    std::filesystem::copy_file(path, original);

    // The first level edge with inner nodes (moved along itself, a node
    // stays on it), and the first solved block with interior nodes, in the
    // document the solve's meshes give.
    const auto before = solved.OpenAgain();
    ASSERT_NE(before, nullptr);
    std::size_t edge = before->m_Edges.size(), block = before->m_Blocks.size();
    for (std::size_t e = 0; e < before->m_Edges.size() && edge == before->m_Edges.size(); ++e) {
        const std::vector<EdgeNode>& nodes = before->m_Edges[e].nodes;
        if (nodes.size() > 2 && before->m_Edges[e].radius == 0.0f &&
            nodes.front().point.y == nodes.back().point.y)
            edge = e;
    }
    for (std::size_t b = 0; b < before->m_Blocks.size() && block == before->m_Blocks.size(); ++b)
        if (before->m_Blocks[b].IsSolved() && !before->m_Blocks[b].inner.empty()) block = b;
    ASSERT_LT(edge, before->m_Edges.size());
    ASSERT_LT(block, before->m_Blocks.size());
    std::uint64_t edgeNode = m.mesh;
    for (std::size_t e = 0; e < edge; ++e) {
        const auto count = m.edgeRecords[e].innerCount;
        edgeNode += count == 0xFFFF ? 0 : 8 * std::uint64_t{count};
    }
    const std::uint64_t interiorNode =
        m.BlockMesh(block) + 4 * std::uint64_t{m.blockRecords[block].meshEdgeCount};
    const float upm = static_cast<float>(before->GetUnitsPerMetre());

    struct Row {
        const char* name;
        std::uint64_t at;  // an x position of the file
        std::function<float(const ShowDoc&)> read;
    };
    const Row rows[] = {
        {"an edge's first inner node", edgeNode,
         [&](const ShowDoc& doc) { return doc.m_Edges[edge].nodes[1].point.x; }},
        {"a block's first interior node", interiorNode,
         [&](const ShowDoc& doc) { return doc.m_Blocks[block].inner[0].x; }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::filesystem::copy_file(original, path,
                                   std::filesystem::copy_options::overwrite_existing);
        // Sealed with the meshes kept for the file as it now is, as a solve
        // seals them.
        problem.m_pCheckedModel = SealAsASolveDoes(path, true);
        ASSERT_NE(problem.m_pCheckedModel, nullptr);
        const auto kept = solved.OpenAgain();
        ASSERT_NE(kept, nullptr);
        const float was = row.read(*kept);

        // The position moved by a millionth of itself: the mesh still tiles.
        float x = 0.0f;
        {
            CFile file(path, CFile::modeRead);
            file.Seek(static_cast<std::int64_t>(row.at), CFile::begin);
            BinaryReader in(file, path);
            x = in.ReadF32();
        }
        const float moved = x + std::fabs(x) * 1e-6f + 1e-9f;
        ASSERT_NE(moved * upm, was);
        struct stat info;
        ASSERT_EQ(::stat(path.c_str(), &info), 0);
        {
            CFile file(path, CFile::modeReadWrite);
            file.Seek(static_cast<std::int64_t>(row.at), CFile::begin);
            BinaryWriter out(file);
            out.WriteF32(moved);
        }
        const struct timespec times[2] = {info.st_atim, info.st_mtim};
        ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);

        const auto after = solved.OpenAgain();
        ASSERT_NE(after, nullptr);
        EXPECT_EQ(row.read(*after), moved * upm);
    }
    std::filesystem::copy_file(original, path, std::filesystem::copy_options::overwrite_existing);
    problem.m_pCheckedModel.reset();
}

}  // namespace

namespace {

// Hostile input: single-byte damage anywhere in the model file and cuts at
// many lengths. Every open ends (under the sanitizers: without a bad
// access); a refused one says why with the framework's exceptions or a
// label text, and leaves the document empty.
TEST(PostMeshCorrupt, RandomDamageNeverCrashes) {
    ScopedMessageBoxPresenter presenter([](const std::string&, unsigned) { return kIdOk; });
    SolvedExample solved(TwoLayer::Example(), 0.004);
    ASSERT_TRUE(solved.Ok()) << solved.Error();
    const std::string path = solved.ModelPath();
    std::vector<char> good;
    {
        std::ifstream in(path, std::ios::binary);
        good.assign(std::istreambuf_iterator<char>(in), {});
    }
    ASSERT_GT(good.size(), 200u);
    std::filesystem::copy_file(path, path + ".unused");
    const auto write = [&](const std::vector<char>& bytes) {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    };
    const auto tryOpen = [&](const std::string& what) {
        SCOPED_TRACE(what);
        ShowDoc doc;
        doc.m_bAutoDelete = false;
        if (doc.OpenFor(solved.Problem())) return true;
        try {
            std::rethrow_exception(doc.LastOpenException());
        } catch (const CArchiveException& e) {
            EXPECT_EQ(e.m_cause, CArchiveException::badIndex) << e.what();
        } catch (const CFileException& e) {
            EXPECT_EQ(e.m_cause, CFileException::endOfFile) << e.what();
        } catch (const OpenTextError&) {
            // A damaged label name is missing from the data documents.
        } catch (const std::exception& e) {
            ADD_FAILURE() << "unexpected exception " << e.what();
        }
        EXPECT_TRUE(doc.m_Blocks.empty());
        return false;
    };
    // A fixed linear congruential sequence: the same damage every run.
    std::uint32_t state = 12345;
    const auto next = [&] {
        state = state * 1103515245u + 12345u;
        return (state >> 8) & 0xFFFFFF;
    };
    int refused = 0;
    for (int i = 0; i < 300; ++i) {
        std::vector<char> bytes = good;
        const std::size_t at = next() % bytes.size();
        bytes[at] = static_cast<char>(next() & 0xFF);
        write(bytes);
        if (!tryOpen("byte " + std::to_string(at))) ++refused;
    }
    EXPECT_GT(refused, 0);
    // Everything up to the end of the label records is read; what follows
    // (the attribute blocks) is not the post-processor's.
    const ModelLayout layout(path + ".unused");
    const std::size_t needed =
        layout.header.labelOffset + ModelSpace::ModelFileLabelRecord::kSize *
                                        static_cast<std::size_t>(layout.header.labelCount);
    ASSERT_LE(needed, good.size());
    for (std::size_t length = 0; length < needed; length += 37) {
        write(std::vector<char>(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(length)));
        EXPECT_FALSE(tryOpen("cut at " + std::to_string(length)));
    }
    write(std::vector<char>(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(needed - 1)));
    EXPECT_FALSE(tryOpen("one byte short of the labels"));
    write(good);
    EXPECT_TRUE(tryOpen("undamaged"));
}

}  // namespace
