/*
 * Filters by id first, then splits state queries from runs; false lets CCalvoraApp::OnAppCommand
 * try its own commands.
 */
#include "app/app_commands.h"

#include "app/main_frame.h"
#include "app/print_setup.h"
#include "platform/registry/profile.h"
#include "platform/resources.h"
#include "platform/win/menu.h"

bool OnShellAppCommand(CMainFrame* frame, unsigned id, int code, void* extra) {
    if (frame == nullptr || (id != kIdPrintSetup && id != kIdObjectModelHelp)) return false;
    if (code == CN_UPDATE_COMMAND_UI) {
        if (extra == nullptr) return false;
        // The cast is unchecked: with this code, `extra` must point to a CCmdUI.
        static_cast<CCmdUI*>(extra)->Enable(true);
        return true;
    }
    if (code != CN_COMMAND) return false;
    // The first check leaves two ids, so else means 20050.
    if (id == kIdPrintSetup)
        RunPrintSetup(frame, AppProfile());
    else
        frame->ShowHelpTopic(LoadResString(CMainFrame::kIdsObjectModelTopic));
    return true;
}
