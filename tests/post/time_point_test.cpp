// A point followed through the time layers of the slab heated on one face:
// every layer's temperature and heat flux against the analytic series,
// points outside the solved region refused without touching the point, and
// values that do not depend on the layer the document shows.

#include "post/time_point.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "post/local_values.h"
#include "tests/post/post_fixture.h"

namespace {

using namespace ShowSpace;

// The slab (examples/transient_slab): L = 100 mm, k = 50 W/(m K),
// rho c = 7800 x 500 J/(m^3 K), at 0 when the face x = 0 is raised to
// T1 = 100 at t = 0, every other side insulated. Separation of variables
// with lambda_n = (2n + 1) pi / (2L) and alpha = k / (rho c) gives
//   T(x, t) = T1 (1 - sum_n 4 / ((2n + 1) pi) sin(lambda_n x) exp(-lambda_n^2 alpha t)),
//   -dT/dx  = T1 (2 / L) sum_n cos(lambda_n x) exp(-lambda_n^2 alpha t).
// At x = L / 2 and t = 300 s the first term is 4/pi sin(pi/4) exp(-0.949) =
// 0.3485 and the second 5.9e-5, so T = 65.14.
constexpr double kL = 0.1, kAlpha = 50.0 / (7800.0 * 500.0), kT1 = 100.0;

double Temperature(double x, double t) {
    double sum = 0.0;
    for (int n = 0; n < 100; ++n) {
        const double lambda = (2 * n + 1) * std::numbers::pi / (2 * kL);
        sum += 4.0 / ((2 * n + 1) * std::numbers::pi) * std::sin(lambda * x) *
               std::exp(-lambda * lambda * kAlpha * t);
    }
    return kT1 * (1.0 - sum);
}

double Flux(double x, double t) {
    double sum = 0.0;
    for (int n = 0; n < 100; ++n) {
        const double lambda = (2 * n + 1) * std::numbers::pi / (2 * kL);
        sum += std::cos(lambda * x) * std::exp(-lambda * lambda * kAlpha * t);
    }
    return kT1 * 2.0 / kL * sum;
}

class TimePointTest : public ::testing::Test {
  protected:
    static post_test::SolvedExample& Slab() {
        static post_test::SolvedExample slab("transient_slab", 5e-3);
        return slab;
    }
    void SetUp() override { ASSERT_TRUE(Slab().Ok()) << Slab().Error(); }
    static float Units(double metres) {
        return static_cast<float>(metres * Slab().Doc().GetUnitsPerMetre());
    }
};

TEST_F(TimePointTest, TheSeriesGivesTheQuotedTemperature) {
    EXPECT_NEAR(Temperature(0.05, 300.0), 65.14, 0.005);
    EXPECT_NEAR(Temperature(0.0, 300.0), 100.0, 1e-9);
}

TEST_F(TimePointTest, EveryLayerFollowsTheSeries) {
    ShowDoc& doc = Slab().Doc();
    const std::vector<float> times = ResultLayerTimes(doc);
    ASSERT_EQ(times, (std::vector<float>{60.0f, 120.0f, 180.0f, 240.0f, 300.0f}));
    struct Row {
        const char* name;
        double x, y;  // metres
    } const rows[] = {
        {"middle of the slab", 0.05, 0.025},
        {"near the heated face", 0.02, 0.01},
        {"insulated face", 0.1, 0.04},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        CTimePoint point;
        ASSERT_TRUE(point.Locate(doc, Units(row.x), Units(row.y)));
        ASSERT_EQ(point.SampleCount(), 5);
        EXPECT_TRUE(point.block != nullptr && point.block->IsSolved());
        for (int layer = 0; layer < point.SampleCount(); ++layer) {
            SCOPED_TRACE(layer);
            const double t = times[static_cast<std::size_t>(layer)];
            const LocalValues v = point.ValuesAt(doc, layer);
            const double T = Temperature(row.x, t);
            // The stepping and the mesh keep the temperature within 0.2 % of
            // the face's rise from the first output on.
            EXPECT_NEAR(v[0], T, 0.002 * kT1);
            EXPECT_NEAR(point.ValueAt(doc, 0, layer), v[0], 1e-4 * kT1);
            // The field is the negative gradient along x; the flux density
            // code 4 is k times it (heat transfer's second vector).
            const double grad = Flux(row.x, t);
            EXPECT_NEAR(v[2], grad, 0.005 * kT1 / kL);
            EXPECT_NEAR(v[3], 0.0, 0.005 * kT1 / kL);
            EXPECT_NEAR(v[5], 50.0 * grad, 0.005 * 50.0 * kT1 / kL);
        }
    }
}

TEST_F(TimePointTest, PointsOutsideTheSolvedRegionAreRefused) {
    ShowDoc& doc = Slab().Doc();
    CTimePoint point;
    ASSERT_TRUE(point.Locate(doc, Units(0.05), Units(0.025)));
    const double before = point.ValueAt(doc, 0, 4);
    struct Row {
        const char* name;
        double x, y;
    } const rows[] = {
        {"beyond the insulated face", 0.1005, 0.025},
        {"below the slab", 0.05, -0.0005},
        {"far away", 1.0, 1.0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_FALSE(point.Locate(doc, Units(row.x), Units(row.y)));
        EXPECT_EQ(point.x, Units(0.05));
        EXPECT_EQ(point.ValueAt(doc, 0, 4), before);
    }
    // Just inside the corner the point is taken.
    EXPECT_TRUE(point.Locate(doc, Units(0.0999), Units(0.0001)));
    // A sample the trend does not hold has no value.
    EXPECT_EQ(point.ValuesAt(doc, 5)[0], kNoValue);
    EXPECT_EQ(point.ValueAt(doc, 0, -1), 0.0);
}

TEST_F(TimePointTest, ValuesDoNotFollowTheShownLayer) {
    ShowDoc& doc = Slab().Doc();
    CTimePoint point;
    ASSERT_TRUE(point.Locate(doc, Units(0.05), Units(0.025)));
    const double first = point.ValueAt(doc, 0, 0);
    const double last = point.ValueAt(doc, 0, 4);
    doc.SetTime(60.0);
    EXPECT_EQ(point.ValueAt(doc, 0, 0), first);
    EXPECT_EQ(point.ValueAt(doc, 0, 4), last);
    // The first layer's value is what the document shows at that layer.
    EXPECT_NEAR(GetLocalValuesAt(doc, Units(0.05), Units(0.025))[0], first, 1e-3);
    doc.SetTime(300.0);
    EXPECT_NEAR(GetLocalValuesAt(doc, Units(0.05), Units(0.025))[0], last, 1e-3);
}

TEST_F(TimePointTest, CaptionsNameSymbolAndUnit) {
    ShowDoc& doc = Slab().Doc();
    EXPECT_EQ(TimeQuantityText::Caption(doc, 0), "T (K)");
    const std::string flux = TimeQuantityText::Caption(doc, 4);
    EXPECT_EQ(flux.find('{'), std::string::npos);
    EXPECT_NE(flux.find("W/m"), std::string::npos);
}

}  // namespace
