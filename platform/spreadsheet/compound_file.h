#pragma once
// The compound file that holds an old binary .xls workbook: sectors chained
// through the allocation table, a directory of named streams, small streams
// kept in the root entry's mini stream. Every sector number, chain and size
// read from the file is checked against the file before it is used; a file
// that breaks any of them gives no stream.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace Spreadsheet {

class CompoundFile {
  public:
    // `bytes` is the whole file; it must outlive this object.
    explicit CompoundFile(const std::vector<std::uint8_t>& bytes) : m_d(bytes) {}

    // Reads the header and the allocation tables; false for a file that is
    // not a compound file or whose tables are damaged.
    bool Open();
    // The stream of the first directory entry of that name (ASCII, compared
    // without regard to case, as the format compares names); false when there is none or its chain
    // is damaged.
    bool Stream(const char* name, std::vector<std::uint8_t>* out) const;

  private:
    // The file offset of a sector; 0 for one outside the file.
    std::size_t Offset(std::uint32_t sector) const;
    bool Chain(std::uint32_t start, std::vector<std::uint32_t>* out, bool mayBeEmpty) const;
    bool MiniChain(std::uint32_t start, std::vector<std::uint32_t>* out) const;
    bool Read(std::uint32_t start, std::uint64_t size, std::vector<std::uint8_t>* out) const;

    const std::vector<std::uint8_t>& m_d;
    std::size_t m_sector = 512, m_mini = 64;
    std::uint32_t m_directoryStart = 0xFFFFFFFE;
    std::uint32_t m_miniCutoff = 4096;
    std::vector<std::uint32_t> m_fat, m_miniFat;
};

// Little-endian numbers at `at`; 0 when they would lie past the end.
std::uint16_t CompoundU16(const std::vector<std::uint8_t>& d, std::size_t at);
std::uint32_t CompoundU32(const std::vector<std::uint8_t>& d, std::size_t at);

}  // namespace Spreadsheet
