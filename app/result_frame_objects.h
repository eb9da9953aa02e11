#pragma once
// The members of the contour table's and the time table's window objects
// (TableWindow, TimeTableWindow) that are their own, on the frame the
// object stands for, and the objects they hand out: Columns, Rows,
// TableColumn and TableRow.
//
// Columns, Rows and their items observe the table view (its window): once
// the window is gone their members answer error 10032, and the items'
// Parent S_FALSE. A row object keeps its index, which names whatever row
// stands there after the table changed.
//
// Refusals that the table's own dialogs would show as messages are errors
// here, with nothing changed: Rows.SetCount below 2 (35412), a step that is
// not a positive finite number (35417), settings that make more rows than
// a table holds (35418); a quantity id above 1004 or negative (10025).
// Quantity ids of AC results are not served by this build.

#include <cstdint>

#include "corvane/corvane.h"

class CFrameWindow;

namespace ShowSpace {
class FieldView;
}

// ---- TableWindow (the frame is a contour table's) ----
HRESULT TableFrameContour(CFrameWindow* frame, Corvane::Contour** out);
// The selected rows to the clipboard; E_NOTIMPL without a table view.
HRESULT TableFrameCopy(CFrameWindow* frame);
HRESULT TableFrameColumns(CFrameWindow* frame, Corvane::Columns** out);
HRESULT TableFrameRows(CFrameWindow* frame, Corvane::Rows** out);

// ---- TimeTableWindow ----
HRESULT TimeTableFrameGetPoint(CFrameWindow* frame, Corvane::Point** out);
// The trend of the point's place; a place outside the solved region leaves
// the table as it was (S_OK).
HRESULT TimeTableFramePutPoint(CFrameWindow* frame, Corvane::Point* point);
HRESULT TimeTableFrameCopy(CFrameWindow* frame);
// Rows by time (VT_R4, VT_R8: the first row after the time) or by 0-based
// index; S_FALSE with the selection unchanged when a time bound finds no
// row.
HRESULT TimeTableFrameSelect(CFrameWindow* frame, const VARIANT& from, const VARIANT& to);

// A new Contour object on a field view's contour (null view: S_FALSE).
HRESULT FieldViewContourObject(ShowSpace::FieldView* view, Corvane::Contour** out);

// ---- XYPlotWindow (the frame is an XY plot's) ----
// No point: one step back in the zoom history; one point: both corners
// (a zoom in by 2 about it); two: the rectangle between them.
HRESULT XYPlotFrameZoom(CFrameWindow* frame, IDispatch* first, IDispatch* second);
HRESULT XYPlotFrameContour(CFrameWindow* frame, Corvane::Contour** out);
HRESULT XYPlotFrameFieldWindow(CFrameWindow* frame, Corvane::FieldWindow** out);
// A PlotPicture: a copy of the plot's options, curve groups, current group
// and x range, which the window takes only when it is put back. Quantity
// ids through the family's map (AC results: not available); CurveVisible
// refuses ids whose code is 32 or more (E_INVALIDARG); the reserved gets
// write 0.
HRESULT XYPlotFrameGetPicture(CFrameWindow* frame, Corvane::PlotPicture** out);
// Only this program's PlotPicture objects are taken (else E_INVALIDARG);
// their groups are copied up to the count the plot holds. The plot's x
// range stays as it is.
HRESULT XYPlotFramePutPicture(CFrameWindow* frame, Corvane::PlotPicture* picture);
HRESULT XYPlotFrameGetLegend(CFrameWindow* frame, VARIANT_BOOL* out);
HRESULT XYPlotFramePutLegend(CFrameWindow* frame, VARIANT_BOOL visible);
// S_FALSE without a legend pane.
HRESULT XYPlotFrameCopyLegend(CFrameWindow* frame);

// ---- TimePlotWindow ----
// As the XY plot's: Zoom, the legend pane, CopyLegend.
HRESULT TimePlotFrameZoom(CFrameWindow* frame, IDispatch* first, IDispatch* second);
HRESULT TimePlotFrameGetLegend(CFrameWindow* frame, VARIANT_BOOL* out);
HRESULT TimePlotFramePutLegend(CFrameWindow* frame, VARIANT_BOOL visible);
HRESULT TimePlotFrameCopyLegend(CFrameWindow* frame);
// A TimePlotPicture: copies of the plot's points (with their trends), curve
// families, current family and time span, AutoRange 3. Its Points
// collection adds (within the document's tolerance: the point there),
// removes and moves points of the copy only; a place outside the solved
// region is S_FALSE. Ids through the general family's map; CurveVisible
// refuses ids whose code has no mask bit (31 or more). The plot draws grid
// lines and no markers: ShowGrid and ShowMarkers are kept in the copy only.
HRESULT TimePlotFrameGetPicture(CFrameWindow* frame, Corvane::TimePlotPicture** out);
// Only this program's time plot pictures are taken (else E_INVALIDARG):
// the plot's families and points become the picture's, whose points move
// into the window (a second put of the same picture leaves the plot
// without points); the span is the picture's, then the ranges of its
// AutoRange bits are recomputed.
HRESULT TimePlotFramePutPicture(CFrameWindow* frame, Corvane::TimePlotPicture* picture);
