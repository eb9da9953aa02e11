// The rules shared by the model file's reader and writer: the arc test
// against independently placed points, and the writer's refusal of a
// document the reader would refuse (the same detail, the document left
// modified, the file on disk untouched).

#include "model/model_record_check.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

#include "model/model_file.h"
#include "platform/document.h"
#include "platform/exceptions.h"
#include "platform/mem_file.h"
#include "tests/temp_dir.h"
#include "undo_fixtures.h"

namespace {

using namespace undo_test;
using Bytes = std::vector<uint8_t>;

constexpr double kSlack = ModelRecordCheck::kArcEndSlack;

// Computes in double and rounds to float only at the end, so a point is as close to the circle as
// its float coordinates allow.
FloatPoint OnCircle(FloatPoint c, double r, double angle) {
    return FloatPoint{static_cast<float>(c.x + r * std::cos(angle)),
                      static_cast<float>(c.y + r * std::sin(angle))};
}

TEST(ModelRecordCheckTest, ArcEndsLieOnTheCircleWithinTheSlack) {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const FloatPoint c{2.0f, -1.0f};
    const double r = 0.5;
    const FloatPoint s = OnCircle(c, r, 0.3);
    const FloatPoint e = OnCircle(c, r, 2.1);
    // The slack: kSlack x the largest of the radius and the coordinate
    // magnitudes (here the start's x, 2 + 0.5 cos 0.3).
    const double slack = kSlack * (2.0 + 0.5 * std::cos(0.3));
    struct Row {
        const char* name;
        float radius;
        FloatPoint centre;
        FloatPoint start;
        FloatPoint end;
        bool sound;
    };
    // The rows at 0.9 and 1.1 times the slack pin the limit from both sides. The nearly straight
    // arc spans angles on either side of pi/2, so its ends lie about 0.96 right and 1.04 left of
    // the y axis while the centre is 10000 below. The tiny radius is a positive subnormal float,
    // so a test for a radius above 0 alone would let it through.
    const Row rows[] = {
        {"straight edge, centre ignored", 0.0f, FloatPoint{nan, nan}, s, e, true},
        {"both ends on the circle", 0.5f, c, s, e, true},
        {"end just inside the slack", 0.5f, c, s, OnCircle(c, r + 0.9 * slack, 2.1), true},
        {"end just outside the slack", 0.5f, c, s, OnCircle(c, r + 1.1 * slack, 2.1), false},
        {"start just outside the slack", 0.5f, c, OnCircle(c, r - 1.1 * slack, 0.3), e, false},
        // A nearly straight arc: a far centre rounds in float far more than
        // the ends, relative to the radius it stays small.
        {"nearly straight arc", 1e4f, FloatPoint{0.0f, -1e4f}, OnCircle({0.0f, -1e4f}, 1e4, 1.5707),
         OnCircle({0.0f, -1e4f}, 1e4, 1.5709), true},
        {"tiny radius, centre far from the ends", 1.79366e-43f, FloatPoint{0.0f, 0.0f},
         FloatPoint{0.3f, 0.6f}, FloatPoint{0.3f, 0.3f}, false},
        {"negative radius", -0.5f, c, s, e, false},
        {"radius not a number", nan, c, s, e, false},
        {"infinite radius", inf, c, s, e, false},
        {"centre not a number", 0.5f, FloatPoint{nan, -1.0f}, s, e, false},
        {"infinite centre", 0.5f, FloatPoint{2.0f, -inf}, s, e, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // ArcFault answers an empty string for a sound arc and a description otherwise, which the
        // check below prints if the row fails.
        const std::string fault =
            ModelRecordCheck::ArcFault(row.radius, row.centre, row.start, row.end);
        EXPECT_EQ(fault.empty(), row.sound) << fault;
        // The ends play symmetric parts.
        EXPECT_EQ(ModelRecordCheck::ArcFault(row.radius, row.centre, row.end, row.start).empty(),
                  row.sound);
    }
}

TEST(ModelRecordCheckTest, VerticesHoldFiniteCoordinatesAndSpacings) {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Row {
        const char* name;
        FloatPoint point;
        float spacing;
        const char* refusal;  // empty: accepted
    };
    // 3.4e38 lies just below the largest float, so it is still finite and accepted. The expected
    // texts for NaN stop before the number, as its spelling differs between runtime libraries.
    const Row rows[] = {
        {"plain", {1.0f, -2.0f}, 0.25f, ""},
        {"no spacing", {1.0f, -2.0f}, 0.0f, ""},
        {"largest coordinates", {3.4e38f, -3.4e38f}, 3.4e38f, ""},
        {"negative spacing", {1.0f, 2.0f}, -0.25f, "vertex record 4 has mesh spacing -0.25"},
        {"spacing not a number", {1.0f, 2.0f}, nan, "vertex record 4 has mesh spacing"},
        {"infinite x", {inf, 2.0f}, 0.1f, "vertex record 4 lies at (inf, 2)"},
        {"y not a number", {1.0f, nan}, 0.1f, "vertex record 4 lies at"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::string refused;
        // The callback stores the text and throws, so the check ends at the first fault; the catch
        // below can be empty since the text is already in refused.
        ModelRecordCheck check(1, 5, 1, [&](const std::string& detail) {
            refused = detail;
            throw std::runtime_error(detail);
        });
        try {
            check.CheckVertex(4, row.point, row.spacing);
        } catch (const std::runtime_error&) {
        }
        // A position of 0 makes the expected text a prefix. An empty expectation is found at 0 in
        // every string, so the next line is what catches a refusal of an accepted row.
        EXPECT_EQ(refused.find(row.refusal), 0u) << refused;
        EXPECT_EQ(refused.empty(), std::string(row.refusal).empty()) << refused;
    }
}

// ---------------------------------------------------------------------------
// The writer refuses what the reader would refuse

Bytes SaveBytes(CModelDocImpl& doc) {
    // Nothing touches the disk here; the bytes are copied out because the file object ends with
    // the function.
    CMemFile file;
    file.SetFilePath("model.mod");
    SaveModelFile(doc, file);
    return Bytes(file.GetData(), file.GetData() + file.GetLength());
}

// Loads into a throwaway document and returns the exception's detail, or an empty string when the
// load succeeds.
std::string LoadRefusal(const Bytes& bytes) {
    CModelDocImpl doc;
    CMemFile file;
    file.Attach(bytes);
    file.SetFilePath("model.mod");
    try {
        LoadModelFile(doc, file);
    } catch (const CArchiveException& e) {
        return e.m_detail;
    }
    return {};
}

TEST(ModelRecordCheckTest, WriterRefusesDocumentsTheReaderWouldRefuse) {
    struct Row {
        const char* name;
        std::function<void(CModelDocImpl&, Triangle&)> damage;
        const char* detail;
    };
    // Records are numbered from 0 as drawn: area 1 is the block and area 2 the hole, while edges
    // and vertices run from 0 to 2. Each damage is done to a sound triangle, and the detail may
    // stand anywhere in the message.
    const Row rows[] = {
        {"two records claim one loop",
         [](CModelDocImpl&, Triangle& t) { t.hole->contour = t.block->contour; },
         "area record 2 contour holds edge record 0 tip 0, which bounds area record 1"},
        {"block contour on the hole's loop, hole without",
         [](CModelDocImpl&, Triangle& t) {
             // The order matters: the hole's contour is read before it is cleared.
             t.block->contour = t.hole->contour;
             t.hole->contour = nullptr;
         },
         "area record 2 has no contour"},
        {"empty ring link", [](CModelDocImpl&, Triangle& t) { t.e[1]->tips[0].next = nullptr; },
         "edge record 1 ring link 0 is empty"},
        {"tip named by two ring links",
         [](CModelDocImpl&, Triangle& t) { t.e[1]->tips[0].next = t.e[0]->tips[0].next; },
         "names already"},
        {"arc whose centre contradicts its ends",
         [](CModelDocImpl&, Triangle& t) {
             t.e[0]->radius = 1.79366e-43f;
             t.e[0]->centreX = 0.0f;
             t.e[0]->centreY = 0.0f;
         },
         "edge record 0 from vertex 0 to vertex 1 is an arc of radius"},
        {"vertex not at a number",
         [](CModelDocImpl&, Triangle& t) { t.v[2]->y = std::numeric_limits<float>::quiet_NaN(); },
         "vertex record 2 lies at"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A new document for each row keeps one damage from reaching the next.
        auto doc = NewModel();
        Triangle t = AddTriangle(*doc, 0, 0, 1);
        // Sound as drawn: written, and read again.
        ASSERT_EQ(LoadRefusal(SaveBytes(*doc)), "");
        row.damage(*doc, t);
        // The damage writes to the records directly, so the flag is raised by hand; the check
        // after the save then shows that the refusal did not clear it.
        doc->SetModifiedFlag(true);
        try {
            SaveBytes(*doc);
            ADD_FAILURE() << "written";
        } catch (const CArchiveException& e) {
            EXPECT_EQ(e.m_cause, CArchiveException::genericException);
            EXPECT_NE(e.m_detail.find("would not open again"), std::string::npos) << e.m_detail;
            EXPECT_NE(e.m_detail.find(row.detail), std::string::npos) << e.m_detail;
        }
        // The save did not happen: the document still has changes to save.
        EXPECT_TRUE(doc->IsModified());
    }
}

TEST(ModelRecordCheckTest, RefusedDocumentSaveKeepsTheOldFile) {
    test_support::TempDir dir;
    const std::string path = dir.File("model.mod");
    auto readFile = [&] {
        std::ifstream in(path, std::ios::binary);
        return Bytes(std::istreambuf_iterator<char>(in), {});
    };
    // The hooks are shared beyond this test and the lambda below refers to a local vector, so a
    // copy is kept and put back at the end.
    DocumentFrameworkHooks saved = DocumentHooks();
    std::vector<std::string> reported;
    DocumentHooks().reportMessage = [&](unsigned, const std::string& text) {
        reported.push_back(text);
    };
    auto doc = NewModel();
    // The unique_ptr owns the document, which therefore must not delete itself.
    doc->m_bAutoDelete = false;
    Triangle t = AddTriangle(*doc, 0, 0, 1);
    ASSERT_TRUE(doc->OnSaveDocument(path));
    const Bytes before = readFile();
    t.hole->contour = t.block->contour;
    doc->SetModifiedFlag(true);
    // Unlike SaveModelFile, which throws, OnSaveDocument answers false and gives the message to
    // the hook, once.
    EXPECT_FALSE(doc->OnSaveDocument(path));
    ASSERT_EQ(reported.size(), 1u);
    EXPECT_NE(reported[0].find("would not open again"), std::string::npos) << reported[0];
    // Comparing inside EXPECT_TRUE keeps a failure from printing both files byte by byte.
    EXPECT_TRUE(readFile() == before);
    EXPECT_TRUE(doc->IsModified());
    // Only the model file is in the folder: nothing was left beside it.
    int files = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir.Path()))
        ++files;
    EXPECT_EQ(files, 1);
    DocumentHooks() = saved;
}

}  // namespace
