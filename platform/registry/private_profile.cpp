/*
 * Reads and writes settings files as plain lines of text, with no copy kept between calls: each
 * read or write loads the whole file again. Reads walk the lines, tracking whether the current
 * section is the wanted one, and stop at the first matching key. A write changes or adds one entry
 * in the loaded lines and then replaces the whole file, so comments and unknown lines pass
 * through. The integer functions are built on the text ones. Failures to read arrive as
 * CFileException, which reads turn into the default and writes into false.
 */
#include "platform/registry/private_profile.h"

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include "platform/exceptions.h"
#include "platform/file.h"
#include "platform/registry/registry.h"
#include "platform/temporary_file.h"

namespace {

// Folds ASCII letters by hand, so the result does not depend on the locale; other bytes must match
// exactly.
bool ProfileSameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

// The result is a view into the caller's text, which must outlive it.
std::string_view ProfileTrim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

// The file's lines, read whole through the open that refuses a FIFO or a
// device rather than waiting on it. A missing file has none. A refused one
// is said on standard error (the reads have no other way to say it) and
// throws CFileException.
std::vector<std::string> ProfileReadLines(const std::string& path) {
    std::vector<std::string> lines;
    std::string text;
    try {
        text = CFile::ReadAll(path);
    } catch (const CFileException& e) {
        if (e.m_cause == CFileException::fileNotFound) return lines;
        std::fprintf(stderr, "settings: %s\n", e.what());
        throw;
    }
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        // The carriage return is dropped here because the writer ends every line with "\r\n"
        // itself; kept, it would be doubled on each write.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

// The section a line opens, if it opens one.
bool ProfileSectionOf(std::string_view line, std::string_view* name) {
    line = ProfileTrim(line);
    if (line.size() < 2 || line.front() != '[') return false;
    // Text after the first "]" is ignored: "[ A ] note" opens section "A".
    const std::size_t close = line.find(']');
    if (close == std::string_view::npos) return false;
    *name = ProfileTrim(line.substr(1, close - 1));
    return true;
}

// Splits at the first "=", so "a = b=c" gives key "a" and value "b=c". Lines starting with ";" or
// "#" are comments even when they hold a "=". Both results are views into the line.
bool ProfileKeyOf(std::string_view line, std::string_view* key, std::string_view* value) {
    const std::size_t eq = line.find('=');
    if (eq == std::string_view::npos) return false;
    const std::string_view trimmed = ProfileTrim(line);
    if (!trimmed.empty() && (trimmed.front() == ';' || trimmed.front() == '#')) return false;
    *key = ProfileTrim(line.substr(0, eq));
    *value = ProfileTrim(line.substr(eq + 1));
    return !key->empty();
}

}  // namespace

std::string UserConfigFolder() {
    if (const char* root = std::getenv("CALVORA_REGISTRY_ROOT"); root && *root) return root;
    return UserConfigHome() + "/calvora";
}

std::string PrivateProfilePath(std::string_view fileName) {
    // A slash anywhere marks a path: "./x.ini" is taken from the current folder, "x.ini" from the
    // configuration folder.
    if (fileName.find('/') != std::string_view::npos) return std::string(fileName);
    return UserConfigFolder() + "/" + std::string(fileName);
}

std::string GetPrivateProfileString(std::string_view section, std::string_view key,
                                    std::string_view defaultValue, std::string_view fileName) {
    std::vector<std::string> lines;
    try {
        lines = ProfileReadLines(PrivateProfilePath(fileName));
    } catch (const CFileException&) {
        return std::string(defaultValue);
    }
    bool inSection = false;
    for (const std::string& line : lines) {
        std::string_view name, k, v;
        // The header test comes first, so a line such as "[a]=b" opens a section and is not read
        // as a key.
        if (ProfileSectionOf(line, &name)) {
            inSection = ProfileSameName(name, section);
        } else if (inSection && ProfileKeyOf(line, &k, &v) && ProfileSameName(k, key)) {
            // A key that is present with nothing after its "=" gives an empty text, not the
            // default.
            return std::string(v);
        }
    }
    return std::string(defaultValue);
}

int GetPrivateProfileInt(std::string_view section, std::string_view key, int defaultValue,
                         std::string_view fileName) {
    // The empty default makes a missing entry look like an empty one; both fail the digits test
    // below and give the caller's default.
    const std::string text = GetPrivateProfileString(section, key, "", fileName);
    std::string_view digits = ProfileTrim(text);
    // std::from_chars accepts a leading "-" but not a "+".
    if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
    int value = 0;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // The whole text must be consumed: "12abc" stops at "a" and gives the default, as does a
    // number too large for int.
    if (digits.empty() || ec != std::errc() || end != digits.data() + digits.size())
        return defaultValue;
    return value;
}

bool WritePrivateProfileString(std::string_view section, std::string_view key,
                               std::string_view value, std::string_view fileName) {
    // Refuses names and values that would read back differently: a "=" would end the key early, a
    // "]" the section name, and a line break would split the value.
    if (section.empty() || key.empty() || key.find('=') != std::string_view::npos ||
        value.find('\n') != std::string_view::npos || section.find(']') != std::string_view::npos)
        return false;
    const std::string path = PrivateProfilePath(fileName);
    // A file that is there but cannot be read is left as it is.
    std::vector<std::string> lines;
    try {
        lines = ProfileReadLines(path);
    } catch (const CFileException&) {
        return false;
    }
    const std::string entry = std::string(key) + "=" + std::string(value);
    bool inSection = false, done = false;
    // Stays at the end of the file unless another header follows the section. The search covers
    // just the first section of this name; an entry added there precedes any in a later section of
    // the same name, so reads find it first.
    std::size_t sectionEnd = lines.size();
    bool sectionFound = false;
    for (std::size_t i = 0; i < lines.size() && !done; ++i) {
        std::string_view name, k, v;
        if (ProfileSectionOf(lines[i], &name)) {
            if (inSection) {
                sectionEnd = i;
                break;
            }
            inSection = ProfileSameName(name, section);
            if (inSection) sectionFound = true;
        } else if (inSection && ProfileKeyOf(lines[i], &k, &v) && ProfileSameName(k, key)) {
            // The whole line is replaced, so the key takes the caller's spelling and blanks around
            // "=" are lost.
            lines[i] = entry;
            done = true;
        }
    }
    if (!done) {
        if (sectionFound) {
            // After the section's last non-blank line.
            std::size_t at = sectionEnd;
            while (at > 0 && ProfileTrim(lines[at - 1]).empty()) --at;
            // For "[A]", "x=1", "", "[B]" the section ends at index 3 and the blank line moves the
            // position back to 2, so the new entry follows "x=1" and the blank line still
            // separates the sections.
            lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(at), entry);
        } else {
            lines.push_back("[" + std::string(section) + "]");
            lines.push_back(entry);
        }
    }
    std::error_code ec;
    const std::filesystem::path target(path);
    // Passing the error code keeps a failure here from throwing; the answer to the caller rests on
    // the replacement below.
    if (target.has_parent_path()) std::filesystem::create_directories(target.parent_path(), ec);
    std::string text;
    // Every line gets "\r\n", so a file with bare line feeds is converted whole by its first
    // successful write.
    for (const std::string& line : lines) text += line + "\r\n";
    try {
        TemporaryFile::ReplaceContents(path, text);
    } catch (const CFileException&) {
        return false;
    }
    return true;
}

bool WritePrivateProfileInt(std::string_view section, std::string_view key, int value,
                            std::string_view fileName) {
    return WritePrivateProfileString(section, key, std::to_string(value), fileName);
}
