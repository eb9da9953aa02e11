/*
 * Edits a curve in a modal dialog through a point list, two number edits and a plot, tied together
 * by one selected index. EditCurve opens the dialog on the caller's own curve: changes go straight
 * into it, and OnCancel puts back the copy taken at the start. Typing, list choices and plot
 * clicks set m_selected, and UpdateData(false) then runs ShowSelection to bring the other controls
 * into line. List rows and curve points share their indices, so a point and its row must change
 * together before the selection is exchanged. In the swapped presentation the plot shows y less
 * the offset across and x upwards, and point 0 is a fixed origin.
 */
#include "data/views/curve_editor.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "base/numeric.h"
#include "base/spline_curve.h"
#include "base/text_utils.h"
#include "platform/message_box.h"
#include "platform/resources.h"
#include "platform/win/controls.h"
#include "platform/win/dc.h"
#include "platform/win/dialog.h"
#include "ui/number_edits.h"

bool AskCurveQuestion(int messageId) {
    // No is the default button, so a stray Enter does not confirm; anything but Yes counts as a
    // refusal.
    return ShowMessageBoxId(static_cast<unsigned>(messageId),
                            MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) == kIdYes;
}

namespace {

// Plot pixels are kept inside this range so that points far outside the
// view still give a line in the right direction without overflowing.
constexpr double kPixelLimit = 30000.0;

// Digits of the comparisons: 6 for "the same point", 5 for "the edit
// already shows it" and for degenerate zoom rectangles.
constexpr int kPointDigits = 6;
constexpr int kShowDigits = 5;

// The bracket opened here is closed by AxisUnit, so both texts are needed to make one label.
std::string AxisCaption(const CurveAxisInfo& axis) {
    return TrimmedFixedCopy(axis.caption, 61) + " (";
}
std::string AxisUnit(const CurveAxisInfo& axis) { return TrimmedFixedCopy(axis.unit, 62) + ")"; }

// The record shown on plot axis `plotAxis` (0 horizontal, 1 vertical).
const CurveAxisInfo& RecordOnAxis(const CurveAxisInfo axes[2], int presentation, int plotAxis) {
    // Record 0 describes the curve's x and record 1 its y. Swapped, plot axis 0 gets record 1 and
    // plot axis 1 gets record 0.
    const int record = presentation == kCurveSwapped ? 1 - plotAxis : plotAxis;
    return axes[record];
}

// A rule other than these two accepts any value. NaN fails both comparisons, so it is refused
// wherever one of the two rules applies.
bool RuleHolds(int rule, double value) {
    if (rule == CurveAxisInfo::kPositive) return value > 0;
    if (rule == CurveAxisInfo::kNotNegative) return value >= 0;
    return true;
}

// The editor asks the checks' questions as message boxes whatever the
// hook holds while it closes.
class ScopedCurveQuestions {
  public:
    // The old hook is copied in the initializer, before the body overwrites it. The destructor
    // restores it also when the check throws.
    ScopedCurveQuestions() : m_previous(GetCurveCheckHooks().askYesNo) {
        GetCurveCheckHooks().askYesNo = AskCurveQuestion;
    }
    ~ScopedCurveQuestions() { GetCurveCheckHooks().askYesNo = std::move(m_previous); }
    // A copy would restore the hook a second time, at the end of its own life.
    ScopedCurveQuestions(const ScopedCurveQuestions&) = delete;
    ScopedCurveQuestions& operator=(const ScopedCurveQuestions&) = delete;

  private:
    std::function<bool(int)> m_previous;
};

}  // namespace

// ---------------------------------------------------------------------------
// CurvePlot

CurvePlot::CurvePlot(const LabelCurve& curve, double offset, int presentation, const char* xCaption,
                     const char* xUnit, const char* yCaption, const char* yUnit)
    : CAxesCtrl(3, xCaption, xUnit, yCaption, yUnit),
      m_curve(curve),
      m_offset(offset),
      m_swapped(presentation == kCurveSwapped) {}

// The offset is taken off only when swapped. With offset 2, the point (3, 10) is shown at (8, 3)
// swapped and at (3, 10) direct.
FloatPoint CurvePlot::DisplayPoint(int index) const {
    const SplineMisc::splineNode& p = m_curve.At(index);
    if (m_swapped) return FloatPoint{static_cast<float>(p.y - m_offset), p.x};
    return FloatPoint{p.x, p.y};
}

CPoint CurvePlot::ToPixel(double wx, double wy) const {
    const auto axis = [&](double v, int a) {
        // A value that is not finite has to be caught before the clamp: NaN passes through
        // std::clamp, and converting it to int is undefined.
        const double pixel = std::floor(v * m_map.scale[a] + m_map.offset[a]);
        if (!std::isfinite(pixel))
            return v > 0 ? static_cast<int>(kPixelLimit) : -static_cast<int>(kPixelLimit);
        return static_cast<int>(std::clamp(pixel, -kPixelLimit, kPixelLimit));
    };
    return CPoint(axis(wx, 0), axis(wy, 1));
}

// Gives the shown point nearest to the pixel, with no limit on the distance: a click anywhere
// picks some point as long as one lies in the view. The result is -1 only when none does. Of two
// equally near points the lower index wins.
int CurvePlot::HitTest(CPoint pixel) const {
    const FloatRect shown = m_axes.GetWorldRect();
    int best = -1;
    double bestDistance = 0;
    for (int i = 0; i < m_curve.Count(); ++i) {
        const FloatPoint p = DisplayPoint(i);
        if (!shown.Contains(p)) continue;
        const CPoint at = ToPixel(p.x, p.y);
        const double dx = at.x - pixel.x;
        const double dy = at.y - pixel.y;
        const double distance = dx * dx + dy * dy;
        if (best < 0 || distance < bestDistance) {
            best = i;
            bestDistance = distance;
        }
    }
    return best;
}

int CurvePlot::MarkerRadius(CDC& dc) {
    const int dpi = dc.GetDeviceCaps(LOGPIXELSX);
    // Half a millimetre, counted in hundredths (2540 to the inch) and rounded to the nearest
    // pixel, but at least 2. At 96 dpi 6070 / 2540 gives 2, at 300 dpi 16270 / 2540 gives 6.
    return std::max(2, (dpi * 50 + 1270) / 2540);
}

void CurvePlot::DrawMarker(CDC& dc, int index, bool highlighted) const {
    // Highlight relies on this check: it passes -1 for "no point" without testing it.
    if (index < 0 || index >= m_curve.Count()) return;
    const COLORREF colour = highlighted ? kHighlightColour : kNormalColour;
    CPen pen(PS_SOLID, 0, colour);
    CBrush brush(colour);
    CPen* oldPen = dc.SelectObject(&pen);
    CBrush* oldBrush = dc.SelectObject(&brush);
    const FloatPoint p = DisplayPoint(index);
    const CPoint c = ToPixel(p.x, p.y);
    const int r = MarkerRadius(dc);
    // Ellipse leaves out the right and bottom edges, hence the + 1: a radius of 2 gives a marker 5
    // pixels wide, centred on the point.
    dc.Ellipse(c.x - r, c.y - r, c.x + r + 1, c.y + r + 1);
    // The old objects go back before the local pen and brush are destroyed, since GDI objects must
    // not be deleted while selected.
    dc.SelectObject(oldBrush);
    dc.SelectObject(oldPen);
}

void CurvePlot::DrawCurve(CDC& dc) const {
    // The abscissa of the curve runs along the axis that shows x.
    const int xAxis = m_swapped ? 1 : 0;
    const FloatRect visible = GetVisibleRect();
    // lo and hi bound the curve's own x, which is read from the vertical side of the view when the
    // plot is swapped.
    const double lo =
        m_swapped ? std::min(visible.y0, visible.y1) : std::min(visible.x0, visible.x1);
    const double hi =
        m_swapped ? std::max(visible.y0, visible.y1) : std::max(visible.x0, visible.x1);
    const auto pixelOf = [&](double x, double y) {
        return m_swapped ? ToPixel(y - m_offset, x) : ToPixel(x, y);
    };
    std::vector<POINT> line;
    const int count = m_curve.Count();
    if (count == 0) {
        // A curve without points is drawn as a constant, so its two ends are enough.
        const double y = m_curve.EmptyValue();
        line.push_back(pixelOf(lo, y));
        line.push_back(pixelOf(hi, y));
    } else if (hi > lo) {
        // At least one pixel, so that the step below never divides by zero.
        const int pixels = std::max(1, xAxis == 0 ? m_axes.X().length : m_axes.Y().length);
        const double step = (hi - lo) / pixels;
        double x = lo;
        line.push_back(pixelOf(x, m_curve.Value(x)));
        // Every step is one pixel, except that a step passing the next point
        // lands on it and that after the last point one step reaches the end.
        const double lastX = m_curve.At(count - 1).x;
        // The guard ends the loop even if x stops growing, as it would once a step is too small to
        // change x in double precision. Its limit leaves ample room for one step per pixel plus
        // one landing per point.
        for (int guard = 0; x < hi && guard < 4 * pixels + 2 * count + 4; ++guard) {
            double next = x + step;
            if (x >= lastX) {
                // A single step to the end suffices only where the curve runs straight beyond its
                // last point, which ComputeView also assumes when it extends the swapped view.
                next = hi;
            } else {
                const int segment = m_curve.FindSegment(x);
                // Below the first point the next one to land on is point 0, otherwise the end of
                // the current segment. With a step of 0.5, x at 1.3 and a point at 1.6, the line
                // goes to 1.6 and then to 2.1, so corners are not cut off.
                const int following = segment == SplineCurve::kBelowFirst ? 0 : segment + 1;
                if (following < count && m_curve.At(following).x < next)
                    next = m_curve.At(following).x;
            }
            // Landing on a point that is not above x would stall the walk, so a plain step
            // replaces it.
            if (!(next > x)) next = x + step;
            x = std::min(next, hi);
            line.push_back(pixelOf(x, m_curve.Value(x)));
        }
    }
    // The line stays empty when the visible range has no width, and a polyline needs two points.
    if (line.size() < 2) return;
    CPen pen(PS_SOLID, 1, kNormalColour);
    CPen* old = dc.SelectObject(&pen);
    dc.Polyline(line.data(), static_cast<int>(line.size()));
    dc.SelectObject(old);
}

void CurvePlot::DrawPlot(CDC& dc) {
    // The curve goes first so that the markers lie on top of it.
    DrawCurve(dc);
    for (int i = 0; i < m_curve.Count(); ++i) DrawMarker(dc, i, i == m_highlight);
}

// Repaints just the two markers concerned instead of the whole plot. Before the window exists only
// the index is kept, and DrawPlot uses it later.
void CurvePlot::Highlight(int index) {
    if (index == m_highlight) return;
    const int previous = m_highlight;
    m_highlight = index;
    if (m_hWnd == nullptr) return;
    CClientDC dc(this);
    // The clipping set for the markers is undone by RestoreDC(-1), which returns to the state
    // saved here.
    dc.SaveDC();
    ClipToPlotArea(dc);
    // The old marker is drawn first, so where the two overlap the highlighted one stays on top.
    DrawMarker(dc, previous, false);
    DrawMarker(dc, index, true);
    dc.RestoreDC(-1);
}

// ---------------------------------------------------------------------------
// CurveEdit

CurveEdit::CurveEdit(LabelCurve& curve, const CurveAxisInfo axes[2], double offset,
                     int presentation, CWnd* parent)
    : CCVDialog(kTemplateId, parent),
      m_curve(curve),
      m_saved(curve),
      m_axes{axes[0], axes[1]},
      m_offset(presentation == kCurveSwapped ? offset : 0.0),
      m_presentation(presentation == kCurveSwapped ? kCurveSwapped : kCurveDirect),
      m_xEdit(std::make_unique<CEditFloat>(&m_x)),
      m_yEdit(std::make_unique<CEditFloat>(&m_y)) {
    // The plot's captions: "caption (" and "unit)", the caption cut to 61
    // and the unit to 62 characters.
    const CurveAxisInfo& horizontal = RecordOnAxis(m_axes, m_presentation, 0);
    const CurveAxisInfo& vertical = RecordOnAxis(m_axes, m_presentation, 1);
    const std::string xCaption = AxisCaption(horizontal);
    const std::string xUnit = AxisUnit(horizontal);
    const std::string yCaption = AxisCaption(vertical);
    const std::string yUnit = AxisUnit(vertical);
    // The plot gets m_offset, which the initializer has set to 0 for a direct presentation, and
    // not the caller's offset.
    m_plot = std::make_unique<CurvePlot>(m_curve, m_offset, m_presentation, xCaption.c_str(),
                                         xUnit.c_str(), yCaption.c_str(), yUnit.c_str());
}

CurveEdit::~CurveEdit() = default;

std::string CurveEdit::LineText(int index) const {
    const SplineMisc::splineNode& p = m_curve.At(index);
    // The tab separates the columns for DrawListItem. As in the y edit, y is shown less the
    // offset.
    return NumberToFixedText(p.x, -8, 6) + "\t" + NumberToFixedText(p.y - m_offset, -8, 6);
}

bool CurveEdit::OnInitDialog() {
    m_xEdit->SubclassDlgItem(kXEdit, this);
    m_yEdit->SubclassDlgItem(kYEdit, this);
    m_plot->SubclassDlgItem(kPlot, this);
    m_selected = -1;
    // Text changes raised while the base class initialises must not pass for typing; OnEditChange
    // stops at this flag after its validation part.
    m_programChange = true;
    CCVDialog::OnInitDialog();
    m_programChange = false;

    const CurveAxisInfo& horizontal = RecordOnAxis(m_axes, m_presentation, 0);
    const CurveAxisInfo& vertical = RecordOnAxis(m_axes, m_presentation, 1);
    SetDlgItemText(kTitle, vertical.caption + "(" + horizontal.caption + ") " +
                               LoadResString(kIdsTitle) + m_axes[0].name);
    SetDlgItemText(kXLabel, m_axes[0].caption + " (" + m_axes[0].unit + ")");
    SetDlgItemText(kYLabel, m_axes[1].caption + " (" + m_axes[1].unit + ")");
    if (m_list.m_hWnd == nullptr) m_list.SubclassDlgItem(kList, this);
    FillList();
    ComputeView();
    // No default button while there is nothing to add; UpdateAddButton sets one as soon as the
    // typed values allow it.
    GetEngine().SetDefaultButton(0);
    EmptyEdit(*m_xEdit);
    EmptyEdit(*m_yEdit);
    if (CWnd* add = GetDlgItem(kAddButton)) add->EnableWindow(false);
    return true;
}

// Null until OnInitDialog has attached the list, so callers test the result.
CListBox* CurveEdit::PointList() { return m_list.m_hWnd != nullptr ? &m_list : nullptr; }

void CurveEdit::FillList() {
    CListBox* list = PointList();
    if (list == nullptr) return;
    list->ResetContent();
    for (int i = 0; i < m_curve.Count(); ++i) list->InsertString(i, LineText(i));
}

void CurveEdit::DoDataExchange(CDataExchange* dx) {
    CCVDialog::DoDataExchange(dx);
    const int before = m_selected;
    DDX_LBIndex(dx, kList, m_selected);
    // When saving, an unchanged selection ends here, so that ShowSelection does not write over
    // values being typed. When loading, the controls are refreshed even if the index is the same.
    if (dx->m_bSaveAndValidate && before == m_selected) return;
    ShowSelection();
}

void CurveEdit::ShowSelection() {
    const int count = m_curve.Count();
    // Also turns any selection into -1 when the curve is empty.
    if (m_selected >= count) m_selected = count - 1;
    const bool selected = m_selected >= 0;
    if (selected) {
        const SplineMisc::splineNode& p = m_curve.At(m_selected);
        // The x text is rewritten only when it does not already show the point's x to 5 digits. A
        // user who typed 1.0 for a point at 1 keeps the text and the caret as they are.
        if (!EditHoldsNumber(kXEdit) || !NearlyEqual(m_x, p.x, kShowDigits))
            SetEditValue(*m_xEdit, p.x);
        SetEditValue(*m_yEdit, p.y - m_offset);
        m_plot->Highlight(m_selected);
    }
    if (CWnd* add = GetDlgItem(kAddButton))
        add->SetWindowText(GetTextLine(LoadResString(kAddButton), selected ? 1 : 0));
    // Swapped, the selection must be at least 1 because the origin cannot be deleted; a selection
    // of -1 disables the button in both presentations.
    if (CWnd* remove = GetDlgItem(kDeleteButton))
        remove->EnableWindow(m_selected >= (Swapped() ? 1 : 0));
    if (Swapped() && m_selected == 0) {
        // The origin is fixed: nothing of it can be typed over. An x the
        // user is typing stays as typed.
        if (GetFocus() != m_xEdit.get()) EmptyEdit(*m_xEdit);
        EmptyEdit(*m_yEdit);
    }
}

void CurveEdit::SetEditValue(CEditFloat& edit, double value) {
    // An edit control sends EN_CHANGE while its text is being set, so raising the flag around the
    // call is enough to mark the change as the program's own.
    m_programChange = true;
    edit.SetValue(value);
    m_programChange = false;
    const int id = edit.GetDlgCtrlID();
    // An error noted for this edit belonged to the text just replaced; one noted for the other
    // edit stays.
    if (m_validation.invalidControl == id) m_validation = CCVValidationState{};
}

void CurveEdit::EmptyEdit(CEditFloat& edit) {
    m_programChange = true;
    edit.SetWindowText("");
    m_programChange = false;
    const int id = edit.GetDlgCtrlID();
    // An emptied edit thus carries no error, which is why OnAddOrReplace tests both edits for a
    // number itself.
    if (m_validation.invalidControl == id) m_validation = CCVValidationState{};
}

// Reads the text itself, so an empty edit counts as holding no number whatever m_x or m_y still
// contains.
bool CurveEdit::EditHoldsNumber(int id) const {
    const CWnd* edit = GetDlgItem(id);
    if (edit == nullptr) return false;
    double value = 0;
    return ParseDoubleText(edit->GetWindowText(), value) && std::isfinite(value);
}

void CurveEdit::FocusEdit(int id) {
    if (CWnd* edit = GetDlgItem(id)) {
        edit->SetFocus();
        // Selects the whole text, so that typing replaces it.
        edit->SendMessage(EM_SETSEL, 0, -1);
    }
}

// With no zoom flag set, fits the view to the curve; otherwise the stored view is shown as it is.
// The bounds are kept in the curve as left, bottom, right, top, so code that sets its own view
// must set a flag before calling this.
void CurveEdit::ComputeView() {
    if (m_curve.viewFlags == 0) {
        const int count = m_curve.Count();
        float* v = m_curve.view;
        if (Swapped()) {
            v[1] = 0;
            // The left edge stands for y = 0, which is -offset once the offset is taken off.
            v[0] = static_cast<float>(-m_offset);
            const double bound = count >= 2 ? m_curve.At(count - 1).x : m_axes[1].extent / 1.1;
            double highest = 0;
            m_curve.GetRange(0, std::max(0.0, bound), nullptr, &highest);
            // A tenth is left free beyond the highest y. The upper x is then where the last
            // point's tangent reaches that value: for a last point (2, 10) with slope 4 and
            // highest y 10, m is 11 and top is 2 + 1 / 4 = 2.25.
            const double m = 1.1 * highest;
            v[2] = static_cast<float>(m - m_offset);
            double top = m_axes[1].extent;
            if (count > 0) {
                const SplineMisc::splineNode& last = m_curve.At(count - 1);
                // A flat or nearly flat end never reaches m at a usable x, so the view goes a
                // tenth past the last point, or to the axis extent if that is greater.
                if (last.b != 0 && std::isfinite((m - last.y) / last.b))
                    top = last.x + (m - last.y) / last.b;
                else
                    top = std::max<double>(last.x * 1.1, m_axes[1].extent);
            }
            v[3] = static_cast<float>(top);
        } else {
            double lo = 0, hi = 0;
            if (count > 0) {
                // The range takes in 0 as well as the points: x from 1 to 10 gives 0 to 11, x from
                // -2 to 10 gives -2.2 to 11.
                lo = std::min(0.0, 1.1 * m_curve.At(0).x);
                hi = std::max(0.0, 1.1 * m_curve.At(count - 1).x);
            }
            // Without points, or with a single one at x = 0, the range would have no width. The
            // axis extent replaces it, mirrored when the axis takes any sign: an extent of 5 gives
            // -5 to 5.
            if (count == 0 || (lo == 0 && hi == 0)) {
                hi = m_axes[0].extent;
                lo = m_axes[0].rule == CurveAxisInfo::kAnySign ? -hi : 0;
            }
            double lowest = 0, highest = 0;
            m_curve.GetRange(lo, hi, &lowest, &highest);
            double bottom = std::min(0.0, 1.1 * lowest);
            double top = std::max(0.0, 1.1 * highest);
            // The same fallback for a curve that is 0 throughout the range.
            if (bottom == 0 && top == 0) {
                top = m_axes[1].extent;
                bottom = m_axes[1].rule == CurveAxisInfo::kAnySign ? -top : 0;
            }
            v[0] = static_cast<float>(lo);
            v[1] = static_cast<float>(bottom);
            v[2] = static_cast<float>(hi);
            v[3] = static_cast<float>(top);
        }
    }
    const float* v = m_curve.view;
    m_plot->SetWorldRect(FloatRect{v[0], v[1], v[2], v[3]}, true);
    if (m_plot->m_hWnd != nullptr) m_plot->UpdateWindow();
}

void CurveEdit::ZoomIn() {
    if (m_curve.viewFlags & LabelCurve::kZoomedOut) {
        // Clearing the last flag makes ComputeView fit the view again, so one zoom in undoes any
        // number of zooms out.
        m_curve.viewFlags &= ~LabelCurve::kZoomedOut;
    } else {
        m_curve.viewFlags |= LabelCurve::kZoomedIn;
        float* v = m_curve.view;
        for (int a = 0; a < 2; ++a) {
            // Halves each range with its lower bound fixed: 0 to 8 becomes 0 to 4. An axis whose
            // halved range would vanish at 5 digits keeps its bounds.
            const double next = v[a + 2] - (double(v[a + 2]) - v[a]) * 0.5;
            if (!NearlyEqual(next, v[a], kShowDigits)) v[a + 2] = static_cast<float>(next);
        }
    }
    ComputeView();
}

// The counterpart of ZoomIn: from a zoomed-in view it returns to the fitted one, otherwise it
// widens each range by half from its lower bound, 0 to 8 becoming 0 to 12.
void CurveEdit::ZoomOut() {
    if (m_curve.viewFlags & LabelCurve::kZoomedIn) {
        m_curve.viewFlags &= ~LabelCurve::kZoomedIn;
    } else {
        m_curve.viewFlags |= LabelCurve::kZoomedOut;
        float* v = m_curve.view;
        for (int a = 0; a < 2; ++a)
            v[a + 2] = static_cast<float>(v[a + 2] + (double(v[a + 2]) - v[a]) * 0.5);
    }
    ComputeView();
}

// Validation runs for every change of text, whoever made it; the selection and the Add button
// follow only what the user types.
void CurveEdit::OnEditChange(int id) {
    const bool isX = id == kXEdit;
    CEditFloat& edit = isX ? *m_xEdit : *m_yEdit;
    std::string error;
    if (edit.GetErrorText(&error) == 0) {
        const double value = isX ? double(m_x) : m_y + m_offset;
        // The rule applies to the curve's own value, so the offset is added back to y before the
        // check.
        const int message = CurveValueRuleMessage(m_axes[isX ? 0 : 1].rule, value, !isX, m_offset);
        if (message != 0) error = LoadResString(static_cast<unsigned>(message));
    }
    if (!error.empty()) {
        m_validation.invalid = 1;
        m_validation.invalidControl = id;
        m_validation.errorText = error;
        m_validation.warned = 0;
    } else if (m_validation.invalidControl == id) {
        // Only this edit's own error is cleared; an error in the other edit stays until that edit
        // changes.
        m_validation = CCVValidationState{};
    }
    // Without this the y text set below would come back in here as if typed.
    if (m_programChange || GetFocus() != &edit) return;

    if (isX) {
        UpdateData(true);
        const bool valid = error.empty() && EditHoldsNumber(kXEdit);
        // An x equal to that of an existing point selects the point and shows its y for
        // replacement; any other x clears y and the selection, ready for a new point.
        const int index = valid ? m_curve.IndexOf(m_x) : -1;
        if (index >= 0)
            SetEditValue(*m_yEdit, m_curve.At(index).y - m_offset);
        else
            EmptyEdit(*m_yEdit);
        if (index != m_selected) {
            m_selected = index;
            // Moves the list and the plot to the point. ShowSelection leaves the x text alone
            // because it already shows the value.
            UpdateData(false);
        }
    }
    UpdateAddButton();
}

void CurveEdit::UpdateAddButton() {
    CWnd* add = GetDlgItem(kAddButton);
    if (add == nullptr) return;
    // Only y is tested here; a missing x is reported when the button is pressed.
    bool enable = m_validation.invalidControl != kYEdit && EditHoldsNumber(kYEdit) &&
                  RuleHolds(m_axes[1].rule, m_y + m_offset);
    // Replacing a point by the same y to 6 digits would change nothing, so the button stays off.
    if (enable && m_selected >= 0 && m_selected < m_curve.Count())
        enable = !NearlyEqual(m_y + m_offset, m_curve.At(m_selected).y, kPointDigits);
    if (enable && Swapped() && m_curve.Count() > 0 && EditHoldsNumber(kXEdit) &&
        NearlyEqual(m_x, m_curve.At(0).x, kPointDigits))
        enable = false;
    add->EnableWindow(enable);
    GetEngine().SetDefaultButton(enable ? kAddButton : 0);
}

void CurveEdit::OnAddOrReplace() {
    if (m_validation.invalid != 0) {
        ReportInvalid();
        return;
    }
    for (int id : {kXEdit, kYEdit}) {
        if (!EditHoldsNumber(id)) {
            m_validation.invalid = 1;
            m_validation.invalidControl = id;
            m_validation.errorText = LoadResString(kIdsInvalidNumber);
            m_validation.warned = 0;
            ReportInvalid();
            return;
        }
    }
    double x = m_x;
    const double y = m_y + m_offset;
    // The search skips the origin of a swapped curve, which is not to be replaced.
    const int first = Swapped() ? 1 : 0;
    // The origin of a swapped curve is never replaced.
    if (Swapped() && m_curve.Count() > 0 && NearlyEqual(x, m_curve.At(0).x, kPointDigits)) return;
    CListBox* list = PointList();
    int found = -1;
    for (int i = first; i < m_curve.Count() && found < 0; ++i)
        if (NearlyEqual(x, m_curve.At(i).x, kPointDigits)) found = i;
    if (found >= 0) {
        if (NearlyEqual(y, m_curve.At(found).y, kPointDigits)) return;
        // A replaced point loses its row now, since the row for the new value is inserted after
        // SetPoint below.
        if (list != nullptr) list->DeleteString(found);
        // The stored x is used instead of the typed one, which may differ beyond the sixth digit,
        // so that SetPoint meets the existing point and does not add a close neighbour.
        x = m_curve.At(found).x;
    }
    const int index = m_curve.SetPoint(x, y);
    // The point was refused: the row removed above is put back so that rows and points still
    // match.
    if (index < 0) {
        if (list != nullptr && found >= 0) list->InsertString(found, LineText(found));
        return;
    }
    if (list != nullptr) list->InsertString(index, LineText(index));
    // Set before ComputeView, so that its repaint shows the new point highlighted.
    m_plot->SetHighlight(index);
    ComputeView();
    m_selected = index;
    UpdateData(false);
    GetEngine().SetDefaultButton(0);
    if (CWnd* add = GetDlgItem(kAddButton)) add->EnableWindow(false);
    FocusEdit(kXEdit);
}

// Rebuilds the curve from copies of its nodes with only the first slope changed. The copies must
// be complete before ClearNodes empties the curve.
void CurveEdit::SetFirstSlope(float slope) {
    if (m_curve.Count() == 0) return;
    std::vector<SplineMisc::splineNode> nodes;
    for (int i = 0; i < m_curve.Count(); ++i) nodes.push_back(m_curve.At(i));
    nodes[0].b = slope;
    m_curve.ClearNodes();
    for (const SplineMisc::splineNode& node : nodes) m_curve.AppendNode(node);
}

void CurveEdit::OnDelete() {
    const int count = m_curve.Count();
    const int index = m_selected;
    const bool deletable = count > 0 && index < count && index >= (Swapped() ? 1 : 0);
    if (deletable) {
        // The value for a curve without points is taken before the removal, while point 0 can
        // still be read: the slope at the origin when swapped, the last remaining y when direct.
        if (Swapped())
            m_curve.SetEmptyValue(m_curve.At(0).b);
        else if (count == 1)
            m_curve.SetEmptyValue(m_curve.At(0).y);
        m_curve.RemovePoint(index);
        if (CListBox* list = PointList()) list->DeleteString(index);
        // With only the origin left, the slope remembered above is put back into it.
        if (Swapped() && m_curve.Count() == 1) SetFirstSlope(m_curve.EmptyValue());
        // The selection passes to the point after the removed one, or to the new last point:
        // deleting index 2 of 3 points selects 1. An emptied curve gives -1.
        m_selected = std::min(index, m_curve.Count() - 1);
        m_plot->SetHighlight(m_selected);
        ComputeView();
        UpdateData(false);
    }
    if (m_selected < (Swapped() ? 1 : 0)) {
        FocusEdit(kXEdit);
        if (!Swapped()) {
            // ShowSelection leaves the edits untouched when nothing is selected, so the values of
            // a point just deleted are still there and Add can put it back.
            if (CWnd* add = GetDlgItem(kAddButton)) add->EnableWindow(true);
            GetEngine().SetDefaultButton(kAddButton);
        }
    }
}

void CurveEdit::OnPlotNotify(const PlotNotify& n) {
    // A rectangle of at most one pixel each way is a click and selects the nearest point, or
    // nothing; a larger one is a zoom.
    if (std::abs(n.right - n.left) <= 1 && std::abs(n.top - n.bottom) <= 1) {
        const CPoint centre((n.left + n.right) / 2, (n.top + n.bottom) / 2);
        m_selected = m_plot->HitTest(centre);
        UpdateData(false);
        return;
    }
    const FloatPoint a = m_plot->DeviceToWorld(CPoint(n.left, n.top));
    const FloatPoint b = m_plot->DeviceToWorld(CPoint(n.right, n.bottom));
    if (NearlyEqual(a.x, b.x, kShowDigits) || NearlyEqual(a.y, b.y, kShowDigits)) return;
    // The corners are sorted because a drag may run in any direction and the two axes may run
    // against the pixel order.
    m_curve.view[0] = std::min(a.x, b.x);
    m_curve.view[1] = std::min(a.y, b.y);
    m_curve.view[2] = std::max(a.x, b.x);
    m_curve.view[3] = std::max(a.y, b.y);
    // Without the flag ComputeView would replace these bounds by the fitted view.
    m_curve.viewFlags |= LabelCurve::kZoomedIn;
    ComputeView();
}

void CurveEdit::DrawListItem(DRAWITEMSTRUCT* item) {
    // An empty list reports item -1, which is a large number in the unsigned field, hence the
    // cast.
    if (item == nullptr || item->surface == nullptr || static_cast<int>(item->itemID) < 0) return;
    CListBox* list = PointList();
    if (list == nullptr || static_cast<int>(item->itemID) >= list->GetCount()) return;
    const std::string text = list->GetText(static_cast<int>(item->itemID));
    const auto tab = text.find('\t');
    const std::string first = text.substr(0, tab);
    const std::string second = tab == std::string::npos ? std::string() : text.substr(tab + 1);

    CDC dc;
    dc.AttachSurface(item->surface);
    const CRect area(item->rcItem);
    // A focus rectangle is drawn by inverting, so drawing it again removes it. A change of focus
    // alone therefore needs no other painting.
    if (item->itemAction == ODA_FOCUS) {
        dc.DrawFocusRect(&area);
        return;
    }
    const bool selected = (item->itemState & ODS_SELECTED) != 0;
    const int saved = dc.SaveDC();
    dc.FillSolidRect(&area, GetSysColor(selected ? COLOR_HIGHLIGHT : COLOR_WINDOW));
    dc.SetBkMode(TRANSPARENT);
    dc.SetTextColor(GetSysColor(selected ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
    dc.SetTextAlign(TA_LEFT | TA_TOP);
    const int height = dc.GetTextExtent("0").cy;
    const int top = area.top + std::max(0, (area.Height() - height) / 2);
    // Each column ends an underscore's width before its edge.
    const int middle = (area.left + area.right) / 2;
    const CSize firstSize = dc.GetTextExtent(first + "_");
    const CSize secondSize = dc.GetTextExtent(second + "_");
    // Both columns are aligned to the right: the first ends near the middle of the row, the second
    // near its right edge.
    dc.TextOut(middle - firstSize.cx, top, first);
    dc.TextOut(area.right - secondSize.cx, top, second);
    if ((item->itemAction & ODA_DRAWENTIRE) != 0 && (item->itemState & ODS_FOCUS) != 0)
        dc.DrawFocusRect(&area);
    dc.RestoreDC(saved);
}

bool CurveEdit::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    if (message == WM_DRAWITEM && static_cast<int>(wParam) == kList) {
        DrawListItem(reinterpret_cast<DRAWITEMSTRUCT*>(lParam));
        if (result != nullptr) *result = 1;
        return true;
    }
    return CCVDialog::OnWndMsg(message, wParam, lParam, result);
}

bool CurveEdit::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) {
    const auto* header = reinterpret_cast<const NMHDR*>(lParam);
    // The identifier and code are checked before the cast below, since only these notifications
    // carry a PlotNotify.
    if (header != nullptr && static_cast<int>(header->idFrom) == kPlot &&
        (header->code == kPlotNotifyLeft || header->code == kPlotNotifyRight)) {
        OnPlotNotify(*reinterpret_cast<const PlotNotify*>(lParam));
        return true;
    }
    return CCVDialog::OnNotify(wParam, lParam, result);
}

bool CurveEdit::OnCommand(WPARAM wParam, LPARAM lParam) {
    const int id = LOWORD(wParam);
    const WORD code = HIWORD(wParam);
    if (code == EN_CHANGE && (id == kXEdit || id == kYEdit)) {
        OnEditChange(id);
        return true;
    }
    // BN_CLICKED is 0, so commands without a notification code come here too; identifiers not
    // listed go on to the base class.
    if (code == BN_CLICKED) {
        switch (id) {
            case kAddButton:
                OnAddOrReplace();
                return true;
            case kDeleteButton:
                OnDelete();
                return true;
            case kZoomIn:
                ZoomIn();
                return true;
            case kZoomOut:
                ZoomOut();
                return true;
            case kAccept:
                OnAccept();
                return true;
            default:
                break;
        }
    }
    return CCVDialog::OnCommand(wParam, lParam);
}

bool CurveEdit::PreTranslateMessage(MSG* msg) {
    if (msg->message == WM_KEYDOWN) {
        const CWnd* focus = GetFocus();
        const HWND focusHandle = focus != nullptr ? focus->m_hWnd : nullptr;
        CWnd* list = GetDlgItem(kList);
        const CWnd* remove = GetDlgItem(kDeleteButton);
        const CWnd* add = GetDlgItem(kAddButton);
        const UINT key = static_cast<UINT>(msg->wParam);
        // In the list, Enter and Insert lead to the x edit and Delete removes the point, but only
        // while the Delete button is enabled, which keeps the origin of a swapped curve out of
        // reach.
        if (list != nullptr && focusHandle == list->m_hWnd && remove != nullptr &&
            remove->IsWindowEnabled()) {
            if (key == VK_RETURN || key == VK_INSERT) {
                FocusEdit(kXEdit);
                return true;
            }
            if (key == VK_DELETE) {
                OnDelete();
                return true;
            }
        }
        // Enter moves from x to y, and from y to the list when there is nothing to add. With Add
        // enabled the key goes on to the base class, where Add is the default button.
        if (key == VK_RETURN && m_validation.invalid == 0) {
            if (focusHandle == m_xEdit->m_hWnd) {
                FocusEdit(kYEdit);
                return true;
            }
            if (focusHandle == m_yEdit->m_hWnd && add != nullptr && !add->IsWindowEnabled() &&
                list != nullptr) {
                list->SetFocus();
                return true;
            }
        }
    }
    return CCVDialog::PreTranslateMessage(msg);
}

// Does not close the dialog, so Enter cannot end the editing by accident; only OnAccept calls the
// base class's OnOK.
void CurveEdit::OnOK() {
    UpdateData(true);
    if (m_validation.invalid != 0) ReportInvalid();
}

void CurveEdit::OnCancel() {
    // Restores the points and also the view bounds and zoom flags, which live in the curve.
    m_curve = m_saved;
    CCVDialog::OnCancel();
}

void CurveEdit::OnAccept() {
    int back = -1;
    {
        // The inner block ends before the dialog closes or the selection changes, so the previous
        // question hook is back by then.
        ScopedCurveQuestions questions;
        back = CheckCurveOnClose(m_curve, m_axes, m_presentation);
    }
    if (back < 0) {
        // Values left in the edits are not part of the curve.
        m_validation = CCVValidationState{};
        CCVDialog::OnOK();
        return;
    }
    // A result of 0 or more is the index of the point to return to: it is selected and the dialog
    // stays open.
    m_selected = back;
    UpdateData(false);
    if (CWnd* list = GetDlgItem(kList)) list->SetFocus();
}

// ---------------------------------------------------------------------------

bool EditCurve(LabelCurve& curve, const CurveAxisInfo axes[2], double offset, int presentation,
               CWnd* parent) {
    CurveEdit dialog(curve, axes, offset, presentation, parent);
    const std::intptr_t result = dialog.DoModal();
    if (result == IDOK) return true;
    // A dialog that could not be made, or was cancelled, leaves the curve as
    // it came.
    return false;
}
