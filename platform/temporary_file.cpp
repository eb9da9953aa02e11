#include "platform/temporary_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <set>
#include <string>
#include <tuple>
#include <utility>

#include "platform/exceptions.h"

namespace TemporaryFile {

namespace {

// A writer's hidden new file is named ".<name>.saving-<random>.calvora-part":
// the random part is always kRandomLength letters and digits. The sweep of
// stale files removes only names of exactly this form, so a user's own
// file that merely looks alike (".notes.saving-backup") is never taken
// for a writer's.
constexpr char kSavingInfix[] = ".saving-";
constexpr char kSavingSuffix[] = ".calvora-part";
constexpr std::size_t kRandomLength = 16;
// The longest name a folder takes: a target's name is cut (at a character's
// start) where the whole hidden name would be longer.
constexpr std::size_t kNameMax = 255;
// A hidden new file nobody holds and nobody has written to for this long
// was left by a writer that died. The lock alone tells; the age covers the
// moment between a writer making its file and locking it.
constexpr std::time_t kStaleSeconds = 600;

// The process's umask, read without changing it (other threads share it).
mode_t CurrentUmask() {
    if (std::FILE* status = std::fopen("/proc/self/status", "re")) {
        char line[256];
        while (std::fgets(line, sizeof line, status) != nullptr) {
            if (std::strncmp(line, "Umask:", 6) == 0) {
                std::fclose(status);
                return static_cast<mode_t>(std::strtoul(line + 6, nullptr, 8) & 0777);
            }
        }
        std::fclose(status);
    }
    return 022;
}

NameHook& Hook() {
    static NameHook hook;
    return hook;
}

std::atomic<bool> g_unnamedAllowed{true};

void CallHook(const std::string& path, NameMoment moment) {
    if (const NameHook& hook = Hook()) hook(path, moment);
}

// Splits `target` into its folder (with its separator; empty for the
// working folder) and its name.
void Split(const std::string& target, std::string& folder, std::string& name) {
    const auto slash = target.find_last_of('/');
    folder = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
    name = slash == std::string::npos ? target : target.substr(slash + 1);
}

constexpr char kRandomChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

bool IsRandomChar(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

// kRandomLength letters and digits nobody could have guessed beforehand.
std::string RandomPart() {
    unsigned char bytes[kRandomLength];
    if (::getrandom(bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes)) {
        // No random source: the clock and a counter still make clashes
        // rare, and every name is made or linked with O_EXCL semantics.
        static std::atomic<unsigned long long> counter{0};
        unsigned long long mix = static_cast<unsigned long long>(
                                     std::chrono::steady_clock::now().time_since_epoch().count()) ^
                                 (counter.fetch_add(1) * 0x9E3779B97F4A7C15ull) ^
                                 static_cast<unsigned long long>(::getpid());
        for (unsigned char& b : bytes) {
            b = static_cast<unsigned char>(mix);
            mix = mix * 6364136223846793005ull + 1442695040888963407ull;
        }
    }
    std::string part;
    for (unsigned char b : bytes) part.push_back(kRandomChars[b % (sizeof kRandomChars - 1)]);
    return part;
}

constexpr std::size_t kFixedLength = 1 + (sizeof kSavingInfix - 1) + kRandomLength +
                                     (sizeof kSavingSuffix - 1);

std::string SavingName(const std::string& name) {
    std::size_t keep = std::min(name.size(), kNameMax - kFixedLength);
    // Never cut inside a character: its continuation bytes go with it.
    while (keep > 0 && keep < name.size() && (static_cast<unsigned char>(name[keep]) & 0xC0) == 0x80)
        --keep;
    return "." + name.substr(0, keep) + kSavingInfix + RandomPart() + kSavingSuffix;
}

}  // namespace

bool IsWritersName(std::string_view name) {
    const std::size_t infix = sizeof kSavingInfix - 1;
    const std::size_t suffix = sizeof kSavingSuffix - 1;
    // A dot, a target's name of at least one byte, then the fixed parts.
    if (name.size() < kFixedLength + 1 || name.front() != '.') return false;
    if (name.substr(name.size() - suffix) != kSavingSuffix) return false;
    const std::string_view random = name.substr(name.size() - suffix - kRandomLength, kRandomLength);
    if (!std::all_of(random.begin(), random.end(), IsRandomChar)) return false;
    return name.substr(name.size() - suffix - kRandomLength - infix, infix) == kSavingInfix;
}

namespace {

bool SameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Whether `name` in `folder` is the file (device, inode), not following a
// link.
bool NamesFile(int folder, const std::string& name, dev_t device, ino_t inode) {
    struct stat info;
    return ::fstatat(folder, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 &&
           info.st_dev == device && info.st_ino == inode;
}

// Removes the hidden new files writers left in `folder` when they died:
// only the user's own regular files, nobody holding them, untouched for a
// while; a link, a FIFO or another user's file is never opened or removed.
void RemoveStaleFiles(int folder) {
    const int listing = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listing < 0) return;  // a folder that may be written but not read
    DIR* dir = ::fdopendir(listing);
    if (dir == nullptr) {
        ::close(listing);
        return;
    }
    const uid_t self = ::geteuid();
    const std::time_t now = std::time(nullptr);
    while (const dirent* entry = ::readdir(dir)) {
        if (!IsWritersName(entry->d_name)) continue;
        struct stat named;
        if (::fstatat(folder, entry->d_name, &named, AT_SYMLINK_NOFOLLOW) != 0) continue;
        if (!S_ISREG(named.st_mode) || named.st_uid != self) continue;
        if (now - named.st_mtime < kStaleSeconds) continue;
        const int fd = ::openat(folder, entry->d_name,
                                O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (fd < 0) continue;
        struct stat opened;
        if (::fstat(fd, &opened) == 0 && SameFile(opened, named) &&
            ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
            NamesFile(folder, entry->d_name, opened.st_dev, opened.st_ino))
            ::unlinkat(folder, entry->d_name, 0);
        ::close(fd);
    }
    ::closedir(dir);
}

// The first write of the process in a folder clears it of stale files. A
// folder is known by its device, inode and birth time (an inode number
// comes back for a new folder once the old one is gone); where the file
// system keeps no birth time, every write looks.
void RemoveStaleFilesOnce(int folder) {
    struct statx info;
    if (::statx(folder, "", AT_EMPTY_PATH, STATX_INO | STATX_BTIME, &info) != 0) return;
    if ((info.stx_mask & STATX_BTIME) != 0) {
        using Key =
            std::tuple<std::uint32_t, std::uint32_t, std::uint64_t, std::int64_t, std::uint32_t>;
        static std::mutex mutex;
        static std::set<Key> swept;
        const std::lock_guard<std::mutex> lock(mutex);
        if (!swept
                 .emplace(info.stx_dev_major, info.stx_dev_minor, info.stx_ino,
                          info.stx_btime.tv_sec, info.stx_btime.tv_nsec)
                 .second)
            return;
    }
    RemoveStaleFiles(folder);
}

// Whether an unnamed file can be linked in by its descriptor.
bool CanLinkDescriptors() {
    static const bool usable = ::access("/proc/self/fd", X_OK) == 0;
    return usable;
}

// Whether a failed O_TMPFILE open means the file system (or the kernel)
// has no unnamed files, rather than that the folder refuses new files.
bool NoUnnamedFiles(int osError) {
    return osError == EOPNOTSUPP || osError == EISDIR || osError == EINVAL || osError == ENOSYS;
}

// A new file of a random hidden name beside `name` in `folder`, made new
// (never through a link); its name in `made`. -1 with errno when it cannot
// be made.
int MakeNamed(int folder, const std::string& name, std::string& made) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string candidate = SavingName(name);
        const int fd = ::openat(folder, candidate.c_str(),
                                O_CREAT | O_EXCL | O_RDWR | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0) {
            made = std::move(candidate);
            return fd;
        }
        if (errno != EEXIST) return -1;
    }
    errno = EEXIST;
    return -1;
}

// The mode of a file replacing `name` in `folder` (ReplacementMode).
mode_t ModeReplacing(int folder, const std::string& name) {
    struct stat info;
    if (::fstatat(folder, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(info.st_mode) &&
        info.st_uid == ::geteuid())
        return info.st_mode & 0777;
    return 0666 & ~CurrentUmask();
}

[[noreturn]] void ThrowFor(int osError, const std::string& target) {
    throw CFileException(FileExceptionCauseFromErrno(osError), osError, target);
}

// The rename over `name` in `folder` failed with `osError`: a shared folder
// with the sticky bit (such as /tmp) lets nobody replace another user's
// file, which the bare system error would not say.
[[noreturn]] void ThrowRenameFailure(int osError, int folder, const std::string& name,
                                     const std::string& target) {
    struct stat dir, file;
    if ((osError == EPERM || osError == EACCES) && ::fstat(folder, &dir) == 0 &&
        (dir.st_mode & S_ISVTX) != 0 &&
        ::fstatat(folder, name.c_str(), &file, AT_SYMLINK_NOFOLLOW) == 0 &&
        file.st_uid != ::geteuid())
        throw CFileException::Explained(
            CFileException::accessDenied, osError, target,
            "another user owns the file there, and in this shared folder (sticky: only a "
            "file's owner may replace it) it cannot be replaced; save under another name");
    ThrowFor(osError, target);
}

}  // namespace

std::string MakeBeside(const std::string& target, const char* tag, int& fd) {
    std::string folder, name;
    Split(target, folder, name);
    std::string pattern = folder + "." + name + "." + tag + "-XXXXXX";
    fd = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd < 0) return {};
    return pattern;
}

mode_t ReplacementMode(const std::string& target) {
    std::string folder, name;
    Split(target, folder, name);
    const int dir = ::open(folder.empty() ? "." : folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) return 0666 & ~CurrentUmask();
    const mode_t mode = ModeReplacing(dir, name);
    ::close(dir);
    return mode;
}

namespace {

void WriteWhole(ReplacingFile& file, std::string_view bytes) {
    // CFile writes at most 4 GiB less a byte at a time.
    constexpr std::size_t kPiece = std::size_t{1} << 30;
    for (std::size_t at = 0; at < bytes.size(); at += kPiece) {
        const std::size_t n = std::min(kPiece, bytes.size() - at);
        file.Write(bytes.data() + at, static_cast<unsigned>(n));
    }
    file.Commit();
}

}  // namespace

void ReplaceContents(const std::string& target, std::string_view bytes) {
    ReplacingFile file(target);
    WriteWhole(file, bytes);
}

void ReplaceContentsAt(int folder, const std::string& name, const std::string& target,
                       std::string_view bytes) {
    ReplacingFile file;
    CFileException error;
    if (!file.CreateAt(folder, name, target, CFile::shareExclusive, &error)) throw error;
    WriteWhole(file, bytes);
}

NameHook SetNameHookForTesting(NameHook hook) { return std::exchange(Hook(), std::move(hook)); }

bool SetUnnamedFilesForTesting(bool allowed) { return g_unnamedAllowed.exchange(allowed); }

}  // namespace TemporaryFile

ReplacingFile::ReplacingFile(const std::string& target, unsigned shareFlags) {
    CFileException error;
    if (!Create(target, shareFlags, &error)) throw error;
}

ReplacingFile::~ReplacingFile() { Discard(); }

bool ReplacingFile::Create(const std::string& target, unsigned shareFlags, CFileException* error) {
    using namespace TemporaryFile;
    Discard();
    std::string folderPath, name;
    Split(target, folderPath, name);
    if (name.empty() || name == "." || name == "..") return Refuse(EISDIR, target, error);
    // The folder is looked up once: every later step works relative to
    // this descriptor, whatever becomes of the folder's own path.
    const int folder =
        ::open(folderPath.empty() ? "." : folderPath.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0) return Refuse(errno, target, error);
    return CreateIn(folder, folderPath, name, target, shareFlags, error);
}

bool ReplacingFile::CreateAt(int folder, const std::string& name, const std::string& target,
                             unsigned shareFlags, CFileException* error) {
    Discard();
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos)
        return Refuse(EINVAL, target, error);
    const int own = ::fcntl(folder, F_DUPFD_CLOEXEC, 0);
    if (own < 0) return Refuse(errno, target, error);
    std::string folderPath, targetName;
    TemporaryFile::Split(target, folderPath, targetName);
    return CreateIn(own, folderPath, name, target, shareFlags, error);
}

bool ReplacingFile::Refuse(int osError, const std::string& target, CFileException* error) {
    if (error != nullptr)
        *error = CFileException(FileExceptionCauseFromErrno(osError), osError, target);
    errno = osError;
    return false;
}

bool ReplacingFile::CreateIn(int folder, const std::string& folderPath, const std::string& name,
                             const std::string& target, unsigned shareFlags,
                             CFileException* error) {
    using namespace TemporaryFile;
    const auto fail = [&](int osError) { return Refuse(osError, target, error); };
    RemoveStaleFilesOnce(folder);

    int fd = -1;
    std::string temporaryName;
    if (g_unnamedAllowed.load() && CanLinkDescriptors()) {
        fd = ::openat(folder, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
        if (fd < 0 && !NoUnnamedFiles(errno)) {
            const int osError = errno;
            ::close(folder);
            return fail(osError);
        }
    }
    if (fd < 0) {
        fd = MakeNamed(folder, name, temporaryName);
        if (fd < 0) {
            const int osError = errno;
            ::close(folder);
            return fail(osError);
        }
        // Held while the file is written, whatever share mode is asked:
        // it tells another process's sweep that a writer is alive.
        (void)::flock(fd, LOCK_SH | LOCK_NB);
    }
    struct stat info;
    if (::fstat(fd, &info) != 0) {
        const int osError = errno;
        if (!temporaryName.empty()) ::unlinkat(folder, temporaryName.c_str(), 0);
        ::close(fd);
        ::close(folder);
        return fail(osError);
    }
    CFileException adoptError;
    if (!Adopt(fd, target, modeReadWrite | (shareFlags & 0x70), &adoptError)) {
        if (!temporaryName.empty() && NamesFile(folder, temporaryName, info.st_dev, info.st_ino))
            ::unlinkat(folder, temporaryName.c_str(), 0);
        ::close(folder);
        if (error != nullptr)
            *error = CFileException(adoptError.m_cause, adoptError.m_lOsError, target);
        return false;
    }
    m_target = target;
    m_folderPath = folderPath;
    m_name = name;
    m_folder = folder;
    m_device = info.st_dev;
    m_inode = info.st_ino;
    m_shareFlags = shareFlags;
    m_temporaryName = temporaryName;
    m_temporary = temporaryName.empty() ? std::string() : folderPath + temporaryName;
    // Reads and writes report the file the user named.
    SetFilePath(target);
    if (!m_temporary.empty()) CallHook(m_temporary, NameMoment::kNamed);
    return true;
}

void ReplacingFile::Commit() {
    using namespace TemporaryFile;
    try {
        if (!IsOpen() || m_folder < 0) ThrowFor(EBADF, m_target);
        const int fd = GetHandle();
        if (::fchmod(fd, ModeReplacing(m_folder, m_name)) != 0) ThrowFor(errno, m_target);
        // The bytes are on the disk before the name leads to them: a crash
        // after the rename never leaves an empty or partial file.
        if (::fsync(fd) != 0 && errno != EINVAL && errno != EROFS) ThrowFor(errno, m_target);
        // The share lock guarded the bytes while they were written; under
        // the target's name it would refuse the file's readers until the
        // descriptor closes.
        (void)::flock(fd, LOCK_UN);
        if (m_temporaryName.empty()) {
            // The unnamed file gets a fresh random name of its own (a link
            // cannot replace a name), which is then renamed over the target.
            const std::string self = "/proc/self/fd/" + std::to_string(fd);
            for (int attempt = 0;; ++attempt) {
                std::string candidate = SavingName(m_name);
                if (::linkat(AT_FDCWD, self.c_str(), m_folder, candidate.c_str(),
                             AT_SYMLINK_FOLLOW) == 0) {
                    m_temporaryName = std::move(candidate);
                    break;
                }
                if (errno != EEXIST || attempt >= 100) ThrowFor(errno, m_target);
            }
            m_temporary = m_folderPath + m_temporaryName;
            CallHook(m_temporary, NameMoment::kNamed);
        }
        // Someone who can write the folder may have put another file (a
        // link to one of the user's files, say) under the new file's name:
        // that is never moved into the target's place.
        if (!NamesFile(m_folder, m_temporaryName, m_device, m_inode))
            throw CFileException::OvertakenInFolder(m_target);
        CallHook(m_temporary, NameMoment::kRenaming);
        if (::renameat(m_folder, m_temporaryName.c_str(), m_folder, m_name.c_str()) != 0)
            ThrowRenameFailure(errno, m_folder, m_name, m_target);
        m_temporary.clear();
        m_temporaryName.clear();
        // Between the check and the rename the name may still have been
        // taken: the save succeeded only when the target is this file.
        if (!NamesFile(m_folder, m_name, m_device, m_inode))
            throw CFileException::OvertakenInFolder(m_target);
    } catch (...) {
        Discard();
        throw;
    }
    // The bytes were synced: closing cannot lose them.
    Abort();
    ::close(m_folder);
    m_folder = -1;
}

std::unique_ptr<CFile> ReplacingFile::Release() {
    using namespace TemporaryFile;
    std::unique_ptr<CFile> handed;
    try {
        if (!IsOpen()) ThrowFor(EBADF, m_target);
        if (!m_temporaryName.empty()) {
            RemoveOwnName(m_temporaryName);
            m_temporary.clear();
            m_temporaryName.clear();
        }
        // The same open file (its bytes, its lock) under a descriptor of
        // its own.
        const int copy = ::fcntl(GetHandle(), F_DUPFD_CLOEXEC, 0);
        if (copy < 0) ThrowFor(errno, m_target);
        handed = std::make_unique<CFile>();
        CFileException error;
        if (!handed->Adopt(copy, m_target, modeReadWrite | (m_shareFlags & 0x70), &error))
            throw error;
        handed->SetFilePath(m_target);
        handed->SeekToBegin();
    } catch (...) {
        Discard();
        throw;
    }
    Discard();
    return handed;
}

void ReplacingFile::Discard() {
    Abort();
    if (!m_temporaryName.empty() && m_folder >= 0) RemoveOwnName(m_temporaryName);
    m_temporary.clear();
    m_temporaryName.clear();
    if (m_folder >= 0) {
        ::close(m_folder);
        m_folder = -1;
    }
}

void ReplacingFile::RemoveOwnName(const std::string& name) const {
    if (TemporaryFile::NamesFile(m_folder, name, m_device, m_inode))
        ::unlinkat(m_folder, name.c_str(), 0);
}
