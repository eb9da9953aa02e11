#pragma once
// Local field evaluation: the physical values at a point of a solved block,
// from the interpolated point record (FieldPoint, post/post_mesh.h) and the
// block's label data.
//
// Units: point coordinates are display length units; every value is SI.
// The 19 local codes (LocalValues): 0 potential (2 pi U, the flux, in
// axisymmetric magnetics), 1 |V1|, 2-3 V1, 4 |V2|, 5-6 V2 (the second
// vector: material constants times V1 minus the coercive vector), 7 the
// relative material value, 8 energy density, 9-11 the field's gradient
// tensor (electrostatics), 12-13 its principal values, 14-18 the current
// densities, loss density and conductivity of transient magnetics. Codes
// 19-22 are components along a direction (normal and tangential of V1 and
// V2). Components 2-3 and 5-6 are in the display frame (Cartesian or polar
// by the document's coordinates mode).
//
// The evaluation is split in two layers: the functions on a FieldContext
// and a BlockMaterial compute everything from plain records (and are what
// the integrals use); the ShowDoc forms read both from the document and
// its current block.

#include <array>
#include <cstdint>
#include <vector>

#include "base/geometry.h"
#include "post/post_mesh.h"

class MaterialCurve;
class DataAreaSourceRO;

namespace ShowSpace {

class ShowDoc;
class CTimeSlice;

// What the evaluation needs of the document.
struct FieldContext {
    int problemKind = 0;
    int fieldKind = 0;          // FieldKindOfProblem(problemKind)
    bool axisymmetric = false;  // coordinate class 1 (y is the radius)
    bool axisymmetricMagnetic = false;
    bool polarDisplay = false;      // coordinates mode 1
    double unitsPerMetre = 1.0;     // display length units per metre (L)
    double layerTime = 0.0;         // seconds
    double depth = 1.0;             // planar depth (metres)
    std::int32_t problemFlags = 0;  // the problem's flags word
    // The node records hold the recovered tensors of the layer. False only
    // for a context built inside a ShowDoc::TensorsUnread scope while the
    // tensors are owed: the tensor codes (9-13) are then refused
    // (std::logic_error) rather than read stale.
    bool tensorsCurrent = true;
};

// What the evaluation needs of one block and its label data. A default
// record is a block of unit isotropic linear material without sources.
struct BlockMaterial {
    std::uint16_t blockFlags = 0;  // PostBlock flags (bit 3 conducting, 4 source, 8 conductor)
    std::uint16_t dataFlags = 0;   // BlockLabelData flags (bit 3 curve, 4 polar, 11 coercive)
    float m[2] = {1.0f, 1.0f};     // material constants, x and y
    const MaterialCurve* curve = nullptr;      // with data bit 3
    FloatPoint coercive;                       // S (zero when not set)
    FloatPoint remanent;                       // Br (zero without a coercive vector)
    float sigma = 0.0f;                        // conductivity
    float sourceValue = 0.0f;                  // the block's source voltage value of the layer
    double conductorArea = 0.0;                // its conductor group's area, display units squared
    const DataAreaSourceRO* source = nullptr;  // the source item (data bit 1)

    bool IsCurve() const { return (dataFlags & 0x0008) != 0 && curve != nullptr; }
    bool HasCoercive() const { return (dataFlags & 0x0800) != 0; }
    bool IsConducting() const { return (blockFlags & 0x0008) != 0; }
    bool HasSource() const { return (blockFlags & 0x0010) != 0; }
    bool IsConductor() const { return (blockFlags & 0x0100) != 0; }
    // Polar material axes that really orient: data bit 4 and (mx != my or
    // S not zero); a curve material has mx = my.
    bool HasPolarAxes() const;

    // The record of a block (its flags, label data and conductor group);
    // a null block or a block without label data gives the default record
    // with the block's flags.
    static BlockMaterial Of(const PostBlock* block);
};

// The material pair at a point: the constants, or for a curve material both
// equal to the curve's value (field kind 1: y(|V|)/|V| at the given vector;
// otherwise y(U)).
void MaterialAt(const FieldContext& ctx, const BlockMaterial& mat, float U, FloatPoint v,
                float out[2]);

// The material's value as the evaluation uses it: the curve's ratio at the
// vector for field kind 1, the curve's value at the scalar otherwise.
double CurveValueForKind(const FieldContext& ctx, const MaterialCurve& curve, double scalar,
                         FloatPoint vector);

// The second vector of a point for the stored (Cartesian) vector V: with
// polar material axes V is turned into polar components, (mx Vx - Sx,
// my Vy - Sy) is formed and turned back; otherwise the expression directly.
FloatPoint SecondVector(const FieldContext& ctx, const BlockMaterial& mat, const FieldPoint& p,
                        FloatPoint V);

// The energy density for a vector V given in the material's frame (turned
// into polar components for polar material axes).
double EnergyDensity(const FieldContext& ctx, const BlockMaterial& mat, const FieldPoint& p,
                     FloatPoint V);
// The magnetic co-energy density for the stored vector V (field kind 1;
// other kinds give EnergyDensity).
double CoEnergyDensity(const FieldContext& ctx, const BlockMaterial& mat, const FieldPoint& p,
                       FloatPoint V);

// Kind-7 current densities (A/m^2) at a point at time t.
double SourceCurrentDensity(const FieldContext& ctx, const BlockMaterial& mat, const FieldPoint& p,
                            double t);
double EddyCurrentDensity(const FieldContext& ctx, const BlockMaterial& mat, const FieldPoint& p);

// The relative material value of a pair (the larger of the two directions):
// relative permeability (field kind 1), relative permittivity (0),
// resistivity (3), the value itself otherwise.
double RelativeMaterialValue(const FieldContext& ctx, const float m[2]);

// The 19 local values at a point of a block. In electrostatics they read
// the tensor: std::logic_error for a context whose tensors are not current.
LocalValues ComputeLocalValues(const FieldContext& ctx, const BlockMaterial& mat,
                               const FieldPoint& p);

// The value of one local code 0-22 at a point; (nx, ny) is the direction of
// codes 19-22. Codes 14-18 give 0 outside transient magnetics (as in the
// record); any other code gives 0. Codes 9-13 with a context whose tensors
// are not current: std::logic_error.
double EvaluateLocalQuantity(const FieldContext& ctx, const BlockMaterial& mat, int code,
                             const FieldPoint& p, float nx, float ny);

// Lowers `lo` and raises `hi` by `v` for every code 0-18 for which
// `available[code]` is true.
void WidenRanges(LocalValues& lo, LocalValues& hi, const LocalValues& v,
                 const bool available[LocalValues::kCount]);

// ---------------------------------------------------------------------------
// Document forms: the context of the document and its current block.

// The evaluation context of the document. Every evaluation builds its
// context here before it reads a node, so this recovers owed tensors first
// (ShowDoc::EnsureDerivatives), except inside a TensorsUnread scope.
FieldContext ContextOf(const ShowDoc& doc);
LocalValues ComputeLocalValues(ShowDoc& doc, const FieldPoint& p);
double EvaluateLocalQuantity(ShowDoc& doc, int code, const FieldPoint& p, float nx, float ny);
// The record (or one code) at a sample of a time trend: evaluated in the
// document's current block with the sample's block value and time (formula
// sources follow the time); the document's layer time and the block's
// value are restored afterwards, also when the evaluation throws.
LocalValues LocalValuesAtSample(ShowDoc& doc, const CTimeSlice& sample);
double ValueAtSample(ShowDoc& doc, int code, const CTimeSlice& sample);

// Whether a local code 0-18 is not offered for the document (null block) or
// for one block (IsLocalQuantityUnavailable of the document's problem).
bool IsQuantityUnavailable(const ShowDoc& doc, int code, const PostBlock* block);

// Value ranges. ComputeBlockRanges makes the block current and widens its
// minimum and maximum records (reset by the caller) over its boundary ring
// (the shared array, built for it) and its inner nodes, for the codes
// available in it. ComputeDocumentRanges resets the document's records and
// merges every solved block's. RangesInRect widens lo and hi by the records
// of every solved block whose bounding box meets the rectangle.
void ComputeBlockRanges(ShowDoc& doc, PostBlock& block);
void ComputeDocumentRanges(ShowDoc& doc);
void RangesInRect(const ShowDoc& doc, const FloatRect& rect, LocalValues& lo, LocalValues& hi);
// Resets and recomputes every solved block's records and then the
// document's (after the coordinates mode changed, or a layer was read).
void RecomputeRanges(ShowDoc& doc);
// The range of one quantity alone, as the full ranges give it: over the
// document (rect null: RangeMinimum and RangeMaximum) or over the solved
// blocks whose box meets rect (RangesInRect), widened from "nothing found".
// While the full ranges are still owed, only quantity 0 (the potential, a
// node's own value) is found alone: over the same nodes in the same order
// with the same comparisons, so to the same bits, and without the tensors
// or any other quantity. Any other quantity then answers false (read the
// full ranges instead).
bool QuantityRangeAlone(const ShowDoc& doc, int code, const FloatRect* rect, float& lo,
                        float& hi);
// Quantity 0's range in each block (by index in m_Blocks, meaningful for
// the solved ones), computed once per layer (ShowDoc::PotentialRangeCache).
const std::vector<std::array<float, 2>>& PotentialBlockRanges(const ShowDoc& doc);
// Installs the range computation as the document's `ranges` step: on the
// first read of a range after a layer is read (the document recovers the
// tensors first, with the step this installs as well) every solved block's
// ranges and the document's are recomputed. Runs once per process, when
// the program starts; later calls do nothing.
void InstallRangeSteps();

// ---------------------------------------------------------------------------
// Ranges and small helpers of the pictures.

// 10^(floor(log10 |value|) - digits + 1); 0 for 0.
float Pow10Step(float value, int digits);
// Widens a value range to round numbers for axes and legends: nothing found
// (FLT_MAX, -FLT_MAX) becomes (0, 0); a reversed pair is swapped; (0, 0)
// becomes (-0.001, 0.001); a range not wider than the third-digit step of
// lo is widened by that step; then both ends are rounded outwards to three
// significant digits.
void NiceRange(float& lo, float& hi);
// Calls op(destination[k * stride], source[k * stride]) for k = 0 ..
// count - 1 (the range pairs of picture settings).
template <class T, class Op>
void ApplyToArray(T* destination, const T* source, int stride, int count, Op op) {
    for (int k = 0; k < count; ++k) op(destination[k * stride], source[k * stride]);
}
// Picture vector mode 0 -> code 1, 1 -> code 4, otherwise 0.
int VectorCodeOfMode(int mode);
// Index 0 -> element 1, 1 -> element 4, otherwise 0.
float VectorMagnitudeOfRecord(int index, const LocalValues& record);

}  // namespace ShowSpace
