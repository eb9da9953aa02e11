#pragma once
// FieldViewLink: how a result window that belongs to a field view (a
// contour table, an XY plot) holds that view. It observes the view's
// window: when the view goes, the link becomes null and tells its window,
// which closes; the window never follows a pointer to a view that is gone.

#include <functional>

#include "base/observer.h"
#include "views/float_view.h"

namespace ShowSpace {

class FieldView;

class FieldViewLink : public ObservingPointer<CFloatView> {
  public:
    FieldViewLink() = default;
    void Set(FieldView* view);
    // The view, or null once it went.
    FieldView* Get() const;
    // Called once when the watched view goes (the link is null by then).
    std::function<void()> onGone;
    void Notify(const CFloatView* view) override;
};

}  // namespace ShowSpace
