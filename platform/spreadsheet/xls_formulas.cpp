/*
 * Finds which cells of a binary .xls file hold formulas by walking its bytes. CfbFile rebuilds the
 * workbook stream from the sectors of the compound file, and FindXlsFormulaCells steps through the
 * stream's records twice: first for the places where worksheets start, then for the formula
 * records of each. Open has to succeed before Stream is called, since it loads the sector tables
 * that Stream follows. A container that cannot be followed gives an empty result.
 */
#include "platform/spreadsheet/xls_formulas.h"

#include <cstring>

namespace Spreadsheet {

namespace {

// Sector numbers from this value up are markers, not sectors: Offset turns them down, and a chain
// ends on this one.
constexpr std::uint32_t kCfbEnd = 0xFFFFFFFE;
constexpr std::uint32_t kCfbFree = 0xFFFFFFFF;
// Bounds on what a sane workbook holds: beyond them the file is not read.
constexpr std::size_t kCfbMaxSectors = 1u << 22;

// Reads little-endian. A value running past the end comes back as 0, so where 0 is meaningful the
// caller checks the bounds itself.
std::uint16_t CfbU16(const std::vector<std::uint8_t>& d, std::size_t at) {
    return at + 2 <= d.size() ? static_cast<std::uint16_t>(d[at] | (d[at + 1] << 8)) : 0;
}
std::uint32_t CfbU32(const std::vector<std::uint8_t>& d, std::size_t at) {
    return at + 4 <= d.size()
               ? static_cast<std::uint32_t>(d[at] | (d[at + 1] << 8) | (d[at + 2] << 16) |
                                            (static_cast<std::uint32_t>(d[at + 3]) << 24))
               : 0;
}

// Holds a reference to the file's bytes, which must outlive it. Large streams are linked through
// m_fat, small ones through m_miniFat.
class CfbFile {
  public:
    explicit CfbFile(const std::vector<std::uint8_t>& d) : m_d(d) {}

    bool Open() {
        static const std::uint8_t kMagic[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
        if (m_d.size() < 512 || std::memcmp(m_d.data(), kMagic, 8) != 0) return false;
        const std::uint16_t shift = CfbU16(m_d, 30);
        const std::uint16_t miniShift = CfbU16(m_d, 32);
        if (shift != 9 && shift != 12) return false;
        if (miniShift != 6) return false;
        m_sector = std::size_t{1} << shift;
        m_mini = std::size_t{1} << miniShift;
        const std::uint32_t fatSectors = CfbU32(m_d, 44);
        m_directoryStart = CfbU32(m_d, 48);
        m_miniCutoff = CfbU32(m_d, 56);
        const std::uint32_t miniFatStart = CfbU32(m_d, 60);
        std::uint32_t difat = CfbU32(m_d, 68);
        const std::uint32_t difatCount = CfbU32(m_d, 72);
        if (fatSectors > kCfbMaxSectors) return false;
        std::vector<std::uint32_t> fatList;
        // The header's own list of FAT sectors runs to its end: 76 + 4 * 109 = 512.
        for (std::size_t i = 0; i < 109 && fatList.size() < fatSectors; ++i)
            fatList.push_back(CfbU32(m_d, 76 + 4 * i));
        for (std::uint32_t n = 0; n < difatCount && difat < kCfbEnd && fatList.size() < fatSectors;
             ++n) {
            const std::size_t at = Offset(difat);
            if (at == 0) return false;
            // The last word links to the next list sector, so a 512-byte sector holds 127 entries.
            const std::size_t per = m_sector / 4 - 1;
            for (std::size_t i = 0; i < per && fatList.size() < fatSectors; ++i)
                fatList.push_back(CfbU32(m_d, at + 4 * i));
            difat = CfbU32(m_d, at + 4 * per);
        }
        // Appending in list order makes the index in m_fat the sector number: with 512-byte
        // sectors, sector 200 is entry 72 of the second FAT sector. Chain below needs the table
        // complete.
        for (const std::uint32_t s : fatList) {
            const std::size_t at = Offset(s);
            if (at == 0) return false;
            for (std::size_t i = 0; i < m_sector / 4; ++i) m_fat.push_back(CfbU32(m_d, at + 4 * i));
        }
        // A file without small streams may have no mini FAT, so an empty chain passes.
        if (!Chain(miniFatStart, &m_miniFatSectors, true)) return false;
        for (const std::uint32_t s : m_miniFatSectors)
            for (std::size_t i = 0; i < m_sector / 4; ++i)
                m_miniFat.push_back(CfbU32(m_d, Offset(s) + 4 * i));
        return true;
    }

    // The stream of the first directory entry of that name (ASCII).
    bool Stream(const char* name, std::vector<std::uint8_t>* out) {
        std::vector<std::uint32_t> dirSectors;
        if (!Chain(m_directoryStart, &dirSectors, false)) return false;
        std::vector<std::uint8_t> dir;
        for (const std::uint32_t s : dirSectors)
            dir.insert(dir.end(), m_d.begin() + Offset(s), m_d.begin() + Offset(s) + m_sector);
        std::uint32_t rootStart = kCfbEnd;
        std::uint64_t rootSize = 0;
        for (std::size_t e = 0; e + 128 <= dir.size(); e += 128) {
            const std::uint16_t nameBytes = CfbU16(dir, e + 64);
            const std::uint8_t type = dir[e + 66];
            if (type == 5) {
                rootStart = CfbU32(dir, e + 116);
                rootSize = CfbU32(dir, e + 120);
            }
            if (type != 2 || nameBytes < 2 || nameBytes > 64) continue;
            std::string entry;
            // The length counts the UTF-16 terminator: "Workbook" has 18 bytes, and i takes 0 to
            // 14 for its eight characters.
            for (std::size_t i = 0; i + 2 < nameBytes; i += 2)
                entry.push_back(static_cast<char>(dir[e + i]));
            if (entry != name) continue;
            const std::uint32_t start = CfbU32(dir, e + 116);
            const std::uint64_t size = CfbU32(dir, e + 120);
            // The size decides what `start` numbers: an ordinary sector from the cutoff up, a mini
            // sector below it.
            if (size >= m_miniCutoff) return Read(start, size, false, out);
            // A small stream lives in the root entry's mini stream.
            std::vector<std::uint8_t> miniStream;
            if (!Read(rootStart, rootSize, false, &miniStream)) return false;
            std::vector<std::uint32_t> chain;
            if (!MiniChain(start, &chain)) return false;
            for (const std::uint32_t m : chain) {
                // No header precedes the mini sectors, so number 3 starts at 3 * 64 = 192.
                const std::size_t at = static_cast<std::size_t>(m) * m_mini;
                if (at + m_mini > miniStream.size()) return false;
                out->insert(out->end(), miniStream.begin() + at, miniStream.begin() + at + m_mini);
            }
            if (out->size() < size) return false;
            // Whole mini sectors were copied: a stream of 100 bytes arrives as 128 and is cut.
            out->resize(static_cast<std::size_t>(size));
            return true;
        }
        return false;
    }

  private:
    // The file offset of a sector; 0 for one outside the file.
    std::size_t Offset(std::uint32_t s) const {
        if (s >= kCfbEnd) return 0;
        // The header fills the place before sector 0, which with 512-byte sectors starts at 512.
        // No sector can therefore start at 0, leaving that value free to mean failure; a sector
        // cut short by the file's end fails too.
        const std::size_t at = (static_cast<std::size_t>(s) + 1) * m_sector;
        return at + m_sector <= m_d.size() ? at : 0;
    }
    bool Chain(std::uint32_t start, std::vector<std::uint32_t>* out, bool mayBeEmpty) const {
        out->clear();
        for (std::uint32_t s = start; s != kCfbEnd;) {
            if (s == kCfbFree) return mayBeEmpty && out->empty();
            // No chain without a loop is longer than the FAT, so the length test ends a looping
            // one. Sectors that pass here have a valid Offset, which callers use without checking
            // again.
            if (s >= m_fat.size() || Offset(s) == 0 || out->size() > m_fat.size()) return false;
            out->push_back(s);
            s = m_fat[s];
        }
        return mayBeEmpty || !out->empty();
    }
    bool MiniChain(std::uint32_t start, std::vector<std::uint32_t>* out) const {
        for (std::uint32_t s = start; s != kCfbEnd;) {
            if (s >= m_miniFat.size() || out->size() > m_miniFat.size()) return false;
            out->push_back(s);
            s = m_miniFat[s];
        }
        return true;
    }
    bool Read(std::uint32_t start, std::uint64_t size, bool, std::vector<std::uint8_t>* out) const {
        std::vector<std::uint32_t> chain;
        if (!Chain(start, &chain, size == 0)) return false;
        for (const std::uint32_t s : chain)
            out->insert(out->end(), m_d.begin() + Offset(s), m_d.begin() + Offset(s) + m_sector);
        if (out->size() < size) return false;
        out->resize(static_cast<std::size_t>(size));
        return true;
    }

    const std::vector<std::uint8_t>& m_d;
    std::size_t m_sector = 512, m_mini = 64;
    std::uint32_t m_directoryStart = kCfbEnd;
    std::uint32_t m_miniCutoff = 4096;
    std::vector<std::uint32_t> m_fat, m_miniFat, m_miniFatSectors;
};

}  // namespace

XlsFormulaCells FindXlsFormulaCells(const std::vector<std::uint8_t>& file) {
    XlsFormulaCells cells;
    CfbFile cfb(file);
    std::vector<std::uint8_t> book;
    if (!cfb.Open() || (!cfb.Stream("Workbook", &book) && !cfb.Stream("Book", &book))) return cells;
    // The worksheets' substreams, in the workbook's order (BOUNDSHEET).
    std::vector<std::size_t> sheetStarts;
    // A record is a two-byte id, a two-byte length and a body, so even an empty one advances by 4.
    for (std::size_t at = 0; at + 4 <= book.size();) {
        const std::uint16_t id = CfbU16(book, at);
        const std::uint16_t length = CfbU16(book, at + 2);
        if (id == 0x0085 && length >= 6 && at + 4 + length <= book.size()) {
            // Visible or hidden worksheets (type 0) only: libfreexl lists them.
            if (book[at + 4 + 5] == 0) sheetStarts.push_back(CfbU32(book, at + 4));
        }
        if (id == 0x000A && !sheetStarts.empty()) break;  // the globals' end
        at += 4 + length;
    }
    for (std::size_t sheet = 0; sheet < sheetStarts.size(); ++sheet) {
        // The start counts from the beginning of the workbook stream, not of the file; one past
        // the end skips the sheet.
        for (std::size_t at = sheetStarts[sheet]; at + 4 <= book.size();) {
            const std::uint16_t id = CfbU16(book, at);
            const std::uint16_t length = CfbU16(book, at + 2);
            if (at + 4 + length > book.size()) break;
            // Stored from 0: row 4, column 1 becomes row 5, column 2.
            if (id == 0x0006 && length >= 4)
                cells[sheet].insert({static_cast<std::int32_t>(CfbU16(book, at + 4)) + 1,
                                     static_cast<std::int32_t>(CfbU16(book, at + 6)) + 1});
            if (id == 0x000A) break;
            at += 4 + length;
        }
    }
    return cells;
}

}  // namespace Spreadsheet
