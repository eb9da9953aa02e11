/*
 * Turns automation values into message bytes and back. Writing starts in WriteVariant:
 * CodecWriteTyped emits the type without its reference flag, CodecWriteValue picks the array,
 * object, string or scalar form, and VARIANT elements of an array go back through CodecWriteTyped
 * one level deeper. ReadVariant and CodecReadArray mirror that path, so a change to the field
 * order on one side must be made on the other. Writers report an HRESULT and may leave partial
 * bytes behind, while readers return false with the reason kept in the WireReader. Objects pass
 * through the caller's marshaler or unmarshaler, which alone gives handles a meaning.
 */
#include "platform/com/remote/variant_codec.h"

#include <bit>
#include <cstring>

#include "platform/com/safearray.h"

static_assert(std::endian::native == std::endian::little,
              "the value codec copies a scalar's leading bytes of the VARIANT union");

namespace Remote {

namespace {

// The element types an array may have on the wire.
bool CodecArrayElementType(VARTYPE vt) {
    // EMPTY and NULL are ruled out by name because such elements would carry no bytes, and the
    // message length could then not bound their count.
    return vt != VT_EMPTY && vt != VT_NULL && safearray_detail::SafeArrayElementSize(vt) != 0;
}

// Fewest wire bytes of one element of type vt.
std::uint64_t CodecMinElementBytes(VARTYPE vt) {
    // These are lower bounds for CanHold, so a figure set too high would refuse valid messages. A
    // null string is just its 4-byte length, an EMPTY value just its 2-byte type and a null object
    // just its tag, so ten null strings fill exactly 40 bytes.
    switch (vt) {
        case VT_BSTR:
            return 4;
        case VT_VARIANT:
            return 2;
        case VT_DISPATCH:
        case VT_UNKNOWN:
            return 1;
        default:
            return VariantScalarSize(vt);
    }
}

// `size` may be at most 8, the width of `bits`. A 2-byte 0x0102 lands in the low half of `bits`
// and leaves as 02 01.
void CodecWriteScalar(WireWriter& writer, const void* value, std::size_t size) {
    std::uint64_t bits = 0;
    std::memcpy(&bits, value, size);
    for (std::size_t i = 0; i < size; ++i) writer.U8(static_cast<std::uint8_t>(bits >> (8 * i)));
}

// The bytes are folded in from the last to the first, so 02 01 becomes 0x0102 again. `size` is
// bound by the 8-byte buffer, and `value` is untouched when the message is too short.
bool CodecReadScalar(WireReader& reader, void* value, std::size_t size) {
    std::uint8_t bytes[8];
    if (!reader.Bytes(bytes, size)) return false;
    std::uint64_t bits = 0;
    for (std::size_t i = size; i-- > 0;) bits = (bits << 8) | bytes[i];
    std::memcpy(value, &bits, size);
    return true;
}

// A null object keeps the default reference, whose tag is kNull, so it can be written even without
// a marshaler. The marshaler runs before any byte of the reference is written.
HRESULT CodecWriteObject(WireWriter& writer, IUnknown* object, ObjectMarshaler* marshaler) {
    ObjectRef ref;
    if (object != nullptr) {
        if (marshaler == nullptr) return E_NOTIMPL;
        const HRESULT hr = marshaler->MarshalObject(object, &ref);
        if (FAILED(hr)) return hr;
    }
    WriteObjectRef(writer, ref);
    return S_OK;
}

// On success the caller owns the reference in *out, which is null for a null tag.
bool CodecReadObject(WireReader& reader, VARTYPE type, IUnknown** out,
                     ObjectUnmarshaler* unmarshaler) {
    ObjectRef ref;
    if (!ReadObjectRef(reader, &ref)) return false;
    if (ref.tag == ObjectTag::kNull) {
        *out = nullptr;
        return true;
    }
    // Checked before unmarshaling, so that a refusal here leaves no reference to give back. The
    // opposite mix is fine: an UNKNOWN value may name an object that offers IDispatch.
    if (type == VT_DISPATCH && !ref.dispatch)
        return reader.Fail("an IDispatch value naming an object without IDispatch");
    if (unmarshaler == nullptr) return reader.Fail("an object where none may travel");
    std::string why;
    if (!unmarshaler->UnmarshalObject(ref, out, &why)) return reader.Fail(why);
    return true;
}

HRESULT CodecWriteTyped(WireWriter& writer, const VARIANT& value, ObjectMarshaler* marshaler,
                        unsigned depth);

HRESULT CodecWriteArray(WireWriter& writer, VARTYPE elementType, SAFEARRAY* array,
                        ObjectMarshaler* marshaler, unsigned depth) {
    if (array == nullptr) {
        writer.U8(0);
        return S_OK;
    }
    VARTYPE stored = VT_EMPTY;
    // The element size and the pointer casts below depend on the element type, so the type
    // recorded in the array must agree with the one the VARIANT claims.
    if (FAILED(SafeArrayGetVartype(array, &stored)) || stored != elementType)
        return DISP_E_BADVARTYPE;
    const unsigned dims = SafeArrayGetDim(array);
    if (dims == 0 || dims > kMaxArrayDims) return DISP_E_BADVARTYPE;
    writer.U8(1);
    writer.U16(static_cast<std::uint16_t>(dims));
    std::uint64_t total = 1;
    // rgsabound holds the rightmost dimension first.
    for (unsigned d = 0; d < dims; ++d) {
        // The wire wants the leftmost dimension first, so d = 0 reads the last bound. For a 3 by 4
        // array that sends 3, then 4, and `total` ends at 12; one empty dimension makes it 0 and
        // no element follows.
        const SAFEARRAYBOUND& bound = array->rgsabound[dims - 1 - d];
        writer.U32(bound.cElements);
        writer.I32(bound.lLbound);
        total *= bound.cElements;
    }
    const auto* data = static_cast<const std::uint8_t*>(array->pvData);
    const std::size_t each = array->cbElements;
    // A nonzero scalar size means the elements hold no pointers, so their memory can be copied as
    // it lies. Strings, values and objects need the loop below.
    if (VariantScalarSize(elementType) != 0) {
        // Numbers lie in storage order already in their wire form (this
        // host is little-endian): one block.
        if (total != 0) writer.Bytes(data, static_cast<std::size_t>(total) * each);
        return S_OK;
    }
    for (std::uint64_t i = 0; i < total; ++i) {
        const std::uint8_t* element = data + i * each;
        switch (elementType) {
            case VT_BSTR:
                writer.String(*reinterpret_cast<const BSTR*>(element));
                break;
            // Each element is a whole value with its own type. The added level is what stops an
            // array that contains itself through a VARIANT from recursing without end.
            case VT_VARIANT: {
                const HRESULT hr = CodecWriteTyped(
                    writer, *reinterpret_cast<const VARIANT*>(element), marshaler, depth + 1);
                if (FAILED(hr)) return hr;
                break;
            }
            case VT_DISPATCH:
            case VT_UNKNOWN: {
                const HRESULT hr = CodecWriteObject(
                    writer, *reinterpret_cast<IUnknown* const*>(element), marshaler);
                if (FAILED(hr)) return hr;
                break;
            }
            default:
                CodecWriteScalar(writer, element, each);
                break;
        }
    }
    return S_OK;
}

// *out is set only when the whole array has been read. `depth` is the level of the value holding
// the array, so its VARIANT elements are read one level deeper.
bool CodecReadArray(WireReader& reader, VARTYPE elementType, SAFEARRAY** out,
                    ObjectUnmarshaler* unmarshaler, unsigned depth) {
    std::uint8_t present;
    if (!reader.U8(&present)) return false;
    if (present == 0) {
        *out = nullptr;
        return true;
    }
    if (present != 1) return reader.Fail("an array presence byte of " + std::to_string(present));
    std::uint16_t dims;
    if (!reader.U16(&dims)) return false;
    // `bounds` has kMaxArrayDims slots, so the count must be checked before the loop fills them.
    if (dims == 0 || dims > kMaxArrayDims)
        return reader.Fail("an array of " + std::to_string(dims) + " dimensions");
    SAFEARRAYBOUND bounds[kMaxArrayDims];
    std::uint64_t total = 1;
    for (unsigned d = 0; d < dims; ++d) {
        // The bounds arrive leftmost first, the order SafeArrayCreate takes, so nothing is
        // reversed here as it is when writing.
        if (!reader.U32(&bounds[d].cElements) || !reader.I32(&bounds[d].lLbound)) return false;
        // The highest index is the lower bound plus the count minus 1, worked out in 64 bits so
        // that it cannot wrap. A lower bound of 1 with 2147483647 elements just fits; a lower
        // bound of 2 with the same count is refused.
        if (static_cast<std::int64_t>(bounds[d].lLbound) + bounds[d].cElements >
            static_cast<std::int64_t>(INT32_MAX) + 1)
            return reader.Fail("an array dimension past the largest index");
        // Saturated, so that the product cannot wrap; a later empty
        // dimension still makes it 0.
        constexpr std::uint64_t kCodecCountCap = std::uint64_t{1} << 40;
        const std::uint64_t count = bounds[d].cElements;
        // With a total of 2^20 and a count of 2^21 the quotient is 2^19, so the total becomes the
        // cap of 2^40 instead of 2^41. The cap is far beyond what a frame with a 32-bit length can
        // carry. A count of 0 skips the division.
        total = (count != 0 && total > kCodecCountCap / count) ? kCodecCountCap : total * count;
    }
    // Every element takes at least one byte, so a total beyond what remains
    // is refused before anything is allocated for it.
    if (!reader.CanHold(total, CodecMinElementBytes(elementType)))
        return reader.Fail("an array of " + std::to_string(total) + " elements in a message of " +
                           std::to_string(reader.Remaining()) + " bytes left");
    // From here on the array belongs to this function, so a failed element must clear `ok` and
    // reach the SafeArrayDestroy below instead of returning at once.
    SAFEARRAY* array = SafeArrayCreate(elementType, dims, bounds);
    if (array == nullptr) return reader.Fail("no memory for an array");
    auto* data = static_cast<std::uint8_t*>(array->pvData);
    const std::size_t each = array->cbElements;
    bool ok = true;
    if (VariantScalarSize(elementType) != 0) {
        if (total != 0) ok = reader.Bytes(data, static_cast<std::size_t>(total) * each);
        // The block above has filled every element, so the loop must find nothing left to do.
        total = 0;
    }
    for (std::uint64_t i = 0; ok && i < total; ++i) {
        std::uint8_t* element = data + i * each;
        switch (elementType) {
            case VT_BSTR:
                ok = reader.String(reinterpret_cast<BSTR*>(element));
                break;
            case VT_VARIANT:
                // ReadVariant leaves the element EMPTY when it fails, so the array can still be
                // destroyed element by element.
                ok = ReadVariant(reader, reinterpret_cast<VARIANT*>(element), unmarshaler,
                                 depth + 1);
                break;
            case VT_DISPATCH:
            case VT_UNKNOWN:
                ok = CodecReadObject(reader, elementType, reinterpret_cast<IUnknown**>(element),
                                     unmarshaler);
                break;
            default:
                ok = CodecReadScalar(reader, element, each);
                break;
        }
    }
    if (!ok) {
        // Also frees the strings, values and object references that were read before the failure.
        SafeArrayDestroy(array);
        return false;
    }
    *out = array;
    return true;
}

}  // namespace

// A null reference is one byte. Any other is 11 bytes (tag, 8-byte handle, two flag bytes), and a
// typed one adds two GUIDs and two 16-bit version numbers, 47 in all.
void WriteObjectRef(WireWriter& writer, const ObjectRef& ref) {
    writer.U8(static_cast<std::uint8_t>(ref.tag));
    if (ref.tag == ObjectTag::kNull) return;
    writer.U64(ref.handle);
    writer.U8(ref.dispatch ? 1 : 0);
    // Type information is sent only along with IDispatch, because ReadObjectRef refuses the type
    // flag on an object without it.
    const bool typed = ref.typed && ref.dispatch;
    writer.U8(typed ? 1 : 0);
    if (!typed) return;
    writer.Guid(ref.type.iid);
    writer.Guid(ref.type.libid);
    writer.U16(ref.type.major);
    writer.U16(ref.type.minor);
}

// Fields are gathered in a local copy, so *ref keeps its old content when this returns false.
bool ReadObjectRef(WireReader& reader, ObjectRef* ref) {
    std::uint8_t tag;
    if (!reader.U8(&tag)) return false;
    // The byte must be checked before it is cast to the enum. The test relies on kReceiverObject
    // being the highest tag, so a tag added after it needs this bound moved.
    if (tag > static_cast<std::uint8_t>(ObjectTag::kReceiverObject))
        return reader.Fail("an object reference tagged " + std::to_string(tag));
    ObjectRef read;
    read.tag = static_cast<ObjectTag>(tag);
    if (read.tag != ObjectTag::kNull) {
        std::uint8_t dispatch;
        if (!reader.U64(&read.handle) || !reader.U8(&dispatch)) return false;
        if (dispatch > 1)
            return reader.Fail("an object reference's kind byte " + std::to_string(dispatch));
        // Handle 0 never names an object on the wire; a null object has its own tag.
        if (read.handle == 0) return reader.Fail("an object reference with handle 0");
        read.dispatch = dispatch == 1;
        std::uint8_t typed;
        if (!reader.U8(&typed)) return false;
        if (typed > 1 || (typed == 1 && !read.dispatch))
            return reader.Fail("an object reference's type byte " + std::to_string(typed));
        read.typed = typed == 1;
        if (read.typed && !(reader.Guid(&read.type.iid) && reader.Guid(&read.type.libid) &&
                            reader.U16(&read.type.major) && reader.U16(&read.type.minor)))
            return false;
    }
    *ref = read;
    return true;
}

namespace {

// The caller has already written the type. `vt` still carries VT_BYREF here, which decides whether
// the data is read from the VARIANT itself or through its pointer.
HRESULT CodecWriteValue(WireWriter& writer, VARTYPE vt, const VARIANT& value,
                        ObjectMarshaler* marshaler, unsigned depth) {
    if (depth >= kMaxNesting) return DISP_E_BADVARTYPE;
    const bool byRef = (vt & VT_BYREF) != 0;
    const VARTYPE type = vt & static_cast<VARTYPE>(~VT_BYREF);
    // Every by-reference case below dereferences this pointer, so it is tested once for all of
    // them.
    if (byRef && value.byref == nullptr) return E_POINTER;
    // A VARIANT reference is unwrapped by CodecWriteTyped before it gets here.
    if (type == VT_VARIANT) return DISP_E_BADVARTYPE;
    if (type & VT_ARRAY) {
        const VARTYPE element = type & VT_TYPEMASK;
        // Only the ARRAY flag may accompany the element type; any other flag left after VT_BYREF
        // was removed is refused.
        if ((type & ~(VT_ARRAY | VT_TYPEMASK)) != 0 || !CodecArrayElementType(element))
            return DISP_E_BADVARTYPE;
        return CodecWriteArray(writer, element, byRef ? *value.pparray : value.parray, marshaler,
                               depth);
    }
    switch (type) {
        case VT_EMPTY:
        case VT_NULL:
            return byRef ? DISP_E_BADVARTYPE : S_OK;
        case VT_BSTR:
            writer.String(byRef ? *value.pbstrVal : value.bstrVal);
            return S_OK;
        case VT_DISPATCH:
        case VT_UNKNOWN:
            // DISPATCH and UNKNOWN share this line because both pointers occupy the same place in
            // the union and IDispatch derives from IUnknown.
            return CodecWriteObject(writer, byRef ? *value.ppunkVal : value.punkVal, marshaler);
        default:
            break;
    }
    const std::size_t size = VariantScalarSize(type);
    // A type with no scalar size has no wire form. Its type number is already in the writer by
    // now, which is one way a refused value leaves partial bytes.
    if (size == 0) return DISP_E_BADVARTYPE;
    CodecWriteScalar(writer, byRef ? value.byref : static_cast<const void*>(&value.llVal), size);
    return S_OK;
}

// The type (references dropped: the value referred to travels), then the
// value.
HRESULT CodecWriteTyped(WireWriter& writer, const VARIANT& value, ObjectMarshaler* marshaler,
                        unsigned depth) {
    if (depth >= kMaxNesting) return DISP_E_BADVARTYPE;
    const VARTYPE type = value.vt & static_cast<VARTYPE>(~VT_BYREF);
    // A VARIANT reference is replaced by the value it points to, at the cost of one nesting level.
    // One pointing to a VT_I4 of 7 travels as 03 00 07 00 00 00. An inner value that is itself a
    // reference is refused, so there is one step of indirection at most.
    if (type == VT_VARIANT) {
        if ((value.vt & VT_BYREF) == 0 || value.pvarVal == nullptr) return DISP_E_BADVARTYPE;
        const VARIANT& inner = *value.pvarVal;
        if (inner.vt & VT_BYREF) return DISP_E_BADVARTYPE;
        return CodecWriteTyped(writer, inner, marshaler, depth + 1);
    }
    writer.U16(type);
    // The full value.vt is passed on, not the stripped type just written, since CodecWriteValue
    // needs the flag to find the data.
    return CodecWriteValue(writer, value.vt, value, marshaler, depth);
}

}  // namespace

HRESULT WriteVariant(WireWriter& writer, const VARIANT& value, ObjectMarshaler* marshaler) {
    return CodecWriteTyped(writer, value, marshaler, 0);
}

// The value is built in a local and copied to *out only once complete. Each helper cleans up after
// its own failure, so the early returns have nothing to free and *out stays EMPTY.
bool ReadVariant(WireReader& reader, VARIANT* out, ObjectUnmarshaler* unmarshaler, unsigned depth) {
    VariantInit(out);
    if (depth >= kMaxNesting)
        return reader.Fail("values nested deeper than " + std::to_string(kMaxNesting));
    VARTYPE vt;
    if (!reader.U16(&vt)) return false;
    VARIANT value;
    VariantInit(&value);
    if (vt & VT_ARRAY) {
        const VARTYPE element = vt & VT_TYPEMASK;
        // This also refuses a reference to an array, since VT_BYREF is outside the mask.
        if ((vt & ~(VT_ARRAY | VT_TYPEMASK)) != 0 || !CodecArrayElementType(element))
            return reader.Fail("a value of unknown type " + std::to_string(vt));
        if (!CodecReadArray(reader, element, &value.parray, unmarshaler, depth)) return false;
        value.vt = vt;
        *out = value;
        return true;
    }
    switch (vt) {
        case VT_EMPTY:
        case VT_NULL:
            break;
        case VT_BSTR:
            if (!reader.String(&value.bstrVal)) return false;
            break;
        case VT_DISPATCH:
        case VT_UNKNOWN:
            if (!CodecReadObject(reader, vt, &value.punkVal, unmarshaler)) return false;
            break;
        default: {
            const std::size_t size = VariantScalarSize(vt);
            if (size == 0) return reader.Fail("a value of unknown type " + std::to_string(vt));
            if (!CodecReadScalar(reader, &value.llVal, size)) return false;
            break;
        }
    }
    // Set last, so `value` never claims a type whose data has not been read.
    value.vt = vt;
    *out = value;
    return true;
}

}  // namespace Remote
