#pragma once
// The numerical side of tolerance analysis: a polynomial evaluator, the
// standard normal tail and integral (to double precision without a library
// error function), the Gaussian draws and the statistics of one result value
// over the runs.

#include <vector>

class CrtRandom;
struct CLValDescr;

// sum of coefficients[i] x^i for i = 0..degree (degree + 1 coefficients,
// lowest power first), by Horner's rule.
double EvaluatePolynomial(double x, const double* coefficients, int degree);
// Q(x) = 1 - Phi(x) for x >= 0: a Maclaurin series below 0.5, a degree-31
// Taylor expansion about the nearest integer 1..10 up to 10.5, an asymptotic
// series beyond, 0 from 150.5 on. Callers pass x >= 0 (NormalIntegral takes
// care of the sign); below -0.5 the result is 0, and NaN gives NaN.
double NormalTailProbability(double x);
// Phi(x) - 0.5, for every real x.
double NormalIntegral(double x);
// One standard normal number by the polar method from two draws of
// `random` (redrawn while they fall outside the unit circle).
double GaussianRandom(CrtRandom& random);
// The same from the process's generator.
double GaussianRandom();

// Fills the statistics of `value` from the runs' values: runValues[0] is the
// nominal run, the rest the random runs; no-value sentinels count as missing.
// Statistics that cannot be formed keep what they held (the analysis resets
// them to -123456 before its runs). The small-spread thresholds compare
// with the magnitudes of the average and the nominal.
void ComputeValueStatistics(CLValDescr& value, const std::vector<double>& runValues);
