// Showing a generated problem's results in the main program: its field
// window, a table or an X-Y plot along a contour, and a value's plot.
#include "labeltool/engine/result_showing.h"

#include "labeltool/engine/common_helpers.h"
#include "labeltool/engine/cv_connection.h"
#include "labeltool/engine/engine_globals.h"
#include "labeltool/engine/engine_strings.h"
#include "labeltool/engine/engine_ui.h"
#include "labeltool/engine/field_quantity_family.h"
#include "labeltool/engine/problem_record.h"
#include "labeltool/engine/quantities.h"

namespace {

// The main program's window kind of a field window (Window.Type).
constexpr long kResultShowFieldWindowKind = 3;
// Window.WindowState of a minimised window, and of a normal one.
constexpr long kResultShowMinimised = 0;
constexpr long kResultShowNormal = 2;

// Older programs called a results field window "Результат расчета ...".
constexpr const char kResultShowOlderCaption[] =
    "\xD0\xA0\xD0\xB5\xD0\xB7\xD1\x83\xD0\xBB\xD1\x8C\xD1\x82\xD0\xB0\xD1\x82 "
    "\xD1\x80\xD0\xB0\xD1\x81\xD1\x87\xD0\xB5\xD1\x82\xD0\xB0";

bool ResultShowPlotOfSeveralParts(const CvObject& contour) {
    if (contour.Long("PartCount") < 2) return false;
    MessageBoxFormat(166);
    return true;
}

// The last field window of the results whose caption is the results'
// own; an empty object when there is none.
CvObject ResultShowFieldWindow(const CvObject& result) {
    const std::string title = result.Text("Name");
    const CvObject windows = result.Object("Windows");
    const long count = windows.Long("Count");
    CvObject found;
    for (long i = 1; i <= count; ++i) {
        const CvObject window = windows.Object("Item", {Variant(std::int32_t(i))});
        if (!window || !IsResultWindowCaption(window.Text("Caption"), title)) continue;
        if (window.Long("Type") == kResultShowFieldWindowKind) found = window;
    }
    return found;
}

}  // namespace

bool IsResultWindowCaption(const std::string& caption, const std::string& title) {
    const std::string older(kResultShowOlderCaption);
    if (caption.size() > older.size() && caption.compare(0, older.size(), older) == 0) return true;
    if (title.empty() || caption.compare(0, title.size(), title) != 0) return false;
    if (caption.size() == title.size()) return true;
    // A further window of the same results: ":<n>" after the title.
    if (caption[title.size()] != ':' || caption.size() == title.size() + 1) return false;
    return caption.find_first_not_of("0123456789", title.size() + 1) == std::string::npos;
}

void BringCvWindowForward() {
    const CvObject app = GetCvApplication();
    if (!app) return;
    const CvObject window = app.Object("MainWindow");
    if (!window) return;
    // Showing a top-level window activates it; a minimised one is restored
    // first so that it comes forward whole.
    if (window.Long("WindowState") == kResultShowMinimised)
        window.Put("WindowState", Variant(std::int32_t{kResultShowNormal}));
    ShowCvMainWindow(app);
}

bool CLProblem::ShowResults(double time) {
    if (!Open(false, false)) return false;
    const std::string title = GetTitle(1, true);
    try {
        if (!m_pProblem.Bool("Solved")) {
            MessageBoxFormat(149, title.c_str());
            return false;
        }
        m_pProblem.Call("AnalyzeResults");
        const CvObject result = m_pProblem.Object("Result");
        if (time != kNoTime && m_pProblem.Bool("TimeStepping")) result.Put("Time", Variant(time));
        result.Call("Activate");
        return true;
    } catch (const ComError& error) {
        ReportCvError(FormatResourceString(196, title.c_str()), error.what());
        return false;
    }
}

bool CLProblem::ShowContourResults(const std::string& name, bool asTable, double time) {
    if (!Open(false, false)) return false;
    // Results left open from an earlier showing go, so that the contour is
    // built on fresh windows; a failure here changes nothing shown.
    try {
        if (m_pProblem.Bool("Solved")) {
            if (const CvObject open = m_pProblem.Object("Result"))
                open.Call("Close", {Variant(false), Variant("")});
        }
    } catch (const ComError&) {
    }
    if (!ShowResults(time)) return false;
    const std::string title = GetTitle(1, false);
    try {
        const CvObject result = m_pProblem.Object("Result");
        CvObject contour;
        const CLContour* compound = nullptr;
        if (m_pOwner != nullptr) {
            for (const CLContour& candidate : m_pOwner->m_contours) {
                if (candidate.GetText() == name) {
                    compound = &candidate;
                    break;
                }
            }
        }
        if (compound != nullptr) {
            contour = BuildCvContour(*compound, result);
        } else {
            const CvObject window = ResultShowFieldWindow(result);
            if (!window) return false;
            contour = window.Object("Contour");
            contour.Call("Delete", {Variant(false)});
            // The name is an edge label or a block label: whichever adds.
            for (const char* member : {"AddLabelEdges", "AddLabelBlocks"}) {
                try {
                    contour.Call(member, {Variant(name)});
                } catch (const ComError&) {
                }
            }
        }
        if (asTable) {
            result.Call("GetTableWindow", {Variant(contour.Get())});
            return true;
        }
        if (ResultShowPlotOfSeveralParts(contour)) return false;
        result.Call("GetXYPlotWindow", {Variant(contour.Get())});
        return true;
    } catch (const ComError& error) {
        ReportCvError(FormatResourceString(197, name.c_str(), title.c_str()), error.what());
        return false;
    }
}

bool CLProblem::ShowValuePlot(const CLValDescr& value) {
    const CvObject result = m_pProblem.Object("Result");
    CLResult scratch;
    const CvObject contour = BuildValueContour(value, result, scratch, m_pOwner);
    if (!contour) return false;
    int integralId = 0;
    int flags = 0;
    if (SplitQuantityCode(value.m_nQuantityCode, integralId, flags)) return true;
    if (ResultShowPlotOfSeveralParts(contour)) return false;
    const CvObject window = result.Object("GetXYPlotWindow", {Variant(contour.Get())});
    QuantityCode quantity;
    const int kind = static_cast<int>(m_pProblem.Long("ProblemType"));
    if (window && DecodeQuantityCode(value.m_nQuantityCode, kind, quantity)) {
        const int plot = FieldQuantityPlotIndex(quantity.id, quantity.component);
        if (plot != -1) {
            const CvObject picture = window.Object("Picture");
            picture.Put("CurrentQuantity", Variant(std::int32_t{plot}));
            picture.PutIndexed("CurveVisible", {Variant(std::int32_t{plot})}, Variant(true));
            window.Put("Picture", Variant(picture.Get()));
        }
    }
    return true;
}
