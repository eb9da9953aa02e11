// Menus and accelerators of the field window.

#include <iterator>

#include "lexipack/menu_template.h"

namespace Lexipack {
namespace {

// The menu bar while a field window is active (143).
const MenuEntry kFieldWindow[] = {
    {0, "&File", 0, kPopup},
    {1, "&New\tCtrl+N", 57600, 0},
    {1, "&Open...\tCtrl+O", 57601, 0},
    {1, "&Close", 57602, 0},
    {1, nullptr, 0, kSeparator},
    {1, "Save Pic&ture...", 32711, 0},
    {1, "Save Picture &State...", 35536, 0},
    {1, "&Load Picture State...", 35537, 0},
    {1, "&Export Values...", 32712, 0},
    {1, nullptr, 0, kSeparator},
    {1, "&Print...\tCtrl+P", 57607, 0},
    {1, "Print Pre&view", 57609, 0},
    {1, "Print Set&up...", 57606, 0},
    {1, nullptr, 0, kSeparator},
    {1, "A&dd-ins...", 1115, 0},
    {1, nullptr, 0, kSeparator},
    {1, "E&xit", 57665, 0},
    {0, "&Edit", 0, kPopup},
    {1, "&Copy Picture\tCtrl+C", 57634, 0},
    {0, "&View", 0, kPopup},
    {1, "&Field Picture...", 34002, 0},
    {1, "&Monochrome", 35535, 0},
    {1, nullptr, 0, kSeparator},
    {1, "&Zoom Rectangle", 32835, 0},
    {1, "Zoom &In", 32839, 0},
    {1, "Zoom &Back", 32836, 0},
    {1, "Zoom &to Fit", 32837, 0},
    {1, nullptr, 0, kSeparator},
    {1, "&Values Pane", 34003, 0},
    {1, "Colour &Legend", 34005, 0},
    {1, nullptr, 0, kSeparator},
    {1, "&Cartesian Coordinates", 40001, 0},
    {1, "&Polar Coordinates", 40002, 0},
    {0, "&Contour", 0, kPopup},
    {1, "&Pick Points", 34010, 0},
    {1, nullptr, 0, kSeparator},
    {1, "&Contour Mode", 35509, 0},
    {1, "&Undo", 35511, 0},
    {1, "&Reverse", 35506, 0},
    {1, "Close with &Arc", 35508, 0},
    {1, "&Delete", 35507, 0},
    {1, "By C&oordinates...", 35512, 0},
    {1, nullptr, 0, kSeparator},
    {1, "&Integrals", 35522, 0},
    {1, "&XY Plot", 35520, 0},
    {1, "&Table", 35523, 0},
    {1, nullptr, 0, kSeparator},
    {1, "Particle &Beam", 35590, 0},
    {1, "Ca&lculator...", 35580, 0},
    {1, "I&mpedance...", 35581, 0},
    {0, "&Time", 0, kPopup},
    {1, "Time &Plot at the Clicked Point", 35610, 0},
    {1, "Time &Table at the Clicked Point", 32866, 0},
    {1, nullptr, 0, kSeparator},
    {1, "Time Table of the &Result", 32854, 0},
    {1, nullptr, 0, kSeparator},
    {1, "&Circuit", 32905, 0},
    {0, "&Window", 0, kPopup},
    {1, "&New Window", 57648, 0},
    {1, "&Cascade", 57650, 0},
    {1, "&Tile", 57651, 0},
    {0, "&Help", 0, kPopup},
    {1, "&Help Topics", 57667, 0},
    {1, "&Object Model Help", 20050, 0},
};

// The field view's context menu (175, sub-menu 0).
const MenuEntry kFieldContext[] = {
    {0, "Field", 0, kPopup},           {1, "&Field Picture...", 34002, 0},
    {1, nullptr, 0, kSeparator},       {1, "&Pick Points", 34010, 0},
    {1, "&Contour Mode", 35509, 0},    {1, "&Undo", 35511, 0},
    {1, "&Reverse Contour", 35506, 0}, {1, "Close with &Arc", 35508, 0},
    {1, "&Delete Contour", 35507, 0},  {1, "&Integrals", 35522, 0},
    {1, "Ca&lculator...", 35580, 0},   {1, "&XY Plot", 35520, 0},
    {1, "&Table", 35523, 0},           {1, nullptr, 0, kSeparator},
    {1, "&Values Pane", 34003, 0},     {1, "Colour Le&gend", 34005, 0},
    {1, nullptr, 0, kSeparator},       {1, "&Zoom Rectangle", 32835, 0},
    {1, "Zoo&m to Fit", 32837, 0},     {1, "Cop&y Picture", 57634, 0},
    {1, nullptr, 0, kSeparator},       {1, "Particle &Beam", 35590, 0},
    {1, "Time Plot &Here", 35611, 0},  {1, "Tim&e Table Here", 32866, 0},
};

// The context menu repeats commands of the bar under the same ids, with one exception: its Time
// Plot Here sends 35611, while the bar's Time Plot at the Clicked Point sends 35610. The time
// table uses 32866 in both menus. A change to the plot command therefore has two ids to cover, and
// a change to the table command has one.
const MenuTemplate kFieldWindowMenus[] = {
    {143, kFieldWindow, std::size(kFieldWindow)},
    {175, kFieldContext, std::size(kFieldContext)},
};

// The keys the field window's menu names.
const AccelEntry kFieldWindowKeys[] = {
    {kVirtCtrl, 'N', 57600},
    {kVirtCtrl, 'O', 57601},
    {kVirtCtrl, 'P', 57607},
    {kVirtCtrl, 'C', 57634},
};

// The keys go with the bar, 143; the context menu 175 names none. The four rows match the four
// shortcuts printed in the bar: New, Open, Print and Copy Picture. There is no Ctrl+S, since this
// bar has no plain Save command, and a key added to a menu text also needs a row in
// kFieldWindowKeys before it does anything.
const AccelTemplate kFieldWindowAccelerators[] = {
    {143, kFieldWindowKeys, std::size(kFieldWindowKeys)},
};

}  // namespace

// Gives two templates, the bar and the context menu. The arrays are constants with static storage,
// so a pointer taken from this table can be kept, but the entries cannot be changed through it.
MenuTable FieldWindowMenus() { return {kFieldWindowMenus, std::size(kFieldWindowMenus)}; }
// Kept apart from the menu table because the two hold different template types and are searched by
// different functions; both use 143 for this window.
AccelTable FieldWindowAccelerators() {
    // The size is that of the template array, here 1, and not the number of keys; the four keys
    // are counted inside the template itself.
    return {kFieldWindowAccelerators, std::size(kFieldWindowAccelerators)};
}

}  // namespace Lexipack
