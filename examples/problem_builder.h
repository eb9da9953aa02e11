#pragma once
// Real problems on disk, made with the program's own documents: a model
// drawn through the model document's editing kernel, labelled, meshed by the
// mesher and saved; one data document of the problem's kind holding the
// labels; the problem file naming both (relative to its own folder).
// Everything lies in one folder that the caller owns, so a test, a benchmark
// or the example generator can solve the problem through the same entries
// as the program and read the results file beside it.
//
//   Examples::ProblemBuilder b(dir.Path(), 0);  // electrostatics, plane
//   b.Polygon({{0, 0}, {1, 0}, {1, 1}, {0, 1}}).Spacing(0.1);
//   b.BlockLabel({0.5, 0.5}, "Air").EdgeLabel("Ground", Examples::OnLine(0, 0, 0, 1));
//   b.Data(CDataDoc::kAreaList, "Air", Examples::Permittivity(8.854e-12f));
//   b.Data(CDataDoc::kEdgeList, "Ground", Examples::PrescribedEdge(0));
//   b.Mesh();
//   Examples::OpenedProblem problem(b.Write("plate"));
//
// Failures of the set-up (no block at a point, no edge or vertex for a
// label, a mesher or save failure) throw std::runtime_error naming the step,
// so a caller stops where things went wrong rather than solving something
// else.
//
// The header stays light: the documents live behind the builder, and the
// label-record helpers hand out encoded label bodies. A caller that needs a
// record the helpers do not make fills the record type itself and passes it
// to Data, which encodes it.

#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class CProblemDoc;
struct TimeRecord;
namespace ModelSpace {
class CModelDocImpl;
}

// The encoded body of one label (the same type as in data/label_body.h).
using LabelBody = std::vector<std::uint8_t>;

namespace Examples {

inline constexpr double kPi = 3.14159265358979323846;

// A point of the model plane, metres. In axisymmetric problems x is the axis
// and y the radius.
struct Point {
    double x = 0;
    double y = 0;
};

inline double Radius(Point p) { return std::hypot(p.x, p.y); }

// ---------------------------------------------------------------------------
// Edge selectors for ProblemBuilder::EdgeLabel: an edge is selected when both
// its end vertices satisfy the test.

using PointTest = std::function<bool(Point)>;

// Points on the segment (x0, y0)-(x1, y1), within 1e-6 of its length.
PointTest OnLine(double x0, double y0, double x1, double y1);
// Points on the whole line x = c (OnLineX) or y = c (OnLineY), within 1e-6.
PointTest OnLineX(double c);
PointTest OnLineY(double c);
// Points on the circle of radius r about the origin, within 1e-6 r.
PointTest OnCircle(double r);

// ---------------------------------------------------------------------------
// Label records of the common kinds, encoded.

// Electrostatic block: isotropic absolute permittivity (F/m), optional
// uniform charge density (C/m^3).
LabelBody Permittivity(float epsilon, float chargeDensity = 0);
// Current-flow block: the isotropic resistivity (ohm m) the block record
// stores; the solver and the post-processor take its reciprocal as the
// conductivity.
LabelBody Resistivity(float value);
// Heat-transfer block: isotropic conductivity (W/(m K)), optional uniform
// heat source (W/m^3).
LabelBody Conductivity(float k, float source = 0);
// Transient heat-transfer block: conductivity k, density and specific heat
// (their product is the volumetric heat capacity).
LabelBody HeatCapacity(float k, float density, float specificHeat);
// Magnetic block: isotropic relative permeability, optional uniform current
// density (A/m^2), or with `totalCurrent` the block label's total current
// (A); conductivity (S/m) for transient problems.
LabelBody Permeability(double relative, float source = 0, bool totalCurrent = false,
                       float conductivity = 0);
// AC magnetic block: isotropic relative permeability, conductivity (S/m),
// source amplitude (current density in A/m^2, or with `totalCurrent` the
// block label's total current in A), phase 0.
LabelBody AcMaterial(float relative, float conductivity, float source = 0,
                     bool totalCurrent = false);
// AC conduction block: isotropic permittivity (F/m) and conductivity (S/m).
LabelBody AcConduction(float permittivity, float conductivity);
// AC edge with a prescribed amplitude and phase (degrees).
LabelBody AcPrescribed(float amplitude, float phaseDeg = 0);
// AC edge of one of HEEdgeBody's kinds, without values.
LabelBody AcEdgeOfKind(int kind);
// Edge with a prescribed potential (electrostatics, current flow,
// magnetostatics).
LabelBody PrescribedEdge(float value);
// Edge of a floating conductor: all such edges that meet form one
// equipotential with no net flux.
LabelBody FloatingEdge();
// Heat-transfer edge with a prescribed temperature.
LabelBody PrescribedTemperature(float value);
// Heat-transfer edge with convection: coefficient (W/(m^2 K)) to the ambient
// temperature.
LabelBody Convection(float coefficient, float ambient);
// Vertex with a prescribed value.
LabelBody PrescribedVertex(float value);

// Stress analysis (kind 4). Isotropic elastic block: Young's modulus (Pa) and
// Poisson's ratio, the shear modulus E / (2 (1 + nu)).
LabelBody ElasticBlock(float youngsModulus, float poissonsRatio);
// Edge whose x and/or y displacement is held at 0: a roller (one direction,
// e.g. on a line of symmetry) or a fixed edge (both).
LabelBody SupportEdge(bool holdX, bool holdY);
// Edge under a pressure (Pa), positive pushing into the block.
LabelBody PressureEdge(float pressure);
// Edge under a surface force (Pa) along x and y.
LabelBody TractionEdge(float tx, float ty);

// The data file extension of a problem kind 0-8 (".des", ".dms", ".dht",
// ...); throws std::runtime_error for other kinds.
const char* DataExtension(int kind);

// ---------------------------------------------------------------------------

class ProblemBuilder {
  public:
    // A problem of `kind` (0-8) and coordinate class (0 plane, 1
    // axisymmetric) whose files go to `folder` (which must exist; a relative
    // folder is taken from the working folder, and the paths answered are
    // full paths).
    ProblemBuilder(std::string folder, int kind, int coordinateClass = 0);
    ~ProblemBuilder();
    ProblemBuilder(const ProblemBuilder&) = delete;
    ProblemBuilder& operator=(const ProblemBuilder&) = delete;

    // ---- Drawing (metres); vertices closer than 1e-7 are one ----

    // A straight edge, or an arc turning counter-clockwise by `sweep`
    // radians from a to b.
    ProblemBuilder& Edge(Point a, Point b, double sweep = 0);
    // A closed polygon of straight edges.
    ProblemBuilder& Polygon(const std::vector<Point>& points);
    // A circle about the origin, as two half-circle arcs.
    ProblemBuilder& Circle(double r);
    // Every vertex drawn so far gets the user spacing h: mesh nodes lie
    // about h apart.
    ProblemBuilder& Spacing(double h);
    // The vertex at the point gets the user spacing h (finer or coarser
    // than the others'); throws std::runtime_error when no vertex is there.
    ProblemBuilder& VertexSpacing(Point at, double h);

    // ---- Labels of the model ----

    // The block that holds the point takes the label.
    ProblemBuilder& BlockLabel(Point inside, const char* name);
    // Every edge whose two ends satisfy `on` takes the label; at least one
    // must.
    ProblemBuilder& EdgeLabel(const char* name, const PointTest& on);
    // The vertex at the point takes the label.
    ProblemBuilder& VertexLabel(Point at, const char* name);

    // ---- Label data ----

    // Adds a label to list `list` (CDataDoc::kAreaList, kEdgeList,
    // kVertexList) with an encoded body, or with the body a label record
    // encodes.
    ProblemBuilder& Data(int list, const char* name, LabelBody body);
    template <class Record>
    requires requires(Record r, LabelBody& body) { r.Encode(body); }
    ProblemBuilder& Data(int list, const char* name, Record record) {
        LabelBody body;
        record.Encode(body);
        return Data(list, name, std::move(body));
    }

    // ---- Mesh and problem settings ----

    // Meshes every labelled block; answers the model's mesh node count.
    int Mesh();
    // Precision level (default 1) and depth (plane problems, metres;
    // default 1).
    ProblemBuilder& Precision(int level);
    ProblemBuilder& Depth(float depth);
    // The problem's flags (CProblemDoc::m_nFlags, e.g. kProblemPlaneStrain
    // of problem/problem_doc.h for a stress problem in plane strain; default
    // 0, plane stress).
    ProblemBuilder& Flags(std::int32_t flags);
    // Time records of a transient problem: output (first output time, end,
    // interval) and computation (start, end, time step; a step of -1 is
    // automatic).
    ProblemBuilder& Times(const TimeRecord& output, const TimeRecord& computation);
    // The circuit file the problem names (kinds that can have one; the file
    // must exist when Write runs).
    ProblemBuilder& Circuit(std::string path);

    // ---- Files ----

    // Saves "<name>.mod", "<name><data extension of the kind>" and
    // "<name>.pbm" in the folder and answers the problem file's path.
    std::string Write(const std::string& name);
    // Saves the model alone as "<name>.mod"; answers its path.
    std::string WriteModel(const std::string& name);

    // A path in the folder.
    std::string File(const std::string& name) const;
    ModelSpace::CModelDocImpl& Model();

  private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

// A problem opened from its file as a batch solve opens it (its data
// documents bound), closed again at the end of the scope. Throws
// std::runtime_error when the file does not open.
class OpenedProblem {
  public:
    explicit OpenedProblem(const std::string& path);
    ~OpenedProblem();
    OpenedProblem(const OpenedProblem&) = delete;
    OpenedProblem& operator=(const OpenedProblem&) = delete;

    CProblemDoc& operator*() const { return *m_doc; }
    CProblemDoc* operator->() const { return m_doc; }

  private:
    CProblemDoc* m_doc;
};

}  // namespace Examples
