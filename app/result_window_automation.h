#pragma once
// The field windows as the results objects see them (automation/results/):
// the Contour object of a field frame's active field view, and the hooks
// through which a results document's object finds its field windows and
// the first contour of its views.

#include <cstdint>

#include "corvane/corvane.h"

class CFrameWindow;

// A new Contour object on the contour of the frame's active field view (its
// edits reach every pane of the frame, which are redrawn). The object
// observes the view: once the view's window is gone it answers as a contour
// without a view. S_FALSE with null when the frame shows no field view.
HRESULT FieldFrameContour(CFrameWindow* frame, Corvane::Contour** out);

// The FieldWindow members of a field frame beyond Contour. Each answers
// S_FALSE (outputs null, 0 or false) when the frame shows no field view
// or, for the legend members, has no legend pane.
//
// Zoom: no point fits the picture; one point zooms about it; two span the
// new visible region (FieldView::ZoomForAutomation).
HRESULT FieldFrameZoom(CFrameWindow* frame, IDispatch* point1, IDispatch* point2);
// The legend pane: shown or not, opened or closed, copied to the clipboard.
HRESULT FieldFrameLegendVisible(CFrameWindow* frame, VARIANT_BOOL* value);
HRESULT FieldFrameShowLegend(CFrameWindow* frame, bool show);
HRESULT FieldFrameCopyLegend(CFrameWindow* frame);
// The view's recorded mouse input: 0 the position, 1 the last rubber band
// (both corners), 2 the last click. `result` true when one was recorded.
HRESULT FieldFrameMouse(CFrameWindow* frame, int what, VARIANT_BOOL snapped, IDispatch** point1,
                        IDispatch** point2, std::int32_t* keys, VARIANT_BOOL* result);
// The picture-state file of the active view: a name without folder or
// name takes them from the problem's path, one without extension gets
// ".pst". S_OK when written or read, S_FALSE (the reason reported) when not.
HRESULT FieldFramePictureState(CFrameWindow* frame, BSTR fileName, bool save);
// A new FieldPicture of the view's settings (general, AC and stress
// families), and one applied to the frame's view (only this program's
// pictures of the same kind of results: E_INVALIDARG for another object, or
// a record whose settings the picture cannot draw; an AC picture also sets
// the document's phase).
HRESULT FieldFramePicture(CFrameWindow* frame, Corvane::FieldPicture** out);
HRESULT FieldFrameApplyPicture(CFrameWindow* frame, Corvane::FieldPicture* picture);

// Fills automation's ResultViewHooks: the first field view whose contour
// has a branch, and a results document's field windows by index.
void InstallResultWindowHooks();
