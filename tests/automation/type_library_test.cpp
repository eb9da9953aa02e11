// The object model's three faces agree: the C++ declarations (each member's
// place in the table of functions), the type information that Corvane.so
// serves (read back through ITypeLib and ITypeInfo), and the dispatch
// tables that serve late-bound calls, interface by interface and member by
// member; and the objects of this build hand out the type information of
// their interfaces and find every member of it by name.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "automation/collections.h"
#include "corvane/corvane.h"
#include "automation/document_objects.h"
#include "automation/links.h"
#include "automation/problem_object.h"
#include "automation/value_objects.h"
#include "corvane/member_slots.h"
#include "platform/com/type_info.h"
#include "platform/loadable_module.h"
#include "platform/registry/registry.h"
#include "problem/solving_state.h"
#include "tests/automation/automation_test_support.h"
#include "tests/temp_dir.h"

namespace {

using namespace Automation;

// Uses EXPECT because a function that returns a value cannot use ASSERT. On failure the pointer is
// null, so each caller asserts it before use.
ComPtr<ITypeLib> LoadCorvane() {
    const std::string path = FindProgramModule("Corvane.so", CALVORA_BUILT_MODULE_DIR);
    ComPtr<ITypeLib> library;
    EXPECT_EQ(LoadTypeLib(path, library.Receive()), S_OK) << path;
    return library;
}

// The entry of the table of functions a pointer to a virtual member
// function names (the Itanium C++ ABI stores 1 + the entry's byte offset).
template <class F>
long SlotOf(F member) {
    // The ABI lays a pointer to a member function out as two words, the function part and the
    // adjustment of the object pointer. The size check below stops the build where the layout has
    // another size.
    struct Representation {
        std::uintptr_t ptr;
        std::ptrdiff_t adjustment;
    };
    static_assert(sizeof(F) == sizeof(Representation));
    Representation r;
    // Copying the bytes is the defined way to look inside the pointer; reading it through a cast
    // would break the aliasing rules.
    std::memcpy(&r, &member, sizeof r);
    if ((r.ptr & 1u) == 0) return -1;  // not a virtual function
    // With 8-byte pointers a stored value of 57 gives (57 - 1) / 8 = 7, the first entry after the
    // seven of IDispatch.
    return static_cast<long>((r.ptr - 1) / sizeof(void*));
}

// Asks for one name only, so the member's own name comes back without those of its parameters. The
// caller of GetNames owns the string, hence the free after the copy. Failure gives an empty
// string.
std::string NameOf(ITypeInfo* info, MEMBERID id) {
    BSTR names[1] = {nullptr};
    unsigned count = 0;
    if (FAILED(info->GetNames(id, names, 1, &count)) || count == 0) return {};
    const std::string name = Utf8FromBstr(names[0]);
    SysFreeString(names[0]);
    return name;
}

// Folds the two kinds of put into one, since the dispatch tables are compared on a single put
// kind.
std::uint16_t DispatchKind(INVOKEKIND kind) {
    switch (kind) {
        case INVOKE_PROPERTYGET:
            return DISPATCH_PROPERTYGET;
        case INVOKE_PROPERTYPUT:
        case INVOKE_PROPERTYPUTREF:
            return DISPATCH_PROPERTYPUT;
        default:
            return DISPATCH_METHOD;
    }
}

TEST(ObjectModel, DeclarationsTypeInformationAndDispatchTablesAgree) {
    ComPtr<ITypeLib> library = LoadCorvane();
    ASSERT_TRUE(library);

    // Per interface: its type information against its dispatch table.
    std::map<std::string, ComPtr<ITypeInfo>> infos;
    int interfaces = 0;
    // An ASSERT inside the lambda leaves only the lambda, so one bad interface does not stop the
    // visit of the others.
    Corvane::VisitInterfaces([&](const char* name, const IID& iid, const DispatchTable& table) {
        SCOPED_TRACE(name);
        ++interfaces;
        ComPtr<ITypeInfo> info;
        ASSERT_EQ(library->GetTypeInfoOfGuid(iid, info.Receive()), S_OK);
        infos[name] = info;
        TYPEATTR* attr = nullptr;
        ASSERT_EQ(info->GetTypeAttr(&attr), S_OK);
        EXPECT_EQ(attr->guid, iid);
        EXPECT_EQ(attr->typekind, TKIND_DISPATCH);
        EXPECT_NE(attr->wTypeFlags & TYPEFLAG_FDUAL, 0);
        const std::vector<DispatchMember>& members = table.Members();
        // Fatal because the loop below uses the table's size to index the type information's
        // functions.
        ASSERT_EQ(attr->cFuncs, members.size());
        info->ReleaseTypeAttr(attr);
        for (unsigned i = 0; i < members.size(); ++i) {
            const DispatchMember& member = members[i];
            SCOPED_TRACE(member.name);
            FUNCDESC* desc = nullptr;
            ASSERT_EQ(info->GetFuncDesc(i, &desc), S_OK);
            EXPECT_EQ(desc->memid, member.id);
            EXPECT_EQ(DispatchKind(desc->invkind), member.kind);
            // Member i + 1 is entry i + 7 of the table of functions.
            EXPECT_EQ(desc->oVft, static_cast<short>((i + 7) * sizeof(void*)));
            // The C++ function returns an HRESULT. The value a script receives is instead the last
            // parameter, marked FRETVAL, which the loop below leaves out of the argument count:
            // SolveProblem has two parameters here but takes one argument.
            EXPECT_EQ(desc->elemdescFunc.tdesc.vt, VT_HRESULT);
            unsigned passed = 0;
            unsigned required = 0;
            for (int p = 0; p < desc->cParams; ++p) {
                const std::uint16_t flags = desc->lprgelemdescParam[p].paramdesc.wParamFlags;
                if ((flags & PARAMFLAG_FRETVAL) != 0) {
                    EXPECT_EQ(p, desc->cParams - 1) << "the result comes last";
                    continue;
                }
                ++passed;
                if ((flags & PARAMFLAG_FOPT) == 0) ++required;
            }
            EXPECT_EQ(passed, member.argCount);
            EXPECT_EQ(required, member.RequiredArgs());
            // The name the DISPID gives back is the member's (a get and its
            // put share both).
            EXPECT_EQ(NameOf(info.Get(), desc->memid), member.name);
            info->ReleaseFuncDesc(desc);
        }
    });
    // A fixed number, so an interface added to or lost from the visitor fails here until the count
    // is changed on purpose.
    EXPECT_EQ(interfaces, 91);

    // Every interface the library describes is one of them.
    int described = 0;
    // The visit above proves that each visited interface is in the library; equal counts prove the
    // other direction, that the library describes no further ones.
    for (unsigned i = 0; i < library->GetTypeInfoCount(); ++i) {
        TYPEKIND kind = TKIND_ENUM;
        ASSERT_EQ(library->GetTypeInfoType(i, &kind), S_OK);
        if (kind == TKIND_DISPATCH) ++described;
    }
    EXPECT_EQ(described, interfaces);

    // The declarations: each member's place in the table of functions is the
    // one its type information gives.
    int declared = 0;
    // The last parameter is auto because each member has a pointer type of its own. Members are
    // numbered from 1: number 1 is entry 7 of the table, after three of IUnknown and four of
    // IDispatch, and function description 0.
    Corvane::VisitMemberSlots(
        [&](const char* iface, const IID&, const char* member, int number, auto pointer) {
            SCOPED_TRACE(std::string(iface) + "." + member);
            ++declared;
            EXPECT_EQ(SlotOf(pointer), number + 6);
            FUNCDESC* desc = nullptr;
            // Indexing the map adds a null entry for a name the first pass did not record, which
            // the assertion below turns into a failure.
            ITypeInfo* info = infos[iface].Get();
            ASSERT_NE(info, nullptr);
            ASSERT_EQ(info->GetFuncDesc(static_cast<unsigned>(number - 1), &desc), S_OK);
            EXPECT_EQ(desc->oVft, static_cast<short>((number + 6) * sizeof(void*)));
            EXPECT_EQ(NameOf(info, desc->memid), member);
            info->ReleaseFuncDesc(desc);
        });
    // Guards against a visitor that visits few members or none, in which case the checks above
    // would pass without testing anything.
    EXPECT_GT(declared, 1500);
}

TEST(ObjectModel, TheProblemInterfaceAndNamesFoundInTheLibrary) {
    ComPtr<ITypeLib> library = LoadCorvane();
    ASSERT_TRUE(library);
    ComPtr<ITypeInfo> problem;
    ASSERT_EQ(library->GetTypeInfoOfGuid(Corvane::IProblem::kIid, problem.Receive()), S_OK);
    TYPEATTR* attr = nullptr;
    ASSERT_EQ(problem->GetTypeAttr(&attr), S_OK);
    EXPECT_EQ(attr->cFuncs, 85);
    EXPECT_EQ(attr->wMajorVerNum, 5);
    EXPECT_EQ(attr->wMinorVerNum, 4);
    problem->ReleaseTypeAttr(attr);

    // Names of members and of their parameters.
    BStr solve("SolveProblem");
    BStr async("async");
    LPOLESTR names[] = {solve.Get(), async.Get()};
    MEMBERID ids[2] = {};
    // The first name is the member and the ones after it are its parameters. The member yields its
    // DISPID, a parameter its position counted from 0.
    ASSERT_EQ(problem->GetIDsOfNames(names, 2, ids), S_OK);
    EXPECT_EQ(ids[0], 37);
    EXPECT_EQ(ids[1], 0) << "the first parameter";
    BStr unknown("NoSuchMember");
    LPOLESTR missing[] = {unknown.Get()};
    EXPECT_EQ(problem->GetIDsOfNames(missing, 1, ids), DISP_E_UNKNOWNNAME);
    // The array still held 37 from the call before, so this shows that the failing call overwrites
    // it.
    EXPECT_EQ(ids[0], MEMBERID_NIL);

    // The base of IProblem is IDocument; SolveProblem's result is a
    // SolvingState of the library.
    HREFTYPE base = 0;
    // The handle has meaning only for the type information that gave it, so it is resolved through
    // problem as well.
    ASSERT_EQ(problem->GetRefTypeOfImplType(0, &base), S_OK);
    ComPtr<ITypeInfo> document;
    ASSERT_EQ(problem->GetRefTypeInfo(base, document.Receive()), S_OK);
    BSTR baseName = nullptr;
    ASSERT_EQ(document->GetDocumentation(MEMBERID_NIL, &baseName, nullptr, nullptr, nullptr), S_OK);
    EXPECT_EQ(Utf8FromBstr(baseName), "IDocument");
    SysFreeString(baseName);
    FUNCDESC* desc = nullptr;
    // Descriptions are indexed from 0, so member 37, SolveProblem, is description 36.
    ASSERT_EQ(problem->GetFuncDesc(36, &desc), S_OK);
    ASSERT_EQ(desc->cParams, 2);
    EXPECT_EQ(desc->lprgelemdescParam[0].tdesc.vt, VT_BOOL);
    // Fatal because hreftype is part of a union and may be read only for a user-defined type. The
    // handle is resolved before the description that holds it is released.
    ASSERT_EQ(desc->lprgelemdescParam[1].tdesc.vt, VT_USERDEFINED);
    ComPtr<ITypeInfo> state;
    ASSERT_EQ(problem->GetRefTypeInfo(desc->lprgelemdescParam[1].tdesc.hreftype, state.Receive()),
              S_OK);
    problem->ReleaseFuncDesc(desc);
    attr = nullptr;
    ASSERT_EQ(state->GetTypeAttr(&attr), S_OK);
    EXPECT_EQ(attr->guid, Corvane::SolvingState::kIid);
    state->ReleaseTypeAttr(attr);

    // FindName: a coclass by name (types come before members), a member,
    // an enumeration's constant, and a name the library does not hold.
    struct Row {
        const char* name;
        const char* holder;
        MEMBERID id;
    };
    const Row rows[] = {
        {"Problem", "Problem", MEMBERID_NIL},
        {"solveproblem", "IProblem", 37},
        {"cvMillimeters", "LengthUnits", 1},
        {"NoSuchName", nullptr, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        BStr name(row.name);
        ITypeInfo* found = nullptr;
        MEMBERID id = 0;
        // Goes in as the number of matches wanted and comes back as the number found. A name that
        // is missing still answers S_OK, so only the count tells the difference.
        std::uint16_t count = 1;
        ASSERT_EQ(library->FindName(name.Get(), 0, &found, &id, &count), S_OK);
        if (row.holder == nullptr) {
            EXPECT_EQ(count, 0);
            // Nothing was found, so there is no type information to release.
            continue;
        }
        ASSERT_EQ(count, 1);
        BSTR holder = nullptr;
        found->GetDocumentation(MEMBERID_NIL, &holder, nullptr, nullptr, nullptr);
        EXPECT_EQ(Utf8FromBstr(holder), row.holder);
        EXPECT_EQ(id, row.id);
        SysFreeString(holder);
        found->Release();
    }

    // Optional parameters carry their defaults.
    ComPtr<ITypeInfo> complex;
    ASSERT_EQ(library->GetTypeInfoOfGuid(Corvane::ComplexValue::kIid, complex.Receive()), S_OK);
    ASSERT_EQ(complex->GetFuncDesc(8, &desc), S_OK);  // Instant
    EXPECT_EQ(desc->cParamsOpt, 1);
    const PARAMDESC& phase = desc->lprgelemdescParam[0].paramdesc;
    EXPECT_NE(phase.wParamFlags & PARAMFLAG_FHASDEFAULT, 0);
    EXPECT_EQ(phase.varDefaultValue.vt, VT_R8);
    // This is the largest finite float widened to double. It marks an omitted phase, and Instant
    // then reads the stored factors.
    EXPECT_DOUBLE_EQ(phase.varDefaultValue.dblVal, 3.4028234663852886e38);
    complex->ReleaseFuncDesc(desc);
}

// A new object of class T with no document, as the creatable classes make
// it.
template <class T>
ComPtr<IDispatch> Detached() {
    ComPtr<IDispatch> object;
    // Goes through the class factory, as CoCreateInstance would, with a null outer object, which
    // means no aggregation. The object must outlive the factory, which is released on return.
    auto factory = ComObject<DocumentClassFactory<T>>::Create();
    EXPECT_EQ(
        factory->CreateInstance(nullptr, IID_IDispatch, reinterpret_cast<void**>(object.Receive())),
        S_OK);
    return object;
}

TEST(ObjectModel, EveryObjectServesItsInterfacesTypeInformationAndFindsEachMember) {
    ComPtr<ITypeLib> library = LoadCorvane();
    ASSERT_TRUE(library);
    // Attach takes over the reference that the creating function already handed out. Adding
    // another one here would leak the object.
    auto dispatchOf = [](auto* object) {
        ComPtr<IDispatch> d;
        d.Attach(object);
        return d;
    };
    Corvane::Point* point = nullptr;
    ASSERT_EQ(NewPointObject(1, 2, &point), S_OK);
    Corvane::Rectangle* rect = nullptr;
    ASSERT_EQ(NewRectangleObject(0, 0, 1, 1, &rect), S_OK);
    Corvane::Constants* constants = nullptr;
    ASSERT_EQ(NewConstantsObject(&constants), S_OK);
    Corvane::Windows* windows = nullptr;
    ASSERT_EQ(CoWindows::Create(nullptr, &windows), S_OK);
    Corvane::Documents* documents = nullptr;
    ASSERT_EQ(CoDocuments::Create(Corvane::kDocProblems, false, &documents), S_OK);
    Corvane::Links* links = nullptr;
    ASSERT_EQ(CoLinks::Create(nullptr, &links), S_OK);
    Corvane::Link* link = nullptr;
    ASSERT_EQ(CoLink::Create(nullptr, ProblemLink(), &link), S_OK);

    struct Row {
        const char* name;
        ComPtr<IDispatch> object;
        IID iid;
    };
    const Row rows[] = {
        {"Point", dispatchOf(point), Corvane::Point::kIid},
        {"Rectangle", dispatchOf(rect), Corvane::Rectangle::kIid},
        {"Constants", dispatchOf(constants), Corvane::Constants::kIid},
        {"Windows", dispatchOf(windows), Corvane::Windows::kIid},
        {"Documents", dispatchOf(documents), Corvane::Documents::kIid},
        {"Links", dispatchOf(links), Corvane::Links::kIid},
        {"Link", dispatchOf(link), Corvane::Link::kIid},
        {"Problem", Detached<CProblemThunk>(), Corvane::IProblem::kIid},
        {"Model", Detached<CModelThunk>(), Corvane::IModel::kIid},
        {"DataDoc", Detached<CDataDocThunk>(), Corvane::IDataDoc::kIid},
        {"Document", Detached<CDocumentThunk>(), Corvane::IDocument::kIid},
        {"SolvingState", CoSolvingState::Create().As<IDispatch>(), Corvane::SolvingState::kIid},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_TRUE(row.object);
        unsigned count = 0;
        ASSERT_EQ(row.object->GetTypeInfoCount(&count), S_OK);
        // A single type information is served, at index 0; the last check of the loop asks for
        // index 1 and must be refused.
        EXPECT_EQ(count, 1u);
        ComPtr<ITypeInfo> info;
        ASSERT_EQ(row.object->GetTypeInfo(0, LCID_ENGLISH_US, info.Receive()), S_OK);
        TYPEATTR* attr = nullptr;
        ASSERT_EQ(info->GetTypeAttr(&attr), S_OK);
        EXPECT_EQ(attr->guid, row.iid);
        const unsigned functions = attr->cFuncs;
        info->ReleaseTypeAttr(attr);
        for (unsigned i = 0; i < functions; ++i) {
            FUNCDESC* desc = nullptr;
            ASSERT_EQ(info->GetFuncDesc(i, &desc), S_OK);
            const std::string name = NameOf(info.Get(), desc->memid);
            // Late-bound callers ask the object for the id, while others read it from the library.
            // Both must arrive at the same number, or the two would call different members.
            EXPECT_EQ(test_support::DispIdOf(row.object.Get(), name), desc->memid) << name;
            info->ReleaseFuncDesc(desc);
        }
        // The main interface answers IDispatch.
        void* raw = nullptr;
        ASSERT_EQ(row.object->QueryInterface(row.iid, &raw), S_OK);
        // The dispatch pointer and the main interface must be the same address, since a dual
        // interface extends IDispatch. QueryInterface added a reference, which is given back next.
        EXPECT_EQ(raw, static_cast<void*>(row.object.Get()));
        static_cast<IUnknown*>(raw)->Release();
        EXPECT_EQ(row.object->GetTypeInfo(1, LCID_ENGLISH_US, info.Receive()), DISP_E_BADINDEX);
    }
}

TEST(ObjectModel, TheLibrarysRegistryEntriesRoundTrip) {
    test_support::TempDir registry;
    // Set before any registry access so that the keys are written under the temporary directory.
    // It is unset at the end so that later tests in the process do not use it.
    setenv("CALVORA_REGISTRY_ROOT", registry.Path().c_str(), 1);
    ComPtr<ITypeLib> library = LoadCorvane();
    ASSERT_TRUE(library);
    const std::string path = FindProgramModule("Corvane.so", CALVORA_BUILT_MODULE_DIR);
    const std::vector<RegistryString> entries =
        TypeLibRegistryEntries(library.Get(), path, "/help");
    // The entries must be missing at first; only then does their presence after registration show
    // that RegisterTypeLib wrote them.
    EXPECT_FALSE(RegistryStringsPresent(entries));
    ASSERT_TRUE(RegisterTypeLib(library.Get(), path, "/help"));
    EXPECT_TRUE(RegistryStringsPresent(entries));
    // The library is found through its entries; an interface's key names it.
    const RegistryKey problem =
        RegistryKey::Open(RegistryHive::ClassesRoot,
                          "Interface\\" + GuidToString(Corvane::IProblem::kIid) + "\\TypeLib");
    // This key leads a client that knows only the interface's id to the library, by the library's
    // id and version.
    ASSERT_TRUE(problem);
    EXPECT_EQ(problem.GetString(""), GuidToString(Corvane::LIBID_Calvora));
    EXPECT_EQ(problem.GetString("Version"), "5.4");
    ComPtr<ITypeLib> found;
    EXPECT_EQ(LoadRegTypeLib(Corvane::LIBID_Calvora, 5, 4, found.Receive()), S_OK);
    EXPECT_EQ(LoadRegTypeLib(Corvane::LIBID_Calvora, 5, 3, found.Receive()),
              TYPE_E_LIBNOTREGISTERED)
        << "another version";
    ASSERT_TRUE(UnRegisterTypeLib(library.Get()));
    EXPECT_FALSE(RegistryKey::Open(RegistryHive::ClassesRoot,
                                   "Interface\\" + GuidToString(Corvane::IProblem::kIid)));
    EXPECT_FALSE(RegistryKey::Open(RegistryHive::ClassesRoot,
                                   "TypeLib\\" + GuidToString(Corvane::LIBID_Calvora)));
    unsetenv("CALVORA_REGISTRY_ROOT");
}

}  // namespace
