/*
 * Compares the main program's version with fixed bounds, builds an exploring object's ProgID and
 * looks it up in the registry to warn about a name already in use.
 */
#include "study/sondara/wizard_checks.h"

#include "platform/registry/registry.h"
#include "study/sondara/sondara_texts.h"

namespace sondara {

bool WizardAcceptsVersion(const ComClient::ProductVersion& version) {
    return version >= ComClient::ProductVersion{5, 2} && version <= ComClient::ProductVersion{5, 5};
}

std::string WizardVersionRefusal() { return SondaraText(kTextWrongVersion); }

std::string ExploringObjectProgId(const std::string& name) { return "ExpObj." + name; }

std::optional<std::string> ExploringObjectRegisteredNotice(const std::string& name) {
    const std::string progId = ExploringObjectProgId(name);
    // A registered ProgID names its class id; a key without one is no object.
    RegistryValue value;
    // Reads the default value of the CLSID subkey. A failed read and data of at most one element
    // both count as not registered, so no notice appears.
    if (RegistryStoreFor(RegistryHive::ClassesRoot)->GetValue(progId + "\\CLSID", "", &value) !=
            RegStatus::Ok ||
        value.data.size() <= 1) {
        return std::nullopt;
    }
    return SondaraText(kTextRegisteredHead) + progId + SondaraText(kTextRegisteredMiddle) + progId +
           SondaraText(kTextRegisteredTail);
}

}  // namespace sondara
