// The shortest decimals of the main program's single-precision numbers: a
// value read through a member (a float, possibly scaled, shifted or
// inverted by the member) is shown as the shortest decimal that the member
// stores as the same float again.

#include "converter/automation_link.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "converter/label_providers.h"

namespace Morphadex {
namespace {

using Automation::SingleDecimal;
using Automation::SingleReciprocalDecimal;

TEST(SingleDecimal, ShortestDecimalOfTheStoredFloat) {
    // What a member's get gives for the float it stores, computed here as
    // the object model computes it.
    const float eps1 = static_cast<float>(1.0 * kVacuumPermittivity);
    const float eps2p5 = static_cast<float>(2.5 * kVacuumPermittivity);
    const float nu1000 = static_cast<float>(1.0 / (1000.0 * kVacuumPermeability));
    const float nu1 = static_cast<float>(1.0 / kVacuumPermeability);
    const struct {
        const char* name;
        double read;  // what the get gives
        int form;     // 0 scaled and shifted, 1 reciprocal
        double scale, offset;
        double expected;
    } rows[] = {
        {"a tenth stored as a float", static_cast<double>(0.1f), 0, 1, 0, 0.1},
        {"a float with all its digits", static_cast<double>(16777216.0f), 0, 1, 0, 16777216.0},
        {"a float of seven digits", static_cast<double>(1.234567f), 0, 1, 0, 1.234567},
        {"relative permittivity 1", static_cast<double>(eps1) / kVacuumPermittivity, 0,
         kVacuumPermittivity, 0, 1.0},
        {"relative permittivity 2.5", static_cast<double>(eps2p5) / kVacuumPermittivity, 0,
         kVacuumPermittivity, 0, 2.5},
        {"relative permeability 1000", 1.0 / nu1000 / kVacuumPermeability, 1, kVacuumPermeability,
         0, 1000.0},
        {"relative permeability 1", 1.0 / nu1 / kVacuumPermeability, 1, kVacuumPermeability, 0,
         1.0},
        {"zero permeability", 0.0, 1, kVacuumPermeability, 0, 0.0},
        {"a magnet's curve point less its shift",
         static_cast<double>(1500.25f) - static_cast<double>(1000.1f), 0, 1,
         static_cast<double>(1000.1f), 500.15},
        {"a negative float", static_cast<double>(-3.3f), 0, 1, 0, -3.3},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto store = [&](double d) {
            return row.form == 1 ? (d == 0 ? 0.0 : 1.0 / (d * row.scale))
                                 : d * row.scale + row.offset;
        };
        const double shown = row.form == 1 ? SingleReciprocalDecimal(row.read, row.scale)
                                           : SingleDecimal(row.read, row.scale, row.offset);
        EXPECT_EQ(shown, row.expected);
        // The shown number goes back to the very float that was stored.
        EXPECT_EQ(static_cast<float>(store(shown)), static_cast<float>(store(row.read)));
    }
}

TEST(SingleDecimal, NumbersNoFloatHoldsComeBackUnchanged) {
    const double inf = std::numeric_limits<double>::infinity();
    const double huge = 1e300;
    EXPECT_EQ(SingleDecimal(inf), inf);
    EXPECT_TRUE(std::isnan(SingleDecimal(std::nan(""))));
    EXPECT_EQ(SingleDecimal(huge), huge);
}

}  // namespace
}  // namespace Morphadex
