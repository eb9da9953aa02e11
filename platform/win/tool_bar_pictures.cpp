#include "platform/win/tool_bar_pictures.h"

#include <QApplication>
#include <QIcon>
#include <QImage>
#include <QPainter>
#include <QStyle>
#include <map>
#include <optional>

namespace {

// Pictures every style draws, for the names a desktop without an icon theme
// (a bare X server) still has to show.
std::optional<QStyle::StandardPixmap> StandardPictureOf(const std::string& name) {
    static const std::map<std::string, QStyle::StandardPixmap> pictures = {
        {"document-new", QStyle::SP_FileIcon},
        {"document-open", QStyle::SP_DialogOpenButton},
        {"document-save", QStyle::SP_DialogSaveButton},
        {"help-about", QStyle::SP_MessageBoxInformation},
        {"help-contents", QStyle::SP_DialogHelpButton},
        {"go-home", QStyle::SP_DirHomeIcon},
        {"go-previous", QStyle::SP_ArrowBack},
        {"go-next", QStyle::SP_ArrowForward},
        {"window-close", QStyle::SP_DialogCloseButton},
        {"view-refresh", QStyle::SP_BrowserReload},
        {"process-stop", QStyle::SP_BrowserStop},
        {"media-playback-start", QStyle::SP_MediaPlay},
    };
    const auto it = pictures.find(name);
    if (it == pictures.end()) return std::nullopt;
    return it->second;
}

QIcon IconOf(const std::string& name) {
    const QString themeName = QString::fromStdString(name);
    if (QIcon::hasThemeIcon(themeName)) return QIcon::fromTheme(themeName);
    if (const auto standard = StandardPictureOf(name); standard && qApp != nullptr)
        return QApplication::style()->standardIcon(*standard);
    return {};
}

}  // namespace

bool RenderToolbarPicture(const std::string& name, bool enabled, COLORREF face,
                          std::vector<std::uint32_t>* pixels) {
    pixels->clear();
    if (name.empty() || qApp == nullptr) return false;
    const QIcon icon = IconOf(name);
    if (icon.isNull()) return false;
    const QPixmap pixmap = icon.pixmap(QSize(kToolbarPictureSize, kToolbarPictureSize),
                                       enabled ? QIcon::Normal : QIcon::Disabled);
    if (pixmap.isNull()) return false;
    QImage image(kToolbarPictureSize, kToolbarPictureSize, QImage::Format_RGB32);
    image.fill(QColor(GetRValue(face), GetGValue(face), GetBValue(face)));
    {
        QPainter painter(&image);
        const QSize size = pixmap.deviceIndependentSize().toSize();
        painter.drawPixmap((kToolbarPictureSize - size.width()) / 2,
                           (kToolbarPictureSize - size.height()) / 2, pixmap);
    }
    pixels->resize(kToolbarPictureSize * kToolbarPictureSize);
    for (int y = 0; y < kToolbarPictureSize; ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < kToolbarPictureSize; ++x)
            (*pixels)[static_cast<std::size_t>(y * kToolbarPictureSize + x)] = row[x] & 0xFFFFFF;
    }
    return true;
}
