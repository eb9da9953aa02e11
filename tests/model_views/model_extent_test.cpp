// The model extent, display coordinates and the grid helpers of the views.

#include "model/views/model_extent.h"

#include <gtest/gtest.h>

#include "model/model_doc.h"
#include "model/model_records.h"
#include "tests/model/undo_fixtures.h"
#include "views/view_grid.h"

namespace {

using namespace undo_test;

// Builds a fresh model with one lone vertex per point, all added in one operation, and returns its
// extent. The `false` leaves vertex spacings out of the box.
FloatRect ExtentOfVertices(const std::vector<FloatPoint>& points, int unit = 0) {
    auto doc = NewModel();
    doc->coordinates.lengthUnit = unit;
    InOperation(*doc, ViewContext(), [&] {
        for (const FloatPoint& p : points) AddLoneVertex(*doc, p.x, p.y);
    });
    return ComputeModelExtent(*doc, false);
}

// An empty model gets a box reaching one length unit from the origin, hence 0.001 for millimetres.
// A single vertex becomes the centre of a box reaching back to the origin: (3, 4) gives 0..6 by
// 0..8. At the origin that box would have no size, so the one-unit box is expected instead. The
// vertical line is widened like the horizontal one: 5 % of 20 is 1, so x = 1 becomes 0..2.
TEST(ModelExtent, TableOfSmallModels) {
    struct Row {
        const char* name;
        std::vector<FloatPoint> vertices;
        int unit;
        FloatRect extent;
    } rows[] = {
        {"empty, metres", {}, 0, {-1, -1, 1, 1}},
        {"empty, millimetres", {}, 1, {-0.001f, -0.001f, 0.001f, 0.001f}},
        {"one vertex at (3, 4)", {{3, 4}}, 0, {0, 0, 6, 8}},
        {"one vertex at the origin", {{0, 0}}, 0, {-1, -1, 1, 1}},
        // A horizontal line gets 5 % of its width above and below.
        {"horizontal line", {{0, 2}, {10, 2}}, 0, {0, 1.5f, 10, 2.5f}},
        {"vertical line", {{1, 0}, {1, 20}}, 0, {0, 0, 2, 20}},
        {"square", {{0, 0}, {2, 3}}, 0, {0, 0, 2, 3}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const FloatRect e = ExtentOfVertices(row.vertices, row.unit);
        EXPECT_FLOAT_EQ(e.x0, row.extent.x0);
        EXPECT_FLOAT_EQ(e.y0, row.extent.y0);
        EXPECT_FLOAT_EQ(e.x1, row.extent.x1);
        EXPECT_FLOAT_EQ(e.y1, row.extent.y1);
    }
}

TEST(ModelExtent, VertexSpacingWidensTheBoxOnlyWhenAsked) {
    auto doc = NewModel();
    InOperation(*doc, ViewContext(), [&] {
        // `a` is still used after the second vertex is added, so node addresses must survive later
        // additions.
        maNode* a = AddLoneVertex(*doc, 1, 1);
        AddLoneVertex(*doc, 5, 4);
        a->spacing = 0.5f;
        // Value and flag are set together. The circle of radius 0.5 round (1, 1) moves the lower
        // bounds to 0.5, while the vertex at (5, 4) has no spacing set here and x1 stays 5.
        a->flags |= FlagUserSpacing;
    });
    const FloatRect plain = ComputeModelExtent(*doc, false);
    const FloatRect circles = ComputeModelExtent(*doc, true);
    EXPECT_FLOAT_EQ(plain.x0, 1.0f);
    EXPECT_FLOAT_EQ(circles.x0, 0.5f);
    EXPECT_FLOAT_EQ(circles.y0, 0.5f);
    EXPECT_FLOAT_EQ(circles.x1, 5.0f);
}

// A display point is (radius, angle in degrees), and the length unit scales the radius: (2, 90) in
// millimetres is 0.002 up the y axis.
TEST(DisplayCoordinates, PolarPointsAreExactAtRightAngles) {
    struct Row {
        const char* name;
        FloatPoint display;
        int unit;
        FloatPoint model;
    } rows[] = {
        {"(2, 90) in millimetres", {2, 90}, 1, {0.0f, 0.002f}},
        {"(3, 180) in metres", {3, 180}, 0, {-3.0f, 0.0f}},
        {"(1, -90) in centimetres", {1, -90}, 2, {0.0f, -0.01f}},
        {"(5, 360) in kilometres", {5, 360}, 3, {5000.0f, 0.0f}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ModelSpace::ModelCoordinates settings;
        settings.lengthUnit = row.unit;
        settings.polar = true;
        const FloatPoint p = ModelSpace::ModelCoordinates::FromDisplay(row.display, settings);
        // An ordinary cosine of a rounded 90 degrees leaves a tiny non-zero x, which
        // EXPECT_FLOAT_EQ would reject too when 0 is expected. EXPECT_EQ still takes -0.0 as equal
        // to 0.0.
        EXPECT_EQ(p.x, row.model.x);  // exactly
        EXPECT_EQ(p.y, row.model.y);
    }
}

// With step 1, 0.3 is nearest to 0, which lies under the bound 0.2, so the next grid line inside,
// 1, is taken. Likewise 3.6 would go to 4, beyond 3.7, and comes back to 3.
TEST(ViewGrid, SnapStaysWithinTheBoundsAndNiceStepsRound) {
    const ViewGrid grid(0.0, 0.0, 1.0, 1.0);
    const FloatRect bounds{0.2f, 0.2f, 3.7f, 3.7f};
    struct Row {
        const char* name;
        FloatPoint in, out;
    } rows[] = {
        {"inside", {1.4f, 2.6f}, {1, 3}},
        {"snaps below the minimum", {0.3f, 0.3f}, {1, 1}},
        {"snaps above the maximum", {3.6f, 3.6f}, {3, 3}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const FloatPoint p = ViewGrid::Snap(grid, row.in, bounds);
        EXPECT_FLOAT_EQ(p.x, row.out.x);
        EXPECT_FLOAT_EQ(p.y, row.out.y);
    }
    EditContext context;
    // The origin (3, 4) is dropped for (0, 0), and the steps go to powers of ten: 0.0013 to 0.001
    // and 7.5 up to 10.
    ResetToNiceSteps(context, SnapGrid{3.0, 4.0, 0.0013, 7.5});
    EXPECT_DOUBLE_EQ(context.grid.originX, 0.0);
    EXPECT_DOUBLE_EQ(context.grid.originY, 0.0);
    EXPECT_DOUBLE_EQ(context.grid.stepX, 0.001);
    EXPECT_DOUBLE_EQ(context.grid.stepY, 10.0);
}

}  // namespace

namespace {

// The recording hooks the editor relies on: a vertex changed twice in one
// operation is saved once, and comes back from before the operation.
TEST(UndoRecordingHooks, VertexChangedTwiceIsRecordedOncePerOperation) {
    auto doc = NewModel();
    maNode* v = nullptr;
    InOperation(*doc, ViewContext(), [&] { v = AddLoneVertex(*doc, 1, 2); });
    InOperation(*doc, ViewContext(), [&] {
        for (float x : {3.0f, 4.0f, 5.0f}) {
            // The state has to be saved before the change. The first call keeps x = 1; the next
            // two must not add copies holding 3 or 4.
            SaveNodeState(v);
            v->x = x;
        }
    });
    EXPECT_EQ(doc->history.Newest()->nodesBefore.copies.size(), 1u);
    // A second operation records it again, once.
    InOperation(*doc, ViewContext(), [&] {
        SaveNodeState(v);
        v->y = 7;
        SaveNodeState(v);
        v->y = 8;
    });
    EXPECT_EQ(doc->history.Newest()->nodesBefore.copies.size(), 1u);
    // Undo runs newest first: this step gives y = 2 back, the next x = 1. The operation that added
    // the vertex is not undone, so `v` can still be read.
    ASSERT_TRUE(doc->Undo());
    EXPECT_EQ(v->y, 2.0f);
    ASSERT_TRUE(doc->Undo());
    EXPECT_EQ(v->x, 1.0f);
}

}  // namespace
