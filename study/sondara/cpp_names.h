#pragma once
// Names the wizard writes into generated C++ code: a variable, class or
// project name must be an identifier the compiler accepts as the user's own.

#include <string_view>

namespace sondara {

// True when `name` is an ASCII C++ identifier (a letter or underscore, then
// letters, digits and underscores), is not a keyword or alternative token of
// C++20, and is not reserved to the implementation (a leading underscore
// followed by a capital or another underscore, or a double underscore
// anywhere), so that it never meets a name of the compiler or the library.
bool IsCppIdentifier(std::string_view name);

}  // namespace sondara
