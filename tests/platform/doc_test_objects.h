#pragma once
// Test doubles for the document layer: a view that records its updates, a
// frame that owns its views and deletes itself when destroyed (as windows
// do), an event log shared by them, and a scope that installs document
// hooks and restores the old ones.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/document.h"
#include "platform/frame.h"
#include "platform/view.h"

namespace doctest_objects {

struct EventLog {
    std::vector<std::string> events;
    void Add(std::string e) { events.push_back(std::move(e)); }
    int Count(const std::string& e) const {
        int n = 0;
        for (const auto& x : events) n += (x == e);
        return n;
    }
};

class FakeFrame;

class RecordingView : public CView {
  public:
    explicit RecordingView(std::string name, FakeFrame* frame = nullptr)
        : m_name(std::move(name)), m_frame(frame) {}
    struct Update {
        CView* sender;
        std::intptr_t hint;
        void* object;
    };
    std::vector<Update> updates;
    std::function<void()> onUpdate;
    void OnUpdate(CView* sender, std::intptr_t hint, void* object) override {
        updates.push_back({sender, hint, object});
        if (onUpdate) onUpdate();
    }
    CFrameWnd* GetParentFrame() const override;
    const std::string& Name() const { return m_name; }

  private:
    std::string m_name;
    FakeFrame* m_frame;
};

// Owns its views; DestroyWindow destroys them and then the frame itself.
class FakeFrame : public CFrameWnd {
  public:
    FakeFrame(std::string name, EventLog* log) : m_name(std::move(name)), m_log(log) {}
    ~FakeFrame() override { m_log->Add(m_name + ":deleted"); }

    RecordingView* AddView(CDocument* doc, const std::string& viewName) {
        views.push_back(std::make_unique<RecordingView>(viewName, this));
        doc->AddView(views.back().get());
        return views.back().get();
    }

    bool DestroyWindow() override {
        m_log->Add(m_name + ":destroy");
        views.clear();
        delete this;
        return true;
    }
    void InitialUpdateFrame(CDocument*, bool makeVisible) override {
        m_log->Add(m_name + ":initial-update:" + (makeVisible ? "visible" : "hidden"));
    }
    void ActivateFrame(int) override { m_log->Add(m_name + ":activate"); }
    void SetActiveView(CView* view) override {
        activeView = view;
        m_log->Add(m_name + ":active-view");
    }
    CDocument* GetActiveDocument() const override {
        return activeView ? activeView->GetDocument() : nullptr;
    }
    void SetMadeVisible(bool v) override {
        m_log->Add(m_name + ":made-visible:" + (v ? "1" : "0"));
    }

    std::vector<std::unique_ptr<RecordingView>> views;
    CView* activeView = nullptr;

  private:
    std::string m_name;
    EventLog* m_log;
};

inline CFrameWnd* RecordingView::GetParentFrame() const { return m_frame; }

// Installs document hooks that record messages and recent files; restores
// the previous hooks when it goes.
class HookScope {
  public:
    HookScope() : m_saved(DocumentHooks()) {
        DocumentHooks().reportMessage = [this](unsigned id, const std::string& detail) {
            messages.push_back(id);
            details.push_back(detail);
        };
        DocumentHooks().addToRecentFileList = [this](const std::string& path) {
            recentFiles.push_back(path);
        };
        DocumentHooks().askToSave = nullptr;
        DocumentHooks().askSavePath = nullptr;
    }
    ~HookScope() { DocumentHooks() = m_saved; }
    HookScope(const HookScope&) = delete;
    HookScope& operator=(const HookScope&) = delete;

    std::vector<unsigned> messages;
    std::vector<std::string> details;
    std::vector<std::string> recentFiles;

  private:
    DocumentFrameworkHooks m_saved;
};

}  // namespace doctest_objects
