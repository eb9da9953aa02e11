// Shapes: drawing, meshing, snapping, undo grouping and the deferral of the
// views' updates, driven through the objects as a client drives them.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>
#include <utility>
#include <vector>

#include "automation/geometry/shape_range.h"
#include "mesh/mesh_driver.h"
#include "model/model_records.h"
#include "model/undo.h"
#include "tests/automation/automation_test_support.h"
#include "tests/automation/geometry_test_support.h"

namespace geometry_test {
namespace {

class ShapesTest : public GeometryFixture {
  protected:
    void Square() { Polygon({{0, 0}, {1, 0}, {1, 1}, {0, 1}}); }
    std::int32_t Meshed() {
        std::int32_t state = -1;
        EXPECT_EQ(Shapes()->get_Meshed(&state), S_OK);
        return state;
    }
    // The editor's own way to edit: an operation in a view-like context,
    // which does not group with automation's.
    void ViewEdit(double x, double y) {
        ModelSpace::EditContext view;
        view.interactive = 0;
        view.grouping = 1;
        doc->BeginOperation(std::make_unique<ModelSpace::AddNodeOperation>(), view);
        doc->AddNode(FloatPoint{static_cast<float>(x), static_cast<float>(y)}, view);
        doc->EndOperation();
    }
};

TEST_F(ShapesTest, FourEdgesAndAMeshGiveFourVerticesFourEdgesOneBlock) {
    Square();
    EXPECT_EQ(Shapes()->BuildMesh(VARIANT_FALSE, VARIANT_FALSE), S_OK);
    EXPECT_EQ(Count(Vertices().Get()), 4);
    EXPECT_EQ(Count(Edges().Get()), 4);
    EXPECT_EQ(Count(Blocks().Get()), 1);
    std::int32_t all = 0;
    EXPECT_EQ(Shapes()->get_Count(&all), S_OK);
    EXPECT_EQ(all, 9);
    EXPECT_EQ(Meshed(), kAllMeshed);
    EXPECT_GT(doc->meshNodeCount, 4);
}

TEST_F(ShapesTest, BuildMeshKeepingExistingMeshesOnAMeshedModelChangesNothing) {
    Square();
    // Any value other than 0 counts as true.
    ASSERT_EQ(Shapes()->BuildMesh(0, 0), S_OK);
    const std::int32_t nodes = doc->meshNodeCount;
    EXPECT_EQ(Shapes()->BuildMesh(VARIANT_TRUE, 1), S_OK);
    EXPECT_EQ(doc->meshNodeCount, nodes);
    EXPECT_EQ(Meshed(), kAllMeshed);
    EXPECT_EQ(Count(Vertices().Get()), 4);
    EXPECT_EQ(Count(Edges().Get()), 4);
}

TEST_F(ShapesTest, ScriptCallsLeaveOutOptionalMeshFlags) {
    Square();
    ComPtr<IDispatch> script = ComPtr<Corvane::Shapes>(Shapes()).As<IDispatch>();
    // BuildMesh() is (False, False): every block meshed.
    EXPECT_EQ(test_support::Call(script.Get(), "BuildMesh"), S_OK);
    EXPECT_EQ(Meshed(), kAllMeshed);
    // RemoveMesh() is False: every mesh removed, also of unlabelled blocks.
    EXPECT_EQ(test_support::Call(script.Get(), "RemoveMesh"), S_OK);
    EXPECT_EQ(Meshed(), kNotMeshed);
    EXPECT_EQ(doc->meshNodeCount, 0);
}

TEST_F(ShapesTest, AddVertexFindsSplitsOrAdds) {
    struct Row {
        const char* name;
        double x, y;
        int vertices, edges;
        bool existing;  // the answer is the corner at (0, 0)
    };
    const Row rows[] = {
        {"on the corner", 0.0, 0.0, 4, 4, true},
        {"within the tolerance of the corner", 1e-7, -1e-7, 4, 4, true},
        {"on an edge: it is split", 0.5, 0.0, 5, 5, false},
        {"inside the block: a lone vertex", 0.5, 0.5, 5, 4, false},
        {"outside everything", 3.0, 3.0, 5, 4, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        doc = NewModel();
        model = nullptr;
        shapes = nullptr;
        Square();
        const std::int32_t corner = IdOf(Item(Vertices().Get(), 1).Get());
        ComPtr<Corvane::Vertex> vertex;
        ASSERT_EQ(Shapes()->AddVertexXY(row.x, row.y, vertex.Receive()), S_OK);
        EXPECT_EQ(Count(Vertices().Get()), row.vertices);
        EXPECT_EQ(Count(Edges().Get()), row.edges);
        EXPECT_EQ(IdOf(vertex.Get()) == corner, row.existing);
        const auto at = PointOf(vertex.Get());
        EXPECT_NEAR(at.first, row.x, 1e-6);
        EXPECT_NEAR(at.second, row.y, 1e-6);
    }
}

TEST_F(ShapesTest, AnEdgeWithCoincidentEndsIsRefusedWithAnEmptyRange) {
    ComPtr<Corvane::ShapeRange> range;
    EXPECT_EQ(Shapes()->AddEdge(P(2, 2).Get(), P(2, 2).Get(), 0.0, range.Receive()), S_FALSE);
    ASSERT_TRUE(range);
    EXPECT_EQ(Count(range.Get()), 0);
    EXPECT_EQ(Count(Vertices().Get()), 0);
}

TEST_F(ShapesTest, AddEdgeAnswersTheEdgesAlongItsLine) {
    Edge(0, 0, 2, 0);
    // The second edge crosses the first's line at (1, 0) only at its end:
    // both halves of the long edge lie along a new edge over the whole.
    Edge(1, 0, 1, 1);
    ComPtr<Corvane::ShapeRange> along = Edge(0, 0, 2, 0);
    EXPECT_EQ(Count(along.Get()), 2);
    ComPtr<Corvane::ShapeRange> arc = Edge(0, 0, 2, 0, std::acos(-1.0));
    EXPECT_EQ(Count(arc.Get()), 1);
    double radius = 0;
    ComPtr<Corvane::Edge> edge = Item(arc.Get(), 1).As<Corvane::Edge>();
    ASSERT_TRUE(edge);
    EXPECT_EQ(edge->get_Radius(&radius), S_OK);
    EXPECT_NEAR(radius, 1.0, 1e-6);
}

TEST_F(ShapesTest, BadArgumentsAreRefusedAndChangeNothing) {
    struct Row {
        const char* name;
        HRESULT expected;
        std::function<HRESULT()> call;
    };
    ComPtr<Corvane::ShapeRange> range;
    ComPtr<Corvane::Vertex> vertex;
    const double nan = std::nan("");
    const double inf = HUGE_VAL;
    const Row rows[] = {
        {"AddEdge from Nothing", E_POINTER,
         [&] { return Shapes()->AddEdge(nullptr, P(1, 1).Get(), 0.0, range.Receive()); }},
        {"AddEdge to Nothing", E_POINTER,
         [&] { return Shapes()->AddEdge(P(1, 1).Get(), nullptr, 0.0, range.Receive()); }},
        {"AddEdge with an infinite angle", E_INVALIDARG,
         [&] { return Shapes()->AddEdge(P(0, 0).Get(), P(1, 1).Get(), inf, range.Receive()); }},
        {"AddEdge to a point at NaN", E_INVALIDARG,
         [&] { return Shapes()->AddEdge(P(0, 0).Get(), P(nan, 1).Get(), 0.0, range.Receive()); }},
        {"AddVertex of Nothing", E_POINTER,
         [&] { return Shapes()->AddVertex(nullptr, vertex.Receive()); }},
        {"AddVertexXY at infinity", E_INVALIDARG,
         [&] { return Shapes()->AddVertexXY(inf, 0.0, vertex.Receive()); }},
        {"InCircle of radius NaN", E_INVALIDARG,
         [&] { return Shapes()->InCircle(P(0, 0).Get(), nan, range.Receive()); }},
        {"Nearest to Nothing", E_POINTER,
         [&] { return Shapes()->Nearest(nullptr, range.Receive()); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.call(), row.expected);
        EXPECT_FALSE(ErrorText().empty());
        EXPECT_EQ(Count(Vertices().Get()), 0);
    }
}

TEST_F(ShapesTest, SnapToGridTurnsOnOnlyForTrue) {
    struct Row {
        const char* name;
        VARIANT_BOOL value;
        VARIANT_BOOL reads;
    };
    const Row rows[] = {{"True", VARIANT_TRUE, VARIANT_TRUE},
                        {"1", 1, VARIANT_FALSE},
                        {"False", VARIANT_FALSE, VARIANT_FALSE},
                        {"2", 2, VARIANT_FALSE}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(Shapes()->put_SnapToGrid(row.value), S_OK);
        VARIANT_BOOL snap = 7;
        EXPECT_EQ(Shapes()->get_SnapToGrid(&snap), S_OK);
        EXPECT_EQ(snap, row.reads);
    }
    // With snapping on, a point goes to the nearest grid node.
    ASSERT_EQ(Shapes()->put_SnapToGrid(VARIANT_TRUE), S_OK);
    ComPtr<Corvane::Vertex> vertex;
    ASSERT_EQ(Shapes()->AddVertexXY(2.4, 2.6, vertex.Receive()), S_OK);
    const auto at = PointOf(vertex.Get());
    EXPECT_DOUBLE_EQ(at.first, 2.0);
    EXPECT_DOUBLE_EQ(at.second, 3.0);
}

TEST_F(ShapesTest, AScriptUndoesAsOneStepUntilTheUserEditsTheModel) {
    Square();
    ASSERT_EQ(Shapes()->BuildMesh(VARIANT_FALSE, VARIANT_FALSE), S_OK);
    ASSERT_TRUE(doc->Undo());
    EXPECT_EQ(Count(Vertices().Get()), 0);
    EXPECT_EQ(doc->meshNodeCount, 0);
    EXPECT_FALSE(doc->Undo());  // nothing before the script
    ASSERT_TRUE(doc->Redo());
    EXPECT_EQ(Count(Vertices().Get()), 4);
    EXPECT_EQ(Meshed(), kAllMeshed);

    // A user's edit between two script edits splits them.
    doc = NewModel();
    model = nullptr;
    shapes = nullptr;
    Edge(0, 0, 1, 0);
    ViewEdit(5, 5);
    Edge(0, 0, 0, 1);
    ASSERT_TRUE(doc->Undo());
    EXPECT_EQ(Count(Edges().Get()), 1);
    EXPECT_EQ(Count(Vertices().Get()), 3);
    ASSERT_TRUE(doc->Undo());
    EXPECT_EQ(Count(Vertices().Get()), 2);
    ASSERT_TRUE(doc->Undo());
    EXPECT_EQ(Count(Vertices().Get()), 0);
}

TEST_F(ShapesTest, DeleteEmptiesTheModelAndStillRecordsOnAnEmptyOne) {
    Square();
    ViewEdit(5, 5);  // the deletions undo apart from the drawing
    EXPECT_EQ(Shapes()->Delete(), S_OK);
    std::int32_t n = -1;
    EXPECT_EQ(Shapes()->get_Count(&n), S_OK);
    EXPECT_EQ(n, 0);
    EXPECT_EQ(Shapes()->Delete(), S_OK);
    const std::int32_t entries = doc->history.count;
    ASSERT_TRUE(doc->Undo());
    EXPECT_EQ(doc->history.count, entries - 1);
    EXPECT_EQ(Count(Edges().Get()), 4);
    EXPECT_EQ(Count(Vertices().Get()), 5);
}

TEST_F(ShapesTest, DeferredUpdatesRefreshTheViewsOnceWhenDeferralEnds) {
    int updates = 0;
    ModelSpace::GetModelHooks().updateViews = [&](ModelSpace::CModelDocImpl&, int, void*) {
        ++updates;
    };
    ASSERT_EQ(Model()->put_DeferUpdates(VARIANT_TRUE), S_OK);
    Square();
    ComPtr<Corvane::Vertex> vertex;
    ASSERT_EQ(Shapes()->AddVertexXY(0.5, 0.5, vertex.Receive()), S_OK);
    EXPECT_EQ(updates, 0);
    VARIANT_BOOL deferred = 0;
    EXPECT_EQ(Model()->get_DeferUpdates(&deferred), S_OK);
    EXPECT_EQ(deferred, VARIANT_TRUE);
    ASSERT_EQ(Model()->put_DeferUpdates(VARIANT_FALSE), S_OK);
    EXPECT_EQ(updates, 1);
    // Without deferral every edit updates the views.
    Edge(2, 2, 3, 3);
    EXPECT_GE(updates, 2);
    ModelSpace::GetModelHooks().updateViews = nullptr;
}

TEST_F(ShapesTest, AfterTheModelHasGoneEveryMemberAnswersFalse) {
    Square();
    ComPtr<Corvane::Shapes> held(Shapes());
    ComPtr<Corvane::ShapeRange> edges = Edges();
    ComPtr<Corvane::Shape> first = Item(edges.Get(), 1);
    ComPtr<Corvane::ExportSettings> settings;
    ASSERT_EQ(Model()->CreateExportSettings(settings.Receive()), S_OK);
    doc->CloseWithoutDelete();
    doc.reset();

    std::int32_t n = 5;
    EXPECT_EQ(held->get_Count(&n), S_OK);
    EXPECT_EQ(n, 0);
    EXPECT_EQ(Count(edges.Get()), 0);
    ComPtr<Corvane::ShapeRange> range;
    EXPECT_EQ(held->get_Vertices(range.Receive()), S_FALSE);
    EXPECT_FALSE(range);
    ComPtr<Corvane::Vertex> vertex;
    EXPECT_EQ(held->AddVertexXY(1, 1, vertex.Receive()), S_FALSE);
    EXPECT_EQ(held->ImportDXF(settings.Get()), S_FALSE);
    EXPECT_EQ(held->Delete(), S_FALSE);
    std::int32_t type = 9;
    EXPECT_EQ(first->get_Type(&type), S_FALSE);
    EXPECT_EQ(type, 0);
    ComPtr<Corvane::Shapes> none;
    EXPECT_EQ(Model()->get_Shapes(none.Receive()), S_FALSE);
    EXPECT_FALSE(none);
}

// Meshing splits every edge into pieces joined at the mesher's vertices:
// an edge still answers the user's vertices at both ends, a straight edge's
// centre is the midpoint between them, and each vertex still finds both of
// its edges. The oracle is the drawing itself: each side of the figure once.
TEST_F(ShapesTest, EdgesAnswerTheirOwnVerticesBeforeAndAfterMeshing) {
    using Ends = std::pair<std::pair<double, double>, std::pair<double, double>>;
    const auto pointOf = [](Corvane::Point* point) {
        double x = 1e300, y = 1e300;
        if (point != nullptr) {
            point->get_X(&x);
            point->get_Y(&y);
        }
        return std::pair<double, double>{x, y};
    };
    const auto vertexPoint = [&](Corvane::Vertex* vertex) {
        ComPtr<Corvane::Point> point;
        if (vertex != nullptr) vertex->get_Point(point.Receive());
        return pointOf(point.Get());
    };
    const auto unordered = [](std::pair<double, double> a, std::pair<double, double> b) {
        return a < b ? Ends{a, b} : Ends{b, a};
    };
    // The square's sides and a half disc standing on its top side.
    Square();
    Edge(1, 1, 0, 1, 180);
    std::vector<Ends> drawn = {unordered({0, 0}, {1, 0}), unordered({1, 0}, {1, 1}),
                               unordered({1, 1}, {0, 1}), unordered({0, 1}, {0, 0}),
                               unordered({0, 1}, {1, 1})};
    std::sort(drawn.begin(), drawn.end());

    for (const bool meshed : {false, true}) {
        SCOPED_TRACE(meshed ? "meshed" : "not meshed");
        if (meshed) {
            ASSERT_EQ(Shapes()->BuildMesh(VARIANT_FALSE, VARIANT_FALSE), S_OK);
            ASSERT_GT(doc->meshNodeCount, 4);
        }
        ComPtr<Corvane::ShapeRange> edges = Edges();
        ASSERT_EQ(Count(edges.Get()), 5);
        std::vector<Ends> found;
        for (std::int32_t i = 1; i <= 5; ++i) {
            ComPtr<Corvane::Edge> edge = Item(edges.Get(), i).As<Corvane::Edge>();
            ASSERT_TRUE(edge);
            ComPtr<Corvane::Vertex> start, end;
            ASSERT_EQ(edge->get_StartVertex(start.Receive()), S_OK);
            ASSERT_EQ(edge->get_EndVertex(end.Receive()), S_OK);
            const auto a = vertexPoint(start.Get());
            const auto b = vertexPoint(end.Get());
            found.push_back(unordered(a, b));
            double radius = -1;
            ASSERT_EQ(edge->get_Radius(&radius), S_OK);
            if (radius != 0) continue;
            ComPtr<Corvane::Point> centre;
            ASSERT_EQ(edge->get_Center(centre.Receive()), S_OK);
            const auto c = pointOf(centre.Get());
            EXPECT_NEAR(c.first, (a.first + b.first) / 2, 1e-6);
            EXPECT_NEAR(c.second, (a.second + b.second) / 2, 1e-6);
        }
        std::sort(found.begin(), found.end());
        EXPECT_EQ(found, drawn);

        // The top corners join three edges, the bottom ones two.
        ComPtr<Corvane::ShapeRange> vertices = Vertices();
        ASSERT_EQ(Count(vertices.Get()), 4);
        for (std::int32_t i = 1; i <= 4; ++i) {
            ComPtr<Corvane::Vertex> vertex = Item(vertices.Get(), i).As<Corvane::Vertex>();
            ASSERT_TRUE(vertex);
            const auto p = vertexPoint(vertex.Get());
            ComPtr<Corvane::ShapeRange> around;
            ASSERT_EQ(vertex->get_Edges(around.Receive()), S_OK);
            EXPECT_EQ(Count(around.Get()), p.second == 1 ? 3 : 2) << p.first << ", " << p.second;
        }
    }
}

// Two circles of 10 m and 20 m drawn in metres, the model's unit then made
// millimetres and every vertex given 1 mm: about 1.6e9 nodes. The build is
// refused before the mesher makes a single node, with a failing HRESULT
// whose text names the spacing and the estimate.
TEST_F(ShapesTest, AMeshTooLargeForTheComputerIsRefusedBeforeMeshing) {
    for (const double r : {10.0, 20.0}) {
        Edge(r, 0, -r, 0, std::numbers::pi);
        Edge(-r, 0, r, 0, std::numbers::pi);
    }
    ASSERT_EQ(Model()->put_LengthUnits(1), S_OK);  // millimetres
    ASSERT_EQ(Vertices()->put_Spacing(1.0), S_OK);
    const MeshSpace::MeshNodeLimit limit = MeshSpace::CurrentMeshNodeLimit();
    ASSERT_LT(limit.nodes, 1'000'000'000);

    const HRESULT hr = Shapes()->BuildMesh(VARIANT_FALSE, VARIANT_FALSE);
    EXPECT_TRUE(FAILED(hr)) << hr;
    const std::string text = ErrorText();
    EXPECT_NE(text.find("spacing of 1 mm"), std::string::npos) << text;
    // 1.3 x the area of the ring and the disc it holds over the spacing
    // squared: 1.3 pi 20^2 / 0.001^2 = 1.6336e9.
    EXPECT_NE(text.find("about 1,633,"), std::string::npos) << text;
    EXPECT_NE(text.find(std::to_string(MeshSpace::kMeshBytesPerNode) + " bytes a node"),
              std::string::npos)
        << text;
    // Nothing of a mesh was made, and the model is still whole.
    EXPECT_EQ(doc->meshNodeCount, 0);
    EXPECT_EQ(Meshed(), kNotMeshed);
    for (const ModelOnlySpace::maEdge& e : doc->edges) {
        EXPECT_FALSE(e.HasFlag(ModelOnlySpace::FlagOwnNodes));
        EXPECT_FALSE(e.HasFlag(ModelOnlySpace::FlagMesh));
    }
    EXPECT_EQ(Count(Vertices().Get()), 4);
    EXPECT_EQ(Count(Edges().Get()), 4);

    // A spacing the computer can hold meshes the same model.
    ASSERT_EQ(Vertices()->put_Spacing(1000.0), S_OK);
    EXPECT_EQ(Shapes()->BuildMesh(VARIANT_FALSE, VARIANT_FALSE), S_OK);
    EXPECT_GT(doc->meshNodeCount, 100);
}

}  // namespace
}  // namespace geometry_test
