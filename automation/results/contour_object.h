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
// start.
//
// AddEdges follows model edges of the solved region that carry the label
// (an empty label takes any edge) from the branch's end vertex (or the
// vertex at the pending start point, or, on an empty contour, the first
// vertex of a matching edge, the one nearest to the point when one is
// given; a model vertex, not one that only splits an edge into the mesh's
// pieces): with a point, the one edge nearest to it, whole; without, edge
// after edge until none matches or the branch closes, then on from the
// branch's start. AddBlocks adds the boundary of each labelled block (or of the
// block at the point) not yet inside the contour, RemoveBlocks takes such
// blocks out of a block contour; a block is inside while the contour
// encloses it (MarkEnclosedBlocks). RemoveBlocks with neither label nor
// point clears a one-branch contour. The VARIANT_BOOL answers whether the
// contour changed.
//
// GetValues (and GetValuesArray, its second name; PartCount is BranchCount)
// samples the first branch where it crosses the solved mesh: a new
// three-dimensional array of doubles (piece, column, end) with lower bounds
// 0, end 0 the piece's start and 1 its end. Columns follow the ids in
// order: 1000 x, 1001 y, 1002 the distance along the branch, 1003 and 1004
// the unit normal's components, ids below 1000 the family's local
// quantities (ContourLocalCodeOfId) evaluated in the piece's element with
// the normal there; other ids and local ids the family does not know make
// no column. More than 28 ids, or an array that is not one-dimensional
// (error 10035), are refused; S_FALSE when the array holds no element. The
// caller's array is never read or freed: *values always gets a new one.
//
// Members that take a Contour argument accept only this program's objects,
// recognised through IContourIdentity, which no proxy of another process
// answers.

#include <cstdint>
#include <functional>
#include <memory>

#include "corvane/corvane.h"
#include "base/geometry.h"

namespace ShowSpace {
class CContour;
class ShowDoc;
struct EdgeTip;
struct PostBlock;
class IResultFamily;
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
    // Appends a model edge at the branch's end (reversing a branch that
    // the edge meets only at its start); nothing when it cannot follow.
    virtual void AddEdge(ShowSpace::EdgeTip& tip) = 0;
    // Adds the boundary of the block's region to the contour, or takes it
    // out when the contour already runs around it.
    virtual void ToggleRegion(ShowSpace::PostBlock& block) = 0;
    // The FieldWindow object of the view's frame; null without one.
    virtual HRESULT ParentWindow(Corvane::FieldWindow** out) = 0;
    // The phasor part (0-2) the contour's view shows, which the values
    // sampled along it take; -1 for a contour without a view.
    virtual int ValuePart() const { return -1; }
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

// The family interface of a results document (post/result_family.h): the
// AC and stress families for their documents whether or not the program
// registered them, else the general family.
std::unique_ptr<ShowSpace::IResultFamily> ResultFamilyForAutomation(ShowSpace::ShowDoc& doc);

// The family code (post/result_family.h) of a client's local quantity id
// in `doc`'s family: general ids 0-13 are codes 0-13, 101-105 codes 14-18,
// 14-17 the directional codes 19-22; stress ids 200-228 codes 0-28; AC ids
// by the problem kind's table. -1 for an id the family does not know.
int ContourLocalCodeOfId(const ShowSpace::ShowDoc& doc, std::int32_t id);

}  // namespace Automation
