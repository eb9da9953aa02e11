/*
 * Allocates, measures and frees length-prefixed UTF-16 strings and wraps them in an owner class.
 * New strings come from AllocateBytes, which returns a pointer just past the prefix; BlockOf steps
 * back from it to read the length or free the block. The free functions report a failed block
 * allocation as null or 0, while BStr turns it into std::bad_alloc. Ownership stays with a BStr
 * until it is freed, moved away or given up through Detach.
 */
#include "platform/com/bstr.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "platform/text_encoding.h"

namespace {

// The byte length lives in the 4 bytes before the characters.
constexpr std::size_t kPrefixBytes = sizeof(std::uint32_t);
// Room after the characters for the terminating 0 character, also when the
// byte length is odd.
constexpr std::size_t kTailBytes = 3;

// Gives the address malloc returned, which is the one free needs. Callers rule out null first.
unsigned char* BlockOf(BSTR bstr) { return reinterpret_cast<unsigned char*>(bstr) - kPrefixBytes; }

BSTR AllocateBytes(const void* source, std::size_t len) {
    // This limit also keeps the size sum and the 32-bit cast below from overflowing.
    if (len > kBstrMaxBytes) return nullptr;
    auto* block = static_cast<unsigned char*>(std::malloc(kPrefixBytes + len + kTailBytes));
    if (block == nullptr) return nullptr;
    const auto stored = static_cast<std::uint32_t>(len);
    std::memcpy(block, &stored, kPrefixBytes);
    unsigned char* chars = block + kPrefixBytes;
    if (source != nullptr && len != 0) {
        std::memcpy(chars, source, len);
    } else {
        std::memset(chars, 0, len);
    }
    // Three zero bytes leave a whole 0 character even after an odd length: with 3 bytes stored,
    // byte 3 completes the second character and bytes 4 and 5 form the terminator.
    std::memset(chars + len, 0, kTailBytes);
    return reinterpret_cast<BSTR>(chars);
}

}  // namespace

BSTR SysAllocString(const OLECHAR* psz) {
    if (psz == nullptr) return nullptr;
    const std::size_t cch = std::char_traits<char16_t>::length(psz);
    if (cch > kBstrMaxBytes / 2) return nullptr;
    return AllocateBytes(psz, cch * 2);
}

BSTR SysAllocStringLen(const OLECHAR* str, unsigned int cch) {
    if (cch > kBstrMaxBytes / 2) return nullptr;
    return AllocateBytes(str, std::size_t{cch} * 2);
}

BSTR SysAllocStringByteLen(const char* psz, unsigned int len) { return AllocateBytes(psz, len); }

BSTR BstrCopy(BSTR bstr) {
    if (bstr == nullptr) return nullptr;
    return AllocateBytes(bstr, SysStringByteLen(bstr));
}

int SysReAllocString(BSTR* pbstr, const OLECHAR* psz) {
    if (pbstr == nullptr) return 0;
    if (psz == nullptr) {
        SysFreeString(*pbstr);
        *pbstr = nullptr;
        return 1;
    }
    // The copy is made before the old string is freed, because psz may point into it and a failed
    // allocation must leave it in place.
    BSTR fresh = SysAllocString(psz);
    if (fresh == nullptr) return 0;
    SysFreeString(*pbstr);
    *pbstr = fresh;
    return 1;
}

// A null psz does not clear the string as it does in SysReAllocString; it yields cch zero
// characters.
int SysReAllocStringLen(BSTR* pbstr, const OLECHAR* psz, unsigned int cch) {
    if (pbstr == nullptr) return 0;
    BSTR fresh = SysAllocStringLen(psz, cch);
    if (fresh == nullptr) return 0;
    SysFreeString(*pbstr);
    *pbstr = fresh;
    return 1;
}

void SysFreeString(BSTR bstr) {
    if (bstr != nullptr) std::free(BlockOf(bstr));
}

unsigned int SysStringByteLen(BSTR bstr) {
    if (bstr == nullptr) return 0;
    std::uint32_t len = 0;
    std::memcpy(&len, BlockOf(bstr), kPrefixBytes);
    return len;
}

unsigned int SysStringLen(BSTR bstr) { return SysStringByteLen(bstr) / 2; }

std::u16string_view BstrView(BSTR bstr) {
    if (bstr == nullptr) return {};
    return {bstr, SysStringLen(bstr)};
}

BSTR BstrFromUtf8(std::string_view text) {
    const std::u16string wide = Utf8ToUtf16(text);
    // Checked before the cast, which could otherwise drop high bits and produce a shorter string.
    if (wide.size() > kBstrMaxBytes / 2) return nullptr;
    return SysAllocStringLen(wide.data(), static_cast<unsigned int>(wide.size()));
}

std::string Utf8FromBstr(BSTR bstr) { return Utf16ToUtf8(BstrView(bstr)); }

// ---- BStr ----

namespace {
// An empty view still gets a block of its own, so null from the allocator can only mean failure.
BSTR CheckedCopy(std::u16string_view text) {
    if (text.size() > kBstrMaxBytes / 2) throw std::bad_alloc();
    BSTR copy = SysAllocStringLen(text.data(), static_cast<unsigned int>(text.size()));
    if (copy == nullptr) throw std::bad_alloc();
    return copy;
}
}  // namespace

BStr::BStr(std::string_view utf8) : m_str(CheckedCopy(Utf8ToUtf16(utf8))) {}

BStr::BStr(const char* utf8) {
    if (utf8 != nullptr) m_str = CheckedCopy(Utf8ToUtf16(utf8));
}

BStr::BStr(std::u16string_view text) : m_str(CheckedCopy(text)) {}

BStr::BStr(const BStr& other) : m_str(other.Copy()) {}

BStr& BStr::operator=(const BStr& other) {
    // Copy finishes before Attach frees anything, so a std::bad_alloc leaves this string
    // unchanged.
    if (this != &other) Attach(other.Copy());
    return *this;
}

BStr& BStr::operator=(BStr&& other) noexcept {
    if (this != &other) {
        SysFreeString(m_str);
        m_str = other.m_str;
        other.m_str = nullptr;
    }
    return *this;
}

BSTR* BStr::Receive() noexcept {
    // A callee overwrites the slot, so a string still held there would leak.
    Reset();
    return &m_str;
}

void BStr::Attach(BSTR bstr) noexcept {
    // Without this test, attaching the string already held would free it and keep the dangling
    // pointer.
    if (bstr == m_str) return;
    SysFreeString(m_str);
    m_str = bstr;
}

BSTR BStr::Detach() noexcept {
    BSTR owned = m_str;
    m_str = nullptr;
    return owned;
}

BSTR BStr::Copy() const {
    // With a null source ruled out, null from BstrCopy means that the allocation failed.
    if (m_str == nullptr) return nullptr;
    BSTR copy = BstrCopy(m_str);
    if (copy == nullptr) throw std::bad_alloc();
    return copy;
}
