/*
 * Turns surfaces and recorded pictures into file bytes, and reads bitmaps, encoded pictures and
 * the size of an SVG back in. A surface to be written first gets a supported depth; low depths and
 * GIF go through the palette reduction, and the result reaches a hand-built DIB, giflib or Qt's
 * image writer. Surfaces whose device pixel ratio is not 1 are replaced by their logical pixels
 * before their rows are read, so indices and pixels share one size. A save builds the complete
 * byte vector before the file is touched. Failures come back as false, with a reason in the
 * optional error string, and no state is kept between calls.
 */
#include "platform/win/image_io.h"

#include <gif_lib.h>

#include <QBuffer>
#include <QImage>
#include <QImageWriter>
#include <QRegularExpression>
#include <QXmlStreamReader>
#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <unordered_map>

#include "platform/exceptions.h"
#include "platform/temporary_file.h"
#include "platform/win/gdi_bytes.h"
#include "platform/win/gdi_internal.h"
#include "platform/win/metafile_dc.h"
#include "platform/win/qt_bridge.h"
#include "platform/win/surface.h"

namespace {

// Callers may pass a null error when they do not want the reason, so failures are reported through
// here instead of by direct assignment.
void SetError(std::string* error, const std::string& message) {
    if (error != nullptr) *error = message;
}

// The depth a picture is written at: the one asked for, else the surface's.
int WantedDepth(const CSurface& surface, const PictureOptions& options) {
    // Zero or a negative request means the surface's own depth. Depths outside the list are moved
    // to a supported one: 2 becomes 4, 12 becomes 16, 48 becomes 24, and anything below 1 becomes
    // 32. Callers can therefore switch on the result without an error case.
    const int depth = options.bitsPerPixel > 0 ? options.bitsPerPixel : surface.BitsPerPixel();
    switch (depth) {
        case 1:
        case 4:
        case 8:
        case 16:
        case 24:
        case 32:
            return depth;
        default:
            return depth < 1 ? 32 : (depth <= 4 ? 4 : (depth <= 8 ? 8 : (depth <= 16 ? 16 : 24)));
    }
}

// A colour at 5 bits a channel, as a 16-bit (5-5-5) pixel keeps it, spread
// back over 8 bits.
QRgb To555(QRgb c) {
    auto ch = [](int v) {
        const int five = v >> 3;
        // Repeating the top three bits in the low ones keeps the ends of the range exact: 255
        // becomes 31 and then 248 | 7 = 255, while 200 becomes 25 and then 200 | 6 = 206.
        return (five << 3) | (five >> 2);
    };
    return qRgb(ch(qRed(c)), ch(qGreen(c)), ch(qBlue(c)));
}

// Packs the top five bits of red, green and blue into bits 14-10, 9-5 and 4-0. The key is at most
// 32767, which is why the histogram tables have 32768 slots; pure red gives 31 << 10 = 31744. The
// DIB writer stores the same value as its 16-bit pixel.
int Key555(QRgb c) { return ((qRed(c) >> 3) << 10) | ((qGreen(c) >> 3) << 5) | (qBlue(c) >> 3); }

// ---------------------------------------------------------------------------
// Palettes

struct Box {
    std::vector<int> keys;  // 5-5-5 colour keys in the box
    // Sum of the pixel counts of the keys. It breaks ties between boxes, sets the median and
    // divides the colour sums, so it must be recomputed whenever the keys change.
    std::int64_t population = 0;
};

// Undoes Key555 for one channel: axis 0 shifts by 10 for red, 1 by 5 for green and 2 by 0 for
// blue, giving 0 to 31.
int Channel(int key, int axis) { return (key >> (10 - 5 * axis)) & 31; }

// Starts with one box holding the keys that occur and splits boxes until maxColours is reached or
// nothing can be split, then averages each box into one palette entry. Both tables are indexed by
// Key555: counts holds pixels per key, sums their full 8-bit red, green and blue totals.
std::vector<COLORREF> MedianCut(const std::vector<std::int64_t>& counts,
                                const std::vector<std::array<std::int64_t, 3>>& sums,
                                int maxColours) {
    std::vector<Box> boxes(1);
    for (int k = 0; k < 32768; ++k) {
        if (counts[static_cast<std::size_t>(k)] == 0) continue;
        boxes[0].keys.push_back(k);
        boxes[0].population += counts[static_cast<std::size_t>(k)];
    }
    while (static_cast<int>(boxes.size()) < maxColours) {
        // Split the box with the widest channel range (ties: the most
        // populous), at the pixel median along that channel.
        int best = -1, bestAxis = 0, bestRange = 0;
        for (int i = 0; i < static_cast<int>(boxes.size()); ++i) {
            const Box& b = boxes[static_cast<std::size_t>(i)];
            // A single key has no range to split. Skipping it also guarantees that a chosen box
            // can give at least one key to each half.
            if (b.keys.size() < 2) continue;
            for (int axis = 0; axis < 3; ++axis) {
                int lo = 31, hi = 0;
                for (int k : b.keys) {
                    lo = std::min(lo, Channel(k, axis));
                    hi = std::max(hi, Channel(k, axis));
                }
                const int range = hi - lo;
                // A wider range wins outright. On equal ranges a more populous box wins, and
                // within one box the earlier axis stays, because its population is not greater
                // than itself.
                if (range > bestRange ||
                    (range == bestRange && best >= 0 && range > 0 &&
                     b.population > boxes[static_cast<std::size_t>(best)].population)) {
                    best = i;
                    bestAxis = axis;
                    bestRange = range;
                }
            }
        }
        // When every box is down to one key there is nothing left to split, so the palette can be
        // shorter than maxColours.
        if (best < 0 || bestRange == 0) break;
        Box& b = boxes[static_cast<std::size_t>(best)];
        std::sort(b.keys.begin(), b.keys.end(),
                  [&](int x, int y) { return Channel(x, bestAxis) < Channel(y, bestAxis); });
        std::int64_t half = 0;
        std::size_t cut = 0;
        // Keys go to the lower half while their pixels stay within half the population. The cut +
        // 1 bound leaves at least one key for the upper half: with counts 1, 1, 6 the limit is 4,
        // both single pixels go low and the 6 goes high.
        while (cut + 1 < b.keys.size() &&
               half + counts[static_cast<std::size_t>(b.keys[cut])] <= b.population / 2) {
            half += counts[static_cast<std::size_t>(b.keys[cut])];
            ++cut;
        }
        // If the first key alone exceeds half the pixels the loop stops at 0. With counts 5, 1, 1
        // the limit is 3, and raising the cut to 1 keeps the lower box from being empty.
        cut = std::max<std::size_t>(cut, 1);
        Box upper;
        upper.keys.assign(b.keys.begin() + static_cast<std::ptrdiff_t>(cut), b.keys.end());
        b.keys.resize(cut);
        b.population = 0;
        for (int k : b.keys) b.population += counts[static_cast<std::size_t>(k)];
        for (int k : upper.keys) upper.population += counts[static_cast<std::size_t>(k)];
        // Adding a box may move the vector's storage, so the reference b must not be used after
        // this line.
        boxes.push_back(std::move(upper));
    }
    std::vector<COLORREF> palette;
    for (const Box& b : boxes) {
        std::array<std::int64_t, 3> sum{};
        for (int k : b.keys)
            for (int c = 0; c < 3; ++c)
                sum[static_cast<std::size_t>(c)] +=
                    sums[static_cast<std::size_t>(k)][static_cast<std::size_t>(c)];
        // The entry is the mean of the original 8-bit colours, not of the 5-bit keys, which keeps
        // it close to what the pixels really hold. The lower limit of 1 avoids dividing by zero
        // for a box without pixels.
        const std::int64_t n = std::max<std::int64_t>(b.population, 1);
        palette.push_back(RGB(static_cast<int>(sum[0] / n), static_cast<int>(sum[1] / n),
                              static_cast<int>(sum[2] / n)));
    }
    return palette;
}

}  // namespace

// Gives one palette index per pixel, row by row from the top. A picture with at most maxColours
// colours keeps them exactly; otherwise the palette comes from MedianCut and pixels are matched to
// the nearest entry. A null surface gives the default-constructed result.
PalettedPicture ReduceToPalette(const CSurface& surface, int maxColours) {
    PalettedPicture out;
    if (surface.IsNull()) return out;
    // The recursion ends only if LogicalPixels gives a surface with a ratio of 1. The returned
    // width and height are then the logical ones.
    if (surface.DevicePixelRatio() != 1.0)
        return ReduceToPalette(surface.LogicalPixels(), maxColours);
    // The upper limit of 256 keeps the largest index at 255, so the 8-bit indices cannot wrap.
    maxColours = std::clamp(maxColours, 2, 256);
    const QImage& image = SurfaceImage(surface);
    out.width = image.width();
    out.height = image.height();
    out.indices.resize(static_cast<std::size_t>(out.width) * out.height);

    // Few colours: kept exactly, in order of first appearance.
    std::unordered_map<QRgb, std::uint8_t> exact;
    bool fits = true;
    for (int y = 0; y < out.height && fits; ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < out.width; ++x) {
            // The top byte is masked off, so pixels that differ only there count as one colour.
            // The second pass must use the same mask, or its lookup would add new entries with
            // index 0.
            const QRgb c = row[x] & 0xFFFFFF;
            if (exact.count(c) != 0) continue;
            // The limit is tested before a new colour is added, so a picture with exactly
            // maxColours colours still fits. One colour more ends both loops, and the partly
            // filled palette is later replaced.
            if (static_cast<int>(exact.size()) == maxColours) {
                fits = false;
                break;
            }
            // The map's size before the insertion is the new index, which matches the position the
            // colour takes in the palette on the next line.
            exact.emplace(c, static_cast<std::uint8_t>(exact.size()));
            out.palette.push_back(FromQRgb(c));
        }
    }
    if (fits) {
        for (int y = 0; y < out.height; ++y) {
            const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
            for (int x = 0; x < out.width; ++x)
                out.indices[static_cast<std::size_t>(y) * out.width + x] = exact[row[x] & 0xFFFFFF];
        }
        return out;
    }

    // Many colours: median cut over a 5-bit-a-channel histogram.
    std::vector<std::int64_t> counts(32768, 0);
    std::vector<std::array<std::int64_t, 3>> sums(32768, {0, 0, 0});
    for (int y = 0; y < out.height; ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < out.width; ++x) {
            const int k = Key555(row[x]);
            ++counts[static_cast<std::size_t>(k)];
            sums[static_cast<std::size_t>(k)][0] += qRed(row[x]);
            sums[static_cast<std::size_t>(k)][1] += qGreen(row[x]);
            sums[static_cast<std::size_t>(k)][2] += qBlue(row[x]);
        }
    }
    out.palette = MedianCut(counts, sums, maxColours);
    // Remembers the palette entry found for a 5-5-5 key, with -1 for not searched yet. The palette
    // is scanned at most once per key instead of once per pixel; the first pixel met with a key
    // decides the entry for later pixels sharing it.
    std::vector<int> nearest(32768, -1);
    for (int y = 0; y < out.height; ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < out.width; ++x) {
            const int k = Key555(row[x]);
            int& index = nearest[static_cast<std::size_t>(k)];
            if (index < 0) {
                const int r = qRed(row[x]), g = qGreen(row[x]), b = qBlue(row[x]);
                long best = -1;
                for (std::size_t i = 0; i < out.palette.size(); ++i) {
                    const COLORREF p = out.palette[i];
                    const long dr = r - GetRValue(p), dg = g - GetGValue(p), db = b - GetBValue(p);
                    const long d = dr * dr + dg * dg + db * db;
                    // Squared distance in red, green and blue, at most 3 * 255 * 255 = 195075. The
                    // strict comparison lets the earlier entry win a tie, and the negative start
                    // accepts the first entry.
                    if (best < 0 || d < best) {
                        best = d;
                        index = static_cast<int>(i);
                    }
                }
            }
            out.indices[static_cast<std::size_t>(y) * out.width + x] =
                static_cast<std::uint8_t>(index);
        }
    }
    return out;
}

// ---------------------------------------------------------------------------
// Device-independent bitmaps

std::vector<std::uint8_t> PackedDib(const CSurface& surface, int bitsPerPixel, int dpi) {
    if (surface.IsNull()) return {};
    if (surface.DevicePixelRatio() != 1.0)
        return PackedDib(surface.LogicalPixels(), bitsPerPixel, dpi);
    PictureOptions options;
    options.bitsPerPixel = bitsPerPixel;
    const int depth = WantedDepth(surface, options);
    const QImage& image = SurfaceImage(surface);
    const int w = image.width(), h = image.height();
    // Rows are padded to whole 32-bit units: 5 pixels at 24 bits need 15 bytes and take 16, and 3
    // pixels at 1 bit take 4.
    const int stride = ((w * depth + 31) / 32) * 4;
    PalettedPicture paletted;
    int colours = 0;
    if (depth <= 8) {
        paletted = ReduceToPalette(surface, 1 << depth);
        // The table is written at full size for the depth even if the picture uses fewer colours,
        // so its length follows from the depth alone: 2, 16 or 256 entries.
        colours = 1 << depth;
    }
    gdi::ByteWriter out;
    out.U32(40);
    out.I32(w);
    out.I32(h);  // bottom row first
    out.U16(1);
    out.U16(static_cast<std::uint32_t>(depth));
    out.U32(0);  // BI_RGB (5-5-5 at 16 bits)
    out.U32(static_cast<std::uint32_t>(stride) * static_cast<std::uint32_t>(h));
    // The header wants pixels per metre, and an inch is 0.0254 m: 96 dpi gives 3779.5, rounded to
    // 3780.
    const auto perMetre = static_cast<std::uint32_t>(std::lround(dpi / 0.0254));
    out.U32(perMetre);
    out.U32(perMetre);
    out.U32(static_cast<std::uint32_t>(colours));
    out.U32(0);
    // Entries are stored as blue, green, red and a zero byte. Slots past the reduced palette are
    // filled with black.
    for (int i = 0; i < colours; ++i) {
        const COLORREF c = i < static_cast<int>(paletted.palette.size())
                               ? paletted.palette[static_cast<std::size_t>(i)]
                               : 0;
        out.U8(static_cast<std::uint32_t>(GetBValue(c)));
        out.U8(static_cast<std::uint32_t>(GetGValue(c)));
        out.U8(static_cast<std::uint32_t>(GetRValue(c)));
        out.U8(0);
    }
    std::vector<std::uint8_t> row(static_cast<std::size_t>(stride));
    for (int y = h - 1; y >= 0; --y) {
        // The row buffer is reused, and palette indices are merged in with OR, so bits of the
        // previous row would show through without this. It also leaves the padding and the fourth
        // byte of 32-bit pixels at zero.
        std::fill(row.begin(), row.end(), 0);
        const auto* src = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < w; ++x) {
            const QRgb c = src[x];
            switch (depth) {
                case 1:
                case 4:
                case 8: {
                    const unsigned index = paletted.indices[static_cast<std::size_t>(y) * w + x];
                    const int bit = x * depth;
                    // The leftmost pixel takes the highest bits of a byte. At depth 4, pixel 0 is
                    // shifted by 4 and pixel 1 by 0, sharing byte 0; at depth 1, pixel 0 is
                    // shifted by 7; at depth 8 the shift is 0.
                    row[static_cast<std::size_t>(bit / 8)] |=
                        static_cast<std::uint8_t>(index << (8 - depth - bit % 8));
                    break;
                }
                case 16: {
                    const unsigned v = static_cast<unsigned>(Key555(c));
                    // Low byte first: pure red, 0x7C00, is written as 00 7C. The top bit stays
                    // clear.
                    row[static_cast<std::size_t>(x) * 2] = static_cast<std::uint8_t>(v & 0xFF);
                    row[static_cast<std::size_t>(x) * 2 + 1] = static_cast<std::uint8_t>(v >> 8);
                    break;
                }
                case 24:
                    row[static_cast<std::size_t>(x) * 3] = static_cast<std::uint8_t>(qBlue(c));
                    row[static_cast<std::size_t>(x) * 3 + 1] = static_cast<std::uint8_t>(qGreen(c));
                    row[static_cast<std::size_t>(x) * 3 + 2] = static_cast<std::uint8_t>(qRed(c));
                    break;
                default:
                    row[static_cast<std::size_t>(x) * 4] = static_cast<std::uint8_t>(qBlue(c));
                    row[static_cast<std::size_t>(x) * 4 + 1] = static_cast<std::uint8_t>(qGreen(c));
                    row[static_cast<std::size_t>(x) * 4 + 2] = static_cast<std::uint8_t>(qRed(c));
                    break;
            }
        }
        out.Bytes(row.data(), row.size());
    }
    return std::move(out.Data());
}

// Reads an uncompressed packed DIB in either row order. The sizes are checked before pixels are
// touched, and out is assigned only at the end, so a refused bitmap leaves the caller's surface as
// it was.
bool SurfaceFromPackedDib(const std::uint8_t* data, std::size_t size, CSurface* out,
                          std::string* error) {
    gdi::ByteReader in(data, size);
    const std::uint32_t headerSize = in.U32(0);
    const std::int32_t w = in.I32(4);
    const std::int32_t rawHeight = in.I32(8);
    const std::uint32_t depth = in.U16(14);
    const std::uint32_t compression = in.U32(16);
    std::uint32_t colours = in.U32(32);
    // One check covers the field reads above, so none of the values may be relied on before it.
    // Headers longer than 40 bytes are accepted; the colour table is then looked for after the
    // stated header size.
    if (in.Failed() || headerSize < 40 || headerSize > size) {
        SetError(error, "bitmap: the information header is cut short");
        return false;
    }
    if (compression != 0 ||
        (depth != 1 && depth != 4 && depth != 8 && depth != 16 && depth != 24 && depth != 32)) {
        SetError(error, "bitmap: depth " + std::to_string(depth) + " with compression " +
                            std::to_string(compression) + " is not read");
        return false;
    }
    const bool topDown = rawHeight < 0;
    // A negative height marks rows stored from the top. The sign is changed in 64 bits because the
    // lowest 32-bit value has no positive counterpart in 32 bits.
    const std::int64_t h = topDown ? -std::int64_t{rawHeight} : rawHeight;
    if (w <= 0 || h <= 0 || w > CSurface::kMaxSide || h > CSurface::kMaxSide) {
        SetError(error,
                 "bitmap: size " + std::to_string(w) + " x " + std::to_string(h) + " is refused");
        return false;
    }
    // A count of zero stands for the full table of the depth, for example 16 entries at 4 bits.
    if (depth <= 8 && colours == 0) colours = 1u << depth;
    if (depth > 8) colours = 0;
    if (colours > 256) {
        SetError(error, "bitmap: colour table of " + std::to_string(colours) + " entries");
        return false;
    }
    const std::size_t table = headerSize;
    const std::size_t bits = table + std::size_t{colours} * 4;
    const std::size_t stride = ((static_cast<std::size_t>(w) * depth + 31) / 32) * 4;
    // Covers the rows through to the last padded one, so the row pointers computed in the loop
    // below stay inside data.
    if (!in.Has(bits, stride * static_cast<std::size_t>(h))) {
        SetError(error, "bitmap: pixel rows are cut short (" + std::to_string(size) + " bytes)");
        return false;
    }
    CSurface surface;
    if (!surface.Create(w, static_cast<int>(h), static_cast<int>(depth))) {
        SetError(error, "bitmap: size is refused");
        return false;
    }
    QImage& image = SurfaceImage(surface);
    for (std::int64_t row = 0; row < h; ++row) {
        // For a bottom-up bitmap the first stored row is the lowest: with a height of 3, stored
        // rows 0, 1, 2 go to 2, 1, 0.
        const std::int64_t y = topDown ? row : h - 1 - row;
        const std::uint8_t* src = data + bits + static_cast<std::size_t>(row) * stride;
        auto* dst = reinterpret_cast<QRgb*>(image.scanLine(static_cast<int>(y)));
        for (int x = 0; x < w; ++x) {
            QRgb c = 0;
            if (depth <= 8) {
                const int bit = x * static_cast<int>(depth);
                const unsigned index =
                    (src[bit / 8] >> (8 - depth - bit % 8)) & ((1u << depth) - 1);
                // The table may be shorter than the depth allows. With 2 entries at 4 bits, a
                // pixel of 5 has no colour, so it stays black and no bytes past the table are
                // taken for one.
                if (index < colours) {
                    const std::uint8_t* e = data + table + std::size_t{index} * 4;
                    c = qRgb(e[2], e[1], e[0]);
                }
            } else if (depth == 16) {
                const unsigned v = src[x * 2] | (src[x * 2 + 1] << 8);
                // The same widening as in To555, so 31 becomes 255 and 16 becomes 132.
                auto ch = [](unsigned five) { return static_cast<int>((five << 3) | (five >> 2)); };
                c = qRgb(ch((v >> 10) & 31), ch((v >> 5) & 31), ch(v & 31));
            } else {
                // Three or four bytes per pixel, in blue, green, red order; the fourth byte of a
                // 32-bit pixel is ignored.
                const std::size_t step = depth / 8;
                c = qRgb(src[x * step + 2], src[x * step + 1], src[x * step]);
            }
            // A pixel without a table entry still has c at 0, so the top byte is set here to make
            // it opaque black like the other pixels.
            dst[x] = 0xFF000000u | c;
        }
    }
    *out = std::move(surface);
    return true;
}

// ---------------------------------------------------------------------------
// Encoders

namespace {

// Puts the 14-byte file header in front of a packed DIB. The caller must have ruled out a null
// surface, for which the DIB would be empty.
std::vector<std::uint8_t> BmpFile(const CSurface& surface, int depth) {
    const std::vector<std::uint8_t> dib = PackedDib(surface, depth);
    gdi::ByteReader header(dib.data(), dib.size());
    // The table length is read back from the DIB's own header, so the pixel offset below agrees
    // with what PackedDib wrote. At 8 bits the offset is 14 + 40 + 256 * 4 = 1078.
    const std::uint32_t colours = header.U32(32);
    gdi::ByteWriter out;
    out.U8('B');
    out.U8('M');
    out.U32(static_cast<std::uint32_t>(14 + dib.size()));
    out.U16(0);
    out.U16(0);
    out.U32(14 + 40 + colours * 4);
    out.Bytes(dib.data(), dib.size());
    return std::move(out.Data());
}

// The image a toolkit writer gets for a depth: palette images for 1, 4 and
// 8 bits, 5-5-5 colours for 16, plain colour otherwise.
QImage ImageForDepth(const CSurface& surface, int depth) {
    const QImage& image = SurfaceImage(surface);
    if (depth <= 8) {
        const PalettedPicture p = ReduceToPalette(surface, 1 << depth);
        QVector<QRgb> table;
        for (COLORREF c : p.palette) table << ToQRgb(c);
        // A one-colour picture reduces to a single entry; the table is filled up to two so that
        // both values of a bit have a colour.
        if (depth == 1) {
            while (table.size() < 2) table << qRgb(0, 0, 0);
            QImage mono(p.width, p.height, QImage::Format_Mono);
            mono.setColorTable(table);
            for (int y = 0; y < p.height; ++y)
                for (int x = 0; x < p.width; ++x)
                    mono.setPixel(x, y, p.indices[static_cast<std::size_t>(y) * p.width + x]);
            return mono;
        }
        // Depth 4 also uses one byte per pixel here; what limits it is the palette of at most 16
        // colours.
        QImage indexed(p.width, p.height, QImage::Format_Indexed8);
        indexed.setColorTable(table);
        // Copied row by row because QImage may pad its scan lines, while the indices are packed
        // without gaps.
        for (int y = 0; y < p.height; ++y)
            std::copy_n(&p.indices[static_cast<std::size_t>(y) * p.width], p.width,
                        indexed.scanLine(y));
        return indexed;
    }
    QImage rgb = image.convertToFormat(QImage::Format_RGB888);
    if (depth == 16) {
        for (int y = 0; y < rgb.height(); ++y)
            for (int x = 0; x < rgb.width(); ++x) rgb.setPixel(x, y, To555(rgb.pixel(x, y)));
    }
    return rgb;
}

// A negative quality or compression leaves the writer's own default in place. The bytes go to out
// only after a successful write.
bool ToolkitEncode(const QImage& image, const char* format, int quality, int compression,
                   std::vector<std::uint8_t>* out, std::string* error) {
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    if (quality >= 0) writer.setQuality(quality);
    if (compression >= 0) writer.setCompression(compression);
    if (!writer.write(image)) {
        SetError(error, std::string(format) + " encoder: " + writer.errorString().toStdString());
        return false;
    }
    const QByteArray& bytes = buffer.data();
    out->assign(bytes.begin(), bytes.end());
    return true;
}

// Output callback for giflib: UserData is the vector given to EGifOpen, so that vector must
// outlive the encoder. Returning the full length reports that the bytes were taken.
int GifWrite(GifFileType* gif, const GifByteType* data, int length) {
    auto* out = static_cast<std::vector<std::uint8_t>*>(gif->UserData);
    out->insert(out->end(), data, data + length);
    return length;
}

// Writes a single-image GIF with one global colour table. Depths above 8 are reduced to 256
// colours, the most a GIF table holds. The bytes collect in a local vector, so out is unchanged
// when encoding fails.
bool GifEncode(const CSurface& surface, int depth, std::vector<std::uint8_t>* out,
               std::string* error) {
    const int colours = depth <= 1 ? 2 : (depth <= 4 ? 16 : 256);
    const PalettedPicture p = ReduceToPalette(surface, colours);
    // giflib accepts only colour maps whose size is a power of two: 5 colours get a table of 8,
    // with the spare entries black.
    int tableSize = 2;
    while (tableSize < static_cast<int>(p.palette.size())) tableSize *= 2;
    std::vector<GifColorType> entries(static_cast<std::size_t>(tableSize), GifColorType{0, 0, 0});
    for (std::size_t i = 0; i < p.palette.size(); ++i)
        entries[i] = GifColorType{static_cast<GifByteType>(GetRValue(p.palette[i])),
                                  static_cast<GifByteType>(GetGValue(p.palette[i])),
                                  static_cast<GifByteType>(GetBValue(p.palette[i]))};
    std::vector<std::uint8_t> bytes;
    int code = 0;
    GifFileType* gif = EGifOpen(&bytes, GifWrite, &code);
    if (gif == nullptr) {
        SetError(error, std::string("GIF encoder: ") + GifErrorString(code));
        return false;
    }
    ColorMapObject* map = GifMakeMapObject(tableSize, entries.data());
    bool ok = map != nullptr;
    if (ok) {
        EGifSetGifVersion(gif, true);
        // The null map of the image descriptor makes the image use the screen's global table. The
        // chain stops at the first failing call.
        ok = EGifPutScreenDesc(gif, p.width, p.height, 8, 0, map) == GIF_OK &&
             EGifPutImageDesc(gif, 0, 0, p.width, p.height, false, nullptr) == GIF_OK;
        std::vector<GifPixelType> line(static_cast<std::size_t>(p.width));
        for (int y = 0; ok && y < p.height; ++y) {
            // EGifPutLine takes a writable line, so the row is copied out of the constant picture.
            std::copy_n(&p.indices[static_cast<std::size_t>(y) * p.width], p.width, line.data());
            ok = EGifPutLine(gif, line.data(), p.width) == GIF_OK;
        }
    }
    // Closing frees the GifFileType, so its error must be read first. The close runs after a
    // failed write too, because it also releases the encoder's memory.
    const int writeError = gif->Error;
    if (EGifCloseFile(gif, &code) != GIF_OK) ok = false;
    // The screen description keeps its own copy of the map, so this one still belongs to this
    // function.
    if (map != nullptr) GifFreeMapObject(map);
    if (!ok) {
        SetError(error, std::string("GIF encoder: ") +
                            GifErrorString(writeError != 0 ? writeError : code));
        return false;
    }
    *out = std::move(bytes);
    return true;
}

}  // namespace

// Looks only at the text after the last dot and ignores case, so "A.JPEG" is a JPEG. If the last
// dot is in a folder name, as in "v1.2/page", the rest is "2/page", which matches no format.
std::optional<PictureFormat> PictureFormatFromExtension(const std::string& path) {
    const std::size_t dot = path.find_last_of('.');
    if (dot == std::string::npos) return std::nullopt;
    std::string ext;
    // The cast matters because tolower is undefined for negative values, which a plain char above
    // 127 can have.
    for (char c : path.substr(dot + 1))
        ext += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (ext == "bmp" || ext == "dib") return PictureFormat::Bmp;
    if (ext == "gif") return PictureFormat::Gif;
    if (ext == "jpg" || ext == "jpeg" || ext == "jpe") return PictureFormat::Jpeg;
    if (ext == "png") return PictureFormat::Png;
    if (ext == "tif" || ext == "tiff") return PictureFormat::Tiff;
    if (ext == "emf") return PictureFormat::Emf;
    if (ext == "wmf") return PictureFormat::Wmf;
    if (ext == "svg") return PictureFormat::Svg;
    return std::nullopt;
}

// Gives one extension per format without the dot, each of which PictureFormatFromExtension maps
// back to the same format. The empty string is left for a value outside the enumeration.
const char* PictureFormatExtension(PictureFormat format) {
    switch (format) {
        case PictureFormat::Wmf:
            return "wmf";
        case PictureFormat::Emf:
            return "emf";
        case PictureFormat::Bmp:
            return "bmp";
        case PictureFormat::Gif:
            return "gif";
        case PictureFormat::Jpeg:
            return "jpg";
        case PictureFormat::Png:
            return "png";
        case PictureFormat::Tiff:
            return "tif";
        case PictureFormat::Svg:
            return "svg";
    }
    return "";
}

// Encodes a raster picture into out. Metafile formats are refused, since a surface holds pixels
// and not recorded drawing; they go through the SavePicture overload that takes a CMetaFile.
bool EncodePicture(const CSurface& surface, PictureFormat format, const PictureOptions& options,
                   std::vector<std::uint8_t>* out, std::string* error) {
    if (out == nullptr) return false;
    if (surface.IsNull()) {
        SetError(error, "there is no picture to write");
        return false;
    }
    // Done before the depth is applied because ImageForDepth reads the surface's image directly
    // for deep pictures; without it those would be written at device size and the palette ones at
    // logical size.
    if (surface.DevicePixelRatio() != 1.0)
        return EncodePicture(surface.LogicalPixels(), format, options, out, error);
    gdi::ToolkitReady();  // the toolkit's image plugins
    const int depth = WantedDepth(surface, options);
    switch (format) {
        case PictureFormat::Bmp:
            *out = BmpFile(surface, depth);
            return true;
        case PictureFormat::Gif:
            return GifEncode(surface, depth, out, error);
        case PictureFormat::Jpeg: {
            const int quality = std::clamp(options.quality, 1, 100);
            // The reduced image is converted back to plain colour, so a requested low depth still
            // limits the colours given to the JPEG encoder.
            QImage image = ImageForDepth(surface, depth).convertToFormat(QImage::Format_RGB888);
            return ToolkitEncode(image, "jpeg", quality, -1, out, error);
        }
        case PictureFormat::Png:
            return ToolkitEncode(ImageForDepth(surface, depth), "png", -1, -1, out, error);
        case PictureFormat::Tiff:
            // The TIFF writer's compression 1 is LZW.
            return ToolkitEncode(ImageForDepth(surface, depth), "tiff", -1, 1, out, error);
        case PictureFormat::Wmf:
        case PictureFormat::Emf:
        case PictureFormat::Svg:
            SetError(error, "a metafile format is written from a recorded picture");
            return false;
    }
    return false;
}

// Turns a CFileException from the replacement into false and its text. Exceptions of other types
// pass through to the caller.
bool WriteFileAtomically(const std::string& path, const std::vector<std::uint8_t>& bytes,
                         std::string* error) {
    try {
        TemporaryFile::ReplaceContents(
            path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    } catch (const CFileException& e) {
        SetError(error, e.what());
        return false;
    }
    return true;
}

bool SavePicture(const CSurface& surface, const std::string& path, PictureFormat format,
                 const PictureOptions& options, std::string* error) {
    std::vector<std::uint8_t> bytes;
    // Encoding comes first, so a picture that cannot be encoded leaves an existing file at the
    // path alone.
    if (!EncodePicture(surface, format, options, &bytes, error)) return false;
    return WriteFileAtomically(path, bytes, error);
}

// Counterpart for recorded pictures: the metafile produces the bytes itself, and raster formats
// are refused before anything is written.
bool SavePicture(const CMetaFile& picture, const std::string& path, PictureFormat format,
                 std::string* error) {
    std::vector<std::uint8_t> bytes;
    switch (format) {
        case PictureFormat::Emf:
            bytes = picture.ToEmf();
            break;
        case PictureFormat::Wmf:
            bytes = picture.ToWmf();
            break;
        case PictureFormat::Svg: {
            const std::string svg = picture.ToSvg();
            bytes.assign(svg.begin(), svg.end());
            break;
        }
        default:
            SetError(error, "a raster format is written from a surface");
            return false;
    }
    return WriteFileAtomically(path, bytes, error);
}

// Reads whatever formats Qt's image plugins recognise from the bytes, without being told the
// format, and gives a 32-bit surface.
bool DecodePicture(const std::uint8_t* data, std::size_t size, CSurface* out, std::string* error) {
    auto fail = [error](const std::string& why) {
        if (error != nullptr) *error = why;
        return false;
    };
    if (out == nullptr) return fail("no surface to read into");
    if (data == nullptr || size == 0) return fail("the picture is empty");
    QImage image;
    if (!image.loadFromData(data, static_cast<int>(std::min<std::size_t>(size, INT32_MAX))))
        return fail("the bytes are not a picture that can be read");
    // Create applies the surface's own size limits and must come before the pixels are stored,
    // since the next step replaces the image inside the surface it has set up.
    if (!out->Create(image.width(), image.height(), 32))
        return fail("the picture is too large: " + std::to_string(image.width()) + " x " +
                    std::to_string(image.height()) + " pixels");
    // RGB32 gives one QRgb per pixel, the layout the row loops in the encoders rely on.
    SurfaceImage(*out) = image.convertToFormat(QImage::Format_RGB32);
    return true;
}

namespace {

// A length of an SVG attribute in pixels at 96 dpi; negative when absent
// or not a length this reader knows.
double SvgLength(QStringView text) {
    // The unit is cut off and the rest must be a number: "72pt" gives 96, "10mm" about 37.8, and a
    // bare number counts as pixels. "50%" or "2em" fail to parse and give -1, as does an absent
    // attribute, whose text is empty.
    QString t = text.trimmed().toString();
    double factor = 1;
    if (t.endsWith(QLatin1String("px"))) {
        t.chop(2);
    } else if (t.endsWith(QLatin1String("mm"))) {
        t.chop(2);
        factor = 96.0 / 25.4;
    } else if (t.endsWith(QLatin1String("cm"))) {
        t.chop(2);
        factor = 96.0 / 2.54;
    } else if (t.endsWith(QLatin1String("in"))) {
        t.chop(2);
        factor = 96.0;
    } else if (t.endsWith(QLatin1String("pt"))) {
        t.chop(2);
        factor = 96.0 / 72.0;
    }
    bool ok = false;
    const double v = t.toDouble(&ok);
    return ok && v >= 0 ? v * factor : -1;
}

}  // namespace

// Takes the size from the root element, in whole pixels. A well-formed SVG that states no usable
// size still succeeds, with 0 x 0; a null size only checks the document.
bool ReadSvgSize(const std::string& svg, CSize* size, std::string* error) {
    auto fail = [error](const std::string& why) {
        if (error != nullptr) *error = why;
        return false;
    };
    // fromRawData does not copy, so svg must stay unchanged while the reader is in use.
    QXmlStreamReader reader(
        QByteArray::fromRawData(svg.data(), static_cast<qsizetype>(svg.size())));
    bool root = false;
    double width = -1, height = -1;
    // Reading goes on after the root element so that malformed XML further down is reported too.
    // The root flag keeps nested elements from changing the size.
    while (!reader.atEnd()) {
        reader.readNext();
        if (reader.isStartElement() && !root) {
            root = true;
            if (reader.name() != QLatin1String("svg"))
                return fail("the root element is \"" + reader.name().toString().toStdString() +
                            "\", not \"svg\"");
            const QXmlStreamAttributes attributes = reader.attributes();
            width = SvgLength(attributes.value(QLatin1String("width")));
            height = SvgLength(attributes.value(QLatin1String("height")));
            const QStringList box =
                attributes.value(QLatin1String("viewBox"))
                    .toString()
                    .split(QRegularExpression(QStringLiteral("[ ,]+")), Qt::SkipEmptyParts);
            // The viewBox replaces both values as soon as one is missing or unreadable: without
            // width and height, "0 0 640 480" gives 640 x 480.
            if ((width < 0 || height < 0) && box.size() == 4) {
                width = box[2].toDouble();
                height = box[3].toDouble();
            }
        }
    }
    if (reader.hasError())
        return fail("line " + std::to_string(reader.lineNumber()) + ": " +
                    reader.errorString().toStdString());
    if (!root) return fail("the document has no element");
    // Values still at -1 become 0, and the others are rounded: a width of 100mm is 377.95 and
    // becomes 378.
    if (size != nullptr)
        *size = CSize(static_cast<int>(std::lround(std::max(width, 0.0))),
                      static_cast<int>(std::lround(std::max(height, 0.0))));
    return true;
}
