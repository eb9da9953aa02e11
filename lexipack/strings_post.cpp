// String table of the post-processor.

#include <iterator>

#include "lexipack/string_table.h"

namespace Lexipack {
namespace {

const StringEntry kPostStrings[] = {
    {0, ""},
    // Results document.
    {34100, "Opening the results of %s..."},
    {34101, "The results can only be opened through their open problem."},
    // Quantity catalogue (post/quantities.h).
    // Local quantities: line n is quantity code n (line 23 the flux form of
    // axisymmetric magnetics). Names 35060 + problem kind, units 35070 + kind,
    // symbols 35080 + kind.
    {35060,
     "Potential\nField strength\nField strength, first component\nField strength, second "
     "component\nFlux density\nFlux density, first component\nFlux density, second "
     "component\nRelative permittivity\nEnergy density\nField gradient, first normal "
     "component\nField gradient, second normal component\nField gradient, shear component\nField "
     "gradient, first principal value\nField gradient, second principal value\n\n\n\n\n\nNormal "
     "field strength\nTangential field strength\nNormal flux density\nTangential flux density\n"},
    {35061,
     "Vector potential\nFlux density\nFlux density, first component\nFlux density, second "
     "component\nField strength\nField strength, first component\nField strength, second "
     "component\nRelative permeability\nEnergy density\n\n\n\n\n\n\n\n\n\n\nNormal flux "
     "density\nTangential flux density\nNormal field strength\nTangential field strength\nMagnetic "
     "flux"},
    {35062,
     "Temperature\nTemperature gradient\nTemperature gradient, first component\nTemperature "
     "gradient, second component\nHeat flux density\nHeat flux density, first component\nHeat flux "
     "density, second component\nThermal conductivity\n\n\n\n\n\n\n\n\n\n\n\nNormal temperature "
     "gradient\nTangential temperature gradient\nNormal heat flux density\nTangential heat flux "
     "density\n"},
    {35063,
     "Temperature\nTemperature gradient\nTemperature gradient, first component\nTemperature "
     "gradient, second component\nHeat flux density\nHeat flux density, first component\nHeat flux "
     "density, second component\nThermal conductivity\n\n\n\n\n\n\n\n\n\n\n\nNormal temperature "
     "gradient\nTangential temperature gradient\nNormal heat flux density\nTangential heat flux "
     "density\n"},
    {35065,
     "Voltage\nField strength\nField strength, first component\nField strength, second "
     "component\nCurrent density\nCurrent density, first component\nCurrent density, second "
     "component\nResistivity\nPower density\n\n\n\n\n\n\n\n\n\n\nNormal field strength\nTangential "
     "field strength\nNormal current density\nTangential current density\n"},
    {35067,
     "Vector potential\nFlux density\nFlux density, first component\nFlux density, second "
     "component\nField strength\nField strength, first component\nField strength, second "
     "component\nRelative permeability\nEnergy density\n\n\n\n\n\nTotal current density\nSource "
     "current density\nEddy current density\nJoule loss density\nConductivity\nNormal flux "
     "density\nTangential flux density\nNormal field strength\nTangential field strength\nMagnetic "
     "flux"},
    {35070,
     "V\nV/m\nV/m\nV/m\nC/m{+2}\nC/m{+2}\nC/m{+2}\n\nJ/m{+3}\nV/m{+2}\nV/m{+2}\nV/m{+2}\nV/"
     "m{+2}\nV/m{+2}\n\n\n\n\n\nV/m\nV/m\nC/m{+2}\nC/m{+2}\n"},
    {35071, "Wb/m\nT\nT\nT\nA/m\nA/m\nA/m\n\nJ/m{+3}\n\n\n\n\n\n\n\n\n\n\nT\nT\nA/m\nA/m\nWb"},
    {35072,
     "K\nK/m\nK/m\nK/m\nW/m{+2}\nW/m{+2}\nW/m{+2}\nW/(K*m)\n\n\n\n\n\n\n\n\n\n\n\nK/m\nK/m\nW/"
     "m{+2}\nW/m{+2}\n"},
    {35073,
     "K\nK/m\nK/m\nK/m\nW/m{+2}\nW/m{+2}\nW/m{+2}\nW/(K*m)\n\n\n\n\n\n\n\n\n\n\n\nK/m\nK/m\nW/"
     "m{+2}\nW/m{+2}\n"},
    {35075,
     "V\nV/m\nV/m\nV/m\nA/m{+2}\nA/m{+2}\nA/m{+2}\n{gW}*m\nW/m{+3}\n\n\n\n\n\n\n\n\n\n\nV/m\nV/"
     "m\nA/m{+2}\nA/m{+2}\n"},
    {35077,
     "Wb/m\nT\nT\nT\nA/m\nA/m\nA/m\n\nJ/m{+3}\n\n\n\n\n\nA/m{+2}\nA/m{+2}\nA/m{+2}\nW/m{+3}\nS/"
     "m\nT\nT\nA/m\nA/m\nWb"},
    {35080,
     "U\nE\nE{-@x}\nE{-@y}\nD\nD{-@x}\nD{-@y}\n{ge}{-r}\nw\nG{-@x@x}\nG{-@y@y}\nG{-@x@y}\nG{-1}\nG{"
     "-2}\n\n\n\n\n\nE{-n}\nE{-t}\nD{-n}\nD{-t}\n"},
    {35081,
     "A\nB\nB{-@x}\nB{-@y}\nH\nH{-@x}\nH{-@y}\n{gm}{-r}\nw\n\n\n\n\n\n\n\n\n\n\nB{-n}\nB{-t}\nH{-n}"
     "\nH{-t}\n{gF}"},
    {35082,
     "T\nG\nG{-@x}\nG{-@y}\nF\nF{-@x}\nF{-@y}\n{gl}\n\n\n\n\n\n\n\n\n\n\n\nG{-n}\nG{-t}\nF{-n}\nF{-"
     "t}\n"},
    {35083,
     "T\nG\nG{-@x}\nG{-@y}\nF\nF{-@x}\nF{-@y}\n{gl}\n\n\n\n\n\n\n\n\n\n\n\nG{-n}\nG{-t}\nF{-n}\nF{-"
     "t}\n"},
    {35085,
     "U\nE\nE{-@x}\nE{-@y}\nj\nj{-@x}\nj{-@y}\n{gr}\np\n\n\n\n\n\n\n\n\n\n\nE{-n}\nE{-t}\nj{-n}\nj{"
     "-t}\n"},
    {35087,
     "A\nB\nB{-@x}\nB{-@y}\nH\nH{-@x}\nH{-@y}\n{gm}{-r}\nw\n\n\n\n\n\nj\nj{-s}\nj{-e}\np\n{gs}\nB{-"
     "n}\nB{-t}\nH{-n}\nH{-t}\n{gF}"},
    // Integral quantities: symbol, name and unit lines. Geometric items 35250 +
    // code; the others base + code (35160 transient magnetics, 35200
    // magnetostatics, 35220 electrostatics, 35240 current flow, 35260 heat).
    {35350, "L\nLength of the contour\n@m"},
    {35351, "S\nSurface of the contour\n@m{+2}"},
    {35352, "V\nVolume of the region\n@m{+3}"},
    {35353, "A\nCross-section of the region\n@m{+2}"},
    {35160, "A{-m}\nMean vector potential on the contour\nWb/m"},
    {35161, "A{-m}\nMean vector potential in the region\nWb/m"},
    {35162, "{gY}{-t}\nCirculation of the flux density\nT*m"},
    {35163, "{gF}\nMagnetic flux\nWb"},
    {35164, "I{-m}\nMagnetomotive force\nA"},
    {35165, "{gY}{-H}\nFlux of the field strength\nA*m"},
    {35166, "B{-m}\nMean flux density\nT"},
    {35167, "B{+2}{-m}\nMean square flux density\nT{+2}"},
    {35168, "H{-m}\nMean field strength\nA/m"},
    {35169, "H{+2}{-m}\nMean square field strength\nA{+2}/m{+2}"},
    {35170, "P{-c}\nField product along the contour\nJ/m"},
    {35172, "W\nField energy\nJ"},
    {35173, "W{-m}\nMagnetic energy\nJ"},
    {35174, "W{-c}\nMagnetic co-energy\nJ"},
    {35175, "F\nForce\nN"},
    {35176, "M\nTorque\nN*m"},
    {35177, "{gY}\nFlux linkage of one turn\nWb"},
    {35178, "I\nTotal current\nA"},
    {35179, "I{-s}\nSource current\nA"},
    {35180, "I{-e}\nEddy current\nA"},
    {35181, "P\nJoule losses\nW"},
    {35200, "A{-m}\nMean vector potential on the contour\nWb/m"},
    {35201, "A{-m}\nMean vector potential in the region\nWb/m"},
    {35202, "{gY}{-t}\nCirculation of the flux density\nT*m"},
    {35203, "{gF}\nMagnetic flux\nWb"},
    {35204, "I{-m}\nMagnetomotive force\nA"},
    {35205, "{gY}{-H}\nFlux of the field strength\nA*m"},
    {35206, "B{-m}\nMean flux density\nT"},
    {35207, "B{+2}{-m}\nMean square flux density\nT{+2}"},
    {35208, "H{-m}\nMean field strength\nA/m"},
    {35209, "H{+2}{-m}\nMean square field strength\nA{+2}/m{+2}"},
    {35210, "P{-c}\nField product along the contour\nJ/m"},
    {35212, "W\nField energy\nJ"},
    {35213, "W{-m}\nMagnetic energy\nJ"},
    {35214, "W{-c}\nMagnetic co-energy\nJ"},
    {35215, "F\nForce\nN"},
    {35216, "M\nTorque\nN*m"},
    {35217, "{gY}\nFlux linkage of one turn\nWb"},
    {35220, "U{-m}\nMean potential on the contour\nV"},
    {35221, "U{-m}\nMean potential in the region\nV"},
    {35222, "U{-t}\nVoltage along the contour\nV"},
    {35223, "{gY}{-E}\nFlux of the field strength\nV*m"},
    {35224, "{gY}{-t}\nCirculation of the flux density\nC/m"},
    {35225, "Q\nCharge\nC"},
    {35226, "E{-m}\nMean field strength\nV/m"},
    {35227, "E{+2}{-m}\nMean square field strength\nV{+2}/m{+2}"},
    {35228, "D{-m}\nMean flux density\nC/m{+2}"},
    {35229, "D{+2}{-m}\nMean square flux density\nC{+2}/m{+4}"},
    {35230, "P{-c}\nField product along the contour\nJ/m"},
    {35232, "W\nEnergy\nJ"},
    {35235, "F\nForce\nN"},
    {35236, "M\nTorque\nN*m"},
    {35240, "U{-m}\nMean voltage on the contour\nV"},
    {35241, "U{-m}\nMean voltage in the region\nV"},
    {35242, "U{-t}\nVoltage along the contour\nV"},
    {35243, "{gY}{-E}\nFlux of the field strength\nV*m"},
    {35244, "{gY}{-t}\nCirculation of the current density\nA/m"},
    {35245, "I\nCurrent\nA"},
    {35246, "E{-m}\nMean field strength\nV/m"},
    {35247, "E{+2}{-m}\nMean square field strength\nV{+2}/m{+2}"},
    {35248, "j{-m}\nMean current density\nA/m{+2}"},
    {35249, "j{+2}{-m}\nMean square current density\nA{+2}/m{+4}"},
    {35250, "P{-c}\nPower product along the contour\nW/m"},
    {35251, "P\nPower\nW"},
    {35260, "T{-m}\nMean temperature on the contour\nK"},
    {35261, "T{-m}\nMean temperature in the region\nK"},
    {35262, "{gD}T\nTemperature difference along the contour\nK"},
    {35263, "{gY}{-G}\nFlux of the temperature gradient\nK*m"},
    {35264, "{gY}{-t}\nCirculation of the heat flux density\nW/m"},
    {35265, "{gF}\nHeat flow\nW"},
    {35266, "G{-m}\nMean temperature gradient\nK/m"},
    {35267, "G{+2}{-m}\nMean square temperature gradient\nK{+2}/m{+2}"},
    {35268, "F{-m}\nMean heat flux density\nW/m{+2}"},
    {35269, "F{+2}{-m}\nMean square heat flux density\nW{+2}/m{+4}"},
    // Captions of circuit quantity kinds (contour ranges and captions).
    // Lines: name, symbol, unit. 35800-35802 the nominal values of
    // resistors, inductors and capacitors, 35803 a device's current, 35804
    // its voltage, 35805 voltage over current.
    {35800, "Resistance\nR\nOhm"},
    {35801, "Inductance\nL\nH"},
    {35802, "Capacitance\nC\nF"},
    {35803, "Current\nI\nA"},
    {35804, "Voltage\nU\nV"},
    {35805, "Impedance\nZ\nOhm"},
    // Field picture settings and the picture-state file.
    {4015, "The picture-state file %s is damaged or incomplete; nothing was changed."},
    {34029, "The number of colour levels must be between %d and %d."},
    {34030, "The step must be a positive number."},
    {34031, "The step is too small for the range of the picture."},
    {34032, "The minimum must be less than the maximum."},
    {34033, "The contour has too many pieces to be kept in the picture-state file."},
    {34034, "The contour is in use by another window and cannot be replaced."},
    {34035,
     "No picture-state file was given: choose the file to save the picture to or load it from."},
    {35550, "Picture state files (*.pst)|*.pst|All files (*.*)|*.*||"},
    {35551, "Load picture state\nSave picture state"},
    // Stress results (post/stress/): local quantity n on line n of 35064
    // (names), 35074 (units) and 35084 (symbols); the integrals 35342-35344
    // (symbol, name, unit).
    {35064,
     "Displacement\nTresca equivalent stress\nVon Mises equivalent stress\nMohr-Coulomb "
     "equivalent stress\nDrucker-Prager equivalent stress\nTsai-Hill criterion\nFirst principal "
     "stress\nSecond principal stress\nOut-of-plane stress\nNormal stress, first "
     "component\nNormal stress, second component\nShear stress\nDisplacement, first "
     "component\nDisplacement, second component\nTemperature difference\nNormal strain, first "
     "component\nNormal strain, second component\nShear strain\nFirst principal strain\nSecond "
     "principal strain\nOut-of-plane strain\nNormal stress on the normal\nNormal stress on the "
     "tangent\nShear stress on the contour\nNormal strain on the normal\nNormal strain on the "
     "tangent\nShear strain on the contour\nNormal displacement\nTangential displacement"},
    {35074,
     "@m\nPa\nPa\nPa\nPa\n\nPa\nPa\nPa\nPa\nPa\nPa\n@m\n@m\nK\n"
     "\n\n\n\n\n\nPa\nPa\nPa\n\n\n\n@m\n@m"},
    {35084,
     "u\n{gs}{-T}\n{gs}{-M}\n{gs}{-MC}\n{gs}{-DP}\nTH\n{gs}{-1}\n{gs}{-2}\n"
     "{gs}{-@z}\n{gs}{-@x}\n{gs}{-@y}\n{gt}{-@x@y}\nu{-@x}\nu{-@y}\n{gD}T\n"
     "{ge}{-@x}\n{ge}{-@y}\n{gg}{-@x@y}\n{ge}{-1}\n{ge}{-2}\n{ge}{-@z}\n"
     "{gs}{-n}\n{gs}{-t}\n{gt}{-nt}\n{ge}{-n}\n{ge}{-t}\n{ge}{-nt}\nu{-n}\nu{-t}"},
    // The stress picture settings: the lists of the colour-map groups
    // (35020-35024, 35026) and the range units of groups 1-5 (line g of
    // 35027, maximum, and 35028, minimum).
    {35020, "Displacement\nDisplacement, @x component\nDisplacement, @y component"},
    {35021,
     "Normal strain @x\nNormal strain @y\nShear strain @x@y\nFirst principal strain\nSecond "
     "principal strain\nOut-of-plane strain"},
    {35022,
     "Normal stress @x\nNormal stress @y\nShear stress @x@y\nFirst principal stress\nSecond "
     "principal stress\nOut-of-plane stress"},
    {35023, "Tresca\nVon Mises\nMohr-Coulomb\nDrucker-Prager"},
    {35024, "Tsai-Hill criterion"},
    {35026, "Temperature difference"},
    {35027, "\n\nPa\nPa\n\nK"},
    {35028, "\n\nPa\nPa\n\nK"},
    {35342, "F\nForce\nN"},
    {35343, "M\nTorque\nN*m"},
    {35344, "{gD}l\nElongation\n@m"},
};

}  // namespace

StringTable PostStrings() { return {kPostStrings, std::size(kPostStrings)}; }

}  // namespace Lexipack
