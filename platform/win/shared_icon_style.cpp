#include "platform/win/shared_icon_style.h"

#include <QApplication>
#include <QGuiApplication>
#include <QPalette>
#include <QWidget>

SharedIconStyle::SharedIconStyle(QStyle* base) : QProxyStyle(base) {}

QIcon SharedIconStyle::standardIcon(StandardPixmap which, const QStyleOption* option,
                                    const QWidget* widget) const {
    // An option carries state (size, direction, palette, flags) the icon may
    // follow: such questions go to the base style every time.
    if (option != nullptr) return QProxyStyle::standardIcon(which, option, widget);
    ++m_requests;
    const int direction = widget != nullptr ? static_cast<int>(widget->layoutDirection()) : -1;
    const QPalette palette = widget != nullptr ? widget->palette() : QApplication::palette();
    const Key key{static_cast<int>(which), direction,
                  static_cast<int>(QGuiApplication::layoutDirection()), palette.cacheKey()};
    if (const auto it = m_icons.find(key); it != m_icons.end()) return it->second;
    ++m_baseRequests;
    QIcon icon = QProxyStyle::standardIcon(which, option, widget);
    m_icons.emplace(key, icon);
    return icon;
}
