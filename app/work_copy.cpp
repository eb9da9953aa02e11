#include "app/work_copy.h"

#include <fcntl.h>
#include <grp.h>
#include <limits.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <exception>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "base/path_utils.h"
#include "platform/exceptions.h"
#include "platform/file.h"
#include "platform/native_path.h"
#include "platform/temporary_file.h"
#include "problem/problem_doc.h"

namespace fs = std::filesystem;

namespace {

// The names a problem's file holds, read without opening anything they
// name; false when the file cannot be read as a problem.
bool ReadNames(const fs::path& problemPath, CProblemDoc& names, std::string* error) {
    names.MakeScratch();
    try {
        CFile file(problemPath.string(), CFile::modeRead);
        names.ReadProblemFile(file, problemPath.string());
        return true;
    } catch (const std::exception& e) {
        if (error != nullptr) *error = e.what();
        return false;
    }
}

// The results file of a problem: its name with ".res", beside it.
fs::path ResultsPathOf(const fs::path& problemPath) {
    return fs::path(MergePath(".res", problemPath.string(), "pn").str());
}

// Whether this process may write `path`: an existing regular file it has
// write access to, or a missing one in a folder it may write. A link is
// never written through: the file written is made new beside it and
// replaces it, so only its folder counts.
bool MayWrite(const fs::path& path, std::string* blocker) {
    std::error_code ec;
    const fs::file_status status = fs::symlink_status(path, ec);
    const bool exists = !ec && fs::exists(status);
    bool ok = false;
    if (exists && !fs::is_symlink(status))
        ok = fs::is_regular_file(status) && ::access(path.c_str(), W_OK) == 0;
    else
        ok = ::access(path.parent_path().c_str(), W_OK | X_OK) == 0;
    if (!ok && blocker != nullptr) *blocker = path.string();
    return ok;
}

// $HOME, else the password database's home; empty when neither says.
std::string HomeFolder() {
    if (const char* variable = std::getenv("HOME"); variable != nullptr && *variable != '\0')
        return variable;
    if (const passwd* user = ::getpwuid(::geteuid()); user != nullptr && user->pw_dir)
        return user->pw_dir;
    return {};
}

}  // namespace

std::string PathShownFromHome(const std::string& path) {
    std::string home = HomeFolder();
    while (home.size() > 1 && home.back() == '/') home.pop_back();
    if (home.empty() || home == "/") return path;
    if (path == home) return "~";
    if (path.size() > home.size() && path.compare(0, home.size(), home) == 0 &&
        path[home.size()] == '/')
        return "~" + path.substr(home.size());
    return path;
}

bool CanSolveInPlace(const std::string& problemPath, std::string* blocker) {
    std::error_code ec;
    const fs::path problem = fs::absolute(problemPath, ec).lexically_normal();
    if (ec) return true;
    CProblemDoc names;
    if (!ReadNames(problem, names, nullptr)) return true;
    // The solve writes new files beside the problem and renames the last
    // of them over the results.
    const fs::path folder = problem.parent_path();
    if (::access(folder.c_str(), W_OK | X_OK) != 0) {
        if (blocker != nullptr) *blocker = folder.string();
        return false;
    }
    std::vector<fs::path> written = {problem, ResultsPathOf(problem)};
    for (int slot = 0; slot < kFileSlotCount; ++slot) {
        const std::string& name = names.m_szFile[slot].str();
        if (name.empty()) continue;
        const std::string existing = FindExistingPath(name);
        written.push_back(existing.empty() ? fs::path(name) : fs::path(existing));
    }
    for (const fs::path& path : written)
        if (!MayWrite(path, blocker)) return false;
    return true;
}

bool IsProblemFileToWorkOn(const std::string& problemPath, std::string* error) {
    const auto refuse = [&](const std::string& what) {
        if (error != nullptr) *error = problemPath + ": " + what;
        return false;
    };
    struct stat info {};
    if (::stat(problemPath.c_str(), &info) != 0)
        return refuse(errno == ENOENT ? std::string("there is no such file")
                                      : std::string(std::strerror(errno)));
    if (S_ISDIR(info.st_mode)) return refuse("is a folder, not a problem file");
    if (!S_ISREG(info.st_mode))
        return refuse("is not a regular file (a FIFO, device or socket), not a problem file");
    CProblemDoc names;
    std::string why;
    if (!ReadNames(problemPath, names, &why))
        return refuse("cannot be read as a problem" + (why.empty() ? std::string() : ": " + why));
    return true;
}

std::string DefaultWorkCopyFolder(const std::string& problemPath) {
    const std::string home = HomeFolder();
    if (home.empty()) return {};
    std::error_code ec;
    const fs::path problem = fs::absolute(problemPath, ec).lexically_normal();
    std::string name = problem.parent_path().filename().string();
    if (name.empty()) name = problem.stem().string();
    return (fs::path(home) / "Calvora" / name).string();
}

namespace {

// The record of where each file of a copy folder came from: one line per
// file, its path relative to the folder and the absolute path of its
// original, both escaped so that no name can break a line or a field.
constexpr const char* kOriginRecordName = ".calvora-origins";
constexpr const char* kOriginRecordHeader = "Calvora work copy origins 1";
// How many folders "<folder>", "<folder>-2", ... are tried before giving up.
constexpr int kMaxCopyFolders = 999;

using OriginRecord = std::map<std::string, std::string>;

std::string EscapeField(const std::string& text) {
    std::string out;
    for (const char c : text) {
        switch (c) {
            case '\\': out += "\\\\"; break;
            case '\t': out += "\\t"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            default: out += c;
        }
    }
    return out;
}

// False for a stray backslash: the line is not one this program wrote.
bool UnescapeField(const std::string& text, std::string* out) {
    out->clear();
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\') {
            *out += text[i];
            continue;
        }
        if (++i == text.size()) return false;
        switch (text[i]) {
            case '\\': *out += '\\'; break;
            case 't': *out += '\t'; break;
            case 'n': *out += '\n'; break;
            case 'r': *out += '\r'; break;
            default: return false;
        }
    }
    return true;
}

// The largest record this program reads. A record names a few files per
// problem copied into its folder, each with two paths: far below this. A
// larger one is not one this program wrote.
constexpr std::size_t kMaxOriginRecordBytes = std::size_t{1} << 20;

// Whether `info` is of something this user owns and nobody else may write
// (neither its group nor others).
bool OwnAndPrivate(const struct stat& info) {
    return info.st_uid == ::geteuid() && (info.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

// A descriptor, closed with its holder.
class HeldFd {
  public:
    HeldFd() = default;
    explicit HeldFd(int fd) : m_fd(fd) {}
    ~HeldFd() { Reset(); }
    HeldFd(HeldFd&& other) noexcept : m_fd(std::exchange(other.m_fd, -1)) {}
    HeldFd& operator=(HeldFd&& other) noexcept {
        if (this != &other) {
            Reset();
            m_fd = std::exchange(other.m_fd, -1);
        }
        return *this;
    }
    HeldFd(const HeldFd&) = delete;
    HeldFd& operator=(const HeldFd&) = delete;
    int Get() const { return m_fd; }
    bool Valid() const { return m_fd >= 0; }

  private:
    void Reset() {
        if (m_fd >= 0) ::close(m_fd);
        m_fd = -1;
    }
    int m_fd = -1;
};

std::string UserName(uid_t uid) {
    passwd entry {};
    passwd* found = nullptr;
    std::vector<char> buffer(16384);
    if (::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr)
        return found->pw_name;
    return "uid " + std::to_string(uid);
}

std::string GroupName(gid_t gid) {
    group entry {};
    group* found = nullptr;
    std::vector<char> buffer(16384);
    if (::getgrgid_r(gid, &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr)
        return found->gr_name;
    return "gid " + std::to_string(gid);
}

// Whether `gid` is the user's private group: their primary group, of their
// own name, with nobody else listed in it. Its members are the user alone,
// so its write permission is the user's own.
bool IsPrivateGroup(gid_t gid) {
    passwd user {};
    passwd* foundUser = nullptr;
    std::vector<char> userBuffer(16384);
    if (::getpwuid_r(::geteuid(), &user, userBuffer.data(), userBuffer.size(), &foundUser) != 0 ||
        foundUser == nullptr || user.pw_gid != gid)
        return false;
    group entry {};
    group* found = nullptr;
    std::vector<char> buffer(65536);
    if (::getgrgid_r(gid, &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr ||
        std::strcmp(entry.gr_name, user.pw_name) != 0)
        return false;
    for (char** member = entry.gr_mem; member != nullptr && *member != nullptr; ++member)
        if (std::strcmp(*member, user.pw_name) != 0) return false;
    return true;
}

// Who else the folder's access ACL lets write it, in words; empty when
// nobody. Only asked when the mode's group bits allow writing: with an ACL
// they are its mask, which caps every entry but the owner's and others'.
// The ACL is read as the kernel keeps it (the "system.posix_acl_access"
// attribute: a little-endian version 2 header, then tag, permissions and
// id per entry); a folder without one is its mode alone.
std::string AclWriters(int fd, const struct stat& info) {
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    std::vector<unsigned char> acl(65536);
    const ssize_t n = ::getxattr(self.c_str(), "system.posix_acl_access", acl.data(), acl.size());
    const auto groupWrites = [&info]() -> std::string {
        if (IsPrivateGroup(info.st_gid)) return {};
        return "its group " + GroupName(info.st_gid) + " may write it";
    };
    if (n < 0) {
        if (errno == ENODATA || errno == ENOTSUP) return groupWrites();
        return std::string("who else may write it cannot be told (") + std::strerror(errno) + ")";
    }
    constexpr std::uint32_t kVersion = 2;
    constexpr std::uint16_t kUser = 0x02, kGroupObj = 0x04, kGroup = 0x08, kWrite = 0x02;
    const auto read16 = [&acl](std::size_t at) {
        return static_cast<std::uint16_t>(acl[at] | (acl[at + 1] << 8));
    };
    const auto read32 = [&acl](std::size_t at) {
        return static_cast<std::uint32_t>(acl[at]) | (static_cast<std::uint32_t>(acl[at + 1]) << 8) |
               (static_cast<std::uint32_t>(acl[at + 2]) << 16) |
               (static_cast<std::uint32_t>(acl[at + 3]) << 24);
    };
    const std::size_t size = static_cast<std::size_t>(n);
    if (size < 4 || (size - 4) % 8 != 0 || read32(0) != kVersion)
        return "its ACL is of a form this program does not know";
    for (std::size_t at = 4; at < size; at += 8) {
        const std::uint16_t tag = read16(at);
        const std::uint16_t perm = read16(at + 2);
        const std::uint32_t id = read32(at + 4);
        if ((perm & kWrite) == 0) continue;
        if (tag == kUser && id != ::geteuid())
            return "an ACL entry lets user " + UserName(id) + " write it";
        if (tag == kGroupObj && !IsPrivateGroup(info.st_gid))
            return "its group " + GroupName(info.st_gid) + " may write it";
        if (tag == kGroup && !IsPrivateGroup(id))
            return "an ACL entry lets group " + GroupName(id) + " write it";
    }
    return {};
}

// Why another user could rename, remove or replace what the folder `fd`
// holds, in words; empty when only the user (and the super-user) can. Its
// owner can, whatever its mode; in a folder with the sticky bit (as /tmp)
// nobody else can touch the user's own entries; else anybody its mode or
// ACL lets write it can.
std::string WhoElseMayChange(int fd, const struct stat& info) {
    if (info.st_uid != 0 && info.st_uid != ::geteuid())
        return "it belongs to " + UserName(info.st_uid);
    if ((info.st_mode & S_ISVTX) != 0) return {};
    if ((info.st_mode & S_IWOTH) != 0) return "others may write it and it has no sticky bit";
    if ((info.st_mode & S_IWGRP) == 0) return {};
    return AclWriters(fd, info);
}

// A folder on the way to a copy folder that another user could change:
// where it is, and why.
struct OpenWay {
    std::string at;
    std::string why;
};

// Opens the folder `path` (absolute) to hold it, as the system would look
// it up, following links, but looking at every folder on the way and every
// link: later saves go by the path, so the path must keep leading to the
// same folder. Each folder must be one that no other user can change
// (WhoElseMayChange) and each link one of the user's or the super-user's;
// else the folder and why fill `open` and nothing is answered. Missing
// folders are made (0755, less the umask). Answers the folder (O_PATH),
// or nothing with the system's error (and the path) in `error`.
HeldFd OpenFolderOnlyUserChanges(const fs::path& path, OpenWay* open, std::string* error) {
    std::deque<std::string> todo;
    for (const fs::path& part : path.relative_path()) todo.push_back(part.string());
    HeldFd at(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
    fs::path where = "/";
    const auto check = [&open, &where](const HeldFd& folder) {
        struct stat info {};
        if (::fstat(folder.Get(), &info) != 0) {
            open->at = where.string();
            open->why = std::strerror(errno);
            return false;
        }
        open->why = WhoElseMayChange(folder.Get(), info);
        if (open->why.empty()) return true;
        open->at = where.string();
        return false;
    };
    if (!at.Valid()) {
        *error = std::string("/: ") + std::strerror(errno);
        return {};
    }
    if (!check(at)) return {};
    int links = 0;
    while (!todo.empty()) {
        const std::string part = todo.front();
        todo.pop_front();
        if (part.empty() || part == ".") continue;
        if (part == "..") {
            HeldFd up(::openat(at.Get(), "..", O_PATH | O_DIRECTORY | O_CLOEXEC));
            if (!up.Valid()) {
                *error = where.string() + "/..: " + std::strerror(errno);
                return {};
            }
            at = std::move(up);
            where = where.has_relative_path() ? where.parent_path() : where;
            if (!check(at)) return {};
            continue;
        }
        const fs::path next = where / part;
        struct stat info {};
        if (::fstatat(at.Get(), part.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno != ENOENT ||
                (::mkdirat(at.Get(), part.c_str(), 0755) != 0 && errno != EEXIST) ||
                ::fstatat(at.Get(), part.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
                *error = next.string() + ": " + std::strerror(errno);
                return {};
            }
        }
        if (S_ISLNK(info.st_mode)) {
            if (info.st_uid != 0 && info.st_uid != ::geteuid()) {
                open->at = next.string();
                open->why = "it is a link of " + UserName(info.st_uid);
                return {};
            }
            if (++links > 40) {
                *error = next.string() + ": " + std::strerror(ELOOP);
                return {};
            }
            std::vector<char> target(PATH_MAX + 1);
            const ssize_t n = ::readlinkat(at.Get(), part.c_str(), target.data(), PATH_MAX);
            if (n <= 0) {
                *error = next.string() + ": " + std::strerror(n < 0 ? errno : ENOENT);
                return {};
            }
            const fs::path leads(std::string(target.data(), static_cast<std::size_t>(n)));
            std::vector<std::string> parts;
            for (const fs::path& p : leads.relative_path()) parts.push_back(p.string());
            todo.insert(todo.begin(), parts.begin(), parts.end());
            if (leads.is_absolute()) {
                at = HeldFd(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
                where = "/";
                if (!at.Valid()) {
                    *error = std::string("/: ") + std::strerror(errno);
                    return {};
                }
            }
            continue;
        }
        if (!S_ISDIR(info.st_mode)) {
            *error = next.string() + ": " + std::strerror(ENOTDIR);
            return {};
        }
        HeldFd down(::openat(at.Get(), part.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!down.Valid()) {
            *error = next.string() + ": " + std::strerror(errno);
            return {};
        }
        at = std::move(down);
        where = next;
        if (!check(at)) return {};
    }
    return at;
}

// Whether `folder` (a descriptor) is a folder (not a link) this user owns
// and nobody else may write: only such a folder, and what it holds, is the
// user's copy.
bool IsOwnCopyFolder(int folder) {
    struct stat info {};
    return ::fstat(folder, &info) == 0 && S_ISDIR(info.st_mode) && OwnAndPrivate(info);
}

// Opens the folder `relative` below the copy folder `folder`, never
// through a link, making what is missing when `make`. Nothing, with errno
// set, when it cannot be opened.
HeldFd OpenBelow(int folder, const fs::path& relative, bool make) {
    HeldFd at(::fcntl(folder, F_DUPFD_CLOEXEC, 0));
    for (const fs::path& part : relative) {
        if (!at.Valid()) break;
        const std::string name = part.string();
        if (name.empty() || name == ".") continue;
        if (name == ".." || name == "/") {
            errno = EINVAL;
            return {};
        }
        if (make && ::mkdirat(at.Get(), name.c_str(), 0755) != 0 && errno != EEXIST) return {};
        at = HeldFd(::openat(at.Get(), name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    }
    return at;
}

// Whether `relative` below the copy folder `folder` names anything (a
// link counts, and is never followed).
bool ThereBelow(int folder, const fs::path& relative) {
    const HeldFd parent = OpenBelow(folder, relative.parent_path(), false);
    struct stat info {};
    return parent.Valid() && ::fstatat(parent.Get(), relative.filename().c_str(), &info,
                                       AT_SYMLINK_NOFOLLOW) == 0;
}

// Writes a note about a copy folder passed over where the program's notes
// go (its standard error).
void NoteFolderPassedOver(const std::string& text) {
    std::fprintf(stderr, "%s\n", text.c_str());
    std::fflush(stderr);
}

// Reads the open file `fd` whole into `text` unless it is larger than
// `limit` (also when it grows while read): then, or when the read fails,
// the reason.
std::string ReadBounded(int fd, std::uint64_t size, std::size_t limit, std::string* text) {
    const std::string tooLarge = "larger than " + std::to_string(limit) +
                                 " bytes, more than any record of copies holds: taken as damaged";
    if (size > limit) return tooLarge;
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return std::strerror(errno);
        if (n == 0) return {};
        text->append(buffer, static_cast<std::size_t>(n));
        if (text->size() > limit) return tooLarge;
    }
}

// The folder's record in `record`; empty when there is none or it is not
// one this program wrote (its files then count as of unknown origin).
// Lines that do not read are left out, so their files count as unknown
// too. False, with a note, when the record is not the user's to trust: not
// a regular file of the user's that nobody else may write, or larger than
// any record this program writes. The folder is then not the user's copy
// folder. `folder` is the copy folder held, `shown` its path for the note.
bool ReadOriginRecord(int folder, const fs::path& shown, OriginRecord* record) {
    record->clear();
    const fs::path path = shown / kOriginRecordName;
    const auto passOver = [&path](const std::string& why) {
        NoteFolderPassedOver(path.string() + ": " + why + "; the folder is not used for copies.");
        return false;
    };
    // Opened without following a link and without waiting on a FIFO; what
    // was opened is looked at, not the name.
    const HeldFd fd(
        ::openat(folder, kOriginRecordName, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!fd.Valid()) return errno == ENOENT ? true : passOver(std::strerror(errno));
    std::string text, why;
    struct stat info {};
    if (::fstat(fd.Get(), &info) != 0 || !S_ISREG(info.st_mode) || !OwnAndPrivate(info))
        why = "not a file of this user's that nobody else may write";
    else
        why = ReadBounded(fd.Get(), static_cast<std::uint64_t>(info.st_size), kMaxOriginRecordBytes,
                          &text);
    if (!why.empty()) return passOver(why);
    std::istringstream in(text);
    std::string line;
    if (!std::getline(in, line) || line != kOriginRecordHeader) return true;
    while (std::getline(in, line)) {
        const std::size_t tab = line.find('\t');
        if (tab == std::string::npos) continue;
        std::string relative, origin;
        if (!UnescapeField(line.substr(0, tab), &relative) ||
            !UnescapeField(line.substr(tab + 1), &origin) || relative.empty() || origin.empty())
            continue;
        (*record)[relative] = origin;
    }
    return true;
}

bool WriteOriginRecord(int folder, const fs::path& shown, const OriginRecord& record,
                       std::string* error) {
    std::string content = std::string(kOriginRecordHeader) + "\n";
    for (const auto& [relative, origin] : record)
        content += EscapeField(relative) + "\t" + EscapeField(origin) + "\n";
    // Whole or not at all, through the replacing writer.
    try {
        TemporaryFile::ReplaceContentsAt(folder, kOriginRecordName,
                                         (shown / kOriginRecordName).string(), content);
        return true;
    } catch (const CFileException& e) {
        *error = e.what();
        return false;
    }
}

// Whether the file `relative` in the copy folder `folder` holds the bytes
// of the regular file `original`. The copy is opened without following a
// link or waiting on a FIFO, the original through the checked open: an
// original swapped for a FIFO after the type check is refused, never
// waited on.
bool SameContent(int folder, const fs::path& relative, const fs::path& original) {
    std::error_code ec;
    if (!fs::is_regular_file(original, ec)) return false;
    const auto size = fs::file_size(original, ec);
    if (ec) return false;
    const HeldFd parent = OpenBelow(folder, relative.parent_path(), false);
    if (!parent.Valid()) return false;
    const HeldFd copy(::openat(parent.Get(), relative.filename().c_str(),
                               O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat info {};
    if (!copy.Valid() || ::fstat(copy.Get(), &info) != 0 || !S_ISREG(info.st_mode) ||
        static_cast<std::uintmax_t>(info.st_size) != size)
        return false;
    std::string copied;
    if (!ReadBounded(copy.Get(), static_cast<std::uint64_t>(info.st_size),
                     static_cast<std::size_t>(info.st_size), &copied)
             .empty())
        return false;
    try {
        return CFile::ReadAll(original.string()) == copied;
    } catch (const CFileException&) {
        return false;
    }
}

// Copies one file to `relative` in the copy folder `folder` (its folders
// made first) whole or not at all, so that a file a copy folder holds is
// always complete; a copy already there is kept: it is of the same origin
// (the user's, maybe edited) or the same bytes. The original is read
// through the checked open (never waited on); the copy is written through
// the replacing writer as a new file of the user's, which the user may
// write. `shown` is the copy folder's path, for messages.
bool CopyOne(const fs::path& from, int folder, const fs::path& shown, const fs::path& relative,
             std::string* error) {
    const fs::path to = shown / relative;
    const HeldFd parent = OpenBelow(folder, relative.parent_path(), true);
    if (!parent.Valid()) {
        *error = to.parent_path().string() + ": " + std::strerror(errno);
        return false;
    }
    struct stat info {};
    if (::fstatat(parent.Get(), relative.filename().c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0)
        return true;
    try {
        CFile source(from.string(), CFile::modeRead | CFile::shareDenyNone);
        ReplacingFile copy;
        CFileException failure;
        if (!copy.CreateAt(parent.Get(), relative.filename().string(), to.string(),
                           CFile::shareExclusive, &failure))
            throw failure;
        std::vector<char> buffer(std::size_t{1} << 20);
        for (;;) {
            const unsigned n = source.Read(buffer.data(), static_cast<unsigned>(buffer.size()));
            if (n == 0) break;
            copy.Write(buffer.data(), n);
        }
        copy.Commit();
        return true;
    } catch (const CFileException& e) {
        *error = e.what();
        return false;
    }
}

// One file the copy holds: its place in the copy folder and its original
// (absolute; a file the problem will make need not exist yet).
struct PlannedFile {
    fs::path relative;
    fs::path origin;
    bool exists = false;
    int slot = -1;       // the problem's file slot that names it; -1 for the problem and results
    bool moved = false;  // not at its place relative to the problem: the copy names it anew
};

// What the copy of `source` holds: the problem, its results when there are
// any, and every file it names, below the folder at their place relative to
// it, others beside the problem under their names. Two different originals
// never share a place: one from outside whose name is taken gets
// "<stem>-N<ext>" (places below the folder are given out first).
std::vector<PlannedFile> PlanCopy(const fs::path& source, const CProblemDoc& names) {
    const fs::path sourceFolder = source.parent_path();
    std::vector<PlannedFile> plan;
    plan.push_back({source.filename(), source, true, -1, false});
    std::error_code ec;
    const fs::path results = ResultsPathOf(source);
    if (fs::is_regular_file(results, ec))
        plan.push_back({results.filename(), results, true, -1, false});
    const auto taken = [&plan](const PlannedFile& file) {
        for (const PlannedFile& other : plan)
            if (other.relative == file.relative && other.origin != file.origin) return true;
        return false;
    };
    for (const bool outside : {false, true}) {
        for (int slot = 0; slot < kFileSlotCount; ++slot) {
            const std::string& name = names.m_szFile[slot].str();
            if (name.empty()) continue;
            const fs::path named = fs::path(name).lexically_normal();
            const fs::path relative = named.lexically_relative(sourceFolder);
            const bool below = !relative.empty() && *relative.begin() != "..";
            if (below == outside) continue;
            const std::string existing = FindExistingPath(named.string());
            PlannedFile file{below ? relative : named.filename(),
                             existing.empty() ? named : fs::path(existing), !existing.empty(),
                             slot, !below};
            for (int n = 2; !below && taken(file); ++n)
                file.relative =
                    named.stem().string() + "-" + std::to_string(n) + named.extension().string();
            plan.push_back(std::move(file));
        }
    }
    return plan;
}

// Whether the copy folder `folder` may hold `plan`: each place is free, or
// recorded as of the same origin, or (a file the record does not know, as
// in copies made before records were kept) holds the very bytes of its
// original. A file of another or of an unknown origin is never used for
// this problem.
bool FolderFits(int folder, const OriginRecord& record, const std::vector<PlannedFile>& plan) {
    for (const PlannedFile& file : plan) {
        const auto known = record.find(file.relative.generic_string());
        if (known != record.end()) {
            if (known->second != file.origin.string()) return false;
            continue;
        }
        if (!ThereBelow(folder, file.relative)) continue;
        if (!file.exists || !SameContent(folder, file.relative, file.origin)) return false;
    }
    return true;
}

// Whether `path`, looked up as later saves look it up, leads to the folder
// held as `folder`.
bool LeadsTo(const fs::path& path, int folder) {
    struct stat named {}, held {};
    return ::stat(path.c_str(), &named) == 0 && ::fstat(folder, &held) == 0 &&
           named.st_dev == held.st_dev && named.st_ino == held.st_ino;
}

// Why the names "<folder>", "<folder>-2", ... were passed over, counted,
// so that a copy with no name left says who holds them.
struct PassedOver {
    int others = 0;          // entries of other users
    std::set<uid_t> owners;  // ... and whose
    int yours = 0;           // the user's entries that are no copy folder
    int otherCopies = 0;     // the user's copies of other problems

    // Counts the entry `name` of the folder `parent` that is no copy folder
    // of the user's.
    void NotCopyFolder(int parent, const std::string& name) {
        struct stat info {};
        if (::fstatat(parent, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 &&
            info.st_uid != ::geteuid()) {
            ++others;
            owners.insert(info.st_uid);
        } else {
            ++yours;
        }
    }
};

// The refusal when every name for the copy's folder was passed over: who
// holds the names, and where the copy can go instead.
std::string NoNameLeft(const fs::path& base, const PassedOver& passed) {
    const fs::path parentPath = base.parent_path();
    const std::string last = base.filename().string() + "-" + std::to_string(kMaxCopyFolders);
    std::string text = PathShownFromHome(base.string()) + ", " + base.filename().string() +
                       "-2 ... " + last + ": no copy is made: all " +
                       std::to_string(kMaxCopyFolders) + " names are taken";
    std::vector<std::string> parts;
    if (passed.others > 0) {
        std::string whose;
        for (const uid_t uid : passed.owners) whose += (whose.empty() ? "" : ", ") + UserName(uid);
        parts.push_back(std::to_string(passed.others) + " by entries of other users (" + whose +
                        ")");
    }
    if (passed.otherCopies > 0)
        parts.push_back(std::to_string(passed.otherCopies) + " by your copies of other problems");
    if (passed.yours > 0)
        parts.push_back(std::to_string(passed.yours) +
                        " by files, links or folders of yours that are no copy folders");
    for (std::size_t i = 0; i < parts.size(); ++i)
        text += (i == 0 ? ": " : i + 1 == parts.size() ? " and " : ", ") + parts[i];
    text += ".";
    if (passed.others > 0) {
        std::error_code resolved;
        const fs::path leads = fs::weakly_canonical(parentPath, resolved);
        const bool elsewhere = !resolved && leads != parentPath;
        text += " Other users may make entries in " + PathShownFromHome(parentPath.string()) +
                (elsewhere ? " (it leads to " + leads.string() + ")" : std::string()) + ". Make " +
                PathShownFromHome(parentPath.string()) +
                " a folder of your own that only you can write into" +
                (elsewhere ? " (not a link into a shared folder)" : std::string()) +
                ", or put the problem in a folder of yours and work on it there.";
    } else {
        text += " Remove copies you no longer need from " + PathShownFromHome(parentPath.string()) +
                ", or put the problem in a folder of yours and work on it there.";
    }
    return text;
}

}  // namespace

bool MakeWorkCopy(const std::string& problemPath, const std::string& folder, std::string* copyPath,
                  bool* reused, std::string* error) {
    std::error_code ec;
    const fs::path source = fs::absolute(problemPath, ec).lexically_normal();
    *reused = false;
    CProblemDoc names;
    std::string unreadable;
    const bool readable = ReadNames(source, names, &unreadable);
    const std::vector<PlannedFile> plan =
        readable ? PlanCopy(source, names) : std::vector<PlannedFile>{};
    fs::path base = fs::absolute(folder, ec).lexically_normal();
    if (!base.has_filename()) base = base.parent_path();
    const fs::path parentPath = base.parent_path();
    // Later saves go by the copy's path: the way to it is held, and
    // checked, so that nobody else can turn it to a folder of theirs.
    OpenWay open;
    const HeldFd parent = OpenFolderOnlyUserChanges(parentPath, &open, error);
    if (!parent.Valid()) {
        if (!open.why.empty()) {
            std::error_code resolved;
            const std::string shownParent = PathShownFromHome(parentPath.string());
            const std::string through =
                open.at == parentPath.string() ? std::string()
                : open.at == fs::weakly_canonical(parentPath, resolved).string()
                    ? " (where " + shownParent + " leads)"
                    : " (on the way to " + shownParent + ")";
            *error = PathShownFromHome(base.string()) + ": no copy is made there: " +
                     PathShownFromHome(open.at) +
                     through + " can be changed by another user (" + open.why +
                     "), who could swap the copy's folder for one of theirs, and your saves "
                     "would go there. Copies go only into folders no other user can change.";
        }
        return false;
    }
    PassedOver passed;
    for (int n = 1; n <= kMaxCopyFolders; ++n) {
        const std::string name =
            base.filename().string() + (n == 1 ? std::string() : "-" + std::to_string(n));
        const fs::path candidate = parentPath / name;
        struct stat info {};
        const bool there = ::fstatat(parent.Get(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0;
        if (!there) {
            // Made here, so that a folder someone else made under the name
            // meanwhile is never taken for the user's.
            if (::mkdirat(parent.Get(), name.c_str(), 0755) != 0) {
                if (errno == EEXIST) {
                    passed.NotCopyFolder(parent.Get(), name);
                    continue;
                }
                *error = candidate.string() + ": " + std::strerror(errno);
                return false;
            }
        }
        // Held from here on: every file goes in relative to it.
        const HeldFd held(::openat(parent.Get(), name.c_str(),
                                   O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        // Only a folder of the user's that nobody else may write is the
        // user's copy folder: a name held by anything else (a file, a link,
        // another user's folder in a shared place) is left to it, and so is
        // a folder whose record cannot be trusted.
        if (!held.Valid() || !IsOwnCopyFolder(held.Get())) {
            passed.NotCopyFolder(parent.Get(), name);
            continue;
        }
        OriginRecord record;
        if (there && !ReadOriginRecord(held.Get(), candidate, &record)) {
            ++passed.yours;
            continue;
        }
        const fs::path target = candidate / source.filename();
        const auto known = record.find(source.filename().generic_string());
        const bool targetThere = ThereBelow(held.Get(), source.filename());
        // The answer leads to the folder held, or there is none.
        const auto answer = [&](bool wasThere) {
            if (!LeadsTo(candidate, held.Get())) {
                *error = PathShownFromHome(candidate.string()) +
                         ": the folder was replaced by another while the copy was made; no copy "
                         "is answered";
                return false;
            }
            *copyPath = target.string();
            *reused = wasThere;
            return true;
        };
        // The user's earlier copy of this very problem, as they left it.
        if (targetThere && known != record.end() && known->second == source.string())
            return answer(true);
        if (!readable) {
            *error = unreadable;
            return false;
        }
        if (!FolderFits(held.Get(), record, plan)) {
            ++passed.otherCopies;
            continue;
        }
        // The record first: a file that turns up in the folder is then
        // never taken for another origin's, whatever happens below.
        OriginRecord updated = record;
        for (const PlannedFile& file : plan)
            updated[file.relative.generic_string()] = file.origin.string();
        if (!WriteOriginRecord(held.Get(), candidate, updated, error)) return false;
        // A copy made before records were kept, the same bytes as the
        // original with every file it names: it is this problem's.
        if (targetThere) return answer(true);
        // The results first and the problem last: a problem in the folder
        // is a complete copy.
        bool renamed = false;
        for (const PlannedFile& file : plan) {
            if (file.slot < 0) {
                if (file.relative != source.filename() &&
                    !CopyOne(file.origin, held.Get(), candidate, file.relative, error))
                    return false;
                continue;
            }
            // A file that does not exist yet (a model the problem will
            // make) is named where the copy keeps its files.
            if (file.exists && !CopyOne(file.origin, held.Get(), candidate, file.relative, error))
                return false;
            // Should the problem be written anew, every name is the copy's.
            names.m_szFile[file.slot].Assign((candidate / file.relative).string());
            renamed = renamed || file.moved;
        }
        if (!renamed) {
            if (!CopyOne(source, held.Get(), candidate, source.filename(), error)) return false;
        } else {
            // Names below the problem's folder are written relative to the
            // copy as they were to the original; the others now name the
            // copies.
            try {
                ReplacingFile file;
                CFileException failure;
                if (!file.CreateAt(held.Get(), source.filename().string(), target.string(),
                                   CFile::shareExclusive, &failure))
                    throw failure;
                names.WriteProblemFile(file, target.string());
                file.Commit();
            } catch (const std::exception& e) {
                *error = e.what();
                return false;
            }
        }
        return answer(false);
    }
    *error = NoNameLeft(base, passed);
    return false;
}
