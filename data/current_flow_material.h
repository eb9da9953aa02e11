#pragma once
// The material of a current-flow block as the field computations take it.
//
// A current-flow block label stores its material as the resistivities in X
// and in Y (ohm m; `CFAreaBody`, items 0 and 1 of two floats, no formula or
// curve). The solver input, the post-solve stage and the post-processor
// compute with conductivities (S/m), so every one of them takes the decoded
// block's pair through here: conductivity = 1 / resistivity per direction, a
// stored 0 meaning no material in that direction (conductivity 0, never a
// division by zero).
//
// `CurrentFlow::ConductivitiesOf`, the conductivities of a decoded current-flow block
// (`CFAreaBody`, whose `ReadResistivities` reads the stored pair X and Y, ohm m) for every reader
// that computes with it: conductivity 1 / resistivity per direction, a stored 0 giving 0 (no
// material); a resistivity without a conductivity (negative, not finite, too small to invert in
// float) is refused with archive exception 5. `DecodeConductivities` does the same for one item.
// `ConductivityOfResistivity` is the value rule alone.

#include <optional>
#include <string>

class ItemRef;
struct CFAreaBody;

namespace CurrentFlow {

struct Conductivities {
    float x = 0.0f;  // S/m
    float y = 0.0f;
};

// The conductivity of one stored resistivity: 0 for 0, else 1 / rho.
// Nothing for a value that has no conductivity: negative, not finite, or so
// small that its reciprocal exceeds the float range.
std::optional<float> ConductivityOfResistivity(float resistivity);

// The conductivities of a decoded current-flow block: its resistivities
// inverted. A resistivity with no conductivity is refused with
// CArchiveException(badIndex) naming `where` and the direction.
Conductivities ConductivitiesOf(const CFAreaBody& block, const std::string& where);

// The conductivities of a current-flow block item (code 0 or 1): its two
// stored resistivities, X then Y, inverted. The item must hold the two
// floats (a longer payload is cut to them) and carry neither the formula nor
// a curve bit, since the block stores plain numbers; such an item, a short
// one and a resistivity with no conductivity are refused with
// CArchiveException(badIndex) naming `where`, the code and the offset.
Conductivities DecodeConductivities(const ItemRef& item, const std::string& where);

}  // namespace CurrentFlow
