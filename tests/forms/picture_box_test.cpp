// The picture box of forms: what is drawn stays drawn, coordinates are
// twips, and the mouse reports in twips with the capture a drag needs.

#include "platform/forms/picture_box.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "platform/forms/form.h"
#include "platform/forms/twips.h"
#include "platform/win/input_sim.h"
#include "platform/win/surface.h"
#include "platform/win/win_app.h"
#include "tests/fifo_watchdog.h"
#include "tests/temp_dir.h"

namespace {

using namespace Forms;

// The pixel checks tell drawn from undrawn by this colour: whatever differs from it counts as ink.
constexpr COLORREF kPictureBack = RGB(0xFF, 0xFF, 0xE0);

// Gives each test a loaded, visible form with a picture box on it, positions in twips. The
// application has to be started before the form loads, and the form loaded before the box is
// created as its child.
class PictureBoxTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // A failed ASSERT in SetUp makes gtest skip the test body, so no test draws into a box
        // that was not created. TearDown still runs.
        ASSERT_TRUE(WinApp::EnsureStarted());
        ASSERT_TRUE(form.Load());
        ASSERT_TRUE(box.Create(form, 240, 240, 4575, 2415, kPictureBack));
        form.ShowWindow(SW_SHOW);
        WinApp::PumpUntilIdle();
    }
    void TearDown() override {
        form.Unload();
        // Handles what the unload left in the queue while box and form still exist, as both are
        // members of the fixture.
        WinApp::PumpUntilIdle();
    }
    // Renders the box anew on each call, so a test sees its present content. The point is given in
    // twips, as for the drawing calls, and converted to the pixel that holds it.
    COLORREF Shown(int xTwips, int yTwips) {
        CSurface shown;
        EXPECT_TRUE(box.RenderToSurface(shown));
        return shown.GetPixel(TwipsToPixelsX(xTwips), TwipsToPixelsY(yTwips));
    }
    // Declared before the box, so the box is destroyed first and its parent outlives it.
    Form form{"Picture", 5400, 3400};
    PictureBox box;
};

TEST_F(PictureBoxTest, ADrawingStaysUntilCleared) {
    EXPECT_EQ(Shown(2000, 1000), kPictureBack);
    box.Line(800, 60, 800, 2115, RGB(0, 0, 0));
    box.Line(800, 2115, 4395, 2115, RGB(255, 0, 0));
    // Line leaves the current point at its end, here (4395, 2115), where a following drawing call
    // can go on.
    EXPECT_EQ(box.currentX, 4395);
    EXPECT_EQ(box.currentY, 2115);
    // Covered and shown again: the lines are still there.
    box.ShowWindow(SW_HIDE);
    // Pumped between hiding and showing so that the hide is dealt with by itself before the box
    // comes back.
    WinApp::PumpUntilIdle();
    box.ShowWindow(SW_SHOW);
    box.Invalidate();
    WinApp::PumpUntilIdle();
    // The points lie well inside each line, on its last point, and 400 twips to the right of the
    // vertical one. Win32's LineTo leaves out the last pixel, which is why the end point has a row
    // of its own.
    struct Row {
        const char* name;
        int x, y;
        COLORREF colour;
    } rows[] = {
        {"on the axis", 800, 1000, RGB(0, 0, 0)},
        {"on the base line", 2500, 2115, RGB(255, 0, 0)},
        {"end point included", 4395, 2115, RGB(255, 0, 0)},
        {"beside the axis", 1200, 1000, kPictureBack},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(Shown(row.x, row.y), row.colour);
    }
    box.Cls();
    EXPECT_EQ(Shown(800, 1000), kPictureBack);
    // Clearing also takes the current point back from where the second line had left it.
    EXPECT_EQ(box.currentX, 0);
}

TEST_F(PictureBoxTest, PrintWritesAtTheCurrentPointAndMovesDown) {
    const int width = box.TextWidth("1.00e+00");
    EXPECT_GT(width, box.TextWidth("1"));
    EXPECT_GT(box.TextHeight("1"), 0);
    // Starting away from the origin separates the two effects of Print: x goes back to 0, not to
    // 30, while y moves down by one text height from 30.
    box.currentX = 30;
    box.currentY = 30;
    box.Print("8888");
    EXPECT_EQ(box.currentX, 0);
    EXPECT_EQ(box.currentY, 30 + box.TextHeight("8888"));
    CSurface shown;
    ASSERT_TRUE(box.RenderToSurface(shown));
    int dark = 0;
    // The sum is converted, not the width alone, so start and end are rounded from the same
    // origin.
    const int right = TwipsToPixelsX(30 + box.TextWidth("8888"));
    const int bottom = TwipsToPixelsY(30 + box.TextHeight("8888"));
    for (int y = TwipsToPixelsY(30); y < bottom; ++y)
        for (int x = TwipsToPixelsX(30); x < right; ++x)
            if (shown.GetPixel(x, y) != kPictureBack) ++dark;
    EXPECT_GT(dark, 10) << "the text is inked inside its measured box";
    // 300 twips past the measured width and still within the line's height, where text wider than
    // TextWidth says would show.
    EXPECT_EQ(Shown(30 + box.TextWidth("8888") + 300, 60), kPictureBack);
}

TEST_F(PictureBoxTest, TheMouseReportsInTwipsAndADragKeepsReporting) {
    // The two vectors are filled together, so log[i] and at[i] belong to the same event. The shift
    // state is logged for presses only.
    std::vector<std::string> log;
    std::vector<std::pair<int, int>> at;
    box.onMouseDown = [&](int button, int shift, int x, int y) {
        log.push_back("down " + std::to_string(button) + " " + std::to_string(shift));
        at.emplace_back(x, y);
    };
    box.onMouseMove = [&](int button, int, int x, int y) {
        log.push_back("move " + std::to_string(button));
        at.emplace_back(x, y);
    };
    box.onMouseUp = [&](int button, int, int x, int y) {
        log.push_back("up " + std::to_string(button));
        at.emplace_back(x, y);
    };
    // The mouse works in whole pixels, so the expected position is converted back from this point
    // rather than taken as 1500 and 600.
    const CPoint start(TwipsToPixelsX(1500), TwipsToPixelsY(600));
    InputSim::MouseDown(&box, start, false, InputSim::kShift);
    EXPECT_EQ(CWnd::GetCapture(), &box);
    // Dragged past the top edge: still reported, above 0.
    InputSim::MouseMove(&box, CPoint(start.x, -20), true);
    // The second button goes down and up while the first is still held. The release of the first
    // must still arrive, and with it the capture ends.
    InputSim::MouseDown(&box, CPoint(start.x, -20), true);
    InputSim::MouseUp(&box, CPoint(start.x, -20), true);
    InputSim::MouseUp(&box, CPoint(start.x, -20));
    WinApp::PumpUntilIdle();
    EXPECT_EQ(log, (std::vector<std::string>{"down 1 1", "move 1", "down 2 0", "up 2", "up 1"}));
    ASSERT_EQ(at.size(), 5u);
    EXPECT_EQ(at[0].first, PixelsToTwipsX(start.x));
    EXPECT_EQ(at[0].second, PixelsToTwipsY(start.y));
    // The position above the top edge comes through as a negative number instead of being clamped
    // to 0.
    EXPECT_LT(at[1].second, 0);
    EXPECT_EQ(CWnd::GetCapture(), nullptr);
}

}  // namespace

#include "platform/forms/image.h"

namespace {

TEST_F(PictureBoxTest, AnImageStretchesItsPictureOverTheControl) {
    Forms::Image image;
    ASSERT_TRUE(image.Create(form, 240, 240, 1500, 750));
    // One red and one blue pixel. Stretched over the control, each covers half the width, so the
    // samples at 1/4 and 3/4 sit on the pixel centres, where smoothing mixes in least of the other
    // colour. The bounds 200 and 50 leave room for what remains.
    CSurface picture(2, 1);
    picture.SetPixel(0, 0, RGB(255, 0, 0));
    picture.SetPixel(1, 0, RGB(0, 0, 255));
    image.SetPicture(picture);
    WinApp::PumpUntilIdle();
    CSurface shown;
    ASSERT_TRUE(image.RenderToSurface(shown));
    CRect client;
    image.GetClientRect(&client);
    // Smoothly stretched: mostly the picture's colour at each half's middle.
    const COLORREF left = shown.GetPixel(client.Width() / 4, client.Height() / 2);
    const COLORREF right = shown.GetPixel(client.Width() * 3 / 4, client.Height() / 2);
    EXPECT_GT(GetRValue(left), 200);
    EXPECT_LT(GetBValue(left), 50);
    EXPECT_GT(GetBValue(right), 200);
    EXPECT_LT(GetRValue(right), 50);
    std::string error;
    EXPECT_FALSE(image.LoadPicture("/nonexistent/picture.png", &error));
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(image.Picture().Width(), 2) << "a failed load keeps the picture";
}

// A picture name that stands for a FIFO is refused in the open's words,
// before it is opened: never waited on, and the picture shown stays. No
// writer ever comes to the FIFO.
TEST_F(PictureBoxTest, AnImageRefusesAFifoInWordsAndNeverWaitsOnIt) {
    Image image;
    ASSERT_TRUE(image.Create(form, 240, 2800, 600, 600));
    // Three pixels wide, so that the width alone shows at the end whether this picture is still
    // the one held.
    image.SetPicture(CSurface(3, 1));
    test_support::TempDir dir;
    const std::string fifo = dir.File("picture.png");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // Starts as true, so the check below passes only if LoadPicture ran and returned false.
    bool loaded = true;
    std::string error;
    // Opening a FIFO to read normally blocks until a writer comes, so the load runs inside the
    // helper, which reports whether the reader waited.
    const bool waited =
        test_support::ReaderWaitedOnFifo({fifo}, [&] { loaded = image.LoadPicture(fifo, &error); });
    EXPECT_FALSE(waited);
    EXPECT_FALSE(loaded);
    EXPECT_EQ(error, fifo + " is a named pipe (FIFO), not a regular file");
    EXPECT_EQ(image.Picture().Width(), 3) << "a refused load keeps the picture";
}

}  // namespace
