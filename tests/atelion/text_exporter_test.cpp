// The text export of one result: byte for byte for no, one and two
// iterators, rows shorter than the header ending early, a missing value
// written as the no-value mark.

#include "study/atelion/text_exporter.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "tests/temp_dir.h"

namespace {

// Builds small session documents in memory, exports one chosen result to a file and compares the
// bytes read back with the expected text. ExportPoint turns two parameters and a list of values
// into a result point, shifting the list from 0-based to the 1-based numbers of SetValue. A last
// case checks that a failed export reports an error.
std::shared_ptr<AK::ResultPoint> ExportPoint(double p0, double p1, std::vector<double> values) {
    auto pt = std::make_shared<AK::ResultPoint>();
    pt->Init(static_cast<int>(values.size()), p0, p1);
    for (std::size_t i = 0; i < values.size(); ++i)
        pt->SetValue(static_cast<int>(i + 1), values[i]);
    return pt;
}

TEST(TextExporter, WritesTheChosenResultByteForByte) {
    ::setenv("LC_ALL", "C", 1);
    struct Row {
        const char* name;
        int iterCount;
        // First parameter, second parameter, whether the point opens a new row, and its values.
        // With two iterators the rows open at 1, 2 and 3; the third stops after 20, so its line
        // ends after 1.2.
        std::vector<std::tuple<double, double, bool, std::vector<double>>> points;
        // Counted from 1: result 2 of {0.5, 7} writes 7.
        int result;
        std::string text;
    } rows[] = {
        {"no iteration", 0, {{AK::kNoValue, AK::kNoValue, true, {0.5, 7}}}, 2, "7\r\n"},
        {"one iterator",
         1,
         {{4, AK::kNoValue, true, {34.566, 1}},
          {8, AK::kNoValue, true, {60.715, 2}},
          {12, AK::kNoValue, true, {0.25, 3}}},
         1,
         "4\t34.566\r\n8\t60.715\r\n12\t0.25\r\n"},
        {"two iterators, a short last row",
         2,
         {{1, 10, true, {0.5}},
          {1, 20, false, {0.6}},
          {1, 30, false, {0.7}},
          {2, 10, true, {0.8}},
          {2, 20, false, {0.9}},
          {2, 30, false, {1}},
          {3, 10, true, {1.1}},
          {3, 20, false, {1.2}}},
         1,
         "\t10\t20\t30\r\n1\t0.5\t0.6\t0.7\r\n2\t0.8\t0.9\t1\r\n3\t1.1\t1.2\r\n"},
        {"a result the points lack", 1, {{4, AK::kNoValue, true, {1}}}, 3, "4\t1.7E+308\r\n"},
    };
    test_support::TempDir dir;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Atelion::SessionDoc doc;
        doc.IterCount = static_cast<std::int16_t>(row.iterCount);
        for (const auto& [p0, p1, newRow, values] : row.points)
            doc.ResValues->Add(ExportPoint(p0, p1, values), newRow);
        // The file already has content, so leftovers or appending would show in the comparison.
        const std::string path = dir.Make("out.txt", "an older file to replace");
        std::string err;
        ASSERT_TRUE(Atelion::TextExporter::Export(doc, {row.result}, path, err)) << err;
        // Binary mode keeps each \r\n as written.
        std::ifstream in(path, std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        EXPECT_EQ(s.str(), row.text);
    }
    Atelion::SessionDoc doc;
    std::string err;
    EXPECT_FALSE(Atelion::TextExporter::Export(doc, {1}, dir.File("missing/folder/out.txt"), err));
    EXPECT_FALSE(err.empty());
    ::unsetenv("LC_ALL");
}

}  // namespace
