/*
 * Lets the user pick a quantity from a tree and turns the pick into the key of the owner's
 * analysis. Opening the dialog copies the active problem's type and class into the catalogue,
 * builds the tree through a sink and selects the node of the current key. From then on a selection
 * change stores the new key and recomputes at once, while OK stores it and closes. Item data links
 * nodes to keys, and 0 marks a node that has no value to show.
 */
#include "addins/spectrel/ui/values_dlg.h"

#include "addins/spectrel/quantity_catalogue.h"
#include "addins/spectrel/spectrel_help.h"
#include "addins/spectrel/spectrel_texts.h"
#include "addins/spectrel/ui/spectrel_bitmaps.h"
#include "addins/spectrel/ui/spectrel_dlg.h"
#include "addins/spectrel/ui/spectrel_templates.h"
#include "platform/win/html_help.h"
#include "platform/win/image_list_resource.h"

namespace {

// The catalogue's nodes into a tree control.
class ValuesTreeSink : public QuantityTreeSink {
  public:
    explicit ValuesTreeSink(CTreeCtrl& tree) : m_tree(tree) {}
    // Tree handles travel through the catalogue as plain integers: the value returned for one node
    // comes back as the parent of its children, and 0 stands for the root.
    std::intptr_t InsertNode(std::intptr_t parent, const std::string& text, int image,
                             int data) override {
        HTREEITEM item = m_tree.InsertItem(
            text, image, image, parent == 0 ? TVI_ROOT : reinterpret_cast<HTREEITEM>(parent));
        m_tree.SetItemData(item, static_cast<std::uintptr_t>(data));
        return reinterpret_cast<std::intptr_t>(item);
    }

  private:
    CTreeCtrl& m_tree;
};

// Depth-first from `start` over its siblings: an item before its children,
// the children before the next sibling.
HTREEITEM ValuesFindItem(const CTreeCtrl& tree, HTREEITEM start, std::uintptr_t data) {
    // A null start skips the loop and gives null, which is how the recursion ends below a leaf.
    for (HTREEITEM item = start; item != nullptr; item = tree.GetNextSiblingItem(item)) {
        if (tree.GetItemData(item) == data) return item;
        if (HTREEITEM child = ValuesFindItem(tree, tree.GetChildItem(item), data)) return child;
    }
    return nullptr;
}

}  // namespace

std::intptr_t CValuesDlg::DoModal() { return DoModalIndirect(ValuesDialogTemplate()); }

bool CValuesDlg::CreateModeless(CWnd* parent) {
    return CreateIndirect(ValuesDialogTemplate(), parent);
}

bool CValuesDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    // The tree must be attached first, since the images, the nodes and the selection below all go
    // through m_tree.
    m_tree.SubclassDlgItem(kTree, this);
    // The tree shows its nodes without pictures when they cannot be made.
    if (LoadImageListStrip(m_images, &SpectrelValuesPictures(), 16, RGB(128, 0, 128)))
        m_tree.SetImageList(&m_images, TVSIL_NORMAL);
    // If the query fails or no problem is active, the catalogue keeps the type it already had and
    // the tree is built for that.
    bool present = false;
    int type = 0, problemClass = 0;
    if (SUCCEEDED(m_owner.Values().Source().ActiveProblem(&present, &type, &problemClass)) &&
        present) {
        QuantityCatalogue().ProblemType = type;
        QuantityCatalogue().ProblemClass = problemClass;
    }
    // Holds back the TVN_SELCHANGED handling in OnNotify while nodes are inserted, so that filling
    // the tree cannot replace the current key.
    m_building = true;
    ValuesTreeSink sink(m_tree);
    BuildValuesTree(sink, QuantityCatalogue().ProblemType);
    m_building = false;
    const int key = m_owner.Analysis().Selection.Key;
    if (key != 0) {
        if (HTREEITEM item =
                ValuesFindItem(m_tree, m_tree.GetRootItem(), static_cast<std::uintptr_t>(key))) {
            // The building flag is down again, so a change notification from here stores the same
            // key once more and recomputes.
            m_tree.SelectItem(item);
            m_tree.EnsureVisible(item);
        }
    }
    return true;
}

bool CValuesDlg::PreTranslateMessage(MSG* msg) {
    if (SpectrelIsHelpKey(msg)) {
        m_owner.OpenHelp(HH_HELP_CONTEXT, kSpectrelHelpValues);
        return true;
    }
    return CDialog::PreTranslateMessage(msg);
}

void CValuesDlg::OnOK() {
    HTREEITEM item = m_tree.GetSelectedItem();
    // No selection and a node without a value both end as 0, and the dialog then stays open with a
    // message.
    const std::uintptr_t data = item != nullptr ? m_tree.GetItemData(item) : 0;
    if (data == 0) {
        ShowSpectrelMessage(SpectrelText(kSpectrelTextSelectValue));
        return;
    }
    m_owner.Analysis().Selection.SetKey(static_cast<int>(data));
    EndDialog(IDOK);
}

bool CValuesDlg::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) {
    const auto* header = reinterpret_cast<const NMHDR*>(lParam);
    if (header != nullptr && header->idFrom == static_cast<std::uintptr_t>(kTree)) {
        if (header->code == TVN_SELCHANGED && !m_building) {
            HTREEITEM item = m_tree.GetSelectedItem();
            const std::uintptr_t data = item != nullptr ? m_tree.GetItemData(item) : 0;
            if (data != 0) {
                m_owner.Analysis().Selection.SetKey(static_cast<int>(data));
                m_owner.RecomputeQuantity();
            }
            *result = 0;
            return true;
        }
        // A double click counts as OK for the selected node; on a node with data 0 it therefore
        // brings up the same message.
        if (header->code == NM_DBLCLK) {
            OnOK();
            *result = 0;
            return true;
        }
    }
    return CDialog::OnNotify(wParam, lParam, result);
}
