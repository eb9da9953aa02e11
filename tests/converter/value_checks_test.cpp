/*
 * Runs the converter's value checks with scripted replies in place of a user who answers
 * questions. Most tests put values into slots of a Material, build a ValueChecks from an asker and
 * a stop flag, run a check, and then compare the message numbers asked, the values left in the
 * slots and the returned success. Replies are consumed in the order of the questions, so what a
 * later check in the same test receives depends on how many questions came before it. A separate
 * table test covers the trimming and cutting of label names and needs no asker.
 */
#include "converter/value_checks.h"

#include <gtest/gtest.h>

#include "converter/property_model.h"
#include "converter/spline.h"

namespace Morphadex {
namespace {

// Stands in for the user: it hands out prepared replies in order and keeps each question for later
// inspection. The function from Asker() holds a pointer to this object, so the object must stay
// alive and in place as long as a ValueChecks may still ask through it.
struct ScriptedAsker {
    std::vector<ValueReply> replies;
    std::vector<ValueQuestion> asked;
    ValueAsker Asker() {
        return [this](const ValueQuestion& q) {
            // The question is recorded first, so the size already counts it: the first question
            // sees size 1 and takes replies[0]. With one reply prepared, a second question sees 2
            // > 1 and gets a default reply, which counts as skip with nothing remembered.
            asked.push_back(q);
            if (asked.size() > replies.size()) return ValueReply{};
            return replies[asked.size() - 1];
        };
    }
};

// Sets the answer and leaves the other fields at their defaults, so it settles one question and
// the next problem is asked about again. Tests that need a remembered answer set a flag on top of
// it.
ValueReply Correct() {
    ValueReply r;
    r.answer = kAnswerCorrect;
    return r;
}

// With the answer correct, the usable value of the pair replaces the bad one: (-1, 3) becomes (3,
// 3). Two zeros pass without a question, while a single zero is an error. The caller chooses the
// numbers for the negative and the zero case, but a word is reported as 1145 whatever was passed
// in.
TEST(ConverterValueChecks, PairCorrections) {
    const struct {
        const char* name;
        PropValue x, y;
        int message;  // 0: no question
        double cx, cy;
    } rows[] = {
        {"zero in one direction", PropValue::Number(2), PropValue::Number(0), 1102, 2, 2},
        {"zero first", PropValue::Number(0), PropValue::Number(3), 1102, 3, 3},
        {"negative first", PropValue::Number(-1), PropValue::Number(3), 1101, 3, 3},
        {"negative second", PropValue::Number(3), PropValue::Number(-2), 1101, 3, 3},
        {"both zero", PropValue::Number(0), PropValue::Number(0), 0, 0, 0},
        {"number text", PropValue::Text(" 4 "), PropValue::Number(4), 0, 4, 4},
        {"word", PropValue::Text("wide"), PropValue::Number(2), 1145, 2, 2},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        ScriptedAsker script;
        // More replies than the one question expected: a surplus question is then also answered
        // with correct, and shows up in the count below instead of as a skipped check.
        script.replies.assign(3, Correct());
        bool stop = false;
        ValueChecks checks(script.Asker(), &stop);
        Material m;
        auto x = m.AddId(2021, true);
        auto y = m.AddId(2031, true);
        x->SetValue(row.x);
        y->SetValue(row.y);
        EXPECT_TRUE(checks.CheckPairValues(*x, *y, 1101, 1102, "Glass"));
        // An ASSERT, because the lines below index asked[0] and must not run on an empty list.
        ASSERT_EQ(script.asked.size(), row.message ? 1u : 0u);
        if (row.message) {
            EXPECT_EQ(script.asked[0].messageId, row.message);
            EXPECT_NE(script.asked[0].text.find("Glass"), std::string::npos);
        }
        EXPECT_EQ(x->Value().ToNumber(), row.cx);
        EXPECT_EQ(y->Value().ToNumber(), row.cy);
    }
}

TEST(ConverterValueChecks, SkipCancelAndRememberedAnswers) {
    ScriptedAsker script;
    // The answer stays at its default, skip; the flag makes that skip hold for later errors with
    // the same message number.
    ValueReply skipRemembered;
    skipRemembered.sameErrorElsewhere = true;
    ValueReply cancel;
    cancel.cancel = true;
    cancel.answer = kAnswerCorrect;  // cancel skips whatever else is given
    script.replies = {skipRemembered, cancel};
    bool stop = false;
    ValueChecks checks(script.Asker(), &stop);
    Material m;
    auto x = m.AddId(2021, true);
    auto y = m.AddId(2031, true);
    x->SetValue(PropValue::Number(2));
    y->SetValue(PropValue::Number(0));
    EXPECT_FALSE(checks.CheckPairValues(*x, *y, 1101, 1102, "A"));
    EXPECT_FALSE(checks.CheckPairValues(*x, *y, 1101, 1102, "B"));  // remembered: not asked
    EXPECT_EQ(script.asked.size(), 1u);
    // The pair is now (-1, 0), both negative and zero in one place. The negative value decides the
    // message, so 1101 comes up, which the remembered skip of 1102 does not cover, and the second
    // reply is used.
    x->SetValue(PropValue::Number(-1));
    EXPECT_FALSE(checks.CheckPairValues(*x, *y, 1101, 1102, "C"));  // another message: asked
    EXPECT_TRUE(stop);
    // A remembered skip counts like an asked one: A was asked, B was answered from memory and C
    // was cancelled.
    EXPECT_EQ(checks.Skips(), 3);
    // A new run remembers nothing.
    ScriptedAsker next;
    next.replies = {Correct()};
    // Shares the stop flag that the cancel has already set to true; the check below still asks and
    // corrects, so a set flag alone does not make it fail.
    ValueChecks nextRun(next.Asker(), &stop);
    x->SetValue(PropValue::Number(2));
    EXPECT_TRUE(nextRun.CheckPairValues(*x, *y, 1101, 1102, "A"));
    EXPECT_EQ(next.asked.size(), 1u);
}

TEST(ConverterValueChecks, RestOfLabelAndAllErrors) {
    ScriptedAsker script;
    ValueReply label = Correct();
    // This answer holds across message numbers but ends with the label: 1145 is settled by the
    // reply given to 1101, until StartLabel is called.
    label.restOfLabel = true;
    script.replies = {label};
    bool stop = false;
    ValueChecks checks(script.Asker(), &stop);
    EXPECT_EQ(checks.ReportValueError(1101, "A"), kAnswerCorrect);
    EXPECT_EQ(checks.ReportValueError(1145, "A"), kAnswerCorrect);  // same label: not asked
    checks.StartLabel();
    EXPECT_EQ(checks.ReportValueError(1145, "B"),
              kAnswerSkip);  // asked; the script has no more: skip
    EXPECT_EQ(script.asked.size(), 2u);

    ScriptedAsker all;
    ValueReply everything = Correct();
    // The widest scope: the answer outlives StartLabel and covers other message numbers. With a
    // single reply prepared, a second question would come back as skip, so the result for 1166
    // also shows that nothing was asked.
    everything.allErrors = true;
    all.replies = {everything};
    ValueChecks checks2(all.Asker(), &stop);
    checks2.ReportValueError(1101, "A");
    checks2.StartLabel();
    EXPECT_EQ(checks2.ReportValueError(1166, "B"), kAnswerCorrect);
    EXPECT_EQ(all.asked.size(), 1u);
}

// Condition names are matched without regard to case or surrounding blanks. An empty text is a
// valid way to say no condition and gives 0 without a question, just as "No BC" does.
TEST(ConverterValueChecks, TextsOfCoordinatesAndConditions) {
    bool stop = false;
    ScriptedAsker script;
    script.replies = {Correct()};
    ValueChecks checks(script.Asker(), &stop);
    Material m;
    auto slot = m.AddId(2091, true);
    const struct {
        const char* text;
        int code;
    } conditions[] = {{"dirichlet", 1},
                      {" Neumann ", 2},
                      {"Floating conductor", 3},
                      {"Constant loading", 4},
                      {"FIXED X", 5},
                      {"Fixed Y", 6},
                      {"Fixed X and Y", 7},
                      {"Even-Periodic", 8},
                      {"Odd-Periodic", 9},
                      {"", 0},
                      {"No BC", 0}};
    for (const auto& row : conditions) {
        SCOPED_TRACE(row.text);
        slot->SetValue(PropValue::Text(row.text));
        // Outside the codes 0 to 9, so a parse that returns true without writing the code is
        // caught, also in the rows that expect 0.
        int code = -1;
        EXPECT_TRUE(checks.ParseBCTypeText(&code, *slot, "E"));
        EXPECT_EQ(code, row.code);
    }
    EXPECT_EQ(ValueChecks::BCTypeText(3), "Floating conductor");
    EXPECT_TRUE(script.asked.empty());
    slot->SetValue(PropValue::Text("Sideways"));
    int code = -1;
    EXPECT_TRUE(checks.ParseBCTypeText(&code, *slot, "E"));
    EXPECT_EQ(code, 0);
    ASSERT_EQ(script.asked.size(), 1u);
    EXPECT_EQ(script.asked[0].messageId, 1150);
    bool polar = false;
    slot->SetValue(PropValue::Text("polar"));
    EXPECT_TRUE(checks.ParseCoordText(&polar, *slot, "B"));
    EXPECT_TRUE(polar);
    EXPECT_EQ(ValueChecks::CoordText(false), "Cartesian");
    // The accepted range includes 0 and excludes 0.5, so 0.4999 passes and 0.5 does not.
    EXPECT_TRUE(ValueChecks::PoissonOutOfRange(0.5));
    EXPECT_FALSE(ValueChecks::PoissonOutOfRange(0.4999));
    EXPECT_TRUE(ValueChecks::PoissonOutOfRange(-0.0001));
    EXPECT_FALSE(ValueChecks::PoissonOutOfRange(0));
}

TEST(ConverterValueChecks, YesNoTexts) {
    bool stop = false;
    ScriptedAsker script;
    // The second reply is a default one, so the second unknown word is skipped.
    script.replies = {Correct(), ValueReply{}};
    ValueChecks checks(script.Asker(), &stop);
    Material m;
    auto slot = m.AddId(7111, false);
    const struct {
        const char* text;
        bool flag;
    } rows[] = {{"Yes", true}, {"yes", true},    {" TRUE ", true}, {"No", false},
                {"nO", false}, {"false", false}, {"", false}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.text);
        slot->SetValue(PropValue::Text(row.text));
        // Starts as the opposite of the expected result, so a flag left unwritten fails the row.
        bool flag = !row.flag;
        EXPECT_TRUE(checks.ParseYesNoText(&flag, *slot, "B"));
        EXPECT_EQ(flag, row.flag);
    }
    EXPECT_TRUE(script.asked.empty());
    // Another word: correct gives false.
    slot->SetValue(PropValue::Text("Maybe"));
    bool flag = true;
    EXPECT_TRUE(checks.ParseYesNoText(&flag, *slot, "B"));
    EXPECT_FALSE(flag);
    ASSERT_EQ(script.asked.size(), 1u);
    EXPECT_EQ(script.asked[0].messageId, 1149);
    EXPECT_NE(script.asked[0].text.find("Maybe"), std::string::npos);
    // Skip: the save fails and the flag is left as it was.
    slot->SetValue(PropValue::Text("Perhaps"));
    flag = true;
    EXPECT_FALSE(checks.ParseYesNoText(&flag, *slot, "C"));
    EXPECT_TRUE(flag);
    EXPECT_EQ(script.asked.size(), 2u);
    EXPECT_EQ(ValueChecks::YesNoText(true), "Yes");
    EXPECT_EQ(ValueChecks::YesNoText(false), "No");
}

}  // namespace
}  // namespace Morphadex

#include "converter/label_providers.h"

namespace Morphadex {
namespace {

// Names as the main program keeps them, before every lookup.
TEST(ConverterLabelNames, TrimmedAndCutToSixteenCharacters) {
    // The limit counts characters, not bytes: in UTF-8 an ä takes two bytes, so a cut at sixteen
    // bytes would keep just eight of them.
    const struct {
        const char* name;
        const char* given;
        const char* kept;
    } rows[] = {
        {"blanks", "  Air \t", "Air"},
        {"digits stay a name", "12", "12"},
        {"sixteen", "abcdefghijklmnop", "abcdefghijklmnop"},
        {"seventeen", "abcdefghijklmnopq", "abcdefghijklmnop"},
        {"cut at a character", "ääääääääääääääääää", "ääääääääääääääää"},
        {"case kept", "GLASS", "GLASS"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(LabelProvider::LabelName(row.given), row.kept);
    }
}


// The triple, pair and curve checks of the stress, magnetostatic and heat
// blocks: which question comes and what correct leaves in the slots.
TEST(ConverterValueChecks, TripleCorrections) {
    // A negative value takes over another one that is not negative, so (-1, 4, 5) becomes (4, 4,
    // 5); differing positive values are then left alone. With nothing usable, all three become 0,
    // which is accepted without the zero question. (-2, 0, 3) is asked about twice, as a zero
    // still stands beside a 3 after the negative is dealt with.
    const struct {
        const char* name;
        PropValue x, y, z;
        std::vector<int> messages;
        double cx, cy, cz;
    } rows[] = {
        {"all equal", PropValue::Number(2.5), PropValue::Number(2.5), PropValue::Number(2.5), {},
         2.5, 2.5, 2.5},
        {"all zero", PropValue::Number(0), PropValue::Number(0), PropValue::Number(0), {}, 0, 0, 0},
        {"negative first", PropValue::Number(-1), PropValue::Number(4), PropValue::Number(5),
         {1135}, 4, 4, 5},
        {"all negative", PropValue::Number(-1), PropValue::Number(-4), PropValue::Number(-5),
         {1135}, 0, 0, 0},
        {"one zero", PropValue::Number(0), PropValue::Number(5), PropValue::Number(5), {1136}, 5,
         5, 5},
        {"word with y", PropValue::Text("abc"), PropValue::Number(4), PropValue::Number(4), {1145},
         4, 4, 4},
        {"negative then zero", PropValue::Number(-2), PropValue::Number(0), PropValue::Number(3),
         {1135, 1136}, 3, 3, 3},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        ScriptedAsker script;
        script.replies.assign(4, Correct());
        bool stop = false;
        ValueChecks checks(script.Asker(), &stop);
        Material m;
        auto x = m.AddId(5021, true);
        auto y = m.AddId(5031, true);
        auto z = m.AddId(5041, true);
        x->SetValue(row.x);
        y->SetValue(row.y);
        z->SetValue(row.z);
        EXPECT_TRUE(checks.CheckTripleValues(*x, *y, *z, 1135, 1136, "Steel"));
        std::vector<int> asked;
        for (const auto& q : script.asked) asked.push_back(q.messageId);
        // Comparing the whole list fixes the order of the questions as well as their number:
        // negative before zero.
        EXPECT_EQ(asked, row.messages);
        EXPECT_EQ(x->Value().ToNumber(), row.cx);
        EXPECT_EQ(y->Value().ToNumber(), row.cy);
        EXPECT_EQ(z->Value().ToNumber(), row.cz);
    }
}

// Unlike in the pair check, the other value is not copied over: (-1, 2) becomes (0, 2). Two
// negative values are settled by one question.
TEST(ConverterValueChecks, NonNegativePairZeroesOnlyTheNegativeValue) {
    const struct {
        const char* name;
        double a, b;
        bool asks;
        double ca, cb;
    } rows[] = {{"first negative", -1, 2, true, 0, 2},
                {"second negative", 3, -4, true, 3, 0},
                {"both negative", -1, -2, true, 0, 0},
                {"zero passes", 0, 0, false, 0, 0}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        ScriptedAsker script;
        script.replies.assign(2, Correct());
        bool stop = false;
        ValueChecks checks(script.Asker(), &stop);
        Material m;
        auto a = m.AddId(5151, false);
        auto b = m.AddId(5161, false);
        a->SetValue(PropValue::Number(row.a));
        b->SetValue(PropValue::Number(row.b));
        EXPECT_TRUE(checks.CheckNonNegativePair(*a, *b, 1140, "Alu", 0));
        ASSERT_EQ(script.asked.size(), row.asks ? 1u : 0u);
        if (row.asks) EXPECT_EQ(script.asked[0].messageId, 1140);
        EXPECT_EQ(a->Value().ToNumber(), row.ca);
        EXPECT_EQ(b->Value().ToNumber(), row.cb);
    }
}

TEST(ConverterValueChecks, PairWithCurves) {
    // Builds a curve with the points (1, 10), (2, 10) and so on; 0 gives an object without points,
    // which the check treats as an error and not as a curve.
    auto curve = [](int points) {
        auto s = std::make_shared<MySpline>();
        for (int i = 0; i < points; ++i) s->Add(PropValue::Number(i + 1), PropValue::Number(10));
        return PropValue::Object(s);
    };
    // A curve in x wins over whatever number y holds, even a negative one, and y then reads 0. A
    // curve in y gives way to a nonzero number in x, so 3 is left in both, but with a zero in x it
    // is x that ends up with the curve. One point is enough for a curve.
    const struct {
        const char* name;
        PropValue x, y;
        int message;
        bool xCurve;
        double cy;
    } rows[] = {
        {"curve in x, number in y", curve(2), PropValue::Number(7), 0, true, 0},
        {"curve in y, number in x", PropValue::Number(3), curve(2), 0, false, 3},
        {"curve in y, zero x", PropValue::Number(0), curve(2), 0, true, 0},
        {"curve in x, negative y", curve(1), PropValue::Number(-2), 0, true, 0},
        {"empty curve in x", curve(0), PropValue::Number(5), 1146, false, 5},
        {"word in x", PropValue::Text("soft"), PropValue::Number(2), 1146, false, 2},
        {"numbers zero in one", PropValue::Number(5), PropValue::Number(0), 1114, false, 5},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        ScriptedAsker script;
        script.replies.assign(3, Correct());
        bool stop = false;
        ValueChecks checks(script.Asker(), &stop);
        Material m;
        auto x = m.AddId(4021, true);
        auto y = m.AddId(4031, true);
        x->SetValue(row.x);
        y->SetValue(row.y);
        EXPECT_TRUE(checks.CheckPairValuesOrSpline(*x, *y, 1113, 1114, "Brick"));
        ASSERT_EQ(script.asked.size(), row.message ? 1u : 0u);
        if (row.message) EXPECT_EQ(script.asked[0].messageId, row.message);
        EXPECT_EQ(x->Value().IsObject(), row.xCurve);
        EXPECT_EQ(y->Value().ToNumber(), row.cy);
    }
}

TEST(ConverterValueChecks, SplinePointsFromTheLast) {
    ScriptedAsker script;
    script.replies = {Correct(), Correct()};
    bool stop = false;
    ValueChecks checks(script.Asker(), &stop);
    Material m;
    auto slot = m.AddId(3021, true);
    // The test keeps its own pointer to the list the slot holds, so removals made by the check can
    // be seen through it.
    auto list = std::make_shared<MySpline>();
    list->Add(PropValue::Text("a"), PropValue::Number(1));
    list->Add(PropValue::Number(0.5), PropValue::Number(100));
    list->Add(PropValue::Number(1), PropValue::Text("b"));
    slot->SetValue(PropValue::Object(list));
    EXPECT_TRUE(checks.CheckSplinePoints(*slot, "Core"));
    ASSERT_EQ(script.asked.size(), 2u);
    EXPECT_EQ(script.asked[0].messageId, 1147);
    EXPECT_NE(script.asked[0].text.find("(1, b)"), std::string::npos);  // the last point first
    ASSERT_EQ(list->Count(), 1);
    // Items count from 1. The surviving point was the second of three and is now the first, since
    // correct removed the points on both sides of it.
    EXPECT_EQ(list->Item(1)->Second().ToNumber(), 100);
    // Skip stops the scan and fails; a slot without a curve fails silently.
    list->Add(PropValue::Text("c"), PropValue::Number(1));
    // Without any replies, its first question is already answered with skip.
    ScriptedAsker skipper;
    ValueChecks skipping(skipper.Asker(), &stop);
    EXPECT_FALSE(skipping.CheckSplinePoints(*slot, "Core"));
    // The skipped point stays in the list; removal happens on the answer correct.
    EXPECT_EQ(list->Count(), 2);
    slot->SetValue(PropValue::Number(3));
    EXPECT_FALSE(skipping.CheckSplinePoints(*slot, "Core"));
    EXPECT_EQ(skipper.asked.size(), 1u);
}

}  // namespace
}  // namespace Morphadex
