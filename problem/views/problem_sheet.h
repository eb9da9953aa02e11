#pragma once
// CProblemProps: the property sheet in which the user edits a problem's
// settings, and, run as a wizard, the new-problem wizard.
//
// The sheet never edits the problem itself. It holds a complete scratch
// problem (filled by CProblemDoc::CopyFrom, never bound to documents);
// every page reads the scratch problem when it becomes active and writes it
// back when it is left, and a page holding a refused value cannot be left
// (the validation protocol of CCVPropertyPage keeps the focus on the
// control in error). The caller copies the settings back after OK
// (ShowProblemProperties does it for an open problem).
//
// Pages, in order: Name (wizard only, for a problem without a path; see
// new_problem_dialog.h), General, Coordinates, Links (not in the wizard),
// Time (transient kinds 3 and 7 only). Choosing a kind on the General page
// adds or removes the Time page at once.
//
// Run as a wizard the sheet is the window layer's wizard mode: no tabs and
// no OK button; Back, Next and Finish (SetWizardButtons, set by each page
// as it becomes active) walk the pages in order, each leaving page checked
// on the way; Finish ends the run with ID_WIZFINISH.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/win/controls.h"
#include "problem/problem_doc.h"
#include "ui/cv_dialog.h"
#include "ui/number_edits.h"

class CProblemProps;
class CProblemPropsName;

// Resource ids of the sheet (strings; the page templates are named with
// their pages below).
inline constexpr unsigned kIdsProblemPropsCaption = 1002;
inline constexpr unsigned kMsgTimeOutOfRange = 1025;
inline constexpr unsigned kMsgFirstOutputAfterEnd = 1026;
inline constexpr unsigned kMsgProblemPathTooLong = 1027;
inline constexpr unsigned kMsgFrequencyNegative = 4000;
inline constexpr unsigned kMsgDepthNotPositive = 4017;
inline constexpr unsigned kIdsCoupledQuantityBase = 1500;  // + coupled-quantity index
inline constexpr unsigned kIdsAddReplaceLink = 31910;      // line 0 Add, line 1 Replace

// The General page lists the kinds in this order; list position and kind
// are converted through it.
inline constexpr std::int32_t kProblemKindOrder[kProblemKindCount] = {0, 5, 8, 1, 6, 7, 2, 3, 4};
// The list position of a kind (-1 for a kind outside 0-8).
int KindListPosition(std::int32_t kind);

// A page of the sheet: the sheet it belongs to and the pending-error
// helpers of the validation protocol.
class CProblemPropsPage : public CCVPropertyPage {
  public:
    // `sheetId` is the template in the sheet, `wizardId` in the wizard.
    CProblemPropsPage(CProblemProps& sheet, UINT sheetId, UINT wizardId);

    bool OnSetActive() override;

  protected:
    CProblemProps& Props() const { return m_sheet; }
    CProblemDoc& Scratch() const;
    // Makes `id` the control in error with `text` (the warning shows when
    // the user tries to leave it).
    void SetPendingError(int id, const std::string& text);
    // Clears the pending error when it is on `id`.
    void ClearPendingError(int id);

  private:
    CProblemProps& m_sheet;
};

class CProblemPropsGeneral : public CProblemPropsPage {
  public:
    explicit CProblemPropsGeneral(CProblemProps& sheet);

    bool OnInitDialog() override;
    bool OnSetActive() override;
    bool OnKillActive() override;
    void DoDataExchange(CDataExchange* dx) override;
    bool OnCommand(WPARAM wParam, LPARAM lParam) override;

    // The kind chosen in the list now.
    std::int32_t GetChosenKind() const { return m_nShownKind; }
    // The file edit of a slot (0-3).
    CFileEdit& FileEdit(int slot) { return m_editFile[slot]; }

  private:
    void ApplyKind(std::int32_t kind);
    void UpdateRanges();
    void SetFileButtons(bool enable);
    int SlotOfControl(int id) const;
    void OnOpenFile();

    int m_nKindPosition = 0;
    int m_nClass = 0;
    int m_nPrecision = 1;
    int m_nStrain = 0;
    int m_nOption = 0;
    float m_fFrequency = 0.0f;
    float m_fDepth = 1.0f;
    CEditFloat m_editFrequency{&m_fFrequency};
    CEditLength m_editDepth{&m_fDepth, 1022};
    CFileEdit m_editFile[kFileSlotCount];
    CListBox m_listKinds;
    std::int32_t m_nShownKind = 0;
    int m_nFocusedFile = -1;
    bool m_bLoaded = false;
};

class CProblemPropsCoord : public CProblemPropsPage {
  public:
    explicit CProblemPropsCoord(CProblemProps& sheet);

    bool OnSetActive() override;
    bool OnKillActive() override;
    void DoDataExchange(CDataExchange* dx) override;

  private:
    int m_nPolar = 0;
    int m_nUnit = 0;
};

// The tab stop of the Links page's list, in dialog units: the widest
// caption of a coupled quantity and two underscores, measured in the dialog
// font on `list`, so that every list line's file names start in one column.
int LinkTabStop(CWnd& list);

class CProblemPropsLink : public CProblemPropsPage {
  public:
    explicit CProblemPropsLink(CProblemProps& sheet);

    bool OnInitDialog() override;
    bool OnSetActive() override;
    bool OnKillActive() override;
    bool OnCommand(WPARAM wParam, LPARAM lParam) override;

    // The list line of link `index` of the scratch problem.
    std::string LinkLine(int index) const;
    void OnAdd();
    void OnRemove();
    void OnRemoveAll();

  private:
    CComboBox* Kinds() { return m_comboKinds.m_hWnd != nullptr ? &m_comboKinds : nullptr; }
    CListBox* Links() { return m_listLinks.m_hWnd != nullptr ? &m_listLinks : nullptr; }
    void ShowLinks();
    void RefreshControls();
    void OnKindChosen();
    void OnLineChosen();

    float m_fTime = 0.0f;
    CEditFloat m_editTime{&m_fTime};
    CFileEdit m_editFile;
    CComboBox m_comboKinds;
    CListBox m_listLinks;
};

class CProblemPropsTiming : public CProblemPropsPage {
  public:
    explicit CProblemPropsTiming(CProblemProps& sheet);

    bool OnSetActive() override;
    bool OnKillActive() override;
    void DoDataExchange(CDataExchange* dx) override;
    bool OnCommand(WPARAM wParam, LPARAM lParam) override;

  private:
    void OnValueChange(int id);

    int m_nAutomatic = 0;
    float m_fEnd = 0.0f;
    float m_fStep = 0.0f;
    float m_fInterval = 0.0f;
    float m_fFirst = 0.0f;
    CEditFloat m_editEnd{&m_fEnd};
    CEditFloat m_editStep{&m_fStep};
    CEditFloat m_editInterval{&m_fInterval};
    CEditFloat m_editFirst{&m_fFirst};
};

class CProblemProps : public CCVPropertySheet {
  public:
    // Caption string 1002 (with " - " and the title when the problem has a
    // path); the scratch problem takes the problem's settings; the pages as
    // the problem and the mode ask.
    CProblemProps(CProblemDoc& problem, bool wizard, CWnd* parent = nullptr);
    ~CProblemProps() override;

    // The modal run; afterwards, when the computation step was automatic
    // when the sheet was built, the scratch problem's step and output
    // interval are -1 again.
    std::intptr_t DoModal() override;

    CProblemDoc& GetScratch() { return m_scratch; }
    CProblemDoc& GetProblem() { return m_problem; }
    bool IsWizard() const { return m_bWizard; }
    bool IsAutomaticAtStart() const { return m_bAutomaticAtStart; }

    // The Time page is part of the sheet (listed in its tabs, reached by
    // Next) while the chosen kind is transient.
    bool HasTimePage() const { return m_bTimePage; }
    void SetTimePage(bool present);
    // The pages the user can reach now, in order.
    std::vector<CPropertyPage*> GetShownPages() const;

    // The problem the new problem takes its settings and files from (the
    // Name page's choice); none at start.
    CProblemDoc* GetSourceProblem() const { return m_pSourceProblem; }
    void SetSourceProblem(CProblemDoc* source) { m_pSourceProblem = source; }

    CProblemPropsName* GetNamePage() const { return m_pName.get(); }
    CProblemPropsGeneral& GetGeneralPage() { return m_general; }
    CProblemPropsCoord& GetCoordPage() { return m_coord; }
    CProblemPropsLink& GetLinkPage() { return m_link; }
    CProblemPropsTiming& GetTimingPage() { return m_timing; }

    // A page became active: the sheet's own controls follow the mode (no
    // Apply button; the tabs list the shown pages).
    void OnPageActivated();

  private:
    void SyncTabs();

    CProblemDoc& m_problem;
    CProblemDoc m_scratch;
    bool m_bWizard;
    bool m_bAutomaticAtStart;
    bool m_bTimePage;
    CProblemDoc* m_pSourceProblem = nullptr;
    bool m_bControlsArranged = false;

    std::unique_ptr<CProblemPropsName> m_pName;
    CProblemPropsGeneral m_general;
    CProblemPropsCoord m_coord;
    CProblemPropsLink m_link;
    CProblemPropsTiming m_timing;
};

// What the properties command asks of windows outside the problem: the
// results document takes commands 40001 (now Cartesian), 40002 (now polar)
// and 40011 + unit (length unit changed) through its command routing. Empty:
// the results document is not told (its views still get hint 2 when the
// depth of a plane problem changed).
struct ProblemPropertiesHooks {
    std::function<void(CDocument& results, unsigned command)> sendResultsCommand;
};
ProblemPropertiesHooks& GetProblemPropertiesHooks();

inline constexpr unsigned kCmdCoordinatesCartesian = 40001;
inline constexpr unsigned kCmdCoordinatesPolar = 40002;
inline constexpr unsigned kCmdLengthUnitBase = 40011;

// The properties command of a problem (document command 33103, and 33002
// of a problem tree item): runs the sheet over the problem; after OK, when
// its settings differ, copies them into the problem, marks it modified,
// renews its time stamp when the solution settings changed, checks its
// consistency and updates its views; then tells the model and the results
// document of a changed coordinate system or length unit. Answers the
// sheet's result (IDOK, IDCANCEL, or -1 when it could not be shown).
int ShowProblemProperties(CProblemDoc& problem, CWnd* parent = nullptr);
