#pragma once
// The archive conventions of the analysis files that every record shares.

#include <cstdint>
#include <string_view>

class CArchive;

// A flag as a 32-bit integer 1 or 0; any non-zero integer reads as true.
void ArchiveFlag(bool& flag, CArchive& ar);

// Reads an element count in the framework's encoding and refuses it (the
// archive exception badIndex, naming `what`) when `count` elements of at
// least `minBytesPerElement` bytes each cannot be in what the archive still
// holds: a damaged count is caught before anything is allocated for it.
std::uint32_t ReadBoundedCount(CArchive& ar, std::uint64_t minBytesPerElement,
                               std::string_view what);
// Refuses a value read from a file that lies outside [low, high].
void CheckArchiveRange(CArchive& ar, std::int64_t value, std::int64_t low, std::int64_t high,
                       std::string_view what);
