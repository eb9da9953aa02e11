#pragma once
// What the circuit window tests share: a circuit document shown in the
// editor view inside a plain frame (offscreen), world points turned into
// the client pixels the user would click, gestures made of real mouse and
// key events (each step after the events of the one before, so the
// trackers' loops see them as a user's), the commands as the menus send
// them, and the message boxes shown (answered as the test says).

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/geometry.h"
#include "circuit/circuit_doc.h"
#include "circuit/circuit_file.h"
#include "circuit/views/circuit_view.h"
#include "platform/message_box.h"
#include "platform/resources.h"
#include "platform/win/input_sim.h"
#include "platform/win/win_app.h"
#include "tests/scoped_profile.h"
#include "tests/views/views_test_support.h"
#include "tests/win/modal_script.h"

namespace circuit_views_test {

using Step = std::function<void()>;

// The elements of a circuit as the file describes them, for comparisons.
inline std::vector<CircuitFileElement> Records(const CCircuitDoc& doc) { return doc.GetRecords(); }

inline bool SameRecords(const std::vector<CircuitFileElement>& a,
                        const std::vector<CircuitFileElement>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const CircuitFileElement &x = a[i], &y = b[i];
        if (x.device != y.device || x.code != y.code || x.name != y.name || x.value != y.value ||
            x.third != y.third || !(x.Pin(0) == y.Pin(0)) || !(x.Pin(1) == y.Pin(1)))
            return false;
    }
    return true;
}

class CircuitWindowTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(views_test::UseOffscreenPlatform());
        Reset();
    }
    void TearDown() override { CloseWindow(); }

    // A fresh document and no window (a table's next row).
    void Reset() {
        CloseWindow();
        doc = std::make_unique<CCircuitDoc>();
        doc->m_bAutoDelete = false;
        boxes.clear();
        answer = kIdOk;
    }
    void CloseWindow() {
        if (frame && frame->m_hWnd != nullptr) frame->DestroyWindow();
        frame.reset();
        view = nullptr;
        WinApp::PumpUntilIdle();
    }

    // The circuit holds `records` (not modified, no undo steps).
    void Load(const std::vector<CircuitFileElement>& records) {
        doc->SetRecords(records);
        doc->SetModifiedFlag(false);
        doc->RebuildNodes();
    }

    // The editor on the document, showing about `world` in a window of
    // `size` pixels.
    void Show(const FloatRect& world = {-100.0f, -100.0f, 300.0f, 300.0f}, int size = 520) {
        frame = std::make_unique<views_test::TestFrame>();
        ASSERT_TRUE(frame->CreateEx(0, kCustomWindowClass, "Circuit", WS_OVERLAPPED,
                                    CRect(0, 0, size, size), nullptr, 0));
        view = new CCircuitView();
        ASSERT_TRUE(view->CreateView(frame.get(), doc.get()));
        frame->SetActiveView(view);
        frame->ShowWindow(SW_SHOW);
        frame->RecalcLayout();
        WinApp::PumpUntilIdle();
        view->OnInitialUpdate();
        view->SetWorldRect(world, true);
        WinApp::PumpUntilIdle();
    }

    CPoint At(float x, float y) const { return view->WorldToClient(FloatPoint{x, y}); }
    CPoint At(FloatPoint p) const { return At(p.x, p.y); }

    void Command(UINT id) {
        view->SendMessage(WM_COMMAND, id, 0);
        WinApp::PumpUntilIdle();
    }
    CCmdUI State(UINT id) {
        CCmdUI ui;
        ui.m_nID = id;
        view->OnCmdMsg(id, -1, &ui, nullptr);
        return ui;
    }

    // ---- Gestures ----
    Step MoveTo(FloatPoint p, UINT modifiers = 0) {
        return [this, p, modifiers] { InputSim::MouseMove(view, At(p), true, modifiers); };
    }
    Step ReleaseAt(FloatPoint p, UINT modifiers = 0) {
        return [this, p, modifiers] { InputSim::MouseUp(view, At(p), false, modifiers); };
    }
    Step Key(UINT key) {
        return [this, key] { InputSim::PressKey(view, key); };
    }
    // A left press at `p`, then the steps while the button is held.
    void Press(FloatPoint p, std::vector<Step> steps, UINT modifiers = 0) {
        test_support::ModalScript::Run(std::move(steps));
        InputSim::MouseDown(view, At(p), false, modifiers);
        WinApp::PumpUntilIdle();
    }
    // A left drag through the points, released at the last.
    void Drag(const std::vector<FloatPoint>& path, UINT modifiers = 0) {
        std::vector<Step> steps;
        for (std::size_t i = 1; i < path.size(); ++i) steps.push_back(MoveTo(path[i], modifiers));
        steps.push_back(ReleaseAt(path.back(), modifiers));
        Press(path.front(), std::move(steps), modifiers);
    }
    void ClickAt(FloatPoint p, UINT modifiers = 0) {
        Press(p, {ReleaseAt(p, modifiers)}, modifiers);
    }

    // ---- What the document holds ----
    std::int32_t Count() const { return doc->CountElements(); }
    std::int32_t Devices(std::int32_t code) const {
        std::int32_t n = 0;
        for (const auto& e : doc->GetElements())
            if (e && e->IsDevice() && static_cast<const CCircDevice&>(*e).code == code) ++n;
        return n;
    }
    const CCircDevice* DeviceNamed(const std::string& name) const {
        for (const auto& e : doc->GetElements())
            if (e && e->IsDevice() && static_cast<const CCircDevice&>(*e).name == name)
                return static_cast<const CCircDevice*>(e.get());
        return nullptr;
    }
    std::vector<const CCircWire*> Wires() const {
        std::vector<const CCircWire*> wires;
        for (const auto& e : doc->GetElements())
            if (e && !e->IsDevice()) wires.push_back(static_cast<const CCircWire*>(e.get()));
        return wires;
    }
    std::size_t Steps() const { return doc->GetUndoManager().UndoCount(); }

    test_support::ScopedProfile profile{"CircuitViewsTest", "Calvex"};
    std::unique_ptr<CCircuitDoc> doc;
    std::unique_ptr<views_test::TestFrame> frame;
    CCircuitView* view = nullptr;

    // The message boxes shown, each answered with `answer`.
    std::vector<std::string> boxes;
    int answer = kIdOk;
    ScopedMessageBoxPresenter presenter{[this](const std::string& text, unsigned) {
        boxes.push_back(text);
        return answer;
    }};
};

}  // namespace circuit_views_test
