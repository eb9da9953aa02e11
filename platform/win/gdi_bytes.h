#pragma once
// Internal to the window layer: little-endian byte runs of the picture
// formats (metafiles, bitmaps), written and read field by field. The reader
// checks every access against the bytes there are: a read past the end
// answers 0 and marks the reader failed, so a damaged file never reads
// outside its buffer.

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/byte_order.h"

namespace gdi {

class ByteWriter {
  public:
    void U8(std::uint32_t v) { Put(v, 1); }
    void U16(std::uint32_t v) { Put(v, 2); }
    void U32(std::uint32_t v) { Put(v, 4); }
    void I16(std::int32_t v) { Put(static_cast<std::uint16_t>(static_cast<std::int16_t>(v)), 2); }
    void I32(std::int32_t v) { Put(static_cast<std::uint32_t>(v), 4); }
    void F32(float v) {
        std::uint32_t bits = 0;
        std::memcpy(&bits, &v, 4);
        Put(bits, 4);
    }
    void Bytes(const void* data, std::size_t n) {
        const auto* p = static_cast<const std::uint8_t*>(data);
        m_data.insert(m_data.end(), p, p + n);
    }
    void Zeros(std::size_t n) { m_data.insert(m_data.end(), n, 0); }
    // Pads with zeros to a multiple of `unit` bytes.
    void Align(std::size_t unit) {
        while (m_data.size() % unit != 0) m_data.push_back(0);
    }
    void PatchU32(std::size_t at, std::uint32_t v) { StoreLittleEndian(&m_data[at], v, 4); }
    void PatchU16(std::size_t at, std::uint32_t v) { StoreLittleEndian(&m_data[at], v, 2); }
    std::size_t Size() const { return m_data.size(); }
    std::vector<std::uint8_t>& Data() { return m_data; }

  private:
    void Put(std::uint64_t v, std::size_t n) {
        std::uint8_t bytes[8];
        StoreLittleEndian(bytes, v, n);
        for (std::size_t i = 0; i < n; ++i) m_data.push_back(bytes[i]);
    }
    std::vector<std::uint8_t> m_data;
};

class ByteReader {
  public:
    ByteReader(const std::uint8_t* data, std::size_t size) : m_data(data), m_size(size) {}

    bool Has(std::size_t offset, std::size_t n) const {
        return offset <= m_size && n <= m_size - offset;
    }
    std::uint32_t U32(std::size_t offset) { return static_cast<std::uint32_t>(Get(offset, 4)); }
    std::int32_t I32(std::size_t offset) { return static_cast<std::int32_t>(U32(offset)); }
    std::uint32_t U16(std::size_t offset) { return static_cast<std::uint32_t>(Get(offset, 2)); }
    std::int32_t I16(std::size_t offset) { return static_cast<std::int16_t>(U16(offset)); }
    std::uint32_t U8(std::size_t offset) { return static_cast<std::uint32_t>(Get(offset, 1)); }
    const std::uint8_t* At(std::size_t offset, std::size_t n) {
        if (!Has(offset, n)) {
            m_failed = true;
            return nullptr;
        }
        return m_data + offset;
    }
    bool Failed() const { return m_failed; }
    std::size_t Size() const { return m_size; }

  private:
    std::uint64_t Get(std::size_t offset, std::size_t n) {
        if (!Has(offset, n)) {
            m_failed = true;
            return 0;
        }
        return LoadLittleEndian(m_data + offset, n);
    }
    const std::uint8_t* m_data;
    std::size_t m_size;
    bool m_failed = false;
};

}  // namespace gdi
