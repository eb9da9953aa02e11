#pragma once
// frmMain: the study program's main window on the forms layer: a four-page
// tab control ("All parameters", "Variable parameters", "Result",
// "General"), the always-visible buttons and the status line. It forwards
// every button to the controller and is the controller's StudyWindow; its
// ViewUpdate... members are the session view, which fills the pages from
// the session document. Positions are the form design's, in twips.

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/forms/common_dialog.h"
#include "platform/forms/form.h"
#include "platform/forms/form_controls.h"
#include "platform/forms/image.h"
#include "platform/forms/list_view.h"
#include "study/atelion/study_controller.h"

namespace Atelion {

class frmNewSession;
class frmOpenSession;
class frmText;
class frmExport;
class frmRegister;

// The parameter list: a click's column decides what the click edits.
class ParameterList : public Forms::ListView {
  public:
    // Column of the last mouse press: 2 the value, 4 the variable mark, 0
    // anything else.
    int clickedColumn = 0;
    bool OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
};

// The result table: a right click offers "Solve again" for the points of
// the row under it.
class ResultTable : public Forms::ListView {
  public:
    std::function<void(int row, CPoint where)> onRightClick;
    bool OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
};

// The in-place edit box: Enter commits, Escape cancels.
class CellEdit : public Forms::TextBox {
  public:
    std::function<void(bool commit)> onEnd;
    void OnKeyDown(UINT key, UINT repeat, UINT flags) override;
};

// A From, To or Step box: Enter, while the question about erasing the
// results waits beside the page, turns the user to it.
class RangeBox : public Forms::TextBox {
  public:
    std::function<void()> onEnter;
    void OnKeyDown(UINT key, UINT repeat, UINT flags) override;
};

class frmMain : public Forms::Form, public StudyWindow {
  public:
    frmMain(StudyController& controller, std::string regsvr = "calvora-regsvr", bool debug = false);
    ~frmMain() override;

    StudyController& Controller() { return m_controller; }

    // Pages.
    Forms::TabStrip TabDlg;
    // Always visible.
    Forms::CommandButton btnHelp, btnCalvora, btnSave2, btnExit;
    Forms::Label lblState;
    // General.
    Forms::CommandButton btnNew, btnOpen, btnSave, btnSaveAs, btnRegister;
    Forms::Label lblCurrentSessionFile, lblSession;
    // How many points are solved side by side (the user's setting).
    Forms::Label lblPointsAtOnce;
    Forms::TextBox edPointsAtOnce;
    // All parameters.
    Forms::Image Picture1;
    ParameterList lvParameters;
    CellEdit lvEdit;
    // Variable parameters.
    Forms::Image Picture2;
    Forms::Frame grpParam[2];
    Forms::Label lblFrom[2], lblTo[2], lblUnit1[2], lblUnit2[2], lblIterationType[2], lblTextMin[2],
        lblMin[2], lblTextMax[2], lblMax[2], lblStep[2], lblUnit3[2];
    RangeBox edFrom[2], edTo[2], edStep[2];
    Forms::ComboBox cmbType[2];
    Forms::CommandButton btnCustom[2];
    Forms::CommandButton btnSwap;
    // Result.
    Forms::Label lblResValue, lblTitle0, lblTitle1;
    // On the variable page while no parameter is variable: how to make one.
    Forms::Label lblNoVariable;
    Forms::ComboBox cmbResValue;
    ResultTable lvResult;
    Forms::CommandButton btnSolve, btnGraphics, btnExport, btnText;
    Forms::CommonDialog CD;
    // 100 ms, off at start: while on, its ticks poll the asynchronous
    // requests (StudyController::OnTimer).
    Forms::Timer Timer1{*this};

    frmNewSession* NewSessionDialog() const { return m_newSession.get(); }
    frmOpenSession* OpenSessionDialog() const { return m_openSession.get(); }
    frmText* TextDialog() const { return m_text.get(); }
    frmExport* ExportDialog() const { return m_export.get(); }
    frmRegister* RegisterDialog() const { return m_register.get(); }
    // The controller's answers to the dialogs. Each takes what the dialog
    // answered by value and keeps the dialog until the answer has been
    // carried out: a question asked meanwhile runs a modal loop, and the
    // click that answered is still being handled.
    void NewSessionChosen(std::string name);
    void OpenSessionChosen(std::string path);
    void ExportTextChosen(std::vector<int> results, std::string path);
    // The spreadsheet export: the chooser's answer (or, without two
    // iterators, the export at once); asks for the file, then writes it.
    void Export2(bool exportChosen, std::vector<int> results);

    // StudyWindow.
    void ClearTypes(int g) override;
    void AddType(int g, const std::string& name) override;
    void ShowType(int g, const std::string& name) override;
    void ShowStepBox(int g, bool shown) override;
    void ShowCustomButton(int g, bool shown) override;
    void ShowStepLabel(int g, bool shown, const std::string& caption) override;
    void ShowStepUnit(int g, bool shown, const std::string& caption) override;
    std::string FromText(int g) const override;
    std::string ToText(int g) const override;
    std::string StepText(int g) const override;
    void EnableMainWindow(bool enabled) override;
    int CurrentTab() const override;
    void SelectTab(int tab) override;
    std::string StatusText() const override;
    void SetStatus(const std::string& text) override;
    std::string SolveCaption() const override;
    void SetSolveCaption(const std::string& caption) override;
    void EnableSolve(bool enabled) override;
    void EnableSolvingLocked(bool enabled) override;
    void SetBusyPointer(bool busy) override;
    void SetCalvoraCaption(const std::string& caption) override;
    void EnableNewOpen(bool enabled) override;
    int ParameterRows() const override;
    std::string ParameterDescription(int row) const override;
    std::string ParameterValueText(int row) const override;
    bool ParameterMarkedVariable(int row) const override;
    std::string MinText(int g) const override;
    std::string MaxText(int g) const override;
    std::string TypeText(int g) const override;
    void FocusField(int g, Field field) override;
    void ViewUpdate() override;
    void ViewUpdateFix() override;
    void ViewUpdateVar() override;
    void ViewUpdateRes() override;
    void ViewUpdateCaption() override;
    std::string AskSavePath(const std::string& current) override;
    void EnableTimer(bool on) override;
    void PumpEvents() override;
    void WaitEvents(const std::vector<int>& fds) override;
    void Beep() override {}
    void CloseWindow() override;

  protected:
    void CreateControls() override;

    // Whether the question about erasing the results waits for its answer.
    bool AskingBeforeRangeEdits() const { return m_asking; }

  private:
    // The user changed the text of a range box. With results in the list,
    // the question whether to erase them comes at once, after this key:
    // it waits beside the range frames for its answer while the user types
    // on, so every key reaches the box it was typed into (and Tab or a
    // click the window). OK erases the results and applies the boxes left
    // meanwhile; Cancel erases nothing and the boxes show the session's
    // values again. Until the answer, the window's commands and pages wait:
    // each turns the user to the question instead.
    void RangeBoxTyped();
    void AskBeforeRangeEdits();
    // Whether a range box holds a number other than the session's.
    bool RangeBoxesChangeTheSession() const;
    // Turns the user to the waiting question: it takes the keyboard.
    void TurnToQuestion();
    // A range box (From, To, Step of frame g) lost the focus: its edit is
    // applied without messages once the events already waiting have run.
    // Keys the user typed ahead so reach the box they were typed into (and
    // Tab or Enter the window) before a question about erasing the results
    // takes the keyboard; one question then covers every box left.
    void RangeBoxLeft(int g, StudyWindow::Field field);
    // Applies the waiting range-box edits now, in the order the boxes were
    // left.
    void ApplyRangeEdits();
    // Takes the count the points-at-once box holds, when it is one from 1 to
    // 256, and remembers it.
    void TakePointsAtOnce();
    void ShowPage(int tab);
    void OnTabClick();
    void OnParameterClick(int index);
    void EndCellEdit(bool commit);
    void OnNewSession();
    void OnOpenSession();
    void OnRegister();
    void RegisterChosen(std::string path, bool parallel);
    void OnSolve();
    void OnExportText();
    void OnExport();
    void OnGraphics();
    void OnHelp();
    void OnResultMenu(int row, CPoint where);
    std::string TableNumber(double value) const;

    StudyController& m_controller;
    std::string m_regsvr;
    bool m_debug;
    int m_shownTab = 3;
    int m_editRow = -1;
    bool m_viewReady = true;
    bool m_selecting = false;
    std::unique_ptr<frmNewSession> m_newSession;
    std::unique_ptr<frmOpenSession> m_openSession;
    std::unique_ptr<frmText> m_text;
    std::unique_ptr<frmExport> m_export;
    std::unique_ptr<frmRegister> m_register;
    std::vector<std::pair<int, StudyWindow::Field>> m_rangeEdits;
    bool m_rangeEditsPosted = false;
    bool m_asking = false;
    bool m_askPosted = false;
    // Exit decided: the window unloads without asking again.
    bool m_exiting = false;
    // Expires with the window: a posted application of range edits that
    // comes after it does nothing.
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);
};

}  // namespace Atelion
