// The contour model: construction of straight and circular pieces, closing,
// lengths and signed areas against closed forms, editing (trim, reverse,
// split, join, copy, scale), the counted lock, the planar helpers and the
// arrow placement.

#include "post/contour.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "base/math_constants.h"
#include "post/post_geometry.h"
#include "tests/post/hand_mesh.h"
#include "tests/post/post_fixture.h"

namespace {

using ShowSpace::CBranch;
using ShowSpace::CContour;
using ShowSpace::CLinePart;
using ShowSpace::CLocker;

// Plain aggregate, so the tables below can spell points as nested braces. It carries both input
// corners and expected positions. Functions that take a FloatPoint get one built from its two
// members.
struct Pt {
    float x, y;
};

// A branch through the given points; sweeps[i] is the sweep of piece i.
CBranch* AddPolyBranch(CContour& c, const std::vector<Pt>& pts, const std::vector<double>& sweeps) {
    // The branch belongs to the contour passed in, so the returned pointer is useful only while
    // that contour lives and still holds the branch.
    CBranch* b = c.AddBranch();
    // n points give n - 1 pieces. Written as i + 1 < size rather than i < size - 1, because the
    // unsigned size of an empty list would wrap round and the loop would run off the end.
    for (std::size_t i = 0; i + 1 < pts.size(); ++i) {
        // Both ends carry no reference, which makes the piece a free one. A sweep list shorter
        // than the pieces is padded with 0, meaning straight, so {} describes a polygon. A caller
        // with an arc in the middle has to list the zeros before it, as the quarter disc does with
        // {0, pi/2, 0}.
        b->AddLinePart(pts[i].x, pts[i].y, 0, nullptr, pts[i + 1].x, pts[i + 1].y, 0, nullptr,
                       i < sweeps.size() ? sweeps[i] : 0.0);
    }
    // Runs before the branch is handed back, so callers read area, length and flags as a full
    // recompute leaves them.
    c.Recompute();
    return b;
}

// One branch per contour, so the contour's total area must equal the branch's own area and both
// are compared with the same number. Areas are signed: the same unit square gives 1
// counter-clockwise and -1 clockwise, while its length stays 4.
TEST(ContourArea, ClosedFormsOfSquaresDiscsAndArcs) {
    struct Row {
        const char* name;
        std::vector<Pt> pts;
        std::vector<double> sweeps;
        bool closed;
        double area;
        double length;
    };
    // The expected values follow from elementary geometry. A half disc of radius 1 has area pi/2
    // and outline pi + 2, the 2 being the chord that closes it. The circle off centre runs from
    // (5, 1) to (1, 1), so its radius is 2, and area and circumference both come to 4 pi. The open
    // polyline measures 3 + 4 = 7 and has area 0 because nothing closes it.
    const Row rows[] = {
        {"unit square ccw", {{0, 0}, {1, 0}, {1, 1}, {0, 1}, {0, 0}}, {}, true, 1.0, 4.0},
        {"unit square cw", {{0, 0}, {0, 1}, {1, 1}, {1, 0}, {0, 0}}, {}, true, -1.0, 4.0},
        {"square off origin", {{2, 3}, {5, 3}, {5, 6}, {2, 6}, {2, 3}}, {}, true, 9.0, 12.0},
        {"half disc ccw", {{1, 0}, {-1, 0}, {1, 0}}, {kPi, 0.0}, true, kPi / 2, kPi + 2},
        {"half disc cw", {{-1, 0}, {1, 0}, {-1, 0}}, {-kPi, 0.0}, true, -kPi / 2, kPi + 2},
        {"circle of two half arcs", {{1, 0}, {-1, 0}, {1, 0}}, {kPi, kPi}, true, kPi, 2 * kPi},
        {"circle r=2 off centre", {{5, 1}, {1, 1}, {5, 1}}, {kPi, kPi}, true, 4 * kPi, 4 * kPi},
        {"quarter disc",
         {{0, 0}, {1, 0}, {0, 1}, {0, 0}},
         {0.0, kPi / 2, 0.0},
         true,
         kPi / 4,
         2 + kPi / 2},
        {"open polyline", {{0, 0}, {3, 0}, {3, 4}}, {}, false, 0.0, 7.0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        CContour c;
        CBranch* b = AddPolyBranch(c, row.pts, row.sweeps);
        EXPECT_EQ(b->IsClosed(), row.closed);
        // A relative tolerance with a floor of 1: for the open polyline the expected area is 0,
        // and a purely relative bound would then demand an exact match. For the area 4 pi the
        // bound is about 1.3e-5.
        EXPECT_NEAR(b->area, row.area, 1e-6 * std::max(1.0, std::fabs(row.area)));
        EXPECT_NEAR(b->length, row.length, 1e-5 * row.length);
        EXPECT_NEAR(c.TotalArea(), row.area, 1e-6 * std::max(1.0, std::fabs(row.area)));
        // The contour's flag has to agree with the branch's own answer in both directions: set for
        // the closed rows and clear for the open polyline.
        EXPECT_EQ((c.Flags() & CContour::kHasClosedBranch) != 0, row.closed);
        EXPECT_NE(c.Flags() & CContour::kHasFreePart, 0u);
    }
}

// Compares with == on purpose. The coordinates, products and sums are small whole numbers or
// halves, which floating point holds exactly, so a change that brings rounding into the
// straight-piece arithmetic shows up here even when the tolerances of the table above would let it
// pass.
TEST(ContourArea, UnitSquareIsExact) {
    CContour c;
    AddPolyBranch(c, {{0, 0}, {1, 0}, {1, 1}, {0, 1}, {0, 0}}, {});
    EXPECT_EQ(c.TotalArea(), 1.0);
    EXPECT_EQ(c.TotalLength(), 4.0);
}

// With chord c and sweep s the radius is c / (2 sin(s/2)), and the centre lies (c/2) / tan(s/2)
// from the chord's midpoint, to the left of travel for a positive value. For the quarter turn, c =
// 1 gives radius 0.7071 and offset 0.5, so the centre is (0.5, 0.5). Beyond a half turn the
// tangent is negative and the centre changes sides: the 1.5 pi row has its centre at the origin,
// right of the chord.
TEST(ContourBuild, ArcCentreFromSweep) {
    struct Row {
        const char* name;
        Pt a, b;
        double sweep;
        float cx, cy, r;
        bool clockwise;
    };
    const Row rows[] = {
        {"quarter ccw", {0, 0}, {1, 0}, kPi / 2, 0.5f, 0.5f, 0.70710678f, false},
        {"quarter cw", {0, 0}, {1, 0}, -kPi / 2, 0.5f, -0.5f, 0.70710678f, true},
        {"half turn ccw", {1, 0}, {-1, 0}, kPi, 0.0f, 0.0f, 1.0f, false},
        {"half turn cw", {-1, 0}, {1, 0}, -kPi, 0.0f, 0.0f, 1.0f, true},
        {"three quarters ccw", {1, 0}, {0, -1}, 1.5 * kPi, 0.0f, 0.0f, 1.0f, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        CContour c;
        CBranch* br = c.AddBranch();
        // The part is linked into the branch and only borrowed here, so the test reads it without
        // deleting it.
        CLinePart* p =
            br->AddLinePart(row.a.x, row.a.y, 0, nullptr, row.b.x, row.b.y, 0, nullptr, row.sweep);
        EXPECT_NEAR(p->centre.x, row.cx, 1e-6);
        EXPECT_NEAR(p->centre.y, row.cy, 1e-6);
        EXPECT_NEAR(p->radius, row.r, 1e-6);
        // The direction is kept as a flag, since centre and radius alone cannot tell the short way
        // round from the long one or one half turn from the other.
        EXPECT_EQ((p->flags & CLinePart::kClockwise) != 0, row.clockwise);
        // Masking first makes this ask that both bits be set while ignoring the others, such as
        // the clockwise bit that differs between the rows.
        EXPECT_EQ(p->flags & (CLinePart::kMadeByUser | CLinePart::kFree),
                  CLinePart::kMadeByUser | CLinePart::kFree);
        // The sweep comes back with its sign, so the clockwise quarter must return -pi/2. Length,
        // checked next, drops the sign: the three-quarter row gives 1.5 pi times radius 1, about
        // 4.712.
        EXPECT_NEAR(p->SweepAngle(), row.sweep, 1e-6);
        EXPECT_NEAR(p->Length(), std::fabs(row.sweep) * row.r, 1e-5);
    }
}

// No pick tolerance is set, so the branch closes only when the last end equals the first start
// exactly; an end 1e-6 away leaves it open. Recompute is not called either, which means that
// adding a part must already bring the branch's state and the contour's flags up to date.
TEST(ContourBuild, ClosingNeedsTheExactFirstPoint) {
    struct Row {
        const char* name;
        float lastX;
        bool closed;
    };
    const Row rows[] = {{"exact", 0.0f, true}, {"1e-6 away", 1e-6f, false}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        CContour c;
        CBranch* b = c.AddBranch();
        b->AddLinePart(0, 0, 0, nullptr, 1, 0, 0, nullptr, 0);
        b->AddLinePart(1, 0, 0, nullptr, 0, 1, 0, nullptr, 0);
        // With two of the three sides in place the end is at (0, 1), so the branch must not yet
        // report itself closed.
        EXPECT_FALSE(b->IsClosed());
        b->AddLinePart(0, 1, 0, nullptr, row.lastX, 0, 0, nullptr, 0);
        EXPECT_EQ(b->IsClosed(), row.closed);
        EXPECT_EQ((c.Flags() & CContour::kHasClosedBranch) != 0, row.closed);
    }
}

TEST(ContourBuild, PickToleranceSnapsAFreeBranchShut) {
    struct Row {
        const char* name;
        float gap;
        bool closed;
    };
    // Pick tolerance 0.01: within 2 tolerances the last point is moved onto
    // the first.
    const Row rows[] = {{"inside 2t", 0.019f, true}, {"outside 2t", 0.021f, false}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        CContour c;
        // Set before any part is added. The limit is then 2 * 0.01 = 0.02, and the rows sit on
        // either side of it with gaps of 0.019 and 0.021.
        c.SetPickTolerance(0.01);
        CBranch* b = c.AddBranch();
        b->AddLinePart(0, 0, 0, nullptr, 1, 0, 0, nullptr, 0);
        b->AddLinePart(1, 0, 0, nullptr, 1, 1, 0, nullptr, 0);
        b->AddLinePart(1, 1, 0, nullptr, row.gap, 0, 0, nullptr, 0);
        // Nothing is asserted before this call, so the test does not settle whether the end is
        // moved while the part is added or during the recompute.
        c.Recompute();
        EXPECT_EQ(b->IsClosed(), row.closed);
        if (row.closed) {
            // An exact comparison, because closing depends on equal points: an end that was merely
            // nearer to the start would not do. With the end on the origin the triangle (0, 0),
            // (1, 0), (1, 1) has area 0.5.
            EXPECT_EQ(b->GetLastPart()->end.x, 0.0f);
            EXPECT_NEAR(b->area, 0.5, 1e-7);
        }
    }
}

TEST(ContourBuild, BranchStartingAtAVertexIsNotSnapped) {
    // Its address serves as the vertex reference. There is no vertex data behind it, so nothing on
    // this path may read through the pointer as if there were.
    int vertex = 0;
    CContour c;
    // Twice the tolerance is 0.2 and the last point lies about 0.014 from the first, well within
    // reach. The vertex reference at the start is therefore what keeps this branch open, not the
    // distance.
    c.SetPickTolerance(0.1);
    CBranch* b = c.AddBranch();
    b->AddLinePart(0, 0, ShowSpace::kRefVertex, &vertex, 1, 0, 0, nullptr, 0);
    b->AddLinePart(1, 0, 0, nullptr, 0.01f, 0.01f, 0, nullptr, 0);
    c.Recompute();
    EXPECT_FALSE(b->IsClosed());
    // The end must also keep its coordinates, which rules out a move that happens without closing
    // the branch.
    EXPECT_EQ(b->GetLastPart()->end.x, 0.01f);
}

// Scaling by k multiplies lengths by k and areas by k squared: the unit circle's pi becomes pi *
// 1e6 and its length 2 pi * 1000. The totals are read straight after Scale, so Scale has to update
// them itself. The later recompute shows that the scaled parts agree with those totals.
TEST(ContourBuild, ScaleMultipliesLengthsAndAreas) {
    CContour c;
    AddPolyBranch(c, {{1, 0}, {-1, 0}, {1, 0}}, {kPi, kPi});
    c.Scale(1000.0);
    EXPECT_NEAR(c.TotalArea(), kPi * 1e6, 1e-3);
    EXPECT_NEAR(c.TotalLength(), 2 * kPi * 1000, 1e-6);
    // Start point and radius must be scaled together. Were only the points scaled, the stored
    // circle would no longer pass through them.
    const CLinePart* p = c.GetFirstBranch()->first;
    EXPECT_EQ(p->radius, 1000.0f);
    EXPECT_EQ(p->start.x, 1000.0f);
    // Recomputing from the scaled parts gives the same totals.
    c.Recompute();
    EXPECT_NEAR(c.TotalArea(), kPi * 1e6, 1e-3);

    // With no branch there is nothing to scale; the call must pass over the empty list without
    // creating anything.
    CContour empty;
    empty.Scale(2.0);
    EXPECT_EQ(empty.BranchCount(), 0);
}

TEST(ContourEdit, ReverseNegatesAreaAndKeepsLength) {
    CContour c;
    // A straight run from (0, 0) to (2, 0) and a counter-clockwise half turn back over the top: a
    // half disc of radius 1 with area pi/2 and length 2 + pi.
    CBranch* b = AddPolyBranch(c, {{0, 0}, {2, 0}, {0, 0}}, {0.0, kPi});
    const double area = b->area;
    ASSERT_NEAR(area, kPi / 2, 1e-6);
    c.ReverseBranch(b);
    // Checked before any recompute and to 1e-12, so reversing has to negate the stored area of the
    // branch and carry the change into the contour's total. After Recompute the bound loosens to
    // 1e-6, as the value is then worked out afresh from float coordinates.
    EXPECT_NEAR(b->area, -area, 1e-12);
    EXPECT_NEAR(c.TotalArea(), -area, 1e-12);
    c.Recompute();
    EXPECT_NEAR(b->area, -area, 1e-6);
    EXPECT_NEAR(b->length, 2 + kPi, 1e-5);
    // Reversal changes the order of the parts as well as their ends. The former last part, the arc
    // from (2, 0) to (0, 0), now comes first and runs from (0, 0) to (2, 0); since it still passes
    // over the top, it must now be marked clockwise.
    EXPECT_EQ(b->first->start.x, 0.0f);
    EXPECT_EQ(b->first->end.x, 2.0f);
    EXPECT_NE(b->first->flags & CLinePart::kClockwise, 0u);
}

// The steps build on one another: three unit pieces are split into 2 + 1, joined back to 3, then
// trimmed one at a time until the branch disappears. Since each piece is one unit long, the total
// length doubles as a count of the pieces left.
TEST(ContourEdit, TrimSplitJoinAndRemove) {
    // Used for its address alone, as the reference shared by the two pieces that meet at (2, 0).
    int v1 = 0;
    CContour c;
    CBranch* b = c.AddBranch();
    b->AddLinePart(0, 0, 0, nullptr, 1, 0, 0, nullptr, 0);
    CLinePart* mid = b->AddLinePart(1, 0, 0, nullptr, 2, 0, ShowSpace::kRefVertex, &v1, 0);
    b->AddLinePart(2, 0, ShowSpace::kRefVertex, &v1, 3, 0, 0, nullptr, 0);
    c.Recompute();
    EXPECT_EQ(b->PartCount(), 3);

    // The part passed in stays with the old branch and what follows it moves to a new one, placed
    // directly after the old branch in the list. The total length stays 3 because parts are moved,
    // not copied.
    CBranch* tail = c.SplitBranchAfter(mid);
    ASSERT_NE(tail, nullptr);
    EXPECT_EQ(c.BranchCount(), 2);
    EXPECT_EQ(b->PartCount(), 2);
    EXPECT_EQ(tail->PartCount(), 1);
    EXPECT_EQ(b->next, tail);
    EXPECT_NEAR(c.TotalLength(), 3.0, 1e-6);

    // Joining is the inverse of the split: the parts of tail go to the end of b and the branch
    // count falls back to 1. tail is no longer a branch of the contour, so it is not used from
    // here on.
    EXPECT_TRUE(c.JoinBranches(b, tail));
    EXPECT_EQ(c.BranchCount(), 1);
    EXPECT_EQ(b->PartCount(), 3);

    c.TrimBranch(b);
    EXPECT_EQ(b->PartCount(), 2);
    EXPECT_NEAR(c.TotalLength(), 2.0, 1e-6);

    // A locked contour keeps its last one-part branch.
    c.TrimBranch(b);
    // An ASSERT, since the locked case below is about a branch with exactly one part; with another
    // count the next checks would prove nothing.
    ASSERT_EQ(b->PartCount(), 1);
    c.Locker().Lock();
    c.TrimBranch(b);
    EXPECT_EQ(c.BranchCount(), 1);
    // Clear returns true here although the branch is still there, as the next line checks. A
    // caller cannot take the result to mean that the contour is empty.
    EXPECT_TRUE(c.Clear());
    EXPECT_EQ(c.BranchCount(), 1);
    c.Locker().Unlock();
    // With the lock gone the same call removes the last part and the branch with it. b must not be
    // touched afterwards, so the remaining checks go through the contour.
    c.TrimBranch(b);
    EXPECT_EQ(c.BranchCount(), 0);
    // Once the last branch has gone, the picked point's x is the largest finite float, so it
    // cannot be mistaken for a point on a drawing. The match is exact, as the value is set and not
    // computed.
    EXPECT_EQ(c.PickedPoint().x, 3.4028235e38f);
}

TEST(ContourEdit, TrimRemovesAWholeEdgeStep) {
    CContour c;
    CBranch* b = c.AddBranch();
    b->AddLinePart(0, 0, 0, nullptr, 1, 0, 0, nullptr, 0);
    // An edge step of three edge parts: only the first starts the step.
    for (int i = 0; i < 3; ++i) {
        // NewLinePart links in a bare part and leaves its fields to the caller. The three parts
        // run on from the free one: 1 to 2, 2 to 3 and 3 to 4. Their flags are written without
        // kFree, which is what makes them edge parts here.
        CLinePart* p = b->NewLinePart();
        p->start = {float(1 + i), 0};
        p->end = {float(2 + i), 0};
        p->flags = i == 0 ? std::uint32_t{CLinePart::kStepStart} : 0u;
    }
    c.Recompute();
    EXPECT_EQ(b->PartCount(), 4);
    // The last part does not start a step, so trimming goes on backwards until it has taken the
    // part that does. Three parts go in one call and the free part before them stays: 4 becomes 1.
    c.TrimBranch(b);
    EXPECT_EQ(b->PartCount(), 1);
}

// The source holds a closed triangle and an open piece, so the copy is tried on several branches
// and on both kinds. The area comes from the triangle alone, 0.5, whereas the open piece adds 1 to
// the length.
TEST(ContourEdit, CopyFromIsDeep) {
    CContour a;
    AddPolyBranch(a, {{0, 0}, {1, 0}, {1, 1}, {0, 0}}, {});
    AddPolyBranch(a, {{5, 5}, {6, 5}}, {});
    CContour b;
    b.CopyFrom(a);
    EXPECT_EQ(b.BranchCount(), 2);
    // Exact equality: a copy has to reproduce the totals bit for bit, not work out something close
    // to them.
    EXPECT_EQ(b.TotalArea(), a.TotalArea());
    EXPECT_EQ(b.TotalLength(), a.TotalLength());
    // Emptying the source first is what makes this a test of depth. If the copy shared the
    // source's parts, the reads that follow would go to parts that have been removed.
    a.Clear();
    EXPECT_EQ(b.GetFirstBranch()->first->end.x, 1.0f);
    EXPECT_NE(b.GetFirstBranch()->first, nullptr);
    // Recomputing from the copy's own parts shows that the geometry was copied along with the
    // stored totals.
    b.Recompute();
    EXPECT_NEAR(b.TotalArea(), 0.5, 1e-7);
}

TEST(ContourLock, CountNeverBelowZeroAndFrameFollows) {
    // Declared before the contour so that it is destroyed after it; the contour is handed its
    // address and passes its own locking on to it.
    CLocker frame;
    CContour c(nullptr, &frame);
    // Unlock reports whether a lock remains. At zero it returns false and leaves the count at
    // zero, here and in the frame, so a stray unlock cannot cancel a later lock.
    EXPECT_FALSE(c.Locker().Unlock());
    EXPECT_EQ(c.Locker().Count(), 0);
    EXPECT_EQ(frame.Count(), 0);
    c.Locker().Lock();
    c.Locker().Lock();
    EXPECT_TRUE(frame.IsLocked());
    // From two locks the first Unlock returns true (2 to 1) and the second false (1 to 0). The
    // third finds nothing to release and also returns false, and the frame's count must stop at 0
    // with the contour's.
    EXPECT_TRUE(c.Locker().Unlock());
    EXPECT_FALSE(c.Locker().Unlock());
    EXPECT_FALSE(c.Locker().Unlock());
    EXPECT_EQ(frame.Count(), 0);
}

// Sets the two ends and leaves the rest at CLinePart's defaults, so the part is straight and
// carries no kFree flag. The helpers tested with it depend on geometry alone.
CLinePart Straight(float x1, float y1, float x2, float y2) {
    CLinePart p;
    p.start = {x1, y1};
    p.end = {x2, y2};
    return p;
}

CLinePart Arc(float x1, float y1, float x2, float y2, float cx, float cy, bool cw) {
    CLinePart p = Straight(x1, y1, x2, y2);
    p.centre = {cx, cy};
    // The radius is measured from the start only. The caller must choose an end at the same
    // distance from the centre, otherwise the part describes no real arc.
    p.radius = std::hypot(x1 - cx, y1 - cy);
    if (cw) p.flags |= CLinePart::kClockwise;
    return p;
}

// DistanceToLinePart and LengthTo are checked for the same point, since both have to settle on the
// same nearest place of the part. Where the perpendicular foot falls outside the part, the nearer
// end takes over.
TEST(LinePartGeometry, DistanceAndLength) {
    const CLinePart seg = Straight(0, 0, 4, 0);
    const CLinePart arc = Arc(1, 0, -1, 0, 0, 0, false);  // upper half circle
    struct Row {
        const char* name;
        const CLinePart* part;
        Pt p;
        double distance;
        double lengthTo;
    };
    // (7, 4) lies 3 across and 4 up from the segment's end, so the distance is 5 and the length
    // stops at the full 4. For the arc, (0, 3) is 3 - 1 = 2 outside the circle, a quarter turn
    // along, hence pi/2. (1, -0.5) points below the arc's span, so it measures to the start:
    // distance 0.5, length 0. (-1, -0.5) does the same at the far end, with the full length pi.
    const Row rows[] = {
        {"above the segment", &seg, {1, 2}, 2.0, 1.0},
        {"beyond the end", &seg, {7, 4}, 5.0, 4.0},
        {"before the start", &seg, {-3, 4}, 5.0, 0.0},
        {"arc outside, within span", &arc, {0, 3}, 2.0, kPi / 2},
        {"arc inside, within span", &arc, {0.5f, 0}, 0.5, 0.0},
        {"arc below, nearer the start", &arc, {1, -0.5f}, 0.5, 0.0},
        {"arc below, nearer the end", &arc, {-1, -0.5f}, 0.5, kPi},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const FloatPoint p{row.p.x, row.p.y};
        EXPECT_NEAR(ShowSpace::DistanceToLinePart(p, *row.part), row.distance, 1e-6);
        EXPECT_NEAR(row.part->LengthTo(p), row.lengthTo, 1e-6);
    }
}

// The box of an arc holds every point of the arc and, apart from the ends'
// rounding, no more than the arc's own extent: the extremes of the circle
// count only where the arc passes them.
TEST(LinePartGeometry, ArcBoxHoldsTheArcAndOnlyItsExtent) {
    // This circle reaches x from -2 to 4 and y from -1 to 5. Those four numbers appear in a row
    // only where the arc touches that extreme; otherwise the limit comes from one of the ends.
    const float cx = 1.0f, cy = 2.0f, r = 3.0f;
    struct Row {
        const char* name;
        double fromDegrees;
        double toDegrees;  // the end's direction (equal to the start's: a full turn)
        bool clockwise;
        // The arc's extent, from the angles it passes through.
        double x0, y0, x1, y1;
    };
    const double c30 = std::cos(kPi / 6), s30 = 0.5;
    // From 30 counter-clockwise to 120 degrees the arc passes only the top, so y1 = 5, and the
    // other three sides come from the ends: x from -0.5 to about 3.598, y from 3.5. The same ends
    // clockwise pass the other three extremes, and the top is then the end at 120 degrees, 2 + 3 *
    // 0.866 = 4.598. The last row ends exactly on +x, where end and extreme coincide.
    const Row rows[] = {
        {"upper half, counter-clockwise from +x", 0, 180, false, -2, 2, 4, 5},
        {"lower half, clockwise from +x", 0, 180, true, -2, -1, 4, 2},
        {"30 to 120 degrees, counter-clockwise: past +y", 30, 120, false, 1 - 3 * s30, 2 + 3 * s30,
         1 + 3 * c30, 5},
        {"30 to 120 degrees, clockwise: past +x, -y and -x", 30, 120, true, -2, -1, 4,
         2 + 3 * c30},
        {"10 to 20 degrees: the ends alone", 10, 20, false, 1 + 3 * std::cos(kPi / 9),
         2 + 3 * std::sin(kPi / 18), 1 + 3 * std::cos(kPi / 18), 2 + 3 * std::sin(kPi / 9)},
        {"a full turn from 45 degrees", 45, 45, false, -2, -1, 4, 5},
        {"-90 to 0 degrees, ending on +x", -90, 0, false, 1, -1, 4, 2},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const double a0 = row.fromDegrees * kPi / 180, a1 = row.toDegrees * kPi / 180;
        // In the full-turn row both angles are equal, so both ends go through the same arithmetic
        // and come out bit for bit identical. Equal ends are how such a part states a full turn
        // rather than an empty arc.
        const CLinePart arc =
            Arc(float(cx + r * std::cos(a0)), float(cy + r * std::sin(a0)),
                float(cx + r * std::cos(a1)), float(cy + r * std::sin(a1)), cx, cy, row.clockwise);
        const FloatRect box = ShowSpace::ArcBox(arc);
        // Float ends: a few units in the last place of the coordinates.
        const double tol = 4e-6;
        EXPECT_NEAR(box.x0, row.x0, tol);
        EXPECT_NEAR(box.y0, row.y0, tol);
        EXPECT_NEAR(box.x1, row.x1, tol);
        EXPECT_NEAR(box.y1, row.y1, tol);
        // PointAt takes a fraction of the part's length, so 721 samples cover it from start to end
        // inclusive. This loop catches a box that is too small, and the four comparisons above one
        // that is too large. The slack of 1e-6 allows for float rounding of the samples.
        for (int i = 0; i <= 720; ++i) {
            const FloatPoint p = arc.PointAt(i / 720.0);
            EXPECT_TRUE(p.x >= box.x0 - 1e-6 && p.x <= box.x1 + 1e-6 && p.y >= box.y0 - 1e-6 &&
                        p.y <= box.y1 + 1e-6)
                << i << ": " << p.x << ", " << p.y;
        }
    }
}

TEST(LinePartGeometry, FrameNormalAndMidpoint) {
    // Two upper half circles travelled in opposite directions. At the top the counter-clockwise
    // one heads left and the clockwise one right, so directions, senses and normals must all come
    // out opposite.
    const CLinePart ccw = Arc(1, 0, -1, 0, 0, 0, false);
    const CLinePart cw = Arc(-1, 0, 1, 0, 0, 0, true);
    const FloatPoint top{0, 1};
    int sense = 0;
    float r = 0;
    // FrameAt returns the unit direction of travel at the point and reports the turning sense
    // through the pointer: 1 for counter-clockwise and -1 for clockwise.
    FloatPoint d = ccw.FrameAt(top, &sense, &r);
    EXPECT_NEAR(d.x, -1.0, 1e-7);
    EXPECT_NEAR(d.y, 0.0, 1e-7);
    EXPECT_EQ(sense, 1);
    d = cw.FrameAt(top, &sense, &r);
    EXPECT_NEAR(d.x, 1.0, 1e-7);
    EXPECT_EQ(sense, -1);
    // Normals point to the right of travel: out of a ccw circle, in for cw.
    EXPECT_NEAR(ccw.NormalAt(top).y, 1.0, 1e-7);
    EXPECT_NEAR(cw.NormalAt(top).y, -1.0, 1e-7);
    // The straight case follows the same rule as the arcs: travelling along +x, the right-hand
    // side is -y.
    const CLinePart seg = Straight(0, 0, 2, 0);
    EXPECT_NEAR(seg.NormalAt({1, 0}).y, -1.0, 1e-7);
    // The midpoint is taken along the arc, giving (0, 1); the middle of the chord would be (0, 0).
    // PointAt(0.5) has to reach the same place from the parameter.
    const FloatPoint m = ccw.MidPointTo({-1, 0});
    EXPECT_NEAR(m.x, 0.0, 1e-6);
    EXPECT_NEAR(m.y, 1.0, 1e-6);
    const FloatPoint q = ccw.PointAt(0.5);
    EXPECT_NEAR(q.x, 0.0, 1e-6);
    EXPECT_NEAR(q.y, 1.0, 1e-6);
}

// The fraction is the point's position along the segment. x = 1 of 4 gives 0.25, so the vector is
// 0.25 * 8 = 2 and 10 + 0.25 * 20 = 15. The scalar at 0.75 is 1 + 0.75 * 4 = 4, and the tensor at
// 0.5 is the mean of each of its three components.
TEST(LinePartGeometry, InterpolateOnSegmentIsLinear) {
    const FloatPoint s{0, 0}, e{4, 0};
    const FloatPoint v = ShowSpace::InterpolateOnSegment({1, 0}, s, e, {0, 10}, {8, 30});
    EXPECT_FLOAT_EQ(v.x, 2.0f);
    EXPECT_FLOAT_EQ(v.y, 15.0f);
    EXPECT_FLOAT_EQ(ShowSpace::InterpolateScalarOnSegment({3, 0}, s, e, 1.0f, 5.0f), 4.0f);
    const float a[3] = {0, 1, 2}, b[3] = {4, 1, -2};
    float out[3];
    ShowSpace::InterpolateTensorOnSegment({2, 0}, s, e, a, b, out);
    EXPECT_FLOAT_EQ(out[0], 2.0f);
    EXPECT_FLOAT_EQ(out[1], 1.0f);
    EXPECT_FLOAT_EQ(out[2], 0.0f);
}

TEST(LinePartGeometry, SegmentCrossings) {
    struct Row {
        const char* name;
        CLinePart a, b;
        int result;
        Pt at;
    };
    // The rule is not symmetric: a crossing at a's start does not count but one at a's end does.
    // When pieces follow one another, a crossing at their joint is therefore counted once, by the
    // piece that ends there. A mere shared end point, as in the fifth row, is no crossing.
    const Row rows[] = {
        {"plain cross", Straight(0, 0, 2, 2), Straight(0, 2, 2, 0), 1, {1, 1}},
        {"parallel", Straight(0, 0, 2, 0), Straight(0, 1, 2, 1), 0, {0, 0}},
        {"crossing at a's start", Straight(0, 0, 2, 0), Straight(0, -1, 0, 1), 0, {0, 0}},
        {"crossing at a's end", Straight(0, 0, 2, 0), Straight(2, -1, 2, 1), 1, {2, 0}},
        {"sharing an end point", Straight(0, 0, 2, 0), Straight(2, 0, 3, 1), 0, {0, 0}},
        {"short of the other", Straight(0, 0, 1, 0), Straight(2, -1, 2, 1), 0, {0, 0}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        FloatPoint out{};
        EXPECT_EQ(ShowSpace::IntersectSegments(row.a, row.b, &out), row.result);
        // The point is compared for hits only; in the other rows {0, 0} just fills the column.
        if (row.result == 1) {
            EXPECT_NEAR(out.x, row.at.x, 1e-6);
            EXPECT_NEAR(out.y, row.at.y, 1e-6);
        }
    }
    // A chord through the upper half circle crosses it once, at (0, 1).
    const CLinePart arc = Arc(1, 0, -1, 0, 0, 0, false);
    FloatPoint out{};
    // Both calls cut the same full circle, but the second would meet it at (0, -1), on the half
    // that the arc does not cover. The arc's span must be tested as well as the distance to its
    // centre.
    EXPECT_EQ(ShowSpace::IntersectSegmentArc(Straight(0, 0, 0, 2), arc, 1e-6, &out), 1);
    EXPECT_NEAR(out.y, 1.0, 1e-6);
    EXPECT_EQ(ShowSpace::IntersectSegmentArc(Straight(0, 0, 0, -2), arc, 1e-6, &out), 0);
}

// The result is 1 when v lies to the left of u, -1 when it lies to the right and 0 when they are
// aligned. su and sv give the turning sense of each piece, 0 for straight, and ru and rv its
// radius. These come into play when the directions alone cannot decide.
TEST(LinePartGeometry, SideOfDirections) {
    struct Row {
        const char* name;
        Pt u;
        int su;
        double ru;
        Pt v;
        int sv;
        double rv;
        bool nearZero;
        int expected;
    };
    // The direction (2, 0) shows that length plays no part. An angle of 1e-9 is below the
    // tolerance of 1e-6, yet it counts as aligned only when nearZero is set; without it the sign
    // decides. Swapping the line and the tangent arc must flip the answer, hence the mirrored last
    // two rows.
    const Row rows[] = {
        {"v ccw of u", {1, 0}, 0, 0, {0, 1}, 0, 0, false, 1},
        {"v cw of u", {1, 0}, 0, 0, {0, -1}, 0, 0, false, -1},
        {"aligned", {1, 0}, 0, 0, {2, 0}, 0, 0, false, 0},
        {"tiny angle exact", {1, 0}, 0, 0, {1, 1e-9f}, 0, 0, false, 1},
        {"tiny angle near zero", {1, 0}, 0, 0, {1, 1e-9f}, 0, 0, true, 0},
        // A ccw arc tangent to a straight line curves to its left.
        {"ccw arc vs tangent line", {1, 0}, 1, 1.0, {1, 0}, 0, 0, false, -1},
        {"line vs tangent ccw arc", {1, 0}, 0, 0, {1, 0}, 1, 1.0, false, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(ShowSpace::SideOfLinePart({row.u.x, row.u.y}, row.su, row.ru, {row.v.x, row.v.y},
                                            row.sv, row.rv, 1e-6, row.nearZero),
                  row.expected);
    }
}

TEST(ContourArrow, SizesBracketTheThresholds) {
    struct Row {
        const char* name;
        double L;
        double length, width, notch;
    };
    // The arrow is half the piece long, up to 15 units: 31 would give 15.5 and is held at 15,
    // while 30 lands on the limit exactly. The width is 6 at L/2 = 5 and 4 at L/2 = 3. At L/2 = 1
    // the notch is dropped, and a piece of 1.9 units gets no arrow at all.
    const Row rows[] = {
        {"long", 31.0, 15.0, 6.0, 1.0},    {"at 30u", 30.0, 15.0, 6.0, 1.0},
        {"L/2 = 5u", 10.0, 5.0, 6.0, 1.0}, {"L/2 = 3u", 6.0, 3.0, 4.0, 1.0},
        {"L/2 = 1u", 2.0, 1.0, 4.0, 0.0},  {"too short", 1.9, 0.0, 0.0, 0.0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ShowSpace::ContourPainter painter;
        // A unit of 1 lets the expected sizes be read directly as multiples of the unit.
        painter.unit = 1.0;
        painter.SizeArrow(row.L);
        EXPECT_DOUBLE_EQ(painter.arrow.length, row.length);
        EXPECT_DOUBLE_EQ(painter.arrow.width, row.width);
        EXPECT_DOUBLE_EQ(painter.arrow.notch, row.notch);
    }
}

// On a piece 100 long the tip sits at 75. The arrow has its longest size of 15, which puts the
// base at 60. The return value tells whether an arrow was drawn, and the piece of 1.5 is under the
// two-unit minimum, so it gives 0.
TEST(ContourArrow, TipAtThreeQuarters) {
    ShowSpace::ContourPainter painter;
    painter.unit = 1.0;
    // An ASSERT, because tip and base hold this piece's arrow only if one was placed.
    ASSERT_EQ(painter.DrawLinePart(Straight(0, 0, 100, 0)), 1);
    EXPECT_NEAR(painter.tip.x, 75.0, 1e-5);
    EXPECT_NEAR(painter.base.x, 60.0, 1e-5);
    EXPECT_EQ(painter.DrawLinePart(Straight(0, 0, 1.5f, 0)), 0);
}

}  // namespace

// ---------------------------------------------------------------------------
// The walker on hand-built meshes.

namespace walker {

using namespace ShowSpace;
using hand_mesh::GridBlock;
using hand_mesh::HandDoc;

// Distance of p outside the triangle (0 inside or on it).
double OutsideBy(const HalfEdge* t, FloatPoint p) {
    // Starts at 0, so a point inside or on the triangle gives 0. Beyond a corner the result is the
    // largest distance to one edge line, which can be less than the distance to the triangle
    // itself.
    double worst = 0.0;
    const HalfEdge* h = t;
    for (int i = 0; i < 3; ++i) {
        const FieldPoint* a = h->node;
        const FieldPoint* b = h->Twin()->node;
        const double dx = double(b->x) - a->x, dy = double(b->y) - a->y;
        // The cross product divided by the edge length is the signed distance from the edge line,
        // positive on its left. With the triangle's half edges running counter-clockwise the
        // inside is on the left of each, so -d tells how far the point lies beyond that edge.
        // Coordinates are widened to double before subtracting, to keep rounding out of checks as
        // tight as 1e-9.
        const double d =
            (dx * (double(p.y) - a->y) - dy * (double(p.x) - a->x)) / std::hypot(dx, dy);
        worst = std::max(worst, -d);
        h = NextInTriangle(h);
    }
    return worst;
}

// U is linear, so interpolation inside a triangle reproduces it up to rounding, and a wrong
// triangle or wrong weights show up as a plain error. V is minus the gradient of U and therefore
// constant. At (0.5, 0.5), U is 1 + 1.5 + 1 = 3.5.
void Field(float x, float y, FieldPoint& p) {
    p.U = 1.0f + 3.0f * x + 2.0f * y;
    p.V[0] = -3.0f;
    p.V[1] = -2.0f;
}

// Pieces are stored by value and outlive the walker, but their block and triangle pointers lead
// into the document, which must stay alive while the result is examined.
struct WalkResult {
    int crossings = 0;
    std::vector<WalkPiece> pieces;
    double covered = 0.0;
};

// Walks a part with the users' protocol and checks every piece: its ends
// and midpoint lie in its triangle, consecutive pieces of one stretch share
// their end points exactly, parameters grow, the ends evaluate the linear
// field.
WalkResult Walk(ShowDoc& doc, const CLinePart& part, int mode) {
    WalkResult r;
    CContourWalker w;
    w.Start(part, doc, mode);
    const double length = part.Length();
    // Below any parameter on the part, so the first piece passes the order check. The value is
    // kept across crossings, so the pieces of a later block may not start before those of an
    // earlier one ended.
    double lastParam = -1.0;
    // The order the walker needs: Start once, then NextCrossing for each stretch through a block,
    // and within it NextPiece until it returns 0. CurrentBlock, Piece and EvaluateEnds refer to
    // the latest step, so they are read inside the loops.
    while (w.NextCrossing() != 0) {
        ++r.crossings;
        EXPECT_TRUE(w.CurrentBlock()->IsSolved());
        while (w.NextPiece() != 0) {
            const WalkPiece& p = w.Piece();
            EXPECT_EQ(p.block, w.CurrentBlock());
            // Strictly greater, so a piece of zero length is an error. The next check allows
            // equality, since a piece normally starts where the one before ended.
            EXPECT_GT(p.to.param, p.from.param);
            EXPECT_GE(p.from.param, lastParam);
            lastParam = p.to.param;
            // The midpoint is taken on the part itself, so for an arc it lies on the curve and not
            // on the chord between the piece's ends. It catches a piece that leaves its triangle
            // and comes back.
            const FloatPoint mid = part.PointAt(0.5 * (p.from.param + p.to.param));
            EXPECT_LE(OutsideBy(p.triangle, p.from.p), 1e-6);
            EXPECT_LE(OutsideBy(p.triangle, p.to.p), 1e-6);
            EXPECT_LE(OutsideBy(p.triangle, mid), 1e-6);
            FieldPoint a, b;
            w.EvaluateEnds(a, b);
            FieldPoint ea, eb;
            Field(p.from.p.x, p.from.p.y, ea);
            Field(p.to.p.x, p.to.p.y, eb);
            EXPECT_NEAR(a.U, ea.U, 2e-5);
            EXPECT_NEAR(b.U, eb.U, 2e-5);
            EXPECT_NEAR(a.V[0], -3.0f, 1e-5);
            // Equal parameters mean that the two pieces touch, and then the points must match too.
            // After a jump over empty space the parameters differ and the comparison does not
            // apply.
            if (!r.pieces.empty() && r.pieces.back().to.param == p.from.param) {
                EXPECT_TRUE(PointsEqual(r.pieces.back().to.p, p.from.p));
            }
            r.covered += (p.to.param - p.from.param) * length;
            r.pieces.push_back(p);
        }
    }
    return r;
}

// Like Straight, but marked as a free part, because the walker treats a part that follows a model
// edge differently. It is also the base for the arcs below, which add centre and radius.
CLinePart Segment(float x1, float y1, float x2, float y2) {
    CLinePart p;
    p.flags = CLinePart::kFree;
    p.start = {x1, y1};
    p.end = {x2, y2};
    return p;
}

TEST(ContourWalker, PiecesLieInOneTriangleAndChain) {
    struct Row {
        const char* name;
        CLinePart part;
        double covered;
        int minPieces, maxPieces;
        int crossings;
    };
    // Both arcs run over the top of the same circle of radius 0.4, one in each direction, and stay
    // inside the block. The length is 0.4 pi in both cases, so only the direction of the walk
    // differs.
    CLinePart arc = Segment(1.4f, 0.5f, 0.6f, 0.5f);
    arc.centre = {1.0f, 0.5f};
    arc.radius = 0.4f;
    CLinePart cwArc = Segment(0.6f, 0.5f, 1.4f, 0.5f);
    cwArc.centre = {1.0f, 0.5f};
    cwArc.radius = 0.4f;
    cwArc.flags |= CLinePart::kClockwise;
    const double slanted = std::hypot(1.8, 0.7);
    // The block spans 2 by 1 in cells of 0.5. Runs along mesh lines have an exact count: 0.25 to
    // 1.75 is cut at 0.5, 1 and 1.5, giving four pieces. Others get a range, as their count
    // depends on how the cells are cut into triangles. A part that leaves the mesh counts only its
    // stretch inside, 1.5 to 2. Zero-length, NaN and infinite parts must end at once with no
    // crossing.
    const Row rows[] = {
        {"slanted across the block", Segment(0.1f, 0.1f, 1.9f, 0.8f), slanted, 8, 40, 1},
        {"along inner mesh edges through nodes", Segment(0.25f, 0.5f, 1.75f, 0.5f), 1.5, 4, 4, 1},
        {"through a node across edges", Segment(0.3f, 0.1f, 0.7f, 0.9f), std::hypot(0.4, 0.8), 2, 6,
         1},
        {"inside one triangle", Segment(0.1f, 0.05f, 0.2f, 0.06f), std::hypot(0.1, 0.01), 1, 1, 1},
        {"leaving the mesh", Segment(1.5f, 0.3f, 3.0f, 0.3f), 0.5, 1, 4, 1},
        {"along the boundary", Segment(0.25f, 0.0f, 1.75f, 0.0f), 1.5, 4, 4, 1},
        {"along the boundary, backwards", Segment(1.75f, 0.0f, 0.25f, 0.0f), 1.5, 4, 4, 1},
        {"entirely outside", Segment(2.5f, 0.3f, 3.0f, 0.3f), 0.0, 0, 0, 0},
        {"zero length", Segment(0.3f, 0.3f, 0.3f, 0.3f), 0.0, 0, 0, 0},
        {"not a number", Segment(0.3f, 0.3f, std::nanf(""), 0.3f), 0.0, 0, 0, 0},
        {"infinite", Segment(0.3f, 0.3f, 0.3f, INFINITY), 0.0, 0, 0, 0},
        {"ccw half circle", arc, 3.14159265 * 0.4, 4, 40, 1},
        {"cw half circle", cwArc, 3.14159265 * 0.4, 4, 40, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A new document for each row, so nothing a walk might leave behind can influence the
        // next.
        HandDoc hd({{0, 0, 0.5f, 0.5f, 4, 2}});
        hd.SetField(Field);
        const WalkResult r = Walk(hd.Doc(), row.part, 3);
        EXPECT_EQ(r.crossings, row.crossings);
        EXPECT_NEAR(r.covered, row.covered, 1e-5);
        EXPECT_GE(int(r.pieces.size()), row.minPieces);
        EXPECT_LE(int(r.pieces.size()), row.maxPieces);
        // Within a block the pieces leave no gap.
        for (std::size_t i = 1; i < r.pieces.size(); ++i) {
            // Exact equality: the end of one piece and the start of the next must be the same
            // number, not two separate results that nearly agree.
            EXPECT_EQ(r.pieces[i - 1].to.param, r.pieces[i].from.param);
        }
    }
}

TEST(ContourWalker, NodesOnThePartEndPiecesThere) {
    HandDoc hd({{0, 0, 0.5f, 0.5f, 4, 2}});
    hd.SetField(Field);
    // Passes 1e-7 beside node (0.5, 0.5): within twice the step tolerance.
    const WalkResult r = Walk(hd.Doc(), Segment(0.3f, 0.1f, 0.7f, 0.9000001f), 3);
    bool atNode = false;
    for (const WalkPiece& p : r.pieces) {
        // Kind 2 marks an end that sits on a mesh node. The coordinates are compared exactly,
        // because the piece must take over the node's own position although the line passes
        // slightly beside it.
        if (p.to.kind == 2 && p.to.p.x == 0.5f && p.to.p.y == 0.5f) atNode = true;
    }
    EXPECT_TRUE(atNode);
}

TEST(ContourWalker, AGapBetweenBlocksIsJumped) {
    HandDoc hd({{0, 0, 0.5f, 0.5f, 4, 2}, {3, 0, 0.5f, 0.5f, 2, 2}});
    hd.SetField(Field);
    // The blocks span x from 0 to 2 and from 3 to 4. The walk covers 1 to 2 and 3 to 3.5, so 1.5
    // in all and one crossing for each block.
    const WalkResult r = Walk(hd.Doc(), Segment(1.0f, 0.3f, 3.5f, 0.3f), 3);
    EXPECT_EQ(r.crossings, 2);
    EXPECT_NEAR(r.covered, 1.5, 1e-5);
    for (const WalkPiece& p : r.pieces) {
        // Rules out a piece lying wholly between the blocks. A piece that bridged the space would
        // add 1 to the covered length, which the check above would notice.
        EXPECT_FALSE(p.from.p.x > 2.0f && p.to.p.x < 3.0f);
    }
}

TEST(ContourWalker, BlockFilterSkipsBlocks) {
    HandDoc hd({{0, 0, 0.5f, 0.5f, 4, 2}, {3, 0, 0.5f, 0.5f, 2, 2}});
    PostBlock* second = &hd.Doc().m_Blocks[1];
    CContourWalker w;
    w.Start(Segment(1.0f, 0.3f, 3.5f, 0.3f), hd.Doc(), 3);
    // The filter returns true for the blocks to be walked. It is passed by address, so it is kept
    // in a named variable that lives through both calls.
    const CContourWalker::BlockFilter onlySecond = [&](const PostBlock& b) { return &b == second; };
    // The part starts inside the first block, yet the first crossing reported has to be in the
    // second. The next call finds nothing, which shows that the skipped block is not offered
    // later.
    ASSERT_EQ(w.NextCrossing(&onlySecond), 1);
    EXPECT_EQ(w.CurrentBlock(), second);
    EXPECT_EQ(w.NextCrossing(&onlySecond), 0);
}

TEST(ContourWalker, ModeChoosesTheSideAlongACommonBoundary) {
    // Two blocks sharing the edge x = 2; a part running up along it.
    HandDoc hd({{0, 0, 0.5f, 0.5f, 4, 2}, {2, 0, 0.5f, 0.5f, 2, 2}});
    hd.SetField(Field);
    struct Row {
        const char* name;
        int mode;
        std::size_t block;
    };
    // Upwards, the first block lies on the left and the second on the right.
    const Row rows[] = {{"mode 3 takes the right", 3, 1}, {"mode 0 takes the left", 0, 0}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const WalkResult r = Walk(hd.Doc(), Segment(2.0f, 0.1f, 2.0f, 0.9f), row.mode);
        // The stretch from 0.1 to 0.9 must be covered once. If the pieces of both neighbours were
        // delivered, the sum would be 1.6.
        EXPECT_NEAR(r.covered, 0.8, 1e-6);
        for (const WalkPiece& p : r.pieces) {
            EXPECT_EQ(p.block, &hd.Doc().m_Blocks[row.block]);
        }
    }
}

TEST(ContourWalker, CrossNodeFindsTheSegmentCrossing) {
    HandDoc hd({{0, 0, 0.5f, 0.5f, 4, 2}});
    ShowDoc& doc = hd.Doc();
    doc.BuildBoundaryRing(doc.m_Blocks[0]);
    const HalfEdge& bottom = doc.m_Blocks[0].meshEdges[1].half[0];  // (0.5, 0) - (1, 0)
    CContourWalker w;
    w.Start(Segment(0.7f, 0.5f, 0.7f, -0.5f), doc, 3);
    FloatPoint q{};
    // The vertical line at x = 0.7 passes between the nodes at 0.5 and 1 and meets the bottom edge
    // at (0.7, 0).
    ASSERT_EQ(w.CrossNode(Segment(0.7f, 0.5f, 0.7f, -0.5f), bottom, &q), 1);
    EXPECT_NEAR(q.x, 0.7f, 1e-7);
    EXPECT_NEAR(q.y, 0.0f, 1e-7);
    // Ending a hair before the segment: its end counts.
    ASSERT_EQ(w.CrossNode(Segment(0.7f, 0.5f, 0.7f, 1e-6f), bottom, &q), 1);
    EXPECT_EQ(q.y, 1e-6f);
    EXPECT_EQ(w.CrossNode(Segment(0.7f, 0.5f, 0.7f, 0.2f), bottom, &q), 0);
    // A half circle of radius 0.25 about (0.75, 0), from its top to its bottom. Clockwise it
    // passes (1, 0), the end node of the mesh edge; counter-clockwise it would pass (0.5, 0). The
    // result therefore shows that the direction is respected.
    CLinePart arc = Segment(0.75f, 0.25f, 0.75f, -0.25f);
    arc.centre = {0.75f, 0.0f};
    arc.radius = 0.25f;
    arc.flags |= CLinePart::kClockwise;  // through (1, 0)
    ASSERT_EQ(w.CrossNode(arc, bottom, &q), 1);
    EXPECT_NEAR(q.x, 1.0f, 1e-6);
}

TEST(ContourWalker, EdgePartFollowsTheEdgeNodes) {
    HandDoc hd({{0, 0, 0.5f, 0.5f, 4, 2}});
    hd.SetField(Field);
    ShowDoc& doc = hd.Doc();
    EdgeTip* tip = &doc.m_Edges[1].tip[0];  // (0.5, 0) -> (1, 0)
    // kFree is left off and tip is set, so this part follows a model edge. The model edge consists
    // of one mesh edge here, hence the single piece, starting at a node and ending exactly at x =
    // 1.
    CLinePart part;
    part.tip = tip;
    part.start = {0.5f, 0.0f};
    part.end = {1.0f, 0.0f};
    const WalkResult r = Walk(doc, part, 3);
    ASSERT_EQ(r.pieces.size(), 1u);
    EXPECT_EQ(r.pieces[0].from.kind, 2);
    EXPECT_EQ(r.pieces[0].to.p.x, 1.0f);
    EXPECT_NEAR(r.covered, 0.5, 1e-6);
}

}  // namespace walker

// ---------------------------------------------------------------------------
// The walker on the solved coaxial example (arcs, many mesher blocks).

namespace coax_walk {

using namespace ShowSpace;

constexpr double kA = 0.01, kB = 0.02, kU = 100.0;
// The logarithmic law between two concentric cylinders: kU at radius kA and 0 at radius kB.
// Halfway, at 0.015, it gives 100 * ln(4/3) / ln 2, about 41.5. The radius must be positive.
double Potential(double r) { return kU * std::log(kB / r) / std::log(kB / kA); }

// Gives the tests the solved model through s_example. Each test first asserts Ok(), since a failed
// setup leaves nothing meaningful to walk, and prints the stored error in that case.
class CoaxWalker : public post_test::SolvedCoaxSuite {};

// Collects figures instead of checking them on the spot, so each test sets its own limits. gaps
// counts joints where parameter or point do not match exactly, and maxOutside is the worst
// distance of a sampled point from its triangle.
struct Chain {
    int pieces = 0;
    int crossings = 0;
    double covered = 0.0;
    double maxOutside = 0.0;
    int gaps = 0;
    int atNode = 0;
};

// Walks the part with mode 3 and measures how well the pieces fit together. r serves as a switch:
// a positive value turns on the comparison with the closed-form potential, and the number itself
// is not used for anything else.
Chain WalkChecked(ShowDoc& doc, const CLinePart& part, double r) {
    Chain c;
    CContourWalker w;
    w.Start(part, doc, 3);
    const double length = part.Length();
    bool havePrev = false;
    FloatPoint prevEnd{};
    double prevParam = 0.0;
    while (w.NextCrossing() != 0) {
        ++c.crossings;
        while (w.NextPiece() != 0) {
            const WalkPiece& p = w.Piece();
            ++c.pieces;
            c.covered += (p.to.param - p.from.param) * length;
            const FloatPoint mid = part.PointAt(0.5 * (p.from.param + p.to.param));
            for (const FloatPoint q : {p.from.p, p.to.p, mid}) {
                c.maxOutside = std::max(c.maxOutside, walker::OutsideBy(p.triangle, q));
            }
            // Unlike Walk above, this also compares the last piece of one crossing with the first
            // of the next. The mesher blocks touch, so passing from one to another may not lose or
            // repeat any part of the path.
            if (havePrev && (prevParam != p.from.param || !PointsEqual(prevEnd, p.from.p))) {
                ++c.gaps;
            }
            if (p.to.kind == 2) ++c.atNode;
            havePrev = true;
            prevEnd = p.to.p;
            prevParam = p.to.param;
            if (r > 0.0) {
                FieldPoint a, b;
                w.EvaluateEnds(a, b);
                // The true potential is curved while the values come from a mesh, so the match is
                // approximate. The bound of 1 is one per cent of the difference between the
                // conductors.
                EXPECT_NEAR(a.U, Potential(std::hypot(double(a.x), double(a.y))), 1.0);
                EXPECT_NEAR(b.U, Potential(std::hypot(double(b.x), double(b.y))), 1.0);
            }
        }
    }
    return c;
}

TEST_F(CoaxWalker, CircleOfTwoHalfArcsChainsThroughEveryBlock) {
    ASSERT_TRUE(s_example->Ok()) << s_example->Error();
    ShowDoc& doc = s_example->Doc();
    // Midway between the conductors, so both half circles run through the field region without
    // touching its boundaries.
    const float r = 0.015f;
    CContour contour(&doc);
    CBranch* b = contour.AddBranch();
    b->AddLinePart(r, 0, 0, nullptr, -r, 0, 0, nullptr, kPi);
    b->AddLinePart(-r, 0, 0, nullptr, r, 0, 0, nullptr, kPi);
    contour.Recompute();
    EXPECT_NEAR(contour.TotalArea(), kPi * r * r, 1e-12);
    double covered = 0.0;
    for (const CLinePart* p = b->first; p != nullptr; p = p->next) {
        SCOPED_TRACE(p == b->first ? "upper half" : "lower half");
        const Chain c = WalkChecked(doc, *p, r);
        // More than three crossings show that the path really changes blocks; within a single
        // block the check for missing joints would prove much less.
        EXPECT_GT(c.crossings, 3);
        EXPECT_EQ(c.gaps, 0);
        EXPECT_LE(c.maxOutside, 1e-9);
        covered += c.covered;
    }
    // The stretches covered by the two halves must add up to the full circumference, about 0.0942,
    // with an allowance of 1.5e-8.
    EXPECT_NEAR(covered, 2 * kPi * r, 1e-6 * r);
}

// Where an arc crosses a mesh edge or passes a node, the walk's parameter
// is the part's own: its length to the point over its whole length, bit
// for bit, and the point lies within the arc. Half circles both ways round
// (as a client draws a circle), quarter arcs, an arc whose start lies on
// the negative x axis (where the angles wrap) and three quarters of a turn.
TEST_F(CoaxWalker, ArcPiecesEndAtThePartsOwnParameters) {
    ASSERT_TRUE(s_example->Ok()) << s_example->Error();
    ShowDoc& doc = s_example->Doc();
    // Builds a free arc about the origin. The radius is worked out in double and rounded once, so
    // it is the float nearest to the start's distance from the centre. Both ends must lie on that
    // circle.
    const auto arc = [](FloatPoint from, FloatPoint to, bool clockwise) {
        CLinePart p;
        p.flags = CLinePart::kFree | (clockwise ? CLinePart::kClockwise : 0);
        p.start = from;
        p.end = to;
        p.centre = FloatPoint{0.0f, 0.0f};
        p.radius = float(std::hypot(double(from.x), double(from.y)));
        return p;
    };
    // q is r divided by the square root of 2, so (q, q) lies on the same circle at 45 degrees.
    const float r = 0.0123f, q = float(0.0123 / std::sqrt(2.0));
    struct Row {
        const char* name;
        CLinePart part;
    };
    const Row rows[] = {
        {"upper half, counter-clockwise", arc({r, 0}, {-r, 0}, false)},
        {"lower half, counter-clockwise", arc({-r, 0}, {r, 0}, false)},
        {"upper half, clockwise", arc({-r, 0}, {r, 0}, true)},
        {"lower half, clockwise", arc({r, 0}, {-r, 0}, true)},
        {"quarter across the y axis", arc({q, q}, {-q, q}, false)},
        {"from the negative x axis", arc({-r, 0}, {0, -r}, false)},
        {"three quarters of a turn", arc({q, q}, {q, -q}, false)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const CLinePart& part = row.part;
        // Taken from LengthTo, the function that also supplies the numerator below. Only then can
        // the quotient be compared bit for bit; a length obtained by another route could differ in
        // its last digit.
        const double length = part.LengthTo(part.end);
        ASSERT_GT(length, 0.0);
        CContourWalker w;
        w.Start(part, doc, 3);
        int checked = 0;
        while (w.NextCrossing() != 0) {
            while (w.NextPiece() != 0) {
                for (const WalkPosition* end : {&w.Piece().from, &w.Piece().to}) {
                    // Kinds 1 and 2 are the ends at a mesh edge or a node. Other ends are passed
                    // over, as this rule for the parameter is about mesh positions only.
                    if (end->kind != 1 && end->kind != 2) continue;
                    EXPECT_TRUE(IsWithinPart(part, end->p));
                    // At the part's own end the parameter has to be exactly 1, so that case is
                    // named and not left to a division.
                    const double expected =
                        PointsEqual(end->p, part.end) ? 1.0 : part.LengthTo(end->p) / length;
                    EXPECT_EQ(end->param, expected) << end->p.x << ", " << end->p.y;
                    ++checked;
                }
            }
        }
        // Guards against an empty success: if the walk returned few such ends, the exact
        // comparisons above would hardly have been tried.
        EXPECT_GT(checked, 20);
    }
}

// The mesh replaces each conductor's circle by chords. On the outer one the arc bulges out of the
// mesh, on the inner one into it. In both cases the walk must deliver the whole arc without a
// break, with piece ends that lie in their triangles.
TEST_F(CoaxWalker, ArcsOnTheCurvedBoundariesFollowTheirChords) {
    ASSERT_TRUE(s_example->Ok()) << s_example->Error();
    ShowDoc& doc = s_example->Doc();
    struct Row {
        const char* name;
        float r;
        double potential;
        double tolerance;
    };
    // The outer row is held to 1e-4, as its values are the boundary's own. The inner row allows 1,
    // because the field has already dropped a little where the arc runs off the chord.
    const Row rows[] = {{"outer conductor", 0.02f, 0.0, 1e-4},
                        {"inner conductor", 0.01f, 100.0, 1.0}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Counter-clockwise circle of two half arcs, one starting between
        // two boundary nodes.
        const float r = row.r;
        // An angle of 0.3 rad puts the start off the axes. The second half starts at the opposite
        // point, so the two close the circle.
        const float c = r * std::cos(0.3f), s = r * std::sin(0.3f);
        CContour contour(&doc);
        CBranch* b = contour.AddBranch();
        b->AddLinePart(c, s, 0, nullptr, -c, -s, 0, nullptr, kPi);
        b->AddLinePart(-c, -s, 0, nullptr, c, s, 0, nullptr, kPi);
        double covered = 0.0;
        for (const CLinePart* p = b->first; p != nullptr; p = p->next) {
            CContourWalker w;
            w.Start(*p, doc, 3);
            double reached = 0.0;
            while (w.NextCrossing() != 0) {
                while (w.NextPiece() != 0) {
                    const WalkPiece& piece = w.Piece();
                    // Each piece must start exactly where the last one stopped, beginning at 0,
                    // and the count carries on across blocks. Together with the check for 1.0
                    // after the loops this proves that the part is covered once from end to end.
                    EXPECT_EQ(piece.from.param, reached);
                    reached = piece.to.param;
                    covered += (piece.to.param - piece.from.param) * p->Length();
                    // Only the ends are tested against the triangle. A midpoint on the arc can lie
                    // outside the mesh along the outer conductor, so the check made in WalkChecked
                    // would not hold here.
                    EXPECT_LE(walker::OutsideBy(piece.triangle, piece.from.p), 1e-9);
                    EXPECT_LE(walker::OutsideBy(piece.triangle, piece.to.p), 1e-9);
                    // On the chords of the outer conductor the boundary
                    // value; where the arc bulges into the dielectric (inner
                    // conductor) the field's value there.
                    FieldPoint a, e;
                    w.EvaluateEnds(a, e);
                    EXPECT_NEAR(a.U, row.potential, row.tolerance);
                    EXPECT_NEAR(e.U, row.potential, row.tolerance);
                }
            }
            EXPECT_EQ(reached, 1.0);
        }
        EXPECT_NEAR(covered, 2 * kPi * r, 1e-6 * r);
    }
}

TEST_F(CoaxWalker, RadialLineThroughAMeshNode) {
    ASSERT_TRUE(s_example->Ok()) << s_example->Error();
    ShowDoc& doc = s_example->Doc();
    // An inner node of a solved block, and a line through it.
    const FieldPoint* node = nullptr;
    // Any inner node will do, so the first solved block that has one is taken. The ASSERT after
    // the loop protects the reads that follow if no block offers one.
    for (const PostBlock& b : doc.m_Blocks) {
        if (b.IsSolved() && !b.inner.empty()) {
            node = &b.inner.front();
            break;
        }
    }
    ASSERT_NE(node, nullptr);
    const float nx = node->x, ny = node->y;
    CLinePart part;
    part.flags = CLinePart::kFree;
    // The offsets are symmetric about the node, so the line passes through it, apart from float
    // rounding of the two ends. The walk has to settle on the node in spite of that rounding.
    part.start = {nx - 0.002f, ny - 0.0005f};
    part.end = {nx + 0.002f, ny + 0.0005f};
    // r = 0 switches off the potential check; this test is about the chain of pieces and the node.
    const Chain c = WalkChecked(doc, part, 0.0);
    EXPECT_EQ(c.gaps, 0);
    EXPECT_LE(c.maxOutside, 1e-9);
    EXPECT_NEAR(c.covered, part.Length(), 1e-9);
    // One piece ends exactly at the node.
    bool ended = false;
    // The part is walked a second time because Chain keeps counts only, and the question here is
    // which node a piece ended at. Coordinates are compared exactly, as a node's position is taken
    // over unchanged.
    CContourWalker w;
    w.Start(part, doc, 3);
    while (w.NextCrossing() != 0) {
        while (w.NextPiece() != 0) {
            if (w.Piece().to.kind == 2 && w.Piece().to.p.x == nx && w.Piece().to.p.y == ny)
                ended = true;
        }
    }
    EXPECT_TRUE(ended);
}

}  // namespace coax_walk

// ---------------------------------------------------------------------------
// Contours along model edges and around regions.

namespace edge_contours {

using namespace ShowSpace;

TEST(ContourRegion, HandBlockBoundaryIsOneCounterClockwiseBranch) {
    hand_mesh::HandDoc hd({{0, 0, 0.5f, 0.5f, 4, 2}});
    ShowDoc& doc = hd.Doc();
    CContour c(&doc);
    // The block measures 2 by 1 in cells of 0.5, so its outline has 4 + 2 + 4 + 2 = 12 edges and
    // length 6. The area is +2 because the region lies on the left of the walk.
    ASSERT_TRUE(c.BuildFromRegion(doc, doc.m_Blocks[0]));
    ASSERT_EQ(c.BranchCount(), 1);
    const CBranch* b = c.GetFirstBranch();
    EXPECT_TRUE(b->IsClosed());
    EXPECT_EQ(b->PartCount(), 12);
    EXPECT_DOUBLE_EQ(b->area, 2.0);
    EXPECT_DOUBLE_EQ(c.TotalLength(), 6.0);
    EXPECT_EQ(c.EditState(), CContour::kEditRegion);
    // Every part follows an edge and marks it.
    for (const CLinePart* p = b->first; p != nullptr; p = p->next) {
        EXPECT_FALSE(p->IsFree());
        ASSERT_NE(p->tip, nullptr);
        EXPECT_NE(p->tip->edge->flags & kEdgeInContour, 0);
    }
    // A locked contour is not replaced.
    c.Locker().Lock();
    // BuildFromRegion reports the refusal by returning false, so callers have to look at the
    // result.
    EXPECT_FALSE(c.BuildFromRegion(doc, doc.m_Blocks[0]));
    c.Locker().Unlock();
}

TEST(ContourRegion, AppendEdgeAndCanAppend) {
    hand_mesh::HandDoc hd({{0, 0, 0.5f, 0.5f, 4, 2}});
    ShowDoc& doc = hd.Doc();
    CContour c(&doc);
    CBranch* b = c.AddBranch();
    ASSERT_NE(b->AppendEdge(doc.m_Edges[1]), nullptr);  // (0.5, 0) -> (1, 0)
    EXPECT_EQ(b->first->start.x, 0.5f);
    EXPECT_NE(b->first->flags & CLinePart::kStepStart, 0u);
    // Edge 2 continues at (1, 0); edge 0 touches only the first point, so
    // the branch turns round for it; edge 5 touches neither end.
    EXPECT_TRUE(c.CanAppendEdge(doc.m_Edges[2]));
    EXPECT_FALSE(c.CanAppendEdge(doc.m_Edges[5]));
    EXPECT_TRUE(c.CanAppendEdge(doc.m_Edges[0]));
    EXPECT_EQ(b->first->start.x, 1.0f);  // reversed
    // After the reversal the branch ends at (0.5, 0), from where edge 0 leads on to the origin.
    // Edge 5 still fits nowhere: AppendEdge returns null and adds nothing, so the length stays 0.5
    // + 0.5 = 1.
    ASSERT_NE(b->AppendEdge(doc.m_Edges[0]), nullptr);
    EXPECT_EQ(b->GetLastPart()->end.x, 0.0f);
    EXPECT_EQ(b->AppendEdge(doc.m_Edges[5]), nullptr);
    EXPECT_NEAR(c.TotalLength(), 1.0, 1e-7);
    // The branch walks edge 0 from (0.5, 0) back to (0, 0), which is the direction of tip[1]. Edge
    // 3 is in no part and has to be reported as unused.
    EXPECT_TRUE(EdgeUsedByContour(*b, doc.m_Edges[0].tip[1]));
    EXPECT_FALSE(EdgeUsedByContour(*b, doc.m_Edges[3].tip[0]));
    // Sets the marks on the document's edges from the contour, so that used and unused edges can
    // be told apart without searching the branches.
    MarkContourEdges(doc, c);
    EXPECT_NE(doc.m_Edges[1].flags & kEdgeInContour, 0);
    EXPECT_EQ(doc.m_Edges[3].flags & kEdgeInContour, 0);
}

class CoaxContours : public post_test::SolvedCoaxSuite {};

// The ring has an outer loop running counter-clockwise and an inner one running clockwise, so the
// region is on the left of both. The signed areas 4e-4 pi and -1e-4 pi add up to the ring's 3e-4
// pi, and the lengths to 2 pi * (0.02 + 0.01). Matching to 1e-10 means that the parts remain true
// arcs rather than the chords of the mesh.
TEST_F(CoaxContours, RegionOfTheAnnulusHasTwoLoopsAndItsExactArea) {
    ASSERT_TRUE(s_example->Ok()) << s_example->Error();
    ShowDoc& doc = s_example->Doc();
    PostBlock* piece = nullptr;
    for (PostBlock& b : doc.m_Blocks) {
        if (b.IsSolved()) {
            piece = &b;
            break;
        }
    }
    ASSERT_NE(piece, nullptr);
    CContour c(&doc);
    ASSERT_TRUE(c.BuildFromRegion(doc, *piece));
    // This has to stop the test when it fails: the array below has room for two branches, and the
    // loop writes one entry for each.
    ASSERT_EQ(c.BranchCount(), 2);
    double areas[2];
    int i = 0;
    c.ForEachBranch([&](CBranch* b) {
        EXPECT_TRUE(b->IsClosed());
        areas[i++] = b->area;
    });
    // Sorted because the order of the two loops is not part of what is tested; the negative inner
    // area then comes first.
    std::sort(areas, areas + 2);
    EXPECT_NEAR(areas[0], -kPi * 1e-4, 1e-10);
    EXPECT_NEAR(areas[1], kPi * 4e-4, 1e-10);
    EXPECT_NEAR(c.TotalArea(), kPi * 3e-4, 1e-10);
    EXPECT_NEAR(c.TotalLength(), 2 * kPi * 0.03, 1e-7);
}

TEST_F(CoaxContours, EnclosedBlocksOfAnEdgeLoopAndOfAFreeCircle) {
    ASSERT_TRUE(s_example->Ok()) << s_example->Error();
    ShowDoc& doc = s_example->Doc();
    // The inner conductor's circle as edge parts, counter-clockwise: the
    // flood stays inside it (the conductor block), the annulus is not
    // reached.
    CContour loop(&doc);
    CBranch* b = loop.AddBranch();
    // AppendEdge may add a whole run of edges in one step, so each edge is first checked against
    // what the branch already holds. CanAppendEdge may also turn the branch round, so its final
    // direction is not known in advance.
    for (PostEdge& e : doc.m_Edges) {
        if (std::fabs(e.radius - 0.01f) < 1e-6f && !EdgeUsedByContour(*b, e.tip[0]) &&
            loop.CanAppendEdge(e)) {
            b->AppendEdge(e);
        }
    }
    ASSERT_TRUE(b->IsClosed());
    // A negative area means that the loop came out clockwise. It is turned so that the inside lies
    // on its left before the enclosed blocks are marked.
    if (b->area < 0.0) loop.ReverseBranch(b);
    MarkEnclosedBlocks(doc, loop);
    int enclosedSolved = 0, enclosedUnsolved = 0;
    for (const PostBlock& blk : doc.m_Blocks) {
        if ((blk.flags & kBlockEnclosed) == 0) continue;
        (blk.IsSolved() ? enclosedSolved : enclosedUnsolved) += 1;
    }
    EXPECT_EQ(enclosedSolved, 0);
    // Exactly one unsolved block, the conductor itself, and no solved one: the marking must not
    // cross the loop into the dielectric.
    EXPECT_EQ(enclosedUnsolved, 1);
    // A free circle in the dielectric: every block it passes is marked.
    CContour circle(&doc);
    CBranch* c = circle.AddBranch();
    // A free contour has no model edges to bound a region, so this case is judged by the blocks
    // that the walk passes.
    c->AddLinePart(0.015f, 0, 0, nullptr, -0.015f, 0, 0, nullptr, kPi);
    c->AddLinePart(-0.015f, 0, 0, nullptr, 0.015f, 0, 0, nullptr, kPi);
    circle.Recompute();
    MarkEnclosedBlocks(doc, circle);
    int walked = 0;
    for (const PostBlock& blk : doc.m_Blocks) {
        // Walking takes place in solved blocks only, so a mark on an unsolved block would be
        // wrong. More than three must be marked, since the circle crosses the ring's subdivision
        // all the way round.
        if ((blk.flags & kBlockWalked) != 0) {
            EXPECT_TRUE(blk.IsSolved());
            ++walked;
        }
    }
    EXPECT_GT(walked, 3);
}

TEST_F(CoaxContours, AppendEdgeFollowsTheSplitCircle) {
    ASSERT_TRUE(s_example->Ok()) << s_example->Error();
    ShowDoc& doc = s_example->Doc();
    // An arc of the outer circle.
    PostEdge* arc = nullptr;
    // The first piece found will do, whichever half it belongs to, because the step is expected to
    // spread over the whole half arc.
    for (PostEdge& e : doc.m_Edges) {
        if (std::fabs(e.radius - 0.02f) < 1e-6f) {
            arc = &e;
            break;
        }
    }
    ASSERT_NE(arc, nullptr);
    CContour c(&doc);
    CBranch* b = c.AddBranch();
    // One call for one edge, yet the branch receives several parts: their length together is half
    // the circumference, pi * 0.02, or about 0.0628.
    ASSERT_NE(b->AppendEdge(*arc), nullptr);
    // The model's circle is two half arcs, each split by vertices of the
    // mesher: one step runs along a whole half.
    EXPECT_FALSE(b->IsClosed());
    EXPECT_GT(b->PartCount(), 2);
    EXPECT_NEAR(b->length, kPi * 0.02, 1e-7);
    // The other half closes the circle.
    PostEdge* next = nullptr;
    // The edge must be unused as well as appendable, or the search could return a piece of the
    // half that is already in the branch.
    for (PostEdge& e : doc.m_Edges) {
        if (std::fabs(e.radius - 0.02f) < 1e-6f && !EdgeUsedByContour(*b, e.tip[0]) &&
            c.CanAppendEdge(e)) {
            next = &e;
            break;
        }
    }
    ASSERT_NE(next, nullptr);
    ASSERT_NE(b->AppendEdge(*next), nullptr);
    EXPECT_TRUE(b->IsClosed());
    // The absolute value is taken because the direction round the circle depends on which edge was
    // found first.
    EXPECT_NEAR(std::fabs(b->area), kPi * 4e-4, 1e-10);
    EXPECT_NEAR(b->length, 2 * kPi * 0.02, 1e-7);
    // Trimming removes the last step, then the first.
    c.TrimBranch(b);
    EXPECT_NEAR(c.TotalLength(), kPi * 0.02, 1e-7);
    c.TrimBranch(b);
    EXPECT_EQ(c.BranchCount(), 0);
}

TEST_F(CoaxContours, AppendEdgeLeavesAlongTheGivenTip) {
    ASSERT_TRUE(s_example->Ok()) << s_example->Error();
    ShowDoc& doc = s_example->Doc();
    // The last mesh piece of a half arc of the outer circle: its end is a
    // model vertex, its start splits the arc.
    PostEdge* last = nullptr;
    for (PostEdge& e : doc.m_Edges) {
        // kFileFlag tells the two sorts of vertex apart: clear on a vertex of the model and set on
        // one that merely splits the arc. The null checks come first because a closed edge or one
        // without vertices has no flags to read.
        if (std::fabs(e.radius - 0.02f) < 1e-6f && e.EndVertex() != nullptr &&
            (e.EndVertex()->flags & PostVertex::kFileFlag) == 0 && e.StartVertex() != nullptr &&
            (e.StartVertex()->flags & PostVertex::kFileFlag) != 0) {
            last = &e;
            break;
        }
    }
    ASSERT_NE(last, nullptr);
    // Left from the model vertex, the step runs the whole half arc back.
    CContour c(&doc);
    CBranch* b = c.AddBranch();
    // tip[1] starts at the edge's end, so the branch leaves from the model vertex. The vertices on
    // the way only split the arc, so the step runs through them until it has covered pi * 0.02.
    ASSERT_NE(b->AppendEdge(*last, &last->tip[1]), nullptr);
    EXPECT_EQ(b->first->startRef, last->EndVertex());
    EXPECT_NEAR(b->length, kPi * 0.02, 1e-7);
    EXPECT_GT(b->PartCount(), 2);
    // Without a tip the edge is walked its own way: one piece into the
    // model vertex, where the step ends.
    CContour own(&doc);
    CBranch* o = own.AddBranch();
    // The same edge taken in its own direction reaches the model vertex after one piece. Which tip
    // is given thus decides how far the step extends, as well as its direction.
    ASSERT_NE(o->AppendEdge(*last), nullptr);
    EXPECT_EQ(o->PartCount(), 1);
    EXPECT_EQ(o->first->startRef, last->StartVertex());
}

TEST(ContourDrawing, ArcPolylineStepsAndEnds) {
    // A half turn of pi divided by the step 0.0995 is 31.6, rounded up to 32 steps and so 33
    // points, both ends included. Rounding up keeps the actual step no larger than the limit.
    const auto pts = ArcPolyline({1, 0}, {-1, 0}, {0, 0}, false, 50.0);
    // Step 1 / sqrt(2 * 1 * 50 + 1) ~ 0.0995: a half turn in 32 steps.
    EXPECT_EQ(pts.size(), 33u);
    // The last point must equal the given end exactly, so that pieces drawn one after another meet
    // without a visible break.
    EXPECT_EQ(pts.back().x, -1.0f);
    for (const FloatPoint& p : pts) {
        EXPECT_NEAR(std::hypot(p.x, p.y), 1.0, 1e-6);
    }
    EXPECT_GT(pts[1].y, 0.0f);
    const auto cw = ArcPolyline({1, 0}, {-1, 0}, {0, 0}, true, 50.0);
    EXPECT_LT(cw[1].y, 0.0f);
    // Equal ends stand for a full turn. With 0 as the last argument the step formula gives 1 /
    // sqrt(1) = 1 rad, and 2 pi of that needs 7 steps, hence 8 points.
    const auto full = ArcPolyline({1, 0}, {1, 0}, {0, 0}, false, 0.0);
    EXPECT_EQ(full.size(), 8u);  // step 1 rad: 2 pi in 7 steps
}

TEST(ContourNormals, EndNormalsBendAtGentleCorners) {
    CContour c;
    CBranch* b = c.AddBranch();
    // A gentle corner (about 11 degrees) then a right angle.
    b->AddLinePart(0, 0, 0, nullptr, 1, 0, 0, nullptr, 0);
    b->AddLinePart(1, 0, 0, nullptr, 2, 0.2f, 0, nullptr, 0);
    b->AddLinePart(2, 0.2f, 0, nullptr, 2, 1.2f, 0, nullptr, 0);
    const CLinePart* p0 = b->first;
    const CLinePart* p1 = p0->next;
    // The two normals at this corner are (0, -1) and about (0.196, -0.981). Their mean, scaled to
    // length 1, is about (0.098, -0.995), so x becomes positive. The second part has to return the
    // same vector at the shared point, which lets normals pass the corner without a jump.
    const FloatPoint mean = p0->NormalAt({1, 0});
    EXPECT_NEAR(std::hypot(mean.x, mean.y), 1.0, 1e-6);
    EXPECT_GT(mean.x, 0.0f);  // bent towards the second part's normal
    EXPECT_NEAR(mean.x, p1->NormalAt({1, 0}).x, 1e-7);
    // The right angle keeps each part's own normal.
    const FloatPoint own = p1->NormalAt({2, 0.2f});
    const FloatPoint expected = UnitVector(FloatPoint{0.2f, -1.0f});
    EXPECT_NEAR(own.x, expected.x, 1e-6);
    EXPECT_NEAR(own.y, expected.y, 1e-6);
    // Away from the ends: the part's own normal.
    EXPECT_NEAR(p0->NormalAt({0.5f, 0}).y, -1.0, 1e-7);
}

}  // namespace edge_contours

namespace region_beside_contour {

using namespace ShowSpace;

// Two unit squares side by side, A = [0, 1]² and B = [1, 2] x [0, 1],
// sharing the edge from (1, 0) to (1, 1); only the model's topology (no
// mesh). Each edge's first tip has the block on its left; vertex rings run
// clockwise. The edges are stored in a chosen order, which decides where
// the region builder starts a loop.
enum Edge { kBottomA, kBottomB, kRight, kTopB, kTopA, kLeftA, kMid, kEdgeCount };

// Builds the model by hand in stages that depend on one another: vertices, edges with their tips,
// the ring round each vertex, and last the rings round the blocks, which are read off the vertex
// rings. Everything is linked by pointers into the document's vectors, so these must not be
// resized after construction.
class TwoSquares {
  public:
    explicit TwoSquares(const std::vector<int>& order) {
        doc = std::make_unique<ShowDoc>();
        doc->m_bAutoDelete = false;
        const float xy[6][2] = {{0, 0}, {1, 0}, {2, 0}, {2, 1}, {1, 1}, {0, 1}};
        struct Def {
            // The six outer edges run counter-clockwise with their block on the left and nothing
            // on the right. The middle edge goes up from vertex 1 to vertex 4, so A is on its left
            // and B on its right.
            int a, b, left, right;  // vertices; blocks (0 A, 1 B, -1 none)
        } defs[kEdgeCount] = {{0, 1, 0, -1}, {1, 2, 1, -1}, {2, 3, 1, -1}, {3, 4, 1, -1},
                              {4, 5, 0, -1}, {5, 0, 0, -1}, {1, 4, 0, 1}};
        // The vectors get their full size before any address is taken, because growing them later
        // would invalidate the pointers stored in tips and rings.
        doc->m_Vertices = std::vector<PostVertex>(6);
        doc->m_Edges = std::vector<PostEdge>(kEdgeCount);
        doc->m_Blocks = std::vector<PostBlock>(2);
        doc->m_nVertices = 6;
        doc->m_nEdges = kEdgeCount;
        doc->m_nBlocks = 2;
        for (int i = 0; i < 6; ++i) {
            PostVertex& v = doc->m_Vertices[static_cast<std::size_t>(i)];
            v.point.x = xy[i][0];
            v.point.y = xy[i][1];
            v.flags = PostVertex::kSolved;
        }
        // Turns the -1 of the table into a null block, which marks the outside of the model.
        const auto block = [&](int i) {
            return i < 0 ? nullptr : &doc->m_Blocks[static_cast<std::size_t>(i)];
        };
        for (int slot = 0; slot < kEdgeCount; ++slot) {
            // order[slot] says which named edge is stored at a slot, and position is the inverse,
            // used by E(). With the middle edge first in the order, position[kMid] is 0 and
            // E(kMid) returns the first stored edge.
            const Def& d = defs[order[static_cast<std::size_t>(slot)]];
            position[static_cast<std::size_t>(order[static_cast<std::size_t>(slot)])] = slot;
            PostEdge& e = doc->m_Edges[static_cast<std::size_t>(slot)];
            e.flags = PostEdge::kSolved;
            e.count = 0;
            e.tip[0].vertex = &doc->m_Vertices[static_cast<std::size_t>(d.a)];
            e.tip[1].vertex = &doc->m_Vertices[static_cast<std::size_t>(d.b)];
            e.tip[0].block = block(d.left);
            e.tip[1].block = block(d.right);
        }
        // Clockwise rings: the tips leaving each vertex by falling angle.
        for (PostVertex& v : doc->m_Vertices) {
            // Sorting by falling angle gives the clockwise order. At vertex 1 the tips lead to (0,
            // 0) at pi, to (1, 1) at pi/2 and to (2, 0) at 0, so the ring runs bottom A, middle,
            // bottom B and back to bottom A.
            std::vector<std::pair<double, EdgeTip*>> tips;
            for (PostEdge& e : doc->m_Edges) {
                for (EdgeTip& t : e.tip) {
                    if (t.vertex != &v) continue;
                    const PostVertex* far = t.Twin()->vertex;
                    tips.push_back({std::atan2(double(far->point.y) - v.point.y,
                                               double(far->point.x) - v.point.x),
                                    &t});
                }
            }
            std::sort(tips.begin(), tips.end(),
                      [](const auto& l, const auto& r) { return l.first > r.first; });
            for (std::size_t k = 0; k < tips.size(); ++k)
                tips[k].second->next = tips[(k + 1) % tips.size()].second;
            // Taking the front is allowed because each vertex of this model has at least two tips.
            // Any member would do as the entry to a ring.
            v.ring = tips.front().second;
        }
        // A separate pass, since it reads next at the far end of each edge and so needs the rings
        // of both vertices finished. For bottom A the twin leaves vertex 1 towards (0, 0); the
        // next tip clockwise is the middle edge going up, which is the next side of A.
        for (PostEdge& e : doc->m_Edges) {
            for (EdgeTip& t : e.tip) {
                t.blockNext = t.Twin()->next;
                // A block's ring begins at the first stored tip that has the block on its left.
                // This is where the order given to the constructor takes effect: it picks the side
                // at which the builder enters the loop.
                if (t.block != nullptr && t.block->ring == nullptr) t.block->ring = &t;
            }
        }
        for (PostBlock& b : doc->m_Blocks) b.flags = PostBlock::kSolved;
    }

    ShowDoc& Doc() { return *doc; }
    // Looks an edge up by name whatever order it was stored in, so the tests can describe contours
    // without knowing the slots.
    PostEdge& E(Edge which) {
        return doc->m_Edges[static_cast<std::size_t>(position[static_cast<std::size_t>(which)])];
    }
    PostBlock& A() { return doc->m_Blocks[0]; }
    PostBlock& B() { return doc->m_Blocks[1]; }

  private:
    std::unique_ptr<ShowDoc> doc;
    // Parentheses, not braces: kEdgeCount zeros are wanted, whereas a braced list would make a
    // vector of two elements. The size has to be there before the constructor body writes to it.
    std::vector<int> position = std::vector<int>(kEdgeCount, 0);
};

// What the contour holds before the region is taken: nothing, the outline of A, the outline of
// both squares appended edge by edge, or the bottom edge of B alone as an open branch.
enum Earlier { kNone, kRegionA, kOuterLoop, kOpenBottomB };

// Taking a region next to or inside a closed contour cancels the edges they share. A and B have 4
// edges each and share one, so 4 + 4 - 2 = 6 remain, round an area of 2. Taking B out of the
// outline of both leaves the 4 edges of A. The open bottom edge of B is instead kept and completed
// to B's full loop.
TEST(ContourRegionBeside, TrimsReversesAndJoins) {
    // Four storage orders of the same seven edges. The loop of B starts at its bottom, right,
    // middle or top edge in turn, so the shared edge falls last, inside, first or just before the
    // start of the loop.
    const std::vector<int> canonical{kBottomA, kBottomB, kRight, kTopB, kTopA, kLeftA, kMid};
    const std::vector<int> rightFirst{kRight, kBottomA, kBottomB, kTopB, kTopA, kLeftA, kMid};
    const std::vector<int> midFirst{kMid, kBottomA, kBottomB, kRight, kTopB, kTopA, kLeftA};
    const std::vector<int> topBFirst{kTopB, kMid, kBottomA, kBottomB, kRight, kTopA, kLeftA};
    struct Row {
        const char* name;
        Earlier earlier;
        std::vector<int> order;
        bool clickA;  // else B
        int branches;
        int closed;
        double length;
        double area;
        // The open branch, when there is one: its part count and ends.
        int openParts;
        Pt openStart, openEnd;
    } rows[] = {
        {"empty contour: the loop of B", kNone, canonical, false, 1, 1, 4.0, 1.0, 0, {}, {}},
        // B beside the block contour of A: the shared edge leaves both loops
        // and the contour runs once around the union, whichever edge the
        // builder starts from.
        {"beside A, B's loop starting at the shared edge's end",
         kRegionA,
         canonical,
         false,
         1,
         1,
         6.0,
         2.0,
         0,
         {},
         {}},
        {"beside A, B's loop cut in the middle",
         kRegionA,
         rightFirst,
         false,
         1,
         1,
         6.0,
         2.0,
         0,
         {},
         {}},
        {"beside A, B's loop starting at the shared edge",
         kRegionA,
         midFirst,
         false,
         1,
         1,
         6.0,
         2.0,
         0,
         {},
         {}},
        {"beside A, B's loop starting after the shared edge",
         kRegionA,
         topBFirst,
         false,
         1,
         1,
         6.0,
         2.0,
         0,
         {},
         {}},
        // Taking a region again takes it out: the undo of a region step.
        {"the same region again takes it out",
         kRegionA,
         canonical,
         true,
         0,
         0,
         0.0,
         0.0,
         0,
         {},
         {}},
        {"inside the earlier loop: B taken out leaves A",
         kOuterLoop,
         canonical,
         false,
         1,
         1,
         4.0,
         1.0,
         0,
         {},
         {}},
        {"an open earlier piece completed into a loop",
         kOpenBottomB,
         canonical,
         false,
         1,
         1,
         4.0,
         1.0,
         0,
         {},
         {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A fresh model for each row, as the marks on the edges belong to the document and would
        // carry over.
        TwoSquares sq(row.order);
        ShowDoc& doc = sq.Doc();
        CContour c(&doc);
        switch (row.earlier) {
            case kNone:
                break;
            case kRegionA:
                // ASSERTs throughout the setup: if the starting contour is wrong, the figures
                // after the region step say nothing about that step.
                ASSERT_TRUE(c.BuildFromRegion(doc, sq.A()));
                ASSERT_EQ(c.BranchCount(), 1);
                ASSERT_DOUBLE_EQ(c.TotalArea(), 1.0);
                break;
            case kOuterLoop: {
                CBranch* b = c.AddBranch();
                // Listed in walking order round the outline, because each edge has to continue
                // from the end of the one before. The lookup by name keeps this independent of the
                // storage order.
                for (Edge e : {kBottomA, kBottomB, kRight, kTopB, kTopA, kLeftA})
                    ASSERT_NE(b->AppendEdge(sq.E(e)), nullptr);
                ASSERT_TRUE(b->IsClosed());
                ASSERT_DOUBLE_EQ(c.TotalArea(), 2.0);
                break;
            }
            case kOpenBottomB:
                ASSERT_NE(c.AddBranch()->AppendEdge(sq.E(kBottomB)), nullptr);
                break;
        }
        ASSERT_TRUE(c.BuildFromRegion(doc, row.clickA ? sq.A() : sq.B()));
        EXPECT_EQ(c.BranchCount(), row.branches);
        // Each model edge is one unit long, so the length is also the number of edges in the
        // contour.
        EXPECT_NEAR(c.TotalLength(), row.length, 1e-12);
        EXPECT_NEAR(c.TotalArea(), row.area, 1e-12);
        int closed = 0;
        c.ForEachBranch([&](CBranch* b) {
            if (b->IsClosed()) {
                ++closed;
                // A closed branch is one loop: its parts chain end to end.
                for (const CLinePart* p = b->first; p->next != nullptr; p = p->next)
                    EXPECT_TRUE(PointsEqual(p->end, p->next->start));
                // Leaves the callback for this branch only; the remaining checks apply to open
                // branches.
                return;
            }
            EXPECT_EQ(b->PartCount(), row.openParts);
            EXPECT_EQ(b->first->start.x, row.openStart.x);
            EXPECT_EQ(b->first->start.y, row.openStart.y);
            EXPECT_EQ(b->GetLastPart()->end.x, row.openEnd.x);
            EXPECT_EQ(b->GetLastPart()->end.y, row.openEnd.y);
            EXPECT_NEAR(b->length, double(row.openParts), 1e-12);
        });
        EXPECT_EQ(closed, row.closed);
        // The in-contour marks are exactly the edges of the contour's parts.
        std::vector<const PostEdge*> used;
        c.ForEachBranch([&](CBranch* b) {
            for (const CLinePart* p = b->first; p != nullptr; p = p->next)
                used.push_back(p->tip->edge);
        });
        for (const PostEdge& e : doc.m_Edges) {
            const bool inContour = std::find(used.begin(), used.end(), &e) != used.end();
            // Compared for every edge in both directions: a cancelled edge must have lost its
            // mark, just as a newly added one must have gained it.
            EXPECT_EQ((e.flags & kEdgeInContour) != 0, inContour);
        }
        // Taking the same region once more restores a block contour as it
        // was (the undo of the step).
        if (row.earlier == kRegionA || row.earlier == kOuterLoop) {
            ASSERT_TRUE(c.BuildFromRegion(doc, row.clickA ? sq.A() : sq.B()));
            const bool wasA = row.earlier == kRegionA;
            EXPECT_EQ(c.BranchCount(), 1);
            EXPECT_NEAR(c.TotalLength(), wasA ? 4.0 : 6.0, 1e-12);
            EXPECT_NEAR(c.TotalArea(), wasA ? 1.0 : 2.0, 1e-12);
        }
    }
}

TEST(ContourRegionBeside, LockedContourIsLeftAlone) {
    TwoSquares sq({kBottomA, kBottomB, kRight, kTopB, kTopA, kLeftA, kMid});
    CContour c(&sq.Doc());
    ASSERT_TRUE(c.BuildFromRegion(sq.Doc(), sq.A()));
    c.Locker().Lock();
    // Without the lock this call would extend the contour round both squares to length 6. It must
    // return false and leave the outline of A as it was, one branch of length 4.
    EXPECT_FALSE(c.BuildFromRegion(sq.Doc(), sq.B()));
    EXPECT_EQ(c.BranchCount(), 1);
    EXPECT_DOUBLE_EQ(c.TotalLength(), 4.0);
    c.Locker().Unlock();
}

}  // namespace region_beside_contour
