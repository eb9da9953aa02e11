#pragma once
// The import stage of linked problems: before the core solver of a problem
// with links runs, it reads the final results files of the linked (already
// solved) source problems, turns what they hold into the per-node quantity
// the problem's solver consumes, and writes that as the import file under
// the problem's own results name (the problem's name with ".res").
//
// Source and target share one model file and therefore one mesh; every
// transfer is node by node over the common mesh. A source whose results do
// not have exactly the size the mesh and its labels ask for (solved on
// another mesh, or on other label data) is refused, never read shifted.
// The common mesh is read with ModelSpace::ModelTopology and
// AreaMeshReader, every index and walk checked.
//
// Two classes share the frame ImportStage:
// - ScalarImportStage (kinds 0-3, 5, 7): the heat of a current-flow, AC
//   current-flow, AC magnetic or transient magnetic problem for a heat
//   problem (one f32 heat load per node, watts per metre of depth in plane
//   problems, per radian in axisymmetric ones) and the initial value taken
//   from a heat or magnetic problem, nonlinear ones too (one f32 per node).
// - StressImportStage (kind 4): the equivalent nodal forces of a temperature
//   field (thermal strain), of an electrostatic, magnetostatic, transient
//   magnetic or AC current-flow field (Maxwell stress: volume forces in the
//   body, tractions where the body meets the field's other materials) and
//   of an AC magnetic field (the time-averaged Lorentz force of the currents
//   in the body plus the jump of the Maxwell stress on every edge where the
//   magnetic material changes): two f32 per node (x, y; axial and radial in
//   axisymmetric problems), per metre of depth or per radian.
//
// Import file (little-endian): "KR", " 310", the 38-byte header block with
// the creation time and zeros, then the node records for every included
// vertex node in model order, every inner node of every included edge in
// model order, every interior node of every included area in model order.
// Included: an area whose label gives the problem's material (for stress:
// elastic constants) and that is meshed; an edge beside an included area; a
// vertex node at the end of an included edge. These are the nodes the
// problem's solver takes as its unknowns, in the order it reads them. A
// transient heat problem fed by a transient magnetic problem gets one more
// layer (the heat alone, no header) for every further solve of its own.
//
// Heats and forces of AC sources are time averages: (Re E . S Re E + Im E .
// S Im E) / 2 for AC current flow, |J|^2 / (2 sigma) with the total current
// density J = -j omega sigma A + J_s for AC magnetics, and half the sum of
// the forces of the real and of the imaginary field; the Lorentz force of an
// AC magnetic source is 1/2 Re(J x B*) with the same J as its heat. The heat
// of a transient
// magnetic source is sigma e^2 with e = dA/dt - c (c the conductor value;
// axisymmetric: e = (d(rA)/dt - c / 2 pi) / r).
// A magnetic material with a B-H curve enters the stress with H = nu(|B|) B
// at each node.
//
// A link that cannot carry its quantity into the problem (LinkFitsKind: a
// tag that does not fit its source kind, or a quantity the coupling table
// does not let flow into the problem's kind) fails the stage with message
// 3165 before any file exists.
//
// A transient heat problem fed by a transient magnetic problem gets one
// import layer per time step it takes, each with the heat of the source
// layer nearest to the step's time. With fixed steps those are the steps of
// its own time records; with automatic steps every step goes to the next
// time the source stored (TimeStepper::StepToNextTime), so the heat
// problem steps with the source and each import layer holds the heat the
// source computed at that step's end. The heat solver takes the same steps
// from the same times (Solver::ReadSourceTimes).
//
// Failures (each ends the stage with -1, deletes the import file, and is
// recorded in the problem's solve result; a message box is shown only when
// the solve is interactive, never for automation or unattended solves): the
// import file cannot be created, a source problem or its results cannot be
// opened (file exception), a short or damaged file (file exception 14,
// archive exception 5), a label missing from the problem's data documents
// (message 3011 with the name) or from a source's (3163 with the name), a
// source on another mesh (3161), a source's results file of the wrong size
// for its layer although current for the common mesh (3126: truncated or
// otherwise damaged), source values that no solve writes (archive exception
// 5 naming the node: a value, field or rate that is not finite, or a field
// inside an area that is not the fit of the values around it), a stop
// confirmed by the user (no message).
//
// Results of another problem of the same mesh are refused where they
// contradict the source: a value other than the one an edge label of an
// electrostatic, heat or current-flow source prescribes (message 3129).
//
// What the checks cannot see: results written by another solve on the same
// mesh and labels that agree with the source's prescribed values (the file
// holds nothing that names its problem; the result-status check refuses
// results older than the source problem, its model or its data), and a damaged value, or a damaged field on an edge or
// at a vertex (where interface and boundary corrections change the fit),
// that is finite: such a file reads as another valid solution.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "model/model_topology.h"
#include "platform/temporary_file.h"
#include "problem/stage_services.h"
#include "solver/import/import_loads.h"

class CFile;
class CProblemDoc;
class MaterialCurve;
struct HEAreaBody;
namespace DataEditor {
struct Item;
}
class SolveDialog;

namespace SolverSpace {

// Message ids of the stages.
namespace ImportMessage {
inline constexpr unsigned kStatus = 3066;          // the stage runs
inline constexpr unsigned kProgress = 3067;        // "%d%c": percent and '%'
inline constexpr unsigned kOtherMesh = 3161;       // "%s": the source problem
inline constexpr unsigned kSourceUnopened = 3162;  // "%s": the source problem file
inline constexpr unsigned kSourceLabel = 3163;     // followed by the label name
inline constexpr unsigned kSourceKind = 3164;      // "%s": the source problem
// "%s" the results file, "%s" the source problem, then the bytes its layer
// holds and the bytes the mesh needs ("%s" each): results that are current
// for the common mesh but of another size are damaged, not of another mesh.
inline constexpr unsigned kResultsDamaged = 3126;
// "%s" the results file, "%s" the source problem, "%s" the edge label, then
// the value the label prescribes and the value the file holds there: the
// file holds the results of another problem on the same mesh.
inline constexpr unsigned kOtherResults = 3129;
}  // namespace ImportMessage

// The values a source's final results file holds for every node of the
// common mesh (scalar kinds 0, 1, 2, 3, 5, 7 and AC current flow, kind 8).
struct SourceValues {
    int kind = -1;
    // Per area: the source's label gives the quantity's material.
    std::vector<std::uint8_t> areaHas;
    // Per area: the conductivity of its source label (transient magnetics).
    std::vector<float> conductivity;
    // Per area: material tensor of its source label (x, y: permittivities,
    // reluctivities or conductivities, as items 0 and 1 store them) and
    // polar axes; for an AC current-flow source also its conductivities.
    std::vector<std::array<float, 2>> tensor;
    std::vector<std::array<float, 2>> acConductivity;
    std::vector<std::uint8_t> polar;
    std::vector<std::uint8_t> nonlinear;
    // Per edge: two-sided in the source.
    std::vector<std::uint8_t> edgeSplit;
    // Per node (the stage's mesh numbering: vertex nodes, edge inner nodes
    // edge by edge, area interior nodes area by area): the node value and the field
    // on side 0 and side 1 of an edge node (interior nodes: side 0); for an
    // AC source the real parts (the value's and the field's) here and the
    // imaginary parts of the field in fieldIm.
    std::vector<float> value;
    std::vector<ImportLoads::Vec2> field[2];
    std::vector<ImportLoads::Vec2> fieldIm[2];
    // Per tip reference: the field of the tip's sector at its vertex node.
    std::vector<ImportLoads::Vec2> tipField;
    std::vector<ImportLoads::Vec2> tipFieldIm;

    // AC magnetic sources (kind 6): the imaginary part of every node value
    // (the vector potential A; axisymmetric files store r A and `value` and
    // `valueIm` hold A = (r A) / r, 0 on the axis), the source's angular
    // frequency, and per area the complex source current density J_s that
    // adds to the eddy current -j omega sigma A (the conductor value of a
    // conductor of prescribed total current or in a circuit, the conductor
    // values mapped to areas as the AC solver counts them, else sigma
    // times the label's source divided by the depth, or by 2 pi in
    // axisymmetric problems; in axisymmetric problems J_s / r applies).
    std::vector<float> valueIm;
    double omega = 0.0;
    std::vector<std::array<double, 2>> sourceDensity;
    // Per area: the source label of an area whose source item is itself the
    // current density (no conductivity, no conductor, no total current);
    // the item may vary in space and is taken where it is needed. Null
    // elsewhere (sourceDensity holds J_s).
    std::vector<std::shared_ptr<const HEAreaBody>> sourceItem;
    // Transient magnetic sources (kind 7): per node the time derivative of
    // the potential (0 where the source stores none), per area the
    // conductor value the electric term subtracts (0 where none is stored).
    std::vector<float> rate;
    std::vector<float> areaConductor;
    // A source of several layers: their times (empty for a single layer) and
    // the index of the layer read.
    std::vector<float> times;
    std::uint32_t layer = 0;
    // Nonlinear magnetic labels: per area the B-H curve (null when linear).
    std::vector<std::shared_ptr<const MaterialCurve>> curve;
};

// The frame of both import stages: files, mesh, sources, failures.
class ImportStage : public Stage {
  public:
    ImportStage(CProblemDoc& problem, SolveDialog* progress);
    virtual ~ImportStage();
    ImportStage(const ImportStage&) = delete;
    ImportStage& operator=(const ImportStage&) = delete;

    // The whole run: 0 success, -1 failure (recorded in the solve result).
    int Run();
    bool Failed() const { return m_nFailed != 0; }

    // One corner of a triangle of an included area: its node (mesh
    // numbering), the tip of a vertex node (else -1) and the side of the
    // area on an edge node's edge.
    struct Corner {
        std::int32_t node = 0;
        std::int32_t tip = -1;
        std::uint8_t side = 0;
    };
    struct Triangle {
        std::array<Corner, 3> corner;  // counter-clockwise
    };

  protected:
    // What the class imports, checked before any file is written: throws
    // StageTextException for a link the build cannot import.
    virtual void CheckQuantities() = 0;
    // Reads the problem's own area labels and sets m_areaIncluded (the
    // label gives the area the problem's material and the area is meshed).
    virtual void LoadLabelData() = 0;
    // Reads every source the links name and computes the node records.
    virtual void Import() = 0;
    // Appends the import file's record of node `node` to `out`.
    virtual void WriteNode(std::size_t layer, std::int32_t node,
                           std::vector<std::uint8_t>& out) const = 0;
    // The layers of the import file: 1, or one per time step of a transient
    // receiver of transient magnetic heat.
    virtual std::size_t LayerCount() const { return 1; }
    // Before layer `layer` (from 1 on) is written: its node records.
    virtual void PrepareLayer(std::size_t /*layer*/) {}

    // ---- Services for the classes ----
    const ModelSpace::ModelTopology& Topology() const { return m_topology; }
    // The area label `name` in the problem's data documents (first, then
    // second); message 3011 with the name when neither has it.
    const DataEditor::Item& FindOwnAreaLabel(const char* name) const;
    // Reads the source of link `link` and fills `values`: opens the source
    // problem (closed again unless it was open before), reads its area
    // labels, opens its results file and reads the layer nearest to the
    // link's time (the first of equally near ones) after checking that its
    // size is what the common mesh asks for.
    void ReadSource(int link, SourceValues& values);
    // As above with the layer nearest to `wantedTime` instead.
    void ReadSource(int link, SourceValues& values, double wantedTime);
    // The results file of the problem that link `link` names (the link's
    // file, made absolute against the problem's folder, with ".res").
    std::string SourceResultsPath(int link) const;
    // The triangles of included area `area`.
    const std::vector<Triangle>& Triangles(std::size_t area) const { return m_triangles[area]; }
    ImportLoads::Vec2 Position(std::int32_t node) const {
        return m_xy[static_cast<std::size_t>(node)];
    }
    std::int32_t NodeCount() const { return static_cast<std::int32_t>(m_xy.size()); }
    std::int32_t EdgeNode(std::size_t edge, int inner) const { return m_edgeBase[edge] + inner; }
    std::int32_t EdgeInnerCount(std::size_t edge) const;
    // After each area: cancel check and progress.
    void AreaDone(std::size_t area);
    bool Axisymmetric() const;

    // AC magnetic sources: the source current density J_s of area `area` at
    // `point`: the source item there for an area whose item is the current
    // density, else the area's value, divided by the radius in axisymmetric
    // conductors (none on the axis).
    ImportLoads::Vec2 SourceCurrentAt(const SourceValues& source, std::size_t area,
                                      ImportLoads::Vec2 point) const;
    // The total current density J = -j omega sigma A + J_s at node `node` of
    // area `area`, with J_s taken at `sourcePoint` (the node itself, or where
    // a source item that varies in space is sampled).
    ImportLoads::Vec2 CurrentDensityAt(const SourceValues& source, std::size_t area,
                                       std::int32_t node, ImportLoads::Vec2 sourcePoint) const;

    // Included areas (set by the class in LoadLabelData), edges and vertex
    // nodes (set by the frame).
    std::vector<std::uint8_t> m_areaIncluded;
    std::vector<std::uint8_t> m_edgeIncluded;
    std::vector<std::uint8_t> m_vertexIncluded;
    std::string m_modelPath;

  private:
    void ReadMeshSection(CFile& model);
    // Refuses source values that no solve writes: a value, field or rate
    // that is not finite, and a node inside one material (inside an area,
    // on an edge between two areas of one label, at a vertex whose areas
    // all have one label) whose stored field is not the fit of the stored
    // values around it (the scalar kinds' post-solve fit, which nothing
    // corrects there). Called by ReadSource with the values as the file
    // holds them.
    void CheckSourceValues(const SourceValues& values, bool axisymmetric,
                           const std::string& resultsPath) const;
    // Refuses a results file that contradicts its source problem: a node on
    // an edge whose label in the source prescribes a constant value holds
    // another value (electrostatic, heat and current-flow sources, whose
    // node values are the prescribed quantity itself). The file names no
    // problem; this is how the results of another problem of the same mesh
    // show themselves.
    void CheckPrescribedValues(CProblemDoc& source, const SourceValues& values,
                               const std::string& resultsPath) const;
    void ResolveIncluded();
    void WriteImportFile();
    void ReportText(const std::string& text, unsigned style);
    bool IsQuiet() const;

    ModelSpace::ModelTopology m_topology;
    std::vector<std::int32_t> m_edgeBase;
    std::vector<std::int32_t> m_areaBase;
    std::vector<ImportLoads::Vec2> m_xy;
    std::vector<std::vector<Triangle>> m_triangles;
    // The nodes of the included areas' meshes with their mesh neighbours in
    // ring order, as the post-solve fit takes them: node m_fitNode[i] of
    // area m_fitArea[i] (on edge m_fitEdge[i]; -1 inside the area, -2 a
    // vertex) has m_fitNeighbours[m_fitStart[i]] up to m_fitStart[i + 1]
    // (one more entry at the end). A node on the boundary has one entry per
    // visit of an area's boundary.
    std::vector<std::int32_t> m_fitNode;
    std::vector<std::int32_t> m_fitArea;
    std::vector<std::int32_t> m_fitEdge;
    std::vector<std::int32_t> m_fitStart;
    std::vector<std::int32_t> m_fitNeighbours;

    int m_nFailed = 0;
    // The import file, new beside the results file; removed unless the
    // stage ends well (the results file is never touched here).
    std::unique_ptr<ReplacingFile> m_pOutput;
    std::string m_strOutputPath;
};

// The stage of the scalar kinds.
class ScalarImportStage : public ImportStage {
  public:
    ScalarImportStage(CProblemDoc& problem, SolveDialog* progress);

    static constexpr std::int32_t kCurrentFlowHeat = 0x01;
    static constexpr std::int32_t kACMagneticHeat = 0x08;
    static constexpr std::int32_t kInitialValues = 0x10;
    static constexpr std::int32_t kTransientMagneticHeat = 0x20;
    static constexpr std::int32_t kACCurrentFlowHeat = 0x40;
    static constexpr std::int32_t kAnyHeat = 0x01 | 0x08 | 0x20 | 0x40;

  protected:
    void CheckQuantities() override;
    void LoadLabelData() override;
    void Import() override;
    void WriteNode(std::size_t layer, std::int32_t node,
                   std::vector<std::uint8_t>& out) const override;

    std::size_t LayerCount() const override { return m_stepTimes.empty() ? 1 : m_stepTimes.size(); }
    void PrepareLayer(std::size_t layer) override;

  private:
    void ImportCurrentFlowHeat();
    void ImportACCurrentFlowHeat();
    void ImportACMagneticHeat();
    // The transient magnetic heat of the source layer nearest to `time`,
    // added to m_heat.
    void ImportTransientMagneticHeat(double time);
    void ImportInitialValues();
    // Adds a triangle's heat (per corner) to its nodes.
    void AddHeat(const Triangle& tri, const std::array<double, 3>& load);
    // Adds the Joule heat of a (real or AC) current-flow source in every
    // included area where the source has a material.
    void AddFieldHeat(const SourceValues& source);

    std::int32_t m_nFlags = 0;
    int m_linkOf[7] = {-1, -1, -1, -1, -1, -1, -1};  // link index per flag bit
    std::vector<double> m_heat;
    std::vector<float> m_initial;
    // A transient receiver of transient magnetic heat: the time of every
    // solve of its own (one import layer each), the heat of its other
    // sources (the same in every layer), the source's layer times and the
    // source layer whose heat m_heat holds.
    std::vector<double> m_stepTimes;
    std::vector<double> m_otherHeat;
    std::vector<float> m_sourceTimes;
    std::uint32_t m_sourceLayer = 0;
};

// The stage of stress problems.
class StressImportStage : public ImportStage {
  public:
    StressImportStage(CProblemDoc& problem, SolveDialog* progress);
    ~StressImportStage() override;

    static constexpr std::int32_t kTemperature = 0x01;
    static constexpr std::int32_t kElectric = 0x02;
    static constexpr std::int32_t kMagnetic = 0x04;
    static constexpr std::int32_t kACMagnetic = 0x08;
    static constexpr std::int32_t kACElectric = 0x40;

  protected:
    void CheckQuantities() override;
    void LoadLabelData() override;
    void Import() override;
    void WriteNode(std::size_t layer, std::int32_t node,
                   std::vector<std::uint8_t>& out) const override;

  private:
    struct AreaElastic;
    void AddThermalLoads(const SourceValues& temperature);
    void AddFieldForces(const SourceValues& field);
    // AC magnetic sources: the time-averaged Lorentz force 1/2 Re(J x B*) in
    // every included area that has the source's material, and the jump of
    // the time-averaged Maxwell stress across every included edge where
    // the source's material changes (side 1's stress less side 0's, each
    // with its own, possibly polar, reluctivity). A source item that is
    // itself the current density is sampled at each side's midpoint.
    void AddLorentzForces(const SourceValues& field);
    void AddACMagneticJumps(const SourceValues& field);

    std::int32_t m_nFlags = 0;
    int m_linkOf[7] = {-1, -1, -1, -1, -1, -1, -1};
    std::vector<AreaElastic> m_elastic;  // per area
    std::vector<ImportLoads::Vec2> m_load;
};

// The entries: build the stage, run it, destroy it (also when the run
// throws); 0 on success, -1 on failure.
int RunScalarImportStage(CProblemDoc& problem, SolveDialog* progress);
int RunStressImportStage(CProblemDoc& problem, SolveDialog* progress);

// The index of the time nearest to `wanted` (the first of equally near
// ones); 0 for an empty list.
std::uint32_t NearestLayer(const std::vector<float>& times, double wanted);

// Installs both entries in the problem's stage table (ScalarImport,
// StressImport); a program calls it at start-up with the other stages.
void InstallImportStages();

}  // namespace SolverSpace
