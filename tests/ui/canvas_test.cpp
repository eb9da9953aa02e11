// The picture canvas as the export commands use it: the file and format
// chosen in the save dialog (scripted through its presenter) with the
// options dialog after it, the surface prepared for the format, one drawing
// written in each of the seven formats and handed to the clipboard, and
// saves that fail.

#include "ui/canvas.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/message_box.h"
#include "platform/win/file_dialog.h"
#include "platform/win/surface.h"
#include "platform/win/win_app.h"
#include "tests/temp_dir.h"
#include "tests/ui/picture_test_support.h"
#include "tests/win/modal_script.h"

namespace {

using namespace picture_test;
using test_support::TempDir;

// The dialog the user is in: the one holding the focus.
CCanvasOptions* OpenCanvasOptions() {
    // The focus can be in no window, or in a window whose top-level parent is some other dialog;
    // both give null, and ScriptOptions then fails the test instead of driving the wrong dialog.
    CWnd* focus = CWnd::GetFocus();
    return focus != nullptr ? dynamic_cast<CCanvasOptions*>(focus->GetTopLevelParent()) : nullptr;
}

// Replaces both places where a user would have to act: the save dialog takes its reply from
// answers, and message boxes get OK at once. The options dialog is real and is driven by a script
// queued beforehand.
class CanvasTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(WinApp::EnsureStarted());
        // The filter index is static, shared by all canvases, so each test has to start from a
        // known value or it would inherit the choice of the test before it.
        CCanvas::SetExportFilterIndex(1);
        m_previous = SetFileDialogPresenter([this](FileDialogRequest& request) {
            // Copied before the answer is written into it, so a recorded filterIndex is the one
            // the canvas proposed, not the one the user picked.
            requests.push_back(request);
            // An empty path is how the presenter reports a cancelled dialog; a test cancels by
            // leaving answers empty.
            if (answers.empty()) return std::string();
            auto [index, path] = answers.front();
            answers.erase(answers.begin());
            // The reply travels two ways: the chosen filter goes back through the request, the
            // path through the return value.
            request.filterIndex = index;
            return path;
        });
    }
    void TearDown() override {
        // The installed presenter captures this fixture, so it must be taken out before the
        // fixture is destroyed.
        SetFileDialogPresenter(m_previous);
        WinApp::PumpUntilIdle();
    }
    // The options dialog's answer, once it shows.
    static void ScriptOptions(std::function<void(CCanvasOptions&)> step, int button) {
        // Only queues the step, so call it before SelectExportFile, which does not return until
        // the dialog is closed. The step and the button are captured by value because this
        // function has returned by the time they are used.
        test_support::ModalScript::Run({[step, button] {
            CCanvasOptions* dialog = OpenCanvasOptions();
            ASSERT_NE(dialog, nullptr);
            // Passing nullptr as the step gives an empty function: the dialog is then answered
            // with its values as they stand.
            if (step) step(*dialog);
            dialog->GetDlgItem(button)->SendMessage(BM_CLICK);
        }});
    }

    TempDir dir;
    std::vector<FileDialogRequest> requests;
    std::vector<std::pair<int, std::string>> answers;  // filter index and path, per dialog
    std::vector<std::string> boxes;
    // Declared after boxes and therefore destroyed before it, so the lambda cannot write to a
    // vector that is already gone.
    ScopedMessageBoxPresenter presenter{[this](const std::string& text, unsigned) {
        boxes.push_back(text);
        return kIdOk;
    }};

  private:
    FileDialogPresenter m_previous;
};

// ---------------------------------------------------------------------------
// Choosing the file.

TEST_F(CanvasTest, ThePngFilterSetsFormat6AndIsOfferedNextTime) {
    CCanvas canvas;
    // Goes in as the proposed size and comes back as the one typed in the options dialog: 640 x
    // 480 in, 320 x 200 out.
    CSize size(640, 480);
    const std::string path = dir.File("field.png");
    answers = {{6, path}};
    ScriptOptions(
        [](CCanvasOptions& d) {
            d.GetDlgItem(kIdcPictureWidth)->SetWindowText("320");
            d.GetDlgItem(kIdcPictureHeight)->SetWindowText("200");
        },
        IDOK);
    ASSERT_TRUE(canvas.SelectExportFile("/models/field.mod", size));
    EXPECT_EQ(canvas.m_nFormat, 6);
    EXPECT_EQ(canvas.GetFileName(), path);
    EXPECT_EQ(CCanvas::GetExportFilterIndex(), 6);
    EXPECT_TRUE(canvas.IsSizeFixed());
    EXPECT_EQ(size, CSize(320, 200));

    ASSERT_EQ(requests.size(), 1u);
    const FileDialogRequest& first = requests[0];
    EXPECT_TRUE(first.save);
    EXPECT_TRUE(first.overwritePrompt);
    EXPECT_EQ(first.title, "Export Picture");
    // The proposed name loses its extension but keeps its folder.
    EXPECT_EQ(first.fileName, "/models/field");
    EXPECT_EQ(first.defaultExtension, "wmf");
    // Still 1, the index from SetUp, although the answer was 6: the request was recorded before
    // the answer changed it.
    EXPECT_EQ(first.filterIndex, 1);

    // The next dialog opens on PNG; cancelling it changes nothing.
    CCanvas next;
    // The only answer has been used up, so the presenter returns an empty path and the dialog
    // counts as cancelled.
    EXPECT_FALSE(next.SelectExportFile("other", size));
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1].filterIndex, 6);
    EXPECT_EQ(requests[1].fileName, "other");
    // The filter index is shared between canvases but the format is not: a new canvas starts at 0
    // and a cancelled dialog leaves it there.
    EXPECT_EQ(next.m_nFormat, 0);
    EXPECT_TRUE(next.GetFileName().empty());
}

TEST_F(CanvasTest, TheChoiceOfAFileAndItsOutcome) {
    // One pass through the save dialog and, for raster formats, the options dialog, with the state
    // expected in the canvas afterwards.
    struct Row {
        const char* name;
        std::string proposed;
        int index;          // the filter index the dialog answers
        bool cancelFile;    // the save dialog is cancelled
        int optionsButton;  // 0: no options dialog expected
        bool result;
        int format;  // afterwards (0: untouched)
        bool sizeFixed;
        std::string proposedShown;  // the name the dialog was given
    };
    // Only the last extension is cut (plot.x.emf becomes plot.x), and a dot in a folder name is no
    // extension (a.dir/plot stays whole). Cancelling the options makes the result false but keeps
    // the format and file already chosen. Indexes 0 and 8 lie just outside the seven filters and
    // count as no choice.
    const Row rows[] = {
        {"enhanced metafile: no options", "plot.x.emf", 2, false, 0, true, 2, false, "plot.x"},
        {"Windows metafile", "plot", 1, false, 0, true, 1, false, "plot"},
        {"raster, options confirmed", "a.dir/plot", 4, false, IDOK, true, 4, true, "a.dir/plot"},
        {"raster, options cancelled", "plot.png", 5, false, IDCANCEL, false, 5, false, "plot"},
        {"save dialog cancelled", "plot", 3, true, 0, false, 0, false, "plot"},
        {"an index below the list", "plot", 0, false, 0, false, 0, false, "plot"},
        {"an index past the list", "plot", 8, false, 0, false, 0, false, "plot"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Reset for every row, since an accepted file in the row before has moved the shared
        // index.
        CCanvas::SetExportFilterIndex(3);
        requests.clear();
        answers.clear();
        if (!row.cancelFile) answers = {{row.index, dir.File("out")}};
        if (row.optionsButton != 0) ScriptOptions(nullptr, row.optionsButton);
        CCanvas canvas;
        CSize size(300, 200);
        EXPECT_EQ(canvas.SelectExportFile(row.proposed, size), row.result);
        EXPECT_EQ(canvas.m_nFormat, row.format);
        EXPECT_EQ(canvas.IsSizeFixed(), row.sizeFixed);
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(requests[0].fileName, row.proposedShown);
        EXPECT_EQ(requests[0].filterIndex, 3) << "the dialog opens on the index used last";
        // Not the same as the result: with the options cancelled the call answers false, yet the
        // format is 5 and the index and file name are kept.
        const bool chosen = row.format != 0;
        EXPECT_EQ(CCanvas::GetExportFilterIndex(), chosen ? row.index : 3);
        EXPECT_EQ(canvas.GetFileName(), chosen ? dir.File("out") : std::string());
        WinApp::PumpUntilIdle();
    }
}

// ---------------------------------------------------------------------------
// Preparing the surface.

TEST_F(CanvasTest, BeginPreparesTheSurfaceOfTheFormat) {
    // Separates the depth asked for, the depth of the image made and the depth the canvas
    // remembers, because these can all differ.
    struct Row {
        const char* name;
        int format;
        int bitsPerPixel;
        bool ready;
        int imageDepth;  // raster formats
        int keptDepth;
    };
    // Asking for 8 gives an image of 16 and the canvas remembers 16; asking for 32 gives an image
    // of 24 while the canvas still remembers 32. Rows without an image expect a depth of 0.
    const Row rows[] = {
        {"8 bits are raised to a 16-bit image", kPicturePng, 8, true, 16, 16},
        {"no depth means 24", kPictureBmp, 0, true, 24, 24},
        {"32 bits make an image of the default depth", kPictureTiff, 32, true, 24, 32},
        {"a metafile records", kPictureEmf, 24, true, 0, 24},
        {"the screen prepares nothing", kPictureScreen, 24, false, 0, 24},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        CCanvas canvas;
        EXPECT_EQ(canvas.Begin(CSize(40, 30), row.bitsPerPixel, row.format), row.ready);
        EXPECT_EQ(canvas.IsBegun(), row.ready);
        EXPECT_EQ(canvas.m_nBitsPerPixel, row.keptDepth);
        EXPECT_EQ(canvas.GetImage().GetBPP(), row.imageDepth);
        EXPECT_EQ(canvas.MetafileDC() != nullptr, IsMetafilePicture(row.format));
        CDC* dc = canvas.GetDC();
        EXPECT_EQ(dc != nullptr, row.ready);
        // The DC can be used without a null check here because the one metafile row is expected to
        // be ready.
        if (IsMetafilePicture(row.format)) {
            RECT box{};
            EXPECT_EQ(dc->GetClipBox(&box), SIMPLEREGION);
            // The recording is clipped to the size given to Begin, starting at the origin.
            EXPECT_EQ(CRect(box), CRect(0, 0, 40, 30));
            EXPECT_TRUE(dc->IsPrinting());
        }
        // The screen row arrives with a null DC and a canvas that never began, so ReleaseDC and
        // End must accept that state as well.
        canvas.ReleaseDC();
        canvas.End();
        EXPECT_FALSE(canvas.IsBegun());
        EXPECT_TRUE(canvas.GetImage().IsNull());
    }
}

TEST_F(CanvasTest, ASecondBeginBeforeEndIsRefusedAndChangesNothing) {
    CCanvas canvas;
    ASSERT_TRUE(canvas.Begin(CSize(40, 30), 24, kPictureBmp));
    CDC* dc = canvas.GetDC();
    // A mark to show whether the refused Begin touches the surface. The canvas DC counts y
    // upwards, so on the 30-pixel-high surface y = 5 is row 30 - 5 = 25 from the top, which is
    // where it is looked up below.
    dc->SetPixel(5, 5, RGB(0, 128, 0));
    canvas.ReleaseDC();
    EXPECT_FALSE(canvas.Begin(CSize(80, 60), 16, kPicturePng));
    EXPECT_TRUE(canvas.IsBegun());
    EXPECT_EQ(canvas.GetImage().GetWidth(), 40);
    ASSERT_NE(canvas.GetImage().GetSurface(), nullptr);
    EXPECT_EQ(canvas.GetImage().GetSurface()->GetPixel(5, 25), RGB(0, 128, 0));
    canvas.End();
    // The same arguments that were refused above succeed after End, so the refusal came from the
    // open surface and not from the size or format.
    EXPECT_TRUE(canvas.Begin(CSize(80, 60), 16, kPicturePng));
    EXPECT_EQ(canvas.GetImage().GetWidth(), 80);
    EXPECT_EQ(canvas.m_nFormat, kPicturePng);
}

TEST_F(CanvasTest, AChosenSizeStaysForLaterPreparations) {
    CCanvas canvas;
    CSize size(640, 480);
    answers = {{4, dir.File("map.gif")}};  // GIF: 8 bits only
    ScriptOptions(
        [](CCanvasOptions& d) {
            d.GetDlgItem(kIdcPictureWidth)->SetWindowText("100");
            d.GetDlgItem(kIdcPictureHeight)->SetWindowText("50");
        },
        IDOK);
    ASSERT_TRUE(canvas.SelectExportFile("map", size));
    // This is the depth of the file. The image drawn on is deeper, as the 16 expected after Begin
    // shows.
    EXPECT_EQ(canvas.m_nBitsPerPixel, 8);
    // The view asks for its window's size and format; the choice stands.
    ASSERT_TRUE(canvas.Begin(CSize(900, 700), 24, kPictureBmp));
    // A size confirmed in the options dialog outranks all three arguments of Begin: GIF stays
    // instead of BMP, and 100 x 50 instead of 900 x 700.
    EXPECT_EQ(canvas.m_nFormat, kPictureGif);
    EXPECT_EQ(canvas.GetImage().GetWidth(), 100);
    EXPECT_EQ(canvas.GetImage().GetHeight(), 50);
    EXPECT_EQ(canvas.GetImage().GetBPP(), 16);
    EXPECT_TRUE(canvas.SaveToFile());
    EXPECT_TRUE(IsGif(ReadFile(dir.File("map.gif"))));
}

// ---------------------------------------------------------------------------
// One drawing in every format.

constexpr int kWidth = 64;
constexpr int kHeight = 48;
const COLORREF kRed = RGB(255, 0, 0);

// A view's drawing in y-up logical units: a red band along the bottom-left
// corner, a framed box and a label.
void DrawScene(CDC& dc) {
    CRect band(0, 0, 16, 8);
    dc.FillSolidRect(&band, kRed);
    // Top is 30 and bottom is 12 because y grows upwards here.
    dc.Rectangle(24, 30, 56, 12);
    dc.TextOut(24, 44, "B");
}

// The colour of a 24-bit BMP file's pixel, (0, 0) the top-left corner.
COLORREF BmpPixel(const std::vector<std::uint8_t>& b, int x, int yFromTop) {
    const int width = static_cast<std::int32_t>(U32(b, 18));
    const int height = static_cast<std::int32_t>(U32(b, 22));
    // BMP rows are padded to a multiple of four bytes: 64 pixels take 192 bytes and need no
    // padding, while 17 pixels would take 51 and be stored in 52.
    const std::size_t stride = ((static_cast<std::size_t>(width) * 3 + 3) / 4) * 4;
    // Rows are stored from the bottom up, so in a picture 48 high yFromTop = 47 is stored row 0.
    const std::size_t row = static_cast<std::size_t>(height - 1 - yFromTop);
    const std::size_t at = U32(b, 10) + row * stride + static_cast<std::size_t>(x) * 3;
    // A file that is too short gives a value equal to no real colour, so the comparison fails
    // instead of reading past the end.
    if (at + 3 > b.size()) return CLR_INVALID;
    // The bytes of a pixel are stored as blue, green, red.
    return RGB(b[at + 2], b[at + 1], b[at]);
}

TEST_F(CanvasTest, OneDrawingIsWrittenInEachOfTheSevenFormats) {
    using Check = std::function<void(const std::vector<std::uint8_t>&)>;
    // The check receives the bytes of the finished file. An ASSERT inside it leaves only that
    // check, and the loop goes on to the next format.
    struct Row {
        const char* name;
        int format;
        const char* file;
        Check check;
    };
    const Row rows[] = {
        {"Windows metafile", kPictureWmf, "p.wmf",
         [](const auto& b) {
             EXPECT_TRUE(IsPlaceableWmf(b));
             EXPECT_FALSE(IsEmf(b)) << "the recording was replaced by its Windows metafile";
             // The placeable header takes 22 bytes, so the ordinary metafile header is read from
             // there.
             EXPECT_EQ(U16(b, 22), 1) << "a metafile header after the placeable one";
             EXPECT_EQ(U16(b, 22 + 2), 9);
         }},
        {"enhanced metafile", kPictureEmf, "p.emf",
         [](const auto& b) {
             ASSERT_TRUE(IsEmf(b));
             const auto read = CMetaFile::FromEmf(b.data(), b.size());
             ASSERT_TRUE(read.has_value());
             int boxes = 0;
             // Adds one for each Rectangle record. The expected total of 1 also means that the
             // band's solid fill is not recorded as a Rectangle.
             for (const GdiRecord& r : read->Records()) boxes += r.op == GdiOp::Rectangle;
             EXPECT_EQ(boxes, 1);
         }},
        {"BMP", kPictureBmp, "p.bmp",
         [](const auto& b) {
             ASSERT_TRUE(IsBmp(b));
             EXPECT_EQ(U16(b, 28), 24);
             EXPECT_EQ(U32(b, 18), static_cast<std::uint32_t>(kWidth));
             // The band lies along the bottom of the picture.
             EXPECT_EQ(BmpPixel(b, 0, kHeight - 1), kRed);
             // The band is 16 wide and 8 high, so its top right pixel is (15, 40). The next two
             // checks step just outside it, to column 16 and to row 39.
             EXPECT_EQ(BmpPixel(b, 15, kHeight - 8), kRed);
             EXPECT_EQ(BmpPixel(b, 16, kHeight - 1), RGB(255, 255, 255));
             EXPECT_EQ(BmpPixel(b, 0, kHeight - 9), RGB(255, 255, 255));
             EXPECT_EQ(BmpPixel(b, 0, 0), RGB(255, 255, 255));
         }},
        {"GIF", kPictureGif, "p.gif", [](const auto& b) { EXPECT_TRUE(IsGif(b)); }},
        {"JPEG", kPictureJpeg, "p.jpg", [](const auto& b) { EXPECT_TRUE(IsJpeg(b)); }},
        {"PNG", kPicturePng, "p.png", [](const auto& b) { EXPECT_TRUE(IsPng(b)); }},
        {"TIFF", kPictureTiff, "p.tif", [](const auto& b) { EXPECT_TRUE(IsTiff(b)); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        CCanvas canvas;
        // Naming the file directly skips both dialogs, so the size and format given to Begin are
        // the ones used.
        canvas.SetFileName(dir.File(row.file));
        ASSERT_TRUE(canvas.Begin(CSize(kWidth, kHeight), 24, row.format));
        CDC* dc = canvas.GetDC();
        ASSERT_NE(dc, nullptr);
        DrawScene(*dc);
        // The DC is given back before saving, the order followed throughout these tests.
        canvas.ReleaseDC();
        EXPECT_TRUE(canvas.SaveToFile()) << canvas.GetLastError();
        canvas.End();
        row.check(ReadFile(dir.File(row.file)));
    }
    // One file per row and nothing else in the folder.
    EXPECT_EQ(FilesIn(dir.Path()).size(), std::size(rows)) << "no temporary files are left";
}

TEST_F(CanvasTest, TheClipboardGetsTheBlockOfTheFormat) {
    using Check = std::function<void(const ClipboardBytes&)>;
    struct Row {
        const char* name;
        int format;
        UINT clipboardFormat;
        Check check;
    };
    // The block depends on the kind of picture, not on the file format's encoding: a JPEG canvas
    // hands over a plain bitmap.
    const Row rows[] = {
        {"a bitmap without its file header", kPictureJpeg, CF_DIB,
         [](const ClipboardBytes& b) {
             EXPECT_EQ(U32(b, 0), 40u) << "the information header comes first";
             EXPECT_FALSE(IsBmp(b));
             EXPECT_EQ(U32(b, 4), static_cast<std::uint32_t>(kWidth));
             EXPECT_EQ(U32(b, 8), static_cast<std::uint32_t>(kHeight));
             CSurface s;
             ASSERT_TRUE(SurfaceFromPackedDib(b.data(), b.size(), &s));
             // The unpacked surface counts rows from the top, so the band at the bottom left is
             // found at row kHeight - 1.
             EXPECT_EQ(s.GetPixel(0, kHeight - 1), kRed);
             EXPECT_EQ(s.GetPixel(0, 0), RGB(255, 255, 255));
         }},
        {"an enhanced metafile", kPictureEmf, CF_ENHMETAFILE,
         [](const ClipboardBytes& b) { EXPECT_TRUE(IsEmf(b)); }},
        {"a metafile picture", kPictureWmf, CF_METAFILEPICT,
         [](const ClipboardBytes& b) {
             // The block opens with the mapping mode, 8 being MM_ANISOTROPIC, followed by the two
             // extents, which must be positive.
             EXPECT_EQ(U32(b, 0), 8u);
             EXPECT_GT(static_cast<std::int32_t>(U32(b, 4)), 0);
             EXPECT_GT(static_cast<std::int32_t>(U32(b, 8)), 0);
             // The metafile follows this header directly, with no placeable header between them as
             // there is in the file.
             EXPECT_EQ(U16(b, kMetafilePictHeaderSize), 1);
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        CCanvas canvas;
        EXPECT_FALSE(canvas.GetClipboardData().has_value()) << "nothing before Begin";
        ASSERT_TRUE(canvas.Begin(CSize(kWidth, kHeight), 24, row.format));
        DrawScene(*canvas.GetDC());
        canvas.ReleaseDC();
        EXPECT_EQ(canvas.GetClipboardFormat(), row.clipboardFormat);
        const auto block = canvas.GetClipboardData();
        ASSERT_TRUE(block.has_value());
        row.check(*block);
        canvas.End();
        EXPECT_FALSE(canvas.GetClipboardData().has_value()) << "nothing after End";
    }
    CCanvas screen;
    EXPECT_FALSE(screen.Begin(CSize(kWidth, kHeight), 24, kPictureScreen));
    EXPECT_FALSE(screen.GetClipboardData().has_value());
    EXPECT_EQ(screen.GetClipboardFormat(), 0u);
}

// ---------------------------------------------------------------------------
// Saves that fail.

TEST_F(CanvasTest, AFailedSaveAnswersFalseAndLeavesNoFile) {
    struct Row {
        const char* name;
        int format;
        CSize size;
        const char* file;  // in the test's folder
    };
    // The missing folder is tried with every format because each has to report the failure. The
    // last two rows ask for too large a surface in different ways: one has both sides at the
    // limit, the other is a single pixel over on one side and only 20 high.
    const Row rows[] = {
        {"WMF into a missing folder", kPictureWmf, CSize(64, 48), "missing/p.wmf"},
        {"EMF into a missing folder", kPictureEmf, CSize(64, 48), "missing/p.emf"},
        {"BMP into a missing folder", kPictureBmp, CSize(64, 48), "missing/p.bmp"},
        {"GIF into a missing folder", kPictureGif, CSize(64, 48), "missing/p.gif"},
        {"JPEG into a missing folder", kPictureJpeg, CSize(64, 48), "missing/p.jpg"},
        {"PNG into a missing folder", kPicturePng, CSize(64, 48), "missing/p.png"},
        {"TIFF into a missing folder", kPictureTiff, CSize(64, 48), "missing/p.tif"},
        {"PNG larger than a surface may be", kPicturePng,
         CSize(CSurface::kMaxSide, CSurface::kMaxSide), "huge.png"},
        {"BMP a pixel wider than a side may be", kPictureBmp, CSize(CSurface::kMaxSide + 1, 20),
         "wide.bmp"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        CCanvas canvas;
        canvas.SetFileName(dir.File(row.file));
        // The outcome of Begin is not fixed by the table. Whether it refuses or succeeds, the save
        // after it must fail with an error text.
        const bool ready = canvas.Begin(row.size, 24, row.format);
        if (ready) {
            // Drawn only when Begin succeeded, since a refused canvas has no DC to dereference.
            DrawScene(*canvas.GetDC());
            canvas.ReleaseDC();
        } else {
            EXPECT_FALSE(canvas.GetLastError().empty());
            EXPECT_EQ(canvas.GetDC(), nullptr);
        }
        EXPECT_FALSE(canvas.SaveToFile());
        EXPECT_FALSE(canvas.GetLastError().empty());
        canvas.End();
        EXPECT_FALSE(std::filesystem::exists(dir.File(row.file)));
    }
    // Looks at the whole folder, so a partly written file under another name would be noticed too.
    EXPECT_TRUE(FilesIn(dir.Path()).empty());
}

TEST_F(CanvasTest, NothingIsSavedWithoutASurfaceOrAFile) {
    CCanvas canvas;
    EXPECT_FALSE(canvas.SaveToFile()) << "not begun";
    ASSERT_TRUE(canvas.Begin(CSize(20, 20), 24, kPicturePng));
    // The surface exists at this point, so the missing file name alone makes the save fail.
    EXPECT_FALSE(canvas.SaveToFile()) << "no file chosen";
    canvas.End();
    // Format 0 keeps the format the canvas has.
    ASSERT_TRUE(canvas.Begin(CSize(30, 10), 24, 0));
    EXPECT_EQ(canvas.m_nFormat, kPicturePng);
    // Only the format is carried over. The size was never fixed in an options dialog, so the new
    // 30 x 10 is used.
    EXPECT_EQ(canvas.GetImage().GetWidth(), 30);
    canvas.End();

    // A new canvas draws on the screen: nothing to save.
    CCanvas screen;
    // With a file name set, the failing save below can only come from the missing surface.
    screen.SetFileName(dir.File("screen.png"));
    // Format 0 keeps the current format, and on a new canvas that is 0 as well, so there is
    // nothing to prepare.
    EXPECT_FALSE(screen.Begin(CSize(20, 20), 24, 0));
    EXPECT_EQ(screen.GetDC(), nullptr);
    EXPECT_EQ(screen.MetafileDC(), nullptr);
    EXPECT_FALSE(screen.SaveToFile());
    EXPECT_TRUE(FilesIn(dir.Path()).empty());
}

}  // namespace
