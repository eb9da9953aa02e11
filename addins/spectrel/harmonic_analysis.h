#pragma once
// The exact Fourier series of a piecewise-linear function over one period
// of 2 pi: the values along a contour, sampled as straight pieces, whose
// positions are scaled so that the whole contour spans 0 to 2 pi. The
// contour may also be half of the period, the other half following by a
// symmetry. Headless: the dialogs and plots read what it holds.

#include <string>
#include <vector>

#include "addins/spectrel/quantity_catalogue.h"

// One straight piece: value Y0 at X0 to Y1 at X1 (X1 > X0, radians).
struct LinearSegment {
    double X0 = 0, Y0 = 0, X1 = 0, Y1 = 0;
    double Slope = 0, Intercept = 0;  // filled by ComputeLine

    void Set(double x0, double y0, double x1, double y1);
    void ComputeLine();
    double Area() const;
    // Integrals over the piece of f^2, f cos(n x) and f sin(n x), exact for
    // the straight line f = Slope x + Intercept (after ComputeLine).
    double SquareIntegral() const;
    double CosIntegral(int n) const;
    double SinIntegral(int n) const;
    void Negate();
    // Mirrored about position c, again running from left to right.
    void Mirror(double c);
};

// Harmonic n: Amplitude sin(n x + Phase). Record 0 holds (1/pi) times the
// integral of f in Sin and Amplitude: twice the mean value.
struct HarmonicRecord {
    double Cos = 0, Sin = 0, Amplitude = 0;
    double Phase = 0;  // degrees, -180 to 180
    double ShownAmplitude = 0, ShownPhase = 0;

    std::string AmplitudeText() const;
    // "%-6.1f" of the shown phase without trailing blanks.
    std::string PhaseText() const;
    // "n\tamplitude\tphase\r\n".
    std::string TableLine(int n) const;
    // "Harmonic n:   Amplitude: a   Phase: p°".
    std::string ToolTipText(int n) const;
};

// Where the analysis keeps its settings between runs (the add-in's
// settings file in the program, a map in tests).
class SpectrelSettingsStore {
  public:
    virtual ~SpectrelSettingsStore() = default;
    virtual int ReadInt(const char* section, const char* key, int defaultValue) = 0;
    virtual void WriteInt(const char* section, const char* key, int value) = 0;
};

class HarmonicAnalysis {
  public:
    static constexpr int kRecords = 101;  // the constant term and harmonics 1-100

    double SquareIntegral = 0;              // (1/pi) integral of f^2 over the period
    double MaxAmplitude = 0;                // largest amplitude of harmonics 1-100
    double ZeroThreshold = 0;               // 1e-5 sqrt(SquareIntegral)
    std::vector<LinearSegment> Segments;    // the analysed copy, extended by symmetry
    std::vector<HarmonicRecord> Harmonics;  // kRecords after an analysis
    QuantitySelection Selection;
    int Part = 1;          // 1 whole period, 2 half period
    int Symmetry = 1;      // bit 1 negate, bit 2 mirror (else move by pi)
    int NumHarmonics = 5;  // harmonics of the approximation plot

    // Recomputes everything from `samples` (positions scaled to 0-2 pi) and
    // Part and Symmetry. Pieces of no length are left out: they add nothing
    // to any integral and have no slope.
    bool AnalyseHarmonics(const std::vector<LinearSegment>& samples);

    // The settings, read clamped to their ranges (part 1-2, symmetry 1-3,
    // harmonics 1-100), so a damaged file never reaches the analysis.
    void LoadSettings(SpectrelSettingsStore& store);
    void SaveSettings(SpectrelSettingsStore& store) const;

    // The table lines of every record from 0 on.
    std::string TableText() const;
};

// The text beside "Contour corresponds to:": "Whole period", "Half period
// (Symmetry to the axis Y)", "Quarter period".
std::string PeriodCaption(int part, int symmetry);
