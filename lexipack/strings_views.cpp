// String table of the drawing views, XY plots and table views.

#include <iterator>

#include "lexipack/string_table.h"

namespace Lexipack {
namespace {

const StringEntry kViewsStrings[] = {
    {0, ""},
    // Copy, move and rotate dialog: its titles (copy, move), the captions
    // of the vector and centre fields (line 2 x symmetry + polar), the text
    // of each kind, and the messages of the refused numbers.
    {1007, "Copy\nMove"},
    {30021, "The scale factor must be greater than 0."},
    {30022, "The number of copies must be a whole number of at least 1."},
    {32850, "Shift in &@x:\nShift &radius:\nShift in &@x:\nShift &radius:"},
    {32851, "Shift in &@y:\nShift &angle:\nShift in &@y:\nShift &angle:"},
    {32852, "Centre &@x:\nCentre &radius:\nCentre &@x:\nCentre &radius:"},
    {32853, "Centre &@y:\nCentre &angle:\nCentre &@y:\nCentre &angle:"},
    {32855,
     "Shift the selection by a vector.\nTurn the selection about a centre.\n"
     "Scale the selection about a centre.\nMirror the selection in a line through a centre."},
    // Grid export: the file types of text and binary output; each line's
    // first full stop starts the four-character extension.
    {35439, "Text files (.txt)\nBinary files (.bin)"},
    // Printing and pictures of the drawing and plot views.
    {35433, "The print preview of the picture could not be made."},
    {35434, "The picture could not be printed to %s."},
    {35435, "PDF documents (*.pdf)|*.pdf||"},
};

}  // namespace

StringTable ViewsStrings() { return {kViewsStrings, std::size(kViewsStrings)}; }

}  // namespace Lexipack
