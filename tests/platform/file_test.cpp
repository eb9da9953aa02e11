/*
 * Runs CFile against real files, FIFOs and devices, and checks what it returns, what it throws and
 * what ends up on disk. Test files are mostly made and read back with plain streams or raw
 * descriptors, so the expected bytes do not come from the class being checked. Failures are
 * examined by cause, system error and path, either in an error object that Open or Adopt fills or
 * in a thrown CFileException. Several tests turn on the gap between the position a caller sees and
 * the place where the descriptor stands once a block has been read ahead. The last test covers
 * that gap step by step, keeping a copy of the file in memory and comparing after each operation.
 */
#include "platform/file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include "platform/exceptions.h"
#include "tests/temp_dir.h"

namespace {

namespace fs = std::filesystem;

using test_support::TempDir;

// Replaces whatever the file held, and binary mode with a sized string lets zero bytes through.
// The stream is flushed and closed as the function returns, so a CFile opened on the next line
// sees all the bytes.
void WriteRaw(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

// A file that cannot be opened comes back as an empty string, the same as an empty file, so a
// comparison with non-empty text also proves that the file is there.
std::string ReadRaw(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Each row is tried twice, through Open with an error object and through the constructor, because
// the two report the same failure differently: one returns false and fills the object, the other
// throws.
TEST(File, OpenFailuresReportCauseErrnoAndFullPath) {
    TempDir dir;
    WriteRaw(dir.File("plain"), "x");
    struct Row {
        const char* name;
        std::string path;
        unsigned flags;
        int cause;
        long osError;
    };
    // A folder row needs more than passing on the result of open: POSIX lets a folder be opened
    // read-only without error, so EISDIR has to come from a further check. In the row before it,
    // "plain" exists as a file, which makes the path walk stop with ENOTDIR instead of ENOENT.
    const Row rows[] = {
        {"missing file", dir.File("missing.mod"), CFile::modeRead, CFileException::fileNotFound,
         ENOENT},
        {"missing folder on create", dir.File("no/such.mod"), CFile::modeCreate | CFile::modeWrite,
         CFileException::fileNotFound, ENOENT},
        {"file used as folder", dir.File("plain/x.mod"), CFile::modeRead, CFileException::badPath,
         ENOTDIR},
        {"folder opened as file", dir.Path().string(), CFile::modeRead,
         CFileException::accessDenied, EISDIR},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        CFile file;
        CFileException error;
        EXPECT_FALSE(file.Open(row.path, row.flags, &error));
        // A failed Open must leave the object closed, not half set up with a descriptor.
        EXPECT_FALSE(file.IsOpen());
        EXPECT_EQ(error.m_cause, row.cause);
        EXPECT_EQ(error.m_lOsError, row.osError);
        // The path is expected exactly as the caller gave it, in full, so that a message built
        // from it points at the right file.
        EXPECT_EQ(error.m_strFileName, row.path);

        try {
            CFile thrown(row.path, row.flags);
            ADD_FAILURE() << "constructor did not throw";
        } catch (const CFileException& e) {
            EXPECT_EQ(e.m_cause, row.cause);
            EXPECT_EQ(e.m_lOsError, row.osError);
            EXPECT_EQ(e.m_strFileName, row.path);
        }
    }
}

// What a name stands for when it is not a regular file is refused in
// words naming it, before it is opened: the open of a FIFO would wait for
// a writer, a device's reads may never end. The FIFO here has a writer (the
// test holds it open for reading and writing), so a reader that did open
// it would not wait but read what never comes.
TEST(File, WhatIsNotARegularFileIsRefusedBeforeItIsOpened) {
    TempDir dir;
    const std::string fifo = dir.File("fifo.mod");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // Linux lets a FIFO be opened for reading and writing without a partner at the other end, so
    // this open returns at once. The descriptor stays open until all rows have run.
    const int held = ::open(fifo.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(held, 0);
    const std::string link = dir.File("link.des");
    fs::create_symlink(fifo, link);
    struct Row {
        const char* name;
        std::string path;
        unsigned flags;
        const char* kind;
    };
    // The link row shows that the kind is judged by what the link leads to. The rows that write
    // matter as well: modeCreate on a name that already exists as a FIFO must not count as making
    // a new file.
    const Row rows[] = {
        {"a FIFO read", fifo, CFile::modeRead | CFile::shareDenyWrite, "a named pipe (FIFO)"},
        {"a FIFO written", fifo, CFile::modeCreate | CFile::modeWrite, "a named pipe (FIFO)"},
        {"a link to a FIFO", link, CFile::modeRead, "a named pipe (FIFO)"},
        {"a character device", "/dev/zero", CFile::modeRead, "a character device"},
        {"a character device written", "/dev/null", CFile::modeReadWrite, "a character device"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        CFile file;
        CFileException error;
        EXPECT_FALSE(file.Open(row.path, row.flags, &error));
        EXPECT_FALSE(file.IsOpen());
        EXPECT_EQ(error.m_cause, CFileException::accessDenied);
        EXPECT_EQ(error.m_strFileName, row.path);
        // The text names the path that was asked for, not the one it resolves to: the link row
        // expects its own link.des path followed by " is a named pipe (FIFO), not a regular file".
        EXPECT_EQ(std::string(error.what()),
                  row.path + " is " + row.kind + ", not a regular file");
    }
    ::close(held);
}

TEST(File, ReadAllTakesAWholeRegularFileAndRefusesAFifo) {
    TempDir dir;
    // The size is 3145745 bytes, 17 more than a whole number of MiB, so reading in round blocks
    // leaves a short tail that must not be lost or padded.
    std::string big(3 * 1024 * 1024 + 17, '\0');
    // The pattern repeats every 251 bytes, a prime that divides no power of two. A 64 KiB block
    // put in the wrong place is therefore 25 steps out of phase (65536 % 251) and fails the
    // comparison, where a pattern of 256 would hide it.
    for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 131 % 251);
    WriteRaw(dir.File("big.bin"), big);
    EXPECT_EQ(CFile::ReadAll(dir.File("big.bin")), big);
    WriteRaw(dir.File("empty.bin"), "");
    // Length zero is an ordinary result here, an empty string and not an error.
    EXPECT_EQ(CFile::ReadAll(dir.File("empty.bin")), "");
    const std::string fifo = dir.File("fifo.aks");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const int held = ::open(fifo.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(held, 0);
    try {
        // Reaching the line after this call means the FIFO was accepted. The writer held open
        // above keeps a faulty read from blocking in open, though it would still find no data.
        CFile::ReadAll(fifo);
        ADD_FAILURE() << "a FIFO was read";
    } catch (const CFileException& e) {
        EXPECT_EQ(std::string(e.what()), fifo + " is a named pipe (FIFO), not a regular file");
    }
    ::close(held);
}

TEST(File, CreateTruncatesUnlessNoTruncate) {
    TempDir dir;
    const std::string path = dir.File("data.bin");
    WriteRaw(path, "old contents");
    {
        // With modeNoTruncate, modeCreate keeps an existing file: the 12 bytes of "old contents"
        // are still there. SeekToEnd then puts "+" at offset 12, behind them.
        CFile file(path, CFile::modeCreate | CFile::modeNoTruncate | CFile::modeReadWrite);
        EXPECT_EQ(file.GetLength(), 12u);
        file.SeekToEnd();
        file.Write("+", 1);
    }
    EXPECT_EQ(ReadRaw(path), "old contents+");
    {
        // Without modeNoTruncate the same flag empties the file at open, before anything is
        // written, which is why the length is 0 here and no tail of the old text follows "new".
        CFile file(path, CFile::modeCreate | CFile::modeWrite);
        EXPECT_EQ(file.GetLength(), 0u);
        file.Write("new", 3);
        file.Close();
        EXPECT_FALSE(file.IsOpen());
    }
    EXPECT_EQ(ReadRaw(path), "new");
}

// Seven bytes are read as 4, then 3 of the 8 asked for, then 0. Callers recognise the end by the
// short count, so it must not turn into an exception.
TEST(File, ReadReturnsFewerBytesAtTheEndAndNeverThrowsForIt) {
    TempDir dir;
    const std::string path = dir.File("short.bin");
    WriteRaw(path, "abcdefg");
    CFile file(path, CFile::modeRead | CFile::typeBinary);
    char buffer[8] = {};
    EXPECT_EQ(file.Read(buffer, 4), 4u);
    EXPECT_EQ(std::string(buffer, 4), "abcd");
    EXPECT_EQ(file.Read(buffer, 8), 3u);
    EXPECT_EQ(std::string(buffer, 3), "efg");
    EXPECT_EQ(file.Read(buffer, 8), 0u);
    // The position counts bytes handed out, 4 + 3 + 0 = 7, not bytes asked for.
    EXPECT_EQ(file.GetPosition(), 7u);
}

TEST(File, WrongAccessModeIsAccessDenied) {
    TempDir dir;
    const std::string path = dir.File("ro.bin");
    WriteRaw(path, "abc");
    // The reader is still open when the writer below opens the same path. Neither names a share
    // mode, so they do not shut each other out.
    CFile reader(path, CFile::modeRead);
    try {
        reader.Write("x", 1);
        ADD_FAILURE() << "write on a read-only file did not throw";
    } catch (const CFileException& e) {
        EXPECT_EQ(e.m_cause, CFileException::accessDenied);
        EXPECT_EQ(e.m_strFileName, path);
    }
    CFile writer(path, CFile::modeWrite);
    char c;
    EXPECT_THROW(writer.Read(&c, 1), CFileException);
}

// On Linux each write to /dev/full fails with ENOSPC, which gives a full disk without filling one.
// The error has to come out of Write itself; if the bytes were held back until Flush or Close, the
// test would reach ADD_FAILURE.
TEST(File, WriteToAFullDeviceIsDiskFull) {
    if (!fs::exists("/dev/full")) GTEST_SKIP() << "/dev/full not available";
    // A device is not opened by name (it is not a regular file); a
    // descriptor on it is taken over, as a writer would a pipe's.
    const int fd = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    CFile file;
    // The path passed to Adopt opens nothing; it is the name that later errors carry, as the check
    // on m_strFileName shows.
    ASSERT_TRUE(file.Adopt(fd, "/dev/full", CFile::modeWrite));
    try {
        file.Write("data", 4);
        ADD_FAILURE() << "write did not throw";
    } catch (const CFileException& e) {
        EXPECT_EQ(e.m_cause, CFileException::diskFull);
        EXPECT_EQ(e.m_lOsError, ENOSPC);
        EXPECT_EQ(e.m_strFileName, "/dev/full");
    }
}

TEST(File, SeekFromEveryOrigin) {
    TempDir dir;
    const std::string path = dir.File("seek.bin");
    WriteRaw(path, "0123456789");
    CFile file(path, CFile::modeRead);
    struct Row {
        const char* name;
        std::int64_t offset;
        CFile::SeekPosition from;
        std::uint64_t expected;
    };
    // The rows share one open file and depend on their order, since a seek from the current
    // position starts where the row before ended: 3, then 3 + 4 = 7, then 7 - 2 = 5. Seeking past
    // the end is allowed, 10 + 5 = 15, and does not lengthen the file, as SeekToEnd still gives 10
    // afterwards.
    const Row rows[] = {
        {"begin", 3, CFile::begin, 3},           {"current forward", 4, CFile::current, 7},
        {"current back", -2, CFile::current, 5}, {"end", -1, CFile::end, 9},
        {"beyond end", 5, CFile::end, 15},       {"back to zero", 0, CFile::begin, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(file.Seek(row.offset, row.from), row.expected);
        EXPECT_EQ(file.GetPosition(), row.expected);
    }
    EXPECT_EQ(file.SeekToEnd(), 10u);
    file.SeekToBegin();
    char c;
    ASSERT_EQ(file.Read(&c, 1), 1u);
    EXPECT_EQ(c, '0');

    try {
        file.Seek(-1, CFile::begin);
        ADD_FAILURE() << "seek before the start did not throw";
    } catch (const CFileException& e) {
        EXPECT_EQ(e.m_cause, CFileException::badSeek);
    }
    // One byte was read since SeekToBegin, so 1 is the position from before the refused seek.
    EXPECT_EQ(file.GetPosition(), 1u);
}

// A seek before the start from any origin, made while bytes read ahead
// wait to be handed out, throws and leaves the position and the bytes that
// follow as they were.
TEST(File, SeekBeforeTheStartAfterReadsChangesNothing) {
    TempDir dir;
    const std::string path = dir.File("seek-before.bin");
    std::string model(100 * 1024, '\0');
    // Adding i / 253 makes neighbouring 256-byte stretches differ: i * 7 alone repeats after 256
    // bytes, but offset 0 holds 0 and offset 256 holds 1. Bytes taken from a wrong offset then
    // show up in the comparison.
    for (std::size_t i = 0; i < model.size(); ++i) model[i] = static_cast<char>(i * 7 + i / 253);
    WriteRaw(path, model);
    struct Row {
        const char* name;
        std::int64_t offset;
        CFile::SeekPosition from;
    };
    // With 5 bytes read, -6 from the current position aims at -1. The descriptor itself may stand
    // much further on because of the block read ahead, and -6 applied there would succeed, so the
    // target has to be worked out from the caller's position. The far row, 1 TiB back, falls
    // before the start from either place.
    const Row rows[] = {
        {"from the start", -1, CFile::begin},
        {"from the position", -6, CFile::current},
        {"from the position, far", -(std::int64_t{1} << 40), CFile::current},
        {"from the end", -static_cast<std::int64_t>(model.size()) - 1, CFile::end},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        CFile file(path, CFile::modeRead | CFile::shareDenyWrite);
        char got[5];
        ASSERT_EQ(file.Read(got, 5), 5u);
        try {
            file.Seek(row.offset, row.from);
            ADD_FAILURE() << "seek before the start did not throw";
        } catch (const CFileException& e) {
            EXPECT_EQ(e.m_cause, CFileException::badSeek);
        }
        EXPECT_EQ(file.GetPosition(), 5u);
        // A read past the block shows where the descriptor stands.
        std::string next(80 * 1024, '\0');
        // 80 KiB from position 5 ends at 81925, inside the 102400 bytes of the file, so a full
        // count is due. Had the refused seek moved the descriptor, the bytes beyond those already
        // in memory would come from the wrong place.
        ASSERT_EQ(file.Read(next.data(), static_cast<unsigned>(next.size())), next.size());
        EXPECT_EQ(next, model.substr(5, next.size()));
    }
}

// After six bytes are written, cutting to 3 leaves the position at 6, beyond the new end. Growing
// to 5 must give two zeros and not bring back the old "de".
TEST(File, SetLengthCutsAndExtendsWithZerosWithoutMovingThePosition) {
    TempDir dir;
    const std::string path = dir.File("len.bin");
    CFile file(path, CFile::modeCreate | CFile::modeReadWrite);
    file.Write("abcdef", 6);
    file.SetLength(3);
    EXPECT_EQ(file.GetLength(), 3u);
    EXPECT_EQ(file.GetPosition(), 6u);
    file.SetLength(5);
    file.SeekToBegin();
    char buffer[8];
    ASSERT_EQ(file.Read(buffer, 8), 5u);
    // The explicit length 5 is needed: a string made from the bare literal would stop at the first
    // zero and hold only "abc".
    EXPECT_EQ(std::string(buffer, 5), std::string("abc\0\0", 5));
}

TEST(File, PositionsBeyondFourGibibytes) {
    TempDir dir;
    const std::string path = dir.File("sparse.bin");
    // The value does not fit in 32 bits: cut down to them it becomes 1 GiB + 7, so a narrow type
    // anywhere on the way through Seek, GetPosition or GetLength changes the result.
    const std::uint64_t far = (std::uint64_t{5} << 30) + 7;  // 5 GiB + 7
    CFile file(path, CFile::modeCreate | CFile::modeReadWrite);
    EXPECT_EQ(file.Seek(static_cast<std::int64_t>(far), CFile::begin), far);
    // Only this byte is written. On file systems with sparse files the 5 GiB before it take up no
    // room.
    file.Write("Z", 1);
    EXPECT_EQ(file.GetPosition(), far + 1);
    EXPECT_EQ(file.GetLength(), far + 1);
    EXPECT_EQ(file.Seek(-1, CFile::end), far);
    char c = 0;
    ASSERT_EQ(file.Read(&c, 1), 1u);
    EXPECT_EQ(c, 'Z');
    // The gap reads as zeros.
    file.Seek(static_cast<std::int64_t>(std::uint64_t{4} << 30), CFile::begin);
    // Set to a value other than the expected one, so that the zero checked below must come from
    // the read.
    c = 1;
    ASSERT_EQ(file.Read(&c, 1), 1u);
    EXPECT_EQ(c, 0);
    // Exactly 4 GiB is the smallest length whose low 32 bits are all zero without being empty;
    // narrowed, it would cut the file to nothing.
    file.SetLength(std::uint64_t{1} << 32);
    EXPECT_EQ(file.GetLength(), std::uint64_t{1} << 32);
}

TEST(File, PathNameAndTitle) {
    TempDir dir;
    // The folder must exist for the dot-dot row, because the system cannot walk through sub/..
    // when sub is missing.
    fs::create_directories(dir.Path() / "sub");
    WriteRaw(dir.File("model.v2.mod"), "");
    WriteRaw(dir.File(".hidden"), "");
    struct Row {
        const char* name;
        std::string opened;
        std::string path;
        std::string fileName;
        std::string title;
    };
    // Only the last extension is dropped for the title, so "model.v2.mod" gives "model.v2". A name
    // whose only dot comes first has no extension, and the title of ".hidden" is the whole name.
    const Row rows[] = {
        {"plain", dir.File("model.v2.mod"), dir.File("model.v2.mod"), "model.v2.mod", "model.v2"},
        {"dot-dot resolved", dir.File("sub/../model.v2.mod"), dir.File("model.v2.mod"),
         "model.v2.mod", "model.v2"},
        {"leading dot is no extension", dir.File(".hidden"), dir.File(".hidden"), ".hidden",
         ".hidden"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        CFile file(row.opened, CFile::modeRead);
        EXPECT_EQ(file.GetFilePath(), row.path);
        EXPECT_EQ(file.GetFileName(), row.fileName);
        EXPECT_EQ(file.GetFileTitle(), row.title);
    }
    // A relative path is made absolute against the current folder.
    CFile file;
    const std::string relative = fs::relative(dir.File("model.v2.mod")).string();
    ASSERT_TRUE(file.Open(relative, CFile::modeRead));
    EXPECT_TRUE(fs::path(file.GetFilePath()).is_absolute());
    EXPECT_EQ(file.GetFilePath(), fs::path(file.GetFilePath()).lexically_normal().string());
    // Compared by file identity and not by text, since one file can have several absolute
    // spellings, for instance when a folder on the way is a symbolic link.
    EXPECT_TRUE(fs::equivalent(file.GetFilePath(), dir.File("model.v2.mod")));
}

// Both files belong to one process, so the lock must go with the open file and not with the
// process: classic fcntl record locks would let the second open through.
TEST(File, ShareModesBecomeAdvisoryLocks) {
    TempDir dir;
    const std::string path = dir.File("shared.bin");
    WriteRaw(path, "x");
    struct Row {
        const char* name;
        unsigned first;
        unsigned second;
        bool secondOpens;
    };
    // The outcomes follow from shared and exclusive locks: shareDenyWrite acts as a shared lock,
    // shareExclusive and shareDenyRead as exclusive ones, and shareDenyNone and shareCompat take
    // none. A file that takes no lock also respects none, which is why deny-none opens beside an
    // exclusive holder.
    const Row rows[] = {
        {"exclusive blocks deny-write", CFile::shareExclusive, CFile::shareDenyWrite, false},
        {"exclusive blocks exclusive", CFile::shareExclusive, CFile::shareExclusive, false},
        {"deny-write blocks exclusive", CFile::shareDenyWrite, CFile::shareExclusive, false},
        {"deny-read blocks deny-write", CFile::shareDenyRead, CFile::shareDenyWrite, false},
        {"two deny-write readers", CFile::shareDenyWrite, CFile::shareDenyWrite, true},
        {"deny-none takes no lock", CFile::shareExclusive, CFile::shareDenyNone, true},
        {"compat takes no lock", CFile::shareCompat, CFile::shareExclusive, true},
    };
    // Each file either opened by name or adopted from a descriptor opened
    // elsewhere: both take the same lock.
    const auto take = [&path](CFile& file, unsigned flags, bool adopt, CFileException* error) {
        if (!adopt) return file.Open(path, flags, error);
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        EXPECT_GE(fd, 0);
        const bool taken = file.Adopt(fd, path, flags, error);
        // A descriptor that could not be taken is closed, not left behind.
        if (!taken) EXPECT_EQ(::fcntl(fd, F_GETFD), -1);
        return taken;
    };
    for (const auto& row : rows) {
        // The value holds two flags: bit 1 adopts the first file, bit 2 the second. 0 opens both
        // by name, 2 adopts only the second, 3 adopts both; the 7 rows thus make 28 combinations.
        for (const int adopt : {0, 1, 2, 3}) {
            SCOPED_TRACE(std::string(row.name) + (adopt & 1 ? ", first adopted" : "") +
                         (adopt & 2 ? ", second adopted" : ""));
            CFile first;
            ASSERT_TRUE(take(first, CFile::modeRead | row.first, adopt & 1, nullptr));
            CFile second;
            CFileException error;
            EXPECT_EQ(take(second, CFile::modeRead | row.second, adopt & 2, &error),
                      row.secondOpens);
            if (!row.secondOpens) {
                EXPECT_EQ(error.m_cause, CFileException::sharingViolation);
                EXPECT_EQ(error.m_strFileName, path);
                // Closing the first releases its lock.
                first.Close();
                // The retry uses the same object that was just refused, so a failed attempt must
                // leave it fit to be opened or adopted into again.
                EXPECT_TRUE(take(second, CFile::modeRead | row.second, adopt & 2, nullptr));
            }
        }
    }
}

// A file made elsewhere (mkostemp, as a save makes its file beside the
// target) is written through the adopted descriptor and reported by its
// path.
TEST(File, AdoptedDescriptorIsWrittenAndNamedAsOpened) {
    TempDir dir;
    std::string made = dir.File("made-XXXXXX");
    // The call writes the chosen name over the X's in place, so from here on "made" is the real
    // path. It also creates the file with mode 0600.
    const int fd = ::mkostemp(made.data(), O_CLOEXEC);
    ASSERT_GE(fd, 0);
    CFile file;
    ASSERT_TRUE(file.Adopt(fd, made, CFile::modeWrite | CFile::shareExclusive));
    // The very same descriptor is used, not a duplicate, which is what lets the check after Close
    // look at fd.
    EXPECT_EQ(file.GetHandle(), fd);
    EXPECT_EQ(file.GetFilePath(), made);
    file.Write("abc", 3);
    EXPECT_EQ(file.GetLength(), 3u);
    file.Close();
    EXPECT_EQ(::fcntl(fd, F_GETFD), -1) << "closing the file closes the adopted descriptor";
    EXPECT_EQ(ReadRaw(made), "abc");
    // Adopting a file leaves its permissions alone: they are still those given by mkostemp. The
    // mask keeps just the nine permission bits.
    EXPECT_EQ(static_cast<unsigned>(fs::status(made).permissions() & fs::perms::all), 0600u);
}

// A file's length is the file's as it is now, whoever changed it: the
// share locks are advisory, and a reader whose file a program that ignores
// them cut short must meet the cut (the results' reader reports a layer it
// can no longer read). Every share mode, a file grown and a file cut, with
// bytes read ahead before the change and a read to the end after it.
TEST(File, LengthIsTheFilesAsItIsNow) {
    enum Change { grow, cut };
    struct Row {
        const char* name;
        unsigned flags;
        Change change;
        bool readToTheEnd;  // read all there is after the change
    };
    const Row rows[] = {
        {"reader denying writers, grown", CFile::modeRead | CFile::shareDenyWrite, grow, false},
        {"reader denying writers, cut", CFile::modeRead | CFile::shareDenyWrite, cut, false},
        {"reader denying writers, cut and read", CFile::modeRead | CFile::shareDenyWrite, cut,
         true},
        {"exclusive reader, cut", CFile::modeRead | CFile::shareExclusive, cut, false},
        {"reader denying readers, grown", CFile::modeRead | CFile::shareDenyRead, grow, false},
        {"reader denying no one, grown and read", CFile::modeRead | CFile::shareDenyNone, grow,
         true},
        {"reader without a share mode, cut", CFile::modeRead, cut, false},
        {"writer, grown", CFile::modeReadWrite | CFile::shareExclusive, grow, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TempDir dir;
        const std::string path = dir.File("length.bin");
        // Longer than the block read ahead at the first read, so that a
        // later read outside it meets the file as it is now.
        constexpr std::uint64_t kOpened = 200000, kGrown = 250000, kCut = 100000;
        WriteRaw(path, std::string(kOpened, 'a'));
        CFile file(path, row.flags);
        char first[10];
        // Fills the block read ahead before the other writer acts, so a length remembered from
        // this moment would be found out below.
        ASSERT_EQ(file.Read(first, 10), 10u);
        EXPECT_EQ(file.GetLength(), kOpened);
        // The other writer: a plain descriptor, which takes no lock.
        const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        if (row.change == grow) {
            const std::string more(kGrown - kOpened, 'b');
            // pwrite at the old end adds 50000 bytes with no gap, giving 250000.
            ASSERT_EQ(::pwrite(fd, more.data(), more.size(), kOpened),
                      static_cast<ssize_t>(more.size()));
        } else {
            ASSERT_EQ(::ftruncate(fd, kCut), 0);
        }
        ::close(fd);
        const std::uint64_t now = row.change == grow ? kGrown : kCut;
        EXPECT_EQ(file.GetLength(), now);
        if (row.readToTheEnd) {
            // The offset lies within the file even after the cut to 100000, so there is something
            // to read in both cases: 30000 bytes when cut, 180000 when grown.
            constexpr std::uint64_t kFrom = 70000;
            EXPECT_EQ(file.Seek(kFrom, CFile::begin), kFrom);
            std::string rest(kGrown, '\0');
            // The buffer asks for 250000 bytes, more than remain in either case, so the count
            // returned shows where the read found the end.
            EXPECT_EQ(file.Read(rest.data(), static_cast<unsigned>(rest.size())), now - kFrom);
            EXPECT_EQ(file.GetLength(), now);
        }
    }
}

// An adopted descriptor may stand anywhere: its position is asked, not
// assumed, and reads, seeks and writes go on from there.
TEST(File, AdoptedDescriptorKeepsItsPosition) {
    TempDir dir;
    const std::string path = dir.File("adopted.bin");
    WriteRaw(path, "0123456789abcdef");
    const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    // Moves the raw descriptor before it is adopted; a class that took 0 for its start would
    // report the wrong position and return "0123" below.
    ASSERT_EQ(::lseek(fd, 6, SEEK_SET), 6);
    CFile file;
    ASSERT_TRUE(file.Adopt(fd, path, CFile::modeReadWrite | CFile::shareExclusive));
    EXPECT_EQ(file.GetPosition(), 6u);
    char got[4] = {};
    ASSERT_EQ(file.Read(got, 4), 4u);
    EXPECT_EQ(std::string(got, 4), "6789");
    EXPECT_EQ(file.GetPosition(), 10u);
    // The read before may have carried the descriptor past offset 10 by reading ahead. The write
    // must still land at 10, where the caller stands, replacing "ab" and leaving "cdef" in place.
    file.Write("XY", 2);
    EXPECT_EQ(file.GetPosition(), 12u);
    EXPECT_EQ(file.Seek(-4, CFile::current), 8u);
    ASSERT_EQ(file.Read(got, 4), 4u);
    EXPECT_EQ(std::string(got, 4), "89XY");
    file.Close();
    EXPECT_EQ(ReadRaw(path), "0123456789XYcdef");
}

// Close and Abort on an already closed file do nothing and do not throw, in either order, so
// cleanup code may call them without asking IsOpen first.
TEST(File, CloseAbortAndDestructorAreSafeToRepeat) {
    TempDir dir;
    const std::string path = dir.File("c.bin");
    CFile file(path, CFile::modeCreate | CFile::modeWrite);
    file.Write("abc", 3);
    file.Flush();
    file.Close();
    file.Close();
    file.Abort();
    EXPECT_FALSE(file.IsOpen());
    EXPECT_EQ(ReadRaw(path), "abc");
    // The object can be opened again.
    EXPECT_TRUE(file.Open(path, CFile::modeRead));
    file.Abort();
    EXPECT_FALSE(file.IsOpen());
}

TEST(File, WriteBackIsAHintThatNeverFails) {
    TempDir dir;
    const std::string path = dir.File("w.bin");
    CFile file(path, CFile::modeCreate | CFile::modeReadWrite);
    file.Write("0123456789", 10);
    // Written ranges, a range past the end, one beyond what an offset can
    // name, and nothing at all: the data and the position stay as they were.
    file.StartWriteBack(0, 10);
    file.StartWriteBack(4, 2);
    file.StartWriteBack(100, 50);
    // The end of this range wraps around 64 bits: the largest value less 1, plus 10, comes to 8.
    // The call must cope with that without failing or touching the data.
    file.StartWriteBack(std::numeric_limits<std::uint64_t>::max() - 1, 10);
    file.StartWriteBack(0, 0);
    EXPECT_EQ(file.GetPosition(), 10u);
    file.Flush();
    file.Close();
    EXPECT_NO_THROW(file.StartWriteBack(0, 10));  // closed
    EXPECT_EQ(ReadRaw(path), "0123456789");
}

// A missing file is an answer for GetStatus, which returns false, but an error for Remove and
// Rename, which throw.
TEST(File, StatusRemoveAndRename) {
    TempDir dir;
    const std::string a = dir.File("a.bin");
    const std::string b = dir.File("b.bin");
    WriteRaw(a, "12345");
    CFileStatus status;
    ASSERT_TRUE(CFile::GetStatus(a, status));
    EXPECT_EQ(status.m_size, 5u);
    EXPECT_EQ(status.m_szFullName, a);
    EXPECT_EQ(status.m_attribute & CFile::directory, 0);
    ASSERT_TRUE(CFile::GetStatus(dir.Path().string(), status));
    EXPECT_NE(status.m_attribute & CFile::directory, 0);

    // The checks that follow lean on this order: after the rename only b exists, after the removal
    // neither does, so the last Remove and Rename both work on missing names.
    CFile::Rename(a, b);
    EXPECT_FALSE(CFile::GetStatus(a, status));
    EXPECT_TRUE(CFile::GetStatus(b, status));
    CFile::Remove(b);
    EXPECT_FALSE(CFile::GetStatus(b, status));
    try {
        CFile::Remove(b);
        ADD_FAILURE() << "removing a missing file did not throw";
    } catch (const CFileException& e) {
        EXPECT_EQ(e.m_cause, CFileException::fileNotFound);
        EXPECT_EQ(e.m_strFileName, b);
    }
    EXPECT_THROW(CFile::Rename(a, b), CFileException);
}

}  // namespace

namespace {

// Small reads come from a block read ahead; every mix of reads, seeks,
// writes and length changes must still see exactly the bytes a file
// without it would: each step is applied to the file and to a copy held in
// memory, and the two are compared after every step.
TEST(File, ReadAheadIsInvisibleToReadsSeeksAndWrites) {
    enum Op { read, seekBegin, seekCurrent, seekEnd, write, setLength, position, outsideWrite };
    struct Step {
        Op op;
        std::int64_t value;  // bytes to read/write, offset, or new length
    };
    struct Row {
        const char* name;
        std::vector<Step> steps;
    };
    // Longer than one block, so reads cross block ends.
    constexpr std::size_t kSize = 200 * 1024;
    // Offsets are picked around 65536: from 65530, a read of 4 ends at 65534 and the next 8
    // straddle it. In the write row, 10 read and 5 written put the new bytes at 10 to 14, and
    // reading 12 from offset 8 shows old bytes on both sides. In the cut row the second read gets
    // only 10 of its 20, since the file now ends at 30.
    const Row rows[] = {
        {"values one after another across a block end",
         {{read, 4}, {read, 8}, {seekBegin, 65530}, {read, 4}, {read, 8}, {position, 0}}},
        {"a seek back and forward inside the block",
         {{read, 100}, {seekCurrent, -60}, {read, 10}, {seekCurrent, 1000}, {read, 3}}},
        {"a seek outside the block", {{read, 2}, {seekBegin, 150000}, {read, 7}, {seekCurrent, -100000}, {read, 5}}},
        {"a write after reads lands behind the last byte read",
         {{read, 10}, {write, 5}, {read, 4}, {seekBegin, 8}, {read, 12}}},
        {"reads after a write see it", {{seekBegin, 70000}, {write, 30}, {seekBegin, 69990}, {read, 50}}},
        {"a large read goes past the block", {{read, 3}, {read, 140000}, {read, 9}, {position, 0}}},
        {"reads at the end return fewer bytes",
         {{seekEnd, -5}, {read, 12}, {read, 4}, {position, 0}}},
        {"a cut length is seen by the next read",
         {{read, 20}, {setLength, 30}, {read, 20}, {seekBegin, 0}, {read, 40}}},
        {"a seek from the end after reads", {{read, 33}, {seekEnd, -64}, {read, 64}}},
        {"another writer's bytes show after a seek outside the block",
         {{read, 10}, {outsideWrite, 100000}, {seekBegin, 99990}, {read, 20}}},
        {"another writer's bytes beyond the end show on the next read",
         {{seekEnd, 0}, {read, 5}, {outsideWrite, -1}, {read, 8}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TempDir dir;
        const std::string path = dir.File("ahead.bin");
        std::string model(kSize, '\0');
        // Without the i / 251 term the pattern would repeat every 256 bytes, and a block taken
        // from a wrong round offset would look right.
        for (std::size_t i = 0; i < kSize; ++i) model[i] = static_cast<char>((i * 131 + i / 251) & 0xFF);
        WriteRaw(path, model);
        CFile file(path, CFile::modeReadWrite);
        // The position that a file without read-ahead would have. It is kept by the test alone and
        // never set from what the file reports.
        std::uint64_t at = 0;
        int fill = 1;
        for (std::size_t k = 0; k < row.steps.size(); ++k) {
            SCOPED_TRACE("step " + std::to_string(k));
            const Step& s = row.steps[k];
            switch (s.op) {
                case read: {
                    std::string got(static_cast<std::size_t>(s.value), '\0');
                    const unsigned n = file.Read(got.data(), static_cast<unsigned>(s.value));
                    // The test for a position at or past the end comes first because the sizes are
                    // unsigned: model.size() - at would wrap to a huge number instead of going
                    // negative.
                    const std::size_t want =
                        at >= model.size() ? 0 : std::min<std::size_t>(s.value, model.size() - at);
                    ASSERT_EQ(n, want);
                    // substr throws when its start lies beyond the string, so the start is held to
                    // the model's size; the expected text is then empty.
                    EXPECT_EQ(got.substr(0, n), model.substr(std::min<std::size_t>(at, model.size()), want));
                    at += n;
                    break;
                }
                case seekBegin:
                    at = static_cast<std::uint64_t>(s.value);
                    EXPECT_EQ(file.Seek(s.value, CFile::begin), at);
                    break;
                case seekCurrent:
                    // The sum is done in signed numbers because the offset may be negative: after
                    // 100 bytes read, a step of -60 gives 40.
                    at = static_cast<std::uint64_t>(static_cast<std::int64_t>(at) + s.value);
                    EXPECT_EQ(file.Seek(s.value, CFile::current), at);
                    break;
                case seekEnd:
                    at = static_cast<std::uint64_t>(static_cast<std::int64_t>(model.size()) + s.value);
                    EXPECT_EQ(file.Seek(s.value, CFile::end), at);
                    break;
                case write: {
                    // The counter starts at 1, so the first write in a row uses the byte 0xA1 and
                    // a further one would use 0xA2, which keeps writes apart.
                    const std::string bytes(static_cast<std::size_t>(s.value), static_cast<char>(0xA0 + fill++));
                    file.Write(bytes.data(), static_cast<unsigned>(bytes.size()));
                    // The model must grow before replace, which throws if it starts beyond the
                    // end. The zeros put in stand for the gap a file shows after a write past its
                    // end.
                    if (model.size() < at + bytes.size()) model.resize(at + bytes.size(), '\0');
                    model.replace(at, bytes.size(), bytes);
                    at += bytes.size();
                    break;
                }
                case setLength:
                    file.SetLength(static_cast<std::uint64_t>(s.value));
                    // The position is left alone, as SetLength leaves the file's, even if it now
                    // lies beyond the end.
                    model.resize(static_cast<std::size_t>(s.value), '\0');
                    break;
                // The step needs no work of its own; the position and length checks after the
                // switch are what it is for.
                case position:
                    break;
                case outsideWrite: {
                    // Another object writes 64 bytes at the offset (-1: at the end).
                    CFile other(path, CFile::modeReadWrite);
                    const std::uint64_t where = s.value < 0 ? model.size() : static_cast<std::uint64_t>(s.value);
                    other.Seek(static_cast<std::int64_t>(where), CFile::begin);
                    const std::string bytes(64, 'z');
                    other.Write(bytes.data(), 64);
                    if (model.size() < where + 64) model.resize(where + 64, '\0');
                    model.replace(where, 64, bytes);
                    break;
                }
            }
            // Both checks run after every step, so an error is reported at the step that caused it
            // and not when some later read goes wrong. The length must also take in what the other
            // object wrote.
            EXPECT_EQ(file.GetPosition(), at);
            EXPECT_EQ(file.GetLength(), model.size());
        }
        file.Close();
        // Compares the whole file from outside the class once it is closed, which catches a write
        // that went to the wrong offset and that no later step read back.
        EXPECT_EQ(ReadRaw(path), model);
    }
}

}  // namespace
