#pragma once
// SealedTopology: a checked model topology kept past the read that made it,
// with a hash of every byte of its file, so that a later reader of the same
// file (the results document after a solve) can take it instead of reading
// and checking the file again.
//
// A sealed topology is handed out for a file only when the file is still
// the one read (same device, inode, length and modification time) and all
// of its bytes, read again, hash to the sealed value. Reading the bytes back
// from the page cache costs a small part of a check; a file rewritten by
// anyone in between (even with its length and time restored) is read and
// checked afresh. The seal is taken right after the reading it belongs to,
// while the file still has the stamp the reading saw; the stamp alone
// vouches for that short span, as it does for the post-solve stage.

#include <cstdint>
#include <memory>

#include "model/model_topology.h"

class CFile;

namespace ModelSpace {

class SealedTopology {
  public:
    // The hash of a file's bytes: two independent 64-bit lanes.
    struct Digest {
        std::uint64_t lane[2] = {0, 0};
        std::int64_t size = -1;
        bool operator==(const Digest&) const = default;
    };

    // Seals `topology` with the bytes `file` holds now. Null when the
    // topology was not read from this very file as it is now, or when the
    // file cannot be read whole.
    static std::shared_ptr<const SealedTopology> Seal(std::shared_ptr<const ModelTopology> topology,
                                                      const CFile& file);

    // The topology when `file` holds exactly the sealed bytes (its stamp
    // unchanged and its bytes hashing to the sealed digest), else null.
    // The file's position is not moved.
    std::shared_ptr<const ModelTopology> For(const CFile& file) const;

    // The digest of every byte of the open file `file` (read with pread,
    // the position untouched); false when it cannot be read whole.
    static bool DigestOf(const CFile& file, Digest& digest);

  private:
    SealedTopology(std::shared_ptr<const ModelTopology> topology, const Digest& digest)
        : m_topology(std::move(topology)), m_digest(digest) {}

    std::shared_ptr<const ModelTopology> m_topology;
    Digest m_digest;
};

}  // namespace ModelSpace
