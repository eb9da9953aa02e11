#pragma once
// CLocalValuesChapter: the first chapter of the values window. It shows one
// point (picked in the field picture or typed into its coordinate items)
// and the local quantities of the problem there:
//   coordinates group (35112): x, y, radius, angle (keys -10 .. -7)
//   0 potential; group 1 with its components 2 and 3
//   electrostatics: the field gradients 9 .. 13 (group 34023)
//   group 4 with its components 5 and 6; 8 energy density when offered
//   transient magnetics: group 14 with 16 and 15, then 17 and 18
//   7 the material property
// The point is kept in metres, so that a change of the length unit moves
// the coordinates shown but not the point; the values are evaluated again
// whenever the results or the display change.
//
// Coordinates are typed as two numbers with blanks between them or with
// one separator character (";", ",", ":") and blanks around it; the polar
// items take radius and angle in degrees. Anything else is refused with
// message 35051 and the editor opens again on the typed text. An accepted
// point that the field picture shows gets the mouse cursor.

#include <string>
#include <vector>

#include "post/views/values_chapter.h"

namespace ShowSpace {

class CLocalValuesChapter : public CValuesChapter {
  public:
    explicit CLocalValuesChapter(CValuesWnd* wnd) : CValuesChapter(wnd) {}

    void Init() override;
    // Clears, remembers the display (coordinates mode, length unit) in the
    // window and adds the layout above.
    void Refresh() override;
    void FormatItem(CValuesItem& item) override;
    bool OnBeginLabelEdit(CValuesItem& item) override;
    void OnEndLabelEdit(CValuesItem& item, const std::string& text) override;
    bool OnActivate(CValuesItem& item, UINT hitFlags) override;

    // Evaluates at (x, y) in model units and shows the values; a point in no
    // solved block shows message item 35052 and keeps the stored point.
    // False in that case.
    bool SetPoint(double x, double y);
    // SetPoint at the stored point (after a new layer or display change).
    void Reevaluate();
    // The stored point in metres.
    float GetPointX() const { return m_fX; }
    float GetPointY() const { return m_fY; }

    // The text the coordinate editor offers for a key (-10 .. -7): the
    // point in model units, Cartesian or polar, as "a : b".
    std::string EditText(int key) const;
    // Reads a typed coordinate pair; false when the text is not one.
    static bool ParseCoordinates(const std::string& text, double& first, double& second);

  protected:
    // The local values at (x, y) in model units, indexed by item key;
    // false when no solved block holds the point. The general family's
    // LocalValues here.
    virtual bool EvaluateValues(double x, double y, std::vector<double>& values);
    // Double click on a quantity item: its code becomes the colour map.
    virtual void ShowAsColourMap(int key);

  private:
    // Puts the mouse cursor on a typed point (model units) when the field
    // picture shows it.
    void MoveCursorOnto(double x, double y);

    float m_fX = 0.0f;
    float m_fY = 0.0f;
};

}  // namespace ShowSpace
