// A field window opened on results whose value ranges are still owed, in a
// program nobody sees, puts off the steps that derive its picture settings
// from those ranges: opening it and keeping its legend does not compute
// them. Whatever happens next (a zoom or two, a resize, another layer, the
// polar coordinates, another length unit), the colour map it reports and the
// settings it settles on are, bit for bit, those of a window on the same
// results whose ranges were read before it opened.

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/win/mdi.h"
#include "platform/win/win_app.h"
#include "platform/win/wnd.h"
#include "post/picture_settings.h"
#include "post/results_reader.h"
#include "post/show_doc.h"
#include "post/views/field_frame.h"
#include "post/views/field_view.h"
#include "tests/post/post_fixture.h"
#include "tests/post_views/field_frame_fixture.h"

namespace {

using namespace ShowSpace;
using post_views_test::MainFrame;

bool SameBits(const PictureSettings& a, const PictureSettings& b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

struct ColourMap {
    bool shown = false;
    int code = 0, levels = 0;
    double minimum = 0.0, maximum = 0.0;
    bool operator==(const ColourMap&) const = default;
};

ColourMap ColourMapOf(const FieldView& view) {
    ColourMap map;
    map.shown = view.ColourMapOf(map.code, map.levels, map.minimum, map.maximum);
    return map;
}

class FieldSettingsOwedTest : public ::testing::Test {
  protected:
    void SetUp() override {
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        ASSERT_TRUE(WinApp::EnsureStarted());
        // As for a program started for automation clients.
        SetWindowsUnseen(true);
        ASSERT_TRUE(main.LoadFrame(0, WS_OVERLAPPED, nullptr));
        main.MoveWindow(0, 0, 1200, 800);
        WinApp::PumpUntilIdle();
    }
    void TearDown() override {
        for (FieldFrame* frame : frames)
            if (frame->m_hWnd != nullptr) frame->DestroyWindow();
        frames.clear();
        main.DestroyWindow();
        WinApp::PumpUntilIdle();
        SetWindowsUnseen(false);
    }

    FieldView* Open(ShowDoc* doc) {
        FieldFrame* frame = post_views_test::OpenFieldFrame(doc, main);
        if (frame == nullptr) return nullptr;
        frames.push_back(frame);
        return frame->GetCurrentView();
    }

    MainFrame main;
    std::vector<FieldFrame*> frames;
};

enum class Then { kNothing, kZoom, kZoomAgain, kResize, kLayer, kPolar, kMillimetres };

// What a window shows of its settings: the colour map as soon as it is
// open, and after the next step; then its settings and the region shown.
struct Outcome {
    bool owedWhenOpen = false;  // the document still owed its ranges
    ColourMap open, between, after;
    PictureSettings settings;
    FloatRect visible{};
};

TEST_F(FieldSettingsOwedTest, OwedSettingsAreThoseMadeAtOnce) {
    post_test::SolvedExample coax("coaxial", 2e-3);
    ASSERT_TRUE(coax.Ok()) << coax.Error();
    post_test::SolvedExample slab("transient_slab", 5e-3);
    ASSERT_TRUE(slab.Ok()) << slab.Error();
    // One window at a time on a document of its own, in the same main frame.
    const auto run = [this](ShowDoc& doc, Then then) {
        Outcome out;
        FieldView* view = Open(&doc);
        if (view == nullptr) {
            ADD_FAILURE() << "no field window";
            return out;
        }
        out.owedWhenOpen = doc.RangesPending();
        out.open = ColourMapOf(*view);
        switch (then) {
            case Then::kNothing:
                break;
            case Then::kZoom: {
                const FloatRect e = doc.GetExtent();
                const FloatRect corner{e.x0, e.y0, e.x0 + 0.4f * (e.x1 - e.x0),
                                       e.y0 + 0.3f * (e.y1 - e.y0)};
                view->ZoomForAutomation(&corner);
                break;
            }
            case Then::kZoomAgain: {
                // The colour map read between two zooms into regions of
                // different potentials, as a legend reads it at each.
                const FloatRect e = doc.GetExtent();
                const float w = e.x1 - e.x0, h = e.y1 - e.y0;
                const FloatRect corner{e.x0, e.y0, e.x0 + 0.4f * w, e.y0 + 0.3f * h};
                const FloatRect middle{e.x0 + 0.45f * w, e.y0 + 0.45f * h, e.x0 + 0.6f * w,
                                       e.y0 + 0.55f * h};
                view->ZoomForAutomation(&corner);
                WinApp::PumpUntilIdle();
                out.between = ColourMapOf(*view);
                view->ZoomForAutomation(&middle);
                break;
            }
            case Then::kResize:
                frames.back()->MoveWindow(0, 0, 640, 700);
                break;
            case Then::kLayer:
                if (doc.GetResult()->GetLayerCount() < 3) {
                    ADD_FAILURE() << "too few layers";
                    break;
                }
                doc.GetResult()->SelectLayer(2);
                doc.UpdateAllViews(nullptr, Hint::kTimeLayer, nullptr);
                break;
            case Then::kPolar:
                doc.OnCoordinates(ShowCommand::kPolar);
                break;
            case Then::kMillimetres:
                doc.OnLengthUnit(ShowCommand::kFirstLengthUnit + 1);
                break;
        }
        WinApp::PumpUntilIdle();
        out.after = ColourMapOf(*view);
        out.settings = view->GetPictureSettings();
        out.visible = view->GetVisibleWorldRect();
        // The problem keeps the coordinates and the unit for the documents
        // opened on it next: put back.
        if (then == Then::kPolar) doc.OnCoordinates(ShowCommand::kCartesian);
        if (then == Then::kMillimetres) doc.OnLengthUnit(ShowCommand::kFirstLengthUnit);
        frames.back()->DestroyWindow();
        frames.pop_back();
        WinApp::PumpUntilIdle();
        return out;
    };
    const struct {
        const char* name;
        post_test::SolvedExample& example;
        Then then;
    } rows[] = {
        {"opened", coax, Then::kNothing},
        {"zoomed into a corner", coax, Then::kZoom},
        {"zoomed into a corner, then the middle", coax, Then::kZoomAgain},
        {"resized", coax, Then::kResize},
        {"polar coordinates", coax, Then::kPolar},
        {"a transient result opened", slab, Then::kNothing},
        {"another layer", slab, Then::kLayer},
        {"millimetres", coax, Then::kMillimetres},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // At once: the ranges read before the window opens.
        std::unique_ptr<ShowDoc> read = row.example.OpenAgain();
        ASSERT_NE(read, nullptr);
        (void)read->RangeMinimum();
        const Outcome atOnce = run(*read, row.then);
        std::unique_ptr<ShowDoc> owed = row.example.OpenAgain();
        ASSERT_NE(owed, nullptr);
        ASSERT_TRUE(owed->RangesPending());
        const Outcome later = run(*owed, row.then);
        // The window and its legend were made without the ranges.
        EXPECT_TRUE(later.owedWhenOpen);
        EXPECT_TRUE(later.open.shown);
        EXPECT_EQ(later.open, atOnce.open);
        EXPECT_EQ(later.between, atOnce.between);
        EXPECT_EQ(later.after, atOnce.after);
        EXPECT_TRUE(SameBits(later.settings, atOnce.settings));
        EXPECT_EQ(later.visible, atOnce.visible);
    }
}

// A window that goes unread leaves its document owing nothing: the ranges
// are never computed, and the document closes after its window.
TEST_F(FieldSettingsOwedTest, AWindowClosedUnreadNeverComputesTheRanges) {
    post_test::SolvedExample coax("coaxial", 2e-3);
    ASSERT_TRUE(coax.Ok()) << coax.Error();
    std::unique_ptr<ShowDoc> owed = coax.OpenAgain();
    ASSERT_NE(owed, nullptr);
    ASSERT_NE(Open(owed.get()), nullptr);
    frames.back()->DestroyWindow();
    frames.pop_back();
    WinApp::PumpUntilIdle();
    EXPECT_TRUE(owed->RangesPending());
    // A change of the document's values after its window went settles
    // nothing left behind by it.
    owed->OnCoordinates(ShowCommand::kPolar);
    owed->OnCoordinates(ShowCommand::kCartesian);
    owed.reset();
}

}  // namespace
