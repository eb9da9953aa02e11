#pragma once
// The refinement stage: turns a solved problem into smaller mesh spacings
// where the field changes fast. One design serves every kind; its instance
// (problem/refinement_instances.h: scalar 0-3, 5, 7; stress 4; AC 6, 8)
// fixes the widths of the layer records, which block labels are solved and
// the field measure.
//
// It reads the model file (topology, edge nodes and block meshes, through
// the checked readers of model/model_topology.h and model/area_mesh_reader.h,
// so a damaged mesh fails the stage instead of being walked out of bounds),
// the label data of the problem's data documents, and the final results
// file (every layer of a transient file, its layer table taken from the file
// itself, never from the problem's settings). For every boundary segment of
// every solved block it compares the field measure at the segment's ends
// with the weighted mean over its triangle, and lowers the wanted spacing of
// both ends to
//     L / (10 * min(|F - mean| / M, 0.5) + 1),
// L the segment's length and M the mean field measure over the boundary
// nodes of the solved blocks: at most to L / 6, and not at all where the
// field is smooth. A layer whose mean field measure is 0 (or not a number)
// changes no spacing: a field that is zero everywhere has nothing to refine.
//
// When a vertex's spacing should fall below its current spacing / sqrt(2),
// or an edge node's below its distance to its nearer neighbour / sqrt(2),
// the new spacings go to the model document through its refinement consumer
// (mesh/refine_spacing.h), which re-meshes, commits the open undo step and
// saves the model file. Otherwise the model is left untouched. The model
// document is the problem's; when it has none, or its document has no
// changes of its own but no longer matches the model file (the file was
// refined behind it, as by an earlier pass of a batch), the stage refines a
// document of its own read from the file. A document with changes that does
// not match the file fails the stage (3993).
//
// The scalar field measure of a node with field vector g in a block of
// material tensor K is sqrt(g^T K g): K = diag(kx, ky) for a linear
// material (turned to the node's radial direction for polar axes), k I for
// a material curve
// (the curve's ratio at |g| for magnetic problems, its value at the node's
// potential otherwise). The vectors are the post-solve stage's: flux density
// for magnetic kinds, the potential's gradient otherwise. The stress and AC
// measures are in problem/refinement_instances.h.
//
// Run answers 1 (refined), 0 (no refinement needed) or -1 (failed). Every
// failure leaves its text in the problem's solve result and is shown
// (quiet solves: the status text): the file errors, a label missing from the
// data documents (3011-3013 with its name), results that do not match the
// model (3993), a model document that cannot be opened (3992), a stop.
//
// `RefineStage`, the results-driven refinement of every kind, one design for the three instances
// of `refinement_instances.h` (`RunScalarRefineStage`, `RunStressRefineStage`,
// `RunHarmonicRefineStage`, installed by `InstallRefinementStages` into `StageSlot::ScalarRefine`,
// `StressRefine`, `HarmonicRefine`): model file through `ModelTopology`/`AreaMeshReader` (every
// link checked, walks bounded), label materials, every layer of the final results file as the
// file's own header (`FinalResultsLayout::HeaderOfKind`), time list and record size place them
// (`FirstCountingLayer` picks the layers that count), the segment rule `SegmentEndSpacing` with
// the instance's field measure, no refinement when the mean measure is 0, `NeedsRefinement`, and
// `Apply` through `MeshSpace::RefineSpacingPass` (the problem's model document, or one of the
// stage's own that saves the model file). Messages 3990-3994.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/material_curve.h"
#include "problem/refinement_instances.h"
#include "problem/stage_services.h"

class CFile;
class CProblemDoc;
class SolveDialog;

namespace ProblemSpace {

// Messages of the refinement stage.
inline constexpr unsigned kIdsRefineStatus = 3990;      // reading the results
inline constexpr unsigned kIdsRefineProgress = 3991;    // "%d%c": percent and '%'
inline constexpr unsigned kIdsRefineNoModel = 3992;     // "%s" = model file
inline constexpr unsigned kIdsRefineMismatch = 3993;    // "%s" = what differs
inline constexpr unsigned kIdsRefineBadSpacing = 3994;  // the model refused a spacing

// The first layer of a file of `layerCount` layers whose estimate counts:
// 0 for one layer or when `useFirstLayer` (an initial state that belongs to
// the solution); layerCount / 10 when `outputInterval` is negative (the
// automatic interval: the first tenth is the start-up); else 1 (layer 0 is
// the initial state).
std::uint32_t FirstCountingLayer(std::uint32_t layerCount, float outputInterval,
                                 bool useFirstLayer);

// The new spacing of one end of a segment of length `length` whose end has
// the field measure `atEnd`, the weighted mean over its triangle being
// `mean` and the mean over the model `modelMean` (> 0).
double SegmentEndSpacing(double length, double atEnd, double mean, double modelMean);

// The field measure sqrt(g^T K g) of a linear material (kx, ky), the tensor
// turned to the radial direction of (x, y) when `polar` and kx != ky.
double LinearFieldMeasure(double gx, double gy, double kx, double ky, bool polar, double x,
                          double y);

class RefineStage : public Stage {
  public:
    // The instance is the problem kind's (RefineInstanceOf).
    RefineStage(CProblemDoc& problem, SolveDialog* progress);
    ~RefineStage();

    // The whole stage; 1, 0 or -1 (see the file comment).
    int Run();

    // --- Steps (public for the tests) ---
    // Reads the model's topology and label table; leaves `model` at the
    // start of its mesh section.
    void ReadModel(CFile& model);
    // Finds every label of the model in the data documents and decodes the
    // block materials; sets the activity of blocks, edges and vertices.
    void ReadLabels();
    // Reads one layer record (all of it: its size is checked against the
    // file's record size); on the first call also the mesh section of the
    // model file.
    void ReadLayer(CFile& results, std::uint64_t recordSize, CFile& model);
    // Lowers the new spacings from the layer just read; false when the
    // layer's mean field measure is 0 (nothing changed).
    bool Estimate();
    bool NeedsRefinement() const;
    // Hands the new spacings to the model document; 1 or -1.
    int Apply();

    // What the estimate found, for the tests: the new spacing of vertex i
    // (largest float when none), of inner node k of edge i, and the mean
    // field measure of the last layer.
    float VertexSpacing(std::size_t i) const;
    float EdgeNodeSpacing(std::size_t edge, std::size_t k) const;
    double LastMean() const { return m_lastMean; }

  private:
    struct Data;
    std::unique_ptr<Data> m;
    double m_lastMean = 0.0;
};

// The entry of the scalar refinement slot: runs a RefineStage.
int RunScalarRefineStage(CProblemDoc& problem, SolveDialog& dialog);

// Puts the three entries into the stage table: RunScalarRefineStage
// (StageSlot::ScalarRefine), RunStressRefineStage (StressRefine) and
// RunHarmonicRefineStage (HarmonicRefine).
void InstallRefinementStages();

}  // namespace ProblemSpace
