/*
 * Turns an SVG fragment into a square of plain pixels for a button face. The fragment is wrapped
 * in a 16 x 16 document, drawn over the face colour and copied out pixel by pixel, greyed on the
 * way when the button is disabled. The scale is a parameter, so a caller that wants screen
 * resolution passes in what ToolbarPictureScale answers.
 */
#include "platform/win/tool_bar_pictures.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <algorithm>
#include <cmath>

int ToolbarPictureScale() {
    if (qGuiApp == nullptr) return 1;
    // Rounds up so a fractional ratio gets enough pixels: 1.25 gives 2, and 2.0 stays 2.
    return std::clamp(static_cast<int>(std::ceil(qGuiApp->devicePixelRatio())), 1, 8);
}

bool RenderToolbarPicture(const std::string& body, bool enabled, COLORREF face, int scale,
                          std::vector<std::uint32_t>* pixels) {
    pixels->clear();
    if (body.empty() || scale < 1) return false;
    const std::string document =
        "<svg xmlns='http://www.w3.org/2000/svg' width='16' height='16' viewBox='0 0 16 16'>" +
        body + "</svg>";
    QSvgRenderer renderer(QByteArray::fromStdString(document));
    if (!renderer.isValid()) return false;
    const int side = kToolbarPictureSize * scale;
    const QColor faceColour(GetRValue(face), GetGValue(face), GetBValue(face));
    QImage image(side, side, QImage::Format_RGB32);
    // The format has no alpha, so the face must be there first: uncovered pixels show it and
    // antialiased edges blend into it.
    image.fill(faceColour);
    {
        // The inner block ends the painter before the image's scan lines are read.
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        renderer.render(&painter, QRectF(0, 0, side, side));
    }
    pixels->resize(static_cast<std::size_t>(side) * static_cast<std::size_t>(side));
    for (int y = 0; y < side; ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < side; ++x) {
            QRgb colour = row[x];
            if (!enabled) {
                // Grey of the same lightness, then halfway to the face, so the
                // shape stays readable but plainly out of reach.
                const int grey = qGray(colour);
                // With a face channel of 192, black becomes (0 + 192) / 2 = 96, while bare grey
                // face stays 192.
                const auto lift = [grey](int faceChannel) { return (grey + faceChannel) / 2; };
                colour =
                    qRgb(lift(faceColour.red()), lift(faceColour.green()), lift(faceColour.blue()));
            }
            (*pixels)[static_cast<std::size_t>(y) * static_cast<std::size_t>(side) +
                      static_cast<std::size_t>(x)] = colour & 0xFFFFFF;
        }
    }
    return true;
}
