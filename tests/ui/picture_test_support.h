#pragma once
// Shared by the picture export tests: files read back as bytes, numbers
// read from them, and the signatures of the export formats, written from
// the formats' published layouts (not from the writers under test).

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/win/win_app.h"

namespace picture_test {

inline std::vector<std::uint8_t> ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

inline std::uint32_t U32(const std::vector<std::uint8_t>& b, std::size_t at) {
    if (at + 4 > b.size()) return 0;
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (std::uint32_t{b[at + 3]} << 24);
}

inline std::uint16_t U16(const std::vector<std::uint8_t>& b, std::size_t at) {
    if (at + 2 > b.size()) return 0;
    return static_cast<std::uint16_t>(b[at] | (b[at + 1] << 8));
}

inline bool StartsWith(const std::vector<std::uint8_t>& b, std::initializer_list<int> bytes) {
    if (b.size() < bytes.size()) return false;
    std::size_t i = 0;
    for (const int v : bytes)
        if (b[i++] != static_cast<std::uint8_t>(v)) return false;
    return true;
}

// An enhanced metafile: the header record (type 1) with " EMF" at byte 40.
inline bool IsEmf(const std::vector<std::uint8_t>& b) {
    return U32(b, 0) == 1 && U32(b, 40) == 0x464D4520;
}
// A placeable Windows metafile.
inline bool IsPlaceableWmf(const std::vector<std::uint8_t>& b) { return U32(b, 0) == 0x9AC6CDD7; }
inline bool IsBmp(const std::vector<std::uint8_t>& b) { return StartsWith(b, {'B', 'M'}); }
inline bool IsGif(const std::vector<std::uint8_t>& b) {
    return StartsWith(b, {'G', 'I', 'F', '8', '7', 'a'}) ||
           StartsWith(b, {'G', 'I', 'F', '8', '9', 'a'});
}
inline bool IsJpeg(const std::vector<std::uint8_t>& b) { return StartsWith(b, {0xFF, 0xD8, 0xFF}); }
inline bool IsPng(const std::vector<std::uint8_t>& b) {
    return StartsWith(b, {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A});
}
inline bool IsTiff(const std::vector<std::uint8_t>& b) {
    return StartsWith(b, {'I', 'I', 42, 0}) || StartsWith(b, {'M', 'M', 0, 42});
}

// The folder of a test's files holds only what the test wrote.
inline std::vector<std::string> FilesIn(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    return names;
}

}  // namespace picture_test
