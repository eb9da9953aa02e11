/*
 * Turns pointer positions into working geometry and hands the result to the document when the
 * gesture finishes. For a wire, MoveTo keeps two joined legs up to date and Finish passes both on.
 * For a drag, preparation clones the elements that will move and marks, per circuit node, the axes
 * it may move along; MoveBy shifts just those clones, so the document's elements keep their places
 * until Finish. The marks are indexed by the node numbers made at construction, so those numbers
 * must stay valid while the drag lives.
 */
#include "circuit/circuit_tracking.h"

#include "circuit/circuit_doc.h"

// ---------------------------------------------------------------------------
// CircuitWireLegs

CircuitWireLegs::CircuitWireLegs(CircuitPoint start)
    : m_start(start),
      m_current(start),
      m_first(start, start, {0, 1}),
      m_second(start, start, {1, 0}) {}

void CircuitWireLegs::MoveTo(CircuitPoint point) {
    const CircuitPoint delta = point - m_current;
    if (delta == CircuitPoint{}) return;
    m_current = point;
    // The leg of length 0 still gets its own axis for later moves. From start (0, 0), a first move
    // to (0, 20) puts the corner at (0, 20), while one to (30, 20) puts it at (30, 0).
    if (IsEmpty()) {
        if (point.x == m_start.x) {
            const CircuitPoint corner{m_start.x, point.y};
            m_first = CCircWire(m_start, corner, {0, 1});
            m_second = CCircWire(corner, point, {1, 0});
        } else {
            const CircuitPoint corner{point.x, m_start.y};
            m_first = CCircWire(m_start, corner, {1, 0});
            m_second = CCircWire(corner, point, {0, 1});
        }
        return;
    }
    const CircuitPoint cornerMotion = m_second.MovePin(delta, 1);
    m_first.MovePin(cornerMotion, 1);
}

bool CircuitWireLegs::Finish(CCircuitDoc& doc, CircuitViewLink* view) const {
    if (IsEmpty()) return false;
    return doc.AddWires(m_first, m_second, view);
}

// ---------------------------------------------------------------------------
// CircuitDrag

CircuitDrag::Mode CircuitDrag::ModeOf(int flags) {
    // Alt is tested first, so Alt with Control gives the one-pass move and not a copy.
    if (flags & kCircuitModAlt) return Mode::kMoveOnePass;
    if (flags & kCircuitModControl) return Mode::kCopy;
    return Mode::kMove;
}

CircuitDrag::CircuitDrag(CCircuitDoc& doc, const CircuitSelection& selection, CircuitPoint start,
                         Mode mode)
    : m_doc(doc), m_selection(selection), m_start(start), m_mode(mode) {
    // Prepare sizes the marks by the node count and reads the elements' node numbers, so the
    // numbering must be fresh before it runs.
    m_doc.RebuildNodes();
    Prepare();
}

// Clones on the first request and returns the same copy afterwards, so an element reached from the
// selection and again through its nodes has one copy. The slot must hold an element; the callers
// check that first.
CCircElement& CircuitDrag::CopyOf(std::int32_t index) {
    std::unique_ptr<CCircElement>& slot = m_copies[static_cast<std::size_t>(index)];
    if (!slot) slot = m_doc.GetElement(index)->Clone();
    return *slot;
}

void CircuitDrag::Prepare() {
    m_copies.clear();
    m_copies.resize(static_cast<std::size_t>(m_doc.GetSlotCount()));
    m_motion.assign(static_cast<std::size_t>(m_doc.GetNodeCount()), CircuitPoint{});
    const auto moveNode = [this](std::int32_t node) {
        if (node >= 0 && static_cast<std::size_t>(node) < m_motion.size())
            m_motion[static_cast<std::size_t>(node)] = {1, 1};
    };
    // A node under the start wins over the selection, and elements touching it then get their
    // copies in the passes below. A copy drag skips the lookup, so it takes the selection even
    // when it starts on a node.
    const std::int32_t node = m_mode == Mode::kCopy ? -1 : m_doc.FindNodeAt(m_start);
    if (node >= 0) {
        moveNode(node);
    } else {
        for (std::int32_t i : m_selection) {
            const CCircElement* e = m_doc.GetElement(i);
            if (e == nullptr) continue;
            CopyOf(i);
            moveNode(e->node0);
            moveNode(e->node1);
        }
    }
    if (m_mode == Mode::kMove) {
        // The loop ends because a pass reports a change only when a zero component was filled in,
        // and no pass sets one back to 0.
        while (PropagationPass()) {
        }
    } else if (m_mode == Mode::kMoveOnePass) {
        PropagationPass();
    }
}

bool CircuitDrag::PropagationPass() {
    // One level of following: every element reads the motion as it stood
    // when the pass began, so a pass never reaches beyond the elements
    // touching nodes that already moved.
    const std::vector<CircuitPoint> before = m_motion;
    const auto motionOf = [&before](std::int32_t node) -> CircuitPoint {
        if (node < 0 || static_cast<std::size_t>(node) >= before.size()) return {};
        return before[static_cast<std::size_t>(node)];
    };
    bool changed = false;
    for (std::int32_t i = 0; i < m_doc.GetSlotCount(); ++i) {
        const CCircElement* e = m_doc.GetElement(i);
        if (e == nullptr) continue;
        for (int end = 0; end < 2; ++end) {
            const std::int32_t here = end == 0 ? e->node0 : e->node1;
            const std::int32_t there = end == 0 ? e->node1 : e->node0;
            const CircuitPoint motion = motionOf(here);
            if (motion == CircuitPoint{}) continue;
            CopyOf(i);
            if (there < 0 || static_cast<std::size_t>(there) >= m_motion.size()) continue;
            const CircuitPoint answer = e->OtherEndMotion(motion);
            CircuitPoint& pair = m_motion[static_cast<std::size_t>(there)];
            const CircuitPoint old = pair;
            // Answers are merged, not replaced: a node at (1, 0) that receives (0, 1) ends at (1,
            // 1).
            if (pair.x == 0) pair.x = answer.x;
            if (pair.y == 0) pair.y = answer.y;
            changed = changed || !(pair == old);
        }
    }
    return changed;
}

void CircuitDrag::SetMode(Mode mode) {
    m_mode = mode;
    // The fresh copies stand at the document's positions, so the whole displacement is applied to
    // them at once.
    Prepare();
    if (!(m_total == CircuitPoint{}))
        for (auto& copy : m_copies)
            if (copy) copy->MoveByNodes(m_total, m_motion);
}

void CircuitDrag::MoveBy(CircuitPoint delta) {
    m_total = m_total + delta;
    for (auto& copy : m_copies)
        if (copy) copy->MoveByNodes(delta, m_motion);
}

bool CircuitDrag::Finish(CircuitViewLink* view) {
    if (m_total == CircuitPoint{}) return false;
    bool any = false;
    for (const auto& copy : m_copies) {
        if (!copy) continue;
        any = true;
        // Both pins of each copy are checked before anything changes, so a single pin outside the
        // limit refuses the whole drag.
        for (int pin = 0; pin < 2; ++pin) {
            const CircuitPoint p = copy->GetPin(pin);
            if (!IsCircuitCoordinate(p.x) || !IsCircuitCoordinate(p.y)) return false;
        }
    }
    if (!any) return false;
    // Made before the selection is cleared and the elements change, because it captures both for
    // undo.
    CircuitUndoStep step(m_doc, view);
    if (m_mode == Mode::kCopy) {
        if (view) view->ClearSelection();
        for (auto& copy : m_copies) {
            if (!copy) continue;
            std::unique_ptr<CCircElement> added = std::move(copy);
            added->MakeNameUnique(m_doc);
            CCircElement* e = added.get();
            const std::int32_t index = m_doc.AddElement(std::move(added));
            e->LayoutTexts(nullptr);
            if (view) {
                view->InvalidateElement(*e);
                view->AddToSelection(index);
            }
        }
        step.Commit(CircuitUndoText::kCopy);
    } else {
        for (std::size_t i = 0; i < m_copies.size(); ++i) {
            if (!m_copies[i]) continue;
            CCircElement* e = m_doc.GetElement(static_cast<std::int32_t>(i));
            if (e == nullptr) continue;
            // Invalidated here at the old place and again below at the new one; the element object
            // itself stays in its slot.
            if (view) view->InvalidateElement(*e);
            e->CopyFrom(*m_copies[i]);
            e->LayoutTexts(nullptr);
            if (view) view->InvalidateElement(*e);
            m_copies[i].reset();
        }
        step.Commit(CircuitUndoText::kMove);
    }
    m_doc.CircuitChanged(view);
    return true;
}
