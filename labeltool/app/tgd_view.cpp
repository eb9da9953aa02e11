/*
 * Runs the multi-page view: one dialog form fills the window, and ShowPage shows and hides its
 * controls to make the pages. Control messages reach the view through CTgdFormPane, which offers
 * them to OnFormCommand and OnFormNotify, while menu commands arrive in OnCmdMsg; both routes end
 * in the same action methods. Those work on the CTGDDoc, and after a change to its values the
 * lists are filled again from it, so a list row number serves as an index into the document's
 * values or problems. OnCreate has to build the form first, then OnInitialUpdate fills the fixed
 * parts once; until then OnUpdate does nothing.
 */
#include "labeltool/app/tgd_view.h"

#include "labeltool/app/value_dlg.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <iterator>

#include "labeltool/app/analysis_doc.h"
#include "labeltool/app/label_tree_pictures.h"
#include "labeltool/app/result_plot.h"
#include "labeltool/app/tgd_resources.h"
#include "labeltool/engine/common_helpers.h"
#include "labeltool/engine/cv_connection.h"
#include "labeltool/engine/engine_ui.h"
#include "platform/com/com_error.h"
#include "platform/message_box.h"
#include "platform/registry/profile.h"
#include "platform/resources.h"
#include "platform/resources/dialog_template.h"
#include "platform/win/clipboard.h"
#include "platform/win/controls.h"
#include "platform/win/file_dialog.h"
#include "platform/win/html_view.h"
#include "platform/win/image_list.h"
#include "platform/win/mdi.h"
#include "platform/win/menu.h"
#include "platform/win/win_app.h"

namespace {

// Controls of the shared pages.
constexpr int kTgdStartControls[] = {CTGDView::kIdStartText, CTGDView::kIdKinds,
                                     CTGDView::kIdBaseLabel, CTGDView::kIdBaseField,
                                     CTGDView::kIdBaseButton};
constexpr int kTgdPlotControls[] = {CTGDView::kIdPlotXLabel, CTGDView::kIdPlotX,
                                    CTGDView::kIdPlotYLabel, CTGDView::kIdPlotY};
// Slot i here belongs to slot i of the array GetPageButtons fills, so the two must keep the same
// order.
constexpr int kTgdPageButtons[] = {CTGDView::kIdButton1, CTGDView::kIdButton2,
                                   CTGDView::kIdButton3, CTGDView::kIdButton4};
// Indexed by page number. The entry at kKindPage is not read, because InitialiseOnce takes that
// name from GetKindPageName. The table has six entries, so GetPageCount must not return more than
// six.
constexpr unsigned kTgdPageNames[] = {338, 339, 0, 341, 342, 510};
// Indexed by analysis kind: the tab position is the same number that GetAnalysisKind returns and
// SwitchAnalysisKind writes to the profile.
constexpr unsigned kTgdKindTabNames[] = {503, 504, 543};

// Commands of the views' pop-up menus.
constexpr UINT kTgdCmdAddValues = 104;
constexpr UINT kTgdCmdEditValue = 105;
constexpr UINT kTgdCmdDeleteValues = 106;
constexpr UINT kTgdCmdMoveUp = 107;
constexpr UINT kTgdCmdMoveDown = 108;
constexpr UINT kTgdCmdGetResults = 148;
// The number is also that of the menu kTgdIdrValuesMenu. The two don't clash, since one is a
// command id and the other is used to load a menu.
constexpr UINT kTgdCmdViewModel = 138;
constexpr UINT kTgdCmdViewField = 150;
constexpr UINT kTgdCmdViewContours = 151;

// How a control follows the view's size: it moves and grows by the given
// shares (0 or 1) of the width and height change.
struct TgdAnchor {
    int id;
    // Example for a control with 0, 1, 1, 0 when the view is 100 wider and 40 higher than the
    // form: the rectangle (10, 200)-(300, 220) becomes (10, 240)-(400, 260). It moves down with
    // the bottom edge and its right side follows the width.
    int moveX, moveY, growX, growY;
};
constexpr TgdAnchor kTgdAnchors[] = {
    {CTGDView::kIdPages, 0, 0, 1, 1},      {CTGDView::kIdAddValues, 1, 0, 0, 0},
    {CTGDView::kIdKindButton, 1, 0, 0, 0}, {CTGDView::kIdRun, 1, 0, 0, 0},
    {CTGDView::kIdButton1, 1, 0, 0, 0},    {CTGDView::kIdButton2, 1, 0, 0, 0},
    {CTGDView::kIdButton3, 1, 0, 0, 0},    {CTGDView::kIdButton4, 1, 0, 0, 0},
    {1038, 1, 0, 0, 0},                    {1028, 1, 0, 0, 0},
    {CTGDView::kIdStartText, 0, 0, 1, 1},  {CTGDView::kIdKinds, 0, 1, 1, 0},
    {CTGDView::kIdBaseLabel, 0, 1, 0, 0},  {CTGDView::kIdBaseField, 0, 1, 1, 0},
    {CTGDView::kIdBaseButton, 1, 1, 0, 0}, {CTGDView::kIdValues, 0, 0, 1, 1},
    {CTGDView::kIdResults, 0, 0, 1, 1},    {CTGDView::kIdNotice, 0, 1, 1, 0},
    {CTGDView::kIdPlot, 0, 0, 1, 1},       {1004, 0, 0, 1, 1},
    {1017, 0, 0, 1, 1},                    {1021, 0, 0, 1, 1},
    {1025, 1, 0, 0, 0},
    // The tolerance view's plot kind and histogram value (CTAView).
    {1034, 1, 0, 0, 0},
    {1036, 0, 0, 1, 0},
};

// Gives the last write time as whole seconds of the system clock, so that it can be compared with
// the document's times. The fraction is dropped: a write at 1000.9 gives 1000 and doesn't count as
// later than 1000. A time that can't be read gives 0, which is not later than a positive
// generation time.
std::int64_t TgdFileSeconds(const std::string& path) {
    std::error_code error;
    const auto written = std::filesystem::last_write_time(path, error);
    if (error) return 0;
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::file_clock::to_sys(written).time_since_epoch())
        .count();
}

// The error_code form of exists reports a failed lookup as false instead of throwing.
bool TgdFileExists(const std::string& path) {
    std::error_code error;
    return !path.empty() && std::filesystem::exists(path, error);
}

// Only a count of exactly 1 gets no ending, so 0 takes the "s" as well.
std::string TgdPlural(int count) { return count == 1 ? "" : "s"; }

}  // namespace

// With a least width of 90, a heading of 10 characters needs 10 * 7 + 20 = 90 and just fits the
// minimum, while one of 12 characters gets 104. The length is counted in bytes.
int TgdColumnWidth(const std::string& heading, int least) {
    // About the width of the heading in the list's font, with room for the
    // sort mark and the margins.
    return std::max(least, static_cast<int>(heading.size()) * 7 + 20);
}

namespace {

}  // namespace

// ---------------------------------------------------------------------------
// CTgdFormPane.

bool CTgdFormPane::OnCommand(WPARAM wParam, LPARAM lParam) {
    // In WM_COMMAND lParam holds the window of the sending control and is 0 for menus and
    // shortcuts, so only messages of the form's controls are offered to the view. What the view
    // turns down goes on to the dialog's own handling.
    if (lParam != 0 && m_view.OnFormCommand(LOWORD(wParam), HIWORD(wParam))) return true;
    return CDialog::OnCommand(wParam, lParam);
}

bool CTgdFormPane::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) {
    const auto* header = reinterpret_cast<const NMHDR*>(lParam);
    // The view writes its answer through result, which the list's custom drawing depends on. When
    // it returns true the dialog is not asked, so that answer stays as it is.
    if (header != nullptr && m_view.OnFormNotify(*header, result)) return true;
    return CDialog::OnNotify(wParam, lParam, result);
}

// ---------------------------------------------------------------------------
// CTGDView: creation and layout.

CTGDView::CTGDView() : m_form(*this) {}

CTGDView::~CTGDView() = default;

// Gives null both when there is no document and when it is of another class, so callers have to
// test the result.
CTGDDoc* CTGDView::GetTgdDocument() const { return dynamic_cast<CTGDDoc*>(GetDocument()); }

// Builds the form and takes hold of its controls. Returning -1 makes the creation of the window
// fail, which happens when the base class refuses, when GetFormId names no known template or when
// the form can't be created.
int CTGDView::OnCreate(void* createStruct) {
    if (CViewWindow::OnCreate(createStruct) == -1) return -1;
    const Resources::DialogTemplate* form = Resources::FindDialogTemplate(GetFormId());
    if (form == nullptr || !m_form.CreateIndirect(*form, this, true)) return -1;
    m_form.ShowWindow(SW_SHOW);
    CRect formRect;
    m_form.GetWindowRect(&formRect);
    // The size the template gives the form. OnSize uses it as the smallest form size and measures
    // the extra room from it.
    m_formSize = CSize(formRect.Width(), formRect.Height());
    // The places are noted before the first layout moves anything, in the form's client
    // coordinates, which MoveWindow expects for child controls. A form that lacks some of the
    // listed controls simply gets no entry for them, so one table can serve different forms.
    for (const TgdAnchor& anchor : kTgdAnchors) {
        if (CWnd* control = m_form.GetDlgItem(anchor.id)) {
            CRect rect;
            control->GetWindowRect(&rect);
            m_form.ScreenToClient(&rect);
            m_originalRects[anchor.id] = rect;
        }
    }
    // The template has already created these controls. Subclassing ties the members to them, so it
    // has to come after CreateIndirect.
    m_values.SubclassDlgItem(kIdValues, &m_form);
    m_results.SubclassDlgItem(kIdResults, &m_form);
    m_plot = std::make_unique<CPlotButton>(*this);
    m_plot->SubclassDlgItem(kIdPlot, &m_form);
    // The template's text control only marks the place: it is hidden, and an HTML view with the
    // next id is put on the same rectangle. If that view can't be created the pointer is emptied,
    // and the later uses of m_startText test for that.
    if (CWnd* placeholder = m_form.GetDlgItem(kIdStartText)) {
        CRect rect;
        placeholder->GetWindowRect(&rect);
        m_form.ScreenToClient(&rect);
        placeholder->ShowWindow(SW_HIDE);
        m_startText = std::make_unique<CHtmlView>();
        if (!m_startText->Create(WS_CHILD | WS_VISIBLE | WS_BORDER, rect, &m_form, kIdStartText + 1))
            m_startText.reset();
    }
    return 0;
}

void CTGDView::OnSize(UINT type, int cx, int cy) {
    CViewWindow::OnSize(type, cx, cy);
    // Sizes can arrive before OnCreate has made the form, and a minimised window reports 0 by 0.
    // In both cases the last layout is left alone.
    if (m_form.m_hWnd == nullptr || cx <= 0 || cy <= 0) return;
    // The form never gets smaller than its template (the view clips it);
    // larger, its controls keep their places against the edges they belong
    // to and the lists and pages take the new room. Every size is laid out
    // from the template's places, so shrinking and growing lose nothing.
    const int dx = std::max(0, cx - m_formSize.cx);
    // For a 600 by 400 form in a 750 by 380 view, dx is 150 and dy is 0 rather than -20: the form
    // becomes 750 by 400 and its lowest 20 pixels are cut off by the view.
    const int dy = std::max(0, cy - m_formSize.cy);
    m_form.MoveWindow(0, 0, m_formSize.cx + dx, m_formSize.cy + dy);
    for (const TgdAnchor& anchor : kTgdAnchors) {
        CWnd* control = m_form.GetDlgItem(anchor.id);
        const auto original = m_originalRects.find(anchor.id);
        if (control == nullptr || original == m_originalRects.end()) continue;
        CRect rect = original->second;
        rect.OffsetRect(anchor.moveX * dx, anchor.moveY * dy);
        rect.right += anchor.growX * dx;
        rect.bottom += anchor.growY * dy;
        control->MoveWindow(rect);
        // The HTML view has no anchor of its own; it takes the rectangle just worked out for its
        // hidden placeholder.
        if (anchor.id == kIdStartText && m_startText) m_startText->MoveWindow(rect);
    }
    // On the other pages the plot is not brought up to date here; ShowPage does it when the plots
    // page is entered.
    if (m_nPage == kPlotsPage) UpdatePlot();
}

// Does nothing until the plot button exists and is tied to a control, so it may be called at any
// point, for instance from RebuildResultsTable.
void CTGDView::UpdatePlot() {
    if (!m_plot || m_plot->m_hWnd == nullptr) return;
    m_plot->Update();
    m_plot->Invalidate(true);
}

void CTGDView::OnDestroy() {
    if (m_onDestroy) m_onDestroy();
    CViewWindow::OnDestroy();
}

// ---------------------------------------------------------------------------
// Pages.

void CTGDView::InitialiseOnce() {
    // Fills in what doesn't change with the document's contents: tab names, start text and the
    // fixed list columns. Running it twice would insert the tabs and columns a second time, which
    // m_bInitialised prevents. The tab messages carry the text pointer itself in lParam, not a
    // TCITEM structure.
    CWnd* pages = m_form.GetDlgItem(kIdPages);
    for (int page = 0; page < GetPageCount(); ++page) {
        const unsigned name = page == kKindPage ? GetKindPageName() : kTgdPageNames[page];
        const std::string text = LoadResString(name);
        pages->SendMessage(TCM_INSERTITEM, static_cast<WPARAM>(page),
                           reinterpret_cast<LPARAM>(text.c_str()));
    }
    CWnd* kinds = m_form.GetDlgItem(kIdKinds);
    for (int kind = 0; kind < 3; ++kind) {
        const std::string text = LoadResString(kTgdKindTabNames[kind]);
        kinds->SendMessage(TCM_INSERTITEM, static_cast<WPARAM>(kind),
                           reinterpret_cast<LPARAM>(text.c_str()));
    }
    if (const CTGDDoc* doc = GetTgdDocument())
        kinds->SendMessage(TCM_SETCURSEL, static_cast<WPARAM>(doc->GetAnalysisKind()));
    if (m_startText)
        m_startText->SetHtml("<html><body style='background:#f0f0f0'>" +
                             LoadResString(GetStartTextId()) + "</body></html>");
    m_values.SetExtendedStyle(LVS_EX_FULLROWSELECT);
    // The list receives only a plain pointer, so the view keeps the images in a member for as long
    // as the list uses them. Without images the list still works, just without pictures.
    m_valueImages = MakeTgdTreeImages(kTgdBitmapQuantities);
    if (m_valueImages != nullptr) m_values.SetImageList(m_valueImages.get(), LVSIL_SMALL);
    m_values.InsertColumn(0, LoadResString(343), LVCFMT_LEFT, 220);
    m_values.InsertColumn(1, LoadResString(ValueSummaryHeading()), LVCFMT_LEFT, 130);
    m_results.SetExtendedStyle(LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES | LVS_EX_INFOTIP);
    // Only the first column is made here. RebuildResultsTable adds the others and, when it starts
    // again, deletes from column 1 on.
    m_results.InsertColumn(0, LoadResString(243), LVCFMT_RIGHT, 50);
    m_results.SetColumnTip(0, LoadResString(345).c_str());
    // From here on OnUpdate does its work; it must be set last, as OnUpdate relies on the columns
    // and tabs being there.
    m_bInitialised = true;
}

void CTGDView::OnInitialUpdate() {
    CViewWindow::OnInitialUpdate();
    // Updates sent before this point were dropped by OnUpdate, which is why it is called directly
    // below. The lists are filled before SelectPage, so the page is shown with its contents in
    // place.
    if (!m_bInitialised) InitialiseOnce();
    CTGDDoc* doc = GetTgdDocument();
    int page = doc != nullptr ? doc->m_nPage : 0;
    if (page < 0 || page >= GetPageCount()) page = 0;
    if (doc != nullptr) doc->m_nPage = page;
    OnUpdate(nullptr, 0, nullptr);
    SelectPage(page);
}

void CTGDView::OnUpdate(CView*, std::intptr_t hint, void* object) {
    if (!m_bInitialised) return;
    // With this hint object points to an int holding the page number. Only the page changes; the
    // lists are not filled again.
    if (hint == CTGDDoc::kShowPageHint && object != nullptr) {
        SelectPage(*static_cast<const int*>(object));
        return;
    }
    const CTGDDoc* doc = GetTgdDocument();
    m_form.SetDlgItemText(kIdBaseField, doc != nullptr ? doc->m_strBaseProblem : std::string());
    // This also rebuilds the results table, whose columns depend on the values.
    RefillValuesList();
    RefillSettingsPage();
    RefreshValueSummary();
    ShowOutdatedNotice();
}

// Changes the page from code: it sets the tab, stores the page in the document and shows the
// controls. A number out of range gives page 0. A click on a tab takes the path through
// OnFormNotify, where the tab has already changed.
void CTGDView::SelectPage(int page) {
    if (page < 0 || page >= GetPageCount()) page = 0;
    m_form.GetDlgItem(kIdPages)->SendMessage(TCM_SETCURSEL, static_cast<WPARAM>(page));
    if (CTGDDoc* doc = GetTgdDocument()) doc->m_nPage = page;
    ShowPage(page);
}

// Gives the text id for each of the four page buttons; 0 means the button is hidden on that page.
// What a button does is decided separately in OnFormCommand from the page and button number, so a
// change here has to be matched there: on the values page the order is edit, delete, up, down, and
// on the results and plots pages it is model, field, contours.
void CTGDView::GetPageButtons(int page, unsigned (&ids)[4]) const {
    std::fill(std::begin(ids), std::end(ids), 0u);
    if (page == kValuesPage) {
        ids[0] = 347;
        ids[1] = 350;
        ids[2] = 353;
        ids[3] = 356;
    } else if (page == kResultsPage || page == kPlotsPage) {
        ids[0] = 349;
        ids[1] = 352;
        ids[2] = 355;
    }
}

std::vector<int> CTGDView::GetKindPageControls(int) const { return {}; }

void CTGDView::ShowPage(int page) {
    // Set first, because ShowOutdatedNotice at the end, and the button handlers later, decide by
    // m_nPage.
    m_nPage = page;
    for (int id : kTgdStartControls) ShowControl(id, page == kStartPage);
    if (m_startText) m_startText->ShowWindow(page == kStartPage ? SW_SHOW : SW_HIDE);
    // The loop over the start controls has just shown the placeholder on the start page; it must
    // go away again so that it doesn't lie over the HTML view.
    ShowControl(kIdStartText, false);
    ShowControl(kIdValues, page == kValuesPage);
    ShowControl(kIdResults, page == kResultsPage);
    for (int id : kTgdPlotControls) ShowControl(id, page == kPlotsPage);
    ShowControl(kIdPlot, page == kPlotsPage);
    // The statistics page is handled last, so a control listed for both pages would end up hidden
    // on the kind page. Each control should belong to just one of the two lists.
    for (int kindPage : {kKindPage, kStatisticsPage}) {
        for (int id : GetKindPageControls(kindPage)) ShowControl(id, page == kindPage);
    }
    unsigned buttons[4];
    GetPageButtons(page, buttons);
    for (int i = 0; i < 4; ++i) {
        if (buttons[i] == 0)
            ShowControl(kTgdPageButtons[i], false);
        else
            SetControlText(kTgdPageButtons[i], buttons[i]);
    }
    if (page == kPlotsPage) {
        const CTGDDoc* doc = GetTgdDocument();
        // The boxes are filled anew on every visit, as the values may have changed. Entry 0 is the
        // step and entry n + 1 is value n.
        for (int id : {kIdPlotX, kIdPlotY}) {
            CWnd* combo = m_form.GetDlgItem(id);
            combo->SendMessage(CB_RESETCONTENT);
            const std::string step = LoadResString(243);
            combo->SendMessage(CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(step.c_str()));
            if (doc != nullptr) {
                for (const CLValDescr& value : doc->m_values) {
                    const std::string name = value.GetName();
                    combo->SendMessage(CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name.c_str()));
                }
            }
        }
        const int count = doc != nullptr ? static_cast<int>(doc->m_values.size()) + 1 : 1;
        // The document stores value indexes with -1 for the step, so adding 1 gives the entry.
        // With 3 values there are 4 entries: a stored 2 selects entry 3, while a stored 5 gives 6,
        // is out of range and falls back to the step for x and to the first value for y. Without
        // values both fall back to entry 0.
        int x = doc != nullptr ? doc->m_nPlotX + 1 : 0;
        int y = doc != nullptr ? doc->m_nPlotY + 1 : 1;
        if (x < 0 || x >= count) x = 0;
        if (y < 0 || y >= count) y = count > 1 ? 1 : 0;
        m_form.GetDlgItem(kIdPlotX)->SendMessage(CB_SETCURSEL, static_cast<WPARAM>(x));
        m_form.GetDlgItem(kIdPlotY)->SendMessage(CB_SETCURSEL, static_cast<WPARAM>(y));
        UpdatePlot();
    }
    ShowOutdatedNotice();
}

// The notice appears only on the results and statistics pages. ProblemsOutdated gives the reason
// and text 357 is added to it; otherwise the text is emptied and the control hidden, so no old
// reason stays behind.
void CTGDView::ShowOutdatedNotice() {
    std::string reason;
    bool show = false;
    if ((m_nPage == kResultsPage || m_nPage == kStatisticsPage) &&
               ProblemsOutdated(&reason)) {
        reason += LoadResString(357);
        show = true;
    }
    m_form.SetDlgItemText(kIdNotice, show ? reason : std::string());
    ShowControl(kIdNotice, show);
}

// Tells whether the generated problems no longer match what they were made from. The checks stop
// at the first one that applies, so their order decides which reason is shown. Without a base
// problem or a generation time there is nothing to compare, and the answer is false. The reason
// may be null when only the answer is wanted.
bool CTGDView::ProblemsOutdated(std::string* reason) const {
    const CTGDDoc* doc = GetTgdDocument();
    if (doc == nullptr || doc->m_strBaseProblem.empty() || doc->m_tGenerated == 0) return false;
    // Returns true whether or not the text is wanted, so each check can store its reason and leave
    // in one statement.
    auto say = [reason](std::string text) {
        if (reason != nullptr) *reason = std::move(text);
        return true;
    };
    if (!doc->m_bGenerationOk) return say(LoadResString(367));
    if (doc->m_bFilesMissing) return say(LoadResString(368));
    // Only a later time counts: settings changed at 520 make problems generated at 500 outdated,
    // while equal times do not.
    if (doc->m_tGenerated < doc->m_tSettings)
        return say(FormatResString(369, {doc->GetSettingsName()}));
    if (doc->m_strRecordedBaseProblem != doc->m_strBaseProblem) return say(LoadResString(370));
    // Without the file there is no time to compare, so the check ends here with false and the
    // model, data and library are not looked at. The model and a recorded data file are treated
    // the same way below.
    if (!TgdFileExists(doc->m_strBaseProblem)) return false;
    if (TgdFileSeconds(doc->m_strBaseProblem) > doc->m_tGenerated) return say(LoadResString(371));
    if (!TgdFileExists(doc->m_strRecordedModel)) return false;
    if (TgdFileSeconds(doc->m_strRecordedModel) > doc->m_tGenerated) return say(LoadResString(372));
    if (!doc->m_strRecordedData.empty()) {
        if (!TgdFileExists(doc->m_strRecordedData)) return false;
        if (TgdFileSeconds(doc->m_strRecordedData) > doc->m_tGenerated)
            return say(LoadResString(373));
    }
    // A library that can't be found is passed over, since a missing file fails only this condition
    // and nothing follows it.
    if (TgdFileExists(doc->m_strRecordedLibrary) &&
        TgdFileSeconds(doc->m_strRecordedLibrary) > doc->m_tGenerated)
        return say(LoadResString(374));
    return false;
}

// ---------------------------------------------------------------------------
// Lists.

void CTGDView::RefillValuesList() {
    // Emptying the list also loses the selection, so a caller that wants to keep it has to set it
    // again, as MoveValues does.
    m_values.DeleteAllItems();
    const CTGDDoc* doc = GetTgdDocument();
    if (doc != nullptr) {
        for (std::size_t i = 0; i < doc->m_values.size(); ++i) {
            // The picture is the one the value's quantity had in the value
            // dialog's tree.
            const int row =
                m_values.InsertItem(LVIF_TEXT | LVIF_IMAGE, static_cast<int>(i),
                                    doc->m_values[i].GetName(), 0, 0, doc->m_values[i].m_nImage, 0);
            m_values.SetItemText(row, 1, ValueSummaryText(i));
        }
    }
    // The results table has a column for each value, so a change in the values' number, names or
    // order has to reach it too.
    RebuildResultsTable();
}

void CTGDView::RebuildResultsTable() {
    m_results.DeleteAllItems();
    m_results.DeleteColumnTips();
    // Deleting column 1 moves the next one into its place, so the loop repeats the same index
    // until nothing is left but column 0.
    while (m_results.DeleteColumn(1)) {
    }
    const CTGDDoc* doc = GetTgdDocument();
    if (doc == nullptr) return;
    // Column order: the problem, every variation's columns, every value;
    // the cells read value index values + k for the k-th variation column.
    const int valueCount = static_cast<int>(doc->m_values.size());
    std::vector<int> cellIndexes;
    int column = 1;
    for (const CLVariation& variation : doc->m_variations) {
        // A free move varies two quantities and so takes two columns, named by GetVariableName(0)
        // and GetVariableName(1).
        const int width = variation.IsFreeMove() ? 2 : 1;
        for (int part = 0; part < width; ++part) {
            const std::string heading = variation.GetVariableName(part);
            m_results.InsertColumn(column, heading, LVCFMT_RIGHT, TgdColumnWidth(heading, 90));
            m_results.SetColumnTip(column++, variation.m_strDescription.empty()
                                                 ? nullptr
                                                 : variation.m_strDescription.c_str());
            // The current length of the vector is k, which holds only because the variations are
            // added before the values. With 2 values, one plain variation and one free move, the
            // indexes become 2, 3, 4 and then 0, 1 for the value columns.
            cellIndexes.push_back(valueCount + static_cast<int>(cellIndexes.size()));
        }
    }
    for (int v = 0; v < valueCount; ++v) {
        const std::string heading = doc->m_values[static_cast<std::size_t>(v)].GetName();
        m_results.InsertColumn(column, heading, LVCFMT_RIGHT, TgdColumnWidth(heading, 90));
        m_results.SetColumnTip(column++);
        cellIndexes.push_back(v);
    }
    // The starting marks lie the wrong way round, so the first real result replaces both. A value
    // without a result in the problems keeps a maximum below its minimum.
    m_maxima.assign(doc->m_values.size(), -1e40);
    m_minima.assign(doc->m_values.size(), 1e40);
    for (const CLProblem& problem : doc->m_problems) {
        // A problem may hold fewer results than there are values, for instance after values were
        // added, so both lengths limit the loop.
        for (std::size_t v = 0; v < doc->m_values.size() && v < problem.m_results.size(); ++v) {
            const double value = problem.m_results[v].m_dValue;
            if (IsNoValue(value)) continue;
            m_maxima[v] = std::max(m_maxima[v], value);
            m_minima[v] = std::min(m_minima[v], value);
        }
    }
    for (std::size_t row = 0; row < doc->m_problems.size(); ++row) {
        const CLProblem& problem = doc->m_problems[row];
        // Index -1 asks for the text of the problem's own column; the other cells go through
        // cellIndexes, shifted by one for that first column.
        const int item = m_results.InsertItem(static_cast<int>(row), problem.GetValueText(-1));
        for (std::size_t c = 0; c < cellIndexes.size(); ++c)
            m_results.SetItemText(item, static_cast<int>(c) + 1,
                                  problem.GetValueText(cellIndexes[c]));
    }
    UpdatePlot();
}

// The search starts after the given row, so the rows come out in ascending order. DeleteValues and
// MoveValues depend on that order.
std::vector<int> CTGDView::SelectedValues() const {
    std::vector<int> rows;
    for (int i = m_values.GetNextItem(-1, LVNI_SELECTED); i >= 0;
         i = m_values.GetNextItem(i, LVNI_SELECTED))
        rows.push_back(i);
    return rows;
}

std::vector<int> CTGDView::SelectedProblems() const {
    std::vector<int> rows;
    for (int i = m_results.GetNextItem(-1, LVNI_SELECTED); i >= 0;
         i = m_results.GetNextItem(i, LVNI_SELECTED))
        rows.push_back(i);
    return rows;
}

// ---------------------------------------------------------------------------
// Commands.

bool CTGDView::RequireBaseProblem() const {
    // Shows the message itself when no base problem is set, so callers only have to return on
    // false.
    const CTGDDoc* doc = GetTgdDocument();
    if (doc != nullptr && !doc->m_strBaseProblem.empty()) return true;
    ShowTgdMessage(174);
    return false;
}

void CTGDView::ShowTgdMessage(unsigned id) const {
    CurrentEngineUi().ShowMessage(LoadResString(id));
}

void CTGDView::AddValues() {
    if (!RequireBaseProblem()) return;
    // The page is switched before the dialog opens, and nothing here switches it back if the
    // dialog is cancelled.
    SelectPage(kValuesPage);
    if (CTGDDoc* doc = GetTgdDocument()) RunAddValuesDialog(*this, *doc);
}

void CTGDView::EditValue() {
    if (SelectedValues().empty()) {
        ShowTgdMessage(137);
        return;
    }
    // With several rows selected only the first, uppermost one is edited.
    if (CTGDDoc* doc = GetTgdDocument()) RunEditValueDialog(*this, *doc, SelectedValues().front());
}

void CTGDView::EditSettingsItem() {}

void CTGDView::DeleteValues() {
    CTGDDoc* doc = GetTgdDocument();
    const std::vector<int> rows = SelectedValues();
    if (doc == nullptr || rows.empty()) {
        ShowTgdMessage(137);
        return;
    }
    const std::string question =
        rows.size() == 1 ? FormatResString(192, {m_values.GetItemText(rows.front(), 0)})
                         : FormatResString(191, {static_cast<int>(rows.size())});
    if (!CurrentEngineUi().AskYesNo(question)) return;
    // From the last selected value down, so the indexes stay right; every
    // problem's results close up and end with the no-value mark.
    int removed = 0;
    for (auto it = rows.rbegin(); it != rows.rend(); ++it) {
        const std::size_t index = static_cast<std::size_t>(*it);
        if (index >= doc->m_values.size()) continue;
        doc->m_values.erase(doc->m_values.begin() + static_cast<std::ptrdiff_t>(index));
        for (CLProblem& problem : doc->m_problems) {
            // The value is already erased, so size + 1 is the count from before; filling up to it
            // makes sure the index exists. Deleting rows 1 and 3 of results a b c d gives a b c -
            // and then a c - -, so the vector keeps its length and each result stays under its
            // value.
            if (problem.m_results.size() < doc->m_values.size() + 1)
                problem.m_results.resize(doc->m_values.size() + 1);
            problem.m_results.erase(problem.m_results.begin() +
                                    static_cast<std::ptrdiff_t>(index));
            problem.m_results.push_back(CLResult{});
        }
        ++removed;
    }
    if (removed > 0) {
        RefillValuesList();
        RefreshValueSummary();
        doc->SetModifiedFlag();
    }
    CurrentEngineUi().SetStatusText(FormatResString(364, {removed, TgdPlural(removed)}));
}

void CTGDView::MoveValues(int direction) {
    CTGDDoc* doc = GetTgdDocument();
    std::vector<int> rows = SelectedValues();
    if (doc == nullptr || rows.empty()) {
        ShowTgdMessage(137);
        return;
    }
    const int count = static_cast<int>(doc->m_values.size());
    // Fills up short result vectors first, so that the swaps below can't reach past their end.
    for (CLProblem& problem : doc->m_problems) {
        if (static_cast<int>(problem.m_results.size()) < count)
            problem.m_results.resize(static_cast<std::size_t>(count));
    }
    // Moving down starts with the lowest row, so the rows of a block don't swap with each other.
    // Rows 1 and 2 of a b c d give a b d c and then a d b c. In ascending order b would be swapped
    // twice and c would not move down.
    if (direction > 0) std::reverse(rows.begin(), rows.end());
    int moved = 0;
    std::vector<int> selection;
    for (int row : rows) {
        const int target = row + direction;
        // Once a row would leave the list the whole move stops, so a block at the edge keeps its
        // order instead of turning round inside itself.
        if (target < 0 || target >= count) break;
        std::swap(doc->m_values[static_cast<std::size_t>(row)],
                  doc->m_values[static_cast<std::size_t>(target)]);
        // Results are matched to values by position only, so every problem has to make the same
        // swap.
        for (CLProblem& problem : doc->m_problems)
            std::swap(problem.m_results[static_cast<std::size_t>(row)],
                      problem.m_results[static_cast<std::size_t>(target)]);
        selection.push_back(target);
        ++moved;
    }
    if (moved > 0) {
        RefillValuesList();
        RefreshValueSummary();
        // Refilling cleared the selection; setting it on the new rows lets the same command be
        // repeated to move them further.
        for (int row : selection) m_values.SetItemState(row, LVIS_SELECTED, LVIS_SELECTED);
        doc->SetModifiedFlag();
    }
    CurrentEngineUi().SetStatusText(FormatResString(363, {moved, TgdPlural(moved)}));
}

void CTGDView::ViewModels() {
    CTGDDoc* doc = GetTgdDocument();
    const std::vector<int> rows = SelectedProblems();
    if (doc == nullptr || rows.empty()) {
        ShowTgdMessage(136);
        return;
    }
    int opened = 0;
    // An error from one problem ends the loop, but the models opened before it are still counted
    // in the status text.
    try {
        for (int row : rows) {
            if (row >= static_cast<int>(doc->m_problems.size())) continue;
            CLProblem& problem = doc->m_problems[static_cast<std::size_t>(row)];
            if (problem.Open(true, problem.m_nStep == 0)) ++opened;
        }
        if (opened > 0) BringCalvexForward();
    } catch (const ComError& error) {
        ReportCvError(FormatResString(195, {""}), error.what());
    }
    CurrentEngineUi().SetStatusText(FormatResString(359, {opened, TgdPlural(opened)}));
}

void CTGDView::ViewContours() {
    if (!RequireBaseProblem()) return;
    if (SelectedProblems().empty()) {
        ShowTgdMessage(136);
        return;
    }
    ShowViewContoursDialog();
}

void CTGDView::CopyToClipboard() {
    const CTGDDoc* doc = GetTgdDocument();
    if (m_nPage == kStartPage) {
        const std::string text = m_form.GetDlgItemText(kIdBaseField);
        if (OpenClipboard(m_hWnd)) {
            EmptyClipboard();
            // The extra byte takes in the terminating zero, which the clipboard's text format
            // needs to find the end.
            SetClipboardData(CF_TEXT, ClipboardBytes(text.c_str(), text.c_str() + text.size() + 1));
            CloseClipboard();
        }
        return;
    }
    if (m_nPage != kResultsPage && m_nPage != kPlotsPage) {
        ShowTgdMessage(177);
        return;
    }
    // The selection is that of the results list, which is also used on the plots page, where the
    // list itself is hidden.
    const std::vector<int> rows = SelectedProblems();
    if (doc == nullptr || rows.empty()) {
        ShowTgdMessage(136);
        return;
    }
    std::string text;
    const int last = static_cast<int>(doc->m_values.size());
    for (int row : rows) {
        if (row >= static_cast<int>(doc->m_problems.size())) continue;
        const CLProblem& problem = doc->m_problems[static_cast<std::size_t>(row)];
        // Runs over the problem's own text at -1 and the values. The variation columns have
        // indexes from last upward and are not copied: with 2 values the indexes are -1, 0 and 1.
        // Each cell ends in a tab, the last one too.
        for (int n = -1; n < last; ++n) text += problem.GetValueText(n) + "\t";
        text += "\r\n";
    }
    if (OpenClipboard(m_hWnd)) {
        EmptyClipboard();
        SetClipboardData(CF_TEXT, ClipboardBytes(text.c_str(), text.c_str() + text.size() + 1));
        CloseClipboard();
    }
    const int count = static_cast<int>(rows.size());
    CurrentEngineUi().SetStatusText(FormatResString(366, {count, TgdPlural(count)}));
}

void CTGDView::ChooseBaseProblem() {
    FileDialogRequest request;
    request.title = LoadResString(365);
    request.filter = LoadResString(436);
    request.defaultExtension = "pbm";
    request.owner = this;
    if (const CTGDDoc* doc = GetTgdDocument()) request.fileName = doc->m_strBaseProblem;
    const std::string path = ShowFileDialog(request);
    // An empty path means no file was chosen, so the current base problem stays.
    if (path.empty()) return;
    try {
        UseBaseProblem(path);
    } catch (const ComError& error) {
        ReportCvError(FormatResString(195, {path}), error.what());
    }
}

bool CTGDView::UseBaseProblem(const std::string& path) {
    CTGDDoc* doc = GetTgdDocument();
    if (doc == nullptr || !doc->SetBaseProblem(path)) return false;
    // Shows what the document stored, not the path passed in. The notice is refreshed afterwards
    // because ProblemsOutdated compares this name with the recorded one.
    m_form.SetDlgItemText(kIdBaseField, doc->m_strBaseProblem);
    doc->SetModifiedFlag();
    ShowOutdatedNotice();
    return true;
}

void CTGDView::UseCurrentProblem() {
    try {
        CvObject app = GetCvApplication();
        if (!app) return;
        // The active problem is asked for only when at least one is open.
        if (app.Object("Problems").Long("Count") <= 0) return;
        const std::string path = app.Object("ActiveProblem").Text("FullName");
        if (UseBaseProblem(path)) {
            // UseBaseProblem has marked the document as modified; this takes the mark back, so
            // picking up the problem already open doesn't count as a change.
            if (CTGDDoc* doc = GetTgdDocument()) doc->SetModifiedFlag(false);
        }
    } catch (const ComError& error) {
        ReportCvError(LoadResString(834), error.what());
    }
}

// Doesn't change the kind of the present document. It stores the new kind in the profile and asks
// the main window for a new document.
void CTGDView::SwitchAnalysisKind(int kind) {
    CTGDDoc* doc = GetTgdDocument();
    if (doc == nullptr) return;
    if (kind == doc->GetAnalysisKind()) return;
    if (!doc->SaveModified()) {
        // The click has already moved the tab, so when saving is broken off it has to be set back
        // to the document's kind.
        m_form.GetDlgItem(kIdKinds)->SendMessage(TCM_SETCURSEL,
                                                 static_cast<WPARAM>(doc->GetAnalysisKind()));
        return;
    }
    doc->m_bReplacementAgreed = true;
    TgdProfile().WriteProfileInt("History", "Analysis", kind);
    if (HWND main = WinApp::MainWindow())
        ::PostMessage(main, WM_COMMAND, kTgdCmdNewSpecial);
}

// Nothing is handled here. A version that returns true keeps OnFormCommand from going on to the
// shared buttons.
bool CTGDView::OnKindCommand(int) { return false; }

// ---------------------------------------------------------------------------
// Routing.

bool CTGDView::OnFormCommand(int id, int code) {
    if (code != BN_CLICKED) {
        if (code == CBN_SELCHANGE && OnKindSelChange(id)) return true;
        if (code == CBN_SELCHANGE && (id == kIdPlotX || id == kIdPlotY)) {
            if (CTGDDoc* doc = GetTgdDocument()) {
                // Undoes the shift made in ShowPage: entry 0, the step, becomes -1 and entry 3
                // becomes value 2. With nothing selected CB_GETCURSEL gives -1, so -2 is stored,
                // which ShowPage treats as out of range.
                const int selected =
                    static_cast<int>(m_form.GetDlgItem(id)->SendMessage(CB_GETCURSEL)) - 1;
                (id == kIdPlotX ? doc->m_nPlotX : doc->m_nPlotY) = selected;
            }
            UpdatePlot();
            return true;
        }
        return false;
    }
    if (OnKindCommand(id)) return true;
    switch (id) {
        case kIdBaseButton:
            ChooseBaseProblem();
            return true;
        case kIdAddValues:
            AddValues();
            return true;
        case kIdRun:
            GetResults();
            return true;
        case kIdButton1:
            // The four page buttons have no fixed meaning; the current page decides, in step with
            // the texts from GetPageButtons.
            if (m_nPage == kValuesPage) EditValue();
            if (m_nPage == kKindPage) EditSettingsItem();
            if (m_nPage == kResultsPage || m_nPage == kPlotsPage) ViewModels();
            return true;
        case kIdButton2:
            if (m_nPage == kValuesPage) DeleteValues();
            if (m_nPage == kResultsPage || m_nPage == kPlotsPage) ViewFields();
            return true;
        case kIdButton3:
            if (m_nPage == kValuesPage) MoveValues(-1);
            if (m_nPage == kResultsPage || m_nPage == kPlotsPage) ViewContours();
            return true;
        case kIdButton4:
            if (m_nPage == kValuesPage) MoveValues(1);
            return true;
        default:
            return false;
    }
}

bool CTGDView::OnFormNotify(const NMHDR& header, LRESULT* result) {
    if (OnKindNotify(header)) return true;
    const int id = static_cast<int>(header.idFrom);
    if (id == kIdPages && header.code == TCN_SELCHANGE) {
        const int page = static_cast<int>(m_form.GetDlgItem(kIdPages)->SendMessage(TCM_GETCURSEL));
        // The tab control has already changed its own selection, so only the document and the
        // controls have to follow.
        if (CTGDDoc* doc = GetTgdDocument()) doc->m_nPage = page;
        ShowPage(page);
        return true;
    }
    if (id == kIdKinds && header.code == TCN_SELCHANGE) {
        SwitchAnalysisKind(static_cast<int>(m_form.GetDlgItem(kIdKinds)->SendMessage(TCM_GETCURSEL)));
        return true;
    }
    if (id == kIdValues && header.code == NM_DBLCLK) {
        EditValue();
        return true;
    }
    if (id == kIdValues && header.code == NM_RCLICK) {
        TrackPopup(kTgdIdrValuesMenu);
        return true;
    }
    if (id == kIdResults && header.code == NM_DBLCLK) {
        const auto& note = reinterpret_cast<const NMITEMACTIVATE&>(header);
        OpenResultCell(note.iItem, note.iSubItem);
        return true;
    }
    if (id == kIdResults && header.code == NM_RCLICK) {
        TrackPopup(kTgdIdrResultsMenu);
        return true;
    }
    // The results list's colours and row tips (tgd_view_results.cpp).
    if (id == kIdResults && header.code == NM_CUSTOMDRAW) {
        // The list takes its colours back through the same structure, so it has to be writable.
        // Drawing is asked for in steps: the answer for the whole list requests a notice for each
        // row, the answer for a row requests one for each cell, and only there are the colours
        // set. Leaving out one of the answers would end the chain before the cells.
        auto& draw = const_cast<NMLVCUSTOMDRAW&>(reinterpret_cast<const NMLVCUSTOMDRAW&>(header));
        if (draw.nmcd.dwDrawStage == CDDS_PREPAINT) {
            *result = CDRF_NOTIFYITEMDRAW;
        } else if (draw.nmcd.dwDrawStage == CDDS_ITEMPREPAINT) {
            *result = CDRF_NOTIFYSUBITEMDRAW;
        } else if (draw.nmcd.dwDrawStage == (CDDS_ITEMPREPAINT | CDDS_SUBITEM)) {
            GetResultCellColours(static_cast<int>(draw.nmcd.dwItemSpec), draw.iSubItem,
                                 &draw.clrText, &draw.clrTextBk);
            *result = CDRF_DODEFAULT;
        }
        return true;
    }
    if (id == kIdResults && header.code == LVN_GETINFOTIP) {
        auto& tip = const_cast<NMLVGETINFOTIP&>(reinterpret_cast<const NMLVGETINFOTIP&>(header));
        tip.text = GetResultRowTip(tip.iItem);
        return true;
    }
    (void)result;
    return false;
}

void CTGDView::TrackPopup(unsigned menuId) {
    CMenu menu;
    if (!menu.LoadMenu(menuId)) return;
    // The loaded menu is only a bar around the pop-up, which is its first entry.
    CMenu* popup = menu.GetSubMenu(0);
    if (popup == nullptr) return;
    // A pop-up opened by hand needs its entries enabled or greyed first; this asks OnCmdMsg for
    // each state.
    UpdateMenuCommandUI(popup, this, true);
    const CPoint point = GetCursorPos();
    // The cursor position is in screen coordinates, as the call expects. It returns only when the
    // menu is closed, so the local menu lives long enough.
    popup->TrackPopupMenu(TPM_LEFTBUTTON, point.x, point.y, this);
}

bool CTGDView::OnCmdMsg(UINT id, int code, void* extra, void* handlerInfo) {
    const bool update = code == CN_UPDATE_COMMAND_UI;
    auto* ui = static_cast<CCmdUI*>(extra);
    // Serves both questions a command can bring: for an update it sets the enabled state, for the
    // command itself it runs the action. The state is not tested before the action runs, so the
    // methods check the selection themselves. Only in an update does extra point to a CCmdUI, so
    // ui may be used only there.
    auto run = [&](bool enabled, auto&& action) {
        if (update)
            ui->Enable(enabled);
        else if (code == CN_COMMAND)
            action();
        return true;
    };
    switch (id) {
        case kTgdCmdAddValues:
            return run(true, [this] { AddValues(); });
        case kTgdCmdEditValue:
            return run(!SelectedValues().empty(), [this] { EditValue(); });
        case kTgdCmdDeleteValues:
            return run(!SelectedValues().empty(), [this] { DeleteValues(); });
        case kTgdCmdMoveUp:
            return run(!SelectedValues().empty(), [this] { MoveValues(-1); });
        case kTgdCmdMoveDown:
            return run(!SelectedValues().empty(), [this] { MoveValues(1); });
        case kTgdCmdGetResults:
            return run(true, [this] { GetResults(); });
        case kTgdCmdViewModel:
            return run(!SelectedProblems().empty(), [this] { ViewModels(); });
        case kTgdCmdViewField:
            return run(!SelectedProblems().empty(), [this] { ViewFields(); });
        case kTgdCmdViewContours:
            return run(!SelectedProblems().empty(), [this] { ViewContours(); });
        case kTgdCmdCopy:
            // Repeats the conditions under which CopyToClipboard has something to copy; the two
            // have to be changed together.
            return run(m_nPage == kStartPage ||
                           ((m_nPage == kResultsPage || m_nPage == kPlotsPage) &&
                            !SelectedProblems().empty()),
                       [this] { CopyToClipboard(); });
        case kTgdCmdDelete:
            return run((m_nPage == kValuesPage && !SelectedValues().empty()) ||
                           m_nPage == kKindPage,
                       [this] {
                           // The last branch answers a delete command that arrives on a page where
                           // the entry is disabled.
                           if (m_nPage == kValuesPage)
                               DeleteValues();
                           else if (m_nPage == kKindPage)
                               DeleteSettingsItem();
                           else
                               ShowTgdMessage(813);
                       });
        case kTgdCmdUseCurrentProblem:
            return run(true, [this] { UseCurrentProblem(); });
        case kTgdCmdMaximize:
            return run(true, [this] {
                if (CFrameWindow* frame = GetParentFrameWindow()) {
                    if (auto* child = dynamic_cast<CMDIChildWindow*>(frame);
                        child != nullptr && !child->IsZoomed())
                        child->MDIMaximize();
                }
            });
        default:
            return CViewWindow::OnCmdMsg(id, code, extra, handlerInfo);
    }
}

// ---------------------------------------------------------------------------
// Controls.

void CTGDView::SetControlText(int id, unsigned stringId) {
    m_form.SetDlgItemText(id, LoadResString(stringId));
    ShowControl(id, true);
}

void CTGDView::ShowControl(int id, bool show) {
    // A control the form doesn't have is passed over, so the shared control lists may name ones
    // that only some forms contain.
    if (CWnd* control = m_form.GetDlgItem(id)) control->ShowWindow(show ? SW_SHOW : SW_HIDE);
}

std::string CTGDView::GetControlText(int id) const { return m_form.GetDlgItemText(id); }

bool CTGDView::IsControlVisible(int id) const {
    const CWnd* control = m_form.GetDlgItem(id);
    // Reads the control's own visible bit, so it tells what ShowControl last set even while the
    // form or the frame around it is hidden.
    return control != nullptr && (control->GetStyle() & WS_VISIBLE) != 0;
}

std::string CTGDView::GetStartText() const {
    return m_startText ? m_startText->GetPlainText() : std::string();
}
