/*
 * Moves fixed-layout fields between memory and a CFile, one call per field. Every read ends in the
 * pointer form of ReadBytes, which throws when bytes are missing; integers pass through ReadLE,
 * floats through the unsigned integer of their width, and the index and count readers check the
 * range once the value is consumed. Writing mirrors this through WriteLE and WriteBytes. Only the
 * file's position changes between calls, so fields must be read in the order they were written.
 */
#include "base/binary_io.h"

#include <algorithm>
#include <cstring>

#include "platform/byte_order.h"
#include "platform/exceptions.h"
#include "platform/file.h"
#include "platform/text_encoding.h"

namespace {

// Large blocks are moved in pieces of this size: CFile counts are 32-bit,
// and memory for a block grows only as its bytes really arrive.
constexpr std::size_t kChunk = 64 * 1024;

}  // namespace

// The file is held by reference and must outlive the reader.
BinaryReader::BinaryReader(CFile& file) : m_file(file), m_path(file.GetFilePath()) {}

BinaryReader::BinaryReader(CFile& file, std::string path) : m_file(file), m_path(std::move(path)) {}

void BinaryReader::ReadBytes(void* buffer, std::size_t count) {
    auto* out = static_cast<std::uint8_t*>(buffer);
    std::size_t done = 0;
    while (done < count) {
        // The cap also keeps the narrowing to unsigned lossless: 150000 bytes go as 65536, 65536
        // and 18928.
        const auto n = static_cast<unsigned>(std::min(count - done, kChunk));
        // Earlier pieces are already in the buffer when this throws, so its contents are then
        // incomplete.
        if (m_file.Read(out + done, n) != n) ThrowEndOfFile(m_path);
        done += n;
    }
}

std::vector<std::uint8_t> BinaryReader::ReadBytes(std::size_t count) {
    // Up to one chunk the length query is skipped, since a short file then costs at most 64 KiB of
    // memory before the read throws.
    if (count > kChunk && count > BytesRemaining()) ThrowEndOfFile(m_path);
    std::vector<std::uint8_t> bytes;
    while (bytes.size() < count) {
        const std::size_t before = bytes.size();
        // Growing may move the storage, so data() is fetched anew on each pass.
        bytes.resize(before + std::min(count - before, kChunk));
        ReadBytes(bytes.data() + before, bytes.size() - before);
    }
    return bytes;
}

// Reads instead of seeking, so that missing bytes raise the end-of-file exception here.
void BinaryReader::Skip(std::uint64_t count) {
    std::uint8_t scratch[4096];
    while (count > 0) {
        const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(count, sizeof scratch));
        ReadBytes(scratch, n);
        count -= n;
    }
}

std::uint64_t BinaryReader::BytesRemaining() const {
    const std::uint64_t length = m_file.GetLength();
    const std::uint64_t position = m_file.GetPosition();
    // A position beyond the end gives 0; the unsigned difference would wrap to a huge number.
    return length > position ? length - position : 0;
}

// `bytes` must not exceed 8, the size of the scratch buffer.
std::uint64_t BinaryReader::ReadLE(unsigned bytes) {
    std::uint8_t raw[8];
    ReadBytes(raw, bytes);
    return LoadLittleEndian(raw, bytes);
}

std::uint8_t BinaryReader::ReadU8() { return static_cast<std::uint8_t>(ReadLE(1)); }
std::uint16_t BinaryReader::ReadU16() { return static_cast<std::uint16_t>(ReadLE(2)); }
std::uint32_t BinaryReader::ReadU32() { return static_cast<std::uint32_t>(ReadLE(4)); }
std::uint64_t BinaryReader::ReadU64() { return ReadLE(8); }
// The narrowing cast restores the sign: byte 0xFF arrives as 255 and becomes -1.
std::int8_t BinaryReader::ReadI8() { return static_cast<std::int8_t>(ReadLE(1)); }
std::int16_t BinaryReader::ReadI16() { return static_cast<std::int16_t>(ReadLE(2)); }
std::int32_t BinaryReader::ReadI32() { return static_cast<std::int32_t>(ReadLE(4)); }
std::int64_t BinaryReader::ReadI64() { return static_cast<std::int64_t>(ReadLE(8)); }

float BinaryReader::ReadF32() {
    const std::uint32_t bits = ReadU32();
    float value;
    // Copies the bit pattern, as a cast would convert the number: 0x3F800000 must give 1.0, not
    // 1065353216.
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

double BinaryReader::ReadF64() {
    const std::uint64_t bits = ReadU64();
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// `limit` is exclusive, so a limit of 0 rejects every index.
void BinaryReader::CheckIndex(std::int64_t index, std::int64_t limit, std::string_view what) const {
    if (index < 0 || index >= limit) {
        ThrowBadIndex(m_path, std::string(what) + " " + std::to_string(index) + " of " +
                                  std::to_string(limit));
    }
}

// `max` is inclusive, unlike the limit of CheckIndex: 200 of 200 passes here.
void BinaryReader::CheckCount(std::uint64_t count, std::uint64_t max, std::string_view what) const {
    if (count > max) {
        ThrowBadIndex(m_path, std::string(what) + " count " + std::to_string(count) + " above " +
                                  std::to_string(max));
    }
}

std::int32_t BinaryReader::ReadIndex(std::int64_t limit, std::string_view what) {
    // Read as signed, so a stored 0xFFFFFFFF is refused as -1.
    const std::int32_t index = ReadI32();
    CheckIndex(index, limit, what);
    return index;
}

std::int16_t BinaryReader::ReadIndex16(std::int64_t limit, std::string_view what) {
    const std::int16_t index = ReadI16();
    CheckIndex(index, limit, what);
    return index;
}

std::uint32_t BinaryReader::ReadCount(std::uint64_t max, std::string_view what) {
    const std::uint32_t count = ReadU32();
    CheckCount(count, max, what);
    return count;
}

std::uint16_t BinaryReader::ReadCount16(std::uint64_t max, std::string_view what) {
    const std::uint16_t count = ReadU16();
    CheckCount(count, max, what);
    return count;
}

std::string BinaryReader::ReadFixedText(std::size_t width) {
    // Takes the whole field even when the text ends early, so the next read starts right behind
    // it.
    const std::vector<std::uint8_t> field = ReadBytes(width);
    const auto nul = std::find(field.begin(), field.end(), 0);
    return Utf8FromCp1252OrUtf8(std::string_view(reinterpret_cast<const char*>(field.data()),
                                                 static_cast<std::size_t>(nul - field.begin())));
}

BinaryWriter::BinaryWriter(CFile& file) : m_file(file) {}

void BinaryWriter::WriteBytes(const void* data, std::size_t count) {
    const auto* in = static_cast<const std::uint8_t*>(data);
    std::size_t done = 0;
    while (done < count) {
        const auto n = static_cast<unsigned>(std::min(count - done, kChunk));
        m_file.Write(in + done, n);
        done += n;
    }
}

void BinaryWriter::WriteLE(std::uint64_t value, unsigned bytes) {
    std::uint8_t raw[8];
    StoreLittleEndian(raw, value, bytes);
    m_file.Write(raw, bytes);
}

void BinaryWriter::WriteU8(std::uint8_t value) { WriteLE(value, 1); }
void BinaryWriter::WriteU16(std::uint16_t value) { WriteLE(value, 2); }
void BinaryWriter::WriteU32(std::uint32_t value) { WriteLE(value, 4); }
void BinaryWriter::WriteU64(std::uint64_t value) { WriteLE(value, 8); }
// Going through the unsigned type of the same width avoids sign extension: -1 reaches WriteLE as
// 255.
void BinaryWriter::WriteI8(std::int8_t value) { WriteLE(static_cast<std::uint8_t>(value), 1); }
void BinaryWriter::WriteI16(std::int16_t value) { WriteLE(static_cast<std::uint16_t>(value), 2); }
void BinaryWriter::WriteI32(std::int32_t value) { WriteLE(static_cast<std::uint32_t>(value), 4); }
void BinaryWriter::WriteI64(std::int64_t value) { WriteLE(static_cast<std::uint64_t>(value), 8); }

void BinaryWriter::WriteF32(float value) {
    std::uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    WriteU32(bits);
}

void BinaryWriter::WriteF64(double value) {
    std::uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    WriteU64(bits);
}

void BinaryWriter::WriteFixedText(std::string_view text, std::size_t width, TextFieldEnd end) {
    // Without this return, width - 1 would wrap around for a terminated field.
    if (width == 0) return;
    const std::size_t room = end == TextFieldEnd::terminated ? width - 1 : width;
    // A zero byte inside the text would end it on reading; keep only what
    // precedes it so that what is written is what will be read.
    const std::string_view visible = text.substr(0, text.find('\0'));
    // Cutting comes before the padding, because resize alone could split a character. With width 8
    // and a terminator, room is 7: six ASCII letters and a two-byte character keep the six
    // letters, then two zeros follow.
    std::string field = CutUtf8AtBoundary(visible, room);
    field.resize(width, '\0');
    WriteBytes(field.data(), field.size());
}
