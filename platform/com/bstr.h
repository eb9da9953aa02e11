#pragma once
// BSTR: the automation string. A BSTR points at UTF-16 characters; the
// 32-bit byte length is stored in the 4 bytes just before them and a 0
// character follows them, so a BSTR may also be read as a terminated string
// (up to its first embedded 0). A null BSTR is a valid empty string for every
// function here. BSTRs come only from the Sys* allocators and are freed only
// by SysFreeString; BStr owns one.

#include <cstdint>
#include <string>
#include <string_view>

using OLECHAR = char16_t;
using BSTR = OLECHAR*;
using LPOLESTR = OLECHAR*;
using LPCOLESTR = const OLECHAR*;

// The longest BSTR, in bytes; allocations asking for more fail (null).
inline constexpr std::uint32_t kBstrMaxBytes = 0x7FFFFF00u;

// A copy of the terminated string `psz`; null for a null psz or when memory
// is short.
BSTR SysAllocString(const OLECHAR* psz);
// A string of `cch` characters copied from `str` (which may hold 0s); with a
// null `str` the characters are zero. Null when memory is short.
BSTR SysAllocStringLen(const OLECHAR* str, unsigned int cch);
// A string of `len` bytes copied from `psz` (zero bytes for a null psz); an
// odd length is kept exactly (SysStringByteLen answers it, SysStringLen
// rounds down). Null when memory is short.
BSTR SysAllocStringByteLen(const char* psz, unsigned int len);
// A copy of `bstr` with the same byte length (embedded 0s and an odd length
// kept); null for a null bstr or when memory is short.
BSTR BstrCopy(BSTR bstr);
// Replaces *pbstr by a copy of `psz` (which may point into *pbstr) and frees
// the old string. Answers 1 on success, 0 (with *pbstr unchanged) when memory
// is short or pbstr is null.
int SysReAllocString(BSTR* pbstr, const OLECHAR* psz);
int SysReAllocStringLen(BSTR* pbstr, const OLECHAR* psz, unsigned int cch);
// Frees the string; a null BSTR is ignored.
void SysFreeString(BSTR bstr);
// Length in characters (bytes / 2), and in bytes; 0 for null.
unsigned int SysStringLen(BSTR bstr);
unsigned int SysStringByteLen(BSTR bstr);

// The characters of a BSTR, embedded 0s included; empty for null.
std::u16string_view BstrView(BSTR bstr);

// A new BSTR holding the UTF-8 `text` (an empty text gives an empty, non-null
// BSTR); bytes that are not valid UTF-8 become U+FFFD, one per offending
// byte; embedded 0s are kept. Null only when memory is short.
BSTR BstrFromUtf8(std::string_view text);
// The whole string as UTF-8 (embedded 0s kept; an unpaired surrogate becomes
// U+FFFD); a null BSTR gives "".
std::string Utf8FromBstr(BSTR bstr);

// Owner of one BSTR (or of none: null). Copies are deep; a move leaves the
// source null. Constructors and copies throw std::bad_alloc when memory is
// short, so an owner never silently holds less than it was given.
class BStr {
  public:
    BStr() noexcept = default;
    explicit BStr(std::string_view utf8);
    explicit BStr(const char* utf8);  // null gives a null string
    explicit BStr(std::u16string_view text);
    BStr(const BStr& other);
    BStr(BStr&& other) noexcept : m_str(other.m_str) { other.m_str = nullptr; }
    BStr& operator=(const BStr& other);
    BStr& operator=(BStr&& other) noexcept;
    ~BStr() { SysFreeString(m_str); }

    // The owned string, still owned; may be null.
    BSTR Get() const noexcept { return m_str; }
    operator BSTR() const noexcept { return m_str; }
    // Frees the owned string and answers the slot for a callee that returns a
    // new BSTR through an out pointer.
    BSTR* Receive() noexcept;
    // Takes ownership of `bstr` after freeing the current string.
    void Attach(BSTR bstr) noexcept;
    // Gives up ownership: the caller must free the result.
    [[nodiscard]] BSTR Detach() noexcept;
    // A new copy the caller must free; null for a null string. Throws
    // std::bad_alloc when memory is short.
    [[nodiscard]] BSTR Copy() const;
    void Reset() noexcept { Attach(nullptr); }

    unsigned int Length() const noexcept { return SysStringLen(m_str); }
    bool IsEmpty() const noexcept { return Length() == 0; }
    std::u16string_view View() const noexcept { return BstrView(m_str); }
    std::string ToUtf8() const { return Utf8FromBstr(m_str); }

  private:
    BSTR m_str = nullptr;
};
