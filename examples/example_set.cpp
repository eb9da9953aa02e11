/*
 * Holds a catalogue of field problems with known answers and turns one of them into problem files
 * in a folder. Each entry pairs a draw function, which puts outline, labels and label data on a
 * ProblemBuilder, with functions and numbers that state the expected result. Build runs that draw
 * function, sets the mesh spacing, meshes and writes; for a coupled entry it does the same for the
 * source problem and then links the two. The names passed to Data have to match the block and edge
 * labels of the same draw function. AllExamples owns the entries in a static table, and
 * FindExample hands out pointers into it.
 */
#include "examples/example_set.h"

#include <algorithm>
#include <complex>
#include <filesystem>
#include <stdexcept>
#include <string>

#include "circuit/circuit_element.h"
#include "circuit/circuit_file.h"
#include "data/data_doc.h"
#include "data/labels_electro.h"
#include "data/labels_magnetic.h"
#include "data/labels_stress.h"
#include "platform/file.h"
#include "platform/temporary_file.h"
#include "problem/problem_doc.h"

namespace Examples {

// Returns the node count of the example's own mesh, also when a source problem is built. Failure
// to save or to link raises std::runtime_error with the path in the message. The problem is
// written before its source, because the source takes over the model file and the link needs both
// problems on disk.
int Example::Build(const std::string& folder, double h) const {
    ProblemBuilder b(folder, kind, coordinateClass);
    draw(b);
    b.Spacing(h);
    // Grading comes after the uniform spacing and before Mesh, so that the mesh is made with both
    // settings in place.
    if (grade != nullptr) grade(b, h);
    const int nodes = b.Mesh();
    const std::string problemPath = b.Write(name);
    if (source == nullptr) return nodes;

    // The source is drawn and meshed like the example, then takes the
    // example's model file, so that the two share one model and one mesh.
    ProblemBuilder s(folder, source->kind, coordinateClass);
    // Sharing one mesh works only if the source draws the same outline as the example. The linked
    // pairs here ensure it by calling a common outline function, DrawJouleBar or
    // DrawThermalPlateOutline, from both draw functions.
    source->draw(s);
    s.Spacing(h);
    if (grade != nullptr) grade(s, h);
    s.Mesh();
    const std::string sourcePath = s.Write(source->name);
    const std::string ownModel = s.File(std::string(source->name) + ".mod");
    {
        // The inner scope destroys this opened problem before its former model file is removed and
        // before the source is linked below.
        OpenedProblem p(sourcePath);
        p->m_szFile[kSlotModel].Assign(ModelPath(folder));
        if (!p->OnSaveDocument(sourcePath)) throw std::runtime_error("cannot save " + sourcePath);
    }
    // The source now refers to the example's model, so the one written under its own name is left
    // over. It can go only after the save above; removed earlier, a failed save would leave the
    // source naming a file that is gone.
    std::filesystem::remove(ownModel);
    // The link as the problem's properties sheet adds it, checked against
    // the source (kinds, model, coordinate class).
    OpenedProblem p(problemPath);
    std::string text;
    // A negative result means the link was refused, and text then goes into the exception as the
    // reason. The link exists only in the opened document until OnSaveDocument writes it back.
    if (p->AddLink(source->linkIndex, sourcePath, &text, 0.0f) < 0)
        throw std::runtime_error(problemPath + ": cannot link " + sourcePath + ": " + text);
    if (!p->OnSaveDocument(problemPath)) throw std::runtime_error("cannot save " + problemPath);
    return nodes;
}

namespace Setup {

namespace {

// The box [0, w] x [0, h] as one block with its label at the centre.
void DrawBox(ProblemBuilder& b, double w, double h, const char* block) {
    b.Polygon({{0, 0}, {w, 0}, {w, h}, {0, h}});
    b.BlockLabel({w / 2, h / 2}, block);
}

// The two sides x = 0 and x = kPlateWidth get no label and so keep the natural condition. That
// makes the field purely vertical, and the potential U y / gap holds over the full width without
// fringing. The permittivity does not enter that answer.
void DrawPlate(ProblemBuilder& b) {
    DrawBox(b, kPlateWidth, kPlateGap, "Dielectric");
    b.EdgeLabel("Plate", OnLineY(kPlateGap));
    b.EdgeLabel("Ground", OnLineY(0));
    b.Data(CDataDoc::kAreaList, "Dielectric", Permittivity(static_cast<float>(kPlateEr * kEps0)));
    b.Data(CDataDoc::kEdgeList, "Plate", PrescribedEdge(static_cast<float>(kPlateU)));
    b.Data(CDataDoc::kEdgeList, "Ground", PrescribedEdge(0.0f));
}

void DrawSpheres(ProblemBuilder& b) {
    // The half plane y >= 0 of the axial section; the axis (y = 0) carries
    // the natural condition.
    b.Edge({kSphereA, 0}, {kSphereB, 0});
    // The positive angle turns counter-clockwise from start to end, so this half circle passes
    // through y > 0.
    b.Edge({kSphereB, 0}, {-kSphereB, 0}, kPi);
    b.Edge({-kSphereB, 0}, {-kSphereA, 0});
    // The inner arc also starts on the positive side instead of continuing the outline from
    // -kSphereA. Going from -kSphereA to kSphereA with the same angle would bend it below the
    // axis.
    b.Edge({kSphereA, 0}, {-kSphereA, 0}, kPi);
    LabelBetweenConductors(b, kSphereA, kSphereB, kSphereU);
}

// Only the two ends carry data; the unlabelled top and bottom let no heat through. The temperature
// therefore varies along x alone, as the entry's linear formula assumes.
void DrawHeatSlab(ProblemBuilder& b) {
    DrawBox(b, kSlabL, kSlabH, "Steel");
    b.EdgeLabel("Hot", OnLineX(0));
    b.EdgeLabel("Cooled", OnLineX(kSlabL));
    b.Data(CDataDoc::kAreaList, "Steel", Conductivity(static_cast<float>(kSlabK)));
    b.Data(CDataDoc::kEdgeList, "Hot", PrescribedTemperature(static_cast<float>(kSlabT0)));
    b.Data(CDataDoc::kEdgeList, "Cooled",
           Convection(static_cast<float>(kSlabHc), static_cast<float>(kSlabTa)));
}

// The Joule-heated bar: its block and end edges, shared by the current-flow
// source and the heat problem.
void DrawJouleBar(ProblemBuilder& b) {
    DrawBox(b, kJouleL, kJouleW, "Bar");
    b.EdgeLabel("Left", OnLineX(0));
    b.EdgeLabel("Right", OnLineX(kJouleL));
}

// The voltage kJouleU lies across the length of the bar and its long sides are unlabelled, so the
// current density and the heat it produces are uniform. JouleSlab's parabolic temperature relies
// on that uniform heat.
void DrawJouleFlow(ProblemBuilder& b) {
    DrawJouleBar(b);
    b.Data(CDataDoc::kAreaList, "Bar", Resistivity(static_cast<float>(kJouleRho)));
    b.Data(CDataDoc::kEdgeList, "Left", PrescribedEdge(static_cast<float>(kJouleU)));
    b.Data(CDataDoc::kEdgeList, "Right", PrescribedEdge(0.0f));
}

// No heat source is set on the block here. The heating arrives through the link that Build adds to
// the current flow problem.
void DrawJouleHeat(ProblemBuilder& b) {
    DrawJouleBar(b);
    b.Data(CDataDoc::kAreaList, "Bar", Conductivity(static_cast<float>(kJouleK)));
    b.Data(CDataDoc::kEdgeList, "Left", PrescribedTemperature(static_cast<float>(kJouleT0)));
    b.Data(CDataDoc::kEdgeList, "Right", PrescribedTemperature(static_cast<float>(kJouleT0)));
}

// The members are the file name, the problem kind, the draw function and the index passed to
// AddLink. Kind 5 is the current flow kind that the conductor entry also uses. The object has
// static storage, so the pointer kept in the example stays valid.
const LinkedSource kJouleSource{"current_flow", 5, DrawJouleFlow, 3};

// The heat problem of the Joule-heated bar, linked to the current flow.
Example JouleSlab() {
    Example e{"joule_slab",
              "Joule heating of a bar: current flow linked to plane heat transfer",
              2,
              0,
              1e-3,
              DrawJouleHeat,
              JouleTemperature,
              [](Point p) {
                  // This is minus the slope of T0 + Q x (L - x) / (2 k). It gives -Q L / (2 k) at
                  // x = 0, zero at the middle and +Q L / (2 k) at x = L: heat leaves through both
                  // ends. The peak rise at the middle is Q L^2 / (8 k), the first scale given
                  // below.
                  return Vector2{kJouleQ * (2 * p.x - kJouleL) / (2 * kJouleK), 0};
              },
              [](Point p) { return Box(p, kJouleL, kJouleW); },
              kJouleQ * kJouleL * kJouleL / (8 * kJouleK),
              kJouleQ * kJouleL / (2 * kJouleK),
              {{0.025, 0.0125}, {0.05, 0.0125}, {0.075, 0.0125}},
              "K",
              "K/m"};
    // The source is assigned by name because it sits far behind the members initialised above.
    e.source = &kJouleSource;
    return e;
}

// The thermally loaded plate: its block and four edges, shared by the heat
// source and the stress problem.
void DrawThermalPlateOutline(ProblemBuilder& b) {
    DrawBox(b, kThermalW, kThermalH, "Steel");
    b.EdgeLabel("Left", OnLineX(0)).EdgeLabel("Right", OnLineX(kThermalW));
    b.EdgeLabel("Bottom", OnLineY(0)).EdgeLabel("Top", OnLineY(kThermalH));
}

// All four edges are held at the same temperature and the block has no heat source, so the plate
// is uniformly at kThermalHot. The conductivity then has no influence on the result; it only has
// to be positive.
void DrawThermalHeat(ProblemBuilder& b) {
    DrawThermalPlateOutline(b);
    b.Data(CDataDoc::kAreaList, "Steel", Conductivity(50.0f));
    for (const char* edge : {"Left", "Right", "Bottom", "Top"})
        b.Data(CDataDoc::kEdgeList, edge, PrescribedTemperature(static_cast<float>(kThermalHot)));
}

void DrawThermalPlate(ProblemBuilder& b) {
    DrawThermalPlateOutline(b);
    // The strain in the plate is the expansion coefficient times the rise above the reference
    // temperature. The supports below let the plate expand freely, so this strain causes no
    // stress.
    StressAreaBody steel;
    const auto e = static_cast<float>(kSteelE), nu = static_cast<float>(kSteelNu);
    // The material is isotropic: three equal moduli, three equal Poisson ratios and the shear
    // modulus E / (2 (1 + nu)). With E = 200 and nu = 0.25 the last is 200 / 2.5 = 80. A shear
    // modulus set independently would make the block anisotropic.
    steel.elasticity = ElasticityData{e, e, e, nu, nu, nu, e / (2 * (1 + nu))};
    const auto alpha = static_cast<float>(kSteelAlpha);
    steel.thermalStrain.Expansion() = {alpha, alpha, alpha};
    steel.thermalStrain.SubItem(0).SetValue(static_cast<float>(kThermalReference));
    b.Data(CDataDoc::kAreaList, "Steel", steel);
    // The left edge is held along x only and the bottom along y only. This stops rigid motion but
    // leaves each edge free to slide along itself. Holding both components on either edge would
    // restrain the expansion and create stress.
    b.Data(CDataDoc::kEdgeList, "Left", SupportEdge(true, false));
    b.Data(CDataDoc::kEdgeList, "Bottom", SupportEdge(false, true));
    // The right and top edges are free in both directions. They carry labels because the outline
    // is shared with the heat problem, which prescribes a temperature on them.
    b.Data(CDataDoc::kEdgeList, "Right", SupportEdge(false, false));
    b.Data(CDataDoc::kEdgeList, "Top", SupportEdge(false, false));
}

const LinkedSource kThermalSource{"temperature", 2, DrawThermalHeat, 2};

// The stress problem of the heated plate, linked to the heat problem.
Example ThermalPlate() {
    // The two null functions stand where other entries give a scalar value and its field. A stress
    // problem is described by displacement and strain instead, which are set below.
    Example e{"thermal_plate",
              "Thermal expansion of a heated plate: plane heat transfer linked to plane stress",
              4,
              0,
              1.5e-3,
              DrawThermalPlate,
              nullptr,
              nullptr,
              [](Point p) { return Box(p, kThermalW, kThermalH); },
              kThermalStrain * kThermalW,
              kThermalStrain,
              {{0, 0}, {kThermalW / 2, kThermalH / 2}, {kThermalW, kThermalH}},
              "m",
              ""};
    // The corner at the origin is the fixed point, so the displacement grows in proportion to the
    // distance from it along each axis. At the centre it is half of that at (W, H).
    e.displacement = [](Point p) { return Vector2{kThermalStrain * p.x, kThermalStrain * p.y}; };
    e.strain = [](Point) { return Strain{kThermalStrain, kThermalStrain, 0}; };
    // Each check names a point, a direction, whether a strain is meant instead of a displacement,
    // and the expected number. The direction {0, 1} with true therefore asks for the strain along
    // y.
    e.checks = {{"displacement along x at (W, H)",
                 {kThermalW, kThermalH},
                 {1, 0},
                 false,
                 kThermalStrain * kThermalW,
                 1e-4},
                {"normal strain along y at the centre",
                 {kThermalW / 2, kThermalH / 2},
                 {0, 1},
                 true,
                 kThermalStrain,
                 1e-4}};
    e.source = &kThermalSource;
    return e;
}

void DrawLShape(ProblemBuilder& b) {
    const double a = kLShapeA;
    // The square of side 2a lacks its quadrant x > 0, y < 0, which leaves an inner angle of 270
    // degrees at the origin. The two edges that meet there are the ones labelled "Corner".
    b.Polygon({{0, 0}, {a, 0}, {a, a}, {-a, a}, {-a, -a}, {0, -a}});
    b.BlockLabel({-a / 2, a / 2}, "Air");
    b.EdgeLabel("Corner", OnLine(0, 0, a, 0)).EdgeLabel("Corner", OnLine(0, 0, 0, -a));
    b.EdgeLabel("Outer", OnLineX(a)).EdgeLabel("Outer", OnLineX(-a));
    b.EdgeLabel("Outer", OnLineY(a)).EdgeLabel("Outer", OnLineY(-a));
    b.Data(CDataDoc::kAreaList, "Air", Permittivity(static_cast<float>(kEps0)));
    b.Data(CDataDoc::kEdgeList, "Corner", PrescribedEdge(0.0f));
    // U (r / a)^(2/3) sin(2 theta / 3); the formulas' atan2 answers degrees
    // from 0 to 360 and their sin takes degrees.
    EdgeBody outer;
    outer.kind = EdgeBody::dirichlet;
    // The cube root of r^2 / a^2 equals (r / a)^(2/3). At the corner (a, a) the ratio is 2 and
    // theta is 45 degrees, giving 100 * 1.26 * 0.5 = 63. At theta = 0 and 270 degrees the sine is
    // zero, which agrees with the "Corner" edges. The numbers 100 and 0.0025 are U and a^2 written
    // out, so a change of kLShapeU or kLShapeA must be repeated in this text.
    outer.potential.SetFormulaText("100*pow((x^2+y^2)/0.0025,1/3)*sin(2*atan2(y,x)/3)");
    b.Data(CDataDoc::kEdgeList, "Outer", outer);
}

// The L-shape, solved, refined once and solved again.
Example RefinedLShape() {
    // The potential goes as r^(2/3), so its field goes as r^(-1/3) and has no finite peak at the
    // re-entrant corner: halving r raises it by a factor of 1.26. The field scale is therefore U /
    // a and not a maximum.
    Example e{"refined_lshape",
              "L-shaped domain, refined at its re-entrant corner (plane electrostatics)",
              0,
              0,
              2e-3,
              DrawLShape,
              LShapeValue,
              LShapeField,
              LShapeBoundaryDistance,
              kLShapeU,
              kLShapeU / kLShapeA,
              {{-0.025, 0.025}, {0.025, 0.025}, {-0.025, -0.025}, {-0.005, 0.005}},
              "V",
              "V/m"};
    e.refinements = 1;
    // The first point is the re-entrant corner, where the field is singular; the second lies at
    // the middle of the upper left quadrant, well away from it.
    e.refined = {{0, 0}, 0.75, {-kLShapeA / 2, kLShapeA / 2}, 0.004, 3.0};
    return e;
}

void DrawConductor(ProblemBuilder& b) {
    DrawBox(b, kBarL, kBarW, "Carbon");
    b.EdgeLabel("Terminal", OnLineX(0));
    b.EdgeLabel("Ground", OnLineX(kBarL));
    // The block label stores the resistivity (ohm m); the solver takes its
    // reciprocal.
    b.Data(CDataDoc::kAreaList, "Carbon", Resistivity(static_cast<float>(kBarRho)));
    b.Data(CDataDoc::kEdgeList, "Terminal", PrescribedEdge(static_cast<float>(kBarU)));
    b.Data(CDataDoc::kEdgeList, "Ground", PrescribedEdge(0.0f));
    b.Depth(static_cast<float>(kBarDepth));
}

// The second rectangle runs along the first one's side x = l1, which becomes the interface. It
// gets no edge label, so potential and current pass through it, and the two layers conduct in
// series.
void DrawLayers(ProblemBuilder& b) {
    const double l1 = kLayersL1, l = kLayersL, w = kLayersW;
    b.Polygon({{0, 0}, {l1, 0}, {l1, w}, {0, w}});
    b.Polygon({{l1, 0}, {l, 0}, {l, w}, {l1, w}});
    b.BlockLabel({l1 / 2, w / 2}, "Carbon");
    b.BlockLabel({(l1 + l) / 2, w / 2}, "Graphite");
    b.EdgeLabel("Terminal", OnLineX(0));
    b.EdgeLabel("Ground", OnLineX(l));
    b.Data(CDataDoc::kAreaList, "Carbon", Resistivity(static_cast<float>(kLayersRho1)));
    b.Data(CDataDoc::kAreaList, "Graphite", Resistivity(static_cast<float>(kLayersRho2)));
    b.Data(CDataDoc::kEdgeList, "Terminal", PrescribedEdge(static_cast<float>(kLayersU)));
    b.Data(CDataDoc::kEdgeList, "Ground", PrescribedEdge(0.0f));
    b.Depth(static_cast<float>(kLayersDepth));
}

void DrawCurrentSlab(ProblemBuilder& b) {
    DrawBox(b, kCurrentSlabW, kCurrentSlabH, "Winding");
    b.EdgeLabel("Zero", OnLineY(0));
    b.EdgeLabel("Zero", OnLineY(kCurrentSlabH));
    b.Data(CDataDoc::kAreaList, "Winding", Permeability(1.0, static_cast<float>(kCurrentSlabJ)));
    b.Data(CDataDoc::kEdgeList, "Zero", PrescribedEdge(0.0f));
}

// The same arrangement as the slab of current, but the material follows H = kIronA B + kIronK B^3,
// given to the solver as a spline.
void DrawIronSlab(ProblemBuilder& b) {
    DrawBox(b, kIronSlabW, kIronSlabH, "Iron");
    b.EdgeLabel("Zero", OnLineY(0));
    b.EdgeLabel("Zero", OnLineY(kIronSlabH));
    // The cubic as one segment from B = 0; the second node continues it, so
    // the curve is the polynomial at every B.
    MSAreaBody iron;
    iron.nonlinear = 1;
    const float b1 = 4.0f;
    SplineMisc::splineNode start, end;
    // In a node x is B, y is H, and b, c and d are the factors of the first, second and third
    // power of the distance from that node. At B = 0 the cubic has no constant or square term, so
    // only b and d are set.
    start.b = kIronA;
    start.d = kIronK;
    end.x = b1;
    // These are the cubic's coefficients expanded about B = 4: y = 4 A + 64 K, b = A + 48 K, c =
    // 12 K and d = K. They must change together with b1, or the curve gets a kink or a jump at
    // this node.
    end.y = kIronA * b1 + kIronK * b1 * b1 * b1;
    end.b = kIronA + 3 * kIronK * b1 * b1;
    end.c = 3 * kIronK * b1;
    end.d = kIronK;
    iron.curve.AppendNode(start);
    iron.curve.AppendNode(end);
    iron.source.SetValue(static_cast<float>(kIronSlabJ));
    b.Data(CDataDoc::kAreaList, "Iron", iron);
    b.Data(CDataDoc::kEdgeList, "Zero", PrescribedEdge(0.0f));
}

// The wire's label sits at the centre, and the air's label halfway between the two radii, which is
// inside the ring whatever the radii are. The zero potential on the far circle stands for the
// return path.
void DrawLineWire(ProblemBuilder& b) {
    b.Circle(kLineWireA).Circle(kLineWireR);
    b.BlockLabel({0, 0}, "Wire").BlockLabel({(kLineWireA + kLineWireR) / 2, 0}, "Air");
    b.EdgeLabel("Far", OnCircle(kLineWireR));
    b.Data(CDataDoc::kAreaList, "Wire", Permeability(1.0, static_cast<float>(kLineWireJ)));
    b.Data(CDataDoc::kAreaList, "Air", Permeability(1.0));
    b.Data(CDataDoc::kEdgeList, "Far", PrescribedEdge(0.0f));
}

// Declared ahead because WireCircuitField uses it before its definition. The definition stands in
// a later unnamed namespace of Setup, which in one source file is the same namespace as this one.
Vector2 WireField(Point p, bool imaginary);

// The round wire as a block of a circuit: no current of its own, driven by
// the source through the resistor.
void DrawWireCircuit(ProblemBuilder& b) {
    b.Circle(kWireA).Circle(kWireR);
    b.BlockLabel({0, 0}, "Wire").BlockLabel({(kWireA + kWireR) / 2, 0}, "Air");
    b.EdgeLabel("Far", OnCircle(kWireR));
    b.Data(CDataDoc::kAreaList, "Wire", AcMaterial(1.0f, static_cast<float>(kCopperSigma)));
    b.Data(CDataDoc::kAreaList, "Air", AcMaterial(1.0f, 0.0f));
    b.Data(CDataDoc::kEdgeList, "Far", AcPrescribed(0.0f));
    b.Depth(static_cast<float>(kWireCircuitDepth));
    const std::string path = b.File("wire_circuit.kcr");
    std::vector<CircuitFileElement> elements;
    CircuitPoint at{0, 0};
    // The third device is tied to the field problem by its name, which equals the block label
    // "Wire" above; renaming one means renaming the other. The block has no value of its own,
    // hence the empty string.
    const struct {
        std::int32_t code;
        const char* name;
        std::string value;
    } devices[] = {{CircuitCode::kVoltageSource, "E1", ShortestDeviceNumber(kWireCircuitE)},
                   {CircuitCode::kResistor, "R1", ShortestDeviceNumber(kWireCircuitR)},
                   {CircuitCode::kBlock, "Wire", ""}};
    for (const auto& d : devices) {
        elements.push_back(CircuitFileElement::Device(d.code, d.name, d.value, at));
        // Each device starts where the previous one ended, so the three are in series. After the
        // loop, at is the free end of the block, and the wires below lead from there round to the
        // start at (0, 0).
        at = elements.back().Pin(1);
    }
    elements.push_back(CircuitFileElement::Wire(at, {at.x, 200}));
    elements.push_back(CircuitFileElement::Wire({at.x, 200}, {0, 200}));
    elements.push_back(CircuitFileElement::Wire({0, 200}, {0, 0}));
    {
        ReplacingFile file;
        if (!file.Create(path)) throw std::runtime_error("cannot write " + path);
        WriteCircuitFile(file, 1, elements);
        file.Commit();
    }
    // The circuit file is committed and its object destroyed before the path is handed to the
    // builder.
    b.Circuit(path);
}

// The round wire's answer at the circuit's current.
double WireCircuitValue(Point p, bool imaginary) {
    // The materials are linear, so the answer for a wire carrying 1 A is scaled by the circuit's
    // current. Both factors are complex: they have to be multiplied before a part is taken,
    // because the phase of the current mixes real and imaginary parts.
    const std::complex<double> v = WireValue(p) * WireCircuitCurrent();
    return imaginary ? v.imag() : v.real();
}
// Takes both parts of the field of the 1 A wire and multiplies them by the complex current. With
// re = 2, im = 1 and a current of 0.6 - 0.8 j, the real part is 1.2 + 0.8 = 2 and the imaginary
// part is -1.6 + 0.6 = -1.
Vector2 WireCircuitField(Point p, bool imaginary) {
    const Vector2 re = WireField(p, false), im = WireField(p, true);
    const std::complex<double> i = WireCircuitCurrent();
    // (re + j im) (i.real + j i.imag), per component.
    if (imaginary) return {re.x * i.imag() + im.x * i.real(), re.y * i.imag() + im.y * i.real()};
    return {re.x * i.real() - im.x * i.imag(), re.y * i.real() - im.y * i.imag()};
}

// The wire's spacing on the wire, three times it on the far circle.
void GradeLineWire(ProblemBuilder& b, double h) {
    // Only the two points of the far circle on the x axis are given a spacing; the wire keeps h.
    // With the entry's 4e-4 the outer mesh starts at 1.2e-3.
    for (const Point p : {Point{kLineWireR, 0}, Point{-kLineWireR, 0}}) b.VertexSpacing(p, 3 * h);
}

void DrawSector(ProblemBuilder& b) {
    const double a = kSectorA, r = kSectorB;
    b.Edge({a, 0}, {r, 0});
    b.Edge({r, 0}, {0, r}, kPi / 2);
    b.Edge({0, r}, {0, a});
    // The inner arc starts on the x axis, like the outer one. With its ends swapped, the same
    // angle would centre it on (a, a) and bend it the other way.
    b.Edge({a, 0}, {0, a}, kPi / 2);
    b.BlockLabel({0.015 * std::cos(kPi / 8), 0.015 * std::sin(kPi / 8)}, "Air");
    // The arcs' ends lie on the radii too: their labels come after.
    b.EdgeLabel("Radii", [](Point p) { return std::abs(p.x) < 1e-9 || std::abs(p.y) < 1e-9; });
    b.EdgeLabel("Inner", OnCircle(a));
    b.EdgeLabel("Outer", OnCircle(r));
    b.Data(CDataDoc::kAreaList, "Air", Permittivity(static_cast<float>(kEps0)));
    b.Data(CDataDoc::kEdgeList, "Inner", PrescribedEdge(0.0f));
    // U (cos 4 theta + sin 4 theta) / sqrt 2 on r = b, as a polynomial in x
    // and y: r^4 cos 4 theta = x^4 - 6 x^2 y^2 + y^4, r^4 sin 4 theta =
    // 4 x y (x^2 - y^2).
    EdgeBody outer;
    outer.kind = EdgeBody::dirichlet;
    // On r = b the text gives 100 / sqrt(2) = 70.7 at 0 and again at 90 degrees, as the periodic
    // sides require, and 100 at 11.25 degrees. The numbers 100 and 0.02 repeat U and b, so they
    // must follow kSectorU and kSectorB.
    outer.potential.SetFormulaText("100*(x^4-6*x^2*y^2+y^4+4*x*y*(x^2-y^2))/(sqrt(2)*0.02^4)");
    b.Data(CDataDoc::kEdgeList, "Outer", outer);
    EdgeBody radii;
    // One label covers both straight sides, which pairs them: the potential at a radius on one
    // side equals that at the same radius on the other.
    radii.kind = EdgeBody::evenPeriodic;
    b.Data(CDataDoc::kEdgeList, "Radii", radii);
}

void DrawTransientSlab(ProblemBuilder& b) {
    DrawBox(b, kTransientL, kTransientH, "Steel");
    // Only the heated face has a label. The far face and the long sides are insulated, so the
    // temperature depends on x and time alone.
    b.EdgeLabel("Hot", OnLineX(0));
    b.Data(CDataDoc::kAreaList, "Steel",
           HeatCapacity(static_cast<float>(kTransientK), static_cast<float>(kTransientRho),
                        static_cast<float>(kTransientC)));
    b.Data(CDataDoc::kEdgeList, "Hot", PrescribedTemperature(static_cast<float>(kTransientT1)));
    // Both ranges finish at kTransientEnd, the time at which the entry's value and field are
    // evaluated. The second starts at zero and advances by the step, while the first has its own
    // start and interval.
    b.Times({kTransientFirst, kTransientEnd, kTransientInterval, 0},
            {0.0f, kTransientEnd, kTransientStep, 0});
}

void DrawCoil(ProblemBuilder& b) {
    DrawBox(b, kCoilW, kCoilH, "Copper");
    b.EdgeLabel("Zero", OnLineY(0));
    b.EdgeLabel("Zero", OnLineY(kCoilH));
    b.Data(CDataDoc::kAreaList, "Copper",
           Permeability(1.0, 0, false, static_cast<float>(kCoilSigma)));
    b.Data(CDataDoc::kEdgeList, "Zero", PrescribedEdge(0.0f));
    b.Depth(static_cast<float>(kCoilDepth));
    b.Times({kCoilFirst, kCoilEnd, kCoilInterval, 0}, {0.0f, kCoilEnd, kCoilStep, 0});
    // The loop: each device's pin 1 meets the next one's pin 0 (source,
    // resistor, the conductor "Copper"), and three wires close it.
    const std::string path = b.File("coil_circuit.kcr");
    std::vector<CircuitFileElement> elements;
    CircuitPoint at{0, 0};
    // The order of this list is the order of the elements in the circuit file, which puts the
    // block third. The name "Copper" has to equal the block label above.
    const struct {
        std::int32_t code;
        const char* name;
        std::string value;
    } devices[] = {{CircuitCode::kVoltageSource, "V1", ShortestDeviceNumber(kCoilV)},
                   {CircuitCode::kResistor, "R1", ShortestDeviceNumber(kCoilR)},
                   {CircuitCode::kBlock, "Copper", ""}};
    for (const auto& d : devices) {
        elements.push_back(CircuitFileElement::Device(d.code, d.name, d.value, at));
        at = elements.back().Pin(1);
    }
    elements.push_back(CircuitFileElement::Wire(at, {at.x, 200}));
    elements.push_back(CircuitFileElement::Wire({at.x, 200}, {0, 200}));
    elements.push_back(CircuitFileElement::Wire({0, 200}, {0, 0}));
    {
        ReplacingFile file;
        if (!file.Create(path)) throw std::runtime_error("cannot write " + path);
        WriteCircuitFile(file, 1, elements);
        file.Commit();
    }
    b.Circuit(path);
}

// The quarter ring a <= r <= b, 0 <= theta <= 90 degrees, with rollers on
// its straight sides (x = 0 held along x, y = 0 along y).
void DrawCylinder(ProblemBuilder& b) {
    const double a = kCylinderA, r = kCylinderB;
    b.Edge({a, 0}, {r, 0});
    b.Edge({r, 0}, {0, r}, kPi / 2);
    b.Edge({0, r}, {0, a});
    b.Edge({a, 0}, {0, a}, kPi / 2);
    // The label is placed at the mean radius, at 22.5 degrees, which is inside the ring for every
    // pair of radii.
    const double mid = (a + r) / 2;
    b.BlockLabel({mid * std::cos(kPi / 8), mid * std::sin(kPi / 8)}, "Steel");
    b.EdgeLabel("SymmetryX", OnLineX(0));
    b.EdgeLabel("SymmetryY", OnLineY(0));
    b.EdgeLabel("Bore", OnCircle(a));
    b.Data(CDataDoc::kAreaList, "Steel",
           ElasticBlock(static_cast<float>(kSteelE), static_cast<float>(kSteelNu)));
    b.Data(CDataDoc::kEdgeList, "SymmetryX", SupportEdge(true, false));
    b.Data(CDataDoc::kEdgeList, "SymmetryY", SupportEdge(false, true));
    // The outer arc has no label and stays free of load, so the internal pressure is the only
    // loading.
    b.Data(CDataDoc::kEdgeList, "Bore", PressureEdge(static_cast<float>(kCylinderP)));
    // Plane strain and plane stress examples share problem kind 4; this flag is what selects plane
    // strain here. The plate with a hole does not set it.
    b.Flags(kProblemPlaneStrain);
}

// The quarter x, y >= 0 of the plate outside the hole, rollers on the lines
// of symmetry, the pull S on x = W.
void DrawPlateHole(ProblemBuilder& b) {
    const double a = kHoleA, w = kHoleW;
    b.Edge({a, 0}, {w, 0});
    b.Edge({w, 0}, {w, w});
    b.Edge({w, w}, {0, w});
    b.Edge({0, w}, {0, a});
    b.Edge({a, 0}, {0, a}, kPi / 2);
    b.BlockLabel({w / 2, w / 2}, "Steel");
    b.EdgeLabel("SymmetryX", OnLineX(0));
    b.EdgeLabel("SymmetryY", OnLineY(0));
    b.EdgeLabel("Pull", OnLineX(w));
    b.Data(CDataDoc::kAreaList, "Steel",
           ElasticBlock(static_cast<float>(kSteelE), static_cast<float>(kSteelNu)));
    b.Data(CDataDoc::kEdgeList, "SymmetryX", SupportEdge(true, false));
    b.Data(CDataDoc::kEdgeList, "SymmetryY", SupportEdge(false, true));
    b.Data(CDataDoc::kEdgeList, "Pull", TractionEdge(static_cast<float>(kHoleS), 0.0f));
}

// The hole's vertices keep the example's spacing h, where the stress
// concentrates; the far corners are meshed coarser.
void GradePlateHole(ProblemBuilder& b, double h) {
    const double w = kHoleW;
    // The ends of the arc at (a, 0) and (0, a) are left out on purpose: coarsening them would
    // spoil the strain exactly where the entry checks it.
    for (const Point corner : {Point{w, 0}, Point{w, w}, Point{0, w}})
        b.VertexSpacing(corner, kPlateHoleCoarsening * h);
}

}  // namespace

// Labels the space between two concentric conductors, with u on the inner and zero on the outer.
// The air label lies on the y axis, so it also suits the half section of the spheres, where a
// point on the x axis would fall on the boundary. The two circles or arcs must be drawn before the
// call.
void LabelBetweenConductors(ProblemBuilder& b, double a, double outer, double u) {
    b.BlockLabel({0, (a + outer) / 2}, "Air");
    b.EdgeLabel("Inner", OnCircle(a));
    b.EdgeLabel("Outer", OnCircle(outer));
    b.Data(CDataDoc::kAreaList, "Air", Permittivity(static_cast<float>(kEps0)));
    b.Data(CDataDoc::kEdgeList, "Inner", PrescribedEdge(static_cast<float>(u)));
    b.Data(CDataDoc::kEdgeList, "Outer", PrescribedEdge(0.0f));
}

void DrawCoaxCircles(ProblemBuilder& b) {
    b.Circle(kCoaxB);
    b.Circle(kCoaxA);
}

void DrawCoax(ProblemBuilder& b) {
    DrawCoaxCircles(b);
    LabelBetweenConductors(b, kCoaxA, kCoaxB, kCoaxU);
}

namespace {

// The vector potential is 1 on both faces, so the answer is symmetric about x = 0. Top and bottom
// are unlabelled, which keeps the field independent of y.
void DrawAcSlab(ProblemBuilder& b) {
    b.Polygon({{-kAcSlabD, 0}, {kAcSlabD, 0}, {kAcSlabD, kAcSlabH}, {-kAcSlabD, kAcSlabH}});
    b.BlockLabel({0, kAcSlabH / 2}, "Copper");
    b.EdgeLabel("Faces", OnLineX(-kAcSlabD)).EdgeLabel("Faces", OnLineX(kAcSlabD));
    b.Data(CDataDoc::kAreaList, "Copper", AcMaterial(1.0f, static_cast<float>(kCopperSigma)));
    b.Data(CDataDoc::kEdgeList, "Faces", AcPrescribed(1.0f));
}

// The same geometry as the wire in a circuit, but here the total current kWireI is prescribed on
// the block itself.
void DrawRoundWire(ProblemBuilder& b) {
    b.Circle(kWireA).Circle(kWireR);
    b.BlockLabel({0, 0}, "Wire").BlockLabel({(kWireA + kWireR) / 2, 0}, "Air");
    b.EdgeLabel("Far", OnCircle(kWireR));
    b.Data(CDataDoc::kAreaList, "Wire",
           AcMaterial(1.0f, static_cast<float>(kCopperSigma), static_cast<float>(kWireI), true));
    b.Data(CDataDoc::kAreaList, "Air", AcMaterial(1.0f, 0.0f));
    b.Data(CDataDoc::kEdgeList, "Far", AcPrescribed(0.0f));
}

// The rod's axial section 0 <= x <= L, 0 <= r <= a; r A prescribed on the
// surface, the axis holds 0 of itself, the ends carry the natural condition.
void DrawAcRod(ProblemBuilder& b) {
    b.Polygon({{0, 0}, {kAcRodL, 0}, {kAcRodL, kAcRodA}, {0, kAcRodA}});
    b.BlockLabel({kAcRodL / 2, kAcRodA / 2}, "Copper");
    b.EdgeLabel("Surface", OnLineY(kAcRodA));
    b.Data(CDataDoc::kAreaList, "Copper", AcMaterial(1.0f, static_cast<float>(kCopperSigma)));
    b.Data(CDataDoc::kEdgeList, "Surface", AcPrescribed(static_cast<float>(kAcRodPsi)));
}

// The wire's spacing on the wire, three times it on the far circle.
void GradeRoundWire(ProblemBuilder& b, double h) {
    for (const Point p : {Point{kWireR, 0}, Point{-kWireR, 0}}) b.VertexSpacing(p, 3 * h);
}

// B of the wire: B_phi (-y, x) / r, one part of it.
Vector2 WireField(Point p, bool imaginary) {
    const double r = Radius(p);
    // The direction is undefined at the centre and the division would be 0 / 0; by symmetry the
    // field is zero there.
    if (r == 0) return {};
    const std::complex<double> b = WireBPhi(r);
    const double part = imaginary ? b.imag() : b.real();
    return {-part * p.y / r, part * p.x / r};
}

}  // namespace

}  // namespace Setup

// Returns the one table, built on the first call and kept until the program ends, so references
// and pointers into it remain valid.
const std::vector<Example>& AllExamples() {
    using namespace Setup;
    // Entries are filled by position: name, title, kind, coordinate class, mesh spacing, draw
    // function and then the expected results. Empty braces, -1, 0 and nullptr hold the places of
    // unused members so that later ones land correctly. Kinds: 0 electrostatics, 1 magnetostatics,
    // 2 heat transfer, 3 transient heat transfer, 4 stress, 5 current flow, 6 AC magnetics, 7
    // transient magnetics. Coordinate class 0 is plane and 1 is axisymmetric.
    static const std::vector<Example> examples = {
        {"parallel_plate",
         "Parallel-plate capacitor (plane electrostatics)",
         0,
         0,
         6.5e-4,
         DrawPlate,
         [](Point p) { return kPlateU * p.y / kPlateGap; },
         [](Point) {
             // The field is minus the gradient of the potential: the potential rises with y, so
             // the field points down from the plate to the ground.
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
         7e-4,
         DrawCoax,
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
         5e-4,
         DrawSpheres,
         SphereValue,
         SphereField,
         [](Point p) {
             // p.y is part of the distance because the axis bounds the half section. The probe
             // (0.0106066, 0.0106066) below is the radius 0.015 at 45 degrees.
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
         1.5e-3,
         DrawHeatSlab,
         [](Point p) { return kSlabT0 - kSlabQ * p.x / kSlabK; },
         [](Point) {
             // Positive because the temperature falls along x and the field is minus its gradient.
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
         1e-3,
         DrawConductor,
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
        {"two_layers",
         "Two resistive layers in series (plane current flow)",
         5,
         0,
         1e-3,
         DrawLayers,
         LayersValue,
         [](Point p) {
             // The current density is equal in both layers, so the field is proportional to each
             // layer's resistivity. A point exactly on the interface is given the first layer's
             // field.
             return Vector2{p.x <= kLayersL1 ? kLayersE1 : kLayersE2, 0};
         },
         // The field jumps at the layers' interface: compared away from it.
         [](Point p) { return std::min(Box(p, kLayersL, kLayersW), std::abs(p.x - kLayersL1)); },
         kLayersU,
         kLayersE1,
         {{0.025, 0.01}, {0.05, 0.01}, {0.075, 0.01}},
         "V",
         "V/m"},
        {"current_slab",
         "Slab of current (plane linear magnetostatics)",
         1,
         0,
         3e-3,
         DrawCurrentSlab,
         [](Point p) { return kMu0 * kCurrentSlabJ * p.y * (kCurrentSlabH - p.y) / 2; },
         [](Point p) {
             // B along x is the derivative of A by y: greatest at y = 0, zero at the middle and
             // reversed above it. At y = H / 4 it is half the peak, while A is three quarters of
             // its own.
             return Vector2{kMu0 * kCurrentSlabJ * (kCurrentSlabH / 2 - p.y), 0};
         },
         [](Point p) { return Box(p, kCurrentSlabW, kCurrentSlabH); },
         kMu0 * kCurrentSlabJ * kCurrentSlabH * kCurrentSlabH / 8,
         kMu0 * kCurrentSlabJ * kCurrentSlabH / 2,
         {{0.1, 0.025}, {0.1, 0.05}, {0.1, 0.075}},
         "Wb/m",
         "T"},
        {"iron_slab",
         "Slab of current in iron (plane nonlinear magnetostatics)",
         1,
         0,
         3e-3,
         DrawIronSlab,
         IronSlabValue,
         IronSlabField,
         [](Point p) { return Box(p, kIronSlabW, kIronSlabH); },
         IronSlabValue({0, kIronSlabH / 2}),
         IronB(kIronSlabJ * kIronSlabH / 2),
         {{0.1, 0.025}, {0.1, 0.05}, {0.1, 0.075}},
         "Wb/m",
         "T"},
        {"line_wire",
         "Straight wire with its return far away (plane linear magnetostatics)",
         1,
         0,
         4e-4,
         DrawLineWire,
         LineWireValue,
         LineWireField,
         [](Point p) { return kLineWireR - Radius(p); },
         LineWireValue({0, 0}),
         kMu0 * kLineWireI / (2 * kPi * kLineWireA),
         {{0, 0}, {kLineWireA / 2, 0}, {kLineWireA, 0}, {0, 2 * kLineWireA}},
         "Wb/m",
         "T",
         {},
         -1,
         0,
         nullptr,
         nullptr,
         nullptr,
         GradeLineWire},
        {"periodic_sector",
         "Sector with even-periodic sides (plane electrostatics)",
         0,
         0,
         3.5e-4,
         DrawSector,
         SectorValue,
         SectorField,
         [](Point p) {
             // The straight sides count as boundary too. Their distances are simply p.x and p.y,
             // since the sector is the first quadrant.
             return std::min({Radius(p) - kSectorA, kSectorB - Radius(p), p.x, p.y});
         },
         kSectorU,
         4 * kSectorU / kSectorB,
         {{0.0125 * 0.8660254, 0.0125 * 0.5},
          {0.015 * 0.8660254, 0.015 * 0.5},
          {0.0175 * 0.8660254, 0.0175 * 0.5}},
         "V",
         "V/m"},
        {"transient_slab",
         "Slab heated on one face (plane transient heat transfer)",
         3,
         0,
         1.5e-3,
         DrawTransientSlab,
         [](Point p) { return TransientSlabTemperature(p.x, kTransientEnd); },
         [](Point p) {
             // The time is fixed at kTransientEnd, so value and field describe the final state and
             // not the intermediate times listed in this entry.
             return Vector2{TransientSlabGradient(p.x, kTransientEnd), 0};
         },
         [](Point p) { return Box(p, kTransientL, kTransientH); },
         kTransientT1,
         kTransientT1 / kTransientL,
         {{0.025, 0.025}, {0.05, 0.025}, {0.1, 0.025}},
         "K",
         "K/m",
         {60.0f, 120.0f, 180.0f, 240.0f, 300.0f}},
        {"coil_circuit",
         "Solid conductor in a circuit (plane transient magnetics)",
         7,
         0,
         3e-3,
         DrawCoil,
         [](Point p) { return kMu0 * kCoilJ * p.y * (kCoilH - p.y) / 2; },
         [](Point p) {
             // The same parabola as for the slab of current, with the density kCoilJ that the
             // circuit drives through the conductor.
             return Vector2{kMu0 * kCoilJ * (kCoilH / 2 - p.y), 0};
         },
         [](Point p) { return Box(p, kCoilW, kCoilH); },
         kMu0 * kCoilJ * kCoilH * kCoilH / 8,
         kMu0 * kCoilJ * kCoilH / 2,
         {{0.1, 0.025}, {0.1, 0.05}, {0.1, 0.075}},
         "Wb/m",
         "T",
         {5e-5f, 1e-4f, 1.5e-4f, 2e-4f},
         kCoilBlockElement,
         kCoilI},
        {"thick_cylinder",
         "Lame's thick cylinder under internal pressure (plane strain stress analysis)",
         4,
         0,
         3e-3,
         DrawCylinder,
         nullptr,
         nullptr,
         [](Point p) {
             // The scales that follow are taken at the bore. At (a, 0) the circumferential
             // direction is y, so the yy component there is the hoop strain, which equals the
             // radial displacement divided by the radius.
             return std::min({Radius(p) - kCylinderA, kCylinderB - Radius(p), p.x, p.y});
         },
         CylinderRadial(kCylinderA),
         CylinderStrain({kCylinderA, 0}).yy,
         {{kCylinderA, 0}, {0.15 * 0.7071068, 0.15 * 0.7071068}, {0, kCylinderB}},
         "m",
         "",
         {},
         -1,
         0,
         CylinderDisplacement,
         CylinderStrain,
         nullptr,
         nullptr,
         0.005,
         0.02,
         {{"radial displacement at the bore",
           {kCylinderA, 0},
           {1, 0},
           false,
           CylinderRadial(kCylinderA),
           0.002},
          {"hoop strain at the bore",
           {kCylinderA, 0},
           {0, 1},
           true,
           CylinderRadial(kCylinderA) / kCylinderA,
           0.02}}},
        {"plate_hole",
         "Kirsch's plate with a hole in tension (plane stress stress analysis)",
         4,
         0,
         kPlateHoleSpacing,
         DrawPlateHole,
         nullptr,
         nullptr,
         // The hole and the lines of symmetry: the outer edges lie beyond
         // the compared nodes.
         [](Point p) {
             // The infinite plate formulas give 3 S a / E for the radial displacement at theta =
             // 0. At 90 degrees the hoop stress is 3 S and acts alone, so the strain is 3 S / E.
             // There the hoop direction is x, hence {1, 0} in the second check.
             return std::min({Radius(p) - kHoleA, p.x, p.y});
         },
         3 * kHoleS * kHoleA / kSteelE,
         3 * kHoleS / kSteelE,
         {{0, kHoleA}, {kHoleA, 0}, {kHoleA * 0.7071068, kHoleA * 0.7071068}, {0, 2 * kHoleA}},
         "m",
         "",
         {},
         -1,
         0,
         HoleDisplacement,
         HoleStrain,
         [](Point p) { return Radius(p) <= kPlateHoleCompared; },
         GradePlateHole,
         // The finite plate's own departure from the infinite one (see
         // examples/README.md), not the mesh's: it stays on a finer mesh.
         0.05,
         0.02,
         {{"radial displacement at the hole, theta = 0",
           {kHoleA, 0},
           {1, 0},
           false,
           3 * kHoleS * kHoleA / kSteelE,
           0.04},
          {"hoop strain at the hole, theta = 90 degrees",
           {0, kHoleA},
           {1, 0},
           true,
           3 * kHoleS / kSteelE,
           0.04}}},
        {"ac_slab",
         "Skin effect in a copper slab at 50 Hz (plane AC magnetics)",
         6,
         0,
         4e-4,
         DrawAcSlab,
         [](Point p) { return AcSlabValue(p).real(); },
         [](Point p) {
             // The AC answers are complex. The real part is given here and the imaginary part by a
             // second pair of functions near the end of the entry.
             return Vector2{0, AcSlabBy(p).real()};
         },
         [](Point p) {
             // The slab is centred on x = 0, so the absolute value covers both faces with one
             // expression.
             return std::min({kAcSlabD - std::fabs(p.x), p.y, kAcSlabH - p.y});
         },
         1.0,
         std::abs(AcSlabBy({kAcSlabD, 0})),
         {{0, kAcSlabH / 2}, {kAcSlabD / 2, kAcSlabH / 2}, {kAcSlabD, kAcSlabH / 2}},
         "Wb/m",
         "T",
         {},
         -1,
         0,
         nullptr,
         nullptr,
         nullptr,
         nullptr,
         0.005,
         0.02,
         {},
         [](Point p) { return AcSlabValue(p).imag(); },
         [](Point p) {
             return Vector2{0, AcSlabBy(p).imag()};
         },
         0},
        {"round_wire",
         "Round copper wire at 50 Hz, 1 A prescribed (plane AC magnetics)",
         6,
         0,
         4e-4,
         DrawRoundWire,
         [](Point p) { return WireValue(p).real(); },
         [](Point p) { return WireField(p, false); },
         [](Point p) { return kWireR - Radius(p); },
         std::abs(WireValue({0, 0})),
         kMu0 * kWireI / (2 * kPi * kWireA),
         {{0, 0}, {kWireA / 2, 0}, {kWireA, 0}, {0, 2 * kWireA}},
         "Wb/m",
         "T",
         {},
         -1,
         0,
         nullptr,
         nullptr,
         nullptr,
         GradeRoundWire,
         0.005,
         0.02,
         {},
         [](Point p) { return WireValue(p).imag(); },
         [](Point p) { return WireField(p, true); },
         1},
        JouleSlab(),
        ThermalPlate(),
        RefinedLShape(),
        {"wire_circuit",
         "Round copper wire driven through a resistor by a 1 V source at 50 Hz (plane AC "
         "magnetics with a circuit)",
         6,
         0,
         4e-4,
         DrawWireCircuit,
         [](Point p) { return WireCircuitValue(p, false); },
         [](Point p) { return WireCircuitField(p, false); },
         [](Point p) { return kWireR - Radius(p); },
         std::abs(WireValue({0, 0}) * WireCircuitCurrent()),
         kMu0 * std::abs(WireCircuitCurrent()) / (2 * kPi * kWireA),
         {{0, 0}, {kWireA / 2, 0}, {kWireA, 0}, {0, 2 * kWireA}},
         "Wb/m",
         "T",
         {},
         kWireCircuitBlockElement,
         WireCircuitCurrent().real(),
         nullptr,
         nullptr,
         nullptr,
         GradeRoundWire,
         0.005,
         0.02,
         {},
         [](Point p) { return WireCircuitValue(p, true); },
         [](Point p) { return WireCircuitField(p, true); },
         1,
         nullptr,
         0,
         {},
         WireCircuitCurrent().imag()},
        {"ac_rod",
         "Skin effect in a copper rod in an axial field at 50 Hz (axisymmetric AC magnetics)",
         6,
         1,
         4e-4,
         DrawAcRod,
         [](Point p) { return AcRodValue(p).real(); },
         [](Point p) {
             // x runs along the rod's axis and y is the radius, so the axial flux density is the
             // first component.
             return Vector2{AcRodBz(p).real(), 0};
         },
         [](Point p) {
             // The axis is not counted as a boundary here: points with p.y = 0 are judged only by
             // the ends and the surface.
             return std::min({p.x, kAcRodL - p.x, kAcRodA - p.y});
         },
         kAcRodPsi,
         std::abs(AcRodBz({0, kAcRodA})),
         {{kAcRodL / 2, 0}, {kAcRodL / 2, kAcRodA / 2}, {kAcRodL / 2, kAcRodA}},
         "Wb",
         "T",
         {},
         -1,
         0,
         nullptr,
         nullptr,
         nullptr,
         nullptr,
         0.005,
         0.02,
         {},
         [](Point p) { return AcRodValue(p).imag(); },
         [](Point p) {
             return Vector2{AcRodBz(p).imag(), 0};
         },
         0},
    };
    // The entries made by JouleSlab, ThermalPlate and RefinedLShape were copied into the vector,
    // while their source pointers still refer to the static objects above.
    return examples;
}

// Compares the whole name exactly, including case, and returns null when nothing matches. The
// pointer refers to an element of the static table, so the caller must not delete it.
const Example* FindExample(const std::string& name) {
    for (const Example& e : AllExamples())
        if (name == e.name) return &e;
    return nullptr;
}

}  // namespace Examples
