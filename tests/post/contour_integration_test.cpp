// Contour integration: the integrands of one piece and one triangle against
// independent quadrature, the scaling rules, the integral tables and offer
// rules, integrals along and inside contours on hand-built meshes with
// linear fields (closed forms), and Gauss's law, energy and Pappus's volume
// on the solved examples.

#include "post/contour_integration.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "base/math_constants.h"
#include "examples/example_set.h"
#include "examples/problem_builder.h"
#include "post/contour.h"
#include "post/integral_tables.h"
#include "post/quantities.h"
#include "post/show_doc.h"
#include "tests/post/hand_mesh.h"
#include "tests/post/post_fixture.h"

namespace {

using namespace ShowSpace;

constexpr double kEps0 = 8.854187817e-12;

FieldContext Context(int kind, bool axisymmetric = false) {
    FieldContext ctx;
    ctx.problemKind = kind;
    ctx.fieldKind = FieldKindOfProblem(kind);
    ctx.axisymmetric = axisymmetric;
    ctx.axisymmetricMagnetic = axisymmetric && ctx.fieldKind == 1;
    return ctx;
}

BlockMaterial Material(float mx, float my) {
    BlockMaterial m;
    m.blockFlags = PostBlock::kSolved;
    m.dataFlags = BlockLabelData::kMaterial;
    m.m[0] = mx;
    m.m[1] = my;
    return m;
}

// A linear field: U = a + b x + c y, V = (vx + vxx x + vxy y, vy + vyx x + vyy y).
struct Linear {
    double a, b, c;
    double vx, vxx, vxy, vy, vyx, vyy;
    FieldPoint At(double x, double y) const {
        FieldPoint p;
        p.x = static_cast<float>(x);
        p.y = static_cast<float>(y);
        p.U = static_cast<float>(a + b * x + c * y);
        p.V[0] = static_cast<float>(vx + vxx * x + vxy * y);
        p.V[1] = static_cast<float>(vy + vyx * x + vyy * y);
        return p;
    }
};

// Gauss-Legendre on [0, 1], 5 points: exact to degree 9.
const double kGx[5] = {0.04691007703066800, 0.2307653449471585, 0.5, 0.7692346550528415,
                       0.9530899229693320};
const double kGw[5] = {0.1184634425280945, 0.2393143352496832, 0.2844444444444444,
                       0.2393143352496832, 0.1184634425280945};

// The integral of g over the segment from s to e (by arc length).
double SegmentQuadrature(double sx, double sy, double ex, double ey,
                         const std::function<double(double, double)>& g) {
    const double d = std::hypot(ex - sx, ey - sy);
    double sum = 0.0;
    for (int i = 0; i < 5; ++i) sum += kGw[i] * g(sx + kGx[i] * (ex - sx), sy + kGx[i] * (ey - sy));
    return sum * d;
}

// The integral of g over a triangle (collapsed square, 5 x 5 points).
double TriangleQuadrature(const double x[3], const double y[3],
                          const std::function<double(double, double)>& g) {
    const double A = 0.5 * std::fabs((x[1] - x[0]) * (y[2] - y[0]) - (x[2] - x[0]) * (y[1] - y[0]));
    double sum = 0.0;
    for (int i = 0; i < 5; ++i)
        for (int j = 0; j < 5; ++j) {
            const double u = kGx[i];
            const double v = kGx[j] * (1 - u);
            const double px = x[0] + u * (x[1] - x[0]) + v * (x[2] - x[0]);
            const double py = y[0] + u * (y[1] - y[0]) + v * (y[2] - y[0]);
            sum += kGw[i] * kGw[j] * (1 - u) * g(px, py);
        }
    return 2 * A * sum;
}

const Linear kField{1.5, 2.0, -3.0, 0.5, 1.0, -2.0, 4.0, 0.5, 3.0};

TEST(ContourIntegrationPieces, LinePieceMatchesQuadrature) {
    const BlockMaterial mat = Material(2.0f, 3.0f);  // T = (2 Vx, 3 Vy)
    const double sx = 0.5, sy = 1.0, ex = 2.0, ey = 3.0;
    const FieldPoint s = kField.At(sx, sy), e = kField.At(ex, ey);
    const double tx = ex - sx, ty = ey - sy, d = std::hypot(tx, ty);
    const double nx = ty / d, ny = -tx / d;  // right of the walking direction
    auto U = [&](double x, double y) { return kField.a + kField.b * x + kField.c * y; };
    auto Vx = [&](double x, double y) { return kField.vx + kField.vxx * x + kField.vxy * y; };
    auto Vy = [&](double x, double y) { return kField.vy + kField.vyx * x + kField.vyy * y; };
    struct Row {
        const char* name;
        int code;
        bool axisymmetric;
        std::function<double(double, double)> integrand;
    };
    const Row rows[] = {
        {"potential", 0, false, U},
        {"potential, axisymmetric", 0, true, [&](double x, double y) { return U(x, y) * y; }},
        {"tangential V", 2, false,
         [&](double x, double y) { return (Vx(x, y) * tx + Vy(x, y) * ty) / d; }},
        {"tangential T, axisymmetric without r", 4, true,
         [&](double x, double y) { return (2 * Vx(x, y) * tx + 3 * Vy(x, y) * ty) / d; }},
        {"normal V", 3, false, [&](double x, double y) { return Vx(x, y) * nx + Vy(x, y) * ny; }},
        {"normal T, axisymmetric", 5, true,
         [&](double x, double y) { return (2 * Vx(x, y) * nx + 3 * Vy(x, y) * ny) * y; }},
        {"product V.T", 10, false,
         [&](double x, double y) { return 2 * Vx(x, y) * Vx(x, y) + 3 * Vy(x, y) * Vy(x, y); }},
        {"product V.T, axisymmetric", 10, true,
         [&](double x, double y) {
             return (2 * Vx(x, y) * Vx(x, y) + 3 * Vy(x, y) * Vy(x, y)) * y;
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        IntegralResult r;
        LinePieceIntegral(Context(0, row.axisymmetric), mat, e, s, row.code, r);
        const double expected = SegmentQuadrature(sx, sy, ex, ey, row.integrand);
        EXPECT_NEAR(r[0], expected, 1e-5 * (1 + std::fabs(expected)));
        EXPECT_NEAR(r[2], d, 1e-6);
        EXPECT_NEAR(r[4], row.axisymmetric ? d * (sy + ey) / 2 : d, 1e-6);
    }
    // Reversing the piece negates the normal flux and the tangential
    // integral, and keeps the potential integral.
    for (int code : {0, 2, 3}) {
        IntegralResult forward, backward;
        LinePieceIntegral(Context(0), mat, e, s, code, forward);
        LinePieceIntegral(Context(0), mat, s, e, code, backward);
        EXPECT_NEAR(backward[0], code == 0 ? forward[0] : -forward[0], 1e-6) << code;
    }
}

TEST(ContourIntegrationPieces, TriangleMatchesQuadrature) {
    const BlockMaterial mat = Material(2.0f, 3.0f);
    const double x[3] = {0.5, 2.5, 1.0}, y[3] = {1.0, 1.5, 3.0};  // counter-clockwise
    const FieldPoint p1 = kField.At(x[0], y[0]), p2 = kField.At(x[1], y[1]),
                     p3 = kField.At(x[2], y[2]);
    auto U = [&](double px, double py) { return kField.a + kField.b * px + kField.c * py; };
    auto Vx = [&](double px, double py) { return kField.vx + kField.vxx * px + kField.vxy * py; };
    auto Vy = [&](double px, double py) { return kField.vy + kField.vyx * px + kField.vyy * py; };
    struct Row {
        const char* name;
        int code;
        bool axisymmetric;
        int component;
        std::function<double(double, double)> integrand;
    };
    const Row rows[] = {
        {"potential", 1, false, 0, U},
        {"potential, axisymmetric", 1, true, 0, [&](double a, double b) { return U(a, b) * b; }},
        {"vector x", 6, false, 0, Vx},
        {"vector y, axisymmetric", 6, true, 1, [&](double a, double b) { return Vy(a, b) * b; }},
        {"second vector x", 8, false, 0, [&](double a, double b) { return 2 * Vx(a, b); }},
        {"square of V", 7, false, 0,
         [&](double a, double b) { return Vx(a, b) * Vx(a, b) + Vy(a, b) * Vy(a, b); }},
        {"square of V, axisymmetric", 7, true, 0,
         [&](double a, double b) { return (Vx(a, b) * Vx(a, b) + Vy(a, b) * Vy(a, b)) * b; }},
        {"square of T", 9, false, 0,
         [&](double a, double b) { return 4 * Vx(a, b) * Vx(a, b) + 9 * Vy(a, b) * Vy(a, b); }},
        {"product V.T", 11, false, 0,
         [&](double a, double b) { return 2 * Vx(a, b) * Vx(a, b) + 3 * Vy(a, b) * Vy(a, b); }},
        {"product V.T, axisymmetric", 12, true, 0,
         [&](double a, double b) {
             return (2 * Vx(a, b) * Vx(a, b) + 3 * Vy(a, b) * Vy(a, b)) * b;
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        IntegralResult r;
        TriangleIntegral(Context(0, row.axisymmetric), mat, p1, p2, p3, row.code, r);
        const double expected = TriangleQuadrature(x, y, row.integrand);
        EXPECT_NEAR(r[row.component], expected, 1e-5 * (1 + std::fabs(expected)));
        const double C = (x[1] - x[0]) * (y[2] - y[0]) - (x[2] - x[0]) * (y[1] - y[0]);
        EXPECT_NEAR(r[3], C, 1e-9);
        EXPECT_NEAR(r[6], C, 1e-9);
        if (row.axisymmetric) {
            EXPECT_NEAR(r[5], TriangleQuadrature(x, y, [](double, double b) { return b; }), 1e-6);
        }
        // A clockwise triangle subtracts.
        IntegralResult reversed;
        TriangleIntegral(Context(0, row.axisymmetric), mat, p1, p3, p2, row.code, reversed);
        EXPECT_NEAR(reversed[row.component], -r[row.component], 1e-6 * (1 + std::fabs(expected)));
    }
}

TEST(ContourIntegrationPieces, MaxwellStressOfAUniformFieldCancelsOnAClosedPath) {
    // Uniform field in a unit square walked counter-clockwise: the force and
    // the torque about the origin are 0; one side alone is not.
    const BlockMaterial mat = Material(2.0f, 2.0f);
    const Linear uniform{0, 0, 0, 3.0, 0, 0, -1.0, 0, 0};
    const double corners[5][2] = {{1, 1}, {2, 1}, {2, 2}, {1, 2}, {1, 1}};
    for (int code : {15, 16}) {
        IntegralResult total, side;
        for (int k = 0; k < 4; ++k) {
            const FieldPoint s = uniform.At(corners[k][0], corners[k][1]);
            const FieldPoint e = uniform.At(corners[k + 1][0], corners[k + 1][1]);
            LinePieceIntegral(Context(0), mat, e, s, code, total);
            if (k == 1) LinePieceIntegral(Context(0), mat, e, s, code, side);
        }
        EXPECT_NEAR(total[0], 0.0, 1e-9) << code;
        EXPECT_NEAR(total[1], 0.0, 1e-9) << code;
        EXPECT_GT(std::fabs(side[0]) + std::fabs(side[1]), 1.0) << code;
    }
    // The right side (normal +x): traction (Txx, Txy) with T = 2 V:
    // Txx = (6 x 3 - (-2)(-1)) / 2 = 8, Txy = (3 x -2 + 6 x -1) / 2 = -6.
    IntegralResult right;
    LinePieceIntegral(Context(0), mat, uniform.At(2, 2), uniform.At(2, 1), 15, right);
    EXPECT_NEAR(right[0], 8.0, 1e-9);
    EXPECT_NEAR(right[1], -6.0, 1e-9);
}

TEST(ContourIntegrationPieces, Scaling) {
    // A 1 mm square of a millimetre document: code 103 is 1e-6 square
    // metres, without the depth (flag bit 9); the table shows it times L^2.
    FieldContext mm = Context(0);
    mm.unitsPerMetre = 1000.0;
    mm.depth = 0.5;
    const BlockMaterial mat = Material(1, 1);
    const Linear zero{0, 0, 0, 0, 0, 0, 0, 0, 0};
    IntegralResult area;
    TriangleIntegral(mm, mat, zero.At(0, 0), zero.At(1, 0), zero.At(1, 1), 103, area);
    TriangleIntegral(mm, mat, zero.At(0, 0), zero.At(1, 1), zero.At(0, 1), 103, area);
    ScaleIntegral(mm, 103 | (0x0A12u << 16), area);
    EXPECT_NEAR(area[0], 1e-6, 1e-18);
    EXPECT_NEAR(area[5], 0.5e-6, 1e-18);  // the region's volume: area x depth
    EXPECT_NEAR(FinishIntegralValue(103 | (0x0A12u << 16), area, 1000.0).x, 1.0, 1e-12);

    // Planar line integral: the flux of V = (2, 0) through x = 1 mm, y from
    // 0 to 3 mm (walked upwards, normal +x) with depth 0.5: 2 x 3e-3 x 0.5.
    const Linear field{0, 0, 0, 2, 0, 0, 0, 0, 0};
    IntegralResult flux;
    LinePieceIntegral(mm, mat, field.At(1, 3), field.At(1, 0), 3, flux);
    ScaleContourIntegral(mm, 3, flux);
    EXPECT_NEAR(flux[0], 3e-3, 1e-15);
    EXPECT_NEAR(flux[2], 3e-3, 1e-15);        // the length in metres
    EXPECT_NEAR(flux[4], 3e-3 * 0.5, 1e-15);  // the surface: length x depth
    IntegralResult length;
    LinePieceIntegral(mm, mat, field.At(1, 3), field.At(1, 0), 100, length);
    ScaleContourIntegral(mm, 100, length);
    EXPECT_NEAR(length[0], 3e-3, 1e-15);  // no depth on the length

    // Axisymmetric: the same piece at radius y sweeps 2 pi r; the force has
    // no y component; the tangential integral takes no 2 pi.
    FieldContext axi = Context(0, true);
    IntegralResult surface;
    LinePieceIntegral(axi, mat, field.At(3, 2), field.At(1, 2), 101, surface);
    ScaleContourIntegral(axi, 101, surface);
    EXPECT_NEAR(surface[0], 2 * kPi * 2 * 2, 1e-12);
    IntegralResult tangential;
    LinePieceIntegral(axi, mat, field.At(3, 2), field.At(1, 2), 2, tangential);
    ScaleContourIntegral(axi, 2, tangential);
    EXPECT_NEAR(tangential[0], 2 * 2, 1e-12);
    IntegralResult force;
    LinePieceIntegral(axi, mat, field.At(3, 2), field.At(1, 2), 15, force);
    ScaleContourIntegral(axi, 15, force);
    EXPECT_EQ(force[1], 0.0);
}

TEST(ContourIntegrationPieces, PappusVolumeOfARectangle) {
    // Axisymmetric rectangle x 1..3, r 2..5 in millimetres: volume
    // pi (r1^2 - r0^2) (x1 - x0), cross-section 2 x 3 mm^2.
    FieldContext axi = Context(0, true);
    axi.unitsPerMetre = 1000.0;
    const BlockMaterial mat = Material(1, 1);
    const Linear zero{0, 0, 0, 0, 0, 0, 0, 0, 0};
    for (int code : {102, 103}) {
        IntegralResult r;
        TriangleIntegral(axi, mat, zero.At(1, 2), zero.At(3, 2), zero.At(3, 5), code, r);
        TriangleIntegral(axi, mat, zero.At(1, 2), zero.At(3, 5), zero.At(1, 5), code, r);
        ScaleIntegral(axi, static_cast<std::uint32_t>(code), r);
        const double expected = code == 102 ? kPi * (25 - 4) * 2 * 1e-9 : 6e-6;
        EXPECT_NEAR(r[0], expected, 1e-18);
    }
}

TEST(IntegralTables, TablesAndOfferRules) {
    struct Row {
        const char* name;
        int fieldKind, problemKind, code;
        std::uint16_t flags;
    };
    const Row rows[] = {
        {"geometric length", 0, 0, 100, 0x0A01},
        {"geometric volume", 2, 2, 102, 0x0812},
        {"electrostatic charge", 0, 0, 5, 0x0009},
        {"electrostatic torque", 0, 0, 16, 0x0109},
        {"magnetic co-energy", 1, 1, 14, 0x0092},
        {"transient joule losses", 1, 7, 21, 0x0012},
        {"no losses in statics", 1, 1, 21, 0},
        {"current-flow product", 3, 5, 10, 0x0401},
        {"heat flow", 2, 3, 5, 0x0001},
        {"absent code", 0, 0, 11, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(GetIntegralFlags(row.fieldKind, row.problemKind, row.code), row.flags);
    }
    EXPECT_EQ(CommonIntegralTable().size(), 4u);
    const IntegralTable transient = ClassIntegralTable(1, 7);
    EXPECT_EQ(transient.textBase, 35160u);
    ASSERT_EQ(transient.entries.size(), 21u);
    EXPECT_EQ(transient.entries[0].code, 18);
    EXPECT_EQ(transient.entries[4].code, 15);
    EXPECT_EQ(ClassIntegralTable(1, 1).entries.size(), 17u);
    EXPECT_EQ(ClassIntegralTable(1, 1).textBase, 35200u);
    // The integral catalogue's descriptor bits repeat the table flags.
    auto list = IntrinsicQuantityList::BuildIntegral([] {
        ProblemSummary s;
        s.Init(0);
        return s;
    }());
    for (const IntegralEntry& e : ClassIntegralTable(0, 0).entries) {
        const std::uint32_t d = list->FindByCode(e.code)->GetDescriptor();
        EXPECT_EQ((d >> 13) & 1u, (e.flags >> 4) & 1u) << e.code;  // needs a region
        EXPECT_EQ((d >> 14) & 1u, (e.flags >> 8) & 1u) << e.code;  // planar only
        EXPECT_EQ((d >> 17) & 1u, (e.flags >> 9) & 1u) << e.code;  // no depth
        EXPECT_EQ((d >> 18) & 1u, (e.flags >> 6) & 1u) << e.code;  // average
    }

    struct Offer {
        const char* name;
        std::uint16_t flags;
        IntegralOfferContext context;
        bool offered;
    };
    const Offer offers[] = {
        {"line integral on an open contour", 0x0001, {false, false, 0}, true},
        {"region integral on an open contour", 0x0012, {false, false, 0}, false},
        {"region integral on a region", 0x0012, {true, false, 0}, true},
        {"planar torque in axisymmetry", 0x0109, {true, true, 0}, false},
        {"axisymmetric-only in a plane", 0x0020, {true, false, 0}, false},
        {"problem flag 2 clear", 0x0092, {true, false, 0}, false},
        {"problem flag 2 set", 0x0092, {true, false, 2}, true},
    };
    for (const Offer& o : offers) {
        SCOPED_TRACE(o.name);
        EXPECT_EQ(IsIntegralOffered(o.flags, o.context), o.offered);
    }
}

TEST(IntegralTables, FinishIntegralValue) {
    IntegralResult r;
    r[0] = 3.0;
    r[1] = -3.0;
    r[4] = 2.0;  // surface
    r[5] = 4.0;  // volume
    // A vector: magnitude and angle.
    const IntegralValue v = FinishIntegralValue(15 | (0x000Du << 16), r, 1.0);
    EXPECT_NEAR(v.magnitude, std::sqrt(18.0), 1e-12);
    EXPECT_NEAR(v.angle, -45.0, 1e-12);
    // Averages: line integrals by the surface, area integrals by the volume.
    EXPECT_NEAR(FinishIntegralValue(0 | (0x0041u << 16), r, 1.0).x, 1.5, 1e-12);
    EXPECT_NEAR(FinishIntegralValue(1 | (0x0052u << 16), r, 1.0).x, 0.75, 1e-12);
    // A zero divisor divides by 1.
    IntegralResult flat = r;
    flat[4] = 0.0;
    EXPECT_NEAR(FinishIntegralValue(0 | (0x0041u << 16), flat, 1.0).x, 3.0, 1e-12);
    // The zero vector has angle 0.
    const IntegralValue z = FinishIntegralValue(6 | (0x0056u << 16), IntegralResult{}, 1.0);
    EXPECT_EQ(z.magnitude, 0.0);
    EXPECT_EQ(z.angle, 0.0);
    // Cache entries: every family's codes 0-26 (the stress force, torque
    // and elongation are 22-24), then the geometric 100-103, each its own.
    const struct {
        int code, entry;
    } entries[] = {{-1, -1}, {0, 0},   {21, 21},  {22, 22},  {26, 26},
                   {27, -1}, {99, -1}, {100, 27}, {103, 30}, {104, -1}};
    for (const auto& row : entries) {
        SCOPED_TRACE(row.code);
        EXPECT_EQ(IntegralValueCache::EntryOf(row.code), row.entry);
        if (row.entry >= 0) EXPECT_LT(row.entry, IntegralValueCache::kEntries);
    }
}

// ---------------------------------------------------------------------------
// Hand-built meshes with linear fields.

using hand_mesh::HandDoc;

// U = 1 + 3x + 2y, V = (3, 4) (not its gradient: the integrals only read the
// nodal values).
void LinearFieldAt(float x, float y, FieldPoint& p) {
    p.U = 1.0f + 3.0f * x + 2.0f * y;
    p.V[0] = 3.0f;
    p.V[1] = 4.0f;
}

// A branch of straight parts through the points (closed when the last
// equals the first).
void AddPolygon(CContour& contour, const std::vector<FloatPoint>& points) {
    CBranch* b = contour.AddBranch();
    for (std::size_t i = 0; i + 1 < points.size(); ++i)
        b->AddLinePart(points[i].x, points[i].y, 0, nullptr, points[i + 1].x, points[i + 1].y, 0,
                       nullptr, 0.0);
    contour.Recompute();
}

// A circle of two counter-clockwise half arcs.
void AddCircle(CContour& contour, FloatPoint c, float r) {
    CBranch* b = contour.AddBranch();
    b->AddLinePart(c.x + r, c.y, 0, nullptr, c.x - r, c.y, 0, nullptr, kPi);
    b->AddLinePart(c.x - r, c.y, 0, nullptr, c.x + r, c.y, 0, nullptr, kPi);
    contour.Recompute();
}

double Integrate(ShowDoc& doc, const CContour& contour, std::uint32_t descriptor, bool line,
                 int component = 0) {
    IntegralResult r;
    const IntegrationOutcome o = line ? IntegrateAlongContour(doc, descriptor, contour, r)
                                      : IntegrateOverRegion(doc, descriptor, contour, r);
    EXPECT_TRUE(o.Ok()) << o.message;
    return r[component];
}

TEST(ContourIntegration, LinearFieldOnAHandMesh) {
    HandDoc hd({{0, 0, 0.5f, 0.5f, 8, 4}});  // [0, 4] x [0, 2]
    hd.SetField(LinearFieldAt);
    ShowDoc& doc = hd.Doc();

    // A closed square [1, 3] x [0.5, 1.5], counter-clockwise.
    CContour square(&doc);
    AddPolygon(square, {{1, 0.5f}, {3, 0.5f}, {3, 1.5f}, {1, 1.5f}, {1, 0.5f}});
    ASSERT_TRUE(ContourEnclosesRegion(square));
    EXPECT_NEAR(Integrate(doc, square, 3, true), 0.0, 1e-5);    // flux of a uniform field
    EXPECT_NEAR(Integrate(doc, square, 2, true), 0.0, 1e-5);    // its circulation
    EXPECT_NEAR(Integrate(doc, square, 100, true), 6.0, 1e-5);  // the length
    // The integral of U along the square: U at the centre (9) times 6.
    EXPECT_NEAR(Integrate(doc, square, 0, true), 54.0, 1e-4);
    // Over the region: the area, the integral of U and of V.
    EXPECT_NEAR(Integrate(doc, square, 103, false), 2.0, 1e-6);
    EXPECT_NEAR(Integrate(doc, square, 102, false), 2.0, 1e-6);  // depth 1
    EXPECT_NEAR(Integrate(doc, square, 1, false), 18.0, 1e-5);
    EXPECT_NEAR(Integrate(doc, square, 6, false, 0), 6.0, 1e-5);
    EXPECT_NEAR(Integrate(doc, square, 6, false, 1), 8.0, 1e-5);
    EXPECT_NEAR(Integrate(doc, square, 7, false), 50.0, 1e-4);  // |V|^2 = 25

    // The chapter's cache: computed once, kept until reset.
    IntegralValueCache cache;
    const std::uint32_t area103 = 103 | (0x0A12u << 16);
    const IntegralValue* value = cache.GetValue(doc, area103, square);
    ASSERT_NE(value, nullptr);
    EXPECT_NEAR(value->x, 2.0, 1e-6);
    EXPECT_EQ(cache.GetValue(doc, area103, square), value);
    const IntegralValue* mean = cache.GetValue(doc, 6 | (0x0056u << 16), square);
    ASSERT_NE(mean, nullptr);
    EXPECT_NEAR(mean->x, 3.0, 1e-5);  // the mean of V over the region
    EXPECT_NEAR(mean->magnitude, 5.0, 1e-5);
    EXPECT_NEAR(mean->angle, std::atan2(4.0, 3.0) * 180 / kPi, 1e-4);
    cache.ResetAll();
    EXPECT_EQ(cache.Find(103), nullptr);
    EXPECT_EQ(cache.GetValue(doc, 30, square), nullptr);

    // An open segment: flux (3, 4) . (t.y, -t.x) = 3 x 1 - 4 x 2 = -5;
    // reversed, +5.
    CContour segment(&doc);
    AddPolygon(segment, {{1, 0.5f}, {3, 1.5f}});
    CContour reversed(&doc);
    AddPolygon(reversed, {{3, 1.5f}, {1, 0.5f}});
    EXPECT_NEAR(Integrate(doc, segment, 3, true), -5.0, 1e-5);
    EXPECT_NEAR(Integrate(doc, reversed, 3, true), 5.0, 1e-5);
    // An open contour encloses no region.
    IntegralResult r;
    r[0] = 7.0;
    EXPECT_EQ(IntegrateOverRegion(doc, 103, segment, r).status, IntegrationStatus::NoRegion);
    EXPECT_EQ(r[0], 0.0);
    CContour empty(&doc);
    EXPECT_EQ(IntegrateAlongContour(doc, 3, empty, r).status, IntegrationStatus::NoContour);

    // A circle of two half arcs across many triangles: its area within the
    // arcs' polygon deviation, U integrates to U(centre) times the area.
    CContour circle(&doc);
    AddCircle(circle, {2.1f, 0.9f}, 0.6f);
    const double area = kPi * 0.36;
    EXPECT_NEAR(Integrate(doc, circle, 103, false), area, 3e-6 * area);
    EXPECT_NEAR(Integrate(doc, circle, 1, false), (1 + 3 * 2.1 + 2 * 0.9) * area,
                1e-5 * (1 + 3 * 2.1 + 2 * 0.9) * area);
    EXPECT_NEAR(Integrate(doc, circle, 3, true), 0.0, 1e-4);

    // A clockwise branch inside the square cuts a hole out of its region.
    CContour holed(&doc);
    AddPolygon(holed, {{1, 0.5f}, {3, 0.5f}, {3, 1.5f}, {1, 1.5f}, {1, 0.5f}});
    AddPolygon(holed, {{1.5f, 0.75f}, {1.5f, 1.25f}, {2.5f, 1.25f}, {2.5f, 0.75f}, {1.5f, 0.75f}});
    EXPECT_NEAR(Integrate(doc, holed, 103, false), 2.0 - 0.5, 1e-6);

    // A region reaching out of the mesh counts only the solved part.
    CContour beyond(&doc);
    AddPolygon(beyond, {{3, 1}, {5, 1}, {5, 3}, {3, 3}, {3, 1}});
    EXPECT_NEAR(Integrate(doc, beyond, 103, false), 1.0, 1e-6);
}

// A branch of edge parts that follows the boundary ring of a block
// encloses exactly that block.
TEST(ContourIntegration, EdgePartsFollowTheBlockBoundary) {
    HandDoc hd({{0, 0, 0.5f, 0.5f, 4, 2}, {3, 0, 0.5f, 0.5f, 2, 2}});
    hd.SetField(LinearFieldAt);
    ShowDoc& doc = hd.Doc();
    PostBlock& block = doc.m_Blocks[0];
    CContour contour(&doc);
    CBranch* branch = contour.AddBranch();
    EdgeTip* tip = block.ring;
    int parts = 0;
    do {
        CLinePart* part = branch->NewLinePart();
        part->tip = tip;
        part->start = {tip->vertex->point.x, tip->vertex->point.y};
        part->end = {tip->Twin()->vertex->point.x, tip->Twin()->vertex->point.y};
        tip = tip->NextInBlock();
        ++parts;
    } while (tip != block.ring && parts < 100);
    contour.Recompute();
    ASSERT_TRUE(branch->IsClosed());
    ASSERT_EQ(parts, 12);
    EXPECT_NEAR(Integrate(doc, contour, 103, false), 2.0, 1e-9);
    EXPECT_NEAR(Integrate(doc, contour, 1, false), 2.0 * (1 + 3 * 1.0 + 2 * 0.5), 1e-5);
    EXPECT_EQ(RegionContainsPoint(*branch, {1.0f, 0.5f}), 2);
    EXPECT_EQ(RegionContainsPoint(*branch, {3.5f, 0.5f}), 0);
    EXPECT_EQ(RegionContainsPoint(*branch, {2.0f, 0.25f}), 1);
}

TEST(ContourIntegration, BlockLoopsAndMeshErrors) {
    HandDoc hd({{0, 0, 0.5f, 0.5f, 4, 2}, {3, 0, 0.5f, 0.5f, 2, 2}});
    hd.SetField(LinearFieldAt);
    ShowDoc& doc = hd.Doc();
    IntegralResult all;
    ASSERT_TRUE(IntegrateOverBlocks(doc, 103, all, nullptr).Ok());
    EXPECT_NEAR(all[3], 2 * (2.0 + 1.0), 1e-6);  // twice the areas
    IntegralResult one;
    ASSERT_TRUE(IntegrateBlock(doc, 1, doc.m_Blocks[1], one).Ok());
    // U over [3, 4] x [0, 1]: U(3.5, 0.5) = 12.5.
    EXPECT_NEAR(one[0], 12.5, 1e-5);
    // Code 21 in blocks that do not conduct adds nothing.
    IntegralResult losses;
    ASSERT_TRUE(IntegrateOverBlocks(doc, 21, losses, nullptr).Ok());
    EXPECT_EQ(losses[0], 0.0);

    // Joule losses of conducting blocks: J = sigma x the block value =
    // 2 x 3 everywhere, so J^2 / sigma = 18 per unit area; block by block
    // and through a region around both blocks alike.
    BlockLabelData copper;
    copper.flags = BlockLabelData::kMaterial;
    copper.material[0] = copper.material[1] = 1.0f;
    copper.conductivity[0] = 2.0f;
    for (PostBlock& b : doc.m_Blocks) {
        b.data = &copper;
        b.flags |= PostBlock::kConducting;
        b.sourceValue = 3.0f;
    }
    IntegralResult byBlocks;
    ASSERT_TRUE(IntegrateOverBlocks(doc, 21, byBlocks, nullptr).Ok());
    EXPECT_NEAR(byBlocks[0], 18.0 * 3.0, 1e-9);
    IntegralResult onlyOne;
    ASSERT_TRUE(IntegrateOverBlocks(doc, 21, onlyOne, &copper).Ok());
    EXPECT_NEAR(onlyOne[0], 18.0 * 3.0, 1e-9);
    CContour around(&doc);
    AddPolygon(around, {{-1, -1}, {5, -1}, {5, 2}, {-1, 2}, {-1, -1}});
    EXPECT_NEAR(Integrate(doc, around, 21, false), 18.0 * 3.0, 1e-9);
    // The flux linkage of a region of zero area is 0, not a division by 0.
    CContour outside(&doc);
    AddPolygon(outside, {{6, 6}, {7, 6}, {7, 7}, {6, 7}, {6, 6}});
    EXPECT_EQ(Integrate(doc, outside, 17, false), 0.0);
    for (PostBlock& b : doc.m_Blocks) {
        b.data = nullptr;
        b.flags &= static_cast<std::uint16_t>(~PostBlock::kConducting);
    }

    // A broken ring: the error comes back, the record is cleared.
    PostBlock& block = doc.m_Blocks[0];
    HalfEdge* inner = &block.meshEdges.back().half[0];
    inner->Twin()->next = nullptr;
    IntegralResult broken;
    broken[0] = 5.0;
    const IntegrationOutcome o = IntegrateBlock(doc, 1, block, broken);
    EXPECT_EQ(o.status, IntegrationStatus::MeshError);
    EXPECT_NE(o.message.find("Contour integration error"), std::string::npos);
    EXPECT_EQ(broken[0], 0.0);
    CContour square(&doc);
    AddPolygon(square, {{0.2f, 0.2f}, {1, 0.2f}, {1, 0.8f}, {0.2f, 0.8f}, {0.2f, 0.2f}});
    IntegralResult region;
    EXPECT_EQ(IntegrateOverRegion(doc, 103, square, region).status, IntegrationStatus::MeshError);
    EXPECT_EQ(region[3], 0.0);
    IntegralValueCache cache;
    IntegrationOutcome outcome;
    EXPECT_EQ(cache.GetValue(doc, 103 | (0x0A12u << 16), square, &outcome), nullptr);
    EXPECT_EQ(outcome.status, IntegrationStatus::MeshError);
    EXPECT_EQ(cache.Find(103), nullptr);
}

// ---------------------------------------------------------------------------
// The solved examples.

TEST(ContourIntegrationExamples, GaussLawGivesTheCoaxialCapacitance) {
    post_test::SolvedExample coax("coaxial");
    ASSERT_TRUE(coax.Ok()) << coax.Error();
    ShowDoc& doc = coax.Doc();
    const double U = 100.0, a = 0.01, b = 0.02;
    const double capacitance = 2 * kPi * kEps0 / std::log(b / a);  // per metre of depth
    for (float r : {0.013f, 0.015f, 0.0185f}) {
        SCOPED_TRACE(r);
        CContour circle(&doc);
        AddCircle(circle, {0, 0}, r);
        const double charge = Integrate(doc, circle, 5, true);
        EXPECT_NEAR(charge / U, capacitance, 1e-2 * capacitance);
        // Walked clockwise the flux changes sign.
        CContour cw(&doc);
        CBranch* branch = cw.AddBranch();
        branch->AddLinePart(r, 0, 0, nullptr, -r, 0, 0, nullptr, -kPi);
        branch->AddLinePart(-r, 0, 0, nullptr, r, 0, 0, nullptr, -kPi);
        cw.Recompute();
        EXPECT_NEAR(Integrate(doc, cw, 5, true), -charge, 1e-6 * std::fabs(charge));
        // The energy inside the circle: pi eps0 U^2 ln(r/a) / ln(b/a)^2.
        const double energy = kPi * kEps0 * U * U * std::log(r / a) / std::pow(std::log(b / a), 2);
        EXPECT_NEAR(Integrate(doc, circle, 12, false), energy, 2e-2 * energy);
    }
    // A diameter across the inner conductor: only its parts in the solved
    // annulus count, and the radial field has no flux through it.
    CContour diameter(&doc);
    AddPolygon(diameter, {{-0.019f, 0.0f}, {0.019f, 0.0f}});
    EXPECT_NEAR(Integrate(doc, diameter, 100, true), 2 * (0.019 - a), 2e-4 * 0.018);
    EXPECT_NEAR(Integrate(doc, diameter, 5, true), 0.0, 1e-3 * capacitance * U);
    // Through the whole domain the energy is C U^2 / 2.
    CContour outer(&doc);
    AddCircle(outer, {0, 0}, 0.021f);
    EXPECT_NEAR(Integrate(doc, outer, 12, false), 0.5 * capacitance * U * U,
                1e-2 * 0.5 * capacitance * U * U);
}

// The walk of the last contour is kept on the document: a second integral
// along the same contour reuses it and gives the bits a fresh walk gives; a
// changed contour, a layer read again or a change of units walks afresh.
TEST(ContourIntegrationExamples, TheLastContoursWalkIsKeptWhileContourAndMeshStay) {
    const double U = 100.0, a = 0.01, b = 0.02;
    const double capacitance = 2 * kPi * kEps0 / std::log(b / a);
    enum class Change { kNone, kOtherContour, kLayerReadAgain, kMillimetres };
    const struct {
        const char* name;
        Change change;
    } rows[] = {
        {"the same contour again", Change::kNone},
        {"another circle", Change::kOtherContour},
        {"the layer read again", Change::kLayerReadAgain},
        {"the units changed to millimetres", Change::kMillimetres},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        post_test::SolvedExample coax("coaxial");
        ASSERT_TRUE(coax.Ok()) << coax.Error();
        ShowDoc& doc = coax.Doc();
        // A fresh walk's answer: nothing kept.
        const auto fresh = [&](const CContour& contour, std::uint32_t descriptor) {
            doc.m_contourWalks.reset();
            const double value = Integrate(doc, contour, descriptor, true);
            doc.m_contourWalks.reset();
            return value;
        };
        float r = 0.015f;
        CContour circle(&doc);
        AddCircle(circle, {0, 0}, r);
        const double firstCharge = Integrate(doc, circle, 5, true);
        EXPECT_NEAR(firstCharge / U, capacitance, 1e-2 * capacitance);
        const auto kept = doc.m_contourWalks;
        ASSERT_NE(kept, nullptr);

        CContour other(&doc);
        const CContour* walked = &circle;
        switch (row.change) {
            case Change::kNone:
                break;
            case Change::kOtherContour:
                r = 0.017f;
                AddCircle(other, {0, 0}, r);
                walked = &other;
                break;
            case Change::kLayerReadAgain:
                doc.RecomputeAllRanges();
                EXPECT_EQ(doc.m_contourWalks, nullptr);
                break;
            case Change::kMillimetres:
                doc.OnLengthUnit(ShowCommand::kFirstLengthUnit + 1);
                EXPECT_EQ(doc.m_contourWalks, nullptr);
                r = 15.0f;
                AddCircle(other, {0, 0}, r);
                walked = &other;
                break;
        }
        // Two quantities along the (possibly new) contour: the charge and
        // the length, each the bits of a fresh walk.
        const double charge = Integrate(doc, *walked, 5, true);
        if (row.change == Change::kNone)
            EXPECT_EQ(doc.m_contourWalks, kept);  // reused, not walked again
        else
            EXPECT_NE(doc.m_contourWalks, kept);
        const double length = Integrate(doc, *walked, 100, true);
        EXPECT_EQ(charge, fresh(*walked, 5));
        EXPECT_EQ(length, fresh(*walked, 100));
        EXPECT_NEAR(charge / U, capacitance, 1e-2 * capacitance);
        // The length in metres whatever the document's unit.
        const double metres = row.change == Change::kMillimetres ? r / 1000.0 : r;
        EXPECT_NEAR(length, 2 * kPi * metres, 2e-3 * 2 * kPi * metres);
        if (row.change == Change::kNone) EXPECT_EQ(charge, firstCharge);
    }
}

// The charge on a conductor read along its own edges, where the nodal field
// is fitted from the dielectric side only: the flux comes from the weak
// form of Gauss's law, within 1 % of the analytic charge (the nodal field
// puts it some percent low). The plane coax's inner circle and the
// axisymmetric inner sphere's arc (its ends on the axis, which adds
// nothing), each walked counter-clockwise along its mesh edges, as the
// model draws them.
TEST(ContourIntegrationExamples, ChargeAlongAConductorsEdges) {
    struct Row {
        const char* example;
        float radius;        // of the conductor's arcs
        double capacitance;  // per metre of depth (plane) or whole (axisymmetric)
    };
    const double a = 0.01, b = 0.02, U = 100.0;
    const Row rows[] = {
        {"coaxial", 0.01f, 2 * kPi * kEps0 / std::log(b / a)},
        {"spheres", 0.01f, 4 * kPi * kEps0 / (1 / a - 1 / b)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.example);
        post_test::SolvedExample example(row.example);
        ASSERT_TRUE(example.Ok()) << example.Error();
        ShowDoc& doc = example.Doc();
        CContour edges(&doc);
        CBranch* branch = edges.AddBranch();
        for (bool added = true; added;) {
            added = false;
            for (PostEdge& e : doc.m_Edges) {
                if (std::fabs(e.radius - row.radius) > 1e-6f ||
                    EdgeUsedByContour(*branch, e.tip[0]) || !edges.CanAppendEdge(e))
                    continue;
                if (branch->AppendEdge(e) != nullptr) added = true;
            }
        }
        edges.Recompute();
        ASSERT_GT(branch->PartCount(), 8);
        // Counter-clockwise: the conductor on the left.
        if (branch->area < 0.0) edges.ReverseBranch(branch);
        const double charge = Integrate(doc, edges, 5, true);
        EXPECT_NEAR(charge / U, row.capacitance, 1e-2 * row.capacitance);
        // Walked the other way the flux changes sign.
        edges.ReverseBranch(branch);
        EXPECT_NEAR(Integrate(doc, edges, 5, true), -charge, 1e-6 * std::fabs(charge));
    }
}

TEST(ContourIntegrationExamples, AxisymmetricGaussLawAndPappus) {
    post_test::SolvedExample spheres("spheres");
    ASSERT_TRUE(spheres.Ok()) << spheres.Error();
    ShowDoc& doc = spheres.Doc();
    ASSERT_TRUE(doc.IsAxisymmetric());
    const double U = 100.0, a = 0.01, b = 0.02;
    const double capacitance = 4 * kPi * kEps0 / (1 / a - 1 / b);
    // A half circle around the inner sphere, closed along the axis.
    const float r = 0.015f;
    CContour half(&doc);
    CBranch* branch = half.AddBranch();
    branch->AddLinePart(r, 0, 0, nullptr, -r, 0, 0, nullptr, kPi);
    branch->AddLinePart(-r, 0, 0, nullptr, r, 0, 0, nullptr, 0.0);
    half.Recompute();
    const double charge = Integrate(doc, half, 5, true);
    EXPECT_NEAR(charge / U, capacitance, 2e-2 * capacitance);

    // Pappus: a rectangle x -3..3 mm, r 12..16 mm sweeps
    // pi (r1^2 - r0^2) (x1 - x0).
    CContour rect(&doc);
    AddPolygon(rect, {{-0.003f, 0.012f},
                      {0.003f, 0.012f},
                      {0.003f, 0.016f},
                      {-0.003f, 0.016f},
                      {-0.003f, 0.012f}});
    const double volume = kPi * (0.016 * 0.016 - 0.012 * 0.012) * 0.006;
    EXPECT_NEAR(Integrate(doc, rect, 102, false), volume, 1e-5 * volume);
    EXPECT_NEAR(Integrate(doc, rect, 103, false), 0.006 * 0.004, 1e-5 * 0.006 * 0.004);
    // Its swept surface: 2 pi times the first moment of its boundary.
    const double surface = 2 * kPi * (0.012 * 0.006 + 0.016 * 0.006 + 2 * 0.004 * 0.014);
    // The walker ends a piece at a mesh node within twice its step tolerance
    // of the part (here up to about 5 micrometres off the line, by where the
    // smoothing left the nodes), so the walked path is a little longer than
    // the drawn one.
    EXPECT_NEAR(Integrate(doc, rect, 100, true), 0.02, 3e-4 * 0.02);
    EXPECT_NEAR(Integrate(doc, rect, 101, true), surface, 3e-4 * surface);
}

TEST(ContourIntegrationExamples, ConductorCurrentGivesItsResistance) {
    post_test::SolvedExample bar("conductor");
    ASSERT_TRUE(bar.Ok()) << bar.Error();
    ShowDoc& doc = bar.Doc();
    // A cut across the bar at x = 40 mm walked upwards (normal +x): the
    // current sigma E w t = 2 A; R = U / I = 5 ohm.
    CContour cut(&doc);
    AddPolygon(cut, {{0.04f, 0.0f}, {0.04f, 0.02f}});
    const double current = Integrate(doc, cut, 5, true);
    EXPECT_NEAR(current, 2.0, 1e-4);
    EXPECT_NEAR(10.0 / current, 5.0, 1e-3);
    // The power in the whole bar: U I = 20 W.
    CContour all(&doc);
    AddPolygon(all, {{-0.001f, -0.001f},
                     {0.101f, -0.001f},
                     {0.101f, 0.021f},
                     {-0.001f, 0.021f},
                     {-0.001f, -0.001f}});
    EXPECT_NEAR(Integrate(doc, all, 11, false), 20.0, 1e-3);
}

TEST(ContourIntegrationExamples, TwoLayersCarryTheOneCurrentTheirResistivitiesGive) {
    using namespace Examples::Setup;
    post_test::SolvedExample layers("two_layers");
    ASSERT_TRUE(layers.Ok()) << layers.Error();
    ShowDoc& doc = layers.Doc();
    // The labels store resistivities 0.01 and 0.001 ohm m; a cut across
    // each layer finds the same current J w t = 3.6364 A, which only the
    // conductivities 100 and 1000 S/m give from the two fields.
    for (const float x : {0.025f, 0.075f}) {
        SCOPED_TRACE(x);
        CContour cut(&doc);
        AddPolygon(cut, {{x, 0.0f}, {x, static_cast<float>(kLayersW)}});
        EXPECT_NEAR(Integrate(doc, cut, 5, true), kLayersI, 1e-4 * kLayersI);
    }
    // The power in the whole bar: U I.
    CContour all(&doc);
    AddPolygon(all, {{-0.001f, -0.001f},
                     {0.101f, -0.001f},
                     {0.101f, 0.021f},
                     {-0.001f, 0.021f},
                     {-0.001f, -0.001f}});
    EXPECT_NEAR(Integrate(doc, all, 11, false), kLayersU * kLayersI, 1e-3 * kLayersU * kLayersI);
}

}  // namespace

namespace electrode_charge {

// A plate capacitor of two dielectric layers side by side: x < W/2 with
// er1, x > W/2 with er2, the plate y = D at U over both, the ground y = 0.
// The field is U / D everywhere (the side faces carry no flux), so the
// potentials are exact and the charge is eps0 U (er1 + er2) W / (2 D).
namespace Beside {
inline constexpr double kW = 0.02, kD = 0.01, kU = 100.0, kEr1 = 1.0, kEr2 = 4.0;
inline void Draw(Examples::ProblemBuilder& b) {
    using namespace Examples;
    b.Polygon({{0, 0}, {kW, 0}, {kW, kD}, {0, kD}});
    b.Edge({kW / 2, 0}, {kW / 2, kD});
    b.BlockLabel({kW / 4, kD / 2}, "Left");
    b.BlockLabel({3 * kW / 4, kD / 2}, "Right");
    b.EdgeLabel("Plate", OnLineY(kD));
    b.EdgeLabel("Ground", OnLineY(0));
    b.Data(CDataDoc::kAreaList, "Left", Permittivity(static_cast<float>(kEr1 * Examples::kEps0)));
    b.Data(CDataDoc::kAreaList, "Right", Permittivity(static_cast<float>(kEr2 * Examples::kEps0)));
    b.Data(CDataDoc::kEdgeList, "Plate", PrescribedEdge(static_cast<float>(kU)));
    b.Data(CDataDoc::kEdgeList, "Ground", PrescribedEdge(0.0f));
}
inline const Examples::Example& Example() {
    static const Examples::Example example = {
        "two_beside",
        "Two dielectrics side by side (plane electrostatics)",
        0,
        0,
        1e-3,
        Draw,
        [](Examples::Point p) { return kU * p.y / kD; },
        [](Examples::Point) {
            return Examples::Vector2{0, -kU / kD};
        },
        [](Examples::Point p) { return Examples::Setup::Box(p, kW, kD); },
        kU,
        kU / kD,
        {},
        "V",
        "V/m"};
    return example;
}
}  // namespace Beside

// The contour along every edge of a label, chained from the first one.
void LabelEdges(CContour& edges, ShowDoc& doc, const std::string& label) {
    CBranch* branch = edges.AddBranch();
    for (bool added = true; added;) {
        added = false;
        for (PostEdge& e : doc.m_Edges) {
            if (e.data == nullptr || e.data->name == nullptr || *e.data->name != label ||
                EdgeUsedByContour(*branch, e.tip[0]) || !edges.CanAppendEdge(e))
                continue;
            if (branch->AppendEdge(e) != nullptr) added = true;
        }
    }
    edges.Recompute();
}

// The charge read along an electrode's own edges where dielectrics of two
// permittivities meet it (beside) or lie under it (stacked), and along
// lines across the dielectric: the potentials are exact (a uniform field in
// each layer), so each way gives the analytic charge. The electrode's
// corner nodes also touch flux-free side faces, and the node between the
// two layers an interface: their flux is the electrode's all the same
// (shared with those faces, the plate's charge came out 2.5 % and 5 % low
// at this 1 mm mesh).
TEST(ContourIntegrationExamples, ChargeOnTheElectrodesOfTwoLayerCapacitors) {
    namespace T = post_test::TwoLayer;
    namespace B = Beside;
    const double stacked = kEps0 * T::kU * T::kW / (T::kD1 / T::kEr1 + (T::kD - T::kD1) / T::kEr2);
    const double beside = kEps0 * B::kU * (B::kEr1 + B::kEr2) * B::kW / (2 * B::kD);
    post_test::SolvedExample one(T::Example());
    post_test::SolvedExample two(B::Example());
    ASSERT_TRUE(one.Ok()) << one.Error();
    ASSERT_TRUE(two.Ok()) << two.Error();
    struct Row {
        const char* name;
        post_test::SolvedExample& example;
        const char* label;  // an electrode's edges, or null for the line
        float y;            // the line across the dielectric
        double charge;
    } rows[] = {
        {"stacked: the plate", one, "Plate", 0, stacked},
        {"stacked: the ground", one, "Ground", 0, stacked},
        {"stacked: a line in the lower layer", one, nullptr, 0.002f, stacked},
        {"stacked: a line in the upper layer", one, nullptr, 0.007f, stacked},
        {"beside: the plate", two, "Plate", 0, beside},
        {"beside: the ground", two, "Ground", 0, beside},
        {"beside: a line across both", two, nullptr, 0.005f, beside},
    };
    for (Row& row : rows) {
        SCOPED_TRACE(row.name);
        ShowDoc& doc = row.example.Doc();
        CContour c(&doc);
        if (row.label != nullptr) {
            LabelEdges(c, doc, row.label);
            ASSERT_EQ(c.BranchCount(), 1);
            EXPECT_NEAR(c.TotalLength(), 0.02, 1e-9);
        } else {
            AddPolygon(c, {{0.0f, row.y}, {0.02f, row.y}});
        }
        EXPECT_NEAR(std::fabs(Integrate(doc, c, 5, true)), row.charge, 1e-5 * row.charge);
    }
}

}  // namespace electrode_charge
