#pragma once
// The work of Atelpoint: one point of a study solved in this process by a
// private copy of the exploring object, with a Calvex of its own.

#include <cstdio>
#include <memory>
#include <string>

#include "study/atelion/point_files.h"

namespace Atelion {

// A worker slot: one private copy of the exploring object in `folder`
// ("work"), initialised once, and one Calvex of its own (runtime folder
// "run"), for every point the slot solves; states and errors go to `log`
// (may be null). Sparing a Calvex start and the object's set-up per point
// is what lets several slots side by side pay off.
class PointSlot {
  public:
    PointSlot(const std::string& folder, std::FILE* log);
    ~PointSlot();
    PointSlot(const PointSlot&) = delete;
    PointSlot& operator=(const PointSlot&) = delete;
    // Copies, loads and initialises the object and starts the slot's
    // Calvex, so that the first point pays for none of it. False with
    // `error` when the object cannot be had (the Calvex start failing is
    // only told on the log: the object may not need it). Never raises.
    bool Open(const SlotObject& object, std::string* error);
    // Solves one point (opening the object first when it is not). Never
    // raises.
    PointResult Solve(const PointRequest& request);
    // Lets go of the object, quits the slot's Calvex and ends its children.
    void Close();

  private:
    bool OpenObject(const SlotObject& object, std::string* error);
    struct State;
    std::unique_ptr<State> m;
};

// Serves the slot folder through the channel `channelFd` (slot_channel.h):
// loads the object when told, solves each point handed to it in the order
// handed, writing its result file (renamed into place) and saying DONE (or
// says WITHDRAWN for a point withdrawn before it was begun), until QUIT,
// the end of the channel (the study has gone), a stop, or a point that was
// not solved
// (the slot ends after it, so a Calvex that died fails that point alone).
// It sleeps on the channel between messages. A folder that is not the
// user's own and private, or a file outside it, is refused ("REFUSED" on
// the log). Exit code: 0 ended as asked, 1 after a failed point or a
// refusal, 2 stopped.
int ServeSlot(const std::string& folder, int channelFd, std::FILE* log);
// Solves the request in `folder` (made when missing: the object's copy in
// "work", the private runtime folder "run"), telling states and errors on
// `log` (a FILE*, may be null). Never raises.
PointResult SolvePoint(const PointRequest& request, const std::string& folder, std::FILE* log);

// The point stops: at the object's next state, or at once when its
// automation calls fail because its Calvex was ended; a slot waiting for
// its next message wakes (PointStopFd becomes readable).
void RequestPointStop();
int PointStopFd();
// Ends this process's own children (its Calvex): SIGTERM, SIGKILL after
// `graceMs`, and reaps them.
void EndOwnChildren(int graceMs);

}  // namespace Atelion
