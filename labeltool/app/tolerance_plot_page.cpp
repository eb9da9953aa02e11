// CTAView's part of the Plots page: which picture the result plot draws
// (a histogram of one value over the random runs, or the base's X-Y plot)
// and which value the histogram shows. Both choices live in the document
// (m_nPlotKind, m_nHistogramValue) and are saved with it.
#include <string>
#include <vector>

#include "labeltool/app/analysis_kinds.h"
#include "labeltool/app/tgd_kind_views.h"
#include "platform/resources.h"
#include "platform/win/controls.h"

namespace {

// Plot kinds in the order of list 1034.
constexpr int kTolerancePlotHistogram = 0;

void TolerancePlotFill(CWnd* combo, const std::vector<std::string>& entries, int selected) {
    combo->SendMessage(CB_RESETCONTENT);
    for (const std::string& entry : entries)
        combo->SendMessage(CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(entry.c_str()));
    combo->SendMessage(CB_SETCURSEL, static_cast<WPARAM>(selected));
}

}  // namespace

void CTAView::ShowPage(int page) {
    CVariationsView::ShowPage(page);
    const bool plots = page == kPlotsPage;
    ShowControl(kIdPlotKind, plots);
    if (!plots) {
        ShowControl(kIdHistogramLabel, false);
        ShowControl(kIdHistogramValue, false);
        return;
    }
    CTADoc* doc = GetToleranceDocument();
    if (doc == nullptr) return;
    // Out-of-range choices from a file fall back to the first entry and are
    // stored back, so the document says what the page shows.
    if (doc->m_nPlotKind < 0 || doc->m_nPlotKind > 1) doc->m_nPlotKind = kTolerancePlotHistogram;
    if (doc->m_nHistogramValue < 0 ||
        doc->m_nHistogramValue >= static_cast<int>(doc->m_values.size()))
        doc->m_nHistogramValue = 0;
    TolerancePlotFill(m_form.GetDlgItem(kIdPlotKind), {LoadResString(596), LoadResString(597)},
                      doc->m_nPlotKind);
    std::vector<std::string> names;
    for (const CLValDescr& value : doc->m_values) names.push_back(value.GetName());
    TolerancePlotFill(m_form.GetDlgItem(kIdHistogramValue), names, doc->m_nHistogramValue);
    ShowPlotChoice();
}

void CTAView::ShowPlotChoice() {
    const CTADoc* doc = GetToleranceDocument();
    const bool histogram = doc != nullptr && doc->m_nPlotKind == kTolerancePlotHistogram;
    for (int id : {kIdPlotXLabel, kIdPlotX, kIdPlotYLabel, kIdPlotY}) ShowControl(id, !histogram);
    ShowControl(kIdHistogramLabel, histogram);
    ShowControl(kIdHistogramValue, histogram);
    UpdatePlot();
}

bool CTAView::OnKindSelChange(int id) {
    if (id != kIdPlotKind && id != kIdHistogramValue) return false;
    CTADoc* doc = GetToleranceDocument();
    if (doc == nullptr) return true;
    const int selected = static_cast<int>(m_form.GetDlgItem(id)->SendMessage(CB_GETCURSEL));
    if (selected < 0) return true;
    (id == kIdPlotKind ? doc->m_nPlotKind : doc->m_nHistogramValue) = selected;
    ShowPlotChoice();
    return true;
}
