#pragma once
// The ranges that label values must lie in for a field computation to take
// them. The label pages refuse such values from a user with their own
// messages; a data file, the clipboard or an automation client can still
// bring them, and a solver refuses them rather than solve with them: a
// negative heat transfer coefficient or conductivity, a number that is not
// finite, an emissivity outside 0-1 or elastic constants that leave no
// stiffness give answers that look like answers.
//
// Each function answers the first value of the label (in field order) that
// lies outside its range, or nothing. Only values stored as numbers are
// looked at: a formula is a function of place and time that is evaluated
// only where the computation needs it, and a curve's points are checked
// where a reader takes the curve (MaterialCurveOf, data/readonly_item.h).
// Values that no computation takes are not looked at either: the items of a
// block without material, of another boundary kind, of a fixed direction's
// force. Zero stays allowed wherever it means "none": no material in both
// components, no exchange, no capacity, no emissivity.
// A magnetic material's relative permeability must be at least
// LabelRange::kLeastRelativePermeability and at most
// kLargestRelativePermeability, and every value's magnitude at most
// LabelRange::LargestMagnitude of its unit.

#include <limits>
#include <optional>
#include <string>

struct ScalarBlockLabel;
struct ScalarEdgeLabel;
struct NodeBody;
struct StressAreaBody;
struct SAEdgeBody;
struct SANodeBody;
struct HEAreaBody;
struct ECAreaBody;
struct HEEdgeBody;
struct HENodeBody;

// A label value that a computation cannot take.
struct ValueRefusal {
    std::string property;  // what it is, with its direction: "thermal conductivity in Y"
    std::string unit;      // its SI unit, "W/(m K)"; empty for a pure number
    double value = 0;      // as stored; a permeability as 1 / the stored reluctivity
    unsigned rule = 0;     // message id of the rule the value breaks (LabelRange)
    // The bound the value is refused against, when the rule has one: it lies
    // below `least`, or its magnitude above `most`. Whoever shows the value
    // shows enough digits that it visibly lies beyond the bound.
    double least = -std::numeric_limits<double>::infinity();
    double most = std::numeric_limits<double>::infinity();
};

// The value of a refusal as text with its unit, with as many digits as it
// takes to show it on the refused side of its bound ("9.999999e-07", not
// "1e-06", for a value refused for lying below 1e-06).
std::string ShownRefusedValue(const ValueRefusal& refusal);

// Message ids of the rules (texts in the resource module). The page
// messages state the rule where a page has one.
namespace LabelRange {
inline constexpr unsigned kPermittivity = 30000;
inline constexpr unsigned kYoungsModulus = 30001;
inline constexpr unsigned kShearModulus = 30004;
inline constexpr unsigned kAllowableStress = 30005;
inline constexpr unsigned kPermeability = 30006;
inline constexpr unsigned kThermalConductivity = 30007;
inline constexpr unsigned kFlowConductivity = 30008;  // current flow
inline constexpr unsigned kAcConductivity = 30009;    // AC magnetics and conduction
inline constexpr unsigned kConvection = 30010;
inline constexpr unsigned kEmissivity = 30011;
inline constexpr unsigned kSpecificHeat = 30012;
inline constexpr unsigned kDensity = 30013;
// Rules no page states.
inline constexpr unsigned kNotFinite = 3121;
inline constexpr unsigned kPoissonRatio = 3122;
inline constexpr unsigned kNoStiffness = 3123;
inline constexpr unsigned kConductivity = 3124;  // transient magnetics
inline constexpr unsigned kRelativePermeability = 3128;
// A value of a size no material, source or load has (LargestMagnitude).
inline constexpr unsigned kBeyondAnyMaterial = 3130;

// The smallest relative permeability a label may give. The weakest
// diamagnets keep it near 1 (0.9995 for pyrolytic graphite); only a
// superconductor drives it towards 0, and that is a region the field does
// not enter, not a material a linear solve can hold. A value below this
// bound is damage (a flipped exponent bit of a reluctivity): it solves, very
// slowly, to an answer of nothing real.
// The comparison is made at the single precision the file stores: a value
// within four float steps of the bound is the bound (the page's 1e-6 stored
// as a reluctivity reads back within one step of it).
inline constexpr double kLeastRelativePermeability = 1e-6;
// The largest relative permeability a label may give: the best soft
// magnetic alloys stay near 1e6.
inline constexpr double kLargestRelativePermeability = 1e10;
// The smallest value a material constant that must be positive
// (permittivity, conductivity, Young's and shear modulus) may have: the
// smallest real ones lie near 1e-12 (the permittivity of free space), those
// of problems in scaled units near 1; a flipped exponent bit of a float
// makes 2e11 Pa into 6e-28 Pa, which solves to strains of nothing real.
inline constexpr double kSmallestMaterialConstant = 1e-25;

// The largest magnitude a value of `unit` (as ValueRefusal names it) may
// have. Each bound lies orders of magnitude beyond the largest material
// constant, source or load of its kind that exists, and beyond the values
// of problems solved in units scaled to 1 (a permittivity of 1 F/m): at
// least 1e12 (temperature 1e12 K, current density 1e20 A/m^2, stresses
// 1e20 Pa, expansion 1e6 per K, ...), so no real problem meets it; what
// does is damage, such as a flipped exponent bit of a float (values near
// 1e38), which solves to an answer of nothing real. Units without a bound
// of their own take 1e30.
double LargestMagnitude(const std::string& unit);
}  // namespace LabelRange

// A block or edge label of a scalar problem kind (0, 1, 2, 3, 5, 7), as
// data/scalar_labels.h views it, and a vertex label of those kinds.
std::optional<ValueRefusal> RefuseScalarBlock(int problemKind, const ScalarBlockLabel& block);
std::optional<ValueRefusal> RefuseScalarEdge(int problemKind, const ScalarEdgeLabel& edge);
std::optional<ValueRefusal> RefuseScalarVertex(int problemKind, const NodeBody& vertex);

// Stress labels. `planeStress`: the third direction is free, so a Poisson's
// ratio needs only leave the plane law positive; plane strain and
// axisymmetric problems hold or couple it, and every ratio must lie below
// 0.5 and the three-dimensional law be positive.
std::optional<ValueRefusal> RefuseStressBlock(const StressAreaBody& block, bool planeStress);
std::optional<ValueRefusal> RefuseStressEdge(const SAEdgeBody& edge);
std::optional<ValueRefusal> RefuseStressVertex(const SANodeBody& vertex);

// AC magnetic (kind 6) and AC conduction (kind 8) labels.
std::optional<ValueRefusal> RefuseHarmonicBlock(const HEAreaBody& block);
std::optional<ValueRefusal> RefuseHarmonicBlock(const ECAreaBody& block);
std::optional<ValueRefusal> RefuseHarmonicEdge(const HEEdgeBody& edge);
std::optional<ValueRefusal> RefuseHarmonicVertex(const HENodeBody& vertex);
