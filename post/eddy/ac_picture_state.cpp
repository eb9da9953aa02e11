/*
 * Saves the picture state of one AC problem type to a state file and restores it, as a list of
 * chunks that each carry a length, a code and an index. Saving checks the settings, packs them
 * into one chunk, adds the contour if there is one and carries over old chunks of other problem
 * types. Loading parses into optional values, merges them over a copy of the present state, checks
 * the result and only then assigns it, so rejected input leaves the caller's state as it was.
 * CStatus drives both directions and turns exceptions into an error text.
 */
#include "post/eddy/ac_picture_state.h"

#include <cfloat>
#include <cmath>
#include <cstring>
#include <functional>
#include <optional>
#include <stdexcept>

#include "platform/exceptions.h"
#include "platform/file.h"
#include "platform/resources.h"
#include "post/contour.h"
#include "post/eddy/field_evaluator.h"

namespace ShowSpaceEddy {

using ShowSpace::RawStateChunk;

namespace {

// Codes of the top-level chunks handled here. The index of a settings chunk is the problem type,
// so one file can hold the settings of several types side by side.
constexpr int kAcSettingsCode = 10;
constexpr int kAcContourCode = 20;

// Packs the code into the low byte and the index into the six bits above it: code 10 with index 3
// gives 0x030A. An index above 63 would lose its high bits.
std::uint16_t AcTag(int code, int index) {
    return static_cast<std::uint16_t>((code & 0xFF) | ((index & 0x3F) << 8));
}

// Little-endian bytes of a chunk list.
class AcBytes {
  public:
    void U16(std::uint16_t v) {
        m_b.push_back(static_cast<std::uint8_t>(v & 0xFF));
        m_b.push_back(static_cast<std::uint8_t>(v >> 8));
    }
    // The bits are copied to an integer and written by shifts, so the file's byte order does not
    // depend on the machine: 1.0f is 0x3F800000 and becomes 00 00 80 3F.
    void F32(float f) {
        std::uint32_t u;
        std::memcpy(&u, &f, 4);
        for (int i = 0; i < 4; ++i) m_b.push_back(static_cast<std::uint8_t>(u >> (8 * i)));
    }
    void F64(double d) {
        std::uint64_t u;
        std::memcpy(&u, &d, 8);
        for (int i = 0; i < 8; ++i) m_b.push_back(static_cast<std::uint8_t>(u >> (8 * i)));
    }
    // A chunk header; Close patches its length.
    std::size_t Open(int code, int index) {
        // Returns the offset of the length field, not a pointer, because the buffer may move while
        // the payload grows. Chunks nest if the inner one is closed before the outer one.
        const std::size_t at = m_b.size();
        U16(0);
        U16(AcTag(code, index));
        return at;
    }
    void Close(std::size_t at) {
        // The length counts the tag and the payload but not its own two bytes: a chunk with an F64
        // occupies 12 bytes and stores 10.
        const std::size_t length = m_b.size() - at - 2;
        // The reader takes the length as a signed 16-bit number, so anything above 32767 would
        // come back negative and be refused.
        if (length > 32767) throw std::length_error("picture state chunk too long");
        m_b[at] = static_cast<std::uint8_t>(length & 0xFF);
        m_b[at + 1] = static_cast<std::uint8_t>(length >> 8);
    }
    void ChunkU16(int code, int index, std::uint16_t v) {
        const std::size_t at = Open(code, index);
        U16(v);
        Close(at);
    }
    void ChunkF64(int code, int index, double v) {
        const std::size_t at = Open(code, index);
        F64(v);
        Close(at);
    }
    std::vector<std::uint8_t>& Data() { return m_b; }

  private:
    std::vector<std::uint8_t> m_b;
};

// Divides by the units per metre; AcReadRect multiplies by the same factor, so a rectangle
// survives a change of the length unit between saving and loading.
void AcRect(AcBytes& b, double x0, double y0, double x1, double y1, double upm) {
    b.F32(static_cast<float>(x0 / upm));
    b.F32(static_cast<float>(y0 / upm));
    b.F32(static_cast<float>(x1 / upm));
    b.F32(static_cast<float>(y1 / upm));
}

// The rectangle made square about its centre, in single precision.
void AcSquare(AcBytes& b, const FloatRect& r, double upm) {
    // The longer side becomes the side of the square, and each origin moves by the distance
    // between the two centres. For x 0 to 4 and y 0 to 2, s is 4, x0 stays 0 and y0 becomes 0 + (1
    // - 2) = -1, so y runs from -1 to 3.
    const float s = std::max(r.x1 - r.x0, r.y1 - r.y0);
    const float x0 = r.x0 + ((r.x0 + r.x1) / 2 - (r.x0 + r.x0 + s) / 2);
    const float y0 = r.y0 + ((r.y0 + r.y1) / 2 - (r.y0 + r.y0 + s) / 2);
    AcRect(b, x0, y0, x0 + s, y0 + s, upm);
}

[[noreturn]] void AcDamaged(const std::string& path, const std::string& what) {
    ThrowBadIndex(path, what);
}

// A bounds-checked reader of one chunk list.
class AcChunkList {
  public:
    // Reads the half-open byte range from begin to end. The bytes and the path are held by
    // reference and must outlive the list; a nested container is read by a second list over its
    // payload range.
    AcChunkList(const std::vector<std::uint8_t>& bytes, std::size_t begin, std::size_t end,
                const std::string& path)
        : m_b(bytes), m_pos(begin), m_end(end), m_path(path) {}

    // The next chunk: code, index and where its payload lies.
    bool Next(int& code, int& index, std::size_t& payload, std::size_t& size) {
        // Ending exactly at the end of the range is the normal finish; one to three bytes left
        // over are an error, since a header takes four.
        if (m_pos >= m_end) return false;
        if (m_end - m_pos < 4) AcDamaged(m_path, "picture state: a chunk header is cut short");
        const int length = static_cast<std::int16_t>(m_b[m_pos] | (m_b[m_pos + 1] << 8));
        const std::uint16_t tag =
            static_cast<std::uint16_t>(m_b[m_pos + 2] | (m_b[m_pos + 3] << 8));
        // A length below 2 could not even cover the tag, and this test also catches negative
        // values. The upper bound is what remains after the length field, so a nested chunk cannot
        // reach past its container.
        if (length < 2 || static_cast<std::size_t>(length) > m_end - m_pos - 2)
            AcDamaged(m_path, "picture state: chunk " + std::to_string(tag & 0xFF) + " of length " +
                                  std::to_string(length) + " does not fit its container");
        code = tag & 0xFF;
        index = (tag >> 8) & 0x3F;
        payload = m_pos + 4;
        size = static_cast<std::size_t>(length - 2);
        // Steps over the length field and everything it counts: a stored length of 10 gives a
        // payload of 8 bytes and moves the position by 12.
        m_pos += 2 + static_cast<std::size_t>(length);
        return true;
    }
    // This and the two readers below do no bounds check of their own. Call Expect for the chunk
    // first; Next has already made sure that the payload lies inside the range.
    std::uint16_t U16(std::size_t at) const {
        return static_cast<std::uint16_t>(m_b[at] | (m_b[at + 1] << 8));
    }
    float F32(std::size_t at) const {
        std::uint32_t u = 0;
        for (int i = 0; i < 4; ++i) u |= static_cast<std::uint32_t>(m_b[at + i]) << (8 * i);
        float f;
        std::memcpy(&f, &u, 4);
        return f;
    }
    double F64(std::size_t at) const {
        std::uint64_t u = 0;
        for (int i = 0; i < 8; ++i) u |= static_cast<std::uint64_t>(m_b[at + i]) << (8 * i);
        double d;
        std::memcpy(&d, &u, 8);
        return d;
    }
    void Expect(int code, std::size_t size, std::size_t expected) const {
        if (size != expected)
            AcDamaged(m_path, "picture state: chunk " + std::to_string(code) + " holds " +
                                  std::to_string(size) + " bytes, not " + std::to_string(expected));
    }

  private:
    const std::vector<std::uint8_t>& m_b;
    std::size_t m_pos;
    std::size_t m_end;
    const std::string& m_path;
};

// Tells whether a double can be narrowed to float: the conversion is undefined beyond the float
// range. NaN and infinities fail too.
bool FiniteFloat(double v) { return std::isfinite(v) && std::fabs(v) <= double(FLT_MAX); }

// What a settings chunk held.
struct AcLoaded {
    // An empty optional means that the file did not hold the value, and the merge then keeps the
    // present one. If a value occurs more than once, the last one read wins.
    std::optional<FloatRect> visible;
    std::optional<double> tolerance;
    std::optional<std::uint16_t> layers, colourQuantity, vectorKind, levels;
    std::optional<float> range[kLocalValueCount][2];
    std::optional<float> gridStep, isolineStep;
    std::optional<float> vectorScale[kAcVectorKinds];
    std::optional<std::pair<double, double>> phase;
};

FloatRect AcReadRect(const AcChunkList& list, std::size_t at, double upm, const std::string& path) {
    double v[4];
    // Scaled in double before the range test, because a finite float times the units per metre may
    // no longer fit a float.
    for (int i = 0; i < 4; ++i) v[i] = double(list.F32(at + 4 * static_cast<std::size_t>(i))) * upm;
    for (double x : v)
        if (!FiniteFloat(x)) AcDamaged(path, "picture state: a rectangle is out of range");
    if (!(v[2] > v[0]) || !(v[3] > v[1]))
        AcDamaged(path, "picture state: a rectangle without width or height");
    return FloatRect{static_cast<float>(v[0]), static_cast<float>(v[1]), static_cast<float>(v[2]),
                     static_cast<float>(v[3])};
}

void AcReadSettings(const std::vector<std::uint8_t>& bytes, const std::string& path, double upm,
                    AcLoaded& out) {
    AcChunkList list(bytes, 0, bytes.size(), path);
    int code = 0, index = 0;
    std::size_t at = 0, size = 0;
    // Checks a double and narrows it. A tiny positive value that rounds to zero as a float passes
    // here but is caught by CheckAcPictureSettings after the merge.
    const auto positiveFloat = [&](double v, const char* what) {
        if (!FiniteFloat(v) || !(v > 0.0))
            AcDamaged(path, std::string("picture state: ") + what + " is not a positive number");
        return static_cast<float>(v);
    };
    while (list.Next(code, index, at, size)) {
        switch (code) {
            // A container: its payload is a chunk list of its own. Inner codes other than 6 and 7
            // are skipped.
            case 5: {
                AcChunkList inner(bytes, at, at + size, path);
                int c = 0, i = 0;
                std::size_t a = 0, n = 0;
                while (inner.Next(c, i, a, n)) {
                    if (c == 6) {
                        // Two rectangles of four floats each: the model's in the first 16 bytes,
                        // the visible one in the next 16. Only the second is taken, and it is the
                        // squared version.
                        inner.Expect(c, n, 32);
                        out.visible = AcReadRect(inner, a + 16, upm, path);
                    } else if (c == 7) {
                        inner.Expect(c, n, 8);
                        const double t = inner.F64(a);
                        // Zero is accepted here, unlike the steps and scales. The tolerance is
                        // stored without unit scaling in both directions.
                        if (!std::isfinite(t) || t < 0.0)
                            AcDamaged(path, "picture state: a picking tolerance out of range");
                        out.tolerance = t;
                    }
                }
                break;
            }
            // The visible rectangle in its true proportions. The writer puts it after chunk 5, so
            // it replaces the squared one; without it the squared one stands.
            case 8:
                list.Expect(code, size, 16);
                out.visible = AcReadRect(list, at, upm, path);
                break;
            case 50:
                list.Expect(code, size, 2);
                out.layers = list.U16(at);
                // A bit outside the known layers is refused rather than masked off.
                if (*out.layers & ~kAcLayerAll)
                    AcDamaged(path, "picture state: unknown layer bits");
                break;
            case 51:
                list.Expect(code, size, 2);
                out.colourQuantity = list.U16(at);
                if (*out.colourQuantity >= kLocalValueCount)
                    AcDamaged(path, "picture state: colour quantity " +
                                        std::to_string(*out.colourQuantity));
                break;
            case 55:
                list.Expect(code, size, 2);
                out.vectorKind = list.U16(at);
                if (*out.vectorKind >= kAcVectorKinds)
                    AcDamaged(path,
                              "picture state: vector kind " + std::to_string(*out.vectorKind));
                break;
            case 57:
                list.Expect(code, size, 2);
                // Not checked here; the limits of 3 to 1000 are applied to the merged settings.
                out.levels = list.U16(at);
                break;
            case 60: {
                list.Expect(code, size, 16);
                // For this code the tag's index is the number of the local value, not the problem
                // type. It can be as large as 63, so it must be checked before it indexes the
                // array.
                if (index >= kLocalValueCount)
                    AcDamaged(path, "picture state: range of value " + std::to_string(index));
                // Only the size of each end is tested here; that the upper end exceeds the lower
                // one is checked after the merge.
                const double lo = list.F64(at), hi = list.F64(at + 8);
                if (!FiniteFloat(lo) || !FiniteFloat(hi))
                    AcDamaged(path, "picture state: range of value " + std::to_string(index) +
                                        " out of range");
                out.range[index][0] = static_cast<float>(lo);
                out.range[index][1] = static_cast<float>(hi);
                break;
            }
            case 70:
                list.Expect(code, size, 8);
                out.gridStep = positiveFloat(list.F64(at) * upm, "the vector grid step");
                break;
            case 71:
                list.Expect(code, size, 8);
                if (index >= kAcVectorKinds)
                    AcDamaged(path, "picture state: scale of vector kind " + std::to_string(index));
                out.vectorScale[index] = positiveFloat(list.F64(at), "a vector scale");
                break;
            case 72:
                list.Expect(code, size, 8);
                out.isolineStep = positiveFloat(list.F64(at), "the isoline step");
                break;
            case 80: {
                list.Expect(code, size, 8);
                const double c = list.F32(at), s = list.F32(at + 4);
                // The pair is a cosine and a sine, so its length must be 1 to within 0.001: (0.6,
                // 0.8) passes, (0, 0) does not. This also keeps the later division by the length
                // away from zero.
                if (!std::isfinite(c) || !std::isfinite(s) ||
                    std::fabs(std::hypot(c, s) - 1.0) > 1e-3)
                    AcDamaged(path, "picture state: the phase is not an angle");
                out.phase = {c, s};
                break;
            }
            default:  // 56, 81 and chunks of later versions
                break;
        }
    }
}

}  // namespace

// Returns an empty string if the settings are usable, otherwise a message for the user. Saving and
// loading share it, so settings that it refuses are neither written nor taken over.
std::string CheckAcPictureSettings(const AcPictureSettings& s) {
    if (s.levels < 3 || s.levels > 1000)
        return "The number of colours must lie between 3 and 1000.";
    for (int i = 0; i < kLocalValueCount; ++i) {
        const float lo = s.range[i][0], hi = s.range[i][1];
        // Written as a negated comparison of the ends, so equal ends count as empty too. All
        // values are tested, also those the problem does not offer and whose ranges are not saved.
        if (!std::isfinite(lo) || !std::isfinite(hi) || !(hi > lo))
            return "The range of value " + std::to_string(i) + " is empty.";
    }
    const auto positive = [](float v) { return std::isfinite(v) && v > 0.0f; };
    if (!positive(s.gridStep)) return "The vector grid step must be a positive number.";
    if (!positive(s.isolineStep)) return "The isoline step must be a positive number.";
    for (float scale : s.vectorScale)
        if (!positive(scale)) return "The vector scales must be positive numbers.";
    return {};
}

RawStateChunk BuildAcSettingsChunk(const AcPictureState& s) {
    const int type = s.problemType;
    const double upm = s.unitsPerMetre;
    AcBytes b;
    // The outer length includes the inner chunks, so chunks 6 and 7 must be closed before this
    // one.
    const std::size_t geometry = b.Open(5, type);
    {
        const std::size_t rects = b.Open(6, type);
        AcSquare(b, s.modelRect, upm);
        AcSquare(b, s.visibleRect, upm);
        b.Close(rects);
        b.ChunkF64(7, type, s.pickTolerance);
    }
    b.Close(geometry);
    {
        const std::size_t region = b.Open(8, type);
        AcRect(b, s.visibleRect.x0, s.visibleRect.y0, s.visibleRect.x1, s.visibleRect.y1, upm);
        b.Close(region);
    }
    b.ChunkU16(50, type, s.layers);
    b.ChunkU16(51, type, s.colourQuantity);
    // The cast loses nothing when called from BuildAcPictureStateImage, which has already held the
    // number of levels to at most 1000.
    b.ChunkU16(57, type, static_cast<std::uint16_t>(s.settings.levels));
    {
        const std::size_t phase = b.Open(80, type);
        b.F32(static_cast<float>(s.phaseCos));
        b.F32(static_cast<float>(s.phaseSin));
        b.Close(phase);
    }
    // Derived from the colour quantity written above; the reader here skips this chunk and chunk
    // 56.
    b.ChunkU16(81, type, static_cast<std::uint16_t>(SplitLocalValueCode(s.colourQuantity, type).q));
    for (int i = 0; i < kLocalValueCount; ++i) {
        // Ranges of values not offered are left out; on loading, those entries keep what the state
        // already has.
        if (!s.offered.test(static_cast<std::size_t>(i))) continue;
        const std::size_t range = b.Open(60, i);
        b.F64(s.settings.range[i][0]);
        b.F64(s.settings.range[i][1]);
        b.Close(range);
    }
    b.ChunkF64(70, 0, s.settings.gridStep / upm);
    for (int j = 0; j < kAcVectorKinds; ++j) b.ChunkF64(71, j, s.settings.vectorScale[j]);
    b.ChunkU16(55, 0, s.vectorKind);
    b.ChunkU16(56, 0, s.auxSelector);
    b.ChunkF64(72, 0, s.settings.isolineStep);
    RawStateChunk chunk;
    chunk.tag = AcTag(kAcSettingsCode, type);
    chunk.payload = std::move(b.Data());
    // Same convention as in Close: the two bytes of the tag count, the length field does not.
    chunk.length = static_cast<std::int16_t>(chunk.payload.size() + 2);
    return chunk;
}

std::vector<std::uint8_t> BuildAcPictureStateImage(const AcPictureState& state,
                                                   const std::vector<RawStateChunk>& old) {
    // Checked before anything is built, so bad settings never reach an image.
    if (const std::string problem = CheckAcPictureSettings(state.settings); !problem.empty())
        throw std::invalid_argument(problem);
    std::vector<RawStateChunk> chunks;
    chunks.push_back(BuildAcSettingsChunk(state));
    const bool withContour =
        state.saveContour && state.contour != nullptr && state.contour->BranchCount() > 0;
    if (withContour)
        chunks.push_back(
            ShowSpace::MakeContourChunk(*state.contour, state.problemType, state.unitsPerMetre));
    for (const RawStateChunk& c : old) {
        // Drops the old chunks of this problem type whatever their code, so an earlier contour of
        // this type goes even when no new one is saved.
        if (c.Index() == state.problemType) continue;
        // A new contour replaces the old contours of the other types as well, since the reader
        // accepts a contour chunk of any index.
        if (withContour && c.Code() == kAcContourCode) continue;
        chunks.push_back(c);
    }
    return ShowSpace::BuildStateImage(state.monochrome, chunks);
}

AcPictureLoadInfo ReadAcPictureState(const std::vector<RawStateChunk>& chunks,
                                     const std::string& path, AcPictureState& state) {
    const double upm = state.unitsPerMetre;
    AcLoaded loaded;
    bool settings = false;
    // Holds the prepared contour change until the settings have passed their check. With several
    // contour chunks the last one prepared is applied.
    std::function<void()> applyContour;
    ShowSpace::PictureState contourTarget;
    contourTarget.problemType = state.problemType;
    contourTarget.unitsPerMetre = upm;
    // The tolerance of the present state, not one read from this file.
    contourTarget.pickTolerance = state.pickTolerance;
    contourTarget.contour = state.contour;
    contourTarget.doc = state.doc;
    for (const RawStateChunk& c : chunks) {
        if (c.Code() == kAcSettingsCode && c.Index() == state.problemType) {
            AcReadSettings(c.payload, path, upm, loaded);
            settings = true;
        } else if (c.Code() == kAcContourCode && state.contour != nullptr) {
            applyContour = ShowSpace::PrepareContourChunk(c, path, contourTarget);
        }
    }
    // Everything is read: the new state is built aside and checked whole.
    AcPictureState next = state;
    AcPictureLoadInfo info;
    info.settingsFound = settings;
    if (loaded.visible) {
        next.visibleRect = *loaded.visible;
        info.visibleRectFound = true;
    }
    if (loaded.tolerance) next.pickTolerance = *loaded.tolerance;
    if (loaded.layers) next.layers = *loaded.layers;
    if (loaded.colourQuantity) next.colourQuantity = *loaded.colourQuantity;
    if (loaded.vectorKind) next.vectorKind = *loaded.vectorKind;
    if (loaded.levels) next.settings.levels = *loaded.levels;
    for (int i = 0; i < kLocalValueCount; ++i)
        for (int k = 0; k < 2; ++k)
            if (loaded.range[i][k]) next.settings.range[i][k] = *loaded.range[i][k];
    if (loaded.gridStep) next.settings.gridStep = *loaded.gridStep;
    for (int j = 0; j < kAcVectorKinds; ++j)
        if (loaded.vectorScale[j]) next.settings.vectorScale[j] = *loaded.vectorScale[j];
    if (loaded.isolineStep) next.settings.isolineStep = *loaded.isolineStep;
    if (loaded.phase) {
        // Single precision and the allowed deviation leave the pair slightly off the unit circle.
        // For (0.6, 0.8005) n is about 1.0004, and dividing by it makes cosine and sine consistent
        // again.
        const double n = std::hypot(loaded.phase->first, loaded.phase->second);
        next.phaseCos = loaded.phase->first / n;
        next.phaseSin = loaded.phase->second / n;
    }
    // The check covers the merged settings, because a file may supply only some of them. It is
    // skipped if no settings chunk was found, so a file with only a contour is not blamed for the
    // settings already in place.
    if (settings)
        if (const std::string problem = CheckAcPictureSettings(next.settings); !problem.empty())
            AcDamaged(path, "picture state: " + problem);
    // Apply: nothing below can fail.
    state = next;
    if (applyContour) {
        applyContour();
        info.contourFound = true;
    }
    return info;
}

CStatus::CStatus(AcPictureState& state, std::string path)
    : m_state(state), m_path(std::move(path)) {}

bool CStatus::Save() {
    m_error.clear();
    if (m_path.empty()) {
        m_error = LoadResString(ShowSpace::kMsgChooseStateFile);
        return false;
    }
    try {
        // The present chunks are read first so that those of other problem types can be carried
        // over. The image is complete before ReplaceStateFile is called; if reading or building
        // throws, no replacement is attempted.
        const std::vector<RawStateChunk> old = ShowSpace::ReadStateChunksAt(m_path);
        ShowSpace::ReplaceStateFile(m_path, BuildAcPictureStateImage(m_state, old));
        return true;
    } catch (const CException& e) {
        m_error = FormatResString(ShowSpace::kMsgPictureStateDamaged, {m_path}) + "\n" + e.what();
    } catch (const std::exception& e) {
        // Refused settings and an overlong chunk arrive here, with their own text and without the
        // message about a damaged file.
        m_error = e.what();
    }
    return false;
}

bool CStatus::Restore() {
    m_error.clear();
    // Reset first, so after a failed restore the flags do not still describe an earlier one.
    m_info = {};
    if (m_path.empty()) {
        m_error = LoadResString(ShowSpace::kMsgChooseStateFile);
        return false;
    }
    try {
        CFile in;
        CFileException openError;
        if (!in.Open(m_path, CFile::modeRead | CFile::shareDenyWrite, &openError)) {
            // A file that cannot be opened is reported with the open error alone, not as damaged.
            m_error = openError.what();
            return false;
        }
        const std::vector<RawStateChunk> chunks = ShowSpace::ReadStateChunks(in);
        // The chunks are in memory by now, so the file need not stay open while they are
        // interpreted.
        in.Close();
        m_info = ReadAcPictureState(chunks, m_path, m_state);
        return true;
    } catch (const CException& e) {
        m_error = FormatResString(ShowSpace::kMsgPictureStateDamaged, {m_path}) + "\n" + e.what();
    } catch (const std::exception& e) {
        m_error = e.what();
    }
    return false;
}

}  // namespace ShowSpaceEddy
