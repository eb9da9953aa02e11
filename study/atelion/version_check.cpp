/*
 * Parses the text into a ProductVersion and tests it against two inclusive bounds; text that fails
 * to parse is refused.
 */
#include "study/atelion/version_check.h"

#include "platform/com/client/calvora_version.h"

namespace Atelion {

bool AcceptedCalvoraVersion(const std::string& nameOrVersion) {
    ComClient::ProductVersion v;
    if (!ComClient::ParseProductVersion(nameOrVersion, &v)) return false;
    return v >= ComClient::ProductVersion{5, 2} && v <= ComClient::ProductVersion{5, 5};
}

}  // namespace Atelion
