// String table of the stage services, results file and time steps.

#include <iterator>

#include "lexipack/string_table.h"

namespace Lexipack {
namespace {

const StringEntry kStageStrings[] = {
    // The stages' stop question (Yes/No).
    {3052, "Do you want to stop the solver?"},
    // Result status.
    {4006, "The results file cannot be read. The problem has to be solved."},
    {4007, "The problem has been changed since its results were computed."},
    {4008, "The model file cannot be read."},
    {4009, "The model has been changed since the results were computed."},
    {4010, "A data file of the problem cannot be read."},
    {4011, "The data have been changed since the results were computed."},
    {4020, "The circuit has been changed since the results were computed."},
    {4021, "The circuit file cannot be read."},
    // A solve that would store more layers than a results file holds (the
    // argument is the limit).
    {4019,
     "The solve would store more than %d time layers, more than a results file can hold. "
     "Use a larger output interval or a shorter time range."},
    // The post-solve stage: status while it writes the final results file,
    // and its progress (percent, then the '%' character).
    {3064, "Computing the field vectors of the results"},
    {3065, "Computing the field vectors of the results: %d%c"},
    // The import stage of linked problems: status, progress (percent, then
    // the '%' character) and its failures.
    {3066, "Importing the results of the linked problems"},
    {3067, "Importing the results of the linked problems: %d%c"},
    {3161,
     "The results of the linked problem %s do not fit this problem's mesh: it was solved on "
     "another model, mesh or coordinate class. Solve it again."},
    {3162, "The linked problem %s cannot be opened."},
    {3163, "The data documents of a linked problem hold no data for the block label "},
    {3164, "The linked problem %s is not of the kind its link names. Edit the link."},
    {3165,
     "The link to %s cannot be used: a problem of the kind \"%s\" cannot pass this quantity "
     "to a problem of the kind \"%s\". Edit the problem's links."},
    {3126,
     "The results file %s of the linked problem %s is damaged: its layer holds %s bytes where "
     "the mesh needs %s. Solve the linked problem again."},
    {3129,
     "The results file %s is not the results of the linked problem %s: its edge label \"%s\" "
     "prescribes %s, but the file holds %s there. Solve the linked problem again."},
};

}  // namespace

StringTable StageStrings() { return {kStageStrings, std::size(kStageStrings)}; }

}  // namespace Lexipack
