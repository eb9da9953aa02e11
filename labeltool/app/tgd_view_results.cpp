// The results list's colours and row tips. Each analysis kind marks other
// cells: the serial analysis the extremes of the values that ask for them,
// the tolerance analysis the runs that leave a value's max deviation, the
// optimisation its best run; the variation columns of the last two are
// shaded so that the inputs stand apart from the results.

#include <cmath>
#include <cstdio>

#include "labeltool/app/analysis_doc.h"
#include "labeltool/app/tgd_view.h"
#include "labeltool/engine/common_helpers.h"
#include "labeltool/engine/engine_globals.h"
#include "platform/resources.h"

namespace {

constexpr COLORREF kResultsRed = RGB(255, 0, 0);
constexpr COLORREF kResultsBlue = RGB(0, 0, 255);
constexpr COLORREF kResultsBlack = RGB(0, 0, 0);
constexpr COLORREF kResultsWhite = RGB(255, 255, 255);
// The variation columns' shade: red 240, green 240, blue 255.
constexpr COLORREF kResultsVariationShade = RGB(240, 240, 255);

// The number of variation columns (a move in any direction shows two).
int ResultsVariationColumns(const CTGDDoc& doc) {
    int columns = 0;
    for (const CLVariation& variation : doc.m_variations) columns += variation.IsFreeMove() ? 2 : 1;
    return columns;
}

// The value of a problem's result k, or false when it has none.
bool ResultsValueOf(const CLProblem& problem, int k, double* value) {
    if (k < 0 || static_cast<std::size_t>(k) >= problem.m_results.size()) return false;
    *value = problem.m_results[static_cast<std::size_t>(k)].m_dValue;
    return !IsNoValue(*value);
}

std::string ResultsFormat(unsigned id, int number) {
    const std::string format = LoadResString(id);
    char text[256];
    std::snprintf(text, sizeof text, format.c_str(), number);
    return text;
}

}  // namespace

void CTGDView::GetResultCellColours(int row, int column, COLORREF* text, COLORREF* back) const {
    *text = kResultsBlack;
    *back = kResultsWhite;
    const CTGDDoc* doc = GetTgdDocument();
    if (doc == nullptr || row < 0 || static_cast<std::size_t>(row) >= doc->m_problems.size())
        return;
    const CLProblem& problem = doc->m_problems[static_cast<std::size_t>(row)];
    const int kind = doc->GetAnalysisKind();
    const int variations = kind == kSerialAnalysis ? 0 : ResultsVariationColumns(*doc);
    if (column >= 1 && column <= variations) *back = kResultsVariationShade;
    const int k = column - variations - 1;
    if (k < 0 || static_cast<std::size_t>(k) >= doc->m_values.size()) return;
    const CLValDescr& value = doc->m_values[static_cast<std::size_t>(k)];
    double x = 0;
    if (!ResultsValueOf(problem, k, &x)) return;
    switch (kind) {
        case kSerialAnalysis:
            // Exact comparisons: the extremes are the problems' own values.
            if (!value.m_bShowMaxMin || static_cast<std::size_t>(k) >= m_maxima.size()) return;
            if (x == m_maxima[static_cast<std::size_t>(k)]) {
                *text = kResultsRed;
            } else if (x == m_minima[static_cast<std::size_t>(k)]) {
                *text = kResultsBlue;
            }
            return;
        case kToleranceAnalysis: {
            const double limit = value.GetMaxDeviation();
            double nominal = 0;
            if (limit > 0 && ResultsValueOf(doc->m_problems.front(), k, &nominal) &&
                std::fabs(x - nominal) >= limit)
                *text = kResultsRed;
            return;
        }
        case kOptimization: {
            if (k != FindGoalValue(doc->m_values) || doc->m_dBestObjective == -123456.0) return;
            if (value.GoalObjective(x) <= doc->m_dBestObjective)
                *text = value.m_nGoalType == kMinimize ? kResultsBlue : kResultsRed;
            return;
        }
        default:
            return;
    }
}

std::string CTGDView::GetResultRowTip(int row) const {
    const CTGDDoc* doc = GetTgdDocument();
    if (doc == nullptr || doc->GetAnalysisKind() != kSerialAnalysis || row < 0 ||
        static_cast<std::size_t>(row) >= doc->m_problems.size())
        return {};
    const CLProblem& problem = doc->m_problems[static_cast<std::size_t>(row)];
    if (problem.m_nStep == 0) return LoadResString(377);
    std::string tip = ResultsFormat(190, problem.m_nStep);
    if (problem.m_nSubstep > 1) tip += ResultsFormat(282, problem.m_nSubstep);
    return tip;
}
