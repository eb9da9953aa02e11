#pragma once
// The menu and accelerator templates of the resource module, in the window
// layer's format (platform/resources/menu_template.h).
//
// The tables live in menus_<area>.cpp, one file per area; an id names one
// menu template and at most one accelerator template.

#include <cstddef>
#include <cstdint>

#include "platform/resources/menu_template.h"

namespace Lexipack {

using Resources::AccelEntry;
using Resources::AccelTemplate;
using Resources::kAccelAlt;
using Resources::kAccelControl;
using Resources::kAccelShift;
using Resources::kAccelVirtKey;
using Resources::kMenuGrayed;
using Resources::kMenuPopup;
using Resources::kMenuSeparator;
using Resources::MenuEntry;
using Resources::MenuTemplate;

// Short names for the tables.
inline constexpr std::uint32_t kPopup = kMenuPopup;
inline constexpr std::uint32_t kSeparator = kMenuSeparator;
inline constexpr std::uint8_t kVirtCtrl = kAccelVirtKey | kAccelControl;

struct MenuTable {
    const MenuTemplate* entries;
    std::size_t count;
};

struct AccelTable {
    const AccelTemplate* entries;
    std::size_t count;
};

// The tables (menus_<area>.cpp).
MenuTable ShellMenus();
AccelTable ShellAccelerators();
MenuTable ProblemSheetMenus();
MenuTable ProblemTreeMenus();
MenuTable HelpMenus();
MenuTable ViewsMenus();
MenuTable AutomationMenus();
MenuTable NonlinearMenus();
MenuTable CircuitMenus();
MenuTable ModelEditorMenus();
MenuTable CurveEditorMenus();
MenuTable LabelPagesMenus();
MenuTable DataTreeMenus();
MenuTable SolveWindowMenus();
MenuTable StartupMenus();
MenuTable MainFrameMenus();
MenuTable FieldWindowMenus();
MenuTable ValuesWindowMenus();
MenuTable WizardMenus();
MenuTable TimeWindowMenus();
MenuTable ResultTablesMenus();
// The circuit window of a result.
MenuTable CircuitResultMenus();
AccelTable ProblemSheetAccelerators();
AccelTable ProblemTreeAccelerators();
AccelTable HelpAccelerators();
AccelTable ViewsAccelerators();
AccelTable AutomationAccelerators();
AccelTable NonlinearAccelerators();
AccelTable CircuitAccelerators();
AccelTable ModelEditorAccelerators();
AccelTable CurveEditorAccelerators();
AccelTable LabelPagesAccelerators();
AccelTable DataTreeAccelerators();
AccelTable SolveWindowAccelerators();
AccelTable StartupAccelerators();
AccelTable MainFrameAccelerators();
AccelTable FieldWindowAccelerators();
AccelTable TimeWindowAccelerators();
AccelTable ResultTablesAccelerators();
// The circuit window of a result.
AccelTable CircuitResultAccelerators();

}  // namespace Lexipack
