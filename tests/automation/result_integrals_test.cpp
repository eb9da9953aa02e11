// Integrals of results through the object model: a contour drawn point by
// point on the coaxial capacitor's results, its length and area, the
// enclosed charge and field energy against the analytic capacitance, the
// contour's editing states, and the translation of quantity ids.

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "automation/results/contour_object.h"
#include "automation/results/quantity_object.h"
#include "automation/results/result_object.h"
#include "automation/value_objects.h"
#include "tests/automation/automation_test_support.h"
#include "tests/post/post_fixture.h"

namespace {

using namespace Automation;
using test_support::Get;
using test_support::Number;

constexpr double kIntegralsEps0 = 8.854187817e-12;

HRESULT IntegralErrorOf(std::uint32_t id) { return static_cast<HRESULT>(0x80040000u + id); }

class CoaxIntegrals : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { s_coax = new post_test::SolvedExample("coaxial"); }
    static void TearDownTestSuite() {
        delete s_coax;
        s_coax = nullptr;
    }
    void SetUp() override {
        ASSERT_TRUE(s_coax->Ok()) << s_coax->Error();
        InstallDocumentObjects();
        ASSERT_EQ(GetDocumentObject(s_coax->Doc(), m_result.Receive()), S_OK);
        m_host = MakeDocumentContourHost(s_coax->Doc(), [this] { return m_alive; });
        ASSERT_EQ(NewContourObject(m_host, m_contour.Receive()), S_OK);
    }
    bool LineTo(double x, double y, double angle) {
        ComPtr<Corvane::Point> p;
        EXPECT_EQ(NewPointObject(x, y, p.Receive()), S_OK);
        VARIANT_BOOL changed = VARIANT_FALSE;
        EXPECT_EQ(m_contour->AddLineTo(p.Get(), angle, &changed), S_OK);
        return changed != VARIANT_FALSE;
    }
    // A circle of radius r about the axis, counter-clockwise, in two
    // half-circle arcs.
    void DrawCircle(double r) {
        EXPECT_FALSE(LineTo(r, 0, 0)) << "the first point only starts the contour";
        EXPECT_TRUE(LineTo(-r, 0, 180));
        EXPECT_TRUE(LineTo(r, 0, 180));
    }
    double Integral(std::int32_t id) {
        ComPtr<Corvane::Quantity> q;
        EXPECT_EQ(m_result->GetIntegral(id, m_contour.Get(), q.Receive()), S_OK) << id;
        double value = 0;
        if (q) q->get_Abs(&value);
        return value;
    }
    double Read(HRESULT (Corvane::Contour::*get)(double*)) {
        double v = -1;
        EXPECT_EQ((m_contour.Get()->*get)(&v), S_OK);
        return v;
    }

    static post_test::SolvedExample* s_coax;
    bool m_alive = true;
    ComPtr<Corvane::IResult> m_result;
    std::shared_ptr<ContourHost> m_host;
    ComPtr<Corvane::Contour> m_contour;
};
post_test::SolvedExample* CoaxIntegrals::s_coax = nullptr;

TEST_F(CoaxIntegrals, CapacitanceFromTheEnclosedCharge) {
    const double r = 0.015;
    DrawCircle(r);
    VARIANT_BOOL closed = VARIANT_FALSE;
    ASSERT_EQ(m_contour->get_Closed(&closed), S_OK);
    EXPECT_EQ(closed, VARIANT_TRUE);
    EXPECT_NEAR(Read(&Corvane::Contour::get_Length), 2 * std::numbers::pi * r, 1e-6);
    EXPECT_NEAR(Read(&Corvane::Contour::get_Area), std::numbers::pi * r * r, 1e-6);
    EXPECT_NEAR(Read(&Corvane::Contour::get_Length), 0.0942478, 1e-6);
    EXPECT_NEAR(Read(&Corvane::Contour::get_Area), 7.0686e-4, 1e-6);

    // |Q| / U = 2 pi eps0 / ln(b / a) = 80.26 pF/m.
    const double c = 2 * std::numbers::pi * kIntegralsEps0 / std::log(2.0);
    const double charge = std::fabs(Integral(5005));
    EXPECT_NEAR(charge / Examples::Setup::kCoaxU, c, 0.01 * c);
    EXPECT_NEAR(charge / Examples::Setup::kCoaxU, 80.26e-12, 0.01 * 80.26e-12);
    // The id and the code it stands for integrate alike.
    EXPECT_EQ(Integral(5005), Integral(5));
    EXPECT_EQ(Integral(5000), Integral(0));
    // The field energy inside the circle: the part ln(r/a)/ln(b/a) of
    // C U^2 / 2 (4.013e-7 J/m over the whole gap).
    const double whole = c * Examples::Setup::kCoaxU * Examples::Setup::kCoaxU / 2;
    EXPECT_NEAR(whole, 4.013e-7, 0.001 * 4.013e-7);
    const double inside = whole * std::log(r / Examples::Setup::kCoaxA) / std::log(2.0);
    EXPECT_NEAR(Integral(5012), inside, 0.01 * inside);
    // Geometric integrals in the result's unit: the contour's length, summed
    // over the pieces the walk through the mesh cuts the arcs into.
    EXPECT_NEAR(Integral(5500), 2 * std::numbers::pi * r, 1e-4 * 2 * std::numbers::pi * r);

    // Reverse flips the area's sign and the charge's.
    const double q = Integral(5005);
    ASSERT_EQ(m_contour->Reverse(), S_OK);
    EXPECT_NEAR(Read(&Corvane::Contour::get_Area), -std::numbers::pi * r * r, 1e-6);
    EXPECT_NEAR(Integral(5005), -q, 1e-6 * std::fabs(q));
}

TEST_F(CoaxIntegrals, QuantityIdsAndRefusals) {
    DrawCircle(0.015);
    struct Row {
        const char* name;
        std::int32_t id;
        HRESULT hr;
    } rows[] = {
        {"a code the results offer", 5, S_OK},
        {"104 is no integral", 104, IntegralErrorOf(10020)},
        {"negative", -3, IntegralErrorOf(10020)},
        {"an id no family knows", 5600, E_INVALIDARG},
        {"an AC id in electrostatics", 5101, E_INVALIDARG},
        {"a code electrostatics does not offer", 5011, IntegralErrorOf(10021)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ComPtr<Corvane::Quantity> q;
        EXPECT_EQ(m_result->GetIntegral(row.id, m_contour.Get(), q.Receive()), row.hr);
        EXPECT_EQ(static_cast<bool>(q), row.hr == S_OK);
    }
    // Value of a scalar: a number, with S_OK; Abs keeps the sign.
    ComPtr<Corvane::Quantity> q;
    ASSERT_EQ(m_result->GetIntegral(5005, m_contour.Get(), q.Receive()), S_OK);
    std::int32_t kind = 0;
    q->get_Kind(&kind);
    EXPECT_EQ(kind, 1);
    Variant value;
    EXPECT_EQ(q->get_Value(&value), S_OK);
    ASSERT_EQ(value.vt, VT_R8);
    double abs = 0;
    q->get_Abs(&abs);
    EXPECT_EQ(abs, value.dblVal);

    // A vector integral: the force on the inner conductor, zero by symmetry
    // up to the mesh's error; Value is a Point, Abs its length.
    ComPtr<Corvane::Quantity> force;
    ASSERT_EQ(m_result->GetIntegral(5015, m_contour.Get(), force.Receive()), S_OK);
    force->get_Kind(&kind);
    EXPECT_EQ(kind, 2);
    Variant vector;
    ASSERT_EQ(force->get_Value(&vector), S_OK);
    ASSERT_EQ(vector.vt, VT_DISPATCH);
    const double fx = Number(Get(vector.pdispVal, "X"));
    const double fy = Number(Get(vector.pdispVal, "Y"));
    force->get_Abs(&abs);
    EXPECT_DOUBLE_EQ(abs, std::hypot(fx, fy));
    // Against the pull on one half alone, Q^2 / (pi^2 eps0 r) per metre
    // scale, the net force is negligible.
    const double q0 = value.dblVal;
    EXPECT_LT(abs, 0.01 * q0 * q0 / (kIntegralsEps0 * 0.015));

    // Only this program's contours are taken.
    ComPtr<Corvane::Point> notAContour;
    ASSERT_EQ(NewPointObject(0, 0, notAContour.Receive()), S_OK);
    ComPtr<Corvane::Quantity> none;
    EXPECT_EQ(m_result->GetIntegral(5005, reinterpret_cast<Corvane::Contour*>(notAContour.Get()),
                                    none.Receive()),
              E_INVALIDARG);
}

TEST(QuantityIds, FamiliesTranslateTheirOwnIds) {
    struct Row {
        const char* name;
        int problemKind;
        std::int32_t id;
        int code;
    } rows[] = {
        {"a code below 5000", 0, 12, 12},
        {"first integral id", 0, 5000, 0},
        {"last common id", 1, 5021, 21},
        {"just past the common ids", 1, 5022, -1},
        {"length", 5, 5500, 100},
        {"cross-section", 2, 5503, 103},
        {"just past the geometric ids", 0, 5504, -1},
        {"stress force", 4, 5200, 22},
        {"stress code 18 is 22", 4, 18, 22},
        {"stress code 22 is 26", 4, 22, 26},
        {"stress code 23 stays", 4, 23, 23},
        {"AC id in AC magnetics", 6, 5108, 30},
        {"AC id in AC current flow", 8, 5100, 22},
        {"AC id in magnetostatics", 1, 5100, -1},
        {"stress id in AC", 6, 5200, -1},
        {"negative", 0, -1, -1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(IntegralCodeOfId(row.problemKind, row.id), row.code);
    }
}

TEST_F(CoaxIntegrals, DrawingStatesUndoAndClear) {
    const double r = 0.015;
    ComPtr<Corvane::Point> start;
    // An empty contour has no start point until the first AddLineTo.
    EXPECT_EQ(m_contour->get_StartPoint(start.Receive()), S_FALSE);
    EXPECT_FALSE(start);
    EXPECT_FALSE(LineTo(r, 0, 0));
    ASSERT_EQ(m_contour->get_StartPoint(start.Receive()), S_FALSE);
    ASSERT_TRUE(start) << "the pending start point";
    // A point within the tolerance of the start draws nothing.
    EXPECT_FALSE(LineTo(r + 1e-7, 0, 0));
    std::int32_t branches = -1;
    m_contour->get_BranchCount(&branches);
    EXPECT_EQ(branches, 0);
    EXPECT_TRUE(LineTo(0, r, 90));
    m_contour->get_BranchCount(&branches);
    EXPECT_EQ(branches, 1);
    const double quarter = std::numbers::pi * r / 2;
    EXPECT_NEAR(Read(&Corvane::Contour::get_Length), quarter, 1e-6);
    ComPtr<Corvane::Point> end;
    ASSERT_EQ(m_contour->get_EndPoint(end.Receive()), S_OK);
    EXPECT_NEAR(Number(Get(end.Get(), "Y")), r, 1e-7);

    // A straight second piece, then undo takes back just that one.
    EXPECT_TRUE(LineTo(-r, 0, 0));
    EXPECT_NEAR(Read(&Corvane::Contour::get_Length), quarter + r * std::sqrt(2.0), 1e-6);
    ASSERT_EQ(m_contour->Delete(VARIANT_FALSE), S_OK);
    EXPECT_NEAR(Read(&Corvane::Contour::get_Length), quarter, 1e-6);

    // Nothing closes an open branch with a straight piece back to its start.
    VARIANT_BOOL changed = VARIANT_FALSE;
    ASSERT_EQ(m_contour->AddLineTo(nullptr, 0, &changed), S_OK);
    EXPECT_EQ(changed, VARIANT_TRUE);
    VARIANT_BOOL closed = VARIANT_FALSE;
    m_contour->get_Closed(&closed);
    EXPECT_EQ(closed, VARIANT_TRUE);
    EXPECT_NEAR(Read(&Corvane::Contour::get_Area), r * r * (std::numbers::pi / 4 - 0.5), 1e-7);
    // Closed: no more pieces, and Nothing does nothing.
    EXPECT_FALSE(LineTo(0, -r, 0));
    ASSERT_EQ(m_contour->AddLineTo(nullptr, 0, &changed), S_OK);
    EXPECT_EQ(changed, VARIANT_FALSE);

    ASSERT_EQ(m_contour->Delete(VARIANT_TRUE), S_OK);
    m_contour->get_BranchCount(&branches);
    EXPECT_EQ(branches, 0);
    EXPECT_EQ(Read(&Corvane::Contour::get_Length), 0.0);
    start.Reset();
    EXPECT_EQ(m_contour->get_StartPoint(start.Receive()), S_FALSE);
    EXPECT_FALSE(start) << "clearing forgets the pending start point";
}

TEST_F(CoaxIntegrals, AContourWhoseHostIsGone) {
    DrawCircle(0.015);
    m_alive = false;
    EXPECT_EQ(Read(&Corvane::Contour::get_Length), 0.0);
    EXPECT_FALSE(LineTo(0, 0.012, 0));
    EXPECT_EQ(m_contour->Delete(VARIANT_TRUE), S_FALSE);
    ComPtr<Corvane::Point> end;
    EXPECT_EQ(m_contour->get_EndPoint(end.Receive()), S_FALSE);
    ComPtr<Corvane::Quantity> q;
    EXPECT_EQ(m_result->GetIntegral(5005, m_contour.Get(), q.Receive()), S_FALSE);
    EXPECT_FALSE(q);
    // Back alive, the same contour is there again.
    m_alive = true;
    EXPECT_NEAR(Read(&Corvane::Contour::get_Length), 2 * std::numbers::pi * 0.015, 1e-6);
}

}  // namespace
