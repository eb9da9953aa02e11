#pragma once
// Real problems on disk for solver tests: a model drawn through the model
// document's editing kernel, labelled, meshed by the mesher and saved; one
// data document of the problem's kind holding the labels; the problem file
// naming both. Everything lies in one folder that the caller owns (a
// test_support::TempDir), so a test can solve the problem through the same
// entries as a program and read the results file beside it.
//
//   SolverTest::ProblemBuilder b(dir.Path(), 0);  // electrostatics, plane
//   b.Polygon({{0, 0}, {1, 0}, {1, 1}, {0, 1}}).Spacing(0.1);
//   b.BlockLabel({0.5, 0.5}, "Air").EdgeLabel("Ground", b.OnLine(0, 0, 0, 1));
//   b.Data(CDataDoc::kAreaList, "Air", SolverTest::Permittivity(8.854e-12));
//   b.Data(CDataDoc::kEdgeList, "Ground", SolverTest::PrescribedEdge(0));
//   b.Mesh();
//   SolverTest::OpenedProblem problem(b.Write("plate"));
//
// Failures of the set-up (no block at a point, no edge for a label, a mesher
// or save failure) throw std::runtime_error, so a test stops at the step
// that went wrong rather than solving something else.

#include <cmath>
#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "data/data_doc.h"
#include "data/data_docs.h"
#include "data/label_body.h"
#include "data/labels_electro.h"
#include "data/labels_heat.h"
#include "data/labels_magnetic.h"
#include "mesh/mesh_driver.h"
#include "model/model_doc.h"
#include "model/model_records.h"
#include "model/undo.h"
#include "problem/problem_doc.h"

namespace SolverTest {

struct Pt {
    double x = 0;
    double y = 0;
};

// ---------------------------------------------------------------------------
// Label records of the common kinds.

// Electrostatic block: isotropic absolute permittivity (F/m), optional
// uniform charge density (C/m^3).
inline ESAreaBody Permittivity(float epsilon, float chargeDensity = 0) {
    ESAreaBody body;
    body.permittivity1 = body.permittivity2 = epsilon;
    if (chargeDensity != 0) body.chargeDensity.SetValue(chargeDensity);
    return body;
}

// Current-flow block: isotropic resistivity (ohm m).
inline CFAreaBody Resistivity(float rho) {
    CFAreaBody body;
    body.resistivityX = body.resistivityY = rho;
    return body;
}

// Heat-transfer block: isotropic conductivity (W/(m K)), optional uniform
// heat source (W/m^3).
inline HTAreaBody Conductivity(float k, float source = 0) {
    HTAreaBody body;
    body.conductivity1 = body.conductivity2 = k;
    if (source != 0) body.heatSource.SetValue(source);
    return body;
}

// Transient heat-transfer block: conductivity k, density and specific heat
// (their product is the volumetric heat capacity).
inline HTAreaBody HeatCapacity(float k, float density, float specificHeat) {
    HTAreaBody body = Conductivity(k);
    body.density = density;
    body.specificHeat = specificHeat;
    return body;
}

// Magnetic block: isotropic relative permeability, optional uniform
// current density (A/m^2), or with `totalCurrent` the block label's total
// current (A); conductivity (S/m) for transient problems.
inline MSAreaBody Permeability(double relative, float source = 0, bool totalCurrent = false,
                               float conductivity = 0) {
    constexpr double kMu0 = 1.2566370614359173e-6;
    MSAreaBody body;
    body.reluctivity1 = body.reluctivity2 = static_cast<float>(1 / (relative * kMu0));
    body.totalCurrent = totalCurrent ? 1 : 0;
    body.conductivity = conductivity;
    if (source != 0) body.source.SetValue(source);
    return body;
}

// Edge with a prescribed potential (electrostatics, current flow,
// magnetostatics).
inline EdgeBody PrescribedEdge(float value) {
    EdgeBody body;
    body.kind = EdgeBody::dirichlet;
    body.potential.SetValue(value);
    return body;
}

// Edge of a floating conductor: all such edges that meet form one
// equipotential with no net flux.
inline EdgeBody FloatingEdge() {
    EdgeBody body;
    body.kind = EdgeBody::floating;
    return body;
}

// Heat-transfer edge with a prescribed temperature.
inline HTEdgeBody PrescribedTemperature(float value) {
    HTEdgeBody body;
    body.kind = HTEdgeBody::temperatureKind;
    body.temperature.SetValue(value);
    return body;
}

// Vertex with a prescribed value.
inline NodeBody PrescribedVertex(float value) {
    NodeBody body;
    body.kind = NodeBody::dirichlet;
    body.value.SetValue(value);
    return body;
}

// ---------------------------------------------------------------------------

class ProblemBuilder {
  public:
    // A problem of `kind` (0-8) and coordinate class (0 plane, 1
    // axisymmetric: x the axis, y the radius) in `folder`.
    ProblemBuilder(std::string folder, int kind, int coordinateClass = 0)
        : m_folder(std::move(folder)),
          m_kind(kind),
          m_class(coordinateClass),
          m_model(std::make_unique<ModelSpace::CModelDocImpl>()),
          m_data(CreateDataDocument(kind)) {
        if (!m_data) throw std::runtime_error("no data document of kind " + std::to_string(kind));
        MeshSpace::InstallMesher();
        m_model->OnNewDocument();
        m_model->coordinates.first = coordinateClass;
    }

    // ---- Drawing (metres) ----

    // A straight edge, or an arc turning counter-clockwise by `sweep`
    // radians from a to b.
    ProblemBuilder& Edge(Pt a, Pt b, double sweep = 0) {
        Edit([&] {
            auto* va = m_model->FindOrAddNode(a.x, a.y, kPick, Context());
            auto* vb = m_model->FindOrAddNode(b.x, b.y, kPick, Context());
            m_model->InsertEdge(va, vb, sweep, kPick);
        });
        return *this;
    }
    ProblemBuilder& Polygon(const std::vector<Pt>& points) {
        for (std::size_t k = 0; k < points.size(); ++k)
            Edge(points[k], points[(k + 1) % points.size()]);
        return *this;
    }
    // A circle about the origin as two half-circle arcs.
    ProblemBuilder& Circle(double r) {
        Edge({r, 0}, {-r, 0}, kPi);
        Edge({-r, 0}, {r, 0}, kPi);
        return *this;
    }
    // Every vertex drawn so far gets the user spacing h: mesh nodes lie
    // about h apart.
    ProblemBuilder& Spacing(double h) {
        Edit([&] {
            for (ModelOnlySpace::maNode& v : m_model->nodes) {
                v.SetSpacing(static_cast<float>(h));
                v.SetFlag(ModelOnlySpace::FlagUserSpacing, true);
            }
        });
        return *this;
    }

    // ---- Labels of the model ----

    ProblemBuilder& BlockLabel(Pt inside, const char* name) {
        Edit([&] {
            ModelOnlySpace::maArea* area = m_model->AreaAt(inside.x, inside.y);
            if (area == nullptr) throw std::runtime_error(std::string("no block for ") + name);
            area->Owner()->label = static_cast<int16_t>(m_model->FindOrAddLabel(name));
        });
        return *this;
    }
    // Labels every edge whose two ends satisfy `on`.
    ProblemBuilder& EdgeLabel(const char* name, const std::function<bool(Pt)>& on) {
        int count = 0;
        Edit([&] {
            const auto label = static_cast<int16_t>(m_model->FindOrAddLabel(name));
            for (ModelOnlySpace::maEdge& e : m_model->edges) {
                const ModelOnlySpace::maNode* a = e.tips[0].node;
                const ModelOnlySpace::maNode* b = e.tips[1].node;
                if (a == nullptr || b == nullptr) continue;
                if (on({a->x, a->y}) && on({b->x, b->y})) {
                    e.label = label;
                    ++count;
                }
            }
        });
        if (count == 0) throw std::runtime_error(std::string("no edge for ") + name);
        return *this;
    }
    ProblemBuilder& VertexLabel(Pt at, const char* name) {
        Edit([&] {
            for (ModelOnlySpace::maNode& v : m_model->nodes) {
                if (std::abs(v.x - at.x) < kPick && std::abs(v.y - at.y) < kPick) {
                    v.label = static_cast<int16_t>(m_model->FindOrAddLabel(name));
                    return;
                }
            }
            throw std::runtime_error(std::string("no vertex for ") + name);
        });
        return *this;
    }

    // Predicates for EdgeLabel: points on the segment (x0, y0)-(x1, y1), on
    // the circle of radius r about the origin.
    static std::function<bool(Pt)> OnLine(double x0, double y0, double x1, double y1) {
        return [=](Pt p) {
            const double len = std::hypot(x1 - x0, y1 - y0);
            const double cross = (x1 - x0) * (p.y - y0) - (y1 - y0) * (p.x - x0);
            const double dot = (p.x - x0) * (x1 - x0) + (p.y - y0) * (y1 - y0);
            return std::abs(cross) <= 1e-6 * len && dot >= -1e-9 && dot <= len * len + 1e-9;
        };
    }
    static std::function<bool(Pt)> OnCircle(double r) {
        return [=](Pt p) { return std::abs(std::hypot(p.x, p.y) - r) <= 1e-6 * r; };
    }

    // ---- Label data ----

    // Adds a label to list `list` (CDataDoc::kAreaList, kEdgeList,
    // kVertexList) with the body the record encodes.
    template <class Record>
    ProblemBuilder& Data(int list, const char* name, Record record) {
        LabelBody body;
        record.Encode(body);
        m_data->GetLabelList(list)->Add(name, std::move(body));
        return *this;
    }

    // ---- Mesh, settings, files ----

    // Meshes every labelled block; answers the mesh node count.
    int Mesh() {
        Edit([&] { m_model->UpdateLabelUse(); });
        if (!MeshSpace::RunMeshCommand(*m_model, MeshSpace::MeshCommandId::kBuildAllLabelled,
                                       Context()))
            throw std::runtime_error("the mesher failed");
        return m_model->meshNodeCount;
    }
    ProblemBuilder& Precision(int level) {
        m_precision = level;
        return *this;
    }
    ProblemBuilder& Depth(float depth) {
        m_depth = depth;
        return *this;
    }
    // Time records of a transient problem: output (first output time, end,
    // interval) and computation (start, end, time step; a step of -1 is
    // automatic).
    ProblemBuilder& Times(TimeRecord output, TimeRecord computation) {
        m_output = output;
        m_steps = computation;
        return *this;
    }

    // Saves "<name>.mod", "<name>.dat" and "<name>.pbm" in the folder and
    // answers the problem file's path.
    std::string Write(const std::string& name) {
        Edit([&] { m_model->UpdateLabelUse(); });
        const std::string model = File(name + ".mod");
        const std::string data = File(name + ".dat");
        const std::string problemPath = File(name + ".pbm");
        if (!m_model->OnSaveDocument(model)) throw std::runtime_error("cannot save " + model);
        if (!m_data->OnSaveDocument(data)) throw std::runtime_error("cannot save " + data);
        CProblemDoc problem;
        problem.m_bAutoDelete = false;
        problem.SetKind(m_kind);
        problem.m_nClass = m_class;
        problem.m_nPrecision = m_precision;
        problem.m_fDepth = m_depth;
        problem.m_OutputTimes = m_output;
        problem.m_StepTimes = m_steps;
        problem.SetFileName(kSlotModel, std::string_view(model));
        problem.SetFileName(kSlotData1, std::string_view(data));
        problem.StampTime();
        if (!problem.OnSaveDocument(problemPath))
            throw std::runtime_error("cannot save " + problemPath);
        return problemPath;
    }

    std::string File(const std::string& name) const {
        return (std::filesystem::path(m_folder) / name).string();
    }
    ModelSpace::CModelDocImpl& Model() { return *m_model; }

    static constexpr double kPi = 3.14159265358979323846;

  private:
    static constexpr double kPick = 1e-7;  // vertices closer than this are one (metres)

    static ModelSpace::EditContext Context() {
        ModelSpace::EditContext c;
        c.interactive = 0;
        c.grouping = 1;
        return c;
    }
    template <class F>
    void Edit(F edit) {
        m_model->BeginOperation(std::make_unique<ModelSpace::AddEdgeOperation>(), Context());
        try {
            edit();
        } catch (...) {
            m_model->EndOperation();
            throw;
        }
        m_model->SetModifiedFlag(true);
        m_model->EndOperation();
    }

    std::string m_folder;
    int m_kind;
    int m_class;
    int m_precision = 1;
    float m_depth = 1.0f;
    TimeRecord m_output;
    TimeRecord m_steps;
    std::unique_ptr<ModelSpace::CModelDocImpl> m_model;
    std::unique_ptr<CDataDoc> m_data;
};

// A problem opened from its file as a batch solve opens it (its data
// documents bound), closed again at the end of the scope.
class OpenedProblem {
  public:
    explicit OpenedProblem(const std::string& path) : m_doc(OpenForBatch(path)) {
        if (m_doc == nullptr) throw std::runtime_error("cannot open " + path);
    }
    ~OpenedProblem() { CloseDocumentIfNoViews(m_doc); }
    OpenedProblem(const OpenedProblem&) = delete;
    OpenedProblem& operator=(const OpenedProblem&) = delete;

    CProblemDoc& operator*() const { return *m_doc; }
    CProblemDoc* operator->() const { return m_doc; }

  private:
    CProblemDoc* m_doc;
};

}  // namespace SolverTest
