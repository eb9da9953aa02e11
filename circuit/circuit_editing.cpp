// The editing steps of the circuit document: each takes its undo snapshot
// before the circuit changes and records its entry only once it has changed
// something (or, for paste, once the payload has been read whole), so an
// abandoned step leaves both the circuit and the undo history as they were.

#include <algorithm>
#include <optional>

#include "circuit/block_label_check.h"
#include "circuit/circuit_doc.h"
#include "platform/exceptions.h"
#include "platform/message_box.h"
#include "platform/resources.h"

namespace {

bool InRange(CircuitPoint p) { return IsCircuitCoordinate(p.x) && IsCircuitCoordinate(p.y); }

// Takes 64-bit sums so that Paste can test a shifted coordinate before it exists as int32; adding
// first in 32 bits could overflow, which is undefined for signed integers.
bool InRange(std::int64_t x, std::int64_t y) {
    return x >= -kCircuitCoordinateLimit && x <= kCircuitCoordinateLimit &&
           y >= -kCircuitCoordinateLimit && y <= kCircuitCoordinateLimit;
}

// Copies the selection, dropping indexes whose slot holds no element. Callers walk this copy while
// they change the circuit, so a change to the view's own selection meanwhile does not disturb
// their loops. Without a view the result is empty.
std::vector<std::int32_t> SelectedIndexes(const CCircuitDoc& doc, const CircuitViewLink* view) {
    std::vector<std::int32_t> indexes;
    if (!view) return indexes;
    for (std::int32_t i : view->GetSelection())
        if (doc.GetElement(i) != nullptr) indexes.push_back(i);
    return indexes;
}

void SelectOnly(CircuitViewLink* view, std::int32_t index) {
    if (!view) return;
    view->ClearSelection();
    view->AddToSelection(index);
}

}  // namespace

CCircDevice* CCircuitDoc::PlaceDevice(CircuitPoint pin0, std::int32_t kind, CircuitViewLink* view) {
    if (kind < CircuitCode::kResistor || kind > CircuitCode::kBlock || !InRange(pin0))
        return nullptr;
    // The snapshot comes before ConfirmReplaceAtPoint so that anything that call changes belongs
    // to this step. A refusal returns without Commit.
    CircuitUndoStep step(*this, view);
    if (!ConfirmReplaceAtPoint(pin0, view)) return nullptr;
    CCircDevice* device = AddDevice(pin0, kind);
    step.Commit(CircuitUndoText::kPlace);
    device->LayoutTexts(nullptr);
    if (view) view->InvalidateElement(*device);
    SelectOnly(view, device->index);
    CircuitChanged(view);
    return device;
}

bool CCircuitDoc::DeleteSelection(CircuitViewLink* view) {
    const std::vector<std::int32_t> selected = SelectedIndexes(*this, view);
    if (selected.empty()) return false;
    CircuitUndoStep step(*this, view);
    // The indexes were collected before the first deletion, so this loop relies on DeleteElement
    // leaving the other elements in their slots.
    for (std::int32_t i : selected) DeleteElement(i, view);
    step.Commit(CircuitUndoText::kDelete);
    CircuitChanged(view);
    return true;
}

std::vector<std::uint8_t> CCircuitDoc::CutSelection(CircuitViewLink* view) {
    const std::vector<std::int32_t> selected = SelectedIndexes(*this, view);
    if (selected.empty()) return {};
    // The payload has to be made while the elements still exist, so it precedes the deletions. The
    // view is known to be non-null here, because SelectedIndexes gives an empty list without one.
    std::vector<std::uint8_t> payload = CopyToPayload(view->GetSelection());
    CircuitUndoStep step(*this, view);
    for (std::int32_t i : selected) DeleteElement(i, view);
    step.Commit(CircuitUndoText::kCut);
    CircuitChanged(view);
    return payload;
}

bool CCircuitDoc::SelectionHasDevice(const CCircuitDoc& doc, const CircuitSelection& selection) {
    return std::any_of(selection.begin(), selection.end(),
                       [&doc](std::int32_t i) { return doc.GetDevice(i) != nullptr; });
}

bool CCircuitDoc::RotateSelection(CircuitPoint rotation, CircuitViewLink* view) {
    // The null test on the view must stay ahead of the selection test, which dereferences it. A
    // selection of wires alone is refused here, so it leaves no undo entry.
    if (!IsAxisUnit(rotation) || !view || !SelectionHasDevice(*this, view->GetSelection()))
        return false;
    CircuitUndoStep step(*this, view);
    for (std::int32_t i : SelectedIndexes(*this, view)) {
        CCircDevice* device = GetDevice(i);
        if (!device) continue;
        // Invalidated once at the old place and once at the new. The layout has to fall between
        // the rotation and the second call, because Rotate leaves the text boxes where they were
        // and the bounds include them.
        view->InvalidateElement(*device);
        device->Rotate(rotation);
        device->LayoutTexts(nullptr);
        view->InvalidateElement(*device);
    }
    step.Commit(CircuitUndoText::kRotate);
    CircuitChanged(view);
    return true;
}

// To the right means 50 units beyond the pin with the largest x, the larger y winning a tie: pins
// at (100, 20) and (100, 60) give (150, 60). A circuit without elements gives the origin. The
// result is not range-checked here; Paste does that.
CircuitPoint CCircuitDoc::PasteTarget(bool toTheRight, FloatPoint contextPoint) const {
    if (!toTheRight) return CircuitGrid{}.SnapToInt(contextPoint);
    std::optional<CircuitPoint> rightmost;
    for (const auto& e : m_elements) {
        if (!e) continue;
        for (int pin = 0; pin < 2; ++pin) {
            const CircuitPoint p = e->GetPin(pin);
            if (!rightmost || p.x > rightmost->x || (p.x == rightmost->x && p.y > rightmost->y))
                rightmost = p;
        }
    }
    if (!rightmost) return {0, 0};
    return {rightmost->x + 50, rightmost->y};
}

int CCircuitDoc::Paste(const std::vector<std::uint8_t>* payload, bool toTheRight,
                       FloatPoint contextPoint, CircuitViewLink* view) {
    // The payload is read and checked whole before anything changes.
    std::optional<CircuitPayload> read;
    if (payload != nullptr) read = ReadCircuitPayload(*payload);
    CircuitPoint offset;
    if (read && !read->elements.empty()) {
        const CircuitPoint target = PasteTarget(toTheRight, contextPoint);
        if (!InRange(target))
            ThrowBadIndex("clipboard", "the paste point lies beyond the circuit's coordinates");
        // One offset serves the whole payload, which keeps its layout: reference (100, 100) and
        // target (150, 40) give (50, -60), so an end at (120, 100) lands at (170, 40). Both ends
        // of each record are tested before the undo step opens, so a throw leaves nothing half
        // pasted.
        offset = target - read->reference;
        for (const CircuitFileElement& r : read->elements) {
            for (int pin = 0; pin < 2; ++pin) {
                const CircuitPoint p = r.Pin(pin);
                if (!InRange(static_cast<std::int64_t>(p.x) + offset.x,
                             static_cast<std::int64_t>(p.y) + offset.y))
                    ThrowBadIndex("clipboard",
                                  "a pasted element would lie beyond the circuit's coordinates");
            }
        }
    }
    CircuitUndoStep step(*this, view);
    int pasted = 0;
    if (read && !read->elements.empty()) {
        if (view) view->ClearSelection();
        for (const CircuitFileElement& r : read->elements) {
            std::unique_ptr<CCircElement> e = CCircElement::FromRecord(r);
            if (!e) continue;
            e->Move(offset);
            // Renamed while still outside the document, so its own name does not count as taken.
            // Elements pasted earlier in this loop are already in and do count.
            e->MakeNameUnique(*this);
            // The raw pointer is taken before the move empties `e`; from then on the document owns
            // the element.
            CCircElement* added = e.get();
            const std::int32_t index = AddElement(std::move(e));
            added->LayoutTexts(nullptr);
            if (view) {
                view->InvalidateElement(*added);
                view->AddToSelection(index);
            }
            ++pasted;
        }
    }
    // Also reached with a null or empty payload: the entry is recorded and the answer is 0.
    step.Commit(CircuitUndoText::kPaste);
    CircuitChanged(view);
    return pasted;
}

// Both legs are checked before either is added, so a bad second leg cannot leave the first behind.
// One leg may have zero length, as when a corner from (0, 0) to (50, 0) ends where it turns, but
// not both.
bool CCircuitDoc::AddWires(const CCircWire& first, const CCircWire& second, CircuitViewLink* view) {
    const CCircWire* legs[2] = {&first, &second};
    bool any = false;
    for (const CCircWire* leg : legs) {
        if (!InRange(leg->p0) || !InRange(leg->p1)) return false;
        // The stored direction must agree with the ends, since moves and hit tests of other code
        // trust IsHorizontal. A zero-length leg passes with either direction.
        const bool along = leg->IsHorizontal() ? leg->p0.y == leg->p1.y : leg->p0.x == leg->p1.x;
        if (!along) return false;
        any = any || !leg->IsZeroLength();
    }
    if (!any) return false;
    CircuitUndoStep step(*this, view);
    for (const CCircWire* leg : legs) {
        if (!AddWire(*leg)) continue;
        // Takes the last element to be the wire just added, which holds only as long as AddWire
        // appends.
        if (view) view->InvalidateElement(*m_elements.back());
    }
    step.Commit(CircuitUndoText::kWires);
    CircuitChanged(view);
    return true;
}

bool CCircuitDoc::EditDeviceProperties(std::int32_t index,
                                       const std::function<bool(CCircDevice&)>& sheet,
                                       CircuitViewLink* view) {
    CCircDevice* device = GetDevice(index);
    if (!device || !sheet) return false;
    // The sheet works on a copy, so declining it leaves the device untouched and opens no undo
    // step. Only the three texts are taken back below; whatever else the sheet alters in the copy
    // is dropped.
    CCircDevice copy = *device;
    if (!sheet(copy)) return false;
    CircuitUndoStep step(*this, view);
    if (view) view->InvalidateElement(*device);
    device->name = copy.name;
    device->value = copy.value;
    device->third = copy.third;
    step.Commit(CircuitUndoText::kProperties);
    SetModifiedFlag(true);
    device->LayoutTexts(nullptr);
    if (view) view->InvalidateElement(*device);
    UpdateOtherViews(view);
    return true;
}

CCircuitDoc::DropResult CCircuitDoc::DropLabel(const std::string& label, CircuitPoint at,
                                               CircuitViewLink* view) {
    // An existing block is looked for first, so it is selected and reported even when no problem
    // is current or the point is out of range.
    if (CCircDevice* block = FindDeviceByName(label, -1, true)) {
        SelectOnly(view, block->index);
        ShowMessageBox(FormatResString(CircuitMsg::kBlockExists, {label}),
                       MB_OK | MB_ICONEXCLAMATION);
        return DropResult::kExists;
    }
    // A point outside the coordinate range gets the same answer as a missing problem.
    if (m_pCurrentProblem == nullptr || !InRange(at)) return DropResult::kNoProblem;
    const auto& check = GetCircuitDocHooks().checkBlockLabel;
    // An unset hook counts as code 0, so the label is accepted unchecked.
    if (const int code = check ? check(*this, label, true) : 0; code != 0) {
        ShowMessageBox(FormatResString(CircuitMsg::kBlockCheckFails, {label, BlockCheckText(code)}),
                       MB_OK | MB_ICONEXCLAMATION);
        return DropResult::kCheckFails;
    }
    CircuitUndoStep step(*this, view);
    CCircDevice* block = AddDevice(at, CircuitCode::kBlock);
    // The name must be in place before LayoutTexts, which sizes the name box from it.
    block->name = label;
    step.Commit(CircuitUndoText::kPlace);
    block->LayoutTexts(nullptr);
    if (view) view->InvalidateElement(*block);
    SelectOnly(view, block->index);
    CircuitChanged(view);
    return DropResult::kAdded;
}
