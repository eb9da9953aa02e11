#pragma once
// PointSlots: the worker slots of a study that solves several points at
// once. Each slot is a point solver (Atelpoint --slot) in a private folder
// of the study's job folder, with a channel of its own (slot_channel.h).
// A slot is started before any point is handed to it: it loads its copy of
// the exploring object, initialises it and starts its Calvex straight away,
// so the first point of a slot does not pay for that; the slots are kept
// from one sweep to the next of a session. Neither side looks at files by
// the clock: a message on the channel wakes the side that waits, and a
// slot that dies closes its channel, which wakes the study too.
//
// A point handed out lives in the slot's folder ("point-N/request.txt",
// "point-N/result.txt"); its result is read when the slot says DONE. A slot
// may be handed its next point while it solves one, so that it goes on to
// it without waiting for the study to take the result and answer; the
// slot solves its points in the order handed. A slot that ends while it
// holds points fails the one it was solving alone, with how it ended, and
// gives the others back unbegun; a slot ends by itself after a point it
// did not solve.
//
// When this process may run on at least as many processors as slots are
// wanted, they are shared out: each slot (and the Calvex it starts) runs
// on a group of them that no other slot holds, the groups as even as the
// count allows (four processors and four slots: one each; eight and two:
// four each, which a slot's Calvex solves with). A point is some seventy
// calls from the slot to its Calvex and back: within its group each call
// hands over to a program whose memory is still in those processors'
// caches, and the slots never take each other's processors; left to the
// scheduler, the eight programs of four slots were spread and moved over
// the four processors, and each slot's first point took half as long
// again. With fewer processors than slots the slots are left to the
// scheduler.

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "study/atelion/point_files.h"
#include "study/atelion/slot_channel.h"

namespace Atelion {

// The processors a new slot keeps to, when `count` slots share the study's
// processors `own` (in order) and the slots already running hold `held`:
// `own` cut into `count` groups as even as the count allows, the first
// group no running slot holds any processor of; none when there are fewer
// processors than slots or every group is held.
std::vector<int> FreeProcessorGroup(const std::vector<int>& own, int count,
                                    const std::vector<std::vector<int>>& held);

class PointSlots {
  public:
    PointSlots();
    ~PointSlots();
    PointSlots(const PointSlots&) = delete;
    PointSlots& operator=(const PointSlots&) = delete;

    // Runs `count` slots of the point solver `solver` for the object: slots
    // serving another object (or another solver) are quit first, missing
    // ones started, surplus idle ones quit. Returns at once; the slots get
    // ready on their own. False with `error` when the job folder or a slot
    // cannot be made or started (the slots that run stay).
    bool Ensure(const std::string& solver, const SlotObject& object, int count, std::string* error);
    // Slots that run, ready ones (object loaded, Calvex running), and ones
    // that hold a point or more.
    int Count() const { return static_cast<int>(m_slots.size()); }
    int Ready() const;
    int Busy() const;
    // The slots' processes (point solvers; their Calvex are their children).
    std::vector<pid_t> Processes() const;

    // Hands the point `index` with `request` to a slot without a point (a
    // ready one first) or, with `queue`, to a ready slot that solves one
    // point and holds no other (the one that began first). False when no
    // slot takes it (`error` empty) or the hand-over failed (`error` says
    // why).
    bool HandOut(std::size_t index, const PointRequest& request, bool queue, std::string* error);
    // Withdraws every point handed out and not yet begun: each is given
    // back by Collect as unsolved; points being solved finish.
    void Withdraw();

    // Takes, without waiting, what the slots have said: results of finished
    // points as (index, result); points given back unbegun (withdrawn, or
    // behind a point after which their slot ends) in `unsolved`; and slots
    // that ended, reaped and dropped (the point one was solving fails with
    // how it ended). True when anything changed.
    bool Collect(std::vector<std::pair<std::size_t, PointResult>>* finished,
                 std::vector<std::size_t>* unsolved);
    // The channels to wait on: one becomes readable when its slot says
    // something or ends.
    std::vector<int> Channels() const;
    // Waits (no window) until every slot has said whether its object is
    // ready, or has ended.
    void WaitUntilAnswered();

    // Ends every slot at once (SIGTERM, SIGKILL after `graceMs`; a slot
    // ends its Calvex on SIGTERM) and removes the job folder.
    void EndAll(int graceMs);
    // Asks every slot to quit, which quits its Calvex; one that has not
    // ended after 15 s is ended. Removes the job folder.
    void Close();

  private:
    struct Held;
    struct Slot;
    // The processors for a new slot of `count` (see above), or none.
    std::vector<int> FreeProcessors(int count) const;
    void Drop(std::size_t at);
    void RemoveJobFolder();

    std::string m_solver;
    SlotObject m_object;
    std::string m_jobs;
    int m_made = 0;
    std::uint64_t m_handed = 0;
    std::vector<std::unique_ptr<Slot>> m_slots;
};

}  // namespace Atelion
