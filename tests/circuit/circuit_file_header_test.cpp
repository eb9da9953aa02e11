/*
 * Writes and reads the circuit file header through real files in a temporary directory. The header
 * is a two-character signature, a four-character version and a 32-bit stamp, low byte first.
 * Expected bytes are built by hand, so the writer and the reader are each checked against the
 * layout and not against each other.
 */
#include "circuit/circuit_file_header.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/exceptions.h"
#include "platform/file.h"
#include "tests/temp_dir.h"

namespace {

// Shifting makes the byte order independent of the machine: 0x80402010 gives 10 20 40 80.
std::string Bytes(const std::string& signature, const std::string& version, std::uint32_t stamp) {
    std::string b = signature + version;
    for (int i = 0; i < 4; ++i) b += static_cast<char>((stamp >> (8 * i)) & 0xFF);
    return b;
}

TEST(CircuitFileHeader, WritesTenLittleEndianBytes) {
    test_support::TempDir dir;
    const std::string path = dir.File("c.kcr");
    {
        // The inner block closes the file before it is opened again for reading.
        CFile file(path, CFile::modeCreate | CFile::modeWrite);
        WriteCircuitHeader(static_cast<std::int32_t>(0x80402010u), file);
    }
    CFile file(path, CFile::modeRead);
    char buffer[16] = {};
    // Asks for 16 bytes so that anything written beyond the ten would show.
    ASSERT_EQ(file.Read(buffer, sizeof buffer), kCircuitHeaderSize);
    EXPECT_EQ(std::string(buffer, 10), Bytes("KY", " 500", 0x80402010u));
}

// A row with both causes at -1 expects success, and only then is its stamp compared.
struct StampRow {
    const char* name;
    std::string bytes;
    int fileCause;     // expected CFileException cause, -1 none
    int archiveCause;  // expected CArchiveException cause, -1 none
    std::int32_t stamp;
};

TEST(CircuitFileHeader, ReadsStampOrRefuses) {
    const std::string good = Bytes("KY", " 500", 1700000000u);
    const StampRow rows[] = {
        {"current version", good, -1, -1, 1700000000},
        {"older version", Bytes("KY", " 499", 5u), -1, -1, 5},
        {"negative stamp", Bytes("KY", " 500", 0xFFFFFFFFu), -1, -1, -1},
        {"newer version", Bytes("KY", " 501", 5u), -1, CArchiveException::badIndex, 0},
        {"other signature", Bytes("KP", " 500", 5u), -1, CArchiveException::badIndex, 0},
        {"empty file", "", CFileException::endOfFile, -1, 0},
        {"cut in version", good.substr(0, 4), CFileException::endOfFile, -1, 0},
        {"cut in stamp", good.substr(0, 9), CFileException::endOfFile, -1, 0},
    };
    test_support::TempDir dir;
    for (const StampRow& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string path = dir.Make("c.kcr", row.bytes);
        CFile file(path, CFile::modeRead);
        try {
            const std::int32_t stamp = ReadCircuitStamp(file);
            // Reached only when nothing was thrown, so a row that expects a refusal fails here.
            EXPECT_EQ(row.fileCause, -1);
            EXPECT_EQ(row.archiveCause, -1);
            EXPECT_EQ(stamp, row.stamp);
        } catch (const CFileException& e) {
            EXPECT_EQ(e.m_cause, row.fileCause);
        } catch (const CArchiveException& e) {
            EXPECT_EQ(e.m_cause, row.archiveCause);
        }
    }
}

}  // namespace
