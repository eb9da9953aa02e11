#pragma once
// What the harmonics add-in asks of the main program about the active
// window, its contour and its problem. The add-in's command reaches the
// program through automation (AutomationContourSource); tests feed the
// sampling through fakes. Every call answers an HRESULT: a failure is an
// error of the automation call itself, which ends the command.

#include <string>
#include <vector>

#include "platform/com/hresult.h"

// The answer of the contour's values request: doubles indexed (piece,
// column, end), stored as values[(piece * columns + column) * ends + end].
struct ContourValuesAnswer {
    int pieces = 0;
    int columns = 0;
    int ends = 0;
    std::vector<double> values;
    // The error text of a failed request ("" when none).
    std::string error;

    double At(int piece, int column, int end) const {
        return values[static_cast<std::size_t>((piece * columns + column) * ends + end)];
    }
};

class ContourSource {
  public:
    virtual ~ContourSource() = default;

    // The application's major and minor version; `shown` is the text read.
    virtual HRESULT ProductVersion(int* major, int* minor, std::string* shown) = 0;
    // The active window's kind (its Type: 3 field, 4 XY plot, 5 table, ...);
    // *present false when the program has no active window.
    virtual HRESULT ActiveWindowKind(bool* present, int* kind) = 0;
    // Binds the contour of the active window of that kind; *present false
    // when the window gives none.
    virtual HRESULT BindContour(int kind, bool* present) = 0;
    virtual HRESULT ContourLength(double* length) = 0;
    virtual HRESULT ContourBranchCount(int* count) = 0;
    // The active problem's type and class; *present false when none.
    virtual HRESULT ActiveProblem(bool* present, int* type, int* problemClass) = 0;
    // The automation ids a field window shows: colour map, vectors and
    // tensors (-1 where it shows none).
    virtual HRESULT FieldPictureQuantities(int* colorMap, int* vectors, int* tensors) = 0;
    // The quantity of the XY plot's first curve.
    virtual HRESULT PlotQuantity(int* id) = 0;
    // The values along the bound contour for the column codes of `request`.
    virtual HRESULT GetValues(const std::vector<int>& request, ContourValuesAnswer* answer) = 0;
    // The active problem's title ("" when there is none).
    virtual HRESULT ProblemTitle(std::string* title) = 0;
};
