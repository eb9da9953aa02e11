#pragma once
// Solver input: the model's topology and the label data of the data
// documents, decoded into the solver's records (Solver::ReadMesh,
// LoadLabelData, BindLabelData, CheckModel, CheckSources and the per-step
// updates are members of Solver, solver/solver.h).
//
// Everything read from a file is checked before it is used (the model's
// topology by ModelSpace::ModelTopology, model/model_topology.h): counts against
// the file's size, indexes against their sections, tip references against
// the tips of the file, rings and boundary loops walked with a bound and
// claimed once, the length of the mesh section against the label offset, and
// every label item's payload against what its code holds. A bad model file
// fails with CArchiveException(badIndex) naming the record ("model.mod: area
// record 3 boundary loop names tip 81 of 40"); a short one with
// CFileException(endOfFile); a bad label body with CArchiveException naming
// the label and the item.
//
// `Solver::ReadMesh` and `ScalarPostSolveStage::ReadMesh` build their records from
// `ModelSpace::ModelTopology` (model/model_topology.h), which does every check of the model's
// topology; they only link pointers and copy values.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

struct ScalarEdgeLabel;
struct ValueRefusal;
namespace DataEditor {
struct Item;
}

namespace SolverSpace {

struct BlockData;
struct EdgeData;
struct VertexData;

// Message ids of the input checks (texts in the resource module).
namespace InputMessage {
inline constexpr int kBlockLabelMissing = 3011;  // followed by the label name
inline constexpr int kEdgeLabelMissing = 3012;
inline constexpr int kVertexLabelMissing = 3013;
inline constexpr int kNegativeRadius = 3017;
inline constexpr int kBlockNotMeshed = 3018;  // format with the label name
inline constexpr int kNoActiveBlock = 3019;
inline constexpr int kFixedFloatingEnd = 3020;  // + the problem kind
inline constexpr int kNoExcitation = 3041;
inline constexpr int kSourceOnAxis = 3043;
}  // namespace InputMessage

// Takes a block label into `data` (name first) from its scalar view
// (DecodeScalarBlock, data/scalar_labels.h): material tensor (current flow:
// the conductivities) or curve and polar axes, the source with its conductor
// options, the capacity (heat: specific heat and density; transient
// magnetics: the conductivity with a factor of 1; magnetostatics takes no
// conductivity), the magnet. Only the nonlinear family reads curves; the
// linear family refuses a material, capacity or source given by a curve
// (CArchiveException naming the label), since it cannot use it. A set extra
// record fails as not available in this build (SolverTextError): no solver
// gives it a meaning.
//
// Every value the solve takes is first checked against its range
// (RefuseScalarBlock, data/label_ranges.h) and refused with
// RefuseLabelValue; `dataFile` (the data document's path, when known) goes
// into that message.
void DecodeBlockData(BlockData& data, const DataEditor::Item& label, int problemKind,
                     bool nonlinear, const std::string& dataFile = {});
// Takes an edge label of `problemKind` into `data` from its scalar view:
// prescribed value, surface source, convection and radiation, floating and
// periodic edges. Prescribed values and surface sources given by a curve are
// refused (CArchiveException). Radiation sets EdgeDataFlags::kRadiation; the
// caller refuses it in a linear solve. Values out of their range are refused
// as DecodeBlockData refuses them (RefuseScalarEdge).
void DecodeEdgeData(EdgeData& data, const DataEditor::Item& label, int problemKind,
                    const std::string& dataFile = {});
// The conditions of an edge label's view into `data`, refusing nothing (the
// post-solve stage reads what the solver accepted); `where` names the label
// in the errors of MaterialCurveOf and the formulas.
void ReadEdgeView(EdgeData& data, const ScalarEdgeLabel& edge, const std::string& where);
// Takes a vertex label (NodeBody) into `data`: the prescribed value (flag
// 0x01) or the point source (flag 0x02), neither given by a curve nor out of
// its range (RefuseScalarVertex; `problemKind` names the value).
void SplitLabelDataRecords(const DataEditor::Item& label, VertexData& data, int problemKind = 0,
                           const std::string& dataFile = {});

// Refuses a label value that no computation can take (data/label_ranges.h):
// throws SolverTextError with message 3120, which names the label by its
// list (0 block, 1 edge, 2 vertex) and `name`, the value with its unit and
// the rule it breaks, after `dataFile` and ": " when that is known. Does
// nothing without a refusal. Every solver family calls it where it decodes
// its labels.
void RefuseLabelValue(const std::optional<ValueRefusal>& refusal, int list, const std::string& name,
                      const std::string& dataFile);
// Runs `read`, which takes a label into a solver's records, so that a formula
// of the label that does not parse (a damaged file: the pages store none)
// fails with SolverTextError message 3127 naming the label as
// RefuseLabelValue does, and the formula's own error after it.
void ReadNamingFormulaErrors(int list, const std::string& name, const std::string& dataFile,
                             const std::function<void()>& read);

}  // namespace SolverSpace
