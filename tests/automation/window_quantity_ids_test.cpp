// The local quantity ids of the result windows' objects and their family
// codes, bracketed at each range's ends, with the round trip id -> code ->
// id for every id that names a quantity.

#include "automation/results/window_quantity_ids.h"

#include <gtest/gtest.h>

namespace {

using Automation::WindowCodeOfQuantityId;
using Automation::WindowQuantityIdOfCode;

struct IdRow {
    const char* name;
    int problemKind;
    int id;
    int code;
    bool roundTrip;  // the code's id is the id again
};

const IdRow kIdRows[] = {
    {"general potential", 0, 0, 0, true},
    {"general last plain id", 0, 13, 13, true},
    {"general contour components start", 7, 14, 19, true},
    {"general contour components end", 7, 17, 22, true},
    {"general just past them", 7, 18, -1, false},
    {"general transient first", 7, 101, 14, true},
    {"general transient last", 7, 105, 18, true},
    {"general just below the transient ids", 7, 100, -1, false},
    {"general just above the transient ids", 7, 106, -1, false},
    {"general negative", 1, -1, -1, false},
    {"general integral id names its code", 0, 5012, 12, false},
    {"general unknown integral id gives 0", 0, 5600, 0, false},
    {"general length integral", 0, 5500, 100, false},
    {"stress first", 4, 200, 0, true},
    {"stress last", 4, 228, 28, true},
    {"stress just below", 4, 199, 0, false},
    {"stress just above", 4, 229, 0, false},
};

TEST(WindowQuantityIds, TranslateEachFamilysRanges) {
    for (const IdRow& row : kIdRows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(WindowCodeOfQuantityId(row.problemKind, row.id), row.code);
        if (row.roundTrip) EXPECT_EQ(WindowQuantityIdOfCode(row.problemKind, row.code), row.id);
    }
    // Codes without an id.
    EXPECT_EQ(WindowQuantityIdOfCode(0, 23), -1);
    EXPECT_EQ(WindowQuantityIdOfCode(0, -1), -1);
    EXPECT_EQ(WindowQuantityIdOfCode(4, 29), 200);
}

TEST(WindowQuantityIds, AcResultsAreNotServed) {
    EXPECT_FALSE(Automation::WindowQuantityIdsServed(6));
    EXPECT_FALSE(Automation::WindowQuantityIdsServed(8));
    for (int kind : {0, 1, 2, 3, 4, 5, 7}) {
        SCOPED_TRACE(kind);
        EXPECT_TRUE(Automation::WindowQuantityIdsServed(kind));
    }
    EXPECT_EQ(WindowCodeOfQuantityId(6, 3), -1);
}

}  // namespace
