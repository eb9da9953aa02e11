// The stress family's settings chunk of the picture-state file.

#include "post/stress/stress_picture_state.h"

#include <cfloat>
#include <cmath>
#include <cstring>
#include <optional>

#include "base/binary_io.h"
#include "platform/exceptions.h"
#include "platform/mem_file.h"
#include "post/picture_settings.h"
#include "post/picture_state_file.h"

namespace ShowSpaceStress {

namespace {

// The number serves twice: as the problem type of the saved state and as the tag index of chunks 5
// to 8, 50, 51 and 57. The reader looks at the index of chunks 60 and 73 and at no other.
constexpr int kStressStateType = 4;

// The code takes the low byte and the index the six bits above it, so code 60 with index 12 gives
// 0x0C3C. An index above 63 would lose its high bits; Next takes the tag apart with the same
// masks.
std::uint16_t StressTag(int code, int index) {
    return static_cast<std::uint16_t>((code & 0xFF) | ((index & 0x3F) << 8));
}

// Chunks written into memory; Close patches the length in.
class StressChunkWriter {
  public:
    StressChunkWriter() : m_w(m_file) {}
    BinaryWriter& W() { return m_w; }
    // Writes a provisional length of 2, that of a chunk holding nothing but its tag, and returns
    // where that length stands. The caller keeps the position, so chunks can be opened inside one
    // another.
    std::uint64_t Open(int code, int index) {
        const std::uint64_t at = m_file.GetPosition();
        m_w.WriteI16(2);
        m_w.WriteU16(StressTag(code, index));
        return at;
    }
    // The current position is taken as the chunk's end, so an inner chunk has to be closed before
    // its container and before anything else is written.
    void Close(std::uint64_t at) {
        const std::uint64_t end = m_file.GetPosition();
        m_file.Seek(static_cast<std::int64_t>(at), CFile::begin);
        // The length counts the tag and the payload but not itself: a chunk with one double takes
        // 2 + 2 + 8 = 12 bytes and gets the length 10. It has to fit a signed 16-bit number.
        m_w.WriteI16(static_cast<std::int16_t>(end - at - 2));
        // Back to the end, or the next chunk would overwrite this one's payload.
        m_file.Seek(static_cast<std::int64_t>(end), CFile::begin);
    }
    void U16(int code, int index, int v) {
        const auto at = Open(code, index);
        m_w.WriteU16(static_cast<std::uint16_t>(v));
        Close(at);
    }
    void F64(int code, int index, double v) {
        const auto at = Open(code, index);
        m_w.WriteF64(v);
        Close(at);
    }
    std::vector<std::uint8_t> Detach() { return m_file.Detach(); }

  private:
    // Declared before the writer, which is constructed on it.
    CMemFile m_file;
    BinaryWriter m_w;
};

// Writes 16 bytes, which is the size the reader expects of chunk 8 and half of what it expects of
// chunk 6. The division is done in double and rounded to float once.
void StressWriteRect(BinaryWriter& w, double x0, double y0, double x1, double y1, double upm) {
    w.WriteF32(static_cast<float>(x0 / upm));
    w.WriteF32(static_cast<float>(y0 / upm));
    w.WriteF32(static_cast<float>(x1 / upm));
    w.WriteF32(static_cast<float>(y1 / upm));
}

// Keeps the centre and takes half the longer side both ways: a rectangle from (0, 0) to (4, 2) has
// the centre (2, 1) and half side 2, and is written as (0, -1) to (4, 3).
void StressWriteSquare(BinaryWriter& w, const FloatRect& r, double upm) {
    const double cx = (double(r.x0) + r.x1) / 2, cy = (double(r.y0) + r.y1) / 2;
    const double half =
        std::max(std::fabs(double(r.x1) - r.x0), std::fabs(double(r.y1) - r.y0)) / 2;
    StressWriteRect(w, cx - half, cy - half, cx + half, cy + half, upm);
}

// Writer and reader both choose the unit factor of a range through this test, so a code added here
// changes the meaning of ranges in files already saved.
bool IsLengthCode(int code) { return code == 0 || code == 12 || code == 13; }

// A chunk list held in memory: every header and value read is checked
// against what the list still holds.
class StressChunkList {
  public:
    // The bytes are borrowed, not copied: the buffer must outlive the list and any nested list
    // made from Rest.
    StressChunkList(const std::uint8_t* data, std::size_t size, const std::string& path,
                    std::string where)
        : m_data(data), m_size(size), m_path(path), m_where(std::move(where)) {}

    [[noreturn]] void Damaged(const std::string& what) const {
        ThrowBadIndex(m_path, m_where + ": " + what);
    }
    // Steps to the next chunk header from wherever reading stopped. It does not skip an unread
    // payload, so the caller must consume each chunk entirely, by Expect and matching reads, Rest
    // or SkipRest, before calling again. False means the list ended exactly at a chunk boundary.
    bool Next(int& code, int& index, std::size_t& payload) {
        if (m_at == m_size) return false;
        if (m_size - m_at < 4)
            Damaged(std::to_string(m_size - m_at) + " stray bytes at the end of the chunk list");
        std::int16_t length = 0;
        // Copied byte by byte because a chunk may begin at an address that is not aligned for the
        // type.
        std::memcpy(&length, m_data + m_at, 2);
        std::uint16_t tag = 0;
        std::memcpy(&tag, m_data + m_at + 2, 2);
        // The tag is part of the length, so 2 is an empty chunk and the smallest legal value;
        // anything less would make the payload size below wrap around.
        if (length < 2) Damaged("chunk length " + std::to_string(length));
        // With 10 bytes left, 8 follow the length field: a length of 8 is accepted and 9 is
        // refused. The test for 4 bytes above keeps this subtraction from wrapping.
        if (static_cast<std::size_t>(length) > m_size - m_at - 2)
            Damaged("chunk of length " + std::to_string(length) + " runs past its container");
        m_at += 4;
        code = tag & 0xFF;
        index = (tag >> 8) & 0x3F;
        payload = static_cast<std::size_t>(length) - 2;
        m_end = m_at + payload;
        return true;
    }
    // Exact equality matters: a longer payload would leave bytes that Next would take for a
    // header.
    void Expect(int code, std::size_t payload, std::size_t expected) const {
        if (payload != expected)
            Damaged("chunk " + std::to_string(code) + " has " + std::to_string(payload) +
                    " payload bytes instead of " + std::to_string(expected));
    }
    std::uint16_t U16() { return Read<std::uint16_t>(); }
    float F32() { return Read<float>(); }
    double F64() { return Read<double>(); }
    // The rest of the current chunk (skipped, or read as a nested list).
    const std::uint8_t* Rest(std::size_t& size) {
        // The position moves to the chunk's end at once, so the outer list continues correctly
        // however the caller reads the returned bytes.
        size = m_end - m_at;
        const std::uint8_t* p = m_data + m_at;
        m_at = m_end;
        return p;
    }
    void SkipRest() { m_at = m_end; }
    const std::string& Path() const { return m_path; }

  private:
    template <class T>
    T Read() {
        // The limit is the current chunk, not the whole buffer, so a short chunk cannot borrow
        // bytes from its neighbour. Before the first Next both offsets are 0 and a read is
        // refused.
        if (m_end - m_at < sizeof(T)) Damaged("a value runs past its chunk");
        T v;
        std::memcpy(&v, m_data + m_at, sizeof(T));
        m_at += sizeof(T);
        return v;
    }

    const std::uint8_t* m_data;
    std::size_t m_size;
    std::size_t m_at = 0;
    std::size_t m_end = 0;
    std::string m_path;
    std::string m_where;
};

// Narrowing a double beyond the float range is undefined in C++, so such values, infinities and
// NaN are reported as damage first. The list is needed for its error message alone.
float StressFloatOf(StressChunkList& list, double v, const char* what) {
    if (!std::isfinite(v) || std::fabs(v) > double(FLT_MAX))
        list.Damaged(std::string(what) + " " + std::to_string(v));
    return static_cast<float>(v);
}

FloatRect StressReadRect(StressChunkList& list, double upm, const char* what) {
    double v[4];
    // Multiplied in double, so that a product too large for a float reaches the check below as a
    // finite number.
    for (double& x : v) x = double(list.F32()) * upm;
    FloatRect r{StressFloatOf(list, v[0], what), StressFloatOf(list, v[1], what),
                StressFloatOf(list, v[2], what), StressFloatOf(list, v[3], what)};
    // Equal and reversed sides both count as empty.
    if (!(r.x0 < r.x1) || !(r.y0 < r.y1)) list.Damaged(std::string(what) + " is empty");
    return r;
}

}  // namespace

// The visible rectangle goes out twice, squared in chunk 5 and as it is in chunk 8. Chunk 8 must
// come second: the reader lets the later one win, and so gets the true rectangle back.
std::vector<std::uint8_t> StressSettingsPayload(const StressViewState& s, double upm,
                                                const bool (&offered)[kStressValueCount]) {
    StressChunkWriter cw;
    BinaryWriter& w = cw.W();
    const int t = kStressStateType;
    const auto square = cw.Open(5, t);
    const auto rects = cw.Open(6, t);
    StressWriteSquare(w, s.modelRect, upm);
    StressWriteSquare(w, s.visibleRect, upm);
    cw.Close(rects);
    cw.F64(7, t, s.pickTolerance);
    cw.Close(square);
    const auto visible = cw.Open(8, t);
    StressWriteRect(w, s.visibleRect.x0, s.visibleRect.y0, s.visibleRect.x1, s.visibleRect.y1, upm);
    cw.Close(visible);
    cw.U16(50, t, s.layers & 0xFFFF);
    cw.U16(51, t, s.colourQuantity);
    cw.U16(57, t, s.settings.levels);
    for (int c = 0; c < kStressValueCount; ++c) {
        // A code without a chunk keeps, on reading, the range the receiving state already had.
        if (!offered[c]) continue;
        const double f = IsLengthCode(c) ? upm : 1.0;
        // The index is the quantity code itself, so the codes must stay below 64. For code 12 at
        // 1000 units per metre, a range of 0 to 50 is stored as 0 to 0.05.
        const auto at = cw.Open(60, c);
        w.WriteF64(s.settings.range[c][0] / f);
        w.WriteF64(s.settings.range[c][1] / f);
        cw.Close(at);
    }
    cw.F64(70, 0, double(s.settings.gridStep) / upm);
    // A scale that multiplies a length converts the opposite way to a length: 2 at 1000 units per
    // metre is stored as 2000, and reading divides it back to 2.
    cw.F64(71, 0, double(s.settings.vectorScale) * upm);
    cw.U16(55, 0, s.vectorKind);
    cw.U16(56, 0, s.principal);
    cw.F64(73, 0, s.settings.principalScale[0]);
    cw.F64(73, 1, s.settings.principalScale[1]);
    cw.F64(74, 0, double(s.settings.deformationScale) * upm);
    return cw.Detach();
}

void ReadStressSettingsPayload(const std::vector<std::uint8_t>& payload, const std::string& path,
                               double upm, StressViewState& state, bool* visibleFound) {
    // All changes go to this copy, so an exception at any point below leaves the caller's state as
    // it was.
    StressViewState next = state;
    bool visible = false;
    StressChunkList list(payload.data(), payload.size(), path, "stress settings");
    int code = 0, index = 0;
    std::size_t n = 0;
    while (list.Next(code, index, n)) {
        switch (code) {
            case 5: {
                std::size_t size = 0;
                const std::uint8_t* rest = list.Rest(size);
                // Chunk 5 is itself a list of chunks and is walked by a second reader over the
                // same bytes, with its own name in the error messages.
                StressChunkList inner(rest, size, path, "square rectangles");
                int c = 0, i = 0;
                std::size_t m = 0;
                while (inner.Next(c, i, m)) {
                    if (c == 6) {
                        inner.Expect(c, m, 32);
                        for (int k = 0; k < 4; ++k) inner.F32();  // the model's: informative
                        // Stands in for the visible rectangle when no chunk 8 follows.
                        next.visibleRect = StressReadRect(inner, upm, "the square rectangle");
                        visible = true;
                    } else if (c == 7) {
                        inner.Expect(c, m, 8);
                        const double t = inner.F64();
                        // Zero is accepted. The tolerance is not converted by the units per metre
                        // on either side.
                        if (!std::isfinite(t) || t < 0.0)
                            inner.Damaged("picking tolerance " + std::to_string(t));
                        next.pickTolerance = t;
                    } else {
                        inner.SkipRest();
                    }
                }
                break;
            }
            case 8:
                list.Expect(code, n, 16);
                next.visibleRect = StressReadRect(list, upm, "the visible rectangle");
                visible = true;
                break;
            case 50: {
                list.Expect(code, n, 2);
                const int v = list.U16();
                // Six layer bits exist: 63 passes, 64 is refused.
                if ((v & ~0x3F) != 0) list.Damaged("picture layers " + std::to_string(v));
                next.layers = v;
                break;
            }
            case 51: {
                list.Expect(code, n, 2);
                const int v = list.U16();
                // The value comes from an unsigned 16-bit word, so it cannot be negative and the
                // upper bound is enough.
                if (v >= kStressValueCount) list.Damaged("colour-map code " + std::to_string(v));
                next.colourQuantity = v;
                break;
            }
            case 55:
                list.Expect(code, n, 2);
                next.vectorKind = list.U16();
                break;
            case 57:
                list.Expect(code, n, 2);
                next.settings.levels = list.U16();
                break;
            case 60: {
                list.Expect(code, n, 16);
                // The tag can carry an index up to 63, so it is checked before it is used on the
                // array.
                if (index >= kStressValueCount)
                    list.Damaged("range of code " + std::to_string(index));
                const double f = IsLengthCode(index) ? upm : 1.0;
                // The lower end is stored first; two separate statements fix the order of the
                // reads.
                next.settings.range[index][0] = StressFloatOf(list, list.F64() * f, "range");
                next.settings.range[index][1] = StressFloatOf(list, list.F64() * f, "range");
                break;
            }
            case 70:
                list.Expect(code, n, 8);
                next.settings.gridStep = StressFloatOf(list, list.F64() * upm, "grid step");
                break;
            case 71:
                list.Expect(code, n, 8);
                next.settings.vectorScale = StressFloatOf(list, list.F64() / upm, "vector scale");
                break;
            case 73:
                list.Expect(code, n, 8);
                if (index > 1) list.Damaged("principal scale " + std::to_string(index));
                next.settings.principalScale[index] =
                    StressFloatOf(list, list.F64(), "principal scale");
                break;
            case 74:
                list.Expect(code, n, 8);
                next.settings.deformationScale =
                    StressFloatOf(list, list.F64() / upm, "deformation scale");
                break;
            default:  // the principal selector and chunks of later versions
                list.SkipRest();
                break;
        }
    }
    // Checked after the whole list, because the values found are combined with those the state
    // already had and the result has to be consistent as a whole.
    const StressSettingsProblem problem =
        ValidateStressPictureSettings(next.settings, next.visibleRect);
    if (!problem.Ok())
        list.Damaged("settings word " + std::to_string(problem.word) + ": " +
                     ShowSpace::PictureSettingsMessage(problem.message));
    state = next;
    if (visibleFound != nullptr) *visibleFound = visible;
}

namespace {

// Saving and loading both start here, so they address the same problem type.
ShowSpace::PictureState StressBaseState(ShowDoc& doc, ShowSpace::CContour* contour,
                                        const StressViewState& view) {
    ShowSpace::PictureState s =
        ShowSpace::MakePictureState(doc, contour, view.visibleRect, view.pickTolerance);
    s.problemType = kStressStateType;
    return s;
}

}  // namespace

bool SaveStressPictureState(ShowDoc& doc, const StressViewState& state,
                            ShowSpace::CContour* contour, const std::string& path,
                            std::string* error) {
    const StressSettingsProblem problem =
        ValidateStressPictureSettings(state.settings, state.visibleRect);
    if (!problem.Ok()) {
        if (error != nullptr) *error = ShowSpace::PictureSettingsMessage(problem.message);
        return false;
    }
    bool offered[kStressValueCount];
    for (int c = 0; c < kStressValueCount; ++c) {
        bool any = false;
        // One solved block that has the value is enough. Without a solved block nothing is offered
        // and no range is written.
        for (const ShowSpace::PostBlock& b : doc.m_Blocks)
            any = any || (b.IsSolved() && !doc.IsValueMissing(c, &b));
        offered[c] = any;
    }
    ShowSpace::PictureState s = StressBaseState(doc, contour, state);
    s.familySettings = StressSettingsPayload(state, doc.GetUnitsPerMetre(), offered);
    ShowSpace::CStatus status(s, path);
    if (status.Save()) return true;
    if (error != nullptr) *error = status.LastError();
    return false;
}

bool LoadStressPictureState(ShowDoc& doc, StressViewState& state, ShowSpace::CContour* contour,
                            const std::string& path, std::string* error, bool* visibleFound) {
    ShowSpace::PictureState s = StressBaseState(doc, contour, state);
    // The payload is read and checked while the file is; it is applied
    // only when the whole load (the contour too) succeeded.
    std::optional<StressViewState> read;
    bool visible = false;
    const double upm = doc.GetUnitsPerMetre();
    // The callback holds references to locals of this function and runs inside Load, so they must
    // stay alive until Load returns.
    s.readFamilySettings = [&](const std::vector<std::uint8_t>& payload) {
        StressViewState next = state;
        ReadStressSettingsPayload(payload, path, upm, next, &visible);
        // Reached when the payload was read without an exception; otherwise the optional stays
        // empty.
        read = next;
    };
    ShowSpace::CStatus status(s, path);
    if (!status.Load()) {
        if (error != nullptr) *error = status.LastError();
        return false;
    }
    // A file without the stress chunk still loads: the state then stays as it is, and the visible
    // rectangle is reported as not found.
    if (read) state = *read;
    if (visibleFound != nullptr) *visibleFound = read.has_value() && visible;
    return true;
}

}  // namespace ShowSpaceStress
