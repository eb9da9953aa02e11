/*
 * Reads and changes the process-wide automation grid on behalf of Grid objects, and checks the
 * points and numbers that clients pass in. A Grid holds no origin or step of its own, only the
 * factor between its length unit and metres, so a put through one Grid shows in every other. Puts
 * multiply by that factor and gets divide by it. ReadPointArgument vets each incoming point before
 * anything is stored, so a refused call leaves the grid unchanged.
 */
#include "automation/geometry/grid_object.h"

#include <cmath>
#include <string>

#include "automation/automation_errors.h"
#include "automation/geometry/edit_context.h"
#include "automation/value_objects.h"
#include "base/length_units.h"
#include "base/numeric.h"

namespace Automation {

// Both coordinates are read and checked before either is written, so on failure `*x` and `*y` keep
// what the caller had there.
HRESULT ReadPointArgument(Corvane::Point* point, const IID& iid, double* x, double* y) {
    if (point == nullptr)
        return ReportError(iid, E_POINTER, "A point is needed here; Nothing was given.");
    double px = 0.0, py = 0.0;
    if (FAILED(point->get_X(&px)) || FAILED(point->get_Y(&py)))
        return ReportError(iid, E_INVALIDARG, "The coordinates of the point could not be read.");
    if (!std::isfinite(px) || !std::isfinite(py))
        return ReportError(iid, E_INVALIDARG, "A coordinate of the point is not a finite number.");
    *x = px;
    *y = py;
    return S_OK;
}

// `what` is placed in the middle of the message, so pass a bare noun phrase without an article or
// a full stop.
HRESULT CheckFiniteArgument(double value, const IID& iid, const char* what) {
    if (std::isfinite(value)) return S_OK;
    return ReportError(iid, E_INVALIDARG, std::string("The ") + what + " is not a finite number.");
}

HRESULT CoGrid::Create(int unit, Corvane::Grid** out) {
    if (out == nullptr) return E_POINTER;
    *out = nullptr;
    ComObject<CoGrid>* object = nullptr;
    if (const HRESULT hr = ComObject<CoGrid>::CreateInstance(&object); FAILED(hr)) return hr;
    ComPtr<CoGrid> held(object);
    // A unit outside 0-7 gets factor 1.0, so such a Grid works in metres. The factor is fixed here
    // and does not follow a later change of the model's unit.
    held->m_factor = unit >= 0 && unit <= 7 ? LengthUnitFactor(unit) : 1.0;
    return held->QueryInterface(Corvane::Grid::kIid, reinterpret_cast<void**>(out));
}

HRESULT CoGrid::get_Application(Corvane::IApplication** value) {
    return GetApplicationObject(value);
}

// The Point is built from converted numbers, so changing it does not move the grid; the client has
// to put it back.
HRESULT CoGrid::get_Origin(Corvane::Point** value) {
    const SnapGrid& grid = AutomationEditContext().grid;
    return NewPointObject(grid.originX / m_factor, grid.originY / m_factor, value);
}

// Nothing is answered with S_FALSE here, before ReadPointArgument could report it as E_POINTER;
// put_Step does the same, Snap does not.
HRESULT CoGrid::put_Origin(Corvane::Point* value) {
    if (value == nullptr) return S_FALSE;
    double x = 0.0, y = 0.0;
    if (const HRESULT hr = ReadPointArgument(value, Corvane::Grid::kIid, &x, &y); FAILED(hr))
        return hr;
    SnapGrid& grid = AutomationEditContext().grid;
    grid.originX = x * m_factor;
    grid.originY = y * m_factor;
    return S_OK;
}

HRESULT CoGrid::get_Step(Corvane::Point** value) {
    const SnapGrid& grid = AutomationEditContext().grid;
    return NewPointObject(grid.stepX / m_factor, grid.stepY / m_factor, value);
}

HRESULT CoGrid::put_Step(Corvane::Point* value) {
    if (value == nullptr) return S_FALSE;
    double x = 0.0, y = 0.0;
    if (const HRESULT hr = ReadPointArgument(value, Corvane::Grid::kIid, &x, &y); FAILED(hr))
        return hr;
    // The test runs on the converted steps because scaling can spoil a good value: 1e-323 with a
    // factor of 0.01 becomes 0.
    const double sx = x * m_factor;
    const double sy = y * m_factor;
    // Snapping divides by the steps, and the edit tolerance is twice the
    // smaller one: only positive finite steps make sense.
    if (!(sx > 0.0) || !(sy > 0.0) || !std::isfinite(sx) || !std::isfinite(sy))
        return ReportError(Corvane::Grid::kIid, E_INVALIDARG,
                           "The steps of the grid must be positive finite numbers.");
    SnapGrid& grid = AutomationEditContext().grid;
    grid.stepX = sx;
    grid.stepY = sy;
    return S_OK;
}

HRESULT CoGrid::Snap(Corvane::Point* point, Corvane::Point** value) {
    if (value == nullptr) return E_POINTER;
    *value = nullptr;
    double x = 0.0, y = 0.0;
    if (const HRESULT hr = ReadPointArgument(point, Corvane::Grid::kIid, &x, &y); FAILED(hr))
        return hr;
    const SnapGrid& grid = AutomationEditContext().grid;
    // The origin comes off before rounding and goes back on after it, because nodes are counted
    // from the origin. With factor 0.01, origin 0.5 and step 1.0, a coordinate of 170 is 1.7 m;
    // 1.2 rounds to 1, which gives 1.5 m, returned as 150.
    const double mx = x * m_factor;
    const double my = y * m_factor;
    const double sx = grid.originX + RoundToStep(mx - grid.originX, grid.stepX);
    const double sy = grid.originY + RoundToStep(my - grid.originY, grid.stepY);
    return NewPointObject(sx / m_factor, sy / m_factor, value);
}

}  // namespace Automation
