// Menus and accelerators of the circuit editor: the menu bar of a circuit
// window and the editor's context menu.

#include <iterator>

#include "lexipack/menu_template.h"
#include "platform/win/win_defs.h"

namespace Lexipack {
namespace {

// The menu bar while a circuit window is active (145).
const MenuEntry kCircuitWindow[] = {
    {0, "&File", 0, kPopup},
    {1, "&New\tCtrl+N", 57600, 0},
    {1, "&Open...\tCtrl+O", 57601, 0},
    {1, "&Close", 57602, 0},
    {1, "&Save\tCtrl+S", 57603, 0},
    {1, "Save &As...", 57604, 0},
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
    {1, "&Paste\tCtrl+V", 57637, 0},
    {1, "&Delete\tDel", 57632, 0},
    {1, nullptr, 0, kSeparator},
    {1, "Select &All\tCtrl+A", 32805, 0},
    {1, "C&lear Selection", 32806, 0},
    {1, nullptr, 0, kSeparator},
    {1, "Propert&ies...\tAlt+Enter", 33002, 0},
    {0, "&View", 0, kPopup},
    {1, "&Zoom Rectangle", 32835, 0},
    {1, "Zoom &In", 32839, 0},
    {1, "Zoom &Back", 32836, 0},
    {1, "Zoom to &All", 32838, 0},
    {1, nullptr, 0, kSeparator},
    {1, "&Toolbar", 59392, 0},
    {1, "&Status Bar", 59393, 0},
    {1, "&Circuit Bar", 32903, 0},
    {0, "&Circuit", 0, kPopup},
    {1, "&Select", 32885, 0},
    {1, "Draw &Wires", 32892, 0},
    {1, nullptr, 0, kSeparator},
    {1, "Place &Resistors", 32886, 0},
    {1, "Place &Inductors", 32887, 0},
    {1, "Place &Capacitors", 32888, 0},
    {1, "Place &Voltage Sources", 32889, 0},
    {1, "Place C&urrent Sources", 32890, 0},
    {1, "Place &Blocks of the Field Model", 32891, 0},
    {1, nullptr, 0, kSeparator},
    {1, "Rotate &Left", 32882, 0},
    {1, "Rotate Hal&f a Turn", 32883, 0},
    {1, "Rotate Ri&ght", 32884, 0},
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

// The editor's context menu (1132): its first sub-menu shows at the right
// click.
const MenuEntry kCircuitContext[] = {
    {0, "Circuit", 0, kPopup},
    {1, "Cu&t", 57635, 0},
    {1, "&Copy", 57634, 0},
    {1, "&Paste", 57637, 0},
    {1, "Paste &Here", 32918, 0},
    {1, "&Delete", 57632, 0},
    {1, nullptr, 0, kSeparator},
    {1, "Rotate &Left", 32882, 0},
    {1, "Rotate Hal&f a Turn", 32883, 0},
    {1, "Rotate Ri&ght", 32884, 0},
    {1, nullptr, 0, kSeparator},
    {1, "Select &All", 32805, 0},
    {1, "&Back to Select", 32911, 0},
    {1, nullptr, 0, kSeparator},
    {1, "Propert&ies...", 33002, 0},
};

// The first number of a menu entry is its level: a popup at level 0 owns the level 1 entries after
// it, up to the next level 0 entry, so the order of rows is the structure. Both menus send the
// same ids for shared commands, such as 57635 for Cut, and one handler serves both. Paste Here
// (32918) and Back to Select (32911) are in the context menu only.
const MenuTemplate kCircuitMenus[] = {
    {145, kCircuitWindow, std::size(kCircuitWindow)},
    {1132, kCircuitContext, std::size(kCircuitContext)},
};

// The key names after the tabs in the menu texts are only labels; these rows make the keys work,
// so the two must change together. Ctrl+Z, for example, is printed beside Undo, and its row sends
// the same id, 57643. Letters must be upper case, because with kAccelVirtKey the value is a
// virtual key code: 'N' is the N key, while 'n' (0x6E) would be the decimal key of the number pad.
const AccelEntry kCircuitWindowKeys[] = {
    {kVirtCtrl, 'N', 57600},           {kVirtCtrl, 'O', 57601},
    {kVirtCtrl, 'S', 57603},           {kVirtCtrl, 'P', 57607},
    {kVirtCtrl, 'Z', 57643},           {kVirtCtrl, 'Y', 57644},
    {kVirtCtrl, 'X', 57635},           {kVirtCtrl, 'C', 57634},
    {kVirtCtrl, 'V', 57637},           {kVirtCtrl, 'A', 32805},
    {kAccelVirtKey, VK_DELETE, 57632}, {kAccelVirtKey | kAccelAlt, VK_RETURN, 33002},
    {kAccelVirtKey, VK_F5, 32701},
};

// Uses the menu bar's id, 145, so one id finds both the bar and its keys. The context menu 1132
// has no row of its own here; its texts name no keys.
const AccelTemplate kCircuitAccelerators[] = {
    {145, kCircuitWindowKeys, std::size(kCircuitWindowKeys)},
};

}  // namespace

// The returned struct may be copied freely, since it holds only a pointer to the static array and
// a count. BuiltInMenu depends on this: it returns a pointer into the array after its own copy of
// the table is gone.
MenuTable CircuitMenus() { return {kCircuitMenus, std::size(kCircuitMenus)}; }
// Reached through BuiltInAccelerators. A new accelerator template goes into the array, and the
// count follows by itself.
AccelTable CircuitAccelerators() { return {kCircuitAccelerators, std::size(kCircuitAccelerators)}; }

}  // namespace Lexipack
