#pragma once
// BinaryReader and BinaryWriter: the bounds-checked way to read and write the
// fixed layouts of the program's binary files over a CFile.
//
// Numbers are little-endian, assembled byte by byte whatever the host.
// Every read names how many bytes it needs; when the file holds fewer it
// throws the file exception with cause endOfFile (14), operating-system
// error -1 and the file's path (ThrowEndOfFile). Counts and indexes read
// from a file are checked before use: a value outside its range throws the
// archive exception badIndex (5) with the path and a detail such as
// "edge record 12 names vertex 4031 of 200".
//
// Neither class buffers: the file's position always stands right behind the
// last field read or written, so they mix freely with direct calls on the
// file.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class CFile;

class BinaryReader {
  public:
    // Exceptions carry the file's own path (CFile::GetFilePath()).
    explicit BinaryReader(CFile& file);
    // Exceptions carry `path`, for files whose object does not know it.
    BinaryReader(CFile& file, std::string path);

    CFile& GetFile() const { return m_file; }
    const std::string& GetPath() const { return m_path; }

    std::uint8_t ReadU8();
    std::uint16_t ReadU16();
    std::uint32_t ReadU32();
    std::uint64_t ReadU64();
    std::int8_t ReadI8();
    std::int16_t ReadI16();
    std::int32_t ReadI32();
    std::int64_t ReadI64();
    float ReadF32();
    double ReadF64();

    // Exactly `count` bytes. A count larger than what remains in the file
    // fails before anything is allocated for it.
    std::vector<std::uint8_t> ReadBytes(std::size_t count);
    void ReadBytes(void* buffer, std::size_t count);
    // Reads and drops `count` bytes (they must be there).
    void Skip(std::uint64_t count);

    // A signed 32-bit index that must satisfy 0 <= index < limit; otherwise
    // ThrowBadIndex(path, "<what> <index> of <limit>").
    std::int32_t ReadIndex(std::int64_t limit, std::string_view what);
    // The same for a signed 16-bit index.
    std::int16_t ReadIndex16(std::int64_t limit, std::string_view what);
    // An unsigned 32-bit count that must not exceed `max`; otherwise
    // ThrowBadIndex(path, "<what> count <count> above <max>").
    std::uint32_t ReadCount(std::uint64_t max, std::string_view what);
    // The same for an unsigned 16-bit count.
    std::uint16_t ReadCount16(std::uint64_t max, std::string_view what);
    // The checks above, for values obtained otherwise.
    void CheckIndex(std::int64_t index, std::int64_t limit, std::string_view what) const;
    void CheckCount(std::uint64_t count, std::uint64_t max, std::string_view what) const;

    // A text field of `width` bytes: the text ends at the first zero byte or
    // at the end of the field. Bytes that are not valid UTF-8 are taken as
    // Windows-1252.
    std::string ReadFixedText(std::size_t width);

    // Bytes between the file's position and its end.
    std::uint64_t BytesRemaining() const;

  private:
    std::uint64_t ReadLE(unsigned bytes);

    CFile& m_file;
    std::string m_path;
};

// How a fixed-width text field ends when the text fills it.
enum class TextFieldEnd {
    terminated,  // at least one zero byte follows the text: it holds width - 1 bytes at most
    mayFill,     // the text may take the whole field without a terminator
};

class BinaryWriter {
  public:
    explicit BinaryWriter(CFile& file);

    CFile& GetFile() const { return m_file; }

    void WriteU8(std::uint8_t value);
    void WriteU16(std::uint16_t value);
    void WriteU32(std::uint32_t value);
    void WriteU64(std::uint64_t value);
    void WriteI8(std::int8_t value);
    void WriteI16(std::int16_t value);
    void WriteI32(std::int32_t value);
    void WriteI64(std::int64_t value);
    void WriteF32(float value);
    void WriteF64(double value);
    void WriteBytes(const void* data, std::size_t count);

    // Writes `text` (UTF-8) into a field of exactly `width` bytes, padded
    // with zeros. A text too long for the field is cut at a character
    // boundary, never inside a multi-byte character.
    void WriteFixedText(std::string_view text, std::size_t width,
                        TextFieldEnd end = TextFieldEnd::terminated);

  private:
    void WriteLE(std::uint64_t value, unsigned bytes);

    CFile& m_file;
};
