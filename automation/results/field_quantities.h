#pragma once
// The quantity lists of a results document: FieldQuantities, a collection
// over one of the document's catalogues (local or integral quantities)
// filtered by a tester, and FieldQuantity, one catalogue entry with its
// texts, automation id, descriptor tests and value.
//
// A list copies its catalogue when it is made (texts and descriptors, the
// problem summary of that moment), so it stays readable when its document
// goes; values (FieldQuantity.GetValue) need the document and answer error
// 10032 once it is gone.
//
// Local lists pass the quantities that need no contour direction and, for a
// point inside a block, apply in that block. Integral lists pass every
// integral quantity while the contour has no branch; otherwise the contour
// integrals that fit it: one needing a closed contour only when the
// contour encloses a region, plane-only and axisymmetric-only ones by the
// problem's class, nonlinear-only ones in nonlinear problems.
//
// Items: an empty index fails with error 10000, a number outside 1..Count
// with error 10001; a name is compared without regard to case (S_FALSE and
// null when no quantity has it). Add takes an automation id (translated by
// the family) and answers S_OK when the quantity is in the list afterwards,
// S_FALSE when the catalogue has no such code; Remove answers S_FALSE.
//
// Served for the general and the AC families; the stress family keeps no
// quantity catalogue and its lists are "not available in this build".

#include <cstdint>

#include "corvane/corvane.h"

namespace Automation {

class CShowDocThunk;
class ContourHost;

// A new local-quantity list of the thunk's document in *out: every local
// quantity that applies at (x, y) (`point` false: in no particular block).
HRESULT NewLocalQuantities(CShowDocThunk* owner, bool point, double x, double y,
                           Corvane::FieldQuantities** out);
// A new integral-quantity list for a contour (null: no contour, every
// integral quantity).
HRESULT NewIntegralQuantities(CShowDocThunk* owner, ContourHost* contour,
                              Corvane::FieldQuantities** out);

// The automation id of a local code / an integral code of a problem kind's
// family; -1 when the code has none.
std::int32_t LocalIdOfCode(int problemKind, int code);
std::int32_t IntegralIdOfCode(int problemKind, int code);

}  // namespace Automation
