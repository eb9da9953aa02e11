// CTGDView's double click on a results cell: the row's problem shown in
// Calvex, then the value's points or its X-Y plot along its contour.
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
    CLProblem& problem = doc->m_problems[static_cast<std::size_t>(row)];
    const CLValDescr& value = doc->m_values[static_cast<std::size_t>(k)];
    // The problem's field comes first, at the last value's time; a problem
    // that cannot show it has said why.
    const double time = doc->m_values.back().m_dTimeOrPhase;
    if (!problem.ShowResults(time)) return;
    try {
        if (value.m_bPointValue) {
            if (value.m_label.m_nOwner == kOwnerDataLabel &&
                problem.GetValueText(k).find('/') != std::string::npos) {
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
        } else if (!problem.ShowValuePlot(value)) {
            return;
        }
        BringCalvexForward();
    } catch (const ComError& error) {
        ReportCvCallError(error, MB_OK | MB_ICONEXCLAMATION);
    }
}
