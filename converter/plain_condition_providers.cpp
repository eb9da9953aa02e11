// The label providers of the kinds whose edges and vertices carry plain
// conditions: electrostatics, current flow, AC magnetics and AC current flow.
// Electrostatic blocks carry permittivity along x and y, their coordinates
// and the charge density; current-flow blocks resistivity along x and y and
// their coordinates; AC magnetics blocks permeability, a loading with its
// phase, two switches and a conductivity; AC current-flow blocks relative
// permittivity and conductivity along x and y and their coordinates. Edges
// (Dirichlet, Neumann, floating conductor, periodicity) and vertices
// (Dirichlet, loading) have the same shape in all four kinds and share one
// class each, told apart by their slot and message ids; the AC kinds add a
// phase beside each value.

#include "converter/automation_link.h"
#include "converter/label_providers.h"
#include "converter/value_checks.h"

namespace Morphadex {

namespace {

// These ids go to the value checks along with the slot concerned. The Negative and ZeroOne ids of
// a kind travel as a pair to CheckPairValues, which judges the x and y values together.
constexpr int kEsMsgNegative = 1101;
constexpr int kEsMsgZeroOne = 1102;
constexpr int kEsMsgBlockLoading = 1164;
constexpr int kCfMsgNegative = 1126;
constexpr int kCfMsgZeroOne = 1127;
constexpr int kEcMsgPermittivityNegative = 1194;
constexpr int kEcMsgPermittivityZeroOne = 1195;
constexpr int kEcMsgConductivityNegative = 1196;
constexpr int kEcMsgConductivityZeroOne = 1197;
constexpr int kHeMsgNegative = 1130;
constexpr int kHeMsgZeroOne = 1131;
constexpr int kHeMsgConductivity = 1132;
constexpr int kHeMsgLoading = 1177;
constexpr int kHeMsgLoadingPhase = 1178;

// A value of a condition: its slot, the message when the content refuses
// it, and the phase beside it (slot 0: the kind has no phases).
struct ElectricValueIds {
    int slot, msg;
    // The zeros let a table give two numbers for a value without a phase and four for one with it.
    // Code that touches the phase slot has to test it for 0 first.
    int phaseSlot = 0, phaseMsg = 0;
};

// The ids that tell the edges of one kind from those of another: the
// condition slot, the message for an illegal condition, and the Dirichlet
// and Neumann values.
struct ElectricEdgeIds {
    int conditionSlot, conditionMsg;
    ElectricValueIds dirichlet, neumann;
    // A refused Neumann value corrected leaves the edge without a
    // condition rather than with the value 0 (magnetostatics).
    bool neumannCorrectClears = false;
};
// Read in order: the condition sits in slot 2091 and an illegal one asks with message 1103; the
// Dirichlet value is slot 2101 with message 1165, the Neumann value slot 2131 with message 1166.
constexpr ElectricEdgeIds kEsEdgeIds{2091, 1103, {2101, 1165}, {2131, 1166}};
constexpr ElectricEdgeIds kCfEdgeIds{6051, 1128, {6061, 1173}, {6091, 1174}};
// Four numbers in a value add its phase: the Dirichlet value is slot 7141 with message 1179, and
// its phase is slot 7171 with message 1180.
constexpr ElectricEdgeIds kHeEdgeIds{
    7131, 1133, {7141, 1179, 7171, 1180}, {7181, 1181, 7191, 1182}};
constexpr ElectricEdgeIds kEcEdgeIds{
    8131, 1198, {8141, 1199, 8171, 1200}, {8181, 1201, 8191, 1202}};
// The closing true sets neumannCorrectClears, which the other edge tables leave at false.
constexpr ElectricEdgeIds kMsEdgeIds{3141, 1111, {3151, 1169}, {3181, 1154}, true};

// Likewise for vertices: the Dirichlet and the loading values.
struct ElectricVertexIds {
    int conditionSlot, conditionMsg;
    ElectricValueIds dirichlet, loading;
};
constexpr ElectricVertexIds kEsVertexIds{2141, 1104, {2151, 1167}, {2161, 1168}};
constexpr ElectricVertexIds kCfVertexIds{6101, 1129, {6111, 1175}, {6121, 1176}};
constexpr ElectricVertexIds kHeVertexIds{
    7201, 1134, {7211, 1183, 7221, 1184}, {7231, 1185, 7241, 1186}};
constexpr ElectricVertexIds kEcVertexIds{
    8201, 1203, {8211, 1204, 8221, 1205}, {8231, 1206, 8241, 1207}};
constexpr ElectricVertexIds kMsVertexIds{3191, 1112, {3201, 1170}, {3211, 1155}};
// Heat transfer has a vertex table but no edge table here, because MakeLabelProvider sends its
// blocks and edges to a provider of their own.
constexpr ElectricVertexIds kHtVertexIds{4201, 1125, {4211, 1172}, {4221, 1158}};

// Writes a number-or-formula member inside a value trap: when the content
// refuses the value, the message decides; correct writes 0.
bool EsValueTrap(ValueChecks& checks, IDispatch* content, const char* member, const MatProp& slot,
                 int message, const std::string& label) {
    if (Automation::TryPut(content, member, Automation::FromPropValue(slot.Value()))) return true;
    // A skip returns false, which the callers pass on as a failed save. Members put before this
    // one stay in the content, as nothing is taken back here.
    if (checks.ReportSlotError(message, label, slot) == kAnswerSkip) return false;
    // The zero goes to the content alone. The slot is const here and keeps the value that was
    // refused.
    Automation::Put(content, member, Variant(std::int16_t{0}));
    return true;
}

// Moves an electrostatic block between its content object and four slots. The permittivities and
// the coordinates depend on the block not being empty, while the charge density is judged by
// itself.
class ProvESBlock : public LabelProvider {
  public:
    using LabelProvider::LabelProvider;

  protected:
    std::vector<Slot> Slots() const override {
        return {{2021, true, PropValue::Number(0)},
                {2031, true, PropValue::Number(0)},
                {2041, false, PropValue::Text(ValueChecks::CoordText(false))},
                {2081, false, PropValue::Number(0)}};
    }

    void ReadContent(IDispatch* content) override {
        const bool empty = Automation::Boolean(Automation::Get(content, "Empty"));
        if (!empty) {
            // The index false is the one WriteContent passes too, so reading and writing deal in
            // the same form of the permittivity.
            SlotOf(2021).SetValue(PropValue::Number(Automation::SingleDecimal(
                Automation::Number(Automation::Get(content, "PermittivityX", {Variant(false)})),
                kVacuumPermittivity)));
            SlotOf(2031).SetValue(PropValue::Number(Automation::SingleDecimal(
                Automation::Number(Automation::Get(content, "PermittivityY", {Variant(false)})),
                kVacuumPermittivity)));
            SlotOf(2041).SetValue(PropValue::Text(
                ValueChecks::CoordText(Automation::Boolean(Automation::Get(content, "Polar")))));
        }
        // A block without permittivity still carries its charge density.
        const PropValue loading = Automation::ToPropValue(Automation::Get(content, "Loading"));
        // The kind is tested first, so the raw number is taken only from a value that is a number.
        // A formula is never counted as zero.
        const bool zero =
            loading.GetKind() == PropValue::Kind::Number && loading.AsNumberRaw() == 0;
        // An empty block with loading 0 leaves the slot untouched, so it does not look as if it
        // carried data. An empty block with loading 5 or a formula fills it, and a block that is
        // not empty fills it even with 0.
        if (!empty || !(zero || loading.IsEmpty())) SlotOf(2081).SetValue(loading);
    }

    bool WriteContent(IDispatch* content, const std::string& label) override {
        MatProp& x = SlotOf(2021);
        MatProp& y = SlotOf(2031);
        // Both values are checked before either is put. The numbers are taken from the slots after
        // the check, so a correction made there is what reaches the content.
        if (!Checks().CheckPairValues(x, y, kEsMsgNegative, kEsMsgZeroOne, label)) return false;
        Automation::PutIndexed(content, "PermittivityX",
                               {Variant(false), Variant(x.Value().ToNumber())});
        Automation::PutIndexed(content, "PermittivityY",
                               {Variant(false), Variant(y.Value().ToNumber())});
        bool polar = false;
        if (!Checks().ParseCoordText(&polar, SlotOf(2041), label)) return false;
        Automation::Put(content, "Polar", Variant(polar));
        // The loading comes last, so the answer to its trap is the result of the whole save: true
        // if it was accepted or corrected to 0, false if skipped.
        return EsValueTrap(Checks(), content, "Loading", SlotOf(2081), kEsMsgBlockLoading, label);
    }
};

// Follows the electrostatic block with less to carry: the resistivities are plain members, read
// and written without an index and without a vacuum constant, and nothing is read from an empty
// block.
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
        if (Automation::Boolean(Automation::Get(content, "Empty"))) return;
        SlotOf(6021).SetValue(
            PropValue::Number(Automation::SingleNumber(Automation::Get(content, "ResistivityX"))));
        SlotOf(6031).SetValue(
            PropValue::Number(Automation::SingleNumber(Automation::Get(content, "ResistivityY"))));
        SlotOf(6041).SetValue(PropValue::Text(
            ValueChecks::CoordText(Automation::Boolean(Automation::Get(content, "Polar")))));
    }

    bool WriteContent(IDispatch* content, const std::string& label) override {
        MatProp& x = SlotOf(6021);
        MatProp& y = SlotOf(6031);
        // The pair is judged as a whole, so a refusal returns before either resistivity has been
        // put.
        if (!Checks().CheckPairValues(x, y, kCfMsgNegative, kCfMsgZeroOne, label)) return false;
        Automation::Put(content, "ResistivityX", Variant(x.Value().ToNumber()));
        Automation::Put(content, "ResistivityY", Variant(y.Value().ToNumber()));
        bool polar = false;
        if (!Checks().ParseCoordText(&polar, SlotOf(6041), label)) return false;
        Automation::Put(content, "Polar", Variant(polar));
        return true;
    }
};

// What the edges and vertices of the electric kinds share: the slots of a
// value with its phase, loading them, and writing them each inside its own
// trap, so that a refused magnitude still lets the phase through.
class ElectricConditionProvider : public LabelProvider {
  public:
    using LabelProvider::LabelProvider;

  protected:
    // The phase slot follows its value directly. An AC magnetics edge thus lists 7131, 7141, 7171,
    // 7181, 7191, and an electrostatic one only 2091, 2101, 2131. ReadValue and WriteValue test
    // phaseSlot in the same way, so they never ask for a slot that was not listed.
    static void AddValueSlots(std::vector<Slot>* slots, const ElectricValueIds& ids) {
        slots->push_back({ids.slot, false, PropValue::Number(0)});
        if (ids.phaseSlot) slots->push_back({ids.phaseSlot, false, PropValue::Number(0)});
    }

    // The value forms, so that a formula stays a formula through the round
    // trip rather than turning into its value at the origin.
    void ReadValue(IDispatch* content, const ElectricValueIds& ids, const char* member) {
        SlotOf(ids.slot).SetValue(Automation::ToPropValue(Automation::Get(content, member)));
        // The phase member is named after its value, "Dirichlet" giving "DirichletPhase". The
        // temporary string lives until the whole statement ends, so the pointer stays valid during
        // the call.
        if (ids.phaseSlot)
            SlotOf(ids.phaseSlot)
                .SetValue(Automation::ToPropValue(
                    Automation::Get(content, (std::string(member) + "Phase").c_str())));
    }

    bool WriteValue(IDispatch* content, const ElectricValueIds& ids, const char* member,
                    const std::string& label) {
        // A skip here returns before the phase is tried. A correction has already put 0 for the
        // value when the phase follows.
        if (!EsValueTrap(Checks(), content, member, SlotOf(ids.slot), ids.msg, label)) return false;
        if (!ids.phaseSlot) return true;
        // The phase has a message of its own, so the user can tell which of the two was refused.
        // Its answer becomes the result for the pair.
        return EsValueTrap(Checks(), content, (std::string(member) + "Phase").c_str(),
                           SlotOf(ids.phaseSlot), ids.phaseMsg, label);
    }

    // An illegal condition: correct clears the content, skip fails the save.
    bool RefuseCondition(IDispatch* content, int message, const MatProp& condition,
                         const std::string& label) {
        // The question shows the condition's text as the slot holds it. After a correction the
        // content is cleared but the slot is not changed.
        if (Checks().ReportValueError(message, label, condition.Value().ToText()) == kAnswerSkip)
            return false;
        Automation::Call(content, "Clear");
        return true;
    }

    // The code is stored as its text, the form that WriteContent later hands to ParseBCTypeText to
    // get a code back.
    int ReadCondition(IDispatch* content, int slot) {
        const int code =
            static_cast<int>(Automation::Number(Automation::Get(content, "ConditionType")));
        SlotOf(slot).SetValue(PropValue::Text(ValueChecks::BCTypeText(code)));
        return code;
    }
};

// One class serves the edges of five kinds, electrostatics, magnetostatics, current flow and the
// two AC ones. Everything that differs between them comes from m_ids: the slots listed, the
// messages asked, and what a corrected Neumann value does.
class ProvElectricEdge : public ElectricConditionProvider {
  public:
    ProvElectricEdge(ValueChecks* checks, const ElectricEdgeIds& ids)
        : ElectricConditionProvider(checks), m_ids(ids) {}

  protected:
    // The condition comes first, then each value with its phase if the kind has one. The default
    // condition is the text of code 0, which WriteContent takes as no condition.
    std::vector<Slot> Slots() const override {
        std::vector<Slot> slots{
            {m_ids.conditionSlot, true, PropValue::Text(ValueChecks::BCTypeText(0))}};
        AddValueSlots(&slots, m_ids.dirichlet);
        AddValueSlots(&slots, m_ids.neumann);
        return slots;
    }

    void ReadContent(IDispatch* content) override {
        if (Automation::Boolean(Automation::Get(content, "Empty"))) return;
        ReadCondition(content, m_ids.conditionSlot);
        // Both values are read whatever the condition is, so a Dirichlet edge fills its Neumann
        // slot as well. Writing looks only at the value that belongs to the condition.
        ReadValue(content, m_ids.dirichlet, "Dirichlet");
        ReadValue(content, m_ids.neumann, "Neumann");
    }

    bool WriteContent(IDispatch* content, const std::string& label) override {
        int code = 0;
        MatProp& condition = SlotOf(m_ids.conditionSlot);
        // The condition is settled before anything is put, so a text that cannot be parsed and is
        // not corrected leaves the content as it was.
        if (!Checks().ParseBCTypeText(&code, condition, label)) return false;
        // The codes taken here are 0 none, 1 Dirichlet, 2 Neumann, 3 floating conductor, 8 even
        // and 9 odd periodicity. Code 4, a loading on vertices, means nothing on an edge and falls
        // to the default branch.
        switch (code) {
            case 0:
                Automation::Call(content, "Clear");
                return true;
            case 1:
                return WriteValue(content, m_ids.dirichlet, "Dirichlet", label);
            case 2:
                if (m_ids.neumannCorrectClears) return WriteNeumannOrClear(content, label);
                return WriteValue(content, m_ids.neumann, "Neumann", label);
            case 3:
                Automation::Put(content, "FloatingConductor", Variant(true));
                return true;
            case 8:
                // Clearing has to come before the switch is set; the other way round it would wipe
                // the periodicity just written.
                Automation::Call(content, "Clear");
                Automation::Put(content, "EvenPeriodic", Variant(true));
                return true;
            case 9:
                Automation::Call(content, "Clear");
                Automation::Put(content, "OddPeriodic", Variant(true));
                return true;
            default:
                return RefuseCondition(content, m_ids.conditionMsg, condition, label);
        }
    }

  private:
    // Takes the same steps as EsValueTrap up to the answer, then clears the content instead of
    // putting 0. It writes no phase, so neumannCorrectClears fits only a table whose Neumann value
    // has none, as is the case in kMsEdgeIds.
    bool WriteNeumannOrClear(IDispatch* content, const std::string& label) {
        const MatProp& slot = SlotOf(m_ids.neumann.slot);
        if (Automation::TryPut(content, "Neumann", Automation::FromPropValue(slot.Value())))
            return true;
        if (Checks().ReportSlotError(m_ids.neumann.msg, label, slot) == kAnswerSkip) return false;
        // The edge ends as it would with code 0, and the save still counts as done.
        Automation::Call(content, "Clear");
        return true;
    }

    // A copy of the table, so the provider does not depend on the lifetime of the ids passed to
    // its constructor.
    ElectricEdgeIds m_ids;
};

// The counterpart of ProvElectricEdge for vertices, with a loading in place of the Neumann value
// and no periodicity or floating conductor. It also serves magnetostatics and heat transfer, each
// through its own table.
class ProvElectricVertex : public ElectricConditionProvider {
  public:
    ProvElectricVertex(ValueChecks* checks, const ElectricVertexIds& ids)
        : ElectricConditionProvider(checks), m_ids(ids) {}

  protected:
    std::vector<Slot> Slots() const override {
        std::vector<Slot> slots{
            {m_ids.conditionSlot, true, PropValue::Text(ValueChecks::BCTypeText(0))}};
        AddValueSlots(&slots, m_ids.dirichlet);
        AddValueSlots(&slots, m_ids.loading);
        return slots;
    }

    void ReadContent(IDispatch* content) override {
        if (Automation::Boolean(Automation::Get(content, "Empty"))) return;
        ReadCondition(content, m_ids.conditionSlot);
        // As on edges, both values are read whatever the condition, and only the one that belongs
        // to the condition is written back.
        ReadValue(content, m_ids.dirichlet, "Dirichlet");
        ReadValue(content, m_ids.loading, "Loading");
    }

    bool WriteContent(IDispatch* content, const std::string& label) override {
        int code = 0;
        MatProp& condition = SlotOf(m_ids.conditionSlot);
        if (!Checks().ParseBCTypeText(&code, condition, label)) return false;
        // Vertices take the codes 0, 1 and 4. An edge condition such as 2 or 8 parses as a text
        // but is refused below with the kind's own message.
        switch (code) {
            case 0:
                Automation::Call(content, "Clear");
                return true;
            case 1:
                return WriteValue(content, m_ids.dirichlet, "Dirichlet", label);
            case 4:
                return WriteValue(content, m_ids.loading, "Loading", label);
            default:
                return RefuseCondition(content, m_ids.conditionMsg, condition, label);
        }
    }

  private:
    ElectricVertexIds m_ids;
};

// AC magnetics blocks: relative permeabilities (the content keeps their
// reciprocals in single precision), the source loading and its phase as
// numbers or formulas, the total-current and serial-conductors switches and
// the conductivity.
class ProvHEBlock : public LabelProvider {
  public:
    using LabelProvider::LabelProvider;

  protected:
    std::vector<Slot> Slots() const override {
        // The conductivity comes after the total-current switch, as the
        // workbook shows them.
        return {{7021, true, PropValue::Number(0)},
                {7031, true, PropValue::Number(0)},
                {7071, false, PropValue::Text(ValueChecks::CoordText(false))},
                {7091, false, PropValue::Number(0)},
                {7101, false, PropValue::Number(0)},
                {7111, false, PropValue::Text(ValueChecks::YesNoText(false))},
                {7081, false, PropValue::Number(0)},
                {7121, false, PropValue::Text(ValueChecks::YesNoText(false))}};
    }

    void ReadContent(IDispatch* content) override {
        // An empty block fills no slot at all, not even loading or conductivity. The electrostatic
        // and AC current-flow blocks differ here, as they still look at what an empty block
        // carries.
        if (Automation::Boolean(Automation::Get(content, "Empty"))) return;
        SlotOf(7021).SetValue(PropValue::Number(Automation::SingleReciprocalDecimal(
            Automation::Number(Automation::Get(content, "PermeabilityX", {Variant(false)})),
            kVacuumPermeability)));
        SlotOf(7031).SetValue(PropValue::Number(Automation::SingleReciprocalDecimal(
            Automation::Number(Automation::Get(content, "PermeabilityY", {Variant(false)})),
            kVacuumPermeability)));
        SlotOf(7071).SetValue(PropValue::Text(
            ValueChecks::CoordText(Automation::Boolean(Automation::Get(content, "Polar")))));
        // Loading and phase keep their form, number or formula, whereas the conductivity below is
        // always read as a number.
        SlotOf(7091).SetValue(Automation::ToPropValue(Automation::Get(content, "Loading")));
        SlotOf(7101).SetValue(Automation::ToPropValue(Automation::Get(content, "Phase")));
        SlotOf(7111).SetValue(PropValue::Text(
            ValueChecks::YesNoText(Automation::Boolean(Automation::Get(content, "TotalCurrent")))));
        SlotOf(7081).SetValue(
            PropValue::Number(Automation::SingleNumber(Automation::Get(content, "Conductivity"))));
        SlotOf(7121).SetValue(PropValue::Text(ValueChecks::YesNoText(
            Automation::Boolean(Automation::Get(content, "SerialConductors")))));
    }

    bool WriteContent(IDispatch* content, const std::string& label) override {
        MatProp& x = SlotOf(7021);
        MatProp& y = SlotOf(7031);
        // As in the other blocks, the pair is judged before either permeability is put, and the
        // numbers are taken from the slots afterwards.
        if (!Checks().CheckPairValues(x, y, kHeMsgNegative, kHeMsgZeroOne, label)) return false;
        Automation::PutIndexed(content, "PermeabilityX",
                               {Variant(false), Variant(x.Value().ToNumber())});
        Automation::PutIndexed(content, "PermeabilityY",
                               {Variant(false), Variant(y.Value().ToNumber())});
        bool polar = false;
        if (!Checks().ParseCoordText(&polar, SlotOf(7071), label)) return false;
        Automation::Put(content, "Polar", Variant(polar));
        // The loading and its phase each in a trap of their own: a refused
        // loading still lets its phase through.
        if (!EsValueTrap(Checks(), content, "Loading", SlotOf(7091), kHeMsgLoading, label))
            return false;
        if (!EsValueTrap(Checks(), content, "Phase", SlotOf(7101), kHeMsgLoadingPhase, label))
            return false;
        // From here on each member is checked and put in turn. A skip at the conductivity
        // therefore returns false with TotalCurrent already put and SerialConductors not yet
        // touched.
        bool total = false;
        if (!Checks().ParseYesNoText(&total, SlotOf(7111), label)) return false;
        Automation::Put(content, "TotalCurrent", Variant(total));
        MatProp& conductivity = SlotOf(7081);
        // The conductivity has to be a number that passes this check. Unlike the loading it is not
        // put through a trap, so a formula is not offered to the content.
        if (!Checks().CheckPositive(conductivity, kHeMsgConductivity, label, 0)) return false;
        Automation::Put(content, "Conductivity", Variant(conductivity.Value().ToNumber()));
        bool serial = false;
        if (!Checks().ParseYesNoText(&serial, SlotOf(7121), label)) return false;
        Automation::Put(content, "SerialConductors", Variant(serial));
        return true;
    }
};

// Carries two pairs, relative permittivity and conductivity, that are read and checked
// independently. Emptiness of the content speaks for the permittivities only, so the
// conductivities are looked at in either case.
class ProvECBlock : public LabelProvider {
  public:
    using LabelProvider::LabelProvider;

  protected:
    std::vector<Slot> Slots() const override {
        return {{8021, true, PropValue::Number(0)},
                {8031, true, PropValue::Number(0)},
                {8041, false, PropValue::Text(ValueChecks::CoordText(false))},
                {8091, true, PropValue::Number(0)},
                {8101, true, PropValue::Number(0)}};
    }

    void ReadContent(IDispatch* content) override {
        const bool empty = Automation::Boolean(Automation::Get(content, "Empty"));
        if (!empty) {
            // Relative permittivities: the content divides by the vacuum's.
            SlotOf(8021).SetValue(PropValue::Number(Automation::SingleDecimal(
                Automation::Number(Automation::Get(content, "PermittivityX", {Variant(false)})),
                kVacuumPermittivity)));
            SlotOf(8031).SetValue(PropValue::Number(Automation::SingleDecimal(
                Automation::Number(Automation::Get(content, "PermittivityY", {Variant(false)})),
                kVacuumPermittivity)));
            SlotOf(8041).SetValue(PropValue::Text(
                ValueChecks::CoordText(Automation::Boolean(Automation::Get(content, "Polar")))));
        }
        // A block without permittivity still carries its conductivities.
        const double gx = Automation::SingleNumber(Automation::Get(content, "ConductivityX"));
        const double gy = Automation::SingleNumber(Automation::Get(content, "ConductivityY"));
        // Either value is enough to fill both slots: an empty block with 5 along x and 0 along y
        // gives 5 and 0, so the pair stays complete. An empty block with two zeros leaves both
        // slots untouched.
        if (!empty || gx != 0 || gy != 0) {
            SlotOf(8091).SetValue(PropValue::Number(gx));
            SlotOf(8101).SetValue(PropValue::Number(gy));
        }
    }

    bool WriteContent(IDispatch* content, const std::string& label) override {
        MatProp& ex = SlotOf(8021);
        MatProp& ey = SlotOf(8031);
        // The permittivities are checked and put before the conductivities are looked at. A skip
        // at the second pair thus fails the save with the first pair and the coordinates already
        // in the content.
        if (!Checks().CheckPairValues(ex, ey, kEcMsgPermittivityNegative, kEcMsgPermittivityZeroOne,
                                      label))
            return false;
        Automation::PutIndexed(content, "PermittivityX",
                               {Variant(false), Variant(ex.Value().ToNumber())});
        Automation::PutIndexed(content, "PermittivityY",
                               {Variant(false), Variant(ey.Value().ToNumber())});
        bool polar = false;
        if (!Checks().ParseCoordText(&polar, SlotOf(8041), label)) return false;
        Automation::Put(content, "Polar", Variant(polar));
        MatProp& gx = SlotOf(8091);
        MatProp& gy = SlotOf(8101);
        if (!Checks().CheckPairValues(gx, gy, kEcMsgConductivityNegative, kEcMsgConductivityZeroOne,
                                      label))
            return false;
        // The conductivities are plain members, without the index that the permittivities take.
        Automation::Put(content, "ConductivityX", Variant(gx.Value().ToNumber()));
        Automation::Put(content, "ConductivityY", Variant(gy.Value().ToNumber()));
        return true;
    }
};

}  // namespace

// Works in two steps: the first switch either returns a provider at once or picks the id tables of
// the kind, and the second builds the provider for the label kind from them. The caller owns the
// result and gets null for an unknown data kind. The provider works with checks through the
// pointer given here, so that object has to outlive it.
std::unique_ptr<LabelProvider> MakeLabelProvider(int dataKind, LabelKind kind,
                                                 ValueChecks* checks) {
    // Electrostatics (1), current flow (5), AC magnetics (6) and AC current
    // flow (7) here; magnetostatics (2) shares the edges and vertices, heat
    // transfer (3) the vertices.
    const ElectricEdgeIds* edges = nullptr;
    // Each case of the switch below that breaks out sets both pointers, and the dereferences
    // further down rely on it. A new case has to do the same or return.
    const ElectricVertexIds* vertices = nullptr;
    switch (dataKind) {
        case 2:
            // Magnetostatic blocks leave here, so the block branch of the second switch never sees
            // data kind 2.
            if (kind == LabelKind::Blocks) return MakeMagneticBlockProvider(checks);
            edges = &kMsEdgeIds;
            vertices = &kMsVertexIds;
            break;
        case 3:
            // Heat transfer needs no edge table, as its edges leave on this line and its vertices
            // on the next.
            if (kind != LabelKind::Vertices) return MakeHeatProvider(kind, checks);
            return std::make_unique<ProvElectricVertex>(checks, kHtVertexIds);
        case 4:
            return MakeStressProvider(kind, checks);
        case 1:
            edges = &kEsEdgeIds;
            vertices = &kEsVertexIds;
            break;
        case 5:
            edges = &kCfEdgeIds;
            vertices = &kCfVertexIds;
            break;
        case 6:
            edges = &kHeEdgeIds;
            vertices = &kHeVertexIds;
            break;
        case 7:
            edges = &kEcEdgeIds;
            vertices = &kEcVertexIds;
            break;
        default:
            return nullptr;
    }
    switch (kind) {
        case LabelKind::Blocks:
            if (dataKind == 1) return std::make_unique<ProvESBlock>(checks);
            if (dataKind == 5) return std::make_unique<ProvCFBlock>(checks);
            if (dataKind == 6) return std::make_unique<ProvHEBlock>(checks);
            // Only data kind 7 is left at this point. A new kind that breaks out of the first
            // switch would also end up here unless it is tested for above.
            return std::make_unique<ProvECBlock>(checks);
        case LabelKind::Edges:
            return std::make_unique<ProvElectricEdge>(checks, *edges);
        case LabelKind::Vertices:
            return std::make_unique<ProvElectricVertex>(checks, *vertices);
    }
    // Reached only when kind holds none of the three values handled above.
    return nullptr;
}

}  // namespace Morphadex
