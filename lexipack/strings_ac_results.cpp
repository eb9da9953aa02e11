// String table of the AC results windows: quantity names, symbols and units
// of AC magnetics (kind 6) and AC current flow (kind 8), and their integral
// quantities.

#include <iterator>

#include "lexipack/string_table.h"

namespace Lexipack {
namespace {

const StringEntry kAcResultsStrings[] = {
    {0, ""},
    // Local quantities: line n is quantity code n. Names 35060 + kind,
    // units 35070 + kind, symbols 35080 + kind. AC magnetics' line 29 is
    // the potential of an axisymmetric problem (r times A), line 30 its
    // source voltage (per turn, V; a plane problem's is the voltage across
    // the problem's depth, V, as the label sheet takes it).
    {35066,
     "Vector potential\nSource voltage across depth\nFlux density\nFlux density, first "
     "component\nFlux density, second component\nField strength\nField strength, first "
     "component\nField strength, second component\nTotal current density\nSource current "
     "density\nEddy current "
     "density\nJoule heat density\nMagnetic energy density\nPoynting vector\nPoynting vector, "
     "first component\nPoynting vector, second component\nLorentz force density\nLorentz force "
     "density, first component\nLorentz force density, second component\nConductivity\nRelative "
     "permeability\nNormal flux density\nTangential flux density\nNormal field "
     "strength\nTangential field strength\nNormal Poynting vector\nTangential Poynting "
     "vector\nNormal Lorentz force density\nTangential Lorentz force density\nFlux "
     "function\nSource voltage per turn"},
    {35076,
     "Wb/m\nV\nT\nT\nT\nA/m\nA/m\nA/m\nA/m{+2}\nA/m{+2}\nA/m{+2}\nW/m{+3}\nJ/m{+3}\nW/"
     "m{+2}\nW/m{+2}\nW/m{+2}\nN/m{+3}\nN/m{+3}\nN/m{+3}\nS/m\n\nT\nT\nA/m\nA/m\nW/m{+2}\nW/"
     "m{+2}\nN/m{+3}\nN/m{+3}\nWb\nV"},
    {35086,
     "A\nU{-0}\nB\nB{-@x}\nB{-@y}\nH\nH{-@x}\nH{-@y}\nj\nj{-0}\nj{-e}\np\nw\nS\nS{-@x}\nS{-@y}"
     "\nF\nF{-@x}\nF{-@y}\n{gs}\n{gm}{-r}\nB{-n}\nB{-t}\nH{-n}\nH{-t}\nS{-n}\nS{-t}\nF{-n}\nF{-"
     "t}\n{gY}\nU{-0}"},
    {35068,
     "Electric potential\nPower density of the total current\nField strength\nField strength, "
     "first component\nField strength, second component\nDisplacement\nDisplacement, first "
     "component\nDisplacement, second component\nActive current density\nActive current density, "
     "first component\nActive current density, second component\nReactive current "
     "density\nReactive current density, first component\nReactive current density, second "
     "component\nTotal current density\nTotal current density, first component\nTotal current "
     "density, second component\nActive power density\nReactive power "
     "density\nConductivity\nRelative permittivity\nNormal field strength\nTangential field "
     "strength\nNormal displacement\nTangential displacement\nNormal active current "
     "density\nTangential active current density\nNormal reactive current density\nTangential "
     "reactive current density"},
    {35078,
     "V\nW/m{+3}\nV/m\nV/m\nV/m\nC/m{+2}\nC/m{+2}\nC/m{+2}\nA/m{+2}\nA/m{+2}\nA/m{+2}\nA/"
     "m{+2}\nA/m{+2}\nA/m{+2}\nA/m{+2}\nA/m{+2}\nA/m{+2}\nW/m{+3}\nvar/m{+3}\nS/m\n\nV/m\nV/"
     "m\nC/m{+2}\nC/m{+2}\nA/m{+2}\nA/m{+2}\nA/m{+2}\nA/m{+2}"},
    {35088,
     "U\np\nE\nE{-@x}\nE{-@y}\nD\nD{-@x}\nD{-@y}\nj{-a}\nj{-a@x}\nj{-a@y}\nj{-r}\nj{-r@x}\nj{-"
     "r@y}\nj\nj{-@x}\nj{-@y}\np{-a}\np{-r}\n{gs}\n{ge}{-r}\nE{-n}\nE{-t}\nD{-n}\nD{-t}\nj{-"
     "an}\nj{-at}\nj{-rn}\nj{-rt}"},
    // The parts of a phasor and of a product of two (line 0 takes the
    // phase in degrees).
    {35790, "at %s\xC2\xB0\nRMS\namplitude"},
    {35791, "at %s\xC2\xB0\nmean\npeak"},
    // Integral quantities of AC magnetics (35280 + code): symbol, name, unit.
    {35280, "A{-m}\nMean vector potential on the contour\nWb/m"},
    {35281, "A{-m}\nMean vector potential in the region\nWb/m"},
    {35282, "{gY}{-t}\nCirculation of the flux density\nT*m"},
    {35283, "{gF}\nMagnetic flux\nWb"},
    {35284, "I{-m}\nMagnetomotive force\nA"},
    {35285, "{gY}{-H}\nFlux of the field strength\nA*m"},
    {35286, "B{-m}\nMean flux density\nT"},
    {35287, "B{+2}{-m}\nMean square flux density\nT{+2}"},
    {35288, "H{-m}\nMean field strength\nA/m"},
    {35289, "H{+2}{-m}\nMean square field strength\nA{+2}/m{+2}"},
    {35290, "P{-c}\nField product along the contour\nJ/m"},
    {35293, "W{-m}\nMagnetic energy\nJ"},
    {35295, "F\nMaxwell force\nN"},
    {35296, "M\nMaxwell torque\nN*m"},
    {35297, "{gY}\nFlux linkage of one turn\nWb"},
    {35298, "I\nTotal current\nA"},
    {35299, "I{-s}\nSource current\nA"},
    {35300, "I{-e}\nEddy current\nA"},
    {35301, "P\nJoule losses\nW"},
    {35302, "P{-S}\nEnergy flow through the contour\nW"},
    {35303, "F{-L}\nLorentz force\nN"},
    {35304, "M{-L}\nLorentz torque\nN*m"},
    // Integral quantities of AC current flow (35120 + code).
    {35120, "U{-m}\nMean potential on the contour\nV"},
    {35121, "U{-m}\nMean potential in the region\nV"},
    {35122, "U{-t}\nVoltage along the contour\nV"},
    {35124, "{gY}{-D}\nCirculation of the displacement\nC/m"},
    {35125, "Q\nFlux of the displacement\nC"},
    {35126, "E{-m}\nMean field strength\nV/m"},
    {35127, "E{+2}{-m}\nMean square field strength\nV{+2}/m{+2}"},
    {35128, "D{-m}\nMean displacement\nC/m{+2}"},
    {35129, "D{+2}{-m}\nMean square displacement\nC{+2}/m{+4}"},
    {35130, "P{-c}\nField product along the contour\nJ/m"},
    {35132, "W{-e}\nElectric energy\nJ"},
    {35135, "F\nMaxwell force\nN"},
    {35136, "M\nMaxwell torque\nN*m"},
    {35145, "I{-a}\nActive current\nA"},
    {35146, "I{-r}\nReactive current\nA"},
    {35147, "I\nApparent current\nA"},
    {35148, "P\nActive power\nW"},
    {35149, "Q\nReactive power\nvar"},
    {35150, "S\nApparent power\nV*A"},
};

}  // namespace

StringTable AcResultsStrings() { return {kAcResultsStrings, std::size(kAcResultsStrings)}; }

}  // namespace Lexipack
