#include "study/atelion/slot_channel.h"

#include <poll.h>
#include <sys/socket.h>

#include <cerrno>

namespace Atelion {

std::string SlotMessage(const std::vector<std::string>& fields) {
    std::string line;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (i) line += '\t';
        for (const char c : fields[i]) line += (c == '\t' || c == '\n' || c == '\r') ? ' ' : c;
    }
    return line;
}

std::vector<std::string> SlotFields(const std::string& line) {
    std::vector<std::string> fields(1);
    for (const char c : line) {
        if (c == '\t')
            fields.emplace_back();
        else if (c != '\r')
            fields.back() += c;
    }
    return fields;
}

bool SendSlotLine(int fd, const std::string& line) {
    const std::string bytes = line + "\n";
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        sent += static_cast<std::size_t>(n);
    }
    return true;
}

bool SlotChannel::Take(std::vector<std::string>* lines) {
    while (!m_closed) {
        char chunk[4096];
        const ssize_t n = ::recv(m_fd, chunk, sizeof chunk, MSG_DONTWAIT);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
        if (n <= 0) {
            m_closed = true;
            break;
        }
        m_buffer.append(chunk, static_cast<std::size_t>(n));
    }
    for (std::size_t end; (end = m_buffer.find('\n')) != std::string::npos;) {
        m_ready.push_back(m_buffer.substr(0, end));
        m_buffer.erase(0, end + 1);
    }
    for (std::string& line : m_ready) lines->push_back(std::move(line));
    m_ready.clear();
    return !m_closed;
}

bool SlotChannel::Next(std::string* line, int wakeFd) {
    for (;;) {
        std::vector<std::string> lines;
        const bool open = Take(&lines);
        if (!lines.empty()) {
            *line = lines.front();
            m_ready.assign(lines.begin() + 1, lines.end());
            return true;
        }
        if (!open) return false;
        pollfd fds[2] = {{m_fd, POLLIN, 0}, {wakeFd, POLLIN, 0}};
        const int n = ::poll(fds, wakeFd >= 0 ? 2 : 1, -1);
        if (n < 0 && errno != EINTR) return false;
        if (wakeFd >= 0 && (fds[1].revents & (POLLIN | POLLHUP))) return false;
    }
}

void WaitReadable(const std::vector<int>& fds) {
    std::vector<pollfd> wait;
    for (const int fd : fds) wait.push_back({fd, POLLIN, 0});
    if (wait.empty()) return;
    while (::poll(wait.data(), wait.size(), -1) < 0 && errno == EINTR) {
    }
}

}  // namespace Atelion
