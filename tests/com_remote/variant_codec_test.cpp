/*
 * Checks the VARIANT wire codec by running values through it in memory. Encode writes a value with
 * WriteVariant, Decode reads it back with ReadVariant, and CheckRoundTrip joins the two, compares
 * both the value and its second encoding, and then tries shortened input. One in-memory table
 * plays marshaler and unmarshaler, so the encoding and decoding halves of a test must share it or
 * the handles mean nothing. The other tests take object references on their own, by-reference
 * values, values refused when writing, and byte lists refused when reading.
 */
#include "platform/com/remote/variant_codec.h"

#include <gtest/gtest.h>

#include <map>

#include "platform/com/safearray.h"
#include "tests/com_remote/remote_test_support.h"
#include "tests/platform/com_test_objects.h"

namespace {

using remotetest::SameValue;

// Stands in for both ends of a connection: objects become handles and
// handles become the same objects again, so identity survives the trip.
class CodecHandleTable : public Remote::ObjectMarshaler, public Remote::ObjectUnmarshaler {
  public:
    HRESULT MarshalObject(IUnknown* object, Remote::ObjectRef* ref) override {
        IUnknown* identity = nullptr;
        // COM requires a query for IUnknown to give the same pointer whichever interface it starts
        // from, so this pointer can serve as the key for the object.
        object->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity));
        // The reference is given back at once and the maps keep a bare pointer, so an object must
        // outlive the last UnmarshalObject call that names it. In return the table does not show
        // up in the reference counts the identity test checks.
        identity->Release();
        IUnknown* dispatch = nullptr;
        ref->dispatch =
            SUCCEEDED(object->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&dispatch)));
        if (dispatch) dispatch->Release();
        // The size is taken before the insertion, so handles run 1, 2, 3 and 0 is not given out;
        // the reader refuses handle 0. For an object already known emplace inserts nothing and
        // returns the old entry, which keeps its handle.
        auto [it, added] = m_handles.emplace(identity, m_handles.size() + 1);
        ref->tag = Remote::ObjectTag::kSenderObject;
        ref->handle = it->second;
        if (added) m_objects[it->second] = identity;
        return S_OK;
    }
    bool UnmarshalObject(const Remote::ObjectRef& ref, IUnknown** object,
                         std::string* why) override {
        auto it = m_objects.find(ref.handle);
        // The text matters: the hostile-input row for handle 42 looks for these words in the
        // reader's error.
        if (it == m_objects.end()) {
            *why = "unknown handle " + std::to_string(ref.handle);
            return false;
        }
        // QueryInterface adds the reference that the caller then owns through object. The dispatch
        // flag from the wire picks the interface, so a decoded VT_DISPATCH value gets a real
        // IDispatch pointer.
        return SUCCEEDED(it->second->QueryInterface(ref.dispatch ? IID_IDispatch : IID_IUnknown,
                                                    reinterpret_cast<void**>(object)));
    }

  private:
    std::map<IUnknown*, std::uint64_t> m_handles;
    std::map<std::uint64_t, IUnknown*> m_objects;
};

std::vector<std::uint8_t> Encode(const VARIANT& value, CodecHandleTable* table) {
    Remote::WireWriter writer;
    // The check is not fatal, so a failed write still returns whatever bytes were written and the
    // caller goes on to fail on them.
    EXPECT_EQ(Remote::WriteVariant(writer, value, table), S_OK);
    return writer.Data();
}

// Decodes `bytes` and checks that the whole input was used.
bool Decode(const std::vector<std::uint8_t>& bytes, VARIANT* out, CodecHandleTable* table,
            std::string* why = nullptr) {
    Remote::WireReader reader(bytes.data(), bytes.size());
    const bool ok = Remote::ReadVariant(reader, out, table);
    // The error is copied before the left-over check, which replaces it with its own reason when
    // the read itself succeeded.
    if (why) *why = reader.Error();
    if (ok && reader.Remaining() != 0) {
        // The read succeeded, so out may own a string, an array or an object reference. Clearing
        // it releases that and leaves VT_EMPTY, the state callers expect after a refusal.
        VariantClear(out);
        if (why) *why = "bytes left over";
        return false;
    }
    return ok;
}

// Every value arrives as it left, encodes to the same bytes again, and
// every cut of its bytes is refused without leaving a value behind.
void CheckRoundTrip(const VARIANT& value, CodecHandleTable* table) {
    const std::vector<std::uint8_t> bytes = Encode(value, table);
    Variant back;
    std::string why;
    // A fatal failure leaves only this helper, not the calling test, so a loop over rows goes on
    // with the next one.
    ASSERT_TRUE(Decode(bytes, &back, table, &why)) << why;
    EXPECT_TRUE(SameValue(value, back, &why)) << why;
    // Byte equality holds for objects too, because the shared table finds the known identity and
    // writes the same handle again.
    EXPECT_EQ(Encode(back, table), bytes);
    // The full length is left out: an encoding of 6 bytes is tried with 0 to 5 bytes, each of
    // which must fail.
    for (std::size_t cut = 0; cut < bytes.size(); ++cut) {
        std::vector<std::uint8_t> shorter(bytes.begin(), bytes.begin() + cut);
        // Left uninitialised on purpose of the check below: the reader itself has to set vt to
        // VT_EMPTY even when it fails on the first byte.
        VARIANT partial;
        EXPECT_FALSE(Decode(shorter, &partial, table)) << "cut at " << cut;
        EXPECT_EQ(partial.vt, VT_EMPTY) << "cut at " << cut;
    }
}

TEST(RemoteVariantCodec, EveryTypeRoundTrips) {
    CodecHandleTable table;
    for (const remotetest::NamedValue& row : remotetest::PlainValues()) {
        SCOPED_TRACE(row.name);
        Variant value;
        row.make(&value);
        CheckRoundTrip(value, &table);
    }
}

TEST(RemoteVariantCodec, ObjectsKeepTheirIdentity) {
    CodecHandleTable table;
    // Both objects live on the stack and start with one reference, which is the count that must be
    // back after each row.
    comtest::CountedObject dispatch, unknownOnly(false);
    struct Row {
        const char* name;
        std::function<void(Variant*)> make;
    } rows[] = {
        {"dispatch", [&](Variant* v) { *v = Variant(static_cast<IDispatch*>(&dispatch)); }},
        {"unknown without IDispatch",
         [&](Variant* v) { *v = Variant(static_cast<IUnknown*>(&unknownOnly)); }},
        {"null dispatch", [](Variant* v) { v->vt = VT_DISPATCH; }},
        {"dispatch array",
         [&](Variant* v) {
             v->vt = VT_ARRAY | VT_DISPATCH;
             // Lower bound 3 and two elements give the indexes 3 and 4. Only 4 is filled, so the
             // array carries a null object and a real one, and a bound other than 0.
             v->parray = SafeArrayCreateVector(VT_DISPATCH, 3, 2);
             const std::int32_t i = 4;
             SafeArrayPutElement(v->parray, &i, static_cast<IDispatch*>(&dispatch));
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        {
            Variant value;
            row.make(&value);
            CheckRoundTrip(value, &table);
        }
        // Read after the inner block has destroyed the value. A count of 1 means that the
        // references taken by the value, the decoded copy and the failed cuts were all given back;
        // a higher one is a leak and a lower one a release too many.
        EXPECT_EQ(dispatch.refs, 1);
        EXPECT_EQ(unknownOnly.refs, 1);
    }
}

// An object reference carries the type information its object answers
// (interface, library and version) when it has some, and nothing of it
// otherwise; a type is only ever read for an object offering IDispatch.
TEST(RemoteVariantCodec, ObjectReferencesCarryTheirTypeWhenTheyHaveOne) {
    Remote::RemoteTypeKey key;
    // The bytes run from 1 to 16 without a repeat, so a swapped field or a shifted read cannot
    // compare equal.
    key.iid = GUID{0x01020304u, 0x0506, 0x0708, {9, 10, 11, 12, 13, 14, 15, 16}};
    key.libid = GUID{0xA1A2A3A4u, 0xB1B2, 0xC1C2, {0xD1, 0xD2, 0xD3, 0xD4, 0xD5, 0xD6, 0xD7, 0xD8}};
    key.major = 3;
    key.minor = 0xFFFF;
    struct Row {
        const char* name;
        Remote::ObjectRef ref;
        // Whether the type should come back, which differs from ref.typed in the unknown-only row:
        // that one goes in typed and is read as untyped.
        bool typedAfter;
    } rows[] = {
        {"typed dispatch", {Remote::ObjectTag::kSenderObject, 7, true, true, key}, true},
        {"untyped dispatch", {Remote::ObjectTag::kSenderObject, 8, true, false, {}}, false},
        // A type given to an object without IDispatch is not written.
        {"unknown-only", {Remote::ObjectTag::kSenderObject, 9, false, true, key}, false},
        {"receiver's own object", {Remote::ObjectTag::kReceiverObject, 10, true, false, {}}, false},
        {"null", {}, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Remote::WireWriter writer;
        Remote::WriteObjectRef(writer, row.ref);
        const std::vector<std::uint8_t>& data = writer.Data();
        Remote::WireReader reader(data.data(), data.size());
        Remote::ObjectRef read;
        ASSERT_TRUE(Remote::ReadObjectRef(reader, &read)) << reader.Error();
        EXPECT_EQ(reader.Remaining(), 0u);
        EXPECT_EQ(read.tag, row.ref.tag);
        EXPECT_EQ(read.handle, row.ref.handle);
        EXPECT_EQ(read.dispatch, row.ref.dispatch);
        EXPECT_EQ(read.typed, row.typedAfter);
        if (row.typedAfter) {
            EXPECT_EQ(read.type.iid, key.iid);
            EXPECT_EQ(read.type.libid, key.libid);
            EXPECT_EQ(read.type.major, key.major);
            EXPECT_EQ(read.type.minor, key.minor);
        }
        // Every shorter prefix is refused, never read past.
        for (std::size_t cut = 0; cut < data.size(); ++cut) {
            // The buffer is the full one and only the stated length is shorter, so the reader's
            // own length check has to refuse the cut.
            Remote::WireReader shortReader(data.data(), cut);
            Remote::ObjectRef partial;
            EXPECT_FALSE(Remote::ReadObjectRef(shortReader, &partial)) << cut;
        }
    }
}

TEST(RemoteVariantCodec, ReferencesTravelAsTheValueTheyReferTo) {
    CodecHandleTable table;
    std::int32_t number = -77;
    Variant inner("inside");
    BSTR text = BstrFromUtf8("by reference");
    SAFEARRAY* cube = remotetest::MakeCube();
    struct Row {
        const char* name;
        // A plain VARIANT that owns nothing: it points at a local of the test, which has to stay
        // alive until the loop has encoded it.
        VARIANT reference;
        Variant expected;
    };
    // Builds a by-reference value through the untyped pointer of the union. The target must match
    // the type: a number for VT_I4, a BSTR variable for VT_BSTR, and for an array the address of
    // the SAFEARRAY pointer, not the pointer itself.
    auto reference = [](VARTYPE vt, void* target) {
        VARIANT v;
        VariantInit(&v);
        v.vt = VT_BYREF | vt;
        v.byref = target;
        return v;
    };
    Variant expectedCube;
    expectedCube.vt = VT_ARRAY | VT_I4;
    // A deep copy, since expectedCube frees its array when it is destroyed while cube is destroyed
    // separately at the end.
    SafeArrayCopy(cube, &expectedCube.parray);
    Row rows[] = {
        {"long", reference(VT_I4, &number), Variant(std::int32_t{-77})},
        {"variant", reference(VT_VARIANT, &inner), Variant("inside")},
        {"string", reference(VT_BSTR, &text), Variant("by reference")},
        {"array", reference(VT_ARRAY | VT_I4, &cube), expectedCube},
    };
    for (Row& row : rows) {
        SCOPED_TRACE(row.name);
        Variant back;
        std::string why;
        ASSERT_TRUE(Decode(Encode(row.reference, &table), &back, &table, &why)) << why;
        EXPECT_TRUE(SameValue(row.expected, back, &why)) << why;
    }
    SysFreeString(text);
    SafeArrayDestroy(cube);
}

TEST(RemoteVariantCodec, ValuesTheWireDoesNotCarryAreRefusedWhenWritten) {
    VARIANT nestedReference, decimal, plainVariant;
    VariantInit(&nestedReference);
    VariantInit(&decimal);
    VariantInit(&plainVariant);
    Variant inside(std::int32_t{1});
    VARIANT innerReference;
    VariantInit(&innerReference);
    innerReference.vt = VT_BYREF | VT_VARIANT;
    innerReference.pvarVal = &inside;
    // The chain is nestedReference to innerReference to inside. One step is accepted, as the
    // variant row of the previous test shows; the second step is what gets refused.
    nestedReference.vt = VT_BYREF | VT_VARIANT;
    nestedReference.pvarVal = &innerReference;
    // No payload is filled in for this or the next value, so the refusal has to come from the type
    // alone.
    decimal.vt = VT_DECIMAL;
    plainVariant.vt = VT_VARIANT;
    // Declared before objectValue so that the value, destroyed first, can still release it.
    comtest::CountedObject object;
    Variant objectValue(static_cast<IDispatch*>(&object));
    struct Row {
        const char* name;
        const VARIANT* value;
        Remote::ObjectMarshaler* marshaler;
        HRESULT expected;
    } rows[] = {
        {"reference to a reference", &nestedReference, nullptr, DISP_E_BADVARTYPE},
        {"decimal", &decimal, nullptr, DISP_E_BADVARTYPE},
        {"bare VT_VARIANT", &plainVariant, nullptr, DISP_E_BADVARTYPE},
        {"object without a marshaler", &objectValue, nullptr, E_NOTIMPL},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Remote::WireWriter writer;
        EXPECT_EQ(Remote::WriteVariant(writer, *row.value, row.marshaler), row.expected);
    }
}

// Hand-made hostile input: each is refused with a reason and nothing made.
TEST(RemoteVariantCodec, HostileInputIsRefused) {
    // Takes ints so that type constants, characters and values above 127 can stand in one list
    // without narrowing errors.
    auto bytes = [](std::initializer_list<int> list) {
        std::vector<std::uint8_t> out;
        for (int b : list) out.push_back(static_cast<std::uint8_t>(b));
        return out;
    };
    std::vector<std::uint8_t> deep;
    // Each layer is 13 bytes: type 0x200C, a presence byte, the dimension count in two bytes, then
    // element count and lower bound in four bytes each. One layer more than the limit is the
    // smallest input that must fail.
    for (unsigned i = 0; i < Remote::kMaxNesting + 1; ++i) {
        // A VARIANT vector of one element, lower bound 0, holding the next.
        for (int b : {0x0C, 0x20, 1, 1, 0, 1, 0, 0, 0, 0, 0, 0, 0})
            deep.push_back(static_cast<std::uint8_t>(b));
    }
    // The innermost value is a valid VT_EMPTY, so the depth is the only thing wrong with this
    // input.
    deep.push_back(0);
    deep.push_back(0);
    struct Row {
        const char* name;
        // Numbers are little-endian. In the overflow row each of three dimensions counts
        // 0x80000000 elements; the product, 2 to the power 93, wraps to 0 in 64 bits and would
        // then look small enough. In the upper-bound row two elements start at 0x7FFFFFFF, so the
        // second index no longer fits a signed 32-bit number.
        std::vector<std::uint8_t> input;
        const char* reason;  // a part of the reason given
    } rows[] = {
        {"unknown type", bytes({0x99, 0x00}), "unknown type"},
        {"decimal", bytes({VT_DECIMAL, 0}), "unknown type"},
        {"reference bit", bytes({0x03, 0x40, 1, 0, 0, 0}), "unknown type"},
        {"array of EMPTY", bytes({0x00, 0x20, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0}), "unknown type"},
        {"string longer than the message", bytes({8, 0, 10, 0, 0, 0, 'a', 0}), "needs 10 bytes"},
        {"string of 3 GB", bytes({8, 0, 0, 0, 0, 0xC0}), "a string of"},
        {"array of no dimensions", bytes({3, 0x20, 1, 0, 0}), "0 dimensions"},
        {"array of 33 dimensions", bytes({3, 0x20, 1, 33, 0}), "33 dimensions"},
        {"array bigger than the message",
         bytes({3, 0x20, 1, 1, 0, 0xFF, 0xFF, 0xFF, 0x0F, 0, 0, 0, 0}), "elements in a message"},
        {"dimension product overflowing",
         bytes({0x11, 0x20, 1, 3, 0, 0, 0, 0, 0x80, 0,    0, 0, 0, 0, 0,
                0,    0x80, 0, 0, 0, 0, 0, 0, 0,    0x80, 0, 0, 0, 0}),
         "elements in a message"},
        {"upper bound past the last index",
         bytes({0x11, 0x20, 1, 1, 0, 2, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0x7F, 1, 2}), "largest index"},
        {"presence byte 2", bytes({3, 0x20, 2}), "presence byte"},
        {"nesting too deep", deep, "nested deeper"},
        {"object tag 3", bytes({9, 0, 3}), "tagged 3"},
        {"object handle 0", bytes({9, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 1}), "handle 0"},
        {"unknown handle", bytes({9, 0, 1, 42, 0, 0, 0, 0, 0, 0, 0, 1, 0}), "unknown handle 42"},
        {"dispatch naming an unknown-only object", bytes({9, 0, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0}),
         "without IDispatch"},
        {"type byte 2", bytes({9, 0, 1, 1, 0, 0, 0, 0, 0, 0, 0, 1, 2}), "type byte 2"},
        {"a type on an object without IDispatch", bytes({13, 0, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 1}),
         "type byte 1"},
        {"type cut short", bytes({9, 0, 1, 1, 0, 0, 0, 0, 0, 0, 0, 1, 1, 7, 7, 7}),
         "needs 16 bytes"},
        {"no type byte", bytes({9, 0, 1, 1, 0, 0, 0, 0, 0, 0, 0, 1}), "needs 1 bytes"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A fresh table knows no handle. Rows that use handle 1 but expect another reason
        // therefore also show that the codec refuses them before it asks the table, which would
        // answer with an unknown handle.
        CodecHandleTable table;
        VARIANT out;
        std::string why;
        EXPECT_FALSE(Decode(row.input, &out, &table, &why));
        EXPECT_EQ(out.vt, VT_EMPTY);
        // Matching the reason keeps a row from passing because some other check happened to refuse
        // it first.
        EXPECT_NE(why.find(row.reason), std::string::npos) << why;
    }
}

}  // namespace
