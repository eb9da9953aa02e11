#pragma once
// The value checks of a conversion run: every value a data-file provider
// is about to write is tested, and a wrong one is reported through the
// run's asker, whose answer corrects the value or skips the label.
//
// Answers are remembered per message for the rest of one run (a new run
// starts with none); "for the rest of this label" lasts until StartLabel.
// The asker stands in for the error window: interactive runs show it, batch
// runs answer "skip" and write the message to standard error, and tests
// script it.

#include <cstdint>
#include <functional>
#include <map>
#include <string>

namespace Morphadex {

class MatProp;
enum class LabelKind : std::int32_t;

enum ValueAnswer : int { kAnswerNone = 0, kAnswerSkip = 1, kAnswerCorrect = 2 };

struct ValueQuestion {
    int messageId = 0;
    std::string text;  // the finished message
};

struct ValueReply {
    int answer = kAnswerSkip;  // kAnswerSkip or kAnswerCorrect
    bool cancel = false;       // "Cancel conversion": skip, and stop the run
    bool sameErrorElsewhere = false;
    bool restOfLabel = false;
    bool allErrors = false;
};

using ValueAsker = std::function<ValueReply(const ValueQuestion&)>;

// The batch answer: the message to standard error, then skip.
ValueReply BatchValueAsker(const ValueQuestion& question);

// How the value-check messages name a label of `kind`: "Block label",
// "Edge label" or "Vertex label".
std::string LabelKindPhrase(LabelKind kind);
// A value-check row made into its message: %0 the kind of the label (a
// phrase of LabelKindPhrase), %1 the label, %2 to %4 as the row says.
std::string FormatValueCheck(int messageId, const std::string& kindPhrase, const std::string& label,
                             const std::string& p2 = {}, const std::string& p3 = {},
                             const std::string& p4 = {});

class ValueChecks {
  public:
    // `stopFlag` is the run's stop flag, set by "Cancel conversion".
    ValueChecks(ValueAsker asker, bool* stopFlag)
        : m_asker(std::move(asker)), m_stopFlag(stopFlag) {}

    // Forgets the answer kept for the label before.
    void StartLabel() { m_labelAnswer = kAnswerNone; }

    // The kind of the labels checked from now on: the messages name the
    // label as a "Block label", "Edge label" or "Vertex label" (%0 of the
    // message rows), never as a material whatever its kind.
    void SetLabelKind(LabelKind kind);

    // Answers kAnswerSkip or kAnswerCorrect, asking only when nothing
    // remembered answers for the message.
    int ReportValueError(int messageId, const std::string& label, const std::string& p2 = {},
                         const std::string& p3 = {}, const std::string& p4 = {});
    // The same for a message about one slot's value: the property, the
    // value and the workbook cell it came from ("-" for none) follow the
    // label.
    int ReportSlotError(int messageId, const std::string& label, const MatProp& slot);

    bool CheckNumeric(MatProp& slot, const std::string& label, double correction);
    bool CheckPositive(MatProp& slot, int messageId, const std::string& label, double correction);
    bool CheckPairValues(MatProp& x, MatProp& y, int negativeId, int zeroId,
                         const std::string& label);
    static bool PoissonOutOfRange(double value) { return value < 0 || value >= 0.5; }
    // Two slots that must not be negative (allowable stresses): a value
    // that is not a number asks 1145, a negative one `messageId`; correct
    // sets only the negative value to `correction`.
    bool CheckNonNegativePair(MatProp& first, MatProp& second, int messageId,
                              const std::string& label, double correction);
    // Three slots along x, y and z: numbers (1145), none negative
    // (`negativeId`: a negative value takes the first that is not, in the
    // order x, y, z) and zero in all or none (`zeroId`: a zero takes the
    // first value above 0).
    bool CheckTripleValues(MatProp& x, MatProp& y, MatProp& z, int negativeId, int zeroId,
                           const std::string& label);

    // The curve checks. A slot holds a curve when its value is an object.
    // CheckNumericOrSpline: a number or a curve, else 1146 (correct: the
    // number `correction`). A curve without points asks 1146 too, so that
    // nothing downstream indexes an empty list.
    bool CheckNumericOrSpline(MatProp& slot, const std::string& label, double correction);
    // A pair along x and y where x may hold a curve (then y becomes 0);
    // numbers follow CheckPairValues with `negativeId` and `zeroId`.
    bool CheckPairValuesOrSpline(MatProp& x, MatProp& y, int negativeId, int zeroId,
                                 const std::string& label);
    // Every point of the slot's curve numeric, walking from the last point:
    // 1147 per bad point, correct removes it. False (without a question)
    // when the slot holds no curve.
    bool CheckSplinePoints(MatProp& slot, const std::string& label);

    bool ParseCoordText(bool* polar, MatProp& slot, const std::string& label);
    static std::string CoordText(bool polar);
    // Codes: 0 No BC, 1 Dirichlet, 2 Neumann, 3 Floating conductor,
    // 4 Constant loading, 5 Fixed X, 6 Fixed Y, 7 Fixed X and Y,
    // 8 Even-Periodic, 9 Odd-Periodic.
    bool ParseBCTypeText(int* code, MatProp& slot, const std::string& label);
    static std::string BCTypeText(int code);
    // "Yes" or "True" give true, "No" or "False" false, in any letter case;
    // an empty value false without a question. Another text asks 1149:
    // correct gives false, skip returns false with *flag unchanged.
    bool ParseYesNoText(bool* flag, MatProp& slot, const std::string& label);
    static std::string YesNoText(bool flag);

    // How many questions were answered "skip" (asked or remembered).
    int Skips() const { return m_skips; }

  private:
    ValueAsker m_asker;
    bool* m_stopFlag;
    std::map<int, int> m_remembered;  // message id -> answer
    int m_allAnswer = kAnswerNone;    // "for all errors in all labels"
    int m_labelAnswer = kAnswerNone;
    int m_skips = 0;
    std::string m_labelKind = "Label";
};

}  // namespace Morphadex
