/*
 * Replays a sketch as late-bound calls on the application and its shapes collection. ConvertSketch
 * feeds the segments in order to one SketchDrawer, which makes vertices, reads their positions
 * back and joins them with edges; full circles skip the vertices and use bare points. Each new
 * shape is then tagged with its source id. A failed drawing call ends the run with its error text,
 * while the results of tagging are not reported to the caller.
 */
#include "addins/sketchport/sketch_conversion.h"

#include <cmath>

#include "platform/com/client/late_call.h"
#include "platform/com/com_ptr.h"

namespace Sketchport {

namespace {

using ComClient::LateCall;
using ComClient::LateGet;
using ComClient::LatePut;

constexpr double kSketchPi = 3.14159265358979323846;
const char kSketchTagGroup[] = "";

// The object a call answered (null for none), with its own reference.
ComPtr<IDispatch> SketchObjectOf(const ComClient::LateCallResult& result) {
    if (!result.Ok() || result.value.vt != VT_DISPATCH) return nullptr;
    return ComPtr<IDispatch>(result.value.pdispVal);
}

// An attribute object under the tag group counts as a tag, whatever its value is.
bool SketchHasTag(IDispatch* shape) {
    return SketchObjectOf(LateGet(shape, "Attribute", {Variant(kSketchTagGroup)})) != nullptr;
}

// A new attribute of the group "" in `model`, valued `tag`; null on failure.
ComPtr<IDispatch> SketchNewTag(IDispatch* model, const std::string& tag) {
    ComPtr<IDispatch> group =
        SketchObjectOf(LateGet(model, "Attributes", {Variant(kSketchTagGroup)}));
    ComPtr<IDispatch> attribute = SketchObjectOf(LateCall(group.Get(), "Add", DISPATCH_METHOD));
    if (attribute == nullptr || !LatePut(attribute.Get(), "Value", Variant(tag)).Ok())
        return nullptr;
    return attribute;
}

void SketchAttach(IDispatch* shape, IDispatch* attribute) {
    // Put by reference, because the property receives the attribute object itself and not a value.
    // The result is dropped, so a shape that refuses it stays untagged.
    LateCall(shape, "Attribute", DISPATCH_PROPERTYPUTREF,
             {Variant(kSketchTagGroup), Variant(attribute)});
}

void TagVertex(IDispatch* vertex, int kind, SketchId id) {
    // An existing tag is kept: if the model answers the same vertex for an end shared by two
    // segments, the id of the first segment's point stands.
    if (vertex == nullptr || SketchHasTag(vertex)) return;
    ComPtr<IDispatch> model = SketchObjectOf(LateGet(vertex, "Model"));
    ComPtr<IDispatch> tag = SketchNewTag(model.Get(), ShapeTag(kind, id));
    if (tag != nullptr) SketchAttach(vertex, tag.Get());
}

void TagEdges(IDispatch* range, int kind, SketchId id) {
    const ComClient::LateCallResult count = LateGet(range, "Count");
    if (!count.Ok()) return;
    Variant n;
    // The count is brought to VT_I4 first, so that lVal is the member to read whatever integer
    // type the program answered.
    if (FAILED(VariantChangeType(&n, &count.value, 0, VT_I4))) return;
    std::vector<ComPtr<IDispatch>> untagged;
    // Items are numbered from 1, so the last index is the count itself.
    for (std::int32_t i = 1; i <= n.lVal; ++i) {
        ComPtr<IDispatch> edge = SketchObjectOf(LateGet(range, "Item", {Variant(i)}));
        if (edge != nullptr && !SketchHasTag(edge.Get())) untagged.push_back(edge);
    }
    // Leaving here avoids adding an attribute to the model that no edge would use.
    if (untagged.empty()) return;
    ComPtr<IDispatch> model = SketchObjectOf(LateGet(range, "Model"));
    ComPtr<IDispatch> tag = SketchNewTag(model.Get(), ShapeTag(kind, id));
    if (tag == nullptr) return;
    // One attribute object is shared by all the edges of the range, since they come from the same
    // segment.
    for (const ComPtr<IDispatch>& edge : untagged) SketchAttach(edge.Get(), tag.Get());
}

class SketchDrawer {
  public:
    // The two objects are borrowed without a reference, so the caller must hold them while the
    // drawer lives. The error string may be null, in which case failures show in the result alone.
    SketchDrawer(IDispatch* app, IDispatch* shapes, std::string* error)
        : m_app(app), m_shapes(shapes), m_error(error) {}

    bool Segment(const SketchSegment& s) {
        // Skipped segments count as success; false would end the whole conversion in
        // ConvertSketch.
        if (s.construction) return true;
        switch (s.type) {
            case SegmentType::Line: {
                ComPtr<IDispatch> v1, v2;
                if (!Vertex(s.start, &v1) || !Vertex(s.end, &v2)) return false;
                // The edge runs between the positions the model reports for the two vertices, not
                // the sketch's own numbers, so its ends match the vertices as the model holds
                // them. Angle 0 makes it straight.
                return Edge(Position(v1.Get()), Position(v2.Get()), 0, 1, s.id);
            }
            case SegmentType::Arc:
                return s.fullCircle ? Circle(s) : Arc(s);
            case SegmentType::Other:
                return true;
        }
        return true;
    }

  private:
    // Returns false so that callers can pass the failure on in one statement. The fixed text
    // covers a call that succeeded without answering an object, which has no error text of its
    // own.
    bool Fail(const ComClient::LateCallResult& result) {
        if (m_error != nullptr)
            *m_error = result.error.empty() ? "no object answered" : result.error;
        return false;
    }

    bool Vertex(const SketchPoint& p, ComPtr<IDispatch>* out) {
        const ComClient::LateCallResult r =
            LateCall(m_shapes, "AddVertexXY", DISPATCH_METHOD, {Variant(p.x), Variant(p.y)});
        *out = SketchObjectOf(r);
        if (*out == nullptr) return Fail(r);
        TagVertex(out->Get(), 0, p.id);
        return true;
    }

    ComPtr<IDispatch> Position(IDispatch* vertex) {
        return SketchObjectOf(LateGet(vertex, "Point"));
    }
    ComPtr<IDispatch> Point(double x, double y) {
        return SketchObjectOf(
            LateCall(m_app, "PointXY", DISPATCH_METHOD, {Variant(x), Variant(y)}));
    }

    bool Edge(ComPtr<IDispatch> from, ComPtr<IDispatch> to, double angle, int kind, SketchId id) {
        if (from == nullptr || to == nullptr) {
            if (m_error != nullptr) *m_error = "a point of the edge could not be made";
            return false;
        }
        const ComClient::LateCallResult r =
            LateCall(m_shapes, "AddEdge", DISPATCH_METHOD,
                     {Variant(from.Get()), Variant(to.Get()), Variant(angle)});
        if (!r.Ok()) return Fail(r);
        // An answer without an object still counts as a drawn edge; it is just not tagged.
        if (ComPtr<IDispatch> range = SketchObjectOf(r)) TagEdges(range.Get(), kind, id);
        return true;
    }

    bool Circle(const SketchSegment& s) {
        // A start the program could not give: the circle starts at the
        // centre + (r, 0), never from undetermined numbers.
        const double px = s.startKnown ? s.start.x : s.center.x + s.radius;
        const double py = s.startKnown ? s.start.y : s.center.y;
        // The point opposite the start, found by mirroring it through the centre. With centre (1,
        // 2), radius 3 and no known start, p is (4, 2) and q is (-2, 2).
        const double qx = 2 * s.center.x - px, qy = 2 * s.center.y - py;
        // Two half turns in the same sense, p to q and back to p, close the circle. Both halves
        // carry the circle's id, and the second is not tried if the first fails.
        return Edge(Point(px, py), Point(qx, qy), kSketchPi, 2, s.id) &&
               Edge(Point(qx, qy), Point(px, py), kSketchPi, 2, s.id);
    }

    bool Arc(const SketchSegment& s) {
        SketchPoint from = s.start, to = s.end;
        // Edges are drawn counterclockwise, so a clockwise arc is taken from its other end. The
        // points are swapped whole, with their ids, so each vertex still gets the tag of its own
        // point.
        if (s.direction == -1) std::swap(from, to);
        ComPtr<IDispatch> v1, v2;
        if (!Vertex(from, &v1) || !Vertex(to, &v2)) return false;
        const double ux = from.x - s.center.x, uy = from.y - s.center.y;
        const double wx = to.x - s.center.x, wy = to.y - s.center.y;
        // The signed angle between the two radii, from their cross and dot products, in the range
        // -pi to pi.
        double angle = std::atan2(ux * wy - uy * wx, ux * wx + uy * wy);
        // Brings the sweep to the counterclockwise one. Around the origin, (1, 0) to (0, 1) gives
        // pi/2 as it is, while (1, 0) to (0, -1) gives -pi/2 and becomes 3pi/2.
        if (angle < 0) angle += 2 * kSketchPi;
        return Edge(Position(v1.Get()), Position(v2.Get()), angle, 2, s.id);
    }

    IDispatch* m_app;
    IDispatch* m_shapes;
    std::string* m_error;
};

}  // namespace

// Kind 1 with id {42, 0} gives "1:42:0".
std::string ShapeTag(int kind, SketchId id) {
    return std::to_string(kind) + ":" + std::to_string(id.a) + ":" + std::to_string(id.b);
}

// An empty sketch succeeds without a call, and the error string is left as it was on success.
bool ConvertSketch(IDispatch* app, IDispatch* shapes, const Sketch& sketch, std::string* error) {
    SketchDrawer drawer(app, shapes, error);
    for (const SketchSegment& segment : sketch.segments)
        if (!drawer.Segment(segment)) return false;
    return true;
}

}  // namespace Sketchport
