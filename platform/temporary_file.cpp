#include "platform/temporary_file.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/exceptions.h"

namespace TemporaryFile {

namespace {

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

}  // namespace

std::string MakeBeside(const std::string& target, const char* tag, int& fd) {
    const auto slash = target.find_last_of('/');
    const std::string folder = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
    std::string pattern = folder + "." + name + "." + tag + "-XXXXXX";
    fd = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd < 0) return {};
    return pattern;
}

mode_t ReplacementMode(const std::string& target) {
    struct stat info;
    if (::lstat(target.c_str(), &info) == 0 && S_ISREG(info.st_mode))
        return info.st_mode & 07777;
    return 0666 & ~CurrentUmask();
}

void ReplaceWith(const std::string& temporary, const std::string& target) {
    (void)::chmod(temporary.c_str(), ReplacementMode(target));
    if (::rename(temporary.c_str(), target.c_str()) != 0) {
        const int osError = errno;
        throw CFileException(FileExceptionCauseFromErrno(osError), osError, target);
    }
}

void ReplaceContents(const std::string& target, std::string_view bytes) {
    ReplacingFile file(target);
    // CFile writes at most 4 GiB less a byte at a time.
    constexpr std::size_t kPiece = std::size_t{1} << 30;
    for (std::size_t at = 0; at < bytes.size(); at += kPiece) {
        const std::size_t n = std::min(kPiece, bytes.size() - at);
        file.Write(bytes.data() + at, static_cast<unsigned>(n));
    }
    file.Commit();
}

std::string WriteBeside(const std::string& path, const std::string& bytes, std::string* error) {
    std::vector<char> name(path.begin(), path.end());
    for (char c : std::string(".XXXXXX")) name.push_back(c);
    name.push_back('\0');
    const int fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0) {
        if (error != nullptr) *error = path + ": " + std::strerror(errno);
        return {};
    }
    std::size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (error != nullptr) *error = path + ": " + std::strerror(n < 0 ? errno : ENOSPC);
            ::close(fd);
            ::unlink(name.data());
            return {};
        }
        written += static_cast<std::size_t>(n);
    }
    if (::close(fd) != 0) {
        if (error != nullptr) *error = path + ": " + std::strerror(errno);
        ::unlink(name.data());
        return {};
    }
    return std::string(name.data());
}

}  // namespace TemporaryFile

ReplacingFile::ReplacingFile(const std::string& target, unsigned shareFlags) {
    CFileException error;
    if (!Create(target, shareFlags, &error)) throw error;
}

ReplacingFile::~ReplacingFile() { Discard(); }

bool ReplacingFile::Create(const std::string& target, unsigned shareFlags, CFileException* error) {
    Discard();
    int fd = -1;
    const std::string temporary = TemporaryFile::MakeBeside(target, "saving", fd);
    if (fd < 0) {
        const int osError = errno;
        if (error != nullptr)
            *error = CFileException(FileExceptionCauseFromErrno(osError), osError, target);
        return false;
    }
    CFileException adoptError;
    if (!Adopt(fd, temporary, modeReadWrite | (shareFlags & 0x70), &adoptError)) {
        ::unlink(temporary.c_str());
        if (error != nullptr)
            *error = CFileException(adoptError.m_cause, adoptError.m_lOsError, target);
        return false;
    }
    m_target = target;
    m_temporary = temporary;
    // Reads and writes report the file the user named.
    SetFilePath(target);
    return true;
}

void ReplacingFile::Commit() {
    try {
        Close();
        TemporaryFile::ReplaceWith(m_temporary, m_target);
    } catch (...) {
        Discard();
        throw;
    }
    m_temporary.clear();
}

std::string ReplacingFile::Release() {
    try {
        Close();
    } catch (...) {
        Discard();
        throw;
    }
    std::string released;
    released.swap(m_temporary);
    return released;
}

void ReplacingFile::Discard() {
    Abort();
    if (m_temporary.empty()) return;
    ::unlink(m_temporary.c_str());
    m_temporary.clear();
}
