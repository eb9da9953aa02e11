/*
 * Reads and changes the mesh spacing of the selected vertices, keeps the label pool and puts
 * labels on selected vertices, edges and areas. Spacing changes run in steps over a shared work
 * mark: the selection is marked, vertices that need no rebuild drop out, and the spacing
 * calculation runs before the remaining marks are cleared. Label changes first turn a name into a
 * pool index, then write it to the records, recompute the usage bits from the records and tell the
 * label observers. Records hold only the index, so names are read back through one checked lookup.
 * Old states are saved for undo before labels and their usage bits are overwritten.
 */
#include "model/spacing.h"

#include <cmath>
#include <cstring>
#include <string>

#include "base/text_utils.h"
#include "model/model_doc.h"
#include "model/model_records.h"
#include "model/selection.h"
#include "model/spacing_calc.h"
#include "model/undo.h"
#include "platform/text_encoding.h"

using namespace ModelOnlySpace;

namespace ModelSpace {

namespace {

// Characters of a label name, without the terminating zero.
constexpr std::size_t kLabelNameChars = kLabelNameSize - 1;

// Relative tolerance within which a spacing already agrees with a new one.
constexpr double kSpacingAgreement = 0.0001;

// Callers pass the bit of their context's selection, so view and automation selections never mix
// in one pass.
bool InSelection(uint16_t flags, uint16_t selectionFlag) { return (flags & selectionFlag) != 0; }

// The label event of one label (or of all, for a null label).
TypedLabel UseEvent(const maLabel* label, int32_t kind) {
    TypedLabel event;
    // Copies the full 16 characters whatever the name's length; the terminator set next covers a
    // name that fills them all.
    if (label != nullptr) std::memcpy(event.name, label->name, kLabelNameChars);
    event.name[kLabelNameChars] = '\0';
    event.kind = kind;
    event.flag = kLabelUseEventFlag;
    return event;
}

// Saves the label and gives it the usage bit.
void SetUsageBit(maLabel* label, uint16_t bit, bool on) {
    // A null label is accepted because callers pass the result of LabelAt, which is null for index
    // -1. A bit that already has the wanted value returns early, so recomputing unchanged usage
    // saves nothing for undo.
    if (label == nullptr || label->HasFlag(bit) == on) return;
    SaveLabelState(label);
    label->flags =
        on ? static_cast<uint16_t>(label->flags | bit) : static_cast<uint16_t>(label->flags & ~bit);
}

}  // namespace

double ToDisplayLength(const CModelDocImpl& doc, double metres) {
    // The factor is the number of metres in one display unit: with 0.001, a length of 0.005 m is
    // shown as 5.
    return metres / LengthUnitFactor(doc.coordinates.lengthUnit);
}

double ToModelLength(const CModelDocImpl& doc, double displayValue) {
    return displayValue * LengthUnitFactor(doc.coordinates.lengthUnit);
}

// ---------------------------------------------------------------------------
// Spacing of the selection

double CModelDocImpl::GetSelectionSpacing(const EditContext& context) {
    // Looks only at vertices that carry the selection bit themselves, while SetSelectionSpacing
    // also reaches the vertices of selected edges and blocks.
    const uint16_t flag = SelectionFlag(context);
    int state = 0;  // 0 none seen, 1 mixed, 2 without user spacing, 3 with
    double common = 0.0;
    for (const maNode& v : nodes) {
        if (!InSelection(v.flags, flag)) continue;
        const int own = v.HasFlag(FlagUserSpacing) ? 3 : 2;
        if (state == 0) {
            state = own;
            common = v.spacing;
            continue;
        }
        // Once mixed, the state stays 1, since own is only ever 2 or 3. The spacings are compared
        // exactly; after a difference common is negative and can no longer become a length.
        if (state != own) state = 1;
        if (common != static_cast<double>(v.spacing)) common = kSpacingDiffers;
    }
    // With user spacings of 0.5 and 0.5 the answer is 0.5 in display units, with 0.5 and 0.25 it
    // is kSpacingDiffers. One vertex with and one without a user spacing give kSpacingMixed,
    // whatever their values.
    switch (state) {
        case 0:
            return kSpacingNoneSelected;
        case 1:
            return kSpacingMixed;
        case 2:
            return 0.0;
        default:
            // Only a positive result is a length; the negative answer code must not be scaled by
            // the unit.
            return common > 0.0 ? ToDisplayLength(*this, common) : common;
    }
}

// The sign of value selects the action: positive sets that spacing in display units, zero removes
// the user spacing, and negative turns the present spacing of each vertex into a user spacing
// without changing its size.
void CModelDocImpl::SetSelectionSpacing(double value, const EditContext& context) {
    const double v = value > 0.0 ? ToModelLength(*this, value) : value;
    const auto target = static_cast<float>(v);
    ModelSelection::ForEachSelected(*this, context, true);
    for (maNode& node : nodes) {
        if (!node.HasFlag(FlagMark)) continue;
        const bool user = node.HasFlag(FlagUserSpacing);
        // The tolerance is relative: for v = 2.0 a present spacing of 2.0001 agrees, as 0.0001 is
        // below 0.0002, while 2.001 does not. A negative v agrees with every vertex.
        const bool agrees =
            v < 0.0 || (v > 0.0 && std::fabs(node.spacing - v) < kSpacingAgreement * v);
        if (agrees && !user) {
            if (v > 0.0) node.SetSpacing(target);
            node.SetFlag(FlagUserSpacing, true);
            SetModifiedFlag(true);
        }
        // Nothing is left to rebuild here: either there was no user spacing to remove, or the size
        // stays practically the same. Dropping the mark takes the vertex out of the set that is
        // still marked when the calculation starts.
        if ((v == 0.0 && !user) || agrees) {
            node.flags &= static_cast<uint16_t>(~FlagMark);
            continue;
        }
        // Reached only when a user spacing is removed or the size really changes. The areas are
        // handled before the flag and the spacing are overwritten, and user still holds the state
        // from before.
        RebuildAreasAround(&node);
        if (user) SaveAreasAroundNode(&node);
        node.SetFlag(FlagUserSpacing, v != 0.0);
        if (v != 0.0) node.SetSpacing(target);
        topologyChanged = true;
        SetModifiedFlag(true);
    }
    // Must come before the marks are cleared: at this point FlagMark stands for the vertices that
    // took the full change above. It runs even when no vertex did.
    SpacingCalc::Run(*this, context);
    for (maNode& node : nodes) node.flags &= static_cast<uint16_t>(~FlagMark);
}

// ---------------------------------------------------------------------------
// Label lookups

maLabel* CModelDocImpl::LabelAt(int32_t labelIndex) const {
    // Accepts any index a record may hold, including -1, and answers null unless the pool has a
    // live label there that is not before its mark. Name lookups and usage passes rely on this
    // check instead of testing the index themselves.
    if (labelIndex < 0) return nullptr;
    maLabel* label = labels.At(labelIndex);
    if (label == nullptr || labels.IsBeforeMark(label) || !label->IsLive()) return nullptr;
    return label;
}

int32_t CModelDocImpl::FindLabel(std::string_view name) const {
    if (name.empty()) return -1;
    for (const maLabel& label : labels) {
        // strnlen bounds the read to the name field. The match is exact, including case, and the
        // first of several equal names wins.
        if (name == std::string_view(label.name, strnlen(label.name, kLabelNameSize))) {
            return labels.IndexOf(&label);
        }
    }
    return -1;
}

const char* CModelDocImpl::AreaLabelName(const maArea* area) const {
    if (area == nullptr) return nullptr;
    const maLabel* label = LabelAt(area->label);
    return label != nullptr ? label->name : nullptr;
}

const char* CModelDocImpl::EdgeLabelName(const maEdge* edge) const {
    if (edge == nullptr) return nullptr;
    const maLabel* label = LabelAt(edge->label);
    return label != nullptr ? label->name : nullptr;
}

const char* CModelDocImpl::NodeLabelName(const maNode* vertex) const {
    if (vertex == nullptr) return nullptr;
    const maLabel* label = LabelAt(vertex->label);
    return label != nullptr ? label->name : nullptr;
}

// The mask uses 1 for areas, 2 for edges and 4 for vertices, as in the AnySelected calls below;
// these are not the LabelKind values.
bool CModelDocImpl::AnyLabelled(int kindMask) const {
    if (kindMask & 4) {
        for (const maNode& v : nodes) {
            if (v.label != -1) return true;
        }
    }
    if (kindMask & 2) {
        for (const maEdge& e : edges) {
            if (e.label != -1) return true;
        }
    }
    if (kindMask & 1) {
        for (const maArea& a : areas) {
            if (a.label != -1) return true;
        }
    }
    return false;
}

// ---------------------------------------------------------------------------
// Creating labels

int32_t CModelDocImpl::NewLabel(std::string_view name) {
    // Adds a label without looking for an equal name, so callers search first. The cut keeps a
    // multibyte UTF-8 character whole, and zeroing the field beforehand terminates a shorter name.
    maLabel* label = labels.NewLabel();
    SaveLabelState(label);
    const std::string cut = CutUtf8AtBoundary(name, kLabelNameChars);
    std::memset(label->name, 0, sizeof label->name);
    std::memcpy(label->name, cut.data(), cut.size());
    return labels.IndexOf(label);
}

int32_t CModelDocImpl::FindOrAddLabel(std::string_view name) {
    if (name.empty()) return -1;
    // Stored names hold at most 16 characters: a longer name is looked up by
    // what would be stored, so that it finds the label it made before.
    const std::string cut = CutUtf8AtBoundary(name, kLabelNameChars);
    const int32_t found = FindLabel(cut);
    return found != -1 ? found : NewLabel(cut);
}

// ---------------------------------------------------------------------------
// Labelling the selection

namespace {

// The label index of a name for the label-setting operations: trimmed, cut
// to 16 characters, found or made; -1 for an empty result.
int32_t LabelForName(CModelDocImpl& doc, const char* name) {
    const std::string trimmed = TrimmedFixedCopy(name, kLabelNameChars);
    if (trimmed.empty()) return -1;
    const int32_t found = doc.FindLabel(trimmed);
    return found != -1 ? found : doc.NewLabel(trimmed);
}

}  // namespace

void CModelDocImpl::SetNodeLabel(const char* name, const EditContext& context) {
    // Tested before the name is resolved, so that an empty selection does not leave a new, unused
    // label in the pool. An empty name passes and gives index -1, which removes labels.
    if (name == nullptr || !AnySelected(context, 4)) return;
    const int32_t index = LabelForName(*this, name);
    const uint16_t flag = SelectionFlag(context);
    for (maNode& v : nodes) {
        if (!InSelection(v.flags, flag) || v.label == index) continue;
        const int32_t former = v.label;
        SetModifiedFlag(true);
        SaveNodeState(&v);
        v.label = static_cast<int16_t>(index);
        SetUsageBit(LabelAt(index), LabelUsedByNode, true);
        // The bits are recomputed after the record is written and before the event goes out, so
        // observers of the former label see whether another vertex still uses it.
        UpdateNodeLabelUse();
        NotifyLabelUse(former, kLabelKindNode);
    }
    // Sent once after the loop, even if every selected vertex already had the label; for -1 it
    // does nothing.
    NotifyLabelUse(index, kLabelKindNode);
    if (context.owner != nullptr) NotifyLabelObservers(index, kLabelKindNode);
}

void CModelDocImpl::SetEdgeLabel(const char* name, const EditContext& context) {
    if (name == nullptr || !AnySelected(context, 2)) return;
    const int32_t index = LabelForName(*this, name);
    const uint16_t flag = SelectionFlag(context);
    for (maEdge& e : edges) {
        if (!InSelection(e.flags, flag) || e.label == index) continue;
        const int32_t former = e.label;
        SetModifiedFlag(true);
        e.SetLabel(static_cast<int16_t>(index));
        SetUsageBit(LabelAt(index), LabelUsedByEdge, true);
        UpdateEdgeLabelUse();
        NotifyLabelUse(former, kLabelKindEdge);
    }
    NotifyLabelUse(index, kLabelKindEdge);
    if (context.owner != nullptr) NotifyLabelObservers(index, kLabelKindEdge);
}

void CModelDocImpl::SetAreaLabel(const char* name, const EditContext& context) {
    if (name == nullptr || !AnySelected(context, 1)) return;
    const int32_t index = LabelForName(*this, name);
    const uint16_t flag = SelectionFlag(context);
    for (maArea& a : areas) {
        if (!InSelection(a.flags, flag) || a.label == index) continue;
        const int32_t former = a.label;
        SetModifiedFlag(true);
        a.SetLabel(static_cast<int16_t>(index));
        // The pieces of a meshed block hang after it and carry its label.
        for (maArea* written = &a; written->HasFlag(FlagMesh) && written->next != nullptr;) {
            // The flag is tested on the record being left, not on the one reached, so the first
            // piece without FlagMesh still gets the label and then ends the walk.
            written = written->next;
            written->SetLabel(static_cast<int16_t>(index));
        }
        SetUsageBit(LabelAt(index), LabelUsedByArea, true);
        UpdateAreaLabelUse();
        NotifyLabelUse(former, kLabelKindArea);
    }
    NotifyLabelUse(index, kLabelKindArea);
    if (context.owner != nullptr) NotifyLabelObservers(index, kLabelKindArea);
}

// ---------------------------------------------------------------------------
// Usage bits

namespace {

// Marks the label of a record (FlagMark, written directly).
void MarkUsed(const CModelDocImpl& doc, int32_t index) {
    // Relies on no label carrying FlagMark when a pass begins, which BitsFromMarks ensures by
    // clearing it. The three kinds share this mark, so one pass must finish before the next
    // starts.
    if (maLabel* label = doc.LabelAt(index)) label->flags |= FlagMark;
}

// Sets or clears `bit` of every label from its mark and clears the mark.
// The mark goes before the label can be saved for undo, so the saved copy
// is the label as it was, without the pass's work mark.
void BitsFromMarks(CLabelPool& labels, uint16_t bit) {
    for (maLabel& label : labels) {
        const bool used = label.HasFlag(FlagMark);
        label.flags &= static_cast<uint16_t>(~FlagMark);
        SetUsageBit(&label, bit, used);
    }
}

}  // namespace

void CModelDocImpl::UpdateLabelUse() {
    UpdateAreaLabelUse();
    UpdateEdgeLabelUse();
    UpdateNodeLabelUse();
}

void CModelDocImpl::UpdateAreaLabelUse() {
    for (const maArea& a : areas) {
        // Areas with a parent or without a contour do not count as use, even if they hold a label
        // index.
        if (a.parent == nullptr && a.contour != nullptr) MarkUsed(*this, a.label);
    }
    BitsFromMarks(labels, LabelUsedByArea);
}

void CModelDocImpl::UpdateEdgeLabelUse() {
    for (const maEdge& e : edges) {
        // An edge is judged by its end vertex: without one, or with a mesher vertex there, it does
        // not count.
        if (e.End() != nullptr && !e.End()->HasFlag(FlagMesh)) MarkUsed(*this, e.label);
    }
    BitsFromMarks(labels, LabelUsedByEdge);
}

void CModelDocImpl::UpdateNodeLabelUse() {
    for (const maNode& v : nodes) {
        if (!v.HasFlag(FlagMesh)) MarkUsed(*this, v.label);
    }
    BitsFromMarks(labels, LabelUsedByNode);
}

void CModelDocImpl::NotifyLabelUse(int32_t labelIndex, int32_t kind) {
    if (labelIndex == -1) return;
    const maLabel* label = LabelAt(labelIndex);
    if (label == nullptr) return;
    labelObservers.Notify(UseEvent(label, kind));
}

void CModelDocImpl::NotifyAllLabelsUse() {
    labelObservers.Notify(UseEvent(nullptr, kLabelKindAll));
}

}  // namespace ModelSpace

// ---------------------------------------------------------------------------
// Undo of the areas around a vertex

maArea* SaveAreasAroundNode(maNode* vertex) {
    // Tested first, so a vertex without a ring never reaches the host area or the tips.
    if (vertex == nullptr || vertex->ring == nullptr) return nullptr;
    if (vertex->HasFlag(FlagIsolated)) {
        maArea* host = vertex->HostArea()->Owner();
        SaveAreaState(host);
        return host;
    }
    maTip* const first = vertex->RingTip();
    maTip* t = first;
    maArea* last = nullptr;
    do {
        // A tip may have no owner on its side. The result follows the last tip, so it can be null
        // although earlier areas were saved.
        last = t->Owner();
        if (last != nullptr) SaveAreaState(last);
        // The walk ends on returning to the first tip or at a null link, so both closed and open
        // rings are covered.
        t = t->next;
    } while (t != nullptr && t != first);
    return last;
}
