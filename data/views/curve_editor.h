#pragma once
// The curve editor: the modal dialog in which the property pages edit a
// material curve (a B-H curve of a magnetostatic block, the temperature
// curves of a heat-transfer block). Its list shows the points, its plot
// (CurvePlot) the spline through them; points are added, replaced and
// deleted through the two number edits, the plot zooms by buttons and by
// rubber band.
//
// Every change goes into the curve at once (its spline is recomputed on
// each change). OK checks the curve (curve_checks.h: rising B-H curve,
// sign rules of a direct curve), asking through message boxes whether to go
// back to a doubtful point, and closes keeping the changes; Cancel (Escape,
// the close box) puts the curve back exactly as it was when the dialog
// opened, view rectangle and zoom flags included.
//
// Two presentations (kCurveDirect, kCurveSwapped of curve_checks.h):
//   direct:  x horizontal, y vertical;
//   swapped: y - offset horizontal, x vertical; the first point is the
//            fixed origin of the curve (never deleted or replaced) and the
//            curve's empty value stands for its slope.

#include <cstdint>
#include <memory>

#include "data/curve_checks.h"
#include "data/label_body.h"
#include "platform/win/controls.h"
#include "ui/cv_dialog.h"
#include "views/axes_view.h"

class CEditFloat;

// The plot control of the curve editor (a template control taken over by
// the dialog): the axes of CAxesCtrl, the curve sampled once per pixel and
// a marker on every point. The captions are set before the control takes
// its window.
class CurvePlot : public CAxesCtrl {
  public:
    static constexpr COLORREF kNormalColour = RGB(0, 170, 85);
    static constexpr COLORREF kHighlightColour = RGB(170, 0, 85);

    CurvePlot(const LabelCurve& curve, double offset, int presentation, const char* xCaption,
              const char* xUnit, const char* yCaption, const char* yUnit);

    // The display position of point i: (x, y) direct, (y - offset, x)
    // swapped.
    FloatPoint DisplayPoint(int index) const;
    // The pixel (plot pixels from the axis origin, y up) of a display
    // position, kept within ±30000 pixels so that far points still draw.
    CPoint ToPixel(double wx, double wy) const;
    // The point whose marker is nearest to a plot pixel (y up), among the
    // points shown in the plot's world rectangle; the first wins a tie; -1
    // when none is shown. Distances are measured in pixels, so the choice
    // does not depend on how different the units of the two axes are.
    int HitTest(CPoint pixel) const;

    // Redraws the markers of the highlighted point and of `index` (only
    // those two) and makes `index` the highlighted point.
    void Highlight(int index);
    // Makes `index` the highlighted point without drawing (the next paint
    // shows it).
    void SetHighlight(int index) { m_highlight = index; }
    int GetHighlight() const { return m_highlight; }
    // The marker radius in pixels: 50 x 50 HIMETRIC in the context's
    // resolution, at least 2 pixels.
    static int MarkerRadius(CDC& dc);

    void DrawPlot(CDC& dc) override;

  private:
    void DrawCurve(CDC& dc) const;
    void DrawMarker(CDC& dc, int index, bool highlighted) const;

    const LabelCurve& m_curve;
    double m_offset;
    bool m_swapped;
    int m_highlight = -1;
};

class CurveEdit : public CCVDialog {
  public:
    static constexpr UINT kTemplateId = 1029;
    // Controls of template 1029.
    static constexpr int kList = 1043;
    static constexpr int kPlot = 1046;
    static constexpr int kTitle = 1049;
    static constexpr int kXLabel = 1156;
    static constexpr int kYLabel = 1163;
    static constexpr int kXEdit = 1176;
    static constexpr int kYEdit = 1177;
    static constexpr int kAddButton = 31905;
    static constexpr int kDeleteButton = 4;
    static constexpr int kZoomIn = 1090;
    static constexpr int kZoomOut = 1091;
    static constexpr int kAccept = 1092;  // OK: check the curve and close
    static constexpr unsigned kIdsTitle = 31900;

    // `axes` are the descriptions of x ([0]) and y ([1]); the dialog keeps
    // copies. `offset` is used by the swapped presentation only.
    CurveEdit(LabelCurve& curve, const CurveAxisInfo axes[2], double offset, int presentation,
              CWnd* parent = nullptr);
    ~CurveEdit() override;

    bool OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;
    bool OnCommand(WPARAM wParam, LPARAM lParam) override;
    bool OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override;
    bool OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
    bool PreTranslateMessage(MSG* msg) override;
    // Enter without a default button: takes the data and reports a refused
    // value; the dialog stays open.
    void OnOK() override;
    // Puts the curve back as it was when the dialog opened and closes.
    void OnCancel() override;
    // The OK button: sets the curve's empty value (the first slope of a
    // swapped curve, 1/mu0 when that is 0; the first value of a direct
    // one), checks the curve and closes, or shows the point the user chose
    // to go back to.
    void OnAccept();

    int GetSelected() const { return m_selected; }
    CurvePlot& GetPlot() { return *m_plot; }
    // The list line of point i: x and y - offset, 6 digits, tab between.
    std::string LineText(int index) const;

  private:
    bool Swapped() const { return m_presentation == kCurveSwapped; }
    void FillList();
    // The list control of the points (null before the dialog is made).
    CListBox* PointList();
    void ShowSelection();
    void ComputeView();
    void ZoomIn();
    void ZoomOut();
    void OnEditChange(int id);
    void UpdateAddButton();
    void OnAddOrReplace();
    void OnDelete();
    void OnPlotNotify(const PlotNotify& notify);
    void DrawListItem(DRAWITEMSTRUCT* item);
    void FocusEdit(int id);
    void SetEditValue(CEditFloat& edit, double value);
    void EmptyEdit(CEditFloat& edit);
    // Whether the edit's text is a number (an emptied edit is not).
    bool EditHoldsNumber(int id) const;
    void SetFirstSlope(float slope);

    LabelCurve& m_curve;
    LabelCurve m_saved;  // the curve as it came, for Cancel
    CurveAxisInfo m_axes[2];
    double m_offset;
    int m_presentation;
    int m_selected = -2;
    float m_x = 0;
    float m_y = 0;
    // The list of points, attached to its control in OnInitDialog.
    CListBox m_list;
    std::unique_ptr<CEditFloat> m_xEdit;
    std::unique_ptr<CEditFloat> m_yEdit;
    std::unique_ptr<CurvePlot> m_plot;
    bool m_programChange = false;
};

// Runs the curve editor modally on `curve`. True when the user closed it
// with OK (the curve holds the edits), false when cancelled or when the
// dialog could not be made (the curve is then exactly as it was).
// A question of the curve checks as a message box, Yes or No; an
// unattended box answers No (the curve is accepted as it is).
bool AskCurveQuestion(int messageId);

bool EditCurve(LabelCurve& curve, const CurveAxisInfo axes[2], double offset, int presentation,
               CWnd* parent = nullptr);
