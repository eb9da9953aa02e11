/*
 * Checks that the node, edge and area records of a model form a sound topology, working on record
 * numbers instead of pointers. Edge i owns tips 2i and 2i+1, and arrays indexed by tip, vertex or
 * area note who claimed what, so a double claim or an unclaimed tip ends in a refusal. The steps
 * build on each other: ring links are set and proved first, vertices then claim rings, edges read
 * the vertices found that way, and areas set their parents before claiming a lone vertex or a
 * contour. CheckDocumentRecords runs this order over a live document.
 */
#include "model/model_record_check.h"

#include <algorithm>
#include <cmath>
#include <sstream>
#include <stdexcept>
#include <type_traits>
#include <vector>

#include "model/model_doc.h"
#include "model/model_records.h"
#include "model/pool_positions.h"

using namespace ModelOnlySpace;

namespace ModelSpace {

namespace {

std::string RecordNumberText(int64_t value) { return std::to_string(value); }

// Splits a tip reference back into edge and side: reference 7 reads "edge record 3 tip 1".
std::string TipName(int32_t reference) {
    return "edge record " + RecordNumberText(reference / 2) + " tip " + RecordNumberText(reference % 2);
}

// Six significant digits, not six decimals: 1234567.0 comes out as 1.23457e+06.
std::string Value(double value) {
    std::ostringstream out;
    out.precision(6);
    out << value;
    return out.str();
}

std::string PointText(FloatPoint p) { return "(" + Value(p.x) + ", " + Value(p.y) + ")"; }

bool Finite(FloatPoint p) { return std::isfinite(p.x) && std::isfinite(p.y); }

double Magnitude(FloatPoint p) {
    return std::max(std::fabs(static_cast<double>(p.x)), std::fabs(static_cast<double>(p.y)));
}

// Both coordinates are widened to double before the subtraction, so the difference is not rounded
// to float first.
double Distance(FloatPoint a, FloatPoint b) {
    return std::hypot(static_cast<double>(a.x) - b.x, static_cast<double>(a.y) - b.y);
}

}  // namespace

// The counts must not be negative, as the casts to an unsigned size would turn them into huge
// ones. In the tip and parent arrays -1 means not set or not claimed yet; record 0 is a valid
// owner, so 0 could not serve for that.
ModelRecordCheck::ModelRecordCheck(int32_t edgeCount, int32_t vertices, int32_t areaCount,
                                   Refusal refusal)
    : refuse(std::move(refusal)), vertexCount(vertices) {
    // Doubled in 64 bits, because twice a large int32 edge count can exceed the int32 range.
    const auto tips = static_cast<std::size_t>(2 * static_cast<int64_t>(edgeCount));
    tipNext.assign(tips, -1);
    tipVertex.assign(tips, -1);
    tipArea.assign(tips, -1);
    areaParent.assign(static_cast<std::size_t>(areaCount), -1);
    vertexHeld.assign(static_cast<std::size_t>(vertices), 0);
}

// Leaves only by an exception, the callback's or its own. The checks rely on that: after a refused
// range test they go straight on to index with the value tested.
void ModelRecordCheck::Refuse(const std::string& detail) const {
    refuse(detail);
    // A refusal that returns would let broken records through.
    throw std::logic_error("model record refusal returned: " + detail);
}

// Stores the link unchecked, so -1 may go in; `tip` itself must be in range. CheckRingLinks judges
// the values once every link is set.
void ModelRecordCheck::SetRingLink(int32_t tip, int32_t next) {
    tipNext[static_cast<std::size_t>(tip)] = next;
}

// Proves that the links are a permutation of the tips: each of the n links names a tip in range
// and no tip is named twice, so every tip is named exactly once. With links 0→1, 1→0, 2→1 the
// third is refused, since namedBy[1] already holds 0.
void ModelRecordCheck::CheckRingLinks() {
    std::vector<int32_t> namedBy(tipNext.size(), -1);
    for (std::size_t r = 0; r < tipNext.size(); ++r) {
        const int32_t next = tipNext[r];
        // Catches -1 as well as a number past the last tip; without this the lookup in namedBy
        // below would leave the array.
        if (next < 0 || static_cast<std::size_t>(next) >= tipNext.size()) {
            Refuse("edge record " + RecordNumberText(int64_t(r / 2)) + " ring link " + RecordNumberText(int64_t(r % 2)) +
                   " is empty");
        }
        const auto target = static_cast<std::size_t>(next);
        if (namedBy[target] != -1) {
            Refuse("edge record " + RecordNumberText(int64_t(r / 2)) + " ring link " + RecordNumberText(int64_t(r % 2)) +
                   " names tip " + RecordNumberText(int64_t(target)) + ", which edge record " +
                   RecordNumberText(namedBy[target] / 2) + " ring link " + RecordNumberText(namedBy[target] % 2) +
                   " names already");
        }
        namedBy[target] = static_cast<int32_t>(r);
    }
}

// Walks the ring from `first`, which must be a valid tip, and writes the vertex as owner of each
// tip on it. Two vertices that name tips of the same ring collide at the second one's first step.
void ModelRecordCheck::ClaimRing(int32_t vertex, int32_t first) {
    // The links are a permutation (CheckRingLinks), so the ring closes.
    int32_t t = first;
    do {
        int32_t& owner = tipVertex[static_cast<std::size_t>(t)];
        if (owner != -1) {
            Refuse("vertex record " + RecordNumberText(vertex) + " ring holds " + TipName(t) +
                   ", which lies in the ring of vertex record " + RecordNumberText(owner));
        }
        owner = vertex;
        t = tipNext[static_cast<std::size_t>(t)];
    } while (t != first);
    // Marks the vertex as taken, so that a later ClaimLoneVertex refuses an area that wants it as
    // its lone vertex.
    vertexHeld[static_cast<std::size_t>(vertex)] = 1;
}

// Run after all rings are claimed. Once it passes, the vertex number of any tip can be used as an
// index without testing for -1.
void ModelRecordCheck::CheckTipsHaveVertices() {
    for (std::size_t r = 0; r < tipVertex.size(); ++r) {
        if (tipVertex[r] == -1) Refuse(TipName(static_cast<int32_t>(r)) + " leaves no vertex");
    }
}

// Leaves a top-level area at -1. Only the range and self-reference are tested here, because the
// parent's own entry may not be set yet; CheckAreaTree looks at the depth later.
void ModelRecordCheck::SetParent(int32_t area, int32_t parent) {
    if (parent == -1) return;
    const auto areas = static_cast<int32_t>(areaParent.size());
    // The words are made only for a refusal: every record of a sound file
    // passes here, at every load and save.
    const auto where = [area] { return "area record " + RecordNumberText(area); };
    if (parent < 0 || parent >= areas) {
        Refuse(where() + " names parent " + RecordNumberText(parent) + " of " + RecordNumberText(areas));
    }
    if (parent == area) Refuse(where() + " names itself as its parent");
    areaParent[static_cast<std::size_t>(area)] = parent;
}

// Needs all parents set and all rings claimed beforehand: it reads the area's parent and the held
// marks that ClaimRing leaves.
void ModelRecordCheck::ClaimLoneVertex(int32_t area, int32_t vertex) {
    const auto where = [area] { return "area record " + RecordNumberText(area); };
    if (areaParent[static_cast<std::size_t>(area)] == -1) {
        Refuse(where() + " holds a lone vertex but has no parent");
    }
    if (vertex < 0 || vertex >= vertexCount) {
        Refuse(where() + " holds vertex " + RecordNumberText(vertex) + " of " + RecordNumberText(vertexCount));
    }
    // A reference into the array, so setting it below also makes a second area with the same
    // vertex fail here.
    uint8_t& held = vertexHeld[static_cast<std::size_t>(vertex)];
    if (held != 0) {
        Refuse(where() + " holds vertex " + RecordNumberText(vertex) + ", which has edges or another holder");
    }
    held = 1;
}

// Marks every tip on the area's contour as bounding this area. `first` is -1 or a valid tip.
void ModelRecordCheck::ClaimLoop(int32_t area, int32_t first) {
    if (first == -1) {
        // Only area 0 may go without a contour; every later area that gets here with -1 is
        // refused.
        if (area > 0) Refuse("area record " + RecordNumberText(area) + " has no contour");
        return;
    }
    int32_t t = first;
    do {
        int32_t& owner = tipArea[static_cast<std::size_t>(t)];
        // This test also bounds the walk: a path that ran back into itself anywhere but at `first`
        // would meet a tip this area already owns and be refused instead of circling forever.
        if (owner != -1) {
            Refuse("area record " + RecordNumberText(area) + " contour holds " + TipName(t) +
                   ", which bounds area record " + RecordNumberText(owner));
        }
        owner = area;
        t = LoopNext(t);
    } while (t != first);
}

// Allows two levels at most: a parent must itself have no parent. If area 3 names 2 and area 2
// names 1, area 3 is refused. This also rules out cycles, since every member of a cycle has a
// parent.
void ModelRecordCheck::CheckAreaTree() {
    for (std::size_t i = 0; i < areaParent.size(); ++i) {
        const int32_t p = areaParent[i];
        if (p != -1 && areaParent[static_cast<std::size_t>(p)] != -1) {
            Refuse("area record " + RecordNumberText(int64_t(i)) + " names parent " + RecordNumberText(p) +
                   ", which is not a top-level record");
        }
    }
    // Relies on every contour having been claimed already; both sides of each edge must bound some
    // area.
    for (std::size_t r = 0; r < tipArea.size(); ++r) {
        if (tipArea[r] == -1) Refuse(TipName(static_cast<int32_t>(r)) + " bounds no area");
    }
}

void ModelRecordCheck::CheckVertex(int32_t vertex, FloatPoint point, float spacing) const {
    // The record's name is made only for a refusal: every vertex of every
    // model read or saved passes here.
    const auto where = [vertex] { return "vertex record " + RecordNumberText(vertex); };
    if (!Finite(point)) Refuse(where() + " lies at " + PointText(point));
    // Zero spacing passes; negative, infinite and NaN values do not.
    if (!(std::isfinite(spacing) && spacing >= 0.0f)) {
        Refuse(where() + " has mesh spacing " + Value(spacing));
    }
}

// Returns the fault as text that continues a sentence about the edge, or an empty string when
// there is none. Radius 0 stands for an edge that is no arc, and its centre is then not looked at.
std::string ModelRecordCheck::ArcFault(float radius, FloatPoint centre, FloatPoint start,
                                       FloatPoint end) {
    if (radius == 0.0f) return {};
    // The description is made only for a fault: every arc of every model
    // read or saved passes here.
    const auto arc = [&] {
        return "is an arc of radius " + Value(radius) + " around " + PointText(centre);
    };
    if (!(std::isfinite(radius) && radius > 0.0f) || !Finite(centre)) return arc();
    // The tolerance scales with the largest of the radius and the coordinates, because float
    // rounding grows with them. For radius 5 around (100, 0) with an end at (105, 0) the scale is
    // 105, so the distance may differ from 5 by 105 times kArcEndSlack.
    const double slack = kArcEndSlack * std::max({static_cast<double>(radius), Magnitude(centre),
                                                  Magnitude(start), Magnitude(end)});
    const struct {
        const char* name;
        FloatPoint point;
    } ends[] = {{"start", start}, {"end", end}};
    for (const auto& e : ends) {
        const double d = Distance(e.point, centre);
        // Negated on purpose: a NaN distance fails every comparison and so counts as a fault.
        if (!(std::fabs(d - radius) <= slack)) {
            return arc() + ", but its " + e.name + " vertex lies " + Value(d) + " from the centre";
        }
    }
    return {};
}

// The vertex numbers serve only the message; the test itself uses the points.
void ModelRecordCheck::CheckEdge(int32_t edge, float radius, FloatPoint centre, int32_t startVertex,
                                 FloatPoint start, int32_t endVertex, FloatPoint end) const {
    const std::string fault = ArcFault(radius, centre, start, end);
    if (fault.empty()) return;
    Refuse("edge record " + RecordNumberText(edge) + " from vertex " + RecordNumberText(startVertex) + " to vertex " +
           RecordNumberText(endVertex) + " " + fault);
}

// ---------------------------------------------------------------------------
// The document as the writer stores it

void CheckDocumentRecords(const CModelDocImpl& doc, const ModelRecordCheck::Refusal& refuse) {
    auto& document = const_cast<CModelDocImpl&>(doc);
    std::vector<const maNode*> nodes;
    std::vector<const maEdge*> edges;
    std::vector<const maArea*> areas;
    nodes.reserve(static_cast<std::size_t>(document.nodes.GetCount()));
    edges.reserve(static_cast<std::size_t>(document.edges.GetCount()));
    areas.reserve(static_cast<std::size_t>(document.areas.GetCount()));
    for (const maNode& v : document.nodes) nodes.push_back(&v);
    for (const maEdge& e : document.edges) edges.push_back(&e);
    for (const maArea& a : document.areas) areas.push_back(&a);
    // The numbers looked up here must agree with the places in the three vectors above, because
    // the checks below mix both: a link is stored under its vector index but names its target by
    // pool position.
    const PoolPositions<CMaNodePool> nodePositions(document.nodes);
    const PoolPositions<CMaEdgeTipPool> edgePositions(document.edges);
    const PoolPositions<CMaAreaPool> areaPositions(document.areas);
    // One lookup for all three record kinds, chosen at compile time from the pointer's type; any
    // other type fails to compile.
    const auto indexOf = [&](const auto* record) {
        using Record = std::remove_cv_t<std::remove_pointer_t<decltype(record)>>;
        if constexpr (std::is_same_v<Record, maNode>) {
            return nodePositions.Of(record);
        } else if constexpr (std::is_same_v<Record, maEdge>) {
            return edgePositions.Of(record);
        } else {
            static_assert(std::is_same_v<Record, maArea>, "a node, edge or area record");
            return areaPositions.Of(record);
        }
    };
    // The writer's tip reference: -1 for null or a tip of no live edge.
    const auto tipReference = [&](const maTip* tip) {
        if (tip == nullptr) return -1;
        const int32_t e = indexOf(tip->edge);
        // Edge 3 with a nonzero tip index gives 2 * 3 + 1 = 7, the form TipName takes apart again.
        return e < 0 ? -1 : 2 * e + (tip->index != 0 ? 1 : 0);
    };

    ModelRecordCheck check(static_cast<int32_t>(edges.size()), static_cast<int32_t>(nodes.size()),
                           static_cast<int32_t>(areas.size()), refuse);
    if (areas.empty()) refuse("area count 0: the model has no unbounded region");
    // A missing link is stored as -1 and refused by CheckRingLinks, which must follow this loop
    // because it needs the links of all edges.
    for (std::size_t i = 0; i < edges.size(); ++i) {
        for (int k = 0; k < 2; ++k) {
            check.SetRingLink(static_cast<int32_t>(2 * i) + k,
                              tipReference(edges[i]->tips[k].next));
        }
    }
    check.CheckRingLinks();
    for (std::size_t j = 0; j < nodes.size(); ++j) {
        const maNode& v = *nodes[j];
        check.CheckVertex(static_cast<int32_t>(j), v.Point(), v.spacing);
        // Isolated vertices claim no ring; they stay unheld so that an area can claim them as its
        // lone vertex further down.
        if (v.HasFlag(FlagIsolated)) continue;
        const int32_t ring = tipReference(v.RingTip());
        if (ring != -1) check.ClaimRing(static_cast<int32_t>(j), ring);
    }
    check.CheckTipsHaveVertices();
    for (std::size_t i = 0; i < edges.size(); ++i) {
        const maEdge& e = *edges[i];
        // Tip 0 supplies the start vertex and tip 1 the end. Neither can be -1 after
        // CheckTipsHaveVertices, which is what makes indexing `nodes` with them valid.
        const int32_t s = check.TipVertex(static_cast<int32_t>(2 * i));
        const int32_t t = check.TipVertex(static_cast<int32_t>(2 * i + 1));
        check.CheckEdge(static_cast<int32_t>(i), e.radius, e.Centre(), s,
                        nodes[static_cast<std::size_t>(s)]->Point(), t,
                        nodes[static_cast<std::size_t>(t)]->Point());
    }
    // Parents get a pass of their own, because an area may come before its parent in the pool and
    // the claims below read the finished table.
    for (std::size_t i = 0; i < areas.size(); ++i) {
        const auto a = static_cast<int32_t>(i);
        check.SetParent(a, areas[i]->parent != nullptr ? indexOf(areas[i]->parent) : -1);
    }
    for (std::size_t i = 0; i < areas.size(); ++i) {
        const maArea& area = *areas[i];
        const auto a = static_cast<int32_t>(i);
        if (area.HasFlag(FlagLoneNode)) {
            check.ClaimLoneVertex(a, indexOf(area.LoneVertex()));
        } else {
            check.ClaimLoop(a, tipReference(area.ContourTip()));
        }
    }
    check.CheckAreaTree();
}

}  // namespace ModelSpace
