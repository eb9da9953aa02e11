#pragma once
// The shipped example problems: how each is built and its analytic answer.
//
// Every example but two is one material in one block; two_layers has two
// blocks of different materials, whose interface nodes hold a field vector
// per side in the results file (example_results.h reads both layouts), and
// line_wire, round_wire and wire_circuit a wire in air (two labels of one permeability: one
// field per side, the same on both). The
// field examples have prescribed values on some edges and the natural
// condition (no flux across) on the others; the stress examples
// (thick_cylinder, plate_hole) rollers on their lines of symmetry, a load
// and free edges, and compare the displacement and the strain. Two examples
// are linked problems (joule_slab, thermal_plate: a source problem on the
// same model whose results the example imports) and one is refined after
// its first solve (refined_lshape). Lengths are metres;
// examples/README.md gives the same set-ups and answers in words. Shared by the generator, the
// checker, the end-to-end tests, the post tests and the solver benchmark; the drawings live in
// example_set.cpp (library calvora_problem_builder).

#include <algorithm>
#include <cmath>
#include <complex>
#include <string>
#include <vector>

#include "examples/problem_builder.h"

namespace Examples {

inline constexpr double kEps0 = 8.854187817e-12;       // F/m
inline constexpr double kMu0 = 1.2566370614359173e-6;  // H/m

struct Vector2 {
    double x = 0;
    double y = 0;
};

// A plane strain tensor: xx, yy and xy (half the engineering shear strain).
struct Strain {
    double xx = 0;
    double yy = 0;
    double xy = 0;
};

// A single component checked at the node nearest a point: the displacement
// along a direction or the normal strain along it (stress examples).
struct ComponentCheck {
    const char* what;
    Point at;
    Vector2 direction;  // unit vector
    bool strain;        // the normal strain along `direction`, else the displacement
    double expected;    // m, or strain
    double tolerance;   // relative to |expected|
};

// The problem a linked example imports from: drawn like the example (the
// same blocks and edges, so the same labels), with its own kind and data; it
// is written beside the example and then takes the example's model file, so
// that both problems share one model and one mesh. Its results must be
// current before the example solves: a batch lists it first (its name sorts
// before the example's).
struct LinkedSource {
    const char* name;  // its files <folder>/<name>.pbm and its data file
    int kind;          // problem kind
    void (*draw)(ProblemBuilder& b);
    // The coupled quantity the example's link takes (`CProblemDoc::AddLink`:
    // 2 temperatures, 3 heat sources).
    int linkIndex;
};

// What the refinement of a refined example must have done: the mesh nodes
// per unit area within `radius` of `at` (where the field changes fastest;
// `covered` the part of that disc inside the domain) at least `ratio` times
// those within `radius` of `away` (a disc inside the domain where the field
// is smooth). An unrefined even mesh gives a ratio near 1.
struct RefinementCheck {
    Point at;
    double covered;
    Point away;
    double radius;
    double ratio;
};

// One example problem.
struct Example {
    const char* name;  // folder and file name (examples/<name>/<name>.pbm)
    const char* title;
    int kind;             // problem kind
    int coordinateClass;  // 0 plane, 1 axisymmetric
    double spacing;       // mesh spacing of the shipped files (metres)
    // Draws the model, labels it, gives the labels their data and sets the
    // problem's settings: everything but the spacing, the mesh and the
    // files.
    void (*draw)(ProblemBuilder& b);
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
    // Transient examples: the output times the results file must hold, one
    // layer each; `value` and `field` are the answer at the last of them,
    // which is the layer compared. Empty for a steady example (one layer).
    std::vector<float> layerTimes = {};
    // Examples with a circuit: the circuit file beside the problem
    // ("<name>.kcr", written by `draw`), the element of the circuit block
    // whose current is checked at the last layer and that current's answer
    // (A). No circuit when `circuitElement` is negative.
    int circuitElement = -1;
    double circuitCurrent = 0;
    // Stress examples (kind 4) compare the displacement and the strain
    // instead of a potential and its field (`value` and `field` are null):
    // `displacement` (m) at every compared node relative to `valueScale`,
    // `strain` at the compared nodes farther than the margin from the
    // boundary (`boundaryDistance`) relative to `fieldScale`, as the tensor
    // norm sqrt(dxx^2 + dyy^2 + 2 dxy^2).
    Vector2 (*displacement)(Point p) = nullptr;
    Strain (*strain)(Point p) = nullptr;
    // Where the analytic answer stands for the model (a finite plate for an
    // infinite one: near the hole); nodes outside are not compared. Null:
    // everywhere.
    bool (*compared)(Point p) = nullptr;
    // Spacings of single vertices, set after every vertex got the example's
    // spacing h (finer where the answer bends most, coarser far from it).
    void (*grade)(ProblemBuilder& b, double h) = nullptr;
    // What the checker asks: the largest value (or displacement) error at
    // the compared nodes and the root-mean-square field (or strain) error
    // off the boundary, relative to the scales; and single components.
    double valueTolerance = 0.005;
    double fieldTolerance = 0.02;
    std::vector<ComponentCheck> checks = {};

    // AC examples (kinds 6 and 8) compare complex amplitudes: `value` and
    // `field` give the real parts, `valueIm` and `fieldIm` the imaginary
    // parts, and the errors are the moduli of the complex differences. Their
    // results file holds `acConductors` conductor values (complex source
    // current densities, two floats each) before the nodes.
    double (*valueIm)(Point p) = nullptr;
    Vector2 (*fieldIm)(Point p) = nullptr;
    int acConductors = 0;

    // Linked examples: the problem this one imports from, null when none.
    const LinkedSource* source = nullptr;
    // Refined examples: after its first solve the batch refines the mesh
    // and solves again this many times (a problem with current results that
    // a batch lists again is refined once and solved again), so it lists
    // the example 1 + refinements times. The compared results are the last
    // solve's, on the refined mesh the model file then holds.
    int refinements = 0;
    RefinementCheck refined = {};
    // AC examples with a circuit: the imaginary part of `circuitCurrent`
    // (the circuit block holds complex voltages and currents).
    double circuitCurrentIm = 0;

    bool IsStress() const { return displacement != nullptr; }
    bool IsHarmonic() const { return kind == 6 || kind == 8; }

    // Writes the model (drawn, meshed with spacing `h`), data and problem
    // files into `folder`, which must exist; answers the mesh node count.
    // Throws std::runtime_error on failure.
    int Build(const std::string& folder, double h) const;

    std::string ProblemPath(const std::string& folder) const {
        return folder + "/" + name + ".pbm";
    }
    std::string ModelPath(const std::string& folder) const { return folder + "/" + name + ".mod"; }
    std::string DataPath(const std::string& folder) const {
        return folder + "/" + name + DataExtension(kind);
    }
    std::string CircuitPath(const std::string& folder) const {
        return folder + "/" + name + ".kcr";
    }
    std::string ResultsPath(const std::string& folder) const {
        return folder + "/" + name + ".res";
    }
    bool HasCircuit() const { return circuitElement >= 0; }
    // The linked source's problem, data and results files (empty without a
    // source).
    std::string SourceProblemPath(const std::string& folder) const {
        return source ? folder + "/" + source->name + ".pbm" : std::string();
    }
    std::string SourceDataPath(const std::string& folder) const {
        return source ? folder + "/" + source->name + DataExtension(source->kind) : std::string();
    }
    std::string SourceResultsPath(const std::string& folder) const {
        return source ? folder + "/" + source->name + ".res" : std::string();
    }
    // The files that make up the example (problem, model, data and, with a
    // circuit, the circuit file; a linked source's problem and data file),
    // without its results.
    std::vector<std::string> Files(const std::string& folder) const {
        std::vector<std::string> files = {ProblemPath(folder), ModelPath(folder), DataPath(folder)};
        if (HasCircuit()) files.push_back(CircuitPath(folder));
        if (source) {
            files.push_back(SourceProblemPath(folder));
            files.push_back(SourceDataPath(folder));
        }
        return files;
    }
    // The problem files a batch solves, in order: the source first, the
    // example once more for each refinement.
    std::vector<std::string> Problems(const std::string& folder) const {
        std::vector<std::string> problems;
        if (source) problems.push_back(SourceProblemPath(folder));
        problems.insert(problems.end(), 1 + static_cast<std::size_t>(refinements),
                        ProblemPath(folder));
        return problems;
    }
};

namespace Setup {

// Distance from the boundary of the box [0, w] x [0, h].
inline double Box(Point p, double w, double h) { return std::min({p.x, w - p.x, p.y, h - p.y}); }

// ---- Parallel-plate capacitor: gap d, width w, U on the upper plate ----
inline constexpr double kPlateGap = 0.01, kPlateWidth = 0.1, kPlateU = 100.0, kPlateEr = 2.0;

// ---- Coaxial capacitor: radii a < b, U on the inner conductor ----
inline constexpr double kCoaxA = 0.01, kCoaxB = 0.02, kCoaxU = 100.0;

inline double CoaxValue(Point p) {
    return kCoaxU * std::log(kCoaxB / Radius(p)) / std::log(kCoaxB / kCoaxA);
}
inline Vector2 CoaxField(Point p) {
    const double r = Radius(p);
    const double e = kCoaxU / (r * std::log(kCoaxB / kCoaxA));
    return {e * p.x / r, e * p.y / r};
}
// The coaxial model: the two circles, the air between them and the
// conductors' edges, with their data. The solver benchmark draws it too.
void DrawCoax(ProblemBuilder& b);
// Its two parts, for variants that add edges between them: the circles
// (outer first), and the labels with their data.
void DrawCoaxCircles(ProblemBuilder& b);
// Air between two conductors whose edges lie on the circles of radius a
// (inner, at potential u) and `outer` (grounded) about the origin: the
// block label on the axis between them, the two edge labels, their data.
void LabelBetweenConductors(ProblemBuilder& b, double a, double outer, double u);

// ---- Concentric spheres (axisymmetric): radii a < b, U on the inner ----
inline constexpr double kSphereA = 0.01, kSphereB = 0.02, kSphereU = 100.0;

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

// ---- Current-flow conductor: bar of length L, width w, depth t; the block
// label stores the resistivity rho = 1 / sigma ----
inline constexpr double kBarL = 0.1, kBarW = 0.02, kBarDepth = 0.01, kBarSigma = 100.0,
                        kBarU = 10.0;
inline constexpr double kBarRho = 1 / kBarSigma;  // ohm m
// Resistance L / (sigma w t), ohm.
inline constexpr double kBarR = kBarL / (kBarSigma * kBarW * kBarDepth);

// ---- Two resistive layers in series (plane current flow): a bar of length
// L, width w and depth t, U on x = 0 and 0 V on x = L; the layer 0 <= x <= L1
// has resistivity rho1, the layer L1 <= x <= L rho2 = rho1 / 10 (the
// conductivities are in the ratio 1:10). The current density J is the same
// in both: J = U / (rho1 L1 + rho2 (L - L1)), E = rho J in each, I = J w t ----
inline constexpr double kLayersL = 0.1, kLayersL1 = 0.05, kLayersW = 0.02, kLayersDepth = 0.01,
                        kLayersRho1 = 0.01, kLayersRho2 = 0.001, kLayersU = 10.0;
inline constexpr double kLayersJ =
    kLayersU / (kLayersRho1 * kLayersL1 + kLayersRho2 * (kLayersL - kLayersL1));
inline constexpr double kLayersE1 = kLayersRho1 * kLayersJ, kLayersE2 = kLayersRho2 * kLayersJ;
inline constexpr double kLayersI = kLayersJ * kLayersW * kLayersDepth;  // A
inline double LayersValue(Point p) {
    return p.x <= kLayersL1 ? kLayersU - kLayersE1 * p.x : kLayersE2 * (kLayersL - p.x);
}

// ---- Joule heating (current flow linked to plane heat transfer): a bar of
// length L and width w with resistivity rho (conductivity sigma = 1 / rho)
// under U across its ends carries E = U / L and heats uniformly by
// q = sigma E^2; the heat problem on the same model (conductivity k) holds
// both ends at T0, the long sides insulated:
//   T(x) = T0 + q x (L - x) / (2 k), -dT/dx = q (2 x - L) / (2 k)
// q = 10^6 W/m^3, the rise at the middle q L^2 / (8 k) = 25 K ----
inline constexpr double kJouleL = 0.1, kJouleW = 0.025, kJouleRho = 0.01, kJouleU = 10.0,
                        kJouleK = 50.0, kJouleT0 = 20.0;
inline constexpr double kJouleQ = (kJouleU / kJouleL) * (kJouleU / kJouleL) / kJouleRho;
inline double JouleTemperature(Point p) {
    return kJouleT0 + kJouleQ * p.x * (kJouleL - p.x) / (2 * kJouleK);
}

// ---- L-shaped domain (plane electrostatics, refined): the square
// (-a, a)^2 without the quadrant x > 0, y < 0, whose re-entrant corner is
// the origin. With theta the angle from the positive x axis, 0 to 270
// degrees through the domain, V = U (r / a)^(2/3) sin(2 theta / 3) is
// harmonic, 0 on the two edges that meet at the corner, and prescribed by
// that formula on the four outer edges; its field (2/3) U / a (r / a)^(-1/3)
// grows without bound at the corner, which the refinement finds. ----
inline constexpr double kLShapeA = 0.05, kLShapeU = 100.0;

inline double LShapeAngle(Point p) {
    const double t = std::atan2(p.y, p.x);
    return t < 0 ? t + 2 * kPi : t;
}
inline double LShapeValue(Point p) {
    return kLShapeU * std::cbrt(std::pow(Radius(p) / kLShapeA, 2)) *
           std::sin(2 * LShapeAngle(p) / 3);
}
// -grad V: radial and angular components turned to x, y.
inline Vector2 LShapeField(Point p) {
    const double r = Radius(p), t = LShapeAngle(p);
    if (r == 0) return {NAN, NAN};
    const double scale = 2.0 / 3 * kLShapeU / kLShapeA / std::cbrt(r / kLShapeA);
    const double er = -scale * std::sin(2 * t / 3), et = -scale * std::cos(2 * t / 3);
    return {er * std::cos(t) - et * std::sin(t), er * std::sin(t) + et * std::cos(t)};
}
inline double LShapeBoundaryDistance(Point p) {
    // The outer square's edges, and the two edges that meet at the corner
    // (the segments from the origin to (a, 0) and to (0, -a)).
    const double outer = std::min({kLShapeA - std::fabs(p.x), kLShapeA - std::fabs(p.y)});
    const double toRight = p.x >= 0 ? std::fabs(p.y) : std::hypot(p.x, p.y);
    const double toDown = p.y <= 0 ? std::fabs(p.x) : std::hypot(p.x, p.y);
    return std::min({outer, toRight, toDown});
}

// ---- Magnetostatic slab of current: height h, current density J along z,
// A = 0 on y = 0 and y = h ----
inline constexpr double kCurrentSlabW = 0.2, kCurrentSlabH = 0.1, kCurrentSlabJ = 1e6;

// ---- Slab of current in iron: as the slab of current, with the iron's
// H(B) = a B + k B^3 (a = 1 / (1000 mu0), k = 500 A m^-1 T^-3) given as a
// B-H curve, so the nonlinear family solves it. H = J (h/2 - y) by symmetry;
// B = Bx(y) is the real root of a B + k B^3 = H and
// A(y) = (G(J h/2) - G(H(y))) / J with G(H) = B H - a B^2/2 - k B^4/4 ----
inline constexpr double kIronSlabW = 0.2, kIronSlabH = 0.1, kIronSlabJ = 6e4;
inline constexpr float kIronA = static_cast<float>(1 / (1000 * kMu0)), kIronK = 500.0f;

// B of the iron at field strength H (the real root of the cubic).
inline double IronB(double h) {
    const double p = kIronA / static_cast<double>(kIronK), q = -h / kIronK;
    const double d = std::sqrt(q * q / 4 + p * p * p / 27);
    return std::cbrt(-q / 2 + d) + std::cbrt(-q / 2 - d);
}
inline double IronG(double h) {
    const double b = IronB(h);
    return b * h - kIronA * b * b / 2 - kIronK * b * b * b * b / 4;
}
inline double IronSlabValue(Point p) {
    return (IronG(kIronSlabJ * kIronSlabH / 2) - IronG(kIronSlabJ * (kIronSlabH / 2 - p.y))) /
           kIronSlabJ;
}
inline Vector2 IronSlabField(Point p) { return {IronB(kIronSlabJ * (kIronSlabH / 2 - p.y)), 0}; }

// ---- Straight wire (plane linear magnetostatics): a wire of radius a
// carrying I along z as a uniform current density J = I / (pi a^2), in air
// up to r = R, where A = 0. With k = mu0 I / (2 pi):
//   A(r) = k (ln(R / a) + (1 - r^2 / a^2) / 2) inside, k ln(R / r) outside;
//   B_phi = k r / a^2 inside, k / r outside, B = B_phi (-y, x) / r.
// The inductance per metre of the wire with its return at r = R:
// L' = (mu0 / (2 pi)) (1/4 + ln(R / a)) = 3.2726e-7 H/m, both as the flux
// linked with the wire (the mean of A over its section) over I and as
// 2 W / I^2 from the field energy W ----
inline constexpr double kLineWireA = 0.005, kLineWireR = 0.02, kLineWireI = 1.0;
inline constexpr double kLineWireJ = kLineWireI / (kPi * kLineWireA * kLineWireA);
inline double LineWireValue(Point p) {
    const double k = kMu0 * kLineWireI / (2 * kPi), r = Radius(p);
    if (r >= kLineWireA) return k * std::log(kLineWireR / r);
    return k * (std::log(kLineWireR / kLineWireA) + (1 - r * r / (kLineWireA * kLineWireA)) / 2);
}
inline Vector2 LineWireField(Point p) {
    const double k = kMu0 * kLineWireI / (2 * kPi), r = Radius(p);
    if (r == 0) return {};
    const double b = r >= kLineWireA ? k / r : k * r / (kLineWireA * kLineWireA);
    return {-b * p.y / r, b * p.x / r};
}
// H/m.
inline double LineWireInductance() {
    return kMu0 / (2 * kPi) * (0.25 + std::log(kLineWireR / kLineWireA));
}

// ---- Sector of a periodic electrode arrangement (plane electrostatics):
// air between r = a (0 V) and r = b, where V = U cos(4 theta - 45 degrees)
// is prescribed, repeats every 90 degrees; the quarter 0 <= theta <= 90
// degrees with even-periodic radii stands for the whole annulus.
// V = U f(r) g(theta), f = (r^4 - a^8 / r^4) / (b^4 - a^8 / b^4),
// g = cos(4 theta - pi / 4) ----
inline constexpr double kSectorA = 0.01, kSectorB = 0.02, kSectorU = 100.0;

inline double SectorRadial(double r) {
    const double a8 = std::pow(kSectorA, 8);
    return (std::pow(r, 4) - a8 / std::pow(r, 4)) /
           (std::pow(kSectorB, 4) - a8 / std::pow(kSectorB, 4));
}
inline double SectorValue(Point p) {
    return kSectorU * SectorRadial(Radius(p)) * std::cos(4 * std::atan2(p.y, p.x) - kPi / 4);
}
inline Vector2 SectorField(Point p) {
    const double r = Radius(p), theta = std::atan2(p.y, p.x);
    const double a8 = std::pow(kSectorA, 8);
    const double slope = (4 * std::pow(r, 3) + 4 * a8 / std::pow(r, 5)) /
                         (std::pow(kSectorB, 4) - a8 / std::pow(kSectorB, 4));
    const double er = -kSectorU * slope * std::cos(4 * theta - kPi / 4);
    const double et = kSectorU * SectorRadial(r) * 4 * std::sin(4 * theta - kPi / 4) / r;
    return {er * std::cos(theta) - et * std::sin(theta),
            er * std::sin(theta) + et * std::cos(theta)};
}

// ---- Transient slab (plane transient heat transfer): thickness L, height
// H, initially at 0 throughout; from t = 0 the face x = 0 is held at T1 and
// the face x = L is insulated. With alpha = k / (rho c) and
// lambda_n = (2n + 1) pi / (2L):
//   T(x, t) = T1 (1 - sum_n 4 / ((2n + 1) pi) sin(lambda_n x) exp(-lambda_n^2 alpha t))
//   -dT/dx = T1 (2 / L) sum_n cos(lambda_n x) exp(-lambda_n^2 alpha t) ----
inline constexpr double kTransientL = 0.1, kTransientH = 0.05, kTransientK = 50.0,
                        kTransientRho = 7800.0, kTransientC = 500.0, kTransientT1 = 100.0;
inline constexpr double kTransientAlpha = kTransientK / (kTransientRho * kTransientC);
// Output every 60 s up to 300 s (Fourier number alpha t / L^2 = 0.385 at the
// end), computed in steps of 0.5 s.
inline constexpr float kTransientFirst = 60.0f, kTransientEnd = 300.0f, kTransientInterval = 60.0f,
                       kTransientStep = 0.5f;

// The series terms up to n = 200 (the first term alone is 0.387 of the
// amplitude at the end time; term 200 is below 1e-300 for any t > 1 s).
inline double TransientSlabTemperature(double x, double t) {
    double sum = 0;
    for (int n = 0; n <= 200; ++n) {
        const double lambda = (2 * n + 1) * kPi / (2 * kTransientL);
        sum += 4 / ((2 * n + 1) * kPi) * std::sin(lambda * x) *
               std::exp(-lambda * lambda * kTransientAlpha * t);
    }
    return kTransientT1 * (1 - sum);
}
inline double TransientSlabGradient(double x, double t) {
    double sum = 0;
    for (int n = 0; n <= 200; ++n) {
        const double lambda = (2 * n + 1) * kPi / (2 * kTransientL);
        sum += std::cos(lambda * x) * std::exp(-lambda * lambda * kTransientAlpha * t);
    }
    return kTransientT1 * 2 / kTransientL * sum;
}

// ---- Coil in a circuit (plane transient magnetics): a solid conductor of
// width w and height h (section S = w h, conductivity sigma, depth Lz),
// A = 0 on y = 0 and y = h, in series with a voltage source V and a
// resistor R. Once the eddy currents have died out the current is uniform,
// I = V / (R + Lz / (sigma S)), J = I / S, and the field is the slab of
// current's: A(y) = mu0 J y (h - y) / 2, B = (mu0 J (h/2 - y), 0). The
// slowest field mode decays with mu0 sigma h^2 / pi^2 = 12.7 us and the
// circuit's L / R_total is 5.2 us (L = mu0 Lz h / (12 w)); the end time is
// 200 us ----
inline constexpr double kCoilW = 0.2, kCoilH = 0.1, kCoilSigma = 1e4, kCoilDepth = 1.0,
                        kCoilV = 100.0, kCoilR = 0.005;
inline constexpr double kCoilBlockR = kCoilDepth / (kCoilSigma * kCoilW * kCoilH);
inline constexpr double kCoilI = kCoilV / (kCoilR + kCoilBlockR);
inline constexpr double kCoilJ = kCoilI / (kCoilW * kCoilH);
inline constexpr float kCoilFirst = 5e-5f, kCoilEnd = 2e-4f, kCoilInterval = 5e-5f,
                       kCoilStep = 2e-6f;
// Elements of the circuit file in order: source, resistor, conductor, wires.
inline constexpr int kCoilBlockElement = 2;

// ---- Lame's thick cylinder (plane strain stress analysis): steel (E, nu)
// between r = a and r = b under the internal pressure p, the quarter
// 0 <= theta <= 90 degrees with rollers on its two straight sides. With
// C = (1 + nu) p a^2 / (E (b^2 - a^2)):
//   u_r(r) = C ((1 - 2 nu) r + b^2 / r),
//   eps_rr = C ((1 - 2 nu) - b^2 / r^2), eps_tt = u_r / r = C ((1 - 2 nu) + b^2 / r^2)
// u_r(a) = 9.533e-5 m ----
inline constexpr double kSteelE = 200e9, kSteelNu = 0.3;
inline constexpr double kCylinderA = 0.1, kCylinderB = 0.2, kCylinderP = 100e6;
inline constexpr double kCylinderC =
    (1 + kSteelNu) * kCylinderP * kCylinderA * kCylinderA /
    (kSteelE * (kCylinderB * kCylinderB - kCylinderA * kCylinderA));

inline double CylinderRadial(double r) {
    return kCylinderC * ((1 - 2 * kSteelNu) * r + kCylinderB * kCylinderB / r);
}

// A polar strain (radial, hoop, shear) turned into Cartesian components at
// the angle theta of the point.
inline Strain PolarToCartesian(double rr, double tt, double rt, double theta) {
    const double c = std::cos(theta), s = std::sin(theta);
    return {rr * c * c + tt * s * s - 2 * rt * s * c, rr * s * s + tt * c * c + 2 * rt * s * c,
            (rr - tt) * s * c + rt * (c * c - s * s)};
}

inline Vector2 CylinderDisplacement(Point p) {
    const double r = Radius(p), u = CylinderRadial(r);
    return {u * p.x / r, u * p.y / r};
}
inline Strain CylinderStrain(Point p) {
    const double r = Radius(p), q = kCylinderB * kCylinderB / (r * r);
    return PolarToCartesian(kCylinderC * ((1 - 2 * kSteelNu) - q),
                            kCylinderC * ((1 - 2 * kSteelNu) + q), 0, std::atan2(p.y, p.x));
}

// ---- Thermal stress (plane heat transfer linked to plane stress): a steel
// plate [0, W] x [0, H] (E, nu, expansion alpha, stress-free at the
// reference temperature) heated to a uniform temperature by the heat problem
// on the same model, whose edges are all held at it; rollers on x = 0 (held
// along x) and y = 0 (held along y) stop the rigid motions and nothing else,
// so the plate expands freely without stress:
//   u = alpha dT x, v = alpha dT y, strain xx = yy = alpha dT, xy = 0
// dT = 100 K: strain 1.2e-3, u(W) = 1.2e-4 m. In plane strain the strain
// would be (1 + nu) alpha dT ----
inline constexpr double kThermalW = 0.1, kThermalH = 0.05, kSteelAlpha = 12e-6, kThermalHot = 120.0,
                        kThermalReference = 20.0;
inline constexpr double kThermalStrain = kSteelAlpha * (kThermalHot - kThermalReference);

// ---- Kirsch's plate with a hole (plane stress stress analysis): a square
// steel plate of half-width W with a hole of radius a at its centre, pulled
// by S along x on its far edges; the quarter x, y >= 0 with rollers on the
// lines of symmetry, S on x = W, the edge y = W and the hole free. The
// infinite plate's answer, with mu = E / (2 (1 + nu)) and
// kappa = (3 - nu) / (1 + nu):
//   u_r = S / (4 mu) (r ((kappa - 1) / 2 + cos 2t) + a^2 / r (1 + (1 + kappa) cos 2t)
//                     - a^4 / r^3 cos 2t)
//   u_t = -S / (4 mu) (r + (kappa - 1) a^2 / r + a^4 / r^3) sin 2t
// so that u_r(a, t) = (S a / E) (1 + 2 cos 2t); the stresses are Kirsch's,
// the hoop stress at the hole S (1 - 2 cos 2t), 3 S at t = 90 degrees. The
// finite plate (W = 10 a) departs from it by about (a / W)^2 of S, and its
// displacement by a growing amount away from the hole: compared near the
// hole only (r <= kPlateHoleCompared) ----
inline constexpr double kHoleA = 0.01, kHoleW = 0.1, kHoleS = 100e6;
inline constexpr double kPlateHoleCompared = 3 * kHoleA;
// The mesh: the example's spacing at the hole, that many times it at the
// far corners.
inline constexpr double kPlateHoleSpacing = 1.25e-4, kPlateHoleCoarsening = 40;

inline Vector2 HoleDisplacement(Point p) {
    const double r = Radius(p), t = std::atan2(p.y, p.x);
    const double mu = kSteelE / (2 * (1 + kSteelNu)), kappa = (3 - kSteelNu) / (1 + kSteelNu);
    const double a2 = kHoleA * kHoleA / r, a4 = std::pow(kHoleA, 4) / (r * r * r);
    const double c2 = std::cos(2 * t), s2 = std::sin(2 * t);
    const double ur =
        kHoleS / (4 * mu) * (r * ((kappa - 1) / 2 + c2) + a2 * (1 + (1 + kappa) * c2) - a4 * c2);
    const double ut = -kHoleS / (4 * mu) * (r + (kappa - 1) * a2 + a4) * s2;
    return {ur * std::cos(t) - ut * std::sin(t), ur * std::sin(t) + ut * std::cos(t)};
}
inline Strain HoleStrain(Point p) {
    const double r = Radius(p), t = std::atan2(p.y, p.x);
    const double q = kHoleA * kHoleA / (r * r), c2 = std::cos(2 * t), s2 = std::sin(2 * t);
    const double s = kHoleS / 2;
    const double srr = s * (1 - q) + s * (1 - 4 * q + 3 * q * q) * c2;
    const double stt = s * (1 + q) - s * (1 + 3 * q * q) * c2;
    const double srt = -s * (1 + 2 * q - 3 * q * q) * s2;
    // Plane stress.
    return PolarToCartesian((srr - kSteelNu * stt) / kSteelE, (stt - kSteelNu * srr) / kSteelE,
                            (1 + kSteelNu) * srt / kSteelE, t);
}

// ---- AC magnetics (kinds 6): copper at 50 Hz. With k = (1 + j) / delta and
// delta = 1 / sqrt(pi f mu0 sigma) = 9.346 mm the vector potential obeys
// A'' = k^2 A inside the copper ----
inline constexpr double kCopperSigma = 5.8e7, kAcFrequency = 50.0;
inline double SkinDepth() { return 1 / std::sqrt(kPi * kAcFrequency * kMu0 * kCopperSigma); }
inline std::complex<double> SkinWaveNumber() { return std::complex<double>(1, 1) / SkinDepth(); }

// Bessel functions of the first kind of order 0 and 1 at a complex argument,
// by their power series (the examples use |z| < 1, where 20 terms reach the
// rounding of doubles).
inline std::complex<double> BesselJ(int order, std::complex<double> z) {
    const std::complex<double> q = -z * z / 4.0;
    std::complex<double> term = order == 0 ? std::complex<double>(1) : z / 2.0;
    std::complex<double> sum = term;
    for (int m = 1; m < 40; ++m) {
        term *= q / static_cast<double>(m * (m + order));
        sum += term;
    }
    return sum;
}

// ---- Skin effect in a copper slab (plane AC magnetics): the slab
// -d < x < d, height h, A = 1 (phase 0) on both faces x = +-d, the natural
// condition on y = 0 and y = h. A(x) = cosh(k x) / cosh(k d) (at the centre
// 1 / cosh((1 + j) d / delta) = 0.41503 - 0.59860j), B = (0, -dA/dx) =
// (0, -k sinh(k x) / cosh(k d)) ----
inline constexpr double kAcSlabD = 0.01, kAcSlabH = 0.02;

inline std::complex<double> AcSlabValue(Point p) {
    const std::complex<double> k = SkinWaveNumber();
    return std::cosh(k * p.x) / std::cosh(k * kAcSlabD);
}
inline std::complex<double> AcSlabBy(Point p) {
    const std::complex<double> k = SkinWaveNumber();
    return -k * std::sinh(k * p.x) / std::cosh(k * kAcSlabD);
}

// ---- Round copper wire (plane AC magnetics): radius a, total current
// I = 1 A (phase 0) prescribed, in air up to r = R where A = 0. With
// B_phi(r) = mu0 I / (2 pi a) J1(k' r) / J1(k' a) inside (k'^2 = -j omega
// mu0 sigma, k' = (1 - j) / delta) and mu0 I / (2 pi r) outside,
// A(r) = mu0 I / (2 pi) ln(R / r) outside and
// A(r) = A(a) + mu0 I (J0(k' r) - J0(k' a)) / (2 pi a k' J1(k' a)) inside;
// B = B_phi (-y, x) / r. The impedance per metre is the source field over
// the current: Z = J_s / (sigma I) = k' J0(k' a) / (2 pi a sigma J1(k' a)) +
// j omega mu0 / (2 pi) ln(R / a) = 2.1990e-4 + 1.0280e-4j ohm/m ----
inline constexpr double kWireA = 0.005, kWireR = 0.02, kWireI = 1.0;

inline std::complex<double> WireWaveNumber() { return std::complex<double>(1, -1) / SkinDepth(); }
inline std::complex<double> WireValue(Point p) {
    const double r = Radius(p);
    const double outside = kMu0 * kWireI / (2 * kPi) * std::log(kWireR / std::max(r, kWireA));
    if (r >= kWireA) return outside;
    const std::complex<double> k = WireWaveNumber();
    return outside + kMu0 * kWireI * (BesselJ(0, k * r) - BesselJ(0, k * kWireA)) /
                         (2 * kPi * kWireA * k * BesselJ(1, k * kWireA));
}
// B_phi at radius r.
inline std::complex<double> WireBPhi(double r) {
    if (r >= kWireA) return kMu0 * kWireI / (2 * kPi * r);
    const std::complex<double> k = WireWaveNumber();
    return kMu0 * kWireI / (2 * kPi * kWireA) * BesselJ(1, k * r) / BesselJ(1, k * kWireA);
}
inline std::complex<double> WireImpedance() {
    const std::complex<double> k = WireWaveNumber();
    const std::complex<double> inner =
        k * BesselJ(0, k * kWireA) / (2 * kPi * kWireA * kCopperSigma * BesselJ(1, k * kWireA));
    return inner + std::complex<double>(
                       0, 2 * kPi * kAcFrequency * kMu0 / (2 * kPi) * std::log(kWireR / kWireA));
}

// ---- wire_circuit: the round wire without a prescribed current, driven by
// a voltage source E through a resistor R (phase 0, 50 Hz, depth Lz = 1 m).
// The wire's voltage over its current is its impedance per metre times the
// depth, so the loop carries I = E / (R + Lz Z'); the field is the round
// wire's for 1 A times I. In the circuit file (elements in order): the
// source "E1", the resistor "R1", the block "Wire" and three wires. ----
inline constexpr double kWireCircuitE = 1.0, kWireCircuitR = 1e-3, kWireCircuitDepth = 1.0;
inline constexpr int kWireCircuitBlockElement = 2;
inline std::complex<double> WireCircuitCurrent() {
    return kWireCircuitE / (kWireCircuitR + kWireCircuitDepth * WireImpedance());
}

// ---- ac_rod: skin effect in a copper rod in an axial field (axisymmetric
// AC magnetics). The rod of radius a along the axis (x), a piece of length
// L with the natural condition on x = 0 and x = L, so that the field is
// axial and depends on r = y alone; r A = Psi (phase 0) prescribed on the
// surface r = a (the flux through the rod is 2 pi Psi). The azimuthal
// potential solves A'' + A' / r - A / r^2 = k^2 A (k = (1 + j) / delta):
// r A(r) = Psi r I1(k r) / (a I1(k a)), B_z(r) = (1/r) d(r A)/dr
// = Psi k I0(k r) / (a I1(k a)), B_r = 0, with I_n(z) = j^-n J_n(j z).
// B_z = 0.8287 T at -61.67 degrees on the axis, 1.6393 T at 35.98 degrees
// on the surface; the mean Joule loss (sigma omega^2 / 2) integral of
// |A|^2 2 pi r dr L is 3025.35 W. ----
inline constexpr double kAcRodA = 0.02, kAcRodL = 0.02, kAcRodPsi = 2e-4;
inline std::complex<double> BesselI(int order, std::complex<double> z) {
    const std::complex<double> j(0, 1);
    return order == 0 ? BesselJ(0, j * z) : -j * BesselJ(1, j * z);
}
// r A at the point (the stored potential of the axisymmetric class).
inline std::complex<double> AcRodValue(Point p) {
    const std::complex<double> k = SkinWaveNumber();
    return kAcRodPsi * p.y * BesselI(1, k * p.y) / (kAcRodA * BesselI(1, k * kAcRodA));
}
// The axial flux density B_z (the x component).
inline std::complex<double> AcRodBz(Point p) {
    const std::complex<double> k = SkinWaveNumber();
    return kAcRodPsi * k * BesselI(0, k * p.y) / (kAcRodA * BesselI(1, k * kAcRodA));
}

}  // namespace Setup

// Every shipped example, in the order of examples/README.md.
const std::vector<Example>& AllExamples();

// The shipped example of that name, or null.
const Example* FindExample(const std::string& name);

}  // namespace Examples
