#pragma once
// Reading the nodal results of a solved example: the node coordinates from
// the model file's mesh section and the values and field vectors from the
// final results file, both in the order the post-solve stage writes them
// (vertex nodes, the inner nodes of the edges edge by edge, the interior
// nodes of the areas area by area).
//
// ReadExampleResults knows the layout of a steady problem whose blocks are
// all solved: one layer, no circuit, and at every node a value and one field
// vector, or one per side where materials meet (SkeletonVectorCounts);
// ReadLastLayer also the last layer of the transient examples (and their
// circuit block) and the single layer of the stress and AC examples (the AC
// ones with their conductor values and complex values and fields). Where a
// node holds several vectors the first is reported. Both check that the
// results file is exactly as long as that layout says for the model's node
// count and refuse any other file, so they never misread one. Failures throw
// std::runtime_error (bad files also the framework's file exceptions,
// caught and turned into the same).
//
// Header-only, shared by the example checker, the end-to-end tests and the
// solver benchmark.

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/binary_io.h"
#include "examples/example_set.h"
#include "model/model_file.h"
#include "model/model_topology.h"
#include "platform/exceptions.h"
#include "platform/file.h"
#include "platform/mem_file.h"
#include "problem/results_file.h"

namespace Examples {

struct NodeResult {
    double x = 0;
    double y = 0;
    double value = 0;
    Vector2 field;
    // Stress examples: the displacement and the (first) strain instead of a
    // value and a field vector.
    Vector2 displacement;
    Strain strain;
    // AC examples: the imaginary parts of the value and the (first) field
    // (`value` and `field` hold the real parts).
    double valueIm = 0;
    Vector2 fieldIm;
};

// The mesh nodes of a model file, in results order, with the counts the
// benchmarks report.
struct MeshNodes {
    std::vector<Point> points;
    int blocks = 0;           // meshed areas
    int skeleton = 0;         // nodes on model vertices and edges
    int largestBlock = 0;     // interior nodes of the largest block
    int largestBoundary = 0;  // boundary nodes of the block with the most
    int interior = 0;         // nodes inside the blocks
    // Interior node counts of the meshed areas, in results order.
    std::vector<int> blockInterior;
};

// Reads the model file into memory at once (reading field by field from the
// disk takes longer than solving a 1M-node model) and walks its mesh.
inline MeshNodes ReadMesh(const std::string& modelPath) {
    CFile disk;
    if (!disk.Open(modelPath, CFile::modeRead | CFile::shareDenyWrite))
        throw std::runtime_error("cannot open " + modelPath);
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(disk.GetLength()));
    if (disk.Read(bytes.data(), static_cast<unsigned>(bytes.size())) != bytes.size())
        throw std::runtime_error("cannot read " + modelPath);
    CMemFile file(bytes.data(), bytes.size());
    ModelSpace::ModelFileHeader header;
    header.Read(file);
    if (header.edgeCount < 0 || header.nodeCount < 0 || header.areaCount < 0)
        throw std::runtime_error(modelPath + ": negative record counts");
    std::vector<ModelSpace::ModelFileEdgeRecord> edges(header.edgeCount);
    for (auto& e : edges) e.Read(file, header.wide);
    MeshNodes mesh;
    std::vector<Point>& points = mesh.points;
    for (int32_t i = 0; i < header.nodeCount; ++i) {
        ModelSpace::ModelFileNodeRecord node;
        node.Read(file, header.wide);
        points.push_back({node.x, node.y});
    }
    std::vector<ModelSpace::ModelFileAreaRecord> areas(header.areaCount);
    for (auto& a : areas) a.Read(file, header.wide);
    BinaryReader in(file);
    for (const auto& e : edges) {
        if (e.innerCount == 0xFFFF) continue;
        for (unsigned k = 0; k < e.innerCount; ++k) {
            const float x = in.ReadF32();
            const float y = in.ReadF32();
            points.push_back({x, y});
        }
    }
    // Only a meshed area has records in the mesh section; the counts of any
    // other area mean nothing.
    const auto meshed = [](const ModelSpace::ModelFileAreaRecord& a) {
        return (a.flags & ModelSpace::ModelFile::kAreaMesh) != 0;
    };
    for (const auto& a : areas)
        if (meshed(a)) mesh.interior += a.meshNodeCount;
    for (const auto& a : areas) {
        if (!meshed(a)) continue;
        for (unsigned k = 0; k < a.meshEdgeCount; ++k) {
            ModelSpace::ModelFileMeshEdgeRecord link;
            link.Read(in);
        }
        for (unsigned k = 0; k < a.meshNodeCount; ++k) {
            ModelSpace::ModelFileMeshNodeRecord node;
            node.Read(in);
            points.push_back({node.x, node.y});
        }
        if (a.boundarySize != 0xFFFF) {
            ++mesh.blocks;
            mesh.blockInterior.push_back(a.meshNodeCount);
            mesh.largestBlock = std::max<int>(mesh.largestBlock, a.meshNodeCount);
            mesh.largestBoundary = std::max<int>(mesh.largestBoundary, a.boundarySize);
        }
    }
    mesh.skeleton = static_cast<int>(points.size()) - mesh.interior;
    return mesh;
}

// The mesh node coordinates of a model file, in results order.
inline std::vector<Point> ReadMeshNodes(const std::string& modelPath) {
    return ReadMesh(modelPath).points;
}

// How many field vectors the post-solve stage writes at each skeleton node
// (the model's vertices, then the inner nodes of the edges that store them:
// the first `skeleton` points of ReadMesh), in results order. One, except
// where two materials meet: an edge between two meshed, labelled blocks of
// different labels (or a labelled edge between two such blocks) is
// two-sided and holds two vectors at each inner node; a vertex holds one for
// each two-sided edge leaving it and one more when a region without a
// solved block touches it, when that makes more than one. A node beside no
// solved block is not written (0).
inline std::vector<int> SkeletonVectorCounts(const std::string& modelPath) {
    CFile file;
    if (!file.Open(modelPath, CFile::modeRead | CFile::shareDenyWrite))
        throw std::runtime_error("cannot open " + modelPath);
    ModelSpace::ModelTopology topology;
    topology.Read(file);
    const auto& areas = topology.Areas();
    const auto& edges = topology.Edges();
    const auto active = [&](std::int32_t a) {
        return a >= 0 && areas[static_cast<std::size_t>(a)].Meshed() &&
               areas[static_cast<std::size_t>(a)].label != ModelSpace::ModelTopology::kNone;
    };
    const std::vector<std::int32_t>& tipArea = topology.TipArea();
    const std::vector<std::int32_t>& tipVertex = topology.TipVertex();
    std::vector<int> edgeVectors(edges.size());
    for (std::size_t e = 0; e < edges.size(); ++e) {
        const std::int32_t a0 = tipArea[2 * e], a1 = tipArea[2 * e + 1];
        const bool twoSided = active(a0) && active(a1) &&
                              (areas[static_cast<std::size_t>(a0)].label !=
                                   areas[static_cast<std::size_t>(a1)].label ||
                               edges[e].label != ModelSpace::ModelTopology::kNone);
        edgeVectors[e] = twoSided ? 2 : (active(a0) || active(a1) ? 1 : 0);
    }
    std::vector<int> twoSidedTips(topology.Vertices().size(), 0);
    std::vector<bool> touchesUnsolved(topology.Vertices().size(), false);
    std::vector<bool> touchesSolved(topology.Vertices().size(), false);
    for (std::size_t r = 0; r < tipVertex.size(); ++r) {
        const auto v = static_cast<std::size_t>(tipVertex[r]);
        if (edgeVectors[r / 2] == 2) ++twoSidedTips[v];
        if (active(tipArea[r]))
            touchesSolved[v] = true;
        else
            touchesUnsolved[v] = true;
    }
    std::vector<int> counts;
    for (std::size_t v = 0; v < twoSidedTips.size(); ++v) {
        const int sectors = twoSidedTips[v] + (touchesUnsolved[v] ? 1 : 0);
        counts.push_back(!touchesSolved[v] ? 0 : sectors > 1 ? sectors : 1);
    }
    for (std::size_t e = 0; e < edges.size(); ++e) {
        if (edges[e].storedInnerCount == 0xFFFF) continue;
        counts.insert(counts.end(), edges[e].InnerCount(), edgeVectors[e]);
    }
    return counts;
}

// Every node's coordinates, value and field vector of a solved example (the
// first vector where a node holds several).
inline std::vector<NodeResult> ReadExampleResults(const std::string& modelPath,
                                                  const std::string& resultsPath) {
    try {
        const std::vector<Point> points = ReadMeshNodes(modelPath);
        const std::vector<int> vectors = SkeletonVectorCounts(modelPath);
        CFile file;
        if (!file.Open(resultsPath, CFile::modeRead | CFile::shareDenyWrite))
            throw std::runtime_error("cannot open " + resultsPath);
        FinalResultsLayout layout(file);
        if (layout.GetLayerCount() != 1)
            throw std::runtime_error(resultsPath + ": not a steady results file");
        std::uint64_t floats = 3 * (points.size() - vectors.size());
        for (const int v : vectors) floats += v == 0 ? 0 : 1 + 2 * static_cast<std::uint64_t>(v);
        const std::uint64_t expected = ResultsFormat::kHeaderSize + 4 * floats;
        if (file.GetLength() != expected)
            throw std::runtime_error(resultsPath + ": " + std::to_string(file.GetLength()) +
                                     " bytes where a value and the field vectors at each of " +
                                     std::to_string(points.size()) + " nodes take " +
                                     std::to_string(expected));
        layout.SeekLayer(file, 0);
        BinaryReader in(file);
        std::vector<NodeResult> nodes;
        nodes.reserve(points.size());
        for (std::size_t k = 0; k < points.size(); ++k) {
            const int count = k < vectors.size() ? vectors[k] : 1;
            if (count == 0) continue;
            NodeResult r;
            r.x = points[k].x;
            r.y = points[k].y;
            r.value = in.ReadF32();
            r.field.x = in.ReadF32();
            r.field.y = in.ReadF32();
            for (int extra = 1; extra < count; ++extra) {
                in.ReadF32();
                in.ReadF32();
            }
            nodes.push_back(r);
        }
        return nodes;
    } catch (const CException& e) {
        throw std::runtime_error(e.what());
    }
}

// The compared layer of a solved example with what the file says about its
// layers.
struct ExampleResults {
    std::vector<NodeResult> nodes;  // the last layer
    std::vector<float> times;       // every layer's time (empty for one layer)
    int layers = 0;
    // The last layer's circuit block: (voltage, current) per element.
    std::vector<std::pair<float, float>> circuit;
    // AC examples: the conductor values (complex source current densities).
    std::vector<std::pair<float, float>> conductors;
    // AC examples with a circuit: (voltage, current) per element, complex.
    std::vector<std::pair<std::complex<float>, std::complex<float>>> acCircuit;
};

// The one layer of an AC results file: the AC solver's header (layer count
// and record size 0), the example's conductor values (two floats each),
// then per node the complex value (two floats) and a complex field (four
// floats: x real, y real, x imaginary, y imaginary), a field per side or
// sector where a node holds several (`vectors`). The file must be exactly
// that long.
inline ExampleResults ReadHarmonicLayer(CFile& file, const std::string& resultsPath,
                                        const MeshNodes& mesh, const std::vector<int>& vectors,
                                        int conductors, bool circuit = false) {
    const ResultsHeader header = ReadResultsHeader(file);
    if (header.layerCount > 1 || header.recordSize != 0)
        throw std::runtime_error(resultsPath + ": " + std::to_string(header.layerCount) +
                                 " layers of " + std::to_string(header.recordSize) +
                                 " bytes where an AC result has a single layer");
    if (vectors.size() != static_cast<std::size_t>(mesh.skeleton))
        throw std::runtime_error(resultsPath +
                                 ": the skeleton nodes do not match the edges' records");
    // With a circuit the layer starts with its block: a count, then the
    // complex voltage and current of every element.
    std::int32_t elements = 0;
    if (circuit) {
        file.Seek(static_cast<std::int64_t>(ResultsFormat::kHeaderSize), CFile::begin);
        BinaryReader count(file);
        elements = count.ReadI32();
        // Bounded by the elements the example's circuit can have.
        if (elements < 0 || elements > 64)
            throw std::runtime_error(resultsPath + ": a circuit block of " +
                                     std::to_string(elements) + " elements");
    }
    const std::uint64_t circuitBytes =
        circuit ? 4 + 16ull * static_cast<std::uint64_t>(elements) : 0;
    std::uint64_t floats = 2ull * static_cast<std::uint64_t>(conductors) +
                           6ull * (mesh.points.size() - vectors.size());
    for (const int v : vectors)
        if (v != 0) floats += 2 + 4 * static_cast<std::uint64_t>(v);
    const std::uint64_t expected = ResultsFormat::kHeaderSize + circuitBytes + 4 * floats;
    if (file.GetLength() != expected)
        throw std::runtime_error(resultsPath + ": " + std::to_string(file.GetLength()) +
                                 " bytes where the conductor values and the complex values and "
                                 "fields of " +
                                 std::to_string(mesh.points.size()) + " nodes take " +
                                 std::to_string(expected));
    file.Seek(static_cast<std::int64_t>(ResultsFormat::kHeaderSize), CFile::begin);
    BinaryReader in(file);
    ExampleResults out;
    out.layers = 1;
    if (circuit) {
        in.ReadI32();
        for (std::int32_t e = 0; e < elements; ++e) {
            float v[4];
            for (float& f : v) f = in.ReadF32();
            out.acCircuit.emplace_back(std::complex<float>(v[0], v[1]),
                                       std::complex<float>(v[2], v[3]));
        }
    }
    for (int c = 0; c < conductors; ++c) {
        const float re = in.ReadF32();
        out.conductors.emplace_back(re, in.ReadF32());
    }
    out.nodes.reserve(mesh.points.size());
    for (std::size_t k = 0; k < mesh.points.size(); ++k) {
        const int count = k < vectors.size() ? vectors[k] : 1;
        if (count == 0) continue;
        NodeResult r;
        r.x = mesh.points[k].x;
        r.y = mesh.points[k].y;
        r.value = in.ReadF32();
        r.valueIm = in.ReadF32();
        r.field.x = in.ReadF32();
        r.field.y = in.ReadF32();
        r.fieldIm.x = in.ReadF32();
        r.fieldIm.y = in.ReadF32();
        // Further sides' fields: the first is compared.
        for (int extra = 1; extra < count; ++extra)
            for (int c = 0; c < 4; ++c) in.ReadF32();
        out.nodes.push_back(r);
    }
    return out;
}

// The one layer of a stress results file. The post-solve stage keeps the
// stress solver's header, whose layer count and record size are 0 (a stress
// result has no time layers), and writes the single layer right behind it:
// per node the displacement (x, y) and a strain (xx, yy, xy), a strain per
// side or sector where a node holds several (`vectors`, as for the field
// vectors of the scalar kinds). The file must be exactly that long.
inline ExampleResults ReadStressLayer(CFile& file, const std::string& resultsPath,
                                      const MeshNodes& mesh, const std::vector<int>& vectors) {
    const ResultsHeader header = ReadResultsHeader(file);
    if (header.layerCount > 1 || header.recordSize != 0)
        throw std::runtime_error(resultsPath + ": " + std::to_string(header.layerCount) +
                                 " layers of " + std::to_string(header.recordSize) +
                                 " bytes where a stress result has a single layer");
    if (vectors.size() != static_cast<std::size_t>(mesh.skeleton))
        throw std::runtime_error(resultsPath +
                                 ": the skeleton nodes do not match the edges' records");
    std::uint64_t floats = 5ull * (mesh.points.size() - vectors.size());
    for (const int v : vectors)
        if (v != 0) floats += 2 + 3 * static_cast<std::uint64_t>(v);
    const std::uint64_t expected = ResultsFormat::kHeaderSize + 4 * floats;
    if (file.GetLength() != expected)
        throw std::runtime_error(resultsPath + ": " + std::to_string(file.GetLength()) +
                                 " bytes where the displacement and strains of " +
                                 std::to_string(mesh.points.size()) + " nodes take " +
                                 std::to_string(expected));
    file.Seek(static_cast<std::int64_t>(ResultsFormat::kHeaderSize), CFile::begin);
    BinaryReader in(file);
    ExampleResults out;
    out.layers = 1;
    out.nodes.reserve(mesh.points.size());
    for (std::size_t k = 0; k < mesh.points.size(); ++k) {
        const int count = k < vectors.size() ? vectors[k] : 1;
        if (count == 0) continue;
        NodeResult r;
        r.x = mesh.points[k].x;
        r.y = mesh.points[k].y;
        r.displacement.x = in.ReadF32();
        r.displacement.y = in.ReadF32();
        r.strain.xx = in.ReadF32();
        r.strain.yy = in.ReadF32();
        r.strain.xy = in.ReadF32();
        // Further sides' strains: the first is compared.
        for (int extra = 1; extra < count; ++extra)
            for (int c = 0; c < 3; ++c) in.ReadF32();
        out.nodes.push_back(r);
    }
    return out;
}

// Reads the last layer of a solved example, laid out as its kind and circuit
// say: a steady or transient heat example holds a value and one field vector
// per node in each layer (a stress example its single layer of ReadStressLayer);
// a transient magnetic example (every block of which
// conducts) starts each layer with its circuit block, holds a value, a field
// vector and the value's time derivative per node and, before each block's
// interior nodes, the block's source voltage value. The layer count must be
// one for a steady example and that of its output times for a transient one
// (the times themselves are the caller's to compare); the header's record
// size and the file's length must be exactly what that layout gives for the
// model's nodes, else the file is refused (std::runtime_error).
inline ExampleResults ReadLastLayer(const Example& example, const std::string& folder) {
    const std::string resultsPath = example.ResultsPath(folder);
    try {
        const MeshNodes mesh = ReadMesh(example.ModelPath(folder));
        const std::vector<int> vectors = SkeletonVectorCounts(example.ModelPath(folder));
        CFile file;
        if (!file.Open(resultsPath, CFile::modeRead | CFile::shareDenyWrite))
            throw std::runtime_error("cannot open " + resultsPath);
        if (example.IsStress()) return ReadStressLayer(file, resultsPath, mesh, vectors);
        if (example.IsHarmonic())
            return ReadHarmonicLayer(file, resultsPath, mesh, vectors, example.acConductors,
                                     example.HasCircuit());
        FinalResultsLayout layout(file);
        ExampleResults out;
        out.layers = static_cast<int>(layout.GetLayerCount());
        out.times = layout.GetTimes();
        const std::size_t expectedLayers =
            example.layerTimes.empty() ? 1 : example.layerTimes.size();
        if (layout.GetLayerCount() != expectedLayers)
            throw std::runtime_error(resultsPath + ": " + std::to_string(layout.GetLayerCount()) +
                                     " layers where " + std::to_string(expectedLayers) +
                                     " were asked for");
        const bool magnetic = example.kind == 7;
        const std::uint32_t floatsPerNode = magnetic ? 4 : 3;
        const std::uint32_t last = layout.GetLayerCount() - 1;
        layout.SeekLayer(file, last);
        BinaryReader in(file);
        std::uint64_t circuitBytes = 0;
        if (example.HasCircuit()) {
            // Bounded by the elements the example's circuit can have.
            out.circuit = ReadCircuitBlock(in, 64);
            circuitBytes = 4 + 8 * static_cast<std::uint64_t>(out.circuit.size());
        }
        std::uint64_t nodeFloats =
            static_cast<std::uint64_t>(floatsPerNode) * (mesh.points.size() - vectors.size());
        for (const int v : vectors)
            if (v != 0) nodeFloats += floatsPerNode + 2 * static_cast<std::uint64_t>(v - 1);
        const std::uint64_t recordSize =
            circuitBytes + 4ull * nodeFloats + (magnetic ? 4ull * mesh.blockInterior.size() : 0);
        const std::int32_t headerRecord = layout.GetHeader().recordSize;
        if (layout.GetLayerCount() > 1 && static_cast<std::uint64_t>(headerRecord) != recordSize)
            throw std::runtime_error(resultsPath + ": layer records of " +
                                     std::to_string(headerRecord) + " bytes where " +
                                     std::to_string(recordSize) + " were expected");
        const std::uint64_t expected =
            FinalResultsLayout::LayerOffset(layout.GetLayerCount(), headerRecord,
                                            layout.GetLayerCount() - 1) +
            recordSize;
        if (file.GetLength() != expected)
            throw std::runtime_error(resultsPath + ": " + std::to_string(file.GetLength()) +
                                     " bytes where the layout of " +
                                     std::to_string(mesh.points.size()) + " nodes takes " +
                                     std::to_string(expected));
        // A node's value, its field vectors (the first is kept) and, for
        // transient magnetics, dA/dt.
        const auto readNode = [&](const Point& p, int count) {
            if (count == 0) return;
            NodeResult r;
            r.x = p.x;
            r.y = p.y;
            r.value = in.ReadF32();
            r.field.x = in.ReadF32();
            r.field.y = in.ReadF32();
            for (int extra = 1; extra < count; ++extra) {
                in.ReadF32();
                in.ReadF32();
            }
            if (magnetic) in.ReadF32();  // dA/dt
            out.nodes.push_back(r);
        };
        if (vectors.size() != static_cast<std::size_t>(mesh.skeleton))
            throw std::runtime_error(example.ModelPath(folder) +
                                     ": the skeleton nodes do not match the edges' records");
        out.nodes.reserve(mesh.points.size());
        std::size_t next = 0;
        for (; next < static_cast<std::size_t>(mesh.skeleton); ++next)
            readNode(mesh.points[next], vectors[next]);
        for (const int count : mesh.blockInterior) {
            if (magnetic) in.ReadF32();  // the block's source voltage value
            for (int k = 0; k < count; ++k) readNode(mesh.points[next++], 1);
        }
        if (next != mesh.points.size())
            throw std::runtime_error(resultsPath + ": nodes outside the meshed blocks");
        return out;
    } catch (const CException& e) {
        throw std::runtime_error(e.what());
    }
}

// Whether the layer times of a results file are the output times asked for
// (to the rounding of their floats).
inline bool SameLayerTimes(const std::vector<float>& times, const std::vector<float>& asked) {
    if (times.size() != asked.size()) return false;
    for (std::size_t i = 0; i < times.size(); ++i)
        if (!(std::fabs(times[i] - asked[i]) <= 1e-5 * std::fabs(asked[i]))) return false;
    return true;
}

// The errors of a solution against its example's analytic answer, relative
// to the example's value and field scales. Potentials are compared at every
// node, fields at the nodes farther than `margin` from the boundary. For a
// stress example the displacement stands for the potential and the strain
// for the field (its tensor norm), both only at the nodes the example
// compares (`nodes` counts those).
struct Comparison {
    int nodes = 0;
    int fieldNodes = 0;
    double maxValueError = 0;
    double rmsValueError = 0;
    double maxFieldError = 0;
    double rmsFieldError = 0;
};

inline Comparison Compare(const Example& example, const std::vector<NodeResult>& nodes,
                          double margin) {
    Comparison c;
    double sumV = 0, sumF = 0;
    for (const NodeResult& n : nodes) {
        const Point p{n.x, n.y};
        if (example.compared != nullptr && !example.compared(p)) continue;
        ++c.nodes;
        double dv = 0;
        if (example.IsStress()) {
            const Vector2 u = example.displacement(p);
            dv = std::hypot(n.displacement.x - u.x, n.displacement.y - u.y);
        } else if (example.IsHarmonic()) {
            dv = std::hypot(n.value - example.value(p), n.valueIm - example.valueIm(p));
        } else {
            dv = std::fabs(n.value - example.value(p));
        }
        dv /= example.valueScale;
        // A NaN never passes for a small error.
        if (!(dv <= c.maxValueError)) c.maxValueError = std::isnan(dv) ? INFINITY : dv;
        sumV += dv * dv;
        if (example.boundaryDistance(p) <= margin) continue;
        double df = 0;
        if (example.IsStress()) {
            const Strain e = example.strain(p);
            const double xx = n.strain.xx - e.xx, yy = n.strain.yy - e.yy, xy = n.strain.xy - e.xy;
            df = std::sqrt(xx * xx + yy * yy + 2 * xy * xy);
        } else {
            const Vector2 f = example.field(p);
            df = std::hypot(n.field.x - f.x, n.field.y - f.y);
            if (example.IsHarmonic()) {
                const Vector2 g = example.fieldIm(p);
                df = std::hypot(df, std::hypot(n.fieldIm.x - g.x, n.fieldIm.y - g.y));
            }
        }
        df /= example.fieldScale;
        if (!(df <= c.maxFieldError)) c.maxFieldError = std::isnan(df) ? INFINITY : df;
        sumF += df * df;
        ++c.fieldNodes;
    }
    if (c.nodes > 0) c.rmsValueError = std::sqrt(sumV / c.nodes);
    if (c.fieldNodes > 0) c.rmsFieldError = std::sqrt(sumF / c.fieldNodes);
    return c;
}

// Mesh nodes per unit area within `radius` of `centre`, `covered` being the
// part of that disc inside the domain.
inline double NodeDensity(const std::vector<NodeResult>& nodes, Point centre, double radius,
                          double covered) {
    int count = 0;
    for (const NodeResult& n : nodes)
        if (std::hypot(n.x - centre.x, n.y - centre.y) < radius) ++count;
    return count / (covered * kPi * radius * radius);
}

// How much denser the mesh is near a refined example's `refined.at` than
// near its `refined.away` (see RefinementCheck).
inline double RefinementRatio(const Example& example, const std::vector<NodeResult>& nodes) {
    const RefinementCheck& r = example.refined;
    const double away = NodeDensity(nodes, r.away, r.radius, 1.0);
    return away > 0 ? NodeDensity(nodes, r.at, r.radius, r.covered) / away : 0.0;
}

// The node nearest to a point.
inline const NodeResult* NearestNode(const std::vector<NodeResult>& nodes, Point p) {
    const NodeResult* best = nullptr;
    double bestDistance = INFINITY;
    for (const NodeResult& n : nodes) {
        const double d = std::hypot(n.x - p.x, n.y - p.y);
        if (d < bestDistance) {
            bestDistance = d;
            best = &n;
        }
    }
    return best;
}

// The component a check asks for at the node nearest its point (NaN when
// there are no nodes).
inline double CheckedComponent(const ComponentCheck& check, const std::vector<NodeResult>& nodes) {
    const NodeResult* n = NearestNode(nodes, check.at);
    if (n == nullptr) return NAN;
    const Vector2 d = check.direction;
    if (check.strain)
        return n->strain.xx * d.x * d.x + n->strain.yy * d.y * d.y + 2 * n->strain.xy * d.x * d.y;
    return n->displacement.x * d.x + n->displacement.y * d.y;
}

}  // namespace Examples
