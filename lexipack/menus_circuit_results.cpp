// Menus of the circuit window of a result: its menu bar (146), the tree's
// context menu (1143) and the time plots' context menu (182).

#include <iterator>

#include "lexipack/menu_template.h"

namespace Lexipack {
namespace {

// Several entries share a source line, but only their order counts: a level 0 popup in the middle
// of a line still starts a new menu.
const MenuEntry kCircuitResultWindow[] = {
    {0, "&File", 0, kPopup},      {1, "&Open...\tCtrl+O", 57601, 0}, {1, "&Close", 57602, 0},
    {1, nullptr, 0, kSeparator},  {1, "Save Pict&ure...", 32711, 0}, {1, nullptr, 0, kSeparator},
    {1, "A&dd-ins...", 1115, 0}, {1, nullptr, 0, kSeparator}, {1, "E&xit", 57665, 0},       {0, "&Edit", 0, kPopup},           {1, "&Copy\tCtrl+C", 57634, 0},
    {0, "&View", 0, kPopup},      {1, "&Values", 34003, 0},          {1, "&Time Plots", 32914, 0},
    {1, nullptr, 0, kSeparator},  {1, "&Zoom Rectangle", 32835, 0},  {1, "Zoom &In", 32839, 0},
    {1, "Zoom &Back", 32836, 0},  {1, "Zoom to &Fit", 32838, 0},     {0, "&Window", 0, kPopup},
    {1, "&New Window", 57648, 0}, {1, "&Cascade", 57650, 0},         {1, "&Tile", 57651, 0},
    {0, "&Help", 0, kPopup},      {1, "&Help Topics", 57667, 0},
};

// Close Values sends 34004, a different id from the bar's Values command, 34003.
const MenuEntry kCircuitTreeContext[] = {
    {0, "Values", 0, kPopup},       {1, "&Copy", 57634, 0},         {1, nullptr, 0, kSeparator},
    {1, "&Expand All", 32913, 0},   {1, "C&ollapse All", 32912, 0}, {1, nullptr, 0, kSeparator},
    {1, "C&lose Values", 34004, 0},
};

// Copy Picture sends 57634, the same id as Copy in the bar and in the tree's menu, so the handler
// has to tell from the context what to copy.
const MenuEntry kCircuitPlotContext[] = {
    {0, "Plot", 0, kPopup},
    {1, "Black and &White", 35535, 0},
    {1, nullptr, 0, kSeparator},
    {1, "&Zoom Rectangle", 32835, 0},
    {1, "Zoom &In", 32839, 0},
    {1, "Zoom &Back", 32836, 0},
    {1, nullptr, 0, kSeparator},
    {1, "&Copy Picture", 57634, 0},
    {1, "Save Pict&ure...", 32711, 0},
};

// The order of rows does not matter, as BuiltInMenu compares ids.
const MenuTemplate kCircuitResultMenus[] = {
    {146, kCircuitResultWindow, std::size(kCircuitResultWindow)},
    {1143, kCircuitTreeContext, std::size(kCircuitTreeContext)},
    {182, kCircuitPlotContext, std::size(kCircuitPlotContext)},
};

// Holds exactly the two shortcuts that the menu bar prints, Ctrl+O and Ctrl+C.
const AccelEntry kCircuitResultKeys[] = {
    {kVirtCtrl, 'O', 57601},
    {kVirtCtrl, 'C', 57634},
};

// Only the bar has keys; 1143 and 182 are context menus without any.
const AccelTemplate kCircuitResultAccelerators[] = {
    {146, kCircuitResultKeys, std::size(kCircuitResultKeys)},
};

}  // namespace

MenuTable CircuitResultMenus() { return {kCircuitResultMenus, std::size(kCircuitResultMenus)}; }
// Needs its entry in BuiltInAccelerators' list; without it the keys of 146 would not be found.
AccelTable CircuitResultAccelerators() {
    return {kCircuitResultAccelerators, std::size(kCircuitResultAccelerators)};
}

}  // namespace Lexipack
