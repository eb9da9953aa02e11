// A Calvex that a client started through the client library shows nothing
// until a client shows its main window. Every member that would open a
// window for the user to answer or look at (a label's property sheet, the
// print file chooser, the print preview) fails at once there, in words:
// nobody could answer it, the call would never return and every other
// client would wait behind it. Its windows' Visible reads False until a
// client shows the main window. Shown, the program opens such windows.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/com/client/activation.h"
#include "platform/com/client/late_call.h"
#include "platform/com/com_ptr.h"
#include "platform/com/hresult.h"
#include "platform/com/unknown.h"
#include "platform/com/variant.h"
#include "tests/com_client/calvex_session.h"

namespace {

using ComClient::LateCall;
using ComClient::LateCallResult;
using ComClient::LateGet;

// Runs `call`; should it still run after a deadline far beyond what any
// answer takes, the server is killed so that the call returns (it then
// fails) instead of hanging the suite. True when the server had to be
// killed. The deadline bounds a hang: it times nothing.
bool ServerHadToBeKilled(pid_t server, const std::function<void()>& call) {
    std::mutex lock;
    std::condition_variable changed;
    bool done = false;
    bool killed = false;
    std::thread watchdog([&] {
        std::unique_lock<std::mutex> hold(lock);
        if (changed.wait_for(hold, std::chrono::seconds(60), [&] { return done; })) return;
        killed = true;
        ::kill(server, SIGKILL);
    });
    call();
    {
        const std::lock_guard<std::mutex> hold(lock);
        done = true;
    }
    changed.notify_all();
    watchdog.join();
    return killed;
}

// The object a member answers; null (and a failure) when there is none.
ComPtr<IDispatch> ObjectOf(IDispatch* object, const std::string& member,
                           std::vector<Variant> args = {}) {
    if (object == nullptr) return nullptr;
    LateCallResult result = LateGet(object, member, std::move(args));
    EXPECT_TRUE(result.Ok()) << result.error;
    if (!result.Ok() || result.value.vt != VT_DISPATCH || result.value.pdispVal == nullptr)
        return nullptr;
    return ComPtr<IDispatch>(result.value.pdispVal);
}

ComPtr<IDispatch> Method(IDispatch* object, const std::string& member,
                         std::vector<Variant> args = {}) {
    if (object == nullptr) return nullptr;
    LateCallResult result = LateCall(object, member, DISPATCH_METHOD, std::move(args));
    EXPECT_TRUE(result.Ok()) << result.error;
    if (!result.Ok() || result.value.vt != VT_DISPATCH || result.value.pdispVal == nullptr)
        return nullptr;
    return ComPtr<IDispatch>(result.value.pdispVal);
}

std::int32_t PidOfServer(IDispatch* application) {
    const LateCallResult pid = LateGet(application, "Reserved20");
    return pid.Ok() && pid.value.vt == VT_I4 ? pid.value.lVal : 0;
}

TEST(WindowsNobodySees, AMemberThatWouldAskTheUserFailsAtOnceInWords) {
    test_support::CalvexSession session;
    namespace fs = std::filesystem;
    const fs::path folder = session.File("coaxial");
    fs::copy(fs::path(CALVORA_FIXTURES_DIR) / ".." / ".." / "examples" / "coaxial", folder);

    ComPtr<IDispatch> application;
    std::string error;
    ASSERT_EQ(ComClient::CreateObject("Calvora.Application", application.Receive(), &error), S_OK)
        << error;
    IDispatch* app = application.Get();
    const pid_t server = PidOfServer(app);
    ASSERT_NE(server, 0);

    const ComPtr<IDispatch> problem = Method(ObjectOf(app, "Problems").Get(), "Open",
                                             {Variant((folder / "coaxial.pbm").string())});
    ASSERT_TRUE(problem);
    ASSERT_TRUE(LateCall(problem.Get(), "LoadModel", DISPATCH_METHOD).Ok());
    const ComPtr<IDispatch> model = ObjectOf(problem.Get(), "Model");
    const ComPtr<IDispatch> data = ObjectOf(problem.Get(), "DataDoc");
    const ComPtr<IDispatch> mainWindow = ObjectOf(app, "MainWindow");
    ASSERT_TRUE(model && data && mainWindow);

    struct Row {
        std::string name;
        std::string member;  // as the failure names it
        ComPtr<IDispatch> object;
        std::string call;
        std::vector<Variant> args;
    };
    std::vector<Row> rows;
    // A new label of every kind in a new data document of every kind of
    // data (the transient kinds 3 and 7 keep theirs in the documents of
    // heat transfer and magnetostatics): each has a sheet of its own.
    for (const std::int32_t problemKind : {0, 1, 2, 4, 5, 6, 8}) {
        const ComPtr<IDispatch> doc =
            Method(ObjectOf(app, "DataDocs", {Variant(problemKind)}).Get(), "Add");
        for (std::int32_t labelKind = 1; labelKind <= 3; ++labelKind) {
            const ComPtr<IDispatch> label =
                Method(ObjectOf(doc.Get(), "Labels", {Variant(labelKind)}).Get(), "Add");
            rows.push_back({"label of kind " + std::to_string(labelKind) + " of problem kind " +
                                std::to_string(problemKind),
                            "Label.Edit",
                            label,
                            "Edit",
                            {}});
        }
    }
    // The problem's own labels, as a tool finds them (a new one where the
    // problem has none of a kind).
    for (std::int32_t labelKind = 1; labelKind <= 3; ++labelKind) {
        const ComPtr<IDispatch> labels = ObjectOf(problem.Get(), "Labels", {Variant(labelKind)});
        const LateCallResult count = LateGet(labels.Get(), "Count");
        const bool some = count.Ok() && count.value.vt == VT_I4 && count.value.lVal > 0;
        rows.push_back(
            {"the problem's label of kind " + std::to_string(labelKind),
             "Label.Edit",
             some ? ObjectOf(labels.Get(), "Item", {Variant(1)}) : Method(labels.Get(), "Add"),
             "Edit",
             {}});
    }
    for (const auto& [what, doc] : {std::pair<const char*, IDispatch*>{"problem", problem.Get()},
                                    {"model", model.Get()},
                                    {"data document", data.Get()}}) {
        rows.push_back({std::string(what) + " Print",
                        "Document.Print",
                        ComPtr<IDispatch>(doc),
                        "Print",
                        {Variant(0)}});
        rows.push_back({std::string(what) + " PrintDirect",
                        "Document.PrintDirect",
                        ComPtr<IDispatch>(doc),
                        "PrintDirect",
                        {}});
    }
    rows.push_back({"main window Print", "Window.Print", mainWindow, "Print", {Variant(0)}});
    rows.push_back(
        {"main window PrintDirect", "Window.PrintDirect", mainWindow, "PrintDirect", {}});
    const ComPtr<IDispatch> modelWindow = Method(model.Get(), "NewWindow");
    rows.push_back({"model window Print", "Window.Print", modelWindow, "Print", {Variant(0)}});
    rows.push_back(
        {"model window PrintDirect", "Window.PrintDirect", modelWindow, "PrintDirect", {}});

    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_TRUE(row.object);
        LateCallResult result;
        ASSERT_FALSE(ServerHadToBeKilled(server, [&] {
            result = LateCall(row.object.Get(), row.call, DISPATCH_METHOD, row.args);
        })) << "the call waited for a window nobody sees";
        EXPECT_EQ(result.hr, E_ABORT) << result.error;
        EXPECT_NE(result.error.find(row.member + " opens a window for the user to answer, but "
                                                 "nobody sees this program"),
                  std::string::npos)
            << result.error;
        EXPECT_NE(result.error.find("MainWindow.Visible"), std::string::npos) << result.error;
        // The server serves the next call: nothing waits behind the refusal.
        EXPECT_EQ(PidOfServer(app), server);
    }

    // Nobody sees the program, and its windows say so: a client that shows
    // the main window only when it is not visible clears the refusals.
    const auto visible = [](IDispatch* window) {
        const LateCallResult r = LateGet(window, "Visible");
        return r.Ok() && r.value.vt == VT_BOOL ? (r.value.boolVal != VARIANT_FALSE ? 1 : 0) : -1;
    };
    EXPECT_EQ(visible(mainWindow.Get()), 0) << "the main window of a program nobody sees";
    EXPECT_EQ(visible(modelWindow.Get()), 0) << "a document window of a program nobody sees";
    if (visible(mainWindow.Get()) != 1)
        ASSERT_TRUE(ComClient::LatePut(mainWindow.Get(), "Visible", Variant(true)).Ok());
    EXPECT_EQ(visible(mainWindow.Get()), 1);
    EXPECT_EQ(visible(modelWindow.Get()), 1);

    // Shown, the program opens what was asked for: the print preview, which
    // waits for nobody, comes up and the call returns.
    LateCallResult shown;
    ASSERT_FALSE(ServerHadToBeKilled(
        server, [&] { shown = LateCall(modelWindow.Get(), "PrintDirect", DISPATCH_METHOD); }));
    EXPECT_EQ(shown.hr, S_OK) << shown.error;

    EXPECT_TRUE(LateCall(app, "Quit", DISPATCH_METHOD).Ok());
}

}  // namespace
