// The model file: the input is a whole file, read the two ways the program
// reads one.
// - The model document's loader: a model that loads is measured, saved and
//   loaded again; the copy must load and hold as many records.
// - The checked topology and area meshes that the solver, the post-solve
//   stage and the post-processor share: after a read that succeeds, every
//   index handed out must lie in its array, and each meshed area's records
//   must decode into rings that name only tips and nodes of the area.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/binary_io.h"
#include "fuzz/fuzz_support.h"
#include "model/area_mesh_reader.h"
#include "model/model_doc.h"
#include "model/model_file.h"
#include "model/model_topology.h"
#include "platform/mem_file.h"

namespace {

using ModelSpace::AreaMeshCounts;
using ModelSpace::AreaMeshReader;
using ModelSpace::CModelDocImpl;
using ModelSpace::ModelTopology;

constexpr char kPath[] = "fuzz.mod";

std::unique_ptr<CMemFile> FileOf(const std::vector<std::uint8_t>& bytes) {
    auto file = std::make_unique<CMemFile>();
    file->Attach(bytes);
    file->SetFilePath(kPath);
    return file;
}

struct Counts {
    int nodes, edges, areas, labels;
    friend bool operator==(const Counts&, const Counts&) = default;
};

Counts CountsOf(CModelDocImpl& doc) {
    return {doc.nodes.GetCount(), doc.edges.GetCount(), doc.areas.GetCount(),
            doc.labels.GetCount()};
}

void Document(const std::vector<std::uint8_t>& bytes) {
    auto doc = std::make_unique<CModelDocImpl>();
    const bool loaded = fuzz::Refusable([&] { LoadModelFile(*doc, *FileOf(bytes)); });
    if (!loaded) return;
    FloatRect extent;
    doc->GetExtent(&extent, 0);
    doc->CountMeshNodes(false, ModelSpace::EditContext{});

    std::vector<std::uint8_t> saved;
    const bool stored = fuzz::Refusable([&] {
        CMemFile file;
        file.SetFilePath(kPath);
        SaveModelFile(*doc, file);
        saved = file.Detach();
    });
    if (!stored) return;
    auto copy = std::make_unique<CModelDocImpl>();
    if (!fuzz::Refusable([&] { LoadModelFile(*copy, *FileOf(saved)); }))
        fuzz::Fault("a saved model file does not load");
    if (!(CountsOf(*copy) == CountsOf(*doc)))
        fuzz::Fault("a saved model file loads another number of records");
}

void Check(bool holds, const std::string& what) {
    if (!holds) fuzz::Fault("the checked topology handed out " + what);
}

void Topology(const std::vector<std::uint8_t>& bytes) {
    const std::unique_ptr<CMemFile> file = FileOf(bytes);
    ModelTopology topology;
    if (!fuzz::Refusable([&] { topology.Read(*file); })) return;

    const std::int64_t tips = topology.TipCount();
    const auto isTip = [&](std::int32_t t) { return t >= 0 && t < tips; };
    for (std::int64_t t = 0; t < tips; ++t) {
        const std::int32_t vertex = topology.TipVertex()[static_cast<std::size_t>(t)];
        Check(vertex >= 0 && vertex < topology.VertexCount(), "a tip without its vertex");
        const std::int32_t area = topology.TipArea()[static_cast<std::size_t>(t)];
        Check(area == ModelTopology::kNone || (area >= 0 && area < topology.AreaCount()),
              "a tip of no area");
        Check(isTip(topology.LoopNext(static_cast<std::int32_t>(t))), "a loop link of no tip");
    }
    for (const ModelTopology::Vertex& v : topology.Vertices())
        Check(v.ring == ModelTopology::kNone || isTip(v.ring), "a vertex ring of no tip");
    for (const ModelTopology::Area& a : topology.Areas()) {
        Check(a.firstTip == ModelTopology::kNone || isTip(a.firstTip), "an area loop of no tip");
        Check(
            a.parent == ModelTopology::kNone || (a.parent >= 0 && a.parent < topology.AreaCount()),
            "a parent of no area");
    }

    // The mesh section: the edges' inner nodes, then each meshed area's
    // records.
    fuzz::Refusable([&] {
        BinaryReader in(*file, kPath);
        for (const ModelTopology::Edge& e : topology.Edges()) in.Skip(8ull * e.InnerCount());
        AreaMeshReader mesh;
        for (std::size_t i = 0; i < topology.Areas().size(); ++i) {
            const ModelTopology::Area& area = topology.Areas()[i];
            if (!area.Meshed()) continue;
            const AreaMeshCounts counts{area.meshEdgeCount, area.interiorCount, area.boundaryCount};
            const std::size_t size = counts.Bytes();
            std::uint8_t* const records = mesh.Buffer(size);
            if (size != 0) in.ReadBytes(records, size);
            mesh.Decode(records, size, counts, kPath, static_cast<std::int64_t>(i));
            for (std::int32_t t = 0; t < mesh.TipCount(); ++t) {
                const std::int32_t next = mesh.Next(t);
                if (next < 0 || next >= mesh.TipCount())
                    fuzz::Fault("the area mesh reader handed out a ring link of no tip");
                const std::int32_t owner = mesh.Owner(t);
                if (owner < 0 || owner >= mesh.NodeCount() || mesh.Far(t) == owner)
                    fuzz::Fault("the area mesh reader handed out a tip of no node");
            }
            for (std::int32_t j = 0; j < mesh.InteriorCount(); ++j) {
                const std::int32_t ring = mesh.Interior(j).ring;
                if (ring != AreaMeshReader::kNone && (ring < 0 || ring >= mesh.TipCount()))
                    fuzz::Fault("the area mesh reader handed out a node ring of no tip");
            }
        }
    });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::InstallServices();
    const std::vector<std::uint8_t> bytes(data, data + size);
    Document(bytes);
    Topology(bytes);
    return 0;
}
