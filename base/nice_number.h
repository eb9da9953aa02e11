#pragma once
// Rounding of grid and scale steps to "nice" numbers.

// The number 1, 2 or 5 times a power of ten nearest to x on a logarithmic
// scale; the sign of x is kept and 0 gives 0. The thresholds between the
// factors are the geometric means √2, √10 and √50, so 0.0013 -> 0.001,
// 0.0015 -> 0.002, 3.2 -> 5, 7.5 -> 10 and -30 -> -20. Non-finite values are
// returned unchanged.
double RoundToNiceNumber(double x);
