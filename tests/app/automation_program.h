#pragma once
// Calvex started in-process with its windows (offscreen), and a client that
// creates Calvora.Application and drives the object model by name through
// IDispatch, as a script does. Copies of the shipped examples are made in a
// folder of the test's own. Every message box takes its default answer and
// is recorded.

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "app/calvora_app.h"
#include "app/main_frame.h"
#include "corvane/corvane.h"
#include "examples/example_set.h"
#include "platform/com/class_objects.h"
#include "platform/com/com_ptr.h"
#include "platform/message_box.h"
#include "platform/win/win_app.h"
#include "problem/solver_threads.h"
#include "tests/app/calvex_runs.h"
#include "tests/app/program_environment.h"
#include "tests/automation/automation_test_support.h"
#include "tests/temp_dir.h"

namespace test_support {

class AutomationProgram : public ::testing::Test, protected ProgramEnvironment {
  protected:
    void SetUp() override {
        // Files a client names without a folder land in the test's own.
        m_cwd = std::filesystem::current_path();
        std::filesystem::current_path(files.Path());
        program.SetErrorStream(err);
        const char* argv[] = {"Calvex"};
        ASSERT_TRUE(program.InitInstance(1, argv)) << err.str();
        WinApp::PumpUntilIdle();
        void* raw = nullptr;
        ASSERT_EQ(CoCreateInstance(Corvane::CLSID_Application, nullptr, CLSCTX_LOCAL_SERVER,
                                   IID_IDispatch, &raw),
                  S_OK);
        application.Attach(static_cast<IDispatch*>(raw));
    }
    void TearDown() override {
        // The client ends the program: documents close without asking, their
        // changes discarded, and the main window closes.
        ProblemSpace::WaitForSolverThreads();
        if (application) Call(App(), "Quit");
        application = nullptr;
        if (CMainFrame* main = program.GetMainFrame()) main->SendMessage(WM_CLOSE);
        WinApp::PumpUntilIdle();
        program.ExitInstance();
        std::error_code ec;
        std::filesystem::current_path(m_cwd, ec);
    }

    IDispatch* App() const { return application.Get(); }

    // A copy of shipped example `name` in folder `folder` (the example's
    // name when empty) of the test's files; the path of its problem file.
    std::string CopyOf(const std::string& name, const std::string& folder = {}) {
        const Examples::Example* e = Examples::FindExample(name);
        EXPECT_NE(e, nullptr) << name;
        if (e == nullptr) return {};
        const std::string where = files.File(folder.empty() ? name : folder);
        CopyExample(*e, where);
        return e->ProblemPath(where);
    }

    // The object a member returns (S_OK expected), as a reference of its own.
    static ComPtr<IDispatch> Object(IDispatch* object, const std::string& name,
                                    std::vector<Variant> args = {}) {
        Variant value = Get(object, name, std::move(args));
        EXPECT_EQ(value.vt, VT_DISPATCH) << name;
        return value.vt == VT_DISPATCH ? ComPtr<IDispatch>(value.pdispVal) : nullptr;
    }
    // Documents.Open of a path.
    ComPtr<IDispatch> Open(const std::string& collection, const std::string& path) {
        ComPtr<IDispatch> documents = Object(App(), collection);
        ScriptResult result;
        Invoke(result, documents.Get(), "Open", DISPATCH_METHOD, {Variant(path)});
        EXPECT_EQ(result.hr, S_OK) << path << ": " << result.Description();
        return result.value.vt == VT_DISPATCH ? ComPtr<IDispatch>(result.value.pdispVal) : nullptr;
    }
    // The identity of an object (its IUnknown), to compare two references.
    static IUnknown* Identity(IDispatch* object) {
        return ComPtr<IDispatch>(object).As<IUnknown>().Get();
    }

    std::vector<std::string> asked;
    ScopedMessageBoxPresenter responder{[this](const std::string& text, unsigned style) {
        asked.push_back(text);
        return DefaultMessageBoxAnswer(style);
    }};
    std::ostringstream err;
    CCalvoraApp program;
    ComPtr<IDispatch> application;
    TempDir files;

  private:
    std::filesystem::path m_cwd;
};

// Invokes a member and answers the failure code the member gave (the scode
// of the exception information when Invoke says DISP_E_EXCEPTION).
inline HRESULT MemberResult(IDispatch* object, const std::string& name, std::uint16_t flags,
                            std::vector<Variant> args = {}) {
    ScriptResult result;
    Invoke(result, object, name, flags, std::move(args));
    return result.hr == DISP_E_EXCEPTION ? result.info.scode : result.hr;
}

}  // namespace test_support
