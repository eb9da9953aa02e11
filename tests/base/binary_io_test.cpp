/*
 * Checks the binary reader and writer against byte sequences written out by hand, using memory
 * files throughout. Written runs a write step and returns the bytes it produced, Source turns
 * bytes into a file with a path, and the two Expect helpers run a read step on such a Source and
 * examine the outcome. A file that ends too early must give a CFileException, an index or count
 * out of range a CArchiveException, and both must name the path. Cases mostly sit in tables, so a
 * new one is usually a new row.
 */
#include "base/binary_io.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "platform/exceptions.h"
#include "platform/mem_file.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Takes ints so that a row can mix characters, hex and decimal numbers. The cast keeps the low
// eight bits, so values should lie between 0 and 255.
Bytes B(std::initializer_list<int> values) {
    Bytes bytes;
    for (const int v : values) bytes.push_back(static_cast<std::uint8_t>(v));
    return bytes;
}

constexpr const char* kPath = "/data/model.mod";

// A memory file holding `bytes` that reports itself as kPath.
struct Source {
    // Attach is handed a fresh copy, so the caller's bytes stay intact and the same table row can
    // be read again.
    explicit Source(const Bytes& bytes) {
        file.Attach(Bytes(bytes));
        // A reader created without a name of its own reports this path in its exceptions, which
        // the Expect helpers compare.
        file.SetFilePath(kPath);
    }
    CMemFile file;
};

Bytes Written(const std::function<void(BinaryWriter&)>& write) {
    CMemFile file;
    BinaryWriter writer(file);
    write(writer);
    // The bytes are taken while the writer still exists, so the writer must already have passed
    // everything on to the file. Anything it held back until its destruction would be missing.
    return file.Detach();
}

// Runs `read` on bytes that are too short for it and expects the end-of-file exception, with -1 as
// system error and the file's path. An exception of another type isn't caught here and fails the
// test through gtest.
void ExpectEndOfFile(const Bytes& bytes, const std::function<void(BinaryReader&)>& read) {
    Source source(bytes);
    BinaryReader reader(source.file);
    try {
        read(reader);
        ADD_FAILURE() << "no exception for " << bytes.size() << " bytes";
    } catch (const CFileException& e) {
        EXPECT_EQ(e.m_cause, CFileException::endOfFile);
        EXPECT_EQ(e.m_lOsError, -1);
        EXPECT_EQ(e.m_strFileName, kPath);
    }
}

// `read` on `bytes` succeeds when `detail` is null, and otherwise throws the
// bad-index archive exception with that detail.
void ExpectCheckedRead(const Bytes& bytes, const std::function<void(BinaryReader&)>& read,
                       const char* detail) {
    Source source(bytes);
    BinaryReader reader(source.file);
    if (detail == nullptr) {
        EXPECT_NO_THROW(read(reader));
        return;
    }
    try {
        read(reader);
        ADD_FAILURE() << "no exception";
    } catch (const CArchiveException& e) {
        // Counts above their maximum are expected with this same cause, so only the detail text
        // tells them from bad indexes.
        EXPECT_EQ(e.m_cause, CArchiveException::badIndex);
        EXPECT_EQ(e.m_strFileName, kPath);
        EXPECT_EQ(e.m_detail, detail);
    }
}

TEST(BinaryIo, TypedFieldsAreLittleEndianAndShortReadsFail) {
    struct Row {
        const char* name;
        std::function<void(BinaryWriter&)> write;
        Bytes expected;
        // Serves for the complete field and for the shortened ones. On a short file the read
        // throws before its value reaches the comparison, so no wrong value is reported on top.
        std::function<void(BinaryReader&)> readAndCheck;
    };
    const Row rows[] = {
        {"u8", [](BinaryWriter& w) { w.WriteU8(0xC8); }, B({0xC8}),
         [](BinaryReader& r) { EXPECT_EQ(r.ReadU8(), 0xC8); }},
        {"i8", [](BinaryWriter& w) { w.WriteI8(-3); }, B({0xFD}),
         [](BinaryReader& r) { EXPECT_EQ(r.ReadI8(), -3); }},
        {"u16", [](BinaryWriter& w) { w.WriteU16(0xBEEF); }, B({0xEF, 0xBE}),
         [](BinaryReader& r) { EXPECT_EQ(r.ReadU16(), 0xBEEF); }},
        {"i16", [](BinaryWriter& w) { w.WriteI16(-32768); }, B({0x00, 0x80}),
         [](BinaryReader& r) { EXPECT_EQ(r.ReadI16(), -32768); }},
        {"u32", [](BinaryWriter& w) { w.WriteU32(0x01020304); }, B({4, 3, 2, 1}),
         [](BinaryReader& r) { EXPECT_EQ(r.ReadU32(), 0x01020304u); }},
        {"i32", [](BinaryWriter& w) { w.WriteI32(-2); }, B({0xFE, 0xFF, 0xFF, 0xFF}),
         [](BinaryReader& r) { EXPECT_EQ(r.ReadI32(), -2); }},
        {"u64", [](BinaryWriter& w) { w.WriteU64(0x8877665544332211); },
         B({0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88}),
         [](BinaryReader& r) { EXPECT_EQ(r.ReadU64(), 0x8877665544332211u); }},
        {"i64", [](BinaryWriter& w) { w.WriteI64(-256); },
         B({0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}),
         [](BinaryReader& r) { EXPECT_EQ(r.ReadI64(), -256); }},
        // 0.1f is 0x3DCCCCCD; 1.0 is 0x3FF0000000000000.
        {"f32", [](BinaryWriter& w) { w.WriteF32(0.1f); }, B({0xCD, 0xCC, 0xCC, 0x3D}),
         [](BinaryReader& r) { EXPECT_EQ(r.ReadF32(), 0.1f); }},
        {"f64", [](BinaryWriter& w) { w.WriteF64(1.0); }, B({0, 0, 0, 0, 0, 0, 0xF0, 0x3F}),
         [](BinaryReader& r) { EXPECT_EQ(r.ReadF64(), 1.0); }},
        {"bytes", [](BinaryWriter& w) { w.WriteBytes("xyz", 3); }, B({'x', 'y', 'z'}),
         [](BinaryReader& r) {
             EXPECT_EQ(r.ReadBytes(3), B({'x', 'y', 'z'}));
         }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(Written(row.write), row.expected);
        Source source(row.expected);
        BinaryReader reader(source.file);
        row.readAndCheck(reader);
        // Nothing may be left over, which proves that the read consumed exactly as many bytes as
        // the write produced.
        EXPECT_EQ(reader.BytesRemaining(), 0u);
        // Tries each shorter length, including the empty file: a four-byte field is cut to 0, 1, 2
        // and 3 bytes, and each cut must fail.
        for (std::size_t n = 0; n < row.expected.size(); ++n) {
            SCOPED_TRACE(n);
            ExpectEndOfFile(Bytes(row.expected.begin(), row.expected.begin() + n),
                            row.readAndCheck);
        }
    }
}

TEST(BinaryIo, IndexesAreCheckedAgainstTheirLimit) {
    struct Row {
        const char* name;
        Bytes stored;
        bool sixteenBit;
        // Exclusive: with limit 200 the index 199 is accepted and 200 refused, and with limit 0
        // even index 0 is refused. Stored indexes are signed in both widths, so the bytes FE FF
        // are reported as -2 and not as 65534.
        std::int64_t limit;
        const char* detail;  // nullptr: accepted
    };
    const Row rows[] = {
        {"first", B({0, 0, 0, 0}), false, 200, nullptr},
        {"last", B({199, 0, 0, 0}), false, 200, nullptr},
        {"one past", B({200, 0, 0, 0}), false, 200, "vertex 200 of 200"},
        {"far past", B({0xBF, 0x0F, 0, 0}), false, 200, "vertex 4031 of 200"},
        {"negative", B({0xFF, 0xFF, 0xFF, 0xFF}), false, 200, "vertex -1 of 200"},
        {"empty section", B({0, 0, 0, 0}), false, 0, "vertex 0 of 0"},
        {"16-bit last", B({0x0F, 0x27}), true, 10000, nullptr},
        {"16-bit negative", B({0xFE, 0xFF}), true, 10000, "vertex -2 of 10000"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const auto read = [&](BinaryReader& r) {
            if (row.sixteenBit) {
                r.ReadIndex16(row.limit, "vertex");
            } else {
                r.ReadIndex(row.limit, "vertex");
            }
        };
        ExpectCheckedRead(row.stored, read, row.detail);
    }
    // Three bytes can't form a four-byte index, so the end of the file is reported before any
    // range check.
    ExpectEndOfFile(B({1, 0, 0}), [](BinaryReader& r) { r.ReadIndex(10, "edge"); });
}

// Unlike an index limit, the maximum itself is allowed: E8 03 is 1000 and passes, E9 03 is 1001
// and fails. Counts are unsigned, so four FF bytes are reported as 4294967295 and can't slip under
// the maximum as -1.
TEST(BinaryIo, CountsAreCheckedAgainstTheirMaximum) {
    struct Row {
        const char* name;
        Bytes stored;
        bool sixteenBit;
        const char* detail;  // nullptr: accepted
    };
    const Row rows[] = {
        {"zero", B({0, 0, 0, 0}), false, nullptr},
        {"maximum", B({0xE8, 0x03, 0, 0}), false, nullptr},
        {"one above", B({0xE9, 0x03, 0, 0}), false, "label count 1001 above 1000"},
        {"negative as signed", B({0xFF, 0xFF, 0xFF, 0xFF}), false,
         "label count 4294967295 above 1000"},
        {"16-bit maximum", B({0xE8, 0x03}), true, nullptr},
        {"16-bit above", B({0xFF, 0xFF}), true, "label count 65535 above 1000"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const auto read = [&](BinaryReader& r) {
            if (row.sixteenBit) {
                r.ReadCount16(1000, "label");
            } else {
                r.ReadCount(1000, "label");
            }
        };
        ExpectCheckedRead(row.stored, read, row.detail);
    }
}

TEST(BinaryIo, HugeBlocksAndSkipsInShortFilesFailWithEndOfFile) {
    // A 1 TiB block must fail on the length check, not try to allocate.
    ExpectEndOfFile(B({1, 2, 3}), [](BinaryReader& r) { r.ReadBytes(std::size_t{1} << 40); });
    // A block of this size could easily be allocated, so it shows that moderate lengths are held
    // to the file's end as well.
    ExpectEndOfFile(B({1, 2, 3}), [](BinaryReader& r) { r.ReadBytes(100000); });
    // Skip itself must fail when fewer bytes remain than asked for; the error may not wait until
    // the next read.
    ExpectEndOfFile(B({1, 2, 3}), [](BinaryReader& r) { r.Skip(4); });
    Source source(B({1, 2, 3, 4}));
    BinaryReader reader(source.file);
    reader.Skip(3);
    EXPECT_EQ(reader.ReadU8(), 4);
}

TEST(BinaryIo, FixedTextFields) {
    struct Row {
        const char* name;
        std::string text;
        // Counted in bytes, not characters. With `terminated` one byte is kept for the closing
        // zero, so width 4 holds at most three bytes of text, while `mayFill` may use all four.
        std::size_t width;
        TextFieldEnd end;
        Bytes expected;
        std::string readBack;
    };
    // One character of three bytes in UTF-8. After "ab" a terminated field of width 4 has a single
    // usable byte left, so the character is dropped whole and zeros fill the rest. After "a" with
    // `mayFill` it fits exactly.
    const std::string euro = "\xE2\x82\xAC";
    const Row rows[] = {
        {"padded", "Coil", 8, TextFieldEnd::terminated, B({'C', 'o', 'i', 'l', 0, 0, 0, 0}),
         "Coil"},
        {"terminated cut", "ABCDEFGH", 4, TextFieldEnd::terminated, B({'A', 'B', 'C', 0}), "ABC"},
        {"may fill", "ABCDEFGH", 4, TextFieldEnd::mayFill, B({'A', 'B', 'C', 'D'}), "ABCD"},
        {"cut before a character", "ab" + euro, 4, TextFieldEnd::terminated, B({'a', 'b', 0, 0}),
         "ab"},
        {"character fits", "a" + euro, 4, TextFieldEnd::mayFill, B({'a', 0xE2, 0x82, 0xAC}),
         "a" + euro},
        {"embedded zero ends the text", std::string("ab\0cd", 5), 6, TextFieldEnd::terminated,
         B({'a', 'b', 0, 0, 0, 0}), "ab"},
        {"empty", "", 3, TextFieldEnd::terminated, B({0, 0, 0}), ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const Bytes written =
            Written([&](BinaryWriter& w) { w.WriteFixedText(row.text, row.width, row.end); });
        EXPECT_EQ(written, row.expected);
        Source source(written);
        BinaryReader reader(source.file);
        EXPECT_EQ(reader.ReadFixedText(row.width), row.readBack);
    }
    // Older files hold Windows-1252 names.
    Source source(B({'W', 'e', 'i', 0xDF, 0, 'x'}));
    BinaryReader reader(source.file);
    EXPECT_EQ(reader.ReadFixedText(6), "Wei\xC3\x9F");
    // The field's full width must be present in the file; two bytes don't pass as a short text.
    ExpectEndOfFile(B({'a', 'b'}), [](BinaryReader& r) { r.ReadFixedText(16); });
}

TEST(BinaryIo, ReaderLeavesTheFileRightBehindTheLastField) {
    Source source(B({1, 0, 2, 0, 0, 0, 9}));
    // A name given here takes the place of the file's own path, both in GetPath and in the
    // exceptions.
    BinaryReader reader(source.file, "other-name.mod");
    EXPECT_EQ(reader.GetPath(), "other-name.mod");
    EXPECT_EQ(reader.ReadU16(), 1);
    // The reader must not read ahead: after two bytes the file stands at 2, so other code can go
    // on reading from the file directly.
    EXPECT_EQ(source.file.GetPosition(), 2u);
    EXPECT_EQ(reader.ReadU32(), 2u);
    char last;
    ASSERT_EQ(source.file.Read(&last, 1), 1u);
    EXPECT_EQ(last, 9);
    try {
        // The direct read above took the last byte. Reader and file share one position, so the
        // reader is now at the end and has to throw.
        reader.ReadU8();
        ADD_FAILURE() << "read past the end did not throw";
    } catch (const CFileException& e) {
        EXPECT_EQ(e.m_strFileName, "other-name.mod");
    }
}

}  // namespace
