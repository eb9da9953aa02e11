#pragma once
// The contour-by-coordinates dialog of a field view (command 35512): the
// user types the points of the integration contour one after another (in
// the problem's length unit; radius and angle in degrees when the
// coordinates are polar) with the arc angle of each new piece, and each OK
// (Add) extends the contour. The first OK sets the start point; every
// further one adds a piece from the contour's end to the point typed,
// moved onto a model vertex or edge that lies there. The dialog closes by
// itself when a piece closes the contour. Undo takes the last piece back,
// Reverse turns the contour round; Close keeps the arc angle for the
// program's other angle boxes.
//
// The dialog talks to the contour through ContourPointTarget so that it
// runs without a field view; RunLinesDialog connects it to one.

#include <memory>
#include <string>

#include "base/geometry.h"
#include "ui/cv_dialog.h"
#include "ui/number_edits.h"

namespace ShowSpace {

class FieldView;

// What the dialog does to a contour (coordinates in display units,
// Cartesian).
class ContourPointTarget {
  public:
    virtual ~ContourPointTarget() = default;
    // The end of the contour's last line part; false while it has none.
    virtual bool GetLastPoint(FloatPoint& point) const = 0;
    // The point moved onto the model vertex or edge it hits (or as it is).
    virtual FloatPoint Snap(FloatPoint point) const = 0;
    // Adds a piece to `to` (snapped) with the arc angle `sweep` (radians):
    // from the contour's end, or from `start` when the contour has no part
    // yet. False when nothing was added (the point is the contour's end).
    // `closed` tells whether the piece closed the contour.
    virtual bool AddPiece(FloatPoint start, FloatPoint to, double sweep, bool& closed) = 0;
    virtual void UndoStep() = 0;
    virtual void Reverse() = 0;
};

class LinesDialog : public CCVDialog {
  public:
    static constexpr UINT kTemplateId = 1067;
    static constexpr int kFirstId = 1176;
    static constexpr int kSecondId = 1177;
    static constexpr int kFirstCaptionId = 35040;
    static constexpr int kSecondCaptionId = 35041;
    static constexpr int kFirstUnitId = 1048;
    static constexpr int kSecondUnitId = 1045;
    static constexpr int kAngleBoxId = 1135;
    static constexpr int kUndoId = 4;
    static constexpr int kReverseId = 1137;
    // The OK button's texts (line 0 before the start point, 1 after).
    static constexpr unsigned kIdsOkText = 35540;
    // Asked when the dialog closes with only a start point.
    static constexpr unsigned kIdsKeepStartPoint = 35541;
    // The angle box's entries: 0, 90, 180 and 270 degrees.
    static constexpr unsigned kIdsFirstAngle = 32822;

    // `coordinates`: axis names, polar entry, the length unit.
    LinesDialog(ContourPointTarget& target, const CoordinateContext& coordinates,
                CWnd* parent = nullptr);

    bool OnInitDialog() override;
    bool OnCommand(WPARAM wParam, LPARAM lParam) override;
    // Adds the point typed (or reports the refused entry) and stays open,
    // unless the piece closed the contour.
    void OnOK() override;
    // Asks (message 35541) when only a start point was set: yes keeps the
    // dialog open, no drops it. Keeps the arc angle for the program.
    void OnCancel() override;

    double GetArcAngle() const { return m_angle; }
    bool HasStartPoint() const { return m_hasStart; }
    int AddedCount() const { return m_added; }

  private:
    void ShowLastPoint();
    void UpdateOkText();
    void ShowAngle();
    void OnAngleEdited();
    void OnAngleChosen();
    void OnNumberChanged(int id);
    FloatPoint TypedPoint() const;
    void Close();

    ContourPointTarget& m_target;
    CoordinateContext m_coordinates;
    float m_first = 0.0f;
    float m_second = 0.0f;
    CEditFloat m_editFirst;
    CEditFloat m_editSecond;
    double m_angle = 0.0;  // degrees
    bool m_hasStart = false;
    FloatPoint m_start{0.0f, 0.0f};
    int m_added = 0;
};

// The contour of a field view as the dialog's target: points are moved
// onto model vertices and edges within the view's picking tolerance / 100,
// pieces go to every view of the splitter (FieldView::AddContourPiece).
std::unique_ptr<ContourPointTarget> MakeContourPointTarget(FieldView& view);

// Command 35512: runs the dialog on the view's contour. True when it added
// anything.
bool RunLinesDialog(FieldView& view);

}  // namespace ShowSpace
