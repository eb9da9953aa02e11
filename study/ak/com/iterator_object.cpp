/*
 * Lets a COM host drive an iterator written in C++. A call's interfaces, BSTRs and VARIANT_BOOLs
 * are turned into native objects, strings and bools, the iterator's method runs, and its answer is
 * converted back into the caller's out pointers. A lambda passed to a shared guard turns
 * exceptions into HRESULTs where a method uses it. Calls run the other way only on a click, when
 * the iterator gets a native messenger whose events end up at the host's interface.
 */
#include "study/ak/com/iterator_object.h"

#include "platform/com/bstr.h"

namespace AK {

namespace {

class ForwardingIteratorEvents : public IteratorMessengerEvents {
  public:
    explicit ForwardingIteratorEvents(CVAK::_IteratorMessenger* host) : m_host(host) {}
    // The flag travels both ways: with change true and a host that writes VARIANT_FALSE, the
    // iterator sees false. If the host's call fails, change keeps the value the iterator gave it.
    void OK(bool& change) override {
        VARIANT_BOOL answer = change ? VARIANT_TRUE : VARIANT_FALSE;
        if (SUCCEEDED(m_host->OK(&answer))) change = answer != VARIANT_FALSE;
    }
    void Cancel() override { m_host->Cancel(); }

  private:
    ComPtr<CVAK::_IteratorMessenger> m_host;
};

// A C++ exception must not cross a COM boundary. An Error numbered 5, for example, leaves as
// 0x800A0005 with its text as error information.
HRESULT IteratorGuarded(auto body) {
    try {
        return body();
    } catch (const Error& e) {
        return AkFailure(e.Number(), e.what());
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

// VARIANT_TRUE is -1, so a plain cast of true, giving 1, would fail a client's comparison with it.
VARIANT_BOOL IteratorBool(bool value) { return value ? VARIANT_TRUE : VARIANT_FALSE; }

}  // namespace

// A null host still yields a messenger, just one with no events connected, so the iterator need
// not test for null.
std::shared_ptr<IteratorMessenger> ForwardingIteratorMessenger(CVAK::_IteratorMessenger* host) {
    auto messenger = std::make_shared<IteratorMessenger>();
    if (host != nullptr) messenger->Connect(std::make_shared<ForwardingIteratorEvents>(host));
    return messenger;
}

HRESULT IteratorCalls::Value(Iterator& it, CVAK::_ResultPoint* point) {
    auto native = ResultPointOf(point);
    if (!native) return AkFailure(Error::kInvalidArgument, Error::MissingItem().what());
    return IteratorGuarded([&] {
        it.Value(*native);
        return S_OK;
    });
}

// The point is required, but the list may be null and then reaches the iterator as a null pointer.
HRESULT IteratorCalls::NextValue(Iterator& it, CVAK::_ResultPoint* point, CVAK::_ResultList* results) {
    auto native = ResultPointOf(point);
    if (!native) return AkFailure(Error::kInvalidArgument, Error::MissingItem().what());
    auto list = ResultListOf(results);
    return IteratorGuarded([&] {
        it.NextValue(*native, list.get());
        return S_OK;
    });
}

HRESULT IteratorCalls::EndIteration(Iterator& it, VARIANT_BOOL* out) {
    if (out == nullptr) return E_POINTER;
    // The iterator runs before the assignment, so if it throws, the caller's variable stays
    // untouched.
    return IteratorGuarded([&] {
        *out = IteratorBool(it.EndIteration());
        return S_OK;
    });
}

HRESULT IteratorCalls::Rewind(Iterator& it, double newMin, double newMax) {
    return IteratorGuarded([&] {
        it.Rewind(newMin, newMax);
        return S_OK;
    });
}

HRESULT IteratorCalls::GetParam(Iterator& it, std::int16_t order, CVAK::_VarParameter** out) {
    if (out == nullptr) return E_POINTER;
    *out = nullptr;
    return IteratorGuarded([&] {
        *out = WrapVarParameter(it.GetParam(order));
        return S_OK;
    });
}

HRESULT IteratorCalls::SetParam(Iterator& it, std::int16_t order, CVAK::_VarParameter* parameter,
                                BSTR* errMsg, VARIANT_BOOL* out) {
    if (out == nullptr) return E_POINTER;
    std::string message = errMsg != nullptr ? Utf8FromBstr(*errMsg) : std::string();
    const std::string before = message;
    return IteratorGuarded([&] {
        // The iterator keeps a copy: the host's object stays the host's.
        auto native = VarParameterOf(parameter);
        *out = IteratorBool(it.SetParam(order, native ? native->Clone() : nullptr, message));
        // The string is in and out: the old BSTR is freed before its pointer is overwritten, or it
        // would leak. When the text is unchanged, the caller keeps the very same BSTR.
        if (errMsg != nullptr && message != before) {
            SysFreeString(*errMsg);
            *errMsg = BstrFromUtf8(message);
        }
        return S_OK;
    });
}

HRESULT IteratorCalls::SetResNames(Iterator& it, CVAK::_Parameters* names) {
    auto native = ParametersOf(names);
    return IteratorGuarded([&] {
        // Null names count as an empty collection.
        it.SetResNames(native ? *native : Parameters());
        return S_OK;
    });
}

HRESULT IteratorCalls::SaveData(Iterator& it, BSTR* out) {
    if (out == nullptr) return E_POINTER;
    return IteratorGuarded([&] {
        *out = BstrFromUtf8(it.SaveData());
        return S_OK;
    });
}

HRESULT IteratorCalls::LoadData(Iterator& it, BSTR* buffer, VARIANT_BOOL* out) {
    if (out == nullptr) return E_POINTER;
    // A null buffer loads as empty text; the buffer is only read, never replaced.
    std::string text = buffer != nullptr ? Utf8FromBstr(*buffer) : std::string();
    return IteratorGuarded([&] {
        *out = IteratorBool(it.LoadData(text));
        return S_OK;
    });
}

HRESULT IteratorCalls::Doubled(Iterator& it, VARIANT_BOOL* out) {
    if (out == nullptr) return E_POINTER;
    *out = IteratorBool(it.Doubled());
    return S_OK;
}

HRESULT IteratorCalls::Name(Iterator& it, BSTR* out) {
    if (out == nullptr) return E_POINTER;
    *out = BstrFromUtf8(it.Name());
    return S_OK;
}

HRESULT IteratorCalls::RequestInfo(Iterator& it, BSTR key, BSTR* value, VARIANT_BOOL* out) {
    if (out == nullptr) return E_POINTER;
    std::string text = value != nullptr ? Utf8FromBstr(*value) : std::string();
    const std::string before = text;
    *out = IteratorBool(it.RequestInfo(Utf8FromBstr(key), text));
    // Replacement depends on the text alone, not on the Boolean answer, so a changed value reaches
    // the host even when the iterator returns false.
    if (value != nullptr && text != before) {
        SysFreeString(*value);
        *value = BstrFromUtf8(text);
    }
    return S_OK;
}

HRESULT IteratorCalls::OnClick(Iterator& it, CVAK::_IteratorMessenger* messenger) {
    // The messenger is built inside the guard, so running out of memory there is also reported as
    // an HRESULT.
    return IteratorGuarded([&] {
        it.OnClick(ForwardingIteratorMessenger(messenger));
        return S_OK;
    });
}

}  // namespace AK
