#pragma once
// CMemFile: a file held in memory, used for clipboard payloads, saved undo
// state and tests. It behaves like a disk file: reads past the end return
// fewer bytes, a seek beyond the end is allowed and a write there fills the
// gap with zeros.
//
// Storage is either the file's own (grown in steps of `growBytes`) or a
// caller's buffer attached in place. An attached buffer with growBytes 0
// keeps its size: a write that would pass its end throws CMemoryException.
// With growBytes above 0 the attached buffer is where the file starts, and
// when the file outgrows it the contents move to storage of the file's own
// (the caller's buffer is then no longer written).

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/file.h"

class CMemFile : public CFile {
  public:
    explicit CMemFile(unsigned growBytes = 4096);
    // Attaches `buffer` as by Attach().
    CMemFile(std::uint8_t* buffer, std::size_t bufferSize, unsigned growBytes = 0);

    // A memory file is always open; Open() is not supported and answers false.
    bool Open(const std::string& path, unsigned openFlags,
              CFileException* error = nullptr) override;
    bool IsOpen() const override { return true; }

    unsigned Read(void* buffer, unsigned count) override;
    // Throws CMemoryException when the file cannot grow to hold the data.
    void Write(const void* buffer, unsigned count) override;
    std::uint64_t Seek(std::int64_t offset, SeekPosition from) override;
    std::uint64_t GetPosition() const override { return m_position; }
    std::uint64_t GetLength() const override { return m_length; }
    void SetLength(std::uint64_t newLength) override;
    void Flush() override {}
    // Close and Abort empty the file and free its own storage (an attached
    // buffer is let go, not freed).
    void Close() override;
    void Abort() override;

    // Uses the caller's `buffer` in place; the caller keeps ownership and
    // must keep it alive while attached. With growBytes 0 the file's length
    // is bufferSize (the buffer's contents are the file); otherwise the file
    // starts empty and may grow beyond the buffer as described above. Any
    // previous contents are dropped.
    void Attach(std::uint8_t* buffer, std::size_t bufferSize, unsigned growBytes = 0);
    // Takes `data` as the file's contents and own storage; the position is 0.
    void Attach(std::vector<std::uint8_t> data, unsigned growBytes = 4096);
    // Hands out the file's contents (its length in bytes) and leaves the file
    // empty with own storage.
    std::vector<std::uint8_t> Detach();

    // The contents: GetLength() bytes, valid until the next write or resize.
    const std::uint8_t* GetData() const { return m_data; }
    // How many bytes the storage holds before the file must grow.
    std::size_t GetBufferSize() const { return m_bufferSize; }

  private:
    // Makes the storage hold at least `needed` bytes, rounded up to a
    // multiple of the growth step; new bytes are zero.
    void GrowTo(std::uint64_t needed);
    void Reset();

    std::vector<std::uint8_t> m_own;  // own storage; unused while attached
    std::uint8_t* m_data = nullptr;   // current storage (own or attached)
    std::size_t m_bufferSize = 0;     // bytes available at m_data
    std::uint64_t m_length = 0;
    std::uint64_t m_position = 0;
    unsigned m_growBytes;
    bool m_attached = false;
};
