#pragma once
// CTGDView: the form view every analysis kind shows (CSAView serial,
// CTAView tolerance, COPView optimisation). The form (a dialog template of
// the kind, made as a child of the view) holds the pages Start, Values,
// the kind's page, Results and Plots (and Statistics for tolerance); the
// view shows the controls of the page chosen in the tab 1010.
//
// The base runs what every kind shares: the base problem (Start page), the
// values list and its commands (delete, move; editing needs the value
// dialog), the results table with one row per generated problem, the
// out-of-date notice, copying results to the clipboard, and switching to a
// new analysis of another kind through the kind tabs. The kinds fill their
// own page and run their analysis (Get Results, Simulate, Do Optimization).
//
// Commands: the form's buttons and lists talk to the view; the menus'
// commands (values 104-108, results 148, 138, 150, 151, Copy, Delete, the
// start-up's 32772 and 32778) reach it through the frame's routing.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/win/dialog.h"
#include "platform/win/frame_window.h"
#include "labeltool/app/my_list_ctrl.h"
#include "platform/win/list_ctrl.h"

class CHtmlView;
class CPlotButton;
// The compound contours' dialogs (tgd_view_contours.cpp).
class CTreeCtrl;
class CViewContoursDlg;
struct CLContour;
struct TreeItemTag;

// The width of a list column whose heading should show whole, at least
// `least` pixels.
int TgdColumnWidth(const std::string& heading, int least);
class CTGDDoc;
class CTGDView;

// The form of a view: a child dialog whose controls' notifications go to
// the view.
class CTgdFormPane : public CDialog {
  public:
    explicit CTgdFormPane(CTGDView& view) : m_view(view) {}
    bool OnCommand(WPARAM wParam, LPARAM lParam) override;
    bool OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override;
    void OnOK() override {}
    void OnCancel() override {}

  private:
    CTGDView& m_view;
};

class CTGDView : public CViewWindow {
  public:
    // Pages of the tab 1010.
    enum Page { kStartPage = 0, kValuesPage = 1, kKindPage = 2, kResultsPage = 3, kPlotsPage = 4,
                kStatisticsPage = 5 };
    // Controls of the form.
    static constexpr int kIdPages = 1010;
    static constexpr int kIdKinds = 1100;
    static constexpr int kIdStartText = 1014;
    static constexpr int kIdBaseLabel = 1016;
    static constexpr int kIdBaseField = 1000;
    static constexpr int kIdBaseButton = 1015;
    static constexpr int kIdValues = 1012;
    static constexpr int kIdResults = 1011;
    static constexpr int kIdNotice = 1005;
    static constexpr int kIdButton1 = 1022;
    static constexpr int kIdButton2 = 1023;
    static constexpr int kIdButton3 = 1009;
    static constexpr int kIdButton4 = 1013;
    static constexpr int kIdAddValues = 1003;
    static constexpr int kIdKindButton = 1001;
    static constexpr int kIdRun = 1019;
    static constexpr int kIdPlot = 1029;
    static constexpr int kIdPlotXLabel = 1032;
    static constexpr int kIdPlotX = 1030;
    static constexpr int kIdPlotYLabel = 1033;
    static constexpr int kIdPlotY = 1031;

    CTGDView();
    ~CTGDView() override;

    CTGDDoc* GetTgdDocument() const;
    CTgdFormPane& GetForm() { return m_form; }
    CListCtrl& GetValuesList() { return m_values; }
    CMyListCtrl& GetResultsList() { return m_results; }
    // The picture of the Plots page (button 1029), once the form exists.
    CPlotButton* GetPlot() { return m_plot.get(); }
    // Recomputes the plot from the document and repaints it.
    void UpdatePlot();
    int GetPage() const { return m_nPage; }

    // ---- What the kinds give ----
    virtual unsigned GetFormId() const = 0;
    // The kind page's tab text and its first and last start-text ids.
    virtual unsigned GetKindPageName() const = 0;
    virtual unsigned GetStartTextId() const = 0;
    // The texts of buttons 1-4 on a page (0: hidden).
    virtual void GetPageButtons(int page, unsigned (&ids)[4]) const;
    // The controls that belong to a page of the kind's own (the kind page,
    // statistics); shown on that page only.
    virtual std::vector<int> GetKindPageControls(int page) const;
    virtual int GetPageCount() const { return 5; }
    virtual void InitialiseOnce();
    virtual void ShowPage(int page);
    virtual void RebuildResultsTable();
    virtual void RefreshValueSummary() {}
    virtual void RefillSettingsPage() {}
    virtual void EditSettingsItem();
    virtual void DeleteSettingsItem() {}
    virtual void GetResults() = 0;
    virtual bool UseBaseProblem(const std::string& path);
    // The kind's own form buttons (1001 and the page buttons on the kind
    // page); false when the view does not take the control.
    virtual bool OnKindCommand(int id);
    // A selection change of the kind's own lists; false when the view does
    // not take the control.
    virtual bool OnKindSelChange(int) { return false; }
    // A notification of the kind's own controls (its steps tree or
    // variations list); false when the view does not take it.
    virtual bool OnKindNotify(const NMHDR&) { return false; }
    // The second column of a values row.
    virtual std::string ValueSummaryText(std::size_t index) const = 0;
    virtual unsigned ValueSummaryHeading() const = 0;

    // ---- Shared operations ----
    void SelectPage(int page);
    void RefillValuesList();
    void ShowOutdatedNotice();
    // The reason the generated problems are out of date, or false.
    bool ProblemsOutdated(std::string* reason) const;
    void ChooseBaseProblem();
    void UseCurrentProblem();
    void SwitchAnalysisKind(int kind);
    void AddValues();
    void EditValue();
    void DeleteValues();
    void MoveValues(int direction);
    void ViewModels();
    // Each selected problem's field window in Calvex, at the last value's
    // time (tgd_view_contour_results.cpp).
    void ViewFields();
    void ViewContours();
    // Each selected problem's results along `contour` (a compound
    // contour's text or a label name) in Calvex, as a table or an X-Y plot
    // (tgd_view_contour_results.cpp).
    void ViewContourResults(bool asTable, const std::string& contour);
    void CopyToClipboard();
    // A double click on a results cell (tgd_view_points.cpp): the title and
    // variation columns view the model; a value shown at several points
    // ("a / b") lists them in the points dialog.
    void OpenResultCell(int row, int column);
    // The values list's selection, in list order.
    std::vector<int> SelectedValues() const;
    std::vector<int> SelectedProblems() const;
    // A form control's text (tests).
    std::string GetControlText(int id) const;
    bool IsControlVisible(int id) const;
    // The start page's text (its plain text).
    std::string GetStartText() const;
    // The results list's drawing and row tips (tgd_view_results.cpp): a
    // cell's text and background colours as the analysis kind marks them
    // (serial: a show-max/min value's largest red, smallest blue;
    // tolerance: variation columns shaded, a run beyond a value's max
    // deviation red; optimisation: variation columns shaded, the best run's
    // goal red, blue when minimising), and a row's tip.
    void GetResultCellColours(int row, int column, COLORREF* text, COLORREF* back) const;
    std::string GetResultRowTip(int row) const;

    // ---- Window ----
    void OnInitialUpdate() override;
    void OnUpdate(CView* sender, std::intptr_t hint, void* object) override;
    int OnCreate(void* createStruct) override;
    void OnSize(UINT type, int cx, int cy) override;
    void OnDestroy() override;
    bool OnCmdMsg(UINT id, int code, void* extra, void* handlerInfo) override;

    // ---- Compound contours and the view-contours dialog
    // (tgd_view_contours.cpp; the results along a contour in
    // tgd_view_contour_results.cpp) ----
    // Adds the root "Compound Contours" to `tree` and under it, sorted by
    // text, one item per contour of the document not marked deleted (item
    // data index * 200 + 40), expanded; answers the root.
    TreeItemTag* AddContourBranch(CTreeCtrl& tree);
    // Appends a copy of `contour` to the document (marked modified) and
    // rebuilds the branch of `tree` with its item selected; answers the item.
    TreeItemTag* AddCompoundContour(CTreeCtrl& tree, const CLContour& contour);
    // Marks contour `index` deleted (values that refer to it keep their
    // index), deletes `item` and rebuilds the branch.
    void DeleteCompoundContour(int index, CTreeCtrl& tree, TreeItemTag* item);
    // The modeless view-contours dialog once ViewContours made it.
    CViewContoursDlg* GetViewContoursDialog() const { return m_viewContours.get(); }

    // Runs as the view's window goes (the program saves the main window's
    // placement).
    void SetDestroyHook(std::function<void()> hook) { m_onDestroy = std::move(hook); }

    // From the form.
    bool OnFormCommand(int id, int code);
    bool OnFormNotify(const NMHDR& header, LRESULT* result);

  protected:
    void SetControlText(int id, unsigned stringId);
    void ShowControl(int id, bool show);
    // Shows a popup menu of the resource module at the cursor, its entries'
    // states asked of this view first.
    void TrackPopup(unsigned menuId);
    // An OK box with the text of a string id.
    void ShowTgdMessage(unsigned id) const;
    bool RequireBaseProblem() const;
    // Calvex's main window to the front, when it has one to show
    // (tgd_view_contour_results.cpp); failures pass as ComError.
    void BringCalvexForward() const;

    // The values list's pictures (bitmap 131) and the kind page's (bitmap
    // 132, the steps tree or the variations list). Declared before the form
    // so that they outlive the controls that draw them.
    std::unique_ptr<CImageList> m_valueImages;
    std::unique_ptr<CImageList> m_kindImages;
    CTgdFormPane m_form;
    CListCtrl m_values;
    CMyListCtrl m_results;
    std::unique_ptr<CHtmlView> m_startText;
    std::unique_ptr<CPlotButton> m_plot;
    bool m_bInitialised = false;
    int m_nPage = 0;
    // Per value, the largest and smallest result over all problems (the
    // kinds mark the extremes).
    std::vector<double> m_maxima;
    std::vector<double> m_minima;
    std::function<void()> m_onDestroy;
    // The form's template size and its controls' places in it.
    CSize m_formSize;
    std::map<int, CRect> m_originalRects;

  private:
    // Made by the first ViewContours, kept for the view's lifetime.
    void ShowViewContoursDialog();
    std::shared_ptr<CViewContoursDlg> m_viewContours;
};
