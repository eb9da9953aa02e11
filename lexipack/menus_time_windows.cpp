// Menus and accelerators of the time windows: the menu bars of the time
// plot (140) and the time table (142), and the context menus of the time
// legend (1101), the time plot (1102) and the time table (1103). The
// curve-family entries of the plot's menus are made when a menu opens, in
// place of the entry 35655.

#include <iterator>

#include "lexipack/menu_template.h"

namespace Lexipack {
namespace {

// The bar has no entry 35655, so the curve families are not offered here, only in 1101 and 1102.
// Copy Picture uses 57634, the same number as the table's plain Copy. The mnemonic of Save Picture
// is the u because P already belongs to Print in this pop-up.
const MenuEntry kTimePlotWindow[] = {
    {0, "&File", 0, kPopup},
    {1, "&Open...\tCtrl+O", 57601, 0},
    {1, "&Close", 57602, 0},
    {1, nullptr, 0, kSeparator},
    {1, "Save Pict&ure...", 32711, 0},
    {1, "&Print...\tCtrl+P", 57607, 0},
    {1, "Print Pre&view", 57609, 0},
    {1, nullptr, 0, kSeparator},
    {1, "A&dd-ins...", 1115, 0}, {1, nullptr, 0, kSeparator}, {1, "E&xit", 57665, 0},
    {0, "&Edit", 0, kPopup},
    {1, "&Copy Picture\tCtrl+C", 57634, 0},
    {0, "&View", 0, kPopup},
    {1, "&Points...", 35615, 0},
    {1, "&Legend", 34005, 0},
    {1, "Black and &White", 35535, 0},
    {1, nullptr, 0, kSeparator},
    {1, "&Zoom Rectangle", 32835, 0},
    {1, "Zoom &In", 32839, 0},
    {1, "Zoom &Back", 32836, 0},
    {0, "&Window", 0, kPopup},
    {1, "&New Window", 57648, 0},
    {1, "&Cascade", 57650, 0},
    {1, "&Tile", 57651, 0},
    {0, "&Help", 0, kPopup},
    {1, "&Help Topics", 57667, 0},
};

// Save As Text carries 57604, the number other windows label Save As, so the label alone tells the
// user that text is written. There is no Print entry, and so no Ctrl+P key below.
const MenuEntry kTimeTableWindow[] = {
    {0, "&File", 0, kPopup},
    {1, "&Open...\tCtrl+O", 57601, 0},
    {1, "&Close", 57602, 0},
    {1, nullptr, 0, kSeparator},
    {1, "Save As &Text...", 57604, 0},
    {1, nullptr, 0, kSeparator},
    {1, "A&dd-ins...", 1115, 0}, {1, nullptr, 0, kSeparator}, {1, "E&xit", 57665, 0},
    {0, "&Edit", 0, kPopup},
    {1, "&Copy\tCtrl+C", 57634, 0},
    {1, "Select &All\tCtrl+A", 32805, 0},
    {0, "&View", 0, kPopup},
    {1, "Time &Plot...", 35610, 0},
    {1, "&Apply the Point", 32865, 0},
    {0, "&Window", 0, kPopup},
    {1, "&New Window", 57648, 0},
    {1, "&Cascade", 57650, 0},
    {1, "&Tile", 57651, 0},
    {0, "&Help", 0, kPopup},
    {1, "&Help Topics", 57667, 0},
};

// Entry 35655 stands between two separators, which keep the curve families made in its place apart
// from the commands around them. Del and Ins are label text here; neither key list of the time
// windows binds them.
const MenuEntry kTimeLegendContext[] = {
    {0, "Legend", 0, kPopup},          {1, "&Remove\tDel", 35620, 0},
    {1, "&Points...\tIns", 35615, 0},  {1, nullptr, 0, kSeparator},
    {1, "Curves", 35655, 0},           {1, nullptr, 0, kSeparator},
    {1, "Black and &White", 35535, 0}, {1, "&Copy", 57634, 0},
    {1, "C&lose Legend", 34006, 0},
};

// Repeats the commands of the bar 140 under the same numbers, for example Points as 35615, and
// adds the placeholder 35655 between its own separators.
const MenuEntry kTimePlotContext[] = {
    {0, "Plot", 0, kPopup},
    {1, "&Points...", 35615, 0},
    {1, nullptr, 0, kSeparator},
    {1, "Curves", 35655, 0},
    {1, nullptr, 0, kSeparator},
    {1, "&Legend", 34005, 0},
    {1, "Black and &White", 35535, 0},
    {1, nullptr, 0, kSeparator},
    {1, "&Zoom Rectangle", 32835, 0},
    {1, "Zoom &In", 32839, 0},
    {1, "Zoom &Back", 32836, 0},
    {1, nullptr, 0, kSeparator},
    {1, "&Copy Picture", 57634, 0},
    {1, "Save Pict&ure...", 32711, 0},
};

// Every command here is also in the bar 142 under the same number.
const MenuEntry kTimeTableContext[] = {
    {0, "Table", 0, kPopup},           {1, "&Copy", 57634, 0},      {1, "Select &All", 32805, 0},
    {1, "Save As &Text...", 57604, 0}, {1, nullptr, 0, kSeparator}, {1, "Time &Plot...", 35610, 0},
};

// The first two rows are window bars and have key lists of the same number below; the three
// context menus do not.
const MenuTemplate kTimeWindowMenus[] = {
    {140, kTimePlotWindow, std::size(kTimePlotWindow)},
    {142, kTimeTableWindow, std::size(kTimeTableWindow)},
    {1101, kTimeLegendContext, std::size(kTimeLegendContext)},
    {1102, kTimePlotContext, std::size(kTimePlotContext)},
    {1103, kTimeTableContext, std::size(kTimeTableContext)},
};

// One row for each shortcut shown in the bar 140; New is not in that bar, so Ctrl+N has no row.
const AccelEntry kTimePlotKeys[] = {
    {kVirtCtrl, 'O', 57601},
    {kVirtCtrl, 'P', 57607},
    {kVirtCtrl, 'C', 57634},
};

// Ctrl+A is bound here and not for the plot, whose Edit menu has no Select All.
const AccelEntry kTimeTableKeys[] = {
    {kVirtCtrl, 'O', 57601},
    {kVirtCtrl, 'C', 57634},
    {kVirtCtrl, 'A', 32805},
};

// Each number has to equal that of its bar in kTimeWindowMenus.
const AccelTemplate kTimeWindowAccelerators[] = {
    {140, kTimePlotKeys, std::size(kTimePlotKeys)},
    {142, kTimeTableKeys, std::size(kTimeTableKeys)},
};

}  // namespace

// Gives five templates in static storage; the caller only reads them.
MenuTable TimeWindowMenus() { return {kTimeWindowMenus, std::size(kTimeWindowMenus)}; }
AccelTable TimeWindowAccelerators() {
    return {kTimeWindowAccelerators, std::size(kTimeWindowAccelerators)};
}

}  // namespace Lexipack
