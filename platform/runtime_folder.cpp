#include "platform/runtime_folder.h"

#include <errno.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <vector>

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

std::string ChannelFolder(std::string* error) {
    std::string toolkit;
    {
        std::lock_guard<std::mutex> guard(g_lock);
        toolkit = g_toolkitFolder;
    }
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime != nullptr && runtime[0] == '/' && toolkit != runtime && IsPrivateFolder(runtime))
        return runtime;
    const std::string folder = TemporaryFolder() + "/calvora-" + std::to_string(::geteuid());
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        if (error != nullptr) *error = folder + ": " + std::strerror(errno);
        return {};
    }
    std::string why;
    if (!IsPrivateFolder(folder, &why)) {
        if (error != nullptr) *error = why;
        return {};
    }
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
