#pragma once
// The two libraries Calvex loads before anything else: the resource module
// Lexipack.so, which becomes the resource module of the whole program, and
// the type library Corvane.so, from which the map of type names to GUIDs is
// built. Without either the program cannot start: the messages say which
// one is missing (they are the program's own texts, not the module's).

#include <map>
#include <memory>
#include <string>

#include "platform/com/com_ptr.h"
#include "platform/com/guid.h"
#include "platform/com/type_info.h"

class LoadableModule;

inline constexpr const char* kLexipackFile = "Lexipack.so";
inline constexpr const char* kCorvaneFile = "Corvane.so";
inline constexpr const char* kLexipackMissing =
    "Library Lexipack.DLL is not found. Reinstalling application might help.";
inline constexpr const char* kCorvaneMissing =
    "Library Corvane.DLL is not found. Reinstalling application might help.";

// Type names of the Calvora type library to their GUIDs, with the
// library's version. "TypeLib" names the library itself; the coclasses the
// program serves are found by the library's name lookup.
class TypeLibraryMap {
  public:
    void Add(const std::string& name, const GUID& guid) { m_types[name] = guid; }
    // The GUID stored under the name; the null GUID when absent.
    GUID Find(const std::string& name) const;
    bool Contains(const std::string& name) const { return m_types.count(name) != 0; }
    std::size_t Size() const { return m_types.size(); }
    unsigned short majorVersion = 0;
    unsigned short minorVersion = 0;

  private:
    std::map<std::string, GUID> m_types;
};

// The class ids of the coclasses the program serves.
struct CoclassIds {
    CLSID application{};
    CLSID problem{};
    CLSID model{};
    CLSID dataDoc{};
};

class ProgramModules {
  public:
    ProgramModules();
    // Clears the program's resource module before the library goes.
    ~ProgramModules();
    ProgramModules(const ProgramModules&) = delete;
    ProgramModules& operator=(const ProgramModules&) = delete;

    // Loads Lexipack, makes it the resource module, then loads Corvane and
    // builds the type-library map. False with the message to show in
    // `message` (and nothing of the second tried when the first is
    // missing): a module that is absent, cannot be loaded, lacks its entry
    // point or is of another layout.
    bool Load(const std::string& programFolder, std::string* message);
    void Unload();

    const TypeLibraryMap& GetTypeLibraryMap() const { return m_map; }
    CoclassIds LookupCoclassIds() const;
    bool IsLexipackLoaded() const { return m_lexipack != nullptr; }
    bool IsCorvaneLoaded() const { return static_cast<bool>(m_typeLib); }
    // The type library and the file it came from (null and empty before a
    // successful Load).
    ITypeLib* GetTypeLib() const { return m_typeLib.Get(); }
    const std::string& GetTypeLibPath() const { return m_typeLibPath; }

  private:
    // The map of the type names the program asks for: "TypeLib" and the
    // coclasses "Application", "Problem", "Model", "DataDoc", "Result".
    void BuildTypeLibraryMap();

    std::unique_ptr<LoadableModule> m_lexipack;
    ComPtr<ITypeLib> m_typeLib;
    std::string m_typeLibPath;
    TypeLibraryMap m_map;
};
