// String table of the main frame's own texts: its profile keys, its
// bars' captions and the prompts of the commands it keeps for itself.

#include <iterator>

#include "lexipack/string_table.h"

namespace Lexipack {
namespace {

const StringEntry kFrameStrings[] = {
    // The program's registry key and its settings sections.
    {127, "Calvora"},
    {550, "Settings"},
    {560, "Help Pane"},
    {561, "StartPage"},
    {562, "Mode"},
    {570, "ExamplesFolder"},
    {34000, "Standard"},
    // Command prompts: "status-bar prompt\ntool tip".
    {57600, "Create a new document\nNew"},
    {57601, "Open an existing document\nOpen"},
    {57603, "Save the active document\nSave"},
    {57606, "Change the printer and printing options\nPrint Setup"},
    {57649, "Arrange the icons of minimised windows\nArrange Icons"},
    {57650, "Arrange the windows so that they overlap\nCascade Windows"},
    {57651, "Arrange the windows side by side\nTile Windows"},
    {57664, "Show the program's version and copyright\nAbout"},
    {57665, "Quit the program; you are asked to save documents\nExit"},
    {57667, "List the help topics\nHelp Topics"},
    {59392, "Show or hide the standard tool bar\nToggle Tool Bar"},
    {59393, "Show or hide the status bar\nToggle Status Bar"},
    {20060, "Show or hide the help pane\nHelp Pane"},
    {59396, "Show or hide the model editor's tool bar\nToggle Model Bar"},
    {59397, "Show or hide the result windows' tool bar\nToggle Show Bar"},
    {32903, "Show or hide the circuit editor's tool bar\nToggle Circuit Bar"},
    {57671, "Show the contents of the help\nHelp Topics"},
    {20050, "Show the help on the object model that scripts use\nObject Model Help"},
    {32700, "Solve a list of problems one after another\nBatch Solve"},
    {32701, "Solve the problem\nSolve"},
    {32702, "Open the results of the problem\nAnalyze Results"},
    {32709, "Solve, refining the mesh where the error is largest\nSolve Adaptively"},
    {33103, "Change the problem's kind, class, units and files\nProblem Properties"},
    {57345, "Ready"},
};

}  // namespace

StringTable FrameStrings() { return {kFrameStrings, std::size(kFrameStrings)}; }

}  // namespace Lexipack
