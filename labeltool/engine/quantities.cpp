#include "labeltool/engine/quantities.h"

#include <cmath>

#include "labeltool/engine/common_helpers.h"
#include "labeltool/engine/engine_globals.h"
#include "labeltool/engine/engine_ui.h"
#include "labeltool/engine/problem_record.h"
#include "labeltool/engine/value_descr.h"

namespace {

constexpr double kQuantityDegrees = 57.29577951308232;

bool IsAcKind(int kind) { return kind == 6 || kind == 8; }

void QuantityNotAvailable(CLResult& record, const char* what) {
    ReportOnce(std::string(what) + " is not available in this build.");
    record.m_dValue = kCannotCalculate;
}

// A vector member of a field point: magnitude, X, Y.
double FieldVectorComponent(const CvObject& vector, int component) {
    const double x = vector.Double("X");
    const double y = vector.Double("Y");
    if (component == 1) return x;
    if (component == 2) return y;
    return std::hypot(x, y);
}

// Field and coordinate quantities 1..9 of the static kinds at one point.
bool FieldValueAtPoint(int id, int component, const CvObject& point, const CvObject& fieldPoint,
                       double& value) {
    switch (id) {
        case 1:
            value = point.Double("X");
            return true;
        case 2:
            value = point.Double("Y");
            return true;
        case 3:
            value = std::hypot(point.Double("X"), point.Double("Y"));
            return true;
        case 4:
            value = std::atan2(point.Double("Y"), point.Double("X")) * kQuantityDegrees;
            return true;
        case 5:
            value = fieldPoint.Double("Potential");
            return true;
        case 6:
            value = FieldVectorComponent(fieldPoint.Object("Grad"), component);
            return true;
        case 7:
            value = FieldVectorComponent(fieldPoint.Object("KGrad"), component);
            return true;
        case 8:
            value = fieldPoint.Double("Energy");
            return true;
        default:
            return false;
    }
}

bool EvaluateFieldQuantity(const QuantityCode& q, const CLValDescr& value, CLProblem& problem,
                           const CvObject& result, CLResult& record) {
    const int kind = g_nQuantityProblemType;
    if (q.id > 8 || (q.id >= 5 && (kind == 4 || IsAcKind(kind)))) {
        QuantityNotAvailable(record, "This field quantity");
        return false;
    }
    if (value.m_label.m_nKind != kVertexLabel || value.m_bCompoundContour) {
        QuantityNotAvailable(record, "The extremes of a field quantity along a contour");
        return false;
    }
    if (problem.m_pProblem.Bool("TimeStepping")) result.Put("Time", Variant(value.m_dTimeOrPhase));
    problem.m_pProblem.Call("LoadModel");
    const CvObject vertices = problem.m_pProblem.Object("Model").Object("Shapes").Object(
        "Labeled", {Variant(value.m_label.m_strName), Variant(""), Variant("")});
    const long count = vertices.Long("Count");
    double maximum = -1e30;
    double minimum = 1e30;
    const CvObject app = GetCvApplication();
    for (long i = 1; i <= count; ++i) {
        const CvObject vertex = vertices.Object("Item", {Variant(std::int32_t(i))});
        const CvObject point = vertex.Object("Point");
        const CvObject where = app.Object("PointXY", {Variant(point.Double("X")), Variant(point.Double("Y"))});
        CvObject fieldPoint;
        if (q.id >= 5) fieldPoint = result.Object("GetLocalValues", {Variant(where.Get())});
        double v = kCannotCalculate;
        if (!FieldValueAtPoint(q.id, q.component, where, fieldPoint, v)) v = kCannotCalculate;
        maximum = std::max(maximum, v);
        minimum = std::min(minimum, v);
    }
    if (count == 0) {
        record.m_dValue = kUnknownLabel;
        record.m_dSecond = 1e30;
        return false;
    }
    record.m_dValue = maximum;
    record.m_dSecond = minimum;
    return true;
}

}  // namespace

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

namespace {

bool EvaluateIntegral(const QuantityCode& q, const CLValDescr& value, CLProblem& problem,
                      const CvObject& result, CLResult& record, const CLAnalysisData* analysis) {
    if (IsAcKind(g_nQuantityProblemType) && (q.flags & 0x800) == 0) {
        QuantityNotAvailable(record, "Integrals of AC problems");
        return false;
    }
    if (problem.m_pProblem.Bool("TimeStepping")) result.Put("Time", Variant(value.m_dTimeOrPhase));
    CvObject contour;
    try {
        if (value.m_bCompoundContour) {
            if (analysis == nullptr || value.m_nContourIndex < 0 ||
                value.m_nContourIndex >= static_cast<int>(analysis->m_contours.size())) {
                record.m_dValue = kCannotMakeContour;
                return false;
            }
            contour = BuildCvContour(
                analysis->m_contours[static_cast<std::size_t>(value.m_nContourIndex)], result);
        } else {
            contour = result.Object("GetFieldWindow", {Variant(std::int32_t{1})}).Object("Contour");
            contour.Call("Delete", {Variant(true)});
            const bool edge = value.m_label.m_nKind == kEdgeLabel;
            if (!contour.Bool(edge ? "AddLabelEdges" : "AddLabelBlocks",
                              {Variant(value.m_label.m_strName)})) {
                record.m_dValue = edge ? kEdgeNotAdded : kBlockNotAdded;
                return false;
            }
        }
    } catch (const ComError& error) {
        // The contour cannot be built: the engine's own sentinel; a member
        // this build's main program lacks is told once.
        const std::string text = error.what();
        if (text.find("not available in this build") != std::string::npos) ReportOnce(text);
        record.m_dValue = kCannotMakeContour;
        return false;
    }
    record.m_dSecond = kNoSecondValue;
    const CvObject quantity = result.Object("GetIntegral", {Variant(std::int32_t(q.id)), Variant(contour.Get())});
    if ((q.flags & 0x4) != 0) {
        const CvObject vector = CvObject::FromVariant(quantity.Call("Value"));
        switch (q.component) {
            case 1:
                record.m_dValue = std::atan2(vector.Double("Y"), vector.Double("X")) * kQuantityDegrees;
                break;
            case 2:
                record.m_dValue = vector.Double("X");
                break;
            case 3:
                record.m_dValue = vector.Double("Y");
                break;
            default:
                record.m_dValue = std::hypot(vector.Double("X"), vector.Double("Y"));
                break;
        }
    } else {
        record.m_dValue = CvObject::ToDouble(quantity.Call("Value"));
    }
    if (record.m_dValue == 0 && contour.Double("Length") == 0) record.m_dValue = kEmptyContour;
    return true;
}

bool EvaluateCircuitQuantity(const QuantityCode& q, const CLValDescr&, CLResult& record) {
    record.m_dSecond = kNoSecondValue;
    (void)q;
    QuantityNotAvailable(record, "Circuit results (CircuitResult)");
    return false;
}

}  // namespace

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
    decoded.tableIndex = decoded.id + (IsAcKind(problemKind) ? 450 : 200);
    return true;
}

bool SplitQuantityCode(int code, int& integralId, int& flags) {
    if (code < 0) return false;
    const int a = code % 1000;
    if (a < 200) return false;
    integralId = a < 450 ? a - 200 : a - 450;
    flags = code / 20000;
    return true;
}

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

bool EvaluateQuantity(const CLValDescr& value, CLProblem& problem, const CvObject& result,
                      CLResult& record, const CLAnalysisData* analysis) {
    QuantityCode q;
    if (!DecodeQuantityCode(value.m_nQuantityCode, g_nQuantityProblemType, q)) {
        record.m_dValue = kCannotCalculate;
        return false;
    }
    if (q.integral) return EvaluateIntegral(q, value, problem, result, record, analysis);
    if (q.id >= 62 && q.id <= 67) return EvaluateCircuitQuantity(q, value, record);
    if (q.id < 1 || q.id > 67) {
        record.m_dValue = kCannotCalculate;
        return false;
    }
    return EvaluateFieldQuantity(q, value, problem, result, record);
}
