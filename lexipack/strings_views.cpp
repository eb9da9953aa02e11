// String table of the drawing views, XY plots and table views.

#include <iterator>

#include "lexipack/string_table.h"

namespace Lexipack {
namespace {

const StringEntry kStrings[] = {
    {0, ""},
    // Grid export: the file types of text and binary output; each line's
    // first full stop starts the four-character extension.
    {35439, "Text files (.txt)\nBinary files (.bin)"},
    // Printing and pictures of the drawing and plot views.
    {35440, "The print preview of the picture could not be made."},
    {35441, "The picture could not be printed to %s."},
    {35442, "PDF documents (*.pdf)|*.pdf||"},
};

}  // namespace

StringTable ViewsStrings() { return {kStrings, std::size(kStrings)}; }

}  // namespace Lexipack
