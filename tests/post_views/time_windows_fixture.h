#pragma once
// What the time window tests share: the slab heated on one face solved
// once, a main frame with the results templates registered and the time
// windows' frame factories installed as start-up installs them, a field
// window on the result, the analytic temperature of the slab and a
// scripted message box.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numbers>
#include <string>
#include <vector>

#include "base/numeric.h"
#include "platform/doc_manager.h"
#include "platform/message_box.h"
#include "platform/win/input_sim.h"
#include "platform/win/mdi.h"
#include "platform/win/win_app.h"
#include "post/show_doc.h"
#include "post/views/field_frame.h"
#include "post/views/field_view.h"
#include "post/views/time_windows.h"
#include "tests/post/post_fixture.h"
#include "tests/post_views/field_frame_fixture.h"
#include "tests/win/modal_script.h"

namespace time_windows_test {

// The slab (examples/transient_slab): L = 100 mm, k = 50 W/(m K),
// rho c = 7800 x 500 J/(m^3 K), at 0 when its face x = 0 is raised to
// T1 = 100 at t = 0, every other side insulated. Separation of variables
// with lambda_n = (2n + 1) pi / (2L) and alpha = k / (rho c) gives
//   T(x, t) = T1 (1 - sum_n 4 / ((2n + 1) pi) sin(lambda_n x) exp(-lambda_n^2 alpha t)).
// At x = 50 mm and t = 300 s: lambda_0^2 alpha t = 0.949, the first term is
// 4/pi sin(pi/4) exp(-0.949) = 0.3485 and the second 5.9e-5, so
// T = 100 (1 - 0.3486) = 65.14.
inline constexpr double kL = 0.1, kAlpha = 50.0 / (7800.0 * 500.0), kT1 = 100.0;

inline double SlabTemperature(double x, double t) {
    double sum = 0.0;
    for (int n = 0; n < 100; ++n) {
        const double lambda = (2 * n + 1) * std::numbers::pi / (2 * kL);
        sum += 4.0 / ((2 * n + 1) * std::numbers::pi) * std::sin(lambda * x) *
               std::exp(-lambda * lambda * kAlpha * t);
    }
    return kT1 * (1.0 - sum);
}

inline const std::vector<double> kTimes = {60, 120, 180, 240, 300};

class TimeWindowsTest : public ::testing::Test {
  protected:
    static post_test::SolvedExample& Slab() {
        static post_test::SolvedExample slab("transient_slab", 2.5e-3);
        return slab;
    }

    void SetUp() override {
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        ASSERT_TRUE(WinApp::EnsureStarted());
        ASSERT_TRUE(Slab().Ok()) << Slab().Error();
        doc = &Slab().Doc();
        ASSERT_TRUE(main.LoadFrame(0, WS_OVERLAPPED, nullptr));
        main.MoveWindow(0, 0, 1200, 800);
        main.ShowWindow(SW_SHOW);
        ShowSpace::RegisterShowTemplates(manager);
        ASSERT_TRUE(ShowSpace::InstallFieldWindowTemplate(&main));
        ASSERT_TRUE(ShowSpace::InstallTimeWindowTemplates(&main));
        field = ShowSpace::CreateFieldWindow(doc, &main);
        ASSERT_NE(field, nullptr);
        field->InitialUpdateFrame(doc, true);
        field->MoveWindow(0, 0, 700, 500);
        WinApp::PumpUntilIdle();
        view = field->GetCurrentView();
        ASSERT_NE(view, nullptr);
        view->ZoomToFit();
        previousPresenter = SetMessageBoxPresenter([this](const std::string& text, unsigned) {
            messages.push_back(text);
            return IDOK;
        });
        WinApp::PumpUntilIdle();
    }

    void TearDown() override {
        SetMessageBoxPresenter(previousPresenter);
        // Every window of the result goes; the result itself stays for the
        // next test.
        // (Panes are destroyed with their frames: only the live document
        // windows are closed, each once.)
        std::vector<HWND> frames;
        for (CView* v : doc->GetViews())
            if (auto* w = dynamic_cast<CViewWindow*>(v))
                for (CWnd* p = w->GetParent(); p != nullptr; p = p->GetParent())
                    if (dynamic_cast<CMDIChildWindow*>(p) != nullptr) {
                        if (std::find(frames.begin(), frames.end(), p->m_hWnd) == frames.end())
                            frames.push_back(p->m_hWnd);
                        break;
                    }
        for (HWND h : frames)
            if (CWnd* f = CWnd::FromHandlePermanent(h); f != nullptr && CWnd::IsWindow(h))
                f->DestroyWindow();
        main.DestroyWindow();
        WinApp::PumpUntilIdle();
        ShowSpace::ForgetShowTemplates();
    }

    // Metres to the document's display units.
    float Units(double metres) const {
        return static_cast<float>(metres * doc->GetUnitsPerMetre());
    }
    std::string UnitsText(double metres) const { return FloatToShortestText(Units(metres)); }

    // The client pixel of the field view that shows a point (metres).
    CPoint FieldPixel(double x, double y) const {
        const CPoint d = view->WorldToDevice(Units(x), Units(y));
        return CPoint(d.x, view->ClientHeight() - 1 - d.y);
    }
    // A left click in the field picture (the view tracks the mouse until
    // the button comes up).
    void ClickField(double x, double y) {
        const CPoint at = FieldPixel(x, y);
        test_support::ModalScript::Run({[this, at] { InputSim::MouseUp(view, at, false); }});
        InputSim::MouseDown(view, at, false);
        WinApp::PumpUntilIdle();
    }
    // A command as a menu entry of the field window sends it.
    void FieldCommand(UINT id) {
        field->SendMessage(WM_COMMAND, id, 0);
        WinApp::PumpUntilIdle();
    }
    // The state a window's command routing gives a command.
    static CCmdUI StateOf(CWnd* target, UINT id) {
        CCmdUI ui;
        ui.m_nID = id;
        target->OnCmdMsg(id, CN_UPDATE_COMMAND_UI, &ui, nullptr);
        return ui;
    }

    template <class View>
    View* FindView() const {
        for (CView* v : doc->GetViews())
            if (auto* found = dynamic_cast<View*>(v)) return found;
        return nullptr;
    }

    post_views_test::MainFrame main;
    CDocManager manager;
    ShowSpace::ShowDoc* doc = nullptr;
    ShowSpace::FieldFrame* field = nullptr;
    ShowSpace::FieldView* view = nullptr;
    std::vector<std::string> messages;
    MessageBoxPresenter previousPresenter;
};

}  // namespace time_windows_test
