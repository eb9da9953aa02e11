/*
 * Builds and parses the 44-byte header of a results file, keeps a running solve's layer count
 * within 16 bits, and locates the records of a finished file. A solve calls BeginResultsLayer
 * before storing a record and FinishResultsFile at the end; until then the header on disk holds
 * zero counts. WriteHead instead puts count, record size and times down first, and the records
 * follow. Reading goes through ReadResultsHeader into a FinalResultsLayout, whose constructor
 * checks the file length before SeekLayer relies on it. The functions hand over through the file
 * position, so the order of seeks and transfers matters.
 */
#include "problem/results_file.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <vector>

#include "base/binary_io.h"
#include "base/file_header.h"
#include "platform/byte_order.h"
#include "platform/file.h"
#include "platform/resources.h"

namespace {

// Offsets inside the header block.
constexpr std::size_t kTimeOffset = 0;
constexpr std::size_t kLayerCountOffset = 6;
constexpr std::size_t kRecordSizeOffset = 16;

std::string LayerLimitText(const std::string& path) {
    std::string text = FormatResString(ResultsFormat::kMsgTooManyLayers,
                                       {static_cast<int>(ResultsFormat::kMaxLayers)});
    // An empty resource text falls back to a built-in one, so the exception still says what limit
    // was hit.
    if (text.empty())
        text = "more than " + std::to_string(ResultsFormat::kMaxLayers) + " result layers";
    return path.empty() ? text : path + ": " + text;
}

// Refuses a file shorter than the layout read from its header says it is
// (end of file, as a short read would).
void RequireLength(CFile& file, std::uint64_t needed) {
    if (file.GetLength() < needed) ThrowEndOfFile(file.GetFilePath());
}

}  // namespace

std::vector<std::uint8_t> EncodeResultsHeaderBlock(const ResultsHeader& header) {
    // Zero-filling here supplies the reserved bytes; the three stores below touch only their own
    // fields.
    std::vector<std::uint8_t> block(ResultsFormat::kBlockSize, 0);
    StoreLittleEndian(block.data() + kTimeOffset, static_cast<std::uint32_t>(header.creationTime),
                      4);
    StoreLittleEndian(block.data() + kLayerCountOffset, header.layerCount, 2);
    StoreLittleEndian(block.data() + kRecordSizeOffset,
                      static_cast<std::uint32_t>(header.recordSize), 4);
    return block;
}

ResultsHeader DecodeResultsHeaderBlock(const std::uint8_t* block) {
    ResultsHeader header;
    header.creationTime = static_cast<std::int32_t>(
        static_cast<std::uint32_t>(LoadLittleEndian(block + kTimeOffset, 4)));
    header.layerCount = static_cast<std::uint16_t>(LoadLittleEndian(block + kLayerCountOffset, 2));
    // Going through the unsigned 32-bit type keeps the bit pattern: stored FF FF FF FF comes back
    // as -1, which the FinalResultsLayout constructor then refuses as a negative size.
    header.recordSize = static_cast<std::int32_t>(
        static_cast<std::uint32_t>(LoadLittleEndian(block + kRecordSizeOffset, 4)));
    return header;
}

std::int32_t ResultsTimeNow() {
    const auto now = static_cast<std::uint64_t>(std::time(nullptr));
    // From 2^31 seconds (the year 2038) on, the stored value turns negative; the bits remain the
    // low half of the time.
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(now & 0xFFFFFFFFu));
}

PathBuffer ResultsPathOf(std::string_view problemPath) {
    return MergePath(ResultsFormat::kExtension, problemPath, "pn");
}

void WriteResultsHeader(CFile& file, const ResultsHeader& header) {
    // The signature, the version text and the block in one write: the
    // header is the first thing of every layer's rewrite and of every
    // results file, and three writes of 2, 4 and 38 bytes each cost a call
    // into the system.
    constexpr std::size_t kSignatureSize = sizeof(ResultsFormat::kSignature) - 1;
    // The subtracted 1 drops the terminating NUL, so the array is 2 + 4 + 38 = 44 bytes, which
    // must stay equal to kHeaderSize.
    constexpr std::size_t kVersionSize = sizeof(ResultsFormat::kVersion) - 1;
    std::array<std::uint8_t, kSignatureSize + kVersionSize + ResultsFormat::kBlockSize> bytes{};
    std::memcpy(bytes.data(), ResultsFormat::kSignature, kSignatureSize);
    std::memcpy(bytes.data() + kSignatureSize, ResultsFormat::kVersion, kVersionSize);
    const std::vector<std::uint8_t> block = EncodeResultsHeaderBlock(header);
    std::memcpy(bytes.data() + kSignatureSize + kVersionSize, block.data(), block.size());
    file.Write(bytes.data(), static_cast<unsigned>(bytes.size()));
}

ResultsHeader ReadResultsHeader(CFile& file) {
    CheckFileHeader(file, ResultsFormat::kSignature, ResultsFormat::kVersion);
    std::uint8_t block[ResultsFormat::kBlockSize];
    ReadFileExact38(file, block);
    return DecodeResultsHeaderBlock(block);
}

// The base class is initialised first, so the text is built from the path before the member takes
// it over by move.
ResultsLayerLimitException::ResultsLayerLimitException(std::string path)
    : CException(LayerLimitText(path)), m_strPath(std::move(path)) {}

void CountResultsLayer(std::int32_t& layers, const std::string& path) {
    // The count is tested before the increment: 65534 may still become 65535, while 65535 is
    // refused.
    if (layers < 0 || static_cast<std::uint32_t>(layers) >= ResultsFormat::kMaxLayers)
        throw ResultsLayerLimitException(path);
    ++layers;
}

void BeginResultsLayer(CFile& file, std::int32_t& layers) {
    // Refuse before the header or the record is touched.
    std::int32_t counted = layers;
    CountResultsLayer(counted, file.GetFilePath());
    if (layers == 0) {
        file.Seek(0, CFile::begin);
        ResultsHeader header;
        header.creationTime = ResultsTimeNow();
        WriteResultsHeader(file, header);
    }
    // Stored only after the header write succeeded, so a throw above leaves the caller's count as
    // it was.
    layers = counted;
}

void FinishResultsFile(CFile& file, std::int32_t layers, std::int32_t recordSize) {
    // Here the value is the finished count, so 65535 itself is valid, unlike in CountResultsLayer,
    // which still has to add one.
    if (layers < 0 || static_cast<std::uint32_t>(layers) > ResultsFormat::kMaxLayers)
        throw ResultsLayerLimitException(file.GetFilePath());
    ResultsHeader header;
    header.creationTime = ResultsTimeNow();
    header.layerCount = static_cast<std::uint16_t>(layers);
    header.recordSize = recordSize;
    file.Seek(0, CFile::begin);
    WriteResultsHeader(file, header);
    // The header write leaves the position at byte 44, where further output would overwrite the
    // first record.
    file.SeekToEnd();
}

void WriteCircuitBlock(BinaryWriter& writer, const CircuitValues& values) {
    // An empty list still writes its zero count, which ReadCircuitBlock needs to find the end of
    // the block.
    writer.WriteI32(static_cast<std::int32_t>(values.size()));
    for (const auto& [voltage, current] : values) {
        writer.WriteF32(voltage);
        writer.WriteF32(current);
    }
}

CircuitValues ReadCircuitBlock(BinaryReader& reader, std::uint32_t maxElements) {
    const std::int32_t count = reader.ReadI32();
    // The limit passed is exclusive, hence the + 1; widening to 64 bits first keeps the largest
    // maxElements from wrapping to 0.
    reader.CheckIndex(count, static_cast<std::int64_t>(maxElements) + 1, "circuit element count");
    // A pair takes 8 bytes, so a count of 3 needs 24 left in the file. Checking this before the
    // vector is sized keeps a damaged count from causing a huge allocation.
    if (static_cast<std::uint64_t>(count) * 8 > reader.BytesRemaining())
        ThrowEndOfFile(reader.GetPath());
    CircuitValues values(static_cast<std::size_t>(count));
    for (auto& [voltage, current] : values) {
        voltage = reader.ReadF32();
        current = reader.ReadF32();
    }
    return values;
}

std::uint64_t FinalResultsLayout::LayerOffset(std::uint32_t layerCount, std::int32_t recordSize,
                                              std::uint32_t index) {
    // For 3 layers of 100 bytes the list takes 12 bytes, so layer 2 starts at 44 + 12 + 200 = 256.
    // An index equal to the layer count gives the end of the last record, here 356, which the
    // constructor uses as the required length.
    const std::uint64_t times = HasTimeList(layerCount) ? 4ull * layerCount : 0;
    const std::uint64_t size = recordSize > 0 ? static_cast<std::uint64_t>(recordSize) : 0;
    return ResultsFormat::kHeaderSize + times + static_cast<std::uint64_t>(index) * size;
}

void FinalResultsLayout::WriteHead(CFile& file, const std::vector<float>& times,
                                   std::int32_t recordSize) {
    // Must come before the cast to 16 bits below, which would otherwise wrap the count.
    if (times.size() > ResultsFormat::kMaxLayers)
        throw ResultsLayerLimitException(file.GetFilePath());
    ResultsHeader header;
    header.creationTime = ResultsTimeNow();
    header.layerCount = static_cast<std::uint16_t>(times.size());
    header.recordSize = recordSize;
    file.Seek(0, CFile::begin);
    WriteResultsHeader(file, header);
    // A single-layer file still needs one entry in the vector, because its size becomes the layer
    // count, but that time is not stored.
    if (HasTimeList(header.layerCount)) {
        BinaryWriter writer(file);
        for (const float t : times) writer.WriteF32(t);
    }
}

FinalResultsLayout::Header FinalResultsLayout::HeaderOfKind(int problemKind) {
    return (problemKind == 4 || problemKind == 6 || problemKind == 8) ? Header::SolverKept
                                                                      : Header::Counted;
}

FinalResultsLayout::FinalResultsLayout(CFile& file, Header kind) {
    file.Seek(0, CFile::begin);
    m_header = ReadResultsHeader(file);
    const std::string& path = file.GetFilePath();
    // Both fields must be zero; a file of these kinds with a filled-in header takes the counted
    // path below.
    if (kind == Header::SolverKept && m_header.layerCount == 0 && m_header.recordSize == 0) {
        const std::uint64_t length = file.GetLength();
        if (length <= ResultsFormat::kHeaderSize)
            ThrowBadIndex(path, "results file holds no layer");
        m_layerCount = 1;
        // With no stored size, the record is whatever follows the header: a file of 1044 bytes
        // gives 1000.
        m_recordSize = length - ResultsFormat::kHeaderSize;
        return;
    }
    if (m_header.layerCount == 0) ThrowBadIndex(path, "results file holds no layer");
    if (m_header.recordSize < 0)
        ThrowBadIndex(path, "layer record size " + std::to_string(m_header.recordSize));
    if (HasTimeList(m_header.layerCount)) {
        if (m_header.recordSize == 0)
            ThrowBadIndex(path, std::to_string(m_header.layerCount) + " layers of size 0");
        // This is a minimum: bytes after the last record are accepted.
        RequireLength(file,
                      LayerOffset(m_header.layerCount, m_header.recordSize, m_header.layerCount));
        BinaryReader reader(file);
        m_times.resize(m_header.layerCount);
        for (float& t : m_times) t = reader.ReadF32();
    } else {
        // One layer has no time list, so its record starts directly at byte 44.
        RequireLength(file, LayerOffset(1, m_header.recordSize, 1));
    }
    m_layerCount = m_header.layerCount;
    m_recordSize = static_cast<std::uint64_t>(m_header.recordSize);
}

void FinalResultsLayout::SeekLayer(CFile& file, std::uint32_t index) const {
    if (index >= m_layerCount)
        ThrowBadIndex(file.GetFilePath(),
                      "layer " + std::to_string(index) + " of " + std::to_string(m_layerCount));
    // For a kept solver header the header's record size is 0, not m_recordSize, but index 0 is
    // then the only one admitted and the offset is 44 either way.
    file.Seek(static_cast<std::int64_t>(LayerOffset(m_layerCount, m_header.recordSize, index)),
              CFile::begin);
}

std::vector<float> ReadResultsTimes(const std::string& path) {
    CFile file(path, CFile::modeRead | CFile::shareDenyWrite);
    // A file of one layer has no time list, whatever its header counts (the
    // AC solvers leave 0 there).
    if (ReadResultsHeader(file).layerCount <= 1) return {};
    file.SeekToBegin();
    // At least two layers are counted here, so the default Counted reading applies and the time
    // list exists.
    return FinalResultsLayout(file).GetTimes();
}
