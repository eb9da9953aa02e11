#pragma once
// Where the harmonics add-in's help is, and its topics. The help is a book
// of the program's help viewer (platform/win/html_help.h): "Spectrel.chm",
// its pages in the folder "spectrel" of the program's help.

#include <cstdint>
#include <string>

// Context ids of the add-in's help book.
inline constexpr std::uint32_t kSpectrelHelpContour = 5001;  // the Contour dialog
inline constexpr std::uint32_t kSpectrelHelpValues = 5002;   // the Values dialog

// The first of these that is there (the file or its book folder), each
// name given the extension ".chm": the program's help folder
// ($CALVORA_HELP_DIR) with the title T; then, D the module's folder, N
// its base name and H1, H2 the help folders D/../Help and D/../../Help
// (made canonical; a folder "help" in lower case counts as well): D/N,
// H1/N, H1/T, H2/T, H2/N; then S/T and S/N, S the installed help
// D/../../share/calvora/help; then, for a module inside the build folder
// it was built in, the source tree's help with the title. Empty when none
// is.
std::string FindSpectrelHelpFile(const std::string& moduleFolder, const std::string& baseName,
                                 const std::string& title);

// The lookup above for the library this code runs in, with the add-in's
// title ("Spectrel"); made once when first asked.
const std::string& SpectrelHelpFile();
