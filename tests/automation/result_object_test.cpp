// The object of an open results document as a script uses it: field points
// on solved examples against their analytic fields, moving them, time
// layers, the problem it belongs to, what this build does not serve, and
// the object outliving its document.

#include "automation/results/result_object.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <numbers>

#include "automation/value_objects.h"
#include "platform/com/safearray.h"
#include "post/stress/stress_results.h"
#include "tests/automation/automation_test_support.h"
#include "tests/post/family_results_fixture.h"
#include "tests/post/post_fixture.h"

namespace {

using namespace Automation;
using test_support::Get;
using test_support::Number;
using test_support::Put;

constexpr double kEps0 = 8.854187817e-12;

ComPtr<Corvane::IResult> ResultOf(post_test::SolvedExample& example) {
    InstallDocumentObjects();
    ComPtr<Corvane::IResult> result;
    EXPECT_EQ(GetDocumentObject(example.Doc(), result.Receive()), S_OK);
    return result;
}

ComPtr<Corvane::FieldPoint> LocalValuesAt(Corvane::IResult* result, double x, double y) {
    ComPtr<Corvane::Point> where;
    EXPECT_EQ(NewPointObject(x, y, where.Receive()), S_OK);
    ComPtr<Corvane::FieldPoint> point;
    EXPECT_EQ(result->GetLocalValues(where.Get(), point.Receive()), S_OK);
    return point;
}

double Length(const Variant& point) { return Number(Get(point.pdispVal, "R")); }

TEST(ResultObject, ElectrostaticFieldPointsMatchAnalyticFields) {
    post_test::SolvedExample plate("parallel_plate");
    ASSERT_TRUE(plate.Ok()) << plate.Error();
    ComPtr<Corvane::IResult> result = ResultOf(plate);
    ASSERT_TRUE(result);
    // Midway between the plates: U/2, E = U/d, D = eps_r eps0 E.
    ComPtr<Corvane::FieldPoint> mid = LocalValuesAt(result.Get(), 0.05, 0.005);
    ASSERT_TRUE(mid);
    ComPtr<Corvane::FieldPointES> es = mid.As<Corvane::FieldPointES>();
    ASSERT_TRUE(es) << "an electrostatic result hands out FieldPointES";
    IDispatch* d = es.Get();
    const double e = Examples::Setup::kPlateU / Examples::Setup::kPlateGap;
    EXPECT_NEAR(Number(Get(d, "U")), 50.0, 1e-3);
    EXPECT_EQ(Number(Get(d, "U")), Number(Get(d, "Potential")));
    EXPECT_NEAR(Length(Get(d, "E")), e, 1e-3 * e);
    EXPECT_EQ(Length(Get(d, "E")), Length(Get(d, "Grad")));
    EXPECT_NEAR(Length(Get(d, "D")), Examples::Setup::kPlateEr * kEps0 * e, 1e-3 * 1.7708e-7);
    EXPECT_NEAR(Number(Get(d, "Energy")), 0.5 * Examples::Setup::kPlateEr * kEps0 * e * e,
                1e-3 * 0.5 * Examples::Setup::kPlateEr * kEps0 * e * e);
    // Uniform field: no gradient of E.
    EXPECT_NEAR(Length(Get(Get(d, "GradE").pdispVal, "Principal")), 0.0, 1e-3 * e / 0.01);

    post_test::SolvedExample coax("coaxial");
    ASSERT_TRUE(coax.Ok()) << coax.Error();
    ComPtr<Corvane::IResult> coaxResult = ResultOf(coax);
    ASSERT_TRUE(coaxResult);
    struct Row {
        const char* name;
        double r, angle;  // metres, radians
    } rows[] = {{"12.5 mm on the x axis", 0.0125, 0.0},
                {"15 mm on the y axis", 0.015, std::numbers::pi / 2},
                {"17.5 mm at 200 degrees", 0.0175, 200 * std::numbers::pi / 180}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ComPtr<Corvane::FieldPoint> p = LocalValuesAt(coaxResult.Get(), row.r * std::cos(row.angle),
                                                      row.r * std::sin(row.angle));
        ASSERT_TRUE(p);
        const double expected = Examples::Setup::kCoaxU / (row.r * std::log(2.0));
        EXPECT_NEAR(Length(Get(p.Get(), "Grad")), expected, 5e-3 * expected);
    }
    ComPtr<Corvane::FieldPoint> p = LocalValuesAt(coaxResult.Get(), 0.0125, 0.0);
    EXPECT_NEAR(Length(Get(p.Get(), "Grad")), 11542.0, 0.005 * 11542.0);
}

TEST(ResultObject, MovingAFieldPointEvaluatesAgain) {
    post_test::SolvedExample plate("parallel_plate");
    ASSERT_TRUE(plate.Ok()) << plate.Error();
    ComPtr<Corvane::IResult> result = ResultOf(plate);
    ASSERT_TRUE(result);
    // Placed outside the mesh: still handed out, with nothing in it.
    ComPtr<Corvane::FieldPoint> p = LocalValuesAt(result.Get(), 0.2, 0.005);
    ASSERT_TRUE(p);
    VARIANT_BOOL empty = VARIANT_FALSE;
    ASSERT_EQ(p->get_IsEmpty(&empty), S_OK);
    EXPECT_EQ(empty, VARIANT_TRUE);
    double potential = -1;
    p->get_Potential(&potential);
    EXPECT_EQ(potential, 0.0);
    ComPtr<Corvane::DMatrix> k;
    ASSERT_EQ(p->get_K(k.Receive()), S_OK);
    EXPECT_EQ(Number(Get(k.Get(), "XX")), 0.0);
    EXPECT_EQ(Number(Get(k.Get(), "YY")), 0.0);

    struct Move {
        const char* name;
        const char* member;
        double value;
        HRESULT hr;
        double potential;  // expected after the move
    } moves[] = {
        {"X into the gap", "X", 0.05, S_OK, 50.0},
        {"Y a quarter up", "Y", 0.0025, S_OK, 25.0},
        {"X beyond the right side", "X", 0.11, S_FALSE, 0.0},
        {"X back inside", "X", 0.03, S_OK, 25.0},
        // R keeps the angle: from (0.03, 0.0025) out to (0.06, 0.005).
        {"R doubled", "R", 2 * std::hypot(0.03, 0.0025), S_OK, 50.0},
        // Angle keeps the radius: straight up at 0.0601 leaves the gap.
        {"Angle 90 degrees", "Angle", std::numbers::pi / 2, S_FALSE, 0.0},
    };
    for (const Move& move : moves) {
        SCOPED_TRACE(move.name);
        EXPECT_EQ(Put(p.Get(), move.member, Variant(move.value)), move.hr);
        EXPECT_NEAR(Number(Get(p.Get(), "Potential")), move.potential, 1e-3);
        p->get_IsEmpty(&empty);
        EXPECT_EQ(empty, move.hr == S_OK ? VARIANT_FALSE : VARIANT_TRUE);
    }
    // Clear empties the values and keeps the position.
    const double x = Number(Get(p.Get(), "X"));
    ASSERT_EQ(p->Clear(), S_OK);
    p->get_IsEmpty(&empty);
    EXPECT_EQ(empty, VARIANT_TRUE);
    EXPECT_EQ(Number(Get(p.Get(), "X")), x);
}

TEST(ResultObject, NearestLayerOfATime) {
    const float times[] = {60, 120, 180, 240, 300};
    struct Row {
        const char* name;
        double t;
        int layer;
    } rows[] = {
        {"before the first", -5, 0},
        {"at the first", 60, 0},
        {"just past halfway", 90.001, 1},
        {"halfway: the earlier", 90, 0},
        {"just before halfway", 89.999, 0},
        {"at a middle layer", 180, 2},
        {"at the last", 300, 4},
        {"after the last", 1e30, 4},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(NearestLayerIndex(times, 5, row.t), row.layer);
    }
    EXPECT_EQ(NearestLayerIndex(times, 1, 1000.0), 0);
    EXPECT_EQ(NearestLayerIndex(times, 0, 10.0), -1);
}

TEST(ResultObject, TimeLayersOfATransientResult) {
    post_test::SolvedExample slab("transient_slab");
    ASSERT_TRUE(slab.Ok()) << slab.Error();
    ComPtr<Corvane::IResult> result = ResultOf(slab);
    ASSERT_TRUE(result);
    SAFEARRAY* layers = nullptr;
    ASSERT_EQ(result->get_TimeLayers(&layers), S_OK);
    ASSERT_NE(layers, nullptr);
    std::int32_t lo = -1, hi = -1;
    SafeArrayGetLBound(layers, 1, &lo);
    SafeArrayGetUBound(layers, 1, &hi);
    std::vector<double> times;
    for (std::int32_t i = lo; i <= hi; ++i) {
        double t = 0;
        SafeArrayGetElement(layers, &i, &t);
        times.push_back(t);
    }
    SafeArrayDestroy(layers);
    ASSERT_GE(times.size(), 2u);
    for (std::size_t i = 1; i < times.size(); ++i) EXPECT_LT(times[i - 1], times[i]);

    struct Row {
        const char* name;
        double requested;
        double chosen;
    } rows[] = {
        {"before the first layer", times.front() - 1000, times.front()},
        {"after the last layer", times.back() + 1000, times.back()},
        {"halfway takes the earlier", (times[0] + times[1]) / 2, times[0]},
        {"past halfway takes the later", (times[0] + 3 * times[1]) / 4, times[1]},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_EQ(result->put_Time(row.requested), S_OK);
        double now = -1;
        ASSERT_EQ(result->get_Time(&now), S_OK);
        EXPECT_EQ(now, row.chosen);
    }
    // Non-finite times are refused and move nothing.
    double before = -1;
    result->get_Time(&before);
    for (double bad :
         {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()}) {
        EXPECT_EQ(result->put_Time(bad), E_INVALIDARG);
        double now = -1;
        result->get_Time(&now);
        EXPECT_EQ(now, before);
    }
    // The field follows the layer: the heated face's neighbourhood warms.
    ComPtr<Corvane::FieldPoint> early;
    ASSERT_EQ(result->put_Time(times.front()), S_OK);
    early = LocalValuesAt(result.Get(), 0.025, 0.025);
    ASSERT_EQ(result->put_Time(times.back()), S_OK);
    ComPtr<Corvane::FieldPoint> late = LocalValuesAt(result.Get(), 0.025, 0.025);
    ASSERT_TRUE(early && late);
    EXPECT_NE(Number(Get(early.Get(), "Potential")), Number(Get(late.Get(), "Potential")));
}

TEST(ResultObject, ProblemAndMembersThisBuildLacks) {
    post_test::SolvedExample plate("parallel_plate");
    ASSERT_TRUE(plate.Ok()) << plate.Error();
    ComPtr<Corvane::IResult> result = ResultOf(plate);
    ASSERT_TRUE(result);
    ComPtr<Corvane::IProblem> own;
    ASSERT_EQ(GetDocumentObject(plate.Problem(), own.Receive()), S_OK);
    ComPtr<Corvane::IProblem> problem;
    ASSERT_EQ(result->get_Problem(problem.Receive()), S_OK);
    EXPECT_EQ(problem.Get(), own.Get());
    // The problem's Result is the object of the results it opened, the same
    // object on every request.
    ComPtr<Corvane::IResult> none;
    EXPECT_EQ(own->get_Result(none.Receive()), S_FALSE);
    EXPECT_FALSE(none);
    ShowSpace::ShowDoc* opened = ShowSpace::OpenResultWindow(plate.Problem());
    ASSERT_NE(opened, nullptr);
    ComPtr<Corvane::IResult> first;
    ComPtr<Corvane::IResult> again;
    ASSERT_EQ(own->get_Result(first.Receive()), S_OK);
    ASSERT_EQ(own->get_Result(again.Receive()), S_OK);
    EXPECT_EQ(first.Get(), again.Get());
    ComPtr<Corvane::IResult> ofOpened;
    ASSERT_EQ(GetDocumentObject(*opened, ofOpened.Receive()), S_OK);
    EXPECT_EQ(first.Get(), ofOpened.Get());

    // Without a contour and without a field window there is nothing to
    // integrate along.
    ComPtr<Corvane::Quantity> nothing;
    EXPECT_EQ(result->GetIntegral(5005, nullptr, nothing.Receive()), S_FALSE);
    EXPECT_FALSE(nothing);
    ComPtr<Corvane::Quantity> selected;
    EXPECT_EQ(result->GetSelectionIntegral(5012, selected.Receive()), S_FALSE);
    EXPECT_FALSE(selected);
    test_support::ScriptResult call;
    test_support::Invoke(call, result.Get(), "GetFieldWindow", DISPATCH_METHOD,
                         {Variant(std::int32_t{1})});
    EXPECT_TRUE(FAILED(call.hr));
    EXPECT_NE(call.Description().find("not available in this build"), std::string::npos)
        << call.Description();
    EXPECT_EQ(result->GetLocalValues(nullptr, nullptr), E_POINTER);
}

TEST(ResultObject, OutlivesItsDocument) {
    ComPtr<Corvane::IResult> result;
    ComPtr<Corvane::FieldPoint> point;
    {
        post_test::SolvedExample plate("parallel_plate");
        ASSERT_TRUE(plate.Ok()) << plate.Error();
        result = ResultOf(plate);
        ASSERT_TRUE(result);
        point = LocalValuesAt(result.Get(), 0.05, 0.005);
        ASSERT_TRUE(point);
    }
    // The values stay readable; nothing reaches for the gone document.
    double potential = 0;
    ASSERT_EQ(point->get_Potential(&potential), S_OK);
    EXPECT_NEAR(potential, 50.0, 1e-3);
    const HRESULT closed = static_cast<HRESULT>(0x80040000u + kIdsDocumentClosed);
    EXPECT_EQ(point->put_X(0.04), closed);
    double t = -1;
    EXPECT_EQ(result->get_Time(&t), closed);
    ComPtr<Corvane::Point> where;
    ASSERT_EQ(NewPointObject(0.05, 0.005, where.Receive()), S_OK);
    ComPtr<Corvane::FieldPoint> none;
    EXPECT_EQ(result->GetLocalValues(where.Get(), none.Receive()), closed);
    EXPECT_FALSE(none);
}

}  // namespace

namespace {

// Lame's thick cylinder: radial displacement C ((1 - 2 nu) r + b^2 / r).
TEST(StressResultObject, FieldPointsOfTheThickCylinder) {
    family_test::SolvedFamily<ShowSpaceStress::ShowDoc> cylinder("thick_cylinder");
    ASSERT_TRUE(cylinder.Ok()) << cylinder.Error();
    InstallDocumentObjects();
    ComPtr<Corvane::IResult> result;
    ASSERT_EQ(GetDocumentObject(cylinder.Document(), result.Receive()), S_OK);
    using namespace Examples::Setup;
    const auto u = [](double r) {
        return kCylinderC * ((1 - 2 * kSteelNu) * r + kCylinderB * kCylinderB / r);
    };
    EXPECT_NEAR(u(kCylinderA), 9.533e-5, 0.001 * 9.533e-5);
    struct Row {
        const char* name;
        double r, angle;
    } rows[] = {{"inner face", kCylinderA, std::numbers::pi / 8},
                {"mid wall", 0.15, std::numbers::pi / 4},
                {"near the outer face", 0.19, 0.1}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ComPtr<Corvane::FieldPoint> p =
            LocalValuesAt(result.Get(), row.r * std::cos(row.angle), row.r * std::sin(row.angle));
        ASSERT_TRUE(p);
        ComPtr<Corvane::FieldPointSA> sa = p.As<Corvane::FieldPointSA>();
        ASSERT_TRUE(sa) << "a stress result hands out FieldPointSA";
        IDispatch* d = sa.Get();
        EXPECT_NEAR(Length(Get(d, "Displacement")), u(row.r), 0.01 * u(row.r));
        EXPECT_NEAR(Number(Get(d, "Potential")), u(row.r), 0.01 * u(row.r));
        EXPECT_EQ(Number(Get(d, "Energy")), 0.0);
        const Variant principal = Get(Get(d, "Stress").pdispVal, "Principal");
        const double s1 = Number(Get(principal.pdispVal, "X"));
        const double s2 = Number(Get(principal.pdispVal, "Y"));
        EXPECT_GE(Number(Get(d, "StressTresca")), std::fabs(s1 - s2) * (1 - 1e-6));
    }
    ComPtr<Corvane::FieldPoint> p = LocalValuesAt(result.Get(), 0.15, 0.0);
    ComPtr<Corvane::DMatrix> k;
    EXPECT_TRUE(FAILED(p->get_K(k.Receive())));
}

}  // namespace
