#pragma once
// Label bodies written item by item for the solver input tests: a body is
// the list of its items' writers, run in order.

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <vector>

#include "data/label_body.h"
#include "data/labels_electro.h"

namespace label_body_test {

inline LabelBody Body(std::initializer_list<std::function<void(LabelBody&)>> items) {
    LabelBody body;
    for (const auto& item : items) item(body);
    return body;
}

inline std::function<void(LabelBody&)> Floats(std::uint16_t code, std::vector<float> values) {
    return [=](LabelBody& body) { LabelCodec::AppendFloats(body, code, values); };
}

}  // namespace label_body_test
