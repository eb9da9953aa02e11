#pragma once
// The values of one quantity along the active window's contour, as the
// straight pieces the main program returns (one per stretch of the contour
// inside one mesh element), positions scaled so that the contour spans
// 0 to 2 pi. Lives for one run of the harmonics command.

#include <vector>

#include "addins/spectrel/contour_source.h"
#include "addins/spectrel/harmonic_analysis.h"

class CContourValues {
  public:
    // The column code of the distance along the contour from its start.
    static constexpr int kDistanceColumn = 1002;

    explicit CContourValues(ContourSource& source) : m_source(source) {}

    // Checks the program's version (as numbers, 5.2 or newer), the active
    // window (a field, XY-plot or table window), its contour (longer than 0,
    // one branch) and the active problem, whose type and class go to the
    // quantity catalogue. S_OK when everything is there; S_FALSE after the
    // message of the failed check; a failure code when an automation call
    // failed (no message: the caller ends the command with it). No active
    // problem gives E_POINTER.
    HRESULT Prepare();

    // The value key of the quantity the active window shows: the colour
    // map, else the vectors, else (stress problems) the tensors of a field
    // window; the first curve of an XY plot; the potential for a table.
    // Ids no quantity answers give the potential. After Prepare.
    HRESULT DefaultKey(int* key);

    // Reads the values of a key along the contour into Segments(). False
    // after one message when the values cannot be had: no piece, a piece
    // missing at the start, in the middle or at the end (the sampled length
    // falls short of the contour's length), an answer of the wrong shape, a
    // failed request or a piece without values.
    bool ReadValues(int key);

    const std::vector<LinearSegment>& Segments() const { return m_segments; }
    int WindowKind() const { return m_kind; }
    double ContourLength() const { return m_length; }
    ContourSource& Source() { return m_source; }

  private:
    ContourSource& m_source;
    int m_kind = 0;
    double m_length = 0;
    int m_problemType = 0;
    std::vector<LinearSegment> m_segments;
};

// Shows a text of the add-in in a message box with an OK button.
void ShowSpectrelMessage(const std::string& text);
