// String table of the field window.

#include <iterator>

#include "lexipack/string_table.h"

namespace Lexipack {
namespace {

const StringEntry kFieldWindowStrings[] = {
    // The field window's document template: its window title (line 0).
    {143, "Field\n\n\n\n\n\n"},
    // Captions of the field window's side panes.
    {1072, "Values"},
    {1073, "Legend"},
    // Contour mode by contour state 0-4.
    {35500,
     "Contour Mode\nStart a Contour\nContinue the Contour\nContinue the Contour\nAdd a Region"},
    // Undo of a contour step: "nothing to undo", then the prefix of the step.
    {35501, "Can't Undo\nUndo "},
    // The steps by edit state 3-7.
    {35502, "Line\nRegion\nEdge\n\nArc"},
};

}  // namespace

StringTable FieldWindowStrings() { return {kFieldWindowStrings, std::size(kFieldWindowStrings)}; }

}  // namespace Lexipack
