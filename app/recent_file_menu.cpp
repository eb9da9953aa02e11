/*
 * Finds the first entry in the id range, deletes the run that starts there and inserts the list's
 * current files at the same position, so the block keeps its place among its neighbours.
 */
#include "app/recent_file_menu.h"

#include <algorithm>

#include "platform/recent_file_list.h"
#include "platform/win/menu.h"

void UpdateRecentFileMenu(CMenu& menu, const CRecentFileList& list,
                          const std::string& currentFolder) {
    int first = -1;
    for (int i = 0; i < menu.GetMenuItemCount(); ++i) {
        const UINT id = menu.GetMenuItemID(i);
        if (id >= kIdFileMruFirst && id <= kIdFileMruLast) {
            first = i;
            break;
        }
    }
    if (first < 0) return;
    // Deleting moves the next entry up to `first`, so the index stays put.
    while (first < menu.GetMenuItemCount()) {
        const UINT id = menu.GetMenuItemID(first);
        if (id < kIdFileMruFirst || id > kIdFileMruLast) break;
        menu.DeleteMenu(static_cast<UINT>(first), MF_BYPOSITION);
    }
    const int count =
        std::min(list.GetSize(), static_cast<int>(kIdFileMruLast - kIdFileMruFirst + 1));
    if (count == 0) {
        // The placeholder carries the first id of the range, so the next opening finds the block
        // again.
        menu.InsertMenu(static_cast<UINT>(first), MF_BYPOSITION | MF_STRING | MF_GRAYED,
                        kIdFileMruFirst, "Recent File");
        return;
    }
    for (int i = 0; i < count; ++i)
        menu.InsertMenu(static_cast<UINT>(first + i), MF_BYPOSITION | MF_STRING,
                        kIdFileMruFirst + static_cast<unsigned>(i),
                        list.GetMenuText(i, currentFolder));
}
