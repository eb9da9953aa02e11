#pragma once
// The one check of the main program's version every tool makes before it
// drives the main program. The application answers "Calvora 5.5" through
// its Name (the name and version) and "5.5.0.0 " through Version; what counts is the major
// and minor number, compared as numbers, so 5.10 is newer than 5.2.

#include <compare>
#include <string>
#include <string_view>

#include "platform/com/unknown.h"

namespace ComClient {

struct ProductVersion {
    int major = 0;
    int minor = 0;
    auto operator<=>(const ProductVersion&) const = default;
};

// The first "<digits>.<digits>" in `text`; false when there is none or a
// number does not fit an int.
bool ParseProductVersion(std::string_view text, ProductVersion* version);

// Reads the application's Name, else its Version. On failure
// `error` says why; `shown` (may be null) receives the text read.
bool ReadProductVersion(IDispatch* application, ProductVersion* version, std::string* shown,
                        std::string* error);

}  // namespace ComClient
