/*
 * Names the searched places for the user and tests a found folder by opening it: HelpMissingText
 * joins the list from HelpPlacesSearched into one message, while UsableHelpFolder takes the answer
 * of FindHelpFolder.
 */
#include "app/help_places.h"

#include <cstdlib>
#include <filesystem>

#include "app/help_pane.h"
#include "app/help_store.h"
#include "platform/resources.h"

std::vector<std::string> HelpPlacesSearched(const std::string& exePath) {
    // A variable set to an empty text counts as unset, the same test FindHelpFolder makes.
    if (const char* env = std::getenv(kHelpDirVariable); env != nullptr && *env != '\0')
        return {std::string("$") + kHelpDirVariable + " (" + env + ")"};
    const std::filesystem::path exeFolder = std::filesystem::path(exePath).parent_path();
    std::vector<std::string> places;
    for (const char* relative : {"help", "../help", "../../help", "../share/calvora/help"})
        places.push_back((exeFolder / relative).lexically_normal().string());
    return places;
}

std::string UsableHelpFolder(const std::string& exePath) {
    const std::string folder = FindHelpFolder(exePath);
    if (folder.empty()) return {};
    // The store is local and only proves that the folder opens; callers get the path.
    CHelpStore store;
    return store.Open(folder) ? folder : std::string();
}

std::string HelpMissingText(const std::string& exePath) {
    std::string places;
    for (const std::string& place : HelpPlacesSearched(exePath))
        places += (places.empty() ? "" : ", ") + place;
    return FormatResString(kIdsHelpFileMissing, {places});
}
