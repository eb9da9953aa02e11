#pragma once
// The stress family's answers to the result windows (post/result_family.h)
// and to the object model: the quantity identifiers, the integrals along a
// contour (force, torque, elongation) and the family interface on a stress
// results document.
//
// Codes: 0-20 the stored local values (post/stress/stress_results.h,
// StressValues), 21-28 measured against the contour's normal. Integral
// codes: 100 length, 103 cross-section, 101 surface, 102 volume, 22 force
// (a vector, N), 23 torque about the origin (N m), 24 elongation (a vector,
// in display length units); the planar ones are multiplied by the
// problem's depth.

#include <cstdint>
#include <memory>

#include "post/contour_integration.h"
#include "post/result_family.h"

namespace ShowSpace {
class CContour;
}

namespace ShowSpaceStress {

class ShowDoc;

// The object model's quantity identifiers: local codes 0-28 are 200-228;
// integral codes 0-21 are 5000-5021, 22-26 are 5200-5204, 100-103 are
// 5500-5503. An identifier below 5000 that names no local code, or one of
// 5000 and above that names no integral code, gives code 0; a code outside
// 0-28 gives identifier 200.
int QuantityIdToCodeSA(int id);
int QuantityCodeToIdSA(int code);

// The integral flags of a stress integral code (the line, vector, average
// and depth bits of post/integral_tables.h); 0 for a code without one.
std::uint16_t StressIntegralFlags(int code);

// The line integral of `code` along every branch of the contour, scaled to
// SI units (see the header comment). Codes without a stress integrand give
// only the geometric entries. The record is cleared first; on an error
// the status says why and the record stays cleared: nothing is shown.
ShowSpace::IntegrationOutcome IntegrateAlongContourSA(ShowDoc& doc, int code,
                                                      const ShowSpace::CContour& contour,
                                                      ShowSpace::IntegralResult& r);
// The region integral of `code` over the region the contour encloses:
// the geometric entries only (no stress code has a region integrand: its
// value stays 0 with the area entries filled).
ShowSpace::IntegrationOutcome IntegrateOverContourRegionSA(ShowDoc& doc, int code,
                                                           const ShowSpace::CContour& contour,
                                                           ShowSpace::IntegralResult& r);

// The family interface on a stress results document.
std::unique_ptr<ShowSpace::IResultFamily> MakeStressFamily(ShowDoc& doc);
// Registers the stress family with ShowSpace::ResultFamilyOf (once; later
// calls do nothing), so that the tables, plots and exports of a stress
// document ask it. Called once at start-up by the program's wiring.
void RegisterStressFamily();

}  // namespace ShowSpaceStress
