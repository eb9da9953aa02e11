/*
 * Moves or copies the selected part of a model by a transform given as a kind, a point and a
 * value. A move changes the document in place: marks are computed, old values go into a MoveLog as
 * the new ones are written, and the result is then checked. A failed check throws MoveRefusal,
 * after which the log is put back and the reason kept. On a vertex FlagMarkA means that it moves;
 * an edge with FlagMarkB moves as a whole, one with FlagMarkA alone is stretched. Copies go
 * through a CopyOperator, which a drag keeps in the document until EndDragCopy.
 */
#include "model/move_selection.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <iostream>
#include <memory>
#include <utility>
#include <vector>

#include "model/copy_operator.h"
#include "model/kernel_grid.h"
#include "model/linking.h"
#include "model/model_doc.h"
#include "model/selection.h"
#include "model/transforms.h"
#include "model/undo.h"

using namespace ModelOnlySpace;

namespace ModelSpace {

namespace {

// Message shown when an interactive move is refused.
constexpr int kMessageMoveRefused = 32845;

// Bounds the walks over linked records (16777216 steps), so that a chain that does not close or
// end cannot hang the program.
constexpr int kLoopLimit = 1 << 24;

// One string shared by every move in the process: TransformSelection clears and fills it,
// LastMoveRefusal hands it out.
std::string& RefusalText() {
    static std::string text;
    return text;
}

// The tips of a contour loop, in loop order.
std::vector<maTip*> LoopTips(const maArea& record) {
    // Stays empty for a record without a contour tip. Otherwise the walk ends when it is back at
    // the first tip, which is therefore listed once.
    std::vector<maTip*> tips;
    maTip* const start = record.ContourTip();
    maTip* t = start;
    while (t != nullptr && tips.size() < static_cast<std::size_t>(kLoopLimit)) {
        tips.push_back(t);
        t = t->NextOnContour();
        if (t == start) break;
    }
    return tips;
}

// The contour records of a top-level record: itself when it has a contour,
// then its children in list order.
std::vector<const maArea*> FamilyRecords(const maArea& top) {
    // The pointers refer to the document's own records, so the list is good only while those
    // records stay where they are.
    std::vector<const maArea*> records;
    if (top.contour != nullptr) records.push_back(&top);
    int guard = 0;
    for (const maArea* c = top.next; c != nullptr && guard < kLoopLimit; c = c->next, ++guard) {
        records.push_back(c);
    }
    return records;
}

// The single checks of a move, each with the model's ε.
class MoveChecks {
  public:
    // The checks read coordinates as they are after the transform and the marks as they were set
    // before it, so they must run between ApplyTransform and any Restore.
    explicit MoveChecks(double eps) : eps(eps) {}

    void NodeNode(const maNode* a, const maNode* b) const {
        // Two vertices that both move or both stay are not compared; only a moving one against a
        // resting one can newly meet.
        if (a->HasFlag(FlagMarkA) == b->HasFlag(FlagMarkA)) return;
        if (PointDistance(a->Point(), b->Point()) < eps) throw MoveRefusal{"node<->node"};
    }

    // What is left after the three returns is a moving vertex against a resting or stretched edge,
    // or a resting vertex against an edge that moves or stretches. An edge's own ends lie on it at
    // distance zero and would otherwise always be refused.
    void NodeEdge(const maNode* v, const maEdge* e) const {
        const bool vMoves = v->HasFlag(FlagMarkA);
        if (vMoves && e->HasFlag(FlagMarkB)) return;
        if (!vMoves && !e->HasFlag(FlagMarkA) && !e->HasFlag(FlagMarkB)) return;
        if (v == e->Start() || v == e->End()) return;
        if (e->DistanceToPoint(v->Point()) < eps) throw MoveRefusal{"node<->edge"};
    }

    // At least one edge must have moved, and two edges that both move as a whole keep their
    // relation to each other. A stretched edge is tested against moving and resting ones alike.
    void EdgeEdge(const maEdge* e, const maEdge* f) const {
        if (!e->HasFlag(FlagMarkA) && !f->HasFlag(FlagMarkA)) return;
        if (e->HasFlag(FlagMarkB) && f->HasFlag(FlagMarkB)) return;
        std::array<FloatPoint, 2> points;
        if (e->Intersect(*f, points, eps) > 0) throw MoveRefusal{"edge<->edge"};
    }

    // A hole boundary may not hold the vertex, not even on its contour; a
    // block must hold it strictly inside.
    void AreaNode(const maArea* c, const maNode* v) const {
        // Locate has to give 0 for a record with a parent and 2 for a top-level one; any other
        // answer, such as that for a vertex on the contour, refuses the move.
        const int where = c->Locate(v->Point());
        if (c->parent != nullptr ? where != 0 : where != 2) throw MoveRefusal{"area<->node"};
    }

    // Compared with itself, a top-level contour must still enclose a positive area, as a stretched
    // vertex can turn it inside out. The negated comparison also refuses an area that is not a
    // number. For two records one vertex of each is enough, because Pair has tested their edges
    // for crossings first.
    void AreaArea(const maArea* r, const maArea* q) const {
        if (r == q) {
            if (r->parent == nullptr && !(r->SignedArea() > 0.0)) throw MoveRefusal{"area<->area"};
            return;
        }
        AreaNode(r, AnchorVertex(q));
        AreaNode(q, AnchorVertex(r));
    }

    // A tip stands for its edge and the vertex it points to.
    void TipPair(const maTip* a, const maTip* b) const {
        const maEdge* ea = a->edge;
        const maEdge* eb = b->edge;
        if (ea->HasFlag(FlagMesh) || eb->HasFlag(FlagMesh)) return;
        // Both tips of one edge can lie in the same loop, and an edge is not tested against
        // itself.
        if (ea != eb) EdgeEdge(ea, eb);
        const maNode* va = a->node;
        const maNode* vb = b->node;
        const bool realA = !va->HasFlag(FlagMesh);
        const bool realB = !vb->HasFlag(FlagMesh);
        if (realA && realB) NodeNode(va, vb);
        if (realA) NodeEdge(va, eb);
        if (realB) NodeEdge(vb, ea);
    }

    // A lone vertex has no edges, so it is tested against the vertices and edges of the contour
    // and then for the side of the contour it lies on.
    void LoneAndContour(const maNode* v, const maArea* c) const {
        for (const maTip* t : LoopTips(*c)) {
            NodeNode(v, t->node);
            NodeEdge(v, t->edge);
        }
        AreaNode(c, v);
    }

    // Picks the checks by what the two records are: lone vertices, contours or one of each. A
    // record paired with itself tests each pair of its tips once, so a loop of 4 tips gives 6
    // pairs.
    void Pair(const maArea* r, const maArea* q) const {
        const maNode* lr = r->LoneVertex();
        const maNode* lq = q->LoneVertex();
        if (lr != nullptr && lq != nullptr) {
            if (r != q) NodeNode(lr, lq);
            return;
        }
        if (lr != nullptr) return LoneAndContour(lr, q);
        if (lq != nullptr) return LoneAndContour(lq, r);
        const std::vector<maTip*> tr = LoopTips(*r);
        if (r == q) {
            for (std::size_t i = 0; i < tr.size(); ++i) {
                for (std::size_t j = i + 1; j < tr.size(); ++j) TipPair(tr[i], tr[j]);
            }
        } else {
            const std::vector<maTip*> tq = LoopTips(*q);
            for (const maTip* a : tr) {
                for (const maTip* b : tq) TipPair(a, b);
            }
        }
        AreaArea(r, q);
    }

  private:
    // Any vertex of the record would do; a record that is not a lone vertex must have a contour
    // tip here.
    static const maNode* AnchorVertex(const maArea* record) {
        if (const maNode* v = record->LoneVertex()) return v;
        return record->ContourTip()->node;
    }

    double eps;
};

// The edges at a vertex must leave it in clockwise order. Only rings with
// a stretched edge can lose that order (edges that move as a whole turn
// with their vertices), and losing it means edges swept across each other
// at the vertex.
void CheckRingOrder(const maNode* v) {
    // Rings of one or two tips have no order to lose.
    const maTip* first = v->RingTip();
    if (first == nullptr || first->next == first || first->next->next == first) return;
    std::vector<double> angles;
    const maTip* t = first;
    do {
        const CModelDocImpl::TipDirection d = TipDirectionOf(*t, 0);
        angles.push_back(std::atan2(d.dy, d.dx));
        t = t->next;
    } while (t != nullptr && t != first && angles.size() < static_cast<std::size_t>(kLoopLimit));
    // Going clockwise the angles fall, and rise once where they wrap from -180 to 180 degrees. The
    // ring 90, 0, -90, 180 has one rise, from -90 to 180. With the first two swapped, 0, 90, -90,
    // 180 has two and is refused. The margin of 1e-12 keeps equal directions from counting as a
    // rise.
    int rises = 0;
    for (std::size_t k = 0; k < angles.size(); ++k) {
        if (angles[(k + 1) % angles.size()] > angles[k] + 1e-12) ++rises;
    }
    if (rises > 1) throw MoveRefusal{"edge<->edge"};
}

// Without a message box hook the text goes to the error stream, and a built-in sentence stands in
// for an empty resource text.
void ShowRefusal() {
    std::string text = ModelResourceText(kMessageMoveRefused);
    if (text.empty()) text = "The selection cannot be moved there: the model would overlap itself.";
    if (const auto& box = GetModelHooks().messageBox) {
        box(kMessageMoveRefused, text, kMessageOk);
    } else {
        std::cerr << text << '\n';
    }
}

}  // namespace

// Empty after a move that succeeded. The reference is to the shared text, which the next move
// overwrites, so a caller that needs it longer must copy it.
const std::string& LastMoveRefusal() { return RefusalText(); }

// ---------------------------------------------------------------------------
// The log of a move

void MoveLog::Node(maNode* vertex) {
    // Must be called before the vertex is changed, as it stores the values found at the time of
    // the call. The same holds for the other log entries.
    nodes.push_back(NodeEntry{vertex, vertex->x, vertex->y, vertex->spacing});
}

void MoveLog::Edge(maEdge* edge) {
    edges.push_back(EdgeEntry{edge, edge->radius, edge->centreX, edge->centreY, edge->meshNodes});
}

// Points are stored by their position in the pool, not by node, so the pool must outlive the log
// and keep its order until Restore.
void MoveLog::MeshPoints(MemPoolT<miNode>& pool) {
    MeshEntry entry{&pool, {}};
    for (const miNode& m : pool) entry.points.push_back(FloatPoint{m.x, m.y});
    meshes.push_back(std::move(entry));
}

void MoveLog::Restore() {
    // The old coordinates go back without the record hooks.
    KernelGridEpoch::Bump();
    // Entries are replayed backwards, so that if a record was logged twice its oldest values are
    // written last and stay.
    for (auto it = meshes.rbegin(); it != meshes.rend(); ++it) {
        std::size_t k = 0;
        for (miNode& m : *it->pool) {
            if (k == it->points.size()) break;
            m.x = it->points[k].x;
            m.y = it->points[k].y;
            ++k;
        }
    }
    for (auto it = edges.rbegin(); it != edges.rend(); ++it) {
        it->edge->radius = it->radius;
        it->edge->centreX = it->centreX;
        it->edge->centreY = it->centreY;
        // The node list is moved out of the log, which is why the entries are spent after this and
        // are cleared below.
        it->edge->meshNodes = std::move(it->meshNodes);
    }
    for (auto it = nodes.rbegin(); it != nodes.rend(); ++it) {
        it->vertex->x = it->x;
        it->vertex->y = it->y;
        it->vertex->spacing = it->spacing;
    }
    nodes.clear();
    edges.clear();
    meshes.clear();
}

// ---------------------------------------------------------------------------
// The move worker

bool CModelDocImpl::MoveByParameters(int32_t kind, FloatPoint point, double value,
                                     const EditContext& context) {
    // Works on a copy with polar input switched off, so the point is read as Cartesian while the
    // document's own setting stays. The value is passed on unconverted.
    ModelCoordinates settings = coordinates;
    settings.polar = false;
    const FloatPoint p = ModelCoordinates::FromDisplay(point, settings);
    TransformParameters parameters;
    parameters.Set(kind, p.x, p.y, value);
    return TransformSelection(parameters, context);
}

// Returns whether the move was kept. The marks must be complete before ApplyTransform, which picks
// what to change by them, and the checks come last because they need the new positions.
bool CModelDocImpl::TransformSelection(const TransformParameters& parameters,
                                       const EditContext& context) {
    const CopyTransform transform(parameters);
    const TransformStep forward = transform.StepValues(1);
    RefusalText().clear();

    SelectionMarks::Compute(*this, context);
    // Edges whose user-level ends both move go as a whole.
    for (maEdge& e : edges) {
        if (e.HasFlag(FlagMesh)) continue;
        const maNode* s = e.Start();
        const maNode* t = e.End();
        // An edge that ends at one of the mesher's vertices is judged by its user-level ends,
        // which Init puts into a scratch copy; the edge itself keeps its ends.
        if ((s != nullptr && s->HasFlag(FlagMesh)) || (t != nullptr && t->HasFlag(FlagMesh))) {
            maEdge copy;
            e.Init(copy);
            s = copy.Start();
            t = copy.End();
        }
        if (s != nullptr && t != nullptr && s->HasFlag(FlagMarkA) && t->HasFlag(FlagMarkA)) {
            e.flags |= FlagMarkB;
        }
    }
    // The mesher's vertices inside a meshed block that moves as a whole.
    for (maNode& v : nodes) {
        if (v.HasFlag(FlagMesh)) v.MarkByMeshedArea();
    }
    RebuildAllAreas();
    for (maArea& a : areas) {
        if (a.HasFlag(FlagMarkA)) SaveAreaState(&a);
    }
    for (maArea& top : areas) {
        if (top.parent != nullptr) continue;
        // FamilyRecords hands out const pointers, but the records belong to this document and may
        // be changed here.
        for (const maArea* r : FamilyRecords(top)) const_cast<maArea*>(r)->SummariseMarks(&top);
    }

    // Declared outside the try block so that it is still there to be restored after a refusal has
    // unwound the checks.
    MoveLog log;
    bool done = true;
    try {
        // A scaling by zero or by no number at all would crush the selection
        // beyond repair.
        if (transform.kind == kTransformScale &&
            (!std::isfinite(transform.scale) || transform.scale == 0.0)) {
            throw MoveRefusal{"node<->node"};
        }
        // Mirrored in place, edges that move as a whole would run the wrong
        // way round their blocks and vertices.
        if (transform.Reverses()) {
            for (const maEdge& e : edges) {
                if (e.HasFlag(FlagMarkB) && !e.HasFlag(FlagMesh)) throw MoveRefusal{"area<->area"};
            }
        }
        ApplyTransform(transform, forward, &log);
        CheckMovedAreas();
        // Collects the vertices at which a stretched edge may have swept over a neighbour. An edge
        // that only turns with its two ends does not add them.
        std::vector<const maNode*> stretchedEnds;
        for (const maEdge& e : edges) {
            if (e.HasFlag(FlagMarkA) && !e.HasFlag(FlagMarkB) && !e.HasFlag(FlagMesh)) {
                stretchedEnds.push_back(e.Start());
                stretchedEnds.push_back(e.End());
            }
        }
        // Sorted and made unique so that a vertex shared by several stretched edges has its ring
        // checked once.
        std::sort(stretchedEnds.begin(), stretchedEnds.end());
        stretchedEnds.erase(std::unique(stretchedEnds.begin(), stretchedEnds.end()),
                            stretchedEnds.end());
        for (const maNode* v : stretchedEnds) {
            if (v != nullptr) CheckRingOrder(v);
        }
    } catch (const MoveRefusal& refusal) {
        RefusalText() = refusal.text;
        done = false;
    }

    if (done) {
        topologyChanged = true;
        SetModifiedFlag(true);
    } else {
        log.Restore();
        // An interactive refusal shows the message and leaves the selection for another try;
        // otherwise the selection is cleared and the caller learns of it from the return value.
        // The views are notified in both cases.
        if (context.interactive != 0) {
            ShowRefusal();
        } else {
            ClearSelection(context);
        }
    }
    NotifyViews(nullptr);
    return done;
}

// Vertices move before the stretched arcs are refitted, because the refit works from the new ends.
// A null log means the old values are not recorded for a Restore.
void CModelDocImpl::ApplyTransform(const CopyTransform& transform, const TransformStep& step,
                                   MoveLog* log) {
    // Lengths follow the size of a scaling, whatever its sign.
    const double factor = std::fabs(transform.LengthFactor(step));
    // A length factor of -2 counts as 2 here, so a radius of 3 becomes 6. With a factor of 1 radii
    // are left untouched rather than rewritten.
    const bool scaling = factor != 1.0;

    // Arcs of which one end moves keep their sweep: take it, and the chord,
    // before anything moves.
    struct Stretched {
        maEdge* edge;
        double sweep;
        double chord;
    };
    std::vector<Stretched> stretched;
    for (maEdge& e : edges) {
        // Leaves the arcs with one moving end: arcs that move as a whole get their centre
        // transformed instead, and the mesher's edges are left out.
        if (!e.IsArc() || !e.HasFlag(FlagMarkA) || e.HasFlag(FlagMarkB) || e.HasFlag(FlagMesh) ||
            e.Start()->HasFlag(FlagMesh)) {
            continue;
        }
        stretched.push_back(
            Stretched{&e, e.SweepAngle(), PointDistance(e.Start()->Point(), e.End()->Point())});
    }

    for (maNode& v : nodes) {
        if (!v.HasFlag(FlagMarkA)) continue;
        const FloatPoint p = transform.Apply(v.Point(), step);
        const auto spacing = static_cast<float>(v.spacing * factor);
        // A vertex the transform leaves in place, such as one at the centre of a rotation, gets no
        // log entry and no saved state.
        if (p.x == v.x && p.y == v.y && spacing == v.spacing) continue;
        if (log != nullptr) log->Node(&v);
        SaveNodeState(&v);
        v.x = p.x;
        v.y = p.y;
        v.spacing = spacing;
    }

    for (maEdge& e : edges) {
        // A straight edge without mesh nodes holds no coordinates of its own and follows its end
        // vertices.
        if (!e.HasFlag(FlagMarkB) || (!e.IsArc() && e.meshNodes.empty())) continue;
        if (log != nullptr) log->Edge(&e);
        SaveEdgeState(&e);
        if (e.IsArc()) {
            const FloatPoint c = transform.Apply(e.Centre(), step);
            e.centreX = c.x;
            e.centreY = c.y;
            if (scaling) e.radius = static_cast<float>(e.radius * factor);
        }
        for (MeshNodeEntry& m : e.meshNodes) {
            const FloatPoint p = transform.Apply(FloatPoint{m.x, m.y}, step);
            m.x = p.x;
            m.y = p.y;
            if (scaling) m.spacing = static_cast<float>(m.spacing * factor);
        }
    }

    for (const Stretched& s : stretched) {
        maEdge& e = *s.edge;
        const double chord = PointDistance(e.Start()->Point(), e.End()->Point());
        // A chord within the tolerance, before or after the move, fixes no arc, so such an edge
        // keeps its radius and centre. The negated form also skips a chord that is not a number.
        if (!(s.chord > tolerance && chord > tolerance)) continue;
        if (log != nullptr) log->Edge(&e);
        // With the sweep kept, the radius grows with the chord: a quarter circle over a chord of 2
        // has radius 1.414, and over a chord of 4 it has 2.828.
        e.SetArcAngle(s.sweep);
    }

    // The cached mesh of a block that moves as a whole is carried along with it, so that its nodes
    // stay in step with the moved boundary.
    for (maArea& a : areas) {
        if (!a.HasFlag(FlagMarkB) || !a.HasFlag(FlagMesh) || a.cache == nullptr) continue;
        for (MemPoolT<miNode>* pool : {&a.cache->boundaryNodes, &a.cache->meshNodes}) {
            if (log != nullptr) log->MeshPoints(*pool);
            for (miNode& m : *pool) {
                const FloatPoint p = transform.Apply(FloatPoint{m.x, m.y}, step);
                m.x = p.x;
                m.y = p.y;
            }
        }
    }
}

// Blocks that do not move or that move as a whole are passed over. In the others, pairs are taken
// within one top-level record and its children, each record also with itself, so 3 records give 6
// pairs. A pair is checked when at least one of the two was touched and they do not both move
// whole.
void CModelDocImpl::CheckMovedAreas() const {
    const MoveChecks checks(tolerance);
    for (const maArea& top : areas) {
        if (top.parent != nullptr || !top.HasFlag(FlagMarkA) || top.HasFlag(FlagMarkB)) continue;
        const std::vector<const maArea*> records = FamilyRecords(top);
        for (std::size_t i = 0; i < records.size(); ++i) {
            for (std::size_t j = i; j < records.size(); ++j) {
                const maArea* r = records[i];
                const maArea* q = records[j];
                const bool touched = r->HasFlag(FlagAreaWork0400) || q->HasFlag(FlagAreaWork0400);
                const bool whole = r->HasFlag(FlagAreaWork0800) && q->HasFlag(FlagAreaWork0800);
                if (touched && !whole) checks.Pair(r, q);
            }
        }
    }
}

// ---------------------------------------------------------------------------
// The copy workers

void CModelDocImpl::CopySelectionBy(const TransformParameters& parameters, int32_t copies,
                                    const EditContext& context) {
    // This local operator hides the member of the same name, so a drag copy in progress is not
    // touched.
    CopyOperator copier(parameters, copies, *this, context);
    SelectionMarks::Compute(*this, context);
    copier.CollectMarkedNodes();
    for (maEdge& e : edges) {
        // Only edges that go along as a whole are copied; stretched ones stay behind with the
        // source.
        if (e.HasFlag(FlagMarkB) && !e.HasFlag(FlagMesh) && !e.Start()->HasFlag(FlagMesh)) {
            copier.AddEdge(&e);
        }
    }
    copier.RestoreSourceRings();
    copier.ClearNodeLinks();
    copier.LinkEnds();
    // The selection is cleared once the operator has gathered what it needs from the marks, and
    // before the copies are inserted.
    ClearSelection(context);
    copier.InsertCopies();
}

void CModelDocImpl::CopyByParameters(int32_t kind, FloatPoint point, double value, int32_t copies,
                                     const EditContext& context) {
    ModelCoordinates settings = coordinates;
    settings.polar = false;
    const FloatPoint p = ModelCoordinates::FromDisplay(point, settings);
    TransformParameters parameters;
    parameters.Set(kind, p.x, p.y, value);
    CopySelectionBy(parameters, copies, context);
}

// Prepares a single copy for a drag, with the same order of calls as CopySelectionBy but without
// clearing the selection or inserting anything. It takes the stretched edges, those with FlagMarkA
// and not FlagMarkB, where CopySelectionBy takes the whole ones.
void CModelDocImpl::BeginDragCopy(const TransformParameters& parameters,
                                  const EditContext& context) {
    // Frees the operator of an earlier drag, since the member is a plain pointer that would
    // otherwise be overwritten.
    EndDragCopy();
    auto drag = std::make_unique<CopyOperator>(parameters, 1, *this, context);
    SelectionMarks::Compute(*this, context);
    drag->CollectMarkedNodes();
    for (maEdge& e : edges) {
        if (e.HasFlag(FlagMarkA) && !e.HasFlag(FlagMarkB) && !e.HasFlag(FlagMesh) &&
            !e.Start()->HasFlag(FlagMesh)) {
            drag->AddEdge(&e);
        }
    }
    drag->RestoreSourceRings();
    drag->ClearNodeLinks();
    drag->LinkEnds();
    // Ownership passes to the document only when the operator is complete; a failure before this
    // line leaves the member null and frees the operator.
    copier = drag.release();
}

void CModelDocImpl::EndDragCopy() {
    // The member is set to null before the operator is destroyed, so a second call finds nothing
    // and does nothing.
    std::unique_ptr<CopyOperator> done(std::exchange(copier, nullptr));
}

}  // namespace ModelSpace
