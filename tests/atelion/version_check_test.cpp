// The main programs the study program accepts: 5.2 to 5.5, compared as
// numbers whether the application names itself or gives its version text.

#include "study/atelion/version_check.h"

#include <gtest/gtest.h>

namespace {

TEST(VersionCheck, AcceptsFiveTwoToFiveFiveAsNumbers) {
    struct Row {
        const char* text;
        bool accepted;
    } rows[] = {
        {"Calvora 5.2", true},
        {"Calvora 5.5", true},
        {"5.5.0.0 ", true},
        {"Calvora 5.3", true},
        {"Calvora 5.6", false},
        {"Calvora 5.10", false},
        {"Calvora 4.9", false},
        {"Calvora 5.1", false},
        {"6.0.0.0 ", false},
        {"Calvora", false},
        {"", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(Atelion::AcceptedCalvoraVersion(row.text), row.accepted);
    }
}

}  // namespace
