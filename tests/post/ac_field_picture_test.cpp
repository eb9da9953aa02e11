// The AC field picture of the copper slab recorded as geometry: colour
// bands of the amplitude on |cosh kx / cosh kd|, isolines at the phase and
// 90 degrees later on the real and imaginary parts of A, arrows of B at the
// phase, the defaults, and the refusals that keep a picture finite.

#include "post/eddy/ac_field_picture.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <complex>

#include "post/eddy/field_evaluator.h"
#include "post/eddy/harmonic_results.h"
#include "tests/post/family_results_fixture.h"

namespace {

using ShowSpace::FieldPictureRecorder;
using ShowSpace::PictureStatus;
using ShowSpaceEddy::AcPictureRequest;
namespace Setup = Examples::Setup;

// Records which layer each piece came from.
class LayerRecorder : public FieldPictureRecorder {
  public:
    // The isoline callback does not say which layer it belongs to, so the layer announced here is
    // kept until the next block begins. It must arrive before the lines of its block.
    void BeginBlock(int layer, const ShowSpace::PostBlock&) override { m_layer = layer; }
    void Isoline(const ShowSpace::IsolineSegment& s) override {
        (m_layer == ShowSpaceEddy::kAcLayerIsolines90 ? quadrature : inPhase).push_back(s);
    }
    std::vector<ShowSpace::IsolineSegment> inPhase, quadrature;

  private:
    int m_layer = 0;
};

class AcSlabPicture : public ::testing::Test {
  protected:
    // The solved slab is shared by the tests of the suite. TearDown puts the phase back to 0 after
    // each test, so their order does not matter.
    static void SetUpTestSuite() {
        s_slab = new family_test::SolvedFamily<ShowSpaceEddy::ShowDoc>("ac_slab");
    }
    static void TearDownTestSuite() {
        delete s_slab;
        s_slab = nullptr;
    }
    void SetUp() override { ASSERT_TRUE(s_slab->Ok()) << s_slab->Error(); }
    void TearDown() override { s_slab->Document().SetPhaseDegrees(0.0); }
    static inline family_test::SolvedFamily<ShowSpaceEddy::ShowDoc>* s_slab = nullptr;
};

TEST_F(AcSlabPicture, AmplitudeBandsLieOnTheAnalyticAmplitude) {
    ShowSpaceEddy::ShowDoc& doc = s_slab->Document();
    AcPictureRequest request;
    request.layers = ShowSpaceEddy::kAcLayerColourMap;
    request.colourCode = ShowSpaceEddy::MakeLocalValueCode(0, 2, 6);  // |A|
    request.settings = ShowSpaceEddy::DefaultAcPictureSettings(doc, {});
    const float lo = request.settings.range[request.colourCode][0];
    const float hi = request.settings.range[request.colourCode][1];
    EXPECT_LE(lo, 0.7284f);
    EXPECT_GE(hi, 1.0f);
    LayerRecorder sink;
    ASSERT_EQ(ShowSpaceEddy::BuildAcFieldPicture(doc, request, sink), PictureStatus::Ok);
    // Guards the loop below, which would pass without checking anything on an empty or nearly
    // empty picture.
    ASSERT_GT(sink.polygons.size(), 100u);
    const int n = request.settings.levels;
    // Levels 1 to n - 2 tile the range from lo to hi, hence the division by n - 2. Level 1 starts
    // at lo and level n - 2 ends at hi; the first and last levels are left for values outside.
    const double w = (hi - lo) / (n - 2);
    std::set<int> levels;
    for (const ShowSpace::LevelPolygon& poly : sink.polygons) {
        levels.insert(poly.level);
        const double bottom = lo + (poly.level - 1) * w, top = lo + poly.level * w;
        for (int i = 0; i < poly.count; ++i) {
            // The analytic solution depends on x alone, so y is passed as 0. Each corner of a
            // polygon must lie within its band, give or take 2e-3 for the error of the numerical
            // solution.
            const double a = std::abs(Setup::AcSlabValue({poly.point[i].x, 0}));
            EXPECT_GE(a, bottom - 2e-3) << "level " << poly.level << " x " << poly.point[i].x;
            EXPECT_LE(a, top + 2e-3) << "level " << poly.level << " x " << poly.point[i].x;
        }
    }
    // |A| runs from 0.728 to 1: the bands in between all appear.
    EXPECT_GE(levels.size(), static_cast<std::size_t>((1.0 - 0.7284) / w) - 1);
    EXPECT_FALSE(sink.edges.empty());
}

// One request is built before the loop and reused at both phases, so differences between the two
// pictures come from the document's phase alone. At 0 degrees the two sets of lines show Re A and
// Im A; at 60 degrees both mix the two parts.
TEST_F(AcSlabPicture, IsolinesAndArrowsFollowThePhase) {
    ShowSpaceEddy::ShowDoc& doc = s_slab->Document();
    AcPictureRequest request;
    request.layers = ShowSpaceEddy::kAcLayerIsolines | ShowSpaceEddy::kAcLayerIsolines90 |
                     ShowSpaceEddy::kAcLayerVectors;
    request.settings = ShowSpaceEddy::DefaultAcPictureSettings(doc, {});
    request.settings.isolineStep = 0.05f;
    for (double phase : {0.0, 60.0}) {
        SCOPED_TRACE(phase);
        doc.SetPhaseDegrees(phase);
        const double c = std::cos(phase * 3.141592653589793 / 180.0);
        const double s = std::sin(phase * 3.141592653589793 / 180.0);
        LayerRecorder sink;
        ASSERT_EQ(ShowSpaceEddy::BuildAcFieldPicture(doc, request, sink), PictureStatus::Ok);
        ASSERT_FALSE(sink.inPhase.empty());
        ASSERT_FALSE(sink.quadrature.empty());
        // a(t) = Re A cos t + Im A sin t on the in-phase lines, and 90
        // degrees later (cos -> -sin, sin -> cos) on the others.
        for (const auto& seg : sink.inPhase) {
            const std::complex<double> a = Setup::AcSlabValue({seg.a.x, 0});
            EXPECT_NEAR(a.real() * c + a.imag() * s, seg.value, 3e-3);
        }
        for (const auto& seg : sink.quadrature) {
            // This loop tests the b end of each segment where the one above tests the a end, so
            // both ends are covered between them.
            const std::complex<double> a = Setup::AcSlabValue({seg.b.x, 0});
            EXPECT_NEAR(-a.real() * s + a.imag() * c, seg.value, 3e-3);
        }
        // Arrows: B = (0, B_y(t)) times scale times step.
        ASSERT_FALSE(sink.arrows.empty());
        // Turns a field in tesla into the drawn length of its arrow. The length of the face field
        // then sets the scale for the tolerances, since arrows near the centre shrink towards
        // zero.
        const double k = request.settings.vectorScale[0] * request.settings.gridStep;
        const double big = std::abs(Setup::AcSlabBy({Setup::kAcSlabD, 0})) * k;
        for (const auto& arrow : sink.arrows) {
            const std::complex<double> by = Setup::AcSlabBy({arrow.base.x, 0});
            EXPECT_NEAR(arrow.vector.x, 0.0, 0.01 * big);
            EXPECT_NEAR(arrow.vector.y, (by.real() * c + by.imag() * s) * k, 0.02 * big);
        }
    }
}

TEST_F(AcSlabPicture, RefusalsKeepThePictureFinite) {
    ShowSpaceEddy::ShowDoc& doc = s_slab->Document();
    // The defaults are the common base of the rows and are first shown to pass the settings check.
    // A refusal below is then due to the one change its row makes.
    const ShowSpaceEddy::AcPictureSettings defaults =
        ShowSpaceEddy::DefaultAcPictureSettings(doc, {});
    // A constant quantity (the conductivity) gets a range around its value.
    EXPECT_LT(defaults.range[57][0], 5.8e7f);
    EXPECT_GT(defaults.range[57][1], 5.8e7f);
    EXPECT_TRUE(ShowSpaceEddy::CheckAcPictureSettings(defaults).empty());
    struct Row {
        const char* name;
        std::function<void(AcPictureRequest&)> change;
        PictureStatus expected;
        bool edgesOnly;
    };
    // The status tells apart settings that make no sense from those that ask for too much. An
    // isoline step of 0 is rejected as TooManyLevels, while 1e-7 is a usable step that would need
    // millions of lines and gives TooManyIsolines. Code 59 is the normal component of B, which
    // needs a direction.
    const Row rows[] = {
        {"the constant conductivity in one band", [](AcPictureRequest& r) { r.colourCode = 57; },
         PictureStatus::Ok, false},
        {"code 59 is no record value", [](AcPictureRequest& r) { r.colourCode = 59; },
         PictureStatus::BadQuantity, true},
        {"two colours", [](AcPictureRequest& r) { r.settings.levels = 2; },
         PictureStatus::TooManyLevels, true},
        {"isoline step 0",
         [](AcPictureRequest& r) {
             r.layers = ShowSpaceEddy::kAcLayerIsolines;
             r.settings.isolineStep = 0.0f;
         },
         PictureStatus::TooManyLevels, true},
        {"a tiny isoline step",
         [](AcPictureRequest& r) {
             r.layers = ShowSpaceEddy::kAcLayerIsolines;
             r.settings.isolineStep = 1e-7f;
         },
         PictureStatus::TooManyIsolines, true},
        {"a tiny grid step",
         [](AcPictureRequest& r) {
             r.layers = ShowSpaceEddy::kAcLayerVectors;
             r.settings.gridStep = 1e-7f;
         },
         PictureStatus::TooManyArrows, true},
        {"vector kind 4 is AC current flow's",
         [](AcPictureRequest& r) {
             r.layers = ShowSpaceEddy::kAcLayerVectors;
             r.vectorKind = 4;
         },
         PictureStatus::BadQuantity, true},
        {"stopped", [](AcPictureRequest& r) { r.stop = [] { return true; }; },
         PictureStatus::Stopped, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        AcPictureRequest request;
        request.settings = defaults;
        // The change has to follow the defaults, because several rows alter a member of the
        // settings that the assignment would overwrite.
        row.change(request);
        LayerRecorder sink;
        EXPECT_EQ(ShowSpaceEddy::BuildAcFieldPicture(doc, request, sink), row.expected);
        if (row.edgesOnly) {
            EXPECT_TRUE(sink.polygons.empty());
            EXPECT_TRUE(sink.inPhase.empty());
            EXPECT_TRUE(sink.arrows.empty());
        } else {
            std::set<int> levels;
            // A constant quantity must fill the picture with one colour. Rounding on a band limit
            // would scatter its polygons over two levels.
            for (const auto& p : sink.polygons) levels.insert(p.level);
            EXPECT_EQ(levels.size(), 1u);
        }
        // The edges are drawn in each case, even when the picture is refused or stopped, so the
        // outline of the geometry remains.
        EXPECT_FALSE(sink.edges.empty());
    }
}

}  // namespace
