/*
 * Turns the values a result took over a set of runs into an average, a spread, a tolerance and
 * limits, then has the value work out its defect rate. That last step leads back here, since
 * CLValDescr::ComputeDefects takes its probabilities from NormalIntegral, which folds negative
 * arguments onto the tail function. The tail function picks a series by the size of x and sums it
 * with the shared polynomial evaluator.
 */
#include "labeltool/engine/tolerance_statistics.h"

#include <cmath>
#include <cstdint>

#include "base/crt_random.h"
#include "labeltool/engine/common_helpers.h"
#include "labeltool/engine/value_descr.h"

namespace {

// Taylor coefficients of Phi(x) - 1 about n = 1..10, 32 per row.
constexpr double kNormalTailTaylor[10][32] = {
#include "labeltool/engine/normal_tail_table.inc"
};

constexpr double kInvSqrt2Pi = 0.3989422804014327;

}  // namespace

double EvaluatePolynomial(double x, const double* coefficients, int degree) {
    double s = 0;
    for (int i = degree; i >= 0; --i) s = s * x + coefficients[i];
    return s;
}

double NormalTailProbability(double x) {
    if (std::isnan(x)) return x;
    const double shifted = x + 0.5;
    // Tested before the cast, because converting a negative or too large double to an unsigned
    // integer is undefined. Adding 0.5 and truncating rounds x to the nearest integer.
    if (shifted < 0 || shifted >= 151) return 0;
    const auto n = static_cast<std::uint32_t>(shifted);
    if (n >= 11) {
        static constexpr double kAsymptotic[] = {1, -1, 3, -15, 105, -945, 10395, -135135};
        const double phi = std::exp(-x * x / 2) * kInvSqrt2Pi;
        return phi / x * EvaluatePolynomial(1 / (x * x), kAsymptotic, 7);
    }
    // For x = 2.3, n is 2, so row 1 is summed at offset 0.3. The minus sign turns Phi(x) - 1 into
    // Q(x).
    if (n >= 1) return -EvaluatePolynomial(x - n, kNormalTailTaylor[n - 1], 31);
    // c_k = (-1)^k / (sqrt(2 pi) 2^k k! (2k + 1))
    static const auto kMaclaurin = [] {
        struct {
            double c[10];
        } table{};
        double factor = kInvSqrt2Pi;  // (-1)^k / (sqrt(2 pi) 2^k k!)
        for (int k = 0; k < 10; ++k) {
            if (k > 0) factor /= -2.0 * k;
            table.c[k] = factor / (2 * k + 1);
        }
        return table;
    }();
    return 0.5 - x * EvaluatePolynomial(x * x, kMaclaurin.c, 9);
}

double NormalIntegral(double x) {
    return x < 0 ? NormalTailProbability(-x) - 0.5 : 0.5 - NormalTailProbability(x);
}

double GaussianRandom(CrtRandom& random) {
    double u = 0;
    double v = 0;
    double s = 0;
    do {
        u = 2.0 * random.Next() / CrtRandom::kMax - 1;
        v = 2.0 * random.Next() / CrtRandom::kMax - 1;
        s = u * u + v * v;
        // s is never 0: 2 x a draw never equals kMax, so u and v are never 0.
    } while (s >= 1);
    // The matching number from v is dropped, so no state is kept between calls.
    return u * std::sqrt(-2 * std::log(s) / s);
}

double GaussianRandom() { return GaussianRandom(ProcessRandom()); }

void ComputeValueStatistics(CLValDescr& value, const std::vector<double>& runValues) {
    if (runValues.empty()) return;
    const double nominal = runValues[0];
    value.m_dNominal = nominal;
    const int runs = static_cast<int>(runValues.size()) - 1;
    if (IsNoValue(nominal)) {
        value.m_nMissingResults = runs;
        return;
    }
    double sum = 0;
    double maximum = -1.7976931348623157e308;
    double minimum = 1.7976931348623157e308;
    int missing = 0;
    for (int i = 1; i <= runs; ++i) {
        const double v = runValues[static_cast<std::size_t>(i)];
        if (IsNoValue(v)) {
            ++missing;
            continue;
        }
        sum += v;
        maximum = std::max(maximum, v);
        minimum = std::min(minimum, v);
    }
    value.m_nMissingResults = missing;
    const int n = runs - missing;
    // With no usable run, the earlier statistics stay and ComputeDefects is not called.
    if (n < 1) return;
    double average = sum / n;
    double squares = 0;
    for (int i = 1; i <= runs; ++i) {
        const double v = runValues[static_cast<std::size_t>(i)];
        if (!IsNoValue(v)) squares += (v - average) * (v - average);
    }
    double sd = n >= 2 ? std::sqrt(squares / (n - 1)) : 0;
    // The farther end of average +- 3 sd from the nominal: nominal 10, average 10.1 and sd 0.2
    // give max(0.5, 0.7) = 0.7.
    double tolerance = std::max(nominal - (average - 3 * sd), (average + 3 * sd) - nominal);
    if (sd < std::fabs(average) * 1e-6) sd = 0;
    // Differences this small count as rounding noise. With a nominal of 0 the threshold is 0 and
    // nothing is snapped.
    if (tolerance < std::fabs(nominal) * 1e-6) {
        average = nominal;
        tolerance = 0;
    }
    value.m_dAverage = average;
    value.m_dStandardDeviation = sd;
    value.m_dTolerance = tolerance;
    value.m_dMaximum = maximum;
    value.m_dMinimum = minimum;
    if (IsNoValue(sd) || IsNoValue(average)) {
        value.m_dLowerLimit = value.m_dUpperLimit = kNoValue;
    } else {
        value.m_dLowerLimit = average - 3 * sd;
        value.m_dUpperLimit = average + 3 * sd;
    }
    value.ComputeDefects();
}
