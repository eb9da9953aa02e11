// String table of the calculator wizards (capacitance and inductance): their
// captions, the fonts of their page titles, the groups and items they write
// into the values window, the texts of their label trees and their
// messages.
//
// A font description has three lines: the face name, the size in points,
// the style letters (b bold, i italic, u underline, s strike-out). The
// label texts of the trees are two lines placed before and after the
// number: "name" + line 0 + number + line 1.

#include <iterator>

#include "lexipack/string_table.h"

namespace Lexipack {
namespace wizard_strings {

const StringEntry kWizardStrings[] = {
    // Captions of the sheets and roots of their chapters in the values
    // window.
    {35451, "Capacitance"},
    {35452, "Inductance"},
    {35453, "Impedance"},
    // Page title fonts: the heading (1049) and the line under it (1181).
    {35454, "Sans Serif\n12\nb"},
    {35455, "Sans Serif\n9\n"},
    // Groups and entries.
    {35460, "Symmetry"},
    {35461, "By energy"},
    {35462, "By flux linkage"},
    {35464, "Contour"},
    {35465, "By charge"},
    {35470, "Blocks"},
    {35471, "Edges"},
    {35472, "Vertices"},
    {35476, "Conductors"},
    {35477, "Vertices"},
    {35478, "(nothing to choose)"},
    // Tree texts around the number: current, charge, potential.
    {35473, " (\n A)"},
    {35474, " (\n C)"},
    {35475, " (\n V)"},
    // The inductance's complete page: the energy or flux line (line 0 flux
    // linkage, line 1 energy).
    {35375, "Flux linkage\nEnergy"},
    {35376, "{gY} =\nW ="},
    {35377, "Wb\nJ"},
    // Messages.
    {35463, "The current is 0: choose the conductors that carry it."},
    {35467, "This calculation is not available in this build."},
    // Commands (status line text, then tool tip).
    {35580, "Compute a capacitance or an inductance from the field\nCalculator wizard"},
    {35581, "Compute an impedance from the field\nImpedance wizard"},
};

}  // namespace wizard_strings

StringTable WizardStrings() {
    return {wizard_strings::kWizardStrings, std::size(wizard_strings::kWizardStrings)};
}

}  // namespace Lexipack
