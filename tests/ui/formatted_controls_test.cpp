// Captions with markup in a dialog: which controls are taken over, how they
// are fitted to their captions, what WM_GETTEXT answers, and that the
// formatted caption is what the user sees.

#include "ui/formatted_controls.h"

#include <gtest/gtest.h>

#include <iterator>
#include <string>

#include "platform/resources.h"
#include "platform/resources/dialog_template.h"
#include "platform/win/frame_window.h"
#include "platform/win/input_sim.h"
#include "platform/win/surface.h"
#include "platform/win/win_app.h"
#include "ui/cv_dialog.h"

namespace {

const std::string kLongCaption = std::string(130, 'a') + "{+2}";

const Resources::DialogControl kControls[] = {
    {"Static", "{gr}", 10, 10, 10, 20, 8, 0, 0},
    {"Static", "plain text", 11, 10, 22, 60, 8, 0, 0},
    {"Button", "E{-x} field", 12, 10, 34, 40, 10, WS_TABSTOP | BS_AUTOCHECKBOX, 0},
    {"Button", "B{-r}", 13, 10, 48, 40, 10, WS_TABSTOP | BS_AUTORADIOBUTTON | WS_GROUP, 0},
    {"Button", "H{-3}", 14, 10, 62, 40, 10, WS_TABSTOP | BS_3STATE, 0},
    {"Button", "m{+2}", 15, 100, 10, 10, 8, WS_TABSTOP | BS_DEFPUSHBUTTON | WS_DISABLED | WS_GROUP,
     0},
    {"Button", "Flux {gF}", 16, 100, 30, 80, 40, BS_GROUPBOX, 0},
    {"Edit", "a{b", 17, 100, 80, 50, 12, WS_TABSTOP, 0},
    {"Static", kLongCaption.c_str(), 18, 10, 80, 80, 8, 0, 0},
    {"Button", "OK", IDOK, 150, 100, 40, 14, WS_TABSTOP | BS_PUSHBUTTON, 0},
    {"Button", "&Help", 1256, 150, 80, 40, 14, WS_TABSTOP | BS_PUSHBUTTON, 0},
};
const Resources::DialogTemplate kFormattedTemplate{9100,      "Formatted",         200, 120, 0,
                                                   kControls, std::size(kControls)};

class FormattedTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(WinApp::EnsureStarted());
        ASSERT_TRUE(dialog.CreateIndirect(kFormattedTemplate, nullptr));
        dialog.ShowWindow(SW_SHOW);
        WinApp::PumpUntilIdle();
    }
    void TearDown() override {
        dialog.DestroyWindow();
        WinApp::PumpUntilIdle();
    }
    CRect RectOf(int id) const {
        CRect r;
        dialog.GetDlgItem(id)->GetWindowRect(&r);
        dialog.ScreenToClient(&r);
        return r;
    }
    // The rectangle the template gives a control, in pixels.
    static CRect TemplateRect(int index) {
        const CSize u = GetDialogBaseUnits();
        const auto& c = kControls[index];
        return CRect(c.x * u.cx / 4, c.y * u.cy / 8, (c.x + c.cx) * u.cx / 4,
                     (c.y + c.cy) * u.cy / 8);
    }

    CCVDialog dialog{kFormattedTemplate.id};
};

TEST_F(FormattedTest, CaptionsWithMarkupAreTakenOverByTheirKind) {
    struct Row {
        int id;
        const char* kind;  // the class taking it over, or "" for none
    };
    const Row rows[] = {
        {10, "static"}, {11, ""},       {12, "check"}, {13, "radio"}, {14, "check"},
        {15, "button"}, {16, "static"}, {17, ""},      {18, ""},      {IDOK, ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        CWnd* object = CWnd::FromHandlePermanent(dialog.GetDlgItemHandle(row.id));
        const std::string kind = dynamic_cast<CStaticFmt*>(object)        ? "static"
                                 : dynamic_cast<CRadioButtonFmt*>(object) ? "radio"
                                 : dynamic_cast<CCheckBoxFmt*>(object)    ? "check"
                                 : dynamic_cast<CPushButtonFmt*>(object)  ? "button"
                                                                          : "";
        EXPECT_EQ(kind, row.kind);
    }
}

TEST_F(FormattedTest, ControlsFitTheirCaptions) {
    // The static moved up by the rendering's top offset.
    EXPECT_EQ(RectOf(10).top, TemplateRect(0).top - 3);
    EXPECT_EQ(RectOf(10).left, TemplateRect(0).left);
    // The push button grew around its caption from its top-left corner, and
    // kept its disabled and group bits but lost the default one.
    CWnd* button = dialog.GetDlgItem(15);
    const CRect b = RectOf(15);
    EXPECT_EQ(b.TopLeft(), TemplateRect(5).TopLeft());
    CBitmapControl render;
    const CRect caption = render.Render("m{+2}");
    EXPECT_GE(b.Width(), caption.Width() + 14);
    EXPECT_GE(b.Height(), caption.Height() + 5);
    const DWORD style = button->GetStyle();
    EXPECT_EQ(style & BS_TYPEMASK, BS_OWNERDRAW);
    EXPECT_TRUE(style & WS_DISABLED);
    EXPECT_TRUE(style & WS_GROUP);
    EXPECT_TRUE(style & WS_TABSTOP);
    // The group box keeps its frame's size.
    EXPECT_EQ(RectOf(16).Size(), TemplateRect(6).Size());

    // A check box whose caption grows gets wider, nothing else.
    CWnd* check = dialog.GetDlgItem(12);
    const CRect before = RectOf(12);
    check->SetWindowText("E{-x} field, a much longer caption");
    const CRect after = RectOf(12);
    EXPECT_GT(after.Width(), before.Width());
    EXPECT_EQ(after.Height(), before.Height());
    EXPECT_EQ(after.TopLeft(), before.TopLeft());
}

TEST_F(FormattedTest, TheHelpButtonShowsTheHelpIconAndItsTip) {
    CWnd* help = dialog.GetDlgItem(1256);
    ASSERT_NE(help, nullptr);
    EXPECT_NE(LoadIcon(kHelpIconResource), nullptr);
    EXPECT_EQ(reinterpret_cast<HICON>(help->SendMessage(BM_GETIMAGE, IMAGE_ICON)),
              LoadIcon(kHelpIconResource));
    EXPECT_EQ(help->GetToolTip(), LoadResString(kIdsHelpButtonTip));
    EXPECT_EQ(dialog.GetDlgItem(IDOK)->GetToolTip(), "");
}

TEST_F(FormattedTest, GetTextAnswersTheMarkupCutToTheBuffer) {
    CWnd* check = dialog.GetDlgItem(12);
    EXPECT_EQ(check->GetWindowText(), "E{-x} field");
    char small[5] = {'x', 'x', 'x', 'x', 'x'};
    EXPECT_EQ(check->SendMessage(WM_GETTEXT, sizeof small, reinterpret_cast<LPARAM>(small)), 4);
    EXPECT_STREQ(small, "E{-x");
}

TEST_F(FormattedTest, TheUserSeesTheFormattedCaption) {
    // The Greek rho is drawn (dark pixels), not the markup's letters: the
    // static is only as wide as one letter of the caption.
    CSurface picture;
    ASSERT_TRUE(dialog.GetDlgItem(10)->RenderToSurface(picture));
    int dark = 0;
    for (int y = 0; y < picture.Height(); ++y)
        for (int x = 0; x < picture.Width(); ++x)
            if (GetRValue(picture.GetPixel(x, y)) < 100) ++dark;
    EXPECT_GT(dark, 5);
    EXPECT_LT(picture.Width(), 20);
    // Clicking the formatted check box still checks it, and the dialog is
    // told of its focus.
    CWnd* check = dialog.GetDlgItem(12);
    InputSim::Click(check, CPoint(3, 3));
    EXPECT_EQ(check->SendMessage(BM_GETCHECK), BST_CHECKED);
    EXPECT_EQ(CWnd::GetFocus(), check);
}

}  // namespace

namespace {

TEST(StatusBarFmt, AFormattedPaneShowsItsTextOnTheMenuColour) {
    ASSERT_TRUE(WinApp::EnsureStarted());
    struct Frame : CFrameWindow {
        void PostNcDestroy() override {}
    } frame;
    ASSERT_TRUE(frame.CreateEx(0, kCustomWindowClass, "Frame", WS_OVERLAPPED, CRect(0, 0, 400, 200),
                               nullptr, 0));
    CStatusBarFmt bar;
    ASSERT_TRUE(bar.Create(&frame));
    const UINT ids[] = {ID_SEPARATOR, ID_SEPARATOR};
    ASSERT_TRUE(bar.SetIndicators(ids, 2));
    bar.SetPaneInfo(1, ID_SEPARATOR, SBPS_NORMAL, 80);
    frame.RecalcLayout();
    frame.ShowWindow(SW_SHOW);

    struct Row {
        const char* text;
        bool formatted;
    };
    const Row rows[] = {{"B{-x} = 1.2 T", true}, {"Ready", false}, {"", false}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        bar.SetPaneText(0, row.text);
        EXPECT_EQ(bar.IsFormatted(), row.formatted);
        EXPECT_EQ(bar.GetPaneText(0), row.text);
        CSurface picture;
        ASSERT_TRUE(bar.RenderToSurface(picture));
        CRect pane;
        bar.GetItemRect(0, &pane);
        // Inside the pane: the menu colour where a formatted text lies, and
        // dark text pixels for every text.
        int menu = 0, dark = 0;
        for (int y = pane.top + 1; y < pane.bottom - 1; ++y) {
            for (int x = pane.left + 2; x < pane.right; ++x) {
                const COLORREF c = picture.GetPixel(x, y);
                if (c == GetSysColor(COLOR_MENU)) ++menu;
                if (GetRValue(c) < 90 && GetGValue(c) < 90 && GetBValue(c) < 90) ++dark;
            }
        }
        EXPECT_EQ(menu > 0, row.formatted || GetSysColor(COLOR_MENU) == GetSysColor(COLOR_BTNFACE));
        EXPECT_EQ(dark > 0, std::string(row.text).size() > 0);
    }
    frame.DestroyWindow();
    WinApp::PumpUntilIdle();
}

}  // namespace
