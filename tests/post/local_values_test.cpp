// Local field evaluation: the 19 local values and the single-code
// evaluation on hand-made point records (closed forms of the material
// laws, frames, energy and current densities), NiceRange, and the values
// at points of the solved examples against their analytic answers; the
// ranges and the recovered derivatives filled on first need.

#include "post/local_values.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <limits>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "base/material_curve.h"
#include "base/math_constants.h"
#include "examples/example_set.h"
#include "post/contour.h"
#include "post/contour_integration.h"
#include "post/integral_tables.h"
#include "post/point_location.h"
#include "post/quantities.h"
#include "post/results_reader.h"
#include "post/show_doc.h"
#include "tests/post/hand_mesh.h"
#include "tests/post/post_fixture.h"

namespace {

using namespace ShowSpace;

constexpr double kEpsilon0 = 8.854187818e-12;
constexpr double kMu0 = 1.2566370614359173e-6;

FieldContext ValueContext(int kind, bool polar = false, bool axisymmetric = false) {
    FieldContext ctx;
    ctx.problemKind = kind;
    ctx.fieldKind = FieldKindOfProblem(kind);
    ctx.axisymmetric = axisymmetric;
    ctx.axisymmetricMagnetic = axisymmetric && ctx.fieldKind == 1;
    ctx.polarDisplay = polar;
    return ctx;
}

FieldPoint Point(float x, float y, float U, float vx, float vy) {
    FieldPoint p;
    p.x = x;
    p.y = y;
    p.U = U;
    p.V[0] = vx;
    p.V[1] = vy;
    return p;
}

BlockMaterial ValueMaterial(float mx, float my) {
    BlockMaterial m;
    m.blockFlags = PostBlock::kSolved;
    m.dataFlags = BlockLabelData::kMaterial;
    m.m[0] = mx;
    m.m[1] = my;
    return m;
}

// Every code 0-18 of the record agrees with the single-code evaluation.
void ExpectRecordMatchesCodes(const FieldContext& ctx, const BlockMaterial& mat,
                              const FieldPoint& p) {
    const LocalValues v = ComputeLocalValues(ctx, mat, p);
    for (int code = 0; code < LocalValues::kCount; ++code)
        EXPECT_NEAR(v[code], EvaluateLocalQuantity(ctx, mat, code, p, 0, 0),
                    1e-6 * (1.0 + std::fabs(v[code])))
            << "code " << code;
}

TEST(LocalValues, MaterialLawsAndFrames) {
    struct Row {
        const char* name;
        FieldContext ctx;
        BlockMaterial mat;
        FieldPoint p;
        // Expected elements 0-8 (NaN: not checked).
        double expected[9];
    };
    const double nan = std::nan("");
    const float eps = static_cast<float>(2 * kEpsilon0);
    BlockMaterial polarAniso = ValueMaterial(2.0f, 5.0f);
    polarAniso.dataFlags |= BlockLabelData::kPolar;
    BlockMaterial polarIso = ValueMaterial(3.0f, 3.0f);
    polarIso.dataFlags |= BlockLabelData::kPolar;
    const Row rows[] = {
        {"isotropic electrostatics: D = eps E, w = eps E^2 / 2",
         ValueContext(0),
         ValueMaterial(eps, eps),
         Point(0.3f, 0.4f, 7.0f, 3.0f, -4.0f),
         {7.0, 5.0, 3.0, -4.0, 5.0 * eps, 3.0 * eps, -4.0 * eps, 2.0, 0.5 * eps * 25.0}},
        {"isotropic material shows no frame change in polar mode",
         ValueContext(0, true),
         ValueMaterial(eps, eps),
         Point(1.0f, 0.0f, 7.0f, 3.0f, -4.0f),
         {7.0, 5.0, 3.0, -4.0, 5.0 * eps, 3.0 * eps, -4.0 * eps, 2.0, nan}},
        {"polar display on the y axis: (radial, tangential) = (vy, -vx)",
         ValueContext(0, true),
         ValueMaterial(eps, eps),
         Point(0.0f, 2.0f, 7.0f, 3.0f, -4.0f),
         {7.0, 5.0, -4.0, -3.0, 5.0 * eps, -4.0 * eps, -3.0 * eps, 2.0, nan}},
        {"magnetics: H = nu B, relative permeability (1/mu0)/nu",
         ValueContext(1),
         ValueMaterial(static_cast<float>(1 / (1000 * kMu0)),
                       static_cast<float>(1 / (1000 * kMu0))),
         Point(0.1f, 0.1f, 1e-3f, 0.6f, 0.8f),
         {1e-3, 1.0, 0.6, 0.8, 1.0 / (1000 * kMu0), 0.6 / (1000 * kMu0), 0.8 / (1000 * kMu0),
          1000.0, 0.5 / (1000 * kMu0)}},
        {"axisymmetric magnetics shows the flux 2 pi U",
         ValueContext(1, false, true),
         ValueMaterial(1.0f, 1.0f),
         Point(0.1f, 0.2f, 0.25f, 0.0f, 1.0f),
         {2 * kPi * 0.25, 1.0, 0.0, 1.0, 1.0, 0.0, 1.0, 1.0 / kMu0 / 1.0, 0.5}},
        {"heat: the conductivity as it stands, no halving of nothing",
         ValueContext(2),
         ValueMaterial(50.0f, 50.0f),
         Point(0.0f, 0.0f, 90.0f, 400.0f, 0.0f),
         {90.0, 400.0, 400.0, 0.0, 20000.0, 20000.0, 0.0, 50.0, 0.5 * 50 * 400.0 * 400.0}},
        {"current flow: resistivity, power density sigma E^2",
         ValueContext(5),
         ValueMaterial(100.0f, 100.0f),
         Point(0.0f, 0.0f, 5.0f, 100.0f, 0.0f),
         {5.0, 100.0, 100.0, 0.0, 1e4, 1e4, 0.0, 0.01, 1e6}},
        {"anisotropic polar axes at (0, 1): material frame (radial, tangential)",
         ValueContext(0),
         polarAniso,
         // V = (1, 2) Cartesian; radial 2, tangential -1; T = (4, -5) in
         // the material frame; back to Cartesian (5, 4).
         Point(0.0f, 1.0f, 0.0f, 1.0f, 2.0f),
         {0.0, std::sqrt(5.0), 1.0, 2.0, std::sqrt(41.0), 5.0, 4.0, 5.0 / kEpsilon0,
          0.5 * (2 * 4.0 + 5 * 1.0)}},
        {"polar axes with equal constants do not orient",
         ValueContext(0),
         polarIso,
         Point(0.0f, 1.0f, 0.0f, 1.0f, 2.0f),
         {0.0, std::sqrt(5.0), 1.0, 2.0, 3 * std::sqrt(5.0), 3.0, 6.0, 3.0 / kEpsilon0, 7.5}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const LocalValues v = ComputeLocalValues(row.ctx, row.mat, row.p);
        for (int i = 0; i < 9; ++i) {
            if (std::isnan(row.expected[i])) continue;
            EXPECT_NEAR(v[i], row.expected[i], 2e-6 * (1.0 + std::fabs(row.expected[i])))
                << "element " << i;
        }
        ExpectRecordMatchesCodes(row.ctx, row.mat, row.p);
        // V2 is SecondVector of the stored vector, in Cartesian components.
        const FloatPoint t = SecondVector(row.ctx, row.mat, row.p, {row.p.V[0], row.p.V[1]});
        EXPECT_NEAR(std::hypot(t.x, t.y), v[4], 1e-5 * (1 + v[4]));
    }
}

TEST(LocalValues, DirectionalCodes) {
    const FieldContext ctx = ValueContext(0);
    const BlockMaterial mat = ValueMaterial(2.0f, 2.0f);
    const FieldPoint p = Point(0.0f, 0.0f, 0.0f, 3.0f, 4.0f);
    // Direction (0.6, 0.8): along V.
    EXPECT_NEAR(EvaluateLocalQuantity(ctx, mat, 19, p, 0.6f, 0.8f), 5.0, 1e-6);
    EXPECT_NEAR(EvaluateLocalQuantity(ctx, mat, 20, p, 0.6f, 0.8f), 0.0, 1e-6);
    EXPECT_NEAR(EvaluateLocalQuantity(ctx, mat, 21, p, 0.6f, 0.8f), 10.0, 1e-5);
    // Direction (1, 0): normal 3, tangential 4 (n x V).
    EXPECT_NEAR(EvaluateLocalQuantity(ctx, mat, 19, p, 1.0f, 0.0f), 3.0, 1e-6);
    EXPECT_NEAR(EvaluateLocalQuantity(ctx, mat, 20, p, 1.0f, 0.0f), 4.0, 1e-6);
    EXPECT_NEAR(EvaluateLocalQuantity(ctx, mat, 22, p, 1.0f, 0.0f), 8.0, 1e-5);
    EXPECT_EQ(EvaluateLocalQuantity(ctx, mat, 23, p, 1.0f, 0.0f), 0.0);
    EXPECT_EQ(EvaluateLocalQuantity(ctx, mat, -1, p, 1.0f, 0.0f), 0.0);
}

TEST(LocalValues, TensorElements) {
    // Tensor (xx, yy, xy) = (3, 1, 1): principal values 2 +- sqrt(2).
    FieldPoint p = Point(0.0f, 5.0f, 0.0f, 0.0f, 0.0f);
    p.T[0] = 3.0f;
    p.T[1] = 1.0f;
    p.T[2] = 1.0f;
    const LocalValues cart = ComputeLocalValues(ValueContext(0), ValueMaterial(1, 1), p);
    EXPECT_FLOAT_EQ(cart[9], 3.0f);
    EXPECT_FLOAT_EQ(cart[10], 1.0f);
    EXPECT_FLOAT_EQ(cart[11], 1.0f);
    EXPECT_NEAR(cart[12], 2 + std::sqrt(2.0), 1e-6);
    EXPECT_NEAR(cart[13], 2 - std::sqrt(2.0), 1e-6);
    // Polar display on the y axis: radial along y, so (xx, yy) swap and the
    // shear changes sign; the principal values stay.
    const LocalValues polar = ComputeLocalValues(ValueContext(0, true), ValueMaterial(1, 1), p);
    EXPECT_NEAR(polar[9], 1.0, 1e-6);
    EXPECT_NEAR(polar[10], 3.0, 1e-6);
    EXPECT_NEAR(polar[11], -1.0, 1e-6);
    EXPECT_FLOAT_EQ(polar[12], cart[12]);
    // Other field kinds leave the tensor elements 0.
    const LocalValues magnetic = ComputeLocalValues(ValueContext(1), ValueMaterial(1, 1), p);
    for (int code = 9; code <= 13; ++code) EXPECT_EQ(magnetic[code], 0.0f) << code;
}

TEST(LocalValues, CurvesAndPermanentMagnets) {
    // A linear curve y = 2 x: the ratio is 2 at every flux density.
    MaterialCurve curve({{0.0f, 0.0f, 2.0f, 0.0f, 0.0f}, {10.0f, 20.0f, 2.0f, 0.0f, 0.0f}});
    BlockMaterial mat = ValueMaterial(0.0f, 0.0f);
    mat.dataFlags |= BlockLabelData::kCurve;
    mat.curve = &curve;
    const FieldPoint p = Point(0.0f, 0.0f, 0.0f, 3.0f, 4.0f);
    const LocalValues v = ComputeLocalValues(ValueContext(1), mat, p);
    EXPECT_NEAR(v[4], 10.0, 1e-5);
    EXPECT_NEAR(v[7], (1 / kMu0) / 2.0, 1.0);
    // Energy: the integral of 2 B dB from 0 to 5 = 25.
    EXPECT_NEAR(v[8], 25.0, 1e-4);
    // Heat with a curve of the temperature: k = y(U).
    const LocalValues heat =
        ComputeLocalValues(ValueContext(2), mat, Point(0, 0, 3.0f, 1.0f, 0.0f));
    EXPECT_NEAR(heat[4], 6.0, 1e-5);
    EXPECT_NEAR(heat[7], 6.0, 1e-5);

    // A linear permanent magnet: H = nu B - S, Br = S / nu,
    // w = |H . (Br - B)| / 2.
    BlockMaterial magnet = ValueMaterial(2.0f, 2.0f);
    magnet.dataFlags |= BlockLabelData::kCoercive;
    magnet.coercive = {4.0f, 0.0f};
    magnet.remanent = {2.0f, 0.0f};
    const FieldPoint q = Point(0.0f, 0.0f, 0.0f, 1.0f, 1.0f);
    const LocalValues m = ComputeLocalValues(ValueContext(1), magnet, q);
    EXPECT_NEAR(m[5], -2.0, 1e-6);
    EXPECT_NEAR(m[6], 2.0, 1e-6);
    EXPECT_NEAR(m[8], 0.5 * std::fabs(-2.0 * 1.0 + 2.0 * -1.0), 1e-6);
    // Co-energy with a magnet: |H . B| + w.
    EXPECT_NEAR(CoEnergyDensity(ValueContext(1), magnet, q, {1.0f, 1.0f}), 0.0 + 2.0, 1e-6);
}

TEST(LocalValues, TransientCurrentDensities) {
    FieldContext ctx = ValueContext(7);
    ctx.unitsPerMetre = 1000.0;  // millimetres
    BlockMaterial conductor = ValueMaterial(1.0f, 1.0f);
    conductor.blockFlags |= PostBlock::kConducting;
    conductor.sigma = 2.0f;
    conductor.sourceValue = 3.0f;
    FieldPoint p = Point(10.0f, 20.0f, 0.0f, 0.0f, 0.0f);
    p.dUdt = 0.5f;
    const LocalValues v = ComputeLocalValues(ctx, conductor, p);
    EXPECT_NEAR(v[15], 6.0, 1e-6);         // sigma x source value
    EXPECT_NEAR(v[16], -1.0, 1e-6);        // -sigma dU/dt
    EXPECT_NEAR(v[14], 5.0, 1e-6);         // total
    EXPECT_NEAR(v[17], 25.0 / 2.0, 1e-5);  // total^2 / sigma
    EXPECT_NEAR(v[18], 2.0, 1e-6);

    // Axisymmetric: divided by 2 pi r and r (r in metres); 0 on the axis.
    FieldContext axi = ValueContext(7, false, true);
    axi.unitsPerMetre = 1000.0;
    const LocalValues a = ComputeLocalValues(axi, conductor, p);
    EXPECT_NEAR(a[15], 6.0 / (2 * kPi * 0.02), 1e-4);
    EXPECT_NEAR(a[16], -1.0 / 0.02, 1e-4);
    FieldPoint onAxis = p;
    onAxis.y = 0.0f;
    const LocalValues zero = ComputeLocalValues(axi, conductor, onAxis);
    EXPECT_EQ(zero[15], 0.0f);
    EXPECT_EQ(zero[16], 0.0f);

    // A block that does not conduct: no eddy current and no losses.
    BlockMaterial insulator = ValueMaterial(1.0f, 1.0f);
    const LocalValues n = ComputeLocalValues(ctx, insulator, p);
    EXPECT_EQ(n[16], 0.0f);
    EXPECT_EQ(n[17], 0.0f);
    EXPECT_EQ(n[15], 0.0f);
    // Other kinds leave 14-18 at 0.
    const LocalValues s = ComputeLocalValues(ValueContext(1), conductor, p);
    for (int code = 14; code <= 18; ++code) EXPECT_EQ(s[code], 0.0f) << code;
}

// A range takes the values in the order met: of equal values (+0 and -0)
// the first stays, a NaN never enters, an unavailable code keeps "not
// found", and an infinite value is a value.
TEST(LocalValues, WidenRangesTakesValuesInTheOrderMet) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const struct {
        const char* name;
        std::vector<float> values;
        bool available;
        float lo, hi;
    } rows[] = {
        {"-0 then +0", {-0.0f, 0.0f}, true, -0.0f, -0.0f},
        {"+0 then -0", {0.0f, -0.0f}, true, 0.0f, 0.0f},
        {"-0 between", {1.0f, -0.0f, 0.0f, -1.0f}, true, -1.0f, 1.0f},
        {"NaN first", {nan, 2.0f, -3.0f}, true, -3.0f, 2.0f},
        {"NaN between", {2.0f, nan, 5.0f}, true, 2.0f, 5.0f},
        {"NaN only", {nan}, true, kNoValue, -kNoValue},
        {"infinities", {-inf, 1.0f, inf}, true, -inf, inf},
        {"one value", {7.5f}, true, 7.5f, 7.5f},
        {"unavailable code", {1.0f, 2.0f}, false, kNoValue, -kNoValue},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // The row's code is 3; code 5 is always available and takes 10 + the
        // value's index, every other code is unavailable.
        bool available[LocalValues::kCount] = {};
        available[3] = row.available;
        available[5] = true;
        LocalValues lo, hi;
        lo.Fill(kNoValue);
        hi.Fill(-kNoValue);
        for (std::size_t i = 0; i < row.values.size(); ++i) {
            LocalValues v;
            v.Fill(42.0f);
            v[3] = row.values[i];
            v[5] = 10.0f + static_cast<float>(i);
            WidenRanges(lo, hi, v, available);
        }
        EXPECT_EQ(std::bit_cast<std::uint32_t>(lo[3]), std::bit_cast<std::uint32_t>(row.lo));
        EXPECT_EQ(std::bit_cast<std::uint32_t>(hi[3]), std::bit_cast<std::uint32_t>(row.hi));
        EXPECT_EQ(lo[5], 10.0f);
        EXPECT_EQ(hi[5], 10.0f + static_cast<float>(row.values.size() - 1));
        for (int code = 0; code < LocalValues::kCount; ++code) {
            if (code == 3 || code == 5) continue;
            EXPECT_EQ(lo[code], kNoValue) << code;
            EXPECT_EQ(hi[code], -kNoValue) << code;
        }
    }
}

TEST(LocalValues, NiceRange) {
    struct Row {
        const char* name;
        float lo, hi;
        float expectLo, expectHi;
    };
    const Row rows[] = {
        {"zero range", 0.0f, 0.0f, -0.001f, 0.001f},
        {"nothing found", FLT_MAX, -FLT_MAX, -0.001f, 0.001f},
        {"one value", 5.0f, 5.0f, 4.99f, 5.01f},
        {"reversed pair", 3.0f, 1.0f, 1.0f, 3.0f},
        {"rounded outwards", 1.2345f, 2.3456f, 1.23f, 2.35f},
        {"negative low end", -1.2345f, 2.3456f, -1.24f, 2.35f},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        float lo = row.lo, hi = row.hi;
        NiceRange(lo, hi);
        EXPECT_NEAR(lo, row.expectLo, 1e-6);
        EXPECT_NEAR(hi, row.expectHi, 1e-6);
    }
    EXPECT_EQ(VectorCodeOfMode(0), 1);
    EXPECT_EQ(VectorCodeOfMode(1), 4);
    EXPECT_EQ(VectorCodeOfMode(2), 0);
    LocalValues r;
    r.Fill(0.0f);
    r[1] = 7.0f;
    r[4] = 9.0f;
    EXPECT_EQ(VectorMagnitudeOfRecord(0, r), 7.0f);
    EXPECT_EQ(VectorMagnitudeOfRecord(1, r), 9.0f);
    EXPECT_EQ(VectorMagnitudeOfRecord(2, r), 0.0f);
}

// ---------------------------------------------------------------------------
// The solved examples against their analytic answers.

struct ExampleRow {
    const char* name;
    // ValueMaterial constant m of the example (V2 = m V1).
    double material;
    // The relative material value the record shows (element 7).
    double relative;
    // Energy density of |V| (element 8), or < 0 when not offered.
    double (*energy)(double v, double m);
    double valueTolerance;  // relative to the example's value scale
    double fieldTolerance;  // relative to the analytic field magnitude
};

double HalfProduct(double v, double m) { return 0.5 * m * v * v; }
double FullProduct(double v, double m) { return m * v * v; }

void CheckExample(const ExampleRow& row) {
    SCOPED_TRACE(row.name);
    post_test::SolvedExample solved(row.name);
    ASSERT_TRUE(solved.Ok()) << solved.Error();
    ShowDoc& doc = solved.Doc();
    const Examples::Example& e = solved.Example();
    ASSERT_FALSE(e.probes.empty());
    for (const Examples::Point& probe : e.probes) {
        const auto x = static_cast<float>(probe.x);
        const auto y = static_cast<float>(probe.y);
        FieldPoint record;
        const LocalValues v = GetLocalValuesAt(doc, x, y, &record);
        ASSERT_NE(v[0], kNoValue) << probe.x << ", " << probe.y;
        const Examples::Vector2 f = e.field(probe);
        const double magnitude = std::hypot(f.x, f.y);
        const double fieldTol = row.fieldTolerance * e.fieldScale;
        EXPECT_NEAR(v[0], e.value(probe), row.valueTolerance * e.valueScale);
        EXPECT_NEAR(v[2], f.x, fieldTol);
        EXPECT_NEAR(v[3], f.y, fieldTol);
        EXPECT_NEAR(v[1], magnitude, fieldTol);
        EXPECT_NEAR(v[5], row.material * f.x, row.material * fieldTol);
        EXPECT_NEAR(v[6], row.material * f.y, row.material * fieldTol);
        EXPECT_NEAR(v[4], row.material * magnitude, row.material * fieldTol);
        EXPECT_NEAR(v[7], row.relative, 1e-5 * row.relative);
        if (row.energy != nullptr) {
            const double w = row.energy(magnitude, row.material);
            EXPECT_NEAR(v[8], w, 2.5 * row.fieldTolerance * row.energy(e.fieldScale, row.material));
        }
        // Every code agrees with the record at the located point.
        for (int code = 0; code < LocalValues::kCount; ++code)
            EXPECT_NEAR(EvaluateLocalQuantity(doc, code, record, 0, 0), v[code],
                        1e-6 * (1 + std::fabs(v[code])))
                << code;
    }
}

TEST(LocalValuesExamples, ParallelPlateLinearFieldIsExact) {
    CheckExample({"parallel_plate", 2 * kEpsilon0, 2.0, HalfProduct, 1e-5, 1e-5});
}

TEST(LocalValuesExamples, CoaxialCapacitor) {
    CheckExample({"coaxial", kEpsilon0, 1.0, HalfProduct, 2e-3, 2e-2});
}

TEST(LocalValuesExamples, ConcentricSpheres) {
    CheckExample({"spheres", kEpsilon0, 1.0, HalfProduct, 4e-3, 2e-2});
}

TEST(LocalValuesExamples, HeatSlabLinearFieldIsExact) {
    CheckExample({"heat_slab", 50.0, 50.0, nullptr, 1e-5, 1e-5});
}

TEST(LocalValuesExamples, ConductorLinearFieldIsExact) {
    CheckExample({"conductor", 100.0, 0.01, FullProduct, 1e-5, 1e-5});
}

TEST(LocalValuesExamples, CurrentSlab) {
    CheckExample({"current_slab", 1 / kMu0, 1.0, HalfProduct, 3e-3, 3e-2});
}

// A linear field in polar display: on the coaxial capacitor the radial
// component is the field and the tangential one vanishes.
TEST(LocalValuesExamples, PolarDisplayShowsRadialComponents) {
    post_test::SolvedExample solved("coaxial");
    ASSERT_TRUE(solved.Ok()) << solved.Error();
    ShowDoc& doc = solved.Doc();
    doc.OnCoordinates(40002);
    ASSERT_EQ(doc.GetCoordinatesMode(), 1);
    const double angles[] = {0.3, 1.9, 4.0};
    for (double a : angles) {
        const double r = 0.015;
        const Examples::Point probe{r * std::cos(a), r * std::sin(a)};
        const LocalValues v =
            GetLocalValuesAt(doc, static_cast<float>(probe.x), static_cast<float>(probe.y));
        const Examples::Vector2 f = solved.Example().field(probe);
        const double magnitude = std::hypot(f.x, f.y);
        EXPECT_NEAR(v[2], magnitude, 2e-2 * magnitude) << a;
        EXPECT_NEAR(v[3], 0.0, 2e-2 * magnitude) << a;
    }
}

}  // namespace

namespace {

using namespace ShowSpace;

// The ranges of the parallel-plate capacitor: potential 0 to 100 V, a
// uniform field of 10 kV/m, no field gradient (the recovered gradient of a
// linear potential is exact).
TEST(LocalValuesExamples, RangesAndRecoveredGradient) {
    post_test::SolvedExample plate("parallel_plate");
    ASSERT_TRUE(plate.Ok()) << plate.Error();
    ShowDoc& doc = plate.Doc();
    EXPECT_NEAR(doc.RangeMinimum()[0], 0.0, 1e-4);
    EXPECT_NEAR(doc.RangeMaximum()[0], 100.0, 1e-4);
    EXPECT_NEAR(doc.RangeMinimum()[1], 1e4, 0.1);
    EXPECT_NEAR(doc.RangeMaximum()[1], 1e4, 0.1);
    // Field gradient scale E / d = 1e6 V/m^2.
    for (int code = 9; code <= 13; ++code) {
        EXPECT_NEAR(doc.RangeMinimum()[code], 0.0, 10.0) << code;
        EXPECT_NEAR(doc.RangeMaximum()[code], 0.0, 10.0) << code;
    }
    // Codes that electrostatics does not offer keep "not found".
    EXPECT_EQ(doc.RangeMinimum()[14], kNoValue);
    EXPECT_EQ(doc.RangeMaximum()[14], -kNoValue);
    // The ranges of a rectangle are those of the blocks (mesh areas) it
    // meets: the lower half of the gap reaches from 0 V to at most 60 V.
    LocalValues lo, hi;
    lo.Fill(kNoValue);
    hi.Fill(-kNoValue);
    RangesInRect(doc, FloatRect{0.01f, 0.0f, 0.02f, 0.003f}, lo, hi);
    EXPECT_NEAR(lo[0], 0.0, 1e-4);
    EXPECT_GT(hi[0], 30.0);
    EXPECT_LT(hi[0], 60.0);
    LocalValues lo2, hi2;
    lo2.Fill(kNoValue);
    hi2.Fill(-kNoValue);
    RangesInRect(doc, FloatRect{1.0f, 1.0f, 2.0f, 2.0f}, lo2, hi2);
    EXPECT_EQ(lo2[0], kNoValue);
}

// The ranges are the least and greatest value of every offered code over
// the nodes of the solved blocks, each block's and the document's, taken
// here node by node from the values a reader gets at a node; in
// electrostatics with the recovered tensors, and at an earlier time layer
// of the transient families (the sources at the layer's time).
TEST(LocalValuesExamples, RangesAreTheLeastAndGreatestValuesAtTheNodes) {
    const struct {
        const char* name;
        double spacing;           // of the mesh; 0 the example's own
        std::vector<int> layers;  // the layers to read in turn; -1 the last as opened
    } examples[] = {
        {"coaxial", 2e-3, {-1}},
        {"two_layers", 1e-3, {-1}},
        {"transient_slab", 5e-3, {-1, 1}},
        {"coil_circuit", 0.0, {-1, 2}},
    };
    for (const auto& example : examples) {
        post_test::SolvedExample solved(example.name, example.spacing);
        ASSERT_TRUE(solved.Ok()) << solved.Error();
        ShowDoc& doc = solved.Doc();
        for (const int layer : example.layers) {
            SCOPED_TRACE(std::string(example.name) + " layer " + std::to_string(layer));
            if (layer >= 0) {
                const auto& layers = doc.GetResult()->GetLayers();
                const auto at = static_cast<std::size_t>(layer);
                ASSERT_GT(layers.size(), at + 1);
                doc.SetTime(layers[at].time);
                ASSERT_EQ(doc.GetResult()->GetCurrentLayer(), &layers[at]);
            }
            LocalValues docLo, docHi;
            docLo.Fill(kNoValue);
            docHi.Fill(-kNoValue);
            int solvedBlocks = 0;
            for (PostBlock& block : doc.m_Blocks) {
                if (!block.IsSolved()) continue;
                ++solvedBlocks;
                LocalValues lo, hi;
                lo.Fill(kNoValue);
                hi.Fill(-kNoValue);
                doc.BuildBoundaryRing(block);
                doc.SetCurrentBlock(&block);
                std::vector<FieldPoint> nodes(block.inner.begin(), block.inner.end());
                for (int k = 0; k < block.boundaryCount; ++k)
                    nodes.push_back(doc.m_Boundary[static_cast<std::size_t>(k)].point);
                for (const FieldPoint& p : nodes) {
                    const LocalValues v = ComputeLocalValues(doc, p);
                    for (int code = 0; code < LocalValues::kCount; ++code) {
                        if (IsQuantityUnavailable(doc, code, &block) || std::isnan(v[code]))
                            continue;
                        lo[code] = std::min(lo[code], v[code]);
                        hi[code] = std::max(hi[code], v[code]);
                    }
                }
                for (int code = 0; code < LocalValues::kCount; ++code) {
                    // Equal values of either sign of zero compare equal here.
                    EXPECT_EQ(doc.BlockRangeMinimum(block)[code], lo[code]) << "code " << code;
                    EXPECT_EQ(doc.BlockRangeMaximum(block)[code], hi[code]) << "code " << code;
                    docLo[code] = std::min(docLo[code], lo[code]);
                    docHi[code] = std::max(docHi[code], hi[code]);
                }
            }
            ASSERT_GT(solvedBlocks, 0);
            for (int code = 0; code < LocalValues::kCount; ++code) {
                EXPECT_EQ(doc.RangeMinimum()[code], docLo[code]) << "code " << code;
                EXPECT_EQ(doc.RangeMaximum()[code], docHi[code]) << "code " << code;
            }
            // The potential's range is not a point.
            EXPECT_LT(doc.RangeMinimum()[0], doc.RangeMaximum()[0]);
        }
    }
}

// The coaxial field's gradient: radial derivative -E/r, hoop term E/r, so
// the principal values are +-E/r (within the error of the least-squares
// recovery from the fitted nodal vectors at this spacing, a few percent).
TEST(LocalValuesExamples, CoaxialFieldGradient) {
    post_test::SolvedExample coax("coaxial");
    ASSERT_TRUE(coax.Ok()) << coax.Error();
    const double r = 0.015;
    const double e = 100.0 / (r * std::log(2.0));
    const LocalValues v = GetLocalValuesAt(coax.Doc(), static_cast<float>(r * std::cos(0.7)),
                                           static_cast<float>(r * std::sin(0.7)));
    EXPECT_NEAR(v[12], e / r, 0.1 * e / r);
    EXPECT_NEAR(v[13], -e / r, 0.1 * e / r);
}

}  // namespace

namespace {

using namespace ShowSpace;

void PlaneField(float x, float y, FieldPoint& p) {
    p.U = 2.0f * x - y;
    p.V[0] = -2.0f;
    p.V[1] = 1.0f;
}

// A sample of another layer is evaluated with its own block value and time;
// the document's layer time and the block's value stay as they were.
TEST(LocalValues, SamplesOfOtherLayersLeaveTheDocumentAsItWas) {
    hand_mesh::HandDoc hd({{0, 0, 0.5f, 0.5f, 2, 2}});
    hd.SetField(PlaneField);
    ShowDoc& doc = hd.Doc();
    PostBlock& block = doc.m_Blocks[0];
    doc.SetCurrentBlock(&block);
    block.sourceValue = 3.0f;
    doc.SetLayerTime(1.5);
    CTimeSlice sample;
    sample.point.x = 0.4f;
    sample.point.y = 0.3f;
    sample.point.U = 0.5f;
    sample.point.V[0] = -2.0f;
    sample.point.V[1] = 1.0f;
    sample.blockValue = 7.0f;
    sample.time = 4.0;
    const LocalValues v = LocalValuesAtSample(doc, sample);
    EXPECT_FLOAT_EQ(v[0], 0.5f);
    EXPECT_NEAR(v[1], std::sqrt(5.0), 1e-6);
    EXPECT_DOUBLE_EQ(ValueAtSample(doc, 0, sample), 0.5);
    EXPECT_EQ(doc.GetLayerTime(), 1.5);
    EXPECT_EQ(block.sourceValue, 3.0f);
    EXPECT_EQ(doc.GetCurrentBlock(), &block);
}

}  // namespace

namespace {

using namespace ShowSpace;

// The ranges are filled on their first read, from the layer as read: what
// a reader sees does not depend on what was asked of the document before,
// and a client that only integrates or reads values never fills them.
TEST(LocalValuesExamples, RangesReadInAnyOrderAreThoseOfAFreshDocument) {
    post_test::SolvedExample coax("coaxial", 2e-3);
    ASSERT_TRUE(coax.Ok()) << coax.Error();
    const FloatPoint probes[] = {{0.012f, 0.001f}, {0.0f, 0.017f}, {-0.0141f, -0.0141f}};
    enum class First {
        kNothing,
        kValues,
        kCharge,
        kRectRange,
        kSample,
        kMillimetres,
        kPotentialAlone
    };
    const struct {
        const char* name;
        First first;
        bool owedAfter;  // the ranges are still owed after the first step
    } rows[] = {
        {"ranges first", First::kNothing, true},
        {"local values first", First::kValues, true},
        {"the charge through a circle first", First::kCharge, true},
        {"the range of a rectangle first", First::kRectRange, false},
        {"a time sample first", First::kSample, false},
        {"the potential's range alone first", First::kPotentialAlone, true},
        // Last: the problem keeps the unit, for the documents opened after.
        {"another length unit first", First::kMillimetres, false},
    };
    // The reference: a document whose ranges are read right after opening.
    auto fresh = coax.OpenAgain();
    ASSERT_NE(fresh, nullptr);
    ASSERT_TRUE(fresh->RangesPending());
    const LocalValues refLo = fresh->RangeMinimum();
    const LocalValues refHi = fresh->RangeMaximum();
    ASSERT_FALSE(fresh->RangesPending());
    std::vector<LocalValues> refValues;
    for (const FloatPoint& p : probes) refValues.push_back(GetLocalValuesAt(*fresh, p.x, p.y));
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto doc = coax.OpenAgain();
        ASSERT_NE(doc, nullptr);
        ASSERT_TRUE(doc->RangesPending());
        std::vector<LocalValues> values;
        double charge = 0.0;
        // Quantity 0 over the document and over a rectangle, found alone.
        float alone[2][2] = {};
        const FloatRect quarter{0.0f, 0.0f, 0.02f, 0.02f};
        const PostBlock* currentBefore = doc->GetCurrentBlock();
        switch (row.first) {
            case First::kNothing:
                break;
            case First::kValues:
                for (const FloatPoint& p : probes)
                    values.push_back(GetLocalValuesAt(*doc, p.x, p.y));
                break;
            case First::kCharge: {
                CContour circle(doc.get());
                CBranch* b = circle.AddBranch();
                b->AddLinePart(0.015f, 0, 0, nullptr, -0.015f, 0, 0, nullptr, kPi);
                b->AddLinePart(-0.015f, 0, 0, nullptr, 0.015f, 0, 0, nullptr, kPi);
                circle.Recompute();
                IntegralResult r;
                ASSERT_TRUE(IntegrateAlongContour(*doc, 5, circle, r).Ok());
                charge = r[0];
                break;
            }
            case First::kRectRange: {
                LocalValues lo, hi;
                lo.Fill(kNoValue);
                hi.Fill(-kNoValue);
                RangesInRect(*doc, FloatRect{0.0f, 0.0f, 0.02f, 0.02f}, lo, hi);
                EXPECT_LT(lo[0], hi[0]);
                break;
            }
            case First::kSample: {
                // Another layer's time and source value, put back after.
                CTimeSlice sample;
                sample.blockValue = 123.0f;
                sample.time = 2.0;
                (void)LocalValuesAtSample(*doc, sample);
                EXPECT_EQ(doc->GetLayerTime(), 0.0);
                break;
            }
            case First::kMillimetres: {
                const int before = doc->GetLengthUnit();
                doc->OnLengthUnit(ShowCommand::kFirstLengthUnit + (before == 1 ? 0 : 1));
                ASSERT_NE(doc->GetLengthUnit(), before);
                break;
            }
            case First::kPotentialAlone: {
                // No other quantity is found alone while the ranges are owed.
                float lo = 0.0f, hi = 0.0f;
                EXPECT_FALSE(QuantityRangeAlone(*doc, 1, nullptr, lo, hi));
                EXPECT_FALSE(QuantityRangeAlone(*doc, 9, &quarter, lo, hi));
                ASSERT_TRUE(QuantityRangeAlone(*doc, 0, nullptr, alone[0][0], alone[0][1]));
                ASSERT_TRUE(QuantityRangeAlone(*doc, 0, &quarter, alone[1][0], alone[1][1]));
                EXPECT_TRUE(doc->DerivativesPending());
                EXPECT_EQ(doc->GetCurrentBlock(), currentBefore);
                break;
            }
        }
        EXPECT_EQ(doc->RangesPending(), row.owedAfter);
        // The charge per metre on the inner conductor: C U with the
        // analytic capacitance of the coaxial line.
        if (row.first == First::kCharge) {
            const double c = 2 * kPi * Examples::kEps0 / std::log(0.02 / 0.01);
            EXPECT_NEAR(charge, 100.0 * c, 1e-2 * 100.0 * c);
        }
        const LocalValues& lo = doc->RangeMinimum();
        const LocalValues& hi = doc->RangeMaximum();
        EXPECT_FALSE(doc->RangesPending());
        for (int code = 0; code < LocalValues::kCount; ++code) {
            EXPECT_EQ(lo[code], refLo[code]) << "minimum of code " << code;
            EXPECT_EQ(hi[code], refHi[code]) << "maximum of code " << code;
        }
        if (row.first == First::kPotentialAlone) {
            // The same bits as the full ranges' quantity 0, which again
            // answer through the same call once they are there.
            LocalValues rectLo, rectHi;
            rectLo.Fill(kNoValue);
            rectHi.Fill(-kNoValue);
            RangesInRect(*doc, quarter, rectLo, rectHi);
            EXPECT_EQ(std::bit_cast<std::uint32_t>(alone[0][0]), std::bit_cast<std::uint32_t>(refLo[0]));
            EXPECT_EQ(std::bit_cast<std::uint32_t>(alone[0][1]), std::bit_cast<std::uint32_t>(refHi[0]));
            EXPECT_EQ(std::bit_cast<std::uint32_t>(alone[1][0]), std::bit_cast<std::uint32_t>(rectLo[0]));
            EXPECT_EQ(std::bit_cast<std::uint32_t>(alone[1][1]), std::bit_cast<std::uint32_t>(rectHi[0]));
            EXPECT_LT(alone[1][0], alone[1][1]);
            float lo = 0.0f, hi = 0.0f;
            ASSERT_TRUE(QuantityRangeAlone(*doc, 1, &quarter, lo, hi));
            EXPECT_EQ(lo, rectLo[1]);
            EXPECT_EQ(hi, rectHi[1]);
        }
        for (std::size_t k = 0; k < doc->m_Blocks.size(); ++k) {
            const PostBlock& block = doc->m_Blocks[k];
            const PostBlock& ref = fresh->m_Blocks[k];
            for (int code = 0; code < LocalValues::kCount; ++code) {
                EXPECT_EQ(doc->BlockRangeMinimum(block)[code], fresh->BlockRangeMinimum(ref)[code]);
                EXPECT_EQ(doc->BlockRangeMaximum(block)[code], fresh->BlockRangeMaximum(ref)[code]);
            }
        }
        // The values at points, before and after the ranges, are the fresh
        // document's (in its own units: millimetres leave values alone).
        if (row.first == First::kMillimetres) continue;
        for (std::size_t i = 0; i < std::size(probes); ++i) {
            const LocalValues v = GetLocalValuesAt(*doc, probes[i].x, probes[i].y);
            for (int code = 0; code < LocalValues::kCount; ++code) {
                EXPECT_EQ(v[code], refValues[i][code]) << "probe " << i << " code " << code;
                if (!values.empty()) EXPECT_EQ(values[i][code], refValues[i][code]);
            }
        }
    }
}

// The potential's range alone, found while the ranges are owed, is the
// full ranges' quantity 0 to the bit, over the document and over
// rectangles, in every kind of results the field document shows (the
// plane and axisymmetric ones, sides of many blocks, unsolved blocks).
TEST(LocalValuesExamples, ThePotentialAloneIsTheFullRangesQuantityZero) {
    for (const char* name : {"parallel_plate", "spheres", "heat_slab", "two_layers", "iron_slab",
                             "line_wire", "periodic_sector", "transient_slab", "coil_circuit"}) {
        SCOPED_TRACE(name);
        post_test::SolvedExample example(name);
        ASSERT_TRUE(example.Ok()) << example.Error();
        auto full = example.OpenAgain();
        ASSERT_NE(full, nullptr);
        ShowDoc& owed = example.Doc();
        ASSERT_TRUE(owed.RangesPending());
        const FloatRect extent = owed.GetExtent();
        const float w = extent.x1 - extent.x0, h = extent.y1 - extent.y0;
        const FloatRect rects[] = {
            extent,
            {extent.x0, extent.y0, extent.x0 + 0.3f * w, extent.y0 + 0.6f * h},
            {extent.x0 + 0.5f * w, extent.y0 + 0.2f * h, extent.x1, extent.y0 + 0.4f * h},
            {extent.x1 + w, extent.y1 + h, extent.x1 + 2 * w, extent.y1 + 2 * h},  // meets none
        };
        float lo = 0.0f, hi = 0.0f;
        ASSERT_TRUE(QuantityRangeAlone(owed, 0, nullptr, lo, hi));
        EXPECT_EQ(std::bit_cast<std::uint32_t>(lo),
                  std::bit_cast<std::uint32_t>(full->RangeMinimum()[0]));
        EXPECT_EQ(std::bit_cast<std::uint32_t>(hi),
                  std::bit_cast<std::uint32_t>(full->RangeMaximum()[0]));
        for (const FloatRect& rect : rects) {
            LocalValues rectLo, rectHi;
            rectLo.Fill(kNoValue);
            rectHi.Fill(-kNoValue);
            RangesInRect(*full, rect, rectLo, rectHi);
            ASSERT_TRUE(QuantityRangeAlone(owed, 0, &rect, lo, hi));
            EXPECT_EQ(std::bit_cast<std::uint32_t>(lo), std::bit_cast<std::uint32_t>(rectLo[0]));
            EXPECT_EQ(std::bit_cast<std::uint32_t>(hi), std::bit_cast<std::uint32_t>(rectHi[0]));
        }
        EXPECT_TRUE(owed.RangesPending());
    }
}

// Each solved block's potential range is the least and greatest potential
// of the nodes its mesh reaches (the starts of its halves, which the ring
// puts into the shared array, and its inner nodes), whether the blocks are
// read in place (a block current, as after a layer read or another block
// made current) or through the shared array (no block current); and
// reading them leaves the current block and its ring as they were.
TEST(LocalValuesExamples, PotentialBlockRangesAreTheLeastAndGreatestPotentialOfEachBlock) {
    enum class Before { kOpened, kFirstBlockCurrent, kNoBlockCurrent };
    const struct {
        const char* name;
        Before before;
    } rows[] = {
        {"opened", Before::kOpened},
        {"the first solved block current", Before::kFirstBlockCurrent},
        {"no block current", Before::kNoBlockCurrent},
    };
    for (const char* name : {"coaxial", "parallel_plate", "two_layers", "heat_slab", "line_wire",
                             "periodic_sector", "transient_slab", "coil_circuit"}) {
        post_test::SolvedExample example(name);
        ASSERT_TRUE(example.Ok()) << name << ": " << example.Error();
        // The oracle's document: every block's ring built in turn.
        auto nodes = example.OpenAgain();
        ASSERT_NE(nodes, nullptr);
        const ShowDoc::TensorsUnread unread(*nodes);
        const bool axiMagnetic = nodes->IsAxisymmetricMagnetic();
        struct Range {
            bool on = false;
            float lo = 0.0f, hi = 0.0f;
        };
        std::vector<Range> expected(nodes->m_Blocks.size());
        for (std::size_t i = 0; i < nodes->m_Blocks.size(); ++i) {
            PostBlock& block = nodes->m_Blocks[i];
            if (!block.IsSolved()) continue;
            ASSERT_FALSE(block.meshEdges.empty()) << name;
            nodes->BuildBoundaryRing(block);
            std::vector<float> u;
            for (const MeshEdge& edge : block.meshEdges)
                for (const HalfEdge& half : edge.half) u.push_back(half.node->U);
            for (const FieldPoint& p : block.inner) u.push_back(p.U);
            for (float& v : u)
                if (axiMagnetic) v = static_cast<float>(kTwoPi * v);
            const auto [lo, hi] = std::minmax_element(u.begin(), u.end());
            expected[i] = {!IsQuantityUnavailable(*nodes, 0, &block), *lo, *hi};
        }
        for (const auto& row : rows) {
            SCOPED_TRACE(std::string(name) + ", " + row.name);
            auto doc = example.OpenAgain();
            ASSERT_NE(doc, nullptr);
            PostBlock* current = doc->GetCurrentBlock();
            if (row.before == Before::kFirstBlockCurrent) {
                for (PostBlock& block : doc->m_Blocks) {
                    if (!block.IsSolved()) continue;
                    const ShowDoc::TensorsUnread scope(*doc);
                    doc->BuildBoundaryRing(block);
                    current = &block;
                    break;
                }
                doc->SetCurrentBlock(current);
            } else if (row.before == Before::kNoBlockCurrent) {
                current = nullptr;
                doc->SetCurrentBlock(nullptr);
            }
            const std::size_t ringCount = current != nullptr ? current->boundaryCount : 0;
            std::vector<FieldPoint> ring;
            for (std::size_t k = 0; k < ringCount; ++k) ring.push_back(doc->m_Boundary[k].point);

            const auto& ranges = PotentialBlockRanges(*doc);
            ASSERT_EQ(ranges.size(), doc->m_Blocks.size());
            for (std::size_t i = 0; i < ranges.size(); ++i) {
                if (!doc->m_Blocks[i].IsSolved()) continue;
                SCOPED_TRACE("block " + std::to_string(i));
                if (expected[i].on) {
                    EXPECT_EQ(ranges[i][0], expected[i].lo);
                    EXPECT_EQ(ranges[i][1], expected[i].hi);
                } else {
                    EXPECT_EQ(ranges[i][0], kNoValue);
                    EXPECT_EQ(ranges[i][1], -kNoValue);
                }
            }
            if (row.before == Before::kNoBlockCurrent) continue;
            EXPECT_EQ(doc->GetCurrentBlock(), current);
            for (std::size_t k = 0; k < ringCount; ++k) {
                EXPECT_EQ(std::bit_cast<std::uint32_t>(doc->m_Boundary[k].point.U),
                          std::bit_cast<std::uint32_t>(ring[k].U));
                EXPECT_EQ(doc->m_Boundary[k].point.link, ring[k].link);
            }
        }
    }
}

}  // namespace

namespace {

using namespace ShowSpace;

// Every tensor the recovery writes, in a fixed order, as bits: the blocks'
// inner nodes, the edges' tips, the edges' nodes (both sides) and the
// vertices.
std::vector<std::uint32_t> TensorBits(const ShowDoc& doc) {
    std::vector<std::uint32_t> bits;
    const auto add = [&](const float t[3]) {
        for (int c = 0; c < 3; ++c) bits.push_back(std::bit_cast<std::uint32_t>(t[c]));
    };
    for (const PostBlock& block : doc.m_Blocks)
        for (const FieldPoint& p : block.inner) add(p.T);
    for (const PostEdge& edge : doc.m_Edges) {
        for (const EdgeTip& tip : edge.tip) add(tip.T);
        for (const EdgeNode& node : edge.nodes) {
            add(node.point.T);
            add(node.farT);
        }
    }
    for (const PostVertex& vertex : doc.m_Vertices) add(vertex.point.T);
    return bits;
}

// The tensors recovered in the order a layer's read runs its steps: every
// solved block in document order, its ring built and made current, gets
// its own fit; then the shared nodes are pooled.
std::vector<std::uint32_t> TensorsInLayerReadOrder(ShowDoc& doc) {
    const ShowDoc::TensorsUnread unread(doc);
    for (PostBlock& block : doc.m_Blocks) {
        if (!block.IsSolved()) continue;
        doc.BuildBoundaryRing(block);
        doc.SetCurrentBlock(&block);
        RecoverBlockDerivatives(doc, block);
    }
    RecoverSharedDerivatives(doc);
    return TensorBits(doc);
}

// A closed polygon contour through `points` (straight parts).
void Polygon(CContour& contour, std::initializer_list<FloatPoint> points) {
    CBranch* b = contour.AddBranch();
    const FloatPoint* first = points.begin();
    for (const FloatPoint* p = first; p != points.end(); ++p) {
        const FloatPoint& q = (p + 1 != points.end()) ? *(p + 1) : *first;
        b->AddLinePart(p->x, p->y, 0, nullptr, q.x, q.y, 0, nullptr, 0.0);
    }
    contour.Recompute();
}

// The field's derivatives (codes 9-13) are recovered on their first need:
// whatever a client asks first, every tensor and every value it reads is
// the one the layer's read recovers, bit for bit, and integrating alone
// leaves them owed. The two-layer capacitor has a two-sided edge and
// multi-valued vertices, whose sides keep fits of their own.
TEST(LocalValuesExamples, DerivativesReadInAnyOrderAreThoseOfTheLayerRead) {
    post_test::SolvedExample coax("coaxial", 2e-3);
    ASSERT_TRUE(coax.Ok()) << coax.Error();
    post_test::SolvedExample layers(post_test::TwoLayer::Example(), 1e-3);
    ASSERT_TRUE(layers.Ok()) << layers.Error();
    using post_test::TwoLayer::kD;
    using post_test::TwoLayer::kD1;
    using post_test::TwoLayer::kW;
    const struct {
        const char* name;
        post_test::SolvedExample* example;
        std::vector<FloatPoint> probes;
        // A closed contour around the inner conductor or the upper plate.
        std::vector<FloatPoint> contour;
    } examples[] = {
        {"coaxial",
         &coax,
         {{0.012f, 0.001f}, {0.0f, 0.017f}, {-0.0141f, -0.0141f}},
         {{0.015f, -0.015f}, {0.015f, 0.015f}, {-0.015f, 0.015f}, {-0.015f, -0.015f}}},
        {"two layers",
         &layers,
         {{0.003f, 0.001f}, {0.011f, static_cast<float>(kD1)}, {0.017f, 0.008f}},
         {{0.002f, 0.006f},
          {static_cast<float>(kW) - 0.002f, 0.006f},
          {static_cast<float>(kW) - 0.002f, static_cast<float>(kD) - 0.001f},
          {0.002f, static_cast<float>(kD) - 0.001f}}},
    };
    enum class First { kValues, kCharge, kAreaIntegral, kRanges, kPolar, kMillimetres, kSample };
    const struct {
        const char* name;
        First first;
        bool owedAfter;  // the tensors are still owed after the first step
    } rows[] = {
        {"values at points first", First::kValues, false},
        {"the charge inside a contour first", First::kCharge, true},
        {"an integral over every block first", First::kAreaIntegral, true},
        {"the ranges first", First::kRanges, false},
        {"the polar frame and back first", First::kPolar, true},
        {"a time sample first", First::kSample, false},
        // Last: the unit is the problem's, which the next opening takes.
        {"another length unit first", First::kMillimetres, false},
    };
    for (const auto& ex : examples) {
        SCOPED_TRACE(ex.name);
        auto fresh = ex.example->OpenAgain();
        ASSERT_NE(fresh, nullptr);
        ASSERT_TRUE(fresh->DerivativesPending()) << "a layer read owes them";
        const std::vector<std::uint32_t> reference = TensorsInLayerReadOrder(*fresh);
        ASSERT_TRUE(fresh->DerivativesPending());
        fresh->EnsureDerivatives();
        ASSERT_FALSE(fresh->DerivativesPending());
        EXPECT_EQ(TensorBits(*fresh), reference) << "the accessor recovers what the read did";
        std::vector<LocalValues> refValues;
        for (const FloatPoint& p : ex.probes)
            refValues.push_back(GetLocalValuesAt(*fresh, p.x, p.y));
        const LocalValues refLo = fresh->RangeMinimum();
        const LocalValues refHi = fresh->RangeMaximum();
        for (const auto& row : rows) {
            SCOPED_TRACE(row.name);
            auto doc = ex.example->OpenAgain();
            ASSERT_NE(doc, nullptr);
            ASSERT_TRUE(doc->DerivativesPending());
            std::vector<LocalValues> values;
            switch (row.first) {
                case First::kValues:
                    for (const FloatPoint& p : ex.probes)
                        values.push_back(GetLocalValuesAt(*doc, p.x, p.y));
                    break;
                case First::kCharge: {
                    CContour contour(doc.get());
                    Polygon(contour, {ex.contour[0], ex.contour[1], ex.contour[2], ex.contour[3]});
                    IntegralResult r;
                    ASSERT_TRUE(IntegrateAlongContour(*doc, 5, contour, r).Ok());
                    EXPECT_NE(r[0], 0.0);
                    break;
                }
                case First::kAreaIntegral: {
                    // The field's energy (code 12) over every solved block.
                    const IntegralEntry* energy =
                        FindIntegralEntry(doc->GetFieldKind(), doc->GetProblemKind(), 12);
                    ASSERT_NE(energy, nullptr);
                    IntegralResult r;
                    ASSERT_TRUE(IntegrateOverBlocks(*doc, energy->Descriptor(), r, nullptr).Ok());
                    EXPECT_GT(r[0], 0.0);
                    break;
                }
                case First::kRanges:
                    EXPECT_LT(doc->RangeMinimum()[12], doc->RangeMaximum()[12]);
                    break;
                case First::kPolar:
                    doc->OnCoordinates(ShowCommand::kPolar);
                    doc->OnCoordinates(ShowCommand::kCartesian);
                    break;
                case First::kMillimetres: {
                    const int before = doc->GetLengthUnit();
                    doc->OnLengthUnit(ShowCommand::kFirstLengthUnit + (before == 1 ? 0 : 1));
                    ASSERT_NE(doc->GetLengthUnit(), before);
                    break;
                }
                case First::kSample: {
                    CTimeSlice sample;
                    sample.blockValue = 123.0f;
                    sample.time = 2.0;
                    (void)LocalValuesAtSample(*doc, sample);
                    break;
                }
            }
            EXPECT_EQ(doc->DerivativesPending(), row.owedAfter);
            doc->EnsureDerivatives();
            EXPECT_EQ(TensorBits(*doc), reference);
            for (int code = 0; code < LocalValues::kCount; ++code) {
                EXPECT_EQ(doc->RangeMinimum()[code], refLo[code]) << "minimum of code " << code;
                EXPECT_EQ(doc->RangeMaximum()[code], refHi[code]) << "maximum of code " << code;
            }
            // Values in the fresh document's units (millimetres leave the
            // values alone but move the points).
            if (row.first == First::kMillimetres) continue;
            for (std::size_t i = 0; i < ex.probes.size(); ++i) {
                const LocalValues v = GetLocalValuesAt(*doc, ex.probes[i].x, ex.probes[i].y);
                for (int code = 0; code < LocalValues::kCount; ++code) {
                    EXPECT_EQ(std::bit_cast<std::uint32_t>(v[code]),
                              std::bit_cast<std::uint32_t>(refValues[i][code]))
                        << "probe " << i << " code " << code;
                    if (!values.empty())
                        EXPECT_EQ(std::bit_cast<std::uint32_t>(values[i][code]),
                                  std::bit_cast<std::uint32_t>(refValues[i][code]));
                }
            }
        }
    }
}

// Inside a scope that does not recover them, a context says its tensors are
// owed and the tensor codes are refused rather than read stale; the other
// codes are evaluated. Outside it, the context recovers them first.
TEST(LocalValuesExamples, AnOwedTensorIsRefusedNeverReadStale) {
    post_test::SolvedExample coax("coaxial", 2e-3);
    ASSERT_TRUE(coax.Ok()) << coax.Error();
    auto doc = coax.OpenAgain();
    ASSERT_NE(doc, nullptr);
    ASSERT_TRUE(doc->DerivativesPending());
    const BlockMaterial mat = BlockMaterial::Of(doc->GetCurrentBlock());
    FieldPoint p = Point(0.012f, 0.0f, 50.0f, 8000.0f, 0.0f);
    {
        const ShowDoc::TensorsUnread unread(*doc);
        const FieldContext ctx = ContextOf(*doc);
        EXPECT_FALSE(ctx.tensorsCurrent);
        EXPECT_TRUE(doc->DerivativesPending());
        for (int code : {9, 10, 11, 12, 13})
            EXPECT_THROW(EvaluateLocalQuantity(ctx, mat, code, p, 0.0f, 0.0f), std::logic_error)
                << code;
        EXPECT_THROW(ComputeLocalValues(ctx, mat, p), std::logic_error);
        EXPECT_EQ(EvaluateLocalQuantity(ctx, mat, 1, p, 0.0f, 0.0f), 8000.0);
        // An explicit request still recovers them inside the scope.
        doc->EnsureDerivatives();
        EXPECT_TRUE(ContextOf(*doc).tensorsCurrent);
    }
    auto other = coax.OpenAgain();
    ASSERT_NE(other, nullptr);
    ASSERT_TRUE(other->DerivativesPending());
    EXPECT_TRUE(ContextOf(*other).tensorsCurrent);
    EXPECT_FALSE(other->DerivativesPending());
}

}  // namespace
