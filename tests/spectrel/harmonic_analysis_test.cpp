/*
 * Feeds straight pieces with known Fourier series to HarmonicAnalysis and compares its records,
 * settings and texts with values worked out by hand. Several tests are tables whose rows each get
 * a fresh analysis, so no row sees the state left by another. Part and Symmetry are set before
 * AnalyseHarmonics because they decide how the pieces are laid over the period; records and shown
 * values are read after it. CheckAnalysisInvariants adds the rules that hold whatever the input
 * is. The last tests cover the text helpers, which need no analysis.
 */
#include "addins/spectrel/harmonic_analysis.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "addins/spectrel/format_value.h"

namespace {

constexpr double kAnalysisPi = 3.141592653589793;

// Straight pieces through f at `pieces` equal steps over [from, to].
std::vector<LinearSegment> SampledPieces(const std::function<double(double)>& f, double from,
                                         double to, int pieces) {
    std::vector<LinearSegment> out;
    for (int i = 0; i < pieces; ++i) {
        // The end of piece i and the start of piece i + 1 come from the same expression, so
        // neighbours share their corner without a gap. With 36 pieces over 0 to 2 pi, piece 9
        // starts at 2 pi * 9 / 36 = pi / 2.
        const double a = from + (to - from) * i / pieces, b = from + (to - from) * (i + 1) / pieces;
        LinearSegment s;
        s.Set(a, f(a), b, f(b));
        out.push_back(s);
    }
    return out;
}

LinearSegment Piece(double x0, double y0, double x1, double y1) {
    LinearSegment s;
    s.Set(x0, y0, x1, y1);
    return s;
}

// Invariants every analysis keeps: 101 records, amplitudes from the
// coefficients, the largest amplitude of harmonics 1-100, the threshold
// from the square integral, and Parseval's bound (the squares of the
// coefficients never exceed the square integral).
void CheckAnalysisInvariants(const HarmonicAnalysis& a) {
    // ASSERT_EQ returns at once on failure, which requires a void function, and so keeps the next
    // line from reading Harmonics[0] of an empty vector.
    ASSERT_EQ(a.Harmonics.size(), 101u);
    // Record 0 holds twice the mean, so its square enters the sum halved: a constant -3 gives
    // record 0 = -6 and 36 / 2 = 18, which is twice the mean square 9. It is left out of the loop
    // because its amplitude carries a sign and is no hypot of two coefficients.
    double largest = 0, parseval = a.Harmonics[0].Amplitude * a.Harmonics[0].Amplitude / 2;
    for (std::size_t n = 1; n < a.Harmonics.size(); ++n) {
        const HarmonicRecord& h = a.Harmonics[n];
        EXPECT_NEAR(h.Amplitude, std::hypot(h.Cos, h.Sin), 1e-12);
        // std::max(largest, NaN) returns largest, so the maximum alone would hide a NaN amplitude.
        EXPECT_FALSE(std::isnan(h.Amplitude));
        largest = std::max(largest, h.Amplitude);
        parseval += h.Amplitude * h.Amplitude;
    }
    EXPECT_DOUBLE_EQ(a.MaxAmplitude, largest);
    EXPECT_NEAR(a.ZeroThreshold, 1e-5 * std::sqrt(a.SquareIntegral), 1e-15);
    // The sum stops at harmonic 100, hence a bound and not an equality. The relative slack covers
    // rounding; the absolute 1e-12 leaves room when the square integral is 0, as with no samples.
    EXPECT_LE(parseval, a.SquareIntegral * (1 + 1e-9) + 1e-12);
}

TEST(HarmonicAnalysis, SeriesOfPiecewiseLinearFunctions) {
    // Joining samples of a sine by chords of width h scales its harmonic by sinc^2(h / 2). Here h
    // = 2 pi / 36, so the factor is sinc^2(pi / 36), about 0.99746. The half-period rows use 18
    // pieces on half the period, which is the same h.
    const double sincSquared = std::pow(std::sin(kAnalysisPi / 36) / (kAnalysisPi / 36), 2);
    struct Row {
        const char* name;
        // Runs over 0 to 2 pi even where part is 2; the analysis then squeezes it into 0 to pi.
        // That is why the half-period rows sample sin(t / 2), which becomes sin x after the
        // squeeze.
        std::vector<LinearSegment> samples;
        int part, symmetry;
        std::map<int, double> amplitude;  // expected amplitudes of records
        // Degrees, with a sine at 0 and a cosine at 90. The ramp's series is 1/2 minus sines,
        // hence 180; |sin| is a constant minus cosines, hence -90.
        std::map<int, double> shownPhase;
        double tolerance;
        // Twice the mean square over the period: the ramp from 0 to 1 has mean square 1/3 and so
        // 2/3 here, the square wave has 1 and so 2.
        double squareIntegral;  // < 0: not checked
        // Chords also create harmonics at 36 k - 1 and 36 k + 1. The largest is the 35th with
        // sincSquared / 35^2, about 8.14e-4, just under the limit of 8.2e-4 in the rows. A
        // negative value switches the check off.
        double otherBelow;      // amplitudes of records not listed stay below
    };
    // The three half-sine rows share their samples and differ in the symmetry. Symmetries 1 and 3
    // both complete the arch to a full sine, while 2 repeats it as |sin|, whose record 0 would be
    // 4 / pi = 1.2732 for the exact curve and is 1.2700 for its chords. The row with a piece of no
    // length expects the square wave's results, so the drop from 5 to -5 at pi must add nothing.
    // No samples at all still count as success, with zero records.
    const Row rows[] = {
        {"|x - pi| as two pieces",
         {Piece(0, kAnalysisPi, kAnalysisPi, 0),
          Piece(kAnalysisPi, 0, 2 * kAnalysisPi, kAnalysisPi)},
         1,
         1,
         {{0, kAnalysisPi},
          {1, 4 / kAnalysisPi},
          {3, 4 / (9 * kAnalysisPi)},
          {2, 0},
          {4, 0},
          {100, 0}},
         {{1, 90}, {3, 90}, {2, 0}},
         1e-7,
         2 * kAnalysisPi * kAnalysisPi / 3,
         -1},
        {"one piece rising from 0 to 1",
         {Piece(0, 0, 2 * kAnalysisPi, 1)},
         1,
         1,
         {{0, 1}, {1, 1 / kAnalysisPi}, {2, 1 / (2 * kAnalysisPi)}, {7, 1 / (7 * kAnalysisPi)}},
         {{1, 180}, {2, 180}, {7, 180}},
         1e-9,
         2.0 / 3,
         -1},
        {"square wave",
         {Piece(0, 1, kAnalysisPi, 1), Piece(kAnalysisPi, -1, 2 * kAnalysisPi, -1)},
         1,
         1,
         {{0, 0},
          {1, 4 / kAnalysisPi},
          {2, 0},
          {3, 4 / (3 * kAnalysisPi)},
          {4, 0},
          {99, 4 / (99 * kAnalysisPi)}},
         {{1, 0}, {3, 0}},
         1e-9,
         2,
         -1},
        {"sin x in 36 pieces",
         SampledPieces([](double x) { return std::sin(x); }, 0, 2 * kAnalysisPi, 36),
         1,
         1,
         {{1, sincSquared}},
         {{1, 0}},
         5e-8,
         -1,
         8.2e-4},
        {"half of sin, symmetry to the axis X",
         SampledPieces([](double t) { return std::sin(t / 2); }, 0, 2 * kAnalysisPi, 18),
         2,
         1,
         {{1, sincSquared}, {2, 0}},
         {{1, 0}},
         5e-8,
         -1,
         8.2e-4},
        {"half of sin, symmetry to the point O",
         SampledPieces([](double t) { return std::sin(t / 2); }, 0, 2 * kAnalysisPi, 18),
         2,
         3,
         {{1, sincSquared}, {2, 0}},
         {{1, 0}},
         5e-8,
         -1,
         8.2e-4},
        {"half of sin, symmetry to the axis Y gives |sin|",
         SampledPieces([](double t) { return std::sin(t / 2); }, 0, 2 * kAnalysisPi, 18),
         2,
         2,
         {{0, 1.2700058}, {1, 0}, {2, 0.4233419}, {3, 0}},
         {{2, -90}},
         5e-7,
         -1,
         -1},
        {"nothing sampled", {}, 1, 1, {{0, 0}, {1, 0}, {100, 0}}, {{1, 0}}, 0, 0, -1},
        {"a piece of no length is left out",
         {Piece(0, 1, kAnalysisPi, 1), Piece(kAnalysisPi, 5, kAnalysisPi, -5),
          Piece(kAnalysisPi, -1, 2 * kAnalysisPi, -1)},
         1,
         1,
         {{1, 4 / kAnalysisPi}, {2, 0}},
         {{1, 0}},
         1e-9,
         2,
         -1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        HarmonicAnalysis a;
        a.Part = row.part;
        a.Symmetry = row.symmetry;
        ASSERT_TRUE(a.AnalyseHarmonics(row.samples));
        CheckAnalysisInvariants(a);
        for (const auto& [n, value] : row.amplitude) {
            SCOPED_TRACE("record " + std::to_string(n));
            EXPECT_NEAR(a.Harmonics[static_cast<std::size_t>(n)].Amplitude, value, row.tolerance);
        }
        for (const auto& [n, phase] : row.shownPhase) {
            SCOPED_TRACE("phase of record " + std::to_string(n));
            EXPECT_NEAR(a.Harmonics[static_cast<std::size_t>(n)].ShownPhase, phase, 1e-6);
        }
        if (row.squareIntegral >= 0) EXPECT_NEAR(a.SquareIntegral, row.squareIntegral, 1e-9);
        if (row.otherBelow > 0) {
            // Starts after the constant and the fundamental, so record 0 is not held to the limit.
            for (std::size_t n = 2; n < a.Harmonics.size(); ++n)
                if (!row.amplitude.count(static_cast<int>(n)))
                    EXPECT_LT(a.Harmonics[n].Amplitude, row.otherBelow) << n;
        }
    }
}

TEST(HarmonicAnalysis, HalfPeriodExtensionKeepsThePiecesInOrder) {
    // 0 -> 1 on the half period: the extension of each symmetry, piece by piece.
    struct Row {
        const char* name;
        int symmetry;
        // The piece expected on pi to 2 pi after the ramp has been squeezed to (0, 0) - (pi, 1).
        // Symmetry 1 asks for f(x + pi) = -f(x), 2 for f(2 pi - x) = f(x), 3 for f(2 pi - x) =
        // -f(x). Mirroring swaps the ends, so that X still rises: with symmetry 3 the piece starts
        // at -1 and climbs to 0.
        LinearSegment second;
    } rows[] = {
        {"move and negate", 1, Piece(kAnalysisPi, 0, 2 * kAnalysisPi, -1)},
        {"mirror", 2, Piece(kAnalysisPi, 1, 2 * kAnalysisPi, 0)},
        {"mirror and negate", 3, Piece(kAnalysisPi, -1, 2 * kAnalysisPi, 0)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        HarmonicAnalysis a;
        a.Part = 2;
        a.Symmetry = row.symmetry;
        a.AnalyseHarmonics({Piece(0, 0, 2 * kAnalysisPi, 1)});
        ASSERT_EQ(a.Segments.size(), 2u);
        EXPECT_DOUBLE_EQ(a.Segments[0].X1, kAnalysisPi);
        EXPECT_DOUBLE_EQ(a.Segments[1].X0, row.second.X0);
        EXPECT_DOUBLE_EQ(a.Segments[1].Y0, row.second.Y0);
        EXPECT_DOUBLE_EQ(a.Segments[1].X1, row.second.X1);
        EXPECT_DOUBLE_EQ(a.Segments[1].Y1, row.second.Y1);
    }
}

TEST(HarmonicAnalysis, ShownValuesFollowTheThresholdAndThePhaseSnapping) {
    // A negative constant: record 0 is -2 v and shows as such (its size
    // counts, not its sign); every other amplitude is a rounding residue.
    HarmonicAnalysis a;
    a.AnalyseHarmonics({Piece(0, -3, 2 * kAnalysisPi, -3)});
    EXPECT_NEAR(a.Harmonics[0].Amplitude, -6, 1e-12);
    EXPECT_NEAR(a.Harmonics[0].ShownAmplitude, -6, 1e-12);
    for (std::size_t n = 1; n < a.Harmonics.size(); ++n) {
        // Exact zeros, unlike the near comparisons above: the threshold is 1e-5 * sqrt(18), about
        // 4.2e-5, and anything below it is shown as 0. The phase goes to 0 with it, since the
        // angle of a rounding residue means nothing.
        EXPECT_EQ(a.Harmonics[n].ShownAmplitude, 0) << n;
        EXPECT_EQ(a.Harmonics[n].ShownPhase, 0) << n;
    }
}

TEST(HarmonicAnalysis, SettingsAreClampedToTheirRanges) {
    // Keeps settings in memory under "section/key". A missing key gives the caller's default,
    // which is how the first row gets at the defaults.
    struct MapStore : SpectrelSettingsStore {
        std::map<std::string, int> values;
        int ReadInt(const char* s, const char* k, int d) override {
            auto it = values.find(std::string(s) + "/" + k);
            return it == values.end() ? d : it->second;
        }
        void WriteInt(const char* s, const char* k, int v) override {
            values[std::string(s) + "/" + k] = v;
        }
    };
    struct Row {
        const char* name;
        std::map<std::string, int> stored;
        // Values after clamping to 1-2, 1-3 and 1-100: a stored part of 4 becomes 2, a symmetry of
        // -1 becomes 1.
        int part, symmetry, harmonics;
    } rows[] = {
        {"no file: the defaults", {}, 1, 1, 5},
        {"in range",
         {{"Contour/Part", 2}, {"Contour/Symm1", 3}, {"Approx/NumHarmonics", 100}},
         2,
         3,
         100},
        {"above",
         {{"Contour/Part", 4}, {"Contour/Symm1", 7}, {"Approx/NumHarmonics", 500}},
         2,
         3,
         100},
        {"below",
         {{"Contour/Part", 0}, {"Contour/Symm1", -1}, {"Approx/NumHarmonics", 0}},
         1,
         1,
         1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        MapStore store;
        store.values = row.stored;
        HarmonicAnalysis a;
        a.LoadSettings(store);
        EXPECT_EQ(a.Part, row.part);
        EXPECT_EQ(a.Symmetry, row.symmetry);
        EXPECT_EQ(a.NumHarmonics, row.harmonics);
        // Starts empty, and the whole map is compared, so a key that SaveSettings leaves out or
        // adds fails the test. What is written back is the clamped value, not the stored one.
        MapStore saved;
        a.SaveSettings(saved);
        EXPECT_EQ(saved.values,
                  (std::map<std::string, int>{{"Contour/Part", row.part},
                                              {"Contour/Symm1", row.symmetry},
                                              {"Approx/NumHarmonics", row.harmonics}}));
    }
}

TEST(HarmonicAnalysis, TableTextHasOneLinePerRecord) {
    HarmonicAnalysis a;
    a.AnalyseHarmonics({Piece(0, kAnalysisPi, kAnalysisPi, 0),
                        Piece(kAnalysisPi, 0, 2 * kAnalysisPi, kAnalysisPi)});
    const std::string text = a.TableText();
    std::size_t lines = 0;
    for (std::size_t at = 0; (at = text.find("\r\n", at)) != std::string::npos; at += 2) ++lines;
    EXPECT_EQ(lines, 101u);
    // The first line takes 14 characters including its line end, so 18 also reach into the second
    // line and show that record 1 follows directly.
    EXPECT_EQ(text.substr(0, 18), "0\t3.1416\t0.0\r\n1\t1.");
    EXPECT_EQ(a.Harmonics[1].TableLine(1), "1\t1.2732\t90.0\r\n");
    // The even harmonics of |x - pi| vanish; whatever rounding leaves falls below the threshold
    // and prints as a bare 0.
    EXPECT_EQ(a.Harmonics[2].TableLine(2), "2\t0\t0.0\r\n");
    EXPECT_EQ(a.Harmonics[1].ToolTipText(1),
              "Harmonic 1:   Amplitude: 1.2732   Phase: 90.0\xC2\xB0");
}

// One decimal, rounded. -179.96 becomes -180.0 and is not turned into 180.0.
TEST(HarmonicRecord, PhaseTextDropsTrailingBlanks) {
    struct Row {
        double phase;
        const char* text;
    } rows[] = {{0, "0.0"}, {-45.26, "-45.3"}, {180, "180.0"}, {-179.96, "-180.0"}, {5.04, "5.0"}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        HarmonicRecord h;
        h.ShownPhase = row.phase;
        EXPECT_EQ(h.PhaseText(), row.text);
    }
}

// The width's size limits the length; a positive one also pads on the left. The digits are
// significant ones, and a negative count keeps trailing zeros. In the notes on the rows, d is the
// exponent for a mantissa from 0.1 up to 1, so 0.0001 = 0.1e-3 has d = -3. Digits give way to the
// width: 1.2346e-20 needs ten characters, so width 9 leaves 1.235e-20, and a minus sign costs one
// digit more. When even one digit does not fit, asterisks fill the field.
TEST(FormatValue, WidthsDigitsAndForms) {
    struct Row {
        double value;
        int width, digits;
        const char* text;
    } rows[] = {
        {0, -10, 5, "0"},
        {1.5, -10, 5, "1.5"},
        {123456.7, -10, 5, "123460"},
        {0.001, -10, 5, "0.001"},
        {0.000012345, -10, 5, "1.2345e-5"},
        {1e-6, -10, 5, "1.e-6"},
        {123456789, -10, 5, "1.2346e+8"},
        {-2.5, -10, 5, "-2.5"},
        {12345678, -10, 5, "12346000"},
        {0.0001, -10, 5, "0.0001"},    // d = -3, still plain
        {0.00001, -10, 5, "0.00001"},  // d = -4: the last plain position
        {0.000001, -10, 5, "1.e-6"},   // d = -5: the exponent form
        {1.5, 8, 5, "     1.5"},       // a positive width fills on the left
        {-1.5, 8, 5, "    -1.5"},
        {1.5, -10, -4, "1.500"},  // trailing zeros kept
        {3.14159, -7, 5, "3.1416"},
        {1e300, -7, 5, "1.e+300"},
        {1e300, -6, 5, "******"},
        {1.23456e-20, -9, 5, "1.235e-20"},
        {-1.23456e-20, -9, 5, "-1.23e-20"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(FormatValue(row.value, row.width, row.digits), row.text);
        EXPECT_LE(FormatValue(row.value, row.width, row.digits).size(),
                  static_cast<std::size_t>(std::abs(row.width)));
    }
}

// The expected names lose four characters where the fourth from the end is a dot. "a.b.c"
// therefore ends as "a", while "a.bc" has its dot third from the end and stays whole. The symmetry
// shows in the caption for a half period and not for the other parts tested.
TEST(FormatValue, StripExtensionAndPeriodCaption) {
    EXPECT_EQ(StripExtension("Magnet.pbm"), "Magnet");
    EXPECT_EQ(StripExtension("Magnet"), "Magnet");
    EXPECT_EQ(StripExtension("a.bc"), "a.bc");
    EXPECT_EQ(StripExtension(".pbm"), "");
    EXPECT_EQ(StripExtension("a.b.c"), "a");
    EXPECT_EQ(PeriodCaption(1, 3), "Whole period");
    EXPECT_EQ(PeriodCaption(2, 2), "Half period (Symmetry to the axis Y)");
    EXPECT_EQ(PeriodCaption(2, 1), "Half period (Symmetry to the axis X)");
    EXPECT_EQ(PeriodCaption(4, 1), "Quarter period");
}

}  // namespace
