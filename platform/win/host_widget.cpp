// The widget behind self-drawn windows and dialog boxes: its events become
// the window's messages, its paint shows the backing store, and its size is
// the store's.

#include "platform/win/host_widget.h"

#include <QEvent>
#include <QImage>
#include <QPaintEvent>
#include <QPainter>
#include <QRegion>
#include <QResizeEvent>
#include <QSize>
#include <QWidget>

#include "platform/win/gdi_internal.h"
#include "platform/win/qt_bridge.h"
#include "platform/win/surface.h"
#include "platform/win/window_record.h"
#include "platform/win/wnd.h"
#include "platform/win/wnd_internal.h"

using wnd_detail::CatchUpUnseen;
using wnd_detail::g_pictureTaken;
using wnd_detail::g_windowsUnseen;
using wnd_detail::OnView;
using wnd_detail::Seen;

HostWidget::HostWidget(HWND hwnd, QWidget* parent, Qt::WindowFlags flags)
    : QWidget(parent, flags), m_hwnd(hwnd) {
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
    if (hwnd->kind == WindowKind::Custom) {
        // The backing store holds every pixel: no toolkit background.
        setAttribute(Qt::WA_OpaquePaintEvent);
        setAttribute(Qt::WA_NoSystemBackground);
    } else {
        setAutoFillBackground(true);
        setFocusPolicy(Qt::NoFocus);
    }
}

bool HostWidget::event(QEvent* event) {
    // Hidden (itself or with a window that holds it): nobody sees its store.
    if (event->type() == QEvent::Hide)
        if (const HWND__* r = WindowLayer::Live(m_hwnd);
            r != nullptr && r->kind == WindowKind::Custom)
            wnd_detail::ReturnStoresOffView();
    if (TranslateWindowEvent(m_hwnd, this, event)) return true;
    return QWidget::event(event);
}

void HostWidget::paintEvent(QPaintEvent* event) {
    HWND__* r = WindowLayer::Live(m_hwnd);
    if (r == nullptr || r->kind != WindowKind::Custom) return;
    // Under a maximised document window or in a minimised one: what the
    // toolkit paints here is covered, and the store waits until the window
    // is on view.
    if (g_pictureTaken == 0 && !OnView(r)) return;
    EnsureWindowStore(m_hwnd);
    // A screen of another ratio (the window moved, or the first screen came
    // up): the store is made anew at that ratio and painted whole.
    const double ratio = ScreenRatio(this);
    if (!r->surface.IsNull() && r->surface.DevicePixelRatio() != ratio &&
        r->surface.Create(r->surface.Width(), r->surface.Height(), 32, ratio))
        r->invalid = QRegion(0, 0, r->surface.Width(), r->surface.Height());
    // An unseen program's window shows its store as it is (nobody looks);
    // a picture taken of it paints the store first.
    if (!g_windowsUnseen || g_pictureTaken > 0) {
        PaintCustomWindow(m_hwnd);
    } else if (!r->invalid.isEmpty()) {
        CatchUpUnseen();
    }
    r = WindowLayer::Live(m_hwnd);
    if (r == nullptr || r->surface.IsNull()) return;
    if (!g_windowsUnseen && g_pictureTaken == 0) r->storeShown = true;
    QPainter painter(this);
    painter.drawImage(event->rect(), SurfaceImage(r->surface),
                      ScaledRect(r->surface.DevicePixelRatio(), event->rect()));
}

void HostWidget::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    HWND__* r = WindowLayer::Live(m_hwnd);
    if (r == nullptr) return;
    const QSize size = event->size();
    if (r->kind == WindowKind::Custom) {
        // The toolkit also tells a size it told before (a hidden window's
        // first picture): a store of that size keeps its picture.
        const double ratio = ScreenRatio(this);
        const bool same =
            !r->storePending && !r->surface.IsNull() && r->surface.Width() == size.width() &&
            r->surface.Height() == size.height() && r->surface.DevicePixelRatio() == ratio;
        if (!same && !Seen(r)) {
            // Nobody sees it: the store takes its size when it is painted
            // or read, not at every size that laying out frames passes
            // through (each a store made anew and filled).
            r->storePending = true;
            r->invalid = QRegion(0, 0, size.width(), size.height());
        } else if (!same) {
            r->storePending = false;
            if (size.width() > 0 && size.height() > 0) {
                if (r->surface.IsNull() || r->surface.DevicePixelRatio() != ratio)
                    r->surface.Create(size.width(), size.height(), 32, ratio);
                else
                    r->surface.Resize(size.width(), size.height());
            }
            r->invalid = QRegion(0, 0, size.width(), size.height());
        }
    }
    // The size type tells a frame whether it is being maximised or
    // minimised (a child window is always restored).
    WPARAM type = SIZE_RESTORED;
    if (CWnd* wnd = CWnd::FromHandle(m_hwnd)) {
        if (wnd->IsIconic()) {
            type = SIZE_MINIMIZED;
        } else if (wnd->IsZoomed()) {
            type = SIZE_MAXIMIZED;
        }
    }
    WindowLayer::Dispatch(m_hwnd, WM_SIZE, type, MAKELPARAM(size.width(), size.height()));
}
