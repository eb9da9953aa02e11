#pragma once
// Hand-written label bodies for the label record tests: little-endian bytes
// assembled field by field, independent of the codecs under test.

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

namespace LabelTestBytes {

// The flag of an item code word whose value is a formula text.
inline constexpr std::uint16_t kFormula = 0x2000;

struct Bytes {
    std::vector<std::uint8_t> v;

    Bytes& u8(int value) {
        v.push_back(static_cast<std::uint8_t>(value));
        return *this;
    }
    Bytes& u16(int value) {
        u8(value & 0xFF);
        return u8((value >> 8) & 0xFF);
    }
    Bytes& i32(std::int32_t value) {
        std::uint32_t bits = static_cast<std::uint32_t>(value);
        for (int i = 0; i < 4; ++i) u8(static_cast<int>((bits >> (8 * i)) & 0xFF));
        return *this;
    }
    Bytes& f32(float value) {
        std::uint32_t bits;
        std::memcpy(&bits, &value, 4);
        return i32(static_cast<std::int32_t>(bits));
    }
    Bytes& floats(std::initializer_list<float> values) {
        for (float value : values) f32(value);
        return *this;
    }
    // The characters and a zero byte.
    Bytes& text(const std::string& s) {
        for (char c : s) u8(static_cast<unsigned char>(c));
        return u8(0);
    }
    Bytes& raw(std::initializer_list<int> bytes) {
        for (int b : bytes) u8(b);
        return *this;
    }
    // One item: L = payload + 2, the code word, the payload.
    Bytes& item(int codeWord, const Bytes& payload) {
        u16(static_cast<int>(payload.v.size()) + 2);
        u16(codeWord);
        v.insert(v.end(), payload.v.begin(), payload.v.end());
        return *this;
    }
};

inline Bytes P() { return Bytes{}; }

}  // namespace LabelTestBytes
