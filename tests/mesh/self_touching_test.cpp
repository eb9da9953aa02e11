// Blocks whose contour passes a vertex or an edge twice (dangling edges,
// floating edges, holes that touch the contour at one vertex, bridges): the
// cutter must separate them into pieces whose loops pass every vertex once,
// and when cutting stops before that the build fails with its message and
// leaves no mesh. Pieces are checked by walking their contours directly,
// meshes by an independent reader against closed-form areas.

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "mesh/area_cutting.h"
#include "mesh/mesh_driver.h"
#include "model/model_doc.h"
#include "model/model_records.h"
#include "platform/com/com_error.h"
#include "tests/mesh/front_test_support.h"
#include "tests/mesh/mesher_test_support.h"
#include "tests/model/undo_fixtures.h"

namespace {

using namespace undo_test;
using namespace mesher_test;
using namespace MeshSpace;
using front_test::MeshView;
using front_test::ReadMesh;
using front_test::TriangleArea;

// Every test runs with the mesher installed; the cut limit is restored
// afterwards (MesherTest).
class SelfTouchingTest : public MesherTest {};

// The models. Each names a point of the block under test and its area.
struct ModelRow {
    const char* name;
    void (*draw)(CModelDocImpl& doc);
    Pt probe;
    double area;
    bool pinch;  // the block's contour passes a vertex twice, no edge twice
};

void Square(CModelDocImpl& doc) { Draw(doc, {{0, 0}, {2, 0}, {2, 2}, {0, 2}}, true); }
void SquareWithVertexOnAnEdge(CModelDocImpl& doc) {
    Draw(doc, {{0, 0}, {1, 0}, {2, 0}, {2, 2}, {0, 2}}, true);
}
void DanglingEdge(CModelDocImpl& doc) {
    Draw(doc, {{0, 0}, {2, 0}, {0, 2}}, true);
    Draw(doc, {{0, 0}, {0.6, 0.5}}, false);
}
void DanglingChain(CModelDocImpl& doc) {
    Draw(doc, {{0, 0}, {2, 0}, {2, 2}, {0, 2}}, true);
    Draw(doc, {{2, 1}, {1.2, 1.0}, {0.8, 1.4}}, false);
}
void FloatingEdge(CModelDocImpl& doc) {
    Draw(doc, {{0, 0}, {2, 0}, {2, 2}, {0, 2}}, true);
    Draw(doc, {{0.6, 0.8}, {1.4, 1.2}}, false);
}
// A diamond hole whose bottom corner is a vertex of the square's bottom
// edge.
void TouchingHole(CModelDocImpl& doc) {
    Draw(doc, {{0, 0}, {1, 0}, {2, 0}, {2, 2}, {0, 2}}, true);
    Draw(doc, {{1, 0}, {1.4, 0.6}, {1, 1.2}, {0.6, 0.6}}, true);
}
// The same with a user spacing of 1 at every vertex: few boundary points
// and a compact block, which would need no cut but for the pinch.
void CoarseTouchingHole(CModelDocImpl& doc) {
    TouchingHole(doc);
    for (maNode& v : doc.nodes) {
        v.spacing = 1.0f;
        v.flags |= FlagUserSpacing;
    }
}
void Annulus(CModelDocImpl& doc) {
    Draw(doc, {{0, 0}, {3, 0}, {3, 3}, {0, 3}}, true);
    Draw(doc, {{1, 1}, {2, 1}, {2, 2}, {1, 2}}, true);
}

const ModelRow kModels[] = {
    {"dangling edge", DanglingEdge, {1.2, 0.2}, 2.0, false},
    {"dangling chain of two edges", DanglingChain, {0.2, 0.2}, 4.0, false},
    {"floating edge", FloatingEdge, {0.2, 0.2}, 4.0, false},
    {"hole touching the contour at one vertex", TouchingHole, {0.2, 0.2}, 4.0 - 0.48, true},
    {"hole touching the contour, coarse spacing", CoarseTouchingHole, {0.2, 0.2}, 4.0 - 0.48, true},
    {"hole", Annulus, {0.5, 0.5}, 8.0, false},
};

// What makes a piece touch itself, read off its contour walk: the number
// of visits beyond the first of any vertex, and of edges with the piece on
// both sides.
struct Touches {
    int repeatedVertices = 0;
    int edgesTwice = 0;
};

Touches ContourTouches(const maArea& piece) {
    Touches t;
    std::set<const maNode*> seen;
    for (const maTip* tip : ContourTips(piece)) {
        if (!seen.insert(tip->From()).second) ++t.repeatedVertices;
        if (tip->index == 0 && tip->Partner()->area == &piece) ++t.edgesTwice;
    }
    return t;
}

// ---------------------------------------------------------------------------

TEST_F(SelfTouchingTest, RingFlagsPinchVerticesAndEdgesTwice) {
    struct Row {
        const char* name;
        void (*draw)(CModelDocImpl& doc);
        Pt probe;
        bool selfTouching;
    };
    const Row rows[] = {
        {"square", Square, {1, 1}, false},
        {"square with a vertex on an edge", SquareWithVertexOnAnEdge, {1, 1}, false},
        {"dangling edge", DanglingEdge, {1.2, 0.2}, true},
        {"pinch vertex", TouchingHole, {0.2, 0.2}, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto doc = NewModel();
        row.draw(*doc);
        maArea* block = BlockAt(*doc, row.probe.x, row.probe.y);
        ASSERT_NE(block, nullptr);
        const Touches touches = ContourTouches(*block);
        AreaCutter cutter(0.0, doc->tolerance);
        cutter.BuildRing(block);
        EXPECT_EQ(cutter.IsSelfTouching(), row.selfTouching);
        EXPECT_EQ(touches.repeatedVertices > 0, row.selfTouching);
        // A self-touching piece always needs a cut, however small.
        if (row.selfTouching) {
            EXPECT_TRUE(cutter.NeedsCut(block));
        }
    }
}

TEST_F(SelfTouchingTest, BlocksThatTouchThemselvesMeshIntoSimplePieces) {
    for (const ModelRow& row : kModels) {
        SCOPED_TRACE(row.name);
        auto doc = NewModel();
        row.draw(*doc);
        maArea* block = BlockAt(*doc, row.probe.x, row.probe.y);
        ASSERT_NE(block, nullptr);
        // A pinch: the contour passes a vertex twice, no edge twice.
        if (row.pinch) {
            const Touches before = ContourTouches(*block);
            EXPECT_EQ(before.repeatedVertices, 1);
            EXPECT_EQ(before.edgesTwice, 0);
        }
        ASSERT_TRUE(RunMeshCommand(*doc, MeshCommandId::kBuildAll, ViewContext()));

        double area = 0.0;
        for (maArea* piece : Pieces(block)) {
            const Touches touches = ContourTouches(*piece);
            EXPECT_EQ(touches.repeatedVertices, 0);
            EXPECT_EQ(touches.edgesTwice, 0);
            ASSERT_TRUE(piece->HasFlag(FlagMesh));
            ASSERT_NE(piece->cache, nullptr);
            const MeshView view = ReadMesh(*piece->cache);
            EXPECT_TRUE(view.sound);
            // Every boundary node of a piece lies at its own place.
            std::set<std::pair<float, float>> places;
            for (int i = 0; i < view.boundaryCount; ++i)
                places.insert({view.points[static_cast<std::size_t>(i)].x,
                               view.points[static_cast<std::size_t>(i)].y});
            EXPECT_EQ(static_cast<int>(places.size()), view.boundaryCount);
            for (const auto& t : view.triangles) {
                const double a =
                    TriangleArea(view.points[t[0]], view.points[t[1]], view.points[t[2]]);
                EXPECT_GT(a, 0.0);
                area += a;
            }
        }
        EXPECT_NEAR(area, row.area, 1e-5 * row.area);
        EXPECT_EQ(doc->meshNodeCount, RecordNodeCount(*doc));
        EXPECT_SOUND_MAP(*doc);
    }
}

// Cutting stopped by the cut limit leaves every model above with a piece
// that still touches itself: the build fails with its message, the user or
// the automation client hears of it, and no mesh (nor any mesher record)
// of the build stays.
TEST_F(SelfTouchingTest, PieceLeftTouchingItselfFailsTheBuild) {
    for (const ModelRow& model : kModels) {
        for (const bool interactive : {false, true}) {
            SCOPED_TRACE(std::string(model.name) +
                         (interactive ? ", interactive" : ", automation"));
            auto doc = NewModel();
            model.draw(*doc);
            std::vector<int> shown;
            std::string shownText;
            GetModelHooks().messageBox = [&](int id, const std::string& text, int) {
                shown.push_back(id);
                shownText = text;
                return 1;
            };
            AreaCutter::SetCutLimitOverride(0.0);
            const EditContext context = interactive ? Interactive() : ViewContext();
            bool result = true;
            bool thrown = false;
            try {
                result = RunMeshCommand(*doc, MeshCommandId::kBuildAll, context);
            } catch (const CComException& e) {
                thrown = true;
                EXPECT_EQ(e.GetMessageId(), static_cast<uint32_t>(kSelfTouchingPieceMessage));
                EXPECT_EQ(e.GetText(), kSelfTouchingPieceText);
            }
            EXPECT_EQ(thrown, !interactive);
            if (interactive) {
                EXPECT_FALSE(result);
                ASSERT_EQ(shown.size(), 1u);
                EXPECT_EQ(shown[0], kSelfTouchingPieceMessage);
                EXPECT_EQ(shownText, kSelfTouchingPieceText);
            } else {
                EXPECT_TRUE(shown.empty());
            }
            ExpectNoMeshOfTheBuildLeft(*doc);

            // Without the limit the same model meshes.
            AreaCutter::SetCutLimitOverride(-1.0);
            ASSERT_TRUE(RunMeshCommand(*doc, MeshCommandId::kBuildAll, context));
            EXPECT_TRUE(BlockAt(*doc, model.probe.x, model.probe.y)->HasFlag(FlagMesh));
        }
    }
}

// The limit alone is no failure: a block that touches nothing needs no cut
// below M points, and one that is cut only for its size is meshed uncut
// when the limit stops the cutting.
TEST_F(SelfTouchingTest, CutLimitOnPiecesThatDoNotTouchThemselvesIsNoFailure) {
    struct Row {
        const char* name;
        std::vector<Pt> polygon;
    };
    const Row rows[] = {
        {"square", {{0, 0}, {1, 0}, {1, 1}, {0, 1}}},
        {"long strip", {{0, 0}, {12, 0}, {12, 0.5}, {0, 0.5}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto doc = NewModel();
        Draw(*doc, row.polygon, true);
        AreaCutter::SetCutLimitOverride(0.0);
        ASSERT_TRUE(RunMeshCommand(*doc, MeshCommandId::kBuildAll, ViewContext()));
        EXPECT_EQ(CountMeshedBlocks(*doc), 1);
    }
}

}  // namespace
