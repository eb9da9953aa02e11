#pragma once
// The circuit results of AC problems: each element's complex voltage (as
// the solver wrote it, pin 0's potential minus pin 1's) and complex current
// (amplitudes), and the value lines the circuit window's tree and tips show
// for them. The windows are the general family's (post/views/
// circuit_result_window.h); only the values and their lines differ.
//
// Lines of a device:
//   kind 0 (resistors, inductors, capacitors): the nominal value;
//   kinds 1 (current) and 2 (voltage): a heading with the RMS value |z| /
//     sqrt 2, and under it the instantaneous value at the display phase
//     (re cos p + im sin p), the real and imaginary parts, the amplitude
//     |z| ("Abs") and the phase angle in degrees ("Phi");
//   kind 5 (impedance Z = V / I, 0 without current): a heading with |Z|,
//     and under it "Phi", "Re" and "Im".
// Every window reads the same numbers through Voltage, Current and
// Impedance.

#include <complex>
#include <memory>
#include <string>

#include "post/circuit_result.h"

namespace ShowSpaceEddy {

class ShowDoc;

class CShowCircuitDoc : public ShowSpace::CShowCircuitDoc {
  public:
    // Images of the detail lines.
    static constexpr int kImageAbs = 15, kImageRe = 16, kImageIm = 17, kImagePhi = 18,
                         kImageInstant = 20;

    explicit CShowCircuitDoc(ShowDoc& owner);

    std::size_t SolvedCount() const override;
    ShowSpace::CircuitElementValue SolvedValue(int index) const override;
    void AddLines(ShowSpace::CCircuitStringSet& set, int device, int kind) const override;

    std::complex<double> Voltage(int index) const { return SolvedValue(index).voltage; }
    std::complex<double> Current(int index) const { return SolvedValue(index).current; }
    // V / I; 0 when the current is 0.
    std::complex<double> Impedance(int index) const;

    // The phase (degrees) the instantaneous values are taken at; 0 at
    // first.
    void SetDisplayPhase(double degrees) { m_dPhase = degrees; }
    double GetDisplayPhase() const { return m_dPhase; }

    // The lines of one complex value: a heading (level 0) and its details
    // (level 1) as described above; `impedance` picks the impedance's
    // lines.
    static void AddComplexLines(ShowSpace::CCircuitStringSet& set, std::complex<double> z,
                                const std::string& caption, const std::string& unit, int image,
                                int data, bool impedance, double phaseDegrees);

  private:
    const ShowDoc& m_harmonic;
    double m_dPhase = 0.0;
};

// Registers the AC circuit results with the results documents (once; later
// calls do nothing). The program calls it at start-up.
void InstallHarmonicCircuitResults();

}  // namespace ShowSpaceEddy
