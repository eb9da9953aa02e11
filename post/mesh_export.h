#pragma once
// The mesh export: the post-processing mesh of the current layer as a text
// file, every line ending in "\r\n" (the last too):
//   1. the header: "%8d" seven times (node lines, element lines, values per
//      corner, block labels, edge-segment lines, 1 axisymmetric / 0 plane,
//      the problem kind) and "%#14.5g" metres per display length unit;
//   2. node lines "%8d%#14.5g%#14.5g": number, x, y (display units):
//      every vertex, then the interior nodes of every edge of the solved
//      region, then the inner nodes of every solved block;
//   3. element lines, one per triangle of every solved block:
//      "%8d%8d%8d%8d" the three corner numbers and the block's label index,
//      then "%#14.5g" for each value of each corner (the family's corner
//      values: U and the field vector for the general family);
//   4. block-label lines "%16s    " the name, then "%#14.5g" for each of the
//      label's constants when it has a material;
//   5. edge-segment lines "%8d%8d%8d%8d": for each edge of the solved
//      region that is not one of the model file's flagged edges, one line
//      per pair of consecutive nodes from its first vertex to its second,
//      with the label indexes of the blocks on its two sides (-1 for a side
//      without a solved, labelled block).
// A label index is the position of the label's data record in the
// document's block label data, -1 for none. Edges outside the solved
// region have no node records and give no lines.
//
// The file is written beside the target and renamed over it when complete.

#include "post/grid_export.h"

namespace ShowSpace {

class IResultFamily;

// Writes the mesh file to `path`.
ExportOutcome WriteMeshExport(IResultFamily& family, const std::string& path);

}  // namespace ShowSpace
