// Menus and accelerators of the contour table and XY plot windows: their
// menu bars (138, 139), the context menus of the plot (176), of the table's
// rows (177) and of its header (178), and of the plot's legend (1079).

#include <iterator>

#include "lexipack/menu_template.h"

namespace Lexipack {
namespace {

// The menu bar while an XY plot window is active (138).
const MenuEntry kXYPlotWindow[] = {
    {0, "&File", 0, kPopup},
    {1, "&New\tCtrl+N", 57600, 0},
    {1, "&Open...\tCtrl+O", 57601, 0},
    {1, "&Close", 57602, 0},
    {1, nullptr, 0, kSeparator},
    {1, "Save Pic&ture...", 32711, 0},
    {1, "&Export Values...", 32712, 0},
    {1, nullptr, 0, kSeparator},
    {1, "&Print...\tCtrl+P", 57607, 0},
    {1, "Print Pre&view", 57609, 0},
    {1, "Print Set&up...", 57606, 0},
    {1, nullptr, 0, kSeparator},
    {1, "A&dd-ins...", 1115, 0}, {1, nullptr, 0, kSeparator}, {1, "E&xit", 57665, 0},
    {0, "&Edit", 0, kPopup},
    {1, "&Copy\tCtrl+C", 57634, 0},
    {0, "&View", 0, kPopup},
    {1, "&Plot Settings...", 35521, 0},
    {1, "&Legend", 34005, 0},
    {1, "Black and &White", 35535, 0},
    {1, nullptr, 0, kSeparator},
    {1, "&Zoom Rectangle", 32835, 0},
    {1, "Zoom &In", 32839, 0},
    {1, "Zoom &Back", 32836, 0},
    {1, nullptr, 0, kSeparator},
    {1, "&Table", 35523, 0},
    {1, "I&ntegrals", 35522, 0},
    {0, "&Window", 0, kPopup},
    {1, "&New Window", 57648, 0},
    {1, "&Cascade", 57650, 0},
    {1, "&Tile", 57651, 0},
    {0, "&Help", 0, kPopup},
    {1, "&Help Topics", 57667, 0},
};

// The menu bar while a contour table is active (139).
const MenuEntry kTableWindow[] = {
    {0, "&File", 0, kPopup},
    {1, "&New\tCtrl+N", 57600, 0},
    {1, "&Open...\tCtrl+O", 57601, 0},
    {1, "&Close", 57602, 0},
    {1, nullptr, 0, kSeparator},
    {1, "Save &As...", 57604, 0},
    {1, "&Export Values...", 32712, 0},
    {1, nullptr, 0, kSeparator},
    {1, "A&dd-ins...", 1115, 0}, {1, nullptr, 0, kSeparator}, {1, "E&xit", 57665, 0},
    {0, "&Edit", 0, kPopup},
    {1, "Cu&t\tCtrl+X", 57635, 0},
    {1, "&Copy\tCtrl+C", 57634, 0},
    {1, "&Delete\tDel", 57632, 0},
    {1, nullptr, 0, kSeparator},
    {1, "Select &All\tCtrl+A", 32805, 0},
    {1, "Copy T&itles", 32839, 0},
    {0, "&Table", 0, kPopup},
    {1, "&Columns...", 35527, 0},
    {1, "&Rows...", 35526, 0},
    {1, "&Insert Row...", 33001, 0},
    {1, nullptr, 0, kSeparator},
    {1, "&XY Plot", 35520, 0},
    {1, "I&ntegrals", 35522, 0},
    {0, "&Window", 0, kPopup},
    {1, "&New Window", 57648, 0},
    {1, "&Cascade", 57650, 0},
    {1, "&Tile", 57651, 0},
    {0, "&Help", 0, kPopup},
    {1, "&Help Topics", 57667, 0},
};

// The plot's context menu (176, sub-menu 0).
const MenuEntry kXYPlotContext[] = {
    {0, "Plot", 0, kPopup},
    {1, "&Plot Settings...", 35521, 0},
    {1, "&Legend", 34005, 0},
    {1, "Black and &White", 35535, 0},
    {1, nullptr, 0, kSeparator},
    {1, "&Zoom Rectangle", 32835, 0},
    {1, "Zoom &In", 32839, 0},
    {1, "Zoom &Back", 32836, 0},
    {1, nullptr, 0, kSeparator},
    {1, "&Copy", 57634, 0},
    {1, "&Save Picture...", 32711, 0},
    {1, nullptr, 0, kSeparator},
    {1, "&Table", 35523, 0},
};

// The table rows' context menu (177, sub-menu 0).
const MenuEntry kTableContext[] = {
    {0, "Rows", 0, kPopup},          {1, "Cu&t", 57635, 0},        {1, "&Copy", 57634, 0},
    {1, "&Delete", 57632, 0},        {1, "Select &All", 32805, 0}, {1, nullptr, 0, kSeparator},
    {1, "&Insert Row...", 33001, 0}, {1, "&Rows...", 35526, 0},    {1, "C&olumns...", 35527, 0},
};

// The table header's context menu (178, sub-menu 0).
const MenuEntry kHeaderContext[] = {
    {0, "Column", 0, kPopup},        {1, "&Hide Column", 35530, 0}, {1, "Fit to &Title", 35531, 0},
    {1, "Fit to &Values", 35532, 0}, {1, nullptr, 0, kSeparator},   {1, "&Columns...", 35527, 0},
    {1, "Copy T&itles", 32839, 0},
};

// The XY legend's context menu (1079, sub-menu 0).
const MenuEntry kLegendXYContext[] = {
    {0, "Legend", 0, kPopup},    {1, "&Copy", 57634, 0},         {1, "Black and &White", 35535, 0},
    {1, nullptr, 0, kSeparator}, {1, "C&lose Legend", 34006, 0},
};

// Bars and context menus repeat command numbers, so one action can be reached from either: Plot
// Settings is 35521 in both 138 and 176, and Insert Row is 33001 in both 139 and 177. A number
// does not name an action by itself, though: 32839 reads Zoom In in 138 and 176 but Copy Titles in
// 139 and 178, so its meaning depends on the window that gets it. Each context list starts with
// one pop-up at depth 0 that holds the real entries; without that row there would be no sub-menu 0
// to open.
const MenuTemplate kResultTablesMenus[] = {
    {138, kXYPlotWindow, std::size(kXYPlotWindow)},
    {139, kTableWindow, std::size(kTableWindow)},
    {176, kXYPlotContext, std::size(kXYPlotContext)},
    {177, kTableContext, std::size(kTableContext)},
    {178, kHeaderContext, std::size(kHeaderContext)},
    {1079, kLegendXYContext, std::size(kLegendXYContext)},
};

// Answers the four shortcuts shown in the bar 138: New, Open, Print and Copy. The plot's Edit menu
// has only Copy, so there are no rows for Cut, Delete or Select All, which the table window does
// have.
const AccelEntry kXYPlotKeys[] = {
    {kVirtCtrl, 'N', 57600},
    {kVirtCtrl, 'O', 57601},
    {kVirtCtrl, 'P', 57607},
    {kVirtCtrl, 'C', 57634},
};

// Answers the six shortcuts shown in the bar 139. There is no Ctrl+P row because the table's File
// menu has no Print entry. Delete is the one key without a modifier, so its flags are
// kAccelVirtKey alone. Its code is written as the number 0x2E, the value of VK_DELETE, since this
// file does not include win_defs.h itself.
const AccelEntry kTableKeys[] = {
    {kVirtCtrl, 'N', 57600}, {kVirtCtrl, 'O', 57601}, {kVirtCtrl, 'C', 57634},
    {kVirtCtrl, 'X', 57635}, {kVirtCtrl, 'A', 32805}, {kAccelVirtKey, 0x2E, 57632},  // Delete
};

// Only the two window bars have key lists, under the same numbers as their menus. The context
// menus 176, 177, 178 and 1079 have none, and their labels show no shortcuts. A shortcut added to
// a bar label belongs in the list of the same number: Ctrl+P is in the list for 138 and absent
// from the one for 139.
const AccelTemplate kResultTablesAccelerators[] = {
    {138, kXYPlotKeys, std::size(kXYPlotKeys)},
    {139, kTableKeys, std::size(kTableKeys)},
};

}  // namespace

// Returns six templates by pointer and count. A new menu becomes reachable through this table once
// it has a row in kResultTablesMenus; defining its entry array alone is not enough.
MenuTable ResultTablesMenus() { return {kResultTablesMenus, std::size(kResultTablesMenus)}; }
// Returns two key lists for the six menus, so a row's position here does not match its position in
// the menu table; the number in the row is what relates them.
AccelTable ResultTablesAccelerators() {
    return {kResultTablesAccelerators, std::size(kResultTablesAccelerators)};
}

}  // namespace Lexipack
