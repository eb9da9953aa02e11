// DXF import and export: entities become vertices and edges through the
// editing kernel (checked against closed forms), blocks are replayed under
// their placement, malformed files are refused with the line named, and an
// exported model reads back with the same topology.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "model/dxf_export.h"
#include "model/dxf_import.h"
#include "model/model_records.h"
#include "platform/com/com_error.h"
#include "platform/exceptions.h"
#include "tests/model/model_edit_fixture.h"
#include "tests/model/undo_fixtures.h"
#include "tests/temp_dir.h"

namespace {

using namespace undo_test;
using model_edit_test::Blocks;
using model_edit_test::kPi;
using model_edit_test::ReadAll;
using test_support::TempDir;

// The folder is a macro string set by the build. Wrapping it in std::string first makes the plus
// signs build a string instead of adding pointers.
std::string Fixture(const std::string& name) {
    return std::string(CALVORA_FIXTURES_DIR) + "/dxf/" + name;
}

// A DXF text from (code, value) pairs, LF line ends.
std::string Dxf(const std::vector<std::pair<int, std::string>>& groups) {
    std::string text;
    for (const auto& [code, value] : groups) text += std::to_string(code) + "\n" + value + "\n";
    return text;
}

std::string Entities(const std::vector<std::pair<int, std::string>>& groups) {
    std::vector<std::pair<int, std::string>> all = {{0, "SECTION"}, {2, "ENTITIES"}};
    all.insert(all.end(), groups.begin(), groups.end());
    all.push_back({0, "ENDSEC"});
    all.push_back({0, "EOF"});
    return Dxf(all);
}

// An automation context: failures are raised, the operation is an entry of
// its own.
EditContext Automation() { return ViewContext(); }

// This differs from Automation() in the interactive flag alone. With it set, a failed import is
// reported through the hooks and nothing is thrown, so tests that use it need a HookScope to see
// the report.
EditContext Interactive() {
    EditContext c = ViewContext();
    c.interactive = 1;
    return c;
}

// Sets just the path, so the other fields of the request keep their defaults. Exceptions pass
// through to the test.
void Import(CModelDocImpl& doc, const std::string& path, const EditContext& context) {
    DxfImportRequest request;
    request.path = path;
    doc.ImportDxf(request, context);
}

// Sorted block areas.
std::vector<double> BlockAreas(CModelDocImpl& doc) {
    // Sorting lets a test compare areas by index without depending on the order in which Blocks
    // lists them.
    std::vector<double> list;
    for (maArea* b : Blocks(doc)) list.push_back(BlockArea(*b));
    std::sort(list.begin(), list.end());
    return list;
}

// The tolerance applies to x and y separately, so the search area is a square and not a disc. The
// first vertex inside it is returned, or null if there is none. The pointer refers to a vertex
// owned by the document and must not outlive it.
maNode* VertexNear(CModelDocImpl& doc, double x, double y, double tolerance = 1e-5) {
    for (maNode& v : doc.nodes) {
        if (std::fabs(v.x - x) <= tolerance && std::fabs(v.y - y) <= tolerance) return &v;
    }
    return nullptr;
}

// Hooks set for one test and reset afterwards.
struct HookScope {
    std::vector<std::pair<int, std::string>> messages;
    std::vector<std::string> fileErrors;
    // The hooks are global, and these two capture this object's address. The scope must therefore
    // stay where it was built, and it must exist before the call whose messages are to be
    // recorded.
    HookScope() {
        GetModelHooks().messageBox = [this](int id, const std::string& text, int) {
            messages.push_back({id, text});
            // The hook has to answer as a message box would, so it returns a fixed button value.
            return 1;
        };
        GetDxfHooks().fileError = [this](const CFileException& e) {
            fileErrors.push_back(e.m_strFileName);
        };
    }
    // The whole DxfHooks structure is replaced, so the dialog and escape key hooks that a test
    // installs after creating the scope are removed too. Of the model hooks, just the message box
    // is reset. Without this, later tests would call lambdas whose captured variables are gone.
    ~HookScope() {
        GetModelHooks().messageBox = nullptr;
        GetDxfHooks() = DxfHooks{};
    }
};

// ---------------------------------------------------------------------------
// Keyword table

TEST(DxfKeywordTest, EveryEntryIsFoundIgnoringCaseAndTheTableIsSorted) {
    // The position in this list is the index that FindKeyword must return, so a keyword added to
    // the table has to be inserted here at its sorted place. The order is by character code, which
    // puts the names starting with '$' before the letters.
    const char* expected[DXFReader::kKeywordCount] = {
        "$ANGBASE", "$ANGDIR",    "$AUNITS",  "$EXTMAX", "$EXTMIN",  "ARC",   "BLOCK",  "BLOCKS",
        "CIRCLE",   "CONTINUOUS", "ENDBLK",   "ENDSEC",  "ENTITIES", "EOF",   "HEADER", "INSERT",
        "LINE",     "POINT",      "POLYLINE", "SECTION", "SEQEND",   "VERTEX"};
    for (int i = 0; i < DXFReader::kKeywordCount; ++i) {
        SCOPED_TRACE(expected[i]);
        EXPECT_EQ(DXFReader::FindKeyword(expected[i]), i);
        std::string lower = expected[i];
        // std::tolower is undefined for negative values other than EOF, and a plain char may be
        // signed, hence the cast to unsigned char first.
        for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        EXPECT_EQ(DXFReader::FindKeyword(lower), i);
        // Blanks around the word and a trailing carriage return must not matter. The latter is
        // what remains of a CRLF line end when a line is split at the LF.
        EXPECT_EQ(DXFReader::FindKeyword("  " + lower + " \r"), i);
    }
    // The absent words probe the edges of the search: the empty string, ARCS that extends a
    // keyword, $EXT that is just the beginning of two, ZZZ that sorts after the last entry and "!"
    // that sorts before '$'. LWPOLYLINE is not in this table although the importer reads that
    // entity.
    for (const char* absent : {"", "LWPOLYLINE", "ARCS", "$EXT", "ZZZ", "!"}) {
        EXPECT_EQ(DXFReader::FindKeyword(absent), -1) << absent;
    }
}

// ---------------------------------------------------------------------------
// Display conversions

TEST(ModelCoordinatesTest, DisplayConversionsUseTheUnitAndThePolarFlag) {
    // The same pair is used in both directions: display must convert to model, and model back to
    // display. Model values are metres, and polar display values are a radius in the display unit
    // and an angle in degrees.
    struct Row {
        const char* name;
        int unit;
        bool polar;
        FloatPoint display;
        FloatPoint model;
    };
    // For the inch row, 10 × 0.0254 = 0.254 m. For the first polar row, the radius of 2 mm becomes
    // 0.002 m, and at 90 degrees it lies wholly on y.
    const Row rows[] = {
        {"metre", 0, false, {3, -4}, {3, -4}},
        {"millimetre", 1, false, {250, 500}, {0.25f, 0.5f}},
        {"inch", 4, false, {10, 0}, {0.254f, 0}},
        {"polar millimetre: radius 2 at 90 degrees", 1, true, {2, 90}, {0, 0.002f}},
        {"polar metre: radius 2 at 180 degrees", 0, true, {2, 180}, {-2, 0}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ModelCoordinates settings;
        settings.lengthUnit = row.unit;
        settings.polar = row.polar;
        const FloatPoint m = ModelCoordinates::FromDisplay(row.display, settings);
        EXPECT_NEAR(m.x, row.model.x, 1e-7);
        EXPECT_NEAR(m.y, row.model.y, 1e-7);
        const FloatPoint d = ModelCoordinates::ToDisplay(row.model, settings);
        // The display side gets a wider tolerance because its numbers are larger: near 500
        // neighbouring float values are about 3e-5 apart, so 1e-7 could not be met.
        EXPECT_NEAR(d.x, row.display.x, 1e-4);
        EXPECT_NEAR(d.y, row.display.y, 1e-4);
    }
}

// ---------------------------------------------------------------------------
// Entities against closed forms

TEST(DxfImportTest, CircleBecomesTwoHalfArcs) {
    // An edge runs between two vertices, so a full circle is split at its points at 0 and 180
    // degrees. Two sweeps of pi close it into one block whose area is pi times the radius squared,
    // here pi.
    auto doc = NewModel();
    TempDir dir;
    const std::string path = dir.Make(
        "c.dxf", Entities({{0, "CIRCLE"}, {8, "0"}, {10, "0.0"}, {20, "0.0"}, {40, "1.0"}}));
    Import(*doc, path, Automation());
    EXPECT_EQ(doc->nodes.GetCount(), 2);
    EXPECT_NE(VertexNear(*doc, 1, 0), nullptr);
    EXPECT_NE(VertexNear(*doc, -1, 0), nullptr);
    ASSERT_EQ(doc->edges.GetCount(), 2);
    for (maEdge& e : doc->edges) {
        EXPECT_NEAR(e.radius, 1.0, 1e-6);
        EXPECT_NEAR(e.centreX, 0.0, 1e-6);
        EXPECT_NEAR(e.centreY, 0.0, 1e-6);
        EXPECT_NEAR(e.SweepAngle(), kPi, 1e-5);
    }
    const std::vector<double> areas = BlockAreas(*doc);
    ASSERT_EQ(areas.size(), 1u);
    EXPECT_NEAR(areas[0], kPi, 1e-5);
    EXPECT_EQ(FaultText(PlanarMapFaults(*doc)), "");
}

// The angles run counterclockwise from 350 through 0 to 10 degrees. Subtracting them directly
// gives -340, so the sweep has to be brought into range by adding a full turn: -340 + 360 = 20.
TEST(DxfImportTest, ArcFrom350To10DegreesSpans20Degrees) {
    auto doc = NewModel();
    TempDir dir;
    const std::string path = dir.Make(
        "a.dxf", Entities({{0, "ARC"}, {10, "5"}, {20, "-2"}, {40, "3"}, {50, "350"}, {51, "10"}}));
    Import(*doc, path, Automation());
    ASSERT_EQ(doc->edges.GetCount(), 1);
    maEdge& arc = *doc->edges.At(0);
    EXPECT_NEAR(arc.SweepAngle(), 20.0 * kPi / 180.0, 1e-5);
    EXPECT_NEAR(arc.radius, 3.0, 1e-5);
    EXPECT_NEAR(arc.centreX, 5.0, 1e-5);
    EXPECT_NEAR(arc.centreY, -2.0, 1e-5);
    // 350 degrees is the same direction as -10. The arc thus starts below the centre, at y = -2 -
    // 3 sin 10° = -2.52, and ends above it at y = -1.48.
    const double a = -10.0 * kPi / 180.0;
    EXPECT_NEAR(arc.Start()->x, 5 + 3 * std::cos(a), 1e-5);
    EXPECT_NEAR(arc.Start()->y, -2 + 3 * std::sin(a), 1e-5);
    // The sine of a is negative, so subtracting it puts the expected end above the centre.
    // Checking both ends shows that start and end were not swapped.
    EXPECT_NEAR(arc.End()->y, -2 - 3 * std::sin(a), 1e-5);
}

TEST(DxfImportTest, LinetypesDecideWhetherALineIsAdded) {
    struct Row {
        const char* name;
        std::vector<std::pair<int, std::string>> groups;
        int edges;
    };
    // An entity with a linetype other than CONTINUOUS is skipped without an error, and so is a
    // line that lacks a coordinate or a circle of radius 0. The last row shows that a keyword
    // counts as an entity name only as the value of group 0: the word LINE in group 1 of a TEXT
    // draws nothing.
    const Row rows[] = {
        {"no linetype", {{0, "LINE"}, {10, "0"}, {20, "0"}, {11, "1"}, {21, "0"}}, 1},
        {"continuous in lower case",
         {{0, "LINE"}, {6, "continuous"}, {10, "0"}, {20, "0"}, {11, "1"}, {21, "0"}},
         1},
        {"dashed", {{0, "LINE"}, {6, "DASHED"}, {10, "0"}, {20, "0"}, {11, "1"}, {21, "0"}}, 0},
        {"dashed arc",
         {{0, "ARC"}, {6, "DASHED"}, {10, "0"}, {20, "0"}, {40, "1"}, {50, "0"}, {51, "90"}},
         0},
        {"line without end y", {{0, "LINE"}, {10, "0"}, {20, "0"}, {11, "1"}}, 0},
        {"zero-radius circle", {{0, "CIRCLE"}, {10, "0"}, {20, "0"}, {40, "0"}}, 0},
        {"unknown entity with a LINE text",
         {{0, "TEXT"}, {1, "LINE"}, {10, "0"}, {20, "0"}, {11, "1"}, {21, "0"}},
         0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto doc = NewModel();
        TempDir dir;
        Import(*doc, dir.Make("l.dxf", Entities(row.groups)), Automation());
        EXPECT_EQ(doc->edges.GetCount(), row.edges);
    }
}

// ---------------------------------------------------------------------------
// Fixtures

TEST(DxfImportTest, FixturesGiveTheirTopologyAndBlockAreas) {
    // The counts are those after the kernel has merged and cut. In blocks_insert.dxf, for
    // instance, the two cells of the pair share a side, which leaves 4 + 4 - 2 = 6 vertices and 4
    // + 4 - 1 = 7 edges. The crossing lines have 4 ends and 1 crossing, and each line becomes two
    // edges.
    struct Row {
        const char* fixture;
        int vertices;
        int edges;
        std::vector<double> areas;  // sorted block areas
    };
    const Row rows[] = {
        // A 4 × 4 square of LINEs around a circle of radius 1.
        {"square_with_circle.dxf", 6, 6, {kPi, 16 - kPi}},
        // Closed POLYLINE 2 × 2 square, bulge 1 on its first side: a half
        // disc of radius 1 below the square.
        {"polyline_bulge.dxf", 4, 4, {4 + kPi / 2}},
        // LWPOLYLINE stadium: 4 × 2 rectangle with half discs of radius 1 on
        // both short sides.
        {"lwpolyline_stadium.dxf", 4, 4, {8 + kPi}},
        // Two crossing LINEs: cut at their crossing.
        {"crossing_lines.dxf", 5, 4, {}},
        // Unit square block at scale 1; at scale 2 turned 90 degrees; a pair
        // block of two unit squares sharing a side; a unit circle block at
        // scale 3 turned 30 degrees; a reference to an undefined block; a
        // POINT after them.
        {"blocks_insert.dxf", 4 + 4 + 6 + 2 + 1, 4 + 4 + 7 + 2, {1, 1, 1, 4, 9 * kPi}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.fixture);
        auto doc = NewModel();
        Import(*doc, Fixture(row.fixture), Automation());
        EXPECT_EQ(doc->nodes.GetCount(), row.vertices);
        EXPECT_EQ(doc->edges.GetCount(), row.edges);
        const std::vector<double> areas = BlockAreas(*doc);
        // The sizes must agree before the loop below uses one index for both lists, so a mismatch
        // ends the test here.
        ASSERT_EQ(areas.size(), row.areas.size());
        for (std::size_t i = 0; i < areas.size(); ++i) EXPECT_NEAR(areas[i], row.areas[i], 1e-4);
        EXPECT_EQ(FaultText(PlanarMapFaults(*doc)), "");
        // The whole import is one undoable step.
        ASSERT_TRUE(doc->Undo());
        EXPECT_EQ(doc->nodes.GetCount(), 0);
        EXPECT_EQ(doc->edges.GetCount(), 0);
        // A second undo must find nothing. This shows that the import did not leave several steps
        // behind, of which the first undo happened to take back the visible part.
        EXPECT_FALSE(doc->Undo());
    }
}

TEST(DxfImportTest, BlockPlacementFollowsScaleRotationAndNesting) {
    auto doc = NewModel();
    Import(*doc, Fixture("blocks_insert.dxf"), Automation());
    struct Row {
        const char* name;
        double x, y;
    };
    // CELL is the square (1,1)-(2,2) with base point (1,1).
    const Row rows[] = {
        {"scale 1 at the origin", 1, 1},
        {"scale 2, 90 degrees, at (5,0): (1,0) of the block", 5, 2},
        {"scale 2, 90 degrees, at (5,0): (1,1) of the block", 3, 2},
        {"scale 2, 90 degrees, at (5,0): (0,1) of the block", 3, 0},
        {"pair at (10,10): second cell's far corner", 12, 11},
        {"pair at (10,10): shared side", 11, 10},
        {"ring at (20,0), scale 3, 30 degrees", 20 + 3 * std::cos(kPi / 6), 3 * std::sin(kPi / 6)},
        {"ring's opposite point", 20 - 3 * std::cos(kPi / 6), -3 * std::sin(kPi / 6)},
        {"point after the references", 25, 25},
    };
    // A block point is taken relative to the base point, scaled, turned and then moved. For the
    // corner (1,0) from the base at scale 2 and 90 degrees: (1,0) becomes (2,0), then (0,2), and
    // moved by (5,0) it is (5,2). Turning before subtracting the base point, or moving before
    // scaling, would give other places.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_NE(VertexNear(*doc, row.x, row.y, 1e-4), nullptr);
    }
    // The circle keeps its radius under the uniform scale.
    int arcs = 0;
    for (maEdge& e : doc->edges) {
        if (!e.IsArc()) continue;
        ++arcs;
        EXPECT_NEAR(e.radius, 3.0, 1e-5);
        EXPECT_NEAR(e.centreX, 20.0, 1e-4);
    }
    // The checks in the loop run just for arcs, so without this count they would also pass on a
    // model that holds none.
    EXPECT_EQ(arcs, 2);
}

TEST(DxfImportTest, ArcsAreSkippedUnderAShapeChangingPlacement) {
    // The block holds one circle and one line, so the edge count tells which of them was added.
    // The header is there because block references are not replayed without a valid extent.
    const std::string blocks =
        Dxf({{0, "SECTION"}, {2, "HEADER"}, {9, "$EXTMIN"}, {10, "0"},     {20, "0"},
             {9, "$EXTMAX"}, {10, "10"},    {20, "10"},     {0, "ENDSEC"}, {0, "SECTION"},
             {2, "BLOCKS"},  {0, "BLOCK"},  {2, "R"},       {10, "0"},     {20, "0"},
             {0, "CIRCLE"},  {10, "0"},     {20, "0"},      {40, "1"},     {0, "LINE"},
             {10, "0"},      {20, "0"},     {11, "1"},      {21, "0"},     {0, "ENDBLK"},
             {0, "ENDSEC"}});
    struct Row {
        const char* name;
        const char* xScale;
        const char* yScale;
        const char* rotation;
        int edges;
    };
    // A circle counts for two half arcs, so 3 edges means that both entities came through and 1
    // means the line alone. A stretched circle would be an ellipse, which an arc edge cannot hold.
    // A mirrored one would stay a circle but its arcs would run the other way, and it is skipped
    // as well.
    const Row rows[] = {
        {"uniform scale and rotation", "2", "2", "45", 3},
        {"stretched", "2", "1", "0", 1},
        {"stretched and turned 90 degrees", "2", "1", "90", 1},
        {"mirrored", "-1", "1", "0", 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto doc = NewModel();
        TempDir dir;
        // The blocks text ends with ENDSEC and has no EOF, so the entities section can be appended
        // to it directly.
        const std::string text = blocks + Entities({{0, "INSERT"},
                                                    {2, "R"},
                                                    {10, "5"},
                                                    {20, "5"},
                                                    {41, row.xScale},
                                                    {42, row.yScale},
                                                    {50, row.rotation}});
        Import(*doc, dir.Make("r.dxf", text), Automation());
        EXPECT_EQ(doc->edges.GetCount(), row.edges);
    }
}

TEST(DxfImportTest, HeaderRulesForBlockReferences) {
    // The block holds a point at (1,1), and a second point at (7,7) follows the reference. The
    // vertex count therefore tells apart a replayed block with reading continued (2) and reading
    // that stopped at the reference (0).
    const auto file = [](const std::string& header) {
        return header +
               Dxf({{0, "SECTION"}, {2, "BLOCKS"},  {0, "BLOCK"},    {2, "B"},      {10, "0"},
                    {20, "0"},      {0, "POINT"},   {10, "1"},       {20, "1"},     {0, "ENDBLK"},
                    {0, "ENDSEC"},  {0, "SECTION"}, {2, "ENTITIES"}, {0, "INSERT"}, {2, "B"},
                    {10, "0"},      {20, "0"},      {0, "POINT"},    {10, "7"},     {20, "7"},
                    {0, "ENDSEC"},  {0, "EOF"}});
    };
    // Only the x extent varies. With 10 as the minimum and 0 as the maximum, x alone is reversed,
    // and that is enough for the header to be ignored.
    const auto header = [](const char* x0, const char* x1) {
        return Dxf({{0, "SECTION"},
                    {2, "HEADER"},
                    {9, "$EXTMIN"},
                    {10, x0},
                    {20, "0"},
                    {9, "$EXTMAX"},
                    {10, x1},
                    {20, "10"},
                    {0, "ENDSEC"}});
    };
    struct Row {
        const char* name;
        std::string text;
        int vertices;
    };
    const Row rows[] = {
        {"header: the block and the point after it", file(header("0", "10")), 2},
        {"no header: the reference ends the entities", file(""), 0},
        {"$EXTMIN right of $EXTMAX counts as no header", file(header("10", "0")), 0},
    };
    // The two rows without a usable header expect no exception. The reference ends the reading
    // quietly, and the later point at (7,7) is lost with it.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto doc = NewModel();
        TempDir dir;
        Import(*doc, dir.Make("h.dxf", row.text), Automation());
        EXPECT_EQ(doc->nodes.GetCount(), row.vertices);
    }
}

TEST(DxfImportTest, CoordinatesAreDisplayValuesInTheModelsUnit) {
    auto doc = NewModel();
    // The unit has to be set before the import, since it decides how the file's numbers are
    // converted: 250 mm becomes 0.25 m.
    doc->SetCoordinates(0, 1, false);  // millimetre
    TempDir dir;
    Import(
        *doc,
        dir.Make("mm.dxf", Entities({{0, "LINE"}, {10, "0"}, {20, "0"}, {11, "250"}, {21, "0"}})),
        Automation());
    EXPECT_NE(VertexNear(*doc, 0.25, 0.0, 1e-7), nullptr);
}

TEST(DxfImportTest, EscapeStopsAfterTheCurrentEntity) {
    HookScope hooks;
    // The key reads as held down at every check. One vertex in the result therefore means that the
    // check comes after an entity has been added and not before the first one.
    GetDxfHooks().escapeKeyDown = [] { return true; };
    auto doc = NewModel();
    TempDir dir;
    Import(*doc,
           dir.Make(
               "e.dxf",
               Entities({{0, "POINT"}, {10, "1"}, {20, "1"}, {0, "POINT"}, {10, "2"}, {20, "2"}})),
           Automation());
    EXPECT_EQ(doc->nodes.GetCount(), 1);
    // The stop is announced by a message even under the automation context and raises no
    // exception, unlike a malformed file.
    ASSERT_EQ(hooks.messages.size(), 1u);
    EXPECT_EQ(hooks.messages[0].first, DxfText::kEscapeStop);
}

// ---------------------------------------------------------------------------
// Refused input

TEST(DxfImportTest, MalformedFilesAreRefusedNamingTheLine) {
    // Each file is imported twice, into a fresh model each time: once under automation, where the
    // error is thrown, and once interactively, where it is shown. A failed import does not roll
    // back, so the vertices column gives what was complete before the bad line.
    struct Row {
        const char* fixture;
        int line;
        const char* reason;  // part of the message
        int vertices;        // added before the failure (and kept); an entity
                             // counts once its last group has been read
    };
    const Row rows[] = {
        {"bad_code.dxf", 15, "not an integer", 0},
        {"bad_number.dxf", 24, "not a finite number", 2},
        {"nan_coordinate.dxf", 8, "not a finite number", 0},
        {"endblk_outside.dxf", 22, "ENDBLK outside a block", 2},
        {"self_insert.dxf", 62, "references itself", 2},
        {"cycle_insert.dxf", 114, "references itself", 4},
        {"truncated.dxf", 21, "ends after group code 0", 0},
        {"no_entities.dxf", 28, "ends where a group code", 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.fixture);
        {
            auto doc = NewModel();
            try {
                Import(*doc, Fixture(row.fixture), Automation());
                ADD_FAILURE() << "not refused";
            } catch (const CComException& e) {
                EXPECT_EQ(e.GetMessageId(), 30016u);
                EXPECT_NE(e.GetText().find("line " + std::to_string(row.line) + "."),
                          std::string::npos)
                    << e.GetText();
                EXPECT_NE(e.GetText().find(row.reason), std::string::npos) << e.GetText();
                EXPECT_NE(e.GetText().find(row.fixture), std::string::npos) << e.GetText();
            }
            EXPECT_EQ(doc->nodes.GetCount(), row.vertices);
            EXPECT_EQ(FaultText(PlanarMapFaults(*doc)), "");
            // What was added stays, as one undoable step, and the operation
            // is closed.
            EXPECT_FALSE(doc->recording);
            if (row.vertices > 0) {
                ASSERT_TRUE(doc->Undo());
                EXPECT_EQ(doc->nodes.GetCount(), 0);
            }
        }
        {
            // Interactive: the same message is shown, nothing is thrown.
            HookScope hooks;
            auto doc = NewModel();
            EXPECT_NO_THROW(Import(*doc, Fixture(row.fixture), Interactive()));
            // Exactly one message is expected: a second one would mean that the same failure was
            // reported at two levels.
            ASSERT_EQ(hooks.messages.size(), 1u);
            EXPECT_EQ(hooks.messages[0].first, DxfText::kReadError);
        }
    }
}

TEST(DxfImportTest, VerticesMadeTwiceAtOnePointNeverCutAnEdgeAtItsEnd) {
    // Blocks of circles and squares inserted turned and scaled so that
    // crossings fall on the ends of arcs already added: the import made a
    // second vertex there, cut the arc at it into a part of no length and a
    // part carrying the first vertex, and cut again without end.
    struct Row {
        const char* fixture;
    };
    const Row rows[] = {{"coincident_vertices_on_arcs.dxf"}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.fixture);
        auto doc = NewModel();
        // Both outcomes are accepted here, a full import or a refusal with the read error. The
        // point of the test is that the call returns and that whatever was added is sound.
        try {
            Import(*doc, Fixture(row.fixture), Automation());
        } catch (const CComException& e) {
            // The damaged text may be refused after the shapes before it.
            EXPECT_EQ(e.GetMessageId(), 30016u) << e.GetText();
        }
        // Every ring and contour is linked soundly. Shapes of this file come
        // closer than the tolerance without meeting, so the angular order
        // of a ring or the sign of a sliver's area may be off by rounding:
        // those two geometric faults are not asked about here.
        std::istringstream faults(FaultText(PlanarMapFaults(*doc)));
        // The fault text has one fault per line. Lines with one of the two geometric faults are
        // passed over, and any other line fails the test with its own text.
        for (std::string line; std::getline(faults, line);) {
            if (line.find("ring not ordered clockwise") != std::string::npos ||
                line.find("block does not run counterclockwise") != std::string::npos)
                continue;
            ADD_FAILURE() << line;
        }
        // Without an edge in the model the loop below would check nothing and pass.
        EXPECT_GT(doc->edges.GetCount(), 0);
        // No edge was cut into a part of no length.
        for (const maEdge& e : doc->edges) {
            // Mesh edges and edges without a start vertex have no ends to compare here. The null
            // test must come before the ends are used in the next statement.
            if (e.HasFlag(ModelOnlySpace::FlagMesh) || e.Start() == nullptr) continue;
            // The distance is taken straight from end to end, also for an arc. A part of no length
            // has both ends within the tolerance of each other, which is the point at which
            // vertices count as one.
            EXPECT_GT(PointDistance(e.Start()->Point(), e.End()->Point()), doc->tolerance)
                << "edge from (" << e.Start()->x << ", " << e.Start()->y << ")";
        }
    }
}

TEST(DxfImportTest, NumbersOutOfRangeAreRefused) {
    using Groups = std::vector<std::pair<int, std::string>>;
    struct Row {
        const char* name;
        std::string text;
        int line;
        const char* reason;
    };
    // The entity's name is on line 6 of these files.
    const Row rows[] = {
        {"infinite coordinate", Entities(Groups{{0, "POINT"}, {10, "inf"}, {20, "0"}}), 8,
         "not a finite number"},
        {"coordinate beyond a float", Entities(Groups{{0, "POINT"}, {10, "1e39"}, {20, "0"}}), 8,
         "beyond the range"},
        {"integer beyond 32 bits", Entities(Groups{{0, "POLYLINE"}, {70, "4294967296"}}), 8,
         "not a 32-bit integer"},
        {"integer with trailing text", Entities(Groups{{0, "POLYLINE"}, {70, "1 closed"}}), 8,
         "not a 32-bit integer"},
        {"empty real", Entities(Groups{{0, "POINT"}, {10, ""}, {20, "0"}}), 8,
         "not a finite number"},
        {"negative vertex count",
         Entities(Groups{{0, "LWPOLYLINE"}, {90, "-1"}, {10, "0"}, {20, "0"}}), 8, "out of range"},
        {"huge vertex count",
         Entities(Groups{{0, "LWPOLYLINE"}, {90, "2000000000"}, {10, "0"}, {20, "0"}}), 8,
         "out of range"},
        {"vertex count that does not match",
         Entities(Groups{{0, "LWPOLYLINE"}, {90, "3"}, {10, "0"}, {20, "0"}, {10, "1"}, {20, "0"}}),
         6, "announces 3 vertices and has 2"},
        {"group code beyond 32 bits", "0\nSECTION\n2\nENTITIES\n99999999999\nx\n", 5,
         "not an integer"},
        {"value line too long for a number",
         Entities(Groups{{0, "POINT"}, {10, "1" + std::string(300, '0')}, {20, "0"}}), 8,
         "not a finite number"},
    };
    // An error in a value names the value's own line, 8 for the second group. A vertex count that
    // does not match is known only once the entity has ended, so it names the entity's line, 6.
    // 1e39 fits a double but not a float, whose limit is about 3.4e38, and 4294967296 is 2^32. The
    // 1 with 300 zeros would still fit a double, so that row is refused for its length.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto doc = NewModel();
        TempDir dir;
        try {
            Import(*doc, dir.Make("n.dxf", row.text), Automation());
            ADD_FAILURE() << "not refused";
        } catch (const CComException& e) {
            EXPECT_NE(e.GetText().find(row.reason), std::string::npos) << e.GetText();
            EXPECT_NE(e.GetText().find("line " + std::to_string(row.line) + "."), std::string::npos)
                << e.GetText();
        }
        // None of these entities may leave a vertex behind, not even the polyline whose two
        // vertices were read correctly before its count was found wrong.
        EXPECT_EQ(doc->nodes.GetCount(), 0);
    }
}

TEST(DxfImportTest, BlockReferencesThatMultiplyBeyondTheLimitAreRefused) {
    // Six levels of blocks, each referencing the next ten times: 10^6
    // replays, far beyond the limit.
    std::vector<std::pair<int, std::string>> g = {
        {0, "SECTION"}, {2, "HEADER"}, {9, "$EXTMIN"}, {10, "0"},      {20, "0"},    {9, "$EXTMAX"},
        {10, "1"},      {20, "1"},     {0, "ENDSEC"},  {0, "SECTION"}, {2, "BLOCKS"}};
    // The one reference to L0 leads to 10 of L1, 100 of L2 and so on up to 100,000 of L5, which is
    // 111,111 block replays in all. The file itself stays small, so its size gives no warning of
    // the work it causes.
    for (int level = 0; level < 6; ++level) {
        g.push_back({0, "BLOCK"});
        g.push_back({2, "L" + std::to_string(level)});
        for (int i = 0; i < 10; ++i) {
            // The last level has no block below it to refer to. The break leaves the inner loop
            // only, so the point and the ENDBLK are still written for it.
            if (level == 5) break;
            g.push_back({0, "INSERT"});
            g.push_back({2, "L" + std::to_string(level + 1)});
        }
        if (level == 5) {
            // The point has no coordinates and the references have no placement. All replays thus
            // fall on the same place and merge into one vertex, which keeps the model small while
            // the limit is being reached.
            g.push_back({0, "POINT"});
        }
        g.push_back({0, "ENDBLK"});
    }
    g.push_back({0, "ENDSEC"});
    std::string text = Dxf(g) + Entities({{0, "INSERT"}, {2, "L0"}});
    auto doc = NewModel();
    TempDir dir;
    try {
        Import(*doc, dir.Make("bomb.dxf", text), Automation());
        ADD_FAILURE() << "not refused";
    } catch (const CComException& e) {
        EXPECT_NE(e.GetText().find("more than 100000"), std::string::npos) << e.GetText();
    }
    // The replays done before the refusal are kept, as with other failed imports, and they amount
    // to a single vertex.
    EXPECT_EQ(doc->nodes.GetCount(), 1);
}

TEST(DxfImportTest, AFileThatCannotBeOpenedIsReported) {
    TempDir dir;
    const std::string missing = dir.File("missing.dxf");
    {
        auto doc = NewModel();
        try {
            Import(*doc, missing, Automation());
            ADD_FAILURE() << "not refused";
        } catch (const CComException& e) {
            // The message differs from the one for malformed content (30016), so a caller can tell
            // a file that did not open from one that could not be read.
            EXPECT_EQ(e.GetMessageId(), 30036u);
            EXPECT_NE(e.GetText().find(missing), std::string::npos);
        }
        // A file that does not open must leave the history empty. Otherwise the user would get an
        // undo step that changes nothing.
        EXPECT_EQ(doc->history.Newest(), nullptr);
    }
    {
        HookScope hooks;
        auto doc = NewModel();
        EXPECT_NO_THROW(Import(*doc, missing, Interactive()));
        ASSERT_EQ(hooks.fileErrors.size(), 1u);
        // Interactively the failure goes to the file error hook with the path in the exception,
        // not to the caller.
        EXPECT_EQ(hooks.fileErrors[0], missing);
    }
}

TEST(DxfImportTest, AskForThePathOnlyInteractivelyAndWhenItIsEmpty) {
    HookScope hooks;
    int asked = 0;
    // The hook plays the dialog: it counts its calls, fills in the path and returns true for OK.
    // The counter shows whether the user would have been asked.
    GetDxfHooks().openDialog = [&asked](const std::string& extension, const std::string&,
                                        std::string& path) {
        ++asked;
        EXPECT_EQ(extension, "dxf");
        path = "chosen.dxf";
        return true;
    };
    std::string path;
    // Under automation nobody can answer a dialog, so the path is left empty for the code that
    // follows to deal with.
    AskDxfImportPath(path, Automation());
    EXPECT_EQ(asked, 0);
    EXPECT_EQ(path, "");
    AskDxfImportPath(path, Interactive());
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(path, "chosen.dxf");
    // A path that is already given is kept as it is, even interactively, and the count stays at 1.
    path = "given.dxf";
    AskDxfImportPath(path, Interactive());
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(path, "given.dxf");
}

// ---------------------------------------------------------------------------
// Export

// A model of one straight edge (0,0)-(2,0) and an arc from (2,0) to (0,0)
// through (1,1) (a half disc block), made through the kernel.
std::unique_ptr<CModelDocImpl> HalfDisc() {
    auto doc = NewModel();
    // The edits need an open operation around them. The third argument of InsertEdge is the sweep:
    // 0 gives the straight edge, and pi from b to a runs counterclockwise from (2,0) over (1,1) to
    // (0,0) about the centre (1,0). The order of these calls is also the order in which the export
    // writes the edges and points.
    InOperation(*doc, ViewContext(), [&doc] {
        const EditContext c = ViewContext();
        maNode* a = doc->FindOrAddNode(0, 0, 1e-6, c);
        maNode* b = doc->FindOrAddNode(2, 0, 1e-6, c);
        doc->InsertEdge(a, b, 0.0, 1e-6);
        doc->InsertEdge(b, a, kPi, 1e-6);
    });
    return doc;
}

// Writes the file and returns its content, so that tests can compare text. With whole set to false
// just the selection is exported.
std::string Export(CModelDocImpl& doc, const std::string& path, bool whole,
                   const EditContext& context) {
    ExportRequest request;
    request.path = path;
    request.kind = kExportDxf;
    request.wholeModel = whole;
    doc.Export(request, context);
    return ReadAll(path);
}

TEST(DxfExportTest, WritesTheHandCheckedText) {
    auto doc = HalfDisc();
    TempDir dir;
    const std::string text = Export(*doc, dir.File("h.dxf"), true, Automation());
    // Header with the extent: the vertices and the arc's top at (1, 1).
    const std::string expected =
        "    0\r\nSECTION\r\n    2\r\nHEADER\r\n"
        "    9\r\n$ANGBASE\r\n   50\r\n0.000000\r\n"
        "    9\r\n$ANGDIR\r\n   70\r\n0\r\n"
        "    9\r\n$AUNITS\r\n   70\r\n0\r\n"
        "    9\r\n$EXTMIN\r\n   10\r\n0.000000\r\n   20\r\n0.000000\r\n   30\r\n0.000000\r\n"
        "    9\r\n$EXTMAX\r\n   10\r\n2.000000\r\n   20\r\n1.000000\r\n   30\r\n0.000000\r\n"
        "    0\r\nENDSEC\r\n    0\r\nSECTION\r\n    2\r\nENTITIES\r\n"
        "    0\r\nLINE\r\n    8\r\n0\r\n   10\r\n0.000000\r\n   20\r\n0.000000\r\n"
        "   30\r\n0.000000\r\n   11\r\n2.000000\r\n   21\r\n0.000000\r\n   31\r\n0.000000\r\n"
        "    0\r\nARC\r\n    8\r\n0\r\n   10\r\n1.000000\r\n   20\r\n0.000000\r\n"
        "   30\r\n0.000000\r\n   40\r\n1.000000\r\n   50\r\n0.000000\r\n   51\r\n180.000000\r\n"
        "    0\r\nPOINT\r\n    8\r\n0\r\n   10\r\n0.000000\r\n   20\r\n0.000000\r\n"
        "    0\r\nPOINT\r\n    8\r\n0\r\n   10\r\n2.000000\r\n   20\r\n0.000000\r\n"
        "    0\r\nENDSEC\r\n    0\r\nEOF\r\n";
    EXPECT_EQ(text, expected);
    // The marks of the export are gone.
    for (maNode& v : doc->nodes) EXPECT_FALSE(v.HasFlag(FlagMark));
    for (maEdge& e : doc->edges) EXPECT_FALSE(e.HasFlag(FlagMark));
}

TEST(DxfExportTest, LengthsAreWrittenInTheModelsUnit) {
    auto doc = HalfDisc();
    doc->SetCoordinates(0, 2, false);  // centimetre
    TempDir dir;
    const std::string text = Export(*doc, dir.File("cm.dxf"), true, Automation());
    // The model is in metres, so the edge of length 2 ends at 200 cm, the radius of 1 becomes 100,
    // and the header's extent is scaled in the same way.
    EXPECT_NE(text.find("   11\r\n200.000000\r\n"), std::string::npos);
    EXPECT_NE(text.find("   40\r\n100.000000\r\n"), std::string::npos);
    EXPECT_NE(text.find("$EXTMAX\r\n   10\r\n200.000000\r\n   20\r\n100.000000\r\n"),
              std::string::npos);
}

TEST(DxfExportTest, SelectionOnlyWritesTheSelectedEdgeAndItsVertices) {
    auto doc = HalfDisc();
    const EditContext c = Automation();
    maEdge* line = nullptr;
    for (maEdge& e : doc->edges) {
        if (!e.IsArc()) line = &e;
    }
    ASSERT_NE(line, nullptr);
    InOperation(*doc, c, [&] { doc->SetEdgeSelected(line, true, c); });
    TempDir dir;
    const std::string text = Export(*doc, dir.File("s.dxf"), false, c);
    // The line ends are part of the searched text, so only whole lines match: LINE is not found
    // inside POLYLINE, for example.
    const auto count = [&text](const std::string& what) {
        std::size_t n = 0;
        for (std::size_t at = text.find(what); at != std::string::npos;
             at = text.find(what, at + 1))
            ++n;
        return n;
    };
    EXPECT_EQ(count("\r\nLINE\r\n"), 1u);
    EXPECT_EQ(count("\r\nARC\r\n"), 0u);
    // The two ends of the selected edge are written with it, while the arc between the same
    // vertices is left out.
    EXPECT_EQ(count("\r\nPOINT\r\n"), 2u);
}

TEST(DxfExportTest, ExportThenImportKeepsTheTopology) {
    struct Row {
        const char* fixture;
        int unit;
    };
    // The last two draw a square 1000 wide with three points 0.1 apart at
    // its centre: without a header, and under a header 1 wide. The export
    // writes the square's extent as its header; read back with a merge
    // tolerance from that, the points merged where the first import (its
    // tolerance from the empty model or the small header) had kept three.
    const Row rows[] = {
        {"square_with_circle.dxf", 0},
        {"polyline_bulge.dxf", 1},
        {"lwpolyline_stadium.dxf", 4},
        {"crossing_lines.dxf", 0},
        {"blocks_insert.dxf", 0},
        {"wide_no_header.dxf", 0},
        {"header_smaller_than_drawing.dxf", 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.fixture);
        auto original = NewModel();
        // Both models get the row's unit before they import. The export writes lengths in that
        // unit, so a copy with a different one would read the same numbers as other lengths.
        original->SetCoordinates(0, row.unit, false);
        Import(*original, Fixture(row.fixture), Automation());
        TempDir dir;
        Export(*original, dir.File("round.dxf"), true, Automation());
        auto copy = NewModel();
        copy->SetCoordinates(0, row.unit, false);
        Import(*copy, dir.File("round.dxf"), Automation());
        EXPECT_EQ(copy->nodes.GetCount(), original->nodes.GetCount());
        EXPECT_EQ(copy->edges.GetCount(), original->edges.GetCount());
        // Every vertex comes back where it was, to the six decimals of the
        // export.
        std::vector<FloatPoint> back;
        for (const maNode& v : copy->nodes) back.push_back(v.Point());
        for (const maNode& v : original->nodes) {
            // The tolerance grows with the coordinate because float precision is relative: about
            // 2e-6 near 0 and about 0.002 near 1000. That is still far below the spacing of 0.1 in
            // the last two files, so a merged point cannot pass for its neighbour.
            const auto near = [&v](FloatPoint p) {
                return std::fabs(p.x - v.x) < 2e-6f * (1 + std::fabs(v.x)) &&
                       std::fabs(p.y - v.y) < 2e-6f * (1 + std::fabs(v.y));
            };
            // The search goes from the original to the copy. Together with the equal vertex counts
            // above, it rules out lost vertices as well as added ones.
            EXPECT_TRUE(std::any_of(back.begin(), back.end(), near))
                << "(" << v.x << ", " << v.y << ") is not read back";
        }
        const std::vector<double> a = BlockAreas(*original);
        const std::vector<double> b = BlockAreas(*copy);
        ASSERT_EQ(a.size(), b.size());
        for (std::size_t i = 0; i < a.size(); ++i) EXPECT_NEAR(b[i], a[i], 1e-4 * (1 + a[i]));
        EXPECT_EQ(FaultText(PlanarMapFaults(*copy)), "");
    }
}

TEST(DxfExportTest, AFileThatCannotBeCreatedIsReportedToEveryCaller) {
    auto doc = HalfDisc();
    TempDir dir;
    // The folder does not exist, and the export is not expected to create it, so opening the file
    // for writing fails.
    const std::string path = dir.File("no-such-folder/x.dxf");
    try {
        Export(*doc, path, true, Automation());
        ADD_FAILURE() << "not reported";
    } catch (const CComException& e) {
        EXPECT_EQ(e.GetMessageId(), 30017u);
        EXPECT_NE(e.GetText().find(path), std::string::npos);
    }
    HookScope hooks;
    ExportRequest request;
    request.path = path;
    // Interactively the failure comes back as false, and the path is reported through the file
    // error hook. The hooks are installed after the automation half, so that half cannot add to
    // the recorded errors.
    EXPECT_FALSE(doc->RunDxfExport(request, Interactive()));
    ASSERT_EQ(hooks.fileErrors.size(), 1u);
    EXPECT_EQ(hooks.fileErrors[0], path);
    // A failed export must not leave marks on the vertices, since a later operation that uses the
    // same flag would take them for its own.
    for (maNode& v : doc->nodes) EXPECT_FALSE(v.HasFlag(FlagMark));
}

TEST(DxfExportTest, TheExportDialogChoosesScopeKindAndPath) {
    struct Row {
        const char* name;
        bool select;
        int filterIndex;
        int clicked;  // 0: no click
        bool ok;
        int kind;
        bool whole;
    };
    // The filter index counts from 1: 1 is DXF, 2 the mesh text and 3 no export. The scope
    // defaults to the selection if there is one and to the whole model otherwise, and a click on a
    // scope button overrides that default.
    const Row rows[] = {
        {"no selection: buttons off, whole model", false, 1, 0, true, kExportDxf, true},
        {"selection: selection only by default", true, 2, 0, true, kExportMeshText, false},
        {"selection, whole model clicked", true, 1, CExportFileDialog::kWholeModelButton, true,
         kExportDxf, true},
        {"third filter exports nothing", false, 3, 0, true, kExportNone, true},
        {"cancel", false, 1, 0, false, kExportDxf, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        HookScope hooks;
        auto doc = HalfDisc();
        const EditContext c = Interactive();
        if (row.select) {
            // One selected vertex is enough to enable the scope buttons, an edge is not needed.
            InOperation(*doc, c, [&] { doc->SetVertexSelected(doc->nodes.At(0), true, c); });
        }
        bool shown = false;
        // The hook takes the place of the user. OnInitDialog has to run first because it sets the
        // checked button and the texts, and a click made before it would be overwritten by the
        // default.
        GetDxfHooks().exportDialog = [&](CExportFileDialog& dialog) {
            shown = true;
            dialog.OnInitDialog();
            EXPECT_EQ(dialog.scopeButtonsEnabled, row.select);
            EXPECT_EQ(dialog.checkedButton, row.select ? CExportFileDialog::kSelectionButton
                                                       : CExportFileDialog::kWholeModelButton);
            EXPECT_EQ(dialog.okText, "Export");
            if (row.clicked != 0) dialog.OnScopeClicked(row.clicked);
            dialog.path = "out.file";
            dialog.filterIndex = row.filterIndex;
            return row.ok;
        };
        ExportRequest request;
        EXPECT_EQ(doc->AskExportFile(request, c), row.ok);
        EXPECT_TRUE(shown);
        EXPECT_EQ(request.wholeModel, row.whole);
        // After a cancel neither kind nor path is checked, so the kind in the cancel row has no
        // effect.
        if (row.ok) {
            EXPECT_EQ(request.kind, row.kind);
            EXPECT_EQ(request.path, "out.file");
        }
    }
}

TEST(DxfExportTest, AnEmptyPathTakesTheDocumentsPathWithTheKindsExtension) {
    auto doc = HalfDisc();
    doc->SetPathName("/models/motor.mod");
    struct Row {
        int kind;
        const char* path;
    };
    const Row rows[] = {{kExportDxf, "/models/motor.dxf"},
                        {kExportMeshText, "/models/motor.txt"},
                        {kExportNone, ""}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.kind);
        ExportRequest request;
        request.kind = row.kind;
        // Under automation no dialog is shown and the name is derived from the document: motor.mod
        // becomes motor.dxf or motor.txt in the same folder. For kExportNone the path stays empty,
        // and the call still succeeds because there is no file to name.
        EXPECT_TRUE(doc->AskExportFile(request, Automation()));
        EXPECT_EQ(request.path, row.path);
    }
}

}  // namespace
