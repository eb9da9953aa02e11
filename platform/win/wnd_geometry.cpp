// Geometry and placement: showing, maximising and restoring, moving and
// sizing, centring over an owner, keeping frames on the screen's work area,
// and mapping points between client and screen.

#include <QApplication>
#include <QGuiApplication>
#include <QLatin1String>
#include <QList>
#include <QMargins>
#include <QMessageLogContext>
#include <QPoint>
#include <QRect>
#include <QResizeEvent>
#include <QScreen>
#include <QSize>
#include <QString>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <cstdio>
#include <optional>
#include <vector>

#include "platform/win/win_app.h"
#include "platform/win/window_record.h"
#include "platform/win/wnd.h"
#include "platform/win/wnd_internal.h"

std::vector<CRect> GetScreenRects() {
    std::vector<CRect> rects;
    if (qApp == nullptr) return rects;
    QList<QScreen*> screens = QGuiApplication::screens();
    QScreen* primary = QGuiApplication::primaryScreen();
    if (primary != nullptr) {
        screens.removeAll(primary);
        screens.prepend(primary);
    }
    for (const QScreen* screen : screens) {
        const QRect r = screen->availableGeometry();
        rects.emplace_back(r.left(), r.top(), r.left() + r.width(), r.top() + r.height());
    }
    return rects;
}

namespace wnd_detail {

void SetShowWithoutActivating(QWidget* top, bool quiet) {
    top->setAttribute(Qt::WA_ShowWithoutActivating, quiet);
    if (QWindow* window = top->windowHandle())
        window->setProperty("_q_showWithoutActivating", quiet);
}

namespace {

bool g_windowsQuiet = false;
// Holds in force, nested, and the message handler they put aside.
int g_activationHolds = 0;
QtMessageHandler g_handlerBeforeHolds = nullptr;

// A held activation is refused by the toolkit with a warning naming the
// window; it was held on purpose, so the warning is not passed on.
void DropHeldActivationWarning(QtMsgType type, const QMessageLogContext& context,
                               const QString& message) {
    if (type == QtWarningMsg && message.contains(QLatin1String("requestActivate()"))) return;
    if (g_handlerBeforeHolds != nullptr) {
        g_handlerBeforeHolds(type, context, message);
    } else {
        std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, message)));
    }
}

}  // namespace

bool MayActivateItself() {
    return !g_windowsQuiet || qApp == nullptr || WinApp::IsHeadless() ||
           QApplication::activeWindow() != nullptr;
}

ActivationHold::ActivationHold(QWidget* inside) {
    if (inside == nullptr || MayActivateItself()) return;
    QWidget* top = inside->window();
    QWindow* window = top != nullptr ? top->windowHandle() : nullptr;
    if (window == nullptr || window->flags().testFlag(Qt::WindowDoesNotAcceptFocus)) return;
    // The toolkit never activates a window that does not take the focus;
    // the mark is the native window's alone and goes with the hold.
    if (g_activationHolds++ == 0)
        g_handlerBeforeHolds = qInstallMessageHandler(DropHeldActivationWarning);
    m_window = window;
    m_window->setFlag(Qt::WindowDoesNotAcceptFocus, true);
}

ActivationHold::~ActivationHold() {
    if (m_window == nullptr) return;
    m_window->setFlag(Qt::WindowDoesNotAcceptFocus, false);
    if (--g_activationHolds == 0) qInstallMessageHandler(g_handlerBeforeHolds);
}

}  // namespace wnd_detail

void SetWindowsQuiet(bool quiet) { wnd_detail::g_windowsQuiet = quiet; }

bool WindowsQuiet() { return wnd_detail::g_windowsQuiet; }

// ---- State ----

namespace {

// Whether the desktop has put its frame around the top-level `outer`.
bool Framed(const QWidget* outer) {
    const QWindow* window = outer->windowHandle();
    if (window != nullptr && !window->frameMargins().isNull()) return true;
    return outer->frameGeometry() != outer->geometry();
}

// A window manager frames a new window a moment after it appeared, and
// tells the program only through a property of the window, which reaches
// no event of the widget (its client area does not move): the frame is
// looked for every 25 ms, for at most two seconds, until it is there.
void WatchForFrame(HWND hwnd, int looksLeft) {
    HWND__* r = WindowLayer::Live(hwnd);
    if (r == nullptr || !r->placeWhenFramed || r->widget == nullptr || looksLeft <= 0) return;
    QTimer::singleShot(25, OuterWidget(r), [hwnd, looksLeft] {
        PlaceOnceFramed(hwnd);
        WatchForFrame(hwnd, looksLeft - 1);
    });
}

}  // namespace

bool CWnd::ShowWindow(int command) {
    HWND__* r = WindowLayer::Live(m_hWnd);
    if (r == nullptr || r->widget == nullptr) return false;
    QWidget* outer = OuterWidget(r);
    const bool wasVisible = !outer->isHidden();
    // Top-level windows and document windows (in their sub-windows) can
    // be maximised and minimised; for other children these only show.
    const bool sizable = (r->style & WS_CHILD) == 0 || r->outer != nullptr;
    if (command == SW_HIDE) {
        if ((r->style & WS_CHILD) == 0 && !outer->isHidden())
            r->hiddenMaximized = outer->isMaximized() && !outer->isMinimized();
        outer->hide();
        r->style &= ~WS_VISIBLE;
        return wasVisible;
    }
    // A top-level window appearing activates none of its document windows
    // on the way, only the one active last, once it is there.
    std::optional<MdiAppearing> appearing;
    if ((r->style & WS_CHILD) == 0 && outer->isHidden()) appearing.emplace(outer);
    // Shown without activation, a top-level window leaves the keyboard
    // where it is: the window manager is told not to give it the focus (a
    // window manager focuses a new window unless told so). A program that
    // keeps out of the user's way shows every window so while none of its
    // windows is active. While activation is held (a client's call) a
    // window already shown keeps its way, and one that appears comes up
    // without activation.
    const bool held = !WinApp::IsHeadless() && ActivationHeld();
    const bool quiet = command == SW_SHOWNA || command == SW_SHOWNOACTIVATE || held ||
                       ((r->style & WS_CHILD) == 0 && !wnd_detail::MayActivateItself());
    // A document window's showing must not activate the top-level window
    // either (the toolkit does when the document window is the active one).
    std::optional<wnd_detail::ActivationHold> hold;
    if ((r->style & WS_CHILD) != 0 && r->outer != nullptr) hold.emplace(outer);
    if ((r->style & WS_CHILD) == 0 && (!held || !wasVisible))
        wnd_detail::SetShowWithoutActivating(outer, quiet);
    // The main window of a program nobody sees (its clients' tool) stays
    // off the screen: it is shown, laid out and drawn as ever, but never
    // mapped, so it covers nobody's windows until somebody looks
    // (SetWindowsUnseen).
    if ((r->style & WS_CHILD) == 0 && outer->isHidden() && !WinApp::IsHeadless())
        outer->setAttribute(Qt::WA_DontShowOnScreen,
                            WindowsUnseen() && m_hWnd == WinApp::MainWindow());
    // Leaving the normal state, the layer remembers where to return.
    const bool normalNow = !outer->isMaximized() && !outer->isMinimized();
    if (sizable && normalNow &&
        (command == SW_MAXIMIZE || command == SW_MINIMIZE || command == SW_SHOWMINIMIZED))
        r->normalGeometry = outer->geometry();
    if (sizable && command == SW_MAXIMIZE) {
        if ((r->style & WS_CHILD) != 0) MdiChildAboutToMaximize(m_hWnd);
        outer->showMaximized();
    } else if (sizable && (command == SW_MINIMIZE || command == SW_SHOWMINIMIZED)) {
        outer->showMinimized();
    } else if (sizable && (command == SW_RESTORE || command == SW_SHOWNORMAL ||
                           command == SW_SHOWNOACTIVATE)) {
        outer->showNormal();
        if (r->normalGeometry.isValid()) PlaceWidget(outer, r->normalGeometry);
        r->normalGeometry = QRect();
        if ((r->style & WS_CHILD) == 0) KeepOnWorkArea();
    } else if (sizable && r->hiddenMaximized && (r->style & WS_CHILD) == 0 && outer->isHidden()) {
        outer->showMaximized();
    } else {
        const bool appearing = (r->style & WS_CHILD) == 0 && outer->isHidden();
        if (appearing) KeepOnWorkArea();
        outer->show();
        // The desktop may frame the window only as it appears: placed again
        // with the decoration it really has, now or (a window manager that
        // frames it a moment later) as soon as the frame is there.
        if (appearing) {
            KeepOnWorkArea();
            HWND__* live = WindowLayer::Live(m_hWnd);
            if (live != nullptr && live->widget != nullptr) {
                live->placeWhenFramed = !WinApp::IsHeadless() && !Framed(OuterWidget(live));
                if (live->placeWhenFramed) WatchForFrame(m_hWnd, 80);
            }
        }
    }
    r->hiddenMaximized = false;
    r->style |= WS_VISIBLE;
    // A window of a program that keeps out of the user's way appears below
    // the window the user works in, not over it (a window manager puts a new
    // window on top, focused or not); a click brings it up.
    if ((r->style & WS_CHILD) == 0 && !wasVisible && !wnd_detail::MayActivateItself())
        outer->lower();
    // A window kept off the screen is not activated either: the window
    // system would activate it the moment it appears.
    if ((r->style & WS_CHILD) == 0 && !quiet && command != SW_MINIMIZE &&
        !outer->testAttribute(Qt::WA_DontShowOnScreen))
        outer->activateWindow();
    return wasVisible;
}

bool CWnd::IsZoomed() const {
    HWND__* r = WindowLayer::Live(m_hWnd);
    // A window minimised from maximised is minimised, not maximised.
    if (r == nullptr || r->widget == nullptr) return false;
    const QWidget* outer = OuterWidget(r);
    if (outer->isHidden() && r->hiddenMaximized) return true;
    return outer->isMaximized() && !outer->isMinimized();
}

bool CWnd::IsIconic() const {
    HWND__* r = WindowLayer::Live(m_hWnd);
    return r != nullptr && r->widget != nullptr && OuterWidget(r)->isMinimized();
}

bool CWnd::GetWindowPlacement(WINDOWPLACEMENT* placement) const {
    HWND__* r = WindowLayer::Live(m_hWnd);
    if (placement == nullptr || r == nullptr || r->widget == nullptr) return false;
    const QWidget* outer = OuterWidget(r);
    placement->showCmd = outer->isMinimized()   ? SW_SHOWMINIMIZED
                         : outer->isMaximized() ? SW_SHOWMAXIMIZED
                                                : SW_SHOWNORMAL;
    // The rectangle the window returns to when it is restored.
    QRect normal = r->normalGeometry;
    if (!normal.isValid()) normal = outer->normalGeometry();
    if (!normal.isValid() || placement->showCmd == SW_SHOWNORMAL) normal = outer->geometry();
    placement->rcNormalPosition = CRect(normal.left(), normal.top(), normal.left() + normal.width(),
                                        normal.top() + normal.height());
    return true;
}

bool CWnd::SetWindowPlacement(const WINDOWPLACEMENT& placement) {
    HWND__* r = WindowLayer::Live(m_hWnd);
    if (r == nullptr || r->widget == nullptr) return false;
    const CRect normal(placement.rcNormalPosition);
    QWidget* outer = OuterWidget(r);
    if (outer->isMaximized() || outer->isMinimized()) outer->showNormal();
    r->normalGeometry = QRect();
    PlaceWidget(outer, QRect(normal.left, normal.top, std::max(0, normal.Width()),
                             std::max(0, normal.Height())));
    switch (placement.showCmd) {
        case SW_SHOWMAXIMIZED:
            ShowWindow(SW_MAXIMIZE);
            break;
        case SW_SHOWMINIMIZED:
            ShowWindow(SW_MINIMIZE);
            break;
        case SW_HIDE:
            break;
        default:
            ShowWindow(SW_SHOWNORMAL);
            break;
    }
    return true;
}

bool CWnd::IsWindowVisible() const {
    HWND__* r = WindowLayer::Live(m_hWnd);
    return r != nullptr && r->widget != nullptr && r->widget->isVisible();
}

// ---- Geometry ----

// A hidden widget gets its resize event from the toolkit only when it is
// shown; a window is told of its new size at once, shown or not, so its
// layout is right before anyone sees it.
void PlaceWidget(QWidget* widget, const QRect& geometry) {
    const QSize old = widget->size();
    widget->setGeometry(geometry);
    if (!widget->isVisible() && widget->size() != old) {
        QResizeEvent event(widget->size(), old);
        QApplication::sendEvent(widget, &event);
    }
}

void PlaceOnceFramed(HWND hwnd) {
    HWND__* r = WindowLayer::Live(hwnd);
    if (r == nullptr || !r->placeWhenFramed || r->widget == nullptr) return;
    if (!Framed(OuterWidget(r))) return;
    r->placeWhenFramed = false;
    if (CWnd* wnd = CWnd::FromHandle(hwnd)) wnd->KeepOnWorkArea();
}

void CWnd::MoveWindow(int x, int y, int width, int height, bool) {
    HWND__* r = WindowLayer::Live(m_hWnd);
    if (r == nullptr || r->widget == nullptr) return;
    // Where the program puts a shown window is its own business.
    r->placeWhenFramed = false;
    PlaceWidget(OuterWidget(r), QRect(x, y, std::max(0, width), std::max(0, height)));
}

bool CWnd::SetWindowPos(const CWnd*, int x, int y, int cx, int cy, UINT flags) {
    HWND__* r = WindowLayer::Live(m_hWnd);
    if (r == nullptr || r->widget == nullptr) return false;
    if ((flags & SWP_NOMOVE) == 0) r->placeWhenFramed = false;
    QWidget* w = OuterWidget(r);
    const QPoint position = (flags & SWP_NOMOVE) ? w->pos() : QPoint(x, y);
    const QSize size = (flags & SWP_NOSIZE) ? w->size() : QSize(std::max(0, cx), std::max(0, cy));
    PlaceWidget(w, QRect(position, size));
    if (flags & SWP_SHOWWINDOW) ShowWindow(SW_SHOWNA);
    if (flags & SWP_HIDEWINDOW) ShowWindow(SW_HIDE);
    return true;
}

void CWnd::GetClientRect(RECT* rect) const {
    HWND__* r = WindowLayer::Live(m_hWnd);
    *rect = RECT{};
    if (r == nullptr || r->widget == nullptr) return;
    rect->right = r->widget->width();
    rect->bottom = r->widget->height();
}

namespace {

// The decoration around a top-level widget's client area (title bar and
// borders), as the desktop draws it: the widget's own once it has been
// shown with a frame, else that of the window it is centred on (windows
// of one program carry the same decoration), else none (no window
// manager, the offscreen platform).
QMargins FrameMargins(const QWidget* widget, const QWidget* reference) {
    for (const QWidget* w : {widget, reference}) {
        if (w == nullptr || !w->isWindow()) continue;
        // The desktop's own answer first: the widget's frame rectangle is
        // learnt again only with a move of the window, and a window manager
        // frames a new window without moving it.
        if (const QWindow* window = w->windowHandle(); window != nullptr && w->isVisible()) {
            const QMargins m = window->frameMargins();
            if (!m.isNull()) return m;
        }
        const QRect frame = w->frameGeometry();
        const QRect client = w->geometry();
        const QMargins m(client.left() - frame.left(), client.top() - frame.top(),
                         frame.right() - client.right(), frame.bottom() - client.bottom());
        if (!m.isNull()) return m;
    }
    return {};
}

}  // namespace

void CWnd::CenterWindow(const CWnd* over) {
    HWND__* self = WindowLayer::Live(m_hWnd);
    if (self == nullptr || self->widget == nullptr) return;
    QWidget* own = OuterWidget(self);
    if ((GetStyle() & WS_CHILD) != 0) {
        // A child: the middle of its parent's client area.
        const QWidget* parent = own->parentWidget();
        if (parent != nullptr)
            MoveWindow((parent->width() - own->width()) / 2, (parent->height() - own->height()) / 2,
                       own->width(), own->height());
        return;
    }
    if (over == nullptr) over = GetOwner();
    // A window without an owner belongs with the one the user works in.
    if (over == nullptr) over = GetSafeOwner();
    if (over != nullptr && over->m_hWnd == m_hWnd) over = FromHandle(WinApp::MainWindow());
    if (over != nullptr && over->m_hWnd == m_hWnd) over = nullptr;
    // A dialog is centred on the window it belongs to, even when a view
    // inside that window made it.
    if (over != nullptr) over = over->GetTopLevelParent();
    HWND__* owner = over != nullptr ? WindowLayer::Live(over->m_hWnd) : nullptr;
    const QWidget* ownerWidget = owner != nullptr ? OuterWidget(owner) : nullptr;
    if (ownerWidget != nullptr && (!ownerWidget->isVisible() || ownerWidget->isMinimized()))
        ownerWidget = nullptr;

    const std::vector<CRect> screens = GetScreenRects();
    QRect area = screens.empty() ? QRect(0, 0, 1024, 768)
                                 : QRect(screens.front().left, screens.front().top,
                                         screens.front().Width(), screens.front().Height());
    QRect target = area;
    if (ownerWidget != nullptr) {
        target = ownerWidget->isWindow()
                     ? ownerWidget->frameGeometry()
                     : QRect(ownerWidget->mapToGlobal(QPoint(0, 0)), ownerWidget->size());
        // The screen that holds the owner's middle, else the one nearest
        // to it.
        const QPoint middle = target.center();
        long best = -1;
        for (const CRect& s : screens) {
            const QRect r(s.left, s.top, s.Width(), s.Height());
            const long dx = std::max({0, r.left() - middle.x(), middle.x() - r.right()});
            const long dy = std::max({0, r.top() - middle.y(), middle.y() - r.bottom()});
            const long distance = dx * dx + dy * dy;
            if (best < 0 || distance < best) {
                best = distance;
                area = r;
            }
        }
    }
    // Whole frames are placed: the title bar stays on the screen.
    const QMargins margins =
        FrameMargins(own, ownerWidget != nullptr ? ownerWidget->window() : nullptr);
    const int width = own->width();
    const int height = own->height();
    const int frameWidth = width + margins.left() + margins.right();
    const int frameHeight = height + margins.top() + margins.bottom();
    int x = target.left() + (target.width() - frameWidth) / 2;
    int y = target.top() + (target.height() - frameHeight) / 2;
    // Kept inside the screen's free area; a frame larger than it keeps its
    // top left corner (title bar and system menu) on the screen.
    x = std::max(area.left(), std::min(x, area.left() + area.width() - frameWidth));
    y = std::max(area.top(), std::min(y, area.top() + area.height() - frameHeight));
    MoveWindow(x + margins.left(), y + margins.top(), width, height);
}

void CWnd::KeepOnWorkArea() {
    HWND__* self = WindowLayer::Live(m_hWnd);
    if (self == nullptr || self->widget == nullptr || (GetStyle() & WS_CHILD) != 0) return;
    QWidget* own = OuterWidget(self);
    if (!own->isWindow() || own->isMaximized() || own->isMinimized()) return;
    const std::vector<CRect> screens = GetScreenRects();
    if (screens.empty()) return;
    // Before the desktop has framed a window with a title bar, its
    // decoration is taken to be that of the program's main window.
    const CWnd* main =
        (GetStyle() & WS_CAPTION) == WS_CAPTION ? FromHandle(WinApp::MainWindow()) : nullptr;
    HWND__* mainRecord = main != nullptr ? WindowLayer::Live(main->m_hWnd) : nullptr;
    const QMargins margins =
        FrameMargins(own, mainRecord != nullptr && mainRecord->widget != nullptr
                              ? OuterWidget(mainRecord)->window()
                              : nullptr);
    const QPoint origin = own->mapToGlobal(QPoint(0, 0));
    QRect frame(origin.x() - margins.left(), origin.y() - margins.top(),
                own->width() + margins.left() + margins.right(),
                own->height() + margins.top() + margins.bottom());
    QRect area;
    long best = -1;
    for (const CRect& s : screens) {
        const QRect r(s.left, s.top, s.Width(), s.Height());
        const QRect common = r.intersected(frame);
        const long shared = common.isEmpty() ? 0L : long(common.width()) * common.height();
        const long dx = std::max({0, r.left() - frame.center().x(), frame.center().x() - r.right()});
        const long dy = std::max({0, r.top() - frame.center().y(), frame.center().y() - r.bottom()});
        // Shared area counts first; among screens sharing nothing, nearness.
        const long score = shared > 0 ? shared + (1L << 40) : (1L << 40) - 1 - (dx * dx + dy * dy);
        if (score > best) {
            best = score;
            area = r;
        }
    }
    // A window the user can size is made to fit the free area, its frame
    // with it: larger, its bottom (the status bar) would lie off the
    // screen, and a window manager maps a window of the screen's size again
    // as a full-screen one, at the corner and without its title bar.
    // Without a display no one looks at a screen: a client's window keeps
    // the size asked of it there (the pictures drawn at that size).
    int width = own->width();
    int height = own->height();
    if ((GetStyle() & WS_THICKFRAME) != 0 && !WinApp::IsHeadless()) {
        width = std::min(width, std::max(1, area.width() - margins.left() - margins.right()));
        height = std::min(height, std::max(1, area.height() - margins.top() - margins.bottom()));
        frame.setSize(QSize(width + margins.left() + margins.right(),
                            height + margins.top() + margins.bottom()));
    }
    int x = std::max(area.left(), std::min(frame.left(), area.left() + area.width() - frame.width()));
    int y = std::max(area.top(), std::min(frame.top(), area.top() + area.height() - frame.height()));
    if (x == frame.left() && y == frame.top() && width == own->width() && height == own->height())
        return;
    MoveWindow(x + margins.left(), y + margins.top(), width, height);
}

void CWnd::GetWindowRect(RECT* rect) const {
    HWND__* r = WindowLayer::Live(m_hWnd);
    *rect = RECT{};
    if (r == nullptr || r->widget == nullptr) return;
    const QWidget* outer = OuterWidget(r);
    const QPoint origin = outer->mapToGlobal(QPoint(0, 0));
    *rect =
        CRect(origin.x(), origin.y(), origin.x() + outer->width(), origin.y() + outer->height());
}

void CWnd::GetWindowFrameRect(RECT* rect) const {
    GetWindowRect(rect);
    HWND__* r = WindowLayer::Live(m_hWnd);
    if (r == nullptr || r->widget == nullptr || (r->style & WS_CHILD) != 0) return;
    const QRect frame = OuterWidget(r)->frameGeometry();
    *rect = CRect(frame.left(), frame.top(), frame.left() + frame.width(),
                  frame.top() + frame.height());
}

void CWnd::ClientToScreen(POINT* point) const {
    HWND__* r = WindowLayer::Live(m_hWnd);
    if (r == nullptr || r->widget == nullptr) return;
    const QPoint p = r->widget->mapToGlobal(QPoint(point->x, point->y));
    *point = POINT{p.x(), p.y()};
}

void CWnd::ClientToScreen(RECT* rect) const {
    POINT a{rect->left, rect->top}, b{rect->right, rect->bottom};
    ClientToScreen(&a);
    ClientToScreen(&b);
    *rect = CRect(a.x, a.y, b.x, b.y);
}

void CWnd::ScreenToClient(POINT* point) const {
    HWND__* r = WindowLayer::Live(m_hWnd);
    if (r == nullptr || r->widget == nullptr) return;
    const QPoint p = r->widget->mapFromGlobal(QPoint(point->x, point->y));
    *point = POINT{p.x(), p.y()};
}

void CWnd::ScreenToClient(RECT* rect) const {
    POINT a{rect->left, rect->top}, b{rect->right, rect->bottom};
    ScreenToClient(&a);
    ScreenToClient(&b);
    *rect = CRect(a.x, a.y, b.x, b.y);
}
