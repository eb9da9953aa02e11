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

}  // namespace Remote
