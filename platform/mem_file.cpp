/*
 * Keeps a file's contents in one block of memory reached through m_data, whether that block is the
 * object's own vector or a caller's buffer. Write and SetLength call GrowTo before they touch a
 * byte, and GrowTo may move the block, so pointers from GetData go stale there. Length, position
 * and block size are separate: the position may lie past the length, but the length never exceeds
 * the block size.
 */
#include "platform/mem_file.h"

#include <cerrno>
#include <cstring>
#include <limits>
#include <new>
#include <stdexcept>

#include "platform/exceptions.h"

CMemFile::CMemFile(unsigned growBytes) : m_growBytes(growBytes) {}

CMemFile::CMemFile(std::uint8_t* buffer, std::size_t bufferSize, unsigned growBytes)
    : m_growBytes(growBytes) {
    Attach(buffer, bufferSize, growBytes);
}

bool CMemFile::Open(const std::string& path, unsigned, CFileException* error) {
    if (error) *error = CFileException(CFileException::genericException, -1, path);
    return false;
}

void CMemFile::GrowTo(std::uint64_t needed) {
    if (needed <= m_bufferSize) return;
    // A fixed attached buffer is refused before anything changes, so a failed Write leaves
    // contents and position as they were.
    if (m_attached && m_growBytes == 0) throw CMemoryException();
    // Own storage can have a step of 0, for instance after a fixed buffer was let go, and the
    // rounding below divides by it.
    const std::uint64_t step = m_growBytes == 0 ? 4096 : m_growBytes;
    const std::uint64_t limit = std::numeric_limits<std::size_t>::max() / 2;
    // Compared by subtraction so that adding the step cannot wrap. With a step of 4096, a need of
    // 5000 becomes (5000 + 4095) / 4096 * 4096 = 8192.
    if (needed > limit - step) throw CMemoryException();
    const auto rounded = static_cast<std::size_t>((needed + step - 1) / step * step);
    try {
        if (m_attached) {
            std::vector<std::uint8_t> own(rounded);
            std::memcpy(own.data(), m_data, static_cast<std::size_t>(m_length));
            m_own = std::move(own);
            m_attached = false;
        } else {
            m_own.resize(rounded);
        }
    } catch (const std::bad_alloc&) {
        throw CMemoryException();
    } catch (const std::length_error&) {
        throw CMemoryException();
    }
    m_data = m_own.data();
    m_bufferSize = m_own.size();
}

unsigned CMemFile::Read(void* buffer, unsigned count) {
    // The position can be past the end after a seek or a shortening; stopping here keeps the
    // subtraction below from wrapping.
    if (m_position >= m_length || count == 0) return 0;
    const std::uint64_t available = m_length - m_position;
    const unsigned n = available < count ? static_cast<unsigned>(available) : count;
    std::memcpy(buffer, m_data + m_position, n);
    m_position += n;
    return n;
}

void CMemFile::Write(const void* buffer, unsigned count) {
    if (count == 0) return;
    const std::uint64_t end = m_position + count;
    GrowTo(end);
    // Bytes between the old end and a position beyond it read as zeros.
    if (m_position > m_length) {
        std::memset(m_data + m_length, 0, static_cast<std::size_t>(m_position - m_length));
    }
    std::memcpy(m_data + m_position, buffer, count);
    m_position = end;
    if (end > m_length) m_length = end;
}

std::uint64_t CMemFile::Seek(std::int64_t offset, SeekPosition from) {
    std::int64_t base = 0;
    if (from == current) base = static_cast<std::int64_t>(m_position);
    if (from == end) base = static_cast<std::int64_t>(m_length);
    // Positions are kept within the signed 64-bit range, so the sum below
    // can only overflow for offsets no caller can mean.
    if ((offset > 0 && base > std::numeric_limits<std::int64_t>::max() - offset) ||
        base + offset < 0) {
        throw CFileException(CFileException::badSeek, EINVAL, m_strFileName);
    }
    m_position = static_cast<std::uint64_t>(base + offset);
    return m_position;
}

void CMemFile::SetLength(std::uint64_t newLength) {
    GrowTo(newLength);
    if (newLength > m_length) {
        // Shortening leaves the old bytes in the block, so they are cleared when the length passes
        // over them again.
        std::memset(m_data + m_length, 0, static_cast<std::size_t>(newLength - m_length));
    }
    m_length = newLength;
}

// The growth step survives, so the file can be written again after Close.
void CMemFile::Reset() {
    m_own.clear();
    m_own.shrink_to_fit();
    m_data = nullptr;
    m_bufferSize = 0;
    m_length = 0;
    m_position = 0;
    m_attached = false;
}

void CMemFile::Close() { Reset(); }

void CMemFile::Abort() { Reset(); }

void CMemFile::Attach(std::uint8_t* buffer, std::size_t bufferSize, unsigned growBytes) {
    Reset();
    m_growBytes = growBytes;
    m_data = buffer;
    m_bufferSize = buffer ? bufferSize : 0;
    m_attached = true;
    m_length = growBytes == 0 ? m_bufferSize : 0;
}

void CMemFile::Attach(std::vector<std::uint8_t> data, unsigned growBytes) {
    Reset();
    m_growBytes = growBytes;
    m_length = data.size();
    m_own = std::move(data);
    m_data = m_own.data();
    m_bufferSize = m_own.size();
}

std::vector<std::uint8_t> CMemFile::Detach() {
    std::vector<std::uint8_t> contents;
    if (m_attached) {
        // A caller's buffer is copied; own storage is moved out and cut from its rounded size to
        // the length.
        contents.assign(m_data, m_data + m_length);
    } else {
        contents = std::move(m_own);
        contents.resize(static_cast<std::size_t>(m_length));
    }
    Reset();
    return contents;
}
