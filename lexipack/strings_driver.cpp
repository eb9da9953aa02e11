// String table of the solve driver.

#include <iterator>

#include "lexipack/string_table.h"

namespace Lexipack {
namespace {

// Supplies the texts a solve shows: progress, reasons for stopping, refusals and the prompts
// around mesh refinement. Some entries are fragments for another one: 3951 to 3962 have no article
// or full stop, so they fit the %s of 3950, and 3953 gives "The linear solver is not available in
// this build." Keep new fragments in that form. Placeholders are part of the contract with whoever
// formats the text: 3991 needs an integer and then a single character. Ids do not rise steadily
// (3125 follows 3974), so a search of these rows cannot assume sorted order.
const StringEntry kDriverStrings[] = {
    {3051, "Solving %s"},
    {3950, "The %s is not available in this build."},
    {3951, "import stage of linked problems"},
    {3952, "import stage of linked stress problems"},
    {3953, "linear solver"},
    {3954, "nonlinear solver"},
    {3955, "stress solver"},
    {3956, "AC solver"},
    {3957, "post-solve stage"},
    {3958, "post-solve stage of stress problems"},
    {3959, "post-solve stage of AC problems"},
    {3960, "mesh refinement stage"},
    {3961, "mesh refinement stage of stress problems"},
    {3962, "mesh refinement stage of AC problems"},
    {3963, "The solve was stopped."},
    {3964, "The solve was stopped or failed."},
    {3965, "The solve was stopped because the problem was closed."},
    {3966, "The documents this problem depends on could not be saved; nothing was solved."},
    {3967, "Viewing results is not available in this build."},
    {3968, "The problem kind %d cannot be solved."},
    {3969, "The solve failed unexpectedly: %s"},
    {3973, "radiation of edge label \"%s\" (it needs the nonlinear solver)"},
    {3974, "extra record of area label \"%s\""},
    // A data file the problem names that gave it no data document: the
    // file, then what was wrong with it.
    {3125, "The data file %s cannot be read, so the problem cannot be solved: %s"},
    // The mesh refinement stage.
    {3990, "Estimating the mesh spacings from the results"},
    {3991, "Estimating the mesh spacings from the results: %d%c"},
    {3992, "The mesh cannot be refined: the model %s could not be opened."},
    {3993,
     "The mesh cannot be refined: the results do not match the model (%s). Solve the problem "
     "again."},
    {3994, "The mesh cannot be refined: the model refused a spacing of the estimate."},
    {4014, "%s\n\nDo you want to solve the problem now?"},
    {10004, "A file the problem needs is missing or cannot be read."},
    {10005, "A link of the problem is not valid."},
    {10006, "The problem is being solved already."},
    {32149, "Mesh Refinement"},
};

}  // namespace

// Pairs the array's address with its length; std::size counts the rows at compile time, so a new
// row needs no change here.
StringTable DriverStrings() { return {kDriverStrings, std::size(kDriverStrings)}; }

}  // namespace Lexipack
