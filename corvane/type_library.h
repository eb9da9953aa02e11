#pragma once
// The type library of the object model as a loadable module.
//
// `Corvane.so` holds the library's identity (its LIBID and version) and the
// GUIDs of its types by name: the coclasses the program serves
// (Application, Problem, Model, DataDoc, Result) and the interfaces of the
// object model. `Calvex` loads it at start and builds its map of type names
// to GUIDs from it; nothing else in the program spells a coclass id.

#include <cstddef>

namespace Corvane {

struct TypeEntry {
    const char* name;
    const char* guid;  // "{xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx}"
};

struct TypeLibrary {
    unsigned version;  // kTypeLibraryLayout of the module's build
    const char* name;  // "Calvora"
    const char* libid;
    unsigned short majorVersion;
    unsigned short minorVersion;
    const TypeEntry* types;
    std::size_t count;
};

inline constexpr unsigned kTypeLibraryLayout = 1;
inline constexpr const char* kEntryPoint = "CalvoraCorvaneTypeLibrary";
using EntryPoint = const TypeLibrary* (*)();

}  // namespace Corvane
