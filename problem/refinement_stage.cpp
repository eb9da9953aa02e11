/*
 * Decides from a problem's solved field where the mesh along the model's edges must be finer, and
 * passes the wanted spacings to a model document. Run drives it: the model file gives the
 * topology, the data documents say which blocks are solved, and from both follows how many floats
 * each node has in a layer record, so the model and labels must be read before any layer. Each
 * layer that counts can then lower the spacings kept per vertex and per inner edge node. At the
 * end these are compared with the mesh as it stands, and the document is changed if one is clearly
 * smaller. Everything shared between the steps lives in RefineStage::Data.
 */
#include "problem/refinement_stage.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <complex>
#include <cstring>
#include <span>

#include "base/binary_io.h"
#include "base/file_header.h"
#include "data/data_doc.h"
#include "data/label_body.h"
#include "mesh/refine_spacing.h"
#include "model/area_mesh_reader.h"
#include "model/model_doc.h"
#include "model/model_file.h"
#include "model/model_records.h"
#include "model/model_topology.h"
#include "model/undo.h"
#include "platform/exceptions.h"
#include "platform/file.h"
#include "platform/message_box.h"
#include "platform/resources.h"
#include "problem/ac_conductors.h"
#include "problem/app_services.h"
#include "problem/circuit_netlist.h"
#include "problem/problem_doc.h"
#include "problem/refinement_instances.h"
#include "problem/results_file.h"
#include "problem/solve_dialog.h"
#include "problem/solve_driver.h"
#include "problem/stage_table.h"

namespace ProblemSpace {

namespace ModelFile = ModelSpace::ModelFile;
using ModelSpace::ModelTopology;

namespace {

// Marks a spacing that no estimate has set. Estimate replaces a spacing just by a smaller one, so
// the first usable result wins over this value, and NeedsRefinement never finds a mesh too coarse
// against it.
constexpr float kNoSpacing = FLT_MAX;

// A layer record in memory, read field by field with its bounds checked.
class RecordCursor {
  public:
    RecordCursor(std::vector<std::uint8_t> bytes, std::string path)
        : m_bytes(std::move(bytes)), m_path(std::move(path)) {}
    float F32() {
        float v;
        Need(4);
        std::memcpy(&v, m_bytes.data() + m_pos, 4);
        m_pos += 4;
        return v;
    }
    std::int32_t I32() {
        std::int32_t v;
        Need(4);
        std::memcpy(&v, m_bytes.data() + m_pos, 4);
        m_pos += 4;
        return v;
    }
    // The count stays 64 bits wide until Need has compared it with the bytes left, so narrowing it
    // afterwards loses nothing.
    void Skip(std::uint64_t n) {
        Need(n);
        m_pos += static_cast<std::size_t>(n);
    }
    bool AtEnd() const { return m_pos == m_bytes.size(); }
    std::size_t Position() const { return m_pos; }
    std::size_t Size() const { return m_bytes.size(); }

  private:
    // Compares with the bytes left instead of adding n to the position, since that sum could
    // overflow for a huge n. The subtraction cannot wrap because the position never passes the
    // size.
    void Need(std::uint64_t n) const {
        if (n > m_bytes.size() - m_pos) ThrowEndOfFile(m_path);
    }
    std::vector<std::uint8_t> m_bytes;
    std::string m_path;
    std::size_t m_pos = 0;
};

// The undo step of a refinement on a model document of the stage's own.
class RefinePassOperation : public ModelSpace::UndoableOperation {
  public:
    RefinePassOperation() : UndoableOperation(false) {}
    std::string GetName() const override { return LoadResString(kIdsRefineOperation); }
};

// Ends the stage with a text exception, which Run turns into the recorded error text and a result
// of -1.
[[noreturn]] void ThrowMismatch(const std::string& what) {
    throw StageTextException(FormatResString(kIdsRefineMismatch, {what}));
}

}  // namespace

// Index of the first layer whose field enters the estimate. A negative interval leaves out the
// first tenth, rounded down: 25 layers start at 2, 9 layers at 0. Otherwise just layer 0 is left
// out, unless it is the sole layer or the caller asks for it.
std::uint32_t FirstCountingLayer(std::uint32_t layerCount, float outputInterval,
                                 bool useFirstLayer) {
    if (layerCount <= 1 || useFirstLayer) return 0;
    if (outputInterval < 0.0f) return layerCount / 10;
    return 1;
}

// The deviation is capped at 0.5, so the divisor runs from 1 to 6 and the result from length down
// to length / 6. Example: length 7, atEnd 3, mean 2, modelMean 4 give a deviation of 0.25, a
// divisor of 3.5 and a spacing of 2. modelMean must be positive, which Estimate ensures. A NaN as
// the first argument of std::min is returned as it is, so it reaches the caller and fails the
// comparison there.
double SegmentEndSpacing(double length, double atEnd, double mean, double modelMean) {
    const double deviation = std::min(std::fabs(atEnd - mean) / modelMean, 0.5);
    return length / (10.0 * deviation + 1.0);
}

double LinearFieldMeasure(double gx, double gy, double kx, double ky, bool polar, double x,
                          double y) {
    // With equal coefficients the turn would not change the result, so it is skipped. Example for
    // polar axes: the node (0, 2), the vector (0, 3), kx = 4 and ky = 1 give radial 3 and across
    // 0, so the measure is 6; without the turn it would be 3.
    if (polar && kx != ky) {
        // Components along and across the radius through the node.
        const double r = std::hypot(x, y);
        // At the centre there is no radial direction; the x axis stands in for it, which also
        // avoids a division by zero.
        const double c = r > 0.0 ? x / r : 1.0;
        const double s = r > 0.0 ? y / r : 0.0;
        const double radial = gx * c + gy * s;
        const double across = -gx * s + gy * c;
        return std::sqrt(std::fabs(kx * radial * radial + ky * across * across));
    }
    return std::sqrt(std::fabs(kx * gx * gx + ky * gy * gy));
}

// ---------------------------------------------------------------------------
// The stage's records

struct RefineStage::Data {
    using Material = RefineBlockMaterial;
    // A label as the model file lists it. One label can be used for areas, edges and nodes at
    // once, so usage is tested bit by bit; material stays -1 unless the area bit is set.
    struct Label {
        std::uint16_t usage = 0;
        std::string name;
        int32_t material = -1;  // index into materials
        bool edgeData = false;
    };
    // One end of an edge. Tips 2i and 2i + 1 belong to edge i, so tip / 2 gives the edge and tip %
    // 2 the side, a numbering used throughout the stage.
    struct Tip {
        int32_t vertex = -1;
        int32_t area = -1;
        float g[kRefineMaxVector] = {};  // the vector of the tip's sector
    };
    // ring is one tip at the vertex, the entry to the walk with RingNext, or -1 for a vertex
    // without edges. firstActive is the first tip in that walk that faces a solved block; the
    // layer record's vectors are dealt out starting from it.
    struct Vertex {
        float x = 0.0f;
        float y = 0.0f;
        float value[2] = {0.0f, 0.0f};
        int32_t ring = -1;
        bool active = false;
        // Set when the layer holds more than one vector for this vertex, because the field differs
        // between the sectors around it.
        bool sectors = false;
        int32_t firstActive = -1;
        float newSpacing = kNoSpacing;
    };
    // An edge with its n inner mesh nodes, the two end vertices not included. active, twoSided and
    // second fix how many floats each inner node has in a layer, so a wrong flag would shift all
    // later reads of the record.
    struct Edge {
        int32_t label = -1;
        int32_t n = 0;
        bool active = false;
        bool twoSided = false;
        // One more float follows each inner node in the layer; it is read and dropped.
        bool second = false;
        std::vector<float> x, y;
        std::vector<float> value;  // 2 per node
        // 2 kRefineMaxVector per node: the side-0 vector, the side-1 vector.
        std::vector<float> g;
        std::vector<float> newSpacing;
    };
    // A node of a block's mesh as the estimate sees it.
    struct Sample {
        float x = 0.0f, y = 0.0f;
        float value[2] = {0.0f, 0.0f};
        float g[kRefineMaxVector] = {};
    };
    // One node of a block's outline, in one of two forms: a model vertex with vertex and tip set,
    // or an inner edge node with edge, inner and side set. The fields of the other form keep their
    // defaults, and vertex >= 0 tells the two apart.
    struct BoundaryNode {
        int32_t vertex = -1;
        int32_t tip = -1;  // the loop tip leaving the vertex
        int32_t edge = -1;
        int32_t inner = -1;
        int side = 0;
    };
    // A block and, when it is solved, its mesh nodes. Node numbers run over boundary first and go
    // on into x, y, value and g, so with 12 boundary nodes number 15 is interior node 3.
    struct Area {
        int32_t label = -1;
        int32_t material = -1;
        bool active = false;
        bool second = false;
        bool meshed = false;
        int32_t parent = -1;
        ModelSpace::AreaMeshCounts counts;
        int32_t firstTip = -1;
        // Interior nodes: position, value (2 per node), vector
        // (kRefineMaxVector per node).
        std::vector<float> x, y, value, g;
        std::vector<BoundaryNode> boundary;
        // Entry k belongs to the segment from boundary node k to the next one and holds a node
        // number of the block, which can be a boundary or an interior node.
        std::vector<int32_t> third;  // per boundary segment; -1 none
    };

    CProblemDoc* problem = nullptr;
    int kind = 0;
    RefineInstance instance = RefineInstance::Scalar;
    RefineRecordWidths widths;
    std::uint64_t conductorValues = 0;  // AC: eight-byte values behind the circuit block
    bool magnetic = false;
    bool hasCircuit = false;
    std::string modelPath;
    std::string resultsPath;
    // True until one layer has been read whole; the node positions and block meshes are loaded
    // from the model file during that first pass.
    bool firstLayer = true;
    ModelTopology topology;
    std::vector<Label> labels;
    std::vector<Material> materials;
    std::vector<Tip> tips;
    std::vector<Vertex> vertices;
    std::vector<Edge> edges;
    std::vector<Area> areas;
    // Index for index with vertices, which holds because Run compares the counts before it fills
    // this.
    std::vector<float> currentSpacing;  // per vertex, from the model document
    // Not owned. It points to the problem's open document or to one that Run holds in a local
    // variable for the length of its call.
    ModelSpace::CModelDocImpl* model = nullptr;

    // Steps to the next tip around the same vertex. Callers repeat this until they are back at
    // their first tip and bound the number of steps, so a ring that does not close cannot hang
    // them.
    int32_t RingNext(int32_t tip) const {
        return topology.Edges()[static_cast<std::size_t>(tip / 2)].next[tip % 2];
    }
    // A negative area number stands for no block, so the outside of the model counts as unsolved.
    bool AreaActive(int32_t area) const {
        return area >= 0 && areas[static_cast<std::size_t>(area)].active;
    }
    // Needs a.material >= 0. Solved blocks fulfil this, and ReadLabels tests it before its own
    // call.
    const Material& MaterialOf(const Area& a) const {
        return materials[static_cast<std::size_t>(a.material)];
    }

    // Copies the full widths of two value floats and kRefineMaxVector vector floats for all
    // instances. The arrays are therefore laid out with these fixed strides, and components an
    // instance does not store stay zero.
    static Sample MakeSample(float x, float y, const float* value, const float* g) {
        Sample s;
        s.x = x;
        s.y = y;
        std::copy(value, value + 2, s.value);
        std::copy(g, g + kRefineMaxVector, s.g);
        return s;
    }

    Sample SampleOf(const Area& a, int32_t node) const {
        const int32_t b = static_cast<int32_t>(a.boundary.size());
        if (node >= b) {
            const std::size_t j = static_cast<std::size_t>(node - b);
            return MakeSample(a.x[j], a.y[j], &a.value[2 * j], &a.g[kRefineMaxVector * j]);
        }
        const BoundaryNode& bn = a.boundary[static_cast<std::size_t>(node)];
        if (bn.vertex >= 0) {
            const Vertex& v = vertices[static_cast<std::size_t>(bn.vertex)];
            // The vector comes from the tip, not the vertex: where blocks with different fields
            // meet, each sees the vector of its own sector.
            const Tip& t = tips[static_cast<std::size_t>(bn.tip)];
            return MakeSample(v.x, v.y, v.value, t.g);
        }
        const Edge& e = edges[static_cast<std::size_t>(bn.edge)];
        const std::size_t i = static_cast<std::size_t>(bn.inner);
        // Both sides of a node lie next to each other. Inner node 3 on side 1 starts at 4 * (2 * 3
        // + 1) = 28.
        const float* g = &e.g[kRefineMaxVector * (2 * i + static_cast<std::size_t>(bn.side))];
        return MakeSample(e.x[i], e.y[i], &e.value[2 * i], g);
    }

    // Valid for boundary nodes only. The spacing belongs to the vertex or edge node itself, so the
    // blocks on both sides of an edge write to the same slot and the smallest demand remains.
    float* SpacingSlot(const Area& a, int32_t node) {
        const BoundaryNode& bn = a.boundary[static_cast<std::size_t>(node)];
        if (bn.vertex >= 0) return &vertices[static_cast<std::size_t>(bn.vertex)].newSpacing;
        return &edges[static_cast<std::size_t>(bn.edge)]
                    .newSpacing[static_cast<std::size_t>(bn.inner)];
    }

    // What differs between a model document and the model file the stage
    // read (vertices, edges, the mesh nodes of the solved edges); empty
    // when they agree.
    std::string Differences(const ModelSpace::CModelDocImpl& doc) const {
        if (doc.nodes.GetCount() != topology.VertexCount() ||
            doc.edges.GetCount() != topology.EdgeCount())
            return "the open model has other vertices or edges";
        std::size_t i = 0;
        // Depends on the document listing its edges in the order of the model file, and on the
        // equal counts tested above, which keep i within edges. Edges without a solved block are
        // not compared.
        for (const ModelOnlySpace::maEdge& e : doc.edges) {
            const Edge& read = edges[i++];
            if (read.active && e.meshNodes.size() != static_cast<std::size_t>(read.n))
                return "edge " + std::to_string(i - 1) + " has other mesh nodes than the results";
        }
        return {};
    }

    double Measure(const Area& a, const Sample& s) const {
        const Material& m = MaterialOf(a);
        switch (instance) {
            case RefineInstance::Stress:
                return StressFieldMeasure(s.g[0], s.g[1], s.g[2]);
            case RefineInstance::Harmonic:
                return HarmonicFieldMeasure(s.g[0], s.g[1], s.g[2], s.g[3], m.kx, m.ky, m.polar,
                                            s.x, s.y);
            case RefineInstance::Scalar:
                break;
        }
        const double gx = s.g[0], gy = s.g[1];
        // Magnetic kinds enter the curve with the field vector, the others with the node's own
        // value.
        if (m.curve) {
            const double k = magnetic ? m.materialCurve.RatioOfComplex({s.g[0], s.g[1]})
                                      : m.materialCurve.Value(s.value[0]);
            return std::sqrt(std::fabs(k) * (gx * gx + gy * gy));
        }
        return LinearFieldMeasure(gx, gy, m.kx, m.ky, m.polar, s.x, s.y);
    }
};

RefineStage::RefineStage(CProblemDoc& problem, SolveDialog* progress)
    : Stage(problem, progress), m(std::make_unique<Data>()) {
    m->problem = &problem;
    m->kind = problem.m_nKind;
    m->instance = RefineInstanceOf(problem.m_nKind);
    m->widths = RecordWidthsOf(m->instance);
    m->magnetic = problem.IsMagnetic();
    // Stress results never carry a circuit block.
    m->hasCircuit = m->instance != RefineInstance::Stress && ProblemCarriesCircuit(problem);
    m->modelPath = problem.FullFilePath(kSlotModel);
    m->resultsPath = ResultsPathOf(problem.GetPathName()).str();
}

// Defined here because the unique_ptr must see the complete Data type to destroy it, and that type
// is complete only in this source file.
RefineStage::~RefineStage() = default;

// An index out of range gives the same answer as a vertex without an estimate, so callers need no
// check of their own.
float RefineStage::VertexSpacing(std::size_t i) const {
    return i < m->vertices.size() ? m->vertices[i].newSpacing : kNoSpacing;
}

float RefineStage::EdgeNodeSpacing(std::size_t edge, std::size_t k) const {
    if (edge >= m->edges.size() || k >= m->edges[edge].newSpacing.size()) return kNoSpacing;
    return m->edges[edge].newSpacing[k];
}

// ---------------------------------------------------------------------------
// Model and labels

void RefineStage::ReadModel(CFile& model) {
    Data& d = *m;
    // Leaves the file where the inner edge nodes begin. ReadLayer goes on reading from there
    // without a seek, so nothing may move the position in between.
    d.topology.Read(model, d.modelPath);
    const ModelTopology& t = d.topology;
    d.tips.assign(static_cast<std::size_t>(t.TipCount()), {});
    for (std::size_t r = 0; r < d.tips.size(); ++r) {
        d.tips[r].vertex = t.TipVertex()[r];
        d.tips[r].area = t.TipArea()[r];
    }
    d.vertices.assign(static_cast<std::size_t>(t.VertexCount()), {});
    for (std::size_t i = 0; i < d.vertices.size(); ++i) {
        const auto& v = t.Vertices()[i];
        d.vertices[i].x = v.x;
        d.vertices[i].y = v.y;
        d.vertices[i].ring = v.ring;
    }
    d.edges.assign(static_cast<std::size_t>(t.EdgeCount()), {});
    for (std::size_t i = 0; i < d.edges.size(); ++i) {
        d.edges[i].label = t.Edges()[i].label;
        // This count sizes the edge's node arrays and fixes how many node records the layer holds
        // for it.
        d.edges[i].n = t.Edges()[i].InnerCount();
    }
    d.areas.assign(static_cast<std::size_t>(t.AreaCount()), {});
    for (std::size_t i = 0; i < d.areas.size(); ++i) {
        const auto& a = t.Areas()[i];
        d.areas[i].label = a.label;
        d.areas[i].firstTip = a.firstTip;
        d.areas[i].meshed = a.Meshed();
        d.areas[i].parent = a.parent;
        d.areas[i].counts = {a.meshEdgeCount, a.interiorCount, a.boundaryCount};
    }
    d.labels.assign(static_cast<std::size_t>(t.LabelCount()), {});
    for (std::size_t i = 0; i < d.labels.size(); ++i) {
        d.labels[i].usage = t.Labels()[i].usage;
        d.labels[i].name = t.Labels()[i].name;
    }
}

// Turns labels into the flags that describe the layout of a layer. The order matters: materials
// decide which blocks are solved, blocks decide the edges, and both decide the vertices. It also
// needs fresh records from ReadModel, since firstActive is set just while it is still -1.
void RefineStage::ReadLabels() {
    Data& d = *m;
    CProblemDoc& problem = *m_pProblem;
    const auto find = [&](const std::string& name, int kind) -> const DataEditor::Item* {
        // The first document that has the label wins, so a label of the same name and kind in the
        // second one is not looked at.
        for (CDataDoc* doc : {problem.GetDataDoc1(), problem.GetDataDoc2()}) {
            if (doc == nullptr) continue;
            if (const DataEditor::Item* item = doc->FindLabel(name, kind)) return item;
        }
        throw StageTextException(
            MissingLabelText(kind, name, {problem.GetDataDoc1(), problem.GetDataDoc2()}));
    };
    d.materials.clear();
    for (Data::Label& label : d.labels) {
        if (label.usage & ModelFile::kLabelArea) {
            const DataEditor::Item* item = find(label.name, 0);
            Data::Material mat;
            DecodeBlockMaterial(*item, d.kind, mat);
            label.material = static_cast<int32_t>(d.materials.size());
            d.materials.push_back(std::move(mat));
        }
        // The item itself is not needed here; the lookup makes a label that is missing from both
        // documents end the stage. The same holds for the node labels below.
        if (label.usage & ModelFile::kLabelEdge) {
            find(label.name, 1);
            label.edgeData = true;
        }
        if (label.usage & ModelFile::kLabelNode) find(label.name, 2);
    }

    // Blocks: solved when their label carries a material.
    for (Data::Area& a : d.areas) {
        a.material = -1;
        // A label number outside the table leaves the material at -1, and with it the block
        // unsolved.
        if (a.label >= 0 && static_cast<std::size_t>(a.label) < d.labels.size())
            a.material = d.labels[static_cast<std::size_t>(a.label)].material;
        a.active = a.material >= 0 && d.MaterialOf(a).present;
        // The stress and AC solvers solve a block only with its mesh (the
        // stress solver also needs its triangles): their results hold no
        // other.
        if (d.instance != RefineInstance::Scalar)
            a.active = a.active && a.meshed && a.firstTip >= 0 &&
                       (d.instance != RefineInstance::Stress || a.counts.meshEdges != 0);
        a.second = d.kind == 7 && a.active && d.MaterialOf(a).conductivity != 0.0f;
    }
    // Edges: solved beside a solved block; two-sided between two solved
    // blocks of different labels or under an edge label.
    for (std::size_t i = 0; i < d.edges.size(); ++i) {
        Data::Edge& e = d.edges[i];
        // The two tips of edge i give the blocks on its two sides.
        const int32_t a0 = d.tips[2 * i].area, a1 = d.tips[2 * i + 1].area;
        const bool s0 = d.AreaActive(a0), s1 = d.AreaActive(a1);
        e.active = s0 || s1;
        const bool condition = e.label >= 0 &&
                               static_cast<std::size_t>(e.label) < d.labels.size() &&
                               d.labels[static_cast<std::size_t>(e.label)].edgeData;
        // Materials are compared by index. Every area label has its own entry, so two labels with
        // equal constants still make the edge two-sided. An edge with a solved block on one side
        // stays one-sided even with an edge label. Testing s0 and s1 first also keeps a0 and a1
        // from being used as an index when negative.
        e.twoSided = s0 && s1 &&
                     (condition || d.areas[static_cast<std::size_t>(a0)].material !=
                                       d.areas[static_cast<std::size_t>(a1)].material);
        e.second = d.kind == 7 && ((s0 && d.areas[static_cast<std::size_t>(a0)].second) ||
                                   (s1 && d.areas[static_cast<std::size_t>(a1)].second));
    }
    // AC: the conductor values the layer carries behind the circuit block.
    d.conductorValues = 0;
    if (d.instance == RefineInstance::Harmonic) {
        // Stays parallel to d.labels, because the areas refer to labels by number. Labels without
        // a material keep the default entry.
        std::vector<ProblemSpace::ConductorLabel> labels(d.labels.size());
        for (std::size_t l = 0; l < d.labels.size(); ++l) {
            if (d.labels[l].material < 0) continue;
            const Data::Material& mat = d.materials[static_cast<std::size_t>(d.labels[l].material)];
            labels[l] = {true, mat.totalCurrent, mat.serial, d.kind == 6 ? mat.conductivity : 0.0f};
        }
        std::vector<ProblemSpace::ConductorArea> areas;
        areas.reserve(d.areas.size());
        for (const Data::Area& a : d.areas) areas.push_back({a.label, a.parent});
        d.conductorValues = static_cast<std::uint64_t>(
            ProblemSpace::ConductorValueCount(labels, areas, d.hasCircuit));
    }
    // Vertices: solved when a solved block touches them; several vectors
    // where two-sided edges (and the outside) divide their ring.
    const int64_t limit = d.topology.TipCount();
    // Walks the ring of each vertex once, counting two-sided edges and noting whether any tip
    // faces an unsolved block.
    for (Data::Vertex& v : d.vertices) {
        if (v.ring < 0) continue;
        int twoSided = 0;
        bool inactive = false;
        int32_t tip = v.ring;
        int64_t steps = 0;
        do {
            if (d.AreaActive(d.tips[static_cast<std::size_t>(tip)].area)) {
                if (v.firstActive < 0) v.firstActive = tip;
            } else {
                inactive = true;
            }
            if (d.edges[static_cast<std::size_t>(tip / 2)].twoSided) ++twoSided;
            tip = d.RingNext(tip);
        } while (tip != v.ring && ++steps <= limit);
        if (v.firstActive < 0) continue;
        v.active = true;
        // A single dividing line does not split a ring, so at least two are needed, and the
        // outside counts as one however many tips face it. Two two-sided edges, or one and the
        // outside, give two sectors; one two-sided edge alone leaves a single vector.
        v.sectors = twoSided + (inactive ? 1 : 0) > 1;
    }
}

// ---------------------------------------------------------------------------
// Layers

void RefineStage::ReadLayer(CFile& results, std::uint64_t recordSize, CFile& modelFile) {
    Data& d = *m;
    // Geometry is the same for all layers, so it is read just once, for the first layer.
    if (d.firstLayer) {
        BinaryReader model(modelFile, d.modelPath);
        for (Data::Edge& e : d.edges) {
            const std::size_t n = static_cast<std::size_t>(e.n);
            e.x.resize(n);
            e.y.resize(n);
            for (std::size_t i = 0; i < n; ++i) {
                e.x[i] = model.ReadF32();
                e.y[i] = model.ReadF32();
            }
            // The arrays have the fixed strides of the widest instance, not those of the current
            // one: 2 value floats and 8 vector floats per node.
            e.value.assign(2 * n, 0.0f);
            e.g.assign(2 * kRefineMaxVector * n, 0.0f);
            e.newSpacing.assign(n, kNoSpacing);
        }
        ModelSpace::AreaMeshReader mesh;
        const int64_t tipLimit = d.topology.TipCount();
        for (std::size_t ai = 0; ai < d.areas.size(); ++ai) {
            Data::Area& a = d.areas[ai];
            // The mesh records follow each other without an index, so an unsolved block's bytes
            // must still be skipped for the next block to begin at the right place.
            const std::size_t size = a.counts.Bytes();
            if (!a.active) {
                model.Skip(size);
                continue;
            }
            std::uint8_t* bytes = mesh.Buffer(size);
            if (size != 0) model.ReadBytes(bytes, size);
            mesh.Decode(bytes, size, a.counts, d.modelPath, static_cast<int64_t>(ai));
            const std::size_t interior = static_cast<std::size_t>(mesh.InteriorCount());
            a.x.resize(interior);
            a.y.resize(interior);
            a.value.assign(2 * interior, 0.0f);
            a.g.assign(kRefineMaxVector * interior, 0.0f);
            for (std::size_t j = 0; j < interior; ++j) {
                a.x[j] = mesh.Interior(static_cast<int32_t>(j)).x;
                a.y[j] = mesh.Interior(static_cast<int32_t>(j)).y;
            }
            // The boundary nodes in the order of the block's loop: each tip's
            // vertex, then its edge's inner nodes in the tip's direction.
            a.boundary.clear();
            // A block without a loop or without boundary nodes keeps an empty list, and the size
            // comparison below rejects it if its mesh does have boundary nodes.
            if (a.firstTip >= 0 && mesh.BoundaryCount() > 0) {
                int32_t tip = a.firstTip;
                int64_t steps = 0;
                do {
                    Data::BoundaryNode vn;
                    vn.vertex = d.tips[static_cast<std::size_t>(tip)].vertex;
                    vn.tip = tip;
                    a.boundary.push_back(vn);
                    const int32_t e = tip / 2;
                    const int side = tip % 2;
                    const int32_t n = d.edges[static_cast<std::size_t>(e)].n;
                    for (int32_t j = 0; j < n; ++j) {
                        Data::BoundaryNode en;
                        en.edge = e;
                        en.side = side;
                        // Inner nodes are stored in the direction of side 0. A loop running along
                        // side 1 meets them backwards: with n = 3 it takes 2, 1, 0.
                        en.inner = side == 0 ? j : n - 1 - j;
                        a.boundary.push_back(en);
                    }
                    tip = d.topology.LoopNext(tip);
                } while (tip != a.firstTip && ++steps <= tipLimit &&
                         a.boundary.size() <= static_cast<std::size_t>(mesh.BoundaryCount()));
            }
            // Catches loops that come out too short as well as too long. From here on a boundary
            // number of the mesh can be used as an index into a.boundary, which the third nodes,
            // SampleOf and Estimate rely on.
            if (a.boundary.size() != static_cast<std::size_t>(mesh.BoundaryCount()))
                ThrowBadIndex(d.modelPath, "area record " + std::to_string(ai) +
                                               " boundary loop does not match its mesh");
            // The third node of the triangle on every boundary segment: the
            // far node of the tip next to the segment's tip around its start,
            // when it also neighbours the segment's end.
            const int32_t boundaryCount = mesh.BoundaryCount();
            // A block whose mesh has no edges keeps -1 everywhere, and Estimate passes over its
            // segments.
            a.third.assign(static_cast<std::size_t>(boundaryCount), -1);
            if (mesh.MeshEdgeCount() > 0) {
                const int32_t tips = mesh.TipCount();
                // True when a mesh edge joins the two nodes. It goes around the tips of the first
                // node; the step count ends the walk if the ring does not close.
                const auto neighbours = [&](int32_t node, int32_t other) {
                    const int32_t first = mesh.FirstTip(node);
                    if (first == ModelSpace::AreaMeshReader::kNone) return false;
                    int32_t t = first;
                    int32_t count = 0;
                    do {
                        if (mesh.Far(t) == other) return true;
                        t = mesh.Next(t);
                    } while (t != first && ++count <= tips);
                    return false;
                };
                for (int32_t k = 0; k < boundaryCount; ++k) {
                    // Relies on the mesh edges beginning with the boundary segments in loop order,
                    // so tip 2k leaves boundary node k and its far node is the segment's end.
                    const int32_t start = 2 * k;
                    const int32_t b = mesh.Far(start);
                    // The triangle lies on one side of the segment, so its third node is reached
                    // by the tip after or the tip before this one around the start node. The tip
                    // after is tried first.
                    int32_t candidate = mesh.Far(mesh.Next(start));
                    // The candidate equals b when the start node has no other edge; without a link
                    // from b to the candidate the three nodes form no triangle.
                    if (candidate == b || !neighbours(b, candidate)) {
                        // The tip before the segment's tip around its start.
                        int32_t t = start;
                        // The ring is linked in one direction, so the previous tip is found by
                        // going all the way round until the next one would be start.
                        int32_t count = 0;
                        while (mesh.Next(t) != start && ++count <= tips) t = mesh.Next(t);
                        candidate = mesh.Far(t);
                        if (candidate == b || !neighbours(b, candidate)) candidate = -1;
                    }
                    a.third[static_cast<std::size_t>(k)] = candidate;
                }
            }
        }
    }

    // The record, whole, then field by field.
    std::uint64_t size = recordSize;
    if (size == 0) {
        const std::uint64_t position = results.GetPosition();
        const std::uint64_t length = results.GetLength();
        // A position beyond the end gives 0 instead of wrapping round to a huge size.
        size = length > position ? length - position : 0;
    }
    // Bounds the size before memory is taken for it.
    if (size > (std::uint64_t{1} << 40)) ThrowBadIndex(d.resultsPath, "layer record size");
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
    if (size != 0) ReadFileExact(results, bytes.data(), bytes.size());
    // From here the order of the reads is the format: each branch below must take exactly the
    // floats its node has in the file, or every later value is shifted.
    RecordCursor in(std::move(bytes), d.resultsPath);

    const bool harmonic = d.instance == RefineInstance::Harmonic;
    if (d.hasCircuit) {
        // A voltage and a current per element: floats in the scalar
        // layers, complex (two floats each) in the AC layer.
        const int32_t n = in.I32();
        if (n < 0 || n > 0xFFFF) ThrowBadIndex(d.resultsPath, "circuit block count");
        // Five elements take 40 bytes in a scalar layer and 80 in an AC layer. The product is
        // formed in 64 bits.
        in.Skip((harmonic ? 16 : 8) * static_cast<std::uint64_t>(n));
    }
    if (harmonic) in.Skip(8 * d.conductorValues);
    const std::size_t valueWidth = d.widths.value;
    const std::size_t vectorWidth = d.widths.vector;
    // Fills just the components the instance stores. For the scalar kinds the second one keeps the
    // zero it was given when the arrays were made.
    const auto readValue = [&](float* value) {
        for (std::size_t c = 0; c < valueWidth; ++c) value[c] = in.F32();
    };
    const auto readVector = [&](float* g) {
        for (std::size_t c = 0; c < vectorWidth; ++c) g[c] = in.F32();
    };
    const int64_t tipLimit = d.topology.TipCount();
    // Vertices, edges and blocks follow in the order of the model file, and unsolved ones take no
    // bytes in the layer.
    for (Data::Vertex& v : d.vertices) {
        if (!v.active) continue;
        readValue(v.value);
        const auto assign = [&](int32_t tip, const float* g) {
            std::copy(g, g + kRefineMaxVector, d.tips[static_cast<std::size_t>(tip)].g);
        };
        // From the first solved tip: the first tip on a two-sided edge.
        int32_t start = -1;
        // sectors implies at least one two-sided edge in the ring, so the walk finds a start. That
        // tip has solved blocks on both sides and is therefore never an outside tip.
        if (v.sectors) {
            int32_t tip = v.firstActive;
            int64_t steps = 0;
            do {
                if (d.edges[static_cast<std::size_t>(tip / 2)].twoSided) {
                    start = tip;
                    break;
                }
                tip = d.RingNext(tip);
            } while (tip != v.firstActive && ++steps <= tipLimit);
        }
        float g[kRefineMaxVector] = {};
        if (start < 0) {
            // One vector holds for the whole ring, tips facing the outside included.
            readVector(g);
            int32_t tip = v.firstActive;
            int64_t steps = 0;
            do {
                assign(tip, g);
                tip = d.RingNext(tip);
            } while (tip != v.firstActive && ++steps <= tipLimit);
        } else {
            // One vector per group of tips that ends at a two-sided tip or at
            // the first tip facing an unsolved block.
            readVector(g);
            // Lets only the first outside tip end a group, so neighbouring outside tips do not
            // each take a vector from the record.
            bool outsideSeen = false;
            int32_t tip = start;
            int64_t steps = 0;
            // Example with the ring A, B, C, D, where A and C are two-sided and all blocks are
            // solved: the first vector goes to B and C, C ends the group, and the second goes to D
            // and A. A tip gets its vector before it can end the group, and the return to start is
            // tested before another read. The vectors taken thus equal the two-sided tips plus one
            // for the outside, the sum formed in ReadLabels.
            while (++steps <= tipLimit + 1) {
                tip = d.RingNext(tip);
                assign(tip, g);
                if (tip == start) break;
                bool ends = d.edges[static_cast<std::size_t>(tip / 2)].twoSided;
                if (!ends && !outsideSeen &&
                    !d.AreaActive(d.tips[static_cast<std::size_t>(tip)].area)) {
                    outsideSeen = true;
                    ends = true;
                }
                if (ends) readVector(g);
            }
        }
        // In this kind each solved vertex carries a further float, whatever its blocks'
        // conductivity, unlike the edges and blocks, where the second flag decides.
        if (d.kind == 7) in.F32();
    }
    for (Data::Edge& e : d.edges) {
        if (!e.active) continue;
        for (std::size_t i = 0; i < static_cast<std::size_t>(e.n); ++i) {
            readValue(&e.value[2 * i]);
            float* side0 = &e.g[2 * kRefineMaxVector * i];
            float* side1 = side0 + kRefineMaxVector;
            readVector(side0);
            // With one vector stored, both sides get it, so SampleOf can pick a side without
            // asking whether the edge is two-sided.
            if (e.twoSided)
                readVector(side1);
            else
                std::copy(side0, side0 + kRefineMaxVector, side1);
            if (e.second) in.F32();
        }
    }
    const int64_t areaCount = static_cast<int64_t>(d.areas.size());
    for (std::size_t ai = 0; ai < d.areas.size(); ++ai) {
        Data::Area& a = d.areas[ai];
        if (a.active) {
            // This float stands once ahead of the block's nodes; the one in the loop belongs to
            // each node.
            if (a.second) in.F32();
            for (std::size_t j = 0; j < a.x.size(); ++j) {
                readValue(&a.value[2 * j]);
                readVector(&a.g[kRefineMaxVector * j]);
                if (a.second) in.F32();
            }
        }
        CheckCancel();
        // A file of one layer shows its progress block by block.
        if (m_pProgress != nullptr && recordSize == 0 && areaCount > 0) {
            const int percent = static_cast<int>((static_cast<int64_t>(ai) + 1) * 100 / areaCount);
            m_pProgress->SetProgressPercent(percent, SolveDialog::kStatusBar);
        }
    }
    // A record that is too short already fails inside the cursor. Bytes left over show the
    // opposite case, in which the results hold more than this model and its labels account for.
    if (!in.AtEnd())
        ThrowMismatch(d.resultsPath + ": layer record of " + std::to_string(in.Size()) +
                      " bytes, the model's records take " + std::to_string(in.Position()));
    d.firstLayer = false;
}

// Works in two passes, because the spacings are scaled by the mean over all solved blocks, which
// must be known first. Spacings are not reset between calls, so over several layers each node
// keeps the smallest one found. It returns false and changes nothing when there is no positive
// finite mean, as for a field that is zero everywhere.
bool RefineStage::Estimate() {
    Data& d = *m;
    // The mean field measure over the boundary nodes of the solved blocks.
    double sum = 0.0;
    // Counts samples, not model nodes: a node on the border of two solved blocks enters once for
    // each, with that block's vector and material.
    std::int64_t count = 0;
    for (const Data::Area& a : d.areas) {
        if (!a.active) continue;
        for (std::size_t k = 0; k < a.boundary.size(); ++k) {
            const double f = d.Measure(a, d.SampleOf(a, static_cast<int32_t>(k)));
            // One value that is not finite would spoil the mean for the whole model.
            if (!std::isfinite(f)) continue;
            sum += f;
            ++count;
        }
    }
    m_lastMean = count > 0 ? sum / static_cast<double>(count) : 0.0;
    // Written as a negation so that a NaN mean is rejected too.
    if (!(m_lastMean > 0.0) || !std::isfinite(m_lastMean)) return false;
    const double mean = m_lastMean;

    for (const Data::Area& a : d.areas) {
        if (!a.active || a.third.empty()) continue;
        const int32_t boundary = static_cast<int32_t>(a.boundary.size());
        for (int32_t k = 0; k < boundary; ++k) {
            const int32_t c = a.third[static_cast<std::size_t>(k)];
            if (c < 0) continue;
            // The last segment closes the loop: with 12 boundary nodes, segment 11 runs from node
            // 11 to node 0.
            const int32_t b = (k + 1) % boundary;
            const Data::Sample sa = d.SampleOf(a, k);
            const Data::Sample sb = d.SampleOf(a, b);
            const Data::Sample sc = d.SampleOf(a, c);
            const double F = d.Measure(a, sa);
            const double H = d.Measure(a, sb);
            const double I = d.Measure(a, sc);
            // The third node weighs as much as the two ends together. Example: F = 4, H = 2 and I
            // = 1 give avg = 2. With a model mean of 4, the first end deviates by 0.5 and gets L /
            // 6, while the second equals avg and keeps L.
            const double avg = std::fabs(F + H + 2.0 * I) * 0.25;
            const double L =
                std::hypot(static_cast<double>(sa.x) - sb.x, static_cast<double>(sa.y) - sb.y);
            // Two nodes at the same place would ask for a spacing of zero. The negated test also
            // drops a length that is NaN.
            if (!(L > 0.0)) continue;
            const double spacingA = SegmentEndSpacing(L, F, avg, mean);
            const double spacingB = SegmentEndSpacing(L, H, avg, mean);
            // A spacing that is not a number (a damaged vector) changes nothing.
            float* slotA = d.SpacingSlot(a, k);
            if (spacingA < *slotA) *slotA = static_cast<float>(spacingA);
            float* slotB = d.SpacingSlot(a, b);
            if (spacingB < *slotB) *slotB = static_cast<float>(spacingB);
        }
    }
    return true;
}

// One node that is too coarse is enough for a yes. Each test leaves a margin of the square root of
// 2, so small differences do not start another refinement.
bool RefineStage::NeedsRefinement() const {
    const Data& d = *m;
    for (std::size_t i = 0; i < d.vertices.size(); ++i) {
        const Data::Vertex& v = d.vertices[i];
        if (!v.active || i >= d.currentSpacing.size()) continue;
        // A current spacing of 1 counts as about 0.707: a wanted spacing of 0.75 passes, while 0.7
        // asks for refinement.
        if (d.currentSpacing[i] / std::sqrt(2.0) > v.newSpacing) return true;
    }
    for (std::size_t i = 0; i < d.edges.size(); ++i) {
        const Data::Edge& e = d.edges[i];
        // An edge without inner nodes is judged by its two end vertices alone.
        if (!e.active || e.n == 0) continue;
        const Data::Vertex& start = d.vertices[static_cast<std::size_t>(d.tips[2 * i].vertex)];
        const Data::Vertex& end = d.vertices[static_cast<std::size_t>(d.tips[2 * i + 1].vertex)];
        for (int32_t k = 0; k < e.n; ++k) {
            const std::size_t j = static_cast<std::size_t>(k);
            // The first and last inner nodes have a model vertex as their outer neighbour. With n
            // = 1 both neighbours are vertices.
            const double px = k == 0 ? start.x : e.x[j - 1];
            const double py = k == 0 ? start.y : e.y[j - 1];
            const double nx = k == e.n - 1 ? end.x : e.x[j + 1];
            const double ny = k == e.n - 1 ? end.y : e.y[j + 1];
            // The nearer neighbour stands for the present spacing at this node.
            const double dist = std::min(std::hypot(px - e.x[j], py - e.y[j]),
                                         std::hypot(nx - e.x[j], ny - e.y[j]));
            const double s = e.newSpacing[j];
            // The vertex test in squared form: a distance of 3 against a wanted spacing of 2 gives
            // 4.5 > 4, so the edge is too coarse.
            if (dist * dist / 2.0 > s * s) return true;
        }
    }
    return false;
}

int RefineStage::Apply() {
    Data& d = *m;
    if (d.model == nullptr) return -1;
    ModelSpace::CModelDocImpl::InnerNodesConsumer* consumer = nullptr;
    d.model->CreateInnerNodesConsumer(&consumer);
    // Without a consumer nothing has been changed yet, and the stage reports failure without a
    // message.
    if (consumer == nullptr) return -1;
    bool refused = false;
    {
        // The pass holds references to the document and the consumer, so this scope ends it before
        // FinishInnerNodes gives the consumer back.
        MeshSpace::RefineSpacingPass pass(*d.model, *consumer);
        for (std::size_t i = 0; i < d.vertices.size(); ++i) {
            if (!d.vertices[i].active) continue;
            // Vertices are sent under negative numbers and edges under their own index, so the two
            // cannot collide: vertex 0 is -1, vertex 4 is -5.
            const float value[] = {d.vertices[i].newSpacing};
            // The |= does not cut evaluation short, so a refusal does not keep the remaining
            // vertices and edges from being sent.
            refused |= !pass.Notify(-1 - static_cast<int32_t>(i), value);
        }
        for (std::size_t i = 0; i < d.edges.size(); ++i) {
            if (!d.edges[i].active) continue;
            refused |= !pass.Notify(static_cast<int32_t>(i), d.edges[i].newSpacing);
        }
    }
    // The pass ends in every case: its undo step closes and the meshes are
    // built again (a refused notification changed nothing).
    d.model->FinishInnerNodes(&consumer);
    // Thrown only after the consumer is finished; thrown earlier, it would leave the document in
    // the middle of the operation.
    if (refused) throw StageTextException(LoadResString(kIdsRefineBadSpacing));
    return 1;
}

// ---------------------------------------------------------------------------
// The run

int RefineStage::Run() {
    Data& d = *m;
    CProblemDoc& problem = *m_pProblem;
    if (m_pProgress != nullptr) {
        m_pProgress->SetStatusText(kIdsRefineStatus);
        m_pProgress->SetStage(SolveDialog::kStagePostSolve);
        m_pProgress->SetProgressPercent(0, SolveDialog::kStatusBar);
    }
    // A quiet solve (automation, the command line, the batch) reports the
    // failure once, from the solve's own record: a box would print it a
    // second time on the way.
    const bool quiet = problem.m_bAutomationSolve.load() ||
                       AppServices::Instance().IsUnattended() ||
                       ScopedThreadUnattended::Current() != nullptr;
    // Stores the text in the solve result in either case, then shows it in the status line or in a
    // box. Returning -1 lets each handler below report and leave in one statement.
    const auto fail = [&](const std::string& text, unsigned style) {
        problem.m_SolveResult.SetErrorText(text);
        if (quiet) {
            if (m_pProgress != nullptr) m_pProgress->SetStatusText("%s", {text});
        } else {
            ShowMessageBox(text, style);
        }
        return -1;
    };
    try {
        // Opened without sharing, and kept open until the try block is left, through the
        // refinement itself.
        CFile results(d.resultsPath, CFile::modeRead | CFile::shareExclusive);
        // The file says whether it holds a time list; the problem's settings
        // only choose which of its layers count.
        const FinalResultsLayout layout(results, FinalResultsLayout::HeaderOfKind(d.kind));
        const std::uint32_t layers = layout.GetLayerCount();
        const std::uint32_t first =
            FirstCountingLayer(layers, problem.m_OutputTimes.m_fInterval, false);
        // Zero tells ReadLayer that the single layer reaches to the end of the file, and also
        // turns on its progress per block.
        const std::uint64_t recordSize =
            layers > 1 ? static_cast<std::uint64_t>(layout.GetHeader().recordSize) : 0;
        {
            // Limited to the layer loop, so this handle, which denies writing to others, is closed
            // before a document works on the same path.
            CFile model(d.modelPath, CFile::modeRead | CFile::shareDenyWrite);
            ReadModel(model);
            ReadLabels();
            // Starts at layer 0 even when that layer does not count, because the first call also
            // loads the geometry.
            for (std::uint32_t i = 0; i < layers; ++i) {
                layout.SeekLayer(results, i);
                ReadLayer(results, recordSize, model);
                if (m_pProgress != nullptr && layers > 1) {
                    const int percent = static_cast<int>((i + 1) * 100.0 / layers + 0.5);
                    m_pProgress->SetProgressPercent(percent, SolveDialog::kStatusBar);
                    m_pProgress->SetStatusText(kIdsRefineProgress, {percent, '%'});
                }
                // The result can be ignored: a layer without a usable mean leaves the spacings
                // alone, and if that holds for all layers NeedsRefinement answers no.
                if (i >= first) Estimate();
            }
        }
        if (m_pProgress != nullptr) m_pProgress->ShowWindowLocked(false);

        // The model document whose mesh the spacings refine: the problem's
        // own, or, when the problem has none open (a batch without
        // document templates), one of the stage's that saves the refined
        // model back to its file. An open document without changes that
        // disagrees with the file (the file was refined or saved behind
        // it) is out of date: the file, which the results belong to, is
        // refined instead.
        if (problem.GetModelDocument() == nullptr)
            problem.OpenReferencedDocument(false, kSlotModel);
        // Gives null when no document is open or when it is of another type; both lead to the
        // stage's own document below.
        d.model = dynamic_cast<ModelSpace::CModelDocImpl*>(problem.GetModelDocument());
        // A document with unsaved changes is kept even if it differs. The second comparison below
        // then ends the run with a message instead of going past those edits.
        if (d.model != nullptr && !d.model->IsModified() && !d.Differences(*d.model).empty())
            d.model = nullptr;
        // Declared outside the branch so that the document lives as long as d.model is used.
        std::unique_ptr<ModelSpace::CModelDocImpl> own;
        if (d.model == nullptr) {
            own = std::make_unique<ModelSpace::CModelDocImpl>();
            // The unique_ptr owns the document, so it must not delete itself when it is closed.
            own->m_bAutoDelete = false;
            if (!own->OnOpenDocument(d.modelPath))
                throw StageTextException(FormatResString(kIdsRefineNoModel, {d.modelPath}));
            // The false keeps the path out of the list of recently used files.
            own->SetPathName(d.modelPath, false);
            // The consumer records into the newest undo entry: there must be
            // one.
            if (own->history.depth < 1) own->history.depth = 1;
            own->BeginOperation(std::make_unique<RefinePassOperation>(), own->GetEditContext());
            own->EndOperation();
            d.model = own.get();
        }
        // Applies to whichever document was chosen. Spacings are handed over by index alone, so
        // other counts would put them on the wrong vertices or edges.
        if (const std::string differs = d.Differences(*d.model); !differs.empty())
            ThrowMismatch(d.modelPath + ": " + differs);
        d.currentSpacing.clear();
        for (const ModelOnlySpace::maNode& v : d.model->nodes)
            d.currentSpacing.push_back(v.spacing);
        // Must come after currentSpacing is filled: vertices beyond its end are passed over and
        // could not ask for refinement.
        if (!NeedsRefinement()) return 0;
        return Apply();
    } catch (const CFileException& e) {
        // File errors go through the solve result first, which turns the exception into the text
        // shown. This handler stands before the one for CException, the base class, which would
        // otherwise take the exception.
        problem.m_SolveResult.SetFromFileException(e);
        return fail(problem.m_SolveResult.GetStoredText(), MB_OK | MB_ICONSTOP);
    } catch (const StageTextException& e) {
        // An exception without text ends the run without a message and without touching the stored
        // error.
        if (e.IsNull()) return -1;
        return fail(e.GetText(), MB_OK | MB_ICONWARNING);
    } catch (const CException& e) {
        return fail(e.what(), MB_OK | MB_ICONSTOP);
    } catch (const std::exception& e) {
        return fail(e.what(), MB_OK | MB_ICONSTOP);
    }
}

int RunScalarRefineStage(CProblemDoc& problem, SolveDialog& dialog) {
    RefineStage stage(problem, &dialog);
    return stage.Run();
}

// Each slot gets an entry that builds a stage for one run; the stage itself takes its instance
// from the problem's kind.
void InstallRefinementStages() {
    InstallStage(StageSlot::ScalarRefine, RunScalarRefineStage);
    InstallStage(StageSlot::StressRefine, RunStressRefineStage);
    InstallStage(StageSlot::HarmonicRefine, RunHarmonicRefineStage);
}

}  // namespace ProblemSpace
