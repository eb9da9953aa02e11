#pragma once
// What the study program's tests share: a private registry with the
// iterator catalogue (Linear and Random, created here as the plug-in's C++
// iterators), a scripted message box that records what was shown, and a
// small exploring object of two geometric inputs, one physical input and
// two results whose answer is known.

#include <sys/syscall.h>

#include <chrono>
#include <cstddef>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/message_box.h"
#include "platform/registry/registry.h"
#include "study/atelion/exploring_object.h"
#include "study/atelion/iterator_manager.h"
#include "study/atelion/study_registry.h"
#include "study/atelion/study_window.h"
#include "study/random/random_iterator.h"
#include "tests/temp_dir.h"

namespace atelion_test {

// Whether the thread whose /proc folder is `task` ("/proc/PID" for a
// process's main thread, "/proc/self/task/TID") comes to sleep in poll or
// ppoll with no time limit: a wait that only the awaited event ends, not a
// look at the clock. The thread is watched until it sleeps in one of them
// (bounded by a count of looks, never by a duration that is asserted);
// `seen` gets its /proc syscall line.
inline bool SleepsInPollWithoutLimit(const std::string& task, std::string* seen) {
    for (int look = 0; look < 20000; ++look) {
        std::string stat, call;
        std::getline(std::ifstream(task + "/stat"), stat);
        std::getline(std::ifstream(task + "/syscall"), call);
        const auto close = stat.rfind(')');
        const char state =
            close != std::string::npos && close + 2 < stat.size() ? stat[close + 2] : '?';
        std::istringstream fields(call);
        std::string nr, fds, count, limit;
        fields >> nr >> fds >> count >> limit;
        if (state == 'S') {
#ifdef SYS_poll
            if (nr == std::to_string(SYS_poll)) {
                *seen = call;
                return limit == "0xffffffffffffffff" || limit == "0xffffffff";
            }
#endif
            if (nr == std::to_string(SYS_ppoll)) {
                *seen = call;
                return limit == "0x0";
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    *seen = "never asleep in poll";
    return false;
}

// A private registry for one test, with the catalogue entries "Linear" and
// "Random"; the environment is restored when it goes.
class StudyRegistry {
  public:
    StudyRegistry() {
        ::setenv("CALVORA_REGISTRY_ROOT", dir.File("registry").c_str(), 1);
        Atelion::WriteRegValue("Iterators\\Linear", "Class", std::string("Iterator.linear"));
        Atelion::WriteRegValue("Iterators\\Random", "Class", std::string("Iterator.random"));
    }
    ~StudyRegistry() { ::unsetenv("CALVORA_REGISTRY_ROOT"); }
    test_support::TempDir dir;
};

inline Atelion::IteratorFactory CppIterators() {
    return [](const std::string& cls) -> std::shared_ptr<AK::Iterator> {
        if (cls == "Iterator.linear") return std::make_shared<LinearIterator>();
        if (cls == "Iterator.random") return std::make_shared<RandomIterator>();
        return nullptr;
    };
}

// Answers boxes from a script (the default answer once it runs out) and
// keeps every text shown.
class ScriptedBoxes {
  public:
    explicit ScriptedBoxes(std::vector<int> answers = {})
        : m_answers(std::move(answers)), m_scope([this](const std::string& text, unsigned style) {
              shown.push_back(text);
              if (m_next < m_answers.size()) return m_answers[m_next++];
              return DefaultMessageBoxAnswer(style);
          }) {}
    std::vector<std::string> shown;

  private:
    std::vector<int> m_answers;
    std::size_t m_next = 0;
    ScopedMessageBoxPresenter m_scope;
};

// Inputs: "Inner radius" a (geometric, mm, 2 to 18), "Outer radius" b
// (geometric, mm, 2 to 40), "Permittivity" (physical). Results:
// "Capacitance" = a + b / 100 + eps, "Sum" = a + b. GetResult reads the
// varied values from the inputs it is given.
class FakeObject : public Atelion::ExploringObject {
  public:
    explicit FakeObject(std::string folder) : m_folder(std::move(folder)) {}
    std::string Author() override { return "2.5"; }
    std::string Name() override { return "Coax"; }
    std::string Version() override { return "1.0"; }
    std::string Sketch() override { return ""; }
    std::string Path() override { return m_folder; }
    std::shared_ptr<AK::Parameters> Parameters() override {
        auto p = std::make_shared<AK::Parameters>();
        p->AddNew(AK::ParamType::akGeometrical, "Inner radius", "a", "mm", 4);
        p->AddNew(AK::ParamType::akGeometrical, "Outer radius", "b", "mm", 20);
        p->AddNew(AK::ParamType::akPhysical, "Permittivity", "eps", "", 1);
        if (unitOfOuter) p->Item(std::string("Outer radius"))->Unit = unitOfOuter;
        return p;
    }
    bool Validate(const AK::Parameters& prms, std::string& errMsg) override {
        const auto a = prms.Item(std::string("Inner radius"));
        if (a && a->Value < 0) {
            errMsg = "The inner radius is negative.";
            return false;
        }
        return true;
    }
    std::shared_ptr<AK::VarParameter> GetMinMax(const AK::Parameters&,
                                                const std::string& name) override {
        auto v = std::make_shared<AK::VarParameter>();
        v->Description = name;
        if (name == "Inner radius") {
            v->Min = 2;
            v->Max = 18;
        } else if (name == "Outer radius") {
            v->Min = 2;
            v->Max = 40;
        } else {
            v->Min = 1;
            v->Max = 1;
        }
        return v;
    }
    std::shared_ptr<AK::Parameters> ResultNames() override {
        auto r = std::make_shared<AK::Parameters>();
        for (std::size_t i = 0; i < resultNames.size(); ++i) {
            const auto result = r->AddResult(resultNames[i]);
            if (i < resultUnits.size()) result->Unit = resultUnits[i];
        }
        return r;
    }
    void GetResult(const AK::Parameters& prms, AK::ResultPoint& pt) override {
        ++solved;
        const double a = prms.Item(std::string("Inner radius"))->Value;
        const double b = prms.Item(std::string("Outer radius"))->Value;
        const double eps = prms.Item(std::string("Permittivity"))->Value;
        if (a == failAt) throw Atelion::ObjectError("The region between the conductors is empty.");
        pt.SetValue(1, a + b / 100 + eps);
        pt.SetValue(2, a + b);
        if (messenger && stateText) {
            bool cancel = false;
            messenger->SetState(stateText, cancel);
            if (cancel) ++cancelled;
        }
    }
    bool Visible() override { return visible; }
    void SetVisible(bool v) override { visible = v; }
    void Init(std::shared_ptr<AK::Messenger> m) override { messenger = std::move(m); }

    std::vector<const char*> resultNames = {"Capacitance", "Sum"};
    // The results' units, by position (none beyond the list).
    std::vector<const char*> resultUnits;
    const char* unitOfOuter = nullptr;
    const char* stateText = nullptr;
    double failAt = -1;
    int solved = 0;
    int cancelled = 0;
    bool visible = false;
    std::shared_ptr<AK::Messenger> messenger;

  private:
    std::string m_folder;
};

// The main window as a plain object: what the controller shows is kept in
// fields a test reads.
class FakeStudyWindow : public Atelion::StudyWindow {
  public:
    struct Row {
        std::string description, value;
        bool variable = false;
    };
    std::vector<Row> rows;
    std::string from[2], to[2], step[2], min[2], max[2], type[2] = {"Linear", "Linear"};
    int tab = 3;
    std::string status = "Ready", solveCaption = "Solve", savePath;
    bool lockedEnabled = true, closed = false, timerOn = false, solveEnabled = true;
    std::function<void()> onPump;
    int resUpdates = 0;

    void ClearTypes(int) override {}
    void AddType(int, const std::string&) override {}
    void ShowType(int g, const std::string& name) override { type[g] = name; }
    void ShowStepBox(int, bool) override {}
    void ShowCustomButton(int, bool) override {}
    void ShowStepLabel(int, bool, const std::string&) override {}
    void ShowStepUnit(int, bool, const std::string&) override {}
    std::string FromText(int g) const override { return from[g]; }
    std::string ToText(int g) const override { return to[g]; }
    std::string StepText(int g) const override { return step[g]; }
    void EnableMainWindow(bool) override {}
    int CurrentTab() const override { return tab; }
    void SelectTab(int t) override { tab = t; }
    std::string StatusText() const override { return status; }
    void SetStatus(const std::string& text) override { status = text; }
    std::string SolveCaption() const override { return solveCaption; }
    void SetSolveCaption(const std::string& c) override { solveCaption = c; }
    void EnableSolve(bool e) override { solveEnabled = e; }
    void EnableSolvingLocked(bool e) override { lockedEnabled = e; }
    void SetBusyPointer(bool) override {}
    void SetCalvoraCaption(const std::string&) override {}
    void EnableNewOpen(bool) override {}
    int ParameterRows() const override { return static_cast<int>(rows.size()); }
    std::string ParameterDescription(int r) const override {
        return rows[static_cast<std::size_t>(r)].description;
    }
    std::string ParameterValueText(int r) const override {
        return rows[static_cast<std::size_t>(r)].value;
    }
    bool ParameterMarkedVariable(int r) const override {
        return rows[static_cast<std::size_t>(r)].variable;
    }
    std::string MinText(int g) const override { return min[g]; }
    std::string MaxText(int g) const override { return max[g]; }
    std::string TypeText(int g) const override { return type[g]; }
    void FocusField(int, Field) override {}
    void ViewUpdate() override {}
    void ViewUpdateFix() override {}
    void ViewUpdateVar() override {}
    void ViewUpdateRes() override { ++resUpdates; }
    void ViewUpdateCaption() override {}
    std::string AskSavePath(const std::string&) override { return savePath; }
    void EnableTimer(bool on) override { timerOn = on; }
    void PumpEvents() override {
        if (onPump) onPump();
    }
    void Beep() override {}
    void CloseWindow() override { closed = true; }
};

}  // namespace atelion_test
