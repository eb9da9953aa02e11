#pragma once
// The compound-contour dialogs.
//
// CContourDlg builds a compound contour action by action from the base
// problem's edge and block labels (Add, Close Contour, Change Direction,
// Delete Last; the rules and their refusals are contour_building.h). After
// OK the caller takes m_contour, which holds at least one action; Cancel
// discards it. The value dialog opens it and stores the contour in the
// document through the view's AddCompoundContour.
//
// CChooseContourDlg picks one contour (an edge or block label, or one of
// the document's compound contours) from a tree. The caller sets
// m_strChosen before DoModal; after OK it holds the chosen item's text.
//
// Both read the labels live from the main program; an error of the main
// program is reported and the dialog stays open with what was filled.

#include <string>

#include "labeltool/app/label_tree.h"
#include "labeltool/engine/label_records.h"
#include "platform/win/dialog.h"

struct CLProblem;
class CTGDView;

class CContourDlg : public CDialog {
  public:
    static constexpr int kIdLabels = 1000;
    static constexpr int kIdText = 1003;
    static constexpr int kIdAdd = 1026;
    static constexpr int kIdClose = 1030;
    static constexpr int kIdReverse = 1029;
    static constexpr int kIdDeleteLast = 1028;

    // `problem`: the base problem's record (not owned; must outlive the
    // dialog), opened in the main program when the dialog starts.
    explicit CContourDlg(CLProblem* problem, CWnd* parent = nullptr);

    // The contour built so far (the result after OK).
    CLContour m_contour;

    CLabelTree& GetLabelTree() { return m_labels; }

    bool OnInitDialog() override;
    void OnOK() override;
    bool OnCommand(WPARAM wParam, LPARAM lParam) override;
    bool OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override;

  private:
    void OnAdd();
    // Shows the refusal `message` (0: none) and the contour's text.
    void Apply(unsigned message);

    CLProblem* m_pProblem;
    CLabelTree m_labels;
};

class CChooseContourDlg : public CDialog {
  public:
    static constexpr int kIdContours = 1000;

    // `view` supplies the compound-contour branch (may be null: labels
    // only); `problem` as for CContourDlg.
    CChooseContourDlg(CTGDView* view, CLProblem* problem, CWnd* parent = nullptr);

    std::string m_strChosen;

    CLabelTree& GetContourTree() { return m_contours; }

    bool OnInitDialog() override;
    void OnOK() override;
    bool OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override;

  private:
    CTGDView* m_pView;
    CLProblem* m_pProblem;
    CLabelTree m_contours;
};

// Places `dialog` with its right edge 14 pixels left of `main`'s right edge
// and its top 150 pixels below `main`'s top (nothing without `main`).
void TgdPlaceContourDialog(CWnd& dialog, const CWnd* main);
// Selects the first item of `tree` (depth first) whose text is `text`;
// false when there is none, and then nothing is selected anew.
bool TgdSelectContourByText(CTreeCtrl& tree, const std::string& text);
