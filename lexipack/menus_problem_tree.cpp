// Menus and accelerators of the problem tree view and sending a problem by mail.

#include <iterator>

#include "lexipack/menu_template.h"
#include "platform/win/win_defs.h"

namespace Lexipack {
namespace {

// Context menu 190 of the problem tree's own entries. Every command is the
// problem's; the tree enables what applies to the entry and the problem.
const MenuEntry kProblemItemMenu[] = {
    {0, "Problem", 0, kMenuPopup},          {1, "&Open", 32703, 0},
    {1, "Open &Model", 32704, 0},           {1, "Open &Data", 32705, 0},
    {1, "Open &Library", 32706, 0},         {1, "Open &Circuit", 32707, 0},
    {1, nullptr, 0, kMenuSeparator},        {1, "&Solve", 32701, 0},
    {1, "&Analyze Results", 32702, 0},      {1, nullptr, 0, kMenuSeparator},
    {1, "Save &with Dependents", 33100, 0}, {1, "Send by Ma&il...", 57612, 0},
    {1, nullptr, 0, kMenuSeparator},        {1, "&Properties...", 33002, 0},
};

const MenuTemplate kProblemTreeMenus[] = {
    {190, kProblemItemMenu, std::size(kProblemItemMenu)},
};

}  // namespace

MenuTable ProblemTreeMenus() { return {kProblemTreeMenus, std::size(kProblemTreeMenus)}; }
// The problem window's keys are the main window's: it translates them
// whichever window has the keyboard.
AccelTable ProblemTreeAccelerators() { return {nullptr, 0}; }

}  // namespace Lexipack
