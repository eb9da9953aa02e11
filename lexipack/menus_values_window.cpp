// Menus of the values window: the context menus of its tree (180, and 181
// for stress results, which have no isolines of their own but switch the
// deformed shape and the principal crosses).

#include <iterator>

#include "lexipack/menu_template.h"

namespace Lexipack {
namespace {

const MenuEntry kValuesContext[] = {
    {0, "Values", 0, kPopup},           {1, "Colour &Map", 35560, 0},
    {1, "&Vectors", 35561, 0},          {1, "&Isolines", 35562, 0},
    {1, nullptr, 0, kSeparator},        {1, "&Enter Point...", 35563, 0},
    {1, "Add to Time &Plot", 35611, 0}, {1, "Add to Time &Table", 32866, 0},
    {1, nullptr, 0, kSeparator},        {1, "&Copy\tCtrl+C", 57634, 0},
    {1, nullptr, 0, kSeparator},        {1, "C&lose Values", 34004, 0},
};

const MenuEntry kStressValuesContext[] = {
    {0, "Values", 0, kPopup},        {1, "Colour &Map", 35560, 0},
    {1, "&Vectors", 35561, 0},       {1, "&Deformed Edges", 35564, 0},
    {1, "Deformed &Grid", 35565, 0}, {1, "&Principal Crosses", 35566, 0},
    {1, nullptr, 0, kSeparator},     {1, "&Enter Point...", 35563, 0},
    {1, nullptr, 0, kSeparator},     {1, "&Copy\tCtrl+C", 57634, 0},
    {1, nullptr, 0, kSeparator},     {1, "C&lose Values", 34004, 0},
};

const MenuTemplate kValuesWindowMenus[] = {
    {180, kValuesContext, std::size(kValuesContext)},
    {181, kStressValuesContext, std::size(kStressValuesContext)},
};

}  // namespace

MenuTable ValuesWindowMenus() { return {kValuesWindowMenus, std::size(kValuesWindowMenus)}; }

}  // namespace Lexipack
