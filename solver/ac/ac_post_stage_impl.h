#pragma once
// The records of ACPostSolveStage (ac_post_solve_stage.h), shared by its
// reading and writing (ac_post_solve_stage.cpp) and its corrections
// (ac_post_corrections.cpp). Not for other users.

#include <cstdint>
#include <string>
#include <vector>

#include "base/chunk_arena.h"
#include "data/labels_ac.h"
#include "model/area_mesh_reader.h"
#include "model/model_topology.h"
#include "solver/ac/ac_post_solve_stage.h"
#include "solver/ac/ac_records.h"

namespace SolverSpaceEddy {

// The material of an area label.
struct AcPostMaterial {
    uint16_t flags = 0;
    float tensor[2] = {0.0f, 0.0f};  // kind 6: the reluctivities (x, y)
    float second[2] = {0.0f, 0.0f};  // kind 8: the conductivities (x, y)
    float conductivity = 0.0f;       // kind 6

    static constexpr uint16_t kPresent = 0x01;
    static constexpr uint16_t kPolar = 0x20;
    static constexpr uint16_t kTotalCurrent = 0x40;
    static constexpr uint16_t kSerial = 0x80;

    // Kind 8: a conductivity of zero in both directions, where the normal
    // current a correction would balance is not defined.
    bool NonConducting() const { return second[0] == 0.0f && second[1] == 0.0f; }
};

// The conditions of an edge label.
struct AcPostCondition {
    uint16_t flags = 0;
    HEEdgeBody body;  // the prescribed value and the surface source
    // A prescribed value that is one constant along the edge (amplitude
    // without formula or slope, phase without formula).
    bool constantValue = false;

    static constexpr uint16_t kPrescribed = 0x01;
    static constexpr uint16_t kSurfaceSource = 0x02;
    static constexpr uint16_t kConstant = 0x08;
    static constexpr uint16_t kNoCorrection = 0x10;
    static constexpr uint16_t kConditionBits = 0x1F;

    // The surface source at a point (amplitude and phase in degrees).
    Complex SourceAt(float x, float y) const;
};

struct ACPostSolveStage::Impl {
    struct Label {
        std::string name;
        int area = -1, edge = -1, vertex = -1;  // index into the record arrays
    };
    struct Vertex {
        Complex value;
        bool active = false;
        bool severalSectors = false;
        bool interface = false;
        bool outer = false;
        bool pointSource = false;
        int32_t ring = -1;  // the first tip of its ring whose area is active
    };
    struct EdgeNode {
        float x = 0.0f, y = 0.0f;
        Complex value;
        ComplexField field[2];
        ComplexSums sums;
    };
    struct Edge {
        bool active = false;
        bool twoSided = false;
        bool trueInterface = false;
        uint16_t conditionFlags = 0;                 // AcPostCondition bits
        const AcPostCondition* condition = nullptr;  // null: no label data (or the axis)
        // The nodes of the edges and areas come from the chunk arena: the
        // stage runs right after the solver has given its arena memory back
        // and takes those pages again instead of faulting in fresh heap.
        std::vector<EdgeNode, ChunkArena::Allocator<EdgeNode>> inner;
    };
    struct InteriorNode {
        float x = 0.0f, y = 0.0f;
        Complex value;
        ComplexField field;
    };
    struct Area {
        bool active = false;
        const AcPostMaterial* material = nullptr;
        std::vector<InteriorNode, ChunkArena::Allocator<InteriorNode>> interior;
    };
    struct Slot {
        int32_t tip = -1;   // a vertex: the loop tip leaving it
        int32_t edge = -1;  // an inner node: its edge and index
        int32_t index = 0;
        int side = 0;
    };

    int kind = 6;
    SolverSpace::FitClass fit;
    bool axisMagnetic = false;
    bool corrections = true;
    bool hasCircuit = false;
    std::string modelPath;
    std::string inputPath;

    ModelSpace::ModelTopology topology;
    std::vector<Label> labels;
    std::vector<AcPostMaterial> materials;
    std::vector<AcPostCondition> conditions;
    std::vector<uint16_t> vertexSources;  // 1 prescribed, 2 point source
    std::vector<int32_t> vertexLabel;     // index into vertexSources, -1 none
    std::vector<Vertex> vertices;
    std::vector<Edge> edges;
    std::vector<Area> areas;
    // Per tip: megabytes at 1M nodes, from the arena, whose mappings the
    // solve just before has given back already written (from the heap they
    // were fresh pages, a fault each).
    ArenaVector<ComplexSums> tipSums;
    ArenaVector<ComplexField> tipField;
    std::size_t conductorValues = 0;

    // What one area's fit works in, one per thread that fits areas.
    struct FitScratch {
        ModelSpace::AreaMeshReader reader;
        std::vector<Slot> slots;
        std::vector<FloatPoint> points;
        std::vector<Complex> values;
        std::vector<std::uint8_t> valueBytes;  // the values as the file holds them
    };
    FitScratch scratch;
    // A sum of an area's fit that an edge's inner node shares with the area
    // on the edge's other side, added after the areas fitted together.
    struct EdgeSum {
        int32_t edge = -1;
        int32_t index = 0;
        ComplexSums sums;
    };

    // ---- Topology helpers ----
    int32_t NextTip(int32_t tip) const {
        return topology.Edges()[static_cast<std::size_t>(tip / 2)].next[tip % 2];
    }
    int32_t TipArea(int32_t tip) const { return topology.TipArea()[static_cast<std::size_t>(tip)]; }
    int32_t TipVertex(int32_t tip) const {
        return topology.TipVertex()[static_cast<std::size_t>(tip)];
    }
    bool AreaActive(int32_t area) const {
        return area >= 0 && areas[static_cast<std::size_t>(area)].active;
    }
    const Area* ActiveArea(int32_t area) const {
        return AreaActive(area) ? &areas[static_cast<std::size_t>(area)] : nullptr;
    }
    const Edge& EdgeOf(int32_t tip) const { return edges[static_cast<std::size_t>(tip / 2)]; }
    FloatPoint VertexAt(int32_t vertex) const {
        const auto& v = topology.Vertices()[static_cast<std::size_t>(vertex)];
        return FloatPoint{v.x, v.y};
    }
    std::vector<int32_t> Ring(int32_t first) const;

    // ---- Reading (ac_post_solve_stage.cpp) ----
    // A value of the solver's file: finite, and as A for the fit.
    Complex ReadValue(SolverSpace::StageReader& input, float y, const char* what,
                      std::size_t index);
    // The same from the value's 16 bytes as the file holds them.
    Complex ValueFrom(const std::uint8_t* bytes, float y, const char* what,
                      std::size_t index) const;
    // Area `a`: its mesh's records from `model`, its interior nodes' values
    // from `input`, and its fit.
    void FitArea(std::size_t a, SolverSpace::StageReader& input, SolverSpace::StageReader& model);
    // The fit of area `a` from its mesh's records (`meshBytes` bytes) and
    // its interior nodes' values (16 bytes each) as the files hold them: it
    // writes its own tips' sums, its interior nodes and the fields of the
    // inner nodes of interfaces on its side; the sums it shares with another
    // area go to `shared` when given (several areas at once), else straight
    // to their nodes.
    void FitAreaFrom(std::size_t a, const std::uint8_t* mesh, std::size_t meshBytes,
                     const std::uint8_t* values, FitScratch& work,
                     std::vector<EdgeSum>* shared);
    void RecoverNodeFields();
    bool SameMaterial(const AcPostMaterial& a, const AcPostMaterial& b) const;

    // ---- Corrections (ac_post_corrections.cpp) ----
    SolverSpace::MaterialTensor TensorAt(const Area* area, float x, float y) const;
    FloatPoint EdgeDirectionAtTip(int32_t tip) const;
    SolverSpace::FieldVector EdgeNormal(std::size_t edge, float x, float y) const;
    bool HasConstantPotential(const Edge& edge) const;
    bool PrescribesPotential(const Edge& edge) const;
    Complex SourceAt(const Edge& edge, float x, float y) const;
    // Kind 8: an active area beside the edge, or around the vertex, does not
    // conduct.
    bool BesideNonConducting(std::size_t edge) const;
    bool AroundNonConducting(const std::vector<int32_t>& ring) const;
    void CorrectEdgeNodes(std::size_t edge);
    void CorrectVertexNode(std::size_t vertex);
};

}  // namespace SolverSpaceEddy
