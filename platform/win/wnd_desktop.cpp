// What the desktop offers every window: system colours, the dialog font and
// its units, the wait cursor, opening addresses, the beep.

#include "platform/win/wnd.h"

#include <QApplication>
#include <QByteArray>
#include <QColor>
#include <QCursor>
#include <QDesktopServices>
#include <QFont>
#include <QFontInfo>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QPalette>
#include <QString>
#include <QUrl>
#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <utility>

#include "platform/win/gdi_defs.h"
#include "platform/win/win_app.h"

// Answers desktop queries in Win32 terms from the Qt application's state. Colours, font data and
// address opening first ask WinApp::EnsureStarted; colours, units and font fall back to fixed
// values if it fails, while the wait cursor and the beep only test qApp and start nothing. Two
// replaceable hooks, one for opening addresses and one for the beep, live in function-local
// statics. Their setters hand back the previous hook so that a caller can restore it, and an
// installed hook takes the place of the Qt call.
COLORREF GetSysColor(int index) {
    if (!WinApp::EnsureStarted()) return RGB(192, 192, 192);
    const QPalette palette = QApplication::palette();
    QColor c;
    switch (index) {
        case COLOR_SCROLLBAR:
            c = palette.color(QPalette::Button);
            break;
        case COLOR_ACTIVECAPTION:
            c = palette.color(QPalette::Highlight);
            break;
        case COLOR_MENU:
            c = palette.color(QPalette::Window);
            break;
        case COLOR_WINDOW:
            c = palette.color(QPalette::Base);
            break;
        case COLOR_WINDOWTEXT:
            c = palette.color(QPalette::Text);
            break;
        case COLOR_HIGHLIGHT:
            c = palette.color(QPalette::Highlight);
            break;
        case COLOR_HIGHLIGHTTEXT:
            c = palette.color(QPalette::HighlightedText);
            break;
        case COLOR_BTNFACE:
            c = palette.color(QPalette::Button);
            break;
        case COLOR_BTNSHADOW:
            c = palette.color(QPalette::Mid);
            break;
        case COLOR_GRAYTEXT:
            c = palette.color(QPalette::Disabled, QPalette::Text);
            break;
        case COLOR_BTNTEXT:
            c = palette.color(QPalette::ButtonText);
            break;
        case COLOR_BTNHIGHLIGHT:
            c = palette.color(QPalette::Light);
            break;
        case COLOR_3DDKSHADOW:
            c = palette.color(QPalette::Shadow);
            break;
        case COLOR_3DLIGHT:
            c = palette.color(QPalette::Midlight);
            break;
        case COLOR_INFOTEXT:
            c = palette.color(QPalette::ToolTipText);
            break;
        case COLOR_INFOBK:
            c = palette.color(QPalette::ToolTipBase);
            break;
        default:
            c = palette.color(QPalette::Window);
            break;
    }
    return RGB(c.red(), c.green(), c.blue());
}

CSize GetDialogBaseUnits() {
    if (!WinApp::EnsureStarted()) return {7, 15};
    const QFontMetrics metrics(QApplication::font());
    // The average width of the letters, as dialog units have always been
    // measured, and the height of a line.
    const int letters =
        metrics.horizontalAdvance("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    // Dividing the width of 52 letters by 26 gives twice the average; adding one before halving
    // rounds it. A width of 390 gives 15, then 16 / 2 = 8, where plain division by 52 would give
    // 7.
    return {(letters / 26 + 1) / 2, metrics.height()};
}

LOGFONT GetDialogFont() {
    LOGFONT lf;
    const char* face = "MS Sans Serif";
    lf.lfHeight = -11;
    // Declared outside the branch because face points into its buffer, which has to last until the
    // copy below.
    QByteArray family;
    if (WinApp::EnsureStarted()) {
        const QFont font = QApplication::font();
        family = font.family().toUtf8();
        face = family.constData();
        // A negative height means character height, not cell height. QFontInfo gives the pixel
        // size even for a font set in points, and the minimum of 1 avoids zero, which would ask
        // for a default size.
        lf.lfHeight = -std::max(1, QFontInfo(font).pixelSize());
    }
    std::strncpy(lf.lfFaceName, face, LF_FACESIZE - 1);
    lf.lfFaceName[LF_FACESIZE - 1] = '\0';
    return lf;
}

// Calls nest: on, on, off returns 1, 2, 1 and leaves the wait cursor showing. An off at depth zero
// is ignored, so it can't pop an override cursor that other code pushed onto Qt's stack.
int ShowWaitCursor(bool on) {
    static int depth = 0;
    if (qApp == nullptr) return depth;
    if (on) {
        QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
        ++depth;
    } else if (depth > 0) {
        QGuiApplication::restoreOverrideCursor();
        --depth;
    }
    return depth;
}

namespace {
ShellOpenHandler& ShellHandler() {
    static ShellOpenHandler handler;
    return handler;
}
std::function<void(UINT)>& BeepHook() {
    static std::function<void(UINT)> hook;
    return hook;
}
}  // namespace

ShellOpenHandler SetShellOpenHandler(ShellOpenHandler handler) {
    ShellOpenHandler previous = std::move(ShellHandler());
    ShellHandler() = std::move(handler);
    return previous;
}

int ShellOpen(const std::string& address) {
    constexpr int kRefused = 2;  // "file not found", as the shell answers
    // Completes loose input before the scheme is tested: a bare host name gains http, and an
    // absolute path becomes a file URL.
    const QUrl url = QUrl::fromUserInput(QString::fromStdString(address));
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() ||
        (scheme != "http" && scheme != "https" && scheme != "mailto" && scheme != "file"))
        return kRefused;
    // The handler comes after the scheme check but before the start and headless tests, so it
    // works without a display. It receives the completed URL, not the caller's text, and its
    // result is returned unchanged.
    if (ShellHandler()) return ShellHandler()(url.toString().toStdString());
    if (!WinApp::EnsureStarted() || WinApp::IsHeadless()) return kRefused;
    return QDesktopServices::openUrl(url) ? 42 : kRefused;
}

// An empty hook brings back the Qt beep.
std::function<void(UINT)> SetMessageBeepHook(std::function<void(UINT)> hook) {
    std::function<void(UINT)> previous = std::move(BeepHook());
    BeepHook() = std::move(hook);
    return previous;
}

void MessageBeep(UINT type) {
    if (BeepHook()) {
        BeepHook()(type);
    } else if (qApp != nullptr) {
        QApplication::beep();
    }
}
