// String table of the picture dialogs (picture settings, contour by
// coordinates) and of the colour legend pane.

#include <iterator>

#include "lexipack/string_table.h"

namespace Lexipack {
namespace {

const StringEntry kPictureDialogsStrings[] = {
    {0, ""},  // ids of 0 are not entries
    // Captions of the point edits of the contour-by-coordinates dialog
    // (axis placeholders replaced for the problem's geometry).
    {35040, "&@x:"},
    {35041, "&@y:"},
    // The OK button of that dialog: line 0 while the contour has no part
    // yet, line 1 once it has.
    {35540, "&Start\n&Add"},
    {35541, "The contour holds only its start point.\nKeep the dialog open to add the next point?"},
    {35542, "The picture settings are not available in this build for this kind of result."},
    // The legend's context menu: copy, reset the range, black and white,
    // close.
    {35543, "&Copy\n&Reset range\n&Black and white\nC&lose legend"},
    // The status bar while a range is dragged on the legend.
    {35544, "Range %s to %s"},
};

}  // namespace

StringTable PictureDialogsStrings() {
    return {kPictureDialogsStrings, std::size(kPictureDialogsStrings)};
}

}  // namespace Lexipack
