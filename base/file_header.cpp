#include "base/file_header.h"

#include <cassert>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

#include "platform/exceptions.h"
#include "platform/file.h"

namespace {

// Header bytes as they may appear in a message: bytes outside printable
// ASCII shown as \xHH.
std::string Printable(const std::string& bytes) {
    static const char digits[] = "0123456789ABCDEF";
    std::string text;
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte < 0x7F) {
            text += c;
        } else {
            text += "\\x";
            text += digits[byte >> 4];
            text += digits[byte & 15];
        }
    }
    return text;
}

// What a file of each of our signatures is, in words for a message.
std::string KindOfSignature(const char* signature) {
    static const struct {
        const char* signature;
        const char* kind;
    } kKinds[] = {{"KP", "a problem file"},      {"KM", "a model file"},   {"KD", "a data file"},
                  {"DD", "a data file"},         {"KY", "a circuit file"}, {"KR", "a results file"},
                  {"KS", "a picture-state file"}};
    for (const auto& k : kKinds)
        if (std::strcmp(k.signature, signature) == 0) return k.kind;
    return std::string("a file of the \"") + signature + "\" kind";
}

}  // namespace

CFile& WriteFileSignature(CFile& file, const FileHeader& header) {
    assert(header.signature && header.version && "FileHeader needs a signature and a version");
    file.Write(header.signature, static_cast<unsigned>(std::strlen(header.signature)));
    file.Write(header.version, static_cast<unsigned>(std::strlen(header.version)));
    return file;
}

CFile& ReadFileExact(CFile& file, void* buffer, std::size_t count) {
    auto* out = static_cast<unsigned char*>(buffer);
    // One request for every size in use; sizes beyond a 32-bit count go in
    // several, each of which must be complete.
    constexpr std::size_t kMax = std::numeric_limits<unsigned>::max();
    do {
        const auto n = static_cast<unsigned>(count < kMax ? count : kMax);
        if (file.Read(out, n) != n) ThrowEndOfFile(file.GetFilePath());
        out += n;
        count -= n;
    } while (count > 0);
    return file;
}

CFile& CheckFileHeader(CFile& file, FileHeader& header) {
    assert(header.signature && header.version && "FileHeader needs a signature and a version");
    const std::size_t s = std::strlen(header.signature);
    const std::size_t v = std::strlen(header.version);
    std::string signature(s, '\0');
    std::string version(v, '\0');  // std::string keeps the terminator after v bytes

    ReadFileExact(file, signature.data(), s);
    ReadFileExact(file, version.data(), v);

    if (std::memcmp(signature.data(), header.signature, s) != 0) {
        // Said in words: the user opened a file of another kind (or none
        // of ours), the signature bytes mean nothing to them.
        throw CArchiveException::NotOfKind(file.GetFilePath(), KindOfSignature(header.signature));
    }
    // Unsigned byte-by-byte comparison; memcmp compares as unsigned char.
    if (std::memcmp(version.data(), header.version, v) > 0) {
        ThrowBadIndex(file.GetFilePath(), "file version \"" + Printable(version) +
                                              "\" is newer than \"" + header.version + "\"");
    }
    const long number = std::strtol(version.c_str(), nullptr, 0);
    // The text comparison lets through texts that sort below a blank (a tab,
    // a line feed, ...), which the number reading skips: "\t999" is not
    // newer as text but is as a number, and the number decides the layout.
    if (number > std::strtol(header.version, nullptr, 0)) {
        ThrowBadIndex(file.GetFilePath(), "file version \"" + Printable(version) +
                                              "\" is newer than \"" + header.version + "\"");
    }
    header.versionNumber = static_cast<std::int32_t>(
        number > std::numeric_limits<std::int32_t>::max() ? std::numeric_limits<std::int32_t>::max()
        : number < std::numeric_limits<std::int32_t>::min()
            ? std::numeric_limits<std::int32_t>::min()
            : number);
    return file;
}

std::int32_t CheckFileHeader(CFile& file, const char* signature, const char* highestVersion) {
    FileHeader header{signature, highestVersion, 0};
    CheckFileHeader(file, header);
    return header.versionNumber;
}
