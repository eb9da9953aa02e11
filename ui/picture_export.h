#pragma once
// What a view draws into when its picture leaves the screen: the recording
// context (CEnhDC), the clipboard data of a recorded picture
// (CRenderContext), the export formats with the save dialog's filter
// (BuildExportFilter), and the bitmap of a raster export (CCVImage). The
// canvas that ties them together is canvas.h.
//
// The export formats and the save dialog's filter (`BuildExportFilter`), the recording context
// views draw into for a picture (`CEnhDC`), clipboard metafiles (`CRenderContext`) and the bitmap
// of a raster export (`CCVImage`); `canvas.h` `CCanvas`, a view's picture on its way to a file or
// the clipboard; `canvas_options.h` the picture settings and their dialog (`CCanvasOptions`).

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/com/hresult.h"
#include "platform/win/clipboard.h"
#include "platform/win/image_io.h"
#include "platform/win/metafile_dc.h"

// ---------------------------------------------------------------------------
// Export formats: the canvas's codes (0 draws on the screen and has no file).

inline constexpr int kPictureScreen = 0;
inline constexpr int kPictureWmf = 1;
inline constexpr int kPictureEmf = 2;
inline constexpr int kPictureBmp = 3;
inline constexpr int kPictureGif = 4;
inline constexpr int kPictureJpeg = 5;
inline constexpr int kPicturePng = 6;
inline constexpr int kPictureTiff = 7;

constexpr bool IsMetafilePicture(int code) { return code == kPictureWmf || code == kPictureEmf; }
constexpr bool IsRasterPicture(int code) { return code >= kPictureBmp && code <= kPictureTiff; }

// A format as the save dialog offers it: its code and the string resources
// of its extension ("png") and description ("PNG Picture").
struct ExportFormatEntry {
    int code;
    unsigned extensionId;
    unsigned descriptionId;
};

// The seven file formats, in the order the save dialog lists them.
inline constexpr std::array<ExportFormatEntry, 7> kExportFormats{{
    {kPictureWmf, 32740, 32750},
    {kPictureEmf, 32741, 32751},
    {kPictureBmp, 32742, 32752},
    {kPictureGif, 32743, 32753},
    {kPictureJpeg, 32744, 32754},
    {kPicturePng, 32745, 32755},
    {kPictureTiff, 32746, 32756},
}};
// Bit `code` set for each of the seven.
inline constexpr unsigned kAllExportFormats = 0xFE;

// The filter text of a file dialog: "Description (*.ext)|*.ext|" for each
// entry, in table order, whose code's bit is set in `mask`, then a final
// "|" when anything was listed. `types` receives the codes listed, so the
// dialog's filter index i (from 1) names types[i - 1].
std::string BuildExportFilter(std::span<const ExportFormatEntry> entries, std::vector<int>* types,
                              unsigned mask);

// ---------------------------------------------------------------------------
// CEnhDC: the context a view draws into for a recorded picture. It says it
// prints, so views draw in their print mode (no selection marks, printer
// fonts). Its clip box is the rectangle the exporter set, whatever the
// drawing clipped, and every point counts as visible: a view draws all it
// has and the picture's frame decides what shows. (Text and attribute
// queries share one context in this layer, so text needs nothing special.)

class CEnhDC : public CMetaFileDC {
  public:
    bool IsPrinting() const override { return true; }
    // The stored rectangle, as a simple region.
    int GetClipBox(RECT* rect) const override;
    bool PtVisible(int, int) const override { return true; }

    // The rectangle as given.
    void SetClip(const RECT& rect) { m_rcClip = rect; }
    // The views' form of a rectangle with the y axis up: (left, bottom,
    // right, top) in the fields (left, top, right, bottom); stored with the
    // vertical sides exchanged back.
    void SetClipRect(const RECT& yUp) {
        m_rcClip = CRect(yUp.left, yUp.bottom, yUp.right, yUp.top);
    }
    const CRect& GetClipRect() const { return m_rcClip; }

  private:
    CRect m_rcClip;
};

// ---------------------------------------------------------------------------
// The clipboard's two metafile formats.
//
// CF_ENHMETAFILE (14) holds the picture as an EMF file. CF_METAFILEPICT (3)
// holds a metafile picture: three little-endian 32-bit fields, the mapping
// mode (8, anisotropic), the x and y extents of the picture's frame in
// 0.01 mm, then the Windows metafile itself (its records, without the
// placeable header: the extents size it).

inline constexpr int kMetafilePictHeaderSize = 12;

// The metafile-picture block of a recorded picture.
ClipboardBytes MakeMetafilePictBlock(const CMetaFile& picture);

// What GetData fills: the kind of medium and the block (TYMED_NULL and
// nothing when unset).
inline constexpr DWORD TYMED_NULL = 0;
inline constexpr DWORD TYMED_MFPICT = 32;
inline constexpr DWORD TYMED_ENHMF = 64;

struct StorageMedium {
    DWORD tymed = TYMED_NULL;
    ClipboardBytes data;
};

// Records a picture for one of the two metafile formats and hands it out as
// clipboard data. The format and the medium belong to the caller and must
// outlive the context.
class CRenderContext {
  public:
    CRenderContext(const std::uint16_t* format, StorageMedium* medium);
    virtual ~CRenderContext();
    CRenderContext(const CRenderContext&) = delete;
    CRenderContext& operator=(const CRenderContext&) = delete;

    // For a format other than 14 and 3: null, nothing done. With a picture:
    // that picture is kept (a copy) and the answer is null. Without: a new
    // recording starts (measured as the screen, framed by what is drawn)
    // and the answer is the context to draw into.
    CDC* BeginMetafile(const CMetaFile* metafile = nullptr);
    // Ends the recording and keeps the picture.
    void EndMetafile();
    // Fills the medium: format 14, TYMED_ENHMF with the EMF; format 3,
    // TYMED_MFPICT with the metafile-picture block. False, the medium left
    // as it was, when there is no picture (nothing recorded and ended) or
    // the format is neither.
    virtual bool GetData();

    const std::optional<CMetaFile>& GetMetafile() const { return m_metafile; }

  private:
    CEnhDC m_dc;
    std::optional<CMetaFile> m_metafile;
    const std::uint16_t* m_pFormat;
    StorageMedium* m_pMedium;
    bool m_recording = false;
};

// ---------------------------------------------------------------------------
// CCVImage: the bitmap of a raster export, with the context that draws on
// it.

class CCVImage {
  public:
    CCVImage();
    ~CCVImage();
    CCVImage(const CCVImage&) = delete;
    CCVImage& operator=(const CCVImage&) = delete;

    // A white bitmap of the size and colour depth (1, 4, 8, 16, 24 or 32,
    // kept for the writers; 1 makes a monochrome bitmap). False, and a null
    // image, for another depth, a side that is not positive, or a size above
    // the surface caps (CSurface::kMaxSide, CSurface::kMaxPixels). An image
    // there before is destroyed first.
    bool Create(int width, int height, int bitsPerPixel);
    // The same for a picture: a requested depth of at most 16 is rounded up
    // to 1, 4, 8 or 16; above 16 the image takes `defaultDepth`. Its drawing
    // context then maps one logical unit to one pixel with the origin at
    // the bottom-left corner and the y axis up (anisotropic: viewport origin
    // (0, height), extents 1000 x 1000 to 1000 x -1000).
    bool CreateForPicture(CSize size, int requestedDepth, int defaultDepth);
    void Destroy();

    bool IsNull() const;
    int GetWidth() const;
    int GetHeight() const;
    int GetBPP() const;
    // The pixels; null for a null image.
    const CSurface* GetSurface() const;

    // The context that draws on the image (null for a null image). Calls
    // are counted: the context is made, with the image selected and the
    // picture mapping applied, on the first call, and given up on the
    // matching last ReleaseDC.
    CDC* GetDC();
    void ReleaseDC();

    // Writes the image with the encoder of `type` (none: the one the file
    // name's extension names), JPEG at `quality` (1-100), TIFF compressed
    // with LZW, at the image's own depth. S_OK once the file is written;
    // E_FAIL, with `error` saying why, when the image is null, no raster
    // encoder fits, or the encoder or the file system failed (the file is
    // then left as it was: see SavePicture).
    HRESULT Save(const std::string& path, std::optional<PictureFormat> type = std::nullopt,
                 int quality = 75, std::string* error = nullptr) const;

  private:
    CBitmap m_bitmap;
    std::unique_ptr<CDC> m_dc;
    int m_dcUses = 0;
    bool m_pictureMapping = false;
};
