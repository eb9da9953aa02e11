#include "platform/win/tool_tip.h"

#include <QPainter>
#include <QWidget>

#include "platform/win/dc.h"
#include "platform/win/gdi_objects.h"
#include "platform/win/qt_bridge.h"
#include "platform/win/window_record.h"

namespace {

// Pixels between the tip's left edge and its text.
constexpr int kTipTextInset = 2;

class TipWidget final : public QWidget {
  public:
    explicit TipWidget(HWND hwnd) : QWidget(nullptr), m_hwnd(hwnd) {
        setAttribute(Qt::WA_ShowWithoutActivating);
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFocusPolicy(Qt::NoFocus);
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        HWND__* r = WindowLayer::Live(m_hwnd);
        if (r == nullptr || width() <= 0 || height() <= 0) return;
        CSurface surface(width(), height());
        if (surface.IsNull()) return;
        CDC dc;
        dc.AttachSurface(&surface);
        const CRect all(0, 0, width(), height());
        dc.FillSolidRect(&all, GetSysColor(COLOR_INFOBK));
        CBrush frame;
        frame.CreateSolidBrush(GetSysColor(COLOR_INFOTEXT));
        dc.FrameRect(&all, &frame);
        auto* font = static_cast<const CFont*>(r->font);
        CFont* old = nullptr;
        if (font != nullptr && font->IsCreated()) {
            old = dc.SelectObject(const_cast<CFont*>(font));
        } else if (auto* stock = dynamic_cast<CFont*>(GetStockObject(DEFAULT_GUI_FONT))) {
            old = dc.SelectObject(stock);
        }
        TEXTMETRIC tm;
        dc.GetTextMetrics(&tm);
        dc.SetBkMode(TRANSPARENT);
        dc.SetTextColor(GetSysColor(COLOR_INFOTEXT));
        dc.TextOut(kTipTextInset, (height() - tm.tmHeight) / 2, r->text);
        if (old != nullptr) dc.SelectObject(old);
        QPainter painter(this);
        painter.drawImage(0, 0, SurfaceImage(surface));
    }

  private:
    HWND m_hwnd;
};

}  // namespace

QWidget* CreateToolTipControl(HWND hwnd, QWidget*) { return new TipWidget(hwnd); }

bool ToolTipControlProc(HWND hwnd, UINT message, WPARAM, LPARAM, LRESULT*) {
    HWND__* r = WindowLayer::Live(hwnd);
    if (r == nullptr || r->widget == nullptr) return false;
    // A new text or font shows at once.
    if (message == WM_SETTEXT || message == WM_SETFONT) r->widget->update();
    return false;
}

HWND CreateControlTipWindow(HWND owner) {
    CWnd maker;
    if (!maker.CreateEx(0, "tooltips_class32", "", WS_POPUP, CRect(0, 0, 1, 1),
                        CWnd::FromHandle(owner), 0))
        return nullptr;
    // Left without an object, so the owner of the control can subclass it.
    const HWND tip = maker.UnsubclassWindow();
    if (HWND__* r = WindowLayer::Live(tip); r != nullptr && r->widget != nullptr) {
        r->widget->setWindowFlags(Qt::ToolTip | Qt::FramelessWindowHint |
                                  Qt::WindowTransparentForInput | Qt::WindowDoesNotAcceptFocus);
        r->widget->setAttribute(Qt::WA_ShowWithoutActivating);
    }
    return tip;
}
