#pragma once
// The AC family's side of the result windows that work along a contour,
// on a grid or over the mesh (post/result_family.h): the contour table and
// its dialogs, the XY plot and its legend, the grid and mesh exports.
//
// Family codes are the quantities at the document's chosen part
// (ShowDoc::GetValuePart: instantaneous at the phase, RMS or mean,
// amplitude or peak): codes 0-18 are quantities 0-18 of the kind, codes
// 19-26 the normal and tangential components of quantities 21-28. The
// material values (quantities 19, 20) are shown by the values pane only.
// Integrals answer in the general record: a complex value as (real,
// imaginary) in [0] and [1], a quadratic one as (mean, amplitude of the
// double-frequency part), a vector as its real or mean components.

#include <memory>

#include "post/result_family.h"

namespace ShowSpaceEddy {

class ShowDoc;

inline constexpr int kFamilyLocalCount = 19;
inline constexpr int kFamilyDirectionalCount = 8;

// The quantity of a family code (-1 outside 0-26) and the family code of a
// quantity (-1 for the material values and outside 0-28).
int FamilyCodeQuantity(int familyCode);
int QuantityFamilyCode(int q);

std::unique_ptr<ShowSpace::IResultFamily> MakeAcFamily(ShowDoc& doc);

// Registers the AC family with the result windows (ResultFamilyOf answers
// it for AC documents). Safe to call more than once.
void RegisterAcResultFamily();

}  // namespace ShowSpaceEddy
