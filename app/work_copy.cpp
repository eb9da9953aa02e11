#include "app/work_copy.h"

#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "base/path_utils.h"
#include "platform/file.h"
#include "platform/native_path.h"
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

std::string SystemReason(const std::error_code& ec) {
    return ec ? ec.message() : std::string(std::strerror(errno));
}

// Copies one file (its folders made first); a copy already there is kept
// (a file two names reach is copied once). The copy is the user's to write.
bool CopyOne(const fs::path& from, const fs::path& to, std::string* error) {
    std::error_code ec;
    if (fs::exists(to, ec)) return true;
    fs::create_directories(to.parent_path(), ec);
    if (!ec) fs::copy_file(from, to, ec);
    if (!ec)
        fs::permissions(to, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::add,
                        ec);
    if (ec) {
        *error = to.string() + ": " + SystemReason(ec);
        return false;
    }
    return true;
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

std::string DefaultWorkCopyFolder(const std::string& problemPath) {
    const std::string home = HomeFolder();
    if (home.empty()) return {};
    std::error_code ec;
    const fs::path problem = fs::absolute(problemPath, ec).lexically_normal();
    std::string name = problem.parent_path().filename().string();
    if (name.empty()) name = problem.stem().string();
    return (fs::path(home) / "Calvora" / name).string();
}

bool MakeWorkCopy(const std::string& problemPath, const std::string& folder, std::string* copyPath,
                  bool* reused, std::string* error) {
    std::error_code ec;
    const fs::path source = fs::absolute(problemPath, ec).lexically_normal();
    const fs::path sourceFolder = source.parent_path();
    const fs::path target = fs::path(folder) / source.filename();
    *reused = false;
    if (fs::exists(target, ec)) {
        *copyPath = target.string();
        *reused = true;
        return true;
    }
    fs::create_directories(folder, ec);
    if (ec) {
        *error = folder + ": " + ec.message();
        return false;
    }
    CProblemDoc names;
    std::string why;
    if (!ReadNames(source, names, &why)) {
        *error = why;
        return false;
    }
    bool renamed = false;
    for (int slot = 0; slot < kFileSlotCount; ++slot) {
        const std::string& name = names.m_szFile[slot].str();
        if (name.empty()) continue;
        const fs::path named = fs::path(name).lexically_normal();
        const fs::path relative = named.lexically_relative(sourceFolder);
        const bool below = !relative.empty() && *relative.begin() != "..";
        const fs::path copy = fs::path(folder) / (below ? relative : named.filename());
        // A file that does not exist yet (a model the problem will make)
        // is named where the copy keeps its files.
        const std::string existing = FindExistingPath(named.string());
        if (!existing.empty() && !CopyOne(existing, copy, error)) return false;
        // Should the problem be written anew, every name is the copy's.
        names.m_szFile[slot].Assign(copy.string());
        renamed = renamed || !below;
    }
    const fs::path results = ResultsPathOf(source);
    if (fs::is_regular_file(results, ec) &&
        !CopyOne(results, fs::path(folder) / results.filename(), error))
        return false;
    // The problem comes last: a problem in the folder is a complete copy.
    if (!renamed) {
        if (!CopyOne(source, target, error)) return false;
    } else {
        // Names below the problem's folder are written relative to the
        // copy as they were to the original; the others now name the copies.
        try {
            CFile file(target.string(), CFile::modeCreate | CFile::modeWrite);
            names.WriteProblemFile(file, target.string());
            file.Close();
        } catch (const std::exception& e) {
            fs::remove(target, ec);
            *error = e.what();
            return false;
        }
    }
    *copyPath = target.string();
    return true;
}
