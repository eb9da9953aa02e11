#pragma once
// Add-in commands in the views' own context menus (the model editor, the
// post-processor's field view). The program installs the hooks, which
// reach its add-in manager; a view offers the commands on its context menu
// under its context name before the menu opens, and hands the add-in
// command chosen there to HandleAddinContextCommand with its view kind
// (2 the model view, 3 the post-processor windows). Without hooks nothing
// is offered and nothing runs.

#include <functional>
#include <string>

#include "platform/win/win_defs.h"

class CMenu;

struct AddinContextMenuHooks {
    std::function<void(CMenu* popup, const std::string& context)> addCommands;
    // Runs the command; false when it was not run (not offered to that
    // view kind, the main window disabled).
    std::function<bool(UINT id, int viewKind)> execute;
    // Whether the id names a command of the add-in list.
    std::function<bool(UINT id)> exists;
};
AddinContextMenuHooks& GetAddinContextMenuHooks();

void OfferAddinContextCommands(CMenu* popup, const std::string& context);
// A view's command handling (`code` 0 a command, -1 its update with a
// CCmdUI): true for an add-in command id, which is run, or enabled when it
// names a command; false for any other id.
bool HandleAddinContextCommand(UINT id, int code, void* extra, int viewKind);
