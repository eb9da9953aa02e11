#pragma once
// PictureBox: a self-drawn control that keeps what is drawn on it (the
// drawing lives in the window's backing store, so it survives being
// covered and shown again until Cls or more drawing changes it).
// Coordinates are twips from the box's top left; the mouse events report
// the button (1 left, 2 right, 4 middle), the shift state (1 Shift,
// 2 Ctrl) and the position in twips. A press captures the mouse until the
// button is released, so a drag past the box's edge still reports to it.

#include <functional>
#include <string>

#include "platform/win/gdi_defs.h"
#include "platform/win/wnd.h"

namespace Forms {

class PictureBox : public CWnd {
  public:
    bool Create(CWnd& container, int left, int top, int width, int height,
                COLORREF backColor = RGB(255, 255, 255));

    COLORREF BackColor() const { return m_back; }
    // Also clears the drawing, as Cls does.
    void SetBackColor(COLORREF colour);
    COLORREF ForeColor() const { return m_fore; }
    void SetForeColor(COLORREF colour) { m_fore = colour; }
    int ScaleWidth() const;
    int ScaleHeight() const;

    // Clears to the back colour; CurrentX and CurrentY go to 0.
    void Cls();
    // A line from (x1, y1) to (x2, y2) in the colour (the fore colour when
    // CLR_INVALID); the current point moves to (x2, y2).
    void Line(int x1, int y1, int x2, int y2, COLORREF colour = CLR_INVALID);
    // A filled rectangle between two corners.
    void FillBox(int x1, int y1, int x2, int y2, COLORREF colour);
    // The size of the text Print writes, in points (8 unless set): the
    // dialog font's face at that size, so text keeps its size in twips
    // whatever the screen's dpi.
    void SetFontSize(double points) { m_fontPoints = points; }
    double FontSize() const { return m_fontPoints; }
    // The text at the current point in the fore colour; the current point
    // then moves to the start of the next line.
    void Print(const std::string& text);
    int TextWidth(const std::string& text) const;
    int TextHeight(const std::string& text) const;

    double currentX = 0;
    double currentY = 0;

    std::function<void(int button, int shift, int x, int y)> onMouseDown;
    std::function<void(int button, int shift, int x, int y)> onMouseMove;
    std::function<void(int button, int shift, int x, int y)> onMouseUp;
    std::function<void()> onDblClick;

    void OnLButtonDown(UINT flags, CPoint point) override;
    void OnLButtonUp(UINT flags, CPoint point) override;
    void OnLButtonDblClk(UINT flags, CPoint point) override;
    void OnRButtonDown(UINT flags, CPoint point) override;
    void OnRButtonUp(UINT flags, CPoint point) override;
    void OnMouseMove(UINT flags, CPoint point) override;

  private:
    void RaiseMouse(const std::function<void(int, int, int, int)>& event, int button, UINT flags,
                    CPoint point);
    LOGFONT TextFont() const;

    COLORREF m_back = RGB(255, 255, 255);
    COLORREF m_fore = RGB(0, 0, 0);
    double m_fontPoints = 8;
};

}  // namespace Forms
