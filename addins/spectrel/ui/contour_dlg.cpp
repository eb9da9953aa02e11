/*
 * Lets the user choose how much of the period the data covers and, for half a period, which
 * symmetry completes it. Both choices are written straight into the owner's analysis, and the
 * owner is asked to recompute at once, so its table and plots follow while this dialog is open.
 * The preview button draws from the same owner, joining the segments to their mirrored copy.
 * Nothing is undone here: CSpectrelDlg::OpenContourDialog keeps the old values and restores them
 * unless the result is IDOK.
 */
#include <algorithm>
#include <cmath>

#include "addins/spectrel/spectrel_help.h"
#include "addins/spectrel/spectrel_texts.h"
#include "addins/spectrel/ui/spectrel_dlg.h"
#include "addins/spectrel/ui/spectrel_templates.h"
#include "platform/win/gdi_objects.h"
#include "platform/win/html_help.h"

namespace {
// Drops the fraction towards zero, so -2.7 gives -2. NaN and infinity give 0, and the clamp keeps
// the cast inside int, with room left to add a pixel offset afterwards.
int ContourTrunc(double v) {
    return std::isfinite(v) ? static_cast<int>(std::clamp(std::trunc(v), -1e9, 1e9)) : 0;
}
}  // namespace

CContourDlg::CContourDlg(CSpectrelDlg& owner) : m_owner(owner), m_preview(owner) {}

std::intptr_t CContourDlg::DoModal() { return DoModalIndirect(ContourDialogTemplate()); }

bool CContourDlg::CreateModeless(CWnd* parent) {
    return CreateIndirect(ContourDialogTemplate(), parent);
}

bool CContourDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    m_symmetry.SubclassDlgItem(kSymmetryList, this);
    m_part.SubclassDlgItem(kPartList, this);
    m_preview.SubclassDlgItem(kPreview, this);
    m_part.AddString("Whole period of the function");
    m_part.AddString("Half period of the function");
    m_part.SetCurSel(m_owner.Analysis().Part - 1);
    // Fills or disables the symmetry list for the starting part, and already recomputes the owner
    // once.
    PartChanged();
    return true;
}

void CContourDlg::PartChanged() {
    HarmonicAnalysis& a = m_owner.Analysis();
    const int selected = m_part.GetCurSel();
    // List index 0 is Part 1 and index 1 is Part 2. With no selection the analysis keeps its Part.
    if (selected >= 0) a.Part = selected + 1;
    CWnd* label = GetDlgItem(kSymmetryLabel);
    m_symmetry.ResetContent();
    if (a.Part != 1) {
        m_symmetry.EnableWindow(true);
        if (label != nullptr) label->EnableWindow(true);
        // The order matters: SymmetryChanged stores index + 1, and DrawPreview reads that number
        // as two bits.
        for (unsigned id : {kSpectrelTextSymmetryX, kSpectrelTextSymmetryY, kSpectrelTextSymmetryO})
            m_symmetry.AddString(SpectrelText(id));
        m_symmetry.SetCurSel(a.Symmetry >= 1 && a.Symmetry <= 3 ? a.Symmetry - 1 : 0);
    } else {
        m_symmetry.EnableWindow(false);
        if (label != nullptr) label->EnableWindow(false);
    }
    m_preview.Invalidate(true);
    m_owner.RecomputeContour();
}

void CContourDlg::SymmetryChanged() {
    const int selected = m_symmetry.GetCurSel();
    if (selected < 0) return;
    m_owner.Analysis().Symmetry = selected + 1;
    m_preview.Invalidate(true);
    m_owner.RecomputeContour();
}

bool CContourDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
    const UINT id = static_cast<UINT>(wParam & 0xFFFF);
    const UINT code = static_cast<UINT>((wParam >> 16) & 0xFFFF);
    if (id == kPartList && code == CBN_SELCHANGE) {
        PartChanged();
        return true;
    }
    if (id == kSymmetryList && code == CBN_SELCHANGE) {
        SymmetryChanged();
        return true;
    }
    if (id == 9) {
        m_owner.OpenHelp(HH_HELP_CONTEXT, kSpectrelHelpContour);
        return true;
    }
    return CDialog::OnCommand(wParam, lParam);
}

bool CContourDlg::PreTranslateMessage(MSG* msg) {
    if (SpectrelIsHelpKey(msg)) {
        m_owner.OpenHelp(HH_HELP_CONTEXT, kSpectrelHelpContour);
        return true;
    }
    return CDialog::PreTranslateMessage(msg);
}

void CContourDlg::CSymmetryPlotButton::DrawItem(DRAWITEMSTRUCT* item) {
    // Without a surface there is nothing to draw on, so the call leaves before a CDC is attached.
    if (item == nullptr || item->surface == nullptr) return;
    CDC dc;
    dc.AttachSurface(item->surface);
    CRect client;
    GetClientRect(&client);
    DrawPreview(dc, client);
}

void CContourDlg::CSymmetryPlotButton::DrawPreview(CDC& dc, const CRect& c) {
    const std::vector<LinearSegment>& segments = m_owner.Values().Segments();
    const HarmonicAnalysis& a = m_owner.Analysis();
    const int part = a.Part > 1 ? 2 : 1;
    dc.SetBkMode(TRANSPARENT);
    CPen grey(PS_SOLID, 1, RGB(190, 190, 190)), green(PS_SOLID, 1, RGB(0, 170, 0)),
        green2(PS_SOLID, 1, RGB(0, 170, 0));
    const CSize zero = dc.GetTextExtent("0");
    const int cx = zero.cx > 0 ? zero.cx : 6, cy = zero.cy > 0 ? zero.cy : 13;
    const CRect q(c.left + cx, c.top + cy / 2, c.right - cx, c.bottom - cy / 2);
    const int ym = (q.top + q.bottom) / 2, xm = (q.left + q.right) / 2;
    const int w = (q.right - q.left) / part;
    // The largest magnitude sets the vertical scale. With q from 10 to 110, ym is 60; if m is 5,
    // ky is -10, so the value 5 lands on 10, the top edge. The negative sign turns upward values
    // into smaller y.
    double m = 0;
    for (const LinearSegment& s : segments) m = std::max({m, std::fabs(s.Y0), std::fabs(s.Y1)});
    // Values all zero, or positions of no span, draw flat: there is no scale.
    const double ky = m > 0 ? (q.top - ym) / m : 0;
    const double xFirst = segments.empty() ? 0 : segments.front().X0;
    const double xLast = segments.empty() ? 0 : segments.back().X1;
    // The data fills w pixels, half the frame when a mirrored copy follows: a span of 50 over 100
    // pixels gives kx 2.
    const double kx = xLast > xFirst ? w / (xLast - xFirst) : 0;
    CPen* entry = dc.GetCurrentPen();
    dc.SelectStockObject(WHITE_BRUSH);
    dc.Rectangle(c);
    dc.SelectObject(&grey);
    dc.Rectangle(q);
    dc.MoveTo(q.left, ym);
    dc.LineTo(q.right, ym);
    if (part > 1) {
        dc.MoveTo(xm, q.top);
        dc.LineTo(xm, q.bottom);
    }
    dc.SelectObject(&green);
    for (const LinearSegment& s : segments) {
        dc.MoveTo(q.left + ContourTrunc((s.X0 - xFirst) * kx), ym + ContourTrunc(s.Y0 * ky));
        dc.LineTo(q.left + ContourTrunc((s.X1 - xFirst) * kx), ym + ContourTrunc(s.Y1 * ky));
    }
    // Symmetry 1 negates the values, 2 reverses them left to right, and 3 does both, turning the
    // curve about the frame's centre. With w 100, bit 2 moves x 30 to 70.
    if (part > 1) {
        dc.SelectObject(&green2);
        for (const LinearSegment& s : segments) {
            int x0 = ContourTrunc((s.X0 - xFirst) * kx), y0 = ContourTrunc(s.Y0 * ky);
            int x1 = ContourTrunc((s.X1 - xFirst) * kx), y1 = ContourTrunc(s.Y1 * ky);
            if (a.Symmetry & 1) {
                y0 = -y0;
                y1 = -y1;
            }
            if (a.Symmetry & 2) {
                x0 = w - x0;
                x1 = w - x1;
            }
            dc.MoveTo(xm + x0, ym + y0);
            dc.LineTo(xm + x1, ym + y1);
        }
    }
    // Puts back the pen found on entry, because the local pens are destroyed on return and must
    // not stay selected.
    dc.SelectObject(entry);
}
