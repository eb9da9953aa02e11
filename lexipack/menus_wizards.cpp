// Menus of the calculator wizards: what a right-button drop of labels
// between the inductance wizard's lists does (203, sub-menu 0; its move
// command is the move effect, 2).

#include <iterator>

#include "lexipack/menu_template.h"

namespace Lexipack {
namespace wizard_menus {

const MenuEntry kLabelDrop[] = {
    {0, "Drop", 0, kPopup},
    {1, "&Move Here", 2, 0},
    {1, nullptr, 0, kSeparator},
    {1, "Cancel", 3, 0},
};

const MenuTemplate kWizardMenus[] = {
    {203, kLabelDrop, std::size(kLabelDrop)},
};

}  // namespace wizard_menus

MenuTable WizardMenus() {
    return {wizard_menus::kWizardMenus, std::size(wizard_menus::kWizardMenus)};
}

}  // namespace Lexipack
