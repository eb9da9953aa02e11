#include "model/sealed_topology.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <utility>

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
    // Word k of the file goes into chain k % 4 of each lane, so that the
    // multiplications of neighbouring words do not wait for one another (a
    // single chain took a multiplication's latency per word, the most of a
    // results document's check of its model); the chains are folded into
    // the lane at the end.
    constexpr int kChains = 4;
    Lane a[kChains], b[kChains];
    for (int c = 0; c < kChains; ++c) {
        a[c] = Lane{0x243F6A8885A308D3ull + 0x3C6EF372FE94F82Bull * std::uint64_t(c),
                    0x9E3779B97F4A7C15ull};
        b[c] = Lane{0x13198A2E03707344ull + 0xA54FF53A5F1D36F1ull * std::uint64_t(c),
                    0xC2B2AE3D27D4EB4Full};
    }
    const auto take = [&](std::uint64_t word, std::uint64_t position) {
        const std::size_t c = (position >> 3) % kChains;
        a[c].Take(word);
        b[c].Take(word ^ position);
    };
    // 64 KiB at a time, not cleared: few calls, and a buffer that stays in
    // the cache.
    constexpr std::size_t kBufferBytes = std::size_t{1} << 16;
    const auto buffer = std::make_unique_for_overwrite<unsigned char[]>(kBufferBytes);
    std::int64_t offset = 0;
    for (;;) {
        const ssize_t got = ::pread(fd, buffer.get(), kBufferBytes, offset);
        if (got < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (got == 0) break;
        const auto count = static_cast<std::size_t>(got);
        const auto position = [&](std::size_t at) {
            return static_cast<std::uint64_t>(offset + static_cast<std::int64_t>(at));
        };
        const auto wordAt = [&](std::size_t at) {
            std::uint64_t word;
            std::memcpy(&word, buffer.get() + at, 8);
            return word;
        };
        std::size_t at = 0;
        // Up to a word of chain 0, then four words at a time.
        for (; at + 8 <= count && (position(at) >> 3) % kChains != 0; at += 8)
            take(wordAt(at), position(at));
        for (; at + 8 * kChains <= count; at += 8 * kChains) {
            const std::uint64_t p = position(at);
            const std::uint64_t w0 = wordAt(at), w1 = wordAt(at + 8), w2 = wordAt(at + 16),
                                w3 = wordAt(at + 24);
            a[0].Take(w0);
            a[1].Take(w1);
            a[2].Take(w2);
            a[3].Take(w3);
            b[0].Take(w0 ^ p);
            b[1].Take(w1 ^ (p + 8));
            b[2].Take(w2 ^ (p + 16));
            b[3].Take(w3 ^ (p + 24));
        }
        for (; at + 8 <= count; at += 8) take(wordAt(at), position(at));
        // A tail shorter than a word: the file's end (a short read before it
        // gives another digest, which costs only a fresh check).
        if (at < count) {
            std::uint64_t word = 0;
            std::memcpy(&word, buffer.get() + at, count - at);
            take(word, position(at));
        }
        offset += got;
    }
    if (offset != static_cast<std::int64_t>(info.st_size)) return false;
    for (int c = 1; c < kChains; ++c) {
        a[0].Take(a[c].state);
        b[0].Take(b[c].state);
    }
    a[0].Take(static_cast<std::uint64_t>(offset));
    b[0].Take(static_cast<std::uint64_t>(offset));
    digest.lane[0] = a[0].state;
    digest.lane[1] = b[0].state;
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
