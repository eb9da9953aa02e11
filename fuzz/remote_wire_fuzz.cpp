// The cross-process automation decoder: the input is the bytes of a value
// as a peer sends them. Hostile bytes must be refused with a reason and
// nothing made; a value that reads must write back to bytes that read to
// the same bytes again (write-read-write is a fixed point), and must use no
// object handle but the three the fake connection exports.

#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "platform/com/remote/variant_codec.h"

namespace {

// Three objects of the peer, handles 1 to 3; any other handle is unknown.
class RemoteFuzzObject : public IDispatch {
  public:
    HRESULT QueryInterface(const IID& riid, void** ppv) override {
        if (riid != IID_IUnknown && riid != IID_IDispatch) return E_NOINTERFACE;
        *ppv = static_cast<IDispatch*>(this);
        ++refs;
        return S_OK;
    }
    unsigned long AddRef() override { return ++refs; }
    unsigned long Release() override { return --refs; }
    HRESULT GetTypeInfoCount(unsigned int*) override { return E_NOTIMPL; }
    HRESULT GetTypeInfo(unsigned int, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT GetIDsOfNames(const IID&, LPOLESTR*, unsigned int, LCID, DISPID*) override {
        return E_NOTIMPL;
    }
    HRESULT Invoke(DISPID, const IID&, LCID, std::uint16_t, DISPPARAMS*, VARIANT*, EXCEPINFO*,
                   unsigned int*) override {
        return E_NOTIMPL;
    }
    unsigned long refs = 0;
};

class RemoteFuzzTable : public Remote::ObjectMarshaler, public Remote::ObjectUnmarshaler {
  public:
    RemoteFuzzObject objects[3];
    HRESULT MarshalObject(IUnknown* object, Remote::ObjectRef* ref) override {
        for (std::uint64_t i = 0; i < 3; ++i) {
            if (object == static_cast<IDispatch*>(&objects[i])) {
                *ref = {Remote::ObjectTag::kSenderObject, i + 1, true, false, {}};
                return S_OK;
            }
        }
        fuzz::Fault("a decoded value holds an object the table never gave");
        return E_FAIL;
    }
    bool UnmarshalObject(const Remote::ObjectRef& ref, IUnknown** object,
                         std::string* why) override {
        if (ref.handle < 1 || ref.handle > 3) {
            *why = "unknown handle";
            return false;
        }
        objects[ref.handle - 1].AddRef();
        *object = static_cast<IDispatch*>(&objects[ref.handle - 1]);
        return true;
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    RemoteFuzzTable table;
    {
        Remote::WireReader reader(data, size);
        Variant value;
        VARIANT read;
        if (!Remote::ReadVariant(reader, &read, &table)) {
            if (reader.Error().empty()) fuzz::Fault("a refused value without a reason");
            if (read.vt != VT_EMPTY) fuzz::Fault("a refused value left a value behind");
        } else {
            value.Attach(&read);
            Remote::WireWriter first;
            if (FAILED(Remote::WriteVariant(first, value, &table)))
                fuzz::Fault("a value that was read cannot be written");
            Remote::WireReader again(first.Data().data(), first.Size());
            Variant second;
            VARIANT secondRead;
            if (!Remote::ReadVariant(again, &secondRead, &table) || again.Remaining() != 0)
                fuzz::Fault("a written value does not read back: " + again.Error());
            second.Attach(&secondRead);
            Remote::WireWriter secondBytes;
            Remote::WriteVariant(secondBytes, second, &table);
            if (secondBytes.Data() != first.Data())
                fuzz::Fault("write-read-write is not a fixed point");
        }
    }
    for (const RemoteFuzzObject& object : table.objects)
        if (object.refs != 0) fuzz::Fault("a decoded object's reference leaked");
    return 0;
}
