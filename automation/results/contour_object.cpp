/*
 * Lets automation clients build a contour on a results document, edit it and sample field values
 * along it. A CoContour is the client's object and owns no geometry: it works on a shared
 * ContourHost, which supplies the contour, the document and the basic edit steps. Each call asks
 * for the host again and treats a host that is no longer alive as absent. ContourObjectState
 * decides which edits a contour accepts, and edits by label repeat single host steps until nothing
 * more fits. Sampling walks the first branch through the solved blocks and evaluates the
 * quantities of the document's result family at both ends of each piece.
 */
#include "automation/results/contour_object.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "automation/automation_errors.h"
#include "automation/results/result_object.h"
#include "automation/value_objects.h"
#include "platform/com/com_object.h"
#include "platform/com/com_ptr.h"
#include "platform/com/dispatch.h"
#include "platform/com/error_info.h"
#include "platform/com/safearray.h"
#include "post/contour.h"
#include "post/eddy/ac_family.h"
#include "post/eddy/ac_quantities.h"
#include "post/eddy/harmonic_results.h"
#include "post/post_geometry.h"
#include "post/post_mesh.h"
#include "post/result_family.h"
#include "post/show_doc.h"
#include "post/stress/stress_family.h"
#include "post/stress/stress_results.h"

namespace Automation {

namespace {

using ShowSpace::CBranch;
using ShowSpace::CContour;
using ShowSpace::CLinePart;

const IID& ContourIid() { return Corvane::Contour::kIid; }

// The editing state of a contour: 1 no branch; one open branch: 2 when its
// last part ends on a model vertex, else 3; 4 closed with no free part (a
// block contour); 0 anything else.
int ContourObjectState(const CContour& contour) {
    const int branches = contour.BranchCount();
    if (branches == 0) return 1;
    const CBranch* first = contour.GetFirstBranch();
    if (branches == 1 && first != nullptr && !first->IsClosed()) {
        const CLinePart* last = first->GetLastPart();
        return last != nullptr && (last->endKind & ShowSpace::kRefVertex) != 0 ? 2 : 3;
    }
    // A contour with several branches gets here too, and so does a single closed one. A closed
    // contour with a free part ends as 0, a state in which AddLineTo, AddEdges, AddBlocks and
    // RemoveBlocks all refuse to change it.
    if ((contour.Flags() & CContour::kHasClosedBranch) != 0 &&
        (contour.Flags() & CContour::kHasFreePart) == 0)
        return 4;
    return 0;
}

// The pending start is the point a first AddLineTo left on an empty contour. It is stored as the
// contour's picked point, and FLT_MAX in x stands for none, so both coordinates are set to it when
// the start is forgotten.
bool HasPendingStart(const CContour& contour) { return contour.PickedPoint().x != FLT_MAX; }
void ForgetPendingStart(CContour& contour) { contour.SetPickedPoint(FloatPoint{FLT_MAX, FLT_MAX}); }

// A hit on an edge is passed on as the edge's first tip, not as the record's item. The reference
// goes into the line part together with the hit's flags, which tell how to read it.
void* ContourHitReference(const ShowSpace::HitRecord& hit) {
    if (ShowSpace::PostEdge* edge = hit.Edge()) return &edge->tip[0];
    return hit.item;
}

// The edit state after a reverse or an undo: what the first branch's last
// part is.
int ContourEditStateOfLastPart(const CContour& contour) {
    // With several branches there is no single last part to take back, so such a contour gets no
    // edit state and a following undo leaves its shape alone.
    if (contour.BranchCount() != 1) return CContour::kEditNone;
    const CBranch* branch = contour.GetFirstBranch();
    const CLinePart* last = branch != nullptr ? branch->GetLastPart() : nullptr;
    if (last == nullptr) return CContour::kEditNone;
    return last->IsFree() ? CContour::kEditPieceAdded : CContour::kEditEdgeAdded;
}

// Parts of every branch: an edit changed the contour when this or the
// branch count moved.
int ContourPartTotal(const CContour& contour) {
    int total = 0;
    contour.ForEachBranch([&total](CBranch* b) { total += b->PartCount(); });
    // Packs both counts into one number that is only compared for equality. Three parts in one
    // branch give 3 * 4096 + 1 = 12289; the same three parts in two branches give 12290, so a
    // split shows as well.
    return total * 4096 + contour.BranchCount();
}

// The name of a model label, or null for an item without one.
const std::string* ContourLabelName(const ShowSpace::ShowDoc& doc, std::int32_t index) {
    if (index < 0 || static_cast<std::size_t>(index) >= doc.m_Labels.size()) return nullptr;
    return &doc.m_Labels[static_cast<std::size_t>(index)].name;
}

// An empty wanted label matches every item; else the item's label name.
bool ContourLabelMatches(const ShowSpace::ShowDoc& doc, std::int32_t index,
                         const std::string& wanted) {
    if (wanted.empty()) return true;
    const std::string* name = ContourLabelName(doc, index);
    return name != nullptr && *name == wanted;
}

double ContourPointDistance(FloatPoint a, FloatPoint b) {
    return std::hypot(double{a.x} - b.x, double{a.y} - b.y);
}

// Distance from p to the edge's node polyline (its chord when the mesh
// holds no nodes for it).
double ContourEdgeDistance(const ShowSpace::PostEdge& edge, FloatPoint p) {
    // An edge with neither nodes nor end vertices leaves the line empty and the distance at
    // DBL_MAX, so it loses to an edge that has a position.
    std::vector<FloatPoint> line;
    if (!edge.nodes.empty()) {
        for (const ShowSpace::EdgeNode& n : edge.nodes) line.push_back({n.point.x, n.point.y});
    } else {
        for (const ShowSpace::PostVertex* v : {edge.StartVertex(), edge.EndVertex()})
            if (v != nullptr) line.push_back({v->point.x, v->point.y});
    }
    double best = DBL_MAX;
    for (std::size_t i = 0; i < line.size(); ++i) {
        best = std::min(best, ContourPointDistance(line[i], p));
        // The first node has no segment before it; its own distance is already counted.
        if (i == 0) continue;
        const double ax = line[i - 1].x, ay = line[i - 1].y;
        const double dx = line[i].x - ax, dy = line[i].y - ay;
        const double len2 = dx * dx + dy * dy;
        // Two nodes on the same spot form no segment, and dividing by their squared length of 0
        // would spoil t.
        if (len2 <= 0.0) continue;
        const double t = ((p.x - ax) * dx + (p.y - ay) * dy) / len2;
        // Only a foot strictly inside the segment counts, as both ends were measured as nodes. For
        // the segment (0,0)-(4,0) and p = (1,3), t is 4 / 16 = 0.25, the foot is (1,0) and the
        // distance 3, less than the 3.16 to the nearer end.
        if (t <= 0.0 || t >= 1.0) continue;
        best = std::min(best, std::hypot(p.x - (ax + t * dx), p.y - (ay + t * dy)));
    }
    return best;
}

// The tips leaving a vertex (its ring, guarded against a damaged ring).
std::vector<ShowSpace::EdgeTip*> ContourTipsAt(ShowSpace::PostVertex& vertex) {
    std::vector<ShowSpace::EdgeTip*> tips;
    ShowSpace::EdgeTip* tip = vertex.ring;
    // A sound ring ends when it comes back to its first tip. A null link ends it as well, and a
    // ring that loops without meeting the first tip stops after 4096 steps. A vertex without a
    // ring gives an empty list.
    for (int guard = 0; tip != nullptr && guard < 4096; ++guard) {
        tips.push_back(tip);
        tip = tip->next;
        if (tip == vertex.ring) break;
    }
    return tips;
}

// The model vertex an end of a part lies on, or null.
ShowSpace::PostVertex* ContourVertexOfEnd(int kind, void* ref) {
    // The reference is untyped and may point to something other than a vertex, so the cast is only
    // valid while the kind has the vertex bit.
    return (kind & ShowSpace::kRefVertex) != 0 ? static_cast<ShowSpace::PostVertex*>(ref) : nullptr;
}

// Whether the contour encloses the block (the mark of a block contour).
bool ContourEnclosesBlock(ShowSpace::ShowDoc& doc, const CContour& contour,
                          const ShowSpace::PostBlock& block) {
    // The marks are kept on the document's blocks, not on the contour. They are renewed for this
    // contour on each call, because an edit or a question about another contour may have left
    // different ones.
    ShowSpace::MarkEnclosedBlocks(doc, contour);
    return (block.flags & ShowSpace::kBlockEnclosed) != 0;
}

// Reads a point a client gave; false when it cannot be read.
bool ContourReadPoint(IDispatch* point, FloatPoint* out) {
    if (point == nullptr) return false;
    // An object that is not a Point, or whose coordinates cannot be read or are not finite, is
    // refused without touching *out. The caller then leaves the contour as it is.
    ComPtr<Corvane::Point> given = ComPtr<IDispatch>(point).As<Corvane::Point>();
    double x = 0.0;
    double y = 0.0;
    if (!given || FAILED(given->get_X(&x)) || FAILED(given->get_Y(&y)) || !std::isfinite(x) ||
        !std::isfinite(y))
        return false;
    *out = FloatPoint{static_cast<float>(x), static_cast<float>(y)};
    return true;
}

// The most ids GetValues takes.
constexpr std::int32_t kContourMaxValueIds = 28;

// ---------------------------------------------------------------------------

class DocumentContourHost : public ContourHost {
  public:
    DocumentContourHost(ShowSpace::ShowDoc& doc, std::function<bool()> alive)
        : m_doc(doc), m_alive(std::move(alive)), m_contour(&doc) {}

    bool Alive() const override { return !m_alive || m_alive(); }
    CContour& Contour() override { return m_contour; }
    ShowSpace::ShowDoc& Document() override { return m_doc; }
    void AddPiece(FloatPoint from, int fromKind, void* fromRef, FloatPoint to, int toKind,
                  void* toRef, double sweep) override {
        // Pieces go into the first branch, made here when the contour is empty. Edges go into the
        // last one instead (AddEdge); the two are the same while there is a single branch.
        CBranch* branch = m_contour.GetFirstBranch();
        if (branch == nullptr) branch = m_contour.AddBranch();
        if (branch == nullptr) return;
        branch->AddLinePart(from.x, from.y, fromKind, fromRef, to.x, to.y, toKind, toRef, sweep);
        m_contour.Recompute();
        m_contour.SetEditState(CContour::kEditPieceAdded);
    }
    void CloseWithArc(double sweep) override {
        if (m_contour.BranchCount() != 1) return;
        const CBranch* branch = m_contour.GetFirstBranch();
        const CLinePart* last = branch->GetLastPart();
        const CLinePart* first = branch->first;
        if (last == nullptr || first == nullptr) return;
        // Both ends are copied before the piece is added, because adding it makes another part the
        // last one of the branch.
        const FloatPoint from = last->end, to = first->start;
        const int fromKind = last->endKind, toKind = first->startKind;
        void* fromRef = last->endRef;
        void* toRef = first->startRef;
        AddPiece(from, fromKind, fromRef, to, toKind, toRef, sweep);
        // Replaces the state AddPiece has just set, so the order matters. UndoStep treats both
        // states alike and takes off one part.
        m_contour.SetEditState(CContour::kEditClosedByArc);
    }
    void Reverse() override {
        // The branches are collected first, so that reversing one cannot disturb the walk over
        // them.
        std::vector<CBranch*> branches;
        m_contour.ForEachBranch([&branches](CBranch* b) { branches.push_back(b); });
        for (CBranch* b : branches) m_contour.ReverseBranch(b);
        m_contour.Recompute();
        m_contour.SetEditState(ContourEditStateOfLastPart(m_contour));
    }
    void Clear() override {
        m_contour.Clear();
        // The remembered block belongs to the contour just emptied; kept, it would let a later
        // undo take its region into the empty contour.
        m_regionBlock = nullptr;
    }
    void UndoStep() override {
        switch (m_contour.EditState()) {
            case CContour::kEditPieceAdded:
            case CContour::kEditEdgeAdded:
            case CContour::kEditClosedByArc:
                // Takes off the last part and sets the state from the part that is now last, so
                // repeated undos go back part by part until the branch has none left.
                m_contour.TrimBranch(m_contour.GetFirstBranch());
                m_contour.Recompute();
                m_contour.SetEditState(ContourEditStateOfLastPart(m_contour));
                break;
            case CContour::kEditRegion:
                // The region step is undone by taking the same region again.
                if (m_regionBlock != nullptr) ToggleRegion(*m_regionBlock);
                // ToggleRegion has just set the region state again. Resetting it here keeps a
                // second undo from putting the region back, so only one region step can be undone.
                m_contour.SetEditState(CContour::kEditNone);
                break;
            default:
                m_contour.SetEditState(CContour::kEditNone);
                break;
        }
    }
    void AddEdge(ShowSpace::EdgeTip& tip) override {
        if (tip.edge == nullptr) return;
        CBranch* branch = m_contour.GetLastBranch();
        if (branch == nullptr) branch = m_contour.AddBranch();
        if (branch == nullptr) return;
        m_contour.SetCurrentBranch(branch);
        // An edge already used by the branch, or one that cannot be joined to it, is left out
        // without any answer. A caller that needs to know compares ContourPartTotal before and
        // after, as FollowEdgesFrom does.
        if (!ShowSpace::EdgeUsedByContour(*branch, tip) && m_contour.CanAppendEdge(*tip.edge))
            branch->AppendEdge(*tip.edge, &tip);
        m_contour.Recompute();
        m_contour.SetEditState(CContour::kEditEdgeAdded);
    }
    void ToggleRegion(ShowSpace::PostBlock& block) override {
        // A negative area means the single branch runs the other way round. It is turned first, so
        // that the region is combined with a contour of positive area.
        if (m_contour.BranchCount() == 1 && m_contour.GetFirstBranch()->area < 0.0)
            m_contour.ReverseBranch(m_contour.GetFirstBranch());
        m_contour.BuildFromRegion(m_doc, block);
        m_contour.Recompute();
        m_contour.SetEditState(CContour::kEditRegion);
        // Kept by address for UndoStep, so the document's blocks must stay where they are as long
        // as this host is alive.
        m_regionBlock = &block;
    }
    HRESULT ParentWindow(Corvane::FieldWindow** out) override {
        *out = nullptr;
        return S_FALSE;
    }

  private:
    ShowSpace::ShowDoc& m_doc;
    std::function<bool()> m_alive;
    CContour m_contour;
    // The block of the last region step (its undo takes it again).
    ShowSpace::PostBlock* m_regionBlock = nullptr;
};

}  // namespace

// The host stores `doc` by reference and does not keep it open. The caller must make sure that the
// document lives for as long as `alive` answers true.
std::shared_ptr<ContourHost> MakeDocumentContourHost(ShowSpace::ShowDoc& doc,
                                                     std::function<bool()> alive) {
    return std::make_shared<DocumentContourHost>(doc, std::move(alive));
}

// ---------------------------------------------------------------------------

// This program's own Contour objects answer it; nothing else does.
struct IContourIdentity : IUnknown {
    static constexpr IID kIid{
        0x3b5e2a71, 0x0c4d, 0x4e8a, {0x9f, 0x12, 0x6d, 0x3c, 0x58, 0xa1, 0x27, 0xe4}};
    virtual std::shared_ptr<ContourHost> Host() = 0;

  protected:
    // Protected, so the object cannot be deleted through this interface; its life ends through
    // Release.
    ~IContourIdentity() = default;
};

// The Contour object a client holds. It has no state but its host, so several objects bound to one
// host show and edit the same contour. What a member answers without a host differs: the plain
// values are zero with S_OK, an edit answers S_OK with False, and Delete, Reverse, ParentWindow
// and the two end points answer S_FALSE.
class CoContour : public DispatchImpl<CoContour, Corvane::Contour>,
                  public IContourIdentity,
                  public SupportErrorInfoImpl<Corvane::Contour> {
  public:
    // Left pure because several bases bring these methods; ComObject supplies the one
    // implementation for all of them.
    HRESULT QueryInterface(const IID& riid, void** ppv) override = 0;
    unsigned long AddRef() override = 0;
    unsigned long Release() override = 0;
    void* GetInterface(const IID& iid) noexcept {
        return ComInterfaceOf<Corvane::Contour, IContourIdentity, ISupportErrorInfo>(this, iid);
    }
    void Bind(std::shared_ptr<ContourHost> host) { m_host = std::move(host); }
    std::shared_ptr<ContourHost> Host() override {
        // Members take the host from here and not from m_host, and hold the shared pointer until
        // they are done, so the host cannot be destroyed in the middle of a call.
        return m_host != nullptr && m_host->Alive() ? m_host : nullptr;
    }

    HRESULT get_Application(Corvane::IApplication** value) override {
        return GetApplicationObject(value);
    }
    HRESULT get_ParentWindow(Corvane::FieldWindow** value) override {
        if (value == nullptr) return E_POINTER;
        *value = nullptr;
        std::shared_ptr<ContourHost> host = Host();
        if (host == nullptr) return S_FALSE;
        return Guarded(ContourIid(), [&] { return host->ParentWindow(value); });
    }
    // S_FALSE also when a point is returned.
    HRESULT get_StartPoint(Corvane::Point** value) override {
        if (value == nullptr) return E_POINTER;
        *value = nullptr;
        std::shared_ptr<ContourHost> host = Host();
        if (host == nullptr) return S_FALSE;
        const CContour& contour = host->Contour();
        const CBranch* branch = contour.GetFirstBranch();
        // A real part goes before the pending start, which is answered only while the first branch
        // has no part to begin with.
        if (branch != nullptr && branch->first != nullptr)
            NewPointObject(branch->first->start.x, branch->first->start.y, value);
        else if (HasPendingStart(contour))
            NewPointObject(contour.PickedPoint().x, contour.PickedPoint().y, value);
        return S_FALSE;
    }
    HRESULT get_EndPoint(Corvane::Point** value) override {
        if (value == nullptr) return E_POINTER;
        *value = nullptr;
        std::shared_ptr<ContourHost> host = Host();
        if (host == nullptr) return S_FALSE;
        const CBranch* branch = host->Contour().GetFirstBranch();
        // A pending start is no end point. After a first AddLineTo on an empty contour, StartPoint
        // gives that point while EndPoint still gives Nothing.
        const CLinePart* last = branch != nullptr ? branch->GetLastPart() : nullptr;
        if (last == nullptr) return S_FALSE;
        return SUCCEEDED(NewPointObject(last->end.x, last->end.y, value)) ? S_OK : S_FALSE;
    }
    HRESULT get_Closed(VARIANT_BOOL* value) override {
        return Read(value, [](const CContour& c) -> VARIANT_BOOL {
            return (c.Flags() & CContour::kHasClosedBranch) != 0 ? VARIANT_TRUE : VARIANT_FALSE;
        });
    }
    HRESULT get_Length(double* value) override {
        return Read(value, [](const CContour& c) { return c.TotalLength(); });
    }
    HRESULT get_Area(double* value) override {
        return Read(value, [](const CContour& c) { return c.TotalArea(); });
    }
    HRESULT get_BranchCount(std::int32_t* value) override {
        return Read(value, [](const CContour& c) { return std::int32_t{c.BranchCount()}; });
    }

    // Draws one piece from the contour's end to `point`. On an empty contour this takes two calls:
    // the first stores its point as the pending start and answers False, the second draws from
    // there and answers True. Without a point, an open single branch is closed by a piece back to
    // its start.
    HRESULT AddLineTo(IDispatch* point, double angle, VARIANT_BOOL* changed) override {
        if (changed == nullptr) return E_POINTER;
        *changed = VARIANT_FALSE;
        std::shared_ptr<ContourHost> host = Host();
        if (host == nullptr) return S_OK;
        return Guarded(ContourIid(), [&]() -> HRESULT {
            if (!std::isfinite(angle))
                return ReportError(ContourIid(), E_INVALIDARG, "The arc angle is not a number.");
            // Clients give degrees and the host takes radians: 90 becomes about 1.5708.
            const double sweep = angle * std::numbers::pi / 180.0;
            CContour& contour = host->Contour();
            const int state = ContourObjectState(contour);
            if (point == nullptr) {
                // Only a single open branch can be closed. On any other contour the call changes
                // nothing and answers False without an error.
                if (state != 2 && state != 3) return S_OK;
                host->CloseWithArc(sweep);
                ForgetPendingStart(contour);
                *changed = VARIANT_TRUE;
                return S_OK;
            }
            ComPtr<Corvane::Point> given = ComPtr<IDispatch>(point).As<Corvane::Point>();
            double x = 0.0;
            double y = 0.0;
            // Something that is not a readable point is no error for the client here: the answer
            // is S_OK with False, and a pending start is kept.
            if (!given || FAILED(given->get_X(&x)) || FAILED(given->get_Y(&y)) ||
                !std::isfinite(x) || !std::isfinite(y))
                return S_OK;
            ShowSpace::ShowDoc& doc = host->Document();
            const double tolerance = 10.0 * doc.GetTolerance();
            FloatPoint to{static_cast<float>(x), static_cast<float>(y)};
            const ShowSpace::HitRecord hitTo =
                ShowSpace::GeometryHitTest(doc, to, tolerance, tolerance, true);
            FloatPoint from;
            int fromKind = ShowSpace::kRefNothing;
            void* fromRef = nullptr;
            if (state == 1) {
                if (!HasPendingStart(contour)) {
                    contour.SetPickedPoint(to);
                    return S_OK;
                }
                from = contour.PickedPoint();
                // Only the coordinates of the pending start were stored, so what lies under it is
                // looked up again now that a piece is to begin there.
                const ShowSpace::HitRecord hitFrom =
                    ShowSpace::GeometryHitTest(doc, from, tolerance, tolerance, true);
                fromKind = hitFrom.flags;
                fromRef = ContourHitReference(hitFrom);
            } else if (state == 2 || state == 3) {
                const CLinePart* last = contour.GetFirstBranch()->GetLastPart();
                // The new piece takes over the position, kind and reference of the last end, so
                // that it joins the branch exactly there and on the same model item.
                from = last->end;
                fromKind = last->endKind;
                fromRef = last->endRef;
            } else {
                return S_OK;
            }
            // A piece no longer than the tolerance is not drawn. With a document tolerance of
            // 0.001 the limit is 0.01, so a point 0.008 away answers False. This comes before the
            // pending start is dropped, so the client can try again with another point.
            if (std::hypot(double{to.x} - from.x, double{to.y} - from.y) <= tolerance) return S_OK;
            ForgetPendingStart(contour);
            host->AddPiece(from, fromKind, fromRef, to, hitTo.flags, ContourHitReference(hitTo),
                           sweep);
            *changed = VARIANT_TRUE;
            return S_OK;
        });
    }
    // An empty label accepts edges of every label. With a point at most one edge is added, the one
    // nearest to it; without a point the contour follows matching edges for as long as they
    // connect.
    HRESULT AddEdges(BSTR label, IDispatch* point, VARIANT_BOOL* changed) override {
        return Edit(changed, [&](ContourHost& host) { return EdgesEdit(host, label, point); });
    }
    HRESULT AddBlocks(BSTR label, IDispatch* point, VARIANT_BOOL* changed) override {
        return Edit(changed,
                    [&](ContourHost& host) { return BlocksEdit(host, label, point, true); });
    }
    HRESULT RemoveBlocks(BSTR label, IDispatch* point, VARIANT_BOOL* changed) override {
        return Edit(changed,
                    [&](ContourHost& host) { return BlocksEdit(host, label, point, false); });
    }
    HRESULT Delete(VARIANT_BOOL all) override {
        std::shared_ptr<ContourHost> host = Host();
        if (host == nullptr) return S_FALSE;
        return Guarded(ContourIid(), [&]() -> HRESULT {
            // Any value but 0 counts as True, not only VARIANT_TRUE.
            if (all != 0)
                host->Clear();
            else
                host->UndoStep();
            // Dropped after an undo as well as after a full delete, so Delete on an empty contour
            // cancels a start point that was only picked.
            ForgetPendingStart(host->Contour());
            return S_OK;
        });
    }
    HRESULT Reverse() override {
        std::shared_ptr<ContourHost> host = Host();
        if (host == nullptr) return S_FALSE;
        return Guarded(ContourIid(), [&]() -> HRESULT {
            host->Reverse();
            return S_OK;
        });
    }
    HRESULT GetValues(SAFEARRAY* ids, SAFEARRAY** values) override {
        if (values == nullptr) return E_POINTER;
        // An [out] array: whatever the caller's pointer held is not ours.
        *values = nullptr;
        return Guarded(ContourIid(), [&]() -> HRESULT { return SampleValues(ids, values); });
    }
    HRESULT AddLabelEdges(BSTR label, VARIANT_BOOL* changed) override {
        return AddEdges(label, nullptr, changed);
    }
    HRESULT AddLabelBlocks(BSTR label, VARIANT_BOOL* changed) override {
        return AddBlocks(label, nullptr, changed);
    }
    HRESULT RemoveLabelBlocks(BSTR label, VARIANT_BOOL* changed) override {
        return RemoveBlocks(label, nullptr, changed);
    }
    // Answers the number of branches, not of line parts: one branch made of three parts gives 1.
    HRESULT get_PartCount(std::int32_t* value) override { return get_BranchCount(value); }
    HRESULT GetValuesArray(SAFEARRAY* ids, SAFEARRAY** values) override {
        return GetValues(ids, values);
    }

  private:
    template <class T, class F>
    HRESULT Read(T* value, F&& read) {
        if (value == nullptr) return E_POINTER;
        *value = T{};
        std::shared_ptr<ContourHost> host = Host();
        // The value was set to zero above, so a client reading a contour whose document has closed
        // gets 0 or False and no error.
        if (host == nullptr) return S_OK;
        *value = read(host->Contour());
        return S_OK;
    }
    // Runs an edit that answers whether the contour changed; a gone host
    // edits nothing.
    template <class F>
    HRESULT Edit(VARIANT_BOOL* changed, F&& edit) {
        if (changed == nullptr) return E_POINTER;
        *changed = VARIANT_FALSE;
        std::shared_ptr<ContourHost> host = Host();
        if (host == nullptr) return S_OK;
        return Guarded(ContourIid(), [&]() -> HRESULT {
            // Only an edit that changed the contour uses up the pending start; after a refused one
            // the client can still draw from it.
            if (edit(*host)) {
                ForgetPendingStart(host->Contour());
                *changed = VARIANT_TRUE;
            }
            return S_OK;
        });
    }

    static bool EdgeQualifies(ContourHost& host, ShowSpace::EdgeTip& tip,
                              const std::string& wanted) {
        const ShowSpace::PostEdge* edge = tip.edge;
        // Edges that are not part of the solved problem cannot join the contour, whatever their
        // label.
        if (edge == nullptr || (edge->flags & ShowSpace::PostEdge::kSolved) == 0) return false;
        if (!ContourLabelMatches(host.Document(), edge->labelIndex, wanted)) return false;
        // The last branch is the one AddEdge appends to. Leaving out the edges it already uses
        // keeps a walk from turning back along the edge it has just come by.
        const CBranch* branch = host.Contour().GetLastBranch();
        return branch == nullptr || !ShowSpace::EdgeUsedByContour(*branch, tip);
    }

    // Appends, from `vertex`, edges that qualify: the one nearest to the
    // point (only that one) or, without a point, edge after edge, the first
    // along `first` when it is given and qualifies. Answers how many were
    // appended.
    static int FollowEdgesFrom(ContourHost& host, ShowSpace::PostVertex* vertex,
                               const std::string& wanted, const FloatPoint* point,
                               ShowSpace::EdgeTip* first = nullptr) {
        int appended = 0;
        // An edge can be taken once at most, so a walk needs no more steps than the document has
        // edges; the limit ends it even if the links are damaged.
        const std::size_t limit = host.Document().m_Edges.size() + 1;
        for (std::size_t step = 0; vertex != nullptr && step < limit; ++step) {
            ShowSpace::EdgeTip* chosen = nullptr;
            double best = DBL_MAX;
            // The given tip counts for the first step only, and only when it leaves this very
            // vertex. If it does not qualify, the ring is searched as usual.
            const bool leaveAlongFirst = step == 0 && first != nullptr && first->vertex == vertex &&
                                         EdgeQualifies(host, *first, wanted);
            if (leaveAlongFirst) chosen = first;
            for (ShowSpace::EdgeTip* tip : ContourTipsAt(*vertex)) {
                if (leaveAlongFirst) break;
                if (!EdgeQualifies(host, *tip, wanted)) continue;
                // Without a point every distance is 0 and the first qualifying tip of the ring is
                // taken. With one, the whole ring is compared by the distance from the point to
                // the edge itself, not to its far end.
                const double d = point != nullptr ? ContourEdgeDistance(*tip->edge, *point) : 0.0;
                if (chosen == nullptr || d < best) {
                    chosen = tip;
                    best = d;
                }
                if (point == nullptr) break;
            }
            if (chosen == nullptr) break;
            const int before = ContourPartTotal(host.Contour());
            host.AddEdge(*chosen);
            // AddEdge does not tell when it left the edge out. Unchanged counts show it, and going
            // on would choose the same edge again.
            if (ContourPartTotal(host.Contour()) == before) break;
            ++appended;
            if (point != nullptr) break;
            const CBranch* branch = host.Contour().GetLastBranch();
            if (branch == nullptr || branch->IsClosed()) break;
            const CLinePart* last = branch->GetLastPart();
            // The walk goes on from where the branch now ends. An end that does not lie on a model
            // vertex has no ring to follow, and the null vertex stops the loop.
            vertex = last != nullptr ? ContourVertexOfEnd(last->endKind, last->endRef) : nullptr;
        }
        return appended;
    }

    static bool EdgesEdit(ContourHost& host, BSTR label, IDispatch* point) {
        CContour& contour = host.Contour();
        const int state = ContourObjectState(contour);
        // Edges can start an empty contour or continue an open one whose end lies on a model
        // vertex. An end in free space (state 3) has no edges to follow, and a closed contour
        // takes none.
        if (state != 1 && state != 2) return false;
        FloatPoint at;
        const bool hasPoint = point != nullptr;
        // A point that was given but cannot be read refuses the edit. Treating it as missing would
        // follow all matching edges instead of adding one.
        if (hasPoint && !ContourReadPoint(point, &at)) return false;
        const std::string wanted = Utf8FromBstr(label);
        ShowSpace::ShowDoc& doc = host.Document();
        ShowSpace::PostVertex* start = nullptr;
        // On an empty contour the walk leaves along the matching edge it
        // starts from, in the edge's own direction: the model's drawing
        // direction, not the order of the vertex's ring, orients it.
        ShowSpace::EdgeTip* firstTip = nullptr;
        if (state == 2) {
            const CLinePart* last = contour.GetFirstBranch()->GetLastPart();
            start = ContourVertexOfEnd(last->endKind, last->endRef);
        } else {
            if (HasPendingStart(contour)) {
                const double tolerance = 10.0 * doc.GetTolerance();
                FloatPoint picked = contour.PickedPoint();
                // A pending start near a model vertex fixes where the walk begins. If it meets
                // none, the search below picks a vertex as if nothing had been picked.
                start =
                    ShowSpace::GeometryHitTest(doc, picked, tolerance, tolerance, false).Vertex();
            }
            // The walk starts at a vertex of the model, never at one that
            // only splits a model edge into the mesh's pieces: from there
            // it would take the rest of that edge alone, from the piece
            // nearest to the point on. Only a model with no such vertex on
            // a matching edge starts at a splitting one.
            for (const bool modelVertexOnly : {true, false}) {
                // Ends the search before its second pass once the first has found a vertex, or
                // before both when the pending start gave one.
                if (start != nullptr) break;
                double best = DBL_MAX;
                for (ShowSpace::PostEdge& edge : doc.m_Edges) {
                    ShowSpace::PostVertex* first = edge.StartVertex();
                    if (first == nullptr || !EdgeQualifies(host, edge.tip[0], wanted)) continue;
                    if (modelVertexOnly && (first->flags & ShowSpace::PostVertex::kFileFlag) != 0)
                        continue;
                    // Measures from the point to the edge's start vertex; FollowEdgesFrom then
                    // chooses among the edges there by their own distance. With vertices at
                    // distances 5, 2 and 2, the first of the two at 2 is kept.
                    const double d =
                        hasPoint ? ContourPointDistance({first->point.x, first->point.y}, at) : 0;
                    if (start == nullptr || d < best) {
                        start = first;
                        firstTip = &edge.tip[0];
                        best = d;
                    }
                    // Without a point the first matching edge in the document's order decides, so
                    // the result does not depend on any distance.
                    if (!hasPoint) break;
                }
            }
        }
        if (start == nullptr) return false;
        // With a point, firstTip is withheld: it belongs to the edge that supplied the nearest
        // start vertex, while another edge at that vertex may lie nearer to the point.
        int appended = FollowEdgesFrom(host, start, wanted, hasPoint ? &at : nullptr,
                                       hasPoint ? nullptr : firstTip);
        // The first walk only went forward from the start vertex. While the branch is still open,
        // a second one tries the matching edges that meet its beginning, so a walk begun in the
        // middle of a chain can cover both sides.
        if (!hasPoint && appended > 0) {
            const CBranch* branch = contour.GetLastBranch();
            if (branch != nullptr && !branch->IsClosed() && branch->first != nullptr)
                appended += FollowEdgesFrom(
                    host, ContourVertexOfEnd(branch->first->startKind, branch->first->startRef),
                    wanted, nullptr);
        }
        return appended > 0;
    }

    static bool BlocksEdit(ContourHost& host, BSTR label, IDispatch* point, bool add) {
        CContour& contour = host.Contour();
        const int state = ContourObjectState(contour);
        // Blocks can be added to an empty contour or to a block contour, and taken only from a
        // block contour. A contour with a free part, or one still open, is left alone.
        if (add ? (state != 1 && state != 4) : state != 4) return false;
        FloatPoint at;
        const bool hasPoint = point != nullptr;
        if (hasPoint && !ContourReadPoint(point, &at)) return false;
        const std::string wanted = Utf8FromBstr(label);
        // With neither label nor point nothing is named to add. Removing then means everything,
        // but only for a contour of a single branch; with several the call answers False.
        if (wanted.empty() && !hasPoint) {
            if (add || contour.BranchCount() != 1) return false;
            host.Clear();
            return true;
        }
        ShowSpace::ShowDoc& doc = host.Document();
        const auto eligible = [&](const ShowSpace::PostBlock& block) {
            // Adding looks for blocks outside the contour and removing for blocks inside it, so a
            // block whose enclosed mark equals `add` is already as wanted.
            if (ContourEnclosesBlock(doc, contour, block) == add) return false;
            if (wanted.empty()) return true;
            const std::string* name = ContourLabelName(doc, block.labelIndex);
            return name != nullptr && *name == wanted;
        };
        int toggled = 0;
        // Each useful step moves one block across the contour, so there can be no more such steps
        // than blocks.
        const std::size_t limit = doc.m_Blocks.size() + 1;
        for (std::size_t step = 0; step < limit; ++step) {
            ShowSpace::PostBlock* found = nullptr;
            if (hasPoint) {
                ShowSpace::PostBlock* at_ = ShowSpace::FindBlockAtPoint(doc, at);
                // The block under the point must itself be eligible. If it has another label or is
                // already as wanted, no other block is tried in its place.
                if (at_ != nullptr && eligible(*at_)) found = at_;
            } else {
                for (ShowSpace::PostBlock& block : doc.m_Blocks)
                    if (block.labelIndex >= 0 && eligible(block)) {
                        found = &block;
                        break;
                    }
            }
            if (found == nullptr) break;
            const int before = ContourPartTotal(contour);
            // The region of a block the contour holds is taken out by the
            // same step that adds it: the edges it shares with the rest of
            // the contour stay, the others go.
            host.ToggleRegion(*found);
            ++toggled;
            // A region the contour could not take or give back ends the
            // walk instead of finding the same block again.
            if (hasPoint || ContourPartTotal(contour) == before ||
                ContourEnclosesBlock(doc, contour, *found) != add)
                break;
        }
        return toggled > 0;
    }

    // Gives a three-dimensional array of doubles: piece, column, end of the piece (0 or 1). All
    // ids are read before the host is looked up, so unusable ids are reported even when the
    // document has closed.
    HRESULT SampleValues(SAFEARRAY* ids, SAFEARRAY** values) {
        std::vector<std::int32_t> requested;
        if (ids != nullptr) {
            if (SafeArrayGetDim(ids) != 1) return ReportErrorId(ContourIid(), 10035);
            VARTYPE vt = 0;
            SafeArrayGetVartype(ids, &vt);
            std::int32_t lower = 0;
            // With these bounds the count is 0, so if the calls below set nothing, the array is
            // read as empty.
            std::int32_t upper = -1;
            SafeArrayGetLBound(ids, 1, &lower);
            SafeArrayGetUBound(ids, 1, &upper);
            // Counted in 64 bits, as the bounds come from the client: from -2147483648 to
            // 2147483647 there are 4294967296 elements, which a 32-bit count cannot hold.
            const std::int64_t count = std::int64_t{upper} - lower + 1;
            // The limit is also the size of PieceEnd::values. It keeps the column index inside
            // that array, so both must go on using the same constant.
            if (count > kContourMaxValueIds)
                return ReportError(ContourIid(), E_INVALIDARG,
                                   "At most 28 quantity ids can be sampled at once.");
            for (std::int32_t i = lower; i <= upper; ++i) {
                std::int32_t id = 0;
                if (vt == VT_I4 || vt == VT_INT) {
                    SafeArrayGetElement(ids, &i, &id);
                } else if (vt == VT_I2) {
                    // SafeArrayGetElement writes as many bytes as the element has, so a 16-bit id
                    // is read into a 16-bit variable and then widened.
                    std::int16_t small = 0;
                    SafeArrayGetElement(ids, &i, &small);
                    id = small;
                } else if (vt == VT_VARIANT) {
                    Variant element;
                    SafeArrayGetElement(ids, &i, &element);
                    Variant asLong;
                    // Scripting clients often send arrays of variants. Each element is converted
                    // by itself, so the text "12" counts as 12, while text that is no number
                    // refuses the whole call.
                    if (FAILED(VariantChangeType(&asLong, &element, 0, VT_I4)))
                        return ReportError(ContourIid(), E_INVALIDARG,
                                           "A quantity id is not a whole number.");
                    id = asLong.lVal;
                } else {
                    return ReportError(ContourIid(), E_INVALIDARG,
                                       "The quantity ids must be whole numbers.");
                }
                requested.push_back(id);
            }
        }
        std::shared_ptr<ContourHost> host = Host();
        ShowSpace::ShowDoc* doc = host != nullptr ? &host->Document() : nullptr;

        std::unique_ptr<ShowSpace::IResultFamily> family =
            doc != nullptr ? ResultFamilyForAutomation(*doc) : nullptr;
        // The part the contour's own view shows; a contour without a view
        // takes the active window's.
        if (family != nullptr) {
            // A part from 0 to 2 comes from the contour's own view; any other value means that the
            // view gives none. The choice is copied into the function, so it stays the same for
            // the whole sampling.
            const int viewPart = host->ValuePart();
            const int part = viewPart >= 0 && viewPart <= 2 ? viewPart : ActiveValuePartOf(*doc);
            family->SetValuePartSource([part] { return part; });
        }
        // The columns: geometric items 0-4 or a family code (5 + code) the
        // results offer.
        std::vector<int> columns;
        // Ids the results do not offer are left out without an error, so columns can move up:
        // 1000, 9999, 1002 gives two columns, the second for 1002. Repeated ids keep a column
        // each.
        for (std::int32_t id : requested) {
            if (id >= 1000 && id <= 1004) {
                columns.push_back(id - 1000);
            } else if (id >= 0 && id < 1000 && family != nullptr) {
                const int code = ContourLocalCodeOfId(*doc, id);
                if (code >= 0 && code < family->CodeCount() &&
                    !family->IsUnavailable(code, nullptr))
                    columns.push_back(5 + code);
            }
        }

        struct PieceEnd {
            double values[kContourMaxValueIds];
        };
        std::vector<PieceEnd> ends;  // two per piece
        if (host != nullptr && !columns.empty()) {
            // Only the first branch is sampled, even when the contour has more.
            const CBranch* branch = host->Contour().GetFirstBranch();
            const CLinePart* part = branch != nullptr ? branch->first : nullptr;
            for (int guard = 0; part != nullptr && guard < 1000000; part = part->next, ++guard) {
                ShowSpace::CContourWalker walker;
                walker.Start(*part, *doc, 3);
                while (walker.NextCrossing() != 0) {
                    ShowSpace::PostBlock* block = walker.CurrentBlock();
                    // Stretches that lie outside the model or in a block without a solution give
                    // no pieces, so the sampled pieces may leave gaps along the contour.
                    if (block == nullptr || !block->IsSolved()) continue;
                    while (walker.NextPiece() != 0) {
                        ShowSpace::FieldPoint records[2];
                        walker.EvaluateEnds(records[0], records[1]);
                        const ShowSpace::WalkPiece& piece = walker.Piece();
                        const FloatPoint at[2] = {piece.from.p, piece.to.p};
                        // Both ends are stored one after the other, which is what makes 2 * p + e
                        // the right index later. A point shared by two pieces is stored for each
                        // of them, so a jump in the value between them is kept.
                        for (int e = 0; e < 2; ++e) {
                            PieceEnd end{};
                            const FloatPoint normal = part->NormalAt(at[e]);
                            for (std::size_t c = 0; c < columns.size(); ++c) {
                                const int column = columns[c];
                                double v = 0.0;
                                switch (column) {
                                    case 0:
                                        v = at[e].x;
                                        break;
                                    case 1:
                                        v = at[e].y;
                                        break;
                                    case 2:
                                        v = branch->LengthTo(part, at[e]);
                                        break;
                                    case 3:
                                        v = normal.x;
                                        break;
                                    case 4:
                                        v = normal.y;
                                        break;
                                    default:
                                        // A quantity the results offer in general may still be
                                        // missing in this block. Its value then stays 0 and the
                                        // column is kept.
                                        if (!family->IsUnavailable(column - 5, block))
                                            v = family->Evaluate(column - 5, records[e], normal);
                                        break;
                                }
                                end.values[c] = v;
                            }
                            ends.push_back(end);
                        }
                    }
                }
                // In a closed branch the last part links back to the first, so the walk has to
                // stop here; an open branch ends at a null link.
                if (part->next == branch->first) break;
            }
        }

        const std::uint32_t pieces = static_cast<std::uint32_t>(ends.size() / 2);
        // All three dimensions start at index 0. Without pieces or columns the array is still
        // made, with no elements, so the client gets an array and not Nothing.
        SAFEARRAYBOUND bounds[3] = {
            {pieces, 0}, {static_cast<std::uint32_t>(columns.size()), 0}, {2, 0}};
        SAFEARRAY* array = SafeArrayCreate(VT_R8, 3, bounds);
        if (array == nullptr) return E_OUTOFMEMORY;
        for (std::uint32_t p = 0; p < pieces; ++p)
            for (std::size_t c = 0; c < columns.size(); ++c)
                for (int e = 0; e < 2; ++e) {
                    const std::int32_t index[3] = {static_cast<std::int32_t>(p),
                                                   static_cast<std::int32_t>(c), e};
                    // For piece 1, column 2, end 0 this reads ends[2].values[2].
                    const double v = ends[2 * p + static_cast<std::uint32_t>(e)].values[c];
                    SafeArrayPutElement(array, index, &v);
                }
        *values = array;
        // S_FALSE tells that nothing was sampled; the empty array is handed over all the same and
        // is the caller's to free.
        return pieces > 0 && !columns.empty() ? S_OK : S_FALSE;
    }

    std::shared_ptr<ContourHost> m_host;
};

// The object shares ownership of the host, so the host lives at least as long as the object does.
// An object made with a null host behaves like one whose document is gone.
HRESULT NewContourObject(std::shared_ptr<ContourHost> host, Corvane::Contour** out) {
    if (out == nullptr) return E_POINTER;
    *out = nullptr;
    ComObject<CoContour>* object = nullptr;
    if (const HRESULT hr = ComObject<CoContour>::CreateInstance(&object); FAILED(hr)) return hr;
    ComPtr<CoContour> held(object);
    held->Bind(std::move(host));
    return held->QueryInterface(ContourIid(), reinterpret_cast<void**>(out));
}

// Finds the host behind a contour passed in by a client. Null has three causes: no object, an
// object that does not answer IContourIdentity, or a host that is no longer alive.
// IsOwnContourObject tells the second from the third.
std::shared_ptr<ContourHost> ContourHostOf(Corvane::Contour* contour) {
    if (contour == nullptr) return nullptr;
    ComPtr<IContourIdentity> own = ComPtr<Corvane::Contour>(contour).As<IContourIdentity>();
    return own ? own->Host() : nullptr;
}

std::unique_ptr<ShowSpace::IResultFamily> ResultFamilyForAutomation(ShowSpace::ShowDoc& doc) {
    // The two special kinds of results document are recognised by their class and get their own
    // family; any other document takes the general one. Family codes only have a meaning within
    // the family chosen here.
    if (auto* ac = dynamic_cast<ShowSpaceEddy::ShowDoc*>(&doc))
        return ShowSpaceEddy::MakeAcFamily(*ac);
    if (auto* stress = dynamic_cast<ShowSpaceStress::ShowDoc*>(&doc))
        return ShowSpaceStress::MakeStressFamily(*stress);
    return ShowSpace::ResultFamilyOf(doc);
}

// Turns a client's quantity id into the code its result family uses, or -1 when this kind of
// problem has no such id. The caller still has to check the code against the family's own count.
int ContourLocalCodeOfId(const ShowSpace::ShowDoc& doc, std::int32_t id) {
    const int kind = doc.GetProblemKind();
    if (kind == 4) return id >= 200 && id <= 228 ? id - 200 : -1;
    if (kind == 6 || kind == 8) {
        // Two steps for these kinds: the id becomes a quantity, which depends on the kind, and the
        // quantity becomes a family code. A failed first step must not reach the second.
        const int q = ShowSpaceEddy::QuantityIdToCodeAC(id, kind);
        return q < 0 ? -1 : ShowSpaceEddy::QuantityFamilyCode(q);
    }
    // The three ranges fill the codes 0 to 22 without overlap: ids 0-13 stay as they are, 101-105
    // become 14-18 and 14-17 become 19-22. So id 101 gives code 14, while id 14 gives code 19.
    if (id >= 0 && id <= 13) return id;
    if (id >= 101 && id <= 105) return id - 87;
    if (id >= 14 && id <= 17) return id + 5;
    return -1;
}

bool IsOwnContourObject(Corvane::Contour* contour) {
    if (contour == nullptr) return false;
    // Asks only whether the object is of this program's kind, so it stays true after the document
    // has closed, when ContourHostOf already answers null.
    return static_cast<bool>(ComPtr<Corvane::Contour>(contour).As<IContourIdentity>());
}

}  // namespace Automation
