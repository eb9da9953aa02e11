// String table of the problem tree view and sending a problem by mail.

#include <iterator>

#include "lexipack/string_table.h"

namespace Lexipack {
namespace {

const StringEntry kProblemTreeStrings[] = {
    {1010, "The problem %s has been solved. Do you want to open its results?"},
    // The link captions 1500-1504 are the coupled quantities' names of the
    // properties sheet's table (strings_problem_sheet.cpp).
    {3015, "No links"},
    {3016, "(none)"},
    // Lines: the model, data and second data file captions, the links
    // branch, the circuit caption.
    {3031, "Model: \nData: \nLibrary: \nLinks\nCircuit: "},
    {3032, "Link of unknown kind"},
    {3033, "%s cannot be shown: its window is not available in this build."},
    // A solved problem whose kind has no results window in this build:
    // the problem's title, its kind (a line of string 3010).
    {3034,
     "The problem %s has been solved. Its results cannot be shown: the results "
     "window of %s problems is not available in this build."},
    // Lines: the heads of area, edge and vertex labels.
    {3035, "Blocks\nEdges\nVertices"},
    {3036, "(no labels)"},
    {61840,
     "No mail program is installed. Sending mail needs the xdg-email program "
     "(package xdg-utils) and a mail program set up on the desktop."},
    {61841, "The mail program could not be started.\n%s"},
    {61842, "The mail could not be sent.\n%s"},
    {61843, "The mail program could not log on to the mail system. The mail was not sent."},
};

}  // namespace

StringTable ProblemTreeStrings() { return {kProblemTreeStrings, std::size(kProblemTreeStrings)}; }

}  // namespace Lexipack
