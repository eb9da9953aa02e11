// CTGDView showing generated problems' results in Calvex: field windows,
// and tables or X-Y plots along a contour.
#include <string>
#include <vector>

#include "labeltool/app/analysis_doc.h"
#include "labeltool/app/tgd_view.h"
#include "labeltool/engine/common_helpers.h"
#include "labeltool/engine/cv_connection.h"
#include "labeltool/engine/engine_ui.h"
#include "labeltool/engine/result_showing.h"
#include "platform/message_box.h"
#include "platform/resources.h"
#include "platform/win/win_app.h"

namespace {

// The time (or phase) of the last value, which the shown results take.
double ContourResultsTime(const CTGDDoc& doc) {
    return doc.m_values.empty() ? kNoTime : doc.m_values.back().m_dTimeOrPhase;
}

std::string ContourResultsPlural(int count) { return count == 1 ? "" : "s"; }

}  // namespace

void CTGDView::BringCalvexForward() const {
    // Headless, Calvex has no window to show.
    if (WinApp::IsHeadless()) return;
    BringCvWindowForward();
}

void CTGDView::ViewFields() {
    CTGDDoc* doc = GetTgdDocument();
    const std::vector<int> rows = SelectedProblems();
    if (doc == nullptr || rows.empty()) {
        ShowTgdMessage(136);
        return;
    }
    const double time = ContourResultsTime(*doc);
    int shown = 0;
    for (int row : rows) {
        if (row >= static_cast<int>(doc->m_problems.size())) continue;
        if (doc->m_problems[static_cast<std::size_t>(row)].ShowResults(time)) ++shown;
    }
    try {
        if (shown > 0) BringCalvexForward();
    } catch (const ComError& error) {
        ReportCvCallError(error, MB_OK);
    }
    CurrentEngineUi().SetStatusText(FormatResString(360, {shown, ContourResultsPlural(shown)}));
}

void CTGDView::ViewContourResults(bool asTable, const std::string& contour) {
    CTGDDoc* doc = GetTgdDocument();
    const std::vector<int> rows = SelectedProblems();
    if (doc == nullptr || rows.empty()) {
        ShowTgdMessage(136);
        return;
    }
    const double time = ContourResultsTime(*doc);
    int shown = 0;
    for (int row : rows) {
        if (row >= static_cast<int>(doc->m_problems.size())) continue;
        CLProblem& problem = doc->m_problems[static_cast<std::size_t>(row)];
        if (problem.ShowContourResults(contour, asTable, time)) ++shown;
    }
    try {
        if (shown > 0) BringCalvexForward();
    } catch (const ComError& error) {
        ReportCvCallError(error, MB_OK);
    }
    CurrentEngineUi().SetStatusText(FormatResString(361, {shown, ContourResultsPlural(shown)}));
}
