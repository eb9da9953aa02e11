/*
 * Builds a problem in memory and saves it as model, data and problem files. The small helpers fill
 * a label record and encode it to bytes. The builder keeps a model document and a data document
 * behind its Impl; drawing and labelling calls change the model through Edit, while the settings
 * are only stored until Write copies them into a problem document. A caller draws first, then sets
 * spacing and labels, then meshes, then writes, because each of these steps works on what the
 * model holds at that moment.
 */
#include "examples/problem_builder.h"

#include <filesystem>
#include <iterator>
#include <stdexcept>
#include <string_view>
#include <utility>

#include "data/data_docs.h"
#include "data/label_body.h"
#include "data/labels_ac.h"
#include "data/labels_electro.h"
#include "data/labels_heat.h"
#include "data/labels_magnetic.h"
#include "data/labels_stress.h"
#include "mesh/mesh_driver.h"
#include "model/model_doc.h"
#include "model/model_records.h"
#include "model/undo.h"
#include "problem/problem_doc.h"

namespace Examples {

// ---------------------------------------------------------------------------
// Edge selectors

PointTest OnLine(double x0, double y0, double x1, double y1) {
    // The cross product is len times the distance from the line, so a point may lie up to 1e-6 off
    // it whatever the length; the dot product, 0 to len squared, keeps it between the ends. For
    // (0,0)-(2,0) the point (1, 5e-7) gives cross 1e-6 against a limit of 2e-6 and dot 2 within 0
    // to 4, and passes. The two ends must differ: with zero length each point would pass.
    return [=](Point p) {
        const double len = std::hypot(x1 - x0, y1 - y0);
        const double cross = (x1 - x0) * (p.y - y0) - (y1 - y0) * (p.x - x0);
        const double dot = (p.x - x0) * (x1 - x0) + (p.y - y0) * (y1 - y0);
        return std::abs(cross) <= 1e-6 * len && dot >= -1e-9 && dot <= len * len + 1e-9;
    };
}

PointTest OnLineX(double c) {
    return [c](Point p) { return std::fabs(p.x - c) < 1e-6; };
}

PointTest OnLineY(double c) {
    return [c](Point p) { return std::fabs(p.y - c) < 1e-6; };
}

// The tolerance grows with the radius: r = 2 accepts radii within 2e-6 of 2. Since EdgeLabel tests
// end vertices alone, a straight chord with both ends on the circle is selected as well as the
// arcs.
PointTest OnCircle(double r) {
    return [r](Point p) { return std::abs(Radius(p) - r) <= 1e-6 * r; };
}

// ---------------------------------------------------------------------------
// Label records

namespace {

template <class Record>
LabelBody Encoded(Record record) {
    LabelBody body;
    record.Encode(body);
    return body;
}

// Returned unencoded so that HeatCapacity can add density and specific heat before the record
// becomes bytes. A zero source leaves the record's heat source as constructed.
HTAreaBody HeatBlock(float k, float source) {
    HTAreaBody body;
    body.conductivity1 = body.conductivity2 = k;
    if (source != 0) body.heatSource.SetValue(source);
    return body;
}

}  // namespace

LabelBody Permittivity(float epsilon, float chargeDensity) {
    ESAreaBody body;
    body.permittivity1 = body.permittivity2 = epsilon;
    if (chargeDensity != 0) body.chargeDensity.SetValue(chargeDensity);
    return Encoded(body);
}

LabelBody Resistivity(float value) {
    CFAreaBody body;
    body.resistivityX = body.resistivityY = value;
    return Encoded(body);
}

LabelBody Conductivity(float k, float source) { return Encoded(HeatBlock(k, source)); }

LabelBody HeatCapacity(float k, float density, float specificHeat) {
    HTAreaBody body = HeatBlock(k, 0);
    body.density = density;
    body.specificHeat = specificHeat;
    return Encoded(body);
}

// The record stores reluctivity, the reciprocal of absolute permeability, so the relative value
// must not be 0. A relative permeability of 1 gives about 795775, and 1000 gives about 796. The
// division is done in double and narrowed to float once, at the end.
LabelBody Permeability(double relative, float source, bool totalCurrent, float conductivity) {
    constexpr double kMu0 = 1.2566370614359173e-6;
    MSAreaBody body;
    body.reluctivity1 = body.reluctivity2 = static_cast<float>(1 / (relative * kMu0));
    body.totalCurrent = totalCurrent ? 1 : 0;
    body.conductivity = conductivity;
    if (source != 0) body.source.SetValue(source);
    return Encoded(body);
}

LabelBody AcMaterial(float relative, float conductivity, float source, bool totalCurrent) {
    HEAreaBody body;
    body.reluctivityX = body.reluctivityY = kAcInvMu0 / relative;
    body.conductivity = conductivity;
    body.totalCurrent = totalCurrent ? 1 : 0;
    // The amplitude is set even when it is 0, unlike the source in Permeability; the phase is left
    // as the record constructs it.
    body.source.Amplitude().SetValue(source);
    return Encoded(body);
}

LabelBody AcConduction(float permittivity, float conductivity) {
    ECAreaBody body;
    body.permittivityX = body.permittivityY = permittivity;
    body.conductivityX = body.conductivityY = conductivity;
    return Encoded(body);
}

LabelBody AcPrescribed(float amplitude, float phaseDeg) {
    HEEdgeBody body;
    body.kind = HEEdgeBody::dirichlet;
    body.dirichletValue.SetLinear(amplitude, 0, 0);
    body.dirichletValue.Phase().SetValue(phaseDeg);
    return Encoded(body);
}

LabelBody AcEdgeOfKind(int kind) {
    HEEdgeBody body;
    body.kind = kind;
    return Encoded(body);
}

LabelBody PrescribedEdge(float value) {
    EdgeBody body;
    body.kind = EdgeBody::dirichlet;
    body.potential.SetValue(value);
    return Encoded(body);
}

LabelBody FloatingEdge() {
    EdgeBody body;
    body.kind = EdgeBody::floating;
    return Encoded(body);
}

LabelBody PrescribedTemperature(float value) {
    HTEdgeBody body;
    body.kind = HTEdgeBody::temperatureKind;
    body.temperature.SetValue(value);
    return Encoded(body);
}

// Convection is one of the conditions a combined edge can carry, so both the kind and the
// combination must be set for the coefficient and ambient temperature to count.
LabelBody Convection(float coefficient, float ambient) {
    HTEdgeBody body;
    body.kind = HTEdgeBody::combined;
    body.combination = HTEdgeBody::kConvection;
    body.convection.Coefficient().SetValue(coefficient);
    body.convection.Temperature().SetValue(ambient);
    return Encoded(body);
}

LabelBody PrescribedVertex(float value) {
    NodeBody body;
    body.kind = NodeBody::dirichlet;
    body.value.SetValue(value);
    return Encoded(body);
}

// Isotropy is expressed by repeating one modulus and one ratio for the three directions; the shear
// modulus then follows from them. With 2e11 and 0.3 it is 2e11 / 2.6, about 7.69e10.
LabelBody ElasticBlock(float youngsModulus, float poissonsRatio) {
    StressAreaBody body;
    const float shear = youngsModulus / (2 * (1 + poissonsRatio));
    body.elasticity = ElasticityData{youngsModulus, youngsModulus, youngsModulus, poissonsRatio,
                                     poissonsRatio, poissonsRatio, shear};
    return Encoded(body);
}

// A direction passed as false gets 0 and stays free, so (true, false) makes a roller that can
// still slide along y.
LabelBody SupportEdge(bool holdX, bool holdY) {
    SAEdgeBody body;
    body.fixedX = holdX ? 1 : 0;
    body.fixedY = holdY ? 1 : 0;
    return Encoded(body);
}

LabelBody PressureEdge(float pressure) {
    SAEdgeBody body;
    body.pressure.SetValue(pressure);
    return Encoded(body);
}

LabelBody TractionEdge(float tx, float ty) {
    SAEdgeBody body;
    body.force.SubItem(0).SetValue(tx);
    body.force.SubItem(1).SetValue(ty);
    return Encoded(body);
}

const char* DataExtension(int kind) {
    // Kinds 3 (transient heat) and 7 (transient magnetics) share the data of
    // their steady kinds.
    static const char* const kExtensions[] = {".des", ".dms", ".dht", ".dht", ".dsa",
                                              ".dcf", ".dhe", ".dms", ".dec"};
    // The kind is the table index, so the range is checked before the lookup: 8 answers ".dec",
    // while -1 and 9 throw.
    if (kind < 0 || kind >= static_cast<int>(std::size(kExtensions)))
        throw std::runtime_error("no data file for problem kind " + std::to_string(kind));
    return kExtensions[kind];
}

// ---------------------------------------------------------------------------
// ProblemBuilder

struct ProblemBuilder::Impl {
    // Vertices closer than this are one (metres).
    static constexpr double kPick = 1e-7;

    // Full path, made absolute by the constructor; File joins names to it.
    std::string folder;
    int kind = 0;
    int coordinateClass = 0;
    int precision = 1;
    float depth = 1.0f;
    std::int32_t flags = 0;
    TimeRecord output;
    TimeRecord steps;
    // Empty means that the problem names no circuit.
    std::string circuit;
    std::unique_ptr<ModelSpace::CModelDocImpl> model;
    std::unique_ptr<CDataDoc> data;

    static ModelSpace::EditContext Context() {
        ModelSpace::EditContext c;
        c.interactive = 0;
        c.grouping = 1;
        return c;
    }

    // Runs one change of the model as one operation of its editing kernel;
    // the operation is closed whatever happens inside.
    template <class F>
    void Edit(F edit) {
        // Each change uses this operation type, label and spacing changes included. Edit calls are
        // kept one after another, not nested: a function that needs several changes lets each
        // operation close before the next begins.
        model->BeginOperation(std::make_unique<ModelSpace::AddEdgeOperation>(), Context());
        try {
            edit();
        } catch (...) {
            model->EndOperation();
            throw;
        }
        // Reached only when the change succeeded; after an exception the operation is closed
        // without this call and the error goes on to the caller.
        model->SetModifiedFlag(true);
        model->EndOperation();
    }

    std::string SaveModel(const std::string& path) {
        // Label use is brought up to date before saving, so the file reflects labels assigned
        // since the last Mesh call, or when Mesh was never called.
        Edit([&] { model->UpdateLabelUse(); });
        if (!model->OnSaveDocument(path)) throw std::runtime_error("cannot save " + path);
        return path;
    }
};

ProblemBuilder::ProblemBuilder(std::string folder, int kind, int coordinateClass)
    : m_impl(std::make_unique<Impl>()) {
    // The problem file stores its files' names relative to its own folder
    // only when it is given full paths; a relative folder would be stored as
    // it stands and resolved against the wrong folder later.
    m_impl->folder = std::filesystem::absolute(std::filesystem::path(std::move(folder))).string();
    m_impl->kind = kind;
    m_impl->coordinateClass = coordinateClass;
    m_impl->data = CreateDataDocument(kind);
    if (!m_impl->data) throw std::runtime_error("no data document of kind " + std::to_string(kind));
    m_impl->model = std::make_unique<ModelSpace::CModelDocImpl>();
    // The mesher has to be installed before Mesh can run its command on the model.
    MeshSpace::InstallMesher();
    m_impl->model->OnNewDocument();
    // Set after OnNewDocument, so that nothing the new-document step does can overwrite it.
    m_impl->model->coordinates.first = coordinateClass;
}

// Defined here because unique_ptr needs the complete Impl to delete it, and the header only
// declares that type.
ProblemBuilder::~ProblemBuilder() = default;

ProblemBuilder& ProblemBuilder::Edge(Point a, Point b, double sweep) {
    Impl& m = *m_impl;
    m.Edit([&] {
        // An existing vertex within kPick is reused, which is what joins edges drawn by separate
        // calls into closed contours.
        auto* va = m.model->FindOrAddNode(a.x, a.y, Impl::kPick, Impl::Context());
        auto* vb = m.model->FindOrAddNode(b.x, b.y, Impl::kPick, Impl::Context());
        m.model->InsertEdge(va, vb, sweep, Impl::kPick);
    });
    return *this;
}

ProblemBuilder& ProblemBuilder::Polygon(const std::vector<Point>& points) {
    // The modulo closes the outline: with four points the last edge runs from point 3 back to
    // point 0. An empty list draws nothing.
    for (std::size_t k = 0; k < points.size(); ++k)
        Edge(points[k], points[(k + 1) % points.size()]);
    return *this;
}

ProblemBuilder& ProblemBuilder::Circle(double r) {
    // Arcs turn counter-clockwise, so the order of the ends decides the side: this one is the
    // upper half, and the next, with the ends swapped, is the lower half.
    Edge({r, 0}, {-r, 0}, kPi);
    Edge({-r, 0}, {r, 0}, kPi);
    return *this;
}

// Vertices drawn later are not touched, and earlier VertexSpacing values are overwritten, so call
// this after drawing and before any local refinement.
ProblemBuilder& ProblemBuilder::Spacing(double h) {
    Impl& m = *m_impl;
    m.Edit([&] {
        for (ModelOnlySpace::maNode& v : m.model->nodes) {
            v.SetSpacing(static_cast<float>(h));
            v.SetFlag(ModelOnlySpace::FlagUserSpacing, true);
        }
    });
    return *this;
}

ProblemBuilder& ProblemBuilder::VertexSpacing(Point at, double h) {
    Impl& m = *m_impl;
    m.Edit([&] {
        for (ModelOnlySpace::maNode& v : m.model->nodes) {
            if (std::abs(v.x - at.x) < Impl::kPick && std::abs(v.y - at.y) < Impl::kPick) {
                v.SetSpacing(static_cast<float>(h));
                v.SetFlag(ModelOnlySpace::FlagUserSpacing, true);
                // Leaves only the lambda, skipping the throw below; Edit still closes the
                // operation in both cases.
                return;
            }
        }
        throw std::runtime_error("no vertex for a spacing at (" + std::to_string(at.x) + ", " +
                                 std::to_string(at.y) + ")");
    });
    return *this;
}

ProblemBuilder& ProblemBuilder::BlockLabel(Point inside, const char* name) {
    Impl& m = *m_impl;
    m.Edit([&] {
        // The hit test answers the first area record when no block holds
        // the point; labelling that would label the unbounded region.
        ModelOnlySpace::maArea* area = m.model->AreaAt(inside.x, inside.y);
        const FloatPoint p{static_cast<float>(inside.x), static_cast<float>(inside.y)};
        // These checks come before FindOrAddLabel, so a point outside every block adds no label
        // name to the model.
        if (area == nullptr || area->ContourTip() == nullptr || area->Locate(p) == 0)
            throw std::runtime_error(std::string("no block for ") + name);
        area->Owner()->label = static_cast<int16_t>(m.model->FindOrAddLabel(name));
    });
    return *this;
}

ProblemBuilder& ProblemBuilder::EdgeLabel(const char* name, const PointTest& on) {
    Impl& m = *m_impl;
    int count = 0;
    m.Edit([&] {
        const auto label = static_cast<int16_t>(m.model->FindOrAddLabel(name));
        // Both ends must pass, so sides that merely touch the selected line are left alone: on the
        // unit square, the test for x = 0 takes the left side, but the bottom side fails at (1,
        // 0). An edge that matches several calls keeps the label of the last one.
        for (ModelOnlySpace::maEdge& e : m.model->edges) {
            const ModelOnlySpace::maNode* a = e.tips[0].node;
            const ModelOnlySpace::maNode* b = e.tips[1].node;
            if (a == nullptr || b == nullptr) continue;
            if (on({a->x, a->y}) && on({b->x, b->y})) {
                e.label = label;
                ++count;
            }
        }
    });
    // Thrown after Edit has returned, so the operation is already closed; the label name stays in
    // the model although no edge carries it.
    if (count == 0) throw std::runtime_error(std::string("no edge for ") + name);
    return *this;
}

ProblemBuilder& ProblemBuilder::VertexLabel(Point at, const char* name) {
    Impl& m = *m_impl;
    m.Edit([&] {
        for (ModelOnlySpace::maNode& v : m.model->nodes) {
            if (std::abs(v.x - at.x) < Impl::kPick && std::abs(v.y - at.y) < Impl::kPick) {
                v.label = static_cast<int16_t>(m.model->FindOrAddLabel(name));
                return;
            }
        }
        throw std::runtime_error(std::string("no vertex for ") + name);
    });
    return *this;
}

// Changes the data document alone, so it may come before or after drawing. Nothing here checks
// that the model uses the name; it has to match the one given to the model's label calls.
ProblemBuilder& ProblemBuilder::Data(int list, const char* name, LabelBody body) {
    auto* labels = m_impl->data->GetLabelList(list);
    if (labels == nullptr) throw std::runtime_error("no label list " + std::to_string(list));
    labels->Add(name, std::move(body));
    return *this;
}

int ProblemBuilder::Mesh() {
    Impl& m = *m_impl;
    // The command below builds the labelled blocks, so label use is refreshed first, in an
    // operation of its own that closes before the mesher starts. Blocks labelled after this call
    // are not in the mesh.
    m.Edit([&] { m.model->UpdateLabelUse(); });
    if (!MeshSpace::RunMeshCommand(*m.model, MeshSpace::MeshCommandId::kBuildAllLabelled,
                                   Impl::Context()))
        throw std::runtime_error("the mesher failed");
    return m.model->meshNodeCount;
}

ProblemBuilder& ProblemBuilder::Precision(int level) {
    m_impl->precision = level;
    return *this;
}

ProblemBuilder& ProblemBuilder::Depth(float depth) {
    m_impl->depth = depth;
    return *this;
}

// Replaces the earlier value rather than adding to it; combine several flags in one call.
ProblemBuilder& ProblemBuilder::Flags(std::int32_t flags) {
    m_impl->flags = flags;
    return *this;
}

ProblemBuilder& ProblemBuilder::Times(const TimeRecord& output, const TimeRecord& computation) {
    m_impl->output = output;
    m_impl->steps = computation;
    return *this;
}

ProblemBuilder& ProblemBuilder::Circuit(std::string path) {
    m_impl->circuit = std::move(path);
    return *this;
}

std::string ProblemBuilder::Write(const std::string& name) {
    Impl& m = *m_impl;
    // Model and data are saved before the problem document names them. Write does not mesh, so
    // without an earlier Mesh call the model is saved as drawn.
    const std::string model = m.SaveModel(File(name + ".mod"));
    const std::string data = File(name + DataExtension(m.kind));
    const std::string problemPath = File(name + ".pbm");
    if (!m.data->OnSaveDocument(data)) throw std::runtime_error("cannot save " + data);
    CProblemDoc problem;
    // The document is a local variable destroyed at the end of this call, so it must not delete
    // itself.
    problem.m_bAutoDelete = false;
    problem.SetKind(m.kind);
    problem.m_nClass = m.coordinateClass;
    problem.m_nPrecision = m.precision;
    problem.m_fDepth = m.depth;
    problem.m_nFlags = m.flags;
    problem.m_OutputTimes = m.output;
    problem.m_StepTimes = m.steps;
    problem.SetFileName(kSlotModel, std::string_view(model));
    problem.SetFileName(kSlotData1, std::string_view(data));
    if (!m.circuit.empty()) {
        problem.SetFileName(kSlotCircuit, std::string_view(m.circuit));
        // Checked after naming, since that shows whether the problem accepted the circuit. On
        // failure no problem file is written, though the model and data files already are.
        if (!problem.HasCircuit()) throw std::runtime_error("cannot name circuit " + m.circuit);
    }
    // Stamped before saving so that the time goes into the file.
    problem.StampTime();
    if (!problem.OnSaveDocument(problemPath))
        throw std::runtime_error("cannot save " + problemPath);
    return problemPath;
}

std::string ProblemBuilder::WriteModel(const std::string& name) {
    return m_impl->SaveModel(File(name + ".mod"));
}

// An absolute name replaces the folder, as the path operator / defines.
std::string ProblemBuilder::File(const std::string& name) const {
    return (std::filesystem::path(m_impl->folder) / name).string();
}

// The reference is valid while the builder lives. Changes made through it bypass Edit, so the
// caller handles the operation and the modified flag.
ModelSpace::CModelDocImpl& ProblemBuilder::Model() { return *m_impl->model; }

// ---------------------------------------------------------------------------
// OpenedProblem

OpenedProblem::OpenedProblem(const std::string& path) : m_doc(OpenForBatch(path)) {
    if (m_doc == nullptr) throw std::runtime_error("cannot open " + path);
}

// Runs only for a problem that did open: when the constructor throws, no destructor follows, so
// the pointer is never null here. References taken from the object must not outlive it.
OpenedProblem::~OpenedProblem() { CloseDocumentIfNoViews(m_doc); }

}  // namespace Examples
