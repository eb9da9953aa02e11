// The AC family's integrals on the solved examples against their analytic
// answers: the copper slab's mean Joule loss and the energy flow through
// its faces, the round wire's circulation of H and its loss, and the
// integration rules on a hand-made field.

#include "post/eddy/ac_integrals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "data/data_doc.h"
#include "examples/problem_builder.h"
#include "post/contour.h"
#include "post/eddy/ac_family.h"
#include "post/eddy/field_evaluator.h"
#include "post/eddy/harmonic_results.h"
#include "post/local_values.h"
#include "post/result_family.h"
#include "tests/post/family_results_fixture.h"

namespace {

using ShowSpace::CBranch;
using ShowSpace::CContour;
using ShowSpaceEddy::IntegralResultAC;
namespace Setup = Examples::Setup;

constexpr double kPiAc = 3.141592653589793;

void AddPolygonAc(CContour& contour, const std::vector<FloatPoint>& points) {
    CBranch* b = contour.AddBranch();
    for (std::size_t i = 0; i + 1 < points.size(); ++i)
        b->AddLinePart(points[i].x, points[i].y, 0, nullptr, points[i + 1].x, points[i + 1].y, 0,
                       nullptr, 0.0);
    contour.Recompute();
}

void AddCircleAc(CContour& contour, float r) {
    CBranch* b = contour.AddBranch();
    b->AddLinePart(r, 0, 0, nullptr, -r, 0, 0, nullptr, kPiAc);
    b->AddLinePart(-r, 0, 0, nullptr, r, 0, 0, nullptr, kPiAc);
    contour.Recompute();
}

class AcIntegrals : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        s_slab = new family_test::SolvedFamily<ShowSpaceEddy::ShowDoc>("ac_slab");
        s_wire = new family_test::SolvedFamily<ShowSpaceEddy::ShowDoc>("round_wire");
    }
    static void TearDownTestSuite() {
        // In the reverse order of making: their message-box presenters nest.
        delete s_wire;
        delete s_slab;
        s_slab = s_wire = nullptr;
    }
    void SetUp() override {
        ASSERT_TRUE(s_slab->Ok()) << s_slab->Error();
        ASSERT_TRUE(s_wire->Ok()) << s_wire->Error();
    }
    static inline family_test::SolvedFamily<ShowSpaceEddy::ShowDoc>* s_slab = nullptr;
    static inline family_test::SolvedFamily<ShowSpaceEddy::ShowDoc>* s_wire = nullptr;
};

TEST_F(AcIntegrals, SlabLossMatchesTheSkinEffectFormulaAndTheFlowThroughItsFaces) {
    ShowSpaceEddy::ShowDoc& doc = s_slab->Document();
    const double depth = ShowSpace::ContextOf(doc).depth;
    const double delta = Setup::SkinDepth();
    const double omega = 2 * kPiAc * Setup::kAcFrequency;
    const double x = 2 * Setup::kAcSlabD / delta;
    const double expected = omega * omega * Setup::kCopperSigma * Setup::kAcSlabH * delta / 2 *
                            (std::sinh(x) + std::sin(x)) / (std::cosh(x) + std::cos(x));
    EXPECT_NEAR(expected, 7.1434e8, 1e-4 * 7.1434e8);

    // Over the whole slab, block by block.
    IntegralResultAC whole;
    ASSERT_TRUE(ShowSpaceEddy::IntegrateOverAreasAC(doc, 21, whole, nullptr).Ok());
    ShowSpaceEddy::ScaleRegionIntegralAC(doc, 21, whole);
    EXPECT_NEAR(whole.Quadratic().mean / depth, expected, 0.01 * expected);

    // Over the region of a contour round the slab, walked both ways.
    const float d = static_cast<float>(Setup::kAcSlabD), h = static_cast<float>(Setup::kAcSlabH);
    CContour around(&doc);
    AddPolygonAc(around, {{-d, 0}, {d, 0}, {d, h}, {-d, h}, {-d, 0}});
    IntegralResultAC region;
    ASSERT_TRUE(ShowSpaceEddy::IntegrateOverContourRegionAC(doc, 21, around, region).Ok());
    EXPECT_NEAR(region.Quadratic().mean, whole.Quadratic().mean, 1e-6 * whole.Quadratic().mean);
    // Half the slab holds half the loss.
    CContour half(&doc);
    AddPolygonAc(half, {{0, 0}, {d, 0}, {d, h}, {0, h}, {0, 0}});
    IntegralResultAC right;
    ASSERT_TRUE(ShowSpaceEddy::IntegrateOverContourRegionAC(doc, 21, half, right).Ok());
    EXPECT_NEAR(right.Quadratic().mean, whole.Quadratic().mean / 2, 2e-3 * whole.Quadratic().mean);

    // The mean power flowing in through a box |x| < c (the outward flow of
    // a counter-clockwise contour is its negative) is the loss inside it:
    // (omega^2 sigma h delta / 2)(sinh x_c + sin x_c) / (cosh x + cos x),
    // x_c = 2c / delta. Along the faces themselves the nodal fields are fitted
    // from inside only; the flow there comes from the weak form and must hold
    // as tightly as inside.
    IntegralResultAC flow;
    for (const float c : {0.004f, 0.008f, 0.0095f, d}) {
        SCOPED_TRACE(c);
        CContour inner(&doc);
        AddPolygonAc(inner, {{-c, 0}, {c, 0}, {c, h}, {-c, h}, {-c, 0}});
        ASSERT_TRUE(ShowSpaceEddy::IntegrateAlongContourAC(doc, 22, inner, flow).Ok());
        const double xc = 2 * c / delta;
        const double inside = omega * omega * Setup::kCopperSigma * Setup::kAcSlabH * delta / 2 *
                              (std::sinh(xc) + std::sin(xc)) / (std::cosh(x) + std::cos(x));
        EXPECT_NEAR(-flow.Quadratic().mean / depth, inside, 0.01 * inside);
        IntegralResultAC loss;
        ASSERT_TRUE(ShowSpaceEddy::IntegrateOverContourRegionAC(doc, 21, inner, loss).Ok());
        EXPECT_NEAR(loss.Quadratic().mean / depth, inside, 0.01 * inside);
    }
    // Round the faces the flow is the block's own loss balance, whichever way
    // the contour runs: clockwise its right normal points in.
    EXPECT_NEAR(-flow.Quadratic().mean, whole.Quadratic().mean, 2e-3 * whole.Quadratic().mean);
    CContour clockwise(&doc);
    AddPolygonAc(clockwise, {{-d, 0}, {-d, h}, {d, h}, {d, 0}, {-d, 0}});
    IntegralResultAC inflow;
    ASSERT_TRUE(ShowSpaceEddy::IntegrateAlongContourAC(doc, 22, clockwise, inflow).Ok());
    EXPECT_NEAR(inflow.Quadratic().mean, whole.Quadratic().mean, 2e-3 * whole.Quadratic().mean);
    // The contour's length and the slab's area come along.
    EXPECT_NEAR(flow.v[17], 2 * (2 * Setup::kAcSlabD + Setup::kAcSlabH), 1e-6);
    EXPECT_NEAR(region.v[20] / depth, 2 * Setup::kAcSlabD * Setup::kAcSlabH, 1e-9);
}

TEST_F(AcIntegrals, WireCirculationIsItsCurrentAndItsLossIsReZTimesIsquaredOverTwo) {
    ShowSpaceEddy::ShowDoc& doc = s_wire->Document();
    const double depth = ShowSpace::ContextOf(doc).depth;
    for (float r : {0.003f, 0.008f, 0.015f}) {
        SCOPED_TRACE(r);
        CContour circle(&doc);
        AddCircleAc(circle, r);
        IntegralResultAC h;
        ASSERT_TRUE(ShowSpaceEddy::IntegrateAlongContourAC(doc, 4, circle, h).Ok());
        const ShowSpaceEddy::ComplexD enclosed = h.ComplexValue();
        if (r > Setup::kWireA) {
            EXPECT_NEAR(enclosed.real(), Setup::kWireI, 0.01);
            EXPECT_NEAR(enclosed.imag(), 0.0, 0.01);
        }
        // The total current through the circle's region is the same.
        IntegralResultAC j;
        ASSERT_TRUE(ShowSpaceEddy::IntegrateOverContourRegionAC(doc, 18, circle, j).Ok());
        EXPECT_NEAR(std::abs(j.ComplexValue() - enclosed), 0.0, 0.015 * Setup::kWireI);
    }
    const double loss = Setup::WireImpedance().real() * Setup::kWireI * Setup::kWireI / 2;
    EXPECT_NEAR(loss, 1.0995e-4, 1e-3 * 1.0995e-4);
    IntegralResultAC wire;
    ASSERT_TRUE(ShowSpaceEddy::IntegrateOverAreasAC(doc, 21, wire, nullptr).Ok());
    ShowSpaceEddy::ScaleRegionIntegralAC(doc, 21, wire);
    EXPECT_NEAR(wire.Quadratic().mean / depth, loss, 0.005 * loss);
}

// The energy flow through the wire's surface, an interface between copper
// and air, along the model edges themselves: the mesh nodes there are
// fitted from both sides and each side's fit lags its own way.
TEST_F(AcIntegrals, FlowThroughTheWireSurfaceIsItsLoss) {
    ShowSpaceEddy::ShowDoc& doc = s_wire->Document();
    const double depth = ShowSpace::ContextOf(doc).depth;
    const double loss = Setup::WireImpedance().real() * Setup::kWireI * Setup::kWireI / 2;
    CContour surface(&doc);
    CBranch* branch = surface.AddBranch();
    for (int round = 0; round < 8 && !branch->IsClosed(); ++round) {
        for (ShowSpace::PostEdge& edge : doc.m_Edges) {
            const ShowSpace::PostVertex* a = edge.StartVertex();
            const ShowSpace::PostVertex* b = edge.EndVertex();
            if (a == nullptr || b == nullptr || (edge.flags & 0x80)) continue;
            const auto onSurface = [](const ShowSpace::PostVertex* v) {
                return std::abs(std::hypot(v->point.x, v->point.y) - Setup::kWireA) <
                       1e-6 * Setup::kWireA;
            };
            if (!onSurface(a) || !onSurface(b)) continue;
            if (branch->AppendEdge(edge) != nullptr) break;
        }
        branch->Recompute();
    }
    surface.Recompute();
    ASSERT_TRUE(branch->IsClosed());
    EXPECT_NEAR(std::abs(branch->area), kPiAc * Setup::kWireA * Setup::kWireA,
                0.01 * kPiAc * Setup::kWireA * Setup::kWireA);
    IntegralResultAC flow;
    ASSERT_TRUE(ShowSpaceEddy::IntegrateAlongContourAC(doc, 22, surface, flow).Ok());
    // Inward: the loss, whichever way the edges run round.
    const double inward = branch->area > 0 ? -flow.Quadratic().mean : flow.Quadratic().mean;
    EXPECT_NEAR(inward / depth, loss, 0.01 * loss);
}

// The copper rod in an axial field (axisymmetric): its field on the axis and
// at the surface, and its loss over the swept volume against the radial
// integral of sigma omega^2 |A|^2 / 2 of the Bessel solution.
TEST(AcAxisymmetricIntegrals, RodFieldAndLossMatchTheBesselSolution) {
    family_test::SolvedFamily<ShowSpaceEddy::ShowDoc> rod("ac_rod");
    ASSERT_TRUE(rod.Ok()) << rod.Error();
    ShowSpaceEddy::ShowDoc& doc = rod.Document();
    ASSERT_TRUE(doc.IsAxisymmetric());
    const double a = Setup::kAcRodA, length = Setup::kAcRodL;
    const double omega = 2 * kPiAc * Setup::kAcFrequency;

    struct Probe {
        const char* name;
        double r;
    };
    for (const Probe& probe :
         {Probe{"axis", 0.0}, Probe{"half radius", a / 2}, Probe{"inside the surface", 0.95 * a}}) {
        SCOPED_TRACE(probe.name);
        ShowSpaceEddy::HarmonicSample sample;
        ASSERT_TRUE(
            doc.SolutionAt(static_cast<float>(length / 2), static_cast<float>(probe.r), sample));
        const std::complex<double> bz = Setup::AcRodBz({0, probe.r});
        const std::complex<double> got(sample.field[0]);
        EXPECT_NEAR(std::abs(got - bz), 0.0, 0.01 * std::abs(bz));
        EXPECT_NEAR(std::abs(std::complex<double>(sample.field[1])), 0.0, 0.01 * std::abs(bz));
        const std::complex<double> ra = Setup::AcRodValue({0, probe.r});
        EXPECT_NEAR(std::abs(std::complex<double>(sample.value) - ra), 0.0,
                    2e-3 * Setup::kAcRodPsi);
    }
    const std::complex<double> axis = Setup::AcRodBz({0, 0});
    EXPECT_NEAR(std::abs(axis), 0.8287, 1e-3);
    EXPECT_NEAR(std::arg(axis) * 180 / kPiAc, -61.67, 0.01);

    // Simpson's rule over the radius, 2000 intervals.
    const int n = 2000;
    double sum = 0;
    for (int i = 0; i <= n; ++i) {
        const double r = a * i / n;
        const double weight = (i == 0 || i == n) ? 1 : (i % 2 ? 4 : 2);
        const std::complex<double> potential = r == 0 ? 0.0 : Setup::AcRodValue({0, r}) / r;
        sum += weight * std::norm(potential) * 2 * kPiAc * r;
    }
    const double expected = Setup::kCopperSigma * omega * omega / 2 * (sum * a / n / 3) * length;
    EXPECT_NEAR(expected, 3025.35, 0.01);
    IntegralResultAC loss;
    ASSERT_TRUE(ShowSpaceEddy::IntegrateOverAreasAC(doc, 21, loss, nullptr).Ok());
    ShowSpaceEddy::ScaleRegionIntegralAC(doc, 21, loss);
    EXPECT_NEAR(loss.Quadratic().mean, expected, 0.01 * expected);

    // The energy flowing in through the surface is the loss.
    CContour section(&doc);
    const float l = static_cast<float>(length), ra = static_cast<float>(a);
    AddPolygonAc(section, {{0, 0}, {l, 0}, {l, ra}, {0, ra}, {0, 0}});
    IntegralResultAC flow;
    ASSERT_TRUE(ShowSpaceEddy::IntegrateAlongContourAC(doc, 22, section, flow).Ok());
    EXPECT_NEAR(-flow.Quadratic().mean, expected, 0.01 * expected);
}

TEST_F(AcIntegrals, GeometryAndFailuresAreReportedNotSummed) {
    ShowSpaceEddy::ShowDoc& doc = s_slab->Document();
    CContour empty(&doc);
    IntegralResultAC r;
    r.v[2] = 5.0;
    EXPECT_EQ(ShowSpaceEddy::IntegrateAlongContourAC(doc, 22, empty, r).status,
              ShowSpace::IntegrationStatus::NoContour);
    EXPECT_EQ(r.v[2], 0.0);
    const float d = static_cast<float>(Setup::kAcSlabD);
    CContour open(&doc);
    AddPolygonAc(open, {{-d, 0.005f}, {d, 0.005f}});
    EXPECT_EQ(ShowSpaceEddy::IntegrateOverContourRegionAC(doc, 21, open, r).status,
              ShowSpace::IntegrationStatus::NoRegion);
    // Length (code 100) of the open line across the slab, in metres.
    ASSERT_TRUE(ShowSpaceEddy::IntegrateAlongContourAC(doc, 100, open, r).Ok());
    EXPECT_NEAR(r.v[0], 2 * Setup::kAcSlabD, 1e-7);
}

// A coil without conductivity beside a copper bar, over a depth of 0.25 m
// at 1 mHz: the coil's source is the current density it holds, the copper's
// a voltage U = 2 V across the depth that drives sigma U / l. The source
// current (code 19) and the total current (code 18) of each label, and the
// source voltage (code 3 = q 1, part 0) the copper shows, against those
// readings.
TEST(AcIntegralsOfSources, ACoilsDensityAndACopperBarsVoltageEachReadAsTheSolverReadsThem) {
    constexpr double w = 0.02, h = 0.01, depth = 0.25, sigma = 5.8e7, j = 1e6, u = 2.0;
    family_test::SolvedFamily<ShowSpaceEddy::ShowDoc> solved(
        "coil_and_bar", [&](const std::string& folder) {
            Examples::ProblemBuilder b(folder, 6);
            b.Polygon({{-w, 0}, {0, 0}, {w, 0}, {w, h}, {0, h}, {-w, h}}).Spacing(5e-4);
            b.Edge({0, 0}, {0, h});
            b.BlockLabel({-w / 2, h / 2}, "Coil").BlockLabel({w / 2, h / 2}, "Copper");
            b.EdgeLabel("Wall", Examples::OnLineX(-w)).EdgeLabel("Wall", Examples::OnLineX(w));
            b.Data(CDataDoc::kAreaList, "Coil",
                   Examples::AcMaterial(1.0f, 0.0f, static_cast<float>(j)));
            b.Data(CDataDoc::kAreaList, "Copper",
                   Examples::AcMaterial(1.0f, static_cast<float>(sigma), static_cast<float>(u)));
            b.Data(CDataDoc::kEdgeList, "Wall", Examples::AcPrescribed(0.0f));
            b.Depth(static_cast<float>(depth));
            b.Mesh();
            const std::string path = b.Write("coil_and_bar");
            Examples::OpenedProblem problem(path);
            problem->m_fFrequency = 1e-3f;
            if (!problem->OnSaveDocument(path)) throw std::runtime_error("cannot save " + path);
            return path;
        });
    ASSERT_TRUE(solved.Ok()) << solved.Error();
    ShowSpaceEddy::ShowDoc& doc = solved.Document();
    const auto label = [&](const std::string& name) -> const ShowSpace::BlockLabelData* {
        for (const ShowSpace::BlockLabelData& data : doc.m_BlockData)
            if (data.name != nullptr && *data.name == name) return &data;
        return nullptr;
    };
    const double area = w * h;
    const struct {
        const char* name;
        double density;  // the source current density the block carries
    } rows[] = {{"Coil", j}, {"Copper", sigma * u / depth}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_NE(label(row.name), nullptr);
        for (const int code : {19, 18}) {
            SCOPED_TRACE(code);
            IntegralResultAC r;
            ASSERT_TRUE(ShowSpaceEddy::IntegrateOverAreasAC(doc, code, r, label(row.name)).Ok());
            ShowSpaceEddy::ScaleRegionIntegralAC(doc, code, r);
            EXPECT_NEAR(r.ComplexValue().real(), row.density * area, 1e-3 * row.density * area);
            EXPECT_NEAR(r.ComplexValue().imag(), 0.0, 1e-3 * row.density * area);
        }
    }
    // The copper's source voltage reads U as the label gives it, across the
    // depth (not U / l, 8 V/m here); the coil, which does not conduct, has
    // none.
    const auto family = ShowSpaceEddy::MakeAcFamily(doc);
    for (const auto& [x, expected] : {std::pair{w / 2, u}, std::pair{-w / 2, 0.0}}) {
        SCOPED_TRACE(x);
        std::vector<float> values(static_cast<std::size_t>(family->LocalCount()));
        ShowSpace::FieldPoint record;
        ASSERT_TRUE(family->ValuesAt(static_cast<float>(x), static_cast<float>(h / 2),
                                     values.data(), &record));
        const int sourceVoltage = ShowSpaceEddy::MakeLocalValueCode(1, 0, 6);
        EXPECT_NEAR(ShowSpaceEddy::FieldEvaluator::ValueOfCode(doc, sourceVoltage, record),
                    expected, 1e-4);
    }
    // Its name and unit say so.
    EXPECT_EQ(doc.GetQuantityName(1), "Source voltage across depth");
    EXPECT_EQ(doc.GetQuantityUnit(1), "V");
}

}  // namespace
