/*
 * Puts a window-message interface in front of a Qt column header. The list leaves its LayerHeader
 * as pending, the next header window made picks it up, and from then on HeaderControlProc passes
 * that window's messages to LayerHeader::Handle; the CHeaderCtrl methods reach the same place by
 * sending messages. Mouse handling shares one press record, m_press: MouseDown fills it, MouseMove
 * reads it to drag a divider, and MouseUp, lost capture or destruction clears it. Parent handlers
 * run in the middle of these steps and may delete columns or the window, so handles and indexes
 * are checked again after asking.
 */
#include "platform/win/header_ctrl.h"

#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "platform/win/controls.h"
#include "platform/win/item_view_mouse.h"
#include "platform/win/list_header.h"
#include "platform/win/qt_bridge.h"

namespace {

// The header of the window, or null for another window (or a header made
// on its own, which has no toolkit header of a list behind it).
LayerHeader* HeaderOf(HWND hwnd) {
    HWND__* r = WindowLayer::Live(hwnd);
    if (r == nullptr || r->kind != WindowKind::Header) return nullptr;
    return dynamic_cast<LayerHeader*>(r->widget.data());
}

// Copies `text` into a caller's buffer of `size` bytes, cut at a character
// boundary so the copy stays valid UTF-8.
void CopyHeaderText(const std::string& text, char* buffer, int size) {
    if (buffer == nullptr || size <= 0) return;
    // One byte is kept for the terminator. With "aé" (bytes 61 C3 A9) and size 3, n starts at 2,
    // where A9 is a continuation byte, so it steps back to 1 and only "a" is copied.
    std::size_t n = std::min(text.size(), static_cast<std::size_t>(size - 1));
    while (n > 0 && n < text.size() && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
    std::memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
}

// The header a list is making: its window borrows this widget.
LayerHeader* g_pendingHeader = nullptr;

}  // namespace

// ---------------------------------------------------------------------------
// The toolkit header.

LayerHeader::LayerHeader(Owner* owner, QWidget* parent)
    : QHeaderView(Qt::Horizontal, parent), m_owner(owner) {
    setStretchLastSection(false);
    // HitTest walks the items by logical index and takes the last match as the rightmost, which
    // fits only while the user can't reorder sections.
    setSectionsMovable(false);
    setSectionResizeMode(QHeaderView::Interactive);
    // A column is as wide as it is told, however narrow (the toolkit's own
    // least width would widen a narrow one).
    setMinimumSectionSize(0);
    setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    setHighlightSections(false);
    // The viewport, not the header widget, receives the mouse events over the sections, so
    // eventFilter has to see them there first.
    viewport()->installEventFilter(this);
    // Moves without a button reach the header too: the cursor shows where a
    // divider can be dragged.
    setMouseTracking(true);
    viewport()->setMouseTracking(true);
}

LayerHeader::~LayerHeader() {
    // The wrapper never owned the window, so the handle is taken from it before the member is
    // destroyed.
    if (m_wrapper) m_wrapper->m_hWnd = nullptr;
}

// A later call changes only the handle and keeps the same wrapper object, so a pointer to it stays
// good as long as the header lives.
void LayerHeader::SetHandle(HWND hwnd) {
    m_hwnd = hwnd;
    // The wrapper speaks for the window without being attached to it, so
    // a derived header may still subclass the window. It stays (without a
    // window) once the window is gone: a call through it may be running.
    if (!m_wrapper) m_wrapper = std::make_unique<CHeaderCtrl>();
    m_wrapper->m_hWnd = hwnd;
}

// A negative height hands the choice back to the toolkit, see sizeHint. Setting the same height
// again returns early and so starts no new layout.
void LayerHeader::SetLayoutHeight(int height) {
    if (height == m_layoutHeight) return;
    m_layoutHeight = height;
    updateGeometry();
}

QSize LayerHeader::sizeHint() const {
    QSize size = QHeaderView::sizeHint();
    if (m_layoutHeight >= 0) size.setHeight(m_layoutHeight);
    return size;
}

// The section position already takes scrolling into account; adding the viewport's offset turns it
// into header coordinates. A section starting at 100 in a header scrolled by 30, with the viewport
// at 0, has its left edge at 70.
QRect LayerHeader::ItemRect(int i) const {
    const QPoint offset = viewport()->geometry().topLeft();
    return QRect(sectionViewportPosition(i) + offset.x(), 0, sectionSize(i), height());
}

// Tests in order of precedence: outside the header, on a divider, on an item, then nowhere. `info`
// must not be null; Handle checks that for HDM_HITTEST.
int LayerHeader::HitTest(HDHITTESTINFO* info) const {
    info->flags = 0;
    info->iItem = -1;
    const int x = info->pt.x, y = info->pt.y;
    if (y < 0) info->flags |= HHT_ABOVE;
    if (y >= height()) info->flags |= HHT_BELOW;
    if (x < 0) info->flags |= HHT_TOLEFT;
    if (x >= width()) info->flags |= HHT_TORIGHT;
    // Outside flags can combine, as HHT_ABOVE with HHT_TOLEFT at a corner. Returning here keeps a
    // divider near the border from being grabbed from outside.
    if (info->flags != 0) return -1;
    // A divider belongs to the item left of it; of several items ending
    // there, the last one that is open, or a closed one when the point lies
    // right of the line (dragging it open).
    int divider = -1;
    for (int i = 0; i < Count(); ++i) {
        const QRect r = ItemRect(i);
        const int edge = r.left() + r.width();
        if (std::abs(x - edge) > CHeaderCtrl::kDividerZone) continue;
        // With widths 100, 0 and 50 the first two edges both lie at 100. At x = 98 the closed item
        // is passed over and item 0 is chosen; at x = 102 item 1 replaces it and is reported as
        // HHT_ONDIVOPEN.
        if (r.width() > 0 || x > edge) divider = i;
    }
    if (divider >= 0) {
        info->flags = ItemRect(divider).width() > 0 ? HHT_ONDIVIDER : HHT_ONDIVOPEN;
        info->iItem = divider;
        return divider;
    }
    for (int i = 0; i < Count(); ++i) {
        const QRect r = ItemRect(i);
        // The right edge is exclusive, so neighbours never share a pixel and a zero-width item is
        // never hit here.
        if (x >= r.left() && x < r.left() + r.width()) {
            info->flags = HHT_ONHEADER;
            info->iItem = i;
            return i;
        }
    }
    info->flags = HHT_NOWHERE;
    return -1;
}

// Without a window the answer is 0, which callers read as consent, so changes still go through.
LRESULT LayerHeader::Notify(NMHDR* header) const {
    return m_hwnd != nullptr ? WindowLayer::NotifyParent(m_hwnd, header) : 0;
}

LRESULT LayerHeader::NotifyItem(UINT code, int item, HDITEM* changed) const {
    NMHEADER note;
    note.hdr.code = code;
    note.iItem = item;
    note.pitem = changed;
    return Notify(&note.hdr);
}

// Asks the parent, applies the masked fields, tells the list and then the parent. False means a
// bad index, a refusal, or that the window or the column went away while the parent was being
// asked.
bool LayerHeader::SetItem(int i, const HDITEM& in, bool notify) {
    if (i < 0 || i >= Count()) return false;
    const HWND hwnd = m_hwnd;
    // The parent is shown this copy; the values applied below come from `in`, so writing to the
    // copy does not alter them.
    HDITEM change = in;
    if (notify && NotifyItem(HDN_ITEMCHANGING, i, &change) != 0) return false;
    // The handler may have destroyed the window. The handle was saved in a local so that this test
    // reads no member of a header that may be gone too.
    if (hwnd != nullptr && WindowLayer::Live(hwnd) == nullptr) return false;
    // The handler may also have deleted columns, so the index is checked again before an item is
    // touched.
    if (i >= Count()) return false;
    Item& item = MutableItem(i);
    // LPSTR_TEXTCALLBACK is a marker and not a readable string; it leaves the old text in place,
    // as a null pointer does.
    if ((in.mask & HDI_TEXT) && in.pszText != nullptr && in.pszText != LPSTR_TEXTCALLBACK)
        item.text = in.pszText;
    if (in.mask & HDI_FORMAT) item.format = in.fmt;
    if (in.mask & HDI_LPARAM) item.param = in.lParam;
    if ((in.mask & HDI_WIDTH) && in.cxy >= 0) resizeSection(i, in.cxy);
    if (in.mask & (HDI_TEXT | HDI_FORMAT)) headerDataChanged(Qt::Horizontal, i, i);
    viewport()->update();
    // The list is brought up to date before HDN_ITEMCHANGED, so a parent that queries the list
    // from its handler finds the new column. No member is used after that notification.
    m_owner->ColumnChanged(i);
    if (notify) NotifyItem(HDN_ITEMCHANGED, i, &change);
    return true;
}

// Each drag step takes the notifying path, so the parent can refuse it. A move that leaves the
// width unchanged sends nothing.
void LayerHeader::ResizeByUser(int width) {
    const int i = m_press.item;
    if (i < 0 || i >= Count() || width == sectionSize(i)) return;
    HDITEM change;
    change.mask = HDI_WIDTH;
    change.cxy = width;
    SetItem(i, change, true);
}

// ---------------------------------------------------------------------------
// Painting.

void LayerHeader::paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const {
    if (logicalIndex >= Count()) return;
    // Without a window there is no parent to ask, so an owner-drawn item falls back to the
    // toolkit's painting.
    if (OwnerDrawn(logicalIndex) && m_hwnd != nullptr) {
        DrawOwnerItem(painter, logicalIndex);
        return;
    }
    QHeaderView::paintSection(painter, rect, logicalIndex);
}

void LayerHeader::DrawOwnerItem(QPainter* painter, int logicalIndex) const {
    HWND__* r = WindowLayer::Live(m_hwnd);
    if (r == nullptr || r->parent == nullptr || width() <= 0 || height() <= 0) return;
    // The surface covers the whole header so that rcItem can use header coordinates. Only the
    // item's own rectangle is copied back at the end, so anything drawn outside it does not show.
    CSurface surface(width(), height());
    if (surface.IsNull()) return;
    surface.Fill(GetSysColor(COLOR_BTNFACE));
    const QRect item = ItemRect(logicalIndex);
    DRAWITEMSTRUCT draw;
    draw.CtlType = ODT_HEADER;
    draw.CtlID = static_cast<UINT>(r->id);
    draw.itemID = static_cast<UINT>(logicalIndex);
    draw.itemAction = ODA_DRAWENTIRE;
    // Only a left press that could become a click looks pushed; a right press or a divider drag
    // does not.
    if (m_press.active && !m_press.right && !m_press.tracking && m_press.item == logicalIndex)
        draw.itemState |= ODS_SELECTED;
    draw.hwndItem = m_hwnd;
    draw.surface = &surface;
    draw.rcItem =
        CRect(item.left(), item.top(), item.left() + item.width(), item.top() + item.height());
    draw.itemData = static_cast<std::uintptr_t>(ItemAt(logicalIndex).param);
    // `draw` and `surface` are locals and the picture is read right after this call, so the
    // handler must finish drawing before it returns.
    WindowLayer::Dispatch(r->parent, WM_DRAWITEM, static_cast<WPARAM>(r->id),
                          reinterpret_cast<LPARAM>(&draw));
    // The surface is in the header's coordinates; the painter draws on the
    // viewport.
    const QPoint offset = viewport()->geometry().topLeft();
    painter->drawImage(item.translated(-offset), SurfaceImage(surface), item);
}

// ---------------------------------------------------------------------------
// Mouse.

bool LayerHeader::eventFilter(QObject* watched, QEvent* event) {
    if (watched == viewport() && event->type() == QEvent::ToolTip) {
        // The tools of a tip window on the header (its items' tips).
        const auto* help = static_cast<QHelpEvent*>(event);
        const QPoint at = help->pos() + viewport()->geometry().topLeft();
        if (ShowToolTipOfTools(m_hwnd, at.x(), at.y(), help->globalPos())) return true;
    }
    // Returning true stops the event, so QHeaderView's own pressing and resizing does not run on
    // top of what was forwarded.
    if (watched == viewport() && ItemViewMouse::ForwardFromViewport(*this, event)) return true;
    return QHeaderView::eventFilter(watched, event);
}

bool LayerHeader::event(QEvent* event) {
    // A tip event sent to the header itself is already in header coordinates, so no viewport
    // offset is added, unlike in eventFilter.
    if (event->type() == QEvent::ToolTip) {
        const auto* help = static_cast<QHelpEvent*>(event);
        if (ShowToolTipOfTools(m_hwnd, help->pos().x(), help->pos().y(), help->globalPos()))
            return true;
    }
    return ItemViewMouse::EndAtView(event) || QHeaderView::event(event);
}

// Starts one of three kinds of press: right button, divider drag or item click. The old press is
// dropped first, so each early return leaves none active.
void LayerHeader::MouseDown(bool right, CPoint point) {
    m_press = Press{};
    HDHITTESTINFO hit;
    hit.pt = point;
    const int item = HitTest(&hit);
    if (right) {
        // The right press counts even beyond the last item, where `item` is -1, because its
        // release notifies the parent without looking at the item.
        m_press.active = true;
        m_press.right = true;
        m_press.item = item;
        return;
    }
    if (item < 0) return;
    if (hit.flags & (HHT_ONDIVIDER | HHT_ONDIVOPEN)) {
        const HWND hwnd = m_hwnd;
        // This is sent before m_press is filled, so after a refusal the moves that follow only set
        // the cursor. The handler can remove the window or columns, hence the two checks below.
        if (NotifyItem(HDN_BEGINTRACK, item, nullptr) != 0) return;
        if (hwnd != nullptr && WindowLayer::Live(hwnd) == nullptr) return;
        if (item >= Count()) return;
        m_press.active = true;
        m_press.tracking = true;
        m_press.item = item;
        m_press.startWidth = sectionSize(item);
        m_press.startX = point.x;
        if (CWnd* wnd = CWnd::FromHandle(m_hwnd)) wnd->SetCapture();
        return;
    }
    // With clicking off nothing is remembered: the item is not shown as pushed and its release
    // does nothing.
    if (!m_owner->ColumnsClickable()) return;
    m_press.active = true;
    m_press.item = item;
    // The release comes here wherever it happens; it clicks only over the
    // item pressed.
    if (CWnd* wnd = CWnd::FromHandle(m_hwnd)) wnd->SetCapture();
    viewport()->update();
}

void LayerHeader::MouseMove(CPoint point) {
    if (m_press.tracking) {
        // The width is worked out from the start of the drag, so refused steps do not add up to an
        // offset. A divider grabbed at x = 98 on a 100 pixel item gives 132 at x = 130, and 0
        // rather than -18 at x = -20.
        ResizeByUser(std::max(0, m_press.startWidth + point.x - m_press.startX));
        return;
    }
    HDHITTESTINFO hit;
    hit.pt = point;
    HitTest(&hit);
    const bool divider = (hit.flags & (HHT_ONDIVIDER | HHT_ONDIVOPEN)) != 0;
    if (divider) {
        setCursor(Qt::SplitHCursor);
    } else {
        unsetCursor();
    }
}

void LayerHeader::MouseUp(bool right, CPoint point) {
    // A release of the other button, or one with no press before it, leaves the current press
    // alone.
    if (!m_press.active || m_press.right != right) return;
    const Press press = m_press;
    // The press is copied and cleared before the capture is released, so a WM_CAPTURECHANGED
    // arriving from that finds nothing to end a second time.
    m_press = Press{};
    viewport()->update();
    if (!right && CWnd::GetCapture() != nullptr && CWnd::GetCapture()->m_hWnd == m_hwnd)
        CWnd::ReleaseCapture();
    if (press.tracking) {
        if (press.item >= Count()) return;
        HDITEM final;
        final.mask = HDI_WIDTH;
        // This is the width the section really has, which differs from the pointer's position if
        // the parent refused steps.
        final.cxy = sectionSize(press.item);
        NotifyItem(HDN_ENDTRACK, press.item, &final);
        return;
    }
    if (right) {
        NMHDR note{nullptr, 0, NM_RCLICK};
        Notify(&note);
        return;
    }
    HDHITTESTINFO hit;
    hit.pt = point;
    // The flag test matters as well as the item: on a first item 100 wide, a press at 50 released
    // at 97 still hits item 0, but in its divider zone, and so does not click.
    if (HitTest(&hit) == press.item && (hit.flags & HHT_ONHEADER))
        m_owner->ColumnClicked(press.item);
}

// ---------------------------------------------------------------------------
// Messages.

bool LayerHeader::Handle(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    // The casts bring back a negative index passed through the unsigned WPARAM, so -1 is caught by
    // the range checks below.
    const int index = static_cast<int>(static_cast<std::intptr_t>(wParam));
    // The coordinates are signed: during a captured drag the pointer may be left of the header or
    // above it.
    const CPoint point(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
    switch (message) {
        case HDM_GETITEMCOUNT:
            *result = Count();
            return true;
        case HDM_GETITEM: {
            auto* out = reinterpret_cast<HDITEM*>(lParam);
            if (out == nullptr || index < 0 || index >= Count()) {
                *result = 0;
                return true;
            }
            const Item& item = ItemAt(index);
            // Only the fields named in the mask are written. For HDI_TEXT the caller supplies the
            // buffer and its size.
            if (out->mask & HDI_WIDTH) out->cxy = sectionSize(index);
            if (out->mask & HDI_TEXT) CopyHeaderText(item.text, out->pszText, out->cchTextMax);
            if (out->mask & HDI_FORMAT) out->fmt = item.format;
            if (out->mask & HDI_LPARAM) out->lParam = item.param;
            *result = 1;
            return true;
        }
        case HDM_SETITEM: {
            const auto* in = reinterpret_cast<const HDITEM*>(lParam);
            *result = in != nullptr && SetItem(index, *in, true) ? 1 : 0;
            return true;
        }
        case HDM_LAYOUT: {
            auto* layout = reinterpret_cast<HDLAYOUT*>(lParam);
            if (layout == nullptr || layout->prc == nullptr || layout->pwpos == nullptr) {
                *result = 0;
                return true;
            }
            RECT& area = *layout->prc;
            // A hidden header takes no room. For an area of 300 by 200 at the origin and a natural
            // height of 20, the header gets 300 by 20 and the area's top moves to 20.
            const int height = isHidden() ? 0 : NaturalHeight();
            *layout->pwpos = WINDOWPOS{m_hwnd,
                                       nullptr,
                                       static_cast<int>(area.left),
                                       static_cast<int>(area.top),
                                       static_cast<int>(area.right - area.left),
                                       height,
                                       0};
            area.top += height;
            *result = 1;
            return true;
        }
        case HDM_HITTEST: {
            auto* info = reinterpret_cast<HDHITTESTINFO*>(lParam);
            *result = info != nullptr ? HitTest(info) : -1;
            return true;
        }
        case HDM_GETITEMRECT: {
            auto* rect = reinterpret_cast<RECT*>(lParam);
            if (rect == nullptr || index < 0 || index >= Count()) {
                *result = 0;
                return true;
            }
            const QRect r = ItemRect(index);
            *rect = CRect(r.left(), r.top(), r.left() + r.width(), r.top() + r.height());
            *result = 1;
            return true;
        }
        case WM_LBUTTONDOWN:
        // The second press of a quick pair arrives as a double click; treating it as a press lets
        // it click or drag too.
        case WM_LBUTTONDBLCLK:
        case WM_RBUTTONDOWN:
            MouseDown(message == WM_RBUTTONDOWN, point);
            return true;
        case WM_MOUSEMOVE:
            MouseMove(point);
            return true;
        case WM_LBUTTONUP:
        case WM_RBUTTONUP:
            MouseUp(message == WM_RBUTTONUP, point);
            return true;
        case WM_CAPTURECHANGED:
            // Another window took the mouse: the drag of a divider ends
            // where it is, a press on an item clicks nothing.
            if (m_press.tracking) {
                // The point is not read when a drag ends; MouseUp reports the present width with
                // HDN_ENDTRACK. A right press is left alone in this case, as it never took the
                // capture.
                MouseUp(false, CPoint(m_press.startX, 0));
            } else if (m_press.active && !m_press.right) {
                m_press = Press{};
                viewport()->update();
            }
            return true;
        case WM_DESTROY:
            // The press is cleared first, so no drag or click is pending when the owner hears that
            // the window is gone.
            m_press = Press{};
            m_owner->HeaderWindowGone();
            return true;
        default:
            return false;
    }
}

// ---------------------------------------------------------------------------
// The layer's entries.

QWidget* CreateHeaderControl(HWND hwnd, QWidget* parent) {
    // Taking the pointer also clears it, so one pending header serves exactly one window and the
    // next gets a plain widget unless another is set.
    if (LayerHeader* header = std::exchange(g_pendingHeader, nullptr)) {
        // The list's view keeps its header: the window only borrows it.
        hwnd->borrowedWidget = true;
        header->SetHandle(hwnd);
        return header;
    }
    return new QWidget(parent);
}

// Must be called just before the list creates its header window, since whichever header window is
// made next takes the pointer. Ownership does not pass.
void SetPendingListHeader(LayerHeader* header) { g_pendingHeader = header; }

bool HeaderControlProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    LayerHeader* header = HeaderOf(hwnd);
    if (header == nullptr) {
        // A header without a list has no items.
        switch (message) {
            case HDM_GETITEMCOUNT:
            case HDM_GETITEM:
            case HDM_SETITEM:
            case HDM_LAYOUT:
            case HDM_GETITEMRECT:
                *result = 0;
                return true;
            case HDM_HITTEST:
                *result = -1;
                return true;
            default:
                return false;
        }
    }
    return header->Handle(message, wParam, lParam, result);
}

// ---------------------------------------------------------------------------
// CHeaderCtrl.

int CHeaderCtrl::GetItemCount() const { return static_cast<int>(SendMessage(HDM_GETITEMCOUNT)); }

// Like the other wrappers, this sends a message instead of calling LayerHeader, so a derived
// header that handles the message can change the answer. False also stands for an index out of
// range.
bool CHeaderCtrl::GetItem(int index, HDITEM* item) const {
    return SendMessage(HDM_GETITEM, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(item)) !=
           0;
}

// This takes the notifying path, so false can also mean that the parent refused the change.
bool CHeaderCtrl::SetItem(int index, const HDITEM* item) {
    return SendMessage(HDM_SETITEM, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(item)) !=
           0;
}

bool CHeaderCtrl::GetItemRect(int index, RECT* rect) const {
    return SendMessage(HDM_GETITEMRECT, static_cast<WPARAM>(index),
                       reinterpret_cast<LPARAM>(rect)) != 0;
}

bool CHeaderCtrl::Layout(HDLAYOUT* layout) {
    return SendMessage(HDM_LAYOUT, 0, reinterpret_cast<LPARAM>(layout)) != 0;
}

int CHeaderCtrl::HitTest(HDHITTESTINFO* info) const {
    return static_cast<int>(SendMessage(HDM_HITTEST, 0, reinterpret_cast<LPARAM>(info)));
}

void CHeaderCtrl::DrawItem(DRAWITEMSTRUCT*) {}

bool CHeaderCtrl::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    if (message != WM_DRAWITEM || lParam == 0)
        return CWnd::OnChildNotify(message, wParam, lParam, result);
    DrawItem(reinterpret_cast<DRAWITEMSTRUCT*>(lParam));
    // The message counts as handled whatever DrawItem did, including when it is the empty one
    // above.
    return true;
}
