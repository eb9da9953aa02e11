#include "platform/win/menu.h"

#include <QAction>
#include <QApplication>
#include <QEventLoop>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QStyle>
#include <QStyleOptionMenuItem>
#include <QThread>
#include <algorithm>
#include <functional>
#include <memory>
#include <unordered_map>
#include <utility>

#include "platform/resources/menu_template.h"
#include "platform/win/frame_window.h"
#include "platform/win/win_app.h"
#include "platform/win/window_record.h"
#include "platform/win/wnd_internal.h"

static_assert(Resources::kMenuGrayed == MF_GRAYED && Resources::kMenuChecked == MF_CHECKED &&
                  Resources::kMenuPopup == MF_POPUP && Resources::kMenuSeparator == MF_SEPARATOR,
              "menu templates carry the layer's MF_ flags");
static_assert(Resources::kAccelVirtKey == FVIRTKEY && Resources::kAccelShift == FSHIFT &&
                  Resources::kAccelControl == FCONTROL && Resources::kAccelAlt == FALT,
              "accelerator templates carry the layer's F flags");

namespace {

constexpr UINT kWmSysChar = 0x0106;
constexpr UINT kStateBits = MF_GRAYED | MF_DISABLED | MF_CHECKED;
// Deeper templates are refused: no menu of the program nests this far, and
// the bound keeps a damaged template from building a runaway tree.
constexpr int kMaxTemplateDepth = 16;

struct MenuEntryRecord {
    UINT id = 0;
    std::string text;
    UINT flags = 0;  // MF_ state bits plus MF_POPUP or MF_SEPARATOR
    HMENU popup = nullptr;
};

struct MenuRecord {
    HMENU self = nullptr;
    std::vector<MenuEntryRecord> items;
    HMENU parent = nullptr;  // the menu this one is a pop-up of
    HWND window = nullptr;   // the window whose menu bar this is
    std::unique_ptr<CMenu> wrapper;
};

// Handles are serial numbers, never reused, so a stale handle finds nothing.
std::uintptr_t g_nextSerial = 1;

// The menus live as long as the process and are never destroyed: a menu
// still alive at exit holds CMenu wrappers whose destructors look their
// handles up here, which must not meet a table being torn down.
std::unordered_map<std::uintptr_t, std::unique_ptr<MenuRecord>>& Menus() {
    static auto* menus = new std::unordered_map<std::uintptr_t, std::unique_ptr<MenuRecord>>;
    return *menus;
}

// FromHandle objects of destroyed menus: kept (emptied) so that a pointer a
// caller still holds never dangles.
std::vector<std::unique_ptr<CMenu>>& DeadWrappers() {
    static auto* dead = new std::vector<std::unique_ptr<CMenu>>;
    return *dead;
}

std::unordered_map<std::uintptr_t, std::vector<ACCEL>>& AccelTables() {
    static std::unordered_map<std::uintptr_t, std::vector<ACCEL>> tables;
    return tables;
}

MenuRecord* Rec(HMENU menu) {
    auto it = Menus().find(reinterpret_cast<std::uintptr_t>(menu));
    return it == Menus().end() ? nullptr : it->second.get();
}

HMENU NewMenu() {
    const std::uintptr_t serial = g_nextSerial++;
    auto record = std::make_unique<MenuRecord>();
    record->self = reinterpret_cast<HMENU>(serial);
    Menus().emplace(serial, std::move(record));
    return reinterpret_cast<HMENU>(serial);
}

QString ToQ(const std::string& text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// The entry named by `item` (a command, searched through the pop-ups too,
// or a position).
std::pair<MenuRecord*, std::size_t> FindEntry(HMENU menu, UINT item, UINT flags) {
    MenuRecord* r = Rec(menu);
    if (r == nullptr) return {nullptr, 0};
    if (flags & MF_BYPOSITION) {
        if (item >= r->items.size()) return {nullptr, 0};
        return {r, item};
    }
    for (std::size_t i = 0; i < r->items.size(); ++i) {
        const MenuEntryRecord& e = r->items[i];
        if (e.popup != nullptr) {
            auto found = FindEntry(e.popup, item, flags);
            if (found.first != nullptr) return found;
        } else if ((e.flags & MF_SEPARATOR) == 0 && e.id == item) {
            return {r, i};
        }
    }
    return {nullptr, 0};
}

void ShowWindowMenu(HWND window);
void DestroyMenuTree(HMENU menu);

// ---------------------------------------------------------------------------
// Toolkit menus built from the records.

using Chooser = std::function<void(UINT)>;

// Fills `qmenu` with the entries of `menu`, after telling the owner that the
// menu opens. Sub-menus fill themselves the same way when they open.
// Tells the owner which entry of `qmenu` (the toolkit's menu of `menu`) is
// highlighted (WM_MENUSELECT: the command id, or a sub-menu's position with
// MF_POPUP) and when the menu closes (flags 0xFFFF, no menu), so that its
// frame explains the entry in the status bar. Once per toolkit menu.
void ReportHighlights(QMenu* qmenu, HMENU menu, HWND owner) {
    if (owner == nullptr || qmenu->property("calvora.highlights").toBool()) return;
    qmenu->setProperty("calvora.highlights", true);
    QObject::connect(qmenu, &QMenu::hovered, qmenu, [qmenu, menu, owner](QAction* action) {
        if (WindowLayer::Live(owner) == nullptr || action == nullptr) return;
        UINT id = 0, flags = 0;
        if (action->isSeparator()) {
            flags = MF_SEPARATOR;
        } else if (action->menu() != nullptr) {
            flags = MF_POPUP;
            id = static_cast<UINT>(qmenu->actions().indexOf(action));
        } else {
            id = action->data().toUInt();
        }
        ::SendMessage(owner, WM_MENUSELECT, MAKEWPARAM(static_cast<int>(id), static_cast<int>(flags)),
                      reinterpret_cast<LPARAM>(menu));
    });
    QObject::connect(qmenu, &QMenu::aboutToHide, qmenu, [owner] {
        if (WindowLayer::Live(owner) != nullptr)
            ::SendMessage(owner, WM_MENUSELECT, MAKEWPARAM(0, 0xFFFF), 0);
    });
}

// Takes the toolkit menus made for `owner`'s entries away from it before
// its entries are made anew. Each goes when the event loop next runs (one
// of them may be on the call stack), but it leaves its owner now: the
// menus waiting to go would otherwise stay among the owner's children, so
// that a program which rebuilds a menu bar many times before the loop runs
// again (a window activated for each of many document windows shown at
// once) would walk, and ask again to delete, every menu of every rebuild
// before, as the square of the rebuilds.
void RetireMenus(QWidget* owner) {
    for (QMenu* old : owner->findChildren<QMenu*>(Qt::FindDirectChildrenOnly)) {
        old->setParent(nullptr);
        old->deleteLater();
    }
}

void Populate(QMenu* qmenu, HMENU menu, HWND owner, int position, bool notify,
              const Chooser& choose) {
    RetireMenus(qmenu);
    qmenu->clear();
    ReportHighlights(qmenu, menu, owner);
    if (notify && WindowLayer::Live(owner) != nullptr)
        ::SendMessage(owner, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(menu),
                      MAKELPARAM(position, 0));
    MenuRecord* r = Rec(menu);
    if (r == nullptr) return;
    const std::vector<MenuEntryRecord> items = r->items;
    for (std::size_t i = 0; i < items.size(); ++i) {
        const MenuEntryRecord& e = items[i];
        const bool enabled = (e.flags & (MF_GRAYED | MF_DISABLED)) == 0;
        if (e.flags & MF_SEPARATOR) {
            qmenu->addSeparator();
        } else if (e.popup != nullptr) {
            auto* sub = new QMenu(ToQ(e.text), qmenu);
            sub->setEnabled(enabled);
            qmenu->addMenu(sub);
            const HMENU child = e.popup;
            const int index = static_cast<int>(i);
            QObject::connect(sub, &QMenu::aboutToShow, sub,
                             [sub, child, owner, index, notify, choose] {
                                 Populate(sub, child, owner, index, notify, choose);
                             });
        } else {
            QAction* action = qmenu->addAction(ToQ(e.text));
            action->setData(static_cast<uint>(e.id));
            action->setEnabled(enabled);
            if (e.flags & MF_CHECKED) {
                action->setCheckable(true);
                action->setChecked(true);
            }
            const UINT id = e.id;
            QObject::connect(action, &QAction::triggered, action, [choose, id] { choose(id); });
        }
    }
}

// The toolkit's menu bar, drawn so that its keyboard navigation shows: after
// the Alt key alone the bar holds the keyboard (arrows and letters choose a
// menu), and its current title is drawn as an open one is. The program's
// style would draw it like any other title, leaving the user to wonder
// where the keys went.
class ToolkitMenuBar : public QMenuBar {
  public:
    using QMenuBar::QMenuBar;

  protected:
    void initStyleOption(QStyleOptionMenuItem* option, const QAction* action) const override {
        QMenuBar::initStyleOption(option, action);
        if (hasFocus() && (option->state & QStyle::State_Selected))
            option->state |= QStyle::State_Sunken;
    }
};

// Escape in a menu dropped from the bar closes it and gives the keyboard
// back to the window the user works in, as a click elsewhere does. The
// toolkit would leave the bar holding the keyboard, unseen, for its keyboard
// navigation: the working window's shortcuts then seemed dead and a plain
// letter opened a menu. Escape in a sub-menu still closes only the sub-menu.
class EscapeLeavesTheBar : public QObject {
  public:
    explicit EscapeLeavesTheBar(QMenuBar* bar) : QObject(bar), m_bar(bar) {}

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::KeyPress) return false;
        const auto* key = static_cast<QKeyEvent*>(event);
        auto* menu = qobject_cast<QMenu*>(watched);
        if (menu == nullptr || key->key() != Qt::Key_Escape ||
            (key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
            return false;
        menu->hide();
        // A menu opened with its Alt key had put the bar in its keyboard
        // navigation; Escape there is the bar's way back to the window.
        if (m_bar != nullptr && m_bar->hasFocus()) {
            QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
            QApplication::sendEvent(m_bar, &escape);
        }
        return true;
    }

  private:
    QPointer<QMenuBar> m_bar;
};

// The menu bar of a top-level window: a control bar at the top edge holding
// the toolkit's menu bar.
class MenuBarWindow : public CControlBar {
  public:
    MenuBarWindow() { m_dwStyle = CBRS_ALIGN_TOP; }

    bool Make(HWND window) {
        m_window = window;
        CRect client;
        CWnd::FromHandle(window)->GetClientRect(&client);
        if (!Create(kCustomWindowClass, "", WS_CHILD | WS_VISIBLE, CRect(0, 0, client.Width(), 0),
                    CWnd::FromHandle(window), kMenuBarId))
            return false;
        HWND__* host = WindowLayer::Live(m_hWnd);
        m_bar = new ToolkitMenuBar(host->widget);
        m_bar->setNativeMenuBar(false);
        m_escape = new EscapeLeavesTheBar(m_bar);
        m_bar->show();
        // A click on the bar opens a menu; the keys stay with the window
        // the user works in (and come back to it when the menu closes).
        SetFocusOnClick(false);
        // First among the window's children, so that layouts that walk
        // them in order give the menu bar the top edge before any tool bar.
        auto& siblings = WindowLayer::Live(window)->children;
        auto it = std::find(siblings.begin(), siblings.end(), m_hWnd);
        if (it != siblings.end()) std::rotate(siblings.begin(), it, it + 1);
        return true;
    }

    void Rebuild(HMENU menu) {
        if (m_bar == nullptr) return;
        RetireMenus(m_bar);
        m_bar->clear();
        MenuRecord* r = Rec(menu);
        if (r == nullptr) return;
        const HWND window = m_window;
        const Chooser post = [window](UINT id) {
            ::PostMessage(window, WM_COMMAND, MAKEWPARAM(static_cast<int>(id), 0), 0);
        };
        for (std::size_t i = 0; i < r->items.size(); ++i) {
            const MenuEntryRecord& e = r->items[i];
            const bool enabled = (e.flags & (MF_GRAYED | MF_DISABLED)) == 0;
            if (e.flags & MF_SEPARATOR) {
                m_bar->addSeparator();
            } else if (e.popup != nullptr) {
                auto* sub = new QMenu(ToQ(e.text), m_bar);
                sub->setEnabled(enabled);
                sub->installEventFilter(m_escape);
                m_bar->addMenu(sub);
                const HMENU child = e.popup;
                const int index = static_cast<int>(i);
                QObject::connect(sub, &QMenu::aboutToShow, sub, [sub, child, window, index, post] {
                    Populate(sub, child, window, index, true, post);
                });
            } else {
                QAction* action = m_bar->addAction(ToQ(e.text));
                action->setData(static_cast<uint>(e.id));
                action->setEnabled(enabled);
                const UINT id = e.id;
                QObject::connect(action, &QAction::triggered, action, [post, id] { post(id); });
            }
        }
    }

    // The screen rectangle of the entry at `position`.
    bool EntryRect(int position, RECT* rect) const {
        if (m_bar == nullptr) return false;
        const QList<QAction*> actions = m_bar->actions();
        if (position < 0 || position >= actions.size()) return false;
        const QRect local = m_bar->actionGeometry(actions[position]);
        if (local.isEmpty()) return false;
        const QPoint origin = m_bar->mapToGlobal(local.topLeft());
        *rect =
            CRect(origin.x(), origin.y(), origin.x() + local.width(), origin.y() + local.height());
        return true;
    }

    bool Open(int position) {
        if (m_bar == nullptr) return false;
        const QList<QAction*> actions = m_bar->actions();
        if (position < 0 || position >= actions.size() || actions[position]->menu() == nullptr)
            return false;
        m_bar->setActiveAction(actions[position]);
        return true;
    }

    int BarHeight() const {
        if (m_bar == nullptr || m_bar->actions().isEmpty()) return 0;
        return m_bar->sizeHint().height();
    }

    CSize CalcDynamicLayout(int length, DWORD) override { return {length, BarHeight()}; }

    void OnSize(UINT type, int cx, int cy) override {
        CControlBar::OnSize(type, cx, cy);
        if (m_bar != nullptr) m_bar->setGeometry(0, 0, cx, cy);
    }

    void OnDestroy() override;
    void PostNcDestroy() override { delete this; }

    bool m_removing = false;  // taken away by SetMenu, not by the window's end

  private:
    HWND m_window = nullptr;
    QPointer<QMenuBar> m_bar;
    EscapeLeavesTheBar* m_escape = nullptr;  // the bar's child
};

struct WindowMenu {
    HMENU menu = nullptr;
    MenuBarWindow* bar = nullptr;
    // The bar shows an earlier state of the menu (the program was unseen).
    bool waiting = false;
};

std::unordered_map<HWND, WindowMenu>& WindowMenus() {
    static std::unordered_map<HWND, WindowMenu> menus;
    return menus;
}

void MenuBarWindow::OnDestroy() {
    CControlBar::OnDestroy();
    if (m_removing) return;
    // The window goes, and its menu with it.
    auto it = WindowMenus().find(m_window);
    if (it == WindowMenus().end()) return;
    const HMENU menu = it->second.menu;
    WindowMenus().erase(it);
    if (MenuRecord* r = Rec(menu)) {
        r->window = nullptr;
        DestroyMenuTree(menu);
    }
}

// Lays the window out again after its bar changed height.
void RelayoutWindow(HWND window, MenuBarWindow* bar) {
    CWnd* wnd = CWnd::FromHandle(window);
    if (auto* frame = dynamic_cast<CFrameWindow*>(CWnd::FromHandlePermanent(window))) {
        frame->RecalcLayout();
    } else if (bar != nullptr && wnd != nullptr) {
        CRect client;
        wnd->GetClientRect(&client);
        bar->MoveWindow(0, 0, client.Width(), bar->BarHeight());
    }
}

void ShowWindowMenu(HWND window) {
    auto it = WindowMenus().find(window);
    if (it == WindowMenus().end()) return;
    if (it->second.bar == nullptr) {
        auto* bar = new MenuBarWindow();
        if (!bar->Make(window)) {
            delete bar;
            return;
        }
        it->second.bar = bar;
    } else if (WindowsUnseen()) {
        it->second.waiting = true;
        return;
    }
    it->second.waiting = false;
    it->second.bar->Rebuild(it->second.menu);
    RelayoutWindow(window, it->second.bar);
}

void RemoveWindowMenu(HWND window) {
    auto it = WindowMenus().find(window);
    if (it == WindowMenus().end()) return;
    MenuBarWindow* bar = it->second.bar;
    WindowMenus().erase(it);
    if (bar != nullptr) {
        bar->m_removing = true;
        bar->DestroyWindow();
    }
    RelayoutWindow(window, nullptr);
}

void DestroyMenuTree(HMENU menu) {
    MenuRecord* r = Rec(menu);
    if (r == nullptr) return;
    // Pop-ups first; each leaves this menu as it goes.
    for (const MenuEntryRecord& e : std::vector<MenuEntryRecord>(r->items))
        if (e.popup != nullptr) DestroyMenuTree(e.popup);
    r = Rec(menu);
    if (r == nullptr) return;
    if (MenuRecord* parent = Rec(r->parent)) {
        auto& items = parent->items;
        items.erase(std::remove_if(items.begin(), items.end(),
                                   [menu](const MenuEntryRecord& e) { return e.popup == menu; }),
                    items.end());
    }
    const HWND window = r->window;
    if (r->wrapper) {
        r->wrapper->m_hMenu = nullptr;
        DeadWrappers().push_back(std::move(r->wrapper));
    }
    Menus().erase(reinterpret_cast<std::uintptr_t>(menu));
    if (window != nullptr) RemoveWindowMenu(window);
}

// Whether `candidate` is `menu` or one of the menus `menu` is a pop-up of.
bool IsSelfOrAncestor(HMENU candidate, HMENU menu) {
    for (HMENU m = menu; m != nullptr;) {
        if (m == candidate) return true;
        MenuRecord* r = Rec(m);
        m = r != nullptr ? r->parent : nullptr;
    }
    return false;
}

// An entry from the arguments of AppendMenu and its kin; false when a
// pop-up argument cannot become a pop-up of `menu`.
bool MakeEntry(HMENU menu, UINT flags, std::uintptr_t idOrPopup, const std::string& text,
               MenuEntryRecord* entry) {
    entry->flags = flags & (kStateBits | MF_POPUP | MF_SEPARATOR);
    if (flags & MF_SEPARATOR) {
        entry->flags = MF_SEPARATOR;
        return true;
    }
    entry->text = text;
    if (flags & MF_POPUP) {
        const HMENU popup = reinterpret_cast<HMENU>(idOrPopup);
        MenuRecord* p = Rec(popup);
        if (p == nullptr || p->parent != nullptr || p->window != nullptr) return false;
        if (IsSelfOrAncestor(popup, menu)) return false;
        entry->popup = popup;
        return true;
    }
    entry->id = static_cast<UINT>(idOrPopup);
    return true;
}

void Adopt(HMENU menu, const MenuEntryRecord& entry) {
    if (MenuRecord* p = Rec(entry.popup)) p->parent = menu;
}

// Valid templates only: depths start at 0, grow by one level at most and
// only below a pop-up; texts are present except for separators.
bool TemplateIsWellFormed(const Resources::MenuTemplate& t) {
    if (t.count > 0 && t.entries == nullptr) return false;
    for (std::size_t i = 0; i < t.count; ++i) {
        const Resources::MenuEntry& e = t.entries[i];
        if (e.depth < 0 || e.depth > kMaxTemplateDepth) return false;
        if (i == 0 ? e.depth != 0 : e.depth > t.entries[i - 1].depth + 1) return false;
        if (i > 0 && e.depth == t.entries[i - 1].depth + 1 &&
            (t.entries[i - 1].flags & Resources::kMenuPopup) == 0)
            return false;
        const bool separator = (e.flags & Resources::kMenuSeparator) != 0;
        if (!separator && e.text == nullptr) return false;
        if (separator && (e.flags & Resources::kMenuPopup) != 0) return false;
    }
    return true;
}

// ---------------------------------------------------------------------------
// Keys for the open menu.

int ShortcutKeyOf(UINT vk) {
    if (vk >= 'A' && vk <= 'Z') return Qt::Key_A + static_cast<int>(vk - 'A');
    if (vk >= '0' && vk <= '9') return Qt::Key_0 + static_cast<int>(vk - '0');
    switch (vk) {
        case VK_DOWN:
            return Qt::Key_Down;
        case VK_UP:
            return Qt::Key_Up;
        case VK_LEFT:
            return Qt::Key_Left;
        case VK_RIGHT:
            return Qt::Key_Right;
        case VK_RETURN:
            return Qt::Key_Return;
        case VK_ESCAPE:
            return Qt::Key_Escape;
        case VK_HOME:
            return Qt::Key_Home;
        case VK_END:
            return Qt::Key_End;
        case VK_SPACE:
            return Qt::Key_Space;
        default:
            return 0;
    }
}

QMenu* OpenMenu() { return qobject_cast<QMenu*>(QApplication::activePopupWidget()); }

}  // namespace

// ---------------------------------------------------------------------------
// CMenu.

CMenu::~CMenu() {
    MenuRecord* r = Rec(m_hMenu);
    // A menu that became a pop-up of another menu or a window's menu is
    // theirs now.
    if (m_owner && r != nullptr && r->parent == nullptr && r->window == nullptr)
        DestroyMenuTree(m_hMenu);
}

CMenu* CMenu::FromHandle(HMENU menu) {
    MenuRecord* r = Rec(menu);
    if (r == nullptr) return nullptr;
    if (!r->wrapper) {
        r->wrapper = std::make_unique<CMenu>();
        r->wrapper->m_hMenu = menu;
    }
    return r->wrapper.get();
}

bool CMenu::CreateMenu() {
    if (Rec(m_hMenu) != nullptr) return false;
    m_hMenu = NewMenu();
    m_owner = true;
    return true;
}

bool CMenu::CreatePopupMenu() { return CreateMenu(); }

bool CMenu::LoadMenu(UINT id) {
    const Resources::MenuTemplate* t = Resources::FindMenuTemplate(id);
    return t != nullptr && LoadMenuIndirect(*t);
}

bool CMenu::LoadMenuIndirect(const Resources::MenuTemplate& t) {
    if (Rec(m_hMenu) != nullptr || !TemplateIsWellFormed(t)) return false;
    const HMENU root = NewMenu();
    // levels[d] is the menu that entries of depth d go into.
    std::vector<HMENU> levels{root};
    for (std::size_t i = 0; i < t.count; ++i) {
        const Resources::MenuEntry& e = t.entries[i];
        levels.resize(static_cast<std::size_t>(e.depth) + 1);
        const HMENU into = levels.back();
        MenuEntryRecord entry;
        entry.flags = e.flags & (kStateBits | MF_POPUP | MF_SEPARATOR);
        if ((e.flags & MF_SEPARATOR) == 0) entry.text = e.text;
        if (e.flags & MF_POPUP) {
            entry.popup = NewMenu();
            Rec(entry.popup)->parent = into;
            levels.push_back(entry.popup);
        } else {
            entry.id = e.id;
        }
        Rec(into)->items.push_back(std::move(entry));
    }
    m_hMenu = root;
    m_owner = true;
    return true;
}

bool CMenu::DestroyMenu() {
    const HMENU menu = Detach();
    if (Rec(menu) == nullptr) return false;
    DestroyMenuTree(menu);
    return true;
}

bool CMenu::Attach(HMENU menu) {
    if (Rec(m_hMenu) != nullptr || Rec(menu) == nullptr) return false;
    m_hMenu = menu;
    m_owner = true;
    return true;
}

HMENU CMenu::Detach() {
    const HMENU menu = m_hMenu;
    m_hMenu = nullptr;
    m_owner = false;
    return menu;
}

CMenu* CMenu::GetSubMenu(int position) const {
    MenuRecord* r = Rec(m_hMenu);
    if (r == nullptr || position < 0 || static_cast<std::size_t>(position) >= r->items.size())
        return nullptr;
    return FromHandle(r->items[static_cast<std::size_t>(position)].popup);
}

int CMenu::GetMenuItemCount() const {
    MenuRecord* r = Rec(m_hMenu);
    return r != nullptr ? static_cast<int>(r->items.size()) : -1;
}

UINT CMenu::GetMenuItemID(int position) const {
    MenuRecord* r = Rec(m_hMenu);
    if (r == nullptr || position < 0 || static_cast<std::size_t>(position) >= r->items.size())
        return kNoMenuEntry;
    const MenuEntryRecord& e = r->items[static_cast<std::size_t>(position)];
    if (e.popup != nullptr) return kNoMenuEntry;
    return (e.flags & MF_SEPARATOR) ? 0 : e.id;
}

UINT CMenu::GetMenuState(UINT item, UINT flags) const {
    auto [r, i] = FindEntry(m_hMenu, item, flags);
    return r != nullptr ? r->items[i].flags : kNoMenuEntry;
}

std::string CMenu::GetMenuString(UINT item, UINT flags) const {
    auto [r, i] = FindEntry(m_hMenu, item, flags);
    return r != nullptr ? r->items[i].text : std::string();
}

bool CMenu::AppendMenu(UINT flags, std::uintptr_t idOrPopup, const std::string& text) {
    return InsertMenu(kNoMenuEntry, flags | MF_BYPOSITION, idOrPopup, text);
}

bool CMenu::InsertMenu(UINT item, UINT flags, std::uintptr_t idOrPopup, const std::string& text) {
    MenuRecord* r = Rec(m_hMenu);
    if (r == nullptr) return false;
    MenuEntryRecord entry;
    if (!MakeEntry(m_hMenu, flags, idOrPopup, text, &entry)) return false;
    MenuRecord* into = r;
    std::size_t at = r->items.size();
    if (flags & MF_BYPOSITION) {
        at = std::min<std::size_t>(item, r->items.size());
    } else {
        auto [found, i] = FindEntry(m_hMenu, item, flags);
        if (found == nullptr) return false;
        into = found;
        at = i;
    }
    into->items.insert(into->items.begin() + static_cast<std::ptrdiff_t>(at), entry);
    // The pop-up belongs to the menu it went into (found by command, that
    // may be a pop-up of this one).
    Adopt(into->self, entry);
    return true;
}

bool CMenu::ModifyMenu(UINT item, UINT flags, std::uintptr_t idOrPopup, const std::string& text) {
    auto [r, i] = FindEntry(m_hMenu, item, flags);
    if (r == nullptr) return false;
    MenuEntryRecord& old = r->items[i];
    const HMENU holder = r->self;
    MenuEntryRecord entry;
    if ((flags & MF_POPUP) && reinterpret_cast<HMENU>(idOrPopup) == old.popup) {
        entry.flags = (flags & kStateBits) | MF_POPUP;
        entry.text = text;
        entry.popup = old.popup;
    } else if (!MakeEntry(holder, flags, idOrPopup, text, &entry)) {
        return false;
    }
    const HMENU replaced = old.popup != entry.popup ? old.popup : nullptr;
    old = entry;
    Adopt(holder, entry);
    // A pop-up the entry no longer shows goes, as it would with DeleteMenu.
    if (MenuRecord* gone = Rec(replaced)) {
        gone->parent = nullptr;
        DestroyMenuTree(replaced);
    }
    return true;
}

bool CMenu::DeleteMenu(UINT item, UINT flags) {
    auto [r, i] = FindEntry(m_hMenu, item, flags);
    if (r == nullptr) return false;
    const HMENU popup = r->items[i].popup;
    r->items.erase(r->items.begin() + static_cast<std::ptrdiff_t>(i));
    if (MenuRecord* p = Rec(popup)) {
        p->parent = nullptr;
        DestroyMenuTree(popup);
    }
    return true;
}

bool CMenu::RemoveMenu(UINT item, UINT flags) {
    auto [r, i] = FindEntry(m_hMenu, item, flags);
    if (r == nullptr) return false;
    const HMENU popup = r->items[i].popup;
    r->items.erase(r->items.begin() + static_cast<std::ptrdiff_t>(i));
    if (MenuRecord* p = Rec(popup)) p->parent = nullptr;
    return true;
}

UINT CMenu::EnableMenuItem(UINT item, UINT enable) {
    auto [r, i] = FindEntry(m_hMenu, item, enable);
    if (r == nullptr) return kNoMenuEntry;
    UINT& flags = r->items[i].flags;
    const UINT previous = flags & (MF_GRAYED | MF_DISABLED);
    flags = (flags & ~(MF_GRAYED | MF_DISABLED)) | (enable & (MF_GRAYED | MF_DISABLED));
    return previous;
}

UINT CMenu::CheckMenuItem(UINT item, UINT check) {
    auto [r, i] = FindEntry(m_hMenu, item, check);
    if (r == nullptr) return kNoMenuEntry;
    UINT& flags = r->items[i].flags;
    const UINT previous = flags & MF_CHECKED;
    flags = (flags & ~MF_CHECKED) | (check & MF_CHECKED);
    return previous;
}

UINT CMenu::TrackPopupMenu(UINT flags, int x, int y, CWnd* owner, const RECT*) {
    if (Rec(m_hMenu) == nullptr || !WinApp::EnsureStarted()) return 0;
    const HWND ownerHandle = owner != nullptr ? owner->m_hWnd : nullptr;
    const bool notify = (flags & TPM_NONOTIFY) == 0;

    UINT chosen = 0;
    bool ended = false;
    QEventLoop loop;
    QMenu menu;
    Populate(&menu, m_hMenu, ownerHandle, 0, notify, [&chosen](UINT id) { chosen = id; });
    if (menu.actions().isEmpty()) return 0;

    QPoint at(x, y);
    const int width = menu.sizeHint().width();
    if (flags & TPM_RIGHTALIGN) {
        at.rx() -= width;
    } else if (flags & TPM_CENTERALIGN) {
        at.rx() -= width / 2;
    }
    // The menu closes itself on a choice (the choice is recorded first, in
    // the same call) and on Escape or a click elsewhere.
    const auto hidden = QObject::connect(&menu, &QMenu::aboutToHide, &loop, [&] {
        ended = true;
        loop.exit(0);
    });
    const bool loopAround = QThread::currentThread()->loopLevel() > 0;
    menu.popup(at);
    const int code = loop.exec();
    QObject::disconnect(hidden);
    if (!ended) {
        // Only a quit ends the loop otherwise. The toolkit has told every
        // loop around this one to end as well; with none around, the quit
        // would be lost, so it is posted again for the next loop.
        menu.hide();
        chosen = 0;
        if (!loopAround) PostQuitMessage(code);
    }
    if (flags & TPM_RETURNCMD) return chosen;
    if (chosen != 0 && ownerHandle != nullptr)
        ::PostMessage(ownerHandle, WM_COMMAND, MAKEWPARAM(static_cast<int>(chosen), 0), 0);
    return 1;
}

// ---------------------------------------------------------------------------
// Free functions.

void UpdateMenuCommandUI(CMenu* menu, CWnd* target, bool disableUnhandled) {
    if (menu == nullptr || target == nullptr) return;
    const int count = menu->GetMenuItemCount();
    for (int i = 0; i < count; ++i) {
        const UINT state = menu->GetMenuState(static_cast<UINT>(i), MF_BYPOSITION);
        if (state == kNoMenuEntry || (state & (MF_POPUP | MF_SEPARATOR)) != 0) continue;
        const UINT id = menu->GetMenuItemID(i);
        if (id == 0) continue;
        CCmdUI ui;
        ui.m_nID = id;
        // Handlers that amend the entry's text start from what it shows.
        ui.m_strText = menu->GetMenuString(static_cast<UINT>(i), MF_BYPOSITION);
        const bool handled = target->OnCmdMsg(id, CN_UPDATE_COMMAND_UI, &ui, nullptr);
        const UINT at = static_cast<UINT>(i);
        if (ui.m_bEnableChanged) {
            menu->EnableMenuItem(at, MF_BYPOSITION | (ui.m_bEnabled ? MF_ENABLED : MF_GRAYED));
        } else if (!handled && disableUnhandled && id < kFirstSystemCommand) {
            menu->EnableMenuItem(at, MF_BYPOSITION | MF_GRAYED);
        }
        if (ui.m_nCheck >= 0)
            menu->CheckMenuItem(at, MF_BYPOSITION | (ui.m_nCheck != 0 ? MF_CHECKED : MF_UNCHECKED));
        if (ui.m_bTextChanged) {
            const UINT keep = menu->GetMenuState(at, MF_BYPOSITION) & kStateBits;
            menu->ModifyMenu(at, MF_BYPOSITION | keep, id, ui.m_strText);
        }
    }
}

bool IsMenu(HMENU menu) { return Rec(menu) != nullptr; }

bool DestroyMenu(HMENU menu) {
    if (Rec(menu) == nullptr) return false;
    DestroyMenuTree(menu);
    return true;
}

bool SetMenu(HWND window, HMENU menu) {
    HWND__* w = WindowLayer::Live(window);
    if (w == nullptr || (w->style & WS_CHILD) != 0) return false;
    MenuRecord* r = Rec(menu);
    if (menu != nullptr && (r == nullptr || r->parent != nullptr)) return false;
    if (r != nullptr && r->window != nullptr && r->window != window) return false;
    auto it = WindowMenus().find(window);
    if (it != WindowMenus().end()) {
        if (MenuRecord* old = Rec(it->second.menu)) old->window = nullptr;
    }
    if (menu == nullptr) {
        RemoveWindowMenu(window);
        return true;
    }
    WindowMenus()[window].menu = menu;
    r->window = window;
    ShowWindowMenu(window);
    return true;
}

void ShowWaitingMenuBars() {
    std::vector<HWND> waiting;
    for (const auto& [window, entry] : WindowMenus())
        if (entry.waiting && entry.bar != nullptr) waiting.push_back(window);
    for (HWND window : waiting) {
        auto it = WindowMenus().find(window);
        if (it == WindowMenus().end() || it->second.bar == nullptr) continue;
        it->second.waiting = false;
        it->second.bar->Rebuild(it->second.menu);
        RelayoutWindow(window, it->second.bar);
    }
}

bool MenuBarWaits(HWND window) {
    auto it = WindowMenus().find(window);
    return it != WindowMenus().end() && it->second.waiting;
}

HMENU GetMenu(HWND window) {
    if (WindowLayer::Live(window) == nullptr) return nullptr;
    auto it = WindowMenus().find(window);
    return it != WindowMenus().end() && Rec(it->second.menu) != nullptr ? it->second.menu : nullptr;
}

bool DrawMenuBar(HWND window) {
    if (GetMenu(window) == nullptr) return false;
    ShowWindowMenu(window);
    return true;
}

// ---------------------------------------------------------------------------
// Accelerators.

HACCEL CreateAcceleratorTable(const ACCEL* entries, int count) {
    if (entries == nullptr || count <= 0) return nullptr;
    const std::uintptr_t serial = g_nextSerial++;
    AccelTables().emplace(serial, std::vector<ACCEL>(entries, entries + count));
    return reinterpret_cast<HACCEL>(serial);
}

HACCEL LoadAcceleratorsIndirect(const Resources::AccelTemplate& t) {
    if (t.entries == nullptr) return nullptr;
    std::vector<ACCEL> entries;
    for (std::size_t i = 0; i < t.count; ++i)
        entries.push_back(ACCEL{t.entries[i].flags, t.entries[i].key, t.entries[i].command});
    return CreateAcceleratorTable(entries.data(), static_cast<int>(entries.size()));
}

HACCEL LoadAccelerators(UINT id) {
    const Resources::AccelTemplate* t = Resources::FindAccelTemplate(id);
    return t != nullptr ? LoadAcceleratorsIndirect(*t) : nullptr;
}

bool DestroyAcceleratorTable(HACCEL table) {
    return AccelTables().erase(reinterpret_cast<std::uintptr_t>(table)) != 0;
}

std::vector<ACCEL> CopyAcceleratorTable(HACCEL table) {
    auto it = AccelTables().find(reinterpret_cast<std::uintptr_t>(table));
    return it != AccelTables().end() ? it->second : std::vector<ACCEL>();
}

UINT AcceleratorCommand(HACCEL table, const MSG* msg) {
    auto it = AccelTables().find(reinterpret_cast<std::uintptr_t>(table));
    if (it == AccelTables().end() || msg == nullptr) return 0;
    const bool keyDown = msg->message == WM_KEYDOWN || msg->message == WM_SYSKEYDOWN;
    const bool character = msg->message == WM_CHAR || msg->message == kWmSysChar;
    if (!keyDown && !character) return 0;
    const bool shift = IsKeyDown(VK_SHIFT), control = IsKeyDown(VK_CONTROL),
               alt = IsKeyDown(VK_MENU);
    for (const ACCEL& a : it->second) {
        if (a.key != msg->wParam) continue;
        if (a.fVirt & FVIRTKEY) {
            if (!keyDown || ((a.fVirt & FSHIFT) != 0) != shift ||
                ((a.fVirt & FCONTROL) != 0) != control || ((a.fVirt & FALT) != 0) != alt)
                continue;
        } else if (!character || ((a.fVirt & FALT) != 0) != (msg->message == kWmSysChar)) {
            continue;
        }
        return a.cmd;
    }
    return 0;
}

bool TranslateAccelerator(HWND window, HACCEL table, const MSG* msg) {
    if (msg == nullptr || WindowLayer::Live(window) == nullptr) return false;
    // A key typed in a dialog is the dialog's: the shortcuts of a window
    // outside it (the main window behind a modal sheet) never take it.
    if (const HWND dialog = WindowLayer::EnclosingDialog(msg->hwnd);
        dialog != nullptr && WindowLayer::EnclosingDialog(window) != dialog)
        return false;
    const UINT command = AcceleratorCommand(table, msg);
    if (command == 0) return false;
    ::SendMessage(window, WM_COMMAND, MAKEWPARAM(static_cast<int>(command), 1), 0);
    return true;
}

bool FocusUsesKey(const MSG* msg) {
    if (msg == nullptr || qApp == nullptr) return false;
    QWidget* focus = QApplication::focusWidget();
    if (focus == nullptr) return false;
    if (msg->message == WM_CHAR || msg->message == kWmSysChar)
        return focus->testAttribute(Qt::WA_InputMethodEnabled);
    if (msg->message != WM_KEYDOWN && msg->message != WM_SYSKEYDOWN) return false;
    const int key = wnd_detail::QtKeyOf(static_cast<UINT>(msg->wParam));
    if (key == Qt::Key_unknown) return false;
    Qt::KeyboardModifiers modifiers;
    if (IsKeyDown(VK_SHIFT)) modifiers |= Qt::ShiftModifier;
    if (IsKeyDown(VK_CONTROL)) modifiers |= Qt::ControlModifier;
    if (IsKeyDown(VK_MENU)) modifiers |= Qt::AltModifier;
    // The toolkit's own question before a shortcut fires: a text field
    // claims the keys it edits with.
    QKeyEvent claim(QEvent::ShortcutOverride, key, modifiers);
    claim.ignore();
    QApplication::sendEvent(focus, &claim);
    return claim.isAccepted();
}

// ---------------------------------------------------------------------------
// Input to the open menu.

namespace MenuInput {

bool IsOpen() { return qApp != nullptr && OpenMenu() != nullptr; }

std::vector<OpenItem> Items() {
    std::vector<OpenItem> items;
    QMenu* menu = qApp != nullptr ? OpenMenu() : nullptr;
    if (menu == nullptr) return items;
    for (QAction* a : menu->actions()) {
        OpenItem item;
        item.text = a->text().toStdString();
        item.separator = a->isSeparator();
        item.popup = a->menu() != nullptr;
        item.enabled = a->isEnabled();
        item.checked = a->isChecked();
        if (!item.separator && !item.popup) item.id = a->data().toUInt();
        items.push_back(std::move(item));
    }
    return items;
}

bool PressKey(UINT virtualKey) {
    const QPointer<QMenu> menu = qApp != nullptr ? OpenMenu() : nullptr;
    const int key = ShortcutKeyOf(virtualKey);
    if (menu == nullptr || key == 0) return false;
    QString text;
    if (virtualKey >= 'A' && virtualKey <= 'Z')
        text = QChar(static_cast<char16_t>(virtualKey - 'A' + 'a'));
    if (virtualKey >= '0' && virtualKey <= '9') text = QChar(static_cast<char16_t>(virtualKey));
    if (virtualKey == VK_RETURN) text = "\r";
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(menu, &press);
    if (menu == nullptr) return true;
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QApplication::sendEvent(menu, &release);
    return true;
}

bool ClickItem(UINT id) {
    const QPointer<QMenu> menu = qApp != nullptr ? OpenMenu() : nullptr;
    if (menu == nullptr) return false;
    QAction* target = nullptr;
    for (QAction* a : menu->actions())
        if (!a->isSeparator() && a->menu() == nullptr && a->data().toUInt() == id) target = a;
    if (target == nullptr) return false;
    const QPointF local = menu->actionGeometry(target).center();
    const QPointF global = menu->mapToGlobal(local);
    QMouseEvent press(QEvent::MouseButtonPress, local, global, Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(menu, &press);
    if (menu == nullptr) return true;
    QMouseEvent release(QEvent::MouseButtonRelease, local, global, Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(menu, &release);
    return true;
}

bool ItemScreenRect(UINT id, RECT* rect) {
    QMenu* menu = qApp != nullptr ? OpenMenu() : nullptr;
    if (menu == nullptr || rect == nullptr) return false;
    for (QAction* a : menu->actions()) {
        if (a->isSeparator() || a->menu() != nullptr || a->data().toUInt() != id) continue;
        const QRect local = menu->actionGeometry(a);
        const QPoint origin = menu->mapToGlobal(local.topLeft());
        *rect =
            CRect(origin.x(), origin.y(), origin.x() + local.width(), origin.y() + local.height());
        return true;
    }
    return false;
}

bool MenuBarEntryScreenRect(HWND window, int position, RECT* rect) {
    auto it = WindowMenus().find(window);
    if (it == WindowMenus().end() || it->second.bar == nullptr || rect == nullptr) return false;
    return it->second.bar->EntryRect(position, rect);
}

bool OpenMenuBarEntry(HWND window, int position) {
    auto it = WindowMenus().find(window);
    if (it == WindowMenus().end() || it->second.bar == nullptr) return false;
    if (it->second.waiting) {
        it->second.waiting = false;
        it->second.bar->Rebuild(it->second.menu);
        RelayoutWindow(window, it->second.bar);
    }
    return it->second.bar->Open(position);
}

}  // namespace MenuInput
