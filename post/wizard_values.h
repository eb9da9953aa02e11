#pragma once
// What the capacitance and inductance wizards compute from a results
// document, without windows: the labels they offer (electrodes with their
// potentials and given charges; coil parts with their currents), the
// integrals they take (the displacement flux through the contour, the field
// energy, the flux linked with one turn in a region) and the formulas that
// turn them into a capacitance or an inductance.
//
// Every call into the scalar post core (label data, integration, scaling)
// is made here, so the family a document belongs to is reached in one place.
//
// Units: SI throughout. Potentials in V, charges in C, energies in J,
// currents in A, fluxes in Wb; a planar problem's charge, energy and flux
// are per its depth (the problem's depth value), as the integrals give them.
// Values are taken at the document's current time layer (0 without layers).
//
// Failures: an integration that meets an inconsistent mesh reports its
// message in `error` (when given) and the value is 0; nothing is shown here.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace ShowSpace {

class CContour;
class ShowDoc;
struct BlockLabelData;

// ---------------------------------------------------------------------------
// Capacitance.

// One label the capacitance wizard offers: an edge label of fixed potential
// (without a surface charge) or of a floating conductor, or a vertex label
// of fixed potential or with a point charge; or the contour entry (no
// label), whose charge is the displacement flux through the contour.
struct ElectrodeCandidate {
    static constexpr std::int16_t kVertexLabel = 0x0004;
    enum class Kind { Edge, Vertex, Contour };

    Kind kind = Kind::Edge;
    std::int16_t flags = 0;
    std::string name;
    // Image of bitmap 1088: edge fixed potential not 0 -> 6, fixed 0 V -> 7,
    // floating with charge -> 8, floating without -> 9; vertex fixed
    // potential not 0 -> 14, 0 V -> 15, a point charge -> 13, otherwise 16;
    // the contour entry 11.
    int image = 4;
    double potential = 0.0;  // V
    double charge = 0.0;     // C (a given charge; the contour entry's flux of D)
};

// The electrodes of an electrostatic result, in label order: the edge
// labels first, then the vertex labels whose node does not lie on a listed
// edge. An edge's potential is the value at its nodes (the last edge of the
// label read); its charge is what the label data give (a floating
// conductor's, none for a fixed potential). Empty when there is none.
std::vector<ElectrodeCandidate> BuildElectrodeList(ShowDoc& doc);

// The contour entry: the displacement flux through the contour (line
// integral of the normal component of D, C; per depth in planar problems).
// Name and image are the caller's.
ElectrodeCandidate ContourChargeCandidate(ShowDoc& doc, const CContour& contour,
                                          std::string* error = nullptr);

// The voltage between the chosen electrodes: the highest potential minus
// the lowest; one electrode stands against 0 V (its |potential|); none: 0.
double ElectrodeVoltage(const std::vector<double>& potentials);

// The energy of the electrostatic field over every solved block (J; per
// depth in planar problems).
double ElectricFieldEnergy(ShowDoc& doc, std::string* error = nullptr);

// The two capacitances of a voltage U, a charge Q and an energy W:
// byCharge = Q / U (0 when U is 0); byEnergy = 2 W / U^2 when W and U are
// not 0, Q^2 / (2 W) when U is 0 and W and Q are not, 0 when W is 0 or U
// and Q are both 0.
struct Capacitances {
    double byCharge = 0.0;
    double byEnergy = 0.0;
};
Capacitances ComputeCapacitances(double U, double Q, double W);

// ---------------------------------------------------------------------------
// Inductance.

// One part a coil may be made of: a block label (its blocks), an edge label
// with a surface current, a vertex label with a line current, the region of
// the contour, or the symmetry mark (a return conductor that is the mirror
// image of the forward one).
struct CoilCandidate {
    static constexpr std::int16_t kBlockLabel = 0x0001;
    static constexpr std::int16_t kEdgeLabel = 0x0002;
    static constexpr std::int16_t kVertexLabel = 0x0004;
    // A block label whose blocks are each a conductor of their own: its
    // current and flux are per conductor.
    static constexpr std::int16_t kShared = 0x0008;
    enum class Kind { Label, Contour, Symmetry };

    Kind kind = Kind::Label;
    std::int16_t flags = 0;
    std::string name;
    const BlockLabelData* block = nullptr;  // the block label (flags bit 0)
    // Image of bitmap 1086: block labels 9 (coercive), 10 (curve), 6
    // (current), 4; edge labels 7, vertex labels 8; the contour entry 11,
    // the symmetry mark 12.
    int image = 4;
    double current = 0.0;  // A
    // The imaginary part of an AC result's current (0 otherwise).
    double currentIm = 0.0;
    // The number of conductors a shared label stands for (at least 1).
    int multiplicity = 1;
};

// The parts of a magnetic result's coils: every block label of a solved
// block, in label order (its current when it carries one: the integral of
// the current density over its blocks, a conductor label's total current,
// per conductor for a shared label), then every edge label with a surface
// current (times the label's length) and every vertex label with a line
// current that is not 0. The contour entry and the symmetry mark are not
// included (ContourEntry, SymmetryMark).
std::vector<CoilCandidate> BuildCoilList(ShowDoc& doc, std::string* error = nullptr);
CoilCandidate ContourEntry(const std::string& name);
CoilCandidate SymmetryMark(const std::string& name);

// The flux linked with one turn placed in the parts of one list (Wb; per
// depth in planar problems): the mean potential over each part's area times
// the depth (planar) or its circumference weight (axisymmetric), summed; a
// shared label sums over its conductors and divides the running sum by its
// multiplicity, which becomes the turns. A list holding the symmetry mark
// stands for the mirror image of the other list (`symmetric`).
struct ListFlux {
    double flux = 0.0;
    bool symmetric = false;
    int turns = 0;  // a shared label's multiplicity; 0 when none was met
    double fluxIm = 0.0;  // the imaginary part of an AC result's flux
};
ListFlux FluxOfList(ShowDoc& doc, const std::vector<const CoilCandidate*>& list,
                    const CContour* contour, std::string* error = nullptr);

// The flux linkage of a coil of `turns` turns with forward parts F1 and
// return parts F2: |(F1 - F2) turns| (complex moduli for AC results); twice
// the one list's flux when the other is the symmetry mark; 0 when both are.
double FluxLinkage(const ListFlux& forward, const ListFlux& back, unsigned turns);

// The energy of the magnetic field over every solved block (J; per depth in
// planar problems).
double MagneticFieldEnergy(ShowDoc& doc, std::string* error = nullptr);

// The current of the chosen parts: the sum of their currents, per turn
// (for AC results the modulus of the complex sum). Shared labels set the
// turns to the sum of their multiplicities when that is above 1 (`turns`
// is then changed) and the current is the sum itself.
double CoilCurrent(const std::vector<const CoilCandidate*>& chosen, unsigned& turns);

// L = 2 W / I^2 (twice that for AC magnetics, field kind 4); L = |Psi / I|.
// 0 for I = 0.
double InductanceByEnergy(double W, double I, int fieldKind);
double InductanceByFlux(double psi, double I);

// What another family of results computes in place of the general core
// (the AC family: complex currents and fluxes, the time-averaged energy).
// Each hook answers true for its own documents, with a failure's text in
// `error`; false leaves the document to the general core.
struct WizardValuesFamily {
    std::function<bool(ShowDoc& doc, std::vector<CoilCandidate>& out, std::string* error)> coilList;
    std::function<bool(ShowDoc& doc, const std::vector<const CoilCandidate*>& list,
                       const CContour* contour, ListFlux& out, std::string* error)>
        fluxOfList;
    std::function<bool(ShowDoc& doc, double& out, std::string* error)> magneticEnergy;
};
void RegisterWizardValuesFamily(WizardValuesFamily family);

}  // namespace ShowSpace
