#include "platform/file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cassert>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <system_error>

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
    if (m_fd >= 0) ::close(m_fd);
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

    int fd;
    do {
        fd = ::open(path.c_str(), flags, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return fail(errno);

    // A directory opens read-only under POSIX; the framework's files never
    // name one.
    struct stat info;
    if (::fstat(fd, &info) == 0 && S_ISDIR(info.st_mode)) {
        ::close(fd);
        return fail(EISDIR);
    }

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

    m_fd = fd;
    return true;
}

void CFile::ThrowOsError(int osError) const {
    throw CFileException(FileExceptionCauseFromErrno(osError), osError, m_strFileName);
}

void CFile::ThrowAccessDenied() const {
    throw CFileException(CFileException::accessDenied, EBADF, m_strFileName);
}

unsigned CFile::Read(void* buffer, unsigned count) {
    assert(m_fd >= 0 && "CFile::Read on a closed file");
    if (m_fd < 0) ThrowOsError(EBADF);
    auto* out = static_cast<unsigned char*>(buffer);
    unsigned done = 0;
    while (done < count) {
        const ssize_t n = ::read(m_fd, out + done, count - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            // EBADF on an open descriptor: the file was not opened for reading.
            if (errno == EBADF) ThrowAccessDenied();
            ThrowOsError(errno);
        }
        if (n == 0) break;
        done += static_cast<unsigned>(n);
    }
    return done;
}

void CFile::Write(const void* buffer, unsigned count) {
    assert(m_fd >= 0 && "CFile::Write on a closed file");
    if (m_fd < 0) ThrowOsError(EBADF);
    const auto* in = static_cast<const unsigned char*>(buffer);
    unsigned done = 0;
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
}

std::uint64_t CFile::Seek(std::int64_t offset, SeekPosition from) {
    assert(m_fd >= 0 && "CFile::Seek on a closed file");
    if (m_fd < 0) ThrowOsError(EBADF);
    const int whence = from == begin ? SEEK_SET : from == current ? SEEK_CUR : SEEK_END;
    const off_t result = ::lseek(m_fd, static_cast<off_t>(offset), whence);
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
    const off_t result = ::lseek(m_fd, 0, SEEK_CUR);
    if (result < 0) ThrowOsError(errno);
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

void CFile::Close() {
    if (m_fd < 0) return;
    const int fd = m_fd;
    m_fd = -1;
    // Linux releases the descriptor even when close() reports an error, so
    // it must not be retried.
    if (::close(fd) != 0 && errno != EINTR) ThrowOsError(errno);
}

void CFile::Abort() {
    if (m_fd < 0) return;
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

void CFile::Rename(const std::string& oldPath, const std::string& newPath) {
    if (::rename(oldPath.c_str(), newPath.c_str()) != 0) {
        const int osError = errno;
        throw CFileException(FileExceptionCauseFromErrno(osError), osError, FullPath(oldPath));
    }
}
