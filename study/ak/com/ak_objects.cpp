/*
 * Gives the study library's native objects their COM faces. The data classes hold a shared pointer
 * `p` to a native object and forward to it, so several COM objects can show the same native one.
 * Clients create objects through CreateAkObject; the Wrap functions build a COM object around a
 * native one that a method hands out, and the functions ending in Of lead back from a client's
 * interface pointer to the native object. Errors the library throws inside AkGuarded leave as
 * failure codes with details set by AkFailure. The messengers hold no native object and pass their
 * calls on as events.
 */
#include "study/ak/com/ak_objects.h"

#include <cmath>
#include <string>
#include <vector>

#include "platform/com/bstr.h"
#include "platform/com/com_object.h"
#include "platform/com/connection_point.h"
#include "platform/com/enum_variant.h"
#include "platform/com/error_info.h"
#include "platform/com/safearray.h"
#include "study/ak/ak_types.h"

namespace AK {

// Packs a run-time error number into the HRESULT form automation clients expect: 0x800A in the
// high half, the number in the low half. A duplicate key, 457 or 0x1C9, becomes 0x800A01C9. The
// mask keeps a large or negative number from spilling into the high half.
HRESULT AkFailure(int number, const std::string& description) {
    ErrorDetails details;
    details.source = "CVAK";
    details.description = description;
    details.helpFile = CVAK::kHelpFile;
    return SetErrorDetails(details, static_cast<HRESULT>(0x800A0000u | static_cast<unsigned>(number & 0xFFFF)));
}

namespace {

// Runs a member body, turning the library's errors into failures.
template <class Body>
HRESULT AkGuarded(Body body) {
    // A C++ exception must not cross a COM call, so the two kinds translated here become return
    // codes: Error keeps its number and description for the client, while a failed allocation
    // gives a bare E_OUTOFMEMORY with no details set.
    try {
        return body();
    } catch (const Error& e) {
        return AkFailure(e.Number(), e.what());
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

// Shared by the text properties, which leave the null check of the out pointer to it. The new
// string belongs to the caller, as usual for a BSTR handed out by a COM method.
HRESULT AkPutText(const std::string& text, BSTR* out) {
    if (out == nullptr) return E_POINTER;
    *out = BstrFromUtf8(text);
    return S_OK;
}

// VARIANT_TRUE is -1 and not 1, so a C++ bool has to be mapped and cannot simply be cast.
HRESULT AkPutBool(bool value, VARIANT_BOOL* out) {
    if (out == nullptr) return E_POINTER;
    *out = value ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
}

// A collection's index: a number is a position, a text a key.
bool AkIndexOf(const VARIANT& which, IndexOrKey* out) {
    // Automation clients often pass a variable as a reference to another VARIANT, possibly nested.
    // The loop follows the references down to the value itself and stops at a null one.
    const VARIANT* v = &which;
    while (v->vt == (VT_BYREF | VT_VARIANT) && v->pvarVal != nullptr) v = v->pvarVal;
    Variant text;
    // Text is tested before numbers, so the string "2" is looked up as a key while the number 2 is
    // a position. Masking VT_BYREF lets a string passed by reference count as text too.
    if ((v->vt & ~VT_BYREF) == VT_BSTR) {
        if (FAILED(VariantChangeType(&text, v, 0, VT_BSTR))) return false;
        *out = Utf8FromBstr(text.bstrVal);
        return true;
    }
    Variant number;
    if (FAILED(VariantChangeType(&number, v, 0, VT_R8))) return false;
    // The range check has to come before the rounding, since lround has no defined result for NaN
    // or a value that does not fit. Halves round away from zero: 2.4 gives position 2, and 2.5
    // gives 3. Whether the position exists is left to the collection.
    if (!std::isfinite(number.dblVal) || std::fabs(number.dblVal) > 2147483647.0) return false;
    *out = static_cast<long>(std::lround(number.dblVal));
    return true;
}

// The enumerator of a collection: a snapshot of its items.
class AkEnumVariantImpl : public IEnumVARIANT {
  public:
    // The three IUnknown methods stay pure; ComObject, through which the enumerator is created,
    // fills them in. GetInterface names the interface this class answers to.
    HRESULT QueryInterface(const IID& riid, void** ppv) override = 0;
    unsigned long AddRef() override = 0;
    unsigned long Release() override = 0;
    void* GetInterface(const IID& iid) noexcept { return ComInterfaceOf<IEnumVARIANT>(this, iid); }

    // `at` must not exceed the number of items, because Skip subtracts it from the size in
    // unsigned arithmetic. The default starts at the first item, and Clone passes its own
    // position.
    void Set(std::vector<ComPtr<IDispatch>> items, std::size_t at = 0) {
        m_items = std::move(items);
        m_at = at;
    }
    // Hands out up to `celt` items and moves on by as many as it delivered. With three items and
    // the position at 2, a request for two fills one slot, reports 1 in `fetched` and returns
    // S_FALSE, which tells the client that the end was reached.
    HRESULT Next(std::uint32_t celt, VARIANT* rgVar, std::uint32_t* fetched) override {
        if (rgVar == nullptr) return E_POINTER;
        std::uint32_t n = 0;
        while (n < celt && m_at < m_items.size()) {
            // The slot is initialized and not cleared, because the caller's array may hold
            // uninitialized memory.
            VariantInit(&rgVar[n]);
            rgVar[n].vt = VT_DISPATCH;
            rgVar[n].pdispVal = m_items[m_at].Get();
            // The client releases each VARIANT it receives, so the slot needs a reference of its
            // own besides the one `m_items` keeps. An empty item goes out as a null object.
            if (rgVar[n].pdispVal != nullptr) rgVar[n].pdispVal->AddRef();
            ++n;
            ++m_at;
        }
        if (fetched != nullptr) *fetched = n;
        return n == celt ? S_OK : S_FALSE;
    }
    // Stops at the end instead of passing it: with three items and the position at 1, skipping
    // five moves to 3 and returns S_FALSE.
    HRESULT Skip(std::uint32_t celt) override {
        const std::size_t left = m_items.size() - m_at;
        m_at += std::min<std::size_t>(celt, left);
        return celt <= left ? S_OK : S_FALSE;
    }
    HRESULT Reset() override {
        m_at = 0;
        return S_OK;
    }
    // The copy starts at the current position, not at the beginning, and moves independently from
    // then on. Both enumerators hold references to the same objects.
    HRESULT Clone(IEnumVARIANT** out) override {
        if (out == nullptr) return E_POINTER;
        auto copy = ComObject<AkEnumVariantImpl>::Create();
        copy->Set(m_items, m_at);
        return copy->QueryInterface(IID_IEnumVARIANT, reinterpret_cast<void**>(out));
    }

  private:
    std::vector<ComPtr<IDispatch>> m_items;
    // Index of the next item to hand out; it stays between 0 and m_items.size(), where the latter
    // means the end.
    std::size_t m_at = 0;
};

// Takes over the list, so callers move it in. The client gets the enumerator as IUnknown and asks
// it for IEnumVARIANT.
HRESULT AkEnumerator(std::vector<ComPtr<IDispatch>> items, IUnknown** out) {
    if (out == nullptr) return E_POINTER;
    auto e = ComObject<AkEnumVariantImpl>::Create();
    e->Set(std::move(items));
    return e->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(out));
}

// Takes over the reference that a Wrap function returns, without adding one; an extra AddRef here
// would keep the wrapper alive for good. A null object gives an empty pointer.
template <class I>
ComPtr<IDispatch> AkAsDispatch(I* object) {
    ComPtr<IDispatch> d;
    d.Attach(static_cast<IDispatch*>(object));
    return d;
}

// ---------------------------------------------------------------------------

class CoFixParameter : public DispatchImpl<CoFixParameter, CVAK::_FixParameter>,
                       public SupportErrorInfoImpl<CVAK::_FixParameter> {
  public:
    // As in the other classes here, ComObject supplies the three IUnknown methods, and
    // GetInterface lists the interfaces the object answers to besides what the base classes bring.
    HRESULT QueryInterface(const IID& riid, void** ppv) override = 0;
    unsigned long AddRef() override = 0;
    unsigned long Release() override = 0;
    void* GetInterface(const IID& iid) noexcept {
        return ComInterfaceOf<CVAK::_FixParameter, ISupportErrorInfo>(this, iid);
    }
    // A client that creates the object starts with a fresh parameter; WrapFixParameter replaces it
    // with an existing one. From then on a change through this wrapper shows in every other holder
    // of the same parameter.
    std::shared_ptr<FixParameter> p = std::make_shared<FixParameter>();

    HRESULT get_CVAK_Version(BSTR* v) override { return AkPutText(kVersionText, v); }
    HRESULT get_Notation(BSTR* v) override { return AkPutText(p->Notation, v); }
    HRESULT put_Notation(BSTR v) override { p->Notation = Utf8FromBstr(v); return S_OK; }
    HRESULT get_Description(BSTR* v) override { return AkPutText(p->Description, v); }
    HRESULT put_Description(BSTR v) override { p->Description = Utf8FromBstr(v); return S_OK; }
    HRESULT get_Unit(BSTR* v) override { return AkPutText(p->Unit, v); }
    HRESULT put_Unit(BSTR v) override { p->Unit = Utf8FromBstr(v); return S_OK; }
    // The comma expression stores the value and yields S_OK, so one line covers both the null
    // check and the result. The other numeric properties use the same form.
    HRESULT get_Value(double* v) override { return v ? (*v = p->Value, S_OK) : E_POINTER; }
    HRESULT put_Value(double v) override { p->Value = v; return S_OK; }
    HRESULT get_ParameterType(std::int32_t* v) override {
        return v ? (*v = static_cast<std::int32_t>(p->ParameterType), S_OK) : E_POINTER;
    }
    // The number is kept as it comes, even when it names no ParamType. The enum has a fixed 32-bit
    // underlying type, so the cast is well defined and get_ParameterType returns the same number.
    HRESULT put_ParameterType(std::int32_t v) override { p->ParameterType = static_cast<ParamType>(v); return S_OK; }
    HRESULT get_IsGeometry(VARIANT_BOOL* v) override { return AkPutBool(p->IsGeometry(), v); }
    HRESULT get_IsPostprocess(VARIANT_BOOL* v) override { return AkPutBool(p->IsPostprocess(), v); }
    HRESULT get_IsVariable(VARIANT_BOOL* v) override { return AkPutBool(p->IsVariable, v); }
    // Whatever differs from zero counts as true: a client that writes 1 reads back VARIANT_TRUE,
    // that is -1.
    HRESULT put_IsVariable(VARIANT_BOOL v) override { p->IsVariable = v != VARIANT_FALSE; return S_OK; }
    // The result is a separate COM object around what the native Clone returns; the caller owns
    // its one reference.
    HRESULT Clone(CVAK::_FixParameter** out) override {
        if (out == nullptr) return E_POINTER;
        *out = WrapFixParameter(p->Clone());
        return S_OK;
    }
};

// Follows CoFixParameter and adds the range, step, precision and kind of variation. It has no
// IsVariable property.
class CoVarParameter : public DispatchImpl<CoVarParameter, CVAK::_VarParameter>,
                       public SupportErrorInfoImpl<CVAK::_VarParameter> {
  public:
    HRESULT QueryInterface(const IID& riid, void** ppv) override = 0;
    unsigned long AddRef() override = 0;
    unsigned long Release() override = 0;
    void* GetInterface(const IID& iid) noexcept {
        return ComInterfaceOf<CVAK::_VarParameter, ISupportErrorInfo>(this, iid);
    }
    std::shared_ptr<VarParameter> p = std::make_shared<VarParameter>();

    // Does the null check and the store for the numeric properties of this class.
    static HRESULT Num(double x, double* v) { return v ? (*v = x, S_OK) : E_POINTER; }
    HRESULT get_CVAK_Version(BSTR* v) override { return AkPutText(kVersionText, v); }
    HRESULT get_Notation(BSTR* v) override { return AkPutText(p->Notation, v); }
    HRESULT put_Notation(BSTR v) override { p->Notation = Utf8FromBstr(v); return S_OK; }
    HRESULT get_Description(BSTR* v) override { return AkPutText(p->Description, v); }
    HRESULT put_Description(BSTR v) override { p->Description = Utf8FromBstr(v); return S_OK; }
    HRESULT get_Unit(BSTR* v) override { return AkPutText(p->Unit, v); }
    HRESULT put_Unit(BSTR v) override { p->Unit = Utf8FromBstr(v); return S_OK; }
    HRESULT get_Value(double* v) override { return Num(p->Value, v); }
    HRESULT put_Value(double v) override { p->Value = v; return S_OK; }
    HRESULT get_ParameterType(std::int32_t* v) override {
        return v ? (*v = static_cast<std::int32_t>(p->ParameterType), S_OK) : E_POINTER;
    }
    HRESULT put_ParameterType(std::int32_t v) override { p->ParameterType = static_cast<ParamType>(v); return S_OK; }
    HRESULT get_IsGeometry(VARIANT_BOOL* v) override { return AkPutBool(p->IsGeometry(), v); }
    HRESULT get_IsPostprocess(VARIANT_BOOL* v) override { return AkPutBool(p->IsPostprocess(), v); }
    HRESULT get_Min(double* v) override { return Num(p->Min, v); }
    // The limits are stored as given: this layer compares neither Min with Max nor either of them
    // with Value, so a client may set them in whatever order it likes.
    HRESULT put_Min(double v) override { p->Min = v; return S_OK; }
    HRESULT get_Max(double* v) override { return Num(p->Max, v); }
    HRESULT put_Max(double v) override { p->Max = v; return S_OK; }
    HRESULT get_VarType(BSTR* v) override { return AkPutText(p->VarType, v); }
    HRESULT put_VarType(BSTR v) override { p->VarType = Utf8FromBstr(v); return S_OK; }
    HRESULT get_Step(double* v) override { return Num(p->Step, v); }
    HRESULT put_Step(double v) override { p->Step = v; return S_OK; }
    HRESULT get_Precision(double* v) override { return Num(p->Precision, v); }
    HRESULT put_Precision(double v) override { p->Precision = v; return S_OK; }
    HRESULT Clone(CVAK::_VarParameter** out) override {
        if (out == nullptr) return E_POINTER;
        *out = WrapVarParameter(p->Clone());
        return S_OK;
    }
};

// A collection of FixParameter objects. It holds native parameters only and builds a new wrapper
// whenever one is handed out, so asking twice for the same item gives two COM objects over one
// parameter.
class CoParameters : public DispatchImpl<CoParameters, CVAK::_Parameters>,
                     public SupportErrorInfoImpl<CVAK::_Parameters> {
  public:
    HRESULT QueryInterface(const IID& riid, void** ppv) override = 0;
    unsigned long AddRef() override = 0;
    unsigned long Release() override = 0;
    void* GetInterface(const IID& iid) noexcept {
        return ComInterfaceOf<CVAK::_Parameters, ISupportErrorInfo>(this, iid);
    }
    std::shared_ptr<Parameters> p = std::make_shared<Parameters>();

    HRESULT Add(CVAK::_FixParameter* item) override {
        if (item == nullptr) return AkFailure(Error::kInvalidArgument, Error::MissingItem().what());
        return AkGuarded([&] {
            // For an object of this library the collection receives the very parameter behind it;
            // for another implementation of the interface, FixParameterOf passes a copy of its
            // properties.
            p->Add(FixParameterOf(item));
            return S_OK;
        });
    }
    HRESULT AddNew(std::int32_t type, BSTR description, BSTR notation, BSTR unit, double value,
                   VARIANT_BOOL variable, CVAK::_FixParameter** out) override {
        if (out == nullptr) return E_POINTER;
        *out = nullptr;
        // `*out` was cleared first, so a call that fails, for example on a duplicate key, leaves
        // the client a null pointer and not a stale one.
        return AkGuarded([&] {
            *out = WrapFixParameter(p->AddNew(static_cast<ParamType>(type), Utf8FromBstr(description),
                                              Utf8FromBstr(notation), Utf8FromBstr(unit), value,
                                              variable != VARIANT_FALSE));
            return S_OK;
        });
    }
    HRESULT AddResult(BSTR description, double value, CVAK::_FixParameter** out) override {
        if (out == nullptr) return E_POINTER;
        *out = nullptr;
        return AkGuarded([&] {
            *out = WrapFixParameter(p->AddResult(Utf8FromBstr(description), value));
            return S_OK;
        });
    }
    HRESULT get_Item(VARIANT which, CVAK::_FixParameter** out) override {
        if (out == nullptr) return E_POINTER;
        *out = nullptr;
        IndexOrKey index;
        // An index that is neither a usable number nor a text is no error here: the client gets
        // S_OK and a null object, just as for an item that is not found. Remove, in contrast,
        // reports a failure for such an index.
        if (!AkIndexOf(which, &index)) return S_OK;
        if (auto item = p->Item(index)) *out = WrapFixParameter(item);
        return S_OK;
    }
    HRESULT Clone(CVAK::_Parameters** out) override {
        if (out == nullptr) return E_POINTER;
        *out = nullptr;
        return AkGuarded([&] {
            *out = WrapParameters(p->Clone());
            return S_OK;
        });
    }
    HRESULT get_Count(std::int32_t* v) override { return v ? (*v = static_cast<std::int32_t>(p->Count()), S_OK) : E_POINTER; }
    HRESULT Remove(VARIANT which) override {
        IndexOrKey index;
        // A failed conversion leaves `index` without a meaningful value, so the call ends here
        // with error 5, which the client sees as 0x800A0005.
        if (!AkIndexOf(which, &index)) return AkFailure(Error::kInvalidArgument, Error::MissingItem().what());
        return AkGuarded([&] {
            p->Remove(index);
            return S_OK;
        });
    }
    // The list of wrappers is fixed at this moment, so a loop over the enumerator is not disturbed
    // when the client adds or removes items meanwhile. Changes to a parameter's own values still
    // show, because the wrappers share the native objects.
    HRESULT get_NewEnum(IUnknown** out) override {
        std::vector<ComPtr<IDispatch>> items;
        // Positions count from 1 up to and including Count.
        for (long i = 1; i <= p->Count(); ++i) items.push_back(AkAsDispatch(WrapFixParameter(p->Item(IndexOrKey(i)))));
        return AkEnumerator(std::move(items), out);
    }
};

// ---------------------------------------------------------------------------

class CoResultPoint : public DispatchImpl<CoResultPoint, CVAK::_ResultPoint>,
                      public SupportErrorInfoImpl<CVAK::_ResultPoint> {
  public:
    HRESULT QueryInterface(const IID& riid, void** ppv) override = 0;
    unsigned long AddRef() override = 0;
    unsigned long Release() override = 0;
    void* GetInterface(const IID& iid) noexcept {
        return ComInterfaceOf<CVAK::_ResultPoint, ISupportErrorInfo>(this, iid);
    }
    std::shared_ptr<ResultPoint> p = std::make_shared<ResultPoint>();

    HRESULT get_CVAK_Version(BSTR* v) override { return AkPutText(kVersionText, v); }
    // Wrong arguments are for the native Init to reject; an Error it throws reaches the client
    // through AkGuarded.
    HRESULT Init(std::int16_t count, double param1, double param2) override {
        return AkGuarded([&] {
            p->Init(count, param1, param2);
            return S_OK;
        });
    }
    // Turns a one-dimensional array of strings or variants into a list of texts and leaves their
    // reading to the native Load. All elements are converted before that call, so an element of
    // the wrong type fails while the point still holds its old values.
    HRESULT Load(VARIANT spl, std::int16_t count) override {
        const VARIANT* v = &spl;
        while (v->vt == (VT_BYREF | VT_VARIANT) && v->pvarVal != nullptr) v = v->pvarVal;
        SAFEARRAY* array = nullptr;
        // The array may come directly or by reference, and the two cases use different members of
        // the VARIANT. A value that is no array leaves `array` null and ends in "Subscript out of
        // range".
        if ((v->vt & VT_ARRAY) != 0) array = (v->vt & VT_BYREF) != 0 ? *v->pparray : v->parray;
        if (array == nullptr || SafeArrayGetDim(array) != 1)
            return AkFailure(Error::kSubscriptOutOfRange, Error::OutOfRange().what());
        // The starting bounds describe an empty array, so the loop does not run if the bounds
        // cannot be read.
        std::int32_t low = 0, high = -1;
        SafeArrayGetLBound(array, 1, &low);
        SafeArrayGetUBound(array, 1, &high);
        std::vector<std::string> texts;
        // Runs over the array's own bounds, since clients may count from 0 or 1: bounds of 1 and 3
        // give three texts, with element 1 first in the list. An empty array passes an empty list
        // on.
        for (std::int32_t i = low; i <= high; ++i) {
            Variant element;
            VARTYPE vt = VT_EMPTY;
            SafeArrayGetVartype(array, &vt);
            if (vt == VT_VARIANT) {
                // An array of variants may mix types; each element is copied out and turned into
                // text below.
                if (FAILED(SafeArrayGetElement(array, &i, &element))) return E_INVALIDARG;
            } else if (vt == VT_BSTR) {
                BSTR s = nullptr;
                if (FAILED(SafeArrayGetElement(array, &i, &s))) return E_INVALIDARG;
                // SafeArrayGetElement returns a fresh copy of the string. Putting it into
                // `element` gives it an owner and lets both kinds of array share the conversion
                // below.
                element.vt = VT_BSTR;
                element.bstrVal = s;
            } else {
                return DISP_E_TYPEMISMATCH;
            }
            Variant text;
            if (FAILED(VariantChangeType(&text, &element, 0, VT_BSTR))) return DISP_E_TYPEMISMATCH;
            texts.push_back(Utf8FromBstr(text.bstrVal));
        }
        return AkGuarded([&] {
            p->Load(texts, count);
            return S_OK;
        });
    }
    HRESULT get_Param(std::int16_t index, double* v) override {
        if (v == nullptr) return E_POINTER;
        return AkGuarded([&] {
            *v = p->Param(index);
            return S_OK;
        });
    }
    HRESULT put_Param(std::int16_t index, double value) override {
        // Goes through AkGuarded, so an index the native object refuses with an Error becomes a
        // failure code with a description.
        return AkGuarded([&] {
            p->SetParam(index, value);
            return S_OK;
        });
    }
    HRESULT get_Value(std::int16_t index, double* v) override { return v ? (*v = p->Value(index), S_OK) : E_POINTER; }
    HRESULT put_Value(std::int16_t index, double value) override {
        p->SetValue(index, value);
        return S_OK;
    }
};

// The heading of one column of a result list as a COM object. Clients cannot create it by class
// id; they get it from the list's Header property.
class CoResultHeader : public DispatchImpl<CoResultHeader, CVAK::_ResultHeader>,
                       public SupportErrorInfoImpl<CVAK::_ResultHeader> {
  public:
    HRESULT QueryInterface(const IID& riid, void** ppv) override = 0;
    unsigned long AddRef() override = 0;
    unsigned long Release() override = 0;
    void* GetInterface(const IID& iid) noexcept {
        return ComInterfaceOf<CVAK::_ResultHeader, ISupportErrorInfo>(this, iid);
    }
    std::shared_ptr<ResultHeader> p = std::make_shared<ResultHeader>();
    HRESULT get_Value(double* v) override { return v ? (*v = p->Value, S_OK) : E_POINTER; }
    HRESULT put_Value(double v) override { p->Value = v; return S_OK; }
    HRESULT get_Different(VARIANT_BOOL* v) override { return AkPutBool(p->Different, v); }
    HRESULT put_Different(VARIANT_BOOL v) override { p->Different = v != VARIANT_FALSE; return S_OK; }
};

// A missing header gives a null object. Otherwise Detach leaves the one reference to the caller,
// who passes it on to the client.
CVAK::_ResultHeader* WrapResultHeader(std::shared_ptr<ResultHeader> header) {
    if (!header) return nullptr;
    auto object = ComObject<CoResultHeader>::Create();
    object->p = std::move(header);
    return object.Detach();
}

// A keyed collection of result points. Like the header, it has no class id in CreateAkObject and
// is reached through a result list's Item property.
class CoResultItem : public DispatchImpl<CoResultItem, CVAK::_ResultItem>,
                     public SupportErrorInfoImpl<CVAK::_ResultItem> {
  public:
    HRESULT QueryInterface(const IID& riid, void** ppv) override = 0;
    unsigned long AddRef() override = 0;
    unsigned long Release() override = 0;
    void* GetInterface(const IID& iid) noexcept {
        return ComInterfaceOf<CVAK::_ResultItem, ISupportErrorInfo>(this, iid);
    }
    std::shared_ptr<ResultItem> p = std::make_shared<ResultItem>();

    HRESULT Add(CVAK::_ResultPoint* point, BSTR key) override {
        // ResultPointOf gives null for a null pointer and also for a point implemented elsewhere.
        // Both are refused with error 5, whereas a foreign parameter would be copied.
        auto native = ResultPointOf(point);
        if (!native) return AkFailure(Error::kInvalidArgument, Error::MissingItem().what());
        return AkGuarded([&] {
            p->Add(native, Utf8FromBstr(key));
            return S_OK;
        });
    }
    HRESULT get_Item(VARIANT which, CVAK::_ResultPoint** out) override {
        if (out == nullptr) return E_POINTER;
        *out = nullptr;
        IndexOrKey index;
        // Unlike the Item property of the parameters, an unusable index is an error here.
        if (!AkIndexOf(which, &index)) return AkFailure(Error::kInvalidArgument, Error::MissingItem().what());
        return AkGuarded([&] {
            *out = WrapResultPoint(p->Item(index));
            return S_OK;
        });
    }
    HRESULT get_Count(std::int32_t* v) override { return v ? (*v = static_cast<std::int32_t>(p->Count()), S_OK) : E_POINTER; }
    HRESULT Remove(VARIANT which) override {
        IndexOrKey index;
        if (!AkIndexOf(which, &index)) return AkFailure(Error::kInvalidArgument, Error::MissingItem().what());
        return AkGuarded([&] {
            // The native Remove runs under AkGuarded, so a missing item comes back as a failure
            // code and not as an exception.
            p->Remove(index);
            return S_OK;
        });
    }
    // Builds a fixed list of wrappers as CoParameters does: later additions are not seen, while
    // changes to the points themselves are.
    HRESULT get_NewEnum(IUnknown** out) override {
        std::vector<ComPtr<IDispatch>> items;
        for (long i = 1; i <= p->Count(); ++i) items.push_back(AkAsDispatch(WrapResultPoint(p->Item(IndexOrKey(i)))));
        return AkEnumerator(std::move(items), out);
    }
};

// Works like WrapResultHeader: null stays null, and the caller owns the reference.
CVAK::_ResultItem* WrapResultItem(std::shared_ptr<ResultItem> item) {
    if (!item) return nullptr;
    auto object = ComObject<CoResultItem>::Create();
    object->p = std::move(item);
    return object.Detach();
}

// The table of results. Clients add single points to it and read them back through items and
// headers, both wrapped anew at each request.
class CoResultList : public DispatchImpl<CoResultList, CVAK::_ResultList>,
                     public SupportErrorInfoImpl<CVAK::_ResultList> {
  public:
    HRESULT QueryInterface(const IID& riid, void** ppv) override = 0;
    unsigned long AddRef() override = 0;
    unsigned long Release() override = 0;
    void* GetInterface(const IID& iid) noexcept {
        return ComInterfaceOf<CVAK::_ResultList, ISupportErrorInfo>(this, iid);
    }
    std::shared_ptr<ResultList> p = std::make_shared<ResultList>();

    HRESULT get_Header(VARIANT which, CVAK::_ResultHeader** out) override {
        if (out == nullptr) return E_POINTER;
        *out = nullptr;
        IndexOrKey index;
        // An index that cannot be read, or one for which the native list has no header, gives S_OK
        // with a null object. Item below treats an unreadable index as an error.
        if (AkIndexOf(which, &index)) *out = WrapResultHeader(p->Header(index));
        return S_OK;
    }
    HRESULT get_HeadCount(std::int32_t* v) override { return v ? (*v = static_cast<std::int32_t>(p->HeadCount()), S_OK) : E_POINTER; }
    HRESULT get_Item(VARIANT which, CVAK::_ResultItem** out) override {
        if (out == nullptr) return E_POINTER;
        *out = nullptr;
        IndexOrKey index;
        if (!AkIndexOf(which, &index)) return AkFailure(Error::kInvalidArgument, Error::MissingItem().what());
        return AkGuarded([&] {
            *out = WrapResultItem(p->Item(index));
            return S_OK;
        });
    }
    HRESULT get_Count(std::int32_t* v) override { return v ? (*v = static_cast<std::int32_t>(p->Count()), S_OK) : E_POINTER; }
    HRESULT get_AllCount(std::int32_t* v) override {
        if (v == nullptr) return E_POINTER;
        // AllCount runs under the guard, and the client's variable is written only after it has
        // returned a count.
        return AkGuarded([&] {
            *v = p->AllCount();
            return S_OK;
        });
    }
    HRESULT get_Different(VARIANT_BOOL* v) override { return AkPutBool(p->Different(), v); }
    HRESULT Add(CVAK::_ResultPoint* point, VARIANT_BOOL newRow, CVAK::_ResultItem** out) override {
        if (out != nullptr) *out = nullptr;  // always the null object
        // Only points of this library can be stored, since the native list needs the object behind
        // the interface; a null or foreign point fails with error 5.
        auto native = ResultPointOf(point);
        if (!native) return AkFailure(Error::kInvalidArgument, Error::MissingItem().what());
        return AkGuarded([&] {
            // `newRow` is compared with VARIANT_FALSE, so a client passing 1 asks for a new row
            // just as one passing -1 does.
            p->Add(native, newRow != VARIANT_FALSE);
            return S_OK;
        });
    }
    HRESULT Clear() override {
        p->Clear();
        return S_OK;
    }
};

// ---------------------------------------------------------------------------
// The messengers raise their events through connection points: a sink is
// any IDispatch, and a by-reference argument is the caller's own value.

class CoMessenger : public DispatchImpl<CoMessenger, CVAK::_Messenger>,
                    public IConnectionPointContainer,
                    public SupportErrorInfoImpl<CVAK::_Messenger> {
  public:
    HRESULT QueryInterface(const IID& riid, void** ppv) override = 0;
    unsigned long AddRef() override = 0;
    unsigned long Release() override = 0;
    void* GetInterface(const IID& iid) noexcept {
        return ComInterfaceOf<CVAK::_Messenger, IConnectionPointContainer, ISupportErrorInfo>(this, iid);
    }
    HRESULT FindConnectionPoint(const IID& riid, IConnectionPoint** out) override {
        if (out == nullptr) return E_POINTER;
        *out = nullptr;
        // The messenger offers a single set of events; asking for another one gives
        // CONNECT_E_NOCONNECTION.
        if (riid != CVAK::DIID___Messenger) return CONNECT_E_NOCONNECTION;
        return m_point.QueryInterface(IConnectionPoint::kIid, reinterpret_cast<void**>(out));
    }

    HRESULT get_CVAK_Version(BSTR* v) override { return AkPutText(kVersionText, v); }
    HRESULT SetState(BSTR text, VARIANT_BOOL* cancel) override {
        // The sinks write to a local variable through a by-reference argument. It starts with the
        // caller's value, so a sink that leaves it alone changes nothing, and a caller may pass
        // null if the answer does not matter.
        VARIANT_BOOL local = cancel != nullptr ? *cancel : VARIANT_FALSE;
        std::vector<Variant> args(2);
        args[0] = Variant(Utf8FromBstr(text).c_str());
        // `local` lives on the stack, so this argument is valid only while Fire runs; a sink must
        // not keep the reference.
        args[1] = Variant(ByRefArgument(&local));
        m_point.Fire(CVAK::DISPID___Messenger_State, args);
        // The answer is copied back once, after Fire returns. If several sinks write to the
        // argument, the last write counts.
        if (cancel != nullptr) *cancel = local;
        return S_OK;
    }
    // Same exchange as in SetState, with the error number in front. `cancel` is copied back to the
    // caller, the number is not.
    HRESULT SetError(std::int32_t errNum, BSTR text, VARIANT_BOOL* cancel) override {
        // The sinks get a copy of the number: what they write stays theirs.
        std::int32_t number = errNum;
        VARIANT_BOOL local = cancel != nullptr ? *cancel : VARIANT_FALSE;
        std::vector<Variant> args(3);
        args[0] = Variant(ByRefArgument(&number));
        args[1] = Variant(Utf8FromBstr(text).c_str());
        args[2] = Variant(ByRefArgument(&local));
        m_point.Fire(CVAK::DISPID___Messenger_Error, args);
        if (cancel != nullptr) *cancel = local;
        return S_OK;
    }
    HRESULT SetDone() override {
        m_point.Fire(CVAK::DISPID___Messenger_Done);
        return S_OK;
    }
    // This method and the three after it do no work themselves: they raise the event with the name
    // as its argument, and whoever listens does the solving, meshing, loading or saving.
    HRESULT SolveAsync(BSTR name) override { return Named(CVAK::DISPID___Messenger_AsyncSolve, name); }
    HRESULT BuildMeshAsync(BSTR name) override { return Named(CVAK::DISPID___Messenger_AsyncBuildMesh, name); }
    HRESULT LoadModelAsync(BSTR name) override { return Named(CVAK::DISPID___Messenger_AsyncLoadModel, name); }
    HRESULT SaveModelAsync(BSTR name) override { return Named(CVAK::DISPID___Messenger_AsyncSaveModel, name); }
    HRESULT GetIntegralAsync(VARIANT list, BSTR name) override {
        std::vector<Variant> args(2);
        // The list is copied with VariantCopy because `args` releases its contents itself; a plain
        // copy of the structure would leave two owners of the same data.
        if (FAILED(VariantCopy(&args[0], &list))) return E_OUTOFMEMORY;
        args[1] = Variant(Utf8FromBstr(name).c_str());
        m_point.Fire(CVAK::DISPID___Messenger_AsyncIntegral, args);
        return S_OK;
    }

  private:
    // Raises an event whose single argument is a name. The client gets S_OK without a look at what
    // the sinks returned.
    HRESULT Named(DISPID id, BSTR name) {
        std::vector<Variant> args(1);
        args[0] = Variant(Utf8FromBstr(name).c_str());
        m_point.Fire(id, args);
        return S_OK;
    }
    // The cast picks one of several bases that derive from IUnknown; without it a conversion to
    // IUnknown would be ambiguous.
    ConnectionPoint m_point{*static_cast<CVAK::_Messenger*>(this), *this, CVAK::DIID___Messenger};
};

// Built like CoMessenger, with its own event set: OK carries a flag that the sinks may change,
// Cancel carries nothing.
class CoIteratorMessenger : public DispatchImpl<CoIteratorMessenger, CVAK::_IteratorMessenger>,
                            public IConnectionPointContainer,
                            public SupportErrorInfoImpl<CVAK::_IteratorMessenger> {
  public:
    HRESULT QueryInterface(const IID& riid, void** ppv) override = 0;
    unsigned long AddRef() override = 0;
    unsigned long Release() override = 0;
    void* GetInterface(const IID& iid) noexcept {
        return ComInterfaceOf<CVAK::_IteratorMessenger, IConnectionPointContainer, ISupportErrorInfo>(this, iid);
    }
    HRESULT FindConnectionPoint(const IID& riid, IConnectionPoint** out) override {
        if (out == nullptr) return E_POINTER;
        *out = nullptr;
        if (riid != CVAK::DIID___IteratorMessenger) return CONNECT_E_NOCONNECTION;
        return m_point.QueryInterface(IConnectionPoint::kIid, reinterpret_cast<void**>(out));
    }
    HRESULT get_CVAK_Version(BSTR* v) override { return AkPutText(kVersionText, v); }
    HRESULT OK(VARIANT_BOOL* change) override {
        // The same in-and-out exchange as in CoMessenger::SetState: the caller's value goes in,
        // and what the sinks leave in it comes back.
        VARIANT_BOOL local = change != nullptr ? *change : VARIANT_FALSE;
        std::vector<Variant> args(1);
        args[0] = Variant(ByRefArgument(&local));
        m_point.Fire(CVAK::DISPID___IteratorMessenger_OK, args);
        if (change != nullptr) *change = local;
        return S_OK;
    }
    HRESULT Cancel() override {
        m_point.Fire(CVAK::DISPID___IteratorMessenger_Cancel);
        return S_OK;
    }

  private:
    ConnectionPoint m_point{*static_cast<CVAK::_IteratorMessenger*>(this), *this, CVAK::DIID___IteratorMessenger};
};

// The pointer from Create lasts only to the end of the statement, so the client keeps just the
// reference QueryInterface added. If the interface is not supported, the new object goes away at
// once.
template <class Co, class I>
HRESULT AkCreate(const IID& iid, void** out) {
    return ComObject<Co>::Create()->QueryInterface(iid, out);
}

}  // namespace

// The one place that maps class ids to classes; the class factory calls it. Its branches have to
// match the table of creatable classes in the module's entry points, which decides the ids a
// factory is given for.
HRESULT CreateAkObject(const CLSID& clsid, const IID& iid, void** out) {
    if (out == nullptr) return E_POINTER;
    *out = nullptr;
    // The objects allocate their native part while being built, so running out of memory is caught
    // here, before it can leave the library as an exception.
    try {
        if (clsid == CVAK::CLSID_FixParameter) return AkCreate<CoFixParameter, CVAK::_FixParameter>(iid, out);
        if (clsid == CVAK::CLSID_VarParameter) return AkCreate<CoVarParameter, CVAK::_VarParameter>(iid, out);
        if (clsid == CVAK::CLSID_Parameters) return AkCreate<CoParameters, CVAK::_Parameters>(iid, out);
        if (clsid == CVAK::CLSID_ResultPoint) return AkCreate<CoResultPoint, CVAK::_ResultPoint>(iid, out);
        if (clsid == CVAK::CLSID_ResultList) return AkCreate<CoResultList, CVAK::_ResultList>(iid, out);
        if (clsid == CVAK::CLSID_Messenger) return AkCreate<CoMessenger, CVAK::_Messenger>(iid, out);
        if (clsid == CVAK::CLSID_IteratorMessenger)
            return AkCreate<CoIteratorMessenger, CVAK::_IteratorMessenger>(iid, out);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    return CLASS_E_CLASSNOTAVAILABLE;
}

// Puts a COM object around an existing parameter without copying it. Null gives null, which lets
// callers wrap a search result unchecked. The returned pointer carries one reference that the
// caller must release or hand on.
CVAK::_FixParameter* WrapFixParameter(std::shared_ptr<FixParameter> parameter) {
    if (!parameter) return nullptr;
    auto object = ComObject<CoFixParameter>::Create();
    object->p = std::move(parameter);
    return object.Detach();
}

// Same contract as WrapFixParameter: shared native object, null for null, one reference for the
// caller.
CVAK::_VarParameter* WrapVarParameter(std::shared_ptr<VarParameter> parameter) {
    if (!parameter) return nullptr;
    auto object = ComObject<CoVarParameter>::Create();
    object->p = std::move(parameter);
    return object.Detach();
}

// The wrapper shares the collection, so what a client adds through it is seen by the native holder
// too.
CVAK::_Parameters* WrapParameters(std::shared_ptr<Parameters> parameters) {
    if (!parameters) return nullptr;
    auto object = ComObject<CoParameters>::Create();
    object->p = std::move(parameters);
    return object.Detach();
}

// Replaces the default point that the new COM object was built with; the point passed in is
// shared, not copied.
CVAK::_ResultPoint* WrapResultPoint(std::shared_ptr<ResultPoint> point) {
    if (!point) return nullptr;
    auto object = ComObject<CoResultPoint>::Create();
    object->p = std::move(point);
    return object.Detach();
}

// Lets native code show its own result list to a client; both sides then work on the same list.
CVAK::_ResultList* WrapResultList(std::shared_ptr<ResultList> list) {
    if (!list) return nullptr;
    auto object = ComObject<CoResultList>::Create();
    object->p = std::move(list);
    return object.Detach();
}

namespace {
// Takes over `text` and frees it whatever `hr` says; a failed call gives an empty string.
std::string AkText(HRESULT hr, BSTR text) {
    std::string result = SUCCEEDED(hr) ? Utf8FromBstr(text) : std::string();
    SysFreeString(text);
    return result;
}
}  // namespace

std::shared_ptr<FixParameter> FixParameterOf(CVAK::_FixParameter* parameter) {
    if (parameter == nullptr) return nullptr;
    // An interface pointer can come from another implementation, so the cast checks for our own
    // class at run time. If it is ours, the caller gets the shared parameter itself, and later
    // changes show on both sides. Otherwise the code below builds a copy, which no longer follows
    // its source.
    if (auto* ours = dynamic_cast<CoFixParameter*>(parameter)) return ours->p;
    auto copy = std::make_shared<FixParameter>();
    BSTR s = nullptr;
    copy->Notation = AkText(parameter->get_Notation(&s), s);
    s = nullptr;
    copy->Description = AkText(parameter->get_Description(&s), s);
    s = nullptr;
    copy->Unit = AkText(parameter->get_Unit(&s), s);
    parameter->get_Value(&copy->Value);
    std::int32_t type = 0;
    // The type is read into a local 32-bit number, since the interface does not know ParamType. If
    // the call fails, the copy keeps its default type.
    if (SUCCEEDED(parameter->get_ParameterType(&type))) copy->ParameterType = static_cast<ParamType>(type);
    VARIANT_BOOL variable = VARIANT_FALSE;
    if (SUCCEEDED(parameter->get_IsVariable(&variable))) copy->IsVariable = variable != VARIANT_FALSE;
    return copy;
}

// Same rule as FixParameterOf: our own object is shared, a foreign one is copied property by
// property, here with its kind of variation, limits, step and precision.
std::shared_ptr<VarParameter> VarParameterOf(CVAK::_VarParameter* parameter) {
    if (parameter == nullptr) return nullptr;
    if (auto* ours = dynamic_cast<CoVarParameter*>(parameter)) return ours->p;
    auto copy = std::make_shared<VarParameter>();
    BSTR s = nullptr;
    copy->Notation = AkText(parameter->get_Notation(&s), s);
    s = nullptr;
    copy->Description = AkText(parameter->get_Description(&s), s);
    s = nullptr;
    copy->Unit = AkText(parameter->get_Unit(&s), s);
    s = nullptr;
    copy->VarType = AkText(parameter->get_VarType(&s), s);
    parameter->get_Value(&copy->Value);
    parameter->get_Min(&copy->Min);
    parameter->get_Max(&copy->Max);
    parameter->get_Step(&copy->Step);
    parameter->get_Precision(&copy->Precision);
    std::int32_t type = 0;
    if (SUCCEEDED(parameter->get_ParameterType(&type))) copy->ParameterType = static_cast<ParamType>(type);
    return copy;
}

// A foreign collection gives null and is not copied, unlike a single parameter, so callers must
// expect null even for a valid pointer.
std::shared_ptr<Parameters> ParametersOf(CVAK::_Parameters* parameters) {
    if (parameters == nullptr) return nullptr;
    if (auto* ours = dynamic_cast<CoParameters*>(parameters)) return ours->p;
    return nullptr;
}

std::shared_ptr<ResultPoint> ResultPointOf(CVAK::_ResultPoint* point) {
    // dynamic_cast turns a null pointer into null, so null and foreign points end in the same
    // result without a separate check.
    if (auto* ours = dynamic_cast<CoResultPoint*>(point)) return ours->p;
    return nullptr;
}

// Leads back from the interface to the shared native list. Null means that there was no list or
// that it is not one of this library's.
std::shared_ptr<ResultList> ResultListOf(CVAK::_ResultList* list) {
    if (auto* ours = dynamic_cast<CoResultList*>(list)) return ours->p;
    return nullptr;
}

}  // namespace AK
