#pragma once
// Which main programs the study program works with: 5.2 to 5.5, the
// version read from the application's name ("Calvora 5.5") or its version
// text ("5.5.0.0 ") and compared as numbers (5.10 is newer than 5.5).

#include <string>

namespace Atelion {

// True for a text naming a version from 5.2 to 5.5; false for another
// version or a text without one.
bool AcceptedCalvoraVersion(const std::string& nameOrVersion);

}  // namespace Atelion
