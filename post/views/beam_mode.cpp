/*
 * Runs the particle beam of a field view: entering and leaving the mode, placing the emitter by
 * click, tracing, picking a trajectory under the mouse, and painting. The beam works in metres and
 * the picture in display units, so positions are scaled by the document's units per metre on the
 * way in and out. A trace stores its trajectories in the beam, and later paintings draw them again
 * through Draw. The cross marker is made by inverting pixels, so m_markerShown must agree with
 * what is on the screen.
 */
#include "post/views/beam_mode.h"

#include <algorithm>

#include "platform/message_box.h"
#include "platform/resources.h"
#include "platform/win/dc.h"
#include "post/particle_beam.h"
#include "post/post_mesh.h"
#include "post/show_doc.h"
#include "post/views/beam_property_sheet.h"
#include "post/views/escape_watch.h"
#include "post/views/field_view.h"
#include "ui/view_palette.h"
#include "views/rubber_band.h"

namespace ShowSpace {

namespace {

// Points drawn along one piece: its start and 19 more, evenly in time.
constexpr int kPiecePoints = 20;

// The palette of the view's screen drawing.
CViewPalette& ScreenPaletteOf(const FieldView& view) {
    return view.IsMonochrome() ? ScreenBlackAndWhitePalette() : ScreenColourPalette();
}

// Samples the piece at equal time steps and joins the points with straight lines. `f` is the
// number of display units per metre; the third component of the position is not drawn.
void DrawPiece(CDC& dc, const FieldView& view, const CParabolicPiece& piece, double f) {
    if (!piece.IsValid()) return;
    POINT points[kPiecePoints];
    for (int k = 0; k < kPiecePoints; ++k) {
        double p[3];
        // Dividing by kPiecePoints - 1 makes the line reach the end of the piece: k = 19 gives T *
        // 19 / 19 = T.
        piece.PositionAt(piece.T * k / (kPiecePoints - 1), p);
        points[k] =
            view.PictureToDevice(static_cast<float>(p[0] * f), static_cast<float>(p[1] * f));
    }
    dc.Polyline(points, kPiecePoints);
}

// Rectangles that only touch count as overlapping (x from 0 to 1 and from 1 to 2), while an empty
// one overlaps nothing.
bool Overlaps(const FloatRect& a, const FloatRect& b) {
    return !a.IsEmpty() && !b.IsEmpty() && a.x0 <= b.x1 && b.x0 <= a.x1 && a.y0 <= b.y1 &&
           b.y0 <= a.y1;
}

}  // namespace

// ---------------------------------------------------------------------------
// The mode

CBeamMode::CBeamMode(FieldView& view) : m_view(view) {
    // The beam may stay null. Enter refuses to switch on without one, so m_on being true implies
    // that there is a beam.
    if (ShowDoc* doc = view.GetShowDoc()) m_beam = MakeBeamFor(*doc);
}

// Defined here because the unique_ptr members need the complete beam and sheet types to delete
// them.
CBeamMode::~CBeamMode() = default;

void CBeamMode::Toggle() {
    if (m_on)
        Leave();
    else
        Enter();
}

void CBeamMode::Enter() {
    if (m_beam == nullptr || m_on) return;
    // The mouse places the emitter now: the splitter's contour and
    // local-values modes give way (the contour mode comes back).
    m_savedContourMode = m_view.IsContourMode();
    // The same command switches the contour mode off here and on again in Leave, so its state is
    // tested before each call.
    if (m_savedContourMode) m_view.OnContourMode();
    if (m_view.IsLocalValuesMode()) m_view.OnPickPointMode();
    if (!m_emitterPlaced) {
        // The first emitter: where a particle can start near the middle of
        // the solved region.
        const FloatRect& e = m_beam->GetDocument().GetExtent();
        // The extent is in display units and the beam wants metres: at 1000 units per metre, an
        // extent from 0 to 40 has its middle at 20, passed as 0.02.
        const double f = m_beam->GetDocument().GetUnitsPerMetre();
        if (!e.IsEmpty())
            m_beam->PlaceEmitterNear((e.x0 + e.x1) / 2.0 / f, (e.y0 + e.y1) / 2.0 / f);
        // Set even for an empty extent, so the search runs once at most and a later Enter keeps
        // the emitter where it was left.
        m_emitterPlaced = true;
    }
    m_on = true;
    if (m_sheet == nullptr) {
        auto sheet = std::make_unique<CBeamPropertySheet>(*m_beam, *this);
        // The sheet is kept only if its window was created; otherwise m_sheet stays null and the
        // next Enter tries again.
        if (sheet->CreateSheet(&m_view)) m_sheet = std::move(sheet);
    } else {
        m_sheet->ReloadPages();
        m_sheet->ShowWindow(SW_SHOW);
    }
}

void CBeamMode::Leave() {
    if (!m_on) return;
    m_on = false;
    if (m_sheet != nullptr && m_sheet->m_hWnd != nullptr) m_sheet->ShowWindow(SW_HIDE);
    HideMarker();
    m_highlighted = -1;
    m_beam->Erase();
    if (m_view.m_hWnd != nullptr) m_view.Invalidate(true);
    // Tested again because the command is a switch: if the contour mode is already on, calling it
    // would turn it off.
    if (m_savedContourMode && !m_view.IsContourMode()) m_view.OnContourMode();
    m_savedContourMode = false;
}

void CBeamMode::Trace() {
    if (m_beam == nullptr) return;
    // The marker and the picked index belong to the old trajectories; kept, the index could select
    // an unrelated one in the new list.
    HideMarker();
    m_highlighted = -1;
    TraceCallbacks callbacks;
    CEscapeWatch escape;
    // The callbacks hold `escape` and `dc` by reference, so both must live until Compute returns.
    callbacks.stop = [&escape] { return escape.Fired(); };
    std::unique_ptr<CClientDC> dc;
    CPen* oldPen = nullptr;
    const double f = m_beam->GetDocument().GetUnitsPerMetre();
    if (m_view.m_hWnd != nullptr) {
        // The old trajectories go with the next painting; meanwhile each
        // new piece shows as it is made.
        m_view.Invalidate(true);
        dc = std::make_unique<CClientDC>(&m_view);
        m_view.PrepareDC(dc.get());
        oldPen = dc->SelectObject(&ScreenPaletteOf(m_view).Pen(kBeamPen));
        callbacks.pieceTraced = [this, &dc, f](int, const CParabolicPiece& piece) {
            DrawPiece(*dc, m_view, piece, f);
        };
    }
    ShowWaitCursor(true);
    m_beam->Compute(callbacks);
    ShowWaitCursor(false);
    // The pen belongs to the palette, so it is taken out of the device context before that is
    // destroyed.
    if (dc != nullptr) dc->SelectObject(oldPen);
    dc.reset();
    if (m_view.m_hWnd != nullptr) m_view.Invalidate(true);
    if (m_sheet != nullptr) m_sheet->RefreshKinematics();
}

bool CBeamMode::PlaceEmitter(float x, float y) {
    if (m_beam == nullptr) return false;
    const double f = m_beam->GetDocument().GetUnitsPerMetre();
    const double oldX = m_beam->GetEmitterX(), oldY = m_beam->GetEmitterY();
    // The emitter is moved first and put back if the place is refused, so on failure the beam ends
    // with its old position.
    m_beam->SetEmitter(x / f, y / f);
    if (!m_beam->LocateEmitter(x / f, y / f).Traceable()) {
        m_beam->SetEmitter(oldX, oldY);
        ShowMessageBox(LoadResString(BeamText::kEmitterRefused), MB_OK | MB_ICONEXCLAMATION);
        return false;
    }
    // Trace refreshes only the kinematic page, so the emitter page has to be given its new
    // coordinates here.
    if (m_sheet != nullptr) m_sheet->ReloadPages();
    Trace();
    return true;
}

// ---------------------------------------------------------------------------
// Mouse

bool CBeamMode::OnLeftButtonDown(CPoint client) {
    if (!m_on || m_sheet == nullptr || m_sheet->m_hWnd == nullptr || !m_sheet->IsWindowVisible())
        return false;
    CRubberBand band(client, CRect());
    // Any other outcome of the tracking still takes the message, but leaves the emitter where it
    // is.
    if (band.Track(&m_view, false) != 1) return true;
    // An entry the sheet refused is mended first.
    if (m_sheet->ReportPendingError()) return true;
    // Saving must come before the move: the emitter page writes its own coordinates, which would
    // otherwise replace the clicked point. It also keeps typed values from being lost when
    // PlaceEmitter reloads the pages.
    m_sheet->SaveActivePage();
    const FloatPoint world = m_view.ClientToWorld(client);
    PlaceEmitter(world.x, world.y);
    return true;
}

void CBeamMode::OnMouseMove(CPoint client, bool shift) {
    if (!m_on || m_beam == nullptr || !m_beam->IsTraced()) return;
    const double f = m_beam->GetDocument().GetUnitsPerMetre();
    const FloatPoint world = m_view.ClientToWorld(client);
    const int count = static_cast<int>(m_beam->GetTrajectories().size());
    // -1 lets the pick search among all trajectories. With Shift the earlier index is held,
    // provided it still lies within the list.
    const int keep = shift && m_highlighted >= 0 && m_highlighted < count ? m_highlighted : -1;
    m_beam->PickPoint(world.x / f, world.y / f, keep);
    if (!m_beam->HasPick()) return;
    // The old cross is removed before m_marker changes, because erasing means inverting the same
    // pixels again.
    HideMarker();
    const double* p = m_beam->GetPickedPoint();
    m_marker = m_view.PictureToDevice(static_cast<float>(p[0] * f), static_cast<float>(p[1] * f));
    DrawMarker();
    const int picked = m_beam->GetPickedTrajectory();
    if (picked != m_highlighted && m_view.m_hWnd != nullptr) {
        CClientDC dc(&m_view);
        m_view.PrepareDC(&dc);
        // DrawTrajectory chooses its pen by m_highlighted, so the index changes before the redraw:
        // the former trajectory then gets the plain pen and the new one the picked pen.
        const int before = m_highlighted;
        m_highlighted = picked;
        if (before >= 0 && before < count) DrawTrajectory(dc, before, false);
        DrawTrajectory(dc, picked, false);
    }
    if (m_sheet != nullptr) m_sheet->RefreshKinematics();
}

void CBeamMode::OnMouseLeave() { HideMarker(); }

// Inverts a cross at m_marker and flips the flag, so a second call at the same place restores the
// picture.
void CBeamMode::DrawMarker() {
    if (m_view.m_hWnd == nullptr) return;
    CClientDC dc(&m_view);
    m_view.PrepareDC(&dc);
    const int old = dc.SetROP2(R2_NOT);
    CPen* oldPen = dc.SelectObject(&ScreenPaletteOf(m_view).Pen(19));
    const int x = m_marker.x, y = m_marker.y;
    dc.MoveTo(x + 4, y + 4);
    // LineTo leaves out its end point, hence 5 against 4: with x = 100 the stroke runs from 104
    // down to 96.
    dc.LineTo(x - 5, y - 5);
    dc.MoveTo(x - 4, y + 4);
    dc.LineTo(x + 5, y - 5);
    dc.SelectObject(oldPen);
    dc.SetROP2(old);
    m_markerShown = !m_markerShown;
}

void CBeamMode::HideMarker() {
    if (m_markerShown) DrawMarker();
    // Cleared here as well because DrawMarker returns without flipping the flag when the view has
    // no window.
    m_markerShown = false;
}

// ---------------------------------------------------------------------------
// Drawing

void CBeamMode::DrawTrajectory(CDC& dc, int index, bool clip) {
    const CArrayofTrajectories& all = m_beam->GetTrajectories();
    if (index < 0 || index >= static_cast<int>(all.size())) return;
    CViewPalette& palette = CurrentPalette();
    CPen* oldPen =
        dc.SelectObject(&palette.Pen(index == m_highlighted ? kPickedBeamPen : kBeamPen));
    const double f = m_beam->GetDocument().GetUnitsPerMetre();
    const FloatRect visible = m_view.GetVisibleWorldRect();
    const PostBlock* block = nullptr;
    // Pieces without a block are always drawn. For the others the overlap is worked out when the
    // block changes and reused for the following pieces in the same block.
    bool shown = true;
    for (const CParabolicPiece& piece : all[static_cast<std::size_t>(index)]) {
        // Whole blocks outside the picture are passed over.
        if (clip && piece.block != block) {
            block = piece.block;
            shown = block == nullptr || Overlaps(block->bounds, visible);
        }
        if (shown) DrawPiece(dc, m_view, piece, f);
    }
    dc.SelectObject(oldPen);
}

void CBeamMode::Draw(CDC& dc) {
    if (!m_on || m_beam == nullptr || !m_beam->IsTraced()) return;
    const bool screen = !dc.IsPrinting() && !m_view.IsExporting();
    const int count = static_cast<int>(m_beam->GetTrajectories().size());
    for (int i = 0; i < count; ++i)
        if (i != m_highlighted) DrawTrajectory(dc, i, true);
    // The picked one over the others.
    if (m_highlighted >= 0) DrawTrajectory(dc, m_highlighted, true);
    if (screen && m_markerShown) {
        // The painting covered the marker: it is drawn again by the next
        // move of the mouse.
        CRect box;
        dc.GetClipBox(&box);
        box.NormalizeRect();
        // With the flag left set, the next HideMarker would invert clean pixels and so draw a
        // cross instead of removing one. Printing and exporting do not touch the screen, so they
        // leave the flag alone.
        if (box.PtInRect(m_marker)) m_markerShown = false;
    }
}

void CBeamMode::OnDocumentUpdate(int hintKind) {
    if (m_beam == nullptr) return;
    switch (hintKind) {
        // The trajectories stay, since they are held in metres and scaled when drawn; the sheet
        // needs new labels and numbers.
        case Hint::kCoordinates:
        case Hint::kLengthUnit:
            // The picture is drawn anew at another scale.
            m_markerShown = false;
            if (m_sheet != nullptr) m_sheet->RefreshCoordinates();
            return;
        case Hint::kTimeLayer:
            // The trajectories belong to the layer they were traced in.
            m_markerShown = false;
            m_highlighted = -1;
            m_beam->Erase();
            if (m_sheet != nullptr) m_sheet->ReloadPages();
            return;
        default:
            return;
    }
}

void CBeamMode::OnViewDestroyed() {
    m_on = false;
    // Destroying the sheet also destroys its window. With m_on already false, later mouse and
    // paint calls return at once.
    m_sheet.reset();
}

}  // namespace ShowSpace
