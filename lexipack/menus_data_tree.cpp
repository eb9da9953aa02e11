// Menus and accelerators of the data tree and label view, the label sheet and its editing frame.

#include <iterator>

#include "lexipack/menu_template.h"
#include "platform/win/win_defs.h"

namespace Lexipack {
namespace {

// The menu bar while a data window is active (the data templates' 131-137).
const MenuEntry kDataWindow[] = {
    {0, "&File", 0, kPopup},
    {1, "&New\tCtrl+N", 57600, 0},
    {1, "&Open...\tCtrl+O", 57601, 0},
    {1, "&Close", 57602, 0},
    {1, "&Save\tCtrl+S", 57603, 0},
    {1, "Save &As...", 57604, 0},
    {1, nullptr, 0, kSeparator},
    {1, "Recent File", 57616, kMenuGrayed},
    {1, nullptr, 0, kSeparator},
    {1, "A&dd-ins...", 1115, 0}, {1, nullptr, 0, kSeparator}, {1, "E&xit", 57665, 0},
    {0, "&Edit", 0, kPopup},
    {1, "Cu&t\tCtrl+X", 57635, 0},
    {1, "&Copy\tCtrl+C", 57634, 0},
    {1, "&Paste\tCtrl+V", 57637, 0},
    {1, "&Delete\tDel", 57632, 0},
    {0, "&Label", 0, kPopup},
    {1, "New &Block Label", 32785, 0},
    {1, "New &Edge Label", 32786, 0},
    {1, "New &Vertex Label", 32787, 0},
    {1, nullptr, 0, kSeparator},
    {1, "&Rename\tF2", 33003, 0},
    {1, "&Properties...\tEnter", 33002, 0},
    {0, "&View", 0, kPopup},
    {1, "&Toolbar", 59392, 0},
    {1, "&Status Bar", 59393, 0},
    {0, "&Window", 0, kPopup},
    {1, "&Cascade", 57650, 0},
    {1, "&Tile", 57651, 0},
    {1, "&Arrange Icons", 57649, 0},
    {0, "&Help", 0, kPopup},
    {1, "&Help Topics", 57667, 0},
    {1, "&Object Model Help", 20050, 0},
    {1, nullptr, 0, kSeparator},
    {1, "&About Calvex...", 57664, 0},
};

// The context menu of the labels and their kind nodes (201, known to
// add-ins as "Label").
const MenuEntry kLabelItemMenu[] = {
    {0, "Label", 0, kPopup},     {1, "P&roperties...", 33002, 0}, {1, "Rena&me", 33003, 0},
    {1, "&New Label", 33001, 0}, {1, nullptr, 0, kSeparator},     {1, "Cu&t", 57635, 0},
    {1, "&Copy", 57634, 0},      {1, "&Paste", 57637, 0},         {1, "&Delete", 57632, 0},
};

// What a label dragged with the right button does (202): the command ids
// are the drop effects.
const MenuEntry kLabelDropMenu[] = {
    {0, "Drop", 0, kPopup},
    {1, "&Copy Here", 1, 0},
    {1, "&Move Here", 2, 0},
};

const MenuTemplate kDataTreeMenus[] = {
    {131, kDataWindow, std::size(kDataWindow)},
    {132, kDataWindow, std::size(kDataWindow)},
    {133, kDataWindow, std::size(kDataWindow)},
    {134, kDataWindow, std::size(kDataWindow)},
    {135, kDataWindow, std::size(kDataWindow)},
    {136, kDataWindow, std::size(kDataWindow)},
    {137, kDataWindow, std::size(kDataWindow)},
    {201, kLabelItemMenu, std::size(kLabelItemMenu)},
    {202, kLabelDropMenu, std::size(kLabelDropMenu)},
};

// Label commands while a data window is active; in the rename box the edit
// commands act on its text.
const AccelEntry kDataWindowKeys[] = {
    {kVirtCtrl, 'N', 57600},           {kVirtCtrl, 'O', 57601},
    {kVirtCtrl, 'S', 57603},           {kVirtCtrl, 'X', 57635},
    {kVirtCtrl, 'C', 57634},           {kVirtCtrl, 'V', 57637},
    {kAccelVirtKey, VK_DELETE, 57632}, {kAccelVirtKey | kAccelShift, VK_DELETE, 57635},
    {kVirtCtrl, VK_INSERT, 57634},     {kAccelVirtKey | kAccelShift, VK_INSERT, 57637},
};

const AccelTemplate kDataTreeAccelerators[] = {
    {131, kDataWindowKeys, std::size(kDataWindowKeys)},
    {132, kDataWindowKeys, std::size(kDataWindowKeys)},
    {133, kDataWindowKeys, std::size(kDataWindowKeys)},
    {134, kDataWindowKeys, std::size(kDataWindowKeys)},
    {135, kDataWindowKeys, std::size(kDataWindowKeys)},
    {136, kDataWindowKeys, std::size(kDataWindowKeys)},
    {137, kDataWindowKeys, std::size(kDataWindowKeys)},
};

}  // namespace

MenuTable DataTreeMenus() { return {kDataTreeMenus, std::size(kDataTreeMenus)}; }
AccelTable DataTreeAccelerators() {
    return {kDataTreeAccelerators, std::size(kDataTreeAccelerators)};
}

}  // namespace Lexipack
