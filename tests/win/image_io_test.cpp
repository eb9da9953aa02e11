/*
 * Encodes drawn surfaces and recorded metafiles in each picture format, to memory or to a
 * temporary folder, and decodes them again to compare the pixels. Raster files are read by Qt or
 * giflib rather than by the code being tested, so a mistake shared by writer and reader cannot
 * hide. Formats that keep colours must match exactly; the others are held to a largest or mean
 * error per colour channel. Most tests walk a table of rows, naming the row in a trace so that a
 * failure tells which case it was. The remaining tests cover header fields, palette reduction,
 * packed bitmaps, failing saves and the choice of a format by file name.
 */
#include "platform/win/image_io.h"

#include <gif_lib.h>
#include <gtest/gtest.h>

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageReader>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "platform/win/metafile_dc.h"
#include "tests/temp_dir.h"
#include "tests/win/dc_test_support.h"

namespace {

namespace fs = std::filesystem;
using test_support::TempDir;

// Reads through stream buffer iterators in binary mode, so whitespace and line ends arrive
// unchanged. A file that cannot be opened gives an empty vector, which the checks of leading bytes
// then reject.
std::vector<std::uint8_t> ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// A surface read back by the toolkit's decoders (independent of the
// writers under test).
CSurface DecodeWithToolkit(const std::vector<std::uint8_t>& bytes) {
    // The buffer below works on this array through a pointer, so the array has to stay alive until
    // the reader is done.
    QByteArray data(reinterpret_cast<const char*>(bytes.data()),
                    static_cast<qsizetype>(bytes.size()));
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    const QImage image = reader.read();
    CSurface s;
    // A picture that cannot be decoded comes back as the surface that was never created, which
    // callers notice by its being null or by its width.
    if (image.isNull()) return s;
    s.Create(image.width(), image.height());
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb c = image.pixel(x, y);
            s.SetPixel(x, y, RGB(qRed(c), qGreen(c), qBlue(c)));
        }
    return s;
}

// A GIF read back by giflib.
CSurface DecodeGif(const std::string& path) {
    int error = 0;
    GifFileType* gif = DGifOpenFileName(path.c_str(), &error);
    CSurface s;
    if (gif == nullptr) return s;
    // Slurping reads the whole file into memory; before that there are no saved images to look at.
    // Only the first image is used, as the tests write still pictures.
    if (DGifSlurp(gif) == GIF_OK && gif->ImageCount >= 1) {
        const SavedImage& image = gif->SavedImages[0];
        // An image's own colour map takes precedence over the one shared by the whole file.
        const ColorMapObject* map =
            image.ImageDesc.ColorMap != nullptr ? image.ImageDesc.ColorMap : gif->SColorMap;
        const int w = image.ImageDesc.Width, h = image.ImageDesc.Height;
        s.Create(w, h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                // One byte per pixel, row after row without padding, so pixel (5, 2) of a picture
                // 64 wide is at 2 * 64 + 5 = 133.
                const int index = image.RasterBits[y * w + x];
                // An index beyond the map is read as black rather than from past the end of the
                // colour array, so a broken file shows up as a pixel difference.
                const GifColorType c =
                    index < map->ColorCount ? map->Colors[index] : GifColorType{0, 0, 0};
                s.SetPixel(x, y, RGB(c.Red, c.Green, c.Blue));
            }
    }
    // Reached whether or not the reading worked, as it frees the images along with the handle. The
    // pixels have been copied to the surface by then.
    DGifCloseFile(gif, &error);
    return s;
}

// Decides whether a 256-colour format can be expected to keep a drawing exactly.
int DistinctColours(const CSurface& s) {
    std::set<COLORREF> colours;
    for (int y = 0; y < s.Height(); ++y)
        for (int x = 0; x < s.Width(); ++x) colours.insert(s.GetPixel(x, y));
    return static_cast<int>(colours.size());
}

// The maximum catches a single pixel that is far off; the mean tells how close the picture is as a
// whole.
struct ErrorStats {
    int maximum = 0;
    double mean = 0;
};

// Walks the size of `a`, so `b` must be at least as large; callers check the width first where a
// decoder may have failed. `a` must not be empty, since the mean divides by its pixel count.
ErrorStats ChannelError(const CSurface& a, const CSurface& b) {
    ErrorStats e;
    long total = 0;
    for (int y = 0; y < a.Height(); ++y)
        for (int x = 0; x < a.Width(); ++x) {
            const COLORREF p = a.GetPixel(x, y), q = b.GetPixel(x, y);
            // The channel values widen to int before the subtraction, so 10 against 200 gives -190
            // and then a distance of 190, without wrapping around.
            for (int d :
                 {std::abs(GetRValue(p) - GetRValue(q)), std::abs(GetGValue(p) - GetGValue(q)),
                  std::abs(GetBValue(p) - GetBValue(q))}) {
                e.maximum = std::max(e.maximum, d);
                total += d;
            }
        }
    // Averaged over channels, not pixels: a single channel off by 30 in a 64 x 64 picture adds 30
    // / 12288 to the mean.
    e.mean = double(total) / (3.0 * a.Width() * a.Height());
    return e;
}

// `at` moves the comparison to a signature that does not stand at the front. Bytes that end too
// early count as no match and are not read past.
bool StartsWith(const std::vector<std::uint8_t>& bytes, std::initializer_list<int> magic,
                std::size_t at = 0) {
    std::size_t i = at;
    for (int m : magic) {
        if (i >= bytes.size() || bytes[i] != m) return false;
        ++i;
    }
    return true;
}

// A picture of few colours (no antialiased text): every format with a
// palette keeps it exactly.
CSurface FewColours() {
    CSurface s(64, 48);
    CDC dc;
    dc.AttachSurface(&s);
    CBrush red(RGB(220, 30, 30)), blue(RGB(20, 40, 200));
    // The rectangles overlap from (30, 20) to (40, 30), where the blue one, filled last, covers
    // the red.
    const RECT a{4, 4, 40, 30}, b{30, 20, 60, 44};
    dc.FillRect(&a, &red);
    dc.FillRect(&b, &blue);
    // The diagonal adds the pen's colour. With the background and the two brushes that makes no
    // more than four colours, which the palette test relies on when it allows four colours and no
    // error.
    dc.MoveTo(0, 47);
    dc.LineTo(63, 0);
    return s;
}

// A smooth two-way gradient of 4096 colours.
CSurface Gradient() {
    CSurface s(64, 64);
    // The steps of 4 run from 0 to 252 in red and in green, so no two pixels share a colour: 64 *
    // 64 = 4096.
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) s.SetPixel(x, y, RGB(x * 4, y * 4, 128));
    return s;
}

TEST(ImageIo, OneDrawingInEveryFormat) {
    // The same drawing is needed twice, as pixels for the raster formats and as a recorded
    // metafile for EMF and WMF, so that one reference picture serves both kinds.
    const CSurface drawing = dc_test::DrawnSample();
    CMetaFileDC recorder;
    dc_test::SampleDrawing(recorder);
    const CMetaFile picture = recorder.CloseEnhanced();
    // A GIF palette holds 256 colours at most, so pixel equality can be asked for just when the
    // drawing has no more than that.
    const bool gifExact = DistinctColours(drawing) <= 256;

    struct Row {
        const char* name;
        PictureFormat format;
        std::function<bool(const std::vector<std::uint8_t>&)> magic;
        std::function<void(const std::string& path, const std::vector<std::uint8_t>&)> readBack;
    };
    // An ASSERT inside a lambda leaves the lambda and not the test, so the remaining formats are
    // still tried after a failure here.
    auto exact = [&](const std::string&, const std::vector<std::uint8_t>& bytes) {
        const CSurface read = DecodeWithToolkit(bytes);
        ASSERT_FALSE(read.IsNull());
        EXPECT_TRUE(read.SamePixels(drawing));
    };
    const Row rows[] = {
        {"BMP", PictureFormat::Bmp,
         [](const auto& b) {
             return StartsWith(b, {'B', 'M'});
         },
         exact},
        {"PNG", PictureFormat::Png,
         [](const auto& b) {
             return StartsWith(b, {0x89, 0x50, 0x4E, 0x47});
         },
         exact},
        {"TIFF", PictureFormat::Tiff,
         [](const auto& b) {
             // TIFF allows both byte orders, and the signature differs with them.
             return StartsWith(b, {'I', 'I', '*', 0}) || StartsWith(b, {'M', 'M', 0, '*'});
         },
         exact},
        {"JPEG", PictureFormat::Jpeg,
         [](const auto& b) {
             return StartsWith(b, {0xFF, 0xD8});
         },
         [&](const std::string&, const std::vector<std::uint8_t>& bytes) {
             const CSurface read = DecodeWithToolkit(bytes);
             // Checked before the error is measured, because a failed decode gives an empty
             // surface that must not be compared pixel by pixel.
             ASSERT_EQ(read.Width(), drawing.Width());
             const ErrorStats e = ChannelError(read, drawing);
             // Line art and small text lose most to JPEG's colour
             // subsampling; the picture stays close on average.
             EXPECT_LT(e.mean, 10.0);
         }},
        {"GIF", PictureFormat::Gif,
         [](const auto& b) {
             // These four characters are common to both GIF signatures, 87a and 89a.
             return StartsWith(b, {'G', 'I', 'F', '8'});
         },
         [&](const std::string& path, const std::vector<std::uint8_t>&) {
             const CSurface read = DecodeGif(path);
             ASSERT_EQ(read.Width(), drawing.Width());
             if (gifExact) {
                 EXPECT_TRUE(read.SamePixels(drawing));
             } else {
                 EXPECT_LT(ChannelError(read, drawing).mean, 3.0);
             }
         }},
        {"EMF", PictureFormat::Emf,
         [](const auto& b) {
             // The header record starts with its type, 1 as a little-endian 32-bit number, and
             // carries the signature " EMF" at byte 40.
             return StartsWith(b, {1, 0, 0, 0}) && StartsWith(b, {' ', 'E', 'M', 'F'}, 40);
         },
         [&](const std::string&, const std::vector<std::uint8_t>& bytes) {
             const auto read = CMetaFile::FromEmf(bytes.data(), bytes.size());
             ASSERT_TRUE(read.has_value());
             // The replay has to give the same pixels as the drawing, so this surface must have
             // the size of the sample.
             CSurface replayed(200, 150);
             CDC dc;
             dc.AttachSurface(&replayed);
             read->Play(dc);
             EXPECT_TRUE(replayed.SamePixels(drawing));
         }},
        {"WMF", PictureFormat::Wmf,
         [](const auto& b) {
             // WMF is checked by its leading bytes alone; its read-back step does nothing.
             return StartsWith(b, {0xD7, 0xCD, 0xC6, 0x9A});
         },
         [](const std::string&, const std::vector<std::uint8_t>&) {}},
    };
    TempDir dir;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string path =
            dir.File(std::string("picture.") + PictureFormatExtension(row.format));
        std::string error;
        // The metafile formats are saved from the recording and the raster formats from the
        // surface. The options are quality 90, which matters for JPEG, and a depth of 24 bits.
        const bool saved =
            row.format == PictureFormat::Emf || row.format == PictureFormat::Wmf
                ? SavePicture(picture, path, row.format, &error)
                : SavePicture(drawing, path, row.format, PictureOptions{90, 24}, &error);
        ASSERT_TRUE(saved) << error;
        const std::vector<std::uint8_t> bytes = ReadFile(path);
        EXPECT_TRUE(row.magic(bytes));
        row.readBack(path, bytes);
    }
}

TEST(ImageIo, BitmapDepthsAreWrittenAsAsked) {
    // Pictures that a depth can hold: 2 colours for 1 bit, 12 for 4 bits,
    // 200 for 8 bits; 16 bits keeps 5 bits a channel.
    auto colours = [](int n) {
        CSurface s(40, 10);
        for (int y = 0; y < 10; ++y)
            for (int x = 0; x < 40; ++x) {
                // Makes exactly `n` colours as long as `n` is at most 256, since the green value
                // 255 - i differs for each i. With 200 colours, each occurs twice in the 400
                // pixels.
                const int i = (x + 40 * y) % n;
                s.SetPixel(x, y, RGB(i * 5 % 256, 255 - i, (i * 37) % 256));
            }
        return s;
    };
    struct Row {
        int depth;
        CSurface picture;
        // The largest error of any channel. Keeping 5 of 8 bits loses the low three, which can put
        // a value off by 7; the other depths hold their pictures without loss.
        int tolerance;
    };
    const Row rows[] = {
        {1, colours(2), 0},
        {4, colours(12), 0},
        {8, colours(200), 0},
        {16, Gradient(), 7},
        {24, dc_test::DrawnSample(), 0},
        {32, dc_test::DrawnSample(), 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE("depth " + std::to_string(row.depth));
        std::vector<std::uint8_t> bmp;
        ASSERT_TRUE(
            EncodePicture(row.picture, PictureFormat::Bmp, PictureOptions{75, row.depth}, &bmp));
        // The file header of 14 bytes and the information header of 40 must be there before a
        // field is read from them.
        ASSERT_GE(bmp.size(), 54u);
        // The bit count lies 14 bytes into the information header, hence at 14 + 14 = 28, as a
        // little-endian 16-bit number.
        EXPECT_EQ(bmp[28] | (bmp[29] << 8), row.depth) << "bits per pixel in the header";
        const CSurface read = DecodeWithToolkit(bmp);
        ASSERT_EQ(read.Width(), row.picture.Width());
        EXPECT_LE(ChannelError(read, row.picture).maximum, row.tolerance);
    }
}

TEST(ImageIo, PalettePngAndTiffKeepFewColoursExactly) {
    const CSurface picture = FewColours();
    struct Row {
        const char* name;
        PictureFormat format;
        int depth;
    };
    const Row rows[] = {{"PNG 4 bits", PictureFormat::Png, 4},
                        {"PNG 8 bits", PictureFormat::Png, 8},
                        {"TIFF 8 bits", PictureFormat::Tiff, 8},
                        {"GIF 4 bits", PictureFormat::Gif, 4}};
    TempDir dir;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string path = dir.File("few." + std::string(PictureFormatExtension(row.format)));
        ASSERT_TRUE(SavePicture(picture, path, row.format, PictureOptions{75, row.depth}));
        const std::vector<std::uint8_t> bytes = ReadFile(path);
        // GIF files go through giflib, the others through Qt.
        const CSurface read =
            row.format == PictureFormat::Gif ? DecodeGif(path) : DecodeWithToolkit(bytes);
        EXPECT_TRUE(read.SamePixels(picture));
        if (row.format == PictureFormat::Png) {
            // Byte 25 follows from 8 bytes of signature, 8 of chunk length and name, 8 of width
            // and height and 1 of bit depth. A value of 3 means that the pixels are palette
            // indexes, so the depth asked for was not met with true colour.
            EXPECT_EQ(bytes[25], 3) << "palette colour type";
        }
    }
}

// The value of a tag of the first directory of a little-endian TIFF.
int TiffTag(const std::vector<std::uint8_t>& b, int tag) {
    auto u16 = [&](std::size_t at) { return b[at] | (b[at + 1] << 8); };
    auto u32 = [&](std::size_t at) { return u16(at) | (u16(at + 2) << 16); };
    // Bytes 4 to 7 hold the offset of the first directory, which begins with a 16-bit count of its
    // entries.
    const std::size_t ifd = static_cast<std::size_t>(u32(4));
    const int count = u16(ifd);
    for (int i = 0; i < count; ++i) {
        // Entries are 12 bytes each after the 2-byte count, so the second one starts 14 bytes into
        // the directory.
        const std::size_t e = ifd + 2 + 12 * static_cast<std::size_t>(i);
        // The value comes after the tag (2 bytes), the type (2) and the count (4). Just 16 bits
        // are read, which suits tags whose value is one short number.
        if (u16(e) == tag) return u16(e + 8);
    }
    // Stands for a tag that the directory does not have.
    return -1;
}

TEST(ImageIo, TiffIsLzwCompressed) {
    std::vector<std::uint8_t> tiff;
    ASSERT_TRUE(
        EncodePicture(dc_test::DrawnSample(), PictureFormat::Tiff, PictureOptions{}, &tiff));
    // TiffTag reads little-endian numbers, so the test stops here if the file has the other byte
    // order.
    ASSERT_TRUE(StartsWith(tiff, {'I', 'I', '*', 0}));
    EXPECT_EQ(TiffTag(tiff, 259), 5) << "compression: LZW";
}

TEST(ImageIo, JpegQualityTradesSizeForFidelity) {
    const CSurface picture = Gradient();
    std::vector<std::uint8_t> low, high;
    // Both files come from the same gradient at the same depth, so the quality, 10 against 95, is
    // all that can explain a difference in size or error.
    ASSERT_TRUE(EncodePicture(picture, PictureFormat::Jpeg, PictureOptions{10, 24}, &low));
    ASSERT_TRUE(EncodePicture(picture, PictureFormat::Jpeg, PictureOptions{95, 24}, &high));
    EXPECT_LT(low.size(), high.size());
    EXPECT_LT(ChannelError(DecodeWithToolkit(high), picture).mean,
              ChannelError(DecodeWithToolkit(low), picture).mean);
}

TEST(ImageIo, PaletteReduction) {
    struct Row {
        const char* name;
        CSurface picture;
        int maxColours;
        int maxError;  // per channel, for any pixel
    };
    const Row rows[] = {
        {"two colours in two", FewColours(), 4, 0},
        {"gradient in 256", Gradient(), 256, 24},
        {"gradient in 16", Gradient(), 16, 80},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const PalettedPicture p = ReduceToPalette(row.picture, row.maxColours);
        ASSERT_LE(static_cast<int>(p.palette.size()), row.maxColours);
        // One index per pixel, row by row, which the lookup below depends on.
        ASSERT_EQ(p.indices.size(), static_cast<std::size_t>(p.width * p.height));
        CSurface mapped(p.width, p.height);
        for (int y = 0; y < p.height; ++y)
            for (int x = 0; x < p.width; ++x) {
                const std::size_t i = p.indices[static_cast<std::size_t>(y * p.width + x)];
                // Must come before the palette is read; an index past its end stops the test
                // instead of reading beyond the array.
                ASSERT_LT(i, p.palette.size());
                mapped.SetPixel(x, y, p.palette[i]);
            }
        EXPECT_LE(ChannelError(mapped, row.picture).maximum, row.maxError);
    }
}

TEST(ImageIo, GifOfManyColoursIsReadableAndClose) {
    TempDir dir;
    const std::string path = dir.File("gradient.gif");
    // 4096 colours do not fit into a GIF, so the writer has to reduce them itself. The limit of 24
    // is the one the palette test sets for 256 colours.
    ASSERT_TRUE(SavePicture(Gradient(), path, PictureFormat::Gif, PictureOptions{}));
    const CSurface read = DecodeGif(path);
    ASSERT_EQ(read.Width(), 64);
    EXPECT_LE(ChannelError(read, Gradient()).maximum, 24);
}

TEST(ImageIo, PackedDibIsTheBitmapWithoutItsFileHeader) {
    // Three pixels of 24 bits make 9 bytes, which a bitmap row pads to 12, so the comparison with
    // the file covers the padding too.
    CSurface s(3, 2);
    s.SetPixel(0, 0, RGB(0, 0, 0));
    s.SetPixel(0, 1, RGB(10, 20, 30));
    const std::vector<std::uint8_t> dib = PackedDib(s, 24);
    std::vector<std::uint8_t> bmp;
    ASSERT_TRUE(EncodePicture(s, PictureFormat::Bmp, PictureOptions{75, 24}, &bmp));
    EXPECT_EQ(dib[0], 40) << "starts with the information header";
    EXPECT_NE(dib[0], 'B');
    // The two forms differ by the 14 bytes of the file header; from there on they have to be equal
    // byte for byte.
    EXPECT_EQ(std::vector<std::uint8_t>(bmp.begin() + 14, bmp.end()), dib);
    // Bottom row first, blue-green-red.
    EXPECT_EQ(dib[40], 30);
    // The first bytes after the 40-byte header belong to pixel (0, 1), the left end of the bottom
    // row: RGB(10, 20, 30) is stored as 30, 20, 10.
    EXPECT_EQ(dib[41], 20);
    EXPECT_EQ(dib[42], 10);
    CSurface back;
    ASSERT_TRUE(SurfaceFromPackedDib(dib.data(), dib.size(), &back));
    EXPECT_TRUE(back.SamePixels(s));
}

TEST(ImageIo, FailedSavesLeaveNoFileAndKeepTheOldOne) {
    TempDir dir;
    // Serves as the target of two rows and as a bystander of the other two; its content must
    // survive all four failures.
    const std::string old = dir.Make("picture.png", "old picture");
    struct Row {
        const char* name;
        std::string path;
        std::function<bool(const std::string&, std::string*)> save;
    };
    const CSurface picture = FewColours();
    const Row rows[] = {
        {"no such folder", dir.File("missing/picture.png"),
         [&](const std::string& p, std::string* e) {
             return SavePicture(picture, p, PictureFormat::Png, {}, e);
         }},
        {"encoder refuses (metafile format from pixels)", old,
         [&](const std::string& p, std::string* e) {
             return SavePicture(picture, p, PictureFormat::Emf, {}, e);
         }},
        {"no picture", old,
         [&](const std::string& p, std::string* e) {
             return SavePicture(CSurface(), p, PictureFormat::Png, {}, e);
         }},
        {"a folder in the way", dir.Path().string(),
         [&](const std::string& p, std::string* e) {
             return SavePicture(picture, p, PictureFormat::Bmp, {}, e);
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::string error;
        EXPECT_FALSE(row.save(row.path, &error));
        EXPECT_FALSE(error.empty());
        // A save into a folder that does not exist must not create that folder.
        EXPECT_FALSE(fs::exists(dir.File("missing")));
        const std::vector<std::uint8_t> kept = ReadFile(old);
        EXPECT_EQ(std::string(kept.begin(), kept.end()), "old picture");
        // Nothing but the old file is left in the folder.
        EXPECT_EQ(std::distance(fs::directory_iterator(dir.Path()), fs::directory_iterator()), 1);
    }
    // A save that works replaces the old file whole.
    ASSERT_TRUE(SavePicture(picture, old, PictureFormat::Png, {}));
    EXPECT_TRUE(DecodeWithToolkit(ReadFile(old)).SamePixels(picture));
    // Counting entries also finds a temporary file that a save might have left beside the picture.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.Path()), fs::directory_iterator()), 1);
}

TEST(ImageIo, FormatFromExtension) {
    struct Row {
        const char* path;
        std::optional<PictureFormat> format;
    };
    // Letter case does not matter, the dot in the folder name "dir.x" is not taken for the
    // extension's, and an unknown or absent extension gives no format at all.
    const Row rows[] = {
        {"a.bmp", PictureFormat::Bmp},
        {"a.GIF", PictureFormat::Gif},
        {"a.jpeg", PictureFormat::Jpeg},
        {"a.Jpg", PictureFormat::Jpeg},
        {"dir.x/a.png", PictureFormat::Png},
        {"a.tif", PictureFormat::Tiff},
        {"a.tiff", PictureFormat::Tiff},
        {"a.emf", PictureFormat::Emf},
        {"a.wmf", PictureFormat::Wmf},
        {"a.svg", PictureFormat::Svg},
        {"a.txt", std::nullopt},
        {"noextension", std::nullopt},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.path);
        EXPECT_EQ(PictureFormatFromExtension(row.path), row.format);
    }
}

}  // namespace
