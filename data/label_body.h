#pragma once
// Label bodies: the byte string of tagged items that carries a label's
// properties in the data file, on the clipboard and between the property
// pages, the solvers and the post-processors.
//
// An item is laid out little-endian as
//   0  int16   L: bytes that follow this field (2 + payload length)
//   2  uint8   item code
//   3  uint8   flag bits (high byte of the 16-bit code word)
//   4  L - 2   payload
// and items follow each other without gaps. Every length read from a body is
// checked before use: a walk never looks at a byte outside the body, and a
// damaged length ends it with CArchiveException(badIndex).

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <span>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "base/spline_curve.h"

// The body of one label: its items end to end. Its size is the body size of
// the label record.
using LabelBody = std::vector<std::uint8_t>;

// Bits of an item's 16-bit code word.
namespace ItemFlags {
inline constexpr std::uint16_t kCodeMask = 0x00FF;      // the item code
inline constexpr std::uint16_t kUnusedBits = 0x0F00;    // carry nothing
inline constexpr std::uint16_t kMark = 0x1000;          // stress items' polar frame
inline constexpr std::uint16_t kFormula = 0x2000;       // payload is a formula text
inline constexpr std::uint16_t kCurveInUse = 0x4000;    // the curve is the value
inline constexpr std::uint16_t kCurvePresent = 0x8000;  // a curve is present
inline constexpr std::uint16_t kCurve = kCurveInUse | kCurvePresent;
}  // namespace ItemFlags

// Size limits of one item: L is a signed 16-bit count that includes the code
// word, so a payload holds at most 32765 bytes (a curve at most 1637 points).
inline constexpr std::size_t kItemHeaderSize = 4;
inline constexpr std::size_t kMaxItemPayload = 0x7FFF - 2;

namespace DataEditor {

// One label of a data document.
struct Item {
    // The longest label name, in bytes; names compare exactly.
    static constexpr std::size_t kMaxNameLength = 16;

    int list = 0;      // 0 area (block) labels, 1 edge labels, 2 vertex labels
    std::string name;  // at most kMaxNameLength bytes
    LabelBody body;    // body size = body.size(); empty when there is none

    int BodySize() const { return static_cast<int>(body.size()); }
};

}  // namespace DataEditor

// One item of a body, as a walk hands it out: the item's bytes and the
// number of body bytes that remain from its start. An ItemRef made by
// ItemRef::At or BodyWalker always lies wholly inside its body (header and
// payload), so its accessors never read past the body.
class ItemRef {
  public:
    ItemRef() = default;

    // The item that starts `offset` bytes into `body`. Throws
    // CArchiveException(badIndex) with `where` as the file name and the
    // offset and length in the detail when fewer than 4 bytes remain, when L
    // is below 2 (negative lengths included) or when the item runs past the
    // end of the body.
    static ItemRef At(std::span<const std::uint8_t> body, std::size_t offset,
                      const std::string& where = {});

    const std::uint8_t* Address() const { return m_item; }
    int Remaining() const { return m_remaining; }
    std::size_t Offset() const { return m_offset; }

    int Length() const;  // L
    std::uint16_t CodeWord() const;
    int Code() const { return CodeWord() & ItemFlags::kCodeMask; }
    std::uint16_t Flags() const { return CodeWord() & 0xFF00; }
    // Bytes the item occupies: L + 2.
    std::size_t Size() const { return static_cast<std::size_t>(Length()) + 2; }
    std::span<const std::uint8_t> Payload() const;

  private:
    const std::uint8_t* m_item = nullptr;
    int m_remaining = 0;
    std::size_t m_offset = 0;
};

// Walks the items of a body in order. `where` names the body in errors
// (typically the file and label).
class BodyWalker {
  public:
    explicit BodyWalker(std::span<const std::uint8_t> body, std::string where = {});

    // The next item into `item` and true; false at the end of the body. A
    // damaged item throws CArchiveException(badIndex) (see ItemRef::At);
    // the items before it have been handed out.
    bool Next(ItemRef& item);

  private:
    std::span<const std::uint8_t> m_body;
    std::size_t m_offset = 0;
    std::string m_where;
};

// Calls visit(const ItemRef&) for every item of the body, in order.
template <typename Visit>
void ForEachItem(std::span<const std::uint8_t> body, Visit&& visit, const std::string& where = {}) {
    BodyWalker walker(body, where);
    ItemRef item;
    while (walker.Next(item)) visit(static_cast<const ItemRef&>(item));
}

// Whether an item of the body has the curve-present bit (some property of
// the label is a curve, or keeps one), whatever its code: the items before a
// damaged one are looked at, nothing is thrown.
bool AnyItemHoldsCurve(std::span<const std::uint8_t> body);

// A binary input stream over a copy of one item's payload.
class ItemDataStreamIn : public std::istringstream {
  public:
    explicit ItemDataStreamIn(const ItemRef& item);
    explicit ItemDataStreamIn(std::span<const std::uint8_t> payload);
};

// A binary output stream that collects one payload.
class ItemDataStreamOut : public std::ostringstream {
  public:
    ItemDataStreamOut();
};

// Appends one item: L = length + 2, the code word, then `length` bytes of
// `payload` (which may be null when length is 0: an item whose presence is
// the information). A payload longer than kMaxItemPayload is refused with
// CArchiveException(badIndex) naming the code and length; a body that cannot
// grow throws CMemoryException. On any throw the body is unchanged.
void AppendItem(LabelBody& body, const void* payload, std::size_t length, std::uint16_t codeWord);

// Appends the bytes collected by `stream` as one item (same errors).
void AppendStreamItem(LabelBody& body, const ItemDataStreamOut& stream, std::uint16_t codeWord);

// ---- Primitive readers ----
// Each reads byte by byte and stops early, without raising, when the stream
// fails or ends; destination bytes not read keep their former values (a
// float read from two bytes keeps its two upper bytes). Each returns `in`.
std::istream& ReadInt16FromStream(std::istream& in, std::uint16_t& value);
std::istream& ReadInt16FromStream(std::istream& in, std::int16_t& value);
std::istream& ReadFloatFromStream(std::istream& in, float& value);
// Empties `text`, then appends bytes up to a zero byte (consumed, not
// stored) or the end of the stream.
std::istream& ReadTextFromStream(std::istream& in, std::string& text);

// ---- Primitive writers ----
// Each puts its bytes only while the stream is still good.
std::ostream& WriteInt16ToStream(std::ostream& out, std::uint16_t value);
std::ostream& WriteFloatToStream(std::ostream& out, float value);
// The characters and a terminating zero byte.
std::ostream& WriteTextToStream(std::ostream& out, std::string_view text);

// ---- Curves ----

// The 18-byte head of a stored curve: point count and the view bounds of the
// curve editor (lower abscissa, lower ordinate, upper abscissa, upper
// ordinate).
struct CurveHeader {
    std::uint16_t count = 0;
    float view[4] = {0, 0, 0, 0};
};
inline constexpr std::size_t kCurveHeaderSize = 18;
inline constexpr std::size_t kCurvePointSize = 20;

// The editable curve of a label property: the spline and, stored with it,
// the curve editor's view rectangle and its two view flags (zoomed in,
// zoomed out; never written to a body). A new curve is empty with a zero
// view and both flags clear. The cached first value is EmptyValue().
class LabelCurve : public SplineCurve {
  public:
    static constexpr unsigned kZoomedIn = 1;
    static constexpr unsigned kZoomedOut = 2;

    float view[4] = {0, 0, 0, 0};
    unsigned viewFlags = 0;
    // Points of the stored curve that the last read left out (out of order,
    // not finite, or cut off by the end of the payload); 0 for a curve that
    // was never read. The editor shows what is left, but a computing reader
    // refuses such a curve (MaterialCurveOf, data/readonly_item.h): it was
    // stored damaged and is not what was entered.
    int pointsLeftOut = 0;

    // Appends a stored node as it is (coefficients kept, nothing
    // recomputed). A node that is not finite or whose x is not above the
    // last node's x is refused (false), since the spline's evaluation
    // depends on strictly increasing abscissas.
    bool AppendNode(const SplineMisc::splineNode& node);
    // Removes every point, keeping the view, the flags and the cached value.
    void ClearNodes() { m_nodes.clear(); }
};

std::istream& ReadCurveHeader(std::istream& in, CurveHeader& header);
std::istream& ReadCurvePoint(std::istream& in, SplineMisc::splineNode& point);

// Reads the header and its points into `curve`: the points replace the
// curve's list in stream order, and with at least one point the cached first
// value becomes the first point's value. Reading stops at the first point
// the stream cannot supply in full, and points that break the increasing
// order are dropped (LabelCurve::AppendNode), so damaged data never leaves a
// half-read point in the curve; how many of the header's points are missing
// is kept in `pointsLeftOut`.
std::istream& ReadCurveFromStream(std::istream& in, LabelCurve& curve);
// Writes the header (count, view bounds) and the points in list order.
std::ostream& WriteCurveToStream(std::ostream& out, const LabelCurve& curve);
// The curve payload as one item (18 + 20 n bytes); errors as AppendItem.
void AppendCurveItem(LabelBody& body, const LabelCurve& curve, std::uint16_t codeWord);
// Rebuilds `curve` from a curve item's payload, as ReadCurveFromStream.
void CurveFromItem(const ItemRef& item, LabelCurve& curve);
// Copies count, view bounds, view flags, cached value, the changed mark
// (the sign that the curve editor changed the curve), the count of points
// left out when it was read and every point.
void CopyCurve(LabelCurve& dest, const LabelCurve& src);
