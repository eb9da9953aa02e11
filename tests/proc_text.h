#pragma once
// What a file under /proc holds, for tests that look at other processes.

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <string>

namespace test_support {

// As much of the file as could be read: a process that ends while it is
// read makes the read fail (ESRCH), which means only that the process is
// gone. A stream would throw there instead, far from the look that asked.
inline std::string ProcText(const std::string& path) {
    std::string whole;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return whole;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        whole.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return whole;
}

}  // namespace test_support
