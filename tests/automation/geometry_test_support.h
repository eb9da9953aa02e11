/*
 * Gives the tests a fixture that owns one document and fetches the model object and its shapes on
 * first use, keeping both pointers for later calls. Drawing runs from Polygon through Edge to
 * Shapes.AddEdge, with the end points made by P; reading runs from a range through Count and Item
 * to the id, type or position of a shape. The kept pointers belong to the document they were
 * fetched from, so a test that replaces doc has to null model and shapes before it calls a helper
 * again.
 */
#pragma once
// A model document with its model object for the geometry objects' tests:
// made new for each test, with the automation edit context back at its
// start-up state, and helpers that call the objects through their
// interfaces.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "corvane/corvane.h"
#include "automation/document_objects.h"
#include "automation/geometry/edit_context.h"
#include "automation/value_objects.h"
#include "mesh/mesh_driver.h"
#include "model/model_doc.h"
#include "platform/com/bstr.h"
#include "platform/com/com_ptr.h"
#include "platform/com/error_info.h"
#include "platform/com/variant.h"

namespace geometry_test {

using namespace Automation;

inline ComPtr<Corvane::Point> P(double x, double y) {
    ComPtr<Corvane::Point> point;
    EXPECT_EQ(NewPointObject(x, y, point.Receive()), S_OK);
    return point;
}

// Answers an empty string when no error details are held, so a test for a message only has to
// check for non-empty text.
inline std::string ErrorText() {
    ErrorDetails details;
    return TakeErrorDetails(&details) ? details.description : std::string();
}

class GeometryFixture : public ::testing::Test {
  protected:
    void SetUp() override {
        InstallDocumentObjects();
        MeshSpace::InstallMesher();
        // The edit context and the deferral switch outlive a fixture, so a test that turned
        // snapping or deferral on would otherwise change how the next one draws.
        ModelSpace::EditContext& context = AutomationEditContext();
        context.grid = SnapGrid{0.0, 0.0, 1.0, 1.0};
        context.snap = 0;
        ModelSpace::CModelDocImpl::DeferredUpdateSwitch() = false;
        shapes = nullptr;
        model = nullptr;
        doc = NewModel();
    }
    void TearDown() override {
        shapes = nullptr;
        model = nullptr;
        // A test may already have closed or reset the document itself, hence both checks.
        if (doc && !doc->IsClosed()) doc->CloseWithoutDelete();
        doc.reset();
        ModelSpace::CModelDocImpl::DeferredUpdateSwitch() = false;
    }

    static std::unique_ptr<ModelSpace::CModelDocImpl> NewModel() {
        auto made = std::make_unique<ModelSpace::CModelDocImpl>();
        // The unique_ptr is the owner, so the document must not delete itself.
        made->m_bAutoDelete = false;
        made->OnNewDocument();
        return made;
    }

    Corvane::IModel* Model() {
        if (!model) EXPECT_EQ(GetDocumentObject(*doc, model.Receive()), S_OK);
        return model.Get();
    }
    Corvane::Shapes* Shapes() {
        if (!shapes) EXPECT_EQ(Model()->get_Shapes(shapes.Receive()), S_OK);
        return shapes.Get();
    }

    // An edge from (x0, y0) to (x1, y1) through Shapes.AddEdge.
    ComPtr<Corvane::ShapeRange> Edge(double x0, double y0, double x1, double y1,
                                     double angle = 0.0) {
        // S_FALSE fails here as well, so a test of a refused edge, such as one with coincident
        // ends, calls AddEdge directly.
        ComPtr<Corvane::ShapeRange> range;
        EXPECT_EQ(Shapes()->AddEdge(P(x0, y0).Get(), P(x1, y1).Get(), angle, range.Receive()),
                  S_OK);
        return range;
    }
    // The closed polygon through the points.
    void Polygon(const std::vector<std::pair<double, double>>& points) {
        for (std::size_t i = 0; i < points.size(); ++i) {
            const auto& a = points[i];
            // The index wraps: with four points, i = 3 joins point 3 to point 0.
            const auto& b = points[(i + 1) % points.size()];
            Edge(a.first, a.second, b.first, b.second);
        }
    }

    std::int32_t Count(Corvane::ShapeRange* range) {
        // Starting at -1 keeps a failed call from looking like an empty range.
        std::int32_t n = -1;
        EXPECT_EQ(range->get_Count(&n), S_OK);
        return n;
    }
    ComPtr<Corvane::ShapeRange> Vertices() {
        ComPtr<Corvane::ShapeRange> r;
        EXPECT_EQ(Shapes()->get_Vertices(r.Receive()), S_OK);
        return r;
    }
    ComPtr<Corvane::ShapeRange> Edges() {
        ComPtr<Corvane::ShapeRange> r;
        EXPECT_EQ(Shapes()->get_Edges(r.Receive()), S_OK);
        return r;
    }
    ComPtr<Corvane::ShapeRange> Blocks() {
        ComPtr<Corvane::ShapeRange> r;
        EXPECT_EQ(Shapes()->get_Blocks(r.Receive()), S_OK);
        return r;
    }
    // Shapes are numbered from 1, so the last one is Item(range, Count(range)).
    ComPtr<Corvane::Shape> Item(Corvane::ShapeRange* range, std::int32_t n) {
        ComPtr<Corvane::Shape> shape;
        EXPECT_EQ(range->get_Item(Variant(n), shape.Receive()), S_OK) << n;
        return shape;
    }
    static std::int32_t IdOf(Corvane::Shape* shape) {
        std::int32_t id = -1;
        EXPECT_EQ(shape->get_ID(&id), S_OK);
        return id;
    }
    static std::int32_t TypeOf(Corvane::Shape* shape) {
        std::int32_t type = -1;
        shape->get_Type(&type);
        return type;
    }
    // The position of a vertex shape.
    static std::pair<double, double> PointOf(Corvane::Shape* shape) {
        ComPtr<Corvane::Vertex> vertex = ComPtr<Corvane::Shape>(shape).As<Corvane::Vertex>();
        ComPtr<Corvane::Point> point;
        // A shape that is no vertex gives a far-off point, so a comparison fails without a null
        // pointer being used.
        if (!vertex || vertex->get_Point(point.Receive()) != S_OK) return {1e300, 1e300};
        double x = 0, y = 0;
        point->get_X(&x);
        point->get_Y(&y);
        return {x, y};
    }
    // The positions of the model's vertices, sorted.
    std::vector<std::pair<double, double>> VertexPoints() {
        std::vector<std::pair<double, double>> points;
        ComPtr<Corvane::ShapeRange> vertices = Vertices();
        const std::int32_t n = Count(vertices.Get());
        for (std::int32_t i = 1; i <= n; ++i)
            points.push_back(PointOf(Item(vertices.Get(), i).Get()));
        // Pairs sort by x and then y, which makes the result independent of the range's order.
        std::sort(points.begin(), points.end());
        return points;
    }

    std::unique_ptr<ModelSpace::CModelDocImpl> doc;
    ComPtr<Corvane::IModel> model;
    ComPtr<Corvane::Shapes> shapes;
};

}  // namespace geometry_test
