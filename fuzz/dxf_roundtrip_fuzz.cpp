// DXF export then import as a round trip: the input is a DXF text, imported
// into an empty model as an automation client imports it. When the import
// succeeds, the model is exported and the export imported into another
// empty model, which must hold the same vertices (each within a small part
// of the merge distance) and the same edges (between the same vertices,
// straight or with the same arc).
//
// The export writes coordinates with six decimals and the model keeps
// floats, so a shape may move by their rounding. A model is compared only
// when that rounding is far below the merge distance the second import
// uses, and when no two of its vertices, no vertex and edge and no two
// edges come within 1.5 times that distance: a pair nearer than that could
// be moved across it by the rounding alone (for two edges between the same
// vertices: their middles).

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "model/dxf_export.h"
#include "model/dxf_import.h"
#include "model/model_doc.h"
#include "model/model_records.h"

namespace {

using ModelOnlySpace::maEdge;
using ModelOnlySpace::maNode;
using ModelSpace::CModelDocImpl;

// Models larger than this are passed over (the pair checks are quadratic).
constexpr std::size_t kMaxShapes = 400;

bool Import(CModelDocImpl& doc, const std::string& path) {
    ModelSpace::EditContext context;
    context.grouping = 1;
    return fuzz::Refusable([&] {
        ModelSpace::DxfImportRequest request;
        request.path = path;
        doc.ImportDxf(request, context);
    });
}

std::vector<const maNode*> Vertices(CModelDocImpl& doc) {
    std::vector<const maNode*> out;
    for (const maNode& v : doc.nodes)
        if (!v.HasFlag(ModelOnlySpace::FlagMesh)) out.push_back(&v);
    return out;
}

std::vector<const maEdge*> Edges(CModelDocImpl& doc) {
    std::vector<const maEdge*> out;
    for (const maEdge& e : doc.edges)
        if (!e.HasFlag(ModelOnlySpace::FlagMesh) && e.Start() != nullptr && e.End() != nullptr)
            out.push_back(&e);
    return out;
}

double Distance(FloatPoint a, FloatPoint b) {
    return std::hypot(static_cast<double>(a.x) - b.x, static_cast<double>(a.y) - b.y);
}

// The merge distance of an import that reads the export of `doc` (which
// writes the model's extent as its header): twice the larger of ten times
// the tolerance the header's view gives and 0.0001 of its larger side.
double MergeDistance(CModelDocImpl& doc) {
    FloatRect extent;
    doc.GetExtent(&extent, 0);
    const double side = std::max(static_cast<double>(extent.x1) - extent.x0,
                                 static_cast<double>(extent.y1) - extent.y0);
    const double view = FarthestCornerDistance(extent) * CModelDocImpl::kToleranceFactor;
    return 2.0 * std::max(10.0 * view, 0.0001 * side);
}

// Whether the shapes of `doc` are far enough apart for the comparison.
bool Comparable(CModelDocImpl& doc, double d) {
    const std::vector<const maNode*> vertices = Vertices(doc);
    const std::vector<const maEdge*> edges = Edges(doc);
    if (vertices.size() > kMaxShapes || edges.size() > kMaxShapes) return false;
    double magnitude = 0.0;
    for (const maNode* v : vertices)
        magnitude = std::max({magnitude, std::fabs(double{v->x}), std::fabs(double{v->y})});
    for (const maEdge* e : edges) {
        if (!e->IsArc()) continue;
        magnitude = std::max({magnitude, std::fabs(double{e->radius}),
                              std::fabs(double{e->centreX}), std::fabs(double{e->centreY})});
    }
    // Six decimals, float rounding of coordinates and centres, the angles'
    // six decimals of a degree on the radius.
    if (!(d >= 100.0 * (5e-7 + 1.2e-7 * magnitude))) return false;
    const double apart = 1.5 * d;
    for (std::size_t i = 0; i < vertices.size(); ++i)
        for (std::size_t j = i + 1; j < vertices.size(); ++j)
            if (Distance(vertices[i]->Point(), vertices[j]->Point()) < apart) return false;
    for (const maEdge* e : edges) {
        for (const maNode* v : vertices) {
            if (v == e->Start() || v == e->End()) continue;
            if (e->DistanceToPoint(v->Point()) < apart) return false;
        }
        for (const maEdge* f : edges) {
            if (f <= e) continue;
            const bool sameEnds = (f->Start() == e->Start() && f->End() == e->End()) ||
                                  (f->Start() == e->End() && f->End() == e->Start());
            // Two edges between the same vertices (a chord and an arc) that
            // lie within the distance of each other: the first import can
            // make such a sliver by cutting edges where they cross, and a
            // second import that inserts one of them whole finds it on the
            // other. A sliver thinner than the merge distance is below what
            // the import resolves.
            if (sameEnds && (e->DistanceToPoint(f->MidPoint()) < apart ||
                             f->DistanceToPoint(e->MidPoint()) < apart))
                return false;
            if (f->Start() == e->Start() || f->Start() == e->End() || f->End() == e->Start() ||
                f->End() == e->End())
                continue;
            if (e->DistanceToEdge(*f, nullptr, nullptr) < apart) return false;
        }
    }
    return true;
}

void Compare(CModelDocImpl& original, CModelDocImpl& copy, double d) {
    const std::vector<const maNode*> a = Vertices(original);
    const std::vector<const maNode*> b = Vertices(copy);
    const std::vector<const maEdge*> ea = Edges(original);
    const std::vector<const maEdge*> eb = Edges(copy);
    if (a.size() != b.size() || ea.size() != eb.size()) {
        fuzz::Fault("export then import: " + std::to_string(a.size()) + " vertices and " +
                    std::to_string(ea.size()) + " edges came back as " + std::to_string(b.size()) +
                    " and " + std::to_string(eb.size()));
    }
    const double near = 0.1 * d;
    // The vertex of the copy that stands for each original vertex.
    const auto match = [&](const maNode* v) -> const maNode* {
        for (const maNode* w : b)
            if (Distance(v->Point(), w->Point()) < near) return w;
        return nullptr;
    };
    for (const maNode* v : a)
        if (match(v) == nullptr)
            fuzz::Fault("export then import lost the vertex (" + std::to_string(v->x) + ", " +
                        std::to_string(v->y) + ")");
    for (const maEdge* e : ea) {
        const maNode* s = match(e->Start());
        const maNode* t = match(e->End());
        const bool found = std::any_of(eb.begin(), eb.end(), [&](const maEdge* f) {
            const bool ends = (f->Start() == s && f->End() == t) ||
                              (e->IsArc() == false && f->Start() == t && f->End() == s);
            if (!ends || f->IsArc() != e->IsArc()) return false;
            if (!e->IsArc()) return true;
            return std::fabs(double{f->radius} - e->radius) < near + 1e-5 * e->radius &&
                   Distance(f->Centre(), e->Centre()) < near + 1e-5 * e->radius;
        });
        if (!found)
            fuzz::Fault("export then import lost the edge from (" + std::to_string(e->Start()->x) +
                        ", " + std::to_string(e->Start()->y) + ") to (" +
                        std::to_string(e->End()->x) + ", " + std::to_string(e->End()->y) + ")");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::InstallServices();
    const std::string input = fuzz::WorkFile("roundtrip-in.dxf");
    const std::string output = fuzz::WorkFile("roundtrip-out.dxf");
    fuzz::WriteFile(input, fuzz::Bytes(data, size));
    auto original = std::make_unique<CModelDocImpl>();
    if (!Import(*original, input) || Vertices(*original).empty()) return 0;
    const double d = MergeDistance(*original);
    if (!Comparable(*original, d)) return 0;
    ModelSpace::ExportRequest request;
    request.path = output;
    request.kind = ModelSpace::kExportDxf;
    request.wholeModel = true;
    ModelSpace::EditContext context;
    if (!fuzz::Refusable([&] { original->Export(request, context); }))
        fuzz::Fault("a model the import made cannot be exported");
    auto copy = std::make_unique<CModelDocImpl>();
    if (!Import(*copy, output)) fuzz::Fault("the export of an imported model does not import");
    Compare(*original, *copy, d);
    return 0;
}
