// The same label bytes of every kind go through every reader that computes
// with labels: the solver input, the post-solve stage, the refinement stage
// and the post-processor. Each row states what its labels mean without any
// reader (a value at a probe point and time, a curve's value from its stored
// cubic); every reader must take exactly that meaning for every field it
// uses, so the readers agree field by field. A curve where the solver needs
// a value is refused by the solver, with its message, and read by the
// others.

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/curve_point.h"
#include "data/data_doc.h"
#include "data/label_body.h"
#include "data/labels_ac.h"
#include "data/labels_stress.h"
#include "examples/problem_builder.h"
#include "platform/exceptions.h"
#include "platform/file.h"
#include "post/eddy/harmonic_results.h"
#include "post/post_mesh.h"
#include "post/show_doc.h"
#include "post/stress/stress_results.h"
#include "problem/app_services.h"
#include "problem/problem_doc.h"
#include "problem/refinement_instances.h"
#include "solver/ac/ac_solver.h"
#include "solver/post_solve_stage.h"
#include "solver/solver.h"
#include "solver/solver_input.h"
#include "tests/post/post_fixture.h"
#include "tests/temp_dir.h"

namespace label_readers_test {

// ---------------------------------------------------------------------------
// Label bytes, item by item.

using Item = std::function<void(LabelBody&)>;

// Runs the items in list order against one growing body, so a row's bytes stand in the order its
// items are written. An empty list gives an empty body: a label that exists in the problem but
// states nothing, for which the row's meaning keeps its defaults.
LabelBody Body(std::initializer_list<Item> items) {
    LabelBody body;
    for (const Item& item : items) item(body);
    return body;
}

// Appends the four bytes of the float lowest first, by shifts and not by copying memory, so the
// result does not depend on the byte order of the machine. 1.0f has the bits 0x3F800000 and gives
// 00 00 80 3F. The memcpy reads the bits without breaking the aliasing rules.
void PutFloat(std::vector<std::uint8_t>& out, float value) {
    std::uint32_t bits;
    std::memcpy(&bits, &value, 4);
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(bits >> (8 * i)));
}

// Low byte first, like PutFloat: a count of 3 becomes 03 00.
void PutU16(std::vector<std::uint8_t>& out, std::uint16_t value) {
    out.push_back(static_cast<std::uint8_t>(value));
    out.push_back(static_cast<std::uint8_t>(value >> 8));
}

// Plain numbers under a code word.
Item Numbers(std::uint16_t codeWord, std::vector<float> values) {
    // The lambda captures by copy because Body calls it after Numbers has returned and its
    // parameters are gone. The same holds for the other item makers below.
    return [=](LabelBody& body) {
        std::vector<std::uint8_t> payload;
        for (float v : values) PutFloat(payload, v);
        AppendItem(body, payload.data(), payload.size(), codeWord);
    };
}

// A formula text under a full code.
Item Formula(std::uint16_t code, std::string text) {
    // The length counts the closing zero of the text, so the payload of "100+t" is 6 bytes. The
    // formula flag is added here; rows pass the bare code.
    return [=](LabelBody& body) {
        AppendItem(body, text.c_str(), text.size() + 1,
                   static_cast<std::uint16_t>(code | ItemFlags::kFormula));
    };
}

// A curve (both curve bits) of stored points, coefficients included, and
// the numbers the item's kind stores after its value (a linear item's two
// coefficients).
Item Curve(std::uint16_t code, std::vector<CurvePoint> points, std::vector<float> after = {}) {
    // The payload is the point count, four floats, five floats for each point, then the numbers of
    // `after`. Three points take 2 + 16 + 60 = 78 bytes, and two numbers after them make 86. The
    // count has to match the points written, since what follows is found by stepping over them.
    return [=](LabelBody& body) {
        std::vector<std::uint8_t> payload;
        PutU16(payload, static_cast<std::uint16_t>(points.size()));
        // These four floats sit between the count and the first point. The rows state no meaning
        // for them, but leaving them out would shift each point by 16 bytes.
        for (int i = 0; i < 4; ++i) PutFloat(payload, 0.0f);
        for (const CurvePoint& p : points)
            for (float v : {p.x, p.y, p.b, p.c, p.d}) PutFloat(payload, v);
        for (float v : after) PutFloat(payload, v);
        AppendItem(body, payload.data(), payload.size(),
                   static_cast<std::uint16_t>(code | ItemFlags::kCurve));
    };
}

// A source with its kind word (bit 0 total current, bit 1 serial).
Item Source(std::uint16_t kind, float value) {
    // The kind word comes before the value, so the payload is 6 bytes. Kind 0 is a plain density,
    // while kind 3 sets both bits: a total current through conductors in series.
    return [=](LabelBody& body) {
        std::vector<std::uint8_t> payload;
        PutU16(payload, kind);
        PutFloat(payload, value);
        AppendItem(body, payload.data(), payload.size(), 65);
    };
}

// An item without payload: the code alone carries the meaning, as with 140 for a floating edge and
// 181 for an odd periodic one.
Item Bare(std::uint16_t code) {
    return [=](LabelBody& body) { AppendItem(body, nullptr, 0, code); };
}

// A label body made by a record's encoder, as the pages write it.
template <typename Record>
Item Encoded(Record record) {
    // The record is copied into the lambda, and `mutable` lets Encode be called on that copy even
    // if it is not a const method. Encoding into a separate body and appending the result keeps
    // the items already in the target, whatever the encoder does to the body it is given.
    return [record](LabelBody& body) mutable {
        LabelBody out;
        record.Encode(out);
        body.insert(body.end(), out.begin(), out.end());
    };
}

// ---------------------------------------------------------------------------
// What a label means, and what a reader took.

// The probe: every value is asked at this point (metres) and time (s).
constexpr double kX = 0.5, kY = 0.25, kT = 2.0;
// The argument at which a curve is asked: inside its first segment.
constexpr double kCurveArg = 0.5;

// The curve of the rows that have one, and its value at kCurveArg from its
// first point's cubic: y + b t + c t^2 + d t^3.
const std::vector<CurvePoint> kCurvePoints = {{0.0f, 0.0f, 100.0f, 50.0f, 8.0f},
                                              {1.0f, 151.0f, 210.0f, 0.0f, 0.0f},
                                              {2.0f, 361.0f, 210.0f, 0.0f, 0.0f}};
// 50 + 12.5 + 1 = 63.5. A straight line between the first two points would give 75.5 at the same
// argument, so a reader that dropped the stored coefficients would be noticed.
constexpr double kCurveValue = 100.0 * 0.5 + 50.0 * 0.25 + 8.0 * 0.125;

// Multiplies the emissivity in the rows' radiation values: an emissivity of 0.5 means a
// coefficient of 2.83515e-8. Item 120 stores the bare emissivity, item 130 the product.
constexpr float kSigmaSB = 5.6703e-8f;

// A block label's meaning. `source` and `phase` are the source's value (AC:
// its amplitude) and phase (degrees) at the probe.
struct BlockMeaning {
    // The defaults are statements too: a field the row leaves out means that the label does not
    // have it, and a reader that reports it anyway fails. This is why a row names just what its
    // bytes contain.
    bool material = false;
    bool polar = false;
    float x = 0, y = 0;  // the principal values, without a curve
    // When set, x and y are not compared and the reader's curve is asked at kCurveArg, where it
    // must give kCurveValue. A row that sets it must therefore build the item from kCurvePoints.
    bool curve = false;  // the material is kCurvePoints
    bool magnet = false;
    float hx = 0, hy = 0;
    float conductivity = 0;
    bool source = false;
    double sourceAt = 0;
    double phase = 0;
    bool totalCurrent = false;
    bool serial = false;
    float specificHeat = 0, density = 0;
    bool specificHeatCurve = false;           // the specific heat is kCurvePoints
    bool thermal = false, bodyForce = false;  // stress
};

struct EdgeMeaning {
    // Set also when the value is a curve. The two values below are compared just for a prescribed
    // value without a curve.
    bool prescribed = false;
    // For stored numbers a0, ax, ay this is a0 + ax x + ay y. With 5, 2, 0 at the probe it is 6,
    // while the axisymmetric form below gives 5 + 0.25 * (2 * 0.5) = 5.25, so mixing up the two
    // forms shows.
    double prescribedAt = 0;  // the plane value at the probe (AC: amplitude)
    // The axisymmetric value a0 + y (ax x + ay y / 2) of stored coefficients,
    // which a formula text of them would not give.
    double prescribedAxialAt = 0;
    bool curve = false;  // the prescribed value is kCurvePoints
    bool surfaceSource = false;
    double surfaceAt = 0;
    bool exchange = false;  // convection or radiation
    double coefficient = 0, ambient = 0;
    double radiation = 0;  // emissivity x sigma
    // An odd periodic edge sets both `periodic` and `odd`. The two are compared separately because
    // the post-solve stage reports just the first.
    bool floating = false, periodic = false, odd = false;
    // One field serves both conditions, so a row may give an edge a prescribed value or a surface
    // source with a phase, but not both with different phases.
    double phase = 0;  // of the prescribed value or surface source (AC)
};

struct VertexMeaning {
    // As on edges, `phase` belongs to whichever of the prescribed value and the load the row sets.
    bool prescribed = false;
    double valueAt = 0;
    bool load = false;
    double loadAt = 0;
    double phase = 0;
};

// What one reader took; a field the reader does not use stays empty.
struct BlockTaken {
    // The type of a field picks the overload of Same, and with it the strictness: bool and float
    // must match exactly, double within a tolerance. Use float for a number the reader hands on as
    // stored and double for one it computes. A field left empty is skipped without being counted.
    std::optional<bool> material, polar, curve, magnet, source, totalCurrent, serial;
    std::optional<float> x, y, hx, hy, conductivity, specificHeat, density;
    std::optional<double> curveAt, sourceAt, phase, specificHeatAt;
    std::optional<bool> thermal, bodyForce;
};

struct EdgeTaken {
    std::optional<bool> prescribed, curve, surfaceSource, exchange, floating, periodic, odd;
    std::optional<double> prescribedAt, prescribedAxialAt, phase, surfaceAt, coefficient, ambient,
        radiation;
};

struct VertexTaken {
    std::optional<bool> prescribed, load;
    std::optional<double> valueAt, loadAt, phase;
};

struct Taken {
    BlockTaken block;
    // Left unset by a reader that does not deal with edge or vertex labels, such as the refinement
    // stage. The test then skips the whole comparison for that part.
    std::optional<EdgeTaken> edge;
    std::optional<VertexTaken> vertex;
};

struct Row {
    // The rows fill this struct with designated initializers, which C++ accepts only in
    // declaration order. Moving a field here, or in the meaning structs, breaks the rows that name
    // it out of order.
    const char* name;
    int kind;
    LabelBody block, edge, vertex;
    BlockMeaning blockMeans;
    EdgeMeaning edgeMeans;
    VertexMeaning vertexMeans;
    // Copied into the solver setup by SolverInput. It has to be set for a row with a material
    // curve that the solver is meant to accept.
    bool nonlinear = false;  // the solve family the solver input reads for
    // When the solver refuses the labels: its message and the label named.
    const char* refusal = "";
    // An empty `refusal` means that the solver must accept the labels. Otherwise `refusal` need
    // only occur within the message, while this label text must match in full.
    const char* refusedLabel = "";
};

// ---------------------------------------------------------------------------
// The one checker.

int g_compared = 0;

void Same(const char* field, const std::optional<bool>& taken, bool means) {
    // A field the reader left empty is neither a failure nor a comparison. The count lets the test
    // notice a reader that left everything empty.
    if (!taken) return;
    ++g_compared;
    EXPECT_EQ(*taken, means) << field;
}

void Same(const char* field, const std::optional<float>& taken, float means) {
    if (!taken) return;
    // Exact equality is meant here: the row and the bytes hold the same float, so a reader that
    // hands it on unchanged loses nothing.
    ++g_compared;
    EXPECT_EQ(*taken, means) << field;
}

// Values computed by a reader (formulas, curves, scaled coefficients) agree
// with the meaning to float precision.
void Same(const char* field, const std::optional<double>& taken, double means) {
    if (!taken) return;
    ++g_compared;
    // The margin scales with the expected value: for 300 it is 6e-4. The max with 1 keeps a margin
    // when the expected value is 0, where a purely relative one would vanish.
    EXPECT_NEAR(*taken, means, 2e-6 * std::max(1.0, std::fabs(means))) << field;
}

// The presence flags are compared whatever the row says, but numbers just when the row states that
// they mean something. A reader may thus leave any number behind for a magnet or source that is
// absent, as long as its flag is false.
void Check(const BlockTaken& t, const BlockMeaning& m) {
    Same("material", t.material, m.material);
    Same("polar", t.polar, m.polar);
    // Checking `curve` itself afterwards covers the case of a reader that missed the curve: it
    // leaves curveAt empty, which would pass, but its false flag does not.
    if (!m.curve) {
        Same("x", t.x, m.x);
        Same("y", t.y, m.y);
    }
    Same("curve", t.curve, m.curve);
    if (m.curve) Same("curve value", t.curveAt, kCurveValue);
    Same("magnet", t.magnet, m.magnet);
    if (m.magnet) {
        Same("hx", t.hx, m.hx);
        Same("hy", t.hy, m.hy);
    }
    Same("conductivity", t.conductivity, m.conductivity);
    Same("source", t.source, m.source);
    if (m.source) {
        Same("source value", t.sourceAt, m.sourceAt);
        Same("source phase", t.phase, m.phase);
    }
    Same("total current", t.totalCurrent, m.totalCurrent);
    Same("serial", t.serial, m.serial);
    // Split by the row like the material: a plain number is compared exactly, a curve at
    // kCurveArg. Readers that deal with heat capacity fill one of the two, others neither.
    if (!m.specificHeatCurve) Same("specific heat", t.specificHeat, m.specificHeat);
    Same("density", t.density, m.density);
    if (m.specificHeatCurve) Same("specific heat curve", t.specificHeatAt, kCurveValue);
    Same("thermal strain", t.thermal, m.thermal);
    Same("body force", t.bodyForce, m.bodyForce);
}

void Check(const EdgeTaken& t, const EdgeMeaning& m) {
    Same("prescribed", t.prescribed, m.prescribed);
    Same("value is a curve", t.curve, m.curve);
    // A prescribed curve has no value at the probe for the row to state, so that case is covered
    // by the two flags above alone.
    if (m.prescribed && !m.curve) {
        Same("prescribed value", t.prescribedAt, m.prescribedAt);
        Same("axisymmetric prescribed value", t.prescribedAxialAt, m.prescribedAxialAt);
        Same("prescribed phase", t.phase, m.phase);
    }
    Same("surface source", t.surfaceSource, m.surfaceSource);
    if (m.surfaceSource) {
        Same("surface value", t.surfaceAt, m.surfaceAt);
        Same("surface phase", t.phase, m.phase);
    }
    Same("exchange", t.exchange, m.exchange);
    // The three numbers are compared together, so a row with convection and no radiation expects a
    // radiation coefficient of 0.
    if (m.exchange) {
        Same("coefficient", t.coefficient, m.coefficient);
        Same("ambient", t.ambient, m.ambient);
        Same("radiation", t.radiation, m.radiation);
    }
    Same("floating", t.floating, m.floating);
    Same("periodic", t.periodic, m.periodic);
    Same("odd", t.odd, m.odd);
}

void Check(const VertexTaken& t, const VertexMeaning& m) {
    Same("prescribed", t.prescribed, m.prescribed);
    if (m.prescribed) Same("value", t.valueAt, m.valueAt);
    Same("load", t.load, m.load);
    if (m.load) Same("load value", t.loadAt, m.loadAt);
    // The phase is compared once for either condition. Readers without phases either state 0,
    // which agrees with the row's default, or leave it empty.
    if (m.prescribed || m.load) Same("phase", t.phase, m.phase);
}

// ---------------------------------------------------------------------------
// The readers.

bool IsAc(int kind) { return kind == 6 || kind == 8; }

// Returns a reference to the found item, not a copy. The lists are numbered 0 for blocks, 1 for
// edges and 2 for vertices. A missing label throws, so that the test fails there and no reader
// runs on a null pointer.
const DataEditor::Item& LabelOf(CProblemDoc& problem, const char* name, int list) {
    const DataEditor::Item* item = problem.GetDataDoc1()->FindLabel(name, list);
    if (item == nullptr) throw std::runtime_error(std::string("no label ") + name);
    return *item;
}

// The angle lies between -180 and 180 degrees, so a row must state its phase in that range: -20
// comes back as -20, but 340 would also come back as -20 and fail.
double Degrees(std::complex<double> z) { return std::arg(z) * 180.0 / Examples::kPi; }

// A reader's material: its curve at the argument, or its principal values.
void TakeMaterial(BlockTaken& block, bool curve, const MaterialCurve& materialCurve, float x,
                  float y) {
    // Fills either curveAt or x and y and leaves the other empty. The curve is asked just when the
    // reader says it has one.
    block.curve = curve;
    if (curve) {
        block.curveAt = materialCurve.Value(kCurveArg);
    } else {
        block.x = x;
        block.y = y;
    }
}

// A reader's magnet, conductivity and conductor options.
void TakeMagnetAndConductor(BlockTaken& block, bool magnet, const float h[2], float sigma,
                            bool totalCurrent, bool serial) {
    // The two components are taken even without a magnet; Check looks at them just when the row
    // has one.
    block.magnet = magnet;
    block.hx = h[0];
    block.hy = h[1];
    block.conductivity = sigma;
    block.totalCurrent = totalCurrent;
    block.serial = serial;
}

// What the solver refused: its message and the label it named.
struct Refusal {
    // Filled by SolverInput alone. An empty text stands for a label set the solver accepted.
    std::string text;
    std::string label;
};

// The scalar solver input, through the problem's data documents.
Taken SolverInput(const Row& row, CProblemDoc& problem, Refusal& refusal) {
    using namespace SolverSpace;
    // The setup comes from the problem, but the solve family is the row's choice and is set before
    // the solver is built from the setup. This is what lets the same B-H curve be accepted in one
    // row and refused in the next.
    SolverSetup setup = SolverSetup::FromProblem(problem);
    setup.nonlinear = row.nonlinear;
    Solver solver(setup);
    CFile model(setup.modelPath, CFile::modeRead);
    solver.ReadMesh(model);
    try {
        // The mesh is read first, then the labels. A refusal is caught and handed back with an
        // empty Taken; an exception of another type passes through and fails the test.
        solver.LoadLabelData();
    } catch (const CArchiveException& e) {
        // The exception's file name member carries the label here, such as area label "B", and not
        // a path.
        refusal = {e.what(), e.m_strFileName};
        return {};
    }
    Taken taken;
    // The problem has one label of each sort, so index 0 is the row's. Using at() turns a loader
    // that produced no record into an exception, not a read out of bounds.
    const BlockData& b = solver.blockData.at(0);
    BlockTaken& block = taken.block;
    block.material = (b.flags & BlockDataFlags::kMaterial) != 0;
    block.polar = (b.flags & BlockDataFlags::kPolarAxes) != 0;
    TakeMaterial(block, b.materialCurve.Count() > 0, b.materialCurve, b.materialX, b.materialY);
    TakeMagnetAndConductor(block, (b.flags & BlockDataFlags::kMagnet) != 0, b.coerciveForce,
                           b.conductivity, (b.flags & BlockDataFlags::kTotalCurrent) != 0,
                           (b.flags & BlockDataFlags::kSeriesConductor) != 0);
    block.source = (b.flags & BlockDataFlags::kSource) != 0;
    // Evaluated at the probe time and point, so a formula is really computed: "100+t" must give
    // 102. The value is taken even when the source flag is clear, and Check then ignores it.
    block.sourceAt = b.sourceItem.ValueAt(kT, kX, kY, kNotGiven);
    // The scalar kinds have no phase. Stating 0 makes the comparison count and agrees with the
    // default of the rows.
    block.phase = 0.0;
    // Just the two heat kinds take these fields. The solver's `capacity` holds the density of item
    // 31, and its capacity factor or curve the specific heat of item 32. For other kinds they stay
    // empty and are not compared.
    if (row.kind == 2 || row.kind == 3) {
        block.density = b.capacity;
        if (b.capacityCurve.Count() > 0)
            block.specificHeatAt = b.capacityCurve.Value(kCurveArg);
        else
            block.specificHeat = b.capacityFactor;
    }
    const EdgeData& e = solver.edgeData.at(0);
    EdgeTaken& edge = taken.edge.emplace();
    edge.prescribed = (e.flags & EdgeDataFlags::kPrescribed) != 0;
    // The same stored item is asked twice, with the last argument choosing the plane or the
    // axisymmetric form, although the problem itself has one geometry. Both forms are thereby
    // checked from one set of bytes.
    edge.prescribedAt = e.valueItem.LinearValueAt(kT, kX, kY, false);
    edge.prescribedAxialAt = e.valueItem.LinearValueAt(kT, kX, kY, true);
    edge.phase = 0.0;
    edge.curve = e.valueItem.Curve().Count() > 0;
    edge.surfaceSource = (e.flags & EdgeDataFlags::kSurfaceSource) != 0;
    edge.surfaceAt = e.sourceItem.ValueAt(kT, kX, kY, kNotGiven);
    edge.exchange = (e.flags & EdgeDataFlags::kConvection) != 0;
    edge.coefficient = e.convectionItem.coefficient.CurrentValue();
    edge.ambient = e.convectionItem.temperature.CurrentValue();
    edge.radiation = e.radiationItem.coefficient.CurrentValue();
    edge.floating = (e.flags & EdgeDataFlags::kFloating) != 0;
    edge.periodic = (e.flags & EdgeDataFlags::kPeriodic) != 0;
    edge.odd = (e.flags & EdgeDataFlags::kOddPeriodic) != 0;
    const VertexData& v = solver.vertexData.at(0);
    VertexTaken& vertex = taken.vertex.emplace();
    vertex.prescribed = (v.flags & VertexDataFlags::kPrescribed) != 0;
    vertex.valueAt = v.valueItem.ValueAt(kT, kX, kY, kNotGiven);
    vertex.load = (v.flags & VertexDataFlags::kPointSource) != 0;
    vertex.loadAt = v.sourceItem.ValueAt(kT, kX, kY, kNotGiven);
    vertex.phase = 0.0;
    return taken;
}

// The AC solver input: a source or value at the probe as a phasor.
Taken AcSolverInput(CProblemDoc& problem) {
    using namespace SolverSpaceEddy;
    Solver solver(&problem, nullptr);
    CFile model(problem.m_szFile[kSlotModel].str(), CFile::modeRead);
    solver.ReadMesh(model);
    solver.ReadLabelData();
    Taken taken;
    const AcBlockLabel& b = solver.blockLabels.at(0);
    BlockTaken& block = taken.block;
    block.material = (b.flags & AcLabelBits::kMaterial) != 0;
    block.polar = (b.flags & AcLabelBits::kPolar) != 0;
    block.x = b.k1;
    block.y = b.k2;
    // Kind 8 keeps a conductivity per axis and the first is taken, so its row states the x value.
    // Kind 6 has a single one.
    block.conductivity = problem.m_nKind == 8 ? b.s1 : b.sigma;
    block.source = (b.flags & AcLabelBits::kSource) != 0;
    // The source function is called just when the flag says there is one. A phasor of 2.5 at 30
    // degrees is about 2.165 + 1.25j, and its modulus and angle give back the two numbers the
    // label stores.
    if (*block.source) {
        const std::complex<double> s = b.source(kX, kY);
        block.sourceAt = std::abs(s);
        block.phase = Degrees(s);
    }
    block.totalCurrent = (b.flags & AcLabelBits::kTotalCurrent) != 0;
    block.serial = (b.flags & AcLabelBits::kSeparate) != 0;
    const AcEdgeLabel& e = solver.edgeLabels.at(0);
    EdgeTaken& edge = taken.edge.emplace();
    // The label has a single kind, so at most one of these three can be true, and the value to ask
    // is chosen by the first.
    edge.prescribed = e.kind == HEEdgeBody::dirichlet;
    edge.surfaceSource = e.kind == HEEdgeBody::neumann;
    edge.floating = e.kind == HEEdgeBody::floating;
    const PointValue& value = *edge.prescribed ? e.value : e.source;
    // A label without a value, such as a floating edge, holds an empty function, and calling that
    // would be an error. The value and phase then stay empty.
    if (value) {
        const std::complex<double> z = value(kX, kY);
        (*edge.prescribed ? edge.prescribedAt : edge.surfaceAt) = std::abs(z);
        edge.phase = Degrees(z);
    }
    const AcVertexLabel& v = solver.vertexLabels.at(0);
    VertexTaken& vertex = taken.vertex.emplace();
    // For vertices the bit called kMaterial marks the prescribed value and kSource the load.
    vertex.prescribed = (v.flags & AcLabelBits::kMaterial) != 0;
    vertex.load = (v.flags & AcLabelBits::kSource) != 0;
    const PointValue& point = *vertex.prescribed ? v.value : v.source;
    if (point) {
        const std::complex<double> z = point(kX, kY);
        (*vertex.prescribed ? vertex.valueAt : vertex.loadAt) = std::abs(z);
        vertex.phase = Degrees(z);
    }
    return taken;
}

// The scalar post-solve stage's readers of the labels it finds.
Taken PostSolveStage(const Row& row, CProblemDoc& problem) {
    using namespace SolverSpace;
    Taken taken;
    AreaMaterial m;
    // This stage decodes the label items directly from the data document, without a mesh or a
    // solver. It has no source or conductor options to report, so those fields stay empty.
    ReadAreaMaterialBody(m, LabelOf(problem, "B", 0), row.kind);
    BlockTaken& block = taken.block;
    block.material = (m.flags & AreaMaterial::kPresent) != 0;
    block.polar = (m.flags & AreaMaterial::kPolar) != 0;
    TakeMaterial(block, (m.flags & AreaMaterial::kNonlinear) != 0, m.curve, m.tensor[0],
                 m.tensor[1]);
    block.magnet = (m.flags & AreaMaterial::kCoercive) != 0;
    block.hx = m.coerciveForce[0];
    block.hy = m.coerciveForce[1];
    block.conductivity = m.conductivity;
    EdgeCondition c;
    ReadEdgeConditionBody(c, LabelOf(problem, "E", 1), row.kind);
    EdgeTaken& edge = taken.edge.emplace();
    edge.prescribed = (c.flags & EdgeCondition::kPrescribed) != 0;
    edge.prescribedAt = c.items.valueItem.LinearValueAt(kT, kX, kY, false);
    edge.prescribedAxialAt = c.items.valueItem.LinearValueAt(kT, kX, kY, true);
    edge.curve = c.items.valueItem.Curve().Count() > 0;
    edge.surfaceSource = (c.flags & EdgeCondition::kSurfaceSource) != 0;
    edge.surfaceAt = c.items.sourceItem.ValueAt(kT, kX, kY, kNotGiven);
    edge.exchange = (c.flags & EdgeCondition::kHeatExchange) != 0;
    edge.coefficient = c.items.convectionItem.coefficient.CurrentValue();
    edge.ambient = c.items.convectionItem.temperature.CurrentValue();
    edge.radiation = c.items.radiationItem.coefficient.CurrentValue();
    edge.floating = (c.flags & EdgeCondition::kConstant) != 0;
    // The stage marks a periodic edge as one that gets no correction, and this sets apart no odd
    // case. `odd` is left empty for that reason.
    edge.periodic = (c.flags & EdgeCondition::kNoCorrection) != 0;
    VertexSource v;
    // Splits the label's records into the items and their flags in one call; the flags must be
    // read after it.
    SplitLabelDataRecords(LabelOf(problem, "V", 2), v.items);
    VertexTaken& vertex = taken.vertex.emplace();
    vertex.prescribed = (v.items.flags & VertexSource::kPrescribed) != 0;
    vertex.valueAt = v.items.valueItem.ValueAt(kT, kX, kY, kNotGiven);
    vertex.load = (v.items.flags & VertexSource::kPointSource) != 0;
    vertex.loadAt = v.items.sourceItem.ValueAt(kT, kX, kY, kNotGiven);
    return taken;
}

// The refinement stage: block labels only.
Taken RefinementStage(const Row& row, CProblemDoc& problem) {
    ProblemSpace::RefineBlockMaterial m;
    ProblemSpace::DecodeBlockMaterial(LabelOf(problem, "B", 0), row.kind, m);
    Taken taken;
    BlockTaken& block = taken.block;
    block.material = m.present;
    // For stress the stage's answer is limited to whether a material is present; returning here
    // keeps the other fields out of the comparison.
    if (row.kind == 4) return taken;
    block.polar = m.polar;
    TakeMaterial(block, m.curve, m.materialCurve, m.kx, m.ky);
    // The conductivity is left out for kind 8, and the conductor options below are taken for kind
    // 6 alone.
    if (row.kind != 8) block.conductivity = m.conductivity;
    if (row.kind == 6) {
        block.totalCurrent = m.totalCurrent;
        block.serial = m.serial;
    }
    return taken;
}

// A results document that stops after the labels: the program's own
// loaders, without a results file.
template <typename Base>
class LabelsOnlyDoc : public Base {
  protected:
    // Replaces the document's own opening steps: geometry first, then the labels, and no step that
    // reads results. Returning true reports success to OpenFor. The `this->` is needed because the
    // base class depends on the template parameter.
    bool OpenSteps(CFile& modelFile) override {
        this->LoadModelGeometry(modelFile);
        this->LoadLabelData();
        return true;
    }
};

Taken PostProcessor(const Row& row, CProblemDoc& problem) {
    using namespace ShowSpace;
    Taken taken;
    // A stress label is decoded on its own, without opening a document, and gives flags alone:
    // which parts are present, not their numbers.
    if (row.kind == 4) {
        ShowSpaceStress::StressLabel label;
        ShowSpaceStress::DecodeStressLabel(label, LabelOf(problem, "B", 0));
        using ShowSpaceStress::StressLabel;
        taken.block.material = (label.flags & StressLabel::kMaterial) != 0;
        taken.block.polar = (label.flags & StressLabel::kPolar) != 0;
        taken.block.thermal = (label.flags & StressLabel::kThermal) != 0;
        taken.block.bodyForce = (label.flags & StressLabel::kBodyForce) != 0;
        return taken;
    }
    std::unique_ptr<ShowDoc> doc;
    if (IsAc(row.kind))
        doc = std::make_unique<LabelsOnlyDoc<ShowSpaceEddy::ShowDoc>>();
    else
        doc = std::make_unique<LabelsOnlyDoc<ShowDoc>>();
    // The unique_ptr owns the document, so the document must not delete itself as well.
    doc->m_bAutoDelete = false;
    // A document that did not open has no label data to compare; throwing with its error text
    // shows the reason in the test output.
    if (!doc->OpenFor(problem)) throw std::runtime_error(doc->LastOpenError());
    const BlockLabelData& b = doc->m_BlockData.at(0);
    BlockTaken& block = taken.block;
    block.material = (b.flags & BlockLabelData::kMaterial) != 0;
    block.polar = (b.flags & BlockLabelData::kPolar) != 0;
    TakeMaterial(block, (b.flags & BlockLabelData::kCurve) != 0, b.curve, b.material[0],
                 b.material[1]);
    // The conductivity has two entries: kind 8 is read from the second, the other kinds from the
    // first.
    TakeMagnetAndConductor(block, (b.flags & BlockLabelData::kCoercive) != 0, b.coercive,
                           b.conductivity[row.kind == 8 ? 1 : 0],
                           (b.flags & BlockLabelData::kConductor) != 0,
                           (b.flags & BlockLabelData::kOwnConductor) != 0);
    block.source = (b.flags & BlockLabelData::kSource) != 0;
    // For the AC kinds this is the amplitude. The phase is left empty, so the row's phase is not
    // asked of this reader.
    block.sourceAt = b.source.ValueAt(kT, kX, kY, kNotGiven);
    const EdgeLabelData& e = doc->m_EdgeData.at(0);
    EdgeTaken& edge = taken.edge.emplace();
    // The flag names follow how the items are stored: a linear item is the prescribed value, a
    // single one the surface source, and code 140 the floating edge.
    edge.prescribed = (e.flags & EdgeLabelData::kLinear) != 0;
    edge.prescribedAt = e.linear.LinearValueAt(kT, kX, kY, false);
    edge.prescribedAxialAt = e.linear.LinearValueAt(kT, kX, kY, true);
    edge.curve = e.linear.Curve().Count() > 0;
    edge.surfaceSource = (e.flags & EdgeLabelData::kSingle) != 0;
    edge.surfaceAt = e.single.ValueAt(kT, kX, kY, kNotGiven);
    edge.exchange = (e.flags & EdgeLabelData::kExchange) != 0;
    edge.coefficient = e.convection.coefficient.CurrentValue();
    edge.ambient = e.convection.temperature.CurrentValue();
    edge.radiation = e.radiation.coefficient.CurrentValue();
    edge.floating = (e.flags & EdgeLabelData::kCode140) != 0;
    const VertexLabelData& v = doc->m_VertexData.at(0);
    VertexTaken& vertex = taken.vertex.emplace();
    // Item 1, at index 0, is the prescribed value and item 2, at index 1, the load.
    vertex.prescribed = (v.flags & VertexLabelData::kItem1) != 0;
    vertex.valueAt = v.item[0].ValueAt(kT, kX, kY, kNotGiven);
    vertex.load = (v.flags & VertexLabelData::kItem2) != 0;
    vertex.loadAt = v.item[1].ValueAt(kT, kX, kY, kNotGiven);
    return taken;
}

// ---------------------------------------------------------------------------
// The rows.

std::vector<Row> Rows() {
    // Each row sets label bytes beside their meaning. The meaning is worked out from the numbers
    // written, not taken from a reader, because readers that share a mistake would otherwise agree
    // with it. To add a row, state each field its bytes imply and leave the rest at the defaults.
    std::vector<Row> rows;
    // Material code 1 is the polar form; the Cartesian rows use code 0. The unequal principal
    // values show up a reader that swaps them. The charge formula gives 5e-7 at x = 0.5.
    rows.push_back(
        {.name = "electrostatics: polar permittivities, charge density of x, linear potential",
         .kind = 0,
         .block = Body({Numbers(1, {2e-11f, 3e-11f}), Formula(21, "1e-6*x")}),
         .edge = Body({Numbers(100, {5.0f, 2.0f, 0.0f})}),
         .vertex = Body({Numbers(200, {7.0f})}),
         .blockMeans = {.material = true,
                        .polar = true,
                        .x = 2e-11f,
                        .y = 3e-11f,
                        .source = true,
                        .sourceAt = 1e-6 * kX},
         .edgeMeans = {.prescribed = true,
                       .prescribedAt = 5.0 + 2.0 * kX,
                       .prescribedAxialAt = 5.0 + kY * (2.0 * kX)},
         .vertexMeans = {.prescribed = true, .valueAt = 7.0}});
    // The curve is a material that needs the nonlinear solve, hence the flag at the end. Source
    // kind 0 leaves both conductor options false, which the readers must confirm.
    rows.push_back(
        {.name = "magnetostatics: B-H curve, magnet, current density; surface, point currents",
         .kind = 1,
         .block = Body({Curve(0, kCurvePoints), Numbers(40, {1000.0f, -500.0f}), Source(0, 1e6f)}),
         .edge = Body({Numbers(110, {3.5f})}),
         .vertex = Body({Numbers(210, {2.0f})}),
         .blockMeans = {.material = true,
                        .curve = true,
                        .magnet = true,
                        .hx = 1000.0f,
                        .hy = -500.0f,
                        .source = true,
                        .sourceAt = 1e6},
         .edgeMeans = {.surfaceSource = true, .surfaceAt = 3.5},
         .vertexMeans = {.load = true, .loadAt = 2.0},
         .nonlinear = true});
    // Nothing but the solver input compares a refusal; the other readers must still take the curve
    // and the floating edge as the row states them. The empty vertex body must read as neither a
    // prescribed value nor a load.
    rows.push_back({.name = "the same B-H curve in a linear solve: refused by the solver alone",
                    .kind = 1,
                    .block = Body({Curve(0, kCurvePoints)}),
                    .edge = Body({Bare(140)}),
                    .vertex = Body({}),
                    .blockMeans = {.material = true, .curve = true},
                    .edgeMeans = {.floating = true},
                    .refusal = "a material curve in a linear solve",
                    .refusedLabel = "area label \"B\""});
    // The vertex is prescribed at 0, which must stay distinct from a vertex without any condition:
    // the flag tells them apart, not the value.
    rows.push_back({.name = "transient magnetics: conductivity, serial conductors of total current",
                    .kind = 7,
                    .block = Body({Numbers(0, {795774.7f, 795774.7f}), Numbers(50, {5.8e7f}),
                                   Source(3, 100.0f)}),
                    .edge = Body({Bare(140)}),
                    .vertex = Body({Numbers(200, {0.0f})}),
                    .blockMeans = {.material = true,
                                   .x = 795774.7f,
                                   .y = 795774.7f,
                                   .conductivity = 5.8e7f,
                                   .source = true,
                                   .sourceAt = 100.0,
                                   .totalCurrent = true,
                                   .serial = true},
                    .edgeMeans = {.floating = true},
                    .vertexMeans = {.prescribed = true, .valueAt = 0.0}});
    // Item 120 packs ambient temperature, coefficient and emissivity in that order. The readers
    // must split it into convection of 10 at 20 and a radiation coefficient of 0.5 times sigma.
    // Both curves use the same points, so each must give 63.5.
    rows.push_back(
        {.name = "transient heat: k(T) and c(T) curves, heat source of t, older combined exchange",
         .kind = 3,
         .block = Body({Curve(0, kCurvePoints), Formula(21, "100+t"), Numbers(31, {7800.0f}),
                        Curve(32, kCurvePoints)}),
         .edge = Body({Numbers(120, {20.0f, 10.0f, 0.5f})}),
         .vertex = Body({Numbers(200, {300.0f})}),
         .blockMeans = {.material = true,
                        .curve = true,
                        .source = true,
                        .sourceAt = 100.0 + kT,
                        .density = 7800.0f,
                        .specificHeatCurve = true},
         .edgeMeans =
             {.exchange = true, .coefficient = 10.0, .ambient = 20.0, .radiation = 0.5 * kSigmaSB},
         .vertexMeans = {.prescribed = true, .valueAt = 300.0},
         .nonlinear = true});
    // A gradient along y separates the two forms: 100 + 3 * 0.25 = 100.75 in the plane, but 100 +
    // 0.25 * (3 * 0.25 / 2) = 100.09375 in the axisymmetric form.
    rows.push_back(
        {.name = "heat: polar conductivities, capacity, temperature with a y coefficient",
         .kind = 2,
         .block = Body({Numbers(1, {50.0f, 40.0f}), Numbers(31, {7800.0f}), Numbers(32, {450.0f})}),
         .edge = Body({Numbers(100, {100.0f, 0.0f, 3.0f})}),
         .vertex = Body({Numbers(210, {5.0f})}),
         .blockMeans = {.material = true,
                        .polar = true,
                        .x = 50.0f,
                        .y = 40.0f,
                        .specificHeat = 450.0f,
                        .density = 7800.0f},
         .edgeMeans = {.prescribed = true,
                       .prescribedAt = 100.0 + 3.0 * kY,
                       .prescribedAxialAt = 100.0 + kY * (3.0 * kY / 2)},
         .vertexMeans = {.load = true, .loadAt = 5.0}});
    // Two separate items on one edge must both be kept. Item 130 already holds the emissivity
    // times sigma, so a reader must not scale it again as it does for item 120. The ambient
    // compared is the convection's 20.
    rows.push_back(
        {.name = "heat: convection and plainly stored radiation",
         .kind = 2,
         .block = Body({Numbers(0, {50.0f, 50.0f})}),
         .edge = Body({Numbers(121, {20.0f, 5.0f}), Numbers(130, {300.0f, 0.8f * kSigmaSB})}),
         .vertex = Body({}),
         .blockMeans = {.material = true, .x = 50.0f, .y = 50.0f},
         .edgeMeans =
             {.exchange = true, .coefficient = 5.0, .ambient = 20.0, .radiation = 0.8 * kSigmaSB},
         .nonlinear = true});
    // The label stores resistivities and the readers give their inverses: 1 / 0.5 = 2 and 1 / 0.25
    // = 4. Both are exact in binary, which the exact float comparison of x and y depends on.
    rows.push_back(
        {.name = "current flow: resistivities give the conductivities; odd periodic edge",
         .kind = 5,
         .block = Body({Numbers(1, {0.5f, 0.25f})}),
         .edge = Body({Bare(181)}),
         .vertex = Body({Numbers(210, {0.1f})}),
         .blockMeans = {.material = true, .polar = true, .x = 2.0f, .y = 4.0f},
         .edgeMeans = {.periodic = true, .odd = true},
         .vertexMeans = {.load = true, .loadAt = 0.1f}});
    // The two zeros after the points are the linear item's coefficients. No prescribed value is
    // stated, since a curve has none at the probe.
    rows.push_back({.name = "a prescribed potential given by a curve: refused by the solver alone",
                    .kind = 0,
                    .block = Body({Numbers(0, {1e-11f, 1e-11f})}),
                    .edge = Body({Curve(101, kCurvePoints, {0.0f, 0.0f})}),
                    .vertex = Body({}),
                    .blockMeans = {.material = true, .x = 1e-11f, .y = 1e-11f},
                    .edgeMeans = {.prescribed = true, .curve = true},
                    .refusal = "prescribed value: a curve where a value is needed",
                    .refusedLabel = "edge label \"E\""});
    {
        // The AC kinds store records, not loose items, so the bytes come from the records' own
        // encoders. The braces confine the names, which the blocks below use again.
        HEAreaBody block;
        block.frame = 1;
        block.reluctivityX = 7957.747f;
        block.reluctivityY = 3978.874f;
        block.conductivity = 3.5e7f;
        block.totalCurrent = 1;
        block.source.Amplitude().SetValue(2.5f);
        block.source.Phase().SetValue(30.0f);
        HEEdgeBody edge;
        edge.kind = HEEdgeBody::dirichlet;
        // Both gradients are 0, so the plane and the axisymmetric form give the same 3.0 and the
        // row states it twice.
        edge.dirichletValue.SetLinear(3.0f, 0.0f, 0.0f);
        edge.dirichletValue.Phase().SetValue(45.0f);
        HENodeBody vertex;
        vertex.kind = HENodeBody::loading;
        vertex.loadingValue.SubItem(0).SetValue(4.0f);
        vertex.loadingValue.SubItem(1).SetValue(60.0f);
        rows.push_back(
            {.name = "AC magnetics: polar reluctivities, conductor of total current, phasors",
             .kind = 6,
             .block = Body({Encoded(block)}),
             .edge = Body({Encoded(edge)}),
             .vertex = Body({Encoded(vertex)}),
             .blockMeans = {.material = true,
                            .polar = true,
                            .x = 7957.747f,
                            .y = 3978.874f,
                            .conductivity = 3.5e7f,
                            .source = true,
                            .sourceAt = 2.5,
                            .phase = 30.0,
                            .totalCurrent = true},
             .edgeMeans =
                 {.prescribed = true, .prescribedAt = 3.0, .prescribedAxialAt = 3.0, .phase = 45.0},
             .vertexMeans = {.load = true, .loadAt = 4.0, .phase = 60.0}});
    }
    {
        // The permittivities and conductivities differ from axis to axis, so that a mix-up is
        // visible. Of the conductivities the row states the x value, the one the readers report.
        ECAreaBody block;
        block.permittivityX = 4e-11f;
        block.permittivityY = 5e-11f;
        block.conductivityX = 1e-3f;
        block.conductivityY = 2e-3f;
        HEEdgeBody edge;
        edge.kind = HEEdgeBody::neumann;
        edge.neumannValue.SubItem(0).SetValue(1.5f);
        edge.neumannValue.SubItem(1).SetValue(-20.0f);
        HENodeBody vertex;
        vertex.kind = HENodeBody::dirichlet;
        vertex.dirichletValue.SubItem(0).SetValue(2.0f);
        // At 90 degrees the phasor is almost purely imaginary, so a reader that took the real part
        // as the amplitude would give about 0, not 2.
        vertex.dirichletValue.SubItem(1).SetValue(90.0f);
        rows.push_back(
            {.name = "AC conduction: permittivities, conductivities, surface and vertex phasors",
             .kind = 8,
             .block = Body({Encoded(block)}),
             .edge = Body({Encoded(edge)}),
             .vertex = Body({Encoded(vertex)}),
             .blockMeans = {.material = true, .x = 4e-11f, .y = 5e-11f, .conductivity = 1e-3f},
             .edgeMeans = {.surfaceSource = true, .surfaceAt = 1.5, .phase = -20.0},
             .vertexMeans = {.prescribed = true, .valueAt = 2.0, .phase = 90.0}});
    }
    {
        // The edge and vertex bodies stay empty because the readers of this kind report block
        // labels alone. For the block, flags are compared, so setting one component of the body
        // force is enough to make it present.
        StressAreaBody block;
        block.frame = 1;
        block.elasticity = ElasticityData{2e11f, 2e11f, 2e11f, 0.3f, 0.3f, 0.3f, 7.6923e10f};
        block.thermalStrain.Expansion() = {1.2e-5f, 1.2e-5f, 1.2e-5f};
        block.bodyForce.SubItem(1).SetValue(-76518.0f);
        rows.push_back(
            {.name = "stress: polar steel with thermal strain and weight",
             .kind = 4,
             .block = Body({Encoded(block)}),
             .edge = Body({}),
             .vertex = Body({}),
             .blockMeans = {.material = true, .polar = true, .thermal = true, .bodyForce = true}});
    }
    return rows;
}

}  // namespace label_readers_test

using namespace label_readers_test;

// Builds a small meshed problem for each row, lets each reader that suits its kind take the labels
// from it, and compares what it took with the row's meaning. Since all are held to that one
// meaning, readers that pass also agree with each other on the fields they share.
TEST(LabelReaders, EveryReaderTakesTheSameMeaningOfEveryKind) {
    test_support::TempDir dir;
    ::setenv("CALVORA_REGISTRY_ROOT", dir.File("registry").c_str(), 1);
    post_test::InstallSolveServices();
    ProblemSpace::ScopedUnattended unattended(true);
    // Folders are numbered and not named after the row, whose name holds spaces and punctuation.
    // Each row gets its own, so no files carry over.
    int index = 0;
    for (const Row& row : Rows()) {
        SCOPED_TRACE(row.name);
        const std::string folder = dir.File("row" + std::to_string(index++));
        std::filesystem::create_directories(folder);
        Examples::ProblemBuilder b(folder, row.kind);
        // The probe (0.5, 0.25) lies inside this unit square. One block, one edge on y = 0 and one
        // vertex carry labels, which is why the readers look at index 0.
        b.Polygon({{0, 0}, {1, 0}, {1, 1}, {0, 1}}).Spacing(0.5);
        b.BlockLabel({0.5, 0.5}, "B").EdgeLabel("E", Examples::OnLineY(0)).VertexLabel({1, 1}, "V");
        b.Data(CDataDoc::kAreaList, "B", row.block);
        b.Data(CDataDoc::kEdgeList, "E", row.edge);
        b.Data(CDataDoc::kVertexList, "V", row.vertex);
        // The mesh must be made before the problem is written, because both solver inputs read it
        // from the model file.
        b.Mesh();
        Examples::OpenedProblem problem(b.Write("labels"));

        struct Reader {
            const char* name;
            std::function<Taken()> read;
        };
        std::vector<Reader> readers;
        // Fresh for each row, so a refusal cannot carry over. The solver input's lambda fills it
        // by reference, and the loop below reads it afterwards.
        Refusal refusal;
        if (IsAc(row.kind)) {
            readers.push_back({"AC solver input", [&] { return AcSolverInput(*problem); }});
        } else if (row.kind != 4) {
            // The scalar solver input and post-solve stage; the stress
            // solver and stage keep their label data inside the system they
            // assemble.
            readers.push_back(
                {"solver input", [&] { return SolverInput(row, *problem, refusal); }});
            readers.push_back({"post-solve stage", [&] { return PostSolveStage(row, *problem); }});
        }
        // These two run for each kind. Stress rows thus have two readers, AC rows three and the
        // scalar rows four.
        readers.push_back({"refinement stage", [&] { return RefinementStage(row, *problem); }});
        readers.push_back({"post-processor", [&] { return PostProcessor(row, *problem); }});
        for (const Reader& reader : readers) {
            SCOPED_TRACE(reader.name);
            // Reset for each reader, so that the check at the end speaks of this reader and not of
            // those before it.
            g_compared = 0;
            const Taken taken = reader.read();
            // The name has to match the one given above exactly. It leaves out the AC solver
            // input, which does not report refusals this way.
            if (std::string(reader.name) == "solver input") {
                if (*row.refusal != '\0') {
                    EXPECT_NE(refusal.text.find(row.refusal), std::string::npos) << refusal.text;
                    EXPECT_EQ(refusal.label, row.refusedLabel);
                    // After a refusal there is nothing taken, so the comparison count would be 0
                    // and the last check would fail; the row goes on with the next reader.
                    continue;
                }
                // When the row expects no refusal, an unexpected one fails here with the solver's
                // message, ahead of the comparisons that fail as a result.
                EXPECT_EQ(refusal.text, "");
            }
            Check(taken.block, row.blockMeans);
            if (taken.edge) Check(*taken.edge, row.edgeMeans);
            if (taken.vertex) Check(*taken.vertex, row.vertexMeans);
            // Every reader took something of the row to compare.
            EXPECT_GE(g_compared, 1);
        }
    }
}
