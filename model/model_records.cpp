/*
 * Changes the fields of vertices, tips, edges, areas and labels, copies whole records, and takes a
 * tip out of its vertex's ring. A setter compares first, then saves the record for undo, then
 * writes, so an unchanged value costs no save. Tips have no undo state of their own, and their
 * setters save the owning edge. CopyFrom saves the destination once and then writes its fields
 * directly, while InitAsNew and CloneUnlinked save nothing.
 */
#include "model/model_records.h"

#include <cstring>

#include "model/record_walk.h"
#include "model/undo.h"

namespace ModelOnlySpace {

namespace {

// The flag word of a copy: the source's bits under `mask`, the destination's
// own FlagLinked.
uint16_t CopiedFlags(uint16_t destination, uint16_t source, uint16_t mask) {
    // With EdgeKeepMask, a source of 0x010A and a destination of 0x0004 give 0x0100: the mask
    // drops the work mark 0x0008, and the destination stays unlinked although the source is
    // linked.
    return static_cast<uint16_t>((source & mask & ~FlagLinked) | (destination & FlagLinked));
}

uint16_t WithBit(uint16_t flags, uint16_t bit, bool on) {
    return static_cast<uint16_t>(on ? (flags | bit) : (flags & ~bit));
}

}  // namespace

// ---------------------------------------------------------------------------
// maNode

void maNode::SetFlag(uint16_t bit, bool on) {
    const uint16_t value = WithBit(flags, bit, on);
    if (value == flags) return;
    // The save must run before the write, or undo would record the new value as the old one.
    SaveNodeState(this);
    flags = value;
}

// The pointer is untyped: FlagIsolated decides whether it is read back as a tip or as an area, so
// flag and pointer have to change together.
void maNode::SetRing(void* value) {
    if (ring == value) return;
    SaveNodeState(this);
    ring = value;
}

void maNode::SetSpacing(float value) {
    if (spacing == value) return;
    SaveNodeState(this);
    spacing = value;
}

void maNode::CopyFrom(const maNode& source) {
    SaveNodeState(this);
    flags = CopiedFlags(flags, source.flags, NodeKeepMask);
    spare = source.spare;
    poolLink = source.poolLink;
    // FlagFree is within the mask, so copying a free source makes this record free too; its
    // remaining fields keep their old values.
    if (!source.IsLive()) return;
    label = source.label;
    spare2 = source.spare2;
    x = source.x;
    y = source.y;
    spacing = source.spacing;
    ring = source.ring;
}

void maNode::RelinkRing() {
    if (HasFlag(FlagIsolated)) {
        if (maArea* host = HostArea()) host->SetLoneNode(this);
        return;
    }
    // The tips of the ring leave this vertex, so it is their partners that point to it. The
    // callback answers false for every tip so that no match ends the walk early.
    FindAlongLinks(
        RingTip(), [](maTip* t) { return t->next; },
        [this](maTip* t) {
            t->Partner()->SetNode(this);
            return false;
        });
}

bool maNode::HasFixedMeshEdge() const {
    if (HasFlag(FlagIsolated) || HasFlag(FlagMesh)) return false;
    return FindAlongLinks(
               RingTip(), [](maTip* t) { return t->next; },
               [](maTip* t) { return t->edge->HasFlag(FlagOwnNodes); }) != nullptr;
}

bool maNode::IsAttached() const {
    // Both branches below follow the pointer, so null has to be ruled out first.
    if (ring == nullptr) return false;
    if (HasFlag(FlagIsolated)) return HostArea()->IsLive();
    return RingTip()->edge->IsLive();
}

FloatRect maNode::MarkBox(bool withMarks) const {
    if (withMarks && HasFlag(FlagUserSpacing)) {
        // A vertex at (2, 3) with spacing 0.5 gives the box from (1.5, 2.5) to (2.5, 3.5).
        return FloatRect{x - spacing, y - spacing, x + spacing, y + spacing};
    }
    return FloatRect{x, y, x, y};
}

// ---------------------------------------------------------------------------
// maTip

void maTip::SetNode(maNode* vertex) {
    if (node == vertex) return;
    SaveEdgeState(edge);
    node = vertex;
}

void maTip::SetNext(maTip* tip) {
    if (next == tip) return;
    SaveEdgeState(edge);
    next = tip;
}

void maTip::SetArea(maArea* record) {
    if (area == record) return;
    SaveEdgeState(edge);
    area = record;
}

void maTip::RemoveFromRing() {
    // The predecessor in the ring; this tip itself when it is alone. A ring
    // that does not lead back here is left as it is.
    maTip* const before = FindAlongLinks(
        this, [](maTip* t) { return t->next; }, [this](maTip* t) { return t->next == this; });
    if (before == nullptr) return;
    // In a ring a, b, c, removing b links a to c, moves the anchor to c if it was b, and leaves b
    // pointing to itself. For a tip alone in its ring, `before` and `after` are both this tip, and
    // nothing changes.
    maTip* const after = next;
    before->SetNext(after);
    if (maNode* vertex = From(); vertex != nullptr && vertex->ring == this) {
        vertex->SetRing(after);
    }
    SetNext(this);
}

// ---------------------------------------------------------------------------
// maEdge: records

maEdge::maEdge() {
    for (int i = 0; i < 2; ++i) {
        tips[i].index = i;
        tips[i].edge = this;
    }
}

void maEdge::InitAsNew() {
    flags = 0;
    spare = 0;
    poolLink = nullptr;
    entity = ModelSpace::AttributableEntity{1, 0};
    radius = 0.0f;
    centreX = 0.0f;
    centreY = 0.0f;
    innerCount = -1;
    label = -1;
    spare2 = 0;
    for (int i = 0; i < 2; ++i) {
        // The assignment also resets index and edge, which Partner() depends on, so both are set
        // again at once.
        tips[i] = maTip{};
        tips[i].index = i;
        tips[i].edge = this;
    }
    // Swapping with an empty temporary releases the list's storage, which clear() would keep.
    MeshNodeList().swap(meshNodes);
}

void maEdge::SetFlag(uint16_t bit, bool on) {
    const uint16_t value = WithBit(flags, bit, on);
    if (value == flags) return;
    SaveEdgeState(this);
    flags = value;
}

void maEdge::SetLabel(int16_t value) {
    if (label == value) return;
    SaveEdgeState(this);
    label = value;
}

void maEdge::SetInnerCount(int32_t value) {
    if (innerCount == value) return;
    SaveEdgeState(this);
    innerCount = value;
}

void maEdge::SetRadius(float value) {
    if (radius == value) return;
    SaveEdgeState(this);
    radius = value;
}

void maEdge::CopyFrom(const maEdge& source, bool withoutMeshNodes) {
    SaveEdgeState(this);
    flags = CopiedFlags(flags, source.flags, EdgeKeepMask);
    spare = source.spare;
    poolLink = source.poolLink;
    if (!source.IsLive()) return;
    label = source.label;
    spare2 = source.spare2;
    radius = source.radius;
    centreX = source.centreX;
    centreY = source.centreY;
    innerCount = source.innerCount;
    // Only the links are copied. If `edge` came along too, Partner() would lead into the source
    // record.
    for (int i = 0; i < 2; ++i) {
        tips[i].next = source.tips[i].next;
        tips[i].node = source.tips[i].node;
        tips[i].area = source.tips[i].area;
    }
    // Without the list, innerCount and FlagOwnNodes still come from the source, so the caller must
    // bring the list into line with them.
    if (!withoutMeshNodes && &source != this) meshNodes = source.meshNodes;
}

void maEdge::CloneUnlinked(const maEdge& source) {
    if (&source == this) {
        flags = static_cast<uint16_t>(flags & ~FlagLinked);
        return;
    }
    // No keep mask applies here, so work marks are copied as well.
    flags = static_cast<uint16_t>(source.flags & ~FlagLinked);
    undoStamp = source.undoStamp;
    spare = source.spare;
    poolLink = source.poolLink;
    entity = source.entity;
    radius = source.radius;
    centreX = source.centreX;
    centreY = source.centreY;
    innerCount = source.innerCount;
    label = source.label;
    spare2 = source.spare2;
    for (int i = 0; i < 2; ++i) {
        tips[i].index = source.tips[i].index;
        tips[i].next = source.tips[i].next;
        tips[i].node = source.tips[i].node;
        tips[i].area = source.tips[i].area;
        tips[i].edge = this;
    }
    meshNodes = source.meshNodes;
}

// ---------------------------------------------------------------------------
// maArea: records

void maArea::SetFlag(uint16_t bit, bool on) {
    const uint16_t value = WithBit(flags, bit, on);
    if (value == flags) return;
    SaveAreaState(this);
    flags = value;
}

void maArea::SetLabel(int16_t value) {
    if (label == value) return;
    SaveAreaState(this);
    label = value;
}

// Only this pointer changes; the sibling lists of the old and new parent are left to the caller.
void maArea::SetParent(maArea* value) {
    if (parent == value) return;
    SaveAreaState(this);
    parent = value;
}

void maArea::SetNext(maArea* value) {
    if (next == value) return;
    SaveAreaState(this);
    next = value;
}

void maArea::SetPrev(maArea* value) {
    if (prev == value) return;
    SaveAreaState(this);
    prev = value;
}

void maArea::SetContour(void* value) {
    if (contour == value) return;
    SaveAreaState(this);
    contour = value;
}

void maArea::CopyFrom(const maArea& source) {
    SaveAreaState(this);
    flags = CopiedFlags(flags, source.flags, AreaKeepMask);
    spare = source.spare;
    poolLink = source.poolLink;
    if (!source.IsLive()) return;
    label = source.label;
    spare2 = source.spare2;
    parent = source.parent;
    next = source.next;
    prev = source.prev;
    // `cache` is not copied, because each area owns its mesh holder; sharing the pointer would
    // give one holder two owners.
    contour = source.contour;
}

// ---------------------------------------------------------------------------
// maLabel

void maLabel::CopyFrom(const maLabel& source) {
    SaveLabelState(this);
    // Labels have no keep mask, so their work mark and usage bits come from the source.
    flags = static_cast<uint16_t>((source.flags & ~FlagLinked) | (flags & FlagLinked));
    spare = source.spare;
    poolLink = source.poolLink;
    if (!source.IsLive()) return;
    // Copies 16 bytes and then forces the terminator at index 16, so the name ends even if the
    // source's does not. memmove also allows a record to be copied onto itself.
    std::memmove(name, source.name, kLabelNameSize - 1);
    name[kLabelNameSize - 1] = '\0';
}

// ---------------------------------------------------------------------------
// maAreaCache

void maAreaCache::TakeFrom(maAreaCache& other) {
    // Only the three pools change hands; flags, nodeCount and edgeCount stay with their own cache.
    if (&other == this) return;
    boundaryNodes.TakeChunks(other.boundaryNodes);
    meshNodes.TakeChunks(other.meshNodes);
    meshEdges.TakeChunks(other.meshEdges);
}

}  // namespace ModelOnlySpace
