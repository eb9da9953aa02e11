#pragma once
// The user's folder: where the open dialog and the new-problem wizard start.
//
// The program never changes its working folder for the user (a start from
// the build tree or a desktop entry leaves it where the program was
// started); the folder the user last worked in is kept in the profile
// instead ("LastFolder" in the program's settings section, string 550),
// and the dialogs start there. A folder that no longer exists, or none
// kept, gives the user's home folder.

#include <string>

// The folder a file dialog or the new-problem wizard starts in: the last
// folder kept in the profile when it is still a folder, else $HOME (else
// the root folder). Never empty.
std::string GetUserStartFolder();

// Keeps the folder of `path` (a file the user chose or made) as the last
// folder; a path naming no folder keeps nothing.
void RememberUserFolder(const std::string& path);
