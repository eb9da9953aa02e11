// String table of the add-in manager, its dialogs and the add-in runtime.

#include <iterator>

#include "lexipack/string_table.h"

namespace Lexipack {
namespace {

const StringEntry kAddinStrings[] = {
    // Dialog messages.
    {5000, "Select a class from the list."},
    {5001, "Enter the text of the menu item."},
    {5002, "A command in the Show menu must be offered for post-processor and other windows only."},
    // Runtime messages: display name, then server or method.
    {5003, "The add-in \"%s\" could not be started.\n\nCommand line: %s"},
    {5004, "The add-in \"%s\" could not be found: the class %s is not registered."},
    {5005, "The add-in \"%s\" could not be created from the class %s."},
    {5006, "The add-in \"%s\" (class %s) cannot be called through automation."},
    {5007, "The add-in \"%s\" has no method %s."},
    {5008, "The add-in \"%s\" failed in its method %s."},
    {5009, "Select an add-in in the list."},
    {5010, "Select a command in the list."},
    {5011, "Enter the class name (ProgID) of the add-in."},
    {5012, "Enter the command line of the add-in program."},
    {5013, "The add-in needs at least one command."},
    {5014, "Remove the add-in \"%s\"?"},
    {5015, "Delete the command \"%s\"?"},
    {5016, "&Class name (ProgID):"},
    {5017, "&Command line:"},
    {5018, "New Add-in"},
    {5019, "Add-in Properties"},
    {5020, "Tools"},
    {5021, "Show"},
    {5022, "Add-in"},
    {5023, "Menu text"},
    {5024, "Menu"},
    {5025, "Views"},
    {5026, "Programs|*|All files|*||"},
    {5027, "Every view"},
    {5028, "Model editor"},
    {5029, "Post-processor and other windows"},
    {5030, "Every context menu"},
    {5031, "Problem tree only"},
    {5032, "Command \"%s\" in the %s menu"},
    {5033, "Server: %s"},
    {5034, "Another add-in already uses %s."},
    {5049, "Circuit editor"},
    {5050, "Only the first %d add-ins are loaded: the others would share command numbers."},
    {5051,
     "The add-in \"%s\" keeps only its first %d commands: the others would share command numbers."},
    {5052, "Only the first %d add-in shortcuts are used."},
    {5053, "The add-in \"%s\" is not run: %s."},
    // The entries of the command dialog's menu choice: the main menu's
    // pop-ups by title, and the window menu.
    {5055, "File\nEdit\nView\nModel\nProblem\nContour\nCircuit\nShow\nTools\nWindow\nHelp\nSystem"},
};

}  // namespace

StringTable AddinStrings() { return {kAddinStrings, std::size(kAddinStrings)}; }

}  // namespace Lexipack
