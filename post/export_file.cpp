/*
 * Gathers the bytes of an export in memory and hands them to a ReplacingFile in large pieces. Open
 * has to succeed before writes count; Commit then pushes out the rest and finishes the
 * replacement. The error text is the state the steps share: once it is set, writing and flushing
 * do nothing and Commit answers false.
 */
#include "post/export_file.h"

#include <cstring>
#include <filesystem>
#include <system_error>

#include "platform/exceptions.h"
#include "platform/file.h"
#include "platform/temporary_file.h"

namespace ShowSpace {

namespace {

namespace fs = std::filesystem;

// Compared after each append, so the buffer can exceed 65536 bytes by part of the last write.
constexpr std::size_t kFlushSize = 1 << 16;

// The target goes in front only when the reason does not name it already.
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
    // A folder under the name could not be replaced; a link to one could.
    std::error_code ec;
    // symlink_status looks at the link itself, and the error code keeps a failed lookup from
    // throwing.
    if (target.empty() || fs::is_directory(fs::symlink_status(fs::path(target), ec))) {
        m_error = target + ": " + CFileException(CFileException::badPath, -1, target).what();
        return false;
    }
    m_file = std::make_unique<ReplacingFile>();
    CFileException error;
    if (!m_file->Create(target, CFile::shareExclusive, &error)) {
        m_file.reset();
        m_error = ErrorText(error, target);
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
    // Shifting fixes the order as low byte first on any host: 258 is written as 2, 1, 0, 0.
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
    // Low half first, so the eight bytes together are little-endian too.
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
    // The first reason stays; a later failure does not overwrite it.
    if (m_error.empty()) m_error = ErrorText(e, m_target);
    m_buffer.clear();
}

bool ExportFile::Commit() {
    if (!m_file) {
        // After a failed Open the reason is already set and is kept.
        if (m_error.empty()) m_error = m_target + ": not open";
        return false;
    }
    Flush();
    if (!Failed()) {
        try {
            m_file->Flush();
            m_file->Commit();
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
        m_file->Discard();
        m_file.reset();
    }
}

}  // namespace ShowSpace
