/*
 * Turns the program's arguments into run options and a checked pair of paths. SplitArguments
 * rebuilds one text from the argument vector and hands it to SplitCommandLine, so both forms of
 * input follow one set of quoting rules. The switch words then go to ParseSwitches, which looks
 * them up in the string table, and the paths to CheckFiles. CheckFiles finds each file's kind from
 * its extension and packs the two kinds into the direction that later steps take apart again.
 */
#include "converter/command_line.h"

#include <filesystem>
#include <system_error>

#include "converter/string_table.h"
#include "platform/message_box.h"

namespace Morphadex {

namespace {

// Only the space separates words here; a tab is part of the word it stands in.
void CmdSkipBlanks(const std::string& s, std::size_t* i) {
    while (*i < s.size() && s[*i] == ' ') ++*i;
}

// Reads one argument and leaves the index on the first character of the next, or at the end of the
// text. For "my file.des" out.xlsx with the quotes as written, it returns my file.des without them
// and stops at the o.
std::string CmdReadArgument(const std::string& s, std::size_t* i) {
    std::string arg;
    bool quoted = false;
    while (*i < s.size()) {
        const char c = s[*i];
        if (c == ' ' && !quoted) break;
        if (c == '\\' && !quoted) {
            std::size_t n = 0;
            while (*i < s.size() && s[*i] == '\\') {
                ++n;
                ++*i;
            }
            if (*i < s.size() && s[*i] == '"') {
                // Three backslashes before a quote give one backslash and a literal quote; two
                // give one backslash and a quote that opens a quoted part.
                arg.append(n / 2, '\\');
                if (n % 2 == 1) {
                    arg.push_back('"');
                    ++*i;
                }
                // An even run leaves the quote to open a quoted part.
            } else {
                arg.append(n, '\\');
            }
            continue;
        }
        if (c == '"') {
            quoted = !quoted;
            ++*i;
            continue;
        }
        arg.push_back(c);
        ++*i;
    }
    CmdSkipBlanks(s, i);
    return arg;
}

std::string CmdLower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

void CmdReport(int id, const std::string& p1, bool batchMode) {
    ShowMessageBox(FormatResString(id, p1), MB_OK | (batchMode ? MB_ICONERROR : MB_ICONWARNING));
}

}  // namespace

CommandLine SplitCommandLine(const std::string& text) {
    CommandLine line;
    std::size_t i = 0;
    CmdSkipBlanks(text, &i);
    // Switches are taken only while they lead. After the first file argument this loop is over, so
    // a later word such as -b is read as a file.
    while (i < text.size() && (text[i] == '/' || text[i] == '-')) {
        const std::size_t end = text.find(' ', i);
        const std::size_t stop = end == std::string::npos ? text.size() : end;
        // An absolute path ("/home/a.des") is a file, not a switch.
        if (text[i] == '/' &&
            text.substr(i + 1, stop - i - 1).find_first_of("/.") != std::string::npos)
            break;
        ++i;
        line.switches.push_back(text.substr(i, stop - i));
        i = stop;
        CmdSkipBlanks(text, &i);
    }
    while (i < text.size()) line.files.push_back(CmdReadArgument(text, &i));
    return line;
}

CommandLine SplitArguments(const std::vector<std::string>& args) {
    std::string text;
    for (const std::string& arg : args) {
        if (!text.empty()) text.push_back(' ');
        if (arg.empty()) {
            // Without the quotes an empty argument would vanish in the join; with them it comes
            // back as an empty argument of its own.
            text += "\"\"";
            continue;
        }
        // A blank goes inside quotes of its own; a quote is escaped with a
        // backslash, and the backslashes before it are doubled.
        std::size_t backslashes = 0;
        for (const char c : arg) {
            if (c == '\\') {
                ++backslashes;
                text.push_back(c);
                continue;
            }
            if (c == '"') {
                // The backslashes already copied are matched by as many again plus one. A single
                // backslash before a quote thus becomes three, which CmdReadArgument reads back as
                // one backslash and a literal quote.
                text.append(backslashes + 1, '\\');
                text.push_back('"');
            } else if (c == ' ') {
                text += "\" \"";
            } else {
                text.push_back(c);
            }
            backslashes = 0;
        }
    }
    return SplitCommandLine(text);
}

// Changes only the options its words name, so whatever the caller set before stays for the others.
void ParseSwitches(const std::vector<std::string>& words, RunOptions* options) {
    bool kindSeen = false;
    for (const std::string& word : words) {
        const std::string lowered = CmdLower(word);
        int found = 0;
        for (int id = 801; id <= 822 && !found; ++id) {
            const std::optional<std::string> text = ConverterString(id);
            if (text && *text == lowered) found = id;
        }
        // The first label kind named clears all three, and later ones add to it: b followed by v
        // converts blocks and vertices but no edges.
        auto kind = [&](bool* own) {
            if (!kindSeen) {
                options->convertBlocks = options->convertEdges = options->convertVertices = false;
                kindSeen = true;
            }
            *own = true;
        };
        switch (found) {
            case 801:
                options->batchMode = true;
                break;
            case 803:
                options->definedOnly = true;
                break;
            case 805:
                kind(&options->convertBlocks);
                break;
            case 807:
                kind(&options->convertEdges);
                break;
            case 809:
                kind(&options->convertVertices);
                break;
            case 811:
                options->newOnly = true;
                break;
            case 813:
                options->presentOnly = true;
                break;
            case 815:
                options->ignoreCase = true;
                break;
            case 819:
                options->noProgress = true;
                break;
            case 821:
                // Skipping is a way of running in batch mode: /k alone
                // converts at once, it opens no window.
                options->batchMode = true;
                options->skipWrong = true;
                break;
            default:
                break;  // r, and any word the table does not hold
        }
    }
}

// The position of the extension among the strings from 111 on is the data kind, so a match at
// string 113 gives 3. The first missing or empty string ends the search, which means the list may
// have no gaps. The comparison is exact, so callers pass lower case.
int KindOfExtension(const std::string& extension) {
    for (int k = 1;; ++k) {
        const std::optional<std::string> text = ConverterString(110 + k);
        if (!text || text->empty()) break;
        if (*text == extension) return k;
    }
    if (extension == "xlsx" || extension == "xls") return kKindWorkbook;
    if (extension == "txt") return kKindText;
    return -1;
}

// The numbers are not simply the kind less one: kind 3 gives 2, but kind 4 gives 4 and kind 7
// gives 8. A kind outside 1 to 7 gives 0, the same as kind 1, so callers check the range
// themselves.
int ProblemTypeOfKind(int kind) {
    static const int types[] = {0, 0, 1, 2, 4, 5, 6, 8};
    return kind >= 1 && kind <= 7 ? types[kind] : 0;
}

std::string KindTag(int kind) {
    static const char* const tags[] = {"", "ES", "MS", "HT", "SA", "CF", "HE", "EC"};
    return kind >= 1 && kind <= 7 ? tags[kind] : "";
}

bool CreateFolderPath(const std::string& folder) {
    std::error_code ec;
    if (std::filesystem::is_directory(folder, ec)) return true;
    // One call of create_directory makes one level, so missing parents are made first by
    // recursion. The root is its own parent, and the comparison with the folder itself ends the
    // recursion there.
    const std::filesystem::path parent = std::filesystem::path(folder).parent_path();
    if (!parent.empty() && parent != std::filesystem::path(folder) &&
        !CreateFolderPath(parent.string()))
        return false;
    std::filesystem::create_directory(folder, ec);
    return !ec && std::filesystem::is_directory(folder, ec);
}

// Each refusal shows its message and then yields false through the comma operator. Paths already
// made absolute stay changed in the structure.
bool CheckFiles(FileCheck* f, bool batchMode) {
    if (f->sourcePath.empty()) return CmdReport(1001, {}, batchMode), false;
    if (f->destinationPath.empty()) return CmdReport(1002, {}, batchMode), false;
    std::error_code ec;
    const std::filesystem::path source = std::filesystem::absolute(f->sourcePath, ec);
    if (ec || source.empty()) return CmdReport(1019, f->sourcePath, batchMode), false;
    f->sourcePath = source.lexically_normal().string();
    const std::filesystem::path destination = std::filesystem::absolute(f->destinationPath, ec);
    if (ec || destination.empty()) return CmdReport(1020, f->destinationPath, batchMode), false;
    f->destinationPath = destination.lexically_normal().string();
    // Only the file name is searched, so a dot in a folder name does not count as the start of an
    // extension.
    auto extensionOf = [](const std::filesystem::path& p) {
        const std::string name = p.filename().string();
        const std::size_t dot = name.rfind('.');
        return dot == std::string::npos ? std::string() : CmdLower(name.substr(dot + 1));
    };
    const int sourceKind = KindOfExtension(extensionOf(source));
    if (sourceKind < 1) return CmdReport(1005, f->sourcePath, batchMode), false;
    const std::string destinationExtension = extensionOf(destination);
    const int destinationKind = KindOfExtension(destinationExtension);
    if (destinationKind < 1) return CmdReport(1005, f->destinationPath, batchMode), false;
    // Exactly one side must be a data file; two data files, or two of the workbook and text kinds,
    // are refused.
    const bool oneData = (sourceKind < 16) != (destinationKind < 16);
    if (!oneData) return CmdReport(1006, {}, batchMode), false;
    if (destinationExtension == "xls") {
        // The old binary workbook is read only; nothing here writes one.
        ShowMessageBox(
            "\"" + f->destinationPath +
                "\": an .xls workbook can be read but not written. Choose an .xlsx destination.",
            MB_OK | (batchMode ? MB_ICONERROR : MB_ICONWARNING));
        return false;
    }
    // Kind 1 to kind 17 gives 1 * 256 + 17 = 273; dividing by 256 brings back the source kind and
    // the remainder the destination kind.
    f->direction = sourceKind * 256 + destinationKind;
    // The source is tested before the destination folder is made, so a mistyped source leaves no
    // new folder behind.
    if (!std::filesystem::exists(source, ec))
        return CmdReport(1003, f->sourcePath, batchMode), false;
    const std::string folder = destination.parent_path().string();
    if (folder.empty() || CreateFolderPath(folder)) {
        f->destinationExists = std::filesystem::exists(destination, ec);
        return true;
    }
    CmdReport(1018, folder, batchMode);
    return false;
}

}  // namespace Morphadex
