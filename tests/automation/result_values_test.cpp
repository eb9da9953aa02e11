// The value objects of results, read as a script reads them: complex
// values and their phasor views, the oscillation ellipse of complex
// vectors, oscillating values and diagonal tensors.

#include "automation/results/result_values.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "tests/automation/automation_test_support.h"

namespace {

using namespace Automation;
using test_support::Get;
using test_support::Number;
using test_support::Put;

double PointX(const Variant& v) { return Number(Get(v.pdispVal, "X")); }
double PointY(const Variant& v) { return Number(Get(v.pdispVal, "Y")); }

TEST(ComplexValueObject, PolarFaceRmsAndInstantValues) {
    ComPtr<Corvane::ComplexValue> z;
    ASSERT_EQ(NewComplexValueObject(3, 4, 0, 0, z.Receive()), S_OK);
    IDispatch* d = z.Get();
    EXPECT_DOUBLE_EQ(Number(Get(d, "Abs")), 5.0);
    EXPECT_DOUBLE_EQ(Number(Get(d, "Arg")), 53.13010235415598);
    EXPECT_DOUBLE_EQ(Number(Get(d, "RMS")), 3.5355339059327378);
    EXPECT_DOUBLE_EQ(Number(Get(d, "Amplitude")), 5.0);
    EXPECT_DOUBLE_EQ(Number(Get(d, "Instant", {Variant(0.0)})), 3.0);
    EXPECT_DOUBLE_EQ(Number(Get(d, "Instant", {Variant(90.0)})), 4.0);
    // A value made without a phase (as a quantity makes it): the default
    // argument reads the stored factors, which are 0.
    EXPECT_EQ(Number(Get(d, "Instant")), 0.0);

    // Arg put keeps the magnitude, Abs put keeps the angle.
    ASSERT_EQ(Put(d, "Arg", Variant(0.0)), S_OK);
    EXPECT_DOUBLE_EQ(Number(Get(d, "Re")), 5.0);
    EXPECT_EQ(Number(Get(d, "Im")), 0.0);
    ASSERT_EQ(Put(d, "Arg", Variant(90.0)), S_OK);
    ASSERT_EQ(Put(d, "Abs", Variant(2.0)), S_OK);
    EXPECT_EQ(Number(Get(d, "Re")), 0.0);  // exact at a right angle
    EXPECT_EQ(Number(Get(d, "Im")), 2.0);

    // A zero value takes angle 0 when its magnitude is set, and stays zero
    // when only its angle is.
    ComPtr<Corvane::ComplexValue> zero;
    ASSERT_EQ(NewComplexValueObject(0, 0, 0, 0, zero.Receive()), S_OK);
    ASSERT_EQ(Put(zero.Get(), "Arg", Variant(30.0)), S_OK);
    EXPECT_EQ(Number(Get(zero.Get(), "Abs")), 0.0);
    ASSERT_EQ(Put(zero.Get(), "Abs", Variant(7.0)), S_OK);
    EXPECT_EQ(Number(Get(zero.Get(), "Re")), 7.0);
    EXPECT_EQ(Number(Get(zero.Get(), "Im")), 0.0);
}

TEST(ComplexValueObject, StoredPhaseIsTheDefaultOfInstant) {
    // Phase 60 degrees: re cos + im sin.
    const double c = 0.5, s = std::sqrt(3.0) / 2;
    ComPtr<Corvane::ComplexValue> z;
    ASSERT_EQ(NewComplexValueObject(2, -1, c, s, z.Receive()), S_OK);
    EXPECT_DOUBLE_EQ(Number(Get(z.Get(), "Instant")), 2 * c - s);
    EXPECT_NEAR(Number(Get(z.Get(), "Instant", {Variant(60.0)})), 2 * c - s, 1e-15);
}

TEST(ComplexVectorObject, OscillationEllipse) {
    const double h = std::sqrt(0.5);
    struct Row {
        const char* name;
        double reX, reY, imX, imY;
        double axisRatio, maxPhase, majorX, majorY, rms;
    } rows[] = {
        {"counter-clockwise circle", 1, 0, 0, 1, -1, 0, 1, 0, 1},
        {"clockwise circle", 1, 0, 0, -1, 1, 0, 1, 0, 1},
        {"line along x", 1, 0, 0, 0, 0, 0, 1, 0, h},
        {"zero vector", 0, 0, 0, 0, 0, 0, 0, 0, 0},
        // Longest at 90 degrees: the sine part (0, 2) is the major axis,
        // the cosine part (1, 0) the minor; turning from +x to +y is
        // counter-clockwise.
        {"major axis on the sine part", 1, 0, 0, 2, -0.5, 90, 0, 2, std::sqrt(2.5)},
        // In phase: a line along (1, 1), longest at 45 degrees.
        {"in-phase components", 1, 1, 1, 1, 0, 45, std::sqrt(2.0), std::sqrt(2.0), std::sqrt(2.0)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ComPtr<Corvane::ComplexVector> v;
        ASSERT_EQ(NewComplexVectorObject(row.reX, row.reY, row.imX, row.imY, 0, 0, v.Receive()),
                  S_OK);
        IDispatch* d = v.Get();
        EXPECT_NEAR(Number(Get(d, "AxisRatio")), row.axisRatio, 1e-12);
        EXPECT_NEAR(Number(Get(d, "MaxPhase")), row.maxPhase, 1e-12);
        const Variant major = Get(d, "Amplitude");
        EXPECT_NEAR(PointX(major), row.majorX, 1e-12);
        EXPECT_NEAR(PointY(major), row.majorY, 1e-12);
        EXPECT_NEAR(Number(Get(d, "RMS")), row.rms, 1e-12);
        // The major semi-axis is the instant value at MaxPhase, and nothing
        // on the ellipse is longer.
        const Variant atMax = Get(d, "Instant", {Variant(row.maxPhase)});
        EXPECT_NEAR(PointX(atMax), row.majorX, 1e-12);
        EXPECT_NEAR(PointY(atMax), row.majorY, 1e-12);
        const double longest = std::hypot(row.majorX, row.majorY);
        for (double phase = 0; phase < 360; phase += 7.5) {
            const Variant p = Get(d, "Instant", {Variant(phase)});
            EXPECT_LE(std::hypot(PointX(p), PointY(p)), longest + 1e-12) << phase;
        }
    }
}

TEST(ComplexVectorObject, PartsArePointsAndNullPutsChangeNothing) {
    ComPtr<Corvane::ComplexVector> v;
    ASSERT_EQ(NewComplexVectorObject(1, 2, 3, 4, 0, 0, v.Receive()), S_OK);
    EXPECT_EQ(v->put_Re(nullptr), S_FALSE);
    ComPtr<Corvane::Point> re;
    ASSERT_EQ(v->get_Re(re.Receive()), S_OK);
    double x = 0, y = 0;
    re->get_X(&x);
    re->get_Y(&y);
    EXPECT_EQ(x, 1.0);
    EXPECT_EQ(y, 2.0);
    // The point is a snapshot: changing it does not change the vector,
    // putting it back does.
    re->put_X(-5);
    ComPtr<Corvane::Point> again;
    ASSERT_EQ(v->get_Re(again.Receive()), S_OK);
    again->get_X(&x);
    EXPECT_EQ(x, 1.0);
    ASSERT_EQ(v->put_Im(re.Get()), S_OK);
    ComPtr<Corvane::Point> im;
    ASSERT_EQ(v->get_Im(im.Receive()), S_OK);
    im->get_X(&x);
    EXPECT_EQ(x, -5.0);
    EXPECT_EQ(v->get_RMS(nullptr), E_POINTER);
}

TEST(OscillatingValueObjects, AverageAndAmplitude) {
    ComPtr<Corvane::OscillatedValue> s;
    ASSERT_EQ(NewOscillatedValueObject(4, 3, 4, s.Receive()), S_OK);
    EXPECT_EQ(Number(Get(s.Get(), "Average")), 2.0);
    EXPECT_EQ(Number(Get(s.Get(), "Amplitude")), 2.5);

    ComPtr<Corvane::OscillatedVector> v;
    ASSERT_EQ(NewOscillatedVectorObject(2, -6, 1, 1, 1, 1, v.Receive()), S_OK);
    const Variant average = Get(v.Get(), "Average");
    EXPECT_EQ(PointX(average), 1.0);
    EXPECT_EQ(PointY(average), -3.0);
    EXPECT_EQ(Number(Get(v.Get(), "Amplitude")), 1.0);
}

TEST(TensorObjects, PrincipalValues) {
    ComPtr<Corvane::DMatrix> k;
    ASSERT_EQ(NewDMatrixObject(2, 5, k.Receive()), S_OK);
    EXPECT_EQ(Number(Get(k.Get(), "Principal")), 5.0);
    ASSERT_EQ(Put(k.Get(), "YY", Variant(1.0)), S_OK);
    EXPECT_EQ(Number(Get(k.Get(), "Principal")), 2.0);
    EXPECT_EQ(Number(Get(k.Get(), "XX")), 2.0);
}

}  // namespace
