// The grid and mesh exports: the values of the parallel-plate capacitor on
// a grid against V = U y / d, the text and binary layouts byte for byte on
// a hand-made linear field, the refusals that leave the target alone, the
// counts line that always matches the points, and the mesh file's counts,
// node numbers and labels on solved examples.

#include "post/grid_export.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "post/grid_locator.h"
#include "post/mesh_export.h"
#include "post/point_location.h"
#include "post/result_family.h"
#include "tests/post/hand_mesh.h"
#include "tests/post/post_fixture.h"
#include "tests/temp_dir.h"

namespace grid_export_test {

using namespace ShowSpace;
using hand_mesh::HandDoc;

// Binary mode keeps the "\r\n" pairs and the binary records as they are on disk, which the byte
// comparisons need. A file that cannot be opened gives an empty string, the same as an empty file,
// so a caller has to check the content or the number of lines.
std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Splits at "\r\n" alone; a single "\n" stays inside its line. A break at the very end adds no
// empty line: "a\r\nb" and "a\r\nb\r\n" both give two lines, and empty text gives none. A test
// that cares about the last break must look at the raw text, as ReadMesh does.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t at = 0;
    while (at <= text.size()) {
        const std::size_t end = text.find("\r\n", at);
        if (end == std::string::npos) {
            if (at < text.size()) lines.push_back(text.substr(at));
            break;
        }
        lines.push_back(text.substr(at, end - at));
        at = end + 2;
    }
    return lines;
}

// Reads the numbers of a line whichever separator the export used. Blanks and tabs already split
// the cells; commas do not, so "3,3,3" arrives as one cell, becomes "3 3 3" and is read again as
// three numbers. Reading a cell stops at the first text that is not a number, so a word adds
// nothing.
std::vector<double> Numbers(const std::string& line) {
    std::vector<double> out;
    std::istringstream in(line);
    std::string cell;
    while (in >> cell) {
        for (char& c : cell)
            if (c == ',' || c == '\t') c = ' ';
        std::istringstream parts(cell);
        double v;
        while (parts >> v) out.push_back(v);
    }
    return out;
}

// Every file of the folder: a refused or failed export leaves nothing
// behind.
std::vector<std::string> FilesIn(const test_support::TempDir& dir) {
    // The iterator gives the entries in no fixed order, so a comparison with a list is dependable
    // for a single name, as the tests here use it. Subfolders are listed too, so a folder created
    // by a refused export would show.
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir.Path()))
        names.push_back(e.path().filename().string());
    return names;
}

// The gradient is (2, 3) and V its negative, with magnitude sqrt(13). Linear interpolation in a
// triangle reproduces such a field, so the expected value is known between the mesh nodes too: at
// (5, 2.5) it is 10 + 7.5 + 1 = 18.5.
void LinearField(float x, float y, FieldPoint& p) {
    p.U = 2.0f * x + 3.0f * y + 1.0f;
    p.V[0] = -2.0f;
    p.V[1] = -3.0f;
}

class GridLayout : public ::testing::Test {
  protected:
    // [0, 10] x [0, 5] in unit cells.
    GridLayout() : hand({{0.0f, 0.0f, 1.0f, 1.0f, 10, 5}}) {
        // The field goes in before the family is made from the document, so the tests never depend
        // on whether the family reads values early or late.
        hand.SetField(LinearField);
        family = MakeScalarFamily(hand.Doc());
        // Both ends of the rectangle are grid nodes: 10 / 5 + 1 = 3 columns and 5 / 2.5 + 1 = 3
        // rows, nine points. The middle row at y = 2.5 falls between the mesh nodes, so its values
        // have to be interpolated.
        settings.rect = FloatRect{0.0f, 0.0f, 10.0f, 5.0f};
        settings.dx = 5.0;
        settings.dy = 2.5;
        settings.mask = 1;  // the potential
        settings.path = dir.File("out.txt");
    }

    test_support::TempDir dir;
    HandDoc hand;
    // Made from hand's document and the one thing besides the settings that the exporter is given.
    // It is declared after hand so that it is destroyed first.
    std::unique_ptr<IResultFamily> family;
    GridExportSettings settings;
};

TEST_F(GridLayout, TextFilesByteForByte) {
    struct Row {
        const char* name;
        std::uint32_t flags;
        int separator;
        int width, digits;
        std::string expected;
    };
    // The number of digits counts significant ones and trailing zeros stay: 1 is written 1.00 with
    // three digits and 1.0 with two. With two digits 18.5 and 28.5 are exact ties and go to the
    // even neighbours, 18. and 28., with the point kept. Width 0 means no padding. The last record
    // has no line break after it.
    const Row rows[] = {
        {"counts, symbols and units joined by _, tab", 0xE8, 0, 8, 3,
         "3\t3\t3\r\nx_(m)\ty_(m)\tU_(V)\r\n"
         "0.00    \t0.00    \t1.00    \r\n5.00    \t0.00    \t11.0    \r\n"
         "10.0    \t0.00    \t21.0    \r\n0.00    \t2.50    \t8.50    \r\n"
         "5.00    \t2.50    \t18.5    \r\n10.0    \t2.50    \t28.5    \r\n"
         "0.00    \t5.00    \t16.0    \r\n5.00    \t5.00    \t26.0    \r\n"
         "10.0    \t5.00    \t36.0    "},
        {"blanks align to the right, names with a blank", 0x30, 2, 10, 3,
         "Coordinate (m) Coordinate (m) Potential (V)\r\n"
         "      0.00       0.00       1.00\r\n      5.00       0.00       11.0\r\n"
         "      10.0       0.00       21.0\r\n      0.00       2.50       8.50\r\n"
         "      5.00       2.50       18.5\r\n      10.0       2.50       28.5\r\n"
         "      0.00       5.00       16.0\r\n      5.00       5.00       26.0\r\n"
         "      10.0       5.00       36.0"},
        {"column by column, comma, no titles", 0x81, 1, 0, 2,
         "3,3,3\r\n0.0,0.0,1.0\r\n0.0,2.5,8.5\r\n0.0,5.0,16.\r\n5.0,0.0,11.\r\n"
         "5.0,2.5,18.\r\n5.0,5.0,26.\r\n10.,0.0,21.\r\n10.,2.5,28.\r\n10.,5.0,36."},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        settings.flags = row.flags;
        settings.separator = row.separator;
        settings.width = row.width;
        settings.digits = row.digits;
        const ExportOutcome out = WriteGridExport(*family, settings);
        ASSERT_TRUE(out.ok) << out.error;
        EXPECT_EQ(out.points, 9);
        EXPECT_EQ(ReadAll(settings.path), row.expected);
        // The rows write to the same path one after another, so an export must replace an existing
        // file, and a single name in the folder shows that no helper file stays beside it.
        EXPECT_EQ(FilesIn(dir), std::vector<std::string>{"out.txt"});
    }
}

TEST_F(GridLayout, BinaryRecords) {
    settings.mask = 0x3;  // the potential and the field's magnitude
    struct Row {
        const char* name;
        std::uint32_t flags;
        std::size_t numberSize;
        double second[2];  // the second record's point
    };
    const Row rows[] = {
        {"doubles row by row", 0x84, 8, {5.0, 0.0}},
        {"floats column by column", 0x85, 4, {0.0, 2.5}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        settings.flags = row.flags;
        ASSERT_TRUE(WriteGridExport(*family, settings).ok);
        const std::string bytes = ReadAll(settings.path);
        // Three 32-bit counts take 12 bytes, then come nine records of four numbers (x, y,
        // potential, magnitude): 12 + 288 = 300 bytes with doubles, 12 + 144 = 156 with floats.
        // The check must stop the test, because the reads below index into these bytes.
        ASSERT_EQ(bytes.size(), 12 + 9 * 4 * row.numberSize);
        std::int32_t counts[3];
        std::memcpy(counts, bytes.data(), 12);
        EXPECT_EQ(counts[0], 3);
        EXPECT_EQ(counts[1], 3);
        EXPECT_EQ(counts[2], 4);
        // Copies the number out instead of casting the pointer: the records start at byte 12,
        // which is no multiple of 8, so a double there may be misaligned.
        const auto number = [&](std::size_t index) {
            const char* at = bytes.data() + 12 + index * row.numberSize;
            if (row.numberSize == 4) {
                float f;
                std::memcpy(&f, at, 4);
                return double(f);
            }
            double d;
            std::memcpy(&d, at, 8);
            return d;
        };
        // Records have four numbers, so index 4 starts the second one, and that point tells the
        // two orders apart: x runs first to (5, 0) with potential 11, y runs first to (0, 2.5)
        // with 8.5. The coordinates are exact in float and can be compared without a tolerance.
        EXPECT_EQ(number(4), row.second[0]);
        EXPECT_EQ(number(5), row.second[1]);
        EXPECT_NEAR(number(6), 2 * row.second[0] + 3 * row.second[1] + 1, 1e-5);
        EXPECT_NEAR(number(7), std::sqrt(13.0), 1e-5);
    }
}

TEST_F(GridLayout, PointsWithoutValues) {
    // The grid reaches beyond the block: x = 12 has no value.
    settings.rect = FloatRect{0.0f, 0.0f, 12.0f, 5.0f};
    // Gives x = 0, 6 and 12; the fixture's dy of 2.5 still gives three rows. One column of three
    // points therefore lies outside the block, and without skipping its potential is written as
    // 0.00.
    settings.dx = 6.0;
    settings.flags = 0x80;
    settings.width = 0;
    settings.digits = 3;
    ASSERT_TRUE(WriteGridExport(*family, settings).ok);
    EXPECT_EQ(ReadAll(settings.path),
              "3\t3\t3\r\n0.00\t0.00\t1.00\r\n6.00\t0.00\t13.0\r\n12.0\t0.00\t0.00\r\n"
              "0.00\t2.50\t8.50\r\n6.00\t2.50\t20.5\r\n12.0\t2.50\t0.00\r\n"
              "0.00\t5.00\t16.0\r\n6.00\t5.00\t28.0\r\n12.0\t5.00\t0.00");
    // The added bit drops the three points at x = 12. The outcome's count follows the records
    // written, 9 - 3 = 6, while the counts line does not, so a reader of such a file cannot work
    // out the number of records from 3 x 3.
    settings.flags = 0x82;
    const ExportOutcome skipped = WriteGridExport(*family, settings);
    ASSERT_TRUE(skipped.ok);
    EXPECT_EQ(skipped.points, 6);
    const std::vector<std::string> lines = Lines(ReadAll(settings.path));
    ASSERT_EQ(lines.size(), 7u);
    EXPECT_EQ(lines[0], "3\t3\t3") << "the counts line still gives the whole grid";
}

TEST_F(GridLayout, RefusalsLeaveTheTargetAsItWas) {
    {
        // The inner scope closes the stream, so the text is on disk before the first export runs
        // and before it is read back.
        std::ofstream keep(settings.path, std::ios::binary);
        keep << "kept";
    }
    struct Row {
        const char* name;
        double dx, dy;
        int width;
        char letter;
        std::string path;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // Each row spoils one thing and leaves the rest usable. Steps of 1e-4 ask for 100001 x 50001
    // nodes, about 5e9, more than a 32-bit integer counts. The two path rows have a valid 11 x 6
    // grid, so the target itself must cause the refusal. An empty path keeps the fixture's file.
    const Row rows[] = {
        {"zero step", 0.0, 1.0, 16, 'g', ""},
        {"negative step", 1.0, -1.0, 16, 'g', ""},
        {"step not a number", nan, 1.0, 16, 'g', ""},
        {"infinite step", inf, 1.0, 16, 'g', ""},
        {"a step below float resolution", 1e-60, 1.0, 16, 'g', ""},
        {"more points than an export holds", 1e-4, 1e-4, 16, 'g', ""},
        {"a width beyond the format", 1.0, 1.0, 65, 'g', ""},
        {"a letter the format does not know", 1.0, 1.0, 16, 'd', ""},
        {"a folder that does not exist", 1.0, 1.0, 16, 'g', "missing/out.txt"},
        {"a folder for a file", 1.0, 1.0, 16, 'g', "."},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A fresh copy for each row, so that one row's bad value cannot cause the next row's
        // refusal.
        GridExportSettings s = settings;
        s.dx = row.dx;
        s.dy = row.dy;
        s.width = row.width;
        s.letter = row.letter;
        if (!row.path.empty()) s.path = dir.File(row.path);
        const ExportOutcome out = WriteGridExport(*family, s);
        EXPECT_FALSE(out.ok);
        EXPECT_FALSE(out.error.empty());
        // Looks at the fixture's file and not at s.path: it must survive even when the row names
        // another target. The folder listing below also shows that "missing" was not created.
        EXPECT_EQ(ReadAll(settings.path), "kept");
        EXPECT_EQ(FilesIn(dir), std::vector<std::string>{"out.txt"});
    }
}

TEST_F(GridLayout, TheCountsLineAlwaysMatchesThePoints) {
    struct Row {
        const char* name;
        FloatRect rect;
        double dx, dy;
        int nx, ny;
    };
    // Steps that do not add up exactly in single precision (a float sum
    // of ten tenths passes 1, though 1 / 0.1 is 10 in floats).
    const Row rows[] = {
        {"tenths over one", {0, 0, 1, 1}, 0.1, 0.1, 11, 11},
        {"tenths over three tenths", {0, 0, 0.3f, 0.3f}, 0.1, 0.1, 4, 4},
        {"sevenths", {0, 0, 10, 5}, 0.7, 0.35, 15, 15},
        {"a step wider than the rectangle", {0, 0, 1, 1}, 3.0, 3.0, 1, 1},
        {"reversed corners", {10, 5, 0, 0}, 2.5, 2.5, 5, 3},
    };
    // The flags leave out the skipping of points, so the file has one line for every grid node and
    // the line count can be compared with nx * ny.
    settings.flags = 0x80;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        settings.rect = row.rect;
        settings.dx = row.dx;
        settings.dy = row.dy;
        int nx = 0, ny = 0;
        // The counts are the whole steps that fit plus one: 10 / 0.7 = 14.28 gives 15 nodes, a
        // step of 3 over a length of 1 gives the starting node alone, and reversed corners count
        // as if ordered, 10 / 2.5 + 1 = 5. The function is checked by itself first, so a failure
        // shows whether the counting or the writing is off.
        GridNodeCounts(row.rect, row.dx, row.dy, nx, ny);
        EXPECT_EQ(nx, row.nx);
        EXPECT_EQ(ny, row.ny);
        ASSERT_TRUE(WriteGridExport(*family, settings).ok);
        const std::vector<std::string> lines = Lines(ReadAll(settings.path));
        ASSERT_FALSE(lines.empty());
        const std::vector<double> counts = Numbers(lines[0]);
        ASSERT_EQ(counts.size(), 3u);
        EXPECT_EQ(counts[0], row.nx);
        EXPECT_EQ(counts[1], row.ny);
        EXPECT_EQ(lines.size(), 1u + static_cast<std::size_t>(row.nx * row.ny));
    }
}

TEST(GridInside, TheWizardsTestOfTheGrid) {
    const FloatRect extent{0.0f, 0.0f, 10.0f, 5.0f};
    struct Row {
        const char* name;
        FloatRect rect;
        double step;
        bool inside;
    };
    // What matters is a node inside the extent, not an overlap of the rectangles: from -5 with
    // step 16 the x nodes are -5 and 11, on either side of [0, 10]. The fine grid has about 4e6
    // nodes along each axis, 1.6e13 in all, so the answer cannot come from visiting them one by
    // one.
    const Row rows[] = {
        {"the extent itself", {0, 0, 10, 5}, 0.5, true},
        {"wholly to the right", {11, 0, 20, 5}, 1.0, false},
        {"overlapping, a point inside", {9.5f, 1, 20, 2}, 1.0, true},
        {"overlapping, every point beside", {-5, 1, 12, 2}, 16.0, false},
        {"a fine grid far larger than the extent", {-1e6f, -1e6f, 1e6f, 1e6f}, 0.5, true},
        {"a zero step", {0, 0, 10, 5}, 0.0, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(GridHasPointInside(row.rect, row.step, row.step, extent), row.inside);
    }
}

TEST(GridValues, ParallelPlateExportsItsLinearPotential) {
    post_test::SolvedExample plate("parallel_plate", 2e-3);
    ASSERT_TRUE(plate.Ok()) << plate.Error();
    ShowDoc& doc = plate.Doc();
    auto family = MakeScalarFamily(doc);
    test_support::TempDir dir;
    GridExportSettings s;
    s.rect = doc.GetExtent();
    s.x0 = s.rect.x0;
    s.y0 = s.rect.y0;
    // Twenty steps give 21 nodes along each axis, hence 441 records after the counts line.
    s.dx = (s.rect.x1 - s.rect.x0) / 20.0;
    s.dy = (s.rect.y1 - s.rect.y0) / 20.0;
    s.mask = 0x7;  // V, |E|, Ex
    s.flags = 0x80;
    s.width = 0;
    // Nine significant digits are enough to restore any float exactly, so the text adds no error
    // of its own to the comparison.
    s.digits = 9;
    s.path = dir.File("plate.txt");
    const ExportOutcome out = WriteGridExport(*family, s);
    ASSERT_TRUE(out.ok) << out.error;
    const std::vector<std::string> lines = Lines(ReadAll(s.path));
    ASSERT_EQ(lines.size(), 1u + 21u * 21u);
    EXPECT_EQ(lines[0], "21\t21\t5");
    const double k = doc.GetUnitsPerMetre();
    const double d = Examples::Setup::kPlateGap, U = Examples::Setup::kPlateU;
    for (std::size_t i = 1; i < lines.size(); ++i) {
        const std::vector<double> v = Numbers(lines[i]);
        ASSERT_EQ(v.size(), 5u) << lines[i];
        // The file holds coordinates in the document's length units; the formula needs metres, as
        // the gap d is given in them.
        const double y = v[1] / k;
        // Linear: the elements reproduce it to the rounding of the file's
        // floats.
        EXPECT_NEAR(v[2], U * y / d, 2e-5 * U) << lines[i];
        EXPECT_NEAR(v[3], U / d, 2e-4 * U / d) << lines[i];
        // The expected Ex is zero, which allows no relative tolerance, so the uniform field U / d
        // sets the scale here too.
        EXPECT_NEAR(v[4], 0.0, 2e-4 * U / d) << lines[i];
    }
}

TEST(GridLocator, WalkingFindsWhatTheSearchFinds) {
    // The coaxial mesh in many blocks, with the hole of the inner
    // conductor: rows of points cross blocks and the hole.
    post_test::SolvedExample coax("coaxial", 1e-3);
    ASSERT_TRUE(coax.Ok()) << coax.Error();
    ShowDoc& doc = coax.Doc();
    const FloatRect e = doc.GetExtent();
    // One locator serves the whole loop, since walking needs the place of the previous point and
    // its counters add up over all points. A new one for each point would have nowhere to walk
    // from.
    GridPointLocator locator(doc);
    const int n = 60;
    int inside = 0;
    for (int j = 0; j < n; ++j) {
        for (int i = 0; i < n; ++i) {
            const float x = e.x0 + (e.x1 - e.x0) * float(i) / float(n - 1);
            const float y = e.y0 + (e.y1 - e.y0) * float(j) / float(n - 1);
            SCOPED_TRACE(testing::Message() << x << ", " << y);
            FieldPoint walked, searched;
            const bool found = locator.Locate(x, y, walked);
            const PostBlock* block = locator.Block();
            // LocatePoint searches without the locator's state and is the reference. The two must
            // agree on misses as well, or points in the hole could be given values.
            ASSERT_EQ(found, LocatePoint(doc, x, y, searched));
            if (!found) continue;
            ++inside;
            EXPECT_NEAR(walked.U, searched.U, 1e-4f * 100.0f);
            EXPECT_TRUE(block != nullptr && block->IsSolved());
        }
    }
    // More than 1200 of the 3600 points must be found; otherwise the loop could pass by comparing
    // almost nothing.
    EXPECT_GT(inside, n * n / 3);
    // Holds because neighbouring points of a row are close together. The order of the loops
    // matters: points visited at random would give longer walks or more searches.
    EXPECT_GT(locator.Walked(), 10 * locator.Searched()) << "most points are walked to";
}

// The mesh file as numbers by section.
struct MeshFile {
    // Eight numbers. [0], [1], [3] and [4] count the nodes, elements, labels and segments, which
    // follow in that order.
    std::vector<double> header;
    // A node is its number, x and y. An element is three node numbers, a label index and three
    // values for each corner, the potential first, 13 in all. A segment has the labels of its two
    // sides at [2] and [3], negative for none.
    std::vector<std::vector<double>> nodes, elements, segments;
    // Kept as text, because the test checks the column where the content starts.
    std::vector<std::string> labels;
    bool endsWithLineBreak = false;
};

MeshFile ReadMesh(const std::string& path) {
    const std::string text = ReadAll(path);
    MeshFile m;
    // Taken from the raw text because Lines drops a final break. The size test comes first, as
    // size() - 2 would wrap around on a shorter text.
    m.endsWithLineBreak = text.size() >= 2 && text.compare(text.size() - 2, 2, "\r\n") == 0;
    std::vector<std::string> lines = Lines(text);
    if (lines.empty()) return m;
    m.header = Numbers(lines[0]);
    // Without a full header the section lengths are unknown, so the sections stay empty; the tests
    // assert the eight numbers before they use them.
    if (m.header.size() != 8) return m;
    std::size_t at = 1;
    // Moves the shared position on, so the calls below must keep the order of the sections. It
    // stops at the end of the file, so a file cut short gives fewer rows than its header says and
    // fails the size checks.
    const auto take = [&](double count, std::vector<std::vector<double>>& into) {
        for (long i = 0; i < static_cast<long>(count) && at < lines.size(); ++i)
            into.push_back(Numbers(lines[at++]));
    };
    take(m.header[0], m.nodes);
    take(m.header[1], m.elements);
    for (long i = 0; i < static_cast<long>(m.header[3]) && at < lines.size(); ++i)
        m.labels.push_back(lines[at++]);
    take(m.header[4], m.segments);
    return m;
}

TEST(MeshExport, CountsNodeNumbersAndLabels) {
    post_test::SolvedExample layers(post_test::TwoLayer::Example(), 2e-3);
    ASSERT_TRUE(layers.Ok()) << layers.Error();
    ShowDoc& doc = layers.Doc();
    auto family = MakeScalarFamily(doc);
    test_support::TempDir dir;
    const std::string path = dir.File("mesh.msh");
    ASSERT_TRUE(WriteMeshExport(*family, path).ok);
    const MeshFile m = ReadMesh(path);
    ASSERT_EQ(m.header.size(), 8u);
    EXPECT_TRUE(m.endsWithLineBreak);
    EXPECT_EQ(m.header[2], 3);
    EXPECT_EQ(m.header[3], 2) << "two block labels";
    EXPECT_EQ(m.header[5], 0) << "plane";
    EXPECT_EQ(m.header[6], 0) << "electrostatics";
    EXPECT_NEAR(m.header[7], LengthUnitFactor(doc.GetLengthUnit()), 1e-9);
    ASSERT_EQ(m.nodes.size(), static_cast<std::size_t>(m.header[0]));
    ASSERT_EQ(m.elements.size(), static_cast<std::size_t>(m.header[1]));
    ASSERT_EQ(m.segments.size(), static_cast<std::size_t>(m.header[4]));
    // Every block and edge is in the solved region: the nodes are numbered
    // 0 .. count - 1, each once.
    std::map<long, std::vector<double>> byNumber;
    double largest = -1;
    for (const auto& n : m.nodes) {
        ASSERT_EQ(n.size(), 3u);
        largest = std::max(largest, n[0]);
        byNumber[static_cast<long>(n[0])] = n;
    }
    // A gap in the numbering would push the largest number past count - 1, and a repeated number
    // would overwrite its entry and leave the map smaller than the node list.
    EXPECT_EQ(largest + 1, m.header[0]);
    EXPECT_EQ(byNumber.size(), m.nodes.size());
    // Each element's corners exist, and their potentials are the linear
    // field of the two layers at the corners.
    const double k = doc.GetUnitsPerMetre();
    for (const auto& e : m.elements) {
        ASSERT_EQ(e.size(), 13u);
        EXPECT_TRUE(e[3] == 0 || e[3] == 1);
        for (int c = 0; c < 3; ++c) {
            const auto node = byNumber.find(static_cast<long>(e[c]));
            ASSERT_NE(node, byNumber.end());
            const double y = node->second[2] / k;
            // Corner c has its potential at 4, 7 or 10. Looking the corner up by number ties the
            // element to the right coordinates: a wrong node number would compare the potential
            // with that of another place.
            EXPECT_NEAR(e[4 + 3 * c], post_test::TwoLayer::Value({node->second[1] / k, y}), 1e-3);
        }
    }
    EXPECT_EQ(m.labels.size(), 2u);
    // Eleven blanks come before the content, which starts at index 11 of the first 20 characters.
    for (const std::string& l : m.labels) EXPECT_EQ(l.substr(0, 20).find_first_not_of(' '), 11u);
    // The interface between the layers has a label on each side; the
    // outer boundary one side only.
    int interface = 0, outer = 0;
    for (const auto& s : m.segments) {
        ASSERT_EQ(s.size(), 4u);
        if (s[2] >= 0 && s[3] >= 0 && s[2] != s[3]) ++interface;
        // The comparison of the two tests is an exclusive or: exactly one side has a label. A
        // segment inside one layer, with the same label on both sides, is counted in neither
        // group.
        if ((s[2] < 0) != (s[3] < 0)) ++outer;
    }
    EXPECT_GT(interface, 0);
    EXPECT_GT(outer, 0);
}

TEST(MeshExport, EdgesWithoutNodeRecordsGiveNoLines) {
    // A solved block of 4 x 2 cells beside an unsolved one, whose edges
    // carry no node records, as the loader leaves the edges outside the
    // solved region.
    HandDoc hand({{0.0f, 0.0f, 1.0f, 1.0f, 4, 2}, {10.0f, 0.0f, 1.0f, 1.0f, 2, 2, false}});
    hand.SetField(LinearField);
    for (PostEdge& e : hand.Doc().m_Edges) {
        // The null test is needed: the hand-built edges have a block on their first tip, and
        // nothing sets one on the second.
        const auto solved = [](const EdgeTip& t) {
            return t.block != nullptr && t.block->IsSolved();
        };
        if (solved(e.tip[0]) || solved(e.tip[1])) continue;
        // The builder gives each edge a count of 0 and two node records, so both are changed here
        // to match an edge without records.
        e.count = -1;
        e.nodes.clear();
    }
    auto family = MakeScalarFamily(hand.Doc());
    test_support::TempDir dir;
    ASSERT_TRUE(WriteMeshExport(*family, dir.File("hand.msh")).ok);
    const MeshFile m = ReadMesh(dir.File("hand.msh"));
    ASSERT_EQ(m.header.size(), 8u);
    // One line for each edge of the solved block, none for the others.
    EXPECT_EQ(m.header[4], 12);
    ASSERT_EQ(m.segments.size(), 12u);
    // Both sides are -1, which adds up to -2.
    for (const auto& seg : m.segments) EXPECT_EQ(seg[2] + seg[3], -2) << "no label data";
    // The vertices of both blocks and the inner nodes of the solved one.
    EXPECT_EQ(m.header[0], 12 + 8 + 3);
    // Eight cells of two triangles each, 16. The unsolved block adds its eight vertices to the 23
    // nodes, but neither its inner node nor its triangles.
    EXPECT_EQ(m.header[1], 2 * 4 * 2);
    ASSERT_EQ(m.elements.size(), 16u);
    for (const auto& e : m.elements) {
        ASSERT_EQ(e.size(), 13u);
        EXPECT_EQ(e[3], -1) << "no label data";
    }
    EXPECT_TRUE(m.endsWithLineBreak);
}

}  // namespace grid_export_test
