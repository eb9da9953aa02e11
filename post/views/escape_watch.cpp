/*
 * Latches the first Escape press after construction, so later calls keep answering true.
 */
#include "post/views/escape_watch.h"

#include "platform/win/win_defs.h"

namespace ShowSpace {

CEscapeWatch::CEscapeWatch() : m_presses(static_cast<int>(VK_ESCAPE)) {}

bool CEscapeWatch::Fired() {
    if (!m_fired) m_fired = m_presses.Pressed();
    return m_fired;
}

}  // namespace ShowSpace
