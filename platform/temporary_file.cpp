#include "platform/temporary_file.h"

#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace TemporaryFile {

std::string WriteBeside(const std::string& path, const std::string& bytes, std::string* error) {
    std::vector<char> name(path.begin(), path.end());
    for (char c : std::string(".XXXXXX")) name.push_back(c);
    name.push_back('\0');
    const int fd = ::mkstemp(name.data());
    if (fd < 0) {
        if (error != nullptr) *error = path + ": " + std::strerror(errno);
        return {};
    }
    std::size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (error != nullptr) *error = path + ": " + std::strerror(errno);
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
