/*
 * Reads the number behind a quantity code out of the main program's open results. EvaluateQuantity
 * decodes the code and passes it on to the integral, circuit or field evaluation; these first set
 * the time or phase on the results, then build a contour or find the device, and only then read.
 * The problem kind comes from g_nQuantityProblemType, which must fit the problem before a call.
 * Contour and picture belong to the first field window and are changed in place, so one value's
 * contour replaces the one before it. Failures mostly end as sentinels in the record, while other
 * COM errors pass to the caller.
 */
#include "labeltool/engine/quantities.h"

#include <algorithm>
#include <cmath>

#include "labeltool/engine/common_helpers.h"
#include "labeltool/engine/engine_globals.h"
#include "labeltool/engine/engine_ui.h"
#include "labeltool/engine/field_quantity_family.h"
#include "labeltool/engine/problem_record.h"
#include "labeltool/engine/value_descr.h"

namespace {

// 180 / pi, which turns the radians of atan2 into degrees.
constexpr double kQuantityDegrees = 57.29577951308232;

// These two kinds put their integral codes at 450 instead of 200 and can have complex or
// oscillating integrals. IsAcTreeKind in the tree code must name the same kinds, or the components
// offered there would no longer fit the values extracted here.
bool IsAcKind(int kind) { return kind == 6 || kind == 8; }

// The results show the value description's moment: the time of a transient
// problem's results.
void ShowValueTime(const CLValDescr& value, CLProblem& problem, const CvObject& result) {
    // The time is a setting of the open results, so it has to be put before a value is read from
    // them. Without time stepping the results stay as they are.
    if (problem.m_pProblem.Bool("TimeStepping")) result.Put("Time", Variant(value.m_dTimeOrPhase));
}

// Momentary AC values are taken at the phase of the first field window's
// picture: the value description's phase in degrees.
void ShowValuePhase(const CLValDescr& value, const CvObject& result) {
    const CvObject window = result.Object("GetFieldWindow", {Variant(std::int32_t{1})});
    const CvObject picture = window.Object("Picture");
    picture.Put("Phase", Variant(value.m_dTimeOrPhase));
    window.Put("Picture", Variant(picture.Get()));
}

// The contour of a value on edges, blocks or a compound contour, on the
// first field window of the results. An empty object with the record's
// sentinel when it cannot be made: -765432 for a failure of the main
// program, the block's or edge's marker when the label adds nothing.
CvObject MakeValueContour(const CLValDescr& value, const CvObject& result, CLResult& record,
                          const CLAnalysisData* analysis) {
    // BuildCvContour runs inside this try too, so its ComError becomes a sentinel here and the
    // callers need only test the returned object.
    try {
        if (value.m_bCompoundContour) {
            // The value names its compound contour by index, so a missing analysis or an index
            // outside 0 to size - 1 has to be caught before the array is read.
            if (analysis == nullptr || value.m_nContourIndex < 0 ||
                value.m_nContourIndex >= static_cast<int>(analysis->m_contours.size())) {
                record.m_dValue = kCannotMakeContour;
                return {};
            }
            return BuildCvContour(analysis->m_contours[static_cast<std::size_t>(value.m_nContourIndex)],
                                  result);
        }
        const CvObject contour = result.Object("GetFieldWindow", {Variant(std::int32_t{1})}).Object("Contour");
        // The window's contour still holds what an earlier value put there; without the delete,
        // the new label would be added to it.
        contour.Call("Delete", {Variant(true)});
        const bool edge = value.m_label.m_nKind == kEdgeLabel;
        if (!contour.Bool(edge ? "AddLabelEdges" : "AddLabelBlocks", {Variant(value.m_label.m_strName)})) {
            record.m_dValue = edge ? kEdgeNotAdded : kBlockNotAdded;
            return {};
        }
        return contour;
    } catch (const ComError& error) {
        // A member this build's main program lacks is told once.
        const std::string text = error.what();
        if (text.find("not available in this build") != std::string::npos) ReportOnce(text);
        record.m_dValue = kCannotMakeContour;
        return {};
    }
}

// The maximum and minimum of a field quantity over the value's location:
// the vertices its vertex label marks, else the rows of a table window
// along its contour. Each point's value enters, -654321 included.
bool EvaluateFieldQuantity(const QuantityCode& q, const CLValDescr& value, CLProblem& problem,
                           const CvObject& result, CLResult& record, const CLAnalysisData* analysis) {
    ShowValueTime(value, problem, result);
    if (FieldQuantityDependsOnPhase(q.id, q.component)) ShowValuePhase(value, result);
    // The start values lie far outside ordinary results, so the first point replaces both. Points
    // reading 3, 7 and 5 end as maximum 7 and minimum 3.
    double maximum = -1e30;
    double minimum = 1e30;
    auto take = [&](const CvObject& fieldPoint) {
        double v = kNoValue;
        if (!EvaluateAtFieldPoint(q.id, q.component, fieldPoint, value.m_dTimeOrPhase, v)) {
            v = kCannotCalculate;
        }
        maximum = std::max(maximum, v);
        minimum = std::min(minimum, v);
    };
    // A vertex label marks single points, which are found in the model, so the model is loaded
    // first. A compound contour goes the other way even when the label's kind says vertex.
    if (value.m_label.m_nKind == kVertexLabel && !value.m_bCompoundContour) {
        problem.m_pProblem.Call("LoadModel");
        const CvObject vertices = problem.m_pProblem.Object("Model").Object("Shapes").Object(
            "Labeled", {Variant(value.m_label.m_strName), Variant(""), Variant("")});
        const long count = vertices.Long("Count");
        if (count == 0) {
            record.m_dValue = kUnknownLabel;
            record.m_dSecond = 1e30;
            return false;
        }
        for (long i = 1; i <= count; ++i) {
            const CvObject point =
                vertices.Object("Item", {Variant(std::int32_t(i))}).Object("Point");
            take(result.Object("GetLocalValues", {Variant(point.Get())}));
        }
    } else {
        const CvObject contour = MakeValueContour(value, result, record, analysis);
        if (!contour) return false;
        const CvObject table = result.Object("GetTableWindow", {Variant(contour.Get())});
        // The table window is closed also when a row fails.
        try {
            const CvObject rows = table.Object("Rows");
            const long count = rows.Long("Count");
            for (long i = 1; i <= count; ++i) {
                take(rows.Object("Item", {Variant(std::int32_t(i))}).Object("FieldPoint"));
            }
        } catch (const ComError&) {
            try {
                table.Call("Close", {Variant(false), Variant("")});
            } catch (const ComError&) {
            }
            // The inner catch swallows a failure of Close, so what goes on to the caller is the
            // error that broke the row loop.
            throw;
        }
        table.Call("Close", {Variant(false), Variant("")});
    }
    record.m_dValue = maximum;
    record.m_dSecond = minimum;
    return true;
}

}  // namespace

CvObject BuildValueContour(const CLValDescr& value, const CvObject& result, CLResult& record,
                           const CLAnalysisData* analysis) {
    return MakeValueContour(value, result, record, analysis);
}

// Replays the actions in their stored order, which matters: a subtraction works on what earlier
// actions have added, and a close on the ends as they then stand. It works on the window's own
// contour, so the returned object changes with the next build.
CvObject BuildCvContour(const CLContour& compound, const CvObject& result) {
    const CvObject contour =
        result.Object("GetFieldWindow", {Variant(std::int32_t{1})}).Object("Contour");
    contour.Call("Delete", {Variant(true)});
    for (const auto& action : compound.m_actions) {
        const Variant name(action.m_label.m_strName);
        switch (action.m_nAction) {
            case kContourAdd:
                contour.Call(action.m_label.m_nKind == kEdgeLabel ? "AddLabelEdges" : "AddLabelBlocks",
                             {name});
                break;
            case kContourSubtract:
                if (action.m_label.m_nKind == kBlockLabel) contour.Call("RemoveLabelBlocks", {name});
                break;
            case kContourClose:
                // The line back to the start point is added only while the contour is open; a
                // closed one is left alone.
                if (!contour.Bool("Closed")) {
                    contour.Call("AddLineTo", {Variant(contour.Object("StartPoint").Get()), Variant(0.0)});
                }
                break;
            case kContourReverse:
                contour.Call("Reverse");
                break;
            default:
                break;
        }
    }
    return contour;
}

// The enumerators' order is also the index into kValueKinds below. Flag 0x4 means vector, and
// 0x800 keeps a value real even in AC kinds. For example 0xd is a vector in kind 0, 0x40d in kind
// 6 is an oscillating vector, and 0x56 in kind 6 is a complex vector.
IntegralClass IntegralClassOf(int flags, int problemKind) {
    const bool vector = (flags & 0x4) != 0;
    if (!IsAcKind(problemKind) || (flags & 0x800) != 0) {
        return vector ? IntegralClass::vector : IntegralClass::scalar;
    }
    const bool quadratic = (flags & 0x400) != 0;
    if (vector) return quadratic ? IntegralClass::oscillatingVector : IntegralClass::complexVector;
    return quadratic ? IntegralClass::oscillating : IntegralClass::complex;
}

// Component numbers follow the lists of IntegralComponents in the tree code, where the first child
// is 1; 0 is the integral's own item. A changed order there needs the same change here.
bool ExtractIntegralComponent(IntegralClass kind, int component, const CvObject& quantity, double& value) {
    static constexpr int kValueKinds[] = {1, 2, 6, 7, 8, 9};
    if (quantity.Long("Kind") != kValueKinds[static_cast<int>(kind)]) {
        value = kCannotCalculate;
        return false;
    }
    const Variant held = quantity.Call("Value");
    if (kind == IntegralClass::scalar) {
        value = CvObject::ToDouble(held);
        return true;
    }
    const CvObject object = CvObject::FromVariant(held);
    switch (kind) {
        case IntegralClass::vector:
            // Component 0, like a number not listed, gives the length. For X = 3 and Y = 4 that is
            // 5, while component 1 gives about 53.13 degrees.
            value = component == 1   ? std::atan2(object.Double("Y"), object.Double("X")) * kQuantityDegrees
                    : component == 2 ? object.Double("X")
                    : component == 3 ? object.Double("Y")
                                     : std::hypot(object.Double("X"), object.Double("Y"));
            return true;
        case IntegralClass::complex:
            value = component == 1   ? object.Double("Arg")
                    : component == 2 ? object.Double("Re")
                    : component == 3 ? object.Double("Im")
                                     : object.Double("Abs");
            return true;
        case IntegralClass::complexVector: {
            // A complex vector has no single value of its own, so component 0, the heading in the
            // tree, stores the sentinel.
            if (component < 1 || component > 4) {
                value = kCannotCalculate;
                return true;
            }
            if (component == 4) {
                value = object.Double("AxisRatio");
                return true;
            }
            // The major semi-axis of the field's ellipse.
            const CvObject axis = object.Object("Amplitude");
            value = component == 1   ? axis.Double("X")
                    : component == 2 ? axis.Double("Y")
                                     : std::atan2(axis.Double("Y"), axis.Double("X")) * kQuantityDegrees;
            return true;
        }
        case IntegralClass::oscillating: {
            const double average = object.Double("Average");
            const double oscillating = object.Double("Amplitude");
            // Peak is the average plus the amplitude: an average of 5 with an amplitude of 3 gives
            // 8 for component 2, 3 for component 3 and 5 otherwise.
            value = component == 2 ? average + oscillating : component == 3 ? oscillating : average;
            return true;
        }
        case IntegralClass::oscillatingVector: {
            if (component == 5) {
                value = object.Double("Amplitude");
                return true;
            }
            const CvObject average = object.Object("Average");
            const double x = average.Double("X");
            const double y = average.Double("Y");
            value = component == 2   ? std::atan2(y, x) * kQuantityDegrees
                    : component == 3 ? x
                    : component == 4 ? y
                                     : std::hypot(x, y);
            return true;
        }
        case IntegralClass::scalar:
            break;
    }
    return false;
}

namespace {

// The time is set before the contour is built and the integral taken. A missing contour ends the
// work with the sentinel MakeValueContour has stored; a ComError from the integral is turned into
// a sentinel here and does not reach the caller.
bool EvaluateIntegral(const QuantityCode& q, const CLValDescr& value, CLProblem& problem,
                      const CvObject& result, CLResult& record, const CLAnalysisData* analysis) {
    ShowValueTime(value, problem, result);
    const CvObject contour = MakeValueContour(value, result, record, analysis);
    if (!contour) return false;
    record.m_dSecond = kNoSecondValue;
    try {
        const CvObject quantity =
            result.Object("GetIntegral", {Variant(std::int32_t(q.id)), Variant(contour.Get())});
        // The class depends on the global problem kind as well as on the flags. When the reported
        // value kind does not fit, the sentinel goes straight into the record.
        ExtractIntegralComponent(IntegralClassOf(q.flags, g_nQuantityProblemType), q.component, quantity,
                                 record.m_dValue);
        // A zero integral is ambiguous, so the contour's length decides: zero length means there
        // was nothing to integrate over, while a zero on a contour with length stays a true zero.
        if (record.m_dValue == 0 && contour.Double("Length") == 0) record.m_dValue = kEmptyContour;
    } catch (const ComError&) {
        record.m_dValue = kCannotCalculate;
    }
    return true;
}

// Current, voltage or impedance of the circuit device the value names.
bool EvaluateCircuitQuantity(const QuantityCode& q, const CLValDescr& value, CLProblem& problem,
                             const CvObject& result, CLResult& record) {
    ShowValueTime(value, problem, result);
    const CvObject circuit = result.Object("CircuitResult");
    if (!circuit) return false;
    CvObject device;
    try {
        device = circuit.Object("Devices").Object("Item", {Variant(value.m_label.m_strName)});
    } catch (const ComError&) {
        return false;
    }
    if (!device) return false;
    record.m_dSecond = kNoSecondValue;
    const int id = q.id;
    const int k = q.component;
    const bool impedance = id == 64 || id == 67;
    if (impedance) {
        const CvObject u = device.Object("Voltage");
        const CvObject i = device.Object("Current");
        double z[3] = {0, 0, 0};
        if (!ComplexImpedance(u.Double("Re"), u.Double("Im"), i.Double("Re"), i.Double("Im"), z)) {
            // No current: no impedance.
            record.m_dValue = kCannotCalculate;
            return false;
        }
        // Components 1 to 3 pick real part, imaginary part and phase from z, so code 3064 reads
        // z[2]. Id 67 and component 0 give the magnitude.
        if (id == 67 || k == 0 || k > 3) {
            record.m_dValue = std::hypot(z[0], z[1]);
        } else {
            record.m_dValue = z[k - 1];
        }
        return true;
    }
    const bool current = id == 62 || id == 65;
    const CvObject phasor = device.Object(current ? "Current" : "Voltage");
    // Ids 65 and 66 have no components in the tree, so the magnitude is read whatever the
    // component says.
    if (id >= 65) {
        record.m_dValue = phasor.Double("Abs");
        return true;
    }
    // The cases follow the order of the children in FillCircuitQuantityTree; component 0, the item
    // itself, falls to the default and gives the RMS value.
    switch (k) {
        case 1:
            record.m_dValue = phasor.Double("Instant", {Variant(value.m_dTimeOrPhase)});
            break;
        case 2:
            record.m_dValue = phasor.Double("Re");
            break;
        case 3:
            record.m_dValue = phasor.Double("Im");
            break;
        case 4:
            record.m_dValue = phasor.Double("Abs");
            break;
        case 5:
            record.m_dValue = phasor.Double("Arg");
            break;
        default:
            record.m_dValue = phasor.Double("RMS");
            break;
    }
    return true;
}

}  // namespace

// A local code is component x 1000 + id with the id below 200. For an integral, 20842471 under
// kind 6 gives the remainder 471, so id 21, then component 20842 % 20 = 2 and flags 1042, which is
// 0x412.
bool DecodeQuantityCode(int code, int problemKind, QuantityCode& decoded) {
    if (code < 0) return false;
    decoded = {};
    decoded.component = (code / 1000) % 20;
    const int a = code % 1000;
    if (a < 200) {
        decoded.id = a;
        decoded.tableIndex = a;
        return true;
    }
    decoded.integral = true;
    decoded.flags = code / 20000;
    decoded.id = a < 450 ? a - 200 : a - 450;
    // The base is chosen by the kind passed in, not by the base found in the code, so the index
    // fits the current kind even if the code was made under another.
    decoded.tableIndex = decoded.id + (IsAcKind(problemKind) ? 450 : 200);
    return true;
}

// Needs no problem kind, because the remainder itself shows which base was used. The outputs stay
// untouched when it returns false.
bool SplitQuantityCode(int code, int& integralId, int& flags) {
    if (code < 0) return false;
    const int a = code % 1000;
    if (a < 200) return false;
    integralId = a < 450 ? a - 200 : a - 450;
    flags = code / 20000;
    return true;
}

// The inverse of DecodeQuantityCode. The component must stay below 20, since 20 x 1000 would
// already count as one more flag unit, and an id on base 200 must stay below 250 or it would be
// read as one on base 450.
int MakeIntegralCode(int flags, int component, int integralId, int problemKind) {
    return flags * 20000 + component * 1000 + integralId + (IsAcKind(problemKind) ? 450 : 200);
}

bool ComplexImpedance(double uRe, double uIm, double iRe, double iIm, double z[3]) {
    const double d = iRe * iRe + iIm * iIm;
    if (d == 0) return false;
    z[0] = (uRe * iRe + uIm * iIm) / d;
    z[1] = (uIm * iRe - uRe * iIm) / d;
    z[2] = std::atan2(z[1], z[0]) * kQuantityDegrees;
    return true;
}

bool EvaluateQuantityAtPoint(int code, const CvObject& result, double x, double y, double moment,
                             double& value) {
    QuantityCode q;
    // Set first, so that the early exits below already leave the sentinel.
    value = kCannotCalculate;
    if (!DecodeQuantityCode(code, g_nQuantityProblemType, q) || q.integral ||
        !IsFieldQuantityId(q.id) || q.id >= kFirstCircuitQuantity) {
        return false;
    }
    if (FieldQuantityDependsOnPhase(q.id, q.component)) {
        // ShowValuePhase reads only the moment from a value description, so an otherwise default
        // one is enough to carry it.
        CLValDescr phase;
        phase.m_dTimeOrPhase = moment;
        ShowValuePhase(phase, result);
    }
    const CvObject point =
        GetCvApplication().Object("PointXY", {Variant(x), Variant(y)});
    const CvObject fieldPoint = result.Object("GetLocalValues", {Variant(point.Get())});
    value = kNoValue;
    if (!EvaluateAtFieldPoint(q.id, q.component, fieldPoint, moment, value)) {
        value = kCannotCalculate;
        return false;
    }
    return true;
}

bool EvaluateQuantity(const CLValDescr& value, CLProblem& problem, const CvObject& result,
                      CLResult& record, const CLAnalysisData* analysis) {
    QuantityCode q;
    if (!DecodeQuantityCode(value.m_nQuantityCode, g_nQuantityProblemType, q)) {
        record.m_dValue = kCannotCalculate;
        return false;
    }
    if (q.integral) return EvaluateIntegral(q, value, problem, result, record, analysis);
    // Decoding accepts ids up to 199, so the id is checked before the comparison below; otherwise
    // a large unknown id would be taken for a circuit quantity.
    if (!IsFieldQuantityId(q.id)) {
        record.m_dValue = kCannotCalculate;
        return false;
    }
    if (q.id >= kFirstCircuitQuantity) return EvaluateCircuitQuantity(q, value, problem, result, record);
    return EvaluateFieldQuantity(q, value, problem, result, record, analysis);
}
