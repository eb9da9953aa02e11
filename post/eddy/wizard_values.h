#pragma once
// What the impedance and inductance wizards take from an AC magnetics
// result, without windows: each conductor's voltage and total current, the
// impedance of chosen conductors in series, and (through the general
// wizards' hooks, post/wizard_values.h) the complex currents, flux
// linkages and time-averaged field energy of the inductance wizard.
//
// Values are phasor amplitudes in SI units; a planar problem's integrals
// are taken over its depth (the problem's depth value), as the general
// family's are. The field of a triangle is that of the linear potential
// over it: B = (dA/dy, -dA/dx), complex; the current density
// J = J_s - j omega sigma A, J_s the conductor's source current density
// from the results (or the label's source amplitude outside conductors).
//
// Axisymmetric AC results are not handled here: every computation answers
// false with the "not available in this build" text (35467).

#include <complex>
#include <string>
#include <vector>

namespace ShowSpace {
struct BlockLabelData;
}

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
    std::complex<double> U;  // V: the source current density over sigma (per depth)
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

// The total current of a label's blocks (A); `perConductor` divides it by
// the number of conductors of a label whose blocks are each their own.
bool LabelCurrent(ShowDoc& doc, const ShowSpace::BlockLabelData& label, std::complex<double>& out,
                  std::string* error = nullptr);
// The flux linked with one turn spread over a label's blocks: the mean
// potential over their area times the depth (Wb).
bool LabelFlux(ShowDoc& doc, const ShowSpace::BlockLabelData& label, std::complex<double>& out,
               std::string* error = nullptr);
// The time-averaged magnetic energy over every solved block:
// 1/4 of the integral of nu |B|^2 (J).
bool MeanMagneticEnergy(ShowDoc& doc, double& out, std::string* error = nullptr);

// Installs the AC answers of the general wizards' computations (coil
// list, flux of a list, field energy) for AC magnetics documents; once per
// process, later calls do nothing.
void InstallHarmonicWizardValues();

}  // namespace ShowSpaceEddy
