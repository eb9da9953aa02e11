/*
 * Puts a COM face on a C++ exploring class, so that the study program can create and drive it from
 * a loaded module. GetClassObject hands out a factory, the factory makes a COM object around a new
 * ExploringClass, and that object forwards each interface call to it. Parameter lists coming in
 * are copied into AK objects by ReadParameters, and Init links the class back to the caller's
 * messenger. Exceptions of the class become HRESULTs in FrameGuarded, with their text as error
 * information. The remaining functions register the module, answer whether it may be unloaded and
 * find its place on disk.
 */
#include "study/sondara/sdk/exploring_frame.h"

#include <dlfcn.h>

#include <filesystem>
#include <stdexcept>

#include "platform/com/bstr.h"
#include "platform/com/class_factory.h"
#include "platform/com/com_object.h"
#include "platform/com/com_ptr.h"
#include "platform/com/dispatch.h"
#include "platform/com/error_info.h"
#include "platform/com/guid.h"
#include "platform/com/type_info.h"
#include "platform/com/variant.h"
#include "platform/registry/registry.h"
#include "study/ak/com/ak_objects.h"
#include "study/ak/cvak.h"

namespace CalvoraStudy {

namespace {

// A failure of the class as the call's result, its text as the error
// information the study program reads.
HRESULT FrameFailure(const std::string& text) {
    ErrorDetails details;
    details.source = "ExploringObject";
    details.description = text;
    return SetErrorDetails(details, E_FAIL);
}

// Runs `work` and returns its HRESULT, since a C++ exception must not cross a COM call. The
// bad_alloc handler has to come first because that type derives from std::exception; it returns a
// bare code, as building an error text would need memory again. Work must throw nothing outside
// std::exception, because other types are not converted here.
template <class Work>
HRESULT FrameGuarded(Work work) {
    try {
        return work();
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    } catch (const std::exception& e) {
        return FrameFailure(e.what());
    }
}

// The study program's messenger as the class sees it: each call of the
// C++ messenger's methods reaches the CVAK messenger it was given.
class FrameMessengerSink : public AK::MessengerEvents {
  public:
    explicit FrameMessengerSink(ComPtr<CVAK::_Messenger> messenger)
        : m_messenger(std::move(messenger)) {}

    void State(const std::string& text, bool& cancel) override {
        // The flag starts from the caller's value, so a messenger that leaves it alone does not
        // change `cancel`. VARIANT_TRUE is -1, not 1, hence the explicit conversion both ways and
        // the test against VARIANT_FALSE.
        VARIANT_BOOL c = cancel ? VARIANT_TRUE : VARIANT_FALSE;
        m_messenger->SetState(BStr(text), &c);
        cancel = c != VARIANT_FALSE;
    }
    void Error(std::int32_t& errNum, const std::string& text, bool& cancel) override {
        VARIANT_BOOL c = cancel ? VARIANT_TRUE : VARIANT_FALSE;
        m_messenger->SetError(errNum, BStr(text), &c);
        cancel = c != VARIANT_FALSE;
    }
    void Done() override { m_messenger->SetDone(); }
    void AsyncSolve(const std::string& name) override { m_messenger->SolveAsync(BStr(name)); }
    void AsyncBuildMesh(const std::string& name) override {
        m_messenger->BuildMeshAsync(BStr(name));
    }
    void AsyncLoadModel(const std::string& name) override {
        m_messenger->LoadModelAsync(BStr(name));
    }
    void AsyncSaveModel(const std::string& name) override {
        m_messenger->SaveModelAsync(BStr(name));
    }

  private:
    // Holds the caller's messenger for as long as this sink exists.
    ComPtr<CVAK::_Messenger> m_messenger;
};

// One COM object with two dispatch interfaces over a single ExploringClass. The three IUnknown
// methods stay pure here, so the class can only be created through ComObject, which completes it.
class CoExploringObject : public DispatchImpl<CoExploringObject, CVAK::_ExploringObject>,
                          public DispatchImpl<CoExploringObject, CVAK::_Asynchronous>,
                          public SupportErrorInfoImpl<CVAK::_ExploringObject, CVAK::_Asynchronous> {
  public:
    HRESULT QueryInterface(const IID& riid, void** ppv) override = 0;
    unsigned long AddRef() override = 0;
    unsigned long Release() override = 0;
    void* GetInterface(const IID& iid) noexcept {
        // The asynchronous interface is offered only when the class says it works that way, so a
        // client learns this by querying for it. COM expects the same answer throughout an
        // object's life, so Asynchronous() must not change its result. This also reads `object`,
        // which therefore has to be set before the first query.
        if (iid == CVAK::_Asynchronous::kIid && !object->Asynchronous()) return nullptr;
        return ComInterfaceOf<CVAK::_ExploringObject, CVAK::_Asynchronous, ISupportErrorInfo>(this,
                                                                                              iid);
    }

    // Owned here and filled by the factory directly after creation. The interface methods use it
    // without a null test; only the destructor checks, because make() may throw and leave it
    // empty.
    std::unique_ptr<ExploringClass> object;

    HRESULT get_Author(BSTR* v) override {
        return Text(v, [&] { return object->Author(); });
    }
    HRESULT get_Name(BSTR* v) override {
        return Text(v, [&] { return object->Name(); });
    }
    HRESULT get_Version(BSTR* v) override {
        return Text(v, [&] { return object->Version(); });
    }
    HRESULT get_Sketch(BSTR* v) override {
        return Text(v, [&] { return object->Sketch(); });
    }
    HRESULT get_Path(BSTR* v) override {
        return Text(v, [&] { return object->Path(); });
    }
    HRESULT get_Parameters(CVAK::_Parameters** out) override {
        if (out == nullptr) return E_POINTER;
        *out = nullptr;
        return FrameGuarded([&] {
            *out = AK::WrapParameters(object->Parameters());
            return S_OK;
        });
    }
    // A null list is passed on as a null pointer, not as an empty list, so SetParameters must
    // accept null.
    HRESULT put_Parameters(CVAK::_Parameters* value) override {
        return FrameGuarded([&] {
            object->SetParameters(ReadParameters(value));
            return S_OK;
        });
    }
    // `errMsg` goes both ways: its text is given to the class, which may change it, and the result
    // replaces the caller's string. A null parameter list is validated as no values at all.
    HRESULT Validate(CVAK::_Parameters* prms, BSTR* errMsg, VARIANT_BOOL* ok) override {
        if (errMsg == nullptr || ok == nullptr) return E_POINTER;
        return FrameGuarded([&] {
            std::vector<std::pair<std::string, double>> values;
            const auto p = ReadParameters(prms);
            for (long i = 1; p && i <= p->Count(); ++i) {
                const auto item = p->Item(i);
                values.emplace_back(item->Description, item->Value);
            }
            std::string text = Utf8FromBstr(*errMsg);
            const bool valid = object->ValidateValues(values, text);
            // The old string is freed only after ValidateValues has returned, so a throwing class
            // leaves the caller's string and `ok` as they were.
            SysFreeString(*errMsg);
            *errMsg = BstrFromUtf8(text);
            *ok = valid ? VARIANT_TRUE : VARIANT_FALSE;
            return S_OK;
        });
    }
    // The parameter list is ignored: limits depend on the name alone. The returned parameter has
    // just its description, minimum and maximum set.
    HRESULT GetMinMax(CVAK::_Parameters*, BSTR paramName, CVAK::_VarParameter** out) override {
        if (out == nullptr) return E_POINTER;
        *out = nullptr;
        return FrameGuarded([&] {
            const std::string name = Utf8FromBstr(paramName);
            const auto [min, max] = object->GetMinMaxValues(name);
            auto range = std::make_shared<AK::VarParameter>();
            range->Description = name;
            range->Min = min;
            range->Max = max;
            *out = AK::WrapVarParameter(range);
            return S_OK;
        });
    }
    HRESULT get_ResultNames(CVAK::_Parameters** out) override {
        if (out == nullptr) return E_POINTER;
        *out = nullptr;
        return FrameGuarded([&] {
            *out = AK::WrapParameters(object->ResultNames());
            return S_OK;
        });
    }
    HRESULT GetResult(CVAK::_Parameters* prms, CVAK::_ResultPoint* pt) override {
        if (pt == nullptr) return E_POINTER;
        return FrameGuarded([&] {
            // The number of values comes from the class's result names, not from the point. With
            // three names, values 1 to 3 are read, offered to the class and written back; with
            // none, the point is left untouched.
            const auto names = object->ResultNames();
            const int count = names ? static_cast<int>(names->Count()) : 0;
            // The class writes into a copy of the point's values; values it
            // does not write keep what the point held.
            AK::ResultPoint point;
            if (count > 0) {
                point.Init(count);
                for (int i = 1; i <= count; ++i) {
                    double v = 0;
                    if (SUCCEEDED(pt->get_Value(static_cast<std::int16_t>(i), &v)))
                        point.SetValue(i, v);
                }
            }
            const auto p = ReadParameters(prms);
            // A null list reaches the class as an empty one. If the class throws here, the
            // write-back below is skipped and the caller's point keeps its values.
            object->GetResult(p ? *p : AK::Parameters(), point);
            for (int i = 1; i <= count; ++i)
                pt->put_Value(static_cast<std::int16_t>(i), point.Value(i));
            return S_OK;
        });
    }
    HRESULT get_Visible(VARIANT_BOOL* v) override {
        if (v == nullptr) return E_POINTER;
        return FrameGuarded([&] {
            *v = object->Visible() ? VARIANT_TRUE : VARIANT_FALSE;
            return S_OK;
        });
    }
    HRESULT put_Visible(VARIANT_BOOL v) override {
        return FrameGuarded([&] {
            object->SetVisible(v != VARIANT_FALSE);
            return S_OK;
        });
    }
    HRESULT Init(CVAK::_Messenger* messenger) override {
        return FrameGuarded([&] {
            auto mess = std::make_shared<AK::Messenger>();
            // Without a messenger the class still receives a Messenger object, merely with no sink
            // connected, so it is not handed a null pointer.
            if (messenger != nullptr)
                mess->Connect(
                    std::make_shared<FrameMessengerSink>(ComPtr<CVAK::_Messenger>(messenger)));
            object->Init(std::move(mess));
            return S_OK;
        });
    }

    // Success means only that AsyncSolve returned without throwing; it says nothing about a
    // finished solution.
    HRESULT Solve(CVAK::_Parameters* prms) override {
        return FrameGuarded([&] {
            const auto p = ReadParameters(prms);
            object->AsyncSolve(p ? *p : AK::Parameters());
            return S_OK;
        });
    }
    // These notifications share Step, which calls the matching member of the class under the same
    // exception guard. Calculated drops its argument.
    HRESULT Solved() override { return Step(&ExploringClass::AsyncSolved); }
    HRESULT Meshed() override { return Step(&ExploringClass::AsyncMeshed); }
    HRESULT Loaded() override { return Step(&ExploringClass::AsyncLoaded); }
    HRESULT Saved() override { return Step(&ExploringClass::AsyncSaved); }
    HRESULT Calculated(VARIANT) override { return Step(&ExploringClass::AsyncCalculated); }

  protected:
    // Terminate runs while `object` is still alive, since members are destroyed after this body.
    // Its exceptions are swallowed because one leaving a destructor would end the whole process.
    // Being protected, the destructor cannot be called from outside; lifetime is governed by the
    // reference count.
    ~CoExploringObject() {
        try {
            if (object) object->Terminate();
        } catch (const std::exception&) {
        }
    }

  private:
    // Common path of the text properties. The output is nulled before the class is called, so a
    // failure leaves no stray pointer that the caller might free; on success the caller owns the
    // string.
    template <class Get>
    HRESULT Text(BSTR* v, Get get) {
        if (v == nullptr) return E_POINTER;
        *v = nullptr;
        return FrameGuarded([&] {
            *v = BstrFromUtf8(get());
            return S_OK;
        });
    }
    HRESULT Step(void (ExploringClass::*step)()) {
        return FrameGuarded([&] {
            (object.get()->*step)();
            return S_OK;
        });
    }
};

class FrameClassFactory : public IClassFactory {
  public:
    HRESULT QueryInterface(const IID& riid, void** ppv) override = 0;
    unsigned long AddRef() override = 0;
    unsigned long Release() override = 0;
    void* GetInterface(const IID& iid) noexcept { return ComInterfaceOf<IClassFactory>(this, iid); }

    // Not owned: the class description must outlive every factory that points to it.
    const ExploringClassInfo* info = nullptr;

    HRESULT CreateInstance(IUnknown* outer, const IID& riid, void** ppv) override {
        if (ppv == nullptr) return E_POINTER;
        *ppv = nullptr;
        if (outer != nullptr) return CLASS_E_NOAGGREGATION;
        return FrameGuarded([&] {
            auto created = ComObject<CoExploringObject>::Create();
            // Must precede the QueryInterface below, because GetInterface asks `object` whether it
            // is asynchronous. If make() throws, the caller gets a failure code and a null
            // pointer.
            created->object = info->make();
            return created->QueryInterface(riid, ppv);
        });
    }
    // Each lock needs a matching unlock, otherwise CanUnloadNow goes on answering S_FALSE and the
    // module stays loaded.
    HRESULT LockServer(bool lock) override {
        if (lock)
            ComModuleLock();
        else
            ComModuleUnlock();
        return S_OK;
    }
};

}  // namespace

// Serves exactly one class, the one in `info`; any other CLSID is refused. The factory keeps the
// address of `info`, so a temporary must not be passed.
HRESULT GetClassObject(const ExploringClassInfo& info, const CLSID& clsid, const IID& iid,
                       void** out) {
    if (out == nullptr) return E_POINTER;
    *out = nullptr;
    if (clsid != info.clsid) return CLASS_E_CLASSNOTAVAILABLE;
    auto factory = ComObject<FrameClassFactory>::Create();
    factory->info = &info;
    return factory->QueryInterface(iid, out);
}

// S_FALSE is also a success code, so callers have to compare with S_OK instead of using SUCCEEDED.
HRESULT CanUnloadNow() { return ComModuleLockCount() == 0 ? S_OK : S_FALSE; }

// Writes the CLSID and ProgID keys so that each leads to the other. The path is where this module
// is loaded from now, so a module that is moved must be registered again. Whatever the cause of a
// failed write, the result is E_ACCESSDENIED.
HRESULT RegisterServer(const ExploringClassInfo& info) {
    const std::string path = ModulePath();
    if (path.empty()) return E_FAIL;
    const std::string id = GuidToString(info.clsid);
    const std::vector<RegistryString> entries = {
        {"CLSID\\" + id, "", info.progId},
        {"CLSID\\" + id + "\\InprocServer32", "", path},
        {"CLSID\\" + id + "\\InprocServer32", "ThreadingModel", "Apartment"},
        {"CLSID\\" + id, "Parallel", info.parallel ? "1" : "0"},
        {"CLSID\\" + id + "\\ProgID", "", info.progId},
        {info.progId, "", info.progId},
        {std::string(info.progId) + "\\CLSID", "", id},
    };
    return WriteRegistryStrings(entries) ? S_OK : E_ACCESSDENIED;
}

// Removes both trees that RegisterServer writes. The result is S_OK even when the root cannot be
// opened or nothing was registered, so repeating the call does no harm.
HRESULT UnregisterServer(const ExploringClassInfo& info) {
    if (const RegistryKey root = RegistryKey::Open(RegistryHive::ClassesRoot, "")) {
        root.DeleteSubkeyTree("CLSID\\" + GuidToString(info.clsid));
        root.DeleteSubkeyTree(info.progId);
    }
    return S_OK;
}

std::string ModulePath() {
    Dl_info dl{};
    // Looking up the address of this very function yields the module that contains it, not the
    // program that loaded it. An empty result makes RegisterServer fail.
    if (dladdr(reinterpret_cast<void*>(&ModulePath), &dl) == 0 || dl.dli_fname == nullptr)
        return {};
    std::error_code ec;
    // The loader may report a relative name, which is resolved against the current directory. The
    // error_code form avoids an exception; on error the name is returned as reported.
    const auto absolute = std::filesystem::absolute(dl.dli_fname, ec);
    return ec ? std::string(dl.dli_fname) : absolute.string();
}

// For /opt/study/lib.so this is /opt/study; an unknown module path gives an empty folder.
std::string ModuleFolder() { return std::filesystem::path(ModulePath()).parent_path().string(); }

// A null list and a missing description end in the same exception. Thrown inside a guarded call,
// its text becomes the error description the caller reads.
double ParameterValue(const std::shared_ptr<AK::Parameters>& prms, const std::string& description) {
    const auto item = prms ? prms->Item(description) : nullptr;
    if (!item) throw std::runtime_error("Unknown input parameter '" + description + "'.");
    return item->Value;
}

// Copies the list item by item, so later changes on either side do not reach the other. Null gives
// null, which callers must tell apart from an empty list. It throws when the count or an item
// cannot be read, so it has to be called under FrameGuarded.
std::shared_ptr<AK::Parameters> ReadParameters(CVAK::_Parameters* prms) {
    if (prms == nullptr) return nullptr;
    auto out = std::make_shared<AK::Parameters>();
    std::int32_t count = 0;
    if (FAILED(prms->get_Count(&count))) throw std::runtime_error("The parameters cannot be read.");
    for (std::int32_t i = 1; i <= count; ++i) {
        ComPtr<CVAK::_FixParameter> item;
        // Positions start at 1. A call that succeeds but delivers no item counts as a failure too.
        if (FAILED(prms->get_Item(Variant(i), item.Receive())) || !item)
            throw std::runtime_error("The parameters cannot be read.");
        BStr description, notation, unit;
        double value = 0;
        std::int32_t type = 0;
        VARIANT_BOOL variable = VARIANT_FALSE;
        // The results of these reads are not tested: a getter that fails without writing leaves
        // the initial value, such as 0 or an empty text.
        item->get_Description(description.Receive());
        item->get_Notation(notation.Receive());
        item->get_Unit(unit.Receive());
        item->get_Value(&value);
        item->get_ParameterType(&type);
        item->get_IsVariable(&variable);
        auto parameter = std::make_shared<AK::FixParameter>();
        parameter->Description = description.ToUtf8();
        parameter->Notation = notation.ToUtf8();
        parameter->Unit = unit.ToUtf8();
        parameter->Value = value;
        parameter->ParameterType = static_cast<AK::ParamType>(type);
        parameter->IsVariable = variable != VARIANT_FALSE;
        // A description the list holds twice: the first one counts.
        if (!parameter->Description.empty() && out->Item(parameter->Description)) continue;
        // Parameters with an empty description skip the duplicate test and are all kept. A list
        // described as "a", "b", "a" comes out with two entries, so positions after a dropped
        // duplicate differ from the source list.
        out->Add(parameter);
    }
    return out;
}

}  // namespace CalvoraStudy
