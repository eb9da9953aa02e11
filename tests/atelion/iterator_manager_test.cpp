// The sweep of the iteration manager with the plug-in's Linear and Random
// iterators: rows of a two-parameter grid, resuming after stored points,
// custom iterators kept with their parameters through a swap, and an
// unknown iteration type iterated as Linear with a message.

#include "study/atelion/iterator_manager.h"

#include <gtest/gtest.h>

#include "study/atelion/atelion_texts.h"
#include "tests/atelion/atelion_test_support.h"

namespace {

// One computed point as the tests compare it: both parameter values and whether the point opened a
// row. The defaulted equality compares the doubles exactly, which works because the grids use
// whole numbers and an unused parameter holds the one constant AK::kNoValue.
struct SweepPoint {
    double p0, p1;
    bool newRow;
    bool operator==(const SweepPoint&) const = default;
};

// GoogleTest prints the values of a failed comparison through this operator, so a wrong sweep
// shows up as a readable list of points.
std::ostream& operator<<(std::ostream& os, const SweepPoint& p) {
    return os << "(" << p.p0 << ", " << p.p1 << (p.newRow ? ", new row)" : ")");
}

// A test describes its variables with Vary, then calls manager.Init so that the manager takes them
// up, then Walk to run the sweep. After a change to the variables Init has to be called again.
class IterSweepTest : public ::testing::Test {
  protected:
    IterSweepTest() : object(registry.dir.Path().string()), manager(atelion_test::CppIterators()) {
        doc.DLLName = "Coax";
        // The object is a member of the fixture, so the shared pointer gets a deleter that does
        // nothing. A normal one would try to delete memory that was never allocated on its own.
        doc.ExpObj = std::shared_ptr<Atelion::ExploringObject>(&object, [](auto*) {});
        doc.AllParams = object.Parameters();
        doc.ResNames = object.ResultNames();
    }
    // Makes input `description` variable over [min, max] by `step`.
    void Vary(int index, const std::string& description, double min, double max, double step,
              const std::string& type = "Linear") {
        auto v = doc.InitVariable(*doc.AllParams->Item(description));
        v->Min = min;
        v->Max = max;
        v->Step = step;
        v->VarType = type;
        doc.SetVary(index, v);
        // The count only grows: varying index 0 and then 1 gives 2, and varying index 0 again
        // leaves it at 2. A test that removes a variable must lower the count itself.
        doc.VaryCount = static_cast<std::int16_t>(std::max<int>(doc.VaryCount, index + 1));
    }
    // Runs the solve loop's walk: every point is appended as computed.
    std::vector<SweepPoint> Walk(int limit = 100) {
        std::vector<SweepPoint> out;
        // Stored points decide how the walk starts: with none it begins at the first grid point,
        // otherwise it resumes after them. The limit ends a sweep that would never finish; the
        // largest grid here has 6 points.
        if (doc.ResValues->Count() > 0)
            manager.Continue();
        else
            manager.Rewind();
        while (!manager.EndIteration() && limit-- > 0) {
            const auto prms = manager.Value(true);
            auto pt = manager.ValuePoint(false);
            object.GetResult(*prms, *pt);
            // The row flag is read once, before the point is stored, and serves both the document
            // and the returned list, so the two cannot disagree.
            const bool row = manager.NewRow();
            doc.ResValues->Add(pt, row);
            out.push_back({pt->Param(0), pt->Param(1), row});
        }
        return out;
    }

    // Members are built in this order: the object needs the registry's directory, and the
    // document, which points to the object without owning it, is destroyed before it.
    atelion_test::StudyRegistry registry;
    atelion_test::FakeObject object;
    Atelion::SessionDoc doc;
    Atelion::IteratorManager manager;
};

TEST_F(IterSweepTest, TwoByThreeGridResumesWithoutANewRow) {
    Vary(0, "Inner radius", 4, 8, 4);
    Vary(1, "Outer radius", 20, 30, 5);
    manager.Init(&doc, nullptr);
    EXPECT_EQ(doc.IterCount, 2);
    // The second parameter runs fastest: 4 to 8 by 4 gives two rows, 20 to 30 by 5 gives three
    // points in each, and a new row starts only when the first parameter changes.
    const std::vector<SweepPoint> all = {{4, 20, true}, {4, 25, false}, {4, 30, false},
                                         {8, 20, true}, {8, 25, false}, {8, 30, false}};
    // The last point of row 2 is (8, 30), and the 38 expected below equals 8 + 30.
    EXPECT_EQ(Walk(), all);
    // The object saw the inputs the sweep set.
    EXPECT_EQ(doc.ResValues->Item(2L)->Item(3L)->Value(2), 38);

    // Keep four points and resume: the next is (8, 25) inside row 2.
    doc.ResValues->Clear();
    // These points carry parameters but no results, so resuming has to work from the parameters
    // alone. The flags rebuild a row of three and a row of one.
    for (int k = 0; k < 4; ++k) {
        auto pt = std::make_shared<AK::ResultPoint>();
        pt->Init(2, all[static_cast<std::size_t>(k)].p0, all[static_cast<std::size_t>(k)].p1);
        doc.ResValues->Add(pt, all[static_cast<std::size_t>(k)].newRow);
    }
    const std::vector<SweepPoint> rest = {{8, 25, false}, {8, 30, false}};
    EXPECT_EQ(Walk(), rest);
    EXPECT_EQ(doc.ResValues->Count(), 2) << "no third row";
}

TEST_F(IterSweepTest, OneOrNoVariableParameter) {
    // With a single variable every point is a row of its own, and the second parameter stays
    // AK::kNoValue. 20 to 35 by 5 includes the end value, hence four points.
    Vary(0, "Outer radius", 20, 35, 5);
    manager.Init(&doc, nullptr);
    const std::vector<SweepPoint> four = {{20, AK::kNoValue, true},
                                          {25, AK::kNoValue, true},
                                          {30, AK::kNoValue, true},
                                          {35, AK::kNoValue, true}};
    EXPECT_EQ(Walk(), four);

    // Clearing the results makes the next Walk rewind instead of resume.
    doc.ResValues->Clear();
    doc.SetVary(0, nullptr);
    doc.VaryCount = 0;
    manager.Init(&doc, nullptr);
    EXPECT_EQ(doc.IterCount, 0);
    EXPECT_EQ(Walk(), (std::vector<SweepPoint>{{AK::kNoValue, AK::kNoValue, true}}));
    // The point stored by the walk before makes this one resume, and it finds the sweep already at
    // its end.
    EXPECT_EQ(Walk(), std::vector<SweepPoint>{})
        << "solving again with the point stored adds nothing";
}

TEST_F(IterSweepTest, SwappingKeepsEachCustomIteratorWithItsParameter) {
    Vary(0, "Inner radius", 4, 8, 4, "Random");
    Vary(1, "Outer radius", 20, 30, 5);
    manager.Init(&doc, nullptr);
    // The iterators themselves are kept here so that the checks below compare identity, not merely
    // the type name.
    const auto random = manager.Slot(0);
    const auto linear = manager.Slot(1);
    ASSERT_EQ(random->Name(), "Random");
    ASSERT_EQ(linear->Name(), "Linear");
    struct Row {
        const char* name;
        bool callSwap;
    } rows[] = {{"swapped by the controller", true}, {"re-initialised only", false}};
    // Both passes work on the same document: the first puts the Random variable in slot 1, the
    // second brings it back to slot 0. Without SwapIterators, Init alone must match each iterator
    // to its parameter.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto v0 = doc.Vary(0), v1 = doc.Vary(1);
        doc.SetVary(0, v1);
        doc.SetVary(1, v0);
        if (row.callSwap) manager.SwapIterators();
        manager.Init(&doc, nullptr);
        const auto randomSlot = doc.Vary(0)->VarType == "Random" ? 0 : 1;
        EXPECT_EQ(manager.Slot(randomSlot), random);
        EXPECT_EQ(manager.Slot(1 - randomSlot), linear);
        EXPECT_EQ(random->GetParam(0)->Description, "Inner radius");
        EXPECT_EQ(linear->GetParam(0)->Description, "Outer radius");
    }
}

TEST_F(IterSweepTest, AnUnknownTypeIsIteratedAsLinearWithAMessage) {
    atelion_test::ScriptedBoxes boxes;
    Vary(0, "Inner radius", 4, 12, 4, "Spiral");
    manager.Init(&doc, nullptr);
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0], Atelion::Text(581) + "Spiral" + Atelion::Text(582));
    // The type is rewritten in the variable itself, and the sweep runs as Linear: 4, 8 and 12.
    EXPECT_EQ(doc.Vary(0)->VarType, "Linear");
    EXPECT_EQ(Walk().size(), 3u);
}

TEST_F(IterSweepTest, RefusedIteratorDataIsReportedOnceAndDropped) {
    atelion_test::ScriptedBoxes boxes;
    Vary(0, "Inner radius", 4, 12, 4);
    doc.IterData[0] = "not a linear text";
    manager.Init(&doc, nullptr);
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_NE(boxes.shown[0].find(Atelion::Text(504)), std::string::npos);
    EXPECT_EQ(doc.IterData[0], "");
    // The refused text was emptied by the first Init, so the second has nothing to refuse and the
    // count of messages stays at one.
    manager.Init(&doc, nullptr);
    EXPECT_EQ(boxes.shown.size(), 1u);
}

}  // namespace
