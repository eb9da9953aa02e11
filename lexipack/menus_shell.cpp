// Menus and accelerators of the shell: the main frame's menu bar and
// shortcuts, and the options pop-up of the help pane.

#include <iterator>

#include "lexipack/menu_template.h"
#include "platform/win/win_defs.h"

namespace Lexipack {
namespace {

// The main frame (128). Commands the frame keeps for itself, the bars it
// shows and hides, and the help pane.
const MenuEntry kMainFrame[] = {
    {0, "&File", 0, kPopup},
    {1, "&New\tCtrl+N", 57600, 0},
    {1, "&Open...\tCtrl+O", 57601, 0},
    {1, nullptr, 0, kSeparator},
    {1, "&Batch Solve...", 32700, 0},
    {1, nullptr, 0, kSeparator},
    {1, "Print Set&up...", 57606, 0},
    {1, nullptr, 0, kSeparator},
    {1, "Recent File", 57616, kMenuGrayed},
    {1, nullptr, 0, kSeparator},
    {1, "A&dd-ins...", 1115, 0}, {1, nullptr, 0, kSeparator}, {1, "E&xit", 57665, 0},
    {0, "&Problem", 0, kPopup},
    {1, "&Solve\tF5", 32701, 0},
    {1, "Solve A&daptively", 32709, 0},
    {1, "&Analyze Results", 32702, 0},
    {1, nullptr, 0, kSeparator},
    {1, "&Properties...", 33103, 0},
    {0, "&View", 0, kPopup},
    {1, "&Toolbar", 59392, 0},
    {1, "&Status Bar", 59393, 0},
    {1, nullptr, 0, kSeparator},
    {1, "&Model Bar", 59396, 0},
    {1, "Sh&ow Bar", 59397, 0},
    {1, "&Circuit Bar", 32903, 0},
    {1, nullptr, 0, kSeparator},
    {1, "Help &Pane\tCtrl+F1", 20060, 0},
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

// The options of the help pane (1122): which page is home, and the two
// switches.
const MenuEntry kHelpPaneOptions[] = {
    {0, "Options", 0, kPopup},
    {1, "&Contents as Home", 32870, 0},
    {1, "Context &Help as Home", 32871, 0},
    {1, "&Start Page as Home", 32872, 0},
    {1, nullptr, 0, kSeparator},
    {1, "Show Start Page at Start-&up", 32873, 0},
    {1, "&Follow the Active Window", 32874, 0},
};

const MenuTemplate kShellMenus[] = {
    {128, kMainFrame, std::size(kMainFrame)},
    {1122, kHelpPaneOptions, std::size(kHelpPaneOptions)},
};

const AccelEntry kMainFrameKeys[] = {
    {kVirtCtrl, 'N', 57600},
    {kVirtCtrl, 'O', 57601},
    {kVirtCtrl, VK_F1, 20060},
    {kAccelVirtKey, VK_F5, 32701},
};

const AccelTemplate kShellAccelerators[] = {
    {128, kMainFrameKeys, std::size(kMainFrameKeys)},
};

}  // namespace

MenuTable ShellMenus() { return {kShellMenus, std::size(kShellMenus)}; }
AccelTable ShellAccelerators() { return {kShellAccelerators, std::size(kShellAccelerators)}; }

}  // namespace Lexipack
