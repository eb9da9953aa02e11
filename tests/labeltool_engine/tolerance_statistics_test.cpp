/*
 * Checks normal-distribution helpers, a Gaussian generator and per-value run statistics against
 * results obtained independently: the standard library's erfc, tabulated probabilities, a second
 * polar implementation and hand-worked lists. The tail and integral checks come first because the
 * defect rates tested at the end are built from the same integral. Each statistics case resets a
 * CLValDescr, sets a maximum deviation if it needs one, and passes a list holding the nominal
 * followed by the runs.
 */
#include "labeltool/engine/tolerance_statistics.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "base/crt_random.h"
#include "labeltool/engine/value_descr.h"

namespace {

// Using erfc directly keeps relative precision far out, where 1 minus the cumulative probability
// would cancel to zero.
double ErfcTail(double x) { return 0.5 * std::erfc(x / std::sqrt(2.0)); }

TEST(NormalTail, MatchesErfcAcrossEveryBranch) {
    struct Row {
        const char* name;
        double x;
        double expected;  // published value where given
    };
    const Row rows[] = {
        {"zero", 0, 0.5},
        {"one", 1, 0.158655254},
        {"three", 3, 0.00134989803},
        {"five", 5, 2.8665157e-7},
        {"ten", 10, 7.6198530e-24},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const double q = NormalTailProbability(row.x);
        // The tolerance scales with the tail: at x = 10 the value is about 7.6e-24, so a fixed
        // 1e-9 would accept even zero.
        EXPECT_NEAR(q, ErfcTail(row.x), 1e-9 * ErfcTail(row.x));
        EXPECT_NEAR(q, row.expected, 1e-8 * row.expected);
    }
    // Every branch, sampled densely: Maclaurin, each Taylor row, asymptotic.
    for (double x = 0; x <= 37.5; x += 0.0625) {
        SCOPED_TRACE(x);
        const double reference = ErfcTail(x);
        EXPECT_NEAR(NormalTailProbability(x), reference, 1e-9 * reference);
    }
    EXPECT_EQ(NormalTailProbability(150.6), 0);
}

TEST(NormalTail, NoJumpWhereTheBranchesMeet) {
    for (double edge : {0.5, 1.5, 5.5, 9.5, 10.5}) {
        SCOPED_TRACE(edge);
        // Neighbouring doubles change the true tail by far less than 1e-9 relative, so a larger
        // gap can only come from the two branches disagreeing.
        const double below = std::nextafter(edge, 0.0);
        const double q1 = NormalTailProbability(below);
        const double q2 = NormalTailProbability(edge);
        EXPECT_NEAR(q1, q2, 1e-9 * q2);
    }
    // 10.49 uses the Taylor row of 10, 10.5 the asymptotic series.
    EXPECT_NEAR(NormalTailProbability(10.49), ErfcTail(10.49), 1e-9 * ErfcTail(10.49));
    EXPECT_NEAR(NormalTailProbability(10.5), ErfcTail(10.5), 1e-9 * ErfcTail(10.5));
}

TEST(NormalIntegral, SignedHalfIntegral) {
    EXPECT_NEAR(NormalIntegral(-1), -0.341344746, 1e-9);
    EXPECT_NEAR(NormalIntegral(1), 0.341344746, 1e-9);
    EXPECT_EQ(NormalIntegral(0), 0);
    EXPECT_NEAR(NormalIntegral(3) - NormalIntegral(-3), 1 - 0.0026997961, 1e-10);
}

TEST(EvaluatePolynomial, HornerLowestPowerFirst) {
    const double c[] = {1, -2, 3};  // 1 - 2x + 3x^2
    // The last argument is the degree, not the coefficient count: (3 * 2 - 2) * 2 + 1 = 9, while
    // degree 0 leaves just c[0].
    EXPECT_DOUBLE_EQ(EvaluatePolynomial(2, c, 2), 9);
    EXPECT_DOUBLE_EQ(EvaluatePolynomial(2, c, 0), 1);
}

// An independent polar method over the run-time library's sequence.
double ReferencePolar(std::uint32_t& state) {
    auto next = [&state] {
        state = state * 214013u + 2531011u;
        return static_cast<int>((state >> 16) & 0x7FFF);
    };
    for (;;) {
        const double u = 2.0 * next() / 32767 - 1;
        const double v = 2.0 * next() / 32767 - 1;
        const double s = u * u + v * v;
        // s cannot be zero here: 32767 is odd, so 2 * next() never equals it and u is never 0.
        if (s < 1) return u * std::sqrt(-2 * std::log(s) / s);
    }
}

TEST(GaussianRandom, SeededDrawsEqualThePolarMethodAndHaveUnitVariance) {
    CrtRandom random(12345);
    std::uint32_t state = 12345;
    for (int i = 0; i < 1000; ++i) ASSERT_EQ(GaussianRandom(random), ReferencePolar(state));

    const int n = 100000;
    double sum = 0, squares = 0;
    for (int i = 0; i < n; ++i) {
        const double z = GaussianRandom(random);
        sum += z;
        squares += z * z;
    }
    const double mean = sum / n;
    const double variance = squares / n - mean * mean;
    // Both bounds are four standard errors, about 0.0126 for the mean and 0.0179 for the variance;
    // the fixed seed makes the outcome repeatable.
    EXPECT_LT(std::fabs(mean), 4 / std::sqrt(double(n)));
    // The variance of a sample variance of normal draws is 2 / n.
    EXPECT_LT(std::fabs(variance - 1), 4 * std::sqrt(2.0 / n));
}

TEST(ComputeValueStatistics, HandListWithDefectsOfThreeSigma) {
    CLValDescr value;
    value.ResetStatistics();
    // Nominal 10; runs 9, 10, 11, 12 and a failed one.
    const std::vector<double> runs = {10, 9, 10, 11, 12, -654321};
    // Mean 10.5, sd sqrt(5/3); max deviation 3 sd about the mean.
    const double sd = std::sqrt(5.0 / 3);
    value.m_dMaxDeviation = 3 * sd;
    // This gets overwritten by the first list element, hence the 10 expected below.
    value.m_dNominal = 10.5;
    ComputeValueStatistics(value, runs);
    EXPECT_EQ(value.m_dNominal, 10);
    EXPECT_EQ(value.m_nMissingResults, 1);
    EXPECT_DOUBLE_EQ(value.m_dAverage, 10.5);
    EXPECT_DOUBLE_EQ(value.m_dStandardDeviation, sd);
    EXPECT_DOUBLE_EQ(value.m_dLowerLimit, 10.5 - 3 * sd);
    EXPECT_DOUBLE_EQ(value.m_dUpperLimit, 10.5 + 3 * sd);
    // The offset of the mean from the nominal, 10.5 - 10, is added to the permitted deviation.
    EXPECT_DOUBLE_EQ(value.m_dTolerance, 0.5 + 3 * sd);
    EXPECT_EQ(value.m_dMaximum, 12);
    EXPECT_EQ(value.m_dMinimum, 9);
    // Defects about the nominal 10, half a unit off the mean.
    const double expected = 1 - (NormalIntegral((10 + 3 * sd - 10.5) / sd) -
                                 NormalIntegral((10 - 3 * sd - 10.5) / sd));
    EXPECT_NEAR(value.m_dDefects, expected, 1e-12);

    // Centred on the nominal, 3 sd either side: 2 Q(3).
    CLValDescr centred;
    centred.ResetStatistics();
    centred.m_dMaxDeviation = 3 * sd;
    ComputeValueStatistics(centred, {10.5, 9.5, 10.5, 11.5, 12.5, 8.5});
    const double sdCentred = std::sqrt(10.0 / 4);
    // Defects are recomputed from the stored statistics with the new deviation, without passing
    // the runs again.
    centred.m_dMaxDeviation = 3 * sdCentred;
    centred.ComputeDefects();
    EXPECT_NEAR(centred.m_dDefects, 0.0026997961, 1e-9);
}

TEST(ComputeValueStatistics, EdgeCasesAndNegativeValues) {
    CLValDescr one;
    one.ResetStatistics();
    one.m_dMaxDeviation = 1;
    ComputeValueStatistics(one, {5, 7});
    EXPECT_EQ(one.m_dStandardDeviation, 0);
    EXPECT_EQ(one.m_dLowerLimit, 7);
    EXPECT_EQ(one.m_dUpperLimit, 7);
    EXPECT_EQ(one.m_dDefects, 0);

    CLValDescr failed;
    failed.ResetStatistics();
    // Both -654321 and -123456 count as missing, and with no usable run the average reads -123456.
    ComputeValueStatistics(failed, {5, -654321, -123456});
    EXPECT_EQ(failed.m_nMissingResults, 2);
    EXPECT_EQ(failed.m_dAverage, -123456.0);

    CLValDescr noNominal;
    noNominal.ResetStatistics();
    // Without a usable nominal, both runs count as missing although they hold numbers.
    ComputeValueStatistics(noNominal, {-654321, 1, 2});
    EXPECT_EQ(noNominal.m_nMissingResults, 2);
    EXPECT_EQ(noNominal.m_dAverage, -123456.0);

    // Identical negative values: the thresholds use magnitudes, so the
    // spread is zero and the average is the nominal.
    CLValDescr negative;
    negative.ResetStatistics();
    // The runs differ by 4e-9, which would give a sample deviation of 4e-9, yet exactly 0 is
    // expected.
    ComputeValueStatistics(negative, {-4, -4 * (1 + 1e-9), -4, -4 * (1 - 1e-9)});
    EXPECT_EQ(negative.m_dStandardDeviation, 0);
    EXPECT_EQ(negative.m_dTolerance, 0);
    EXPECT_EQ(negative.m_dAverage, -4);
    EXPECT_EQ(negative.m_dDefects, -123456.0);  // no max deviation given
}

}  // namespace
