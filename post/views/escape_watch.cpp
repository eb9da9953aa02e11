#include "post/views/escape_watch.h"

#include "platform/win/async_key_state.h"
#include "platform/win/win_defs.h"

namespace ShowSpace {

namespace {

constexpr short kKeyDown = static_cast<short>(0x8000);
constexpr short kKeyPressed = 1;

}  // namespace

CEscapeWatch::CEscapeWatch() {
    // Reading once forgets a press from before.
    m_heldBefore = (GetAsyncKeyState(static_cast<int>(VK_ESCAPE)) & kKeyDown) != 0;
}

bool CEscapeWatch::Fired() {
    if (m_fired) return true;
    const short state = GetAsyncKeyState(static_cast<int>(VK_ESCAPE));
    if ((state & kKeyDown) == 0) m_heldBefore = false;
    m_fired = (state & kKeyPressed) != 0 || ((state & kKeyDown) != 0 && !m_heldBefore);
    return m_fired;
}

}  // namespace ShowSpace
