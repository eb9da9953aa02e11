// The resource module's tables: an id means one text and one template. The
// lookup takes the first table holding an id, so a second definition in
// another area's table would be silently shadowed.

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "lexipack/dialog_template.h"
#include "lexipack/string_table.h"

namespace {

template <class Table>
void ExpectEachIdOnce(const std::vector<Table>& tables, const char* what) {
    std::map<unsigned, int> tableOf;
    for (std::size_t t = 0; t < tables.size(); ++t) {
        for (std::size_t i = 0; i < tables[t].count; ++i) {
            const unsigned id = tables[t].entries[i].id;
            if (id == 0) continue;  // an empty table's placeholder
            const auto [it, inserted] = tableOf.emplace(id, static_cast<int>(t));
            EXPECT_TRUE(inserted) << what << " " << id << " is in tables " << it->second << " and "
                                  << t;
        }
    }
    EXPECT_GT(tableOf.size(), 10u);
}

TEST(ResourceTables, EveryStringAndTemplateIdIsDefinedOnce) {
    ExpectEachIdOnce(Lexipack::AllStringTables(), "string");
    ExpectEachIdOnce(Lexipack::AllDialogTables(), "dialog template");
}

}  // namespace
