// Painting and invalidation: self-drawn windows paint their backing stores
// when someone can see them or reads their pixels; pictures taken of
// windows; what waits while nobody looks at the program.

#include <QApplication>
#include <QImage>
#include <QObject>
#include <QPainter>
#include <QPointer>
#include <QRegion>
#include <QSize>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <utility>
#include <vector>

#include "platform/win/gdi_internal.h"
#include "platform/win/host_widget.h"
#include "platform/win/menu.h"
#include "platform/win/qt_bridge.h"
#include "platform/win/surface.h"
#include "platform/win/win_app.h"
#include "platform/win/window_record.h"
#include "platform/win/wnd.h"
#include "platform/win/wnd_internal.h"

using wnd_detail::LiveRecords;
using wnd_detail::OnGuiThread;

namespace wnd_detail {

bool g_windowsUnseen = false;
// Pictures being taken for a reader (RenderToSurface): every self-drawn
// window the toolkit paints meanwhile paints its store first.
int g_pictureTaken = 0;

}  // namespace wnd_detail

using wnd_detail::g_pictureTaken;
using wnd_detail::g_windowsUnseen;

namespace {

// With a display, an unseen program's windows still catch up now and then,
// so a person who looks at one anyway sees it settle.
constexpr int kUnseenCatchUpMs = 250;

// While a picture of a window is taken: its self-drawn windows paint their
// stores, and the toolkit, held from painting an unseen program's windows,
// paints this one's widgets into the picture.
std::function<void()>& UnseenPictureHook() {
    static std::function<void()> hook;
    return hook;
}

void ShowWaitingTitles();

class PictureTaken {
  public:
    explicit PictureTaken(QWidget* widget = nullptr) {
        // Windows that wait for somebody come first, when the picture could
        // show them.
        if (g_windowsUnseen && OnGuiThread() && g_pictureTaken == 0)
            if (const std::function<void()> hook = UnseenPictureHook()) hook();
        // Menu bars that waited while nobody looked take their place first:
        // the picture shows the window laid out as a seen program lays it.
        ShowWaitingMenuBars();
        // The document windows' title bars show their titles.
        if (g_windowsUnseen) ShowWaitingTitles();
        // So do the command states of the bars, which an unseen program's
        // idle time leaves alone.
        if (g_windowsUnseen && OnGuiThread()) WinApp::UpdateBarsNow();
        ++g_pictureTaken;
        QWidget* top = widget != nullptr ? widget->window() : nullptr;
        if (top != nullptr && !top->updatesEnabled()) {
            m_held = top;
            top->setUpdatesEnabled(true);
        }
    }
    ~PictureTaken() {
        if (m_held != nullptr && g_windowsUnseen) m_held->setUpdatesEnabled(false);
        --g_pictureTaken;
    }
    PictureTaken(const PictureTaken&) = delete;
    PictureTaken& operator=(const PictureTaken&) = delete;

  private:
    QPointer<QWidget> m_held;
};

}  // namespace

namespace wnd_detail {

// A document window's title bar (the toolkit's MDI sub-window) elides its
// title again for nearly every event it gets: its size, the focus, its
// child's layout, some eighty times for a window a client opens, lays out
// and closes. Where nobody can look at the program at all (unseen, no
// display) the title waits in the record, and the title bar gets it when a
// picture is taken or somebody looks; the title bar's size and layout do
// not follow its text, and the program reads titles from the records.
bool TitleWaits(const HWND__* r) {
    if (!g_windowsUnseen || !WinApp::IsHeadless() || r->outer == nullptr) return false;
    const HWND__* parent = WindowLayer::Live(r->parent);
    return parent != nullptr && parent->kind == WindowKind::MdiClient;
}

}  // namespace wnd_detail

namespace {

void ShowWaitingTitles() {
    std::vector<HWND__*> waiting;
    for (HWND__* r : LiveRecords())
        if (r->titleWaits) waiting.push_back(r);
    for (HWND__* r : waiting) {
        if (WindowLayer::Live(r) == nullptr || !r->titleWaits) continue;
        r->titleWaits = false;
        if (QWidget* outer = OuterWidget(r)) outer->setWindowTitle(ShownTitle(r->text));
    }
}

}  // namespace

namespace wnd_detail {

bool OnView(const HWND__* r) {
    return r->widget != nullptr && r->widget->isVisible() && !HiddenByDocumentWindows(r->widget);
}

// Whether a user can see the window's client area now.
bool Seen(const HWND__* r) { return !g_windowsUnseen && OnView(r); }

void GiveBackStore(HWND__* r) {
    if (!r->surface.HoldsPixels() || r->painting) return;
    r->surface.ReleasePixels();
    r->storeShown = false;
    r->invalid = QRegion(0, 0, r->surface.Width(), r->surface.Height());
}

}  // namespace wnd_detail

using wnd_detail::OnView;
using wnd_detail::Seen;

namespace {

// A self-drawn window's store holds a picture of the window's whole size
// (10 MB for a maximised document window on a large screen). A window
// nobody can see (hidden, in a minimised document window, under a maximised
// one) gives it back: a program with hundreds of document windows keeps
// the stores of the few on view. Windows of a program that has not shown
// them yet keep what they drew (their stores are made only when drawn on
// or read).
void GiveBackStoresOffView() {
    if (g_pictureTaken > 0) return;
    for (HWND__* r : LiveRecords()) {
        if (r->kind != WindowKind::Custom || r->keepsPicture || !r->surface.HoldsPixels() ||
            r->widget == nullptr)
            continue;
        const QWidget* top = r->widget->window();
        if ((r->storeShown || (top != nullptr && top->isVisible())) && !OnView(r))
            wnd_detail::GiveBackStore(r);
    }
}

}  // namespace

namespace wnd_detail {

void ReturnStoresOffView() {
    static bool waiting = false;
    if (waiting || !OnGuiThread() || qApp == nullptr) return;
    waiting = true;
    QTimer::singleShot(0, qApp, [] {
        waiting = false;
        GiveBackStoresOffView();
    });
}

}  // namespace wnd_detail

using wnd_detail::ReturnStoresOffView;

void KeepWindowPicture(HWND hwnd) {
    if (HWND__* r = WindowLayer::Live(hwnd)) r->keepsPicture = true;
}

namespace {

// The live self-drawn windows on view now. Those off view (in a minimised
// document window, under others) are painted when they come into view:
// painted here, each would take its store again as the program shows.
std::vector<HWND> ShownCustomWindows() {
    std::vector<HWND> shown;
    for (HWND hwnd : LiveRecords())
        if (hwnd->kind == WindowKind::Custom && OnView(hwnd)) shown.push_back(hwnd);
    return shown;
}

// Brings what the shown self-drawn windows show up to date: their stores
// are painted where they wait for it, and the toolkit shows them again.
void ShowCurrentPictures() {
    for (HWND hwnd : ShownCustomWindows()) {
        PaintCustomWindow(hwnd);
        if (HWND__* r = WindowLayer::Live(hwnd); r != nullptr && r->widget != nullptr)
            r->widget->update();
    }
}

}  // namespace

namespace wnd_detail {

void CatchUpUnseen() {
    static QTimer* timer = nullptr;
    if (WinApp::IsHeadless() || !OnGuiThread()) return;
    if (timer == nullptr) {
        timer = new QTimer(qApp);
        timer->setSingleShot(true);
        QObject::connect(timer, &QTimer::timeout, [] {
            if (g_windowsUnseen) ShowCurrentPictures();
        });
    }
    if (!timer->isActive()) timer->start(kUnseenCatchUpMs);
}

// Without a display nobody can look at an unseen program's windows at all:
// the toolkit's own widgets (controls, bars, frames) do not paint either.
// A picture asked of one is still rendered (RenderToSurface).
void HoldToolkitPaints(QWidget* topLevel) {
    if (topLevel != nullptr && g_windowsUnseen && WinApp::IsHeadless())
        topLevel->setUpdatesEnabled(false);
}

}  // namespace wnd_detail

using wnd_detail::CatchUpUnseen;

void SetWindowsUnseen(bool unseen) {
    if (g_windowsUnseen == unseen) return;
    g_windowsUnseen = unseen;
    if (!OnGuiThread() || qApp == nullptr) return;
    if (WinApp::IsHeadless())
        for (QWidget* top : QApplication::topLevelWidgets()) top->setUpdatesEnabled(!unseen);
    // What waited while nobody looked is shown now that somebody does:
    // first the windows kept off the screen, mapped without taking the
    // keyboard from the window the user works in.
    if (!unseen) {
        for (QWidget* top : QApplication::topLevelWidgets()) {
            if (!top->testAttribute(Qt::WA_DontShowOnScreen) || top->isHidden()) continue;
            top->hide();
            top->setAttribute(Qt::WA_DontShowOnScreen, false);
            wnd_detail::SetShowWithoutActivating(top, true);
            top->show();
        }
        ShowWaitingTitles();
        ShowWaitingMenuBars();
        WinApp::UpdateBarsNow();
        ShowCurrentPictures();
    }
}

bool WindowsUnseen() { return g_windowsUnseen; }

std::function<void()> SetUnseenPictureHook(std::function<void()> hook) {
    return std::exchange(UnseenPictureHook(), std::move(hook));
}

void EnsureWindowStore(HWND hwnd) {
    HWND__* r = WindowLayer::Live(hwnd);
    if (r == nullptr || !r->storePending || r->widget == nullptr) return;
    r->storePending = false;
    const QSize size = r->widget->size();
    if (size.width() <= 0 || size.height() <= 0) return;
    const double ratio = ScreenRatio(r->widget);
    // The store's pixels are made when something draws on it or reads it: a
    // view keeps a context on its window from its first update on, and in a
    // program nobody looks at, that context may never draw.
    if (r->surface.IsNull() || r->surface.DevicePixelRatio() != ratio) {
        r->surface.CreateWhiteOnUse(size.width(), size.height(), 32, ratio);
    } else if (r->surface.Width() != size.width() || r->surface.Height() != size.height()) {
        r->surface.Resize(size.width(), size.height());
    }
}

void PaintCustomWindow(HWND hwnd) {
    EnsureWindowStore(hwnd);
    HWND__* r = WindowLayer::Live(hwnd);
    if (r == nullptr || r->invalid.isEmpty() || r->painting) return;
    ++r->paintCount;
    WindowLayer::Dispatch(hwnd, WM_PAINT, 0, 0, nullptr);
    // A handler that painted nothing still leaves the window valid, so it is
    // not asked again and again.
    if (HWND__* live = WindowLayer::Live(hwnd)) live->invalid = QRegion();
}

// ---- Painting ----

void CWnd::Invalidate(bool erase) { InvalidateRect(nullptr, erase); }

void CWnd::InvalidateRect(const RECT* rect, bool) {
    HWND__* r = WindowLayer::Live(m_hWnd);
    if (r == nullptr || r->widget == nullptr) return;
    const QRect area = rect != nullptr ? QRect(rect->left, rect->top, rect->right - rect->left,
                                               rect->bottom - rect->top)
                                       : r->widget->rect();
    if (r->kind == WindowKind::Custom) {
        r->invalid += area.intersected(r->widget->rect());
        // Nobody sees it: the part waits until the window is shown or a
        // picture of it is asked for.
        if (!Seen(r)) {
            if (g_windowsUnseen && r->widget->isVisible()) CatchUpUnseen();
            return;
        }
    }
    r->widget->update(area);
}

bool CWnd::GetUpdateRect(RECT* rect) const {
    HWND__* r = WindowLayer::Live(m_hWnd);
    const QRect box = r != nullptr ? r->invalid.boundingRect() : QRect();
    if (rect != nullptr) {
        if (box.isEmpty()) {
            *rect = RECT{0, 0, 0, 0};
        } else {
            *rect = RECT{box.left(), box.top(), box.right() + 1, box.bottom() + 1};
        }
    }
    return !box.isEmpty();
}

void CWnd::ValidateRect(const RECT* rect) {
    HWND__* r = WindowLayer::Live(m_hWnd);
    if (r == nullptr) return;
    if (rect == nullptr) {
        r->invalid = QRegion();
    } else {
        r->invalid -=
            QRect(rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top);
    }
}

void CWnd::UpdateWindow() {
    HWND__* r = WindowLayer::Live(m_hWnd);
    if (r == nullptr || r->widget == nullptr) return;
    if (r->kind == WindowKind::Custom) {
        // A window nobody sees stays invalid: its store is painted when it
        // shows, or when its pixels are read (GetSurface, RenderToSurface, a
        // context reading it), so every picture read is the current one.
        if (!Seen(r)) return;
        PaintCustomWindow(m_hWnd);
        if (HWND__* live = WindowLayer::Live(m_hWnd); live != nullptr && live->widget != nullptr)
            live->widget->update();
    } else if (r->widget->isVisible()) {
        r->widget->repaint();
    }
}

CSurface* CWnd::GetSurface() const {
    HWND__* r = WindowLayer::Live(m_hWnd);
    if (r == nullptr || r->kind != WindowKind::Custom) return nullptr;
    PaintCustomWindow(m_hWnd);
    r = WindowLayer::Live(m_hWnd);
    if (r == nullptr || r->surface.IsNull()) return nullptr;
    // Read while nobody can see it: made for the reader only.
    if (!OnView(r)) ReturnStoresOffView();
    return &r->surface;
}

std::uint64_t CWnd::GetPaintCount() const {
    const HWND__* r = WindowLayer::Live(m_hWnd);
    return r != nullptr ? r->paintCount : 0;
}

bool CWnd::RenderToSurface(CSurface& out) const {
    HWND__* r = WindowLayer::Live(m_hWnd);
    if (r == nullptr || r->widget == nullptr || r->widget->width() <= 0 || r->widget->height() <= 0)
        return false;
    const PictureTaken taken(r->widget);
    if (r->kind == WindowKind::Custom) PaintCustomWindow(m_hWnd);
    if (!OnView(r)) ReturnStoresOffView();
    if (!out.Create(r->widget->width(), r->widget->height())) return false;
    QImage& image = SurfaceImage(out);
    QPainter painter(&image);
    r->widget->render(&painter, QPoint(), QRegion(), QWidget::DrawChildren);
    return true;
}

bool CWnd::RenderAtScreenRatio(CSurface& out) const {
    HWND__* r = WindowLayer::Live(m_hWnd);
    if (r == nullptr || r->widget == nullptr || r->widget->width() <= 0 || r->widget->height() <= 0)
        return false;
    const PictureTaken taken(r->widget);
    if (r->kind == WindowKind::Custom) PaintCustomWindow(m_hWnd);
    if (!OnView(r)) ReturnStoresOffView();
    const double ratio = ScreenRatio(r->widget);
    if (!out.Create(r->widget->width(), r->widget->height(), 32, ratio)) return false;
    // The toolkit paints on an image of that ratio as on the screen: its
    // own controls at their resolution, the backing stores pixel for pixel.
    QImage& image = SurfaceImage(out);
    image.setDevicePixelRatio(ratio);
    {
        QPainter painter(&image);
        r->widget->render(&painter, QPoint(), QRegion(), QWidget::DrawChildren);
    }
    image.setDevicePixelRatio(1.0);
    return true;
}

void CWnd::SurfaceChanged(const RECT* rect) {
    HWND__* r = WindowLayer::Live(m_hWnd);
    if (r == nullptr || r->widget == nullptr) return;
    if (!Seen(r)) {
        if (g_windowsUnseen && r->widget->isVisible()) CatchUpUnseen();
        // Drawn on where nobody can see it: the drawing is made again by
        // the paint that shows the window.
        if (r->kind == WindowKind::Custom && !OnView(r)) ReturnStoresOffView();
        return;
    }
    if (rect == nullptr) {
        r->widget->update();
    } else {
        r->widget->update(
            QRect(rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top));
    }
}

CRect CWnd::BeginPaint() {
    HWND__* r = WindowLayer::Live(m_hWnd);
    if (r == nullptr || r->widget == nullptr) return CRect();
    r->painting = true;
    if (r->kind == WindowKind::Custom) {
        const QRect bounds = r->invalid.isEmpty() ? r->widget->rect() : r->invalid.boundingRect();
        r->paintRect = CRect(bounds.left(), bounds.top(), bounds.right() + 1, bounds.bottom() + 1);
        r->invalid = QRegion();
        return r->paintRect;
    }
    // A control painted by its object: a scratch surface of its size, in
    // the face colour, shown over the control when the paint ends.
    const QSize size = r->widget->size();
    if (size.width() > 0 && size.height() > 0) {
        r->scratch.Create(size.width(), size.height(), 32, ScreenRatio(r->widget));
        r->scratch.Fill(GetSysColor(COLOR_BTNFACE));
    }
    r->objectPainted = true;
    r->paintRect = CRect(0, 0, size.width(), size.height());
    return r->paintRect;
}

void CWnd::EndPaint() {
    if (HWND__* r = WindowLayer::Live(m_hWnd)) r->painting = false;
}

CSurface* CWnd::GetPaintSurface() const {
    HWND__* r = WindowLayer::Live(m_hWnd);
    if (r == nullptr) return nullptr;
    CSurface* surface = r->kind == WindowKind::Custom ? &r->surface : &r->scratch;
    return surface->IsNull() ? nullptr : surface;
}
