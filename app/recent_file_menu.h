#pragma once
// The recent files in the File menu: the entry "Recent File" (command
// 57616) stands for the list; when the menu opens it is replaced by one
// entry per file (commands 57616 onwards), or stays as a grayed
// placeholder while the list is empty.

#include <string>

class CMenu;
class CRecentFileList;

inline constexpr unsigned kIdFileMruFirst = 57616;
inline constexpr unsigned kIdFileMruLast = 57631;

// Rewrites the recent-file entries of a menu about to open; a menu without
// them is left alone. `currentFolder` shortens the paths below it.
void UpdateRecentFileMenu(CMenu& menu, const CRecentFileList& list,
                          const std::string& currentFolder);
