#pragma once
// The shipped example problems: how each is built and its analytic answer.
//
// Every example is one material in one block (so that its final results
// file has one field vector per node), with prescribed values on some
// edges and the natural condition (no flux across) on the others. Lengths
// are metres; examples/README.md gives the same set-ups and answers in
// words. Header-only, shared by the generator, the checker and the
// end-to-end tests.

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "data/labels_electro.h"
#include "data/labels_heat.h"
#include "data/labels_magnetic.h"
#include "examples/example_builder.h"

namespace Examples {

inline constexpr double kEps0 = 8.854187817e-12;       // F/m
inline constexpr double kMu0 = 1.2566370614359173e-6;  // H/m
inline constexpr double kPi = 3.14159265358979323846;

struct Vector2 {
    double x = 0;
    double y = 0;
};

// One example problem.
struct Example {
    const char* name;  // folder and file name (examples/<name>/<name>.pbm)
    const char* title;
    int kind;                   // problem kind
    int coordinateClass;        // 0 plane, 1 axisymmetric
    const char* dataExtension;  // of the data file
    double spacing;             // mesh spacing of the shipped files (metres)
    // Writes the model, data and problem files into `folder` with mesh
    // spacing `h`; answers the mesh node count.
    int (*build)(const Example& self, const std::string& folder, double h);
    // The analytic potential (V, K, Wb/m) and field vector (the negative
    // gradient of the potential; for magnetostatics the flux density B).
    double (*value)(Point p);
    Vector2 (*field)(Point p);
    // Distance of a point from the domain's boundary; the field is compared
    // at nodes off the boundary, whose fits are two-sided.
    double (*boundaryDistance)(Point p);
    // Sizes the errors are measured against: the potential's range and a
    // typical field magnitude.
    double valueScale;
    double fieldScale;
    // A few points to report (the nearest node stands for each).
    std::vector<Point> probes;
    const char* valueUnit;
    const char* fieldUnit;

    std::string ProblemPath(const std::string& folder) const {
        return folder + "/" + name + ".pbm";
    }
    std::string ModelPath(const std::string& folder) const { return folder + "/" + name + ".mod"; }
    std::string DataPath(const std::string& folder) const {
        return folder + "/" + name + dataExtension;
    }
};

namespace Setup {

inline EdgeBody Potential(float value) {
    EdgeBody edge;
    edge.kind = EdgeBody::dirichlet;
    edge.potential.SetValue(value);
    return edge;
}

inline std::function<bool(Point)> OnLineY(double y) {
    return [y](Point p) { return std::fabs(p.y - y) < 1e-6; };
}
inline std::function<bool(Point)> OnLineX(double x) {
    return [x](Point p) { return std::fabs(p.x - x) < 1e-6; };
}
inline std::function<bool(Point)> OnRadius(double r) {
    return [r](Point p) { return std::fabs(Radius(p) - r) < 1e-6; };
}

// Distance from the boundary of the box [0, w] x [0, h].
inline double Box(Point p, double w, double h) { return std::min({p.x, w - p.x, p.y, h - p.y}); }

inline int Finish(const Example& e, const std::string& folder, ModelBuilder& model,
                  DataBuilder& data, double h, float depth = 1.0f) {
    model.SetSpacing(h);
    const int nodes = model.Mesh();
    model.Save(e.ModelPath(folder));
    data.Save(e.DataPath(folder));
    SaveProblem(e.ProblemPath(folder), e.kind, e.coordinateClass, e.ModelPath(folder),
                e.DataPath(folder), depth);
    return nodes;
}

// ---- Parallel-plate capacitor: gap d, width w, U on the upper plate ----
inline constexpr double kPlateGap = 0.01, kPlateWidth = 0.1, kPlateU = 100.0, kPlateEr = 2.0;

inline int BuildPlate(const Example& e, const std::string& folder, double h) {
    ModelBuilder model(0);
    model.Polygon({{0, 0}, {kPlateWidth, 0}, {kPlateWidth, kPlateGap}, {0, kPlateGap}});
    model.LabelBlockAt({kPlateWidth / 2, kPlateGap / 2}, "Dielectric");
    model.LabelEdges("Plate", OnLineY(kPlateGap));
    model.LabelEdges("Ground", OnLineY(0));
    DataBuilder data(0);
    ESAreaBody dielectric;
    dielectric.permittivity1 = dielectric.permittivity2 = static_cast<float>(kPlateEr * kEps0);
    data.Add(CDataDoc::kAreaList, "Dielectric", dielectric);
    data.Add(CDataDoc::kEdgeList, "Plate", Potential(static_cast<float>(kPlateU)));
    data.Add(CDataDoc::kEdgeList, "Ground", Potential(0.0f));
    return Finish(e, folder, model, data, h);
}

// ---- Coaxial capacitor: radii a < b, U on the inner conductor ----
inline constexpr double kCoaxA = 0.01, kCoaxB = 0.02, kCoaxU = 100.0;

inline int BuildCoax(const Example& e, const std::string& folder, double h) {
    ModelBuilder model(0);
    model.Circle(kCoaxB);
    model.Circle(kCoaxA);
    model.LabelBlockAt({0, (kCoaxA + kCoaxB) / 2}, "Air");
    model.LabelEdges("Inner", OnRadius(kCoaxA));
    model.LabelEdges("Outer", OnRadius(kCoaxB));
    DataBuilder data(0);
    ESAreaBody air;
    air.permittivity1 = air.permittivity2 = static_cast<float>(kEps0);
    data.Add(CDataDoc::kAreaList, "Air", air);
    data.Add(CDataDoc::kEdgeList, "Inner", Potential(static_cast<float>(kCoaxU)));
    data.Add(CDataDoc::kEdgeList, "Outer", Potential(0.0f));
    return Finish(e, folder, model, data, h);
}

inline double CoaxValue(Point p) {
    return kCoaxU * std::log(kCoaxB / Radius(p)) / std::log(kCoaxB / kCoaxA);
}
inline Vector2 CoaxField(Point p) {
    const double r = Radius(p);
    const double e = kCoaxU / (r * std::log(kCoaxB / kCoaxA));
    return {e * p.x / r, e * p.y / r};
}

// ---- Concentric spheres (axisymmetric): radii a < b, U on the inner ----
inline constexpr double kSphereA = 0.01, kSphereB = 0.02, kSphereU = 100.0;

inline int BuildSpheres(const Example& e, const std::string& folder, double h) {
    ModelBuilder model(1);
    // The half plane y >= 0 of the axial section; the axis (y = 0) carries
    // the natural condition.
    model.Edge({kSphereA, 0}, {kSphereB, 0});
    model.Edge({kSphereB, 0}, {-kSphereB, 0}, kPi);
    model.Edge({-kSphereB, 0}, {-kSphereA, 0});
    model.Edge({kSphereA, 0}, {-kSphereA, 0}, kPi);
    model.LabelBlockAt({0, (kSphereA + kSphereB) / 2}, "Air");
    model.LabelEdges("Inner", OnRadius(kSphereA));
    model.LabelEdges("Outer", OnRadius(kSphereB));
    DataBuilder data(0);
    ESAreaBody air;
    air.permittivity1 = air.permittivity2 = static_cast<float>(kEps0);
    data.Add(CDataDoc::kAreaList, "Air", air);
    data.Add(CDataDoc::kEdgeList, "Inner", Potential(static_cast<float>(kSphereU)));
    data.Add(CDataDoc::kEdgeList, "Outer", Potential(0.0f));
    return Finish(e, folder, model, data, h);
}

inline double SphereValue(Point p) {
    return kSphereU * (1 / Radius(p) - 1 / kSphereB) / (1 / kSphereA - 1 / kSphereB);
}
inline Vector2 SphereField(Point p) {
    const double r = Radius(p);
    const double e = kSphereU / (r * r * (1 / kSphereA - 1 / kSphereB));
    return {e * p.x / r, e * p.y / r};
}

// ---- Heat slab: thickness L, T0 on x = 0, convection to Ta at x = L ----
inline constexpr double kSlabL = 0.1, kSlabH = 0.05, kSlabK = 50.0, kSlabT0 = 100.0,
                        kSlabHc = 500.0, kSlabTa = 20.0;
// Heat flux density through the slab, W/m^2.
inline constexpr double kSlabQ = (kSlabT0 - kSlabTa) / (kSlabL / kSlabK + 1 / kSlabHc);

inline int BuildHeatSlab(const Example& e, const std::string& folder, double h) {
    ModelBuilder model(0);
    model.Polygon({{0, 0}, {kSlabL, 0}, {kSlabL, kSlabH}, {0, kSlabH}});
    model.LabelBlockAt({kSlabL / 2, kSlabH / 2}, "Steel");
    model.LabelEdges("Hot", OnLineX(0));
    model.LabelEdges("Cooled", OnLineX(kSlabL));
    DataBuilder data(2);
    HTAreaBody steel;
    steel.conductivity1 = steel.conductivity2 = static_cast<float>(kSlabK);
    data.Add(CDataDoc::kAreaList, "Steel", steel);
    HTEdgeBody hot;
    hot.kind = HTEdgeBody::temperatureKind;
    hot.temperature.SetValue(static_cast<float>(kSlabT0));
    data.Add(CDataDoc::kEdgeList, "Hot", hot);
    HTEdgeBody cooled;
    cooled.kind = HTEdgeBody::combined;
    cooled.combination = HTEdgeBody::kConvection;
    cooled.convection.Coefficient().SetValue(static_cast<float>(kSlabHc));
    cooled.convection.Temperature().SetValue(static_cast<float>(kSlabTa));
    data.Add(CDataDoc::kEdgeList, "Cooled", cooled);
    return Finish(e, folder, model, data, h);
}

// ---- Current-flow conductor: bar of length L, width w, depth t ----
inline constexpr double kBarL = 0.1, kBarW = 0.02, kBarDepth = 0.01, kBarSigma = 100.0,
                        kBarU = 10.0;
// Resistance L / (sigma w t), ohm.
inline constexpr double kBarR = kBarL / (kBarSigma * kBarW * kBarDepth);

inline int BuildConductor(const Example& e, const std::string& folder, double h) {
    ModelBuilder model(0);
    model.Polygon({{0, 0}, {kBarL, 0}, {kBarL, kBarW}, {0, kBarW}});
    model.LabelBlockAt({kBarL / 2, kBarW / 2}, "Carbon");
    model.LabelEdges("Terminal", OnLineX(0));
    model.LabelEdges("Ground", OnLineX(kBarL));
    DataBuilder data(5);
    CFAreaBody carbon;
    // The block's material pair, which the solver takes as the conductivity
    // tensor (S/m).
    carbon.resistivityX = carbon.resistivityY = static_cast<float>(kBarSigma);
    data.Add(CDataDoc::kAreaList, "Carbon", carbon);
    data.Add(CDataDoc::kEdgeList, "Terminal", Potential(static_cast<float>(kBarU)));
    data.Add(CDataDoc::kEdgeList, "Ground", Potential(0.0f));
    return Finish(e, folder, model, data, h, static_cast<float>(kBarDepth));
}

// ---- Magnetostatic slab of current: height h, current density J along z,
// A = 0 on y = 0 and y = h ----
inline constexpr double kCurrentSlabW = 0.2, kCurrentSlabH = 0.1, kCurrentSlabJ = 1e6;

inline int BuildCurrentSlab(const Example& e, const std::string& folder, double h) {
    ModelBuilder model(0);
    model.Polygon({{0, 0}, {kCurrentSlabW, 0}, {kCurrentSlabW, kCurrentSlabH}, {0, kCurrentSlabH}});
    model.LabelBlockAt({kCurrentSlabW / 2, kCurrentSlabH / 2}, "Winding");
    model.LabelEdges("Zero", OnLineY(0));
    model.LabelEdges("Zero", OnLineY(kCurrentSlabH));
    DataBuilder data(1);
    MSAreaBody winding;
    winding.reluctivity1 = winding.reluctivity2 = static_cast<float>(1 / kMu0);
    winding.source.SetValue(static_cast<float>(kCurrentSlabJ));
    data.Add(CDataDoc::kAreaList, "Winding", winding);
    MSEdgeBody zero;
    zero.kind = EdgeBody::dirichlet;
    zero.potential.SetValue(0.0f);
    data.Add(CDataDoc::kEdgeList, "Zero", zero);
    return Finish(e, folder, model, data, h);
}

}  // namespace Setup

// Every shipped example, in the order of examples/README.md.
inline const std::vector<Example>& AllExamples() {
    using namespace Setup;
    static const std::vector<Example> examples = {
        {"parallel_plate",
         "Parallel-plate capacitor (plane electrostatics)",
         0,
         0,
         ".des",
         6.5e-4,
         BuildPlate,
         [](Point p) { return kPlateU * p.y / kPlateGap; },
         [](Point) {
             return Vector2{0, -kPlateU / kPlateGap};
         },
         [](Point p) { return Box(p, kPlateWidth, kPlateGap); },
         kPlateU,
         kPlateU / kPlateGap,
         {{0.05, 0.0025}, {0.05, 0.005}, {0.05, 0.0075}},
         "V",
         "V/m"},
        {"coaxial",
         "Coaxial capacitor (plane electrostatics)",
         0,
         0,
         ".des",
         7e-4,
         BuildCoax,
         CoaxValue,
         CoaxField,
         [](Point p) { return std::min(Radius(p) - kCoaxA, kCoaxB - Radius(p)); },
         kCoaxU,
         kCoaxU / (kCoaxA * std::log(kCoaxB / kCoaxA)),
         {{0.0125, 0}, {0, 0.015}, {-0.0175, 0}},
         "V",
         "V/m"},
        {"spheres",
         "Concentric spheres (axisymmetric electrostatics)",
         0,
         1,
         ".des",
         5e-4,
         BuildSpheres,
         SphereValue,
         SphereField,
         [](Point p) {
             return std::min({Radius(p) - kSphereA, kSphereB - Radius(p), p.y});
         },
         kSphereU,
         kSphereU / (kSphereA * kSphereA * (1 / kSphereA - 1 / kSphereB)),
         {{0, 0.0125}, {0.0106066, 0.0106066}, {0, 0.0175}},
         "V",
         "V/m"},
        {"heat_slab",
         "Heat slab with convection (plane heat transfer)",
         2,
         0,
         ".dht",
         1.5e-3,
         BuildHeatSlab,
         [](Point p) { return kSlabT0 - kSlabQ * p.x / kSlabK; },
         [](Point) {
             return Vector2{kSlabQ / kSlabK, 0};
         },
         [](Point p) { return Box(p, kSlabL, kSlabH); },
         kSlabT0 - kSlabTa,
         kSlabQ / kSlabK,
         {{0.025, 0.025}, {0.05, 0.025}, {0.1, 0.025}},
         "K",
         "K/m"},
        {"conductor",
         "Conductor of known resistance (plane current flow)",
         5,
         0,
         ".dcf",
         1e-3,
         BuildConductor,
         [](Point p) { return kBarU * (1 - p.x / kBarL); },
         [](Point) {
             return Vector2{kBarU / kBarL, 0};
         },
         [](Point p) { return Box(p, kBarL, kBarW); },
         kBarU,
         kBarU / kBarL,
         {{0.025, 0.01}, {0.05, 0.01}, {0.075, 0.01}},
         "V",
         "V/m"},
        {"current_slab",
         "Slab of current (plane linear magnetostatics)",
         1,
         0,
         ".dms",
         3e-3,
         BuildCurrentSlab,
         [](Point p) { return kMu0 * kCurrentSlabJ * p.y * (kCurrentSlabH - p.y) / 2; },
         [](Point p) {
             return Vector2{kMu0 * kCurrentSlabJ * (kCurrentSlabH / 2 - p.y), 0};
         },
         [](Point p) { return Box(p, kCurrentSlabW, kCurrentSlabH); },
         kMu0 * kCurrentSlabJ * kCurrentSlabH * kCurrentSlabH / 8,
         kMu0 * kCurrentSlabJ * kCurrentSlabH / 2,
         {{0.1, 0.025}, {0.1, 0.05}, {0.1, 0.075}},
         "Wb/m",
         "T"},
    };
    return examples;
}

inline const Example* FindExample(const std::string& name) {
    for (const Example& e : AllExamples())
        if (name == e.name) return &e;
    return nullptr;
}

}  // namespace Examples
