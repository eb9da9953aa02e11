// The object model's window collection at 10, 100 and 1000 open document
// windows (and 2000 for Count and ActiveWindow), in process, headless (the program's main frame,
// its child frames each with a view, the application object bound as the program binds it):
//   BM_WindowsCount     Application.Windows.Count;
//   BM_WindowsItemEach  Windows.Item(i) for every i from 1 to Count (one
//                       iteration is the whole pass; the counter per_item is
//                       the time of one Item);
//   BM_ActiveWindow     Application.ActiveWindow;
//   BM_NewWindow        Document.NewWindow of a new model at 100 and 800
//                       windows open (the model's own and plain ones), the
//                       main window hidden (second argument 0) or shown (1);
//                       the window made is closed again untimed, so every
//                       call finds the same number open;
//   BM_ShowMainWindow   MainWindow.Visible = True on the hidden main window
//                       with 100 and 900 document windows open, titled
//                       with 8 or 256 characters, in a program a user
//                       started (third argument 0) and in one that serves
//                       clients only (1); hiding it again is not timed.
// Each call makes one list of the windows as they are now, so Count, one
// Item and ActiveWindow grow linearly with the windows, and the pass over
// every Item with their square. Opening the windows is not timed.

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/app_automation.h"
#include "app/calvora_app.h"
#include "app/child_frame.h"
#include "app/main_frame.h"
#include "app/program_wiring.h"
#include "corvane/corvane.h"
#include "platform/com/com_ptr.h"
#include "platform/com/variant.h"
#include "platform/registry/profile.h"
#include "platform/win/frame_window.h"
#include "platform/win/win_app.h"
#include "problem/app_services.h"

namespace {

class NoteView : public CViewWindow {};

// The program as the tests start it, kept for the whole run: a private
// registry under a fresh temporary folder, the main frame, the bound
// application object, and the child frames open now.
class Program {
  public:
    static Program& Get() {
        static Program program;
        return program;
    }
    // Opens or closes child frames until exactly `count` are open.
    void OpenWindows(std::size_t count) {
        while (m_children.size() < count) {
            auto* child = new CChildFrame();
            if (!child->LoadFrame(0, WS_CHILD | WS_VISIBLE, m_frame)) break;
            (new NoteView())->CreateView(child, nullptr);
            child->InitialUpdateFrame(nullptr, true);
            m_children.push_back(child);
        }
        while (m_children.size() > count) {
            m_children.back()->DestroyWindow();
            m_children.pop_back();
        }
        WinApp::PumpUntilIdle();
    }
    // Gives every open child frame a title of `length` characters, each
    // its own.
    void TitleWindows(std::size_t length) {
        for (std::size_t i = 0; i < m_children.size(); ++i) {
            std::string title = "Window " + std::to_string(i + 1) + " ";
            title.resize(std::max(length, title.size()), 'x');
            title.resize(length);
            m_children[i]->SetWindowText(title);
        }
        WinApp::PumpUntilIdle();
    }
    CoCalvoraApp& App() { return *m_object; }
    CMainFrame& Frame() { return *m_frame; }

  private:
    Program() {
        WinApp::EnsureStarted();
        char pattern[] = "/tmp/calvora-bench-XXXXXX";
        if (::mkdtemp(pattern) != nullptr) m_registry = pattern;
        ::setenv("CALVORA_REGISTRY_ROOT", m_registry.c_str(), 1);
        AppProfile().SetRegistryKey("Calvora");
        AppProfile().SetApplicationName("Calvex");
        m_app.InstallServices();
        ProblemSpace::AppServices::Instance().SetLoadingDocument(nullptr);
        m_frame = new CMainFrame();
        m_frame->LoadFrame(128, WS_OVERLAPPED | WS_CAPTION, nullptr);
        SetMainWnd(m_frame);
        m_frame->MoveWindow(40, 30, 900, 700);
        m_frame->ShowWindow(SW_SHOW);
        WinApp::PumpUntilIdle();
        m_binding = std::make_unique<ApplicationAutomation>(m_app, true);
        m_object = &CoCalvoraApp::Instance();
        // The windows of the documents, as the windowed program wires them
        // once its main frame is made.
        WireProgram(m_app, m_frame);
    }
    ~Program() {
        std::error_code ec;
        if (!m_registry.empty()) std::filesystem::remove_all(m_registry, ec);
    }

    std::string m_registry;
    CCalvoraApp m_app;
    CMainFrame* m_frame = nullptr;
    std::unique_ptr<ApplicationAutomation> m_binding;
    CoCalvoraApp* m_object = nullptr;
    std::vector<CChildFrame*> m_children;
};

ComPtr<Corvane::Windows> WindowsOf(CoCalvoraApp& app) {
    ComPtr<Corvane::Windows> windows;
    app.get_Windows(windows.Receive());
    return windows;
}

void BM_WindowsCount(benchmark::State& state) {
    Program& program = Program::Get();
    program.OpenWindows(static_cast<std::size_t>(state.range(0)));
    ComPtr<Corvane::Windows> windows = WindowsOf(program.App());
    std::int32_t count = 0;
    for (auto _ : state) {
        windows->get_Count(&count);
        benchmark::DoNotOptimize(count);
    }
    if (count != state.range(0)) state.SkipWithError("Count is not the number of windows");
    state.counters["windows"] = static_cast<double>(count);
}

void BM_WindowsItemEach(benchmark::State& state) {
    Program& program = Program::Get();
    const auto n = static_cast<std::int32_t>(state.range(0));
    program.OpenWindows(static_cast<std::size_t>(n));
    ComPtr<Corvane::Windows> windows = WindowsOf(program.App());
    std::int32_t found = 0;
    for (auto _ : state) {
        found = 0;
        for (std::int32_t i = 1; i <= n; ++i) {
            Variant index(i);
            ComPtr<Corvane::Window> window;
            if (windows->Item(index, window.Receive()) == S_OK) ++found;
        }
    }
    if (found != n) state.SkipWithError("an Item was not found");
    state.counters["windows"] = n;
    state.counters["per_item"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * n,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_ActiveWindow(benchmark::State& state) {
    Program& program = Program::Get();
    program.OpenWindows(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        ComPtr<Corvane::Window> window;
        if (program.App().get_ActiveWindow(window.Receive()) != S_OK) {
            state.SkipWithError("no active window");
            break;
        }
    }
    state.counters["windows"] = static_cast<double>(state.range(0));
}

void BM_NewWindow(benchmark::State& state) {
    Program& program = Program::Get();
    const auto open = static_cast<std::size_t>(state.range(0));
    const bool shown = state.range(1) != 0;
    // A new model with its window, and plain windows up to the number.
    ComPtr<Corvane::Documents> models;
    ComPtr<Corvane::IDocument> model;
    if (program.App().get_Models(models.Receive()) != S_OK ||
        models->Add(model.Receive()) != S_OK) {
        state.SkipWithError("no new model");
        return;
    }
    program.OpenWindows(open - 1);
    program.Frame().ShowWindow(shown ? SW_SHOW : SW_HIDE);
    WinApp::PumpUntilIdle();
    for (auto _ : state) {
        ComPtr<Corvane::Window> window;
        if (model->NewWindow(window.Receive()) != S_OK) {
            state.SkipWithError("NewWindow made no window");
            break;
        }
        state.PauseTiming();
        window->Close(0, nullptr);
        WinApp::PumpUntilIdle();
        state.ResumeTiming();
    }
    model->Close(0, nullptr);
    program.Frame().ShowWindow(SW_SHOW);
    WinApp::PumpUntilIdle();
    state.counters["windows"] = static_cast<double>(open);
}

void BM_ShowMainWindow(benchmark::State& state) {
    Program& program = Program::Get();
    const auto open = static_cast<std::size_t>(state.range(0));
    // A program started for clients stays so: its cases run last.
    if (state.range(2) != 0) program.App().SetStartedForClients();
    program.OpenWindows(open);
    program.TitleWindows(static_cast<std::size_t>(state.range(1)));
    ComPtr<Corvane::Window> main;
    if (program.App().get_MainWindow(main.Receive()) != S_OK) {
        state.SkipWithError("no main window");
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        main->put_Visible(0);
        WinApp::PumpUntilIdle();
        state.ResumeTiming();
        main->put_Visible(-1);
        WinApp::PumpUntilIdle();
    }
    if (!program.Frame().IsWindowVisible()) state.SkipWithError("the main window was not shown");
    state.counters["windows"] = static_cast<double>(open);
    state.counters["title"] = static_cast<double>(state.range(1));
}

// 2000 as well for the two single calls: a fourth point to tell linear
// growth from the caches' steps.
BENCHMARK(BM_WindowsCount)->Arg(10)->Arg(100)->Arg(1000)->Arg(2000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_WindowsItemEach)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ActiveWindow)->Arg(10)->Arg(100)->Arg(1000)->Arg(2000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_NewWindow)
    ->Args({100, 0})
    ->Args({800, 0})
    ->Args({100, 1})
    ->Args({800, 1})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ShowMainWindow)
    ->Args({100, 8, 0})
    ->Args({900, 8, 0})
    ->Args({100, 256, 0})
    ->Args({900, 256, 0})
    ->Args({100, 8, 1})
    ->Args({900, 8, 1})
    ->Args({900, 256, 1})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

}  // namespace
