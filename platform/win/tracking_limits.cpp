// The sizes a top-level window or document window may be dragged to: the
// layer asks the window (WM_GETMINMAXINFO) when it is made, when it shows
// and when the user presses on its frame to size it, and gives the answer
// to the toolkit as the outer widget's least and greatest size.

#include <QEvent>
#include <QMdiSubWindow>
#include <QWidget>
#include <algorithm>

#include "platform/win/window_record.h"

namespace {

constexpr int kNoLimit = QWIDGETSIZE_MAX;
const QString kWatchName = QStringLiteral("CvTrackingLimits");

// One per watched window, living as long as its outer widget.
class TrackingLimitsWatch : public QObject {
  public:
    TrackingLimitsWatch(HWND hwnd, QWidget* outer)
        : QObject(outer),
          m_hwnd(hwnd),
          m_baseMin(outer->minimumSize()),
          m_baseMax(outer->maximumSize()) {}

    void Ask() {
        HWND__* r = WindowLayer::Live(m_hwnd);
        auto* outer = qobject_cast<QWidget*>(parent());
        if (r == nullptr || outer == nullptr || OuterWidget(r) != outer || r->destroying) return;
        MINMAXINFO info;
        info.ptMinTrackSize = POINT{m_baseMin.width(), m_baseMin.height()};
        info.ptMaxTrackSize = POINT{m_baseMax.width(), m_baseMax.height()};
        info.ptMaxSize = info.ptMaxTrackSize;
        WindowLayer::Dispatch(m_hwnd, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info));
        if (WindowLayer::Live(m_hwnd) == nullptr) return;
        // Answers outside the toolkit's range are brought into it; a
        // greatest size below the least is raised to it.
        const int minW = std::clamp<LONG>(info.ptMinTrackSize.x, 0, kNoLimit);
        const int minH = std::clamp<LONG>(info.ptMinTrackSize.y, 0, kNoLimit);
        const int maxW = std::clamp<LONG>(info.ptMaxTrackSize.x, minW, kNoLimit);
        const int maxH = std::clamp<LONG>(info.ptMaxTrackSize.y, minH, kNoLimit);
        if (outer->minimumSize() != QSize(minW, minH)) outer->setMinimumSize(minW, minH);
        if (outer->maximumSize() != QSize(maxW, maxH)) outer->setMaximumSize(maxW, maxH);
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == parent()) {
            switch (event->type()) {
                case QEvent::Show:
                case QEvent::MouseButtonPress:
                case QEvent::NonClientAreaMouseButtonPress:
                    Ask();
                    break;
                default:
                    break;
            }
        }
        return false;
    }

  private:
    HWND m_hwnd;
    QSize m_baseMin;
    QSize m_baseMax;
};

}  // namespace

void WatchTrackingLimits(HWND hwnd) {
    HWND__* r = WindowLayer::Live(hwnd);
    if (r == nullptr || r->widget == nullptr) return;
    QWidget* outer = OuterWidget(r);
    // Only windows the user can size: top-level ones and document windows.
    if ((r->style & WS_CHILD) != 0 && qobject_cast<QMdiSubWindow*>(outer) == nullptr) return;
    // Found by name: the class has no meta-object of its own to be told
    // apart from the widget's other children by.
    auto* watch = dynamic_cast<TrackingLimitsWatch*>(
        outer->findChild<QObject*>(kWatchName, Qt::FindDirectChildrenOnly));
    if (watch == nullptr) {
        watch = new TrackingLimitsWatch(hwnd, outer);
        watch->setObjectName(kWatchName);
        outer->installEventFilter(watch);
    }
    watch->Ask();
}
