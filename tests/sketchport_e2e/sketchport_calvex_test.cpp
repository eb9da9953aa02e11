// Sketchport against a Calvex of its own: the program's register switch
// registers the add-in in a private registry, the add-in's class is made
// by its ProgID in this process (as the add-in manager makes it in the
// program's), and its command, given the running program's application
// object, draws the sketch of a DXF fixture into the program's model
// window across the process boundary. The user's part is played by the
// file-dialog presenter (which names the fixture) and a click on the
// sketch in "Select Sketch".

#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/com/client/activation.h"
#include "platform/com/client/late_call.h"
#include "platform/com/com_ptr.h"
#include "platform/message_box.h"
#include "platform/win/file_dialog.h"
#include "platform/win/input_sim.h"
#include "platform/win/tree_ctrl.h"
#include "platform/win/win_app.h"
#include "tests/temp_dir.h"

namespace {

int SketchportCalvexRun(std::vector<std::string> words) {
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (::posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A private registry and runtime folder, Calvex offscreen, its server and
// its shipped add-ins registered there.
class SketchportCalvexSession {
  public:
    SketchportCalvexSession() {
        Set("CALVORA_REGISTRY_ROOT", m_dir.File("registry"));
        Set("XDG_RUNTIME_DIR", m_dir.Path().string());
        Set("QT_QPA_PLATFORM", "offscreen");
        Set("CALVORA_MODULE_DIR", CALVORA_BUILT_MODULE_DIR);
        // A server that outlives its starter comes to this process.
        ::prctl(PR_SET_CHILD_SUBREAPER, 1);
        registered = SketchportCalvexRun({CALVORA_CALVEX, "/Regserver"}) == 0 &&
                     SketchportCalvexRun({CALVORA_CALVEX, "/Register"}) == 0;
    }
    ~SketchportCalvexSession() {
        ComClient::DisconnectAll();
        for (auto& [name, value] : m_saved) {
            if (value.second)
                ::setenv(name.c_str(), value.first.c_str(), 1);
            else
                ::unsetenv(name.c_str());
        }
    }
    const test_support::TempDir& Dir() const { return m_dir; }
    bool registered = false;

  private:
    void Set(const std::string& name, const std::string& value) {
        const char* old = std::getenv(name.c_str());
        m_saved.emplace_back(
            name, std::make_pair(old ? std::string(old) : std::string(), old != nullptr));
        ::setenv(name.c_str(), value.c_str(), 1);
    }
    test_support::TempDir m_dir;
    std::vector<std::pair<std::string, std::pair<std::string, bool>>> m_saved;
};

Variant SketchportCall(IDispatch* object, const std::string& name, std::vector<Variant> args = {},
                       std::uint16_t flags = DISPATCH_METHOD | DISPATCH_PROPERTYGET) {
    ComClient::LateCallResult r = ComClient::LateCall(object, name, flags, std::move(args));
    EXPECT_TRUE(r.Ok()) << name << ": " << r.error;
    return r.value;
}

ComPtr<IDispatch> SketchportObject(IDispatch* object, const std::string& name,
                                   std::vector<Variant> args = {}) {
    Variant value = SketchportCall(object, name, std::move(args));
    ComPtr<IDispatch> out;
    if (value.vt == VT_DISPATCH) out = ComPtr<IDispatch>(value.pdispVal);
    return out;
}

std::int32_t SketchportCount(IDispatch* shapes, const char* range) {
    ComPtr<IDispatch> r = SketchportObject(shapes, range);
    if (!r) return -1;
    const Variant n = SketchportCall(r.Get(), "Count");
    return n.vt == VT_I4 ? n.lVal : -1;
}

// Clicks the sketch named `name` in the open "Select Sketch" dialog, then OK.
void ChooseSketch(CWnd* dialog, const std::string& name, std::vector<std::string>* offered) {
    CWnd* tree = dialog->GetDlgItem(301);
    ASSERT_NE(tree, nullptr);
    auto next = [&](HTREEITEM item, UINT code) {
        return reinterpret_cast<HTREEITEM>(
            tree->SendMessage(TVM_GETNEXTITEM, code, reinterpret_cast<LPARAM>(item)));
    };
    for (HTREEITEM child = next(next(nullptr, TVGN_ROOT), TVGN_CHILD); child != nullptr;
         child = next(child, TVGN_NEXT)) {
        char buffer[64] = {};
        TVITEM info;
        info.mask = TVIF_TEXT;
        info.hItem = child;
        info.pszText = buffer;
        info.cchTextMax = sizeof buffer;
        tree->SendMessage(TVM_GETITEM, 0, reinterpret_cast<LPARAM>(&info));
        offered->push_back(buffer);
        if (name != buffer) continue;
        RECT r{};
        *reinterpret_cast<HTREEITEM*>(&r) = child;
        tree->SendMessage(TVM_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&r));
        InputSim::Click(tree, CPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2));
    }
    InputSim::Click(dialog->GetDlgItem(IDOK), CPoint(3, 3));
}

TEST(SketchportInCalvex, TheRegisteredAddinDrawsTheFixturesSketchIntoTheModelWindow) {
    SketchportCalvexSession session;
    ASSERT_TRUE(session.registered) << "Calvex /Regserver and /Register";
    ASSERT_TRUE(WinApp::EnsureStarted());
    std::vector<std::string> messages;
    ScopedMessageBoxPresenter boxes([&](const std::string& text, unsigned) {
        messages.push_back(text);
        return kIdOk;
    });
    const std::string fixture =
        std::string(CALVORA_FIXTURES_DIR) + "/dxf/sketch_frame_and_construction.dxf";
    std::vector<FileDialogRequest> fileDialogs;
    FileDialogPresenter previousFiles = SetFileDialogPresenter([&](FileDialogRequest& request) {
        fileDialogs.push_back(request);
        return fixture;
    });

    ComPtr<IDispatch> app;
    std::string error;
    ASSERT_EQ(ComClient::CreateObject("Calvora.Application", app.Receive(), &error), S_OK) << error;
    ComPtr<IDispatch> models = SketchportObject(app.Get(), "Models");
    ASSERT_TRUE(models);
    ComPtr<IDispatch> model = SketchportObject(models.Get(), "Add");
    ASSERT_TRUE(model);
    ComPtr<IDispatch> shapes = SketchportObject(model.Get(), "Shapes");
    ASSERT_TRUE(shapes);
    ASSERT_EQ(SketchportCount(shapes.Get(), "Vertices"), 0);

    // The add-in, made from the registration the register switch wrote.
    ComPtr<IDispatch> addin;
    ASSERT_EQ(ComClient::CreateObject("CVAddin.InsertSolidWorksSketch", addin.Receive(), &error),
              S_OK)
        << error;
    std::vector<std::string> offered;
    // The dialog opens once the command has read the drawing, after calls
    // to the program; the chooser waits for it from the event loop.
    std::function<void()> chooser = [&, turns = 0]() mutable {
        for (CWnd* wnd : WinApp::RunningModalWindows())
            if (wnd->GetWindowText() == "Select Sketch") {
                ChooseSketch(wnd, "Frame", &offered);
                return;
            }
        if (++turns < 100000) WinApp::PostTask([&] { chooser(); });
    };
    WinApp::PostTask([&] { chooser(); });
    const ComClient::LateCallResult run = ComClient::LateCall(
        addin.Get(), "OnCommand", DISPATCH_METHOD,
        {Variant(app.Get()), Variant(std::string("Insert Sketch")), Variant(std::int32_t{0})});
    WinApp::PumpUntilIdle();
    SetFileDialogPresenter(std::move(previousFiles));
    EXPECT_TRUE(run.Ok()) << run.error;
    EXPECT_TRUE(messages.empty()) << messages.front();
    ASSERT_EQ(fileDialogs.size(), 1u);
    EXPECT_NE(fileDialogs[0].filter.find("*.dxf"), std::string::npos);
    // Each layer that holds lines, arcs or circles is a sketch; the off
    // layer's circle is construction geometry of its own sketch.
    EXPECT_EQ(std::set<std::string>(offered.begin(), offered.end()),
              (std::set<std::string>{"Construction", "Frame"}));

    // The frame's four corners and sides, in the program's model.
    EXPECT_EQ(SketchportCount(shapes.Get(), "Vertices"), 4);
    EXPECT_EQ(SketchportCount(shapes.Get(), "Edges"), 4);

    addin = nullptr;
    SketchportCall(app.Get(), "Quit");
}

}  // namespace
