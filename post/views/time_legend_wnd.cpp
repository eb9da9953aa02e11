/*
 * Shows the points and curves of a time plot as a tree and lets the user highlight, hide, remove,
 * print and copy them. LegendLines works out the rows; Fill turns them into tree items and Print
 * draws the same rows on a page or into a metafile. Item data links a row back to the plot: a top
 * item holds its point's index plus 1, a child its quantity code. Edits go to the plot, whose
 * OnPointsChanged calls Fill again. The plot can go before the legend, so methods reach it through
 * GetPlot and test the result.
 */
#include "post/views/time_legend_wnd.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "base/numeric.h"
#include "base/text_utils.h"
#include "platform/resources.h"
#include "platform/win/clipboard.h"
#include "platform/win/dc.h"
#include "platform/win/menu.h"
#include "platform/win/surface.h"
#include "post/show_doc.h"
#include "post/views/time_windows.h"
#include "ui/addin_context_menu.h"
#include "ui/picture_export.h"
#include "ui/view_palette.h"

namespace ShowSpace {

namespace {

// The pictures' mask colour, and how many pens the curves cycle through.
constexpr COLORREF kMaskColour = RGB(128, 0, 128);
constexpr int kSamples = 15;

// The mask bit of a quantity code, such as 8 for code 3. A code outside 0 to 30, the -1 of a
// heading among them, gives 0: it matches no mask, and clearing it changes nothing.
std::uint32_t LegendBit(int code) {
    return code >= 0 && code < 31 ? (std::uint32_t{1} << code) : 0u;
}

// One line of the legend as Fill makes it: a top item (a point) or a
// child (a curve); `image` -1 for none.
struct LegendLine {
    std::string text;
    // Index into the sample pictures, 0 to 14: the curve's number modulo kSamples.
    int image = -1;
    bool child = false;
    // Index of the slot in the plot's pool, which can have gaps; not the row's position in the
    // tree.
    int point = -1;
    // Quantity code of the curve; stays -1 for a heading, which stands for a point and not for one
    // curve.
    int code = -1;
};

// The lines of the legend of a plot, in order.
std::vector<LegendLine> LegendLines(TimePlotView& plot) {
    std::vector<LegendLine> lines;
    ShowDoc* doc = plot.GetShowDoc();
    const CTimeCurveFamily* family = plot.GetCurrentFamily();
    if (doc == nullptr || family == nullptr) return lines;
    // A family whose mask holds just its key's bit has one quantity, so a point and its curve
    // share one row. Otherwise each point gets a heading with its curves below.
    const bool several = family->mask != family->KeyBit();
    // Counts curves through all points without starting again at each one. It must follow
    // TimePlotView::CurveOrder (points by index, then codes upwards), or the samples would show
    // other pens than the plot draws. Two points with two curves each get pictures 0, 1 and 2, 3.
    int n = 0;
    for (int index : plot.PointIndexes()) {
        // Dereferenced without a test because PointIndexes names occupied slots only.
        const TimePlotView::Point& point = *plot.GetPoint(index);
        const std::string x = NumberToFixedText(point.at.x, -9, 5);
        const std::string y = NumberToFixedText(point.at.y, -9, 5);
        if (several) {
            lines.push_back({FormatResString(CLegendWndTime::kIdsLine,
                                             {LoadResString(CLegendWndTime::kIdsPoint), x, y}),
                             -1, false, index, -1});
            for (int code = 0; code < CTimeCurveFamily::kMaskBits; ++code) {
                // A curve needs its bit in the family and in the point. One hidden by
                // RemoveSelected drops out here, while its point's heading stays.
                if ((family->mask & point.mask & LegendBit(code)) == 0) continue;
                std::string text = FormatText("%s %s", {TimeQuantityText::Name(*doc, code),
                                                        TimeQuantityText::Symbol(*doc, code)});
                StripFormatting(text);
                lines.push_back({text, n % kSamples, true, index, code});
                ++n;
            }
        } else if (point.mask & family->KeyBit()) {
            // Reached only while the point still has the key's bit; with the bit cleared the point
            // gets no row in this family.
            std::string text = FormatResString(CLegendWndTime::kIdsLine,
                                               {TimeQuantityText::Symbol(*doc, family->key), x, y});
            StripFormatting(text);
            lines.push_back({text, n % kSamples, false, index, family->key});
            ++n;
        }
    }
    return lines;
}

}  // namespace

// Keeps the plot's window handle beside the pointer, since GetPlot judges by it. The plot must
// have its window by now: a null handle stored here makes GetPlot return null from then on.
CLegendWndTime::CLegendWndTime(TimePlotView* plot)
    : CCtrlView("SysTreeView32"),
      m_plot(plot),
      m_plotHwnd(plot != nullptr ? plot->m_hWnd : nullptr) {}

// m_tree merely borrows the view's own handle, so it is cleared before the member is destroyed and
// its destructor finds no window to act on.
CLegendWndTime::~CLegendWndTime() { m_tree.m_hWnd = nullptr; }

// Checks the stored handle before trusting the pointer. The lookup in the permanent map also
// catches a handle that Windows has given to another window since. m_plot itself is compared here,
// not dereferenced, so it may already dangle.
TimePlotView* CLegendWndTime::GetPlot() const {
    if (m_plot == nullptr || m_plotHwnd == nullptr || !CWnd::IsWindow(m_plotHwnd) ||
        CWnd::FromHandlePermanent(m_plotHwnd) != m_plot)
        return nullptr;
    return m_plot;
}

// The view's window is itself the tree control, and m_tree is a second wrapper on it. The handle
// is copied at each call because the window comes later than the object; before that the result
// wraps a null handle.
CTreeCtrl& CLegendWndTime::GetTreeCtrl() {
    m_tree.m_hWnd = m_hWnd;
    return m_tree;
}

bool CLegendWndTime::CreateView(CWnd* parent, CDocument* doc, UINT id, DWORD style,
                                const RECT& rect) {
    // Without buttons and lines the tree offers no boxes for opening items, so Fill expands the
    // points itself.
    style &= ~(TVS_HASBUTTONS | TVS_HASLINES);
    return CCtrlView::CreateView(parent, doc, id, style | kTreeStyle, rect);
}

// Draws one strip of 15 cells, each 16 by 16, and makes the image list from it. The palette
// follows the plot's black and white state, or is the colour one when the plot is gone. Print
// draws from the same list, so it needs this to have run.
void CLegendWndTime::BuildImages() {
    TimePlotView* plot = GetPlot();
    CSurface strip(16 * kSamples, 16);
    {
        // The inner block ends the DC's hold on the strip before the image list reads it.
        CDC dc;
        dc.AttachSurface(&strip);
        dc.FillSolidRect(CRect(0, 0, 16 * kSamples, 16), kMaskColour);
        CViewPalette& palette = plot != nullptr && plot->IsBlackAndWhite()
                                    ? ScreenBlackAndWhitePalette()
                                    : ScreenColourPalette();
        for (int i = 0; i < kSamples; ++i) {
            // Pictures count from 0 but series pens from 1: picture 0 shows pen 1 and picture 14
            // pen 15, the same step TimePlotView::OnDraw makes.
            CPen* old = dc.SelectObject(&palette.SeriesPen(i + 1));
            // Two neighbouring rows thicken the sample. Cell 2 begins at x 32 and its line runs
            // from 33 towards 46, so it stays clear of the next cell at 48.
            for (int y : {6, 7}) {
                dc.MoveTo(16 * i + 1, y);
                dc.LineTo(16 * i + 14, y);
            }
            dc.SelectObject(old);
        }
    }
    m_images.DeleteImageList();
    m_images.Create(16, 16, kMaskColour);
    m_images.Add(strip);
    // The tree control uses the list but does not own it; m_images has to stay alive as long as
    // the tree shows it.
    GetTreeCtrl().SetImageList(&m_images, TVSIL_NORMAL);
}

void CLegendWndTime::OnInitialUpdate() {
    CCtrlView::OnInitialUpdate();
    // The framework may call this again for the same view. The pictures are made the first time
    // only, the items are filled at each call.
    if (!m_bInitialised) {
        m_bInitialised = true;
        BuildImages();
    }
    Fill();
}

void CLegendWndTime::OnUpdate(CView* /*sender*/, std::intptr_t /*hint*/, void* /*object*/) {
    // The plot refills the legend after it took the document's change.
}

void CLegendWndTime::OnPaletteChanged() {
    if (m_hWnd == nullptr) return;
    BuildImages();
    Fill();
}

// Rebuilds the tree from nothing, so item handles and the selection held before a call are gone
// after it.
void CLegendWndTime::Fill() {
    TimePlotView* plot = GetPlot();
    if (m_hWnd == nullptr) return;
    CTreeCtrl& tree = GetTreeCtrl();
    // Emptied before the plot is tested, so a legend whose plot has gone shows no stale rows.
    tree.DeleteAllItems();
    if (plot == nullptr) return;
    // The latest top item, the parent for the children after it. This relies on LegendLines
    // putting a heading directly before its curves.
    HTREEITEM top = nullptr;
    for (const LegendLine& line : LegendLines(*plot)) {
        const UINT mask = TVIF_TEXT | TVIF_PARAM | TVIF_IMAGE | TVIF_SELECTEDIMAGE;
        // An item without a picture names an image the list does not have.
        const int image = line.image >= 0 ? line.image : kSamples;
        // The data's meaning depends on the level: a child stores its code, a top item its point
        // index plus 1, so point 0 is stored as 1. SelectionCurve and RemoveSelected undo this and
        // must change along with it.
        HTREEITEM item = tree.InsertItem(
            mask, line.text, image, image, 0, 0,
            line.child ? static_cast<LPARAM>(line.code) : static_cast<LPARAM>(line.point + 1),
            line.child ? top : TVI_ROOT, TVI_LAST);
        if (!line.child) top = item;
    }
    // Points with curves under them show them.
    for (HTREEITEM item = tree.GetRootItem(); item != nullptr; item = tree.GetNextSiblingItem(item))
        if (tree.ItemHasChildren(item)) tree.Expand(item, TVE_EXPAND);
}

// A child takes its point from its parent and its code from its own data. A top item without
// children stands for the current family's key. True means that something is selected, even where
// code stays -1, so callers still test the code.
bool CLegendWndTime::SelectionCurve(int& point, int& code) {
    point = -1;
    code = -1;
    TimePlotView* plot = GetPlot();
    if (m_hWnd == nullptr || plot == nullptr) return false;
    CTreeCtrl& tree = GetTreeCtrl();
    const HTREEITEM selected = tree.GetSelectedItem();
    if (selected == nullptr) return false;
    const HTREEITEM parent = tree.GetParentItem(selected);
    const HTREEITEM top = parent != nullptr ? parent : selected;
    point = static_cast<int>(tree.GetItemData(top)) - 1;
    if (parent != nullptr)
        code = static_cast<int>(tree.GetItemData(selected));
    else if (!tree.ItemHasChildren(selected) && plot->GetCurrentFamily() != nullptr)
        code = plot->GetCurrentFamily()->key;
    return true;
}

void CLegendWndTime::OnSelectionChanged() {
    TimePlotView* plot = GetPlot();
    int point = -1, code = -1;
    if (plot == nullptr || !SelectionCurve(point, code)) return;
    // Selecting a heading with curves under it gives code -1 and leaves the earlier highlight as
    // it was.
    if (point >= 0 && code >= 0) plot->SetHighlight(point, code);
}

// Hides the curve of a selected child, or removes the whole point of a selected top item.
// Everything needed is read from the tree before OnPointsChanged, because that call refills the
// tree and ends the item handles.
void CLegendWndTime::RemoveSelected() {
    TimePlotView* plot = GetPlot();
    if (plot == nullptr || m_hWnd == nullptr) return;
    CTreeCtrl& tree = GetTreeCtrl();
    const HTREEITEM selected = tree.GetSelectedItem();
    if (selected == nullptr) return;
    const HTREEITEM parent = tree.GetParentItem(selected);
    if (parent != nullptr) {
        const int index = static_cast<int>(tree.GetItemData(parent)) - 1;
        const int code = static_cast<int>(tree.GetItemData(selected));
        // The mask belongs to the point and not to the family, so the curve stays hidden after a
        // switch to another family and back.
        if (TimePlotView::Point* point = plot->GetPoint(index)) point->mask &= ~LegendBit(code);
    } else {
        plot->RemovePoint(static_cast<int>(tree.GetItemData(selected)) - 1);
    }
    plot->OnPointsChanged();
}

void CLegendWndTime::ShowContextMenu(CPoint screen) {
    TimePlotView* plot = GetPlot();
    CMenu menu;
    if (!menu.LoadMenu(kContextMenu)) return;
    CMenu* popup = menu.GetSubMenu(0);
    if (popup == nullptr) return;
    // The family items go in before UpdateMenuCommandUI runs, so that they get their enabled and
    // checked states too. Without a plot the menu opens without them.
    if (plot != nullptr) plot->AddFamilyCommands(popup);
    UpdateMenuCommandUI(popup, this, true);
    OfferAddinContextCommands(popup, "LegendTime");
    popup->TrackPopupMenu(TPM_LEFTALIGN | TPM_RIGHTBUTTON, screen.x, screen.y, this);
}

// Tells whether the key was used. OnChildNotify turns true into a nonzero result, which keeps the
// tree control from taking the key into its incremental search.
bool CLegendWndTime::OnKey(UINT key) {
    TimePlotView* plot = GetPlot();
    if (key == VK_DELETE) {
        RemoveSelected();
        return true;
    }
    if (key == VK_INSERT && plot != nullptr) {
        if (ShowDoc* doc = plot->GetShowDoc()) OpenTimePlotWithPoints(*doc);
        return true;
    }
    return false;
}

// Handles notifications that the tree sends to its parent and that the framework hands back to
// this view. Those from other windows, or with other codes, go on to the base class.
bool CLegendWndTime::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    if (message == WM_NOTIFY && lParam != 0) {
        const auto* header = reinterpret_cast<const NMHDR*>(lParam);
        if (header->hwndFrom == m_hWnd) {
            switch (header->code) {
                case TVN_SELCHANGED:
                    OnSelectionChanged();
                    *result = 0;
                    return true;
                case TVN_KEYDOWN: {
                    const auto* key = reinterpret_cast<const NMTVKEYDOWN*>(lParam);
                    *result = OnKey(key->wVKey) ? 1 : 0;
                    return true;
                }
                case NM_RCLICK: {
                    // NM_RCLICK carries no position, so the cursor is asked for one. A right click
                    // does not select by itself; the item under the cursor is selected first so
                    // that the menu's commands act on it. Beside the items the old selection
                    // stays.
                    const CPoint screen = GetCursorPos();
                    CPoint client = screen;
                    ScreenToClient(&client);
                    CTreeCtrl& tree = GetTreeCtrl();
                    if (HTREEITEM item = tree.HitTest(client)) tree.SelectItem(item);
                    ShowContextMenu(screen);
                    *result = 1;
                    return true;
                }
                default:
                    break;
            }
        }
    }
    return CCtrlView::OnChildNotify(message, wParam, lParam, result);
}

// Offers a command to the add-ins, then to the legend, then to the plot for the commands that
// belong to it, and last to the base class. Remove and Copy stop here even when they have nothing
// to do.
bool CLegendWndTime::OnCmdMsg(UINT id, int code, void* extra, void* handlerInfo) {
    if (HandleAddinContextCommand(id, code, extra, 3)) return true;
    TimePlotView* plot = GetPlot();
    // `extra` is a CCmdUI only in an update request; with other codes the pointer stays null.
    auto* ui = code == CN_UPDATE_COMMAND_UI ? static_cast<CCmdUI*>(extra) : nullptr;
    if (id == TimePlotCommand::kRemoveCurve) {
        if (ui != nullptr)
            ui->Enable(m_hWnd != nullptr && GetTreeCtrl().GetSelectedItem() != nullptr);
        else if (code == CN_COMMAND)
            RemoveSelected();
        return true;
    }
    if (id == ViewCommand::kCopy) {
        if (ui != nullptr)
            ui->Enable(plot != nullptr);
        else if (code == CN_COMMAND)
            CopyToClipboard();
        return true;
    }
    // The plot's own commands: its point dialog, families, black and white
    // and closing the pane.
    const bool plotCommand =
        id == TimePlotCommand::kPointDialog || id == TimePlotCommand::kMonochrome ||
        id == TimePlotCommand::kLegendOff ||
        (id >= TimePlotCommand::kFirstFamily && id <= TimePlotCommand::kLastFamily);
    if (plotCommand && plot != nullptr) return plot->OnCmdMsg(id, code, extra, handlerInfo);
    return CCtrlView::OnCmdMsg(id, code, extra, handlerInfo);
}

void CLegendWndTime::OnDestroy() {
    // The plot no longer shows a curve of a legend that went.
    if (TimePlotView* plot = GetPlot()) plot->SetHighlight(-1, -1);
    CCtrlView::OnDestroy();
    // The window is gone after the base call, so the borrowed handle must go too.
    m_tree.m_hWnd = nullptr;
}

int CLegendWndTime::GetPreferredWidth() const {
    // A third of the plot frame, as a legend beside a plot reads best.
    TimePlotView* plot = GetPlot();
    CWnd* frame = plot != nullptr ? plot->GetParentFrameWindow() : nullptr;
    if (frame == nullptr) return 160;
    CRect r;
    frame->GetClientRect(&r);
    // Never under 120: a frame 400 wide would give 100 and takes 120, one 1000 wide gives 250.
    return std::max(120, static_cast<int>(r.Width() / 4));
}

// Expects one logical unit per device pixel with y running down, as MM_TEXT gives.
// TimePlotView::PrintPageWithLegend sets that up and passes a rectangle starting at 0, 0;
// RenderCopy passes its whole picture.
void CLegendWndTime::Print(CDC* dc, const CRect& rect) {
    TimePlotView* plot = GetPlot();
    if (dc == nullptr || plot == nullptr) return;
    const int dpiY = dc->GetDeviceCaps(LOGPIXELSY), dpiX = dc->GetDeviceCaps(LOGPIXELSX);
    // 8 points in device pixels, the unit of the vertical layout: 66 at 600 dpi. Rows begin at one
    // f below the top and follow at 3 f, so at 66 and 264. g is 6 points of left margin, 50 at the
    // same resolution.
    const int f = std::max(1, dpiY * 8 / 72);
    const int g = std::max(1, dpiX * 6 / 72);
    CFont font;
    font.CreateFont(-f, 0, 0, 0, FW_NORMAL, 0, 0, 0, ANSI_CHARSET, OUT_DEFAULT_PRECIS,
                    CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, VARIABLE_PITCH | FF_SWISS,
                    f > 16 ? "Arial" : "MS Sans Serif");
    CFont* oldFont = dc->SelectObject(&font);
    const int oldMode = dc->SetBkMode(TRANSPARENT);
    int y = rect.top + f;
    for (const LegendLine& line : LegendLines(*plot)) {
        if (line.image >= 0)
            m_images.Draw(dc, line.image, POINT{rect.left + g, y + f / 2}, ILD_TRANSPARENT);
        // The sample is 16 wide whatever the resolution; 22 puts the text 6 beyond it. Headings
        // have no sample and start at the margin.
        const int x = rect.left + g + (line.image >= 0 ? 22 : 0);
        dc->TextOut(x, y, line.text);
        y += 3 * f;
    }
    dc->SetBkMode(oldMode);
    // The old font goes back in before the local one is destroyed, as a font must not be deleted
    // while a DC holds it.
    dc->SelectObject(oldFont);
}

// Scales the full width by the pane's share of the frame: 200 of 800 pixels gives 15240 * 200 /
// 800 = 3810, or 1.5 inches. Without a frame or window the full width holds, and the width is at
// least 1.
CSize CLegendWndTime::CopySize() const {
    int width = kCopyWidth;
    TimePlotView* plot = GetPlot();
    CWnd* frame = plot != nullptr ? plot->GetParentFrameWindow() : nullptr;
    if (frame != nullptr && m_hWnd != nullptr) {
        CRect own, whole;
        GetClientRect(&own);
        frame->GetClientRect(&whole);
        if (whole.Width() > 0) width = kCopyWidth * own.Width() / whole.Width();
    }
    return CSize(std::max(width, 1), kCopyHeight);
}

ClipboardBytes CLegendWndTime::RenderCopy(UINT format) {
    TimePlotView* plot = GetPlot();
    if (m_hWnd == nullptr || plot == nullptr) return {};
    const std::uint16_t wanted = static_cast<std::uint16_t>(format);
    StorageMedium medium;
    CRenderContext context(&wanted, &medium);
    CDC* dc = context.BeginMetafile();
    if (dc == nullptr) return {};
    const CSize size = CopySize();
    const int dpiX = dc->GetDeviceCaps(LOGPIXELSX), dpiY = dc->GetDeviceCaps(LOGPIXELSY);
    // HIMETRIC has 2540 units to the inch: 3810 by 10160 becomes 144 by 384 pixels at 96 dpi.
    const CRect picture(0, 0, static_cast<int>(std::lround(size.cx * dpiX / 2540.0)),
                        static_cast<int>(std::lround(size.cy * dpiY / 2540.0)));
    // The background spans the whole picture, so the picture has its size.
    dc->FillSolidRect(&picture, RGB(255, 255, 255));
    CViewPalette* previous = g_pCurrentPalette;
    CViewPalette print(plot->IsBlackAndWhite(), 2 * dpiX);
    g_pCurrentPalette = &print;
    dc->IntersectClipRect(picture.left - 4, picture.top - 4, picture.right + 4, picture.bottom + 4);
    Print(dc, picture);
    // `print` is local, so the global pointer must be put back before this method returns.
    g_pCurrentPalette = previous;
    context.EndMetafile();
    if (!context.GetData()) return {};
    return medium.data;
}

bool CLegendWndTime::CopyToClipboard() {
    if (GetPlot() == nullptr || m_hWnd == nullptr) return false;
    COleDataSource source;
    const HWND self = m_hWnd;
    for (UINT format : {CF_ENHMETAFILE, CF_METAFILEPICT}) {
        // Runs later, when a program asks for the data, and the legend may be deleted by then. So
        // the handle is captured by value, and `this` is only compared until the window is known
        // to be its own.
        source.DelayRenderData(format, [this, self, format]() -> ClipboardBytes {
            // A legend that went renders nothing.
            if (!CWnd::IsWindow(self) || CWnd::FromHandlePermanent(self) != this) return {};
            return RenderCopy(format);
        });
    }
    return source.SetClipboard();
}

}  // namespace ShowSpace
