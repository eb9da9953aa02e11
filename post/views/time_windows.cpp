/*
 * Connects the results document and its field and values windows to the time plot and the time
 * table. A document command or a clicked point opens the wanted window, and a point that the view
 * refuses is reported with its coordinates. Second windows are made through the show templates and
 * then filled from the window they repeat. The templates get their frames from the factories set
 * by InstallTimeWindowTemplates, which also puts the command handler in front of the one installed
 * earlier.
 */
#include "post/views/time_windows.h"

#include <filesystem>

#include "base/numeric.h"
#include "base/text_utils.h"
#include "platform/doc_template.h"
#include "platform/message_box.h"
#include "platform/resources.h"
#include "platform/win/mdi.h"
#include "post/show_doc.h"
#include "post/views/field_view.h"
#include "post/views/time_plot_view.h"
#include "post/views/time_point_dialog.h"
#include "post/views/time_table_view.h"

namespace ShowSpace {

namespace {

void ReportOutside(float x, float y) {
    ShowMessageBox(FormatResString(kIdsPointOutside,
                                   {NumberToFixedText(x, -8, 5), NumberToFixedText(y, -8, 5)}),
                   MB_OK | MB_ICONEXCLAMATION);
}

// The result says whether the id belongs here, not whether a window was opened. With `ui` given,
// the call only sets the enabled state and opens nothing.
bool RunDocumentCommand(ShowDoc& doc, unsigned id, DocumentCommandUI* ui) {
    if (id != TimeCommand::kTimePlot && id != TimeCommand::kTimeTable) return false;
    if (ui != nullptr) {
        ui->enabled = doc.HasTimeLayers();
        return true;
    }
    // Without time layers the command still counts as handled, so it does not go on to the earlier
    // handler.
    if (!doc.HasTimeLayers()) return true;
    if (id == TimeCommand::kTimePlot)
        OpenTimePlotWithPoints(doc);
    else
        OpenTimeTable(doc);
    return true;
}

}  // namespace

// Views are tried in the document's order, and one whose window does not exist is passed over.
CWnd* FirstFieldViewWithPicture(ShowDoc& doc, bool withPicture) {
    for (CView* v : doc.GetViews())
        if (auto* field = dynamic_cast<FieldView*>(v))
            if (field->m_hWnd != nullptr && (!withPicture || field->GetPictureLayers() != 0))
                return field;
    return nullptr;
}

std::string TimeWindowTitle(const ShowDoc& doc, UINT resourceId, int number) {
    // Only the last part of the path is used; a document without a path shows its title instead.
    std::string name = std::filesystem::path(doc.GetPathName()).filename().string();
    if (name.empty()) name = doc.GetTitle();
    std::string title = GetTextLine(LoadResString(resourceId), 0) + " " + name;
    if (number > 0) title += ":" + std::to_string(number);
    return title;
}

TimePlotView* OpenTimePlotWithPoints(ShowDoc& doc) {
    TimePlotView* plot = OpenTimePlot(doc);
    if (plot != nullptr) plot->ShowPointDialog();
    return plot;
}

bool AddPointToTimePlot(ShowDoc& doc, float x, float y, int code) {
    TimePlotView* plot = OpenTimePlot(doc);
    if (plot == nullptr) return false;
    // Code 3 gives mask 1 << 3 = 8. The range is tested before the shift, because shifting by a
    // negative count is undefined.
    const std::uint32_t mask =
        code >= 0 && code < CTimeCurveFamily::kMaskBits ? (std::uint32_t{1} << code) : 0u;
    if (plot->AddPoint(x, y, mask) < 0) {
        ReportOutside(x, y);
        return false;
    }
    if (code >= 0)
        plot->SelectCurve(plot->GetFamilies().IndexOfFamilyWithCode(code));
    else
        plot->OnPointsChanged();
    return true;
}

bool AddPointToTimeTable(ShowDoc& doc, float x, float y) {
    TimeTableView* table = OpenTimeTable(doc);
    if (table == nullptr) return false;
    // A refused point does not close the table, even if it was opened just for this point.
    if (!table->AddPoint(x, y)) {
        ReportOutside(x, y);
        return false;
    }
    return true;
}

TimeTableView* NewTimeTableWindow(ShowDoc& doc, TimeTableView& from) {
    CDocTemplate* tableTemplate = GetShowTemplate(ShowTemplate::TimeTable);
    if (tableTemplate == nullptr || !tableTemplate->HasFrames()) return nullptr;
    // The coordinates are copied out first, so that `from` is no longer needed once the new frame
    // exists.
    const float x = from.GetPointX(), y = from.GetPointY();
    CFrameWnd* frame = tableTemplate->CreateNewFrame(&doc, from.GetParentFrame());
    if (frame == nullptr) return nullptr;
    tableTemplate->InitialUpdateFrame(frame, &doc, true);
    // The document may have several tables, so the new one is recognised by its parent frame.
    for (CView* v : doc.GetViews())
        if (auto* table = dynamic_cast<TimeTableView*>(v);
            table && table->GetParentFrame() == frame) {
            table->AddPoint(x, y);
            return table;
        }
    return nullptr;
}

TimePlotView* NewTimePlotWindow(ShowDoc& doc, TimePlotView& from) {
    CDocTemplate* plotTemplate = GetShowTemplate(ShowTemplate::TimePlot);
    if (plotTemplate == nullptr || !plotTemplate->HasFrames()) return nullptr;
    // The handle is kept so that, after the new frame has been made, `from` is read only if its
    // window still exists.
    const HWND fromHwnd = from.m_hWnd;
    CFrameWnd* frame = plotTemplate->CreateNewFrame(&doc, from.GetParentFrame());
    if (frame == nullptr) return nullptr;
    plotTemplate->InitialUpdateFrame(frame, &doc, true);
    TimePlotView* made = nullptr;
    for (CView* v : doc.GetViews())
        if (auto* plot = dynamic_cast<TimePlotView*>(v); plot && plot->GetParentFrame() == frame)
            made = plot;
    if (made == nullptr) return nullptr;
    if (fromHwnd != nullptr && CWnd::IsWindow(fromHwnd)) {
        for (int index : from.PointIndexes()) {
            const TimePlotView::Point& p = *from.GetPoint(index);
            made->AddPoint(p.at.x, p.at.y, p.mask);
        }
        // The current family is chosen last, when the copied points already have their curves.
        made->SelectCurve(from.CurrentFamilyIndex());
    }
    return made;
}

bool InstallTimeWindowTemplates(CMDIFrameWindow* main) {
    // The static initialiser runs once per process; a second run would wrap the handler around
    // itself and test unclaimed ids twice.
    static const bool commands = [] {
        ShowWindowCommandHandler previous = ShowWindowCommands();
        // `previous` is captured by value before the replacement, so the chain leads to the old
        // handler and not back into this one.
        ShowWindowCommands() = [previous](ShowDoc& doc, unsigned id, DocumentCommandUI* ui) {
            return RunDocumentCommand(doc, id, ui) || (previous && previous(doc, id, ui));
        };
        return true;
    }();
    (void)commands;
    CDocTemplate* plot = GetShowTemplate(ShowTemplate::TimePlot);
    CDocTemplate* table = GetShowTemplate(ShowTemplate::TimeTable);
    if (plot == nullptr || table == nullptr || main == nullptr) return false;
    // Both factories hold the plain `main` pointer, so that window must outlive their use. Unlike
    // the handler, they are set again at each call that gets this far.
    plot->SetFrameFactory([main](CDocument* doc, CFrameWnd*) -> CFrameWnd* {
        return CreateTimePlotWindow(doc, main);
    });
    table->SetFrameFactory([main](CDocument* doc, CFrameWnd*) -> CFrameWnd* {
        return CreateTimeTableWindow(doc, main);
    });
    return true;
}

}  // namespace ShowSpace
