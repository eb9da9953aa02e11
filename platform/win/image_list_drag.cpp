// The drag picture of CImageList (image_list.h): a widget of its own that
// floats over the window the drag is over, so the window's pixels are never
// touched.

#include <QPainter>
#include <QPointer>
#include <QWidget>

#include "platform/win/image_list.h"
#include "platform/win/qt_bridge.h"
#include "platform/win/window_record.h"

namespace {

class DragPicture final : public QWidget {
  public:
    DragPicture(const QImage& picture, QWidget* parent) : QWidget(parent), m_picture(picture) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::NoFocus);
        if (parent == nullptr) {
            setAttribute(Qt::WA_TranslucentBackground);
            // Over the screen: a frameless window that takes neither the
            // focus nor the mouse.
            setWindowFlags(Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowTransparentForInput |
                           Qt::WindowDoesNotAcceptFocus);
            setAttribute(Qt::WA_ShowWithoutActivating);
        }
        resize(picture.size());
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        // Where the picture is masked the window beneath shows through.
        QPainter painter(this);
        painter.drawImage(0, 0, m_picture);
    }

  private:
    QImage m_picture;
};

struct DragState {
    bool started = false;
    QImage picture;  // ARGB, transparent where the picture is masked
    QPoint hotSpot;
    QPoint at;
    bool shown = true;
    QPointer<DragPicture> widget;
};

DragState& Drag() {
    static DragState state;
    return state;
}

void Place() {
    DragState& d = Drag();
    if (d.widget == nullptr) return;
    d.widget->move(d.at - d.hotSpot);
    d.widget->raise();
    d.widget->setVisible(d.shown);
}

void DropWidget() {
    DragState& d = Drag();
    if (d.widget != nullptr) {
        // The window beneath shows again at once.
        d.widget->hide();
        delete d.widget.data();
    }
    d.widget = nullptr;
}

}  // namespace

bool CImageList::BeginDrag(int index, CPoint hotSpot) {
    const CSurface* picture = GetImage(index);
    if (picture == nullptr) return false;
    EndDrag();
    QImage image = SurfaceImage(*picture).convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x)
            if (IsMasked(index, x, y)) line[x] = 0;
    }
    DragState& d = Drag();
    d.started = true;
    d.picture = image;
    d.hotSpot = QPoint(hotSpot.x, hotSpot.y);
    d.shown = true;
    return true;
}

bool CImageList::DragEnter(CWnd* lock, CPoint point) {
    DragState& d = Drag();
    if (!d.started) return false;
    DropWidget();
    QWidget* over = nullptr;
    if (lock != nullptr) {
        HWND__* r = WindowLayer::Live(lock->m_hWnd);
        if (r == nullptr || r->widget == nullptr) return false;
        over = OuterWidget(r);
    }
    d.widget = new DragPicture(d.picture, over);
    d.at = QPoint(point.x, point.y);
    d.shown = true;
    Place();
    return true;
}

bool CImageList::DragMove(CPoint point) {
    DragState& d = Drag();
    if (!d.started) return false;
    d.at = QPoint(point.x, point.y);
    Place();
    return true;
}

bool CImageList::DragShowNolock(bool show) {
    DragState& d = Drag();
    if (!d.started) return false;
    d.shown = show;
    Place();
    return true;
}

bool CImageList::DragLeave(CWnd*) {
    if (!Drag().started) return false;
    DropWidget();
    return true;
}

void CImageList::EndDrag() {
    DropWidget();
    Drag() = DragState{};
}
