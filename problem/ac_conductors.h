#pragma once
// The conductors of an AC magnetic problem as its results file counts them:
// the conductor block behind the circuit block holds one complex value per
// conductor, in the order of the model's label table. The solver writes the
// block and the post-solve, import and refinement stages read past it or
// take values from it: they all count with this one rule.

#include <cstdint>
#include <vector>

namespace ProblemSpace {

// An area label as the conductor block counts it.
struct ConductorLabel {
    bool area = false;          // the label is used by areas
    bool totalCurrent = false;  // its source is the areas' total current
    bool serial = false;        // its areas are separate conductors in series
    float conductivity = 0.0f;  // 0 for labels of other kinds than AC magnetics
};

// An area as the conductor block counts it: its label (-1 none) and the
// area it lies in (-1 none).
struct ConductorArea {
    std::int32_t label = -1;
    std::int32_t refersTo = -1;
};

// The conductor of every area (-1 none), and the count of conductor values
// in `count`. A label counts when the problem has a circuit and its
// conductivity is not zero, or when its source is a total current or its
// areas are separate conductors. A separate-conductor label makes a
// conductor of every one of its areas that lies in no other area (an area
// inside another area of the same label belongs to that one's conductor);
// any other counted label is one conductor of all its areas.
std::vector<std::int32_t> AssignConductors(const std::vector<ConductorLabel>& labels,
                                           const std::vector<ConductorArea>& areas, bool hasCircuit,
                                           std::int32_t& count);

// The number of conductor values alone.
std::size_t ConductorValueCount(const std::vector<ConductorLabel>& labels,
                                const std::vector<ConductorArea>& areas, bool hasCircuit);

}  // namespace ProblemSpace
