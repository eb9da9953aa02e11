#pragma once
// IteratorObject<T>: the COM face (`_Iterator` of CVAK) of an iterator
// written in C++ against AK::Iterator. A plug-in's class derives from it
// (adding interfaces of its own) and sets `iterator`; every member calls
// the C++ iterator, whose errors reach the client as run-time errors.
// OnClick hands the iterator a messenger whose OK and Cancel call the
// host's IteratorMessenger, with OK's Change answered back.

#include <memory>
#include <string>

#include "platform/com/com_object.h"
#include "platform/com/error_info.h"
#include "study/ak/com/ak_objects.h"
#include "study/ak/iterator.h"

namespace AK {

// A messenger for a C++ iterator that forwards to the host's COM messenger.
std::shared_ptr<IteratorMessenger> ForwardingIteratorMessenger(CVAK::_IteratorMessenger* host);

// The shared members, by iterator (so that the template stays thin).
struct IteratorCalls {
    static HRESULT Value(Iterator& it, CVAK::_ResultPoint* point);
    static HRESULT NextValue(Iterator& it, CVAK::_ResultPoint* point, CVAK::_ResultList* results);
    static HRESULT EndIteration(Iterator& it, VARIANT_BOOL* out);
    static HRESULT Rewind(Iterator& it, double newMin, double newMax);
    static HRESULT GetParam(Iterator& it, std::int16_t order, CVAK::_VarParameter** out);
    static HRESULT SetParam(Iterator& it, std::int16_t order, CVAK::_VarParameter* parameter, BSTR* errMsg,
                            VARIANT_BOOL* out);
    static HRESULT SetResNames(Iterator& it, CVAK::_Parameters* names);
    static HRESULT SaveData(Iterator& it, BSTR* out);
    static HRESULT LoadData(Iterator& it, BSTR* buffer, VARIANT_BOOL* out);
    static HRESULT Doubled(Iterator& it, VARIANT_BOOL* out);
    static HRESULT Name(Iterator& it, BSTR* out);
    static HRESULT RequestInfo(Iterator& it, BSTR key, BSTR* value, VARIANT_BOOL* out);
    static HRESULT OnClick(Iterator& it, CVAK::_IteratorMessenger* messenger);
};

template <class T>
class IteratorObject : public DispatchImpl<T, CVAK::_Iterator> {
  public:
    std::shared_ptr<Iterator> iterator;

    HRESULT Value(CVAK::_ResultPoint* p) override { return IteratorCalls::Value(*iterator, p); }
    HRESULT NextValue(CVAK::_ResultPoint* p, CVAK::_ResultList* r) override {
        return IteratorCalls::NextValue(*iterator, p, r);
    }
    HRESULT get_EndIteration(VARIANT_BOOL* v) override { return IteratorCalls::EndIteration(*iterator, v); }
    HRESULT Rewind(double a, double b) override { return IteratorCalls::Rewind(*iterator, a, b); }
    HRESULT GetParam(std::int16_t o, CVAK::_VarParameter** v) override {
        return IteratorCalls::GetParam(*iterator, o, v);
    }
    HRESULT SetParam(std::int16_t o, CVAK::_VarParameter* p, BSTR* e, VARIANT_BOOL* v) override {
        return IteratorCalls::SetParam(*iterator, o, p, e, v);
    }
    HRESULT SetResNames(CVAK::_Parameters* n) override { return IteratorCalls::SetResNames(*iterator, n); }
    HRESULT SaveData(BSTR* v) override { return IteratorCalls::SaveData(*iterator, v); }
    HRESULT LoadData(BSTR* b, VARIANT_BOOL* v) override { return IteratorCalls::LoadData(*iterator, b, v); }
    HRESULT get_Doubled(VARIANT_BOOL* v) override { return IteratorCalls::Doubled(*iterator, v); }
    HRESULT get_Name(BSTR* v) override { return IteratorCalls::Name(*iterator, v); }
    HRESULT RequestInfo(BSTR k, BSTR* value, VARIANT_BOOL* v) override {
        return IteratorCalls::RequestInfo(*iterator, k, value, v);
    }
    HRESULT OnClick(CVAK::_IteratorMessenger* m) override { return IteratorCalls::OnClick(*iterator, m); }

  protected:
    ~IteratorObject() = default;
};

}  // namespace AK
