// A TGD started by the user, with its windows, serves TGD.SimpleInterface
// on the analysis it shows: a client in another process reaches it (no
// second TGD is started), and when the client lets go the user's TGD runs
// on and answers the next client; SIGTERM closes it as the user would, and
// its entries go with it.
#include <signal.h>
#include <spawn.h>
#include <sys/inotify.h>
#include <sys/wait.h>
#include <poll.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "labeltool/app/analysis_kinds.h"
#include "labeltool/app/simple_interface.h"
#include "labeltool/app/tgd_command_line.h"
#include "labeltool/app/tgd_frames.h"
#include "labeltool/app/tgd_resources.h"
#include "labeltool/app/tgd_windows_app.h"
#include "labeltool/app/tgd_windows_server.h"
#include "labeltool/engine/engine_globals.h"
#include "platform/com/bstr.h"
#include "platform/com/error_info.h"
#include "platform/message_box.h"
#include "platform/registry/profile.h"
#include "platform/win/win_app.h"
#include "platform/com/client/activation.h"
#include "platform/com/client/late_call.h"
#include "platform/com/remote/endpoint.h"

std::string TgdTestRoot();

namespace {

// An optimisation of one variation and one value, saved as `name`.kva; it
// needs no main program until something is solved.
std::string TgdWindowedSaveOptimisation(const std::string& name) {
    namespace fs = std::filesystem;
    const fs::path folder = fs::path(TgdTestRoot()) / "windowed";
    fs::create_directories(folder);
    g_nAnalysisKind = kOptimization;
    COPDoc doc;
    doc.m_bAutoDelete = false;
    EXPECT_TRUE(doc.OnNewDocument());
    CLValDescr value;
    value.m_strName = "D";
    doc.m_values = {value};
    CLVariation variation;
    variation.m_nKind = 1;
    variation.m_nPropertyCode = 4;
    variation.m_dFrom = 1;
    variation.m_dMaxOrTo = 5;
    doc.m_variations = {variation};
    const std::string path = (folder / (name + ".kva")).string();
    EXPECT_TRUE(doc.OnSaveDocument(path));
    return path;
}

// The process serving TGD.SimpleInterface now, from its entry; 0 for none.
pid_t TgdWindowedServingProcess() {
    const std::string target =
        Remote::EntryTarget(Remote::ClassEntryName(CLSID_TGDSimpleInterface));
    return target.empty() ? 0 : static_cast<pid_t>(std::atol(target.c_str()));
}

// Waits for `pid` to publish the class: the endpoint folder is watched, so
// every entry written or renamed there wakes the wait. False when the
// process ended first (or nothing changed for a minute, a hung start).
bool TgdWindowedWaitServing(pid_t pid) {
    const std::string folder = Remote::EndpointFolder();
    const int watch = ::inotify_init1(IN_CLOEXEC);
    if (folder.empty() || watch < 0) return false;
    ::inotify_add_watch(watch, folder.c_str(), IN_CREATE | IN_MOVED_TO);
    bool serving = false;
    for (;;) {
        if (TgdWindowedServingProcess() == pid) {
            serving = true;
            break;
        }
        if (::waitpid(pid, nullptr, WNOHANG) == pid) break;
        pollfd wake{watch, POLLIN, 0};
        if (::poll(&wake, 1, 60000) != 1) break;
        char events[4096];
        if (::read(watch, events, sizeof events) < 0) break;
    }
    ::close(watch);
    return serving;
}

TEST(TgdWindowedServer, ServesTheShownAnalysisAndRunsOnAfterItsClients) {
    ASSERT_EQ(TgdWindowedServingProcess(), 0) << "a TGD serves already";
    const std::string first = TgdWindowedSaveOptimisation("first");
    const std::string second = TgdWindowedSaveOptimisation("second");
    // The user starts TGD on an analysis, with its windows.
    std::vector<std::string> words = {CALVORA_TGD, first};
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    pid_t tgd = 0;
    ASSERT_EQ(::posix_spawn(&tgd, argv[0], nullptr, nullptr, argv.data(), environ), 0);
    ASSERT_TRUE(TgdWindowedWaitServing(tgd));

    {
        ComPtr<IDispatch> object;
        std::string why;
        ASSERT_EQ(ComClient::CreateObject("TGD.SimpleInterface", object.Receive(), &why), S_OK)
            << why;
        EXPECT_EQ(TgdWindowedServingProcess(), tgd) << "the client started another TGD";
        auto empty = ComClient::LateCall(object.Get(), "Command", DISPATCH_METHOD, {Variant("")});
        ASSERT_TRUE(empty.Ok()) << empty.error;
        EXPECT_EQ(empty.value.vt, VT_BSTR);
        // The analysis shown is an optimisation: nothing solved yet.
        auto early = ComClient::LateCall(object.Get(), "GetResult", DISPATCH_METHOD,
                                         {Variant(std::int32_t{0})});
        EXPECT_FALSE(early.Ok());
        EXPECT_NE(early.error.find("No results available yet. Please solve the problem first."),
                  std::string::npos)
            << early.error;
        // One variable: number 1 is refused, and the answer comes back as
        // the call's error (no box waits in the user's windows).
        auto wrong = ComClient::LateCall(object.Get(), "SetVariation", DISPATCH_METHOD,
                                         {Variant(std::int32_t{1}), Variant(2.0)});
        EXPECT_NE(wrong.error.find("Wrong number of variations"), std::string::npos)
            << wrong.error;
        auto opened = ComClient::LateCall(object.Get(), "Command", DISPATCH_METHOD,
                                          {Variant("Open " + second)});
        ASSERT_TRUE(opened.Ok()) << opened.error;
    }
    // The client lets go of everything; the user's TGD runs on and serves
    // the next client itself.
    ComClient::DisconnectAll();
    {
        ComPtr<IDispatch> object;
        std::string why;
        ASSERT_EQ(ComClient::CreateObject("TGD.SimpleInterface", object.Receive(), &why), S_OK)
            << why;
        EXPECT_EQ(TgdWindowedServingProcess(), tgd);
        auto empty = ComClient::LateCall(object.Get(), "Command", DISPATCH_METHOD, {Variant(" ")});
        EXPECT_TRUE(empty.Ok()) << empty.error;
    }
    ComClient::DisconnectAll();
    EXPECT_EQ(::waitpid(tgd, nullptr, WNOHANG), 0) << "TGD ended with its clients";

    // SIGTERM closes the window as the user would; the class goes with it.
    ASSERT_EQ(::kill(tgd, SIGTERM), 0);
    int status = -1;
    ASSERT_EQ(::waitpid(tgd, &status, 0), tgd);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(TgdWindowedServingProcess(), 0);
}

// Within one process: the server's host over TGD's windows, with the
// user at work in them.
TEST(TgdWindowedServer, ClientsWaitForTheUserAndNeverCostAnEdit) {
    ASSERT_TRUE(WinApp::EnsureStarted());
    InstallTgdResources();
    TgdProfile().DeleteProfileSection("History");
    std::vector<std::string> boxes;
    ScopedMessageBoxPresenter presenter([&boxes](const std::string& text, unsigned style) {
        boxes.push_back(text);
        return style == MB_YESNOCANCEL ? IDNO : DefaultMessageBoxAnswer(style);
    });
    const std::string first = TgdWindowedSaveOptimisation("user");
    const std::string second = TgdWindowedSaveOptimisation("client");
    const char* args[] = {"TGD", first.c_str()};
    CTGDCommandLineInfo info;
    ParseCommandLine(2, args, info);
    CTGDApp app;
    ASSERT_TRUE(app.InitInstance(info));
    WinApp::PumpUntilIdle();
    {
        TgdWindowsServer host(app);
        auto object = CreateTgdSimpleInterface();
        auto errorOf = [](HRESULT hr) {
            ErrorDetails details;
            return hr == DISP_E_EXCEPTION && TakeErrorDetails(&details) ? details.description
                                                                          : std::string();
        };
        // While the user reads the About box, a client's call is refused.
        HRESULT during = S_OK;
        std::string duringText, duringOpen;
        WinApp::PostTask([&] {
            double value = 0;
            during = object->GetResult(0, &value);
            duringText = errorOf(during);
            duringOpen = errorOf(object->Open(BStr(second)));
            for (CWnd* wnd : WinApp::RunningModalWindows()) {
                if (auto* dialog = dynamic_cast<CDialog*>(wnd)) dialog->EndDialog(IDOK);
            }
        });
        app.OnAppAbout();
        EXPECT_EQ(during, DISP_E_EXCEPTION);
        EXPECT_NE(duringText.find("busy"), std::string::npos) << duringText;
        EXPECT_EQ(duringOpen, "Can not open file");
        EXPECT_TRUE(SameDocumentPath(app.GetDocument()->GetPathName(), first));
        // Afterwards the same call reaches the analysis.
        double value = 0;
        EXPECT_EQ(errorOf(object->GetResult(0, &value)),
                  "No results available yet. Please solve the problem first.");
        EXPECT_EQ(object->EndCalc(), S_OK);

        // The user's unsaved edit keeps the analysis: the client's Open
        // fails and nobody was asked.
        CTGDDoc* held = app.GetDocument();
        held->SetModifiedFlag(true);
        boxes.clear();
        EXPECT_EQ(errorOf(object->Open(BStr(second))), "Can not open file");
        EXPECT_EQ(app.GetDocument(), held);
        EXPECT_TRUE(boxes.empty());
        // Saved, it gives way.
        held->SetModifiedFlag(false);
        EXPECT_EQ(object->Open(BStr(second)), S_OK);
        ASSERT_NE(app.GetDocument(), nullptr);
        EXPECT_TRUE(SameDocumentPath(app.GetDocument()->GetPathName(), second));
    }
    if (CTgdMainFrame* frame = app.GetMainFrame()) {
        frame->SendMessage(WM_CLOSE);
        WinApp::PumpUntilIdle();
        EXPECT_EQ(WinApp::Run(), 0);
    }
    app.ExitInstance();
}

}  // namespace
