/*
 * Lists the vertices that carry the value's label, one row each, by asking the main program for
 * them. The caller fills m_problem and m_value before the dialog runs, because OnInitDialog
 * already reads both. It attaches the list, writes the caption and adds the columns, and
 * FillPoints then adds the rows.
 */
#include "labeltool/app/points_dlg.h"

#include "labeltool/app/tgd_resources.h"
#include "labeltool/app/tgd_view.h"
#include "labeltool/engine/common_helpers.h"
#include "labeltool/engine/cv_connection.h"
#include "labeltool/engine/engine_ui.h"
#include "labeltool/engine/quantities.h"
#include "platform/resources.h"

const char* TgdPointsString(unsigned id) {
    switch (id) {
        case 167:
            return "Problem not solved.";
        case 275:
            return "&Points with label %s in %s:";
        default:
            return nullptr;
    }
}

CPointsDlg::CPointsDlg() : CDialog(kTgdIddPoints) {}

bool CPointsDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    // m_points gets its window here, so this must come before the style and column calls below.
    m_points.SubclassDlgItem(kIdPoints, this);
    // The label's name and the problem's title fill the two %s of string 275 in that order.
    SetDlgItemText(kIdCaption,
                   FormatResString(275, {m_value.m_label.m_strName, m_problem.GetTitle(0, false)}));
    m_points.SetExtendedStyle(LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES);
    m_points.InsertColumn(0, "X", LVCFMT_LEFT, 50);
    m_points.InsertColumn(1, "Y", LVCFMT_LEFT, 50);
    // At least 100 pixels, wider when the value's name needs it.
    m_points.InsertColumn(2, m_value.GetName(), LVCFMT_LEFT,
                          TgdColumnWidth(m_value.GetName(), 100));
    FillPoints();
    return true;
}

void CPointsDlg::FillPoints() {
    // A problem that does not open leaves the columns in place with no rows, and no message is
    // shown from here.
    if (!m_problem.Open(true, false)) return;
    if (!m_problem.m_pProblem.Bool("Solved")) {
        CurrentEngineUi().ShowMessage(LoadResString(167));
        return;
    }
    m_problem.m_pProblem.Call("LoadModel");
    const CvObject result = m_problem.m_pProblem.Object("Result");
    const CvObject vertices = m_problem.m_pProblem.Object("Model").Object("Shapes").Object(
        "Labeled", {Variant(m_value.m_label.m_strName), Variant(""), Variant("")});
    const long count = vertices.Long("Count");
    // Kept from one vertex to the next: a vertex that reads nothing shows
    // the failure's number.
    double value = kNoValue;
    // Item counts from 1. The row for the other two columns is the index InsertItem returns, not
    // i, so the three texts of a vertex stay in one row.
    for (long i = 1; i <= count; ++i) {
        const CvObject point = vertices.Object("Item", {Variant(std::int32_t(i))}).Object("Point");
        const double x = point.Double("X"), y = point.Double("Y");
        EvaluateQuantityAtPoint(m_value.m_nQuantityCode, result, x, y, m_value.m_dTimeOrPhase,
                                value);
        const int item =
            m_points.InsertItem(static_cast<int>(i), FormatText(std::string("%.2lf"), {x}));
        m_points.SetItemText(item, 1, FormatText(std::string("%.2lf"), {y}));
        m_points.SetItemText(item, 2, FormatNumber(value));
    }
}

bool CPointsDlg::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) {
    const auto* header = reinterpret_cast<const NMHDR*>(lParam);
    if (header != nullptr && header->idFrom == static_cast<std::uintptr_t>(kIdPoints) &&
        header->code == LVN_ITEMCHANGED) {
        // A change of the selected row ends here with result 0 and does not reach CDialog; other
        // notifications do.
        if (result != nullptr) *result = 0;
        return true;
    }
    return CDialog::OnNotify(wParam, lParam, result);
}
