#pragma once
// What the circuit view's mouse trackers compute, without the mouse: the two
// legs of a wire being drawn, and the working copies of a drag (elements
// moved or copied, with connected wires following). The trackers feed them
// grid-snapped world points and draw their feedback; finishing hands the
// result to the document as one undo step.

#include <cstdint>
#include <memory>
#include <vector>

#include "circuit/circuit_element.h"
#include "circuit/circuit_view_link.h"

class CCircuitDoc;

// Two axis-parallel legs from the start to a corner and from the corner to
// the pointer.
class CircuitWireLegs {
  public:
    // Both legs collapsed at the start: the first vertical, the second
    // horizontal.
    explicit CircuitWireLegs(CircuitPoint start);

    // The pointer is now at `point`. While both legs have length 0 the first
    // real move fixes the shape: a pointer that kept the start's x gives a
    // vertical first leg (corner (start x, y)), any other a horizontal one
    // (corner (x, start y)). Later moves go to the second leg's free end; the
    // motion it passes to the corner moves the first leg's end, so the legs
    // stay joined and axis-parallel. When both shrink back to length 0 the
    // shape is decided afresh.
    void MoveTo(CircuitPoint point);

    const CCircWire& First() const { return m_first; }
    const CCircWire& Second() const { return m_second; }
    CircuitPoint Current() const { return m_current; }
    bool IsEmpty() const { return m_first.IsZeroLength() && m_second.IsZeroLength(); }

    // Adds the legs to the document as one step (a leg of length 0
    // skipped); false, and nothing recorded, when both have length 0.
    bool Finish(CCircuitDoc& doc, CircuitViewLink* view) const;

  private:
    CircuitPoint m_start;
    CircuitPoint m_current;
    CCircWire m_first;
    CCircWire m_second;
};

// The working copies of a drag.
class CircuitDrag {
  public:
    enum class Mode {
        kMove = 0,         // connected wires follow as far as they must
        kMoveOnePass = 1,  // at most one pass of following
        kCopy = 2,         // the selection is copied
    };
    // Alt gives kMoveOnePass, else Control kCopy, else kMove.
    static Mode ModeOf(int modifierFlags);

    // Renumbers the document's nodes and prepares the copies for `mode`:
    // a start on a circuit node moves that node, otherwise the selection
    // moves; in kMove following passes repeat until nothing changes, in
    // kMoveOnePass one pass runs; kCopy copies the selection and nothing
    // follows.
    CircuitDrag(CCircuitDoc& doc, const CircuitSelection& selection, CircuitPoint start, Mode mode);

    Mode GetMode() const { return m_mode; }
    // The copies are prepared again for another mode and moved by the
    // whole displacement so far.
    void SetMode(Mode mode);
    // Every working copy moves by `delta` in the components its nodes allow.
    void MoveBy(CircuitPoint delta);
    CircuitPoint Displacement() const { return m_total; }

    // One slot per document element: null where the element does not move.
    const std::vector<std::unique_ptr<CCircElement>>& Copies() const { return m_copies; }
    // Per circuit node: (moves in x, moves in y), 0 or 1.
    const std::vector<CircuitPoint>& NodeMotion() const { return m_motion; }

    // Applies the copies as one step: moved elements take their copy's
    // state (text 5124); in kCopy the copies are added, renamed unique and
    // selected (text 5125). False, and nothing recorded, when nothing moved
    // or a moved element would leave the circuit's coordinates.
    bool Finish(CircuitViewLink* view);

  private:
    void Prepare();
    bool PropagationPass();
    CCircElement& CopyOf(std::int32_t index);

    CCircuitDoc& m_doc;
    CircuitSelection m_selection;
    CircuitPoint m_start;
    Mode m_mode;
    CircuitPoint m_total;
    std::vector<std::unique_ptr<CCircElement>> m_copies;
    std::vector<CircuitPoint> m_motion;
};
