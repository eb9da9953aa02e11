#include "platform/file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cassert>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <limits>
#include <memory>
#include <mutex>
#include <system_error>
#include <unordered_map>

#include "platform/exceptions.h"

namespace {

std::string FullPath(const std::string& path) {
    std::error_code ec;
    const std::filesystem::path absolute = std::filesystem::absolute(path, ec);
    if (ec) return path;
    return absolute.lexically_normal().string();
}

// The advisory lock a share mode stands for: 0, LOCK_SH or LOCK_EX.
int LockForShareMode(unsigned openFlags) {
    switch (openFlags & 0x70) {
        case CFile::shareExclusive:
        case CFile::shareDenyRead:
            return LOCK_EX;
        case CFile::shareDenyWrite:
            return LOCK_SH;
        default:
            return 0;
    }
}

// The read-ahead block of an open descriptor. The binary readers take a
// file a value at a time; one read() of kReadBlock bytes serves them all,
// and a large read goes straight into the caller's memory. Bytes
// [pos, end) are still to be handed out; start is the file offset of the
// block's first byte; the block is empty when end is 0. It stays invisible:
// GetPosition is the position behind the last byte handed out, and Seek
// (outside the block), Write and SetLength first give back what was read
// ahead, moving the descriptor back to that position. Bytes another writer
// changes after they were read ahead are seen after the next Seek outside
// the block, Write or SetLength; a file growing at its end is seen by the
// next read.
//
// The blocks live here, by descriptor, rather than in the object, so the
// object keeps the layout every caller was built with.
//
// Beside the block, the entry keeps the descriptor's offset where the
// object knows it (offsetKnown), so that it need not ask the kernel again:
// every read, write and seek of the object moves it by what it returns, and
// nothing else moves it (the descriptor is the object's alone, and pread,
// which some readers use on it, leaves it). The file's length is never
// kept: the share locks are advisory, a program that ignores them may cut
// or grow the file, and a reader must meet the file as it is.
struct ReadAhead {
    static constexpr unsigned kReadBlock = 64 * 1024;
    std::unique_ptr<unsigned char[]> bytes;
    unsigned pos = 0;
    unsigned end = 0;
    std::uint64_t start = 0;
    bool offsetKnown = false;
    std::uint64_t offset = 0;
};

std::mutex g_readAheadLock;
std::unordered_map<int, ReadAhead>& ReadAheads() {
    static std::unordered_map<int, ReadAhead> blocks;
    return blocks;
}

// The block of `fd`, made empty when it is new. Descriptors are unique in
// the process while open, and only one CFile owns each.
ReadAhead& ReadAheadOf(int fd) {
    const std::lock_guard<std::mutex> lock(g_readAheadLock);
    return ReadAheads()[fd];
}

// The entry of `fd`, or nullptr when it has none.
ReadAhead* EntryOf(int fd) {
    const std::lock_guard<std::mutex> lock(g_readAheadLock);
    auto& blocks = ReadAheads();
    const auto it = blocks.find(fd);
    return it != blocks.end() ? &it->second : nullptr;
}

// The block of `fd` if it holds bytes, else nullptr.
ReadAhead* FilledReadAheadOf(int fd) {
    const std::lock_guard<std::mutex> lock(g_readAheadLock);
    auto& blocks = ReadAheads();
    const auto it = blocks.find(fd);
    return it != blocks.end() && it->second.end != 0 ? &it->second : nullptr;
}

// Called before the descriptor is closed or handed to another file.
void ForgetReadAhead(int fd) {
    const std::lock_guard<std::mutex> lock(g_readAheadLock);
    ReadAheads().erase(fd);
}

// What a file that is not a regular one is, in words.
std::string FileKindName(mode_t mode) {
    if (S_ISFIFO(mode)) return "a named pipe (FIFO)";
    if (S_ISCHR(mode)) return "a character device";
    if (S_ISBLK(mode)) return "a block device";
    if (S_ISSOCK(mode)) return "a socket";
    if (S_ISDIR(mode)) return "a folder";
    return "a special file";
}

}  // namespace

int FileExceptionCauseFromErrno(int osError) {
    switch (osError) {
        case 0:
            return CFileException::none;
        case ENOENT:
            return CFileException::fileNotFound;
        case ENOTDIR:
        case ENAMETOOLONG:
        case ELOOP:
        case EINVAL:
            return CFileException::badPath;
        case EMFILE:
        case ENFILE:
            return CFileException::tooManyOpenFiles;
        case EACCES:
        case EPERM:
        case EROFS:
        case EISDIR:
        case ETXTBSY:
            return CFileException::accessDenied;
        case EBADF:
            return CFileException::invalidFile;
        case ESPIPE:
        case EOVERFLOW:
            return CFileException::badSeek;
        case EIO:
            return CFileException::hardIO;
        case EWOULDBLOCK:
            return CFileException::sharingViolation;
        case ENOSPC:
        case EDQUOT:
        case EFBIG:
            return CFileException::diskFull;
        default:
            return CFileException::genericException;
    }
}

CFile::CFile() = default;

CFile::CFile(const std::string& path, unsigned openFlags) {
    CFileException error;
    if (!Open(path, openFlags, &error)) throw error;
}

CFile::~CFile() {
    if (m_fd >= 0) {
        ForgetReadAhead(m_fd);
        ::close(m_fd);
    }
}

bool CFile::Open(const std::string& path, unsigned openFlags, CFileException* error) {
    assert(m_fd < 0 && "CFile::Open on a file that is already open");
    if (m_fd >= 0) Abort();
    m_strFileName = FullPath(path);

    int flags = O_CLOEXEC;
    switch (openFlags & 3) {
        case modeRead:
            flags |= O_RDONLY;
            break;
        case modeWrite:
            flags |= O_WRONLY;
            break;
        default:
            flags |= O_RDWR;
            break;
    }
    if (openFlags & modeCreate) {
        flags |= O_CREAT;
        if (!(openFlags & modeNoTruncate)) flags |= O_TRUNC;
    }

    const auto fail = [&](int osError) {
        if (error)
            *error = CFileException(FileExceptionCauseFromErrno(osError), osError, m_strFileName);
        return false;
    };

    // The framework's files are regular files. Anything else a name may
    // stand for is refused before it is opened: the open of a FIFO waits
    // for a writer that may never come, and a device's open and reads may do
    // anything. A directory opens read-only under POSIX (an open for
    // writing is refused with EISDIR by the kernel itself) and is refused
    // as the kernel would.
    const auto refuseKind = [&](mode_t mode) {
        if (S_ISDIR(mode)) return fail(EISDIR);
        if (error) *error = CFileException::NotRegularFile(m_strFileName, FileKindName(mode));
        return false;
    };
    struct stat before;
    if (::stat(path.c_str(), &before) == 0 && !S_ISREG(before.st_mode))
        return refuseKind(before.st_mode);

    // The name may be swapped for a FIFO between that look and the open: the
    // open does not wait (O_NONBLOCK), and what it opened is looked at again.
    int fd;
    do {
        fd = ::open(path.c_str(), flags | O_NONBLOCK, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return fail(errno);
    {
        struct stat info;
        if (::fstat(fd, &info) != 0) {
            const int osError = errno;
            ::close(fd);
            return fail(osError);
        }
        if (!S_ISREG(info.st_mode)) {
            ::close(fd);
            return refuseKind(info.st_mode);
        }
        // Reads and writes of the file itself wait as usual.
        const int status = ::fcntl(fd, F_GETFL);
        if (status != -1) (void)::fcntl(fd, F_SETFL, status & ~O_NONBLOCK);
    }
    if (!TakeDescriptor(fd, openFlags, error)) return false;
    // A new open stands at the start of the file.
    ReadAhead& entry = ReadAheadOf(m_fd);
    entry.offsetKnown = true;
    entry.offset = 0;
    return true;
}

bool CFile::Adopt(int fd, const std::string& path, unsigned openFlags, CFileException* error) {
    assert(m_fd < 0 && "CFile::Adopt on a file that is already open");
    if (m_fd >= 0) Abort();
    m_strFileName = FullPath(path);
    return TakeDescriptor(fd, openFlags, error);
}

bool CFile::TakeDescriptor(int fd, unsigned openFlags, CFileException* error) {
    const auto fail = [&](int osError) {
        if (error)
            *error = CFileException(FileExceptionCauseFromErrno(osError), osError, m_strFileName);
        return false;
    };
    if (const int lock = LockForShareMode(openFlags)) {
        int result;
        do {
            result = ::flock(fd, lock | LOCK_NB);
        } while (result != 0 && errno == EINTR);
        if (result != 0) {
            const int osError = errno;
            ::close(fd);
            return fail(osError);
        }
    }

    // A descriptor number closed elsewhere without a CFile may come back.
    ForgetReadAhead(fd);
    m_fd = fd;
    return true;
}

void CFile::ThrowOsError(int osError) const {
    throw CFileException(FileExceptionCauseFromErrno(osError), osError, m_strFileName);
}

void CFile::ThrowAccessDenied() const {
    throw CFileException(CFileException::accessDenied, EBADF, m_strFileName);
}

namespace {

// Gives back the bytes of `fd`'s block not handed out: the descriptor's
// position moves back to the file's position. Returns the lseek errno, 0
// on success.
int DropReadAhead(int fd) {
    ReadAhead* ahead = FilledReadAheadOf(fd);
    if (ahead == nullptr) return 0;
    const off_t back = -static_cast<off_t>(ahead->end - ahead->pos);
    const std::uint64_t here = ahead->start + ahead->pos;
    ahead->pos = ahead->end = 0;
    if (back != 0 && ::lseek(fd, back, SEEK_CUR) < 0) {
        ahead->offsetKnown = false;
        return errno;
    }
    ahead->offsetKnown = true;
    ahead->offset = here;
    return 0;
}

}  // namespace

unsigned CFile::Read(void* buffer, unsigned count) {
    assert(m_fd >= 0 && "CFile::Read on a closed file");
    if (m_fd < 0) ThrowOsError(EBADF);
    auto* out = static_cast<unsigned char*>(buffer);
    unsigned done = 0;
    ReadAhead& ahead = ReadAheadOf(m_fd);
    const auto readSome = [this, &ahead](unsigned char* into, unsigned size) -> unsigned {
        for (;;) {
            const ssize_t n = ::read(m_fd, into, size);
            if (n >= 0) {
                if (ahead.offsetKnown) ahead.offset += static_cast<std::uint64_t>(n);
                return static_cast<unsigned>(n);
            }
            if (errno == EINTR) continue;
            // EBADF on an open descriptor: the file was not opened for reading.
            if (errno == EBADF) ThrowAccessDenied();
            ThrowOsError(errno);
        }
    };
    constexpr unsigned kReadBlock = ReadAhead::kReadBlock;
    while (done < count) {
        if (ahead.pos < ahead.end) {
            const unsigned take = std::min(count - done, ahead.end - ahead.pos);
            std::memcpy(out + done, ahead.bytes.get() + ahead.pos, take);
            ahead.pos += take;
            done += take;
            continue;
        }
        // The block is used up: the descriptor stands at the position.
        ahead.pos = ahead.end = 0;
        if (count - done >= kReadBlock) {
            const unsigned n = readSome(out + done, count - done);
            if (n == 0) break;
            done += n;
            continue;
        }
        if (!ahead.offsetKnown) {
            const off_t here = ::lseek(m_fd, 0, SEEK_CUR);
            if (here < 0) ThrowOsError(errno);
            ahead.offsetKnown = true;
            ahead.offset = static_cast<std::uint64_t>(here);
        }
        const std::uint64_t start = ahead.offset;
        // Only the bytes read() fills are ever handed out: clearing the
        // block first would cost a pass over 64 KiB at every file's first
        // read.
        if (!ahead.bytes) ahead.bytes = std::make_unique_for_overwrite<unsigned char[]>(kReadBlock);
        const unsigned n = readSome(ahead.bytes.get(), kReadBlock);
        if (n == 0) break;
        ahead.start = start;
        ahead.end = n;
    }
    return done;
}

void CFile::Write(const void* buffer, unsigned count) {
    assert(m_fd >= 0 && "CFile::Write on a closed file");
    if (m_fd < 0) ThrowOsError(EBADF);
    if (const int osError = DropReadAhead(m_fd)) ThrowOsError(osError);
    const auto* in = static_cast<const unsigned char*>(buffer);
    unsigned done = 0;
    ReadAhead& entry = ReadAheadOf(m_fd);
    // A failed write may have moved the descriptor part of the way.
    const bool offsetWasKnown = entry.offsetKnown;
    entry.offsetKnown = false;
    while (done < count) {
        const ssize_t n = ::write(m_fd, in + done, count - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            // EBADF on an open descriptor: the file was not opened for writing.
            if (errno == EBADF) ThrowAccessDenied();
            ThrowOsError(errno);
        }
        // write() returning 0 for a non-empty request means nothing more fits.
        if (n == 0) ThrowOsError(ENOSPC);
        done += static_cast<unsigned>(n);
    }
    if (offsetWasKnown) {
        entry.offsetKnown = true;
        entry.offset += count;
    }
}

std::uint64_t CFile::Seek(std::int64_t offset, SeekPosition from) {
    assert(m_fd >= 0 && "CFile::Seek on a closed file");
    if (m_fd < 0) ThrowOsError(EBADF);
    if (ReadAhead* ahead = FilledReadAheadOf(m_fd)) {
        // A target inside the block read ahead moves within it.
        const std::int64_t here = static_cast<std::int64_t>(ahead->start + ahead->pos);
        std::int64_t target = offset;
        const bool inRange = from != current || !__builtin_add_overflow(here, offset, &target);
        const auto blockStart = static_cast<std::int64_t>(ahead->start);
        if (from != end && inRange && target >= blockStart && target <= blockStart + ahead->end) {
            ahead->pos = static_cast<unsigned>(target - blockStart);
            return static_cast<std::uint64_t>(target);
        }
        // Outside it, one seek to the target (from the end, or to where the
        // position plus the offset lands) moves the descriptor there, and
        // the block is given back once it has. A seek that fails leaves the
        // descriptor where it was, and the steps below report it.
        if (from == end || (inRange && target >= 0)) {
            const off_t result = from == end ? ::lseek(m_fd, static_cast<off_t>(offset), SEEK_END)
                                             : ::lseek(m_fd, static_cast<off_t>(target), SEEK_SET);
            if (result >= 0) {
                ahead->pos = ahead->end = 0;
                ahead->offsetKnown = true;
                ahead->offset = static_cast<std::uint64_t>(result);
                return static_cast<std::uint64_t>(result);
            }
        }
    }
    if (const int osError = DropReadAhead(m_fd)) ThrowOsError(osError);
    const int whence = from == begin ? SEEK_SET : from == current ? SEEK_CUR : SEEK_END;
    const off_t result = ::lseek(m_fd, static_cast<off_t>(offset), whence);
    ReadAhead& entry = ReadAheadOf(m_fd);
    if (result >= 0) {
        entry.offsetKnown = true;
        entry.offset = static_cast<std::uint64_t>(result);
    }
    if (result < 0) {
        // lseek reports a position before the start as EINVAL.
        if (errno == EINVAL) throw CFileException(CFileException::badSeek, errno, m_strFileName);
        ThrowOsError(errno);
    }
    return static_cast<std::uint64_t>(result);
}

std::uint64_t CFile::GetPosition() const {
    assert(m_fd >= 0 && "CFile::GetPosition on a closed file");
    if (m_fd < 0) ThrowOsError(EBADF);
    ReadAhead* entry = EntryOf(m_fd);
    if (entry != nullptr && entry->end != 0) return entry->start + entry->pos;
    if (entry != nullptr && entry->offsetKnown) return entry->offset;
    const off_t result = ::lseek(m_fd, 0, SEEK_CUR);
    if (result < 0) ThrowOsError(errno);
    if (entry != nullptr) {
        entry->offsetKnown = true;
        entry->offset = static_cast<std::uint64_t>(result);
    }
    return static_cast<std::uint64_t>(result);
}

std::uint64_t CFile::GetLength() const {
    assert(m_fd >= 0 && "CFile::GetLength on a closed file");
    if (m_fd < 0) ThrowOsError(EBADF);
    struct stat info;
    if (::fstat(m_fd, &info) != 0) ThrowOsError(errno);
    return static_cast<std::uint64_t>(info.st_size);
}

void CFile::SetLength(std::uint64_t newLength) {
    assert(m_fd >= 0 && "CFile::SetLength on a closed file");
    if (m_fd < 0) ThrowOsError(EBADF);
    if (newLength > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max()))
        ThrowOsError(EFBIG);
    if (const int osError = DropReadAhead(m_fd)) ThrowOsError(osError);
    int result;
    do {
        result = ::ftruncate(m_fd, static_cast<off_t>(newLength));
    } while (result != 0 && errno == EINTR);
    if (result != 0) ThrowOsError(errno);
}

void CFile::Flush() {
    if (m_fd < 0) return;
    if (::fdatasync(m_fd) != 0 && errno != EINVAL && errno != EROFS) ThrowOsError(errno);
}

void CFile::StartWriteBack(std::uint64_t offset, std::uint64_t count) {
    if (m_fd < 0 || count == 0) return;
    const auto limit = static_cast<std::uint64_t>(std::numeric_limits<off_t>::max());
    if (offset > limit || count > limit - offset) return;
    (void)::sync_file_range(m_fd, static_cast<off_t>(offset), static_cast<off_t>(count),
                            SYNC_FILE_RANGE_WRITE);
}

void CFile::Close() {
    if (m_fd < 0) return;
    ForgetReadAhead(m_fd);
    const int fd = m_fd;
    m_fd = -1;
    // Linux releases the descriptor even when close() reports an error, so
    // it must not be retried.
    if (::close(fd) != 0 && errno != EINTR) ThrowOsError(errno);
}

void CFile::Abort() {
    if (m_fd < 0) return;
    ForgetReadAhead(m_fd);
    ::close(m_fd);
    m_fd = -1;
}

std::string CFile::GetFileName() const {
    const auto slash = m_strFileName.find_last_of('/');
    return slash == std::string::npos ? m_strFileName : m_strFileName.substr(slash + 1);
}

std::string CFile::GetFileTitle() const {
    std::string name = GetFileName();
    const auto dot = name.find_last_of('.');
    if (dot != std::string::npos && dot > 0) name.erase(dot);
    return name;
}

bool CFile::GetStatus(const std::string& path, CFileStatus& status) {
    struct stat info;
    if (::stat(path.c_str(), &info) != 0) return false;
    status.m_mtime = static_cast<std::int64_t>(info.st_mtime);
    status.m_size = static_cast<std::uint64_t>(info.st_size);
    status.m_attribute = normal;
    if (S_ISDIR(info.st_mode)) status.m_attribute |= directory;
    if (::access(path.c_str(), W_OK) != 0) status.m_attribute |= readOnly;
    const auto slash = path.find_last_of('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (!name.empty() && name[0] == '.' && name != "." && name != "..")
        status.m_attribute |= hidden;
    status.m_szFullName = FullPath(path);
    return true;
}

void CFile::Remove(const std::string& path) {
    if (::unlink(path.c_str()) != 0) {
        const int osError = errno;
        throw CFileException(FileExceptionCauseFromErrno(osError), osError, FullPath(path));
    }
}

std::string CFile::ReadAll(const std::string& path) {
    CFile file(path, modeRead | shareDenyWrite);
    std::string bytes;
    constexpr unsigned kPiece = 1u << 20;
    for (;;) {
        const std::size_t at = bytes.size();
        bytes.resize(at + kPiece);
        const unsigned n = file.Read(bytes.data() + at, kPiece);
        bytes.resize(at + n);
        if (n == 0) break;
    }
    file.Close();
    return bytes;
}

void CFile::Rename(const std::string& oldPath, const std::string& newPath) {
    if (::rename(oldPath.c_str(), newPath.c_str()) != 0) {
        const int osError = errno;
        throw CFileException(FileExceptionCauseFromErrno(osError), osError, FullPath(oldPath));
    }
}
