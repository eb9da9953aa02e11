// String table of the data tree and label view, the label sheet and its editing frame.

#include <iterator>

#include "lexipack/string_table.h"

namespace Lexipack {
namespace {

const StringEntry kDataTreeStrings[] = {
    {101, "The name \"%s\" is already used by another label of this kind."},
    {2001, "New label"},
    // After the document's title in the root of a data window: 3001 + the
    // problem kind 0-8.
    {3001, " - Electrostatic data"},
    {3002, " - Magnetic data"},
    {3003, " - Heat transfer data"},
    {3004, " - Transient heat transfer data"},
    {3005, " - Stress analysis data"},
    {3006, " - DC conduction data"},
    {3007, " - AC magnetic data"},
    {3008, " - Transient magnetic data"},
    {3009, " - AC conduction data"},
    {3044,
     "Label properties cannot be edited: the label property sheets are not available in "
     "this build."},
    {3045, "The label cannot be pasted: %s.\nNothing was changed."},
};

}  // namespace

StringTable DataTreeStrings() { return {kDataTreeStrings, std::size(kDataTreeStrings)}; }

}  // namespace Lexipack
