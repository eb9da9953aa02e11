#pragma once
// Stands in for the program's add-in manager behind the views' add-in
// hooks (the program installs the same hooks): it offers one add-in
// command in every context menu, records the context names asked for and
// the commands run with their view kind, and right-clicks a window to pick
// that command from the menu that opens.

#include <string>
#include <vector>

#include "platform/win/input_sim.h"
#include "platform/win/menu.h"
#include "platform/win/win_app.h"
#include "ui/addin_context_menu.h"
#include "ui/tree_view_ex.h"

namespace post_views_test {

class AddinMenuRecorder {
  public:
    // The add-in command as a context menu carries it (its id + 1).
    static constexpr UINT kCommand = kFirstAddinCommand + 1;

    AddinMenuRecorder() : m_previous(GetAddinContextMenuHooks()) {
        AddinContextMenuHooks& hooks = GetAddinContextMenuHooks();
        hooks.addCommands = [this](CMenu* popup, const std::string& context) {
            contexts.push_back(context);
            popup->AppendMenu(MF_STRING, kCommand, "Add-in command");
        };
        hooks.execute = [this](UINT id, int viewKind) {
            runs.push_back({id, viewKind});
            return true;
        };
        hooks.exists = [](UINT id) { return id == kCommand; };
    }
    ~AddinMenuRecorder() { GetAddinContextMenuHooks() = m_previous; }
    AddinMenuRecorder(const AddinMenuRecorder&) = delete;
    AddinMenuRecorder& operator=(const AddinMenuRecorder&) = delete;

    // Right-clicks the window and answers the menu that opened; chooses the
    // add-in command when the menu offers it, else closes the menu.
    std::vector<MenuInput::OpenItem> RightClickAndChoose(CWnd* window, CPoint at) {
        contexts.clear();
        runs.clear();
        std::vector<MenuInput::OpenItem> items;
        WinApp::PostTask([&] {
            items = MenuInput::Items();
            bool offered = false;
            for (const MenuInput::OpenItem& item : items) offered |= item.id == kCommand;
            if (offered)
                MenuInput::ClickItem(kCommand);
            else
                MenuInput::PressKey(VK_ESCAPE);
        });
        InputSim::Click(window, at, true);
        WinApp::PumpUntilIdle();
        return items;
    }

    struct Run {
        UINT id;
        int viewKind;
    };
    std::vector<std::string> contexts;
    std::vector<Run> runs;

  private:
    AddinContextMenuHooks m_previous;
};

}  // namespace post_views_test
