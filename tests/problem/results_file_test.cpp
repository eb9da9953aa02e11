/*
 * Checks the reading and writing of results files against bytes composed by hand, so that a
 * mistake made the same way in writer and reader still shows. The byte helpers build expected
 * files and damaged ones; the tests compare them with what the writers leave on disk or feed them
 * to the readers. Two layouts are covered: the solver's, where layers are begun one after another
 * and the header is completed at the end, and the final one, where header and time list come first
 * and records are found by index. Damaged input has to end in a particular exception: the file
 * exception for missing bytes, the archive exception for values that are not acceptable.
 */
#include "problem/results_file.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "base/binary_io.h"
#include "platform/exceptions.h"
#include "platform/file.h"
#include "tests/problem/problem_fixture.h"
#include "tests/temp_dir.h"

namespace {

using problem_test::FileBytes;
using test_support::TempDir;

// Stores the low `size` bytes of the value, lowest first, by shifting, so the result does not
// depend on the byte order of the machine. Putting 0x1234 at offset 12 with size 2 gives 0x34 at
// 12 and 0x12 at 13. It overwrites in place: the string must already reach to offset + size.
void PutLE(std::string& bytes, std::size_t offset, std::uint64_t value, int size) {
    for (int i = 0; i < size; ++i) bytes[offset + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

// The 44 header bytes composed by hand from the layout.
std::string HeaderBytes(std::uint32_t time, std::uint16_t layers, std::int32_t recordSize) {
    // The zero fill also covers bytes 10 to 11, 14 to 21 and 26 to 43, which no field below
    // touches, so a whole-file comparison demands zeros there too.
    std::string bytes(44, '\0');
    std::memcpy(bytes.data(), "KR 310", 6);
    PutLE(bytes, 6, time, 4);
    PutLE(bytes, 12, layers, 2);
    // The cast keeps the bit pattern of a negative size: -8 is stored as F8 FF FF FF, which the
    // damaged-file rows need.
    PutLE(bytes, 22, static_cast<std::uint32_t>(recordSize), 4);
    return bytes;
}

// Copies the float's bits into an integer and stores that lowest byte first: 1.5f has the bits
// 0x3FC00000 and becomes 00 00 C0 3F.
std::string F32Bytes(float value) {
    std::string bytes(4, '\0');
    std::uint32_t bits;
    std::memcpy(&bits, &value, 4);
    PutLE(bytes, 0, bits, 4);
    return bytes;
}

// Negative values go in as two's complement, so -1 becomes four FF bytes; the circuit block rows
// use this for a negative count.
std::string I32Bytes(std::int32_t value) {
    std::string bytes(4, '\0');
    PutLE(bytes, 0, static_cast<std::uint32_t>(value), 4);
    return bytes;
}

// The eight-byte counterpart of F32Bytes: 2.5 has the bits 0x4004000000000000 and becomes six zero
// bytes, then 04 and 40.
std::string F64Bytes(double value) {
    std::string bytes(8, '\0');
    std::uint64_t bits;
    std::memcpy(&bits, &value, 8);
    PutLE(bytes, 0, bits, 8);
    return bytes;
}

TEST(ResultsFileTest, HeaderIsWrittenByteExactAndReadBack) {
    TempDir dir;
    const std::string path = dir.File("coil.res");
    // Within each field the bytes all differ, so a swapped byte or a shifted field changes the
    // comparison. The time has its top bit set and is therefore negative as a signed number; it
    // must come back unchanged.
    const ResultsHeader header{static_cast<std::int32_t>(0x89ABCDEF), 0x1234, 0x01020304};
    {
        CFile file(path, CFile::modeCreate | CFile::modeWrite);
        WriteResultsHeader(file, header);
    }
    EXPECT_EQ(FileBytes(path), HeaderBytes(0x89ABCDEF, 0x1234, 0x01020304));

    CFile file(path, CFile::modeRead);
    EXPECT_EQ(ReadResultsHeader(file), header);
    // Reading consumes the whole 44-byte block, including the unused bytes after the record size,
    // so the next read starts at the first byte of the body.
    EXPECT_EQ(file.GetPosition(), 44u);
}

TEST(ResultsFileTest, BadHeadersAreRefused) {
    struct Row {
        const char* name;
        std::string bytes;
        bool endOfFile;  // else archive exception 5
    };
    // A valid header that the rows cut short or alter in one character: index 1 turns the
    // signature into "KX 310", index 5 turns the version into "KR 311".
    const std::string good = HeaderBytes(7, 1, 0);
    std::string otherSignature = good;
    otherSignature[1] = 'X';
    std::string newerVersion = good;
    newerVersion[5] = '1';
    const Row rows[] = {
        {"empty", "", true},
        {"signature only", good.substr(0, 2), true},
        {"no block", good.substr(0, 6), true},
        {"block one byte short", good.substr(0, 43), true},
        {"other signature", otherSignature, false},
        {"newer version", newerVersion, false},
    };
    TempDir dir;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string path = dir.Make("bad.res", row.bytes);
        CFile file(path, CFile::modeRead);
        if (row.endOfFile) {
            // A try block instead of EXPECT_THROW because the cause and the file name carried by
            // the exception are checked as well. An exception of another type passes this handler
            // and fails the test.
            try {
                ReadResultsHeader(file);
                ADD_FAILURE() << "no exception";
            } catch (const CFileException& e) {
                EXPECT_EQ(e.m_cause, CFileException::endOfFile);
                EXPECT_EQ(e.m_strFileName, file.GetFilePath());
            }
        } else {
            try {
                ReadResultsHeader(file);
                ADD_FAILURE() << "no exception";
            } catch (const CArchiveException& e) {
                EXPECT_EQ(e.m_cause, CArchiveException::badIndex);
            }
        }
    }
}

TEST(ResultsFileTest, OlderVersionIsAccepted) {
    TempDir dir;
    std::string bytes = HeaderBytes(5, 1, 0);
    // Overwrites offsets 2 to 5, so the file begins with "KR 300"; the remaining fields are read
    // as in the current version.
    std::memcpy(bytes.data() + 2, " 300", 4);
    CFile file(dir.Make("old.res", bytes), CFile::modeRead);
    EXPECT_EQ(ReadResultsHeader(file).creationTime, 5);
}

// The last extension alone is replaced, so "coil.v2.pbm" keeps its ".v2", and folders are kept
// with either kind of separator.
TEST(ResultsFileTest, ResultsPathTakesFolderAndNameOfTheProblem) {
    EXPECT_EQ(ResultsPathOf("/work/study/coil.pbm"), "/work/study/coil.res");
    EXPECT_EQ(ResultsPathOf("D:\\Study\\coil.v2.pbm"), "D:\\Study\\coil.v2.res");
}

// A transient solver-layout file of two layers: each record is its time, a
// circuit block and the node values.
TEST(ResultsFileTest, SolverLayoutLayersAreWrittenAndReadBack) {
    TempDir dir;
    const std::string path = dir.File("coil.res");
    const CircuitValues circuit = {{1.5f, -2.0f}, {0.25f, 4.0f}};
    std::int32_t layers = 0;
    {
        CFile file(path, CFile::modeCreate | CFile::modeReadWrite);
        BinaryWriter out(file);
        for (int layer = 0; layer < 2; ++layer) {
            // Begins the next record and raises the caller's count by one. The test writes no
            // header itself: the 44 bytes ahead of the first record come from BeginResultsLayer
            // and FinishResultsFile together.
            BeginResultsLayer(file, layers);
            out.WriteF32(0.5f * static_cast<float>(layer + 1));
            WriteCircuitBlock(out, circuit);
            out.WriteF64(10.0 + layer);
            out.WriteF64(-3.0);
        }
        FinishResultsFile(file, layers);
        // Completing the header must not leave the position inside it; the file ends up positioned
        // behind the last record.
        EXPECT_EQ(file.GetPosition(), file.GetLength());
    }
    EXPECT_EQ(layers, 2);

    std::string expected = HeaderBytes(0, 2, 0);
    for (int layer = 0; layer < 2; ++layer) {
        expected += F32Bytes(0.5f * static_cast<float>(layer + 1));
        expected +=
            I32Bytes(2) + F32Bytes(1.5f) + F32Bytes(-2.0f) + F32Bytes(0.25f) + F32Bytes(4.0f);
        expected += F64Bytes(10.0 + layer) + F64Bytes(-3.0);
    }
    std::string bytes = FileBytes(path);
    // Each record has 4 bytes of time, 4 + 2 x 8 of circuit block and 16 of node values, 40 in
    // all, so the file has 44 + 2 x 40 = 124. The size is asserted first because the memset below
    // needs the header bytes to exist.
    ASSERT_EQ(bytes.size(), expected.size());
    // The creation time is the clock's; everything else is fixed.
    std::memset(bytes.data() + 6, 0, 4);
    EXPECT_EQ(bytes, expected);

    CFile file(path, CFile::modeRead);
    const ResultsHeader header = ReadResultsHeader(file);
    EXPECT_EQ(header.layerCount, 2);
    EXPECT_EQ(header.recordSize, 0);
    // The clock may advance between writing and this check, hence a tolerance. The subtraction is
    // done in long long so that it cannot overflow 32 bits.
    EXPECT_LE(std::abs(static_cast<long long>(header.creationTime) - ResultsTimeNow()), 5);
    BinaryReader in(file);
    for (int layer = 0; layer < 2; ++layer) {
        SCOPED_TRACE(layer);
        EXPECT_EQ(in.ReadF32(), 0.5f * static_cast<float>(layer + 1));
        // The second argument is the largest count accepted, not the count expected: the block
        // holds two pairs and 10 merely admits them.
        EXPECT_EQ(ReadCircuitBlock(in, 10), circuit);
        EXPECT_EQ(in.ReadF64(), 10.0 + layer);
        EXPECT_EQ(in.ReadF64(), -3.0);
    }
    EXPECT_EQ(in.BytesRemaining(), 0u);
}

TEST(ResultsFileTest, SteadyFileHasOneLayerWithoutTime) {
    TempDir dir;
    const std::string path = dir.File("plate.res");
    std::int32_t layers = 0;
    {
        CFile file(path, CFile::modeCreate | CFile::modeReadWrite);
        // Nothing but the node value follows: the time and the circuit block are written by the
        // caller, so a steady file simply omits them and is 44 + 8 = 52 bytes long.
        BeginResultsLayer(file, layers);
        BinaryWriter(file).WriteF64(2.5);
        FinishResultsFile(file, layers);
    }
    std::string bytes = FileBytes(path);
    std::memset(bytes.data() + 6, 0, 4);
    EXPECT_EQ(bytes, HeaderBytes(0, 1, 0) + F64Bytes(2.5));
}

// The layer count is 16 bits: the layer after 65535 is refused before
// anything is written, and the count never wraps.
TEST(ResultsFileTest, LayerCountStopsAtItsLimit) {
    struct Row {
        const char* name;
        std::int32_t before;
        bool refused;
    };
    // `before` is the number of layers already begun. From 65534 the count may still rise to
    // 65535, the largest 16-bit value; from 65535 it would become 65536, whose low 16 bits are 0.
    const Row rows[] = {
        {"first", 0, false},           {"last that fits", 65534, false},
        {"one too many", 65535, true}, {"far beyond", 70000, true},
        {"negative", -1, true},
    };
    TempDir dir;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string path = dir.File("limit.res");
        CFile file(path, CFile::modeCreate | CFile::modeReadWrite);
        file.Write("KR 310", 6);  // something before the records
        std::int32_t layers = row.before;
        const std::uint64_t length = file.GetLength();
        if (row.refused) {
            try {
                BeginResultsLayer(file, layers);
                ADD_FAILURE() << "no exception";
            } catch (const ResultsLayerLimitException& e) {
                EXPECT_EQ(e.GetMessageId(), ResultsFormat::kMsgTooManyLayers);
                EXPECT_NE(std::string(e.what()).find("65535"), std::string::npos) << e.what();
                EXPECT_EQ(e.GetPath(), file.GetFilePath());
            }
            // A refusal leaves the caller's count as well as the file length as they were.
            EXPECT_EQ(layers, row.before);
            EXPECT_EQ(file.GetLength(), length);
        } else {
            BeginResultsLayer(file, layers);
            EXPECT_EQ(layers, row.before + 1);
        }
    }
}

TEST(ResultsFileTest, FinishWritesTheFullSixteenBitCountAndRefusesMore) {
    TempDir dir;
    const std::string path = dir.File("finish.res");
    {
        CFile file(path, CFile::modeCreate | CFile::modeReadWrite);
        // The file is still empty here, so the count is taken from the argument and not derived
        // from the contents. The third argument is the record size stored in the header.
        FinishResultsFile(file, 65535, 12);
        // The refused calls must not disturb the header already written: the read below still
        // finds 65535 and 12.
        EXPECT_THROW(FinishResultsFile(file, 65536), ResultsLayerLimitException);
        EXPECT_THROW(FinishResultsFile(file, -2), ResultsLayerLimitException);
    }
    CFile file(path, CFile::modeRead);
    const ResultsHeader header = ReadResultsHeader(file);
    EXPECT_EQ(header.layerCount, 65535);
    EXPECT_EQ(header.recordSize, 12);
}

TEST(ResultsFileTest, CircuitBlockCountsAreChecked) {
    struct Row {
        const char* name;
        std::string bytes;
        int expectedCount;  // -1: archive exception 5, -2: end of file
    };
    const std::string pair = F32Bytes(1.0f) + F32Bytes(2.0f);
    // The count is judged against the limit of 4 before the data behind it is looked at: the huge
    // count has no pairs after it, yet it is reported as a bad index and not as end of file. A
    // count of 3 is within the limit, so its missing third pair is an end of file.
    const Row rows[] = {
        {"no elements", I32Bytes(0), 0},
        {"two elements", I32Bytes(2) + pair + pair, 2},
        {"at the limit", I32Bytes(4) + pair + pair + pair + pair, 4},
        {"above the limit", I32Bytes(5) + pair + pair + pair + pair + pair, -1},
        {"negative count", I32Bytes(-1), -1},
        {"huge count", I32Bytes(0x7FFFFFFF), -1},
        {"pairs missing", I32Bytes(3) + pair + pair, -2},
        {"count cut", I32Bytes(1).substr(0, 3), -2},
    };
    TempDir dir;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        CFile file(dir.Make("circuit.bin", row.bytes), CFile::modeRead);
        BinaryReader in(file);
        if (row.expectedCount >= 0) {
            const CircuitValues values = ReadCircuitBlock(in, 4);
            ASSERT_EQ(values.size(), static_cast<std::size_t>(row.expectedCount));
            for (const auto& [voltage, current] : values) {
                EXPECT_EQ(voltage, 1.0f);
                EXPECT_EQ(current, 2.0f);
            }
        } else if (row.expectedCount == -1) {
            try {
                ReadCircuitBlock(in, 4);
                ADD_FAILURE() << "no exception";
            } catch (const CArchiveException& e) {
                EXPECT_EQ(e.m_cause, CArchiveException::badIndex);
            }
        } else {
            try {
                ReadCircuitBlock(in, 4);
                ADD_FAILURE() << "no exception";
            } catch (const CFileException& e) {
                EXPECT_EQ(e.m_cause, CFileException::endOfFile);
            }
        }
    }
}

// Final layout: header with count and record size, the time list, then the
// records without their times, found at 44 + 4 x count + i x size.
TEST(ResultsFileTest, FinalLayoutIsWrittenAndLayersAreFound) {
    TempDir dir;
    const std::string path = dir.File("final.res");
    const std::vector<float> times = {0.0f, 0.25f, 0.5f};
    {
        CFile file(path, CFile::modeCreate | CFile::modeReadWrite);
        // The layer count comes from the number of times, and 8 is the size of a record of two
        // floats. The position is left behind the time list, at 44 + 3 x 4 = 56, where the records
        // are then written.
        FinalResultsLayout::WriteHead(file, times, 8);
        BinaryWriter out(file);
        for (int layer = 0; layer < 3; ++layer) {
            out.WriteF32(100.0f + layer);
            out.WriteF32(-1.0f - layer);
        }
    }
    std::string bytes = FileBytes(path);
    std::memset(bytes.data() + 6, 0, 4);
    std::string expected = HeaderBytes(0, 3, 8) + F32Bytes(0.0f) + F32Bytes(0.25f) + F32Bytes(0.5f);
    for (int layer = 0; layer < 3; ++layer)
        expected += F32Bytes(100.0f + layer) + F32Bytes(-1.0f - layer);
    EXPECT_EQ(bytes, expected);

    CFile file(path, CFile::modeRead);
    const FinalResultsLayout layout(file);
    EXPECT_EQ(layout.GetLayerCount(), 3u);
    EXPECT_EQ(layout.GetTimes(), times);
    BinaryReader in(file);
    // Out of order on purpose, to show that each seek is absolute: the layers start at 72, 56 and
    // 64. The one reader made before the seeks has to follow the file's position.
    for (std::uint32_t layer : {2u, 0u, 1u}) {
        SCOPED_TRACE(layer);
        layout.SeekLayer(file, layer);
        EXPECT_EQ(file.GetPosition(), 44u + 12u + 8u * layer);
        EXPECT_EQ(in.ReadF32(), 100.0f + static_cast<float>(layer));
    }
    // Valid layers are 0 to 2; an index equal to the count is already refused.
    EXPECT_THROW(layout.SeekLayer(file, 3), CArchiveException);
}

TEST(ResultsFileTest, SingleLayerFinalFileHasNoTimeList) {
    TempDir dir;
    // With one layer the record starts directly at 44. Were a time list expected, 7.0f would be
    // taken for a time. The record size of 0 is accepted here, unlike in a file of two layers.
    const std::string bytes = HeaderBytes(9, 1, 0) + F32Bytes(7.0f);
    CFile file(dir.Make("single.res", bytes), CFile::modeRead);
    const FinalResultsLayout layout(file);
    EXPECT_TRUE(layout.GetTimes().empty());
    layout.SeekLayer(file, 0);
    EXPECT_EQ(file.GetPosition(), 44u);
    EXPECT_EQ(BinaryReader(file).ReadF32(), 7.0f);
}

// Stress and AC results keep their solver's header (count and record size
// 0): one layer, everything behind the header. Only files of those kinds are
// read that way; a counted file of no layer is still refused.
TEST(ResultsFileTest, KeptSolverHeaderHoldsOneLayer) {
    TempDir dir;
    const std::string record = F32Bytes(1.5f) + F32Bytes(-2.0f) + F32Bytes(3.0f);
    CFile file(dir.Make("stress.res", HeaderBytes(9, 0, 0) + record), CFile::modeRead);
    EXPECT_THROW(FinalResultsLayout{file}, CArchiveException);
    // The same file object is used again after the refused attempt, so the layout has to find the
    // header wherever that attempt left the position.
    const FinalResultsLayout layout(file, FinalResultsLayout::HeaderOfKind(4));
    EXPECT_EQ(layout.GetLayerCount(), 1u);
    // The header is handed out as stored, with a count of 0, while GetLayerCount reports the one
    // layer it stands for. The record size is likewise derived from the file: 56 - 44 = 12 bytes.
    EXPECT_EQ(layout.GetHeader().layerCount, 0u);
    EXPECT_EQ(layout.GetRecordSize(), 12u);
    EXPECT_TRUE(layout.GetTimes().empty());
    layout.SeekLayer(file, 0);
    EXPECT_EQ(BinaryReader(file).ReadF32(), 1.5f);
    EXPECT_THROW(layout.SeekLayer(file, 1), CArchiveException);

    CFile empty(dir.Make("empty.res", HeaderBytes(9, 0, 0)), CFile::modeRead);
    // A kept header with nothing behind it holds no layer and is refused. The extra parentheses
    // keep the macro from splitting its argument at the comma inside the braces.
    EXPECT_THROW((FinalResultsLayout{empty, FinalResultsLayout::Header::SolverKept}),
                 CArchiveException);
    for (int kind : {0, 1, 2, 3, 5, 7})
        EXPECT_EQ(FinalResultsLayout::HeaderOfKind(kind), FinalResultsLayout::Header::Counted);
    for (int kind : {4, 6, 8})
        EXPECT_EQ(FinalResultsLayout::HeaderOfKind(kind), FinalResultsLayout::Header::SolverKept);
}

TEST(ResultsFileTest, DamagedFinalFilesAreRefused) {
    struct Row {
        const char* name;
        std::string bytes;
        bool endOfFile;  // else archive exception 5
    };
    const std::string times = F32Bytes(0.0f) + F32Bytes(1.0f);
    const std::string records = std::string(16, '\x01');
    // Two layers of 8 bytes need 44 + 8 + 16 = 68 bytes, and the row with the last record cut has
    // 67; the single record needs 52 and has 51. In the last row the records alone would take
    // 65535 x 0x7FFFFFFF bytes, far more than 32 bits can express, and the result must still be an
    // end of file.
    const Row rows[] = {
        {"no layer", HeaderBytes(1, 0, 0), false},
        {"negative record size", HeaderBytes(1, 2, -8) + times + records, false},
        {"layers of size 0", HeaderBytes(1, 2, 0) + times, false},
        {"time list cut", HeaderBytes(1, 2, 8) + times.substr(0, 6), true},
        {"last record cut", HeaderBytes(1, 2, 8) + times + records.substr(0, 15), true},
        {"single record cut", HeaderBytes(1, 1, 8) + records.substr(0, 7), true},
        {"count far beyond the file", HeaderBytes(1, 0xFFFF, 0x7FFFFFFF) + times, true},
    };
    TempDir dir;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        CFile file(dir.Make("damaged.res", row.bytes), CFile::modeRead);
        if (row.endOfFile) {
            EXPECT_THROW(FinalResultsLayout{file}, CFileException);
        } else {
            EXPECT_THROW(FinalResultsLayout{file}, CArchiveException);
        }
    }
}

TEST(ResultsFileTest, FinalHeadRefusesMoreTimesThanTheCountHolds) {
    TempDir dir;
    CFile file(dir.File("many.res"), CFile::modeCreate | CFile::modeReadWrite);
    EXPECT_THROW(FinalResultsLayout::WriteHead(file, std::vector<float>(65536, 0.0f), 4),
                 ResultsLayerLimitException);
    // The 65536 times are refused before the first byte is written, so no partial head remains.
    EXPECT_EQ(file.GetLength(), 0u);
}

}  // namespace
