/*
 * Moves typed values between memory and a CFile through one buffer, in a direction fixed at
 * construction. Numbers, flags, counts and text prefixes pass through WriteLE or ReadLE, which
 * convert them to and from little-endian bytes and use Write or EnsureRead for the transfer. Those
 * work on the buffer and reach the file through WriteBuffer and FillBuffer or, for large blocks,
 * directly. Both directions share m_cur, while m_end stays 0 in a storing archive. Stored bytes
 * may wait in the buffer, so Flush, Close or the destructor has to run before the file is
 * complete.
 */
#include "platform/archive.h"

#include <algorithm>
#include <cassert>
#include <cstring>

#include "platform/byte_order.h"
#include "platform/exceptions.h"
#include "platform/file.h"
#include "platform/text_encoding.h"

namespace {

// Texts are read in pieces of this size, so that memory grows with what the
// file really holds rather than with a length it claims.
constexpr std::uint64_t kTextChunk = 64 * 1024;

}  // namespace

// The maximum is taken while the size is still an int, so a zero or negative request becomes 16
// instead of a huge size_t.
CArchive::CArchive(CFile* file, unsigned mode, int bufferSize)
    : m_file(file),
      m_loading((mode & load) != 0),
      m_buffer(static_cast<std::size_t>(std::max(bufferSize, 16))) {
    assert(file && "CArchive needs a file");
}

CArchive::~CArchive() {
    if (!m_file) return;
    try {
        Flush();
    } catch (...) {
        // A destructor must not throw; Close() reports the same failure.
    }
    m_file = nullptr;
}

std::string CArchive::FilePath() const { return m_file ? m_file->GetFilePath() : std::string(); }

void CArchive::ThrowEndOfFile() const {
    throw CArchiveException(CArchiveException::endOfFile, FilePath());
}

void CArchive::CheckLoading() const {
    assert(m_file && "CArchive used after Close");
    if (!m_file) throw CArchiveException(CArchiveException::genericException);
    if (!m_loading) throw CArchiveException(CArchiveException::writeOnly, FilePath());
}

void CArchive::CheckStoring() const {
    assert(m_file && "CArchive used after Close");
    if (!m_file) throw CArchiveException(CArchiveException::genericException);
    if (m_loading) throw CArchiveException(CArchiveException::readOnly, FilePath());
}

void CArchive::WriteBuffer() {
    if (m_cur == 0) return;
    const std::size_t pending = m_cur;
    // Cleared before the file is called, so a Write that throws leaves nothing pending and a later
    // Flush, such as the destructor's, does not send the same bytes again.
    m_cur = 0;
    m_file->Write(m_buffer.data(), static_cast<unsigned>(pending));
}

void CArchive::FillBuffer() {
    // Both ends are zeroed first, so a file read that throws leaves an empty window. An m_end
    // still at 0 afterwards tells Read that the file has ended.
    m_cur = 0;
    m_end = 0;
    m_end = m_file->Read(m_buffer.data(), static_cast<unsigned>(m_buffer.size()));
}

void CArchive::Flush() {
    if (!m_file) return;
    if (m_loading) {
        const std::size_t unread = m_end - m_cur;
        m_cur = 0;
        m_end = 0;
        // The file stands at the end of the read-ahead. With 4096 bytes buffered and 100 handed
        // out, it moves back 3996. The cast comes before the minus sign because negating an
        // unsigned size would wrap.
        if (unread > 0) m_file->Seek(-static_cast<std::int64_t>(unread), CFile::current);
    } else {
        WriteBuffer();
    }
}

void CArchive::Close() {
    if (!m_file) return;
    // Its destructor clears m_file even when Flush throws, so a failed Close still detaches and
    // the archive's destructor does not flush again.
    struct Detach {
        CFile*& file;
        ~Detach() { file = nullptr; }
    } detach{m_file};
    Flush();
}

void CArchive::Abort() {
    m_file = nullptr;
    m_cur = 0;
    m_end = 0;
}

// Drains the buffer before touching the file, which keeps the bytes in order. Asking for 5000
// bytes with 96 left in a 4096-byte buffer copies the 96, then reads the other 4904 straight into
// the caller's memory.
unsigned CArchive::Read(void* buffer, unsigned count) {
    CheckLoading();
    auto* out = static_cast<std::uint8_t*>(buffer);
    unsigned done = 0;
    while (done < count) {
        if (m_cur == m_end) {
            const unsigned left = count - done;
            // Large blocks bypass the buffer.
            if (left >= m_buffer.size()) return done + m_file->Read(out + done, left);
            FillBuffer();
            if (m_end == 0) break;
        }
        const auto n = static_cast<unsigned>(std::min<std::size_t>(m_end - m_cur, count - done));
        std::memcpy(out + done, m_buffer.data() + m_cur, n);
        m_cur += n;
        done += n;
    }
    return done;
}

void CArchive::EnsureRead(void* buffer, unsigned count) {
    // By the time this throws, the bytes that were found have been consumed and copied; the
    // position is not restored.
    if (Read(buffer, count) != count) ThrowEndOfFile();
}

void CArchive::Write(const void* buffer, unsigned count) {
    CheckStoring();
    const auto* in = static_cast<const std::uint8_t*>(buffer);
    if (count <= m_buffer.size() - m_cur) {
        std::memcpy(m_buffer.data() + m_cur, in, count);
        m_cur += count;
        return;
    }
    // Pending bytes go out first, or a large block written directly would land ahead of them. With
    // 4000 of 4096 bytes filled, a 200-byte block does not fit: the 4000 are written and the 200
    // start the buffer afresh.
    WriteBuffer();
    if (count >= m_buffer.size()) {
        m_file->Write(in, count);
    } else {
        std::memcpy(m_buffer.data(), in, count);
        m_cur = count;
    }
}

std::uint64_t CArchive::BytesRemaining() {
    CheckLoading();
    const std::uint64_t length = m_file->GetLength();
    const std::uint64_t position = m_file->GetPosition();
    // The file position is already past the read-ahead, so that part is added back. A position
    // beyond the end counts as nothing left, where unsigned subtraction would wrap.
    return (m_end - m_cur) + (length > position ? length - position : 0);
}

// At most 8 bytes fit in raw. Negative integers arrive sign-extended and survive the cut to their
// low bytes: an int16_t of -2 is stored as FE FF and reads back as -2.
void CArchive::WriteLE(std::uint64_t value, unsigned bytes) {
    std::uint8_t raw[8];
    StoreLittleEndian(raw, value, bytes);
    Write(raw, bytes);
}

std::uint64_t CArchive::ReadLE(unsigned bytes) {
    std::uint8_t raw[8];
    EnsureRead(raw, bytes);
    return LoadLittleEndian(raw, bytes);
}

CArchive& CArchive::operator<<(float value) {
    std::uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    WriteLE(bits, 4);
    return *this;
}

CArchive& CArchive::operator<<(double value) {
    std::uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    WriteLE(bits, 8);
    return *this;
}

CArchive& CArchive::operator>>(float& value) {
    const auto bits = static_cast<std::uint32_t>(ReadLE(4));
    std::memcpy(&value, &bits, sizeof value);
    return *this;
}

CArchive& CArchive::operator>>(double& value) {
    const std::uint64_t bits = ReadLE(8);
    std::memcpy(&value, &bits, sizeof value);
    return *this;
}

void CArchive::WriteBool32(bool value) { WriteLE(value ? 1 : 0, 4); }

bool CArchive::ReadBool32() { return ReadLE(4) != 0; }

void CArchive::WriteBool8(bool value) { WriteLE(value ? 1 : 0, 1); }

bool CArchive::ReadBool8() { return ReadLE(1) != 0; }

void CArchive::WriteString(std::string_view text) {
    const std::uint64_t length = text.size();
    if (length > 0xFFFFFFFFu) {
        // The mode is checked before the size is reported, so a loading or closed archive fails
        // for that reason first.
        CheckStoring();
        throw CArchiveException(
            CArchiveException::genericException, FilePath(),
            "text of " + std::to_string(length) + " bytes is too long to store");
    }
    // Each form stops short of the values that act as markers. Length 254 is stored as FE and 255
    // as FF FF 00; 65534 would look like the wide marker 0xFFFE, so it takes the long form FF FF
    // FF FE FF 00 00.
    if (length < 0xFF) {
        WriteLE(length, 1);
    } else if (length < 0xFFFE) {
        WriteLE(0xFF, 1);
        WriteLE(length, 2);
    } else {
        WriteLE(0xFF, 1);
        WriteLE(0xFFFF, 2);
        WriteLE(length, 4);
    }
    // Written in pieces, since Write takes a 32-bit count.
    std::size_t done = 0;
    while (done < text.size()) {
        const auto n = static_cast<unsigned>(std::min<std::size_t>(text.size() - done, kTextChunk));
        Write(text.data() + done, n);
        done += n;
    }
}

std::uint32_t CArchive::ReadStringLength(bool allowWide, bool& wide) {
    const auto first = static_cast<std::uint32_t>(ReadLE(1));
    if (first < 0xFF) return first;
    const auto word = static_cast<std::uint32_t>(ReadLE(2));
    // After the marker the prefix starts over from its first byte. The nested call passes false,
    // so a second 0xFFFE is an ordinary length of 65534 and the recursion ends after one level.
    if (word == 0xFFFE && allowWide) {
        wide = true;
        return ReadStringLength(false, wide);
    }
    if (word < 0xFFFF) return word;
    return static_cast<std::uint32_t>(ReadLE(4));
}

std::string CArchive::ReadString() {
    CheckLoading();
    bool wide = false;
    const std::uint32_t length = ReadStringLength(true, wide);
    // Widened before doubling, since 0x80000000 two-byte units would wrap to 0 in 32 bits.
    const std::uint64_t bytes = wide ? 2 * static_cast<std::uint64_t>(length) : length;
    // A length beyond what the file holds is a damaged or truncated file;
    // refuse it before allocating anything for it.
    if (bytes > m_end - m_cur && bytes > BytesRemaining()) ThrowEndOfFile();

    std::string raw;
    while (raw.size() < bytes) {
        const std::size_t before = raw.size();
        const auto n =
            static_cast<std::size_t>(std::min<std::uint64_t>(bytes - before, kTextChunk));
        raw.resize(before + n);
        EnsureRead(raw.data() + before, static_cast<unsigned>(n));
    }
    if (!wide) return Utf8FromCp1252OrUtf8(raw);

    std::u16string units(length, u'\0');
    for (std::uint32_t i = 0; i < length; ++i) {
        // Each byte goes through uint8_t because a signed char would spread its sign into the high
        // byte: E9 00 must give 0x00E9, not 0xFFE9.
        units[i] = static_cast<char16_t>(static_cast<std::uint8_t>(raw[2 * i]) |
                                         (static_cast<std::uint8_t>(raw[2 * i + 1]) << 8));
    }
    return Utf16ToUtf8(units);
}

void CArchive::WriteCount(std::uint64_t count) {
    if (count > 0xFFFFFFFFu) {
        CheckStoring();
        throw CArchiveException(CArchiveException::genericException, FilePath(),
                                "count " + std::to_string(count) + " is too large to store");
    }
    // The value 0xFFFF is the marker, so a count of 65535 already needs the long form, FF FF FF FF
    // 00 00.
    if (count < 0xFFFF) {
        WriteLE(count, 2);
    } else {
        WriteLE(0xFFFF, 2);
        WriteLE(count, 4);
    }
}

// Unlike in a text length, 0xFFFE is an ordinary count here. The result is not compared with
// BytesRemaining; that is left to the caller.
std::uint32_t CArchive::ReadCount() {
    const auto word = static_cast<std::uint32_t>(ReadLE(2));
    if (word < 0xFFFF) return word;
    return static_cast<std::uint32_t>(ReadLE(4));
}
