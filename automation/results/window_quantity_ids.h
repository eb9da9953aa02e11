#pragma once
// The local quantity ids of the result windows' objects (table columns,
// plot curves, grid export) and the family codes they stand for.
//
// General family: ids 0-13 are codes 0-13, ids 101-105 codes 14-18, ids
// 14-17 codes 19-22 (the components along the contour). Stress family: ids
// 200-228 are codes 0-28. An id of 5000 or more is an integral id and
// gives the integral code it names (IntegralCodeOfId), 0 when it names
// none. AC family (kinds 6 and 8): an id names a quantity of the kind's
// catalogue (ShowSpaceEddy::QuantityIdToCodeAC), which stands for the
// window code of that quantity (ShowSpaceEddy::QuantityFamilyCode); the
// material values have no window code. An id the family does not know
// gives -1 in the general and AC families and 0 in the stress family.

#include <cstdint>

namespace Automation {

// The family code of a quantity id, as above.
int WindowCodeOfQuantityId(int problemKind, std::int32_t id);
// The id of a local code; -1 (general) or 200 (stress) for a code that has
// none.
std::int32_t WindowQuantityIdOfCode(int problemKind, int code);

}  // namespace Automation
