// The single-instance channel of the real program: a Calvex started in this
// process listens in its runtime folder, and clients send it open commands
// as a second start does. No open through the channel asks anybody; what
// it would have said comes back in the answer, and no box (the program's
// own or one the user opened) holds the channel for the next client.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/calvora_app.h"
#include "app/main_frame.h"
#include "app/single_instance.h"
#include "platform/dde_channel.h"
#include "platform/doc_manager.h"
#include "platform/doc_template.h"
#include "platform/message_box.h"
#include "platform/resources.h"
#include "platform/win/win_app.h"
#include "platform/win/wnd.h"
#include "tests/app/program_environment.h"

namespace channel_program_test {

namespace fs = std::filesystem;

const std::string kExampleDir = std::string(CALVORA_FIXTURES_DIR) + "/../../examples/coaxial";

// Runs `work` on another thread while this (the GUI) thread runs the event
// loop, as the running program does while a second start talks to it.
template <typename Work>
auto WhilePumping(Work work) {
    auto result = std::async(std::launch::async, std::move(work));
    while (result.wait_for(std::chrono::seconds(0)) != std::future_status::ready)
        WinApp::PumpUntilIdle();
    return result.get();
}

struct Sent {
    Dde::DdeSendResult result = Dde::DdeSendResult::kFailed;
    std::string said;
    std::string error;
};

class SingleInstanceProgramTest : public ::testing::Test,
                                  protected test_support::ProgramEnvironment {
  protected:
    void SetUp() override {
        // The runtime folder is the test's own, closed to others.
        ::chmod(dir.Path().c_str(), 0700);
        for (const char* name : {"coaxial.pbm", "coaxial.mod", "coaxial.des"})
            fs::copy_file(kExampleDir + "/" + name, dir.File(name));
        app.SetErrorStream(err);
        const char* argv[] = {"Calvex"};
        ASSERT_TRUE(app.InitInstance(1, argv)) << err.str();
        socket = dir.File("Calvex.dde");
        ASSERT_TRUE(fs::exists(socket)) << err.str();
    }
    void TearDown() override {
        if (app.GetMainFrame() != nullptr) {
            app.GetDocManager()->CloseAllDocuments(true);
            app.GetMainFrame()->SendMessage(WM_CLOSE);
        }
        WinApp::PumpUntilIdle();
        app.ExitInstance();
    }

    Sent Open(const std::string& path, int timeoutMs) {
        Sent sent;
        sent.result = Dde::SendDdeCommand(socket, Dde::FormatDdeCommand("open", {path}),
                                          &sent.error, timeoutMs, &sent.said);
        return sent;
    }
    std::size_t OpenDocuments() {
        std::size_t n = 0;
        CDocManager* documents = app.GetDocManager();
        for (std::size_t i = 0; i < documents->GetTemplateCount(); ++i)
            n += documents->GetTemplate(i)->GetDocuments().size();
        return n;
    }

    std::ostringstream err;
    CCalvoraApp app;
    std::string socket;
};

TEST_F(SingleInstanceProgramTest, ARefusedOpenSaysWhyAndTheNextClientIsServed) {
    // A box the channel's opens asked anyway would be answered here.
    std::vector<std::string> asked;
    ScopedMessageBoxPresenter presenter([&asked](const std::string& text, unsigned) {
        asked.push_back(text);
        return kIdOk;
    });
    const std::string notes = dir.Make("notes.txt", "not a document");
    struct Row {
        const char* name;
        std::string path;
        std::string said;  // part of the answer's text
    };
    const Row rows[] = {
        {"a file that does not exist", dir.File("missing.pbm"), dir.File("missing.pbm")},
        {"a file of no kind the program opens", notes,
         FormatResString(kIdsAppNoWindowKind, {notes})},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const Sent refused = WhilePumping([&] { return Open(row.path, 5000); });
        EXPECT_EQ(refused.result, Dde::DdeSendResult::kRefused) << refused.error;
        EXPECT_NE(refused.said.find(row.said), std::string::npos) << refused.said;
        // A second client right after it is served at once.
        const Sent served = WhilePumping([&] { return Open(dir.File("coaxial.pbm"), 1000); });
        EXPECT_EQ(served.result, Dde::DdeSendResult::kExecuted) << served.error << served.said;
        EXPECT_GE(OpenDocuments(), 1u);
    }
    EXPECT_TRUE(asked.empty()) << asked.front();
    // Nothing was made for the missing file.
    EXPECT_FALSE(fs::exists(dir.File("missing.pbm")));
}

TEST_F(SingleInstanceProgramTest, ABoxTheUserOpenedAnswersBusyAndDoesNotHoldTheChannel) {
    // The user's own action raises a question (the program's real dialog),
    // and a client comes while it is up.
    bool closed = false;
    Sent sent;
    std::thread client;
    WinApp::PostTask([&] {
        client = std::thread([&] {
            sent = Open(dir.File("coaxial.pbm"), 5000);
            // Then the user answers the question.
            WinApp::PostTask([] {
                for (CWnd* box : WinApp::RunningModalWindows()) WinApp::EndModalLoop(box, kIdNo);
            });
        });
        EXPECT_EQ(ShowMessageBox("Save the changes to the model?", MB_YESNO), kIdNo);
        closed = true;
    });
    while (!closed) WinApp::PumpUntilIdle();
    client.join();
    EXPECT_EQ(sent.result, Dde::DdeSendResult::kBusy) << sent.error;
    EXPECT_EQ(sent.said, LoadResString(kIdsDdeBusyNow));
    EXPECT_EQ(OpenDocuments(), 0u);
    // With the box gone the channel opens again.
    const Sent served = WhilePumping([&] { return Open(dir.File("coaxial.pbm"), 1000); });
    EXPECT_EQ(served.result, Dde::DdeSendResult::kExecuted) << served.error << served.said;
}

}  // namespace channel_program_test
