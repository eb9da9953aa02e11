/*
 * Computes the Fourier coefficients of a curve made of straight pieces over 0 to 2 pi, using exact
 * integrals for each piece instead of numeric sampling. AnalyseHarmonics copies the usable pieces,
 * completes a half period by symmetry, fits a line to each piece and sums the integrals into the
 * harmonic records. Part and Symmetry must be set before it runs, for instance by LoadSettings.
 * The text methods read the shown amplitude and phase, which have numerical noise removed, while
 * the raw values stay in the records.
 */
#include "addins/spectrel/harmonic_analysis.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "addins/spectrel/format_value.h"
#include "addins/spectrel/spectrel_texts.h"

namespace {
constexpr double kSpectrelPi = 3.141592653589793;
}

void LinearSegment::Set(double x0, double y0, double x1, double y1) {
    X0 = x0;
    Y0 = y0;
    X1 = x1;
    Y1 = y1;
}

// Must run again after the end points change, since the square, cosine and sine integrals read
// Slope. Needs X0 and X1 to differ.
void LinearSegment::ComputeLine() {
    Slope = (Y1 - Y0) / (X1 - X0);
    Intercept = Y0 - Slope * X0;
}

// The trapezoid rule, exact for a straight piece; it uses the end points alone and does not need
// ComputeLine.
double LinearSegment::Area() const { return (Y0 + Y1) * (X1 - X0) / 2; }

// Integral of (k x + c) squared, expanded term by term, so it needs both Slope and Intercept.
double LinearSegment::SquareIntegral() const {
    const double k = Slope, c = Intercept;
    return c * c * (X1 - X0) + c * k * (X1 * X1 - X0 * X0) +
           k * k * (X1 * X1 * X1 - X0 * X0 * X0) / 3;
}

// Integration by parts of the line times cos(n x): the end values give the first term and the
// constant slope the second. n must not be 0, which is why the mean is handled separately.
double LinearSegment::CosIntegral(int n) const {
    const double m = n;
    return (Y1 * std::sin(m * X1) - Y0 * std::sin(m * X0)) / m +
           Slope * (std::cos(m * X1) - std::cos(m * X0)) / (m * m);
}

double LinearSegment::SinIntegral(int n) const {
    const double m = n;
    return Slope * (std::sin(m * X1) - std::sin(m * X0)) / (m * m) -
           (Y1 * std::cos(m * X1) - Y0 * std::cos(m * X0)) / m;
}

void LinearSegment::Negate() {
    Y0 = -Y0;
    Y1 = -Y1;
}

// Reflects the piece about x = c. Swapping the ends first keeps X0 below X1: about pi, a piece
// from 1 to 2 becomes 4.283 to 5.283.
void LinearSegment::Mirror(double c) {
    std::swap(X0, X1);
    std::swap(Y0, Y1);
    X0 = 2 * c - X0;
    X1 = 2 * c - X1;
}

std::string HarmonicRecord::AmplitudeText() const { return FormatAmplitude(ShownAmplitude); }

std::string HarmonicRecord::PhaseText() const {
    char text[64];
    // The left-aligned format pads short numbers with blanks on the right, which the loop below
    // strips.
    std::snprintf(text, sizeof text, "%-6.1f", ShownPhase);
    std::string out = text;
    while (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
}

std::string HarmonicRecord::TableLine(int n) const {
    return std::to_string(n) + "\t" + AmplitudeText() + "\t" + PhaseText() + "\r\n";
}

std::string HarmonicRecord::ToolTipText(int n) const {
    return FormatSpectrelText(kSpectrelTextHarmonicInfo,
                              {std::to_string(n), AmplitudeText(), PhaseText()});
}

bool HarmonicAnalysis::AnalyseHarmonics(const std::vector<LinearSegment>& samples) {
    Segments.clear();
    // Pieces of zero width are left out because ComputeLine divides by the width.
    for (const LinearSegment& s : samples)
        if (s.X1 != s.X0 && std::isfinite(s.X0) && std::isfinite(s.X1)) Segments.push_back(s);
    if (Part > 1) {
        const std::size_t m = Segments.size();
        for (LinearSegment& s : Segments) {
            s.X0 /= Part;
            s.X1 /= Part;
        }
        Segments.resize(2 * m);
        // Symmetry works as two bits: 1 repeats the half with opposite sign, 2 mirrors it about
        // pi, and 3 does both.
        const bool negate = (Symmetry & 1) != 0, mirror = (Symmetry & 2) != 0;
        for (std::size_t i = 0; i < m; ++i) {
            LinearSegment s = Segments[i];
            // Mirrored pieces are stored back to front so that positions keep rising: with m = 3,
            // piece 0 goes to place 5 and piece 2 to place 3.
            const std::size_t place = mirror ? 2 * m - 1 - i : m + i;
            if (negate) s.Negate();
            if (mirror) {
                s.Mirror(kSpectrelPi);
            } else {
                s.X0 += kSpectrelPi;
                s.X1 += kSpectrelPi;
            }
            Segments[place] = s;
        }
    }
    Harmonics.assign(kRecords, HarmonicRecord{});
    MaxAmplitude = 0;
    SquareIntegral = 0;
    double area = 0;
    // Slopes are computed only now, after scaling and mirroring have settled the end points.
    for (LinearSegment& s : Segments) {
        s.ComputeLine();
        SquareIntegral += s.SquareIntegral();
        area += s.Area();
    }
    SquareIntegral /= kSpectrelPi;
    area /= kSpectrelPi;
    // Record 0 keeps its sign, unlike the other amplitudes, and takes no part in MaxAmplitude, as
    // the loop below starts at 1.
    Harmonics[0].Sin = area;
    Harmonics[0].Amplitude = area;
    for (int n = 1; n < kRecords; ++n) {
        double c = 0, s = 0;
        for (const LinearSegment& seg : Segments) {
            c += seg.CosIntegral(n);
            s += seg.SinIntegral(n);
        }
        HarmonicRecord& h = Harmonics[static_cast<std::size_t>(n)];
        h.Cos = c / kSpectrelPi;
        h.Sin = s / kSpectrelPi;
        h.Amplitude = std::sqrt(h.Cos * h.Cos + h.Sin * h.Sin);
        // The cosine part comes first because the phase belongs to A sin(n x + phase): a pure sine
        // gives 0 degrees and a pure cosine 90.
        h.Phase = std::atan2(h.Cos, h.Sin) / kSpectrelPi * 180;
        if (h.Amplitude > MaxAmplitude) MaxAmplitude = h.Amplitude;
    }
    // Relative to the size of the curve: a pure sine of amplitude 2 has a SquareIntegral of 4, so
    // amplitudes under 0.00002 are shown as 0.
    ZeroThreshold = std::sqrt(SquareIntegral) * 1e-5;
    for (HarmonicRecord& h : Harmonics) {
        h.ShownAmplitude = h.Amplitude;
        h.ShownPhase = h.Phase;
        // The magnitude: a negative mean is a value like any other.
        if (std::fabs(h.Amplitude) < ZeroThreshold) {
            h.ShownAmplitude = 0;
            h.ShownPhase = 0;
        }
        // Phases this close to 0 or -180 differ from them only by noise: -0.001 would print as
        // -0.0, and -179.999 is shown as 180.
        if (std::fabs(h.Phase) < 0.0018) h.ShownPhase = 0;
        if (h.Phase + 180 < 0.0018) h.ShownPhase = 180;
    }
    return true;
}

void HarmonicAnalysis::LoadSettings(SpectrelSettingsStore& store) {
    // Stored numbers are forced into range, so a stored Part of 7 becomes 2 and NumHarmonics
    // cannot go past the last record.
    Part = std::clamp(store.ReadInt("Contour", "Part", 1), 1, 2);
    Symmetry = std::clamp(store.ReadInt("Contour", "Symm1", 1), 1, 3);
    NumHarmonics = std::clamp(store.ReadInt("Approx", "NumHarmonics", 5), 1, kRecords - 1);
}

void HarmonicAnalysis::SaveSettings(SpectrelSettingsStore& store) const {
    store.WriteInt("Contour", "Part", Part);
    store.WriteInt("Contour", "Symm1", Symmetry);
    store.WriteInt("Approx", "NumHarmonics", NumHarmonics);
}

// Lists all records, starting with record 0, and does not stop at NumHarmonics.
std::string HarmonicAnalysis::TableText() const {
    std::string text;
    for (std::size_t n = 0; n < Harmonics.size(); ++n)
        text += Harmonics[n].TableLine(static_cast<int>(n));
    return text;
}

std::string PeriodCaption(int part, int symmetry) {
    switch (part) {
        case 2: {
            std::string text = SpectrelText(kSpectrelTextHalfPeriod);
            // Symmetry 1 to 3 picks one of three texts by offset from kSpectrelTextAxisX, so their
            // ids must stay consecutive; other values leave the caption without a bracket.
            if (symmetry >= 1 && symmetry <= 3)
                text += std::string(" (") +
                        SpectrelText(kSpectrelTextAxisX + static_cast<unsigned>(symmetry) - 1) +
                        ")";
            return text;
        }
        case 4:
            return SpectrelText(kSpectrelTextQuarterPeriod);
        default:
            return SpectrelText(kSpectrelTextWholePeriod);
    }
}
