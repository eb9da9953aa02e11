// CTGDView's double click on a results cell.
#include <string>

#include "labeltool/app/analysis_doc.h"
#include "labeltool/app/points_dlg.h"
#include "labeltool/app/tgd_view.h"
#include "labeltool/engine/cv_connection.h"
#include "platform/message_box.h"

void CTGDView::OpenResultCell(int row, int column) {
    CTGDDoc* doc = GetTgdDocument();
    if (doc == nullptr || row < 0 || row >= static_cast<int>(doc->m_problems.size())) return;
    int variationColumns = 0;
    for (const CLVariation& variation : doc->m_variations)
        variationColumns += variation.IsFreeMove() ? 2 : 1;
    const int k = column - variationColumns - 1;
    if (k < 0) {
        ViewModels();
        return;
    }
    if (k >= static_cast<int>(doc->m_values.size())) return;
    const CLProblem& problem = doc->m_problems[static_cast<std::size_t>(row)];
    const CLValDescr& value = doc->m_values[static_cast<std::size_t>(k)];
    if (value.m_label.m_nOwner != kOwnerDataLabel ||
        problem.GetValueText(k).find('/') == std::string::npos) {
        // Showing the problem's field and the value's contour in Calvex is
        // not part of this build.
        ReportNotAvailable(905);
        return;
    }
    CPointsDlg dialog;
    dialog.m_problem = problem;
    dialog.m_value = value;
    try {
        dialog.DoModal();
    } catch (const ComError& error) {
        ReportCvCallError(error, MB_OK | MB_ICONEXCLAMATION);
    }
    dialog.m_problem.CloseFiles();
}
