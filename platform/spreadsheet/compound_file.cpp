/*
 * Takes named streams out of a compound file held in memory. Open has to succeed first: it reads
 * the header, then the allocation table, then the mini allocation table, each step needing the one
 * before. Stream then searches the directory and collects the bytes through Read, or through
 * MiniChain for a small stream. Sector numbers turn into file positions in Offset alone, whose 0
 * means outside the file.
 */
#include "platform/spreadsheet/compound_file.h"

#include <cctype>
#include <cstring>

namespace Spreadsheet {

namespace {

// Ends a chain. Offset refuses this value and the one above it, so neither is ever taken for a
// sector number.
constexpr std::uint32_t kCfbEnd = 0xFFFFFFFE;
constexpr std::uint32_t kCfbFree = 0xFFFFFFFF;
// Bounds on what a sane workbook holds: beyond them the file is not read.
constexpr std::size_t kCfbMaxSectors = 1u << 22;

}  // namespace

std::uint16_t CompoundU16(const std::vector<std::uint8_t>& d, std::size_t at) {
    return at + 2 <= d.size() ? static_cast<std::uint16_t>(d[at] | (d[at + 1] << 8)) : 0;
}

// The top byte is widened to unsigned before its shift, as a byte of 0x80 or more would otherwise
// reach the sign bit of an int.
std::uint32_t CompoundU32(const std::vector<std::uint8_t>& d, std::size_t at) {
    return at + 4 <= d.size()
               ? static_cast<std::uint32_t>(d[at] | (d[at + 1] << 8) | (d[at + 2] << 16) |
                                            (static_cast<std::uint32_t>(d[at + 3]) << 24))
               : 0;
}

// Call it once per object, before Stream: the tables are appended to, not replaced.
bool CompoundFile::Open() {
    static const std::uint8_t kMagic[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
    if (m_d.size() < 512 || std::memcmp(m_d.data(), kMagic, 8) != 0) return false;
    const std::uint16_t shift = CompoundU16(m_d, 30);
    const std::uint16_t miniShift = CompoundU16(m_d, 32);
    if (shift != 9 && shift != 12) return false;
    if (miniShift != 6) return false;
    // Shift 9 gives sectors of 512 bytes and shift 12 of 4096; the mini shift of 6 gives 64.
    m_sector = std::size_t{1} << shift;
    m_mini = std::size_t{1} << miniShift;
    const std::uint32_t fatSectors = CompoundU32(m_d, 44);
    m_directoryStart = CompoundU32(m_d, 48);
    m_miniCutoff = CompoundU32(m_d, 56);
    const std::uint32_t miniFatStart = CompoundU32(m_d, 60);
    std::uint32_t difat = CompoundU32(m_d, 68);
    const std::uint32_t difatCount = CompoundU32(m_d, 72);
    // Each table sector must lie in the file: more of them than the file
    // has sectors is a damaged header.
    if (fatSectors > kCfbMaxSectors || fatSectors > m_d.size() / m_sector) return false;
    std::vector<std::uint32_t> fatList;
    // The header itself lists the first 109 table sectors. They fill it exactly, 76 + 4 * 109 =
    // 512, which the size check above has made sure of.
    for (std::size_t i = 0; i < 109 && fatList.size() < fatSectors; ++i)
        fatList.push_back(CompoundU32(m_d, 76 + 4 * i));
    // Further table sectors are listed in sectors of their own: with 512 bytes each holds 127
    // numbers, and its last four bytes name the next such sector. The count from the header also
    // ends a list that loops.
    for (std::uint32_t n = 0; n < difatCount && difat < kCfbEnd && fatList.size() < fatSectors;
         ++n) {
        const std::size_t at = Offset(difat);
        if (at == 0) return false;
        const std::size_t per = m_sector / 4 - 1;
        for (std::size_t i = 0; i < per && fatList.size() < fatSectors; ++i)
            fatList.push_back(CompoundU32(m_d, at + 4 * i));
        difat = CompoundU32(m_d, at + 4 * per);
    }
    // The order of the list matters, as a place in m_fat is a sector number: with 512-byte sectors
    // the first table sector describes sectors 0 to 127, the second 128 to 255.
    for (const std::uint32_t s : fatList) {
        const std::size_t at = Offset(s);
        if (at == 0) return false;
        for (std::size_t i = 0; i < m_sector / 4; ++i)
            m_fat.push_back(CompoundU32(m_d, at + 4 * i));
    }
    std::vector<std::uint32_t> miniFatSectors;
    // Chain walks m_fat, so this must follow the loop above. An empty chain is fine here: a file
    // without small streams needs no mini table.
    if (!Chain(miniFatStart, &miniFatSectors, true)) return false;
    for (const std::uint32_t s : miniFatSectors)
        for (std::size_t i = 0; i < m_sector / 4; ++i)
            m_miniFat.push_back(CompoundU32(m_d, Offset(s) + 4 * i));
    return true;
}

bool CompoundFile::Stream(const char* name, std::vector<std::uint8_t>* out) const {
    out->clear();
    std::vector<std::uint32_t> dirSectors;
    if (!Chain(m_directoryStart, &dirSectors, false)) return false;
    std::vector<std::uint8_t> dir;
    for (const std::uint32_t s : dirSectors)
        dir.insert(dir.end(), m_d.begin() + static_cast<std::ptrdiff_t>(Offset(s)),
                   m_d.begin() + static_cast<std::ptrdiff_t>(Offset(s) + m_sector));
    // Filled in when the scan meets the root entry, which therefore has to stand before any small
    // stream that is asked for.
    std::uint32_t rootStart = kCfbEnd;
    std::uint64_t rootSize = 0;
    const std::size_t nameLength = std::strlen(name);
    for (std::size_t e = 0; e + 128 <= dir.size(); e += 128) {
        // The name's length in bytes counts its terminating UTF-16 NUL and
        // can be no more than the 64 bytes the entry holds.
        const std::uint16_t nameBytes = CompoundU16(dir, e + 64);
        const std::uint8_t type = dir[e + 66];
        if (type == 5) {
            rootStart = CompoundU32(dir, e + 116);
            rootSize = CompoundU32(dir, e + 120);
        }
        // Type 2 is a stream. The name "Workbook" has 8 characters, so its entry must say 2 * 9 =
        // 18 bytes.
        if (type != 2 || nameBytes != 2 * (nameLength + 1) || nameBytes > 64) continue;
        bool same = true;
        for (std::size_t i = 0; i < nameLength && same; ++i)
            same =
                std::tolower(dir[e + 2 * i]) == std::tolower(static_cast<unsigned char>(name[i])) &&
                dir[e + 2 * i + 1] == 0;
        if (!same) continue;
        const std::uint32_t start = CompoundU32(dir, e + 116);
        const std::uint64_t size = CompoundU32(dir, e + 120);
        if (size >= m_miniCutoff) return Read(start, size, out);
        // A small stream lives in the root entry's mini stream.
        std::vector<std::uint8_t> miniStream;
        if (!Read(rootStart, rootSize, &miniStream)) return false;
        std::vector<std::uint32_t> chain;
        if (!MiniChain(start, &chain)) return false;
        for (const std::uint32_t m : chain) {
            // Mini sectors count from the start of the mini stream, with no header to skip: number
            // 3 covers bytes 192 to 255.
            const std::size_t at = static_cast<std::size_t>(m) * m_mini;
            if (at + m_mini > miniStream.size()) return false;
            out->insert(out->end(), miniStream.begin() + static_cast<std::ptrdiff_t>(at),
                        miniStream.begin() + static_cast<std::ptrdiff_t>(at + m_mini));
        }
        // The last mini sector is usually part filled: a stream of 100 bytes takes two, 128 bytes,
        // and is cut back to 100.
        if (out->size() < size) return false;
        out->resize(static_cast<std::size_t>(size));
        return true;
    }
    return false;
}

std::size_t CompoundFile::Offset(std::uint32_t s) const {
    if (s >= kCfbEnd) return 0;
    // The header takes the place of one sector, so with 512 bytes sector 0 starts at 512 and
    // sector 1 at 1024. No sector can start at 0, which frees that value to mean failure.
    const std::size_t at = (static_cast<std::size_t>(s) + 1) * m_sector;
    return at + m_sector <= m_d.size() ? at : 0;
}

bool CompoundFile::Chain(std::uint32_t start, std::vector<std::uint32_t>* out,
                         bool mayBeEmpty) const {
    out->clear();
    for (std::uint32_t s = start; s != kCfbEnd;) {
        if (s == kCfbFree) return mayBeEmpty && out->empty();
        // A chain that has gathered more sectors than the table has entries must be going round in
        // a loop.
        if (s >= m_fat.size() || Offset(s) == 0 || out->size() > m_fat.size()) return false;
        out->push_back(s);
        s = m_fat[s];
    }
    return mayBeEmpty || !out->empty();
}

// Checks numbers against the mini table only; Stream checks that each lies inside the mini stream.
bool CompoundFile::MiniChain(std::uint32_t start, std::vector<std::uint32_t>* out) const {
    for (std::uint32_t s = start; s != kCfbEnd;) {
        if (s >= m_miniFat.size() || out->size() > m_miniFat.size()) return false;
        out->push_back(s);
        s = m_miniFat[s];
    }
    return true;
}

// Appends to `out`, so callers pass it empty. Only a size of 0 may have an empty chain; a chain
// too short for the size fails, and surplus bytes of the last sector are cut off.
bool CompoundFile::Read(std::uint32_t start, std::uint64_t size,
                        std::vector<std::uint8_t>* out) const {
    std::vector<std::uint32_t> chain;
    if (!Chain(start, &chain, size == 0)) return false;
    for (const std::uint32_t s : chain)
        out->insert(out->end(), m_d.begin() + static_cast<std::ptrdiff_t>(Offset(s)),
                    m_d.begin() + static_cast<std::ptrdiff_t>(Offset(s) + m_sector));
    if (out->size() < size) return false;
    out->resize(static_cast<std::size_t>(size));
    return true;
}

}  // namespace Spreadsheet
