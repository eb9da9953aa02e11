#pragma once
// Picture files and clipboard bitmaps.
//
// The seven export formats of the picture canvas (codes as the canvas uses
// them) and SVG. Raster pictures are written from a surface, reduced to the
// colour depth asked for where the format can store it:
//   BMP   1, 4, 8 (palette), 16 (5-5-5), 24, 32 bits, as asked;
//   PNG   1 bit, 4 and 8 bits as an 8-bit palette of at most 16 / 256
//         colours, 16 bits as 24-bit pixels of 5-5-5 colours, else 24 bits;
//   TIFF  as PNG, LZW-compressed;
//   JPEG  24-bit colour (lower depths reduce the colours first), at the
//         quality given (1-100);
//   GIF   a palette of 2 (1 bit), 16 (4 bits) or 256 colours.
// Metafile formats are written from a recorded picture (metafile_dc.h).
// A picture keeps its surface's logical size: a window's backing store at a
// device-pixel ratio is written (and packed for the clipboard) one pixel per
// logical pixel, as CSurface::GetPixel answers it; a caller who wants the
// screen's pixels writes CSurface::DevicePixels.
//
// Palettes: a picture with no more distinct colours than the palette holds
// keeps them exactly (drawings, which have few colours, stay lossless);
// otherwise a median cut over the picture's colours (5 bits a channel)
// chooses the palette, so the colours go where the picture has them (the
// bands of a colour map), and each pixel takes the nearest palette colour.
// No dithering: it would speckle flat colour bands and thin lines.
//
// Saving is atomic: the picture is encoded in memory, written to a
// temporary file beside the chosen name and renamed over it; any failure
// (of the encoder or of the file system) answers false with a message and
// leaves no file under the chosen name (an older file there stays as it
// was).

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/win/gdi_defs.h"

class CSurface;
class CMetaFile;

enum class PictureFormat {
    Wmf = 1,
    Emf = 2,
    Bmp = 3,
    Gif = 4,
    Jpeg = 5,
    Png = 6,
    Tiff = 7,
    Svg = 8,
};

struct PictureOptions {
    int quality = 75;      // JPEG, 1-100
    int bitsPerPixel = 0;  // 0: the surface's own depth
};

// The format a file name's extension names (".bmp", ".gif", ".jpg",
// ".jpeg", ".png", ".tif", ".tiff", ".emf", ".wmf", ".svg"; any case).
std::optional<PictureFormat> PictureFormatFromExtension(const std::string& path);
// The usual extension of a format, without the dot.
const char* PictureFormatExtension(PictureFormat format);

// Encodes a raster picture in memory; false (with `error`) when the format
// is not a raster one or the encoder fails.
bool EncodePicture(const CSurface& surface, PictureFormat format, const PictureOptions& options,
                   std::vector<std::uint8_t>* out, std::string* error = nullptr);
// Saves a raster picture (see the header comment).
bool SavePicture(const CSurface& surface, const std::string& path, PictureFormat format,
                 const PictureOptions& options, std::string* error = nullptr);
// Saves a recorded picture as EMF, WMF or SVG.
bool SavePicture(const CMetaFile& picture, const std::string& path, PictureFormat format,
                 std::string* error = nullptr);

// A packed device-independent bitmap, as the clipboard holds one: the
// 40-byte information header, the colour table (depths up to 8) and the
// pixel rows, bottom row first, each padded to 4 bytes; no 14-byte file
// header. `bitsPerPixel` 0 takes the surface's depth (32 when that is not
// one of 1, 4, 8, 16, 24, 32).
std::vector<std::uint8_t> PackedDib(const CSurface& surface, int bitsPerPixel = 0,
                                    int dpi = kScreenDpi);
// Reads a packed device-independent bitmap (the depths PackedDib writes,
// rows bottom-up or top-down); false with `error` on a damaged one.
bool SurfaceFromPackedDib(const std::uint8_t* data, std::size_t size, CSurface* out,
                          std::string* error = nullptr);

// Reads a raster picture file held in memory (PNG, BMP, JPEG, GIF, TIFF:
// what the toolkit's readers know) into a 32-bit surface; false with
// `error` when the bytes are not a picture it reads.
bool DecodePicture(const std::uint8_t* data, std::size_t size, CSurface* out,
                   std::string* error = nullptr);
// Parses an SVG document and answers the size its root element declares
// (width and height in "px", "mm" or plain numbers, taken as pixels at
// 96 dpi; the view box's size when they are absent). False with `error`
// when the document is not well-formed XML or its root is not "svg".
bool ReadSvgSize(const std::string& svg, CSize* size, std::string* error = nullptr);

// Writes the bytes to a temporary file beside `path` and renames it over
// `path`.
bool WriteFileAtomically(const std::string& path, const std::vector<std::uint8_t>& bytes,
                         std::string* error = nullptr);

// A picture reduced to a palette (see the header comment): at most
// `maxColours` colours, one index per pixel, rows top first.
struct PalettedPicture {
    int width = 0;
    int height = 0;
    std::vector<COLORREF> palette;
    std::vector<std::uint8_t> indices;
};
PalettedPicture ReduceToPalette(const CSurface& surface, int maxColours);
