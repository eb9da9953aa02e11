/*
 * Plots result quantities along a field view's contour, with a frame, a legend pane and printing
 * around the plot. CreateXYPlotWindow builds frame and view; the first OnInitialUpdate picks
 * result family, part and groups, then Refresh takes the ranges along the contour and UpdateAxes
 * sets captions and world rectangle. OnDraw walks the contour anew instead of keeping points. The
 * plot depends on its field view: when that is gone, or the contour is no longer one branch with a
 * length, CloseWindow posts a message on which the frame destroys itself. Pens come from the
 * global g_pCurrentPalette, swapped while drawing and restored afterwards.
 */
#include "post/views/xy_plot_view.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <string>

#include "base/text_utils.h"
#include "platform/resources.h"
#include "platform/win/dc.h"
#include "platform/win/mdi.h"
#include "platform/win/menu.h"
#include "platform/win/print_dc.h"
#include "post/contour.h"
#include "post/contour_ranges.h"
#include "post/local_values.h"
#include "post/result_family.h"
#include "post/show_doc.h"
#include "post/views/field_frame.h"
#include "post/views/field_view.h"
#include "post/views/grid_export_wizard.h"
#include "post/views/legend_xy.h"
#include "post/views/xy_plot_dialog.h"
#include "ui/addin_context_menu.h"
#include "ui/docking_frame.h"
#include "ui/docking_wnd.h"
#include "ui/side_dock_bars.h"
#include "ui/view_palette.h"
#include "views/rubber_band.h"
#include "views/view_hooks.h"

namespace ShowSpace {

namespace {

// Marks an empty range as lo = kUnset and hi = -kUnset, so that the first real value replaces
// both. In OnDraw and DrawMarkerLine, -kUnset alone means that no curve had a value at the point.
constexpr float kUnset = 3.4028235e38f;
// A group lists at most this many codes (the plot's pens 1-14).
constexpr int kMaxCurvesPerGroup = 14;

// The mask bits of the codes a family has.
std::uint32_t XYPlotCodeBits(const IResultFamily& family) {
    // Shifting a 32-bit value by 32 is undefined, so a full set of codes is answered apart. Five
    // codes give (1 << 5) - 1 = 0x1F.
    const int n = std::clamp(family.CodeCount(), 0, 32);
    return n >= 32 ? 0xFFFFFFFFu : (1u << n) - 1u;
}

// Widens `into` by `other`; an unset range takes the other whole.
void ExtendByRange(float& lo, float& hi, const FloatRange& other) {
    // An empty range leaves the result alone; both ends must carry the marker for it to count as
    // empty.
    if (other.lo == kUnset && other.hi == -kUnset) return;
    if (lo == kUnset && hi == -kUnset) {
        lo = other.lo;
        hi = other.hi;
        return;
    }
    lo = std::min(lo, other.lo);
    hi = std::max(hi, other.hi);
}

// Pixels of 1 mm on the context's device.
CSize MillimetreOf(CDC& dc) {
    // At 96 dots per inch 96 / 25.4 = 3.78 rounds to 4 pixels, at 600 it is 24. The lower bound of
    // 1 keeps markers from vanishing on a coarse device.
    const int dx = std::max(1, dc.GetDeviceCaps(LOGPIXELSX));
    const int dy = std::max(1, dc.GetDeviceCaps(LOGPIXELSY));
    return CSize(std::max(1, static_cast<int>(std::lround(dx / 25.4))),
                 std::max(1, static_cast<int>(std::lround(dy / 25.4))));
}

}  // namespace

// ---------------------------------------------------------------------------
// XYPlotView

XYPlotView::XYPlotView() : CAxesView(XYOption::kDefault, "L (", "m)", "", "") {
    // The callback holds a bare pointer to this view, so the destructor takes it back before
    // m_field itself is torn down.
    m_field.onGone = [this] { CloseWindow(); };
}

XYPlotView::~XYPlotView() { m_field.onGone = nullptr; }

ShowDoc* XYPlotView::GetShowDoc() const { return dynamic_cast<ShowDoc*>(GetDocument()); }

CXYPlotFrame* XYPlotView::GetPlotFrame() const {
    return dynamic_cast<CXYPlotFrame*>(GetParentFrameWindow());
}

void XYPlotView::SetFieldView(FieldView* view) { m_field.Set(view); }

// The groups of a new view do not exist before its first OnInitialUpdate, so group, part and mask
// wait in m_copied until OnInitialUpdate and InitGroups use them. Only the mask of the source's
// current group is taken over; its limits are not, as Refresh computes them anew.
void XYPlotView::CopySettingsFrom(const XYPlotView& other) {
    m_field.Set(other.GetFieldView());
    m_copied.set = true;
    m_copied.current = other.m_current;
    m_copied.part = other.m_part;
    m_copied.mask = other.m_current < static_cast<int>(other.m_groups.size())
                        ? other.m_groups[static_cast<std::size_t>(other.m_current)].mask
                        : 0;
    m_flags = other.m_flags;
    m_bMonochrome = other.m_bMonochrome;
}

void XYPlotView::InitGroups(const XYPlotView* /*source*/) {
    m_groups.clear();
    if (m_family == nullptr) return;
    for (const std::vector<int>& codes : m_family->CurveGroups()) {
        // At most 13 groups are taken, and an empty code list ends the loop instead of being
        // skipped.
        if (m_groups.size() >= 13 || codes.empty()) break;
        XYCurveGroup group;
        group.codes.assign(codes.begin(),
                           codes.begin() + std::min<std::size_t>(codes.size(), kMaxCurvesPerGroup));
        // A group starts with the curve of its key alone.
        group.mask = 1u << group.Key();
        m_groups.push_back(group);
    }
    m_current = 0;
    if (m_groups.empty()) return;
    // Copied settings win over the field view's quantity. The index is clamped because it comes
    // from another view's groups.
    if (m_copied.set) {
        m_current = std::clamp(m_copied.current, 0, static_cast<int>(m_groups.size()) - 1);
        m_groups[static_cast<std::size_t>(m_current)].mask = m_copied.mask;
        return;
    }
    // The group that holds the field view's colour quantity shows it alone.
    if (FieldView* field = GetFieldView()) {
        const int shown = field->GetShownQuantity();
        for (std::size_t g = 0; g < m_groups.size(); ++g) {
            const auto& codes = m_groups[g].codes;
            if (std::find(codes.begin(), codes.end(), shown) == codes.end()) continue;
            m_current = static_cast<int>(g);
            m_groups[g].mask = 1u << shown;
            break;
        }
    }
}

void XYPlotView::SetCurrentGroup(int index) {
    if (index >= 0 && index < static_cast<int>(m_groups.size())) m_current = index;
}

// The pointer leads into m_groups and is void once the vector is replaced, as ApplySettings does.
XYCurveGroup* XYPlotView::CurrentGroup() {
    if (m_current < 0 || m_current >= static_cast<int>(m_groups.size())) return nullptr;
    return &m_groups[static_cast<std::size_t>(m_current)];
}

void XYPlotView::SetBlackAndWhite(bool on) {
    m_bMonochrome = on;
    if (m_hWnd != nullptr) Invalidate(true);
    if (CXYPlotFrame* frame = GetPlotFrame())
        if (CLegendWndXY* legend = frame->GetLegendPane()) legend->Invalidate(true);
}

// Joins the ranges that Refresh left in m_ranges, without walking the contour. Codes with ranges 1
// to 3 and -2 to 2 give -2 to 3; a mask without any known code leaves the group's range unset.
void XYPlotView::ComputeGroupRange(XYCurveGroup& group) const {
    group.min = kUnset;
    group.max = -kUnset;
    const int codes = m_family != nullptr ? std::min(m_family->CodeCount(), kPlotRangeCount) : 0;
    for (int n = 0; n < codes; ++n)
        if (group.mask & (1u << n)) ExtendByRange(group.min, group.max, m_ranges[n]);
}

void XYPlotView::ComputeGroupRangeForPart(XYCurveGroup& group, int part) {
    FieldView* field = GetFieldView();
    // For the plot's own part m_ranges already holds the answer, so the walk along the contour is
    // saved.
    if (part == m_part || m_family == nullptr || field == nullptr) {
        ComputeGroupRange(group);
        return;
    }
    // The family asks the plot for its part: the ranges are taken at the
    // other part and the plot's own come back untouched.
    FloatRange ranges[kPlotRangeCount];
    const int shown = m_part;
    // The source function registered in OnInitialUpdate returns m_part, so the family sees the
    // other part only while this assignment lasts. It must be put back before anything else reads
    // m_part.
    m_part = part;
    const bool walked = m_family->ContourRanges(field->GetContour(), ranges, kPlotRangeCount);
    m_part = shown;
    group.min = kUnset;
    group.max = -kUnset;
    // A failed walk leaves the group's range unset.
    if (!walked) return;
    const int codes = std::min(m_family->CodeCount(), kPlotRangeCount);
    for (int n = 0; n < codes; ++n)
        if (group.mask & (1u << n)) ExtendByRange(group.min, group.max, ranges[n]);
}

// Refresh recomputes the limits of all groups, so limits set through ApplySettings are lost here;
// settings must be applied after the part.
void XYPlotView::SetValuePart(int part) {
    if (part == m_part) return;
    m_part = part;
    Refresh();
    if (m_hWnd != nullptr) Invalidate(true);
}

void XYPlotView::Refresh() {
    if (m_closing) return;
    FieldView* field = GetFieldView();
    ShowDoc* doc = GetShowDoc();
    if (field == nullptr || doc == nullptr) {
        CloseWindow();
        return;
    }
    const CContour& contour = field->GetContour();
    if (m_family != nullptr) m_family->ContourRanges(contour, m_ranges, kPlotRangeCount);
    // The plot needs exactly one branch with a positive length. The negated comparison also turns
    // away a length that is not a number.
    if (contour.BranchCount() != 1 || !(contour.TotalLength() > 0.0)) {
        CloseWindow();
        return;
    }
    // All groups are recomputed and not just the current one, so that switching the group later
    // finds limits of the present contour.
    for (XYCurveGroup& group : m_groups) ComputeGroupRange(group);
    m_length = contour.TotalLength();
    // The zoom history started on the old contour.
    m_history.Clear();
    UpdateAxes();
}

// Brings axes, captions and m_visibleCurves in line with the current group; it uses the group's
// stored limits and does not compute them. Without field view, document, group or family it leaves
// everything as it was.
void XYPlotView::UpdateAxes() {
    FieldView* field = GetFieldView();
    ShowDoc* doc = GetShowDoc();
    XYCurveGroup* group = CurrentGroup();
    if (field == nullptr || doc == nullptr || group == nullptr || m_family == nullptr) return;
    const CContour& contour = field->GetContour();
    if (contour.BranchCount() != 1 || !(contour.TotalLength() > 0.0)) return;
    // Bits beyond the family's codes are masked out, since the count sets the spacing of the
    // markers and decides in ApplySettings whether the legend stays.
    m_visibleCurves = std::popcount(group->mask & XYPlotCodeBits(*m_family));
    if (CXYPlotFrame* frame = GetPlotFrame())
        if (CLegendWndXY* legend = frame->GetLegendPane()) legend->MarkCurrentCurve();
    m_axes.SetAxisCaptions(0, "L (", SubstituteAxisNamesCopy("@m)", *doc).c_str());
    std::string caption = m_family->QuantityName(group->Key());
    std::string unit = m_family->QuantityUnit(group->Key());
    // The unit is split around the tick labels' caption: the opening bracket goes to the name, the
    // closing one to the unit, so a quantity without unit gets no empty brackets.
    if (!unit.empty()) {
        caption += " (";
        unit += ")";
    }
    m_axes.SetAxisCaptions(1, caption.c_str(), unit.c_str());
    // Works on the group's own limits before the world rectangle is built from them, so that axes
    // and group agree.
    NiceRange(group->min, group->max);
    const FloatRect world{0.0f, group->min, static_cast<float>(contour.TotalLength()), group->max};
    // The margins make room for the captions just set (the view was made
    // without them): the y caption stands above the plot, not under it.
    m_axes.SetCaptionAllowance({world.x0, world.y0}, {world.x1, world.y1});
    SetWorldRect(world, true);
}

// Changes group, curves or both. A code that names no group keeps the current one, and a mask of
// 0xFFFF means that none is given. With nothing changed, the axes are not touched.
void XYPlotView::SelectCurves(int code, std::uint32_t mask) {
    bool changed = false;
    // Only the stored local codes name a group.
    if (m_family != nullptr && code >= 0 && code < m_family->LocalCount()) {
        for (std::size_t g = 0; g < m_groups.size(); ++g) {
            if (m_groups[g].Key() != code) continue;
            if (static_cast<int>(g) != m_current) {
                m_current = static_cast<int>(g);
                changed = true;
            }
            break;
        }
    }
    XYCurveGroup* group = CurrentGroup();
    if (group == nullptr) return;
    const bool maskGiven = mask != 0xFFFF;
    if (maskGiven && group->mask != mask) {
        group->mask = mask;
        changed = true;
    }
    if (!changed) return;
    // A new mask needs a new range; a mere change of group keeps the limits stored in that group.
    if (maskGiven) ComputeGroupRange(*group);
    UpdateAxes();
}

void XYPlotView::ApplySettings(const std::vector<XYCurveGroup>& groups, int current, int options) {
    m_groups = groups;
    // Only the grid and marker bits come from the caller; the other flags of the view survive.
    m_flags = (m_flags & ~(XYOption::kGrid | XYOption::kMarkers)) |
              (options & (XYOption::kGrid | XYOption::kMarkers));
    // The index is checked against the groups just assigned, so the assignment has to come first.
    SetCurrentGroup(current);
    UpdateAxes();
    CXYPlotFrame* frame = GetPlotFrame();
    if (frame == nullptr || frame->GetLegendPane() == nullptr) return;
    // UpdateAxes has just counted the visible curves: without any, the legend is closed instead of
    // being left empty.
    if (m_visibleCurves > 0)
        frame->GetLegendPane()->MarkCurrentCurve();
    else
        frame->CloseLegendPane();
}

// ---- Drawing ----

void XYPlotView::DrawCurveMarker(CDC& dc, CPoint at, int style, bool blackAndWhite, bool yUp) {
    // In colour every marker is a circle in the colour of its curve's pen. In black and white the
    // style picks one of four fills and then one of four shapes: style 6 has fill 6 % 4 = 2, light
    // grey, and shape 6 / 4 = 1, a rectangle. That keeps 16 styles apart.
    const CSize mm = MillimetreOf(dc);
    const int w = mm.cx;
    const int h = yUp ? mm.cy : -mm.cy;  // h counts upwards in the plot
    CViewPalette& palette = CurrentPalette();
    CPen* oldPen = dc.SelectObject(&palette.Pen(19));
    CBrush brush;
    int shape = 0;
    if (!blackAndWhite) {
        LOGPEN pen;
        COLORREF colour = 0;
        // Without a readable pen the colour stays black. Style 0 takes series pen 1, the same
        // offset by which OnDraw chooses the curve's pen.
        if (palette.SeriesPen(style % 15 + 1).GetLogPen(&pen)) colour = pen.lopnColor;
        brush.CreateSolidBrush(colour);
    } else {
        static const COLORREF kFills[4] = {0x000000, 0x808080, 0xC0C0C0, 0xFFFFFF};
        brush.CreateSolidBrush(kFills[style % 4]);
        shape = style / 4;
    }
    CBrush* oldBrush = dc.SelectObject(&brush);
    switch (shape) {
        case 1:
            dc.Rectangle(at.x - w, at.y - h, at.x + w, at.y + h);
            break;
        case 2: {
            const POINT up[3] = {{at.x, at.y + h}, {at.x - w, at.y - h}, {at.x + w, at.y - h}};
            dc.Polygon(up, 3);
            break;
        }
        case 3: {
            const POINT down[3] = {{at.x, at.y - h}, {at.x - w, at.y + h}, {at.x + w, at.y + h}};
            dc.Polygon(down, 3);
            break;
        }
        default:
            dc.Ellipse(at.x - w, at.y - h, at.x + w, at.y + h);
            break;
    }
    // The brush is local, so it must leave the context before its destructor deletes it.
    dc.SelectObject(oldBrush);
    dc.SelectObject(oldPen);
}

void XYPlotView::DrawMarkers(CDC& dc, CPoint a, CPoint b, int stagger, int style) {
    if (m_visibleCurves <= 0) return;
    // Offsets the curves against each other so that their markers do not pile up: with three
    // visible curves the first ones stand at one third, two thirds and one whole kMarkerSpacing.
    // Point a must not lie right of b.
    const int first = kMarkerSpacing * (stagger + 1) / m_visibleCurves;
    // The first m whose marker is not left of the segment's start.
    long long m = 0;
    // Division rounded up. Were the spacing 60, first 20 and a.x 100, then m = (80 + 59) / 60 = 2
    // and the marker stands at 20 + 120 = 140, while m = 1 would give 80, left of the segment.
    if (a.x > first)
        m = (static_cast<long long>(a.x) - first + kMarkerSpacing - 1) / kMarkerSpacing;
    for (;; ++m) {
        const long long x = first + kMarkerSpacing * m;
        if (x > b.x) break;
        // Neighbouring pieces share an end point; the remembered position keeps a marker on that
        // joint from being drawn twice in succession.
        if (x < a.x || x == m_lastMarkerX) continue;
        int y;
        // A vertical segment would divide by zero, so its marker goes to the middle.
        if (b.x == a.x) {
            y = (a.y + b.y) / 2;
        } else {
            const double t = double(x - a.x) / double(b.x - a.x);
            y = static_cast<int>(std::lround(a.y + t * (b.y - a.y)));
        }
        DrawCurveMarker(dc, CPoint(static_cast<int>(x), y), style, IsBlackAndWhite(), true);
        m_lastMarkerX = static_cast<int>(x);
    }
}

void XYPlotView::DrawMarkerLine(CDC& dc, FloatPoint at) {
    // No curve had a value here, so there is no height to start from.
    if (at.y == -kUnset) return;
    CPen pen(PS_SOLID, 1, GetSysColor(COLOR_BTNSHADOW));
    CPen* old = dc.SelectObject(&pen);
    const CPoint from = WorldToDevice(at);
    const CPoint top = WorldToDevice(FloatPoint{at.x, m_visible.y1});
    dc.MoveTo(from);
    // With y running upwards, a point above the visible range would make the line run down; the
    // larger y reduces it to nothing instead.
    dc.LineTo(CPoint(from.x, std::max(top.y, from.y)));
    dc.SelectObject(old);
}

void XYPlotView::OnDraw(CDC* dc) {
    CAxesView::OnDraw(dc);
    FieldView* field = GetFieldView();
    ShowDoc* doc = GetShowDoc();
    XYCurveGroup* group = CurrentGroup();
    if (dc == nullptr || field == nullptr || doc == nullptr || group == nullptr ||
        m_family == nullptr)
        return;
    const CContour& contour = field->GetContour();
    const CBranch* branch = contour.GetFirstBranch();
    if (contour.BranchCount() == 0 || branch == nullptr) return;
    CViewPalette* previous = g_pCurrentPalette;
    // On paper or in an export the caller has already chosen the palette, so only drawing on the
    // screen sets one. The global is restored at the end; a return added in between would leave
    // this view's palette to others.
    const bool onScreen = !IsExporting() && m_pDrawDC == nullptr;
    if (onScreen)
        g_pCurrentPalette = m_bMonochrome ? &ScreenBlackAndWhitePalette() : &ScreenColourPalette();
    // The lowest integer, so that no first marker is mistaken for a repeated one.
    m_lastMarkerX = -2147483647;
    const bool markers = (m_flags & XYOption::kMarkers) != 0;
    FloatPoint remembered{0.0f, -kUnset};
    // Goes from the parts of the branch to the walker's crossings and on to their pieces; each
    // piece adds one straight segment per visible curve.
    for (const CLinePart* part = branch->first; part != nullptr; part = part->next) {
        const bool marked = (part->flags & (CLinePart::kFree | CLinePart::kStepStart)) != 0;
        bool firstPiece = true;
        CContourWalker walker;
        walker.Start(*part, *doc, 3);
        while (walker.NextCrossing() != 0) {
            PostBlock* block = walker.CurrentBlock();
            // Blocks without a solution are skipped and leave a gap in the curves.
            if (block == nullptr || !block->IsSolved()) continue;
            while (walker.NextPiece() != 0) {
                FieldPoint ends[2];
                walker.EvaluateEnds(ends[0], ends[1]);
                // The horizontal position is the distance along the whole branch and not within
                // the part, so consecutive parts join up. The normals are passed on to the
                // family's evaluation.
                const double d[2] = {branch->LengthTo(part, FloatPoint{ends[0].x, ends[0].y}),
                                     branch->LengthTo(part, FloatPoint{ends[1].x, ends[1].y})};
                const FloatPoint n[2] = {part->NormalAt(FloatPoint{ends[0].x, ends[0].y}),
                                         part->NormalAt(FloatPoint{ends[1].x, ends[1].y})};
                float highest[2] = {-kUnset, -kUnset};
                // Counts the curves really drawn and staggers their markers, while i picks pen and
                // marker style. With codes 4, 7 and 9 and only 7 and 9 shown, code 7 keeps pen 2
                // but has stagger 0, so hiding a curve does not recolour the others.
                int drawn = 0;
                for (std::size_t i = 0; i < group->codes.size() && i < kMaxCurvesPerGroup; ++i) {
                    const int code = group->codes[i];
                    if (code < 0) break;
                    if ((group->mask & (1u << code)) == 0 || m_family->IsUnavailable(code, block))
                        continue;
                    float value[2];
                    for (int e = 0; e < 2; ++e) {
                        value[e] = static_cast<float>(m_family->Evaluate(code, ends[e], n[e]));
                        highest[e] = std::max(highest[e], value[e]);
                    }
                    const CPoint a = WorldToDevice(FloatPoint{static_cast<float>(d[0]), value[0]});
                    const CPoint b = WorldToDevice(FloatPoint{static_cast<float>(d[1]), value[1]});
                    CPen* old =
                        dc->SelectObject(&CurrentPalette().SeriesPen(static_cast<int>(i) + 1));
                    dc->MoveTo(a);
                    dc->LineTo(b);
                    dc->SelectObject(old);
                    if (markers) {
                        // DrawMarkers expects its points from left to right, so the ends are
                        // swapped when needed.
                        if (a.x <= b.x)
                            DrawMarkers(*dc, a, b, drawn, static_cast<int>(i));
                        else
                            DrawMarkers(*dc, b, a, drawn, static_cast<int>(i));
                    }
                    ++drawn;
                }
                // firstPiece falls only after a piece has been drawn, so the vertical line of a
                // marked part stands at its first solved piece, even if the part starts in a
                // skipped block.
                if (firstPiece && marked) {
                    DrawMarkerLine(*dc, FloatPoint{static_cast<float>(d[0]), highest[0]});
                    remembered = FloatPoint{static_cast<float>(d[1]), highest[1]};
                } else {
                    remembered = FloatPoint{static_cast<float>(d[1]), highest[1]};
                }
                firstPiece = false;
            }
        }
    }
    // Closes the last piece drawn with a line; if nothing was drawn, the point still has -kUnset
    // and the call does nothing.
    DrawMarkerLine(*dc, remembered);
    if (onScreen) g_pCurrentPalette = previous;
}

// ---- Window ----

void XYPlotView::OnInitialUpdate() {
    // Family, part and groups are set up once; a later call only runs the base class, opens the
    // legend when it is closed and refreshes.
    if (!m_initialised) {
        if (ShowDoc* doc = GetShowDoc()) m_family = ResultFamilyOf(*doc);
        if (m_copied.set)
            m_part = m_copied.part;
        else if (FieldView* field = GetFieldView())
            m_part = field->GetShownValuePart();
        if (m_family != nullptr) m_family->SetValuePartSource([this] { return m_part; });
        InitGroups(nullptr);
        m_initialised = true;
    }
    CAxesView::OnInitialUpdate();
    // Opened before Refresh, so that UpdateAxes finds the legend and can mark the current curve in
    // it.
    if (CXYPlotFrame* frame = GetPlotFrame()) frame->OpenLegendPane();
    Refresh();
}

void XYPlotView::OnUpdate(CView* sender, std::intptr_t hint, void* /*object*/) {
    // Before the first OnInitialUpdate there are no groups to refresh, and a closing view needs no
    // update.
    if (!m_initialised || m_closing) return;
    if (UpdateHintPhase(hint) == Hint::kFirstPass) return;
    const std::intptr_t kind = hint & 0xFF;
    // A changed picture or changed coordinates matter only when this plot's own field view sends
    // them; a new length unit or time layer counts from any sender.
    const bool own = sender != nullptr && sender == static_cast<CView*>(GetFieldView()) &&
                     (kind == Hint::kPictureChanged || kind == Hint::kCoordinates);
    if (own || kind == Hint::kLengthUnit || kind == Hint::kTimeLayer) Refresh();
}

bool XYPlotView::OnCmdMsg(UINT id, int code, void* extra, void* handlerInfo) {
    // The add-in commands are asked first; what neither they nor this view handle goes on to the
    // base class.
    if (HandleAddinContextCommand(id, code, extra, 3)) return true;
    if (code == CN_UPDATE_COMMAND_UI) {
        if (auto* ui = static_cast<CCmdUI*>(extra); ui != nullptr && UpdateCommand(id, ui))
            return true;
        return CAxesView::OnCmdMsg(id, code, extra, handlerInfo);
    }
    if (code == CN_COMMAND && RunCommand(id)) return true;
    return CAxesView::OnCmdMsg(id, code, extra, handlerInfo);
}

bool XYPlotView::UpdateCommand(UINT id, CCmdUI* ui) {
    CXYPlotFrame* frame = GetPlotFrame();
    switch (id) {
        case XYCommand::kSettings:
        case XYCommand::kZoomIn:
        case XYCommand::kSavePicture:
        case XYCommand::kSetTimeLayer:
        case XYCommand::kGridExport:
            ui->Enable(true);
            return true;
        case XYCommand::kLegend:
        case XYCommand::kCloseLegend:
            ui->Enable(true);
            ui->SetCheck(frame != nullptr && frame->GetLegendPane() != nullptr ? 1 : 0);
            return true;
        case XYCommand::kZoomMode:
            ui->Enable(true);
            ui->SetCheck(m_zoomMode ? 1 : 0);
            return true;
        case XYCommand::kZoomBack:
            ui->Enable(m_history.Count() > 0);
            return true;
        case XYCommand::kMonochrome:
            ui->Enable(true);
            ui->SetCheck(m_bMonochrome ? 1 : 0);
            return true;
        case XYCommand::kIntegrals:
        case XYCommand::kTable:
            // The field view decides whether these two are available; without one, or if it does
            // not answer, they are disabled.
            if (FieldView* field = GetFieldView())
                if (field->OnCmdMsg(id, CN_UPDATE_COMMAND_UI, ui, nullptr)) return true;
            ui->Enable(false);
            return true;
        default:
            return false;
    }
}

// Answers true for its own commands even when there is nothing to act on, such as a missing frame,
// so that they are not routed further.
bool XYPlotView::RunCommand(UINT id) {
    CXYPlotFrame* frame = GetPlotFrame();
    switch (id) {
        case XYCommand::kSettings:
            RunXYPlotDialog(*this);
            return true;
        case XYCommand::kLegend:
            if (frame == nullptr) return true;
            if (frame->GetLegendPane() != nullptr)
                frame->CloseLegendPane();
            else
                frame->OpenLegendPane();
            return true;
        case XYCommand::kCloseLegend:
            if (frame != nullptr) frame->CloseLegendPane();
            return true;
        case XYCommand::kZoomMode:
            SetZoomMode(!m_zoomMode);
            return true;
        case XYCommand::kZoomBack:
            SetZoomMode(false);
            OnRubberBandDone(XYCommand::kZoomBack, CRect());
            return true;
        case XYCommand::kZoomIn: {
            CRect client;
            GetClientRect(&client);
            // A rectangle without size at the centre goes the way of a dragged one. The middle
            // needs no turning from client to plot direction: with a height of 101 row 50 is its
            // own mirror image.
            const CPoint c(client.Width() / 2, std::max<LONG>(client.Height() - 1, 0) / 2);
            OnRubberBandDone(XYCommand::kZoomMode, CRect(c.x, c.y, c.x, c.y));
            return true;
        }
        case XYCommand::kMonochrome:
            SetBlackAndWhite(!m_bMonochrome);
            return true;
        case XYCommand::kIntegrals:
        case XYCommand::kTable:
            if (FieldView* field = GetFieldView())
                field->OnCmdMsg(id, CN_COMMAND, nullptr, nullptr);
            return true;
        case XYCommand::kSetTimeLayer:
            if (FieldView* field = GetFieldView()) field->OnTimeLayerChosen();
            return true;
        case XYCommand::kGridExport:
            if (ShowDoc* doc = GetShowDoc())
                RunGridExport(*doc, this,
                              GetFieldView() != nullptr ? GetFieldView()->GetShownValuePart() : 1);
            return true;
        case ViewCommand::kPrint:
        case ViewCommand::kPrintDirect:
            PrintViewToChosenFile(
                [this](const std::string& path) { return PrintWithLegendToPdf(path); });
            return true;
        case ViewCommand::kPrintPreview:
            OpenViewPrintPreview(this, [this](CPrintDC& dc) { PrintPageWithLegend(dc, true); });
            return true;
        default:
            return false;
    }
}

namespace {

// One logical unit a pixel, y up when asked, with the viewport origin
// given: the plot's mapping on a printed page.
void XYPrintPageMapping(CDC& dc, int originX, int originY, bool yUp) {
    // The mapping mode comes first because the fixed modes ignore the extents. Equal extents give
    // the one-to-one scale and the negative one only turns the y direction.
    dc.SetMapMode(MM_ANISOTROPIC);
    dc.SetWindowExt(1000, 1000);
    dc.SetViewportExt(1000, yUp ? -1000 : 1000);
    dc.SetWindowOrg(0, 0);
    dc.SetViewportOrg(originX, originY);
}

}  // namespace

// Lays out the plot anew for the page with the view's own axes, then puts the legend in a column
// on the right. View state, m_pDrawDC and the global palette change on the way and must all be
// back before the return; the palette is even a local object.
void XYPlotView::PrintPageWithLegend(CDC& dc, bool preview) {
    CXYPlotFrame* frame = GetPlotFrame();
    CLegendWndXY* legend = frame != nullptr ? frame->GetLegendPane() : nullptr;
    CViewPalette palette(m_bMonochrome, dc.GetDeviceCaps(LOGPIXELSX));
    CViewPalette* previous = g_pCurrentPalette;
    g_pCurrentPalette = &palette;
    // Margins of one inch from the paper's edge, less what the device cannot print anyway: at 600
    // dots per inch with an offset of 100 that leaves 500 pixels, and never less than 0.
    const int mx = std::max(0, dc.GetDeviceCaps(LOGPIXELSX) - dc.GetDeviceCaps(PHYSICALOFFSETX));
    const int my = std::max(0, dc.GetDeviceCaps(LOGPIXELSY) - dc.GetDeviceCaps(PHYSICALOFFSETY));
    const int pw = dc.GetDeviceCaps(HORZRES) - 2 * mx;
    const int ph = dc.GetDeviceCaps(VERTRES) - 2 * my;
    int legendWidth = 0;
    if (legend != nullptr) {
        CRect own, whole;
        legend->GetClientRect(&own);
        frame->GetClientRect(&whole);
        // The legend keeps its share of the frame: a pane 200 wide in a frame of 800 takes a
        // quarter of the page, 940 of 3760 pixels.
        if (whole.Width() > 0) legendWidth = pw * own.Width() / whole.Width();
    }
    const int plotWidth = std::max(1, pw - legendWidth);
    SaveState();
    m_pDrawDC = &dc;
    m_axes.SetFontScale(&dc, 1.0);
    const bool shown = RunLayout(plotWidth, ph);
    const PlotAxis& X = m_axes.X();
    const PlotAxis& Y = m_axes.Y();
    dc.SaveDC();
    // The origin is the plot's lower left corner. With ph 4000, my 500 and a margin of 300 below
    // the axis it lies in row 4000 + 500 - 300 - 1 = 4199.
    XYPrintPageMapping(dc, mx + X.marginBefore, ph + my - Y.marginBefore - 1, true);
    // GDI leaves out the right and bottom edges of a clip rectangle, so X.length + 1 and -1 keep
    // the last column and the axis row itself.
    dc.IntersectClipRect(0, Y.length, X.length + 1, -1);
    m_bExporting = true;
    OnDraw(&dc);
    m_bExporting = false;
    dc.RestoreDC(-1);
    if (shown) {
        dc.SaveDC();
        // Labels and captions lie in the margins outside the clip region, so the origin moves to
        // the corner of the whole area. The labels are drawn with y up, the captions with y down.
        XYPrintPageMapping(dc, mx, ph + my - 1, true);
        m_axes.DrawTickLabels(dc, plotWidth, ph);
        XYPrintPageMapping(dc, mx, ph + my - 1, false);
        m_axes.DrawCaptions(dc, plotWidth, ph);
        dc.RestoreDC(-1);
    }
    m_pDrawDC = nullptr;
    RestoreState();
    if (legend != nullptr && legendWidth > 0) {
        dc.SaveDC();
        dc.SetMapMode(MM_TEXT);
        // The legend's column ends at the right margin: with mx 500, pw 3760 and a width of 940 it
        // starts at 3320.
        dc.SetViewportOrg(mx + pw - legendWidth, my);
        legend->Print(dc, CRect(0, 0, legendWidth, ph), preview);
        dc.RestoreDC(-1);
    }
    g_pCurrentPalette = previous;
}

bool XYPlotView::PrintWithLegendToPdf(const std::string& path) {
    CPrintDC dc;
    if (!dc.StartDoc(path, GetWindowText())) return false;
    if (!dc.StartPage()) {
        // A document without a page is abandoned instead of being finished.
        dc.AbortDoc();
        return false;
    }
    PrintPageWithLegend(dc);
    dc.EndPage();
    return dc.EndDoc();
}

void XYPlotView::SetZoomMode(bool on) {
    m_zoomMode = on;
    if (m_hWnd != nullptr) SetWindowCursor(on ? IDC_CROSS : IDC_ARROW);
}

void XYPlotView::OnLeftButton(CPoint client) {
    if (!m_zoomMode) return;
    CRect area;
    GetClientRect(&area);
    CRubberBand band(client, area);
    // Any result of the tracking other than 1 drops the rectangle and leaves the zoom as it was.
    if (band.Track(static_cast<CTrackingHost*>(this), false) != 1) return;
    const int bottom = std::max<LONG>(area.Height() - 1, 0);
    // Client pixels run down, the plot's up from the axis.
    const CRect r(std::min(band.left, band.right), bottom - std::max(band.top, band.bottom),
                  std::max(band.left, band.right), bottom - std::min(band.top, band.bottom));
    OnRubberBandDone(XYCommand::kZoomMode, r);
}

// Expects y counted upwards from the lowest client row, as WindowProc passes it. Unit texts and
// ranges are set at each call, since the group, the units and the zoom may have changed since the
// last move.
void XYPlotView::ShowPointerCoordinates(CPoint device) {
    std::string along, up;
    if (const ShowDoc* doc = GetShowDoc()) along = SubstituteAxisNamesCopy("@m", *doc);
    if (XYCurveGroup* group = CurrentGroup(); group != nullptr && m_family != nullptr)
        up = MarkupToPlainText(m_family->QuantityUnit(group->Key()));
    m_stringizer.SetUnitTexts(along.c_str(), up.c_str());
    // As many decimals as a pixel of the present zoom resolves, on each
    // axis apart: a length of millimetres beside a quantity of 1e-7.
    m_stringizer.SetRanges(m_map.scale[0], m_map.scale[1]);
    m_stringizer.ShowPoint(DeviceToWorld(device));
}

void XYPlotView::ShowContextMenu(CPoint screen) {
    CMenu menu;
    if (!menu.LoadMenu(kXYPlotMenu)) return;
    CMenu* popup = menu.GetSubMenu(0);
    if (popup == nullptr) return;
    // The states are brought up to date before the add-in commands join the menu and it is shown.
    UpdateMenuCommandUI(popup, this, true);
    OfferAddinContextCommands(popup, "XYPlot");
    popup->TrackPopupMenu(TPM_LEFTALIGN | TPM_RIGHTBUTTON, screen.x, screen.y, this);
}

LRESULT XYPlotView::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    // While a rubber band is active, this view's own handling stays out and the messages go
    // straight to the base class.
    if (m_pBand == nullptr) {
        switch (message) {
            case WM_LBUTTONDOWN:
                if (m_zoomMode) {
                    OnLeftButton(CPoint(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)));
                    return 0;
                }
                break;
            case WM_RBUTTONDOWN: {
                CPoint point(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
                ClientToScreen(&point);
                ShowContextMenu(point);
                return 0;
            }
            case WM_MOUSEMOVE: {
                CRect area;
                GetClientRect(&area);
                const CPoint p(GET_X_LPARAM(lParam),
                               std::max<LONG>(area.Height() - 1, 0) - GET_Y_LPARAM(lParam));
                ShowPointerCoordinates(p);
                // Handled here: passed on, the move would reach the frame,
                // and the main frame drops the coordinates of a pointer that
                // moved to another window.
                return 0;
            }
            case WM_CHAR:
                // The escape key has the same value as a character and as a virtual key code.
                // Outside zoom mode it is left to the base class.
                if (wParam == VK_ESCAPE && m_zoomMode) {
                    SetZoomMode(false);
                    return 0;
                }
                break;
            case WM_KEYDOWN:
                if (wParam == VK_ESCAPE && m_zoomMode) {
                    SetZoomMode(false);
                    return 0;
                }
                break;
            default:
                break;
        }
    }
    return CAxesView::WindowProc(message, wParam, lParam);
}

void XYPlotView::OnSetFocus(CWnd* oldWnd) {
    CAxesView::OnSetFocus(oldWnd);
    if (FieldView* field = GetFieldView()) field->FillTimeLayerCombo();
}

void XYPlotView::OnDestroy() {
    // Gives back the view's hold on the contour, and clearing the flag keeps that from happening
    // twice. Setting m_closing before the base call stops Refresh, OnUpdate and CloseWindow during
    // destruction.
    if (m_contourHold)
        if (FieldView* field = GetFieldView()) field->GetContour().Locker().Unlock();
    m_contourHold = false;
    m_closing = true;
    CAxesView::OnDestroy();
}

void XYPlotView::CloseWindow() {
    if (m_closing) return;
    m_closing = true;
    // Posted and not carried out at once, because Refresh or the onGone callback may still be
    // running in this view when the frame takes it down. The flag lets only one message out.
    if (CXYPlotFrame* frame = GetPlotFrame()) frame->PostMessage(CXYPlotFrame::kMsgClose);
}

// ---------------------------------------------------------------------------
// CXYPlotFrame

CXYPlotFrame::CXYPlotFrame() : CAxesFrame(kWindowKind) {}

CXYPlotFrame::~CXYPlotFrame() {
    // LoadFrame detached this menu from its CMenu object, so the frame has to destroy it.
    if (HMENU menu = GetSharedMenu()) ::DestroyMenu(menu);
}

XYPlotView* CXYPlotFrame::GetPlotView() const {
    return dynamic_cast<XYPlotView*>(CAxesFrame::GetPlotView());
}

CLegendWndXY* CXYPlotFrame::GetLegendPane() const {
    // The pane can vanish without telling the frame. The stored pointer is therefore only compared
    // and never followed until the handle is known to be a window that still belongs to the same
    // object.
    if (m_legend == nullptr || m_legendHwnd == nullptr || !CWnd::IsWindow(m_legendHwnd) ||
        CWnd::FromHandlePermanent(m_legendHwnd) != m_legend)
        return nullptr;
    return m_legend;
}

CLegendWndXY* CXYPlotFrame::OpenLegendPane() {
    if (CLegendWndXY* open = GetLegendPane()) return open;
    m_legend = nullptr;
    m_legendHwnd = nullptr;
    if (m_hWnd == nullptr) return nullptr;
    // The legend only shows: the keyboard stays in the plot.
    const CWnd* focus = CWnd::GetFocus();
    // Kept as a handle, so that it can be tested with IsWindow after the pane has been made.
    const HWND focusHwnd = focus != nullptr ? focus->m_hWnd : nullptr;
    CDockingFrameChild* host = GetSideDockBars().AddPane(
        kLegendPaneId, true, [] { return new CLegendWndXY(); }, true);
    if (host == nullptr) return nullptr;
    auto* legend = dynamic_cast<CLegendWndXY*>(host->GetPaneView());
    if (legend == nullptr) {
        host->DestroyWindow();
        return nullptr;
    }
    // Pointer and handle must be stored before RecalcLayout and UpdateTitles, which find the pane
    // through GetLegendPane.
    m_legend = legend;
    m_legendHwnd = legend->m_hWnd;
    legend->SetPlot(GetPlotView());
    legend->MarkCurrentCurve();
    if (focusHwnd != nullptr && CWnd::IsWindow(focusHwnd)) CWnd::FromHandle(focusHwnd)->SetFocus();
    RecalcLayout();
    UpdateTitles();
    return legend;
}

void CXYPlotFrame::RecalcLayout(bool notify) {
    CDockingWnd* dock = nullptr;
    // Climbs from the legend through its parents to the docking window; without a legend the loop
    // does not run. The width is only ever reduced to the limit, so a narrower pane keeps its
    // size.
    for (CWnd* w = GetLegendPane(); w != nullptr && dock == nullptr; w = w->GetParent())
        dock = dynamic_cast<CDockingWnd*>(w);
    if (dock != nullptr && m_hWnd != nullptr) {
        CRect client;
        GetClientRect(&client);
        const int limit = FieldFrame::SidePaneLimit(client.Width(), true);
        if (client.Width() > 0 && dock->GetDockedSize().cx > limit) dock->SetDockedWidth(limit);
    }
    CAxesFrame::RecalcLayout(notify);
}

void CXYPlotFrame::CloseLegendPane() {
    CLegendWndXY* legend = GetLegendPane();
    // Forgotten before anything is destroyed, so that a call coming in meanwhile finds no pane.
    m_legend = nullptr;
    m_legendHwnd = nullptr;
    if (legend == nullptr) return;
    legend->SetPlot(nullptr);
    CWnd* host = legend->GetParent();
    // Inside a docking frame the host is destroyed and takes the pane with it; otherwise the pane
    // goes alone.
    if (dynamic_cast<CDockingFrame*>(host) != nullptr)
        host->DestroyWindow();
    else
        legend->DestroyWindow();
    if (m_hWnd != nullptr) RecalcLayout();
}

bool CXYPlotFrame::LoadFrame(UINT resourceId, DWORD style, CWnd* parent, void* context) {
    if (GetSharedMenu() == nullptr) {
        CMenu menu;
        // Detach hands the menu over to the frame; otherwise the local CMenu would destroy it at
        // the end of the block.
        if (menu.LoadMenu(resourceId)) SetSharedMenu(menu.Detach());
    }
    if (!CAxesFrame::LoadFrame(resourceId, style, parent, context)) return false;
    EnableDockingBars();
    return true;
}

void CXYPlotFrame::InitialUpdateFrame(CDocument* doc, bool makeVisible) {
    if (doc != nullptr && m_hWnd != nullptr) {
        int windows = 0;
        for (CView* view : doc->GetViews())
            if (dynamic_cast<XYPlotView*>(view) != nullptr) ++windows;
        std::string title = GetTextLine(LoadResString(kResourceId), 0) + " " + doc->GetTitle();
        // With several plots of the document open, the title ends in their number, as in ":3" for
        // three.
        if (windows > 1) title += ":" + std::to_string(windows);
        SetWindowText(title);
    }
    CAxesFrame::InitialUpdateFrame(doc, makeVisible);
    UpdateTitles();
}

void CXYPlotFrame::UpdateTitles() {
    CLegendWndXY* legend = GetLegendPane();
    if (legend == nullptr || m_hWnd == nullptr) return;
    auto* host = dynamic_cast<CDockingFrame*>(legend->GetParent());
    if (host == nullptr) return;
    // The pane's own caption, then the plot's less its first two words.
    const std::string title = GetWindowText();
    // Looks for the second blank: "one two motor:2" leaves "motor:2". With fewer than two blanks
    // nothing remains and the pane shows its own caption alone.
    std::size_t at = title.find(' ');
    if (at != std::string::npos) at = title.find(' ', at + 1);
    const std::string rest = at == std::string::npos ? std::string() : title.substr(at + 1);
    const std::string own = LoadResString(kLegendPaneId);
    host->SetWindowText(rest.empty() ? own : own + " " + rest);
}

bool CXYPlotFrame::OnCmdMsg(UINT id, int code, void* extra, void* handlerInfo) {
    if (id == kCmdNewWindow && HasCommandRouting()) {
        if (code == CN_UPDATE_COMMAND_UI) {
            if (auto* ui = static_cast<CCmdUI*>(extra)) ui->Enable(GetPlotView() != nullptr);
            return true;
        }
        if (code == CN_COMMAND) {
            auto* doc = dynamic_cast<ShowDoc*>(GetActiveDocument());
            // Passing this frame as the creator makes the new window copy this plot's settings.
            if (CXYPlotFrame* frame = CreateXYPlotWindow(doc, GetMDIFrame(), this))
                frame->InitialUpdateFrame(doc, true);
            return true;
        }
    }
    // Copy and print reach the legend while it has the keyboard.
    if (CLegendWndXY* legend = GetLegendPane()) {
        CWnd* focus = GetFocus();
        if (focus != nullptr && (focus == legend || legend->IsChild(focus)) &&
            legend->OnCmdMsg(id, code, extra, handlerInfo))
            return true;
    }
    return CAxesFrame::OnCmdMsg(id, code, extra, handlerInfo);
}

bool CXYPlotFrame::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    if (message == kMsgClose) {
        // Nothing of the frame is touched after this call, as destroying the window may delete the
        // object too.
        DestroyWindow();
        if (result != nullptr) *result = 0;
        return true;
    }
    return CAxesFrame::OnWndMsg(message, wParam, lParam, result);
}

bool CXYPlotFrame::DestroyWindow() {
    // The legend goes first, so that it is detached from the plot while the view still exists.
    CloseLegendPane();
    return CAxesFrame::DestroyWindow();
}

// Starts from a plot frame, whose settings are copied, or from a field frame, whose current view
// supplies the contour; any other creator gives null. The caller has to run InitialUpdateFrame on
// the result, as the frame's new window command does.
CXYPlotFrame* CreateXYPlotWindow(ShowDoc* doc, CMDIFrameWindow* main, CFrameWnd* creating) {
    if (doc == nullptr || main == nullptr) return nullptr;
    const XYPlotView* source = nullptr;
    FieldView* field = nullptr;
    if (auto* plot = dynamic_cast<CXYPlotFrame*>(creating)) {
        source = plot->GetPlotView();
        field = source != nullptr ? source->GetFieldView() : nullptr;
    } else if (auto* frame = dynamic_cast<FieldFrame*>(creating)) {
        field = frame->GetCurrentView();
    }
    if (field == nullptr) return nullptr;
    auto* frame = new CXYPlotFrame();
    if (!frame->LoadFrame(CXYPlotFrame::kResourceId, WS_CHILD | WS_VISIBLE, main)) {
        delete frame;
        return nullptr;
    }
    auto* view = new XYPlotView();
    // The field view is set before the view's window is created, so that its initialisation finds
    // it.
    if (source != nullptr)
        view->CopySettingsFrom(*source);
    else
        view->SetFieldView(field);
    if (!view->CreateView(frame, doc)) {
        delete view;
        frame->DestroyWindow();
        return nullptr;
    }
    frame->SetActiveView(view);
    frame->RecalcLayout();
    return frame;
}

}  // namespace ShowSpace
