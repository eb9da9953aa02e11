/*
 * Tests the six-byte file header, a two-character signature followed by a four-character version,
 * and the fixed-size reads that fetch the fields behind it. Each case puts known bytes into a
 * temporary file, opens it as a CFile and checks the result, the exception and the position the
 * file is left at. The functions that take a header or a buffer return the file they were given,
 * so calls can be nested to read field after field.
 */
#include "base/file_header.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "platform/exceptions.h"
#include "platform/file.h"
#include "tests/temp_dir.h"

namespace {

using test_support::TempDir;

TEST(FileHeader, WriteGivesSignatureAndVersionWithoutAnythingElse) {
    TempDir dir;
    const std::string path = dir.Make("out.mod", "");
    {
        // The inner scope destroys the CFile before the stream below opens the same path, so the
        // check reads a finished file.
        CFile file(path, CFile::modeCreate | CFile::modeWrite);
        const FileHeader header{"KM", " 311", 0};
        // Compared by address: the function must return the very file it was given. The position
        // is then 2 signature bytes plus 4 version bytes, the blank included.
        EXPECT_EQ(&WriteFileSignature(file, header), &file);
        EXPECT_EQ(file.GetPosition(), 6u);
    }
    std::ifstream in(path, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "KM 311");
}

// The two failures differ in exception type: badIndex arrives as a CArchiveException, endOfFile as
// a CFileException.
enum class Outcome { accepted, badIndex, endOfFile };

TEST(FileHeader, CheckAcceptsOlderVersionsAndRefusesWhatItCannotRead) {
    struct Row {
        const char* name;
        // A std::string rather than a C string, so a row can give an explicit length: the circuit
        // row has 10 bytes, 6 of header and 4 of body that the check must leave unread.
        std::string stored;
        const char* signature;
        // The newest version allowed, itself included: with " 319" the file version 319 passes and
        // 320 is refused.
        const char* accepted;
        Outcome outcome;
        std::int32_t version;    // when accepted
        // Holds for failures too: a short file ends at its own length, such as 5 for "KM 31",
        // while a refused header has been read in full and leaves 6.
        std::uint64_t position;  // where the file stands afterwards
    };
    // Both the text and the number can refuse a version. "1000" fails on its first character,
    // since '1' sorts above a blank; a tab followed by 999 sorts below " 319" but 999 is over the
    // limit. "077" is octal, 7 * 8 + 7 = 63. The high-byte literal is split because a hex escape
    // would otherwise take the digits after it as well.
    const Row rows[] = {
        {"model 311 against 319", "KM 311", "KM", " 319", Outcome::accepted, 311, 6},
        {"model at the limit", "KM 319", "KM", " 319", Outcome::accepted, 319, 6},
        {"model 300", "KM 300", "KM", " 319", Outcome::accepted, 300, 6},
        {"model 320 refused", "KM 320", "KM", " 319", Outcome::badIndex, 0, 6},
        {"data 600", "DD 600", "DD", " 600", Outcome::accepted, 600, 6},
        {"data 601 refused", "DD 601", "DD", " 600", Outcome::badIndex, 0, 6},
        {"circuit with body", std::string("KY 500\x01\x02\x03\x04", 10), "KY", " 500",
         Outcome::accepted, 500, 6},
        {"signature only", "KM", "KM", " 319", Outcome::endOfFile, 0, 2},
        {"empty file", "", "KM", " 319", Outcome::endOfFile, 0, 0},
        {"one signature byte", "K", "KM", " 319", Outcome::endOfFile, 0, 1},
        {"version cut short", "KM 31", "KM", " 319", Outcome::endOfFile, 0, 5},
        // A short file fails as short even when its signature is also wrong.
        {"wrong and short", "XX", "KM", " 319", Outcome::endOfFile, 0, 2},
        {"lower-case signature", "km 311", "KM", " 319", Outcome::badIndex, 0, 6},
        {"other kind", "KR 310", "KM", " 319", Outcome::badIndex, 0, 6},
        // Texts compare byte by byte as unsigned characters: a high byte is
        // greater than every digit and blank.
        {"high byte in version",
         "KM\xE9"
         "311",
         "KM", " 319", Outcome::badIndex, 0, 6},
        {"digit instead of blank", "KM1000", "KM", " 319", Outcome::badIndex, 0, 6},
        // The version number is read with the C library's automatic base.
        {"leading zero reads octal", "KM 077", "KM", " 319", Outcome::accepted, 63, 6},
        // A tab sorts below a blank, but the number after it decides.
        {"tab before an older number", "KM\t300", "KM", " 319", Outcome::accepted, 300, 6},
        {"tab before a newer number", "KM\t999", "KM", " 319", Outcome::badIndex, 0, 6},
        {"line feed before the limit", "KY\n500", "KY", " 500", Outcome::accepted, 500, 6},
        {"line feed before a newer number", "KY\n501", "KY", " 500", Outcome::badIndex, 0, 6},
    };
    TempDir dir;
    int n = 0;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string path = dir.Make("header" + std::to_string(n++) + ".bin", row.stored);
        CFile file(path, CFile::modeRead | CFile::shareDenyWrite);
        // The -7 is a marker no row expects, so the handlers below can tell that a failed check
        // left versionNumber untouched.
        FileHeader header{row.signature, row.accepted, -7};
        try {
            EXPECT_EQ(&CheckFileHeader(file, header), &file);
            // Reached only when nothing was thrown, so a row that should have failed is reported
            // here.
            EXPECT_EQ(row.outcome, Outcome::accepted);
            EXPECT_EQ(header.versionNumber, row.version);
        } catch (const CFileException& e) {
            EXPECT_EQ(row.outcome, Outcome::endOfFile);
            EXPECT_EQ(e.m_cause, CFileException::endOfFile);
            EXPECT_EQ(e.m_lOsError, -1);
            EXPECT_EQ(e.m_strFileName, path);
            EXPECT_EQ(header.versionNumber, -7);
        } catch (const CArchiveException& e) {
            EXPECT_EQ(row.outcome, Outcome::badIndex);
            EXPECT_EQ(e.m_cause, CArchiveException::badIndex);
            EXPECT_EQ(e.m_strFileName, path);
            EXPECT_EQ(header.versionNumber, -7);
        }
        EXPECT_EQ(file.GetPosition(), row.position);
    }
}

TEST(FileHeader, ShortFormReturnsTheVersionNumber) {
    TempDir dir;
    CFile file(dir.Make("c.kcr", "KY 500"), CFile::modeRead);
    // This form takes the two texts directly and returns the number, so the caller needs no
    // FileHeader.
    EXPECT_EQ(CheckFileHeader(file, "KY", " 500"), 500);
}

TEST(FileHeader, ExactReadsTakeTheirCountOrFailWithEndOfFile) {
    using Reader = CFile& (*)(CFile&, void*);
    // The count is fixed by each function and is not an argument, so the table pairs every reader
    // with the size it must take.
    struct Row {
        const char* name;
        Reader read;
        std::size_t count;
    };
    const Row rows[] = {
        {"1", ReadFileExact1, 1},    {"2", ReadFileExact2, 2},    {"4", ReadFileExact4, 4},
        {"8", ReadFileExact8, 8},    {"10", ReadFileExact10, 10}, {"12", ReadFileExact12, 12},
        {"16", ReadFileExact16, 16}, {"18", ReadFileExact18, 18}, {"20", ReadFileExact20, 20},
        {"22", ReadFileExact22, 22}, {"28", ReadFileExact28, 28}, {"30", ReadFileExact30, 30},
        {"38", ReadFileExact38, 38},
    };
    TempDir dir;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        std::string bytes;
        // The letters start again after 26, so for the 28-byte read the last two bytes are 'a' and
        // 'b'.
        for (std::size_t i = 0; i < row.count; ++i) bytes += static_cast<char>('a' + i % 26);

        // Exactly the count, with one byte to spare behind it.
        const std::string fullPath = dir.Make("full" + std::string(row.name), bytes + "#");
        CFile full(fullPath, CFile::modeRead);
        std::vector<char> buffer(row.count + 1, '?');
        EXPECT_EQ(&row.read(full, buffer.data()), &full);
        EXPECT_EQ(std::string(buffer.data(), row.count), bytes);
        EXPECT_EQ(buffer[row.count], '?');  // nothing written past the count
        EXPECT_EQ(full.GetPosition(), row.count);

        // One byte short.
        const std::string shortPath =
            dir.Make("short" + std::string(row.name), bytes.substr(0, row.count - 1));
        // For a count of 1 this file is empty, so even the smallest read must fail instead of
        // returning with nothing.
        CFile shortFile(shortPath, CFile::modeRead);
        try {
            row.read(shortFile, buffer.data());
            ADD_FAILURE() << "short read did not throw";
        } catch (const CFileException& e) {
            EXPECT_EQ(e.m_cause, CFileException::endOfFile);
            EXPECT_EQ(e.m_lOsError, -1);
            EXPECT_EQ(e.m_strFileName, shortPath);
        }
    }
}

TEST(FileHeader, ExactReadsChainFieldAfterField) {
    TempDir dir;
    // The explicit length 12 keeps the zero bytes in the string: 6 of header, 4 for stamp and 2
    // for word.
    CFile file(dir.Make("chain.bin", std::string("KY 500\x2A\0\0\0\x07\0", 12)), CFile::modeRead);
    FileHeader header{"KY", " 500", 0};
    std::uint8_t stamp[4];
    std::uint8_t word[2];
    // The innermost call runs first, so the header is checked before the four bytes and then the
    // two bytes are read. All 12 bytes are then used up, which is why the one-byte read at the end
    // must throw.
    ReadFileExact2(ReadFileExact4(CheckFileHeader(file, header), stamp), word);
    EXPECT_EQ(header.versionNumber, 500);
    EXPECT_EQ(stamp[0], 0x2A);
    EXPECT_EQ(word[0], 7);
    EXPECT_THROW(ReadFileExact1(file, word), CFileException);
}

}  // namespace
