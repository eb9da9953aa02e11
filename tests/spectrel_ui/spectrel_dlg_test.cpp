// The Harmonics, Contour and Values dialogs offscreen: built from their
// templates, driven by control texts, notifications and commands, and
// checked through what they show, copy and keep.

#include "addins/spectrel/ui/spectrel_dlg.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "addins/spectrel/quantity_catalogue.h"
#include "addins/spectrel/spectrel_help.h"
#include "addins/spectrel/ui/spectrel_bitmaps.h"
#include "addins/spectrel/ui/values_dlg.h"
#include "platform/message_box.h"
#include "platform/win/clipboard.h"
#include "platform/win/file_dialog.h"
#include "platform/win/gdi_record.h"
#include "platform/win/html_help.h"
#include "platform/win/image_list.h"
#include "platform/win/input_sim.h"
#include "platform/win/menu.h"
#include "platform/win/win_app.h"
#include "tests/temp_dir.h"

namespace {

// Runs the add-in's dialogs on made-up samples whose harmonics are known in closed form, with no
// program behind them. DialogSource answers as the program would, CContourValues samples it,
// HarmonicAnalysis turns the samples into records, and the dialogs show and change those shared
// objects. The fixture owns the whole chain, keeps settings in a map and collects message boxes in
// `messages`. Tests put their settings into the map before opening a dialog, because they are
// loaded at that moment, and pump the event loop before looking at results that arrive through
// posted work.
constexpr double kDialogPi = 3.141592653589793;

// |x - pi| over the contour (length 2), in 36 pieces, in a magnetostatic problem.
struct DialogSource : ContourSource {
    // What was asked for in each GetValues call, in order. Tests compare its size before and after
    // an action to see whether the values were read again.
    std::vector<std::vector<int>> requests;
    bool constant = false;  // 7 everywhere instead of |x - pi|
    HRESULT ProductVersion(int* a, int* b, std::string*) override {
        *a = 5;
        *b = 5;
        return S_OK;
    }
    HRESULT ActiveWindowKind(bool* p, int* k) override {
        *p = true;
        *k = 3;
        return S_OK;
    }
    HRESULT BindContour(int, bool* p) override {
        *p = true;
        return S_OK;
    }
    // The contour is 2 long while the function's period is 2 pi, so a position s stands for x = s
    // * pi. An analysis that took the position itself for the angle would give wrong harmonics.
    HRESULT ContourLength(double* l) override {
        *l = 2;
        return S_OK;
    }
    HRESULT ContourBranchCount(int* n) override {
        *n = 1;
        return S_OK;
    }
    HRESULT ActiveProblem(bool* p, int* t, int* c) override {
        *p = true;
        *t = 1;
        *c = 0;
        return S_OK;
    }
    // No quantity is offered by a field picture, so what the dialogs show comes from the key the
    // tests set.
    HRESULT FieldPictureQuantities(int* c, int* v, int* t) override {
        *c = 0;
        *v = *t = -1;
        return S_OK;
    }
    HRESULT PlotQuantity(int* id) override {
        *id = 0;
        return S_OK;
    }
    // Gives the same curve whatever quantity is asked for and only records the request. The answer
    // runs piece by piece, then end by end, each end with its position and its value: 36 * 2 * 2 =
    // 144 numbers.
    HRESULT GetValues(const std::vector<int>& request, ContourValuesAnswer* out) override {
        requests.push_back(request);
        *out = ContourValuesAnswer{};
        // These three counts must agree with the four numbers appended per piece below, as they
        // are what describes the flat list to its reader.
        out->pieces = 36;
        out->columns = 2;
        out->ends = 2;
        for (int p = 0; p < 36; ++p) {
            // Piece 0 runs from 0 to 2 / 36 and piece 35 ends at 2. The kink of |x - pi| lies at s
            // = 1, exactly where piece 17 ends and piece 18 begins, so straight pieces follow the
            // curve without error.
            const double s0 = 2.0 * p / 36, s1 = 2.0 * (p + 1) / 36;
            if (constant)
                out->values.insert(out->values.end(), {s0, s1, 7.0, 7.0});
            else
                out->values.insert(out->values.end(),
                                   {s0, s1, std::fabs(s0 * kDialogPi - kDialogPi),
                                    std::fabs(s1 * kDialogPi - kDialogPi)});
        }
        return S_OK;
    }
    HRESULT ProblemTitle(std::string* title) override {
        *title = "Magnet.pbm";
        return S_OK;
    }
};

// Stands in for the stored settings in both directions: a test fills the map before opening the
// dialog and reads from it what closing wrote. Entries are named "section/key", as in
// "Approx/NumHarmonics"; one that is absent gives the caller's default.
struct MapSettings : SpectrelSettingsStore {
    std::map<std::string, int> values;
    int ReadInt(const char* s, const char* k, int d) override {
        auto it = values.find(std::string(s) + "/" + k);
        return it == values.end() ? d : it->second;
    }
    void WriteInt(const char* s, const char* k, int v) override {
        values[std::string(s) + "/" + k] = v;
    }
};

// Gives a marker in parentheses when the clipboard cannot be opened or holds no text, so a failed
// comparison shows which of the two happened.
std::string ClipboardText() {
    if (!OpenClipboard(nullptr)) return "(no clipboard)";
    const auto bytes = GetClipboardData(CF_TEXT);
    CloseClipboard();
    if (!bytes) return "(nothing)";
    // CF_TEXT data ends in a null character, which would make the string differ from the expected
    // text.
    std::string text(bytes->begin(), bytes->end());
    while (!text.empty() && text.back() == '\0') text.pop_back();
    return text;
}

class SpectrelDialogTest : public ::testing::Test {
  protected:
    // The presenter is set before Prepare and ReadValues, so that a message box from either is
    // caught instead of waiting for a user. The key given to the selection has to be the one just
    // read, as the dialog names the shown quantity by it.
    void SetUp() override {
        ASSERT_TRUE(WinApp::EnsureStarted());
        m_previous = SetMessageBoxPresenter([this](const std::string& text, unsigned) {
            messages.push_back(text);
            return kIdOk;
        });
        ASSERT_EQ(values.Prepare(), S_OK);
        ASSERT_TRUE(values.ReadValues(5));
        analysis.Selection.SetKey(5);
    }
    // Work still queued runs first, while this fixture's presenter is in place. Afterwards the
    // presenter has to go, because it refers to the fixture, which is about to be destroyed.
    void TearDown() override {
        WinApp::PumpUntilIdle();
        SetMessageBoxPresenter(m_previous);
        // The catalogue is shared by the whole process, so the problem type is reset for the tests
        // that follow.
        QuantityCatalogue().ProblemType = 0;
    }
    // The dialog, open and settled.
    std::unique_ptr<CSpectrelDlg> Open() {
        // Loaded anew at each opening, so entries a test puts into `settings` beforehand take
        // effect, and analysis settings changed directly before this call may be replaced.
        analysis.LoadSettings(settings);
        auto dialog = std::make_unique<CSpectrelDlg>(values, analysis, settings);
        EXPECT_TRUE(dialog->CreateModeless(nullptr));
        dialog->ShowWindow(SW_SHOW);
        WinApp::PumpUntilIdle();
        return dialog;
    }
    // Setting the text reaches the dialog as typing does; pumping then lets it finish its check.
    // The dialog may write another text into the control, so read it back rather than rely on
    // `text`.
    void SetCount(CSpectrelDlg& dialog, const std::string& text) {
        dialog.GetDlgItem(CSpectrelDlg::kCountEdit)->SetWindowText(text);
        WinApp::PumpUntilIdle();
    }

    DialogSource source;
    // Holds on to `source`, which therefore has to be declared above it: members are built in
    // order and destroyed in reverse.
    CContourValues values{source};
    HarmonicAnalysis analysis;
    MapSettings settings;
    std::vector<std::string> messages;

  private:
    MessageBoxPresenter m_previous;
};

TEST_F(SpectrelDialogTest, OpensWithTheDefaultsAndTheAnalysis) {
    auto dialog = Open();
    EXPECT_EQ(dialog->GetDlgItemText(CSpectrelDlg::kForText), "Potential");
    EXPECT_EQ(dialog->GetDlgItemText(CSpectrelDlg::kContourText), "Whole period");
    EXPECT_EQ(dialog->GetDlgItemText(CSpectrelDlg::kCountEdit), "5");
    EXPECT_EQ(dialog->View(), 0);
    EXPECT_TRUE(dialog->GetDlgItem(CSpectrelDlg::kSpectrum)->IsWindowVisible());
    EXPECT_FALSE(dialog->GetDlgItem(CSpectrelDlg::kList)->IsWindowVisible());
    // Taken while the window exists, to be compared with the position that closing stores.
    CRect window;
    dialog->GetWindowRect(&window);
    // |x - pi|: record 0 pi, harmonic 1 4/pi at phase 90.
    ASSERT_EQ(dialog->List().GetItemCount(), 101);
    // The mean of |x - pi| over a period is pi / 2, and record 0 is twice the mean, hence 3.1416.
    // The rest is the sum of 4 / (pi n^2) cos(n x) over odd n, so harmonic 1 is 1.2732. The 101
    // rows are record 0 and harmonics 1 to 100.
    EXPECT_EQ(dialog->List().GetItemText(0, 1), "3.1416");
    EXPECT_EQ(dialog->List().GetItemText(1, 1), "1.2732");
    EXPECT_EQ(dialog->List().GetItemText(1, 2), "90.0");
    EXPECT_TRUE(messages.empty());
    dialog->DestroyWindow();
    // Closing keeps the placement, the view and the analysis settings.
    EXPECT_EQ(settings.values["ControlValues/View"], 0);
    EXPECT_EQ(settings.values["Approx/NumHarmonics"], 5);
    EXPECT_EQ(settings.values["Contour/Part"], 1);
    EXPECT_EQ(settings.values["MainWindow/WindowX"], window.left);
    EXPECT_EQ(settings.values["MainWindow/WindowY"], window.top);
}

// Opened before the user placed it, the dialog lies in the middle of the
// window it belongs to; once placed, it opens where it was left.
TEST_F(SpectrelDialogTest, OpensOverItsOwnerUntilTheUserPlacedIt) {
    const CRect screen = GetScreenRects().front();
    CWnd owner;
    ASSERT_TRUE(owner.CreateEx(0, kCustomWindowClass, "Owner", WS_OVERLAPPED | WS_CAPTION,
                               CRect(0, 0, screen.Width() * 3 / 4, screen.Height() * 3 / 4),
                               nullptr, 0));
    // Puts the owner off the screen's middle, so that the two cases can be told apart: its centre
    // lies at 1/5 + 3/8 = 0.575 of the screen's width and 1/6 + 3/8, about 0.54, of its height,
    // where a dialog centred on the screen would lie at 0.5.
    owner.MoveWindow(screen.left + screen.Width() / 5, screen.top + screen.Height() / 6,
                     screen.Width() * 3 / 4, screen.Height() * 3 / 4);
    owner.ShowWindow(SW_SHOW);
    WinApp::PumpUntilIdle();
    // Does what the fixture's Open does, but gives the dialog an owner.
    const auto open = [&] {
        analysis.LoadSettings(settings);
        auto dialog = std::make_unique<CSpectrelDlg>(values, analysis, settings);
        EXPECT_TRUE(dialog->CreateModeless(&owner));
        dialog->ShowWindow(SW_SHOW);
        WinApp::PumpUntilIdle();
        return dialog;
    };
    CRect ownerFrame;
    owner.GetWindowFrameRect(&ownerFrame);
    {
        auto dialog = open();
        CRect frame;
        dialog->GetWindowFrameRect(&frame);
        // One pixel is allowed because halving an odd width or height rounds.
        EXPECT_LE(std::abs(frame.CenterPoint().x - ownerFrame.CenterPoint().x), 1);
        EXPECT_LE(std::abs(frame.CenterPoint().y - ownerFrame.CenterPoint().y), 1);
        dialog->DestroyWindow();
    }
    // The user's place, kept when it closed, wins over the owner's middle.
    settings.values["MainWindow/WindowX"] = screen.left + 30;
    settings.values["MainWindow/WindowY"] = screen.top + 40;
    // Replaces by hand what the first dialog stored when it closed, so the position expected below
    // differs from the owner's middle.
    auto dialog = open();
    CRect window;
    dialog->GetWindowRect(&window);
    EXPECT_EQ(window.TopLeft(), CPoint(screen.left + 30, screen.top + 40));
    // The dialog goes before its owner, since destroying an owner window takes the windows it owns
    // with it.
    dialog->DestroyWindow();
    owner.DestroyWindow();
}

TEST_F(SpectrelDialogTest, CopiesTheTableWholeAndTheSelectedRowsInOrder) {
    auto dialog = Open();
    dialog->SendMessage(WM_COMMAND, kSpectrelCopyAll);
    const std::string all = ClipboardText();
    EXPECT_EQ(all, analysis.TableText());
    std::size_t lines = 0;
    // Steps over both characters of each line break. Counting 101 of them for 101 records shows
    // that the last row ends with one too.
    for (std::size_t at = 0; (at = all.find("\r\n", at)) != std::string::npos; at += 2) ++lines;
    EXPECT_EQ(lines, 101u);
    EXPECT_EQ(all.substr(0, 2), "0\t");

    dialog->SendMessage(WM_COMMAND, kSpectrelCopySelected);
    // Nothing is selected yet, so the command answers with a message. No later check clears
    // `messages`; the copies below are judged by the clipboard alone.
    EXPECT_EQ(messages, std::vector<std::string>{"Please select some harmonics in the list."});
    // Row 3 is selected before row 1, yet the copy must list 1 first: the order comes from the
    // table and not from the clicks. Harmonic 2 lies between them and is left out. Harmonic 3 is 4
    // / (9 pi) = 0.14147.
    dialog->List().SetItemState(3, LVIS_SELECTED, LVIS_SELECTED);
    dialog->List().SetItemState(1, LVIS_SELECTED, LVIS_SELECTED);
    dialog->SendMessage(WM_COMMAND, kSpectrelCopySelected);
    EXPECT_EQ(ClipboardText(), "1\t1.2732\t90.0\r\n3\t0.14147\t90.0\r\n");
    dialog->DestroyWindow();
}

TEST_F(SpectrelDialogTest, TheHarmonicsCountIsCheckedAsTyped) {
    auto dialog = Open();
    struct Row {
        const char* typed;
        const char* shown;
        // The count in force after the text was typed. The rows share one dialog and so depend on
        // their order: 150 is cut to 100, and the two texts that are no number leave that 100
        // standing. 0 is taken as a count, although the message speaks of a positive integer.
        int count;
        std::vector<std::string> messages;
    } rows[] = {
        {"12", "12", 12, {}},
        {"150", "100", 100, {"Sorry, you can not specify more then 100 harmonics here.\n"}},
        {"", "", 100, {"Please enter a positive integer."}},
        {"x3", "x3", 100, {"Please enter a positive integer."}},
        {"0", "0", 0, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.typed);
        // Each row compares the whole list, so messages of the row before must not stay in it.
        messages.clear();
        SetCount(*dialog, row.typed);
        EXPECT_EQ(dialog->GetDlgItemText(CSpectrelDlg::kCountEdit), row.shown);
        EXPECT_EQ(dialog->NumHarmonics(), row.count);
        EXPECT_EQ(messages, row.messages);
    }
    dialog->DestroyWindow();
}

TEST_F(SpectrelDialogTest, ViewsShowTheirControlsAndSettingsComeBackClamped) {
    settings.values = {
        {"ControlValues/View", 3}, {"Approx/NumHarmonics", 500}, {"MainWindow/WindowX", 100000}};
    auto dialog = Open();
    EXPECT_EQ(dialog->View(), 3);
    EXPECT_EQ(dialog->GetDlgItemText(CSpectrelDlg::kCountEdit), "100");
    EXPECT_TRUE(dialog->GetDlgItem(CSpectrelDlg::kApproximation)->IsWindowVisible());
    EXPECT_FALSE(dialog->GetDlgItem(CSpectrelDlg::kSpectrum)->IsWindowVisible());
    // A stored 500 is cut to 100 silently, whereas typing too large a number brings a message.
    EXPECT_TRUE(messages.empty());
    // A position far off the right edge brings the dialog wholly onto the
    // screen, at its right edge.
    CRect window;
    dialog->GetWindowRect(&window);
    const CRect screen = GetScreenRects().front();
    EXPECT_GE(window.left, screen.left);
    EXPECT_LE(window.right, screen.right);
    // Together with the check above, this places the right edge within 16 pixels of the screen's
    // edge. A dialog merely moved somewhere onto the screen, or centred, would fail.
    EXPECT_GE(window.right, screen.right - 16);
    // The user picks the table.
    dialog->GetDlgItem(CSpectrelDlg::kViewList)->SendMessage(CB_SETCURSEL, 2);
    // Selecting an entry by message does not notify the parent, so the notification is sent as
    // well; the view changes on that.
    dialog->SendMessage(WM_COMMAND, MAKEWPARAM(CSpectrelDlg::kViewList, CBN_SELCHANGE));
    WinApp::PumpUntilIdle();
    EXPECT_EQ(dialog->View(), 2);
    EXPECT_TRUE(dialog->GetDlgItem(CSpectrelDlg::kList)->IsWindowVisible());
    EXPECT_FALSE(dialog->GetDlgItem(CSpectrelDlg::kApproximation)->IsWindowVisible());
    dialog->DestroyWindow();
    // Closing stores the view chosen last, so the 3 set at the start of the test is overwritten.
    EXPECT_EQ(settings.values["ControlValues/View"], 2);
}

TEST_F(SpectrelDialogTest, ResizingMovesTheControls) {
    auto dialog = Open();
    // Rectangles are taken in the dialog's client coordinates, so the changes measured are the
    // controls' own and do not depend on where the dialog lies.
    auto rectOf = [&](int id) {
        CRect r;
        dialog->GetDlgItem(id)->GetWindowRect(&r);
        dialog->ScreenToClient(&r);
        return r;
    };
    const int ids[] = {CSpectrelDlg::kForText,
                       CSpectrelDlg::kValuesButton,
                       CSpectrelDlg::kViewLabel,
                       CSpectrelDlg::kViewList,
                       CSpectrelDlg::kContourText,
                       CSpectrelDlg::kContourButton,
                       CSpectrelDlg::kList,
                       CSpectrelDlg::kSpectrum,
                       CSpectrelDlg::kScrollBar,
                       CSpectrelDlg::kApproxLine,
                       CSpectrelDlg::kApproximation,
                       IDOK,
                       9,
                       CSpectrelDlg::kCountEdit,
                       CSpectrelDlg::kApproxLabel};
    std::map<int, CRect> before;
    // All positions are recorded before the resize, including those of controls the current view
    // hides, which have to follow the size as well.
    for (int id : ids) before[id] = rectOf(id);
    CRect window;
    dialog->GetWindowRect(&window);
    dialog->MoveWindow(window.left, window.top, window.Width() + 50, window.Height() + 30, true);
    WinApp::PumpUntilIdle();
    struct Row {
        int id;
        // Equal changes on opposite edges mean that a control moves, unequal ones that it
        // stretches. So 50, 0, 50, 0 slides right at the same size, 0, 0, 50, 30 grows with the
        // window both ways, 0, 30, 50, 30 keeps to the bottom edge while widening, and four zeros
        // stay put.
        int dl, dt, dr, db;  // change of each edge
    } rows[] = {
        {CSpectrelDlg::kForText, 0, 0, 50, 0},
        {CSpectrelDlg::kValuesButton, 50, 0, 50, 0},
        {CSpectrelDlg::kViewLabel, 50, 0, 50, 0},
        {CSpectrelDlg::kViewList, 50, 0, 50, 0},
        {CSpectrelDlg::kContourText, 0, 0, 50, 0},
        {CSpectrelDlg::kContourButton, 50, 0, 50, 0},
        {CSpectrelDlg::kList, 0, 0, 50, 30},
        {CSpectrelDlg::kSpectrum, 0, 0, 50, 30},
        {CSpectrelDlg::kScrollBar, 0, 30, 50, 30},
        {CSpectrelDlg::kApproxLine, 0, 0, 50, 0},
        {CSpectrelDlg::kApproximation, 0, 0, 50, 30},
        {IDOK, 50, 30, 50, 30},
        {9, 50, 30, 50, 30},
        {CSpectrelDlg::kCountEdit, 0, 0, 0, 0},
        {CSpectrelDlg::kApproxLabel, 0, 0, 0, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        const CRect after = rectOf(row.id);
        EXPECT_EQ(after.left - before[row.id].left, row.dl);
        EXPECT_EQ(after.top - before[row.id].top, row.dt);
        EXPECT_EQ(after.right - before[row.id].right, row.dr);
        EXPECT_EQ(after.bottom - before[row.id].bottom, row.db);
    }
    dialog->DestroyWindow();
}

TEST_F(SpectrelDialogTest, TheSpectrumDrawsAStemPerHarmonicScaledToTheLargest) {
    auto dialog = Open();
    CPlotButton& plot = dialog->Spectrum();
    // Harmonic 1 (4/pi, the largest) stands highest, harmonic 3 (a ninth
    // of it) lower, harmonic 2 (zero) on the zero line; stems are evenly spaced.
    const CPoint h1 = plot.AmplitudePoint(1), h2 = plot.AmplitudePoint(2),
                 h3 = plot.AmplitudePoint(3);
    // Client coordinates grow downwards, so the higher stem has the smaller y.
    EXPECT_LT(h1.y, h3.y);
    EXPECT_LT(h3.y, h2.y);
    EXPECT_EQ(h2.x - h1.x, h3.x - h2.x);
    // A click on the circle of harmonic 3 selects it and the information line says so.
    plot.SendMessage(WM_LBUTTONDOWN, 0, MAKELPARAM(h3.x, h3.y));
    plot.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(h3.x, h3.y));
    WinApp::PumpUntilIdle();
    EXPECT_EQ(plot.Selected(), 3);
    // The phase ends in the two bytes C2 B0, the degree sign in UTF-8.
    EXPECT_EQ(plot.InformationText(), "Harmonic 3:   Amplitude: 0.14147   Phase: 90.0\xC2\xB0");
    // The tip over a circle tells about its harmonic; beside the circles there is none.
    plot.SendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(h1.x, h1.y));
    EXPECT_EQ(plot.GetToolTip(), "Harmonic 1:   Amplitude: 1.2732   Phase: 90.0\xC2\xB0");
    plot.SendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(1, 1));
    EXPECT_EQ(plot.GetToolTip(), "");
    // A click beside every circle keeps the selection.
    plot.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(1, 1));
    EXPECT_EQ(plot.Selected(), 3);
    // Sent to the plot, the command copies the harmonic selected in the picture. Sent to the
    // dialog, as in the table's test, it copies the rows selected in the list.
    plot.SendMessage(WM_COMMAND, kSpectrelCopySelected);
    EXPECT_EQ(ClipboardText(), "3\t0.14147\t90.0\r\n");
    // The recorded picture holds a circle per visible harmonic and the zero's text.
    CClientDC screen(&plot);
    // The picture is recorded as drawing calls, so circles and texts can be counted without
    // looking at pixels.
    const CMetaFile picture = plot.RecordPicture(&screen);
    int ellipses = 0;
    bool zeroText = false;
    for (const GdiRecord& record : picture.Records()) {
        if (record.op == GdiOp::Ellipse) ++ellipses;
        if (record.op == GdiOp::ExtTextOut && record.text == "Harmonic 0: 3.1416") zeroText = true;
    }
    EXPECT_GT(ellipses, 20);
    EXPECT_TRUE(zeroText);
    // Scrolling to the end and back.
    dialog->SendMessage(WM_HSCROLL, SB_RIGHT, 0);
    EXPECT_EQ(plot.FirstVisible(), plot.MaxPosition());
    dialog->SendMessage(WM_HSCROLL, SB_LEFT, 0);
    EXPECT_EQ(plot.FirstVisible(), 1);
    dialog->SendMessage(WM_HSCROLL, SB_LINELEFT, 0);
    // One step left of the first position changes nothing. The positions begin at 1 because record
    // 0 has no stem; it appears as the text checked above.
    EXPECT_EQ(plot.FirstVisible(), 1);
    dialog->DestroyWindow();
}

TEST_F(SpectrelDialogTest, TheContourDialogEditsTheLiveSettings) {
    auto dialog = Open();
    // Works on the open Harmonics dialog, so a choice made here changes `analysis` and that
    // dialog's texts at once, with no OK needed.
    CContourDlg contour(*dialog);
    ASSERT_TRUE(contour.CreateModeless(dialog.get()));
    WinApp::PumpUntilIdle();
    CWnd* symmetry = contour.GetDlgItem(CContourDlg::kSymmetryList);
    EXPECT_FALSE(symmetry->IsWindowEnabled());
    EXPECT_EQ(symmetry->SendMessage(CB_GETCOUNT), 0);
    // Set directly while the list is still empty. When the half period fills the list, its
    // selection has to come from this setting: symmetry 2 is entry 1, as the list counts from 0.
    analysis.Symmetry = 2;
    contour.GetDlgItem(CContourDlg::kPartList)->SendMessage(CB_SETCURSEL, 1);
    contour.SendMessage(WM_COMMAND, MAKEWPARAM(CContourDlg::kPartList, CBN_SELCHANGE));
    WinApp::PumpUntilIdle();
    // The part also counts from 1, so entry 1 of the list is part 2, the half period.
    EXPECT_EQ(analysis.Part, 2);
    EXPECT_TRUE(symmetry->IsWindowEnabled());
    EXPECT_EQ(symmetry->SendMessage(CB_GETCOUNT), 3);
    EXPECT_EQ(symmetry->SendMessage(CB_GETCURSEL), 1);
    EXPECT_EQ(dialog->GetDlgItemText(CSpectrelDlg::kContourText),
              "Half period (Symmetry to the axis Y)");
    // Half of |x - pi| mirrored: the analysis has twice the pieces.
    EXPECT_EQ(analysis.Segments.size(), 72u);
    contour.GetDlgItem(CContourDlg::kSymmetryList)->SendMessage(CB_SETCURSEL, 0);
    contour.SendMessage(WM_COMMAND, MAKEWPARAM(CContourDlg::kSymmetryList, CBN_SELCHANGE));
    EXPECT_EQ(analysis.Symmetry, 1);
    EXPECT_EQ(dialog->GetDlgItemText(CSpectrelDlg::kContourText),
              "Half period (Symmetry to the axis X)");
    // Back to the whole period: the list empties, the symmetry stays.
    contour.GetDlgItem(CContourDlg::kPartList)->SendMessage(CB_SETCURSEL, 0);
    contour.SendMessage(WM_COMMAND, MAKEWPARAM(CContourDlg::kPartList, CBN_SELCHANGE));
    EXPECT_EQ(analysis.Part, 1);
    EXPECT_EQ(analysis.Symmetry, 1);
    EXPECT_EQ(symmetry->SendMessage(CB_GETCOUNT), 0);
    // The mirrored pieces are gone again: the analysis is rebuilt from the 36 samples rather than
    // from its own 72 pieces.
    EXPECT_EQ(analysis.Segments.size(), 36u);
    contour.DestroyWindow();
    dialog->DestroyWindow();
}

// Runs `steps` in the dialog the next event opens modally: `top` is that
// dialog (the parent of the control with the focus).
void InSpectrelModal(std::function<void(CWnd* top)> steps, int patience = 1000) {
    // Has to be called before the message that opens the dialog, because that message does not
    // return until the dialog closes; the posted task runs inside the dialog's own loop. For the
    // same reason the steps must end by closing the dialog. They may capture the test's variables
    // by reference, as the test is waiting meanwhile.
    WinApp::PostTask([steps = std::move(steps), patience]() mutable {
        // The task may run before the dialog is up or has the focus. It then posts itself again
        // with one try fewer, and after the last of them gives up without running the steps.
        if (!WinApp::IsAnyModalLoopRunning() || CWnd::GetFocus() == nullptr) {
            if (patience > 0) InSpectrelModal(std::move(steps), patience - 1);
            return;
        }
        steps(CWnd::GetFocus()->GetParent());
    });
}

TEST_F(SpectrelDialogTest, CancelledDialogsPutTheirSettingsBack) {
    auto dialog = Open();
    const double harmonic1 = analysis.Harmonics[1].Amplitude;
    // The Contour dialog: a half period with the Y symmetry, then Cancel.
    int partInside = 0;
    InSpectrelModal([&](CWnd* top) {
        top->GetDlgItem(CContourDlg::kPartList)->SendMessage(CB_SETCURSEL, 1);
        top->SendMessage(WM_COMMAND, MAKEWPARAM(CContourDlg::kPartList, CBN_SELCHANGE));
        top->GetDlgItem(CContourDlg::kSymmetryList)->SendMessage(CB_SETCURSEL, 1);
        top->SendMessage(WM_COMMAND, MAKEWPARAM(CContourDlg::kSymmetryList, CBN_SELCHANGE));
        // Noted before Cancel, so the test can tell a change that was made and undone from one
        // that never happened.
        partInside = analysis.Part;
        top->SendMessage(WM_COMMAND, IDCANCEL);
    });
    // Does not return until the steps above have sent IDCANCEL, so the settings can be checked
    // right after it.
    dialog->SendMessage(WM_COMMAND, MAKEWPARAM(CSpectrelDlg::kContourButton, BN_CLICKED));
    WinApp::PumpUntilIdle();
    EXPECT_EQ(partInside, 2);
    EXPECT_EQ(analysis.Part, 1);
    EXPECT_EQ(analysis.Symmetry, 1);
    EXPECT_EQ(dialog->GetDlgItemText(CSpectrelDlg::kContourText), "Whole period");
    // Restoring the two settings alone would not bring this back: the analysis has to be run again
    // on the whole period.
    EXPECT_DOUBLE_EQ(analysis.Harmonics[1].Amplitude, harmonic1);
    // The Values dialog: another value chosen, then Cancel: the potential is read again.
    std::string labelInside;
    InSpectrelModal([&](CWnd* top) {
        // The user picks the second root node, the flux density.
        CWnd* tree = top->GetDlgItem(CValuesDlg::kTree);
        const LRESULT root = tree->SendMessage(TVM_GETNEXTITEM, TVGN_ROOT, 0);
        const LRESULT second = tree->SendMessage(TVM_GETNEXTITEM, TVGN_NEXT, root);
        tree->SendMessage(TVM_SELECTITEM, TVGN_CARET, second);
        labelInside = analysis.Selection.Label;
        top->SendMessage(WM_COMMAND, IDCANCEL);
    });
    // Counted before the dialog opens. Both the choice and the return to the potential can add
    // requests, so the check below asks only that the number has grown.
    const std::size_t requests = source.requests.size();
    dialog->SendMessage(WM_COMMAND, MAKEWPARAM(CSpectrelDlg::kValuesButton, BN_CLICKED));
    WinApp::PumpUntilIdle();
    EXPECT_EQ(labelInside, "Flux Density");
    EXPECT_EQ(analysis.Selection.Key, 5);
    EXPECT_EQ(dialog->GetDlgItemText(CSpectrelDlg::kForText), "Potential");
    EXPECT_GT(source.requests.size(), requests);
    EXPECT_TRUE(messages.empty());
    dialog->DestroyWindow();
}

TEST_F(SpectrelDialogTest, TheValuesTreeChoosesAndReadsAgain) {
    auto dialog = Open();
    CValuesDlg valuesDlg(*dialog);
    ASSERT_TRUE(valuesDlg.CreateModeless(dialog.get()));
    WinApp::PumpUntilIdle();
    CTreeCtrl& tree = valuesDlg.Tree();
    // Magnetostatics: Potential, Flux Density, Strength, Energy Density, Permeability.
    std::vector<std::string> roots;
    // Walks the top level only; components hang below their quantity and are not listed. Which
    // quantities appear depends on the problem type, here the one DialogSource gives.
    for (HTREEITEM item = tree.GetRootItem(); item != nullptr; item = tree.GetNextSiblingItem(item))
        roots.push_back(tree.GetItemText(item));
    EXPECT_EQ(roots, (std::vector<std::string>{"Potential", "Flux Density", "Strength",
                                               "Energy Density", "Permeability"}));
    ASSERT_NE(tree.GetSelectedItem(), nullptr);
    // Each item carries its quantity's key as its data, and the dialog opens on the one already
    // chosen.
    EXPECT_EQ(tree.GetItemData(tree.GetSelectedItem()), 5u);
    // Choosing the flux density's X component reads it at once.
    HTREEITEM x = tree.GetChildItem(tree.GetNextSiblingItem(tree.GetRootItem()));
    ASSERT_NE(x, nullptr);
    const std::size_t before = source.requests.size();
    tree.SelectItem(x);
    WinApp::PumpUntilIdle();
    EXPECT_EQ(analysis.Selection.Key, 1006);
    EXPECT_EQ(dialog->GetDlgItemText(CSpectrelDlg::kForText), "Flux Density X");
    // Exactly one request more: a second one would mean that the same choice was read twice. An
    // ASSERT, because the next line looks at the last request.
    ASSERT_EQ(source.requests.size(), before + 1);
    // The selection's key, 1006, is not what the source is asked for. The request uses codes of
    // its own, so a change to either numbering has to keep the translation between them right.
    EXPECT_EQ(source.requests.back(), (std::vector<int>{1002, 2}));
    valuesDlg.SendMessage(WM_COMMAND, IDOK);
    EXPECT_TRUE(messages.empty());
    valuesDlg.DestroyWindow();
    dialog->DestroyWindow();
}

TEST_F(SpectrelDialogTest, ContextMenusCopyWhatTheyOffer) {
    auto dialog = Open();
    CPlotButton& plot = dialog->Spectrum();
    const CPoint h1 = plot.AmplitudePoint(1);
    // A right click on harmonic 1's circle selects it, then the menu's
    // "Copy Selected Harmonic" copies its row.
    bool open = false;
    // Posted before the click, because the menu keeps control until an item is picked; the task
    // runs while it is open. `open` is noted inside, since the menu is closed again by the time
    // the checks run.
    WinApp::PostTask([&] {
        open = MenuInput::IsOpen();
        MenuInput::ClickItem(kSpectrelCopySelected);
    });
    plot.SendMessage(WM_RBUTTONDOWN, 0, MAKELPARAM(h1.x, h1.y));
    WinApp::PumpUntilIdle();
    EXPECT_TRUE(open);
    EXPECT_EQ(plot.Selected(), 1);
    EXPECT_EQ(ClipboardText(), "1\t1.2732\t90.0\r\n");
    // The table's menu: Copy All Harmonics.
    dialog->GetDlgItem(CSpectrelDlg::kViewList)->SendMessage(CB_SETCURSEL, 2);
    dialog->SendMessage(WM_COMMAND, MAKEWPARAM(CSpectrelDlg::kViewList, CBN_SELCHANGE));
    WinApp::PostTask([&] { MenuInput::ClickItem(kSpectrelCopyAll); });
    // The notification a right click on the list would send, built by hand: the sending window,
    // its control number and the code. The menu's answer is posted first, as above.
    NMHDR click{dialog->List().m_hWnd, static_cast<std::uintptr_t>(CSpectrelDlg::kList), NM_RCLICK};
    dialog->SendMessage(WM_NOTIFY, CSpectrelDlg::kList, reinterpret_cast<LPARAM>(&click));
    WinApp::PumpUntilIdle();
    EXPECT_EQ(ClipboardText(), analysis.TableText());
    EXPECT_TRUE(messages.empty());
    dialog->DestroyWindow();
}

TEST_F(SpectrelDialogTest, PicturesAndTablesGoToTheClipboardAndToFiles) {
    auto dialog = Open();
    test_support::TempDir folder;
    std::vector<FileDialogRequest> asked;
    std::string answer;
    // Answers each file dialog with the current `answer`, so a test step sets the path before
    // sending its command; an empty one means cancelled. The request is copied, because it is
    // looked at after the dialog has returned.
    FileDialogPresenter previous = SetFileDialogPresenter([&](FileDialogRequest& request) {
        asked.push_back(request);
        return answer;
    });
    // Reads in binary mode, so that the line breaks are compared as written.
    auto fileText = [](const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    };
    // The spectrum's picture: EMF for the program, SVG and PNG for others.
    dialog->Spectrum().SendMessage(WM_COMMAND, kSpectrelCopyPicture);
    ASSERT_TRUE(OpenClipboard(nullptr));
    EXPECT_TRUE(IsClipboardFormatAvailable(CF_ENHMETAFILE));
    EXPECT_TRUE(IsClipboardFormatAvailable(ClipboardFormatSvg()));
    EXPECT_TRUE(IsClipboardFormatAvailable(ClipboardFormatPng()));
    CloseClipboard();
    // Saved pictures and tables are named after the problem.
    answer = folder.File("spectrum.emf");
    dialog->Spectrum().SendMessage(WM_COMMAND, kSpectrelSavePicture);
    ASSERT_EQ(asked.size(), 1u);
    // The problem's title is "Magnet.pbm"; the proposed name drops the extension, and the default
    // extension supplies the new one.
    EXPECT_EQ(asked[0].fileName, "Magnet");
    EXPECT_EQ(asked[0].defaultExtension, "emf");
    EXPECT_EQ(asked[0].filter, "Enhanced Metafiles (*.emf)|*.emf||");
    // An enhanced metafile begins with a record of type 1, stored as four bytes with the lowest
    // first. The length is given because the literal contains null characters.
    EXPECT_EQ(fileText(answer).substr(0, 4), std::string("\x01\x00\x00\x00", 4))
        << "an EMF header record";
    answer = folder.File("table.txt");
    dialog->SendMessage(WM_COMMAND, kSpectrelSaveHarmonics);
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[1].defaultExtension, "txt");
    EXPECT_EQ(fileText(answer), analysis.TableText());
    // A file that cannot be written says so and leaves the dialog open.
    answer = folder.File("no such folder/table.txt");
    dialog->SendMessage(WM_COMMAND, kSpectrelSaveHarmonics);
    ASSERT_EQ(messages.size(), 1u);
    // rfind with position 0 tests whether the message starts with this text. The reason that
    // follows is left out of the comparison.
    EXPECT_EQ(messages[0].rfind("Error writing to file " + answer + "\n\n", 0), 0u) << messages[0];
    EXPECT_TRUE(dialog->IsWindowVisible());
    // Cancelled: nothing is written.
    answer.clear();
    dialog->SendMessage(WM_COMMAND, kSpectrelSaveHarmonics);
    // Still the one message from the failed write: cancelling is silent.
    EXPECT_EQ(messages.size(), 1u);
    // The presenter refers to `asked` and `answer`, so it has to be replaced before they go out of
    // scope.
    SetFileDialogPresenter(previous);
    dialog->DestroyWindow();
}

TEST_F(SpectrelDialogTest, ValuesThatDoNotVaryDrawFlatWithoutAScale) {
    source.constant = true;
    // SetUp has already read |x - pi|, so the constant values have to be read before the dialog
    // opens.
    ASSERT_TRUE(values.ReadValues(5));
    settings.values = {{"ControlValues/View", 1}};
    auto dialog = Open();
    // Exactly zero and not merely small: stems are scaled to the largest, so a rounding remainder
    // would otherwise be drawn at full height.
    EXPECT_EQ(analysis.Harmonics[1].ShownAmplitude, 0.0);
    CPlotButton& plot = dialog->Spectrum();
    CRect client;
    plot.GetClientRect(&client);
    // Every stem top on the zero line, inside the control.
    const int base = plot.AmplitudePoint(1).y;
    EXPECT_TRUE(base > client.top && base < client.bottom);
    for (int k = 2; k < 101; ++k) EXPECT_EQ(plot.AmplitudePoint(k).y, base) << k;
    // The approximation: every point on the middle line, only the mean's label.
    dialog->GetDlgItem(CSpectrelDlg::kViewList)->SendMessage(CB_SETCURSEL, 3);
    dialog->SendMessage(WM_COMMAND, MAKEWPARAM(CSpectrelDlg::kViewList, CBN_SELCHANGE));
    CXYPlotButton& approx = dialog->Approximation();
    // With no range there is nothing to scale by, and 7 and 1000 have to land on the same line.
    EXPECT_EQ(approx.HalfRange(), 0);
    EXPECT_DOUBLE_EQ(approx.Mean(), 7);
    EXPECT_EQ(approx.Map(0, 7).y, approx.Map(6, 1000).y);
    CClientDC screen(&approx);
    int labels = 0;
    // Counts the texts that read exactly "7". More than one would mean that the upper or lower
    // limit was labelled too, though both equal the mean here.
    for (const GdiRecord& record : approx.RecordPicture(&screen).Records())
        if (record.op == GdiOp::ExtTextOut && record.text == "7") ++labels;
    EXPECT_EQ(labels, 1);
    dialog->DestroyWindow();
}

// The tree's pictures are the add-in's own bitmap 205: 33 pictures of 16 x
// 16 pixels, every picture a node or folder names drawn, the mask colour
// left out; each node shows its catalogue image.
TEST_F(SpectrelDialogTest, TheValuesTreeShowsTheAddinsOwnPictures) {
    const Resources::PictureStrip& strip = SpectrelValuesPictures();
    EXPECT_EQ(strip.id, 205u);
    auto dialog = Open();
    CValuesDlg valuesDlg(*dialog);
    ASSERT_TRUE(valuesDlg.CreateModeless(dialog.get()));
    WinApp::PumpUntilIdle();
    const CImageList& images = valuesDlg.Images();
    ASSERT_EQ(images.GetImageCount(), 33);
    EXPECT_EQ(images.GetIconSize(), CSize(16, 16));
    // The addresses are compared: the tree uses the dialog's own list, which must therefore live
    // as long as the tree does.
    EXPECT_EQ(valuesDlg.Tree().GetImageList(TVSIL_NORMAL), &images);

    // Every image a quantity's node or a folder names has pixels; every
    // corner is the transparent colour.
    std::vector<int> named = {2, 17};  // the two folders
    for (int id :
         {5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 47, 48, 49, 50, 51, 52, 53}) {
        const CLQuantity* q = QuantityCatalogue().Get(id);
        ASSERT_NE(q, nullptr) << id;
        // Runs up to and including the component count, because 0 is the quantity itself and its
        // components start at 1.
        for (int c = 0; c <= q->GetComponentCount(); ++c) named.push_back(q->GetImage(c));
    }
    for (int image : named) {
        SCOPED_TRACE("image " + std::to_string(image));
        // The range is asserted before the picture is looked into. Adding a quantity with a higher
        // image number needs a wider strip.
        ASSERT_GE(image, 0);
        ASSERT_LT(image, 33);
        int drawn = 0;
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x) drawn += images.IsMasked(image, x, y) ? 0 : 1;
        // More than 12 of the 256 pixels must be drawn, so a blank picture or a few stray pixels
        // do not pass.
        EXPECT_GT(drawn, 12);
        EXPECT_TRUE(images.IsMasked(image, 0, 0));
        EXPECT_TRUE(images.IsMasked(image, 15, 15));
    }

    // Magnetostatics: the potential is a value (4), the flux density a
    // vector (6) whose X component is 8.
    CTreeCtrl& tree = valuesDlg.Tree();
    HTREEITEM potential = tree.GetRootItem();
    HTREEITEM flux = tree.GetNextSiblingItem(potential);
    ASSERT_NE(flux, nullptr);
    struct Row {
        const char* name;
        HTREEITEM item;
        int image;
    } rows[] = {
        {"the potential", potential, 4},
        {"the flux density", flux, 6},
        {"its X component", tree.GetChildItem(flux), 8},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        int image = -1, selected = -1;
        ASSERT_TRUE(tree.GetItemImage(row.item, image, selected));
        EXPECT_EQ(image, row.image);
        // The same picture is used for a selected item, so a node does not change its picture when
        // it is chosen.
        EXPECT_EQ(selected, row.image);
    }
    valuesDlg.DestroyWindow();
    dialog->DestroyWindow();
}

// The help: the Harmonics dialog's Help button and help key open the
// add-in's index, the Contour dialog's its context 5001, the Values
// dialog's help key its context 5002, in the program's help viewer.
TEST_F(SpectrelDialogTest, HelpOpensTheAddinsPagesInTheProgramsViewer) {
    // Checked first, because without a book the steps below would open nothing and the failure
    // would not tell why.
    ASSERT_FALSE(SpectrelHelpFile().empty()) << "the add-in's help book was not found";
    std::vector<std::string> shown;
    // Takes the place of the viewer and keeps just the page's file name, since the folder in front
    // of it depends on where the book was found. Returning true reports the page as shown.
    const HtmlHelpViewer previous = SetHtmlHelpViewer([&](const std::string& file) {
        shown.push_back(std::filesystem::path(file).filename().string());
        return true;
    });
    auto dialog = Open();
    EXPECT_EQ(dialog->HelpFile(), SpectrelHelpFile());
    dialog->SendMessage(WM_COMMAND, MAKEWPARAM(9, BN_CLICKED));
    InputSim::PressKey(dialog->GetDlgItem(CSpectrelDlg::kList), VK_F1);
    WinApp::PumpUntilIdle();
    {
        CContourDlg contour(*dialog);
        ASSERT_TRUE(contour.CreateModeless(dialog.get()));
        contour.ShowWindow(SW_SHOW);
        contour.SendMessage(WM_COMMAND, MAKEWPARAM(9, BN_CLICKED));
        contour.DestroyWindow();
    }
    {
        CValuesDlg valuesDlg(*dialog);
        ASSERT_TRUE(valuesDlg.CreateModeless(dialog.get()));
        valuesDlg.ShowWindow(SW_SHOW);
        // The tree is given the focus before F1 is pressed on it, and the pumping in between lets
        // the change take effect.
        valuesDlg.Tree().SetFocus();
        WinApp::PumpUntilIdle();
        InputSim::PressKey(&valuesDlg.Tree(), VK_F1);
        WinApp::PumpUntilIdle();
        valuesDlg.DestroyWindow();
    }
    // The order tells who asked: the Harmonics dialog's button and its key, then the Contour
    // dialog's button, then the key in the Values dialog. A key handled twice, by a dialog and by
    // its parent, would add a page here.
    EXPECT_EQ(shown,
              (std::vector<std::string>{"index.htm", "index.htm", "contour.htm", "values.htm"}));
    EXPECT_TRUE(messages.empty()) << messages.front();
    // The viewer refers to `shown` and must not stay in place after this test.
    SetHtmlHelpViewer(previous);
    dialog->DestroyWindow();
}

}  // namespace
