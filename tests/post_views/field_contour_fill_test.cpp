// The user's contour drawn as the region it encloses: on the coaxial
// capacitor a circle between the conductors, closed counter-clockwise, is
// hatched inside and nowhere outside; undo, reverse and a further piece turn
// it back into its outline; a clockwise circle is never filled; the other
// pane of a split window shows the same.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <numbers>

#include "platform/win/dc.h"
#include "platform/win/mdi.h"
#include "platform/win/surface.h"
#include "platform/win/win_app.h"
#include "post/contour.h"
#include "post/picture_settings.h"
#include "post/post_geometry.h"
#include "post/views/field_frame.h"
#include "post/views/field_view.h"
#include "tests/post/post_fixture.h"
#include "tests/post_views/field_frame_fixture.h"

namespace {

using namespace ShowSpace;

constexpr double kA = 0.01, kB = 0.02;  // conductor radii of the coaxial example (metres)
constexpr double kCircle = 0.015;       // the user's circle between them
using post_views_test::kPi;

class FillMainFrame : public CMDIFrameWindow {
  public:
    void PostNcDestroy() override {}
};

class FieldContourFillTest : public ::testing::Test {
  protected:
    static post_test::SolvedExample& Coax() {
        static post_test::SolvedExample coax("coaxial");
        return coax;
    }

    void SetUp() override {
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        ASSERT_TRUE(WinApp::EnsureStarted());
        ASSERT_TRUE(main.LoadFrame(0, WS_OVERLAPPED, nullptr));
        main.MoveWindow(0, 0, 900, 700);
        main.ShowWindow(SW_SHOW);
        ASSERT_TRUE(Coax().Ok()) << Coax().Error();
        doc = &Coax().Doc();
        frame = CreateFieldWindow(doc, &main);
        ASSERT_NE(frame, nullptr);
        frame->InitialUpdateFrame(doc, true);
        frame->MoveWindow(0, 0, 700, 560);
        WinApp::PumpUntilIdle();
        view = frame->GetCurrentView();
        ASSERT_NE(view, nullptr);
        view->ZoomToFit();
        WinApp::PumpUntilIdle();
        // A plain picture (model edges on white), so that every pixel the
        // hatch touches shows.
        view->ApplyPictureSettings(0, 0, 0, 0, view->GetPictureSettings());
    }
    void TearDown() override {
        if (frame != nullptr && frame->m_hWnd != nullptr) frame->DestroyWindow();
        main.DestroyWindow();
        WinApp::PumpUntilIdle();
    }

    float Metres(double m) const { return static_cast<float>(m * doc->GetUnitsPerMetre()); }

    // The client pixel of a point given in metres.
    CPoint At(FieldView* v, double x, double y) const {
        const CPoint d = v->WorldToDevice(Metres(x), Metres(y));
        return CPoint(d.x, v->ClientHeight() - 1 - d.y);
    }

    CSurface Picture(FieldView* v) {
        CSurface surface(v->ClientWidth(), v->ClientHeight());
        CDC dc;
        dc.AttachSurface(&surface);
        dc.FillSolidRect(CRect(0, 0, v->ClientWidth(), v->ClientHeight()), RGB(255, 255, 255));
        v->PrepareDC(&dc);
        v->OnDraw(&dc);
        return surface;
    }

    // Half of the circle of radius kCircle: the upper half from (r, 0) to
    // (-r, 0) (lower = false) or the lower half back, turning by `sweep`.
    void HalfCircle(bool lower, double sweep) {
        const float r = Metres(kCircle);
        const float x0 = lower ? -r : r;
        view->AddContourPiece(x0, 0.0f, kRefNothing, nullptr, -x0, 0.0f, kRefNothing, nullptr,
                              sweep);
    }

    // Pixels of the 8 x 8 block around `at` that differ between two pictures.
    static int Changed(const CSurface& a, const CSurface& b, CPoint at) {
        int n = 0;
        for (int y = at.y - 4; y < at.y + 4; ++y)
            for (int x = at.x - 4; x < at.x + 4; ++x) n += a.GetPixel(x, y) != b.GetPixel(x, y);
        return n;
    }

    // The most and fewest changed pixels over probe blocks at radius `r`
    // (four diagonal directions).
    struct Span {
        int fewest = 64, most = 0;
    };
    Span ChangedAtRadius(FieldView* v, const CSurface& a, const CSurface& b, double r) const {
        Span span;
        for (int k = 0; k < 4; ++k) {
            const double angle = kPi / 4.0 + k * kPi / 2.0;
            const int n = Changed(a, b, At(v, r * std::cos(angle), r * std::sin(angle)));
            span.fewest = std::min(span.fewest, n);
            span.most = std::max(span.most, n);
        }
        return span;
    }

    // Inside the circle, between the conductors, and outside it (clear of
    // the outline and of the conductors' edges).
    static constexpr double kInside = 0.5 * (kA + kCircle);
    static constexpr double kOutside = 0.5 * (kCircle + kB);

    FillMainFrame main;
    ShowDoc* doc = nullptr;
    FieldFrame* frame = nullptr;
    FieldView* view = nullptr;
};

TEST_F(FieldContourFillTest, ClosingCounterClockwiseHatchesExactlyTheInside) {
    const CSurface plain = Picture(view);
    HalfCircle(false, kPi);
    const CSurface open = Picture(view);
    // An open branch is only its outline.
    const Span openInside = ChangedAtRadius(view, plain, open, kInside);
    EXPECT_EQ(openInside.most, 0);

    HalfCircle(true, kPi);
    const CBranch* branch = view->GetContour().GetFirstBranch();
    ASSERT_NE(branch, nullptr);
    ASSERT_TRUE(branch->IsClosed());
    EXPECT_NEAR(branch->area, kPi * Metres(kCircle) * Metres(kCircle),
                0.01 * kPi * Metres(kCircle) * Metres(kCircle));
    const CSurface closed = Picture(view);
    // A diagonal hatch: one pixel of every eight in a row, so each 8 x 8
    // block inside holds eight and the picture shows through the rest.
    const Span inside = ChangedAtRadius(view, plain, closed, kInside);
    EXPECT_EQ(inside.fewest, 8);
    EXPECT_EQ(inside.most, 8);
    const Span outside = ChangedAtRadius(view, plain, closed, kOutside);
    EXPECT_EQ(outside.most, 0) << "nothing outside the circle";
    // The outline is drawn over the hatch: the circle's pixels are the
    // contour's colour all round, as in the open picture's upper half.
    const CPoint top = At(view, 0.0, kCircle);
    EXPECT_EQ(closed.GetPixel(top.x, top.y), open.GetPixel(top.x, top.y));
    EXPECT_NE(closed.GetPixel(top.x, top.y), plain.GetPixel(top.x, top.y));
}

TEST_F(FieldContourFillTest, TheFieldPictureStaysReadableUnderTheRegion) {
    PictureSettings s = view->GetPictureSettings();
    s.range[0][0] = 0.0f;
    s.range[0][1] = 100.0f;
    view->ApplyPictureSettings(FieldView::kColourMap, 0, 0, 0, s);
    const CSurface plain = Picture(view);
    HalfCircle(false, kPi);
    HalfCircle(true, kPi);
    const CSurface closed = Picture(view);
    const Span inside = ChangedAtRadius(view, plain, closed, kInside);
    EXPECT_GE(inside.fewest, 1) << "the region shows over the colour map";
    EXPECT_LE(inside.most, 8) << "seven pixels of eight keep the colour map";
    EXPECT_EQ(ChangedAtRadius(view, plain, closed, kOutside).most, 0);
}

TEST_F(FieldContourFillTest, OnlyACounterClockwiseClosedBranchIsFilled) {
    enum class Then { Nothing, Reverse, FurtherPiece };
    struct Case {
        const char* name;
        double sweep;  // of both halves
        Then then;
        bool filled;
    } const cases[] = {
        {"counter-clockwise", kPi, Then::Nothing, true},
        {"clockwise", -kPi, Then::Nothing, false},
        {"counter-clockwise, then reversed", kPi, Then::Reverse, false},
        {"clockwise, then reversed", -kPi, Then::Reverse, true},
        {"counter-clockwise, then a further piece", kPi, Then::FurtherPiece, false},
    };
    const CSurface plain = Picture(view);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        view->DeleteContour();
        HalfCircle(false, c.sweep);
        HalfCircle(true, c.sweep);
        ASSERT_TRUE(view->GetContour().GetFirstBranch()->IsClosed());
        if (c.then == Then::Reverse) view->ReverseContour();
        if (c.then == Then::FurtherPiece) {
            view->AddContourPiece(Metres(kCircle), 0.0f, kRefNothing, nullptr, Metres(0.019), 0.0f,
                                  kRefNothing, nullptr, 0.0);
            EXPECT_FALSE(view->GetContour().GetFirstBranch()->IsClosed());
        }
        const CSurface picture = Picture(view);
        EXPECT_EQ(ChangedAtRadius(view, plain, picture, kInside).most, c.filled ? 8 : 0);
        EXPECT_EQ(ChangedAtRadius(view, plain, picture, kOutside).most, 0);
    }
}

TEST_F(FieldContourFillTest, UndoRestoresTheOutlineAndClosingAgainFillsAgain) {
    HalfCircle(false, kPi);
    const CSurface open = Picture(view);
    HalfCircle(true, kPi);
    const CSurface closed = Picture(view);
    ASSERT_EQ(ChangedAtRadius(view, open, closed, kInside).fewest, 8);

    view->UndoContourStep();
    ASSERT_FALSE(view->GetContour().GetFirstBranch()->IsClosed());
    const CSurface undone = Picture(view);
    int differ = 0;
    for (int y = 0; y < view->ClientHeight(); ++y)
        for (int x = 0; x < view->ClientWidth(); ++x)
            differ += undone.GetPixel(x, y) != open.GetPixel(x, y);
    EXPECT_EQ(differ, 0) << "the picture of the open half circle again";

    // Closing with the arc command's operation fills it again.
    view->CloseContourWithArc(kPi);
    ASSERT_TRUE(view->GetContour().GetFirstBranch()->IsClosed());
    EXPECT_EQ(ChangedAtRadius(view, open, Picture(view), kInside).fewest, 8);
}

TEST_F(FieldContourFillTest, ARingRegionIsHatchedAroundItsHoleOnly) {
    const CSurface plain = Picture(view);
    PostBlock* ring = FindBlockAtPoint(*doc, FloatPoint{Metres(kInside), 0.0f});
    ASSERT_NE(ring, nullptr);
    view->ContourFromRegion(ring);
    const CContour& contour = view->GetContour();
    ASSERT_EQ(ContourState(contour), 4) << "closed, made of model edges";
    ASSERT_GT(contour.TotalArea(), 0.0);
    const CSurface picture = Picture(view);
    // Between the conductors (on both sides of the user's old circle) the
    // region is hatched; the inner conductor's hole and the outside are not.
    const struct {
        const char* where;
        double r;
        int changed;
    } probes[] = {
        {"between, inner half", kInside, 8},
        {"between, outer half", kOutside, 8},
        {"the hole", 0.5 * kA, 0},
        {"outside", kB + 0.2 * kA, 0},
    };
    for (const auto& p : probes) {
        SCOPED_TRACE(p.where);
        const Span span = ChangedAtRadius(view, plain, picture, p.r);
        EXPECT_EQ(span.fewest, p.changed);
        EXPECT_EQ(span.most, p.changed);
    }
}

TEST_F(FieldContourFillTest, TheOtherPaneOfTheSplitterShowsTheSameRegion) {
    ASSERT_TRUE(frame->GetSplitter().SplitColumn(350));
    WinApp::PumpUntilIdle();
    ASSERT_EQ(frame->ViewCount(), 2);
    FieldView* other = frame->ViewAt(1);
    ASSERT_NE(other, nullptr);
    ASSERT_NE(other, view);
    other->ZoomToFit();
    WinApp::PumpUntilIdle();
    const CSurface plain = Picture(other);

    HalfCircle(false, kPi);
    HalfCircle(true, kPi);
    const CSurface closed = Picture(other);
    EXPECT_EQ(ChangedAtRadius(other, plain, closed, kInside).fewest, 8);
    EXPECT_EQ(ChangedAtRadius(other, plain, closed, kOutside).most, 0);

    // Undo in the first pane opens the branch in both.
    view->UndoContourStep();
    EXPECT_EQ(ChangedAtRadius(other, plain, Picture(other), kInside).most, 0);
}

}  // namespace
