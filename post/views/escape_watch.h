#pragma once
// Escape during a long step (a trace, a picture drawn on the screen): armed
// at construction (a press before it does not count), Fired() answers
// whether Escape was pressed since. A key still held from before (the
// press that closed a dialog over the window, which comes up only after
// the window was uncovered and painted, or never reaches the program) is
// no request to stop. The same test as the model editor's redraw, through
// the window layer's key presses.

#include "platform/win/async_key_state.h"

namespace ShowSpace {

class CEscapeWatch {
  public:
    CEscapeWatch();
    bool Fired();

  private:
    AsyncKeyState::KeyPressWatch m_presses;
    bool m_fired = false;
};

}  // namespace ShowSpace
