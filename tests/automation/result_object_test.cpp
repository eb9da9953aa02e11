// The object of an open results document as a script uses it: field points
// on solved examples against their analytic fields, moving them, time
// layers, the problem it belongs to, what this build does not serve, and
// the object outliving its document.

#include "automation/results/result_object.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <limits>
#include <memory>
#include <numbers>

#include "automation/results/contour_object.h"
#include "automation/value_objects.h"
#include "platform/com/safearray.h"
#include "post/eddy/harmonic_results.h"
#include "post/stress/stress_results.h"
#include "tests/automation/automation_test_support.h"
#include "tests/post/family_results_fixture.h"
#include "tests/post/post_fixture.h"

namespace {

using namespace Automation;
using test_support::Get;
using test_support::Number;
using test_support::Put;

// Vacuum permittivity in F/m, kept here so that the expected D and energy come from the plate's
// constants and not from the code under test.
constexpr double kEps0 = 8.854187817e-12;

// Installs the document objects before asking for one, then returns the script object of the
// example's results. ASSERT macros need a void function, so a failure is recorded with EXPECT and
// the caller must still test the pointer before using it.
ComPtr<Corvane::IResult> ResultOf(post_test::SolvedExample& example) {
    InstallDocumentObjects();
    ComPtr<Corvane::IResult> result;
    EXPECT_EQ(GetDocumentObject(example.Doc(), result.Receive()), S_OK);
    return result;
}

// Takes coordinates in metres and goes the way a script does: a Point object first, then
// GetLocalValues on it. S_OK is expected outside the mesh too, because such a point is handed out
// empty rather than refused. Callers check the pointer themselves.
ComPtr<Corvane::FieldPoint> LocalValuesAt(Corvane::IResult* result, double x, double y) {
    ComPtr<Corvane::Point> where;
    EXPECT_EQ(NewPointObject(x, y, where.Receive()), S_OK);
    ComPtr<Corvane::FieldPoint> point;
    EXPECT_EQ(result->GetLocalValues(where.Get(), point.Receive()), S_OK);
    return point;
}

// Vector quantities arrive as point objects inside a Variant, and R is their modulus. The variant
// type is not checked, so the argument must hold a dispatch pointer. A temporary passed here lives
// until the end of the caller's full expression.
double Length(const Variant& point) { return Number(Get(point.pdispVal, "R")); }

TEST(ResultObject, ElectrostaticFieldPointsMatchAnalyticFields) {
    post_test::SolvedExample plate("parallel_plate");
    ASSERT_TRUE(plate.Ok()) << plate.Error();
    ComPtr<Corvane::IResult> result = ResultOf(plate);
    ASSERT_TRUE(result);
    // Midway between the plates: U/2, E = U/d, D = eps_r eps0 E.
    ComPtr<Corvane::FieldPoint> mid = LocalValuesAt(result.Get(), 0.05, 0.005);
    ASSERT_TRUE(mid);
    // The general field point is asked for its electrostatic interface. The members read below go
    // through that interface's dispatch, by name as a script reads them.
    ComPtr<Corvane::FieldPointES> es = mid.As<Corvane::FieldPointES>();
    ASSERT_TRUE(es) << "an electrostatic result hands out FieldPointES";
    // A borrowed pointer without a reference of its own; es must stay in scope while d is used.
    IDispatch* d = es.Get();
    const double e = Examples::Setup::kPlateU / Examples::Setup::kPlateGap;
    EXPECT_NEAR(Number(Get(d, "U")), 50.0, 1e-3);
    // Compared exactly on purpose: U and Potential must give the same number, not two close ones.
    // The same holds for E and Grad below.
    EXPECT_EQ(Number(Get(d, "U")), Number(Get(d, "Potential")));
    EXPECT_NEAR(Length(Get(d, "E")), e, 1e-3 * e);
    EXPECT_EQ(Length(Get(d, "E")), Length(Get(d, "Grad")));
    // The tolerance is a fixed number, one thousandth of 1.7708e-7, while the expected value
    // follows the constants. A change of the plate's voltage, gap or permittivity therefore needs
    // a new tolerance here.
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
    // The three rows differ in angle as well as radius. The analytic field depends on the radius
    // alone, so a mix-up of x and y components would show on the rows off the x axis.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ComPtr<Corvane::FieldPoint> p = LocalValuesAt(coaxResult.Get(), row.r * std::cos(row.angle),
                                                      row.r * std::sin(row.angle));
        ASSERT_TRUE(p);
        // The field between coaxial cylinders is U / (r ln(b / a)), and ln 2 stands for an outer
        // radius twice the inner one. At 12.5 mm and 100 V this is 100 / (0.0125 * 0.693147),
        // about 11542 V/m.
        const double expected = Examples::Setup::kCoaxU / (row.r * std::log(2.0));
        EXPECT_NEAR(Length(Get(p.Get(), "Grad")), expected, 5e-3 * expected);
    }
    ComPtr<Corvane::FieldPoint> p = LocalValuesAt(coaxResult.Get(), 0.0125, 0.0);
    // The literal repeats the first row without using the example constants, so a changed constant
    // cannot shift both sides of the comparison unnoticed.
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
    // Starts at a value the test does not expect, so a getter that leaves its output untouched
    // fails the comparison with 0.
    double potential = -1;
    p->get_Potential(&potential);
    EXPECT_EQ(potential, 0.0);
    // An empty point still hands out a matrix object for K, with zeros in it, so a script can read
    // its members without testing for null.
    ComPtr<Corvane::DMatrix> k;
    ASSERT_EQ(p->get_K(k.Receive()), S_OK);
    EXPECT_EQ(Number(Get(k.Get(), "XX")), 0.0);
    EXPECT_EQ(Number(Get(k.Get(), "YY")), 0.0);

    // The rows depend on their order, since each move starts where the last one left the point. "X
    // back inside" expects 25 because Y is still 0.0025 after the move outside: a point that
    // becomes empty keeps its coordinates.
    struct Move {
        const char* name;
        const char* member;
        double value;
        // S_FALSE means the point was moved but lies where there is no field. It is a success
        // code, so a SUCCEEDED test would not tell it from S_OK and the loop compares the exact
        // value.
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
    // Compared with the value read before Clear and not with a literal 0, because the turn to 90
    // degrees may leave a tiny rounding remainder in X.
    EXPECT_EQ(Number(Get(p.Get(), "X")), x);
}

TEST(ResultObject, NearestLayerOfATime) {
    // Whole numbers that float holds exactly, so the midpoint of the first two, (60 + 120) / 2 =
    // 90, is a true tie and tests which side wins.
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
    // With a single layer there is nothing to choose, however far away the time is.
    EXPECT_EQ(NearestLayerIndex(times, 1, 1000.0), 0);
    // A count of zero gives -1, which is no valid index. A caller has to test for it before
    // reading the layer's time.
    EXPECT_EQ(NearestLayerIndex(times, 0, 10.0), -1);
}

TEST(ResultObject, TimeLayersOfATransientResult) {
    post_test::SolvedExample slab("transient_slab");
    ASSERT_TRUE(slab.Ok()) << slab.Error();
    ComPtr<Corvane::IResult> result = ResultOf(slab);
    ASSERT_TRUE(result);
    // The array belongs to the caller once it is handed out, so it is destroyed below after its
    // elements have been copied.
    SAFEARRAY* layers = nullptr;
    ASSERT_EQ(result->get_TimeLayers(&layers), S_OK);
    ASSERT_NE(layers, nullptr);
    std::int32_t lo = -1, hi = -1;
    SafeArrayGetLBound(layers, 1, &lo);
    SafeArrayGetUBound(layers, 1, &hi);
    std::vector<double> times;
    // SAFEARRAY bounds are inclusive, hence the <= here. The lower bound is read from the array
    // and not taken to be 0.
    for (std::int32_t i = lo; i <= hi; ++i) {
        double t = 0;
        // SafeArrayGetElement copies the element as stored, without conversion, so the variable's
        // type must match the array's double elements.
        SafeArrayGetElement(layers, &i, &t);
        times.push_back(t);
    }
    SafeArrayDestroy(layers);
    // Fatal, because the rows below read times[0] and times[1].
    ASSERT_GE(times.size(), 2u);
    // Strictly increasing: two equal times would leave the nearest layer ambiguous.
    for (std::size_t i = 1; i < times.size(); ++i) EXPECT_LT(times[i - 1], times[i]);

    // The requests are built from the layers found, not from fixed times. For layers at 60 and 120
    // the last two rows would ask for 90, a tie that goes to 60, and 105, which goes to 120.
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
        // A finite time out of range is accepted with S_OK and moved to the nearest end. What
        // get_Time then returns is the layer's own time, not the requested one.
        ASSERT_EQ(result->put_Time(row.requested), S_OK);
        double now = -1;
        ASSERT_EQ(result->get_Time(&now), S_OK);
        EXPECT_EQ(now, row.chosen);
    }
    // Non-finite times are refused and move nothing.
    double before = -1;
    result->get_Time(&before);
    // Infinity is refused even though a finite time beyond the last layer is clamped. The layer
    // chosen by the last row above must still be selected after both attempts.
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
    // Both potentials are read while the last layer is selected. They can differ only if the early
    // point kept the values of the layer it was evaluated on, so put_Time must not refresh points
    // already handed out.
    EXPECT_NE(Number(Get(early.Get(), "Potential")), Number(Get(late.Get(), "Potential")));
}

TEST(ResultObject, ProblemAndMembersThisBuildLacks) {
    post_test::SolvedExample plate("parallel_plate");
    ASSERT_TRUE(plate.Ok()) << plate.Error();
    ComPtr<Corvane::IResult> result = ResultOf(plate);
    ASSERT_TRUE(result);
    ComPtr<Corvane::IProblem> own;
    // The problem's object is fetched directly from its document, to compare by pointer with the
    // one reached through the result.
    ASSERT_EQ(GetDocumentObject(plate.Problem(), own.Receive()), S_OK);
    ComPtr<Corvane::IProblem> problem;
    ASSERT_EQ(result->get_Problem(problem.Receive()), S_OK);
    EXPECT_EQ(problem.Get(), own.Get());
    // The problem's Result is the object of the results it opened, the same
    // object on every request.
    ComPtr<Corvane::IResult> none;
    // The fixture's results document is already open at this point, yet the problem reports no
    // result until OpenResultWindow is called on it. The answer for "none" is S_FALSE with a null
    // pointer, not an error.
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
    // A third way to the same object: asking for the opened document directly must not create a
    // second wrapper beside the one the problem returns.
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
    // Called by name through dispatch, as a script would, because the error text is part of what
    // is checked. The exact failure code is left open and only the wording is fixed.
    test_support::ScriptResult call;
    test_support::Invoke(call, result.Get(), "GetFieldWindow", DISPATCH_METHOD,
                         {Variant(std::int32_t{1})});
    EXPECT_TRUE(FAILED(call.hr));
    EXPECT_NE(call.Description().find("not available in this build"), std::string::npos)
        << call.Description();
    // With both arguments null the missing output pointer decides the result, so the answer is
    // E_POINTER.
    EXPECT_EQ(result->GetLocalValues(nullptr, nullptr), E_POINTER);
}

TEST(ResultObject, OutlivesItsDocument) {
    ComPtr<Corvane::IResult> result;
    ComPtr<Corvane::FieldPoint> point;
    {
        // The example lives in this inner block while result and point are declared outside it.
        // The closing brace destroys the document with both objects still referenced.
        post_test::SolvedExample plate("parallel_plate");
        ASSERT_TRUE(plate.Ok()) << plate.Error();
        result = ResultOf(plate);
        ASSERT_TRUE(result);
        point = LocalValuesAt(result.Get(), 0.05, 0.005);
        ASSERT_TRUE(point);
    }
    // The values stay readable; nothing reaches for the gone document.
    double potential = 0;
    // The point holds its evaluated numbers itself, so reading them needs no document.
    ASSERT_EQ(point->get_Potential(&potential), S_OK);
    EXPECT_NEAR(potential, 50.0, 1e-3);
    // The COM failure base 0x80040000 plus the message id. The sum is unsigned and needs the cast
    // to compare with a signed HRESULT.
    const HRESULT closed = static_cast<HRESULT>(0x80040000u + kIdsDocumentClosed);
    // Moving a point means evaluating the field again, which needs the document, so a setter fails
    // where the getter above still works.
    EXPECT_EQ(point->put_X(0.04), closed);
    double t = -1;
    EXPECT_EQ(result->get_Time(&t), closed);
    ComPtr<Corvane::Point> where;
    // A Point is a plain pair of coordinates tied to no document. Creating it succeeds, and the
    // failure below comes from GetLocalValues alone.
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
    // Checks the formula and its constants against a fixed number first, so that a wrong
    // expectation is not mistaken for a wrong field in the rows below.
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
        // The displacement vector's length and Potential are held to the same analytic value: for
        // a stress point the potential is the displacement's modulus.
        EXPECT_NEAR(Length(Get(d, "Displacement")), u(row.r), 0.01 * u(row.r));
        EXPECT_NEAR(Number(Get(d, "Potential")), u(row.r), 0.01 * u(row.r));
        EXPECT_EQ(Number(Get(d, "Energy")), 0.0);
        const Variant principal = Get(Get(d, "Stress").pdispVal, "Principal");
        const double s1 = Number(Get(principal.pdispVal, "X"));
        const double s2 = Number(Get(principal.pdispVal, "Y"));
        // Tresca's stress is the largest difference among three principal stresses, so the
        // in-plane pair gives a lower bound. With 5, 2 and a third of 0 the pair gives 3 and
        // Tresca 5. The factor leaves room for rounding.
        EXPECT_GE(Number(Get(d, "StressTresca")), std::fabs(s1 - s2) * (1 - 1e-6));
        // K: the block's Young moduli.
        const Variant k = Get(d, "K");
        // The type is checked before pdispVal is read, because the variant is a union and that
        // field means nothing for another type.
        ASSERT_EQ(k.vt, VT_DISPATCH);
        EXPECT_NEAR(Number(Get(k.pdispVal, "XX")), kSteelE, 1e-6 * kSteelE);
        EXPECT_NEAR(Number(Get(k.pdispVal, "YY")), kSteelE, 1e-6 * kSteelE);
    }
    // Id 18 is the stress code 22, the force: through the cut x = 0 of the
    // wall it carries the pressure's p a per metre.
    std::shared_ptr<ContourHost> host =
        MakeDocumentContourHost(cylinder.Document(), [] { return true; });
    ComPtr<Corvane::Contour> cut;
    ASSERT_EQ(NewContourObject(host, cut.Receive()), S_OK);
    // The first AddLineTo places the start and the second draws the line, which gives a cut
    // through the wall from the inner to the outer radius.
    for (double y : {kCylinderA, kCylinderB}) {
        ComPtr<Corvane::Point> at;
        ASSERT_EQ(NewPointObject(0.0, y, at.Receive()), S_OK);
        VARIANT_BOOL changed = VARIANT_FALSE;
        ASSERT_EQ(cut->AddLineTo(at.Get(), 0.0, &changed), S_OK);
    }
    ComPtr<Corvane::Quantity> byId, byCode;
    // The short id and the code must lead to the same integral, so the two moduli are compared
    // exactly further down.
    ASSERT_EQ(result->GetIntegral(18, cut.Get(), byId.Receive()), S_OK);
    ASSERT_EQ(result->GetIntegral(5200, cut.Get(), byCode.Receive()), S_OK);
    std::int32_t kind = 0;
    byId->get_Kind(&kind);
    EXPECT_EQ(kind, 2);
    double force = 0, again = 0;
    byId->get_Abs(&force);
    byCode->get_Abs(&again);
    EXPECT_EQ(force, again);
    // Equilibrium of half the cylinder: the pressure pushes on the projected bore with 2 p a, and
    // two wall cuts share it, which leaves p a for each.
    EXPECT_NEAR(force, kCylinderP * kCylinderA, 0.01 * kCylinderP * kCylinderA);

    // Outside the cylinder: no block, K (0, 0).
    ComPtr<Corvane::FieldPoint> p = LocalValuesAt(result.Get(), 0.5, 0.0);
    ComPtr<Corvane::DMatrix> k;
    ASSERT_EQ(p->get_K(k.Receive()), S_OK);
    EXPECT_EQ(Number(Get(k.Get(), "XX")), 0.0);
}

}  // namespace

namespace {

// The AC slab's skin effect through an AC field point: A at the centre is
// 1 / cosh((1 + j) d / delta) = 0.41503 - 0.59860j of the faces' 1.
TEST(AcResultObject, FieldPointsOfTheSlab) {
    family_test::SolvedFamily<ShowSpaceEddy::ShowDoc> slab("ac_slab");
    ASSERT_TRUE(slab.Ok()) << slab.Error();
    InstallDocumentObjects();
    ComPtr<Corvane::IResult> result;
    ASSERT_EQ(GetDocumentObject(slab.Document(), result.Receive()), S_OK);
    ASSERT_EQ(slab.Document().GetProblemKind(), 6);
    using namespace Examples::Setup;
    ComPtr<Corvane::FieldPoint> point = LocalValuesAt(result.Get(), 0.0, kAcSlabH / 2);
    ASSERT_TRUE(point);
    ComPtr<Corvane::FieldPointHE> he = point.As<Corvane::FieldPointHE>();
    ASSERT_TRUE(he) << "AC magnetics hands out FieldPointHE";
    IDispatch* d = he.Get();
    // The complex value stays in this variant while the point's component is changed below, so its
    // parts can be compared with Potential under either setting.
    const Variant a = Get(d, "MagnPotential");
    ASSERT_EQ(a.vt, VT_DISPATCH);
    const double re = Number(Get(a.pdispVal, "Re"));
    const double im = Number(Get(a.pdispVal, "Im"));
    EXPECT_NEAR(re, 0.41503, 0.005 * 0.41503);
    EXPECT_NEAR(im, -0.59860, 0.005 * 0.59860);
    // Potential reads the selected component: RMS (the default), the
    // amplitude, the value at the document's phase.
    const double amplitude = std::hypot(re, im);
    // The modulus of 0.41503 - 0.59860j is 0.72840, so the RMS value expected here is near 0.5151.
    EXPECT_NEAR(Number(Get(d, "Potential")), amplitude / std::sqrt(2.0), 1e-6);
    ASSERT_EQ(Put(d, "Component", Variant(std::int32_t{2})), S_OK);
    EXPECT_NEAR(Number(Get(d, "Potential")), amplitude, 1e-6);
    // The complex object's own Abs is the full amplitude and is not scaled by the selected
    // component.
    EXPECT_NEAR(Number(Get(a.pdispVal, "Abs")), amplitude, 1e-12);
    // An unknown component is refused with an error, and the next line checks that the earlier
    // choice of 2 is still in force.
    EXPECT_EQ(he->put_Component(3), static_cast<HRESULT>(0x80040000u + 30031));
    EXPECT_EQ(Number(Get(d, "Component")), 2.0);

    // The flux density halfway to the face against -k sinh(k x) / cosh(k d).
    ASSERT_EQ(Put(d, "X", Variant(kAcSlabD / 2)), S_OK);
    const Variant b = Get(d, "FluxDensity");
    ASSERT_EQ(b.vt, VT_DISPATCH);
    const std::complex<double> by = AcSlabBy({kAcSlabD / 2, kAcSlabH / 2});
    // Real and imaginary parts are each a vector object. Both variants are named so that the
    // objects stay alive while Y is read from them.
    const Variant bRe = Get(b.pdispVal, "Re");
    const Variant bIm = Get(b.pdispVal, "Im");
    // The tolerance is 2 % of the whole modulus, not of the single part, so a part that happens to
    // be small is not held to an unreasonable accuracy.
    EXPECT_NEAR(Number(Get(bRe.pdispVal, "Y")), by.real(), 0.02 * std::abs(by));
    EXPECT_NEAR(Number(Get(bIm.pdispVal, "Y")), by.imag(), 0.02 * std::abs(by));

    // Outside the slab: empty, still a point.
    EXPECT_EQ(Put(d, "X", Variant(5 * kAcSlabD)), S_FALSE);
    EXPECT_EQ(Get(d, "IsEmpty").boolVal, VARIANT_TRUE);
}

// An AC integral is a complex quantity: the flux of B through the line from
// the slab's centre to its face is A(d) - A(0) = 1 - (0.41503 - 0.59860j)
// per metre of depth.
TEST(AcResultObject, IntegralsOfTheSlabAreComplex) {
    family_test::SolvedFamily<ShowSpaceEddy::ShowDoc> slab("ac_slab");
    ASSERT_TRUE(slab.Ok()) << slab.Error();
    InstallDocumentObjects();
    ComPtr<Corvane::IResult> result;
    ASSERT_EQ(GetDocumentObject(slab.Document(), result.Receive()), S_OK);
    using namespace Examples::Setup;
    std::shared_ptr<ContourHost> host =
        MakeDocumentContourHost(slab.Document(), [] { return true; });
    ComPtr<Corvane::Contour> contour;
    ASSERT_EQ(NewContourObject(host, contour.Receive()), S_OK);
    // Runs from the centre to the face. Reversing the two points would turn the sign of the flux.
    for (double x : {0.0, kAcSlabD}) {
        ComPtr<Corvane::Point> p;
        ASSERT_EQ(NewPointObject(x, kAcSlabH / 2, p.Receive()), S_OK);
        VARIANT_BOOL changed = VARIANT_FALSE;
        ASSERT_EQ(contour->AddLineTo(p.Get(), 0.0, &changed), S_OK);
    }
    ComPtr<Corvane::Quantity> flux;
    ASSERT_EQ(result->GetIntegral(5003, contour.Get(), flux.Receive()), S_OK);
    std::int32_t kind = 0;
    flux->get_Kind(&kind);
    EXPECT_EQ(kind, 6);
    Variant value;
    ASSERT_EQ(flux->get_Value(&value), S_OK);
    ASSERT_EQ(value.vt, VT_DISPATCH);
    // This is 0.58497 + 0.59860j, with a modulus of about 0.8370. Its parts are amplitudes, not
    // RMS values.
    const std::complex<double> expected = 1.0 - std::complex<double>(0.41503, -0.59860);
    const std::complex<double> got(Number(Get(value.pdispVal, "Re")),
                                   Number(Get(value.pdispVal, "Im")));
    EXPECT_NEAR(got.real(), expected.real(), 0.01 * std::abs(expected)) << got;
    EXPECT_NEAR(got.imag(), expected.imag(), 0.01 * std::abs(expected)) << got;
    double abs = 0;
    flux->get_Abs(&abs);
    // Measured against the computed value and not the analytic one, so the tight tolerance tests
    // the scaling alone: Abs is the modulus divided by sqrt 2, here about 0.592, while Value keeps
    // amplitudes.
    EXPECT_NEAR(abs, std::abs(got) * 0.7071067811865, 1e-12) << "the RMS modulus";
    // Values along the same line: a contour of no window takes RMS values,
    // |A| / sqrt 2 rising from 0.72840 / sqrt 2 at the centre to 1 / sqrt 2
    // at the face.
    SAFEARRAY* ids = SafeArrayCreateVector(VT_I4, 0, 2);
    // The order of the request sets the order of the columns: column 0 is the distance along the
    // contour and column 1 is the potential.
    const std::int32_t request[2] = {1000, 0};
    for (std::int32_t i = 0; i < 2; ++i) SafeArrayPutElement(ids, &i, &request[i]);
    SAFEARRAY* values = nullptr;
    ASSERT_EQ(contour->GetValues(ids, &values), S_OK);
    std::int32_t last = -1;
    SafeArrayGetUBound(values, 1, &last);
    // The line must come back in more than one piece, so that the first and last pieces read below
    // are different ones.
    ASSERT_GT(last, 0);
    // Indices are the piece, the requested column, and the piece's start (0) or end (1). The
    // lambda copies only the pointer, so it must not be called after the array is destroyed.
    const auto at = [values](std::int32_t piece, std::int32_t column, std::int32_t end) {
        const std::int32_t index[3] = {piece, column, end};
        double v = 0;
        SafeArrayGetElement(values, index, &v);
        return v;
    };
    EXPECT_NEAR(at(0, 0, 0), 0.0, 1e-7);
    constexpr double kRms = 0.7071067811865;
    EXPECT_NEAR(at(0, 1, 0), std::abs(std::complex<double>(0.41503, -0.59860)) * kRms, 0.005);
    EXPECT_NEAR(at(last, 0, 1), kAcSlabD, 1e-7);
    EXPECT_NEAR(at(last, 1, 1), kRms, 0.005);
    // The caller frees both arrays: the one it passed in stays its own, and the one handed back
    // becomes its own.
    SafeArrayDestroy(values);
    SafeArrayDestroy(ids);

    // The contour's length is a real scalar.
    ComPtr<Corvane::Quantity> length;
    // The same contour gives kind 1 here and kind 6 for the flux, so the kind follows the integral
    // and not the AC document. The length also confirms that the first AddLineTo added no segment.
    ASSERT_EQ(result->GetIntegral(5500, contour.Get(), length.Receive()), S_OK);
    length->get_Kind(&kind);
    EXPECT_EQ(kind, 1);
    length->get_Abs(&abs);
    EXPECT_NEAR(abs, kAcSlabD, 1e-9);
}

}  // namespace
