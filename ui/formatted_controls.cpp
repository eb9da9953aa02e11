/*
 * Takes over a dialog's children whose captions hold markup and paints those captions itself. The
 * pool picks a class for each such child; subclassing copies the window's caption into m_strText,
 * measures it with RenderCaption and fits the window. From then on m_strText is the caption: text
 * queries are answered from it, WM_SETTEXT replaces it, and painting lays it out again through
 * PaintCaption. Measuring and painting build the same dialog-font reference, so their sizes agree.
 * The status bar takes another path: it remembers the pane last written and draws over it after
 * the ordinary panes.
 */
#include "ui/formatted_controls.h"

#include <algorithm>
#include <cstring>

#include "platform/win/frame_control.h"

namespace {

// The first 126 characters decide whether a caption is formatted (a longer
// caption with its only "{" beyond them keeps the system's drawing).
constexpr std::size_t kInspectedCharacters = 126;

bool HoldsMarkup(const std::string& text) {
    return text.substr(0, std::min(text.size(), kInspectedCharacters)).find('{') !=
           std::string::npos;
}

// Capacity counts the terminator, the answer does not. A text of 12 bytes with a capacity of 10
// yields 9 bytes, a terminating zero and the answer 9.
LRESULT CopyText(const std::string& text, WPARAM capacity, LPARAM buffer) {
    auto* out = reinterpret_cast<char*>(buffer);
    // capacity is unsigned, so at zero capacity - 1 would wrap to a huge value and no longer limit
    // the copy.
    if (out == nullptr || capacity == 0) return 0;
    const std::size_t n = std::min<std::size_t>(text.size(), capacity - 1);
    std::memcpy(out, text.data(), n);
    out[n] = '\0';
    return static_cast<LRESULT>(n);
}

// A context holding the dialog font: the reference the captions are laid
// out in, so a formatted caption is as large as the plain texts beside it.
class DialogFontReference {
  public:
    DialogFontReference() {
        m_dc.CreateCompatibleDC(nullptr);
        const LOGFONT lf = GetDialogFont();
        m_font.CreateFontIndirect(&lf);
        // The layout code reads the reference through the context's current font, so the font is
        // created and selected before Get is used.
        m_old = m_dc.SelectObject(&m_font);
    }
    ~DialogFontReference() {
        // Members are destroyed in reverse order, m_font before m_dc, so the font is deselected
        // here while both still exist.
        if (m_old != nullptr) m_dc.SelectObject(m_old);
    }
    DialogFontReference(const DialogFontReference&) = delete;
    DialogFontReference& operator=(const DialogFontReference&) = delete;
    CDC* Get() { return &m_dc; }

  private:
    CDC m_dc;
    CFont m_font;
    CFont* m_old = nullptr;
};

// Renders a caption in the dialog font; the rectangle Render answers.
CRect RenderCaption(CBitmapControl& render, const std::string& markup) {
    // A font 13 high and a caption 40 wide give (0, 3, 40, 22): the height is the font's plus 6,
    // and the top is how far the main line lies below the superscript line, not a place in the
    // window.
    DialogFontReference reference;
    return render.Render(markup, nullptr, reference.Get());
}

// Paints a caption laid out as RenderCaption lays it out, its bitmap's
// top-left corner at (x, y), in the text colour of the control's state: the
// etched look when disabled.
void PaintCaption(CDC& dc, const std::string& markup, int x, int y, bool disabled) {
    DialogFontReference reference;
    // The small lines overlap in height and the shadow copy lies on the highlight, so opaque glyph
    // cells would wipe out text drawn before them.
    dc.SetBkMode(TRANSPARENT);
    if (disabled) {
        // The highlight goes down first, one pixel right and lower; in the reverse order it would
        // cross the shadow letters.
        dc.SetTextColor(GetSysColor(COLOR_BTNHIGHLIGHT));
        CBitmapControl::DrawAsRendered(markup, &dc, x + 1, y + 1, reference.Get());
        dc.SetTextColor(GetSysColor(COLOR_BTNSHADOW));
    } else {
        dc.SetTextColor(GetSysColor(COLOR_BTNTEXT));
    }
    CBitmapControl::DrawAsRendered(markup, &dc, x, y, reference.Get());
}

// The window's rectangle in its parent's client coordinates.
CRect RectInParent(const CWnd& wnd) {
    // GetWindowRect answers in screen coordinates, while SetWindowPos places a child in its
    // parent's client coordinates, hence the conversion.
    CRect r;
    wnd.GetWindowRect(&r);
    if (CWnd* parent = wnd.GetParent()) parent->ScreenToClient(&r);
    return r;
}

void Repaint(CWnd& wnd) {
    if (wnd.IsWindowVisible()) wnd.Invalidate();
}

// WM_GETTEXT and WM_GETTEXTLENGTH of a formatted control answer its
// markup; true when the message was one of them.
bool AnswerTextQuery(const std::string& markup, UINT message, WPARAM wParam, LPARAM lParam,
                     LRESULT* result) {
    if (message == WM_GETTEXT) {
        *result = CopyText(markup, wParam, lParam);
        return true;
    }
    if (message == WM_GETTEXTLENGTH) {
        *result = static_cast<LRESULT>(markup.size());
        return true;
    }
    return false;
}

}  // namespace

// ---------------------------------------------------------------------------
// CStaticFmt.

void CStaticFmt::PreSubclassWindow() {
    // Comes first: once messages reach WindowProc, a text query is answered from m_strText and no
    // longer from the window's own caption.
    m_strText = GetWindowText();
    // A group box is a Button window told apart by its type bits. This is settled before Fit,
    // which leaves such a control's size alone.
    m_bGroupBox = GetClassName() == "Button" && (GetStyle() & BS_TYPEMASK) == BS_GROUPBOX;
    m_nEnabled = IsWindowEnabled() ? 1 : 0;
    Fit(true);
    CStatic::PreSubclassWindow();
}

// move is true only at takeover: the main line lies 3 pixels below the rendering's top, so the
// window rises by 3 and the text keeps its place. WM_SETTEXT passes false, or each new text would
// push the control up another 3 pixels.
void CStaticFmt::Fit(bool move) {
    const CRect rendered = RenderCaption(m_render, m_strText);
    // A group box keeps its frame; only texts take their caption's size.
    if (m_bGroupBox) return;
    const CRect r = RectInParent(*this);
    const int top = move ? r.top - rendered.top : r.top;
    SetWindowPos(nullptr, r.left, top, rendered.Width() + 1, rendered.Height() + 1,
                 SWP_NOZORDER | SWP_NOACTIVATE);
}

LRESULT CStaticFmt::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    LRESULT answer = 0;
    if (AnswerTextQuery(m_strText, message, wParam, lParam, &answer)) return answer;
    switch (message) {
        case WM_SETTEXT:
            // The text is not passed on to the base class; m_strText is what later queries and
            // paints read. A null text empties the markup.
            m_strText = lParam != 0 ? reinterpret_cast<const char*>(lParam) : "";
            Fit(false);
            Repaint(*this);
            return 1;
        case WM_ENABLE:
            if ((wParam != 0 ? 1 : 0) != m_nEnabled) {
                m_nEnabled = wParam != 0 ? 1 : 0;
                Repaint(*this);
            }
            return 0;
        default:
            return CStatic::WindowProc(message, wParam, lParam);
    }
}

void CStaticFmt::OnPaint() {
    CPaintDC dc(this);
    const CRect rendered = RenderCaption(m_render, m_strText);
    if (m_bGroupBox) {
        CRect client;
        GetClientRect(&client);
        // The etched frame, with the caption over its top edge.
        const int middle = rendered.Height() / 2;
        // A caption 19 high puts the top of the frame at y = 9. The two rectangles lie one pixel
        // apart with their colours swapped, which gives the groove.
        const CRect outer(0, middle, client.right - 1, client.bottom - 1);
        const CRect inner(1, middle + 1, client.right, client.bottom);
        dc.Draw3dRect(&outer, GetSysColor(COLOR_BTNSHADOW), GetSysColor(COLOR_BTNHIGHLIGHT));
        dc.Draw3dRect(&inner, GetSysColor(COLOR_BTNHIGHLIGHT), GetSysColor(COLOR_BTNSHADOW));
        // Clears the frame behind the caption, from 6 to width + 10 for a text from 8 to width +
        // 8. It has to come after the frame and before the caption.
        dc.FillSolidRect(6, 0, rendered.Width() + 4, rendered.Height(), GetSysColor(COLOR_BTNFACE));
        PaintCaption(dc, m_strText, 8, -rendered.top / 2, m_nEnabled == 0);
        return;
    }
    PaintCaption(dc, m_strText, 0, 0, m_nEnabled == 0);
}

// ---------------------------------------------------------------------------
// Check boxes and radio buttons.

void CCheckFmtBase::PreSubclassWindow() {
    const int id = GetDlgCtrlID();
    // The WM_COMMAND words are built once, the control's id in the low word and the notification
    // in the high word; WindowProc sends them on focus changes.
    m_wKillFocus = MAKEWPARAM(id, BN_KILLFOCUS);
    m_wSetFocus = MAKEWPARAM(id, BN_SETFOCUS);
    m_strText = GetWindowText();
    m_nDisabled = IsWindowEnabled() ? 0 : 1;
    // Only the measured rectangle is wanted; the bitmap Render makes goes away with this local.
    CBitmapControl render;
    const CRect rendered = RenderCaption(render, m_strText);
    const int w = rendered.Width(), h = rendered.Height();
    const CSize box = GetCheckBoxImageSize();
    const CRect r = RectInParent(*this);
    // The control may grow but does not shrink. A box 13 high, a caption 19 high and a control 16
    // high give height 20, text top 0 and box top 3, and the window moves up by 2.
    const int height = std::max(r.Height(), h + 1);
    // The 9 spare pixels hold the gap of 5 before the text and the right side of the focus frame,
    // which ends 7 past the box and text widths.
    const int width = std::max(r.Width(), w + box.cx + 9);
    m_nTextTop = (height - (h + 1)) / 2;
    const int boxTop = (height - box.cy) / 2;
    m_rcBox = CRect(0, boxTop, box.cx, boxTop + box.cy);
    // The control keeps its left edge and its vertical centre.
    SetWindowPos(nullptr, r.left, r.top - (height - r.Height()) / 2, width, height,
                 SWP_NOZORDER | SWP_NOACTIVATE);
    CButton::PreSubclassWindow();
    Invalidate();
}

LRESULT CCheckFmtBase::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    LRESULT answer = 0;
    if (AnswerTextQuery(m_strText, message, wParam, lParam, &answer)) return answer;
    switch (message) {
        case WM_SETTEXT: {
            m_strText = lParam != 0 ? reinterpret_cast<const char*>(lParam) : "";
            CBitmapControl render;
            const CRect rendered = RenderCaption(render, m_strText);
            const CRect r = RectInParent(*this);
            // Only the width is fitted again: the rendering's height depends on the font and not
            // on the text, so m_nTextTop and the box still hold.
            const int width = std::max(r.Width(), rendered.Width() + m_rcBox.Width() + 9);
            SetWindowPos(nullptr, 0, 0, width, r.Height(), SWP_NOZORDER | SWP_NOMOVE);
            Repaint(*this);
            return 1;
        }
        case WM_ENABLE:
            if ((wParam == 0 ? 1 : 0) != m_nDisabled) {
                m_nDisabled = wParam == 0 ? 1 : 0;
                Repaint(*this);
            }
            return 0;
        case WM_SETFOCUS:
        case WM_KILLFOCUS: {
            // The base class goes first, so the parent's handler runs after the control has dealt
            // with the focus change itself.
            const LRESULT result = CButton::WindowProc(message, wParam, lParam);
            Invalidate(false);
            if (CWnd* parent = GetParent())
                parent->SendMessage(WM_COMMAND, message == WM_SETFOCUS ? m_wSetFocus : m_wKillFocus,
                                    reinterpret_cast<LPARAM>(m_hWnd));
            return result;
        }
        default:
            return CButton::WindowProc(message, wParam, lParam);
    }
}

void CCheckFmtBase::OnPaint() {
    CPaintDC dc(this);
    CBitmapControl render;
    const CRect rendered = RenderCaption(render, m_strText);
    // The check, push and focus states are asked of the base class at each paint, so there is no
    // copy here to keep in step.
    const UINT state = static_cast<UINT>(SendMessage(BM_GETSTATE));
    const bool marked = (state & (BST_CHECKED | BST_INDETERMINATE)) != 0;
    const bool pushed = (state & BST_PUSHED) != 0;
    UINT flags = m_bRadio ? DFCS_BUTTONRADIO : DFCS_BUTTONCHECK;
    // A disabled control ignores the pushed bit, and an indeterminate one gets the same mark as a
    // checked one.
    if (m_nDisabled) {
        flags |= DFCS_INACTIVE | (marked ? DFCS_CHECKED : 0);
    } else {
        if (marked) flags |= DFCS_CHECKED;
        if (pushed) flags |= DFCS_PUSHED;
    }
    DrawFrameControl(&dc, &m_rcBox, DFC_BUTTON, flags);
    PaintCaption(dc, m_strText, m_rcBox.Width() + 5, m_nTextTop, m_nDisabled != 0);
    // Every paint starts from a clean face, so the focus frame is drawn
    // whenever the control has the focus (not toggled in XOR).
    if (state & BST_FOCUS) {
        // With a box 13 wide and a caption 40 wide the frame runs from 17 to 60 around a text from
        // 18 to 58, inside the minimum width of 62.
        const CRect focus(m_rcBox.Width() + 4, m_nTextTop + 1,
                          m_rcBox.Width() + rendered.Width() + 7,
                          m_nTextTop + rendered.Height() + 1);
        dc.DrawFocusRect(&focus);
    }
}

// ---------------------------------------------------------------------------
// CPushButtonFmt.

void CPushButtonFmt::PreSubclassWindow() {
    m_strText = GetWindowText();
    // Owner-drawn, visible and a tab stop; a disabled button stays disabled
    // and a group keeps its start.
    const DWORD keep = GetStyle() & (WS_DISABLED | WS_GROUP);
    SetStyle(WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_OWNERDRAW | keep);
    Fit();
    CButton::PreSubclassWindow();
}

// Grows the window to the right and downwards, without shrinking it. With t = 3 the least size is
// the caption's height + 5 and its width + 14: a caption 50 by 19 in a button 75 by 20 gives 75 by
// 24 and a text origin of (12, 2).
void CPushButtonFmt::Fit() {
    CBitmapControl render;
    const CRect rendered = RenderCaption(render, m_strText);
    const int w = rendered.Width(), t = rendered.top, b = rendered.bottom;
    const CRect r = RectInParent(*this);
    const int height = std::max(r.Height(), b - 3 * t + 11);
    const int width = std::max(r.Width(), w - 2 * t + 20);
    m_nTextLeft = (width - w) / 2;
    m_nTextTop = (height + t - b) / 2;
    SetWindowPos(nullptr, 0, 0, width, height, SWP_NOZORDER | SWP_NOMOVE);
}

LRESULT CPushButtonFmt::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    LRESULT answer = 0;
    if (AnswerTextQuery(m_strText, message, wParam, lParam, &answer)) return answer;
    switch (message) {
        case WM_SETTEXT:
            m_strText = lParam != 0 ? reinterpret_cast<const char*>(lParam) : "";
            Fit();
            Repaint(*this);
            return 1;
        // DrawItem paints the whole item rectangle, so erasing beforehand would only make the
        // button flicker.
        case WM_ERASEBKGND:
            return 1;
        default:
            return CButton::WindowProc(message, wParam, lParam);
    }
}

void CPushButtonFmt::DrawItem(DRAWITEMSTRUCT* item) {
    if (item == nullptr || item->surface == nullptr) return;
    CDC dc;
    dc.AttachSurface(item->surface);
    const bool pressed = (item->itemState & ODS_SELECTED) != 0;
    const bool disabled = (item->itemState & ODS_DISABLED) != 0;
    const CRect area(item->rcItem);
    DrawFrameControl(
        &dc, &area, DFC_BUTTON,
        DFCS_BUTTONPUSH | (pressed ? DFCS_PUSHED : 0) | (disabled ? DFCS_INACTIVE : 0));
    if (item->itemState & ODS_FOCUS) {
        CRect focus = area;
        focus.DeflateRect(5, 5);
        dc.DrawFocusRect(&focus);
    }
    // The caption follows the pressed face by one pixel; a disabled caption stays where it is.
    const int shift = pressed && !disabled ? 1 : 0;
    PaintCaption(dc, m_strText, m_nTextLeft + shift, m_nTextTop + shift, disabled);
}

// ---------------------------------------------------------------------------
// CStatusBarFmt.

bool CStatusBarFmt::IsFormattedText(const char* text) const {
    // Looks at the whole text, without the limit of 126 characters that HoldsMarkup keeps.
    return text != nullptr && std::strchr(text, '{') != nullptr;
}

bool CStatusBarFmt::SetPaneText(int index, const char* text, bool) {
    // One pane is tracked at a time: a later text for another pane takes over both m_nPane and
    // m_bFormatted.
    m_nPane = index;
    m_bFormatted = IsFormattedText(text != nullptr ? text : "");
    // The pane is always repainted: a formatted text is drawn over it.
    return CStatusBar::SetPaneText(index, text, true);
}

void CStatusBarFmt::OnPaint() {
    CPaintDC dc(this);
    if (!m_bFormatted) {
        PaintPanes(dc);
        return;
    }
    // The markup itself must not show: the pane's text is drawn over it.
    const std::string text = GetPaneText(m_nPane);
    m_panes[static_cast<std::size_t>(m_nPane)].text.clear();
    PaintPanes(dc);
    // Put back before any return, since the next paint reads the markup from here again.
    m_panes[static_cast<std::size_t>(m_nPane)].text = text;
    CRect pane;
    GetItemRect(m_nPane, &pane);
    pane.left += 2;
    pane.top += 1;
    pane.bottom -= 1;
    dc.FillSolidRect(&pane, GetSysColor(COLOR_MENU));
    if (text.empty()) return;
    // The constructor's crop drops the 3 rows above and below the main line. Draw shifts the
    // target by the same crop, so the visible band starts at pane.top + 3.
    m_render.Render(text);
    dc.IntersectClipRect(pane.left, pane.top, pane.right, pane.bottom);
    // In opaque mode Draw copies the one-bit bitmap in one step, letters in the text colour and
    // the rest in the background colour, so both colours are set before it.
    dc.SetBkMode(OPAQUE);
    dc.SetBkColor(GetSysColor(COLOR_MENU));
    dc.SetTextColor(GetSysColor(COLOR_BTNTEXT));
    m_render.Draw(&dc, pane.left, pane.top);
}

// ---------------------------------------------------------------------------
// CFmtControlPools.

CFmtControlPools::~CFmtControlPools() {
    // The controls let go of their windows first (which may be gone).
    const auto release = [](auto& list) {
        // This runs in the destructor's body, before the vectors free the controls, so that no
        // window goes on calling an object that is gone.
        for (auto& control : list)
            if (control->m_hWnd != nullptr) control->UnsubclassWindow();
    };
    release(m_statics);
    release(m_checks);
    release(m_radios);
    release(m_buttons);
}

void CFmtControlPools::SubclassFormattedControls(CWnd* dialog) {
    if (dialog == nullptr) return;
    // The handles are gathered before any takeover, so the walk over the siblings does not depend
    // on windows that are being subclassed and resized.
    std::vector<HWND> children;
    for (CWnd* w = dialog->GetWindow(GW_CHILD); w != nullptr; w = w->GetWindow(GW_HWNDNEXT))
        children.push_back(w->m_hWnd);
    for (HWND handle : children) {
        CWnd* child = CWnd::FromHandle(handle);
        // A handle in the permanent map already has its own C++ object. This also keeps a second
        // call from taking over the same control twice.
        if (child == nullptr || CWnd::FromHandlePermanent(handle) != nullptr) continue;
        if (!HoldsMarkup(child->GetWindowText())) continue;
        // The order of the tests below matters: a check box also answers DLGC_BUTTON, so its style
        // is looked at before the last branch takes the remaining buttons as push buttons. A child
        // that matches no branch gets no object.
        const LRESULT code = child->SendMessage(WM_GETDLGCODE);
        const DWORD type = child->GetStyle() & BS_TYPEMASK;
        const bool isButton = child->GetClassName() == "Button";
        // Each visited window is taken over by its handle, so several
        // statics sharing the id -1 each get their own object.
        if (code == DLGC_STATIC) {
            // The unique_ptr keeps each control at a fixed address while the vector grows; the
            // subclassed window depends on that address.
            m_statics.push_back(std::make_unique<CStaticFmt>());
            m_statics.back()->SubclassWindow(handle);
        } else if (code & DLGC_RADIOBUTTON) {
            m_radios.push_back(std::make_unique<CRadioButtonFmt>());
            m_radios.back()->SubclassWindow(handle);
        } else if (isButton && (type == BS_CHECKBOX || type == BS_AUTOCHECKBOX ||
                                type == BS_3STATE || type == BS_AUTO3STATE)) {
            m_checks.push_back(std::make_unique<CCheckBoxFmt>());
            m_checks.back()->SubclassWindow(handle);
        } else if (code & DLGC_BUTTON) {
            m_buttons.push_back(std::make_unique<CPushButtonFmt>());
            m_buttons.back()->SubclassWindow(handle);
        }
    }
}
