// The stress family's evaluation, catalogue and integrals: the criteria
// and the single-code evaluator against hand-computed stress states, the
// identifier maps and catalogue tables, and on the shipped examples the
// contour table, the force, torque and elongation through contours, the
// plate with a hole and the heated plate against their closed forms.

#include "post/stress/stress_family.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "base/tensor.h"
#include "post/contour.h"
#include "post/contour_table.h"
#include "post/grid_export.h"
#include "post/mesh_export.h"
#include "post/integral_tables.h"
#include "post/quantities.h"
#include "post/stress/stress_results.h"
#include "tests/post/family_results_fixture.h"
#include "tests/temp_dir.h"

namespace {

using family_test::SolvedFamily;
using ShowSpace::CBranch;
using ShowSpace::CContour;
using ShowSpace::FieldPoint;
using ShowSpace::IntegralResult;
using ShowSpace::PostBlock;
using ShowSpaceStress::StressSample;
namespace Setup = Examples::Setup;

// Pascals per megapascal, for the documents' stresses, which are in Pa. The criteria tests below
// need no such factor: principal values and equivalent stresses scale linearly with their input,
// so a table written in MPa gives its answers in MPa.
constexpr double kMPa = 1e6;

// ---------------------------------------------------------------------------
// Criteria and principal values of hand-made stress states (plane stress:
// the third principal stress is 0).

TEST(StressCriteria, PlaneStressStatesGiveTheirClosedForms) {
    // The expected values follow from Mohr's circle. For (100, 0, 50) the mean is 50 and the
    // radius sqrt(50^2 + 50^2) = 70.711, so the principal stresses are 120.711 and -20.711. Von
    // Mises is sqrt(100^2 + 3 * 50^2) = 132.288 and Tresca is 120.711 + 20.711 = 141.421, the
    // largest difference among the three principal values.
    struct Row {
        const char* name;
        double sx, sy, txy;  // MPa
        double s1, s2, vonMises, tresca;
    };
    // The equal biaxial row shows why the third principal stress has to be passed on: s1 - s2 is 0
    // there, yet Tresca is 100, because the out-of-plane 0 is the smallest of the three.
    const Row rows[] = {
        {"(100, 0, 50)", 100, 0, 50, 120.711, -20.711, 132.288, 141.421},
        {"pure shear 50", 0, 0, 50, 50, -50, 86.603, 100},
        {"uniaxial tension 100", 100, 0, 0, 100, 0, 100, 100},
        {"equal biaxial tension 100", 100, 100, 0, 100, 100, 100, 100},
        {"tension and compression", 100, -100, 0, 100, -100, 173.205, 200},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const PrincipalPairF p = PrincipalValues2(SymTensor2F{
            static_cast<float>(row.sx), static_cast<float>(row.sy), static_cast<float>(row.txy)});
        EXPECT_NEAR(p.major, row.s1, 1e-3);
        EXPECT_NEAR(p.minor, row.s2, 1e-3);
        EXPECT_NEAR(ShowSpaceStress::VonMisesStress(p.major, p.minor, 0), row.vonMises, 1e-3);
        EXPECT_NEAR(ShowSpaceStress::TrescaStress(p.major, p.minor, 0), row.tresca, 1e-3);
        // With the strength ratio 1 the two soil criteria are these two.
        EXPECT_DOUBLE_EQ(ShowSpaceStress::MohrCoulombStress(p.major, p.minor, 0, 1.0),
                         ShowSpaceStress::TrescaStress(p.major, p.minor, 0));
        EXPECT_DOUBLE_EQ(ShowSpaceStress::DruckerPragerStress(p.major, p.minor, 0, 1.0, 50.0f),
                         ShowSpaceStress::VonMisesStress(p.major, p.minor, 0));
    }
}

// The sign of each stress picks the strength that divides it: a tensile or positive value takes
// one of the first three entries, a compressive or negative one the last three. The array order is
// therefore part of the evaluator's contract.
TEST(StressCriteria, TsaiHillReachesOneAtEachStrength) {
    // X_t, Y_t, S_t, X_c, Y_c, S_c.
    const std::array<float, 6> strengths = {400, 100, 60, 300, 200, 80};
    struct Row {
        const char* name;
        double sx, sy, txy, expected;
    };
    // The criterion is quadratic and no root is taken, so half of X_t gives 0.25 and not 0.5. In
    // the last row the stresses interact: 200 * (200 - 50) / 400^2 = 0.1875 for the x term with
    // its coupling, plus (50 / 100)^2 = 0.25 for y, together 0.4375.
    const Row rows[] = {
        {"x tension at X_t", 400, 0, 0, 1},
        {"x compression at X_c", -300, 0, 0, 1},
        {"y tension at Y_t", 0, 100, 0, 1},
        {"y compression at Y_c", 0, -200, 0, 1},
        {"positive shear at S_t", 0, 0, 60, 1},
        {"negative shear at S_c", 0, 0, -80, 1},
        {"half of X_t", 200, 0, 0, 0.25},
        {"x and y together", 200, 50, 0, (200.0 * 150.0) / (400.0 * 400.0) + 0.25},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_NEAR(ShowSpaceStress::TsaiHillCriterion(row.sx, row.sy, row.txy, strengths),
                    row.expected, 1e-12);
    }
    // A zero strength leaves its term out.
    EXPECT_EQ(ShowSpaceStress::TsaiHillCriterion(400, 100, 60, std::array<float, 6>{}), 0.0);
}

// ---------------------------------------------------------------------------
// Identifiers and catalogues.

TEST(StressQuantityIds, MapBothWays) {
    struct Row {
        int id, code;
    };
    // Several identifier ranges lead to the same codes: 200 to 228 give 0 to 28, the block from
    // 5000 reaches code 21 at 5021, 5200 to 5204 continue with 22 to 26, and 5500 starts at code
    // 100. Identifiers outside the ranges give 0, which is also the valid code of 200, so a caller
    // can't tell an unknown identifier from code 0.
    const Row toCode[] = {{200, 0},   {215, 15},  {228, 28}, {199, 0},    {229, 0},
                          {5000, 0},  {5021, 21}, {5022, 0}, {5100, 0},   {5200, 22},
                          {5203, 25}, {5204, 26}, {5205, 0}, {5500, 100}, {5503, 103}};
    for (const Row& row : toCode) {
        SCOPED_TRACE(row.id);
        EXPECT_EQ(ShowSpaceStress::QuantityIdToCodeSA(row.id), row.code);
    }
    // The way back uses the 200 range, and codes just outside the list, -1 and 29, fall back to
    // 200. An identifier of the 5000 range is therefore not restored by a round trip: 5021 gives
    // 21, which belongs to the 200 range on return.
    const Row toId[] = {{200, 0}, {228, 28}, {213, 13}, {200, 29}, {200, -1}};
    for (const Row& row : toId) {
        SCOPED_TRACE(row.code);
        EXPECT_EQ(ShowSpaceStress::QuantityCodeToIdSA(row.code), row.id);
    }
}

TEST(StressCatalogue, ListsTwentyNineLocalAndSevenIntegralEntries) {
    ProblemSummary summary;
    // Problem type 4 makes the shared catalogue classes build the stress lists. It has to be set
    // before either list is constructed from the summary.
    summary.problemType = 4;
    const ShowSpace::IntrinsicQuantityList local(summary);
    ASSERT_EQ(local.Count(), 29);
    for (int code = 0; code < 29; ++code) {
        SCOPED_TRACE(code);
        const ShowSpace::IQuantity& q = *local.Elements()[static_cast<std::size_t>(code)];
        EXPECT_EQ(q.GetCode(), code);
        // Codes from 21 up carry the extra bit 0x02; they are the ones that
        // SingleCodesAgreeWithTheRecord evaluates with a direction. Codes 9 and 15 carry 0x10
        // instead. An element's position equals its code, so inserting an entry would shift every
        // code behind it.
        const std::uint32_t expected = code >= 21 ? 0x06 : (code == 9 || code == 15) ? 0x14 : 0x04;
        EXPECT_EQ(q.GetDescriptor(), expected);
        EXPECT_TRUE(q.IsApplicable(-1));
        EXPECT_FALSE(q.GetName().empty());
        EXPECT_FALSE(q.GetSymbol().empty());
    }
    EXPECT_EQ(local.Elements()[2]->GetName(), "Von Mises equivalent stress");
    EXPECT_EQ(local.Elements()[9]->GetSymbol(), "{gs}{-x}");
    EXPECT_EQ(local.Elements()[12]->GetUnit(), "m");

    const auto integral = ShowSpace::IntrinsicQuantityList::BuildIntegral(summary);
    // The integral list is in display order, not code order. Its codes 22, 23 and 24 stand for
    // force, torque and elongation, while the same numbers in the local list are directional
    // stress and strain values. A code therefore means something only together with the list it
    // comes from.
    const int order[] = {100, 103, 101, 102, 22, 23, 24};
    ASSERT_EQ(integral->Count(), 7);
    for (int i = 0; i < 7; ++i) {
        SCOPED_TRACE(order[i]);
        EXPECT_EQ(integral->Elements()[static_cast<std::size_t>(i)]->GetCode(), order[i]);
        EXPECT_FALSE(integral->Elements()[static_cast<std::size_t>(i)]->GetName().empty());
    }
    EXPECT_EQ(integral->Elements()[4]->GetName(), "Force");
    // The values window's table of the stress kind.
    EXPECT_EQ(ShowSpace::GetIntegralFlags(5, 4, 22), 0x000D);
    EXPECT_EQ(ShowSpace::ClassIntegralTable(5, 4).textBase, 35320u);
}

// ---------------------------------------------------------------------------
// The thick cylinder (plane strain): a = 0.1 m, b = 0.2 m, p = 100 MPa.

class StressFamilyCylinder : public ::testing::Test {
  protected:
    // The example is solved once and shared by the tests of this fixture. Tests that only read use
    // Document(); tests that switch coordinates or units take their own document from Reopen(), so
    // the shared one stays Cartesian and in metres. The stress family is registered before the
    // example is built.
    static void SetUpTestSuite() {
        ShowSpaceStress::RegisterStressFamily();
        s_cylinder = new SolvedFamily<ShowSpaceStress::ShowDoc>("thick_cylinder");
    }
    static void TearDownTestSuite() {
        delete s_cylinder;
        s_cylinder = nullptr;
    }
    // A fatal failure here keeps the test body from running, so the bodies can use the document
    // without checking again that the solution succeeded.
    void SetUp() override { ASSERT_TRUE(s_cylinder->Ok()) << s_cylinder->Error(); }

    // Lame's closed form for a bore under pressure. With the fixture's numbers A = 100 * 0.01 /
    // 0.03 = 33.33 MPa and B = A * 0.04 = 1.3333 MPa m^2. The hoop stress is then 166.67 MPa at
    // the bore and 66.67 at the outside, the radial stress -100 and 0. Their sum is 2 A at every
    // radius.
    static double Lame(double r, bool hoop) {
        const double a = Setup::kCylinderA, b = Setup::kCylinderB, p = Setup::kCylinderP;
        const double A = p * a * a / (b * b - a * a), B = A * b * b;
        return hoop ? A + B / (r * r) : A - B / (r * r);
    }

    static inline SolvedFamily<ShowSpaceStress::ShowDoc>* s_cylinder = nullptr;
};

TEST_F(StressFamilyCylinder, StressDocumentsAnswerTheStressFamily) {
    const auto family = ShowSpace::ResultFamilyOf(s_cylinder->Document());
    EXPECT_EQ(family->LocalCount(), 21);
    EXPECT_EQ(family->CodeCount(), 29);
    const std::vector<int> order = family->ColumnOrder();
    // Columns 0 to 4 are not quantity codes, so the column of code c is 5 + c; the table test
    // below reads its rows with the same offset. Codes 27 and 28 have no column here: the list
    // holds 5 + 27 entries, although the curve groups cover all 29 codes.
    const std::vector<int> expected = {
        2,      0,      1,      3,      4,      5 + 0,  5 + 12, 5 + 13, 5 + 9,  5 + 10, 5 + 11,
        5 + 6,  5 + 7,  5 + 8,  5 + 21, 5 + 22, 5 + 23, 5 + 15, 5 + 16, 5 + 17, 5 + 18, 5 + 19,
        5 + 20, 5 + 24, 5 + 25, 5 + 26, 5 + 1,  5 + 2,  5 + 3,  5 + 4,  5 + 5,  5 + 14};
    EXPECT_EQ(order, expected);
    const auto groups = family->CurveGroups();
    ASSERT_EQ(groups.size(), 5u);
    std::size_t curves = 0;
    for (const auto& group : groups) curves += group.size();
    EXPECT_EQ(curves, 29u);
    // Without strengths Tsai-Hill is offered nowhere; the rest everywhere.
    EXPECT_TRUE(family->IsUnavailable(5, nullptr));
    EXPECT_FALSE(family->IsUnavailable(2, nullptr));
    EXPECT_FALSE(family->IsUnavailable(28, nullptr));
    // Code 29 is one past the last one, and an out-of-range code has to answer as unavailable.
    EXPECT_TRUE(family->IsUnavailable(29, nullptr));
    EXPECT_EQ(family->QuantityName(0), "Displacement");
}

// Every single code agrees with the 21-value record, in both component
// systems, and the directional codes with the Cartesian components.
TEST_F(StressFamilyCylinder, SingleCodesAgreeWithTheRecord) {
    const auto doc = s_cylinder->Reopen();
    ASSERT_NE(doc, nullptr) << s_cylinder->LastOpenError();
    // The Cartesian pass must come first, since both passes use the same document and nothing
    // switches it back from polar.
    for (const bool polar : {false, true}) {
        if (polar) {
            doc->OnCoordinates(ShowSpace::ShowCommand::kPolar);
            // The coordinates command also sets the polar flag of the problem, which the reopened
            // document shares with the fixture. Clearing it and the modified flag leaves the
            // problem as the other tests expect it, while this document stays in polar mode.
            s_cylinder->Problem().m_nFlags &= ~kProblemPolar;
            s_cylinder->Problem().SetModifiedFlag(false);
        }
        for (const double degrees : {15.0, 50.0, 85.0}) {
            const double t = degrees * Examples::kPi / 180.0;
            const float x = static_cast<float>(0.14 * std::cos(t));
            const float y = static_cast<float>(0.14 * std::sin(t));
            SCOPED_TRACE(std::string(polar ? "polar " : "Cartesian ") + std::to_string(degrees));
            StressSample s;
            PostBlock* block = nullptr;
            ASSERT_TRUE(doc->SolutionAt(x, y, s, &block));
            const ShowSpaceStress::StressValues v = doc->LocalValuesOf(s, *block, x, y);
            for (int code = 0; code < 21; ++code) {
                SCOPED_TRACE(code);
                // The 1e-3 inside the tolerance matters for values near zero, such as strains and
                // displacements, where a purely relative bound would shrink to nothing; it leaves
                // a floor of 1e-8. For a stress of 1e8 Pa the bound is about 1000 Pa.
                EXPECT_NEAR(doc->ValueOfCode(code, s, *block, x, y), v[code],
                            1e-5 * (std::fabs(v[code]) + 1e-3));
            }
            const ShowSpaceStress::StressTensor c = doc->StressAt(s, *block, x, y);
            const FloatPoint ex{1.0f, 0.0f}, ey{0.0f, 1.0f};
            struct Row {
                int code;
                FloatPoint n;
                double expected;
            };
            // The direction n is given in x and y in both passes, and the tangent is n turned by
            // +90 degrees. For n = ey the tangent is -ex, so the two normal stresses change
            // places, the shear becomes -txy and the tangential displacement -u_x. Turning the
            // tangent the other way would flip the signs of codes 23 and 28.
            const Row rows[] = {
                {21, ex, c.sx},        {22, ex, c.sy},        {23, ex, c.txy},
                {21, ey, c.sy},        {22, ey, c.sx},        {23, ey, -c.txy},
                {24, ex, s.strain[0]}, {25, ex, s.strain[1]}, {26, ex, s.strain[2]},
                {27, ex, s.u[0]},      {28, ex, s.u[1]},      {27, ey, s.u[1]},
                {28, ey, -s.u[0]},
            };
            for (const Row& row : rows) {
                SCOPED_TRACE(row.code);
                EXPECT_NEAR(doc->ValueOfCode(row.code, s, *block, x, y, row.n), row.expected,
                            1e-5 * (std::fabs(row.expected) + 1e-3));
            }
            // Along the radius the normal stress is the radial one.
            const FloatPoint radial{static_cast<float>(std::cos(t)),
                                    static_cast<float>(std::sin(t))};
            // At r = 0.14 m B / r^2 is 68.03 MPa, so about -34.7 MPa is expected along the radius
            // and 101.4 MPa across it, each within 2 MPa.
            EXPECT_NEAR(doc->ValueOfCode(21, s, *block, x, y, radial), Lame(0.14, false),
                        0.02 * Setup::kCylinderP);
            EXPECT_NEAR(doc->ValueOfCode(22, s, *block, x, y, radial), Lame(0.14, true),
                        0.02 * Setup::kCylinderP);
        }
    }
}

// Hand-made strains through a block's Hooke's law: pure shear strain e
// gives the principal strains +e and -e and the engineering shear 2e.
TEST_F(StressFamilyCylinder, PureShearStrainHasPrincipalsPlusAndMinus) {
    ShowSpaceStress::ShowDoc& doc = s_cylinder->Document();
    const float x = 0.1f, y = 0.1f;
    StressSample s;
    PostBlock* block = nullptr;
    // The sample is taken at a real point so that it comes with a block, whose material law the
    // record needs. Only the strains of the local sample are then replaced; the document's own
    // solution is not touched.
    ASSERT_TRUE(doc.SolutionAt(x, y, s, &block));
    const float e = 1e-4f;
    // With both normal strains zero there is no change of volume and sx + sy = 0, so the plane
    // strain axial stress nu (sx + sy) vanishes too. The shear entry is the tensor component, half
    // the engineering shear, which is why code 17 gives 2e.
    s.strain[0] = s.strain[1] = 0.0f;
    s.strain[2] = e;
    const ShowSpaceStress::StressValues v = doc.LocalValuesOf(s, *block, x, y);
    EXPECT_NEAR(v[18], e, 1e-9);
    EXPECT_NEAR(v[19], -e, 1e-9);
    EXPECT_NEAR(v[17], 2 * e, 1e-9);
    EXPECT_EQ(v[20], 0.0f);  // plane strain
    // Shear stress 2 G e, principal stresses +-2 G e, the axial stress 0.
    const double g = Setup::kSteelE / (2 * (1 + Setup::kSteelNu));
    EXPECT_NEAR(v[11], 2 * g * e, 1e-5 * g * e);
    EXPECT_NEAR(v[6], 2 * g * e, 1e-5 * g * e);
    EXPECT_NEAR(v[7], -2 * g * e, 1e-5 * g * e);
    EXPECT_NEAR(v[8], 0.0, 1e-3);
}

// The table along a radius in polar components follows Lame.
TEST_F(StressFamilyCylinder, TableAlongARadiusFollowsLame) {
    const auto doc = s_cylinder->Reopen();
    ASSERT_NE(doc, nullptr) << s_cylinder->LastOpenError();
    // Polar mode makes codes 9, 10 and 11 the radial, hoop and shear stresses that Lame gives
    // directly. As above, the shared problem is put back to Cartesian while this document stays
    // polar.
    doc->OnCoordinates(ShowSpace::ShowCommand::kPolar);
    s_cylinder->Problem().m_nFlags &= ~kProblemPolar;
    s_cylinder->Problem().SetModifiedFlag(false);
    const auto family = ShowSpace::ResultFamilyOf(*doc);
    const double a = Setup::kCylinderA, b = Setup::kCylinderB, p = Setup::kCylinderP;
    const double c = std::cos(0.7), s = std::sin(0.7);
    CContour contour(doc.get());
    CBranch* branch = contour.AddBranch();
    branch->AddLinePart(static_cast<float>(a * c), static_cast<float>(a * s), 0, nullptr,
                        static_cast<float>(b * c), static_cast<float>(b * s), 0, nullptr, 0.0);
    contour.Recompute();
    ShowSpace::RowSettings settings;
    settings.count = 11;
    std::vector<ShowSpace::TableNode> rows;
    const ShowSpace::FillResult filled = ShowSpace::FillRows(*family, contour, settings, rows);
    ASSERT_EQ(filled.refusal, ShowSpace::RowRefusal::None);
    // The count is a lower bound here, since the table may hold more rows than were asked for. The
    // checks therefore take the radius from each row's point instead of from its index.
    ASSERT_GE(rows.size(), 11u);
    // The radius 0.15 is arbitrary: the B / r^2 parts cancel in the sum, leaving nu * 2 A = 0.3 *
    // 66.67 = 20 MPa across the whole wall.
    const double axial = Setup::kSteelNu * (Lame(0.15, true) + Lame(0.15, false));  // 20 MPa
    EXPECT_NEAR(axial, 20 * kMPa, 1e-6 * kMPa);
    for (const ShowSpace::TableNode& row : rows) {
        const std::vector<float> v = ShowSpace::BuildRowValues(*family, row);
        const double r = std::hypot(row.point.x, row.point.y);
        SCOPED_TRACE("r = " + std::to_string(r));
        // Within 1 % of the bore radius, r < 0.101 m, the bound is 3 MPa instead of 1 MPa, because
        // the stresses change fastest there and the computed field follows them least closely.
        const double tolerance = (r < a * 1.01 ? 0.03 : 0.01) * p;
        const double rr = Lame(r, false), tt = Lame(r, true);
        EXPECT_NEAR(v[5 + 9], rr, tolerance);
        EXPECT_NEAR(v[5 + 10], tt, tolerance);
        EXPECT_NEAR(v[5 + 11], 0.0, tolerance);
        EXPECT_NEAR(v[5 + 8], axial, tolerance);
        // Tresca reduces to hoop minus radial because the axial 20 MPa lies between the two
        // through the whole wall: 166.67 > 20 > -100 at the bore and 66.67 > 20 > 0 outside. The
        // bound is doubled because the errors of two stresses can add up.
        EXPECT_NEAR(v[5 + 1], tt - rr, 2 * tolerance);
        EXPECT_NEAR(v[5 + 2], ShowSpaceStress::VonMisesStress(tt, rr, axial), 2 * tolerance);
        // The contour runs along the radius: its normal stress is the hoop
        // stress (the normal points across the radius).
        EXPECT_NEAR(v[5 + 21], tt, tolerance);
    }
    // At the bore: 166.67, -100, 20 MPa; von Mises 231.32, Tresca 266.67.
    const std::vector<float> bore = ShowSpace::BuildRowValues(*family, rows.front());
    // The equivalent stresses use all three principal values. The differences are 266.67, 146.67
    // and 120 MPa, so von Mises is sqrt((266.67^2 + 146.67^2 + 120^2) / 2) = 231.32 and Tresca is
    // the largest difference, 266.67.
    EXPECT_NEAR(bore[5 + 10], 166.67 * kMPa, 0.03 * p);
    EXPECT_NEAR(bore[5 + 9], -100 * kMPa, 0.03 * p);
    EXPECT_NEAR(bore[5 + 2], 231.32 * kMPa, 0.03 * 231.32 * kMPa);
    EXPECT_NEAR(bore[5 + 1], 266.67 * kMPa, 0.03 * 266.67 * kMPa);
    const std::vector<float> outer = ShowSpace::BuildRowValues(*family, rows.back());
    EXPECT_NEAR(outer[5 + 10], 66.67 * kMPa, 0.01 * p);
    EXPECT_NEAR(outer[5 + 9], 0.0, 0.01 * p);
}

// Integrates one integral code and reports a failure without stopping the test, so callers still
// go on to read the result. It returns the first entry, while the force tests read r: for code 22
// entries 0 and 1 are the force components and entry 2 is the contour length in metres.
double IntegrateCode(ShowSpaceStress::ShowDoc& doc, const CContour& contour, int code,
                     IntegralResult& r) {
    const auto outcome = ShowSpaceStress::IntegrateAlongContourSA(doc, code, contour, r);
    EXPECT_TRUE(outcome.Ok()) << outcome.message;
    return r[0];
}

TEST_F(StressFamilyCylinder, ForceThroughTheCutBalancesThePressure) {
    ShowSpaceStress::ShowDoc& doc = s_cylinder->Document();
    const double a = Setup::kCylinderA, b = Setup::kCylinderB, p = Setup::kCylinderP;
    struct Row {
        const char* name;
        FloatPoint from, to;
        int component;  // of the force that carries p a
    };
    // On a cut along an axis the hoop stress acts along the other axis, so one component carries
    // all of the force and the other must vanish. The oblique cut has both components, hence -1:
    // only the magnitude and the length are checked for it.
    const Row rows[] = {
        {"the cut x = 0, upwards", {0.0f, float(a)}, {0.0f, float(b)}, 0},
        {"the cut y = 0, outwards", {float(a), 0.0f}, {float(b), 0.0f}, 1},
        {"a cut at 30 degrees inside the wall",
         {float(a * std::cos(0.5236)), float(a * std::sin(0.5236))},
         {float(b * std::cos(0.5236)), float(b * std::sin(0.5236))},
         -1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        CContour contour(&doc);
        contour.AddBranch()->AddLinePart(row.from.x, row.from.y, 0, nullptr, row.to.x, row.to.y, 0,
                                         nullptr, 0.0);
        contour.Recompute();
        IntegralResult r;
        IntegrateCode(doc, contour, 22, r);
        // The hoop stress integrated over the wall is p a per metre.
        EXPECT_NEAR(std::hypot(r[0], r[1]), p * a, 0.01 * p * a);
        if (row.component >= 0) EXPECT_NEAR(r[1 - row.component], 0.0, 0.01 * p * a);
        // The contour length is b - a (m).
        EXPECT_NEAR(r[2], b - a, 1e-6);
        if (row.component < 0) continue;
        // About the origin each cut carries -(A (b^2 - a^2) / 2 + B ln(b / a))
        // of the hoop stress A + B / r^2, B = A b^2.
        const double A = p * a * a / (b * b - a * a), B = A * b * b;
        // With the numbers of the example this is -(0.5 + 1.3333 * ln 2) = -1.424 MN m per metre.
        // Both cuts run outwards from the bore, and the normal lies to the right of the path, so
        // the torque is negative for both; reversing a path would change the sign.
        const double expected = -(A * (b * b - a * a) / 2 + B * std::log(b / a));
        IntegralResult torque;
        IntegrateCode(doc, contour, 23, torque);
        EXPECT_NEAR(torque[0], expected, 0.01 * std::fabs(expected));
    }
}

TEST_F(StressFamilyCylinder, ClosedContourInTheWallCarriesNoForceOrTorque) {
    ShowSpaceStress::ShowDoc& doc = s_cylinder->Document();
    const double p = Setup::kCylinderP, h = 0.02;
    // The square is centred at r = 0.15 m with a half side of 0.02 m. Its corners lie between
    // about 0.122 and 0.178 m from the origin, so it stays inside the wall. A larger square could
    // cross the loaded bore, and the balance would no longer be zero.
    const double cx = 0.15 * std::cos(0.8), cy = 0.15 * std::sin(0.8);
    CContour contour(&doc);
    CBranch* branch = contour.AddBranch();
    // The fifth corner repeats the first, so the four parts form a closed path. Equilibrium
    // without body forces then makes the net force and torque vanish.
    const FloatPoint corners[5] = {{float(cx - h), float(cy - h)},
                                   {float(cx + h), float(cy - h)},
                                   {float(cx + h), float(cy + h)},
                                   {float(cx - h), float(cy + h)},
                                   {float(cx - h), float(cy - h)}};
    for (int i = 0; i < 4; ++i)
        branch->AddLinePart(corners[i].x, corners[i].y, 0, nullptr, corners[i + 1].x,
                            corners[i + 1].y, 0, nullptr, 0.0);
    contour.Recompute();
    IntegralResult force, torque, region;
    IntegrateCode(doc, contour, 22, force);
    IntegrateCode(doc, contour, 23, torque);
    // Against what one side alone carries.
    const double side = p * 2 * h;
    EXPECT_NEAR(force[0], 0.0, 0.01 * side);
    EXPECT_NEAR(force[1], 0.0, 0.01 * side);
    EXPECT_NEAR(torque[0], 0.0, 0.01 * side * 0.15);
    EXPECT_NEAR(force[2], 8 * h, 1e-6);
    // The region: a zero force with the area filled.
    ASSERT_TRUE(ShowSpaceStress::IntegrateOverContourRegionSA(doc, 22, contour, region).Ok());
    EXPECT_EQ(region[0], 0.0);
    EXPECT_EQ(region[1], 0.0);
    EXPECT_NEAR(region[5], 4 * h * h, 1e-6 * 4 * h * h);
    // The area is reached in two ways, as entry 5 of the force result and as entry 0 of code 103.
    // Both must give (2 h)^2 = 0.0016 m^2.
    IntegralResult area;
    ASSERT_TRUE(ShowSpaceStress::IntegrateOverContourRegionSA(doc, 103, contour, area).Ok());
    EXPECT_NEAR(area[0], 4 * h * h, 1e-6 * 4 * h * h);
}

// The strain integrated along a path is the difference of the
// displacements at its ends (in display units: metres here).
TEST_F(StressFamilyCylinder, ElongationIsTheDisplacementDifference) {
    ShowSpaceStress::ShowDoc& doc = s_cylinder->Document();
    struct Row {
        const char* name;
        Examples::Point from, to;
    };
    // The result depends only on the end points, but the path has to stay in the material. The
    // second chord comes no nearer to the origin than about 0.123 m, outside the bore radius of
    // 0.1 m.
    const Row rows[] = {
        {"along a radius",
         {0.12 * std::cos(0.4), 0.12 * std::sin(0.4)},
         {0.19 * std::cos(0.4), 0.19 * std::sin(0.4)}},
        {"across the wall", {0.12, 0.05}, {0.03, 0.15}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        CContour contour(&doc);
        contour.AddBranch()->AddLinePart(float(row.from.x), float(row.from.y), 0, nullptr,
                                         float(row.to.x), float(row.to.y), 0, nullptr, 0.0);
        contour.Recompute();
        IntegralResult r;
        IntegrateCode(doc, contour, 24, r);
        const Examples::Vector2 ua = Setup::CylinderDisplacement(row.from);
        const Examples::Vector2 ub = Setup::CylinderDisplacement(row.to);
        // Both components are measured against the radial displacement of the bore, so a component
        // whose difference is small is not held to a bound of its own size.
        const double scale = Setup::CylinderRadial(Setup::kCylinderA);
        EXPECT_NEAR(r[0], ub.x - ua.x, 0.01 * scale);
        EXPECT_NEAR(r[1], ub.y - ua.y, 0.01 * scale);
    }
}

TEST_F(StressFamilyCylinder, MillimetresScaleOnlyTheLengthRanges) {
    const auto doc = s_cylinder->Reopen();
    ASSERT_NE(doc, nullptr) << s_cylinder->LastOpenError();
    // The ranges are copied before the unit changes and serve as the metre values to scale from.
    const ShowSpaceStress::StressValues low = doc->DocumentMinimum();
    const ShowSpaceStress::StressValues high = doc->DocumentMaximum();
    doc->OnLengthUnit(ShowSpace::ShowCommand::kFirstLengthUnit + 1);  // millimetre
    // The length-unit command also changes the shared problem, so its unit goes back to 0, metres,
    // and its modified flag is cleared. The reopened document itself stays in millimetres.
    s_cylinder->Problem().m_nLengthUnit = 0;
    s_cylinder->Problem().SetModifiedFlag(false);
    for (int code = 0; code < 21; ++code) {
        SCOPED_TRACE(code);
        // Codes 0, 12 and 13 are the displacement and its components, the only lengths among the
        // 21. Stresses, strains and the temperature difference keep their values.
        const double f = (code == 0 || code == 12 || code == 13) ? 1000.0 : 1.0;
        // The no-value marker means that a code has no range, so it must come through the unit
        // change unscaled.
        if (low[code] == ShowSpace::kNoValue) {
            EXPECT_EQ(doc->DocumentMinimum()[code], ShowSpace::kNoValue);
            continue;
        }
        EXPECT_NEAR(doc->DocumentMinimum()[code], f * low[code],
                    1e-5 * std::fabs(f * low[code]) + 1e-9);
        EXPECT_NEAR(doc->DocumentMaximum()[code], f * high[code],
                    1e-5 * std::fabs(f * high[code]) + 1e-9);
    }
    // The force does not depend on the unit; the elongation is shown in it.
    CContour contour(doc.get());
    // Contour coordinates are in display units, so the cut from 0.1 to 0.2 m is written as 100 to
    // 200. The length in the result is still 0.1, as integrals are evaluated in metres.
    contour.AddBranch()->AddLinePart(0.0f, 100.0f, 0, nullptr, 0.0f, 200.0f, 0, nullptr, 0.0);
    contour.Recompute();
    IntegralResult force;
    IntegrateCode(*doc, contour, 22, force);
    EXPECT_NEAR(force[0], Setup::kCylinderP * Setup::kCylinderA,
                0.01 * Setup::kCylinderP * Setup::kCylinderA);
    EXPECT_NEAR(force[2], 0.1, 1e-6);
}

// The grid export writes the family's values: von Mises and the radial
// displacement across the wall follow Lame; the mesh export carries five
// values per corner.
TEST_F(StressFamilyCylinder, ExportsWriteTheStressValues) {
    ShowSpaceStress::ShowDoc& doc = s_cylinder->Document();
    const auto family = ShowSpace::ResultFamilyOf(doc);
    test_support::TempDir dir;
    ShowSpace::GridExportSettings settings;
    // The rectangle has no width: x stays 0 and y runs from 0.12 to 0.18 in steps of 0.03, which
    // gives the three points 0.12, 0.15 and 0.18. On x = 0 the radius equals y, so u_y is the
    // radial displacement.
    settings.rect = FloatRect{0.0f, 0.12f, 0.0f, 0.18f};
    settings.dx = 0.03;
    settings.dy = 0.03;
    // Each bit selects the local code of its number, and the columns follow in code order after x
    // and y. The reading loop below depends on that order.
    settings.mask = (1u << 2) | (1u << 13);  // von Mises, u_y
    settings.flags = 0;
    settings.separator = 1;
    settings.width = 0;
    settings.digits = 6;
    settings.path = dir.File("grid.txt");
    const ShowSpace::ExportOutcome out = ShowSpace::WriteGridExport(*family, settings);
    ASSERT_TRUE(out.ok) << out.error;
    EXPECT_EQ(out.points, 3);
    std::ifstream in(settings.path);
    std::string line;
    int rows = 0;
    const double a = Setup::kCylinderA, b = Setup::kCylinderB, p = Setup::kCylinderP;
    while (std::getline(in, line)) {
        double x = 0, y = 0, vm = 0, uy = 0;
        char c1 = 0, c2 = 0, c3 = 0;
        std::istringstream cells(line);
        ASSERT_TRUE(cells >> x >> c1 >> y >> c2 >> vm >> c3 >> uy) << line;
        SCOPED_TRACE(line);
        // At y = 0.12, q = 0.04 / 0.0144 = 2.778, so the radial stress is 33.33 * (1 - 2.778) =
        // -59.3 MPa and the hoop stress 33.33 * 3.778 = 125.9 MPa.
        const double A = p * a * a / (b * b - a * a), q = b * b / (y * y);
        const double rr = A * (1 - q), tt = A * (1 + q);
        EXPECT_NEAR(vm, ShowSpaceStress::VonMisesStress(rr, tt, Setup::kSteelNu * (rr + tt)),
                    0.02 * p);
        EXPECT_NEAR(uy, Setup::CylinderRadial(y), 3e-3 * Setup::CylinderRadial(a));
        ++rows;
    }
    EXPECT_EQ(rows, 3);

    const std::string mesh = dir.File("mesh.txt");
    ASSERT_TRUE(ShowSpace::WriteMeshExport(*family, mesh).ok);
    std::ifstream meshIn(mesh);
    long nodes = 0, elements = 0, perCorner = 0;
    ASSERT_TRUE(meshIn >> nodes >> elements >> perCorner);
    EXPECT_EQ(perCorner, 5);
    EXPECT_GT(elements, 0);
}

// ---------------------------------------------------------------------------
// Kirsch's plate with a hole (plane stress) and the heated plate.

TEST(StressFamilyPlateHole, LigamentStressFollowsKirsch) {
    // This test doesn't use the cylinder fixture, so it registers the family itself before the
    // example is built. In a full run the registration is therefore repeated.
    ShowSpaceStress::RegisterStressFamily();
    SolvedFamily<ShowSpaceStress::ShowDoc> plate("plate_hole");
    ASSERT_TRUE(plate.Ok()) << plate.Error();
    ShowSpaceStress::ShowDoc& doc = plate.Document();
    const auto family = ShowSpace::ResultFamilyOf(doc);
    const double a = Setup::kHoleA, S = Setup::kHoleS;
    struct Row {
        const char* name;
        double r, kirsch;
    };
    // Across the load Kirsch gives S (1 + a^2 / (2 r^2) + 3 a^4 / (2 r^4)). At 2a that is 1 + 1/8
    // + 3/32 = 1.21875, at 3a about 1.074. The first point lies just outside the hole's edge,
    // where the formula has dropped by only about 0.0035 S from 3 S, far less than the 4 %
    // allowed.
    const Row rows[] = {
        {"at the hole", 1.0005 * a, 3.0 * S},
        {"at 2a", 2 * a, 1.21875 * S},
        {"at 3a", 3 * a, (1 + 1.0 / 18 + 3.0 / 162) * S},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        float v[ShowSpace::kMaxFamilyCodes];
        ASSERT_TRUE(family->ValuesAt(1e-6f, static_cast<float>(row.r), v));
        EXPECT_NEAR(v[9], row.kirsch, 0.04 * row.kirsch);
    }
    // The von Mises map peaks at the hole's top, at about 3 S.
    EXPECT_NEAR(doc.DocumentMaximum()[2], 3 * S, 0.04 * 3 * S);
    float top[ShowSpace::kMaxFamilyCodes];
    ASSERT_TRUE(family->ValuesAt(1e-6f, static_cast<float>(1.0005 * a), top));
    EXPECT_NEAR(top[2], doc.DocumentMaximum()[2], 0.04 * 3 * S);
    // Plane stress: no stress out of the plane; the hand-made state
    // (100, 0, 50) MPa through this block's law gives its closed forms.
    EXPECT_NEAR(top[8], 0.0, 1e-3);
    StressSample s;
    PostBlock* block = nullptr;
    ASSERT_TRUE(doc.SolutionAt(0.05f, 0.05f, s, &block));
    const double E = Setup::kSteelE, nu = Setup::kSteelNu;
    const double sx = 100 * kMPa, sy = 0.0, txy = 50 * kMPa;
    // Hooke's law for plane stress is inverted to get the strains, so that the evaluator should
    // return the stresses chosen above. The shear is the tensor component txy (1 + nu) / E; using
    // the engineering shear would double the stress.
    s.strain[0] = static_cast<float>((sx - nu * sy) / E);
    s.strain[1] = static_cast<float>((sy - nu * sx) / E);
    s.strain[2] = static_cast<float>(txy * (1 + nu) / E);
    const ShowSpaceStress::StressValues hand = doc.LocalValuesOf(s, *block, 0.05f, 0.05f);
    EXPECT_NEAR(hand[6], 120.711 * kMPa, 1e-4 * 120.711 * kMPa);
    EXPECT_NEAR(hand[7], -20.711 * kMPa, 1e-3 * 20.711 * kMPa);
    EXPECT_NEAR(hand[2], 132.288 * kMPa, 1e-4 * 132.288 * kMPa);
    EXPECT_NEAR(hand[1], 141.421 * kMPa, 1e-4 * 141.421 * kMPa);
    // Codes 3 and 4 repeat codes 1 and 2 exactly for this material, just as the two soil criteria
    // fall back to Tresca and von Mises at a strength ratio of 1.
    EXPECT_EQ(hand[3], hand[1]);
    EXPECT_EQ(hand[4], hand[2]);
    // The out-of-plane strain of plane stress: -nu (sx + sy) / E.
    EXPECT_NEAR(hand[20], -nu * (sx + sy) / E, 1e-4 * nu * sx / E);
}

TEST(StressFamilyThermalPlate, TemperatureRiseWithoutStress) {
    ShowSpaceStress::RegisterStressFamily();
    SolvedFamily<ShowSpaceStress::ShowDoc> plate("thermal_plate");
    ASSERT_TRUE(plate.Ok()) << plate.Error();
    const auto family = ShowSpace::ResultFamilyOf(plate.Document());
    EXPECT_FALSE(family->IsUnavailable(14, nullptr));
    const double dT = Setup::kThermalHot - Setup::kThermalReference;
    // The size of stress that the same heating would cause if the expansion were fully held, alpha
    // E dT. It gives the bound for stresses expected to be zero, which have no size of their own
    // to compare with.
    const double scale = Setup::kSteelAlpha * Setup::kSteelE * dT;
    const float points[][2] = {{0.01f, 0.01f}, {0.05f, 0.025f}, {0.09f, 0.04f}};
    for (const auto& p : points) {
        SCOPED_TRACE(std::to_string(p[0]) + ", " + std::to_string(p[1]));
        float v[ShowSpace::kMaxFamilyCodes];
        ASSERT_TRUE(family->ValuesAt(p[0], p[1], v));
        EXPECT_NEAR(v[14], dT, 1e-3 * dT);
        for (const int code : {1, 2, 6, 7, 9, 10, 11})
            EXPECT_LT(std::fabs(v[code]), 1e-3 * scale) << "code " << code;
        EXPECT_NEAR(v[15], Setup::kThermalStrain, 1e-3 * Setup::kThermalStrain);
    }
}

}  // namespace
