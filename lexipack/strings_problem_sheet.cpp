// String table of the problem properties sheet and the new-problem dialog.

#include <iterator>

#include "lexipack/string_table.h"

namespace Lexipack {
namespace {

// Supplies the captions, questions and input errors for creating a problem and editing its
// properties, keyed by id and handed out as one StringTable. Newlines play two roles: in 1013 one
// breaks a message, in 31910 it separates two captions. The time limits differ at zero: a first
// output time of 0 is allowed, a time step of 0 is not.
const StringEntry kProblemSheetStrings[] = {
    {1002, "Problem Properties"},
    {1009, "New Problem"},
    {1011, "Problem &name:"},
    {1012, "&Create"},
    {1013, "The file %s already exists.\nDo you want to replace it?"},
    {1025,
     "This time value is out of range: the end time, the time step and the output interval "
     "must be greater than 0, and the first output time must not be negative."},
    {1026, "The first output time is after the end time."},
    {1027, "The path %s is too long: a problem path may have at most 260 characters."},
    {1500, "Electric forces"},
    {1501, "Magnetic forces"},
    {1502, "Temperature field"},
    {1503, "Generated heat"},
    {1504, "Initial magnetic state"},
    {4000, "The frequency must not be negative."},
    {4017, "The depth must be greater than 0."},
    {31910, "&Add\n&Replace"},
};

}  // namespace

StringTable ProblemSheetStrings() {
    // std::size takes the count from the array type, so added rows are included without a separate
    // number to update.
    return {kProblemSheetStrings, std::size(kProblemSheetStrings)};
}

}  // namespace Lexipack
