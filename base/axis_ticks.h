#pragma once
// Round tick values for a linear axis: the choice every plot of the package
// makes (the main program's XY plots and the study program's graphs), kept
// free of drawing so that any tool can use it.
//
// The step is 0.5, 1 or 5 times a power of ten. It starts at the smallest
// such value that gives at most length / minGap steps across the range and
// grows (x2, then x5, alternately) until the ticks from `first` (the
// largest multiple of the step at or below the range's low end) to the
// first multiple at or above its high end lie at least minGap apart over
// `length`. Lengths and gaps are in any one unit (pixels, twips).
//
// The choice never fails: an empty, inverted or not finite range is
// widened first (SanitizeAxisRange), a range too narrow for the number's
// resolution is widened about its centre, and the step is never 0.

struct AxisTicks {
    double step = 1.0;   // world distance of neighbouring ticks
    double first = 0.0;  // first tick: a multiple of step at or below the low end
    int count = 1;       // steps from first to the last tick, at least 1
    // 2 when the step is 5 times a power of ten reached by growth, or the
    // start value 0.5 times one (a long tick every second step), else 1.
    int majorEvery = 1;

    double Last() const { return first + count * step; }
    // Tick i (0 to count) as the multiple of the step it stands for, so that
    // no rounding error of repeated additions shows in its text.
    double Tick(int i) const;
};

// Widens an empty, inverted or not finite range into a usable one: both
// ends not finite give 0 to 1, one end not finite gives one unit beside the
// other, an inverted range is swapped, an empty one is widened by 0.5 on
// each side of a zero or a millionth of the value elsewhere.
void SanitizeAxisRange(double& lo, double& hi);

// The ticks for lo to hi over `length` (at least 1) with ticks at least
// `minGap` (at least 1) apart; see above.
AxisTicks ChooseAxisTicks(double lo, double hi, int length, int minGap);
