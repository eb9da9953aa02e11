#pragma once
// The identity by which the attribute model knows an object of a model: the
// vertices, edges and areas embed one, and the model document carries one of
// its own.

#include <cstdint>

namespace ModelSpace {

// `kind`: 0 vertex, 1 edge, 2 area, -1 the model document itself.
// `id`: the attribute id handed out when the object is registered with the
// attribute model; 0 while it has none. Record copies never copy an entity:
// a destination keeps its own kind and id.
struct AttributableEntity {
    int32_t kind = 0;
    int32_t id = 0;
};

}  // namespace ModelSpace
