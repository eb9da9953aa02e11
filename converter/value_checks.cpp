#include "converter/value_checks.h"

#include <cstdio>

#include "converter/property_model.h"
#include "converter/string_table.h"
#include "platform/spreadsheet/workbook.h"

namespace Morphadex {

namespace {

constexpr int kMsgNeedNumerical = 1145;
constexpr int kMsgNeedCoordinates = 1148;
constexpr int kMsgNeedBoolean = 1149;
constexpr int kMsgNeedBC = 1150;

// The condition codes of the texts 18002-18011, in the table's order.
constexpr int kValueBCCodes[] = {0, 1, 5, 7, 6, 3, 4, 2, 8, 9};

std::string ValueTrimmed(const std::string& s) {
    std::size_t a = 0, b = s.size();
    while (a < b && s[a] == ' ') ++a;
    while (b > a && s[b - 1] == ' ') --b;
    return s.substr(a, b - a);
}

}  // namespace

ValueReply BatchValueAsker(const ValueQuestion& question) {
    std::fprintf(stderr, "Morphadex: %s\n  (skipped)\n", question.text.c_str());
    ValueReply reply;
    reply.answer = kAnswerSkip;
    return reply;
}

int ValueChecks::ReportValueError(int messageId, const std::string& label, const std::string& p2,
                                  const std::string& p3, const std::string& p4) {
    int remembered = m_allAnswer != kAnswerNone ? m_allAnswer : kAnswerNone;
    if (const auto it = m_remembered.find(messageId); it != m_remembered.end())
        remembered = it->second;
    int answer = kAnswerNone;
    if (remembered == kAnswerCorrect || m_labelAnswer == kAnswerCorrect) {
        answer = kAnswerCorrect;
    } else if (remembered == kAnswerSkip) {
        answer = kAnswerSkip;
    } else {
        const ValueReply reply =
            m_asker ? m_asker({messageId, FormatResString(messageId, label, p2, p3, p4)})
                    : ValueReply{};
        answer = reply.cancel ? kAnswerSkip : reply.answer;
        if (answer != kAnswerCorrect) answer = kAnswerSkip;
        if (reply.cancel && m_stopFlag) *m_stopFlag = true;
        if (reply.allErrors) {
            m_allAnswer = answer;
            for (auto& entry : m_remembered) entry.second = answer;
        } else {
            if (reply.sameErrorElsewhere) m_remembered[messageId] = answer;
            if (reply.restOfLabel) m_labelAnswer = answer;
        }
    }
    if (answer == kAnswerSkip) ++m_skips;
    return answer;
}

bool ValueChecks::CheckNumeric(MatProp& slot, const std::string& label, double correction) {
    if (slot.Value().IsNumeric()) return true;
    if (ReportValueError(kMsgNeedNumerical, label, slot.Name(), slot.Value().ToText()) ==
        kAnswerSkip)
        return false;
    slot.SetValue(PropValue::Number(correction));
    return true;
}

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

bool ValueChecks::CheckPairValues(MatProp& x, MatProp& y, int negativeId, int zeroId,
                                  const std::string& label) {
    if (!x.Value().IsNumeric()) {
        if (ReportValueError(kMsgNeedNumerical, label, x.Name(), x.Value().ToText()) == kAnswerSkip)
            return false;
        if (y.Value().IsNumeric() && y.Value().ToNumber() >= 0)
            x.SetValue(y.Value());
        else
            x.SetValue(PropValue::Number(0));
    }
    if (!y.Value().IsNumeric()) {
        if (ReportValueError(kMsgNeedNumerical, label, y.Name(), y.Value().ToText()) == kAnswerSkip)
            return false;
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
    if (ReportValueError(kMsgNeedCoordinates, label, slot.Name(), v.ToText()) == kAnswerSkip)
        return false;
    *polar = false;
    return true;
}

std::string ValueChecks::CoordText(bool polar) {
    return LoadConverterString(polar ? 18000 : 18001);
}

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
    if (ReportValueError(kMsgNeedBC, label, slot.Name(), v.ToText()) == kAnswerSkip) return false;
    *code = 0;
    return true;
}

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
    if (ReportValueError(kMsgNeedBoolean, label, slot.Name(), v.ToText()) == kAnswerSkip)
        return false;
    *flag = false;
    return true;
}

std::string ValueChecks::YesNoText(bool flag) { return LoadConverterString(flag ? 18020 : 18021); }

std::string ValueChecks::BCTypeText(int code) {
    for (int k = 0; k < 10; ++k)
        if (kValueBCCodes[k] == code) return LoadConverterString(18002 + k);
    return LoadConverterString(18002);
}

}  // namespace Morphadex
