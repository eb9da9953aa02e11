/*
 * Turns a view's picture state and its contour into a file of nested, length-prefixed chunks and
 * back. Saving checks the state, builds the whole image in memory and carries over the old file's
 * chunks that belong to other problem types, and only then replaces the file. Loading parses and
 * checks everything into a Loaded record, merges it into a copy of the state, checks the result
 * and only then changes the caller's state and contour. Stored lengths are in metres, except the
 * picking tolerance; the factor units-per-metre converts them both ways. Damage is reported by
 * exceptions, which CStatus turns into an error text.
 */
#include "post/picture_state_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>

#include "base/binary_io.h"
#include "base/file_header.h"
#include "platform/exceptions.h"
#include "platform/file.h"
#include "platform/mem_file.h"
#include "platform/native_path.h"
#include "platform/resources.h"
#include "platform/temporary_file.h"
#include "post/contour.h"
#include "post/post_geometry.h"
#include "post/post_mesh.h"
#include "post/show_doc.h"

// Payloads (index = the problem type unless said otherwise):
//
// Code 10, the settings: these chunks in this order
//   5   container: 6 (L 34) the model's and the visible rectangle, each made
//       square about its centre (8 floats, metres); 7 (L 10) the picking
//       tolerance (double, display units)
//   8   (L 18) the visible rectangle (4 floats, metres)
//   50, 51, 57 (L 4) u16 layers, colour quantity, level count
//   60  index = quantity code (L 18), one per offered quantity: the range
//       (2 doubles)
//   70  (L 10) vector grid step (double, metres)
//   71  index 0 and 1 (L 10): vector scale of kind 0 and 1 (double)
//   55, 56 (L 4) u16 vector kind, third quantity selection
//   72  (L 10) isoline step (double)
// Code 20, the contour (only when it has a branch): a code 21 container per
// branch holding 22 (L 20: u16 flags (bit 0 has a free part, bit 1
// closed), double length in metres, double area in square metres) and a 23
// (L 32) per stored piece: u16 flags (bit 0 free, bit 1 clockwise arc),
// start x, y, end x, y, centre x, y, radius (floats, metres). A piece is a
// run of line parts that ends at a free part, at a part whose end closes an
// editing step, or at the branch's end: a model edge split into several
// line parts is one piece.

namespace ShowSpace {

namespace {

using namespace StateChunk;

// The length field is a signed 16-bit number, and an outer chunk counts everything nested in it. A
// contour with one branch of N pieces has length 28 + 34 N, so 962 pieces (32736) still fit and
// 963 (32770) do not.
constexpr std::int64_t kMaxChunkLength = 32767;
constexpr std::size_t kHeadSize = 20;  // colour byte, flags, 17 reserved bytes

// The code takes the low byte and the index the six bits above it, so code 60 with index 4 gives
// 0x043C. An index above 63 would wrap to another one, which is why CheckStateForSave limits the
// problem type to 0..63.
std::uint16_t Tag(int code, int index) {
    return static_cast<std::uint16_t>((code & 0xFF) | ((index & 0x3F) << 8));
}

// ---------------------------------------------------------------------------
// Writing.

class ChunkWriter {
  public:
    // m_w writes into the same file, so the writer and the chunk bookkeeping share one position.
    // Whatever goes through W() between Open and Close becomes payload of that chunk.
    explicit ChunkWriter(CMemFile& file) : m_file(file), m_w(file) {}

    BinaryWriter& W() { return m_w; }

    // Writes a chunk header with length 2 and returns where it starts; Close
    // patches the final length in.
    std::uint64_t Open(int code, int index) {
        // The returned position is the only record of an open chunk. Chunks nest because each
        // caller keeps its own value and closes the inner chunk before the outer one.
        const std::uint64_t at = m_file.GetPosition();
        m_w.WriteI16(2);
        m_w.WriteU16(Tag(code, index));
        return at;
    }
    // Must be called with the position at the end of the payload, since the length is measured
    // from there.
    void Close(std::uint64_t at) {
        const std::uint64_t end = m_file.GetPosition();
        // The length counts the tag and the payload but not its own two bytes: a chunk with one
        // double takes 12 bytes in the file and has length 10.
        const std::uint64_t length = end - at - 2;
        if (length > static_cast<std::uint64_t>(kMaxChunkLength))
            throw std::length_error(LoadResString(kMsgContourTooLong));
        m_file.Seek(static_cast<std::int64_t>(at), CFile::begin);
        m_w.WriteI16(static_cast<std::int16_t>(length));
        // Goes back to the end, otherwise the next chunk would overwrite this one's tag and
        // payload.
        m_file.Seek(static_cast<std::int64_t>(end), CFile::begin);
    }

    void U16(int code, int index, std::uint16_t v) {
        const auto at = Open(code, index);
        m_w.WriteU16(v);
        Close(at);
    }
    void F64(int code, int index, double v) {
        const auto at = Open(code, index);
        m_w.WriteF64(v);
        Close(at);
    }

  private:
    CMemFile& m_file;
    BinaryWriter m_w;
};

// Divides world units by units per metre: with 1000 units per metre, x = 250 is stored as 0.25.
// The division is done in double and rounded to float once, at the end.
void WriteRect(BinaryWriter& w, double x0, double y0, double x1, double y1, double upm) {
    w.WriteF32(static_cast<float>(x0 / upm));
    w.WriteF32(static_cast<float>(y0 / upm));
    w.WriteF32(static_cast<float>(x1 / upm));
    w.WriteF32(static_cast<float>(y1 / upm));
}

// The rectangle made square about its centre (side: the larger of width
// and height).
void WriteSquare(BinaryWriter& w, const FloatRect& r, double upm) {
    // Widens to double before adding, so that large float coordinates neither overflow nor lose
    // digits. The rectangle (0, 0)-(4, 2) has centre (2, 1) and half side 2 and is stored as (0,
    // -1)-(4, 3).
    const double cx = (double(r.x0) + r.x1) / 2, cy = (double(r.y0) + r.y1) / 2;
    const double half =
        std::max(std::fabs(double(r.x1) - r.x0), std::fabs(double(r.y1) - r.y0)) / 2;
    WriteRect(w, cx - half, cy - half, cx + half, cy + half, upm);
}

// Most chunks carry the problem type as index, but ranges, vector scales and the isoline step do
// not: there the index is the quantity code, the vector kind or 0. Only the index of the outer
// chunk ties the settings to a problem type.
void WriteSettings(ChunkWriter& cw, const PictureState& s) {
    const int index = s.problemType;
    const double upm = s.unitsPerMetre;
    BinaryWriter& w = cw.W();
    const auto top = cw.Open(kSettings, index);
    // A family with its own settings supplies the finished payload, which replaces all the chunks
    // below. The early return still has to close the outer chunk, or its length would stay 2.
    if (!s.familySettings.empty()) {
        w.WriteBytes(s.familySettings.data(), s.familySettings.size());
        cw.Close(top);
        return;
    }

    const auto square = cw.Open(kSquareRects, index);
    const auto rects = cw.Open(kBoundingRects, index);
    WriteSquare(w, s.modelRect, upm);
    WriteSquare(w, s.visibleRect, upm);
    // The tolerance is a sibling of the two rectangles inside the square container, so the
    // rectangles' chunk closes first and the container only after the tolerance.
    cw.Close(rects);
    cw.F64(kTolerance, index, s.pickTolerance);
    cw.Close(square);

    // Written after the square rectangle on purpose: ReadSettings stores both in the same field
    // and the later one wins, so the exact rectangle replaces the squared one.
    const auto visible = cw.Open(kVisibleRect, index);
    const FloatRect& v = s.visibleRect;
    WriteRect(w, v.x0, v.y0, v.x1, v.y1, upm);
    cw.Close(visible);

    cw.U16(kLayers, index, s.layers);
    cw.U16(kColourQuantity, index, s.colourQuantity);
    // The cast loses nothing for a checked state, because the level count is then at most
    // kMaxColourLevels (1000).
    cw.U16(kLevelCount, index, static_cast<std::uint16_t>(s.settings.levels));
    for (int i = 0; i < kPictureRangeCount; ++i) {
        // Ranges of quantities that are not offered are left out; on loading, such a quantity
        // keeps the range the state already has.
        if ((s.offeredQuantities & (1u << i)) == 0) continue;
        const auto at = cw.Open(kRange, i);
        w.WriteF64(s.settings.range[i][0]);
        w.WriteF64(s.settings.range[i][1]);
        cw.Close(at);
    }
    // The grid step is a length and is scaled to metres. Vector scales and the isoline step below
    // are written as they are.
    cw.F64(kGridStep, index, double(s.settings.gridStep) / upm);
    cw.F64(kVectorScale, 0, s.settings.vectorScale[0]);
    cw.F64(kVectorScale, 1, s.settings.vectorScale[1]);
    cw.U16(kVectorKind, index, s.vectorKind);
    cw.U16(kThirdSelection, index, s.thirdSelection);
    cw.F64(kIsolineStep, 0, s.settings.isolineStep);
    cw.Close(top);
}

// Walks the branches and folds runs of line parts into pieces. It divides by the units per metre
// without checking them, so the caller must pass a positive value.
void WriteContour(ChunkWriter& cw, const PictureState& s, const CContour& contour) {
    const double upm = s.unitsPerMetre;
    BinaryWriter& w = cw.W();
    const auto top = cw.Open(kContour, s.problemType);
    contour.ForEachBranch([&](const CBranch* b) {
        const auto branch = cw.Open(kBranch, 0);
        const auto head = cw.Open(kBranchHead, 0);
        w.WriteU16(static_cast<std::uint16_t>(((b->flags & CBranch::kHasFreePart) ? 1 : 0) |
                                              ((b->flags & CBranch::kClosed) ? 2 : 0)));
        w.WriteF64(b->length / upm);
        // An area scales with the square of the factor: 5000000 square units at 1000 units per
        // metre are 5 square metres.
        w.WriteF64(b->area / (upm * upm));
        cw.Close(head);
        // The loop has no step of its own; the body moves first past the piece just written. A
        // branch without line parts gets a head and no piece, which ReadContour refuses.
        for (const CLinePart* first = b->first; first != nullptr;) {
            const CLinePart* last = first;
            // Extends the piece until a part carries one of the two end flags or has no successor.
            // A free part at the start stops the loop at once and so forms a piece alone.
            while ((last->flags & (CLinePart::kFree | CLinePart::kStepEnd)) == 0 &&
                   last->next != nullptr)
                last = last->next;
            const auto piece = cw.Open(kPiece, 0);
            w.WriteU16(
                static_cast<std::uint16_t>(((first->flags & CLinePart::kFree) ? 1 : 0) |
                                           ((first->flags & CLinePart::kClockwise) ? 2 : 0)));
            // Start, centre, radius and flags come from the first part of the run and the end
            // point from the last. The inner split points are not stored; FindEdgeRun finds them
            // again from the document's vertices.
            w.WriteF32(static_cast<float>(first->start.x / upm));
            w.WriteF32(static_cast<float>(first->start.y / upm));
            w.WriteF32(static_cast<float>(last->end.x / upm));
            w.WriteF32(static_cast<float>(last->end.y / upm));
            w.WriteF32(static_cast<float>(first->centre.x / upm));
            w.WriteF32(static_cast<float>(first->centre.y / upm));
            w.WriteF32(static_cast<float>(first->radius / upm));
            cw.Close(piece);
            first = last->next;
        }
        cw.Close(branch);
    });
    cw.Close(top);
}

// ---------------------------------------------------------------------------
// Reading.

[[noreturn]] void Damaged(const std::string& path, const std::string& detail) {
    ThrowBadIndex(path, detail);
}

// A double as a float when it is finite and within the float range.
bool ToFloat(double v, float& out) {
    // The range is tested before the cast, because converting a double beyond the float range is
    // undefined behaviour. Not-a-number fails the first test.
    if (!std::isfinite(v) || std::fabs(v) > double(FLT_MAX)) return false;
    out = static_cast<float>(v);
    return std::isfinite(out);
}

// One nested chunk list over a payload held in memory, read through the
// checked reader.
class NestedList {
  public:
    // Takes over the payload bytes and keeps its own copy of the path, so a list does not depend
    // on the buffer it came from. The text in where names the container in error messages.
    NestedList(std::vector<std::uint8_t> payload, const std::string& path, std::string where)
        : m_path(path), m_where(std::move(where)) {
        m_file.Attach(std::move(payload));
        m_reader = std::make_unique<BinaryReader>(m_file, path);
    }

    // The next chunk's header; false at the end of the list. Every length
    // is checked against what the container still holds.
    bool Next(int& code, int& index, std::int64_t& payload) {
        const std::uint64_t remaining = m_reader->BytesRemaining();
        if (remaining == 0) return false;
        const std::uint64_t at = m_file.GetPosition();
        // Length and tag need four bytes; one to three left over cannot be a chunk.
        if (remaining < 4)
            Damaged(m_path, m_where + ": " + std::to_string(remaining) +
                                " stray bytes at the end of the chunk list");
        const std::int16_t length = m_reader->ReadI16();
        // Two is the smallest legal length, a tag without payload. Zero is refused here as well:
        // the terminator exists only in the file's outer chunk list, while a nested list ends with
        // its container.
        if (length < 2)
            Damaged(m_path, m_where + ": chunk length " + std::to_string(length) +
                                " at payload offset " + std::to_string(at));
        // The two bytes of the length field were already counted in remaining and are taken off.
        // With 12 bytes left, a chunk may have a length of up to 10.
        if (static_cast<std::uint64_t>(length) > remaining - 2)
            Damaged(m_path, m_where + ": chunk of length " + std::to_string(length) +
                                " runs past its container (" + std::to_string(remaining - 2) +
                                " bytes left)");
        const std::uint16_t tag = m_reader->ReadU16();
        code = tag & 0xFF;
        // Masks the index to six bits, so the top two bits of a tag are ignored.
        index = (tag >> 8) & 0x3F;
        payload = length - 2;
        return true;
    }

    // Checks that a known chunk has its fixed payload size.
    void Expect(int code, std::int64_t payload, std::int64_t expected) const {
        if (payload != expected)
            Damaged(m_path, m_where + ": chunk " + std::to_string(code) + " has " +
                                std::to_string(payload) + " payload bytes instead of " +
                                std::to_string(expected));
    }

    BinaryReader& R() { return *m_reader; }
    std::vector<std::uint8_t> Bytes(std::int64_t n) {
        return m_reader->ReadBytes(static_cast<std::size_t>(n));
    }
    void Skip(std::int64_t n) { m_reader->Skip(static_cast<std::uint64_t>(n)); }
    const std::string& Path() const { return m_path; }

  private:
    // The reader refers to m_file. Members are destroyed in reverse order, so the file has to be
    // declared before the reader to outlive it.
    CMemFile m_file;
    std::unique_ptr<BinaryReader> m_reader;
    std::string m_path;
    std::string m_where;
};

// A piece after reading: coordinates and radius are already in world units, while the flags are
// still the file's bits (1 free, 2 clockwise), not those of CLinePart.
struct LoadedPiece {
    std::uint16_t flags = 0;
    FloatPoint start, end, centre;
    float radius = 0.0f;
};

struct LoadedBranch {
    std::uint16_t flags = 0;
    double length = 0.0;
    double area = 0.0;
    std::vector<LoadedPiece> pieces;
};

// Collects what the file holds before anything is applied. An empty optional means that the file
// did not give the value, so the state's present one stays.
struct Loaded {
    bool settings = false;
    std::optional<FloatRect> visible;
    std::optional<double> tolerance;
    std::optional<std::uint16_t> layers, colourQuantity, vectorKind, levels;
    std::optional<float> range[kPictureRangeCount][2];
    std::optional<float> gridStep, isolineStep;
    std::optional<float> vectorScale[2];
    std::optional<std::vector<LoadedBranch>> contour;
};

// The ends are compared after scaling and rounding to float, so a rectangle that collapses to zero
// width or height in world units is refused too. Reversed corners are refused, not swapped.
FloatRect ReadScaledRect(NestedList& list, double upm, const char* what) {
    double v[4];
    for (double& x : v) x = double(list.R().ReadF32()) * upm;
    FloatRect r;
    if (!ToFloat(v[0], r.x0) || !ToFloat(v[1], r.y0) || !ToFloat(v[2], r.x1) ||
        !ToFloat(v[3], r.y1) || !(r.x0 < r.x1) || !(r.y0 < r.y1))
        Damaged(list.Path(), std::string(what) + " is not a proper rectangle");
    return r;
}

std::uint16_t ReadU16Value(NestedList& list, int code, std::int64_t payload) {
    list.Expect(code, payload, 2);
    return list.R().ReadU16();
}

double ReadF64Value(NestedList& list, int code, std::int64_t payload) {
    list.Expect(code, payload, 8);
    return list.R().ReadF64();
}

// The sign is tested on the float. A positive double too small for a float becomes 0 and is
// refused like a zero step, since the picture would work with the float.
float StepValue(NestedList& list, double v, const char* what) {
    float f = 0.0f;
    if (!ToFloat(v, f) || !(f > 0.0f))
        Damaged(list.Path(), std::string(what) + " " + std::to_string(v) + " is not positive");
    return f;
}

// Fills out chunk by chunk and accepts any order; when a chunk occurs twice, the later one counts.
// Values are checked one at a time here, and how they fit together is checked by ReadPictureState
// once they are merged.
void ReadSettings(std::vector<std::uint8_t> payload, const std::string& path, double upm,
                  Loaded& out) {
    // Set even when the payload is empty: the flag tells that a settings chunk for this problem
    // type exists, not that it gave any value.
    out.settings = true;
    NestedList list(std::move(payload), path, "settings");
    int code = 0, index = 0;
    std::int64_t n = 0;
    while (list.Next(code, index, n)) {
        switch (code) {
            case kSquareRects: {
                // Reads the container's bytes out of the outer list in one go, so the outer
                // position is right whatever the inner loop does with them.
                NestedList inner(list.Bytes(n), path, "square rectangles");
                int c = 0, i = 0;
                std::int64_t m = 0;
                while (inner.Next(c, i, m)) {
                    if (c == kBoundingRects) {
                        inner.Expect(c, m, 32);
                        // The chunk holds two rectangles of four floats; the 16 bytes of the first
                        // must be passed over to reach the visible one.
                        inner.Skip(16);  // the model's rectangle: informative
                        out.visible = ReadScaledRect(inner, upm, "the square visible rectangle");
                    } else if (c == kTolerance) {
                        const double t = ReadF64Value(inner, c, m);
                        if (!std::isfinite(t) || t < 0.0)
                            Damaged(path, "picking tolerance " + std::to_string(t));
                        // Kept as stored, without the metre factor, because the writer does not
                        // scale it either. Zero is accepted, unlike for the steps.
                        out.tolerance = t;
                    } else {
                        inner.Skip(m);
                    }
                }
                break;
            }
            case kVisibleRect:
                list.Expect(code, n, 16);
                out.visible = ReadScaledRect(list, upm, "the visible rectangle");
                break;
            case kLayers: {
                const std::uint16_t v = ReadU16Value(list, code, n);
                // Refuses bits outside the four known layers: 0x0F passes, 0x10 does not.
                if ((v & ~kLayerAll) != 0) Damaged(path, "picture layers " + std::to_string(v));
                out.layers = v;
                break;
            }
            case kColourQuantity: {
                const std::uint16_t v = ReadU16Value(list, code, n);
                // The value is used as an index into the 19 ranges, so it has to be refused here
                // when it is out of bounds.
                if (v >= kPictureRangeCount)
                    Damaged(path, "colour quantity " + std::to_string(v) + " of " +
                                      std::to_string(kPictureRangeCount));
                out.colourQuantity = v;
                break;
            }
            case kVectorKind: {
                const std::uint16_t v = ReadU16Value(list, code, n);
                if (v > 1) Damaged(path, "vector kind " + std::to_string(v) + " of 2");
                out.vectorKind = v;
                break;
            }
            case kLevelCount: {
                const std::uint16_t v = ReadU16Value(list, code, n);
                if (CheckLevelCount(v) != 0)
                    Damaged(path, "colour level count " + std::to_string(v));
                out.levels = v;
                break;
            }
            case kRange: {
                list.Expect(code, n, 16);
                // Each initialiser is completed before the next one starts, so lo gets the first
                // double and hi the second.
                const double lo = list.R().ReadF64(), hi = list.R().ReadF64();
                // The index is tested only after both values were read, so that an unknown
                // quantity is ignored and the list still stands at the next chunk.
                if (index >= kPictureRangeCount) break;
                float a = 0.0f, b = 0.0f;
                // The range is checked as floats: two doubles that differ only beyond float
                // precision become equal and give an empty range, which CheckRange refuses.
                if (!ToFloat(lo, a) || !ToFloat(hi, b) || CheckRange(a, b) != 0)
                    Damaged(path, "range of quantity " + std::to_string(index) + " from " +
                                      std::to_string(lo) + " to " + std::to_string(hi));
                out.range[index][0] = a;
                out.range[index][1] = b;
                break;
            }
            case kGridStep:
                // Metres times units per metre gives world units: 0.05 at 1000 units per metre is
                // a grid step of 50.
                out.gridStep =
                    StepValue(list, ReadF64Value(list, code, n) * upm, "vector grid step");
                break;
            case kVectorScale: {
                const double v = ReadF64Value(list, code, n);
                // As with the ranges, the value is read first and then dropped when its index is
                // not a vector kind.
                if (index > 1) break;
                out.vectorScale[index] = StepValue(list, v, "vector scale");
                break;
            }
            case kIsolineStep:
                out.isolineStep = StepValue(list, ReadF64Value(list, code, n), "isoline step");
                break;
            default:  // the third selection and chunks of later versions
                list.Skip(n);
                break;
        }
    }
}

// Expects the 30 payload bytes that ReadContour has checked: the flags and seven floats in the
// order start, end, centre, radius. Straight pieces have radius 0; a negative radius is refused.
LoadedPiece ReadPiece(NestedList& list, double upm) {
    LoadedPiece p;
    p.flags = list.R().ReadU16();
    if ((p.flags & ~3u) != 0)
        Damaged(list.Path(), "contour piece flags " + std::to_string(p.flags));
    double v[7];
    for (double& x : v) x = double(list.R().ReadF32()) * upm;
    if (!ToFloat(v[0], p.start.x) || !ToFloat(v[1], p.start.y) || !ToFloat(v[2], p.end.x) ||
        !ToFloat(v[3], p.end.y) || !ToFloat(v[4], p.centre.x) || !ToFloat(v[5], p.centre.y) ||
        !ToFloat(v[6], p.radius) || p.radius < 0.0f)
        Damaged(list.Path(), "contour piece with a coordinate or radius out of range");
    return p;
}

// Gives the branches in file order and touches no contour, so damage found late in the payload
// leaves the present contour as it is. A payload without any branch gives an empty list, with
// which RestoreContour merely clears the contour.
std::vector<LoadedBranch> ReadContour(std::vector<std::uint8_t> payload, const std::string& path,
                                      double upm) {
    std::vector<LoadedBranch> branches;
    NestedList list(std::move(payload), path, "contour");
    int code = 0, index = 0;
    std::int64_t n = 0;
    while (list.Next(code, index, n)) {
        if (code != kBranch) {
            list.Skip(n);
            continue;
        }
        NestedList inner(list.Bytes(n), path, "contour branch " + std::to_string(branches.size()));
        LoadedBranch b;
        bool head = false;
        int c = 0, i = 0;
        std::int64_t m = 0;
        while (inner.Next(c, i, m)) {
            if (c == kBranchHead) {
                inner.Expect(c, m, 18);
                // A branch must have exactly one head and it must come before the pieces; the flag
                // head enforces both rules.
                if (head) Damaged(path, "contour branch with two heads");
                head = true;
                b.flags = inner.R().ReadU16();
                const double length = inner.R().ReadF64(), area = inner.R().ReadF64();
                if ((b.flags & ~3u) != 0 || !std::isfinite(length) || !std::isfinite(area))
                    Damaged(path, "contour branch head");
                b.length = length * upm;
                b.area = area * upm * upm;
            } else if (c == kPiece) {
                inner.Expect(c, m, 30);
                if (!head) Damaged(path, "contour piece before its branch head");
                b.pieces.push_back(ReadPiece(inner, upm));
            } else {
                inner.Skip(m);
            }
        }
        if (!head || b.pieces.empty()) Damaged(path, "contour branch without pieces");
        branches.push_back(std::move(b));
    }
    return branches;
}

// ---------------------------------------------------------------------------
// Restoring the contour.

bool Near(float a, float b, double t) { return std::fabs(double(a) - b) <= t; }
// Tests each coordinate by itself: the tolerance describes a square around the point, not a
// circle.
bool Near(FloatPoint a, FloatPoint b, double t) { return Near(a.x, b.x, t) && Near(a.y, b.y, t); }

// The one tip by which a step continues through a vertex that splits a
// model edge: the other tip whose edge is neither excluded by the model
// file's flag nor an inner edge of the solved region; null unless exactly
// one.
EdgeTip* ContinuationThrough(const PostVertex& vertex, const EdgeTip* arrival, int limit) {
    EdgeTip* found = nullptr;
    EdgeTip* t = vertex.ring;
    // The tips around a vertex form a ring. The guard ends the walk if the ring never returns to
    // its first tip, and a null link ends it too; both give null.
    for (int guard = 0; t != nullptr && guard < limit; ++guard) {
        const std::uint16_t f = t->edge->flags;
        if (t != arrival && (f & PostEdge::kFileFlag) == 0 && (f & PostEdge::kInner) == 0) {
            // A second candidate makes the way on ambiguous, so no continuation is given rather
            // than a guess.
            if (found != nullptr) return nullptr;
            found = t;
        }
        t = t->next;
        // Only a complete turn round the ring proves that the candidate is the only one, so found
        // is returned here and nowhere earlier.
        if (t == vertex.ring) return found;
    }
    return nullptr;
}

// The tips of the model edges a stored edge piece follows, from its start
// to its end; empty when no edge of the document matches within t. The run
// leaves the vertex at the piece's start along an edge of the piece's
// radius (and, for an arc, centre and turning sense) and goes on through
// vertices that only split a model edge (the model file's flag) until it
// reaches the piece's end. A piece may start or end at such a vertex: a
// branch built from a region can begin in the middle of a model edge.
std::vector<EdgeTip*> FindEdgeRun(ShowDoc& doc, const LoadedPiece& piece, double t) {
    PostVertex* start = nullptr;
    for (PostVertex& v : doc.m_Vertices) {
        // Only vertices with the solved flag are compared, and the first one within the tolerance
        // is taken; no nearer one is looked for.
        if ((v.flags & PostVertex::kSolved) == 0) continue;
        if (Near(FloatPoint{v.point.x, v.point.y}, piece.start, t)) {
            start = &v;
            break;
        }
    }
    if (start == nullptr) return {};
    // Each edge has two tips, so no ring can hold more than twice the number of edges. The same
    // limit bounds the walk along the run, which could otherwise circle for ever.
    const int limit = 2 * static_cast<int>(doc.m_Edges.size()) + 2;
    const bool clockwise = (piece.flags & 2) != 0;
    const auto atEnd = [&](const PostVertex* v) {
        return v != nullptr && Near(FloatPoint{v->point.x, v->point.y}, piece.end, t);
    };
    EdgeTip* tip = start->ring;
    for (int guard = 0; tip != nullptr && guard < limit; ++guard) {
        const PostEdge& e = *tip->edge;
        bool match = (e.flags & PostEdge::kFileFlag) == 0 && Near(e.radius, piece.radius, t);
        // A straight piece has no meaningful centre, so centre and turning sense count only when
        // the radius is not 0. The sense separates the two arcs between the same end points that
        // share radius and centre.
        if (match && piece.radius != 0.0f)
            match = Near(e.centreX, piece.centre.x, t) && Near(e.centreY, piece.centre.y, t) &&
                    (tip->side == 1) == clockwise;
        if (match && tip->Twin()->vertex != nullptr) {
            std::vector<EdgeTip*> run{tip};
            EdgeTip* cur = tip;
            for (int steps = 0; steps < limit; ++steps) {
                const PostVertex* far = cur->Twin()->vertex;
                // The end is tested before the return to the start. A closed piece, whose end is
                // its start, is thus accepted on coming back, while any other run that comes back
                // is given up.
                if (atEnd(far)) return run;
                // A vertex without the file flag is a real corner of the model, where a piece may
                // end but not pass through.
                if (far == start || (far->flags & PostVertex::kFileFlag) == 0) break;
                // The tip by which the run arrives at the far vertex is the twin of the current
                // one; it is passed so that the run does not turn back along the same edge.
                EdgeTip* next = ContinuationThrough(*far, cur->Twin(), limit);
                if (next == nullptr || next->Twin()->vertex == nullptr) break;
                run.push_back(next);
                cur = next;
            }
        }
        // The attempt along this edge failed, so the next edge at the start vertex is tried with a
        // new run.
        tip = tip->next;
        if (tip == start->ring) break;
    }
    return {};
}

// Replaces the contour's whole content. A piece stored as part of a model edge is tied to the
// present document's edges where they still match; every other piece becomes a free part with its
// stored coordinates. The caller must have checked that the contour is not locked, and
// state.contour must not be null.
void RestoreContour(const PictureState& state, const std::vector<LoadedBranch>& branches) {
    CContour& contour = *state.contour;
    contour.Clear();
    ShowDoc* doc = state.doc;
    // Without a document there are no edges to match and every piece becomes a free part, so the
    // tolerance is not used.
    const double t = doc != nullptr ? doc->GetTolerance() : 0.0;
    const double pick = state.pickTolerance / 100.0;
    for (const LoadedBranch& lb : branches) {
        CBranch* b = contour.AddBranch();
        b->flags = ((lb.flags & 1) ? CBranch::kHasFreePart : 0u) |
                   ((lb.flags & 2) ? CBranch::kClosed : 0u);
        b->length = lb.length;
        b->area = lb.area;
        for (const LoadedPiece& piece : lb.pieces) {
            if ((piece.flags & 1) == 0 && doc != nullptr) {
                const std::vector<EdgeTip*> run = FindEdgeRun(*doc, piece, t);
                if (!run.empty()) {
                    // One stored piece may give several line parts, one for each edge of the run.
                    // Only the first is marked as a step start, so the run keeps counting as one
                    // editing step.
                    for (std::size_t k = 0; k < run.size(); ++k) {
                        CLinePart* part = b->NewLinePart();
                        part->FollowEdge(*run[k]);
                        if (k == 0) part->flags |= CLinePart::kStepStart;
                    }
                    contour.SetEditState(CContour::kEditEdgeAdded);
                    continue;
                }
            }
            // Reached by free pieces and also by edge pieces without a matching run, for example
            // after the model has changed: the contour keeps its shape but loses the tie to the
            // edge.
            CLinePart* part = b->NewLinePart();
            part->flags = CLinePart::kMadeByUser | CLinePart::kFree |
                          ((piece.flags & 2) ? CLinePart::kClockwise : 0u);
            part->start = piece.start;
            part->end = piece.end;
            part->centre = piece.centre;
            part->radius = piece.radius;
            // Default for a state without a document. With one, the hit tests below replace the
            // kinds and tell which model item each end lies on.
            part->startKind = part->endKind = kRefNothing;
            if (doc != nullptr) {
                FloatPoint s = piece.start, e = piece.end;
                const HitRecord hs = GeometryHitTest(*doc, s, pick, pick, false);
                const HitRecord he = GeometryHitTest(*doc, e, pick, pick, false);
                part->startKind = hs.flags;
                part->startRef = hs.item;
                part->endKind = he.flags;
                part->endRef = he.item;
            }
            contour.SetEditState(CContour::kEditPieceAdded);
        }
        // Runs after all parts of the branch exist, and the contour's own Recompute runs after all
        // branches.
        b->Recompute(true);
    }
    contour.Recompute();
}

// Both readers of the format start here: on return the position is at the first chunk. The 20
// bytes skipped are the colour byte, the two flag bytes and the 17 reserved bytes that the image
// builders write.
void ReadHead(CFile& file, BinaryReader& r) {
    CheckFileHeader(file, kPictureStateSignature, kPictureStateVersion);
    r.Skip(kHeadSize);  // colour mode (not applied), flags, reserved
}

}  // namespace

// ---------------------------------------------------------------------------

PictureState MakePictureState(ShowDoc& doc, CContour* contour, const FloatRect& visibleRect,
                              double pickTolerance) {
    // Fills in what the document knows. Layers, colour quantity, vector kind and settings keep
    // their defaults and are the caller's to set. The state only points to the document and the
    // contour, so both must outlive it.
    PictureState s;
    s.problemType = doc.GetProblemKind();
    s.unitsPerMetre = doc.GetUnitsPerMetre();
    s.modelRect = doc.GetExtent();
    s.visibleRect = visibleRect;
    s.pickTolerance = pickTolerance;
    s.offeredQuantities = doc.OfferedQuantityMask();
    s.contour = contour;
    s.doc = &doc;
    return s;
}

std::string PictureStateFileExtension() {
    const std::string filter = LoadResString(kStrPictureStateFilter);
    const std::size_t bar = filter.find('|');
    // The filter has the form "text|*.ext|...". Two characters after the bar, the bar itself and
    // the star, are passed over and the next four are taken, which gives ".ext". A shorter filter
    // gives an empty extension.
    if (bar == std::string::npos || bar + 6 > filter.size()) return {};
    return filter.substr(bar + 2, 4);
}

// An empty result means that the name cannot be used. A name with a null character is refused
// because file calls taking a C string would cut it there.
std::string CompletePictureStatePath(const std::string& resultsPath, const std::string& name) {
    if (name.empty() || name.find('\0') != std::string::npos) return {};
    std::filesystem::path p(ToNativePath(name));
    if (!p.has_filename() || p.filename() == "." || p.filename() == "..") return {};
    // A relative name is taken from the folder of the results file, not from the current directory
    // of the process.
    if (p.is_relative()) p = std::filesystem::path(resultsPath).parent_path() / p;
    // Replaces an extension the user typed: "a.txt" and "a" lead to the same file. Normalising
    // then removes "." and ".." from the text alone, without looking at the disk.
    p.replace_extension(PictureStateFileExtension());
    return p.lexically_normal().string();
}

// Answers an empty text when the state may be saved, otherwise what is wrong with it. It applies
// the limits that reading enforces, so that a saved file can be loaded again.
std::string CheckStateForSave(const PictureState& state) {
    if (state.problemType < 0 || state.problemType > 63)
        return "problem type " + std::to_string(state.problemType);
    // Written as a negated comparison so that not-a-number is refused as well. The test comes
    // before the family's early return because the contour is divided by this factor in either
    // case.
    if (!(state.unitsPerMetre > 0.0) || !std::isfinite(state.unitsPerMetre))
        return "units per metre " + std::to_string(state.unitsPerMetre);
    // A family's own settings were checked by the family.
    if (!state.familySettings.empty()) return {};
    if ((state.layers & ~kLayerAll) != 0) return "picture layers " + std::to_string(state.layers);
    if (state.colourQuantity >= kPictureRangeCount)
        return "colour quantity " + std::to_string(state.colourQuantity);
    if (state.vectorKind > 1) return "vector kind " + std::to_string(state.vectorKind);
    const FloatRect& v = state.visibleRect;
    // The differences are tested rather than the coordinates: an infinite coordinate gives an
    // infinite or not-a-number difference, and so do finite ends too far apart for a float width.
    if (v.IsEmpty() || !std::isfinite(v.x1 - v.x0) || !std::isfinite(v.y1 - v.y0) ||
        !(v.x0 < v.x1) || !(v.y0 < v.y1))
        return "the visible rectangle is empty";
    if (!(state.unitsPerMetre > 0.0) || !std::isfinite(state.unitsPerMetre))
        return "units per metre " + std::to_string(state.unitsPerMetre);
    const SettingsProblem problem = ValidatePictureSettings(state.settings, state.visibleRect);
    if (!problem.Ok())
        return "settings slot " + std::to_string(problem.slot) + ": " +
               PictureSettingsMessage(problem.message);
    return {};
}

// Builds the complete new file in memory, so a state that fails the check, or a contour too long
// for a chunk, throws before anything on disk is touched.
std::vector<std::uint8_t> BuildPictureStateImage(const PictureState& state,
                                                 const std::vector<RawStateChunk>& old) {
    if (const std::string problem = CheckStateForSave(state); !problem.empty())
        throw std::invalid_argument(problem);
    CMemFile file;
    WriteFileSignature(file, FileHeader{kPictureStateSignature, kPictureStateVersion, 0});
    ChunkWriter cw(file);
    BinaryWriter& w = cw.W();
    w.WriteU8(state.monochrome ? 'g' : 'c');
    w.WriteU16(0);
    const std::uint8_t reserved[17] = {};
    w.WriteBytes(reserved, sizeof reserved);

    WriteSettings(cw, state);
    const bool withContour = state.contour != nullptr && state.contour->BranchCount() > 0;
    if (withContour) WriteContour(cw, state, *state.contour);
    for (const RawStateChunk& c : old) {
        // All old chunks of this problem type go, including its contour. If the state has no
        // contour now, the old one is therefore removed from the file.
        if (c.Index() == state.problemType) continue;
        // A new contour also displaces those stored under other problem types, because
        // ReadPictureState takes a contour chunk whatever its index is.
        if (withContour && c.Code() == kContour) continue;
        w.WriteI16(c.length);
        w.WriteU16(c.tag);
        if (!c.payload.empty()) w.WriteBytes(c.payload.data(), c.payload.size());
    }
    // A zero length ends the outer list; ReadStateChunks stops there.
    w.WriteI16(0);
    return file.Detach();
}

// Splits the file into its outer chunks without looking into them. Payloads stay raw, which lets
// chunks with unknown codes survive a save.
std::vector<RawStateChunk> ReadStateChunks(CFile& file) {
    BinaryReader r(file);
    ReadHead(file, r);
    std::vector<RawStateChunk> chunks;
    for (;;) {
        const std::uint64_t at = file.GetPosition();
        RawStateChunk c;
        c.length = r.ReadI16();
        if (c.length == 0) break;
        if (c.length < 2)
            Damaged(r.GetPath(), "chunk length " + std::to_string(c.length) + " at offset " +
                                     std::to_string(at));
        // The length field has been read already, so the bytes remaining are compared directly
        // with the tag and payload that the length counts.
        if (static_cast<std::uint64_t>(c.length) > r.BytesRemaining())
            Damaged(r.GetPath(), "chunk of length " + std::to_string(c.length) + " at offset " +
                                     std::to_string(at) + " runs past the end of the file");
        c.tag = r.ReadU16();
        c.payload = r.ReadBytes(static_cast<std::size_t>(c.length - 2));
        chunks.push_back(std::move(c));
    }
    return chunks;
}

// The state passed in supplies the problem type, the units and every value the file lacks.
PictureStateLoadInfo ReadPictureState(CFile& file, PictureState& state) {
    const std::string path = file.GetFilePath();
    const double upm = state.unitsPerMetre;
    Loaded loaded;
    for (RawStateChunk& c : ReadStateChunks(file)) {
        // Settings count only when they belong to the state's problem type; those of other types
        // are passed over. Contours are taken for any type, and the last one in the file wins.
        if (c.Code() == kSettings && c.Index() == state.problemType) {
            // With a family reader, loaded.settings stays false, so the check of the merged record
            // below is skipped.
            if (state.readFamilySettings)
                state.readFamilySettings(c.payload);
            else
                ReadSettings(std::move(c.payload), path, upm, loaded);
        } else if (c.Code() == kContour) {
            loaded.contour = ReadContour(std::move(c.payload), path, upm);
        }
    }

    // Everything is read: build the new state aside and check it whole.
    PictureState next = state;
    PictureStateLoadInfo info;
    info.settingsFound = loaded.settings;
    if (loaded.visible) {
        next.visibleRect = *loaded.visible;
        info.visibleRectFound = true;
    }
    if (loaded.tolerance) next.pickTolerance = *loaded.tolerance;
    if (loaded.layers) next.layers = *loaded.layers;
    if (loaded.colourQuantity) next.colourQuantity = *loaded.colourQuantity;
    if (loaded.vectorKind) next.vectorKind = *loaded.vectorKind;
    if (loaded.levels) next.settings.levels = *loaded.levels;
    for (int i = 0; i < kPictureRangeCount; ++i) {
        for (int k = 0; k < 2; ++k) {
            if (loaded.range[i][k]) next.settings.range[i][k] = *loaded.range[i][k];
        }
    }
    if (loaded.gridStep) next.settings.gridStep = *loaded.gridStep;
    for (int k = 0; k < 2; ++k) {
        if (loaded.vectorScale[k]) next.settings.vectorScale[k] = *loaded.vectorScale[k];
    }
    if (loaded.isolineStep) next.settings.isolineStep = *loaded.isolineStep;
    if (loaded.settings) {
        // Each value may be fine alone and still not fit the rest, some of which may come from the
        // present state. An isoline step of 0.001 over a range from 0 to 100 asks for 100000 lines
        // and is refused, the limit being 10000.
        const SettingsProblem problem = ValidatePictureSettings(next.settings, next.visibleRect);
        if (!problem.Ok())
            Damaged(path, "settings slot " + std::to_string(problem.slot) + ": " +
                              PictureSettingsMessage(problem.message));
    }
    // The lock matters only when the file brings a contour. The test has to come before the state
    // is assigned, so that a refusal leaves settings and contour as they were.
    if (loaded.contour && state.contour != nullptr && state.contour->IsLocked())
        throw std::runtime_error(LoadResString(kMsgContourInUse));

    // Apply: nothing below can fail.
    CContour* contour = state.contour;
    state = next;
    state.contour = contour;
    if (loaded.contour && contour != nullptr) {
        RestoreContour(state, *loaded.contour);
        info.contourFound = true;
    }
    return info;
}

// ---------------------------------------------------------------------------

RawStateChunk MakeContourChunk(const CContour& contour, int problemType, double unitsPerMetre) {
    // WriteContour needs only the problem type and the units from the state; the other members
    // keep their defaults.
    PictureState s;
    s.problemType = problemType;
    s.unitsPerMetre = unitsPerMetre;
    CMemFile file;
    ChunkWriter cw(file);
    WriteContour(cw, s, contour);
    const std::vector<std::uint8_t> bytes = file.Detach();
    RawStateChunk chunk;
    // The header is put together low byte first, the order in which the file stores it.
    chunk.length = static_cast<std::int16_t>(bytes[0] | (bytes[1] << 8));
    chunk.tag = static_cast<std::uint16_t>(bytes[2] | (bytes[3] << 8));
    chunk.payload.assign(bytes.begin() + 4, bytes.end());
    return chunk;
}

// Splits restoring in two: parsing and the lock test, which may throw, happen now, and the
// returned function only applies the result. A caller can so prepare several things and change
// nothing until all have succeeded.
std::function<void()> PrepareContourChunk(const RawStateChunk& chunk, const std::string& path,
                                          const PictureState& target) {
    // The shared pointer keeps copies of the returned function cheap: they all use the one parsed
    // list.
    auto branches = std::make_shared<std::vector<LoadedBranch>>(
        ReadContour(chunk.payload, path, target.unitsPerMetre));
    if (target.contour != nullptr && target.contour->IsLocked())
        throw std::runtime_error(LoadResString(kMsgContourInUse));
    // The function holds a copy of the state, but contour and document in it are plain pointers
    // and must still exist when it is called.
    PictureState where = target;
    return [where, branches] {
        if (where.contour != nullptr) RestoreContour(where, *branches);
    };
}

// The counterpart of ReadStateChunks for a ready list. Chunks are written in the given order
// without checks, so each length must equal the payload size plus 2, or the reader would lose its
// place.
std::vector<std::uint8_t> BuildStateImage(bool monochrome,
                                          const std::vector<RawStateChunk>& chunks) {
    CMemFile file;
    WriteFileSignature(file, FileHeader{kPictureStateSignature, kPictureStateVersion, 0});
    BinaryWriter w(file);
    w.WriteU8(monochrome ? 'g' : 'c');
    w.WriteU16(0);
    const std::uint8_t reserved[17] = {};
    w.WriteBytes(reserved, sizeof reserved);
    for (const RawStateChunk& c : chunks) {
        w.WriteI16(c.length);
        w.WriteU16(c.tag);
        if (!c.payload.empty()) w.WriteBytes(c.payload.data(), c.payload.size());
    }
    w.WriteI16(0);
    return file.Detach();
}

CStatus::CStatus(PictureState& state, std::string path) : m_state(state), m_path(std::move(path)) {}

std::vector<RawStateChunk> ReadStateChunksAt(const std::string& path) {
    struct stat st {};
    // A path that stat cannot reach gives an empty list, so a file not yet saved counts as one
    // without chunks. A file that exists but is damaged throws.
    if (::stat(path.c_str(), &st) != 0) return {};
    CFile in(path, CFile::modeRead | CFile::shareDenyWrite);
    std::vector<RawStateChunk> chunks = ReadStateChunks(in);
    in.Close();
    return chunks;
}

void ReplaceStateFile(const std::string& path, const std::vector<std::uint8_t>& image) {
    // Commit comes last: if Write or Flush throws, the function is left before the new content is
    // committed.
    ReplacingFile out(path);
    out.Write(image.data(), static_cast<unsigned>(image.size()));
    out.Flush();
    out.Commit();
}

// Answers false with the reason in m_error; no standard exception leaves it.
bool CStatus::Save() {
    m_error.clear();
    if (m_path.empty()) {
        m_error = LoadResString(kMsgChooseStateFile);
        return false;
    }
    try {
        std::vector<RawStateChunk> old;
        struct stat st {};
        if (::stat(m_path.c_str(), &st) == 0) {
            CFile in(m_path, CFile::modeRead | CFile::shareDenyWrite);
            // Reads the present file first, so that other problem types keep their chunks. If that
            // file is damaged this throws, and the save fails without overwriting it.
            old = ReadStateChunks(in);
            // Closed before the file is replaced, so that the program's own open handle is out of
            // the way.
            in.Close();
        }
        ReplaceStateFile(m_path, BuildPictureStateImage(m_state, old));
        return true;
    } catch (const std::exception& e) {
        m_error = e.what();
    }
    return false;
}

bool CStatus::Load() {
    m_error.clear();
    // Cleared first, so after a failed load the info does not describe an earlier one.
    m_info = {};
    if (m_path.empty()) {
        m_error = LoadResString(kMsgChooseStateFile);
        return false;
    }
    CFile in;
    CFileException openError;
    // A file that does not open is reported with the system's reason and kept apart from a damaged
    // one, which gets its own message below.
    if (!in.Open(m_path, CFile::modeRead | CFile::shareDenyWrite, &openError)) {
        m_error = openError.what();
        return false;
    }
    try {
        m_info = ReadPictureState(in, m_state);
        in.Close();
        return true;
    } catch (const CException& e) {
        // This handler stands before the general one because handlers are tried in order. Its text
        // names the file as damaged and adds the detail; other exceptions, such as the one for a
        // contour in use, show their own text alone.
        m_error = FormatResString(kMsgPictureStateDamaged, {m_path}) + "\n" + e.what();
    } catch (const std::exception& e) {
        m_error = e.what();
    }
    in.Abort();
    return false;
}

}  // namespace ShowSpace
