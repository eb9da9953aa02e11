#pragma once
// Where the add-in's help file is: looked for beside the library and in
// the help folders one and two levels above it, under the library's base
// name and under its title, so an installed tree and a build tree both
// find it.

#include <string>

namespace Sketchport {

// The first of these that exists, each name given the extension ".chm"
// (D the module's folder, N its base name, T its title; H1 and H2 the
// folders D/../Help and D/../../Help made canonical): D/N, H1/N, H1/T,
// H2/T, H2/N. Empty when none exists.
std::string FindHelpFile(const std::string& moduleFolder, const std::string& baseName,
                         const std::string& title);

// The lookup above for the library this code runs in ("Sketchport", its
// title string), made once when first asked.
const std::string& HelpFile();

}  // namespace Sketchport
