#pragma once
// The texts of the harmonics add-in, by id. The add-in runs inside the main
// program, whose resource module holds the program's texts, so the add-in
// keeps its own table here rather than in that module.

#include <initializer_list>
#include <string>

enum SpectrelTextId : unsigned {
    kSpectrelTextSelectValue = 133,
    kSpectrelTextPhaseColumn = 206,
    kSpectrelTextFieldGradient = 210,
    kSpectrelTextDisplacement = 211,
    kSpectrelTextStress = 212,
    kSpectrelTextPrincipal = 213,
    kSpectrelTextStrain = 214,
    kSpectrelTextTresca = 215,
    kSpectrelTextVonMises = 216,
    kSpectrelTextMohr = 217,
    kSpectrelTextPrager = 218,
    kSpectrelTextTsaiHill = 219,
    kSpectrelTextJouleHeat = 226,
    kSpectrelTextCurrentDensity = 231,
    kSpectrelTextEddy = 244,
    kSpectrelTextSource = 245,
    kSpectrelTextTotal = 246,
    kSpectrelTextTemperature = 319,
    kSpectrelTextFailureCriteria = 403,
    kSpectrelTextWriteError = 1000,
    kSpectrelTextSelectHarmonics = 1001,
    kSpectrelTextTooManyHarmonics = 1002,
    kSpectrelTextVersion = 1003,
    kSpectrelTextNoPostWindow = 1004,
    kSpectrelTextTimeWindow = 1005,
    kSpectrelTextNoContour = 1006,
    kSpectrelTextSeveralParts = 1007,
    kSpectrelTextNotCalculated = 1008,
    kSpectrelTextSelectHarmonic = 1009,
    kSpectrelTextCannotGetValues = 1010,
    kSpectrelTextSectionUnavailable = 1011,
    kSpectrelTextMethodError = 1012,
    kSpectrelTextCannotCalculate = 1013,
    kSpectrelTextPositiveInteger = 1014,
    kSpectrelTextDialogNotBuilt = 1015,
    kSpectrelTextNoProblem = 1016,
    kSpectrelTextTextFilter = 2000,
    kSpectrelTextPictureFilter = 2001,
    kSpectrelTextSymmetryX = 3000,
    kSpectrelTextSymmetryY = 3001,
    kSpectrelTextSymmetryO = 3002,
    kSpectrelTextNumberColumn = 3003,
    kSpectrelTextAmplitudeColumn = 3004,
    kSpectrelTextWholePeriod = 3005,
    kSpectrelTextHalfPeriod = 3006,
    kSpectrelTextQuarterPeriod = 3007,
    kSpectrelTextAxisX = 3008,
    kSpectrelTextAxisY = 3009,
    kSpectrelTextPointO = 3010,
    kSpectrelTextJActive = 3011,
    kSpectrelTextJReactive = 3012,
    kSpectrelTextJApparent = 3013,
    kSpectrelTextPower = 3014,
    kSpectrelTextActive = 3015,
    kSpectrelTextReactive = 3016,
    kSpectrelTextApparent = 3017,
    kSpectrelTextAmplitudesTitle = 3018,
    kSpectrelTextPhasesTitle = 3019,
    kSpectrelTextClickCircle = 3020,
    kSpectrelTextHarmonicZero = 3021,
    kSpectrelTextLinearApprox = 3022,
    kSpectrelTextHarmonicApprox = 3023,
    kSpectrelTextHarmonicInfo = 3024,
    kSpectrelTextTitle = 57344,
};

// The text of an id; "" for an id the table does not hold.
const char* SpectrelText(unsigned id);

// The text of an id with each "%s" or "%d" replaced by the next argument in
// turn ("%%" is a percent sign); a missing argument leaves "".
std::string FormatSpectrelText(unsigned id, std::initializer_list<std::string> args);
