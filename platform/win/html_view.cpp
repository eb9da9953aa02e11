/*
 * Shows local HTML pages in a text browser placed inside the view's window, and keeps a back and
 * forward history. Requests arrive as window messages; those that navigate, and clicks on links,
 * go through Impl::Go, which asks the parent, loads the page, updates the history and reports the
 * result. The browser and the history live in Impl, which exists from WM_CREATE to WM_DESTROY, so
 * each handler that uses it checks for it first. Text results are copied into the caller's buffer.
 */
#include "platform/win/html_view.h"

#include <QAbstractTextDocumentLayout>
#include <QFile>
#include <QFileInfo>
#include <QPageSize>
#include <QPdfWriter>
#include <QPointer>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextDocument>
#include <QTimer>
#include <QUrl>
#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/win/window_record.h"

namespace {

// Copies a text into a caller's buffer of `capacity` bytes (at most
// capacity - 1 bytes and a NUL) and answers the text's full length.
LRESULT CopyOut(const std::string& text, WPARAM capacity, LPARAM buffer) {
    // The returned length does not depend on what fitted: "hello" with a capacity of 4 copies
    // "hel" and a NUL and answers 5. A null buffer thus asks for the length alone.
    char* out = reinterpret_cast<char*>(buffer);
    if (out != nullptr && capacity > 0) {
        const std::size_t n = std::min<std::size_t>(text.size(), capacity - 1);
        std::memcpy(out, text.data(), n);
        out[n] = '\0';
    }
    return static_cast<LRESULT>(text.size());
}

// A local address as a file URL (absolute paths become file URLs); an
// invalid URL for anything else.
QUrl ToUrl(const QString& address, const QUrl& current) {
    // The fragment is split off by hand because fromLocalFile would take '#' as part of the file
    // name. "/help/a.htm#top" becomes the file "/help/a.htm" with the fragment "top".
    if (address.startsWith('/')) {
        const qsizetype hash = address.indexOf('#');
        QUrl url = QUrl::fromLocalFile(hash < 0 ? address : address.left(hash));
        if (hash >= 0) url.setFragment(address.mid(hash + 1));
        return url;
    }
    QUrl url(address, QUrl::TolerantMode);
    if (url.isRelative() && current.isValid()) url = current.resolved(url);
    return url;
}

}  // namespace

namespace {

// A page opened at an anchor is laid out again whenever the pane's width
// changes (the pane is created small and then docked): the anchor is sought
// again after every resize until the user scrolls on their own.
class AnchoredBrowser : public QTextBrowser {
  public:
    explicit AnchoredBrowser(QWidget* parent) : QTextBrowser(parent) {
        // actionTriggered reports the user's actions on the scroll bar, not changes of value made
        // by code, so scrolling to the anchor does not itself clear it.
        QObject::connect(verticalScrollBar(), &QScrollBar::actionTriggered, this,
                         [this](int) { m_anchor.clear(); });
    }
    void KeepAnchor(const QString& anchor) {
        m_anchor = anchor;
        // An empty anchor drops the one of the page before. Otherwise the jump waits for the event
        // loop, and the anchor is tested again then because the user may have scrolled meanwhile.
        // The timer is bound to this object, so it does nothing once the browser is gone.
        if (m_anchor.isEmpty()) return;
        // Once the page has been laid out at the pane's final width.
        QTimer::singleShot(0, this, [this] {
            if (!m_anchor.isEmpty()) scrollToAnchor(m_anchor);
        });
    }

  protected:
    void resizeEvent(QResizeEvent* event) override {
        // The base class has to lay the page out at the new width first; the anchor's position is
        // wrong until then.
        QTextBrowser::resizeEvent(event);
        if (!m_anchor.isEmpty()) scrollToAnchor(m_anchor);
    }
    void wheelEvent(QWheelEvent* event) override {
        m_anchor.clear();
        QTextBrowser::wheelEvent(event);
    }
    void keyPressEvent(QKeyEvent* event) override {
        // Any key press that gets here ends the hold on the anchor, even one that does not scroll.
        m_anchor.clear();
        QTextBrowser::keyPressEvent(event);
    }

  private:
    QString m_anchor;
};

}  // namespace

// While the history is not empty, `position` is a valid index into it. `browser` is a guarded
// pointer because the window's widget owns the browser and may delete it first. `lastBack` and
// `lastForward` hold what the parent was last told, so that it hears of changes only.
struct CHtmlView::Impl {
    QPointer<AnchoredBrowser> browser;
    std::vector<QUrl> history;
    std::size_t position = 0;  // index of the page shown in `history`
    QUrl shown;                // the address shown ("about:blank" for a message)
    bool lastBack = false;
    bool lastForward = false;

    bool CanBack() const { return !history.empty() && position > 0; }
    bool CanForward() const { return !history.empty() && position + 1 < history.size(); }
    static bool Go(CHtmlView& view, const QUrl& url, int move);
};

CHtmlView::CHtmlView() = default;
CHtmlView::~CHtmlView() {
    // The window is destroyed while the object is still a CHtmlView, so that WM_DESTROY can reach
    // this class's WindowProc. In the base destructor the override would no longer be called.
    DestroyWindow();
    m_impl.reset();
}

std::string CHtmlView::ReadText(UINT message) const {
    // Asks twice: first for the length without a buffer, then for the text. "about:blank" has 11
    // bytes, so the buffer holds 12 to leave room for the NUL, which the last resize cuts off.
    const LRESULT length = SendMessage(message, 0, 0);
    if (length <= 0) return {};
    std::string text(static_cast<std::size_t>(length) + 1, '\0');
    SendMessage(message, text.size(), reinterpret_cast<LPARAM>(text.data()));
    text.resize(static_cast<std::size_t>(length));
    return text;
}

namespace {

// Sends a notification of the view to its parent; answers the parent's
// answer.
LRESULT Notify(HWND view, UINT code, const std::string& address, bool back = false,
               bool forward = false) {
    NMHTMLVIEW nm{};
    nm.hdr.code = code;
    // The pointer is into the caller's string, so the parent may use it only during the
    // notification and must copy an address it wants to keep.
    nm.address = address.c_str();
    nm.canGoBack = back ? 1 : 0;
    nm.canGoForward = forward ? 1 : 0;
    return WindowLayer::NotifyParent(view, &nm.hdr);
}

// Loads a local page into the browser: true when it was shown.
bool LoadPage(QTextBrowser* browser, const QUrl& url) {
    // The blank page needs no file: it empties the browser and counts as shown.
    if (url.toString() == "about:blank") {
        browser->document()->setBaseUrl(QUrl());
        browser->setHtml(QString());
        return true;
    }
    if (!url.isLocalFile()) return false;
    const QString path = url.toLocalFile();
    const QFileInfo info(path);
    if (!info.isFile() || info.size() > static_cast<qint64>(CHtmlView::kMaxPageBytes)) return false;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return false;
    // Reads one byte past the limit, so a file that has grown since its size was checked is still
    // refused and not shown cut off.
    const QByteArray bytes = file.read(static_cast<qint64>(CHtmlView::kMaxPageBytes) + 1);
    if (bytes.size() > static_cast<qint64>(CHtmlView::kMaxPageBytes)) return false;
    QUrl base = url;
    // The base address is the page without its fragment; relative images and other resources are
    // looked up from it.
    base.setFragment(QString());
    browser->document()->setBaseUrl(base);
    browser->setHtml(QString::fromUtf8(bytes));
    if (url.hasFragment())
        browser->scrollToAnchor(url.fragment());
    else
        browser->moveCursor(QTextCursor::Start);
    return true;
}

}  // namespace

// Shows `url` after the parent agreed; `move` decides what the history does
// once it is shown: -1 back, +1 forward, 0 a new page, 2 reload. The parent
// may destroy the view while it is told: the state is looked up afresh after
// every notification.
bool CHtmlView::Impl::Go(CHtmlView& view, const QUrl& url, int move) {
    Impl* d = view.m_impl.get();
    if (d == nullptr || d->browser == nullptr) return false;
    const std::string address = url.toString().toStdString();
    const HWND self = view.m_hWnd;
    // Any answer but 0 is the parent's veto: nothing is loaded and no error is reported.
    if (Notify(self, HVN_BEFORENAVIGATE, address) != 0) return false;
    d = view.m_impl.get();
    if (!IsWindow(self) || d == nullptr || d->browser == nullptr) return false;
    // A page that fails to load leaves the history and the address shown as they were.
    if (!LoadPage(d->browser, url)) {
        Notify(self, HVN_NAVIGATEERROR, address);
        return false;
    }
    d->shown = url;
    // Called for a page without a fragment too, since the empty string releases the previous
    // page's anchor.
    d->browser->KeepAnchor(url.fragment());
    if (move == -1) {
        // The position moves only after the page has loaded, so a failed step back can be tried
        // again from the same place.
        --d->position;
    } else if (move == 1) {
        ++d->position;
    } else if (move == 0) {
        // A new page drops the pages ahead of the current one. With A, B, C in the history and A
        // shown, going to D leaves A, D and position 1. A reload takes none of these branches.
        if (!d->history.empty()) d->history.resize(d->position + 1);
        d->history.push_back(url);
        d->position = d->history.size() - 1;
    }
    Notify(self, HVN_NAVIGATECOMPLETE, address);
    d = view.m_impl.get();
    // The page was shown, so the answer stays true even if the parent closed the view on hearing
    // of it.
    if (!IsWindow(self) || d == nullptr) return true;
    const bool back = d->CanBack();
    const bool forward = d->CanForward();
    // The first page changes neither flag and sends nothing; the second makes going back possible
    // and is reported.
    if (back != d->lastBack || forward != d->lastForward) {
        d->lastBack = back;
        d->lastForward = forward;
        Notify(self, HVN_COMMANDSTATECHANGE, address, back, forward);
    }
    return true;
}

LRESULT CHtmlView::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    HWND__* r = WindowLayer::Live(m_hWnd);
    Impl* d = m_impl.get();

    switch (message) {
        case WM_CREATE: {
            const LRESULT result = CWnd::WindowProc(message, wParam, lParam);
            // A creation refused by the base class, or a window without a widget, gets no browser.
            // The view then has no Impl, and later requests answer 0 or an empty text.
            if (result == -1 || r == nullptr || r->widget == nullptr) return result;
            m_impl = std::make_unique<Impl>();
            d = m_impl.get();
            auto* browser = new AnchoredBrowser(r->widget);
            // With its own link handling off, the browser only reports a click. The click can then
            // go through Impl::Go, where the parent is asked and the history kept.
            browser->setOpenLinks(false);
            browser->setOpenExternalLinks(false);
            browser->setFrameShape(QFrame::NoFrame);
            browser->setGeometry(0, 0, r->widget->width(), r->widget->height());
            browser->show();
            d->browser = browser;
            // The browser is also the context of the connection, which therefore ends with it.
            QObject::connect(browser, &QTextBrowser::anchorClicked, browser,
                             [this](const QUrl& link) {
                                 Impl* impl = m_impl.get();
                                 if (impl == nullptr) return;
                                 // A link resolves against the page it is on;
                                 // one with a scheme of its own stays as it is.
                                 const QUrl url = ToUrl(link.toString(), impl->shown);
                                 Impl::Go(*this, url, 0);
                             });
            return result;
        }
        case WM_SIZE:
            if (d != nullptr && d->browser != nullptr)
                d->browser->setGeometry(0, 0, LOWORD(lParam), HIWORD(lParam));
            return CWnd::WindowProc(message, wParam, lParam);
        case WM_DESTROY:
            // The browser goes with the window's widget (it may be inside one
            // of its own signals now, when a link's owner closes the view).
            m_impl.reset();
            return CWnd::WindowProc(message, wParam, lParam);
        case HVM_NAVIGATE: {
            const char* text = reinterpret_cast<const char*>(lParam);
            if (d == nullptr || text == nullptr) return 0;
            return Impl::Go(*this, ToUrl(QString::fromUtf8(text), d->shown), 0) ? 1 : 0;
        }
        case HVM_GOBACK:
            // The check keeps `position - 1` from wrapping round, as the index is unsigned.
            if (d == nullptr || !d->CanBack()) return 0;
            return Impl::Go(*this, d->history[d->position - 1], -1) ? 1 : 0;
        case HVM_GOFORWARD:
            if (d == nullptr || !d->CanForward()) return 0;
            return Impl::Go(*this, d->history[d->position + 1], 1) ? 1 : 0;
        case HVM_CANGOBACK:
            return d != nullptr && d->CanBack() ? 1 : 0;
        case HVM_CANGOFORWARD:
            return d != nullptr && d->CanForward() ? 1 : 0;
        case HVM_RELOAD:
            // `shown` is invalid until something has been shown, so there is nothing to reload
            // before that.
            if (d == nullptr || !d->shown.isValid()) return 0;
            return Impl::Go(*this, d->shown, 2) ? 1 : 0;
        case HVM_GETADDRESS:
            return CopyOut(d != nullptr ? d->shown.toString().toStdString() : std::string(), wParam,
                           lParam);
        case HVM_GETPLAINTEXT:
            return CopyOut(d != nullptr && d->browser != nullptr
                               ? d->browser->toPlainText().toStdString()
                               : std::string(),
                           wParam, lParam);
        case HVM_SETHTML: {
            const char* text = reinterpret_cast<const char*>(lParam);
            if (d == nullptr || d->browser == nullptr || text == nullptr) return 0;
            // Text set directly replaces the page without asking or telling the parent, and the
            // history and its position stay as they are. With no base address, relative links in
            // it have no folder to start from.
            d->browser->document()->setBaseUrl(QUrl());
            d->browser->setHtml(QString::fromUtf8(text));
            d->shown = QUrl("about:blank");
            return 1;
        }
        // Counting and fetching share one walk, so an index below the count finds its link. The
        // unit is a text fragment, a run of one character format: a link with one bold word in it
        // can count more than once. An index past the end answers 0.
        case HVM_GETLINKCOUNT:
        case HVM_GETLINK: {
            if (d == nullptr || d->browser == nullptr) return 0;
            QTextBrowser* browser = d->browser;
            int index = 0;
            for (QTextBlock block = browser->document()->begin(); block.isValid();
                 block = block.next()) {
                for (auto it = block.begin(); !it.atEnd(); ++it) {
                    const QTextFragment fragment = it.fragment();
                    if (!fragment.isValid() || !fragment.charFormat().isAnchor()) continue;
                    const QString href = fragment.charFormat().anchorHref();
                    // An anchor without an address is a jump target, not a link, and takes no
                    // index.
                    if (href.isEmpty()) continue;
                    if (message == HVM_GETLINK && index == static_cast<int>(wParam)) {
                        auto* link = reinterpret_cast<HVLINK*>(lParam);
                        if (link == nullptr) return 0;
                        const std::string h = href.toStdString();
                        // An address too long for the structure is cut to leave room for the NUL.
                        const std::size_t n = std::min(h.size(), sizeof(link->href) - 1);
                        std::memcpy(link->href, h.data(), n);
                        link->href[n] = '\0';
                        QTextCursor cursor(browser->document());
                        // One position further is the caret after the link's first character. The
                        // rectangle covers just that character, because a whole link may run over
                        // several lines.
                        cursor.setPosition(fragment.position() + 1);
                        const QRect caret = browser->cursorRect(cursor);
                        const QPoint topLeft =
                            browser->viewport()->mapTo(r->widget, caret.topLeft());
                        // The first character: from the caret before it to
                        // the caret after it.
                        cursor.setPosition(fragment.position());
                        const QRect before = browser->cursorRect(cursor);
                        const QPoint left = browser->viewport()->mapTo(r->widget, before.topLeft());
                        // The width is at least one pixel. Carets at 40 and 48 give 40 to 48; if
                        // the second caret is reported at the start of the next line, at 0, the
                        // result is 40 to 41. The coordinates are those of the view's widget,
                        // scrolling included.
                        link->rect = CRect(left.x(), left.y(), std::max(left.x() + 1, topLeft.x()),
                                           left.y() + before.height());
                        return 1;
                    }
                    ++index;
                }
            }
            return message == HVM_GETLINKCOUNT ? index : 0;
        }
        case HVM_PRINTTOPDF: {
            const char* path = reinterpret_cast<const char*>(lParam);
            if (d == nullptr || d->browser == nullptr || path == nullptr) return 0;
            {
                // The writer lives in a block of its own so that it has let go of the file before
                // its size is read below.
                QPdfWriter writer(QString::fromUtf8(path));
                writer.setPageSize(QPageSize(QPageSize::A4));
                d->browser->document()->print(&writer);
            }
            // Success is judged by the file: a missing one has size 0 and answers 0.
            return QFileInfo(QString::fromUtf8(path)).size() > 0 ? 1 : 0;
        }
        default:
            return CWnd::WindowProc(message, wParam, lParam);
    }
}
