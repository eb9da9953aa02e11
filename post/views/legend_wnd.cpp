/*
 * Shows the colour legend of a field view: titles, a column of coloured boxes, and ticks with
 * value labels. Fill takes the content from an installed source or from the view's colour map, and
 * Draw then lays it out in m_client and records the layout and the bar's rectangle. Painting,
 * printing and copying all go through Draw, the last two with m_client replaced for the duration.
 * A drag along the recorded bar becomes a new colour range of the view, after which the legend is
 * filled again. Content must therefore be filled before it is drawn, and drawn before the mouse
 * can act on it.
 */
#include "post/views/legend_wnd.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "platform/resources.h"
#include "platform/win/clipboard.h"
#include "platform/win/dc.h"
#include "platform/win/menu.h"
#include "platform/win/status_bar.h"
#include "post/field_levels.h"
#include "post/picture_settings.h"
#include "post/show_doc.h"
#include "post/views/field_frame.h"
#include "post/views/field_view.h"
#include "ui/addin_context_menu.h"
#include "ui/formatted_text.h"
#include "ui/picture_export.h"
#include "ui/popup_menu.h"
#include "ui/view_palette.h"
#include "views/view_hooks.h"

namespace ShowSpace {

namespace {

// Six inches in HIMETRIC units: the height of a copied legend.
constexpr int kCopyHimetric = 15240;

IntRect ToIntRect(const CRect& r) { return IntRect{r.left, r.top, r.right, r.bottom}; }

ColourScale LegendScaleOf(const CViewPalette& p) {
    return ColourScale::FromPalette(
        {p.m_scaleStartHue, p.m_scaleStartSaturation, p.m_scaleStartValue},
        {p.m_scaleEndHue, p.m_scaleEndSaturation, p.m_scaleEndValue});
}

// Makes `palette` the current one for the lifetime of the object.
class CurrentPaletteScope {
  public:
    // The old pointer is saved in the initialiser, before the body replaces it; scopes may nest as
    // long as they end in reverse order.
    explicit CurrentPaletteScope(CViewPalette* palette) : m_old(g_pCurrentPalette) {
        g_pCurrentPalette = palette;
    }
    ~CurrentPaletteScope() { g_pCurrentPalette = m_old; }
    // A copy would put the old palette back a second time, possibly while another palette is meant
    // to be current.
    CurrentPaletteScope(const CurrentPaletteScope&) = delete;
    CurrentPaletteScope& operator=(const CurrentPaletteScope&) = delete;

  private:
    CViewPalette* m_old;
};

// Splits at each newline and keeps empty pieces, so positions stay aligned with the text: "a\n\nb"
// gives "a", "" and "b". An empty text gives one empty line, never an empty vector.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (true) {
        const std::size_t end = text.find('\n', start);
        lines.push_back(text.substr(start, end == std::string::npos ? end : end - start));
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return lines;
}

// Four significant digits, with an exponent where %g chooses one: 0.25 stays "0.25", 1234567
// becomes "1.235e+06".
std::string FormatValue(double value) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.4g", value);
    return buffer;
}

}  // namespace

// ---------------------------------------------------------------------------
// LegendRubberBand

LegendRubberBand::LegendRubberBand(CLegendWnd* legend, CPoint start, const RECT& bar)
    : CRubberBand(start, bar), m_legend(legend), m_clip(bar) {}

void LegendRubberBand::DrawLines(CDC* dc, int y0, int y1) const {
    // Two inverted lines across the bar; one when they coincide (drawing it
    // twice would erase it).
    dc->MoveTo(m_clip.left, y0);
    dc->LineTo(m_clip.right, y0);
    if (y1 != y0) {
        dc->MoveTo(m_clip.left, y1);
        dc->LineTo(m_clip.right, y1);
    }
}

// R2_NOT inverts the pixels under the lines, so drawing the same lines again restores the picture.
// The previous band must be drawn over first, at exactly its old position, before the new one
// appears.
void LegendRubberBand::Draw(CDC* dc, const RECT& last, bool hasLast, bool visible) {
    const int oldRop = dc->SetROP2(R2_NOT);
    CGdiObject* oldPen = dc->SelectStockObject(BLACK_PEN);
    if (hasLast) DrawLines(dc, last.top, last.bottom);
    if (visible) {
        DrawLines(dc, top, bottom);
        if (m_legend != nullptr) {
            // Both the hook and the status bar it returns may be absent; the band is drawn all the
            // same.
            if (const auto& bar = GetViewHooks().statusBar) {
                if (CStatusBar* status = bar())
                    status->SetPaneText(0, m_legend->DragStatusText(top, bottom).c_str());
            }
        }
    }
    dc->SelectObject(oldPen);
    dc->SetROP2(oldRop);
}

// ---------------------------------------------------------------------------
// CLegendWnd

CLegendWnd::CLegendWnd() = default;
CLegendWnd::~CLegendWnd() = default;

// A view set directly wins; otherwise the view is looked up through the frame that holds this
// pane, which needs a window. Null is a normal result that callers must test.
FieldView* CLegendWnd::GetFieldView() const {
    if (m_pView != nullptr) return m_pView;
    if (m_hWnd == nullptr) return nullptr;
    return FieldFrame::ViewOfPane(const_cast<CLegendWnd*>(this));
}

// An installed source takes precedence over the view, and its result becomes m_filled. On the
// view's path a failure returns false but leaves m_content and m_filled as they were; Refresh
// clears the flag when the view has no colour map.
bool CLegendWnd::Fill() {
    if (m_source) {
        m_filled = m_source(m_content);
        return m_filled;
    }
    FieldView* view = GetFieldView();
    int q = 0, levels = 0;
    double lo = 0.0, hi = 0.0;
    if (view == nullptr || !view->ColourMapOf(q, levels, lo, hi)) return false;
    // The document supplies the texts for quantity q; without one the legend has only its levels
    // and range.
    if (const ShowDoc* doc = view->GetShowDoc())
        m_content = FillLegend(*doc, levels, q, lo, hi);
    else
        m_content = FillLegend(levels, lo, hi, std::string(), std::string(), std::string());
    m_filled = true;
    return true;
}

void CLegendWnd::Refresh(bool draw) { Refresh(nullptr, draw); }

// With a context the legend is drawn into it at once, as Print needs; without one the window is
// only invalidated and OnPaint draws later.
void CLegendWnd::Refresh(CDC* dc, bool draw) {
    const bool filled = Fill();
    // A source that has nothing to show never closes the pane: the repaint leaves just the
    // background.
    if (!filled && m_source) {
        if (draw && m_hWnd != nullptr) Invalidate(true);
        return;
    }
    if (!filled) {
        // Fill fails both when there is no view and when the view has no colour map. Asking again
        // tells the two apart, since only the second may close the pane.
        FieldView* view = GetFieldView();
        int q = 0, levels = 0;
        double lo = 0.0, hi = 0.0;
        if (view != nullptr && !view->ColourMapOf(q, levels, lo, hi)) {
            // No colour map, no legend: the pane goes, once the caller (a
            // view telling its legend) has returned.
            m_filled = false;
            if (m_hWnd != nullptr) {
                // Only a pane found in a field frame, with no view set directly, closes itself.
                // Any other legend window stays and repaints.
                if (m_pView == nullptr && FieldFrame::FromPane(this) != nullptr)
                    PostMessage(WM_COMMAND, kCmdClose, 0);
                else
                    Invalidate(true);
            }
        }
        return;
    }
    // A longer title or label than the pane was made for: the pane grows
    // once the caller has returned.
    if (dc == nullptr && m_hWnd != nullptr && !m_fitPending) {
        // The flag merges several refreshes into one posted message until FitWidth runs. Drawing
        // into a given context does not get here, so printing cannot resize the pane.
        m_fitPending = true;
        PostMessage(kMsgFitWidth);
    }
    if (!draw) return;
    if (dc != nullptr) {
        Draw(dc);
    } else if (m_hWnd != nullptr) {
        Invalidate(true);
    }
}

// Widens the docked pane when titles or labels need more room; it never narrows it, so a width the
// user has enlarged is kept.
void CLegendWnd::FitWidth() {
    // Cleared before any return below; otherwise a pane that is not docked would never post the
    // message again.
    m_fitPending = false;
    // The docking window that holds the pane's docking frame.
    CDockingWnd* dock = nullptr;
    for (CWnd* w = GetParent(); w != nullptr && dock == nullptr; w = w->GetParent())
        dock = dynamic_cast<CDockingWnd*>(w);
    if (dock == nullptr) return;
    CRect own;
    GetClientRect(&own);
    const int needed = GetPreferredWidth();
    // What the docking frame takes beyond the client area. With a client width of 100 and a docked
    // width of 112 the margins are 12: a need of 110 changes nothing, a need of 130 sets the
    // docked width to 130.
    const int margins = dock->GetDockedSize().cx - own.Width();
    if (needed <= own.Width() + std::max(margins, 0) || dock->GetDockedSize().cx >= needed) return;
    dock->SetDockedWidth(needed);
    dock->RecalcOwnerLayout();
}

void CLegendWnd::OnViewChanged(FieldView* view) {
    if (view == nullptr || view != GetFieldView()) return;
    Refresh(true);
}

// Measures in the label font made for this context's resolution, so the result holds only for
// contexts like it. The old font goes back before the local one is destroyed, because a font still
// selected cannot be deleted properly.
int CLegendWnd::MeasureLabelWidth(CDC& dc) const {
    CFont font;
    font.CreatePointFont(kLabelPoints, kLabelFace, &dc);
    CFont* old = dc.SelectObject(&font);
    const int width = dc.GetTextExtent(m_content.labels.WidestText()).cx;
    dc.SelectObject(old);
    return width;
}

// Draws the content of the last Fill into m_client, and records m_layout and m_bar, which
// OnLButtonDown and DragStatusText use. Nothing is drawn or recorded unless the label count lies
// between 1 and 11.
void CLegendWnd::Draw(CDC* dc) {
    if (dc == nullptr || !m_filled) return;
    const int m = m_content.labels.count;
    if (m < 1 || m > 11) return;
    FieldView* view = GetFieldView();
    // A context that prints or has no surface keeps the current palette and gets no background
    // fill; a screen context uses one of the two screen palettes.
    const bool screen = !dc->IsPrinting() && dc->HasSurface();
    const bool mono = view != nullptr && view->IsMonochrome();
    CViewPalette* palette = &CurrentPalette();
    if (screen) palette = mono ? &ScreenBlackAndWhitePalette() : &ScreenColourPalette();
    CurrentPaletteScope scope(palette);

    // Covers the colours, background mode and text alignment changed below, which are not put back
    // one by one.
    const int saved = dc->SaveDC();
    dc->SelectStockObject(BLACK_PEN);
    dc->SetTextColor(GetSysColor(COLOR_WINDOWTEXT));
    dc->SetBkColor(palette->m_background);
    dc->SetBkMode(TRANSPARENT);

    // Measured in the font the caller selected, which is why Print selects its page font first;
    // the labels are measured in their own font.
    const CSize w = dc->GetTextExtent("W");
    const int labelWidth = MeasureLabelWidth(*dc);
    m_layout = ComputeLegendLayout(m_content, ToIntRect(m_client), static_cast<int>(w.cx),
                                   static_cast<int>(w.cy), labelWidth);
    if (screen) dc->FillSolidRect(m_client, palette->m_background);
    const IntRect& b = m_layout.bar;
    m_bar = CRect(b.left, b.top, b.right, b.bottom);

    // Titles: the formatted-text control draws sub- and superscripts. A
    // pane narrower than a title (a small tiled window, where the pane
    // cannot grow) shortens it with "...", keeping its unit.
    const auto fitted = [&](const std::string& title, int left) {
        // The room runs from the title's left edge to the client's right edge less two pixels:
        // with a right edge of 120 and a left of 10 it is 108.
        return FitFormattedText(title, static_cast<int>(m_client.right) - left - 2,
                                [&](std::string_view s) {
                                    return CBitmapControl::FormattedTextWidth(s, dc);
                                });
    };
    CBitmapControl::DrawFormattedText(fitted(m_content.title.first, m_layout.titleFirst.left), dc,
                                      m_layout.titleFirst.left, m_layout.titleFirst.top);
    CBitmapControl::DrawFormattedText(fitted(m_content.title.second, m_layout.titleSecond.left),
                                      dc, m_layout.titleSecond.left, m_layout.titleSecond.top);

    // Colour boxes, each with the null pen (which leaves out the last row
    // and column, hence the extra pixel).
    const ColourScale scale = mono ? ColourScale::BlackAndWhite() : LegendScaleOf(*palette);
    CGdiObject* oldPen = dc->SelectStockObject(NULL_PEN);
    for (const LegendBox& box : m_layout.boxes) {
        // One brush for each box; the old one is selected again before this one is destroyed at
        // the end of the pass.
        CBrush brush;
        brush.CreateSolidBrush(LevelColor(m_content.levels, box.level, scale));
        CBrush* oldBrush = dc->SelectObject(&brush);
        dc->Rectangle(box.rect.left, box.rect.top, box.rect.right + 1, box.rect.bottom + 1);
        dc->SelectObject(oldBrush);
    }
    dc->SelectObject(oldPen);

    // Ticks and labels, right-aligned on their baseline.
    CFont font;
    font.CreatePointFont(kLabelPoints, kLabelFace, dc);
    CFont* oldFont = dc->SelectObject(&font);
    // Set only after the titles are drawn, since they rely on the alignment the context came with.
    dc->SetTextAlign(TA_RIGHT | TA_BASELINE);
    // In a short legend (a small tiled window) the borders stand closer
    // than a line of text: every tick stays, but a label is written only a
    // full line away from the last one written, so labels never overlap.
    TEXTMETRIC metrics{};
    // Read while the label font is selected, so the line height is that of the labels and not of
    // the titles.
    dc->GetTextMetrics(&metrics);
    const int lineHeight = std::max<int>(1, metrics.tmHeight);
    // Needed beside lastY: its starting value 0 would otherwise suppress a first label near the
    // top of the window.
    bool written = false;
    int lastY = 0;
    for (const LegendRow& row : m_layout.rows) {
        dc->MoveTo(row.tickLeft, row.y);
        dc->LineTo(row.tickRight, row.y);
        // With a line height of 12 and ticks at 10, 18 and 26, the label at 18 is skipped (8 away)
        // and the one at 26 is written (16 away from 10). The distance is absolute, so the rows
        // may run up or down.
        if (written && std::abs(row.y - lastY) < lineHeight) continue;
        dc->TextOut(row.textRight, row.y, row.text);
        written = true;
        lastY = row.y;
    }
    dc->SelectObject(oldFont);

    // The frame around the colour column.
    const IntRect& f = m_layout.frame;
    // A filled rectangle would paint over the boxes just drawn. The extra pixel is needed because
    // Rectangle leaves out its right and bottom edges.
    CGdiObject* oldBrush = dc->SelectStockObject(NULL_BRUSH);
    dc->Rectangle(f.left, f.top, f.right + 1, f.bottom + 1);
    dc->SelectObject(oldBrush);
    dc->RestoreDC(saved);
}

// Makes the window's font at the same physical size on the page. The caller owns the font and must
// deselect it before it is destroyed.
void CLegendWnd::MakePageFont(CDC& dc, CFont& font) {
    // The font a window context starts with, as the screen shows it.
    CClientDC screen(m_hWnd != nullptr ? this : nullptr);
    LOGFONT lf = screen.GetCurrentFontValue();
    const int screenDpi = std::max(1, screen.GetDeviceCaps(LOGPIXELSY));
    const int pageDpi = std::max(1, dc.GetDeviceCaps(LOGPIXELSY));
    const long height = std::labs(static_cast<long>(lf.lfHeight));
    // Scales with rounding: a height of 11 at 96 dpi on a 600 dpi page gives (6600 + 48) / 96 =
    // 69. The negative sign asks for a character height, not a cell height, and the zero width
    // lets the font keep its proportions.
    lf.lfHeight = -static_cast<LONG>((height * pageDpi + screenDpi / 2) / screenDpi);
    lf.lfWidth = 0;
    font.CreateFontIndirect(&lf);
}

// Returns the width of the wider title, or 0 when nothing is filled or both titles are empty;
// callers add a margin only to a positive width.
int CLegendWnd::MeasureTitleWidth(CDC& dc) const {
    if (!m_filled) return 0;
    // The width depends on the texts and on what a memory context made
    // compatible with `dc` takes from it (its resolution and whether it
    // prints), nothing else: the context's own font is not the titles'.
    TitleMeasure key;
    key.first = m_content.title.first;
    key.second = m_content.title.second;
    key.dpiX = dc.GetDeviceCaps(LOGPIXELSX);
    key.dpiY = dc.GetDeviceCaps(LOGPIXELSY);
    key.printing = dc.IsPrinting();
    // One measurement is kept, so going from screen to printer and back measures again each time.
    if (m_titleMeasure && m_titleMeasure->SameAs(key)) return m_titleMeasure->width;
    for (const std::string* text : {&key.first, &key.second})
        if (!text->empty())
            key.width = std::max(key.width, CBitmapControl::RenderedWidth(*text, &dc));
    m_titleMeasure = std::move(key);
    return m_titleMeasure->width;
}

// Lays the legend out in `rect` by putting it in place of m_client, then has Refresh fill and draw
// at once. RestoreDC must run while the page font still exists, as it is what deselects it.
void CLegendWnd::Print(CDC* dc, const CRect& rect) {
    if (dc == nullptr) return;
    const CRect old = m_client;
    m_client = rect;
    CFont font;
    MakePageFont(*dc, font);
    const int saved = dc->SaveDC();
    dc->SelectObject(&font);
    Refresh(dc, true);
    dc->RestoreDC(saved);
    m_client = old;
}

// The width the legend wants on a page, measured in the same font Print uses. With a "W" of 10,
// labels of 35 and a title of 90 the candidates are 30, 75 and 120, so the result is 120. It is 0
// when there is nothing to show.
int CLegendWnd::PageWidth(CDC* dc) {
    if (dc == nullptr || !Fill()) return 0;
    CFont font;
    MakePageFont(*dc, font);
    const int saved = dc->SaveDC();
    dc->SelectObject(&font);
    const int w = static_cast<int>(dc->GetTextExtent("W").cx);
    const int label = MeasureLabelWidth(*dc);
    const int title = MeasureTitleWidth(*dc);
    dc->RestoreDC(saved);
    return std::max({3 * w, label + 4 * w, title > 0 ? title + 3 * w : 0});
}

// Although const, it fills the content again, so the width answers to the present texts. The width
// of the field frame, or failing that of the view, also enters; it is 0 when neither has a window.
int CLegendWnd::GetPreferredWidth() const {
    auto* self = const_cast<CLegendWnd*>(this);
    self->Fill();
    CClientDC dc(self->m_hWnd != nullptr ? self : nullptr);
    const int w = static_cast<int>(dc.GetTextExtent("W").cx);
    const int label = m_filled ? self->MeasureLabelWidth(dc) : 0;
    int frameWidth = 0;
    if (FieldFrame* frame = m_hWnd != nullptr ? FieldFrame::FromPane(self) : nullptr) {
        CRect r;
        frame->GetClientRect(&r);
        frameWidth = r.Width();
    } else if (m_pView != nullptr && m_pView->m_hWnd != nullptr) {
        CRect r;
        m_pView->GetClientRect(&r);
        frameWidth = r.Width();
    }
    // The titles are not cut: the pane is at least as wide as they are,
    // with half a "W" of margin on each side and room for the docking
    // frame's own margins.
    const int title = MeasureTitleWidth(dc);
    return std::max(LegendPreferredWidth(w, frameWidth, label), title > 0 ? title + 3 * w : 0);
}

// The two values are ordered after conversion, so the text names the smaller first whichever way
// the user drags.
std::string CLegendWnd::DragStatusText(int y0, int y1) const {
    const IntRect bar = ToIntRect(m_bar);
    double a = LegendValueAtY(bar, m_content.min, m_content.max, y0);
    double b = LegendValueAtY(bar, m_content.min, m_content.max, y1);
    if (a > b) std::swap(a, b);
    return FormatResString(kIdsDragStatus, {FormatValue(a), FormatValue(b)});
}

bool CLegendWnd::CopyToClipboard() {
    if (!Fill() || m_content.labels.count < 1) return false;
    // The picture is six inches high; its width keeps the legend's share
    // of the field frame.
    CClientDC screen(nullptr);
    const int dpi = screen.GetDeviceCaps(LOGPIXELSY);
    // HIMETRIC counts 2540 units to the inch: at 96 dpi the height is 15240 * 96 / 2540 = 576
    // pixels.
    const int height = kCopyHimetric * dpi / 2540;
    int width = height;
    CRect own;
    if (m_hWnd != nullptr) GetClientRect(&own);
    if (FieldFrame* frame = m_hWnd != nullptr ? FieldFrame::FromPane(this) : nullptr) {
        CRect r;
        frame->GetClientRect(&r);
        // A legend 200 wide in a frame 800 wide gives 576 * 200 / 800 = 144. Without a usable
        // frame the picture stays square.
        if (r.Width() > 0 && own.Width() > 0) width = height * own.Width() / r.Width();
    }
    width = std::max(width, 1);
    // The picture is recorded once, now, from the legend as it is, and
    // handed out in each format: the two metafile formats for programs
    // that read them, PNG (the recording replayed into its frame) and SVG
    // for the others.
    const std::uint16_t emfFormat = CF_ENHMETAFILE;
    StorageMedium medium;
    CRenderContext context(&emfFormat, &medium);
    CDC* dc = context.BeginMetafile();
    if (dc == nullptr) return false;
    const CRect old = m_client;
    // Draw lays out in m_client, so the picture's size stands in for the window's while recording;
    // the real rectangle must come back before the next paint.
    m_client = CRect(0, 0, width, height);
    dc->IntersectClipRect(-4, -4, width + 4, height + 4);
    Draw(dc);
    m_client = old;
    context.EndMetafile();
    if (!context.GetData() || !context.GetMetafile()) return false;
    const CMetaFile& picture = *context.GetMetafile();
    COleDataSource source;
    // The recorded data is given away here; the other formats are made from `picture`, not from
    // `medium`.
    source.CacheGlobalData(CF_ENHMETAFILE, std::move(medium.data));
    source.CacheGlobalData(CF_METAFILEPICT, MakeMetafilePictBlock(picture));
    // The PNG has the picture's own size: its frame at the screen's
    // resolution of the recording.
    const CRect frame = picture.Frame();
    // The frame is in HIMETRIC units: 3810 wide at 96 dpi gives 3810 * 96 / 2540 = 144 pixels.
    const CSize pixels(
        static_cast<int>(std::lround(frame.Width() * picture.ReferenceDpiX() / 2540.0)),
        static_cast<int>(std::lround(frame.Height() * picture.ReferenceDpiY() / 2540.0)));
    ClipboardBytes png = picture.ToPng(pixels);
    // If no PNG could be made, that format is left out and the others are still offered.
    if (!png.empty()) source.CacheGlobalData(ClipboardFormatPng(), std::move(png));
    const std::string svg = picture.ToSvg();
    source.CacheGlobalData(ClipboardFormatSvg(), ClipboardBytes(svg.begin(), svg.end()));
    return source.SetClipboard();
}

void CLegendWnd::OnResetRange() {
    FieldView* view = GetFieldView();
    if (view == nullptr) return;
    // The ranges of the region shown, with the view's level count.
    view->ResetColourRanges();
    Refresh(true);
}

// Inside a field frame the frame must close the pane itself; only a legend standing alone destroys
// its window.
void CLegendWnd::OnClosePane() {
    if (FieldFrame* frame = FieldFrame::FromPane(this)) {
        frame->ClosePane(FieldFrame::kLegendPane);
        return;
    }
    DestroyWindow();
}

void CLegendWnd::OnMonochrome() {
    FieldView* view = GetFieldView();
    if (view == nullptr || view->m_hWnd == nullptr) return;
    // SendMessage returns after the view has handled the command, so the refresh that follows sees
    // its new state.
    view->SendMessage(WM_COMMAND, kCmdMonochrome, 0);
    Refresh(true);
}

void CLegendWnd::OnUpdate(CView* /*sender*/, std::intptr_t /*hint*/, void* /*object*/) {
    Refresh(true);
}

// Add-in commands are tried first. Only a plain command, with code 0 and no extra or handler
// information, is carried out here; anything else goes to the base class, so a mere query does not
// run a command.
bool CLegendWnd::OnCmdMsg(UINT id, int code, void* extra, void* handlerInfo) {
    if (HandleAddinContextCommand(id, code, extra, 3)) return true;
    if (code == 0 && extra == nullptr && handlerInfo == nullptr) {
        switch (id) {
            case kCmdCopy:
                CopyToClipboard();
                return true;
            case kCmdResetRange:
                OnResetRange();
                return true;
            case kCmdClose:
                OnClosePane();
                return true;
            case kCmdMonochrome:
                OnMonochrome();
                return true;
            default:
                break;
        }
    }
    return CViewWindow::OnCmdMsg(id, code, extra, handlerInfo);
}

LRESULT CLegendWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    // While a band is being dragged it sees every message first and may consume it, ahead of the
    // legend's own handling.
    if (m_pBand != nullptr && m_pBand->OnTrackMessage(message, wParam, lParam)) return 0;
    if (message == kMsgFitWidth) {
        FitWidth();
        return 0;
    }
    // A zero lParam marks a command from a menu, an accelerator or Refresh's posted close, as
    // opposed to a control's notification.
    if (message == WM_COMMAND && lParam == 0) {
        const UINT id = LOWORD(wParam);
        if (id == kCmdCopy || id == kCmdResetRange || id == kCmdClose || id == kCmdMonochrome) {
            OnCmdMsg(id, 0, nullptr, nullptr);
            return 0;
        }
    }
    return CViewWindow::WindowProc(message, wParam, lParam);
}

// Fills again on each paint, so the picture follows the view even when no refresh was announced.
// The paint context is made before any return, because it is what validates the window's region.
void CLegendWnd::OnPaint() {
    CPaintDC dc(this);
    if (GetFieldView() == nullptr && !m_source) {
        dc.FillSolidRect(m_client, CurrentPalette().m_background);
        return;
    }
    if (!Fill()) {
        dc.FillSolidRect(m_client, CurrentPalette().m_background);
        return;
    }
    Draw(&dc);
}

// Keeps m_client in step with the window; all of it is repainted, since the whole layout depends
// on the size.
void CLegendWnd::OnSize(UINT type, int cx, int cy) {
    CViewWindow::OnSize(type, cx, cy);
    GetClientRect(&m_client);
    Invalidate(true);
}

// A press inside the recorded bar starts tracking a band; one elsewhere, or before a legend was
// drawn, goes to the base class.
void CLegendWnd::OnLButtonDown(UINT flags, CPoint point) {
    if (!m_filled || m_bar.IsRectEmpty() || !m_bar.PtInRect(point)) {
        CViewWindow::OnLButtonDown(flags, point);
        return;
    }
    LegendRubberBand band(this, point, m_bar);
    // Any result but 1 ends the drag with the colour range unchanged.
    if (band.Track(static_cast<CTrackingHost*>(this), false) != 1) return;
    const int y0 = std::min(band.top, band.bottom);
    const int y1 = std::max(band.top, band.bottom);
    double lo = 0.0, hi = 0.0;
    // The conversion may refuse the span, in which case the range stays as it is.
    if (!LegendDragToRange(ToIntRect(m_bar), m_content.min, m_content.max, y0, y1, lo, hi)) return;
    FieldView* view = GetFieldView();
    // A legend filled by a source may have no view to receive the range.
    if (view == nullptr) return;
    view->SetColourRange(static_cast<float>(lo), static_cast<float>(hi));
    Refresh(true);
}

void CLegendWnd::OnLButtonDblClk(UINT /*flags*/, CPoint /*point*/) { OnResetRange(); }

// Captions and commands are paired by position: line i of the resource text names kCommands[i], so
// both must keep the same order. With fewer lines than commands the last commands are left out.
void CLegendWnd::OnRButtonDown(UINT /*flags*/, CPoint point) {
    const std::vector<std::string> lines = Lines(LoadResString(kIdsMenuLines));
    static constexpr UINT kCommands[] = {kCmdCopy, kCmdResetRange, kCmdMonochrome, kCmdClose};
    CMenu menu;
    if (!menu.CreatePopupMenu()) return;
    FieldView* view = GetFieldView();
    for (std::size_t i = 0; i < std::size(kCommands) && i < lines.size(); ++i) {
        UINT flags = MF_STRING;
        // Close stays available without a view or content; the other commands need both.
        if (kCommands[i] != kCmdClose && (view == nullptr || !m_filled)) flags |= MF_GRAYED;
        if (kCommands[i] == kCmdMonochrome && view != nullptr && view->IsMonochrome())
            flags |= MF_CHECKED;
        menu.AppendMenu(flags, kCommands[i], lines[i]);
    }
    OfferAddinContextCommands(&menu, "Legend");
    CPoint screen = point;
    // The popup is placed in screen coordinates, while the click arrives in client ones.
    ClientToScreen(&screen);
    const UINT chosen = TrackPopupMenuModal(&menu, screen);
    // Zero means the menu was dismissed. Going through OnCmdMsg lets add-in items reach their
    // handler as well as the legend's own commands.
    if (chosen != 0) OnCmdMsg(chosen, 0, nullptr, nullptr);
}

}  // namespace ShowSpace
