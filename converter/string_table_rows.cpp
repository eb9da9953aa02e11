// The converter's string table: captions, messages, sheet names, switch letters,
// help-topic names, property names of the label kinds and the words of
// property values. A "\\n" in a row is the two characters backslash and n,
// which FormatResString turns into a line break.

#include <algorithm>
#include <iterator>

#include "converter/string_table.h"

namespace Morphadex {

namespace {

// One entry of the table, filled by position from the braces below: the id first, then the text.
// Both members are plain constants, which lets the whole array be constexpr. It is therefore ready
// before any code runs, and ConverterString can be called even while static objects elsewhere are
// still being set up. A member with a constructor that can't run at compile time, such as one that
// opens a file, would lose that.
struct ConverterStringRow {
    // The search key. Ids must rise from row to row; gaps are fine, but a repeated id would leave
    // its second row out of reach. Some ranges run in parallel and should be edited together: the
    // error messages 1101 to 1209 have their topic names 200 higher, so 1145 goes with 1345, and
    // the gaps match too (1110 and 1310 are both absent). In the same way the extensions 111 to
    // 117 line up with the file filters 151 to 157, 40 higher.
    int id;
    // Points to a string literal, so it stays valid for the whole run and nobody frees it. It must
    // not be null, because ConverterString builds a std::string from it, and that also ends the
    // text at the first zero character. Placeholders go by number and not by place: row 1031 has
    // %3 before %1, and callers must pass their values to suit. A row with escapes or
    // placeholders, such as 103, needs the formatting functions; LoadConverterString hands it out
    // with its backslashes and percent signs still in it.
    const char* text;
};

// Sorted by id.
constexpr ConverterStringRow kConverterStrings[] = {
    {101, "Calvora data converter "},
    {102, "Data successfully converted"},
    {103, "Converting:\\n%1\\nto\\n%2"},
    {111, "des"},
    {112, "dms"},
    {113, "dht"},
    {114, "dsa"},
    {115, "dcf"},
    {116, "dhe"},
    {117, "dec"},
    {150, "Calvora data|*.des;*.dms;*.dht;*.dsa;*.dcf;*.dhe;*.dec|"},
    {151, "Electrostatics problem data (*.des)|*.des|"},
    {152, "Magnetostatics problem data (*.dms)|*.dms|"},
    {153, "Heat transfer problem data (*.dht)|*.dht|"},
    {154, "Stress analysis problem data (*.dsa)|*.dsa|"},
    {155, "Current flow problem data (*.dcf)|*.dcf|"},
    {156, "Time harmonic magnetics problem data (*.dhe)|*.dhe|"},
    {157, "Time harmonic electrics problem data (*.dec)|*.dec|"},
    {170, "All files|*.*"},
    {171, "Excel document (*.xls)|*.xls|"},
    {301, "Source file:"},
    {302, "Destination file:"},
    {303, "Browse ..."},
    {304, "OK"},
    {305, "Cancel"},
    {306, "Change name links"},
    {307, "Change files"},
    {308, "Select labels to convert"},
    {309, "Clear All"},
    {310, "Select All"},
    {311, "Convert data"},
    {312, "All"},
    {313, "Present"},
    {314, "New"},
    {315, "\"Defined\" labels only"},
    {316, "Blocks"},
    {317, "Edges"},
    {318, "Vertices"},
    {319, "Case sensitive"},
    {320, "Convert"},
    {321, "Exit"},
    {322, "Help"},
    {323, "Converting '%1' block label ..."},
    {324, "Converting '%1' edge label ..."},
    {325, "Converting '%1' vertex label ..."},
    {326, "Converting %1 to %2 : "},
    {332, "Calvora data converter"},
    {334, "Starting Calvora ..."},
    {335, "Starting Excel ..."},
    {336, "Initializing ..."},
    {337, "Loading labels ..."},
    {338, "Loading associations ..."},
    {339, "Saving associations ..."},
    {340, "Source data error."},
    {341, "Always do so"},
    {342, "For this error in other labels."},
    {343, "For other wrong property values in this label."},
    {344, "For all errors in all labels."},
    {345, "Correct wrong value"},
    {346, "Skip this label"},
    {347, "Cancel conversion"},
    {348, "Error"},
    {349, "New item"},
    {350, "Calvora"},
    // The value-error window's question before a cancel throws the run away.
    {351,
     "Cancel the conversion? The destination file is left as it was: no label converted so far is "
     "saved."},
    {400, "Blocks"},
    {401, "Edges"},
    {402, "Vertices"},
    {403, "Splines"},
    {801, "s"},
    {803, "d"},
    {805, "b"},
    {807, "e"},
    {809, "v"},
    {811, "n"},
    {813, "u"},
    {815, "c"},
    {817, "r"},
    {819, "p"},
    {821, "k"},
    {1001, "Source file not specified."},
    {1002, "Destination file not specified."},
    {1003, "Source file \"%1\" not found."},
    {1005, "Unknown file extension: \"%1\"."},
    {1006, "Undefined conversion direction (filename extensions)."},
    {1007, "Cannot open file \"%1\"."},
    {1008, "Cannot create file \"%1\"."},
    {1009, "Error launching Calvora application."},
    {1010, "Error launching Excel application."},
    {1016,
     "\"%1\" - error - a cell may contain a numeric value or '='-prefixed reference to the spline "
     "data. Skipping \"%2\" property."},
    {1018, "Cannot create \"%1\" folder for the destination file."},
    {1019, "Illegal source file name: \"%1\"."},
    {1020, "Illegal destination file name: \"%1\"."},
    {1021, "Error creating data provider object for \"%1\" file."},
    {1022, "No label is chosen for converting."},
    {1023, "You must define name associations for all mandatory properties."},
    {1024, "Cannot link \"%1\" name with \"%2\" property."},
    {1025, "Link \"%1\" name with \"%2\" property ?"},
    {1026, "Cannot rename \"%1\" property to \"%2\" property name."},
    {1027, "Link this name to the \"%1\" property ?"},
    {1030, "Wrong property name \"%1\" encountered in \"%2\" file."},
    {1031, "Wrong %3 name \"%1\" encountered in \"%2\" file."},
    {1032, "Error adding 'Splines' worksheet. Skipping \"%1\" property for \"%2\" material."},
    {1033, "Cann't save file \"%1\"."},
    {1034, "Error getting labels in \"%1\" document."},
    {1035, "Error adding new worksheets to \"%1\" document."},
    {1036, "Error renaming worksheets in \"%1\" document."},
    {1037, "Error loading data in \"%1\" document."},
    {1038, "Source file \"%1\" has no convertible data."},
    {1040, "This version of Morphadex is compatible with Calvora 5.2-5.5 versions or newer."},
    {1041,
     "This version of Morphadex is compatible with Calvora 5.2-5.5. Working with active version of "
     "Calvora, %1, could be incorrect or result in errors.\\n\\nClick OK to continue, or Cancel to "
     "exit Morphadex."},
    {1101,
     "Electric permittivity must be positive.\\nError occured in\\n%0: %1\\nPermittivity, x = "
     "%2\\nPermittivity, y = %3."},
    {1102,
     "Electric permittivity can be zero only in both directions at once.\\nError occured "
     "in\\n%0: %1\\nPermittivity, x = %2\\nPermittivity, y = %3."},
    {1103,
     "Illegal edge boundary condition type.\\nEdge boundary condition types in electrostatics are: "
     "No BC, Dirichlet, Neumann, Floating conductor.\\nError occured in\\n%0: %1\\nBoundary "
     "condition: %2."},
    {1104,
     "Illegal vertex boundary condition type.\\nVertex boundary condition types in electrostatics "
     "are: No BC, Dirichlet, Constant loading.\\nError occured in\\n%0: %1\\nBoundary condition: "
     "%2."},
    {1105,
     "Magnetic permeability must be positive.\\nError occured in\\n%0: %1\\nPermeability, x = "
     "%2\\nPermeability, y = %3."},
    {1106,
     "Magnetic permeability can be zero only in both directions at once.\\nError occured "
     "in\\n%0: %1\\nPermeability, x = %2\\nPermeability, y = %3."},
    {1107,
     "Non-linear permeability spline should begin at (0, -H0), where H0 is the coercive force of "
     "the magnet.\\nPress \"Correct wrong value\" to add this point to the spline.\\nError occured "
     "in\\n%0: %1\\nCoercive force: %2\\nSpline start point: (%3, %4)."},
    {1108,
     "B should be positive for all points on permeability spline.\\nPress \"Correct wrong value\" "
     "to remove illegal points.\\nError occured in\\n%0: %1\\nSpline point: (%2, "
     "%3)."},
    {1109,
     "The absolute value of negative H should be less than the coercive force of the magnet for "
     "all points on permeability spline.\\nPress \"Correct wrong value\" to change the value of "
     "coercive force.\\nError occured in\\n%0: %1\\nCoercive force: %2\\nSpline "
     "point: (%3, %4)."},
    {1111,
     "Illegal edge boundary condition type.\\nEdge boundary condition types in magnetostatics are: "
     "No BC, Dirichlet, Neumann, Floating conductor.\\nError occured in\\n%0: %1\\nBoundary "
     "condition: %2."},
    {1112,
     "Illegal vertex boundary condition type.\\nVertex boundary condition types in magnetostatics "
     "are: No BC, Dirichlet, Constant loading.\\nError occured in\\n%0: %1\\nBoundary condition: "
     "%2."},
    {1113,
     "Thermal conductivity must be positive.\\nError occured in\\n%0: %1\\nThermal "
     "conductivity, x = %2\\nThermal conductivity, y = %3."},
    {1114,
     "Thermal conductivity can be zero only in both directions at once.\\nError occured "
     "in\\n%0: %1\\nThermal conductivity, x = %2\\nThermal conductivity, y = %3."},
    {1115,
     "T should be non-negative for all points on the non-linear thermal conductivity "
     "spline.\\nPress \"Correct wrong value\" to remove illegal points.\\nError occured "
     "in\\n%0: %1\\nSpline point: (%2, %3)."},
    {1116,
     "Lambda should be non-negative for all points on the non-linear thermal conductivity "
     "spline.\\nPress \"Correct wrong value\" to remove illegal points.\\nError occured "
     "in\\n%0: %1\\nSpline point: (%2, %3)."},
    {1117,
     "T should be non-negative for all points on the non-linear heat source spline.\\nPress "
     "\"Correct wrong value\" to remove illegal points.\\nError occured in\\n%0: %1\\nSpline "
     "point: (%2, %3)."},
    {1118,
     "Specific heat should be non-negative.\\nError occured in\\n%0: %1\\nSpecific "
     "heat = %2."},
    {1119, "Density should be non-negative.\\nError occured in\\n%0: %1\\nDensity = %2."},
    {1120,
     "T should be non-negative for all points on the non-linear specific heat spline.\\nPress "
     "\"Correct wrong value\" to remove illegal points.\\nError occured in\\n%0: %1\\nSpline "
     "point: (%2, %3)."},
    {1121,
     "C should be non-negative for all points on the non-linear specific heat spline.\\nPress "
     "\"Correct wrong value\" to remove illegal points.\\nError occured in\\n%0: %1\\nSpline "
     "point: (%2, %3)."},
    {1122,
     "Illegal edge boundary condition type.\\nEdge boundary condition types in heat transfer "
     "problems are: No BC, Dirichlet, Neumann, Floating conductor.\\nError occured in\\n%0: "
     "%1\\nBoundary condition: %2."},
    {1125,
     "Illegal vertex boundary condition type.\\nVertex boundary condition types in heat transfer "
     "problems are: No BC, Dirichlet, Constant loading.\\nError occured in\\n%0: %1\\nBoundary "
     "condition: %2."},
    {1126,
     "Electric resistivity must be positive.\\nError occured in\\n%0: %1\\nResistivity, x = "
     "%2\\nResistivity, y = %3."},
    {1127,
     "Electric resistivity can be zero only in both directions at once.\\nError occured "
     "in\\n%0: %1\\nResistivity, x = %2\\nResistivity, y = %3."},
    {1128,
     "Illegal edge boundary condition type.\\nEdge boundary condition types in current flow are: "
     "No BC, Dirichlet, Neumann, Floating conductor.\\nError occured in\\n%0: %1\\nBoundary "
     "condition: %2."},
    {1129,
     "Illegal vertex boundary condition type.\\nVertex boundary condition types in current flow "
     "are: No BC, Dirichlet, Constant loading.\\nError occured in\\n%0: %1\\nBoundary condition: "
     "%2."},
    {1130,
     "Magnetic permeability must be positive.\\nError occured in\\n%0: %1\\nPermeability, x = "
     "%2\\nPermeability, y = %3."},
    {1131,
     "Magnetic permeability can be zero only in both directions at once.\\nError occured "
     "in\\n%0: %1\\nPermeability, x = %2\\nPermeability, y = %3."},
    {1132,
     "Electric conductivity must be non-negative.\\nError occured in\\n%0: %1\\nConductivity, x = "
     "%2\\nConductivity, y = %3."},
    {1133,
     "Illegal edge boundary condition type.\\nEdge boundary condition types in time-harmonic "
     "magnetics are: No BC, Dirichlet, Neumann, Floating conductor.\\nError occured in\\n%0: "
     "%1\\nBoundary condition: %2."},
    {1134,
     "Illegal vertex boundary condition type.\\nVertex boundary condition types in time-harmonic "
     "magnetics are: No BC, Dirichlet, Constant loading.\\nError occured in\\n%0: %1\\nBoundary "
     "condition: %2."},
    {1135,
     "Young's moduli must be positive.\\nError occured in\\n%0: %1\\nYoung, x = "
     "%2\\nYoung, y = %3\\nYoung, z = %4."},
    {1136,
     "Young's moduli can be zero only in all directions at once.\\nError occured in\\n%0: "
     "%1\\nYoung, x = %2\\nYoung, y = %3\\nYoung, z = %4."},
    {1137,
     "Poisson's ratio must be in range 0<=nu<1/2.\\nError occured in\\n%0: %1\\nPoisson, x = "
     "%2\\nPoisson, y = %3\\nPoisson, z = %4."},
    {1138,
     "Shear modulus must be positive.\\nError occured in\\n%0: %1\\nShear modulus = "
     "%2."},
    {1139,
     "Isotropic Shear modulus must be in range E/3<G<=E/2.\\nError occured in\\n%0: %1\\nYoung's "
     "modulus = %2\\nPoisson's ratio = %3\\nShear modulus = %4."},
    {1140,
     "Allowable stress (compression) coefficients must be non-negative.\\nError occured "
     "in\\n%0: %1\\nCompression, x = %2\\nCompression, y = %3."},
    {1141,
     "Allowable stress (tension) coefficients must be non-negative.\\nError occured in\\n%0: "
     "%1\\nTension, x = %2\\nTension, y = %3."},
    {1142,
     "Allowable stress (shear) coefficients must be non-negative.\\nError occured in\\n%0: "
     "%1\\nShear, + = %2\\nShear, - = %3."},
    {1143,
     "Illegal edge boundary condition type.\\nEdge boundary condition types in stress analysis "
     "are: No BC, Fixed X, Fixed Y, Fixed X and Y.\\nError occured in\\n%0: %1\\nBoundary "
     "condition: %2."},
    {1144,
     "Illegal vertex boundary condition type.\\nVertex boundary condition types in stress analysis "
     "are: No BC, Neumann, Fixed X, Fixed Y, Fixed X and Y.\\nError occured in\\n%0: %1\\nBoundary "
     "condition: %2."},
    {1145,
     "Numeric value expected.\\nError occured in\\n%0: %1\\nProperty: %2\\nValue: %3\\nCell: %4."},
    {1146,
     "Numeric value or reference to spline data expected.\\nError occured in\\n%0: %1\\nProperty: "
     "%2\\nValue: %3\\nCell: %4."},
    {1147,
     "Error in spline data - numeric value expected.\\nError occured in spline data\\n%0: "
     "%1\\nProperty: %2\\nSpline data: (%3, %4)."},
    {1148,
     "Unknown coordinate type. 'Cartesian' or 'Polar' expected.\\nError occured in\\n%0: "
     "%1\\nProperty: %2\\nValue: %3\\nCell: %4."},
    {1149,
     "Wrong value. 'Yes' ('True') or 'No' ('False') expected.\\nError occured in\\n%0: "
     "%1\\nProperty: %2\\nValue: %3\\nCell: %4."},
    {1150,
     "Unknown boundary condition type.\\nError occured in\\n%0: %1\\nProperty: %2\\nValue: "
     "%3\\nCell: %4."},
    {1151,
     "Non-linear permeability spline should begin at (0, -H0), where H0 is the coercive force of "
     "the magnet.\\nPress \"Correct wrong value\" to adjust the value of coercive force.\\nError "
     "occured in\\n%0: %1\\nCoercive force: %2\\nSpline start point: (%3, %4)."},
    {1152,
     "You cannot define Loading as Total Current in Transient Electromagnetics problem with "
     "positive electric conductivity.\\nError occured in\\n%0: %1."},
    {1153,
     "Block loading value is neither numerical nor correct formula.\\nError occured in\\n%0: "
     "%1\\nProperty: %2\\nValue: %3\\nCell: %4."},
    {1154,
     "Neumann boundary condition value is neither numerical nor correct formula.\\nError occured "
     "in\\n%0: %1\\nProperty: %2\\nValue: %3\\nCell: %4."},
    {1155,
     "Vertex loading value is neither numerical nor correct formula.\\nError occured "
     "in\\n%0: %1\\nProperty: %2\\nValue: %3\\nCell: %4."},
    {1156,
     "Block heat source value is neither numerical nor correct formula.\\nError occured "
     "in\\n%0: %1\\nProperty: %2\\nValue: %3\\nCell: %4."},
    {1157,
     "At least one of convection components is neither numerical nor correct formula.\\nError "
     "occured in\\n%0: %1\\nAlpha: %2\\nT0: %3."},
    {1158,
     "Vertex heat source value is neither numerical nor correct formula.\\nError occured "
     "in\\n%0: %1\\nProperty: %2\\nValue: %3\\nCell: %4."},
    {1159,
     "Electric conductivity must be non-negative.\\nError occured in\\n%0: %1\\nConductivity = "
     "%2."},
    {1160,
     "You cannot define Radial current in Transient Electromagnetics problem with positive "
     "electric conductivity.\\nError occured in\\n%0: %1."},
    {1161,
     "You cannot define Serial conductors and a Total Current in Transient Electromagnetics "
     "problem with positive electric conductivity.\\nError occured in\\n%0: %1."},
    {1162,
     "At least one of radiation components is neither numerical nor correct formula.\\nError "
     "occured in\\n%0: %1\\nBeta: %2\\nT0: %3."},
    {1163,
     "Edge flux value is neither numerical nor correct formula.\\nError occured in\\n%0: "
     "%1\\nProperty: %2\\nValue: %3\\nCell: %4."},
    {1164,
     "Block loading value is neither numerical nor correct formula.\\nError occured in\\n%0: "
     "%1\\nProperty: %2\\nValue: %3\\nCell: %4."},
    {1165,
     "Dirichlet boundary condition value is neither numerical nor correct formula.\\nError occured "
     "in\\n%0: %1\\nProperty: %2\\nValue: %3\\nCell: %4."},
    {1166,
     "Neumann boundary condition value is neither numerical nor correct formula.\\nError occured "
     "in\\n%0: %1\\nProperty: %2\\nValue: %3\\nCell: %4."},
    {1167,
     "Dirichlet boundary condition value is neither numerical nor correct formula.\\nError occured "
     "in\\n%0: %1\\nProperty: %2\\nValue: %3\\nCell: %4."},
    {1168,
     "Vertex loading value is neither numerical nor correct formula.\\nError occured "
     "in\\n%0: %1\\nProperty: %2\\nValue: %3\\nCell: %4."},
    {1169,
     "Dirichlet boundary condition value is neither numerical nor correct formula.\\nError occured "
     "in\\n%0: %1\\nProperty: %2\\nValue: %3\\nCell: %4."},
    {1170,
     "Dirichlet boundary condition value is neither numerical nor correct formula.\\nError occured "
     "in\\n%0: %1\\nProperty: %2\\nValue: %3\\nCell: %4."},
    {1171,
     "Dirichlet boundary condition value is neither numerical nor correct formula.\\nError occured "
     "in\\n%0: %1\\nProperty: %2\\nValue: %3\\nCell: %4."},
    {1172,
     "Dirichlet boundary condition value is neither numerical nor correct formula.\\nError occured "
     "in\\n%0: %1\\nProperty: %2\\nValue: %3\\nCell: %4."},
    {1173,
     "Dirichlet boundary condition value is neither numerical nor correct formula.\\nError occured "
     "in\\n%0: %1\\nProperty: %2\\nValue: %3\\nCell: %4."},
    {1174,
     "Neumann boundary condition value is neither numerical nor correct formula.\\nError occured "
     "in\\n%0: %1\\nProperty: %2\\nValue: %3\\nCell: %4."},
    {1175,
     "Dirichlet boundary condition value is neither numerical nor correct formula.\\nError occured "
     "in\\n%0: %1\\nProperty: %2\\nValue: %3\\nCell: %4."},
    {1176,
     "Vertex loading value is neither numerical nor correct formula.\\nError occured "
     "in\\n%0: %1\\nProperty: %2\\nValue: %3\\nCell: %4."},
    {1177,
     "Source loading value is neither numerical nor correct formula.\\nError occured "
     "in\\n%0: %1\\nProperty: %2\\nValue: %3\\nCell: %4."},
    {1178,
     "Source loading phase is neither numerical nor correct formula.\\nError occured "
     "in\\n%0: %1\\nProperty: %2\\nValue: %3\\nCell: %4."},
    {1179,
     "Dirichlet boundary condition value is neither numerical nor correct formula.\\nError occured "
     "in\\n%0: %1\\nProperty: %2\\nValue: %3\\nCell: %4."},
    {1180,
     "Dirichlet boundary condition phase is neither numerical nor correct formula.\\nError occured "
     "in\\n%0: %1\\nProperty: %2\\nValue: %3\\nCell: %4."},
    {1181,
     "Neumann boundary condition value is neither numerical nor correct formula.\\nError occured "
     "in\\n%0: %1\\nProperty: %2\\nValue: %3\\nCell: %4."},
    {1182,
     "Neumann boundary condition phase is neither numerical nor correct formula.\\nError occured "
     "in\\n%0: %1\\nProperty: %2\\nValue: %3\\nCell: %4."},
    {1183,
     "Dirichlet boundary condition value is neither numerical nor correct formula.\\nError occured "
     "in\\n%0: %1\\nProperty: %2\\nValue: %3\\nCell: %4."},
    {1184,
     "Dirichlet boundary condition phase is neither numerical nor correct formula.\\nError occured "
     "in\\n%0: %1\\nProperty: %2\\nValue: %3\\nCell: %4."},
    {1185,
     "Vertex loading value is neither numerical nor correct formula.\\nError occured "
     "in\\n%0: %1\\nProperty: %2\\nValue: %3\\nCell: %4."},
    {1186,
     "Vertex loading phase is neither numerical nor correct formula.\\nError occured "
     "in\\n%0: %1\\nProperty: %2\\nValue: %3\\nCell: %4."},
    {1187,
     "Block X-Force value is neither numerical nor correct formula.\\nError occured in\\n%0: "
     "%1\\nProperty: %2\\nValue: %3\\nCell: %4."},
    {1188,
     "Block Y-Force value is neither numerical nor correct formula.\\nError occured in\\n%0: "
     "%1\\nProperty: %2\\nValue: %3\\nCell: %4."},
    {1189,
     "Edge Pressure value is neither numerical nor correct formula.\\nError occured in\\n%0: "
     "%1\\nProperty: %2\\nValue: %3\\nCell: %4."},
    {1190,
     "Edge X-Force value is neither numerical nor correct formula.\\nError occured in\\n%0: "
     "%1\\nProperty: %2\\nValue: %3\\nCell: %4."},
    {1191,
     "Edge Y-Force value is neither numerical nor correct formula.\\nError occured in\\n%0: "
     "%1\\nProperty: %2\\nValue: %3\\nCell: %4."},
    {1192,
     "Vertex X-Force value is neither numerical nor correct formula.\\nError occured "
     "in\\n%0: %1\\nProperty: %2\\nValue: %3\\nCell: %4."},
    {1193,
     "Vertex Y-Force value is neither numerical nor correct formula.\\nError occured "
     "in\\n%0: %1\\nProperty: %2\\nValue: %3\\nCell: %4."},
    {1194,
     "Electric permittivity must be positive.\\nError occured in\\n%0: %1\\nPermittivity, x = "
     "%2\\nPermittivity, y = %3."},
    {1195,
     "Electric permittivity can be zero only in both directions at once.\\nError occured "
     "in\\n%0: %1\\nPermittivity, x = %2\\nPermittivity, y = %3."},
    {1196,
     "Electric conductivity must be positive.\\nError occured in\\n%0: %1\\nConductivity, x = "
     "%2\\nConductivity, y = %3."},
    {1197,
     "Electric conductivity can be zero only in both directions at once.\\nError occured "
     "in\\n%0: %1\\nConductivity, x = %2\\nConductivity, y = %3."},
    {1198,
     "Illegal edge boundary condition type.\\nEdge boundary condition types in time-harmonic "
     "electrics are: No BC, Dirichlet, Neumann, Floating conductor.\\nError occured in\\n%0: "
     "%1\\nBoundary condition: %2."},
    {1199,
     "Dirichlet boundary condition value is neither numerical nor correct formula.\\nError occured "
     "in\\n%0: %1\\nProperty: %2\\nValue: %3\\nCell: %4."},
    {1200,
     "Dirichlet boundary condition phase is neither numerical nor correct formula.\\nError occured "
     "in\\n%0: %1\\nProperty: %2\\nValue: %3\\nCell: %4."},
    {1201,
     "Neumann boundary condition value is neither numerical nor correct formula.\\nError occured "
     "in\\n%0: %1\\nProperty: %2\\nValue: %3\\nCell: %4."},
    {1202,
     "Neumann boundary condition phase is neither numerical nor correct formula.\\nError occured "
     "in\\n%0: %1\\nProperty: %2\\nValue: %3\\nCell: %4."},
    {1203,
     "Illegal vertex boundary condition type.\\nVertex boundary condition types in time-harmonic "
     "electrics are: No BC, Dirichlet, Constant loading.\\nError occured in\\n%0: %1\\nBoundary "
     "condition: %2."},
    {1204,
     "Dirichlet boundary condition value is neither numerical nor correct formula.\\nError occured "
     "in\\n%0: %1\\nProperty: %2\\nValue: %3\\nCell: %4."},
    {1205,
     "Dirichlet boundary condition phase is neither numerical nor correct formula.\\nError occured "
     "in\\n%0: %1\\nProperty: %2\\nValue: %3\\nCell: %4."},
    {1206,
     "Vertex loading value is neither numerical nor correct formula.\\nError occured "
     "in\\n%0: %1\\nProperty: %2\\nValue: %3\\nCell: %4."},
    {1207,
     "Vertex loading phase is neither numerical nor correct formula.\\nError occured "
     "in\\n%0: %1\\nProperty: %2\\nValue: %3\\nCell: %4."},
    {1208,
     "The curve's cubics do not meet its points.\nPress \"Correct wrong value\" to make the "
     "curve the spline through its points.\nError occured in\n%0: %1\nProperty: "
     "%2."},
    {1209,
     "A date, an error or a Boolean is no number or formula.\nError occured in\n%0: %1\nProperty: "
     "%2\nValue: %3\nCell: %4."},
    {1301, "ErrorESBNegativeK"},
    {1302, "ErrorESBZeroOne"},
    {1303, "ErrorESEConditionType"},
    {1304, "ErrorESVConditionType"},
    {1305, "ErrorMSBNegativeK"},
    {1306, "ErrorMSBZeroOne"},
    {1307, "ErrorMSBStartSpline"},
    {1308, "ErrorMSBNegativeB"},
    {1309, "ErrorMSBSmallH"},
    {1311, "ErrorMSEConditionType"},
    {1312, "ErrorMSVConditionType"},
    {1313, "ErrorHTBNegativeK"},
    {1314, "ErrorHTBZeroOne"},
    {1315, "ErrorHTBCondNegativeT"},
    {1316, "ErrorHTBCondNegativeL"},
    {1317, "ErrorHTBSrcNegativeT"},
    {1318, "ErrorHTBNegativeHeat"},
    {1319, "ErrorHTBNegativeDensity"},
    {1320, "ErrorHTBHeatT"},
    {1321, "ErrorHTBHeatC"},
    {1322, "ErrorHTEConditionType"},
    {1325, "ErrorHTVConditionType"},
    {1326, "ErrorCFBNegativeK"},
    {1327, "ErrorCFBZeroOne"},
    {1328, "ErrorCFEConditionType"},
    {1329, "ErrorCFVConditionType"},
    {1330, "ErrorHEBNegativeK"},
    {1331, "ErrorHEBZeroOne"},
    {1332, "ErrorHEBCond"},
    {1333, "ErrorHEEConditionType"},
    {1334, "ErrorHEVConditionType"},
    {1335, "ErrorSABNegativeYoung"},
    {1336, "ErrorSABZeroOne"},
    {1337, "ErrorSABPoisson"},
    {1338, "ErrorSABShear"},
    {1339, "ErrorSABIsotropicShear"},
    {1340, "ErrorSABASCompression"},
    {1341, "ErrorSABASTension"},
    {1342, "ErrorSABASShear"},
    {1343, "ErrorSAEConditionType"},
    {1344, "ErrorSAVConditionType"},
    {1345, "ErrorNeedNumerical"},
    {1346, "ErrorNeedNumericOrSpline"},
    {1347, "ErrorNeedNumericInSpline"},
    {1348, "ErrorNeedCoordinates"},
    {1349, "ErrorNeedBoolean"},
    {1350, "ErrorNeedBC"},
    {1351, "ErrorMSBStartSplineCC"},
    {1352, "ErrorMSBTransientTotal"},
    {1353, "ErrorMSBLoadingFormula"},
    {1354, "ErrorMSENeumannFormula"},
    {1355, "ErrorMSVLoadingFormula"},
    {1356, "ErrorHTBLoadingFormula"},
    {1357, "ErrorHTEConvectionFormula"},
    {1358, "ErrorHTVLoadingFormula"},
    {1359, "ErrorMSBNegativeConductivity"},
    {1360, "ErrorMSBTransientRadial"},
    {1361, "ErrorMSBTransientSerial"},
    {1362, "ErrorHTERadiationFormula"},
    {1363, "ErrorHTEFluxFormula"},
    {1364, "ErrorESBLoadingFormula"},
    {1365, "ErrorESEDirichletFormula"},
    {1366, "ErrorESENeumannFormula"},
    {1367, "ErrorESVDirichletFormula"},
    {1368, "ErrorESVLoadingFormula"},
    {1369, "ErrorMSEDirichletFormula"},
    {1370, "ErrorMSVDirichletFormula"},
    {1371, "ErrorHTEDirichletFormula"},
    {1372, "ErrorHTVDirichletFormula"},
    {1373, "ErrorCFEDirichletFormula"},
    {1374, "ErrorCFENeumannFormula"},
    {1375, "ErrorCFVDirichletFormula"},
    {1376, "ErrorCFVLoadingFormula"},
    {1377, "ErrorHEBLoadingFormula"},
    {1378, "ErrorHEBLoadingPhaseFormula"},
    {1379, "ErrorHEEDirichletFormula"},
    {1380, "ErrorHEEDirichletPhaseFormula"},
    {1381, "ErrorHEENeumannFormula"},
    {1382, "ErrorHEENeumannPhaseFormula"},
    {1383, "ErrorHEVDirichletFormula"},
    {1384, "ErrorHEVDirichletPhaseFormula"},
    {1385, "ErrorHEVLoadingFormula"},
    {1386, "ErrorHEVLoadingPhaseFormula"},
    {1387, "ErrorSABForceXFormula"},
    {1388, "ErrorSABForceYFormula"},
    {1389, "ErrorSAEPressureFormula"},
    {1390, "ErrorSAEForceXFormula"},
    {1391, "ErrorSAEForceYFormula"},
    {1392, "ErrorSAVForceXFormula"},
    {1393, "ErrorSAVForceYFormula"},
    {1394, "ErrorECBNegativeK"},
    {1395, "ErrorECBZeroOne"},
    {1396, "ErrorECBNegativeCond"},
    {1397, "ErrorECBZeroCond"},
    {1398, "ErrorECEConditionType"},
    {1399, "ErrorECEDirichletFormula"},
    {1400, "ErrorECEDirichletPhaseFormula"},
    {1401, "ErrorECENeumannFormula"},
    {1402, "ErrorECENeumannPhaseFormula"},
    {1403, "ErrorECVConditionType"},
    {1404, "ErrorECVDirichletFormula"},
    {1405, "ErrorECVDirichletPhaseFormula"},
    {1406, "ErrorECVLoadingFormula"},
    {1407, "ErrorECVLoadingPhaseFormula"},
    {1408, "ErrorCurveCubics"},
    {1409, "ErrorNoNumberCell"},
    {2021, "Permittivity, x"},
    {2031, "Permittivity, y"},
    {2041, "Permittivity, coordinates"},
    {2061, "Absolute permittivity, x"},
    {2071, "Absolute permittivity, y"},
    {2081, "Loading"},
    {2091, "Boundary condition type"},
    {2101, "Voltage"},
    {2111, "Voltage, x"},
    {2121, "Voltage, y"},
    {2131, "Surface charge"},
    {2141, "Boundary condition type"},
    {2151, "Voltage"},
    {2161, "Electric charge"},
    {3021, "Permeability, x"},
    {3031, "Permeability, y"},
    {3051, "Absolute permeability, x"},
    {3061, "Absolute permeability, y"},
    {3071, "Permeability, coordinates"},
    {3081, "Coercive force"},
    {3091, "Coercive force direction"},
    {3101, "Loading"},
    {3111, "Total Ampere-turns"},
    {3121, "Radial current density"},
    {3131, "Serial conductors"},
    {3141, "Boundary condition type"},
    {3151, "Magnetic potential"},
    {3161, "Magnetic potential, x"},
    {3171, "Magnetic potential, y"},
    {3181, "Tangential field"},
    {3191, "Boundary condition type"},
    {3201, "Magnetic potential"},
    {3211, "Linear current"},
    {3221, "Conductivity"},
    {4021, "Thermal conductivity, x"},
    {4031, "Thermal conductivity, y"},
    {4041, "Thermal conductivity, coordinates"},
    {4051, "Heat source"},
    {4061, "Specific heat"},
    {4071, "Volume density"},
    {4081, "Boundary condition type"},
    {4091, "Temperature"},
    {4101, "Temperature, x"},
    {4111, "Temperature, y"},
    {4121, "Heat Flux"},
    {4131, "Heat Flux, q"},
    {4141, "Convection"},
    {4151, "Convection, alpha"},
    {4161, "Convection, T0"},
    {4171, "Radiation"},
    {4181, "Radiation, beta"},
    {4191, "Radiation, T0"},
    {4201, "Boundary condition type"},
    {4211, "Temperature"},
    {4221, "Heat source"},
    {5021, "Young's moduli, x"},
    {5031, "Young's moduli, y"},
    {5041, "Young's moduli, z"},
    {5061, "Poisson's ratio, x"},
    {5071, "Poisson's ratio, y"},
    {5081, "Poisson's ratio, z"},
    {5091, "Shear modulus"},
    {5101, "Elasticity coordinates"},
    {5121, "Allowable tension, x"},
    {5131, "Allowable tension, y"},
    {5151, "Allowable compression, x"},
    {5161, "Allowable compression, y"},
    {5171, "Allowable shear, +"},
    {5181, "Allowable shear, -"},
    {5201, "Thermal expansion, x"},
    {5211, "Thermal expansion, y"},
    {5221, "Thermal expansion, z"},
    {5231, "Temperature difference"},
    {5241, "Body force (fx)"},
    {5251, "Body force (fx), x"},
    {5261, "Body force (fx), y"},
    {5271, "Body force (fy)"},
    {5281, "Body force (fy), x"},
    {5291, "Body force (fy), y"},
    {5301, "Boundary condition type"},
    {5311, "Displacement (fixed X)"},
    {5321, "Displacement (fixed X), x"},
    {5331, "Displacement (fixed X), y"},
    {5341, "Displacement (fixed Y)"},
    {5351, "Displacement (fixed Y), x"},
    {5361, "Displacement (fixed Y), y"},
    {5371, "Pressure"},
    {5381, "Pressure, x"},
    {5391, "Pressure, y"},
    {5401, "Force, x"},
    {5411, "Force, y"},
    {5421, "Coordinates"},
    {5431, "Boundary condition type"},
    {5441, "Constraint, x"},
    {5451, "Constraint, y"},
    {5461, "Force, x"},
    {5471, "Force, y"},
    {5481, "Spring, kx"},
    {5491, "Spring, dx"},
    {5501, "Spring, ky"},
    {5511, "Spring, dy"},
    {5521, "Coordinates"},
    {6021, "Electric resistivity, x"},
    {6031, "Electric resistivity, y"},
    {6041, "Electric resistivity, coordinates"},
    {6051, "Boundary condition type"},
    {6061, "Voltage"},
    {6071, "Voltage, x"},
    {6081, "Voltage, y"},
    {6091, "Normal current density"},
    {6101, "Boundary condition type"},
    {6111, "Voltage"},
    {6121, "External current"},
    {7021, "Permeability, x"},
    {7031, "Permeability, y"},
    {7041, "Absolute permeability"},
    {7051, "Absolute permeability, x"},
    {7061, "Absolute permeability, y"},
    {7071, "Permeability, coordinates"},
    {7081, "Conductivity"},
    {7091, "Loading"},
    {7101, "Phase"},
    {7111, "Total current"},
    {7121, "Serial conductors"},
    {7131, "Boundary condition type"},
    {7141, "Magnetic potential"},
    {7151, "Magnetic potential, x"},
    {7161, "Magnetic potential, y"},
    {7171, "Magnetic potential, Phase"},
    {7181, "Tangential field"},
    {7191, "Tangential field phase"},
    {7201, "Boundary condition type"},
    {7211, "Magnetic potential"},
    {7221, "Magnetic potential phase"},
    {7231, "Linear current"},
    {7241, "Linear current phase"},
    {8021, "Permittivity, x"},
    {8031, "Permittivity, y"},
    {8041, "Permittivity, coordinates"},
    {8061, "Absolute permittivity, x"},
    {8071, "Absolute permittivity, y"},
    {8091, "Conductivity, x"},
    {8101, "Conductivity, y"},
    {8131, "Boundary condition type"},
    {8141, "Voltage"},
    {8151, "Voltage, x"},
    {8161, "Voltage, y"},
    {8171, "Voltage, Phase"},
    {8181, "Normal current density"},
    {8191, "Normal current density phase"},
    {8201, "Boundary condition type"},
    {8211, "Voltage"},
    {8221, "Voltage phase"},
    {8231, "External current"},
    {8241, "External current phase"},
    {18000, "Polar"},
    {18001, "Cartesian"},
    {18002, "No BC"},
    {18003, "Dirichlet"},
    {18004, "Fixed X"},
    {18005, "Fixed X and Y"},
    {18006, "Fixed Y"},
    {18007, "Floating conductor"},
    {18008, "Constant loading"},
    {18009, "Neumann"},
    {18010, "Even-Periodic"},
    {18011, "Odd-Periodic"},
    {18020, "Yes"},
    {18021, "No"},
    {18022, "True"},
    {18023, "False"},
};

}  // namespace

// Finds the row by binary search, so the cost grows only with the logarithm of the table's size,
// and the table must stay sorted by id. A missing row gives nullopt, which differs from a row
// whose text is empty. LoadConverterString and FormatResString both turn that difference into the
// empty text, so a caller that must tell the two apart has to ask here. Nothing is written, so
// calls from several threads don't disturb one another.
std::optional<std::string> ConverterString(int id) {
    // One past the last row, taken from the array itself, so added rows are covered with no count
    // to update. It serves both as the upper limit of the search and as the mark for "no such row"
    // in the test below.
    const auto* end = std::end(kConverterStrings);
    // Gives the first row whose id is not less than the wanted one, which is not yet a match. The
    // comparison takes a row on the left and a bare id on the right, the order lower_bound calls
    // it in, so no dummy row has to be built for the key. The search trusts the sorting and
    // reports nothing when it is broken: a row 1210 added after 18023 would not be found, since
    // the search would stop at row 1301, the first with a greater id.
    const auto* row =
        std::lower_bound(std::begin(kConverterStrings), end, id,
                         [](const ConverterStringRow& r, int key) { return r.id < key; });
    // The end test must come first, since reading the id there would go past the array. Id 18024
    // is above the last row and stops at the end. Id 1004 falls in a gap, so the search lands on
    // row 1005 and the id comparison turns it down; without that comparison the caller would get
    // the text about an unknown file extension. An id below the first row, such as 0 or a negative
    // one, lands on row 101 and is refused in the same way.
    if (row == end || row->id != id) return std::nullopt;
    // The caller gets its own copy and may change it without touching the table. The text comes
    // exactly as stored, with escapes and placeholders unresolved and outer spaces kept: row 101
    // ends in a space, while row 332 has the same words without it.
    return std::string(row->text);
}

}  // namespace Morphadex
