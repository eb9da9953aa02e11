/*
 * Keeps scroll positions, ranges and pages in the window's record and mirrors them on toolkit
 * bars. A user action goes from the toolkit bar through Notify to the program as a scroll message,
 * and the program answers by setting values, which Apply limits and Show puts back on the bar. A
 * self-drawn window gets a frame with its own bars the first time its style asks for one; a scroll
 * bar control holds one set of values and is driven by SBM_ messages. Notified handlers may
 * destroy the window, so code that goes on after such a call looks the record up again by its
 * handle. ScrollWindow moves the pixels already painted and marks what has to be painted anew.
 */
#include "platform/win/scroll_bar.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QScrollBar>
#include <QStyle>
#include <algorithm>

#include "platform/win/qt_bridge.h"
#include "platform/win/window_record.h"

namespace {

// ---------------------------------------------------------------------------
// Values.

// The highest position: the thumb covers `page` positions of the range.
int Limit(const ScrollBarState& s) {
    // Without a page the thumb covers no positions, so the whole range can be reached.
    if (s.page == 0) return s.max;
    // Range 0 to 99 with a page of 10 gives 90: at 90 the page shows 90 to 99. A page as large as
    // the range gives min.
    return std::max(s.min, s.max - static_cast<int>(s.page) + 1);
}

// Nothing to scroll: the range is empty or the page shows all of it.
bool Fits(const ScrollBarState& s) {
    // A single position (min equal to max) counts as an empty range.
    if (s.max <= s.min) return true;
    // Range 0 to 99 holds 100 positions, so a page of 100 fits (100 > 99) and one of 99 does not.
    // The difference is taken in 64 bits because max - min can exceed an int.
    return s.page > 0 && static_cast<long long>(s.page) > static_cast<long long>(s.max) - s.min;
}

// Applies the parts of `info` its mask names; the page stays within the
// range and the position within its limits.
void Apply(ScrollBarState& s, const SCROLLINFO& info) {
    // The order matters: the page is limited by the new range, and the position by both. One call
    // can therefore set all three.
    if (info.fMask & SIF_RANGE) {
        s.min = info.nMin;
        // A maximum below the minimum collapses the range to the one position nMin, so the clamp
        // below has valid bounds.
        s.max = std::max(info.nMin, info.nMax);
    }
    if (info.fMask & SIF_PAGE) s.page = info.nPage;
    // Counts the positions with both ends included, at least 1; 64 bits keep the widest range from
    // overflowing.
    const long long span = static_cast<long long>(s.max) - s.min + 1;
    if (static_cast<long long>(s.page) > span) s.page = static_cast<UINT>(span);
    if (info.fMask & SIF_POS) s.pos = info.nPos;
    // Runs even when the mask does not name the position, so a smaller range or larger page pulls
    // it in: with 0 to 99 and position 95, setting a page of 10 moves it to 90.
    s.pos = std::clamp(s.pos, s.min, Limit(s));
    // While tracking, the drag position belongs to the user's action and must survive values set
    // by the handler.
    if (!s.tracking) s.trackPos = s.pos;
}

// Fills just the fields `mask` names and leaves the others as the caller had them; fMask is
// overwritten with `mask`.
void Read(const ScrollBarState& s, SCROLLINFO* info, UINT mask) {
    info->fMask = mask;
    if (mask & SIF_RANGE) {
        info->nMin = s.min;
        info->nMax = s.max;
    }
    if (mask & SIF_PAGE) info->nPage = s.page;
    if (mask & SIF_POS) info->nPos = s.pos;
    // Outside a drag the tracking position is the ordinary one, so a handler can read it at any
    // time.
    if (mask & SIF_TRACKPOS) info->nTrackPos = s.tracking ? s.trackPos : s.pos;
}

// Shows the values on a toolkit bar. While the user drags the thumb it
// stays under the mouse; the rest follows.
void Show(const ScrollBarState& s, QScrollBar* bar) {
    if (bar == nullptr) return;
    // Setting the values would otherwise emit the toolkit's change signals as if something had
    // acted on the bar.
    const QSignalBlocker block(bar);
    bar->setRange(s.min, Limit(s));
    // The toolkit takes an int, so a larger page is capped before the cast; a page of 0 still
    // steps by 1.
    bar->setPageStep(std::max<int>(1, static_cast<int>(std::min<UINT>(s.page, 0x7fffffff))));
    bar->setSingleStep(1);
    // Moving a held thumb would pull it from under the mouse; OnReleased calls Show again once it
    // is let go.
    if (!bar->isSliderDown()) bar->setValue(s.pos);
    bar->setEnabled(!s.disabled);
}

// ---------------------------------------------------------------------------
// Notifications.

// Sends WM_HSCROLL / WM_VSCROLL for a user action: a window's own bar to
// the window (lParam 0), a scroll bar control to its parent with its handle.
void Notify(HWND hwnd, int which, UINT code, int pos) {
    // An action can arrive after the window is gone; it is then dropped.
    HWND__* r = WindowLayer::Live(hwnd);
    if (r == nullptr) return;
    const WPARAM wParam = MAKEWPARAM(static_cast<int>(code), pos);
    // A control takes its direction from its style and not from `which`, which is 0 for controls
    // of either direction.
    if (r->kind == WindowKind::ScrollBar) {
        const UINT message = (r->style & SBS_VERT) ? WM_VSCROLL : WM_HSCROLL;
        if (WindowLayer::Live(r->parent) != nullptr)
            WindowLayer::Dispatch(r->parent, message, wParam, reinterpret_cast<LPARAM>(hwnd));
    } else {
        WindowLayer::Dispatch(hwnd, which == SB_VERT ? WM_VSCROLL : WM_HSCROLL, wParam, 0);
    }
}

// A toolkit bar standing for a window's bar (or a scroll bar control): the
// toolkit's actions become the window's notifications, and the thumb goes
// back to where the program keeps it, since only the program moves it.
class LayerScrollBar : public QScrollBar {
  public:
    // Holds the handle and not the record, so that State() can notice a destroyed window on each
    // use. `which` indexes the record's scroll values.
    LayerScrollBar(HWND hwnd, int which, Qt::Orientation orientation, QWidget* parent)
        : QScrollBar(orientation, parent), m_hwnd(hwnd), m_which(which), m_bar(this) {
        // A click on the bar leaves the keyboard focus where it was.
        setFocusPolicy(Qt::NoFocus);
        connect(this, &QAbstractSlider::actionTriggered, this, &LayerScrollBar::OnAction);
        connect(this, &QAbstractSlider::sliderReleased, this, &LayerScrollBar::OnReleased);
    }

  protected:
    // The end of a click or of a held button's repeated steps.
    void mouseReleaseEvent(QMouseEvent* event) override {
        // The base class comes first: it ends a drag through sliderReleased, and OnReleased then
        // clears m_acted. What is still set below belongs to a click or held button, so
        // SB_ENDSCROLL goes out once for either.
        QScrollBar::mouseReleaseEvent(event);
        if (m_acted && !IsTracking()) {
            m_acted = false;
            Notify(m_hwnd, m_which, SB_ENDSCROLL, CurrentPos());
        }
    }

  private:
    // Null once the window is gone. The pointer must not be kept across Notify, whose handler may
    // destroy the window.
    ScrollBarState* State() const {
        HWND__* r = WindowLayer::Live(m_hwnd);
        return r != nullptr ? &r->scroll[m_which] : nullptr;
    }
    bool IsTracking() const {
        const ScrollBarState* s = State();
        return s != nullptr && s->tracking;
    }
    int CurrentPos() const {
        const ScrollBarState* s = State();
        return s != nullptr ? s->pos : 0;
    }

    // Turns a toolkit action into a scroll code. The toolkit emits this signal after moving its
    // slider position but before taking it over as the value, which leaves room to put the thumb
    // back here.
    void OnAction(int action) {
        ScrollBarState* s = State();
        if (s == nullptr) return;
        UINT code = 0;
        switch (action) {
            case QAbstractSlider::SliderMove:
                // Set before the message goes out, so that a handler asking for SIF_TRACKPOS gets
                // the dragged position. The position proper stays as it is until the program sets
                // it.
                s->tracking = true;
                s->trackPos = m_bar->sliderPosition();
                m_acted = true;
                Notify(m_hwnd, m_which, SB_THUMBTRACK, s->trackPos);
                return;
            case QAbstractSlider::SliderSingleStepAdd:
                // The vertical names serve both directions: SB_LINEDOWN and SB_LINERIGHT are the
                // same number, and so are the other pairs.
                code = SB_LINEDOWN;
                break;
            case QAbstractSlider::SliderSingleStepSub:
                code = SB_LINEUP;
                break;
            case QAbstractSlider::SliderPageStepAdd:
                code = SB_PAGEDOWN;
                break;
            case QAbstractSlider::SliderPageStepSub:
                code = SB_PAGEUP;
                break;
            case QAbstractSlider::SliderToMinimum:
                code = SB_TOP;
                break;
            case QAbstractSlider::SliderToMaximum:
                code = SB_BOTTOM;
                break;
            default:
                return;
        }
        {
            // The thumb goes back before the program is told. If the handler sets a new position,
            // Show places the thumb there and that stands; the other order would undo it.
            const QSignalBlocker block(m_bar);
            m_bar->setSliderPosition(s->pos);
        }
        m_acted = true;
        Notify(m_hwnd, m_which, code, s->pos);
    }

    // Ends a drag: SB_THUMBPOSITION, then the thumb to the program's position, then SB_ENDSCROLL.
    // With position 20 and the thumb dropped at 55, it stays at 55 if the handler sets that and
    // returns to 20 if the handler does nothing.
    void OnReleased() {
        ScrollBarState* s = State();
        if (s == nullptr || !s->tracking) return;
        const int dropped = s->trackPos;
        // Sent while tracking is still on, so SIF_TRACKPOS still answers the dropped position.
        Notify(m_hwnd, m_which, SB_THUMBPOSITION, dropped);
        // The handler may have destroyed the window, and the record with it.
        if ((s = State()) == nullptr) return;
        s->tracking = false;
        s->trackPos = s->pos;
        Show(*s, m_bar);
        // Keeps mouseReleaseEvent from sending a second SB_ENDSCROLL for the same release.
        m_acted = false;
        Notify(m_hwnd, m_which, SB_ENDSCROLL, s->pos);
    }

    HWND m_hwnd;
    int m_which;
    QScrollBar* m_bar;
    bool m_acted = false;  // a notification went out since the button went down
};

QScrollBar* MakeBar(HWND hwnd, int which, Qt::Orientation orientation, QWidget* parent) {
    return new LayerScrollBar(hwnd, which, orientation, parent);
}

// ---------------------------------------------------------------------------
// The frame around a self-drawn window that has scroll bars: the client
// widget, a bar along the bottom and one along the right, and the corner
// between them.

class ScrollFrame : public QWidget {
  public:
    // The bars and the corner are children of the frame and are deleted with it. The client widget
    // joins later, in EnsureScrollFrame.
    ScrollFrame(HWND hwnd, QWidget* parent, Qt::WindowFlags flags)
        : QWidget(parent, flags), m_hwnd(hwnd) {
        setFocusPolicy(Qt::NoFocus);
        m_bars[SB_HORZ] = MakeBar(hwnd, SB_HORZ, Qt::Horizontal, this);
        m_bars[SB_VERT] = MakeBar(hwnd, SB_VERT, Qt::Vertical, this);
        m_corner = new QWidget(this);
        m_corner->setAutoFillBackground(true);
    }

    // `which` must be SB_HORZ or SB_VERT; it is used as an index unchecked.
    QScrollBar* Bar(int which) const { return m_bars[which]; }

    // Places the client area and the bars the window's style asks for.
    // `notify`: a hidden client is told of a new size at once (it is not
    // while the window is still being created).
    void Layout(bool notify) {
        HWND__* r = WindowLayer::Live(m_hwnd);
        if (r == nullptr || r->widget == nullptr) return;
        const bool horizontal = (r->style & WS_HSCROLL) != 0;
        const bool vertical = (r->style & WS_VSCROLL) != 0;
        const int extent = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, m_bars[1]);
        const int w = width();
        const int h = height();
        // Each bar takes its thickness from the client. A frame of 200 by 100 with both bars 16
        // thick leaves a client of 184 by 84, the bottom bar at y 84, the right bar at x 184 and a
        // 16 by 16 corner. A frame thinner than a bar gives a client size of 0, not a negative
        // one.
        const int cw = vertical ? std::max(0, w - extent) : w;
        const int ch = horizontal ? std::max(0, h - extent) : h;
        if (notify) {
            PlaceWidget(r->widget, QRect(0, 0, cw, ch));
        } else {
            r->widget->setGeometry(0, 0, cw, ch);
        }
        m_bars[SB_HORZ]->setVisible(horizontal);
        m_bars[SB_HORZ]->setGeometry(0, ch, cw, h - ch);
        m_bars[SB_VERT]->setVisible(vertical);
        m_bars[SB_VERT]->setGeometry(cw, 0, w - cw, ch);
        m_corner->setVisible(horizontal && vertical);
        m_corner->setGeometry(cw, ch, w - cw, h - ch);
    }

  protected:
    void resizeEvent(QResizeEvent* event) override {
        QWidget::resizeEvent(event);
        Layout(true);
    }

  private:
    HWND m_hwnd;
    QScrollBar* m_bars[2] = {};
    QWidget* m_corner = nullptr;
};

// Null when the window has no outer widget or when that is something other than a scroll frame.
ScrollFrame* FrameOf(const HWND__* r) {
    return r != nullptr ? dynamic_cast<ScrollFrame*>(r->outer.data()) : nullptr;
}

// After a window bar's values changed: shows or hides it by the rules of
// wnd.h and brings the toolkit bar up to date.
void Refresh(HWND hwnd, int which, bool reconsiderVisibility, bool keepWhenFits) {
    HWND__* r = WindowLayer::Live(hwnd);
    if (r == nullptr) return;
    ScrollBarState& s = r->scroll[which];
    const DWORD bit = which == SB_VERT ? WS_VSCROLL : WS_HSCROLL;
    DWORD style = r->style;
    // A change of position alone skips this, so it neither shows nor hides a bar. Otherwise a
    // range that does not fit shows the bar enabled; one that fits, such as 0 to 9 with a page of
    // 10, hides it, or shows it disabled when keepWhenFits is set.
    if (reconsiderVisibility) {
        if (!Fits(s)) {
            style |= bit;
            s.disabled = false;
        } else if (keepWhenFits) {
            style |= bit;
            s.disabled = true;
        } else {
            style &= ~bit;
            s.disabled = false;
        }
    }
    if (style != r->style) {
        r->style = style;
        // Builds the frame when this is the first bar, and otherwise lays it out again for the new
        // style.
        EnsureScrollFrame(hwnd);
    }
    // Looked up after the step above, which may just have created the frame.
    if (ScrollFrame* frame = FrameOf(r)) Show(s, frame->Bar(which));
}

// Guards the two-element scroll array: SB_BOTH and SB_CTL are not indexes into it.
bool IsWindowBar(int bar) { return bar == SB_HORZ || bar == SB_VERT; }

}  // namespace

// ---------------------------------------------------------------------------
// The layer's entries.

void EnsureScrollFrame(HWND hwnd, bool notify) {
    // Applies to self-drawn windows that have a widget. A frame is not built until a bar is
    // wanted; once there it stays, and with both bars off the client fills it.
    HWND__* r = WindowLayer::Live(hwnd);
    if (r == nullptr || r->widget == nullptr || r->kind != WindowKind::Custom) return;
    ScrollFrame* frame = FrameOf(r);
    if (frame == nullptr) {
        if ((r->style & (WS_HSCROLL | WS_VSCROLL)) == 0) return;
        // The frame takes the client's place in its parent (or its place on
        // the screen, for a top-level window) and the client moves inside.
        QWidget* client = r->widget;
        // Asks whether the client itself was hidden, which differs from not being visible under a
        // hidden parent. The frame takes this state over at the end.
        const bool visible = !client->isHidden();
        // Parent and window flags have to be read before the client is moved into the frame, which
        // changes both.
        frame = new ScrollFrame(hwnd, client->parentWidget(), client->windowFlags());
        frame->setGeometry(client->geometry());
        frame->setWindowTitle(client->windowTitle());
        frame->setEnabled(client->isEnabled());
        client->setParent(frame, Qt::Widget);
        client->move(0, 0);
        // Changing the parent hides a widget, so the client must be shown again; from here on the
        // frame decides whether the window is seen.
        client->show();
        // From here FrameOf finds the frame.
        r->outer = frame;
        for (int which : {SB_HORZ, SB_VERT}) Show(r->scroll[which], frame->Bar(which));
        frame->setVisible(visible);
    }
    frame->Layout(notify);
}

// `hwnd` must be live, as it is read unchecked. A control keeps its values in scroll[0] in either
// direction; SBS_VERT picks the direction of the toolkit bar.
QWidget* CreateScrollBarControl(HWND hwnd, QWidget* parent) {
    auto* bar = MakeBar(hwnd, 0, (hwnd->style & SBS_VERT) ? Qt::Vertical : Qt::Horizontal, parent);
    Show(hwnd->scroll[0], bar);
    return bar;
}

// Answers true with `*result` set when the message was handled. False means it was not: an unknown
// message, a dead window, or a null SCROLLINFO.
bool ScrollBarControlProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    HWND__* r = WindowLayer::Live(hwnd);
    if (r == nullptr) return false;
    ScrollBarState& s = r->scroll[0];
    auto* bar = qobject_cast<QScrollBar*>(r->widget.data());
    SCROLLINFO info;
    switch (message) {
        case SBM_SETSCROLLINFO: {
            const auto* in = reinterpret_cast<const SCROLLINFO*>(lParam);
            if (in == nullptr) return false;
            Apply(s, *in);
            // A control whose range fits its page is shown disabled.
            if (in->fMask & (SIF_RANGE | SIF_PAGE | SIF_DISABLENOSCROLL)) s.disabled = Fits(s);
            // The result is the position after limiting, which may differ from the one asked for.
            Show(s, bar);
            *result = s.pos;
            return true;
        }
        case SBM_GETSCROLLINFO: {
            auto* out = reinterpret_cast<SCROLLINFO*>(lParam);
            if (out == nullptr) return false;
            // The caller's fMask says which fields it wants, so it must be set before the message
            // is sent.
            Read(s, out, out->fMask);
            *result = 1;
            return true;
        }
        // The result is the previous position, so it is taken before Apply changes it.
        case SBM_SETPOS:
            *result = s.pos;
            info.fMask = SIF_POS;
            info.nPos = static_cast<int>(wParam);
            Apply(s, info);
            Show(s, bar);
            return true;
        case SBM_GETPOS:
            *result = s.pos;
            return true;
        case SBM_SETRANGE:
        case SBM_SETRANGEREDRAW:
            info.fMask = SIF_RANGE;
            info.nMin = static_cast<int>(wParam);
            info.nMax = static_cast<int>(lParam);
            Apply(s, info);
            // A control is disabled when there is nothing to scroll, where a window's own bar
            // would be hidden.
            s.disabled = Fits(s);
            Show(s, bar);
            *result = s.pos;
            return true;
        case SBM_GETRANGE:
            // Either pointer may be null when the caller wants one end only.
            if (auto* low = reinterpret_cast<int*>(wParam)) *low = s.min;
            if (auto* high = reinterpret_cast<int*>(lParam)) *high = s.max;
            *result = 0;
            return true;
        case SBM_ENABLE_ARROWS:
            // One flag covers the whole bar: ESB_DISABLE_BOTH disables it and any other value
            // enables it.
            s.disabled = wParam == ESB_DISABLE_BOTH;
            Show(s, bar);
            *result = 1;
            return true;
        default:
            return false;
    }
}

// ---------------------------------------------------------------------------
// CWnd: the window's own bars.

CScrollBar* CWnd::GetScrollBarCtrl(int) const { return nullptr; }

// Returns the position after limiting, or 0 for a bar other than SB_HORZ and SB_VERT or a window
// that is gone. Where GetScrollBarCtrl supplies a control, that control holds the values. `redraw`
// has no effect on the window's own bars.
int CWnd::SetScrollInfo(int bar, const SCROLLINFO& info, bool redraw) {
    if (!IsWindowBar(bar)) return 0;
    if (CScrollBar* control = GetScrollBarCtrl(bar)) return control->SetScrollInfo(info, redraw);
    HWND__* r = WindowLayer::Live(m_hWnd);
    if (r == nullptr) return 0;
    Apply(r->scroll[bar], info);
    // Only a new range, a new page or SIF_DISABLENOSCROLL may show or hide the bar; the last also
    // chooses disabling over hiding.
    Refresh(m_hWnd, bar, (info.fMask & (SIF_RANGE | SIF_PAGE | SIF_DISABLENOSCROLL)) != 0,
            (info.fMask & SIF_DISABLENOSCROLL) != 0);
    // Showing or hiding a bar resizes the client, and a handler run by that may destroy the
    // window.
    r = WindowLayer::Live(m_hWnd);
    return r != nullptr ? r->scroll[bar].pos : 0;
}

bool CWnd::GetScrollInfo(int bar, SCROLLINFO* info, UINT mask) const {
    if (!IsWindowBar(bar) || info == nullptr) return false;
    if (CScrollBar* control = GetScrollBarCtrl(bar)) return control->GetScrollInfo(info, mask);
    HWND__* r = WindowLayer::Live(m_hWnd);
    if (r == nullptr) return false;
    // An MDI client's values come from its own function and not from the record; `mask` is not
    // passed on.
    if (r->kind == WindowKind::MdiClient) return MdiClientScrollInfo(m_hWnd, bar, info);
    Read(r->scroll[bar], info, mask);
    return true;
}

// Returns the position before the change, unlike SetScrollInfo, which returns the one after it.
int CWnd::SetScrollPos(int bar, int pos, bool redraw) {
    const int old = GetScrollPos(bar);
    SCROLLINFO info;
    info.fMask = SIF_POS;
    info.nPos = pos;
    SetScrollInfo(bar, info, redraw);
    return old;
}

// A failed query also answers 0, so the result alone does not tell it from position 0.
int CWnd::GetScrollPos(int bar) const {
    SCROLLINFO info;
    return GetScrollInfo(bar, &info, SIF_POS) ? info.nPos : 0;
}

// Can show or hide the window's own bar: a range of 0 to 0 hides it, since SIF_DISABLENOSCROLL is
// not in the mask.
void CWnd::SetScrollRange(int bar, int minPos, int maxPos, bool redraw) {
    SCROLLINFO info;
    info.fMask = SIF_RANGE;
    info.nMin = minPos;
    info.nMax = maxPos;
    SetScrollInfo(bar, info, redraw);
}

void CWnd::GetScrollRange(int bar, int* minPos, int* maxPos) const {
    SCROLLINFO info;
    // On failure both ends get the values of a default SCROLLINFO.
    if (!GetScrollInfo(bar, &info, SIF_RANGE)) info = SCROLLINFO{};
    if (minPos != nullptr) *minPos = info.nMin;
    if (maxPos != nullptr) *maxPos = info.nMax;
}

// Goes through GetScrollInfo so that a bar control or an MDI client is asked too, then rebuilds a
// state for Limit: 0 to 99 with a page of 10 answers 90.
int CWnd::GetScrollLimit(int bar) const {
    SCROLLINFO info;
    if (!GetScrollInfo(bar, &info, SIF_RANGE | SIF_PAGE)) return 0;
    ScrollBarState s;
    s.min = info.nMin;
    s.max = info.nMax;
    s.page = info.nPage;
    return Limit(s);
}

// Changes the style bits and the layout, not the values. The next change of range or page decides
// the visibility anew in Refresh.
void CWnd::ShowScrollBar(int bar, bool show) {
    HWND__* r = WindowLayer::Live(m_hWnd);
    if (r == nullptr) return;
    DWORD bits = 0;
    if (bar == SB_HORZ || bar == SB_BOTH) bits |= WS_HSCROLL;
    if (bar == SB_VERT || bar == SB_BOTH) bits |= WS_VSCROLL;
    const DWORD style = show ? (r->style | bits) : (r->style & ~bits);
    if (style == r->style) return;
    r->style = style;
    EnsureScrollFrame(m_hWnd);
}

// A bar control is enabled or disabled, while the window's own bar is shown or hidden instead.
void CWnd::EnableScrollBarCtrl(int bar, bool enable) {
    for (int which : {SB_HORZ, SB_VERT}) {
        if (bar != which && bar != SB_BOTH) continue;
        if (CScrollBar* control = GetScrollBarCtrl(which)) {
            control->EnableWindow(enable);
        } else {
            ShowScrollBar(which, enable);
        }
    }
}

void CWnd::ScrollWindow(int dx, int dy, const RECT* scrollRect, const RECT* clipRect) {
    HWND__* r = WindowLayer::Live(m_hWnd);
    if (r == nullptr || r->widget == nullptr || (dx == 0 && dy == 0)) return;
    const QRect client = r->widget->rect();
    const QRect area = scrollRect != nullptr ? QRect(scrollRect->left, scrollRect->top,
                                                     scrollRect->right - scrollRect->left,
                                                     scrollRect->bottom - scrollRect->top)
                                                   .intersected(client)
                                             : client;
    const QRect clip = clipRect != nullptr
                           ? QRect(clipRect->left, clipRect->top, clipRect->right - clipRect->left,
                                   clipRect->bottom - clipRect->top)
                                 .intersected(client)
                           : client;
    // `changed` is what may be altered at all; `moved` is the part of it that receives pixels from
    // `area`. Scrolling a 100 by 100 client by dy -10 changes all of it, fills y 0 to 89 and
    // uncovers y 90 to 99.
    const QRect changed = area.intersected(clip);
    const QRect moved = area.translated(dx, dy).intersected(changed);
    // A store still to be sized is painted whole before anyone reads it.
    if (r->kind == WindowKind::Custom && !r->storePending && !r->surface.IsNull() &&
        !changed.isEmpty()) {
        // The pixels move on the store's device pixels.
        QImage& image = SurfaceImage(r->surface);
        const double ratio = r->surface.DevicePixelRatio();
        // Source and target overlap in the same image, so the pixels are copied out before they
        // are painted back.
        const QImage before = image.copy(ScaledRect(ratio, area));
        {
            QPainter painter(&image);
            painter.setClipRect(ScaledRect(ratio, changed));
            painter.drawImage(
                QPoint(ScaledCoord(ratio, area.left() + dx), ScaledCoord(ratio, area.top() + dy)),
                before);
        }
        // What was still to be painted moves along; what the move uncovered
        // is to be painted now.
        const QRegion pending = r->invalid.intersected(area).translated(dx, dy);
        // Old marks inside `changed` go, since those pixels have been replaced; marks that moved
        // come back at their new place. With dy -10, a strip waiting at y 50 to 59 waits at 40 to
        // 49 afterwards.
        r->invalid = r->invalid.subtracted(QRegion(changed)) + pending.intersected(changed);
        r->invalid += QRegion(changed).subtracted(QRegion(moved));
    }
    // Child windows move along just when the whole client scrolls. The outer widget is moved, so a
    // child with a scroll frame takes its bars with it.
    if (scrollRect == nullptr) {
        for (HWND child : r->children) {
            if (HWND__* c = WindowLayer::Live(child); c != nullptr && c->widget != nullptr) {
                QWidget* outer = OuterWidget(c);
                outer->move(outer->pos() + QPoint(dx, dy));
            }
        }
    }
    // Asks the toolkit for a later repaint; it does not paint here.
    r->widget->update(changed);
}

// ---------------------------------------------------------------------------
// CScrollBar.

bool CScrollBar::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
    // SBS_VERT in `style` makes the bar vertical; without it the bar is horizontal.
    return CWnd::Create("ScrollBar", "", style | WS_CHILD, rect, parent, id);
}

// Returns the position after limiting, as ScrollBarControlProc reports it.
int CScrollBar::SetScrollInfo(const SCROLLINFO& info, bool redraw) {
    return static_cast<int>(
        SendMessage(SBM_SETSCROLLINFO, redraw ? 1 : 0, reinterpret_cast<LPARAM>(&info)));
}

bool CScrollBar::GetScrollInfo(SCROLLINFO* info, UINT mask) const {
    if (info == nullptr) return false;
    // The mask travels inside the structure: the receiver reads fMask to learn which fields to
    // fill.
    info->fMask = mask;
    return SendMessage(SBM_GETSCROLLINFO, 0, reinterpret_cast<LPARAM>(info)) != 0;
}

int CScrollBar::SetScrollPos(int pos, bool redraw) {
    // The answer is the position before the change.
    return static_cast<int>(SendMessage(SBM_SETPOS, static_cast<WPARAM>(pos), redraw ? 1 : 0));
}

int CScrollBar::GetScrollPos() const { return static_cast<int>(SendMessage(SBM_GETPOS)); }

// Both messages are handled alike. A range that fits the page leaves the control visible but
// disabled.
void CScrollBar::SetScrollRange(int minPos, int maxPos, bool redraw) {
    SendMessage(redraw ? SBM_SETRANGEREDRAW : SBM_SETRANGE, static_cast<WPARAM>(minPos),
                static_cast<LPARAM>(maxPos));
}

void CScrollBar::GetScrollRange(int* minPos, int* maxPos) const {
    SendMessage(SBM_GETRANGE, reinterpret_cast<WPARAM>(minPos), reinterpret_cast<LPARAM>(maxPos));
}

// Asks for range and page together because the limit depends on both; answers 0 when the query
// fails.
int CScrollBar::GetScrollLimit() const {
    SCROLLINFO info;
    if (!GetScrollInfo(&info, SIF_RANGE | SIF_PAGE)) return 0;
    ScrollBarState s;
    s.min = info.nMin;
    s.max = info.nMax;
    s.page = info.nPage;
    return Limit(s);
}

// `arrows` is an ESB_ value; true means the control handled the message, whether it was enabled or
// disabled.
bool CScrollBar::EnableScrollBar(UINT arrows) {
    return SendMessage(SBM_ENABLE_ARROWS, arrows) != 0;
}
