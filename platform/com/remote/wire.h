#pragma once
// The byte form of automation calls between processes.
//
// After the connection is made each side sends a fixed 16-byte greeting
// (the magic "CLVRCOM\0", the protocol version and the sender's process
// id, little-endian) and reads the peer's; a wrong magic or another version
// ends the connection before any message is read. Then every message is a
// 4-byte little-endian body length and the body: the message kind (1 byte),
// the call id (4 bytes, 0 for a one-way message) and the call chain (8
// bytes: the logical thread of calls a nested call belongs to), then what
// the kind carries. Every number is little-endian; a GUID is its 16-byte
// form; a string is a 4-byte byte count (0xFFFFFFFF for a null string) and
// that many bytes of UTF-16LE, embedded zeros and an odd count kept.
//
// Everything read from a peer is read through WireReader: each read says
// how many bytes it needs and fails cleanly, with a reason, when they are
// not there. Lengths and counts are checked against the bytes that remain
// before anything is allocated for them, and against the caps below.

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/com/bstr.h"
#include "platform/com/guid.h"

namespace Remote {

inline constexpr std::uint16_t kProtocolVersion = 1;
inline constexpr std::size_t kGreetingBytes = 16;
// The longest message body: a larger length is refused from the length
// alone, before any buffer is made for it.
inline constexpr std::uint32_t kMaxMessageBytes = 64u << 20;
// How deep values may nest (a VARIANT inside an array inside a VARIANT
// ...): deeper input is refused rather than recursed into.
inline constexpr unsigned kMaxNesting = 16;
// The most dimensions an array may have on the wire.
inline constexpr unsigned kMaxArrayDims = 32;
// The most arguments of one call and names of one name lookup.
inline constexpr std::uint32_t kMaxCallArgs = 1024;
inline constexpr std::uint32_t kMaxNames = 256;
// The most references one release message may carry.
inline constexpr std::uint32_t kMaxReleases = 65536;

enum class MessageKind : std::uint8_t {
    kCreateInstance = 1,   // clsid, iid -> object
    kGetActiveObject = 2,  // clsid -> object
    kQueryInterface = 3,   // handle, iid -> object
    kGetIDsOfNames = 4,    // handle, lcid, names -> DISPIDs
    kInvoke = 5,           // handle, DISPID, lcid, flags, arguments -> result, [out] values
    kRelease = 6,          // one-way: (handle, references) pairs
    kEnumNext = 7,         // handle, count -> values
    kEnumReset = 8,        // handle
    kEnumSkip = 9,         // handle, count
    kEnumClone = 10,       // handle -> object
    kReply = 11,           // the answer of call id: HRESULT then what the request asks
    kTypeInfo = 12,        // handle -> interface IID, library id and version
};

// The kinds a peer may send (kReply included); anything else ends the
// connection.
bool IsKnownMessageKind(std::uint8_t kind);

// The fixed part of every message body.
struct MessageHeader {
    MessageKind kind = MessageKind::kReply;
    std::uint32_t callId = 0;
    std::uint64_t chain = 0;
};
inline constexpr std::size_t kMessageHeaderBytes = 13;

// Builds one message body (or any byte form) little-endian.
class WireWriter {
  public:
    // Most messages (a call's name, a few arguments, a reply's value) fit in
    // the first room, taken once instead of grown a value at a time.
    WireWriter() { m_bytes.reserve(256); }

    void U8(std::uint8_t value) { m_bytes.push_back(value); }
    void U16(std::uint16_t value);
    void U32(std::uint32_t value);
    void U64(std::uint64_t value);
    void I16(std::int16_t value) { U16(static_cast<std::uint16_t>(value)); }
    void I32(std::int32_t value) { U32(static_cast<std::uint32_t>(value)); }
    void I64(std::int64_t value) { U64(static_cast<std::uint64_t>(value)); }
    void Bytes(const void* data, std::size_t size);
    void Guid(const GUID& guid);
    // A BSTR: null stays null, embedded zeros and an odd byte count kept.
    void String(BSTR text);
    // A UTF-8 text as a string.
    void Text(std::string_view utf8);
    void Header(const MessageHeader& header);

    std::size_t Size() const noexcept { return m_bytes.size(); }
    const std::vector<std::uint8_t>& Data() const noexcept { return m_bytes; }
    std::vector<std::uint8_t>& Data() noexcept { return m_bytes; }

  private:
    std::vector<std::uint8_t> m_bytes;
};

// Reads a byte form a peer sent. After the first failed read every further
// read fails too and Error() says where and why; the out value of a failed
// read is left untouched.
class WireReader {
  public:
    WireReader(const std::uint8_t* data, std::size_t size) noexcept : m_data(data), m_size(size) {}

    bool U8(std::uint8_t* out);
    bool U16(std::uint16_t* out);
    bool U32(std::uint32_t* out);
    bool U64(std::uint64_t* out);
    bool I16(std::int16_t* out);
    bool I32(std::int32_t* out);
    bool I64(std::int64_t* out);
    bool Bytes(void* out, std::size_t size);
    bool Guid(GUID* out);
    // A string into *out (a new BSTR the caller owns; null for a null
    // string). Fails for a count beyond what remains or when memory is short.
    bool String(BSTR* out);
    bool Text(std::string* utf8);
    bool Header(MessageHeader* header);

    // Records a failure (the first one wins) and answers false.
    bool Fail(std::string why);
    bool Failed() const noexcept { return !m_error.empty(); }
    const std::string& Error() const noexcept { return m_error; }
    std::size_t Remaining() const noexcept { return m_size - m_pos; }
    std::size_t Position() const noexcept { return m_pos; }
    // Whether `count` items of at least `each` bytes can still follow.
    bool CanHold(std::uint64_t count, std::uint64_t each) const noexcept;

  private:
    bool Need(std::size_t size, const char* what);

    const std::uint8_t* m_data;
    std::size_t m_size;
    std::size_t m_pos = 0;
    std::string m_error;
};

// ---- The greeting and framed messages over a connected socket ----

// The greeting this process sends.
void MakeGreeting(std::uint8_t out[kGreetingBytes]);
// Checks a peer's greeting; false with the reason (a wrong magic or
// version). *peerPid (may be null) receives the process id it gives.
bool CheckGreeting(const std::uint8_t in[kGreetingBytes], std::uint32_t* peerPid, std::string* why);

// Writes a whole message (its length, then `body`) to `fd`; false when the
// connection fails. Safe against SIGPIPE.
bool SendFrame(int fd, const std::vector<std::uint8_t>& body);
// Writes `count` whole messages in order with as few system calls as the
// socket allows (one when its buffer has room): the peer reads them
// together. False when the connection fails.
bool SendFrames(int fd, const std::vector<std::uint8_t>* const* bodies, std::size_t count);
// The same, for a sender that must not block while it holds something the
// peer may be waiting for: when the socket cannot take all of the messages
// at once, `beforeWaiting` runs (once) before the rest is written as above.
// Nothing runs when the first write takes them all.
bool SendFrames(int fd, const std::vector<std::uint8_t>* const* bodies, std::size_t count,
                const std::function<void()>& beforeWaiting);

// Reads exactly `size` bytes; false at the end of the connection or on an
// error. Blocks until they come.
bool ReadExactly(int fd, void* data, std::size_t size);

// Reads one message body. False at the end of the connection or on a
// failure, with the reason in `why` (empty for a clean end): a length above
// kMaxMessageBytes or below the header is refused from the length alone.
// With `messageMs` > 0 the whole message (its length and body) must come
// within that many milliseconds of its first byte, however steadily it
// trickles; the wait for the first byte has no limit.
bool ReadFrame(int fd, std::vector<std::uint8_t>* body, std::string* why, int messageMs = 0);

// The user of the process at the other end of a Unix-domain socket
// (SO_PEERCRED); false when it cannot be read.
bool PeerUser(int fd, uid_t* uid, pid_t* pid = nullptr);

}  // namespace Remote
