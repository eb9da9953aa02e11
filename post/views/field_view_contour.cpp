// The field view's mouse and the editing of the user's contour: clicks that
// take model edges or regions, drags that add free pieces, and the contour
// commands, each applied to every view of the splitter.

#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/resources.h"
#include "platform/win/dc.h"
#include "platform/win/menu.h"
#include "post/contour.h"
#include "post/post_geometry.h"
#include "post/post_mesh.h"
#include "post/show_doc.h"
#include "post/views/beam_mode.h"
#include "post/views/field_frame.h"
#include "post/views/field_view.h"
#include "post/views/values_wnd.h"
#include "ui/addin_context_menu.h"
#include "ui/view_palette.h"
#include "views/rubber_band.h"

namespace ShowSpace {

namespace {

// The rubber band of the field view: a rectangle, or in contour mode the
// rubber line (or arc) of the piece being drawn from its start point.
class FieldRubberBand : public CRubberBand {
  public:
    // The base band starts with an empty rectangle at the anchor. With `line` false, lineStart is
    // stored but not used, so rectangle callers can pass the pressed point itself.
    FieldRubberBand(CPoint anchor, FieldView& view, const ViewGrid* grid, bool line,
                    CPoint lineStart)
        : CRubberBand(anchor, CRect()), m_view(view), m_line(line), m_lineStart(lineStart) {
        SetGrid(grid);
    }

    // R2_NOT inverts the pixels under the line, so drawing the same line a second time restores
    // the picture. Each call therefore draws over the line of the last position to remove it and
    // then draws the new one. Both must start from the same m_lineStart, or the old line would
    // stay on the screen.
    void Draw(CDC* dc, const RECT& last, bool hasLast, bool visible) override {
        // The status bar follows the band's end, as it follows the pointer.
        if (visible) m_view.ShowPointerCoordinates(CPoint(right, bottom));
        if (!m_line || dc == nullptr) {
            CRubberBand::Draw(dc, last, hasLast, visible);
            return;
        }
        if (hasLast) {
            const POINT old[2] = {m_lineStart, {last.right, last.bottom}};
            m_view.DrawRubberLine(dc, old, R2_NOT);
        }
        if (visible) {
            const POINT now[2] = {m_lineStart, {right, bottom}};
            m_view.DrawRubberLine(dc, now, R2_NOT);
        }
    }

  private:
    FieldView& m_view;
    bool m_line;
    CPoint m_lineStart;
};

// The first operand of each subtraction is widened to double, so the difference of two nearby
// float coordinates is not rounded back to float before hypot.
double Distance(FloatPoint a, FloatPoint b) {
    return std::hypot(static_cast<double>(a.x) - b.x, static_cast<double>(a.y) - b.y);
}

// The reference a contour part keeps for a hit: an edge part refers to one
// of the edge's tips.
void* ReferenceOf(const HitRecord& hit) {
    if (PostEdge* edge = hit.Edge()) return &edge->tip[0];
    return hit.item;
}

// The edit state after a reverse or undo: what the first branch's last part
// is.
int EditStateOfLastPart(const CContour& contour) {
    // With several branches there is no single last part to speak of, so the state becomes
    // kEditNone and the next undo trims nothing.
    if (contour.BranchCount() != 1) return CContour::kEditNone;
    const CBranch* branch = contour.GetFirstBranch();
    const CLinePart* last = branch != nullptr ? branch->GetLastPart() : nullptr;
    if (last == nullptr) return CContour::kEditNone;
    return last->IsFree() ? CContour::kEditPieceAdded : CContour::kEditEdgeAdded;
}

}  // namespace

// Sorts the contour into the cases the mouse code distinguishes: 1 is empty, 2 is one open branch
// that ends on a vertex, 3 is one open branch that ends elsewhere or has no part yet, 4 has a
// closed branch and no free part, and 0 is the rest. A single closed branch with one free piece in
// it, for example, gives 0, and neither edges nor regions can then be taken by a click.
int ContourState(const CContour& contour) {
    const int branches = contour.BranchCount();
    if (branches == 0) return 1;
    const std::uint32_t flags = contour.Flags();
    const CBranch* first = contour.GetFirstBranch();
    if (branches == 1 && first != nullptr && !first->IsClosed()) {
        const CLinePart* last = first->GetLastPart();
        return last != nullptr && (last->endKind & kRefVertex) != 0 ? 2 : 3;
    }
    // Reached by a single closed branch and by any contour of two or more branches. The flags
    // describe the contour as a whole, so one free part in one branch is enough to rule out state
    // 4.
    if ((flags & CContour::kHasClosedBranch) != 0 && (flags & CContour::kHasFreePart) == 0)
        return 4;
    return 0;
}

std::string ResourceLine(unsigned id, int line) {
    if (line < 0) return {};
    const std::string text = LoadResString(id);
    std::size_t begin = 0;
    for (int i = 0; i < line; ++i) {
        const std::size_t next = text.find('\n', begin);
        if (next == std::string::npos) return {};
        begin = next + 1;
    }
    const std::size_t end = text.find('\n', begin);
    return text.substr(begin, end == std::string::npos ? std::string::npos : end - begin);
}

FloatPoint FieldView::WorldOfClient(CPoint client) const { return ClientToWorld(client); }

// WorldToDevice gives a point in the drawing context's logical units, and LPtoDP turns it into
// client pixels. Without a context the point is returned unconverted.
CPoint FieldView::ClientOfWorld(FloatPoint world) const {
    CPoint p = WorldToDevice(world.x, world.y);
    if (CDC* dc = GetDrawDC()) dc->LPtoDP(&p);
    return p;
}

// ---------------------------------------------------------------------------
// Messages

LRESULT FieldView::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    // While a rubber band is being tracked, messages go straight to the base class, so a press or
    // a move during the drag cannot start a second edit through the handlers below.
    if (GetTrackingBand() != nullptr) return CFloatView::WindowProc(message, wParam, lParam);
    const CPoint point(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
    switch (message) {
        case WM_LBUTTONDOWN:
            OnLeftButtonDown(point, static_cast<UINT>(wParam));
            return 0;
        case WM_RBUTTONDOWN:
            OnRightButtonDown(point);
            return 0;
        case WM_MOUSEMOVE:
            // Moves are only observed here: the case breaks instead of returning, so the base
            // class still receives the message.
            TrackMouseMove(point);
            if (m_beam != nullptr) m_beam->OnMouseMove(point, (wParam & MK_SHIFT) != 0);
            break;
        case WM_MOUSELEAVE:
            if (m_beam != nullptr) m_beam->OnMouseLeave();
            break;
        case WM_CHAR:
            if (wParam == VK_ESCAPE && m_zoomMode) {
                OnZoomMode();
                return 0;
            }
            break;
        case WM_SETCURSOR: {
            // The base class handles the message first, and the cursor is set after it, so that
            // the choice made here is the one that stays. The cross stands for the modes in which
            // a press picks a point or draws.
            const LRESULT result = CFloatView::WindowProc(message, wParam, lParam);
            const bool beam = m_beam != nullptr && m_beam->IsOn();
            SetWindowCursor(m_contourMode || m_zoomMode || m_localValuesMode || beam ? IDC_CROSS
                                                                                     : IDC_ARROW);
            return result;
        }
        default:
            break;
    }
    return CFloatView::WindowProc(message, wParam, lParam);
}

void FieldView::ShowPointerCoordinates(CPoint client) {
    const FloatPoint snapped =
        ViewGrid::Snap(m_snapGrid, WorldOfClient(client), GetVisibleWorldRect());
    // The picture's world is in the display unit: named, not converted.
    if (const ShowDoc* doc = GetShowDoc()) m_stringizer.SetLengthUnitName(doc->GetLengthUnit());
    m_stringizer.ShowPoint(snapped);
}

void FieldView::TrackMouseMove(CPoint point) {
    const FloatPoint world = WorldOfClient(point);
    const FloatPoint snapped = ViewGrid::Snap(m_snapGrid, world, GetVisibleWorldRect());
    m_tracker.TrackPoint(snapped.x, snapped.y, 0, &m_snapGrid, nullptr);
    ShowPointerCoordinates(point);
}

// The modes are tried in a fixed order: zoom, local values, contour, then the beam, which may
// decline the press. What none of them takes becomes a plain rectangle that is passed to the
// tracker. When two modes are on, the earlier one gets the click.
void FieldView::OnLeftButtonDown(CPoint point, UINT keyFlags) {
    // The clicked model point is taken before the focus moves: activating
    // the window may open or widen a side pane, which shrinks and moves
    // the picture under the pointer.
    const FloatPoint world = WorldOfClient(point);
    SetFocus();
    m_lastClick = world;
    m_hasClick = true;
    const int flags = static_cast<int>(keyFlags);
    if (m_zoomMode) {
        FieldRubberBand band(point, *this, &m_snapGrid, false, point);
        // Track runs until the drag ends, and a result other than 1 drops the zoom without any
        // change of scale.
        if (band.Track(this, false) != 1) return;
        TrackDeviceRect(band, flags, &m_snapGrid, nullptr);
        // The zoom works on a normalized copy, while the tracker above got the band as it was
        // dragged. The copy is normalized again after DPtoLP, because a mapping with an upward
        // axis swaps top and bottom.
        CRect r = band;
        r.NormalizeRect();
        if (CDC* dc = GetDrawDC()) {
            dc->DPtoLP(&r);
            r.NormalizeRect();
        }
        UserZoom(ViewCommand::kZoom, r);
        return;
    }
    if (m_localValuesMode) {
        const FloatPoint p = ViewGrid::Snap(m_snapGrid, world, GetScrollArea());
        m_tracker.Record(true, FloatRect{p.x, p.y, p.x, p.y}, flags, &m_snapGrid, nullptr);
        ShowLocalValuesAt(p.x, p.y);
        return;
    }
    if (m_contourMode) {
        EditContourByMouse(point);
        return;
    }
    if (m_beam != nullptr && m_beam->OnLeftButtonDown(point)) return;
    FieldRubberBand band(point, *this, &m_snapGrid, false, point);
    if (band.Track(this, false) == 1) TrackDeviceRect(band, flags, &m_snapGrid, nullptr);
}

// The clicked point is stored and recorded before the menu opens, so it is already in place when a
// command chosen from the menu runs.
void FieldView::OnRightButtonDown(CPoint point) {
    const FloatPoint world = WorldOfClient(point);
    m_lastClick = world;
    m_hasClick = true;
    m_tracker.Record(true, FloatRect{world.x, world.y, world.x, world.y}, 2, &m_snapGrid, nullptr);
    CMenu menu;
    if (!menu.LoadMenu(kFieldContextMenu)) return;
    CMenu* popup = menu.GetSubMenu(0);
    if (popup == nullptr) return;
    UpdateMenuCommandUI(popup, this, true);
    OfferAddinContextCommands(popup, "Field");
    // TrackPopupMenu expects screen coordinates, while the message brought client ones.
    CPoint screen = point;
    ClientToScreen(&screen);
    popup->TrackPopupMenu(TPM_RIGHTBUTTON, screen.x, screen.y, this);
}

// ---------------------------------------------------------------------------
// Contour mode and editing by mouse

void FieldView::OnContourMode() {
    // In zoom mode the contour mode to be toggled is the saved one. If contour mode was on when
    // zooming began, this command finds the saved value true and switches contour mode off.
    const bool on = !(m_zoomMode ? m_savedContourMode : m_contourMode);
    bool leaveLocalValues = false;
    ForEachSplitterView([on, &leaveLocalValues](FieldView& view) {
        // Zoom mode is left before the two fields are set, so the mode and its saved copy agree
        // afterwards whatever leaving did to them.
        view.LeaveZoomMode();
        view.m_contourMode = on;
        view.m_savedContourMode = on;
        leaveLocalValues = leaveLocalValues || (on && view.m_localValuesMode);
    });
    // Done once after the loop, and only if contour mode was switched on while some view was in
    // local values mode. Both modes take the left click, so they must not stay on together.
    if (leaveLocalValues) OnPickPointMode();
}

// One press, drag and release becomes one edit. A click takes the edge near the point or the
// region under it, and a drag adds a free piece, straight or with the arc angle in force. The
// contour's state at the press decides where a piece starts and what a click may take. This view's
// contour is read here, but the change itself goes through operations that apply it to all views
// of the splitter.
void FieldView::EditContourByMouse(CPoint point) {
    ShowDoc* doc = GetShowDoc();
    if (doc == nullptr) return;
    CContour& contour = GetContour();
    const int state = ContourState(contour);
    const double tolerance = m_pickTolerance;

    // Where the piece starts: the branch's end, or the pressed point moved
    // onto the model's vertex or edge there.
    FloatPoint start = WorldOfClient(point);
    int startKind = kRefNothing;
    void* startRef = nullptr;
    const CBranch* first = contour.GetFirstBranch();
    const CLinePart* last = first != nullptr ? first->GetLastPart() : nullptr;
    // An open branch is continued from its end with the kind and reference stored there, so the
    // press need not be near that end. The rubber line starts there too, not under the pointer.
    if ((state == 2 || state == 3) && last != nullptr) {
        start = last->end;
        startKind = last->endKind;
        startRef = last->endRef;
    } else {
        const HitRecord hit = GeometryHitTest(*doc, start, tolerance, tolerance, true);
        startKind = hit.flags;
        startRef = ReferenceOf(hit);
    }

    FieldRubberBand band(point, *this, &m_snapGrid, true, ClientOfWorld(start));
    if (band.Track(this, false) != 1) return;
    const CPoint release = band.BottomRight();
    // Up to two pixels of movement in each direction still count as a click. From a press at (100,
    // 100), a release at (102, 98) is a click and one at (103, 100) is a drag.
    const bool click = std::abs(release.x - point.x) <= 2 && std::abs(release.y - point.y) <= 2;

    // A contour of closed branches without free parts treats a drag like a click, so no free piece
    // is added to it from here. The position used is that of the press, not of the release.
    if (click || state == 4) {
        const FloatPoint at = WorldOfClient(point);
        PostEdge* edge = FindEdgeNearPoint(*doc, at, 2.0 * tolerance);
        // Edges are taken into an empty contour or after a vertex. In state 3 the branch ends
        // where no edge can be joined by a click, and since regions need state 1 or 4, such a
        // click changes nothing.
        if (edge != nullptr && (state == 1 || state == 2)) {
            AddEdgeToContour(&edge->tip[0]);
            return;
        }
        PostBlock* block = FindBlockAtPoint(*doc, at);
        // On an empty contour a nearby edge wins over the region around it. A click farther than
        // twice the tolerance from the edges takes the region instead.
        if (block != nullptr && (state == 1 || state == 4)) ContourFromRegion(block);
        return;
    }

    FloatPoint end = ViewGrid::Snap(m_snapGrid, WorldOfClient(release), GetScrollArea());
    // Too short a drag is dropped before the model is searched.
    if (Distance(end, start) < tolerance) return;
    const HitRecord hit = GeometryHitTest(*doc, end, tolerance, tolerance, true);
    // The hit test can move the end onto a vertex or edge, possibly the very one the piece starts
    // from, so the length is measured again. Otherwise a piece without length could enter the
    // branch.
    if (Distance(end, start) <= tolerance) return;
    AddContourPiece(start.x, start.y, startKind, startRef, end.x, end.y, hit.flags,
                    ReferenceOf(hit), GetArcAngle());
}

// ---------------------------------------------------------------------------
// Contour operations (every view of the splitter)

void FieldView::ContourEdited() {
    ForEachSplitterView([](FieldView& view) {
        view.GetContour().Recompute();
        if (view.m_hWnd != nullptr) view.Invalidate(true);
    });
    if (ShowDoc* doc = GetShowDoc()) doc->UpdateAllViews(this, Hint::kPictureChanged, nullptr);
    OnContourEdited();
}

// Appends the same piece to the first branch of each view's own contour, making the branch if
// there is none. The references point into the model, which the views of the splitter share, so
// the same pointers serve them all.
void FieldView::AddContourPiece(float x0, float y0, int kind0, void* ref0, float x1, float y1,
                                int kind1, void* ref1, double sweep) {
    bool closed = false;
    ForEachSplitterView([&](FieldView& view) {
        CContour& contour = view.GetContour();
        CBranch* branch = contour.GetFirstBranch();
        if (branch == nullptr) branch = contour.AddBranch();
        // Returning from the lambda skips this view alone, and the loop goes on with the next.
        if (branch == nullptr) return;
        branch->AddLinePart(x0, y0, kind0, ref0, x1, y1, kind1, ref1, sweep);
        contour.Recompute();
        // Asked after Recompute, so the answer takes the new piece into account.
        closed = closed || branch->IsClosed();
        contour.SetEditState(CContour::kEditPieceAdded);
    });
    // Once the branch has closed, contour mode ends in all the views together, even if just one of
    // them reported the closing. The saved copy is cleared as well, or leaving zoom mode could
    // bring the mode back.
    if (closed)
        ForEachSplitterView([](FieldView& view) {
            view.m_contourMode = false;
            view.m_savedContourMode = false;
        });
    ContourEdited();
}

// Joins the end of the last part to the start of the first by one piece with the given sweep. It
// needs a contour of exactly one branch with at least one part, and does nothing otherwise.
void FieldView::CloseContourWithArc(double sweep) {
    CContour& contour = GetContour();
    if (contour.BranchCount() != 1) return;
    const CBranch* branch = contour.GetFirstBranch();
    const CLinePart* last = branch != nullptr ? branch->GetLastPart() : nullptr;
    if (last == nullptr || branch->first == nullptr) return;
    const CLinePart* first = branch->first;
    // Copies: the parts change under the call.
    const FloatPoint from = last->end, to = first->start;
    const int fromKind = last->endKind, toKind = first->startKind;
    void* fromRef = last->endRef;
    void* toRef = first->startRef;
    AddContourPiece(from.x, from.y, fromKind, fromRef, to.x, to.y, toKind, toRef, sweep);
    ForEachSplitterView([](FieldView& view) {
        view.m_contourMode = false;
        view.m_savedContourMode = false;
        // Set after AddContourPiece, which leaves kEditPieceAdded behind. UndoContourStep treats
        // both states alike and trims the closing piece.
        view.GetContour().SetEditState(CContour::kEditClosedByArc);
    });
}

// Adds the tip's edge to the last branch of each view's contour, or to a new branch if there is
// none. That branch is made current before the edge is tested and appended.
void FieldView::AddEdgeToContour(EdgeTip* tip) {
    if (tip == nullptr || tip->edge == nullptr) return;
    PostEdge& edge = *tip->edge;
    ForEachSplitterView([&edge, tip](FieldView& view) {
        CContour& contour = view.GetContour();
        CBranch* branch = contour.GetLastBranch();
        if (branch == nullptr) branch = contour.AddBranch();
        if (branch == nullptr) return;
        contour.SetCurrentBranch(branch);
        // An edge already in the branch is not added again, and one that the contour refuses is
        // left out too.
        if (!EdgeUsedByContour(*branch, *tip) && contour.CanAppendEdge(edge))
            branch->AppendEdge(edge, tip);
        contour.Recompute();
        contour.SetEditState(CContour::kEditEdgeAdded);
    });
    ContourEdited();
}

// Applies a region of the model to each view's contour and remembers the block for undo. The block
// must stay valid as long as m_regionBlock holds it, because UndoContourStep hands it to
// BuildFromRegion again.
void FieldView::ContourFromRegion(PostBlock* block) {
    ShowDoc* doc = GetShowDoc();
    if (block == nullptr || doc == nullptr) return;
    ForEachSplitterView([doc, block](FieldView& view) {
        CContour& contour = view.GetContour();
        // A negative area means a clockwise branch. A single such branch is turned first, so that
        // BuildFromRegion starts from a counter-clockwise outline.
        if (contour.BranchCount() == 1 && contour.GetFirstBranch()->area < 0.0)
            contour.ReverseBranch(contour.GetFirstBranch());
        contour.BuildFromRegion(*doc, *block);
        contour.Recompute();
        contour.SetEditState(CContour::kEditRegion);
        view.m_regionBlock = block;
    });
    ContourEdited();
}

void FieldView::ReverseContour() {
    ForEachSplitterView([](FieldView& view) {
        CContour& contour = view.GetContour();
        // The branches are collected before any of them is reversed, so that the walk over the
        // contour is finished when its parts begin to change.
        std::vector<CBranch*> branches;
        contour.ForEachBranch([&branches](CBranch* b) { branches.push_back(b); });
        for (CBranch* b : branches) contour.ReverseBranch(b);
        contour.Recompute();
        // Another part may be last after the reversal, so the state is derived anew. If an edge is
        // now last where a free piece was, it changes from kEditPieceAdded to kEditEdgeAdded.
        contour.SetEditState(EditStateOfLastPart(contour));
    });
    ContourEdited();
}

void FieldView::DeleteContour() {
    ForEachSplitterView([](FieldView& view) {
        view.GetContour().Clear();
        // The block is forgotten with the contour, and the null check in UndoContourStep then
        // keeps a later undo from rebuilding out of it.
        view.m_regionBlock = nullptr;
    });
    ContourEdited();
}

// Pieces and edges can be undone one after another, because the state is derived again from the
// part that is last after each trim. A region step can be undone once: the state becomes
// kEditNone, and a further undo leaves the parts alone.
void FieldView::UndoContourStep() {
    ShowDoc* doc = GetShowDoc();
    ForEachSplitterView([doc](FieldView& view) {
        CContour& contour = view.GetContour();
        switch (contour.EditState()) {
            case CContour::kEditPieceAdded:
            case CContour::kEditEdgeAdded:
            case CContour::kEditClosedByArc:
                contour.TrimBranch(contour.GetFirstBranch());
                contour.Recompute();
                contour.SetEditState(EditStateOfLastPart(contour));
                break;
            case CContour::kEditRegion:
                // A region step is undone by the same sequence that made it, first turning a
                // single clockwise branch and then passing the same block to BuildFromRegion.
                if (contour.BranchCount() == 1 && contour.GetFirstBranch()->area < 0.0)
                    contour.ReverseBranch(contour.GetFirstBranch());
                if (doc != nullptr && view.m_regionBlock != nullptr)
                    contour.BuildFromRegion(*doc, *view.m_regionBlock);
                contour.Recompute();
                contour.SetEditState(CContour::kEditNone);
                break;
            default:
                contour.SetEditState(CContour::kEditNone);
                break;
        }
    });
    ContourEdited();
}

// ---------------------------------------------------------------------------
// Drawing the contour

namespace {

// The device points of one part, from its start to its end.
std::vector<POINT> PartToDevice(const FieldView& view, const CLinePart& part, double scale) {
    // A straight part gives its two ends. An arc becomes a polyline for the current scale, which
    // is why the device points must be computed afresh when the zoom changes.
    std::vector<FloatPoint> points;
    if (part.IsArc())
        points = ArcPolyline(part.start, part.end, part.centre,
                             (part.flags & CLinePart::kClockwise) != 0, scale);
    else
        points = {part.start, part.end};
    std::vector<POINT> device;
    device.reserve(points.size());
    for (const FloatPoint& p : points) device.push_back(view.PictureToDevice(p.x, p.y));
    return device;
}

// Guard against a damaged (cyclic but not closed) chain of parts.
constexpr int kMaxPartsPerBranch = 1000000;

// Whether the contour's closed branches are shown as the region they
// enclose: some branch is closed and together they enclose a positive
// (counter-clockwise) area. A clockwise branch alone is never filled.
bool ShowsEnclosedRegion(const CContour& contour) {
    if ((contour.Flags() & CContour::kHasClosedBranch) == 0) return false;
    // Holes count as negative. An outer branch of area 10 with a clockwise hole of area -4 sums to
    // 6 and is shown as a region, while the clockwise branch alone gives -4 and is not. Open
    // branches are left out of the sum.
    double area = 0.0;
    contour.ForEachBranch([&area](CBranch* branch) {
        if (branch->IsClosed()) area += branch->area;
    });
    return area > 0.0;
}

// Hatches the region enclosed by the closed branches. The polygons go to
// the context together with the alternate fill rule, so that a branch lying
// inside another (the hole of a ring-shaped region) stays clear. The hatch
// leaves seven pixels of eight as the picture drew them, so the field under
// the region stays readable; no pen, the outline follows on top.
void FillEnclosedRegion(CDC* dc, const FieldView& view, const CContour& contour, COLORREF colour,
                        double scale) {
    // PolyPolygon takes the vertices of all polygons in one array, with the number of vertices of
    // each in a second one. The two must stay in step, so a branch adds its count only once its
    // points are known to be kept.
    std::vector<POINT> points;
    std::vector<int> counts;
    contour.ForEachBranch([&](CBranch* branch) {
        if (!branch->IsClosed() || branch->first == nullptr) return;
        const std::size_t begin = points.size();
        int guard = 0;
        for (const CLinePart* part = branch->first; part != nullptr && guard < kMaxPartsPerBranch;
             part = part->next, ++guard) {
            const std::vector<POINT> device = PartToDevice(view, *part, scale);
            // Each part starts where the one before ended.
            const std::size_t skip = points.size() > begin && !device.empty() ? 1 : 0;
            // The joint between two parts is stored once. Three straight parts of a triangle give
            // 2 + 1 + 1 = 4 points, the last of them repeating the first.
            points.insert(points.end(), device.begin() + static_cast<std::ptrdiff_t>(skip),
                          device.end());
            // The parts of a closed branch form a ring, so the walk ends where the next part would
            // be the first again. An open chain ends at null instead.
            if (part->next == branch->first) break;
        }
        const std::size_t n = points.size() - begin;
        // Fewer than three points make no polygon, so those already added are taken back to keep
        // the array matched to the counts.
        if (n < 3) {
            points.resize(begin);
            return;
        }
        counts.push_back(static_cast<int>(n));
    });
    if (counts.empty()) return;
    CBrush hatch(HS_BDIAGONAL, colour);
    CBrush* oldBrush = dc->SelectObject(&hatch);
    CGdiObject* oldPen = dc->SelectStockObject(NULL_PEN);
    const int oldBkMode = dc->SetBkMode(TRANSPARENT);
    const int oldFillMode = dc->SetPolyFillMode(ALTERNATE);
    dc->PolyPolygon(points.data(), counts.data(), static_cast<int>(counts.size()));
    dc->SetPolyFillMode(oldFillMode);
    dc->SetBkMode(oldBkMode);
    if (oldPen != nullptr) dc->SelectObject(oldPen);
    // The old brush goes back before the local hatch brush is destroyed, as a brush must not be
    // deleted while a context has it selected.
    dc->SelectObject(oldBrush);
}

}  // namespace

void FieldView::DrawContour(CDC* dc) {
    if (dc == nullptr || !m_contour || m_contour->BranchCount() == 0) return;
    CViewPalette& palette = CurrentPalette();
    CPen& pen = palette.Pen(12);
    // The scale falls back to 1 when the view has no positive one, because the painter's unit is
    // found by dividing by it.
    const double scale = m_sx > 0.0f ? m_sx : 1.0;
    // A branch that closes around a positive area turns into the region it
    // encloses; undoing its last piece, reversing it or continuing it opens
    // it again, and the next drawing shows its pieces alone.
    if (ShowsEnclosedRegion(*m_contour))
        FillEnclosedRegion(dc, *this, *m_contour, pen.Value().colour, scale);

    CPen* oldPen = dc->SelectObject(&pen);
    CBrush arrowBrush(pen.Value().colour);
    CBrush* oldBrush = dc->SelectObject(&arrowBrush);
    ContourPainter painter;
    // The pen's width in the picture's units, with anything thinner than one pixel taken as one. A
    // pen of width 3 at scale 2 gives 1.5, and one of width 0 gives 0.5.
    painter.unit = std::max<double>(1.0, pen.Value().width) / scale;
    m_contour->ForEachBranch([&](CBranch* branch) {
        int guard = 0;
        for (CLinePart* part = branch->first; part != nullptr && guard < kMaxPartsPerBranch;
             part = part->next, ++guard) {
            const std::vector<POINT> device = PartToDevice(*this, *part, scale);
            if (device.size() >= 2) dc->Polyline(device.data(), static_cast<int>(device.size()));
            // The direction of the part: an arrow head three quarters along.
            if (painter.DrawLinePart(*part) == 1) {
                const double dx = painter.tip.x - painter.base.x;
                const double dy = painter.tip.y - painter.base.y;
                const double len = std::hypot(dx, dy);
                // A head without length has no direction, and the division below would fail on it.
                if (len > 0.0) {
                    const double half = 0.5 * painter.arrow.width;
                    // The direction turned by a right angle and scaled to half the head's width.
                    // With (dx, dy) = (3, 4), a length of 5 and a width of 2 this is (-0.8, 0.6),
                    // and the back corners lie that far to either side of the base.
                    const double nx = -dy / len * half, ny = dx / len * half;
                    // The corners are found in picture coordinates and mapped one by one, so the
                    // head follows the same transformation as the line it sits on.
                    const POINT head[3] = {
                        PictureToDevice(painter.tip.x, painter.tip.y),
                        PictureToDevice(static_cast<float>(painter.base.x + nx),
                                        static_cast<float>(painter.base.y + ny)),
                        PictureToDevice(static_cast<float>(painter.base.x - nx),
                                        static_cast<float>(painter.base.y - ny))};
                    dc->Polygon(head, 3);
                }
            }
            if (part->next == branch->first) break;
        }
    });
    // Both objects are put back before arrowBrush leaves scope, and the palette's pen does not
    // stay selected in the caller's context.
    dc->SelectObject(oldBrush);
    dc->SelectObject(oldPen);
}

}  // namespace ShowSpace
