/*
 * Builds and parses the bytes of messages and moves them over a stream socket. WireWriter appends
 * fields in a fixed little-endian form and WireReader takes them back in the same order; a reader
 * that has failed stays failed, so a caller may chain reads and look at the result once.
 * SendFrames puts a 4-byte length before each body and ReadFrame checks that length before making
 * room for the body. The greeting has a fixed size and no length prefix, so it is built and
 * checked apart from the frames. Nothing here locks the socket: frames stay whole only with one
 * sender and one reader at a time.
 */
#include "platform/com/remote/wire.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstring>

namespace Remote {

namespace {

constexpr std::uint8_t kWireMagic[8] = {'C', 'L', 'V', 'R', 'C', 'O', 'M', 0};
// Written in place of a byte count to keep a null BSTR distinct from an empty one, whose count is
// 0.
constexpr std::uint32_t kWireNullString = 0xFFFFFFFFu;

}  // namespace

bool IsKnownMessageKind(std::uint8_t kind) {
    // A range test, so it relies on the kinds being numbered without gaps from kCreateInstance to
    // kTypeInfo. A kind added after kTypeInfo is refused until this bound moves.
    return kind >= static_cast<std::uint8_t>(MessageKind::kCreateInstance) &&
           kind <= static_cast<std::uint8_t>(MessageKind::kTypeInfo);
}

// ---- WireWriter ----

void WireWriter::U16(std::uint16_t value) {
    // Shifting gives the same order on any host: 0x1234 goes out as 34 12.
    m_bytes.push_back(static_cast<std::uint8_t>(value));
    m_bytes.push_back(static_cast<std::uint8_t>(value >> 8));
}

void WireWriter::U32(std::uint32_t value) {
    for (int i = 0; i < 4; ++i) m_bytes.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

void WireWriter::U64(std::uint64_t value) {
    for (int i = 0; i < 8; ++i) m_bytes.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

void WireWriter::Bytes(const void* data, std::size_t size) {
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    m_bytes.insert(m_bytes.end(), bytes, bytes + size);
}

void WireWriter::Guid(const GUID& guid) {
    std::uint8_t bytes[kGuidByteSize];
    GuidToBytes(guid, bytes);
    Bytes(bytes, sizeof bytes);
}

// The length counts bytes, not characters, because a BSTR may hold an odd number of them. Two
// characters "ab" give 04 00 00 00 61 00 62 00.
void WireWriter::String(BSTR text) {
    if (text == nullptr) {
        U32(kWireNullString);
        return;
    }
    const unsigned int byteCount = SysStringByteLen(text);
    U32(byteCount);
    // Whole characters little-endian, then the odd byte as it is stored.
    const std::u16string_view chars = BstrView(text);
    for (char16_t c : chars) U16(static_cast<std::uint16_t>(c));
    // In a 5-byte string the loop has written bytes 0 to 3 as two characters, and byte 4 follows
    // unchanged.
    if (byteCount % 2 != 0)
        m_bytes.push_back(reinterpret_cast<const std::uint8_t*>(text)[byteCount - 1]);
}

// UTF-8 itself does not travel: the text takes the BSTR form, so the reader may use either Text or
// String on it.
void WireWriter::Text(std::string_view utf8) {
    BStr text(utf8);
    String(text.Get());
}

// 13 bytes: the kind, the 4-byte call id and the 8-byte chain, in the order WireReader::Header
// expects.
void WireWriter::Header(const MessageHeader& header) {
    U8(static_cast<std::uint8_t>(header.kind));
    U32(header.callId);
    U64(header.chain);
}

// ---- WireReader ----

bool WireReader::Fail(std::string why) {
    // The first reason is kept, since later failures merely follow from it. An empty reason is
    // replaced because an empty m_error stands for no failure. The false result lets callers write
    // "return Fail(...)".
    if (m_error.empty()) {
        m_error = std::move(why);
        if (m_error.empty()) m_error = "malformed message";
    }
    return false;
}

bool WireReader::Need(std::size_t size, const char* what) {
    if (Failed()) return false;
    // Compared with what remains, not by adding to m_pos, so a huge size cannot wrap around and
    // pass. The position does not move here; each read advances it after taking its bytes.
    if (size > Remaining())
        return Fail(std::string(what) + " needs " + std::to_string(size) + " bytes at offset " +
                    std::to_string(m_pos) + ", " + std::to_string(Remaining()) + " remain");
    return true;
}

// Dividing avoids the overflow that count * each could have. With 100 bytes left and 8 per
// element, 12 elements pass and 13 do not. A size of 0 sets no limit. A false result records no
// error, so the caller must call Fail itself.
bool WireReader::CanHold(std::uint64_t count, std::uint64_t each) const noexcept {
    if (each == 0) return true;
    return count <= Remaining() / each;
}

bool WireReader::U8(std::uint8_t* out) {
    if (!Need(1, "a byte")) return false;
    *out = m_data[m_pos++];
    return true;
}

bool WireReader::U16(std::uint16_t* out) {
    if (!Need(2, "a 16-bit number")) return false;
    *out = static_cast<std::uint16_t>(m_data[m_pos] | (m_data[m_pos + 1] << 8));
    m_pos += 2;
    return true;
}

bool WireReader::U32(std::uint32_t* out) {
    if (!Need(4, "a 32-bit number")) return false;
    std::uint32_t value = 0;
    // Starts at the highest byte, so 78 56 34 12 builds up to 0x12345678.
    for (int i = 3; i >= 0; --i) value = (value << 8) | m_data[m_pos + i];
    m_pos += 4;
    *out = value;
    return true;
}

bool WireReader::U64(std::uint64_t* out) {
    if (!Need(8, "a 64-bit number")) return false;
    std::uint64_t value = 0;
    for (int i = 7; i >= 0; --i) value = (value << 8) | m_data[m_pos + i];
    m_pos += 8;
    *out = value;
    return true;
}

bool WireReader::I16(std::int16_t* out) {
    std::uint16_t value;
    if (!U16(&value)) return false;
    *out = static_cast<std::int16_t>(value);
    return true;
}

bool WireReader::I32(std::int32_t* out) {
    std::uint32_t value;
    if (!U32(&value)) return false;
    *out = static_cast<std::int32_t>(value);
    return true;
}

bool WireReader::I64(std::int64_t* out) {
    std::uint64_t value;
    if (!U64(&value)) return false;
    *out = static_cast<std::int64_t>(value);
    return true;
}

bool WireReader::Bytes(void* out, std::size_t size) {
    if (!Need(size, "a block")) return false;
    // An empty block skips memcpy, which must not be given a null pointer even for 0 bytes.
    if (size != 0) std::memcpy(out, m_data + m_pos, size);
    m_pos += size;
    return true;
}

bool WireReader::Guid(GUID* out) {
    if (!Need(kGuidByteSize, "a GUID")) return false;
    *out = GuidFromBytes(m_data + m_pos);
    m_pos += kGuidByteSize;
    return true;
}

// On success the caller owns the new string and must free it; on failure *out is not touched.
bool WireReader::String(BSTR* out) {
    std::uint32_t byteCount;
    if (!U32(&byteCount)) return false;
    // Must come before the size limit, since the null marker read as a length would be an enormous
    // string.
    if (byteCount == kWireNullString) {
        *out = nullptr;
        return true;
    }
    if (byteCount > kBstrMaxBytes)
        return Fail("a string of " + std::to_string(byteCount) + " bytes");
    // Checked before allocating, so a short message that claims a long string costs no memory.
    if (!Need(byteCount, "a string")) return false;
    BSTR text = SysAllocStringByteLen(nullptr, byteCount);
    if (text == nullptr)
        return Fail("no memory for a string of " + std::to_string(byteCount) + " bytes");
    auto* bytes = reinterpret_cast<std::uint8_t*>(text);
    const std::uint8_t* from = m_data + m_pos;
    // For 5 bytes this handles offsets 0 and 2 and leaves the last byte to the line after the
    // loop. For 0 bytes it does nothing, and the result is an allocated empty string, not null.
    for (std::uint32_t i = 0; i + 1 < byteCount; i += 2) {
        const auto c = static_cast<char16_t>(from[i] | (from[i + 1] << 8));
        std::memcpy(bytes + i, &c, sizeof c);
    }
    if (byteCount % 2 != 0) bytes[byteCount - 1] = from[byteCount - 1];
    m_pos += byteCount;
    *out = text;
    return true;
}

bool WireReader::Text(std::string* utf8) {
    BSTR text;
    if (!String(&text)) return false;
    *utf8 = Utf8FromBstr(text);
    // The BSTR is only a stepping stone; the caller receives its own UTF-8 copy.
    SysFreeString(text);
    return true;
}

bool WireReader::Header(MessageHeader* header) {
    std::uint8_t kind;
    MessageHeader read;
    // All fields are read before the kind is judged, so a header cut short is reported as short
    // and not as an unknown kind. *header changes only on success.
    if (!U8(&kind) || !U32(&read.callId) || !U64(&read.chain)) return false;
    if (!IsKnownMessageKind(kind)) return Fail("unknown message kind " + std::to_string(kind));
    read.kind = static_cast<MessageKind>(kind);
    *header = read;
    return true;
}

// ---- Greeting and frames ----

void MakeGreeting(std::uint8_t out[kGreetingBytes]) {
    // 8 + 2 + 2 + 4 = 16 bytes. The copy below takes kGreetingBytes from the writer, so a change
    // of fields needs that constant and CheckGreeting changed with it.
    WireWriter writer;
    writer.Bytes(kWireMagic, sizeof kWireMagic);
    writer.U16(kProtocolVersion);
    writer.U16(0);
    writer.U32(static_cast<std::uint32_t>(getpid()));
    std::memcpy(out, writer.Data().data(), kGreetingBytes);
}

bool CheckGreeting(const std::uint8_t in[kGreetingBytes], std::uint32_t* peerPid,
                   std::string* why) {
    WireReader reader(in, kGreetingBytes);
    std::uint8_t magic[sizeof kWireMagic];
    std::uint16_t version = 0, reserved = 0;
    std::uint32_t pid = 0;
    reader.Bytes(magic, sizeof magic);
    reader.U16(&version);
    // Read just to step over it to the process id; its value is not examined.
    reader.U16(&reserved);
    reader.U32(&pid);
    // Tested before the version, so that a peer using some other protocol is not described as
    // having a wrong version.
    if (std::memcmp(magic, kWireMagic, sizeof magic) != 0) {
        if (why) *why = "the peer does not speak the automation protocol";
        return false;
    }
    if (version != kProtocolVersion) {
        if (why)
            *why = "the peer speaks protocol version " + std::to_string(version) + ", not " +
                   std::to_string(kProtocolVersion);
        return false;
    }
    // This number is the peer's own statement; PeerUser obtains one from the kernel.
    if (peerPid) *peerPid = pid;
    return true;
}

bool SendFrame(int fd, const std::vector<std::uint8_t>& body) {
    const std::vector<std::uint8_t>* one = &body;
    return SendFrames(fd, &one, 1);
}

namespace {

// `beforeWaiting`, when it holds a function, is run and emptied at the
// first write that cannot take everything; until then writes do not wait.
bool SendFramesOrWait(int fd, const std::vector<std::uint8_t>* const* bodies, std::size_t count,
                      std::function<void()>* beforeWaiting) {
    // The function is moved out and the slot emptied before it runs, so it runs at most once, and
    // later sends, also those of following batches, see an empty slot and are allowed to wait. The
    // explicit null is needed because a moved-from std::function has an unspecified state.
    const auto stopAvoidingWaits = [&] {
        std::function<void()> run = std::move(*beforeWaiting);
        *beforeWaiting = nullptr;
        run();
    };
    // Each message is its length and its body; all leave in one call where
    // the socket takes them, without copying a body.
    constexpr std::size_t kMaxFrames = 8;
    // 20 messages go as batches of 8, 8 and 4. Each batch checks its own sizes, so a failure in a
    // later one leaves the earlier messages already sent.
    while (count > kMaxFrames) {
        if (!SendFramesOrWait(fd, bodies, kMaxFrames, beforeWaiting)) return false;
        bodies += kMaxFrames;
        count -= kMaxFrames;
    }
    std::uint8_t prefixes[kMaxFrames][4];
    iovec all[2 * kMaxFrames];
    std::size_t total = 0;
    for (std::size_t f = 0; f < count; ++f) {
        const std::vector<std::uint8_t>& body = *bodies[f];
        // Tested for the whole batch before its first byte leaves, and before the size is narrowed
        // to 32 bits.
        if (body.size() > kMaxMessageBytes) return false;
        const auto length = static_cast<std::uint32_t>(body.size());
        for (int i = 0; i < 4; ++i) prefixes[f][i] = static_cast<std::uint8_t>(length >> (8 * i));
        all[2 * f] = {prefixes[f], 4};
        all[2 * f + 1] = {const_cast<std::uint8_t*>(body.data()), body.size()};
        total += 4 + body.size();
    }
    std::size_t sent = 0;
    std::size_t first = 0;  // the first part not yet wholly sent
    while (sent < total) {
        // Skip the parts sent whole and start the next one where it stopped.
        std::size_t before = 0;
        // Worked out afresh from `sent` each time. Bodies of 10 and 6 bytes make parts of 4, 10, 4
        // and 6; after 9 bytes, `first` is 1, `before` is 4 and 5 bytes of the first body remain.
        // The "<=" also steps over a part that ended exactly there.
        for (first = 0; first < 2 * count && before + all[first].iov_len <= sent; ++first)
            before += all[first].iov_len;
        iovec parts[2 * kMaxFrames];
        std::size_t used = 0;
        // A copy is trimmed, not `all`, because the next round measures again from the original
        // lengths.
        for (std::size_t i = first; i < 2 * count; ++i) parts[used++] = all[i];
        const std::size_t into = sent - before;
        parts[0].iov_base = static_cast<std::uint8_t*>(parts[0].iov_base) + into;
        parts[0].iov_len -= into;
        msghdr message{};
        message.msg_iov = parts;
        message.msg_iovlen = used;
        const bool noWait = beforeWaiting != nullptr && *beforeWaiting;
        // MSG_NOSIGNAL turns a write to a closed peer into an error return instead of a SIGPIPE
        // that could end the process.
        const ssize_t n = ::sendmsg(fd, &message, MSG_NOSIGNAL | (noWait ? MSG_DONTWAIT : 0));
        if (n < 0) {
            if (errno == EINTR) continue;
            if (noWait && (errno == EAGAIN || errno == EWOULDBLOCK)) {
                stopAvoidingWaits();
                continue;
            }
            // Part of a frame may already have left, so after a false return the peer can no
            // longer tell where the next message would begin.
            return false;
        }
        sent += static_cast<std::size_t>(n);
        // A partial write means the socket is full, so the function runs now, before the next
        // send, which may block.
        if (noWait && sent < total) stopAvoidingWaits();
    }
    return true;
}

}  // namespace

bool SendFrames(int fd, const std::vector<std::uint8_t>* const* bodies, std::size_t count) {
    return SendFramesOrWait(fd, bodies, count, nullptr);
}

bool SendFrames(int fd, const std::vector<std::uint8_t>* const* bodies, std::size_t count,
                const std::function<void()>& beforeWaiting) {
    // A copy, because the send empties the function it is given and the caller's must stay intact.
    // An empty function behaves like the overload without one.
    std::function<void()> once = beforeWaiting;
    return SendFramesOrWait(fd, bodies, count, &once);
}

bool ReadExactly(int fd, void* data, std::size_t size) {
    auto* bytes = static_cast<std::uint8_t*>(data);
    std::size_t got = 0;
    while (got < size) {
        // A stream may deliver fewer bytes than asked for, hence the loop. A result of 0 means the
        // peer has closed its end, which is a failure here even if some bytes had come.
        const ssize_t n = ::recv(fd, bytes + got, size - got, 0);
        if (n == 0) return false;
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        got += static_cast<std::size_t>(n);
    }
    return true;
}

namespace {

// Reads exactly `size` bytes before `deadline`; false at the end of the
// connection, on an error, or (with *late set) when the deadline passed,
// also while bytes keep trickling in.
bool ReadBefore(int fd, std::uint8_t* bytes, std::size_t size,
                std::chrono::steady_clock::time_point deadline, bool* late) {
    std::size_t got = 0;
    while (got < size) {
        // Whole milliseconds, rounded down, so less than 1 ms left counts as late. The steady
        // clock keeps changes of the system time from moving the deadline.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                              deadline - std::chrono::steady_clock::now())
                              .count();
        if (left <= 0) {
            *late = true;
            return false;
        }
        pollfd wait{fd, POLLIN, 0};
        const int ready = ::poll(&wait, 1, static_cast<int>(std::min<long long>(left, INT_MAX)));
        if (ready < 0 && errno == EINTR) continue;
        if (ready < 0) return false;
        // A timeout goes round again, so that the test at the top is the one place where *late is
        // set.
        if (ready == 0) continue;
        // poll may report data that is then not there; without MSG_DONTWAIT the read could block
        // past the deadline.
        const ssize_t n = ::recv(fd, bytes + got, size - got, MSG_DONTWAIT);
        if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) continue;
        if (n <= 0) return false;
        got += static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

bool ReadFrame(int fd, std::vector<std::uint8_t>* body, std::string* why, int messageMs) {
    // An empty `why` with a false result means the connection ended or failed before the first
    // byte of a message. Every later failure fills it in.
    if (why) why->clear();
    std::uint8_t lengthBytes[4];
    // A connection may rest between messages as long as it likes; from the
    // first byte of a message on, the whole of it must come within the
    // limit.
    if (!ReadExactly(fd, lengthBytes, 1)) return false;
    const bool limited = messageMs > 0;
    // Taken once, after the first byte, and shared by the rest of the length and the body. With a
    // limit of 5000 ms, a length that takes 4000 leaves 1000 for the body.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(messageMs);
    bool late = false;
    const auto readRest = [&](std::uint8_t* bytes, std::size_t size) {
        return limited ? ReadBefore(fd, bytes, size, deadline, &late)
                       : ReadExactly(fd, bytes, size);
    };
    const auto lateWhy = [&] {
        return "a message not complete within " + std::to_string(messageMs) + " ms";
    };
    if (!readRest(lengthBytes + 1, sizeof lengthBytes - 1)) {
        if (why) *why = late ? lateWhy() : "a message cut short";
        return false;
    }
    // Each byte is widened to unsigned before shifting, since a high byte of 128 or more shifted
    // by 24 would not fit a signed int.
    const std::uint32_t length = static_cast<std::uint32_t>(lengthBytes[0]) |
                                 (static_cast<std::uint32_t>(lengthBytes[1]) << 8) |
                                 (static_cast<std::uint32_t>(lengthBytes[2]) << 16) |
                                 (static_cast<std::uint32_t>(lengthBytes[3]) << 24);
    // Refused before the buffer grows. The lower limit ensures there is room for a header. The
    // body stays unread, so the stream cannot be used for further frames.
    if (length > kMaxMessageBytes || length < kMessageHeaderBytes) {
        if (why) *why = "a message of " + std::to_string(length) + " bytes";
        return false;
    }
    body->resize(length);
    if (!readRest(body->data(), length)) {
        if (why) *why = late ? lateWhy() : "a message cut short";
        return false;
    }
    return true;
}

// The kernel recorded these credentials when the connection was made, so the peer's messages have
// no influence on them. `pid` may be null, `uid` may not, and neither is written on failure.
bool PeerUser(int fd, uid_t* uid, pid_t* pid) {
    ucred credentials{};
    socklen_t size = sizeof credentials;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0 ||
        size != sizeof credentials)
        return false;
    *uid = credentials.uid;
    if (pid) *pid = credentials.pid;
    return true;
}

}  // namespace Remote
