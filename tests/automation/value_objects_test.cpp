// The value objects as clients use them: Points with their polar face,
// Rectangles with their y-up sides and set operations, the constants, and
// the helpers that make and read them.

#include "automation/value_objects.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "tests/automation/automation_test_support.h"

namespace {

using namespace Automation;
using test_support::Call;
using test_support::Get;
using test_support::Number;
using test_support::Put;

// A failed creation is recorded with EXPECT and not ASSERT, because the fatal gtest macros return
// without a value and so can't be used in a function that returns one. The test then carries on
// with whatever the pointer holds.
ComPtr<Corvane::Point> MakePoint(double x, double y) {
    ComPtr<Corvane::Point> point;
    EXPECT_EQ(NewPointObject(x, y, point.Receive()), S_OK);
    return point;
}

// Sides are passed on in the order given. Nothing here sorts them, so a caller who wants a regular
// rectangle must pass top above bottom.
ComPtr<Corvane::Rectangle> MakeRect(float l, float t, float r, float b) {
    ComPtr<Corvane::Rectangle> rect;
    EXPECT_EQ(NewRectangleObject(l, t, r, b, rect.Receive()), S_OK);
    return rect;
}

TEST(PointObject, PolarFaceIsExactAtRightAngles) {
    struct Row {
        const char* name;
        double x, y;
        double angle;  // expected, radians
    } rows[] = {
        {"up", 0, 2, std::numbers::pi / 2},
        {"left", -1, 0, std::numbers::pi},
        {"down", 0, -1, -std::numbers::pi / 2},
        {"zero vector", 0, 0, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ComPtr<Corvane::Point> point = MakePoint(row.x, row.y);
        // The start values 1e9 and, further down, -1 match no expected angle or length, so a
        // getter that returns S_OK without writing its result is noticed.
        double angle = 1e9;
        ASSERT_EQ(point->get_Angle(&angle), S_OK);
        EXPECT_DOUBLE_EQ(angle, row.angle);
        double r = -1;
        ASSERT_EQ(point->get_R(&r), S_OK);
        EXPECT_DOUBLE_EQ(r, std::hypot(row.x, row.y));
    }
    // R put keeps the angle: exactly on the axis, no rounding crumbs.
    ComPtr<Corvane::Point> up = MakePoint(0, 2);
    // The point (0, 2) has length 2 and angle pi/2, so length 3 must give exactly (0, 3). Going
    // through 3·cos(pi/2) would leave about 1.8e-16 in x, which the exact comparison with 0.0
    // rejects.
    ASSERT_EQ(up->put_R(3), S_OK);
    double x = 1, y = 0;
    up->get_X(&x);
    up->get_Y(&y);
    EXPECT_EQ(x, 0.0);
    EXPECT_EQ(y, 3.0);
    // On the zero vector R gives (r, 0) and Angle leaves it zero.
    ComPtr<Corvane::Point> zero = MakePoint(0, 0);
    // The order matters: the angle is set while the point is still (0, 0). The later R put then
    // gives (2, 0) and not a point at angle 1.0, which shows that a zero vector doesn't remember
    // an angle.
    zero->put_Angle(1.0);
    zero->get_X(&x);
    EXPECT_EQ(x, 0.0);
    zero->put_R(2);
    zero->get_X(&x);
    zero->get_Y(&y);
    EXPECT_EQ(x, 2.0);
    EXPECT_EQ(y, 0.0);
    // Angle put keeps the length.
    ComPtr<Corvane::Point> p = MakePoint(3, 4);
    // (3, 4) has length 5, so turning it to pi gives (-5, 0). The comparison is exact here too,
    // and 5·sin(pi) in doubles would not be zero.
    p->put_Angle(std::numbers::pi);
    p->get_X(&x);
    p->get_Y(&y);
    EXPECT_EQ(x, -5.0);
    EXPECT_EQ(y, 0.0);
}

TEST(PointObject, NullOutPointersAreRefused) {
    ComPtr<Corvane::Point> point = MakePoint(1, 2);
    EXPECT_EQ(point->get_X(nullptr), E_POINTER);
    EXPECT_EQ(point->get_Angle(nullptr), E_POINTER);
    // Creation follows the same rule as the getters: a missing out pointer is answered with a
    // result code.
    EXPECT_EQ(NewPointObject(0, 0, nullptr), E_POINTER);
}

TEST(RectangleObject, ANewRectangleIsUndefined) {
    ComPtr<Corvane::Rectangle> rect;
    ASSERT_EQ(NewUndefinedRectangleObject(rect.Receive()), S_OK);
    // VARIANT_TRUE is -1, so the comparisons below also reject a getter that answers with a plain
    // 1.
    VARIANT_BOOL empty = 0, null = 0;
    rect->get_IsEmpty(&empty);
    rect->get_IsNull(&null);
    EXPECT_EQ(empty, VARIANT_TRUE);
    EXPECT_EQ(null, VARIANT_TRUE);
    // Width is a difference of two equal undefined coordinates and comes out as 0, just as for a
    // flat rectangle. The left side, read as well, is what shows the undefined value itself.
    double width = -1, left = 0;
    rect->get_Width(&width);
    rect->get_Left(&left);
    EXPECT_EQ(width, 0.0) << "the largest float minus itself";
    EXPECT_EQ(left, static_cast<double>(kUndefinedCoordinate));
}

TEST(RectangleObject, SidesAreNamedForAYUpPictureAndNormalise) {
    ComPtr<Corvane::Rectangle> rect = MakeRect(0, 0, 0, 0);
    // With y pointing up, top 10 lies above bottom 0 and the height is top minus bottom, a
    // positive 10.
    ASSERT_EQ(rect->SetRect(0, 10, 10, 0), S_OK);  // left, top, right, bottom
    double top = 0, bottom = 0, height = 0;
    rect->get_Top(&top);
    rect->get_Bottom(&bottom);
    rect->get_Height(&height);
    EXPECT_EQ(top, 10.0);
    EXPECT_EQ(bottom, 0.0);
    EXPECT_EQ(height, 10.0);
    // Corners in the wrong order.
    rect->SetRect(10, 0, 0, 10);
    // Both pairs are reversed here, so both have to be exchanged: left 10 and right 0 become 0 and
    // 10, top 0 and bottom 10 become 10 and 0.
    rect->Normalize();
    double l = 0, t = 0, r = 0, b = 0;
    rect->get_Left(&l);
    rect->get_Top(&t);
    rect->get_Right(&r);
    rect->get_Bottom(&b);
    EXPECT_EQ(l, 0.0);
    EXPECT_EQ(r, 10.0);
    EXPECT_EQ(b, 0.0);
    EXPECT_EQ(t, 10.0);
    // Starts as VARIANT_TRUE (-1), so the getter has to write VARIANT_FALSE for the check to pass.
    VARIANT_BOOL empty = -1;
    rect->get_IsEmpty(&empty);
    EXPECT_EQ(empty, VARIANT_FALSE);
}

TEST(RectangleObject, SetOperations) {
    struct Row {
        const char* name;
        float a[4], b[4];  // left, top, right, bottom (y up: top > bottom)
        bool intersectEmpty;
        // Expected even when the intersection is empty. Disjoint inputs give all zeros, while
        // touching ones keep the shared edge: left and right are both 1, with top 1 and bottom 0.
        float intersect[4];
        float unite[4];
    } rows[] = {
        {"overlapping", {0, 10, 10, 0}, {5, 20, 20, 5}, false, {5, 10, 10, 5}, {0, 20, 20, 0}},
        {"disjoint", {0, 1, 1, 0}, {5, 6, 6, 5}, true, {0, 0, 0, 0}, {0, 6, 6, 0}},
        {"touching", {0, 1, 1, 0}, {1, 1, 2, 0}, true, {1, 1, 1, 0}, {0, 1, 2, 0}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ComPtr<Corvane::Rectangle> a = MakeRect(row.a[0], row.a[1], row.a[2], row.a[3]);
        ComPtr<Corvane::Rectangle> b = MakeRect(row.b[0], row.b[1], row.b[2], row.b[3]);
        ComPtr<Corvane::Rectangle> out;
        ASSERT_EQ(NewUndefinedRectangleObject(out.Receive()), S_OK);
        // 7 is neither VARIANT_TRUE nor VARIANT_FALSE, so Intersect must set the flag itself. An
        // empty intersection still returns S_OK; only the flag tells the two outcomes apart.
        VARIANT_BOOL empty = 7;
        ASSERT_EQ(out->Intersect(a.Get(), b.Get(), &empty), S_OK);
        EXPECT_EQ(empty, row.intersectEmpty ? VARIANT_TRUE : VARIANT_FALSE);
        RectangleSides sides;
        ASSERT_TRUE(ReadRectangleObject(out.Get(), &sides));
        EXPECT_EQ(sides.left, row.intersect[0]);
        EXPECT_EQ(sides.top, row.intersect[1]);
        EXPECT_EQ(sides.right, row.intersect[2]);
        EXPECT_EQ(sides.bottom, row.intersect[3]);
        // The object that holds the intersection is reused as the target. For the overlapping row
        // its sides go from (5, 10, 10, 5) to the outer bounds (0, 20, 20, 0).
        ASSERT_EQ(out->Union(a.Get(), b.Get(), &empty), S_OK);
        ASSERT_TRUE(ReadRectangleObject(out.Get(), &sides));
        EXPECT_EQ(sides.left, row.unite[0]);
        EXPECT_EQ(sides.top, row.unite[1]);
        EXPECT_EQ(sides.right, row.unite[2]);
        EXPECT_EQ(sides.bottom, row.unite[3]);
    }
}

TEST(RectangleObject, ContainsAndPtInRectIncludeTheBounds) {
    ComPtr<Corvane::Rectangle> rect = MakeRect(0, 10, 10, 0);
    ComPtr<Corvane::Rectangle> same = MakeRect(0, 10, 10, 0);
    ComPtr<Corvane::Rectangle> wider = MakeRect(-1, 10, 10, 0);
    VARIANT_BOOL in = 0;
    rect->Contains(same.Get(), &in);
    EXPECT_EQ(in, VARIANT_TRUE);
    rect->Contains(wider.Get(), &in);
    EXPECT_EQ(in, VARIANT_FALSE);
    rect->Contains(nullptr, &in);
    EXPECT_EQ(in, VARIANT_FALSE) << "a null rectangle counts as undefined";
    // (10, 10) is the top right corner and so tests two bounds at once. The temporary point lives
    // until the end of the full statement, which keeps the raw pointer valid during the call.
    rect->PtInRect(MakePoint(10, 10).Get(), &in);
    EXPECT_EQ(in, VARIANT_TRUE);
    rect->PtInRect(MakePoint(10.5, 0).Get(), &in);
    EXPECT_EQ(in, VARIANT_FALSE);
    // (0, 0) is the bottom left corner of this rectangle, so the null point is inside only because
    // the bounds count.
    rect->PtInRect(nullptr, &in);
    EXPECT_EQ(in, VARIANT_TRUE) << "a null point counts as (0, 0)";
    // The point puts: a null point changes nothing and says so.
    EXPECT_EQ(rect->put_TopLeft(nullptr), S_FALSE);
    EXPECT_EQ(rect->put_BottomRight(MakePoint(20, -5).Get()), S_OK);
    RectangleSides sides;
    ASSERT_TRUE(ReadRectangleObject(rect.Get(), &sides));
    EXPECT_EQ(sides.right, 20.0f);
    EXPECT_EQ(sides.bottom, -5.0f);
}

TEST(RectangleObject, ReadRectangleObjectNeedsAnObject) {
    RectangleSides sides;
    EXPECT_FALSE(ReadRectangleObject(nullptr, &sides));
    // Four different values reveal any exchanged sides. Top 2 lies below bottom 4 and is read back
    // that way, so neither creation nor reading normalises.
    ComPtr<Corvane::Rectangle> rect = MakeRect(1, 2, 3, 4);
    EXPECT_FALSE(ReadRectangleObject(rect.Get(), nullptr));
    ASSERT_TRUE(ReadRectangleObject(rect.Get(), &sides));
    EXPECT_EQ(sides.left, 1.0f);
    EXPECT_EQ(sides.top, 2.0f);
    EXPECT_EQ(sides.right, 3.0f);
    EXPECT_EQ(sides.bottom, 4.0f);
}

TEST(RectangleObject, ScriptsReachTheMembersByName) {
    ComPtr<Corvane::Rectangle> rect = MakeRect(0, 0, 0, 0);
    // A borrowed pointer, valid as long as rect holds the object. Members are looked up by name
    // through it, and "height" in lower case must be found as well as "Width".
    IDispatch* d = rect.Get();
    ASSERT_EQ(Call(d, "SetRect", {Variant(1.0), Variant(8.0), Variant(5.0), Variant(2.0)}), S_OK);
    EXPECT_EQ(Number(Get(d, "Width")), 4.0);
    EXPECT_EQ(Number(Get(d, "height")), 6.0);
    EXPECT_EQ(Put(d, "Left", Variant("0.5")), S_OK) << "numbers given as text use the point";
    EXPECT_EQ(Number(Get(d, "Left")), 0.5);
    // Left was just moved to 0.5, so the centre is ((0.5 + 5) / 2, (8 + 2) / 2) = (2.75, 5).
    Variant center = Get(d, "CenterPoint");
    // Fatal on purpose: pdispVal may be used only when the variant really holds an object.
    ASSERT_EQ(center.vt, VT_DISPATCH);
    EXPECT_EQ(Number(Get(center.pdispVal, "X")), 2.75);
    EXPECT_EQ(Number(Get(center.pdispVal, "Y")), 5.0);
    Variant empty = Get(d, "IsEmpty");
    EXPECT_EQ(empty.vt, VT_BOOL);
    EXPECT_EQ(empty.boolVal, VARIANT_FALSE);
    // An object argument: PtInRect with the centre.
    Variant inside = Get(d, "PtInRect", {center});
    EXPECT_EQ(inside.boolVal, VARIANT_TRUE);
}

TEST(ConstantsObject, Values) {
    ComPtr<Corvane::Constants> constants;
    ASSERT_EQ(NewConstantsObject(constants.Receive()), S_OK);
    struct Row {
        const char* name;
        double value;
    } rows[] = {
        {"Pi", 3.141592653589793},
        {"Mu0", 1.2566370614359173e-06},
        {"Epsilon0", 8.85418781762039e-12},
        {"StefanBoltzmann", 5.6703e-08},
        {"SpeedOfLight", 299792458.0},
        {"ElectronMass", 9.109389754e-31},
        {"ElectronCharge", -1.602177334e-19},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The values are read by name, as a script would, and compared exactly, so changing a
        // constant in its last digits fails here.
        EXPECT_EQ(Number(Get(constants.Get(), row.name)), row.value);
    }
    EXPECT_EQ(constants->get_Pi(nullptr), E_POINTER);
}

}  // namespace
