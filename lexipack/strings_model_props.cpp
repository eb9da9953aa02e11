// String table of the model editor's property pages, grid and vertex dialogs.

#include <iterator>

#include "lexipack/string_table.h"

namespace Lexipack {
namespace {

const StringEntry kModelPropsStrings[] = {
    {1006, "Properties"},  {30020, "The mesh spacing cannot be negative."},
    {30030, "none"},       {30034, "The grid step must be positive."},
    {32843, "<No label>"},
};

}  // namespace

StringTable ModelPropsStrings() { return {kModelPropsStrings, std::size(kModelPropsStrings)}; }

}  // namespace Lexipack
