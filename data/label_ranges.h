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
// LabelRange::kLeastRelativePermeability.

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
};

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

// The smallest relative permeability a label may give. The weakest
// diamagnets keep it near 1 (0.9995 for pyrolytic graphite); only a
// superconductor drives it towards 0, and that is a region the field does
// not enter, not a material a linear solve can hold. A value below this
// bound is damage (a flipped exponent bit of a reluctivity): it solves, very
// slowly, to an answer of nothing real.
inline constexpr double kLeastRelativePermeability = 1e-6;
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
