/*
 * Fills a multi-select list with the result names and hands the owner either the chosen positions
 * or a refusal; apart from that, a check of the environment tells whether a desktop is there.
 */
#include "study/atelion/app/frm_export.h"

#include <cstdlib>
#include <cstring>

#include "study/atelion/atelion_texts.h"

namespace Atelion {

frmExport::frmExport(std::vector<std::string> resultNames,
                     std::function<void(bool, std::vector<int>)> WZ)
    : Forms::Form(Text(105), 4200, 3400), m_names(std::move(resultNames)), m_wz(std::move(WZ)) {
    closeBox = false;
}

void frmExport::CreateControls() {
    List1.Create(*this, 120, 120, 3870, 2280, true);
    for (const std::string& name : m_names) List1.AddItem(name);
    Export.Create(*this, Text(106), 120, 2520, 2200, 375);
    Cancel.Create(*this, Text(107), 2790, 2520, 1200, 375);
    Export.SetDefault(true);
    Cancel.SetCancel(true);
    Export.onClick = [this] { m_wz(true, Chosen()); };
    Cancel.onClick = [this] { m_wz(false, {}); };
}

std::vector<int> frmExport::Chosen() const {
    std::vector<int> chosen;
    // The list counts from 0 and the answer from 1: entries 0 and 2 selected give 1 and 3.
    for (const int i : List1.SelectedIndexes()) chosen.push_back(i + 1);
    return chosen;
}

bool ExportHasDesktop() {
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    // Only the first nine characters count, so a platform name with options behind it matches too,
    // and it outweighs a set DISPLAY.
    if (platform && std::strncmp(platform, "offscreen", 9) == 0) return false;
    const char* x = std::getenv("DISPLAY");
    const char* w = std::getenv("WAYLAND_DISPLAY");
    return (x && *x) || (w && *w);
}

}  // namespace Atelion
