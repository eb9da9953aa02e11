/*
 * Records drawing calls in a CMetaFileDC, closes it into a CMetaFile and checks the result as a
 * list of records, as the pixels of a replay onto a surface, and as exported EMF, WMF and SVG. The
 * two binary formats are read through small little-endian helpers at raw offsets, so the layout is
 * judged without the project's own reader. That EMF reader is then tried with a round trip and
 * with damaged copies of a good file. A picture comes from CloseEnhanced, after which the
 * recording context holds no records.
 */
#include <gtest/gtest.h>

#include <QString>
#include <QXmlStreamReader>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/win/metafile_dc.h"
#include "tests/win/dc_test_support.h"

namespace {

using dc_test::CountDifferent;
using dc_test::DrawnSample;
using dc_test::SampleDrawing;

// Little-endian, with no bounds check: the caller must know that b[at + 3] exists. The top byte is
// widened to unsigned first, because a byte of 0x80 or more shifted by 24 does not fit a signed
// int.
std::uint32_t U32(const std::vector<std::uint8_t>& b, std::size_t at) {
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (std::uint32_t{b[at + 3]} << 24);
}
std::int32_t I32(const std::vector<std::uint8_t>& b, std::size_t at) {
    return static_cast<std::int32_t>(U32(b, at));
}
std::uint16_t U16(const std::vector<std::uint8_t>& b, std::size_t at) {
    return static_cast<std::uint16_t>(b[at] | (b[at + 1] << 8));
}
// Reads the same two bytes as U16 but as a signed value, so 0xFFFF is -1; WMF coordinates are
// signed words.
std::int16_t I16(const std::vector<std::uint8_t>& b, std::size_t at) {
    return static_cast<std::int16_t>(U16(b, at));
}

CMetaFile RecordSample() {
    CMetaFileDC dc;
    SampleDrawing(dc);
    return dc.CloseEnhanced();
}

// The size has to equal that of the directly drawn sample, since the two surfaces are compared
// pixel by pixel.
CSurface Replayed(const CMetaFile& picture) {
    CSurface surface(200, 150);
    CDC dc;
    dc.AttachSurface(&surface);
    picture.Play(dc);
    return surface;
}

TEST(Metafile, RecordsCallsWithTheirCoordinatesAndObjects) {
    CMetaFileDC dc;
    CPen red(PS_DASH, 1, RGB(255, 0, 0));
    dc.SelectObject(&red);
    dc.MoveTo(1, 2);
    dc.LineTo(30, 40);
    dc.SelectStockObject(NULL_BRUSH);
    dc.Rectangle(5, 6, 70, 80);
    dc.TextOut(3, 4, "abc");
    const CMetaFile picture = dc.CloseEnhanced();

    struct Expected {
        GdiOp op;
        std::vector<POINT> points;
    };
    // Selecting an object is a record without points, and a rectangle is kept as its two corners
    // just as they were passed.
    const Expected expected[] = {
        {GdiOp::SelectPen, {}},
        {GdiOp::MoveTo, {{1, 2}}},
        {GdiOp::LineTo, {{30, 40}}},
        {GdiOp::SelectBrush, {}},
        {GdiOp::Rectangle, {{5, 6}, {70, 80}}},
        {GdiOp::ExtTextOut, {{3, 4}}},
    };
    const auto& records = picture.Records();
    ASSERT_EQ(records.size(), std::size(expected));
    for (std::size_t i = 0; i < records.size(); ++i) {
        SCOPED_TRACE(GdiOpName(expected[i].op));
        EXPECT_EQ(records[i].op, expected[i].op);
        ASSERT_EQ(records[i].points.size(), expected[i].points.size());
        for (std::size_t k = 0; k < expected[i].points.size(); ++k) {
            EXPECT_EQ(records[i].points[k].x, expected[i].points[k].x);
            EXPECT_EQ(records[i].points[k].y, expected[i].points[k].y);
        }
    }
    // The indices 0, 3 and 5 are positions in the table above; a drawing call added or moved
    // earlier in the test shifts them.
    EXPECT_EQ(records[0].pen.colour, RGB(255, 0, 0));
    EXPECT_EQ(records[0].pen.LineStyle(), PS_DASH);
    EXPECT_EQ(records[3].stockId, NULL_BRUSH);
    EXPECT_EQ(records[5].text, "abc");
    // Nothing was recorded once the picture was closed.
    dc.LineTo(9, 9);
    EXPECT_TRUE(dc.Records().empty());
}

TEST(Metafile, ReplayDrawsTheSamePixelsAsDirectDrawing) {
    const CSurface direct = DrawnSample();
    const CSurface replayed = Replayed(RecordSample());
    EXPECT_EQ(CountDifferent(direct, replayed), 0);
    // Without this check two blank surfaces would also count as equal, and the comparison above
    // would prove nothing.
    EXPECT_GT(CountDifferent(direct, CSurface(200, 150)), 1000) << "the sample draws";
}

TEST(Metafile, ReplayLeavesTheTargetStateAsItWas) {
    CSurface surface(200, 150);
    CDC dc;
    dc.AttachSurface(&surface);
    CPen pen(PS_SOLID, 1, RGB(1, 2, 3));
    dc.SelectObject(&pen);
    dc.SetTextColor(RGB(4, 5, 6));
    // The pen and text colour set above differ from a fresh context's, so a replay that reset the
    // state instead of restoring it would show. Map mode and ROP2 were left at their defaults.
    RecordSample().Play(dc);
    EXPECT_EQ(dc.GetMapMode(), MM_TEXT);
    EXPECT_EQ(dc.GetCurrentPenValue().colour, RGB(1, 2, 3));
    EXPECT_EQ(dc.GetTextColor(), RGB(4, 5, 6));
    EXPECT_EQ(dc.GetROP2(), R2_COPYPEN);
}

TEST(Metafile, BoundsAndFrameOfARecordedRectangle) {
    CMetaFileDC dc;
    dc.Rectangle(10, 20, 110, 70);
    const CMetaFile picture = dc.CloseEnhanced();
    EXPECT_EQ(picture.Bounds(), CRect(10, 20, 110, 70));
    // 0.01 mm at 96 pixels per inch: 2540 / 96 per pixel.
    EXPECT_EQ(picture.Frame(), CRect(265, 529, 2910, 1852));
}

TEST(Metafile, EmfHeaderAndRecordsAreWellFormed) {
    CMetaFileDC dc;
    dc.Rectangle(10, 20, 110, 70);
    dc.Ellipse(0, 0, 5, 5);
    const std::vector<std::uint8_t> emf = dc.CloseEnhanced().ToEmf();
    // Stops the test here on a short file, because the reads below use fixed header offsets
    // without checking them.
    ASSERT_GE(emf.size(), 108u);
    EXPECT_EQ(U32(emf, 0), 1u) << "header record";
    EXPECT_EQ(U32(emf, 40), 0x464D4520u) << "signature";
    EXPECT_EQ(U32(emf, 48), emf.size());
    // Bounds and frame are inclusive.
    EXPECT_EQ(I32(emf, 8), 0);
    EXPECT_EQ(I32(emf, 12), 0);
    // The rectangle and the ellipse together span (0, 0) to (110, 70) with the far edges outside;
    // the inclusive header therefore holds 109 and 69.
    EXPECT_EQ(I32(emf, 16), 109);
    EXPECT_EQ(I32(emf, 20), 69);
    EXPECT_EQ(I32(emf, 24), 0);
    // Bottom of the frame: 70 pixels are 1852 units of 0.01 mm, less one for the inclusive edge.
    EXPECT_EQ(I32(emf, 36), 1851);
    // Walk the records: sizes add up to the file, the count matches, the
    // last is the end-of-file record, and the drawing calls are there.
    std::size_t at = 0;
    std::uint32_t count = 0, last = 0;
    std::vector<std::uint32_t> types;
    while (at < emf.size()) {
        const std::uint32_t size = U32(emf, at);
        last = U32(emf, at);
        const std::uint32_t rsize = U32(emf, at + 4);
        // The length counts the record's own type and length words, so it is at least 8. The
        // assertion also keeps the walk going: a length of zero would leave `at` in place forever.
        ASSERT_GE(rsize, 8u);
        ASSERT_EQ(rsize % 4, 0u);
        types.push_back(last);
        (void)size;
        at += rsize;
        ++count;
    }
    EXPECT_EQ(at, emf.size());
    EXPECT_EQ(count, U32(emf, 52));
    EXPECT_EQ(last, 14u) << "EMR_EOF";
    // Drops the header and the end-of-file record. What remains is exactly the two shapes, as the
    // test selects no pen or brush that would need records of its own.
    const std::vector<std::uint32_t> drawing(types.begin() + 1, types.end() - 1);
    EXPECT_EQ(drawing, (std::vector<std::uint32_t>{43, 42})) << "EMR_RECTANGLE, EMR_ELLIPSE";
}

TEST(Metafile, EmfRoundTripDrawsTheSamePixels) {
    const CMetaFile picture = RecordSample();
    const std::vector<std::uint8_t> emf = picture.ToEmf();
    std::string error;
    const auto read = CMetaFile::FromEmf(emf.data(), emf.size(), &error);
    ASSERT_TRUE(read.has_value()) << error;
    EXPECT_EQ(read->Bounds(), picture.Bounds());
    EXPECT_EQ(read->Frame(), picture.Frame());
    EXPECT_EQ(read->ReferenceDpiX(), 96);
    EXPECT_EQ(CountDifferent(Replayed(*read), DrawnSample()), 0);
}

TEST(Metafile, DamagedEmfIsRefusedWithAReason) {
    CMetaFileDC dc;
    CPen pen(PS_SOLID, 1, RGB(1, 2, 3));
    dc.SelectObject(&pen);
    const POINT line[] = {{1, 1}, {5, 5}, {9, 1}};
    dc.Polyline(line, 3);
    const std::vector<std::uint8_t> good = dc.CloseEnhanced().ToEmf();
    // The undamaged bytes must be accepted first, or the refusals below could have some other
    // cause than the damage.
    ASSERT_TRUE(CMetaFile::FromEmf(good.data(), good.size()).has_value());
    // Offsets of the records after the header.
    std::vector<std::size_t> starts;
    // Starts at the length of the header record, which is the offset of the record after it.
    for (std::size_t at = U32(good, 4); at < good.size(); at += U32(good, at + 4))
        starts.push_back(at);
    auto find = [&](std::uint32_t type) {
        for (std::size_t s : starts)
            if (U32(good, s) == type) return s;
        // Zero can mean "not found" because the header sits at offset 0 and is not in `starts`. It
        // is spelled as std::size_t since both returns of the lambda must deduce the same type.
        return std::size_t{0};
    };
    // 87 is EMR_POLYLINE16 and 37 is EMR_SELECTOBJECT.
    const std::size_t polyline = find(87), select = find(37);
    ASSERT_NE(polyline, 0u);
    ASSERT_NE(select, 0u);
    struct Row {
        const char* name;
        std::function<void(std::vector<std::uint8_t>&)> damage;
    };
    // The inverse of U32: overwrites four bytes in place, lowest byte first, and leaves the file's
    // length alone.
    auto put = [](std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
    };
    // Offsets count from the record's start: its length is at 4, the polyline's point count at 24
    // (after type, length and 16 bytes of bounds), and the selected object's index at 8.
    const Row rows[] = {
        {"no bytes", [](std::vector<std::uint8_t>& b) { b.clear(); }},
        {"header cut short", [](std::vector<std::uint8_t>& b) { b.resize(60); }},
        {"wrong signature", [](std::vector<std::uint8_t>& b) { b[40] ^= 0xFF; }},
        {"file shorter than it says",
         [](std::vector<std::uint8_t>& b) { b.resize(b.size() - 20); }},
        {"record of size zero", [&](std::vector<std::uint8_t>& b) { put(b, polyline + 4, 0); }},
        {"record size not a multiple of four",
         [&](std::vector<std::uint8_t>& b) { put(b, polyline + 4, 30); }},
        {"record reaching past the end",
         [&](std::vector<std::uint8_t>& b) { put(b, polyline + 4, 0x7FFFFFF0); }},
        {"point count beyond the record",
         [&](std::vector<std::uint8_t>& b) { put(b, polyline + 24, 1000000); }},
        {"selection of an object never made",
         [&](std::vector<std::uint8_t>& b) { put(b, select + 8, 77); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A fresh copy for each row, so that damage does not add up.
        std::vector<std::uint8_t> bytes = good;
        row.damage(bytes);
        std::string error;
        EXPECT_FALSE(CMetaFile::FromEmf(bytes.data(), bytes.size(), &error).has_value());
        EXPECT_FALSE(error.empty());
    }
    // Every cut of the file is refused, none read past the end.
    for (std::size_t n = 0; n < good.size(); ++n) {
        // Each cut gets a vector of just n bytes, so a read beyond it leaves the allocation
        // instead of landing in the rest of the good file. The loop stops before the full size,
        // which is valid.
        std::vector<std::uint8_t> cut(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(n));
        ASSERT_FALSE(CMetaFile::FromEmf(cut.data(), cut.size()).has_value()) << n;
    }
}

TEST(Metafile, WmfIsAPlaceableMetafileInDevicePixels) {
    CMetaFileDC dc;
    // The views' y-up mapping: logical (10, 20) is device (10, 79).
    dc.SetMapMode(MM_ANISOTROPIC);
    dc.SetWindowExt(1000, 1000);
    dc.SetViewportExt(1000, -1000);
    dc.SetViewportOrg(0, 99);
    dc.MoveTo(10, 20);
    dc.LineTo(60, 80);
    // A 16 x 8 bitmap with its top-left corner at logical (30, 90): device
    // rows 9 to 16.
    CDC memory;
    memory.CreateCompatibleDC(nullptr);
    CBitmap bitmap;
    bitmap.CreateBitmap(16, 8, 1, 32);
    memory.SelectObject(&bitmap);
    // The height is negative because logical y grows upwards: the block runs from 90 down to 82,
    // which is downwards on the device. The bitmap's pixels are never set, as only its place and
    // size are checked.
    dc.BitBlt(30, 90, 16, -8, &memory, 0, 0, SRCCOPY);
    const std::vector<std::uint8_t> wmf = dc.CloseEnhanced().ToWmf();
    ASSERT_GE(wmf.size(), 40u);
    EXPECT_EQ(U32(wmf, 0), 0x9AC6CDD7u);
    std::uint16_t checksum = 0;
    // The checksum is the XOR of the ten 16-bit words before it, bytes 0 to 19, and is stored at
    // byte 20.
    for (std::size_t i = 0; i < 20; i += 2) checksum ^= U16(wmf, i);
    EXPECT_EQ(U16(wmf, 20), checksum);
    EXPECT_EQ(U16(wmf, 14), 96) << "units per inch";
    // The placeable header takes 22 bytes, the checksum included. The standard header of 9 words
    // follows, and its file size leaves these 22 bytes out.
    const std::size_t header = 22;
    EXPECT_EQ(U16(wmf, header + 2), 9) << "header words";
    EXPECT_EQ(U32(wmf, header + 6) * 2, wmf.size() - header) << "size in words";
    // Walk the records to the end-of-file record.
    std::size_t at = header + 18;
    bool sawLine = false, sawEnd = false, sawBlit = false;
    std::uint32_t largest = 0;
    // Six bytes are the smallest record, a 32-bit length in words and a 16-bit function number, so
    // both can be read.
    while (at + 6 <= wmf.size()) {
        const std::uint32_t words = U32(wmf, at);
        const std::uint16_t function = U16(wmf, at + 4);
        ASSERT_GE(words, 3u);
        // Taken before the end record breaks the loop, so that record counts too.
        largest = std::max(largest, words);
        if (function == 0x0213) {  // LINETO: y, x
            sawLine = true;
            // Parameters are stored last one first, so y precedes x. Logical y 80 is device row 99
            // - 80 = 19.
            EXPECT_EQ(I16(wmf, at + 6), 99 - 80);
            EXPECT_EQ(I16(wmf, at + 8), 60);
        }
        if (function == 0x0F43) {  // STRETCHDIB: ..., height, width, y, x
            sawBlit = true;
            // The logical height of -8 comes out as +8, since the mapping's flip turns the sign.
            EXPECT_EQ(I16(wmf, at + 20), 8);
            EXPECT_EQ(I16(wmf, at + 22), 16);
            EXPECT_EQ(I16(wmf, at + 24), 9);
            EXPECT_EQ(I16(wmf, at + 26), 30);
        }
        if (function == 0) {
            sawEnd = true;
            // Steps over the end record before leaving, so that the comparison with the file size
            // also catches bytes trailing after it.
            at += words * 2;
            break;
        }
        at += words * 2;
    }
    EXPECT_TRUE(sawLine);
    EXPECT_TRUE(sawBlit);
    EXPECT_TRUE(sawEnd);
    EXPECT_EQ(at, wmf.size());
    EXPECT_EQ(U32(wmf, header + 12), largest) << "largest record";
}

TEST(Metafile, SvgIsWellFormedAndShowsTheDrawing) {
    const std::string svg = RecordSample().ToSvg();
    QXmlStreamReader xml(QString::fromStdString(svg));
    int polylines = 0, paths = 0, images = 0;
    QString texts;
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement()) continue;
        if (xml.name() == u"polyline") ++polylines;
        if (xml.name() == u"path") ++paths;
        if (xml.name() == u"image") ++images;
        // This test stands last because readElementText moves the reader on to the closing tag.
        // The "|" keeps neighbouring texts apart in the joined string.
        if (xml.name() == u"text") texts += xml.readElementText() + "|";
    }
    // Malformed XML also ends the loop, so only this check tells a complete document from a broken
    // one.
    EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    EXPECT_GE(polylines, 3);
    EXPECT_GE(paths, 3);
    EXPECT_EQ(images, 1);
    // "rjq" in the "Symbol" face is rho, phi, theta.
    EXPECT_EQ(texts, QString::fromUtf8("Field B (T)|\u03C1\u03D5\u03B8|"));
}

TEST(Metafile, RecordingContextSeesEveryPointAndClipsToItsFrame) {
    CMetaFileDC dc;
    const RECT frame{0, 0, 2540, 1270};  // one inch by half an inch
    dc.CreateEnhanced(nullptr, &frame, "test");
    // The frame gives the clip box its size (2540 units are one inch, so 96 pixels) but does not
    // hide points outside it. Only the IntersectClipRect below does that, so this check has to
    // come first.
    EXPECT_TRUE(dc.PtVisible(2147483647, 2147483647));
    RECT box;
    dc.GetClipBox(&box);
    EXPECT_EQ(box.right - box.left, 96);
    EXPECT_EQ(box.bottom - box.top, 48);
    dc.IntersectClipRect(0, 0, 10, 10);
    EXPECT_FALSE(dc.PtVisible(20, 20));
    EXPECT_EQ(dc.CloseEnhanced().Description(), "test");
}

}  // namespace
