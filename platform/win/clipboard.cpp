#include "platform/win/clipboard.h"

#include <QApplication>
#include <QClipboard>
#include <QDrag>
#include <QDropEvent>
#include <QEventLoop>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPixmap>
#include <QPointer>
#include <algorithm>
#include <cctype>
#include <unordered_map>

#include "platform/clipboard_format.h"
#include "platform/win/drag_scroll.h"
#include "platform/win/qt_bridge.h"
#include "platform/win/win_app.h"
#include "platform/win/window_record.h"

namespace {

// ---- Formats and their MIME types ----

std::string FormatName(UINT format) {
    switch (format) {
        case CF_TEXT:
            return "cf_text";
        case CF_METAFILEPICT:
            return "cf_metafilepict";
        case CF_DIB:
            return "cf_dib";
        case CF_ENHMETAFILE:
            return "cf_enhmetafile";
        default:
            break;
    }
    if (format < 0xC000 || format > 0xFFFF) return {};
    std::string name = GetClipboardFormatName(static_cast<std::uint16_t>(format));
    for (char& c : name) {
        const auto u = static_cast<unsigned char>(c);
        c = std::isalnum(u) || c == '.' || c == '+' || c == '-' ? static_cast<char>(std::tolower(u))
                                                                : '-';
    }
    return name;
}

// The type other programs read the format as; empty when there is none.
QString PublicMimeType(UINT format) {
    if (format == CF_TEXT) return QStringLiteral("text/plain");
    const std::string name = FormatName(format);
    if (name == "csv") return QStringLiteral("text/csv");
    if (name == "png") return QStringLiteral("image/png");
    if (name == "image-svg+xml") return QStringLiteral("image/svg+xml");
    return {};
}

// Whether the shared type is text, which other programs write without the
// terminating zero the program's own text blocks end with; pictures travel
// byte for byte.
bool PublicTypeIsText(UINT format) { return format == CF_TEXT || FormatName(format) == "csv"; }

QString PrivateMimeType(UINT format) { return QString::fromStdString(ClipboardMimeType(format)); }

// Other programs' text carries no terminating zero; the program's blocks do.
QByteArray WithoutTerminator(QByteArray bytes) {
    while (!bytes.isEmpty() && bytes.back() == '\0') bytes.chop(1);
    return bytes;
}

ClipboardBytes Terminated(const QByteArray& bytes) {
    ClipboardBytes out(bytes.begin(), bytes.end());
    out.push_back(0);
    return out;
}

// The shared type's bytes as the program's block of the format.
ClipboardBytes FromPublic(UINT format, const QByteArray& bytes) {
    if (PublicTypeIsText(format)) return Terminated(WithoutTerminator(bytes));
    return ClipboardBytes(bytes.begin(), bytes.end());
}

bool HasFormat(const QMimeData* data, UINT format) {
    if (data == nullptr) return false;
    const QString own = PrivateMimeType(format);
    if (own.isEmpty()) return false;
    if (data->hasFormat(own)) return true;
    if (format == CF_TEXT) return data->hasText();
    const QString shared = PublicMimeType(format);
    return !shared.isEmpty() && data->hasFormat(shared);
}

std::optional<ClipboardBytes> ReadFormat(const QMimeData* data, UINT format) {
    if (data == nullptr) return std::nullopt;
    const QString own = PrivateMimeType(format);
    if (own.isEmpty()) return std::nullopt;
    if (data->hasFormat(own)) {
        const QByteArray bytes = data->data(own);
        return ClipboardBytes(bytes.begin(), bytes.end());
    }
    if (format == CF_TEXT && data->hasText())
        return Terminated(WithoutTerminator(data->text().toUtf8()));
    const QString shared = PublicMimeType(format);
    if (!shared.isEmpty() && data->hasFormat(shared)) return FromPublic(format, data->data(shared));
    return std::nullopt;
}

// ---- Blocks ----

// A format's bytes, or the provider that renders them on first read.
struct BlockData {
    std::optional<ClipboardBytes> bytes;
    ClipboardProvider provider;

    const ClipboardBytes& Get() {
        if (!bytes) {
            ClipboardProvider render = std::move(provider);
            provider = nullptr;
            bytes = render ? render() : ClipboardBytes{};
        }
        return *bytes;
    }
};

struct Block {
    UINT format = 0;
    std::shared_ptr<BlockData> data;
};

void PutBlock(std::vector<Block>& blocks, UINT format, std::shared_ptr<BlockData> data) {
    for (Block& b : blocks) {
        if (b.format == format) {
            b.data = std::move(data);
            return;
        }
    }
    blocks.push_back(Block{format, std::move(data)});
}

// The blocks as toolkit data: every format under its own type, and the
// shared types for the formats other programs read.
class BlockMimeData : public QMimeData {
  public:
    explicit BlockMimeData(std::vector<Block> blocks) : m_blocks(std::move(blocks)) {}

    QStringList formats() const override {
        QStringList list;
        for (const Block& b : m_blocks) {
            list << PrivateMimeType(b.format);
            const QString shared = PublicMimeType(b.format);
            if (!shared.isEmpty()) list << shared;
        }
        return list;
    }
    bool hasFormat(const QString& type) const override { return formats().contains(type); }

  protected:
    QVariant retrieveData(const QString& type, QMetaType) const override {
        for (const Block& b : m_blocks) {
            if (type == PrivateMimeType(b.format)) {
                const ClipboardBytes& bytes = b.data->Get();
                return QByteArray(reinterpret_cast<const char*>(bytes.data()),
                                  static_cast<qsizetype>(bytes.size()));
            }
            if (type == PublicMimeType(b.format)) {
                const ClipboardBytes& bytes = b.data->Get();
                QByteArray shared(reinterpret_cast<const char*>(bytes.data()),
                                  static_cast<qsizetype>(bytes.size()));
                return PublicTypeIsText(b.format) ? WithoutTerminator(shared) : shared;
            }
        }
        return {};
    }

  private:
    std::vector<Block> m_blocks;
};

// ---- The clipboard ----

struct ClipboardState {
    bool open = false;
    HWND owner = nullptr;
    bool changed = false;  // emptied or given blocks since it was opened
    std::vector<Block> pending;
};

ClipboardState& State() {
    static ClipboardState state;
    return state;
}

QClipboard* SystemClipboard() {
    return WinApp::EnsureStarted() ? QGuiApplication::clipboard() : nullptr;
}

bool SetBlock(UINT format, std::shared_ptr<BlockData> data) {
    ClipboardState& s = State();
    if (!s.open || ClipboardMimeType(format).empty()) return false;
    PutBlock(s.pending, format, std::move(data));
    s.changed = true;
    return true;
}

// ---- Drag and drop ----

Qt::DropActions ActionsOf(DROPEFFECT effects) {
    Qt::DropActions actions;
    if (effects & DROPEFFECT_COPY) actions |= Qt::CopyAction;
    if (effects & DROPEFFECT_MOVE) actions |= Qt::MoveAction;
    if (effects & DROPEFFECT_LINK) actions |= Qt::LinkAction;
    return actions;
}

DROPEFFECT EffectsOf(Qt::DropActions actions) {
    DROPEFFECT effects = DROPEFFECT_NONE;
    if (actions & Qt::CopyAction) effects |= DROPEFFECT_COPY;
    if (actions & Qt::MoveAction) effects |= DROPEFFECT_MOVE;
    if (actions & Qt::LinkAction) effects |= DROPEFFECT_LINK;
    return effects;
}

// The one action of an effect (copy before move before link).
Qt::DropAction ActionOf(DROPEFFECT effect) {
    if (effect & DROPEFFECT_COPY) return Qt::CopyAction;
    if (effect & DROPEFFECT_MOVE) return Qt::MoveAction;
    if (effect & DROPEFFECT_LINK) return Qt::LinkAction;
    return Qt::IgnoreAction;
}

DWORD KeyStateOf(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers) {
    DWORD state = 0;
    if (buttons & Qt::LeftButton) state |= MK_LBUTTON;
    if (buttons & Qt::RightButton) state |= MK_RBUTTON;
    if (buttons & Qt::MiddleButton) state |= MK_MBUTTON;
    if (modifiers & Qt::ShiftModifier) state |= MK_SHIFT;
    if (modifiers & Qt::ControlModifier) state |= MK_CONTROL;
    if (modifiers & Qt::AltModifier) state |= MK_ALT;
    return state;
}

class DropFilter;

struct Registration {
    COleDropTarget* target = nullptr;
    QPointer<DropFilter> filter;
};

std::unordered_map<HWND, Registration>& Registrations() {
    static std::unordered_map<HWND, Registration> map;
    return map;
}

// Turns the toolkit's drag events of a window's widget (and the widgets
// inside it) into the calls of the window's target.
class DropFilter : public QObject {
  public:
    DropFilter(HWND hwnd, QWidget* widget) : QObject(widget), m_hwnd(hwnd) {}

    bool eventFilter(QObject* watched, QEvent* event) override {
        const QEvent::Type type = event->type();
        if (type != QEvent::DragEnter && type != QEvent::DragMove && type != QEvent::DragLeave &&
            type != QEvent::Drop)
            return false;
        HWND__* r = WindowLayer::Live(m_hwnd);
        COleDropTarget* target = GetDropTarget(m_hwnd);
        auto* widget = qobject_cast<QWidget*>(watched);
        if (r == nullptr || r->widget == nullptr || target == nullptr || widget == nullptr)
            return false;
        CWnd* wnd = CWnd::FromHandle(m_hwnd);
        if (type == QEvent::DragLeave) {
            if (m_inside) target->OnDragLeave(wnd);
            m_inside = false;
            m_effect = DROPEFFECT_NONE;
            return true;
        }
        auto* drop = static_cast<QDropEvent*>(event);
        const QPoint local = widget->mapTo(r->widget, drop->position().toPoint());
        const CPoint point(local.x(), local.y());
        COleDataObject data;
        data.AttachMimeData(drop->mimeData());
        const DWORD keys = KeyStateOf(drop->buttons(), drop->modifiers());
        const DROPEFFECT allowed = EffectsOf(drop->possibleActions());
        if (type == QEvent::Drop) {
            const DROPEFFECT effect = m_effect;
            m_inside = false;
            m_effect = DROPEFFECT_NONE;
            if (effect == DROPEFFECT_NONE) {
                target->OnDragLeave(wnd);
                drop->ignore();
                return true;
            }
            const DROPEFFECT chosen = target->OnDropEx(wnd, &data, effect, allowed, point);
            if (chosen != COleDropTarget::kDropNotHandled) {
                const DROPEFFECT done = chosen & allowed & ~DROPEFFECT_SCROLL;
                if (done != DROPEFFECT_NONE) {
                    drop->setDropAction(ActionOf(done));
                    drop->accept();
                } else {
                    drop->ignore();
                }
            } else if (target->OnDrop(wnd, &data, effect, point)) {
                drop->setDropAction(ActionOf(effect));
                drop->accept();
            } else {
                drop->ignore();
            }
            return true;
        }
        const bool entering = type == QEvent::DragEnter || !m_inside;
        m_inside = true;
        DROPEFFECT answer = DROPEFFECT_NONE;
        if (entering) {
            answer = target->OnDragEnter(wnd, &data, keys, point);
        } else {
            answer = DragScrollAnswer(m_hwnd, wnd, keys, point);
            if ((answer & DROPEFFECT_SCROLL) == 0) answer = target->OnDragOver(wnd, &data, keys, point);
        }
        m_effect = answer & allowed & ~DROPEFFECT_SCROLL;
        auto* move = static_cast<QDragMoveEvent*>(event);
        if (m_effect != DROPEFFECT_NONE) {
            move->setDropAction(ActionOf(m_effect));
            move->accept();
        } else if (type == QEvent::DragEnter) {
            // Entering is taken whatever the answer, so that the moves that
            // follow are asked too.
            move->setDropAction(Qt::IgnoreAction);
            move->accept();
        } else {
            move->ignore();
        }
        return true;
    }

  private:
    HWND m_hwnd;
    bool m_inside = false;
    DROPEFFECT m_effect = DROPEFFECT_NONE;
};

// The window whose target takes drops at `widget`: the window there, or its
// nearest ancestor with a target.
HWND DropWindowAt(QWidget* widget) {
    for (HWND h = WindowLayer::HandleOfWidget(widget); WindowLayer::Live(h) != nullptr;
         h = WindowLayer::Live(h)->parent) {
        if (GetDropTarget(h) != nullptr) return h;
    }
    return nullptr;
}

// A drag inside the program, for a platform without a system drag: the
// mouse events that reach the program's widgets move the drag; toolkit drag
// events go to the window under the cursor, as a system drag sends them.
class InProcessDrag : public QObject {
  public:
    InProcessDrag(const QMimeData* data, DROPEFFECT allowed) : m_data(data), m_allowed(allowed) {}

    DROPEFFECT Run() {
        qApp->installEventFilter(this);
        m_loop.exec();
        qApp->removeEventFilter(this);
        return m_result;
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
            case QEvent::MouseMove:
            case QEvent::MouseButtonRelease: {
                auto* widget = qobject_cast<QWidget*>(watched);
                if (widget == nullptr) return false;
                auto* mouse = static_cast<QMouseEvent*>(event);
                const QPoint global = mouse->globalPosition().toPoint();
                Over(DropWindowAt(widget), global, mouse->buttons(), mouse->modifiers());
                if (event->type() == QEvent::MouseButtonRelease || mouse->buttons() == Qt::NoButton)
                    Drop(global, mouse->modifiers());
                return true;
            }
            case QEvent::MouseButtonPress:
            case QEvent::MouseButtonDblClick:
                return true;
            case QEvent::KeyPress:
                if (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
                    Leave();
                    Finish(DROPEFFECT_NONE);
                    return true;
                }
                return false;
            default:
                return false;
        }
    }

  private:
    QWidget* WidgetOf(HWND hwnd) const {
        HWND__* r = WindowLayer::Live(hwnd);
        return r != nullptr ? r->widget.data() : nullptr;
    }

    void Leave() {
        if (QWidget* w = WidgetOf(m_current)) {
            QDragLeaveEvent leave;
            QApplication::sendEvent(w, &leave);
        }
        m_current = nullptr;
        m_accepted = false;
    }

    void Over(HWND target, QPoint global, Qt::MouseButtons buttons,
              Qt::KeyboardModifiers modifiers) {
        if (target != m_current) {
            Leave();
            m_current = target;
            if (QWidget* w = WidgetOf(target)) {
                QDragEnterEvent enter(w->mapFromGlobal(global), ActionsOf(m_allowed), m_data,
                                      buttons, modifiers);
                QApplication::sendEvent(w, &enter);
            }
        }
        QWidget* w = WidgetOf(m_current);
        if (w == nullptr) {
            m_current = nullptr;
            m_accepted = false;
            return;
        }
        QDragMoveEvent move(w->mapFromGlobal(global), ActionsOf(m_allowed), m_data, buttons,
                            modifiers);
        move.ignore();
        QApplication::sendEvent(w, &move);
        m_accepted = move.isAccepted() && move.dropAction() != Qt::IgnoreAction;
    }

    void Drop(QPoint global, Qt::KeyboardModifiers modifiers) {
        QWidget* w = WidgetOf(m_current);
        if (w == nullptr || !m_accepted) {
            Leave();
            Finish(DROPEFFECT_NONE);
            return;
        }
        QDropEvent drop(QPointF(w->mapFromGlobal(global)), ActionsOf(m_allowed), m_data,
                        Qt::NoButton, modifiers);
        drop.ignore();
        QApplication::sendEvent(w, &drop);
        m_current = nullptr;
        Finish(drop.isAccepted() ? EffectsOf(drop.dropAction()) & m_allowed : DROPEFFECT_NONE);
    }

    void Finish(DROPEFFECT result) {
        m_result = result;
        m_loop.quit();
    }

    const QMimeData* m_data;
    DROPEFFECT m_allowed;
    DROPEFFECT m_result = DROPEFFECT_NONE;
    HWND m_current = nullptr;
    bool m_accepted = false;
    QEventLoop m_loop;
};

}  // namespace

// ---------------------------------------------------------------------------
// The clipboard.

std::string ClipboardMimeType(UINT format) {
    const std::string name = FormatName(format);
    return name.empty() ? std::string() : "application/x-calvora-" + name;
}

bool OpenClipboard(HWND owner) {
    ClipboardState& s = State();
    if (s.open || SystemClipboard() == nullptr) return false;
    s.open = true;
    s.owner = owner;
    s.changed = false;
    s.pending.clear();
    return true;
}

namespace {
int g_clipboardChanges = 0;
}  // namespace

int ClipboardChangeCount() { return g_clipboardChanges; }

bool CloseClipboard() {
    ClipboardState& s = State();
    if (!s.open) return false;
    if (s.changed) {
        ++g_clipboardChanges;
        if (QClipboard* clipboard = SystemClipboard()) {
            if (s.pending.empty()) {
                clipboard->clear();
            } else {
                clipboard->setMimeData(new BlockMimeData(s.pending));
            }
        }
    }
    s = ClipboardState{};
    return true;
}

bool EmptyClipboard() {
    ClipboardState& s = State();
    if (!s.open) return false;
    s.pending.clear();
    s.changed = true;
    if (QClipboard* clipboard = SystemClipboard()) clipboard->clear();
    return true;
}

bool SetClipboardData(UINT format, ClipboardBytes data) {
    auto block = std::make_shared<BlockData>();
    block->bytes = std::move(data);
    return SetBlock(format, std::move(block));
}

bool SetClipboardData(UINT format, ClipboardProvider provider) {
    auto block = std::make_shared<BlockData>();
    block->provider = std::move(provider);
    return SetBlock(format, std::move(block));
}

std::optional<ClipboardBytes> GetClipboardData(UINT format) {
    ClipboardState& s = State();
    if (!s.open) return std::nullopt;
    if (s.changed) {
        // What the opener set is what the clipboard will hold.
        for (const Block& b : s.pending)
            if (b.format == format) return b.data->Get();
        return std::nullopt;
    }
    QClipboard* clipboard = SystemClipboard();
    return clipboard != nullptr ? ReadFormat(clipboard->mimeData(), format) : std::nullopt;
}

bool IsClipboardFormatAvailable(UINT format) {
    ClipboardState& s = State();
    if (s.open && s.changed) {
        return std::any_of(s.pending.begin(), s.pending.end(),
                           [format](const Block& b) { return b.format == format; });
    }
    QClipboard* clipboard = SystemClipboard();
    return clipboard != nullptr && HasFormat(clipboard->mimeData(), format);
}

HWND GetOpenClipboardWindow() { return State().open ? State().owner : nullptr; }

UINT ClipboardFormatPng() {
    static const UINT format = RegisterClipboardFormat("PNG");
    return format;
}

UINT ClipboardFormatSvg() {
    static const UINT format = RegisterClipboardFormat("image/svg+xml");
    return format;
}

std::vector<std::string> ClipboardOfferedTypes() {
    std::vector<std::string> types;
    QClipboard* clipboard = SystemClipboard();
    const QMimeData* data = clipboard != nullptr ? clipboard->mimeData() : nullptr;
    if (data == nullptr) return types;
    for (const QString& type : data->formats()) types.push_back(type.toStdString());
    return types;
}

std::optional<ClipboardBytes> GetClipboardType(const std::string& mimeType) {
    QClipboard* clipboard = SystemClipboard();
    const QMimeData* data = clipboard != nullptr ? clipboard->mimeData() : nullptr;
    const QString type = QString::fromStdString(mimeType);
    if (data == nullptr || !data->hasFormat(type)) return std::nullopt;
    const QByteArray bytes = data->data(type);
    return ClipboardBytes(bytes.begin(), bytes.end());
}

// ---------------------------------------------------------------------------
// COleDataSource.

struct COleDataSource::Impl {
    std::vector<Block> blocks;
    QImage image;
    QPoint hotSpot;
};

COleDataSource::COleDataSource() : m_impl(std::make_unique<Impl>()) {}
COleDataSource::~COleDataSource() = default;

void COleDataSource::CacheGlobalData(UINT format, ClipboardBytes data) {
    auto block = std::make_shared<BlockData>();
    block->bytes = std::move(data);
    PutBlock(m_impl->blocks, format, std::move(block));
}

void COleDataSource::DelayRenderData(UINT format, ClipboardProvider provider) {
    auto block = std::make_shared<BlockData>();
    block->provider = std::move(provider);
    PutBlock(m_impl->blocks, format, std::move(block));
}

void COleDataSource::Empty() { m_impl->blocks.clear(); }

bool COleDataSource::IsEmpty() const { return m_impl->blocks.empty(); }

std::vector<UINT> COleDataSource::GetFormats() const {
    std::vector<UINT> formats;
    for (const Block& b : m_impl->blocks) formats.push_back(b.format);
    return formats;
}

bool COleDataSource::SetClipboard() {
    for (const Block& b : m_impl->blocks)
        if (ClipboardMimeType(b.format).empty()) return false;
    if (!OpenClipboard(nullptr)) return false;
    EmptyClipboard();
    for (const Block& b : m_impl->blocks) SetBlock(b.format, b.data);
    return CloseClipboard();
}

void COleDataSource::SetDragImage(const CSurface& image, CPoint hotSpot) {
    m_impl->image = SurfaceImage(image).copy();
    // Shown at its logical size on the screen's pixels.
    m_impl->image.setDevicePixelRatio(image.DevicePixelRatio());
    m_impl->hotSpot = QPoint(hotSpot.x, hotSpot.y);
}

QMimeData* COleDataSource::CreateMimeData() const {
    std::vector<Block> known;
    for (const Block& b : m_impl->blocks)
        if (!ClipboardMimeType(b.format).empty()) known.push_back(b);
    return new BlockMimeData(std::move(known));
}

DROPEFFECT COleDataSource::DoDragDrop(DROPEFFECT allowed) {
    if (!WinApp::EnsureStarted() || (allowed & ~DROPEFFECT_SCROLL) == DROPEFFECT_NONE)
        return DROPEFFECT_NONE;
    if (WinApp::IsHeadless()) {
        std::unique_ptr<QMimeData> data(CreateMimeData());
        InProcessDrag drag(data.get(), allowed & ~DROPEFFECT_SCROLL);
        return drag.Run();
    }
    QObject* source = QApplication::focusWidget();
    auto* drag = new QDrag(source != nullptr ? source : static_cast<QObject*>(qApp));
    drag->setMimeData(CreateMimeData());
    if (!m_impl->image.isNull()) {
        drag->setPixmap(QPixmap::fromImage(m_impl->image));
        drag->setHotSpot(m_impl->hotSpot);
    }
    const Qt::DropAction done =
        drag->exec(ActionsOf(allowed), ActionOf(allowed & ~DROPEFFECT_SCROLL));
    drag->deleteLater();
    return EffectsOf(done) & allowed;
}

// ---------------------------------------------------------------------------
// COleDataObject.

COleDataObject::COleDataObject() = default;
COleDataObject::~COleDataObject() = default;

void COleDataObject::AttachClipboard() {
    m_clipboard = true;
    m_data = nullptr;
}

void COleDataObject::AttachMimeData(const QMimeData* data) {
    m_clipboard = false;
    m_data = data;
}

bool COleDataObject::IsDataAvailable(UINT format) const {
    if (m_clipboard) return IsClipboardFormatAvailable(format);
    return HasFormat(m_data, format);
}

std::optional<ClipboardBytes> COleDataObject::GetGlobalData(UINT format) const {
    if (!m_clipboard) return ReadFormat(m_data, format);
    QClipboard* clipboard = SystemClipboard();
    return clipboard != nullptr ? ReadFormat(clipboard->mimeData(), format) : std::nullopt;
}

// ---------------------------------------------------------------------------
// COleDropTarget.

COleDropTarget::COleDropTarget() = default;

COleDropTarget::~COleDropTarget() { Revoke(); }

bool COleDropTarget::Register(CWnd* wnd) {
    HWND__* r = wnd != nullptr ? WindowLayer::Live(wnd->m_hWnd) : nullptr;
    if (r == nullptr || r->widget == nullptr) return false;
    Revoke();
    auto& map = Registrations();
    if (auto it = map.find(r); it != map.end()) {
        // Another target gives the window up.
        if (it->second.target != nullptr) it->second.target->m_hwnd = nullptr;
        delete it->second.filter.data();
        map.erase(it);
    }
    QWidget* widget = r->widget;
    auto* filter = new DropFilter(r, widget);
    widget->installEventFilter(filter);
    for (QWidget* inner : widget->findChildren<QWidget*>()) inner->installEventFilter(filter);
    widget->setAcceptDrops(true);
    map[r] = Registration{this, filter};
    m_hwnd = r;
    return true;
}

void COleDropTarget::Revoke() {
    if (m_hwnd == nullptr) return;
    auto& map = Registrations();
    if (auto it = map.find(m_hwnd); it != map.end() && it->second.target == this) {
        delete it->second.filter.data();
        if (HWND__* r = WindowLayer::Live(m_hwnd); r != nullptr && r->widget != nullptr)
            r->widget->setAcceptDrops(r->acceptFiles);
        map.erase(it);
    }
    m_hwnd = nullptr;
}

HWND COleDropTarget::GetRegisteredWindow() const {
    return GetDropTarget(m_hwnd) == this ? m_hwnd : nullptr;
}

DROPEFFECT COleDropTarget::OnDragEnter(CWnd*, COleDataObject*, DWORD, CPoint) {
    return DROPEFFECT_NONE;
}

DROPEFFECT COleDropTarget::OnDragOver(CWnd*, COleDataObject*, DWORD, CPoint) {
    return DROPEFFECT_NONE;
}

void COleDropTarget::OnDragLeave(CWnd*) {}


bool COleDropTarget::OnDrop(CWnd*, COleDataObject*, DROPEFFECT, CPoint) { return false; }

DROPEFFECT COleDropTarget::OnDropEx(CWnd*, COleDataObject*, DROPEFFECT, DROPEFFECT, CPoint) {
    return kDropNotHandled;
}

COleDropTarget* GetDropTarget(HWND hwnd) {
    if (WindowLayer::Live(hwnd) == nullptr) return nullptr;
    auto& map = Registrations();
    const auto it = map.find(hwnd);
    return it != map.end() ? it->second.target : nullptr;
}
