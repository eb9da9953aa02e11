#pragma once
// The comparison of one solved example with its analytic answer, as
// calvora_check_examples makes it for every example: the values and field
// vectors at the example's probes (the nearest mesh node standing for each),
// the largest and root-mean-square nodal errors over the mesh against the
// example's tolerances, and the example's own further checks (layer times,
// circuit current, impedance, current through layers, refinement).

#include <cstdio>
#include <string>

namespace Examples {

struct Example;

// Reads the example's results in `folder` and compares them, printing what
// it compares to `out`. True when every comparison lies within its
// tolerance; false when one does not, or when the results cannot be read
// (missing, damaged, of another layout).
bool CheckExample(const Example& example, const std::string& folder, std::FILE* out);

}  // namespace Examples
