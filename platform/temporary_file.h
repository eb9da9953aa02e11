#pragma once
// A file written beside its final place, to be renamed over it: the
// temporary file is made new (mkstemp, mode 0600, a name nobody could
// have chosen beforehand), so that a file or link someone placed in the
// folder under a predictable name is never written through.

#include <string>

namespace TemporaryFile {

// Writes `bytes` to a new file "<path>.XXXXXX" and answers its name; empty,
// with the system's reason in `error` (may be null), when it cannot be made
// or written (nothing is left behind then).
std::string WriteBeside(const std::string& path, const std::string& bytes,
                        std::string* error = nullptr);

}  // namespace TemporaryFile
