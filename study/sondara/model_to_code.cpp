/*
 * Reads the shapes of a model through late-bound COM calls into plain structs, then prints those
 * structs as C++ statements that rebuild the model. WriteModelAsCode joins the two halves:
 * ReadBasicModel fills BasicModelShapes, and WriteBuildModelAsCode turns it into text without
 * touching COM. Edge numbers tie the halves together, since they are given out in reading order,
 * written as user data and used again to find edges for labels. Helpers report a failed read by
 * throwing ModelCodeReadFailure, which ReadBasicModel catches and turns into a message; numbers
 * that cannot be written throw std::invalid_argument instead.
 */
#include "study/sondara/model_to_code.h"

#include <charconv>
#include <cmath>
#include <filesystem>
#include <limits>
#include <map>
#include <numbers>
#include <stdexcept>
#include <utility>

#include "platform/com/bstr.h"
#include "platform/com/client/late_call.h"
#include "platform/com/com_ptr.h"
#include "platform/com/variant.h"
#include "study/sondara/cpp_text.h"
#include "study/sondara/sondara_texts.h"

namespace sondara {

namespace {

// A call of the main program that failed while the basic model was read.
struct ModelCodeReadFailure : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The shape kinds of the object model (`Shape::Type`).
constexpr std::int32_t kModelCodeEdgeKind = 2;

// Turns a null object and a failed call into the same exception, so callers can chain reads
// without testing each one. The text carried here ends up in the message shown after a failed
// conversion.
Variant ModelCodeGet(IDispatch* object, const std::string& member, std::vector<Variant> args = {}) {
    if (object == nullptr) throw ModelCodeReadFailure(member + ": no object");
    ComClient::LateCallResult r = ComClient::LateGet(object, member, std::move(args));
    if (!r.Ok()) throw ModelCodeReadFailure(r.error);
    return std::move(r.value);
}

// The object a member answers; null for Nothing.
ComPtr<IDispatch> ModelCodeObject(IDispatch* object, const std::string& member,
                                  std::vector<Variant> args = {}) {
    Variant v = ModelCodeGet(object, member, std::move(args));
    ComPtr<IDispatch> result;
    if (v.vt == VT_DISPATCH && v.pdispVal != nullptr) {
        result = ComPtr<IDispatch>(v.pdispVal);
    } else if (v.vt == VT_UNKNOWN && v.punkVal != nullptr) {
        // QueryInterface hands over a reference of its own, so it is attached rather than wrapped
        // like the pointer above, which still belongs to the variant.
        void* raw = nullptr;
        if (SUCCEEDED(v.punkVal->QueryInterface(IID_IDispatch, &raw)))
            result.Attach(static_cast<IDispatch*>(raw));
    }
    return result;
}

// For members that must answer an object. Where Nothing is a valid answer, as for the side of an
// edge, ModelCodeObject is called directly.
ComPtr<IDispatch> ModelCodeNeeded(IDispatch* object, const std::string& member,
                                  std::vector<Variant> args = {}) {
    ComPtr<IDispatch> result = ModelCodeObject(object, member, std::move(args));
    if (!result) throw ModelCodeReadFailure(member + ": Nothing");
    return result;
}

// Conversion goes into a second variant, so an integer or numeric text from the main program is
// accepted too. Infinity and NaN stop here because no C++ literal could be written for them.
double ModelCodeDouble(IDispatch* object, const std::string& member) {
    Variant v = ModelCodeGet(object, member);
    Variant number;
    if (FAILED(number.ChangeType(VT_R8, &v))) throw ModelCodeReadFailure(member + ": not a number");
    if (!std::isfinite(number.dblVal)) throw ModelCodeReadFailure(member + ": not finite");
    return number.dblVal;
}

std::int32_t ModelCodeLong(IDispatch* object, const std::string& member,
                           std::vector<Variant> args = {}) {
    Variant v = ModelCodeGet(object, member, std::move(args));
    Variant number;
    if (FAILED(number.ChangeType(VT_I4, &v))) throw ModelCodeReadFailure(member + ": not a number");
    return number.lVal;
}

bool ModelCodeBool(IDispatch* object, const std::string& member) {
    Variant v = ModelCodeGet(object, member);
    Variant flag;
    if (FAILED(flag.ChangeType(VT_BOOL, &v)))
        throw ModelCodeReadFailure(member + ": not a Boolean");
    // A COM true is -1, not 1, so the test is against zero.
    return flag.boolVal != 0;
}

std::string ModelCodeText(IDispatch* object, const std::string& member) {
    Variant v = ModelCodeGet(object, member);
    // A member without a value reads as empty text, which the label code treats as no label,
    // rather than as a failure.
    if (v.vt == VT_EMPTY || v.vt == VT_NULL) return {};
    Variant text;
    if (FAILED(text.ChangeType(VT_BSTR, &v))) throw ModelCodeReadFailure(member + ": not a text");
    return Utf8FromBstr(text.bstrVal);
}

// The id of a bound shape; nothing for an object bound to no shape (the
// outer side of the model), which answers without an id.
bool ModelCodeShapeId(IDispatch* shape, std::int32_t* id) {
    // There are two ways out besides an id: false for a missing shape or one without an id, and an
    // exception when the call itself fails. `id` is written only when the result is true.
    if (shape == nullptr) return false;
    ComClient::LateCallResult r = ComClient::LateGet(shape, "ID");
    if (!r.Ok()) throw ModelCodeReadFailure(r.error);
    // The call succeeded at this point, so any code other than S_OK is the answer of an object
    // that has no id.
    if (r.hr != S_OK) return false;
    Variant number;
    if (FAILED(number.ChangeType(VT_I4, &r.value))) return false;
    *id = number.lVal;
    return true;
}

ModelPoint ModelCodePoint(IDispatch* point) {
    return {ModelCodeDouble(point, "X"), ModelCodeDouble(point, "Y")};
}

ModelPoint ModelCodeVertexPoint(IDispatch* vertex) {
    ComPtr<IDispatch> point = ModelCodeNeeded(vertex, "Point");
    return ModelCodePoint(point.Get());
}

// The items of a collection or range, 1-based, in its own order.
template <class Visit>
void ModelCodeEach(IDispatch* range, Visit visit) {
    // The count is read once, so `visit` must not add or remove items. The pointer it receives is
    // released at the end of the step and must not be kept. An exception from `visit` or from a
    // missing item ends the whole walk.
    const std::int32_t count = ModelCodeLong(range, "Count");
    for (std::int32_t i = 1; i <= count; ++i) {
        ComPtr<IDispatch> item = ModelCodeNeeded(range, "Item", {Variant(i)});
        visit(item.Get());
    }
}

// The full names of the model documents open now.
std::vector<std::string> ModelCodeOpenModels(IDispatch* models) {
    std::vector<std::string> names;
    ModelCodeEach(models, [&](IDispatch* doc) { names.push_back(ModelCodeText(doc, "FullName")); });
    return names;
}

// Edges have to be read first: blocks refer to them by number, and those numbers exist only once
// `numbers` is filled. `shapes` is appended to, not cleared, so it should arrive empty.
void ModelCodeReadShapes(IDispatch* model, BasicModelShapes& shapes) {
    ComPtr<IDispatch> all = ModelCodeNeeded(model, "Shapes");
    ComPtr<IDispatch> edges = ModelCodeNeeded(all.Get(), "Edges");
    // Edge numbers by shape id: 32 bits, as many as the model holds.
    std::map<std::int32_t, std::int32_t> numbers;
    ModelCodeEach(edges.Get(), [&](IDispatch* edge) {
        // Edge numbers are stored in 32 bits, and the cast below must not overflow.
        if (shapes.edges.size() >=
            static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()))
            throw ModelCodeReadFailure("too many edges");
        BasicModelEdge e;
        ComPtr<IDispatch> start = ModelCodeNeeded(edge, "StartVertex");
        ComPtr<IDispatch> end = ModelCodeNeeded(edge, "EndVertex");
        e.start = ModelCodeVertexPoint(start.Get());
        e.end = ModelCodeVertexPoint(end.Get());
        const double radius = ModelCodeDouble(edge, "Radius");
        ModelPoint center;
        // A straight edge has radius 0 and its centre is not asked for; the zero point passed on
        // is unused because ModelArcAngle returns before reading it.
        if (radius != 0) center = ModelCodePoint(ModelCodeNeeded(edge, "Center").Get());
        e.angle = ModelArcAngle(e.start, e.end, center, radius);
        e.label = ModelCodeText(edge, "Label");
        std::int32_t id = 0;
        if (!ModelCodeShapeId(edge, &id)) throw ModelCodeReadFailure("an edge without id");
        shapes.edges.push_back(std::move(e));
        // The size is taken after the push, so the first edge gets number 1. That matches the
        // counting in WriteBuildModelAsCode and leaves 0 free to mean that no edge has been found.
        numbers[id] = static_cast<std::int32_t>(shapes.edges.size());
    });

    ComPtr<IDispatch> vertices = ModelCodeNeeded(all.Get(), "Vertices");
    // Every vertex is kept, not just the isolated ones, because a vertex at the end of an edge may
    // carry a label that has to be written later.
    ModelCodeEach(vertices.Get(), [&](IDispatch* vertex) {
        BasicModelVertex v;
        v.point = ModelCodeVertexPoint(vertex);
        v.isolated = ModelCodeBool(vertex, "Isolated");
        v.label = ModelCodeText(vertex, "Label");
        shapes.vertices.push_back(std::move(v));
    });

    ComPtr<IDispatch> blocks = ModelCodeNeeded(all.Get(), "Blocks");
    ModelCodeEach(blocks.Get(), [&](IDispatch* block) {
        BasicModelBlock b;
        b.label = ModelCodeText(block, "Label");
        // A block is recorded only to restore its label; the area itself comes back with its
        // edges.
        if (b.label.empty()) return;
        std::int32_t id = 0;
        if (!ModelCodeShapeId(block, &id)) throw ModelCodeReadFailure("a block without id");
        // The first edge of the boundary that has the block itself on a
        // side: an edge of a hole has the hole's own area there, which the
        // rebuilt model would not find again through that edge.
        ComPtr<IDispatch> boundary = ModelCodeNeeded(block, "Boundary", {Variant(std::int32_t{0})});
        const std::int32_t count = ModelCodeLong(boundary.Get(), "Count");
        // Stops at the first edge that has this block on a side. For block 7 and an edge numbered
        // 3 with block 9 on its left and 7 on its right, the result is edge 3 with onLeft false.
        for (std::int32_t i = 1; i <= count && b.edge == 0; ++i) {
            ComPtr<IDispatch> edge = ModelCodeNeeded(boundary.Get(), "Item", {Variant(i)});
            if (ModelCodeLong(edge.Get(), "Type") != kModelCodeEdgeKind)
                throw ModelCodeReadFailure("a block's boundary holds a shape that is not an edge");
            std::int32_t edgeId = 0;
            // A boundary edge without an id cannot be looked up, so the next one is tried; an edge
            // with an id that was never numbered is an error.
            if (!ModelCodeShapeId(edge.Get(), &edgeId)) continue;
            const auto number = numbers.find(edgeId);
            if (number == numbers.end()) throw ModelCodeReadFailure("a boundary edge of no number");
            std::int32_t side = 0;
            // The object for the side lives until the whole condition has been evaluated, so the
            // raw pointer stays valid during the call. A side with no shape returns false, and
            // `side` is then not compared.
            if (ModelCodeShapeId(ModelCodeObject(edge.Get(), "Left").Get(), &side) && side == id) {
                b.edge = number->second;
                b.onLeft = true;
            } else if (ModelCodeShapeId(ModelCodeObject(edge.Get(), "Right").Get(), &side) &&
                       side == id) {
                b.edge = number->second;
                b.onLeft = false;
            }
        }
        // Still 0 means no edge leads to the block, and its label could not be placed by the
        // generated code.
        if (b.edge == 0) throw ModelCodeReadFailure("a labelled block without boundary edges");
        shapes.blocks.push_back(std::move(b));
    });
}

// A coordinate or angle as an invariant C++ double literal of its single-
// precision value, the precision the model keeps: the shortest digits that
// read back as that value.
std::string ModelCodeNumber(double value) {
    // Narrowing before printing keeps the digits short: the shortest text for a float is not
    // padded with the extra digits of a double. A finite double can still be too large, such as
    // 1e39, so both values are tested.
    const float single = static_cast<float>(value);
    if (!std::isfinite(value) || !std::isfinite(single))
        throw std::invalid_argument("a model number that does not fit single precision");
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, single);
    std::string text(buffer, result.ptr);
    // Without a point or exponent the text would be an integer literal: 25 prints as "25" and
    // becomes "25.0", while "1e+20" is already a floating literal.
    if (text.find_first_of(".e") == std::string::npos) text += ".0";
    return text;
}

std::string ModelCodePointXY(ModelPoint p) {
    return "CV.PointXY(" + ModelCodeNumber(p.x) + ", " + ModelCodeNumber(p.y) + ")";
}

// Writes one progress line, indented to sit inside the generated try block.
void ModelCodeState(std::string& out, const char* text) {
    out += "        Mess->SetState(" + CppStringLiteral(text) + ", Cancel);\n";
}

}  // namespace

// Takes the angle between the vectors from the centre to both ends, from their cross and dot
// products. With the centre at the origin, (1,0) to (0,1) gives cross 1 and dot 0, so pi/2; the
// reverse direction gives -pi/2, which becomes 3 pi/2.
double ModelArcAngle(ModelPoint start, ModelPoint end, ModelPoint center, double radius) {
    if (radius == 0 || (start.x == end.x && start.y == end.y)) return 0;
    const double ux = start.x - center.x;
    const double uy = start.y - center.y;
    const double vx = end.x - center.x;
    const double vy = end.y - center.y;
    const double cross = ux * vy - uy * vx;
    // The comparison is exact, with no tolerance. Ends that coincide have already returned 0, so
    // this serves ends such as (1,0) and (-1,0) around the origin.
    if (cross == 0) return std::numbers::pi;
    double angle = std::atan2(cross, ux * vx + uy * vy);
    // atan2 answers between -pi and pi, so arcs longer than a half turn come out negative and are
    // shifted by a full turn.
    if (angle < 0) angle += 2 * std::numbers::pi;
    return angle;
}

// Works in two stages with different messages: failures up to the Open call return the open error,
// and later ones the conversion error. An empty result means success.
std::string ReadBasicModel(IDispatch* application, const std::string& path,
                           BasicModelShapes& shapes) {
    const std::string openError =
        SondaraText(kTextOpenModelHead) + path + SondaraText(kTextOpenModelTail);
    // A path without a file is named in the wizard's own words before the
    // main program is asked (it answers Nothing with an error of its own).
    std::error_code ec;
    // The overload with an error code does not throw; a path that cannot be examined counts as not
    // being a file.
    if (!std::filesystem::is_regular_file(path, ec)) return openError;
    ComPtr<IDispatch> models;
    std::vector<std::string> openBefore;
    ComPtr<IDispatch> model;
    try {
        models = ModelCodeNeeded(application, "Models");
        // The list must be taken before Open. Taken afterwards it would contain the model opened
        // here, which would then be mistaken for one of the user's and left open.
        openBefore = ModelCodeOpenModels(models.Get());
        ComClient::LateCallResult opened =
            ComClient::LateCall(models.Get(), "Open", DISPATCH_METHOD, {Variant(path)});
        if (!opened.Ok()) return openError;
        // A call that succeeds without answering an object leaves `model` null, which is reported
        // below as a conversion error.
        if (opened.value.vt == VT_DISPATCH && opened.value.pdispVal != nullptr)
            model = ComPtr<IDispatch>(opened.value.pdispVal);
    } catch (const ModelCodeReadFailure&) {
        return openError;
    }
    if (!model) return SondaraText(kTextConvertModel);

    // A model the user had open stays open; one opened here is closed
    // without saving, whatever happens while it is read.
    bool ownOpen = true;
    std::string error;
    try {
        const std::string name = ModelCodeText(model.Get(), "FullName");
        // Both names come from the main program, so they are compared in its own spelling; `path`
        // may be written differently for the same file.
        for (const std::string& before : openBefore)
            if (before == name) ownOpen = false;
        ModelCodeReadShapes(model.Get(), shapes);
    } catch (const ModelCodeReadFailure& failure) {
        // The member that failed tells the user (and us) where.
        error = SondaraText(kTextConvertModel) + "\n" + failure.what();
    }
    // Runs after the try block so that a failed read reaches it too. The result of Close is not
    // examined and does not change `error`.
    if (ownOpen)
        ComClient::LateCall(model.Get(), "Close", DISPATCH_METHOD, {Variant(false), Variant("")});
    return error;
}

// Emits the statements in an order they depend on: shapes are deleted, edges and loose vertices
// added, and only then labels set, since each label is attached by searching the rebuilt shapes.
std::string WriteBuildModelAsCode(const GeneratorRequest& request, const BasicModelShapes& shapes) {
    std::string out;
    out +=
        "/// Builds the model afresh from the statements below and changes it for the current "
        "geometric inputs.\n";
    out += "void " + request.name + "::BuildModel() {\n";
    // The flags follow this build's outcome: a failure leaves them false.
    out += "    Built = Meshed = Saved = false;\n";
    out += "    try {\n";
    out += "        if (auto Res = Prb.Result()) Res.Close();\n";
    // The problem's model file holds the model the statements replace; it
    // is loaded when the problem has none open (the first point, or after
    // a solve closed it).
    out += "        auto Mdl = Prb.Model();\n";
    out += "        if (!Mdl) {\n";
    out += "            Prb.LoadModel();\n";
    out += "            Mdl = Prb.Model();\n";
    out += "        }\n";
    out +=
        "        if (!Mdl) throw std::runtime_error(\"The problem has no model to build in.\");\n";
    out += "        auto Shps = Mdl.Shapes();\n";
    ModelCodeState(out, "Deleting old model");
    out += "        Shps.RemoveMesh();\n";
    // Starting from no shapes also means that no earlier edge can carry one of the numbers given
    // out below.
    out += "        Shps.Delete();\n";
    out += "        // ------------------------------------------------------------------\n";
    out +=
        "        // TODO: the statements below rebuild the basic model; change them to make the\n";
    out += "        // model depend on the geometric inputs.\n";
    ModelCodeState(out, "Building new model");

    // Held in 64 bits so that the range check on block edges compares signed values without
    // narrowing the size.
    const auto edgeCount = static_cast<std::int64_t>(shapes.edges.size());
    std::int64_t number = 0;
    for (const BasicModelEdge& e : shapes.edges) {
        ++number;
        // For a straight fifth edge from (0,0) to (25,0) this writes Shps.AddEdge(CV.PointXY(0.0,
        // 0.0), CV.PointXY(25.0, 0.0), 0.0).Item(1).SetUserData(5).
        out += "        Shps.AddEdge(" + ModelCodePointXY(e.start) + ", " +
               ModelCodePointXY(e.end) + ", " + ModelCodeNumber(e.angle) +
               ").Item(1).SetUserData(" + std::to_string(number) + ");\n";
    }

    out += "\n        // Vertices that belong to no edge.\n";
    for (const BasicModelVertex& v : shapes.vertices) {
        // The other vertices come into being as the ends of the edges above.
        if (!v.isolated) continue;
        out += "        Shps.AddVertexXY(" + ModelCodeNumber(v.point.x) + ", " +
               ModelCodeNumber(v.point.y) + ");\n";
    }

    out +=
        "\n        // Labels of vertices, each found again as the vertex nearest to its place.\n";
    ModelCodeState(out, "Labeling vertices");
    for (const BasicModelVertex& v : shapes.vertices) {
        if (v.label.empty()) continue;
        // The position is printed by the same function as the edge ends, so the searched point and
        // the rebuilt vertex are rounded alike.
        out += "        Shps.Vertices().Nearest(" + ModelCodePointXY(v.point) +
               ").Item(1).SetLabel(" + CppStringLiteral(v.label) + ");\n";
    }

    out += "\n        // Labels of edges, each found again by its number.\n";
    ModelCodeState(out, "Labeling edges");
    number = 0;
    for (const BasicModelEdge& e : shapes.edges) {
        // Counting comes before the skip, so an unlabelled edge still uses up its number. If only
        // the second edge has a label, the line must say Flagged(2), not Flagged(1).
        ++number;
        if (e.label.empty()) continue;
        out += "        Shps.Edges().Flagged(" + std::to_string(number) + ").Item(1).SetLabel(" +
               CppStringLiteral(e.label) + ");\n";
    }

    out +=
        "\n        // Labels of blocks, each reached through an edge of its boundary, on the side "
        "where it lies.\n";
    ModelCodeState(out, "Labeling blocks");
    for (const BasicModelBlock& b : shapes.blocks) {
        if (b.label.empty()) continue;
        // Blocks from ModelCodeReadShapes already meet this; the check is for shapes filled in
        // elsewhere, where a block left at edge 0 would produce a search for a number that no edge
        // has.
        if (b.edge < 1 || b.edge > edgeCount)
            throw std::invalid_argument("a block label names edge " + std::to_string(b.edge) +
                                        " of " + std::to_string(edgeCount));
        out += "        Shps.Edges().Flagged(" + std::to_string(b.edge) + ")." +
               (b.onLeft ? "Left" : "Right") + "().SetLabel(" + CppStringLiteral(b.label) + ");\n";
    }

    out += "\n        // End of the model building.\n";
    out += "        // ------------------------------------------------------------------\n\n";
    // The basic model is complete and labelled before ModifyModel runs, so that member can find
    // shapes by label. If it leaves Cancel set, the return keeps all three flags false as cleared
    // at the start.
    out += "        ModifyModel();\n";
    out += "        if (Cancel) return;\n";
    // The model is fetched again so that the flags describe what the problem holds after
    // ModifyModel. The tests on Built in the next lines keep a null model from being used.
    out += "        Mdl = Prb.Model();\n";
    out += "        Built = static_cast<bool>(Mdl);\n";
    out += "        Meshed = Built && Mdl.Shapes().Meshed() == Calvora::cvAllMeshed;\n";
    out += "        Saved = Built && Mdl.Saved();\n";
    ModelCodeState(out, "Ready");
    out += "    } catch (const std::exception& e) {\n";
    out += "        Mess->SetError(AK::akCritical | AK::akServerError,\n";
    out +=
        "                       std::string(\"Model building caused Calvora error.\") + \"\\n\" + "
        "e.what(), Cancel);\n";
    out += "    }\n";
    out += "}\n\n\n";
    return out;
}

// On failure `text` stays empty and `error` is set, so callers need to test only Ok().
ModelCode WriteModelAsCode(IDispatch* application, const GeneratorRequest& request) {
    ModelCode code;
    BasicModelShapes shapes;
    code.error = ReadBasicModel(application, request.model, shapes);
    if (!code.Ok()) return code;
    try {
        code.text = WriteBuildModelAsCode(request, shapes);
    } catch (const std::invalid_argument&) {
        code.error = SondaraText(kTextConvertModel);
    }
    return code;
}

}  // namespace sondara
