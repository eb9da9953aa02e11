#pragma once
// Shared helpers of the engine's tests: storing a record into bytes, loading
// it back, and an independent little-endian byte builder for the expected
// layouts.

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "platform/archive.h"
#include "platform/mem_file.h"

namespace engine_test {

inline std::vector<std::uint8_t> StoreBytes(const std::function<void(CArchive&)>& store) {
    CMemFile file;
    {
        CArchive ar(&file, CArchive::store);
        store(ar);
        ar.Close();
    }
    return file.Detach();
}

inline void LoadBytes(const std::vector<std::uint8_t>& bytes,
                      const std::function<void(CArchive&)>& load) {
    CMemFile file;
    file.Attach(bytes);
    CArchive ar(&file, CArchive::load);
    load(ar);
}

// Builds expected bytes field by field.
class ByteBuilder {
  public:
    ByteBuilder& I32(std::int32_t v) { return Raw(static_cast<std::uint32_t>(v), 4); }
    ByteBuilder& U16(std::uint16_t v) { return Raw(v, 2); }
    ByteBuilder& U8(std::uint8_t v) { return Raw(v, 1); }
    ByteBuilder& F64(double v) {
        std::uint64_t bits = 0;
        std::memcpy(&bits, &v, 8);
        return Raw(bits, 8);
    }
    // A short text (below 255 bytes): its length byte and its bytes.
    ByteBuilder& Text(const std::string& s) {
        U8(static_cast<std::uint8_t>(s.size()));
        bytes.insert(bytes.end(), s.begin(), s.end());
        return *this;
    }
    ByteBuilder& Raw(std::uint64_t v, int n) {
        for (int i = 0; i < n; ++i) bytes.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
        return *this;
    }
    std::vector<std::uint8_t> bytes;
};

}  // namespace engine_test
