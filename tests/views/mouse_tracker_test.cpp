// The mouse positions a drawing view keeps for automation clients.

#include <gtest/gtest.h>

#include "platform/com/unknown.h"
#include "views/float_view.h"
#include "views/view_hooks.h"
#include "views_test_support.h"

namespace {

class WindowlessView : public CFloatView {
  public:
    // Needs no window: the fitted rectangle alone gives the mapping between pixels and coordinates
    // that TrackDeviceRect relies on.
    WindowlessView() : CFloatView(0.0, 0.0, kIsotropic, false) {
        FitRectToSize(FloatRect{0, 0, 100, 100}, CSize(101, 101), false);
    }
};

// Records the points the hook was asked for; hands out no object.
struct PointMaker {
    // The hook keeps a pointer to this object, so the maker must stay where it is until its
    // destructor clears the hook.
    PointMaker() {
        GetViewHooks().newPoint = [this](double x, double y, IDispatch** out) {
            xs.push_back(x);
            ys.push_back(y);
            *out = nullptr;
            // The point is recorded before the result is chosen, so a failing call counts in xs
            // and ys as well.
            return fail ? E_FAIL : S_OK;
        };
    }
    ~PointMaker() { GetViewHooks().newPoint = nullptr; }
    std::vector<double> xs, ys;
    bool fail = false;
};

TEST(MouseTracker, SlotsAreEmptyUntilFilledAndSnapToTheirGrids) {
    WindowlessView view;
    PointMaker maker;
    IDispatch* point = nullptr;
    VARIANT_BOOL ok = VARIANT_TRUE;
    int flags = -1;
    // A missing result pointer is reported as E_POINTER even while the slots are still empty.
    EXPECT_EQ(view.GetTrackedPoint(VARIANT_FALSE, &flags, nullptr), E_POINTER);
    EXPECT_EQ(view.GetTrackedClick(VARIANT_FALSE, &point, &flags, nullptr), E_POINTER);
    EXPECT_EQ(view.GetTrackedRect(VARIANT_FALSE, &point, &point, &flags, nullptr), E_POINTER);
    // An empty slot answers S_FALSE, which is a success code, so callers must compare with S_OK to
    // learn whether there is a point.
    EXPECT_EQ(view.GetTrackedPoint(VARIANT_FALSE, &flags, &point), S_FALSE);
    EXPECT_EQ(view.GetTrackedClick(VARIANT_FALSE, &point, &flags, &ok), S_FALSE);
    // The variable started as VARIANT_TRUE, so this proves that the call wrote it.
    EXPECT_EQ(ok, VARIANT_FALSE);

    const SnapGrid coarse{0.0, 0.0, 10.0, 10.0}, fine{0.0, 0.0, 1.0, 1.0};
    view.GetMouseTracker().TrackPoint(23.4, 47.6, 1, &coarse, &fine);
    EXPECT_EQ(view.GetTrackedPoint(VARIANT_FALSE, &flags, &point), S_OK);
    // VARIANT_TRUE asks for point B, and a null flags pointer is accepted here.
    EXPECT_EQ(view.GetTrackedPoint(VARIANT_TRUE, nullptr, &point), S_OK);
    // Exactly two points also means that the calls on empty slots never reached the hook.
    ASSERT_EQ(maker.xs.size(), 2u);
    EXPECT_DOUBLE_EQ(maker.xs[0], 20.0);  // point A: the coarse grid
    EXPECT_DOUBLE_EQ(maker.ys[0], 50.0);
    EXPECT_DOUBLE_EQ(maker.xs[1], 23.0);  // point B: the fine grid
    EXPECT_DOUBLE_EQ(maker.ys[1], 48.0);
    EXPECT_EQ(flags, 1);

    // A band of at most 2 x 2 pixels is a click; a larger one a rectangle.
    view.TrackDeviceRect(CRect(50, 50, 52, 51), 2, nullptr, nullptr);
    EXPECT_EQ(view.GetTrackedClick(VARIANT_FALSE, &point, &flags, &ok), S_OK);
    EXPECT_EQ(ok, VARIANT_TRUE);
    EXPECT_EQ(flags, 2);
    EXPECT_FALSE(view.GetMouseTracker().Get(CMouseTracker::kClickRight).IsEmpty());
    EXPECT_TRUE(view.GetMouseTracker().Get(CMouseTracker::kClickLeft).IsEmpty());
    EXPECT_EQ(view.GetTrackedRect(VARIANT_FALSE, &point, &point, &flags, &ok), S_FALSE);
    // At 30 x 20 pixels this band fills the rectangle slot, which was still empty a line earlier.
    view.TrackDeviceRect(CRect(10, 10, 40, 30), 1, nullptr, nullptr);
    // The slot is filled by now, so the failure can only come from making the point; it is passed
    // on and the flag must read false.
    maker.fail = true;
    EXPECT_EQ(view.GetTrackedRect(VARIANT_FALSE, &point, &point, &flags, &ok), E_FAIL);
    EXPECT_EQ(ok, VARIANT_FALSE);
}

}  // namespace
