/*
 * Runs the main window: four pages behind a tab control, the command buttons, the dialogs they
 * open and the tables of the session. What the user does goes to the controller, which holds the
 * session and acts back on the window through the StudyWindow methods; the ViewUpdate methods
 * refill the controls from the session. Three members keep these paths apart: m_viewReady is false
 * while the program itself fills controls, m_asking is true while the question about typed ranges
 * is open, and m_rangeEdits queues boxes that were left but not yet applied. Commands apply that
 * queue before they run.
 */
#include "study/atelion/app/frm_main.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/forms/help_topic.h"
#include "platform/forms/number_text.h"
#include "platform/forms/twips.h"
#include "platform/message_box.h"
#include "platform/win/header_ctrl.h"
#include "platform/win/menu.h"
#include "platform/win/message_box_dialog.h"
#include "platform/win/win_app.h"
#include "study/atelion/app/frm_dialogs.h"
#include "study/atelion/app/frm_export.h"
#include "study/atelion/app/frm_graph.h"
#include "study/atelion/atelion_texts.h"
#include "study/atelion/catalogue.h"
#include "study/atelion/process.h"
#include "study/atelion/sheet_exporter.h"
#include "study/atelion/text_exporter.h"

namespace Atelion {

namespace {

// The tab control's corner: page controls are placed from it.
constexpr int kPageLeft = 120;
constexpr int kPageTop = 120;
// Widths of the parameter list's columns (twips).
constexpr int kParamColumns[5] = {2400, 1200, 1300, 1000, 1000};

// A column or axis heading: the name, then its unit in brackets when it has one.
std::string WithUnit(const std::string& name, const std::string& unit) {
    // "Length" with "mm" gives "Length [mm]".
    return unit.empty() ? name : name + " [" + unit + "]";
}

// A dialog that has answered: hidden and unloaded at once, destroyed from
// the event loop once this goes, after its answer was carried out. Until
// then the click that answered is still on the stack, and a question asked
// on the way runs a modal loop that runs posted tasks.
template <class Dialog>
class AnsweredDialog {
  public:
    // Moving the pointer out leaves the owner's member null at once, so the answer's own work may
    // already create the next dialog there.
    explicit AnsweredDialog(std::unique_ptr<Dialog>& dialog) : m_dialog(std::move(dialog)) {
        if (!m_dialog) return;
        m_dialog->Hide();
        m_dialog->Unload();
    }
    ~AnsweredDialog() {
        // The task has no body: it exists to hold the last reference, and the dialog is destroyed
        // together with it. The shared_ptr keeps the lambda copyable.
        if (m_dialog) WinApp::PostTask([d = std::shared_ptr<Dialog>(std::move(m_dialog))] {});
    }
    AnsweredDialog(const AnsweredDialog&) = delete;
    AnsweredDialog& operator=(const AnsweredDialog&) = delete;

  private:
    std::unique_ptr<Dialog> m_dialog;
};

// Puts a space before each character, so "ab" becomes " a b". That gives the narrow label beside
// the result grid a place to break the line at each character; the title above the grid is spaced
// the same way.
std::string MainSpreadVertical(const std::string& text) {
    std::string out;
    for (char c : text) {
        out += ' ';
        out += c;
    }
    return out;
}

}  // namespace

// Records which column was clicked, then passes the message on. The order matters, because
// OnParameterClick reads clickedColumn to decide what the click edits.
bool ParameterList::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    if (message == WM_NOTIFY && lParam != 0 &&
        reinterpret_cast<const NMHDR*>(lParam)->code == NM_CLICK) {
        const int x =
            Forms::PixelsToTwipsX(reinterpret_cast<const NMITEMACTIVATE*>(lParam)->ptAction.x);
        const int w12 = kParamColumns[0] + kParamColumns[1];
        const int w4 = w12 + kParamColumns[2] + kParamColumns[3];
        // With the widths above, 3600 to 4900 twips is the value column and 5900 to 6900 the
        // variable column. So x = 4000 gives 2, x = 6000 gives 4, and x = 5000, in the unit
        // column, gives 0, as does a click exactly on a border.
        clickedColumn = x > w12 && x < w12 + kParamColumns[2] ? 2
                        : x > w4 && x < w4 + kParamColumns[4] ? 4
                                                              : 0;
    }
    return Forms::ListView::OnChildNotify(message, wParam, lParam, result);
}

bool ResultTable::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    if (message == WM_NOTIFY && lParam != 0 &&
        reinterpret_cast<const NMHDR*>(lParam)->code == NM_RCLICK) {
        const auto* click = reinterpret_cast<const NMITEMACTIVATE*>(lParam);
        // A click beside the rows has a negative item and opens no menu. The point is in the
        // list's own coordinates; OnResultMenu turns it into screen coordinates.
        if (click->iItem >= 0 && onRightClick) onRightClick(click->iItem, click->ptAction);
        return true;
    }
    return Forms::ListView::OnChildNotify(message, wParam, lParam, result);
}

void RangeBox::OnKeyDown(UINT key, UINT repeat, UINT flags) {
    // Unlike in CellEdit, the key still goes on to the text box afterwards.
    if (key == VK_RETURN && onEnter) onEnter();
    Forms::TextBox::OnKeyDown(key, repeat, flags);
}

void CellEdit::OnKeyDown(UINT key, UINT repeat, UINT flags) {
    if (key == VK_RETURN || key == VK_ESCAPE) {
        // Return commits and Escape drops the edit. The key stops here, since onEnd has already
        // ended the edit and parked the box.
        if (onEnd) onEnd(key == VK_RETURN);
        return;
    }
    Forms::TextBox::OnKeyDown(key, repeat, flags);
}

frmMain::frmMain(StudyController& controller, std::string regsvr, bool debug)
    // Taller than the design by the status line and a second line of it:
    // the design's form ended above its status line, and a failed point's
    // reason takes two lines.
    : Forms::Form(Text(113), 8880, 7455),
      m_controller(controller),
      m_regsvr(std::move(regsvr)),
      m_debug(debug) {
    onQueryUnload = [this] {
        // The window stays until the waiting question is answered.
        if (m_asking) {
            TurnToQuestion();
            return false;
        }
        // Exit unloading the window (CloseWindow): the questions are behind.
        if (m_exiting) return true;
        // The box that had the focus may have queued its edit without the posted task having run
        // yet. Applied now, the edit counts when the controller decides whether the session has
        // unsaved changes.
        ApplyRangeEdits();
        // The close box ends the program as Exit does: the unsaved-session
        // question, the session closed with its point workers, the program
        // ended. Declined (Cancel, a failed save, a solve running), the
        // window stays and the program runs on; carried out, the window has
        // already gone with the program's end.
        m_controller.ExitSession();
        return false;
    };
}

// The controller is held by reference and goes on after the window; without this it would keep
// calling a window that is gone.
frmMain::~frmMain() { m_controller.SetWindow(nullptr); }

void frmMain::CreateControls() {
    const int L = kPageLeft, T = kPageTop;
    // A command of the window first applies the range boxes' edits still
    // waiting, so that it sees (and saves, or is asked about) what was typed;
    // while the question about them waits, the user is turned to it.
    const auto command = [this](std::function<void()> run) {
        // The returned function carries its own copy of run, because it is called long after
        // CreateControls has ended.
        return [this, run = std::move(run)] {
            if (m_asking) {
                TurnToQuestion();
                return;
            }
            ApplyRangeEdits();
            run();
        };
    };
    TabDlg.Create(*this, 120, 120, 8595, 5535);
    // The order of adding fixes the indexes used throughout: 0 is the parameter list, 1 the ranges
    // of the variable parameters, 2 the results and 3 the session page.
    for (int t : {139, 129, 125, 119}) TabDlg.AddTab(Text(t));
    TabDlg.onClick = [this] { OnTabClick(); };
    // The timer stays off until the controller asks for it through EnableTimer.
    Timer1.SetEnabled(false);
    Timer1.SetInterval(100);
    Timer1.onTimer = [this] { m_controller.OnTimer(); };

    btnHelp.Create(*this, Text(114), 240, 5880, 1695, 375);
    btnCalvora.Create(*this, Text(115), 2520, 5880, 1695, 375);
    btnSave2.Create(*this, Text(117), 4680, 5880, 1695, 375);
    btnExit.Create(*this, Text(118), 6840, 5880, 1695, 375);
    lblState.Create(*this, Text(159), 120, 6480, 8595, 480);

    btnNew.Create(*this, Text(120), L + 360, T + 1440, 2055, 375);
    btnOpen.Create(*this, Text(121), L + 360, T + 2160, 2055, 375);
    btnSave.Create(*this, Text(117), L + 360, T + 2880, 2055, 375);
    btnSaveAs.Create(*this, Text(122), L + 360, T + 3600, 2055, 375);
    // Two lines: the design's button is two lines high for this caption.
    btnRegister.Create(*this, "Register New\nExploringObject", L + 360, T + 4320, 2055, 615);
    lblCurrentSessionFile.Create(*this, Text(124), L + 3000, T + 4560, 4935, 255);
    lblSession.Create(*this, Text(102), L + 3000, T + 4920, 4935, 255);
    lblPointsAtOnce.Create(*this, Text(586), L + 3000, T + 4020, 1600, 255);
    edPointsAtOnce.Create(*this, std::to_string(m_controller.PointsAtOnce()), L + 4680, T + 3980,
                          600, 315);
    // TakePointsAtOnce ignores an unusable text, so the box is then refilled with the count in
    // force: after typing 0 the former count stands there again.
    edPointsAtOnce.onLostFocus = [this] {
        TakePointsAtOnce();
        edPointsAtOnce.SetText(std::to_string(m_controller.PointsAtOnce()));
    };
    // The program may end (its close box, Exit) while the box still has the
    // focus: the count typed is taken then too, so it holds at the next start.
    onUnload = [this] { TakePointsAtOnce(); };

    Picture1.Create(*this, L + 480, T + 600, 3500, 1800);
    lvParameters.Create(*this, L + 480, T + 2640, 7695, 2535);
    // A click anywhere in a row picks it: the column decides what it edits.
    lvParameters.SetExtendedStyle(lvParameters.GetExtendedStyle() | LVS_EX_FULLROWSELECT);
    // A zero marks a column that has no text number and takes its heading from names instead.
    const int headings[5] = {154, 0, 155, 0, 0};
    const char* names[5] = {"", "Notation", "", "Unit", "Variable"};
    for (int c = 0; c < 5; ++c)
        lvParameters.AddColumn(headings[c] ? Text(headings[c]) : names[c], kParamColumns[c]);
    // The cell editor is parked far left of the window rather than hidden; OnParameterClick moves
    // it over a cell and EndCellEdit moves it back.
    lvEdit.Create(*this, "", -10000, T + 2640, 1455, 360);
    lvEdit.onEnd = [this](bool commit) { EndCellEdit(commit); };
    lvParameters.onItemClick = [this](int index) { OnParameterClick(index); };

    Picture2.Create(*this, L + 480, T + 600, 3500, 1800);
    // Both frames get the same controls, the index g telling them apart in the calls to the
    // controller. They stand at 2520 and 3960 for two variable parameters; ViewUpdateVar moves the
    // first one when it is alone.
    for (int g = 0; g < 2; ++g) {
        Forms::Frame& f = grpParam[g];
        f.Create(*this, Text(g == 0 ? 130 : 138), L + 480, T + (g == 0 ? 2520 : 3960), 7695, 1215);
        // These controls are children of the frame: their positions count from its corner, and
        // they move, show and hide with it.
        lblFrom[g].Create(f, Text(131), 240, 400, 700, 255);
        edFrom[g].Create(f, "", 960, 360, 855, 315);
        lblUnit1[g].Create(f, "", 1860, 400, 700, 255);
        lblTo[g].Create(f, Text(133), 2400, 400, 460, 255);
        edTo[g].Create(f, "", 2880, 360, 855, 315);
        lblUnit2[g].Create(f, "", 3780, 400, 700, 255);
        lblIterationType[g].Create(f, Text(135), 4440, 280, 1300, 255);
        cmbType[g].Create(f, 5760, 240, 1695, 315, Forms::ComboBox::Style::kDropDownList);
        lblTextMin[g].Create(f, Text(132), 240, 760, 800, 255);
        lblMin[g].Create(f, "", 1080, 760, 1200, 255);
        lblTextMax[g].Create(f, Text(134), 2400, 760, 600, 255);
        lblMax[g].Create(f, "", 3000, 760, 1200, 255);
        lblStep[g].Create(f, Text(136), 4440, 820, 1000, 255);
        edStep[g].Create(f, "", 5520, 780, 975, 315);
        lblUnit3[g].Create(f, "", 6540, 820, 700, 255);
        // This button overlaps the step box, so it starts hidden and disabled; ShowStepBox and
        // ShowCustomButton let the controller switch between the two.
        btnCustom[g].Create(f, Text(137), 5760, 720, 1695, 375);
        btnCustom[g].ShowWindow(SW_HIDE);
        btnCustom[g].EnableWindow(false);
        for (RangeBox* box : {&edFrom[g], &edTo[g], &edStep[g]}) {
            // Filling the box from the session changes its text as well; RangeBoxTyped tells the
            // two apart by m_viewReady.
            box->onChange = [this] { RangeBoxTyped(); };
            box->onEnter = [this] {
                if (m_asking) TurnToQuestion();
            };
        }
        // Leaving a box queues it instead of validating at once, see RangeBoxLeft.
        edFrom[g].onLostFocus = [this, g] { RangeBoxLeft(g, StudyWindow::Field::From); };
        edTo[g].onLostFocus = [this, g] { RangeBoxLeft(g, StudyWindow::Field::To); };
        edStep[g].onLostFocus = [this, g] { RangeBoxLeft(g, StudyWindow::Field::Step); };
        cmbType[g].onClick = command([this, g] { m_controller.ChangeVarType(g); });
        cmbType[g].onDropDown = command([this] { m_controller.ValidateVarType(-1, false); });
        btnCustom[g].onClick = command([this, g] { m_controller.CustomClick(g); });
    }
    lblNoVariable.Create(*this, Text(594), L + 480, T + 2640, 7695, 495);
    btnSwap.Create(*this, "<>", L + 7800, T + 3720, 375, 375);
    btnSwap.onClick = command([this] { m_controller.SwapVarParams(); });

    lblResValue.Create(*this, Text(128), L + 480, T + 600, 2055, 495);
    cmbResValue.Create(*this, L + 2640, T + 540, 2655, 315, Forms::ComboBox::Style::kDropDownList);
    // With two iterators the grid shows one result, so another choice rebuilds it. With one
    // iterator the results already stand side by side, and the choice matters only to OnGraphics.
    // ViewUpdateRes selects an entry itself; if that raises this event, its m_viewReady check ends
    // the nested call.
    cmbResValue.onClick = [this] {
        if (m_controller.Doc().IterCount == 2) ViewUpdateRes();
    };
    lblTitle1.Create(*this, "", L + 840, T + 1320, 7335, 255, Forms::Label::Alignment::kCenter);
    lblTitle0.Create(*this, "", L + 510, T + 1560, 360, 2895, Forms::Label::Alignment::kCenter);
    lvResult.Create(*this, L + 840, T + 1560, 7335, 2895);
    lvResult.SetExtendedStyle(lvResult.GetExtendedStyle() | LVS_EX_FULLROWSELECT);
    lvResult.onRightClick = [this](int row, CPoint where) { OnResultMenu(row, where); };
    // A failed point's text shows in the status line when its row is
    // clicked.
    lvResult.onItemClick = [this](int row) {
        const SessionDoc& doc = m_controller.Doc();
        // With one iterator each row is one point, so row 0 is point 1. While solving, the status
        // line is left to the running solve.
        if (doc.IterCount != 1 || m_controller.Solving()) return;
        const auto error = doc.PointErrors.find(static_cast<std::int32_t>(row + 1));
        // A row without an error puts back the text the status line started with, so that an
        // earlier row's reason does not linger.
        SetStatus(error != doc.PointErrors.end() ? error->second : Text(159));
    };
    // ... and as the tip of its row while the mouse rests on it.
    lvResult.SetItemTips([this](int row) {
        const SessionDoc& doc = m_controller.Doc();
        if (doc.IterCount != 1) return std::string();
        const auto error = doc.PointErrors.find(static_cast<std::int32_t>(row + 1));
        return error != doc.PointErrors.end() ? error->second : std::string();
    });
    btnSolve.Create(*this, Text(126), L + 600, T + 4800, 1695, 375);
    // The export buttons are wider than the design's: their captions must
    // fit the desktop's dialog font.
    btnGraphics.Create(*this, Text(127), L + 2520, T + 4800, 1500, 375);
    btnExport.Create(*this, Text(106), L + 4140, T + 4800, 1900, 375);
    btnText.Create(*this, Text(168), L + 6160, T + 4800, 2015, 375);

    btnNew.onClick = command([this] { OnNewSession(); });
    btnOpen.onClick = command([this] { OnOpenSession(); });
    btnSave.onClick = command([this] { m_controller.SaveSession(); });
    btnSave2.onClick = command([this] { m_controller.SaveSession(); });
    btnSaveAs.onClick = command([this] { m_controller.SaveSessionAs(); });
    btnRegister.onClick = command([this] { OnRegister(); });
    btnExit.onClick = command([this] { m_controller.ExitSession(); });
    btnCalvora.onClick = command([this] { m_controller.ToggleCV(true); });
    btnSolve.onClick = command([this] { OnSolve(); });
    btnGraphics.onClick = command([this] { OnGraphics(); });
    btnExport.onClick = command([this] { OnExport(); });
    btnText.onClick = command([this] { OnExportText(); });
    btnHelp.onClick = command([this] { OnHelp(); });

    // Made known to the controller only now, when the controls its calls reach exist.
    m_controller.SetWindow(this);
    SelectTab(3);
    ViewUpdate();
    m_controller.CountExpObjs();
}

// ---- pages ----

void frmMain::ShowPage(int tab) {
    // The page controls are children of the form and not of the tab control, so switching pages
    // means showing and hiding them here. The session's counts decide too, which is why the view
    // updates call ShowPage again even when the tab has not changed.
    const auto show = [](CWnd& w, bool on) { w.ShowWindow(on ? SW_SHOW : SW_HIDE); };
    for (CWnd* w : std::initializer_list<CWnd*>{&btnNew, &btnOpen, &btnSave, &btnSaveAs,
                                                &btnRegister, &lblCurrentSessionFile, &lblSession,
                                                &lblPointsAtOnce, &edPointsAtOnce})
        show(*w, tab == 3);
    show(Picture1, tab == 0);
    show(lvParameters, tab == 0);
    show(Picture2, tab == 1);
    // The swap button needs two parameters to exchange. With one variable parameter just the first
    // frame shows, with none the notice in their place.
    show(btnSwap, tab == 1 && m_controller.Doc().VaryCount == 2);
    for (int g = 0; g < 2; ++g) show(grpParam[g], tab == 1 && g < m_controller.Doc().VaryCount);
    show(lblNoVariable, tab == 1 && m_controller.Doc().VaryCount == 0);
    const int iter = m_controller.Doc().IterCount;
    // Without an iterator the table lists the results one below the other, and there is nothing to
    // choose.
    show(lblResValue, tab == 2 && iter > 0);
    show(cmbResValue, tab == 2 && iter > 0);
    show(lblTitle0, tab == 2 && iter == 2);
    show(lblTitle1, tab == 2 && iter == 2);
    for (CWnd* w :
         std::initializer_list<CWnd*>{&lvResult, &btnSolve, &btnGraphics, &btnExport, &btnText})
        show(*w, tab == 2);
    // The cell editor lies on the form above the list and would otherwise stay visible over
    // another page.
    if (tab != 0) lvEdit.MoveWindow(Forms::TwipsToPixelsX(-10000), 0, 10, 10);
}

void frmMain::OnTabClick() {
    // SelectTab sets this flag while it changes the tab.
    if (m_selecting) return;
    // The tab control has already moved to the new tab; m_shownTab still names the page being
    // left.
    const int left = m_shownTab;
    // The Result page cannot be left while solving.
    if (m_controller.Solving() && left == 2) {
        TabDlg.SetSelectedItem(2);
        return;
    }
    // The page stays while the question about the range boxes waits.
    if (m_asking) {
        // The tab has changed although the page has not, so it is set back to match.
        SelectTab(left);
        TurnToQuestion();
        return;
    }
    // A cell edit still open is dropped here, not written into the list.
    EndCellEdit(false);
    // Leaving the variable page applies its boxes, all of them: edits still
    // waiting are part of that; from another page they are applied first.
    if (left == 1)
        m_rangeEdits.clear();
    else
        ApplyRangeEdits();
    m_shownTab = TabDlg.SelectedItem();
    ShowPage(m_shownTab);
    // The controller gets the page that was left. The tab is read and the page shown once more
    // afterwards, in case the call selected another tab or changed the counts that ShowPage goes
    // by.
    m_controller.ChangeTab(left);
    m_shownTab = TabDlg.SelectedItem();
    ShowPage(m_shownTab);
}

int frmMain::CurrentTab() const { return TabDlg.SelectedItem(); }

// Changes the page without telling the controller: ChangeTab is not called, so nothing is
// validated or applied on the way.
void frmMain::SelectTab(int tab) {
    // A page the program selects is no click of the user's.
    m_selecting = true;
    TabDlg.SetSelectedItem(tab);
    m_selecting = false;
    m_shownTab = tab;
    ShowPage(tab);
}

// ---- the range boxes ----

void frmMain::RangeBoxLeft(int g, StudyWindow::Field field) {
    const std::pair<int, StudyWindow::Field> edit{g, field};
    // Each box is queued once, in the order the boxes were first left. Two visits to the same box
    // before the queue runs lead to one validation, which reads the text of that moment.
    if (std::find(m_rangeEdits.begin(), m_rangeEdits.end(), edit) == m_rangeEdits.end())
        m_rangeEdits.push_back(edit);
    // One posted task serves the whole queue.
    if (m_rangeEditsPosted) return;
    m_rangeEditsPosted = true;
    // Validation may ask questions and move the focus, so it waits for the event loop instead of
    // running inside the focus change. That also gives a tab click the chance to clear the queue
    // first. The window may be gone by then: the weak pointer expires with m_alive and is tested
    // before this is used.
    WinApp::PostTask([this, alive = std::weak_ptr<int>(m_alive)] {
        if (alive.expired()) return;
        // Cleared before the edits are applied, so that a box left during a question can post a
        // task of its own.
        m_rangeEditsPosted = false;
        ApplyRangeEdits();
    });
}

void frmMain::RangeBoxTyped() {
    // Text the program puts in the boxes is no edit of the user's.
    if (!m_viewReady || m_asking || m_askPosted) return;
    const SessionDoc& doc = m_controller.Doc();
    // Without solved points there are no results to lose, and the user types on without being
    // asked.
    if (!doc.IsOpen() || !doc.ResValues || doc.ResValues->Count() == 0) return;
    // Asked once this key has reached its box.
    m_askPosted = true;
    // Posted once for several keystrokes in a row; m_askPosted holds the others back until the
    // task has run.
    WinApp::PostTask([this, alive = std::weak_ptr<int>(m_alive)] {
        if (alive.expired()) return;
        m_askPosted = false;
        AskBeforeRangeEdits();
    });
}

// Tells whether a text now in the range boxes would alter the session. With Min at 10, the text 10
// changes nothing, while 105 does, even if its box has not been left yet. There are two frames,
// hence the limit of 2.
bool frmMain::RangeBoxesChangeTheSession() const {
    const SessionDoc& doc = m_controller.Doc();
    for (int g = 0; g < doc.VaryCount && g < 2; ++g) {
        const auto v = doc.Vary(g);
        if (!v) continue;
        // A text that is no number (yet) changes nothing.
        const auto differs = [](const RangeBox& box, double value) {
            const auto number = Forms::ParseUserNumber(box.Text());
            return number && *number != value;
        };
        if (differs(edFrom[g], v->Min) || differs(edTo[g], v->Max) || differs(edStep[g], v->Step))
            return true;
    }
    return false;
}

void frmMain::AskBeforeRangeEdits() {
    const SessionDoc& doc = m_controller.Doc();
    // Tested again, because the session may have been closed or its results dropped between the
    // keystroke and this task.
    if (!doc.IsOpen() || !doc.ResValues || doc.ResValues->Count() == 0) return;
    if (!RangeBoxesChangeTheSession()) return;
    // The question stands clear of the frames the user types in.
    CRect frames;
    // Joins the screen rectangles of the visible frames into one. At least one frame exists here:
    // without a variable parameter, RangeBoxesChangeTheSession would have answered false.
    for (int g = 0; g < doc.VaryCount && g < 2; ++g) {
        CRect r;
        grpParam[g].GetWindowRect(&r);
        if (g == 0) {
            frames = r;
        } else {
            frames.left = std::min(frames.left, r.left);
            frames.top = std::min(frames.top, r.top);
            frames.right = std::max(frames.right, r.right);
            frames.bottom = std::max(frames.bottom, r.bottom);
        }
    }
    // From here until the answer, commands, tab clicks, the close box and ApplyRangeEdits all hold
    // back, since the question runs a modal loop in which they can still be triggered.
    m_asking = true;
    bool erase = false;
    {
        // The inner block limits the placing of message boxes to this one question.
        const ScopedBoxesBeside beside(frames);
        erase = m_controller.Doc().Change();
    }
    // Must come before the call below, because ApplyRangeEdits returns at once while m_asking is
    // set.
    m_asking = false;
    if (erase) {
        // Applies the boxes already left. The one still being typed in is not in the queue and
        // follows when it loses the focus.
        ApplyRangeEdits();
        return;
    }
    // Declined: nothing typed into the boxes applies.
    m_rangeEdits.clear();
    // Writes the session's values back over what was typed.
    ViewUpdateVar();
}

void frmMain::TurnToQuestion() { TurnToBoxBeside(); }

void frmMain::ApplyRangeEdits() {
    // The edits wait for the answer to the question about them.
    if (m_asking) return;
    // Taken first: a question asked below runs a modal loop, in which a box
    // left afresh queues itself again.
    std::vector<std::pair<int, StudyWindow::Field>> edits;
    // The swap leaves the member empty, so the loop runs over a list that nothing else changes.
    edits.swap(m_rangeEdits);
    for (const auto& [g, field] : edits) {
        // A frame that has gone since (fewer variable parameters) has
        // nothing to apply.
        if (g >= m_controller.Doc().VaryCount) continue;
        // Each call reads its text back through FromText, ToText or StepText, so what applies is
        // the text at this moment and not the one at the time the box was left.
        switch (field) {
            case StudyWindow::Field::From:
                m_controller.ValidateFrom(g, false);
                break;
            case StudyWindow::Field::To:
                m_controller.ValidateTo(g, false);
                break;
            case StudyWindow::Field::Step:
                m_controller.ValidateStep(g, false);
                break;
            // The window queues the three text boxes and never the type; the case is here to cover
            // the whole enumeration.
            case StudyWindow::Field::Type:
                break;
        }
    }
}

// ---- in-place editing of the parameter list ----

void frmMain::OnParameterClick(int index) {
    // Another cell may still be open. It is committed first, while m_editRow names its row.
    if (m_editRow >= 0) EndCellEdit(true);
    const int column = lvParameters.clickedColumn;
    if (column == 2) {
        m_editRow = index;
        const std::string cell = lvParameters.SubItem(index, 2);
        // A cell showing a text instead of a number, such as the one for a missing value, opens
        // empty.
        lvEdit.SetText(Forms::IsNumeric(cell) ? cell : "");
        CRect r;
        lvParameters.GetItemRect(index, &r, LVIR_BOUNDS);
        CRect list;
        lvParameters.GetWindowRect(&list);
        // The editor is a child of the form, so the list's screen rectangle is turned into form
        // coordinates; the row's rectangle, which counts from the list, is added to it below. The
        // left edge lies 3630 twips into the list: the two columns before the value plus 30.
        ScreenToClient(&list);
        lvEdit.MoveWindow(
            list.left + Forms::TwipsToPixelsX(kParamColumns[0] + kParamColumns[1] + 30),
            list.top + r.top + Forms::TwipsToPixelsY(30), Forms::TwipsToPixelsX(1455),
            Forms::TwipsToPixelsY(360));
        lvEdit.SetFocus();
        // The whole text is selected, so typing replaces it.
        lvEdit.SetSel(0, -1);
    } else if (column == 4) {
        // A click flips the mark between yes and no. This changes the table alone; the controller
        // can read the mark back through ParameterMarkedVariable.
        const bool yes = lvParameters.SubItem(index, 4) == Text(103);
        lvParameters.SetSubItem(index, 4, Text(yes ? 104 : 103));
    }
}

// Ends the edit of a cell and may be called when none is open: m_editRow is then -1 and nothing is
// written.
void frmMain::EndCellEdit(bool commit) {
    if (m_editRow >= 0 && commit) {
        const auto number = Forms::ParseUserNumber(lvEdit.Text());
        // A text that is no number becomes the text for a missing value, the same one
        // ViewUpdateFix shows for a parameter without a value.
        lvParameters.SetSubItem(m_editRow, 2, number ? PlainNumberText(*number) : Text(102));
    }
    m_editRow = -1;
    lvEdit.MoveWindow(Forms::TwipsToPixelsX(-10000), 0, 10, 10);
}

// ---- commands ----

void frmMain::OnNewSession() {
    // The member owns the dialog beyond this call, since the answer arrives later through the
    // function given here.
    m_newSession = std::make_unique<frmNewSession>(
        [this](std::string name) { NewSessionChosen(std::move(name)); });
    // Disabling this window makes the dialog act as a modal one, although the code goes on after
    // Show. The function that receives the answer must enable it again, also on Cancel. The other
    // dialogs follow the same pattern.
    EnableWindow(false);
    m_newSession->Show(this);
}

void frmMain::NewSessionChosen(std::string name) {
    // Enabled before the dialog is hidden: with its owner still disabled, the system could
    // activate another program's window instead.
    EnableWindow(true);
    const AnsweredDialog<frmNewSession> answered(m_newSession);
    // An empty name, meaning cancelled, is passed on as well and is left to the controller.
    // OpenSessionChosen does the same with its path, whereas RegisterChosen sorts out the empty
    // one itself.
    m_controller.NewSession2(name);
}

void frmMain::OnOpenSession() {
    m_openSession = std::make_unique<frmOpenSession>(
        [this](std::string path) { OpenSessionChosen(std::move(path)); });
    EnableWindow(false);
    m_openSession->Show(this);
}

void frmMain::OpenSessionChosen(std::string path) {
    EnableWindow(true);
    const AnsweredDialog<frmOpenSession> answered(m_openSession);
    m_controller.OpenSession2(path);
}

void frmMain::OnRegister() {
    m_register = std::make_unique<frmRegister>(
        [this](std::string path, bool parallel) { RegisterChosen(std::move(path), parallel); });
    EnableWindow(false);
    m_register->Show(this);
}

void frmMain::RegisterChosen(std::string path, bool parallel) {
    EnableWindow(true);
    const AnsweredDialog<frmRegister> answered(m_register);
    if (!path.empty()) m_controller.RegisterNew(path, m_regsvr, m_debug, parallel);
}

void frmMain::OnSolve() {
    // One button starts and stops the solve, and its caption tells which is meant. The controller
    // changes it through SetSolveCaption, so this text must be the one set there for a running
    // solve.
    if (btnSolve.GetWindowText() == Text(101)) {
        m_controller.StopPressed();
        return;
    }
    if (!m_controller.Doc().IsOpen()) return;
    m_controller.Solve();
}

void frmMain::OnExportText() {
    std::vector<std::string> names;
    // The session counts its results from 1. The names go into the dialog in that order, so the
    // positions it answers are result numbers.
    if (const auto& r = m_controller.Doc().ResNames)
        for (long i = 1; i <= r->Count(); ++i) names.push_back(r->Item(i)->Description);
    m_text = std::make_unique<frmText>(names, [this](std::vector<int> results, std::string path) {
        ExportTextChosen(std::move(results), std::move(path));
    });
    EnableWindow(false);
    m_text->Show(this);
}

void frmMain::ExportTextChosen(std::vector<int> results, std::string path) {
    EnableWindow(true);
    const AnsweredDialog<frmText> answered(m_text);
    // An empty list means cancelled.
    if (results.empty()) return;
    std::string err;
    if (!TextExporter::Export(m_controller.Doc(), results, path, err))
        Forms::MsgBox(err, MB_OK | MB_ICONEXCLAMATION);
}

void frmMain::OnGraphics() {
    // The chooser counts from 0 and the graph from 1, so entry 2 becomes result 3. With nothing
    // selected the first result is taken.
    const int at = cmbResValue.ListIndex();
    ShowGraphics(this, m_controller.Doc(), at >= 0 ? at + 1 : 1);
}

void frmMain::OnExport() {
    std::vector<std::string> names;
    if (const auto& r = m_controller.Doc().ResNames)
        for (long i = 1; i <= r->Count(); ++i) names.push_back(r->Item(i)->Description);
    m_export =
        std::make_unique<frmExport>(names, [this](bool exportChosen, std::vector<int> results) {
            Export2(exportChosen, std::move(results));
        });
    EnableWindow(false);
    // Only with two iterators does the user choose among the results. Otherwise the dialog is made
    // but never shown and the answer is given here. It must name a result, because Export2 takes
    // an empty list as nothing to write.
    if (m_controller.Doc().IterCount == 2) {
        m_export->Show(this);
        return;
    }
    Export2(true, {1});
}

void frmMain::Export2(bool exportChosen, std::vector<int> results) {
    // Undoes the disabling in OnExport on both ways in, before an early return can leave the
    // window locked.
    EnableWindow(true);
    const AnsweredDialog<frmExport> answered(m_export);
    const SessionDoc& doc = m_controller.Doc();
    // With no result chosen there is nothing to write.
    if (!exportChosen || results.empty()) return;
    const std::string session = doc.FNSession();
    // Proposes the session's own path with the ending exchanged, so plate.aks leads to plate.xlsx
    // in the same folder.
    CD.fileName = session.empty()
                      ? std::string("Results.xlsx")
                      : std::filesystem::path(session).replace_extension(".xlsx").string();
    CD.flags = Forms::cdlOFNOverwritePrompt;
    CD.dialogTitle = Text(106);
    CD.filter = "Excel workbook (*.xlsx)|*.xlsx|All files (*.*)|*.*";
    CD.defaultExt = "xlsx";
    if (!CD.ShowSave() || CD.fileName.empty()) return;
    std::string err;
    if (!Exporter::Export(Text(Txt::kTitleVersion), doc, results, CD.fileName, err)) {
        Forms::MsgBox(err, MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    if (ExportHasDesktop()) StartProgram({"xdg-open", CD.fileName});
}

// Works out the numbers of the points shown in the clicked row and offers to solve them again. The
// numbers count the points in sweep order from 1, as ViewUpdateRes does when it looks for failed
// ones.
void frmMain::OnResultMenu(int row, CPoint where) {
    const SessionDoc& doc = m_controller.Doc();
    const auto& list = *doc.ResValues;
    std::vector<std::int32_t> numbers;
    // Without an iterator there is a single point, and the rows are its results, so the row
    // clicked does not matter.
    if (doc.IterCount == 0) {
        if (list.AllCount() > 0) numbers.push_back(1);
    } else {
        // With two iterators the table's first row holds the headers.
        const long r = doc.IterCount == 2 ? row : row + 1;
        // Counts the points in the rows above. With two iterators and four points to a row, a
        // click on table row 2 gives r = 2 and before = 4, hence points 5 to 8. The heading row
        // gives r = 0 and thus no points. With one iterator, table row 4 is point 5.
        std::int32_t before = 0;
        for (long k = 1; k < r && k <= list.Count(); ++k)
            before += static_cast<std::int32_t>(list.Item(k)->Count());
        if (r >= 1 && r <= list.Count())
            for (long k = 1; k <= list.Item(r)->Count(); ++k)
                numbers.push_back(before + static_cast<std::int32_t>(k));
    }
    // Without points, or while a solve runs, no menu appears.
    if (numbers.empty() || m_controller.Solving()) return;
    CMenu menu;
    if (!menu.CreatePopupMenu()) return;
    constexpr UINT kSolveAgain = 1;
    menu.AppendMenu(MF_STRING, kSolveAgain, Text(588));
    CPoint screen = where;
    lvResult.ClientToScreen(&screen);
    // With TPM_RETURNCMD the call answers the chosen command, or 0 when the menu is dismissed; the
    // command's number must therefore not be 0.
    if (menu.TrackPopupMenu(TPM_RETURNCMD | TPM_LEFTALIGN, screen.x, screen.y, this) == kSolveAgain)
        m_controller.SolveAgain(numbers);
}

void frmMain::OnHelp() {
    const int tab = CurrentTab();
    // The two parameter pages share one topic, and the session page gets the general one.
    const char* page = tab <= 1   ? "WorkingParameters.htm"
                       : tab == 2 ? "ViewResults.htm"
                                  : "ParametricStudy.htm";
    Forms::ShowHelpTopic(std::string("Atelion.chm::/HTML/") + page, this);
}

void frmMain::TakePointsAtOnce() {
    const auto n = Forms::ParseUserNumber(edPointsAtOnce.Text());
    // Takes whole numbers from 1 to 256; 2.5, 300 or a text that is no number leaves the count as
    // it was.
    if (n && *n >= 1 && *n <= 256 && *n == std::floor(*n))
        m_controller.SetPointsAtOnce(static_cast<int>(*n), true);
}

// ---- StudyWindow ----

void frmMain::ClearTypes(int g) { cmbType[g].Clear(); }
void frmMain::AddType(int g, const std::string& name) { cmbType[g].AddItem(name); }
// Selects the first entry of that name. A name the list does not have is added at its end, so the
// selection always shows the name asked for.
void frmMain::ShowType(int g, const std::string& name) {
    for (int i = 0; i < cmbType[g].ListCount(); ++i)
        if (cmbType[g].List(i) == name) {
            cmbType[g].SetListIndex(i);
            return;
        }
    cmbType[g].AddItem(name);
    cmbType[g].SetListIndex(cmbType[g].ListCount() - 1);
}
void frmMain::ShowStepBox(int g, bool shown) {
    edStep[g].ShowWindow(shown ? SW_SHOW : SW_HIDE);
    edStep[g].EnableWindow(shown);
}
void frmMain::ShowCustomButton(int g, bool shown) {
    btnCustom[g].ShowWindow(shown ? SW_SHOW : SW_HIDE);
    btnCustom[g].EnableWindow(shown);
}
void frmMain::ShowStepLabel(int g, bool shown, const std::string& caption) {
    lblStep[g].ShowWindow(shown ? SW_SHOW : SW_HIDE);
    // An empty caption keeps the one already there.
    if (shown && !caption.empty()) lblStep[g].SetCaption(caption);
}
void frmMain::ShowStepUnit(int g, bool shown, const std::string& caption) {
    lblUnit3[g].ShowWindow(shown ? SW_SHOW : SW_HIDE);
    // Here an empty caption is written too, since a parameter may have no unit and the former unit
    // must not stay.
    if (shown) lblUnit3[g].SetCaption(caption);
}
std::string frmMain::FromText(int g) const { return edFrom[g].Text(); }
std::string frmMain::ToText(int g) const { return edTo[g].Text(); }
std::string frmMain::StepText(int g) const { return edStep[g].Text(); }
void frmMain::EnableMainWindow(bool enabled) { EnableWindow(enabled); }
std::string frmMain::StatusText() const { return lblState.Caption(); }
void frmMain::SetStatus(const std::string& text) { lblState.SetCaption(text); }
std::string frmMain::SolveCaption() const { return btnSolve.GetWindowText(); }
void frmMain::SetSolveCaption(const std::string& caption) { btnSolve.SetWindowText(caption); }
void frmMain::EnableSolve(bool enabled) { btnSolve.EnableWindow(enabled); }
void frmMain::EnableSolvingLocked(bool enabled) {
    // The solve button is not among these, because it has to stay usable for stopping the run.
    for (CWnd* w : std::initializer_list<CWnd*>{&btnHelp, &btnCalvora, &btnSave2, &btnExit,
                                                &btnGraphics, &btnExport})
        w->EnableWindow(enabled);
}
void frmMain::SetBusyPointer(bool) {}
void frmMain::SetCalvoraCaption(const std::string& caption) { btnCalvora.SetWindowText(caption); }
void frmMain::EnableNewOpen(bool enabled) {
    btnNew.EnableWindow(enabled);
    btnOpen.EnableWindow(enabled);
}
int frmMain::ParameterRows() const { return lvParameters.Count(); }
std::string frmMain::ParameterDescription(int row) const { return lvParameters.Text(row); }
std::string frmMain::ParameterValueText(int row) const { return lvParameters.SubItem(row, 2); }
bool frmMain::ParameterMarkedVariable(int row) const {
    return lvParameters.SubItem(row, 4) == Text(103);
}
std::string frmMain::MinText(int g) const { return lblMin[g].Caption(); }
std::string frmMain::MaxText(int g) const { return lblMax[g].Caption(); }
std::string frmMain::TypeText(int g) const {
    // With no entry selected the box's own text is answered.
    const int at = cmbType[g].ListIndex();
    return at >= 0 ? cmbType[g].List(at) : cmbType[g].Text();
}
void frmMain::FocusField(int g, Field field) {
    switch (field) {
        case Field::From:
            edFrom[g].SetFocus();
            break;
        case Field::To:
            edTo[g].SetFocus();
            break;
        case Field::Step:
            edStep[g].SetFocus();
            break;
        case Field::Type:
            cmbType[g].SetFocus();
            break;
    }
}
std::string frmMain::AskSavePath(const std::string& current) {
    // A known path is split, so the dialog opens in its folder with the name filled in:
    // /work/a.aks gives the folder /work and the name a.aks. An empty answer means the user
    // cancelled.
    CD.fileName = current.empty() ? "" : std::filesystem::path(current).filename().string();
    CD.initDir = current.empty() ? "" : std::filesystem::path(current).parent_path().string();
    CD.dialogTitle = Text(160);
    CD.filter = Text(161);
    CD.defaultExt = "aks";
    CD.flags = Forms::cdlOFNPathMustExist;
    if (!CD.ShowSave()) return "";
    return CD.fileName;
}
void frmMain::EnableTimer(bool on) { Timer1.SetEnabled(on); }

void frmMain::PumpEvents() { Forms::DoEvents(); }
void frmMain::WaitEvents(const std::vector<int>& fds) { WinApp::WaitForEvents(fds); }
void frmMain::CloseWindow() {
    // Set before Unload, which asks onQueryUnload: without the flag that would start ExitSession a
    // second time and refuse to unload. Unloading also takes the count typed for points at once,
    // before the event loop is told to end.
    m_exiting = true;
    Unload();
    WinApp::Quit(0);
}

// ---- the session view ----

std::string frmMain::TableNumber(double value) const {
    // One digit before the point and four behind it: 1234.5 reads 1.2345e+03.
    return Forms::FormatNumber(value, "0.0000e+00");
}

// Distinguishes three states: no session, a session without a file yet, and one with a file. The
// title bar carries the bare file name, the label on the session page the whole path.
void frmMain::ViewUpdateCaption() {
    const SessionDoc& doc = m_controller.Doc();
    if (!doc.IsOpen()) {
        SetCaption(Text(150) + " - " + Text(153));
        lblSession.SetCaption(Text(102));
        // Empty pictures, so the sketch of the session just closed does not stay.
        Picture1.SetPicture(CSurface());
        Picture2.SetPicture(CSurface());
        return;
    }
    const std::string file = doc.FNSession().empty()
                                 ? Text(152)
                                 : std::filesystem::path(doc.FNSession()).filename().string();
    SetCaption(Text(150) + " - " + doc.DLLName + " - " + file);
    lblSession.SetCaption(doc.FNSession().empty() ? Text(152) : doc.FNSession());
    try {
        if (doc.ExpObj) {
            const std::string sketch = doc.ExpObj->Sketch();
            // The second picture is loaded only after the first has succeeded, so an unreadable
            // sketch leaves both alike.
            if (!sketch.empty() && Picture1.LoadPicture(sketch)) Picture2.LoadPicture(sketch);
        }
    } catch (const std::exception&) {
        // A sketch that cannot be had leaves the pictures as they were.
    }
}

void frmMain::ViewUpdate() {
    const bool open = m_controller.Doc().IsOpen();
    for (CWnd* w : std::initializer_list<CWnd*>{&btnSave, &btnSave2, &btnSaveAs, &btnCalvora})
        w->EnableWindow(open);
    // Without a session the tables are emptied, and the updates that read its parameters and
    // results are not reached.
    if (!open) {
        ViewUpdateCaption();
        lvParameters.Clear();
        lvResult.Clear();
        ShowPage(CurrentTab());
        return;
    }
    ViewUpdateCaption();
    ViewUpdateFix();
    ViewUpdateVar();
    ViewUpdateRes();
    try {
        // The button's caption follows whether the object is visible. If the query throws, the
        // caption stays as it is.
        if (m_controller.ExpObj())
            btnCalvora.SetWindowText(Text(m_controller.ExpObj()->Visible() ? 116 : 115));
    } catch (const std::exception&) {
    }
    ShowPage(CurrentTab());
}

void frmMain::ViewUpdateFix() {
    // The three table updates share this flag: it bars a nested call while controls are being
    // filled, and it marks the changes as the program's own.
    if (!m_viewReady) return;
    m_viewReady = false;
    lvParameters.Clear();
    const auto& all = *m_controller.Doc().AllParams;
    for (long i = 1; i <= all.Count(); ++i) {
        const auto p = all.Item(i);
        // The rows follow the session's order, so row 0 is parameter 1.
        const int row = lvParameters.Add(p->Description);
        lvParameters.SetSubItem(row, 1, p->Notation);
        // A magnitude beyond 1e44 stands for a value not given and is shown as the text for a
        // missing one.
        lvParameters.SetSubItem(row, 2,
                                std::abs(p->Value) > 1e44 ? Text(102) : PlainNumberText(p->Value));
        lvParameters.SetSubItem(row, 3, p->Unit);
        lvParameters.SetSubItem(row, 4, Text(p->IsVariable ? 103 : 104));
    }
    m_viewReady = true;
}

void frmMain::ViewUpdateVar() {
    if (!m_viewReady) return;
    // SetText below triggers the boxes' change event; with the flag down, RangeBoxTyped does not
    // take that for typing.
    m_viewReady = false;
    SessionDoc& doc = m_controller.Doc();
    for (int i = 0; i < doc.VaryCount && i < 2; ++i) {
        const auto v = doc.Vary(i);
        if (!v) continue;
        grpParam[i].SetWindowText(v->Description);
        edFrom[i].SetText(PlainNumberText(v->Min));
        edTo[i].SetText(PlainNumberText(v->Max));
        edStep[i].SetText(PlainNumberText(v->Step));
        std::shared_ptr<AK::VarParameter> r;
        try {
            // If the limits cannot be had, r stays null and both labels are left blank.
            r = doc.GetMinMax(v->Description);
        } catch (const std::exception&) {
        }
        lblMin[i].SetCaption(r ? PlainNumberText(r->Min) : "");
        // An upper limit beyond 1e43 counts as none and is shown as a dash.
        lblMax[i].SetCaption(!r ? "" : r->Max > 1e43 ? "-" : PlainNumberText(r->Max));
        lblUnit1[i].SetCaption(v->Unit);
        lblUnit2[i].SetCaption(v->Unit);
    }
    if (doc.VaryCount == 1) {
        // A single frame stands at 3240, midway between the two places 2520 and 3960. The other
        // branch moves it back up when a second parameter joins; the second frame never moves.
        grpParam[0].MoveWindow(Forms::TwipsToPixelsX(kPageLeft + 480),
                               Forms::TwipsToPixelsY(kPageTop + 3240), Forms::TwipsToPixelsX(7695),
                               Forms::TwipsToPixelsY(1215));
    } else if (doc.VaryCount == 2) {
        grpParam[0].MoveWindow(Forms::TwipsToPixelsX(kPageLeft + 480),
                               Forms::TwipsToPixelsY(kPageTop + 2520), Forms::TwipsToPixelsX(7695),
                               Forms::TwipsToPixelsY(1215));
    }
    // The number of variable parameters may have changed, and with it the frames to show.
    ShowPage(CurrentTab());
    m_viewReady = true;
}

// Rebuilds the result table from nothing, columns included, because the number of iterators gives
// it three different shapes: one result per row, one point per row, or a grid for one chosen
// result.
void frmMain::ViewUpdateRes() {
    if (!m_viewReady) return;
    const SessionDoc& doc = m_controller.Doc();
    if (!doc.ResNames) return;
    m_viewReady = false;
    lvResult.Clear();
    // The last column goes first: the first one can only go alone.
    if (const CHeaderCtrl* header = lvResult.GetHeaderCtrl())
        for (int c = header->GetItemCount() - 1; c >= 0; --c) lvResult.DeleteColumn(c);
    const auto& names = *doc.ResNames;
    const auto& list = *doc.ResValues;
    const long m = names.Count();
    if (doc.IterCount == 0) {
        lvResult.AddColumn(Text(154), 3500);
        lvResult.AddColumn(Text(155), 2000);
        lvResult.AddColumn(Text(595), 1500);
        for (long i = 1; i <= m; ++i) {
            const int row = lvResult.Add(names.Item(i)->Description);
            lvResult.SetSubItem(row, 2, names.Item(i)->Unit);
            // Before the point is solved the value column stays blank.
            if (list.Count() == 1)
                lvResult.SetSubItem(
                    row, 1, TableNumber(list.Item(1L)->Item(1L)->Value(static_cast<int>(i))));
        }
    } else {
        // Clearing the chooser loses the selection, so it is noted first.
        const int former = cmbResValue.ListIndex();
        cmbResValue.Clear();
        // The chooser names each result with its unit: with two iterators
        // the grid shows the chosen one's numbers and no heading of its own.
        for (long i = 1; i <= m; ++i)
            cmbResValue.AddItem(WithUnit(names.Item(i)->Description, names.Item(i)->Unit));
        // The former choice holds if it still exists. Entry 2 of five results stays, entry 4 falls
        // back to the first when only three are left, and without results nothing is selected.
        cmbResValue.SetListIndex(former >= 0 && former < m ? former : (m > 0 ? 0 : -1));
        if (doc.IterCount == 1) {
            lblResValue.SetCaption(Text(156));
            for (int i = 0; i < doc.VaryCount; ++i)
                lvResult.AddColumn(doc.Vary(i) ? WithUnit(doc.Vary(i)->Description, doc.Vary(i)->Unit)
                                               : "",
                                   1300);
            for (long i = 1; i <= m; ++i)
                lvResult.AddColumn(WithUnit(names.Item(i)->Description, names.Item(i)->Unit), 1300);
            for (long r = 1; r <= list.Count(); ++r) {
                const auto p = list.Item(r)->Item(1L);
                const int row = lvResult.Add(TableNumber(p->Param(0)));
                if (doc.VaryCount == 2) lvResult.SetSubItem(row, 1, TableNumber(p->Param(1)));
                // The results stand behind the parameters: with two variable parameters, result 1
                // goes into column 2, counted from 0.
                for (long i = 1; i <= m; ++i)
                    lvResult.SetSubItem(row, static_cast<int>(doc.VaryCount + i - 1),
                                        TableNumber(p->Value(static_cast<int>(i))));
                // A failed point holds no result: every result column says so.
                if (doc.PointErrors.count(static_cast<std::int32_t>(r)) != 0)
                    for (long i = 1; i <= m; ++i)
                        lvResult.SetSubItem(row, static_cast<int>(doc.VaryCount + i - 1),
                                            Text(589));
            }
            // Every column shows its whole heading (the name and its unit)
            // and its widest number.
            const int columns = static_cast<int>(doc.VaryCount + m);
            for (int c = 0; c < columns; ++c) {
                // The control works out the automatic widths itself, so each is set and then read
                // back: first for the contents, then for the heading. The widest wins, with 1300
                // twips as the least.
                lvResult.SetColumnWidth(c, LVSCW_AUTOSIZE);
                const int content = lvResult.GetColumnWidth(c);
                lvResult.SetColumnWidth(c, LVSCW_AUTOSIZE_USEHEADER);
                const int heading = lvResult.GetColumnWidth(c);
                lvResult.SetColumnWidth(c,
                                        std::max({content, heading, Forms::TwipsToPixelsX(1300)}));
            }
        } else {
            lblResValue.SetCaption(Text(128));
            lblTitle0.SetCaption(doc.Vary(0) ? MainSpreadVertical(WithUnit(
                                                   doc.Vary(0)->Description, doc.Vary(0)->Unit))
                                             : "");
            lblTitle1.SetCaption(doc.Vary(1) ? MainSpreadVertical(WithUnit(
                                                   doc.Vary(1)->Description, doc.Vary(1)->Unit))
                                             : "");
            const int c = cmbResValue.ListIndex();
            // One column more than there are headings, since the first holds the values of the
            // first parameter: four headings make five columns.
            for (long k = 0; k <= list.HeadCount(); ++k) lvResult.AddColumn("", 1300);
            // The second parameter's values stand in an ordinary row at the top. OnResultMenu
            // relies on it when it turns a table row into a row of points.
            const int header = lvResult.Add("");
            // When the list reports Different, the columns carry their position, 1, 2, 3, instead
            // of a value.
            for (long k = 1; k <= list.HeadCount(); ++k)
                lvResult.SetSubItem(
                    header, static_cast<int>(k),
                    list.Different() ? std::to_string(k) : TableNumber(list.Header(k)->Value));
            std::int32_t number = 0;  // the point's number in sweep order
            for (long r = 1; r <= list.Count(); ++r) {
                const auto rowItems = list.Item(r);
                // The row is labelled with the first parameter's value taken from its first point,
                // so a row must hold at least one.
                const int row = lvResult.Add(TableNumber(rowItems->Item(1L)->Param(0)));
                // A row may have fewer points than there are headings; its last cells then stay
                // blank. The number must advance exactly once per cell, since it runs on across
                // rows: with three points to a row, the second cell of the second row is point 5.
                for (long k = 1; k <= rowItems->Count(); ++k)
                    lvResult.SetSubItem(row, static_cast<int>(k),
                                        doc.PointErrors.count(++number) != 0
                                            ? Text(589)
                                            : TableNumber(rowItems->Item(k)->Value(c + 1)));
            }
        }
    }
    // The number of iterators decides whether the chooser and the titles show, so the page is laid
    // out anew.
    ShowPage(CurrentTab());
    m_viewReady = true;
}

}  // namespace Atelion
