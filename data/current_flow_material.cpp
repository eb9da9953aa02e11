#include "data/current_flow_material.h"

#include <cfloat>
#include <cmath>
#include <span>

#include "data/label_body.h"
#include "data/labels_electro.h"

namespace CurrentFlow {

std::optional<float> ConductivityOfResistivity(float resistivity) {
    if (!std::isfinite(resistivity) || resistivity < 0.0f) return std::nullopt;
    if (resistivity == 0.0f) return 0.0f;
    const double sigma = 1.0 / static_cast<double>(resistivity);
    if (sigma > FLT_MAX) return std::nullopt;
    return static_cast<float>(sigma);
}

Conductivities DecodeConductivities(const ItemRef& item, const std::string& where) {
    if ((item.CodeWord() & (ItemFlags::kFormula | ItemFlags::kCurve)) != 0)
        LabelCodec::ThrowBadItem(item, where,
                                 "a formula or curve where a current-flow block stores two "
                                 "resistivities");
    float rho[2];
    LabelCodec::ReadFloats(item, rho, where);
    Conductivities out;
    float* const sigma[2] = {&out.x, &out.y};
    for (int i = 0; i < 2; ++i) {
        const std::optional<float> value = ConductivityOfResistivity(rho[i]);
        if (!value)
            LabelCodec::ThrowBadItem(item, where,
                                     std::string("the resistivity in ") + (i == 0 ? "X" : "Y") +
                                         " (" + std::to_string(rho[i]) + ") has no conductivity");
        *sigma[i] = *value;
    }
    return out;
}

}  // namespace CurrentFlow
