// The mesh building driver: models drawn through the editing kernel, meshed
// by the document's commands, checked with an independent reader of the
// meshes (front_test_support.h) against closed-form areas, Euler's formula
// and the edges' subdivisions; failures and cancels against the state the
// model must be left in; undo, redo and the model file against the mesh
// they started from.

#include "mesh/mesh_driver.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <list>
#include <map>
#include <memory>
#include <new>
#include <numbers>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "model/edge_geometry.h"
#include "model/model_file.h"
#include "model/model_state.h"
#include "model/record_walk.h"
#include "model/spacing_calc.h"
#include "model/undo.h"
#include "platform/com/com_error.h"
#include "platform/file.h"
#include "platform/mem_file.h"
#include "tests/mesh/front_test_support.h"
#include "tests/mesh/mesher_test_support.h"
#include "tests/model/undo_fixtures.h"
#include "tests/temp_dir.h"

extern char** environ;

namespace {

using namespace undo_test;
using namespace mesher_test;
using namespace MeshSpace;
using front_test::MeshView;
using front_test::ReadMesh;
using front_test::TriangleArea;

// Every test runs with the mesher installed (MesherTest).
class MeshDriverTest : public MesherTest {};

std::pair<uint32_t, uint32_t> Bits(FloatPoint p) {
    uint32_t x, y;
    std::memcpy(&x, &p.x, 4);
    std::memcpy(&y, &p.y, 4);
    return {x, y};
}

// What the independent reader sees of a whole block (its pieces glued by
// their shared node positions).
struct BlockMesh {
    bool sound = true;
    int pieces = 0;
    long vertices = 0;
    long edges = 0;
    long triangles = 0;
    double area = 0.0;
    double smallestTriangle = 1e300;
    double longestBoundaryEdge = 0.0;
    int boundaryNodes = 0;
};

BlockMesh ReadBlock(maArea* block) {
    BlockMesh m;
    std::set<std::pair<uint32_t, uint32_t>> nodes;
    std::set<std::pair<std::pair<uint32_t, uint32_t>, std::pair<uint32_t, uint32_t>>> edges;
    for (maArea* piece : Pieces(block)) {
        ++m.pieces;
        if (!piece->HasFlag(FlagMesh) || piece->cache == nullptr) {
            m.sound = false;
            continue;
        }
        const MeshView view = ReadMesh(*piece->cache);
        m.sound = m.sound && view.sound;
        m.boundaryNodes += view.boundaryCount;
        for (const FloatPoint& p : view.points) nodes.insert(Bits(p));
        for (const auto& e : view.edges) {
            auto a = Bits(view.points[e[0]]);
            auto b = Bits(view.points[e[1]]);
            if (b < a) std::swap(a, b);
            edges.insert({a, b});
        }
        for (const auto& t : view.triangles) {
            const double a = TriangleArea(view.points[t[0]], view.points[t[1]], view.points[t[2]]);
            m.smallestTriangle = std::min(m.smallestTriangle, a);
            m.area += a;
        }
        m.triangles += static_cast<long>(view.triangles.size());
        for (int i = 0; i < view.boundaryCount; ++i) {
            const FloatPoint& p = view.points[i];
            const FloatPoint& q = view.points[(i + 1) % view.boundaryCount];
            m.longestBoundaryEdge =
                std::max(m.longestBoundaryEdge, std::hypot(double{q.x} - p.x, double{q.y} - p.y));
        }
    }
    m.vertices = static_cast<long>(nodes.size());
    m.edges = static_cast<long>(edges.size());
    return m;
}

// Every boundary node of every piece is a model vertex or one of an edge's
// own mesh nodes, and each piece's ring holds exactly one node per contour
// vertex plus the mesh nodes of its contour edges. Answers the faults.
std::string BoundaryFaults(CModelDocImpl& doc, maArea* block) {
    std::set<std::pair<uint32_t, uint32_t>> modelPoints;
    for (maNode& v : doc.nodes) modelPoints.insert(Bits(v.Point()));
    for (maEdge& e : doc.edges) {
        for (const MeshNodeEntry& n : e.meshNodes) modelPoints.insert(Bits(FloatPoint{n.x, n.y}));
    }
    std::ostringstream out;
    for (maArea* piece : Pieces(block)) {
        int expected = 0;
        for (maTip* t : ContourTips(*piece)) {
            if (!t->edge->HasFlag(FlagOwnNodes)) out << "a contour edge has no own node list; ";
            expected += 1 + static_cast<int>(t->edge->meshNodes.size());
        }
        int count = 0;
        for (const miNode& n : piece->cache->boundaryNodes) {
            ++count;
            if (modelPoints.count(Bits(FloatPoint{n.x, n.y})) == 0) {
                out << "boundary node (" << n.x << ", " << n.y << ") is no model mesh node; ";
            }
        }
        if (count != expected) out << "ring of " << count << " nodes, contour gives " << expected;
    }
    return out.str();
}

// Every mesh of the model, bit for bit, by pool index.
std::string MeshDump(CModelDocImpl& doc) {
    std::ostringstream out;
    for (maArea& a : doc.areas) {
        if (!a.HasFlag(FlagMesh) || a.cache == nullptr) continue;
        const MeshView view = ReadMesh(*a.cache);
        out << "A" << doc.areas.IndexOf(&a) << " b" << view.boundaryCount << ':';
        for (uint32_t w : front_test::MeshBits(view)) out << ' ' << std::hex << w << std::dec;
        out << '\n';
    }
    return out.str();
}

// ---------------------------------------------------------------------------
// Shapes

struct DriverShape {
    const char* name;
    void (*draw)(CModelDocImpl& doc);
    Pt probe;  // a point of the block
    double area;
    int holes;
    double arcRadiusMin;  // smallest arc radius of the block's contours; 0: straight only
    double arcLength;     // total length of its arcs
};

void DrawTriangle(CModelDocImpl& doc) { DrawPolygon(doc, {{0, 0}, {1, 0}, {0, 1}}); }
void DrawSquare(CModelDocImpl& doc) { DrawPolygon(doc, Rect(0, 0, 1, 1)); }
void DrawL(CModelDocImpl& doc) {
    DrawPolygon(doc, {{0, 0}, {2, 0}, {2, 1}, {1, 1}, {1, 2}, {0, 2}});
}
void DrawTwoHoles(CModelDocImpl& doc) {
    DrawPolygon(doc, Rect(0, 0, 4, 2));
    DrawPolygon(doc, Rect(0.5, 0.5, 1.5, 1.5));
    DrawPolygon(doc, Rect(2.5, 0.5, 3.5, 1.5));
}

// A quarter of a 200 mm plate around a hole of radius 10 mm at the
// origin, graded from 0.125 mm at the hole to 5 mm at the far corners (the
// stress example's plate): some 3400 nodes, cut into many pieces of very
// different sizes.
constexpr double kHoleRadius = 0.01;
constexpr double kPlateWidth = 0.1;
constexpr double kPlateArea =
    kPlateWidth * kPlateWidth - std::numbers::pi / 4.0 * kHoleRadius * kHoleRadius;
constexpr double kHoleArcLength = std::numbers::pi / 2.0 * kHoleRadius;
void DrawPlateWithHole(CModelDocImpl& doc) {
    const double a = kHoleRadius, w = kPlateWidth;
    InOperation(doc, ViewContext(), [&] {
        maNode* onX = doc.FindOrAddNode(a, 0, kPick, ViewContext());
        maNode* farX = doc.FindOrAddNode(w, 0, kPick, ViewContext());
        maNode* corner = doc.FindOrAddNode(w, w, kPick, ViewContext());
        maNode* farY = doc.FindOrAddNode(0, w, kPick, ViewContext());
        maNode* onY = doc.FindOrAddNode(0, a, kPick, ViewContext());
        doc.InsertEdge(onX, farX, 0.0, kPick);
        doc.InsertEdge(farX, corner, 0.0, kPick);
        doc.InsertEdge(corner, farY, 0.0, kPick);
        doc.InsertEdge(farY, onY, 0.0, kPick);
        doc.InsertEdge(onX, onY, std::numbers::pi / 2, kPick);
    });
    InOperation(doc, ViewContext(), [&] {
        for (maNode& v : doc.nodes) {
            v.flags |= FlagUserSpacing;
            v.SetSpacing(std::hypot(v.x, v.y) < 2.0 * a ? 1.25e-4f : 5e-3f);
        }
    });
}

const DriverShape kShapes[] = {
    {"triangle", DrawTriangle, {0.2, 0.2}, 0.5, 0, 0.0, 0.0},
    {"square", DrawSquare, {0.5, 0.5}, 1.0, 0, 0.0, 0.0},
    {"L-shape", DrawL, {0.5, 0.5}, 3.0, 0, 0.0, 0.0},
    {"annulus", DrawAnnulus, {0.0, 1.5}, 3.0 * std::numbers::pi, 1, 1.0, 6.0 * std::numbers::pi},
    {"two holes", DrawTwoHoles, {0.2, 0.2}, 6.0, 2, 0.0, 0.0},
    {"graded plate with a hole",
     DrawPlateWithHole,
     {0.05, 0.05},
     kPlateArea,
     0,
     kHoleRadius,
     kHoleArcLength},
};

TEST_F(MeshDriverTest, ShapesMeshIntoSoundTriangulationsOfTheirBlocks) {
    for (const DriverShape& row : kShapes) {
        SCOPED_TRACE(row.name);
        auto doc = NewModel();
        row.draw(*doc);
        maArea* block = BlockAt(*doc, row.probe.x, row.probe.y);
        ASSERT_NE(block, nullptr);
        ASSERT_TRUE(RunMeshCommand(*doc, MeshCommandId::kBuildAll, ViewContext()));

        const BlockMesh m = ReadBlock(block);
        ASSERT_TRUE(m.sound);
        EXPECT_GT(m.triangles, 1);
        EXPECT_GT(m.smallestTriangle, 0.0);
        // Euler's formula of a plane region with h holes.
        EXPECT_EQ(m.vertices - m.edges + m.triangles, 1 - row.holes);
        if (row.arcRadiusMin == 0.0) {
            EXPECT_NEAR(m.area, row.area, 1e-6 * row.area);
        } else {
            // Chords lie within the sagitta h²/(8r) of their arcs.
            const double h = m.longestBoundaryEdge;
            const double band = row.arcLength * h * h / (8.0 * row.arcRadiusMin);
            EXPECT_LT(std::fabs(m.area - row.area), band + 1e-6 * row.area);
            EXPECT_GT(band, 0.0);
        }
        EXPECT_EQ(BoundaryFaults(*doc, block), "");
        EXPECT_SOUND_MAP(*doc);
        // The counter is the number of mesh nodes the records hold.
        EXPECT_EQ(doc->meshNodeCount, RecordNodeCount(*doc));
        for (maArea& a : doc->areas) EXPECT_FALSE(a.HasFlag(FlagMark));
    }
}

// The shape's model drawn and meshed afresh: its node counter and every
// mesh, bit for bit.
std::string BuildAndDump(const DriverShape& shape) {
    auto doc = NewModel();
    shape.draw(*doc);
    if (!RunMeshCommand(*doc, MeshCommandId::kBuildAll, ViewContext())) return "not built";
    return "nodes " + std::to_string(doc->meshNodeCount) + "\n" + MeshDump(*doc);
}

// Run by TwoRunsGiveBitIdenticalMeshes in a process of its own: writes the
// dump of every shape into the folder CALVORA_MESH_DUMP_DIR names, one file
// per row.
TEST_F(MeshDriverTest, DISABLED_DumpShapeMeshes) {
    const char* folder = std::getenv("CALVORA_MESH_DUMP_DIR");
    ASSERT_NE(folder, nullptr);
    for (std::size_t i = 0; i < std::size(kShapes); ++i) {
        std::ofstream(std::string(folder) + "/" + std::to_string(i), std::ios::binary)
            << BuildAndDump(kShapes[i]);
    }
}

// The dumps that another run of this program writes (DumpShapeMeshes): its
// heap and its addresses are its own, so a mesh that followed an address
// or memory the build did not set would differ there.
std::vector<std::string> DumpsOfAnotherProcess(const test_support::TempDir& folder) {
    std::string self = "/proc/self/exe";
    std::string filter = "--gtest_filter=MeshDriverTest.DISABLED_DumpShapeMeshes";
    std::string disabled = "--gtest_also_run_disabled_tests";
    char* argv[] = {self.data(), filter.data(), disabled.data(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child's test report stays out of this test's output.
    posix_spawn_file_actions_addopen(&actions, 1, folder.File("report").c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::setenv("CALVORA_MESH_DUMP_DIR", folder.Path().c_str(), 1);
    pid_t pid = 0;
    const int spawned = ::posix_spawn(&pid, self.c_str(), &actions, nullptr, argv, environ);
    ::unsetenv("CALVORA_MESH_DUMP_DIR");
    posix_spawn_file_actions_destroy(&actions);
    std::vector<std::string> dumps(std::size(kShapes));
    if (spawned != 0) {
        ADD_FAILURE() << "the dump process did not start: " << std::strerror(spawned);
        return dumps;
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the dump process failed";
    for (std::size_t i = 0; i < dumps.size(); ++i) {
        std::ifstream in(folder.File(std::to_string(i)), std::ios::binary);
        dumps[i].assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    return dumps;
}

// The same model meshed again, in this process and in another, gives the
// same mesh node for node: the same node count, positions and edges.
TEST_F(MeshDriverTest, TwoRunsGiveBitIdenticalMeshes) {
    const test_support::TempDir folder;
    const std::vector<std::string> elsewhere = DumpsOfAnotherProcess(folder);
    for (std::size_t i = 0; i < std::size(kShapes); ++i) {
        const DriverShape& row = kShapes[i];
        SCOPED_TRACE(row.name);
        // The dumps run to megabytes: a difference is told by its node
        // counters.
        const auto counter = [](const std::string& dump) {
            return dump.substr(0, dump.find('\n'));
        };
        const std::string first = BuildAndDump(row);
        EXPECT_NE(first.find('A'), std::string::npos) << first;
        const std::string second = BuildAndDump(row);
        EXPECT_TRUE(first == second) << "a second build in this process differs: " << counter(first)
                                     << ", then " << counter(second);
        EXPECT_TRUE(first == elsewhere[i])
            << "the build in another process differs: " << counter(first) << " here, "
            << counter(elsewhere[i]) << " there";
    }
}

// ---------------------------------------------------------------------------
// Failures

// Three unit squares apart; each is one piece.
std::unique_ptr<CModelDocImpl> ThreeBlocks() {
    auto doc = NewModel();
    DrawPolygon(*doc, Rect(0, 0, 1, 1));
    DrawPolygon(*doc, Rect(2, 0, 3, 1));
    DrawPolygon(*doc, Rect(4, 0, 5, 1));
    return doc;
}

// Requests a cancel once the last piece of `block` was meshed (the views
// hear of each piece), so that the next block sees it before its first.
void CancelAfterBlock(maArea* block) {
    GetModelHooks().updateViews = [block](CModelDocImpl&, int hint, void* object) {
        if (hint == 4 && object != nullptr && object == Pieces(block).back()) RequestMeshCancel();
    };
}

TEST_F(MeshDriverTest, CancelInTheThirdBlockLeavesNoMeshOfTheBuild) {
    struct Row {
        const char* name;
        bool interactive;
    };
    const Row rows[] = {{"automation", false}, {"interactive", true}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto doc = ThreeBlocks();
        int boxes = 0;
        GetModelHooks().messageBox = [&boxes](int, const std::string&, int) {
            ++boxes;
            return 1;
        };
        CancelAfterBlock(BlockAt(*doc, 2.5, 0.5));
        const EditContext context = row.interactive ? Interactive() : ViewContext();
        bool result = true;
        bool thrown = false;
        try {
            result = RunMeshCommand(*doc, MeshCommandId::kBuildUnmeshed, context);
        } catch (const CComException& e) {
            thrown = true;
            EXPECT_EQ(e.GetMessageId(), static_cast<uint32_t>(kMeshCancelled));
            EXPECT_EQ(e.GetText(), kMeshCancelledText);
        }
        // Automation hears of the cancel; the user who pressed Escape is
        // told nothing but the build does not claim success.
        EXPECT_EQ(thrown, !row.interactive);
        if (!thrown) {
            EXPECT_FALSE(result);
        }
        EXPECT_EQ(boxes, 0);
        ExpectNoMeshOfTheBuildLeft(*doc);
        EXPECT_EQ(doc->meshNodeCount, 0);
        // A new build meshes all three.
        GetModelHooks().updateViews = nullptr;
        ASSERT_TRUE(RunMeshCommand(*doc, MeshCommandId::kBuildUnmeshed, context));
        EXPECT_EQ(CountMeshedBlocks(*doc), 3);
    }
}

TEST_F(MeshDriverTest, CancelKeepsTheMeshesThatExistedBeforeTheBuild) {
    auto doc = ThreeBlocks();
    maArea* first = BlockAt(*doc, 0.5, 0.5);
    InOperation(*doc, ViewContext(), [&] { doc->SetBlockSelected(first, true, ViewContext()); });
    ASSERT_TRUE(RunMeshCommand(*doc, MeshCommandId::kRebuildSelected, ViewContext()));
    ASSERT_TRUE(first->HasFlag(FlagMesh));
    const std::string before = MeshDump(*doc);
    const int32_t countBefore = doc->meshNodeCount;

    CancelAfterBlock(BlockAt(*doc, 2.5, 0.5));
    EXPECT_THROW(RunMeshCommand(*doc, MeshCommandId::kBuildUnmeshed, ViewContext()), CComException);
    EXPECT_EQ(MeshDump(*doc), before);
    EXPECT_EQ(doc->meshNodeCount, countBefore);
    EXPECT_EQ(CountMeshedBlocks(*doc), 1);
    EXPECT_SOUND_MAP(*doc);
}

// Copies in the newest history entry of record slots that were
// free when saved and are free again: records made and removed within the
// entry's own operation, which undo would only write back into free slots.
template <class Copy, class Pool>
int CopiesOfTransientSlots(const std::list<Copy>& copies, const Pool& pool) {
    int n = 0;
    for (const Copy& c : copies) {
        if ((c.image.flags & FlagFree) != 0 && pool.IsBeforeMark(c.position)) ++n;
    }
    return n;
}

// A cancelled build of finely spaced blocks (each cut into pieces) keeps in
// the history only what it changed of the records that outlive it, not the
// slots of the pieces' cut vertices and edges it made and removed again;
// undo and redo still walk the history soundly, the old mesh a build all
// removed coming back on undo, and a later build meshes every block.
TEST_F(MeshDriverTest, ACancelledBuildLeavesNoCopiesOfItsCutsInTheHistory) {
    struct Row {
        const char* name;
        int32_t command;
        bool meshFirstBefore;  // the first block meshed by an earlier step
        bool holes;            // each block has a square hole (a block too)
    };
    const Row rows[] = {
        {"build unmeshed", MeshCommandId::kBuildUnmeshed, false, false},
        {"build unmeshed beside a mesh", MeshCommandId::kBuildUnmeshed, true, false},
        // The old mesh is removed in the same step as the build.
        {"build all over a mesh", MeshCommandId::kBuildAll, true, false},
        // Bridging drops each hole's record; the removal makes it anew.
        {"blocks with holes", MeshCommandId::kBuildUnmeshed, false, true},
        {"blocks with holes, build all over a mesh", MeshCommandId::kBuildAll, true, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto doc = ThreeBlocks();
        if (row.holes) {
            for (double x : {0.0, 2.0, 4.0}) DrawPolygon(*doc, Rect(x + 0.4, 0.4, x + 0.6, 0.6));
        }
        InOperation(*doc, ViewContext(), [&] {
            for (maNode& v : doc->nodes) {
                v.SetSpacing(0.04f);
                v.SetFlag(FlagUserSpacing, true);
            }
        });
        maArea* first = BlockAt(*doc, 0.1, 0.1);
        if (row.meshFirstBefore) {
            InOperation(*doc, ViewContext(),
                        [&] { doc->SetBlockSelected(first, true, ViewContext()); });
            ASSERT_TRUE(RunMeshCommand(*doc, MeshCommandId::kRebuildSelected, ViewContext()));
            ASSERT_GT(Pieces(first).size(), 1u) << "the block is cut into pieces";
        }
        const std::string before = MeshDump(*doc);
        const int32_t countBefore = doc->meshNodeCount;
        const int32_t entriesBefore = doc->history.count;

        CancelAfterBlock(BlockAt(*doc, 2.1, 0.1));
        EXPECT_THROW(RunMeshCommand(*doc, row.command, ViewContext()), CComException);
        GetModelHooks().updateViews = nullptr;
        // The meshes from before stay, but those the command removed.
        EXPECT_EQ(MeshDump(*doc), row.command == MeshCommandId::kBuildAll ? "" : before);
        EXPECT_EQ(doc->meshNodeCount, RecordNodeCount(*doc));
        EXPECT_SOUND_MAP(*doc);
        ASSERT_EQ(doc->history.count, entriesBefore + 1);
        const ModelState& entry = *doc->history.Newest();
        EXPECT_EQ(CopiesOfTransientSlots(entry.nodesBefore.copies, doc->nodes), 0);
        EXPECT_EQ(CopiesOfTransientSlots(entry.edgesBefore.copies, doc->edges), 0);
        EXPECT_EQ(CopiesOfTransientSlots(entry.areasBefore.copies, doc->areas), 0);
        const std::string cancelled = MeshDump(*doc);

        // Undo gives back the model as it was before the step, redo as it
        // was after.
        ASSERT_TRUE(doc->Undo());
        EXPECT_EQ(MeshDump(*doc), before);
        EXPECT_EQ(doc->meshNodeCount, countBefore);
        EXPECT_SOUND_MAP(*doc);
        ASSERT_TRUE(doc->Redo());
        EXPECT_EQ(MeshDump(*doc), cancelled);
        EXPECT_EQ(doc->meshNodeCount, RecordNodeCount(*doc));
        EXPECT_SOUND_MAP(*doc);

        // The slots go to the next build, which meshes every block, and
        // its undo and redo are sound too.
        ASSERT_TRUE(RunMeshCommand(*doc, MeshCommandId::kBuildUnmeshed, ViewContext()));
        EXPECT_EQ(CountMeshedBlocks(*doc), row.holes ? 6 : 3);
        EXPECT_EQ(doc->meshNodeCount, RecordNodeCount(*doc));
        EXPECT_SOUND_MAP(*doc);
        const std::string built = MeshDump(*doc);
        ASSERT_TRUE(doc->Undo());
        EXPECT_EQ(MeshDump(*doc), cancelled);
        EXPECT_SOUND_MAP(*doc);
        ASSERT_TRUE(doc->Undo());
        EXPECT_EQ(MeshDump(*doc), before);
        EXPECT_SOUND_MAP(*doc);
        ASSERT_TRUE(doc->Redo());
        ASSERT_TRUE(doc->Redo());
        EXPECT_EQ(MeshDump(*doc), built);
        EXPECT_EQ(doc->meshNodeCount, RecordNodeCount(*doc));
        EXPECT_SOUND_MAP(*doc);
    }
}

TEST_F(MeshDriverTest, CancelDuringPreparationOfABlockWithHoles) {
    // A cancel seen at any poll of the preparation leaves the model sound
    // and without mesh.
    for (int at = 1; at <= 4; ++at) {
        SCOPED_TRACE(at);
        auto doc = NewModel();
        DrawTwoHoles(*doc);
        auto polls = std::make_shared<int>(0);
        // The build's own first poll discards stale requests.
        SetMeshCancelPoll([polls, at] { return ++*polls == at + 1; });
        EXPECT_THROW(RunMeshCommand(*doc, MeshCommandId::kBuildAll, ViewContext()), CComException);
        SetMeshCancelPoll({});
        EXPECT_EQ(CountMeshedBlocks(*doc), 0);
        EXPECT_EQ(CountMesherRecords(*doc), 0);
        EXPECT_EQ(doc->meshNodeCount, 0);
        EXPECT_SOUND_MAP(*doc);
        ASSERT_TRUE(RunMeshCommand(*doc, MeshCommandId::kBuildAll, ViewContext()));
        EXPECT_TRUE(ReadBlock(BlockAt(*doc, 0.2, 0.2)).sound);
    }
}

TEST_F(MeshDriverTest, FailuresAreShownOrThrownByContext) {
    struct Row {
        const char* name;
        bool interactive;
        int32_t code;
        int boxes;    // message boxes shown
        bool thrown;  // CComException with the code
    };
    const Row rows[] = {
        {"front failure, interactive", true, kFrontFailedMessage, 1, false},
        {"front failure, automation", false, kFrontFailedMessage, 0, true},
        {"cancel, interactive", true, kMeshCancelled, 0, false},
        {"cancel, automation", false, kMeshCancelled, 0, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto doc = NewModel();
        std::vector<int> shown;
        GetModelHooks().messageBox = [&shown](int id, const std::string& text, int buttons) {
            EXPECT_FALSE(text.empty());
            EXPECT_EQ(buttons, kMessageOk);
            shown.push_back(id);
            return 1;
        };
        const EditContext context = row.interactive ? Interactive() : ViewContext();
        bool thrown = false;
        try {
            MeshDriver(*doc, context).ReportMeshFailure(row.code);
        } catch (const CComException& e) {
            thrown = true;
            EXPECT_EQ(e.GetMessageId(), static_cast<uint32_t>(row.code));
            EXPECT_EQ(e.GetText(), MeshDriverText(row.code));
        }
        EXPECT_EQ(thrown, row.thrown);
        ASSERT_EQ(static_cast<int>(shown.size()), row.boxes);
        if (row.boxes > 0) {
            EXPECT_EQ(shown[0], row.code);
        }
    }
}

// The program's resource table gives the numbers of the mesher's own
// messages to other windows' strings: those keep their built-in texts; the
// front's failure and the cancel take the resource text.
TEST_F(MeshDriverTest, TheMesherOwnMessagesKeepTheirTextsWhateverTheResourcesHold) {
    GetModelHooks().loadString = [](int id) { return "resource " + std::to_string(id); };
    struct Row {
        const char* name;
        int32_t id;
        std::string text;  // a part of the text
    };
    const Row rows[] = {
        {"front failed", kFrontFailedMessage, "resource 32847"},
        {"cancelled", kMeshCancelled, "resource 0"},
        {"self-touching piece", kSelfTouchingPieceMessage, kSelfTouchingPieceText},
        {"edge node limit", kEdgeNodeLimitMessage, kEdgeNodeLimitText},
        {"broken contour", kBrokenContourMessage, kBrokenContourText},
        {"too large", kMeshTooLargeMessage, "The mesh was stopped when it reached "},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_NE(MeshDriverText(row.id).find(row.text), std::string::npos)
            << MeshDriverText(row.id);
    }
}

TEST_F(MeshDriverTest, CancelRequestedBeforeTheBuildIsDiscarded) {
    auto doc = ThreeBlocks();
    RequestMeshCancel();
    EXPECT_TRUE(RunMeshCommand(*doc, MeshCommandId::kBuildAll, ViewContext()));
    EXPECT_EQ(CountMeshedBlocks(*doc), 3);
}

TEST_F(MeshDriverTest, CancelRequestedBeforeARemeshAfterRefinementIsDiscarded) {
    auto doc = ThreeBlocks();
    ASSERT_TRUE(RunMeshCommand(*doc, MeshCommandId::kBuildAll, ViewContext()));
    const int32_t count = doc->meshNodeCount;
    RequestMeshCancel();
    InOperation(*doc, ViewContext(), [&] {
        const EditContext context = doc->GetEditContext();
        MeshDriver(*doc, context).RemeshAfterRefinement();
    });
    EXPECT_EQ(CountMeshedBlocks(*doc), 3);
    EXPECT_EQ(doc->meshNodeCount, count);
}

TEST_F(MeshDriverTest, ProgressIntervalThinsToAboutFiftyReports) {
    const std::pair<int32_t, int32_t> rows[] = {{1, 1},   {49, 49}, {50, 1}, {99, 1},
                                                {100, 2}, {149, 2}, {150, 3}};
    for (const auto& [n, interval] : rows) {
        SCOPED_TRACE(n);
        EXPECT_EQ(MeshDriver::ProgressInterval(n), interval);
    }
}

// ---------------------------------------------------------------------------
// Commands, undo and the model file

TEST_F(MeshDriverTest, UndoRemovesTheMeshAndRedoRegeneratesIt) {
    auto doc = NewModel();
    DrawTwoHoles(*doc);
    DrawCircle(*doc, 10.0);
    const std::string unmeshed = Snapshot(*doc);
    ASSERT_TRUE(RunMeshCommand(*doc, MeshCommandId::kBuildAll, ViewContext()));
    const std::string meshed = MeshDump(*doc);
    const int32_t count = doc->meshNodeCount;
    ASSERT_GT(CountMesherRecords(*doc), 0);

    ASSERT_TRUE(doc->Undo());
    EXPECT_EQ(CountMeshedBlocks(*doc), 0);
    EXPECT_EQ(CountMesherRecords(*doc), 0);
    EXPECT_EQ(doc->meshNodeCount, 0);
    EXPECT_EQ(Snapshot(*doc), unmeshed);
    EXPECT_SOUND_MAP(*doc);

    ASSERT_TRUE(doc->Redo());
    EXPECT_EQ(MeshDump(*doc), meshed);
    EXPECT_EQ(doc->meshNodeCount, count);
    EXPECT_SOUND_MAP(*doc);
}

TEST_F(MeshDriverTest, RemoveMeshCommandsAndTheirUndo) {
    struct Row {
        const char* name;
        int32_t id;
        bool selectFirst;
        int meshedAfter;  // of the three blocks
    };
    const Row rows[] = {
        {"32817 nothing selected, all unlabelled", MeshCommandId::kRemoveMesh, false, 0},
        {"32817 one selected", MeshCommandId::kRemoveMesh, true, 2},
        {"32818 all", MeshCommandId::kRemoveAll, true, 0},
        {"32819 unlabelled", MeshCommandId::kRemoveUnlabelled, false, 0},
        {"32820 selected", MeshCommandId::kRemoveSelected, true, 2},
        {"32820 none selected", MeshCommandId::kRemoveSelected, false, 3},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto doc = ThreeBlocks();
        ASSERT_TRUE(RunMeshCommand(*doc, MeshCommandId::kBuildAll, ViewContext()));
        maArea* first = BlockAt(*doc, 0.5, 0.5);
        if (row.selectFirst) {
            InOperation(*doc, ViewContext(),
                        [&] { doc->SetBlockSelected(first, true, ViewContext()); });
        }
        const std::string meshed = MeshDump(*doc);
        const int32_t count = doc->meshNodeCount;
        doc->RemoveMeshCommand(row.id, ViewContext());
        int blocksMeshed = 0;
        for (Pt p : {Pt{0.5, 0.5}, Pt{2.5, 0.5}, Pt{4.5, 0.5}}) {
            blocksMeshed += BlockAt(*doc, p.x, p.y)->HasFlag(FlagMesh) ? 1 : 0;
        }
        EXPECT_EQ(blocksMeshed, row.meshedAfter);
        if (row.selectFirst && row.meshedAfter == 2) {
            EXPECT_FALSE(first->HasFlag(FlagMesh));
        }
        EXPECT_EQ(doc->meshNodeCount, RecordNodeCount(*doc));
        EXPECT_SOUND_MAP(*doc);
        // One undo step brings the removed meshes back as they were.
        ASSERT_TRUE(doc->Undo());
        EXPECT_EQ(MeshDump(*doc), meshed);
        EXPECT_EQ(doc->meshNodeCount, count);
    }
}

// Gives the block at the point a label, as the properties sheet does for
// the selection.
void LabelBlock(CModelDocImpl& doc, double x, double y, const char* name) {
    maArea* block = BlockAt(doc, x, y);
    ASSERT_NE(block, nullptr);
    InOperation(doc, ViewContext(), [&] {
        doc.SetBlockSelected(block, true, ViewContext());
        doc.SetAreaLabel(name, ViewContext());
        doc.ClearSelection(ViewContext());
    });
}

// A build command that meshes only some blocks names on the status bar of
// the window every block it left without mesh, where it is and why: an
// unlabelled block when the labelled ones are meshed (the Mesh button with
// an unlabelled block in the model), every block outside a selection left
// over from labelling (the Mesh button meshes the selection only), and the
// unlabelled block when every labelled one has its mesh already. The
// blocks are unit squares at x = 0, 2 and 4; the model is in metres.
TEST_F(MeshDriverTest, ABuildNamesTheBlocksItLeftWithoutMesh) {
    struct Row {
        const char* name;
        int32_t command;
        bool selectAir;      // the block "Air" selected before the command
        bool meshedBefore;   // the labelled blocks meshed by an earlier build
        int meshedAfter;     // meshed blocks after the command
        std::vector<std::string> said;  // parts of the status text
    };
    const Row rows[] = {
        {"labelled blocks only",
         MeshCommandId::kBuildAllLabelled,
         false,
         false,
         2,
         {"Mesh built: ",
          " nodes. Left without mesh: a block without label at (4.5, 0.5) m (no label)."}},
        {"the selection only",
         MeshCommandId::kRebuildSelected,
         true,
         false,
         1,
         {"Left without mesh (2 blocks): the block \"Copper\" at (2.5, 0.5) m (not selected); a "
          "block without label at (4.5, 0.5) m (not selected)."}},
        {"every labelled block meshed already",
         MeshCommandId::kBuildUnmeshedLabelled,
         false,
         true,
         2,
         {"No mesh was built: every labelled block has one. Left without mesh: a block without "
          "label at (4.5, 0.5) m (no label)."}},
    };
    std::string status;
    GetModelHooks().showStatusMessage = [&status](std::string_view text) { status = text; };
    int boxes = 0;
    GetModelHooks().messageBox = [&boxes](int, const std::string&, int) {
        ++boxes;
        return 1;
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto doc = ThreeBlocks();
        LabelBlock(*doc, 0.5, 0.5, "Air");
        LabelBlock(*doc, 2.5, 0.5, "Copper");
        if (row.meshedBefore) {
            ASSERT_TRUE(RunMeshCommand(*doc, MeshCommandId::kBuildAllLabelled, ViewContext()));
        }
        const EditContext context = Interactive();
        if (row.selectAir) {
            InOperation(*doc, context,
                        [&] { doc->SetBlockSelected(BlockAt(*doc, 0.5, 0.5), true, context); });
        }
        status.clear();
        boxes = 0;
        RunMeshCommand(*doc, row.command, context);
        EXPECT_EQ(boxes, 0);
        EXPECT_EQ(CountMeshedBlocks(*doc), row.meshedAfter);
        for (const std::string& part : row.said) EXPECT_NE(status.find(part), std::string::npos) << status;

        // An automation caller asked for exactly what it got: no failure.
        auto again = ThreeBlocks();
        LabelBlock(*again, 0.5, 0.5, "Air");
        EXPECT_NO_THROW(RunMeshCommand(*again, MeshCommandId::kBuildAllLabelled, ViewContext()));
        EXPECT_EQ(CountMeshedBlocks(*again), 1);
    }
}

TEST_F(MeshDriverTest, RebuildSelectedWithoutSelectionDoesNothing) {
    auto doc = ThreeBlocks();
    EXPECT_FALSE(RunMeshCommand(*doc, MeshCommandId::kRebuildSelected, ViewContext()));
    EXPECT_EQ(CountMeshedBlocks(*doc), 0);
    EXPECT_FALSE(RunMeshCommand(*doc, 32811, ViewContext()));
    EXPECT_EQ(CountMeshedBlocks(*doc), 0);
}

TEST_F(MeshDriverTest, BuildUnmeshedLeavesExistingMeshesAlone) {
    auto doc = ThreeBlocks();
    maArea* first = BlockAt(*doc, 0.5, 0.5);
    InOperation(*doc, ViewContext(), [&] { doc->SetBlockSelected(first, true, ViewContext()); });
    ASSERT_TRUE(RunMeshCommand(*doc, MeshCommandId::kRebuildSelected, ViewContext()));
    EXPECT_EQ(CountMeshedBlocks(*doc), 1);
    const std::string one = MeshDump(*doc);
    ASSERT_TRUE(RunMeshCommand(*doc, MeshCommandId::kBuildUnmeshed, ViewContext()));
    EXPECT_EQ(CountMeshedBlocks(*doc), 3);
    EXPECT_NE(MeshDump(*doc).find(one.substr(0, one.find('\n'))), std::string::npos);
    EXPECT_FALSE(first->HasFlag(FlagSelected));  // the command clears the selection
    EXPECT_EQ(doc->meshNodeCount, RecordNodeCount(*doc));
}

TEST_F(MeshDriverTest, MeshedModelSavesAndLoadsWithItsMesh) {
    for (const DriverShape& row : kShapes) {
        SCOPED_TRACE(row.name);
        auto doc = NewModel();
        row.draw(*doc);
        ASSERT_TRUE(RunMeshCommand(*doc, MeshCommandId::kBuildAll, ViewContext()));
        CMemFile file;
        file.SetFilePath("driver.mod");
        SaveModelFile(*doc, file);
        const std::vector<uint8_t> bytes(file.GetData(), file.GetData() + file.GetLength());

        auto loaded = std::make_unique<CModelDocImpl>();
        CMemFile in;
        in.Attach(bytes);
        in.SetFilePath("driver.mod");
        LoadModelFile(*loaded, in);
        EXPECT_EQ(MeshDump(*loaded), MeshDump(*doc));
        EXPECT_EQ(loaded->meshNodeCount, doc->meshNodeCount);
        EXPECT_SOUND_MAP(*loaded);
    }
}

TEST_F(MeshDriverTest, RemeshAfterRefinementKeepsBridgesAndRebuildsTheSameMesh) {
    // Without changed spacings a re-mesh must give back the same meshes:
    // the bridges and cuts of the first build stay and every piece is
    // triangulated again from the same ring.
    auto doc = NewModel();
    DrawTwoHoles(*doc);
    ASSERT_TRUE(RunMeshCommand(*doc, MeshCommandId::kBuildAll, ViewContext()));
    const std::string meshed = MeshDump(*doc);
    const int32_t count = doc->meshNodeCount;
    const int mesherRecords = CountMesherRecords(*doc);
    InOperation(*doc, ViewContext(), [&] {
        const EditContext context = doc->GetEditContext();
        MeshDriver(*doc, context).RemeshAfterRefinement();
    });
    EXPECT_EQ(MeshDump(*doc), meshed);
    EXPECT_EQ(doc->meshNodeCount, count);
    EXPECT_EQ(CountMesherRecords(*doc), mesherRecords);
    for (maArea& a : doc->areas) EXPECT_FALSE(a.HasFlag(FlagMark));
    EXPECT_SOUND_MAP(*doc);
}

// ---------------------------------------------------------------------------
// Records no build can mesh fail it at once instead of growing without bound.

// An edge may get at most as many inner mesh nodes as a model file stores
// for one edge (65534). A straight edge of length 1 with spacing s at both
// ends gets round(1 / s) - 1 of them.
TEST_F(MeshDriverTest, EdgeNodeCountIsBoundedByWhatAFileStores) {
    struct Row {
        const char* name;
        float spacing;
        bool ownNodes;
        bool refused;
    };
    const Row rows[] = {
        {"65534 inner nodes: just inside", 1.0f / 65535.0f, false, false},
        {"65535 inner nodes: just outside", 1.0f / 65536.0f, false, true},
        {"a million inner nodes", 1e-6f, false, true},
        {"own node list: already counted", 1e-6f, true, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ScratchEdge scratch(FloatPoint{0.0f, 0.0f}, FloatPoint{1.0f, 0.0f}, 0.0f);
        scratch.start.spacing = row.spacing;
        scratch.end.spacing = row.spacing;
        if (row.ownNodes) scratch.edge.flags |= FlagOwnNodes;
        int thrown = -1;
        try {
            CheckEdgeNodeCount(scratch.edge);
        } catch (int code) {
            thrown = code;
        }
        EXPECT_EQ(thrown, row.refused ? kEdgeNodeLimitMessage : -1);
        if (!row.ownNodes) {
            const double expected = std::floor(1.0 / row.spacing + 0.5) - 1.0;
            EXPECT_EQ(scratch.edge.GetSegmentCount(), static_cast<int32_t>(expected));
        }
    }
}

TEST_F(MeshDriverTest, ABlockOfAMillionNodesPerEdgeFailsTheBuildAtOnce) {
    auto doc = NewModel();
    DrawPolygon(*doc, Rect(0, 0, 1, 1));
    for (maNode& v : doc->nodes) {
        v.flags |= FlagUserSpacing;
        v.spacing = 1e-6f;
    }
    try {
        RunMeshCommand(*doc, MeshCommandId::kBuildAll, ViewContext());
        ADD_FAILURE() << "built";
    } catch (const CComException& e) {
        EXPECT_EQ(e.GetMessageId(), static_cast<uint32_t>(kEdgeNodeLimitMessage));
        EXPECT_EQ(e.GetText(), MeshDriverText(kEdgeNodeLimitMessage));
    }
    EXPECT_EQ(CountMeshedBlocks(*doc), 0);
    EXPECT_EQ(doc->meshNodeCount, RecordNodeCount(*doc));
    for (maEdge& e : doc->edges) EXPECT_LE(e.meshNodes.size(), 65534u);
    EXPECT_SOUND_MAP(*doc);
}

// A refinement whose spacings would make the meshes outgrow the limit: the
// re-mesh is refused before meshing, as a build is, and the blocks are left
// without mesh (the next solve then asks for the mesh to be built); nothing
// is thrown out of the pass.
TEST_F(MeshDriverTest, ARemeshBeyondTheNodeLimitLeavesTheBlocksWithoutMesh) {
    auto doc = NewModel();
    DrawTwoHoles(*doc);
    ASSERT_TRUE(RunMeshCommand(*doc, MeshCommandId::kBuildAll, ViewContext()));
    ASSERT_GT(CountMeshedBlocks(*doc), 0);
    // Far below what the blocks already hold.
    SetMeshNodeLimitOverride(10);
    InOperation(*doc, ViewContext(), [&] {
        const EditContext context = doc->GetEditContext();
        EXPECT_NO_THROW(MeshDriver(*doc, context).RemeshAfterRefinement());
    });
    EXPECT_EQ(CountMeshedBlocks(*doc), 0);
    EXPECT_EQ(doc->meshNodeCount, RecordNodeCount(*doc));
    for (maArea& a : doc->areas) EXPECT_FALSE(a.HasFlag(FlagMark));
    EXPECT_SOUND_MAP(*doc);
}

// A ring of 10 m and 20 m radii and the disc inside it at a spacing of
// 1 mm: about 1.6e9 nodes, far beyond any computer's limit. Refused before
// the first node is made, in a box for the window and as an exception for
// automation, with the spacing in the model's unit and the estimate in the
// text.
TEST_F(MeshDriverTest, AMeshBeyondTheNodeLimitIsRefusedBeforeAnyNodeIsMade) {
    struct Row {
        const char* name;
        bool interactive;
        int32_t unit;
        const char* spacing;  // as the text gives it
    };
    const Row rows[] = {
        {"window, millimetres", true, 1, "spacing of 1 mm"},
        {"automation, millimetres", false, 1, "spacing of 1 mm"},
        {"automation, metres", false, 0, "spacing of 0.001 m"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto doc = NewModel();
        DrawCircle(*doc, 20.0);
        DrawCircle(*doc, 10.0);
        doc->ChangeLengthUnit(row.unit);
        for (maNode& v : doc->nodes) {
            v.flags |= FlagUserSpacing;
            v.spacing = 0.001f;
        }
        std::vector<std::pair<int, std::string>> shown;
        GetModelHooks().messageBox = [&shown](int id, const std::string& text, int) {
            shown.emplace_back(id, text);
            return 1;
        };
        std::string text;
        try {
            const bool built = RunMeshCommand(*doc, MeshCommandId::kBuildAll,
                                              row.interactive ? Interactive() : ViewContext());
            EXPECT_FALSE(built);
            ASSERT_EQ(shown.size(), 1u);
            EXPECT_EQ(shown[0].first, kMeshTooLargeMessage);
            text = shown[0].second;
        } catch (const CComException& e) {
            EXPECT_FALSE(row.interactive);
            EXPECT_EQ(e.GetMessageId(), static_cast<uint32_t>(kMeshTooLargeMessage));
            text = e.GetText();
        }
        EXPECT_NE(text.find(row.spacing), std::string::npos) << text;
        // 1.3 x area / spacing^2 over both blocks, the ring and the disc it
        // holds: 1.3 pi 20^2 / 0.001^2 = 1.6336e9.
        EXPECT_NE(text.find("about 1,633,"), std::string::npos) << text;
        EXPECT_NE(text.find("never more than 50,000,000"), std::string::npos) << text;
        // No node made, no edge laid out, no mesher record, no mark left.
        EXPECT_EQ(doc->meshNodeCount, 0);
        EXPECT_EQ(RecordNodeCount(*doc), 0);
        EXPECT_EQ(CountMesherRecords(*doc), 0);
        EXPECT_EQ(CountMeshedBlocks(*doc), 0);
        for (maEdge& e : doc->edges) EXPECT_FALSE(e.HasFlag(FlagOwnNodes));
        for (maArea& a : doc->areas) EXPECT_FALSE(a.HasFlag(FlagMark));
        EXPECT_SOUND_MAP(*doc);
    }
}

// The limit, for a mesh the estimate puts below it that still outgrows it:
// a strip 1 m long and 5 mm wide at a spacing of 5 mm, whose boundary alone
// holds about 400 nodes. The build stops when the node counter reaches the
// limit, and keeps nothing.
TEST_F(MeshDriverTest, TheNodeLimitStopsABuildWhoseEstimateFellShort) {
    const auto strip = [] {
        auto doc = NewModel();
        DrawPolygon(*doc, Rect(0, 0, 1, 0.005));
        for (maNode& v : doc->nodes) {
            v.flags |= FlagUserSpacing;
            v.spacing = 0.005f;
        }
        return doc;
    };
    // 1.3 x area / spacing^2 = 1.3 x 0.005 / 0.005^2 = 260 nodes expected.
    constexpr int64_t kEstimate = 260;
    auto free = strip();
    ASSERT_TRUE(RunMeshCommand(*free, MeshCommandId::kBuildAll, ViewContext()));
    const int64_t built = free->meshNodeCount;
    ASSERT_GT(built, kEstimate + 100) << "the estimate must fall short for this test";

    const int64_t limit = (kEstimate + built) / 2;
    SetMeshNodeLimitOverride(limit);
    auto doc = strip();
    std::string text;
    try {
        RunMeshCommand(*doc, MeshCommandId::kBuildAll, ViewContext());
        ADD_FAILURE() << "built";
    } catch (const CComException& e) {
        EXPECT_EQ(e.GetMessageId(), static_cast<uint32_t>(kMeshTooLargeMessage));
        text = e.GetText();
    }
    SetMeshNodeLimitOverride(0);
    EXPECT_NE(text.find("stopped when it reached " + std::to_string(limit) + " nodes"),
              std::string::npos)
        << text;
    EXPECT_EQ(CountMeshedBlocks(*doc), 0);
    EXPECT_EQ(doc->meshNodeCount, RecordNodeCount(*doc));
    EXPECT_SOUND_MAP(*doc);
}

// The estimate of the meshes of a model's blocks as the build makes it: the
// blocks marked for the build, then unmarked again.
double EstimateOfAllBlocks(CModelDocImpl& doc) {
    for (maArea& a : doc.areas)
        if (a.parent == nullptr && a.ContourTip() != nullptr) a.flags |= FlagMark;
    const double estimate = EstimateNodeCount(doc);
    for (maArea& a : doc.areas) a.flags &= static_cast<uint16_t>(~FlagMark);
    return estimate;
}

// 1.3 x area / g^2 per block, g the geometric mean of its contour vertices'
// spacings: the estimate that counted a graded block as if its finest
// spacing filled its share of the vertices.
double GeometricMeanEstimate(CModelDocImpl& doc) {
    double estimate = 0.0;
    for (maArea& a : doc.areas) {
        if (a.parent != nullptr || a.ContourTip() == nullptr) continue;
        double logSum = 0.0;
        int count = 0;
        double area = 0.0;
        ModelOnlySpace::FindAlongLinks(
            &a, [](maArea* r) { return r->next; },
            [&](maArea* r) {
                if (r->ContourTip() == nullptr) return false;
                for (const maTip* t : ContourTips(*r)) {
                    logSum += std::log(static_cast<double>(t->From()->spacing));
                    ++count;
                }
                area += r->SignedArea();
                return false;
            });
        const double g = std::exp(logSum / count);
        estimate += 1.3 * area / (g * g);
    }
    return estimate;
}

std::unique_ptr<CModelDocImpl> PlateWithHole() {
    auto doc = std::make_unique<CModelDocImpl>();
    const std::string path =
        std::string(CALVORA_FIXTURES_DIR) + "/../../examples/plate_hole/plate_hole.mod";
    CFile file;
    if (!file.Open(path, CFile::modeRead)) return nullptr;
    LoadModelFile(*doc, file);
    return doc;
}

// A square of 100 mm whose spacing is graded from 0.2 mm at the corners
// named to 10 mm at the others.
std::unique_ptr<CModelDocImpl> GradedSquare(std::vector<Pt> fine) {
    auto doc = NewModel();
    DrawPolygon(*doc, Rect(0, 0, 0.1, 0.1));
    for (maNode& v : doc->nodes) {
        v.flags |= FlagUserSpacing;
        v.spacing = 0.01f;
        for (const Pt& p : fine)
            if (std::abs(v.x - p.x) < 1e-6 && std::abs(v.y - p.y) < 1e-6) v.spacing = 0.0002f;
    }
    return doc;
}

// Graded models whose meshes fit under a limit that the geometric-mean
// estimate refused them by (a mesh of a third to two thirds of the limit):
// the estimate follows the spacing the boundary is laid out with, so each
// is built under the limit, and its estimate neither refuses it nor falls
// far short of the nodes it gets. A square fine along a whole side, which
// the old estimate counted about right, keeps an estimate about right.
TEST_F(MeshDriverTest, AGradedMeshUnderTheLimitIsBuilt) {
    struct Row {
        const char* name;
        std::function<std::unique_ptr<CModelDocImpl>()> make;
        bool oldRefused;  // the geometric-mean estimate passed the limit
    };
    const Row rows[] = {
        {"plate_hole example", PlateWithHole, true},
        {"square graded from one corner",
         [] {
             return GradedSquare({{0, 0}});
         },
         true},
        {"square graded from two opposite corners",
         [] {
             return GradedSquare({{0, 0}, {0.1, 0.1}});
         },
         true},
        {"square graded from one side",
         [] {
             return GradedSquare({{0, 0}, {0.1, 0}});
         },
         false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto probe = row.make();
        ASSERT_NE(probe, nullptr);
        ASSERT_TRUE(RunMeshCommand(*probe, MeshCommandId::kBuildAll, ViewContext()));
        const int64_t real = probe->meshNodeCount;

        auto doc = row.make();
        // The example is stored with its mesh: estimated without it.
        doc->RemoveMeshCommand(MeshCommandId::kRemoveAll, ViewContext());
        ASSERT_EQ(doc->meshNodeCount, 0);
        InOperation(*doc, ViewContext(), [&] { SpacingCalc::Run(*doc, ViewContext()); });
        const double before = GeometricMeanEstimate(*doc);
        const double estimate = EstimateOfAllBlocks(*doc);
        std::printf(
            "%s: %lld nodes; geometric-mean estimate %.0f (%.2f x), estimate %.0f (%.2f x)\n",
            row.name, static_cast<long long>(real), before, before / real, estimate,
            estimate / real);
        const int64_t limit = real + real / 2;
        EXPECT_EQ(before > static_cast<double>(limit), row.oldRefused) << before;
        EXPECT_LE(estimate, static_cast<double>(limit));
        EXPECT_GE(estimate, 0.75 * static_cast<double>(real));

        SetMeshNodeLimitOverride(limit);
        try {
            EXPECT_TRUE(RunMeshCommand(*doc, MeshCommandId::kBuildAll, ViewContext()));
        } catch (const CComException& e) {
            ADD_FAILURE() << e.GetText();
        }
        SetMeshNodeLimitOverride(0);
        EXPECT_EQ(CountMeshedBlocks(*doc), CountMeshedBlocks(*probe));
    }
}

#if defined(__SANITIZE_ADDRESS__)
#define MESH_TEST_UNDER_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define MESH_TEST_UNDER_ADDRESS_SANITIZER 1
#endif
#endif

#if !defined(MESH_TEST_UNDER_ADDRESS_SANITIZER)
// What a forked child reports of a build under an address-space limit far
// below what its mesh takes: exit 0 when the build ended in the words of a
// refusal (message kMeshTooLargeMessage, "memory ran out") and left no mesh;
// the text goes to standard error for the parent to match.
[[noreturn]] void BuildUnderAddressSpaceLimit(bool interactive) {
    auto doc = NewModel();
    // A unit square at 1 mm: about 1.3 million nodes, some 400 MB.
    DrawPolygon(*doc, Rect(0, 0, 1, 1));
    for (maNode& v : doc->nodes) {
        v.flags |= FlagUserSpacing;
        v.spacing = 0.001f;
    }
    std::string text;
    uint32_t id = 0;
    GetModelHooks().messageBox = [&](int shownId, const std::string& shownText, int) {
        id = static_cast<uint32_t>(shownId);
        text = shownText;
        return 1;
    };
    // The limit must not stop the build before memory does.
    SetMeshNodeLimitOverride(kMeshNodeCeiling);
    long sizePages = 0;
    if (std::FILE* statm = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(statm, "%ld", &sizePages) != 1) sizePages = 0;
        std::fclose(statm);
    }
    rlimit old{};
    getrlimit(RLIMIT_AS, &old);
    rlimit tight = old;
    tight.rlim_cur =
        static_cast<rlim_t>(sizePages) * static_cast<rlim_t>(sysconf(_SC_PAGESIZE)) + (64u << 20);
    setrlimit(RLIMIT_AS, &tight);
    bool built = false;
    try {
        built = RunMeshCommand(*doc, MeshCommandId::kBuildAll,
                               interactive ? Interactive() : ViewContext());
    } catch (const CComException& e) {
        id = e.GetMessageId();
        text = e.GetText();
    } catch (const std::bad_alloc&) {
        text = "std::bad_alloc passed out of the build";
    }
    setrlimit(RLIMIT_AS, &old);
    std::fprintf(stderr, "[%u] %s\n", id, text.c_str());
    std::fprintf(stderr, "built %d, meshed blocks %d, counter %d, nodes in the records %d\n",
                 built ? 1 : 0, CountMeshedBlocks(*doc), doc->meshNodeCount, RecordNodeCount(*doc));
    const bool sound = !built && id == static_cast<uint32_t>(kMeshTooLargeMessage) &&
                       CountMeshedBlocks(*doc) == 0 && doc->meshNodeCount == RecordNodeCount(*doc);
    std::_Exit(sound ? 0 : 1);
}
#endif

// Memory that runs out while a build meshes (the process's address-space
// limit reached below the node limit): the build stops, keeps no mesh, and
// says so in the words of a refusal (the same message, naming the node
// count reached), in the box for the window and in the exception for
// automation, not as a bare out-of-memory failure.
TEST_F(MeshDriverTest, MemoryRunningOutWhileMeshingFailsInTheWordsOfARefusal) {
#if defined(MESH_TEST_UNDER_ADDRESS_SANITIZER)
    GTEST_SKIP() << "the sanitizer reserves more address space than any limit leaves";
#else
    struct Row {
        const char* name;
        bool interactive;
    };
    const Row rows[] = {{"window", true}, {"automation", false}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EXIT(BuildUnderAddressSpaceLimit(row.interactive), ::testing::ExitedWithCode(0),
                    "\\[32852\\] The mesh was stopped when this computer's memory ran out at "
                    "[0-9,]+ nodes");
    }
#endif
}

// A contour loop that runs into a cycle missing its start is refused by the
// walk that lists it (kBrokenContourMessage) instead of being followed for
// ever.
TEST_F(MeshDriverTest, ContourThatDoesNotCloseIsRefused) {
    auto doc = NewModel();
    Triangle t = AddTriangle(*doc, 0, 0, 1);
    EXPECT_EQ(ContourTips(*t.block).size(), 3u);
    // The loop from e0 tip 0 goes on through e1 tip 0; let that tip's
    // partner link back to itself, so the loop circles there.
    t.e[1]->tips[1].next = &t.e[1]->tips[0];
    int thrown = -1;
    try {
        ContourTips(*t.block);
    } catch (int code) {
        thrown = code;
    }
    EXPECT_EQ(thrown, kBrokenContourMessage);
    EXPECT_EQ(MeshDriverText(kBrokenContourMessage), kBrokenContourText);
}

}  // namespace
