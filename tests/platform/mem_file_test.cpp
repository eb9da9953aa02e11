/*
 * Drives a file kept in memory through writing, reading, seeking and resizing, and through the
 * ways it can take over or give up a buffer. Position and length are separate: a seek may pass the
 * end without lengthening the file, and a later write there fills the gap. Storage is the file's
 * own growing buffer, a caller's fixed buffer, or attached data that may grow, and the tests check
 * who holds the bytes after each change.
 */
#include "platform/mem_file.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/exceptions.h"

namespace {

// The length is passed explicitly, so zero bytes inside the file are kept instead of ending the
// text.
std::string Contents(const CMemFile& file) {
    return std::string(reinterpret_cast<const char*>(file.GetData()),
                       static_cast<std::size_t>(file.GetLength()));
}

TEST(MemFile, GrowsInWholeSteps) {
    struct Row {
        const char* name;
        unsigned grow;
        unsigned written;
        std::size_t bufferSize;
    };
    // The last column is a lower bound: 5000 bytes with a step of 4096 need two steps, 8192. A
    // larger buffer also passes, provided its size is a whole multiple of the step.
    const Row rows[] = {
        {"one byte, step 1024", 1024, 1, 1024},
        {"exactly one step", 1024, 1024, 1024},
        {"one past a step", 1024, 1025, 2048},
        {"default step", 4096, 5000, 8192},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        CMemFile file(row.grow);
        EXPECT_EQ(file.GetLength(), 0u);
        const std::vector<std::uint8_t> data(row.written, 0xAB);
        file.Write(data.data(), row.written);
        EXPECT_EQ(file.GetLength(), row.written);
        EXPECT_EQ(file.GetPosition(), row.written);
        EXPECT_EQ(file.GetBufferSize() % row.grow, 0u);
        EXPECT_GE(file.GetBufferSize(), row.bufferSize);
    }
}

TEST(MemFile, ManySmallWritesKeepTheirBytes) {
    CMemFile file(1024);
    for (std::uint32_t i = 0; i < 3000; ++i) {
        // The pattern wraps at 256, so i = 37 gives 259, stored as 3. Neighbouring bytes differ,
        // so a shifted or lost byte shows. 3000 bytes outgrow two steps of 1024, so earlier bytes
        // must survive the growth.
        const std::uint8_t byte = static_cast<std::uint8_t>(i * 7);
        file.Write(&byte, 1);
    }
    ASSERT_EQ(file.GetLength(), 3000u);
    for (std::uint32_t i = 0; i < 3000; ++i)
        ASSERT_EQ(file.GetData()[i], static_cast<std::uint8_t>(i * 7));
}

TEST(MemFile, ReadsPastTheEndReturnFewerBytes) {
    CMemFile file;
    file.Write("hello", 5);
    file.SeekToBegin();
    char buffer[16] = {};
    EXPECT_EQ(file.Read(buffer, 3), 3u);
    // Three of the five bytes are gone, so a request for 16 returns the remaining 2. Running out
    // is reported by the count, not by an exception.
    EXPECT_EQ(file.Read(buffer, 16), 2u);
    EXPECT_EQ(std::string(buffer, 2), "lo");
    EXPECT_EQ(file.Read(buffer, 16), 0u);
    file.Seek(100, CFile::begin);
    EXPECT_EQ(file.Read(buffer, 16), 0u);
    EXPECT_EQ(file.GetLength(), 5u);
}

TEST(MemFile, WriteBeyondTheEndFillsTheGapWithZeros) {
    CMemFile file(16);
    file.Write("abcdefgh", 8);
    file.SetLength(2);  // the old bytes must not come back
    // With the length cut to 2, writing at 6 leaves bytes 2 to 5 as a gap. They once held c to f
    // and must now read as zero.
    file.Seek(6, CFile::begin);
    file.Write("Z", 1);
    EXPECT_EQ(Contents(file), std::string("ab\0\0\0\0Z", 7));
    file.SetLength(9);
    EXPECT_EQ(Contents(file), std::string("ab\0\0\0\0Z\0\0", 9));
    // Lengthening the file to 9 does not move the position, which stays just after the Z.
    EXPECT_EQ(file.GetPosition(), 7u);
}

TEST(MemFile, SeekArithmeticIsSixtyFourBit) {
    CMemFile file;
    file.Write("0123456789", 10);
    // This is 5368709123, more than 32 bits can hold. Cut to 32 bits it would become 1073741827,
    // and the comparisons below would fail.
    const std::uint64_t far = (std::uint64_t{5} << 30) + 3;
    EXPECT_EQ(file.Seek(static_cast<std::int64_t>(far), CFile::begin), far);
    EXPECT_EQ(file.Seek(-4, CFile::current), far - 4);
    EXPECT_EQ(file.GetPosition(), far - 4);
    EXPECT_EQ(file.Seek(-10, CFile::end), 0u);
    EXPECT_EQ(file.SeekToEnd(), 10u);
    try {
        file.Seek(-11, CFile::end);
        ADD_FAILURE() << "seek before the start did not throw";
    } catch (const CFileException& e) {
        EXPECT_EQ(e.m_cause, CFileException::badSeek);
    }
    // Position 10 plus the largest 64-bit value overflows, so it must be refused. Neither failed
    // seek may move the position.
    EXPECT_THROW(file.Seek(INT64_MAX, CFile::current), CFileException);
    EXPECT_EQ(file.GetPosition(), 10u);
}

TEST(MemFile, FixedAttachedBufferIsUsedInPlaceAndCannotGrow) {
    std::uint8_t buffer[4] = {'w', 'x', 'y', 'z'};
    CMemFile file(buffer, sizeof buffer);
    EXPECT_EQ(file.GetLength(), 4u);
    char c;
    ASSERT_EQ(file.Read(&c, 1), 1u);
    EXPECT_EQ(c, 'w');
    file.Write("XY", 2);
    EXPECT_EQ(buffer[1], 'X');
    EXPECT_EQ(buffer[2], 'Y');
    // One byte read and two written put the position at 3, so two more would need 5 of the 4
    // bytes. The write is refused as a whole: the z is not overwritten.
    EXPECT_THROW(file.Write("12", 2), CMemoryException);
    EXPECT_EQ(buffer[3], 'z');
    EXPECT_EQ(file.GetLength(), 4u);
}

TEST(MemFile, GrowingAttachedBufferMovesToOwnStorage) {
    std::uint8_t buffer[4] = {9, 9, 9, 9};
    CMemFile file;
    // The third argument is the growth step. With one given the file starts empty, while the fixed
    // buffer above counts as content from the start.
    file.Attach(buffer, sizeof buffer, 8);
    EXPECT_EQ(file.GetLength(), 0u);  // contents of a growable buffer are not the file
    file.Write("ab", 2);
    EXPECT_EQ(buffer[0], 'a');
    // Two bytes plus four exceed the caller's four, so the contents move to storage of the file's
    // own. Detach then returns the six bytes written, without spare room.
    file.Write("cdef", 4);
    EXPECT_EQ(Contents(file), "abcdef");
    EXPECT_NE(file.GetData(), buffer);
    EXPECT_EQ(file.Detach(), (std::vector<std::uint8_t>{'a', 'b', 'c', 'd', 'e', 'f'}));
    EXPECT_EQ(file.GetLength(), 0u);
}

TEST(MemFile, AttachAndDetachOwnedData) {
    CMemFile file;
    file.Attach(std::vector<std::uint8_t>{1, 2, 3}, 1024);
    EXPECT_EQ(file.GetLength(), 3u);
    EXPECT_EQ(file.GetPosition(), 0u);
    // Attached vector data counts as content and the position starts at 0, so without this seek
    // the 4 would overwrite the 1.
    file.SeekToEnd();
    const std::uint8_t four = 4;
    file.Write(&four, 1);
    EXPECT_EQ(file.Detach(), (std::vector<std::uint8_t>{1, 2, 3, 4}));
    EXPECT_EQ(file.GetLength(), 0u);
    EXPECT_EQ(file.GetPosition(), 0u);
    // Reusable after Detach.
    file.Write("q", 1);
    EXPECT_EQ(Contents(file), "q");
    file.Close();
    EXPECT_EQ(file.GetLength(), 0u);
}

TEST(MemFile, IsNeverOpenedByPath) {
    CMemFile file;
    CFileException error;
    // Opening by path fails, yet the file still counts as open, since its storage is memory.
    EXPECT_FALSE(file.Open("/tmp/x", CFile::modeRead, &error));
    EXPECT_TRUE(file.IsOpen());
    file.SetFilePath("clip.bin");
    EXPECT_EQ(file.GetFilePath(), "clip.bin");
}

}  // namespace
