#pragma once
// The Contour object: a client's hands on the integration contour of a
// field view. It draws the contour segment by segment (AddLineTo: a straight
// line for angle 0, else an arc of that sweep in degrees, negative
// clockwise), undoes a step or clears it (Delete), reverses it, and reads
// its end points, closed flag, length, signed area (counter-clockwise
// positive) and branch count. Lengths and areas are in the result's length
// unit.
//
// The object edits a ContourHost: a field view's contour (every pane of the
// view's frame, redrawn), or a contour of the results document alone. The
// host observes what holds the contour and never keeps it alive: once it is
// gone (Alive false) the gets answer 0, false or S_FALSE with Nothing and
// every edit false.
//
// AddLineTo on an empty contour first only remembers the start point
// (false); the next point draws the first segment. New points within twice
// the tolerance of a model vertex, or within the tolerance of a model edge,
// snap onto it; a segment no longer than the tolerance is refused (false).
// The tolerance is ten times the document's point tolerance. A null point
// closes a single open branch with a segment of the given angle back to its
// start. AddEdges, AddBlocks, RemoveBlocks, their label forms and GetValues
// fail with "... is not available in this build".
//
// Members that take a Contour argument accept only this program's objects,
// recognised through IContourIdentity, which no proxy of another process
// answers.

#include <functional>
#include <memory>

#include "automation/corvane.h"
#include "base/geometry.h"

namespace ShowSpace {
class CContour;
class ShowDoc;
}  // namespace ShowSpace

namespace Automation {

// What a Contour object edits.
class ContourHost {
  public:
    virtual ~ContourHost() = default;
    // False once the contour is gone (its view closed, its document closed).
    virtual bool Alive() const = 0;
    virtual ShowSpace::CContour& Contour() = 0;
    virtual ShowSpace::ShowDoc& Document() = 0;
    // Appends a segment to the first branch (made when there is none);
    // sweep in radians, 0 straight. Kinds and references are what each end
    // snapped to (post/contour.h).
    virtual void AddPiece(FloatPoint from, int fromKind, void* fromRef, FloatPoint to, int toKind,
                          void* toRef, double sweep) = 0;
    // Closes a single open branch with a segment of this sweep (radians).
    virtual void CloseWithArc(double sweep) = 0;
    virtual void Reverse() = 0;
    virtual void Clear() = 0;
    virtual void UndoStep() = 0;
    // The FieldWindow object of the view's frame; null without one.
    virtual HRESULT ParentWindow(Corvane::FieldWindow** out) = 0;
};

// A contour of the results document alone, with no window: the edits of a
// field view without its drawing. The host observes the document through
// `alive`, which answers false once the document is gone.
std::shared_ptr<ContourHost> MakeDocumentContourHost(ShowSpace::ShowDoc& doc,
                                                     std::function<bool()> alive);

// A new Contour object on `host` in *out (one reference). E_POINTER,
// E_OUTOFMEMORY.
HRESULT NewContourObject(std::shared_ptr<ContourHost> host, Corvane::Contour** out);

// The host of one of this program's Contour objects while it lives; null
// for a null object, another program's object or a gone host.
std::shared_ptr<ContourHost> ContourHostOf(Corvane::Contour* contour);
// Whether the object is one of this program's Contour objects.
bool IsOwnContourObject(Corvane::Contour* contour);

}  // namespace Automation
