/*
 * Lets the user pick a sketch from a tree, and gives the import command its message box and file
 * prompt. OnInitDialog splits the path names into tree items and stores the sketch pointer in the
 * item that ends a path. UpdateSelection reads that pointer back on every change, and both the OK
 * button and the result follow from it. The window is built from a template held in code.
 */
#include "addins/sketchport/sketch_dialog.h"

#include <iterator>
#include <map>

#include "platform/message_box.h"
#include "platform/resources/dialog_template.h"
#include "platform/win/file_dialog.h"

namespace Sketchport {

namespace {

// TVS_SHOWSELALWAYS keeps the chosen item marked when the focus moves on to a button.
constexpr std::uint32_t kSketchTreeStyle =
    WS_TABSTOP | WS_BORDER | TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT | TVS_SHOWSELALWAYS;

// The order of the rows is also the tab order. The tree and the Cancel button both end at 179,
// which leaves the same margin of 7 on the right as on the left of the 186 wide dialog.
const Resources::DialogControl kSketchDialogControls[] = {
    {"SysTreeView32", "", kSketchTreeId, 7, 7, 172, 122, kSketchTreeStyle, 0},
    {"Button", "OK", IDOK, 71, 137, 50, 14, WS_TABSTOP | BS_DEFPUSHBUTTON | WS_GROUP, 0},
    {"Button", "Cancel", IDCANCEL, 129, 137, 50, 14, WS_TABSTOP | BS_PUSHBUTTON, 0},
};

const Resources::DialogTemplate kSketchDialogTemplate = {
    202, "Select Sketch", 186, 158, 0, kSketchDialogControls, std::size(kSketchDialogControls)};

}  // namespace

// The list is kept by reference and the tree items point at its sketches, so both must outlive the
// dialog.
SketchDialog::SketchDialog(const SketchList& list, const std::string& title, CWnd* parent)
    : CDialog(202, parent), m_list(list), m_title(title) {}

std::intptr_t SketchDialog::DoModal() { return DoModalIndirect(kSketchDialogTemplate); }

bool SketchDialog::CreateModeless(CWnd* parent) {
    return CreateIndirect(kSketchDialogTemplate, parent);
}

bool SketchDialog::OnInitDialog() {
    CDialog::OnInitDialog();
    // The tree member has to be attached to the control before items can be inserted through it.
    m_tree.SubclassDlgItem(kSketchTreeId, this);
    HTREEITEM root =
        m_tree.InsertItem(TVIF_TEXT | TVIF_PARAM, m_title, 0, 0, 0, 0, 0, TVI_ROOT, TVI_LAST);
    // Items already shown by the prefix of the path name they stand for.
    std::map<std::string, HTREEITEM> shown;
    for (const auto& [sketch, pathName] : m_list) {
        HTREEITEM parent = root;
        std::size_t from = 0;
        // Each pass handles one level. For "Part|Sketch1" the first finds "Part" and stops at the
        // bar; the second steps over the bar and takes "Sketch1", whose prefix is the full path,
        // so it is the last.
        while (from < pathName.size()) {
            if (pathName[from] == '|') ++from;
            const std::size_t bar = pathName.find('|', from);
            const std::size_t end = bar == std::string::npos ? pathName.size() : bar;
            const std::string prefix = pathName.substr(0, end);
            const bool last = end == pathName.size();
            // Looked up by the whole prefix and not by the level's text, so equal names under
            // different parents stay separate items.
            const auto it = shown.find(prefix);
            if (it != shown.end()) {
                parent = it->second;
            } else {
                // Levels above a sketch carry 0, as the root does, which UpdateSelection reads as
                // nothing to choose.
                const LPARAM data = last ? reinterpret_cast<LPARAM>(sketch) : 0;
                HTREEITEM item =
                    m_tree.InsertItem(TVIF_TEXT | TVIF_PARAM, pathName.substr(from, end - from), 0,
                                      0, 0, 0, data, parent, TVI_LAST);
                // Done after the insertion, because an item without children cannot be expanded.
                m_tree.Expand(parent, TVE_EXPAND);
                shown[prefix] = item;
                parent = item;
            }
            from = end;
        }
    }
    // Gives the OK button its first state, before any notification has come.
    UpdateSelection();
    return true;
}

void SketchDialog::UpdateSelection() {
    HTREEITEM item = m_tree.GetSelectedItem();
    m_selected =
        item != nullptr ? reinterpret_cast<const Sketch*>(m_tree.GetItemData(item)) : nullptr;
    if (CWnd* ok = GetDlgItem(IDOK)) ok->EnableWindow(m_selected != nullptr);
}

bool SketchDialog::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) {
    const auto* note = reinterpret_cast<const NMHDR*>(lParam);
    if (note != nullptr && note->idFrom == static_cast<std::uintptr_t>(kSketchTreeId)) {
        if (note->code == TVN_SELCHANGED) {
            UpdateSelection();
            return true;
        }
        if (note->code == NM_DBLCLK) {
            UpdateSelection();
            // A double click on a level that is no sketch leaves the dialog open.
            if (m_selected != nullptr) EndDialog(IDOK);
            return true;
        }
    }
    return CDialog::OnNotify(wParam, lParam, result);
}

void SketchDialog::OnOK() {
    UpdateSelection();
    EndDialog(IDOK);
}

void WindowSketchportUi::Message(const std::string& text) {
    ShowMessageBox(text, MB_OK, 0, SketchportString(kIdsTitle));
}

std::string WindowSketchportUi::ChooseFile() {
    FileDialogRequest request;
    request.title = SketchportString(kIdsTitle);
    // Pairs of shown text and pattern, separated by bars; the double bar ends the list.
    request.filter = "DXF drawings (*.dxf)|*.dxf|All Files (*.*)|*.*||";
    return ShowFileDialog(request);
}

bool WindowSketchportUi::ChooseSketch(const SketchList& list, const std::string& title,
                                      const Sketch** chosen) {
    SketchDialog dialog(list, title);
    const bool ok = dialog.DoModal() == IDOK;
    *chosen = ok ? dialog.Selected() : nullptr;
    return ok;
}

}  // namespace Sketchport
