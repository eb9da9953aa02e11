/*
 * Guards the reading of analysis files against values that cannot be right. ReadBoundedCount
 * checks a count against the bytes left, CheckArchiveRange a value against its limits, and both
 * throw badIndex with the file's path and the numbers concerned.
 */
#include "labeltool/engine/archive_helpers.h"

#include <cstdint>
#include <string>

#include "platform/archive.h"
#include "platform/exceptions.h"
#include "platform/file.h"

namespace {

std::string ArchiveHelperPath(CArchive& ar) {
    // An archive without a file gives an empty path.
    return ar.GetFile() != nullptr ? ar.GetFile()->GetFilePath() : std::string();
}

}  // namespace

void ArchiveFlag(bool& flag, CArchive& ar) {
    if (ar.IsStoring()) {
        ar.WriteBool32(flag);
    } else {
        flag = ar.ReadBool32();
    }
}

std::uint32_t ReadBoundedCount(CArchive& ar, std::uint64_t minBytesPerElement,
                               std::string_view what) {
    const std::uint32_t count = ar.ReadCount();
    // The product is formed in 64 bits, since a large 32-bit count times the element size would
    // wrap and pass the test. With 1000 elements of 140 bytes, 140000 bytes must remain. The size
    // given must be a true minimum, or good files are refused.
    const std::uint64_t needed = static_cast<std::uint64_t>(count) * minBytesPerElement;
    const std::uint64_t remaining = ar.BytesRemaining();
    if (needed > remaining) {
        throw CArchiveException(CArchiveException::badIndex, ArchiveHelperPath(ar),
                                std::string(what) + " count " + std::to_string(count) +
                                    " needs " + std::to_string(needed) + " bytes, " +
                                    std::to_string(remaining) + " left");
    }
    return count;
}

void CheckArchiveRange(CArchive& ar, std::int64_t value, std::int64_t low, std::int64_t high,
                       std::string_view what) {
    // Both limits are themselves allowed.
    if (value < low || value > high) {
        throw CArchiveException(CArchiveException::badIndex, ArchiveHelperPath(ar),
                                std::string(what) + " " + std::to_string(value) + " outside " +
                                    std::to_string(low) + " to " + std::to_string(high));
    }
}
