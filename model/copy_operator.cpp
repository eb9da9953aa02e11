/*
 * Copies vertices and edges of a model into a set, streams the set out and in, inserts its
 * transformed images into a document, and moves vertices and arcs during a drag. During collection
 * a copied vertex's ring pointer leads to its copy, which is how AddEdge recognises ends that
 * belong to the set. So vertices are collected before edges, and the rings are put back before the
 * set's own links are made. LinkEnds turns pointers into indexes for Save; Resolve turns indexes
 * back into pointers for InsertCopies, which adds all geometry before it hands on properties.
 */
#include "model/copy_operator.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "base/binary_io.h"
#include "model/attributes.h"
#include "model/edge_geometry.h"
#include "model/editing_kernel.h"
#include "model/undo.h"
#include "platform/exceptions.h"
#include "platform/file.h"
#include "platform/text_encoding.h"

using namespace ModelOnlySpace;

namespace ModelSpace {

// A copied record is reached from its maNode / maEdge address: the record is
// the first member of a standard-layout item.
static_assert(std::is_standard_layout_v<CopyOperator::CopiedNode>);
static_assert(std::is_standard_layout_v<CopyOperator::CopiedEdge>);

namespace {

// Bits of an edge record's flag word in which the set keeps its own findings. AddEdge clears them
// after copying the source's flags, so that a bit left in the source cannot pass for a copied end
// or a marked block.
constexpr uint16_t kCopyBits = CopyOperator::kEndCopied | CopyOperator::kStartCopied |
                               CopyOperator::kLeftBlock | CopyOperator::kRightBlock;

// The name field of a label record: at most 16 bytes and a zero.
void SetName(maLabel& label, const char* name) {
    // The whole field is zeroed first: this supplies the terminator and keeps stale bytes out of
    // the stream, since WriteLabel writes the field at full size.
    std::memset(label.name, 0, sizeof label.name);
    if (name == nullptr) return;
    const std::size_t length = std::min<std::size_t>(std::strlen(name), kLabelNameSize - 1);
    std::memcpy(label.name, name, length);
}

// Eight bytes in all (2 + 2 + 4), the 8 that the label padding subtracts from kLabelBytes.
// ReadHead takes the same fields in the same order.
void WriteHead(BinaryWriter& out, uint16_t flags, int16_t stamp, uint32_t spare) {
    out.WriteU16(flags);
    out.WriteI16(stamp);
    out.WriteU32(spare);
}

// Head, name and zero padding add up to kLabelBytes. ReadName skips by the same sum, so a change
// here must be made there too, or whatever follows the label is read from the wrong place.
void WriteLabel(BinaryWriter& out, const maLabel& label) {
    WriteHead(out, label.flags, label.undoStamp, label.spare);
    out.WriteBytes(label.name, kLabelNameSize);
    const std::array<uint8_t, CopyOperator::kLabelBytes - 8 - kLabelNameSize> padding{};
    out.WriteBytes(padding.data(), padding.size());
}

// What the stream says of one record, checked before anything is built.
struct Head {
    uint16_t flags = 0;
    uint32_t spare = 0;
};
using Name = std::array<char, kLabelNameSize>;

// Plain values of one vertex record. Load fills these images before it touches the pools, so a
// stream refused halfway leaves the present set as it was.
struct NodeImage {
    int32_t id = 0;
    Head head;
    float x = 0.0f;
    float y = 0.0f;
    float spacing = 0.0f;
    int32_t ringRef = -1;
    Name name{};
};

struct EdgeImage {
    int32_t id = 0;
    Head head;
    float radius = 0.0f;
    float centreX = 0.0f;
    float centreY = 0.0f;
    int32_t startIndex = -1;
    int32_t endIndex = -1;
    // In stream order: left block, edge, right block.
    Name names[3]{};
};

// Reads the stream's parts and refuses what does not fit: counts, indexes,
// ids, names without terminator and values that are no finite lengths.
class SetReader {
  public:
    explicit SetReader(CFile& file) : in(file) {}

    Head ReadHead() {
        Head head;
        head.flags = in.ReadU16();
        in.ReadI16();  // the undo stamp: a fresh record keeps its own
        head.spare = in.ReadU32();
        return head;
    }

    // The terminator is checked here because SetName later runs strlen over these bytes and would
    // read past the array without one.
    Name ReadName(const std::string& where) {
        in.Skip(8);  // the label record's head: labels are found by name
        Name name{};
        in.ReadBytes(name.data(), name.size());
        if (std::memchr(name.data(), 0, name.size()) == nullptr) {
            Refuse(where + ": label name without terminator");
        }
        in.Skip(CopyOperator::kLabelBytes - 8 - kLabelNameSize);
        return name;
    }

    int32_t ReadId(const std::string& where) {
        const int32_t id = in.ReadI32();
        if (id < 0) Refuse(where + ": attribute id " + std::to_string(id));
        return id;
    }

    float ReadCoordinate(const std::string& where) {
        const float value = in.ReadF32();
        if (!std::isfinite(value)) Refuse(where + ": coordinate is not a finite number");
        return value;
    }

    // Zero passes; negative, infinite and NaN values are refused.
    float ReadLength(const std::string& where) {
        const float value = in.ReadF32();
        if (!std::isfinite(value) || value < 0.0f) Refuse(where + ": length is not a finite size");
        return value;
    }

    [[noreturn]] void Refuse(const std::string& detail) const {
        ThrowBadIndex(in.GetPath(), "copy set: " + detail);
    }

    BinaryReader in;
};

}  // namespace

// ---------------------------------------------------------------------------
// Life

CopyOperator::CopyOperator(CModelDocImpl& doc) : doc(doc), tolerance(doc.tolerance) {}

CopyOperator::CopyOperator(const TransformParameters& parameters, int32_t copies,
                           CModelDocImpl& doc, const EditContext& context)
    : doc(doc), transform(parameters), tolerance(doc.tolerance), context(context), copies(copies) {}

CopyOperator::~CopyOperator() {
    // A set dropped in the middle of a collection still gives the sources
    // their rings back.
    if (ringsRedirected) RestoreSourceRings();
}

// The pool index is kept in the item because startIndex and endIndex name a vertex by it, in
// memory as in the stream.
CopyOperator::CopiedNode* CopyOperator::NewNode() {
    CopiedNode* c = nodes.New();
    c->index = nodes.IndexOf(c);
    return c;
}

CopyOperator::CopiedEdge* CopyOperator::NewEdge() {
    CopiedEdge* c = edges.New();
    c->index = edges.IndexOf(c);
    return c;
}

// Finds the copied vertex whose record starts at this address, or null. The address is compared
// before it is used as a record, so a pointer to something else, such as a ring tip or a model
// vertex, just answers null.
CopyOperator::CopiedNode* CopyOperator::CopyOf(const maNode* record) const {
    if (record == nullptr) return nullptr;
    const int32_t index = nodes.IndexOf(record);
    if (index < 0 || nodes.At(index) != static_cast<const void*>(record)) return nullptr;
    return nodes.At(index);
}

// The copy a source vertex leads to while rings are redirected. The ring pointer is looked up as
// if it named a copy's record; an ordinary ring tip finds no item, and the check of source makes
// sure the copy belongs to this very vertex.
CopyOperator::CopiedNode* CopyOperator::RedirectedCopy(const maNode* vertex) const {
    if (vertex == nullptr || !ringsRedirected) return nullptr;
    CopiedNode* c = CopyOf(static_cast<const maNode*>(vertex->ring));
    return c != nullptr && c->source == vertex ? c : nullptr;
}

// ---------------------------------------------------------------------------
// Collecting

CopyOperator::CopiedNode* CopyOperator::AddNode(maNode* vertex) {
    // A vertex added twice gives the same copy. A second redirection would store the first copy's
    // address as the ring to restore, and the real ring would be lost.
    if (CopiedNode* known = RedirectedCopy(vertex)) return known;
    CopiedNode* c = NewNode();
    c->record.CopyFrom(*vertex);
    c->record.entity.id = vertex->entity.id;
    c->source = vertex;
    // From here the real ring is held by the copy's record alone, until RestoreSourceRings puts it
    // back.
    vertex->SetRing(&c->record);
    ringsRedirected = true;
    SetName(c->label, doc.NodeLabelName(vertex));
    highestId = std::max(highestId, vertex->entity.id);
    return c;
}

// Expects the vertices to be collected already: an end becomes a copied end when it is marked and
// its ring leads to its copy. Any other end keeps pointing at the model's vertex, so images of
// this edge stay attached to it.
CopyOperator::CopiedEdge* CopyOperator::AddEdge(maEdge* edge) {
    CopiedEdge* c = NewEdge();
    maEdge& r = c->record;
    // The whole user-level edge: across mesher vertices to its real ends.
    edge->Init(r);
    r.entity.id = edge->entity.id;
    r.DropMeshNodes();
    r.flags = static_cast<uint16_t>(r.flags & ~kCopyBits);
    // The sweep is kept apart from the record because insertion and dragging need it after the end
    // points have changed.
    c->sweep = r.SweepAngle();

    for (int k = 0; k < 2; ++k) {
        // Tip 0 points at the edge's end vertex and tip 1 at its start vertex, hence End for k = 0
        // and Start for k = 1.
        maNode* v = r.tips[k].node;
        if (v == nullptr || !v->HasFlag(FlagMarkA)) continue;
        if (CopiedNode* n = RedirectedCopy(v)) {
            r.flags |= k == 0 ? kEndCopied : kStartCopied;
            r.tips[k].node = &n->record;
        }
    }
    // The owners are read now because the loop at the end of this method clears the tips' areas.
    // Tip 0 belongs to the left block, tip 1 to the right.
    maArea* left = r.tips[0].Owner();
    maArea* right = r.tips[1].Owner();
    if (left != nullptr && left->HasFlag(FlagMarkB)) r.flags |= kLeftBlock;
    if (right != nullptr && right->HasFlag(FlagMarkB)) r.flags |= kRightBlock;
    SetName(c->leftLabel, doc.AreaLabelName(left));
    SetName(c->edgeLabel, doc.EdgeLabelName(edge));
    SetName(c->rightLabel, doc.AreaLabelName(right));
    highestId = std::max(highestId, edge->entity.id);
    // The copy is no part of any ring or contour.
    for (maTip& t : r.tips) {
        t.next = nullptr;
        t.area = nullptr;
    }
    return c;
}

void CopyOperator::CollectMarkedNodes() {
    for (maNode& v : doc.nodes) {
        if (v.HasFlag(FlagMarkA) && !v.HasFlag(FlagMesh)) AddNode(&v);
    }
}

// Relies on the copies' ring fields still holding the original rings, so it must run before
// LinkEnds or Resolve writes to them. A source whose ring no longer points at its copy is left
// alone, and a second call does nothing.
void CopyOperator::RestoreSourceRings() {
    if (!ringsRedirected) return;
    for (CopiedNode& c : nodes) {
        if (c.source != nullptr && c.source->ring == &c.record) c.source->SetRing(c.record.ring);
    }
    ringsRedirected = false;
}

// Prepares the set for LinkEnds: the sources get their rings back first, since clearing the
// copies' ring fields destroys the saved pointers.
void CopyOperator::ClearNodeLinks() {
    RestoreSourceRings();
    for (CopiedNode& c : nodes) {
        c.record.ring = nullptr;
        c.ringRef = -1;
    }
}

// Gives the copies links among themselves, as pointers and as indexes for Save. A ring reference
// is 2 * edge index + tip number: for edge 3 the end vertex gets 7 (tip 1) and the start vertex 6
// (tip 0), the tips that lead away from them. A vertex shared by several edges keeps the tip of
// the last one.
void CopyOperator::LinkEnds() {
    for (CopiedEdge& c : edges) {
        maEdge& r = c.record;
        if (r.HasFlag(kEndCopied)) {
            if (CopiedNode* n = CopyOf(r.tips[0].node)) {
                n->record.ring = &r.tips[1];
                n->ringRef = 2 * c.index + 1;
                c.endIndex = n->index;
            }
        }
        if (r.HasFlag(kStartCopied)) {
            if (CopiedNode* n = CopyOf(r.tips[1].node)) {
                n->record.ring = &r.tips[0];
                n->ringRef = 2 * c.index;
                c.startIndex = n->index;
            }
        }
    }
}

// ---------------------------------------------------------------------------
// Stream

void CopyOperator::Save(CFile& file) const {
    // The indexes written below come from LinkEnds, which must have run on a collected set; Load
    // checks them against the counts.
    BinaryWriter out(file);
    out.WriteI32(nodes.GetCount());
    out.WriteI32(edges.GetCount());
    out.WriteI32(highestId);
    out.WriteF64(1.0 / LengthUnitFactor(doc.coordinates.lengthUnit));
    for (const CopiedNode& c : nodes) {
        const maNode& r = c.record;
        out.WriteI32(r.entity.id);
        WriteHead(out, r.flags, r.undoStamp, r.spare);
        out.WriteF32(r.x);
        out.WriteF32(r.y);
        out.WriteF32(r.spacing);
        out.WriteI32(c.ringRef);
        WriteLabel(out, c.label);
    }
    for (const CopiedEdge& c : edges) {
        const maEdge& r = c.record;
        out.WriteI32(r.entity.id);
        WriteHead(out, r.flags, r.undoStamp, r.spare);
        out.WriteF32(r.radius);
        out.WriteF32(r.centreX);
        out.WriteF32(r.centreY);
        out.WriteI32(c.startIndex);
        out.WriteI32(c.endIndex);
        WriteLabel(out, c.leftLabel);
        WriteLabel(out, c.edgeLabel);
        WriteLabel(out, c.rightLabel);
    }
}

void CopyOperator::Load(CFile& file) {
    SetReader reader(file);
    BinaryReader& in = reader.in;

    // Header: the counts must be sizes the stream can hold.
    const int32_t nodeCount = in.ReadI32();
    const int32_t edgeCount = in.ReadI32();
    const int32_t headerId = in.ReadI32();
    in.ReadF64();  // the length scale: coordinates are metres whatever the unit
    if (nodeCount < 0) reader.Refuse("vertex count " + std::to_string(nodeCount));
    if (edgeCount < 0) reader.Refuse("edge count " + std::to_string(edgeCount));
    if (headerId < 0) reader.Refuse("highest attribute id " + std::to_string(headerId));
    // Computed in 64 bits, so two large counts cannot wrap to a small sum. Comparing with the
    // bytes left also keeps a damaged count from sizing the vectors below.
    const uint64_t need = uint64_t{static_cast<uint32_t>(nodeCount)} * kNodeBytes +
                          uint64_t{static_cast<uint32_t>(edgeCount)} * kEdgeBytes;
    if (need > in.BytesRemaining()) ThrowEndOfFile(in.GetPath());

    std::vector<NodeImage> nodeImages(static_cast<std::size_t>(nodeCount));
    for (int32_t i = 0; i < nodeCount; ++i) {
        const std::string where = "vertex " + std::to_string(i);
        NodeImage& n = nodeImages[static_cast<std::size_t>(i)];
        n.id = reader.ReadId(where);
        n.head = reader.ReadHead();
        n.x = reader.ReadCoordinate(where);
        n.y = reader.ReadCoordinate(where);
        n.spacing = reader.ReadLength(where);
        n.ringRef = in.ReadI32();
        // With 3 edges, references 0 to 5 are valid; -1 means no tip.
        if (n.ringRef != -1) in.CheckIndex(n.ringRef, 2 * int64_t{edgeCount}, where + " ring tip");
        n.name = reader.ReadName(where);
    }
    std::vector<EdgeImage> edgeImages(static_cast<std::size_t>(edgeCount));
    for (int32_t i = 0; i < edgeCount; ++i) {
        const std::string where = "edge " + std::to_string(i);
        EdgeImage& e = edgeImages[static_cast<std::size_t>(i)];
        e.id = reader.ReadId(where);
        e.head = reader.ReadHead();
        // A pasted set has no model of its own: both ends must be copies.
        if ((e.head.flags & (kStartCopied | kEndCopied)) != (kStartCopied | kEndCopied)) {
            reader.Refuse(where + ": an end is not a copied vertex");
        }
        e.radius = reader.ReadLength(where);
        e.centreX = reader.ReadCoordinate(where);
        e.centreY = reader.ReadCoordinate(where);
        e.startIndex = in.ReadI32();
        in.CheckIndex(e.startIndex, nodeCount, where + " start vertex");
        e.endIndex = in.ReadI32();
        in.CheckIndex(e.endIndex, nodeCount, where + " end vertex");
        for (Name& name : e.names) name = reader.ReadName(where);
    }

    // Everything fits: the set is replaced.
    RestoreSourceRings();
    // The sources had to get their rings back before this, because those rings pointed into the
    // items dropped here.
    nodes.Clear(false);
    edges.Clear(false);
    highestId = std::max(highestId, headerId);
    // Items are made in stream order in emptied pools, because Resolve uses the stream's numbers
    // directly as pool indexes.
    for (const NodeImage& n : nodeImages) {
        CopiedNode* c = NewNode();
        maNode& r = c->record;
        r.flags = static_cast<uint16_t>(n.head.flags & ~(FlagFree | FlagLinked));
        r.spare = n.head.spare;
        r.entity.id = n.id;
        r.x = n.x;
        r.y = n.y;
        r.spacing = n.spacing;
        c->ringRef = n.ringRef;
        SetName(c->label, n.name.data());
        highestId = std::max(highestId, n.id);
    }
    for (const EdgeImage& e : edgeImages) {
        CopiedEdge* c = NewEdge();
        maEdge& r = c->record;
        // These bits describe a record's state in memory, not the shape, so the stream may not set
        // them. FlagOwnNodes goes together with the inner count of 0 set below.
        r.flags = static_cast<uint16_t>(e.head.flags & ~(FlagFree | FlagLinked | FlagOwnNodes));
        r.spare = e.head.spare;
        r.entity.id = e.id;
        r.radius = e.radius;
        r.centreX = e.centreX;
        r.centreY = e.centreY;
        r.innerCount = 0;
        c->startIndex = e.startIndex;
        c->endIndex = e.endIndex;
        SetName(c->leftLabel, e.names[0].data());
        SetName(c->edgeLabel, e.names[1].data());
        SetName(c->rightLabel, e.names[2].data());
        highestId = std::max(highestId, e.id);
    }
}

// Turns indexes and label names into pointers and label numbers of this document. Labels are
// looked up by name, since a pasted set may come from a document that numbers them differently; a
// name not found is added.
void CopyOperator::Resolve() {
    const auto labelOf = [this](const maLabel& label) {
        return static_cast<int16_t>(doc.FindOrAddLabel(Utf8FromCp1252OrUtf8(label.name)));
    };
    RestoreSourceRings();
    const int32_t edgeCount = edges.GetCount();
    for (CopiedNode& c : nodes) {
        const bool linked = c.ringRef >= 0 && c.ringRef < 2 * int64_t{edgeCount};
        // Reverses the numbering of LinkEnds: reference 7 gives edge 7 / 2 = 3 and tip 7 % 2 = 1.
        c.record.ring = linked ? &edges.At(c.ringRef / 2)->record.tips[c.ringRef % 2] : nullptr;
        c.record.label = labelOf(c.label);
    }
    ConnectEnds();
    for (CopiedEdge& c : edges) {
        maEdge& r = c.record;
        c.leftLabelIndex = labelOf(c.leftLabel);
        r.label = labelOf(c.edgeLabel);
        c.rightLabelIndex = labelOf(c.rightLabel);
    }
}

// Points copied ends at the copies and leaves model ends as they are. The sweep is computed here
// because the stream does not carry it; an edge that lacks an end gets 0.
void CopyOperator::ConnectEnds() {
    const int32_t nodeCount = nodes.GetCount();
    for (CopiedEdge& c : edges) {
        maEdge& r = c.record;
        if (r.HasFlag(kEndCopied) && c.endIndex >= 0 && c.endIndex < nodeCount) {
            r.tips[0].node = &nodes.At(c.endIndex)->record;
        }
        if (r.HasFlag(kStartCopied) && c.startIndex >= 0 && c.startIndex < nodeCount) {
            r.tips[1].node = &nodes.At(c.startIndex)->record;
        }
        c.sweep = r.Start() != nullptr && r.End() != nullptr ? r.SweepAngle() : 0.0;
    }
}

// ---------------------------------------------------------------------------
// Insertion

void CopyOperator::InsertCopies() {
    RestoreSourceRings();
    Resolve();
    if (AttributableModel* model = doc.GetAttributes()) {
        // With a highest id of 41 the next id becomes at least 42, so new entities do not take ids
        // that the set wants to hand on. The sum is made in 64 bits because 41 could as well be
        // the largest 32-bit value.
        model->RaiseNextId(int64_t{highestId} + 1);
    }
    for (int32_t i = 1; i <= copies; ++i) {
        step = transform.StepValues(i);
        InsertStep();
    }
    for (int32_t i = 1; i <= copies; ++i) {
        step = transform.StepValues(i);
        HandOnStep();
    }
}

// Finds the model vertices that the edge joins in the current step: the target for a copied end,
// the vertex itself for a model end. The targets must have been set for this step; an end without
// a place comes out null, and the callers then skip the edge.
void CopyOperator::EndTargets(const CopiedEdge& edge, maNode*& start, maNode*& end) const {
    const maEdge& r = edge.record;
    start = r.tips[1].node;
    end = r.tips[0].node;
    if (r.HasFlag(kStartCopied)) {
        const CopiedNode* n = CopyOf(start);
        start = n != nullptr ? n->target : nullptr;
    }
    if (r.HasFlag(kEndCopied)) {
        const CopiedNode* n = CopyOf(end);
        end = n != nullptr ? n->target : nullptr;
    }
    // A mirror image runs clockwise: from the other end it is again the
    // counterclockwise arc of the same sweep.
    if (transform.Reverses() && r.HasFlag(kStartCopied) && r.HasFlag(kEndCopied)) {
        std::swap(start, end);
    }
}

// Vertices go first, because EndTargets reads the targets they set.
void CopyOperator::InsertStep() {
    for (CopiedNode& c : nodes) {
        const FloatPoint p = transform.Apply(c.record.Point(), step);
        // An image beyond the float range has no place in the model.
        c.target = std::isfinite(p.x) && std::isfinite(p.y)
                       ? doc.FindOrAddNode(p.x, p.y, tolerance, context)
                       : nullptr;
    }
    for (const CopiedEdge& c : edges) {
        maNode* start = nullptr;
        maNode* end = nullptr;
        EndTargets(c, start, end);
        if (start != nullptr && end != nullptr) doc.InsertEdge(start, end, c.sweep, tolerance);
    }
}

// Looks the images up again instead of reusing the first pass's targets: after three copies those
// name the images of step 3, while this pass starts at step 1.
void CopyOperator::HandOnStep() {
    for (CopiedNode& c : nodes) {
        const FloatPoint p = transform.Apply(c.record.Point(), step);
        c.target = std::isfinite(p.x) && std::isfinite(p.y)
                       ? doc.FindOrAddNode(p.x, p.y, tolerance, context)
                       : nullptr;
        if (c.target != nullptr) NodeProperties(c.target, c);
    }
    for (const CopiedEdge& c : edges) {
        maNode* start = nullptr;
        maNode* end = nullptr;
        EndTargets(c, start, end);
        if (start == nullptr || end == nullptr || start == end) continue;
        // Only the pieces of this copy may carry the mark when it is walked.
        for (maEdge& e : doc.edges) e.flags = static_cast<uint16_t>(e.flags & ~EdgeMark::kMarked);
        const int mark = 1;
        doc.InsertEdgeMarked(start, end, c.sweep, tolerance, &mark);
        // Direction from start to end, by which EdgeProperties tells whether a piece runs against
        // the copied edge.
        const double dx = static_cast<double>(end->x) - start->x;
        const double dy = static_cast<double>(end->y) - start->y;
        maNode* at = start;
        // Walks the pieces from start to end. For an edge cut at M, the walk takes A-M, clears its
        // mark, goes on to M and there finds just M-B, so it cannot turn back. It stops at a
        // vertex without a marked piece; the guard bounds it by the number of edges.
        for (int32_t guard = doc.edges.GetCount(); guard >= 0; --guard) {
            maTip* tip = FindMarkedTip(at);
            if (tip == nullptr) break;
            maEdge* piece = tip->edge;
            piece->flags = static_cast<uint16_t>(piece->flags & ~EdgeMark::kMarked);
            EdgeProperties(piece, c, dx, dy);
            at = tip->node;
        }
    }
}

// Goes once round the vertex's ring for a marked edge that is not a mesh edge. The guard ends the
// walk on a ring that does not lead back to its first tip.
maTip* CopyOperator::FindMarkedTip(maNode* vertex) {
    if (vertex == nullptr) return nullptr;
    maTip* first = vertex->RingTip();
    maTip* t = first;
    for (int guard = 0; t != nullptr && guard < (1 << 20); ++guard) {
        if (t->edge->HasFlag(EdgeMark::kMarked) && !t->edge->HasFlag(FlagMesh)) return t;
        t = t->next;
        if (t == first) break;
    }
    return nullptr;
}

// False without an attribute model, so callers may use GetAttributes() unchecked after a true
// answer. Of several copies the first takes the id; the later ones then find it in use, as does a
// copy made beside its live source.
bool CopyOperator::IdIsFree(int32_t id, const AttributableEntity& entity) const {
    const AttributableModel* model = doc.GetAttributes();
    return model != nullptr && id > 0 && entity.id != id && model->FindEntity(id) == nullptr;
}

void CopyOperator::NodeProperties(maNode* target, const CopiedNode& copy) {
    const maNode& r = copy.record;
    // Label -1 means the copy has none to give, so the target keeps its own.
    if (r.label != -1 && target->label != r.label) {
        SaveNodeState(target);
        target->label = r.label;
    }
    if (r.HasFlag(FlagUserSpacing)) {
        target->SetFlag(FlagUserSpacing, true);
        // A spacing is a size: a negative scale factor scales it by its size.
        target->SetSpacing(static_cast<float>(r.spacing * std::fabs(transform.LengthFactor(step))));
    }
    if (r.HasFlag(CModelDocImpl::SelectionFlag(context))) {
        doc.SetVertexSelected(target, true, context);
    }
    // Pasted ids that the model does not use yet are taken over.
    if (IdIsFree(r.entity.id, target->entity)) {
        SaveNodeState(target);
        doc.GetAttributes()->RegisterEntity(&target->entity, r.entity.id);
    }
}

void CopyOperator::EdgeProperties(maEdge* piece, const CopiedEdge& copy, double dx, double dy) {
    const maEdge& r = copy.record;
    // A straight piece may be an existing edge running the other way.
    const bool opposes = !piece->IsArc() && EdgeOpposesDirection(*piece, dx, dy);
    maArea* left = piece->tips[opposes ? 1 : 0].Owner();
    maArea* right = piece->tips[opposes ? 0 : 1].Owner();
    if (r.HasFlag(kLeftBlock)) {
        doc.SetBlockSelected(left, true, context);
        SetBlockLabel(left, copy.leftLabelIndex);
    }
    if (r.HasFlag(kRightBlock)) {
        doc.SetBlockSelected(right, true, context);
        SetBlockLabel(right, copy.rightLabelIndex);
    }
    if (r.label != -1) piece->SetLabel(r.label);
    if (r.HasFlag(CModelDocImpl::SelectionFlag(context))) {
        doc.SetEdgeSelected(piece, true, context);
    }
    if (IdIsFree(r.entity.id, piece->entity)) {
        SaveEdgeState(piece);
        doc.GetAttributes()->RegisterEntity(&piece->entity, r.entity.id);
    }
}

void CopyOperator::SetBlockLabel(maArea* block, int16_t label) {
    // The unbounded region (no contour) never carries a label.
    if (label == -1 || block == nullptr || block->contour == nullptr) return;
    if (!block->HasFlag(FlagMesh)) {
        block->SetLabel(label);
        return;
    }
    // A meshed block is a chain of areas linked by next; each gets the label. The guard bounds the
    // walk.
    int guard = 0;
    for (maArea* r = block; r != nullptr && guard < (1 << 24); r = r->next, ++guard) {
        r->SetLabel(label);
    }
}

// ---------------------------------------------------------------------------
// Dragging

void CopyOperator::MoveNodeToStep(maNode* vertex) {
    const FloatPoint p = transform.Apply(vertex->Point(), step);
    // An unmoved vertex returns before its state is saved, so it adds nothing to the undo entry.
    if (p.x == vertex->x && p.y == vertex->y) return;
    SaveNodeState(vertex);
    vertex->x = p.x;
    vertex->y = p.y;
}

void CopyOperator::MoveNodeBack(maNode* vertex) {
    const FloatPoint p = transform.ApplyBack(vertex->Point(), step);
    if (p.x == vertex->x && p.y == vertex->y) return;
    SaveNodeState(vertex);
    vertex->x = p.x;
    vertex->y = p.y;
}

void CopyOperator::MoveEdgeToStep(CopiedEdge* edge) { MoveEdge(edge, false); }

void CopyOperator::MoveEdgeBack(CopiedEdge* edge) { MoveEdge(edge, true); }

// Makes an arc follow its ends; straight edges have no centre to move. With both ends copied, the
// centre goes through the same transform as they do. With one end fixed, centre and radius are
// derived from the ends and the kept sweep, in either direction of the move, so the ends must have
// been moved first.
void CopyOperator::MoveEdge(CopiedEdge* edge, bool back) {
    maEdge& r = edge->record;
    if (!r.IsArc()) return;
    if (r.HasFlag(kStartCopied) && r.HasFlag(kEndCopied)) {
        r.SetCentre(back ? transform.ApplyBack(r.Centre(), step)
                         : transform.Apply(r.Centre(), step));
        return;
    }
    const maNode* s = r.Start();
    const maNode* e = r.End();
    constexpr double kFullTurn = 6.283185307179586;
    // The negated test also turns away a sweep that is NaN, and the 0 that ConnectEnds stores for
    // an edge lacking an end.
    if (s == nullptr || e == nullptr || !(edge->sweep > 0.0 && edge->sweep < kFullTurn)) return;
    // Ends at (0, 0) and (2, 0) with a sweep of half a turn give the centre (1, 0) and the radius
    // 1.
    const FloatPoint centre = maEdge::ArcCentre(s->Point(), e->Point(), edge->sweep);
    r.SetCentre(centre);
    r.SetRadius(static_cast<float>(PointDistance(centre, s->Point())));
}

}  // namespace ModelSpace
