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
    // AC magnetics: the window code of the catalogue quantity the id names.
    {"ac potential", 6, 0, 0, true},
    {"ac second quantity (id 100)", 6, 100, 1, true},
    {"ac last plain quantity (id 111)", 6, 111, 18, true},
    {"ac first directional (id 14, quantity 21)", 6, 14, 19, true},
    {"ac last directional (id 115, quantity 28)", 6, 115, 26, true},
    {"ac material value has no window code (id 105)", 6, 105, -1, false},
    {"ac material value has no window code (id 7)", 6, 7, -1, false},
    {"ac unknown id", 6, 9, -1, false},
    {"ac integral id names its code", 6, 5012, 12, false},
    // AC current flow uses ids of its own.
    {"ac conduction quantity (id 167)", 8, 167, 1, true},
    {"ac conduction last plain (id 166)", 8, 166, 18, true},
    {"ac conduction magnetic-only id (100)", 8, 100, -1, false},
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

TEST(WindowQuantityIds, EveryAcWindowCodeHasAnIdThatComesBack) {
    for (int kind : {6, 8}) {
        for (int code = 0; code < 27; ++code) {
            SCOPED_TRACE(testing::Message() << "kind " << kind << " code " << code);
            const int id = WindowQuantityIdOfCode(kind, code);
            ASSERT_GE(id, 0);
            EXPECT_EQ(WindowCodeOfQuantityId(kind, id), code);
        }
        EXPECT_EQ(WindowQuantityIdOfCode(kind, 27), -1);
        EXPECT_EQ(WindowQuantityIdOfCode(kind, -1), -1);
    }
}

}  // namespace
