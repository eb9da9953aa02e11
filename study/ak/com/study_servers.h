#pragma once
// What a study tool does at start, as Calvex does for its own server:
// registers the in-process servers it needs (AK.so, Random.so) from
// beside it when the registry does not name an existing file for them.

#include <string>

#include "platform/com/guid.h"
#include "platform/com/module_registration.h"

namespace AK {

// Whether the registry's CLSID\{probe}\InprocServer32 names a file that
// exists.
bool ServerRegistered(const CLSID& probe);

// kDone at once when `probe` is registered to an existing file; otherwise
// the module at `modulePath` registers itself (its DllRegisterServer, in
// this process), and the answer is that call's; `message` says what
// happened in a sentence.
ModuleRegistrationResult EnsureServerRegistered(const CLSID& probe, const std::string& modulePath,
                                                std::string* message);

// The class the tools probe for each library: AK's Messenger, Random's
// random.
const CLSID& AkProbeClass();
const CLSID& RandomProbeClass();

}  // namespace AK
