/*
 * Runs two dialogs around a label tree filled from the main program: one collects actions into a
 * contour, the other returns the text of one chosen item. In both, OnInitDialog first ties the
 * tree object to its control and then fills it, and later clicks read the item data stored with
 * each row, where 0 marks a row that is no choice. Building steps go through the TgdContour
 * functions, whose answer Apply turns into a message and a refreshed text. An invalid OK shows a
 * message and leaves the dialog open.
 */
#include "labeltool/app/contour_dlg.h"

#include <cstdint>

#include "labeltool/app/contour_building.h"
#include "labeltool/app/contour_dlg_resources.h"
#include "labeltool/app/tgd_view.h"
#include "labeltool/engine/cv_connection.h"
#include "labeltool/engine/engine_ui.h"
#include "labeltool/engine/problem_record.h"
#include "platform/com/com_error.h"
#include "platform/message_box.h"
#include "platform/resources.h"

namespace {

// Depth first: an item is tested before its children, and its children before its next sibling, so
// the topmost match wins when a text occurs twice.
HTREEITEM ContourDlgFindText(const CTreeCtrl& tree, HTREEITEM item, const std::string& text) {
    for (; item != nullptr; item = tree.GetNextSiblingItem(item)) {
        if (tree.GetItemText(item) == text) return item;
        if (HTREEITEM child = ContourDlgFindText(tree, tree.GetChildItem(item), text)) return child;
    }
    return nullptr;
}

void ContourDlgMessage(unsigned id) { CurrentEngineUi().ShowMessage(LoadResString(id)); }

// Opens the record in the main program and lists its edge and block labels;
// false when the problem could not be opened (already reported).
bool ContourDlgFillLabels(CLProblem* problem, CLabelTree& tree) {
    // A missing record counts as a problem that did not open: the tree stays empty and no call is
    // made.
    if (problem == nullptr || !problem->Open(true, problem->m_nStep == 0)) return false;
    tree.AttachEdgesAndBlocks(problem->m_pProblem);
    return true;
}

}  // namespace

void TgdPlaceContourDialog(CWnd& dialog, const CWnd* main) {
    if (main == nullptr || main->m_hWnd == nullptr) return;
    CRect frame, own;
    main->GetWindowRect(&frame);
    dialog.GetWindowRect(&own);
    const int width = own.right - own.left;
    const int height = own.bottom - own.top;
    // With the main window's right edge at 1000 and a dialog 300 wide, the left edge goes to 1000
    // - 14 - 300 = 686, which puts the right edge at 986. The size is kept.
    dialog.MoveWindow(frame.right - 14 - width, frame.top + 150, width, height);
}

bool TgdSelectContourByText(CTreeCtrl& tree, const std::string& text) {
    HTREEITEM item = ContourDlgFindText(tree, tree.GetRootItem(), text);
    if (item == nullptr) return false;
    tree.SelectItem(item);
    tree.EnsureVisible(item);
    return true;
}

// ---------------------------------------------------------------------------
// CContourDlg

CContourDlg::CContourDlg(CLProblem* problem, CWnd* parent)
    : CDialog(kTgdIddContour, parent), m_pProblem(problem) {}

bool CContourDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    // Must come before the filling: the tree loads its pictures only when it already has a window.
    m_labels.SubclassDlgItem(kIdLabels, this);
    try {
        if (ContourDlgFillLabels(m_pProblem, m_labels)) {
            // The first root is the block heading, whose data is 0, so Add pressed at once is
            // answered with message 134.
            if (HTREEITEM first = m_labels.GetRootItem()) m_labels.SelectItem(first);
        }
    } catch (const ComError& error) {
        ReportCvCallError(error, MB_OK);
    }
    // Runs after a failed filling too, so the text box shows the contour from the start.
    Apply(0);
    return true;
}

// The text is rewritten after a refusal as well; the contour is unchanged then, so the same text
// appears again.
void CContourDlg::Apply(unsigned message) {
    if (message != 0) ContourDlgMessage(message);
    SetDlgItemText(kIdText, m_contour.GetText());
}

void CContourDlg::OnAdd() {
    HTREEITEM item = m_labels.GetSelectedItem();
    // Code 0 covers both no selection and a row that is no label, such as a heading or the row
    // standing for an empty group.
    const std::uintptr_t code = item != nullptr ? m_labels.GetItemData(item) : 0;
    if (code == 0 || LabelTreeCategory(code) != CLabelTree::kCategoryLabel) {
        ContourDlgMessage(134);
        return;
    }
    Apply(TgdContourAdd(m_contour, m_labels.GetItemText(item), LabelTreeKind(code)));
}

bool CContourDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
    // OK and Cancel have no case here and reach the base class, as do notifications other than a
    // click.
    if (HIWORD(wParam) == BN_CLICKED) {
        switch (LOWORD(wParam)) {
            case kIdAdd:
                OnAdd();
                return true;
            case kIdClose:
                Apply(TgdContourClose(m_contour));
                return true;
            case kIdReverse:
                Apply(TgdContourReverse(m_contour));
                return true;
            case kIdDeleteLast:
                Apply(TgdContourDeleteLast(m_contour));
                return true;
            default:
                break;
        }
    }
    return CDialog::OnCommand(wParam, lParam);
}

bool CContourDlg::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) {
    const auto* header = reinterpret_cast<const NMHDR*>(lParam);
    if (header != nullptr && header->idFrom == static_cast<std::uintptr_t>(kIdLabels) &&
        header->code == NM_DBLCLK) {
        // Only a label is added by a double click; a heading just opens or
        // closes its group.
        HTREEITEM item = m_labels.GetSelectedItem();
        // OnAdd would answer a heading with message 134; the zero test keeps such a double click
        // silent.
        if (item != nullptr && m_labels.GetItemData(item) != 0) OnAdd();
        return true;
    }
    return CDialog::OnNotify(wParam, lParam, result);
}

void CContourDlg::OnOK() {
    if (const unsigned refusal = TgdContourAccept(m_contour); refusal != 0) {
        ContourDlgMessage(refusal);
        return;
    }
    EndDialog(IDOK);
}

// ---------------------------------------------------------------------------
// CChooseContourDlg

CChooseContourDlg::CChooseContourDlg(CTGDView* view, CLProblem* problem, CWnd* parent)
    : CDialog(kTgdIddChooseContour, parent), m_pView(view), m_pProblem(problem) {}

bool CChooseContourDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    m_contours.SubclassDlgItem(kIdContours, this);
    TgdPlaceContourDialog(*this, m_pView != nullptr ? m_pView->GetTopLevelParent() : nullptr);
    try {
        // The compound contours follow the labels, and are left out when the problem could not be
        // opened.
        if (ContourDlgFillLabels(m_pProblem, m_contours) && m_pView != nullptr)
            m_pView->AddContourBranch(m_contours);
    } catch (const ComError& error) {
        ReportCvCallError(error, MB_OK);
    }
    // Done after the filling, since the earlier choice can only be found among items already in
    // the tree.
    TgdSelectContourByText(m_contours, m_strChosen);
    return true;
}

void CChooseContourDlg::OnOK() {
    HTREEITEM item = m_contours.GetSelectedItem();
    if (item == nullptr || m_contours.GetItemData(item) == 0) {
        ContourDlgMessage(134);
        return;
    }
    // Written only on success, so after Cancel the caller still has the text it passed in.
    m_strChosen = m_contours.GetItemText(item);
    EndDialog(IDOK);
}

bool CChooseContourDlg::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) {
    const auto* header = reinterpret_cast<const NMHDR*>(lParam);
    if (header != nullptr && header->idFrom == static_cast<std::uintptr_t>(kIdContours) &&
        header->code == NM_DBLCLK) {
        // Takes the same path as the OK button, so a double click passes the same test of the
        // selected row.
        OnOK();
        return true;
    }
    return CDialog::OnNotify(wParam, lParam, result);
}
