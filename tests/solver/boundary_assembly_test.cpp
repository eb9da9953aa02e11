// Boundary and source terms of model edges and vertices, checked against hand
// values and independent integrals.

#include "solver/boundary_assembly.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <vector>

#include "solver/element_assembly.h"
#include "solver/solver.h"
#include "tests/solver/assembly_fixture.h"

namespace {

using namespace SolverSpace;
namespace BT = SolverSpace::BoundaryTerms;

// Gauss-Legendre, 5 points on [0, 1]: exact for polynomials of degree 9.
double Integrate(const std::function<double(double)>& f) {
    // The tabulated points lie on [-1, 1] and their weights add up to 2. Each point is therefore
    // mapped by (x + 1) / 2 and the sum is halved at the end: f = 1 gives 2 / 2 = 1, and the
    // middle point x = 0 is evaluated at 0.5. The two arrays are paired by index, so they must
    // keep the same order.
    static const double x[5] = {-0.9061798459386640, -0.5384693101056831, 0.0, 0.5384693101056831,
                                0.9061798459386640};
    static const double w[5] = {0.2369268850561891, 0.4786286704993665, 0.5688888888888889,
                                0.4786286704993665, 0.2369268850561891};
    double sum = 0.0;
    for (int i = 0; i < 5; ++i) sum += w[i] * f((x[i] + 1.0) / 2.0);
    return sum / 2.0;
}

// The arguments are the segment length, the source value at its two ends, the radii of the two
// ends and a switch for radius weighting. The radii are passed as zero where the switch is off.
// The shares are compared with quadratures of v times the linear shape functions 1 - t and t.
TEST(BoundaryTermsTest, SurfaceSourceShares) {
    // Constant v over length l: v l / 2 at each end.
    auto c = BT::SurfaceSourceShares(2.0, 3.0, 3.0, 0.0, 0.0, false);
    EXPECT_DOUBLE_EQ(c.first, 3.0);
    EXPECT_DOUBLE_EQ(c.second, 3.0);
    // Linear v: the integrals of v N over the segment.
    const double l = 1.5, v0 = 2.0, v1 = -1.0;
    // With these numbers the first share is l (2 v0 + v1) / 6 = 0.75 and the second is l (v0 + 2
    // v1) / 6 = 0. The second expectation is thus a comparison near zero, which is why the
    // tolerance is absolute and not relative.
    auto s = BT::SurfaceSourceShares(l, v0, v1, 0.0, 0.0, false);
    EXPECT_NEAR(s.first, l * Integrate([&](double t) { return (v0 + (v1 - v0) * t) * (1 - t); }),
                1e-12);
    EXPECT_NEAR(s.second, l * Integrate([&](double t) { return (v0 + (v1 - v0) * t) * t; }), 1e-12);
    // Axisymmetric, constant v: the integrals of v r N with r linear.
    const double r0 = 0.5, r1 = 2.0;
    // The shares work out as l v (2 r0 + r1) / 6 = 3 and l v (r0 + 2 r1) / 6 = 4.5. Their sum,
    // 7.5, is the length times v times the mean radius 1.25, so no factor 2 pi is included in the
    // weighting.
    auto a = BT::SurfaceSourceShares(l, 4.0, 4.0, r0, r1, true);
    EXPECT_NEAR(a.first,
                l * Integrate([&](double t) { return 4.0 * (r0 + (r1 - r0) * t) * (1 - t); }),
                1e-12);
    EXPECT_NEAR(a.second, l * Integrate([&](double t) { return 4.0 * (r0 + (r1 - r0) * t) * t; }),
                1e-12);
}

TEST(BoundaryTermsTest, ConvectionTerms) {
    // Mass of the segment times alpha: D alpha / 3 and D alpha / 6; right
    // side D alpha T0 / 2.
    const auto t = BT::Convection(3.0, 2.0, 40.0);
    // Two ends with diagonal 2 and coupling 1 add up to 6 = D alpha, the whole of the segment's
    // convection.
    EXPECT_DOUBLE_EQ(t.diagonal, 2.0);
    EXPECT_DOUBLE_EQ(t.coupling, 1.0);
    EXPECT_DOUBLE_EQ(t.rightSide, 3.0 * 2.0 * 40.0 / 2.0);
    // Residual form: nothing when both ends sit at the ambient value.
    const auto r0 = BT::ConvectionResidual(3.0, 2.0, 40.0, 40.0, 40.0);
    EXPECT_DOUBLE_EQ(r0.first, 0.0);
    EXPECT_DOUBLE_EQ(r0.second, 0.0);
    // Otherwise the integral of alpha (T0 - T) N with T linear.
    const auto r = BT::ConvectionResidual(3.0, 2.0, 40.0, 10.0, 70.0);
    EXPECT_NEAR(
        r.first,
        3.0 * Integrate([](double s) { return 2.0 * (40.0 - (10.0 + 60.0 * s)) * (1 - s); }), 1e-9);
    EXPECT_NEAR(r.second,
                3.0 * Integrate([](double s) { return 2.0 * (40.0 - (10.0 + 60.0 * s)) * s; }),
                1e-9);
}

TEST(BoundaryTermsTest, RadiationTermsAreTheExactIntegrals) {
    // q and r are the temperatures at the first and second end of the segment, and tr is the
    // temperature it radiates against.
    struct Row {
        const char* name;
        double q, r, tr;
    };
    const Row rows[] = {{"hot first end", 900.0, 400.0, 300.0},
                        {"equal ends", 500.0, 500.0, 1200.0},
                        {"cold", 10.0, 20.0, 0.0}};
    const double d = 0.7, beta = 5.6703e-8 * 0.8;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const auto t = BT::Radiation(d, beta, row.tr, row.q, row.r);
        // The end temperatures are parameters, not taken from the row, so that the difference
        // quotients below can shift one end at a time. The integrand is a fourth power of a linear
        // function times a linear shape function, degree 5 in s, so the five-point rule has no
        // error here beyond rounding.
        const auto rhs = [&](double q, double r, int end) {
            return d * Integrate([&](double s) {
                       const double temp = q + (r - q) * s;
                       return beta * (std::pow(row.tr, 4) - std::pow(temp, 4)) *
                              (end == 0 ? 1 - s : s);
                   });
        };
        // The terms differ by many orders of magnitude between the rows, so the tolerance is
        // scaled by the size of the first end's right side. The small addend keeps the scale above
        // zero even if that integral vanished.
        const double scale = std::abs(rhs(row.q, row.r, 0)) + 1e-12;
        EXPECT_NEAR(t.rightSideFirst, rhs(row.q, row.r, 0), 1e-10 * scale);
        EXPECT_NEAR(t.rightSideSecond, rhs(row.q, row.r, 1), 1e-10 * scale);
        // The matrix entries are minus the derivatives of the right sides.
        const double h = 1e-3;
        // A central difference in the first end's own temperature, with the other end held. The
        // tolerance is a multiple of the entry itself, so a negative entry would give a negative
        // tolerance and fail: the sign is checked along with the size.
        EXPECT_NEAR(t.diagonalFirst,
                    -(rhs(row.q + h, row.r, 0) - rhs(row.q - h, row.r, 0)) / (2 * h),
                    1e-6 * t.diagonalFirst);
        EXPECT_NEAR(t.diagonalSecond,
                    -(rhs(row.q, row.r + h, 1) - rhs(row.q, row.r - h, 1)) / (2 * h),
                    1e-6 * t.diagonalSecond);
        // The coupling is the response of the first end's right side to the second end's
        // temperature. The mixed derivative is the same the other way round, since both are the
        // integral of 4 beta T^3 s (1 - s), so one coupling serves both rows.
        EXPECT_NEAR(t.coupling, -(rhs(row.q, row.r + h, 0) - rhs(row.q, row.r - h, 0)) / (2 * h),
                    1e-6 * t.coupling);
    }
    // Both ends at zero are taken as 1.
    const auto zero = BT::Radiation(1.0, 1.0, 0.0, 0.0, 0.0);
    // The matrix terms are proportional to the cube of the temperature and would vanish with both
    // ends at zero. The substituted value 1 keeps the diagonal nonzero. Exact equality is expected
    // because both calls should then compute with the same numbers.
    const auto one = BT::Radiation(1.0, 1.0, 0.0, 1.0, 1.0);
    EXPECT_EQ(zero.diagonalFirst, one.diagonalFirst);
}

// Below 1000 the start is a constant 1100, and from there on it is 1.1 times the argument. The two
// rules meet at 1000, where both give 1100; 999 still gives 1100 and not 1098.9.
TEST(BoundaryTermsTest, RadiationStartTemperature) {
    EXPECT_EQ(BT::RadiationStartTemperature(300.0), 1100.0);
    EXPECT_EQ(BT::RadiationStartTemperature(999.0), 1100.0);
    EXPECT_NEAR(BT::RadiationStartTemperature(1000.0), 1100.0, 1e-9);
    EXPECT_NEAR(BT::RadiationStartTemperature(2000.0), 2200.0, 1e-9);
}

TEST(BoundaryTermsTest, SectionSharesOfAClosedLoop) {
    // Rectangle [0.5, 2] x [1, 3], counter-clockwise.
    const float x[5] = {0.5f, 2.0f, 2.0f, 0.5f, 0.5f};
    // The y coordinate plays the part of the radius, so it stays above zero. The last point
    // repeats the first, which closes the loop; without the closing segment the sums would not be
    // the integrals over the enclosed region.
    const float y[5] = {1.0f, 1.0f, 3.0f, 3.0f, 1.0f};
    double area = 0.0, inverse = 0.0;
    for (int i = 0; i < 4; ++i) {
        // A single segment's shares have no meaning for the region on their own. Only their sum
        // round the closed loop gives the area and the integral of 1/y, with a positive sign for
        // this counter-clockwise order.
        const auto s = BT::SegmentSection(x[i], y[i], x[i + 1], y[i + 1]);
        area += s.area;
        inverse += s.inverseRadius;
    }
    EXPECT_NEAR(area, 1.5 * 2.0, 1e-12);
    // The integral of 1/y over the rectangle is its width times the logarithm of the ratio of the
    // y limits: 1.5 * ln(3 / 1), about 1.648.
    EXPECT_NEAR(inverse, 1.5 * std::log(3.0), 1e-6);
    // A triangle: integral of 1/r by the formula against a quadrature.
    const float tx[4] = {0.0f, 1.0f, 0.2f, 0.0f};
    // These corners also run counter-clockwise: the determinant below is 1 * 1.5 - 0.2 * 0.5 =
    // 1.4, which is positive and twice the triangle's area.
    const float ty[4] = {1.0f, 1.5f, 2.5f, 1.0f};
    double tri = 0.0;
    for (int i = 0; i < 3; ++i)
        tri += BT::SegmentSection(tx[i], ty[i], tx[i + 1], ty[i + 1]).inverseRadius;
    // Oracle: integrate over the triangle by a fine midpoint sum.
    double oracle = 0.0;
    // The triangle is cut into n * n equal small triangles, 160000 here, and 1/y is sampled at the
    // centroid of each one.
    const int n = 400;
    const double ax = tx[0], ay = ty[0], bx = tx[1], by = ty[1], cx = tx[2], cy = ty[2];
    const double det = (bx - ax) * (cy - ay) - (cx - ax) * (by - ay);
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n - i; ++j) {
            // Centroid of the small triangle that has the same orientation as the large one, in
            // coordinates u along the first side and v along the second. The x coordinate is not
            // needed, as the integrand depends on y alone.
            const double u = (i + 1.0 / 3.0) / n, v = (j + 1.0 / 3.0) / n;
            const double py = ay + u * (by - ay) + v * (cy - ay);
            oracle += 1.0 / py;
            // The rest of a grid cell is an inverted small triangle with its centroid at two
            // thirds. The last cell of a row has none inside the large triangle, so it is left out
            // there; counting it would add area beyond the slanted side.
            if (j < n - i - 1) {
                const double u2 = (i + 2.0 / 3.0) / n, v2 = (j + 2.0 / 3.0) / n;
                oracle += 1.0 / (ay + u2 * (by - ay) + v2 * (cy - ay));
            }
        }
    // Each small triangle has the area det / (2 n n), so the sum of samples is multiplied by it
    // once at the end.
    oracle *= det / (2.0 * n * n);
    EXPECT_NEAR(tri, oracle, 1e-4 * oracle);
}

// ---------------------------------------------------------------------------
// One model edge from A to B with n inner nodes on a straight line, no blocks.

struct EdgeRig {
    // Owns the vertices, the edge and its data record. The edge pointer below refers into this
    // solver, so it is valid only as long as the solver lives and its edge array is not resized.
    std::unique_ptr<Solver> solver;
    SolverEdge* edge = nullptr;

    // Builds the smallest model on which AssembleEdge can run. Conditions are not set here: a test
    // switches them on through the edge's flags and Data() after construction, and must do so
    // before it assembles.
    EdgeRig(int kind, int coordinateClass, FloatPoint a, FloatPoint b, int inner,
            bool nonlinear = false) {
        SolverSetup setup;
        setup.kind = kind;
        setup.coordinateClass = coordinateClass;
        setup.nonlinear = nonlinear;
        solver = std::make_unique<Solver>(setup);
        Solver& s = *solver;
        // The arrays get their final size before addresses of their elements are taken below.
        // Growing them later could move the elements and leave the tips and the edge's data
        // pointer dangling.
        s.vertices.resize(2);
        s.edges.resize(1);
        s.edgeData.resize(1);
        s.vertices[0].x = a.x;
        s.vertices[0].y = a.y;
        s.vertices[1].x = b.x;
        s.vertices[1].y = b.y;
        edge = &s.edges[0];
        // The count has to be set before AllocateInnerNodes, which takes no argument and so has
        // only the edge itself to read the size from.
        edge->innerCount = static_cast<uint16_t>(inner);
        edge->flags = EdgeFlags::kActive | EdgeFlags::kStraight;
        // A tip refers to the vertex at the other end of the edge: tip 0 starts at A and names B,
        // tip 1 starts at B and names A.
        edge->tip[0].farVertex = &s.vertices[1];
        edge->tip[1].farVertex = &s.vertices[0];
        edge->edgeData = &s.edgeData[0];
        edge->AllocateInnerNodes();
        for (int i = 0; i < inner; ++i) {
            // Equal spacing that leaves out both ends: three inner nodes get t = 0.25, 0.5 and
            // 0.75. The edge is then a chain of inner + 1 segments.
            const float t = static_cast<float>(i + 1) / static_cast<float>(inner + 1);
            edge->Inner(i).x = a.x + (b.x - a.x) * t;
            edge->Inner(i).y = a.y + (b.y - a.y) * t;
        }
    }
    SolverVertex& A() { return solver->vertices[0]; }
    SolverVertex& B() { return solver->vertices[1]; }
    EdgeData& Data() { return solver->edgeData[0]; }
    int N() const { return edge->innerCount; }
    // Right side of chain node j (-1 = A, N = B).
    double Rhs(int j) {
        if (j < 0) return A().rightSide;
        // With no inner nodes N is 0, so index 0 already means B.
        if (j >= N()) return B().rightSide;
        return edge->Inner(j).rightSide;
    }
};

TEST(BoundaryAssemblyTest, ConstantSurfaceSourceGivesHalfOfEachSegment) {
    struct Row {
        const char* name;
        int inner;
        int coordinateClass;
        int kind;
    };
    const Row rows[] = {{"three inner nodes", 3, 0, 0},
                        {"no inner node", 0, 0, 2},
                        {"axisymmetric magnetic (not weighted)", 2, 1, 1}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EdgeRig rig(row.kind, row.coordinateClass, {0.0f, 1.0f}, {2.0f, 1.0f}, row.inner);
        rig.edge->flags |= EdgeFlags::kSurfaceSource;
        rig.Data().sourceItem.SetValue(5.0f);
        rig.solver->AssembleEdge(*rig.edge);
        // Three inner nodes cut the length 2 into segments of 0.5, so an end receives 1.25. An
        // inner node receives 2.5, one half from each of the two segments that meet there. Without
        // inner nodes the two ends share the whole source, 5 each.
        const double l = 2.0 / (row.inner + 1);
        EXPECT_NEAR(rig.Rhs(-1), 5.0 * l / 2.0, 1e-6);
        EXPECT_NEAR(rig.Rhs(row.inner), 5.0 * l / 2.0, 1e-6);
        for (int j = 0; j < row.inner; ++j) EXPECT_NEAR(rig.Rhs(j), 5.0 * l, 1e-6);
    }
}

TEST(BoundaryAssemblyTest, AxisymmetricSurfaceSourceIsRadiusWeighted) {
    // A radial edge from r = 1 to r = 3 with one inner node: the integrals of
    // v r N over each segment.
    EdgeRig rig(2, 1, {0.0f, 1.0f}, {0.0f, 3.0f}, 1);
    rig.edge->flags |= EdgeFlags::kSurfaceSource;
    rig.Data().sourceItem.SetValue(2.0f);
    rig.solver->AssembleEdge(*rig.edge);
    // Integral of v r times the shape function of one end, over the segment from r0 to r1. End 0
    // selects the function that is 1 at r0, end 1 the one that is 1 at r1.
    const auto segment = [](double r0, double r1, int end) {
        return (r1 - r0) * Integrate([&](double s) {
                   return 2.0 * (r0 + (r1 - r0) * s) * (end == 0 ? 1 - s : s);
               });
    };
    EXPECT_NEAR(rig.Rhs(-1), segment(1, 2, 0), 1e-6);
    // The inner node at r = 2 collects the far share of the first segment, 5/3, and the near share
    // of the second, 7/3, which makes 4. With 4/3 at A and 8/3 at B the total is 8, the integral
    // of 2 r from 1 to 3.
    EXPECT_NEAR(rig.Rhs(0), segment(1, 2, 1) + segment(2, 3, 0), 1e-6);
    EXPECT_NEAR(rig.Rhs(1), segment(2, 3, 1), 1e-6);
}

TEST(BoundaryAssemblyTest, ConvectionEntersBothMatricesAndTheRightSide) {
    EdgeRig rig(2, 0, {0.0f, 0.0f}, {0.0f, 3.0f}, 2);  // three segments of length 1
    rig.edge->flags |= EdgeFlags::kConvection;
    rig.Data().convectionItem.coefficient.SetValue(6.0f);
    rig.Data().convectionItem.temperature.SetValue(20.0f);
    // The couplings start at values other than zero, and different ones for the two matrices, so
    // that the checks below can tell adding to them from overwriting them or mixing them up.
    rig.edge->startCouplingApprox = -1.0;
    rig.edge->startCouplingTrue = -2.0;
    rig.solver->AssembleEdge(*rig.edge);
    const double f = 6.0 / 3.0;  // l alpha / 3
    EXPECT_DOUBLE_EQ(rig.A().diagonal, f);
    EXPECT_DOUBLE_EQ(rig.A().secondDiagonal, f);
    EXPECT_DOUBLE_EQ(rig.B().diagonal, f);
    for (int i = 0; i < 2; ++i) {
        // Two segments meet at an inner node, so its diagonal is twice that of an end: 4 against
        // 2. The last node's next coupling is the one to B, so the loop covers the chain up to its
        // end.
        EXPECT_DOUBLE_EQ(rig.edge->Inner(i).diagonal, 2 * f);
        EXPECT_DOUBLE_EQ(rig.edge->Inner(i).secondDiagonal, 2 * f);
        EXPECT_DOUBLE_EQ(rig.edge->Inner(i).nextCouplingApprox, f / 2);
        EXPECT_DOUBLE_EQ(rig.edge->Inner(i).nextCouplingTrue, f / 2);
    }
    // The start couplings are back in the edge, with the convection added.
    EXPECT_DOUBLE_EQ(rig.edge->startCouplingApprox, -1.0 + f / 2);
    EXPECT_DOUBLE_EQ(rig.edge->startCouplingTrue, -2.0 + f / 2);
    // Right side l alpha T0 / 2 per segment end.
    EXPECT_DOUBLE_EQ(rig.A().rightSide, 6.0 * 20.0 / 2.0);
    EXPECT_DOUBLE_EQ(rig.edge->Inner(0).rightSide, 6.0 * 20.0);
}

TEST(BoundaryAssemblyTest, ConvectionReachesTheEndVerticesOfShortAndClosedEdges) {
    // The end vertices are assembled as copies and written back: an edge
    // without inner nodes, and a closed edge whose two ends are one vertex
    // (both ends' terms add up there). alpha = 6, T0 = 20; a segment of
    // length l gives its ends l alpha / 3 on the diagonal, l alpha / 6 as
    // their coupling and l alpha T0 / 2 on the right side.
    struct Row {
        const char* name;
        int inner;
        bool closed;
        double startLength, endLength;  // the segments at A and at B
        double firstInnerDiagonal;      // -1: no inner node
    };
    const Row rows[] = {{"no inner node", 0, false, 2.0, 2.0, -1.0},
                        {"closed triangle, two inner nodes", 2, true, 3.0, 4.0, 6.0 * 8.0 / 3.0}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EdgeRig rig(2, 0, {0.0f, 0.0f}, {2.0f, 0.0f}, row.inner);
        if (row.closed) {
            // A = (0, 0), then (3, 0) and (0, 4): sides 3, 5 and 4.
            rig.edge->tip[0].farVertex = &rig.A();
            rig.edge->Inner(0).x = 3.0f;
            rig.edge->Inner(0).y = 0.0f;
            rig.edge->Inner(1).x = 0.0f;
            rig.edge->Inner(1).y = 4.0f;
        }
        // The inner node array must exist even for a count of zero.
        ASSERT_NE(rig.edge->innerNodes, nullptr);
        rig.edge->flags |= EdgeFlags::kConvection;
        rig.Data().convectionItem.coefficient.SetValue(6.0f);
        rig.Data().convectionItem.temperature.SetValue(20.0f);
        rig.solver->AssembleEdge(*rig.edge);

        EXPECT_DOUBLE_EQ(rig.edge->startCouplingApprox, 6.0 * row.startLength / 6.0);
        EXPECT_DOUBLE_EQ(rig.edge->startCouplingTrue, 6.0 * row.startLength / 6.0);
        if (row.closed) {
            // Both end segments contribute to the single vertex: 3 + 4 = 7 gives a diagonal of 14
            // and a right side of 420. If one end's result overwrote the other's, only one of the
            // two lengths would show up.
            const double ends = row.startLength + row.endLength;
            EXPECT_DOUBLE_EQ(rig.A().diagonal, 6.0 * ends / 3.0);
            EXPECT_DOUBLE_EQ(rig.A().secondDiagonal, 6.0 * ends / 3.0);
            EXPECT_DOUBLE_EQ(rig.A().rightSide, 6.0 * 20.0 * ends / 2.0);
            // The other vertex is not an end of this edge.
            EXPECT_EQ(rig.B().diagonal, 0.0);
            EXPECT_EQ(rig.B().rightSide, 0.0);
            EXPECT_DOUBLE_EQ(rig.edge->Inner(1).nextCouplingApprox, 6.0 * row.endLength / 6.0);
        } else {
            EXPECT_DOUBLE_EQ(rig.A().diagonal, 6.0 * row.startLength / 3.0);
            EXPECT_DOUBLE_EQ(rig.B().diagonal, 6.0 * row.endLength / 3.0);
            EXPECT_DOUBLE_EQ(rig.A().rightSide, 6.0 * 20.0 * row.startLength / 2.0);
            EXPECT_DOUBLE_EQ(rig.B().rightSide, 6.0 * 20.0 * row.endLength / 2.0);
        }
        // The first inner node of the triangle lies between the sides 3 and 5, hence the 8 in the
        // row and a diagonal of 16.
        if (row.firstInnerDiagonal >= 0.0)
            EXPECT_DOUBLE_EQ(rig.edge->Inner(0).diagonal, row.firstInnerDiagonal);
    }
}

TEST(BoundaryAssemblyTest, FixedEndsMoveTheirCouplingsToTheRightSide) {
    struct Row {
        const char* name;
        int inner;
        bool fixA, fixB;
    };
    const Row rows[] = {{"fixed start", 2, true, false},
                        {"fixed end", 2, false, true},
                        {"no inner node, fixed start", 0, true, false}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EdgeRig rig(0, 0, {0.0f, 0.0f}, {1.0f, 0.0f}, row.inner);
        // The approximate and the true coupling differ, so the right side reveals which of them
        // was used. Moving the approximate one would give 5 in place of 30 for the fixed start.
        rig.edge->startCouplingApprox = -0.5;
        rig.edge->startCouplingTrue = -3.0;
        for (int i = 0; i < row.inner; ++i) {
            rig.edge->Inner(i).nextCouplingApprox = -0.25;
            rig.edge->Inner(i).nextCouplingTrue = -4.0;
        }
        if (row.fixA) {
            rig.A().fixed = 1;
            // For a fixed unknown, work carries the prescribed value that its neighbours' right
            // sides are computed from.
            rig.A().work = 10.0;
        }
        if (row.fixB) {
            rig.B().fixed = 1;
            rig.B().work = 7.0;
        }
        rig.solver->AssembleEdge(*rig.edge);
        if (row.fixA) {
            // s(0) is the first inner node, or B without inner nodes.
            EXPECT_DOUBLE_EQ(rig.Rhs(0), -(-3.0) * 10.0);
            EXPECT_EQ(rig.edge->startCouplingApprox, 0.0);
            EXPECT_EQ(rig.edge->startCouplingTrue, 0.0);
        }
        if (row.fixB) {
            // The coupling to B is stored in the last inner node, so this branch needs a row with
            // at least one inner node. Its expected right side is 4 * 7 = 28.
            SolverEdgeNode& last = rig.edge->Inner(row.inner - 1);
            EXPECT_DOUBLE_EQ(last.rightSide, -(-4.0) * 7.0);
            EXPECT_EQ(last.nextCouplingApprox, 0.0);
            EXPECT_EQ(last.nextCouplingTrue, 0.0);
            // A is free in this row, so the coupling at the other end of the chain has to stay.
            EXPECT_EQ(rig.edge->startCouplingTrue, -3.0);
        }
    }
}

TEST(BoundaryAssemblyTest, PrescribedEdgeNodesBecomeIdentityRows) {
    EdgeRig rig(0, 0, {0.0f, 0.0f}, {1.0f, 0.0f}, 3);
    // The source is switched on as well to show that the prescribed condition takes precedence:
    // with it, the source would have added to A's right side, which is checked at the end.
    rig.edge->flags |= EdgeFlags::kPrescribed | EdgeFlags::kSurfaceSource;
    rig.Data().sourceItem.SetValue(5.0f);
    for (int i = 0; i < 3; ++i) {
        rig.edge->Inner(i).work = 1.5 * i;
        rig.edge->Inner(i).diagonal = 9.0;
        rig.edge->Inner(i).secondDiagonal = 9.0;
    }
    rig.A().rightSide = 4.0;
    rig.solver->AssembleEdge(*rig.edge);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(rig.edge->Inner(i).rightSide, 1.5 * i);
        EXPECT_EQ(rig.edge->Inner(i).diagonal, 1.0);
        // The unit diagonal stands only in the first matrix. In the second one the diagonal is
        // cleared, so the row is not a unit row there.
        EXPECT_EQ(rig.edge->Inner(i).secondDiagonal, 0.0);
    }
    EXPECT_EQ(rig.A().rightSide, 4.0);  // nothing else is done for the edge
}

TEST(BoundaryAssemblyTest, FloatingEdgeGathersItsNodesIntoTheStartVertex) {
    EdgeRig rig(0, 0, {0.0f, 0.0f}, {1.0f, 0.0f}, 2);
    rig.edge->flags |= EdgeFlags::kFloating;
    rig.edge->startCouplingApprox = -1.0;
    rig.edge->startCouplingTrue = -2.0;
    for (int i = 0; i < 2; ++i) {
        // The inner nodes get the same terms, so the chain A, node 0, node 1, B has three equal
        // couplings: -1 in the preconditioner and -2 in the operator.
        SolverEdgeNode& node = rig.edge->Inner(i);
        node.nextCouplingApprox = -1.0;
        node.nextCouplingTrue = -2.0;
        node.diagonal = 3.0;
        node.secondDiagonal = 4.0;
        node.rightSide = 0.5;
    }
    rig.A().diagonal = 3.0;
    rig.A().secondDiagonal = 4.0;
    rig.B().diagonal = 3.0;
    rig.B().secondDiagonal = 4.0;
    rig.solver->AssembleEdge(*rig.edge);
    // Preconditioner: A and B take their chain coupling on the diagonal.
    EXPECT_DOUBLE_EQ(rig.A().diagonal, 3.0 - 1.0);
    EXPECT_DOUBLE_EQ(rig.B().diagonal, 3.0 - 1.0);
    // Operator: each chain coupling is folded into both of its ends, then
    // the inner nodes' rows are added into A.
    // Inner node i: 4 + 2 * (-2) = 0; A: 4 - 2 + 0 + 0; B: 4 - 2.
    EXPECT_DOUBLE_EQ(rig.A().secondDiagonal, 4.0 - 2.0);
    EXPECT_DOUBLE_EQ(rig.B().secondDiagonal, 4.0 - 2.0);
    // The two inner right sides of 0.5 are added into A. They are cleared in the nodes afterwards,
    // as are the diagonals and couplings, so that nothing is counted both in A and in the node it
    // came from.
    EXPECT_DOUBLE_EQ(rig.A().rightSide, 1.0);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(rig.edge->Inner(i).diagonal, 0.0);
        EXPECT_EQ(rig.edge->Inner(i).secondDiagonal, 0.0);
        EXPECT_EQ(rig.edge->Inner(i).rightSide, 0.0);
        EXPECT_EQ(rig.edge->Inner(i).nextCouplingApprox, 0.0);
        EXPECT_EQ(rig.edge->Inner(i).nextCouplingTrue, 0.0);
    }
    EXPECT_EQ(rig.edge->startCouplingApprox, 0.0);
    EXPECT_EQ(rig.edge->startCouplingTrue, 0.0);
}

TEST(BoundaryAssemblyTest, VertexConditions) {
    struct Row {
        const char* name;
        int kind;
        int coordinateClass;
        double expected;
    };
    const Row rows[] = {{"plane electrostatics", 0, 0, 6.0},
                        {"axisymmetric electrostatics", 0, 1, 6.0 / 6.283185307179586},
                        {"axisymmetric magnetostatics", 1, 1, 6.0}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EdgeRig rig(row.kind, row.coordinateClass, {0.0f, 1.0f}, {1.0f, 1.0f}, 0);
        Solver& s = *rig.solver;
        // The record array is sized before A takes a pointer into it. The point source is flagged
        // both in the record and on the vertex.
        s.vertexData.resize(1);
        s.vertexData[0].flags = VertexDataFlags::kPointSource;
        s.vertexData[0].sourceItem.SetValue(6.0f);
        rig.A().vertexData = &s.vertexData[0];
        rig.A().flags = VertexFlags::kActive | VertexFlags::kPointSource;
        // A nonzero start shows that the source is added to what the vertex already holds. In the
        // axisymmetric electrostatic row the source is divided by 2 pi, so 6 adds about 0.955; the
        // magnetostatic row takes the full 6.
        rig.A().rightSide = 1.0;
        s.AssembleVertex(rig.A());
        EXPECT_NEAR(rig.A().rightSide, 1.0 + row.expected, 1e-12);
    }
    // A fixed vertex ends up like a node of a prescribed edge: the right side takes the value in
    // work, the first diagonal becomes 1 and the second 0.
    EdgeRig rig(0, 0, {0.0f, 0.0f}, {1.0f, 0.0f}, 0);
    rig.A().fixed = 1;
    rig.A().work = 2.5;
    rig.A().diagonal = 7.0;
    rig.A().secondDiagonal = 7.0;
    rig.solver->AssembleVertex(rig.A());
    EXPECT_EQ(rig.A().rightSide, 2.5);
    EXPECT_EQ(rig.A().diagonal, 1.0);
    EXPECT_EQ(rig.A().secondDiagonal, 0.0);
}

TEST(BoundaryAssemblyTest, FixedBoundaryCopyMovesItsCouplingsToTheRightSide) {
    // The interior nodes are moved off the grid so that the corner's
    // diagonal coupling is not zero.
    const auto mesh = AssemblyFixture::GridPatch(3, 3, 0.0f, 0.0f, 1.0f, 1.0f, [](int i, int j) {
        return FloatPoint{0.05f * static_cast<float>(i), -0.04f * static_cast<float>(j)};
    });
    SolverSetup setup;
    setup.kind = 2;
    AssemblyFixture::PatchSolver patch(mesh, setup, 1.0f, 1.0f);
    // The vertex is fixed before the edges are read, because the block's boundary copy is expected
    // to carry the fixed mark from then on. The assertion on the copy below confirms it.
    patch.solver->vertices[0].fixed = 1;
    patch.solver->vertices[0].work = 2.0;
    patch.ReadEdges();
    patch.AssembleTheBlock();
    SolverEdgeNode& copy = patch.Copy(0);
    ASSERT_NE(copy.fixed, 0);
    // Expected right sides: minus the coupling times 2 on every neighbour.
    std::vector<std::pair<SolverUnknown*, double>> expected;
    int couplings = 0;
    // The links form a ring, entered at its tail. The loop tests after its step, so it visits the
    // tail too and stops on coming back to it.
    miHalfLink* link = copy.couplingTail;
    do {
        const double value = miEdge::Of(link)->value;
        if (value != 0.0) ++couplings;
        // The expectation is recorded before the couplings are dropped, since that step changes
        // both numbers used here: the neighbour's right side and the coupling value.
        expected.push_back({link->unknown, link->unknown->rightSide - value * 2.0});
        link = link->next;
    } while (link != copy.couplingTail);
    // Without a nonzero coupling the comparisons below would hold even if nothing were moved.
    ASSERT_GT(couplings, 0);
    patch.Block().DropFixedBoundaryCouplings();
    for (const auto& [unknown, rhs] : expected) EXPECT_DOUBLE_EQ(unknown->rightSide, rhs);
    link = copy.couplingTail;
    do {
        // The links themselves stay in the ring and only their values are cleared, so the same
        // walk still works after the call.
        EXPECT_EQ(miEdge::Of(link)->value, 0.0);
        link = link->next;
    } while (link != copy.couplingTail);
}

TEST(BoundaryAssemblyTest, ConductorSectionsFromTheBoundary) {
    struct Row {
        const char* name;
        int coordinateClass;
        uint16_t blockFlags;
        bool series;
        double expected;  // for [0, 1.5] x [0.5, 2]
    };
    // The plane section is the area 2.25. The radius-divided one is the integral of 1/r, 1.5 * ln
    // 4, about 2.079. The two are far enough apart to show which form a row has used.
    const double area = 1.5 * 1.5;
    const double inverseRadius = 1.5 * std::log(2.0 / 0.5);
    const Row rows[] = {
        {"total current, plane", 0, BlockFlags::kTotalCurrent, false, area},
        {"radius-divided source with total current, plane: counted once", 0,
         BlockFlags::kTotalCurrent | BlockFlags::kSourceByRadius, false, area},
        {"radius-divided source, axisymmetric", 1, BlockFlags::kSourceByRadius, false,
         inverseRadius},
        {"series conductor, axisymmetric", 1, BlockFlags::kSeriesConductor, true, inverseRadius},
        {"series conductor, plane", 0, BlockFlags::kSeriesConductor, true, area},
        {"prescribed current: boundary form not used", 0,
         BlockFlags::kTotalCurrent | BlockFlags::kPrescribedCurrent, false, 0.0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const auto mesh = AssemblyFixture::GridPatch(3, 2, 0.0f, 0.5f, 1.5f, 1.5f);
        SolverSetup setup;
        setup.kind = 5;
        setup.coordinateClass = row.coordinateClass;
        AssemblyFixture::PatchSolver patch(mesh, setup, 1.0f, 1.0f);
        Solver& s = *patch.solver;
        s.conductors.resize(1);
        // The conductor, its label and the block's flags must be in place before ReadEdges,
        // because the section is checked right after that call, without assembling the block.
        s.conductors[0].label = &s.blockData[0];
        if (row.series) s.conductors[0].flags = ConductorRecord::kSeries;
        patch.Block().conductor = &s.conductors[0];
        patch.Block().flags |= row.blockFlags;
        patch.ReadEdges();
        // The added 1 keeps the tolerance above zero for the row whose expected section is 0.
        EXPECT_NEAR(s.conductors[0].section, row.expected, 1e-5 * (1.0 + row.expected));
        if (row.series) {
            // Only a series conductor passes the reciprocal of its section on to its label: 1 /
            // 2.25 = 0.444 in the plane row.
            EXPECT_NEAR(s.blockData[0].inverseSectionSum, 1.0 / row.expected, 1e-5);
        } else {
            EXPECT_EQ(s.blockData[0].inverseSectionSum, 0.0);
        }
    }
}

TEST(BoundaryAssemblyTest, ResidualFormOfConvectionAndRadiation) {
    // Convection only, all values at the ambient temperature: no right side.
    {
        // The last argument selects the nonlinear setup, in which the right side holds the
        // residual at the current values and no longer the full source.
        EdgeRig rig(2, 0, {0.0f, 0.0f}, {2.0f, 0.0f}, 1, true);
        rig.edge->flags |= EdgeFlags::kConvection;
        rig.Data().convectionItem.coefficient.SetValue(5.0f);
        rig.Data().convectionItem.temperature.SetValue(30.0f);
        rig.A().value = rig.B().value = rig.edge->Inner(0).value = 30.0;
        rig.solver->AssembleEdge(*rig.edge);
        for (int j = -1; j <= 1; ++j) EXPECT_EQ(rig.Rhs(j), 0.0) << j;
        // Convection alone does not move the values to a radiation start.
        EXPECT_EQ(rig.edge->Inner(0).value, 30.0);
        // The matrix still receives its convection term, l alpha / 3 with l = 1, although the
        // right side is zero.
        EXPECT_DOUBLE_EQ(rig.A().diagonal, 5.0 / 3.0);
    }
    // Radiation on the first pass starts from 1100 (Tr below 1000) or 1.1 Tr.
    struct Row {
        const char* name;
        float tr;
        double start;
    };
    const Row rows[] = {{"Tr 300", 300.0f, 1100.0}, {"Tr 2000", 2000.0f, 2200.0}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EdgeRig rig(2, 0, {0.0f, 0.0f}, {1.0f, 0.0f}, 1, true);
        // The same edge flag covers convection and radiation. Here only the radiation item is
        // filled in.
        rig.edge->flags |= EdgeFlags::kConvection;
        rig.Data().radiationItem.coefficient.SetValue(0.5f);  // emissivity
        rig.Data().radiationItem.temperature.SetValue(row.tr);
        rig.solver->AssembleEdge(*rig.edge);
        EXPECT_NEAR(rig.A().value, row.start, 1e-9);
        EXPECT_NEAR(rig.B().value, row.start, 1e-9);
        EXPECT_NEAR(rig.edge->Inner(0).value, row.start, 1e-9);
        // Segment terms at the start temperature, both segments of length 1/2.
        const double beta = 0.5 * 5.6703e-8;
        const auto t = BT::Radiation(0.5, beta, row.tr, row.start, row.start);
        // The start temperature lies above Tr in both rows, so the right sides are negative and
        // the tolerance needs the absolute value.
        EXPECT_NEAR(rig.A().rightSide, t.rightSideFirst, 1e-6 * std::abs(t.rightSideFirst));
        // The inner node takes the second end's share of one segment and the first end's share of
        // the next. Both segments have the same length and temperatures, so one set of terms
        // serves for both.
        EXPECT_NEAR(rig.edge->Inner(0).rightSide, t.rightSideFirst + t.rightSideSecond,
                    1e-6 * std::abs(t.rightSideFirst));
        EXPECT_NEAR(rig.A().diagonal, t.diagonalFirst, 1e-6 * t.diagonalFirst);
        EXPECT_NEAR(rig.edge->startCouplingTrue, t.coupling, 1e-6 * t.coupling);
    }
}

TEST(BoundaryAssemblyTest, ResidualFormKeepsFixedValuesAndDropsTheirCouplings) {
    EdgeRig rig(2, 0, {0.0f, 0.0f}, {1.0f, 0.0f}, 1, true);
    rig.edge->flags |= EdgeFlags::kConvection;
    rig.Data().radiationItem.coefficient.SetValue(0.5f);
    rig.Data().radiationItem.temperature.SetValue(300.0f);
    rig.A().fixed = 1;
    // The prescribed value is set in work too, so that a coupling wrongly moved to the right side,
    // as the linear form does, would show up there multiplied by 400.
    rig.A().value = rig.A().work = 400.0;
    rig.edge->Inner(0).rightSide = 0.0;
    rig.solver->AssembleEdge(*rig.edge);
    EXPECT_EQ(rig.A().value, 400.0);  // not the radiation start
    EXPECT_EQ(rig.edge->startCouplingApprox, 0.0);
    EXPECT_EQ(rig.edge->startCouplingTrue, 0.0);
    // Nothing was moved to the right side: only the radiation term is there.
    const double beta = 0.5 * 5.6703e-8;
    const auto first = BT::Radiation(0.5, beta, 300.0, 1100.0, 1100.0);
    const auto second = BT::Radiation(0.5, beta, 300.0, 1100.0, 1100.0);
    EXPECT_NEAR(rig.edge->Inner(0).rightSide, first.rightSideSecond + second.rightSideFirst,
                1e-6 * std::abs(first.rightSideFirst));
}

}  // namespace
