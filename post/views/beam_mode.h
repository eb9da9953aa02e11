#pragma once
// The beam mode of a field view (command 35590): a point source of charged
// particles placed in the field picture, its trajectories traced through
// the result's electric field (electrostatics) or flux density (magnetic
// results) and drawn over the picture, and the beam's property sheet
// (post/views/beam_property_sheet.h) beside the window.
//
// CBeamMode belongs to its field view (made at the view's initial update
// for a result the beam can trace, destroyed with the view) and owns the
// beam (post/particle_beam.h) and the sheet, made the first time the mode
// is switched on.
//
// Switching the mode on ends the splitter's contour and local-values modes
// for the time (the contour mode comes back when the beam mode ends) and
// shows the sheet. In the mode:
// - a click in the picture moves the emitter there and traces (a point
//   outside the solved region, or on a mesh edge or node, is refused with
//   message 35710 and the emitter stays);
// - once traced, moving the mouse picks the nearest point of the nearest
//   trajectory (with Shift held, of the trajectory picked before): a cross
//   marks it, the picked trajectory is drawn in the palette's second beam
//   pen (P22) and the others in the first (P21), and the sheet's kinematic
//   page shows the motion there;
// - a trace runs under the wait cursor and draws each piece as it is made;
//   Escape stops it (the trajectories stay as far as they got).
// Switching the mode off (the command again, or the sheet's Cancel or
// close box) hides the sheet and erases the trajectories.

#include <memory>

#include "platform/win/win_defs.h"

class CDC;

namespace ShowSpace {

class FieldView;
class CPointSourceBeam;
class CBeamPropertySheet;

class CBeamMode {
  public:
    // The palette's first and second beam pens.
    static constexpr int kBeamPen = 21;
    static constexpr int kPickedBeamPen = 22;

    // The beam of the view's result; none for a result whose field carries
    // no particles (IsAvailable() false).
    explicit CBeamMode(FieldView& view);
    ~CBeamMode();
    CBeamMode(const CBeamMode&) = delete;
    CBeamMode& operator=(const CBeamMode&) = delete;

    bool IsAvailable() const { return m_beam != nullptr; }
    bool IsOn() const { return m_on; }
    // Command 35590: on or off.
    void Toggle();
    void Enter();
    void Leave();

    // Erases the drawn trajectories and traces the beam anew (the sheet's
    // OK, a click in the picture).
    void Trace();
    // Moves the emitter to a world point (display units) and traces; false
    // (message 35710, the emitter stays) when it is not strictly inside a
    // triangle of a shown block.
    bool PlaceEmitter(float x, float y);

    // ---- The view's messages (true when the beam took it) ----
    bool OnLeftButtonDown(CPoint client);
    void OnMouseMove(CPoint client, bool shift);
    void OnMouseLeave();
    // The trajectories and the picked trajectory, in the view's drawing
    // (picture, print or export).
    void Draw(CDC& dc);
    // The document's update hints: 3 coordinates mode, 4 length unit, 5 time
    // layer (the trajectories belong to the old layer and go).
    void OnDocumentUpdate(int hintKind);
    // Before the view's window goes: the sheet goes with it.
    void OnViewDestroyed();

    CPointSourceBeam* GetBeam() const { return m_beam.get(); }
    CBeamPropertySheet* GetSheet() const { return m_sheet.get(); }
    // The trajectory drawn in the second pen (-1 none).
    int GetHighlighted() const { return m_highlighted; }
    bool IsMarkerShown() const { return m_markerShown; }

  private:
    void DrawTrajectory(CDC& dc, int index, bool clip);
    void DrawMarker();
    void HideMarker();

    FieldView& m_view;
    std::unique_ptr<CPointSourceBeam> m_beam;
    std::unique_ptr<CBeamPropertySheet> m_sheet;
    bool m_on = false;
    bool m_savedContourMode = false;
    bool m_emitterPlaced = false;
    int m_highlighted = -1;
    bool m_markerShown = false;
    CPoint m_marker;  // logical units of the view's drawing
};

}  // namespace ShowSpace
