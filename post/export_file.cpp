#include "post/export_file.h"

#include <unistd.h>

#include <atomic>
#include <cstring>
#include <filesystem>

#include "platform/exceptions.h"
#include "platform/file.h"

namespace ShowSpace {

namespace {

namespace fs = std::filesystem;

constexpr std::size_t kFlushSize = 1 << 16;

std::string TemporaryNameBeside(const std::string& target) {
    static std::atomic<unsigned> counter{0};
    const fs::path p(target);
    const std::string name = "." + p.filename().string() + ".writing-" +
                             std::to_string(::getpid()) + "-" + std::to_string(counter++);
    return (p.parent_path() / name).string();
}

std::string ErrorText(const std::exception& e, const std::string& target) {
    const std::string reason = e.what();
    if (reason.find(target) != std::string::npos) return reason;
    return target + ": " + reason;
}

}  // namespace

ExportFile::ExportFile() = default;

ExportFile::~ExportFile() { Discard(); }

bool ExportFile::Open(const std::string& target) {
    m_target = target;
    m_error.clear();
    m_committed = false;
    if (target.empty() || fs::is_directory(fs::path(target))) {
        m_error = target + ": " + CFileException(CFileException::badPath, -1, target).what();
        return false;
    }
    m_temporary = TemporaryNameBeside(target);
    try {
        m_file = std::make_unique<CFile>(
            m_temporary, CFile::modeCreate | CFile::modeWrite | CFile::shareExclusive);
    } catch (const std::exception& e) {
        m_file.reset();
        m_temporary.clear();
        m_error = ErrorText(e, target);
        return false;
    }
    return true;
}

void ExportFile::Write(std::string_view bytes) {
    if (Failed() || !m_file) return;
    m_buffer.append(bytes);
    if (m_buffer.size() >= kFlushSize) Flush();
}

void ExportFile::WriteInt32(std::int32_t value) {
    std::uint8_t bytes[4];
    const auto u = static_cast<std::uint32_t>(value);
    for (int i = 0; i < 4; ++i) bytes[i] = static_cast<std::uint8_t>(u >> (8 * i));
    Write(std::string_view(reinterpret_cast<const char*>(bytes), 4));
}

void ExportFile::WriteFloat(float value) {
    std::uint32_t u;
    std::memcpy(&u, &value, 4);
    WriteInt32(static_cast<std::int32_t>(u));
}

void ExportFile::WriteDouble(double value) {
    std::uint64_t u;
    std::memcpy(&u, &value, 8);
    WriteInt32(static_cast<std::int32_t>(u & 0xFFFFFFFFu));
    WriteInt32(static_cast<std::int32_t>(u >> 32));
}

void ExportFile::Flush() {
    if (Failed() || !m_file || m_buffer.empty()) return;
    try {
        m_file->Write(m_buffer.data(), static_cast<unsigned>(m_buffer.size()));
        m_buffer.clear();
    } catch (const std::exception& e) {
        Fail(e);
    }
}

void ExportFile::Fail(const std::exception& e) {
    if (m_error.empty()) m_error = ErrorText(e, m_target);
    m_buffer.clear();
}

bool ExportFile::Commit() {
    if (!m_file) {
        if (m_error.empty()) m_error = m_target + ": not open";
        return false;
    }
    Flush();
    if (!Failed()) {
        try {
            m_file->Flush();
            m_file->Close();
            std::error_code ec;
            const fs::file_status old = fs::status(m_target, ec);
            if (!ec && fs::exists(old)) fs::permissions(m_temporary, old.permissions(), ec);
            CFile::Rename(m_temporary, m_target);
            m_committed = true;
        } catch (const std::exception& e) {
            Fail(e);
        }
    }
    if (!m_committed) Discard();
    return m_committed;
}

void ExportFile::Discard() {
    if (m_file) {
        m_file->Abort();
        m_file.reset();
    }
    if (!m_committed && !m_temporary.empty()) {
        std::error_code ec;
        fs::remove(m_temporary, ec);
    }
    m_temporary.clear();
}

}  // namespace ShowSpace
