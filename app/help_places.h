#pragma once
// What the program says when its help cannot be shown.
//
// FindHelpFolder (app/help_store.h) decides where the help is; these
// helpers decide what the program does when it finds none: they name the
// places that were searched (so that message 6000 tells the user where to
// put the help, never an empty name) and check that a folder found really
// opens as a help store.

#include <string>
#include <vector>

// The places searched for the help of the program at `exePath`, in the
// order they are tried: "$CALVORA_HELP_DIR (<value>)" alone when the
// variable is set (it overrides the others), else each candidate folder as
// a normalised path.
std::vector<std::string> HelpPlacesSearched(const std::string& exePath);

// The program's help folder when it opens as a help store; empty when no
// folder was found or the one found cannot be opened.
std::string UsableHelpFolder(const std::string& exePath);

// Message 6000 for the program at `exePath`: the help was not found, with
// the places searched.
std::string HelpMissingText(const std::string& exePath);
