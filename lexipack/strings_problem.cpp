// String table of the problem document and problem file.

#include <iterator>

#include "lexipack/string_table.h"

namespace Lexipack {
namespace {

const StringEntry kProblemStrings[] = {
    {107, "Some documents used by the problem have changed. Save them before solving?"},
    {108, "The document %s could not be saved."},
    {1008, "The file %s does not exist. Do you want to create it?"},
    {1023, "The file could not be copied to %s."},
    {3010,
     "Electrostatics\nMagnetostatics\nHeat transfer\nTransient heat transfer\n"
     "Stress analysis\nCurrent flow\nAC magnetics\nTransient magnetics\nAC current flow"},
    {3037, "%s: nonlinear %s"},
    {3038, "%s: linear %s"},
    {4001, "The problem file %s cannot be opened."},
    {4002, "The problem %s (%s) cannot be linked this way."},
    {4003, "The linked problem uses another coordinate class."},
    {4004, "The linked problem uses another model file."},
    {4012, "The results of the linked problem %s are not valid."},
    {4013, "The results of the linked problem %s are newer than the results of this problem."},
};

}  // namespace

// The array has static storage duration, so a pointer to it stays valid after the call returns.
StringTable ProblemStrings() { return {kProblemStrings, std::size(kProblemStrings)}; }

}  // namespace Lexipack
