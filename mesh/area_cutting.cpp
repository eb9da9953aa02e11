// The area cutter: the boundary ring of a piece, the decision whether it
// needs a cut, the chord search (coarse ring, candidate tree, refinement
// around the chosen ends) and the cut itself.

#include "mesh/area_cutting.h"

#include <algorithm>
#include <array>
#include <cfloat>
#include <cmath>
#include <numbers>

#include "mesh/mesh_driver.h"
#include "model/edge_geometry.h"
#include "model/linking.h"
#include "model/model_doc.h"
#include "model/model_records.h"
#include "model/undo.h"

using namespace ModelOnlySpace;
using namespace ModelSpace;

namespace MeshSpace {

namespace {

// A perimeter at most this small gives compactness 0.
constexpr double kFloatMin = FLT_MIN;

// Twice the area over the squared perimeter: 1/(2π) for a circle, 0.125 for
// a square, about 0.096 for an equilateral triangle.
double Compactness(double twiceArea, double perimeter) {
    if (perimeter <= kFloatMin) return 0.0;
    return twiceArea / (perimeter * perimeter);
}

// The extra weight of a vertex whose corner angle θ = atan2(f, g), taken in
// [0, 2π), is reflex: 20 for a spike (θ = 0), floor((θ − π)·20/π) above π.
int32_t ReflexBonus(double f, double g) {
    double theta = std::atan2(f, g);
    if (theta < 0.0) theta += 2.0 * std::numbers::pi;
    if (theta == 0.0) return 20;
    if (theta > std::numbers::pi) {
        return static_cast<int32_t>(
            std::floor((theta - std::numbers::pi) * 20.0 / std::numbers::pi));
    }
    return 0;
}

double SquaredDistance(double ax, double ay, double bx, double by) {
    const double dx = ax - bx;
    const double dy = ay - by;
    return dx * dx + dy * dy;
}

}  // namespace

// ---------------------------------------------------------------------------
// Construction

double AreaCutter::cutLimitOverride = -1.0;

AreaCutter::AreaCutter(double estimate, double modelTolerance) : tolerance(modelTolerance) {
    const double e = std::clamp(std::isnan(estimate) ? 0.0 : estimate, 0.0, kEstimateCap);
    sizeThreshold = static_cast<int32_t>((e / 30000.0 + 1.0) * 30.0);
    minPoints = static_cast<int32_t>(std::sqrt(9.0 * sizeThreshold));
}

int32_t AreaCutter::TakeNewNodeCount() {
    const int32_t n = newNodes;
    newNodes = 0;
    return n;
}

std::vector<AreaCutter::Segment*> AreaCutter::RingSegments() const {
    std::vector<Segment*> ring;
    Segment* s = first;
    for (int32_t k = 0; k < count && s != nullptr; ++k, s = s->next) ring.push_back(s);
    return ring;
}

void AreaCutter::PollCancel() const {
    if (cancel && cancel()) throw kMeshCancelled;
}

// ---------------------------------------------------------------------------
// The ring

AreaCutter::Segment* AreaCutter::Append(maTip* tip, int32_t weight, float x, float y,
                                        float spacing) {
    Segment* s = pool.Allocate();
    s->tip = tip;
    s->weight = weight;
    s->index = count++;
    s->x = x;
    s->y = y;
    s->spacing = spacing;
    if (last == nullptr) {
        first = s;
        s->length = 0.0;
        s->cross = 0.0;
    } else {
        last->next = s;
        s->prev = last;
        s->length = last->length + std::sqrt(SquaredDistance(last->x, last->y, x, y));
        s->cross =
            last->cross + (static_cast<double>(last->x) * y - static_cast<double>(x) * last->y);
    }
    last = s;
    return s;
}

void AreaCutter::BuildRing(maArea* piece) {
    pool.Reset(false);
    first = nullptr;
    last = nullptr;
    count = 0;
    perimeter = 0.0;
    twiceArea = 0.0;
    convex = true;
    selfTouching = false;
    tooBig = true;
    coarseRing.clear();
    bestP = nullptr;
    bestQ = nullptr;
    bestScore = 0.0;
    contour.clear();
    loopVertices.clear();
    if (piece == nullptr) return;
    contour = ContourTips(*piece);
    const std::size_t n = contour.size();
    loopVertices.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        // A long contour (its edges' nodes are laid out here) is no reason
        // to stop listening for the Escape key.
        if (i % 4096 == 4095) PollCancel();
        maTip* const t = contour[i];
        maTip* const before = contour[(i + n - 1) % n];
        // The corner at the tip's start vertex: the way out along this tip
        // and the way back along the previous contour edge.
        const CModelDocImpl::TipDirection out = TipDirectionOf(*t, 0);
        const CModelDocImpl::TipDirection back = TipDirectionOf(*before->Partner(), 0);
        const double f = out.dx * back.dy - out.dy * back.dx;
        const double g = out.dx * back.dx + out.dy * back.dy;
        if (t->Partner()->area == piece) selfTouching = true;
        if (!(f > 0.0 || (f == 0.0 && g < 0.0))) convex = false;
        const maNode* v = t->From();
        loopVertices.push_back(v);
        Append(t, convex ? 1 : 1 + ReflexBonus(f, g), v->x, v->y, v->spacing);

        maEdge* const e = t->edge;
        if (!e->HasFlag(FlagOwnNodes)) {
            CheckEdgeNodeCount(*e);
            e->UpdateSegmentCount();
            newNodes += std::max(0, e->innerCount);
        }
        if (t->index == 0) {
            for (const MeshNodeEntry& m : e->meshNodes) Append(t, 0, m.x, m.y, m.spacing);
        } else {
            for (auto it = e->meshNodes.rbegin(); it != e->meshNodes.rend(); ++it) {
                Append(t, 0, it->x, it->y, it->spacing);
            }
        }
    }
    // A vertex that the loop passes twice (a pinch: a hole touching the
    // contour at one vertex, or the ends of a slit) makes the piece touch
    // itself even when no edge has the piece on both sides. Sorting the
    // addresses decides only this flag, so the result does not depend on
    // them.
    if (!selfTouching && loopVertices.size() > 1) {
        std::sort(loopVertices.begin(), loopVertices.end());
        selfTouching =
            std::adjacent_find(loopVertices.begin(), loopVertices.end()) != loopVertices.end();
    }
    if (last == nullptr) return;
    last->next = first;
    first->prev = last;
    perimeter = last->length + std::sqrt(SquaredDistance(last->x, last->y, first->x, first->y));
    twiceArea = last->cross +
                (static_cast<double>(last->x) * first->y - static_cast<double>(first->x) * last->y);
}

bool AreaCutter::NeedsCut(maArea* piece) {
    PollCancel();
    BuildRing(piece);
    if (selfTouching) return true;
    if (count < minPoints) return false;
    const double c = Compactness(twiceArea, perimeter);
    const double n = count;
    tooBig = n * (c * n) > sizeThreshold;
    return c < kMinCompactness || tooBig;
}

// ---------------------------------------------------------------------------
// Measures and validity

AreaCutter::Measures AreaCutter::PieceMeasures(const Segment* p, const Segment* q) const {
    if (q->index < p->index) std::swap(p, q);
    // The boundary from p to q, closed by the chord from q back to p, and
    // the rest of the ring, closed by the chord from p to q.
    const double boundaryLength = q->length - p->length;
    const double boundaryCross = q->cross - p->cross;
    const double chord = std::sqrt(SquaredDistance(p->x, p->y, q->x, q->y));
    const double closing = static_cast<double>(q->x) * p->y - static_cast<double>(p->x) * q->y;
    Measures m;
    m.area1 = boundaryCross + closing;
    m.area2 = (twiceArea - boundaryCross) - closing;
    m.length1 = boundaryLength + chord;
    m.length2 = (perimeter - boundaryLength) + chord;
    return m;
}

bool AreaCutter::ClearOfPoints(const Segment* p, const Segment* q) const {
    int guard = 0;
    for (const Segment* x = p->next; x != q && x != nullptr && guard < count;
         x = x->next, ++guard) {
        const double ax = static_cast<double>(p->x) - x->x;
        const double ay = static_cast<double>(p->y) - x->y;
        const double bx = static_cast<double>(q->x) - x->x;
        const double by = static_cast<double>(q->y) - x->y;
        const double ab = ax * bx + ay * by;
        // cos of the angle under which x sees the chord is below -1/2.
        if (ab < 0.0 && ab * ab > (ax * ax + ay * ay) * (bx * bx + by * by) / 4.0) return false;
    }
    return true;
}

bool AreaCutter::ClearOfBoundary(const Segment* p, const Segment* q) const {
    const ScratchEdge chord(FloatPoint{p->x, p->y}, FloatPoint{q->x, q->y}, 0.0f);
    const double t2 = tolerance * tolerance;
    std::array<FloatPoint, 2> points{};
    for (const maTip* t : contour) {
        const int n = chord.edge.Intersect(*t->edge, points, tolerance);
        for (int k = 0; k < n; ++k) {
            const FloatPoint& x = points[k];
            if (SquaredDistance(x.x, x.y, p->x, p->y) < t2) continue;
            if (SquaredDistance(x.x, x.y, q->x, q->y) < t2) continue;
            return false;
        }
    }
    return true;
}

bool AreaCutter::IsValidChord(const Segment* p, const Segment* q) const {
    return ClearOfPoints(p, q) && ClearOfPoints(q, p) && (convex || ClearOfBoundary(p, q));
}

// ---------------------------------------------------------------------------
// The chord search

void AreaCutter::BuildCoarseRing(int step, std::vector<Segment*>& out) {
    out.clear();
    coarseStep = step;
    Segment* s = first;
    int since = 0;
    for (int32_t k = 0; k < count && s != nullptr; ++k, s = s->next) {
        if (k == 0 || s->weight != 0 || since >= step) {
            out.push_back(s);
            since = 0;
        }
        ++since;
    }
    for (std::size_t i = 0; i < out.size(); ++i) out[i]->coarse = out[(i + 1) % out.size()];
}

void AreaCutter::ScanChords(bool validate, int gap, const std::vector<Segment*>& firstList,
                            const std::vector<Segment*>* secondList, CandidateTree* tree) {
    bestP = nullptr;
    bestQ = nullptr;
    bestScore = 0.0;
    const double whole = Compactness(twiceArea, perimeter);
    const double m = minPoints;
    const double t2 = tolerance * tolerance;
    const auto file = [&]() {
        if (tree != nullptr && bestScore > 0.0) tree->emplace(bestScore, Candidate{bestP, bestQ});
    };
    for (std::size_t i = 0; i < firstList.size(); ++i) {
        Segment* const p = firstList[i];
        if (tree != nullptr) {
            file();
            bestP = nullptr;
            bestQ = nullptr;
            bestScore = 0.0;
        }
        const std::vector<Segment*>& qs = secondList != nullptr ? *secondList : firstList;
        for (std::size_t j = secondList != nullptr ? 0 : i + 1; j < qs.size(); ++j) {
            Segment* const q = qs[j];
            if (q == p) continue;
            int32_t d = std::abs(q->index - p->index);
            d = std::min(d, count - d);
            if (d < gap) continue;
            // A chord along a straight edge, or outside an arc walked
            // clockwise, is no cut.
            if (p->tip == q->tip && (!p->tip->edge->IsArc() || p->tip->index == 1)) continue;
            // Nor is a chord between two points at the same place (the two
            // visits of a bridge end).
            if (SquaredDistance(p->x, p->y, q->x, q->y) <= t2) continue;
            const Measures parts = PieceMeasures(p, q);
            const double small = std::min(parts.area1, parts.area2);
            const double large = std::max(parts.area1, parts.area2);
            if (!(small > 0.0) || large >= 100.0 * small) continue;
            const double c1 = Compactness(parts.area1, parts.length1);
            const double c2 = Compactness(parts.area2, parts.length2);
            double w = c1 + c2 > 0.0 ? c1 * c2 / (c1 + c2) : 0.0;
            w += 0.1 * w * p->weight;
            w += 0.1 * w * q->weight;
            const double u = d < minPoints ? d / m : 1.0;
            const double v = count - d < minPoints ? (count - d) / m : 1.0;
            w *= u * v;
            if (!(w > bestScore)) continue;
            if (!tooBig && !(whole < std::min(c1, c2))) continue;
            if (validate && !IsValidChord(p, q)) continue;
            bestP = p;
            bestQ = q;
            bestScore = w;
        }
    }
    file();
}

bool AreaCutter::BestChord(int gap) {
    CandidateTree tree;
    ScanChords(false, gap, coarseRing, nullptr, &tree);
    for (const auto& [score, candidate] : tree) {
        if (IsValidChord(candidate.p, candidate.q)) {
            bestP = candidate.p;
            bestQ = candidate.q;
            bestScore = score;
            return true;
        }
    }
    ScanChords(true, gap, coarseRing, nullptr, nullptr);
    return bestP != nullptr;
}

void AreaCutter::RefineChord(int gap) {
    Segment* const end0 = bestP;
    Segment* const end1 = bestQ;
    const double score = bestScore;
    if (end0 == nullptr || end1 == nullptr || coarseRing.size() < 2) return;

    // Coarse neighbours of the two ends.
    const auto predecessor = [this](const Segment* s) -> Segment* {
        for (Segment* c : coarseRing) {
            if (c->coarse == s) return c;
        }
        return nullptr;
    };
    Segment* pred[2] = {predecessor(end0), predecessor(end1)};
    Segment* succ[2] = {end0->coarse, end1->coarse};
    // Ends that follow each other on the coarse ring get a fine point
    // between them, so that their spans do not overlap.
    Segment* earlier = nullptr;
    Segment* later = nullptr;
    if (end0->coarse == end1) {
        earlier = end0;
        later = end1;
    } else if (end1->coarse == end0) {
        earlier = end1;
        later = end0;
    }
    if (earlier != nullptr) {
        const int32_t d = later->index - earlier->index;
        const int32_t k = d < 0 ? 1 : std::max(1, std::min(d, count - d) / 2);
        Segment* between = earlier;
        for (int32_t i = 0; i < k; ++i) between = between->next;
        if (between != later) {
            earlier->coarse = between;
            between->coarse = later;
            const int e = earlier == end0 ? 0 : 1;
            succ[e] = between;
            pred[1 - e] = between;
        }
    }
    // Every fine point between an end's coarse neighbours.
    std::vector<Segment*> spans[2];
    for (int e = 0; e < 2; ++e) {
        if (pred[e] == nullptr || succ[e] == nullptr) return;
        int guard = 0;
        for (Segment* s = pred[e]->next; s != succ[e] && guard < count; s = s->next, ++guard) {
            spans[e].push_back(s);
        }
    }
    ScanChords(false, gap, spans[0], &spans[1], nullptr);
    if (bestP != nullptr && !IsValidChord(bestP, bestQ)) {
        ScanChords(true, gap, spans[0], &spans[1], nullptr);
    }
    if (bestP == nullptr) {
        bestP = end0;
        bestQ = end1;
        bestScore = score;
    }
}

bool AreaCutter::FindCut(maArea* piece) {
    if (count < 4 || first == nullptr) return false;
    const int32_t t = minPoints;
    const int32_t n = count;
    int step = t < n ? static_cast<int>(std::ceil(std::sqrt(static_cast<double>(n - t)) * 0.5)) : 1;
    step = std::max(step, 1);
    int gap = t / 2;
    bool found = false;
    for (;;) {
        BuildCoarseRing(step, coarseRing);
        found = BestChord(gap);
        if (found) break;
        if (step >= 2 && tooBig) {
            step /= 2;
            continue;
        }
        if (step == 1 && selfTouching && gap != 1) {
            gap = 1;
            found = BestChord(gap);
        }
        break;
    }
    if (!found) return false;
    if (step > 1) RefineChord(gap);
    RecordChord(piece, bestP, bestQ);
    return true;
}

void AreaCutter::RecordChord(maArea* piece, const Segment* p, const Segment* q) {
    const Segment* const chosen[2] = {p, q};
    for (int i = 0; i < 2; ++i) {
        const Segment* s = chosen[i];
        ChordEndPoint& end = ends[i];
        end = ChordEndPoint{};
        if (s->weight == 0) {
            end.edge = s->tip->edge;
            end.x = s->x;
            end.y = s->y;
            end.spacing = s->spacing;
        } else {
            end.vertex = s->tip->From();
            end.x = end.vertex->x;
            end.y = end.vertex->y;
            end.spacing = end.vertex->spacing;
        }
    }
    SaveAreaState(piece);
}

// ---------------------------------------------------------------------------
// Cutting

void AreaCutter::MakeEndVertices(CModelDocImpl& doc, const ChordEndPoint (&end)[2],
                                 maNode* (&v)[2]) {
    for (int i = 0; i < 2; ++i) v[i] = end[i].vertex;
    const auto make = [&](int i) {
        if (v[i] == nullptr)
            v[i] = AddMesherVertex(doc, end[i].edge, end[i].x, end[i].y, end[i].spacing);
    };
    const bool endOneFirst =
        v[0] == nullptr && v[1] == nullptr && end[0].edge != nullptr &&
        end[0].edge == end[1].edge &&
        end[0].edge->HitTest(FloatPoint{end[0].x, end[0].y}, FloatPoint{end[1].x, end[1].y});
    if (endOneFirst) {
        make(1);
        make(0);
    } else {
        make(0);
        make(1);
    }
}

maArea* AreaCutter::MakeCut(CModelDocImpl& doc, maArea* piece) {
    maNode* v[2] = {};
    MakeEndVertices(doc, ends, v);
    if (v[0] == nullptr || v[1] == nullptr || v[0] == v[1]) return nullptr;
    maEdge* const cut = AddMesherEdge(doc, v[0], v[1]);
    maArea* const far = cut->tips[0].area == piece ? cut->tips[1].area : cut->tips[0].area;
    return far == piece ? nullptr : far;
}

void AreaCutter::CutAreas(CModelDocImpl& doc, std::vector<maArea*>& pieces,
                          const CancelPoll& poll) {
    const double estimate = EstimateNodeCount(doc);
    AreaCutter cutter(estimate, doc.tolerance);
    cutter.SetCancelPoll(poll);
    // Every cut leaves two parts of positive area, so cutting ends; this
    // bound only guards against a ring that never shrinks.
    const double limit = CutLimit(estimate);
    // The cuts' nodes count towards the model's node limit like the front's.
    const int64_t nodeLimit = CurrentMeshNodeLimit().nodes;
    double cuts = 0.0;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        maArea* const piece = pieces[i];
        // Set when cutting stopped while the piece still needed a cut.
        bool stopped = false;
        while (cutter.NeedsCut(piece)) {
            if (cuts >= limit || !cutter.FindCut(piece)) {
                stopped = true;
                break;
            }
            maArea* const far = cutter.MakeCut(doc, piece);
            cuts += 1.0;
            doc.meshNodeCount += cutter.TakeNewNodeCount();
            ShowMeshNodeCount(doc.meshNodeCount);
            if (doc.meshNodeCount > nodeLimit) throw static_cast<int>(kMeshTooLargeMessage);
            if (far == nullptr) {
                // The cut split nothing off: look at the piece as it is now.
                cutter.BuildRing(piece);
                stopped = true;
                break;
            }
            pieces.push_back(far);
        }
        doc.meshNodeCount += cutter.TakeNewNodeCount();
        ShowMeshNodeCount(doc.meshNodeCount);
        // A piece whose loop still passes a vertex or an edge twice would be
        // meshed with two boundary nodes at one place, and the solver would
        // take the two copies of one boundary record for two unknowns: the
        // area cannot be meshed.
        if (stopped && cutter.IsSelfTouching()) throw kSelfTouchingPieceMessage;
    }
}

double AreaCutter::CutLimit(double estimate) {
    if (cutLimitOverride >= 0.0) return cutLimitOverride;
    return 10000.0 + 8.0 * std::clamp(std::isnan(estimate) ? 0.0 : estimate, 0.0, 1.0e9);
}

}  // namespace MeshSpace
