#pragma once
// What the impedance and inductance wizards take from an AC magnetics
// result, without windows: each conductor's voltage and total current, the
// impedance of chosen conductors in series, and (through the general
// wizards' hooks, post/wizard_values.h) the complex currents, flux
// linkages and time-averaged field energy of the inductance wizard.
//
// Values are phasor amplitudes in SI units, taken by the family's region
// integrals (post/eddy/ac_integrals.h): a planar problem's fluxes and
// energies are over its depth (the problem's depth value), an axisymmetric
// problem's over the volume swept round the axis (2 pi r weighting), its
// fluxes those through the circles about the axis (2 pi r A), its currents
// those through the axial section.
//
// Failures: the AC current-flow family has no coils, and an integration
// that meets an inconsistent mesh or a contour without a closed branch
// fails; every computation then answers false with the reason in `error`.

#include <complex>
#include <string>
#include <vector>

namespace ShowSpace {
class CContour;
struct BlockLabelData;
}  // namespace ShowSpace

namespace ShowSpaceEddy {

class ShowDoc;

// One conductor the impedance wizard offers: an area label whose
// conductivity is not 0.
struct ImpedanceConductor {
    std::string name;
    const ShowSpace::BlockLabelData* label = nullptr;
    // Image of bitmap 1089: 9 a circuit conductor (flag bit 7), 8 a label
    // with a source, 10 otherwise.
    int image = 10;
    // V: the source current density over sigma, times the depth (plane) or
    // 2 pi (axisymmetric, where the source is the density times r). For a
    // block driven by a voltage that is the stored voltage: across the
    // depth (plane), per turn (axisymmetric).
    std::complex<double> U;
    std::complex<double> I;  // A: the label's total current
};

// The conductors of a result in label order; false (with the reason in
// `error`) when they cannot be computed here.
bool BuildImpedanceConductorTable(ShowDoc& doc, std::vector<ImpedanceConductor>& out,
                                  std::string* error = nullptr);

// The impedance of conductors in series: Z = the sum of U / I over those
// whose current is not 0; |Z|, R = Re Z, X = Im Z and the inductance
// X / (2 pi f) (0 when f is 0).
struct ImpedanceValues {
    std::complex<double> Z;
    double modulus = 0.0;
    double resistance = 0.0;
    double reactance = 0.0;
    double inductance = 0.0;
};
ImpedanceValues ComputeImpedance(const std::vector<const ImpedanceConductor*>& chosen,
                                 double frequency);

// The total current of a label's blocks (A); a label whose blocks are each
// a conductor of their own gives the current per conductor.
bool LabelCurrent(ShowDoc& doc, const ShowSpace::BlockLabelData& label, std::complex<double>& out,
                  std::string* error = nullptr);
// The flux linked with one turn spread over a label's blocks: the mean
// potential over their area times the depth (plane), the mean of 2 pi r A
// (axisymmetric) (Wb).
bool LabelFlux(ShowDoc& doc, const ShowSpace::BlockLabelData& label, std::complex<double>& out,
               std::string* error = nullptr);
// The same over the region the contour's closed branches enclose; false
// without a closed branch.
bool ContourRegionFlux(ShowDoc& doc, const ShowSpace::CContour* contour, std::complex<double>& out,
                       std::string* error = nullptr);
// The time-averaged magnetic energy over every solved block:
// 1/4 of the integral of B.H* (J).
bool MeanMagneticEnergy(ShowDoc& doc, double& out, std::string* error = nullptr);

// Installs the AC answers of the general wizards' computations (coil
// list, flux of a list, field energy) for AC magnetics documents; once per
// process, later calls do nothing.
void InstallHarmonicWizardValues();

}  // namespace ShowSpaceEddy
