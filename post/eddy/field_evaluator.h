#pragma once
// FieldEvaluator: the values the AC family shows at a located point, from
// the point's complex potential and complex field (post/eddy/
// harmonic_results.h keeps them in the node records) and the block's label
// data. Kind 6 (AC magnetics): potential A (r A in axisymmetric problems),
// flux density B, field strength H, current densities, Joule and magnetic
// energy densities, Poynting vector and Lorentz force density; kind 8 (AC
// current flow): potential U, E, D, active, reactive and total current
// densities and power densities. Every code of post/eddy/local_value_codes.h.
//
// The values are computed in double precision from plain records
// (AcContext, AcMaterial, AcPoint) so that they can be checked without a
// document; the ShowDoc forms read the records from the document and its
// current block. Vectors and their components are given in the document's
// component system (Cartesian, or radial and tangential about the origin);
// the directional codes 59-82 and ComplexValueOf are Cartesian.
//
// Units SI; positions in the point record are display length units. Phase
// products (Joule heat, energy, Poynting, Lorentz) give at part 0 the value
// at the document's phase, at part 1 the time mean and at part 2 the peak
// over a period (mean plus the amplitude of the double-frequency part; for
// a product vector the largest length it reaches).

#include <array>
#include <cstdint>

#include "post/eddy/local_value_codes.h"
#include "post/eddy/phasor_math.h"

class DataAreaSourceRO;

namespace ShowSpace {
struct FieldPoint;
struct PostBlock;
}  // namespace ShowSpace

namespace ShowSpaceEddy {

class ShowDoc;

inline constexpr double kMu0 = 1.2566370614359173e-6;
inline constexpr double kEps0 = 8.85418781762039e-12;
inline constexpr double kPi = 3.141592653589793;

// What the evaluation needs of the document.
struct AcContext {
    int problemKind = 6;
    bool axisymmetric = false;  // kind 6 in axisymmetric geometry: y is r, the potential r A
    bool polarComponents = false;
    double unitsPerMetre = 1.0;
    double frequency = 50.0;
    // Plane problems: the depth l in metres, across which a conductor's
    // source voltage lies (the source voltage reads U, not U / l).
    double depth = 1.0;
    Phase phase;

    double Omega() const { return 2.0 * kPi * frequency; }
};

// What it needs of the block.
struct AcMaterial {
    bool conducting = false;
    bool hasSource = false;
    // The tensor pair (kind 6 reluctivities, kind 8 absolute permittivities)
    // and whether it is given in polar axes (only when the two differ).
    double pair[2] = {1.0 / kMu0, 1.0 / kMu0};
    bool polarAxes = false;
    double sigma[2] = {0.0, 0.0};
    // The solved source value of the block's conductor (kind 6).
    bool hasConductor = false;
    ComplexD conductorValue;
    // The source item (amplitude, may depend on x and y in metres) and its
    // phase in degrees.
    const DataAreaSourceRO* source = nullptr;
    double sourcePhase = 0.0;
    // Kind 6, a conducting block with a source and no conductor record: the
    // source item is a voltage (across the depth in plane problems, per turn
    // in axisymmetric ones), read at (0, 0) as the solver reads it; the
    // density it drives is that voltage times voltageFactor (J0, or J0 r in
    // axisymmetric problems; HEVoltageSourceFactor of data/labels_ac.h).
    // Otherwise the item is the source current density itself.
    bool voltageSource = false;
    double voltageFactor = 0.0;
};

struct AcPoint {
    double x = 0.0;  // display units
    double y = 0.0;
    ComplexD potential;
    CVector field;  // Cartesian: B (kind 6) or E (kind 8)
};

// The phasors the integrals take at a point, Cartesian: the potential
// (kind 6: A itself, r A divided by r in axisymmetric problems, 0 on the
// axis), the stored field V (B or E), the material-weighted field K V (H or
// D); kind 6: source, eddy and total current density and E along z; kind 8:
// conduction, displacement and total current density vectors.
struct PointPhasors {
    ComplexD potential;
    CVector V;
    CVector KV;
    ComplexD js, je, j, ez;
    CVector jc, jd, jt;
};

class FieldEvaluator {
  public:
    static PointPhasors PhasorsOf(const AcContext& ctx, const AcMaterial& mat, const AcPoint& p);
    using Record = std::array<float, kLocalValueCount>;

    // ---- On plain records ----
    // The whole record (float i the value of code i; a quantity the kind
    // does not have is 0).
    static Record LocalValues(const AcContext& ctx, const AcMaterial& mat, const AcPoint& p);
    // One code 0-82; `normal` (unit, or zero) for the directional codes.
    // A code outside 0-82 gives 0.
    static double ValueOfCode(const AcContext& ctx, const AcMaterial& mat, const AcPoint& p,
                              int code, std::array<double, 2> normal = {0.0, 0.0});
    // The phasor of a scalar or of one Cartesian vector component (kind 6:
    // 0 A, 1 source voltage, 3/4 B, 6/7 H, 8 total, 9 source, 10 eddy
    // current density; kind 8: 0 U, 3/4 E, 6/7 D, 9/10 active, 12/13
    // reactive, 15/16 total current density); 0 for any other q.
    static ComplexD ComplexValueOf(const AcContext& ctx, const AcMaterial& mat, const AcPoint& p,
                                   int q);
    // Whether code's quantity has no value in a block with these flags
    // (PostBlock bit 3 conducting, bit 4 source).
    static bool IsValueUnavailable(int problemKind, int code, std::uint16_t blockFlags);

    // ---- On a document (its current block) ----
    static AcContext ContextOf(const ShowDoc& doc);
    static AcMaterial MaterialOf(const ShowDoc& doc, const ShowSpace::PostBlock* block);
    static AcPoint PointOf(const ShowSpace::FieldPoint& record);
    static Record LocalValues(const ShowDoc& doc, const ShowSpace::FieldPoint& record);
    static double ValueOfCode(const ShowDoc& doc, int code, const ShowSpace::FieldPoint& record,
                              std::array<double, 2> normal = {0.0, 0.0});
    static ComplexD ComplexValueOf(const ShowDoc& doc, int q, const ShowSpace::FieldPoint& record);
    // False for a null block.
    static bool IsValueUnavailable(const ShowDoc& doc, int code, const ShowSpace::PostBlock* block);
};

}  // namespace ShowSpaceEddy
