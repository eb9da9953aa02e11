/*
 * Passes a view's menu building and command handling on to hooks kept in one shared object, so
 * views need not know who installed them.
 */
#include "ui/addin_context_menu.h"

#include "platform/win/wnd.h"
#include "ui/tree_view_ex.h"

AddinContextMenuHooks& GetAddinContextMenuHooks() {
    static AddinContextMenuHooks hooks;
    return hooks;
}

void OfferAddinContextCommands(CMenu* popup, const std::string& context) {
    // An empty std::function throws when called, so each hook is tested before use.
    if (popup != nullptr && GetAddinContextMenuHooks().addCommands)
        GetAddinContextMenuHooks().addCommands(popup, context);
}

bool HandleAddinContextCommand(UINT id, int code, void* extra, int viewKind) {
    if (id < kFirstAddinCommand || id > kLastAddinCommand) return false;
    const AddinContextMenuHooks& hooks = GetAddinContextMenuHooks();
    if (code == -1) {
        // Without a CCmdUI there is nothing to enable, but the id is still claimed.
        if (extra == nullptr) return true;
        static_cast<CCmdUI*>(extra)->Enable(hooks.exists && hooks.exists(id));
        return true;
    }
    // The answer is true whatever execute returns, because the id belongs to the add-in range;
    // codes other than 0 and -1 give false.
    if (code == 0 && hooks.execute) hooks.execute(id, viewKind);
    return code == 0;
}
