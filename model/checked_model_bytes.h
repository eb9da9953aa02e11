#pragma once
// CheckedModelBytes: the bytes of the last model file this process loaded
// with every check passed and no mesh dropped. A parametric study loads a
// fresh copy of one base model at every point; a file whose bytes are
// exactly the kept ones (its length and every byte compared) needs none of
// the checks that depend on those bytes alone to be run again: the arcs'
// ends against their circles, the edges' inner nodes against their
// vertices, and every area mesh's ring links and tiling of its contour.
// They passed on the same bytes, so the document read is the one a checked
// read gives. Any other file, one byte different, is checked as always, so
// a damaged file is refused (or its meshes dropped) with the same words at
// the same step.
//
// Only loads that read the whole file into memory first take part (files
// of at most Limit() bytes, read from their start): the bytes compared are
// then the very bytes the records are taken from. The copy kept is the
// size of that file and lives until another file is kept or Forget().

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace ModelSpace {

class CheckedModelBytes {
  public:
    // Larger files are read from the file in pieces, and never kept: their
    // copy would cost more memory than their checks cost time.
    static constexpr std::size_t kDefaultLimit = std::size_t{4} << 20;
    static std::size_t Limit();
    // Sets the limit (0: every file is read in pieces and nothing is kept);
    // answers the one it replaces. Tests use it to run both ways of reading.
    static std::size_t SetLimit(std::size_t bytes);

    // True when `bytes` are exactly the kept bytes (none kept: false).
    // Counts the match.
    static bool Matches(std::span<const std::uint8_t> bytes);
    // Keeps `bytes`, which a load has just read whole with every check
    // passed and no mesh dropped, in place of the kept ones. Larger than
    // Limit(): nothing is kept.
    static void Keep(std::vector<std::uint8_t> bytes);
    // Drops the kept bytes.
    static void Forget();
    // The matches since the process started (for tests).
    static std::uint64_t MatchCount();
};

}  // namespace ModelSpace
