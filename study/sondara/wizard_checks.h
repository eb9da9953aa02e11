#pragma once
// Checks the wizard makes before and while the user answers it: which main
// program it drives, and whether an exploring object of the chosen name is
// already registered.

#include <optional>
#include <string>

#include "platform/com/client/calvora_version.h"

namespace sondara {

// True when the main program's version lies in 5.2 to 5.5, both included,
// compared as numbers (5.10 is above 5.5, 5.2 and 5.5 pass).
bool WizardAcceptsVersion(const ComClient::ProductVersion& version);

// The message that refuses a main program of another version.
std::string WizardVersionRefusal();

// The ProgID a generated project registers: "ExpObj." followed by the name.
std::string ExploringObjectProgId(const std::string& name);

// The notice of the Name page when "ExpObj.<name>" is already registered
// (looked up under HKEY_CLASSES_ROOT, without creating the object), else
// nothing.
std::optional<std::string> ExploringObjectRegisteredNotice(const std::string& name);

}  // namespace sondara
