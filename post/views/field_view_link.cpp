/*
 * Ties a result window's callback to the life of the field view it watches.
 */
#include "post/views/field_view_link.h"

#include "post/views/field_view.h"

namespace ShowSpace {

void FieldViewLink::Set(FieldView* view) { Assign(view); }

FieldView* FieldViewLink::Get() const {
    return static_cast<FieldView*>(ObservingPointer<CFloatView>::Get());
}

void FieldViewLink::Notify(const CFloatView* view) {
    // Compared before the base class handles the notice, because the pointer is null afterwards.
    const bool mine = view != nullptr && view == ObservingPointer<CFloatView>::Get();
    ObservingPointer<CFloatView>::Notify(view);
    if (mine && onGone) onGone();
}

}  // namespace ShowSpace
