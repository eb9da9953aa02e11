// The picture options dialog driven as the user drives it: the depths it
// offers for each format, the quality controls that work for JPEG only,
// the spin control's arrows, the sizes and qualities it refuses, and what
// OK writes back into the settings.

#include "ui/canvas_options.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/message_box.h"
#include "platform/resources.h"
#include "platform/win/input_sim.h"
#include "platform/win/win_app.h"
#include "tests/win/modal_script.h"
#include "ui/picture_export.h"

namespace {

// Finds the open dialog through the focus, which lies on the dialog or one of its controls. Gives
// null when nothing has the focus or when the focused window belongs to another kind of top-level
// window.
CCanvasOptions* OpenOptions() {
    CWnd* focus = CWnd::GetFocus();
    return focus != nullptr ? dynamic_cast<CCanvasOptions*>(focus->GetTopLevelParent()) : nullptr;
}

struct ComboEntry {
    std::string text;
    int bits;
    // Lets whole lists of entries be compared with EXPECT_EQ, text and depth together.
    bool operator==(const ComboEntry&) const = default;
};

// Reads the entries in list order, each with its text and its item data, which holds the depth in
// bits. Comparing both catches a text paired with the wrong depth.
std::vector<ComboEntry> Entries(CWnd* combo) {
    std::vector<ComboEntry> out;
    const int count = static_cast<int>(combo->SendMessage(CB_GETCOUNT));
    for (int i = 0; i < count; ++i) {
        const auto index = static_cast<WPARAM>(i);
        std::string text(static_cast<std::size_t>(combo->SendMessage(CB_GETLBTEXT, index)) + 1,
                         '\0');
        combo->SendMessage(CB_GETLBTEXT, index, reinterpret_cast<LPARAM>(text.data()));
        text.resize(text.size() - 1);
        out.push_back({text, static_cast<int>(combo->SendMessage(CB_GETITEMDATA, index))});
    }
    return out;
}

class CanvasOptionsTest : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(WinApp::EnsureStarted()); }
    // Handles the messages a closed dialog left in the queue, so that they do not run into the
    // next test.
    void TearDown() override { WinApp::PumpUntilIdle(); }

    // Runs the dialog over `settings`: `inside` sees it open, then `button`
    // is pressed; when the dialog refuses to close (a refused OK), Cancel
    // closes it and `refusedOk` tells.
    bool Run(CPictureSettings& settings, CSize& size, std::function<void(CCanvasOptions&)> inside,
             int button) {
        refusedOk = false;
        // The script has to be set up before ShowPictureOptions, which does not return until the
        // dialog closes; the step runs while the dialog is open.
        test_support::ModalScript::Run({[this, inside, button] {
            CCanvasOptions* dialog = OpenOptions();
            ASSERT_NE(dialog, nullptr);
            if (inside) inside(*dialog);
            dialog->GetDlgItem(button)->SendMessage(BM_CLICK);
            // An accepted OK or a Cancel ends the modal loop, so a dialog still in its loop after
            // the click has refused to close.
            refusedOk = WinApp::IsInModalLoop(dialog);
            // Without this Cancel the modal call below would never return. It also makes Run give
            // false for a refused OK.
            if (refusedOk) dialog->GetDlgItem(IDCANCEL)->SendMessage(BM_CLICK);
        }});
        return settings.ShowPictureOptions(size);
    }

    bool refusedOk = false;
    std::vector<std::string> boxes;
    // Answers each message box with OK at once and keeps its text, so a refusal does not wait for
    // a user. It is declared after `boxes`, which it writes to, and so is destroyed before it.
    ScopedMessageBoxPresenter presenter{[this](const std::string& text, unsigned) {
        boxes.push_back(text);
        return kIdOk;
    }};
};

CPictureSettings Settings(int format, int depth) {
    CPictureSettings s;
    s.m_nFormat = format;
    s.m_nBitsPerPixel = depth;
    return s;
}

TEST_F(CanvasOptionsTest, TheDepthsOfferedSuitTheFormatAndOkTakesTheSelectedOne) {
    const ComboEntry bits8{"256 colours (8 bits)", 8};
    const ComboEntry bits16{"High colour (16 bits)", 16};
    const ComboEntry bits24{"True colour (24 bits)", 24};
    struct Row {
        const char* name;
        int format;
        int depth;
        std::vector<ComboEntry> offered;
        int selected;
        int pick;  // the entry the user picks, -1 to leave the selection
        int depthAfterOk;
    };
    // A depth the format does not offer falls back to the first entry: TIFF asked for 32 finds
    // only 16 and 24, selects index 0 and has 16 after OK. A depth that is offered selects its own
    // entry, as 24 does at index 1 for BMP.
    const Row rows[] = {
        {"GIF asked for 24 offers 8 only", kPictureGif, 24, {bits8}, 0, -1, 8},
        {"GIF asked for 8", kPictureGif, 8, {bits8}, 0, -1, 8},
        {"BMP selects 24", kPictureBmp, 24, {bits16, bits24}, 1, -1, 24},
        {"PNG selects 16", kPicturePng, 16, {bits16, bits24}, 0, -1, 16},
        {"TIFF asked for 32 selects the first", kPictureTiff, 32, {bits16, bits24}, 0, -1, 16},
        {"JPEG asked for 8 selects the first", kPictureJpeg, 8, {bits16, bits24}, 0, -1, 16},
        {"BMP: the user picks 16", kPictureBmp, 24, {bits16, bits24}, 1, 0, 16},
        {"PNG: the user picks 24", kPicturePng, 16, {bits16, bits24}, 0, 1, 24},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        CPictureSettings settings = Settings(row.format, row.depth);
        CSize size(640, 480);
        std::vector<ComboEntry> offered;
        // Neither an index nor the -1 a combo gives for no selection, so a script that never ran
        // shows up as a mismatch.
        int selected = -2;
        ASSERT_TRUE(Run(
            settings, size,
            [&](CCanvasOptions& d) {
                CWnd* combo = d.GetDlgItem(kIdcPictureDepth);
                offered = Entries(combo);
                selected = static_cast<int>(combo->SendMessage(CB_GETCURSEL));
                if (row.pick >= 0) combo->SendMessage(CB_SETCURSEL, static_cast<WPARAM>(row.pick));
            },
            IDOK));
        EXPECT_EQ(offered, row.offered);
        EXPECT_EQ(selected, row.selected);
        EXPECT_EQ(settings.m_nBitsPerPixel, row.depthAfterOk);
    }
    // The list is not cleared between the rows, so this covers all of them: no depth, offered or
    // not, brings up a message.
    EXPECT_TRUE(boxes.empty());
}

TEST_F(CanvasOptionsTest, TheQualityControlsWorkForJpegOnly) {
    const int formats[] = {kPictureBmp, kPictureGif, kPictureJpeg, kPicturePng, kPictureTiff};
    for (const int format : formats) {
        SCOPED_TRACE(format);
        CPictureSettings settings = Settings(format, 24);
        CSize size(640, 480);
        // `width` starts false and must come out true for every format, so the test cannot pass
        // when the script did not run.
        bool edit = false, spin = false, label = false, width = false;
        Run(
            settings, size,
            [&](CCanvasOptions& d) {
                edit = d.GetDlgItem(kIdcPictureQuality)->IsWindowEnabled();
                spin = d.GetDlgItem(kIdcPictureQualitySpin)->IsWindowEnabled();
                // The label between the group and the edit.
                label = d.GetDlgItem(kIdcPictureQualityGroup)
                            ->GetWindow(GW_HWNDNEXT)
                            ->IsWindowEnabled();
                width = d.GetDlgItem(kIdcPictureWidth)->IsWindowEnabled();
            },
            IDCANCEL);
        const bool jpeg = format == kPictureJpeg;
        EXPECT_EQ(edit, jpeg);
        EXPECT_EQ(spin, jpeg);
        EXPECT_EQ(label, jpeg);
        // The width stays enabled for every format, which shows that the quality controls are
        // disabled one by one and not with the whole dialog.
        EXPECT_TRUE(width);
    }
}

TEST_F(CanvasOptionsTest, TheSpinArrowsStepTheQualityWithinItsRange) {
    struct Row {
        const char* name;
        std::string start;
        std::vector<bool> clicks;  // true: the upper arrow
        std::string shown;
    };
    // The last row goes 42, 43, 44, 43: the first click has to start from the typed text and not
    // from the 75 the dialog opened with. At 100 and at 1 the click changes nothing and does not
    // wrap round.
    const Row rows[] = {
        {"up", "75", {true}, "76"},
        {"down twice", "75", {false, false}, "73"},
        {"up at the top stays", "100", {true}, "100"},
        {"down at the bottom stays", "1", {false}, "1"},
        {"a typed number is where it steps from", "42", {true, true, false}, "43"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        CPictureSettings settings = Settings(kPictureJpeg, 24);
        CSize size(640, 480);
        std::string shown;
        int lower = 0, upper = 0;
        CWnd* buddy = nullptr;
        CWnd* quality = nullptr;
        ASSERT_TRUE(Run(
            settings, size,
            [&](CCanvasOptions& d) {
                quality = d.GetDlgItem(kIdcPictureQuality);
                EXPECT_EQ(quality->GetWindowText(), "75");
                quality->SetWindowText(row.start);
                CWnd* spin = d.GetDlgItem(kIdcPictureQualitySpin);
                CRect r;
                spin->GetClientRect(&r);
                // The upper arrow fills the top half of the control and the lower one the bottom
                // half, so a point one pixel inside the top or bottom edge hits the wanted arrow.
                for (const bool up : row.clicks)
                    InputSim::Click(spin, CPoint(r.Width() / 2, up ? 1 : r.Height() - 2));
                shown = quality->GetWindowText();
                d.m_spinQuality.GetRange32(lower, upper);
                buddy = d.m_spinQuality.GetBuddy();
            },
            IDOK));
        EXPECT_EQ(shown, row.shown);
        EXPECT_EQ(settings.m_nQuality, std::stoi(row.shown));
        EXPECT_EQ(lower, 1);
        EXPECT_EQ(upper, 100);
        // The dialog has closed by now, so the two pointers are compared and not followed.
        EXPECT_EQ(buddy, quality);
    }
}

TEST_F(CanvasOptionsTest, SizesAndQualitiesOutsideTheirRangesKeepTheDialogOpen) {
    struct Row {
        const char* name;
        const char* width;
        const char* height;
        const char* quality;
        bool accepted;
    };
    // Each limit is tried on both sides: 12 and 32767 pass for the sizes, 11 and 32768 do not; 1
    // and 100 pass for the quality, 0 and 101 do not. A refused row has a single bad field, so the
    // refusal is due to that field.
    const Row rows[] = {
        {"smallest", "12", "12", "1", true},
        {"largest", "32767", "32767", "100", true},
        {"width too small", "11", "100", "75", false},
        {"width too large", "32768", "100", "75", false},
        {"height too small", "100", "11", "75", false},
        {"height too large", "100", "32768", "75", false},
        {"quality too low", "100", "100", "0", false},
        {"quality too high", "100", "100", "101", false},
        {"width not a number", "wide", "100", "75", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The rows share one fixture, so the boxes of the row before must go for the count below
        // to hold.
        boxes.clear();
        CPictureSettings settings = Settings(kPictureJpeg, 24);
        CSize size(640, 480);
        const bool result = Run(
            settings, size,
            [&](CCanvasOptions& d) {
                d.GetDlgItem(kIdcPictureWidth)->SetWindowText(row.width);
                d.GetDlgItem(kIdcPictureHeight)->SetWindowText(row.height);
                d.GetDlgItem(kIdcPictureQuality)->SetWindowText(row.quality);
            },
            IDOK);
        EXPECT_EQ(result, row.accepted);
        EXPECT_EQ(refusedOk, !row.accepted);
        // A refused OK brings exactly one message, an accepted one none.
        EXPECT_EQ(boxes.size(), row.accepted ? 0u : 1u);
        if (row.accepted) {
            EXPECT_EQ(size, CSize(std::stoi(row.width), std::stoi(row.height)));
            EXPECT_EQ(settings.m_nWidth, std::stoi(row.width));
            EXPECT_EQ(settings.m_nQuality, std::stoi(row.quality));
        } else {
            // The good fields of a refused row are not written back either: with the width 11 the
            // height 100 is valid, yet the size stays 640 x 480.
            EXPECT_EQ(size, CSize(640, 480));
            EXPECT_EQ(settings.m_nQuality, 75);
            EXPECT_EQ(settings.m_nBitsPerPixel, 24);
        }
    }
}

TEST_F(CanvasOptionsTest, TheDialogShowsTheValuesItOpenedWith) {
    CPictureSettings settings = Settings(kPicturePng, 16);
    // PNG has its quality controls disabled, yet the number is still shown and must come through
    // OK unchanged.
    settings.m_nQuality = 60;
    CSize size(321, 123);
    std::vector<std::string> texts;
    ASSERT_TRUE(Run(
        settings, size,
        [&](CCanvasOptions& d) {
            // The order of the ids is the order of the expected texts: first the three values the
            // dialog opened with, then the three fields for editing. They are read before the
            // width is changed.
            for (const int id :
                 {kIdcPictureInitialWidth, kIdcPictureInitialHeight, kIdcPictureInitialDepth,
                  kIdcPictureWidth, kIdcPictureHeight, kIdcPictureQuality})
                texts.push_back(d.GetDlgItem(id)->GetWindowText());
            d.GetDlgItem(kIdcPictureWidth)->SetWindowText("500");
        },
        IDOK));
    EXPECT_EQ(texts, (std::vector<std::string>{"321", "123", "16", "321", "123", "60"}));
    // The width comes from the edited field, while the untouched height keeps its 123.
    EXPECT_EQ(size, CSize(500, 123));
    EXPECT_EQ(settings.m_nWidth, 500);
    EXPECT_EQ(settings.m_nQuality, 60);
}

TEST_F(CanvasOptionsTest, CancelWritesNothingBack) {
    CPictureSettings settings = Settings(kPictureBmp, 24);
    CSize size(640, 480);
    EXPECT_FALSE(Run(
        settings, size,
        [](CCanvasOptions& d) {
            // Both changes are valid and would show if written back: the width would become 100,
            // and entry 0 for BMP is 16 bits in place of 24.
            d.GetDlgItem(kIdcPictureWidth)->SetWindowText("100");
            d.GetDlgItem(kIdcPictureDepth)->SendMessage(CB_SETCURSEL, 0);
        },
        IDCANCEL));
    EXPECT_EQ(size, CSize(640, 480));
    EXPECT_EQ(settings.m_nBitsPerPixel, 24);
    EXPECT_EQ(settings.m_nWidth, 640);
}

}  // namespace
