// The study controller headless, through a plain window: the rules of the
// edited pages (which parameter leads, the validation messages), the solve
// loop with Stop, errors out of the exploring object, and the questions
// that keep a user's results and edits.

#include "study/atelion/study_controller.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "platform/forms/number_text.h"
#include "study/atelion/atelion_texts.h"
#include "tests/atelion/atelion_test_support.h"

namespace {

using Atelion::Text;

using atelion_test::FakeStudyWindow;

// Drives a StudyController through a FakeStudyWindow: a test writes texts into the window's
// fields, calls the controller, then checks the session document, the boxes shown and the window's
// state. The factory given to the controller makes a FakeObject for the name Coax and keeps it in
// object, so a test can steer the same object that the session solves with. NewSession comes first
// and copies the object's parameters into the page rows; MarkVariable then applies those rows and
// fills the variable page. ScriptedBoxes records the messages, and supplies the answers, for the
// scope it stands in.
class ControllerTest : public ::testing::Test {
  protected:
    ControllerTest()
        : controller(
              [this](const std::string& name) -> std::shared_ptr<Atelion::ExploringObject> {
                  if (name != "Coax") throw Atelion::ObjectError("not registered");
                  // Replaces the object of the previous session, so counters and switches such as
                  // solved and failAt have to be set after NewSession.
                  object = std::make_shared<atelion_test::FakeObject>(registry.dir.Path().string());
                  // Read each time an object is made, so a test sets resultUnits before it calls
                  // NewSession or RunFile.
                  object->resultUnits = resultUnits;
                  return object;
              },
              atelion_test::CppIterators()) {
        controller.SetWindow(&window);
    }
    // A new session with the page rows as the object gives them.
    void NewSession() {
        controller.Doc().Saved = true;  // the previous case's session goes unasked
        controller.NewSession2("Coax");
        // A failed ASSERT leaves only this helper; the calling test carries on.
        ASSERT_TRUE(controller.Doc().IsOpen());
        window.rows.clear();
        const auto& all = *controller.Doc().AllParams;
        // Item counts from 1 and the window rows from 0: Item(1) becomes rows[0]. Each row starts
        // as not variable, which also wipes the marks of an earlier case.
        for (long i = 1; i <= all.Count(); ++i)
            window.rows.push_back(
                {all.Item(i)->Description, Forms::InvariantNumberText(all.Item(i)->Value), false});
    }
    // Marks rows variable and fills the variable page from the session.
    void MarkVariable(std::vector<int> marked) {
        for (int r : marked) window.rows[static_cast<std::size_t>(r)].variable = true;
        ASSERT_TRUE(controller.ApplyParameters(true));
        // The index follows the order of Vary, not the order of the page rows: when the lower row
        // leads, its limits go into from[0] and to[0].
        for (int i = 0; i < controller.Doc().VaryCount; ++i) {
            const auto v = controller.Doc().Vary(i);
            window.from[i] = Forms::InvariantNumberText(v->Min);
            window.to[i] = Forms::InvariantNumberText(v->Max);
            window.step[i] = Forms::InvariantNumberText(v->Step);
            // The range starts as wide as the limits allow. For the inner radius that is 2 to 18,
            // the numbers the cases below build on.
            window.min[i] = window.from[i];
            window.max[i] = window.to[i];
        }
        // Init follows ApplyParameters because that call decides which parameters vary. A test
        // that edits the step afterwards calls Init again before Solve.
        controller.Iterators().Init(&controller.Doc(), &window);
    }

    atelion_test::StudyRegistry registry;
    // The units of the results of every object made.
    std::vector<const char*> resultUnits;
    FakeStudyWindow window;
    std::shared_ptr<atelion_test::FakeObject> object;
    // Declared last, so it is destroyed first: it was given the window's address, and its factory
    // refers to registry, resultUnits and object.
    Atelion::StudyController controller;
};

TEST_F(ControllerTest, TheOrderRuleChoosesTheLeadingParameter) {
    using PT = AK::ParamType;
    struct Row {
        const char* name;
        PT upper, lower;
        // The upper row leads only when its type comes strictly earlier in the order geometric,
        // physical, post-processing. With equal types the lower row leads, so physical over
        // physical expects Outer radius as Vary(0).
        bool upperLeads;
    } rows[] = {
        {"geometric over physical", PT::akGeometrical, PT::akPhysical, true},
        {"geometric over post-processing", PT::akGeometrical, PT::akPostprocess, true},
        {"physical over post-processing", PT::akPhysical, PT::akPostprocess, true},
        {"physical over geometric", PT::akPhysical, PT::akGeometrical, false},
        {"physical over physical", PT::akPhysical, PT::akPhysical, false},
        {"problem over problem", PT::akProblem, PT::akProblem, false},
        {"post-processing over geometric", PT::akPostprocess, PT::akGeometrical, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        NewSession();
        auto& all = *controller.Doc().AllParams;
        // The types are changed on the open session's own parameters, so one fake object serves
        // every pairing. The next row's NewSession starts from a fresh set.
        all.Item(1L)->ParameterType = row.upper;
        all.Item(2L)->ParameterType = row.lower;
        window.rows[0].variable = window.rows[1].variable = true;
        ASSERT_TRUE(controller.ApplyParameters(true));
        ASSERT_EQ(controller.Doc().VaryCount, 2);
        EXPECT_EQ(controller.Doc().Vary(0)->Description,
                  row.upperLeads ? "Inner radius" : "Outer radius");
        EXPECT_EQ(controller.Doc().Vary(1)->Description,
                  row.upperLeads ? "Outer radius" : "Inner radius");
    }
}

TEST_F(ControllerTest, ValidationMessagesNameWhatIsWrong) {
    struct Row {
        const char* name;
        // Applied to a page that MarkVariable has just filled with valid values and two variable
        // rows, so a single edit is what causes the message. Marking rows[2] as well, for example,
        // makes three.
        std::function<void(FakeStudyWindow&)> edit;
        bool parametersPage;
        std::string message;
        int tab;
    } rows[] = {
        {"a value that is not a number", [](FakeStudyWindow& w) { w.rows[2].value = "abc"; }, true,
         Text(529), 0},
        {"three variable parameters", [](FakeStudyWindow& w) { w.rows[2].variable = true; }, true,
         Text(531), 0},
        {"the object refuses",
         [](FakeStudyWindow& w) {
             // The row is made fixed again so that its value counts. -1 is a proper number, so the
             // refusal has to come from the object, whose text is appended to Text(530).
             w.rows[0].value = "-1";
             w.rows[0].variable = false;
         },
         true, Text(530) + "The inner radius is negative.", 0},
        {"From above To",
         [](FakeStudyWindow& w) {
             // Both 10 and 8 lie within 2 to 18, so only the order of the two can be at fault.
             w.from[0] = "10";
             w.to[0] = "8";
         },
         false, Text(532), 1},
        {"From below the minimum", [](FakeStudyWindow& w) { w.from[0] = "1"; }, false,
         Text(534) + "2", 1},
        {"To above the maximum", [](FakeStudyWindow& w) { w.to[0] = "19"; }, false,
         Text(535) + "18", 1},
        {"a From that is no number", [](FakeStudyWindow& w) { w.from[1] = "x"; }, false, Text(533),
         1},
        {"a step of zero", [](FakeStudyWindow& w) { w.step[1] = "0"; }, false, Text(580), 1},
        {"an unknown type", [](FakeStudyWindow& w) { w.type[1] = "Spiral"; }, false,
         Text(536) + "'Spiral", 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        NewSession();
        MarkVariable({0, 1});
        // Neither page under test is tab 2, so the later check proves that the controller turned
        // to the page with the error.
        window.tab = 2;
        row.edit(window);
        atelion_test::ScriptedBoxes boxes;
        const bool applied =
            row.parametersPage ? controller.ApplyParameters(true) : controller.ApplyVariables(true);
        EXPECT_FALSE(applied);
        ASSERT_EQ(boxes.shown.size(), 1u);
        EXPECT_EQ(boxes.shown[0], row.message);
        EXPECT_EQ(window.tab, row.tab);
        // Without messages the same page fails silently (a range upside
        // down is left to the loud check before solving).
        atelion_test::ScriptedBoxes silent;
        // True is expected for the row with Text(532) alone; each other row must still be refused,
        // only without a box.
        EXPECT_EQ(row.parametersPage ? controller.ApplyParameters(false)
                                     : controller.ApplyVariables(false),
                  row.message == Text(532));
        EXPECT_TRUE(silent.shown.empty());
    }
    // The limits themselves are accepted.
    NewSession();
    MarkVariable({0});
    // 2 and 18 are the inclusive neighbours of the refused 1 and 19 above.
    window.from[0] = "2";
    window.to[0] = "18";
    EXPECT_TRUE(controller.ApplyVariables(true));
}

TEST_F(ControllerTest, SolvesTheSweepAndStopEndsTheLoop) {
    NewSession();
    MarkVariable({0});
    window.step[0] = "4";
    ASSERT_TRUE(controller.ApplyVariables(true));
    controller.Iterators().Init(&controller.Doc(), &window);
    controller.Solve();
    // This reference is read again after Clear and two more solves, so the test relies on the
    // document keeping the same list object.
    const auto& list = *controller.Doc().ResValues;
    ASSERT_EQ(list.AllCount(), 5);  // 2, 6, 10, 14, 18
    // The outer Item picks the fifth row of the sweep, the inner one its single point; Param
    // counts from 0, while Value counts from 1.
    EXPECT_EQ(list.Item(5L)->Item(1L)->Param(0), 18);
    EXPECT_DOUBLE_EQ(list.Item(5L)->Item(1L)->Value(1), 18 + 0.2 + 1);
    EXPECT_FALSE(controller.Doc().Saved);
    EXPECT_EQ(window.solveCaption, Text(126));
    EXPECT_EQ(window.status, Text(159));
    EXPECT_TRUE(window.lockedEnabled);

    // Stop pressed while the second point is solved: that point is kept
    // and no further point is asked for.
    controller.Doc().ResValues->Clear();
    object->stateText = "Meshing";
    int pumps = 0;
    window.onPump = [&] {
        if (++pumps == 5) controller.StopPressed();  // inside the second point
    };
    // The first sweep has already counted its five points, so the counter starts afresh to show
    // the stopped run alone.
    object->solved = 0;
    controller.Solve();
    EXPECT_EQ(object->solved, 2);
    EXPECT_EQ(object->cancelled, 1) << "the object was told to cancel";
    EXPECT_EQ(list.AllCount(), 2);
    EXPECT_FALSE(controller.Solving());
    // The hook refers to the local pumps, while the window belongs to the fixture and outlives
    // this test body.
    window.onPump = nullptr;

    // Solve again resumes after the stored points.
    object->solved = 0;
    controller.Solve();
    // Two of the five points are stored, so only 10, 14 and 18 are left to solve.
    EXPECT_EQ(object->solved, 3);
    EXPECT_EQ(list.AllCount(), 5);
}

TEST_F(ControllerTest, ObjectErrorsEndSolvingAndKeepTheSession) {
    NewSession();
    MarkVariable({0});
    window.step[0] = "4";
    ASSERT_TRUE(controller.ApplyVariables(true));
    controller.Iterators().Init(&controller.Doc(), &window);
    {
        // An exception out of GetResult: the point is kept, marked with its
        // text and no results, and the sweep goes on without a box.
        object->failAt = 10;
        atelion_test::ScriptedBoxes boxes;
        controller.Solve();
        EXPECT_TRUE(boxes.shown.empty());
        const auto& list = *controller.Doc().ResValues;
        ASSERT_EQ(list.AllCount(), 5);
        // 10 is the third value of 2, 6, 10, 14, 18. The failed point keeps its place and
        // parameter, and the check on 14 shows that the next one was solved normally.
        EXPECT_EQ(list.Item(3L)->Item(1L)->Param(0), 10);
        EXPECT_EQ(list.Item(3L)->Item(1L)->Value(1), AK::kNoValue);
        EXPECT_EQ(list.Item(4L)->Item(1L)->Value(2), 14 + 20);
        // Errors are keyed by the point's number counted from 1, the same number SolveAgain takes
        // below.
        EXPECT_EQ(controller.Doc().PointErrors,
                  (std::map<std::int32_t, std::string>{
                      {3, "The region between the conductors is empty."}}));
        EXPECT_FALSE(controller.Solving());
        // Solved again once the cause is gone, in place.
        object->failAt = -1;
        controller.SolveAgain({3});
        EXPECT_TRUE(controller.Doc().PointErrors.empty());
        EXPECT_DOUBLE_EQ(list.Item(3L)->Item(1L)->Value(1), 10 + 0.2 + 1);
        EXPECT_EQ(list.AllCount(), 5);
        // Solve resumes after stored points, so the list has to be empty for the next block to
        // sweep from the start.
        controller.Doc().ResValues->Clear();
        controller.Doc().PointErrors.clear();
    }
    {
        // A critical error reported through the messenger while solving.
        object->failAt = -1;
        object->stateText = nullptr;
        atelion_test::ScriptedBoxes boxes;
        window.onPump = [&] {
            std::int32_t code = AK::AKErr::akNoWorkFolder;
            bool cancel = false;
            // Fires once three points are stored and the loop still runs, so the error arrives
            // before a fourth point is added. The count stays at 3 from then on.
            if (controller.Doc().ResValues->AllCount() == 3 && controller.Solving())
                controller.Messenger()->SetError(code, "", cancel);
        };
        controller.Solve();
        window.onPump = nullptr;
        ASSERT_EQ(boxes.shown.size(), 1u);
        EXPECT_EQ(boxes.shown[0], Text(543));
        EXPECT_TRUE(controller.Doc().IsOpen());
        EXPECT_EQ(controller.Doc().ResValues->AllCount(), 3) << "no point after the critical error";
    }
    {
        // Code 2 with a text shows the text; without one, the server text.
        struct Row {
            const char* text;
            std::string shown;
        } rows[] = {{"", Text(538)}, {"The server went away.", "The server went away."}};
        for (const Row& row : rows) {
            atelion_test::ScriptedBoxes boxes;
            // SetError answers through this reference; it starts as false so that the check below
            // proves it was set.
            bool cancel = false;
            controller.Messenger()->SetError(AK::AKErr::akServerError, row.text, cancel);
            ASSERT_EQ(boxes.shown.size(), 1u);
            EXPECT_EQ(boxes.shown[0], row.shown);
            EXPECT_TRUE(cancel);
        }
    }
}

TEST_F(ControllerTest, DecliningAQuestionKeepsResultsAndSessions) {
    NewSession();
    MarkVariable({0});
    // From 2 to 18 by 8 gives 2, 10 and 18, the three points that must survive each declined
    // question.
    window.step[0] = "8";
    ASSERT_TRUE(controller.ApplyVariables(true));
    controller.Iterators().Init(&controller.Doc(), &window);
    controller.Solve();
    ASSERT_EQ(controller.Doc().ResValues->AllCount(), 3);
    {
        // A fixed value changed, the erase question answered Cancel.
        window.rows[2].value = "2";
        atelion_test::ScriptedBoxes boxes({kIdCancel});
        EXPECT_FALSE(controller.ApplyParameters(true)) << "a declined change is no applied page";
        ASSERT_EQ(boxes.shown.size(), 1u);
        EXPECT_EQ(boxes.shown[0], Text(505));
        EXPECT_EQ(controller.Doc().ResValues->AllCount(), 3);
        // Item(3) is rows[2]: the window holds the typed 2 while the session still holds 1.
        EXPECT_EQ(controller.Doc().AllParams->Item(3L)->Value, 1);
        window.rows[2].value = "1";  // the user types the old value back
    }
    {
        // Exit with the unsaved session: Cancel keeps everything.
        atelion_test::ScriptedBoxes boxes({kIdCancel});
        EXPECT_FALSE(controller.ExitSession());
        // Comparing the whole list also proves that no second question, such as the one about
        // erasing, came up on exit.
        EXPECT_EQ(boxes.shown, std::vector<std::string>{Text(560)});
        EXPECT_FALSE(window.closed);
        EXPECT_TRUE(controller.Doc().IsOpen());
    }
    {
        // Yes saves through Save As; a cancelled file choice keeps the
        // program running.
        window.savePath = "";
        atelion_test::ScriptedBoxes boxes({kIdYes});
        EXPECT_FALSE(controller.ExitSession());
        EXPECT_TRUE(controller.Doc().IsOpen());
    }
    {
        window.savePath = registry.dir.File("exit.aks");
        atelion_test::ScriptedBoxes boxes({kIdYes});
        EXPECT_TRUE(controller.ExitSession());
        EXPECT_TRUE(window.closed);
        // A separate document reads the file back, so the check covers what was written and not
        // what the controller still holds.
        Atelion::SessionDoc back;
        std::string err;
        ASSERT_TRUE(back.Load(window.savePath, err)) << err;
        EXPECT_EQ(back.ResValues->AllCount(), 3);
    }
}

// A session file keeps its result names without units: a session opened
// again shows the units its object gives, as a new session does.
TEST_F(ControllerTest, AnOpenedSessionTakesTheResultUnitsOfItsObject) {
    resultUnits = {"pF/m", ""};
    NewSession();
    EXPECT_EQ(controller.Doc().ResNames->Item(1L)->Unit, "pF/m");
    window.savePath = registry.dir.File("units.aks");
    ASSERT_TRUE(controller.SaveSessionAs());
    // Opening the file makes a new object through the factory, which hands it the same
    // resultUnits; the units below come from there.
    controller.RunFile(window.savePath);
    ASSERT_TRUE(controller.Doc().IsOpen());
    const auto& names = *controller.Doc().ResNames;
    ASSERT_EQ(names.Count(), 2);
    EXPECT_EQ(names.Item(1L)->Unit, "pF/m");
    EXPECT_EQ(names.Item(2L)->Unit, "");
}

TEST_F(ControllerTest, SessionsThatCannotOpenSayWhy) {
    struct Row {
        const char* name;
        // A function, so that each file is written only when its own row runs.
        std::function<std::string()> make;
        std::string message;
    } rows[] = {
        {"missing file", [&] { return registry.dir.File("none.aks"); },
         Text(523) + "'" + registry.dir.File("none.aks") + "'" + Text(524)},
        {"unregistered object",
         [&] {
             // The factory throws for Lens, so the file is read but its object cannot be made.
             return registry.dir.Make(
                 "other.aks", "[GENERAL]\r\nDLL=Lens\r\n\r\n[RESULT NAMES]\r\n\r\n[END]\r\n");
         },
         Text(525) + "'Lens'" + Text(526)},
        {"parameters that differ",
         [&] {
             // Coax can be made, but the file lists none of its parameters, so opening fails at
             // the comparison.
             return registry.dir.Make(
                 "differ.aks", "[GENERAL]\r\nDLL=Coax\r\n\r\n[RESULT NAMES]\r\n\r\n[END]\r\n");
         },
         Text(527) + Text(511)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        atelion_test::ScriptedBoxes boxes;
        controller.RunFile(row.make());
        ASSERT_EQ(boxes.shown.size(), 1u);
        EXPECT_EQ(boxes.shown[0], row.message);
        EXPECT_FALSE(controller.Doc().IsOpen());
        EXPECT_EQ(window.tab, 3);
    }
}

}  // namespace
