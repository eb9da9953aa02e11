#pragma once
// CPointsDlg: the vertices of a generated problem that carry a value's
// vertex label, each with its coordinates and the value's quantity there.
// The results lists open it (modal) from a cell that shows a maximum and a
// minimum ("a / b"). It opens the problem in the main program itself; a
// problem without current results is told in message 167 and leaves the
// list empty. Errors of the main program pass to the caller.

#include "labeltool/engine/problem_record.h"
#include "labeltool/engine/value_descr.h"
#include "platform/win/dialog.h"
#include "platform/win/list_ctrl.h"

// The dialog's texts (167, 275) by string id; null for other ids.
const char* TgdPointsString(unsigned id);

class CPointsDlg : public CDialog {
  public:
    static constexpr int kIdPoints = 1034;
    static constexpr int kIdCaption = 1035;

    CPointsDlg();

    // In: copies of the problem and of the value.
    CLProblem m_problem;
    CLValDescr m_value;

    bool OnInitDialog() override;
    bool OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override;
    CListCtrl& GetPointsList() { return m_points; }

  private:
    void FillPoints();
    CListCtrl m_points;
};
