// String table of the label automation objects: labels, label contents and
// their value objects.

#include <iterator>

#include "lexipack/string_table.h"

namespace Lexipack {
namespace {

// Supplies the refusals of label operations as complete sentences without placeholders, so they
// need no arguments. 10034 spells out the accepted kinds, 2 to 9 without 5, and must change along
// with that set.
const StringEntry kLabelStrings[] = {
    {10018, "The label cannot be copied here: it has no data, or it is of another label kind."},
    {10019, "Another label of this kind already has this name."},
    {10027, "The value is neither a number nor a valid formula."},
    {10033, "This object already stands for a data document."},
    {10034, "The document kind must be a data document kind: 2, 3, 4, 6, 7, 8 or 9."},
    {10060, "The object is not a content of this label's kind and problem kind."},
    {10061, "The label belongs to a data document of another problem kind."},
    {10062, "The content's condition is not one this label kind has."},
    {10063, "The load of a stress vertex is its force: use ForceX and ForceY."},
};

}  // namespace

// The array is local to its source file, so other code reaches the rows through this function.
StringTable LabelStrings() { return {kLabelStrings, std::size(kLabelStrings)}; }

}  // namespace Lexipack
