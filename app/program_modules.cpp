#include "app/program_modules.h"

#include "corvane/type_library.h"
#include "lexipack/module.h"
#include "platform/loadable_module.h"
#include "platform/resources/resource_module.h"

GUID TypeLibraryMap::Find(const std::string& name) const {
    const auto it = m_types.find(name);
    return it == m_types.end() ? GUID{} : it->second;
}

ProgramModules::ProgramModules() = default;

ProgramModules::~ProgramModules() { Unload(); }

void ProgramModules::Unload() {
    if (m_lexipack) {
        Resources::SetLoadedModule(nullptr);
        m_lexipack.reset();
    }
    m_corvane.reset();
    m_map = TypeLibraryMap();
}

bool ProgramModules::Load(const std::string& programFolder, std::string* message) {
    Unload();
    std::string why;
    const std::string lexipackPath = FindProgramModule(kLexipackFile, programFolder);
    std::unique_ptr<LoadableModule> lexipack =
        lexipackPath.empty() ? nullptr : LoadableModule::Open(lexipackPath, &why);
    const auto lexipackEntry = lexipack ? reinterpret_cast<Lexipack::ModuleEntryPoint>(
                                              lexipack->Symbol(Lexipack::kModuleEntryPoint))
                                        : nullptr;
    const Resources::ModuleTable* table = lexipackEntry != nullptr ? lexipackEntry() : nullptr;
    if (table == nullptr || table->version != Resources::kModuleVersion) {
        *message = kLexipackMissing;
        return false;
    }
    m_lexipack = std::move(lexipack);
    Resources::SetLoadedModule(table);

    const std::string corvanePath = FindProgramModule(kCorvaneFile, programFolder);
    std::unique_ptr<LoadableModule> corvane =
        corvanePath.empty() ? nullptr : LoadableModule::Open(corvanePath, &why);
    const auto corvaneEntry =
        corvane ? reinterpret_cast<Corvane::EntryPoint>(corvane->Symbol(Corvane::kEntryPoint))
                : nullptr;
    const Corvane::TypeLibrary* library = corvaneEntry != nullptr ? corvaneEntry() : nullptr;
    if (library == nullptr || library->version != Corvane::kTypeLibraryLayout) {
        *message = kCorvaneMissing;
        return false;
    }
    m_corvane = std::move(corvane);
    GUID guid;
    if (library->libid != nullptr && GuidFromString(library->libid, &guid))
        m_map.Add("TypeLib", guid);
    for (std::size_t i = 0; i < library->count; ++i) {
        const Corvane::TypeEntry& type = library->types[i];
        // A malformed entry names nothing.
        if (type.name != nullptr && type.guid != nullptr && GuidFromString(type.guid, &guid))
            m_map.Add(type.name, guid);
    }
    m_map.majorVersion = library->majorVersion;
    m_map.minorVersion = library->minorVersion;
    return true;
}

CoclassIds ProgramModules::LookupCoclassIds() const {
    CoclassIds ids;
    ids.application = m_map.Find("Application");
    ids.problem = m_map.Find("Problem");
    ids.model = m_map.Find("Model");
    ids.dataDoc = m_map.Find("DataDoc");
    return ids;
}
