/*
 * Checks the byte format and the buffering of CArchive by storing values into a memory file,
 * comparing the exact bytes, and loading those bytes back. Most tests go through three helpers:
 * Store collects what a storing archive wrote, Loader opens a loading archive over given bytes,
 * and ExpectArchiveEndOfFile demands the end-of-file exception for input that is too short.
 * Expected bytes are written out by hand, so a mistake made alike in writing and reading still
 * shows. The later tests turn to the archive's dealings with its file: direction, Flush, blocks
 * larger than the buffer, destruction, Abort and a file on disk.
 */
#include "platform/archive.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "platform/exceptions.h"
#include "platform/file.h"
#include "platform/mem_file.h"
#include "tests/temp_dir.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Takes ints so that bytes such as 0xFE and characters such as 'K' can share a list without
// narrowing errors; the cast keeps the low eight bits.
Bytes B(std::initializer_list<int> values) {
    Bytes bytes;
    for (const int v : values) bytes.push_back(static_cast<std::uint8_t>(v));
    return bytes;
}

Bytes Concat(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Runs `write` on a storing archive over a memory file and returns the bytes.
Bytes Store(const std::function<void(CArchive&)>& write, int bufferSize = 4096) {
    CMemFile file(1024);
    {
        CArchive ar(&file, CArchive::store, bufferSize);
        write(ar);
        // Closing moves buffered bytes into the file, which has to happen before Detach takes the
        // contents away.
        ar.Close();
    }
    return file.Detach();
}

// A loading archive over a memory file holding `bytes`, named "clip.bin" so
// that exceptions show which file failed.
struct Loader {
    // The archive is built while the file is still empty, and the bytes are attached afterwards.
    // This relies on the archive not reading until a value is first asked for.
    explicit Loader(const Bytes& bytes, int bufferSize = 4096)
        : ar(&file, CArchive::load, bufferSize) {
        file.Attach(Bytes(bytes));
        file.SetFilePath("clip.bin");
    }
    // Must stay ahead of the archive: members are built in this order, and the archive refers to
    // the file until it is destroyed.
    CMemFile file;
    CArchive ar;
};

// Expects `read` on a loading archive over `bytes` to fail with the
// end-of-file archive exception naming the file.
void ExpectArchiveEndOfFile(const Bytes& bytes, const std::function<void(CArchive&)>& read) {
    Loader in(bytes);
    // Fails both when nothing is thrown and when the cause or file name differs. An exception of
    // another type is not caught here and fails the test by itself.
    try {
        read(in.ar);
        ADD_FAILURE() << "no exception for " << bytes.size() << " bytes";
    } catch (const CArchiveException& e) {
        EXPECT_EQ(e.m_cause, CArchiveException::endOfFile);
        EXPECT_EQ(e.m_strFileName, "clip.bin");
    }
}

// One value in both directions. The reader serves twice: on the full bytes it checks the value,
// and on shortened bytes it must throw before its check is reached.
struct ValueRow {
    const char* name;
    std::function<void(CArchive&)> write;
    Bytes expected;
    std::function<void(CArchive&)> readAndCheck;
};

// Multi-byte values are stored low byte first: -123456789 is 0xF8A432EB and becomes EB 32 A4 F8,
// and 1.5f is 0x3FC00000 and becomes 00 00 C0 3F. A count takes two bytes up to 0xFFFE. From
// 0xFFFF on, the marker FF FF comes first and the count follows in four bytes, so 70000, or
// 0x11170, is FF FF 70 11 01 00. The value 0xFFFF itself needs the long form, as it would
// otherwise read as the marker.
TEST(Archive, TypedValuesAreLittleEndianByteExact) {
    const ValueRow rows[] = {
        {"char", [](CArchive& ar) { ar << 'A'; }, B({0x41}),
         [](CArchive& ar) {
             char v;
             ar >> v;
             EXPECT_EQ(v, 'A');
         }},
        {"int8", [](CArchive& ar) { ar << std::int8_t{-2}; }, B({0xFE}),
         [](CArchive& ar) {
             std::int8_t v;
             ar >> v;
             EXPECT_EQ(v, -2);
         }},
        {"uint8", [](CArchive& ar) { ar << std::uint8_t{200}; }, B({0xC8}),
         [](CArchive& ar) {
             std::uint8_t v;
             ar >> v;
             EXPECT_EQ(v, 200);
         }},
        {"int16", [](CArchive& ar) { ar << std::int16_t{-2}; }, B({0xFE, 0xFF}),
         [](CArchive& ar) {
             std::int16_t v;
             ar >> v;
             EXPECT_EQ(v, -2);
         }},
        {"uint16", [](CArchive& ar) { ar << std::uint16_t{0x1234}; }, B({0x34, 0x12}),
         [](CArchive& ar) {
             std::uint16_t v;
             ar >> v;
             EXPECT_EQ(v, 0x1234);
         }},
        {"int32", [](CArchive& ar) { ar << std::int32_t{-123456789}; }, B({0xEB, 0x32, 0xA4, 0xF8}),
         [](CArchive& ar) {
             std::int32_t v;
             ar >> v;
             EXPECT_EQ(v, -123456789);
         }},
        {"uint32", [](CArchive& ar) { ar << std::uint32_t{0xDEADBEEF}; },
         B({0xEF, 0xBE, 0xAD, 0xDE}),
         [](CArchive& ar) {
             std::uint32_t v;
             ar >> v;
             EXPECT_EQ(v, 0xDEADBEEFu);
         }},
        {"int64", [](CArchive& ar) { ar << std::int64_t{-2}; },
         B({0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}),
         [](CArchive& ar) {
             std::int64_t v;
             ar >> v;
             EXPECT_EQ(v, -2);
         }},
        {"uint64", [](CArchive& ar) { ar << std::uint64_t{0x0102030405060708}; },
         B({8, 7, 6, 5, 4, 3, 2, 1}),
         [](CArchive& ar) {
             std::uint64_t v;
             ar >> v;
             EXPECT_EQ(v, 0x0102030405060708u);
         }},
        {"float", [](CArchive& ar) { ar << 1.5f; }, B({0x00, 0x00, 0xC0, 0x3F}),
         [](CArchive& ar) {
             float v;
             ar >> v;
             EXPECT_EQ(v, 1.5f);
         }},
        {"double", [](CArchive& ar) { ar << -2.25; }, B({0, 0, 0, 0, 0, 0, 0x02, 0xC0}),
         [](CArchive& ar) {
             double v;
             ar >> v;
             EXPECT_EQ(v, -2.25);
         }},
        {"bool32 true", [](CArchive& ar) { ar.WriteBool32(true); }, B({1, 0, 0, 0}),
         [](CArchive& ar) { EXPECT_TRUE(ar.ReadBool32()); }},
        {"bool32 false", [](CArchive& ar) { ar.WriteBool32(false); }, B({0, 0, 0, 0}),
         [](CArchive& ar) { EXPECT_FALSE(ar.ReadBool32()); }},
        {"bool8 true", [](CArchive& ar) { ar.WriteBool8(true); }, B({1}),
         [](CArchive& ar) { EXPECT_TRUE(ar.ReadBool8()); }},
        {"count 0", [](CArchive& ar) { ar.WriteCount(0); }, B({0, 0}),
         [](CArchive& ar) { EXPECT_EQ(ar.ReadCount(), 0u); }},
        {"count 0xFFFE", [](CArchive& ar) { ar.WriteCount(0xFFFE); }, B({0xFE, 0xFF}),
         [](CArchive& ar) { EXPECT_EQ(ar.ReadCount(), 0xFFFEu); }},
        {"count 0xFFFF", [](CArchive& ar) { ar.WriteCount(0xFFFF); },
         B({0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00}),
         [](CArchive& ar) { EXPECT_EQ(ar.ReadCount(), 0xFFFFu); }},
        {"count 70000", [](CArchive& ar) { ar.WriteCount(70000); },
         B({0xFF, 0xFF, 0x70, 0x11, 0x01, 0x00}),
         [](CArchive& ar) { EXPECT_EQ(ar.ReadCount(), 70000u); }},
        {"count 0xFFFFFFFF", [](CArchive& ar) { ar.WriteCount(0xFFFFFFFFu); },
         B({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}),
         [](CArchive& ar) { EXPECT_EQ(ar.ReadCount(), 0xFFFFFFFFu); }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(Store(row.write), row.expected);
        {
            Loader in(row.expected);
            row.readAndCheck(in.ar);
            // Nothing may be left over, which would mean the reader took fewer bytes than the
            // writer produced.
            EXPECT_EQ(in.ar.BytesRemaining(), 0u);
        }
        // Every shorter input fails with the archive's end of file.
        for (std::size_t n = 0; n < row.expected.size(); ++n) {
            // Starts with no bytes at all and ends one byte short, so for long counts the cut also
            // falls inside the marker and right behind it.
            SCOPED_TRACE(n);
            ExpectArchiveEndOfFile(Bytes(row.expected.begin(), row.expected.begin() + n),
                                   row.readAndCheck);
        }
    }
}

// The four-byte flag has its single set bit in the highest byte, so testing the low byte alone
// would give false. The 0x80 likewise rules out a comparison with 1.
TEST(Archive, AnyNonZeroFlagReadsAsTrue) {
    Loader in(B({0, 0, 0, 2, 0x80}));
    EXPECT_TRUE(in.ar.ReadBool32());
    EXPECT_TRUE(in.ar.ReadBool8());
}

// The length takes the shortest of three forms: one byte up to 254, FF and two bytes up to 0xFFFD,
// then FF FF FF and four bytes. Each limit is one below a marker. 0xFFFE also needs the longest
// form, because FF followed by FE FF is how a wide text begins.
TEST(Archive, WritesTextsWithTheFrameworkLengthPrefix) {
    struct Row {
        const char* name;
        std::string text;
        Bytes prefix;
    };
    const Row rows[] = {
        {"empty", "", B({0x00})},
        {"short", "abc", B({0x03})},
        {"254 bytes", std::string(254, 'x'), B({0xFE})},
        {"255 bytes", std::string(255, 'x'), B({0xFF, 0xFF, 0x00})},
        {"300 bytes", std::string(300, 'x'), B({0xFF, 0x2C, 0x01})},
        {"0xFFFD bytes", std::string(0xFFFD, 'x'), B({0xFF, 0xFD, 0xFF})},
        {"0xFFFE bytes", std::string(0xFFFE, 'x'), B({0xFF, 0xFF, 0xFF, 0xFE, 0xFF, 0x00, 0x00})},
        {"70000 bytes", std::string(70000, 'x'), B({0xFF, 0xFF, 0xFF, 0x70, 0x11, 0x01, 0x00})},
        // The length counts UTF-8 bytes, not characters.
        {"utf-8 bytes", "\xC3\xA9\xE2\x82\xAC", B({0x05})},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // The characters follow the length directly, with no terminating zero.
        const Bytes expected = Concat(row.prefix, Bytes(row.text.begin(), row.text.end()));
        EXPECT_EQ(Store([&](CArchive& ar) { ar << row.text; }), expected);
        Loader in(expected);
        std::string back;
        in.ar >> back;
        EXPECT_EQ(back, row.text);
        EXPECT_EQ(in.ar.BytesRemaining(), 0u);
        // Cut anywhere, the text fails with end of file.
        for (const std::size_t n : {std::size_t{0}, row.prefix.size() - 1, expected.size() - 1}) {
            if (n >= expected.size()) continue;
            // The cuts leave nothing, a prefix without its last byte, and a text without its last
            // byte. For a one-byte prefix the first two are the same.
            SCOPED_TRACE(n);
            ExpectArchiveEndOfFile(Bytes(expected.begin(), expected.begin() + n),
                                   [](CArchive& ar) { ar.ReadString(); });
        }
    }
    // A literal must give the same bytes as a std::string, and not be stored as a pointer or flag.
    EXPECT_EQ(Store([](CArchive& ar) { ar << "Reserved"; }),
              Concat(B({8}), B({'R', 'e', 's', 'e', 'r', 'v', 'e', 'd'})));
}

// Splits each unit by shifting, so the result does not depend on the byte order of the machine.
Bytes Utf16Le(const std::u16string& text) {
    Bytes bytes;
    for (const char16_t c : text) {
        bytes.push_back(static_cast<std::uint8_t>(c & 0xFF));
        bytes.push_back(static_cast<std::uint8_t>(c >> 8));
    }
    return bytes;
}

// Wide texts start with FF FE FF, and the length after it counts UTF-16 units, so the one
// character outside the basic plane has length 2. Narrow texts are kept when their bytes are valid
// UTF-8 and otherwise converted from Windows-1252: a lone E9 becomes C3 A9, while a stored C3 A9
// stays as it is.
TEST(Archive, ReadsWideAndOlderNarrowTexts) {
    struct Row {
        const char* name;
        Bytes stored;
        std::string expected;
    };
    const std::u16string wide300(300, u'\u00E9');
    std::string utf8e300;
    // The character is one UTF-16 unit but two UTF-8 bytes, so a length of 300 must yield 600
    // bytes.
    for (int i = 0; i < 300; ++i) utf8e300 += "\xC3\xA9";
    const Row rows[] = {
        {"wide short", Concat(B({0xFF, 0xFE, 0xFF, 0x03}), Utf16Le(u"a\u20ACb")),
         "a\xE2\x82\xAC"
         "b"},
        {"wide empty", B({0xFF, 0xFE, 0xFF, 0x00}), ""},
        {"wide surrogate pair", Concat(B({0xFF, 0xFE, 0xFF, 0x02}), Utf16Le(u"\U0001F600")),
         "\xF0\x9F\x98\x80"},
        {"wide 16-bit length", Concat(B({0xFF, 0xFE, 0xFF, 0xFF, 0x2C, 0x01}), Utf16Le(wide300)),
         utf8e300},
        {"wide 32-bit length",
         Concat(B({0xFF, 0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0x02, 0x00, 0x00, 0x00}), Utf16Le(u"ok")),
         "ok"},
        {"windows-1252 bytes", B({0x04, 'c', 'a', 'f', 0xE9}), "caf\xC3\xA9"},
        {"windows-1252 quotes", B({0x02, 0x93, 0x94}), "\xE2\x80\x9C\xE2\x80\x9D"},
        {"utf-8 bytes", B({0x02, 0xC3, 0xA9}), "\xC3\xA9"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Loader in(Concat(row.stored, B({0x7E})));
        EXPECT_EQ(in.ar.ReadString(), row.expected);
        std::uint8_t after = 0;
        in.ar >> after;  // the text took exactly its bytes
        EXPECT_EQ(after, 0x7E);
    }
}

// The stored length promises more than the file holds. The wide case of 0x80000000 units is chosen
// because doubling it to get bytes gives 2^32, which is 0 in 32-bit arithmetic and would pass a
// careless size check. In the odd case two units need four bytes and three are there.
TEST(Archive, LengthsBeyondTheFileFailBeforeAllocating) {
    struct Row {
        const char* name;
        Bytes stored;
    };
    const Row rows[] = {
        {"narrow 4 GiB", B({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 'a', 'b', 'c'})},
        {"narrow one short", B({0x05, 'a', 'b', 'c', 'd'})},
        {"wide 2 G characters", B({0xFF, 0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x80})},
        {"wide odd byte short", B({0xFF, 0xFE, 0xFF, 0x02, 'a', 0, 'b'})},
        {"wide marker only", B({0xFF, 0xFE, 0xFF})},
        {"prefix cut", B({0xFF, 0x2C})},
        {"nothing", B({})},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        ExpectArchiveEndOfFile(row.stored, [](CArchive& ar) { ar.ReadString(); });
    }
}

TEST(Archive, ValuesTooLargeForTheFormatAreRefused) {
    CMemFile file;
    CArchive ar(&file, CArchive::store);
    try {
        // 2^32 is the first count that does not fit the four-byte form; one less is stored
        // correctly in the table of typed values.
        ar.WriteCount(std::uint64_t{1} << 32);
        ADD_FAILURE() << "count above 32 bits was written";
    } catch (const CArchiveException& e) {
        EXPECT_EQ(e.m_cause, CArchiveException::genericException);
    }
}

// The cause describes the archive, not the attempt: reading from a storing archive reports
// writeOnly, and writing to a loading one reports readOnly.
TEST(Archive, WrongDirectionThrows) {
    CMemFile file;
    {
        CArchive ar(&file, CArchive::store);
        std::int32_t v;
        try {
            ar >> v;
            ADD_FAILURE() << "read from a storing archive";
        } catch (const CArchiveException& e) {
            EXPECT_EQ(e.m_cause, CArchiveException::writeOnly);
        }
        EXPECT_TRUE(ar.IsStoring());
        EXPECT_FALSE(ar.IsLoading());
    }
    // The storing archive has left its scope by now, so the two never share the file at the same
    // time.
    CArchive ar(&file, CArchive::load);
    try {
        ar << std::int32_t{1};
        ADD_FAILURE() << "write to a loading archive";
    } catch (const CArchiveException& e) {
        EXPECT_EQ(e.m_cause, CArchiveException::readOnly);
    }
    EXPECT_TRUE(ar.IsLoading());
    EXPECT_EQ(ar.GetFile(), &file);
}

TEST(Archive, FlushLetsDirectFileAccessContinueWhereTheArchiveStands) {
    // Storing: archive bytes, then bytes written straight to the file, then
    // archive bytes again, land in that order.
    CMemFile file;
    {
        CArchive ar(&file, CArchive::store);
        ar << std::int16_t{0x0102};
        // Without this, the first two bytes could still sit in the archive's buffer and land
        // behind the directly written "KY".
        ar.Flush();
        ar.GetFile()->Write("KY", 2);
        ar << std::uint8_t{0x7F};
        ar.Close();
        // Close also lets go of the file, so direct access through the archive is over from here
        // on.
        EXPECT_EQ(ar.GetFile(), nullptr);
    }
    const Bytes stored = file.Detach();
    EXPECT_EQ(stored, B({0x02, 0x01, 'K', 'Y', 0x7F}));

    // Loading: the archive reads ahead, Flush puts the file back behind the
    // last byte handed out.
    Loader in(stored);
    std::int16_t first;
    in.ar >> first;
    EXPECT_EQ(first, 0x0102);
    // One small read may have pulled all five bytes into the buffer. Flush drops what was not
    // handed out and sets the file to position 2, where "KY" starts.
    in.ar.Flush();
    char direct[2];
    ASSERT_EQ(in.ar.GetFile()->Read(direct, 2), 2u);
    EXPECT_EQ(std::string(direct, 2), "KY");
    std::uint8_t last;
    // The archive has to refill from position 4, where the direct read stopped, and not go on from
    // old buffer contents.
    in.ar >> last;
    EXPECT_EQ(last, 0x7F);
    in.ar.Close();
    EXPECT_EQ(in.file.GetPosition(), 5u);
}

TEST(Archive, BlockReadsAndWritesAcrossTheBuffer) {
    // A 16-byte buffer forces refills, direct large blocks and mixtures.
    Bytes pattern(1000);
    // Since 13 is odd, the values repeat only after 256 bytes, so a block that is shifted, lost or
    // doubled by a buffer's length shows up in the comparison.
    for (std::size_t i = 0; i < pattern.size(); ++i) pattern[i] = static_cast<std::uint8_t>(i * 13);
    const Bytes stored = Store(
        [&](CArchive& ar) {
            ar.Write(pattern.data(), 5);
            // 700 bytes cannot fit a 16-byte buffer that already holds five, so the earlier bytes
            // have to go out first to keep the order.
            ar.Write(pattern.data() + 5, 700);
            ar.Write(pattern.data() + 705, 15);
            // The last 280 values go one at a time, which fills the small buffer many times over.
            for (std::size_t i = 720; i < 1000; ++i) ar << pattern[i];
        },
        16);
    EXPECT_EQ(stored, pattern);

    Loader in(stored, 16);
    Bytes back(1000);
    EXPECT_EQ(in.ar.Read(back.data(), 3), 3u);
    EXPECT_EQ(in.ar.Read(back.data() + 3, 500), 500u);
    // With 3 and 500 bytes taken before, these 17 bring the total to 520 and leave 480 for the
    // next call, which asks for 1000.
    in.ar.EnsureRead(back.data() + 503, 17);
    EXPECT_EQ(in.ar.Read(back.data() + 520, 1000), 480u);  // fewer at the end, no exception
    EXPECT_EQ(back, pattern);
    EXPECT_EQ(in.ar.Read(back.data(), 10), 0u);
    // At the end Read returns 0, while EnsureRead throws for a single missing byte. Callers that
    // cannot use a partial block need the second.
    EXPECT_THROW(in.ar.EnsureRead(back.data(), 1), CArchiveException);
}

TEST(Archive, DestructorWritesWhatCloseWasNotCalledFor) {
    CMemFile file;
    {
        CArchive ar(&file, CArchive::store);
        ar << std::int32_t{7};
    }
    // Detach also empties the file, so the second half starts from length 0.
    EXPECT_EQ(file.Detach(), B({7, 0, 0, 0}));

    {
        CArchive ar(&file, CArchive::store);
        ar << std::int32_t{8};
        // Abort gives up the buffered value, and the destructor that follows must not write it
        // after all.
        ar.Abort();
    }
    EXPECT_EQ(file.GetLength(), 0u);
}

// The memory tests set the file name themselves; here it has to come from the path the file was
// opened with.
TEST(Archive, ShortReadOnADiskFileNamesThePath) {
    const test_support::TempDir dir;
    const std::string path = dir.File("circuit.kcr");
    {
        CFile file(path, CFile::modeCreate | CFile::modeWrite);
        CArchive ar(&file, CArchive::store);
        // Takes seven bytes: four for the number, one for the length and two for the text.
        ar << std::int32_t{2} << std::string("R1");
        ar.Close();
    }
    {
        CFile file(path, CFile::modeRead);
        CArchive ar(&file, CArchive::load);
        std::int32_t version;
        std::string name;
        ar >> version >> name;
        EXPECT_EQ(version, 2);
        EXPECT_EQ(name, "R1");
        try {
            // The seven bytes are used up, so this read finds nothing and must fail.
            ar >> version;
            ADD_FAILURE() << "read past the end did not throw";
        } catch (const CArchiveException& e) {
            EXPECT_EQ(e.m_cause, CArchiveException::endOfFile);
            EXPECT_EQ(e.m_strFileName, path);
        }
    }
}

}  // namespace
