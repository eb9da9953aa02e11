#include "app/work_copy.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include "base/path_utils.h"
#include "platform/exceptions.h"
#include "platform/file.h"
#include "platform/native_path.h"
#include "platform/runtime_folder.h"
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

// Whether `folder` is a folder (not a link) this user owns and nobody else
// may write: only such a folder, and what it holds, is the user's copy.
bool IsOwnCopyFolder(const fs::path& folder) { return RuntimeFolder::IsOwnFolder(folder.string()); }

// Writes a note about a copy folder passed over where the program's notes
// go (its standard error).
void NoteFolderPassedOver(const std::string& text) {
    std::fprintf(stderr, "%s\n", text.c_str());
    std::fflush(stderr);
}

// Reads the open record `fd` whole into `text` unless it is larger than
// any record this program writes (also when it grows while read): then, or
// when the read fails, the reason.
std::string ReadRecordBounded(int fd, std::uint64_t size, std::string* text) {
    const std::string tooLarge = "larger than " + std::to_string(kMaxOriginRecordBytes) +
                                 " bytes, more than any record of copies holds: taken as damaged";
    if (size > kMaxOriginRecordBytes) return tooLarge;
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return std::strerror(errno);
        if (n == 0) return {};
        text->append(buffer, static_cast<std::size_t>(n));
        if (text->size() > kMaxOriginRecordBytes) return tooLarge;
    }
}

// The folder's record in `record`; empty when there is none or it is not
// one this program wrote (its files then count as of unknown origin).
// Lines that do not read are left out, so their files count as unknown
// too. False, with a note, when the record is not the user's to trust: not
// a regular file of the user's that nobody else may write, or larger than
// any record this program writes. The folder is then not the user's copy
// folder.
bool ReadOriginRecord(const fs::path& folder, OriginRecord* record) {
    record->clear();
    const fs::path path = folder / kOriginRecordName;
    const auto passOver = [&path](const std::string& why) {
        NoteFolderPassedOver(path.string() + ": " + why + "; the folder is not used for copies.");
        return false;
    };
    // Opened without following a link and without waiting on a FIFO; what
    // was opened is looked at, not the name.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return errno == ENOENT ? true : passOver(std::strerror(errno));
    std::string text, why;
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || !OwnAndPrivate(info))
        why = "not a file of this user's that nobody else may write";
    else
        why = ReadRecordBounded(fd, static_cast<std::uint64_t>(info.st_size), &text);
    ::close(fd);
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

bool WriteOriginRecord(const fs::path& folder, const OriginRecord& record, std::string* error) {
    std::string content = std::string(kOriginRecordHeader) + "\n";
    for (const auto& [relative, origin] : record)
        content += EscapeField(relative) + "\t" + EscapeField(origin) + "\n";
    // Whole or not at all, through the replacing writer.
    try {
        TemporaryFile::ReplaceContents((folder / kOriginRecordName).string(), content);
        return true;
    } catch (const CFileException& e) {
        *error = e.what();
        return false;
    }
}

// Whether two regular files hold the same bytes. Both are read through the
// checked open: an original swapped for a FIFO after the type check is
// refused, never waited on.
bool SameContent(const fs::path& a, const fs::path& b) {
    std::error_code ec;
    if (!fs::is_regular_file(a, ec) || !fs::is_regular_file(b, ec)) return false;
    const auto size = fs::file_size(a, ec);
    if (ec || size != fs::file_size(b, ec) || ec) return false;
    try {
        return CFile::ReadAll(a.string()) == CFile::ReadAll(b.string());
    } catch (const CFileException&) {
        return false;
    }
}

// Copies one file (its folders made first) whole or not at all, so that a
// file a copy folder holds is always complete; a copy already there is
// kept: it is of the same origin (the user's, maybe edited) or the same
// bytes. The original is read through the checked open (never waited on);
// the copy is written through the replacing writer as a new file of the
// user's, which the user may write.
bool CopyOne(const fs::path& from, const fs::path& to, std::string* error) {
    std::error_code ec;
    if (fs::exists(fs::symlink_status(to, ec))) return true;
    fs::create_directories(to.parent_path(), ec);
    if (ec) {
        *error = to.parent_path().string() + ": " + ec.message();
        return false;
    }
    try {
        CFile source(from.string(), CFile::modeRead | CFile::shareDenyNone);
        ReplacingFile copy(to.string());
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
bool FolderFits(const fs::path& folder, const OriginRecord& record,
                const std::vector<PlannedFile>& plan) {
    for (const PlannedFile& file : plan) {
        const auto known = record.find(file.relative.generic_string());
        if (known != record.end()) {
            if (known->second != file.origin.string()) return false;
            continue;
        }
        std::error_code ec;
        if (!fs::exists(fs::symlink_status(folder / file.relative, ec))) continue;
        if (!file.exists || !SameContent(folder / file.relative, file.origin)) return false;
    }
    return true;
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
    for (int n = 1; n <= kMaxCopyFolders; ++n) {
        const fs::path candidate =
            n == 1 ? fs::path(folder) : fs::path(folder + "-" + std::to_string(n));
        const fs::file_status status = fs::symlink_status(candidate, ec);
        const bool there = !ec && fs::exists(status);
        // Only a folder of the user's that nobody else may write is the
        // user's copy folder: a name held by anything else (a file, a link,
        // another user's folder in a shared place) is left to it, and so is
        // a folder whose record cannot be trusted.
        if (there && !IsOwnCopyFolder(candidate)) continue;
        OriginRecord record;
        if (there && !ReadOriginRecord(candidate, &record)) continue;
        const fs::path target = candidate / source.filename();
        const auto known = record.find(source.filename().generic_string());
        const bool targetThere = fs::exists(fs::symlink_status(target, ec));
        // The user's earlier copy of this very problem, as they left it.
        if (targetThere && known != record.end() && known->second == source.string()) {
            *copyPath = target.string();
            *reused = true;
            return true;
        }
        if (!readable) {
            *error = unreadable;
            return false;
        }
        if (!FolderFits(candidate, record, plan)) continue;
        if (!there) {
            fs::create_directories(candidate.parent_path(), ec);
            if (ec) {
                *error = candidate.parent_path().string() + ": " + ec.message();
                return false;
            }
            // Made here, so that a folder someone else made under the name
            // meanwhile is never taken for the user's.
            if (::mkdir(candidate.c_str(), 0755) != 0) {
                if (errno == EEXIST) continue;
                *error = candidate.string() + ": " + std::strerror(errno);
                return false;
            }
            if (!IsOwnCopyFolder(candidate)) continue;
        }
        // The record first: a file that turns up in the folder is then
        // never taken for another origin's, whatever happens below.
        OriginRecord updated = record;
        for (const PlannedFile& file : plan)
            updated[file.relative.generic_string()] = file.origin.string();
        if (!WriteOriginRecord(candidate, updated, error)) return false;
        if (targetThere) {
            // A copy made before records were kept, the same bytes as the
            // original with every file it names: it is this problem's.
            *copyPath = target.string();
            *reused = true;
            return true;
        }
        // The results first and the problem last: a problem in the folder
        // is a complete copy.
        bool renamed = false;
        for (const PlannedFile& file : plan) {
            if (file.slot < 0) {
                if (file.relative != source.filename() &&
                    !CopyOne(file.origin, candidate / file.relative, error))
                    return false;
                continue;
            }
            const fs::path copy = candidate / file.relative;
            // A file that does not exist yet (a model the problem will
            // make) is named where the copy keeps its files.
            if (file.exists && !CopyOne(file.origin, copy, error)) return false;
            // Should the problem be written anew, every name is the copy's.
            names.m_szFile[file.slot].Assign(copy.string());
            renamed = renamed || file.moved;
        }
        if (!renamed) {
            if (!CopyOne(source, target, error)) return false;
        } else {
            // Names below the problem's folder are written relative to the
            // copy as they were to the original; the others now name the
            // copies.
            try {
                ReplacingFile file(target.string());
                names.WriteProblemFile(file, target.string());
                file.Commit();
            } catch (const std::exception& e) {
                *error = e.what();
                return false;
            }
        }
        *copyPath = target.string();
        return true;
    }
    *error = folder + "-" + std::to_string(kMaxCopyFolders) + ": " + std::strerror(EEXIST);
    return false;
}
