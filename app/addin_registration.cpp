/*
 * Puts a fixed table of automation add-ins into the system and takes them out again. For each row,
 * registering has the library register its own classes and then saves a record built from the row,
 * unless the add-in list already has its key. Unregistering walks the same table and drops classes
 * and record. Both get the key name from CAddin::KeyNameFromServer, so a record is found again
 * under the name it was saved with.
 */
#include "app/addin_registration.h"

#include <filesystem>

#include "app/addin_manager.h"
#include "platform/com/module_registration.h"
#include "platform/registry/registry.h"

namespace {

struct ShippedAddin {
    const char* library;
    const char* progId;
    const char* friendlyName;
    const char* description;
    const char* menuText;
    const char* inMenu;
    const char* statusLine;
    std::int32_t viewFlags;  // bit 1 << view kind of the windows that offer the command
    bool showInPopup;
    std::int32_t shortcutKey;        // virtual key; 0: no shortcut
    std::int32_t shortcutModifiers;  // bit 0 Shift, bit 1 Ctrl, bit 2 Alt
};

// The doubled backslash leaves a backslash and a t in the menu text, which MenuTextWithTab turns
// into a tab. In the second row 8 is 1 << 3, for view kind 3, and modifiers 3 are Shift (1) plus
// Ctrl (2), as its menu text shows.
const ShippedAddin kShippedAddins[] = {
    {"Sketchport.so", "CVAddin.InsertSolidWorksSketch", "Sketch import",
     "Draws a sketch of a DXF drawing (a layer or a block's layer) into the active model as "
     "vertices and edges tagged with the entities they came from.",
     "Insert S&ketch...", "Model", "Draws a sketch of a drawing into the model", 4, true, 0, 0},
    // The harmonics browser reads the contour of a field, XY plot or table
    // window, so only the post-processor's windows (view kind 3) offer it.
    {"Spectrel.so", "CVAddin.Spectrel", "Harmonics browser",
     "Shows the Fourier series of a field value along the contour of the active field, XY plot "
     "or table window.",
     "&Harmonics...\\tCtrl+Shift+H", "&View",
     "Shows the harmonics of a value along the contour", 8, false, 'H', 3},
};

CAddin ShippedAddinRecord(const ShippedAddin& shipped) {
    CAddin record;
    record.m_nType = 0;
    record.m_strServer = shipped.progId;
    record.m_strFriendlyName = shipped.friendlyName;
    record.m_strDescription = shipped.description;
    record.m_bEnabled = true;
    record.m_strKeyName = CAddin::KeyNameFromServer(shipped.progId);
    // Fields not set below, such as the problem flags and the tool bar settings, keep the values
    // of a command made new in the editor.
    CAddinCommand command = CAddinCommand::MakeNew();
    command.m_strMenuText = shipped.menuText;
    command.m_strInMenu = shipped.inMenu;
    command.m_strStatusLine = shipped.statusLine;
    command.m_nViewFlags = shipped.viewFlags;
    command.m_bShowInPopup = shipped.showInPopup;
    command.m_nPopupFlags = -1;
    command.m_bUseShortcut = shipped.shortcutKey != 0;
    command.m_nShortcutKey = shipped.shortcutKey;
    command.m_nShortcutModifiers = shipped.shortcutModifiers;
    record.m_commands.push_back(command);
    return record;
}

std::string ShippedAddinKey(const ShippedAddin& shipped) {
    return std::string(AddinsKeyPath()) + "\\" + CAddin::KeyNameFromServer(shipped.progId);
}

}  // namespace

bool RegisterShippedAddins(const std::string& moduleFolder, std::string* error) {
    for (const ShippedAddin& shipped : kShippedAddins) {
        const std::string path = (std::filesystem::path(moduleFolder) / shipped.library).string();
        std::string message;
        // The first failure returns at once; rows before it stay registered, and a later run
        // passes over their records.
        if (CallModuleRegistration(path, false, &message) != ModuleRegistrationResult::kDone) {
            if (error != nullptr) *error = message;
            return false;
        }
        // Tested after the library's registration, so an add-in whose record exists still has its
        // classes registered again.
        if (RegistryKey::Open(RegistryHive::LocalMachine, ShippedAddinKey(shipped))) continue;
        if (!ShippedAddinRecord(shipped).SaveToRegistry(true, true, true)) {
            if (error != nullptr)
                *error = std::string("The add-in list could not take the record of ") +
                         shipped.library + ".";
            return false;
        }
    }
    return true;
}

bool UnregisterShippedAddins(const std::string& moduleFolder, std::string* error) {
    bool ok = true;
    for (const ShippedAddin& shipped : kShippedAddins) {
        const std::string path = (std::filesystem::path(moduleFolder) / shipped.library).string();
        std::string message;
        // A failure does not end the loop: the record goes even when its library could not be
        // unregistered, and error keeps the message of the last failure.
        if (CallModuleRegistration(path, true, &message) != ModuleRegistrationResult::kDone) {
            if (error != nullptr) *error = message;
            ok = false;
        }
        const RegistryKey list = RegistryKey::Open(RegistryHive::LocalMachine, AddinsKeyPath());
        if (list) list.DeleteSubkeyTree(CAddin::KeyNameFromServer(shipped.progId));
    }
    return ok;
}
