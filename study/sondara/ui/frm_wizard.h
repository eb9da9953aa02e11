#pragma once
// The exploring-object wizard's windows on the forms layer:
// - frmWizard: eight pages (Introduction, Saving, Name, Problem, Data,
//   Input, Output, Finished!) under one row of buttons. Its controls hold
//   the answers; Save and Load keep them in an .akg file; Finish hands them
//   to the project generator.
// - dlgOutput: a custom output (name and code expression), modeless over
//   the wizard.
// - frmLaunch: the notice shown while the main program starts.
// - frmProgress: the generator's progress.
//
// Fields are checked when they lose the focus (or when their Browse dialog
// or a settings file sets them); Next and Back only change the page.

#include <memory>
#include <string>
#include <vector>

#include "platform/com/com_ptr.h"
#include "platform/forms/form.h"
#include "platform/forms/form_controls.h"
#include "platform/forms/image.h"
#include "platform/forms/list_view.h"
#include "platform/win/gdi_objects.h"
#include "study/sondara/generator.h"
#include "study/sondara/ui/output_catalogue.h"
#include "study/sondara/wizard_settings.h"

namespace sondara {

class Wizard;
class frmWizard;

// The wizard's pages, by curPage.
enum WizardPage : int {
    kPageIntroduction = 0,
    kPageSaving,
    kPageName,
    kPageProblem,
    kPageData,
    kPageInput,
    kPageOutput,
    kPageFinished,
    kWizardPageCount
};

// The help topic of a page ("Atelion.chm::/HTML/WizardInputs.htm").
std::string WizardHelpTopic(int page);

class frmLaunch : public Forms::Form {
  public:
    frmLaunch();
    Forms::Label lblLaunchText;

  protected:
    void CreateControls() override;
};

class frmProgress : public Forms::Form {
  public:
    frmProgress();
    Forms::ProgressBar Bar;
    Forms::Label lblState;

  protected:
    void CreateControls() override;
};

// A list view that also tells where a press fell (for the input list's
// column choice) and of double clicks.
class WizardListView : public Forms::ListView {
  public:
    // Before ItemClick: a press at `x` twips from the list's left edge;
    // false keeps the ItemClick from following.
    std::function<bool(int x)> onMouseDown;
    std::function<void(int index)> onDblClick;
    bool OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
};

// The input list's cell editors: their keys go to the page.
class WizardCellEdit : public Forms::TextBox {
  public:
    // A key pressed in the editor; true when the page handled it.
    std::function<bool(UINT key, bool shift)> onKeyDown;
    bool PreTranslateMessage(MSG* msg) override;
};

class WizardCellCombo : public Forms::ComboBox {
  public:
    std::function<bool(UINT key, bool shift)> onKeyDown;
    bool PreTranslateMessage(MSG* msg) override;
};

class dlgOutput : public Forms::Form {
  public:
    dlgOutput();
    // The wizard that opened the dialog.
    frmWizard* WZ = nullptr;
    // The position in the output list of the entry being edited, -1 for a
    // new custom output; with it, what that entry held when the dialog
    // opened, so that a confirmation never replaces another entry.
    int editIndex = -1;
    std::string editedName, editedValue, editedKey;

    Forms::Label lblName;
    Forms::TextBox edName;
    Forms::Label lblValue;
    Forms::TextBox edValue;
    Forms::CommandButton btnOK;
    Forms::CommandButton btnCancel;
    Forms::CommandButton btnHelp;

  protected:
    void CreateControls() override;
};

class frmWizard : public Forms::Form {
  public:
    frmWizard();
    ~frmWizard() override;

    // ---- Answers and state read by the other steps ----
    Wizard* AddIn = nullptr;  // closes the window through CloseMe
    ComPtr<IDispatch> CV;     // the main program, started by Init
    std::string theLocation, theName, theWork, theModel, theData, theSketch;
    int curPage = 0;
    bool askBeforeLoad = false;
    // The library's folder, under which the sessions folder "WizardSessions"
    // lies (the host sets the user's data folder: an installed library's
    // folder is read-only).
    std::string libraryFolder;
    // Writes the project's sources at Finish.
    SourceWriter sourceWriter;

    // ---- Window-level operations ----
    // Prepares a new run (default settings file, pages, lists, the "<new>"
    // row) and starts the main program; true when the wizard may be shown,
    // else the user has been told why.
    bool Init();
    // The preparation part of Init alone (no main program).
    void PrepareRun();
    // Shows page `page` (0-7) and prepares it.
    void GoToPage(int page);
    // The settings file (Load keeps the form's Load beside it).
    using Forms::Form::Load;
    bool Save(const std::string& name, std::string& errMsg);
    bool Load(const std::string& name, std::string& errMsg);
    // The answers as the settings file and the generator read them.
    WizardAnswers Answers() const;

    // ---- Input page ----
    bool ValidateInputName(const std::string& description, std::string& errMsg) const;
    bool ValidateInputVarName(const std::string& variable, std::string& errMsg) const;
    // The parameters (the rows above "<new>"), as the list shows them.
    const std::vector<WizardInput>& Inputs() const { return m_inputs; }
    int curItem = 0;
    int curColumn = 1;
    bool isEditing = false;

    // ---- Output page ----
    void OKOutputParam(dlgOutput& od);
    void CancelOutputParam(dlgOutput& od);
    // The chosen outputs, as the list shows them.
    const std::vector<WizardOutput>& Outputs() const { return m_outputs; }
    // The custom output dialogs open now.
    std::vector<dlgOutput*> OpenOutputDialogs() const;
    // The catalogue entries offered now (rebuilt on each visit of page 6).
    const std::vector<WizardCatalogueEntry>& Standard() const { return m_standard; }

    // ---- Controls ----
    Forms::CommandButton btnHelp, btnCancel, btnBack, btnNext, btnFinish;
    // Pages 0 and 7.
    Forms::Image imgIntro, imgFinished;
    Forms::Label lblIntroHeading, lblFinHeading;
    Forms::Label lblIntro[5];
    Forms::Image imgResult;
    Forms::Label lblFin1, lblFin2;
    // The band of pages 1-6.
    Forms::Image imgBand;
    Forms::Label lblHeading, lblExplanation;
    // Page 1.
    Forms::Label lblFile;
    Forms::TextBox edFile;
    Forms::CommandButton btnFile;
    // Page 2.
    Forms::Label lblLocation, lblAuthor;
    Forms::TextBox edLocation, edAuthor;
    Forms::CommandButton btnLocation;
    Forms::CheckBox chkAsync;
    // Page 3.
    Forms::Label lblType, lblClass, lblCoord, lblUnit;
    Forms::ComboBox cmbType, cmbClass, cmbCoord, cmbUnit;
    // Page 4.
    Forms::Label lblModel, lblData, lblSketch;
    Forms::TextBox edModel, edData, edSketch;
    Forms::CommandButton btnModel, btnData, btnSketch, btnCreateSketch;
    Forms::OptionButton optModelCode, optModelLink, optDataCode, optDataLink;
    // Page 5.
    Forms::Label lblInput_List;
    WizardListView lvInput;
    Forms::CommandButton btnInputRemove;
    WizardCellEdit lvEdit;
    WizardCellCombo lvCombo;
    // Page 6.
    Forms::Label lblOutput_List1, lblOutput_List2;
    WizardListView lvOutput, lvStandard;
    Forms::CommandButton btnOutputStandard, btnOutputCustom, btnOutputEdit, btnOutputRemove;

  protected:
    void CreateControls() override;

  private:
    // Layout and navigation.
    void CreatePageControls();
    void SetCaptions();
    void SetupPage();
    void ShowPage(int page, bool show);
    void EnableFinish(bool on);
    void ShowHelp();
    void FinishClick();
    void CancelClick();
    bool ConnectMainProgram();
    // Pages 1-4: the checks on leaving a field.
    void LocationLostFocus();
    void ModelLostFocus();
    void DataLostFocus();
    void SketchLostFocus();
    void FileLostFocus();
    void BrowseFile();
    void BrowseLocation();
    void BrowseBasicFile(Forms::TextBox& field, const std::string& filter,
                         void (frmWizard::*check)());
    // Page 5.
    void RefreshInputRow(int row);
    void AppendNewRow();
    void InputMouseDown(int x);
    void OpenCellEditor(int row);
    void CommitEdit();
    void CommitCombo();
    void CloseCellEditor();
    bool EditKey(UINT key, bool shift);
    bool ComboKey(UINT key, bool shift);
    void RemoveInput();
    // Page 6.
    void FillStandardOutputs();
    void SyncOutputList();
    void AddStandardOutputs();
    void OpenOutputDialog(int index);
    void EditOutput(bool fromButton);
    void RemoveOutput();
    int AppendOutput(const std::string& name, const std::string& key, int image,
                     const std::string& value);
    // Answers into the controls (after a settings file was read).
    void ApplyAnswers(const WizardAnswers& answers, bool replaceLists);

    std::vector<CWnd*> m_page[kWizardPageCount];
    std::vector<WizardInput> m_inputs;
    std::vector<WizardOutput> m_outputs;
    std::vector<WizardCatalogueEntry> m_standard;
    std::unique_ptr<Forms::ImageList> m_images;
    std::vector<std::unique_ptr<dlgOutput>> m_outputDialogs;
    CFont m_headingFont, m_bigHeadingFont;
    bool m_inCommit = false;
    // Tasks posted by the window test it before they touch it.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

}  // namespace sondara
