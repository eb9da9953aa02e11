#pragma once
// CoGrid: the snapping grid of a model as a client sees it. Every Grid
// object edits the one automation grid record (origin and steps in metres,
// shared by every model); points cross the interface in the length unit of
// the model the object was made for, which it keeps for its whole life, so
// a Grid outlives its model on the program-wide record in that unit.
//
// Snap converts the point from that unit to metres, rounds each coordinate
// to the nearest grid node (origin + RoundToStep(value - origin, step)) and
// converts back. A step that is zero, negative or not finite, a point that
// is not finite and a Point of Nothing are refused (E_INVALIDARG,
// E_POINTER) and change nothing.

#include "corvane/corvane.h"
#include "platform/com/com_object.h"
#include "platform/com/dispatch.h"
#include "platform/com/error_info.h"

namespace Automation {

class CoGrid : public DispatchImpl<CoGrid, Corvane::Grid>,
               public SupportErrorInfoImpl<Corvane::Grid> {
  public:
    HRESULT QueryInterface(const IID& riid, void** ppv) override = 0;
    unsigned long AddRef() override = 0;
    unsigned long Release() override = 0;
    void* GetInterface(const IID& iid) noexcept {
        return ComInterfaceOf<Corvane::Grid, ISupportErrorInfo>(this, iid);
    }

    // A new Grid over the automation grid in length unit `unit` (0-7).
    static HRESULT Create(int unit, Corvane::Grid** out);

    HRESULT get_Application(Corvane::IApplication** value) override;
    HRESULT get_Origin(Corvane::Point** value) override;
    HRESULT put_Origin(Corvane::Point* value) override;
    HRESULT get_Step(Corvane::Point** value) override;
    HRESULT put_Step(Corvane::Point* value) override;
    HRESULT Snap(Corvane::Point* point, Corvane::Point** value) override;

  private:
    double m_factor = 1.0;  // metres per unit of the interface
};

// The coordinates of a Point argument for an edit: E_POINTER with error
// information for Nothing, E_INVALIDARG for a coordinate that cannot be
// read or is not finite. `iid` names the caller's interface.
HRESULT ReadPointArgument(Corvane::Point* point, const IID& iid, double* x, double* y);
// E_INVALIDARG with error information when `value` is not finite.
HRESULT CheckFiniteArgument(double value, const IID& iid, const char* what);

}  // namespace Automation
