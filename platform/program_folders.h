#pragma once
// Where a program of the package finds its own files, whether it runs from
// the build tree it was built in or from an installed prefix
// (<prefix>/bin for programs, <prefix>/lib/calvora for modules,
// <prefix>/share/calvora for help and examples).

#include <string>
#include <vector>

// The folder of the running program (from /proc/self/exe); empty when the
// system does not say.
std::string CurrentProgramFolder();

// The source tree this build was configured from, when `folder` (a
// program's or module's folder) lies inside that build's folder; else
// empty. An installed or copied program never reaches into a checkout.
std::string ConfiguredSourceTree(const std::string& folder);

// The folders in which the program's help is looked for, in this order:
//   1. $CALVORA_HELP_DIR when it is set and not empty: then it is the only
//      place (a user or a test naming a folder means that folder);
//   2. "help" in the program's folder, then "help" in the folder above it
//      (a program unpacked with its help beside it);
//   3. "../share/calvora/help" from the program's folder (an installed
//      program);
//   4. the "help" folder of the source tree this build was configured
//      from, only while the program runs from inside that build's folder:
//      an installed or copied program never reaches into a checkout.
// The paths are lexically normal; whether they exist is the caller's test,
// so a message can name every place searched.
std::vector<std::string> HelpSearchFolders(const std::string& programFolder);

// The places of HelpSearchFolders as one line for a message:
// "a, b or c".
std::string DescribeHelpSearchFolders(const std::string& programFolder);
