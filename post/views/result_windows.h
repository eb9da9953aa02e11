#pragma once
// Opening the windows that show a field view's contour and the result's
// exports: the field view's commands 35523 (contour table), 35520 (XY
// plot) and 32712 (grid export), and the frame factories of the table and
// XY plot templates (139, 138).
//
// A table or plot belongs to one field view: asking again from the same
// field frame activates the window already open. The windows are made by
// their template when it has frames (the program installs them), else
// directly in the field frame's main frame.

class CFrameWnd;
class CMDIFrameWindow;

namespace ShowSpace {

class FieldView;
class ShowDoc;

// Command 35523: the contour table of the field view, activated or made.
// Null when none can be made (no contour branch, no window).
CFrameWnd* OpenContourTable(FieldView& view);
// Command 35520: the XY plot of the field view's frame, activated or made.
CFrameWnd* OpenXYPlot(FieldView& view);
// Whether the commands are offered: a table needs a contour branch, a plot
// a contour of one branch of some length.
bool CanOpenContourTable(const FieldView& view);
bool CanOpenXYPlot(const FieldView& view);

// Gives the table and XY plot templates their frame factories (windows in
// `main`). Call once after the results templates are registered; false
// when a template is missing.
bool InstallResultWindowTemplates(CMDIFrameWindow* main);

}  // namespace ShowSpace
