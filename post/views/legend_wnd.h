#pragma once
// CLegendWnd: the colour legend pane beside the field picture. It shows the
// colour bar of its field view's colour levels with value labels, the
// quantity's name, symbol, power of ten and unit (the numbers and places
// come from post/colour_legend.h).
//
// The legend follows the current field view of the field frame whose side
// dock holds it (FieldFrame::ViewOfPane), or the view given to
// SetFieldView when it stands elsewhere. Input:
//   - a left drag on the bar sets the colour range of the view's colour
//     quantity to the values under the band's two edges (a band of 3 pixels
//     or less changes nothing);
//   - a left double click or command 32840 resets the range to the values
//     in the region the view shows, keeping the level count;
//   - 57634 copies the legend to the clipboard (enhanced metafile and
//     metafile picture, rendered when asked for); 34006 closes the pane;
//     35535 is the view's black-and-white switch;
//   - the right button opens the legend's context menu (those commands).
// When the view's colour map is switched off the legend closes its pane.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "post/colour_legend.h"
#include "ui/docking_wnd.h"
#include "views/float_view.h"
#include "views/rubber_band.h"

class CDC;

namespace ShowSpace {

class FieldView;
class CLegendWnd;

// The band dragged on the legend's bar: drawn as two inverted lines across
// the bar; the status bar shows the values under its edges.
class LegendRubberBand : public CRubberBand {
  public:
    LegendRubberBand(CLegendWnd* legend, CPoint start, const RECT& bar);
    void Draw(CDC* dc, const RECT& last, bool hasLast, bool visible) override;

  private:
    void DrawLines(CDC* dc, int y0, int y1) const;

    CLegendWnd* m_legend;
    CRect m_clip;
};

class CLegendWnd : public CViewWindow, public CPreferredWidthView, public CTrackingHost {
  public:
    static constexpr UINT kCmdCopy = 57634;
    static constexpr UINT kCmdResetRange = 32840;
    static constexpr UINT kCmdClose = 34006;
    static constexpr UINT kCmdMonochrome = 35535;
    // The lines of the context menu's entries (copy, reset, black and
    // white, close).
    static constexpr unsigned kIdsMenuLines = 35543;
    static constexpr unsigned kIdsDragStatus = 35544;
    // The face and size of the labels.
    static constexpr const char* kLabelFace = "MS Sans Serif";
    static constexpr int kLabelPoints = 80;  // tenths of a point
    // Posted to itself: fit the pane's width to the legend.
    static constexpr UINT kMsgFitWidth = WM_APP + 0x109;

    CLegendWnd();
    ~CLegendWnd() override;

    // Refills the legend from the frame's current field view; redraws when
    // `draw` is set. When the view's colour map is off the pane closes.
    void Refresh(bool draw);
    // The same drawing into `dc` (a window context when null).
    void Refresh(CDC* dc, bool draw);
    // The view the legend follows changed (its settings, layers or zoom):
    // refilled and redrawn when it is the legend's view.
    void OnViewChanged(FieldView* view);
    // Prints the legend into `rect` of a printer context, its texts as
    // large on paper as on the screen (MakePageFont).
    void Print(CDC* dc, const CRect& rect);
    // The width the legend needs on the page of `dc`, in the page's fonts:
    // max(3 w, widest label + 4 w, title lines + 3 w).
    int PageWidth(CDC* dc);
    // Copies the legend picture to the clipboard; false when there is no
    // legend to copy.
    bool CopyToClipboard();
    // max(3 w, min(frame client width / 6, widest label + 4 w)), w the
    // width of "W", and at least the width of the title lines + 3 w (a
    // legend whose quantity has a long name would show it cut); the legend
    // is refilled (without drawing) first.
    int GetPreferredWidth() const override;

    // Draws the legend into `dc` within the client rectangle (nothing when
    // there is nothing to label).
    void Draw(CDC* dc);

    // The field view the legend follows: the one set by SetFieldView, else
    // its field frame's current view.
    FieldView* GetFieldView() const;
    // Follows `view` directly (a legend outside a field frame).
    void SetFieldView(FieldView* view) { m_pView = view; }
    // A legend beside another family's field view: its content comes from
    // `source` (false: nothing to show, the legend stays empty) instead of
    // a general field view; the range commands then do nothing.
    void SetContentSource(std::function<bool(LegendContent&)> source) {
        m_source = std::move(source);
    }

    // What the legend shows and where (as last filled and drawn).
    const LegendContent& GetContent() const { return m_content; }
    const LegendLayout& GetLayout() const { return m_layout; }
    CRect GetClientRectangle() const { return m_client; }

    // Commands (also reached through the command routing).
    void OnResetRange();
    void OnClosePane();
    void OnMonochrome();

    // ---- Window ----
    void OnUpdate(CView* sender, std::intptr_t hint, void* object) override;
    bool OnCmdMsg(UINT id, int code, void* extra, void* handlerInfo) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    void OnPaint() override;
    void OnSize(UINT type, int cx, int cy) override;
    void OnLButtonDown(UINT flags, CPoint point) override;
    void OnLButtonDblClk(UINT flags, CPoint point) override;
    void OnRButtonDown(UINT flags, CPoint point) override;

    // ---- CTrackingHost ----
    CWnd* GetTrackingWindow() override { return this; }
    void SetTrackingBand(CRubberBand* band) override { m_pBand = band; }
    CRubberBand* GetTrackingBand() const override { return m_pBand; }

    // The status text of a band from y0 to y1 on the bar.
    std::string DragStatusText(int y0, int y1) const;

  private:
    // Fills m_content from the view; false when there is no view or its
    // colour map is off.
    bool Fill();
    // Widens the docking pane when the legend needs more than its width.
    void FitWidth();
    int MeasureLabelWidth(CDC& dc) const;
    // The font the legend's own texts (titles, and the "W" its layout is
    // measured with) take on the screen, at the same size in points for
    // the resolution of `dc`.
    void MakePageFont(CDC& dc, CFont& font);
    // The width of the title lines as the formatted-text control draws them
    // into `dc` (0 before the legend is filled).
    int MeasureTitleWidth(CDC& dc) const;

    CRect m_bar;     // the labelled part of the colour bar, as last drawn
    CRect m_client;  // the rectangle the legend draws into
    LegendContent m_content;
    LegendLayout m_layout;
    bool m_filled = false;
    bool m_fitPending = false;
    // The titles' width as last measured, and what it was measured for:
    // the pane's preferred width asks for it several times while a field
    // window is laid out.
    struct TitleMeasure {
        std::string first, second;
        int dpiX = 0, dpiY = 0;
        bool printing = false;
        int width = 0;
        bool SameAs(const TitleMeasure& o) const {
            return first == o.first && second == o.second && dpiX == o.dpiX && dpiY == o.dpiY &&
                   printing == o.printing;
        }
    };
    mutable std::optional<TitleMeasure> m_titleMeasure;
    FieldView* m_pView = nullptr;
    std::function<bool(LegendContent&)> m_source;
    CRubberBand* m_pBand = nullptr;
};

}  // namespace ShowSpace
