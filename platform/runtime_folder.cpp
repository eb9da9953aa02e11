#include "platform/runtime_folder.h"

#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "platform/registry/registry.h"

namespace RuntimeFolder {

namespace {

std::mutex g_lock;
std::string g_toolkitFolder;

std::string TemporaryFolder() {
    std::error_code ec;
    std::string temp = std::filesystem::temp_directory_path(ec).string();
    if (ec || temp.empty()) temp = "/tmp";
    while (temp.size() > 1 && temp.back() == '/') temp.pop_back();
    return temp;
}

}  // namespace

namespace {

bool CheckFolder(const std::string& path, mode_t closed, std::string* why) {
    struct stat st {};
    std::string reason;
    if (::lstat(path.c_str(), &st) != 0) {
        reason = path + ": " + std::strerror(errno);
    } else if (!S_ISDIR(st.st_mode)) {
        reason = path + " is not a folder";
    } else if (st.st_uid != ::geteuid()) {
        reason = path + " belongs to another user";
    } else if ((st.st_mode & closed) != 0) {
        reason = path + " is open to other users";
    }
    if (why != nullptr) *why = reason;
    return reason.empty();
}

}  // namespace

bool IsPrivateFolder(const std::string& path, std::string* why) {
    return CheckFolder(path, S_IRWXG | S_IRWXO, why);
}

bool IsOwnFolder(const std::string& path, std::string* why) {
    return CheckFolder(path, S_IWGRP | S_IWOTH, why);
}

namespace {

// Reads the folder the note names; empty when there is no note.
std::string ReadNote(const std::string& note) {
    std::ifstream in(note);
    std::string line;
    std::getline(in, line);
    return line;
}

// Writes the note beside and renames it into place, so a reader sees the
// old note or the new one, never a part.
bool WriteNote(const std::string& note, const std::string& folder, std::string* error) {
    std::string pattern = note + ".XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    const int fd = ::mkstemp(name.data());
    if (fd < 0) {
        *error = note + ": " + std::strerror(errno);
        return false;
    }
    const std::string text = folder + "\n";
    const bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    ::close(fd);
    if (!written || ::rename(name.data(), note.c_str()) != 0) {
        *error = note + ": " + std::strerror(errno);
        ::unlink(name.data());
        return false;
    }
    return true;
}

// The folder of the channel when there is no usable XDG_RUNTIME_DIR: one
// made with mkdtemp under the temporary folder, so its name is unknown to
// others until it exists and is the user's alone, and found again through a
// note in the user's own configuration folder. A note that names a folder
// that is gone, or one that is not (or no longer) the user's private
// folder, is replaced by a new folder. Processes starting at once agree
// through a lock on the note.
std::string NotedFolder(std::string* error) {
    const std::string config = UserConfigHome() + "/calvora";
    std::error_code ec;
    std::filesystem::create_directories(config, ec);
    std::string why;
    // Only the user writes the note: a note another could change would
    // send the program's socket where that one chose.
    if (!IsOwnFolder(config, &why)) {
        *error = why;
        return {};
    }
    const std::string note = config + "/runtime-folder";
    const std::string lockPath = note + ".lock";
    const int lock = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (lock < 0) {
        *error = lockPath + ": " + std::strerror(errno);
        return {};
    }
    while (::flock(lock, LOCK_EX) != 0 && errno == EINTR) {
    }
    std::string folder = ReadNote(note);
    const std::string prefix = TemporaryFolder() + "/calvora-" + std::to_string(::geteuid()) + "-";
    if (folder.rfind(prefix, 0) != 0 || folder.find('/', prefix.size()) != std::string::npos ||
        !IsPrivateFolder(folder)) {
        std::string pattern = prefix + "XXXXXX";
        std::vector<char> name(pattern.begin(), pattern.end());
        name.push_back('\0');
        if (::mkdtemp(name.data()) == nullptr) {
            *error = pattern + ": " + std::strerror(errno);
            folder.clear();
        } else {
            folder = name.data();
            if (!WriteNote(note, folder, error)) {
                ::rmdir(folder.c_str());
                folder.clear();
            }
        }
    }
    ::close(lock);
    return folder;
}

}  // namespace

std::string ChannelFolder(std::string* error) {
    std::string toolkit;
    {
        std::lock_guard<std::mutex> guard(g_lock);
        toolkit = g_toolkitFolder;
    }
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime != nullptr && runtime[0] == '/' && toolkit != runtime && IsPrivateFolder(runtime))
        return runtime;
    std::string why;
    const std::string folder = NotedFolder(&why);
    if (folder.empty() && error != nullptr) *error = why;
    return folder;
}

std::string MakeToolkitRuntimeFolder() {
    std::string pattern = TemporaryFolder() + "/calvora-runtime-XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (::mkdtemp(name.data()) == nullptr) return {};
    const std::string folder(name.data());
    std::lock_guard<std::mutex> guard(g_lock);
    g_toolkitFolder = folder;
    // The folder is this process's alone: it goes when the process ends.
    static bool registered = false;
    if (!registered) {
        registered = true;
        std::atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(g_toolkitFolder, ec);
        });
    }
    return folder;
}

}  // namespace RuntimeFolder
