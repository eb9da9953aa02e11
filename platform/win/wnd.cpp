// Window creation and the map from handles to records, widgets and objects;
// a window's attributes (text, id, style, font, cursor, tip) and its
// relations (parent, owner, children, top-level windows).

#include "platform/win/wnd.h"

#include <QApplication>
#include <QEvent>
#include <QObject>
#include <QPointer>
#include <QRegion>
#include <QString>
#include <QThread>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <cctype>
#include <cstring>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/win/controls.h"
#include "platform/win/host_widget.h"
#include "platform/win/mdi.h"
#include "platform/win/program_cursors.h"
#include "platform/win/win_app.h"
#include "platform/win/window_record.h"
#include "platform/win/wnd_internal.h"

using wnd_detail::g_capture;
using wnd_detail::HoldToolkitPaints;
using wnd_detail::IsToolkitControl;
using wnd_detail::TitleWaits;

namespace wnd_detail {

// Live records, and every record ever made (dead ones are kept, emptied, so
// a stale handle is recognised instead of pointing at freed memory).
std::unordered_set<HWND__*>& LiveRecords() {
    // The set is made at first use, so it works whatever order the program's statics are set up
    // in. A lookup compares addresses and doesn't read the record.
    static std::unordered_set<HWND__*> live;
    return live;
}

// Without an application object there is no thread to compare with, and the calling thread counts
// as the GUI thread.
bool OnGuiThread() { return qApp == nullptr || QThread::currentThread() == qApp->thread(); }

// Custom windows and dialogs get a HostWidget in CreateEx; the other kinds, the MDI client area
// among them, get their widget from CreateControlWidget.
bool IsToolkitControl(WindowKind kind) {
    return kind != WindowKind::Custom && kind != WindowKind::Dialog;
}

}  // namespace wnd_detail

using wnd_detail::LiveRecords;

// Shortens a window text for the title bar to at most kMaxShownTitle UTF-16 units, the ellipsis
// included. With a limit of 10, a title of 25 units keeps 9 and gains the ellipsis. The window's
// full text stays in its record.
QString ShownTitle(const std::string& text) {
    // Only the front of the text is decoded: a character takes at most four
    // bytes, so this many bytes hold more than the characters shown.
    const std::size_t most = 4 * static_cast<std::size_t>(kMaxShownTitle);
    QString title =
        QString::fromUtf8(text.data(), static_cast<qsizetype>(std::min(text.size(), most)));
    // Both tests are needed: 30 plain letters fit the 40 bytes allowed for a limit of 10 and are
    // still too long. When the bytes were cut, a character broken at the end decodes wrongly, but
    // it lies past the limit and is truncated below.
    if (text.size() <= most && title.size() <= kMaxShownTitle) return title;
    qsizetype keep = kMaxShownTitle - 1;
    // Cutting between the halves of a surrogate pair would leave an invalid character, so the
    // first half goes too. With a limit of 10 the title then has 8 units and the ellipsis.
    if (title.at(keep - 1).isHighSurrogate()) --keep;
    title.truncate(keep);
    title += QChar(0x2026);
    return title;
}

namespace {

// Owns the records in the order they were made, which TopLevelWindows relies on. Each is allocated
// on its own, so a handle stays valid as an address when the vector grows.
std::vector<std::unique_ptr<HWND__>>& AllRecords() {
    static std::vector<std::unique_ptr<HWND__>> all;
    return all;
}
// Filled by CreateEx and emptied by DestroyRecord before the widget is deleted, so a later widget
// at the same address is not taken for the old window.
std::unordered_map<const QWidget*, HWND>& WidgetHandles() {
    static std::unordered_map<const QWidget*, HWND> map;
    return map;
}

void DestroyRecord(HWND hwnd);

}  // namespace

// ---------------------------------------------------------------------------
// Records.

WindowKind KindOfClass(const std::string& name) {
    // Compares without regard to case. The length test comes first because std::equal reads as
    // many characters of the other name as this one has.
    auto same = [&](const char* other) {
        return name.size() == std::strlen(other) &&
               std::equal(name.begin(), name.end(), other,
                          [](char a, char b) { return std::tolower(a) == std::tolower(b); });
    };
    if (same("Button")) return WindowKind::Button;
    if (same("Edit")) return WindowKind::Edit;
    if (same("Static")) return WindowKind::Static;
    if (same("ComboBox")) return WindowKind::ComboBox;
    if (same("ListBox")) return WindowKind::ListBox;
    if (same("msctls_progress32")) return WindowKind::Progress;
    if (same("msctls_updown32")) return WindowKind::UpDown;
    if (same("msctls_hotkey32")) return WindowKind::HotKey;
    if (same("SysTabControl32")) return WindowKind::Tab;
    if (same("SysTreeView32")) return WindowKind::Tree;
    if (same("SysListView32")) return WindowKind::ListView;
    if (same("SysHeader32")) return WindowKind::Header;
    if (same("tooltips_class32")) return WindowKind::ToolTip;
    if (same("ScrollBar")) return WindowKind::ScrollBar;
    if (same(kMdiClientClass)) return WindowKind::MdiClient;
    if (same("#32770")) return WindowKind::Dialog;
    // An unknown name is no error: it makes a self-drawn window.
    return WindowKind::Custom;
}

// The gate for handles that may be stale: it answers the record while the window lives, else null.
// Call it again after anything that can run a handler, since the handler may have destroyed the
// window.
HWND__* WindowLayer::Live(HWND hwnd) {
    if (hwnd == nullptr) return nullptr;
    return LiveRecords().count(hwnd) != 0 ? hwnd : nullptr;
}

// Climbs from the widget to the nearest one that has a record, so the edit inside a combo box
// answers the combo box's handle.
HWND WindowLayer::HandleOfWidget(const QWidget* widget) {
    for (const QWidget* w = widget; w != nullptr; w = w->parentWidget()) {
        auto it = WidgetHandles().find(w);
        if (it != WidgetHandles().end()) return it->second;
    }
    return nullptr;
}

CWnd* WindowLayer::ObjectOf(HWND hwnd) {
    HWND__* r = Live(hwnd);
    if (r == nullptr) return nullptr;
    if (r->object != nullptr) return r->object;
    return CWnd::FromHandle(hwnd);
}

// Moves the child in both trees, the records and the widgets. It refuses a window as its own
// parent but doesn't look for deeper loops; SetParent checks those before it calls.
void WindowLayer::Reparent(HWND child, HWND parent, std::size_t index) {
    HWND__* c = Live(child);
    HWND__* p = Live(parent);
    if (c == nullptr || p == nullptr || c == p || p->widget == nullptr) return;
    if (HWND__* old = Live(c->parent)) {
        auto& list = old->children;
        list.erase(std::remove(list.begin(), list.end(), c), list.end());
    }
    c->parent = p;
    auto& list = p->children;
    // The index counts after the child has left its old list, and one past the end appends. Moving
    // A to index 2 in A, B, C first leaves B, C and then gives B, C, A.
    list.insert(list.begin() + static_cast<std::ptrdiff_t>(std::min(index, list.size())), c);
    QWidget* outer = OuterWidget(c);
    if (outer == nullptr) return;
    // The toolkit hides a widget that changes parents.
    const bool shown = !outer->isHidden();
    outer->setParent(p->widget.data());
    if (shown) outer->show();
}

namespace {

// Event filter of toolkit controls: their events become messages first.
class ControlEventFilter : public QObject {
  public:
    // One filter serves all controls and is not deleted, so no control is left without it while
    // the program shuts down.
    static ControlEventFilter& Instance() {
        static ControlEventFilter* filter = new ControlEventFilter();
        return *filter;
    }
    // False lets the toolkit go on with the event, as for objects that are no widgets or belong to
    // no window. Otherwise the translation decides whether the widget still sees it.
    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* widget = qobject_cast<QWidget*>(watched);
        if (widget == nullptr) return false;
        const HWND hwnd = WindowLayer::HandleOfWidget(widget);
        if (hwnd == nullptr) return false;
        return TranslateWindowEvent(hwnd, widget, event);
    }
};

// Takes a window apart in a fixed order: owned windows, WM_DESTROY, children, timers, links to
// other windows, widget, record and last the object. The window counts as live until its record
// leaves the live set, so handlers can still use it during the first steps.
void DestroyRecord(HWND hwnd) {
    HWND__* r = WindowLayer::Live(hwnd);
    if (r == nullptr || r->destroying) return;
    // A WM_DESTROY handler may call DestroyWindow again; this flag makes that inner call return at
    // once.
    r->destroying = true;
    // Windows it owns (tool windows, modeless dialogs) go first.
    std::vector<HWND> owned;
    for (const auto& record : AllRecords())
        if (record->owner == hwnd && WindowLayer::Live(record.get()) != nullptr)
            owned.push_back(record.get());
    // The list is complete before the first window goes, because a handler may create windows, and
    // AllRecords must not grow while it is being walked.
    for (HWND window : owned) {
        // An attached object is asked through its virtual DestroyWindow, so that an override in a
        // derived class runs.
        if (CWnd* object = CWnd::FromHandlePermanent(window)) {
            object->DestroyWindow();
        } else {
            DestroyRecord(window);
        }
    }
    WindowLayer::Dispatch(hwnd, WM_DESTROY, 0, 0);
    // Children after their parent, each with its own WM_DESTROY.
    const std::vector<HWND> children = r->children;
    // Walks a copy, since each child removes itself from this window's list as it goes. The copy
    // is taken after WM_DESTROY and so includes children the handler added.
    for (HWND child : children) DestroyRecord(child);
    // The window may be closing from within one of its own timers, so the timer objects are
    // stopped now and deleted later.
    for (auto& [id, timer] : r->timers) {
        timer->stop();
        timer->deleteLater();
    }
    r->timers.clear();
    if (g_capture == hwnd) g_capture = nullptr;
    MdiChildGone(hwnd);
    if (HWND__* parent = WindowLayer::Live(r->parent)) {
        auto& list = parent->children;
        list.erase(std::remove(list.begin(), list.end(), hwnd), list.end());
    }
    if (QWidget* widget = r->widget) {
        // The widget is unregistered before it is hidden, so the events that hiding causes no
        // longer lead HandleOfWidget to this window.
        WidgetHandles().erase(widget);
        widget->removeEventFilter(&ControlEventFilter::Instance());
        // The widget may be inside its own event handler: it goes once
        // control is back in the loop (with the frame around it, if any).
        // A borrowed widget stays with the widget that owns it.
        if (!r->borrowedWidget) {
            // The outer widget has to be looked up before the record's widget pointers are cleared
            // below.
            QWidget* outer = OuterWidget(r);
            outer->hide();
            outer->setParent(nullptr);
            outer->deleteLater();
        }
    }
    r->widget = nullptr;
    r->outer = nullptr;
    // From here on Live answers null for this handle. The memory stays with AllRecords, so the
    // lines below can still use the record.
    LiveRecords().erase(r);
    r->dead = true;
    CWnd* object = r->object;
    r->object = nullptr;
    r->surface.Destroy();
    r->scratch.Destroy();
    r->children.clear();
    // The plain object stays with its record, so a pointer that FromHandle gave out earlier
    // remains valid and merely has no window.
    if (r->plain) r->plain->m_hWnd = nullptr;
    if (object != nullptr) {
        object->m_hWnd = nullptr;
        // This must be the last step, because the object may delete itself here. Its handle is
        // already null, so its destructor finds no window to destroy.
        object->PostNcDestroy();
    }
}

}  // namespace

// ---------------------------------------------------------------------------
// CWnd.

CWnd::CWnd() = default;

// Only the object attached to the window takes the window with it. A plain object, or one whose
// window is already dead, leaves without effect.
CWnd::~CWnd() {
    HWND__* r = WindowLayer::Live(m_hWnd);
    if (r == nullptr) return;
    if (r->object == this) {
        // The object goes first: the window is destroyed without it (its
        // handlers are no longer reachable through a half-destroyed object).
        r->object = nullptr;
        m_hWnd = nullptr;
        // With the object detached above, PostNcDestroy is not called on this path.
        DestroyRecord(r);
    }
}

CWnd* CWnd::FromHandlePermanent(HWND hwnd) {
    HWND__* r = WindowLayer::Live(hwnd);
    return r != nullptr ? r->object : nullptr;
}

CWnd* CWnd::FromHandle(HWND hwnd) {
    HWND__* r = WindowLayer::Live(hwnd);
    if (r == nullptr) return nullptr;
    if (r->object != nullptr) return r->object;
    // The plain object is made on the first request and reused after that. It is not entered as
    // the record's object, so FromHandlePermanent still answers null and SubclassWindow can still
    // attach a real one.
    if (!r->plain) {
        r->plain = std::make_unique<CWnd>();
        r->plain->m_hWnd = hwnd;
    }
    return r->plain.get();
}

bool CWnd::IsWindow(HWND hwnd) { return WindowLayer::Live(hwnd) != nullptr; }

// Builds a window in stages: record, widget, links, geometry, text, WM_CREATE, and showing last.
// Handle, widget and object are joined before WM_CREATE, so the handler can already use the window
// and create children in it.
bool CWnd::CreateEx(DWORD exStyle, const char* className, const std::string& text, DWORD style,
                    const RECT& rect, CWnd* parent, UINT id) {
    // An object holds one window at a time; a second creation is refused while the first window is
    // attached.
    if (m_hWnd != nullptr || !WinApp::EnsureStarted()) return false;
    const bool child = (style & WS_CHILD) != 0;
    HWND__* parentRecord = parent != nullptr ? WindowLayer::Live(parent->m_hWnd) : nullptr;
    if (child && parentRecord == nullptr) return false;

    // The record comes before the widget because both ways of making a widget are handed the
    // record.
    AllRecords().push_back(std::make_unique<HWND__>());
    HWND__* r = AllRecords().back().get();
    r->className = className != nullptr ? className : kCustomWindowClass;
    r->kind = KindOfClass(r->className);
    r->style = style;
    r->exStyle = exStyle;
    // A window without WS_CHILD gets id 0, whatever the caller passed.
    r->id = child ? static_cast<int>(id) : 0;
    r->text = text;
    if (child) {
        r->parent = parentRecord;
    } else {
        // A top-level window is owned by the given window and is not its child. It stays out of
        // the child list, and DestroyRecord finds it by this link.
        r->owner = parentRecord;
    }
    LiveRecords().insert(r);

    QWidget* parentWidget = parentRecord != nullptr ? parentRecord->widget.data() : nullptr;
    Qt::WindowFlags flags = Qt::Widget;
    // With an owner's widget the window becomes a toolkit dialog, which stays above that owner;
    // without one it is an independent window.
    if (!child) flags = parentWidget != nullptr ? Qt::Dialog : Qt::Window;
    QWidget* widget = nullptr;
    if (IsToolkitControl(r->kind)) {
        widget = CreateControlWidget(r, child ? parentWidget : nullptr);
        if (!child) widget->setWindowFlags(flags);
        widget->installEventFilter(&ControlEventFilter::Instance());
        // Inner widgets (the edit of a combo box) report their keys too.
        for (QWidget* inner : widget->findChildren<QWidget*>())
            inner->installEventFilter(&ControlEventFilter::Instance());
    } else if (child && parentRecord->kind == WindowKind::MdiClient) {
        // A document window: it lives in a captioned sub-window of the area.
        widget = new HostWidget(r, nullptr, Qt::Widget);
    } else {
        widget = new HostWidget(r, parentWidget, flags);
    }
    r->widget = widget;
    WidgetHandles()[widget] = r;
    m_hWnd = r;
    r->object = this;
    // Children are appended, so GetWindow and GetDlgItemHandle go through them in order of
    // creation unless Reparent changes it.
    if (parentRecord != nullptr && child) parentRecord->children.push_back(r);
    if (child && parentRecord->kind == WindowKind::MdiClient && !IsToolkitControl(r->kind))
        AddMdiChild(parentRecord, r);
    // Done before the geometry is set, so that the requested rectangle applies to the frame when
    // there is one.
    if (r->kind == WindowKind::Custom && (style & (WS_HSCROLL | WS_VSCROLL)) != 0)
        EnsureScrollFrame(r, false);

    CRect area(rect);
    // A combo box's height is that of its list when dropped; closed, it is
    // as high as its edit.
    if (r->kind == WindowKind::ComboBox && area.Height() > widget->sizeHint().height())
        area.bottom = area.top + widget->sizeHint().height();
    // An inverted rectangle gives a size of zero, not a negative one.
    OuterWidget(r)->setGeometry(area.left, area.top, std::max(0, area.Width()),
                                std::max(0, area.Height()));
    if (r->outer != nullptr) EnsureScrollFrame(r, false);
    // The client area is the window less its scroll bars.
    const QSize client = widget->size();
    // The store is made when the window is first painted or read.
    if (r->kind == WindowKind::Custom) r->storePending = true;
    // The whole client area starts out invalid, so the first paint covers all of it.
    r->invalid = QRegion(0, 0, client.width(), client.height());
    if (IsToolkitControl(r->kind)) {
        SetControlText(r, text);
    } else if (!child || r->outer != nullptr) {
        // Only top-level windows and those with an outer widget have a title to set. Another
        // self-drawn child keeps its text in the record alone.
        r->titleWaits = TitleWaits(r);
        if (!r->titleWaits) OuterWidget(r)->setWindowTitle(ShownTitle(text));
    }
    OuterWidget(r)->setEnabled((style & WS_DISABLED) == 0);

    // The structure lives on this stack frame and points into the record, so a WM_CREATE handler
    // must copy what it wants to keep.
    struct CreateStruct {
        const char* className;
        const std::string* text;
        DWORD style;
    } create{r->className.c_str(), &r->text, style};
    const LRESULT created =
        WindowLayer::Dispatch(r, WM_CREATE, 0, reinterpret_cast<LPARAM>(&create));
    // The handler may have destroyed the window, and PostNcDestroy may even have deleted this
    // object. The test therefore uses the record, which outlives both, and no member.
    if (WindowLayer::Live(r) == nullptr) return false;
    if (created == -1) {
        DestroyWindow();
        return false;
    }
    WatchTrackingLimits(r);
    // Asking for the size limits sends the window a message too, so it may be gone after that as
    // well.
    if (WindowLayer::Live(r) == nullptr) return false;
    if (OuterWidget(r)->isWindow()) HoldToolkitPaints(OuterWidget(r));
    // Shown last, so that the children made in WM_CREATE are in place when the window appears.
    if (style & WS_VISIBLE) OuterWidget(r)->show();
    return true;
}

bool CWnd::DestroyWindow() {
    HWND hwnd = m_hWnd;
    if (WindowLayer::Live(hwnd) == nullptr) return false;
    // The object may have deleted itself when this returns, so no member is used afterwards.
    DestroyRecord(hwnd);
    return true;
}

bool CWnd::SubclassWindow(HWND hwnd) {
    HWND__* r = WindowLayer::Live(hwnd);
    if (r == nullptr || m_hWnd != nullptr) return false;
    if (r->object != nullptr) return false;  // already taken by another object
    m_hWnd = hwnd;
    // The hook can already use m_hWnd, but the record has no attached object until the hook
    // returns. It may also destroy the window, hence the second check.
    PreSubclassWindow();
    if (WindowLayer::Live(hwnd) == nullptr) return false;
    r->object = this;
    return true;
}

// Looks among the direct children of the parent only, and fails when the item already has an
// object.
bool CWnd::SubclassDlgItem(UINT id, CWnd* parent) {
    if (parent == nullptr) return false;
    const HWND item = parent->GetDlgItemHandle(static_cast<int>(id));
    return item != nullptr && SubclassWindow(item);
}

// The window lives on without this object and its handle goes back to the caller. The record is
// changed only if this object is the attached one, so a plain object can't detach another.
HWND CWnd::UnsubclassWindow() {
    HWND hwnd = m_hWnd;
    if (HWND__* r = WindowLayer::Live(hwnd); r != nullptr && r->object == this) r->object = nullptr;
    m_hWnd = nullptr;
    return hwnd;
}

void CWnd::Detach() { m_hWnd = nullptr; }

// ---- Attributes ----

void CWnd::SetWindowText(const std::string& text) {
    // Goes out as a message, so a derived class can handle the change of text.
    SendMessage(WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
}

std::string CWnd::GetWindowText() const {
    const LRESULT length = SendMessage(WM_GETTEXTLENGTH);
    if (length <= 0) return {};
    // One extra byte holds the terminating null. For "Save" the length is 4, the buffer 5, and an
    // answer of 4 trims the string back to the text.
    std::string text(static_cast<std::size_t>(length) + 1, '\0');
    const LRESULT got = SendMessage(WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()));
    text.resize(static_cast<std::size_t>(std::max<LRESULT>(0, got)));
    return text;
}

int CWnd::GetWindowTextLength() const { return static_cast<int>(SendMessage(WM_GETTEXTLENGTH)); }

int CWnd::GetDlgCtrlID() const {
    HWND__* r = WindowLayer::Live(m_hWnd);
    return r != nullptr ? r->id : 0;
}

int CWnd::SetDlgCtrlID(int id) {
    HWND__* r = WindowLayer::Live(m_hWnd);
    if (r == nullptr) return 0;
    const int old = r->id;
    r->id = id;
    return old;
}

// The stored bits for visible and disabled are replaced by what the widget says now, because
// showing or enabling a window need not pass through SetStyle.
DWORD CWnd::GetStyle() const {
    HWND__* r = WindowLayer::Live(m_hWnd);
    if (r == nullptr) return 0;
    DWORD style = r->style & ~(WS_VISIBLE | WS_DISABLED);
    if (r->widget != nullptr) {
        // isHidden concerns the window's own state: a child that is shown inside a hidden parent
        // still reports WS_VISIBLE.
        if (!OuterWidget(r)->isHidden()) style |= WS_VISIBLE;
        if (!r->widget->isEnabled()) style |= WS_DISABLED;
        // A document window is maximised as its sub-window is now.
        if (HWND__* parent = WindowLayer::Live(r->parent);
            parent != nullptr && parent->kind == WindowKind::MdiClient) {
            style &= ~WS_MAXIMIZE;
            if (IsMdiChildMaximized(r)) style |= WS_MAXIMIZE;
        }
    }
    return style;
}

DWORD CWnd::GetExStyle() const {
    HWND__* r = WindowLayer::Live(m_hWnd);
    return r != nullptr ? r->exStyle : 0;
}

// Replaces the whole style, so a value without WS_VISIBLE hides the window. ModifyStyle avoids
// this by starting from GetStyle.
void CWnd::SetStyle(DWORD style) {
    HWND__* r = WindowLayer::Live(m_hWnd);
    if (r == nullptr) return;
    // Read before the style is overwritten; the scroll frame is touched only when one of these two
    // bits changes.
    const DWORD scrollBefore = r->style & (WS_HSCROLL | WS_VSCROLL);
    r->style = style;
    if (r->widget != nullptr) {
        OuterWidget(r)->setVisible((style & WS_VISIBLE) != 0);
        OuterWidget(r)->setEnabled((style & WS_DISABLED) == 0);
    }
    if (IsToolkitControl(r->kind)) ControlStyleChanged(m_hWnd);
    if (r->kind == WindowKind::Custom && (style & (WS_HSCROLL | WS_VSCROLL)) != scrollBefore)
        EnsureScrollFrame(m_hWnd);
}

bool CWnd::ModifyStyle(DWORD remove, DWORD add, UINT) {
    const DWORD old = GetStyle();
    // Bits are removed first, so a bit in both masks ends up set: 0x12 with remove 0x3 and add 0x1
    // gives 0x11. An unchanged result answers false and leaves the window alone.
    const DWORD style = (old & ~remove) | add;
    if (style == old) return false;
    SetStyle(style);
    return true;
}

std::string CWnd::GetClassName() const {
    HWND__* r = WindowLayer::Live(m_hWnd);
    return r != nullptr ? r->className : std::string();
}

// ---- Relations ----

CWnd* CWnd::GetParent() const {
    HWND__* r = WindowLayer::Live(m_hWnd);
    if (r == nullptr) return nullptr;
    // A top-level window has no parent, so its owner is answered. GetOwner tries the same two
    // links the other way round. FromHandle turns a dead link into null.
    return FromHandle(r->parent != nullptr ? r->parent : r->owner);
}

CWnd* CWnd::GetOwner() const {
    HWND__* r = WindowLayer::Live(m_hWnd);
    if (r == nullptr) return nullptr;
    return FromHandle(r->owner != nullptr ? r->owner : r->parent);
}

void CWnd::SetOwner(CWnd* owner) {
    if (HWND__* r = WindowLayer::Live(m_hWnd))
        r->owner = owner != nullptr ? owner->m_hWnd : nullptr;
}

HWND CWnd::GetDlgItemHandle(int id) const {
    HWND__* r = WindowLayer::Live(m_hWnd);
    if (r == nullptr) return nullptr;
    for (HWND child : r->children)
        if (WindowLayer::Live(child) && child->id == id) return child;
    return nullptr;
}

CWnd* CWnd::GetDlgItem(int id) const { return FromHandle(GetDlgItemHandle(id)); }

CWnd* CWnd::GetWindow(UINT relation) const {
    HWND__* r = WindowLayer::Live(m_hWnd);
    if (r == nullptr) return nullptr;
    if (relation == GW_CHILD)
        return r->children.empty() ? nullptr : FromHandle(r->children.front());
    if (relation == GW_OWNER) return FromHandle(r->owner);
    // The remaining relations are between siblings, so a top-level window, having no parent,
    // answers null to them.
    HWND__* parent = WindowLayer::Live(r->parent);
    if (parent == nullptr) return nullptr;
    const auto& list = parent->children;
    const auto it = std::find(list.begin(), list.end(), m_hWnd);
    if (it == list.end()) return nullptr;
    switch (relation) {
        case GW_HWNDFIRST:
            return FromHandle(list.front());
        case GW_HWNDLAST:
            return FromHandle(list.back());
        case GW_HWNDNEXT:
            return it + 1 != list.end() ? FromHandle(*(it + 1)) : nullptr;
        case GW_HWNDPREV:
            return it != list.begin() ? FromHandle(*(it - 1)) : nullptr;
        default:
            return nullptr;
    }
}

bool CWnd::IsChild(const CWnd* wnd) const {
    if (wnd == nullptr) return false;
    for (HWND__* r = WindowLayer::Live(wnd->m_hWnd); r != nullptr; r = WindowLayer::Live(r->parent))
        if (r->parent == m_hWnd) return true;
    return false;
}

// Follows parent links and not owners, so for a control in an owned dialog the answer is the
// dialog.
CWnd* CWnd::GetTopLevelParent() const {
    HWND__* r = WindowLayer::Live(m_hWnd);
    while (r != nullptr && WindowLayer::Live(r->parent) != nullptr) r = r->parent;
    return r != nullptr ? FromHandle(r) : nullptr;
}

CWnd* CWnd::SetParent(CWnd* newParent) {
    HWND__* r = WindowLayer::Live(m_hWnd);
    HWND__* p = newParent != nullptr ? WindowLayer::Live(newParent->m_hWnd) : nullptr;
    if (r == nullptr || p == nullptr || (r->style & WS_CHILD) == 0) return nullptr;
    // Refuses a new parent that is the window itself or lies below it. Such a move would close a
    // loop, and the walks up the parents would not end.
    for (HWND__* a = p; a != nullptr; a = WindowLayer::Live(a->parent))
        if (a == r) return nullptr;
    CWnd* before = GetParent();
    // When the parent stays the same, this index is one too large once the child has left the
    // list; Reparent limits it, and the child still lands last.
    WindowLayer::Reparent(m_hWnd, p, p->children.size());
    return before;
}

void CWnd::SendMessageToDescendants(UINT message, WPARAM wParam, LPARAM lParam, bool deep) const {
    HWND__* r = WindowLayer::Live(m_hWnd);
    if (r == nullptr) return;
    // A handler may create or destroy windows: walk a copy, skip the dead.
    const std::vector<HWND> children = r->children;
    for (HWND child : children) {
        if (WindowLayer::Live(child) == nullptr) continue;
        // The child may be destroyed by this message. FromHandle below then answers null, and the
        // descent into it is skipped.
        WindowLayer::Dispatch(child, message, wParam, lParam);
        if (deep)
            if (CWnd* wnd = FromHandle(child))
                wnd->SendMessageToDescendants(message, wParam, lParam, true);
    }
}

namespace {
// Kept as a bare handle; MainWindow checks it at each call, so it need not be cleared when the
// window goes.
HWND g_mainWindow = nullptr;
}  // namespace

void WinApp::SetMainWindow(HWND window) { g_mainWindow = window; }

HWND WinApp::MainWindow() {
    return WindowLayer::Live(g_mainWindow) != nullptr ? g_mainWindow : nullptr;
}

CWnd* GetSafeOwner() {
    if (qApp != nullptr)
        if (QWidget* active = QApplication::activeWindow())
            if (HWND__* r = WindowLayer::Live(WindowLayer::HandleOfWidget(active))) {
                while (WindowLayer::Live(r->parent) != nullptr) r = r->parent;
                // A hidden window would make a poor owner, so the main window is used when the
                // active one's topmost parent is not visible.
                if (r->widget != nullptr && OuterWidget(r)->isVisible()) return CWnd::FromHandle(r);
            }
    return CWnd::FromHandle(WinApp::MainWindow());
}

std::vector<HWND> TopLevelWindows() {
    std::vector<HWND> windows;
    for (const auto& record : AllRecords())
        if (WindowLayer::Live(record.get()) != nullptr && (record->style & WS_CHILD) == 0)
            windows.push_back(record.get());
    return windows;
}

void CWnd::SetFont(const void* font, bool redraw) {
    SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(font), redraw ? 1 : 0);
}

void CWnd::DragAcceptFiles(bool accept) {
    HWND__* r = WindowLayer::Live(m_hWnd);
    if (r == nullptr || r->widget == nullptr) return;
    r->acceptFiles = accept;
    r->widget->setAcceptDrops(accept);
}

void CWnd::SetWindowCursor(int cursorId) {
    HWND__* r = WindowLayer::Live(m_hWnd);
    if (r == nullptr || r->widget == nullptr) return;
    // The id is remembered as asked, even when it matches no cursor and the arrow is shown;
    // GetWindowCursor answers this id.
    r->cursor = cursorId;
    Qt::CursorShape shape = Qt::ArrowCursor;
    switch (cursorId) {
        case IDC_IBEAM:
            shape = Qt::IBeamCursor;
            break;
        case IDC_WAIT:
            shape = Qt::WaitCursor;
            break;
        case IDC_CROSS:
            shape = Qt::CrossCursor;
            break;
        case IDC_SIZEWE:
            shape = Qt::SplitHCursor;
            break;
        case IDC_SIZENS:
            shape = Qt::SplitVCursor;
            break;
        case IDC_SIZEALL:
            shape = Qt::SizeAllCursor;
            break;
        case IDC_SIZENWSE:
            shape = Qt::SizeFDiagCursor;
            break;
        case IDC_HAND:
            shape = Qt::PointingHandCursor;
            break;
        default:
            // The program's own drawings are searched only for ids without a case above, so they
            // can't replace a standard shape listed there.
            if (const ProgramCursor* own = FindProgramCursor(cursorId)) {
                r->widget->setCursor(ProgramCursorShape(*own));
                return;
            }
            break;
    }
    r->widget->setCursor(shape);
}

int CWnd::GetWindowCursor() const {
    HWND__* r = WindowLayer::Live(m_hWnd);
    return r != nullptr ? r->cursor : IDC_ARROW;
}

void CWnd::SetToolTip(const std::string& text) {
    HWND__* r = WindowLayer::Live(m_hWnd);
    if (r != nullptr && r->widget != nullptr) r->widget->setToolTip(QString::fromStdString(text));
}

void CWnd::EnableToolTips(bool enable) {
    if (HWND__* r = WindowLayer::Live(m_hWnd)) r->tipsOnDemand = enable;
}

std::string CWnd::GetToolTip() const {
    HWND__* r = WindowLayer::Live(m_hWnd);
    return r != nullptr && r->widget != nullptr ? r->widget->toolTip().toStdString()
                                                : std::string();
}
