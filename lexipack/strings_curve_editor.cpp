// String table of the curve editor and its dialogs.

#include <iterator>

#include "lexipack/string_table.h"

namespace Lexipack {
namespace {

const StringEntry kCurveEditorStrings[] = {
    // The title of the curve editor: "<vertical>(<horizontal>) " + this +
    // the label's name.
    {31900, "curve of label "},
    // The add button: line 0 with no point selected, line 1 with one.
    {31905, "&Add\n&Replace"},
    {30023, "The value must not be negative."},
    {30024, "The value must be positive."},
    {30025,
     "The curve does not rise steadily between this point and the one before it. "
     "Do you want to go back to the point?\n\n"
     "Yes: show the point.\nNo: accept the curve as it is."},
    {30026,
     "The curve is not positive everywhere near this point. Do you want to go back to "
     "the point?\n\nYes: show the point.\nNo: accept the curve as it is."},
    {30027,
     "The curve becomes negative near this point. Do you want to go back to the point?"
     "\n\nYes: show the point.\nNo: accept the curve as it is."},
    {30029, "The value must be above the negative of the coercive force."},
};

}  // namespace

StringTable CurveEditorStrings() { return {kCurveEditorStrings, std::size(kCurveEditorStrings)}; }

}  // namespace Lexipack
