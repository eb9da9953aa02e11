#pragma once
// What the time windows share and how the rest of the program reaches them:
// opening them from the field window, the values pane and the results
// document's commands, their titles, and the installation of their
// templates' frame factories.
//
// Commands: the field view's 35610 and 35611 add its clicked point to the
// time plot (every family's curves), 32866 shows the time table at it; the
// values pane's 35611 adds its point with the one curve of its quantity and
// 32866 shows the time table there; the document's 35610 opens the time
// plot with its point dialog and 32854 the time table. All are enabled only
// while the result has time layers. A point outside the solved region is
// refused with message 35493.

#include <string>

#include "platform/win/wnd.h"

class CMDIFrameWindow;

namespace ShowSpace {

class ShowDoc;
class TimePlotView;
class TimeTableView;

namespace TimeCommand {
inline constexpr UINT kTimePlot = 35610;
inline constexpr UINT kTimePlotPoint = 35611;
inline constexpr UINT kTimeTablePoint = 32866;
inline constexpr UINT kTimeTable = 32854;
}  // namespace TimeCommand

// The document's first field view: one that shows a picture (some layer
// on) when `withPicture`, else any. Null when none.
CWnd* FirstFieldViewWithPicture(ShowDoc& doc, bool withPicture = true);

// A time window's caption: line 0 of the template's string `resourceId`,
// a blank, the result's file name, and ":n" when `number` is above 0.
std::string TimeWindowTitle(const ShowDoc& doc, UINT resourceId, int number);

// The document's command 35610: the time plot with its point dialog shown.
TimePlotView* OpenTimePlotWithPoints(ShowDoc& doc);
// Adds (x, y) (display units) to the time plot, opened when needed: mask 0
// shows every family's curves; with `code` 0 or more only that code's
// curve, whose family becomes current. False (message 35493 shown) when
// the point lies in no solved block, or when no plot could be opened.
bool AddPointToTimePlot(ShowDoc& doc, float x, float y, int code = -1);
// Shows the time table at (x, y), opened when needed; false as above.
bool AddPointToTimeTable(ShowDoc& doc, float x, float y);

// Frame command 57648: another window of the same kind on `doc` showing
// what `from` shows.
TimeTableView* NewTimeTableWindow(ShowDoc& doc, TimeTableView& from);
TimePlotView* NewTimePlotWindow(ShowDoc& doc, TimePlotView& from);

// Gives the time-plot (140) and time-table (142) templates their frame
// factories, making windows in `main`, and installs the documents'
// commands 35610 and 32854 (once per process). False when the templates
// are not registered.
bool InstallTimeWindowTemplates(CMDIFrameWindow* main);

}  // namespace ShowSpace
