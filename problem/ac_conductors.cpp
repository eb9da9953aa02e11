/*
 * Numbers the conductors of a problem and tells each area which one it belongs to, with -1 for
 * none. Numbers follow label order, and ConductorValueCount runs the same assignment so that its
 * count always agrees with it.
 */
#include "problem/ac_conductors.h"

namespace ProblemSpace {

std::vector<std::int32_t> AssignConductors(const std::vector<ConductorLabel>& labels,
                                           const std::vector<ConductorArea>& areas, bool hasCircuit,
                                           std::int32_t& count) {
    std::vector<std::int32_t> conductorOf(areas.size(), -1);
    count = 0;
    for (std::size_t l = 0; l < labels.size(); ++l) {
        const ConductorLabel& label = labels[l];
        if (!label.area) continue;
        const bool counted =
            (hasCircuit && label.conductivity != 0.0f) || label.totalCurrent || label.serial;
        if (!counted) continue;
        const auto id = static_cast<std::int32_t>(l);
        if (!label.serial) {
            // All areas of a non-serial label share one number, which is used up even when no area
            // carries the label.
            for (std::size_t a = 0; a < areas.size(); ++a)
                if (areas[a].label == id) conductorOf[a] = count;
            ++count;
            continue;
        }
        // A serial label numbers each non-referring area separately. After a plain label with
        // areas 0 and 1, serial areas 2 and 3 give 0, 0, 1, 2 and count 3.
        for (std::size_t a = 0; a < areas.size(); ++a)
            if (areas[a].label == id && areas[a].refersTo < 0) conductorOf[a] = count++;
    }
    // Runs last because it copies numbers assigned above, and only between areas of the same
    // label.
    for (std::size_t a = 0; a < areas.size(); ++a) {
        const std::int32_t outer = areas[a].refersTo;
        if (conductorOf[a] < 0 && outer >= 0 && static_cast<std::size_t>(outer) < areas.size() &&
            areas[static_cast<std::size_t>(outer)].label == areas[a].label)
            conductorOf[a] = conductorOf[static_cast<std::size_t>(outer)];
    }
    return conductorOf;
}

std::size_t ConductorValueCount(const std::vector<ConductorLabel>& labels,
                                const std::vector<ConductorArea>& areas, bool hasCircuit) {
    std::int32_t count = 0;
    AssignConductors(labels, areas, hasCircuit, count);
    return static_cast<std::size_t>(count);
}

}  // namespace ProblemSpace
