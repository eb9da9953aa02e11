/*
 * Turns a help request into the path of one page file and has it shown. HtmlHelpPage derives the
 * book's folder from the book's name, picks a page name by command and finds that file in the
 * folder; on failure it gives an empty path and a reason. HtmlHelp shows the reason in a message
 * box, or passes the page to the installed viewer or else to the system. The installed viewer is
 * the only state kept between calls.
 */
#include "platform/win/html_help.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <system_error>

#include "platform/exceptions.h"
#include "platform/file.h"
#include "platform/message_box.h"
#include "platform/win/wnd.h"

namespace {

namespace fs = std::filesystem;

// The viewer is built on first use, so it can be installed even while other static objects are
// being initialised.
HtmlHelpViewer& InstalledHtmlHelpViewer() {
    static HtmlHelpViewer viewer;
    return viewer;
}

std::string HtmlHelpLower(std::string text) {
    // The lambda takes an unsigned char because std::tolower is undefined for the negative values
    // a plain char can hold.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// The file `name` of `folder`, matched without regard to case when the
// exact name is absent (pages written on a system that ignores case).
fs::path HtmlHelpFileIn(const fs::path& folder, const std::string& name) {
    std::error_code ec;
    if (fs::is_regular_file(folder / name, ec)) return folder / name;
    if (!fs::is_directory(folder, ec)) return {};
    // The order of a directory listing is unspecified, so of two files that differ only in case
    // either may be found, unless one has the exact name.
    for (const auto& entry : fs::directory_iterator(folder, ec))
        if (entry.is_regular_file(ec) &&
            HtmlHelpLower(entry.path().filename().string()) == HtmlHelpLower(name))
            return entry.path();
    return {};
}

// The page of a context id in the book's "contexts.txt"; empty when none.
// The table is read through the open that refuses a FIFO or a device under
// its name rather than waiting on it; `refusal` then says why in words.
std::string HtmlHelpContextPage(const fs::path& folder, std::uint32_t id, std::string* refusal) {
    fs::path table = HtmlHelpFileIn(folder, "contexts.txt");
    std::error_code ec;
    // Something other than a regular file under this name is still passed on, so that the caller
    // gets the reason for the refusal instead of hearing that the id has no topic.
    if (table.empty() && fs::exists(folder / "contexts.txt", ec)) table = folder / "contexts.txt";
    if (table.empty()) return {};
    std::string text;
    try {
        text = CFile::ReadAll(table.string());
    } catch (const CFileException& e) {
        *refusal = e.what();
        return {};
    }
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        if (const auto hash = line.find('#'); hash != std::string::npos) line.erase(hash);
        std::istringstream words(line);
        std::string number, page;
        // Blank lines, comments and lines without two words are skipped. From "0x10 intro.htm #
        // start" the id 16 and the page "intro.htm" remain; the first line with the wanted id
        // wins.
        if (!(words >> number >> page)) continue;
        char* end = nullptr;
        const unsigned long value = std::strtoul(number.c_str(), &end, 0);
        // Trailing characters make the number invalid. The range is checked before the cast below,
        // which would otherwise turn 0x100000001 into id 1.
        if (end == nullptr || *end != '\0' || value > 0xFFFFFFFFul) continue;
        if (static_cast<std::uint32_t>(value) == id) return page;
    }
    return {};
}

}  // namespace

std::string HtmlHelpPage(const std::string& book, unsigned command, std::uint32_t contextId,
                         const std::string& page, std::string* error) {
    auto fail = [&](const std::string& why) {
        if (error != nullptr) *error = why;
        return std::string();
    };
    if (book.empty()) return fail("The help file was not found.");
    const fs::path bookPath(book);
    // The book "/docs/Guide.chm" has its pages in "/docs/guide".
    const fs::path folder = bookPath.parent_path() / HtmlHelpLower(bookPath.stem().string());
    std::error_code ec;
    if (!fs::is_directory(folder, ec)) return fail("The help of " + book + " was not found.");
    std::string name;
    switch (command) {
        case HH_DISPLAY_TOPIC:
            // Only the last part of the path is kept, so "sub/intro.htm" asks for "intro.htm". A
            // name from the context table is not cut this way and has to pass the check after the
            // switch as it stands.
            name = fs::path(page).filename().string();
            break;
        case HH_DISPLAY_TOC:
        case HH_DISPLAY_INDEX:
            name = "index.htm";
            break;
        case HH_HELP_CONTEXT: {
            std::string refusal;
            name = HtmlHelpContextPage(folder, contextId, &refusal);
            if (!refusal.empty()) return fail(refusal);
            if (name.empty())
                return fail("The help of " + book + " has no topic for context " +
                            std::to_string(contextId) + ".");
            break;
        }
        default:
            return fail("The help viewer does not know command " + std::to_string(command) + ".");
    }
    // A page is a file of the book's own folder, never a path out of it.
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos ||
        name.find('\\') != std::string::npos)
        return fail("The help of " + book + " has no page " + name + ".");
    const fs::path file = HtmlHelpFileIn(folder, name);
    if (file.empty()) return fail("The help of " + book + " has no page " + name + ".");
    return fs::weakly_canonical(file, ec).string();
}

HtmlHelpViewer SetHtmlHelpViewer(HtmlHelpViewer viewer) {
    // The moved-from function is left in an unspecified state, so the new viewer must be assigned
    // before anyone calls it. The returned one lets a caller put it back later.
    HtmlHelpViewer previous = std::move(InstalledHtmlHelpViewer());
    InstalledHtmlHelpViewer() = std::move(viewer);
    return previous;
}

bool HtmlHelp(CWnd*, const std::string& book, unsigned command, std::uint32_t contextId,
              const std::string& page) {
    std::string error;
    const std::string file = HtmlHelpPage(book, command, contextId, page, &error);
    if (file.empty()) {
        ShowMessageBox(error, MB_OK | MB_ICONEXCLAMATION);
        return false;
    }
    // An installed viewer's answer is final: when it returns false, the system is not tried.
    if (const HtmlHelpViewer& viewer = InstalledHtmlHelpViewer()) return viewer(file);
    // Values above 32 count as success, as with ShellExecute.
    return ShellOpen("file://" + file) > 32;
}
