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

#include <cstdint>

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

// Decodes a block label's items into `data` (name first). Codes 0 and 1
// (material; 1 also polar axes; a current-flow block's stored resistivities
// become conductivities through CurrentFlow::DecodeConductivities), 20, 21, 60, 65, 66 (sources and
// conductors), 30 (the older capacity item: specific heat, density 1), 31,
// 32 (capacity), 40 (magnet), 50 (conductivity, ignored in magnetostatics);
// other codes are skipped. Only the nonlinear family reads curves; the
// linear family refuses a material, capacity or source given by a curve
// (CArchiveException naming the label and item), since it cannot use it. A
// set extra record (codes 220, 221) fails as not available in this build
// (SolverTextError): no solver gives it a meaning.
void DecodeBlockData(BlockData& data, const DataEditor::Item& label, int problemKind,
                     bool nonlinear);
// Decodes an edge label's items (codes 100-140, 180, 181). Prescribed
// values and surface sources given by a curve are refused (CArchiveException).
// Radiation items set EdgeDataFlags::kRadiation; the caller refuses them in a
// linear solve.
void DecodeEdgeData(EdgeData& data, const DataEditor::Item& label);
// Decodes a vertex label's items: 200/201 the prescribed value (flag 0x01),
// 210/211 the point source (flag 0x02), neither given by a curve; other
// codes are skipped.
void SplitLabelDataRecords(const DataEditor::Item& label, VertexData& data);

}  // namespace SolverSpace
