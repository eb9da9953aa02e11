#pragma once
// Internal to the window layer: the mouse of the item views built on the
// toolkit's scrolled views (the list view and the tree view).
//
// The toolkit delivers a user's mouse event to the view's viewport, but the
// layer turns into window messages only the events of a window's own
// widget. The views therefore send each mouse event of their viewport on to
// themselves (ForwardFromViewport, from their event filter), and end every
// mouse event of their own widget there once it has become a message
// (EndAtView, from their event handler), so that it never travels on to the
// parent widget.

class QAbstractScrollArea;
class QEvent;

namespace ItemViewMouse {

// A press, release, double click or move of `view`'s viewport: sends a copy
// to `view` itself, at the same point in the view's coordinates and with
// the event's own time stamp, and answers true (the viewport's event is
// done). Any other event: false, nothing sent.
//
// The copy shares the mouse's press record with the toolkit: without the
// original time stamp it would restart the double-click clock, and the
// user's second click would arrive as a plain press.
bool ForwardFromViewport(QAbstractScrollArea& view, QEvent* event);

// A press, release, double click or move: accepted and true. Any other
// event: false, untouched.
bool EndAtView(QEvent* event);

}  // namespace ItemViewMouse
