// The stress picture drawn into a recorder on the thick cylinder: the
// deformed grid over the undeformed one, the default deformation, the
// principal crosses of the hoop tension and radial compression, the
// selector of the tensor; and the checks of the settings record.

#include "post/stress/stress_picture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "post/picture_settings.h"
#include "tests/post/family_results_fixture.h"

namespace {

using family_test::SolvedFamily;
using ShowSpace::PictureStatus;
using ShowSpaceStress::StressPictureRecorder;
using ShowSpaceStress::StressPictureRequest;
using ShowSpaceStress::StressPictureSettings;
namespace Setup = Examples::Setup;

class StressPicture : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        s_cylinder = new SolvedFamily<ShowSpaceStress::ShowDoc>("thick_cylinder");
    }
    static void TearDownTestSuite() {
        delete s_cylinder;
        s_cylinder = nullptr;
    }
    void SetUp() override { ASSERT_TRUE(s_cylinder->Ok()) << s_cylinder->Error(); }

    static StressPictureRequest DefaultRequest(ShowSpaceStress::ShowDoc& doc, int layers) {
        StressPictureRequest r;
        r.layers = layers;
        r.settings =
            ShowSpaceStress::GlobalStressDefaults(doc, StressPictureSettings{}, doc.GetExtent());
        return r;
    }

    static inline SolvedFamily<ShowSpaceStress::ShowDoc>* s_cylinder = nullptr;
};

double Length(FloatPoint a, FloatPoint b) { return std::hypot(b.x - a.x, b.y - a.y); }

TEST_F(StressPicture, DefaultsDeformTheLargestDisplacementAboutOneAndAHalfSteps) {
    ShowSpaceStress::ShowDoc& doc = s_cylinder->Document();
    const StressPictureRequest r = DefaultRequest(doc, ShowSpaceStress::kStressDeformedGrid);
    EXPECT_TRUE(ShowSpaceStress::ValidateStressPictureSettings(r.settings, doc.GetExtent()).Ok());
    EXPECT_EQ(r.settings.deformationScale, r.settings.vectorScale);
    // The grid step is a twentieth of the shown width, rounded.
    EXPECT_NEAR(r.settings.gridStep, 0.01, 1e-9);
    StressPictureRecorder rec;
    ASSERT_EQ(ShowSpaceStress::BuildStressPicture(doc, r, rec), PictureStatus::Ok);
    ASSERT_FALSE(rec.grid.empty());
    ASSERT_EQ(rec.grid.size(), rec.deformedGrid.size());
    double largest = 0.0;
    for (std::size_t k = 0; k < rec.grid.size(); ++k) {
        largest = std::max(largest, Length(rec.grid[k].a, rec.deformedGrid[k].a));
        largest = std::max(largest, Length(rec.grid[k].b, rec.deformedGrid[k].b));
    }
    const double steps = largest / r.settings.gridStep;
    EXPECT_GE(steps, 1.0);
    EXPECT_LE(steps, 2.0);
    // The largest move is the bore's displacement times the deformation.
    const double bore = Setup::CylinderRadial(Setup::kCylinderA);
    EXPECT_NEAR(largest, r.settings.deformationScale * r.settings.gridStep * bore, 0.05 * largest);
    // Undeformed grid lines lie on the grid: x or y a whole number of steps
    // from the origin 0.50001 g below the extent.
    const double g = r.settings.gridStep;
    FloatRect e = doc.GetExtent();
    e.Normalize();
    for (std::size_t k = 0; k < rec.grid.size(); k += 97) {
        const auto& s = rec.grid[k];
        const bool vertical = s.a.x == s.b.x;
        const double c = vertical ? s.a.x - (e.x0 - 0.50001 * g) : s.a.y - (e.y0 - 0.50001 * g);
        EXPECT_NEAR(c / g, std::round(c / g), 1e-3) << k;
    }
}

TEST_F(StressPicture, WithoutDisplacementTheTwoGridsAndEdgesCoincide) {
    const auto doc = s_cylinder->Reopen();
    ASSERT_NE(doc, nullptr) << s_cylinder->LastOpenError();
    StressPictureRequest r = DefaultRequest(
        *doc, ShowSpaceStress::kStressDeformedGrid | ShowSpaceStress::kStressDeformedEdges);
    const auto clear = [](ShowSpace::FieldPoint& p) { p.V[0] = p.V[1] = 0.0f; };
    for (auto& v : doc->m_Vertices) clear(v.point);
    // Tips and far sides hold copies of it for the boundary rings.
    for (auto& edge : doc->m_Edges) {
        for (auto& node : edge.nodes) {
            clear(node.point);
            node.farV[0] = node.farV[1] = 0.0f;
        }
        for (auto& tip : edge.tip) tip.V[0] = tip.V[1] = 0.0f;
    }
    for (auto& block : doc->m_Blocks)
        for (auto& p : block.inner) clear(p);
    for (auto& node : doc->m_Boundary) clear(node.point);
    StressPictureRecorder rec;
    ASSERT_EQ(ShowSpaceStress::BuildStressPicture(*doc, r, rec), PictureStatus::Ok);
    ASSERT_FALSE(rec.grid.empty());
    ASSERT_EQ(rec.grid.size(), rec.deformedGrid.size());
    for (std::size_t k = 0; k < rec.grid.size(); ++k) {
        EXPECT_EQ(rec.grid[k].a.x, rec.deformedGrid[k].a.x);
        EXPECT_EQ(rec.grid[k].a.y, rec.deformedGrid[k].a.y);
        EXPECT_EQ(rec.grid[k].b.x, rec.deformedGrid[k].b.x);
        EXPECT_EQ(rec.grid[k].b.y, rec.deformedGrid[k].b.y);
    }
    ASSERT_EQ(rec.deformedEdges.size(), rec.edges.size());
    for (std::size_t k = 0; k < rec.edges.size(); ++k) {
        ASSERT_EQ(rec.deformedEdges[k].size(), rec.edges[k].size());
        for (std::size_t i = 0; i < rec.edges[k].size(); ++i) {
            EXPECT_EQ(rec.deformedEdges[k][i].x, rec.edges[k][i].x);
            EXPECT_EQ(rec.deformedEdges[k][i].y, rec.edges[k][i].y);
        }
    }
}

// The cylinder's hoop stress is tension, its radial stress compression:
// the hoop arms point outward from the grid point, the radial ones inward.
// The selector picks the tensor and its scale.
TEST_F(StressPicture, CrossesShowTensionOutwardAndCompressionInward) {
    ShowSpaceStress::ShowDoc& doc = s_cylinder->Document();
    for (const int principal : {0, 1}) {
        SCOPED_TRACE(principal == 0 ? "stresses" : "strains");
        StressPictureRequest r = DefaultRequest(doc, ShowSpaceStress::kStressPrincipalCrosses);
        r.principal = principal;
        // The other tensor's scale must not matter.
        r.settings.principalScale[1 - principal] = 1e30f;
        StressPictureRecorder rec;
        ASSERT_EQ(ShowSpaceStress::BuildStressPicture(doc, r, rec), PictureStatus::Ok);
        ASSERT_GE(rec.arms.size(), 40u);
        ASSERT_EQ(rec.arms.size() % 4, 0u);
        const double s = r.settings.principalScale[principal] * r.settings.gridStep;
        int tension = 0, compression = 0;
        for (std::size_t k = 0; k < rec.arms.size(); k += 4) {
            // Four arms per grid point: major pair, then minor pair.
            const auto& first = rec.arms[k];
            const FloatPoint at = first.tension ? first.from : first.to;
            const double r0 = std::hypot(at.x, at.y);
            const FloatPoint radial{static_cast<float>(at.x / r0), static_cast<float>(at.y / r0)};
            // Lame: the hoop value is the major one, the radial the minor.
            const double a = Setup::kCylinderA, b = Setup::kCylinderB, p = Setup::kCylinderP;
            const double A = p * a * a / (b * b - a * a), q = b * b / (r0 * r0);
            const double C = Setup::kCylinderC, n = 1 - 2 * Setup::kSteelNu;
            const double major = principal == 0 ? A * (1 + q) : C * (n + q);
            const double minor = principal == 0 ? A * (1 - q) : C * (n - q);
            // Off the bore the mesh's values are within 3 % of p (or of the
            // bore's strain) of these; at the bore, where the example's
            // coarse mesh meets the lines of symmetry, within 10 %.
            const double unit = principal == 0 ? p : C * (n + 4);
            const double tolerance = (r0 < 1.01 * a ? 0.10 : 0.03) * unit * 0.5 * s;
            for (int i = 0; i < 4; ++i) {
                const auto& arm = rec.arms[k + static_cast<std::size_t>(i)];
                const FloatPoint d{arm.to.x - arm.from.x, arm.to.y - arm.from.y};
                const double len = std::hypot(d.x, d.y);
                const double value = i < 2 ? major : minor;
                EXPECT_NEAR(len, std::fabs(value) * 0.5 * s, tolerance);
                EXPECT_EQ(arm.tension, value > 0.0);
                if (len == 0.0) continue;
                const double along = (d.x * radial.x + d.y * radial.y) / len;
                if (arm.tension) {
                    ++tension;
                    // Hoop: across the radius, from the grid point outward.
                    EXPECT_LT(std::fabs(along), 0.1);
                    EXPECT_EQ(arm.from.x, at.x);
                    EXPECT_EQ(arm.from.y, at.y);
                } else {
                    ++compression;
                    // Radial: along the radius, towards the grid point.
                    EXPECT_GT(std::fabs(along), 0.99);
                    EXPECT_EQ(arm.to.x, at.x);
                    EXPECT_EQ(arm.to.y, at.y);
                }
            }
        }
        EXPECT_GT(tension, 0);
        EXPECT_GT(compression, 0);
    }
}

TEST_F(StressPicture, DisplacementArrowsAreTheDisplacementTimesTheScale) {
    ShowSpaceStress::ShowDoc& doc = s_cylinder->Document();
    StressPictureRequest r = DefaultRequest(doc, ShowSpaceStress::kStressDisplacements);
    StressPictureRecorder rec;
    ASSERT_EQ(ShowSpaceStress::BuildStressPicture(doc, r, rec), PictureStatus::Ok);
    ASSERT_FALSE(rec.arrows.empty());
    const double s = r.settings.vectorScale * r.settings.gridStep;
    for (std::size_t k = 0; k < rec.arrows.size(); k += 7) {
        const FloatPoint at = rec.arrows[k].a;
        const Examples::Vector2 u = Setup::CylinderDisplacement({at.x, at.y});
        EXPECT_NEAR(rec.arrows[k].b.x, u.x * s, 0.01 * Setup::CylinderRadial(0.1) * s);
        EXPECT_NEAR(rec.arrows[k].b.y, u.y * s, 0.01 * Setup::CylinderRadial(0.1) * s);
    }
    // Another vector kind draws arrows of no length.
    r.vectorKind = 1;
    StressPictureRecorder other;
    ShowSpaceStress::BuildStressPicture(doc, r, other);
    ASSERT_EQ(other.arrows.size(), rec.arrows.size());
    for (const auto& arrow : other.arrows) EXPECT_EQ(std::hypot(arrow.b.x, arrow.b.y), 0.0);
}

TEST_F(StressPicture, ColourMapOfVonMisesCoversTheWall) {
    ShowSpaceStress::ShowDoc& doc = s_cylinder->Document();
    StressPictureRequest r = DefaultRequest(doc, ShowSpaceStress::kStressColourMap);
    StressPictureRecorder rec;
    ASSERT_EQ(ShowSpaceStress::BuildStressPicture(doc, r, rec), PictureStatus::Ok);
    // The bands' area is the quarter annulus.
    const auto polygonArea = [](const FloatPoint* p, std::size_t n) {
        double sum = 0.0;
        for (std::size_t i = 0; i < n; ++i) {
            const FloatPoint a = p[i], b = p[(i + 1) % n];
            sum += 0.5 * (static_cast<double>(a.x) * b.y - static_cast<double>(b.x) * a.y);
        }
        return std::fabs(sum);
    };
    double area = 0.0;
    int highest = 0;
    for (const auto& p : rec.polygons) {
        area += polygonArea(p.point, static_cast<std::size_t>(p.count));
        highest = std::max(highest, p.level);
    }
    for (const auto& fill : rec.blockFills) {
        area += polygonArea(fill.boundary.data(), fill.boundary.size());
        highest = std::max(highest, fill.level);
    }
    const double a = Setup::kCylinderA, b = Setup::kCylinderB;
    EXPECT_NEAR(area, Examples::kPi * (b * b - a * a) / 4, 0.01 * (b * b - a * a));
    EXPECT_GE(highest, r.settings.levels - 3);
}

TEST_F(StressPicture, SettingsChecksRefuseUnusableSteps) {
    ShowSpaceStress::ShowDoc& doc = s_cylinder->Document();
    const FloatRect shown = doc.GetExtent();
    const StressPictureSettings good =
        ShowSpaceStress::GlobalStressDefaults(doc, StressPictureSettings{}, shown);
    ASSERT_TRUE(ShowSpaceStress::ValidateStressPictureSettings(good, shown).Ok());
    // A constant quantity (no thermal load: 0 everywhere) gets a range.
    EXPECT_LT(good.Minimum(14), good.Maximum(14));
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Row {
        const char* name;
        void (*change)(StressPictureSettings&, float, float);
        int word;
    };
    const Row rows[] = {
        {"grid step 0", [](StressPictureSettings& s, float, float) { s.gridStep = 0; }, 43},
        {"grid step negative", [](StressPictureSettings& s, float, float) { s.gridStep = -0.01f; },
         43},
        {"grid step not a number", [](StressPictureSettings& s, float n, float) { s.gridStep = n; },
         43},
        {"grid step tiny", [](StressPictureSettings& s, float, float) { s.gridStep = 1e-9f; }, 43},
        {"vector scale 0", [](StressPictureSettings& s, float, float) { s.vectorScale = 0; }, 45},
        {"stress scale infinite",
         [](StressPictureSettings& s, float, float i) { s.principalScale[0] = i; }, 46},
        {"strain scale negative",
         [](StressPictureSettings& s, float, float) { s.principalScale[1] = -1; }, 47},
        {"deformation scale 0",
         [](StressPictureSettings& s, float, float) { s.deformationScale = 0; }, 48},
        {"empty range of code 20",
         [](StressPictureSettings& s, float, float) { s.range[20][0] = s.range[20][1]; }, 41},
        {"two colours", [](StressPictureSettings& s, float, float) { s.levels = 2; }, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        StressPictureSettings s = good;
        row.change(s, nan, inf);
        EXPECT_EQ(ShowSpaceStress::ValidateStressPictureSettings(s, shown).word, row.word);
        // A picture given such a step draws no grid layer and says why.
        StressPictureRequest r;
        r.layers = ShowSpaceStress::kStressDeformedGrid | ShowSpaceStress::kStressDisplacements |
                   ShowSpaceStress::kStressPrincipalCrosses;
        r.settings = s;
        StressPictureRecorder rec;
        const PictureStatus status = ShowSpaceStress::BuildStressPicture(doc, r, rec);
        // (The strain scale is not used while the crosses show stresses.)
        if (row.word >= 43 && row.word != 47 && std::string(row.name) != "grid step tiny") {
            EXPECT_EQ(status, PictureStatus::BadVectorStep);
        }
        if (std::string(row.name) == "grid step tiny")
            EXPECT_EQ(status, PictureStatus::TooManyArrows);
    }
}

}  // namespace
