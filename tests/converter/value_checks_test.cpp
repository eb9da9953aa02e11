#include "converter/value_checks.h"

#include <gtest/gtest.h>

#include "converter/property_model.h"

namespace Morphadex {
namespace {

struct ScriptedAsker {
    std::vector<ValueReply> replies;
    std::vector<ValueQuestion> asked;
    ValueAsker Asker() {
        return [this](const ValueQuestion& q) {
            asked.push_back(q);
            if (asked.size() > replies.size()) return ValueReply{};
            return replies[asked.size() - 1];
        };
    }
};

ValueReply Correct() {
    ValueReply r;
    r.answer = kAnswerCorrect;
    return r;
}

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
        script.replies.assign(3, Correct());
        bool stop = false;
        ValueChecks checks(script.Asker(), &stop);
        Material m;
        auto x = m.AddId(2021, true);
        auto y = m.AddId(2031, true);
        x->SetValue(row.x);
        y->SetValue(row.y);
        EXPECT_TRUE(checks.CheckPairValues(*x, *y, 1101, 1102, "Glass"));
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
    x->SetValue(PropValue::Number(-1));
    EXPECT_FALSE(checks.CheckPairValues(*x, *y, 1101, 1102, "C"));  // another message: asked
    EXPECT_TRUE(stop);
    EXPECT_EQ(checks.Skips(), 3);
    // A new run remembers nothing.
    ScriptedAsker next;
    next.replies = {Correct()};
    ValueChecks nextRun(next.Asker(), &stop);
    x->SetValue(PropValue::Number(2));
    EXPECT_TRUE(nextRun.CheckPairValues(*x, *y, 1101, 1102, "A"));
    EXPECT_EQ(next.asked.size(), 1u);
}

TEST(ConverterValueChecks, RestOfLabelAndAllErrors) {
    ScriptedAsker script;
    ValueReply label = Correct();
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
    everything.allErrors = true;
    all.replies = {everything};
    ValueChecks checks2(all.Asker(), &stop);
    checks2.ReportValueError(1101, "A");
    checks2.StartLabel();
    EXPECT_EQ(checks2.ReportValueError(1166, "B"), kAnswerCorrect);
    EXPECT_EQ(all.asked.size(), 1u);
}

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
    EXPECT_TRUE(ValueChecks::PoissonOutOfRange(0.5));
    EXPECT_FALSE(ValueChecks::PoissonOutOfRange(0.4999));
    EXPECT_TRUE(ValueChecks::PoissonOutOfRange(-0.0001));
    EXPECT_FALSE(ValueChecks::PoissonOutOfRange(0));
}

TEST(ConverterValueChecks, YesNoTexts) {
    bool stop = false;
    ScriptedAsker script;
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

}  // namespace
}  // namespace Morphadex
