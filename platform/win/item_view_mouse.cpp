/*
 * Passes mouse events from a scrolled view's viewport to the view itself and stops them there;
 * both calls answer false for other events.
 */
#include "platform/win/item_view_mouse.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QMouseEvent>

namespace {

bool IsMouseEvent(const QEvent* event) {
    switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
            return true;
        default:
            return false;
    }
}

}  // namespace

namespace ItemViewMouse {

bool ForwardFromViewport(QAbstractScrollArea& view, QEvent* event) {
    if (!IsMouseEvent(event)) return false;
    auto* e = static_cast<QMouseEvent*>(event);
    // A viewport at 1, 21 within the view turns the point 5, 3 into 6, 24; the screen position
    // stays the same.
    const QPointF offset(view.viewport()->geometry().topLeft());
    QMouseEvent copy(e->type(), e->position() + offset, e->globalPosition(), e->button(),
                     e->buttons(), e->modifiers());
    copy.setTimestamp(e->timestamp());
    QApplication::sendEvent(&view, &copy);
    return true;
}

bool EndAtView(QEvent* event) {
    if (!IsMouseEvent(event)) return false;
    event->accept();
    return true;
}

}  // namespace ItemViewMouse
