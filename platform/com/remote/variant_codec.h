#pragma once
// The byte form of automation values (VARIANT) between processes.
//
// A value is its 16-bit type, then:
//  - EMPTY, NULL: nothing;
//  - the numbers, CY, DATE, ERROR, BOOL: their bytes, little-endian;
//  - BSTR: a string (wire.h);
//  - DISPATCH, UNKNOWN: an object reference (below);
//  - VT_ARRAY | t: a presence byte (0 for a null array), the dimension
//    count (16 bits, 1..kMaxArrayDims), for each dimension from the
//    leftmost its element count (32 bits) and lower bound (32 bits signed),
//    then every element in storage order (the leftmost index varying
//    fastest), each in the form of its element type; elements of a VARIANT
//    array are whole values.
// A value behind a reference (VT_BYREF) travels as the value it refers to:
// the call's argument form (remote_call.h) says which slots are references.
// Values nest (a VARIANT in an array in a VARIANT ...) at most kMaxNesting
// deep. Any other type (DECIMAL, a reference inside a value, unknown bits)
// is refused: DISP_E_BADVARTYPE when writing, a failed read when reading.
//
// An object reference is a tag byte and, unless the tag is kNull, the
// 64-bit handle and a byte saying whether the object offers IDispatch. The
// tag says whose handle it is: kSenderObject for an object the sender
// exports (the receiver makes or finds its proxy), kReceiverObject for a
// proxy the sender holds of the receiver's own object (the receiver finds
// its original object). The codec itself knows no handles: the connection
// supplies an ObjectMarshaler and an ObjectUnmarshaler.

#include <cstdint>

#include "platform/com/remote/wire.h"
#include "platform/com/variant.h"

namespace Remote {

enum class ObjectTag : std::uint8_t {
    kNull = 0,
    kSenderObject = 1,
    kReceiverObject = 2,
};

// The type information an object offering IDispatch answers: its
// interface and the registered library (id and version) describing it.
// The library is the contract of every object it describes alike, so a
// member name means the same id on all of them.
struct RemoteTypeKey {
    IID iid{};
    GUID libid{};
    std::uint16_t major = 0;
    std::uint16_t minor = 0;
};

struct ObjectRef {
    ObjectTag tag = ObjectTag::kNull;
    std::uint64_t handle = 0;
    bool dispatch = false;
    // Sent with the sender's own objects that answer type information.
    bool typed = false;
    RemoteTypeKey type;
};

// Turns a local object pointer into a reference for the peer. A pointer
// given here is counted as one reference the peer will hold (its release
// comes back later).
class ObjectMarshaler {
  public:
    virtual HRESULT MarshalObject(IUnknown* object, ObjectRef* ref) = 0;

  protected:
    ~ObjectMarshaler() = default;
};

// Turns a reference the peer sent into a local pointer with one reference
// added for the caller (an IDispatch* when ref.dispatch). A handle that
// names nothing is refused (false with the reason).
class ObjectUnmarshaler {
  public:
    virtual bool UnmarshalObject(const ObjectRef& ref, IUnknown** object, std::string* why) = 0;

  protected:
    ~ObjectUnmarshaler() = default;
};

void WriteObjectRef(WireWriter& writer, const ObjectRef& ref);
bool ReadObjectRef(WireReader& reader, ObjectRef* ref);

// Writes `value` (a reference is written as the value it refers to). A
// type the form does not carry gives DISP_E_BADVARTYPE and `writer` may hold
// a partial value (the caller drops the message). Objects go through
// `marshaler`; without one an object is refused (E_NOTIMPL).
HRESULT WriteVariant(WireWriter& writer, const VARIANT& value, ObjectMarshaler* marshaler);

// Reads a value into *out (taken as uninitialised; left EMPTY on failure,
// with nothing leaked). Objects go through `unmarshaler`; without one an
// object reference is refused. `depth` counts the values this one is
// nested in.
bool ReadVariant(WireReader& reader, VARIANT* out, ObjectUnmarshaler* unmarshaler,
                 unsigned depth = 0);

}  // namespace Remote
