#include "platform/com/remote/brief_wait.h"

#include <sched.h>

#include <cerrno>

namespace Remote {

int BriefWait::Look(pollfd* fds, nfds_t count) {
    const Clock::time_point start = Clock::now();
    if (!m_waiting) {
        m_since = start;
        m_waiting = true;
    }
    if (!m_lastShort || start < m_sharedUntil) return 0;
    const Clock::time_point end = m_since + m_budget;
    Clock::time_point looked = start;
    for (;;) {
        const int ready = ::poll(fds, count, 0);
        if (ready > 0 || (ready < 0 && errno != EINTR)) return ready;
        const Clock::time_point now = Clock::now();
        // A look that took long lost its processor to another thread for a
        // turn (at a yield or taken from it): the processors are busy (other
        // programs, or more peers than processors), and looking only takes
        // turns from them. The thread sleeps, as it does for a while from
        // now on.
        if (now - looked > m_yieldTaken) {
            m_sharedUntil = now + kSharedFor;
            return 0;
        }
        if (now >= end) return 0;
        // Another thread or process ready on this processor runs first: a
        // look that held the processor from the peer would only delay the
        // message it waits for.
        ::sched_yield();
        looked = now;
    }
}

void BriefWait::Ended() {
    if (!m_waiting) return;
    m_waiting = false;
    m_lastShort = Clock::now() - m_since <= m_budget;
}

}  // namespace Remote
