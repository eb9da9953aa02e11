/*
 * Draws straight onto a child window whose picture is kept, and turns that window's mouse messages
 * into callbacks. Callers work in twips; each drawing method converts to pixels on its way to a
 * device context opened for that call. Cls, Line and Print share the current point and update it
 * even before Create has made a window, while the drawing itself needs one. Print and the two
 * measuring methods take their font from TextFont, so measured sizes match the written text.
 */
#include "platform/forms/picture_box.h"

#include <cmath>

#include "platform/forms/form_controls.h"
#include "platform/forms/twips.h"
#include "platform/win/dc.h"
#include "platform/win/gdi_objects.h"
#include "platform/win/wnd.h"

namespace Forms {

namespace {

// The buttons that hold the mouse capture: a release gives it up only when none of these bits is
// left in the flags.
constexpr UINT kPictureButtonMask = MK_LBUTTON | MK_RBUTTON | 0x0010;  // the middle button

int PictureShiftState(UINT flags) {
    return ((flags & MK_SHIFT) != 0 ? 1 : 0) | ((flags & MK_CONTROL) != 0 ? 2 : 0);
}

// Used for moves, where several buttons may be down at once: left and right together give 3, none
// gives 0. Presses and releases pass a single button number instead.
int PictureButtons(UINT flags) {
    return ((flags & MK_LBUTTON) != 0 ? 1 : 0) | ((flags & MK_RBUTTON) != 0 ? 2 : 0) |
           ((flags & 0x0010) != 0 ? 4 : 0);
}

}  // namespace

bool PictureBox::Create(CWnd& container, int left, int top, int width, int height,
                        COLORREF backColor) {
    if (container.m_hWnd == nullptr) return false;
    // Set before the window is made, because the Cls below already paints with it.
    m_back = backColor;
    if (!CreateEx(0, kCustomWindowClass, "", WS_CHILD | WS_VISIBLE | WS_GROUP,
                  TwipsRect(left, top, width, height), &container, NewControlId()))
        return false;
    // What Line, FillBox and Print draw is the picture itself: it stays
    // while the box is hidden or covered, as a drawing on paper would.
    KeepWindowPicture(m_hWnd);
    Cls();
    return true;
}

void PictureBox::SetBackColor(COLORREF colour) {
    m_back = colour;
    Cls();
}

int PictureBox::ScaleWidth() const {
    CRect client;
    GetClientRect(&client);
    return PixelsToTwipsX(client.Width());
}

int PictureBox::ScaleHeight() const {
    CRect client;
    GetClientRect(&client);
    return PixelsToTwipsY(client.Height());
}

void PictureBox::Cls() {
    currentX = currentY = 0;
    if (m_hWnd == nullptr) return;
    CClientDC dc(this);
    CRect client;
    GetClientRect(&client);
    dc.FillSolidRect(&client, m_back);
}

void PictureBox::Line(int x1, int y1, int x2, int y2, COLORREF colour) {
    // The current point moves ahead of the window test, so it follows the calls even when nothing
    // can be drawn.
    currentX = x2;
    currentY = y2;
    if (m_hWnd == nullptr) return;
    CClientDC dc(this);
    CPen pen(PS_SOLID, 1, colour == CLR_INVALID ? m_fore : colour);
    CPen* old = dc.SelectObject(&pen);
    const int px2 = TwipsToPixelsX(x2), py2 = TwipsToPixelsY(y2);
    dc.MoveTo(TwipsToPixelsX(x1), TwipsToPixelsY(y1));
    dc.LineTo(px2, py2);
    // The line includes its end point, so joined pieces leave no gap.
    dc.SetPixel(px2, py2, colour == CLR_INVALID ? m_fore : colour);
    // The old pen goes back first: a GDI object must not be destroyed while selected, and `pen`,
    // declared after `dc`, is destroyed before it.
    dc.SelectObject(old);
}

void PictureBox::FillBox(int x1, int y1, int x2, int y2, COLORREF colour) {
    if (m_hWnd == nullptr) return;
    CClientDC dc(this);
    // The corners may come in either order. The right and bottom edges are not filled: at 96 dpi,
    // corners at 0 and 150 twips cover pixels 0 to 9. The current point stays where it is.
    CRect box(TwipsToPixelsX(std::min(x1, x2)), TwipsToPixelsY(std::min(y1, y2)),
              TwipsToPixelsX(std::max(x1, x2)), TwipsToPixelsY(std::max(y1, y2)));
    dc.FillSolidRect(&box, colour);
}

void PictureBox::Print(const std::string& text) {
    if (m_hWnd != nullptr) {
        CClientDC dc(this);
        const LOGFONT face = TextFont();
        CFont font;
        font.CreateFontIndirect(&face);
        CFont* old = dc.SelectObject(&font);
        // Only the letters are drawn; the picture behind them shows through.
        dc.SetBkMode(TRANSPARENT);
        dc.SetTextColor(m_fore);
        dc.TextOut(TwipsToPixelsX(static_cast<int>(currentX)),
                   TwipsToPixelsY(static_cast<int>(currentY)), text);
        dc.SelectObject(old);
    }
    currentX = 0;
    // TextHeight measures with the same font, so the next Print starts right below this text.
    currentY += TextHeight(text);
}

int PictureBox::TextWidth(const std::string& text) const {
    // The device context takes a non-const window, hence the cast; measuring draws nothing.
    CClientDC dc(const_cast<PictureBox*>(this));
    const LOGFONT face = TextFont();
    CFont font;
    font.CreateFontIndirect(&face);
    CFont* old = dc.SelectObject(&font);
    const CSize size = dc.GetTextExtent(text);
    dc.SelectObject(old);
    return PixelsToTwipsX(size.cx);
}

int PictureBox::TextHeight(const std::string& text) const {
    CClientDC dc(const_cast<PictureBox*>(this));
    const LOGFONT face = TextFont();
    CFont font;
    font.CreateFontIndirect(&face);
    CFont* old = dc.SelectObject(&font);
    // Empty text is measured as "0", so Print("") still moves down one line instead of staying in
    // place.
    const CSize size = dc.GetTextExtent(text.empty() ? std::string("0") : text);
    dc.SelectObject(old);
    return PixelsToTwipsY(size.cy);
}

LOGFONT PictureBox::TextFont() const {
    LOGFONT face = GetDialogFont();
    // A negative height asks for the character size without the internal leading. 8 points at 96
    // dpi are 8 * 96 / 72 = 10.67, so the height becomes -11.
    face.lfHeight = -static_cast<LONG>(std::lround(m_fontPoints * LogicalDpiY() / 72.0));
    // Zero lets the width follow the new height; a width kept from the dialog font would distort
    // the letters.
    face.lfWidth = 0;
    return face;
}

void PictureBox::RaiseMouse(const std::function<void(int, int, int, int)>& event, int button,
                            UINT flags, CPoint point) {
    // An unset callback is skipped. During a captured drag the point may lie outside the box, so
    // the twips can be negative.
    if (event) event(button, PictureShiftState(flags), PixelsToTwipsX(point.x), PixelsToTwipsY(point.y));
}

void PictureBox::OnLButtonDown(UINT flags, CPoint point) {
    SetCapture();
    RaiseMouse(onMouseDown, 1, flags, point);
}

void PictureBox::OnLButtonUp(UINT flags, CPoint point) {
    // The flags tell which buttons are still down, so letting go of the left one while the right
    // is held keeps the capture. The GetCapture test avoids taking it from another window.
    if ((flags & kPictureButtonMask) == 0 && GetCapture() == this) ReleaseCapture();
    RaiseMouse(onMouseUp, 1, flags, point);
}

void PictureBox::OnLButtonDblClk(UINT, CPoint) {
    if (onDblClick) onDblClick();
}

void PictureBox::OnRButtonDown(UINT flags, CPoint point) {
    if (GetCapture() != this) SetCapture();
    RaiseMouse(onMouseDown, 2, flags, point);
}

void PictureBox::OnRButtonUp(UINT flags, CPoint point) {
    if ((flags & kPictureButtonMask) == 0 && GetCapture() == this) ReleaseCapture();
    RaiseMouse(onMouseUp, 2, flags, point);
}

void PictureBox::OnMouseMove(UINT flags, CPoint point) {
    RaiseMouse(onMouseMove, PictureButtons(flags), flags, point);
}

}  // namespace Forms
