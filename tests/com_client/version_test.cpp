/*
 * Feeds a table of product texts to ParseProductVersion, checking acceptance and the numbers read,
 * then checks how versions order.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/com/client/calvora_version.h"

namespace {

TEST(ProductVersion, TheFirstMajorDotMinorCountsAndComparesAsNumbers) {
    struct Row {
        const char* text;
        bool parsed;
        ComClient::ProductVersion version;
    } rows[] = {
        {"Calvora 5.5", true, {5, 5}},
        {"5.5.0.0 ", true, {5, 5}},
        {"Calvora 5.10", true, {5, 10}},
        {"10.0.0.0", true, {10, 0}},
        {"Build 7 of 5.2", true, {5, 2}},
        {"Calvora", false, {}},
        {"", false, {}},
        {"5.", false, {}},
        {"99999999999.1", false, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        // No row expects -1, so a parse reporting success without writing its result fails.
        ComClient::ProductVersion version{-1, -1};
        ASSERT_EQ(ComClient::ParseProductVersion(row.text, &version), row.parsed);
        if (row.parsed) EXPECT_EQ(version, row.version);
    }
    // Compared as text, "5.10" would sort before "5.2".
    EXPECT_LT((ComClient::ProductVersion{5, 2}), (ComClient::ProductVersion{5, 10}));
    // Major decides first: 4 < 5 although 9 > 2.
    EXPECT_LT((ComClient::ProductVersion{4, 9}), (ComClient::ProductVersion{5, 2}));
}

}  // namespace
