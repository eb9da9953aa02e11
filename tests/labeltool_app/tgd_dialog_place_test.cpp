// Where TGD's dialogs appear: against the screen's top right corner, each
// opened through the view's own buttons; and the rule that keeps a window
// that would leave the screen half on it.
#include <gtest/gtest.h>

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
#include "platform/win/input_sim.h"
#include "platform/win/win_app.h"

std::string TgdTestRoot();

namespace {

CRect TgdPlaceScreen() {
    const std::vector<CRect> screens = GetScreenRects();
    return screens.empty() ? CRect() : screens.front();
}

TEST(TgdPlaceWindow, RightEdgeAndTopFromTheScreensCornerAndHalfKeptOnIt) {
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
        {"left edge just on the screen", screen.Width() - 5, 0, 5 - w, 0},
        {"left edge past the screen's left", screen.Width() - 4, 0, -w / 2, 0},
        {"left edge just inside the right", -w + 5, 0, screen.Width() - 5, 0},
        {"left edge past the screen's right", -w + 4, 0, screen.Width() - w / 2, 0},
        {"negative top", 4, -1, screen.Width() - 4 - w, 0},
        {"top just inside the bottom", 4, screen.Height() - 5, screen.Width() - 4 - w,
         screen.Height() - 5},
        {"top past the bottom", 4, screen.Height() - 4, screen.Width() - 4 - w,
         screen.Height() - h / 2},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        CWnd window;
        ASSERT_TRUE(window.CreateEx(0, "Static", "", WS_POPUP, CRect(40, 50, 40 + w, 50 + h),
                                    nullptr, 0));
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
