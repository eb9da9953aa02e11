#pragma once
// Internal to the window layer: the widget behind self-drawn windows and
// dialog boxes, and the translation of toolkit events into messages that
// every window widget shares.

#include <QWidget>

#include "platform/win/window_record.h"

// Turns a toolkit event of a window's widget into the window's message and
// delivers it. True when the event is consumed (the message went to the
// object, whose Default() gave it to the toolkit when it wanted that); false
// when the event is not one the layer translates, or the toolkit takes it
// now (Default() running).
bool TranslateWindowEvent(HWND hwnd, QWidget* widget, QEvent* event);

// Paints the invalid part of a self-drawn window into its backing store
// (WM_PAINT to the object), the store sized first.
void PaintCustomWindow(HWND hwnd);
// Gives a self-drawn window's store the client area's size when it waits
// for it (a window nobody saw resized).
void EnsureWindowStore(HWND hwnd);

class HostWidget : public QWidget {
  public:
    HostWidget(HWND hwnd, QWidget* parent, Qt::WindowFlags flags);

    // The toolkit's own processing of an event (what Default() runs).
    bool BaseEvent(QEvent* event) { return QWidget::event(event); }
    HWND Handle() const { return m_hwnd; }

  protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    HWND m_hwnd;
};
