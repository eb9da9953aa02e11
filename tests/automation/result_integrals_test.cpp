// Integrals of results through the object model: a contour drawn point by
// point on the coaxial capacitor's results, its length and area, the
// enclosed charge and field energy against the analytic capacitance, the
// contour's editing states, the translation of quantity ids, and block
// contours of the two resistive layers side by side against their Joule
// power.

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "automation/results/contour_object.h"
#include "automation/results/quantity_object.h"
#include "automation/results/result_object.h"
#include "automation/value_objects.h"
#include "platform/com/bstr.h"
#include "platform/com/safearray.h"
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

// Labelled blocks and edges build the contour: the "Air" ring's boundary is
// two branches, and the energy over it is the whole capacitor's C U^2 / 2.
TEST_F(CoaxIntegrals, BlockContoursByLabel) {
    const double a = Examples::Setup::kCoaxA;
    const double b = Examples::Setup::kCoaxB;
    const auto blocks = [this](bool add, const char* label, IDispatch* point) {
        BStr text(label);
        VARIANT_BOOL changed = VARIANT_FALSE;
        EXPECT_EQ(add ? m_contour->AddBlocks(text.Get(), point, &changed)
                      : m_contour->RemoveBlocks(text.Get(), point, &changed),
                  S_OK);
        return changed != VARIANT_FALSE;
    };
    std::int32_t branches = -1;
    EXPECT_FALSE(blocks(true, "", nullptr)) << "neither label nor point";
    EXPECT_FALSE(blocks(true, "Copper", nullptr)) << "no block carries the label";
    ASSERT_TRUE(blocks(true, "Air", nullptr));
    m_contour->get_BranchCount(&branches);
    EXPECT_EQ(branches, 2) << "the ring's outer and inner boundary";
    std::int32_t parts = -1;
    ASSERT_EQ(m_contour->get_PartCount(&parts), S_OK);
    EXPECT_EQ(parts, branches);
    EXPECT_NEAR(Read(&Corvane::Contour::get_Length), 2 * std::numbers::pi * (a + b), 1e-6);
    EXPECT_NEAR(Read(&Corvane::Contour::get_Area), std::numbers::pi * (b * b - a * a), 1e-7);
    const double c = 2 * std::numbers::pi * kIntegralsEps0 / std::log(b / a);
    const double energy = c * Examples::Setup::kCoaxU * Examples::Setup::kCoaxU / 2;
    EXPECT_NEAR(Integral(5012), energy, 0.01 * energy);
    EXPECT_NEAR(Integral(5012), 4.013e-7, 0.01 * 4.013e-7);

    // The block is inside now: adding it again changes nothing, nor does a
    // piece drawn by hand on a block contour.
    EXPECT_FALSE(blocks(true, "Air", nullptr));
    EXPECT_FALSE(LineTo(0.012, 0, 0));
    // Taken out by a point inside it, the contour is empty again.
    ComPtr<Corvane::Point> inside;
    ASSERT_EQ(NewPointObject(0, 0.015, inside.Receive()), S_OK);
    EXPECT_FALSE(blocks(false, "Other", inside.Get())) << "the block's label differs";
    EXPECT_TRUE(blocks(false, "", inside.Get()));
    m_contour->get_BranchCount(&branches);
    EXPECT_EQ(branches, 0);
    EXPECT_FALSE(blocks(false, "Air", nullptr)) << "nothing to remove";

    // By a point, then cleared by RemoveBlocks with neither label nor point
    // only while the contour is one branch (the ring has two).
    EXPECT_TRUE(blocks(true, "", inside.Get()));
    EXPECT_FALSE(blocks(false, "", nullptr));
    BStr air("Air");
    VARIANT_BOOL changed = VARIANT_FALSE;
    ASSERT_EQ(m_contour->RemoveLabelBlocks(air.Get(), &changed), S_OK);
    EXPECT_EQ(changed, VARIANT_TRUE);

    // A contour drawn by hand takes no blocks.
    DrawCircle(0.015);
    EXPECT_FALSE(blocks(true, "Air", nullptr));
    m_contour->get_BranchCount(&branches);
    EXPECT_EQ(branches, 1);
}

// Block contours of the two resistive layers side by side (Carbon for
// x < 50 mm, Graphite beyond), by label and by a point: each step leaves
// one closed loop round the blocks it holds, with their length, area and
// Joule power E J (analytic, per layer) over its region.
TEST(LayerBlockContours, AdjacentBlocksMakeOneLoop) {
    using namespace Examples::Setup;
    post_test::SolvedExample layers("two_layers");
    ASSERT_TRUE(layers.Ok()) << layers.Error();
    InstallDocumentObjects();
    ComPtr<Corvane::IResult> result;
    ASSERT_EQ(GetDocumentObject(layers.Doc(), result.Receive()), S_OK);
    std::shared_ptr<ContourHost> host = MakeDocumentContourHost(layers.Doc(), [] { return true; });
    ComPtr<Corvane::Contour> contour;
    ASSERT_EQ(NewContourObject(host, contour.Receive()), S_OK);

    const double p1 = kLayersE1 * kLayersJ * kLayersL1 * kLayersW * kLayersDepth;
    const double p2 = kLayersE2 * kLayersJ * (kLayersL - kLayersL1) * kLayersW * kLayersDepth;
    ComPtr<Corvane::Point> inGraphite;
    ASSERT_EQ(NewPointObject(0.0731, 0.0137, inGraphite.Receive()), S_OK);
    const auto blocks = [&](bool add, const char* label, IDispatch* point) {
        BStr text(label);
        VARIANT_BOOL changed = VARIANT_FALSE;
        EXPECT_EQ(add ? contour->AddBlocks(text.Get(), point, &changed)
                      : contour->RemoveBlocks(text.Get(), point, &changed),
                  S_OK);
        return changed != VARIANT_FALSE;
    };
    const struct {
        const char* name;
        bool add;
        const char* label;
        IDispatch* point;
        bool changed;
        double length, area, power;
    } steps[] = {
        {"Carbon", true, "Carbon", nullptr, true, 0.14, 0.001, p1},
        {"Graphite beside it", true, "Graphite", nullptr, true, 0.24, 0.002, p1 + p2},
        {"Graphite again", true, "Graphite", nullptr, false, 0.24, 0.002, p1 + p2},
        {"Graphite out by a point", false, "", inGraphite.Get(), true, 0.14, 0.001, p1},
        {"Graphite back by a point", true, "", inGraphite.Get(), true, 0.24, 0.002, p1 + p2},
        {"Carbon out by its label", false, "Carbon", nullptr, true, 0.14, 0.001, p2},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        EXPECT_EQ(blocks(step.add, step.label, step.point), step.changed);
        std::int32_t branches = -1;
        contour->get_BranchCount(&branches);
        EXPECT_EQ(branches, 1);
        VARIANT_BOOL closed = VARIANT_FALSE;
        contour->get_Closed(&closed);
        EXPECT_EQ(closed, VARIANT_TRUE);
        double length = 0, area = 0, power = 0;
        contour->get_Length(&length);
        contour->get_Area(&area);
        ComPtr<Corvane::Quantity> q;
        ASSERT_EQ(result->GetIntegral(5011, contour.Get(), q.Receive()), S_OK);
        q->get_Abs(&power);
        EXPECT_NEAR(length, step.length, 1e-6 * step.length);
        EXPECT_NEAR(area, step.area, 1e-6 * step.area);
        EXPECT_NEAR(power, step.power, 1e-3 * step.power);
    }
}

TEST_F(CoaxIntegrals, EdgeContoursByLabel) {
    const double b = Examples::Setup::kCoaxB;
    BStr outer("Outer");
    VARIANT_BOOL changed = VARIANT_FALSE;
    // Without a point: edge after edge round the whole outer circle.
    ASSERT_EQ(m_contour->AddLabelEdges(outer.Get(), &changed), S_OK);
    EXPECT_EQ(changed, VARIANT_TRUE);
    VARIANT_BOOL closed = VARIANT_FALSE;
    m_contour->get_Closed(&closed);
    EXPECT_EQ(closed, VARIANT_TRUE);
    EXPECT_NEAR(Read(&Corvane::Contour::get_Length), 2 * std::numbers::pi * b, 1e-6);
    // Closed: no edge follows.
    ASSERT_EQ(m_contour->AddLabelEdges(outer.Get(), &changed), S_OK);
    EXPECT_EQ(changed, VARIANT_FALSE);

    // With a point: the one matching edge nearest to it.
    ASSERT_EQ(m_contour->Delete(VARIANT_TRUE), S_OK);
    ComPtr<Corvane::Point> near;
    ASSERT_EQ(NewPointObject(0, b, near.Receive()), S_OK);
    ASSERT_EQ(m_contour->AddEdges(outer.Get(), near.Get(), &changed), S_OK);
    EXPECT_EQ(changed, VARIANT_TRUE);
    m_contour->get_Closed(&closed);
    EXPECT_EQ(closed, VARIANT_FALSE);
    const double one = Read(&Corvane::Contour::get_Length);
    EXPECT_GT(one, 0.0);
    EXPECT_LT(one, 2 * std::numbers::pi * b - 1e-6);
    // A label no edge carries appends nothing; an empty label any edge.
    BStr none("Nowhere");
    ASSERT_EQ(m_contour->AddEdges(none.Get(), near.Get(), &changed), S_OK);
    EXPECT_EQ(changed, VARIANT_FALSE);
    BStr any("");
    ASSERT_EQ(m_contour->AddEdges(any.Get(), nullptr, &changed), S_OK);
    EXPECT_EQ(changed, VARIANT_TRUE);
    EXPECT_GT(Read(&Corvane::Contour::get_Length), one);
}

// A labelled edge picked by a point is the model's whole edge, wherever on
// it the point lies: the inner electrode is drawn as two half circles, so
// each pick is a half circle of length pi a carrying half the charge,
// C U / 2 with C = 2 pi eps0 / ln(b / a); both halves by label are the
// whole circle and the whole charge.
TEST_F(CoaxIntegrals, AnEdgePickedByAPointIsTheWholeModelEdge) {
    const double a = Examples::Setup::kCoaxA;
    const double c = 2 * std::numbers::pi * kIntegralsEps0 / std::log(2.0);
    const double half = c * Examples::Setup::kCoaxU / 2;
    BStr inner("Inner");
    struct Row {
        const char* name;
        double degrees;  // where on the circle r = a the point lies
    };
    const Row rows[] = {
        {"at the vertex that ends both halves", 0.0},
        {"just past that vertex", 2.0},
        {"a third of the way along the upper half", 60.0},
        {"the middle of the upper half", 90.0},
        {"just before the far vertex", 178.0},
        {"on the lower half", 250.0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_EQ(m_contour->Delete(VARIANT_TRUE), S_OK);
        const double angle = row.degrees * std::numbers::pi / 180.0;
        ComPtr<Corvane::Point> point;
        ASSERT_EQ(NewPointObject(a * std::cos(angle), a * std::sin(angle), point.Receive()), S_OK);
        VARIANT_BOOL changed = VARIANT_FALSE;
        ASSERT_EQ(m_contour->AddEdges(inner.Get(), point.Get(), &changed), S_OK);
        EXPECT_EQ(changed, VARIANT_TRUE);
        EXPECT_NEAR(Read(&Corvane::Contour::get_Length), std::numbers::pi * a, 1e-6);
        // Its ends are the two vertices of the circle.
        for (auto get : {&Corvane::Contour::get_StartPoint, &Corvane::Contour::get_EndPoint}) {
            ComPtr<Corvane::Point> end;
            EXPECT_TRUE(SUCCEEDED((m_contour.Get()->*get)(end.Receive())));
            ASSERT_TRUE(end);
            double x = 0, y = 0;
            end->get_X(&x);
            end->get_Y(&y);
            EXPECT_NEAR(std::fabs(x), a, 1e-6);
            EXPECT_NEAR(y, 0.0, 1e-6);
        }
        // The sign follows the way the edge is walked.
        EXPECT_NEAR(std::fabs(Integral(5005)), half, 0.01 * half);
    }
    ASSERT_EQ(m_contour->Delete(VARIANT_TRUE), S_OK);
    VARIANT_BOOL changed = VARIANT_FALSE;
    ASSERT_EQ(m_contour->AddLabelEdges(inner.Get(), &changed), S_OK);
    EXPECT_NEAR(Read(&Corvane::Contour::get_Length), 2 * std::numbers::pi * a, 1e-6);
    EXPECT_NEAR(std::fabs(Integral(5005)), 2 * half, 0.01 * 2 * half);
}

// Values along a radius from 12 to 18 mm: pieces x columns x 2, the piece
// ends' coordinates, distances rising from 0, E = U / (r ln 2).
TEST_F(CoaxIntegrals, ValuesAlongTheContour) {
    const double r0 = 0.012, r1 = 0.018;
    EXPECT_FALSE(LineTo(r0, 0, 0));
    ASSERT_TRUE(LineTo(r1, 0, 0));
    const auto request = [](std::initializer_list<std::int32_t> ids) {
        SAFEARRAY* array = SafeArrayCreateVector(VT_I4, 0, static_cast<std::uint32_t>(ids.size()));
        std::int32_t i = 0;
        for (std::int32_t id : ids) {
            SafeArrayPutElement(array, &i, &id);
            ++i;
        }
        return array;
    };
    const auto at = [](SAFEARRAY* a, std::int32_t p, std::int32_t c, std::int32_t e) {
        const std::int32_t index[3] = {p, c, e};
        double v = 0;
        EXPECT_EQ(SafeArrayGetElement(a, index, &v), S_OK);
        return v;
    };
    const auto upper = [](SAFEARRAY* a, unsigned dim) {
        std::int32_t u = -2;
        SafeArrayGetUBound(a, dim, &u);
        return u;
    };

    SAFEARRAY* ids = request({1000, 1001, 1002, 1, 1003, 1004, 9999, 104});
    SAFEARRAY* values = nullptr;
    ASSERT_EQ(m_contour->GetValues(ids, &values), S_OK);
    ASSERT_EQ(SafeArrayGetDim(values), 3u);
    const std::int32_t pieces = upper(values, 1) + 1;
    EXPECT_GT(pieces, 2);
    EXPECT_EQ(upper(values, 2), 5) << "9999 and 104 (no electrostatic quantity) make no column";
    EXPECT_EQ(upper(values, 3), 1);
    const double u = Examples::Setup::kCoaxU;
    double previousEnd = 0;
    for (std::int32_t p = 0; p < pieces; ++p) {
        SCOPED_TRACE(p);
        EXPECT_NEAR(at(values, p, 2, 0), previousEnd, 1e-9) << "pieces touch";
        previousEnd = at(values, p, 2, 1);
        EXPECT_GT(previousEnd, at(values, p, 2, 0));
        for (std::int32_t e = 0; e < 2; ++e) {
            const double x = at(values, p, 0, e);
            EXPECT_GE(x, r0 - 1e-7);
            EXPECT_LE(x, r1 + 1e-7);
            EXPECT_NEAR(at(values, p, 1, e), 0.0, 1e-9);
            EXPECT_NEAR(at(values, p, 2, e), x - r0, 1e-7);
            const double field = u / (x * std::log(2.0));
            EXPECT_NEAR(at(values, p, 3, e), field, 0.02 * field);
            EXPECT_NEAR(at(values, p, 4, e), 0.0, 1e-6);
            EXPECT_NEAR(at(values, p, 5, e), -1.0, 1e-6) << "the normal points right of travel";
        }
    }
    EXPECT_NEAR(at(values, 0, 0, 0), r0, 1e-7);
    EXPECT_NEAR(previousEnd, r1 - r0, 1e-7);
    SafeArrayDestroy(values);

    // GetValuesArray is the same request under the add-ins' name.
    SAFEARRAY* fieldIds = request({1002, 1});
    values = nullptr;
    ASSERT_EQ(m_contour->GetValuesArray(fieldIds, &values), S_OK);
    EXPECT_EQ(upper(values, 1) + 1, pieces);
    EXPECT_EQ(upper(values, 2), 1);
    EXPECT_NEAR(at(values, pieces - 1, 0, 1), r1 - r0, 1e-7);
    SafeArrayDestroy(values);
    SafeArrayDestroy(fieldIds);

    // Refusals: more than 28 ids, an array of two dimensions (10035).
    SAFEARRAY* many = SafeArrayCreateVector(VT_I4, 0, 29);
    values = nullptr;
    EXPECT_EQ(m_contour->GetValues(many, &values), E_INVALIDARG);
    EXPECT_EQ(values, nullptr);
    SafeArrayDestroy(many);
    const SAFEARRAYBOUND square[2] = {{2, 0}, {2, 0}};
    SAFEARRAY* flat = SafeArrayCreate(VT_I4, 2, square);
    EXPECT_EQ(m_contour->GetValues(flat, &values), IntegralErrorOf(10035));
    SafeArrayDestroy(flat);

    // A contour outside the solved region: no pieces, S_FALSE, an array all
    // the same.
    ASSERT_EQ(m_contour->Delete(VARIANT_TRUE), S_OK);
    EXPECT_FALSE(LineTo(0.03, 0.03, 0));
    ASSERT_TRUE(LineTo(0.04, 0.03, 0));
    values = nullptr;
    EXPECT_EQ(m_contour->GetValues(ids, &values), S_FALSE);
    ASSERT_NE(values, nullptr);
    EXPECT_EQ(upper(values, 1), -1);
    SafeArrayDestroy(values);
    SafeArrayDestroy(ids);
}

}  // namespace
