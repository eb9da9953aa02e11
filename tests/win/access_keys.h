#pragma once
// The access keys of menu entries, as a user presses them in an open menu:
// the character after a single "&" ("&&" is an ampersand), upper-cased.
// Two entries of one menu level with the same key make the key choose
// neither (the menu moves between them), so a test lists such pairs.

#include <cctype>
#include <map>
#include <string>
#include <vector>

namespace test_support {

// The access key of an entry's text, or 0 when it has none.
inline char AccessKey(const std::string& text) {
    for (std::size_t i = 0; i + 1 < text.size(); ++i) {
        if (text[i] != '&') continue;
        if (text[i + 1] == '&') {
            ++i;
            continue;
        }
        const unsigned char key = static_cast<unsigned char>(text[i + 1]);
        return key < 0x80 ? static_cast<char>(std::toupper(key)) : 0;
    }
    return 0;
}

// The entries of one menu level that share their access key with another,
// "key: first | second", one line per key.
inline std::vector<std::string> AccessKeyClashes(const std::vector<std::string>& texts) {
    std::map<char, std::vector<std::string>> byKey;
    for (const std::string& text : texts)
        if (const char key = AccessKey(text); key != 0) byKey[key].push_back(text);
    std::vector<std::string> clashes;
    for (const auto& [key, entries] : byKey) {
        if (entries.size() < 2) continue;
        std::string line = std::string(1, key) + ":";
        for (const std::string& entry : entries) line += " | " + entry;
        clashes.push_back(line);
    }
    return clashes;
}

}  // namespace test_support
