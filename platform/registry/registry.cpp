/*
 * Keeps trees of named, typed values in text files and serves them through stores and key handles.
 * A key handle holds a store and a path; a call on it resolves the path anew in the store's
 * in-memory tree, which is first re-read when the file has changed. A write holds the store's
 * mutex and a file lock, applies a mutation to the fresh tree and replaces the whole file by
 * renaming a temporary one over it. A store may lie on a lower store it does not write to: reads
 * fall through to it, and the upper file keeps what differs.
 */
#include "platform/registry/registry.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "platform/byte_order.h"
#include "platform/text_encoding.h"

// Hive file format (UTF-8 text, one item per line, "\n" line ends):
//
//   CALVORA REGISTRY 1
//   []                                  root key, written only when it has values
//   @="default text"
//
//   [Software\Norvelle\Calvora]
//   "Answer"=dword:0000002a
//   "Name"="text with \"quotes\"\n"
//   "Path"=expand:"%HOME%\\x"
//   "List"=multi:"one","two"
//   "Big"=qword:000000000000002a
//   "Blob"=hex:00,ff,10
//   "Odd"=hex(1):61,62                   any type whose bytes the forms above cannot hold
//
// Every key has its own header line, so empty keys persist. In a header each
// key name is written with '%' + two hex digits for '%', control characters,
// DEL and bytes that are not UTF-8. Quoted texts escape backslash, quote,
// \n, \r, \t, \0 and \xHH (other control characters, DEL, non-UTF-8 bytes).
// A quoted text stands for its bytes plus the terminating NUL the string types
// carry; data without that NUL, or not well formed for its type, is written as
// hex(type). Blank lines and lines starting with ';' are ignored on reading.

namespace {

// Parse compares the first line with this text exactly. Changing it makes existing hives count as
// damaged: they read as empty, and the next write moves them aside.
constexpr const char* kSignature = "CALVORA REGISTRY 1";
// Both name limits count characters as CharacterCount does, not bytes: 255 characters of four
// UTF-8 bytes take 1020 bytes.
constexpr std::size_t kMaxKeyNameLength = 255;      // characters
constexpr std::size_t kMaxValueNameLength = 16383;  // characters
// 268,435,456 bytes. ReadAll gives up with EFBIG beyond this, after which the hive reads as empty
// and its writes are refused.
constexpr std::size_t kMaxHiveFileSize = std::size_t{256} << 20;
// Deepest key below a hive's root; keeps every recursive walk of the tree
// (writing, destruction) far from the stack's end whatever a file holds.
constexpr std::size_t kMaxKeyDepth = 512;

// Upper-case form of a letter of the scripts names are usually written in.
char32_t FoldUpper(char32_t cp) {
    // Characters outside the ranges handled here fold to themselves, so their case keeps names
    // apart. Subkeys are stored under folded names, so widening a range makes names that were
    // distinct in existing hives merge when they are parsed.
    if (cp < 0x80) return (cp >= 'a' && cp <= 'z') ? cp - 0x20 : cp;
    // 0xF7 is the division sign, which sits among the small letters without being one. Example:
    // 0xE9 becomes 0xC9.
    if (cp >= 0xE0 && cp <= 0xFE && cp != 0xF7) return cp - 0x20;
    // The capital of this letter lies outside the block, so subtracting 0x20 would give the wrong
    // character.
    if (cp == 0xFF) return 0x178;
    // Has to come before the next test, where 0x131 with its lowest bit cleared would become 0x130
    // and merge two different letters.
    if (cp == 0x130 || cp == 0x131) return cp;  // dotted/dotless i: no simple pair
    // In these ranges the capital has the even code and the small letter follows it: 0x101 becomes
    // 0x100.
    if ((cp >= 0x100 && cp <= 0x137) || (cp >= 0x14A && cp <= 0x177)) return cp & ~char32_t{1};
    // Here the pairs start at an odd code instead: 0x13A becomes 0x139, and 0x139 stays.
    if ((cp >= 0x139 && cp <= 0x148) || (cp >= 0x179 && cp <= 0x17E)) return (cp & 1) ? cp : cp - 1;
    // Tested before the Greek range below, which would turn 0x3C2 into 0x3A2, not a letter. Both
    // small sigmas thus match the one capital.
    if (cp == 0x3C2) return 0x3A3;  // final sigma
    if (cp >= 0x3B1 && cp <= 0x3C9) return cp - 0x20;
    if (cp >= 0x430 && cp <= 0x44F) return cp - 0x20;
    // These small Cyrillic letters lie 0x50 above their capitals, not 0x20: 0x451 becomes 0x401.
    if (cp >= 0x450 && cp <= 0x45F) return cp - 0x50;
    return cp;
}

// The form two names are compared and sorted by. Bytes that are not UTF-8
// stay as they are.
std::string Fold(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size();) {
        char32_t cp = 0;
        const std::size_t n = DecodeUtf8(s, i, cp);
        // DecodeUtf8 answers 0 for a byte that starts no valid sequence. Copying that byte and
        // stepping by one keeps the loop moving and keeps names that differ in such bytes apart.
        if (n == 0) {
            out += s[i++];
        } else {
            AppendUtf8(out, FoldUpper(cp));
            i += n;
        }
    }
    return out;
}

// Characters of a name; each byte that is not UTF-8 counts as one.
std::size_t CharacterCount(std::string_view s) {
    std::size_t count = 0;
    for (std::size_t i = 0; i < s.size(); ++count) {
        char32_t cp = 0;
        const std::size_t n = DecodeUtf8(s, i, cp);
        // The step of at least one byte is what ends the loop on malformed text.
        i += n == 0 ? 1 : n;
    }
    return count;
}

bool IsValidKeyName(std::string_view name) {
    // A backslash separates names in a path, so a name holding one could not be addressed. The
    // empty name is refused too, since an empty path already stands for the key itself.
    return !name.empty() && name.find('\\') == std::string_view::npos &&
           name.find('\0') == std::string_view::npos && CharacterCount(name) <= kMaxKeyNameLength;
}

bool IsValidValueName(std::string_view name) {
    // The empty name passes: it is the default value, written as @ in the file.
    return name.find('\0') == std::string_view::npos && CharacterCount(name) <= kMaxValueNameLength;
}

// Splits a key path into names. One trailing backslash is allowed; an empty
// name anywhere else makes the path invalid.
bool SplitPath(std::string_view path, std::vector<std::string>* names) {
    // Examples: "A\B\" gives A and B; "" and "\" give no names, which callers take as the base key
    // itself; "\A" and "A\\B" fail on the empty name. After a failure the list may hold the names
    // before the bad one, so it must not be used.
    names->clear();
    if (!path.empty() && path.back() == '\\') path.remove_suffix(1);
    if (path.empty()) return true;
    std::size_t start = 0;
    while (true) {
        const std::size_t end = path.find('\\', start);
        // For the last name `end` is npos; the length is then far too large and substr cuts it at
        // the end of the path.
        const std::string_view name = path.substr(start, end - start);
        if (!IsValidKeyName(name)) return false;
        names->emplace_back(name);
        if (names->size() > kMaxKeyDepth) return false;
        if (end == std::string_view::npos) return true;
        start = end + 1;
    }
}

// ----------------------------------------------------------------- tree ----

struct Node {
    // The spelling of whoever made the key first. AddChild does not alter it when the key is later
    // asked for in another case.
    std::string name;  // as created
    // In order of insertion, which is also the order in the file. Names are unique after folding,
    // because the code that adds a value looks it up with FindValue first.
    std::vector<RegistryValue> values;
    // The sorted map gives one fixed enumeration order, so equal trees with equal value order
    // serialize to equal text. The nodes are held by pointer, so a Node* stays valid while
    // siblings are added.
    std::map<std::string, std::unique_ptr<Node>> subkeys;  // by folded name

    RegistryValue* FindValue(std::string_view valueName) {
        // A linear search that folds both sides. The pointer it returns points into the vector and
        // is good until a value is added or erased.
        const std::string folded = Fold(valueName);
        for (RegistryValue& v : values) {
            if (Fold(v.name) == folded) return &v;
        }
        return nullptr;
    }

    Node* Child(std::string_view childName) {
        const auto it = subkeys.find(Fold(childName));
        return it == subkeys.end() ? nullptr : it->second.get();
    }

    Node* AddChild(std::string_view childName, bool* created) {
        // operator[] inserts an empty slot when the folded name is new, so a null slot is the sign
        // that the key has to be made now.
        std::unique_ptr<Node>& slot = subkeys[Fold(childName)];
        *created = slot == nullptr;
        if (!slot) {
            slot = std::make_unique<Node>();
            slot->name = std::string(childName);
        }
        return slot.get();
    }
};

// Drops from `own` every value that `low` holds alike (same type and data)
// and every key that is left empty and that `low` has too: what is left is
// what `own` adds to `low`.
void DropAlike(Node& own, Node& low) {
    std::vector<RegistryValue> kept;
    // Values to keep are moved to a new list in their old order, which leaves the written text
    // stable for values that did not change.
    for (RegistryValue& v : own.values) {
        const RegistryValue* l = low.FindValue(v.name);
        if (!l || l->type != v.type || l->data != v.data) kept.push_back(std::move(v));
    }
    own.values = std::move(kept);
    for (auto it = own.subkeys.begin(); it != own.subkeys.end();) {
        Node* l = low.Child(it->second->name);
        // The recursion runs before the emptiness test, so a subkey emptied by it can go in the
        // same pass. If own has A\B with one value that low holds alike, B is emptied and erased
        // first, then A. An empty key that low lacks stays, since it is itself an addition.
        if (l) DropAlike(*it->second, *l);
        if (l && it->second->values.empty() && it->second->subkeys.empty()) {
            it = own.subkeys.erase(it);
        } else {
            ++it;
        }
    }
}

// Replaces every `token` in the node's texts, and below it, by `text`.
void ReplaceInTexts(Node& node, const std::string& token, const std::string& text) {
    for (RegistryValue& v : node.values) {
        // Binary and number data are left alone: a chance match there would alter the data and its
        // length.
        if (v.type != RegType::String && v.type != RegType::ExpandString &&
            v.type != RegType::MultiString)
            continue;
        std::string bytes(v.data.begin(), v.data.end());
        bool replaced = false;
        // The search goes on behind the inserted text, so a `text` that contains the token itself
        // is not expanded again and the loop ends. The bytes searched include the NULs, which
        // therefore stay in place.
        for (std::size_t at = bytes.find(token); at != std::string::npos;
             at = bytes.find(token, at + text.size())) {
            bytes.replace(at, token.size(), text);
            replaced = true;
        }
        if (replaced) v.data.assign(bytes.begin(), bytes.end());
    }
    for (auto& [folded, child] : node.subkeys) ReplaceInTexts(*child, token, text);
}

std::string JoinNames(const std::vector<std::string>& names) {
    std::string path;
    for (const std::string& name : names) {
        if (!path.empty()) path += '\\';
        path += name;
    }
    return path;
}

// An empty list gives `node` itself. A name that is not there gives null, whether it is the last
// one or one on the way.
Node* Walk(Node* node, const std::vector<std::string>& names) {
    for (const std::string& name : names) {
        if (!node) return nullptr;
        node = node->Child(name);
    }
    return node;
}

// --------------------------------------------------------------- format ----

const char kHexDigits[] = "0123456789abcdef";

void AppendHexByte(std::uint8_t b, std::string& out) {
    out += kHexDigits[b >> 4];
    out += kHexDigits[b & 0x0F];
}

int HexValue(char c) {
    // Both cases are accepted on reading, though AppendHexByte writes small letters.
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Key name for a header line.
std::string EncodeKeyName(std::string_view name) {
    std::string out;
    for (std::size_t i = 0; i < name.size();) {
        char32_t cp = 0;
        const std::size_t n = DecodeUtf8(name, i, cp);
        // One byte is written at a time: "50%" becomes "50%25", and a stray byte 0xFF becomes
        // "%ff". A ']' needs no escape, because Parse looks for the closing bracket at the end of
        // the line alone. A backslash cannot occur, since IsValidKeyName keeps it out of names.
        if (n == 0 || cp < 0x20 || cp == 0x7F || cp == '%') {
            out += '%';
            AppendHexByte(static_cast<std::uint8_t>(name[i]), out);
            ++i;
        } else {
            out.append(name.substr(i, n));
            i += n;
        }
    }
    return out;
}

// Quoted text of arbitrary bytes.
void AppendQuoted(std::string_view bytes, std::string& out) {
    out += '"';
    for (std::size_t i = 0; i < bytes.size();) {
        char32_t cp = 0;
        const std::size_t n = DecodeUtf8(bytes, i, cp);
        const char c = bytes[i];
        // A valid multi-byte character fails all these tests and is copied whole below. Line
        // breaks must not pass through raw, because the hive is read line by line.
        if (n == 0 || cp < 0x20 || cp == 0x7F || c == '"' || c == '\\') {
            out += '\\';
            switch (c) {
                case '"':
                    out += '"';
                    break;
                case '\\':
                    out += '\\';
                    break;
                case '\n':
                    out += 'n';
                    break;
                case '\r':
                    out += 'r';
                    break;
                case '\t':
                    out += 't';
                    break;
                case '\0':
                    out += '0';
                    break;
                // Other control characters, DEL and stray bytes come here: byte 0x1B is written as
                // \x1b. The two digits are of fixed width, so a following character such as 'a' is
                // not taken into the number.
                default:
                    out += 'x';
                    AppendHexByte(static_cast<std::uint8_t>(c), out);
                    break;
            }
            ++i;
        } else {
            out.append(bytes.substr(i, n));
            i += n;
        }
    }
    out += '"';
}

void AppendHexBytes(const std::vector<std::uint8_t>& data, std::string& out) {
    for (std::size_t i = 0; i < data.size(); ++i) {
        if (i > 0) out += ',';
        AppendHexByte(data[i], out);
    }
}

std::string_view AsText(const std::vector<std::uint8_t>& data, std::size_t size) {
    return std::string_view(reinterpret_cast<const char*>(data.data()), size);
}

// The texts of well-formed multi-string data: non-empty texts, each followed
// by NUL, then one more NUL (a lone NUL for no texts).
bool SplitMultiString(const std::vector<std::uint8_t>& data, std::vector<std::string>* texts) {
    // "one", "two" is stored as 4 + 4 + 1 = 9 bytes. The last NUL is cut off as the end of the
    // list, and the other 8 bytes are split at their NULs.
    texts->clear();
    if (data.empty() || data.back() != 0) return false;
    if (data.size() == 1) return true;
    const std::string_view body = AsText(data, data.size() - 1);  // texts with their NULs
    // The text before the end mark lacks its own NUL, as in "one" followed by a single NUL.
    // Accepting it would lose that difference when the hive is written and read again.
    if (body.back() != '\0') return false;
    std::size_t start = 0;
    while (start < body.size()) {
        const std::size_t end = body.find('\0', start);
        // An empty text inside the list, as in two NULs and nothing else, cannot be told from the
        // end of the list, so such data is left to the hex form.
        if (end == start) return false;
        texts->emplace_back(body.substr(start, end - start));
        start = end + 1;
    }
    return true;
}

void AppendData(const RegistryValue& v, std::string& out) {
    // Room for the longest form used: "qword:" with 16 digits and the NUL takes 23 bytes.
    char buffer[24];
    switch (v.type) {
        case RegType::String:
        case RegType::ExpandString:
            // The readable form drops the last NUL and ParseText puts it back. Data without one
            // leaves the switch and is written as hex(type), so it comes back byte for byte.
            if (!v.data.empty() && v.data.back() == 0) {
                if (v.type == RegType::ExpandString) out += "expand:";
                AppendQuoted(AsText(v.data, v.data.size() - 1), out);
                return;
            }
            break;
        case RegType::Dword:
            // A Dword of another length has no readable form and falls to the hex(type) line below
            // the switch, which keeps its type and its bytes.
            if (v.data.size() == 4) {
                std::snprintf(buffer, sizeof buffer, "dword:%08x",
                              static_cast<unsigned>(LoadLittleEndian(v.data.data(), 4)));
                out += buffer;
                return;
            }
            break;
        case RegType::Qword:
            if (v.data.size() == 8) {
                std::snprintf(buffer, sizeof buffer, "qword:%016llx",
                              static_cast<unsigned long long>(LoadLittleEndian(v.data.data(), 8)));
                out += buffer;
                return;
            }
            break;
        case RegType::MultiString: {
            std::vector<std::string> texts;
            // `texts` is empty for a lone NUL, which gives "multi:" with nothing behind it;
            // ParseData turns that back into the lone NUL.
            if (SplitMultiString(v.data, &texts)) {
                out += "multi:";
                for (std::size_t i = 0; i < texts.size(); ++i) {
                    if (i > 0) out += ',';
                    AppendQuoted(texts[i], out);
                }
                return;
            }
            break;
        }
        case RegType::Binary:
            out += "hex:";
            AppendHexBytes(v.data, out);
            return;
        default:
            break;
    }
    // Reached by unknown types and by data that does not fit its type. The type is printed in
    // hexadecimal, as the parser reads it.
    std::snprintf(buffer, sizeof buffer, "hex(%x):", static_cast<unsigned>(v.type));
    out += buffer;
    AppendHexBytes(v.data, out);
}

void AppendKey(const Node& node, const std::string& encodedPath, bool isRoot, std::string& out) {
    // The root's header is needed once it has values, because Parse refuses a value before the
    // first header. Without values it is left out, so an empty hive is the signature line alone.
    if (!isRoot || !node.values.empty()) {
        out += "\n[";
        out += encodedPath;
        out += "]\n";
    }
    // A key's values come before its subkeys, since a subkey's header ends the part of the file
    // that belongs to this key.
    for (const RegistryValue& v : node.values) {
        if (v.name.empty()) {
            out += '@';
        } else {
            AppendQuoted(v.name, out);
        }
        out += '=';
        AppendData(v, out);
        out += '\n';
    }
    for (const auto& [folded, child] : node.subkeys) {
        const std::string name = EncodeKeyName(child->name);
        // Children of the root get their bare name, because a path starting with a backslash would
        // have an empty first name, which DecodeKeyName refuses. The recursion goes no deeper than
        // kMaxKeyDepth, which both Parse and the path checks enforce.
        AppendKey(*child, isRoot ? name : encodedPath + "\\" + name, false, out);
    }
}

std::string Serialize(const Node& root) {
    // The text also serves for comparison: Write holds it against `diskText` to see whether a file
    // has to be written at all. It therefore has to depend on the tree alone.
    std::string out = kSignature;
    out += '\n';
    AppendKey(root, std::string(), true, out);
    return out;
}

// Reads one line of a hive; every Parse* member reports failure by returning
// false after setting `error`.
class LineParser {
  public:
    explicit LineParser(std::string_view line) : m_line(line) {}

    std::string error;

    bool AtEnd() {
        while (m_pos < m_line.size() && (m_line[m_pos] == ' ' || m_line[m_pos] == '\t')) ++m_pos;
        return m_pos == m_line.size();
    }

    bool Take(char c) {
        if (m_pos < m_line.size() && m_line[m_pos] == c) {
            ++m_pos;
            return true;
        }
        return false;
    }

    bool TakeWord(std::string_view word) {
        // substr cuts at the end of the line, so a short rest simply compares unequal. On a
        // mismatch the position stays, which lets ParseData try one form after another.
        if (m_line.substr(m_pos, word.size()) != word) return false;
        m_pos += word.size();
        return true;
    }

    bool ParseQuoted(std::string* out) {
        // Succeeds with the position just behind the closing quote. `out` may hold a part of the
        // text after a failure.
        out->clear();
        if (!Take('"')) return Fail("expected '\"'");
        while (m_pos < m_line.size()) {
            const char c = m_line[m_pos++];
            if (c == '"') return true;
            if (c != '\\') {
                *out += c;
                continue;
            }
            // A backslash as the last character has nothing to escape, so the text counts as
            // unterminated.
            if (m_pos == m_line.size()) break;
            const char e = m_line[m_pos++];
            switch (e) {
                case '"':
                    *out += '"';
                    break;
                case '\\':
                    *out += '\\';
                    break;
                case 'n':
                    *out += '\n';
                    break;
                case 'r':
                    *out += '\r';
                    break;
                case 't':
                    *out += '\t';
                    break;
                case '0':
                    *out += '\0';
                    break;
                case 'x': {
                    // Both digits are looked up before the position moves, with -1 standing for
                    // "not a digit" and for the end of the line alike.
                    const int hi = m_pos < m_line.size() ? HexValue(m_line[m_pos]) : -1;
                    const int lo = m_pos + 1 < m_line.size() ? HexValue(m_line[m_pos + 1]) : -1;
                    if (hi < 0 || lo < 0) return Fail("bad \\x escape");
                    *out += static_cast<char>(hi * 16 + lo);
                    m_pos += 2;
                    break;
                }
                default:
                    return Fail(std::string("unknown escape \\") + e);
            }
        }
        return Fail("unterminated text");
    }

    // Exactly `digits` hex digits, most significant first.
    bool ParseHexNumber(std::size_t digits, std::uint64_t* value) {
        *value = 0;
        for (std::size_t i = 0; i < digits; ++i) {
            // Callers ask for at most 16 digits, so the value fits 64 bits. Further digits are not
            // consumed here and show up as an error in the caller.
            const int d = m_pos < m_line.size() ? HexValue(m_line[m_pos]) : -1;
            if (d < 0) return Fail("expected " + std::to_string(digits) + " hex digits");
            *value = (*value << 4) | static_cast<std::uint64_t>(d);
            ++m_pos;
        }
        return true;
    }

    bool ParseHexBytes(std::vector<std::uint8_t>* data) {
        data->clear();
        // "hex:" with nothing after it is empty data, which is what AppendHexBytes writes for it.
        if (AtEnd()) return true;
        while (true) {
            std::uint64_t b = 0;
            // ParseHexNumber has already set its own message, and Fail keeps the first one, so
            // this text does not replace it.
            if (!ParseHexNumber(2, &b)) return Fail("bad hex byte");
            data->push_back(static_cast<std::uint8_t>(b));
            // A comma promises another byte: "00," fails on the next round.
            if (!Take(',')) return true;
        }
    }

    bool ParseValue(RegistryValue* v) {
        if (Take('@')) {
            v->name.clear();
        } else if (!ParseQuoted(&v->name)) {
            return false;
        } else if (v->name.empty()) {
            // The default value has one spelling in the file, so "" is refused as a name instead
            // of being taken for it.
            return Fail("the default value is written @");
        }
        if (!IsValidValueName(v->name)) return Fail("bad value name");
        if (!Take('=')) return Fail("expected '='");
        if (!ParseData(v)) return false;
        // Spaces and tabs may trail the value; anything else is an error, so a garbled line is not
        // half accepted.
        if (!AtEnd()) return Fail("unexpected text after the value");
        return true;
    }

  private:
    bool Fail(std::string what) {
        // The first failure is the one closest to the cause. Callers that fail in turn do not
        // overwrite it.
        if (error.empty()) error = std::move(what);
        return false;
    }

    bool ParseText(std::uint32_t type, RegistryValue* v) {
        std::string text;
        if (!ParseQuoted(&text)) return false;
        v->type = type;
        v->data.assign(text.begin(), text.end());
        // The quoted form stands for text without its terminator, so the NUL goes back on. An
        // empty quoted text becomes a single NUL byte, not empty data.
        v->data.push_back(0);
        return true;
    }

    // A number of `bytes` bytes written as 2 * bytes hex digits, stored
    // little-endian.
    bool ParseNumber(std::uint32_t type, std::size_t bytes, RegistryValue* v) {
        std::uint64_t x = 0;
        if (!ParseHexNumber(2 * bytes, &x)) return false;
        v->type = type;
        v->data.resize(bytes);
        // "dword:0000002a" gives the number 42, stored as the bytes 2a 00 00 00.
        StoreLittleEndian(v->data.data(), x, bytes);
        return true;
    }

    bool ParseData(RegistryValue* v) {
        if (m_pos < m_line.size() && m_line[m_pos] == '"') return ParseText(RegType::String, v);
        if (TakeWord("expand:")) return ParseText(RegType::ExpandString, v);
        // Builds what SplitMultiString expects: each text with its NUL, then one NUL for the end.
        // "one","two" gives 9 bytes and an empty list gives one.
        if (TakeWord("multi:")) {
            v->type = RegType::MultiString;
            v->data.clear();
            if (!AtEnd()) {
                do {
                    std::string text;
                    if (!ParseQuoted(&text)) return false;
                    // Either would end the list early when the data is split again, so the file is
                    // treated as damaged instead.
                    if (text.empty() || text.find('\0') != std::string::npos) {
                        return Fail("empty text or NUL in a multi-string");
                    }
                    v->data.insert(v->data.end(), text.begin(), text.end());
                    v->data.push_back(0);
                } while (Take(','));
            }
            v->data.push_back(0);
            return true;
        }
        if (TakeWord("dword:")) return ParseNumber(RegType::Dword, 4, v);
        if (TakeWord("qword:")) return ParseNumber(RegType::Qword, 8, v);
        if (TakeWord("hex:")) {
            v->type = RegType::Binary;
            return ParseHexBytes(&v->data);
        }
        if (TakeWord("hex(")) {
            std::size_t digits = 0;
            std::uint64_t type = 0;
            // At most eight digits, which fill the 32-bit type exactly. A ninth digit is left
            // where it is and fails the test for ')'.
            while (m_pos < m_line.size() && HexValue(m_line[m_pos]) >= 0 && digits < 8) {
                type = type * 16 + static_cast<std::uint64_t>(HexValue(m_line[m_pos++]));
                ++digits;
            }
            if (digits == 0 || !Take(')') || !Take(':')) return Fail("bad hex(type): form");
            v->type = static_cast<std::uint32_t>(type);
            return ParseHexBytes(&v->data);
        }
        return Fail("unknown value form");
    }

    std::string_view m_line;
    std::size_t m_pos = 0;
};

bool DecodeKeyName(std::string_view encoded, std::string* name) {
    name->clear();
    for (std::size_t i = 0; i < encoded.size(); ++i) {
        if (encoded[i] != '%') {
            *name += encoded[i];
            continue;
        }
        const int hi = i + 1 < encoded.size() ? HexValue(encoded[i + 1]) : -1;
        const int lo = i + 2 < encoded.size() ? HexValue(encoded[i + 2]) : -1;
        // A '%' without two hex digits behind it is an error, as EncodeKeyName does not write one.
        if (hi < 0 || lo < 0) return false;
        *name += static_cast<char>(hi * 16 + lo);
        // Skips the two digits; the loop's own step then passes the '%'.
        i += 2;
    }
    // Checked after decoding, so "%5c" and "%00" cannot bring a backslash or a NUL into a name.
    return IsValidKeyName(*name);
}

// Parses a whole hive file into `root`. On failure `error` names the line.
bool Parse(std::string_view text, Node* root, std::string* error) {
    *root = Node{};
    if (text.empty()) return true;  // nothing was ever written
    std::size_t lineNumber = 0;
    // The key of the latest header, to which value lines are added; null until a header was seen.
    // It points into the tree under `root` and stays valid because nodes do not move when others
    // are added.
    Node* current = nullptr;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = text.find('\n', pos);
        // The last line may lack its line end; `pos` then passes the end of the text and the loop
        // stops.
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(pos, end - pos);
        pos = end + 1;
        ++lineNumber;
        // Accepts files saved with "\r\n" line ends. A '\r' inside a text is written as an escape,
        // so none that belongs to the data is lost.
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        // Clears the tree again, so a caller does not see the keys that were read before the bad
        // line.
        const auto fail = [&](const std::string& what) {
            *error = "line " + std::to_string(lineNumber) + ": " + what;
            *root = Node{};
            return false;
        };
        if (lineNumber == 1) {
            if (line != kSignature) return fail("not a registry hive");
            continue;
        }
        if (line.empty() || line[0] == ';') continue;
        if (line[0] == '[') {
            if (line.size() < 2 || line.back() != ']') return fail("unterminated key header");
            const std::string_view path = line.substr(1, line.size() - 2);
            // A header gives a full path, so it is resolved from the root and not from the key
            // before it.
            current = root;
            if (path.empty()) continue;
            std::size_t start = 0;
            for (std::size_t depth = 1;; ++depth) {
                if (depth > kMaxKeyDepth) return fail("key nested too deep");
                const std::size_t sep = path.find('\\', start);
                std::string name;
                if (!DecodeKeyName(path.substr(start, sep - start), &name)) {
                    return fail("bad key name in header");
                }
                bool created = false;
                // Parents missing from the file are made on the way, and a header that occurs
                // twice leads back to the same key, so both parts are merged.
                current = current->AddChild(name, &created);
                if (sep == std::string_view::npos) break;
                start = sep + 1;
            }
            continue;
        }
        if (line[0] != '@' && line[0] != '"') return fail("unrecognised line");
        if (!current) return fail("value before the first key header");
        LineParser parser(line);
        RegistryValue value;
        if (!parser.ParseValue(&value)) return fail(parser.error);
        // When a name occurs twice in a key, compared without case, the later line wins and takes
        // the earlier one's place. This keeps value names unique.
        if (RegistryValue* existing = current->FindValue(value.name)) {
            *existing = std::move(value);
        } else {
            current->values.push_back(std::move(value));
        }
    }
    return true;
}

// ---------------------------------------------------------------- files ----

struct FileIdentity {
    // False in a default identity, which stands for "no file" and therefore equals no identity
    // made by Of.
    bool exists = false;
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    long long modifiedNs = 0;
    long long changedNs = 0;

    static FileIdentity Of(const struct stat& st) {
        FileIdentity id;
        id.exists = true;
        id.device = st.st_dev;
        id.inode = st.st_ino;
        id.size = st.st_size;
        id.modifiedNs =
            static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
        // The change time also moves when permissions change, so a file that could not be opened
        // is tried again after its mode was corrected. It also shows a rewrite whose modification
        // time was set back.
        id.changedNs =
            static_cast<long long>(st.st_ctim.tv_sec) * 1000000000LL + st.st_ctim.tv_nsec;
        return id;
    }

    bool operator==(const FileIdentity&) const = default;
};

RegStatus StatusFromErrno(int error) {
    // The three errors that mean missing permission or a read-only file system; the rest is
    // IoError.
    return (error == EACCES || error == EPERM || error == EROFS) ? RegStatus::AccessDenied
                                                                 : RegStatus::IoError;
}

// Closes a descriptor when it goes out of scope.
class FdOwner {
  public:
    explicit FdOwner(int fd = -1) : m_fd(fd) {}
    ~FdOwner() { Reset(); }
    FdOwner(const FdOwner&) = delete;
    FdOwner& operator=(const FdOwner&) = delete;
    // The source is left with -1, so exactly one of the two closes the descriptor.
    FdOwner(FdOwner&& other) noexcept : m_fd(std::exchange(other.m_fd, -1)) {}
    FdOwner& operator=(FdOwner&& other) noexcept {
        if (this != &other) {
            Reset();
            m_fd = std::exchange(other.m_fd, -1);
        }
        return *this;
    }
    int Get() const { return m_fd; }
    void Reset() {
        if (m_fd >= 0) ::close(m_fd);
        m_fd = -1;
    }

  private:
    int m_fd;
};

bool ReadAll(int fd, std::string* out, int* error) {
    out->clear();
    char buffer[65536];
    while (true) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) {
            // Interrupted by a signal before anything was read: not a failure, so it is tried
            // again.
            if (errno == EINTR) continue;
            *error = errno;
            return false;
        }
        if (n == 0) return true;
        // Checked before appending, so the text does not grow past the limit. The size is counted
        // while reading, since the file may grow after it was opened.
        if (out->size() + static_cast<std::size_t>(n) > kMaxHiveFileSize) {
            *error = EFBIG;
            return false;
        }
        out->append(buffer, static_cast<std::size_t>(n));
    }
}

bool WriteAll(int fd, std::string_view data) {
    while (!data.empty()) {
        const ssize_t n = ::write(fd, data.data(), data.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        // write may take less than it was given; the loop goes on with the rest.
        data.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

std::string DirectoryOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    // "hive" gives ".", "/hive" gives "/" and "/a/hive" gives "/a".
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

// mkdir -p with mode 0700 for the folders it makes.
RegStatus MakeDirectories(const std::string& dir) {
    struct stat st;
    if (::stat(dir.c_str(), &st) == 0) {
        return S_ISDIR(st.st_mode) ? RegStatus::Ok : RegStatus::IoError;
    }
    // Makes the parents in turn: for "/a/b" first "/a" at position 2, then "/a/b" at the end.
    // Starting at 1 avoids an empty prefix for an absolute path.
    for (std::size_t pos = 1; pos <= dir.size(); ++pos) {
        if (pos != dir.size() && dir[pos] != '/') continue;
        const std::string prefix = dir.substr(0, pos);
        // EEXIST covers parents that are there already and folders another process makes at the
        // same moment.
        if (::mkdir(prefix.c_str(), 0700) != 0 && errno != EEXIST) return StatusFromErrno(errno);
    }
    // mkdir says EEXIST for a plain file of that name too, so the result is checked once more.
    if (::stat(dir.c_str(), &st) != 0) return StatusFromErrno(errno);
    return S_ISDIR(st.st_mode) ? RegStatus::Ok : RegStatus::IoError;
}

void SyncDirectory(const std::string& dir) {
    FdOwner fd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    // On POSIX systems a rename is sure to survive a crash once the folder itself is synced.
    // Failure is not reported: by then the new file is in place.
    if (fd.Get() >= 0) ::fsync(fd.Get());
}

bool EntryExists(const std::string& path) {
    struct stat st;
    // lstat does not follow links, so a link that leads nowhere counts as an entry and its name as
    // taken.
    return ::lstat(path.c_str(), &st) == 0;
}

// ------------------------------------------------------------- reporter ----

std::mutex& ReporterMutex() {
    // A static inside a function is made at first use, so reports work even while other globals
    // are still being set up.
    static std::mutex mutex;
    return mutex;
}

std::function<void(const std::string&)>& Reporter() {
    static std::function<void(const std::string&)> reporter;
    return reporter;
}

void Report(const std::string& text) {
    std::function<void(const std::string&)> reporter;
    {
        std::lock_guard<std::mutex> lock(ReporterMutex());
        // The function is copied and called after the lock is gone, so a reporter may itself call
        // SetRegistryDamageReporter.
        reporter = Reporter();
    }
    if (reporter) {
        reporter(text);
    } else {
        std::fprintf(stderr, "registry: %s\n", text.c_str());
    }
}

}  // namespace

void SetRegistryDamageReporter(std::function<void(const std::string&)> reporter) {
    // Stores send their reports while holding their mutex, so a reporter must not call back into
    // the store it hears from: it would wait for itself. An empty function brings back the output
    // to stderr.
    std::lock_guard<std::mutex> lock(ReporterMutex());
    Reporter() = std::move(reporter);
}

// ---------------------------------------------------------------- store ----

struct RegistryStore::Impl {
    Impl(std::string filePath, std::shared_ptr<RegistryStore> lowerStore)
        : path(std::move(filePath)), lower(std::move(lowerStore)) {}

    std::string path;
    std::shared_ptr<RegistryStore> lower;  // read only; null when there is none
    std::optional<std::string> prefix;     // what kRegistryPrefixToken reads as
    // The text of the file as read or written last (the empty hive's text
    // when there is no file); nullopt when unknown (damaged, unreadable).
    std::optional<std::string> diskText;
    // Guards the state below it as well as `prefix` and `diskText`. Where two layers are locked
    // together, the upper store's mutex is taken first and the lower one's second; keep that
    // order, or two threads could wait for each other.
    std::mutex mutex;
    Node root;
    bool loaded = false;         // `root` reflects the file version `identity`
    FileIdentity identity;       // of the version read or written last
    FdOwner held;                // keeps that version's inode from being reused
    std::string damage;          // why the hive reads as empty, "" when it does not
    bool damagedOnDisk = false;  // the file on disk failed to parse
    int readError = 0;           // errno of a failure to read the file, 0 when none
    // The hive's folder was there at a read or write of this store. A folder
    // removed since (by whoever removed the settings, or a test its private
    // folder) is not made again: a program that ends later would otherwise
    // bring back a folder its owner has taken away.
    bool folderSeen = false;
    bool folderLooked = false;  // the folder was looked for at the store's first use

    // At the store's first use, whether its folder is there (a store made
    // before its folder, as on a first run, makes it at its first write).
    void NoteFolder() {
        if (folderLooked) return;
        folderLooked = true;
        if (EntryExists(DirectoryOf(path))) folderSeen = true;
    }

    void ClearTo(const FileIdentity& id, FdOwner fd) {
        // Marks the empty tree as loaded for this identity, so a damaged or unreadable file is
        // reported once and not at each access. `diskText` is reset because the tree no longer
        // matches what is on disk.
        root = Node{};
        diskText.reset();
        identity = id;
        held = std::move(fd);
        loaded = true;
    }

    // Brings `root` up to date with the file. Caller holds `mutex`.
    void Refresh() {
        NoteFolder();
        struct stat st;
        if (::stat(path.c_str(), &st) != 0) {
            // A missing file, or a missing folder on the way to it, is an ordinary empty hive.
            // Other errors, such as a folder that may not be searched, mean that the file may
            // exist unseen.
            const int error = (errno == ENOENT || errno == ENOTDIR) ? 0 : errno;
            // Same answer as last time: nothing to do, and no second report.
            if (loaded && !identity.exists && error == readError) return;
            SetUnreadable(error, FileIdentity{});
            return;
        }
        folderSeen = true;
        // The usual case: one stat and no reading. It also holds for a file that was damaged or
        // could not be read last time and has not changed since.
        if (loaded && FileIdentity::Of(st) == identity) return;

        FdOwner fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
        struct stat fst;
        if (fd.Get() < 0 || ::fstat(fd.Get(), &fst) != 0) {
            // The file may go away between stat and open. Then it is missing, not unreadable, and
            // writes stay allowed.
            if (errno == ENOENT) {  // removed since the stat
                SetUnreadable(0, FileIdentity{});
            } else {
                // Remembers the identity from the stat, so opening is tried again only after the
                // file has changed.
                SetUnreadable(errno, FileIdentity::Of(st));
            }
            return;
        }
        std::string text;
        int error = 0;
        if (!ReadAll(fd.Get(), &text, &error)) {
            // From here on the identity is that of the opened descriptor, not of the path, which
            // another process may have pointed at a newer file in the meantime.
            SetUnreadable(error, FileIdentity::Of(fst));
            return;
        }
        std::string why;
        Node parsed;
        if (Parse(text, &parsed, &why)) {
            // The token is replaced in the tree alone; `diskText` keeps the text as it stands in
            // the file.
            if (prefix) ReplaceInTexts(parsed, kRegistryPrefixToken, *prefix);
            root = std::move(parsed);
            diskText = std::move(text);
            identity = FileIdentity::Of(fst);
            held = std::move(fd);
            loaded = true;
            damagedOnDisk = false;
            readError = 0;
            damage.clear();
            return;
        }
        // The identity and the descriptor are kept although parsing failed, so the same bytes are
        // not parsed and reported again.
        ClearTo(FileIdentity::Of(fst), std::move(fd));
        damagedOnDisk = true;
        readError = 0;
        damage = path + ": damaged, " + why + "; it reads as empty until the next write";
        Report(damage);
    }

    // The file is missing (error 0) or cannot be read: the hive reads as
    // empty. Writes are refused while the file cannot be read, so that a file
    // this process cannot see is never replaced. `id` is the file's identity
    // when known, so that it is not tried again until it changes.
    void SetUnreadable(int error, const FileIdentity& id) {
        ClearTo(id, FdOwner());
        damagedOnDisk = false;
        readError = error;
        damage.clear();
        // A missing file counts as an empty hive whose text is known. Write can then see that a
        // change which only repeats the lower layer needs no file.
        if (error == 0) diskText = Serialize(root);
        if (error != 0) {
            damage = path + ": cannot be read (" + std::strerror(error) + ")";
            Report(damage);
        }
    }

    // Renames the damaged hive file to the first free "<file>.bad[.n]".
    bool KeepDamagedCopy() {
        std::string target = path + ".bad";
        for (int n = 1; EntryExists(target); ++n) {
            if (n > 1000) return false;
            target = path + ".bad." + std::to_string(n);
        }
        if (::rename(path.c_str(), target.c_str()) != 0) return false;
        Report(path + ": damaged hive kept as " + target);
        return true;
    }

    RegStatus Replace(const std::string& text) {
        // In the same folder, because a rename within one file system replaces the target in one
        // step. The fixed name is no clash between writers, as Write holds the file lock here.
        const std::string temp = path + ".tmp";
        FdOwner fd(::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
        if (fd.Get() < 0) return StatusFromErrno(errno);
        struct stat st;
        // The data is synced before the rename. In the other order a crash could leave the new
        // name on a file whose contents had not reached the disk.
        if (!WriteAll(fd.Get(), text) || ::fsync(fd.Get()) != 0 || ::fstat(fd.Get(), &st) != 0) {
            // Saved first, since unlink may set errno itself.
            const int error = errno;
            ::unlink(temp.c_str());
            return StatusFromErrno(error);
        }
        if (::rename(temp.c_str(), path.c_str()) != 0) {
            const int error = errno;
            ::unlink(temp.c_str());
            return StatusFromErrno(error);
        }
        SyncDirectory(DirectoryOf(path));
        diskText = text;
        // The tree in memory is what was just written, so its identity is recorded and the file
        // need not be read back. The descriptor is kept in `held` for the same inode.
        identity = FileIdentity::Of(st);
        held = std::move(fd);
        loaded = true;
        damagedOnDisk = false;
        damage.clear();
        return RegStatus::Ok;
    }

    // One read: takes `mutex`, re-reads the file when it changed and answers
    // read(key) for the key `names`, or KeyDeleted when that key is gone.
    template <class Reader>
    RegStatus Read(const std::vector<std::string>& names, Reader&& read) {
        std::lock_guard<std::mutex> lock(mutex);
        Refresh();
        // No file lock is taken for reading: a writer swaps the whole file by rename, so a reader
        // sees either the old text or the new one.
        Node* key = Walk(&root, names);
        if (!key) return RegStatus::KeyDeleted;
        return read(*key);
    }

    // One write transaction: takes `mutex` and the file lock, re-reads,
    // answers KeyDeleted when the key `names` is gone, otherwise runs
    // mutate(key, &changed) and writes. Nothing is written when the mutation
    // fails or changes nothing.
    template <class Mutation>
    RegStatus Write(const std::vector<std::string>& names, Mutation&& mutate) {
        // Excludes other threads using this store; the file lock further down excludes other
        // processes and other stores on the same path.
        std::lock_guard<std::mutex> lock(mutex);
        const std::string dir = DirectoryOf(path);
        NoteFolder();
        // Tested before MakeDirectories, which would otherwise bring the folder back.
        if (folderSeen && !EntryExists(dir)) {
            Report(dir + ": the settings folder was removed while the program ran; it is not "
                         "made again and the change is not saved");
            return RegStatus::IoError;
        }
        if (const RegStatus s = MakeDirectories(dir); s != RegStatus::Ok) return s;
        folderSeen = true;
        const std::string lockPath = path + ".lock";
        // The lock sits on a file of its own because the hive is replaced by rename. A lock on the
        // hive would stay with the old inode and not hold off a writer that opens the new one.
        FdOwner lockFd(::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
        if (lockFd.Get() < 0) return StatusFromErrno(errno);
        while (::flock(lockFd.Get(), LOCK_EX) != 0) {
            if (errno != EINTR) return StatusFromErrno(errno);
        }
        // After the lock is held, so the mutation is applied to the latest state and does not undo
        // what another process wrote while this one waited.
        Refresh();  // the lock is released when lockFd closes
        if (readError != 0) return StatusFromErrno(readError);
        Node* key = Walk(&root, names);
        // A key of the lower layer only is made in the own file for the
        // change; dropped again when nothing changes.
        bool madePath = false;
        // `lower` takes its own mutex inside FindKey while ours is held, which follows the order
        // upper before lower.
        if (!key && lower && lower->FindKey(JoinNames(names), "") == RegStatus::Ok) {
            key = &root;
            for (const std::string& name : names) {
                bool created = false;
                key = key->AddChild(name, &created);
            }
            madePath = true;
        }
        if (!key) return RegStatus::KeyDeleted;
        bool changed = false;
        // A mutation that fails or leaves `changed` false must not have altered the tree, because
        // the tree is kept as it is then. The mutations below therefore do their checks before
        // their first change.
        const RegStatus status = mutate(*key, &changed);
        if (status != RegStatus::Ok || !changed) {
            // The keys just made exist in memory alone. Clearing `loaded` makes the next Refresh
            // read the file and drop them.
            if (madePath) loaded = false;
            return status;
        }
        // Keeps the own file down to its differences. Setting a value to exactly what the lower
        // layer holds removes it from the own file, and reads then find it below.
        if (lower) {
            {
                std::lock_guard<std::mutex> lowerLock(lower->m_impl->mutex);
                lower->m_impl->Refresh();
                DropAlike(root, lower->m_impl->root);
            }
            // The union is as it was: nothing to write.
            if (!damagedOnDisk && diskText && Serialize(root) == *diskText) return RegStatus::Ok;
        }
        // The unreadable text is moved aside before the new file takes its name, so it can still
        // be rescued by hand. Without such a copy nothing is written.
        if (damagedOnDisk && !KeepDamagedCopy()) {
            loaded = false;  // the mutation applied to the empty stand-in: drop it
            return RegStatus::IoError;
        }
        const RegStatus written = Replace(Serialize(root));
        if (written != RegStatus::Ok) {
            loaded = false;  // forget the unwritten change; re-read on next use
            Refresh();
        }
        return written;
    }
};

RegistryStore::RegistryStore(std::string filePath)
    : m_impl(std::make_unique<Impl>(std::move(filePath), nullptr)) {}

RegistryStore::RegistryStore(std::string filePath, std::shared_ptr<RegistryStore> lower)
    : m_impl(std::make_unique<Impl>(std::move(filePath), std::move(lower))) {}

RegistryStore::~RegistryStore() = default;

const std::string& RegistryStore::FilePath() const { return m_impl->path; }

void RegistryStore::SetPrefixForToken(std::string prefix) {
    std::lock_guard<std::mutex> lock(m_impl->mutex);
    m_impl->prefix = std::move(prefix);
    // Texts already read have lost the token, so the new prefix can take effect only by reading
    // the file again.
    m_impl->loaded = false;
}

namespace {

// Resolves `base` then `sub`, filling both name lists.
RegStatus SplitBoth(std::string_view base, std::string_view sub, std::vector<std::string>* b,
                    std::vector<std::string>* s) {
    // The sum is limited too: two paths of 300 names each pass on their own, but the key at depth
    // 600 would make a file that Parse refuses.
    if (!SplitPath(base, b) || !SplitPath(sub, s) || b->size() + s->size() > kMaxKeyDepth) {
        return RegStatus::InvalidName;
    }
    return RegStatus::Ok;
}

}  // namespace

namespace {

// The answer of a read over both layers when neither found what was asked:
// NotFound when either has the key, else the own layer's answer.
RegStatus Neither(RegStatus own, RegStatus low) {
    // Example: the own file lacks the key and answers KeyDeleted, while the lower one has the key
    // but not the value and answers NotFound. The key exists in the union, so NotFound is the
    // answer.
    return own == RegStatus::NotFound || low == RegStatus::NotFound ? RegStatus::NotFound : own;
}

}  // namespace

RegStatus RegistryStore::FindKey(std::string_view base, std::string_view sub) {
    std::vector<std::string> b, s;
    if (const RegStatus st = SplitBoth(base, sub, &b, &s); st != RegStatus::Ok) return st;
    // KeyDeleted tells that `base` itself is gone, NotFound that `base` is there but `sub` is not.
    const RegStatus own = m_impl->Read(
        b, [&](Node& key) { return Walk(&key, s) ? RegStatus::Ok : RegStatus::NotFound; });
    if (own == RegStatus::Ok || !m_impl->lower) return own;
    // The own mutex was released when Read returned. The layers are asked one after the other, not
    // in one locked step.
    const RegStatus low = m_impl->lower->FindKey(base, sub);
    return low == RegStatus::Ok ? low : Neither(own, low);
}

RegStatus RegistryStore::CreateKey(std::string_view base, std::string_view sub, bool* created) {
    std::vector<std::string> b, s;
    if (const RegStatus st = SplitBoth(base, sub, &b, &s); st != RegStatus::Ok) return st;
    bool last = false;
    const RegStatus status = m_impl->Write(b, [&](Node& key, bool* changed) {
        Node* node = &key;
        for (const std::string& name : s) {
            // `last` ends up telling about the final name alone, while `changed` collects all of
            // them. An empty `sub` makes nothing and leaves both false.
            node = node->AddChild(name, &last);
            *changed = *changed || last;
        }
        return RegStatus::Ok;
    });
    // Set to false on failure too, as the keys made in memory were not saved.
    if (created) *created = status == RegStatus::Ok && last;
    return status;
}

RegStatus RegistryStore::DeleteKey(std::string_view base, std::string_view sub) {
    std::vector<std::string> b, s;
    if (const RegStatus st = SplitBoth(base, sub, &b, &s); st != RegStatus::Ok) return st;
    // A key is removed through its parent, so the base itself cannot be removed here.
    if (s.empty()) return RegStatus::InvalidName;
    return m_impl->Write(b, [&](Node& key, bool* changed) {
        Node* parent = Walk(&key, std::vector<std::string>(s.begin(), s.end() - 1));
        Node* target = parent ? parent->Child(s.back()) : nullptr;
        if (!target) return RegStatus::NotFound;
        // Subkeys are looked for in the own file. Values do not stand in the way: they go with the
        // key.
        if (!target->subkeys.empty()) return RegStatus::HasSubkeys;
        parent->subkeys.erase(Fold(s.back()));
        *changed = true;
        return RegStatus::Ok;
    });
}

RegStatus RegistryStore::DeleteTree(std::string_view base, std::string_view sub) {
    std::vector<std::string> b, s;
    if (const RegStatus st = SplitBoth(base, sub, &b, &s); st != RegStatus::Ok) return st;
    return m_impl->Write(b, [&](Node& key, bool* changed) {
        // Without a sub path the base key stays and loses its contents. An already empty key
        // counts as unchanged, so no file is written.
        if (s.empty()) {
            *changed = !key.values.empty() || !key.subkeys.empty();
            key.values.clear();
            key.subkeys.clear();
            return RegStatus::Ok;
        }
        Node* parent = Walk(&key, std::vector<std::string>(s.begin(), s.end() - 1));
        if (!parent || !parent->Child(s.back())) return RegStatus::NotFound;
        // Erasing the map entry destroys the node and, through its owned pointers, everything
        // below it.
        parent->subkeys.erase(Fold(s.back()));
        *changed = true;
        return RegStatus::Ok;
    });
}

RegStatus RegistryStore::GetValue(std::string_view key, std::string_view name, RegistryValue* out) {
    std::vector<std::string> k;
    if (!SplitPath(key, &k) || !IsValidValueName(name)) return RegStatus::InvalidName;
    // The own layer shadows the lower one: a value found here is final, whatever its type. It is
    // copied while the mutex is held, since the tree may be replaced after that.
    const RegStatus own = m_impl->Read(k, [&](Node& node) {
        const RegistryValue* v = node.FindValue(name);
        if (!v) return RegStatus::NotFound;
        if (out) *out = *v;
        return RegStatus::Ok;
    });
    if (own == RegStatus::Ok || !m_impl->lower) return own;
    const RegStatus low = m_impl->lower->GetValue(key, name, out);
    return low == RegStatus::Ok ? low : Neither(own, low);
}

RegStatus RegistryStore::SetValue(std::string_view key, const RegistryValue& value) {
    std::vector<std::string> k;
    if (!SplitPath(key, &k) || !IsValidValueName(value.name)) return RegStatus::InvalidName;
    return m_impl->Write(k, [&](Node& node, bool* changed) {
        // The spelling of an existing name is kept. Writing the same type and data again counts as
        // no change and leaves the file alone. The key must already exist in one of the layers,
        // otherwise Write answers KeyDeleted.
        if (RegistryValue* existing = node.FindValue(value.name)) {
            *changed = existing->type != value.type || existing->data != value.data;
            existing->type = value.type;
            existing->data = value.data;
        } else {
            node.values.push_back(value);
            *changed = true;
        }
        return RegStatus::Ok;
    });
}

RegStatus RegistryStore::SetValues(const std::vector<KeyedValue>& values) {
    // All paths and names are checked before the transaction starts, so one bad entry refuses the
    // whole batch and nothing is changed.
    std::vector<std::vector<std::string>> keys(values.size());
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (!SplitPath(values[i].key, &keys[i]) || keys[i].size() > kMaxKeyDepth ||
            !IsValidValueName(values[i].value.name))
            return RegStatus::InvalidName;
    }
    // Starts at the root, which is there in any hive, and makes missing keys on the way. The batch
    // is one transaction with a single file replacement, so readers see all of the values or none.
    return m_impl->Write({}, [&](Node& root, bool* changed) {
        for (std::size_t i = 0; i < values.size(); ++i) {
            Node* node = &root;
            for (const std::string& name : keys[i]) {
                bool created = false;
                node = node->AddChild(name, &created);
                *changed = *changed || created;
            }
            const RegistryValue& value = values[i].value;
            // When the batch names a value twice, the later entry finds the earlier one here and
            // overwrites it.
            if (RegistryValue* existing = node->FindValue(value.name)) {
                *changed = *changed || existing->type != value.type || existing->data != value.data;
                existing->type = value.type;
                existing->data = value.data;
            } else {
                node->values.push_back(value);
                *changed = true;
            }
        }
        return RegStatus::Ok;
    });
}

RegStatus RegistryStore::DeleteValue(std::string_view key, std::string_view name) {
    std::vector<std::string> k;
    if (!SplitPath(key, &k) || !IsValidValueName(name)) return RegStatus::InvalidName;
    return m_impl->Write(k, [&](Node& node, bool* changed) {
        RegistryValue* v = node.FindValue(name);
        // The own layer alone is searched: a value that only the lower layer holds gives NotFound.
        // Deleting an own value lets one of that name below show again.
        if (!v) return RegStatus::NotFound;
        // FindValue returns a pointer into the vector; its distance from the start is the index to
        // erase.
        node.values.erase(node.values.begin() + (v - node.values.data()));
        *changed = true;
        return RegStatus::Ok;
    });
}

RegStatus RegistryStore::SubkeyNames(std::string_view key, std::vector<std::string>* out) {
    out->clear();
    std::vector<std::string> k;
    if (!SplitPath(key, &k)) return RegStatus::InvalidName;
    std::map<std::string, std::string> names;  // by folded name, so in enumeration order
    const RegStatus own = m_impl->Read(k, [&](Node& node) {
        for (const auto& [folded, child] : node.subkeys) names.emplace(folded, child->name);
        return RegStatus::Ok;
    });
    // Stands for "no such key below" when there is no lower store, so the last line then returns
    // the own answer.
    RegStatus low = RegStatus::KeyDeleted;
    if (m_impl->lower) {
        std::vector<std::string> lowNames;
        low = m_impl->lower->SubkeyNames(key, &lowNames);
        // emplace does not replace an entry, so a key present in both layers is listed once, in
        // the own layer's spelling.
        for (std::string& name : lowNames) names.emplace(Fold(name), std::move(name));
    }
    for (auto& [folded, name] : names) out->push_back(std::move(name));
    // Ok when either layer has the key; otherwise the own layer's answer.
    return own == RegStatus::Ok || low != RegStatus::Ok ? own : low;
}

RegStatus RegistryStore::Values(std::string_view key, std::vector<RegistryValue>* out) {
    out->clear();
    std::vector<std::string> k;
    if (!SplitPath(key, &k)) return RegStatus::InvalidName;
    const RegStatus own = m_impl->Read(k, [&](Node& node) {
        *out = node.values;
        return RegStatus::Ok;
    });
    if (!m_impl->lower) return own;
    std::vector<RegistryValue> lowValues;
    const RegStatus low = m_impl->lower->Values(key, &lowValues);
    // Own values come first in their stored order, then those of the lower layer that no own value
    // hides. Names are compared folded, as in FindValue.
    for (RegistryValue& v : lowValues) {
        const std::string folded = Fold(v.name);
        bool shadowed = false;
        for (const RegistryValue& mine : *out) shadowed = shadowed || Fold(mine.name) == folded;
        if (!shadowed) out->push_back(std::move(v));
    }
    return own == RegStatus::Ok || low != RegStatus::Ok ? own : low;
}

std::string RegistryStore::DamageReport() {
    std::lock_guard<std::mutex> lock(m_impl->mutex);
    // Looks at the file again first, so damage that was repaired meanwhile is no longer reported.
    // It speaks for this store's own file, not for the lower one.
    m_impl->Refresh();
    return m_impl->damage;
}

// ----------------------------------------------------------------- root ----

namespace {

std::string UserConfigHomeWith(const std::function<const char*(const char*)>& lookup) {
    // A relative path is ignored, as the XDG base directory rules ask; it would change its meaning
    // with the working directory.
    if (const char* xdg = lookup("XDG_CONFIG_HOME"); xdg && xdg[0] == '/') return xdg;
    const char* home = lookup("HOME");
    // Without a usable HOME the user database is asked, and failing that the current folder is
    // used, giving "./.config".
    if (!home || !*home) {
        const struct passwd* pw = ::getpwuid(::getuid());
        home = pw ? pw->pw_dir : nullptr;
    }
    return std::string(home ? home : ".") + "/.config";
}

const char* ProcessEnvironment(const char* name) { return std::getenv(name); }

}  // namespace

std::string UserConfigHome() { return UserConfigHomeWith(ProcessEnvironment); }

std::string RegistryRootFolderWith(const std::function<const char*(const char*)>& lookup) {
    // An empty variable counts as unset here, unlike the one for the system folder below.
    if (const char* root = lookup("CALVORA_REGISTRY_ROOT"); root && *root) return root;
    return UserConfigHomeWith(lookup) + "/calvora/registry";
}

std::string RegistryRootFolder() { return RegistryRootFolderWith(ProcessEnvironment); }

std::string SystemRegistryFolder() {
    // Set but empty is a valid answer: RegistryStoreFor then builds its stores without a lower
    // layer.
    if (const char* folder = std::getenv("CALVORA_SYSTEM_REGISTRY")) return folder;
    // Where this library lies does not change while it is loaded: found
    // once, not at every registry access.
    static const std::string installed = [] {
        Dl_info info;
        // dladdr tells which loaded file contains this very function, and so where the library is
        // installed.
        if (::dladdr(reinterpret_cast<void*>(&SystemRegistryFolder), &info) == 0 ||
            info.dli_fname == nullptr)
            return std::string();
        std::error_code ec;
        // Links are resolved first, so a library reached through a link is judged by its real
        // place.
        const std::filesystem::path lib = std::filesystem::canonical(info.dli_fname, ec);
        if (ec) return std::string();
        const std::filesystem::path dir = lib.parent_path();
        // Only the layout ".../lib/calvora/<library>" counts as installed. From anywhere else,
        // such as a build folder, the result is empty and there is no lower layer.
        // "/usr/lib/calvora" gives "/usr/lib/calvora/registry".
        if (dir.filename() != "calvora" || dir.parent_path().filename() != "lib")
            return std::string();
        return (dir / "registry").string();
    }();
    return installed;
}

const char* RegistryHiveFileName(RegistryHive hive) {
    switch (hive) {
        case RegistryHive::ClassesRoot:
            return "HKEY_CLASSES_ROOT.hive";
        case RegistryHive::CurrentUser:
            return "HKEY_CURRENT_USER.hive";
        case RegistryHive::LocalMachine:
            return "HKEY_LOCAL_MACHINE.hive";
    }
    // Reached when the argument is none of the enumerators named above.
    return "HKEY_UNKNOWN.hive";
}

std::shared_ptr<RegistryStore> RegistryStoreFor(RegistryHive hive) {
    static std::mutex mutex;
    static std::string root, system;
    static std::shared_ptr<RegistryStore> stores[3];
    // Read at each call, so a change of the environment takes effect on the next one.
    const std::string current = RegistryRootFolder();
    const std::string currentSystem = SystemRegistryFolder();
    std::lock_guard<std::mutex> lock(mutex);
    // The cached stores belong to the old folders and are let go. Keys opened earlier share
    // ownership of their store and go on working with the old files.
    if (current != root || currentSystem != system) {
        root = current;
        system = currentSystem;
        for (auto& store : stores) store.reset();
    }
    // The hive's enumerator is the index, so its values have to lie between 0 and 2. Sharing one
    // store per hive lets the callers in this process share one tree and one mutex.
    std::shared_ptr<RegistryStore>& store = stores[static_cast<int>(hive)];
    if (!store) {
        const std::string own = root + "/" + RegistryHiveFileName(hive);
        std::shared_ptr<RegistryStore> lower;
        if (!system.empty()) {
            const std::string low = system + "/" + RegistryHiveFileName(hive);
            std::error_code ec;
            // A file must not be its own lower layer: DropAlike would find its values alike and
            // remove them. `equivalent` also catches two paths that lead to the same file; when it
            // fails, for instance because a file is missing, they count as different.
            if (own != low && !std::filesystem::equivalent(own, low, ec)) {
                lower = std::make_shared<RegistryStore>(low);
                // <prefix>/lib/calvora/registry
                std::filesystem::path folder = std::filesystem::path(system).lexically_normal();
                // A trailing slash leaves an empty last part, which would use up one of the three
                // steps upwards. "/usr/lib/calvora/registry/" loses it here and gives "/usr"
                // below.
                if (folder.filename().empty()) folder = folder.parent_path();
                lower->SetPrefixForToken(
                    folder.parent_path().parent_path().parent_path().string());
            }
        }
        store = std::make_shared<RegistryStore>(own, std::move(lower));
    }
    return store;
}

// ------------------------------------------------------------------ key ----

namespace {

std::string JoinPath(std::string_view base, std::string_view sub) {
    // Trailing backslashes go, as SplitPath allows one at the very end but not in the middle: "A\"
    // and "B" give "A\B". With an empty `sub` this just tidies `base`.
    if (!base.empty() && base.back() == '\\') base.remove_suffix(1);
    if (!sub.empty() && sub.back() == '\\') sub.remove_suffix(1);
    if (base.empty()) return std::string(sub);
    if (sub.empty()) return std::string(base);
    std::string path(base);
    path += '\\';
    path += sub;
    return path;
}

std::vector<std::uint8_t> TextBytes(std::string_view text) {
    // A NUL inside `text` is stored as it is; GetString later returns the part before it.
    std::vector<std::uint8_t> data(text.begin(), text.end());
    data.push_back(0);
    return data;
}

template <class T>
std::vector<std::uint8_t> LittleEndian(T value) {
    std::vector<std::uint8_t> data(sizeof(T));
    // 42 as a 32-bit number gives 2a 00 00 00 on any machine, whatever its own byte order.
    StoreLittleEndian(data.data(), value, sizeof(T));
    return data;
}

template <class T>
std::optional<T> FromLittleEndian(const std::optional<RegistryValue>& v, std::uint32_t type) {
    // Type and length must both fit. A Dword is not widened to a Qword, and a Dword with three
    // bytes of data reads as absent.
    if (!v || v->type != type || v->data.size() != sizeof(T)) return std::nullopt;
    return static_cast<T>(LoadLittleEndian(v->data.data(), sizeof(T)));
}

}  // namespace

RegistryKey RegistryKey::Open(RegistryHive hive, std::string_view path) {
    return Open(RegistryStoreFor(hive), path);
}

RegistryKey RegistryKey::Create(RegistryHive hive, std::string_view path, bool* created) {
    return Create(RegistryStoreFor(hive), path, created);
}

RegistryKey RegistryKey::Open(std::shared_ptr<RegistryStore> store, std::string_view path) {
    // The handle remembers the store and the path, not a node, so it stays usable when the tree is
    // re-read. It does not keep the key alive: after a deletion its calls find the key gone.
    if (!store || store->FindKey(path, {}) != RegStatus::Ok) return RegistryKey();
    return RegistryKey(std::move(store), JoinPath(path, {}));
}

RegistryKey RegistryKey::Create(std::shared_ptr<RegistryStore> store, std::string_view path,
                                bool* created) {
    if (created) *created = false;
    // Created from the root, so missing parents are made as well. A failed write gives an empty
    // handle, on which reads find nothing and writes answer KeyDeleted.
    if (!store || store->CreateKey({}, path, created) != RegStatus::Ok) return RegistryKey();
    return RegistryKey(std::move(store), JoinPath(path, {}));
}

bool RegistryKey::Exists() const {
    return m_store && m_store->FindKey(m_path, {}) == RegStatus::Ok;
}

RegistryKey RegistryKey::OpenSubkey(std::string_view path) const {
    if (!m_store || m_store->FindKey(m_path, path) != RegStatus::Ok) return RegistryKey();
    return RegistryKey(m_store, JoinPath(m_path, path));
}

RegistryKey RegistryKey::CreateSubkey(std::string_view path, bool* created) const {
    if (created) *created = false;
    // This key is the base and is not made again: when it was deleted meanwhile, the call fails
    // instead of bringing it back.
    if (!m_store || m_store->CreateKey(m_path, path, created) != RegStatus::Ok)
        return RegistryKey();
    return RegistryKey(m_store, JoinPath(m_path, path));
}

std::optional<RegistryValue> RegistryKey::Get(std::string_view name) const {
    RegistryValue v;
    // Missing key, missing value and invalid name all become nullopt; callers that must tell them
    // apart need the store's GetValue.
    if (!m_store || m_store->GetValue(m_path, name, &v) != RegStatus::Ok) return std::nullopt;
    return v;
}

std::optional<std::uint32_t> RegistryKey::GetDword(std::string_view name) const {
    return FromLittleEndian<std::uint32_t>(Get(name), RegType::Dword);
}

std::optional<std::uint64_t> RegistryKey::GetQword(std::string_view name) const {
    return FromLittleEndian<std::uint64_t>(Get(name), RegType::Qword);
}

std::optional<std::string> RegistryKey::GetString(std::string_view name) const {
    const std::optional<RegistryValue> v = Get(name);
    // Both text types are accepted, and the text comes back as stored: variables in an
    // ExpandString are not replaced here.
    if (!v || (v->type != RegType::String && v->type != RegType::ExpandString)) {
        return std::nullopt;
    }
    const std::string_view text = AsText(v->data, v->data.size());
    // Cuts at the first NUL. Data without one is taken whole, since find then gives npos.
    return std::string(text.substr(0, text.find('\0')));
}

std::optional<std::vector<std::string>> RegistryKey::GetMultiString(std::string_view name) const {
    const std::optional<RegistryValue> v = Get(name);
    std::vector<std::string> texts;
    // Data that is not a well-formed list counts as absent rather than giving a part of the texts.
    if (!v || v->type != RegType::MultiString || !SplitMultiString(v->data, &texts)) {
        return std::nullopt;
    }
    return texts;
}

std::optional<std::vector<std::uint8_t>> RegistryKey::GetBinary(std::string_view name) const {
    std::optional<RegistryValue> v = Get(name);
    if (!v || v->type != RegType::Binary) return std::nullopt;
    return std::move(v->data);
}

RegStatus RegistryKey::Set(std::string_view name, std::uint32_t type,
                           std::vector<std::uint8_t> data) const {
    // `data` is not checked against `type`. A mismatch is stored all the same, in the hex(type)
    // form, and the typed getters then ignore it.
    if (!m_store) return RegStatus::KeyDeleted;
    RegistryValue v;
    v.name = std::string(name);
    v.type = type;
    v.data = std::move(data);
    return m_store->SetValue(m_path, v);
}

RegStatus RegistryKey::SetDword(std::string_view name, std::uint32_t value) const {
    return Set(name, RegType::Dword, LittleEndian(value));
}

RegStatus RegistryKey::SetQword(std::string_view name, std::uint64_t value) const {
    return Set(name, RegType::Qword, LittleEndian(value));
}

RegStatus RegistryKey::SetString(std::string_view name, std::string_view text) const {
    return Set(name, RegType::String, TextBytes(text));
}

RegStatus RegistryKey::SetExpandString(std::string_view name, std::string_view text) const {
    return Set(name, RegType::ExpandString, TextBytes(text));
}

RegStatus RegistryKey::SetMultiString(std::string_view name,
                                      const std::vector<std::string>& texts) const {
    std::vector<std::uint8_t> data;
    for (const std::string& text : texts) {
        // An empty text would look like the end of the list, and a NUL would split one text in
        // two. The check comes before the store is touched.
        if (text.empty() || text.find('\0') != std::string::npos) return RegStatus::InvalidData;
        data.insert(data.end(), text.begin(), text.end());
        data.push_back(0);
    }
    // Ends the list. Without any texts it is the whole data, a lone NUL, which reads back as an
    // empty list.
    data.push_back(0);
    return Set(name, RegType::MultiString, std::move(data));
}

RegStatus RegistryKey::SetBinary(std::string_view name, std::vector<std::uint8_t> data) const {
    return Set(name, RegType::Binary, std::move(data));
}

std::vector<std::string> RegistryKey::SubkeyNames() const {
    std::vector<std::string> names;
    // The status is dropped, so a deleted key looks the same as one without subkeys; Exists tells
    // them apart.
    if (m_store) m_store->SubkeyNames(m_path, &names);
    return names;
}

std::vector<RegistryValue> RegistryKey::Values() const {
    std::vector<RegistryValue> values;
    if (m_store) m_store->Values(m_path, &values);
    return values;
}

RegStatus RegistryKey::DeleteValue(std::string_view name) const {
    return m_store ? m_store->DeleteValue(m_path, name) : RegStatus::KeyDeleted;
}

RegStatus RegistryKey::DeleteSubkey(std::string_view name) const {
    // Refused before the store is asked, so a handle without a store also answers InvalidName for
    // an empty name.
    if (name.empty()) return RegStatus::InvalidName;
    return m_store ? m_store->DeleteKey(m_path, name) : RegStatus::KeyDeleted;
}

RegStatus RegistryKey::DeleteSubkeyTree(std::string_view name) const {
    // DeleteTree takes an empty path as "empty this key itself", so an empty name must not reach
    // it from a call meant for a subkey.
    if (name.empty()) return RegStatus::InvalidName;
    return m_store ? m_store->DeleteTree(m_path, name) : RegStatus::KeyDeleted;
}
