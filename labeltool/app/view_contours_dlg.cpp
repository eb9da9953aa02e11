/*
 * Shows a tree of contours and opens the results for the one picked. Refill rebuilds the tree from
 * a freshly opened base problem; the two view buttons, Enter and a double click lead to
 * ViewResults, which hands the contour's text to the view. That text, kept in m_strChosen, is what
 * links one filling of the tree to the next. OnInitDialog must have run before Refill, because it
 * binds m_contours to its control.
 */
#include "labeltool/app/view_contours_dlg.h"

#include <cstdint>

#include "labeltool/app/analysis_doc.h"
#include "labeltool/app/contour_dlg.h"
#include "labeltool/app/contour_dlg_resources.h"
#include "labeltool/app/tgd_view.h"
#include "labeltool/engine/cv_connection.h"
#include "labeltool/engine/engine_ui.h"
#include "platform/com/com_error.h"
#include "platform/message_box.h"
#include "platform/resources.h"

CViewContoursDlg::CViewContoursDlg(CTGDView& view)
    : CDialog(kTgdIddViewContours, &view), m_view(view) {}

bool CViewContoursDlg::Create() { return CDialog::Create(kTgdIddViewContours, &m_view); }

bool CViewContoursDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    m_contours.SubclassDlgItem(kIdContours, this);
    TgdPlaceContourDialog(*this, m_view.GetTopLevelParent());
    return true;
}

void CViewContoursDlg::Refill() {
    // Deleting the items makes their handles invalid, so the old choice is looked up again by its
    // text at the end.
    m_contours.DeleteAllItems();
    if (CTGDDoc* doc = m_view.GetTgdDocument()) {
        // A record of its own: the view's generated problems stay as they are.
        CLProblem base(doc);
        try {
            if (base.Open(true, true)) {
                m_contours.AttachEdgesAndBlocks(base.m_pProblem);
                m_view.AddContourBranch(m_contours);
            }
        } catch (const ComError& error) {
            // A failed call is reported and goes no further; the selection below still runs on
            // whatever the tree holds by then.
            ReportCvCallError(error, MB_OK);
        }
    }
    TgdSelectContourByText(m_contours, m_strChosen);
}

void CViewContoursDlg::ViewResults(bool asTable) {
    HTREEITEM item = m_contours.GetSelectedItem();
    // An item whose data is 0 counts as no choice: the message appears and m_strChosen keeps its
    // earlier contour.
    if (item == nullptr || m_contours.GetItemData(item) == 0) {
        CurrentEngineUi().ShowMessage(LoadResString(179));
        return;
    }
    m_strChosen = m_contours.GetItemText(item);
    m_view.ViewContourResults(asTable, m_strChosen);
}

// Enter takes the default button, the table.
void CViewContoursDlg::OnOK() { ViewResults(true); }

// The base class is not called, so the window and its bound tree stay in place for the next
// Refill.
void CViewContoursDlg::OnCancel() { ShowWindow(SW_HIDE); }

bool CViewContoursDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
    if (HIWORD(wParam) == BN_CLICKED) {
        switch (LOWORD(wParam)) {
            case kIdViewTable:
                ViewResults(true);
                return true;
            case kIdViewPlot:
                ViewResults(false);
                return true;
            case kIdClose:
                OnCancel();
                return true;
            default:
                break;
        }
    }
    return CDialog::OnCommand(wParam, lParam);
}

bool CViewContoursDlg::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) {
    const auto* header = reinterpret_cast<const NMHDR*>(lParam);
    if (header != nullptr && header->idFrom == static_cast<std::uintptr_t>(kIdContours) &&
        header->code == NM_DBLCLK) {
        ViewResults(true);
        return true;
    }
    return CDialog::OnNotify(wParam, lParam, result);
}
