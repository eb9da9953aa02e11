#pragma once
// The work of Atelpoint: one point of a study solved in this process by a
// private copy of the exploring object, with a Calvex of its own.

#include <string>

#include "study/atelion/point_files.h"

namespace Atelion {

// Solves the request in `folder` (made when missing: the object's copy in
// "work", the private runtime folder "run"), telling states and errors on
// `log` (a FILE*, may be null). Never raises.
PointResult SolvePoint(const PointRequest& request, const std::string& folder, std::FILE* log);

// The point stops: at the object's next state, or at once when its
// automation calls fail because its Calvex was ended.
void RequestPointStop();
// Ends this process's own children (its Calvex): SIGTERM, SIGKILL after
// `graceMs`, and reaps them.
void EndOwnChildren(int graceMs);

}  // namespace Atelion
