/*
 * Wraps the two C++ iterators in COM objects and picks the wrapper by class id.
 * CreateRandomPluginObject makes the wrapper, puts the C++ iterator into the `iterator` member
 * inherited from AK::IteratorObject, and then asks the wrapper for the wanted interface. The
 * iterator must be in place before that last step, as the caller may use the object at once. The
 * random wrapper keeps a second, typed pointer to the same iterator for its two click methods.
 */
#include "study/random/com/random_objects.h"

#include "study/ak/com/iterator_object.h"
#include "study/random/com/random_lib.h"
#include "study/random/random_iterator.h"

namespace {

// Both IteratorObject and DispatchImpl bring the IDispatch methods, so the using lines below must
// choose one set; without them the names would be ambiguous.
class CoRandomIterator : public AK::IteratorObject<CoRandomIterator>,
                         public DispatchImpl<CoRandomIterator, RandomIterators::_random>,
                         public SupportErrorInfoImpl<CVAK::_Iterator, RandomIterators::_random> {
  public:
    HRESULT QueryInterface(const IID& riid, void** ppv) override = 0;
    unsigned long AddRef() override = 0;
    unsigned long Release() override = 0;
    void* GetInterface(const IID& iid) noexcept {
        return ComInterfaceOf<CVAK::_Iterator, RandomIterators::_random, ISupportErrorInfo>(this, iid);
    }
    // IDispatch answers the iterator's members, which hosts call by name.
    using AK::IteratorObject<CoRandomIterator>::GetTypeInfoCount;
    using AK::IteratorObject<CoRandomIterator>::GetTypeInfo;
    using AK::IteratorObject<CoRandomIterator>::GetIDsOfNames;
    using AK::IteratorObject<CoRandomIterator>::Invoke;

    // Shares ownership with `iterator` and must point at the same object, or the clicks would
    // reach another iterator than the one the host drives.
    std::shared_ptr<RandomIterator> random;
    HRESULT ClickOK() override {
        random->ClickOK();
        return S_OK;
    }
    HRESULT ClickCancel() override {
        random->ClickCancel();
        return S_OK;
    }
};

// Has no click methods and no interface of its own, so a single dispatch base is enough and no
// using lines are needed.
class CoLinearIterator : public AK::IteratorObject<CoLinearIterator>,
                         public SupportErrorInfoImpl<CVAK::_Iterator> {
  public:
    HRESULT QueryInterface(const IID& riid, void** ppv) override = 0;
    unsigned long AddRef() override = 0;
    unsigned long Release() override = 0;
    void* GetInterface(const IID& iid) noexcept {
        return ComInterfaceOf<CVAK::_Iterator, ISupportErrorInfo>(this, iid);
    }
};

}  // namespace

HRESULT CreateRandomPluginObject(const CLSID& clsid, const IID& iid, void** out,
                                 const std::string& pluginFolder) {
    if (out == nullptr) return E_POINTER;
    *out = nullptr;
    // A failed allocation is turned into a result code here, because a C++ exception must not
    // cross a COM call.
    try {
        if (clsid == RandomIterators::CLSID_random) {
            auto object = ComObject<CoRandomIterator>::Create();
            // Made under its full type first: `iterator` alone would not give access to ClickOK
            // and ClickCancel.
            object->random = std::make_shared<RandomIterator>(pluginFolder);
            object->iterator = object->random;
            return object->QueryInterface(iid, out);
        }
        if (clsid == RandomIterators::CLSID_linear) {
            auto object = ComObject<CoLinearIterator>::Create();
            object->iterator = std::make_shared<LinearIterator>();
            return object->QueryInterface(iid, out);
        }
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    return CLASS_E_CLASSNOTAVAILABLE;
}
