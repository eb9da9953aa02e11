// CTGDView's compound contours: the branch the contour trees show, adding
// and deleting a contour, and the view-contours dialog.
#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "labeltool/app/analysis_doc.h"
#include "labeltool/app/tgd_view.h"
#include "labeltool/app/view_contours_dlg.h"
#include "platform/resources.h"
#include "platform/win/tree_ctrl.h"

namespace {

// The item data of compound contour `index` in a label tree.
constexpr std::uintptr_t ViewContoursItemData(std::size_t index) { return index * 200 + 40; }

// The root of the compound-contour branch of `tree`, or null.
HTREEITEM ViewContoursBranchRoot(CTreeCtrl& tree) {
    const std::string heading = LoadResString(362);
    // A root counts as the contour branch only when its item data is 0 and its text is the
    // heading, the two things AddContourBranch gives it.
    for (HTREEITEM root = tree.GetRootItem(); root != nullptr; root = tree.GetNextSiblingItem(root))
        if (tree.GetItemData(root) == 0 && tree.GetItemText(root) == heading) return root;
    return nullptr;
}

// Deletes the branch and adds it again where it was (last).
HTREEITEM ViewContoursRebuildBranch(CTGDView& view, CTreeCtrl& tree) {
    // Deleting the root takes its children with it, so item handles kept from the old branch are
    // invalid afterwards.
    if (HTREEITEM root = ViewContoursBranchRoot(tree)) tree.DeleteItem(root);
    return view.AddContourBranch(tree);
}

}  // namespace

HTREEITEM CTGDView::AddContourBranch(CTreeCtrl& tree) {
    HTREEITEM root = tree.InsertItem(LoadResString(362), 0, 0, TVI_ROOT, TVI_LAST);
    tree.SetItemData(root, 0);
    const CTGDDoc* doc = GetTgdDocument();
    if (doc == nullptr) return root;
    std::vector<std::pair<std::string, std::size_t>> listed;
    for (std::size_t i = 0; i < doc->m_contours.size(); ++i) {
        // Contours with m_bFlag set are left out, but i stays the position in m_contours, so
        // listed indices can have gaps.
        if (!doc->m_contours[i].m_bFlag) listed.emplace_back(doc->m_contours[i].GetText(), i);
    }
    // Pairs sort by text first and then by index, so contours with equal texts keep the document's
    // order.
    std::sort(listed.begin(), listed.end());
    for (const auto& [text, index] : listed) {
        HTREEITEM item = tree.InsertItem(text, 11, 11, root, TVI_LAST);
        // The item data carries the document index, not the sorted place: contour 2 gets 2 * 200 +
        // 40 = 440 wherever it is listed.
        tree.SetItemData(item, ViewContoursItemData(index));
    }
    tree.Expand(root, TVE_EXPAND);
    return root;
}

// Appends a copy to the document, rebuilds the branch and selects the new item, found again by its
// item data because sorting may put it anywhere. Returns null without a document.
HTREEITEM CTGDView::AddCompoundContour(CTreeCtrl& tree, const CLContour& contour) {
    CTGDDoc* doc = GetTgdDocument();
    if (doc == nullptr) return nullptr;
    doc->m_contours.push_back(contour);
    doc->m_contours.back().m_bFlag = false;
    doc->SetModifiedFlag();
    const std::uintptr_t data = ViewContoursItemData(doc->m_contours.size() - 1);
    HTREEITEM root = ViewContoursRebuildBranch(*this, tree);
    for (HTREEITEM item = tree.GetChildItem(root); item != nullptr;
         item = tree.GetNextSiblingItem(item)) {
        if (tree.GetItemData(item) != data) continue;
        tree.SelectItem(item);
        tree.EnsureVisible(item);
        return item;
    }
    return nullptr;
}

void CTGDView::DeleteCompoundContour(int index, CTreeCtrl& tree, HTREEITEM item) {
    CTGDDoc* doc = GetTgdDocument();
    if (doc == nullptr || index < 0 || static_cast<std::size_t>(index) >= doc->m_contours.size())
        return;
    // The contour is flagged, not erased: erasing it would shift the later ones and change the
    // indices their item data stands for.
    doc->m_contours[static_cast<std::size_t>(index)].m_bFlag = true;
    doc->SetModifiedFlag();
    // This comes before the rebuild, which would leave the handle invalid.
    if (item != nullptr) tree.DeleteItem(item);
    ViewContoursRebuildBranch(*this, tree);
}

void CTGDView::ShowViewContoursDialog() {
    if (!m_viewContours) {
        auto dialog = std::make_shared<CViewContoursDlg>(*this);
        if (!dialog->Create()) {
            ShowTgdMessage(904);
            return;
        }
        // The dialog is kept only once Create has succeeded, so a failed attempt is made afresh
        // next time.
        m_viewContours = std::move(dialog);
    }
    m_viewContours->ShowWindow(SW_SHOW);
    m_viewContours->Refill();
}
