/*
 * Checks how an address is split into a scheme and a rest, and how the scheme maps to a numeric
 * id. Each row is parsed twice, through the constructor and through Parse on a parser already
 * holding a known scheme.
 */
#include "base/url_parser.h"

#include <gtest/gtest.h>

namespace {

struct UrlRow {
    const char* name;
    const char* address;
    bool known;
    // Zero means the scheme isn't recognised, though its text is still reported.
    int id;
    const char* scheme;
    const char* rest;
};

// The first colon splits and is itself dropped, so "a:b:c" gives "a" and "b:c". Names must match
// in full: "main" isn't taken for "mainhelp".
const UrlRow kUrlRows[] = {
    {"mixed_case_scheme", "MainHelp:index.htm", true, 4, "mainhelp", "index.htm"},
    {"no_scheme", "index.htm", false, 0, "", "index.htm"},
    {"leading_colon", ":x", false, 0, "", "x"},
    {"empty", "", false, 0, "", ""},
    {"http", "HTTP://example.org/a", true, 1, "http", "//example.org/a"},
    {"file", "file:C:\\help\\a.htm", true, 2, "file", "C:\\help\\a.htm"},
    {"ftp", "ftp:host", true, 3, "ftp", "host"},
    {"support", "support:", true, 5, "support", ""},
    {"examplepath", "ExamplePath:magnet.pbm", true, 6, "examplepath", "magnet.pbm"},
    {"binpath", "binpath:tool", true, 7, "binpath", "tool"},
    {"unknown_scheme", "mailto:someone", false, 0, "mailto", "someone"},
    {"only_first_colon_splits", "a:b:c", false, 0, "a", "b:c"},
    {"prefix_of_known_scheme", "main:x", false, 0, "main", "x"},
};

TEST(URLParserTest, ParseTable) {
    for (const UrlRow& row : kUrlRows) {
        SCOPED_TRACE(row.name);
        const URLParser parser(row.address);
        EXPECT_EQ(parser.GetSchemeId(), row.id);
        EXPECT_EQ(parser.GetScheme(), row.scheme);
        EXPECT_EQ(parser.GetRest(), row.rest);
        // The address keeps its original spelling; only the scheme is lowercased.
        EXPECT_EQ(parser.GetAddress(), row.address);

        // Parsing again on a parser that held another address gives the
        // same answer: no state is carried over.
        URLParser reused("MainHelp:old.htm");
        EXPECT_EQ(reused.Parse(row.address), row.known);
        EXPECT_EQ(reused.GetSchemeId(), row.id);
        EXPECT_EQ(reused.GetScheme(), row.scheme);
        EXPECT_EQ(reused.GetRest(), row.rest);
    }
}

}  // namespace
