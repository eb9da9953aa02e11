#pragma once
// Registration of Calvex as the automation server of the object model, in
// the classes root of the program's registry:
//   - the application's own keys (AppID\{AppID} and AppID\Calvex);
//   - per coclass (Application, Problem, Model, DataDoc): the CLSID under
//     its ProgID ("Calvora.<name>", the key that the document classes share
//     with their file types, which the server leaves alone) and
//     CLSID\{clsid} with the ProgID, LocalServer32 (the quoted program path,
//     started by activation with its embedding switch) and TypeLib;
//   - the type library and one Interface key per interface
//     (platform/com/type_info.h).
//
// A windowed start writes the entries when any is missing or different
// (all of them in one write of the hive); the register switch writes them
// too, and the unregister switch removes them. The desktop's file types
// are written by the register switch only (app/shell_registration.h).

#include <string>
#include <vector>

#include "platform/com/type_info.h"

class ProgramModules;

// The entries of the server for the program at `exePath` whose type library
// was loaded from `typeLibPath`; `helpDir` is the help folder.
std::vector<RegistryString> ServerRegistryEntries(const ProgramModules& modules,
                                                  const std::string& exePath,
                                                  const std::string& helpDir);

// Writes the entries when any is missing or different; true when they are
// (now) all present. `written` (optional) tells whether a write happened.
bool RegisterServerIfChanged(const ProgramModules& modules, const std::string& exePath,
                             const std::string& helpDir, bool* written = nullptr);
// Removes every key of the entries (ProgID, CLSID, AppID, TypeLib and
// Interface keys); false when a key could not be removed.
bool UnregisterServer(const ProgramModules& modules);
