#pragma once
// CArchive: the framework's buffered binary stream over a CFile, either
// loading (reading) or storing (writing).
//
// Every value is written little-endian byte by byte, whatever the host, with
// the width of its C++ type: int32_t is 4 bytes, int64_t 8, float 4, double
// 8. `long` is 8 bytes here where the framework's LONG was 4, so records use
// the fixed-width types. Refused at compile time: bool (a 4-byte int in
// some records, a byte in others: use WriteBool32/WriteBool8 and their
// readers), wchar_t (4 bytes here, 2 in the files) and long double.
//
// The archive buffers. Code that mixes archive calls with direct calls on
// GetFile() calls Flush() first: a storing archive then writes its buffer to
// the file, a loading archive moves the file back to the first byte it has
// not handed out, so the direct reads continue where the archive stopped.
//
// Failures: a typed read, EnsureRead or ReadString/ReadCount that finds too
// few bytes throws CArchiveException(endOfFile) with the file's path;
// writing to a loading archive throws CArchiveException(readOnly), reading
// from a storing one CArchiveException(writeOnly); errors of the file itself
// pass through as CFileException.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

class CFile;
class CDocument;

class CArchive {
  public:
    enum Mode { store = 0, load = 1 };

    // `file` must outlive the archive. The buffer size is the framework's
    // default; callers may pass their own (at least 16 bytes).
    CArchive(CFile* file, unsigned mode, int bufferSize = 4096);
    // Closes the archive when the caller has not: a storing archive writes
    // its buffer, and errors are swallowed here (call Close() to see them).
    ~CArchive();

    CArchive(const CArchive&) = delete;
    CArchive& operator=(const CArchive&) = delete;

    bool IsLoading() const { return m_loading; }
    bool IsStoring() const { return !m_loading; }
    // The file being read or written; null after Close or Abort.
    CFile* GetFile() const { return m_file; }

    // The document being serialised, for records that need it; set by the
    // document framework, null otherwise.
    CDocument* m_pDocument = nullptr;

    // Storing: writes the buffer to the file. Loading: drops the read-ahead
    // and moves the file back to the archive's logical position.
    void Flush();
    // Flush, then detach from the file (which stays open).
    void Close();
    // Detach from the file without writing the buffer and without throwing.
    void Abort();

    // Block read: up to `count` bytes, fewer only at the end of the file.
    unsigned Read(void* buffer, unsigned count);
    // Block read of exactly `count` bytes; a short read throws
    // CArchiveException(endOfFile).
    void EnsureRead(void* buffer, unsigned count);
    void Write(const void* buffer, unsigned count);

    // Bytes that a loading archive can still hand out: the read-ahead plus
    // what the file holds past its position. Used to check lengths and
    // counts read from the file before anything is allocated for them.
    std::uint64_t BytesRemaining();

    // Integers of every width, char included; see above for what is refused.
    template <class T>
    requires(std::is_integral_v<T> && !std::is_same_v<T, bool> &&
             !std::is_same_v<T, wchar_t>) CArchive&
    operator<<(T value) {
        WriteLE(static_cast<std::uint64_t>(value), sizeof(T));
        return *this;
    }
    template <class T>
    requires(std::is_integral_v<T> && !std::is_same_v<T, bool> &&
             !std::is_same_v<T, wchar_t>) CArchive&
    operator>>(T& value) {
        value = static_cast<T>(ReadLE(sizeof(T)));
        return *this;
    }
    CArchive& operator<<(float value);
    CArchive& operator<<(double value);
    CArchive& operator>>(float& value);
    CArchive& operator>>(double& value);
    CArchive& operator<<(bool) = delete;
    CArchive& operator>>(bool&) = delete;
    CArchive& operator<<(long double) = delete;
    CArchive& operator>>(long double&) = delete;

    // Texts in the framework's archive text form (see WriteString).
    CArchive& operator<<(const std::string& text) {
        WriteString(text);
        return *this;
    }
    CArchive& operator<<(const char* text) {
        WriteString(text);
        return *this;
    }
    CArchive& operator>>(std::string& text) {
        text = ReadString();
        return *this;
    }

    // A flag as a 4-byte integer 1 or 0; any non-zero integer reads as true.
    void WriteBool32(bool value);
    bool ReadBool32();
    // A flag as one byte 1 or 0; any non-zero byte reads as true.
    void WriteBool8(bool value);
    bool ReadBool8();

    // Writes `text` (UTF-8) as a length prefix and its bytes, no terminator:
    // a length below 255 as one byte; else 0xFF and a 16-bit length below
    // 0xFFFE; else 0xFF, 0xFFFF and a 32-bit length. Texts of 4 GiB or more
    // cannot be stored and throw CArchiveException(genericException).
    void WriteString(std::string_view text);
    // Reads a text of the form above, or of the wide form (0xFF, 0xFFFE,
    // then a length in characters in the same scheme, then UTF-16LE
    // characters). Narrow bytes that are not valid UTF-8 are taken as
    // Windows-1252; wide texts are converted to UTF-8.
    std::string ReadString();

    // Element counts: a 16-bit count below 0xFFFF, else 0xFFFF and a 32-bit
    // count. Counts above 0xFFFFFFFF throw CArchiveException(genericException).
    void WriteCount(std::uint64_t count);
    std::uint32_t ReadCount();

  private:
    void WriteLE(std::uint64_t value, unsigned bytes);
    std::uint64_t ReadLE(unsigned bytes);
    // Reads a text length prefix; with `allowWide`, a wide marker sets
    // `wide` and the length that follows it is read.
    std::uint32_t ReadStringLength(bool allowWide, bool& wide);
    void FillBuffer();
    void WriteBuffer();
    [[noreturn]] void ThrowEndOfFile() const;
    void CheckLoading() const;
    void CheckStoring() const;
    std::string FilePath() const;

    CFile* m_file;
    bool m_loading;
    std::vector<std::uint8_t> m_buffer;
    // Loading: bytes [m_cur, m_end) are read ahead and not yet handed out.
    // Storing: bytes [0, m_cur) wait to be written.
    std::size_t m_cur = 0;
    std::size_t m_end = 0;
};
