/*
 * Draws the harmonic spectrum and the approximation of the contour by its first harmonics as
 * owner-drawn buttons, and copies or saves either picture and the table of harmonics. Each button
 * turns the shared analysis into pixel geometry in RecalcLayout and paints from it in DrawPlot, so
 * the layout has to be computed again after the size, the view or the analysis changes. DrawItem
 * measures the font while painting and lays out a second time when the character size differs from
 * the one assumed. Scrolling, hit testing and selection in the spectrum work on the same stored
 * points and circles. Menu picks come back to the button as commands, and a recorded picture goes
 * through the same DrawPlot as the screen.
 */
#include "addins/spectrel/ui/spectrel_plots.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "addins/spectrel/contour_values.h"
#include "addins/spectrel/format_value.h"
#include "addins/spectrel/spectrel_texts.h"
#include "platform/exceptions.h"
#include "platform/temporary_file.h"
#include "platform/win/clipboard.h"
#include "platform/win/file_dialog.h"
#include "platform/win/gdi_objects.h"
#include "platform/win/menu.h"
#include "platform/win/metafile_dc.h"
#include "platform/win/scroll_bar.h"

namespace {

constexpr COLORREF kSpectrelGrey = RGB(190, 190, 190);

// Cuts towards zero, so 3.7 gives 3 and -3.7 gives -3. The clamp comes before the cast because
// converting a double outside the range of int is undefined; infinities and NaN become 0.
int SpectrelTrunc(double v) {
    if (!std::isfinite(v)) return 0;
    return static_cast<int>(std::clamp(std::trunc(v), -1e9, 1e9));
}

// The picture on the clipboard: the recorded picture for this program's
// own pasting (EMF), SVG and PNG for other programs.
void SpectrelPictureToClipboard(HWND owner, const CMetaFile& picture, CSize size) {
    // When the clipboard cannot be opened its contents stay as they were, and the user gets no
    // message.
    if (!OpenClipboard(owner)) return;
    // Emptying has to come before the first SetClipboardData, as it would otherwise discard the
    // formats just placed. The three formats are then offered side by side and the pasting program
    // picks one.
    EmptyClipboard();
    SetClipboardData(CF_ENHMETAFILE, picture.ToEmf());
    const std::string svg = picture.ToSvg();
    SetClipboardData(ClipboardFormatSvg(), ClipboardBytes(svg.begin(), svg.end()));
    SetClipboardData(ClipboardFormatPng(), picture.ToPng(size));
    CloseClipboard();
}

// The save dialog for a picture; the chosen path or "".
std::string SpectrelAskPicturePath(const std::string& name) {
    FileDialogRequest request;
    request.save = true;
    request.filter = SpectrelText(kSpectrelTextPictureFilter);
    request.defaultExtension = "emf";
    request.fileName = name;
    request.overwritePrompt = true;
    return ShowFileDialog(request);
}

// Writes a picture file: replaced whole, or left as it was and the failure
// shown.
void SpectrelWriteBytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    // ReplaceContents reports failure by throwing CFileException, which ends here in a message, so
    // the caller's menu command finishes normally.
    try {
        TemporaryFile::ReplaceContents(
            path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    } catch (const CFileException& e) {
        // A positive system error code gives the system's own wording; otherwise the exception's
        // text is used. The reason is cut to 255 bytes before it goes into the message.
        const std::string reason =
            e.m_lOsError > 0 ? std::strerror(static_cast<int>(e.m_lOsError)) : e.what();
        ShowSpectrelMessage(
            FormatSpectrelText(kSpectrelTextWriteError, {path, reason.substr(0, 255)}));
    }
}

// The pop-up of a picture's menu: items in order, 0 a separator.
UINT SpectrelTrackMenu(CWnd* owner, const std::vector<std::pair<UINT, unsigned>>& items) {
    // Indexed by id minus kSpectrelCopyAll, so the order of these texts must match consecutive
    // command ids. A new menu item needs its id and its text at the same place in both sequences.
    static const char* const kTexts[] = {"Copy &All Harmonics", "Copy &Selected Harmonic",
                                         "Copy &Picture", "Save &Harmonics as...",
                                         "Save P&icture as..."};
    CMenu menu;
    if (!menu.CreatePopupMenu()) return 0;
    for (const auto& [id, unused] : items) {
        (void)unused;
        // This test has to come first: id 0 has no entry in kTexts and would index outside the
        // table.
        if (id == 0)
            menu.AppendMenu(MF_SEPARATOR);
        else
            menu.AppendMenu(MF_STRING, id, kTexts[id - kSpectrelCopyAll]);
    }
    const CPoint at = GetCursorPos();
    // Without TPM_RETURNCMD the choice is not the return value: it is sent to the owner as a
    // command and handled in that button's OnCommand.
    return menu.TrackPopupMenu(TPM_LEFTALIGN | TPM_LEFTBUTTON, at.x, at.y, owner);
}

}  // namespace

// Returns false only when the clipboard cannot be opened.
bool CopySpectrelText(HWND owner, const std::string& text) {
    if (!OpenClipboard(owner)) return false;
    EmptyClipboard();
    ClipboardBytes bytes(text.begin(), text.end());
    // CF_TEXT data ends with a null byte, which the string's own range does not include.
    bytes.push_back(0);
    SetClipboardData(CF_TEXT, std::move(bytes));
    CloseClipboard();
    return true;
}

// Returns false after showing the reason, so a caller need not report the failure again.
bool WriteSpectrelTextFile(const std::string& text, const std::string& path) {
    try {
        TemporaryFile::ReplaceContents(path, text);
    } catch (const CFileException& e) {
        const std::string reason =
            e.m_lOsError > 0 ? std::strerror(static_cast<int>(e.m_lOsError)) : e.what();
        ShowSpectrelMessage(
            FormatSpectrelText(kSpectrelTextWriteError, {path, reason.substr(0, 255)}));
        return false;
    }
    return true;
}

bool SaveSpectrelText(const std::string& text, const std::string& defaultName) {
    FileDialogRequest request;
    request.save = true;
    request.filter = SpectrelText(kSpectrelTextTextFilter);
    request.defaultExtension = "txt";
    request.fileName = defaultName;
    request.overwritePrompt = true;
    const std::string path = ShowFileDialog(request);
    // An empty path means no file was chosen; nothing is written and the result is false, the same
    // as for a failed write.
    if (path.empty()) return false;
    return WriteSpectrelTextFile(text, path);
}

// ------------------------------------------------------------ spectrum ----

void CPlotButton::RecalcLayout() {
    // Works from the character size last measured by DrawPlot and fills the rectangles, scales and
    // points that drawing and hit testing read. It changes neither the selection nor the first
    // visible harmonic.
    const HarmonicAnalysis& a = *m_owner.analysis;
    m_showPhases = m_owner.view && m_owner.view() == 1;
    GetClientRect(&m_client);
    const int cx = m_cx, cy = m_cy;
    // The margins are counted in characters: eight widths on the left for the scale labels, two
    // and a half lines above for the titles, one and a half lines below for the information text.
    m_inner = CRect(m_client.left + 8 * cx, m_client.top + 2 * cy + cy / 2,
                    m_client.right - (cx + cx / 2), m_client.bottom - (cy + cy / 2));
    // The plots end one text line and 2 pixels above the inner rectangle's bottom; the harmonic
    // numbers go in that strip, starting at m_yL.
    const int b = m_inner.bottom - cy - 2;
    m_amplitudes = CRect(m_inner.left, m_inner.top, m_inner.right, b);
    m_phases = CRect(m_inner.left, b, m_inner.right, b);
    if (m_showPhases) {
        // Two thirds of the height go to amplitudes and one third to phases, with a gap of one and
        // a half lines for the phase title. With a top of 40, b of 355 and lines of 10, h is 300:
        // amplitudes span 40 to 240 and phases 255 to 355.
        const int h = b - m_inner.top - cy - cy / 2;
        m_amplitudes.bottom = m_inner.top + (2 * h) / 3;
        m_phases.top = b - h / 3;
    }
    m_x0 = m_inner.left + m_rx + 2;
    // Two and a half character widths per harmonic, so 20 pixels for a width of 8. The minimum of
    // 1 matters because m_step is a divisor in the page computation below.
    m_step = std::max(1, (5 * cx) / 2);
    m_yP0 = (m_phases.top + m_phases.bottom) / 2;
    m_info = CRect(m_inner.left, m_inner.bottom + 1, m_inner.right, m_client.bottom - 2);
    m_yL = b + 2;
    // Pixel y grows downwards, so both scales are negative. With top 40, bottom 240, circle radius
    // 3 and a maximum of 10, m_kA is (40 - 240 + 5) / 10 = -19.5; an amplitude of 10 lands at 240
    // - 195 = 45, which leaves its circle inside the frame.
    m_base = m_amplitudes.bottom;
    // A spectrum of zeros has no scale: every stem stays at the zero line.
    m_kA = a.MaxAmplitude > 0 ? (m_amplitudes.top - m_amplitudes.bottom + m_ry + 2) / a.MaxAmplitude
                              : 0;
    // The full height stands for 360 degrees around the middle line: in a plot 100 pixels high, 90
    // degrees lies 25 pixels above the middle and 180 degrees on the top edge.
    m_kP = (m_phases.top - m_phases.bottom) / 360.0;
    const int n = static_cast<int>(a.Harmonics.size());
    // The vectors have one entry per record, so a harmonic's number is its index. Entries left of
    // the first visible one keep an empty rectangle, by which HitTest and the highlight recognise
    // them as not shown.
    m_ampPoints.assign(static_cast<std::size_t>(n), CPoint(0, 0));
    m_ampCircles.assign(static_cast<std::size_t>(n), CRect(0, 0, 0, 0));
    for (int k = m_firstVisible; k < n; ++k) {
        const int x = (k - m_firstVisible) * m_step + m_x0;
        const int y =
            SpectrelTrunc(a.Harmonics[static_cast<std::size_t>(k)].ShownAmplitude * m_kA) + m_base;
        m_ampPoints[static_cast<std::size_t>(k)] = CPoint(x, y);
        m_ampCircles[static_cast<std::size_t>(k)] = CRect(x - m_rx, y - m_ry, x + m_rx, y + m_ry);
    }
    if (m_showPhases) {
        // Copying the amplitude points gives the vector its size and the shared x positions; the
        // loop then replaces the visible entries.
        m_phasePoints = m_ampPoints;
        m_phaseCircles.assign(static_cast<std::size_t>(n), CRect(0, 0, 0, 0));
        for (int k = m_firstVisible; k < n; ++k) {
            const int x = m_ampPoints[static_cast<std::size_t>(k)].x;
            const int y =
                SpectrelTrunc(a.Harmonics[static_cast<std::size_t>(k)].ShownPhase * m_kP) + m_yP0;
            m_phasePoints[static_cast<std::size_t>(k)] = CPoint(x, y);
            m_phaseCircles[static_cast<std::size_t>(k)] =
                CRect(x - m_rx, y - m_ry, x + m_rx, y + m_ry);
        }
    }
    // A page is five steps less than what fits, so paging keeps some harmonics in view. For a
    // width of 400 and a step of 20 the page is 15; with 101 records the last position is 101 - 15
    // - 5 = 81, from where 20 steps cover harmonics 81 to 100.
    m_page = (m_amplitudes.right - m_amplitudes.left) / m_step - 5;
    m_maxPosition = n - m_page - 5;
    // The layout may be computed without a scroll bar or before its window exists.
    if (m_owner.scrollBar != nullptr && m_owner.scrollBar->m_hWnd != nullptr) {
        SCROLLINFO info;
        // SIF_DISABLENOSCROLL greys the bar out when everything fits instead of hiding it.
        info.fMask = SIF_RANGE | SIF_PAGE | SIF_DISABLENOSCROLL;
        info.nMin = kMinPosition;
        // Windows lets the thumb travel only to nMax - nPage + 1, so the page is added here: 81 +
        // 15 - 1 = 95, and 95 - 15 + 1 is 81 again.
        info.nMax = m_maxPosition + m_page - 1;
        // nPage is unsigned and m_page falls below zero in a plot narrower than five steps.
        info.nPage = static_cast<UINT>(std::max(0, m_page));
        m_owner.scrollBar->SetScrollInfo(info, true);
    }
}

// Moves the first visible harmonic, then lays out and repaints. The cases may leave the value out
// of range, for example when m_maxPosition is negative in a wide window; the clamp after the
// switch puts that right.
void CPlotButton::OnScroll(UINT code, UINT position) {
    switch (code) {
        case SB_LINELEFT:
            if (m_firstVisible > kMinPosition) --m_firstVisible;
            break;
        case SB_LINERIGHT:
            if (m_firstVisible < m_maxPosition) ++m_firstVisible;
            break;
        case SB_PAGELEFT:
            m_firstVisible = std::max(m_firstVisible - m_page, kMinPosition);
            break;
        case SB_PAGERIGHT:
            m_firstVisible = std::min(m_firstVisible + m_page, m_maxPosition);
            break;
        case SB_THUMBPOSITION:
        case SB_THUMBTRACK:
            m_firstVisible = static_cast<int>(position);
            break;
        case SB_LEFT:
            m_firstVisible = kMinPosition;
            break;
        case SB_RIGHT:
            m_firstVisible = m_maxPosition;
            break;
        default:
            break;
    }
    // The first visible harmonic always names a record from 1 on.
    const int n = static_cast<int>(m_owner.analysis->Harmonics.size());
    // The inner max keeps the upper bound from falling below the lower one when there are no
    // records, which std::clamp requires.
    m_firstVisible = std::clamp(m_firstVisible, kMinPosition, std::max(kMinPosition, n - 1));
    // The layout goes first because it also sets the bar's range; the thumb is then placed within
    // the new range.
    RecalcLayout();
    Invalidate(true);
    if (m_owner.scrollBar != nullptr && m_owner.scrollBar->m_hWnd != nullptr)
        m_owner.scrollBar->SetScrollPos(m_firstVisible, true);
}

// Paints from the stored layout and leaves the device context with the pen and alignment it came
// with. For the screen it also updates the measured character size, which reaches the rectangles
// only at the next RecalcLayout; a recorded picture keeps the sizes of the screen layout.
void CPlotButton::DrawPlot(CDC& dc, bool picture) {
    const HarmonicAnalysis& a = *m_owner.analysis;
    const int n = static_cast<int>(a.Harmonics.size());
    dc.SetBkMode(TRANSPARENT);
    CPen grey(PS_SOLID, 1, kSpectrelGrey);
    CBrush ampBrush(RGB(255, 255, 220)), phaseBrush(RGB(255, 255, 240)),
        selectedBrush(RGB(220, 220, 0));
    if (!picture) {
        const CSize zero = dc.GetTextExtent("0");
        // An empty measurement is ignored, as a zero character size would collapse the margins and
        // the step.
        if (zero.cx > 0 && zero.cy > 0) {
            m_cx = zero.cx;
            m_cy = zero.cy;
        }
    }
    dc.SelectStockObject(WHITE_BRUSH);
    // Remembered so that it can be selected again before the local pens are destroyed; a context
    // must not keep a pen that no longer exists.
    CPen* entryPen = dc.GetCurrentPen();
    dc.SelectStockObject(NULL_PEN);
    dc.Rectangle(m_client);
    dc.SelectObject(&grey);
    dc.Rectangle(m_amplitudes);
    if (m_showPhases) {
        dc.Rectangle(m_phases);
        dc.MoveTo(m_phases.left + 1, m_yP0);
        dc.LineTo(m_phases.right - 1, m_yP0);
    }
    dc.SelectObject(entryPen);
    const UINT entryAlign = dc.SetTextAlign(TA_LEFT | TA_BOTTOM);
    const std::string caption = a.Selection.Label;
    dc.TextOut(m_amplitudes.left + m_cx, m_amplitudes.top - 2,
               FormatSpectrelText(kSpectrelTextAmplitudesTitle, {caption}));
    if (m_showPhases)
        dc.TextOut(m_phases.left + m_cx, m_phases.top - 2, SpectrelText(kSpectrelTextPhasesTitle));
    dc.SetTextAlign(TA_RIGHT | TA_BOTTOM);
    // The label is centred on the height of a circle at the maximum amplitude. Text is aligned by
    // its bottom here, hence the added half line.
    dc.TextOut(m_amplitudes.left - 3, m_amplitudes.top + m_ry + 2 + m_cy / 2,
               FormatValue(a.MaxAmplitude, -7, 5));
    dc.TextOut(m_amplitudes.left - 3, m_amplitudes.bottom + m_cy / 2, "0");
    if (m_showPhases) {
        dc.TextOut(m_phases.left - 4, m_phases.top + m_cy / 2, "180\xC2\xB0");
        dc.TextOut(m_phases.left - 4, m_yP0 + m_cy / 2, "0\xC2\xB0");
        dc.TextOut(m_phases.left - 3, m_phases.bottom + m_cy / 2, "-180\xC2\xB0");
    }
    // The last centre position whose circle still ends inside the right edge of the frame.
    const int xLimit = m_inner.right - m_rx - 1;
    const auto k0 = static_cast<std::size_t>(std::max(0, m_firstVisible));
    const auto count = static_cast<std::size_t>(n);
    // Points laid out for a different number of records are not drawn, which keeps the indexing
    // below in range until the next RecalcLayout.
    if (m_ampPoints.size() == count) {
        dc.SelectObject(&grey);
        for (std::size_t k = k0; k < count && m_ampPoints[k].x <= xLimit; ++k) {
            dc.MoveTo(m_ampPoints[k]);
            dc.LineTo(m_ampPoints[k].x, m_amplitudes.bottom - 1);
            if (m_showPhases) {
                dc.MoveTo(m_ampPoints[k].x, m_phases.top + 1);
                dc.LineTo(m_ampPoints[k].x, m_phases.bottom - 1);
            }
        }
        dc.SelectObject(entryPen);
        dc.SelectObject(&ampBrush);
        // The circles come after the stems so that their fill covers the stem ends.
        for (std::size_t k = k0; k < count && m_ampCircles[k].left <= xLimit; ++k)
            dc.Ellipse(m_ampCircles[k]);
        if (m_showPhases && m_phaseCircles.size() == count) {
            dc.SelectObject(&phaseBrush);
            for (std::size_t k = k0; k < count && m_phaseCircles[k].left <= xLimit; ++k)
                dc.Ellipse(m_phaseCircles[k]);
        }
        // A selected harmonic right of the last visible stem shows no highlight.
        if (m_selected >= 0 && m_selected < n &&
            !m_ampCircles[static_cast<std::size_t>(m_selected)].IsRectEmpty() &&
            m_ampCircles[static_cast<std::size_t>(m_selected)].left <= xLimit) {
            // Painted over the ordinary circle of the same harmonic, so it has to follow both
            // loops above.
            dc.SelectObject(&selectedBrush);
            dc.Ellipse(m_ampCircles[static_cast<std::size_t>(m_selected)]);
            if (m_showPhases && m_phaseCircles.size() == count)
                dc.Ellipse(m_phaseCircles[static_cast<std::size_t>(m_selected)]);
        }
        dc.SelectObject(entryPen);
        dc.SetTextAlign(TA_CENTER | TA_TOP);
        for (std::size_t k = k0; k < count; ++k) {
            // Numbers appear at the first position and at multiples of five: scrolled to harmonic
            // 7, the axis starts with 10, 15, 20.
            if (static_cast<int>(k) != kMinPosition && k % 5 != 0) continue;
            if (m_ampPoints[k].x > xLimit) break;
            dc.TextOut(m_ampPoints[k].x, m_yL, std::to_string(k));
        }
    }
    dc.SetTextAlign(entryAlign);
    CRect info = m_info;
    dc.DrawText(InformationText(), &info, DT_SINGLELINE | DT_VCENTER | DT_LEFT);
    dc.SelectObject(entryPen);
    dc.MoveTo(m_client.left, m_client.bottom);
    dc.LineTo(m_client.left, m_client.top);
    dc.LineTo(m_client.right - 1, m_client.top);
    dc.LineTo(m_client.right - 1, m_client.bottom);
    if (picture) dc.LineTo(m_client.left, m_client.bottom);
    dc.SetTextAlign(TA_RIGHT | TA_BOTTOM);
    // The zero harmonic has no stem, since scrolling starts at kMinPosition, so its amplitude is
    // written above the plot instead.
    if (!a.Harmonics.empty())
        dc.TextOut(m_amplitudes.right, m_amplitudes.top - m_cy - 2,
                   FormatSpectrelText(kSpectrelTextHarmonicZero, {a.Harmonics[0].AmplitudeText()}));
    dc.SetTextAlign(entryAlign);
    // Replaces whichever local brush is still selected before those brushes are destroyed on
    // return.
    dc.SelectStockObject(WHITE_BRUSH);
}

std::string CPlotButton::InformationText() const {
    const HarmonicAnalysis& a = *m_owner.analysis;
    // The selection is kept as a bare index and can lie beyond the records of a later analysis, so
    // it is checked on both sides here and wherever else it is used.
    if (m_selected < 0 || m_selected >= static_cast<int>(a.Harmonics.size()))
        return SpectrelText(kSpectrelTextClickCircle);
    return a.Harmonics[static_cast<std::size_t>(m_selected)].ToolTipText(m_selected);
}

void CPlotButton::DrawItem(DRAWITEMSTRUCT* item) {
    if (item == nullptr || item->surface == nullptr) return;
    CDC dc;
    dc.AttachSurface(item->surface);
    const int cx = m_cx, cy = m_cy;
    DrawPlot(dc, false);
    // The measured character size takes effect at once on the first drawing.
    if (cx != m_cx || cy != m_cy) {
        // The second pass can simply paint over the first, because DrawPlot begins by filling the
        // whole client area.
        RecalcLayout();
        DrawPlot(dc, false);
    }
}

// Returns the number of the harmonic whose circle contains the point, or -1. Amplitude circles are
// tried before phase circles, and where circles overlap the lower number wins. The test uses the
// bounding rectangle, so its corners count as hits too.
int CPlotButton::HitTest(CPoint point) const {
    const auto contains = [&](const CRect& r) {
        return !r.IsRectEmpty() && point.x >= r.left && point.x < r.right && point.y >= r.top &&
               point.y < r.bottom;
    };
    for (std::size_t k = 0; k < m_ampCircles.size(); ++k)
        if (contains(m_ampCircles[k])) return static_cast<int>(k);
    // The phase circles of an earlier layout stay in their vector when the phases are switched
    // off, so the view has to be checked first.
    if (m_showPhases)
        for (std::size_t k = 0; k < m_phaseCircles.size(); ++k)
            if (contains(m_phaseCircles[k])) return static_cast<int>(k);
    return -1;
}

// Gives (0, 0) for a number outside the records and also for a harmonic scrolled off to the left.
CPoint CPlotButton::AmplitudePoint(int k) const {
    return k >= 0 && k < static_cast<int>(m_ampPoints.size())
               ? m_ampPoints[static_cast<std::size_t>(k)]
               : CPoint(0, 0);
}

void CPlotButton::Select(int k) {
    // HitTest's -1 ends here, so a click beside the circles keeps the current selection.
    if (k < 0) return;
    m_selected = k;
    Invalidate(true);
}

void CPlotButton::OnMouseMove(UINT flags, CPoint point) {
    const int k = HitTest(point);
    const HarmonicAnalysis& a = *m_owner.analysis;
    const std::string tip = k >= 0 && k < static_cast<int>(a.Harmonics.size())
                                ? a.Harmonics[static_cast<std::size_t>(k)].ToolTipText(k)
                                : "";
    // Set only when the text differs, so moving within one circle does not set the same tip again.
    if (tip != GetToolTip()) SetToolTip(tip);
    CButton::OnMouseMove(flags, point);
}

void CPlotButton::OnLButtonUp(UINT flags, CPoint point) {
    CButton::OnLButtonUp(flags, point);
    Select(HitTest(point));
}

void CPlotButton::OnRButtonDown(UINT flags, CPoint point) {
    // Selecting before the menu opens makes the copy of the selected harmonic apply to the circle
    // under the pointer, or to the earlier selection when there is none.
    Select(HitTest(point));
    SpectrelTrackMenu(this, {{kSpectrelCopyAll, 0},
                             {kSpectrelCopySelected, 0},
                             {kSpectrelCopyPicture, 0},
                             {0, 0},
                             {kSpectrelSaveHarmonics, 0},
                             {kSpectrelSavePicture, 0}});
    CButton::OnRButtonDown(flags, point);
}

// Replays DrawPlot into a metafile with the current screen layout, so the picture shows the same
// scroll position and highlight as the button. The reference context supplies the device the
// metafile is measured against.
CMetaFile CPlotButton::RecordPicture(CDC* reference) {
    CMetaFileDC dc;
    const std::string name = m_owner.pictureName ? m_owner.pictureName() : std::string();
    dc.CreateEnhanced(reference, nullptr, name.c_str());
    DrawPlot(dc, true);
    return dc.CloseEnhanced();
}

// Handles the ids of the pop-up menu. Each of them counts as handled even when the user cancels or
// the write fails, as the helpers show their own messages.
bool CPlotButton::OnCommand(WPARAM wParam, LPARAM lParam) {
    const HarmonicAnalysis& a = *m_owner.analysis;
    switch (static_cast<UINT>(wParam & 0xFFFF)) {
        case kSpectrelCopyAll:
            CopySpectrelText(m_hWnd, a.TableText());
            return true;
        case kSpectrelCopySelected:
            if (m_selected < 0 || m_selected >= static_cast<int>(a.Harmonics.size()))
                ShowSpectrelMessage(SpectrelText(kSpectrelTextSelectHarmonic));
            else
                CopySpectrelText(
                    m_hWnd,
                    a.Harmonics[static_cast<std::size_t>(m_selected)].TableLine(m_selected));
            return true;
        case kSpectrelCopyPicture: {
            CClientDC screen(this);
            // The client size is used for the PNG, so it matches the button's pixels on the
            // screen.
            SpectrelPictureToClipboard(m_hWnd, RecordPicture(&screen),
                                       CSize(m_client.Width(), m_client.Height()));
            return true;
        }
        case kSpectrelSaveHarmonics:
            SaveSpectrelText(a.TableText(),
                             m_owner.pictureName ? m_owner.pictureName() : std::string());
            return true;
        case kSpectrelSavePicture: {
            const std::string path =
                SpectrelAskPicturePath(m_owner.pictureName ? m_owner.pictureName() : std::string());
            // The path is asked for first; a cancelled dialog therefore records nothing.
            if (path.empty()) return true;
            CClientDC screen(this);
            SpectrelWriteBytes(path, RecordPicture(&screen).ToEmf());
            return true;
        }
        default:
            return CButton::OnCommand(wParam, lParam);
    }
}

// ------------------------------------------------------- approximation ----

void CXYPlotButton::RecalcLayout() {
    const HarmonicAnalysis& a = *m_owner.analysis;
    GetClientRect(&m_client);
    const int cw = m_cx, ch = m_cy;
    // Three lines stay free below the plot for the two legend rows.
    m_plot = CRect(m_client.left + 8 * cw, m_client.top + ch + ch / 2,
                   m_client.right - (cw + cw / 2), m_client.bottom - 3 * ch);
    m_middle = (m_plot.bottom + m_plot.top) / 2;
    // Relies on the segments being in ascending x order, as the range runs from the first one's
    // start to the last one's end.
    m_first = a.Segments.empty() ? 0 : a.Segments.front().X0;
    m_extent = a.Segments.empty() ? 0 : a.Segments.back().X1 - m_first;
    m_kx = m_extent > 0 ? (m_plot.right - m_plot.left) / m_extent : 0;
    // The zero harmonic holds twice the mean, as in the usual a0/2 term of a Fourier series: an
    // amplitude of 6 means a mean of 3.
    m_mean = a.Harmonics.empty() ? 0 : 0.5 * a.Harmonics[0].Amplitude;
    m_halfRange = 0;
    // A straight segment has its extremes at its ends, so checking those is enough. With a mean of
    // 3 and values from 1 to 8 the deviations are 2 and 5; the half range becomes 5 and the scale
    // runs from -2 to 8.
    for (const LinearSegment& s : a.Segments)
        m_halfRange = std::max({m_halfRange, std::fabs(s.Y0 - m_mean), std::fabs(s.Y1 - m_mean)});
    // A variation below the analysis' zero threshold counts as none, so rounding noise is not
    // stretched over the full height.
    if (a.ZeroThreshold > m_halfRange) m_halfRange = 0;
    // Values that do not vary have no scale: everything lies on the middle line.
    m_ky = m_halfRange > 0 ? (m_plot.top - m_middle) / m_halfRange : 0;
    // One curve step per 3 pixels: a plot 600 wide gets 200 steps.
    m_steps = (m_plot.right - m_plot.left) / 3;
}

// Turns a contour position and value into a pixel. m_ky is negative, as y grows downwards: with
// top 20, middle 120, mean 3 and half range 5 it is -20, so the value 8 maps to 120 - 100 = 20,
// the top edge.
CPoint CXYPlotButton::Map(double x, double y) const {
    return CPoint(SpectrelTrunc((x - m_first) * m_kx + m_plot.left),
                  SpectrelTrunc((y - m_mean) * m_ky + m_middle));
}

void CXYPlotButton::DrawPlot(CDC& dc, bool picture) {
    const HarmonicAnalysis& a = *m_owner.analysis;
    dc.SetBkMode(TRANSPARENT);
    CPen grey(PS_SOLID, 1, kSpectrelGrey), blue(PS_SOLID, 1, RGB(0, 0, 170)),
        green(PS_SOLID, 1, RGB(0, 170, 0));
    if (!picture) {
        const CSize zero = dc.GetTextExtent("0");
        if (zero.cx > 0 && zero.cy > 0) {
            m_cx = zero.cx;
            m_cy = zero.cy;
        }
    }
    dc.SelectStockObject(WHITE_BRUSH);
    CPen* entryPen = dc.GetCurrentPen();
    dc.SelectStockObject(NULL_PEN);
    dc.Rectangle(m_client);
    dc.SelectObject(&grey);
    dc.Rectangle(m_plot);
    dc.MoveTo(m_plot.left + 1, m_middle);
    dc.LineTo(m_plot.right - 1, m_middle);
    dc.SelectObject(entryPen);
    const UINT entryAlign = dc.SetTextAlign(TA_LEFT | TA_BOTTOM);
    dc.TextOut(m_plot.left + m_cx, m_plot.top - 2, a.Selection.Label);
    dc.SetTextAlign(TA_RIGHT | TA_BOTTOM);
    dc.TextOut(m_plot.left - 4, m_middle + m_cy / 2, FormatValue(m_mean, -7, 5));
    // Without a half range the limits would merely repeat the mean, so only the middle line is
    // labelled.
    if (m_halfRange > 0) {
        dc.TextOut(m_plot.left - 3, m_plot.top + m_cy / 2,
                   FormatValue(m_mean + m_halfRange, -7, 5));
        dc.TextOut(m_plot.left - 3, m_plot.bottom + m_cy / 2,
                   FormatValue(m_mean - m_halfRange, -7, 5));
    }
    dc.SelectObject(&blue);
    // Each segment starts with its own MoveTo, so a jump between two neighbours is not joined by a
    // line.
    for (const LinearSegment& s : a.Segments) {
        dc.MoveTo(Map(s.X0, s.Y0));
        dc.LineTo(Map(s.X1, s.Y1));
    }
    // The legend sample is drawn while the blue pen is still selected; the green one follows its
    // curve in the same way.
    dc.MoveTo(m_plot.left, m_plot.bottom + m_cy);
    dc.LineTo(m_plot.left + 5 * m_cx, m_plot.bottom + m_cy);
    dc.SelectObject(&green);
    const int records = static_cast<int>(a.Harmonics.size());
    // The requested count is limited to the last record's number, since record 0 is the mean and
    // not a term of the sum. With a count of 0 the curve is the mean line.
    const int k =
        std::clamp(m_owner.numHarmonics ? m_owner.numHarmonics() : 0, 0, std::max(0, records - 1));
    if (!a.Segments.empty()) {
        // At least one step, so a narrow plot still ends its curve.
        const double d = m_steps > 0 ? m_extent / m_steps : m_extent + 1;
        bool first = true;
        // Each x is computed from the index instead of adding up steps, so rounding errors do not
        // accumulate along the curve.
        for (int i = 0;; ++i) {
            const double x = m_first + i * d;
            // The small tolerance keeps the last point, which rounding could otherwise push just
            // past the end and leave the curve one step short.
            if (x > m_first + m_extent + 1e-12 * std::max(1.0, m_extent)) break;
            double y = m_mean;
            for (int h = 1; h <= k; ++h) {
                const HarmonicRecord& r = a.Harmonics[static_cast<std::size_t>(h)];
                // Adds harmonic h as a sine with its phase converted from degrees to radians; x
                // itself is in radians of the base harmonic. For h = 2 and a phase of 90 the term
                // is the amplitude times cos(2x).
                y += r.ShownAmplitude * std::sin(h * x + r.ShownPhase * 3.141592653589793 / 180);
            }
            if (first)
                dc.MoveTo(Map(x, y));
            else
                dc.LineTo(Map(x, y));
            first = false;
            // With a range of zero length x would never advance, so the loop ends after its single
            // point.
            if (d <= 0) break;
        }
    }
    dc.MoveTo(m_plot.left, m_plot.bottom + 2 * m_cy);
    dc.LineTo(m_plot.left + 5 * m_cx, m_plot.bottom + 2 * m_cy);
    // Deselects the local green pen before it is destroyed on return.
    dc.SelectObject(entryPen);
    dc.SetTextAlign(TA_LEFT | TA_TOP);
    dc.TextOut(m_plot.left + 7 * m_cx, m_plot.bottom + m_cy / 2,
               SpectrelText(kSpectrelTextLinearApprox));
    dc.TextOut(m_plot.left + 7 * m_cx, m_plot.bottom + m_cy + m_cy / 2,
               SpectrelText(kSpectrelTextHarmonicApprox));
    dc.SetTextAlign(entryAlign);
    dc.MoveTo(m_client.left, m_client.bottom);
    dc.LineTo(m_client.left, m_client.top);
    dc.LineTo(m_client.right - 1, m_client.top);
    dc.LineTo(m_client.right - 1, m_client.bottom);
    dc.LineTo(m_client.left, m_client.bottom);
    dc.SelectStockObject(WHITE_BRUSH);
}

// Lays out and paints once more when the measured character size differs from the one the layout
// used, as in the spectrum.
void CXYPlotButton::DrawItem(DRAWITEMSTRUCT* item) {
    if (item == nullptr || item->surface == nullptr) return;
    CDC dc;
    dc.AttachSurface(item->surface);
    const int cx = m_cx, cy = m_cy;
    DrawPlot(dc, false);
    if (cx != m_cx || cy != m_cy) {
        RecalcLayout();
        DrawPlot(dc, false);
    }
}

CMetaFile CXYPlotButton::RecordPicture(CDC* reference) {
    CMetaFileDC dc;
    const std::string name = m_owner.pictureName ? m_owner.pictureName() : std::string();
    dc.CreateEnhanced(reference, nullptr, name.c_str());
    DrawPlot(dc, true);
    return dc.CloseEnhanced();
}

void CXYPlotButton::OnRButtonDown(UINT flags, CPoint point) {
    // This plot has no selectable harmonics, so its menu leaves out the copy of a single one.
    SpectrelTrackMenu(this, {{kSpectrelCopyAll, 0},
                             {kSpectrelCopyPicture, 0},
                             {0, 0},
                             {kSpectrelSaveHarmonics, 0},
                             {kSpectrelSavePicture, 0}});
    CButton::OnRButtonDown(flags, point);
}

// The commands act on the whole table or on this plot's own picture; ids outside this menu go to
// the base class.
bool CXYPlotButton::OnCommand(WPARAM wParam, LPARAM lParam) {
    const HarmonicAnalysis& a = *m_owner.analysis;
    switch (static_cast<UINT>(wParam & 0xFFFF)) {
        case kSpectrelCopyAll:
            CopySpectrelText(m_hWnd, a.TableText());
            return true;
        case kSpectrelCopyPicture: {
            CClientDC screen(this);
            SpectrelPictureToClipboard(m_hWnd, RecordPicture(&screen),
                                       CSize(m_client.Width(), m_client.Height()));
            return true;
        }
        case kSpectrelSaveHarmonics:
            SaveSpectrelText(a.TableText(),
                             m_owner.pictureName ? m_owner.pictureName() : std::string());
            return true;
        case kSpectrelSavePicture: {
            const std::string path =
                SpectrelAskPicturePath(m_owner.pictureName ? m_owner.pictureName() : std::string());
            if (path.empty()) return true;
            CClientDC screen(this);
            // Recorded anew from the current layout, so the file shows the number of harmonics
            // chosen at this moment.
            SpectrelWriteBytes(path, RecordPicture(&screen).ToEmf());
            return true;
        }
        default:
            return CButton::OnCommand(wParam, lParam);
    }
}
