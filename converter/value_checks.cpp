/*
 * Checks material property values, puts each problem to an asker callback, and either repairs the
 * value or gives up on it. The Check methods test MatProp slots and overwrite bad ones in place,
 * while the Parse methods turn slot text into a flag or code and leave the slot alone. Both report
 * through ReportSlotError or ReportValueError, where remembered answers can settle a problem
 * without a new question. A skip comes back to the caller as false, a usable result as true. The
 * text functions at the end map flags and codes back to the same string table entries that the
 * parsers accept.
 */
#include "converter/value_checks.h"

#include <cstdio>

#include "converter/property_model.h"
#include "converter/spline.h"
#include "converter/string_table.h"
#include "platform/spreadsheet/workbook.h"

namespace Morphadex {

namespace {

// These ids select the message text and also key the remembered answers. Checks that share an id
// therefore share its answer: one kept for 1145 in CheckNumeric also settles a non-numeric value
// in CheckTripleValues.
constexpr int kMsgNeedNumerical = 1145;
constexpr int kMsgNeedNumericOrSpline = 1146;
constexpr int kMsgSplinePoint = 1147;
constexpr int kMsgNeedCoordinates = 1148;
constexpr int kMsgNeedBoolean = 1149;
constexpr int kMsgNeedBC = 1150;

// The condition codes of the texts 18002-18011, in the table's order.
constexpr int kValueBCCodes[] = {0, 1, 5, 7, 6, 3, 4, 2, 8, 9};

// Strips spaces only; tabs and line breaks stay. Text made up of spaces alone gives an empty
// string, which the parsers accept as a default without asking.
std::string ValueTrimmed(const std::string& s) {
    std::size_t a = 0, b = s.size();
    while (a < b && s[a] == ' ') ++a;
    while (b > a && s[b - 1] == ' ') --b;
    return s.substr(a, b - a);
}

}  // namespace

// Suits runs with nobody to answer: the question goes to stderr and the reply is a skip, so no
// value gets corrected on its account.
ValueReply BatchValueAsker(const ValueQuestion& question) {
    std::fprintf(stderr, "Morphadex: %s\n  (skipped)\n", question.text.c_str());
    ValueReply reply;
    reply.answer = kAnswerSkip;
    return reply;
}

// Settles one problem as kAnswerCorrect or kAnswerSkip, the only two results. Stored answers are
// tried first, and the asker is called only if none of them decides.
int ValueChecks::ReportValueError(int messageId, const std::string& label, const std::string& p2,
                                  const std::string& p3, const std::string& p4) {
    int remembered = m_allAnswer != kAnswerNone ? m_allAnswer : kAnswerNone;
    // An answer kept for this message id takes priority over the one given for all errors.
    if (const auto it = m_remembered.find(messageId); it != m_remembered.end())
        remembered = it->second;
    int answer = kAnswerNone;
    // A correct answer given for the rest of the label wins even over a remembered skip.
    if (remembered == kAnswerCorrect || m_labelAnswer == kAnswerCorrect) {
        answer = kAnswerCorrect;
    } else if (remembered == kAnswerSkip) {
        answer = kAnswerSkip;
    } else {
        const ValueReply reply =
            m_asker
                ? m_asker({messageId, FormatValueCheck(messageId, m_labelKind, label, p2, p3, p4)})
                : ValueReply{};
        // Cancelling counts as a skip, and so does any answer other than correct, so callers need
        // to test for only one refusal value.
        answer = reply.cancel ? kAnswerSkip : reply.answer;
        if (answer != kAnswerCorrect) answer = kAnswerSkip;
        if (reply.cancel && m_stopFlag) *m_stopFlag = true;
        if (reply.allErrors) {
            m_allAnswer = answer;
            // Entries kept per message would otherwise still override the new answer for all
            // errors at the next lookup.
            for (auto& entry : m_remembered) entry.second = answer;
        } else {
            // The two scopes are independent, so one reply may store its answer for this message
            // id and for the label together.
            if (reply.sameErrorElsewhere) m_remembered[messageId] = answer;
            if (reply.restOfLabel) m_labelAnswer = answer;
        }
    }
    // Remembered skips are counted too, so the total covers refused problems rather than questions
    // shown.
    if (answer == kAnswerSkip) ++m_skips;
    return answer;
}

std::string LabelKindPhrase(LabelKind kind) {
    switch (kind) {
        case LabelKind::Blocks:
            return "Block label";
        case LabelKind::Edges:
            return "Edge label";
        case LabelKind::Vertices:
            return "Vertex label";
    }
    return "Label";
}

// Fills in %0 here and leaves the label and the other parameters to FormatRowText.
std::string FormatValueCheck(int messageId, const std::string& kindPhrase, const std::string& label,
                             const std::string& p2, const std::string& p3, const std::string& p4) {
    std::string row = LoadConverterString(messageId);
    // The search resumes behind the inserted phrase, so a phrase that itself held %0 could not
    // make the loop run forever.
    for (std::size_t at = row.find("%0"); at != std::string::npos;
         at = row.find("%0", at + kindPhrase.size()))
        row.replace(at, 2, kindPhrase);
    return FormatRowText(row, label, p2, p3, p4);
}

void ValueChecks::SetLabelKind(LabelKind kind) { m_labelKind = LabelKindPhrase(kind); }

// Builds the usual parameters from the slot: its name, its current text and its cell place, with
// "-" standing in when no place is known.
int ValueChecks::ReportSlotError(int messageId, const std::string& label, const MatProp& slot) {
    const std::string place = slot.Value().CellPlace();
    return ReportValueError(messageId, label, slot.Name(), slot.Value().ToText(),
                            place.empty() ? "-" : place);
}

// A false return leaves the slot unchanged. The correction is stored as given, without a further
// test.
bool ValueChecks::CheckNumeric(MatProp& slot, const std::string& label, double correction) {
    if (slot.Value().IsNumeric()) return true;
    if (ReportSlotError(kMsgNeedNumerical, label, slot) == kAnswerSkip) return false;
    slot.SetValue(PropValue::Number(correction));
    return true;
}

// Zero passes; only values below it are reported. A non-numeric slot is handled first by
// CheckNumeric, so its replacement also goes through the sign test.
bool ValueChecks::CheckPositive(MatProp& slot, int messageId, const std::string& label,
                                double correction) {
    if (!CheckNumeric(slot, label, correction)) return false;
    const double v = slot.Value().ToNumber();
    if (v >= 0) return true;
    const std::string text = slot.Value().ToText();
    if (ReportValueError(messageId, label, text, text) == kAnswerSkip) return false;
    slot.SetValue(PropValue::Number(correction));
    return true;
}

// On success both slots hold numbers that are either both zero or both non-zero, and none is
// negative. Repairs borrow from the partner where possible: (-2, 5) becomes (5, 5), (0, 5) becomes
// (5, 5) and (-2, -3) becomes (0, 0). A false return may leave an earlier repair in place, such as
// a replaced non-numeric x.
bool ValueChecks::CheckPairValues(MatProp& x, MatProp& y, int negativeId, int zeroId,
                                  const std::string& label) {
    if (!x.Value().IsNumeric()) {
        if (ReportSlotError(kMsgNeedNumerical, label, x) == kAnswerSkip) return false;
        if (y.Value().IsNumeric() && y.Value().ToNumber() >= 0)
            x.SetValue(y.Value());
        else
            x.SetValue(PropValue::Number(0));
    }
    if (!y.Value().IsNumeric()) {
        if (ReportSlotError(kMsgNeedNumerical, label, y) == kAnswerSkip) return false;
        // x is numeric by now but may be negative; the sign test below then catches both.
        y.SetValue(x.Value());
    }
    double vx = x.Value().ToNumber(), vy = y.Value().ToNumber();
    if (vx < 0 || vy < 0) {
        if (ReportValueError(negativeId, label, x.Value().ToText(), y.Value().ToText()) ==
            kAnswerSkip)
            return false;
        if (vx >= 0) {
            y.SetValue(x.Value());
        } else if (vy >= 0) {
            x.SetValue(y.Value());
        } else {
            x.SetValue(PropValue::Number(0));
            y.SetValue(PropValue::Number(0));
        }
        // The zero test works on these copies, so they must follow the repair. The repaired values
        // are equal, which means a negative pair never raises the zero question as well.
        vx = x.Value().ToNumber();
        vy = y.Value().ToNumber();
    }
    if ((vx == 0 && vy > 0) || (vy == 0 && vx > 0)) {
        if (ReportValueError(zeroId, label, x.Value().ToText(), y.Value().ToText()) == kAnswerSkip)
            return false;
        if (vx > 0)
            y.SetValue(x.Value());
        else
            x.SetValue(y.Value());
    }
    return true;
}

// Unlike CheckPairValues, this accepts one zero beside a positive number and never borrows from
// the partner: with correction 1, (-2, 5) becomes (1, 5).
bool ValueChecks::CheckNonNegativePair(MatProp& first, MatProp& second, int messageId,
                                       const std::string& label, double correction) {
    if (!CheckNumeric(first, label, correction)) return false;
    if (!CheckNumeric(second, label, correction)) return false;
    const bool firstNegative = first.Value().ToNumber() < 0;
    const bool secondNegative = second.Value().ToNumber() < 0;
    if (!firstNegative && !secondNegative) return true;
    if (ReportValueError(messageId, label, first.Value().ToText(), second.Value().ToText()) ==
        kAnswerSkip)
        return false;
    // Only the negative value is wrong: the other keeps what the user gave.
    if (firstNegative) first.SetValue(PropValue::Number(correction));
    if (secondNegative) second.SetValue(PropValue::Number(correction));
    return true;
}

// Applies the pair rules to three values: none negative, and either all zero or none zero. Two
// questions can follow each other: (-1, 0, 4) first becomes (0, 0, 4), because y is the first
// non-negative value, and then (4, 4, 4). Skipping the second question returns false but keeps the
// first repair.
bool ValueChecks::CheckTripleValues(MatProp& x, MatProp& y, MatProp& z, int negativeId,
                                    int zeroId, const std::string& label) {
    auto numeric = [](const MatProp& p) { return p.Value().IsNumeric(); };
    auto value = [](const MatProp& p) { return p.Value().ToNumber(); };
    auto ask1145 = [&](const MatProp& p) { return ReportSlotError(kMsgNeedNumerical, label, p); };
    if (!numeric(x)) {
        if (ask1145(x) == kAnswerSkip) return false;
        if (numeric(y) && value(y) > 0)
            x.SetValue(y.Value());
        else if (numeric(z) && value(z) > 0)
            x.SetValue(z.Value());
        else
            x.SetValue(PropValue::Number(0));
    }
    if (!numeric(y)) {
        if (ask1145(y) == kAnswerSkip) return false;
        if (value(x) > 0)
            y.SetValue(x.Value());
        else if (numeric(z) && value(z) > 0)
            y.SetValue(z.Value());
        else
            y.SetValue(PropValue::Number(0));
    }
    if (!numeric(z)) {
        if (ask1145(z) == kAnswerSkip) return false;
        z.SetValue(x.Value());
    }
    MatProp* all[3] = {&x, &y, &z};
    auto texts = [&](int id) {
        return ReportValueError(id, label, x.Value().ToText(), y.Value().ToText(),
                                z.Value().ToText());
    };
    if (value(x) < 0 || value(y) < 0 || value(z) < 0) {
        if (texts(negativeId) == kAnswerSkip) return false;
        const MatProp* source = nullptr;
        for (MatProp* p : all)
            if (!source && value(*p) >= 0) source = p;
        // Held as a separate value, since the slots are rewritten while it is in use.
        const PropValue fill = source ? source->Value() : PropValue::Number(0);
        for (MatProp* p : all)
            if (value(*p) < 0) p->SetValue(fill);
    }
    int zeros = 0;
    for (MatProp* p : all) zeros += value(*p) == 0 ? 1 : 0;
    if (zeros == 0 || zeros == 3) return true;
    if (texts(zeroId) == kAnswerSkip) return false;
    const MatProp* source = nullptr;
    for (MatProp* p : all)
        if (!source && value(*p) > 0) source = p;
    // A source is certain here: negatives are gone and at least one value is not zero, so a
    // positive one exists.
    const PropValue fill = source->Value();
    for (MatProp* p : all)
        if (value(*p) == 0) p->SetValue(fill);
    return true;
}

namespace {

// An object without a spline counts as empty too; a value that is no object does not.
bool ValueEmptyCurve(const PropValue& v) {
    return v.IsObject() && (!v.Spline() || v.Spline()->Count() == 0);
}

}  // namespace

bool ValueChecks::CheckNumericOrSpline(MatProp& slot, const std::string& label,
                                       double correction) {
    const PropValue& v = slot.Value();
    if (v.IsNumeric() || (v.IsObject() && !ValueEmptyCurve(v))) return true;
    if (ReportSlotError(kMsgNeedNumericOrSpline, label, slot) == kAnswerSkip) return false;
    slot.SetValue(PropValue::Number(correction));
    return true;
}

// Leaves the pair either as two numbers under the rules of CheckPairValues or as a curve in x with
// y set to 0. A positive number in x beats a curve in y: (3, curve) becomes (3, 3), while (0,
// curve) becomes (curve, 0).
bool ValueChecks::CheckPairValuesOrSpline(MatProp& x, MatProp& y, int negativeId, int zeroId,
                                          const std::string& label) {
    auto isCurve = [](const MatProp& p) { return p.Value().IsObject(); };
    auto isNumber = [](const MatProp& p) { return p.Value().IsNumeric(); };
    auto number = [](const MatProp& p) { return p.Value().ToNumber(); };
    // An empty curve counts as no value at all: it asks like a wrong one.
    if ((!isNumber(x) && !isCurve(x)) || ValueEmptyCurve(x.Value())) {
        if (ReportSlotError(kMsgNeedNumericOrSpline, label, x) == kAnswerSkip) return false;
        if (isNumber(y) && number(y) >= 0) {
            x.SetValue(y.Value());
        } else if (isCurve(y) && !ValueEmptyCurve(y.Value())) {
            // The curve has to reach x before y is cleared, or it would be lost.
            x.SetValue(y.Value());
            y.SetValue(PropValue::Number(0));
        } else {
            x.SetValue(PropValue::Number(0));
        }
    }
    if (!isNumber(y) && !isCurve(y)) {
        if (ReportSlotError(kMsgNeedNumerical, label, y) == kAnswerSkip) return false;
        y.SetValue(isNumber(x) ? x.Value() : PropValue::Number(0));
    }
    // When the partner is a curve, the negative number is dropped without a question, as the curve
    // alone decides the result. Two numbers are asked about and repaired as in CheckPairValues.
    if ((isNumber(x) && number(x) < 0) || (isNumber(y) && number(y) < 0)) {
        if (isCurve(x)) {
            y.SetValue(PropValue::Number(0));
        } else if (isCurve(y)) {
            x.SetValue(y.Value());
            y.SetValue(PropValue::Number(0));
        } else {
            if (ReportValueError(negativeId, label, x.Value().ToText(), y.Value().ToText()) ==
                kAnswerSkip)
                return false;
            if (number(x) >= 0) {
                y.SetValue(x.Value());
            } else if (number(y) >= 0) {
                x.SetValue(y.Value());
            } else {
                x.SetValue(PropValue::Number(0));
                y.SetValue(PropValue::Number(0));
            }
        }
    }
    if (isCurve(y)) {
        if (isNumber(x) && number(x) > 0) {
            y.SetValue(x.Value());
        } else if (isNumber(x)) {
            // Negative numbers were dealt with above, so x is zero here and gives way to the
            // curve.
            x.SetValue(y.Value());
            y.SetValue(PropValue::Number(0));
        } else {
            y.SetValue(PropValue::Number(0));
        }
    }
    if (isCurve(x)) {
        y.SetValue(PropValue::Number(0));
        return true;
    }
    // Neither slot holds a curve any more, so both can be read as numbers.
    const double vx = number(x), vy = number(y);
    if ((vx == 0 && vy > 0) || (vy == 0 && vx > 0)) {
        if (ReportValueError(zeroId, label, x.Value().ToText(), y.Value().ToText()) == kAnswerSkip)
            return false;
        if (vx > 0)
            y.SetValue(x.Value());
        else
            x.SetValue(y.Value());
    }
    return true;
}

// Correcting here means removing the point, not replacing its values. A slot without a spline
// returns false with no question asked, and a skip keeps the removals already made.
bool ValueChecks::CheckSplinePoints(MatProp& slot, const std::string& label) {
    const PropValue& v = slot.Value();
    if (!v.IsObject() || !v.Spline()) return false;
    MySpline& curve = *v.Spline();
    // Items count from 1. Going backwards means a removal shifts only points already visited, so
    // none is missed.
    for (std::int32_t i = curve.Count(); i >= 1; --i) {
        const std::shared_ptr<MyPoint> point = curve.Item(i);
        if (point->Numeric()) continue;
        if (ReportValueError(kMsgSplinePoint, label, slot.Name(), point->First().ToText(),
                             point->Second().ToText()) == kAnswerSkip)
            return false;
        curve.Remove(i);
    }
    return true;
}

// Empty values, objects and blank text give false without a question, and so does unknown text
// once corrected. On a skip *polar is not written, so callers must check the return value first.
bool ValueChecks::ParseCoordText(bool* polar, MatProp& slot, const std::string& label) {
    const PropValue& v = slot.Value();
    if (v.IsObject() || v.IsEmpty()) {
        *polar = false;
        return true;
    }
    const std::string text = ValueTrimmed(v.ToText());
    if (text.empty()) {
        *polar = false;
        return true;
    }
    if (Spreadsheet::EqualNoCase(text, LoadConverterString(18000))) {
        *polar = true;
        return true;
    }
    if (Spreadsheet::EqualNoCase(text, LoadConverterString(18001))) {
        *polar = false;
        return true;
    }
    if (ReportSlotError(kMsgNeedCoordinates, label, slot) == kAnswerSkip) return false;
    *polar = false;
    return true;
}

std::string ValueChecks::CoordText(bool polar) {
    return LoadConverterString(polar ? 18000 : 18001);
}

// The position of the matching text picks the code: a match with string 18005 is k = 3 and gives
// code 7. Objects count as blank and give code 0. On a skip *code is not written.
bool ValueChecks::ParseBCTypeText(int* code, MatProp& slot, const std::string& label) {
    const PropValue& v = slot.Value();
    const std::string text = v.IsObject() ? std::string() : ValueTrimmed(v.ToText());
    if (text.empty()) {
        *code = 0;
        return true;
    }
    for (int k = 0; k < 10; ++k) {
        if (Spreadsheet::EqualNoCase(text, LoadConverterString(18002 + k))) {
            *code = kValueBCCodes[k];
            return true;
        }
    }
    if (ReportSlotError(kMsgNeedBC, label, slot) == kAnswerSkip) return false;
    *code = 0;
    return true;
}

// Accepts two spellings for each answer, compared without regard to case. Blank text, objects and
// corrected unknown text give false; a skip leaves *flag unwritten.
bool ValueChecks::ParseYesNoText(bool* flag, MatProp& slot, const std::string& label) {
    const PropValue& v = slot.Value();
    const std::string text = v.IsObject() ? std::string() : ValueTrimmed(v.ToText());
    if (text.empty()) {
        *flag = false;
        return true;
    }
    for (const int id : {18020, 18022}) {
        if (Spreadsheet::EqualNoCase(text, LoadConverterString(id))) {
            *flag = true;
            return true;
        }
    }
    for (const int id : {18021, 18023}) {
        if (Spreadsheet::EqualNoCase(text, LoadConverterString(id))) {
            *flag = false;
            return true;
        }
    }
    if (ReportSlotError(kMsgNeedBoolean, label, slot) == kAnswerSkip) return false;
    *flag = false;
    return true;
}

// Writes only the first spelling of each pair, so text read as 18022 comes back as 18020.
std::string ValueChecks::YesNoText(bool flag) { return LoadConverterString(flag ? 18020 : 18021); }

// Reverses ParseBCTypeText: code 7 sits at index 3 and gives string 18005. Codes 0 to 9 each occur
// once in the table, and any other code falls back to the text of code 0.
std::string ValueChecks::BCTypeText(int code) {
    for (int k = 0; k < 10; ++k)
        if (kValueBCCodes[k] == code) return LoadConverterString(18002 + k);
    return LoadConverterString(18002);
}

}  // namespace Morphadex
