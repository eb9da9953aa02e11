// The Random points editor scripted offscreen through real clicks, drags
// and typing: the plot's scale and hit test, the buttons, the Add dialog,
// editing in the list, import and export, and leaving through OK or
// Cancel.

#include "study/random/frm_random.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/forms/number_text.h"
#include "platform/forms/twips.h"
#include "platform/message_box.h"
#include "platform/win/file_dialog.h"
#include "platform/win/input_sim.h"
#include "platform/win/surface.h"
#include "platform/win/win_app.h"
#include "tests/temp_dir.h"

namespace {

using Forms::PixelsToTwipsX;
using Forms::TwipsToPixelsX;
using Forms::TwipsToPixelsY;

// Drives a shown frmRandom with simulated mouse and keyboard input and compares what it holds and
// shows with values worked out by hand. A test builds a chain of points, hands it to Open, acts
// through InputSim and pumps messages until idle, so that queued messages are handled before it
// looks. Results are read from the form's working copy, the texts in its list, rendered pixels,
// and the calls this recorder collects for OK and Cancel. The fixture holds the recorder and the
// form, and TearDown unloads the form that the test left.
struct RecordingOwner : RandomEditorOwner {
    std::vector<std::string> calls;
    void ClickOK() override { calls.push_back("ok"); }
    void ClickCancel() override { calls.push_back("cancel"); }
};

// Init takes the two ends and the loop puts the inner points between them, each after the point
// numbered i: {0, 0.5, 1} becomes Init with 0 and 1, then AddPoint(0.5, 1). The list must not be
// empty, since front and back are read first.
RandomData EditorChain(std::vector<double> points, double min = 0, double max = 1) {
    RandomData data;
    data.Init(min, max, points.front(), points.back());
    for (std::size_t i = 1; i + 1 < points.size(); ++i)
        data.AddPoint(points[i], static_cast<int>(i));
    return data;
}

// Point numbers start at 1, so the loop runs up to and including Count.
std::vector<double> EditorPoints(const RandomData& data) {
    std::vector<double> out;
    for (int i = 1; i <= data.Count(); ++i) out.push_back(data.Item(i));
    return out;
}

CPoint EditorCentre(const CWnd& wnd) {
    CRect r;
    wnd.GetClientRect(&r);
    return r.CenterPoint();
}

class FrmRandomTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Numbers shown and typed in the C locale's form.
        setenv("LC_ALL", "C", 1);
        // A fatal failure in SetUp keeps the test body from running, so no form is made without a
        // started WinApp.
        ASSERT_TRUE(WinApp::EnsureStarted());
    }
    void TearDown() override {
        // The form is null when a test stopped before Open. The pump after Unload handles what
        // unloading queued while the form object still exists.
        if (form) form->Unload();
        WinApp::PumpUntilIdle();
        unsetenv("LC_ALL");
    }
    void Open(RandomData data) {
        // A second Open in one test replaces the earlier form, which is why the table test unloads
        // its form at the end of each row.
        form = std::make_unique<frmRandom>(owner, std::move(data), "/plugins/random");
        ASSERT_TRUE(form->Show());
        WinApp::PumpUntilIdle();
    }
    // Positions in the plot are worked out in twips, as PlotX and PlotY give them, while the
    // simulated mouse takes pixels.
    CPoint Plot(int xTwips, int yTwips) const {
        return CPoint(TwipsToPixelsX(xTwips), TwipsToPixelsY(yTwips));
    }
    void Click(CWnd& button) {
        InputSim::Click(&button, EditorCentre(button));
        WinApp::PumpUntilIdle();
    }
    // Renders the plot afresh at each call, so the colour is that of the form's present state.
    COLORREF PlotPixel(int xTwips, int yTwips) {
        CSurface shown;
        EXPECT_TRUE(form->Picture1.RenderToSurface(shown));
        return shown.GetPixel(TwipsToPixelsX(xTwips), TwipsToPixelsY(yTwips));
    }
    // Declared before the form, so it is destroyed after the form that was given it.
    RecordingOwner owner;
    std::unique_ptr<frmRandom> form;
};

TEST_F(FrmRandomTest, ThePlotsScaleAndHitTestFollowTheChain) {
    Open(EditorChain({0, 0.5, 1}, 0, 1));
    EXPECT_EQ(form->PlotX(1), 800);
    EXPECT_EQ(form->PlotX(3), 4395);
    // The three points share a width of 4395 - 800 = 3595 twips, so the middle one lies at 800 +
    // 3595 / 2 = 2597.5.
    EXPECT_EQ(form->PlotX(2), 2598) << "2597.5 rounds to even";
    EXPECT_EQ(form->PlotY(0), 2115);
    EXPECT_EQ(form->PlotY(1), 60);
    EXPECT_DOUBLE_EQ(form->ValueAt(60), 1);
    // A segment is 1797.5 twips wide here, and its middle half counts as the segment, the outer
    // quarters as the nearer point. 1250 is 450 twips in, just past a quarter, so segment 1; 2149
    // is 1349 twips in, just past three quarters, so point 2.
    struct Row {
        const char* name;
        int x;
        int number;
        bool segment;
    } rows[] = {
        {"left of the axis", 0, 1, false},
        {"near point 1", 1000, 1, false},
        {"quarter into segment 1", 800 + 3595 / 8 + 1, 1, true},
        {"three quarters on", 800 + 3595 * 3 / 8 + 1, 2, false},
        {"middle of segment 2", 800 + 3595 * 3 / 4, 2, true},
        {"right of the end", 4575, 3, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // No row expects 0, so a HitTest that leaves the number unset fails.
        int number = 0;
        bool segment = false;
        form->HitTest(row.x, number, segment);
        EXPECT_EQ(number, row.number);
        EXPECT_EQ(segment, row.segment);
    }
    // What the user sees: the axes and curve in black, the selected first
    // point's marker in red, the background elsewhere.
    EXPECT_EQ(PlotPixel(800, 1000), RGB(0, 0, 0));
    EXPECT_EQ(PlotPixel(3000, 2115), RGB(0, 0, 0));
    // A COLORREF keeps red in its lowest byte: 0xE0FFFF is full red and green with a little less
    // blue, and 0xFF below is pure red.
    EXPECT_EQ(PlotPixel(2000, 500), 0xE0FFFF);
    // 30 twips right of and above the first point is inside its marker but off both axes, whose
    // black would otherwise be read.
    EXPECT_EQ(PlotPixel(800 + 30, 2115 - 30), 0xFF);
    EXPECT_EQ(PlotPixel(4395 - 30, 60 + 30), RGB(0, 0, 0));
}

TEST_F(FrmRandomTest, TheButtonsEditTheWorkingCopy) {
    // The new points lie on the curve, not on the chord: between 0 and 1 in {0, 1, 0} the smooth
    // curve is at 0.75, where a straight line would give 0.5. At the last point no segment
    // follows, so the one before it is divided, giving 0.75 between 0.5 and 1.
    struct Row {
        const char* name;
        std::vector<double> start;
        int selectEntry;  // 0-based list entry clicked first, -1 none
        // Picks the button from the form at click time, because each row opens a form of its own.
        CWnd* (*button)(frmRandom&);
        std::vector<double> points;
    } rows[] = {
        {"divide all", {0, 1, 0}, -1, [](frmRandom& f) -> CWnd* { return &f.btnDivide; },
         {0, 0.75, 1, 0.75, 0}},
        {"delete the selected", {0, 0.5, 1}, 1, [](frmRandom& f) -> CWnd* { return &f.btnDelete; },
         {0, 1}},
        {"delete leaves two", {0, 1}, 0, [](frmRandom& f) -> CWnd* { return &f.btnDelete; },
         {0, 1}},
        {"divide segment after the selected", {0, 0.5, 1}, 0,
         [](frmRandom& f) -> CWnd* { return &f.btnDivSeg; }, {0, 0.25, 0.5, 1}},
        {"divide segment at the last point", {0, 0.5, 1}, 2,
         [](frmRandom& f) -> CWnd* { return &f.btnDivSeg; }, {0, 0.5, 0.75, 1}},
        {"clear all", {0, 0.3, 0.6, 1}, 2, [](frmRandom& f) -> CWnd* { return &f.btnClear; },
         {0, 1}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Open(EditorChain(row.start));
        // With -1 the row keeps the selection the form opened with. List entries count from 0 and
        // points from 1, hence the + 1 in the check.
        if (row.selectEntry >= 0) {
            CRect label;
            form->lvPoints.GetItemRect(row.selectEntry, &label, LVIR_LABEL);
            InputSim::Click(&form->lvPoints, label.CenterPoint());
            WinApp::PumpUntilIdle();
            EXPECT_EQ(form->SelectionNumber(), row.selectEntry + 1);
        }
        Click(*row.button(*form));
        const std::vector<double> got = EditorPoints(form->WorkingCopy());
        // Fatal, since the loop below indexes both lists by the same i.
        ASSERT_EQ(got.size(), row.points.size());
        for (std::size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], row.points[i], 1e-12) << i;
        ASSERT_EQ(form->lvPoints.Count(), static_cast<int>(row.points.size()));
        EXPECT_EQ(form->lvPoints.Text(0), Forms::FormatNumber(row.points[0], "0.0000e+00"));
        form->Unload();
    }
}

TEST_F(FrmRandomTest, ADragStopsAtMaxAndARightClickRestores) {
    Open(EditorChain({0, 0.5, 1}, 0, 2));
    const int x = form->PlotX(2);
    InputSim::MouseDown(&form->Picture1, Plot(x, form->PlotY(0.5)));
    EXPECT_EQ(form->SelectionNumber(), 2);
    EXPECT_FALSE(form->SegmentSelected());
    // 600 twips above the plot's origin stands for 2 * (2115 + 600) / 2055, about 2.64, which is
    // beyond the Max of 2.
    InputSim::MouseMove(&form->Picture1, Plot(x, -600), true);
    WinApp::PumpUntilIdle();
    EXPECT_DOUBLE_EQ(form->WorkingCopy().Item(2), 2) << "held at Max";
    EXPECT_EQ(form->lvPoints.Text(1), "2.0000e+00");
    // The first press has not been released yet, so this click falls in the middle of the drag.
    InputSim::MouseDown(&form->Picture1, Plot(x, -600), true);
    InputSim::MouseUp(&form->Picture1, Plot(x, -600), true);
    WinApp::PumpUntilIdle();
    EXPECT_DOUBLE_EQ(form->WorkingCopy().Item(2), 0.5) << "the value it had when selected";
    EXPECT_EQ(form->lvPoints.Text(1), "5.0000e-01");
    // A drag that is let go keeps its value.
    InputSim::MouseMove(&form->Picture1, Plot(x, form->PlotY(1.5)), true);
    InputSim::MouseUp(&form->Picture1, Plot(x, form->PlotY(1.5)));
    WinApp::PumpUntilIdle();
    // One twip is 2 / 2055 of value, and 15 twips are one pixel at 96 dots per inch, so the result
    // may be off by a pixel, about 0.015.
    EXPECT_NEAR(form->WorkingCopy().Item(2), 1.5, 2.0 / 2055 * 15);
    const double kept = form->WorkingCopy().Item(2);
    // At this height a drag would set about 1.96. The exact comparison shows that after the
    // release a right click neither moves nor restores the point.
    InputSim::Click(&form->Picture1, Plot(x, 100), true);
    EXPECT_EQ(form->WorkingCopy().Item(2), kept);
}

TEST_F(FrmRandomTest, ADoubleClickOnASegmentInsertsItsMiddle) {
    Open(EditorChain({0, 1}));
    // The two points stand at 800 and 4395 twips. The hit goes by x alone, so 800 is on point 1
    // although its marker is far lower, at 2115.
    const CPoint onPoint = Plot(800, 1000);
    InputSim::SystemDoubleClick(&form->Picture1, onPoint);
    WinApp::PumpUntilIdle();
    EXPECT_EQ(form->WorkingCopy().Count(), 2) << "not on a point";
    // 2600 is 1800 of 3595 twips along, in the segment's middle half. The height clicked stands
    // for about 0.54, yet 0.5 is inserted: the value comes from the curve.
    const CPoint onSegment = Plot(2600, 1000);
    InputSim::SystemDoubleClick(&form->Picture1, onSegment);
    WinApp::PumpUntilIdle();
    EXPECT_EQ(EditorPoints(form->WorkingCopy()), (std::vector<double>{0, 0.5, 1}));
    EXPECT_EQ(form->lvPoints.Count(), 3);
}

TEST_F(FrmRandomTest, TheAddDialogProposesAndInserts) {
    Open(EditorChain({0, 0.5, 1}, 0, 4));
    Click(form->btnAdd);
    frmAdd* add = form->AddDialog();
    ASSERT_NE(add, nullptr);
    ASSERT_TRUE(add->IsLoaded());
    // The rows share one dialog and their order matters: 9 is beyond the 4 places open to a new
    // point, so the labels and proposal of the row before it stay. 2.9 counts as 2, between 0 and
    // 0.5, and proposes their middle.
    struct Row {
        const char* name;
        const char* number;
        const char* previous;
        const char* next;
        const char* proposal;
    } rows[] = {
        {"after the last proposes Max", "4", "1.0000e+00", "", "4.0000e+00"},
        {"first proposes Min", "1", "", "0.0000e+00", "0.0000e+00"},
        {"between", "2.9", "0.0000e+00", "5.0000e-01", "2.5000e-01"},
        {"out of range changes nothing", "9", "0.0000e+00", "5.0000e-01", "2.5000e-01"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        add->edNumber.SetFocus();
        add->edNumber.SetWindowText("");
        InputSim::TypeText(&add->edNumber, row.number);
        WinApp::PumpUntilIdle();
        EXPECT_EQ(add->lblPrev.Caption(), row.previous);
        EXPECT_EQ(add->lblNext.Caption(), row.next);
        EXPECT_EQ(add->edPoint.Text(), row.proposal);
    }
    // The last row left 9 in the box. Setting 4 renews the proposal to Max, which is the value OK
    // then inserts.
    add->edNumber.SetWindowText("4");
    Click(add->btnOK);
    EXPECT_FALSE(add->IsLoaded());
    EXPECT_EQ(EditorPoints(form->WorkingCopy()), (std::vector<double>{0, 0.5, 1, 4}));
    EXPECT_EQ(form->lvPoints.Count(), 4);
    EXPECT_EQ(form->lvPoints.Text(3), "4.0000e+00");

    // Cancel adds nothing; the up-down arrows step the number.
    Click(form->btnAdd);
    add = form->AddDialog();
    ASSERT_TRUE(add->IsLoaded());
    EXPECT_EQ(add->udNumber.Min(), 1);
    // The chain has four points by now, so a new one can take numbers 1 to 5, where 5 appends.
    EXPECT_EQ(add->udNumber.Max(), 5);
    add->edPoint.SetText("not a number");
    Click(add->btnOK);
    EXPECT_TRUE(add->IsLoaded()) << "OK waits for a number";
    Click(add->btnCancel);
    EXPECT_FALSE(add->IsLoaded());
    EXPECT_EQ(form->WorkingCopy().Count(), 4);
}

TEST_F(FrmRandomTest, EditingAnEntryTakesOnlyANumber) {
    Open(EditorChain({0, 0.5, 1}));
    CRect label;
    form->lvPoints.GetItemRect(1, &label, LVIR_LABEL);
    InputSim::Click(&form->lvPoints, label.CenterPoint());
    WinApp::PumpUntilIdle();
    // The second row builds on the first: the refused text leaves the 7.5 entered before it. 7.5
    // is above the chain's Max of 1 and is still taken.
    struct Row {
        const char* name;
        const char* typed;
        double value;
    } rows[] = {{"a number beyond the range", "7.5", 7.5}, {"not a number", "abc", 7.5}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        InputSim::PressKey(&form->lvPoints, 0x71);  // F2
        WinApp::PumpUntilIdle();
        // F2 moves the focus into the list's edit box, so the focused window is the box to type
        // into.
        CWnd* box = CWnd::GetFocus();
        ASSERT_TRUE(form->lvPoints.IsEditing());
        box->SetWindowText("");
        InputSim::TypeText(box, row.typed);
        InputSim::PressKey(box, VK_RETURN);
        WinApp::PumpUntilIdle();
        EXPECT_EQ(form->WorkingCopy().Item(2), row.value);
    }
    // The entry shows the text as typed, not the 7.5000e+00 form that the list uses elsewhere.
    EXPECT_EQ(form->lvPoints.Text(1), "7.5");
    EXPECT_TRUE(owner.calls.empty()) << "Enter in the list's box does not press OK";
}

TEST_F(FrmRandomTest, ExportAndImportGoThroughTheExchangeFile) {
    test_support::TempDir dir;
    const std::string path = dir.File("chain.akc");
    std::vector<FileDialogRequest> asked;
    std::string answer = path;
    const FileDialogPresenter previous = SetFileDialogPresenter([&](FileDialogRequest& r) {
        // Keeps a copy of each request, so that its title, filter and flags can be checked after
        // the dialog has been answered.
        asked.push_back(r);
        return answer;
    });
    std::vector<std::string> messages;
    ScopedMessageBoxPresenter boxes([&](const std::string& text, unsigned) {
        messages.push_back(text);
        return kIdOk;
    });
    Open(EditorChain({0, 0.25, 1}));
    Click(form->btnExport);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_TRUE(asked[0].save);
    EXPECT_TRUE(asked[0].overwritePrompt);
    EXPECT_EQ(asked[0].title, "Export 'Random' Iterator data");
    std::string text;
    ASSERT_TRUE(RandomExchangeFile::Read(path, text, nullptr));
    // The fields are Min, Max, the count, the kind of curve and the two end points; the inner
    // points follow between semicolons, without a leading zero.
    EXPECT_EQ(text, "Random 0 1 3 Smooth 0 1 ;.25;");
    // Removes the inner point first, so that finding 0.25 again proves that the import brought it
    // back.
    Click(form->btnClear);
    EXPECT_EQ(form->WorkingCopy().Count(), 2);
    Click(form->btnImport);
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_FALSE(asked[1].save);
    EXPECT_EQ(asked[1].title, "Import 'Random' Iterator data");
    EXPECT_EQ(asked[1].filter, "CVAK custom iterator data (*.akc)|*.akc||");
    EXPECT_EQ(EditorPoints(form->WorkingCopy()), (std::vector<double>{0, 0.25, 1}));
    EXPECT_EQ(form->lvPoints.Count(), 3);
    // A damaged file is told and changes nothing; a cancelled dialog does
    // nothing at all.
    RandomExchangeFile::Write(path, "Random 0 1 9 Smooth 0 1 ;.25;", nullptr);
    // The text promises 9 points but holds one inner point, so loading it fails and one message is
    // shown.
    Click(form->btnImport);
    EXPECT_EQ(messages.size(), 1u);
    answer.clear();
    Click(form->btnImport);
    EXPECT_EQ(messages.size(), 1u);
    EXPECT_EQ(EditorPoints(form->WorkingCopy()), (std::vector<double>{0, 0.25, 1}));
    SetFileDialogPresenter(previous);
}

TEST_F(FrmRandomTest, OkAndCancelGoToTheOwnerAndTheWindowStaysOtherwise) {
    Open(EditorChain({0, 1}));
    form->SendMessage(WM_CLOSE);
    WinApp::PumpUntilIdle();
    EXPECT_TRUE(form->IsLoaded()) << "no close box";
    // OK tells the owner and leaves the window open, which is why the later clicks still find
    // their buttons.
    Click(form->btnOK);
    InputSim::PressKey(&form->btnCancel, VK_ESCAPE);
    WinApp::PumpUntilIdle();
    Click(form->btnCancel);
    // Enter is pressed on a control other than OK, so the last "ok" comes from the form's default
    // button.
    form->chkSmooth.SetFocus();
    InputSim::PressKey(&form->chkSmooth, VK_RETURN);
    WinApp::PumpUntilIdle();
    EXPECT_EQ(owner.calls, (std::vector<std::string>{"ok", "cancel", "ok"}))
        << "Escape is nothing here, Enter is OK";
}

}  // namespace
