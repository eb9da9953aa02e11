#pragma once
// The mouse trackers of the circuit views: while a button is held a
// tracker owns the mouse. It captures it, runs a loop of its own (the
// view hands it every message first), draws inverting feedback, scrolls
// the view every 200 ms (timer 5656) while the pointer is beyond the
// window's edge and, when the button is released, reports a normal end.
//
// Track answers true for a normal end; the caller then calls Finish.
// Escape, a second button press or losing the capture to another window
// cancel: the feedback is erased, Track answers false and nothing changes.
// The modifier keys (Control 8, Shift 4, Alt 32) are read at every message;
// a change reaches ModifiersChanged.
//
// - CRubberBandTracker: a rectangle (zoom band, selection band);
// - CWireDrawingTracker: two axis-parallel wire legs from the press to the
//   pointer, snapped to the editor's grid (circuit/circuit_tracking.h
//   computes them);
// - CDraggingTracker: the selection moved or copied, or one circuit node
//   dragged, with connected wires following (CircuitDrag).
//
// DetectDrag is the platform's drag detection on the same loop: after a
// press it answers whether the pointer leaves a small box around the press
// point before the button is let go.

#include <cstdint>
#include <functional>
#include <memory>

#include "base/geometry.h"
#include "circuit/circuit_geometry.h"
#include "circuit/circuit_tracking.h"
#include "platform/win/win_defs.h"

class CDC;
class CCommonCircuitView;
class CCircuitDoc;
class CircuitViewLink;

inline constexpr std::uintptr_t kCircuitTrackerTimer = 5656;
inline constexpr UINT kCircuitTrackerPeriodMs = 200;
// Half the side of the box a press must leave to count as a drag (pixels).
inline constexpr int kCircuitDragDistance = 4;

class CCommonCircTracker {
  public:
    // `start`: the press point in client coordinates.
    CCommonCircTracker(CCommonCircuitView& view, CPoint start);
    virtual ~CCommonCircTracker();
    CCommonCircTracker(const CCommonCircTracker&) = delete;
    CCommonCircTracker& operator=(const CCommonCircTracker&) = delete;

    // Runs the loop; true when tracking ended normally.
    bool Track();
    // A message of the view while tracking; true when the tracker took it.
    virtual bool OnTrackMessage(UINT message, WPARAM wParam, LPARAM lParam);
    // After a normal end: hands the result on.
    virtual bool Finish() = 0;

    CircuitPoint StartWorld() const { return m_start; }
    CircuitPoint CurrentWorld() const { return m_current; }
    int Modifiers() const { return m_modifiers; }
    bool IsFeedbackShown() const { return m_drawn; }

  protected:
    virtual void Begin() = 0;
    // Draws the feedback (inverting: a second drawing erases it).
    virtual void DrawFeedback(CDC& dc) = 0;
    virtual void Move(CircuitPoint delta) = 0;
    // A client point as a world point of the tracker.
    virtual CircuitPoint ToWorld(CPoint client) const;
    virtual void ModifiersChanged() {}

    // Erase (when drawn), change, draw again, in the inverting mode.
    void Redraw(const std::function<void()>& change);
    void EraseFeedback();
    // Ends the loop with `result` (false: cancelled, the feedback erased).
    void End(bool result);
    void Cancel();
    bool IsDone() const { return m_done; }

    CCommonCircuitView& m_view;
    CPoint m_startClient;
    CircuitPoint m_start;
    CircuitPoint m_current;
    int m_modifiers = 0;

  private:
    void MoveTo(CPoint client);
    void AutoScroll();
    void DrawInverting();

    bool m_drawn = false;
    bool m_done = true;
    bool m_result = false;
    std::uintptr_t m_timer = 0;
};

class CRubberBandTracker final : public CCommonCircTracker {
  public:
    using CCommonCircTracker::CCommonCircTracker;
    // The rectangle with its corners ordered (world).
    FloatRect GetRect() const;
    bool Finish() override { return true; }

  protected:
    void Begin() override;
    void DrawFeedback(CDC& dc) override;
    void Move(CircuitPoint delta) override;

  private:
    FloatRect m_rect{};
};

// The base of the wire and drag trackers: points snap to the grid of the
// editor.
class CCircTracker : public CCommonCircTracker {
  public:
    CCircTracker(CCommonCircuitView& view, CPoint start, const CircuitGrid& grid)
        : CCommonCircTracker(view, start), m_grid(grid) {}

  protected:
    CircuitPoint ToWorld(CPoint client) const override;
    CircuitGrid m_grid;
};

class CWireDrawingTracker final : public CCircTracker {
  public:
    CWireDrawingTracker(CCommonCircuitView& view, CPoint start, const CircuitGrid& grid)
        : CCircTracker(view, start, grid), m_legs(CircuitPoint{}) {}
    // Adds the legs as one undo step; nothing when both have length 0.
    bool Finish() override;
    const CircuitWireLegs& Legs() const { return m_legs; }

  protected:
    void Begin() override;
    void DrawFeedback(CDC& dc) override;
    void Move(CircuitPoint delta) override;

  private:
    CircuitWireLegs m_legs;
};

class CDraggingTracker final : public CCircTracker {
  public:
    CDraggingTracker(CCommonCircuitView& view, CPoint start, const CircuitGrid& grid);
    ~CDraggingTracker() override;
    // Applies the moves or copies as one undo step.
    bool Finish() override;
    CircuitDrag::Mode GetMode() const;

  protected:
    void Begin() override;
    void DrawFeedback(CDC& dc) override;
    void Move(CircuitPoint delta) override;
    void ModifiersChanged() override;

  private:
    void ShowModeText();

    std::unique_ptr<CircuitDrag> m_drag;
};

// True when the pointer leaves the box of kCircuitDragDistance around the
// press point (client coordinates) with the button held; false when the
// button is let go first, or on Escape, another button or a lost capture.
bool DetectDrag(CCommonCircuitView& view, CPoint start);

// The status bar texts of the drag modes.
inline constexpr unsigned kIdsDragMove = 5112;
inline constexpr unsigned kIdsDragOnePass = 5113;
inline constexpr unsigned kIdsDragCopy = 5114;
