#pragma once
// Helpers of the edge geometry (the members live on maEdge, model_records.h):
// the scratch edge used for temporary tests and the step law of graded mesh
// nodes.

#include <cstdint>

#include "model/model_records.h"

namespace ModelOnlySpace {

// A free-standing edge with two vertex records of its own, for temporary
// tests: tip 1 points to `start`, tip 0 to `end`, both spacings 0,
// innerCount -1. Nothing of it is part of a model (no FlagLinked), so its
// writers save nothing. It cannot be copied or moved (its tips point into
// it).
struct ScratchEdge {
    maEdge edge;
    maNode start;
    maNode end;

    ScratchEdge(FloatPoint a, FloatPoint b, float radius);
    ScratchEdge(const ScratchEdge&) = delete;
    ScratchEdge& operator=(const ScratchEdge&) = delete;
};

// The step law of a stretch graded between end spacings a and b
// (ratio = b/a) with `steps` pieces: the pieces grow by the constant factor
// q = ratio^(1/steps), and the first piece is the fraction
// f = (1 - q)/(1 - ratio) of the stretch (so that the pieces add up to it),
// or 1/steps when q lies within 2^-23 of 1. A ratio that is not positive and
// finite gives uniform steps (q = 1).
struct GradingStepsResult {
    double q = 1.0;
    double f = 1.0;
};
GradingStepsResult GradingSteps(double ratio, int32_t steps);

}  // namespace ModelOnlySpace
