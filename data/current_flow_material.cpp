/*
 * Turns stored resistivities into conductivities. Both public readers pass their X and Y pair
 * through Invert, which applies the single value rule to each direction. They differ only in how a
 * refused value is reported, through the callback each one supplies.
 */
#include "data/current_flow_material.h"

#include <array>
#include <cfloat>
#include <cmath>
#include <span>

#include "data/label_body.h"
#include "data/labels_electro.h"
#include "platform/exceptions.h"

namespace CurrentFlow {

std::optional<float> ConductivityOfResistivity(float resistivity) {
    if (!std::isfinite(resistivity) || resistivity < 0.0f) return std::nullopt;
    if (resistivity == 0.0f) return 0.0f;
    // Divided in double so that the range can be tested before narrowing: 1e-39 gives about 1e39,
    // above FLT_MAX, and has no result, while 2 gives 0.5.
    const double sigma = 1.0 / static_cast<double>(resistivity);
    if (sigma > FLT_MAX) return std::nullopt;
    return static_cast<float>(sigma);
}

namespace {

// The conductivities of a stored pair; a resistivity without one is
// reported through `refuse` with what is wrong.
template <typename Refuse>
Conductivities Invert(const std::array<float, 2>& rho, Refuse&& refuse) {
    // `refuse` must throw, because the value is dereferenced right after it.
    Conductivities out;
    float* const sigma[2] = {&out.x, &out.y};
    for (int i = 0; i < 2; ++i) {
        const std::optional<float> value = ConductivityOfResistivity(rho[i]);
        if (!value)
            refuse(std::string("the resistivity in ") + (i == 0 ? "X" : "Y") + " (" +
                   std::to_string(rho[i]) + ") has no conductivity");
        *sigma[i] = *value;
    }
    return out;
}

}  // namespace

Conductivities DecodeConductivities(const ItemRef& item, const std::string& where) {
    return Invert(CFAreaBody::ReadResistivities(item, where), [&](const std::string& problem) {
        LabelCodec::ThrowBadItem(item, where, problem);
    });
}

Conductivities ConductivitiesOf(const CFAreaBody& block, const std::string& where) {
    return Invert({block.resistivityX, block.resistivityY},
                  [&](const std::string& problem) { ThrowBadIndex(where, problem); });
}

}  // namespace CurrentFlow
