// The pieces of picture export: the save dialog's filter, the recording
// context views draw into, the clipboard blocks of a recorded picture, and
// the bitmap of a raster export with its y-up mapping and its saving.

#include "ui/picture_export.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/win/surface.h"
#include "platform/win/win_app.h"
#include "tests/temp_dir.h"
#include "tests/ui/picture_test_support.h"
#include "ui/formatted_text.h"

namespace {

using namespace picture_test;
using test_support::TempDir;

// Starts the platform layer for the tests that draw. The filter test below only builds strings and
// so is a plain TEST without this fixture.
class PictureExportTest : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(WinApp::EnsureStarted()); }
};

// ---------------------------------------------------------------------------
// The filter of the save dialog.

TEST(BuildExportFilter, ListsTheFormatsOfTheMaskInTableOrder) {
    struct Row {
        const char* name;
        // Bit n selects the format of type n, so 0xF8 (bits 3 to 7) gives the types 3 to 7. Bit 0
        // stands for no file format and adds nothing.
        unsigned mask;
        // Each format adds a label and a pattern, both closed by a bar, and one more bar ends the
        // list. With no format selected the string is empty, without that last bar.
        std::string filter;
        std::vector<int> types;
    };
    const Row rows[] = {
        {"all seven",
         kAllExportFormats,
         "Windows Metafile (*.wmf)|*.wmf|Enhanced Metafile (*.emf)|*.emf|Bitmap (*.bmp)|*.bmp|"
         "GIF Picture (*.gif)|*.gif|JPEG Picture (*.jpg)|*.jpg|PNG Picture (*.png)|*.png|"
         "TIFF Picture (*.tif)|*.tif||",
         {1, 2, 3, 4, 5, 6, 7}},
        {"raster only",
         0xF8,
         "Bitmap (*.bmp)|*.bmp|GIF Picture (*.gif)|*.gif|JPEG Picture (*.jpg)|*.jpg|"
         "PNG Picture (*.png)|*.png|TIFF Picture (*.tif)|*.tif||",
         {3, 4, 5, 6, 7}},
        {"PNG and WMF",
         (1u << 6) | (1u << 1),
         "Windows Metafile (*.wmf)|*.wmf|PNG Picture (*.png)|*.png||",
         {1, 6}},
        {"only the screen's bit", 1u, "", {}},
        {"nothing", 0u, "", {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::vector<int> types{99, 98};  // what was there before is replaced
        EXPECT_EQ(BuildExportFilter(kExportFormats, &types, row.mask), row.filter);
        // The types run parallel to the filter's entries, so a position in the dialog's list leads
        // back to a format: with PNG and WMF the second entry is type 6.
        EXPECT_EQ(types, row.types);
    }
}

// ---------------------------------------------------------------------------
// The recording context.

TEST_F(PictureExportTest, TheRecordingContextPrintsAndAnswersItsOwnClipBox) {
    CEnhDC dc;
    CDC screen;
    screen.CreateCompatibleDC(nullptr);  // a reference that does not print
    // The context counts as printing although its reference does not, so the answer cannot come
    // from the reference.
    ASSERT_TRUE(dc.CreateEnhanced(&screen, nullptr, nullptr));
    EXPECT_TRUE(dc.IsPrinting());

    struct Row {
        const char* name;
        // SetClip stores the box as it is. SetClipRect takes one whose top is the larger y and
        // exchanges the two: top 300 and bottom -20 become top -20 and bottom 300.
        std::function<void(CEnhDC&)> set;
        CRect box;
    };
    const Row rows[] = {
        {"as given", [](CEnhDC& d) { d.SetClip(CRect(0, 0, 640, 480)); }, CRect(0, 0, 640, 480)},
        {"y up: bottom and top exchanged back",
         [](CEnhDC& d) { d.SetClipRect(CRect(-10, 300, 250, -20)); }, CRect(-10, -20, 250, 300)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        row.set(dc);
        // The drawing's own clipping changes neither answer.
        dc.SaveDC();
        // An ordinary context would now answer with at most this 5 x 5 corner and call (100, 100)
        // invisible. The recording must keep its own box, or views that skip hidden parts would
        // leave them out of the picture.
        dc.IntersectClipRect(0, 0, 5, 5);
        RECT box{};
        EXPECT_EQ(dc.GetClipBox(&box), SIMPLEREGION);
        EXPECT_EQ(CRect(box), row.box);
        EXPECT_TRUE(dc.PtVisible(100, 100));
        // This point lies outside both boxes and still counts as visible.
        EXPECT_TRUE(dc.PtVisible(-5000, 90000));
        // Takes the small clip away again, so the next row does not start with it.
        dc.RestoreDC(-1);
    }
}

TEST_F(PictureExportTest, ViewsDrawIntoTheRecordingInTheirPrintMode) {
    // The formatted-text renderer picks printer fonts for a printing
    // context: what it records shows which mode it saw.
    const auto facesRecorded = [](CMetaFileDC& dc) {
        // Both contexts go through the same steps, so a difference in the recorded faces can only
        // come from the type of context passed in.
        dc.CreateEnhanced(nullptr, nullptr, nullptr);
        CFont font;
        font.CreatePointFont(100, "Arial", &dc);
        dc.SelectObject(&font);
        CBitmapControl::DrawFormattedText("B{-r}", &dc, 0, 0);
        std::vector<std::string> faces;
        // Closing ends the recording and hands back the picture; its records are read from there
        // and not from the context.
        const CMetaFile picture = dc.CloseEnhanced();
        for (const GdiRecord& r : picture.Records())
            if (r.op == GdiOp::SelectFont) faces.push_back(r.font.lfFaceName);
        return faces;
    };
    CEnhDC recording;
    CMetaFileDC plain;
    const std::vector<std::string> printed = facesRecorded(recording);
    const std::vector<std::string> shown = facesRecorded(plain);
    // Without this check an empty recording would pass the loop below.
    ASSERT_FALSE(printed.empty());
    // The subscript is drawn in Arial too, as a printer can scale the face; the small screen face
    // must not appear.
    for (const std::string& face : printed) EXPECT_EQ(face, "Arial");
    EXPECT_NE(std::find(shown.begin(), shown.end(), "Small Fonts"), shown.end())
        << "the screen mode draws subscripts in the small face";
}

// ---------------------------------------------------------------------------
// Clipboard data of a recorded picture.

// Draws a 100 x 50 pixel rectangle at (10, 10) on a 96 dpi reference.
void DrawBox(CDC& dc) { dc.Rectangle(10, 10, 110, 60); }

TEST_F(PictureExportTest, AnEnhancedMetafileGoesOutAsItsEmf) {
    const std::uint16_t format = CF_ENHMETAFILE;
    StorageMedium medium;
    // The context reads the wanted format and fills the medium, both through pointers, so they are
    // declared before it. The calls go in the order BeginMetafile, drawing, EndMetafile, GetData.
    CRenderContext context(&format, &medium);
    CDC* dc = context.BeginMetafile();
    ASSERT_NE(dc, nullptr);
    DrawBox(*dc);
    EXPECT_FALSE(context.GetData()) << "nothing to hand out while recording";
    context.EndMetafile();
    ASSERT_TRUE(context.GetData());
    EXPECT_EQ(medium.tymed, TYMED_ENHMF);
    ASSERT_TRUE(IsEmf(medium.data));
    // The bytes are read back into records, so the test checks that the drawing survived and not
    // merely that the header looks right.
    const auto read = CMetaFile::FromEmf(medium.data.data(), medium.data.size());
    ASSERT_TRUE(read.has_value());
    bool found = false;
    for (const GdiRecord& r : read->Records())
        if (r.op == GdiOp::Rectangle && r.points.size() == 2)
            found = r.points[0].x == 10 && r.points[0].y == 10 && r.points[1].x == 110 &&
                    r.points[1].y == 60;
    EXPECT_TRUE(found);
}

TEST_F(PictureExportTest, AMetafilePictureHoldsTheFrameExtentsAndTheWindowsMetafile) {
    const std::uint16_t format = CF_METAFILEPICT;
    StorageMedium medium;
    CRenderContext context(&format, &medium);
    CDC* dc = context.BeginMetafile();
    ASSERT_NE(dc, nullptr);
    DrawBox(*dc);
    context.EndMetafile();
    ASSERT_TRUE(context.GetData());
    EXPECT_EQ(medium.tymed, TYMED_MFPICT);
    const auto& b = medium.data;
    // The 18 bytes are the nine words of the metafile header, so there must be records after it.
    ASSERT_GT(b.size(), static_cast<std::size_t>(kMetafilePictHeaderSize) + 18);
    EXPECT_EQ(U32(b, 0), 8u) << "anisotropic";
    // 100 x 50 pixels at 96 dpi, in hundredths of a millimetre.
    EXPECT_NEAR(static_cast<std::int32_t>(U32(b, 4)), 100 * 2540.0 / 96, 1.0);
    EXPECT_NEAR(static_cast<std::int32_t>(U32(b, 8)), 50 * 2540.0 / 96, 1.0);
    // The metafile's own header follows, without the placeable one: type
    // 1 (memory), 9 words, version 0x300, then its size in words.
    const std::size_t at = kMetafilePictHeaderSize;
    EXPECT_NE(U32(b, at), 0x9AC6CDD7u);
    EXPECT_EQ(U16(b, at), 1);
    EXPECT_EQ(U16(b, at + 2), 9);
    EXPECT_EQ(U16(b, at + 4), 0x300);
    // The header counts 16-bit words. Twice that count must reach exactly to the end of the block,
    // so nothing is cut off or appended.
    EXPECT_EQ(U32(b, at + 6) * 2, b.size() - at);
}

TEST_F(PictureExportTest, OtherFormatsAndGivenPicturesRecordNothing) {
    CMetaFileDC source;
    DrawBox(source);
    // Made before the loop because the context is handed only a pointer to it.
    const CMetaFile given = source.CloseEnhanced();

    struct Row {
        const char* name;
        std::uint16_t format;
        bool give;
        bool data;
    };
    const Row rows[] = {
        {"text is no picture format", static_cast<std::uint16_t>(CF_TEXT), false, false},
        {"a bitmap is no metafile", static_cast<std::uint16_t>(CF_DIB), false, false},
        {"a given picture is handed out as it is", static_cast<std::uint16_t>(CF_ENHMETAFILE), true,
         true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        StorageMedium medium;
        // Marker bytes, so that any write to a medium that should stay unset shows up.
        medium.data = {1, 2, 3};
        CRenderContext context(&row.format, &medium);
        // Null means that there is nothing to draw into, not that the call failed: for the given
        // picture it is null as well, yet GetData succeeds. EndMetafile may still be called
        // afterwards.
        EXPECT_EQ(context.BeginMetafile(row.give ? &given : nullptr), nullptr);
        context.EndMetafile();
        EXPECT_EQ(context.GetData(), row.data);
        if (row.data) {
            EXPECT_EQ(medium.data, given.ToEmf());
        } else {
            EXPECT_EQ(medium.tymed, TYMED_NULL);
            EXPECT_EQ(medium.data, (ClipboardBytes{1, 2, 3})) << "an unset medium is untouched";
        }
    }
}

// ---------------------------------------------------------------------------
// The bitmap of a raster export.

TEST_F(PictureExportTest, APictureDepthIsRoundedUpOrTakesTheDefault) {
    struct Row {
        const char* name;
        // Up to 16 the depth is raised to the next of 1, 4, 8 and 16. Anything above 16 gives way
        // to the default, even when it asks for more: 32 with a default of 24 makes 24.
        int requested;
        int defaultDepth;
        int depth;
    };
    const Row rows[] = {
        {"1 stays", 1, 24, 1},
        {"2 becomes 4", 2, 24, 4},
        {"4 stays", 4, 24, 4},
        {"5 becomes 8", 5, 24, 8},
        {"8 stays", 8, 24, 8},
        {"9 becomes 16", 9, 24, 16},
        {"16 stays", 16, 24, 16},
        {"17 takes the default", 17, 24, 24},
        {"24 is the default", 24, 24, 24},
        {"32 takes the default", 32, 24, 24},
        {"another default", 24, 32, 32},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        CCVImage image;
        ASSERT_TRUE(image.CreateForPicture(CSize(20, 10), row.requested, row.defaultDepth));
        EXPECT_EQ(image.GetBPP(), row.depth);
        EXPECT_EQ(image.GetWidth(), 20);
        EXPECT_EQ(image.GetHeight(), 10);
    }
}

TEST_F(PictureExportTest, APictureIsDrawnWithYUpAndAPixelPerUnit) {
    CCVImage image;
    ASSERT_TRUE(image.CreateForPicture(CSize(40, 30), 24, 24));
    CDC* dc = image.GetDC();
    ASSERT_NE(dc, nullptr);
    EXPECT_EQ(image.GetDC(), dc) << "one context while it is in use";
    // GetDC was called twice, so this first release leaves the context in use and the pointer good
    // for the pixel below. The second release ends its use.
    image.ReleaseDC();
    // Logical y = 1 is the bottom row, y = 30 the top row.
    dc->SetPixel(3, 1, RGB(255, 0, 0));
    image.ReleaseDC();
    // A context taken again maps the same way.
    dc = image.GetDC();
    ASSERT_NE(dc, nullptr);
    dc->SetPixel(7, 30, RGB(0, 0, 255));
    POINT p{10, 10};
    // The mapping belongs to the context, so the point is converted before the release.
    dc->LPtoDP(&p);
    image.ReleaseDC();
    EXPECT_EQ(p.x, 10);
    // The device row is the height minus the logical y: 30 - 10 = 20. In the same way y = 1 lands
    // in row 29 and y = 30 in row 0.
    EXPECT_EQ(p.y, 20);
    const CSurface* s = image.GetSurface();
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->GetPixel(3, 29), RGB(255, 0, 0));
    EXPECT_EQ(s->GetPixel(7, 0), RGB(0, 0, 255));
    // The red pixel would be here if y were not turned over. White also shows that a new picture
    // starts out as blank paper.
    EXPECT_EQ(s->GetPixel(3, 1), RGB(255, 255, 255));
}

TEST_F(PictureExportTest, AnImageOutsideTheSurfaceCapsIsRefusedCleanly) {
    struct Row {
        const char* name;
        int width, height;
        // The requested depth is 24 in all rows, which is above 16, so this default is what gets
        // used. That is how the 12 in the last row comes to be refused.
        int defaultDepth;
        // The side limit is inclusive, and the number of pixels has a limit of its own: two sides
        // of kMaxSide are each allowed but their product is not.
        bool made;
    };
    const Row rows[] = {
        {"widest side", CSurface::kMaxSide, 1, 24, true},
        {"tallest side", 1, CSurface::kMaxSide, 24, true},
        {"a side too wide", CSurface::kMaxSide + 1, 1, 24, false},
        {"too many pixels", CSurface::kMaxSide, CSurface::kMaxSide, 24, false},
        {"no width", 0, 10, 24, false},
        {"negative height", 10, -3, 24, false},
        {"a default that is no depth", 10, 10, 12, false},
    };
    TempDir dir;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        CCVImage image;
        EXPECT_EQ(image.CreateForPicture(CSize(row.width, row.height), 24, row.defaultDepth),
                  row.made);
        EXPECT_EQ(image.IsNull(), !row.made);
        if (row.made) {
            EXPECT_EQ(image.GetWidth(), row.width);
            continue;
        }
        // A refused image stays usable as an object: it has no context to draw into, and saving it
        // reports an error without creating a file.
        EXPECT_EQ(image.GetDC(), nullptr);
        const std::string path = dir.File("refused.png");
        std::string error;
        EXPECT_EQ(image.Save(path, PictureFormat::Png, 75, &error), E_FAIL);
        EXPECT_FALSE(error.empty());
        EXPECT_FALSE(std::filesystem::exists(path));
    }
}

TEST_F(PictureExportTest, ASaveAnswersWhatTheEncoderAndTheFileSystemDid) {
    TempDir dir;
    CCVImage image;
    ASSERT_TRUE(image.CreateForPicture(CSize(16, 12), 24, 24));
    using Check = bool (*)(const std::vector<std::uint8_t>&);
    struct Row {
        const char* name;
        std::string file;
        // With no type given the file's extension chooses the encoder; a given type overrides it,
        // so b.bmp holds a PNG.
        std::optional<PictureFormat> type;
        HRESULT result;
        // Null in the failing rows, where it is not called because there is no file to look at.
        Check magic;
    };
    const Row rows[] = {
        {"BMP", "a.bmp", PictureFormat::Bmp, S_OK, IsBmp},
        {"GIF", "a.gif", PictureFormat::Gif, S_OK, IsGif},
        {"JPEG", "a.jpg", PictureFormat::Jpeg, S_OK, IsJpeg},
        {"PNG", "a.png", PictureFormat::Png, S_OK, IsPng},
        {"TIFF", "a.tif", PictureFormat::Tiff, S_OK, IsTiff},
        {"the type wins over the extension", "b.bmp", PictureFormat::Png, S_OK, IsPng},
        {"no type: the extension's encoder", "c.tiff", std::nullopt, S_OK, IsTiff},
        {"no type, unknown extension", "d.xyz", std::nullopt, E_FAIL, nullptr},
        {"a metafile type has no raster encoder", "e.emf", PictureFormat::Emf, E_FAIL, nullptr},
        {"a folder that does not exist", "missing/f.png", PictureFormat::Png, E_FAIL, nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string path = dir.File(row.file);
        std::string error;
        EXPECT_EQ(image.Save(path, row.type, 75, &error), row.result);
        if (row.result == S_OK) {
            EXPECT_TRUE(row.magic(ReadFile(path)));
        } else {
            EXPECT_FALSE(error.empty());
            // A failed save leaves no empty or partial file behind.
            EXPECT_FALSE(std::filesystem::exists(path));
        }
    }
    CCVImage none;
    // An image that was never created fails in the same way, also when the caller passes no place
    // for the error text.
    EXPECT_EQ(none.Save(dir.File("none.png"), PictureFormat::Png), E_FAIL);
    EXPECT_FALSE(std::filesystem::exists(dir.File("none.png")));
}

TEST_F(PictureExportTest, JpegQualityReachesTheEncoder) {
    CCVImage image;
    ASSERT_TRUE(image.CreateForPicture(CSize(64, 64), 24, 24));
    CDC* dc = image.GetDC();
    // Logical y runs from 1 to the height, as in the y-up test, so the loop starts at 1 to cover
    // all 64 rows.
    for (int y = 1; y <= 64; ++y)
        for (int x = 0; x < 64; ++x)
            dc->SetPixel(x, y, RGB((x * 73 + y * 31) & 0xFF, (x * y * 7) & 0xFF, (x ^ y) * 4));
    image.ReleaseDC();
    TempDir dir;
    ASSERT_EQ(image.Save(dir.File("low.jpg"), PictureFormat::Jpeg, 5), S_OK);
    ASSERT_EQ(image.Save(dir.File("high.jpg"), PictureFormat::Jpeg, 95), S_OK);
    // Asking for less than half leaves a wide margin, so a small chance difference between the two
    // files cannot pass as an effect of the quality.
    EXPECT_LT(ReadFile(dir.File("low.jpg")).size(), ReadFile(dir.File("high.jpg")).size() / 2);
}

}  // namespace
