/*
 * Extends a field view's contour from typed coordinates while a modal dialog stays open. An
 * accepted OK turns the two fields into a Cartesian point, hands it to the ContourPointTarget and
 * then reads the contour's end back into the fields for the next entry. The dialog itself holds
 * only a start point; once the contour has a part, its end decides where the next piece begins.
 * One validation record, shared by the number fields and the angle box, blocks OK, Undo and
 * Reverse while it is set.
 */
#include "post/views/lines_dialog.h"

#include <cmath>
#include <string>

#include "base/math_constants.h"
#include "platform/message_box.h"
#include "platform/resources.h"
#include "platform/win/controls.h"
#include "post/contour.h"
#include "post/picture_settings.h"
#include "post/post_geometry.h"
#include "post/post_mesh.h"
#include "post/show_doc.h"
#include "post/views/field_view.h"

namespace ShowSpace {

namespace {

std::string ResourceLineOf(unsigned id, int line) {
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

// The comparison is exact, with no tolerance, so two points that differ in the last bit count as
// different.
bool SamePoint(FloatPoint a, FloatPoint b) { return a.x == b.x && a.y == b.y; }

}  // namespace

// The edits are bound to m_first and m_second, which TypedPoint reads later. The angle starts from
// the value the field windows share, and Close writes it back there.
LinesDialog::LinesDialog(ContourPointTarget& target, const CoordinateContext& coordinates,
                         CWnd* parent)
    : CCVDialog(kTemplateId, parent),
      m_target(target),
      m_coordinates(coordinates),
      m_editFirst(&m_first),
      m_editSecond(&m_second),
      m_angle(FieldView::GetContourArcAngleDegrees()) {}

// The edits are subclassed before the base class initialises the dialog, and the fields are filled
// only after it.
bool LinesDialog::OnInitDialog() {
    m_editFirst.SubclassDlgItem(kFirstId, this);
    m_editSecond.SubclassDlgItem(kSecondId, this);
    const CoordinateContext& c = m_coordinates;
    // Axis names before the formatted controls are made (polar names are
    // Greek letters in markup).
    GetEngine().SetResourceLineText(kFirstCaptionId, 0, c);
    GetEngine().SetResourceLineText(kSecondCaptionId, 0, c);
    const bool result = CCVDialog::OnInitDialog();
    SetCoordinateUnitLabels(this, kFirstUnitId, kSecondUnitId, c.unit, c.polar);
    // The angle box may not be wrapped as a CComboBox; then the same four entries go in by
    // message. Their order matters, because OnAngleChosen computes the angle from the entry's
    // index.
    if (auto* box = dynamic_cast<CComboBox*>(GetDlgItem(kAngleBoxId))) {
        for (unsigned i = 0; i < 4; ++i) box->AddString(LoadResString(kIdsFirstAngle + i));
    } else if (CWnd* box = GetDlgItem(kAngleBoxId)) {
        for (unsigned i = 0; i < 4; ++i) {
            const std::string entry = LoadResString(kIdsFirstAngle + i);
            box->SendMessage(CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(entry.c_str()));
        }
    }
    // The list must be filled by now, since ShowAngle selects an entry by index.
    ShowAngle();
    ShowLastPoint();
    UpdateOkText();
    return result;
}

void LinesDialog::ShowAngle() {
    CWnd* box = GetDlgItem(kAngleBoxId);
    if (box == nullptr) return;
    const int entry = AngleBoxEntry(m_angle);
    if (entry >= 0) {
        box->SendMessage(CB_SETCURSEL, static_cast<WPARAM>(entry));
    } else {
        // Removing the selection also clears the box's edit text, so the angle's own text has to
        // be written after it.
        box->SendMessage(CB_SETCURSEL, static_cast<WPARAM>(-1));
        box->SetWindowText(FormatAngleText(m_angle));
    }
}

// The contour's end comes first, then a start point not yet used, then the origin. In polar mode
// the point (0, 2) is shown as radius 2 and angle 90; atan2 keeps angles between -180 and 180
// degrees.
void LinesDialog::ShowLastPoint() {
    FloatPoint p{0.0f, 0.0f};
    if (!m_target.GetLastPoint(p) && m_hasStart) p = m_start;
    if (m_coordinates.polar) {
        const double r = std::hypot(static_cast<double>(p.x), static_cast<double>(p.y));
        const double t =
            std::atan2(static_cast<double>(p.y), static_cast<double>(p.x)) * 180.0 / kPi;
        m_editFirst.SetValue(r);
        m_editSecond.SetValue(t);
    } else {
        m_editFirst.SetValue(p.x);
        m_editSecond.SetValue(p.y);
    }
}

// Must run after each change to the contour or to m_hasStart, because the button text depends on
// both.
void LinesDialog::UpdateOkText() {
    FloatPoint end;
    const bool started = m_hasStart || m_target.GetLastPoint(end);
    SetDlgItemText(IDOK, ResourceLineOf(kIdsOkText, started ? 1 : 0));
}

// Inverse of the conversion in ShowLastPoint: radius 2 and angle 90 give (0, 2) up to rounding.
// The target is always given Cartesian points.
FloatPoint LinesDialog::TypedPoint() const {
    if (!m_coordinates.polar) return FloatPoint{m_first, m_second};
    const double r = m_first;
    const double t = m_second * kPi / 180.0;
    return FloatPoint{static_cast<float>(r * std::cos(t)), static_cast<float>(r * std::sin(t))};
}

void LinesDialog::OnNumberChanged(int id) {
    CEditFloat& edit = id == kFirstId ? m_editFirst : m_editSecond;
    if (!edit.IsInvalid()) {
        // The record is cleared only by the control that set it, so correcting this field does not
        // hide a refusal that belongs to another one.
        if (m_validation.invalidControl == id) m_validation = CCVValidationState{};
        return;
    }
    m_validation.invalid = 1;
    m_validation.invalidControl = id;
    m_validation.errorText = LoadResString(kMsgNotANumber);
    m_validation.warned = 0;
}

void LinesDialog::OnAngleEdited() {
    const std::string text = GetDlgItemText(kAngleBoxId);
    // m_angle is passed in to be filled by the reader; a text it refuses sets the validation
    // record, which then stops OnOK.
    if (ReadAngleBoxText(text, m_angle)) {
        if (m_validation.invalidControl == kAngleBoxId) m_validation = CCVValidationState{};
        return;
    }
    m_validation.invalid = 1;
    m_validation.invalidControl = kAngleBoxId;
    m_validation.errorText = LoadResString(kMsgNotANumber);
    m_validation.warned = 0;
}

// Works from the list index, because the box's edit text is not yet updated when CBN_SELCHANGE
// arrives. Entry 3 gives 270 degrees; no selection gives a negative index and changes nothing.
void LinesDialog::OnAngleChosen() {
    CWnd* box = GetDlgItem(kAngleBoxId);
    if (box == nullptr) return;
    const int entry = static_cast<int>(box->SendMessage(CB_GETCURSEL));
    if (entry < 0 || entry > 3) return;
    m_angle = 90.0 * entry;
    if (m_validation.invalidControl == kAngleBoxId) m_validation = CCVValidationState{};
}

bool LinesDialog::OnCommand(WPARAM wParam, LPARAM lParam) {
    const int id = LOWORD(wParam);
    const WORD code = HIWORD(wParam);
    // Only notifications from controls carry a window handle in lParam; menu and accelerator
    // commands have 0 there and go straight to the base class.
    if (lParam != 0) {
        if (code == EN_CHANGE && (id == kFirstId || id == kSecondId)) {
            OnNumberChanged(id);
            return true;
        }
        if (id == kAngleBoxId) {
            if (code == CBN_EDITCHANGE) OnAngleEdited();
            if (code == CBN_SELCHANGE) OnAngleChosen();
            // On leaving the box the accepted angle is written back in its standard form. A
            // refused text is left standing so that the user can still correct it.
            if (code == CBN_KILLFOCUS && m_validation.invalidControl != kAngleBoxId) ShowAngle();
            return true;
        }
        if (code == BN_CLICKED && id == kUndoId) {
            if (m_validation.invalid != 0) {
                ReportInvalid();
                return true;
            }
            // With no contour part, Undo drops the start point; otherwise it takes back one step
            // of the contour.
            FloatPoint end;
            if (!m_target.GetLastPoint(end))
                m_hasStart = false;
            else
                m_target.UndoStep();
            // Checked again after the step: if it removed the last part, the next OK has to set a
            // new start point.
            if (!m_target.GetLastPoint(end)) m_hasStart = false;
            ShowLastPoint();
            UpdateOkText();
            return true;
        }
        if (code == BN_CLICKED && id == kReverseId) {
            if (m_validation.invalid != 0) {
                ReportInvalid();
                return true;
            }
            m_target.Reverse();
            ShowLastPoint();
            UpdateOkText();
            return true;
        }
    }
    return CCVDialog::OnCommand(wParam, lParam);
}

void LinesDialog::OnOK() {
    if (m_validation.invalid != 0) {
        ReportInvalid();
        return;
    }
    const FloatPoint typed = TypedPoint();
    FloatPoint end;
    // Reached only when there is neither a contour part nor a start point, so this OK adds no
    // piece and the arc angle is not used yet.
    if (!m_target.GetLastPoint(end) && !m_hasStart) {
        // The first point only starts the contour.
        m_start = m_target.Snap(typed);
        m_hasStart = true;
    } else {
        bool closed = false;
        // The target works in radians, so 90 degrees is passed as about 1.571. A refused piece
        // leaves m_hasStart as it was, and the same start can be tried with another end point.
        if (m_target.AddPiece(m_start, typed, m_angle * kPi / 180.0, closed)) {
            ++m_added;
            m_hasStart = false;
        }
        if (closed) {
            Close();
            return;
        }
    }
    UpdateOkText();
    ShowLastPoint();
    // Focus and full selection let the next coordinate be typed straight over the shown one.
    m_editFirst.SetFocus();
    m_editFirst.SetSel(0, -1);
}

void LinesDialog::Close() {
    // The arc angle stays for the field windows' next contour pieces.
    FieldView::SetContourArcAngleDegrees(m_angle);
    // Calls the base class directly, since this class's own OnCancel would ask its question and
    // come back here.
    CCVDialog::OnCancel();
}

void LinesDialog::OnCancel() {
    FloatPoint end;
    // A start point without a piece would be lost on closing, so the user is asked first;
    // answering yes returns to the dialog with everything kept.
    if (m_hasStart && !m_target.GetLastPoint(end)) {
        if (ShowMessageBox(LoadResString(kIdsKeepStartPoint), MB_YESNO | MB_ICONQUESTION) == IDYES)
            return;
        m_hasStart = false;
    }
    if (m_validation.invalid != 0) {
        // A refused entry is not kept; the dialog still closes.
        CCVDialog::OnCancel();
        return;
    }
    Close();
}

// ---------------------------------------------------------------------------
// The field view's contour.

namespace {

// The reference a contour part keeps for a hit: an edge part refers to one
// of the edge's tips.
void* DialogReferenceOf(const HitRecord& hit) {
    if (PostEdge* edge = hit.Edge()) return &edge->tip[0];
    return hit.item;
}

// Connects the dialog to a live view. It holds a reference to the view, which must outlive it, and
// looks at the contour's first branch only.
class FieldViewContourTarget : public ContourPointTarget {
  public:
    explicit FieldViewContourTarget(FieldView& view) : m_view(view) {}

    // `point` is left untouched when there is no part; ShowLastPoint relies on this for its origin
    // default.
    bool GetLastPoint(FloatPoint& point) const override {
        const CLinePart* last = LastPart();
        if (last == nullptr) return false;
        point = last->end;
        return true;
    }

    FloatPoint Snap(FloatPoint point) const override {
        HitRecord hit;
        return SnapHit(point, hit);
    }

    // An existing contour wins over `start`: its last part supplies the position, kind and
    // reference, so that the new piece joins on with the same data. Only an empty contour has
    // `start` hit-tested again, because Snap returns the point without its hit.
    bool AddPiece(FloatPoint start, FloatPoint to, double sweep, bool& closed) override {
        closed = false;
        HitRecord toHit;
        const FloatPoint end = SnapHit(to, toHit);
        FloatPoint from = start;
        int fromKind = HitRecord::kNothing;
        void* fromRef = nullptr;
        if (const CLinePart* last = LastPart()) {
            from = last->end;
            fromKind = last->endKind;
            fromRef = last->endRef;
        } else {
            HitRecord startHit;
            from = SnapHit(start, startHit);
            fromKind = startHit.flags;
            fromRef = DialogReferenceOf(startHit);
        }
        // A piece of no length is refused before the view is touched, and `closed` is still false
        // then.
        if (SamePoint(from, end)) return false;
        m_view.AddContourPiece(from.x, from.y, fromKind, fromRef, end.x, end.y, toHit.flags,
                               DialogReferenceOf(toHit), sweep);
        const CBranch* branch = m_view.GetContour().GetFirstBranch();
        // Read after the piece has been added, as the contour itself decides whether it is now
        // closed.
        closed = branch != nullptr && branch->IsClosed();
        return true;
    }

    void UndoStep() override { m_view.UndoContourStep(); }
    void Reverse() override { m_view.ReverseContour(); }

  private:
    const CLinePart* LastPart() const {
        const CBranch* branch = m_view.GetContour().GetFirstBranch();
        return branch != nullptr ? branch->GetLastPart() : nullptr;
    }

    FloatPoint SnapHit(FloatPoint point, HitRecord& hit) const {
        const ShowDoc* doc = m_view.GetShowDoc();
        // Without a document nothing can be hit: the point comes back as typed and `hit` keeps its
        // default state.
        if (doc == nullptr) return point;
        const double tolerance = m_view.GetPickTolerance() / 100.0;
        hit = GeometryHitTest(*doc, point, tolerance, tolerance, true);
        return point;
    }

    FieldView& m_view;
};

}  // namespace

std::unique_ptr<ContourPointTarget> MakeContourPointTarget(FieldView& view) {
    return std::make_unique<FieldViewContourTarget>(view);
}

// Without a document the coordinate context keeps its defaults.
bool RunLinesDialog(FieldView& view) {
    CoordinateContext coordinates;
    if (const ShowDoc* doc = view.GetShowDoc()) {
        coordinates.symmetry = doc->IsAxisymmetric() ? 1 : 0;
        coordinates.polar = doc->GetCoordinatesMode() != 0;
        coordinates.unit = doc->GetLengthUnit();
    }
    std::unique_ptr<ContourPointTarget> target = MakeContourPointTarget(view);
    // The dialog keeps a reference to the target, so the target is created first and destroyed
    // last.
    LinesDialog dialog(*target, coordinates, &view);
    dialog.DoModal();
    // Close ends the dialog through the cancel path, so the result of DoModal says nothing about
    // success. The count is not lowered by Undo: a piece added and then undone still gives true.
    return dialog.AddedCount() > 0;
}

}  // namespace ShowSpace
