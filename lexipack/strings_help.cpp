// String table of the help pane, help files and shell registration.

#include <iterator>

#include "lexipack/string_table.h"

namespace Lexipack {
namespace {

const StringEntry kHelpStrings[] = {
    // The pane's frame (its title).
    {144, "Help"},
    // "%s": the places searched, separated by commas.
    {6000, "The help files could not be found. Looked in: %s.\nHelp is not available."},
    {6001, "Home|Back|Forward|Print|Close|Options"},
    {6002, "The help topic \"%s\" does not exist."},
    {6003,
     "The example link \"%s\" was refused: examples open only from the program's own help "
     "pages, by a path inside the examples folder."},
    {6004, "The example \"%s\" is not in the examples folder."},
    {6005, "Opening examples from the help is not available in this build."},
    {6006, "There is no help topic for this window."},
    // The home page of the start-page mode.
    {20070, "/start.htm"},
    // The topics of Help > Help Topics (the contents) and of the object
    // model's help.
    {20071, "/index.htm"},
    {20072, "/object_model.htm"},
    // The pane's tool bar: "status-bar prompt\ntool tip".
    {65280, "Show the help's home page\nHome"},
    {65281, "Go back to the previous page\nBack"},
    {65282, "Go forward to the next page\nForward"},
    {65283, "Print the page shown to a PDF file\nPrint"},
    {65284, "Close the help pane\nClose"},
    {65285, "Choose the home page and how the pane follows your work\nOptions"},
    // Prompts of the options menu.
    {32870, "Make the contents the home page and follow windows into it\nContents as Home"},
    {32871, "Make context help the home page\nContext Help as Home"},
    {32872, "Make the start page the home page\nStart Page as Home"},
    {32873, "Open the help pane when the program starts\nStart Page at Start-up"},
    {32874, "Show the help of the window you work in\nFollow the Active Window"},
};

}  // namespace

StringTable HelpStrings() { return {kHelpStrings, std::size(kHelpStrings)}; }

}  // namespace Lexipack
