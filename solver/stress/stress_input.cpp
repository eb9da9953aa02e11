/*
 * Builds a loaded and constrained stress system from a model file, the label data and the
 * problem's settings. The file is read strictly forward: topology, then inner nodes of edges, then
 * block meshes, with the parts of inactive items passed over. Blocks with defined elasticity
 * decide which edges and vertices are active, and these decide the node numbers that everything
 * later refers to. Triangles and edge loads are then added, and prescribed displacements come
 * last, because a vertex has to weigh its own conditions against those of the edges meeting there.
 */
#include "solver/stress/stress_input.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "base/file_header.h"
#include "base/math_constants.h"
#include "data/data_doc.h"
#include "data/data_item.h"
#include "data/label_ranges.h"
#include "data/labels_stress.h"
#include "model/area_mesh_reader.h"
#include "model/model_topology.h"
#include "platform/exceptions.h"
#include "platform/file.h"
#include "platform/resources.h"
#include "problem/problem_doc.h"
#include "solver/solver.h"
#include "solver/solver_input.h"

namespace SolverSpaceStress {

namespace {

using ModelSpace::ModelTopology;
using SolverSpace::RefuseLabelValue;
using SolverSpace::SolverTextError;
using SolverSpace::ThrowMessageId;

constexpr int kMsgNegativeRadius = 3017;
constexpr unsigned kMsgBlockWithoutMesh = 3018;  // "%s": the label name
constexpr int kMsgNoElasticBlock = 3019;

// Point forces and springs of axisymmetric problems are given for the whole
// circle; the system is per radian. Both are divided by the same 2 pi, so a
// spring holding a point force carries it exactly.

// What a model label brings of each kind (decoded once).
struct LabelData {
    // The optional bodies are filled just for the kinds the model uses the label for; an empty one
    // means the label has no data of that kind here.
    std::string name;
    std::optional<StressAreaBody> block;
    std::optional<SAEdgeBody> edge;
    std::optional<SANodeBody> vertex;
};

bool UsesCurve(const DataItemSingle<float>& item) {
    return (item.CodeWord() & ItemFlags::kCurveInUse) != 0;
}

constexpr unsigned kMsgCurveNotAllowed = 3250;

// Stops the read when the item takes its value from a curve, since ValueAt is called below with a
// position and no further variable. The label is named so the user can find the item.
void RefuseCurve(const DataItemSingle<float>& item, const std::string& label) {
    if (UsesCurve(item)) {
        throw SolverTextError(FormatResString(kMsgCurveNotAllowed, {label}));
    }
}

// A value item that may be a number or a formula of x and y.
bool Varies(const DataItemSingle<float>& item) {
    // False only for a plain zero. A formula counts as a load even where it evaluates to zero,
    // because its value is not known before a point is given.
    return item.HasFormula() || item.PlainValue() != 0.0f;
}

double ValueAt(const DataItemSingleRW<float>& item, double x, double y) {
    return item.ValueAt(0.0, x, y, kNotGiven);
}

// The unit direction of the point from the origin ((1, 0) at the origin).
void DirectionOf(double x, double y, double& c, double& s) {
    // The origin has no direction, and dividing by r there would give NaN. For (3, 4) the result
    // is (0.6, 0.8).
    const double r = std::hypot(x, y);
    if (r == 0.0) {
        c = 1.0;
        s = 0.0;
    } else {
        c = x / r;
        s = y / r;
    }
}

// (radial, tangential) at direction (c, s) to (x, y).
void PolarToCartesian(double c, double s, double radial, double tangential, double& x, double& y) {
    // The components are taken by value, so callers may pass the same variables as input and
    // output. With c = 0.6, s = 0.8, radial 10 and tangential 5 this gives x = 6 - 4 = 2 and y = 8
    // + 3 = 11.
    x = c * radial - s * tangential;
    y = s * radial + c * tangential;
}

// Little-endian bytes put together by shifts, independent of the host's byte order and of the
// pointer's alignment.
float ReadF32(const std::uint8_t* p) {
    const std::uint32_t bits =
        static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
        (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
    float v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

// The prescribed conditions met at one vertex: per frame (0 Cartesian, 1
// polar) and component, a sum and a count from the edges, and the vertex's
// own values.
struct VertexConditions {
    // Indexed [frame][component]. Component 0 is x or radial, component 1 is y or tangential. A
    // count of zero means no edge prescribes that component, so the sum must not be divided.
    double sum[2][2] = {};
    int count[2][2] = {};
    bool own[2] = {false, false};
    double ownValue[2] = {};
    bool ownPolar = false;
};

}  // namespace

StressSetup StressSetup::FromProblem(const CProblemDoc& problem) {
    StressSetup setup;
    // The axisymmetric class is tested first, so the plane strain flag has no effect on such a
    // problem.
    if (problem.m_nClass == 1)
        setup.formulation = Formulation::kAxisymmetric;
    else if ((problem.m_nFlags & kProblemPlaneStrain) != 0)
        setup.formulation = Formulation::kPlaneStrain;
    else
        setup.formulation = Formulation::kPlaneStress;
    setup.precision = problem.m_nPrecision;
    setup.dataDocs[0] = problem.GetDataDoc1();
    setup.dataDocs[1] = problem.GetDataDoc2();
    setup.modelPath = problem.FullFilePath(kSlotModel);
    // Clamping keeps the loop inside the fixed array of links whatever count the document holds.
    const int links = std::clamp(problem.m_nLinks, 0, kMaxLinks);
    // A linked temperature switches off the block labels' own temperature loads in
    // ReadStressInput.
    for (int i = 0; i < links; ++i)
        if (problem.m_Links[i].m_nTag == kLinkTagTemperature) setup.importedTemperature = true;
    return setup;
}

// The steps depend on each other's order. Activity must be known before nodes are numbered, all
// nodes must exist before the system is built, and edge conditions must be collected before
// vertices are resolved. A refused model or label leaves by exception, so no partly built input is
// returned.
StressInput ReadStressInput(CFile& modelFile, const StressSetup& setup,
                            const std::function<void(int32_t, int32_t)>& blockDone) {
    std::string path = modelFile.GetFilePath();
    // The path serves the error texts; a file object that does not know its own path falls back on
    // the problem's model path.
    if (path.empty()) path = setup.modelPath;
    const Formulation formulation = setup.formulation;
    const bool axisymmetric = formulation == Formulation::kAxisymmetric;

    // 1. Topology, every index checked.
    ModelTopology topology;
    // The coordinates in step 4 are read from where this leaves the file, so nothing may move the
    // position in between.
    topology.Read(modelFile, path);
    const auto& edgesIn = topology.Edges();
    const auto& verticesIn = topology.Vertices();
    const auto& areasIn = topology.Areas();
    const auto& labelsIn = topology.Labels();
    const std::vector<int32_t>& tipVertex = topology.TipVertex();
    const std::vector<int32_t>& tipArea = topology.TipArea();
    const auto edgeCount = static_cast<std::size_t>(topology.EdgeCount());
    const auto vertexCount = static_cast<std::size_t>(topology.VertexCount());
    const auto areaCount = static_cast<std::size_t>(topology.AreaCount());

    // A radius of exactly zero is allowed, as points on the axis have it. This test covers every
    // vertex, while edge and interior nodes are tested later for active items only.
    for (const ModelTopology::Vertex& v : verticesIn)
        if (axisymmetric && v.y < 0.0f) ThrowMessageId(kMsgNegativeRadius);

    // 2. Label data: every label the model uses is looked up, whatever uses
    // it, in the first data document and then the second.
    std::vector<LabelData> labels(labelsIn.size());
    // The usage bits are tested one by one, so one name can bring block, edge and vertex data at
    // once.
    for (std::size_t i = 0; i < labelsIn.size(); ++i) {
        const ModelTopology::Label& record = labelsIn[i];
        LabelData& data = labels[i];
        data.name = record.name;
        // The label in the first data document that holds it; `file`
        // becomes that document's path.
        std::string file;
        // The first document wins when both hold the label; an absent document is skipped. The
        // lookup also sets `file`, which is why it has to run before the range check that reports
        // it.
        const auto find = [&](int list) -> const DataEditor::Item& {
            for (CDataDoc* doc : setup.dataDocs) {
                if (doc == nullptr) continue;
                if (const DataEditor::Item* item = doc->FindLabel(data.name, list)) {
                    file = doc->GetPathName();
                    return *item;
                }
            }
            throw SolverTextError(
                MissingLabelText(list, data.name, {setup.dataDocs[0], setup.dataDocs[1]}));
        };
        // Each label is decoded once, and every value it gives the solve is
        // checked against its range here (data/label_ranges.h).
        if (record.usage & ModelSpace::ModelFile::kLabelArea) {
            data.block.emplace();
            data.block->Decode(find(CDataDoc::kAreaList));
            RefuseLabelValue(
                RefuseStressBlock(*data.block, formulation == Formulation::kPlaneStress),
                CDataDoc::kAreaList, data.name, file);
        }
        if (record.usage & ModelSpace::ModelFile::kLabelEdge) {
            data.edge.emplace();
            data.edge->Decode(find(CDataDoc::kEdgeList));
            RefuseLabelValue(RefuseStressEdge(*data.edge), CDataDoc::kEdgeList, data.name, file);
        }
        if (record.usage & ModelSpace::ModelFile::kLabelNode) {
            data.vertex.emplace();
            data.vertex->Decode(find(CDataDoc::kVertexList));
            RefuseLabelValue(RefuseStressVertex(*data.vertex), CDataDoc::kVertexList, data.name,
                             file);
        }
    }
    // Gives null both for an unlabelled item (negative index) and for a label without block data.
    // The pointers lead into `labels`, which must not be resized from here on.
    const auto blockLabel = [&](int32_t label) -> const StressAreaBody* {
        if (label < 0) return nullptr;
        const LabelData& data = labels[static_cast<std::size_t>(label)];
        return data.block ? &*data.block : nullptr;
    };
    const auto edgeLabel = [&](int32_t label) -> const SAEdgeBody* {
        if (label < 0) return nullptr;
        const LabelData& data = labels[static_cast<std::size_t>(label)];
        return data.edge ? &*data.edge : nullptr;
    };
    const auto vertexLabel = [&](int32_t label) -> const SANodeBody* {
        if (label < 0) return nullptr;
        const LabelData& data = labels[static_cast<std::size_t>(label)];
        return data.vertex ? &*data.vertex : nullptr;
    };

    // 3. Active blocks, edges and vertices.
    std::vector<unsigned char> blockActive(areaCount, 0), edgeActive(edgeCount, 0),
        vertexActive(vertexCount, 0);
    bool anyActive = false;
    // A block takes part only if its label defines elasticity; others are treated as empty space.
    // An active block without a mesh stops the read, since it would otherwise silently drop out of
    // the structure.
    for (std::size_t a = 0; a < areaCount; ++a) {
        const ModelTopology::Area& area = areasIn[a];
        const StressAreaBody* body = blockLabel(area.label);
        if (body == nullptr || !body->elasticity.IsDefined()) continue;
        if (!area.Meshed() || area.meshEdgeCount == 0 || area.firstTip == ModelTopology::kNone) {
            SolverSpace::ThrowFormattedMessage(kMsgBlockWithoutMesh,
                                               {labels[static_cast<std::size_t>(area.label)].name});
        }
        blockActive[a] = 1;
        anyActive = true;
        // Item 0 of the thermal strain is the temperature difference evaluated for each triangle
        // in step 5.
        RefuseCurve(body->thermalStrain.SubItem(0),
                    labels[static_cast<std::size_t>(area.label)].name);
    }
    if (!anyActive) ThrowMessageId(kMsgNoElasticBlock);
    // Accepts a negative index, which stands for a side of an edge with no block.
    const auto activeArea = [&](int32_t area) {
        return area >= 0 && blockActive[static_cast<std::size_t>(area)] != 0;
    };
    // Edge e has its two sides at tips 2e and 2e + 1. One active side is enough, and both end
    // vertices become active with it. A vertex that no active edge touches gets no node, so its
    // forces and conditions are ignored.
    for (std::size_t e = 0; e < edgeCount; ++e) {
        if (!activeArea(tipArea[2 * e]) && !activeArea(tipArea[2 * e + 1])) continue;
        edgeActive[e] = 1;
        vertexActive[static_cast<std::size_t>(tipVertex[2 * e])] = 1;
        vertexActive[static_cast<std::size_t>(tipVertex[2 * e + 1])] = 1;
        if (const SAEdgeBody* body = edgeLabel(edgesIn[e].label))
            RefuseCurve(body->pressure, labels[static_cast<std::size_t>(edgesIn[e].label)].name);
    }

    // 4. Node numbers and coordinates: active vertices, then the inner
    // nodes of active edges (read from the mesh section), then the
    // interior nodes of active blocks.
    std::vector<double> x, y;
    // -1 marks a vertex without a node. Numbers are handed out by the current size of x, so x and
    // y must grow together.
    std::vector<int32_t> vertexNode(vertexCount, -1);
    for (std::size_t v = 0; v < vertexCount; ++v) {
        if (!vertexActive[v]) continue;
        vertexNode[v] = static_cast<int32_t>(x.size());
        x.push_back(verticesIn[v].x);
        y.push_back(verticesIn[v].y);
    }
    StressInput input;
    input.vertexNodes = static_cast<int32_t>(x.size());
    std::vector<int32_t> edgeFirstNode(edgeCount, -1);
    std::vector<std::uint8_t> bytes;
    for (std::size_t e = 0; e < edgeCount; ++e) {
        // The coordinates are read before the activity test because inactive edges take up space
        // in the file too; skipping the read would shift all that follows. Each inner node takes 8
        // bytes, two 32-bit floats.
        const std::size_t inner = edgesIn[e].InnerCount();
        bytes.resize(8 * inner);
        if (inner != 0) ReadFileExact(modelFile, bytes.data(), bytes.size());
        if (!edgeActive[e]) continue;
        // The inner nodes of an edge get consecutive numbers in the edge's own direction, so this
        // first number is enough to find them from either side. Blocks that share the edge thereby
        // share its nodes.
        edgeFirstNode[e] = static_cast<int32_t>(x.size());
        for (std::size_t k = 0; k < inner; ++k) {
            const float px = ReadF32(&bytes[8 * k]), py = ReadF32(&bytes[8 * k + 4]);
            if (axisymmetric && py < 0.0f) ThrowMessageId(kMsgNegativeRadius);
            x.push_back(px);
            y.push_back(py);
        }
    }
    // The count is what has been appended since the vertices, so it must be taken before any
    // interior node is added.
    input.edgeNodes = static_cast<int32_t>(x.size()) - input.vertexNodes;

    // The block meshes: triangles in node numbers, and per boundary segment
    // the model edge it lies on and the node inside its triangle.
    struct Segment {
        // These are system node numbers, not mesh numbers. The inside node shows on which side of
        // the segment the body lies.
        int32_t from, to, inside;
        int32_t tip;  // the loop tip whose edge holds the segment
    };
    struct BlockMesh {
        // The block index; meshes exist for active blocks only, so their position in the list
        // differs from it.
        std::size_t area = 0;
        std::vector<std::array<int32_t, 3>> triangles;
        std::vector<Segment> segments;
    };
    std::vector<BlockMesh> meshes;
    ModelSpace::AreaMeshReader reader;
    std::vector<int32_t> local;
    std::vector<int32_t> localTip;
    std::vector<std::array<int32_t, 3>> candidates;
    // The meshes are stored in block order, and the loop has to consume or skip exactly the size
    // given by each block's counts.
    for (std::size_t a = 0; a < areaCount; ++a) {
        const ModelTopology::Area& area = areasIn[a];
        const ModelSpace::AreaMeshCounts counts{area.meshEdgeCount, area.interiorCount,
                                                area.boundaryCount};
        const std::size_t size = counts.Bytes();
        if (!blockActive[a]) {
            // Moves past the mesh of an inactive block so that the next block is read from its own
            // start.
            if (size != 0) modelFile.Seek(static_cast<int64_t>(size), CFile::current);
            continue;
        }
        std::uint8_t* const buffer = reader.Buffer(size);
        if (size != 0) ReadFileExact(modelFile, buffer, size);
        reader.Decode(buffer, size, counts, path, static_cast<int64_t>(a));

        // Boundary node k of the mesh is the k-th node of the block's loop:
        // each tip's vertex, then its edge's inner nodes in the loop's
        // direction.
        const int32_t boundary = reader.BoundaryCount();
        // Maps mesh node numbers to system node numbers, boundary nodes first and interior nodes
        // after them. localTip remembers, for each boundary node, the loop tip it came from.
        local.assign(static_cast<std::size_t>(reader.NodeCount()), -1);
        localTip.assign(static_cast<std::size_t>(boundary), -1);
        int32_t k = 0;
        int32_t tip = area.firstTip;
        const int64_t tipLimit = topology.TipCount();
        for (int64_t steps = 0;; ++steps) {
            // A damaged loop can run into a cycle that never returns to its first tip. More steps
            // than there are tips proves that.
            if (steps > tipLimit)
                ThrowBadIndex(path,
                              "area record " + std::to_string(a) + " boundary loop does not close");
            // Tips come in pairs: tip / 2 is the edge and tip % 2 the direction in which the loop
            // runs along it.
            const auto e = static_cast<std::size_t>(tip / 2);
            const int32_t n = edgesIn[e].InnerCount();
            // Stops before writing past the boundary arrays when the loop holds more nodes than
            // the mesh; the check after the loop then reports the mismatch.
            if (k + 1 + n > boundary) break;
            localTip[static_cast<std::size_t>(k)] = tip;
            local[static_cast<std::size_t>(k++)] =
                vertexNode[static_cast<std::size_t>(tipVertex[static_cast<std::size_t>(tip)])];
            for (int32_t i = 0; i < n; ++i) {
                // An odd tip runs against the edge's direction, so its inner nodes are taken
                // backwards: with n = 3 an even tip gives 0, 1, 2 and an odd one 2, 1, 0.
                const int32_t along = tip % 2 == 0 ? i : n - 1 - i;
                localTip[static_cast<std::size_t>(k)] = tip;
                local[static_cast<std::size_t>(k++)] = edgeFirstNode[e] + along;
            }
            tip = topology.LoopNext(tip);
            if (tip == area.firstTip) break;
        }
        // Both conditions are needed: the loop must have come back to its start and must have used
        // up all boundary nodes. Otherwise `local` would still hold -1 entries or nodes in the
        // wrong places.
        if (k != boundary || tip != area.firstTip) {
            ThrowBadIndex(path, "area record " + std::to_string(a) + " boundary loop holds " +
                                    std::to_string(k) + " nodes where its mesh has " +
                                    std::to_string(boundary));
        }
        for (int32_t j = 0; j < reader.InteriorCount(); ++j) {
            const ModelSpace::AreaMeshReader::InteriorNode& node = reader.Interior(j);
            if (axisymmetric && node.y < 0.0f) ThrowMessageId(kMsgNegativeRadius);
            // Interior nodes belong to this block alone, so they are numbered here, right after
            // all earlier nodes.
            local[static_cast<std::size_t>(boundary + j)] = static_cast<int32_t>(x.size());
            x.push_back(node.x);
            y.push_back(node.y);
        }

        // Triangles: the far node of the next tip around one end of a mesh
        // edge closes a triangle with it; a boundary segment has one, an
        // inner mesh edge two. Every triangle is met once from each edge.
        BlockMesh mesh;
        mesh.area = a;
        candidates.clear();
        for (int32_t i = 0; i < reader.MeshEdgeCount(); ++i) {
            // p and q are the ends of mesh edge i, and `first` is the third corner of the triangle
            // on one side of it.
            const int32_t p = reader.Owner(2 * i), q = reader.Owner(2 * i + 1);
            const int32_t first = reader.Far(reader.Next(2 * i + 1));
            candidates.push_back({first, p, q});
            // The mesh edges numbered below the boundary count are the boundary segments, edge i
            // starting at boundary node i; that is why localTip[i] gives the model edge it lies
            // on.
            if (i < boundary) {
                mesh.segments.push_back({local[static_cast<std::size_t>(p)],
                                         local[static_cast<std::size_t>(q)],
                                         local[static_cast<std::size_t>(first)],
                                         localTip[static_cast<std::size_t>(i)]});
            } else {
                candidates.push_back({reader.Far(reader.Next(2 * i)), q, p});
            }
        }
        // Sorting the corners makes the three sightings of a triangle equal, and sorting the list
        // puts them side by side.
        for (auto& c : candidates) std::sort(c.begin(), c.end());
        std::sort(candidates.begin(), candidates.end());
        for (std::size_t i = 0; i < candidates.size();) {
            std::size_t j = i;
            while (j < candidates.size() && candidates[j] == candidates[i]) ++j;
            const auto& c = candidates[i];
            // A sound triangle is met exactly three times. A square cut into two has 4 boundary
            // edges and 1 inner edge, so 4 + 2 = 6 candidates form two groups of 3. Another count
            // means a gap or overlap in the mesh, and two equal corners mean a triangle without
            // area.
            if (j - i != 3 || c[0] == c[1] || c[1] == c[2]) {
                ThrowBadIndex(path, "area record " + std::to_string(a) +
                                        " mesh does not close into triangles at mesh node " +
                                        std::to_string(c[0]));
            }
            // The corners now stand in order of mesh number and may run clockwise, which the
            // element functions allow by using the absolute area.
            mesh.triangles.push_back({local[static_cast<std::size_t>(c[0])],
                                      local[static_cast<std::size_t>(c[1])],
                                      local[static_cast<std::size_t>(c[2])]});
            i = j;
        }
        meshes.push_back(std::move(mesh));
    }
    // Taken as the remainder, so the three counts add up to the number of nodes.
    input.interiorNodes = static_cast<int32_t>(x.size()) - input.vertexNodes - input.edgeNodes;

    // 5. The system: triangles with their material and volume loads.
    input.system = std::make_unique<StressSystem>(formulation, x, y);
    StressSystem& system = *input.system;
    std::size_t nextMesh = 0;
    for (std::size_t a = 0; a < areaCount; ++a) {
        if (blockActive[a]) {
            // Advances for active blocks only, in the same order in which the meshes were stored.
            const BlockMesh& mesh = meshes[nextMesh++];
            const StressAreaBody& body = *blockLabel(areasIn[a].label);
            // In the polar frame the first material axis and the first body force component point
            // away from the origin, so both have to be turned triangle by triangle.
            const bool polar = body.frame == 1;
            const std::array<float, 3>& alpha = body.thermalStrain.Expansion();
            // With an imported temperature the label's own value is ignored, so the two are not
            // added together. Without any expansion coefficient a temperature causes no load and
            // is not evaluated.
            const bool thermal = !setup.importedTemperature &&
                                 (alpha[0] != 0.0f || alpha[1] != 0.0f || alpha[2] != 0.0f);
            const bool bodyForce =
                Varies(body.bodyForce.SubItem(0)) || Varies(body.bodyForce.SubItem(1));
            // The law depends on the label alone, so one per block is enough; polar blocks turn it
            // for each triangle below.
            const MaterialLaw law = MakeMaterialLaw(body.elasticity, alpha, formulation);
            for (const auto& t : mesh.triangles) {
                // The centroid stands for the whole triangle: formulas are evaluated there, and it
                // fixes the polar direction.
                const double cx =
                    (x[static_cast<std::size_t>(t[0])] + x[static_cast<std::size_t>(t[1])] +
                     x[static_cast<std::size_t>(t[2])]) /
                    3.0;
                const double cy =
                    (y[static_cast<std::size_t>(t[0])] + y[static_cast<std::size_t>(t[1])] +
                     y[static_cast<std::size_t>(t[2])]) /
                    3.0;
                double c = 1.0, s = 0.0;
                if (polar) DirectionOf(cx, cy, c, s);
                double fx = 0.0, fy = 0.0;
                if (bodyForce) {
                    fx = ValueAt(body.bodyForce.SubItem(0), cx, cy);
                    fy = ValueAt(body.bodyForce.SubItem(1), cx, cy);
                    // The values read were radial and tangential; they become x and y in place.
                    if (polar) PolarToCartesian(c, s, fx, fy, fx, fy);
                }
                const double temperature =
                    thermal ? ValueAt(body.thermalStrain.SubItem(0), cx, cy) : 0.0;
                system.AddTriangle(t, polar ? TurnMaterialLaw(law, c, s) : law, fx, fy,
                                   temperature);
            }
            // Edge loads, each edge once: from its second side's block when
            // that is active, else from its first side's.
            for (const Segment& seg : mesh.segments) {
                const auto e = static_cast<std::size_t>(seg.tip / 2);
                const SAEdgeBody* edge = edgeLabel(edgesIn[e].label);
                // With both components prescribed, a load on the edge's nodes could not move
                // anything. An edge with one fixed component still takes its load.
                if (edge == nullptr || (edge->fixedX && edge->fixedY)) continue;
                // An edge between two active blocks appears in both meshes, and loading it from
                // each would double the force. The odd tip, the second side, then takes it, so a
                // positive pressure pushes into that block. An edge with one active side is loaded
                // from that side.
                const bool fromHere = seg.tip % 2 == 1 || !activeArea(tipArea[2 * e + 1]);
                if (!fromHere) continue;
                const bool pressure = Varies(edge->pressure);
                const bool force = Varies(edge->force.SubItem(0)) || Varies(edge->force.SubItem(1));
                if (!pressure && !force) continue;
                const auto xi = x[static_cast<std::size_t>(seg.from)],
                           yi = y[static_cast<std::size_t>(seg.from)];
                const auto xj = x[static_cast<std::size_t>(seg.to)],
                           yj = y[static_cast<std::size_t>(seg.to)];
                // Evaluated at each end of the segment separately. A polar force is therefore
                // turned with the direction of that end, not with one direction for the whole
                // segment.
                const auto traction = [&](double px, double py) {
                    std::array<double, 2> f{0.0, 0.0};
                    if (!force) return f;
                    f[0] = ValueAt(edge->force.SubItem(0), px, py);
                    f[1] = ValueAt(edge->force.SubItem(1), px, py);
                    if (edge->frame == 1) {
                        double c, s;
                        DirectionOf(px, py, c, s);
                        PolarToCartesian(c, s, f[0], f[1], f[0], f[1]);
                    }
                    return f;
                };
                const double pi = pressure ? ValueAt(edge->pressure, xi, yi) : 0.0;
                const double pj = pressure ? ValueAt(edge->pressure, xj, yj) : 0.0;
                // The vector from the segment's first node to the inside node always points into
                // the body, which is what gives the pressure its sign.
                system.AddSegmentForces(
                    seg.from, seg.to,
                    SegmentLoad(xi, yi, xj, yj, x[static_cast<std::size_t>(seg.inside)] - xi,
                                y[static_cast<std::size_t>(seg.inside)] - yi, traction(xi, yi),
                                traction(xj, yj), pi, pj, formulation));
            }
        }
        // Inactive blocks are reported as well, so the progress reaches the full number of blocks.
        if (blockDone) blockDone(static_cast<int32_t>(a + 1), static_cast<int32_t>(areaCount));
    }

    // 6. Prescribed components along edges: the inner nodes take the edge's
    // values; the end vertices collect them with the other conditions met
    // there.
    std::vector<VertexConditions> conditions(vertexCount);
    // A plane over x and y: coefficients (1, 2, 3) at the point (2, 1) give 1 + 4 + 3 = 8. The
    // arguments stay Cartesian even when the result is a radial or tangential displacement.
    const auto edgeValue = [](const std::array<float, 3>& f, double px, double py) {
        return static_cast<double>(f[0]) + static_cast<double>(f[1]) * px +
               static_cast<double>(f[2]) * py;
    };
    for (std::size_t e = 0; e < edgeCount; ++e) {
        if (!edgeActive[e]) continue;
        const SAEdgeBody* edge = edgeLabel(edgesIn[e].label);
        // An edge with at least one fixed component goes on; a free component is left out, not set
        // to zero.
        if (edge == nullptr || (!edge->fixedX && !edge->fixedY)) continue;
        const bool polar = edge->frame == 1;
        const int32_t first = edgeFirstNode[e];
        for (int32_t k = 0; k < edgesIn[e].InnerCount(); ++k) {
            const int32_t node = first + k;
            // In the polar frame, components 0 and 1 of this node are radial and tangential. An
            // inner node lies on one edge only, so its values can be prescribed at once, without
            // weighing other conditions.
            if (polar) system.SetPolarFrame(node);
            if (edge->fixedX)
                system.Prescribe(node, 0,
                                 edgeValue(edge->displacementX, system.X(node), system.Y(node)));
            if (edge->fixedY)
                system.Prescribe(node, 1,
                                 edgeValue(edge->displacementY, system.X(node), system.Y(node)));
        }
        // A vertex can end several edges, so its values are only summed and counted here.
        // Prescribing them directly would let the last edge decide.
        for (int side = 0; side < 2; ++side) {
            const auto v =
                static_cast<std::size_t>(tipVertex[2 * e + static_cast<std::size_t>(side)]);
            const double px = verticesIn[v].x, py = verticesIn[v].y;
            VertexConditions& vc = conditions[v];
            const int frame = polar ? 1 : 0;
            if (edge->fixedX) {
                vc.sum[frame][0] += edgeValue(edge->displacementX, px, py);
                ++vc.count[frame][0];
            }
            if (edge->fixedY) {
                vc.sum[frame][1] += edgeValue(edge->displacementY, px, py);
                ++vc.count[frame][1];
            }
        }
    }

    // 7. Vertices: their own conditions, forces and springs, then the
    // conditions resolved.
    for (std::size_t v = 0; v < vertexCount; ++v) {
        // An inactive vertex has no node, and its number -1 must not reach the system.
        if (!vertexActive[v]) continue;
        const int32_t node = vertexNode[v];
        VertexConditions& vc = conditions[v];
        const SANodeBody* body = vertexLabel(verticesIn[v].label);
        const double px = system.X(node), py = system.Y(node);
        double c, s;
        // The direction is needed for the vertex's own polar values and also for polar conditions
        // that edges bring.
        DirectionOf(px, py, c, s);
        if (body != nullptr) {
            vc.ownPolar = body->frame == 1;
            vc.own[0] = body->constrainedX != 0;
            vc.own[1] = body->constrainedY != 0;
            vc.ownValue[0] = body->displacementX;
            vc.ownValue[1] = body->displacementY;
            // A vertex that fixes both of its components takes neither force nor spring, as
            // neither could change its displacement.
            if (!(vc.own[0] && vc.own[1])) {
                if (Varies(body->force.SubItem(0)) || Varies(body->force.SubItem(1))) {
                    double fx = ValueAt(body->force.SubItem(0), px, py);
                    double fy = ValueAt(body->force.SubItem(1), px, py);
                    if (axisymmetric) {
                        fx /= kTwoPi;
                        fy /= kTwoPi;
                    }
                    if (body->frame == 1) PolarToCartesian(c, s, fx, fy, fx, fy);
                    system.AddForce(node, fx, fy);
                }
                // A spring along a prescribed component changes nothing: that
                // component's row is eliminated with its value.
                const double scale = axisymmetric ? 1.0 / kTwoPi : 1.0;
                // Only the stiffness is scaled to one radian; the spring's offsets are
                // displacements and stay the same.
                const double k1 = body->springKX * scale, k2 = body->springKY * scale;
                if (k1 != 0.0 || k2 != 0.0)
                    system.AddSpring(node, body->frame == 1, k1, body->springDX, k2,
                                     body->springDY);
            }
        }

        // Equations d . u = value in x and y: the vertex's own components,
        // and the edges' means of every component it does not give itself
        // in the same frame (all edges' when it gives none).
        struct Equation {
            // (dx, dy) is a unit vector and `value` the displacement along it; frame and component
            // are kept so that the condition can also be prescribed directly.
            double dx, dy, value;
            int frame, component;
        };
        std::vector<Equation> eqs;
        const auto direction = [&](int frame, int component, double& dx, double& dy) {
            if (frame == 0) {
                dx = component == 0 ? 1.0 : 0.0;
                dy = component == 0 ? 0.0 : 1.0;
            } else {
                // Radial is (c, s) and tangential is (-s, c), a quarter turn counterclockwise from
                // it.
                dx = component == 0 ? c : -s;
                dy = component == 0 ? s : c;
            }
        };
        const bool ownBoth = vc.own[0] && vc.own[1];
        for (int comp = 0; comp < 2; ++comp) {
            // The vertex's own conditions go in first, so eqs[0] is one of them whenever there is
            // any; the last branch below depends on that order.
            if (!vc.own[comp]) continue;
            const int frame = vc.ownPolar ? 1 : 0;
            Equation eq{0, 0, vc.ownValue[comp], frame, comp};
            direction(frame, comp, eq.dx, eq.dy);
            eqs.push_back(eq);
        }
        // Two own components settle the vertex completely, and whatever the edges ask for is
        // dropped.
        if (!ownBoth) {
            for (int frame = 0; frame < 2; ++frame) {
                for (int comp = 0; comp < 2; ++comp) {
                    if (vc.count[frame][comp] == 0) continue;
                    // An own value replaces the edges' value for the same component and frame. An
                    // edge condition in the other frame is kept and leads to the mixed case below.
                    if (vc.own[comp] && (vc.ownPolar ? 1 : 0) == frame) continue;
                    // Edges that disagree are averaged: 1 and 3 give 2.
                    Equation eq{0, 0, vc.sum[frame][comp] / vc.count[frame][comp], frame, comp};
                    direction(frame, comp, eq.dx, eq.dy);
                    eqs.push_back(eq);
                }
            }
        }
        // Without any condition the vertex stays free, apart from the forces and springs added
        // above.
        if (eqs.empty()) continue;
        bool mixed = false;
        for (const Equation& eq : eqs) mixed = mixed || eq.frame != eqs[0].frame;
        // Within one frame a component occurs at most once in the list, since edges are averaged
        // and own values replace them, so no Prescribe here overwrites another.
        if (!mixed) {
            if (eqs[0].frame == 1) system.SetPolarFrame(node);
            for (const Equation& eq : eqs) system.Prescribe(node, eq.component, eq.value);
            continue;
        }
        // Cartesian and polar conditions: least squares over the equations;
        // two independent directions fix both Cartesian components.
        double m00 = 0, m01 = 0, m11 = 0, r0 = 0, r1 = 0;
        // Sums up the normal equations of the unknown (u, v). Each direction has length 1, so m00
        // + m11 equals the number of equations.
        for (const Equation& eq : eqs) {
            m00 += eq.dx * eq.dx;
            m01 += eq.dx * eq.dy;
            m11 += eq.dy * eq.dy;
            r0 += eq.dx * eq.value;
            r1 += eq.dy * eq.value;
        }
        const double det = m00 * m11 - m01 * m01;
        // The determinant vanishes when all directions are parallel, and the bound scales with the
        // number of equations. For u = 0 together with radial 1 at 45 degrees, m00 = 1.5 and m01 =
        // m11 = 0.5 give det 0.5 and the solution (0, 1.414), which meets both. With more than two
        // equations it is a compromise.
        if (det > 1e-12 * (m00 + m11) * (m00 + m11)) {
            system.Prescribe(node, 0, (m11 * r0 - m01 * r1) / det);
            system.Prescribe(node, 1, (m00 * r1 - m01 * r0) / det);
        } else {
            // All along one direction: the first condition's frame keeps it.
            const Equation& eq = eqs[0];
            double sum = 0.0;
            // The product of two parallel unit directions is 1 or -1, so opposed values change
            // sign before the mean. At (-3, 0) radial points along -x: x = 2 and radial = -4 give
            // (2 + 4) / 2 = 3 along x. The component across this direction stays free.
            for (const Equation& other : eqs)
                sum += other.value * (other.dx * eq.dx + other.dy * eq.dy);
            if (eq.frame == 1) system.SetPolarFrame(node);
            system.Prescribe(node, eq.component, sum / static_cast<double>(eqs.size()));
        }
    }
    return input;
}

}  // namespace SolverSpaceStress
