/*
 * Converts between twips and pixels through one rounding helper. The resolution is asked of the
 * primary screen at each conversion and not stored, so pixel results kept by a caller can go stale
 * when it changes.
 */
#include "platform/forms/twips.h"

#include <QGuiApplication>
#include <QScreen>
#include <cmath>

namespace Forms {

namespace {

constexpr int kTwipsPerInch = 1440;
constexpr int kFallbackDpi = 96;

int TwipsScreenDpi(bool across) {
    if (QGuiApplication::instance() == nullptr) return kFallbackDpi;
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (screen == nullptr) return kFallbackDpi;
    const double dpi = across ? screen->logicalDotsPerInchX() : screen->logicalDotsPerInchY();
    // Readings below 24 fall back to 96, which also keeps zero out of the divisor in the
    // pixel-to-twip conversions.
    return dpi >= 24 ? static_cast<int>(std::lround(dpi)) : kFallbackDpi;
}

int TwipsScale(int value, int num, int den) {
    // The product is formed in double so it cannot overflow int. Rounding loses detail: at 96 dpi
    // 20 twips become 1 pixel, which converts back to 15.
    return static_cast<int>(std::lround(static_cast<double>(value) * num / den));
}

}  // namespace

int LogicalDpiX() { return TwipsScreenDpi(true); }
int LogicalDpiY() { return TwipsScreenDpi(false); }

int TwipsToPixelsX(int twips) { return TwipsScale(twips, LogicalDpiX(), kTwipsPerInch); }
int TwipsToPixelsY(int twips) { return TwipsScale(twips, LogicalDpiY(), kTwipsPerInch); }
int PixelsToTwipsX(int pixels) { return TwipsScale(pixels, kTwipsPerInch, LogicalDpiX()); }
int PixelsToTwipsY(int pixels) { return TwipsScale(pixels, kTwipsPerInch, LogicalDpiY()); }

CRect TwipsRect(int left, int top, int width, int height) {
    const int l = TwipsToPixelsX(left), t = TwipsToPixelsY(top);
    return CRect(l, t, l + TwipsToPixelsX(width), t + TwipsToPixelsY(height));
}

}  // namespace Forms
