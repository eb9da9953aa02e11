#pragma once
// Model edits for the dialog tests: the context a user's edit runs in and
// the check that a vertex stands at a point.

#include <cmath>

#include "model/model_doc.h"
#include "model/model_records.h"

namespace views_test {

// An interactive context on the automation selection (no owner view).
inline ModelSpace::EditContext InteractiveContext() {
    ModelSpace::EditContext c;
    c.interactive = 1;
    c.grouping = 1;
    return c;
}

inline bool HasVertexAt(ModelSpace::CModelDocImpl& doc, double x, double y) {
    for (ModelOnlySpace::maNode& v : doc.nodes) {
        if (std::hypot(v.x - x, v.y - y) < 1e-5) return true;
    }
    return false;
}

}  // namespace views_test
