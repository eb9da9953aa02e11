/*
 * Reads and writes the body of a label, a run of items that each consist of a 16-bit length, a
 * 16-bit code word and a payload, with numbers stored low byte first. The length counts the code
 * word and payload but not itself. Reading goes through ItemRef::At, which checks an item against
 * the end of the body before its payload is turned into a stream; writing gathers a payload first
 * and appends it as one item. Curves are one kind of payload, and their stream and direct writers
 * must keep to the same layout.
 */
#include "data/label_body.h"

#include <array>
#include <cassert>
#include <cmath>
#include <cstring>
#include <istream>
#include <new>
#include <ostream>
#include <stdexcept>

#include "base/stream_read.h"
#include "platform/exceptions.h"

namespace {

// The bytes 34 12 (hex) give 0x1234 on any machine, since the value is built by shifts and not by
// copying memory.
std::uint16_t BodyU16(const std::uint8_t* p) {
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

void StoreU16(std::uint8_t* p, std::uint16_t v) {
    p[0] = static_cast<std::uint8_t>(v & 0xFF);
    p[1] = static_cast<std::uint8_t>(v >> 8);
}

// The bytes are widened to unsigned before the shift; as a plain int, a top byte of 0x80 or more
// would be shifted into the sign bit.
std::uint32_t BodyU32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

void StoreU32(std::uint8_t* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// The bits are copied with memcpy because reading an integer through a float pointer breaks the
// aliasing rules. The float must be 32 bits wide.
float LoadFloat(const std::uint8_t* p) {
    const std::uint32_t bits = BodyU32(p);
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

void StoreFloat(std::uint8_t* p, float value) {
    std::uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    StoreU32(p, bits);
}

std::string DescribeItem(std::size_t offset, const std::string& problem) {
    return "label body item at offset " + std::to_string(offset) + ": " + problem;
}

}  // namespace

// ---- ItemRef / BodyWalker ----

ItemRef ItemRef::At(std::span<const std::uint8_t> body, std::size_t offset,
                    const std::string& where) {
    // Comes first because the subtraction below is unsigned and would wrap for an offset beyond
    // the end. An offset equal to the size passes here and fails the next test with 0 bytes left.
    if (offset > body.size())
        ThrowBadIndex(where, DescribeItem(offset, "lies beyond the body of " +
                                                      std::to_string(body.size()) + " bytes"));
    const std::size_t remaining = body.size() - offset;
    if (remaining < kItemHeaderSize)
        ThrowBadIndex(where, DescribeItem(offset, "only " + std::to_string(remaining) +
                                                      " bytes left for a 4-byte item head"));
    const auto length = static_cast<std::int16_t>(BodyU16(body.data() + offset));
    // The length is read as signed, so FF FF is -1 and is refused here, before the conversion to
    // an unsigned size below could turn it into a huge number.
    if (length < 2)
        ThrowBadIndex(where, DescribeItem(offset, "length " + std::to_string(length) +
                                                      " is below the 2 bytes of its code word"));
    // The two bytes of the length word are not part of the length: a length of 10 needs 12 bytes.
    if (static_cast<std::size_t>(length) + 2 > remaining)
        ThrowBadIndex(where, DescribeItem(offset, "length " + std::to_string(length) +
                                                      " runs past the end of the body (" +
                                                      std::to_string(remaining) + " bytes left)"));
    ItemRef item;
    // The item points into the body and owns nothing, so it is valid only while the body exists
    // and its bytes are not moved, for instance by an append.
    item.m_item = body.data() + offset;
    item.m_remaining = static_cast<int>(remaining);
    item.m_offset = offset;
    return item;
}

// Reads through m_item without a test, as CodeWord() does, so the item must have come from At().
// Payload() alone accepts an item without data and returns an empty span.
int ItemRef::Length() const { return static_cast<std::int16_t>(BodyU16(m_item)); }

std::uint16_t ItemRef::CodeWord() const { return BodyU16(m_item + 2); }

std::span<const std::uint8_t> ItemRef::Payload() const {
    if (m_item == nullptr) return {};
    return {m_item + kItemHeaderSize, static_cast<std::size_t>(Length()) - 2};
}

BodyWalker::BodyWalker(std::span<const std::uint8_t> body, std::string where)
    : m_body(body), m_where(std::move(where)) {}

// Returns false only when the offset has reached the end. One to three leftover bytes make At()
// throw, and then neither `item` nor the offset has changed.
bool BodyWalker::Next(ItemRef& item) {
    if (m_offset >= m_body.size()) return false;
    item = ItemRef::At(m_body, m_offset, m_where);
    m_offset += item.Size();
    return true;
}

// Looks at the flag in the code words and not at the payloads, so an item counts even if its curve
// data cannot be read.
bool AnyItemHoldsCurve(std::span<const std::uint8_t> body) {
    bool curve = false;
    try {
        ForEachItem(body, [&](const ItemRef& item) {
            if (item.CodeWord() & ItemFlags::kCurvePresent) curve = true;
        });
    } catch (const std::exception&) {
        // A damaged item ends the walk; what came before it counts.
    }
    return curve;
}

// ---- Streams ----

namespace {

// Takes the size explicitly, so zero bytes inside the payload are kept. The stream works on this
// copy and does not depend on the body afterwards.
std::string PayloadString(std::span<const std::uint8_t> payload) {
    return std::string(reinterpret_cast<const char*>(payload.data()), payload.size());
}

}  // namespace

ItemDataStreamIn::ItemDataStreamIn(const ItemRef& item) : ItemDataStreamIn(item.Payload()) {}

ItemDataStreamIn::ItemDataStreamIn(std::span<const std::uint8_t> payload)
    : std::istringstream(PayloadString(payload), std::ios::in | std::ios::binary) {}

ItemDataStreamOut::ItemDataStreamOut() : std::ostringstream(std::ios::out | std::ios::binary) {}

// ---- Appending ----

void AppendItem(LabelBody& body, const void* payload, std::size_t length, std::uint16_t codeWord) {
    assert((payload != nullptr || length == 0) && "AppendItem: payload bytes missing");
    // The stored length is payload plus 2 and is read back as a signed 16-bit number, so a payload
    // above 32765 bytes could not be read again.
    if (length > kMaxItemPayload)
        ThrowBadIndex({}, "label body item code " + std::to_string(codeWord & 0xFF) +
                              ": a payload of " + std::to_string(length) + " bytes exceeds the " +
                              std::to_string(kMaxItemPayload) + " bytes an item can hold");
    // Keeps offsets and remaining sizes within an int, the type in which ItemRef holds the bytes
    // left.
    if (body.size() + length + kItemHeaderSize > static_cast<std::size_t>(INT32_MAX))
        throw CMemoryException();
    const std::size_t start = body.size();
    try {
        // Reserving first means a failure leaves the body as it was. It can also move the bytes,
        // so `payload` must not point into the same body.
        body.reserve(start + length + kItemHeaderSize);
    } catch (const std::bad_alloc&) {
        throw CMemoryException();
    } catch (const std::length_error&) {
        throw CMemoryException();
    }
    // Capacity is there: nothing below can throw.
    body.resize(start + length + kItemHeaderSize);
    std::uint8_t* item = body.data() + start;
    StoreU16(item, static_cast<std::uint16_t>(length + 2));
    StoreU16(item + 2, codeWord);
    // An empty payload may come with a null pointer, which memcpy does not accept even for zero
    // bytes.
    if (length > 0) std::memcpy(item + kItemHeaderSize, payload, length);
}

void AppendStreamItem(LabelBody& body, const ItemDataStreamOut& stream, std::uint16_t codeWord) {
    const std::string bytes = stream.str();
    AppendItem(body, bytes.data(), bytes.size(), codeWord);
}

// ---- Primitive readers and writers ----

std::istream& ReadInt16FromStream(std::istream& in, std::uint16_t& value) {
    std::uint8_t bytes[2];
    // The buffer starts out as the current value, so bytes that the read leaves untouched keep
    // their old content. The float, header and point readers below do the same.
    StoreU16(bytes, value);
    StreamReadBytes(in, bytes);
    value = BodyU16(bytes);
    return in;
}

std::istream& ReadInt16FromStream(std::istream& in, std::int16_t& value) {
    auto bits = static_cast<std::uint16_t>(value);
    ReadInt16FromStream(in, bits);
    value = static_cast<std::int16_t>(bits);
    return in;
}

std::istream& ReadFloatFromStream(std::istream& in, float& value) {
    std::uint8_t bytes[4];
    StoreFloat(bytes, value);
    StreamReadBytes(in, bytes);
    value = LoadFloat(bytes);
    return in;
}

// Reads up to a zero byte, which is consumed but not stored. If the data ends without one, the
// text read so far is kept, but the stream is left in a failed state.
std::istream& ReadTextFromStream(std::istream& in, std::string& text) {
    text.clear();
    char c;
    while (in.get(c)) {
        if (c == '\0') break;
        text.push_back(c);
    }
    return in;
}

std::ostream& WriteInt16ToStream(std::ostream& out, std::uint16_t value) {
    if (out.good()) {
        std::uint8_t bytes[2];
        StoreU16(bytes, value);
        out.write(reinterpret_cast<const char*>(bytes), 2);
    }
    return out;
}

std::ostream& WriteFloatToStream(std::ostream& out, float value) {
    if (out.good()) {
        std::uint8_t bytes[4];
        StoreFloat(bytes, value);
        out.write(reinterpret_cast<const char*>(bytes), 4);
    }
    return out;
}

// The zero byte marks the end for ReadTextFromStream(), so a text that contains one is read back
// only up to it.
std::ostream& WriteTextToStream(std::ostream& out, std::string_view text) {
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    out.put('\0');
    return out;
}

// ---- Curves ----

bool LabelCurve::AppendNode(const SplineMisc::splineNode& node) {
    if (!std::isfinite(node.x) || !std::isfinite(node.y) || !std::isfinite(node.b) ||
        !std::isfinite(node.c) || !std::isfinite(node.d))
        return false;
    // The x values must rise strictly; a node with the same x as the last one is refused and the
    // curve stays unchanged.
    if (!m_nodes.empty() && !(node.x > m_nodes.back().x)) return false;
    m_nodes.push_back(node);
    return true;
}

std::istream& ReadCurveHeader(std::istream& in, CurveHeader& header) {
    std::array<std::uint8_t, kCurveHeaderSize> bytes;
    StoreU16(bytes.data(), header.count);
    // The count takes the first 2 bytes and the four view bounds follow at offsets 2, 6, 10 and
    // 14, which makes 18 bytes.
    for (int i = 0; i < 4; ++i) StoreFloat(bytes.data() + 2 + 4 * i, header.view[i]);
    StreamReadBytes18(in, bytes);
    header.count = BodyU16(bytes.data());
    for (int i = 0; i < 4; ++i) header.view[i] = LoadFloat(bytes.data() + 2 + 4 * i);
    return in;
}

std::istream& ReadCurvePoint(std::istream& in, SplineMisc::splineNode& point) {
    std::array<std::uint8_t, kCurvePointSize> bytes;
    float* fields[5] = {&point.x, &point.y, &point.b, &point.c, &point.d};
    for (int i = 0; i < 5; ++i) StoreFloat(bytes.data() + 4 * i, *fields[i]);
    StreamReadBytes20(in, bytes);
    for (int i = 0; i < 5; ++i) *fields[i] = LoadFloat(bytes.data() + 4 * i);
    return in;
}

std::istream& ReadCurveFromStream(std::istream& in, LabelCurve& curve) {
    CurveHeader header;
    header.count = static_cast<std::uint16_t>(curve.Count());
    for (int i = 0; i < 4; ++i) header.view[i] = curve.view[i];
    ReadCurveHeader(in, header);
    for (int i = 0; i < 4; ++i) curve.view[i] = header.view[i];
    // With a failed header the old nodes stay, although the view may already hold the bytes that
    // did arrive.
    if (!in) return in;
    curve.ClearNodes();
    for (int i = 0; i < header.count; ++i) {
        SplineMisc::splineNode node;
        // A short read ends the loop, and the incomplete node is not added. A node that
        // AppendNode() refuses is skipped and reading goes on with the next.
        if (!ReadCurvePoint(in, node)) break;
        curve.AppendNode(node);
    }
    // Counts both refused and missing points: with a count of 5, data for only 4 and one of those
    // refused, 3 are kept and 2 are left out.
    curve.pointsLeftOut = header.count - curve.Count();
    // The first y becomes the curve's empty value; without any node it is not set here.
    if (curve.Count() > 0) curve.SetEmptyValue(curve.At(0).y);
    return in;
}

std::ostream& WriteCurveToStream(std::ostream& out, const LabelCurve& curve) {
    WriteInt16ToStream(out, static_cast<std::uint16_t>(curve.Count()));
    for (float bound : curve.view) WriteFloatToStream(out, bound);
    for (int i = 0; i < curve.Count(); ++i) {
        const SplineMisc::splineNode& node = curve.At(i);
        for (float field : {node.x, node.y, node.b, node.c, node.d}) WriteFloatToStream(out, field);
    }
    return out;
}

// Builds the same bytes as WriteCurveToStream(), but in memory: 3 nodes take 18 + 3 * 20 = 78
// bytes. A curve too long for one item makes AppendItem() throw, with the body unchanged.
void AppendCurveItem(LabelBody& body, const LabelCurve& curve, std::uint16_t codeWord) {
    const std::size_t count = static_cast<std::size_t>(curve.Count());
    std::vector<std::uint8_t> payload(kCurveHeaderSize + kCurvePointSize * count);
    StoreU16(payload.data(), static_cast<std::uint16_t>(count));
    for (int i = 0; i < 4; ++i) StoreFloat(payload.data() + 2 + 4 * i, curve.view[i]);
    for (std::size_t i = 0; i < count; ++i) {
        const SplineMisc::splineNode& node = curve.At(static_cast<int>(i));
        std::uint8_t* p = payload.data() + kCurveHeaderSize + kCurvePointSize * i;
        StoreFloat(p, node.x);
        StoreFloat(p + 4, node.y);
        StoreFloat(p + 8, node.b);
        StoreFloat(p + 12, node.c);
        StoreFloat(p + 16, node.d);
    }
    AppendItem(body, payload.data(), payload.size(), codeWord);
}

// Nothing is returned, and damage does not throw here: points lost from a cut-off item show up in
// curve.pointsLeftOut.
void CurveFromItem(const ItemRef& item, LabelCurve& curve) {
    ItemDataStreamIn in(item);
    ReadCurveFromStream(in, curve);
}

void CopyCurve(LabelCurve& dest, const LabelCurve& src) {
    // Without this test, copying a curve onto itself would clear its nodes before they were read.
    if (&dest == &src) return;
    dest.ClearNodes();
    for (int i = 0; i < src.Count(); ++i) dest.AppendNode(src.At(i));
    for (int i = 0; i < 4; ++i) dest.view[i] = src.view[i];
    dest.viewFlags = src.viewFlags;
    dest.pointsLeftOut = src.pointsLeftOut;
    dest.SetEmptyValue(src.EmptyValue());
    // Set last, so dest ends with the changed state of src whatever the calls above did to it.
    dest.SetChanged(src.IsChanged());
}
