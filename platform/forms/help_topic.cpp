/*
 * Maps a topic name to a page file on disk and hands that file to the shell. HelpTopicFile does
 * the whole search without any user interface and reports failure as an empty string;
 * ShowHelpTopic runs it from the current program folder and turns an empty answer into a message
 * box.
 */
#include "platform/forms/help_topic.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>

#include "platform/message_box.h"
#include "platform/program_folders.h"
#include "platform/win/wnd.h"

namespace Forms {

namespace {

namespace fs = std::filesystem;

std::string HelpLower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

}  // namespace

std::string HelpTopicFile(const std::string& topic, const std::string& programFolder) {
    const auto split = topic.find("::");
    if (split == std::string::npos) return "";
    std::string helpFile = topic.substr(0, split);
    std::replace(helpFile.begin(), helpFile.end(), '\\', '/');
    std::string page = topic.substr(split + 2);
    std::replace(page.begin(), page.end(), '\\', '/');
    const fs::path helpPath(helpFile);
    // "Tools\Guide.chm::/HTML/t.htm" gives the book "guide" and, below, the page "t.htm"; the
    // folders inside the help file are dropped.
    const std::string book = HelpLower(helpPath.stem().string());
    const std::string pageName = fs::path(page).filename().string();
    // A page part ending in a slash has no file name, and "." or ".." would name a folder rather
    // than a page.
    if (book.empty() || pageName.empty() || pageName == "." || pageName == "..") return "";
    std::vector<fs::path> folders;
    for (const std::string& help : HelpSearchFolders(programFolder))
        folders.push_back(fs::path(help) / book);
    if (helpPath.has_parent_path()) folders.push_back(helpPath.parent_path() / book);
    for (const fs::path& folder : folders) {
        std::error_code ec;
        const fs::path exact = folder / pageName;
        if (fs::is_regular_file(exact, ec)) return fs::weakly_canonical(exact, ec).string();
        // Pages written on a system that ignores case keep their own case.
        if (!fs::is_directory(folder, ec)) continue;
        // An exact name has won by now; among names differing only in case, the first the
        // directory yields is taken.
        for (const auto& entry : fs::directory_iterator(folder, ec))
            if (entry.is_regular_file(ec) &&
                HelpLower(entry.path().filename().string()) == HelpLower(pageName))
                return entry.path().string();
    }
    return "";
}

bool ShowHelpTopic(const std::string& topic, CWnd*) {
    const std::string file = HelpTopicFile(topic, CurrentProgramFolder());
    if (file.empty()) {
        ShowMessageBox("The help topic " + topic + " is not available in this build.",
                       MB_OK | MB_ICONEXCLAMATION);
        return false;
    }
    // Results above 32 mean success, as with ShellExecute, so false can also mean that the open
    // failed.
    return ShellOpen("file://" + file) > 32;
}

}  // namespace Forms
