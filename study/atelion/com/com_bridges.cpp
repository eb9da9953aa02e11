/*
 * Lets the study program work with exploring objects and iterators that are COM objects through
 * its own C++ interfaces. The factories create an object by ProgID, ask it for its CVAK interface
 * and return an adapter that holds it; the adapter's calls turn text, flags and collections into
 * their COM forms and the answers back. In the other direction, Init and OnClick hand the object a
 * small COM messenger that passes its calls on to a C++ messenger. A failed call of an object ends
 * in ObjectError, apart from the query in Asynchronous, where failure means that the object works
 * synchronously.
 */
#include "study/atelion/com/com_bridges.h"

#include <algorithm>

#include "platform/com/bstr.h"
#include "platform/com/client/activation.h"
#include "platform/com/com_object.h"
#include "platform/com/com_ptr.h"
#include "platform/com/dispatch.h"
#include "platform/com/error_info.h"
#include "platform/com/safearray.h"
#include "study/ak/com/ak_objects.h"
#include "study/ak/cvak.h"

namespace Atelion {

namespace {

// The text of a failed call: the object's error description, else the
// code's name.
[[noreturn]] void BridgeFail(const char* member, HRESULT hr) {
    // The description must be fetched before another COM call can replace it. An object that fails
    // Solve with the description "no mesh" gives "Solve: no mesh"; without a description the
    // code's name takes its place.
    ErrorDetails details;
    std::string text = TakeErrorDetails(&details) && !details.description.empty()
                           ? details.description
                           : HResultName(hr);
    throw ObjectError(std::string(member) + ": " + text);
}

void BridgeCheck(const char* member, HRESULT hr) {
    if (FAILED(hr)) BridgeFail(member, hr);
}

template <class Getter>
std::string BridgeGetText(const char* member, Getter get) {
    BSTR value = nullptr;
    BridgeCheck(member, get(&value));
    std::string text = Utf8FromBstr(value);
    SysFreeString(value);
    return text;
}

// The ids of an integrals request by array position: element k of the
// result is the array's element k (positions below the array's lower bound
// read 0). Anything but a one-dimensional array of numbers gives an empty
// list; a list longer than any request could be is cut.
std::vector<std::int32_t> BridgeIdList(const VARIANT& list) {
    // Bounds the memory a request can claim: the upper bound is cut to 4096, which with position 0
    // leaves at most 4097 ids.
    constexpr std::int32_t kBridgeMostIds = 4096;
    // VariantCopyInd follows a by-reference VARIANT and copies the array, so a list passed
    // directly and one passed by reference are read alike.
    Variant value;
    if (FAILED(VariantCopyInd(&value, &list)) || (value.vt & VT_ARRAY) == 0 || !value.parray ||
        SafeArrayGetDim(value.parray) != 1)
        return {};
    std::int32_t lower = 0, upper = -1;
    SafeArrayGetLBound(value.parray, 1, &lower);
    SafeArrayGetUBound(value.parray, 1, &upper);
    if (upper < 0) return {};
    upper = std::min(upper, kBridgeMostIds);
    const VARTYPE type = static_cast<VARTYPE>(value.vt & ~VT_ARRAY);
    // An array with bounds 1 to 3 holding 7, 8 and 9 gives four entries: 0, 7, 8, 9. Elements that
    // cannot be read or converted keep the 0 set here.
    std::vector<std::int32_t> ids(static_cast<std::size_t>(upper) + 1, 0);
    for (std::int32_t k = std::max(lower, 0); k <= upper; ++k) {
        Variant element;
        if (type == VT_VARIANT) {
            if (FAILED(SafeArrayGetElement(value.parray, &k, &element))) continue;
        } else {
            // A plain element is read straight into the union of a VARIANT, so its type must be
            // set for the conversion below to understand it. A type wider than the 8 bytes of
            // llVal is turned away before it could write past them.
            element.vt = type;
            if (safearray_detail::SafeArrayElementSize(type) > sizeof(element.llVal) ||
                FAILED(SafeArrayGetElement(value.parray, &k, &element.llVal))) {
                // Without a value the element must not keep a type such as VT_BSTR, or clearing it
                // would free something that was never read.
                element.vt = VT_EMPTY;
                continue;
            }
        }
        // The conversion lets ids come as other number types or as text: "12" gives 12.
        Variant number;
        if (SUCCEEDED(VariantChangeType(&number, &element, 0, VT_I4)))
            ids[static_cast<std::size_t>(k)] = number.lVal;
    }
    return ids;
}

// The host's messenger as a CVAK _Messenger: an object's calls raise the
// events of the controller's C++ messenger.
class HostMessenger : public DispatchImpl<HostMessenger, CVAK::_Messenger> {
  public:
    // Must be set before the object is handed out, since the methods use it unchecked. Sharing it
    // keeps the C++ messenger alive for as long as a COM client holds a reference to this object.
    std::shared_ptr<AK::Messenger> target;

    // Left abstract here; ComObject<HostMessenger>, which Init creates, supplies the reference
    // counting.
    HRESULT QueryInterface(const IID& riid, void** ppv) override = 0;
    unsigned long AddRef() override = 0;
    unsigned long Release() override = 0;
    void* GetInterface(const IID& iid) noexcept {
        return ComInterfaceOf<CVAK::_Messenger>(this, iid);
    }

    HRESULT get_CVAK_Version(BSTR* v) override {
        if (!v) return E_POINTER;
        *v = BstrFromUtf8(AK::kVersionText);
        return S_OK;
    }
    HRESULT SetState(BSTR text, VARIANT_BOOL* cancel) override {
        // The flag travels both ways: the incoming value is passed on and the outcome written
        // back. A null pointer counts as false and gets no answer.
        bool c = cancel && *cancel != VARIANT_FALSE;
        target->SetState(Utf8FromBstr(text), c);
        if (cancel) *cancel = c ? VARIANT_TRUE : VARIANT_FALSE;
        return S_OK;
    }
    HRESULT SetError(std::int32_t number, BSTR text, VARIANT_BOOL* cancel) override {
        bool c = cancel && *cancel != VARIANT_FALSE;
        target->SetError(number, Utf8FromBstr(text), c);
        if (cancel) *cancel = c ? VARIANT_TRUE : VARIANT_FALSE;
        return S_OK;
    }
    HRESULT SetDone() override {
        target->SetDone();
        return S_OK;
    }
    // S_OK from this and the requests below means only that the request was passed on. Success is
    // reported through ComAsynchronousObject: Solved answers SolveAsync, Meshed BuildMeshAsync,
    // Loaded LoadModelAsync, Saved SaveModelAsync and Calculated GetIntegralAsync.
    HRESULT SolveAsync(BSTR name) override {
        target->SolveAsync(Utf8FromBstr(name));
        return S_OK;
    }
    HRESULT BuildMeshAsync(BSTR name) override {
        target->BuildMeshAsync(Utf8FromBstr(name));
        return S_OK;
    }
    HRESULT LoadModelAsync(BSTR name) override {
        target->LoadModelAsync(Utf8FromBstr(name));
        return S_OK;
    }
    HRESULT SaveModelAsync(BSTR name) override {
        target->SaveModelAsync(Utf8FromBstr(name));
        return S_OK;
    }
    HRESULT GetIntegralAsync(VARIANT list, BSTR name) override {
        target->GetIntegralAsync(BridgeIdList(list), Utf8FromBstr(name));
        return S_OK;
    }

  protected:
    ~HostMessenger() = default;
};

class HostIteratorMessenger : public DispatchImpl<HostIteratorMessenger, CVAK::_IteratorMessenger> {
  public:
    std::shared_ptr<AK::IteratorMessenger> target;

    HRESULT QueryInterface(const IID& riid, void** ppv) override = 0;
    unsigned long AddRef() override = 0;
    unsigned long Release() override = 0;
    void* GetInterface(const IID& iid) noexcept {
        return ComInterfaceOf<CVAK::_IteratorMessenger>(this, iid);
    }

    HRESULT get_CVAK_Version(BSTR* v) override {
        if (!v) return E_POINTER;
        *v = BstrFromUtf8(AK::kVersionText);
        return S_OK;
    }
    HRESULT OK(VARIANT_BOOL* change) override {
        bool c = change && *change != VARIANT_FALSE;
        target->OK(c);
        if (change) *change = c ? VARIANT_TRUE : VARIANT_FALSE;
        return S_OK;
    }
    HRESULT Cancel() override {
        target->Cancel();
        return S_OK;
    }

  protected:
    ~HostIteratorMessenger() = default;
};

class ComAsynchronousObject : public AsynchronousObject {
  public:
    explicit ComAsynchronousObject(ComPtr<CVAK::_Asynchronous> object)
        : m_object(std::move(object)) {}
    void Solve(const AK::Parameters& prms) override {
        // The object works on a clone, so what it changes, now or through a reference it keeps,
        // does not reach the caller's collection. Adopt takes over the reference that
        // WrapParameters returns, which is released when this call ends.
        auto p = ComPtr<CVAK::_Parameters>::Adopt(AK::WrapParameters(prms.Clone()));
        BridgeCheck("Solve", m_object->Solve(p.Get()));
    }
    void Solved() override { BridgeCheck("Solved", m_object->Solved()); }
    void Meshed() override { BridgeCheck("Meshed", m_object->Meshed()); }
    void Loaded() override { BridgeCheck("Loaded", m_object->Loaded()); }
    void Saved() override { BridgeCheck("Saved", m_object->Saved()); }
    // The values as an array of doubles at positions 1 to n.
    void Calculated(const std::vector<double>& values) override {
        Variant list;
        list.parray = SafeArrayCreateVector(VT_R8, 1, static_cast<std::uint32_t>(values.size()));
        if (!list.parray) throw ObjectError("Calculated: out of memory");
        // The type is set only once the array exists, so the VARIANT never claims an array it
        // lacks.
        list.vt = VT_ARRAY | VT_R8;
        for (std::size_t i = 0; i < values.size(); ++i) {
            const std::int32_t at = static_cast<std::int32_t>(i) + 1;
            SafeArrayPutElement(list.parray, &at, &values[i]);
        }
        BridgeCheck("Calculated", m_object->Calculated(list));
    }

  private:
    ComPtr<CVAK::_Asynchronous> m_object;
};

class ComExploringObject : public ExploringObject {
  public:
    explicit ComExploringObject(ComPtr<CVAK::_ExploringObject> object)
        : m_object(std::move(object)) {}

    std::string Author() override {
        return BridgeGetText("Author", [&](BSTR* v) { return m_object->get_Author(v); });
    }
    std::string Name() override {
        return BridgeGetText("Name", [&](BSTR* v) { return m_object->get_Name(v); });
    }
    std::string Version() override {
        return BridgeGetText("Version", [&](BSTR* v) { return m_object->get_Version(v); });
    }
    std::string Sketch() override {
        return BridgeGetText("Sketch", [&](BSTR* v) { return m_object->get_Sketch(v); });
    }
    std::string Path() override {
        return BridgeGetText("Path", [&](BSTR* v) { return m_object->get_Path(v); });
    }
    std::shared_ptr<AK::Parameters> Parameters() override {
        ComPtr<CVAK::_Parameters> p;
        BridgeCheck("Parameters", m_object->get_Parameters(p.Receive()));
        // The clone keeps the caller's collection apart from the one the object may still hold;
        // null is passed on when ParametersOf finds nothing behind the interface.
        auto out = AK::ParametersOf(p.Get());
        return out ? out->Clone() : nullptr;
    }
    bool Validate(const AK::Parameters& prms, std::string& errMsg) override {
        auto p = ComPtr<CVAK::_Parameters>::Adopt(AK::WrapParameters(prms.Clone()));
        // An in-out string: the object may replace it, so whatever comes back is read and freed
        // here. Both happen before BridgeCheck, which may throw; otherwise the string would leak
        // and the caller would miss the message of a failed call.
        BSTR err = BstrFromUtf8(errMsg);
        VARIANT_BOOL ok = VARIANT_FALSE;
        const HRESULT hr = m_object->Validate(p.Get(), &err, &ok);
        errMsg = Utf8FromBstr(err);
        SysFreeString(err);
        BridgeCheck("Validate", hr);
        return ok != VARIANT_FALSE;
    }
    std::shared_ptr<AK::VarParameter> GetMinMax(const AK::Parameters& prms,
                                                const std::string& name) override {
        auto p = ComPtr<CVAK::_Parameters>::Adopt(AK::WrapParameters(prms.Clone()));
        BSTR n = BstrFromUtf8(name);
        ComPtr<CVAK::_VarParameter> v;
        const HRESULT hr = m_object->GetMinMax(p.Get(), n, v.Receive());
        SysFreeString(n);
        BridgeCheck("GetMinMax", hr);
        auto out = AK::VarParameterOf(v.Get());
        return out ? out->Clone() : nullptr;
    }
    std::shared_ptr<AK::Parameters> ResultNames() override {
        ComPtr<CVAK::_Parameters> p;
        BridgeCheck("ResultNames", m_object->get_ResultNames(p.Receive()));
        auto out = AK::ParametersOf(p.Get());
        return out ? out->Clone() : nullptr;
    }
    void GetResult(const AK::Parameters& prms, AK::ResultPoint& pt) override {
        // The object fills a copy, which is taken over only after the call succeeded, so a failed
        // point leaves pt as it was.
        auto point = std::make_shared<AK::ResultPoint>(pt);
        auto p = ComPtr<CVAK::_Parameters>::Adopt(AK::WrapParameters(prms.Clone()));
        auto r = ComPtr<CVAK::_ResultPoint>::Adopt(AK::WrapResultPoint(point));
        BridgeCheck("GetResult", m_object->GetResult(p.Get(), r.Get()));
        pt = *point;
    }
    bool Visible() override {
        VARIANT_BOOL v = VARIANT_FALSE;
        BridgeCheck("Visible", m_object->get_Visible(&v));
        return v != VARIANT_FALSE;
    }
    void SetVisible(bool visible) override {
        BridgeCheck("Visible", m_object->put_Visible(visible ? VARIANT_TRUE : VARIANT_FALSE));
    }
    void Init(std::shared_ptr<AK::Messenger> messenger) override {
        auto host = ComObject<HostMessenger>::Create();
        // The target comes first because the object may already call the messenger during Init.
        // Afterwards the object's own reference is what keeps the messenger alive.
        host->target = std::move(messenger);
        BridgeCheck("Init", m_object->Init(host.Get()));
    }
    std::shared_ptr<AsynchronousObject> Asynchronous() override {
        ComPtr<CVAK::_Asynchronous> typed;
        // A refusal is an answer here and not an error: null tells the program that the object
        // solves each point within GetResult.
        if (FAILED(m_object->QueryInterface(CVAK::_Asynchronous::kIid,
                                            reinterpret_cast<void**>(typed.Receive()))) ||
            !typed)
            return nullptr;
        return std::make_shared<ComAsynchronousObject>(std::move(typed));
    }

  private:
    ComPtr<CVAK::_ExploringObject> m_object;
};

class ComIterator : public AK::Iterator {
  public:
    explicit ComIterator(ComPtr<CVAK::_Iterator> it) : m_it(std::move(it)) {}

    void Value(AK::ResultPoint& point) override { Fill("Value", point, false); }
    void NextValue(AK::ResultPoint& point, const AK::ResultList*) override {
        Fill("NextValue", point, true);
    }
    bool EndIteration() const override {
        // Starts as true, so a getter that succeeds without answering ends the iteration instead
        // of letting it run on.
        VARIANT_BOOL v = VARIANT_TRUE;
        BridgeCheck("EndIteration", m_it->get_EndIteration(&v));
        return v != VARIANT_FALSE;
    }
    void Rewind(double newMin, double newMax) override {
        BridgeCheck("Rewind", m_it->Rewind(newMin, newMax));
    }
    std::shared_ptr<AK::VarParameter> GetParam(int order) const override {
        ComPtr<CVAK::_VarParameter> v;
        BridgeCheck("GetParam", m_it->GetParam(static_cast<std::int16_t>(order), v.Receive()));
        return v ? AK::VarParameterOf(v.Get()) : nullptr;
    }
    bool SetParam(int order, std::shared_ptr<AK::VarParameter> parameter,
                  std::string& errMsg) override {
        // The parameter itself is wrapped, not a clone, so the iterator and a caller that kept a
        // pointer share it.
        auto v = ComPtr<CVAK::_VarParameter>::Adopt(AK::WrapVarParameter(std::move(parameter)));
        BSTR err = BstrFromUtf8(errMsg);
        VARIANT_BOOL ok = VARIANT_FALSE;
        const HRESULT hr = m_it->SetParam(static_cast<std::int16_t>(order), v.Get(), &err, &ok);
        errMsg = Utf8FromBstr(err);
        SysFreeString(err);
        BridgeCheck("SetParam", hr);
        return ok != VARIANT_FALSE;
    }
    void SetResNames(const AK::Parameters& names) override {
        auto p = ComPtr<CVAK::_Parameters>::Adopt(AK::WrapParameters(names.Clone()));
        BridgeCheck("SetResNames", m_it->SetResNames(p.Get()));
    }
    std::string SaveData() const override {
        return BridgeGetText("SaveData", [&](BSTR* v) { return m_it->SaveData(v); });
    }
    bool LoadData(std::string& buffer) override {
        BSTR b = BstrFromUtf8(buffer);
        VARIANT_BOOL ok = VARIANT_FALSE;
        const HRESULT hr = m_it->LoadData(&b, &ok);
        // The caller's buffer takes whatever text the iterator left in it, also when the call
        // failed or said no.
        buffer = Utf8FromBstr(b);
        SysFreeString(b);
        BridgeCheck("LoadData", hr);
        return ok != VARIANT_FALSE;
    }
    bool Doubled() const override {
        VARIANT_BOOL v = VARIANT_FALSE;
        BridgeCheck("Doubled", m_it->get_Doubled(&v));
        return v != VARIANT_FALSE;
    }
    std::string Name() const override {
        return BridgeGetText("Name", [&](BSTR* v) { return m_it->get_Name(v); });
    }
    bool RequestInfo(const std::string& key, std::string& value) const override {
        BSTR k = BstrFromUtf8(key);
        BSTR v = BstrFromUtf8(value);
        VARIANT_BOOL ok = VARIANT_FALSE;
        const HRESULT hr = m_it->RequestInfo(k, &v, &ok);
        SysFreeString(k);
        value = Utf8FromBstr(v);
        SysFreeString(v);
        BridgeCheck("RequestInfo", hr);
        return ok != VARIANT_FALSE;
    }
    void OnClick(std::shared_ptr<AK::IteratorMessenger> messenger) override {
        // Works as Init does: the target is set before the iterator can call OK or Cancel, and the
        // iterator must take a reference to answer after OnClick returns.
        auto host = ComObject<HostIteratorMessenger>::Create();
        host->target = std::move(messenger);
        BridgeCheck("OnClick", m_it->OnClick(host.Get()));
    }

  private:
    void Fill(const char* member, AK::ResultPoint& point, bool next) {
        // As in GetResult, the iterator writes into a copy, and the point changes only when the
        // call succeeded.
        auto copy = std::make_shared<AK::ResultPoint>(point);
        auto r = ComPtr<CVAK::_ResultPoint>::Adopt(AK::WrapResultPoint(copy));
        if (next) {
            auto list = std::make_shared<AK::ResultList>();
            auto l = ComPtr<CVAK::_ResultList>::Adopt(AK::WrapResultList(list));
            BridgeCheck(member, m_it->NextValue(r.Get(), l.Get()));
        } else {
            BridgeCheck(member, m_it->Value(r.Get()));
        }
        point = *copy;
    }

    ComPtr<CVAK::_Iterator> m_it;
};

template <class Interface>
ComPtr<Interface> BridgeCreate(const std::string& progId) {
    ComPtr<IDispatch> object;
    std::string error;
    // A success code without an object counts as a failure too. The client's own error text is
    // preferred; without one the message reads, say, "Cannot create Iterator.linear."
    const HRESULT hr = ComClient::CreateObject(progId, object.Receive(), &error);
    if (FAILED(hr) || !object)
        throw ObjectError(error.empty() ? "Cannot create " + progId + "." : error);
    // Creation only proves that the class exists; an object without the typed interface is turned
    // away here rather than at its first call.
    ComPtr<Interface> typed;
    if (FAILED(
            object->QueryInterface(Interface::kIid, reinterpret_cast<void**>(typed.Receive()))) ||
        !typed)
        throw ObjectError(progId + " does not offer the study interface.");
    return typed;
}

}  // namespace

std::shared_ptr<ExploringObject> WrapComExploringObject(CVAK::_ExploringObject* object) {
    return std::make_shared<ComExploringObject>(ComPtr<CVAK::_ExploringObject>(object));
}

std::shared_ptr<ExploringObject> CreateComExploringObject(const std::string& progId) {
    return std::make_shared<ComExploringObject>(BridgeCreate<CVAK::_ExploringObject>(progId));
}

ObjectFactory ComObjectFactory() {
    // The library name coaxial becomes the ProgID "ExpObj.coaxial". Errors come when the factory
    // is called, not when it is made.
    return [](const std::string& dllName) { return CreateComExploringObject("ExpObj." + dllName); };
}

IteratorFactory ComIteratorFactory() {
    // The catalogue's class is a complete ProgID already, such as "Iterator.linear", so nothing is
    // put before it.
    return [](const std::string& cls) -> std::shared_ptr<AK::Iterator> {
        return std::make_shared<ComIterator>(BridgeCreate<CVAK::_Iterator>(cls));
    };
}

}  // namespace Atelion
