#include "model/sealed_topology.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>
#include <vector>

#include "platform/file.h"

namespace ModelSpace {

namespace {

// One lane of the digest: each 8-byte word multiplied in and mixed with a
// lane's own odd constant, so that a changed, moved or swapped word changes
// the result. Not a defence against a crafted collision: the stamp and the
// length must match as well, and whoever can write the file can give the
// program any bytes to check anyway.
struct Lane {
    std::uint64_t state;
    std::uint64_t multiplier;
    void Take(std::uint64_t word) {
        state ^= word;
        state *= multiplier;
        state ^= state >> 29;
    }
};

}  // namespace

bool SealedTopology::DigestOf(const CFile& file, Digest& digest) {
    const int fd = file.GetHandle();
    if (fd < 0) return false;
    struct stat info;
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) return false;
    Lane a{0x243F6A8885A308D3ull, 0x9E3779B97F4A7C15ull};
    Lane b{0x13198A2E03707344ull, 0xC2B2AE3D27D4EB4Full};
    // 256 KiB at a time: few calls, and a buffer that stays in the cache.
    std::vector<unsigned char> buffer(std::size_t{1} << 18);
    std::int64_t offset = 0;
    for (;;) {
        const ssize_t got = ::pread(fd, buffer.data(), buffer.size(), offset);
        if (got < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (got == 0) break;
        const auto count = static_cast<std::size_t>(got);
        std::size_t at = 0;
        for (; at + 8 <= count; at += 8) {
            std::uint64_t word;
            std::memcpy(&word, buffer.data() + at, 8);
            a.Take(word);
            b.Take(word ^ static_cast<std::uint64_t>(offset + static_cast<std::int64_t>(at)));
        }
        // A tail shorter than a word: the file's end (a short read before it
        // gives another digest, which costs only a fresh check).
        if (at < count) {
            std::uint64_t word = 0;
            std::memcpy(&word, buffer.data() + at, count - at);
            a.Take(word);
            b.Take(word ^ static_cast<std::uint64_t>(offset + static_cast<std::int64_t>(at)));
        }
        offset += got;
    }
    if (offset != static_cast<std::int64_t>(info.st_size)) return false;
    a.Take(static_cast<std::uint64_t>(offset));
    b.Take(static_cast<std::uint64_t>(offset));
    digest.lane[0] = a.state;
    digest.lane[1] = b.state;
    digest.size = offset;
    return true;
}

std::shared_ptr<const SealedTopology> SealedTopology::Seal(
    std::shared_ptr<const ModelTopology> topology, const CFile& file) {
    if (topology == nullptr || !topology->ReadFrom(file)) return nullptr;
    Digest digest;
    if (!DigestOf(file, digest) || !topology->ReadFrom(file)) return nullptr;
    return std::shared_ptr<const SealedTopology>(new SealedTopology(std::move(topology), digest));
}

std::shared_ptr<const ModelTopology> SealedTopology::For(const CFile& file) const {
    if (!m_topology->ReadFrom(file)) return nullptr;
    Digest now;
    if (!DigestOf(file, now) || !(now == m_digest)) return nullptr;
    return m_topology;
}

}  // namespace ModelSpace
