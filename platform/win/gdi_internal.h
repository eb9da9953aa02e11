#pragma once
// Internal to the window layer: the state behind device contexts and
// drawing objects, and the toolkit helpers the drawing sources share. Only
// sources of platform/win include this header.

#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QPainterPath>
#include <QRegion>
#include <QString>
#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/win/dc.h"
#include "platform/win/gdi_objects.h"
#include "platform/win/gdi_raster.h"
#include "platform/win/gdi_record.h"
#include "platform/win/qt_bridge.h"
#include "platform/win/surface.h"

struct GdiObjectData {
    CGdiObject::Kind kind = CGdiObject::Kind::None;
    GdiPenValue pen;
    GdiBrushValue brush;
    LOGFONT font;
    std::shared_ptr<CSurface> bitmap;
    int stockId = -1;
};

struct CRgn::Impl {
    QRegion region;  // device pixels
};

// A selected object: the object the program passed (to hand back later)
// and the value the context draws with.
struct DcObjectSlot {
    CGdiObject* object = nullptr;
    std::shared_ptr<const GdiObjectData> data;
};

// Everything SaveDC saves.
struct DcState {
    int mapMode = MM_TEXT;
    POINT windowOrg{};
    SIZE windowExt{1, 1};
    POINT viewportOrg{};
    SIZE viewportExt{1, 1};
    DcObjectSlot pen;
    DcObjectSlot brush;
    DcObjectSlot font;
    COLORREF textColour = RGB(0, 0, 0);
    COLORREF bkColour = RGB(255, 255, 255);
    int bkMode = OPAQUE;
    int rop2 = R2_COPYPEN;
    int polyFillMode = ALTERNATE;
    int stretchMode = BLACKONWHITE;
    UINT textAlign = TA_LEFT | TA_TOP;
    int arcDirection = AD_COUNTERCLOCKWISE;
    POINT brushOrg{};
    POINT position{};
    std::optional<QRegion> clip;  // device pixels; none = no clip region
};

// A font made for the device: the toolkit font at the device's pixel size,
// whether its letters map to Greek, and its metrics in device pixels.
struct DeviceFont {
    std::shared_ptr<const GdiObjectData> key;
    double scale = 0;
    QFont font;
    bool symbol = false;
    bool marlett = false;
    int ascent = 0;
    int descent = 0;
    int charHeight = 0;  // the em in pixels
    int leading = 0;
    int averageWidth = 0;
    int maxWidth = 0;
};

struct CDC::Impl {
    DcState state;
    std::vector<DcState> saved;

    CSurface* surface = nullptr;  // drawn on; null: nothing is drawn
    // Called before the surface's pixels are read (GetPixel, a blit from
    // it): a window's context has the window paint what waits to be
    // painted first. Drawing does not call it: what is drawn outside
    // WM_PAINT on a part still to be painted goes with that paint, as on a
    // screen, and a paint in the middle of a caller's work (a trace drawing
    // its pieces as it makes them) could change what that work holds.
    std::function<void()> beforeRead;
    bool memory = false;
    DcObjectSlot bitmap;  // memory contexts: the selected bitmap

    int dpiX = kScreenDpi;
    int dpiY = kScreenDpi;
    int referenceWidth = 0;  // device size when there is no surface
    int referenceHeight = 0;
    int technology = DT_RASDISPLAY;
    int physicalWidth = 0;  // printers: the paper in pixels (0: the surface)
    int physicalHeight = 0;
    int physicalOffsetX = 0;  // printers: the printable area's offset
    int physicalOffsetY = 0;
    bool printing = false;
    std::optional<QRegion> systemClip;  // paint contexts: the part to paint

    bool inPath = false;     // between BeginPath and EndPath
    bool pathReady = false;  // EndPath was called and the path not used up
    QPainterPath path;       // device pixels

    // Objects handed back by SelectObject whose program object is gone.
    std::vector<std::unique_ptr<CGdiObject>> wrappers;
    mutable DeviceFont fontCache;
};

// Readies the context's surface for reading (Impl::beforeRead).
inline void PrepareSurfaceRead(const CDC::Impl& dc) {
    if (dc.beforeRead) dc.beforeRead();
}

// The protected side of a context, for the drawing sources of the layer.
struct DcAccess {
    static bool Recording(const CDC& dc) { return dc.m_recording; }
    static void Record(CDC& dc, const GdiRecord& record) { dc.OnRecord(record); }
    static void Changed(CDC& dc, const QRect& bounds) {
        if (!bounds.isEmpty())
            dc.OnSurfaceChanged(RECT{bounds.left(), bounds.top(), bounds.left() + bounds.width(),
                                     bounds.top() + bounds.height()});
    }
};

// A context that draws nothing and follows a recorded picture's state: the
// metafile writers replay a picture into it to know the mapping, the
// selected objects and the path at each record.
class ShadowDC : public CDC {
  public:
    ShadowDC(int width, int height, int dpiX, int dpiY) {
        SetReferenceDevice(width, height, dpiX, dpiY, DT_RASDISPLAY);
    }
};

namespace gdi {

// The default objects of a fresh context.
std::shared_ptr<const GdiObjectData> StockData(int id);
// The 1 x 1 monochrome bitmap of a fresh memory context.
const DcObjectSlot& DefaultBitmapSlot();

// Logical-to-device scale factors of a state (device pixels per logical
// unit, signed).
double ScaleX(const DcState& s);
double ScaleY(const DcState& s);

// Builds the device font of a LOGFONT for a device with `scaleY` pixels per
// logical unit vertically (`dpiY` for the default height).
void MakeDeviceFont(DeviceFont& out, const LOGFONT& font, double scaleY, int dpiY);
// The device font of the selected font (cached in the context).
const DeviceFont& CurrentFont(const CDC::Impl& dc);
// Whether the toolkit runs (it is started on first need); text needs it.
bool ToolkitReady();

// The text as the font draws it: Greek letters for "Symbol", the glyphs of
// "Marlett".
QString DeviceText(const DeviceFont& font, std::string_view text);

// Logical to device (rounded to the nearest pixel) and back.
QPoint ToDevice(const DcState& s, double x, double y);
POINT ToLogical(const DcState& s, double x, double y);
// A logical rectangle as device pixels, ordered.
QRect ToDeviceRect(const DcState& s, int left, int top, int right, int bottom);
// The device rectangle between two device corners given in any order
// (right and bottom outside).
inline QRect DeviceBox(QPoint a, QPoint b) {
    return QRect(QPoint(std::min(a.x(), b.x()), std::min(a.y(), b.y())),
                 QSize(std::abs(b.x() - a.x()), std::abs(b.y() - a.y())));
}
// The device size of the context (surface, else reference device).
QRect DeviceRect(const CDC::Impl& dc);
// What a call may draw on: the image and the visible region (clip region,
// paint region and surface together).
RasterTarget Target(const CDC::Impl& dc);
QRegion VisibleRegion(const CDC::Impl& dc);
// A colour as the context's surface draws it (black or white on a
// monochrome surface), as a toolkit pixel.
QRgb DeviceColour(const CDC::Impl& dc, COLORREF c);
// The selected pen's width in device pixels (at least 1).
int PenWidth(const DcState& s);

// The device outline of a curved shape call (Ellipse, RoundRect, Arc, Pie,
// Chord: box corners, then start and end points; RoundRect's corner size in
// `corner`), through pixel centres, as the call draws it.
QPainterPath CurvePath(const DcState& s, GdiOp op, const std::vector<POINT>& points,
                       SIZE corner = SIZE{});
// Fills the device area with a brush value in a ternary raster operation
// (FillRect, FrameRect, FillRgn and FrameRgn use PATCOPY).
void PatternFill(CDC& dc, const QRegion& area, const GdiBrushValue& brush, DWORD rop);
// The toolkit brush of a brush value in the context's colours.
QBrush MakeQBrush(const CDC::Impl& dc, const GdiBrushValue& brush);
// Replays one record onto a context (see CMetaFile::Play): `saveBase` is the
// context's save level before the replay; `keep` holds the objects the
// replay made until it ends.
void PlayRecord(CDC& dc, const GdiRecord& record, int saveBase,
                std::vector<std::unique_ptr<CGdiObject>>& keep);

// Whether a surface is monochrome (its depth is 1).
inline bool IsMono(const CSurface* s) { return s != nullptr && s->BitsPerPixel() == 1; }
// A colour as a monochrome surface shows it: white or black.
COLORREF MonoColour(COLORREF c);

// Ternary raster operation on 24-bit colours.
std::uint32_t Rop3(std::uint32_t pattern, std::uint32_t source, std::uint32_t dest, DWORD rop);
// Binary raster operation (R2_...) on 24-bit colours.
std::uint32_t Rop2(std::uint32_t pen, std::uint32_t dest, int rop);

}  // namespace gdi
