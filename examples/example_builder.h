#pragma once
// Building example problems with the program's own documents: a model drawn
// through the model document's editing kernel, labelled, meshed by the
// mesher and saved; a data document of the problem's kind with its labels;
// and the problem file that names both (relative to its own folder).
//
// Header-only, so that the example generator, the example checker and the
// end-to-end tests share it without a library of their own. Failures throw
// std::runtime_error with what went wrong.

#include <cmath>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "data/data_docs.h"
#include "data/label_body.h"
#include "mesh/mesh_driver.h"
#include "model/model_doc.h"
#include "model/model_records.h"
#include "model/undo.h"
#include "problem/problem_doc.h"

namespace Examples {

struct Point {
    double x = 0;
    double y = 0;
};

inline double Radius(const Point& p) { return std::hypot(p.x, p.y); }

// A model document being drawn. Coordinates are metres.
class ModelBuilder {
  public:
    // `coordinateClass`: 0 plane, 1 axisymmetric (x the axis, y the radius).
    explicit ModelBuilder(int coordinateClass)
        : m_doc(std::make_unique<ModelSpace::CModelDocImpl>()) {
        MeshSpace::InstallMesher();
        m_doc->OnNewDocument();
        m_doc->coordinates.first = coordinateClass;
    }

    ModelSpace::CModelDocImpl& Document() { return *m_doc; }

    // A straight edge, or an arc turning counterclockwise by `sweep`
    // radians from `a` to `b`.
    void Edge(Point a, Point b, double sweep = 0.0) {
        Edit([&] {
            auto* va = m_doc->FindOrAddNode(a.x, a.y, kPick, Context());
            auto* vb = m_doc->FindOrAddNode(b.x, b.y, kPick, Context());
            m_doc->InsertEdge(va, vb, sweep, kPick);
        });
    }
    // A closed polygon of straight edges.
    void Polygon(const std::vector<Point>& points) {
        for (std::size_t k = 0; k < points.size(); ++k)
            Edge(points[k], points[(k + 1) % points.size()]);
    }
    // A circle about the origin, as two half-circle arcs.
    void Circle(double r) {
        Edge({r, 0}, {-r, 0}, kPi);
        Edge({-r, 0}, {r, 0}, kPi);
    }

    // Gives the block that holds the point the label `name`.
    void LabelBlockAt(Point p, const char* name) {
        Edit([&] {
            ModelOnlySpace::maArea* area = m_doc->AreaAt(p.x, p.y);
            if (area == nullptr)
                throw std::runtime_error(std::string("no block at the point of ") + name);
            area->Owner()->label = static_cast<int16_t>(m_doc->FindOrAddLabel(name));
        });
    }
    // Gives every edge whose two ends satisfy `onBoundary` the label `name`;
    // answers how many edges took it.
    int LabelEdges(const char* name, const std::function<bool(Point)>& onBoundary) {
        int count = 0;
        Edit([&] {
            const int16_t label = static_cast<int16_t>(m_doc->FindOrAddLabel(name));
            for (ModelOnlySpace::maEdge& e : m_doc->edges) {
                const ModelOnlySpace::maNode* a = e.tips[0].node;
                const ModelOnlySpace::maNode* b = e.tips[1].node;
                if (a == nullptr || b == nullptr) continue;
                if (onBoundary({a->x, a->y}) && onBoundary({b->x, b->y})) {
                    e.label = label;
                    ++count;
                }
            }
        });
        if (count == 0) throw std::runtime_error(std::string("no edge takes the label ") + name);
        return count;
    }

    // Every vertex gets the user spacing `h` (metres): the mesh nodes lie
    // about h apart everywhere.
    void SetSpacing(double h) {
        Edit([&] {
            for (ModelOnlySpace::maNode& v : m_doc->nodes) {
                v.SetSpacing(static_cast<float>(h));
                v.SetFlag(ModelOnlySpace::FlagUserSpacing, true);
            }
        });
    }

    // Meshes every labelled block; answers the model's mesh node count.
    int Mesh() {
        Edit([&] { m_doc->UpdateLabelUse(); });
        if (!MeshSpace::RunMeshCommand(*m_doc, MeshSpace::MeshCommandId::kBuildAllLabelled,
                                       Context()))
            throw std::runtime_error("the mesher failed");
        return m_doc->meshNodeCount;
    }

    void Save(const std::string& path) {
        Edit([&] { m_doc->UpdateLabelUse(); });
        if (!m_doc->OnSaveDocument(path)) throw std::runtime_error("cannot save " + path);
    }

    static constexpr double kPi = 3.14159265358979323846;

  private:
    // Vertices closer than this are one (metres).
    static constexpr double kPick = 1e-7;

    static ModelSpace::EditContext Context() {
        ModelSpace::EditContext c;
        c.interactive = 0;
        c.grouping = 1;
        return c;
    }
    template <class F>
    void Edit(F edit) {
        m_doc->BeginOperation(std::make_unique<ModelSpace::AddEdgeOperation>(), Context());
        try {
            edit();
        } catch (...) {
            m_doc->EndOperation();
            throw;
        }
        m_doc->SetModifiedFlag(true);
        m_doc->EndOperation();
    }

    std::unique_ptr<ModelSpace::CModelDocImpl> m_doc;
};

// A data document of one problem kind being filled.
class DataBuilder {
  public:
    explicit DataBuilder(int kind) : m_doc(CreateDataDocument(kind)) {
        if (!m_doc) throw std::runtime_error("no data document of kind " + std::to_string(kind));
    }

    // Adds a label of list `list` (CDataDoc::kAreaList, kEdgeList,
    // kVertexList) whose body the record encodes.
    template <class Record>
    void Add(int list, const char* name, Record record) {
        LabelBody body;
        record.Encode(body);
        m_doc->GetLabelList(list)->Add(name, std::move(body));
    }

    void Save(const std::string& path) {
        if (!m_doc->OnSaveDocument(path)) throw std::runtime_error("cannot save " + path);
    }

  private:
    std::unique_ptr<CDataDoc> m_doc;
};

// Writes the problem file `path` naming the model and data files (full
// paths; the file stores them relative to its own folder).
inline void SaveProblem(const std::string& path, int kind, int coordinateClass,
                        const std::string& modelPath, const std::string& dataPath,
                        float depth = 1.0f) {
    CProblemDoc problem;
    problem.m_bAutoDelete = false;
    problem.SetKind(kind);
    problem.m_nClass = coordinateClass;
    problem.m_fDepth = depth;
    problem.SetFileName(kSlotModel, std::string_view(modelPath));
    problem.SetFileName(kSlotData1, std::string_view(dataPath));
    problem.StampTime();
    if (!problem.OnSaveDocument(path)) throw std::runtime_error("cannot save " + path);
}

}  // namespace Examples
