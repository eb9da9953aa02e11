// The electrostatics and current-flow label providers. Electrostatic
// blocks carry permittivity along x and y, their coordinates and the charge
// density; current-flow blocks carry resistivity along x and y and their
// coordinates. Edges (Dirichlet, Neumann, floating conductor, periodicity)
// and vertices (Dirichlet, loading) have the same shape in both kinds and
// share one class each, told apart by their slot and message ids.

#include "converter/automation_link.h"
#include "converter/label_providers.h"
#include "converter/value_checks.h"

namespace Morphadex {

namespace {

// Moves label data between automation content objects and numbered property slots.
// MakeLabelProvider picks a class from the data kind and the label kind; its Slots declares ids
// with starting values, ReadContent fills those slots from a content object, and WriteContent
// checks them and puts them on one. The slot ids tie the three methods together, so an id changed
// in one has to change in the others. WriteContent answers false when a check fails or a message
// is answered with skip; true can also mean that a refused value was replaced by 0 or an unusable
// condition was cleared.
constexpr int kEsMsgNegative = 1101;
constexpr int kEsMsgZeroOne = 1102;
constexpr int kEsMsgBlockLoading = 1164;
constexpr int kCfMsgNegative = 1126;
constexpr int kCfMsgZeroOne = 1127;

// The ids that tell the edges of one kind from those of the other: the
// condition, Dirichlet and Neumann slots, and the messages for an illegal
// condition and for refused Dirichlet and Neumann values.
struct EsCfEdgeIds {
    // The constants below fill these members by position, so reordering them would silently swap
    // slots or messages, all of them being plain ints.
    int conditionSlot, dirichletSlot, neumannSlot;
    int conditionMsg, dirichletMsg, neumannMsg;
};
// Example: condition code 1 on an electrostatic edge sends slot 2101 to "Dirichlet" and reports a
// refusal as 1165; the same code on a current-flow edge uses slot 6061 and message 1173.
constexpr EsCfEdgeIds kEsEdgeIds{2091, 2101, 2131, 1103, 1165, 1166};
constexpr EsCfEdgeIds kCfEdgeIds{6051, 6061, 6091, 1128, 1173, 1174};

// Likewise for vertices: condition, Dirichlet and loading slots and messages.
struct EsCfVertexIds {
    int conditionSlot, dirichletSlot, loadingSlot;
    int conditionMsg, dirichletMsg, loadingMsg;
};
// The same positional order as the struct: for code 4, slot 2161 with message 1168 here, slot 6121
// with message 1176 for current flow.
constexpr EsCfVertexIds kEsVertexIds{2141, 2151, 2161, 1104, 1167, 1168};
constexpr EsCfVertexIds kCfVertexIds{6101, 6111, 6121, 1129, 1175, 1176};

// Writes a number-or-formula member inside a value trap: when the content
// refuses the value, the message decides; correct writes 0.
bool EsValueTrap(ValueChecks& checks, IDispatch* content, const char* member, const MatProp& slot,
                 int message, const std::string& label) {
    // A refusal comes back as false from TryPut, which is what lets the message below decide
    // instead of the label failing outright. Numbers and formulas both pass through FromPropValue,
    // so no case split is needed here.
    if (Automation::TryPut(content, member, Automation::FromPropValue(slot.Value()))) return true;
    // The false goes straight back as the result of WriteContent. Example: a charge density
    // refused under 1164 and answered with skip gives false; another answer stores 0 and gives
    // true, so the caller can't tell a replaced value from an accepted one.
    if (checks.ReportValueError(message, label, slot.Value().ToText()) == kAnswerSkip) return false;
    Automation::Put(content, member, Variant(std::int16_t{0}));
    return true;
}

class ProvESBlock : public LabelProvider {
  public:
    using LabelProvider::LabelProvider;

  protected:
    // Coordinates start as the text for false, matching a "Polar" of false, so a slot that
    // ReadContent leaves alone still holds a text of the form ParseCoordText is given.
    std::vector<Slot> Slots() const override {
        return {{2021, true, PropValue::Number(0)},
                {2031, true, PropValue::Number(0)},
                {2041, false, PropValue::Text(ValueChecks::CoordText(false))},
                {2081, false, PropValue::Number(0)}};
    }

    void ReadContent(IDispatch* content) override {
        // "Empty" guards the permittivity and coordinates but not the charge density, which is why
        // this method doesn't return early as the other ReadContent methods here do.
        const bool empty = Automation::Boolean(Automation::Get(content, "Empty"));
        if (!empty) {
            // "PermittivityX" and "PermittivityY" take an index argument. Reading passes false,
            // and WriteContent passes the same false, so both directions address the same entry.
            SlotOf(2021).SetValue(PropValue::Number(
                Automation::Number(Automation::Get(content, "PermittivityX", {Variant(false)}))));
            SlotOf(2031).SetValue(PropValue::Number(
                Automation::Number(Automation::Get(content, "PermittivityY", {Variant(false)}))));
            SlotOf(2041).SetValue(PropValue::Text(
                ValueChecks::CoordText(Automation::Boolean(Automation::Get(content, "Polar")))));
        }
        // A block without permittivity still carries its charge density.
        const PropValue loading = Automation::ToPropValue(Automation::Get(content, "Loading"));
        // The kind is tested first, so the raw number is looked at only when the value really is a
        // number; a formula therefore never counts as zero.
        const bool zero =
            loading.GetKind() == PropValue::Kind::Number && loading.AsNumberRaw() == 0;
        // Empty block with loading 5: the slot becomes 5. Empty block with loading 0 or no value:
        // the slot is left untouched. Block that isn't empty with loading 0: the 0 is stored.
        if (!empty || !(zero || loading.IsEmpty())) SlotOf(2081).SetValue(loading);
    }

    bool WriteContent(IDispatch* content, const std::string& label) override {
        MatProp& x = SlotOf(2021);
        MatProp& y = SlotOf(2031);
        // Both permittivities are checked as a pair before either is put on the content, so a
        // refused pair leaves the content as it was. The numbers are taken from the slots after
        // the check.
        if (!Checks().CheckPairValues(x, y, kEsMsgNegative, kEsMsgZeroOne, label)) return false;
        Automation::PutIndexed(content, "PermittivityX",
                               {Variant(false), Variant(x.Value().ToNumber())});
        Automation::PutIndexed(content, "PermittivityY",
                               {Variant(false), Variant(y.Value().ToNumber())});
        bool polar = false;
        if (!Checks().ParseCoordText(&polar, SlotOf(2041), label)) return false;
        Automation::Put(content, "Polar", Variant(polar));
        // The loading may be a formula, so it goes through the trap as a value rather than through
        // ToNumber like the permittivities. As the last step, its answer is the answer for the
        // whole label.
        return EsValueTrap(Checks(), content, "Loading", SlotOf(2081), kEsMsgBlockLoading, label);
    }
};

class ProvCFBlock : public LabelProvider {
  public:
    using LabelProvider::LabelProvider;

  protected:
    std::vector<Slot> Slots() const override {
        return {{6021, true, PropValue::Number(0)},
                {6031, true, PropValue::Number(0)},
                {6041, false, PropValue::Text(ValueChecks::CoordText(false))}};
    }

    void ReadContent(IDispatch* content) override {
        // An empty block returns before any SetValue, leaving the slots as they were. There is no
        // loading to rescue here, unlike in the electrostatic block.
        if (Automation::Boolean(Automation::Get(content, "Empty"))) return;
        SlotOf(6021).SetValue(
            PropValue::Number(Automation::Number(Automation::Get(content, "ResistivityX"))));
        SlotOf(6031).SetValue(
            PropValue::Number(Automation::Number(Automation::Get(content, "ResistivityY"))));
        SlotOf(6041).SetValue(PropValue::Text(
            ValueChecks::CoordText(Automation::Boolean(Automation::Get(content, "Polar")))));
    }

    bool WriteContent(IDispatch* content, const std::string& label) override {
        MatProp& x = SlotOf(6021);
        MatProp& y = SlotOf(6031);
        // Same order as for electrostatic blocks, with messages 1126 and 1127: the pair is checked
        // before the first put. The resistivity members take no index argument.
        if (!Checks().CheckPairValues(x, y, kCfMsgNegative, kCfMsgZeroOne, label)) return false;
        Automation::Put(content, "ResistivityX", Variant(x.Value().ToNumber()));
        Automation::Put(content, "ResistivityY", Variant(y.Value().ToNumber()));
        bool polar = false;
        if (!Checks().ParseCoordText(&polar, SlotOf(6041), label)) return false;
        Automation::Put(content, "Polar", Variant(polar));
        return true;
    }
};

class ProvEsCfEdge : public LabelProvider {
  public:
    // The ids are copied into the object after the base constructor has run. Slots reads them, so
    // the slot list can't be built from inside the base constructor.
    ProvEsCfEdge(ValueChecks* checks, const EsCfEdgeIds& ids) : LabelProvider(checks), m_ids(ids) {}

  protected:
    std::vector<Slot> Slots() const override {
        // The condition starts as the text of code 0, the code that WriteContent answers with
        // "Clear".
        return {{m_ids.conditionSlot, true, PropValue::Text(ValueChecks::BCTypeText(0))},
                {m_ids.dirichletSlot, false, PropValue::Number(0)},
                {m_ids.neumannSlot, false, PropValue::Number(0)}};
    }

    void ReadContent(IDispatch* content) override {
        if (Automation::Boolean(Automation::Get(content, "Empty"))) return;
        // The numeric condition code is turned into text for the slot; WriteContent does the
        // reverse through ParseBCTypeText. The codes in its switch must therefore stay in step
        // with the ones BCTypeText knows.
        const int code =
            static_cast<int>(Automation::Number(Automation::Get(content, "ConditionType")));
        SlotOf(m_ids.conditionSlot).SetValue(PropValue::Text(ValueChecks::BCTypeText(code)));
        // The value forms, so that a formula stays a formula through the
        // round trip rather than turning into its value at the origin.
        SlotOf(m_ids.dirichletSlot)
            .SetValue(Automation::ToPropValue(Automation::Get(content, "Dirichlet")));
        SlotOf(m_ids.neumannSlot)
            .SetValue(Automation::ToPropValue(Automation::Get(content, "Neumann")));
    }

    bool WriteContent(IDispatch* content, const std::string& label) override {
        int code = 0;
        MatProp& condition = SlotOf(m_ids.conditionSlot);
        // Parsing comes before any call on the content, so a false here leaves it untouched.
        if (!Checks().ParseBCTypeText(&code, condition, label)) return false;
        switch (code) {
            case 0:
                Automation::Call(content, "Clear");
                return true;
            // The condition decides which value slot is used: code 1 reads the Dirichlet slot and
            // ignores the Neumann slot, code 2 the other way round, though ReadContent fills both.
            case 1:
                return EsValueTrap(Checks(), content, "Dirichlet", SlotOf(m_ids.dirichletSlot),
                                   m_ids.dirichletMsg, label);
            case 2:
                return EsValueTrap(Checks(), content, "Neumann", SlotOf(m_ids.neumannSlot),
                                   m_ids.neumannMsg, label);
            case 3:
                // A floating conductor is a flag without a value, so neither value slot is
                // consulted.
                Automation::Put(content, "FloatingConductor", Variant(true));
                return true;
            case 8:
                // "Clear" has to come before the flag; the other way round it could wipe the
                // periodicity just set. Code 9 keeps the same order.
                Automation::Call(content, "Clear");
                Automation::Put(content, "EvenPeriodic", Variant(true));
                return true;
            case 9:
                Automation::Call(content, "Clear");
                Automation::Put(content, "OddPeriodic", Variant(true));
                return true;
            default:
                // Reached by codes that parse but don't fit an edge, such as 4, which the vertex
                // class accepts as a loading. Skip leaves the content unchanged; another answer
                // clears it and counts the label as written.
                if (Checks().ReportValueError(m_ids.conditionMsg, label,
                                              condition.Value().ToText()) == kAnswerSkip)
                    return false;
                Automation::Call(content, "Clear");
                return true;
        }
    }

  private:
    EsCfEdgeIds m_ids;
};

class ProvEsCfVertex : public LabelProvider {
  public:
    // As with edges, the ids are kept by value, so the provider doesn't depend on the lifetime of
    // the argument.
    ProvEsCfVertex(ValueChecks* checks, const EsCfVertexIds& ids)
        : LabelProvider(checks), m_ids(ids) {}

  protected:
    std::vector<Slot> Slots() const override {
        return {{m_ids.conditionSlot, true, PropValue::Text(ValueChecks::BCTypeText(0))},
                {m_ids.dirichletSlot, false, PropValue::Number(0)},
                {m_ids.loadingSlot, false, PropValue::Number(0)}};
    }

    void ReadContent(IDispatch* content) override {
        if (Automation::Boolean(Automation::Get(content, "Empty"))) return;
        const int code =
            static_cast<int>(Automation::Number(Automation::Get(content, "ConditionType")));
        SlotOf(m_ids.conditionSlot).SetValue(PropValue::Text(ValueChecks::BCTypeText(code)));
        SlotOf(m_ids.dirichletSlot)
            .SetValue(Automation::ToPropValue(Automation::Get(content, "Dirichlet")));
        // Stored in value form like the Dirichlet value, so a formula isn't reduced to a number on
        // the way to the slot.
        SlotOf(m_ids.loadingSlot)
            .SetValue(Automation::ToPropValue(Automation::Get(content, "Loading")));
    }

    bool WriteContent(IDispatch* content, const std::string& label) override {
        int code = 0;
        MatProp& condition = SlotOf(m_ids.conditionSlot);
        if (!Checks().ParseBCTypeText(&code, condition, label)) return false;
        // Vertices accept 0, 1 and 4. Codes 2, 3, 8 and 9, valid for edges, fall to the default:
        // an electrostatic vertex with code 2 is reported as 1104, a current-flow one as 1129.
        switch (code) {
            case 0:
                Automation::Call(content, "Clear");
                return true;
            case 1:
                return EsValueTrap(Checks(), content, "Dirichlet", SlotOf(m_ids.dirichletSlot),
                                   m_ids.dirichletMsg, label);
            case 4:
                return EsValueTrap(Checks(), content, "Loading", SlotOf(m_ids.loadingSlot),
                                   m_ids.loadingMsg, label);
            default:
                if (Checks().ReportValueError(m_ids.conditionMsg, label,
                                              condition.Value().ToText()) == kAnswerSkip)
                    return false;
                Automation::Call(content, "Clear");
                return true;
        }
    }

  private:
    EsCfVertexIds m_ids;
};

}  // namespace

// The result is null for an unsupported data kind, so callers must test it before use. Data kind 5
// with edges, for instance, gives the shared edge class with slots 6051, 6061 and 6091. Adding a
// data kind means widening the first test as well as the choice by `es`, which treats whatever
// isn't 1 as current flow.
std::unique_ptr<LabelProvider> MakeLabelProvider(int dataKind, LabelKind kind,
                                                 ValueChecks* checks) {
    // Electrostatics (1) and current flow (5); the other problem kinds have
    // no providers in this build.
    if (dataKind != 1 && dataKind != 5) return nullptr;
    const bool es = dataKind == 1;
    switch (kind) {
        case LabelKind::Blocks:
            if (es) return std::make_unique<ProvESBlock>(checks);
            return std::make_unique<ProvCFBlock>(checks);
        case LabelKind::Edges:
            return std::make_unique<ProvEsCfEdge>(checks, es ? kEsEdgeIds : kCfEdgeIds);
        case LabelKind::Vertices:
            return std::make_unique<ProvEsCfVertex>(checks, es ? kEsVertexIds : kCfVertexIds);
    }
    // Reached only if `kind` holds a value outside the three enumerators, since each case returns.
    return nullptr;
}

}  // namespace Morphadex
