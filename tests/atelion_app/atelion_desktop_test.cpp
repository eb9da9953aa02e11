// The study program's main window on a real X server with a window manager
// (openbox), typed into as a user types: keys and clicks go through the X
// server (xdotool) while the program runs, at a typist's pace and as fast as
// the server takes them, and the question about erasing the results is
// answered by a click on its button through the X server too.
// - Typing on past the erase question: with results in the list, From takes
//   8, Tab, To takes 16, a click into Step, Step takes 2. One question comes;
//   every key reaches the box it was typed into while the question waits
//   beside the frames, clear of them; OK applies all three and erases the
//   results, Cancel erases nothing and the boxes show the session's values
//   again.

#include <gtest/gtest.h>
#include <sys/types.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/forms/twips.h"
#include "platform/message_box.h"
#include "platform/win/dialog.h"
#include "platform/win/image_io.h"
#include "platform/win/input_sim.h"
#include "platform/win/message_box_dialog.h"
#include "platform/win/surface.h"
#include "platform/win/win_app.h"
#include "study/atelion/app/frm_dialogs.h"
#include "study/atelion/app/frm_main.h"
#include "study/atelion/atelion_texts.h"
#include "study/atelion/catalogue.h"
#include "tests/atelion/atelion_test_support.h"
#include "tests/x_desktop.h"

namespace {

using Atelion::Text;
using Clock = std::chrono::steady_clock;

// Lets the program take its events until `done` holds (true) or 30 s pass.
bool DesktopPumpUntil(const std::function<bool()>& done) {
    const Clock::time_point deadline = Clock::now() + std::chrono::seconds(30);
    while (!done()) {
        if (Clock::now() > deadline) return false;
        WinApp::PumpUntilIdle();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

// Runs `step` from the event loop (a box's loop too) every few
// milliseconds until it answers true or 30 s pass.
void DesktopPoll(const std::function<bool()>& step,
                 Clock::time_point deadline = Clock::now() + std::chrono::seconds(30)) {
    WinApp::PostTask([=] {
        if (step()) return;
        if (Clock::now() > deadline) {
            ADD_FAILURE() << "the program never came to the step";
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        DesktopPoll(step, deadline);
    });
}

// With CALVORA_WM_PICTURES set, the window as the screen shows it into
// that folder as <name>.png, for a developer to look at; its place on the
// screen goes to the test's output.
void DesktopPicture(const CWnd& wnd, const std::string& name) {
    const char* folder = std::getenv("CALVORA_WM_PICTURES");
    if (folder == nullptr || *folder == '\0') return;
    CSurface picture;
    CRect r;
    wnd.GetWindowRect(&r);
    std::printf("%s: %d,%d %dx%d\n", name.c_str(), static_cast<int>(r.left),
                static_cast<int>(r.top), r.Width(), r.Height());
    if (wnd.RenderAtScreenRatio(picture))
        SavePicture(picture, std::string(folder) + "/" + name + ".png", PictureFormat::Png,
                    PictureOptions{});
}

CPoint ScreenCentre(const CWnd& wnd) {
    CRect r;
    wnd.GetWindowRect(&r);
    return r.CenterPoint();
}

class AtelionDesktop : public ::testing::Test {
  protected:
    AtelionDesktop()
        : controller(
              [this](const std::string& name) -> std::shared_ptr<Atelion::ExploringObject> {
                  if (name != "Coax") throw Atelion::ObjectError("not registered");
                  object = std::make_shared<atelion_test::FakeObject>(registry.dir.Path().string());
                  return object;
              },
              atelion_test::CppIterators()) {}
    void SetUp() override {
        if (!test_support::OnTheTestsDisplay()) return;
        setenv("LC_ALL", "C", 1);
        ASSERT_TRUE(WinApp::EnsureStarted());
        // The program's own boxes, as Atelion installs them when it starts.
        m_previous = SetMessageBoxPresenter(nullptr);
        InstallMessageBoxDialogs(Text(150));
        Atelion::RegItem entry;
        entry.ExpObj = "Coax";
        entry.FName = registry.dir.File("Coax.so");
        entry.Author = "Norvelle";
        ASSERT_TRUE(entry.Save());
        form = std::make_unique<Atelion::frmMain>(controller);
        ASSERT_TRUE(form->Show());
        WinApp::PumpUntilIdle();
    }
    void TearDown() override {
        if (!test_support::OnTheTestsDisplay()) return;
        if (form && form->IsLoaded()) {
            form->onQueryUnload = nullptr;
            form->Unload();
        }
        WinApp::PumpUntilIdle();
        SetMessageBoxPresenter(std::move(m_previous));
        unsetenv("LC_ALL");
    }
    void Click(CWnd& wnd) {
        CRect r;
        wnd.GetClientRect(&r);
        InputSim::Click(&wnd, r.CenterPoint());
        WinApp::PumpUntilIdle();
    }
    void ClickTab(int tab) {
        RECT r{};
        form->TabDlg.SendMessage(TCM_GETITEMRECT, static_cast<WPARAM>(tab),
                                 reinterpret_cast<LPARAM>(&r));
        InputSim::Click(&form->TabDlg, CPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2));
        WinApp::PumpUntilIdle();
    }
    void Type(CWnd& box, const std::string& text) {
        box.SetFocus();
        box.SetWindowText("");
        InputSim::TypeText(&box, text);
        WinApp::PumpUntilIdle();
    }

    atelion_test::StudyRegistry registry;
    std::shared_ptr<atelion_test::FakeObject> object;
    Atelion::StudyController controller;
    std::unique_ptr<Atelion::frmMain> form;

  private:
    MessageBoxPresenter m_previous;
};

TEST_F(AtelionDesktop, KeysTypedPastTheEraseQuestionReachTheirBoxes) {
    if (!test_support::OnTheTestsDisplay()) return test_support::RunOnOwnDisplay();
    // A session whose Outer radius varies.
    Click(form->btnNew);
    Atelion::frmNewSession* dialog = form->NewSessionDialog();
    ASSERT_NE(dialog, nullptr);
    CRect item;
    dialog->lvExpObjs.GetItemRect(0, &item, LVIR_BOUNDS);
    InputSim::Click(&dialog->lvExpObjs, item.CenterPoint());
    WinApp::PumpUntilIdle();
    Click(dialog->btnOk);
    ASSERT_TRUE(controller.Doc().IsOpen());
    {
        CRect row;
        form->lvParameters.GetItemRect(1, &row, LVIR_BOUNDS);
        // The Variable column of the Outer radius.
        InputSim::Click(&form->lvParameters,
                        CPoint(Forms::TwipsToPixelsX(2400 + 1200 + 1300 + 1000 + 500),
                               (row.top + row.bottom) / 2));
        WinApp::PumpUntilIdle();
    }
    ClickTab(1);
    ASSERT_EQ(controller.Doc().VaryCount, 1);
    const auto v = controller.Doc().Vary(0);
    ASSERT_NE(v, nullptr);

    const struct Row {
        const char* name;
        int delayMs;  // between keys and steps
        int answer;
        // Answered by keys instead of a click: Enter in the box typed into
        // turns the user to the question, a second Enter answers it.
        bool byKeys;
    } rows[] = {
        {"OK at a typist's pace", 150, kIdOk, false},
        {"Cancel at a typist's pace", 150, kIdCancel, false},
        {"OK as fast as the server takes keys", 1, kIdOk, false},
        {"Cancel as fast as the server takes keys", 1, kIdCancel, false},
        {"Enter turns to the question, Enter answers OK", 150, kIdOk, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Results for 20 to 30 by 5, the variable page shown.
        if (controller.Doc().ResValues->AllCount() == 0) {
            Type(form->edFrom[0], "20");
            Type(form->edTo[0], "30");
            Type(form->edStep[0], "5");
            ClickTab(2);
            Click(form->btnSolve);
            ClickTab(1);
        }
        ASSERT_EQ(controller.Doc().ResValues->AllCount(), 3);
        ASSERT_EQ(form->CurrentTab(), 1);
        ASSERT_EQ(v->Min, 20);
        ASSERT_EQ(v->Max, 30);
        ASSERT_EQ(v->Step, 5);
        ASSERT_TRUE(DesktopPumpUntil([&] {
            return test_support::FocusedTitle() == form->GetWindowText();
        })) << "the main window never had the keys: "
            << test_support::FocusedTitle();

        const CPoint from = ScreenCentre(form->edFrom[0]);
        const CPoint step = ScreenCentre(form->edStep[0]);
        const std::string d = std::to_string(row.delayMs);
        const pid_t typist = test_support::StartXTools(
            {
                {"mousemove", "--sync", std::to_string(from.x), std::to_string(from.y), "click",
                 "1"},
                {"key", "--delay", d, "Home", "shift+End"},
                {"type", "--delay", d, "8"},
                {"key", "Tab"},
                {"type", "--delay", d, "16"},
                {"mousemove", "--sync", std::to_string(step.x), std::to_string(step.y), "click",
                 "1"},
                {"key", "--delay", d, "Home", "shift+End"},
                {"type", "--delay", d, "2"},
            },
            row.delayMs);
        ASSERT_GT(typist, 0);

        // Watched from the event loop: each question that comes, what the
        // boxes and the session hold while it waits, and the answer clicked
        // through the X server once the typing is done.
        int questions = 0;
        bool up = false, seen = false, answered = false, typed = false, done = false;
        int keysPressed = 0;
        int typistStatus = -1;
        std::string fromSeen, toSeen, stepSeen;
        double maxSeen = 0;
        long pointsSeen = -1;
        bool covers = true;
        DesktopPoll([&] {
            const std::vector<CWnd*> open = WinApp::RunningModalWindows();
            if (!open.empty() && !up) ++questions;
            up = !open.empty();
            if (!typed) typed = test_support::XToolEnded(typist, &typistStatus);
            if (up && questions > 1) {
                // A second question: declined, so that the test goes on.
                WinApp::EndModalLoop(open.front(), kIdCancel);
                return false;
            }
            if (up && typed && !answered) {
                auto* box = dynamic_cast<CDialog*>(open.front());
                EXPECT_EQ(open.front(), BoxBeside()) << "the question waits beside the boxes";
                CWnd* button = box != nullptr ? box->GetDlgItem(row.answer) : nullptr;
                if (button == nullptr) {
                    ADD_FAILURE() << "the question has no button " << row.answer;
                    WinApp::EndModalLoop(open.front(), kIdCancel);
                    return false;
                }
                if (!seen) {
                    seen = true;
                    fromSeen = form->edFrom[0].Text();
                    toSeen = form->edTo[0].Text();
                    stepSeen = form->edStep[0].Text();
                    maxSeen = v->Max;
                    pointsSeen = controller.Doc().ResValues->AllCount();
                    CRect boxRect, frame, common;
                    box->GetWindowFrameRect(&boxRect);
                    form->grpParam[0].GetWindowRect(&frame);
                    covers = common.IntersectRect(boxRect, frame);
                    if (row.delayMs > 1 && !row.byKeys) {
                        const std::string name = std::string("atelion-erase-question-") +
                                                 (row.answer == kIdOk ? "ok" : "cancel");
                        DesktopPicture(*form, name + "-main");
                        DesktopPicture(*box, name + "-box");
                    }
                }
                if (row.byKeys) {
                    // The second Enter once the question has the keys.
                    if (keysPressed == 1 && test_support::FocusedTitle() != box->GetWindowText())
                        return false;
                    EXPECT_EQ(test_support::XTool({"key", "Return"}), 0);
                    answered = ++keysPressed == 2;
                    return false;
                }
                const CPoint at = ScreenCentre(*button);
                EXPECT_EQ(test_support::XTool({"mousemove", "--sync", std::to_string(at.x),
                                               std::to_string(at.y), "click", "1"}),
                          0);
                answered = true;
                return false;
            }
            done = answered && typed && !up;
            return done;
        });
        ASSERT_TRUE(DesktopPumpUntil([&] { return done; }))
            << "questions " << questions << ", typed " << typed << ", answered " << answered;
        WinApp::PumpUntilIdle();
        EXPECT_EQ(typistStatus, 0);
        EXPECT_TRUE(WinApp::RunningModalWindows().empty());
        EXPECT_EQ(questions, 1) << "one question for the three boxes";
        EXPECT_FALSE(covers) << "the question covers the boxes typed into";
        // While the question waited, every key had reached its box and the
        // session was as before.
        EXPECT_EQ(fromSeen, "8");
        EXPECT_EQ(toSeen, "16");
        EXPECT_EQ(stepSeen, "2");
        EXPECT_EQ(maxSeen, 30);
        EXPECT_EQ(pointsSeen, 3);
        if (row.answer == kIdOk) {
            EXPECT_EQ(form->edFrom[0].Text(), "8");
            EXPECT_EQ(form->edTo[0].Text(), "16");
            EXPECT_EQ(form->edStep[0].Text(), "2");
            // Step applies as the box is left.
            ClickTab(2);
            EXPECT_EQ(v->Min, 8);
            EXPECT_EQ(v->Max, 16);
            EXPECT_EQ(v->Step, 2);
            EXPECT_EQ(controller.Doc().ResValues->AllCount(), 0);
            ClickTab(1);
        } else {
            EXPECT_EQ(form->edFrom[0].Text(), "20");
            EXPECT_EQ(form->edTo[0].Text(), "30");
            EXPECT_EQ(form->edStep[0].Text(), "5");
            EXPECT_EQ(v->Min, 20);
            EXPECT_EQ(v->Max, 30);
            EXPECT_EQ(v->Step, 5);
            EXPECT_EQ(controller.Doc().ResValues->AllCount(), 3);
        }
    }
    controller.Doc().Saved = true;
}

}  // namespace
