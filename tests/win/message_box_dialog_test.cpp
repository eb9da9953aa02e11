// The program's message boxes as a user meets them: the text and buttons of
// the style, answered by clicks and keys, also when another thread asks.

#include "platform/win/message_box_dialog.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/message_box.h"
#include "platform/win/controls.h"
#include "platform/win/dialog.h"
#include "platform/win/input_sim.h"
#include "platform/win/win_app.h"
#include "platform/win/wnd.h"
#include "tests/win/modal_script.h"

namespace {

// The box that runs its modal loop now.
CDialog* OpenBox() {
    for (HWND handle : TopLevelWindows()) {
        auto* dialog = dynamic_cast<CDialog*>(CWnd::FromHandlePermanent(handle));
        if (dialog != nullptr && dialog->IsModal()) return dialog;
    }
    return nullptr;
}

std::vector<std::string> ButtonTexts(CDialog& box) {
    std::vector<std::string> texts;
    for (int id = kIdOk; id <= kIdNo; ++id)
        if (CWnd* button = box.GetDlgItem(id)) texts.push_back(button->GetWindowText());
    return texts;
}

class MessageBoxDialogTest : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(WinApp::EnsureStarted()); }
};

TEST(MessageBoxLayout, LongTextsWrapAtWordsAndTheBoxFitsItsButtons) {
    const std::string sentence(30, 'a');
    const MessageBoxLayout layout = LayoutMessageBox(
        sentence + " " + sentence + " " + sentence + "\nsecond & last", MB_YESNOCANCEL);
    ASSERT_EQ(layout.lines.size(), 3u);
    EXPECT_EQ(layout.lines[0], sentence + " " + sentence);
    EXPECT_EQ(layout.lines[1], sentence);
    EXPECT_EQ(layout.lines[2], "second & last");
    EXPECT_GE(layout.width, 3 * 50 + 2 * 6 + 20);

    // One word longer than a line stands alone instead of vanishing.
    const std::string word(100, 'x');
    const MessageBoxLayout single = LayoutMessageBox(word, MB_OK);
    ASSERT_EQ(single.lines.size(), 1u);
    EXPECT_EQ(single.lines[0], word);
}

TEST_F(MessageBoxDialogTest, ButtonsKeysAndDefaultsAnswerAsTheStyleSays) {
    struct Row {
        const char* name;
        unsigned style;
        std::vector<std::string> buttons;
        std::function<void(CDialog&)> act;
        int answer;
    };
    const Row rows[] = {
        {"OK alone, Escape",
         MB_OK,
         {"OK"},
         [](CDialog& b) { InputSim::PressKey(&b, VK_ESCAPE); },
         kIdOk},
        {"Yes/No, click No",
         MB_YESNO | MB_ICONQUESTION,
         {"&Yes", "&No"},
         [](CDialog& b) { b.GetDlgItem(kIdNo)->SendMessage(BM_CLICK); },
         kIdNo},
        // Escape cannot answer a question that has no Cancel: the box stays
        // until a button is pressed.
        {"Yes/No, Escape then Yes",
         MB_YESNO,
         {"&Yes", "&No"},
         [](CDialog& b) {
             InputSim::PressKey(&b, VK_ESCAPE);
             WinApp::PumpUntilIdle();
             ASSERT_TRUE(b.IsModal());
             b.GetDlgItem(kIdYes)->SendMessage(BM_CLICK);
         },
         kIdYes},
        {"Yes/No/Cancel, Escape",
         MB_YESNOCANCEL,
         {"Cancel", "&Yes", "&No"},
         [](CDialog& b) { InputSim::PressKey(&b, VK_ESCAPE); },
         kIdCancel},
        {"second button is the default",
         MB_OKCANCEL | MB_DEFBUTTON2,
         {"OK", "Cancel"},
         [](CDialog& b) {
             InputSim::PressKey(CWnd::GetFocus(), VK_RETURN);
             (void)b;
         },
         kIdCancel},
        {"Retry/Cancel, Enter",
         MB_RETRYCANCEL,
         {"Cancel", "&Retry"},
         [](CDialog& b) {
             InputSim::PressKey(CWnd::GetFocus(), VK_RETURN);
             (void)b;
         },
         kIdRetry},
        // A plain letter answers as the button it marks, wherever the focus
        // is in the box; with Alt too.
        {"Yes/No/Cancel, plain n",
         MB_YESNOCANCEL,
         {"Cancel", "&Yes", "&No"},
         [](CDialog& b) {
             InputSim::PressKey(CWnd::GetFocus(), 'N');
             (void)b;
         },
         kIdNo},
        {"Yes/No, plain y on the No button",
         MB_YESNO | MB_DEFBUTTON2,
         {"&Yes", "&No"},
         [](CDialog& b) {
             ASSERT_EQ(CWnd::GetFocus(), b.GetDlgItem(kIdNo));
             InputSim::PressKey(CWnd::GetFocus(), 'Y');
         },
         kIdYes},
        {"Abort/Retry/Ignore, plain i",
         MB_ABORTRETRYIGNORE,
         {"&Abort", "&Retry", "&Ignore"},
         [](CDialog& b) { InputSim::PressKey(&b, 'I'); },
         kIdIgnore},
        {"Yes/No, Alt+N",
         MB_YESNO,
         {"&Yes", "&No"},
         [](CDialog& b) {
             InputSim::PressKey(CWnd::GetFocus(), 'N', InputSim::kAlt);
             (void)b;
         },
         kIdNo},
        // A letter of no button and a Ctrl+letter leave the box open.
        {"Yes/No, q and Ctrl+N answer nothing",
         MB_YESNO,
         {"&Yes", "&No"},
         [](CDialog& b) {
             InputSim::PressKey(CWnd::GetFocus(), 'Q');
             InputSim::PressKey(CWnd::GetFocus(), 'N', InputSim::kControl);
             WinApp::PumpUntilIdle();
             ASSERT_TRUE(b.IsModal());
             b.GetDlgItem(kIdYes)->SendMessage(BM_CLICK);
         },
         kIdYes},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::vector<std::string> buttons;
        test_support::ModalScript::Run({[&] {
            CDialog* box = OpenBox();
            ASSERT_NE(box, nullptr);
            buttons = ButtonTexts(*box);
            EXPECT_EQ(box->GetWindowText(), "Test");
            row.act(*box);
        }});
        EXPECT_EQ(RunMessageBoxDialog("Question & answer?", row.style, "Test"), row.answer);
        // Listed in the order of their answers (ids).
        EXPECT_EQ(buttons, row.buttons);
        EXPECT_EQ(OpenBox(), nullptr);
    }
}

// A worker's question waits for the GUI thread, which shows it as a box;
// a GUI thread that is itself waiting for the worker still answers it.
TEST_F(MessageBoxDialogTest, AQuestionFromAnotherThreadIsAnsweredOnTheGuiThread) {
    MessageBoxPresenter previous = SetMessageBoxPresenter({});
    MessageBoxServer previousServer = SetMessageBoxServer({});
    InstallMessageBoxDialogs("Calvex");

    std::atomic<int> answer{0};
    std::thread worker([&] { answer = ShowMessageBox("Stop the solve?", MB_YESNO); });
    test_support::ModalScript::Run({[&] {
        CDialog* box = OpenBox();
        ASSERT_NE(box, nullptr);
        box->GetDlgItem(kIdNo)->SendMessage(BM_CLICK);
    }});
    // The GUI thread waits for the worker the way a closing problem waits
    // for its solve: serving boxes in its wait loop.
    while (answer.load() == 0) ServeWaitingMessageBoxes();
    worker.join();
    EXPECT_EQ(answer.load(), kIdNo);

    SetMessageBoxPresenter(std::move(previous));
    SetMessageBoxServer(std::move(previousServer));
}

// While nobody sees the program (a server started for clients whose main
// window was never shown) a box is not shown, on the GUI thread or from a
// worker: nobody could answer it and every call would wait behind it. It
// takes the answer that declines and its text goes to standard error.
TEST_F(MessageBoxDialogTest, ABoxNobodyWouldSeeDeclinesWithoutShowing) {
    MessageBoxPresenter previous = SetMessageBoxPresenter({});
    MessageBoxServer previousServer = SetMessageBoxServer({});
    InstallMessageBoxDialogs("Calvex");
    SetWindowsUnseen(true);
    struct Row {
        const char* name;
        unsigned style;
        int answer;
        bool fromWorker;
    };
    const Row rows[] = {
        {"OK", MB_OK, kIdOk, false},
        {"OK or Cancel", MB_OKCANCEL, kIdCancel, false},
        {"Yes, No or Cancel", MB_YESNOCANCEL, kIdCancel, false},
        {"Yes or No, Yes the default", MB_YESNO, kIdNo, false},
        {"Yes or No from a worker", MB_YESNO, kIdNo, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string text = std::string("Nobody sees: ") + row.name;
        testing::internal::CaptureStderr();
        int answer = 0;
        if (row.fromWorker) {
            std::thread worker([&] { answer = ShowMessageBox(text, row.style); });
            worker.join();
        } else {
            answer = ShowMessageBox(text, row.style);
        }
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_EQ(answer, row.answer);
        EXPECT_NE(said.find(text), std::string::npos) << said;
        EXPECT_EQ(OpenBox(), nullptr);
    }
    SetWindowsUnseen(false);
    SetMessageBoxPresenter(std::move(previous));
    SetMessageBoxServer(std::move(previousServer));
}

// A box carries the caption its caller names (an add-in's own title), on
// the GUI thread and from a worker; without one it carries the program's,
// also after an add-in the program loaded installed the dialogs with its
// own title (as the harmonics add-in does on a screen).
TEST_F(MessageBoxDialogTest, ABoxCarriesTheCaptionItsCallerNames) {
    MessageBoxPresenter previous = SetMessageBoxPresenter({});
    MessageBoxServer previousServer = SetMessageBoxServer({});
    InstallMessageBoxDialogs("Calvex");
    InstallMessageBoxDialogs("Spectrel");
    struct Row {
        const char* name;
        std::string caption;
        bool worker;
        const char* shown;
    };
    const Row rows[] = {
        {"named, GUI thread", "Spectrel", false, "Spectrel"},
        {"none, GUI thread", "", false, "Calvex"},
        {"named, worker", "Insert SolidWorks Sketch", true, "Insert SolidWorks Sketch"},
        {"none, worker", "", true, "Calvex"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::string shown;
        std::atomic<int> answer{0};
        test_support::ModalScript::Run({[&] {
            CDialog* box = OpenBox();
            ASSERT_NE(box, nullptr);
            shown = box->GetWindowText();
            box->GetDlgItem(kIdOk)->SendMessage(BM_CLICK);
        }});
        if (row.worker) {
            std::thread worker([&] { answer = ShowMessageBox("Done.", MB_OK, 0, row.caption); });
            while (answer.load() == 0) ServeWaitingMessageBoxes();
            worker.join();
        } else {
            answer = ShowMessageBox("Done.", MB_OK, 0, row.caption);
        }
        EXPECT_EQ(answer.load(), kIdOk);
        EXPECT_EQ(shown, row.shown);
        EXPECT_TRUE(CurrentMessageBoxCaption().empty()) << "the caption ends with its box";
    }
    SetMessageBoxPresenter(std::move(previous));
    SetMessageBoxServer(std::move(previousServer));
}

}  // namespace
