// Shape ranges and the shapes they hand out, on a small fixture model: two
// blocks side by side with a lone vertex in the left one.
//
//   (0,1)----(1,1)----(2,1)
//     |   A    |   B    |        A holds the lone vertex (0.5, 0.5)
//   (0,0)----(1,0)----(2,0)

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <numbers>

#include "automation/geometry/shape_range.h"
#include "platform/com/enum_variant.h"
#include "tests/automation/automation_test_support.h"
#include "tests/automation/geometry_test_support.h"

namespace geometry_test {
namespace {

using Points = std::vector<std::pair<double, double>>;

// Exercises shape ranges and single shapes through their COM interfaces on the two-block model
// that SetUp draws and labels. A test picks its shapes by place with Near, calls the method in
// question and compares the HRESULT and the answer. Kinds turns a range into a string such as
// "VEB", so one comparison covers count, kind and order. Larger tests are tables whose rows pair
// an input or a call with the expected answer. The expected strings and counts rest on the drawing
// and labels from SetUp, so a change there has to be carried through the tables.
class RangesTest : public GeometryFixture {
  protected:
    void SetUp() override {
        GeometryFixture::SetUp();
        Polygon({{0, 0}, {1, 0}, {1, 1}, {0, 1}});
        Polygon({{1, 0}, {2, 0}, {2, 1}, {1, 1}});
        ComPtr<Corvane::Vertex> lone;
        ASSERT_EQ(Shapes()->AddVertexXY(0.5, 0.5, lone.Receive()), S_OK);
        // The counts prove that the blocks share a side: 4 + 4 edges less the shared one make 7,
        // and 6 corners plus the lone vertex make 7. If the shared side were stored twice, the
        // expectations further down would be wrong for reasons that are hard to see.
        ASSERT_EQ(Count(Blocks().Get()), 2);
        ASSERT_EQ(Count(Edges().Get()), 7);
        ASSERT_EQ(Count(Vertices().Get()), 7);
        Label(Near(0.5, 0.5, kShapeBlock).Get(), "A");
        Label(Near(1.5, 0.5, kShapeBlock).Get(), "B");
        Label(Near(0.5, 0.0, kShapeEdge).Get(), "bottom");
        Label(Near(1.5, 0.0, kShapeEdge).Get(), "bottom");
        Label(Near(0.0, 0.0, kShapeVertex).Get(), "corner");
    }

    // The shape of a kind nearest to the point.
    ComPtr<Corvane::Shape> Near(double x, double y, std::int32_t kind) {
        ComPtr<Corvane::ShapeRange> nearest;
        // Nearest answers with one shape of each kind it finds, so the loop below has to pick out
        // the kind asked for. The check is an EXPECT because the ASSERT macros return without a
        // value and cannot stand in a function that returns a pointer.
        EXPECT_EQ(Shapes()->Nearest(P(x, y).Get(), nearest.Receive()), S_OK);
        const std::int32_t n = Count(nearest.Get());
        for (std::int32_t i = 1; i <= n; ++i) {
            ComPtr<Corvane::Shape> shape = Item(nearest.Get(), i);
            if (TypeOf(shape.Get()) == kind) return shape;
        }
        ADD_FAILURE() << "no shape of kind " << kind << " near " << x << ", " << y;
        return nullptr;
    }
    static void Label(Corvane::Shape* shape, const char* name) {
        // Near gives null when it finds nothing, and this check turns that into a test failure
        // instead of a null dereference. A failed ASSERT leaves only Label; the calling SetUp or
        // test carries on with its next line.
        ASSERT_NE(shape, nullptr);
        BStr text(name);
        ASSERT_EQ(shape->put_Label(text.Get()), S_OK);
    }
    static std::string LabelOf(Corvane::Shape* shape) {
        // The caller owns the returned BSTR, so it is copied to a std::string before it is freed.
        BSTR text = nullptr;
        shape->get_Label(&text);
        std::string name = Utf8FromBstr(text);
        SysFreeString(text);
        return name;
    }
    // Kinds of the range's items, in order ("VEB").
    std::string Kinds(Corvane::ShapeRange* range) {
        std::string kinds;
        const std::int32_t n = Count(range);
        // Positions run from 1 to Count. The type number indexes the literal, so 1, 2 and 3 give
        // V, E and B; the clamp keeps other numbers inside it, with 0 or less shown as "?" and
        // anything above 3 as "B".
        for (std::int32_t i = 1; i <= n; ++i)
            kinds += "?VEB"[std::clamp(TypeOf(Item(range, i).Get()), 0, 3)];
        return kinds;
    }
};

// Each row checks three things: one shape of each kind in the order vertex, edge, block; the
// position of the vertex; and the label of the block. Two rows contain ties. The point (1, 0.45)
// is equally far from both blocks, and (5, 0.5) is equally far from the vertices (2, 0) and (2,
// 1), where (2, 0) is expected.
TEST_F(RangesTest, NearestYieldsVertexEdgeAndBlockAsThePointMoves) {
    struct Row {
        const char* name;
        double x, y;
        double vx, vy;           // the nearest vertex
        std::string blockLabel;  // the nearest block's label
    };
    const Row rows[] = {
        {"next to the corner", 0.02, 0.01, 0, 0, "A"},
        {"inside A by the lone vertex", 0.45, 0.5, 0.5, 0.5, "A"},
        {"inside B", 1.6, 0.7, 2, 1, "B"},
        {"on the shared edge: the earlier block wins", 1.0, 0.45, 1, 0, "A"},
        {"far outside on the right", 5.0, 0.5, 2, 0, "B"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ComPtr<Corvane::ShapeRange> nearest;
        ASSERT_EQ(Shapes()->Nearest(P(row.x, row.y).Get(), nearest.Receive()), S_OK);
        EXPECT_EQ(Kinds(nearest.Get()), "VEB");
        // Item 1 is the vertex and item 3 the block only because the range has the order "VEB"
        // checked just above.
        const auto v = PointOf(Item(nearest.Get(), 1).Get());
        EXPECT_NEAR(v.first, row.vx, 1e-6);
        EXPECT_NEAR(v.second, row.vy, 1e-6);
        EXPECT_EQ(LabelOf(Item(nearest.Get(), 3).Get()), row.blockLabel);
        // Within one kind only that kind comes back.
        ComPtr<Corvane::ShapeRange> onlyEdges;
        ASSERT_EQ(Edges()->Nearest(P(row.x, row.y).Get(), onlyEdges.Receive()), S_OK);
        EXPECT_EQ(Kinds(onlyEdges.Get()), "E");
    }
}

// An index can be a number, a text holding a number, or "id" followed by an entity id. The answers
// fall into two groups: an index that is understood but matches no shape gives S_FALSE, while a
// position out of bounds or an index with no content gives a failure code.
TEST_F(RangesTest, ItemTakesPositionsAndEntityIds) {
    ComPtr<Corvane::ShapeRange> all;
    ASSERT_EQ(Shapes()->get_Vertices(all.Receive()), S_OK);
    // The model has seven vertices, so 7 is the last valid position and the row with 8 is the
    // first one past it.
    ComPtr<Corvane::Shape> seventh = Item(all.Get(), 7);
    const std::int32_t id = IdOf(seventh.Get());
    ASSERT_NE(id, 7);  // so "7" and "id7" name different shapes

    struct Row {
        const char* name;
        Variant index;
        HRESULT expected;
        std::int32_t id;  // of the answer; 0 for none
    };
    const Row rows[] = {
        {"the text 7 is a position", Variant("7"), S_OK, id},
        {"id and the entity id", Variant("id" + std::to_string(id)), S_OK, id},
        {"ID in capitals", Variant("ID" + std::to_string(id)), S_OK, id},
        {"x is no shape", Variant("x"), S_FALSE, 0},
        {"an id of no shape", Variant("id99999"), S_FALSE, 0},
        {"position 0", Variant(std::int32_t{0}), static_cast<HRESULT>(0x80042711), 0},
        {"past the last", Variant(std::int32_t{8}), static_cast<HRESULT>(0x80042711), 0},
        {"empty text", Variant(""), static_cast<HRESULT>(0x80042710), 0},
        {"nothing", Variant(), static_cast<HRESULT>(0x80042710), 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ComPtr<Corvane::Shape> shape;
        EXPECT_EQ(all->get_Item(row.index, shape.Receive()), row.expected);
        // An id of 0 marks a row that must give no shape. The output pointer is then checked as
        // well as the code, since S_FALSE counts as success for the SUCCEEDED macro and a caller
        // could go on to use the pointer.
        if (row.id != 0) {
            ASSERT_TRUE(shape);
            EXPECT_EQ(IdOf(shape.Get()), row.id);
        } else {
            EXPECT_FALSE(shape);
        }
    }
    // An id of a shape outside the range names nothing in it.
    const std::int32_t edgeId = IdOf(Item(Edges().Get(), 1).Get());
    ComPtr<Corvane::Shape> none;
    EXPECT_EQ(all->get_Item(Variant("id" + std::to_string(edgeId)), none.Receive()), S_FALSE);
    ComPtr<Corvane::Shape> byId;
    // The same id is found when the whole model is asked, so the S_FALSE above comes from the
    // range holding only vertices and not from a bad id.
    EXPECT_EQ(Shapes()->get_ItemByID(edgeId, byId.Receive()), S_OK);
    EXPECT_EQ(TypeOf(byId.Get()), kShapeEdge);
}

TEST_F(RangesTest, FiltersSelectByLabelFlagPositionAndBoundary) {
    Corvane::Shape* lone = nullptr;
    ComPtr<Corvane::Shape> loneHeld = Near(0.5, 0.5, kShapeVertex);
    lone = loneHeld.Get();
    // Three shapes get user data: the lone vertex 5, the vertex (2, 1) 4 and the top edge of B 2.
    // Flagged compares the masked data with the value: with mask 4 both 5 and 4 give 4, so two
    // vertices match; with mask -1 all bits count and only the 4 matches. Value 0 under mask 7
    // leaves out these three shapes, hence 5 vertices, 6 edges and 2 blocks.
    ASSERT_EQ(lone->put_UserData(4 | 1), S_OK);
    ASSERT_EQ(Near(2, 1, kShapeVertex)->put_UserData(4), S_OK);
    ASSERT_EQ(Near(1.5, 1, kShapeEdge)->put_UserData(2), S_OK);

    struct Row {
        const char* name;
        std::function<HRESULT(Corvane::ShapeRange**)> make;
        std::string kinds;
    };
    // The lambdas in the table capture these strings by reference and run later in the loop, so
    // the strings must be declared ahead of the table and live as long as it does.
    BStr empty(""), a("A"), corner("corner"), bottom("bottom"), missing("nothing");
    // Labeled takes the vertex, edge and block names in that order. InRectangle and InCircle want
    // the whole shape inside: radius 0.2 about (0.5, 0.5) yields the vertex but not block A around
    // it, while 0.72 exceeds the corner distance of about 0.707 and takes in all of A. Boundary 0
    // gives the six edges with a block on one side only, and 1 gives the shared edge and the lone
    // vertex.
    const Row rows[] = {
        {"Labeled block A",
         [&](auto** r) { return Shapes()->Labeled(empty.Get(), empty.Get(), a.Get(), r); }, "B"},
        {"Labeled edges and vertex",
         [&](auto** r) { return Shapes()->Labeled(corner.Get(), bottom.Get(), empty.Get(), r); },
         "VEE"},
        {"Labeled with a name no label has",
         [&](auto** r) {
             return Shapes()->Labeled(missing.Get(), missing.Get(), missing.Get(), r);
         },
         ""},
        {"Labeled is case-sensitive",
         [&](auto** r) {
             BStr lower("a");
             return Shapes()->Labeled(empty.Get(), empty.Get(), lower.Get(), r);
         },
         ""},
        {"Flagged bit 2", [&](auto** r) { return Shapes()->Flagged(4, 4, r); }, "VV"},
        {"Flagged exactly 4", [&](auto** r) { return Shapes()->Flagged(4, -1, r); }, "V"},
        {"Flagged 0 with the mask 7", [&](auto** r) { return Shapes()->Flagged(0, 7, r); },
         "VVVVVEEEEEEBB"},
        {"InRectangle of block A, corners in any order",
         [&](auto** r) { return Shapes()->InRectangle(P(1, 0).Get(), P(0, 1).Get(), r); },
         "VVVVVEEEEB"},
        {"InRectangle of one point",
         [&](auto** r) { return Shapes()->InRectangle(P(2, 1).Get(), P(2, 1).Get(), r); }, "V"},
        {"InCircle about the lone vertex",
         [&](auto** r) { return Shapes()->InCircle(P(0.5, 0.5).Get(), 0.2, r); }, "V"},
        {"InCircle, negative radius as positive",
         [&](auto** r) { return Shapes()->InCircle(P(0.5, 0.5).Get(), -0.72, r); }, "VVVVVEEEEB"},
        // Radius 0 keeps a vertex at the centre (within the tolerance) and no
        // edge or block.
        {"InCircle of radius 0",
         [&](auto** r) { return Shapes()->InCircle(P(0.5, 0.5).Get(), 0.0, r); }, "V"},
        {"Boundary outer", [&](auto** r) { return Shapes()->Boundary(0, r); }, "EEEEEE"},
        {"Boundary inner", [&](auto** r) { return Shapes()->Boundary(1, r); }, "EV"},
        {"Boundary all", [&](auto** r) { return Shapes()->Boundary(2, r); }, "EEEEEEEV"},
        {"Boundary kind 5 as outer", [&](auto** r) { return Shapes()->Boundary(5, r); }, "EEEEEE"},
        {"Left of the edges",
         [&](auto** r) {
             // Seven edges lead to just two blocks, so a block that lies to the left of several
             // edges is listed once.
             ComPtr<Corvane::ShapeRange> e = Edges();
             return e->get_Left(r);
         },
         "BB"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ComPtr<Corvane::ShapeRange> range;
        // The HRESULT is S_OK even for a filter that matches nothing; the result is then a range
        // with no items, not a null pointer.
        ASSERT_EQ(row.make(range.Receive()), S_OK);
        EXPECT_EQ(Kinds(range.Get()), row.kinds);
    }
}

// The values 4 and 12 are chosen to tell the masks apart. 12 & 4 is 4, so a default mask equal to
// the value would count both vertices; with all bits compared, 12 differs from 4 and one vertex
// remains.
TEST_F(RangesTest, FlaggedMaskDefaultsToEveryBit) {
    ASSERT_EQ(Near(2, 1, kShapeVertex)->put_UserData(4), S_OK);
    ASSERT_EQ(Near(0, 1, kShapeVertex)->put_UserData(12), S_OK);
    // In C++ both arguments of Flagged have to be written out, so the call goes through IDispatch,
    // where the mask can be left off as a script would do.
    ComPtr<IDispatch> script = ComPtr<Corvane::Shapes>(Shapes()).As<IDispatch>();
    Variant range = test_support::Get(script.Get(), "Flagged", {Variant(std::int32_t{4})});
    ASSERT_EQ(range.vt, VT_DISPATCH);
    EXPECT_EQ(test_support::Number(test_support::Get(range.pdispVal, "Count")), 1.0);
}

TEST_F(RangesTest, LabeledLooksItsNamesUpOnce) {
    BStr empty(""), c("C");
    ComPtr<Corvane::ShapeRange> before;
    ASSERT_EQ(Shapes()->Labeled(empty.Get(), empty.Get(), c.Get(), before.Receive()), S_OK);
    Label(Near(1.5, 0.5, kShapeBlock).Get(), "C");
    // The range is counted for the first time here, after B has become "C". A range that looked
    // the name up while counting would find one block; 0 shows that the lookup took place when
    // Labeled was called.
    EXPECT_EQ(Count(before.Get()), 0);
    ComPtr<Corvane::ShapeRange> after;
    ASSERT_EQ(Shapes()->Labeled(empty.Get(), empty.Get(), c.Get(), after.Receive()), S_OK);
    EXPECT_EQ(Count(after.Get()), 1);
}

TEST_F(RangesTest, AShapeFollowsItsRecordThroughASqueezingSave) {
    // Deleting the first vertices' neighbours leaves holes at the front of
    // the pools, which the save squeezes out.
    ComPtr<Corvane::Shape> vertex = Near(2, 1, kShapeVertex);
    ComPtr<Corvane::Shape> edge = Near(2, 0.5, kShapeEdge);
    ComPtr<Corvane::Shape> block = Near(1.5, 0.5, kShapeBlock);
    // The ids are noted before the deletions and the save, so that the later comparison shows each
    // held shape still naming the same entity even if its record has moved.
    const std::int32_t ids[3] = {IdOf(vertex.Get()), IdOf(edge.Get()), IdOf(block.Get())};
    ASSERT_EQ(Near(0.5, 0.5, kShapeVertex)->Delete(), S_OK);
    ASSERT_EQ(Near(0, 0.5, kShapeEdge)->Delete(), S_OK);

    const std::filesystem::path file =
        std::filesystem::temp_directory_path() / "calvora_geometry_squeeze.mod";
    // The save is wanted for its effect on the model in memory. The checks that follow never read
    // the file, so it can be removed at once.
    ASSERT_TRUE(doc->OnSaveDocument(file.string()));
    std::filesystem::remove(file);

    EXPECT_EQ(IdOf(vertex.Get()), ids[0]);
    EXPECT_EQ(IdOf(edge.Get()), ids[1]);
    EXPECT_EQ(IdOf(block.Get()), ids[2]);
    // A matching id alone does not show that the rest of the record came along, so the position,
    // the label and the edge's start vertex are read through the held shapes too.
    const auto at = PointOf(vertex.Get());
    EXPECT_DOUBLE_EQ(at.first, 2.0);
    EXPECT_DOUBLE_EQ(at.second, 1.0);
    EXPECT_EQ(LabelOf(block.Get()), "B");
    ComPtr<Corvane::Vertex> start;
    ASSERT_EQ(edge.As<Corvane::Edge>()->get_StartVertex(start.Receive()), S_OK);
    const auto s = PointOf(start.Get());
    // The right edge of B runs along x = 2, so this holds whichever of its two ends is the start;
    // y would depend on the direction.
    EXPECT_DOUBLE_EQ(s.first, 2.0);
}

// Deleting a shape cuts the held object off for good. Undo brings the vertex back to the model,
// but the old object does not attach to it again, so code that keeps shapes across an undo has to
// request them anew.
TEST_F(RangesTest, ADeletedShapeStaysUnboundAfterUndo) {
    ComPtr<Corvane::Shape> vertex = Near(0.5, 0.5, kShapeVertex);
    ModelSpace::EditContext view;
    view.grouping = 1;
    doc->BeginOperation(std::make_unique<ModelSpace::AddNodeOperation>(), view);
    doc->EndOperation();  // the deletion undoes apart from the drawing
    ASSERT_EQ(vertex->Delete(), S_OK);
    std::int32_t type = -1;
    EXPECT_EQ(vertex->get_Type(&type), S_FALSE);
    // Reading the type of an unbound shape gives S_FALSE, but setting its spacing is an error,
    // with the same code that an edge gets in the spacing test below.
    EXPECT_EQ(vertex->put_Spacing(-1.0), static_cast<HRESULT>(0x8004271E));
    ASSERT_TRUE(doc->Undo());
    EXPECT_EQ(vertex->get_Type(&type), S_FALSE);
    // A new request finds the vertex again.
    EXPECT_EQ(TypeOf(Near(0.5, 0.5, kShapeVertex).Get()), kShapeVertex);
}

// The enumerator and the range behave differently here. After the deletion the range counts 6,
// because it looks at the model as it now is, while the enumerator still hands out the 7 shapes it
// started with, one of them no longer bound.
TEST_F(RangesTest, AnEnumerationKeepsItsOwnList) {
    ComPtr<Corvane::ShapeRange> vertices = Vertices();
    ComPtr<IUnknown> unknown;
    ASSERT_EQ(vertices->get__NewEnum(unknown.Receive()), S_OK);
    ComPtr<IEnumVARIANT> items = unknown.As<IEnumVARIANT>();
    ASSERT_TRUE(items);
    Variant first;
    std::uint32_t fetched = 0;
    ASSERT_EQ(items->Next(1, &first, &fetched), S_OK);
    // Deleting shapes and counting during the walk leaves the walk whole.
    ASSERT_EQ(Near(0.5, 0.5, kShapeVertex)->Delete(), S_OK);
    EXPECT_EQ(Count(vertices.Get()), 6);
    // The count starts at 1 for the item fetched before the deletion. That item's type is not
    // read, so the one unbound shape has to turn up among the six that follow.
    int seen = 1, unbound = 0;
    for (;;) {
        Variant item;
        if (items->Next(1, &item, &fetched) != S_OK) break;
        ++seen;
        std::int32_t type = 0;
        ComPtr<Corvane::Shape> shape = ComPtr<IDispatch>(item.pdispVal).As<Corvane::Shape>();
        if (shape->get_Type(&type) == S_FALSE) ++unbound;
    }
    EXPECT_EQ(seen, 7);
    EXPECT_EQ(unbound, 1);
    // Asking for zero items does not excuse a null array: that is still E_POINTER. With a real
    // array the same request succeeds and reports 0 fetched, even though the walk has already
    // ended.
    EXPECT_EQ(items->Next(0, nullptr, nullptr), E_POINTER);
    Variant none;
    EXPECT_EQ(items->Next(0, &none, &fetched), S_OK);
    EXPECT_EQ(fetched, 0u);
}

TEST_F(RangesTest, MoveAndCopyPlaceShapesWhereTheTransformSays) {
    const double pi = std::numbers::pi;
    struct Row {
        const char* name;
        bool copy;
        // Kind 0 shifts by (px, py), 1 turns about that point by value in radians, 2 scales about
        // it by value, and 3 mirrors in the line through it at the angle value. Move takes 0 to 2
        // and Copy takes 0, 1 and 3; a move ignores count.
        std::int32_t kind;
        double px, py, value;
        std::int32_t count;
        Points added;  // the vertices the range holds afterwards, sorted
    };
    // Each row starts from the vertex (2, 1). Scaling by 2 about (2, 0) doubles its height to give
    // (2, 2); two copies shifted by (1, 1) land on (3, 2) and (4, 3), since each copy goes one
    // step further; the mirror line x = 3 puts the copy at (4, 1).
    const Row rows[] = {
        {"move shift", false, 0, 1, 0, 0, 0, {{3, 1}}},
        {"move rotation a half turn about (3, 1)", false, 1, 3, 1, pi, 0, {{4, 1}}},
        {"move scaling by 2 about (2, 0)", false, 2, 2, 0, 2, 0, {{2, 2}}},
        {"copy shift twice", true, 0, 1, 1, 0, 2, {{3, 2}, {4, 3}}},
        {"copy rotation a half turn about (2, 0)", true, 1, 2, 0, pi, 1, {{2, -1}}},
        {"copy mirror in the line x = 3", true, 3, 3, 0, pi / 2, 1, {{4, 1}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Moves change the drawing, so without a new model the next row would no longer find its
        // vertex at (2, 1).
        SetUp();  // a fresh fixture model
        ComPtr<Corvane::Shape> vertex = Near(2, 1, kShapeVertex);
        ComPtr<Corvane::ShapeRange> result;
        if (row.copy) {
            ASSERT_EQ(vertex->Copy(row.kind, P(row.px, row.py).Get(), row.value, row.count,
                                   result.Receive()),
                      S_OK);
        } else {
            ASSERT_EQ(vertex->Move(row.kind, P(row.px, row.py).Get(), row.value, result.Receive()),
                      S_OK);
        }
        Points held;
        const std::int32_t n = Count(result.Get());
        for (std::int32_t i = 1; i <= n; ++i) held.push_back(PointOf(Item(result.Get(), i).Get()));
        // Sorting makes the comparison independent of the range's own order, so the points of a
        // row must be listed by x and then y. For a copy the range holds the new vertices without
        // the original.
        std::sort(held.begin(), held.end());
        ASSERT_EQ(held.size(), row.added.size());
        for (std::size_t i = 0; i < held.size(); ++i) {
            EXPECT_NEAR(held[i].first, row.added[i].first, 1e-6);
            EXPECT_NEAR(held[i].second, row.added[i].second, 1e-6);
        }
    }
}

TEST_F(RangesTest, AMoveThatWouldBreakTheModelIsRefusedAndChangesNothing) {
    const Points before = VertexPoints();
    ComPtr<Corvane::ShapeRange> result;
    // (2, 1) turned a quarter about (2, 0) lands on the vertex (1, 0).
    EXPECT_EQ(
        Near(2, 1, kShapeVertex)->Move(1, P(2, 0).Get(), std::numbers::pi / 2, result.Receive()),
        DISP_E_EXCEPTION);
    EXPECT_FALSE(ErrorText().empty());
    EXPECT_FALSE(result);
    // The points are compared exactly, with no tolerance, so a refused move has to leave each
    // coordinate as it was and not merely bring it back by the reverse turn, which could round
    // differently.
    EXPECT_EQ(VertexPoints(), before);
}

TEST_F(RangesTest, MoveAndCopyRefuseWrongKindsAndCounts) {
    ComPtr<Corvane::Shape> vertex = Near(2, 1, kShapeVertex);
    ComPtr<Corvane::ShapeRange> edges = Edges();
    // The rows share this one pointer through their captures. It has to stay null after each call,
    // or the check in the loop would blame a later row for an earlier one's result.
    ComPtr<Corvane::ShapeRange> result;
    struct Row {
        const char* name;
        std::function<HRESULT()> call;
        HRESULT expected;
    };
    // Each row has one thing wrong, so the code it expects belongs to that fault alone. A bad kind
    // has its own code for Copy and another for Move.
    const Row rows[] = {
        {"copy count 0", [&] { return vertex->Copy(0, P(1, 0).Get(), 0, 0, result.Receive()); },
         static_cast<HRESULT>(0x80042721)},
        {"copy kind 2", [&] { return vertex->Copy(2, P(1, 0).Get(), 0, 1, result.Receive()); },
         static_cast<HRESULT>(0x8004271F)},
        {"copy kind 7 on a range",
         [&] { return edges->Copy(7, P(1, 0).Get(), 0, 1, result.Receive()); },
         static_cast<HRESULT>(0x8004271F)},
        {"copy count above 10000",
         [&] { return vertex->Copy(0, P(1, 0).Get(), 0, 10001, result.Receive()); }, E_INVALIDARG},
        {"move kind 3", [&] { return vertex->Move(3, P(1, 0).Get(), 0, result.Receive()); },
         static_cast<HRESULT>(0x80042720)},
        {"move to Nothing", [&] { return vertex->Move(0, nullptr, 0, result.Receive()); },
         E_POINTER},
        {"move by NaN",
         [&] { return edges->Move(1, P(1, 0).Get(), std::nan(""), result.Receive()); },
         E_INVALIDARG},
    };
    const Points before = VertexPoints();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.call(), row.expected);
        EXPECT_FALSE(result);
        EXPECT_FALSE(ErrorText().empty());
    }
    EXPECT_EQ(VertexPoints(), before);
}

TEST_F(RangesTest, SelectTogglesAndSpacingAnswersItsCodes) {
    ComPtr<Corvane::ShapeRange> selection;
    // The selection is fetched once, before anything is selected. Its later counts of 7 and 0 show
    // that this same range follows the model's selection, and that a second Select on the same
    // shapes removes them again.
    ASSERT_EQ(Model()->get_Selection(selection.Receive()), S_OK);
    ComPtr<Corvane::ShapeRange> edges = Edges();
    ASSERT_EQ(edges->Select(), S_OK);
    EXPECT_EQ(Count(selection.Get()), 7);
    ASSERT_EQ(edges->Select(), S_OK);
    EXPECT_EQ(Count(selection.Get()), 0);

    double spacing = 0;
    EXPECT_EQ(edges->get_Spacing(&spacing), S_OK);
    EXPECT_EQ(spacing, -3.0);  // no vertex in the range
    ComPtr<Corvane::ShapeRange> vertices = Vertices();
    EXPECT_EQ(vertices->get_Spacing(&spacing), S_OK);
    EXPECT_EQ(spacing, 0.0);  // all automatic
    ASSERT_EQ(vertices->put_Spacing(0.25), S_OK);
    EXPECT_EQ(vertices->get_Spacing(&spacing), S_OK);
    EXPECT_NEAR(spacing, 0.25, 1e-6);
    // A spacing of -1 is turned down mildly with S_FALSE on a range of vertices, but on a single
    // edge the put fails, since an edge has no spacing to set.
    EXPECT_EQ(vertices->put_Spacing(-1.0), S_FALSE);
    EXPECT_EQ(Near(0, 0, kShapeEdge)->put_Spacing(-1.0), static_cast<HRESULT>(0x8004271E));
}

TEST_F(RangesTest, ExtentBoundsTheRangesShapes) {
    ComPtr<Corvane::ShapeRange> bottom;
    BStr empty(""), name("bottom");
    // Only the two bottom edges are in the range, so its extent is flat: x from 0 to 2 and top at
    // 0. The extent of the whole model would have its top at 1.
    ASSERT_EQ(Shapes()->Labeled(empty.Get(), name.Get(), empty.Get(), bottom.Receive()), S_OK);
    ComPtr<Corvane::Rectangle> extent;
    ASSERT_EQ(bottom->get_Extent(extent.Receive()), S_OK);
    double left = 0, right = 0, top = 0;
    extent->get_Left(&left);
    extent->get_Right(&right);
    extent->get_Top(&top);
    EXPECT_NEAR(left, 0.0, 1e-6);
    EXPECT_NEAR(right, 2.0, 1e-6);
    EXPECT_NEAR(top, 0.0, 1e-6);
    ComPtr<Corvane::ShapeRange> nothing;
    BStr missing("nothing");
    ASSERT_EQ(Shapes()->Labeled(missing.Get(), empty.Get(), empty.Get(), nothing.Receive()), S_OK);
    ComPtr<Corvane::Rectangle> none;
    // A range without shapes still succeeds and returns a rectangle object, which callers have to
    // ask through IsEmpty before they use its sides.
    ASSERT_EQ(nothing->get_Extent(none.Receive()), S_OK);
    VARIANT_BOOL isEmpty = 0;
    none->get_IsEmpty(&isEmpty);
    EXPECT_EQ(isEmpty, VARIANT_TRUE);
}

TEST_F(RangesTest, BlockBoundaryAndVertexEdgesAskTheModel) {
    ComPtr<Corvane::Block> a = Near(0.5, 0.5, kShapeBlock).As<Corvane::Block>();
    ComPtr<Corvane::ShapeRange> boundary;
    // Seen from block A alone, its outer boundary has four edges, including the one it shares with
    // B. The model-wide Boundary above counts that same edge as inner.
    ASSERT_EQ(a->Boundary(0, boundary.Receive()), S_OK);
    EXPECT_EQ(Kinds(boundary.Get()), "EEEE");
    ASSERT_EQ(a->Boundary(1, boundary.Receive()), S_OK);
    EXPECT_EQ(Kinds(boundary.Get()), "V");
    ComPtr<Corvane::Vertex> shared = Near(1, 0, kShapeVertex).As<Corvane::Vertex>();
    ComPtr<Corvane::ShapeRange> meeting;
    ASSERT_EQ(shared->get_Edges(meeting.Receive()), S_OK);
    // Three edges meet at (1, 0): the bottoms of A and B and the shared side.
    EXPECT_EQ(Kinds(meeting.Get()), "EEE");
    VARIANT_BOOL isolated = 0;
    EXPECT_EQ(Near(0.5, 0.5, kShapeVertex).As<Corvane::Vertex>()->get_Isolated(&isolated), S_OK);
    EXPECT_EQ(isolated, VARIANT_TRUE);
    // The block's mesh alone.
    ASSERT_EQ(a->BuildMesh(), S_OK);
    std::int32_t state = -1;
    ASSERT_EQ(Shapes()->get_Meshed(&state), S_OK);
    EXPECT_EQ(state, kPartiallyMeshed);  // B is labelled and unmeshed
    // A held the only mesh, so removing it takes the model from partly meshed back to not meshed.
    ASSERT_EQ(a->RemoveMesh(), S_OK);
    ASSERT_EQ(Shapes()->get_Meshed(&state), S_OK);
    EXPECT_EQ(state, kNotMeshed);
}

}  // namespace
}  // namespace geometry_test
