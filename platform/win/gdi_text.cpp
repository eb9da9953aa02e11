// Fonts and text of CDC.

#include <QFontDatabase>
#include <QGuiApplication>
#include <algorithm>
#include <cctype>
#include <cmath>
#include <map>
#include <mutex>

#include "platform/win/dc.h"
#include "platform/win/gdi_internal.h"
#include "platform/win/gdi_record.h"
#include "platform/win/win_app.h"

namespace gdi {

// Measures and draws text for CDC. A LOGFONT becomes a DeviceFont in device pixels, which
// CurrentFont keeps in the context until the font or the vertical scale changes, and measuring and
// drawing both work from it. TextOut, TabbedTextOut and DrawText all end in ExtTextOut, which
// records the call if the context is recording, maps it to device pixels and hands the run to
// DrawRun. Widths come back in device pixels and are divided by the scale for the caller. Fonts
// need a running QGuiApplication, which ToolkitReady checks for.
bool ToolkitReady() {
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr) return true;
    // The application is started only when there is none at all. If a QCoreApplication without GUI
    // exists already, it stays, the answer is false and the callers draw nothing.
    if (QCoreApplication::instance() == nullptr) WinApp::EnsureStarted();
    return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr;
}

namespace {

enum class FaceKind { Text, Symbol, Marlett };

struct FaceChoice {
    QString family;
    FaceKind kind = FaceKind::Text;
};

std::string Lower(const char* s) {
    std::string out;
    for (; *s != '\0'; ++s) out += static_cast<char>(std::tolower(static_cast<unsigned char>(*s)));
    return out;
}

// The faces the program names, as the faces this system has.
FaceChoice ChooseFace(const LOGFONT& lf) {
    static const std::map<std::string, FaceChoice> known = {
        {"ms sans serif", {"DejaVu Sans"}},
        {"microsoft sans serif", {"DejaVu Sans"}},
        {"ms shell dlg", {"DejaVu Sans"}},
        {"ms shell dlg 2", {"DejaVu Sans"}},
        {"arial", {"DejaVu Sans"}},
        {"helvetica", {"DejaVu Sans"}},
        {"tahoma", {"DejaVu Sans"}},
        {"verdana", {"DejaVu Sans"}},
        {"segoe ui", {"DejaVu Sans"}},
        {"system", {"DejaVu Sans"}},
        {"small fonts", {"DejaVu Sans Condensed"}},
        {"times new roman", {"DejaVu Serif"}},
        {"times", {"DejaVu Serif"}},
        {"ms serif", {"DejaVu Serif"}},
        {"courier new", {"DejaVu Sans Mono"}},
        {"courier", {"DejaVu Sans Mono"}},
        {"lucida console", {"DejaVu Sans Mono"}},
        {"symbol", {"DejaVu Sans", FaceKind::Symbol}},
        {"marlett", {"DejaVu Sans", FaceKind::Marlett}},
    };
    char face[LF_FACESIZE];
    std::copy(std::begin(lf.lfFaceName), std::end(lf.lfFaceName), face);
    // A name that fills the whole array has no closing zero, so the copy is cut at its last place
    // before Lower and the font database read it.
    face[LF_FACESIZE - 1] = '\0';
    // The table is asked first, so a name in it is replaced even where such a family is installed.
    // Only an unknown name that is not installed either falls through to pitch and family: 0x12
    // has the family bits of FF_ROMAN and gives the serif face.
    const auto it = known.find(Lower(face));
    if (it != known.end()) return it->second;
    if (face[0] != '\0' && QFontDatabase::hasFamily(QString::fromUtf8(face)))
        return {QString::fromUtf8(face)};
    if ((lf.lfPitchAndFamily & 0x03) == FIXED_PITCH || (lf.lfPitchAndFamily & 0xF0) == FF_MODERN)
        return {"DejaVu Sans Mono"};
    if ((lf.lfPitchAndFamily & 0xF0) == FF_ROMAN) return {"DejaVu Serif"};
    return {"DejaVu Sans"};
}

// The em of a family as a fraction of its cell height (ascent + descent),
// to turn a cell height (a positive LOGFONT height) into a font size.
double EmPerCell(const QString& family) {
    static std::mutex mutex;
    static std::map<QString, double> cache;
    std::lock_guard lock(mutex);
    const auto it = cache.find(family);
    if (it != cache.end()) return it->second;
    QFont f(family);
    // A large size keeps the effect of rounding on the ratio small. If ascent and descent add up
    // to 1250 here, the ratio is 0.8, and a cell height of 20 becomes a font size of 16. The
    // result is cached under the mutex, so each family is measured once.
    f.setPixelSize(1000);
    const QFontMetricsF fm(f);
    const double cell = fm.ascent() + fm.descent();
    const double ratio = cell > 0 ? 1000.0 / cell : 1.0;
    cache[family] = ratio;
    return ratio;
}

// The letters of the "Symbol" face: a-z and A-Z are Greek there.
char16_t SymbolLetter(char16_t c) {
    static const char16_t lower[26] = {
        u'\u03B1', u'\u03B2', u'\u03C7', u'\u03B4', u'\u03B5', u'\u03C6', u'\u03B3',
        u'\u03B7', u'\u03B9', u'\u03D5', u'\u03BA', u'\u03BB', u'\u03BC', u'\u03BD',
        u'\u03BF', u'\u03C0', u'\u03B8', u'\u03C1', u'\u03C3', u'\u03C4', u'\u03C5',
        u'\u03D6', u'\u03C9', u'\u03BE', u'\u03C8', u'\u03B6'};
    static const char16_t upper[26] = {
        u'\u0391', u'\u0392', u'\u03A7', u'\u0394', u'\u0395', u'\u03A6', u'\u0393',
        u'\u0397', u'\u0399', u'\u03D1', u'\u039A', u'\u039B', u'\u039C', u'\u039D',
        u'\u039F', u'\u03A0', u'\u0398', u'\u03A1', u'\u03A3', u'\u03A4', u'\u03A5',
        u'\u03C2', u'\u03A9', u'\u039E', u'\u03A8', u'\u0396'};
    // The tables are indexed by the distance from a or A: c is entry 2, the Greek chi. No result
    // is itself a Latin letter, so text that has been mapped already passes through unchanged;
    // DrawText relies on this.
    if (c >= u'a' && c <= u'z') return lower[c - u'a'];
    if (c >= u'A' && c <= u'Z') return upper[c - u'A'];
    return c;
}

// The window-button glyphs of the "Marlett" face.
char16_t MarlettGlyph(char16_t c) {
    switch (c) {
        case u'0':
            return u'\u2013';  // minimise
        case u'1':
            return u'\u25A1';  // maximise
        case u'2':
            return u'\u2750';  // restore
        case u'3':
            return u'\u25C2';  // left
        case u'4':
            return u'\u25B8';  // right
        case u'5':
            return u'\u25B4';  // up
        case u'6':
            return u'\u25BE';  // down
        case u'a':
            return u'\u2713';  // check mark
        case u'r':
            return u'\u00D7';  // close
        default:
            return c;
    }
}

}  // namespace

void MakeDeviceFont(DeviceFont& out, const LOGFONT& lf, double scaleY, int dpiY) {
    const FaceChoice face = ChooseFace(lf);
    out.symbol = face.kind == FaceKind::Symbol;
    out.marlett = face.kind == FaceKind::Marlett;
    double em = 0;
    // Height 0 stands for a default of 12 points, 16 pixels at 96 dpi, and is not scaled. A
    // negative height is the font size itself, so -16 at scale 2 gives 32. A positive one is the
    // height of the whole cell and is converted by EmPerCell.
    if (lf.lfHeight == 0) {
        em = 12.0 * dpiY / 72.0;  // 12 points
    } else if (lf.lfHeight < 0) {
        em = -double(lf.lfHeight) * std::abs(scaleY);
    } else {
        em = double(lf.lfHeight) * std::abs(scaleY) * EmPerCell(face.family);
    }
    const int pixels = std::clamp(static_cast<int>(std::lround(em)), 1, 16384);
    QFont font(face.family);
    font.setPixelSize(pixels);
    font.setWeight(static_cast<QFont::Weight>(
        std::clamp<int>(lf.lfWeight == 0 ? FW_NORMAL : lf.lfWeight, 1, 1000)));
    font.setItalic(lf.lfItalic != 0);
    font.setUnderline(lf.lfUnderline != 0);
    font.setStrikeOut(lf.lfStrikeOut != 0);
    // Widths add up character by character in whole pixels, as the
    // program's layouts expect: no kerning, and hinted (integer) advances.
    font.setKerning(false);
    font.setHintingPreference(QFont::PreferFullHinting);
    // One font measures the same on every surface: text on a monochrome
    // surface is thresholded after drawing (DrawRun), not drawn with
    // another font.
    font.setStyleStrategy(lf.lfQuality == NONANTIALIASED_QUALITY ? QFont::NoAntialias
                                                                 : QFont::PreferDefault);
    // Qt takes the width as a percentage of the natural one: average 8 and wanted 6 give a stretch
    // of 75. The natural width must therefore be measured before the stretch is set. It is held to
    // at least 1 because it is divided by.
    if (lf.lfWidth > 0) {
        const QFontMetrics natural(font);
        const int average = std::max(1, natural.averageCharWidth());
        const double wanted = lf.lfWidth * std::abs(scaleY);
        font.setStretch(
            std::clamp(static_cast<int>(std::lround(100.0 * wanted / average)), 1, 4000));
    }
    out.font = font;
    const QFontMetrics fm(font);
    out.ascent = fm.ascent();
    out.descent = fm.descent();
    out.charHeight = pixels;
    out.leading = std::max(0, fm.leading());
    out.averageWidth = fm.averageCharWidth();
    out.maxWidth = fm.maxWidth();
}

QString DeviceText(const DeviceFont& font, std::string_view text) {
    QString s = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    // Both mappings replace one character by one, so positions and the number of characters stay
    // the same. ExtTextOut needs this to match its dx values to the text.
    if (font.symbol) {
        for (QChar& c : s) c = QChar(SymbolLetter(c.unicode()));
    } else if (font.marlett) {
        for (QChar& c : s) c = QChar(MarlettGlyph(c.unicode()));
    }
    return s;
}

const DeviceFont& CurrentFont(const CDC::Impl& d) {
    DeviceFont& cache = d.fontCache;
    const double scale = std::abs(ScaleY(d.state));
    // The reference answered points into the context's cache, and its contents change as soon as
    // this is called with another font or vertical scale, so a caller must not hold it across such
    // a change.
    if (cache.key != d.state.font.data || cache.scale != scale) {
        MakeDeviceFont(cache, d.state.font.data->font, scale, d.dpiY);
        cache.key = d.state.font.data;
        cache.scale = scale;
    }
    return cache;
}

}  // namespace gdi

namespace {

int Advance(const DeviceFont& f, const QString& s) {
    return QFontMetrics(f.font).horizontalAdvance(s);
}

double AbsScaleX(const CDC::Impl& d) {
    const double s = std::abs(gdi::ScaleX(d.state));
    // Callers divide by this, so a zero scale is turned into 1.
    return s == 0 ? 1 : s;
}

double AbsScaleY(const CDC::Impl& d) {
    const double s = std::abs(gdi::ScaleY(d.state));
    return s == 0 ? 1 : s;
}

// Draws one run of text with its reference point at device `ref`.
// Answers the run's advance in device pixels.
int DrawRun(CDC& dc, QPoint ref, const QString& s, UINT options, const QRect* rect,
            const std::vector<int>* dxDevice) {
    CDC::Impl& d = dc.GetImpl();
    const DeviceFont& f = gdi::CurrentFont(d);
    int width = 0;
    if (dxDevice != nullptr) {
        for (int w : *dxDevice) width += w;
    } else {
        width = Advance(f, s);
    }
    // A context without a surface still gets the width, so ExtTextOut can move the current
    // position.
    if (!dc.HasSurface()) return width;
    const UINT align = d.state.textAlign;
    int x0 = 0;
    switch (align & TA_HORZ_MASK) {
        case TA_CENTER:
            x0 = -width / 2;
            break;
        case TA_RIGHT:
            x0 = -width;
            break;
        default:
            break;
    }
    int baseline = f.ascent;
    switch (align & TA_VERT_MASK) {
        case TA_BASELINE:
            baseline = 0;
            break;
        case TA_BOTTOM:
            baseline = -f.descent;
            break;
        default:
            break;
    }
    const double angle = -d.state.font.data->font.lfEscapement / 10.0;
    const QRect cell(x0, baseline - f.ascent, width, f.ascent + f.descent);
    QRect bounds = QRect(ref + cell.topLeft(), cell.size());
    if (angle != 0) {
        // Half the side of a square around the reference point that holds the run at every angle.
        // With width 100, ascent 12 and descent 3 it is 115, more than the 101 or so to the
        // farthest corner.
        const int r = std::max(width, f.ascent + f.descent) + f.ascent + f.descent;
        bounds = QRect(ref.x() - r, ref.y() - r, 2 * r, 2 * r);
    }
    bounds.adjust(-f.ascent, -2, f.ascent, 2);  // italic overhang, underline
    if (rect != nullptr && (options & ETO_OPAQUE) != 0) bounds |= *rect;

    gdi::RopCanvas canvas(gdi::Target(d), R2_COPYPEN, bounds);
    if (canvas.IsEmpty()) return width;
    QPainter& p = canvas.Painter();
    // This fill and the clip after it are in device pixels, so both come before the painter is
    // moved and turned.
    if (rect != nullptr && (options & ETO_OPAQUE) != 0)
        p.fillRect(*rect, QColor::fromRgb(gdi::DeviceColour(d, d.state.bkColour)));
    if (rect != nullptr && (options & ETO_CLIPPED) != 0) p.setClipRect(*rect, Qt::IntersectClip);
    if (!s.isEmpty()) {
        p.translate(ref);
        if (angle != 0) p.rotate(angle);
        if (d.state.bkMode == OPAQUE)
            p.fillRect(cell, QColor::fromRgb(gdi::DeviceColour(d, d.state.bkColour)));
        p.setFont(f.font);
        p.setPen(QColor::fromRgb(gdi::DeviceColour(d, d.state.textColour)));
        if (dxDevice == nullptr) {
            p.drawText(QPoint(x0, baseline), s);
        } else {
            int x = x0;
            // With given distances each character is drawn alone at its own x, which the distances
            // of those before it have set. The size check keeps a short list from being read past
            // its end.
            for (qsizetype i = 0; i < s.size(); ++i) {
                p.drawText(QPoint(x, baseline), QString(s[i]));
                if (static_cast<std::size_t>(i) < dxDevice->size())
                    x += (*dxDevice)[static_cast<std::size_t>(i)];
            }
        }
    }
    const QRect changed = canvas.Finish();
    if (gdi::IsMono(d.surface)) {
        // Black or white only: smooth edges go to the nearer of the two.
        QImage& image = SurfaceImage(*d.surface);
        for (const QRect& r : canvas.DeviceRegion(QRegion(changed)))
            for (int y = r.top(); y <= r.bottom(); ++y) {
                auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
                for (int x = r.left(); x <= r.right(); ++x)
                    row[x] = ToQRgb(gdi::MonoColour(FromQRgb(row[x])));
            }
    }
    DcAccess::Changed(dc, changed);
    return width;
}

}  // namespace

bool CDC::TextOut(int x, int y, std::string_view text) {
    return ExtTextOut(x, y, 0, nullptr, text, nullptr);
}

bool CDC::ExtTextOut(int x, int y, UINT options, const RECT* rect, std::string_view text,
                     const int* dx) {
    Impl& d = *m_impl;
    const QString s = text.empty()
                          ? QString()
                          : QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    // The call is recorded in logical units and before the toolkit is asked for, so a recording
    // context keeps it even where nothing can be drawn.
    if (m_recording) {
        GdiRecord r(GdiOp::ExtTextOut, {POINT{x, y}});
        r.text = std::string(text);
        // Values 0 to 2 hold the options and two flags for rectangle and dx, and the dx values
        // follow from index 3. Rectangle corners become points 1 and 2. Whoever reads the record
        // depends on this layout, as WriteRecord does for the SVG.
        r.values = {static_cast<int>(options), rect != nullptr ? 1 : 0, dx != nullptr ? 1 : 0};
        if (rect != nullptr) {
            r.points.push_back(POINT{rect->left, rect->top});
            r.points.push_back(POINT{rect->right, rect->bottom});
        }
        // One dx value is read per UTF-16 unit, not per byte: two bytes of UTF-8 that form one é
        // take one value. The caller's array must be at least this long.
        if (dx != nullptr)
            for (qsizetype i = 0; i < s.size(); ++i) r.values.push_back(dx[i]);
        OnRecord(r);
    }
    if (!gdi::ToolkitReady()) return false;
    const DeviceFont& f = gdi::CurrentFont(d);
    const QString shown = gdi::DeviceText(f, text);
    const bool updateCp = (d.state.textAlign & TA_UPDATECP) != 0;
    const POINT ref = updateCp ? d.state.position : POINT{x, y};
    std::optional<QRect> deviceRect;
    if (rect != nullptr)
        deviceRect = gdi::ToDeviceRect(d.state, rect->left, rect->top, rect->right, rect->bottom);
    std::vector<int> dxDevice;
    if (dx != nullptr) {
        for (qsizetype i = 0; i < shown.size(); ++i)
            dxDevice.push_back(static_cast<int>(std::lround(dx[i] * AbsScaleX(d))));
    }
    const int width =
        DrawRun(*this, gdi::ToDevice(d.state, ref.x, ref.y), shown, options,
                deviceRect ? &*deviceRect : nullptr, dx != nullptr ? &dxDevice : nullptr);
    if (updateCp) {
        const int logical = static_cast<int>(std::lround(width / AbsScaleX(d)));
        // On a mirrored axis, moving right on the device means a smaller logical x. At scale -2 a
        // left-aligned run of 30 pixels moves the position by -15; centred text leaves it in
        // place.
        const int sign = gdi::ScaleX(d.state) < 0 ? -1 : 1;
        switch (d.state.textAlign & TA_HORZ_MASK) {
            case TA_RIGHT:
                d.state.position.x -= sign * logical;
                break;
            case TA_CENTER:
                break;
            default:
                d.state.position.x += sign * logical;
                break;
        }
    }
    return true;
}

CSize CDC::GetTextExtent(std::string_view text) const {
    if (!gdi::ToolkitReady()) return CSize();
    const DeviceFont& f = gdi::CurrentFont(*m_impl);
    const int w = Advance(f, gdi::DeviceText(f, text));
    return CSize(static_cast<int>(std::lround(w / AbsScaleX(*m_impl))),
                 static_cast<int>(std::lround((f.ascent + f.descent) / AbsScaleY(*m_impl))));
}

bool CDC::GetTextMetrics(TEXTMETRIC* metrics) const {
    if (metrics == nullptr || !gdi::ToolkitReady()) return false;
    const DeviceFont& f = gdi::CurrentFont(*m_impl);
    const double sx = AbsScaleX(*m_impl), sy = AbsScaleY(*m_impl);
    auto ly = [&](int v) { return static_cast<LONG>(std::lround(v / sy)); };
    auto lx = [&](int v) { return static_cast<LONG>(std::lround(v / sx)); };
    const LOGFONT& lf = m_impl->state.font.data->font;
    *metrics = TEXTMETRIC{};
    metrics->tmAscent = ly(f.ascent);
    metrics->tmDescent = ly(f.descent);
    metrics->tmHeight = ly(f.ascent + f.descent);
    // What the cell has beyond the font size: ascent 12, descent 3 and a size of 13 leave 2.
    metrics->tmInternalLeading = ly(std::max(0, f.ascent + f.descent - f.charHeight));
    metrics->tmExternalLeading = ly(f.leading);
    metrics->tmAveCharWidth = lx(f.averageWidth);
    metrics->tmMaxCharWidth = lx(f.maxWidth);
    metrics->tmWeight = lf.lfWeight == 0 ? FW_NORMAL : lf.lfWeight;
    metrics->tmDigitizedAspectX = m_impl->dpiX;
    metrics->tmDigitizedAspectY = m_impl->dpiY;
    metrics->tmItalic = lf.lfItalic;
    metrics->tmUnderlined = lf.lfUnderline;
    metrics->tmStruckOut = lf.lfStrikeOut;
    metrics->tmPitchAndFamily = lf.lfPitchAndFamily;
    metrics->tmCharSet = f.symbol ? SYMBOL_CHARSET : lf.lfCharSet;
    return true;
}

std::string CDC::GetTextFace() const {
    const LOGFONT& lf = m_impl->state.font.data->font;
    // Answers the name the font was asked for, not the face that ChooseFace put in its place.
    // strnlen stops at the array's end when there is no closing zero.
    return std::string(lf.lfFaceName, strnlen(lf.lfFaceName, LF_FACESIZE));
}

// ---------------------------------------------------------------------------
// Tabs and laid-out text

namespace {

// The x (logical, from the run's start) of the next tab stop after `x`.
int NextTabStop(int x, int tabCount, const int* tabStops, int origin, int defaultStep) {
    if (tabCount <= 0 || tabStops == nullptr) {
        const int step = std::max(1, defaultStep);
        // The division finds the last stop and the next one is taken, so the answer lies beyond x
        // even when x is on a stop: at step 64 and origin 0, 10 gives 64 and 64 gives 128.
        return ((x + origin) / step + 1) * step - origin;
    }
    // A single stop is a repeating distance, while several are positions of which the first beyond
    // x counts, so they are expected in rising order. Past the last one the text moves on by one
    // default step.
    if (tabCount == 1) {
        const int step = std::max(1, tabStops[0]);
        return ((x + origin) / step + 1) * step - origin;
    }
    for (int i = 0; i < tabCount; ++i)
        if (tabStops[i] - origin > x) return tabStops[i] - origin;
    return x + std::max(1, defaultStep);
}

}  // namespace

CSize CDC::TabbedTextOut(int x, int y, std::string_view text, int tabCount, const int* tabStops,
                         int origin) {
    TEXTMETRIC tm;
    GetTextMetrics(&tm);
    int at = 0;
    std::size_t start = 0;
    for (;;) {
        const std::size_t tab = text.find('\t', start);
        const std::string_view piece = text.substr(
            start, tab == std::string_view::npos ? std::string_view::npos : tab - start);
        if (!piece.empty()) ExtTextOut(x + at, y, 0, nullptr, piece);
        at += GetTextExtent(piece).cx;
        if (tab == std::string_view::npos) break;
        at = NextTabStop(at, tabCount, tabStops, origin - x, 8 * tm.tmAveCharWidth);
        start = tab + 1;
    }
    return CSize(at, tm.tmHeight);
}

CSize CDC::GetTabbedTextExtent(std::string_view text, int tabCount, const int* tabStops) const {
    TEXTMETRIC tm;
    GetTextMetrics(&tm);
    // The same walk as in TabbedTextOut, without drawing and with the origin at 0. A change to one
    // must be made to the other, or the measured size and the drawn text drift apart.
    int at = 0;
    std::size_t start = 0;
    for (;;) {
        const std::size_t tab = text.find('\t', start);
        at +=
            GetTextExtent(text.substr(start, tab == std::string_view::npos ? std::string_view::npos
                                                                           : tab - start))
                .cx;
        if (tab == std::string_view::npos) break;
        at = NextTabStop(at, tabCount, tabStops, 0, 8 * tm.tmAveCharWidth);
        start = tab + 1;
    }
    return CSize(at, tm.tmHeight);
}

namespace {

struct LaidLine {
    QString text;
    int prefix = -1;  // index of the underlined character, or -1
};

// Splits the text into lines (and words into the width when asked) after
// taking out the access-key ampersands.
std::vector<LaidLine> LayOut(const QString& source, UINT format, const QFontMetrics& fm,
                             int width) {
    QString text;
    int prefix = -1;
    if ((format & DT_NOPREFIX) == 0) {
        for (qsizetype i = 0; i < source.size(); ++i) {
            // A doubled ampersand gives one, the first single one marks the next letter and later
            // ones are just dropped. "Save && E&xit" becomes "Save & Exit" with prefix 8.
            // DT_HIDEPREFIX removes them without a mark.
            if (source[i] == u'&') {
                if (i + 1 < source.size() && source[i + 1] == u'&') {
                    text += u'&';
                    ++i;
                } else if (i + 1 < source.size() && prefix < 0 && (format & DT_HIDEPREFIX) == 0) {
                    prefix = static_cast<int>(text.size());
                }
                continue;
            }
            text += source[i];
        }
    } else {
        text = source;
    }
    if ((format & DT_EXPANDTABS) != 0) {
        QString expanded;
        for (QChar c : text) {
            if (c == u'\t') {
                // Fills up to the next multiple of eight: after three characters a tab becomes
                // five spaces, after eight it becomes eight.
                expanded += QString(8 - expanded.size() % 8, u' ');
            } else {
                expanded += c;
            }
        }
        text = expanded;
    }
    std::vector<LaidLine> lines;
    if ((format & DT_SINGLELINE) != 0) {
        text.replace(u'\r', u' ').replace(u'\n', u' ');
        lines.push_back({text, prefix});
        return lines;
    }
    text.remove(u'\r');
    int offset = 0;
    for (const QString& para : text.split(u'\n')) {
        const int paraStart = offset;
        // The extra 1 is the newline that split took away; offsets thus stay positions in the
        // whole text, which prefixIn turns into positions in the line.
        offset += static_cast<int>(para.size()) + 1;
        auto prefixIn = [&](int from, int length) {
            return (prefix >= from && prefix < from + length) ? prefix - from : -1;
        };
        if ((format & DT_WORDBREAK) == 0 || fm.horizontalAdvance(para) <= width) {
            lines.push_back({para, prefixIn(paraStart, static_cast<int>(para.size()))});
            continue;
        }
        // Greedy word wrap: a line takes words while they fit; a word wider
        // than the line stands alone.
        qsizetype start = 0;
        while (start < para.size()) {
            qsizetype end = start, lastBreak = -1;
            while (end < para.size()) {
                if (para[end] == u' ') lastBreak = end;
                // The condition end > start lets a line take at least one character, so the loop
                // moves on even when the width is less than one letter.
                if (fm.horizontalAdvance(para.mid(start, end - start + 1)) > width && end > start)
                    break;
                ++end;
            }
            // Goes back to the last space, if there is one; a word without one is cut where it
            // stops fitting. If seven characters fit, "one two three" gives "one two" and "three",
            // and the space between them belongs to neither line.
            if (end < para.size() && lastBreak > start) end = lastBreak;
            const QString line = para.mid(start, end - start);
            lines.push_back({line, prefixIn(paraStart + static_cast<int>(start),
                                            static_cast<int>(line.size()))});
            start = end;
            while (start < para.size() && para[start] == u' ') ++start;
        }
        if (para.isEmpty()) lines.push_back({QString(), -1});
    }
    return lines;
}

}  // namespace

int CDC::DrawText(std::string_view text, RECT* rect, UINT format) {
    if (rect == nullptr || !gdi::ToolkitReady()) return 0;
    Impl& d = *m_impl;
    const DeviceFont f = gdi::CurrentFont(d);  // a copy: drawing below may change the cache
    const QFontMetrics fm(f.font);
    const QRect box = gdi::ToDeviceRect(d.state, rect->left, rect->top, rect->right, rect->bottom);
    std::vector<LaidLine> lines = LayOut(gdi::DeviceText(f, text), format, fm, box.width());
    const int lineHeight = f.ascent + f.descent;
    if ((format & (DT_END_ELLIPSIS | DT_WORD_ELLIPSIS | DT_PATH_ELLIPSIS)) != 0) {
        for (LaidLine& line : lines) {
            if (fm.horizontalAdvance(line.text) <= box.width()) continue;
            const Qt::TextElideMode mode =
                (format & DT_PATH_ELLIPSIS) != 0 ? Qt::ElideMiddle : Qt::ElideRight;
            line.text = fm.elidedText(line.text, mode, box.width());
            // When the end was cut, the last character is the ellipsis, so an access key at or
            // behind it is no longer there to underline.
            if (line.prefix >= line.text.size() - 1) line.prefix = -1;
        }
    }
    int widest = 0;
    for (const LaidLine& line : lines) widest = std::max(widest, fm.horizontalAdvance(line.text));
    const int totalHeight = lineHeight * static_cast<int>(lines.size());
    const int logicalHeight = static_cast<int>(std::lround(totalHeight / AbsScaleY(d)));
    if ((format & DT_CALCRECT) != 0) {
        // The signs keep the rectangle growing right and down on the device: at a vertical scale
        // of -1, two lines of 15 give a bottom of top minus 30. With DT_WORDBREAK the right side
        // moves only when the widest line is narrower than the box.
        const int sx = gdi::ScaleX(d.state) < 0 ? -1 : 1, sy = gdi::ScaleY(d.state) < 0 ? -1 : 1;
        if ((format & DT_WORDBREAK) == 0 || widest < box.width())
            rect->right = rect->left + sx * static_cast<int>(std::lround(widest / AbsScaleX(d)));
        rect->bottom = rect->top + sy * logicalHeight;
        return logicalHeight;
    }
    // Lines go out as text runs in the context's own calls, so a recording
    // context keeps what was drawn.
    int top = box.top();
    // Vertical placing counts for a single line only: a box 40 high and a line of 16 leave 12
    // above it when centred.
    if ((format & DT_SINGLELINE) != 0) {
        if ((format & DT_VCENTER) != 0)
            top = box.top() + (box.height() - lineHeight) / 2;
        else if ((format & DT_BOTTOM) != 0)
            top = box.top() + box.height() - lineHeight;
    }
    const bool clip = (format & DT_NOCLIP) == 0;
    // RestoreDC(-1) at the end undoes the clip and alignment set here, so no return may come
    // between the two.
    SaveDC();
    if (clip) IntersectClipRect(rect->left, rect->top, rect->right, rect->bottom);
    // The left and top worked out below are the upper left corner of a line, so the alignment must
    // match. This also clears TA_UPDATECP, under which ExtTextOut would ignore the given point.
    SetTextAlign(TA_LEFT | TA_TOP);
    for (const LaidLine& line : lines) {
        const int w = fm.horizontalAdvance(line.text);
        int left = box.left();
        if ((format & DT_CENTER) != 0)
            left = box.left() + (box.width() - w) / 2;
        else if ((format & DT_RIGHT) != 0)
            left = box.left() + box.width() - w;
        const POINT at = gdi::ToLogical(d.state, left, top);
        // The line holds the letters as the font shows them (Greek for
        // "Symbol"); drawing maps only Latin letters, so they stay as laid
        // out.
        ExtTextOut(at.x, at.y, 0, nullptr, line.text.toStdString());
        if (line.prefix >= 0 && line.prefix < line.text.size()) {
            // The access key is drawn a second time over the same place in an underlined copy of
            // the font. Its x comes from the width of the text before it.
            LOGFONT lf = d.state.font.data->font;
            lf.lfUnderline = 1;
            CFont underlined;
            underlined.CreateFontIndirect(&lf);
            CFont* old = SelectObject(&underlined);
            const int px = left + fm.horizontalAdvance(line.text.left(line.prefix));
            const POINT pat = gdi::ToLogical(d.state, px, top);
            // In opaque mode the second drawing would paint its background over parts of
            // neighbouring letters that reach into its cell.
            const int oldMode = SetBkMode(TRANSPARENT);
            ExtTextOut(pat.x, pat.y, 0, nullptr, line.text.mid(line.prefix, 1).toStdString());
            SetBkMode(oldMode);
            // The old font goes back before the local CFont is destroyed at the end of the block.
            if (old != nullptr) SelectObject(old);
        }
        top += lineHeight;
    }
    RestoreDC(-1);
    return logicalHeight;
}
