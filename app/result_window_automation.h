#pragma once
// The field windows as the results objects see them (automation/results/):
// the Contour object of a field frame's active field view, and the hooks
// through which a results document's object finds its field windows and
// the first contour of its views.

#include "automation/corvane.h"

class CFrameWindow;

// A new Contour object on the contour of the frame's active field view (its
// edits reach every pane of the frame, which are redrawn). The object
// observes the view: once the view's window is gone it answers as a contour
// without a view. S_FALSE with null when the frame shows no field view.
HRESULT FieldFrameContour(CFrameWindow* frame, Corvane::Contour** out);

// Fills automation's ResultViewHooks: the first field view whose contour
// has a branch, and a results document's field windows by index.
void InstallResultWindowHooks();
