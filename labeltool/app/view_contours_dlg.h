#pragma once
// CViewContoursDlg: the modeless window from which the user opens, in the
// main program, a table or an X-Y plot of the field values along a contour
// for the problems selected in the view's results list. The view makes it
// at its first View Contours, keeps it for its lifetime, and shows and
// refills it at every later one. Close only hides it: the contour chosen
// last stays chosen, and is selected again after every refill.

#include <string>

#include "labeltool/app/label_tree.h"
#include "platform/win/dialog.h"

class CTGDView;

class CViewContoursDlg : public CDialog {
  public:
    static constexpr int kIdContours = 1000;
    static constexpr int kIdViewTable = 1067;
    static constexpr int kIdViewPlot = 1068;
    static constexpr int kIdClose = 1069;

    explicit CViewContoursDlg(CTGDView& view);

    // Makes the window, owned by the view; false when it cannot be made.
    bool Create();
    // Lists the base problem's edge and block labels and the document's
    // compound contours anew, the contour chosen last selected.
    void Refill();

    const std::string& GetChosenContour() const { return m_strChosen; }
    CLabelTree& GetContourTree() { return m_contours; }

    bool OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;
    bool OnCommand(WPARAM wParam, LPARAM lParam) override;
    bool OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override;

  private:
    void ViewResults(bool asTable);

    CTGDView& m_view;
    CLabelTree m_contours;
    std::string m_strChosen;
};
