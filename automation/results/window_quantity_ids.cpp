/*
 * Translates between quantity ids and family codes in both directions, choosing the numbering by
 * problem kind. Stress and general kinds use fixed ranges, while AC kinds go through the eddy
 * catalogue.
 */
#include "automation/results/window_quantity_ids.h"

#include "automation/results/quantity_object.h"
#include "post/eddy/ac_family.h"
#include "post/eddy/ac_quantities.h"

namespace Automation {

namespace {

constexpr bool WindowIdsStress(int problemKind) { return problemKind == 4; }
constexpr bool WindowIdsAc(int problemKind) { return problemKind == 6 || problemKind == 8; }

}  // namespace

int WindowCodeOfQuantityId(int problemKind, std::int32_t id) {
    // Tested before the kind, so integral ids work in every family.
    if (id >= 5000) {
        const int code = IntegralCodeOfId(problemKind, id);
        return code < 0 ? 0 : code;
    }
    // 205 gives 5. An unknown id gives 0, the same answer as id 200.
    if (WindowIdsStress(problemKind)) return id >= 200 && id <= 228 ? id - 200 : 0;
    if (WindowIdsAc(problemKind))
        return ShowSpaceEddy::QuantityFamilyCode(
            ShowSpaceEddy::QuantityIdToCodeAC(id, problemKind));
    if (id >= 0 && id <= 13) return id;
    // Id 103 gives code 16.
    if (id >= 101 && id <= 105) return id - 101 + 14;
    if (id >= 14 && id <= 17) return id - 14 + 19;
    return -1;
}

std::int32_t WindowQuantityIdOfCode(int problemKind, int code) {
    if (WindowIdsStress(problemKind)) return code >= 0 && code <= 28 ? 200 + code : 200;
    if (WindowIdsAc(problemKind)) {
        const int quantity = ShowSpaceEddy::FamilyCodeQuantity(code);
        // A code without a quantity must stop here as -1 before the catalogue lookup.
        return quantity < 0 ? -1 : ShowSpaceEddy::QuantityCodeToIdAC(quantity, problemKind);
    }
    if (code >= 0 && code <= 13) return code;
    if (code >= 14 && code <= 18) return 101 + code - 14;
    // Code 20 gives id 15.
    if (code >= 19 && code <= 22) return 14 + code - 19;
    return -1;
}

}  // namespace Automation
