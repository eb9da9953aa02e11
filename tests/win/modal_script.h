#pragma once
// Runs the steps of a test one after another from the event loop, each
// after the events the one before it caused: the way a test works a modal
// dialog or menu whose DoModal does not return until a step closes it.

#include <cstddef>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "platform/win/win_app.h"

namespace test_support {

class ModalScript {
  public:
    static void Run(std::vector<std::function<void()>> steps) {
        auto state = std::make_shared<ModalScript>();
        state->m_steps = std::move(steps);
        WinApp::PostTask([state] { Next(state); });
    }

  private:
    static void Next(const std::shared_ptr<ModalScript>& state) {
        if (state->m_index >= state->m_steps.size()) return;
        state->m_steps[state->m_index++]();
        WinApp::PostTask([state] { Next(state); });
    }

    std::vector<std::function<void()>> m_steps;
    std::size_t m_index = 0;
};

}  // namespace test_support
