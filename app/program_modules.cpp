#include "app/program_modules.h"

#include "corvane/corvane.h"
#include "lexipack/module.h"
#include "platform/com/type_info.h"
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
    m_typeLib = nullptr;
    m_typeLibPath.clear();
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
    ComPtr<ITypeLib> library;
    if (corvanePath.empty() || FAILED(LoadTypeLib(corvanePath, library.Receive()))) {
        *message = kCorvaneMissing;
        return false;
    }
    m_typeLib = library;
    m_typeLibPath = corvanePath;
    BuildTypeLibraryMap();
    return true;
}

void ProgramModules::BuildTypeLibraryMap() {
    m_map = TypeLibraryMap();
    TLIBATTR* attr = nullptr;
    if (FAILED(m_typeLib->GetLibAttr(&attr))) return;
    m_map.Add("TypeLib", attr->guid);
    m_map.majorVersion = attr->wMajorVerNum;
    m_map.minorVersion = attr->wMinorVerNum;
    m_typeLib->ReleaseTLibAttr(attr);
    // The library's name lookup, one match asked: each name is a type of
    // the library (a name it lacks gets no entry).
    for (const char* name : {"Application", "Problem", "Model", "DataDoc", "Result"}) {
        BStr wide(name);
        ITypeInfo* info = nullptr;
        MEMBERID id = MEMBERID_NIL;
        std::uint16_t found = 1;
        if (FAILED(m_typeLib->FindName(wide.Get(), 0, &info, &id, &found)) || found == 0) continue;
        TYPEATTR* typeAttr = nullptr;
        if (id == MEMBERID_NIL && SUCCEEDED(info->GetTypeAttr(&typeAttr))) {
            m_map.Add(name, typeAttr->guid);
            info->ReleaseTypeAttr(typeAttr);
        }
        info->Release();
    }
}

CoclassIds ProgramModules::LookupCoclassIds() const {
    CoclassIds ids;
    ids.application = m_map.Find("Application");
    ids.problem = m_map.Find("Problem");
    ids.model = m_map.Find("Model");
    ids.dataDoc = m_map.Find("DataDoc");
    return ids;
}
