/*
 * Looks up the program's message texts by number in one constant table. TgdAppString searches the
 * rows by halving, so it depends on their ids ascending. Nothing here checks that order, and a row
 * put in the wrong place can make its own id or others come back empty. The table is fixed at
 * compile time and needs no setting up before a lookup.
 */
#include "labeltool/app/app_strings.h"

#include <algorithm>
#include <iterator>

namespace {

// Several texts hold %s and %d places, so a change to their number, order or type has to be
// matched where the id is used.
struct TgdAppStringRow {
    int id;
    const char* text;
};

// Sorted by id; the lookup relies on it.
constexpr TgdAppStringRow kTgdAppStrings[] = {
    {100, "OLE initialization failed.  Make sure that the OLE libraries are the correct version."},
    {151, "Problem %s does not exist."},
    {152, "Problem %s is unavailable.\n\n%s"},
    {162, "Sorry, %s should be a number."},
    {174, "Please set the base problem first."},
    {176, "Please specify some values first."},
    {195, "Cannot open %s."},
    {280, "Solving %s (%d of %d)"},
    {281, "Getting results for %s (%d of %d)"},
    {299, "<not specified yet>"},
    {337, "<Select contour>"},
    {340, "Steps"},
    {375, "Generating Problems"},
    {376, "Solving All Problems"},
    {437, "Norvelle"},
    {468, "Generating problem %d (%d of %d)"},
    {509, "Variations"},
    {519, "Open Analysis"},
    {555, "All Analyses (*.tgd, *.kta, *.kva)|*.tgd;*.kta;*.kva|Parametric Analysis (*.tgd)|*.tgd|"
          "Tolerance Analysis (*.kta)|*.kta|Optimization (*.kva)|*.kva|All Files (*.*)|*.*||"},
    {556, "Generating and Solving Problems"},
    {557, "Do you want to use current settings in the new analysis?"},
    {588, "Unlim"},
    {589, "a/ia?."},
    {598, "Variations or goal"},
    {814, "Please specify some variations first."},
    {815, "Number of runs should be a positive integer."},
    {833, "Please specify some value as an optimization goal.\n\nTo set existing value as a goal, "
          "select it and press Edit Value... .\nTo add new value and set it as a goal, press Add "
          "Values & Goal... ."},
    {834, "Cannot solve base problem."},
    {835, "Wrong number of variations"},
    {836, "Cancelled"},
    {837, "Maximum number of problems reached"},
    {838, "Cannot generate problem"},
    {839, "Cannot solve problem"},
    {840, "In current version of Tagdrift, access for other programms is supported in "
          "optimization mode only.\n\nPlease switch to optimization mode."},
    {841, "No results available yet. Please solve the problem first."},
    {842, "Wrong parameter %s."},
    {843, "Wrong command: %s"},
    {7410,
     "Problem %s cannot be worked on where it lies.\n\nTagdrift works on your copy %s; the "
     "generated problems go beside it."},
    {57344, "Calvora Tagdrift"},
};

}  // namespace

const char* TgdAppString(int id) {
    // lower_bound gives the first row whose id is not below the one asked for, which need not be a
    // match: 153 stops at the row of 162.
    auto it = std::lower_bound(std::begin(kTgdAppStrings), std::end(kTgdAppStrings), id,
                               [](const TgdAppStringRow& row, int key) { return row.id < key; });
    // The end test comes first because an id above 57344 leaves no row to read. An unknown id
    // gives an empty text, never null.
    if (it == std::end(kTgdAppStrings) || it->id != id) return "";
    return it->text;
}
