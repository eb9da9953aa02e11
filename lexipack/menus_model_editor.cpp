// Menus and accelerators of the model editor (its view, menus and gestures).

#include <iterator>

#include "lexipack/menu_template.h"
#include "platform/win/win_defs.h"

namespace Lexipack {
namespace {

// The menu bar while a model window is active (130).
const MenuEntry kModelWindow[] = {
    {0, "&File", 0, kPopup},
    {1, "&New\tCtrl+N", 57600, 0},
    {1, "&Open...\tCtrl+O", 57601, 0},
    {1, "&Close", 57602, 0},
    {1, "&Save\tCtrl+S", 57603, 0},
    {1, "Save &As...", 57604, 0},
    {1, nullptr, 0, kSeparator},
    {1, "&Import DXF...", 30019, 0},
    {1, "&Export...", 30018, 0},
    {1, nullptr, 0, kSeparator},
    {1, "&Print...\tCtrl+P", 57607, 0},
    {1, "Print Pre&view", 57609, 0},
    {1, "Print Set&up...", 57606, 0},
    {1, nullptr, 0, kSeparator},
    {1, "Recent File", 57616, kMenuGrayed},
    {1, nullptr, 0, kSeparator},
    {1, "A&dd-ins...", 1115, 0}, {1, nullptr, 0, kSeparator}, {1, "E&xit", 57665, 0},
    {0, "&Edit", 0, kPopup},
    {1, "&Undo\tCtrl+Z", 57643, 0},
    {1, "&Redo\tCtrl+Y", 57644, 0},
    {1, "Undo &Settings...", 57645, 0},
    {1, nullptr, 0, kSeparator},
    {1, "Cu&t\tCtrl+X", 57635, 0},
    {1, "&Copy\tCtrl+C", 57634, 0},
    {1, "Cop&y Picture", 32803, 0},
    {1, "&Paste\tCtrl+V", 57637, 0},
    {1, "&Delete\tDel", 57632, 0},
    {1, nullptr, 0, kSeparator},
    {1, "Select &All\tCtrl+A", 32805, 0},
    {1, "C&lear Selection", 32806, 0},
    {1, nullptr, 0, kSeparator},
    {1, "&Move Selection...", 32807, 0},
    {1, "C&opy Selection...", 32810, 0},
    {1, nullptr, 0, kSeparator},
    {1, "Propert&ies...\tAlt+Enter", 33002, 0},
    {0, "&View", 0, kPopup},
    {1, "&Zoom Rectangle", 32835, 0},
    {1, "Zoom &In", 32839, 0},
    {1, "Zoom &Back", 32836, 0},
    {1, "Zoom to &Model", 32837, 0},
    {1, nullptr, 0, kSeparator},
    {1, "Show M&esh", 32831, 0},
    {1, "Show Mesh Bou&ndaries", 32832, 0},
    {1, "Show Mesh N&odes on Edges", 32833, 0},
    {1, "Show &Spacing Circles", 32834, 0},
    {1, nullptr, 0, kSeparator},
    {1, "&Cartesian Coordinates", 40001, 0},
    {1, "&Polar Coordinates", 40002, 0},
    {1, "&Length Unit", 0, kPopup},
    {2, "&Metres", 40011, 0},
    {2, "M&illimetres", 40012, 0},
    {2, "&Centimetres", 40013, 0},
    {2, "&Kilometres", 40014, 0},
    {2, "I&nches", 40015, 0},
    {2, "&Feet", 40016, 0},
    {2, "Mi&les", 40017, 0},
    {2, "Mic&rometres", 40018, 0},
    {1, "&Grid...", 32829, 0},
    {1, nullptr, 0, kSeparator},
    {1, "&Toolbar", 59392, 0},
    {1, "St&atus Bar", 59393, 0},
    {1, "Mo&del Bar", 59396, 0},
    {0, "&Model", 0, kPopup},
    {1, "&Select Mode", 32801, 0},
    {1, "I&nsert Mode", 32802, 0},
    {1, nullptr, 0, kSeparator},
    {1, "Add &Vertices...", 32809, 0},
    {1, nullptr, 0, kSeparator},
    {1, "&Build Mesh", 32811, 0},
    {1, "Build Mesh &For", 0, kPopup},
    {2, "&All Blocks", 32812, 0},
    {2, "&Labelled Blocks", 32813, 0},
    {2, "Blocks &Without Mesh", 32814, 0},
    {2, "Labelled Blocks Wit&hout Mesh", 32815, 0},
    {2, "&Selected Blocks", 32816, 0},
    {1, "&Remove Mesh", 32817, 0},
    {1, "Remove Mesh &Of", 0, kPopup},
    {2, "&All Blocks", 32818, 0},
    {2, "&Unlabelled Blocks", 32819, 0},
    {2, "&Selected Blocks", 32820, 0},
    {0, "&Problem", 0, kPopup},
    {1, "&Solve\tF5", 32701, 0},
    {1, "&Analyze Results", 32702, 0},
    {0, "&Window", 0, kPopup},
    {1, "&New Window", 57648, 0},
    {1, "&Cascade", 57650, 0},
    {1, "&Tile", 57651, 0},
    {1, "&Arrange Icons", 57649, 0},
    {0, "&Help", 0, kPopup},
    {1, "&Help Topics", 57667, 0},
    {1, "&Object Model Help", 20050, 0},
    {1, nullptr, 0, kSeparator},
    {1, "&About Calvex...", 57664, 0},
};

// The context menus of the model view (171): in select mode, in insert
// mode, and the choice a right-button drop asks for.
const MenuEntry kModelContext[] = {
    {0, "Select", 0, kPopup},
    {1, "Cu&t", 57635, 0},
    {1, "&Copy", 57634, 0},
    {1, "&Paste", 57637, 0},
    {1, "&Delete", 57632, 0},
    {1, nullptr, 0, kSeparator},
    {1, "&Move Selection...", 32807, 0},
    {1, "C&opy Selection...", 32810, 0},
    {1, nullptr, 0, kSeparator},
    {1, "Select &All", 32805, 0},
    {1, "C&lear Selection", 32806, 0},
    {1, nullptr, 0, kSeparator},
    {1, "&Build Mesh", 32811, 0},
    {1, "&Remove Mesh", 32817, 0},
    {1, nullptr, 0, kSeparator},
    {1, "I&nsert Mode", 32802, 0},
    {1, "Propert&ies...", 33002, 0},
    {0, "Insert", 0, kPopup},
    {1, "Add &Vertices...", 32809, 0},
    {1, "&Grid...", 32829, 0},
    {1, nullptr, 0, kSeparator},
    {1, "&Paste", 57637, 0},
    {1, nullptr, 0, kSeparator},
    {1, "&Select Mode", 32801, 0},
    {0, "Drop", 0, kPopup},
    {1, "Move &Keeping Connections", 32931, 0},
    {1, "&Move Here", 32932, 0},
    {1, "&Copy Here", 32933, 0},
    {1, nullptr, 0, kSeparator},
    {1, "C&ancel", 32934, 0},
};

// Ties each menu number to its entry list. The lists are flat: the first column is the depth, and
// a pop-up owns the deeper entries after it, up to the next entry at its own level or above. In
// kModelWindow, Length Unit is a pop-up at depth 1, its eight units from Metres to Micrometres
// follow at depth 2, and Grid, back at depth 1, ends it. An entry moved without regard to this
// order lands in another pop-up. The row count comes from std::size, so a new entry needs no edit
// here.
const MenuTemplate kModelEditorMenus[] = {
    {130, kModelWindow, std::size(kModelWindow)},
    {171, kModelContext, std::size(kModelContext)},
};

// The text after the tab in a menu label only shows a shortcut; the key works through its row
// here, and both have to carry the same command. Save shows Ctrl+S with 57603, and the row for 'S'
// sends 57603. Thirteen labels of kModelWindow show a shortcut and thirteen rows answer them, so a
// change on one side needs the same change on the other. Letters are upper case because the
// virtual-key code of a letter is its upper-case ASCII code: 'P' is 0x50, while 'p' is 0x70, the
// code of F1.
const AccelEntry kModelWindowKeys[] = {
    {kVirtCtrl, 'N', 57600},           {kVirtCtrl, 'O', 57601},
    {kVirtCtrl, 'S', 57603},           {kVirtCtrl, 'P', 57607},
    {kVirtCtrl, 'Z', 57643},           {kVirtCtrl, 'Y', 57644},
    {kVirtCtrl, 'X', 57635},           {kVirtCtrl, 'C', 57634},
    {kVirtCtrl, 'V', 57637},           {kVirtCtrl, 'A', 32805},
    {kAccelVirtKey, VK_DELETE, 57632}, {kAccelVirtKey | kAccelAlt, VK_RETURN, 33002},
    {kAccelVirtKey, VK_F5, 32701},
};

// The key list has the number of the menu bar it belongs to, 130, and the two numbers have to stay
// equal for the shortcuts to go with that bar. The context menus 171 have no row here, and their
// labels show no shortcuts.
const AccelTemplate kModelEditorAccelerators[] = {
    {130, kModelWindowKeys, std::size(kModelWindowKeys)},
};

}  // namespace

// Hands out a pointer to the array and its length, here 2. The array has static storage, so the
// pointer outlives the call and the caller has nothing to free.
MenuTable ModelEditorMenus() { return {kModelEditorMenus, std::size(kModelEditorMenus)}; }
// The count is the number of key lists, which is 1, and not the thirteen keys inside that list;
// those are counted in the template itself.
AccelTable ModelEditorAccelerators() {
    return {kModelEditorAccelerators, std::size(kModelEditorAccelerators)};
}

}  // namespace Lexipack
