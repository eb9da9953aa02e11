#pragma once
// The results file of a solve: "KR" " 310", lying next to the problem file
// under the problem's name with the extension ".res".
//
// Layout (little-endian, no padding anywhere):
//   0   2  signature "KR"
//   2   4  version text " 310"
//   6  38  header block:
//            +0  i32 creation time (low 32 bits of seconds since 1970, UTC)
//            +4  2 zero bytes
//            +6  u16 layer count
//            +8  8 zero bytes
//            +16 i32 layer record size (0 in the solver layout)
//            +20 18 zero bytes
//   44     solver layout: the layer records back to back;
//          final layout: for a file of more than one layer, the layer times
//          (one f32 per layer), then the layer records of the header's
//          record size without their times.
//
// The layer count is a 16-bit field, so a file holds at most kMaxLayers
// layers. CountResultsLayer refuses the layer after that with
// ResultsLayerLimitException instead of letting the count wrap, so a file
// whose header disagrees with its records is never written.
//
// Reading checks every count and length against what the file holds: a short
// file throws CFileException(endOfFile = 14) with the path; a wrong signature,
// a newer version, a negative record size or a layer index out of range
// throws CArchiveException(badIndex = 5) with the path and what was wrong.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/path_utils.h"
#include "platform/exceptions.h"

class CFile;
class BinaryReader;
class BinaryWriter;

namespace ResultsFormat {
inline constexpr char kSignature[] = "KR";
inline constexpr char kVersion[] = " 310";
inline constexpr std::size_t kBlockSize = 38;
inline constexpr std::size_t kHeaderSize = 44;
inline constexpr std::uint32_t kMaxLayers = 0xFFFF;
inline constexpr char kExtension[] = ".res";
// Message shown when a solve would store more layers than the file holds.
inline constexpr unsigned kMsgTooManyLayers = 4019;
}  // namespace ResultsFormat

// The fields of the header block; every other byte of the block is zero.
struct ResultsHeader {
    std::int32_t creationTime = 0;
    std::uint16_t layerCount = 0;
    std::int32_t recordSize = 0;

    friend bool operator==(const ResultsHeader&, const ResultsHeader&) = default;
};

// The 38 bytes of the header block, and the header read back from them (the
// zero bytes are not checked: they carry nothing).
std::vector<std::uint8_t> EncodeResultsHeaderBlock(const ResultsHeader& header);
ResultsHeader DecodeResultsHeaderBlock(const std::uint8_t* block);

// The creation time of a header written now: the low 32 bits of the current
// time in seconds since 1970 (UTC).
std::int32_t ResultsTimeNow();

// The results path of a problem file: its folder and name with ".res".
PathBuffer ResultsPathOf(std::string_view problemPath);

// Writes the 44-byte header (signature, version, block) at the file's
// position. File errors throw the file exception.
void WriteResultsHeader(CFile& file, const ResultsHeader& header);

// Reads and checks the 44-byte header at the file's position: signature "KR",
// version not above " 310" (archive exception 5), then the 38-byte block
// (file exception 14 when short).
ResultsHeader ReadResultsHeader(CFile& file);

// Thrown when one more layer would not fit the 16-bit layer count. Carries
// the message id (ResultsFormat::kMsgTooManyLayers) and its text, so that a
// solver reports it like any framework exception.
class ResultsLayerLimitException : public CException {
  public:
    explicit ResultsLayerLimitException(std::string path);
    unsigned GetMessageId() const { return ResultsFormat::kMsgTooManyLayers; }
    const std::string& GetPath() const { return m_strPath; }

  private:
    std::string m_strPath;
};

// Counts one more stored layer in `layers` (the time stepper's layer count).
// When `layers` already holds kMaxLayers (or more, or is negative) it throws
// ResultsLayerLimitException naming `path` and leaves `layers` unchanged, so
// the caller stops before writing the record.
void CountResultsLayer(std::int32_t& layers, const std::string& path);

// Starts a layer record of the solver layout at the file's position. Before
// the first layer (`layers` 0) it writes the header at offset 0 (creation
// time now, every count 0) and leaves the position behind it. Then counts the
// layer with CountResultsLayer, which refuses a layer beyond kMaxLayers
// before anything is written.
void BeginResultsLayer(CFile& file, std::int32_t& layers);

// Ends a successful solver run: rewrites the header at offset 0 with a fresh
// creation time, the layer count and `recordSize`, then moves the position
// back to the end of the file. A layer count outside 0..kMaxLayers throws
// ResultsLayerLimitException (the count never wraps).
void FinishResultsFile(CFile& file, std::int32_t layers, std::int32_t recordSize = 0);

// The circuit block of a layer record: i32 n, then n pairs (f32 voltage, f32
// current).
using CircuitValues = std::vector<std::pair<float, float>>;
void WriteCircuitBlock(BinaryWriter& writer, const CircuitValues& values);
// Reads a circuit block; n must lie in 0..maxElements and its pairs must be
// in the file, else archive exception 5 (count) or file exception 14 (short).
CircuitValues ReadCircuitBlock(BinaryReader& reader, std::uint32_t maxElements);

// The final layout, as the post-solve stage writes it and the post-processors,
// refinement and import stages read it.
class FinalResultsLayout {
  public:
    // Whether a file of this many layers carries the time list.
    static bool HasTimeList(std::uint32_t layerCount) { return layerCount > 1; }
    // File offset of layer `index` in a file of `layerCount` layers of
    // `recordSize` bytes.
    static std::uint64_t LayerOffset(std::uint32_t layerCount, std::int32_t recordSize,
                                     std::uint32_t index);

    // Writes the header and, for more than one layer, the time list, at
    // offset 0; the records follow at the position it leaves. The count of
    // times is the layer count; more than kMaxLayers times throws
    // ResultsLayerLimitException.
    static void WriteHead(CFile& file, const std::vector<float>& times, std::int32_t recordSize);

    // How the header counts the layers. The stress and AC post-solve stages
    // keep their solver's header, whose layer count and record size are 0:
    // such a file holds one layer, everything behind the header.
    enum class Header { Counted, SolverKept };

    // Whether the results of a problem kind keep the solver's header (stress
    // 4, AC magnetics 6, AC current flow 8).
    static Header HeaderOfKind(int problemKind);

    // Reads the header at offset 0 and, for more than one layer, the time
    // list. A file without any layer (with `Header::SolverKept`: without a
    // byte behind the header), a negative record size, or a multi-layer file
    // whose records are of size 0 is refused with archive exception 5; a file
    // shorter than its header, time list and records says is refused with
    // file exception 14.
    explicit FinalResultsLayout(CFile& file, Header kind = Header::Counted);

    const ResultsHeader& GetHeader() const { return m_header; }
    std::uint32_t GetLayerCount() const { return m_layerCount; }
    // The size of a layer record: the header's, or for a kept solver header
    // whatever follows it.
    std::uint64_t GetRecordSize() const { return m_recordSize; }
    // The layer times; empty for a single-layer file.
    const std::vector<float>& GetTimes() const { return m_times; }

    // Moves the file to the start of layer `index`; an index outside the
    // layer count throws archive exception 5.
    void SeekLayer(CFile& file, std::uint32_t index) const;

  private:
    ResultsHeader m_header;
    std::vector<float> m_times;
    std::uint32_t m_layerCount = 0;
    std::uint64_t m_recordSize = 0;
};

// The layer times of the final results file at `path` (empty for a file of
// one layer, which has none). Opens the file for reading, others may read
// too; the failures of FinalResultsLayout and of the open (file exception).
std::vector<float> ReadResultsTimes(const std::string& path);
