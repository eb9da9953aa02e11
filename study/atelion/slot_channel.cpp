#include "study/atelion/slot_channel.h"

#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <utility>

namespace Atelion {

std::string SlotMessage(const std::vector<std::string>& fields) {
    std::string line;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (i) line += '\t';
        for (const char c : fields[i]) line += (c == '\t' || c == '\n' || c == '\r') ? ' ' : c;
    }
    if (line.size() > kSlotMaxLineBytes) line.resize(kSlotMaxLineBytes);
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

void SlotChannel::Fill() {
    // What is read is looked through at once, so a line too long is found
    // before more than one chunk beyond the limit is held.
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
        m_handled += static_cast<std::uint64_t>(n);
        CutLines();
    }
}

void SlotChannel::CutLines() {
    if (!m_error.empty()) return;
    // Lines are cut from a running start, and the buffer is closed up once
    // at the end, so a line is never searched or moved again for each line
    // before it.
    std::size_t start = 0;
    bool tooLong = false;
    for (;;) {
        const std::size_t from = std::max(start, m_scanned);
        const std::size_t end = m_buffer.find('\n', from);
        m_handled += (end == std::string::npos ? m_buffer.size() : end + 1) - from;
        if (end == std::string::npos) {
            // What is left holds no line end.
            tooLong = m_buffer.size() - start > kSlotMaxLineBytes;
            break;
        }
        if ((tooLong = end - start > kSlotMaxLineBytes)) break;
        m_ready.emplace_back(m_buffer, start, end - start);
        m_handled += end - start;
        start = end + 1;
    }
    if (tooLong) {
        // No message is that long: the channel ends here, and its bytes are
        // let go. The lines before it are still given.
        m_error = "A line of more than " + std::to_string(kSlotMaxLineBytes) +
                  " bytes came on the channel; no message is that long, so the channel was ended.";
        m_closed = true;
        std::string().swap(m_buffer);
        m_scanned = 0;
        return;
    }
    if (start > 0) {
        m_buffer.erase(0, start);
        m_handled += m_buffer.size();
    }
    m_scanned = m_buffer.size();
}

bool SlotChannel::Take(std::vector<std::string>* lines) {
    Fill();
    lines->reserve(lines->size() + m_ready.size());
    for (std::string& line : m_ready) lines->push_back(std::move(line));
    m_ready.clear();
    return !m_closed;
}

bool SlotChannel::Next(std::string* line, int wakeFd) {
    for (;;) {
        if (m_ready.empty()) Fill();
        if (!m_ready.empty()) {
            *line = std::move(m_ready.front());
            m_ready.pop_front();
            return true;
        }
        if (m_closed) return false;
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
