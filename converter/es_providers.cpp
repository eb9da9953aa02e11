// The electrostatics label providers: blocks (permittivity along x and y,
// their coordinates, the charge density), edges (voltage, surface charge,
// floating conductor, periodicity) and vertices (voltage, point charge).

#include "converter/automation_link.h"
#include "converter/label_providers.h"
#include "converter/value_checks.h"

namespace Morphadex {

namespace {

// Carries electrostatic label data between automation content objects and property slots with
// fixed ids. MakeLabelProvider chooses the class for blocks, edges or vertices; Slots lays out its
// ids and starting values, ReadContent copies the content into them, and WriteContent validates
// them and puts them back. For edges and vertices a condition code, held in its slot as text,
// decides which value is written. A false from WriteContent means a check failed or a message was
// answered with skip, while values the content refuses may otherwise be replaced by 0.
constexpr int kEsMsgNegative = 1101;
constexpr int kEsMsgZeroOne = 1102;
constexpr int kEsMsgEdgeCondition = 1103;
constexpr int kEsMsgVertexCondition = 1104;
constexpr int kEsMsgBlockLoading = 1164;
constexpr int kEsMsgEdgeDirichlet = 1165;
constexpr int kEsMsgEdgeNeumann = 1166;
constexpr int kEsMsgVertexDirichlet = 1167;
constexpr int kEsMsgVertexLoading = 1168;

// Writes a number-or-formula member inside a value trap: when the content
// refuses the value, the message decides; correct writes 0.
bool EsValueTrap(ValueChecks& checks, IDispatch* content, const char* member, const MatProp& slot,
                 int message, const std::string& label) {
    // TryPut hands a refusal back as false, so a value the content won't take leads to the message
    // rather than ending the write at once.
    if (Automation::TryPut(content, member, Automation::FromPropValue(slot.Value()))) return true;
    // The slot's text form goes into the message, so a formula is shown as text as well. Skip
    // becomes the false that WriteContent returns.
    if (checks.ReportValueError(message, label, slot.Value().ToText()) == kAnswerSkip) return false;
    Automation::Put(content, member, Variant(std::int16_t{0}));
    return true;
}

class ProvESBlock : public LabelProvider {
  public:
    using LabelProvider::LabelProvider;

  protected:
    // The ids here are the ones ReadContent and WriteContent pass to SlotOf, so the three lists
    // have to agree. The coordinate text starts as the form for a "Polar" of false.
    std::vector<Slot> Slots() const override {
        return {{2021, true, PropValue::Number(0)},
                {2031, true, PropValue::Number(0)},
                {2041, false, PropValue::Text(ValueChecks::CoordText(false))},
                {2081, false, PropValue::Number(0)}};
    }

    void ReadContent(IDispatch* content) override {
        // Kept in a variable because it is needed twice: to guard the permittivities and
        // coordinates, and again to decide whether the loading is stored.
        const bool empty = Automation::Boolean(Automation::Get(content, "Empty"));
        if (!empty) {
            // The false is the index argument of this member; WriteContent puts the value back
            // under the same index.
            SlotOf(2021).SetValue(PropValue::Number(
                Automation::Number(Automation::Get(content, "PermittivityX", {Variant(false)}))));
            SlotOf(2031).SetValue(PropValue::Number(
                Automation::Number(Automation::Get(content, "PermittivityY", {Variant(false)}))));
            SlotOf(2041).SetValue(PropValue::Text(
                ValueChecks::CoordText(Automation::Boolean(Automation::Get(content, "Polar")))));
        }
        // A block without permittivity still carries its charge density.
        const PropValue loading = Automation::ToPropValue(Automation::Get(content, "Loading"));
        const bool zero =
            loading.GetKind() == PropValue::Kind::Number && loading.AsNumberRaw() == 0;
        // A loading of 0 on an empty block is treated as nothing to carry, so slot 2081 stays
        // untouched. A loading of 3 on an empty block is stored, and so is a formula, since `zero`
        // holds only for numbers.
        if (!empty || !(zero || loading.IsEmpty())) SlotOf(2081).SetValue(loading);
    }

    bool WriteContent(IDispatch* content, const std::string& label) override {
        MatProp& x = SlotOf(2021);
        MatProp& y = SlotOf(2031);
        // The pair check runs before the first put, so a refusal here leaves the content
        // unchanged. Messages 1101 and 1102 belong to this check.
        if (!Checks().CheckPairValues(x, y, kEsMsgNegative, kEsMsgZeroOne, label)) return false;
        Automation::PutIndexed(content, "PermittivityX",
                               {Variant(false), Variant(x.Value().ToNumber())});
        Automation::PutIndexed(content, "PermittivityY",
                               {Variant(false), Variant(y.Value().ToNumber())});
        bool polar = false;
        // The coordinate slot holds text, so it is parsed back into the flag that "Polar" expects;
        // an answer of false ends the label.
        if (!Checks().ParseCoordText(&polar, SlotOf(2041), label)) return false;
        Automation::Put(content, "Polar", Variant(polar));
        // Written last, so the trap's answer becomes the label's: with message 1164 and skip the
        // result is false, with a replacement by 0 it is true.
        return EsValueTrap(Checks(), content, "Loading", SlotOf(2081), kEsMsgBlockLoading, label);
    }
};

class ProvESEdge : public LabelProvider {
  public:
    using LabelProvider::LabelProvider;

  protected:
    std::vector<Slot> Slots() const override {
        return {{2091, true, PropValue::Text(ValueChecks::BCTypeText(0))},
                {2101, false, PropValue::Number(0)},
                {2131, false, PropValue::Number(0)}};
    }

    void ReadContent(IDispatch* content) override {
        // An empty edge returns before any slot is set, so the condition and both values keep what
        // they held.
        if (Automation::Boolean(Automation::Get(content, "Empty"))) return;
        const int code =
            static_cast<int>(Automation::Number(Automation::Get(content, "ConditionType")));
        // The condition is stored as text, not as its code, and WriteContent parses that text
        // again; code 3 must survive this round trip to reach the floating conductor case.
        SlotOf(2091).SetValue(PropValue::Text(ValueChecks::BCTypeText(code)));
        SlotOf(2101).SetValue(Automation::ToPropValue(Automation::Get(content, "Dirichlet")));
        // The value form, so that a formula stays a formula.
        SlotOf(2131).SetValue(Automation::ToPropValue(Automation::Get(content, "Neumann")));
    }

    bool WriteContent(IDispatch* content, const std::string& label) override {
        int code = 0;
        // Nothing has been called on the content yet, so text that can't be parsed leaves it as it
        // was.
        if (!Checks().ParseBCTypeText(&code, SlotOf(2091), label)) return false;
        switch (code) {
            case 0:
                Automation::Call(content, "Clear");
                return true;
            case 1:
                // Only slot 2101 matters for code 1; a value in slot 2131 is ignored, and for code
                // 2 the roles are swapped.
                return EsValueTrap(Checks(), content, "Dirichlet", SlotOf(2101),
                                   kEsMsgEdgeDirichlet, label);
            case 2:
                return EsValueTrap(Checks(), content, "Neumann", SlotOf(2131), kEsMsgEdgeNeumann,
                                   label);
            case 3:
                Automation::Put(content, "FloatingConductor", Variant(true));
                return true;
            case 8:
                // Clearing first and setting the flag second matters, because a later "Clear"
                // could remove the flag again.
                Automation::Call(content, "Clear");
                Automation::Put(content, "EvenPeriodic", Variant(true));
                return true;
            case 9:
                Automation::Call(content, "Clear");
                Automation::Put(content, "OddPeriodic", Variant(true));
                return true;
            default:
                // Code 4, for example, is a vertex condition and lands here for an edge. The
                // original text goes into message 1103; unless the answer is skip, the edge is
                // cleared and reported as written.
                if (Checks().ReportValueError(kEsMsgEdgeCondition, label,
                                              SlotOf(2091).Value().ToText()) == kAnswerSkip)
                    return false;
                Automation::Call(content, "Clear");
                return true;
        }
    }
};

class ProvESVertex : public LabelProvider {
  public:
    using LabelProvider::LabelProvider;

  protected:
    // The condition starts as the text of code 0, which WriteContent turns into a "Clear".
    std::vector<Slot> Slots() const override {
        return {{2141, true, PropValue::Text(ValueChecks::BCTypeText(0))},
                {2151, false, PropValue::Number(0)},
                {2161, false, PropValue::Number(0)}};
    }

    void ReadContent(IDispatch* content) override {
        if (Automation::Boolean(Automation::Get(content, "Empty"))) return;
        const int code =
            static_cast<int>(Automation::Number(Automation::Get(content, "ConditionType")));
        SlotOf(2141).SetValue(PropValue::Text(ValueChecks::BCTypeText(code)));
        // Both values are read whatever the condition code is; WriteContent later picks the one
        // that the code calls for.
        SlotOf(2151).SetValue(Automation::ToPropValue(Automation::Get(content, "Dirichlet")));
        SlotOf(2161).SetValue(Automation::ToPropValue(Automation::Get(content, "Loading")));
    }

    bool WriteContent(IDispatch* content, const std::string& label) override {
        int code = 0;
        if (!Checks().ParseBCTypeText(&code, SlotOf(2141), label)) return false;
        // The accepted codes are 0, 1 and 4, fewer than for edges. A periodic code such as 8
        // therefore goes to the default and is reported as 1104.
        switch (code) {
            case 0:
                Automation::Call(content, "Clear");
                return true;
            case 1:
                return EsValueTrap(Checks(), content, "Dirichlet", SlotOf(2151),
                                   kEsMsgVertexDirichlet, label);
            case 4:
                // The loading may be a formula, so it goes through the trap; a refusal is reported
                // as 1168.
                return EsValueTrap(Checks(), content, "Loading", SlotOf(2161), kEsMsgVertexLoading,
                                   label);
            default:
                if (Checks().ReportValueError(kEsMsgVertexCondition, label,
                                              SlotOf(2141).Value().ToText()) == kAnswerSkip)
                    return false;
                Automation::Call(content, "Clear");
                return true;
        }
    }
};

}  // namespace

// Answers null for a data kind other than 1, so the caller has to test the result before using it.
// The caller owns the provider; `checks` is passed on as a plain pointer without a null test here.
std::unique_ptr<LabelProvider> MakeLabelProvider(int dataKind, LabelKind kind,
                                                 ValueChecks* checks) {
    if (dataKind != 1) return nullptr;  // the other problem kinds have no providers in this build
    switch (kind) {
        case LabelKind::Blocks:
            return std::make_unique<ProvESBlock>(checks);
        case LabelKind::Edges:
            return std::make_unique<ProvESEdge>(checks);
        case LabelKind::Vertices:
            return std::make_unique<ProvESVertex>(checks);
    }
    // Each enumerator returns above, so this serves a `kind` outside the three and gives the
    // caller the same null as an unsupported data kind.
    return nullptr;
}

}  // namespace Morphadex
