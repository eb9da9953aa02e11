/*
 * Runs the main Harmonics window. Segments held by the values object go through AnalyseHarmonics
 * into the shared analysis, and from there to the table, the spectrum plot and the approximation
 * plot, which take turns on the same dialog. The Values and Contour dialogs change that analysis
 * and come back through RecomputeQuantity or RecomputeContour. The values, analysis and settings
 * are held by reference, so they must outlive the window. Placement and view are read from the
 * settings at start and written back on destruction.
 */
#include "addins/spectrel/ui/spectrel_dlg.h"

#include <algorithm>
#include <charconv>
#include <limits>

#include "addins/spectrel/format_value.h"
#include "addins/spectrel/spectrel_help.h"
#include "addins/spectrel/spectrel_texts.h"
#include "addins/spectrel/ui/spectrel_templates.h"
#include "addins/spectrel/ui/values_dlg.h"
#include "platform/win/html_help.h"
#include "platform/win/menu.h"

namespace {

// Control moves on a resize: right by dx, down by dy, right edge by dx,
// bottom edge by dy.
constexpr unsigned kMoveRight = 1, kMoveDown = 2, kWiden = 4, kHeighten = 8;

// The order is fixed by ApplyView, which tests the list index, and by the saved "View" setting,
// which stores it: 0 and 1 use the spectrum plot, 2 the table and 3 the approximation.
const char* const kSpectrelViews[] = {"Amplitudes plot", "Amplitudes and phases plot", "Table",
                                      "X-Y plot for approximation"};

}  // namespace

std::string SpectrelContourCaption(const HarmonicAnalysis& analysis) {
    return PeriodCaption(analysis.Part, analysis.Symmetry);
}

// Both plots get callbacks that capture this, so they see the current view, count and name
// whenever they ask, and the dialog must stay at one address while they exist. The scroll bar goes
// to the spectrum plot alone; the approximation plot gets none.
CSpectrelDlg::CSpectrelDlg(CContourValues& values, HarmonicAnalysis& analysis,
                           SpectrelSettingsStore& settings)
    : m_values(values),
      m_analysis(analysis),
      m_settings(settings),
      m_plot(SpectrelPlotOwner{&analysis, [this] { return m_view; }, [this] { return m_n; },
                               [this] { return PictureName(); }, &m_bar}),
      m_approx(SpectrelPlotOwner{&analysis, [this] { return m_view; }, [this] { return m_n; },
                                 [this] { return PictureName(); }, nullptr}) {}

std::intptr_t CSpectrelDlg::DoModal() { return DoModalIndirect(HarmonicsDialogTemplate()); }

bool CSpectrelDlg::CreateModeless(CWnd* parent) {
    return CreateIndirect(HarmonicsDialogTemplate(), parent);
}

// Gives the problem's title without its extension, or an empty string when the title cannot be
// had. The plots use it, and so does saving the table.
std::string CSpectrelDlg::PictureName() {
    std::string title;
    if (FAILED(m_values.Source().ProblemTitle(&title))) return {};
    return StripExtension(title);
}

bool CSpectrelDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    m_helpFile = SpectrelHelpFile();
    m_list.SubclassDlgItem(kList, this);
    m_plot.SubclassDlgItem(kSpectrum, this);
    m_viewList.SubclassDlgItem(kViewList, this);
    m_forText.SubclassDlgItem(kForText, this);
    m_contourText.SubclassDlgItem(kContourText, this);
    m_bar.SubclassDlgItem(kScrollBar, this);
    m_approx.SubclassDlgItem(kApproximation, this);
    m_countEdit.SubclassDlgItem(kCountEdit, this);
    m_spin.SubclassDlgItem(kSpin, this);
    for (const char* view : kSpectrelViews) m_viewList.AddString(view);
    m_spin.SetBuddy(&m_countEdit);
    // Harmonics are numbered from 0, so the highest number is one less than the record count.
    m_spin.SetRange32(0, HarmonicAnalysis::kRecords - 1);

    // The segments already held are analysed without a new read. This has to come before FillList,
    // which shows the result.
    m_analysis.AnalyseHarmonics(m_values.Segments());
    RestorePlacement();

    m_list.SetExtendedStyle(LVS_EX_GRIDLINES | LVS_EX_FULLROWSELECT);
    m_list.InsertColumn(0, SpectrelText(kSpectrelTextNumberColumn), LVCFMT_LEFT, 45);
    m_list.InsertColumn(1, SpectrelText(kSpectrelTextAmplitudeColumn), LVCFMT_RIGHT, 80);
    m_list.InsertColumn(2, SpectrelText(kSpectrelTextPhaseColumn), LVCFMT_RIGHT, 80);
    FillList();

    m_forText.SetWindowText(m_analysis.Selection.Label);
    m_contourText.SetWindowText(SpectrelContourCaption(m_analysis));
    // Set before the count is written to the edit box: TakeCount ignores changes until then, and
    // this first one must get through.
    m_initialised = true;
    m_n = std::min(m_analysis.NumHarmonics, HarmonicAnalysis::kRecords - 1);
    m_countEdit.SetWindowText(std::to_string(m_n));  // the change handler stores it back

    // A saved view outside 0 to 3 selects nothing. ApplyView then gets -1, which is neither a
    // spectrum nor an approximation, and shows the table.
    const int view = m_settings.ReadInt("ControlValues", "View", 0);
    m_viewList.SetCurSel(view >= 0 && view <= 3 ? view : -1);
    ApplyView();
    return true;
}

void CSpectrelDlg::RestorePlacement() {
    CRect window;
    GetWindowRect(&window);
    int width = window.Width(), height = window.Height();
    const std::vector<CRect> screens = GetScreenRects();
    const CRect screen = screens.empty() ? CRect(0, 0, 1920, 1080) : screens.front();
    const int cx = m_settings.ReadInt("MainWindow", "WindowCX", 0);
    const int cy = m_settings.ReadInt("MainWindow", "WindowCY", 0);
    // A saved size counts when both parts are non-zero. The inner max keeps the upper limit from
    // falling below the lower one, which std::clamp requires. For a design width of 800, a saved
    // 300 becomes 560, and it is still 560 on a screen 500 wide.
    if (cx != 0 && cy != 0) {
        // Never larger than the screen, never smaller than 70 % of the design.
        width = std::clamp(cx, width * 7 / 10, std::max(width * 7 / 10, screen.Width()));
        height = std::clamp(cy, height * 7 / 10, std::max(height * 7 / 10, screen.Height()));
    }
    // A dialog the user has not placed yet opens in the middle of the
    // window it belongs to, as every dialog does.
    constexpr int kNotSaved = std::numeric_limits<int>::min();
    // The smallest int marks a missing entry, since 0 and negative positions can be real ones.
    int x = m_settings.ReadInt("MainWindow", "WindowX", kNotSaved);
    int y = m_settings.ReadInt("MainWindow", "WindowY", kNotSaved);
    if (x == kNotSaved && y == kNotSaved) {
        MoveWindow(window.left, window.top, width, height, true);
        CenterWindow();
        return;
    }
    // When just one coordinate was saved, the other takes a fixed default instead of centring the
    // window.
    if (x == kNotSaved) x = 100;
    if (y == kNotSaved) y = 80;
    // A window saved beyond an edge is brought half back into view. With a right edge of 1920 and
    // a width of 800, x 1918 becomes 1520, and x -900 becomes -400. At the top y is raised to 0,
    // so the title bar stays within reach.
    const int sx = screen.right, sy = screen.bottom;
    if (x >= sx - 5)
        x = sx - width / 2;
    else if (x <= -width)
        x = -(width / 2);
    if (y >= sy - 5)
        y = sy - height / 2;
    else if (y <= 0)
        y = 0;
    MoveWindow(x, y, width, height, true);
}

// Rebuilds the table with one row per harmonic. Row n holds harmonic n, and CopySelectedHarmonics
// relies on that when it turns selected rows into harmonics.
void CSpectrelDlg::FillList() {
    if (m_list.m_hWnd == nullptr) return;
    m_list.DeleteAllItems();
    for (std::size_t n = 0; n < m_analysis.Harmonics.size(); ++n) {
        const int row = m_list.InsertItem(static_cast<int>(n), std::to_string(n));
        m_list.SetItemText(row, 1, m_analysis.Harmonics[n].AmplitudeText());
        m_list.SetItemText(row, 2, m_analysis.Harmonics[n].PhaseText());
    }
}

// Stores the chosen index in m_view, which the plots read through their callbacks and OnDestroy
// saves, then shows the controls of that view and hides the rest. An index that matches no plot
// falls to the table.
void CSpectrelDlg::ApplyView() {
    m_view = m_viewList.GetCurSel();
    const bool spectrum = m_view == 0 || m_view == 1;
    const bool approximation = m_view == 3;
    const bool table = !spectrum && !approximation;
    auto show = [this](int id, bool visible) {
        if (CWnd* w = GetDlgItem(id)) w->ShowWindow(visible ? SW_SHOW : SW_HIDE);
    };
    show(kSpectrum, spectrum);
    show(kScrollBar, spectrum);
    show(kList, table);
    for (int id : {kApproxLine, kApproxLabel, kHarmonicsLabel, kSpin, kCountEdit, kApproximation})
        show(id, approximation);
    if (spectrum) {
        m_plot.RecalcLayout();
        m_plot.Invalidate(true);
    } else if (approximation) {
        m_approx.RecalcLayout();
        m_approx.Invalidate(true);
    }
}

// Updates both plots, hidden or not, so a later change of view does not start from an old layout.
void CSpectrelDlg::Refresh() {
    FillList();
    m_plot.RecalcLayout();
    m_plot.Invalidate(true);
    m_approx.RecalcLayout();
    m_approx.Invalidate(true);
}

bool CSpectrelDlg::RecomputeQuantity() {
    m_forText.SetWindowText(m_analysis.Selection.Label);
    // A failed read leaves before the analysis, so the harmonics, the table and the plots keep
    // their earlier results.
    if (!m_values.ReadValues(m_analysis.Selection.Key)) return false;
    m_analysis.AnalyseHarmonics(m_values.Segments());
    Refresh();
    return true;
}

// Part and Symmetry affect how the segments are analysed, so the segments already held are used
// again without a new read.
void CSpectrelDlg::RecomputeContour() {
    m_contourText.SetWindowText(SpectrelContourCaption(m_analysis));
    m_analysis.AnalyseHarmonics(m_values.Segments());
    Refresh();
}

// Handles each change of the count box, typed or set by the program. A rejected text leaves m_n
// and the plot as they were.
void CSpectrelDlg::TakeCount() {
    if (!m_initialised) return;
    const std::string text = m_countEdit.GetWindowText();
    unsigned value = 0;
    // The whole text must be digits: "12a" stops before its end, "-3" and " 5" do not parse, and a
    // number too large for unsigned sets ec. "0" is accepted.
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || ec != std::errc() || end != text.data() + text.size()) {
        ShowSpectrelMessage(SpectrelText(kSpectrelTextPositiveInteger));
        return;
    }
    // With 10 harmonics held the highest number is 9, so typing 12 shows the message and puts 9 in
    // the box.
    const unsigned most = static_cast<unsigned>(m_analysis.Harmonics.size()) - 1;
    if (value > most) {
        ShowSpectrelMessage(
            FormatSpectrelText(kSpectrelTextTooManyHarmonics, {std::to_string(most)}));
        value = most;
        m_countEdit.SetWindowText(std::to_string(value));  // raises this handler again, in range
        return;
    }
    // The dialog's count and the analysis's count are kept equal, and the approximation plot is
    // drawn again with the new one.
    m_n = static_cast<int>(value);
    m_analysis.NumHarmonics = m_n;
    m_approx.RecalcLayout();
    m_approx.Invalidate(true);
}

void CSpectrelDlg::CopySelectedHarmonics() {
    if (m_list.GetSelectedCount() == 0) {
        ShowSpectrelMessage(SpectrelText(kSpectrelTextSelectHarmonics));
        return;
    }
    std::string text;
    for (std::size_t n = 0; n < m_analysis.Harmonics.size(); ++n)
        if (m_list.GetItemState(static_cast<int>(n), LVIS_SELECTED) & LVIS_SELECTED)
            text += m_analysis.Harmonics[n].TableLine(static_cast<int>(n));
    CopySpectrelText(m_hWnd, text);
}

void CSpectrelDlg::OpenValuesDialog() {
    // The selection is copied first, so that any result but IDOK can restore it. The values must
    // then be read again to match it.
    const QuantitySelection before = m_analysis.Selection;
    CValuesDlg values(*this);
    if (values.DoModal() != IDOK) {
        m_analysis.Selection = before;
        RecomputeQuantity();
    }
}

void CSpectrelDlg::OpenContourDialog() {
    // CContourDlg writes its choices directly into the analysis, so these copies are what makes
    // cancelling possible.
    const int part = m_analysis.Part, symmetry = m_analysis.Symmetry;
    CContourDlg contour(*this);
    if (contour.DoModal() != IDOK) {
        m_analysis.Part = part;
        m_analysis.Symmetry = symmetry;
        RecomputeContour();
    }
}

bool CSpectrelDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
    const UINT id = static_cast<UINT>(wParam & 0xFFFF);
    const UINT code = static_cast<UINT>((wParam >> 16) & 0xFFFF);
    // Other notifications from the listed controls also return true and do not reach the base
    // class. The copy and save ids come from the popup menu built in OnNotify.
    switch (id) {
        case kViewList:
            if (code == CBN_SELCHANGE) ApplyView();
            return true;
        case kValuesButton:
            if (code == BN_CLICKED) OpenValuesDialog();
            return true;
        case kContourButton:
            if (code == BN_CLICKED) OpenContourDialog();
            return true;
        case kCountEdit:
            if (code == EN_CHANGE) TakeCount();
            return true;
        case kSpectrelCopyAll:
            CopySpectrelText(m_hWnd, m_analysis.TableText());
            return true;
        case kSpectrelCopySelected:
            CopySelectedHarmonics();
            return true;
        case kSpectrelSaveHarmonics:
            SaveSpectrelText(m_analysis.TableText(), PictureName());
            return true;
        case 9:
            OpenHelp(HH_DISPLAY_INDEX);
            return true;
        default:
            return CDialog::OnCommand(wParam, lParam);
    }
}

bool CSpectrelDlg::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) {
    const auto* header = reinterpret_cast<const NMHDR*>(lParam);
    if (header != nullptr && header->idFrom == static_cast<std::uintptr_t>(kList) &&
        header->code == NM_RCLICK) {
        CMenu menu;
        if (menu.CreatePopupMenu()) {
            menu.AppendMenu(MF_STRING, kSpectrelCopyAll, "Copy &All Harmonics");
            menu.AppendMenu(MF_STRING, kSpectrelCopySelected, "Copy &Selected Harmonics");
            menu.AppendMenu(MF_SEPARATOR);
            menu.AppendMenu(MF_STRING, kSpectrelSaveHarmonics, "Save &Harmonics as...");
            // The menu is placed in screen coordinates, as the cursor position is given. The
            // chosen item arrives later as a command in OnCommand, because this window is the
            // menu's owner.
            const CPoint at = GetCursorPos();
            menu.TrackPopupMenu(TPM_LEFTALIGN | TPM_LEFTBUTTON, at.x, at.y, this);
        }
        *result = 0;
        return true;
    }
    return CDialog::OnNotify(wParam, lParam, result);
}

// The bar's messages come to the dialog as its parent, so they are passed on to the spectrum plot,
// which was given the bar.
void CSpectrelDlg::OnHScroll(UINT code, UINT pos, CScrollBar* bar) {
    m_plot.OnScroll(code, pos);
    CDialog::OnHScroll(code, pos, bar);
}

void CSpectrelDlg::MoveControl(int id, int dx, int dy, unsigned flags) {
    CWnd* control = GetDlgItem(id);
    if (control == nullptr) return;
    CRect r;
    control->GetWindowRect(&r);
    // MoveWindow expects a child's rectangle in the parent's client coordinates, while
    // GetWindowRect gives screen ones. With dx 20, dy 10 and kMoveDown | kWiden, (10, 200, 300,
    // 215) becomes (10, 210, 320, 225).
    ScreenToClient(&r);
    if (flags & kMoveRight) r.OffsetRect(dx, 0);
    if (flags & kMoveDown) r.OffsetRect(0, dy);
    if (flags & kWiden) r.right += dx;
    if (flags & kHeighten) r.bottom += dy;
    control->MoveWindow(r, true);
}

void CSpectrelDlg::OnSize(UINT type, int cx, int cy) {
    CDialog::OnSize(type, cx, cy);
    // A minimised window reports 0. Taking that as a size would shrink the controls by the whole
    // client area, so the last real size is kept.
    if (cx == 0 || cy == 0) return;
    // The first real size moves nothing. It becomes the starting point for later differences and
    // the base of the minimum size in WindowProc.
    if (m_firstSize) {
        m_firstSize = false;
        m_firstCx = m_lastCx = cx;
        m_firstCy = m_lastCy = cy;
        return;
    }
    // Controls move by the change since the last size, not since the first. Growing from 600 to
    // 640 gives dx 40, and the next call measures from 640, so each step is applied once.
    const int dx = cx - m_lastCx, dy = cy - m_lastCy;
    if (dx == 0 && dy == 0) return;
    MoveControl(kForText, dx, dy, kWiden);
    MoveControl(kValuesButton, dx, dy, kMoveRight);
    MoveControl(kViewLabel, dx, dy, kMoveRight);
    MoveControl(kViewList, dx, dy, kMoveRight);
    MoveControl(kContourText, dx, dy, kWiden);
    MoveControl(kContourButton, dx, dy, kMoveRight);
    MoveControl(kList, dx, dy, kWiden | kHeighten);
    MoveControl(kSpectrum, dx, dy, kWiden | kHeighten);
    MoveControl(kScrollBar, dx, dy, kMoveDown | kWiden);
    MoveControl(kApproxLine, dx, dy, kWiden);
    MoveControl(kApproximation, dx, dy, kWiden | kHeighten);
    MoveControl(IDOK, dx, dy, kMoveRight | kMoveDown);
    MoveControl(9, dx, dy, kMoveRight | kMoveDown);
    m_lastCx = cx;
    m_lastCy = cy;
    // Sizes that arrive while OnInitDialog is still at work skip the plots' layout.
    if (m_initialised) {
        m_plot.RecalcLayout();
        m_approx.RecalcLayout();
    }
    Invalidate(true);
}

bool SpectrelIsHelpKey(const MSG* msg) {
    return msg != nullptr && msg->message == WM_KEYDOWN && msg->wParam == VK_F1;
}

void CSpectrelDlg::OpenHelp(unsigned command, std::uint32_t contextId) {
    // What the book cannot answer is told in the add-in's own message box.
    std::string error;
    if (m_helpFile.empty()) {
        ShowSpectrelMessage(
            "The help of the harmonics add-in was not found (the folder spectrel "
            "of the program's help).");
        return;
    }
    // The page is looked up first, because this call supplies the error text to show. The help
    // window opens only when a page was found.
    if (HtmlHelpPage(m_helpFile, command, contextId, std::string(), &error).empty()) {
        ShowSpectrelMessage(error);
        return;
    }
    HtmlHelp(this, m_helpFile, command, contextId);
}

bool CSpectrelDlg::PreTranslateMessage(MSG* msg) {
    // The help key is handled here, whichever control has the focus.
    if (SpectrelIsHelpKey(msg)) {
        OpenHelp(HH_DISPLAY_INDEX);
        return true;
    }
    return CDialog::PreTranslateMessage(msg);
}

LRESULT CSpectrelDlg::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    // Until the first size is known there is no base for a minimum, so earlier requests go to the
    // base class alone. Afterwards the base class runs first and its minimum is overwritten.
    if (message == WM_GETMINMAXINFO && !m_firstSize) {
        LRESULT result = CDialog::WindowProc(message, wParam, lParam);
        auto* info = reinterpret_cast<MINMAXINFO*>(lParam);
        if (info != nullptr) {
            // The outer frame around 70 % of the first client size.
            CRect window, client;
            GetWindowRect(&window);
            GetClientRect(&client);
            // The limit applies to the outer window, so the frame is added. A first client width
            // of 600 with a frame of 16 gives 420 + 16 = 436.
            info->ptMinTrackSize.x = m_firstCx * 7 / 10 + (window.Width() - client.Width());
            info->ptMinTrackSize.y = m_firstCy * 7 / 10 + (window.Height() - client.Height());
        }
        return result;
    }
    return CDialog::WindowProc(message, wParam, lParam);
}

// Saves the outer rectangle under the keys RestorePlacement reads, while the window still exists
// to be measured, and calls the base class last.
void CSpectrelDlg::OnDestroy() {
    CRect window;
    GetWindowRect(&window);
    m_settings.WriteInt("MainWindow", "WindowX", window.left);
    m_settings.WriteInt("MainWindow", "WindowY", window.top);
    m_settings.WriteInt("MainWindow", "WindowCX", window.Width());
    m_settings.WriteInt("MainWindow", "WindowCY", window.Height());
    m_settings.WriteInt("ControlValues", "View", m_view);
    m_analysis.SaveSettings(m_settings);
    CDialog::OnDestroy();
}
