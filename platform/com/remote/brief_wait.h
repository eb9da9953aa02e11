#pragma once

// A brief look for a peer's next message before a thread sleeps for it.
//
// A call across processes is a message out and a message back. A thread
// that blocks in poll() or recv() for a message is put to sleep and woken
// again when it comes, and on this machine's processors (virtual ones above
// all) the sleep and the wake-up cost more than a small call itself: over a
// local socket a round trip whose sides keep looking takes about a third of
// one whose sides sleep. In a conversation (a script's calls one after the
// other) most messages come within tens of microseconds, so a side whose
// last message came that soon looks at its sockets for a short while before
// it sleeps, and gives the processor at every look to whatever else is ready
// to run on it. A side whose last wait was longer (a solve, a script that
// thinks) sleeps at once, so a quiet peer costs one short look at most; and
// where the look gave its processor away (the processors are all busy) the
// side sleeps at once for a while, since looking there only slows the rest.

#include <poll.h>
#include <sched.h>

#include <cerrno>
#include <chrono>

namespace Remote {

class BriefWait {
  public:
    using Clock = std::chrono::steady_clock;

    // A little longer than a script's step between two calls and a small
    // call's work, in a program and a client on a loaded machine.
    static constexpr std::chrono::microseconds kBudget{120};

    // A look that took longer than this lost its processor to another
    // thread for a turn (the machine's processors are busy); an interrupt or
    // a kernel thread on the way takes a few tens of microseconds at most.
    static constexpr std::chrono::microseconds kYieldTaken{200};

    explicit BriefWait(std::chrono::microseconds budget = kBudget,
                       std::chrono::microseconds yieldTaken = kYieldTaken)
        : m_budget(budget), m_yieldTaken(yieldTaken) {}

    // Looks at `fds` (as poll() with a zero timeout does) until one is ready
    // or the budget has passed, when the last wait ended within the budget.
    // Returns poll()'s result of the last look: above zero when one is ready
    // (their `revents` set), zero when the thread should block, below zero
    // on an error (errno set).
    int Look(pollfd* fds, nfds_t count);

    // The message the wait was for has come (after Look and whatever
    // blocking wait followed it).
    void Ended();

  private:
    // For this long after a yield that ran another thread, the thread
    // sleeps at once.
    static constexpr std::chrono::milliseconds kSharedFor{50};

    std::chrono::microseconds m_budget;
    std::chrono::microseconds m_yieldTaken;
    Clock::time_point m_sharedUntil;
    Clock::time_point m_since;
    bool m_waiting = false;
    bool m_lastShort = true;
};

// Defined here, not in the library: the window layer (a shared library) uses
// it beside programs that link this library statically, and a definition in
// both would be two copies of the library's globals in one process.
inline int BriefWait::Look(pollfd* fds, nfds_t count) {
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

inline void BriefWait::Ended() {
    if (!m_waiting) return;
    m_waiting = false;
    m_lastShort = Clock::now() - m_since <= m_budget;
}

}  // namespace Remote
