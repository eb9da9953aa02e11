// Where TGD's dialogs appear: against the screen's top right corner, each
// opened through the view's own buttons; and the rule that keeps a window
// that would leave the screen half on it.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "labeltool/app/analysis_doc.h"
#include "labeltool/app/step_dlg.h"
#include "labeltool/app/tgd_command_line.h"
#include "labeltool/app/tgd_frames.h"
#include "labeltool/app/tgd_kind_views.h"
#include "labeltool/app/tgd_place_window.h"
#include "labeltool/app/tgd_resources.h"
#include "labeltool/app/tgd_windows_app.h"
#include "labeltool/app/tolerance_dlg.h"
#include "labeltool/app/value_dlg.h"
#include "labeltool/engine/cv_connection.h"
#include "platform/message_box.h"
#include "platform/registry/profile.h"
#include "platform/win/file_dialog.h"
#include "platform/win/input_sim.h"
#include "platform/win/win_app.h"

std::string TgdTestRoot();

namespace {

CRect TgdPlaceScreen() {
    const std::vector<CRect> screens = GetScreenRects();
    return screens.empty() ? CRect() : screens.front();
}

TEST(TgdPlaceWindow, RightEdgeAndTopFromTheScreensCornerAndWholeKeptOnIt) {
    ASSERT_TRUE(WinApp::EnsureStarted());
    const CRect screen = TgdPlaceScreen();
    ASSERT_GT(screen.Width(), 100);
    const int w = 300, h = 200;
    const struct {
        const char* name;
        int fromRight, fromTop;
        int left, top;  // from the screen's top left
    } rows[] = {
        {"the dialogs' corner", 4, 24, screen.Width() - 4 - w, 24},
        {"left edge at the screen's left", screen.Width() - w, 0, 0, 0},
        {"left edge just past the screen's left", screen.Width() - w + 1, 0, 0, 0},
        {"left edge far past the screen's left", screen.Width() - 4, 0, 0, 0},
        {"right edge at the screen's right", 0, 0, screen.Width() - w, 0},
        {"right edge just past the screen's right", -1, 0, screen.Width() - w, 0},
        {"left edge past the screen's right", -w + 4, 0, screen.Width() - w, 0},
        {"negative top", 4, -1, screen.Width() - 4 - w, 0},
        {"bottom at the screen's bottom", 4, screen.Height() - h, screen.Width() - 4 - w,
         screen.Height() - h},
        {"bottom just past the screen's bottom", 4, screen.Height() - h + 1, screen.Width() - 4 - w,
         screen.Height() - h},
        {"top past the bottom", 4, screen.Height() - 4, screen.Width() - 4 - w,
         screen.Height() - h},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        CWnd window;
        ASSERT_TRUE(
            window.CreateEx(0, "Static", "", WS_POPUP, CRect(40, 50, 40 + w, 50 + h), nullptr, 0));
        TgdPlaceWindow(window, row.fromRight, row.fromTop);
        CRect placed;
        window.GetWindowRect(&placed);
        EXPECT_EQ(placed.left, screen.left + row.left);
        EXPECT_EQ(placed.top, screen.top + row.top);
        EXPECT_EQ(placed.Width(), w);
        EXPECT_EQ(placed.Height(), h);
        window.DestroyWindow();
    }
}

class TgdDialogPlaceTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(WinApp::EnsureStarted());
        InstallTgdResources();
        // The base problem does not exist: the dialogs say so (answered
        // here) and open with empty label trees.
        m_presenter = std::make_unique<ScopedMessageBoxPresenter>(
            [](const std::string&, unsigned style) { return DefaultMessageBoxAnswer(style); });
        TgdProfile().DeleteProfileSection("History");
    }
    void TearDown() override {
        if (m_app) {
            if (CTgdMainFrame* frame = m_app->GetMainFrame();
                frame != nullptr && CWnd::IsWindow(frame->m_hWnd)) {
                m_app->GetDocument()->SetModifiedFlag(false);
                frame->SendMessage(WM_CLOSE);
                WinApp::PumpUntilIdle();
                EXPECT_EQ(WinApp::Run(), 0);
            }
            m_app->ExitInstance();
            m_app.reset();
        }
        DisconnectCvApplication();
        m_presenter.reset();
    }

    CTGDView& Start(const char* kindSwitch) {
        const char* args[] = {"TGD", kindSwitch};
        CTGDCommandLineInfo info;
        ParseCommandLine(2, args, info);
        m_app = std::make_unique<CTGDApp>();
        EXPECT_TRUE(m_app->InitInstance(info));
        WinApp::PumpUntilIdle();
        m_app->GetDocument()->m_strBaseProblem = TgdTestRoot() + "/nowhere/base.pbm";
        return *m_app->GetView();
    }

    // Clicks a form button and answers where the modal dialog of type
    // `Dialog` it opened stands (screen coordinates), then cancels it.
    template <class Dialog>
    CRect PlaceOfDialogFrom(int buttonId) {
        CRect place;
        bool opened = false;
        WinApp::PostTask([&] {
            for (CWnd* wnd : WinApp::RunningModalWindows()) {
                auto* dialog = dynamic_cast<Dialog*>(wnd);
                if (dialog == nullptr) continue;
                opened = true;
                WinApp::PumpUntilIdle();
                dialog->GetWindowRect(&place);
                dialog->SendMessage(WM_COMMAND, IDCANCEL);
            }
        });
        CWnd* button = m_app->GetView()->GetForm().GetDlgItem(buttonId);
        CRect rect;
        button->GetClientRect(&rect);
        InputSim::Click(button, rect.CenterPoint());
        WinApp::PumpUntilIdle();
        EXPECT_TRUE(opened);
        return place;
    }

    std::unique_ptr<CTGDApp> m_app;
    std::unique_ptr<ScopedMessageBoxPresenter> m_presenter;
};

void ExpectTgdCorner(const CRect& place, int fromRight, int fromTop) {
    const CRect screen = TgdPlaceScreen();
    EXPECT_EQ(place.right, screen.right - fromRight);
    EXPECT_EQ(place.top, screen.top + fromTop);
}

// A main window restored from a placement saved on another screen (or
// edited by hand) opens with its whole frame, title bar included, on this
// screen's free area.
TEST_F(TgdDialogPlaceTest, MainWindowFromASavedPlacementOpensWhollyOnTheScreen) {
    ASSERT_TRUE(WinApp::EnsureStarted());
    const CRect screen = TgdPlaceScreen();
    const struct {
        const char* name;
        int fromRight, top, width, height;
        bool cornered;  // larger than the screen: its top left on the screen's
    } rows[] = {
        {"left of the screen", screen.Width() + 3000, 40, 500, 400, false},
        {"right of the screen", -3000, 40, 500, 400, false},
        {"above the screen", 20, -900, 500, 400, false},
        {"below the screen", 20, screen.Height() + 50, 500, 400, false},
        {"title bar at the screen's top", 20, 0, 500, 400, false},
        // What a new user gets (no placement saved): the program's own
        // size, 2 from the screen's right edge, 2 below its top.
        {"nothing saved", 0, 0, -1, -1, false},
        {"larger than the screen", 0, 0, screen.Width() + 300, screen.Height() + 200, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const Profile& profile = TgdProfile();
        if (row.width < 0) {
            profile.DeleteProfileSection("Settings");
        } else {
            profile.WriteProfileInt("Settings", "MainWindowX", row.fromRight);
            profile.WriteProfileInt("Settings", "MainWindowY", row.top);
            profile.WriteProfileInt("Settings", "MainWindowCX", row.width);
            profile.WriteProfileInt("Settings", "MainWindowCY", row.height);
        }
        Start("/TS");
        CTgdMainFrame* frame = m_app->GetMainFrame();
        ASSERT_NE(frame, nullptr);
        ASSERT_TRUE(frame->IsWindowVisible());
        CRect outer;
        frame->GetWindowFrameRect(&outer);
        CRect client;
        frame->GetWindowRect(&client);
        // The whole frame, not only the client area, lies on the screen.
        EXPECT_GE(outer.top, screen.top);
        EXPECT_GE(outer.left, screen.left);
        EXPECT_LE(outer.top, client.top);
        // A frame wider (higher) than the screen keeps its left (top) edge
        // on it; the program's own size is wider than a screen of 800.
        if (row.cornered) {
            EXPECT_EQ(outer.left, screen.left);
            EXPECT_EQ(outer.top, screen.top);
        }
        if (outer.Width() > screen.Width())
            EXPECT_EQ(outer.left, screen.left);
        else
            EXPECT_LE(outer.right, screen.right);
        if (outer.Height() > screen.Height())
            EXPECT_EQ(outer.top, screen.top);
        else
            EXPECT_LE(outer.bottom, screen.bottom);
        m_app->GetDocument()->SetModifiedFlag(false);
        frame->SendMessage(WM_CLOSE);
        WinApp::PumpUntilIdle();
        EXPECT_EQ(WinApp::Run(), 0);
        m_app->ExitInstance();
        m_app.reset();
    }
    TgdProfile().DeleteProfileSection("Settings");
}

// The Base Problem dialog opens centred over TGD's window, kept on the
// screen's free area, wherever that window stands; not on the screen's
// middle. The dialog is the toolkit's own, built and placed as it is shown
// to the user, for the request TGD's button makes.
TEST_F(TgdDialogPlaceTest, BaseProblemDialogOpensOverTgd) {
    ASSERT_TRUE(WinApp::EnsureStarted());
    const CRect screen = TgdPlaceScreen();
    const int width = 360, height = 260;
    const struct {
        const char* name;
        int fromRight, top;
    } rows[] = {
        {"TGD at the screen's top left", screen.Width() - width, 0},
        {"TGD at the screen's bottom right", 0, screen.Height() - height},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const Profile& profile = TgdProfile();
        profile.WriteProfileInt("Settings", "MainWindowX", row.fromRight);
        profile.WriteProfileInt("Settings", "MainWindowY", row.top);
        profile.WriteProfileInt("Settings", "MainWindowCX", width);
        profile.WriteProfileInt("Settings", "MainWindowCY", height);
        Start("/TS");
        CTgdMainFrame* frame = m_app->GetMainFrame();
        ASSERT_NE(frame, nullptr);
        CRect tgd;
        frame->GetWindowFrameRect(&tgd);
        FileDialogLook look;
        int asked = 0;
        std::string title;
        const FileDialogPresenter before =
            SetFileDialogPresenter([&](FileDialogRequest& request) -> std::string {
                ++asked;
                title = request.title;
                EXPECT_TRUE(LookAtFileDialog(request, look));
                return {};
            });
        CWnd* button = m_app->GetView()->GetForm().GetDlgItem(CTGDView::kIdBaseButton);
        ASSERT_NE(button, nullptr);
        ASSERT_TRUE(button->IsWindowVisible());
        CRect rect;
        button->GetClientRect(&rect);
        InputSim::Click(button, rect.CenterPoint());
        WinApp::PumpUntilIdle();
        SetFileDialogPresenter(before);
        ASSERT_EQ(asked, 1);
        EXPECT_EQ(title, "Set Base Problem");
        // Centred over TGD's frame, then moved as little as keeps it on the
        // screen (the toolkit counts the dialog's own frame margins of 2 in
        // that last step, hence a tolerance of 2).
        const int w = look.frame.Width(), h = look.frame.Height();
        ASSERT_GT(w, 0);
        const int left =
            std::max(screen.left, std::min(tgd.CenterPoint().x - w / 2, screen.right - w));
        const int top =
            std::max(screen.top, std::min(tgd.CenterPoint().y - h / 2, screen.bottom - h));
        EXPECT_NEAR(look.frame.left, left, 2);
        EXPECT_NEAR(look.frame.top, top, 2);
        m_app->GetDocument()->SetModifiedFlag(false);
        frame->SendMessage(WM_CLOSE);
        WinApp::PumpUntilIdle();
        EXPECT_EQ(WinApp::Run(), 0);
        m_app->ExitInstance();
        m_app.reset();
    }
    TgdProfile().DeleteProfileSection("Settings");
}

TEST_F(TgdDialogPlaceTest, ValueDialogOpensFourAndSixteenFromTheCorner) {
    Start("/TS");
    ExpectTgdCorner(PlaceOfDialogFrom<CValueDlg>(CTGDView::kIdAddValues), 4, 16);
}

TEST_F(TgdDialogPlaceTest, ToleranceAndVariationDialogsOpenFourAndTwentyFourFromTheCorner) {
    Start("/TT");
    ExpectTgdCorner(PlaceOfDialogFrom<CToleranceDlg>(CTGDView::kIdKindButton), 4, 24);
    m_app->GetDocument()->SetModifiedFlag(false);
    m_app->GetMainFrame()->SendMessage(WM_CLOSE);
    WinApp::PumpUntilIdle();
    EXPECT_EQ(WinApp::Run(), 0);
    m_app->ExitInstance();
    m_app.reset();
    Start("/TO");
    ExpectTgdCorner(PlaceOfDialogFrom<CVariationDlg>(CTGDView::kIdKindButton), 4, 24);
}

TEST_F(TgdDialogPlaceTest, StepDialogOpensFourAndTwentyFourFromTheCorner) {
    // Without a main program the view's Insert Steps ends the dialog as it
    // opens (the base problem cannot be opened); the dialog on no problem,
    // as the serial view makes it, shows where it stands.
    auto& view = dynamic_cast<CSAView&>(Start("/TS"));
    CStepDlg dialog(&view, nullptr, CStepDlg::kInsertMode);
    CRect place;
    WinApp::PostTask([&] {
        WinApp::PumpUntilIdle();
        dialog.GetWindowRect(&place);
        dialog.EndDialog(IDCANCEL);
    });
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    ExpectTgdCorner(place, 4, 24);
}

}  // namespace
