#include "platform/win/mdi.h"

#include <QCloseEvent>
#include <QEvent>
#include <QList>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QRegion>
#include <QScrollBar>
#include <QString>
#include <QStyle>
#include <QWidget>
#include <algorithm>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/document.h"
#include "platform/resources.h"
#include "platform/win/menu.h"
#include "platform/win/window_record.h"
#include "platform/win/wnd.h"
#include "platform/win/wnd_internal.h"

namespace {

// Every pass over all the document windows of a client (MdiChildListsMade).
std::uint64_t g_childLists = 0;
// Every change of the active document window told to the program
// (MdiActivationsAnnounced).
std::uint64_t g_activations = 0;

// The toolkit's list of a client's sub-windows, counted as one pass over
// every document window.
QList<QMdiSubWindow*> CountedSubWindows(const QMdiArea& area,
                                        QMdiArea::WindowOrder order = QMdiArea::CreationOrder) {
    ++g_childLists;
    return area.subWindowList(order);
}

// The MDI client's widget: the toolkit's MDI area, with what the client
// window keeps besides: the child it last announced as active and the
// window menu.
class LayerMdiArea : public QMdiArea {
  public:
    LayerMdiArea(HWND hwnd, QWidget* parent) : QMdiArea(parent), m_hwnd(hwnd) {
        setActivationOrder(QMdiArea::ActivationHistoryOrder);
        FitScrollBars(false);
        connect(this, &QMdiArea::subWindowActivated, this, [this](QMdiSubWindow* sub) {
            // The toolkit also reports "none" when the program's window
            // loses the focus; the active document window stays the same.
            if (sub == nullptr) return;
            Announce(HandleOf(sub));
            // A maximised window come to the front covers the others.
            if (!maximisedSubs.empty()) wnd_detail::ReturnStoresOffView();
        });
    }

    HWND active = nullptr;
    HMENU windowMenu = nullptr;
    // The sub-windows maximised now.
    std::set<const QMdiSubWindow*> maximisedSubs;

    // A document window that reaches past the area (the main window made
    // smaller than it) is scrolled to, not cut off. A maximised one fills
    // the area: no bars then, set before it is maximised, so that it is
    // sized once, as maximised (bars that went away after it would size it
    // again as a restored window). The maximised windows are kept as they
    // change, not looked for among all the windows: the toolkit restores
    // and maximises one at each activation while a window is maximised.
    void FitScrollBars(bool maximising) {
        const bool maximised = maximising || !maximisedSubs.empty();
        const Qt::ScrollBarPolicy policy =
            maximised ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded;
        setHorizontalScrollBarPolicy(policy);
        setVerticalScrollBarPolicy(policy);
    }
    // A sub-window's state changed (or it went: `now` empty).
    void NoteState(const QMdiSubWindow* sub, Qt::WindowStates now) {
        if (now & Qt::WindowMaximized) {
            maximisedSubs.insert(sub);
        } else {
            maximisedSubs.erase(sub);
        }
    }

    static HWND HandleOf(QMdiSubWindow* sub) {
        return sub != nullptr && sub->widget() != nullptr
                   ? WindowLayer::HandleOfWidget(sub->widget())
                   : nullptr;
    }

    QMdiSubWindow* SubOf(HWND child) const {
        HWND__* c = WindowLayer::Live(child);
        if (c == nullptr || c->parent != m_hwnd) return nullptr;
        return qobject_cast<QMdiSubWindow*>(c->outer.data());
    }

    // Tells the children losing and gaining the activation. The window menu
    // moves its check mark when it next opens.
    void Announce(HWND child) {
        if (child == active) return;
        ++g_activations;
        const HWND before = WindowLayer::Live(active) != nullptr ? active : nullptr;
        active = child;
        const auto wParam = reinterpret_cast<WPARAM>(before);
        const auto lParam = reinterpret_cast<LPARAM>(child);
        if (before != nullptr) WindowLayer::Dispatch(before, WM_MDIACTIVATE, wParam, lParam);
        if (WindowLayer::Live(child) != nullptr)
            WindowLayer::Dispatch(child, WM_MDIACTIVATE, wParam, lParam);
    }

    // Makes `menu` the pop-up that lists the windows; the list leaves the
    // pop-up that held it.
    void SetWindowMenu(HMENU menu) {
        if (menu == windowMenu) return;
        ClearWindowList();
        windowMenu = menu;
    }

    // Off with the list and the separator before it.
    void ClearWindowList() {
        CMenu* menu = CMenu::FromHandle(windowMenu);
        if (menu == nullptr) return;
        for (int i = menu->GetMenuItemCount() - 1; i >= 0; --i) {
            const UINT id = menu->GetMenuItemID(i);
            if (id >= AFX_IDM_FIRST_MDICHILD && id < AFX_IDM_FIRST_MDICHILD + 0x100) {
                menu->DeleteMenu(static_cast<UINT>(i), MF_BYPOSITION);
                if (i > 0 && i == menu->GetMenuItemCount() && menu->GetMenuItemID(i - 1) == 0 &&
                    (menu->GetMenuState(static_cast<UINT>(i - 1), MF_BYPOSITION) & MF_SEPARATOR))
                    menu->DeleteMenu(static_cast<UINT>(i - 1), MF_BYPOSITION);
            }
        }
    }

    // Lists the windows in the window menu as they are now. Only when a menu
    // of the frame opens (WM_MDIREFRESHMENU from WM_INITMENUPOPUP): a list
    // made at each activation, creation or new caption costs a pass over
    // every window, and a client that opens hundreds of windows made
    // several such passes for each one while nobody looked at the menu.
    void RefreshWindowMenu() {
        CMenu* menu = CMenu::FromHandle(windowMenu);
        if (menu == nullptr) return;
        ClearWindowList();
        int n = 0;
        for (CMDIChildWindow* child : MdiChildren(m_hwnd)) {
            if (!child->IsWindowVisible() || n == kMaxWindowMenuChildren) continue;
            if (n == 0 && menu->GetMenuItemCount() > 0) menu->AppendMenu(MF_SEPARATOR);
            const UINT id = AFX_IDM_FIRST_MDICHILD + static_cast<UINT>(n);
            ++n;
            std::string entry = "&";
            entry += std::to_string(n);
            entry += ' ';
            entry += ShownTitle(child->GetWindowText()).toStdString();
            menu->AppendMenu(MF_STRING, id, entry);
            if (child->m_hWnd == active) menu->CheckMenuItem(id, MF_BYCOMMAND | MF_CHECKED);
        }
    }

  private:
    HWND m_hwnd;
};

// Cascade: each window one caption height right of and below the one
// behind it, the active one in front, none maximised. The windows are as
// large as the stack allows within the client area with one step to
// spare (so even a single window shows it is no longer maximised), never
// smaller than two thirds of it (the stack starts again at the top left
// when it would leave the area) and never larger than the area; minimised
// windows keep their places.
void CascadeSubWindows(QMdiArea* area) {
    std::vector<QMdiSubWindow*> windows;
    for (QMdiSubWindow* sub : CountedSubWindows(*area, QMdiArea::ActivationHistoryOrder))
        if (!sub->isHidden() && !sub->isMinimized()) windows.push_back(sub);
    if (windows.empty()) return;
    const QSize room = area->viewport()->size();
    const int step = std::max(8, windows.front()->style()->pixelMetric(QStyle::PM_TitleBarHeight,
                                                                       nullptr, windows.front()));
    const int count = static_cast<int>(windows.size());
    const auto extent = [&](int whole) {
        const int stacked = whole - count * step;
        return std::min(whole, std::max(stacked, whole * 2 / 3));
    };
    const int width = std::max(1, extent(room.width()));
    const int height = std::max(1, extent(room.height()));
    int offset = 0;
    for (QMdiSubWindow* sub : windows) {
        if (sub->isMaximized()) sub->showNormal();
        if (offset > 0 && (offset + width > room.width() || offset + height > room.height()))
            offset = 0;
        const QSize wanted(std::max(width, sub->minimumWidth()),
                           std::max(height, sub->minimumHeight()));
        sub->setGeometry(QRect(QPoint(offset, offset), wanted.boundedTo(sub->maximumSize())));
        sub->raise();
        offset += step;
    }
}

// A document window that comes up, moves, changes its size or its place in
// the stack may cover others whole: those give their stores back. Those it
// uncovers are painted by the toolkit as they show.
class SubWindowPlaceFilter : public QObject {
  public:
    static SubWindowPlaceFilter& Instance() {
        static auto* filter = new SubWindowPlaceFilter();
        return *filter;
    }
    bool eventFilter(QObject*, QEvent* event) override {
        switch (event->type()) {
            case QEvent::Show:
            case QEvent::Move:
            case QEvent::Resize:
            case QEvent::ZOrderChange:
                wnd_detail::ReturnStoresOffView();
                break;
            default:
                break;
        }
        return false;
    }
};

LayerMdiArea* AreaOf(HWND client) {
    HWND__* r = WindowLayer::Live(client);
    return r != nullptr ? dynamic_cast<LayerMdiArea*>(r->widget.data()) : nullptr;
}

// Whether the program serves another program's call while a user works in
// it (the user started it or took it over): what the call makes or
// activates comes in behind the document window the user works in. A
// program that serves clients only keeps out of the way in its own manner
// (SetWindowsQuiet).
bool ServingClientInUsersProgram() {
    return ActivationHeld() && !WindowsQuiet() && !WindowsUnseen();
}

// The active document window of the area, shown, that `sub` would take the
// activation from; null when there is none or it is `sub` itself.
QMdiSubWindow* OtherActiveShown(const LayerMdiArea& area, const QMdiSubWindow* sub) {
    QMdiSubWindow* active = area.SubOf(area.active);
    return active != nullptr && active != sub && !active->isHidden() ? active : nullptr;
}

// A document window shown for a client's call in the user's program: it
// appears (restored, whatever state the others have) below the active one,
// which keeps the activation, its state (maximised stays maximised), the
// menu and the keyboard. The user activates it later as any other.
void ShowBehind(LayerMdiArea& area, QMdiSubWindow* sub) {
    if (sub->isHidden()) {
        // The toolkit activates a sub-window as it appears (the active one,
        // maximised, is restored then), unless the sub-window is disabled.
        const bool disabled = sub->testAttribute(Qt::WA_Disabled);
        sub->setEnabled(false);
        sub->showNormal();
        sub->setEnabled(!disabled);
    }
    if (QMdiSubWindow* active = OtherActiveShown(area, sub)) sub->stackUnder(active);
}

// The close box and the system menu's Close of a child's caption ask the
// child's object, which may refuse (a document with unsaved changes).
class SubWindowCloseFilter : public QObject {
  public:
    static SubWindowCloseFilter& Instance() {
        static auto* filter = new SubWindowCloseFilter();
        return *filter;
    }
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Close) return false;
        auto* sub = qobject_cast<QMdiSubWindow*>(watched);
        const HWND child = LayerMdiArea::HandleOf(sub);
        if (child == nullptr) return false;
        event->ignore();
        WindowLayer::Dispatch(child, WM_CLOSE, 0, 0);
        return true;
    }
};

}  // namespace

// ---------------------------------------------------------------------------
// The layer's entries.

bool wnd_detail::HiddenByDocumentWindows(const QWidget* widget) {
    const QMdiSubWindow* sub = nullptr;
    for (const QWidget* w = widget; w != nullptr && sub == nullptr; w = w->parentWidget())
        sub = qobject_cast<const QMdiSubWindow*>(w);
    if (sub == nullptr) return false;
    if (sub->isMinimized()) return true;
    const auto* area = dynamic_cast<const LayerMdiArea*>(sub->mdiArea());
    const QWidget* viewport = sub->parentWidget();
    if (area == nullptr || viewport == nullptr) return false;
    // The sub-windows are the viewport's children in stacking order (the
    // last on top); a maximised one fills the client and hides all below.
    const QObjectList& stack = viewport->children();
    const auto place = [&stack](const QObject* o) {
        return std::find(stack.begin(), stack.end(), o) - stack.begin();
    };
    const auto mine = place(sub);
    for (const QMdiSubWindow* maximised : area->maximisedSubs) {
        if (maximised == sub || maximised->isHidden() || !maximised->isMaximized()) continue;
        if (place(maximised) > mine) return true;
    }
    // What shows of the widget: its part inside the client, less every
    // document window above it. Cascaded hundreds deep, each window lies
    // under a later one of its very place and size.
    QRegion shown =
        QRect(widget->mapTo(viewport, QPoint(0, 0)), widget->size()).intersected(viewport->rect());
    for (auto above = mine + 1; above < stack.size() && !shown.isEmpty(); ++above) {
        const auto* cover = qobject_cast<const QMdiSubWindow*>(stack[above]);
        if (cover != nullptr && !cover->isHidden() && shown.intersects(cover->geometry()))
            shown -= cover->geometry();
    }
    return shown.isEmpty();
}

bool wnd_detail::FocusWaitsOutsideActiveDocumentWindow(const QWidget* widget) {
    if (!ServingClientInUsersProgram()) return false;
    const QMdiSubWindow* sub = nullptr;
    for (const QWidget* w = widget; w != nullptr && sub == nullptr; w = w->parentWidget())
        sub = qobject_cast<const QMdiSubWindow*>(w);
    const auto* area = sub != nullptr ? dynamic_cast<const LayerMdiArea*>(sub->mdiArea()) : nullptr;
    return area != nullptr && area->SubOf(area->active) != sub;
}

QWidget* CreateMdiClientWidget(HWND hwnd, QWidget* parent) {
    return new LayerMdiArea(hwnd, parent);
}

void AddMdiChild(HWND client, HWND child) {
    LayerMdiArea* area = AreaOf(client);
    HWND__* c = WindowLayer::Live(child);
    if (area == nullptr || c == nullptr || c->widget == nullptr) return;
    QMdiSubWindow* sub = area->addSubWindow(c->widget);
    sub->setAttribute(Qt::WA_DeleteOnClose, false);
    sub->installEventFilter(&SubWindowCloseFilter::Instance());
    sub->installEventFilter(&SubWindowPlaceFilter::Instance());
    // Maximised or restored from its own caption buttons too. The toolkit
    // also tells each activation this way, which changes nothing here.
    QObject::connect(sub, &QMdiSubWindow::windowStateChanged, area,
                     [area = QPointer<LayerMdiArea>(area), sub](Qt::WindowStates before,
                                                                Qt::WindowStates now) {
                         if (area == nullptr) return;
                         // Minimised, or maximised over the others: windows
                         // nobody sees any more give their stores back.
                         if ((before ^ now) & (Qt::WindowMaximized | Qt::WindowMinimized))
                             wnd_detail::ReturnStoresOffView();
                         if (!((before ^ now) & Qt::WindowMaximized)) return;
                         area->NoteState(sub, now);
                         area->FitScrollBars(false);
                     });
    QObject::connect(sub, &QObject::destroyed, area,
                     [area = QPointer<LayerMdiArea>(area), sub] {
                         if (area != nullptr) area->NoteState(sub, {});
                     });
    sub->hide();
    c->outer = sub;
}

void MdiChildAboutToMaximize(HWND child) {
    HWND__* c = WindowLayer::Live(child);
    if (c == nullptr) return;
    if (LayerMdiArea* area = AreaOf(c->parent)) area->FitScrollBars(true);
}

void MdiChildGone(HWND child) {
    HWND__* c = WindowLayer::Live(child);
    if (c == nullptr) return;
    auto* sub = qobject_cast<QMdiSubWindow*>(c->outer.data());
    LayerMdiArea* area = AreaOf(c->parent);
    if (sub == nullptr || area == nullptr) return;
    const bool wasActive = area->active == child;
    sub->removeEventFilter(&SubWindowCloseFilter::Instance());
    sub->removeEventFilter(&SubWindowPlaceFilter::Instance());
    area->removeSubWindow(sub);
    area->NoteState(sub, {});
    // The toolkit may have activated another child already.
    if (!wasActive || area->active != child) return;
    // The most recently active of the others takes over; with none left,
    // the child hears that it is no longer active.
    area->active = nullptr;
    const QList<QMdiSubWindow*> order =
        CountedSubWindows(*area, QMdiArea::ActivationHistoryOrder);
    for (auto it = order.rbegin(); it != order.rend(); ++it) {
        if ((*it)->isHidden()) continue;
        area->setActiveSubWindow(*it);
        area->Announce(LayerMdiArea::HandleOf(*it));
        return;
    }
    WindowLayer::Dispatch(child, WM_MDIACTIVATE, reinterpret_cast<WPARAM>(child), 0);
}

bool MdiClientScrollInfo(HWND client, int bar, SCROLLINFO* info) {
    LayerMdiArea* area = AreaOf(client);
    if (area == nullptr || info == nullptr) return false;
    const QScrollBar* scroll =
        bar == SB_HORZ ? area->horizontalScrollBar() : area->verticalScrollBar();
    // A bar the area does not need is hidden and scrolls over nothing.
    if (scroll == nullptr || scroll->isHidden()) {
        info->nMin = info->nMax = info->nPos = info->nTrackPos = 0;
        info->nPage = 0;
        return true;
    }
    const int page = std::max(1, scroll->pageStep());
    info->nMin = scroll->minimum();
    info->nMax = scroll->maximum() + page - 1;
    info->nPage = static_cast<UINT>(page);
    info->nPos = scroll->value();
    info->nTrackPos = scroll->sliderPosition();
    return true;
}

bool MdiClientProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    LayerMdiArea* area = AreaOf(hwnd);
    if (area == nullptr) return false;
    // Making, activating, maximising, restoring and arranging document
    // windows leave the activation of the main window where it is.
    std::optional<wnd_detail::ActivationHold> hold;
    if (message == WM_MDICREATE || message == WM_MDIACTIVATE || message == WM_MDIMAXIMIZE ||
        message == WM_MDIRESTORE || message == WM_MDINEXT || message == WM_MDITILE ||
        message == WM_MDICASCADE)
        hold.emplace(area);
    const auto child = reinterpret_cast<HWND>(wParam);
    *result = 0;
    switch (message) {
        case WM_MDICREATE: {
            const auto* create = reinterpret_cast<const MDICREATESTRUCT*>(lParam);
            if (create == nullptr || create->object == nullptr) return true;
            // Without a size of its own, a new window takes the place the
            // next one of a cascade would: one caption height below and
            // right of the windows shown, as large as that leaves room for,
            // never below two thirds of the client area.
            const QSize room = area->viewport()->size();
            int shown = 0;
            for (QMdiSubWindow* sub : CountedSubWindows(*area))
                shown += !sub->isHidden() && !sub->isMinimized();
            const int step = std::max(8, area->style()->pixelMetric(QStyle::PM_TitleBarHeight));
            const auto extent = [&](int whole) {
                return std::min(whole, std::max(whole - (shown + 1) * step, whole * 2 / 3));
            };
            const bool ownSize = create->cx > 0 && create->cy > 0;
            const int cx = create->cx > 0 ? create->cx : std::max(200, extent(room.width()));
            const int cy = create->cy > 0 ? create->cy : std::max(150, extent(room.height()));
            int x = create->x, y = create->y;
            if (!ownSize && x == 0 && y == 0) {
                x = y = shown * step;
                if (x + cx > room.width() || y + cy > room.height()) x = y = 0;
            }
            const DWORD style = (create->style | WS_CHILD) & ~WS_VISIBLE;
            CWnd* object = create->object;
            if (!object->CreateEx(0,
                                  create->szClass != nullptr ? create->szClass : kCustomWindowClass,
                                  create->szTitle, style, CRect(x, y, x + cx, y + cy),
                                  CWnd::FromHandle(hwnd), create->id))
                return true;
            if (QMdiSubWindow* sub = area->SubOf(object->m_hWnd)) {
                // A child made hidden stays hidden, maximised or not (the
                // toolkit shows a window it maximises): its first showing
                // takes the area's state then. One made for a client's call
                // in the user's program comes in behind.
                if (ServingClientInUsersProgram()) {
                    if (create->style & WS_VISIBLE) ShowBehind(*area, sub);
                } else if ((create->style & WS_VISIBLE) && (create->style & WS_MAXIMIZE)) {
                    area->FitScrollBars(true);
                    sub->showMaximized();
                } else if (create->style & WS_VISIBLE) {
                    sub->show();
                }
                if (!sub->isHidden() && !ServingClientInUsersProgram())
                    area->setActiveSubWindow(sub);
            }
            *result = reinterpret_cast<LRESULT>(object->m_hWnd);
            return true;
        }
        case WM_MDIDESTROY:
            if (CWnd* wnd = CWnd::FromHandlePermanent(child); wnd != nullptr && area->SubOf(child))
                wnd->DestroyWindow();
            return true;
        case WM_MDIACTIVATE:
            if (QMdiSubWindow* sub = area->SubOf(child)) {
                if (MdiChildComesInBehind(child)) {
                    ShowBehind(*area, sub);
                    return true;
                }
                if (sub->isHidden()) sub->show();
                area->setActiveSubWindow(sub);
                area->Announce(child);
            }
            return true;
        case WM_MDIGETACTIVE: {
            HWND active = WindowLayer::Live(area->active) != nullptr ? area->active : nullptr;
            QMdiSubWindow* sub = area->SubOf(active);
            if (auto* maximized = reinterpret_cast<int*>(lParam))
                *maximized = sub != nullptr && sub->isMaximized() ? 1 : 0;
            *result = reinterpret_cast<LRESULT>(active);
            return true;
        }
        case WM_MDIMAXIMIZE:
            if (QMdiSubWindow* sub = area->SubOf(child)) {
                area->FitScrollBars(true);
                sub->showMaximized();
            }
            return true;
        case WM_MDIRESTORE:
            if (QMdiSubWindow* sub = area->SubOf(child)) sub->showNormal();
            return true;
        case WM_MDINEXT: {
            // Activation history order: the next is the one used least
            // recently; lParam asks for the previous (the one before).
            if (lParam != 0) {
                area->activatePreviousSubWindow();
            } else {
                area->activateNextSubWindow();
            }
            if (QMdiSubWindow* sub = area->currentSubWindow())
                area->Announce(LayerMdiArea::HandleOf(sub));
            return true;
        }
        case WM_MDITILE:
            area->tileSubWindows();
            *result = 1;
            return true;
        case WM_MDICASCADE:
            CascadeSubWindows(area);
            *result = 1;
            return true;
        case WM_MDIICONARRANGE:
            // Minimised children keep their places along the bottom.
            return true;
        case WM_MDISETMENU: {
            HWND frame = WindowLayer::Live(hwnd)->parent;
            *result = reinterpret_cast<LRESULT>(GetMenu(frame));
            if (wParam != 0) SetMenu(frame, reinterpret_cast<HMENU>(wParam));
            // A new menu bar without a window menu named lists the windows
            // in its own window pop-up.
            if (lParam != 0) {
                area->SetWindowMenu(reinterpret_cast<HMENU>(lParam));
            } else if (wParam != 0) {
                area->SetWindowMenu(FindWindowMenuPopup(reinterpret_cast<HMENU>(wParam)));
            }
            return true;
        }
        case WM_MDIREFRESHMENU:
            area->RefreshWindowMenu();
            *result = reinterpret_cast<LRESULT>(GetMenu(WindowLayer::Live(hwnd)->parent));
            return true;
        default:
            return false;
    }
}

bool IsMdiChildMaximized(HWND child) {
    HWND__* c = WindowLayer::Live(child);
    auto* sub = c != nullptr ? qobject_cast<QMdiSubWindow*>(c->outer.data()) : nullptr;
    return sub != nullptr && sub->isMaximized();
}

bool MdiChildComesInBehind(HWND child) {
    HWND__* c = WindowLayer::Live(child);
    LayerMdiArea* area = c != nullptr ? AreaOf(c->parent) : nullptr;
    return area != nullptr && child != area->active && ServingClientInUsersProgram();
}

std::uint64_t MdiChildListsMade() { return g_childLists; }

std::uint64_t MdiActivationsAnnounced() { return g_activations; }

struct MdiAppearing::Held {
    QPointer<QMdiArea> area;
    QPointer<QMdiSubWindow> active;
};

MdiAppearing::MdiAppearing(QWidget* topLevel) {
    // A disabled viewport keeps its sub-windows from being activated.
    for (QMdiArea* area : topLevel->findChildren<QMdiArea*>()) {
        QWidget* viewport = area->viewport();
        if (viewport == nullptr || !viewport->isEnabled()) continue;
        m_held.push_back({area, area->currentSubWindow()});
        viewport->setEnabled(false);
    }
}

MdiAppearing::~MdiAppearing() {
    for (const Held& held : m_held) {
        if (held.area == nullptr) continue;
        held.area->viewport()->setEnabled(true);
        if (held.active == nullptr || held.active->isHidden()) continue;
        // The toolkit may still take the window for the active one while
        // it is drawn as inactive: it is made active afresh.
        if (held.area->activeSubWindow() == held.active) held.area->setActiveSubWindow(nullptr);
        held.area->setActiveSubWindow(held.active);
    }
}

HMENU FindWindowMenuPopup(HMENU menuBar) {
    CMenu* bar = CMenu::FromHandle(menuBar);
    if (bar == nullptr) return nullptr;
    for (int i = 0; i < bar->GetMenuItemCount(); ++i) {
        CMenu* popup = bar->GetSubMenu(i);
        if (popup == nullptr) continue;
        for (int j = 0; j < popup->GetMenuItemCount(); ++j) {
            const UINT id = popup->GetMenuItemID(j);
            if ((id >= ID_WINDOW_NEW && id <= ID_WINDOW_TILE_VERT) ||
                (id >= AFX_IDM_FIRST_MDICHILD && id < AFX_IDM_FIRST_MDICHILD + 0x100))
                return popup->m_hMenu;
        }
    }
    return nullptr;
}

std::vector<CMDIChildWindow*> MdiChildren(HWND mdiClient) {
    std::vector<CMDIChildWindow*> children;
    HWND__* r = WindowLayer::Live(mdiClient);
    if (r == nullptr) return children;
    ++g_childLists;
    for (HWND child : r->children)
        if (auto* frame = dynamic_cast<CMDIChildWindow*>(CWnd::FromHandlePermanent(child)))
            children.push_back(frame);
    return children;
}

// ---------------------------------------------------------------------------
// CMDIFrameWindow.

bool CMDIFrameWindow::LoadFrame(UINT resourceId, DWORD style, CWnd* parent, void* context) {
    if (!CFrameWindow::LoadFrame(resourceId, style, parent, context)) return false;
    if (!OnCreateClient()) {
        DestroyWindow();
        return false;
    }
    RecalcLayout();
    return true;
}

bool CMDIFrameWindow::OnCreateClient() {
    return CreateClient(FindWindowMenuPopup(GetMenu(m_hWnd)));
}

bool CMDIFrameWindow::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    // The window menu lists the windows as they are now (their titles
    // change after they are made) whenever a menu opens.
    if (message == WM_INITMENUPOPUP && m_hWndMDIClient != nullptr)
        ::SendMessage(m_hWndMDIClient, WM_MDIREFRESHMENU);
    return CFrameWindow::OnWndMsg(message, wParam, lParam, result);
}

bool CMDIFrameWindow::CreateClient(HMENU windowMenu) {
    auto* client = new CWnd();
    if (!client->CreateEx(WS_EX_CLIENTEDGE, kMdiClientClass, "",
                          WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, CRect(), this,
                          AFX_IDW_PANE_FIRST)) {
        delete client;
        return false;
    }
    // The client's object is the plain one the layer keeps; whoever
    // subclasses the client replaces it.
    const HWND handle = client->UnsubclassWindow();
    delete client;
    m_hWndMDIClient = handle;
    m_hMenuDefault = GetMenu(m_hWnd);
    if (windowMenu != nullptr)
        ::SendMessage(handle, WM_MDISETMENU, 0, reinterpret_cast<LPARAM>(windowMenu));
    return true;
}

CMDIChildWindow* CMDIFrameWindow::MDIGetActive(bool* maximized) const {
    int max = 0;
    const auto active = reinterpret_cast<HWND>(
        ::SendMessage(m_hWndMDIClient, WM_MDIGETACTIVE, 0, reinterpret_cast<LPARAM>(&max)));
    if (maximized != nullptr) *maximized = max != 0;
    return dynamic_cast<CMDIChildWindow*>(CWnd::FromHandlePermanent(active));
}

void CMDIFrameWindow::MDIActivate(CWnd* child) {
    if (child != nullptr)
        ::SendMessage(m_hWndMDIClient, WM_MDIACTIVATE, reinterpret_cast<WPARAM>(child->m_hWnd));
}

void CMDIFrameWindow::MDIMaximize(CWnd* child) {
    if (child != nullptr)
        ::SendMessage(m_hWndMDIClient, WM_MDIMAXIMIZE, reinterpret_cast<WPARAM>(child->m_hWnd));
}

void CMDIFrameWindow::MDIRestore(CWnd* child) {
    if (child != nullptr)
        ::SendMessage(m_hWndMDIClient, WM_MDIRESTORE, reinterpret_cast<WPARAM>(child->m_hWnd));
}

void CMDIFrameWindow::MDINext() { ::SendMessage(m_hWndMDIClient, WM_MDINEXT, 0, 0); }
void CMDIFrameWindow::MDIPrev() { ::SendMessage(m_hWndMDIClient, WM_MDINEXT, 0, 1); }
void CMDIFrameWindow::MDITile(UINT how) { ::SendMessage(m_hWndMDIClient, WM_MDITILE, how); }
void CMDIFrameWindow::MDICascade() { ::SendMessage(m_hWndMDIClient, WM_MDICASCADE); }
void CMDIFrameWindow::MDIIconArrange() { ::SendMessage(m_hWndMDIClient, WM_MDIICONARRANGE); }

HMENU CMDIFrameWindow::MDISetMenu(HMENU frameMenu, HMENU windowMenu) {
    return reinterpret_cast<HMENU>(::SendMessage(m_hWndMDIClient, WM_MDISETMENU,
                                                 reinterpret_cast<WPARAM>(frameMenu),
                                                 reinterpret_cast<LPARAM>(windowMenu)));
}

CFrameWindow* CMDIFrameWindow::GetActiveFrame() {
    if (CMDIChildWindow* child = MDIGetActive()) return child;
    return this;
}

CDocument* CMDIFrameWindow::GetActiveDocument() const {
    if (CMDIChildWindow* child = MDIGetActive()) return child->GetActiveDocument();
    return CFrameWindow::GetActiveDocument();
}

bool CMDIFrameWindow::OnCmdMsg(UINT id, int code, void* extra, void* handlerInfo) {
    if (CMDIChildWindow* child = MDIGetActive();
        child != nullptr && child->OnCmdMsg(id, code, extra, handlerInfo))
        return true;
    if (CFrameWindow::OnCmdMsg(id, code, extra, handlerInfo)) return true;
    // The window menu's own commands, unless a handler above took them.
    const bool childEntry =
        id >= AFX_IDM_FIRST_MDICHILD && id < AFX_IDM_FIRST_MDICHILD + kMaxWindowMenuChildren;
    const bool arranging = id == ID_WINDOW_ARRANGE || id == ID_WINDOW_CASCADE ||
                           id == ID_WINDOW_TILE_HORZ || id == ID_WINDOW_TILE_VERT;
    if (!childEntry && !arranging) return false;
    if (code == CN_UPDATE_COMMAND_UI) {
        bool enabled = MDIGetActive() != nullptr;
        // Arranging icons needs a minimised window to arrange.
        if (id == ID_WINDOW_ARRANGE) {
            enabled = false;
            for (CMDIChildWindow* c : MdiChildren(m_hWndMDIClient))
                enabled = enabled || (c->IsWindowVisible() && c->IsIconic());
        }
        if (auto* ui = static_cast<CCmdUI*>(extra)) ui->Enable(enabled);
        return true;
    }
    if (code != CN_COMMAND) return false;
    if (childEntry) {
        std::vector<CMDIChildWindow*> shown;
        for (CMDIChildWindow* c : MdiChildren(m_hWndMDIClient))
            if (c->IsWindowVisible()) shown.push_back(c);
        // The frame's own activation: the chosen window takes the user's
        // attention as a click on it does.
        const std::size_t index = id - AFX_IDM_FIRST_MDICHILD;
        if (index < shown.size()) shown[index]->ActivateFrame();
    } else if (id == ID_WINDOW_CASCADE) {
        MDICascade();
    } else if (id == ID_WINDOW_ARRANGE) {
        MDIIconArrange();
    } else {
        MDITile(id == ID_WINDOW_TILE_HORZ ? MDITILE_HORIZONTAL : MDITILE_VERTICAL);
    }
    return true;
}

// ---------------------------------------------------------------------------
// CMDIChildWindow.

bool CMDIChildWindow::LoadFrame(UINT resourceId, DWORD style, CWnd* parent, void*) {
    m_nIDResource = resourceId;
    auto* frame = dynamic_cast<CMDIFrameWindow*>(parent);
    if (frame == nullptr || frame->m_hWndMDIClient == nullptr) return false;
    std::string title = LoadResString(resourceId);
    if (const auto newline = title.find('\n'); newline != std::string::npos) title.resize(newline);
    MDICREATESTRUCT create;
    create.szTitle = title;
    create.style = style;
    create.id = resourceId;
    create.object = this;
    return ::SendMessage(frame->m_hWndMDIClient, WM_MDICREATE, 0,
                         reinterpret_cast<LPARAM>(&create)) != 0;
}

CMDIFrameWindow* CMDIChildWindow::GetMDIFrame() const {
    CWnd* client = GetParent();
    return client != nullptr ? dynamic_cast<CMDIFrameWindow*>(client->GetParent()) : nullptr;
}

void CMDIChildWindow::MDIActivate() {
    if (CWnd* client = GetParent())
        client->SendMessage(WM_MDIACTIVATE, reinterpret_cast<WPARAM>(m_hWnd));
}

void CMDIChildWindow::MDIMaximize() {
    if (CWnd* client = GetParent())
        client->SendMessage(WM_MDIMAXIMIZE, reinterpret_cast<WPARAM>(m_hWnd));
}

void CMDIChildWindow::MDIRestore() {
    if (CWnd* client = GetParent())
        client->SendMessage(WM_MDIRESTORE, reinterpret_cast<WPARAM>(m_hWnd));
}

void CMDIChildWindow::MDIDestroy() {
    if (CWnd* client = GetParent())
        client->SendMessage(WM_MDIDESTROY, reinterpret_cast<WPARAM>(m_hWnd));
}

void CMDIChildWindow::OnUpdateFrameMenu(bool activate, CWnd*, HMENU menuAlt) {
    CMDIFrameWindow* frame = GetMDIFrame();
    if (frame == nullptr) return;
    HMENU menu = menuAlt;
    if (menu == nullptr && activate) menu = m_hMenuShared;
    if (menu == nullptr) menu = frame->m_hMenuDefault;
    if (menu != nullptr) frame->MDISetMenu(menu, nullptr);
}

void CMDIChildWindow::OnMDIActivate(bool activate, CWnd* activateWnd, CWnd*) {
    // A child that loses the activation to another leaves the menu to it.
    if (activate || activateWnd == nullptr) {
        OnUpdateFrameMenu(activate, activateWnd, nullptr);
        if (CMDIFrameWindow* frame = GetMDIFrame()) DrawMenuBar(frame->m_hWnd);
    }
    if (activate && m_pActiveView != nullptr && m_pActiveView->m_hWnd != nullptr)
        m_pActiveView->SetFocus();
}

void CMDIChildWindow::ActivateFrame(int cmdShow) {
    // The client's call in the user's program: the client shows it behind.
    if (cmdShow != SW_HIDE && MdiChildComesInBehind(m_hWnd)) {
        MDIActivate();
        return;
    }
    if (cmdShow == SW_SHOWMAXIMIZED) {
        MDIMaximize();
    } else if (cmdShow != SW_HIDE && !IsWindowVisible()) {
        ShowWindow(SW_SHOW);
    }
    if (cmdShow != SW_HIDE) MDIActivate();
}

bool CMDIChildWindow::DestroyWindow() { return CFrameWindow::DestroyWindow(); }

bool CMDIChildWindow::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    if (message != WM_MDIACTIVATE) return CFrameWindow::OnWndMsg(message, wParam, lParam, result);
    const auto deactivated = reinterpret_cast<HWND>(wParam);
    const auto activated = reinterpret_cast<HWND>(lParam);
    OnMDIActivate(activated == m_hWnd, CWnd::FromHandle(activated), CWnd::FromHandle(deactivated));
    *result = 0;
    return true;
}
