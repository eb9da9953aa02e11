// String table of the circuit editor: the device kinds, its messages, the
// undo steps and the block label check.

#include <iterator>

#include "lexipack/string_table.h"

namespace Lexipack {
namespace {

// A device kind's text holds four lines, each ended by a new-line: the
// kind's caption, the symbol of its value, its unit and the prefix of new
// names.
const StringEntry kCircuitEditorStrings[] = {
    // The circuit template's document strings: window title, document name,
    // File New name, filter text, extension, registry type id and type name.
    {145, "\nCircuit\nCircuit\nCalvora circuits (*.kcr)\n.kcr\nCalvora.Circuit\nCalvora circuit"},
    {4016,
     "The circuit %s is open in another window. Close it there, or save this circuit under "
     "another name."},
    {5037, "Resistor\nR\nOhm\nR\n"},
    {5038, "Inductor\nL\nH\nL\n"},
    {5039, "Capacitor\nC\nF\nC\n"},
    {5040, "Voltage source\nU\nV\nV\n"},
    {5041, "Current source\nI\nA\nI\n"},
    {5042, "Block of the field model\nBlock\n-\nBlock\n"},
    {5100, "Circuit Element"},
    {5101,
     "No problem uses this circuit, so its area labels cannot be listed: type the label's "
     "name."},
    {5102, "Enter the name of the area label this block stands for."},
    {5103, "The circuit already has a block for the area label \"%s\"."},
    {5104, "The problem has no area label that a block can stand for: type the label's name."},
    {5105, "Enter a name for the element."},
    {5106, "Another element of the circuit already has this name."},
    {5107, "%d elements are selected."},
    {5108, "Selection"},
    {5109,
     "This circuit file was written by an old version of the program and holds no elements "
     "that can be read."},
    {5110, "A device already starts at this point. Replace it?"},
    {5111, "The area label \"%s\" cannot be a block of the circuit: %s"},
    {5112, "Drag to move. Hold Ctrl to copy, Alt to let connected wires follow one step only."},
    {5113, "Moving; connected wires follow one step only."},
    {5114, "Copying."},
    {5115, "The label is neither in the model nor in the label data."},
    {5116, "The label is in the label data, but no area of the model carries it."},
    {5117, "The label is in the model, but the label data give it no properties."},
    {5118,
     "The label's material cannot carry the circuit's current: its permeability or its "
     "conductivity is 0."},
    {5119, "Place Device"},
    {5120, "Delete"},
    {5121, "Properties"},
    {5122, "Rotate"},
    {5123, "Draw Wires"},
    {5124, "Move"},
    {5125, "Copy by Dragging"},
    {5126, "Cut"},
    {5127, "Paste"},
    // Commands of the circuit window that its bar and menus show: "prompt\ntip".
    {32838, "Show the whole circuit\nZoom All"},
    {32839, "Zoom in by two about the middle of the window\nZoom In"},
    {32911, "Back to selecting elements\nSelect"},
    {32918, "Paste at the point of the right click\nPaste Here"},
    {5150, "&Undo %s\tCtrl+Z"},
    {5151, "&Redo %s\tCtrl+Y"},
};

}  // namespace

StringTable CircuitEditorStrings() {
    return {kCircuitEditorStrings, std::size(kCircuitEditorStrings)};
}

}  // namespace Lexipack
